#include "fuzz/session.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>

#include "core/builtins.h"
#include "engine/run.h"
#include "engine/launcher.h"
#include "core/vm.h"
#include "core/scheduler.h"
#include "platform/system.h"
#include "tools/asm/asm.h"

namespace korfuzz {

void enter_scratch_dir() {
    static bool done = false;
    if (done) return;
    done = true;
    std::string pattern = (std::filesystem::temp_directory_path() / "kor-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) std::abort();
}

void write_file(const std::string& name, const uint8_t* data, size_t size) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(name.c_str(), "wb"), std::fclose);
    if (!f || std::fwrite(data, 1, size, f.get()) != size) std::abort();
}

bool load(const std::vector<uint8_t>& file) {
    // fmemopen refuses an empty buffer: an empty file is an empty stream.
    static uint8_t none;
    FILE* f = ::fmemopen(file.empty() ? &none : const_cast<uint8_t*>(file.data()), file.size(), "rb");
    if (!f) std::abort();
    bool ok = true;
    try {
        kor::load_program(f, 0, {"fuzz", "arg"});
    } catch (const kor::EngineStop&) {
        ok = false;
    }
    std::fclose(f);
    return ok;
}

namespace {

void start_platform() {
    static bool started = [] {
        enter_scratch_dir();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        kor::platform_init();
        return true;
    }();
    (void)started;
}

void set_options(long frames) {
    kor::opt = kor::Options{};
    kor::opt.headless = kor::opt.no_splash = kor::opt.unpaced = true;
    kor::opt.frames = frames;
}

}  // namespace

void run(const std::vector<uint8_t>& file, long frames, int64_t jumps) {
    start_platform();
    set_options(frames);
    kor::jump_budget = jumps;
    if (!load(file)) return;
    try {
        kor::platform_open_input();
        kor::interprete();
    } catch (const kor::EngineStop&) {
    }
}

void frame_over_file(const std::string& name, const uint8_t* data, size_t size, const std::string& source) {
    static const std::vector<uint8_t> program = [&] {
        kasm::Result r = kasm::assemble(source, name);
        if (!r.ok) {
            std::fprintf(stderr, "%s\n", r.error.c_str());
            std::abort();
        }
        return r.file;
    }();
    static bool running = false;
    start_platform();
    write_file(name, data, size);
    kor::jump_budget = 100000;
    try {
        if (!running) {
            set_options(-1);
            if (!load(program)) std::abort();
            kor::platform_open_input();
            kor::install_builtins();
            kor::inicializacion();
            running = true;
        }
        kor::mainloop();
        running = kor::procesos != 0;
    } catch (const kor::EngineStop&) {
        running = false;
    }
}

std::string use_graphic(const std::string& push_file, const std::string& push_code) {
    // One built-in call; "F" and "C" stand for the file and the code.
    auto call = [&](const char* builtin, std::initializer_list<const char*> args) {
        std::string s;
        for (std::string a : args)
            s += a == "F" ? push_file + "\n" : a == "C" ? push_code + "\n" : "  push " + a + "\n";
        return s + "  funp " + builtin + "\n";
    };
    auto set = [](const char* field, const std::string& push) {
        return std::string("  leal ") + field + "\n" + push + "\n  asipop\n";
    };
    return call("xput", {"F", "C", "160", "100", "45000", "70", "4", "0"}) +  // rotated, translucent
           call("xput", {"F", "C", "5", "195", "0", "250", "3", "0"}) +       // enlarged, mirrored, clipped
           call("put", {"F", "C", "318", "1"}) +                              // clipped at the corner
           call("map_xput", {"F", "C", "C", "3", "3", "30000", "80", "2"}) +  // into itself
           call("map_put", {"F", "C", "C", "-2", "1"}) +
           call("map_get_pixel", {"F", "C", "1", "1"}) + call("map_put_pixel", {"F", "C", "1", "1", "9"}) +
           call("put_screen", {"F", "C"}) +
           call("map_block_copy", {"F", "C", "1", "1", "C", "0", "0", "7", "5"}) +
           call("get_point", {"F", "C", "0", "px", "py"}) + call("get_point", {"F", "C", "2", "px", "py"}) +
           call("screen_copy", {"0", "F", "C", "0", "0", "320", "200"}) +
           // the process shows the graphic as its own sprite
           set("file", push_file) + set("graph", push_code) + set("x", "  push 160") + set("y", "  push 100") +
           set("angle", "  push 20000") + set("size", "  push 130") + set("flags", "  push 5") +
           call("get_real_point", {"0", "px", "py"});
}

}  // namespace korfuzz
