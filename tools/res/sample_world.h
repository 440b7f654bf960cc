// The sample mode-8 world of the examples, the tests and the benchmark, and
// its graphics file: three rooms and a window, made here from nothing.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/res/world.h"

namespace korres {

// Codes of the sample graphics file.
enum SampleCode : int32_t {
    sample_brick = 1,
    sample_tiles = 2,
    sample_planks = 3,
    sample_stone = 4,
    sample_trim = 5,
    sample_sky = 6,
    sample_lamp = 7,
    sample_imp = 8,
};

// Room 0 (x 0..400, y 0..400, floor 0, ceiling 120) opens east through a
// doorway onto room 1 (x 400..800, a step up of 24, open to the sky) and
// north through a window (sill 40, lintel 90) onto room 2 (y 420..700, a
// step down of 16, open to the sky). Flags 1, 2 and 3 stand in rooms 0, 1
// and 2.
World sample_world();
std::vector<uint8_t> sample_fpg();

}  // namespace korres
