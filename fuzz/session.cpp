/*
 * Runs compiled programs inside the fuzzing process. The platform is started once, with dummy SDL
 * drivers, in the scratch directory. A program file is loaded from memory as the launcher does,
 * and the built-ins that write or delete files are wrapped so only plain names reach them. run
 * plays a whole game up to its frame or jump limit, while run_frame keeps one game alive across
 * calls and starts it again after it ends or an EngineStop. frame_over_file writes each input as a
 * file and runs one frame of a program assembled once.
 */
#include "fuzz/session.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/strings.h"
#include "engine/run.h"
#include "engine/launcher.h"
#include "core/vm.h"
#include "core/scheduler.h"
#include "platform/system.h"
#include "tools/asm/asm.h"

namespace korfuzz {

// The static flag makes every later call return at once, so all harnesses in a process share one
// directory.
void enter_scratch_dir() {
    static bool done = false;
    if (done) return;
    done = true;
    std::string pattern = (std::filesystem::temp_directory_path() / "kor-fuzz-XXXXXX").string();
    // mkdtemp fills in the XXXXXX inside pattern's own buffer, so the same string is then used for
    // chdir; if either step fails the process aborts rather than going on in the current
    // directory.
    if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) std::abort();
}

void write_file(const std::string& name, const uint8_t* data, size_t size) {
    // The unique_ptr closes the file when the function returns; a failed open or a short write
    // aborts.
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(name.c_str(), "wb"), std::fclose);
    if (!f || std::fwrite(data, 1, size, f.get()) != size) std::abort();
}

bool load(const std::vector<uint8_t>& file) {
    // fmemopen refuses an empty buffer: an empty file is an empty stream.
    static uint8_t none;
    // The stream reads straight from file's bytes, so file must outlive it; it is closed before
    // returning.
    FILE* f = ::fmemopen(file.empty() ? &none : const_cast<uint8_t*>(file.data()), file.size(), "rb");
    if (!f) std::abort();
    bool ok = true;
    try {
        // The launcher refuses a file by throwing EngineStop, which this function turns into
        // false.
        kor::load_program(f, 0, {"fuzz", "arg"});
    } catch (const kor::EngineStop&) {
        ok = false;
    }
    std::fclose(f);
    return ok;
}

namespace {

void start_platform() {
    // The lambda runs once per process as a static initializer, so the directory and the dummy
    // drivers are in place before platform_init runs.
    static bool started = [] {
        enter_scratch_dir();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        kor::platform_init();
        return true;
    }();
    (void)started;
}

// Built-ins that write or delete files, with the argument naming the file
// or pattern. A fuzzed program may name any path: only plain names, inside
// the scratch directory, reach them; changing directory does nothing.
struct Writer {
    // number is the built-in's index, args its argument count, and name which argument holds the
    // file name or pattern; for example {140, 3, 2} means the third of three arguments.
    int number, args, name;
};
constexpr Writer writers[] = {{34, 3, 0},  {122, 2, 0}, {135, 1, 0}, {136, 1, 0}, {140, 3, 2},
                              {151, 3, 2}, {159, 2, 0}, {160, 2, 0}, {161, 1, 0}, {162, 1, 0}};
// Indexed by built-in number; only the entries listed in writers are filled, by
// install_confined_builtins.
kor::Handler real_writer[kor::builtin_count];

// For example "save.dat" passes, while "a/b", "..\\x" and ".." are refused.
bool plain_name(std::string_view n) { return n.find_first_of("/\\") == std::string_view::npos && n != ".."; }

// One handler serves every listed writer: it finds the entry for the built-in being called
// (v_function), checks its name argument, and then either calls the saved handler or pops the
// arguments with a result of 0.
void confined_writer() {
    for (const Writer& w : writers) {
        if (w.number != kor::v_function) continue;
        int32_t s = kor::arg(w.args, w.name);
        char b[2];
        // The name as a string value and as the text at that index: the
        // file built-ins read it either way.
        if (plain_name(kor::str_view(s, b)) && plain_name(kor::mem_str(s))) real_writer[w.number]();
        else kor::ret(w.args, 0);
        return;
    }
}

// Used for setdrive and chdir: pops the one argument and returns 0, so the working directory stays
// the scratch one.
void stays_here() { kor::ret(1, 0); }

void install_confined_builtins() {
    // install_builtins runs first so that builtin_handler yields the handlers it set, which are
    // then saved before being replaced.
    kor::install_builtins();
    for (const Writer& w : writers) {
        real_writer[w.number] = kor::builtin_handler(w.number);
        kor::set_builtin(w.number, confined_writer);
    }
    kor::set_builtin(133, stays_here);  // setdrive
    kor::set_builtin(134, stays_here);  // chdir
}

void set_options(long frames) {
    // Options are reset to their defaults on every run, so nothing from an earlier run carries
    // over.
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
        install_confined_builtins();
        kor::inicializacion();
        // With zero frames, alt_x is set before the loop, so the program is initialised and
        // finalised without running a frame.
        if (kor::opt.frames == 0) kor::alt_x = true;
        while (kor::procesos != 0 && !kor::alt_x) kor::mainloop();
        kor::finalizacion();
    } catch (const kor::EngineStop&) {
    }
}

std::vector<uint8_t> assembled(const std::string& source, const std::string& name) {
    kasm::Result r = kasm::assemble(source, name);
    if (!r.ok) {
        std::fprintf(stderr, "%s\n", r.error.c_str());
        std::abort();
    }
    return r.file;
}

void run_frame(const std::vector<uint8_t>& program, int64_t jumps) {
    // This flag persists across calls; while it is false, the next call loads and initialises the
    // program again.
    static bool running = false;
    start_platform();
    kor::jump_budget = jumps;
    try {
        if (!running) {
            set_options(-1);
            // The program is a fixed assembled one, so a refusal aborts instead of being skipped.
            if (!load(program)) std::abort();
            kor::platform_open_input();
            install_confined_builtins();
            kor::inicializacion();
            running = true;
        }
        kor::mainloop();
        // A game whose last process has ended is started again on the next call.
        running = kor::procesos != 0;
    } catch (const kor::EngineStop&) {
        running = false;
    }
}

void frame_over_file(const std::string& name, const uint8_t* data, size_t size, const std::string& source) {
    // The program is assembled on the first call only; later calls with a different source or name
    // keep that first program.
    static const std::vector<uint8_t> program = assembled(source, name);
    start_platform();
    write_file(name, data, size);
    run_frame(program);
}

std::string use_graphic(const std::string& push_file, const std::string& push_code) {
    // One built-in call; "F" and "C" stand for the file and the code.
    auto call = [&](const char* builtin, std::initializer_list<const char*> args) {
        std::string s;
        // Each argument is copied into a std::string so that == compares text rather than
        // pointers.
        for (std::string a : args)
            s += a == "F" ? push_file + "\n" : a == "C" ? push_code + "\n" : "  push " + a + "\n";
        return s + "  funp " + builtin + "\n";
    };
    // Takes the address of the process's field, pushes the value and assigns it with asipop.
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
