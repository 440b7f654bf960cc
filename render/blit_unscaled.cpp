// Unscaled, unrotated graphics: whole (sp_normal) or cut by the clip
// window (sp_cortado). Both walk a sub-rectangle of the source with one
// loop per combination of the three flag bits; the collision twins
// (test_normal, test_cortado) walk it the same way without translucency.
#include <algorithm>
#include <cstddef>

#include "render/blit.h"
#include "render/sprite.h"
#include "render/video.h"

namespace kor {

namespace {

// Walks `cols` x `rows` source pixels starting `cut_x` columns and `cut_y`
// rows in from the first pixel read (mirrored axes are read backwards) over
// `dst`, one screen row apart; true when the pixel operation stopped it.
template <class Op, int F>
bool copy_rows(const uint8_t* pixels, int64_t width, int64_t height, int64_t cut_x, int64_t cut_y,
               int64_t cols, int64_t rows, uint8_t* dst) {
    constexpr bool mirror_x = F & flag_mirror_x, mirror_y = F & flag_mirror_y;
    int64_t col = mirror_x ? width - 1 - cut_x : cut_x;
    int64_t row = mirror_y ? height - 1 - cut_y : cut_y;
    const uint8_t* src = pixels + row * width + col;
    ptrdiff_t src_step = mirror_y ? -width : width;
    for (int64_t r = 0; r < rows; r++) {
        for (int64_t i = 0; i < cols; i++) {
            uint8_t s = mirror_x ? src[-i] : src[i];
            if (Op::put(s, dst[i])) return true;
        }
        src += src_step;
        dst += vga_an;
    }
    return false;
}

using CopyRows = bool (*)(const uint8_t*, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t,
                          uint8_t*);
template <int F>
constexpr CopyRows paint_rows = copy_rows<Paint<(F & flag_ghost) != 0>, F & 3>;
constexpr CopyRows paint_variants[8] = {
    paint_rows<0>, paint_rows<1>, paint_rows<2>, paint_rows<3>,
    paint_rows<4>, paint_rows<5>, paint_rows<6>, paint_rows<7>,
};
constexpr CopyRows probe_variants[4] = {copy_rows<Probe, 0>, copy_rows<Probe, 1>,
                                        copy_rows<Probe, 2>, copy_rows<Probe, 3>};

uint8_t* screen_at(int64_t x, int64_t y) { return copia + y * vga_an + x; }

bool normal(CopyRows rows, const uint8_t* pixels, int32_t x, int32_t y, int32_t width,
            int32_t height) {
    return rows(pixels, width, height, 0, 0, width, height, screen_at(x, y));
}

bool cortado(CopyRows rows, const uint8_t* pixels, int32_t x, int32_t y, int32_t width,
             int32_t height) {
    int64_t left = std::max<int64_t>(0, int64_t{clipx0} - x);
    int64_t right = std::max<int64_t>(0, int64_t{x} + width - clipx1);
    int64_t top = std::max<int64_t>(0, int64_t{clipy0} - y);
    int64_t bottom = std::max<int64_t>(0, int64_t{y} + height - clipy1);
    int64_t cols = width - left - right, n = height - top - bottom;
    if (cols <= 0 || n <= 0) return false;
    return rows(pixels, width, height, left, top, cols, n, screen_at(x + left, y + top));
}

// The whole or the cut walk, or none, for the centre (cx, cy) at (x, y);
// the box before clipping goes to `box` (left, top, right, bottom).
bool unscaled(CopyRows rows, const uint8_t* pixels, int32_t x, int32_t y, int32_t width,
              int32_t height, int32_t cx, int32_t cy, int32_t flags, int64_t box[4]) {
    int64_t left = int64_t{x} - ((flags & flag_mirror_x) ? int64_t{width} - 1 - cx : cx);
    int64_t top = int64_t{y} - ((flags & flag_mirror_y) ? int64_t{height} - 1 - cy : cy);
    box[0] = left;
    box[1] = top;
    box[2] = left + width - 1;
    box[3] = top + height - 1;
    int32_t l = static_cast<int32_t>(left), t = static_cast<int32_t>(top);
    if (left >= clipx0 && left + width <= clipx1 && top >= clipy0 && top + height <= clipy1)
        return normal(rows, pixels, l, t, width, height);
    if (left < clipx1 && top < clipy1 && left + width > clipx0 && top + height > clipy0)
        return cortado(rows, pixels, l, t, width, height);
    return false;
}

}  // namespace

void sp_normal(const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height,
               int32_t flags) {
    normal(paint_variants[flags & 7], pixels, x, y, width, height);
}

void sp_cortado(const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height,
                int32_t flags) {
    cortado(paint_variants[flags & 7], pixels, x, y, width, height);
}

void sp_unscaled(const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height,
                 int32_t cx, int32_t cy, int32_t flags) {
    int64_t box[4];
    unscaled(paint_variants[flags & 7], pixels, x, y, width, height, cx, cy, flags, box);
    x0s = clamp32(box[0]);
    y0s = clamp32(box[1]);
    x1s = clamp32(box[2]);
    y1s = clamp32(box[3]);
}

bool test_unscaled(const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height,
                   int32_t cx, int32_t cy, int32_t flags) {
    int64_t box[4];
    return unscaled(probe_variants[flags & 3], pixels, x, y, width, height, cx, cy, flags, box);
}

}  // namespace kor
