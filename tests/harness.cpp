/*
 * Helpers that assemble test programs, write them into one shared temporary directory, and run
 * them either in this process through the engine's own main entry or as a separate command.
 * run_source chains assemble, write_temp and run_file and adds the quiet options and a frame
 * limit. run_source_started drives the engine's start-up, frame loop and shutdown step by step, so
 * a test hook can run between initialisation and the first frame.
 */
#include "tests/harness.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/builtins.h"
#include "engine/run.h"
#include "engine/launcher.h"
#include "core/scheduler.h"
#include "core/vm.h"
#include "media/media.h"
#include "platform/system.h"
#include "tools/asm/asm.h"

namespace kortest {

// Used as run_file's default options and copied as the base list by run_source.
const std::vector<std::string> quiet = {"--headless", "--no-splash", "--unpaced", "--quiet"};

std::string temp_dir() {
    // Never destroyed: the exit handler that removes it still needs the name.
    static const std::string* dir = [] {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable buffer,
        // here the string's data().
        std::string pattern = (std::filesystem::temp_directory_path() / "kor-test-XXXXXX").string();
        auto* made = new std::string(mkdtemp(pattern.data()));
        // Registered only once, because the static initialiser runs once per process.
        std::atexit([] { std::filesystem::remove_all(*dir); });
        return made;
    }();
    return *dir;
}

std::string write_temp(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = temp_dir() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::vector<uint8_t> assemble(const std::string& source) {
    kasm::Result r = kasm::assemble(source, "test");
    EXPECT_TRUE(r.ok) << r.error;
    return r.file;
}

int run_file(const std::string& path, std::vector<std::string> options,
             const std::vector<std::string>& args) {
    std::vector<std::string> words{"kor"};
    words.insert(words.end(), options.begin(), options.end());
    words.push_back(path);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of `words`, so `words` must outlive the kor_main call; the
    // final null follows the C argv convention.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return kor::kor_main(static_cast<int>(words.size()), argv.data());
}

int run_source(const std::string& source, long frames, const std::vector<std::string>& args) {
    std::string path = write_temp("program.kor", assemble(source));
    std::vector<std::string> options = quiet;
    options.push_back("--frames");
    options.push_back(std::to_string(frames));
    return run_file(path, options, args);
}

int run_source_started(const std::string& source, long frames, void (*after_start)()) {
    std::string path = write_temp("program.kor", assemble(source));
    // Resets the options so values left by an earlier in-process run do not carry over, then sets
    // the same flags the quiet list gives on the command line.
    kor::opt = kor::Options{};
    kor::opt.headless = kor::opt.no_splash = kor::opt.unpaced = true;
    kor::opt.frames = frames;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Returned when the loop ends with no EngineStop; an EngineStop replaces it with its own
    // status.
    int status = 26;
    try {
        kor::platform_init();
        std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
        kor::load_program(f.get(), 0, {path});
        kor::install_builtins();
        kor::inicializacion();
        after_start();
        while (kor::procesos != 0 && !kor::alt_x) kor::mainloop();
        kor::finalizacion();
    } catch (const kor::EngineStop& s) {
        status = s.status;
    }
    // Runs after both the normal path and an EngineStop, so the next run starts with media and
    // platform shut down.
    kor::media_shutdown();
    kor::platform_shutdown();
    return status;
}

int run_command(const std::string& command) {
    int rc = std::system(command.c_str());
    // A command ended by a signal rather than an exit yields -1.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

}  // namespace kortest
