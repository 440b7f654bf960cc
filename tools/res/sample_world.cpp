// The sample world and its pictures, drawn with a few lines of arithmetic.
#include "tools/res/sample_world.h"

#include <map>
#include <utility>

#include "tools/res/files.h"

namespace korres {

namespace {

// Palette: colour index bits rrrgggbb, components 0..63.
void palette_332(uint8_t* pal) {
    // Red takes the top 3 bits and green the next 3, each in steps of 9, so 7 gives 63. Blue has 2
    // bits in steps of 21, so 3 gives 63. Index 255 is (63, 63, 63) and index 0 is black.
    for (int i = 0; i < 256; i++) {
        pal[i * 3] = static_cast<uint8_t>((i >> 5) * 9);
        pal[i * 3 + 1] = static_cast<uint8_t>(((i >> 2) & 7) * 9);
        pal[i * 3 + 2] = static_cast<uint8_t>((i & 3) * 21);
    }
}
// Packs into the same rrrgggbb layout, masking each part, so rgb(5, 1, 0) is 160 + 4 = 164.
uint8_t rgb(int r, int g, int b) { return static_cast<uint8_t>((r & 7) << 5 | (g & 7) << 2 | (b & 3)); }

// Fills the image row by row, calling shade once per pixel. It does not set the image's palette;
// sample_fpg passes the palette to fpg_bytes separately.
template <class Shade>
Graphic picture(int32_t code, int width, int height, Shade shade) {
    Graphic g;
    g.code = code;
    g.image.width = width;
    g.image.height = height;
    g.image.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) g.image.pixels[static_cast<size_t>(y) * width + x] = shade(x, y);
    return g;
}

// A little noise that is the same on every machine.
int grain(int x, int y) { return ((x * 73 + y * 151) ^ (x * y)) & 1; }

}  // namespace

World sample_world() {
    World w;
    w.name = "sample";
    // Maps each coordinate pair to its point index, so walls that meet at a corner share one
    // point.
    std::map<std::pair<int, int>, int16_t> index;
    auto pt = [&](int x, int y) {
        // emplace adds an entry only when the pair is new, so a point's index is the point count
        // at its first use. solid(0,0,0,400) makes points 0 and 1; solid(0,400,150,400) then
        // reuses 1 and adds 2.
        auto [it, added] = index.emplace(std::make_pair(x, y), static_cast<int16_t>(w.points.size()));
        if (added) w.points.push_back({0, x, y});
        return it->second;
    };
    auto region = [&](int16_t floor, int16_t ceiling, int32_t floor_tex, int32_t ceiling_tex) {
        WorldRegion r;
        r.floor = floor;
        r.ceiling = ceiling;
        r.floor_tex = floor_tex;
        r.ceiling_tex = ceiling_tex;
        w.regions.push_back(r);
    };
    // Regions are numbered in the order they are added, and the walls' front and back fields rely
    // on that numbering. A ceiling texture of 0 means no ceiling graphic.
    region(0, 120, sample_tiles, sample_planks);  // 0: the hall
    region(24, 140, sample_stone, 0);             // 1: the yard, a step up
    region(-16, 160, sample_tiles, 0);            // 2: the garden, a step down
    region(40, 90, sample_trim, sample_trim);     // 3: the window
    // Walls run clockwise around their front region (Y up).
    auto solid = [&](int x1, int y1, int x2, int y2, int16_t front, int32_t tex) {
        WorldWall x;
        // Solid walls leave back at -1, which world_summary and world_map count as one-sided.
        x.type = 2;
        x.p1 = pt(x1, y1);
        x.p2 = pt(x2, y2);
        x.front = front;
        x.mid_tex = tex;
        w.walls.push_back(x);
    };
    auto opening = [&](int x1, int y1, int x2, int y2, int16_t front, int16_t back) {
        WorldWall x;
        // Openings are type 1 with a back region, trimmed above and below the gap where the
        // neighbouring floor or ceiling height differs.
        x.type = 1;
        x.p1 = pt(x1, y1);
        x.p2 = pt(x2, y2);
        x.front = front;
        x.back = back;
        x.top_tex = sample_trim;
        x.bottom_tex = sample_trim;
        w.walls.push_back(x);
    };
    solid(0, 0, 0, 400, 0, sample_brick);
    solid(0, 400, 150, 400, 0, sample_brick);
    opening(150, 400, 250, 400, 0, 3);
    solid(250, 400, 400, 400, 0, sample_brick);
    solid(400, 400, 400, 250, 0, sample_brick);
    opening(400, 250, 400, 150, 0, 1);
    solid(400, 150, 400, 0, 0, sample_brick);
    solid(400, 0, 0, 0, 0, sample_brick);
    // The yard's walls on x = 400 run the opposite way from the hall's, so the same line has
    // region 1 in front. The doorway between y 150 and 250 gets no yard-side wall.
    solid(400, 400, 800, 400, 1, sample_stone);
    solid(800, 400, 800, 0, 1, sample_stone);
    solid(800, 0, 400, 0, 1, sample_stone);
    solid(400, 0, 400, 150, 1, sample_stone);
    solid(400, 250, 400, 400, 1, sample_stone);
    // Region 3 is the strip y 400..420 between x 150 and 250. The hall's opening at y 400 and the
    // one at y 420 join it to the hall and to the garden.
    solid(150, 400, 150, 420, 3, sample_trim);
    opening(150, 420, 250, 420, 3, 2);
    solid(250, 420, 250, 400, 3, sample_trim);
    solid(0, 420, 0, 700, 2, sample_stone);
    solid(0, 700, 400, 700, 2, sample_stone);
    solid(400, 700, 400, 420, 2, sample_stone);
    solid(400, 420, 250, 420, 2, sample_stone);
    solid(150, 420, 0, 420, 2, sample_stone);
    // Flags in process coordinates (y = 30208 - world y).
    w.flags = {{100, 30208 - 200, 1}, {600, 30208 - 200, 2}, {200, 30208 - 560, 3}};
    w.back_tex = sample_sky;
    return w;
}

