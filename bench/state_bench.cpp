// Save states: writing and loading the state of each example game and of a
// large game (the mode-8 example with 1000 more processes and 100 more
// graphics), and the frames of a game with the rewind ring on and off.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/stop.h"
#include "core/vm.h"
#include "engine/frame.h"
#include "engine/launcher.h"
#include "engine/run.h"
#include "engine/save_state.h"
#include "media/media.h"
#include "platform/system.h"
#include "tools/asm/asm.h"

namespace {

// Reads the whole file as text; a file that cannot be opened gives an empty string.
std::string read_text(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The mode-8 example with 100 graphics and 1000 idle processes more.
std::string large_game() {
    std::string source = read_text(std::string(KOR_SOURCE_DIR) + "/examples/mode8.kasm");
    // Two countdown loops run bench_i from 100 and from 1000 down to 1, making 100 maps with
    // new_map and then calling bench_idler 1000 times.
    const std::string more =
        "  push bench_i\n  push 100\n  asipop\n"
        "bench_maps:\n  push bench_g\n  push4 32, 32, 16, 16\n  pushg bench_i\n  fun new_map\n  asipop\n"
        "  push bench_i\n  dec\n  push 0\n  gt\n  jpf bench_maps_end\n  jmp bench_maps\nbench_maps_end:\n"
        "  push bench_i\n  push 1000\n  asipop\n"
        "bench_procs:\n  call bench_idler\n  pop\n"
        "  push bench_i\n  dec\n  push 0\n  gt\n  jpf bench_procs_end\n  jmp bench_procs\nbench_procs_end:\n";
    // Finds the first "priv\n" after "program ", and at + 5 puts the extra code straight after
    // that line, inside the main program.
    size_t at = source.find("priv\n", source.find("program "));
    source.insert(at + 5, more);
    // .max_processes 1500 leaves room for the 1000 idlers on top of the example's own processes.
    return ".max_processes 1500\n.global bench_i\n.global bench_g\n" + source +
           "\nprocess bench_idler\n  npar 0\n  priv\nbench_idle:\n  frame\n  jmp bench_idle\n";
}

// A game started in-process in the examples folder and run for some frames.
struct Game {
    // True only if the game still has processes after the frames have run.
    bool ok = false;
    Game(const std::string& name, long frames) {
        std::string source = name == "large" ? large_game()
                                             : read_text(std::string(KOR_SOURCE_DIR) + "/examples/" + name + ".kasm");
        kasm::Result r = kasm::assemble(source, name);
        // Changing directory before loading makes relative paths the game opens resolve inside the
        // examples folder.
        if (!r.ok || chdir(KOR_EXAMPLES) != 0) return;
        // One fixed path, overwritten by each Game.
        std::string path = "/tmp/kor-state-bench.kor";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(r.file.data()),
                                                    static_cast<std::streamsize>(r.file.size()));
        kor::opt = kor::Options{};
        kor::opt.headless = kor::opt.no_splash = kor::opt.unpaced = kor::opt.quiet = true;
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // An EngineStop thrown anywhere during start-up leaves ok false.
        try {
            kor::platform_init();
            // The file closes when f goes out of scope, right after load_program.
            std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
            kor::load_program(f.get(), 0, {path});
            kor::install_builtins();
            kor::inicializacion();
            kor::reset_state_player();
            // Stops early once no processes are left, so ok then comes out false.
            for (long k = 0; k < frames && kor::procesos != 0; k++) kor::mainloop();
            ok = kor::procesos != 0;
        } catch (const kor::EngineStop&) {
        }
    }
    // Runs the engine's finalisation even if start-up failed, then shuts down media before the
    // platform.
    ~Game() {
        try {
            kor::finalizacion();
        } catch (const kor::EngineStop&) {
        }
        kor::media_shutdown();
        kor::platform_shutdown();
    }
};

// The benchmarks' DenseRange(0, 4) indexes this array, one entry per game.
const char* const games[] = {"demo", "texts", "windows", "mode8", "large"};

void BM_SaveState(benchmark::State& state) {
    Game game(games[state.range(0)], 120);
    if (!game.ok) {
        state.SkipWithError("the game did not start");
        return;
    }
    std::vector<uint8_t> file;
    for (auto _ : state) {
        // Only the save itself is timed; the file from the last iteration feeds the size counters.
        file = kor::save_state();
        benchmark::DoNotOptimize(file.data());
    }
    state.SetLabel(games[state.range(0)]);
    state.counters["file_KiB"] = static_cast<double>(file.size()) / 1024;
    state.counters["sections_KiB"] = static_cast<double>(kor::state_sections().size()) / 1024;
    state.counters["processes"] = kor::procesos;
}
BENCHMARK(BM_SaveState)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_LoadState(benchmark::State& state) {
    Game game(games[state.range(0)], 120);
    if (!game.ok) {
        state.SkipWithError("the game did not start");
        return;
    }
    // A single saved state is loaded again in each iteration, so every iteration restores the same
    // state.
    std::vector<uint8_t> file = kor::save_state();
    std::string why;
    for (auto _ : state) {
        // load_state fills why on failure, and that text becomes the error message.
        if (!kor::load_state(file, why)) {
            state.SkipWithError(why.c_str());
            return;
        }
    }
    state.SetLabel(games[state.range(0)]);
}
BENCHMARK(BM_LoadState)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// Frames of the windows example with the rewind ring off (0) and on at
// its default settings (1): the difference is the ring's cost per frame.
void BM_FramesWithRewind(benchmark::State& state) {
    Game game("windows", 10);
    if (!game.ok) {
        state.SkipWithError("the game did not start");
        return;
    }
    // Set after the game has started, so the ring only affects the timed frames.
    kor::opt.rewind = state.range(0) != 0;
    // One mainloop call is one frame.
    for (auto _ : state) kor::mainloop();
    state.SetItemsProcessed(state.iterations());
    state.counters["frame_period_ms"] = kor::ireloj * 10;
}
BENCHMARK(BM_FramesWithRewind)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
