// The 32 clip regions and the clip window the blitters obey.
#include <algorithm>

#include "render/sprite.h"
#include "render/video.h"

namespace kor {

Region region[max_regions];
int32_t clipx0, clipy0, clipx1, clipy1;
int32_t x0s, y0s, x1s, y1s;

void reset_regions() {
    std::fill(std::begin(region), std::end(region), Region{0, vga_an, 0, vga_al});
}

void clip_to_region(int32_t n, int32_t width, int32_t height) {
    if (static_cast<uint32_t>(n) >= static_cast<uint32_t>(max_regions)) {
        clipx0 = clipy0 = 0;
        clipx1 = width;
        clipy1 = height;
        return;
    }
    // A region may be larger than the buffer (the screen shrank since).
    const Region& r = region[n];
    clipx0 = std::max(r.x0, 0);
    clipx1 = std::min(r.x1, width);
    clipy0 = std::max(r.y0, 0);
    clipy1 = std::min(r.y1, height);
}

}  // namespace kor
