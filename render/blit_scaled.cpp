// Scaled, unrotated graphics: every screen pixel steps the source position
// by a 24.8 fixed-point amount, one loop per combination of the flag bits.
// The collision twin (test_escalado) takes the same steps.
#include <algorithm>

#include "render/blit.h"
#include "render/sprite.h"
#include "render/video.h"

namespace kor {

namespace {

struct ScaledWalk {
    int64_t u, v;        // source position of the first pixel drawn, 24.8
    int64_t du, dv;      // source step per screen column and row
    int64_t cols, rows;  // pixels drawn
};

template <class Op, int F>
bool scale_rows(const uint8_t* pixels, int64_t width, ScaledWalk w, uint8_t* dst) {
    const int64_t du = (F & flag_mirror_x) ? -w.du : w.du;
    const int64_t dv = (F & flag_mirror_y) ? -w.dv : w.dv;
    int64_t v = w.v;
    for (int64_t r = 0; r < w.rows; r++, v += dv) {
        const uint8_t* src = pixels + width * (v >> 8);
        int64_t u = w.u;
        for (int64_t i = 0; i < w.cols; i++, u += du)
            if (Op::put(src[u >> 8], dst[i])) return true;
        dst += vga_an;
    }
    return false;
}

using ScaleRows = bool (*)(const uint8_t*, int64_t, ScaledWalk, uint8_t*);
template <int F>
constexpr ScaleRows paint_rows = scale_rows<Paint<(F & flag_ghost) != 0>, F & 3>;
constexpr ScaleRows paint_variants[8] = {
    paint_rows<0>, paint_rows<1>, paint_rows<2>, paint_rows<3>,
    paint_rows<4>, paint_rows<5>, paint_rows<6>, paint_rows<7>,
};
constexpr ScaleRows probe_variants[4] = {scale_rows<Probe, 0>, scale_rows<Probe, 1>,
                                         scale_rows<Probe, 2>, scale_rows<Probe, 3>};

// Walks the graphic scaled by `size` percent with its centre (cx, cy) at
// (x, y); its box before clipping goes to `box` (left, top, right, bottom).
bool escalado(ScaleRows rows, const uint8_t* pixels, int32_t x, int32_t y, int32_t width,
              int32_t height, int32_t cx, int32_t cy, int32_t size, int32_t flags, int64_t box[4]) {
    const int64_t s = size, w = width, h = height;
    int64_t left = x - ((flags & flag_mirror_x) ? s * (w - 1 - cx) / 100 : cx * s / 100);
    int64_t top = y - ((flags & flag_mirror_y) ? s * (h - 1 - cy) / 100 : cy * s / 100);
    int64_t scaled_w = w * s / 100, scaled_h = h * s / 100;
    int64_t right = left + scaled_w - 1, bottom = top + scaled_h - 1;
    box[0] = left;
    box[1] = top;
    box[2] = right;
    box[3] = bottom;
    if (right < left || bottom < top || right < clipx0 || bottom < clipy0 || left >= clipx1 ||
        top >= clipy1)
        return false;

    int64_t cut_l = std::max<int64_t>(0, clipx0 - left);
    int64_t cut_t = std::max<int64_t>(0, clipy0 - top);
    int64_t cut_r = right < clipx1 ? 0 : right - clipx1 + 1;
    int64_t cut_b = bottom < clipy1 ? 0 : top + scaled_h - clipy1;
    ScaledWalk walk{};
    walk.cols = scaled_w - cut_l - cut_r;
    walk.rows = scaled_h - cut_t - cut_b;
    if (walk.cols <= 0 || walk.rows <= 0) return false;
    walk.du = w * 256 / scaled_w;
    walk.dv = h * 256 / scaled_h;
    walk.u = (flags & flag_mirror_x) ? w * 256 - cut_l * walk.du - 1 : cut_l * walk.du;
    walk.v = (flags & flag_mirror_y) ? h * 256 - walk.dv * cut_t - 1 : walk.dv * cut_t;
    return rows(pixels, w, walk, copia + (top + cut_t) * vga_an + left + cut_l);
}

}  // namespace

void sp_escalado(const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height,
                 int32_t cx, int32_t cy, int32_t size, int32_t flags) {
    int64_t box[4];
    escalado(paint_variants[flags & 7], pixels, x, y, width, height, cx, cy, size, flags, box);
    x0s = clamp32(box[0]);
    y0s = clamp32(box[1]);
    x1s = clamp32(box[2]);
    y1s = clamp32(box[3]);
}

bool test_escalado(const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height,
                   int32_t cx, int32_t cy, int32_t size, int32_t flags) {
    int64_t box[4];
    return escalado(probe_variants[flags & 3], pixels, x, y, width, height, cx, cy, size, flags,
                    box);
}

}  // namespace kor
