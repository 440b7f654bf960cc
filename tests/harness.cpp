#include "tests/harness.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/launcher.h"
#include "tools/asm/asm.h"

namespace kortest {

const std::vector<std::string> quiet = {"--headless", "--no-splash", "--unpaced"};

std::string temp_dir() {
    // Never destroyed: the exit handler that removes it still needs the name.
    static const std::string* dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kor-test-XXXXXX").string();
        auto* made = new std::string(mkdtemp(pattern.data()));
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

int run_command(const std::string& command) {
    int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

}  // namespace kortest
