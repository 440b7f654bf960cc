// Drawing objects and the primitives beneath them: pixels at sixteen
// opacity levels built from the half-blend table, Bresenham lines, boxes
// and ellipses.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/state_io.h"
#include "render/palette.h"
#include "render/sprite.h"
#include "render/texts.h"
#include "render/video.h"

namespace kor {

// Only entries whose type is not draw_none are painted.
Drawing drawing[max_drawings];
// The colour and opacity level every line_pixel uses; pinta_drawings sets them before each object.
int32_t color, line_fx;

namespace {

// Operands of one half blend: the pixel, the colour, or an earlier step.
enum Operand : uint8_t { og, oc, o1, o2, o3 };
// A recipe of up to four half blends; step k blends operand a[k] over b[k] through ghost.
struct Chain {
    uint8_t steps;
    Operand a[4], b[4];
};
// Level L mixes (L + 1) / 16 of the colour into the pixel.
constexpr Chain chains[15] = {
    {4, {og, og, og, og}, {oc, o1, o2, o3}},  // 1/16
    {3, {og, og, og}, {oc, o1, o2}},          // 2/16
    {4, {og, og, og, o3}, {oc, o1, o2, o2}},  // 3/16
    {2, {og, og}, {oc, o1}},                  // 4/16
    {4, {og, og, o2, o3}, {oc, o1, o1, o2}},  // 5/16
    {3, {og, og, o2}, {oc, o1, o1}},          // 6/16
    {4, {og, og, o2, o3}, {oc, o1, o1, o1}},  // 7/16
    {1, {og}, {oc}},                          // 8/16
    {4, {og, oc, o2, o3}, {oc, o1, o1, o1}},  // 9/16
    {3, {og, oc, o2}, {oc, o1, o1}},          // 10/16
    {4, {og, oc, o2, o3}, {oc, o1, o1, o2}},  // 11/16
    {2, {og, oc}, {oc, o1}},                  // 12/16
    {4, {og, oc, oc, o3}, {oc, o1, o2, o2}},  // 13/16
    {3, {og, oc, oc}, {oc, o1, o2}},          // 14/16
    {4, {og, oc, oc, oc}, {oc, o1, o2, o3}},  // 15/16
};

// Boxes of the objects painted in the last frame, cut to their windows.
struct Box {
    // Signed 64-bit so that clipped boxes keep exact sizes when saved.
    int64_t x, y, w, h;
};
std::vector<Box> drawn;

// The pixel a plot leaves: the chain's last step, or, when that is the
// pixel's own colour, the latest earlier step (or the colour) that is not.
uint8_t mix(uint8_t g, uint8_t c, int32_t level) {
    // Level 15 is full opacity and needs no blending.
    if (level == 15) return c;
    const Chain& ch = chains[level];
    uint8_t v[6] = {g, c, 0, 0, 0, 0};  // the pixel, the colour, then s1..s4
    // Level 3 (4/16): s1 is the colour half over the pixel, then s2 is the pixel half over s1, a
    // quarter of the colour.
    for (int k = 0; k < ch.steps; k++) v[2 + k] = ghost[v[ch.a[k]] << 8 | v[ch.b[k]]];
    for (int k = ch.steps - 1; k >= 0; k--)
        if (v[2 + k] != g) return v[2 + k];
    return c;
}

// A horizontal run is a degenerate line, so it is clipped the same way.
void hline(int64_t x0, int64_t x1, int64_t y) { line(x0, y, x1, y); }

struct RowSpan {
    int64_t left, right, top, bottom;
};

}  // namespace

void line_pixel(int64_t x, int64_t y) {
    if (x < clipx0 || x >= clipx1 || y < clipy0 || y >= clipy1) return;
    // The unsigned cast rejects negative levels as well as levels above 15.
    if (static_cast<uint32_t>(line_fx) > 15) return;
    uint8_t& p = copia[static_cast<size_t>(y) * static_cast<size_t>(vga_an) + static_cast<size_t>(x)];
    p = mix(p, static_cast<uint8_t>(color), line_fx);
}

void line(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    int64_t dx = x1 - x0, dy = y1 - y0;
    if (dx == 0 && dy == 0) {
        line_pixel(x0, y0);
        return;
    }
    // Ties go to the x axis, so a 45-degree line steps one pixel per column.
    const bool x_major = std::llabs(dx) >= std::llabs(dy);
    const int64_t major = x_major ? std::llabs(dx) : std::llabs(dy);
    const int64_t minor = x_major ? std::llabs(dy) : std::llabs(dx);
    const int64_t a0 = x_major ? x0 : y0, b0 = x_major ? y0 : x0;
    const int64_t sa = (x_major ? dx : dy) < 0 ? -1 : 1, sb = (x_major ? dy : dx) < 0 ? -1 : 1;
    // Pixel k (0..major) lies at a0 + sa * k on the major axis; only the
    // steps inside the clip window are walked.
    const int64_t lo = x_major ? clipx0 : clipy0, hi = (x_major ? clipx1 : clipy1) - 1;
    // For k0 and k1 the clip bounds are turned into step counts along the line; this works
    // whichever direction it runs.
    int64_t k0 = sa > 0 ? lo - a0 : a0 - hi, k1 = sa > 0 ? hi - a0 : a0 - lo;
    k0 = std::max<int64_t>(k0, 0);
    k1 = std::min(k1, major);
    if (k0 > k1) return;
    // After k steps the minor axis has moved n_k = ceil((2·minor·k − major)
    // / (2·major)) times (0 at least), and the decision term is
    // 2·minor·(k + 1) − major − 2·major·n_k.
    using wide = __int128;
    wide num = wide{2} * minor * k0 - major;
    // The 128-bit products keep the arithmetic exact for any 64-bit coordinates. Line (0,0) to
    // (10,3) clipped from x 5: num is 20, so n is 1 and e is 36 - 10 - 20 = 6, the same state an
    // unclipped walk reaches at step 5.
    int64_t n = num <= 0 ? 0 : static_cast<int64_t>((num + 2 * wide{major} - 1) / (2 * wide{major}));
    int64_t e = static_cast<int64_t>(wide{2} * minor * (k0 + 1) - major - wide{2} * major * n);
    for (int64_t k = k0;; k++) {
        int64_t a = a0 + sa * k, b = b0 + sb * n;
        if (x_major) line_pixel(a, b);
        else line_pixel(b, a);
        // The break is checked before stepping, so the last pixel k1 is plotted and the error term
        // never moves past it.
        if (k == k1) break;
        if (e > 0) {
            n++;
            e += 2 * minor - 2 * major;
        } else {
            e += 2 * minor;
        }
    }
}

void caja(int64_t x, int64_t y, int64_t width, int64_t height) {
    int64_t right = x + width - 1, bottom = y + height - 1;
    hline(x, right, y);
    hline(x, right, bottom);
    // With a height of 1 or 2, only the top and bottom rows are drawn; for a height of 1 they are
    // the same row.
    if (height < 3) return;
    // Side rows outside the window plot nothing; a width of 1 plots each twice.
    int64_t r0 = std::max<int64_t>(y + 1, clipy0), r1 = std::min<int64_t>(bottom - 1, int64_t{clipy1} - 1);
    for (int64_t r = r0; r <= r1; r++) {
        line_pixel(x, r);
        line_pixel(right, r);
    }
}

void caja_rellena(int64_t x, int64_t y, int64_t width, int64_t height) {
    // Rows are clipped here; hline clips each row's columns.
    int64_t r0 = std::max<int64_t>(y, clipy0), r1 = std::min<int64_t>(y + height - 1, int64_t{clipy1} - 1);
    for (int64_t r = r0; r <= r1; r++) hline(x, x + width - 1, r);
}

void circulo(bool filled, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    const int64_t h = y1 - y0 + 1;
    // Boxes taller than 1024 rows draw nothing.
    if (h > 1024) return;
    const double rx = static_cast<double>(x1 - x0) * 0.5, cx = static_cast<double>(x0) + rx + 0.5;
    const double cy = static_cast<double>(y0 + y1 + 1) * 0.5, ry = cy - static_cast<double>(y0);
    std::vector<RowSpan> s;
    // Walks from the top row to the centre at half-row centres. Each span's right edge comes from
    // the ellipse equation, and the left edge and bottom row are mirrored across the box.
    for (double yy = static_cast<double>(y0) + 0.5;; yy += 1) {
        double r = std::cos(std::asin(1 - (yy - static_cast<double>(y0)) / ry)) * rx + cx;
        RowSpan e;
        e.right = static_cast<int64_t>(std::trunc(r));
        e.left = x1 + x0 - e.right;
        e.top = static_cast<int64_t>(std::trunc(yy));
        e.bottom = y1 + y0 - e.top;
        if (s.empty() || s.back().top != e.top) s.push_back(e);
        if (yy >= cy) break;
    }
    // When the last span's bottom row is the row just collected, that span is dropped so the
    // middle row is not drawn twice.
    if (s.size() >= 2 && s.back().bottom == s[s.size() - 2].top) s.pop_back();
    // If the first two rows start at the same column, the top row is narrowed to one pixel inside
    // the second row on each side.
    if (x1 - x0 + 1 > 2 && h > 2 && s.size() >= 2 && s[0].left == s[1].left && s[0].left + 1 < s[0].right) {
        s[0].left += 1;
        s[0].right = s[1].right - 1;
    }
    // A two-row ellipse is just two full-width rows.
    if (h == 2)
        for (size_t k = 0; k < std::min<size_t>(2, s.size()); k++) {
            s[k].left = x0;
            s[k].right = x1;
        }
    if (filled) {
        // Each span is drawn at its top row and, if different, at its mirrored bottom row.
        for (size_t k = s.size(); k-- > 0;) {
            hline(s[k].left, s[k].right, s[k].top);
            if (s[k].bottom != s[k].top) hline(s[k].left, s[k].right, s[k].bottom);
        }
        return;
    }
    for (size_t k = s.size(); k-- > 1;) {
        const RowSpan &e = s[k], &p = s[k - 1];
        // Where a row reaches more than one pixel beyond the row above it, both horizontal runs
        // out to the wider edge are drawn. Otherwise only its end pixels are plotted.
        if (p.right + 1 < e.right) {
            hline(e.left, p.left, e.top);
            hline(p.right + 1, e.right, e.top);
            if (e.bottom != e.top) {
                hline(e.left, p.left, e.bottom);
                hline(p.right + 1, e.right, e.bottom);
            }
        } else {
            line_pixel(e.left, e.top);
            if (e.right != e.left) {
                line_pixel(e.right, e.top);
                if (e.bottom != e.top) {
                    line_pixel(e.left, e.bottom);
                    line_pixel(e.right, e.bottom);
                }
            } else if (e.bottom != e.top) {
                line_pixel(e.right, e.bottom);
            }
        }
    }
    // The first span is the topmost row (and its mirrored bottom row), drawn whole to close the
    // outline.
    hline(s[0].left, s[0].right, s[0].top);
    if (s[0].bottom != s[0].top) hline(s[0].left, s[0].right, s[0].bottom);
}

bool drawings_in_use() {
    for (const Drawing& d : drawing)
        if (d.type != draw_none) return true;
    return false;
}

void pinta_drawings() {
    drawn.clear();
    for (const Drawing& d : drawing) {
        if (d.type == draw_none) continue;
        int64_t left = std::min(d.x0, d.x1), top = std::min(d.y0, d.y1);
        int64_t width = std::llabs(int64_t{d.x1} - d.x0) + 1, height = std::llabs(int64_t{d.y1} - d.y0) + 1;
        clip_to_region(d.region, vga_an, vga_al);
        // Objects whose bounding box misses their region's clip window are skipped, so they leave
        // no box in drawn.
        if (!(clipx0 < left + width && left < clipx1 && clipy0 < top + height && top < clipy1)) continue;
        color = d.colour;
        line_fx = d.opacity;
        switch (d.type) {
            case draw_line: line(d.x0, d.y0, d.x1, d.y1); break;
            case draw_box: caja(left, top, width, height); break;
            case draw_filled_box: caja_rellena(left, top, width, height); break;
            case draw_ellipse: circulo(false, left, top, left + width - 1, top + height - 1); break;
            case draw_filled_ellipse: circulo(true, left, top, left + width - 1, top + height - 1); break;
            // Unknown types draw nothing and record no box.
            default: continue;
        }
        // The recorded box is the object's bounding box cut to the clip window of its region.
        int64_t x0 = std::max<int64_t>(left, clipx0), y0 = std::max<int64_t>(top, clipy0);
        int64_t x1 = std::min<int64_t>(left + width, clipx1), y1 = std::min<int64_t>(top + height, clipy1);
        drawn.push_back({x0, y0, x1 - x0, y1 - y0});
    }
}

// Saved as raw Box bytes; load_drawn_boxes expects exactly this layout.
void save_drawn_boxes(StateOut& out) { out.blob(drawn.data(), drawn.size() * sizeof(Box)); }

void load_drawn_boxes(StateIn& in) {
    std::vector<uint8_t> bytes = in.blob(sizeof(Box) * max_drawings);
    // A length that is not a whole number of boxes is rejected; an empty blob leaves no boxes.
    if (bytes.size() % sizeof(Box)) throw BadState("bad drawn boxes");
    drawn.resize(bytes.size() / sizeof(Box));
    if (!bytes.empty()) std::memcpy(drawn.data(), bytes.data(), bytes.size());
}

// Hands each box painted in the last frame to volcado_parcial. With forget, the list is cleared,
// so a second call hands over nothing until pinta_drawings runs again.
void mark_drawings(bool forget) {
    for (const Box& b : drawn)
        volcado_parcial(static_cast<int32_t>(b.x), static_cast<int32_t>(b.y), static_cast<int32_t>(b.w),
                        static_cast<int32_t>(b.h));
    if (forget) drawn.clear();
}

}  // namespace kor
