// Painting a scroll window: its planes from their caches, then the
// processes that live in it, farthest first.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/mem.h"
#include "core/vm.h"
#include "render/scroll.h"
#include "render/sprite.h"
#include "render/video.h"

namespace kor {

namespace {

// The part of window s on the screen: columns c0..c1-1 and rows r0..r1-1
// of the window (a window opened on a region of a larger screen may reach
// past the present one).
struct Visible {
    int32_t c0, c1, r0, r1;
    bool empty() const { return c0 >= c1 || r0 >= r1; }
};
Visible visible(const Scroll& s) {
    auto cut = [](int32_t at, int32_t len, int32_t screen, int32_t& lo, int32_t& hi) {
        lo = at < 0 ? static_cast<int32_t>(std::min<int64_t>(-int64_t{at}, len)) : 0;
        hi = static_cast<int32_t>(std::clamp<int64_t>(int64_t{screen} - at, 0, len));
    };
    Visible v;
    cut(s.x, s.an, vga_an, v.c0, v.c1);
    cut(s.y, s.al, vga_al, v.r0, v.r1);
    return v;
}

uint8_t* screen_at(const Scroll& s, int32_t r, int32_t c) {
    return copia + (int64_t{s.y} + r) * vga_an + s.x + c;
}

// A row of more than 31 changes: the foreground where it is opaque.
void mixed_row(uint8_t* dst, const uint8_t* fg, const uint8_t* bg, int32_t n) {
    for (int32_t i = 0; i < n; i++) dst[i] = fg[i] ? fg[i] : bg[i];
}

}  // namespace

void paint_scroll(int n) {
    snum = n;
    if (iscroll[n].on == 2)
        scroll_parallax();
    else if (iscroll[n].on == 1)
        scroll_simple();
}

void scroll_simple() {
    mover_scroll(false);
    const Scroll& s = iscroll[snum];
    const Visible v = visible(s);
    if (!v.empty()) {
        for (int32_t r = v.r0; r < v.r1; r++)
            std::memcpy(screen_at(s, r, v.c0), cache_row(s, 0, r) + v.c0,
                        static_cast<size_t>(v.c1 - v.c0));
    }
    pinta_sprites_scroll();
}

void scroll_parallax() {
    mover_scroll(true);
    const Scroll& s = iscroll[snum];
    const Visible v = visible(s);
    for (int32_t r = v.r0; r < v.r1 && v.c0 < v.c1; r++) {
        const uint8_t* fg = cache_row(s, 0, r);
        const uint8_t* bg = cache_row(s, 1, r);
        uint8_t* dst = screen_at(s, r, 0);
        const RunRow& row = run_row_of(s, r);
        if (row.count >= max_runs) {
            mixed_row(dst + v.c0, fg + v.c0, bg + v.c0, v.c1 - v.c0);
            continue;
        }
        // Whole runs, cut to the visible columns: transparent runs show
        // the background, opaque ones the foreground.
        int32_t at = 0;
        for (int32_t i = 0; i <= row.count; i++) {
            const int32_t lo = std::max(at, v.c0), hi = std::min(at + row.run[i], v.c1);
            if (lo < hi)
                std::memcpy(dst + lo, (i & 1 ? fg : bg) + lo, static_cast<size_t>(hi - lo));
            at += row.run[i];
        }
    }
    pinta_sprites_scroll();
}

void pinta_sprites_scroll() {
    const int32_t saved = ide;
    std::vector<int32_t> order;
    for (int64_t q = id_start; q <= id_end; q += iloc_len) {
        const int32_t p = static_cast<int32_t>(q);
        M(p + _painted_in_window) = 0;
        const int32_t status = M(p + _status);
        if ((status == 2 || status == 4) && M(p + _ctype) == 1 && scroll_shows(snum, p))
            order.push_back(p);
    }
    // Farthest first; on equal depth the first in record order.
    std::stable_sort(order.begin(), order.end(),
                     [](int32_t a, int32_t b) { return M(a + _z) > M(b + _z); });
    for (int32_t p : order) {
        ide = p;
        pinta_sprite();
        M(p + _painted_in_window) = 1;
    }
    ide = saved;
}

}  // namespace kor
