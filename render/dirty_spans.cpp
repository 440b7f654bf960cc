#include <algorithm>
#include <cstring>

#include "render/video.h"

namespace kor {

Span scan[max_rows][2];

namespace {

Span make_span(int32_t start, int32_t end) {
    return Span{static_cast<int16_t>(start), static_cast<int16_t>(end - start)};
}

// Adds columns [x, e) to a row's two spans, keeping them in order.
void add_span(Span* row, int32_t x, int32_t e) {
    Span& one = row[0];
    Span& two = row[1];
    if (one.len == 0) {
        one = make_span(x, e);
        return;
    }
    int32_t s1 = one.start, e1 = one.start + one.len;
    bool touches_one = x <= e1 && s1 <= e;
    if (two.len == 0) {
        if (touches_one) {
            one = make_span(std::min(s1, x), std::max(e1, e));
        } else if (s1 < x) {
            two = make_span(x, e);
        } else {
            two = one;
            one = make_span(x, e);
        }
        return;
    }
    int32_t s2 = two.start, e2 = two.start + two.len;
    bool touches_two = x <= e2 && s2 <= e;
    if (x <= e1 && e >= s2) {
        one = make_span(std::min(s1, x), std::max(e2, e));
        two = Span{0, 0};
        return;
    }
    if (!touches_one && !touches_two) {
        int32_t gap_one = x >= e1 ? x - e1 : s1 - e;
        int32_t gap_two = e <= s2 ? s2 - e : x - e2;
        touches_one = gap_one <= gap_two;
    }
    if (touches_one) one = make_span(std::min(s1, x), std::max(e1, e));
    else two = make_span(std::min(s2, x), std::max(e2, e));
}

}  // namespace

// The whole buffer is presented every frame; the spans tell the background
// restore what was drawn, a box as large as the screen included.
void volcado_parcial(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (h <= 0 || w <= 0 || x >= vga_an || y >= vga_al) return;
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    w = std::min(w, vga_an - x);
    h = std::min(h, std::min(vga_al, max_rows) - y);
    if (w <= 0 || h <= 0) return;
    for (int32_t row = y; row < y + h; row++) add_span(scan[row], x, x + w);
}

void init_volcado() { std::memset(scan, 0, sizeof scan); }

void restore(uint8_t* buffer, const uint8_t* background) {
    int32_t rows = std::min(vga_al, max_rows);
    for (int32_t y = 0; y < rows; y++) {
        size_t row = static_cast<size_t>(y) * static_cast<size_t>(vga_an);
        for (const Span& s : scan[y]) {
            // Spans recorded for a wider screen are cut to this one.
            int32_t start = std::clamp<int32_t>(s.start, 0, vga_an);
            int32_t end = std::clamp<int32_t>(s.start + s.len, start, vga_an);
            std::memcpy(buffer + row + start, background + row + start, static_cast<size_t>(end - start));
        }
    }
}

}  // namespace kor