std::vector<uint8_t> sample_fpg() {
    uint8_t pal[768];
    palette_332(pal);
    std::vector<Graphic> g;
    g.push_back(picture(sample_brick, 64, 64, [](int x, int y) {
        // Courses are 16 rows high, and every other course shifts by 16 columns so the vertical
        // joints stagger. Row 15 of each course and every 32nd column are mortar.
        int row = y / 16, shift = row % 2 ? 16 : 0;
        bool mortar = y % 16 == 15 || (x + shift) % 32 == 31;
        return mortar ? rgb(4, 4, 2) : rgb(5 + grain(x, y), 1 + (row & 1), 0);
    }));
    g.push_back(picture(sample_tiles, 64, 64, [](int x, int y) {
        bool dark = ((x / 32) + (y / 32)) % 2;
        return (x % 32 == 0 || y % 32 == 0) ? rgb(1, 1, 1) : dark ? rgb(2, 3, 2) : rgb(5, 6, 2 + grain(x, y));
    }));
    g.push_back(picture(sample_planks, 64, 64, [](int x, int y) {
        return x % 16 == 0 ? rgb(1, 1, 0) : rgb(3 + ((y / 8 + x / 16) & 1), 2, 0);
    }));
    g.push_back(picture(sample_stone, 64, 64, [](int x, int y) {
        // Courses are 21 rows high, with joints every 24 columns, shifted by 13 more columns for
        // each course.
        bool joint = y % 21 == 20 || (x + (y / 21) * 13) % 24 == 23;
        return joint ? rgb(2, 2, 1) : rgb(4 + grain(x, y), 4 + grain(y, x), 2);
    }));
    g.push_back(picture(sample_trim, 64, 64,
                        [](int x, int y) { return (y % 8 < 2) ? rgb(7, 6, 1) : rgb(2, 2, 3 - (x / 32)); }));
    g.push_back(picture(sample_sky, 256, 128, [](int x, int y) {
        // Clouds are diagonal bands in rows 41..89. The sky brightens every 40 rows, from
        // rgb(2,4,3) at the top to rgb(4,6,3) from row 80, and rows 100 and below are hills.
        int cloud = ((x / 16 + y / 8) % 5 == 0 && y > 40 && y < 90) ? 1 : 0;
        if (y >= 100) return rgb(1, 3 + (x / 32 % 2), 0);  // hills
        return cloud ? rgb(7, 7, 3) : rgb(2 + y / 40, 4 + y / 40, 3);
    }));
    g.push_back(picture(sample_lamp, 16, 48, [](int x, int y) {
        int dx = x - 8;
        // Pixels outside the shape are index 0, which is black in this palette.
        if (y < 12) return dx * dx + (y - 6) * (y - 6) < 30 ? rgb(7, 7, 1) : uint8_t{0};
        return dx >= -1 && dx <= 1 ? rgb(2, 2, 2)
                                   : (y > 44 && dx >= -5 && dx <= 5 ? rgb(1, 1, 1) : uint8_t{0});
    }));
    g.push_back(picture(sample_imp, 24, 32, [](int x, int y) {
        int dx = x - 12, dy = y - 12;
        // The body is a disc of radius 10 with two eye pixels three rows above its centre. The
        // legs are two 2-pixel-wide columns from row 20 down.
        if (dx * dx + dy * dy < 100) return (dy == -3 && (dx == -4 || dx == 4)) ? rgb(7, 7, 3) : rgb(6, 1, 1);
        return (y >= 20 && (x == 7 || x == 8 || x == 15 || x == 16)) ? rgb(4, 0, 0) : uint8_t{0};
    }));
    return fpg_bytes(pal, g);
}

}  // namespace korres
