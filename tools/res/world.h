// World files of the mode-8 engine, as plain records: written for tests and
// seeds, read back for the tool's summary and map.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/res/image.h"

namespace korres {

struct WorldPoint {
    int32_t type = 0, x = 0, y = 0;  // whole world units
    int16_t link = -1;
};
struct WorldRegion {
    int32_t type = 0;
    int16_t floor = 0, ceiling = 0;
    int16_t ref_a = -1, ref_b = -1;
    int32_t floor_tex = 0, ceiling_tex = 0;  // graphic codes, 0 none
    int16_t fade = 0;
};
struct WorldWall {
    int32_t type = 0;  // 1 see-through opening, 2 impassable, 8 translucent
    int16_t p1 = 0, p2 = 0, front = 0, back = -1;
    int32_t top_tex = 0, mid_tex = 0, bottom_tex = 0;
    int16_t fade = 0, tex_x = 0, tex_y = 0, spare40 = 0;
};
struct WorldFlag {
    int32_t x = 0, y = 0, number = 0;
};
struct World {
    std::vector<uint8_t> editor;  // skipped by the engine
    std::vector<WorldPoint> points;
    std::vector<WorldRegion> regions;
    std::vector<WorldWall> walls;
    std::vector<WorldFlag> flags;
    std::string name;
    int32_t back_tex = 0;  // the sky
    int16_t kept[4] = {};
};

std::vector<uint8_t> world_bytes(const World& world);
// Reads a world file; false with `error` set when it is not one or is cut
// short, or when an index in it leads nowhere.
bool read_world(const std::vector<uint8_t>& bytes, World& out, std::string& error);

// What a world holds, in a few lines: counts, bounds, heights, walls by
// kind, flags and the texture codes it uses.
std::string world_summary(const World& world);
// The world from above, Y up, at most `side` pixels wide or high: walls
// coloured by kind (white one-sided, green passable, red impassable
// two-sided, cyan see-through), flags as yellow crosses.
Image world_map(const World& world, int side = 512);

}  // namespace korres
