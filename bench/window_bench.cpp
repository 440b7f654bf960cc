// Scroll and mode-7 windows covering a 640 x 480 screen: a two-plane
// parallax window moving 3 pixels a frame through its incremental caches,
// the same window rebuilding its caches every frame, the cache work alone
// both ways, and a mode-7 floor turning slowly.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/vm.h"
#include "engine/run.h"
#include "lib/gfx_formats.h"
#include "lib/graphics.h"
#include "render/mode7.h"
#include "render/scroll.h"
#include "render/sprite.h"
#include "render/video.h"

namespace {

using namespace kor;

int32_t add_graphic(int32_t w, int32_t h, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> block(map_record_at + 64 + pixels.size());
    uint8_t* r = block.data() + map_record_at;
    std::memcpy(r + 52, &w, 4);
    std::memcpy(r + 56, &h, 4);
    std::memset(r + 60, 0, 4);
    std::copy(pixels.begin(), pixels.end(), r + 64);
    return place_map(std::move(block));
}

void call_builtin(int number, std::initializer_list<int32_t> args) {
    sp = 0;
    for (int32_t a : args) pila[++sp] = a;
    ip = g_joy;  // a word the engine does not read
    mem[ip] = number;
    function();
}

// A 640 x 480 screen, no processes, the windows' defaults, a camera record.
struct Screen {
    static constexpr int32_t camera = 10047;
    Screen() {
        mem_alloc(20000);
        install_builtins();
        iloc_len = 46;
        id_init = 10001;
        id_start = id_end = camera;
        vga_an = 640;
        vga_al = 480;
        alloc_screen();
        init_graphics();
        reset_regions();
        reset_windows();
        init_sin_cos();
        int32_t* s = mem + g_scroll;
        s[sc_ratio] = 200;
        s[sc_inner_region] = s[sc_outer_region] = -1;
        region[1] = {0, 640, 0, 480};
    }
    ~Screen() {
        reset_windows();
        init_graphics();
        vga_an = 320;
        vga_al = 200;
        alloc_screen();
    }
};

// Hills with caves over a transparent sky (a few runs a row) in front of a
// starfield, both 2048 x 1024 and wrapping.
void start_parallax() {
    const int32_t w = 2048, h = 1024;
    std::vector<uint8_t> hills(static_cast<size_t>(w * h)), sky(static_cast<size_t>(w * h));
    for (int32_t y = 0; y < h; y++) {
        for (int32_t x = 0; x < w; x++) {
            const int32_t ridge = 300 + (x * 7 % 300) - (x % 450) / 2;
            uint8_t c = y > ridge ? static_cast<uint8_t>(112 + (y - ridge) / 8 % 8) : 0;
            if (y > ridge && (x / 40 + y / 40) % 6 == 0) c = 0;
            hills[static_cast<size_t>(y * w + x)] = c;
            sky[static_cast<size_t>(y * w + x)] =
                (x * 31 + y * 17) % 97 == 0 ? 15 : static_cast<uint8_t>(208 + y / 80);
        }
    }
    const int32_t front = add_graphic(w, h, hills), back = add_graphic(w, h, sky);
    call_builtin(4, {0, 0, front, back, 1, wrap_fg_x | wrap_fg_y | wrap_bg_x | wrap_bg_y});
}

// One frame of the parallax window: the program moves the foreground 3
// pixels right and the background 1; `rebuild` refreshes both caches at
// the new places instead of letting the window step them.
void BM_Parallax(benchmark::State& state) {
    const bool rebuild = state.range(0) != 0, paint = state.range(1) != 0;
    Screen screen;
    start_parallax();
    int32_t* rec = mem + g_scroll;
    for (auto _ : state) {
        rec[sc_x0] += 3;
        rec[sc_x1] += 1;
        snum = 0;
        if (rebuild) {
            set_scroll(0, rec[sc_x0], rec[sc_y0]);
            set_scroll(1, rec[sc_x1], rec[sc_y1]);
        }
        if (paint)
            paint_scroll(0);
        else
            mover_scroll(true);
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string(rebuild ? "rebuild" : "incremental") +
                   (paint ? ", painted" : ", caches only"));
}
BENCHMARK(BM_Parallax)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

// One frame of a mode-7 floor filling the screen (horizon at the top),
// over a 1024 x 1024 map with a tiled surround, the camera turning and
// moving a little every frame.
void BM_Mode7Floor(benchmark::State& state) {
    Screen screen;
    const int32_t w = 1024;
    std::vector<uint8_t> floor(static_cast<size_t>(w * w)), tile(64 * 64);
    for (int32_t y = 0; y < w; y++)
        for (int32_t x = 0; x < w; x++)
            floor[static_cast<size_t>(y * w + x)] =
                static_cast<uint8_t>(((x / 32 + y / 32) % 2 ? 32 : 48) + (x + y) % 8);
    for (size_t k = 0; k < tile.size(); k++) tile[k] = static_cast<uint8_t>(112 + k % 7);
    const int32_t map = add_graphic(w, w, floor), ext = add_graphic(64, 64, tile);
    int32_t* m7 = mem + g_m7;
    m7[m7_height] = 64;
    m7[m7_distance] = 64;
    m7[m7_focus] = 256;
    const int32_t cam = Screen::camera;
    M(cam + _id) = cam;
    M(cam + _status) = 2;
    M(cam + _x) = 512;
    M(cam + _y) = 900;
    m7[m7_camera] = cam;
    call_builtin(54, {0, 0, map, ext, 1, 0});
    int32_t n = 0;
    for (auto _ : state) {
        M(cam + _angle) = 90000 + (n % 360) * 250;
        M(cam + _y) = 900 - n % 400;
        n++;
        pinta_m7(0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Mode7Floor)->Unit(benchmark::kMicrosecond);

}  // namespace
