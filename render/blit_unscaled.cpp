// Unscaled, unrotated graphics: whole (sp_normal) or cut by the clip
// window (sp_cortado). Both walk a sub-rectangle of the source with one
// loop per combination of the three flag bits.
#include <algorithm>
#include <cstddef>

#include "render/blit.h"
#include "render/sprite.h"
#include "render/video.h"

namespace kor {

namespace {

// Copies `cols` x `rows` source pixels starting `cut_x` columns and `cut_y`
// rows in from the first pixel read (mirrored axes are read backwards) to
// `dst`, one screen row apart.
template <int F>
void copy_rows(const uint8_t* pixels, int64_t width, int64_t height, int64_t cut_x, int64_t cut_y,
               int64_t cols, int64_t rows, uint8_t* dst) {
    constexpr bool mirror_x = F & flag_mirror_x, mirror_y = F & flag_mirror_y;
    constexpr bool translucent = F & flag_ghost;
    int64_t col = mirror_x ? width - 1 - cut_x : cut_x;
    int64_t row = mirror_y ? height - 1 - cut_y : cut_y;
    const uint8_t* src = pixels + row * width + col;
    ptrdiff_t src_step = mirror_y ? -width : width;
    for (int64_t r = 0; r < rows; r++) {
        for (int64_t i = 0; i < cols; i++) {
            uint8_t s = mirror_x ? src[-i] : src[i];
            dst[i] = blend<translucent>(s, dst[i]);
        }
        src += src_step;
        dst += vga_an;
    }
}

using CopyRows = void (*)(const uint8_t*, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t,
                          uint8_t*);
constexpr CopyRows copy_variants[8] = {
    copy_rows<0>, copy_rows<1>, copy_rows<2>, copy_rows<3>,
    copy_rows<4>, copy_rows<5>, copy_rows<6>, copy_rows<7>,
};

uint8_t* screen_at(int64_t x, int64_t y) { return copia + y * vga_an + x; }

}  // namespace

void sp_normal(const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height,
               int32_t flags) {
    copy_variants[flags & 7](pixels, width, height, 0, 0, width, height, screen_at(x, y));
}

void sp_cortado(const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height,
                int32_t flags) {
    int64_t left = std::max<int64_t>(0, int64_t{clipx0} - x);
    int64_t right = std::max<int64_t>(0, int64_t{x} + width - clipx1);
    int64_t top = std::max<int64_t>(0, int64_t{clipy0} - y);
    int64_t bottom = std::max<int64_t>(0, int64_t{y} + height - clipy1);
    int64_t cols = width - left - right, rows = height - top - bottom;
    if (cols <= 0 || rows <= 0) return;
    copy_variants[flags & 7](pixels, width, height, left, top, cols, rows,
                             screen_at(x + left, y + top));
}

void sp_unscaled(const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height,
                 int32_t cx, int32_t cy, int32_t flags) {
    int64_t left = int64_t{x} - ((flags & flag_mirror_x) ? int64_t{width} - 1 - cx : cx);
    int64_t top = int64_t{y} - ((flags & flag_mirror_y) ? int64_t{height} - 1 - cy : cy);
    if (left >= clipx0 && left + width <= clipx1 && top >= clipy0 && top + height <= clipy1) {
        sp_normal(pixels, static_cast<int32_t>(left), static_cast<int32_t>(top), width, height,
                  flags);
    } else if (left < clipx1 && top < clipy1 && left + width > clipx0 && top + height > clipy0) {
        sp_cortado(pixels, static_cast<int32_t>(left), static_cast<int32_t>(top), width, height,
                   flags);
    }
    x0s = clamp32(left);
    x1s = clamp32(left + width - 1);
    y0s = clamp32(top);
    y1s = clamp32(top + height - 1);
}

}  // namespace kor
