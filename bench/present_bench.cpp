// Presenting a frame (palette lookup, texture upload, copy and present on
// SDL's dummy driver), and whole frames of an idle program, unpaced and
// headless.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/launcher.h"
#include "render/palette.h"
#include "render/video.h"
#include "tools/asm/asm.h"

namespace {

// Times only volcadosdl on a fixed 640 x 480 frame; all setup happens before the loop and the
// globals are put back after it.
void BM_Present640x480(benchmark::State& state) {
    // Set before SDL_Init so video initialisation picks the dummy driver; the last argument
    // overwrites any value already in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_Init(SDL_INIT_VIDEO);
    kor::opt = kor::Options{};
    kor::opt.headless = true;
    // The size must be set before alloc_screen, which sizes the screen buffers from vga_an and
    // vga_al.
    kor::vga_an = 640;
    kor::vga_al = 480;
    kor::alloc_screen();
    // The k / 640 term adds the row number, so each row differs from the one above; for example k
    // = 641 gives 4487 + 1 = 4488, stored as 136.
    for (int k = 0; k < 640 * 480; k++) kor::copia[k] = static_cast<uint8_t>(k * 7 + k / 640);
    // 768 bytes are 256 entries of three components, each kept in 0..63.
    for (int k = 0; k < 768; k++) kor::dac[k] = static_cast<uint8_t>(k % 64);
    // svmode comes first so set_dac has a video mode to load the palette into.
    kor::svmode();
    kor::set_dac();
    for (auto _ : state) kor::volcadosdl(kor::copia);
    state.SetItemsProcessed(state.iterations());
    kor::video_shutdown();
    SDL_Quit();
    // Restores the 320 x 200 size that the other benchmarks expect to find.
    kor::vga_an = 320;
    kor::vga_al = 200;
}
BENCHMARK(BM_Present640x480)->Unit(benchmark::kMicrosecond);

// Items per second are the engine's frames per second.
void BM_IdleProgramFrames(benchmark::State& state) {
    // The program loops on frame forever, so each run ends only through the --frames limit.
    kasm::Result r = kasm::assemble("program main\n npar 0\n priv\nloop:\n frame\n jmp loop\n");
    char path[] = "/tmp/kor-bench-XXXXXX";
    int fd = mkstemp(path);
    if (!r.ok || fd < 0 || write(fd, r.file.data(), r.file.size()) != static_cast<ssize_t>(r.file.size())) {
        state.SkipWithError("cannot write the program");
        return;
    }
    close(fd);
    const long frames = state.range(0);
    // --frames caps every run at the same number of frames, so the iterations are comparable.
    std::vector<std::string> words = {"kor", "--headless", "--no-splash", "--unpaced",
                                      "--frames", std::to_string(frames), path};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    // Each iteration starts and stops the whole engine.
    for (auto _ : state) benchmark::DoNotOptimize(kor::kor_main(static_cast<int>(argv.size()), argv.data()));
    state.SetItemsProcessed(state.iterations() * frames);
    std::remove(path);
}
BENCHMARK(BM_IdleProgramFrames)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
