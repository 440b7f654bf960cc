/*
 * Fits a picture of an by al pixels inside an output area and centres it: place_picture picks
 * either a whole multiple or the largest size that keeps the aspect, and window_size takes a fixed
 * scale or that fit on the desktop.
 */
#include <algorithm>

#include "render/video.h"

namespace kor {

Placement place_picture(Options::ScaleMode mode, int32_t an, int32_t al, int32_t out_w, int32_t out_h) {
    Placement p{0, 0, an, al, 1};
    if (an <= 0 || al <= 0 || out_w <= 0 || out_h <= 0) return p;
    // k is the largest whole multiple that fits both axes, and never less than 1: 320x200 into
    // 1000x700 gives min(3, 3) = 3, so integer mode yields 960x600 at (20, 50).
    int64_t k = std::max<int64_t>(1, std::min(out_w / an, out_h / al));
    if (mode == Options::ScaleMode::integer) {
        p.w = static_cast<int32_t>(an * k);
        p.h = static_cast<int32_t>(al * k);
    } else if (int64_t{out_w} * al <= int64_t{out_h} * an) {  // the width decides
        p.w = out_w;
        // This rounds to the nearest pixel: for 320x200 into 1000x700, 1000 * 200 <= 700 * 320, so
        // h = (200000 + 160) / 320 = 625.
        p.h = static_cast<int32_t>((int64_t{out_w} * al + an / 2) / an);
    } else {
        p.h = out_h;
        p.w = static_cast<int32_t>((int64_t{out_h} * an + al / 2) / al);
    }
    // Sharp mode also records the whole multiple, capped at 16, as a prescale.
    if (mode == Options::ScaleMode::sharp) p.prescale = static_cast<int32_t>(std::min<int64_t>(k, 16));
    p.x = (out_w - p.w) / 2;
    p.y = (out_h - p.h) / 2;
    return p;
}

void window_size(Options::ScaleMode mode, int scale, int32_t an, int32_t al, int32_t desk_w,
                 int32_t desk_h, int32_t& w, int32_t& h) {
    if (scale > 0) {
        w = an * scale;
        h = al * scale;
        return;
    }
    // The largest that fits the desktop with a tenth to spare.
    Placement p = place_picture(mode, an, al, desk_w * 9 / 10, desk_h * 9 / 10);
    w = p.w;
    h = p.h;
}

}  // namespace kor
