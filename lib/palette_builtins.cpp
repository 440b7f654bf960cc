// The palette built-ins: fades, single colours, rotating a range, the
// colour search and converting a graphic through a colour table.
#include <algorithm>
#include <cstdlib>

#include "core/builtins.h"
#include "core/mem.h"
#include "lib/graphics.h"
#include "lib/palettes.h"
#include "render/palette.h"

namespace kor {

namespace {

// |v| mod m without overflowing on the most negative value.
int32_t abs_mod(int32_t v, uint32_t m) {
    // Negating in unsigned turns −2147483648 into 2147483648; for example, abs_mod(−300, 256) is
    // 44.
    uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    return static_cast<int32_t>(magnitude % m);
}

void mark_palette_changed() {
    // Only a 0 is raised to 1; any other value is left as it is.
    if (activar_paleta == 0) activar_paleta = 1;
}

// A percentage of the palette's brightness as a fade target: 100 % is 0,
// 0 % is 64 (black), 200 % is -64 (white).
int32_t fade_target(int32_t percent) { return 64 - 64 * std::clamp(percent, 0, 200) / 100; }

void request_fade(int32_t r, int32_t g, int32_t b, int32_t speed) {
    dacout_r = r;
    dacout_g = g;
    dacout_b = b;
    dacout_speed = speed;
    // fading is raised only when a target differs from the current level; a new speed alone does
    // not raise it.
    if (r != now_dacout_r || g != now_dacout_g || b != now_dacout_b) M(g_fading) = 1;
}

void fade_() {
    request_fade(fade_target(arg(4, 0)), fade_target(arg(4, 1)), fade_target(arg(4, 2)), arg(4, 3));
    ret(4, 0);
}

void fade_on_() {
    fade_on();
    ret(0, 0);
}

void fade_off_() {
    fade_off();
    ret(0, 0);
}

void set_color() {
    int32_t colour = arg(4, 0);
    // Index and components are taken as |v| mod 256 and |v| mod 64, so colour −1 is colour 1; the
    // colour is returned as given.
    uint8_t* c = paleta + 3 * abs_mod(colour, 256);
    for (int k = 0; k < 3; k++) c[k] = static_cast<uint8_t>(abs_mod(arg(4, 1 + k), 64));
    mark_palette_changed();
    ret(4, colour);
}

void roll_palette() {
    int32_t first_arg = arg(3, 0), shift = arg(3, 2);
    int32_t first = abs_mod(first_arg, 256);
    // The count is clipped at the end of the palette: first 250 with count 10 rotates 6 colours.
    int64_t count = std::min<int64_t>(std::abs(int64_t{arg(3, 1)}), 256 - first);
    ret(3, first_arg);
    if (count == 0) return;  // an empty range has nothing to rotate
    uint8_t rolled[768];
    for (int64_t j = 0; j < count; j++) {
        // Entry j moves to (shift + j) mod count; the second modulo keeps negative shifts in
        // range, so count 4, shift −1 and j 0 give 3.
        int64_t k = ((shift + j) % count + count) % count;
        std::copy_n(paleta + 3 * (first + j), 3, rolled + 3 * k);
    }
    std::copy_n(rolled, 3 * count, paleta + 3 * first);
    mark_palette_changed();
}

void find_color_() {
    int32_t r = abs_mod(arg(3, 0), 64), g = abs_mod(arg(3, 1), 64), b = abs_mod(arg(3, 2), 64);
    ret(3, find_color(r, g, b));
}

void convert_palette() {
    int32_t file = arg(3, 0), graph = arg(3, 1), table = arg(3, 2);
    ret(3, 0);
    // The table must have all 256 words inside mem, with table + 256 below mem_words.
    if (!in_mem(table) || int64_t{table} + 256 >= mem_words) {
        e(136);
        return;
    }
    if (int32_t err = graph_error(file, graph)) {
        e(err);
        return;
    }
    uint8_t* r = g[file].graphs[graph];
    uint8_t* p = graph_pixels(r);
    size_t n = static_cast<size_t>(graph_width(r)) * static_cast<size_t>(graph_height(r));
    // Each pixel becomes the table word at its colour, truncated to a byte.
    for (size_t k = 0; k < n; k++) p[k] = static_cast<uint8_t>(mem[table + p[k]]);
    // The file is returned only on success; errors leave the 0 pushed earlier.
    pila[sp] = file;
}

}  // namespace

// Target 0 brings back the palette's full brightness.
void fade_on() { request_fade(0, 0, 0, 8); }
// Target 64 on each channel fades to black.
void fade_off() { request_fade(64, 64, 64, 8); }

void add_palette_builtins() {
    set_builtin(14, fade_);
    set_builtin(58, fade_on_);
    set_builtin(59, fade_off_);
    set_builtin(68, roll_palette);
    set_builtin(72, convert_palette);
    set_builtin(78, set_color);
    set_builtin(163, find_color_);
}

}  // namespace kor
