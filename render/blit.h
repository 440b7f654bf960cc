// What the blitters share: the pixel rule, the flag bits and what to do
// with a pixel.
#pragma once
#include <algorithm>
#include <cstdint>

#include "render/palette.h"

namespace kor {

constexpr int32_t flag_mirror_x = 1, flag_mirror_y = 2, flag_ghost = 4;

// Colour 0 is transparent; a translucent draw goes through `ghost`, whose
// row 0 is the identity, so colour 0 stays transparent there too.
template <bool Ghost>
inline uint8_t blend(uint8_t s, uint8_t d) {
    if constexpr (Ghost)
        return ghost[s << 8 | d];
    else
        return s ? s : d;
}

// What a blitter does with each source pixel s it visits over the byte d
// beneath: paint it, or (the collision test twins) look for the first place
// where both are opaque. put() returns true to stop the walk there.
template <bool Ghost>
struct Paint {
    static bool put(uint8_t s, uint8_t& d) {
        d = blend<Ghost>(s, d);
        return false;
    }
};
struct Probe {
    static bool put(uint8_t s, const uint8_t& d) { return s != 0 && d != 0; }
};

// Box coordinates are computed wide; far-off values are kept to int32.
inline int32_t clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace kor
