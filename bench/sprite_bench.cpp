// The blitters in pixels per second beside memcpy of the same rows, and
// whole frames per second of programs moving thousands of 32 x 32 sprites,
// headless and unpaced.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/launcher.h"
#include "render/palette.h"
#include "render/sprite.h"
#include "render/video.h"
#include "tools/asm/asm.h"

namespace {

using namespace kor;

enum Kind { opaque, cut, mirrored, translucent, scaled, rotated, copy };
const char* const kind_names[] = {"opaque", "cut",     "mirrored", "translucent",
                                  "scaled", "rotated", "memcpy"};

// A 640 x 480 screen and a square graphic with a quarter of its pixels
// transparent; positions walk over the screen so no two draws land alike.
struct Scene {
    std::vector<uint8_t> pixels;
    int32_t side;
    explicit Scene(int32_t s) : pixels(static_cast<size_t>(s * s)), side(s) {
        vga_an = 640;
        vga_al = 480;
        alloc_screen();
        for (size_t k = 0; k < pixels.size(); k++)
            pixels[k] = (k * 7919 % 4) ? static_cast<uint8_t>(k * 31 % 255 + 1) : 0;
        for (int k = 0; k < 65536; k++)
            ghost[k] = static_cast<uint8_t>((k >> 8) ? (k >> 8) / 2 + (k & 255) / 2 : k);
        clipx0 = clipy0 = 0;
        clipx1 = vga_an;
        clipy1 = vga_al;
    }
    ~Scene() {
        vga_an = 320;
        vga_al = 200;
        alloc_screen();
    }
};

// Pixels per second of one blitter (or of memcpy of the same rows).
void BM_Blit(benchmark::State& state) {
    const Kind kind = static_cast<Kind>(state.range(0));
    Scene scene(static_cast<int32_t>(state.range(1)));
    const int32_t s = scene.side;
    const uint8_t* px = scene.pixels.data();
    // Drawn pixels per call: all of them, but a cut sprite shows a quarter
    // and a scaled one (150 %) 2.25 times as many.
    int64_t per_call = int64_t{s} * s;
    if (kind == cut) per_call /= 4;
    if (kind == scaled) per_call = int64_t{s * 3 / 2} * (s * 3 / 2);
    int32_t n = 0;
    for (auto _ : state) {
        int32_t x = (n * 97) % (vga_an - 2 * s) + s, y = (n * 61) % (vga_al - 2 * s) + s;
        n++;
        switch (kind) {
            case opaque:
                sp_normal(px, x - s / 2, y - s / 2, s, s, 0);
                break;
            case cut:
                clipx1 = x;
                clipy1 = y;
                sp_cortado(px, x - s / 2, y - s / 2, s, s, 0);
                break;
            case mirrored:
                sp_normal(px, x - s / 2, y - s / 2, s, s, 3);
                break;
            case translucent:
                sp_normal(px, x - s / 2, y - s / 2, s, s, 4);
                break;
            case scaled:
                sp_escalado(px, x, y, s, s, s / 2, s / 2, 150, 0);
                break;
            case rotated:
                sp_rotado(px, x, y, s, s, s / 2, s / 2, 30000 + n % 7, 100, 0);
                break;
            case copy:
                for (int32_t r = 0; r < s; r++)
                    std::memcpy(copia + static_cast<size_t>(y - s / 2 + r) * vga_an + x - s / 2,
                                px + r * s, static_cast<size_t>(s));
                break;
        }
        benchmark::ClobberMemory();
    }
    state.counters["px/s"] = benchmark::Counter(static_cast<double>(per_call * state.iterations()),
                                                benchmark::Counter::kIsRate);
    state.SetLabel(kind_names[kind]);
}
BENCHMARK(BM_Blit)->ArgsProduct({{opaque, cut, mirrored, translucent, scaled, rotated, copy},
                                 {32, 128}});

// A program that makes one 32 x 32 graphic and `count` processes moving it
// around the screen, bouncing at its edges.
std::string movers_program(int32_t count, int32_t width, int32_t height) {
    std::string w = std::to_string(width - 1), h = std::to_string(height - 1);
    return R"(
.global code
.global k
program main
  npar 0
  priv
  push code
  push4 32, 32, 16, 16
  push 7
  fun new_map
  asipop
spawn:
  pushg k
  push )" + std::to_string(count) +
           R"(
  lt
  jpf run
  pushg k
  push 37
  mul
  push )" + std::to_string(width) +
           R"(
  mod
  pushg k
  push 53
  mul
  push )" + std::to_string(height) +
           R"(
  mod
  pushg k
  push 7
  mod
  push 3
  sub
  pushg k
  push 5
  mod
  push 2
  sub
  call mover
  pop
  push k
  inc
  pop
  jmp spawn
run:
  frame
  jmp run

process mover
  .local dx
  .local dy
  npar 4
  parl x
  parl y
  parl dx
  parl dy
  priv
  leal graph
  pushg code
  asipop
move:
  leal x
  pushl dx
  addasi
  push 0
  lt
  pushl x
  push )" + w +
           R"(
  gt
  or
  jpf keep_x
  leal dx
  pushl dx
  neg
  asipop
keep_x:
  leal y
  pushl dy
  addasi
  push 0
  lt
  pushl y
  push )" + h +
           R"(
  gt
  or
  jpf keep_y
  leal dy
  pushl dy
  neg
  asipop
keep_y:
  frame
  jmp move
)";
}

// Items per second are whole frames per second: the interpreter, the
// scheduler, the composition of every sprite and the headless presentation.
void BM_MovingSprites(benchmark::State& state) {
    const int32_t count = static_cast<int32_t>(state.range(0));
    const int32_t width = static_cast<int32_t>(state.range(1)),
                  height = static_cast<int32_t>(state.range(2));
    kasm::Result r = kasm::assemble(movers_program(count, width, height));
    char path[] = "/tmp/kor-bench-XXXXXX";
    int fd = mkstemp(path);
    if (!r.ok || fd < 0 ||
        write(fd, r.file.data(), r.file.size()) != static_cast<ssize_t>(r.file.size())) {
        state.SkipWithError(r.ok ? "cannot write the program" : r.error.c_str());
        return;
    }
    close(fd);
    const long frames = 200;
    std::vector<std::string> words = {
        "kor", "--headless", "--no-splash", "--unpaced", "--frames", std::to_string(frames), path};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    for (auto _ : state) {
        vga_an = width;  // the screen the engine starts with
        vga_al = height;
        benchmark::DoNotOptimize(kor_main(static_cast<int>(argv.size()), argv.data()));
    }
    vga_an = 320;
    vga_al = 200;
    state.SetItemsProcessed(state.iterations() * frames);
    std::remove(path);
}
BENCHMARK(BM_MovingSprites)
    ->Args({1000, 320, 200})
    ->Args({10000, 320, 200})
    ->Args({1000, 640, 480})
    ->Args({10000, 640, 480})
    ->Unit(benchmark::kMillisecond);

}  // namespace
