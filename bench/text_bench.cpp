// The text and primitives layers: a frame's worth of texts painted on a
// 640 x 480 screen, and drawing objects at full and partial opacity.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "core/mem.h"
#include "lib/fonts.h"
#include "render/palette.h"
#include "render/sprite.h"
#include "render/texts.h"
#include "render/video.h"

namespace {

using namespace kor;

struct Screen {
    Screen() {
        mem_alloc(40000);
        vga_an = 640;
        vga_al = 480;
        alloc_screen();
        init_texts();
        for (int k = 0; k < 65536; k++)
            ghost[k] = static_cast<uint8_t>((k >> 8) ? (k >> 8) / 2 + (k & 255) / 2 : k);
    }
    ~Screen() {
        init_texts();
        vga_an = 320;
        vga_al = 200;
        alloc_screen();
    }
};

// 255 texts of 20 characters in the system font, spread over the screen
// (a few cut at its edges), painted as the frame's text layer.
void BM_TextLayer(benchmark::State& state) {
    Screen screen;
    const int32_t chars = static_cast<int32_t>(state.range(0));
    for (int n = 1; n < 256; n++) {
        int32_t at = 1000 + n * 8;  // 32 bytes of text a slot
        char* s = reinterpret_cast<char*>(mem + at);
        for (int32_t k = 0; k < chars; k++) s[k] = static_cast<char>(33 + (n * 7 + k) % 90);
        s[chars] = 0;
        Texto& t = texto[n];
        t.kind = text_string;
        t.font = fonts[0];
        t.source = at;
        t.x = (n * 97) % 700 - 30;
        t.y = (n * 61) % 500 - 10;
        t.alignment = n % 9;
    }
    for (auto _ : state) {
        pinta_textos(0, 0);
        benchmark::ClobberMemory();
    }
    state.counters["glyphs/s"] =
        benchmark::Counter(static_cast<double>(255 * chars * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextLayer)->Arg(20)->Unit(benchmark::kMicrosecond);

// 200 drawing objects of every type, 60 to 160 pixels across, at an
// opacity level (15: opaque, 7: half, 0: four blends a pixel).
void BM_Drawings(benchmark::State& state) {
    Screen screen;
    reset_regions();
    const int32_t level = static_cast<int32_t>(state.range(0));
    for (int n = 0; n < 200; n++) {
        int32_t x = (n * 97) % 560, y = (n * 61) % 400, size = 60 + n % 100;
        drawing[n] = {1 + n % 5, 1 + n % 250, level, 0, x, y, x + size, y + size * 2 / 3};
    }
    for (auto _ : state) {
        pinta_drawings();
        benchmark::ClobberMemory();
    }
    state.SetLabel("opacity " + std::to_string(level));
}
BENCHMARK(BM_Drawings)->Arg(15)->Arg(7)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
