// Rotated (and scaled) graphics: the four corners are turned around the
// centre with 32-bit float set-up, then the quadrilateral is scan-converted
// row by row between two chains of edges, each row texture-mapped with
// 16.16 steps. The collision twin (test_rotado) walks the same rows, and
// sp_size gives the box of the turned corners.
#include <algorithm>
#include <cmath>

#include "render/blit.h"
#include "render/sprite.h"
#include "render/video.h"

namespace kor {

namespace {

// Far beyond any screen; keeps the 16.16 arithmetic of absurd sizes in range.
constexpr double corner_limit = 1 << 30;

struct Quad {
    int64_t x[4],
        y[4];  // the graphic's top-left, top-right, bottom-right and bottom-left on screen
    int64_t u[4], v[4];  // their texture coordinates, 16.16
    int64_t bottom;      // the greatest corner row
};

// One side of the quadrilateral: the edge from corner c to corner e, begun
// at row row0; later rows of the edge add the steps.
struct Chain {
    int dir;  // -1 walks the corners backwards, +1 forwards
    int c, e;
    int64_t row0;
    int64_t x, dx, u, du, v, dv;  // 16.16 values at row0 and their steps per row
    bool done;                    // on the last row: no more edges
};

void take_corner(Chain& ch, const Quad& q, int k, int64_t row) {
    ch.row0 = row;
    ch.x = q.x[k] * 65536;
    ch.u = q.u[k];
    ch.v = q.v[k];
    ch.dx = ch.du = ch.dv = 0;
}

// Starts the chain's next edge on `row` from the corner it stands on,
// passing over edges that end on that same row.
void begin_edge(Chain& ch, const Quad& q, int64_t row, int64_t width, int64_t height) {
    int e = (ch.c + ch.dir) & 3;
    if (row < q.bottom) {
        for (int k = 0; k < 3 && q.y[e] <= row; k++) {
            ch.c = e;
            e = (ch.c + ch.dir) & 3;
        }
    }
    ch.e = e;
    int64_t n = q.y[e] - row;
    if (n <= 0) {  // the last row: exactly the end corner
        take_corner(ch, q, e, row);
        ch.done = true;
        return;
    }
    int c = ch.c;
    take_corner(ch, q, c, row);
    ch.dx = (q.x[e] * 65536 - q.x[c] * 65536) / n;
    if (ch.dx < 0) ch.x += 65535;
    if (c / 2 == e / 2) {  // top or bottom edge of the texture: u changes
        int64_t step = width * 65536 / n;
        ch.du = q.u[e] > q.u[c] ? step : -step;
    } else {
        int64_t step = height * 65536 / n;
        ch.dv = q.v[e] > q.v[c] ? step : -step;
    }
}

// Brings the chain to `row`, taking every edge change on its own row.
void advance(Chain& ch, const Quad& q, int64_t row, int64_t width, int64_t height) {
    while (!ch.done && row >= q.y[ch.e]) {
        int64_t at = q.y[ch.e];
        if (at >= q.bottom) {
            take_corner(ch, q, ch.e, at);
            ch.done = true;
        } else {
            ch.c = ch.e;
            begin_edge(ch, q, at, width, height);
        }
    }
}

struct End {
    int64_t x, u, v;  // x in whole pixels, u and v 16.16
};
End end_at(const Chain& ch, int64_t row) {
    int64_t k = row - ch.row0;
    return {(ch.x + k * ch.dx) >> 16, ch.u + k * ch.du, ch.v + k * ch.dv};
}

// Walks `count` texels along a row from (u, v) by (du, dv); painting, this
// is the engine's sp_scan (sp_scang translucent), probing, test_scan.
template <class Op>
bool sp_scan(uint8_t* dst, int64_t count, const uint8_t* pixels, int64_t width, int64_t u,
             int64_t v, int64_t du, int64_t dv) {
    for (int64_t i = 0; i < count; i++, u += du, v += dv)
        if (Op::put(pixels[width * (v >> 16) + (u >> 16)], dst[i])) return true;
    return false;
}

// One row from l to r, cut to the clip window (a left cut of c pixels
// starts the texture c steps in: sp_scanc, sp_scancg, test_scanc).
template <class Op>
bool sp_scanc(int64_t row, End l, End r, const uint8_t* pixels, int64_t width, int64_t height) {
    // Ends outside the texture (only from degenerate set-ups) are pulled in,
    // so that every texel read lies inside the graphic.
    const int64_t max_u = width * 65536 - 1, max_v = height * 65536 - 1;
    l.u = std::clamp<int64_t>(l.u, 0, max_u);
    r.u = std::clamp<int64_t>(r.u, 0, max_u);
    l.v = std::clamp<int64_t>(l.v, 0, max_v);
    r.v = std::clamp<int64_t>(r.v, 0, max_v);
    int64_t n = r.x - l.x;
    int64_t du = (r.u - l.u) / n, dv = (r.v - l.v) / n;
    int64_t first = l.x, u = l.u, v = l.v;
    if (first < clipx0) {
        int64_t cut = clipx0 - first;
        u += cut * du;
        v += cut * dv;
        first = clipx0;
    }
    int64_t last = std::min<int64_t>(r.x, clipx1 - 1);
    return sp_scan<Op>(copia + row * vga_an + first, last - first + 1, pixels, width, u, v, du, dv);
}

Quad turn_corners(int32_t x, int32_t y, int64_t width, int64_t height, int64_t cx, int64_t cy,
                  int32_t angle, int32_t size, int32_t flags) {
    const float a = static_cast<float>(angle / 57295.77951);
    const float k = static_cast<float>(size / 100.0);
    const int64_t dxs[4] = {-cx, width - cx - 1, width - cx - 1, -cx};
    const int64_t dys[4] = {-cy, -cy, height - cy - 1, height - cy - 1};
    const int64_t max_u = width * 65536 - 1, max_v = height * 65536 - 1;
    const int64_t us[4] = {0, max_u, max_u, 0}, vs[4] = {0, 0, max_v, max_v};
    Quad q{};
    for (int i = 0; i < 4; i++) {
        double dx = static_cast<double>(dxs[i]), dy = static_cast<double>(dys[i]);
        float r = static_cast<float>(std::sqrt(dx * dx + dy * dy));
        r = r * k;
        float t = a;
        // Negating the integer keeps a zero dy +0.0: atan2 gives pi, not -pi.
        if (dxs[i] != 0 || dys[i] != 0)
            t = static_cast<float>(std::atan2(static_cast<double>(-dys[i]), dx)) + a;
        float c = static_cast<float>(std::cos(double{t})),
              s = static_cast<float>(std::sin(double{t}));
        double cr = std::clamp(std::trunc(double{c} * r), -corner_limit, corner_limit);
        double sr = std::clamp(std::trunc(double{s} * r), -corner_limit, corner_limit);
        q.x[i] =
            x + ((flags & flag_mirror_x) ? -static_cast<int64_t>(cr) : static_cast<int64_t>(cr));
        q.y[i] =
            y + ((flags & flag_mirror_y) ? static_cast<int64_t>(sr) : -static_cast<int64_t>(sr));
        q.u[i] = us[i];
        q.v[i] = vs[i];
    }
    q.bottom = *std::max_element(q.y, q.y + 4);
    return q;
}

template <class Op>
bool walk_quad(const Quad& q, const uint8_t* pixels, int64_t width, int64_t height, int32_t flags) {
    int64_t top_row = *std::min_element(q.y, q.y + 4);
    int top = static_cast<int>(std::find(q.y, q.y + 4, top_row) - q.y);
    Chain a{-1, top, top, 0, 0, 0, 0, 0, 0, 0, false};
    Chain b{+1, top, top, 0, 0, 0, 0, 0, 0, 0, false};
    begin_edge(a, q, top_row, width, height);
    begin_edge(b, q, top_row, width, height);
    // A single mirror turns the corners' winding around.
    bool swap = ((flags & flag_mirror_x) != 0) != ((flags & flag_mirror_y) != 0);
    const Chain& left = swap ? b : a;
    const Chain& right = swap ? a : b;
    int64_t last = std::min<int64_t>(q.bottom, clipy1 - 1);
    for (int64_t row = std::max<int64_t>(top_row, clipy0); row <= last; row++) {
        advance(a, q, row, width, height);
        advance(b, q, row, width, height);
        End l = end_at(left, row), r = end_at(right, row);
        if (l.x < clipx1 && r.x >= clipx0 && l.x < r.x &&
            sp_scanc<Op>(row, l, r, pixels, width, height))
            return true;
    }
    return false;
}

}  // namespace

void sp_rotado(const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height,
               int32_t cx, int32_t cy, int32_t angle, int32_t size, int32_t flags) {
    Quad q = turn_corners(x, y, width, height, cx, cy, angle, size, flags);
    x0s = clamp32(*std::min_element(q.x, q.x + 4));
    x1s = clamp32(*std::max_element(q.x, q.x + 4));
    y0s = clamp32(*std::min_element(q.y, q.y + 4));
    y1s = clamp32(q.bottom);
    if (width <= 0 || height <= 0) return;
    if (flags & flag_ghost)
        walk_quad<Paint<true>>(q, pixels, width, height, flags);
    else
        walk_quad<Paint<false>>(q, pixels, width, height, flags);
}

bool test_rotado(const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height,
                 int32_t cx, int32_t cy, int32_t angle, int32_t size, int32_t flags) {
    if (width <= 0 || height <= 0) return false;
    Quad q = turn_corners(x, y, width, height, cx, cy, angle, size, flags);
    return walk_quad<Probe>(q, pixels, width, height, flags);
}

void sp_size(int32_t& x, int32_t& y, int32_t& width, int32_t& height, int32_t cx, int32_t cy,
             int32_t angle, int32_t size, int32_t flags) {
    Quad q = turn_corners(x, y, width, height, cx, cy, angle, size, flags);
    x = clamp32(*std::min_element(q.x, q.x + 4));
    y = clamp32(*std::min_element(q.y, q.y + 4));
    width = clamp32(*std::max_element(q.x, q.x + 4));
    height = clamp32(q.bottom);
}

}  // namespace kor
