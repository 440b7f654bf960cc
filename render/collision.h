// Geometry of graphics and processes: the boxes a graphic covers, and the
// built-ins graphic_info, out_region and collision. Collision is decided on
// the pixels exactly as the blitters draw them: the caller is drawn into a
// mask the size of its box, and each candidate is walked over that mask by
// the test twin of its blitter, which stops at the first shared pixel.
#pragma once
#include <cstdint>

namespace kor {

// Box of a graphic of width x height with its centre (cx, cy) at (x, y):
// on entry x, y is the position and width, height the size; on return the
// four hold left, top, right and bottom, inclusive. sp_size turns the
// corners exactly as sp_rotado does; sp_size_scaled is for an unrotated
// graphic at `size` percent (never less than one pixel across).
void sp_size(int32_t& x, int32_t& y, int32_t& width, int32_t& height, int32_t cx, int32_t cy,
             int32_t angle, int32_t size, int32_t flags);
void sp_size_scaled(int32_t& x, int32_t& y, int32_t& width, int32_t& height, int32_t cx, int32_t cy,
                    int32_t size, int32_t flags);

void add_collision_builtins();

}  // namespace kor
