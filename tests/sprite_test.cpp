// Sprite drawing: centres, direction tables, the unscaled blitters against
// a pixel-by-pixel model, scaling, rotation, translucency, clipping of
// hostile values, graph codes per file, and a golden frame.
#include "render/sprite.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/builtins.h"
#include "engine/frame.h"
#include "core/mem.h"
#include "core/vm.h"
#include "lib/gfx_formats.h"
#include "lib/graphics.h"
#include "render/palette.h"
#include "render/video.h"
#include "tests/frame_fixtures.h"
#include "tests/harness.h"

using namespace kor;

namespace {

using frametest::add_graphic;
using frametest::Point;

// Pixels 1, 2, 3, ... row by row: every source position tells itself apart.
std::vector<uint8_t> numbered(int32_t w, int32_t h) {
    // Pixel k gets k % 255 + 1, so values run 1 to 255 and then wrap, and no pixel is ever 0
    // (transparent); a 5 x 4 graphic holds 1 to 20, row by row.
    std::vector<uint8_t> px(static_cast<size_t>(w * h));
    for (size_t k = 0; k < px.size(); k++) px[k] = static_cast<uint8_t>(k % 255 + 1);
    return px;
}

// The fixture sets shared globals: memory, a 64 x 48 screen in copia, one process at p, and a
// ghost table the tests can compute by hand; TearDown puts back what the tests change.
class Sprites : public ::testing::Test {
protected:
    // Every field of the drawn process is read and written as M(p + _field).
    static constexpr int32_t p = 10047;  // the process drawn

    void SetUp() override {
        // Memory must exist before any M() write below, and vga_an and vga_al must be set before
        // alloc_screen, which sizes copia from them.
        ASSERT_TRUE(mem_alloc(20000));
        iloc_len = 46;
        id_init = 10001;
        id_start = id_end = p;
        vga_an = 64;
        vga_al = 48;
        ASSERT_TRUE(alloc_screen());
        init_graphics();
        reset_regions();
        // Errors raised while drawing are ignored here, so hostile and degenerate cases end up in
        // the assertions instead of stopping the run.
        ignore_errors = true;
        // The library's translucency table is copied before the loop overwrites it. With the
        // loop's formula, source 3 over destination 5 gives 3 + 10 = 13 (truncated to 8 bits), and
        // source 0 gives the destination unchanged.
        std::memcpy(saved_ghost, ghost, sizeof ghost);
        // A translucency table easy to predict; row 0 stays the identity.
        for (int s = 0; s < 256; s++)
            for (int d = 0; d < 256; d++)
                ghost[s << 8 | d] = static_cast<uint8_t>(s ? s + 2 * d : d);
        ide = p;
        // Status 2 is the value the demo test looks for when it searches the processes for the
        // ship.
        M(p + _status) = 2;
        M(p + _size) = 100;
        // The tests read a box x1 of -1 as "nothing was drawn", so it is reset before each drawing
        // that is checked.
        M(p + _box_x1) = -1;
    }
    // ghost is restored and init_graphics runs again, so the next test does not inherit this
    // test's table or graphics.
    void TearDown() override {
        ignore_errors = false;
        std::memcpy(ghost, saved_ghost, sizeof ghost);
        init_graphics();
    }

    // All six drawing fields are written every time, so no angle, size or mirror from an earlier
    // case carries over. By default the sprite is unrotated, at size 100, with no flags.
    void place(int32_t graph, int32_t x, int32_t y, int32_t angle = 0, int32_t size = 100,
               int32_t flags = 0) {
        M(p + _graph) = graph;
        M(p + _x) = x;
        M(p + _y) = y;
        M(p + _angle) = angle;
        M(p + _size) = size;
        M(p + _flags) = flags;
    }
    // Fills the screen with a pattern and returns a copy of it.
    std::vector<uint8_t> background() {
        // The pattern k * 7 % 251 + 3 stays within 3..253, and neighbours differ (pixel 0 is 3,
        // pixel 1 is 10), so any overwrite shows.
        for (int32_t k = 0; k < vga_an * vga_al; k++)
            copia[k] = static_cast<uint8_t>(k * 7 % 251 + 3);
        return screen();
    }
    std::vector<uint8_t> screen() const { return {copia, copia + vga_an * vga_al}; }
    // Counts only pixels that differ from before; a pixel painted with the value it already had is
    // not counted.
    int painted(const std::vector<uint8_t>& before) const {
        int n = 0;
        for (int32_t k = 0; k < vga_an * vga_al; k++) n += copia[k] != before[k];
        return n;
    }
    // The box is inclusive: a 5 x 4 graphic starting at (18, 8) gives {18, 8, 22, 11}.
    std::array<int32_t, 4> box() const {
        return {M(p + _box_x0), M(p + _box_y0), M(p + _box_x1), M(p + _box_y1)};
    }

    // One entry per pair of source and destination colours: 256 x 256.
    uint8_t saved_ghost[65536];
};

struct CentreCase {
    const char* what;
    std::vector<Point> points;
    int32_t left, top;  // where a 5 x 4 graphic at (20, 10) starts
};

TEST_F(Sprites, CentreIsPointZeroUnlessMissingOrUnset) {
    // With no usable point 0, the centre is (w / 2, h / 2) = (2, 2), so the graphic starts at (18,
    // 8). Point 0 at (1, 3) gives (19, 7), and (4, 0) gives (16, 10); an x of 65535 counts as
    // unset.
    const CentreCase cases[] = {
        {"no control points", {}, 18, 8},
        {"point 0 x = 65535", {{65535, 3}}, 18, 8},
        {"point 0 at (1, 3)", {{1, 3}}, 19, 7},
        {"point 0 at (4, 0), more points", {{4, 0}, {0, 0}}, 16, 10},
    };
    for (const CentreCase& c : cases) {
        // Each case adds a new graphic, so each one gets its own code.
        int32_t code = add_graphic(5, 4, numbered(5, 4), c.points);
        place(code, 20, 10);
        pinta_sprite();
        EXPECT_EQ(box(), (std::array<int32_t, 4>{c.left, c.top, c.left + 4, c.top + 3})) << c.what;
    }
}

struct DirectionCase {
    int32_t angle, graph, mirrored, stored_angle;
};

// Angles are in thousandths of a degree: a full turn is 360000.
TEST_F(Sprites, DirectionTableChoosesTheGraphByAngle) {
    int32_t a = add_graphic(1, 1, {1}), b = add_graphic(1, 1, {2});
    int32_t c = add_graphic(1, 1, {3}), d = add_graphic(1, 1, {4});
    // The table sits at memory word 12000 and holds a count followed by one graph code per
    // direction. A negative code means the graph is drawn mirrored.
    const int32_t table = 12000;
    M(table) = 4;
    M(table + 1) = a;
    M(table + 2) = b;
    M(table + 3) = -c;  // drawn mirrored
    M(table + 4) = d;
    M(p + _xgraph) = table;
    // With four directions each covers 90000, centred on its own angle: a covers 315000..44999 and
    // b covers 45000..134999. Angles are first brought into 0..359999, so -90000 becomes 270000
    // (d) and 765000 becomes 45000 (b).
    const DirectionCase cases[] = {
        {0, a, 0, 0},           {44999, a, 0, 44999},   {45000, b, 0, 45000},
        {134999, b, 0, 134999}, {135000, c, 1, 135000}, {224999, c, 1, 224999},
        {225000, d, 0, 225000}, {314999, d, 0, 314999}, {315000, a, 0, 315000},
        {359999, a, 0, 359999}, {-90000, d, 0, 270000}, {765000, b, 0, 45000},
        {-360000, a, 0, 0},
    };
    for (const DirectionCase& k : cases) {
        // Flags 1 is set on purpose: drawing must clear it whenever the chosen entry is not
        // mirrored.
        place(0, 5, 5, k.angle, 100, 1);  // a mirror left from before is cleared
        M(p + _box_x1) = -1;
        pinta_sprite();
        EXPECT_EQ(M(p + _graph), k.graph) << k.angle;
        EXPECT_EQ(M(p + _flags), k.mirrored) << k.angle;
        EXPECT_EQ(M(p + _angle), k.stored_angle) << k.angle;
        // The angle only picks the graph. The 1 x 1 graph is not turned, so its box is the single
        // pixel at the position.
        EXPECT_EQ(box(), (std::array<int32_t, 4>{5, 5, 5, 5})) << k.angle << ": drawn, unrotated";
    }
    // Counts 0, 257 and -4 are refused: nothing is drawn and the angle is left as it was.
    for (int32_t count : {0, 257, -4}) {
        M(table) = count;
        place(a, 5, 5, 90000);
        M(p + _box_x1) = -1;
        pinta_sprite();
        EXPECT_EQ(M(p + _box_x1), -1) << count << " directions: not drawn";
        EXPECT_EQ(M(p + _angle), 90000);
    }
}

// The unscaled blitters against a model that maps every screen pixel back
// to its source pixel, for every flag combination and every kind of cut.
TEST_F(Sprites, UnscaledMatchesThePixelModel) {
    // cx and cy equal w / 2 and h / 2, the centre a graphic without control points gets, as the
    // centre test shows.
    const int32_t w = 7, h = 5, cx = 3, cy = 2;
    std::vector<uint8_t> px = numbered(w, h);
    // Pixels 0, 4, 8, ... become transparent, so the model must skip them unless the translucent
    // flag is set.
    for (size_t k = 0; k < px.size(); k += 4) px[k] = 0;  // some transparent pixels
    M(p + _graph) = add_graphic(w, h, px);
    // The model below loops over x 4..49 and y 3..39, so this region is read as x0, x1 and y0, y1,
    // with each end exclusive.
    region[1] = {4, 50, 3, 40};
    M(p + _region) = 1;
    // The positions place the sprite inside the region, touching each edge, cut on one or two
    // sides, or wholly outside. For example, (-3, 20) spans x -6..0, all left of x 4.
    const Point centres[] = {
        {20, 20}, {5, 20}, {49, 20}, {20, 3},  {20, 39}, {4, 3}, {50, 40},
        {-3, 20}, {2, 20}, {53, 20}, {20, 43}, {0, 0},   {7, 5}, {46, 37},
    };
    // Bit 1 mirrors horizontally, bit 2 mirrors vertically and bit 4 makes the sprite translucent,
    // giving all eight combinations.
    for (int32_t flags = 0; flags < 8; flags++) {
        for (const Point& c : centres) {
            std::vector<uint8_t> expected = background();
            place(M(p + _graph), c[0], c[1], 0, 100, flags);
            M(p + _box_x1) = -1;
            pinta_sprite();
            // A mirror keeps the centre pixel at the position, so the left edge moves by w - 1 -
            // cx instead of cx.
            int32_t left = c[0] - ((flags & 1) ? w - 1 - cx : cx);
            int32_t top = c[1] - ((flags & 2) ? h - 1 - cy : cy);
            for (int32_t y = 3; y < 40; y++) {
                for (int32_t x = 4; x < 50; x++) {
                    int32_t sx = x - left, sy = y - top;
                    if (sx < 0 || sx >= w || sy < 0 || sy >= h) continue;
                    if (flags & 1) sx = w - 1 - sx;
                    if (flags & 2) sy = h - 1 - sy;
                    uint8_t s = px[static_cast<size_t>(sy * w + sx)],
                            &d = expected[static_cast<size_t>(y * vga_an + x)];
                    // When translucent, even colour 0 goes through ghost, whose row 0 leaves the
                    // destination as it was. Otherwise 0 is simply skipped.
                    d = (flags & 4) ? ghost[s << 8 | d] : (s ? s : d);
                }
            }
            std::string where = "flags " + std::to_string(flags) + " at " + std::to_string(c[0]) +
                                "," + std::to_string(c[1]);
            EXPECT_EQ(screen(), expected) << where;
            // The expected box is the drawn rectangle clipped to the region; when nothing is left,
            // x1 must stay -1.
            int32_t x0 = std::max(left, 4), y0 = std::max(top, 3);
            int32_t x1 = std::min(left + w - 1, 49), y1 = std::min(top + h - 1, 39);
            if (x0 <= x1 && y0 <= y1)
                EXPECT_EQ(box(), (std::array<int32_t, 4>{x0, y0, x1, y1})) << where;
            else
                EXPECT_EQ(M(p + _box_x1), -1) << where;
        }
    }
}

TEST_F(Sprites, MirroringKeepsTheCentrePixelAtThePosition) {
    M(p + _graph) = add_graphic(5, 3, numbered(5, 3), {{1, 2}});
    for (int32_t flags = 0; flags < 4; flags++) {
        background();
        place(M(p + _graph), 30, 20, 0, 100, flags);
        pinta_sprite();
        // Source pixel (1, 2) has index 2 * 5 + 1 = 11, which holds 12. It must stay at (30, 20)
        // under every mirror.
        EXPECT_EQ(copia[20 * vga_an + 30], 2 * 5 + 1 + 1) << "flags " << flags;
        // Mirrored, the left edge is 30 - (5 - 1 - 1) = 27; unmirrored it is 30 - 1 = 29.
        EXPECT_EQ(M(p + _box_x0), (flags & 1) ? 30 - 3 : 30 - 1) << "flags " << flags;
    }
}

// At size 100 the scaled blitter must draw exactly what the unscaled ones do.
TEST_F(Sprites, ScaledAtFullSizeEqualsUnscaled) {
    const int32_t w = 9, h = 6;
    std::vector<uint8_t> px = numbered(w, h);
    for (size_t k = 0; k < px.size(); k += 3) px[k] = 0;
    const Point centres[] = {{30, 20}, {2, 2}, {60, 45}, {30, -2}, {-1, 20}};
    // The clip window starts as the whole screen and is then narrowed by hand on the left and at
    // the bottom, so both blitters cut the same edges.
    clip_to_region(-1, vga_an, vga_al);
    clipx0 = 5;
    clipy1 = 40;
    for (int32_t flags = 0; flags < 8; flags++) {
        for (const Point& c : centres) {
            background();
            // Both calls take the centre (4, 2) directly and leave their box in x0s, y0s, x1s and
            // y1s, which are read right after each call.
            sp_unscaled(px.data(), c[0], c[1], w, h, 4, 2, flags);
            std::vector<uint8_t> unscaled = screen();
            std::array<int32_t, 4> box{x0s, y0s, x1s, y1s};
            background();
            sp_escalado(px.data(), c[0], c[1], w, h, 4, 2, 100, flags);
            EXPECT_EQ(screen(), unscaled) << "flags " << flags << " at " << c[0] << "," << c[1];
            EXPECT_EQ((std::array<int32_t, 4>{x0s, y0s, x1s, y1s}), box);
        }
    }
}

struct ScaleCase {
    int32_t size;
    int32_t num, den;  // source column = screen column * num / den
};

TEST_F(Sprites, ScaledPixelsRepeatOrSkip) {
    const int32_t w = 8, h = 6, cx = 4, cy = 2;
    std::vector<uint8_t> px = numbered(w, h);
    const ScaleCase cases[] = {{200, 1, 2}, {400, 1, 4}, {50, 2, 1}};
    for (const ScaleCase& k : cases) {
        for (int32_t flags = 0; flags < 4; flags++) {
            std::vector<uint8_t> expected = background();
            // Region -1 with the screen's size sets the clip window to the whole screen, so the
            // box below is never clipped.
            clip_to_region(-1, vga_an, vga_al);
            sp_escalado(px.data(), 30, 20, w, h, cx, cy, k.size, flags);
            // At size 200 an 8 x 6 graphic becomes 16 x 12; at 50 it becomes 4 x 3.
            int32_t sw = w * k.size / 100, sh = h * k.size / 100;
            // The two sides round differently. At size 50 the mirrored offset is 50 * 3 / 100 = 1,
            // while the unmirrored one is 4 * 50 / 100 = 2.
            int32_t left = 30 - ((flags & 1) ? k.size * (w - 1 - cx) / 100 : cx * k.size / 100);
            int32_t top = 20 - ((flags & 2) ? k.size * (h - 1 - cy) / 100 : cy * k.size / 100);
            for (int32_t j = 0; j < sh; j++) {
                for (int32_t i = 0; i < sw; i++) {
                    // numbered() has no zeros, so the model writes every pixel of the scaled
                    // rectangle: at size 200 screen column i shows source column i / 2.
                    int32_t sx = i * k.num / k.den, sy = j * k.num / k.den;
                    if (flags & 1) sx = w - 1 - sx;
                    if (flags & 2) sy = h - 1 - sy;
                    expected[static_cast<size_t>((top + j) * vga_an + left + i)] =
                        px[static_cast<size_t>(sy * w + sx)];
                }
            }
            EXPECT_EQ(screen(), expected) << "size " << k.size << " flags " << flags;
            EXPECT_EQ((std::array<int32_t, 4>{x0s, y0s, x1s, y1s}),
                      (std::array<int32_t, 4>{left, top, left + sw - 1, top + sh - 1}));
        }
    }
}

struct NothingCase {
    const char* what;
    int32_t w, h, angle, size;
    bool boxed;  // the box of a rotated graphic is its corners', painted or not
};

TEST_F(Sprites, DegenerateSizesPaintNothing) {
    // A size that truncates to 0 pixels in either direction paints nothing: 1 * 50 / 100 = 0.
    // Rotated graphics still report the box of their corners.
    const NothingCase cases[] = {
        {"size 0", 6, 4, 0, 0, false},
        {"1 x 1 at 50%", 1, 1, 0, 50, false},
        {"1 wide at 50%", 1, 6, 0, 50, false},
        {"negative size", 6, 4, 0, -100, false},
        {"1 x 1 rotated", 1, 1, 45000, 100, true},
        {"1 x 1 rotated, scaled", 1, 1, 30000, 300, true},
        {"1 x 1 turned a little", 1, 1, 1, 100, true},
        {"rotated, size 0", 6, 4, 90000, 0, true},
    };
    for (const NothingCase& c : cases) {
        std::vector<uint8_t> before = background();
        // Colour 9 is opaque, so any pixel drawn would be counted.
        place(add_graphic(c.w, c.h, std::vector<uint8_t>(static_cast<size_t>(c.w * c.h), 9)), 30,
              20, c.angle, c.size);
        M(p + _box_x1) = -1;
        pinta_sprite();
        EXPECT_EQ(painted(before), 0) << c.what;
        EXPECT_EQ(M(p + _box_x1) != -1, c.boxed) << c.what;
    }
}

// Each mirror of a rotated graphic covers about its area, inside a box that
// mirrors the unmirrored one around the position: a wrong winding under a
// single mirror would paint no row at all.
TEST_F(Sprites, RotatedMirrorsPaintTheMirroredShape) {
    const int32_t w = 16, h = 10;
    // The graphic is placed once; only _flags changes inside the loop, so all four boxes come from
    // the same position and angle.
    place(add_graphic(w, h, std::vector<uint8_t>(w * h, 7)), 30, 22, 30000);
    std::array<int32_t, 4> plain{};
    for (int32_t flags = 0; flags < 4; flags++) {
        std::vector<uint8_t> before = background();
        M(p + _flags) = flags;
        pinta_sprite();
        std::array<int32_t, 4> b = box();
        if (flags == 0) plain = b;
        // A rotated 16 x 10 graphic must cover 160 pixels give or take 32 (w * h / 5).
        EXPECT_NEAR(painted(before), w * h, w * h / 5) << "flags " << flags;
        for (int32_t k = 0; k < vga_an * vga_al; k++) {
            if (copia[k] == before[k]) continue;
            int32_t x = k % vga_an, y = k / vga_an;
            EXPECT_TRUE(x >= b[0] && x <= b[2] && y >= b[1] && y <= b[3]) << x << "," << y;
            EXPECT_EQ(copia[k], 7);
        }
        // A horizontal mirror reflects the box around x = 30, so its x1 maps to 60 - x1. The
        // vertical mirror reflects around y = 22, which gives 44.
        EXPECT_EQ((flags & 1) ? 60 - b[2] : b[0], plain[0]) << "flags " << flags;
        EXPECT_EQ((flags & 2) ? 44 - b[3] : b[1], plain[1]) << "flags " << flags;
    }
}

// A corner on the centre's own row turns by half a turn plus the angle, the
// same on both sides of the centre: the box of a graphic whose centre is on
// its top row starts where the corners' truncated positions put it.
TEST_F(Sprites, RotatedCornersOnTheCentreRow) {
    place(add_graphic(5, 3, std::vector<uint8_t>(15, 7), {{2, 0}}), 30, 22, 60000);
    pinta_sprite();
    EXPECT_EQ(box()[0], 30);
}

struct ClearCase {
    const char* what;
    int32_t angle, size;
};

TEST_F(Sprites, TranslucentColourZeroLeavesTheDestination) {
    const ClearCase cases[] = {{"unscaled", 0, 100}, {"scaled", 0, 170}, {"rotated", 33000, 120}};
    // Every pixel is colour 0, and flags 4..7 are translucent under all four mirrors. Since ghost
    // row 0 is the identity, nothing may change, yet the box must still be set.
    M(p + _graph) = add_graphic(12, 9, std::vector<uint8_t>(12 * 9, 0));
    for (const ClearCase& c : cases) {
        for (int32_t flags = 4; flags < 8; flags++) {
            std::vector<uint8_t> before = background();
            place(M(p + _graph), 30, 20, c.angle, c.size, flags);
            pinta_sprite();
            EXPECT_EQ(painted(before), 0) << c.what << ", flags " << flags;
            EXPECT_NE(M(p + _box_x1), -1) << c.what << ": still covers its box";
        }
    }
}

// No position, angle, size or resolution makes a blitter write outside the
// clip window (the sanitizer build also watches the reads).
TEST_F(Sprites, HostileValuesStayInsideTheClipWindow) {
    std::vector<uint8_t> px = numbered(9, 7);
    // One transparent pixel, so both the transparent and the translucent paths run.
    px[0] = 0;
    M(p + _graph) = add_graphic(9, 7, px, {{4, 3}});
    region[2] = {10, 50, 8, 40};
    M(p + _region) = 2;
    const int32_t angles[] = {0, 1, -1, 90000, 179999, INT32_MAX, INT32_MIN};
    const int32_t sizes[] = {100, 0, -100, 1, 99, 10000, INT32_MAX, INT32_MIN};
    const int32_t places[] = {INT32_MIN, -40000, -5, 30, 40000, INT32_MAX};
    const int32_t resolutions[] = {0, 1, -3, 1000};
    std::vector<uint8_t> before = background();
    // 7 angles x 8 sizes x 6 x 6 positions x 4 values x 4 flag sets make 32256 drawings over a
    // single background, so paint accumulates.
    for (int32_t angle : angles)
        for (int32_t size : sizes)
            for (int32_t x : places)
                for (int32_t y : places)
                    for (int32_t resolution : resolutions)
                        for (int32_t flags : {0, 3, 5, 6}) {
                            place(M(p + _graph), x, y, angle, size, flags);
                            M(p + _resolution) = resolution;
                            pinta_sprite();
                        }
    for (int32_t k = 0; k < vga_an * vga_al; k++) {
        int32_t x = k % vga_an, y = k / vga_an;
        if (x < 10 || x >= 50 || y < 8 || y >= 40) {
            ASSERT_EQ(copia[k], before[k]) << x << "," << y;
        }
    }
    // At least one drawing landed inside, so the test cannot pass by drawing nothing at all.
    EXPECT_GT(painted(before), 0);
}

struct PutCase {
    const char* what;
    int32_t file, graph, region, error;
};

TEST_F(Sprites, PutSpriteChecksFileGraphTableAndGraphicInOrder) {
    int32_t code = add_graphic(3, 3, numbered(3, 3));
    // A static array starts zeroed, so every code in file 1 is empty except the one set below, and
    // pointing g[1].graphs at it makes file 1 count as loaded.
    static uint8_t* file1[fpg_codes];
    g[1].graphs = file1;
    // The same pixels are reachable as code 1999 in file 0 and code 999 in file 1.
    g[0].graphs[1999] = g[0].graphs[code];
    file1[999] = g[0].graphs[code];
    region[5] = {100, 200, 0, 10};  // wholly right of the 64-pixel screen
    // Codes 109 (file out of range), 110 (code out of range for that file), 111 (file not loaded)
    // and 121 (graphic missing) are checked in that order. A missing graphic in region 5, which
    // lies off the screen, reports no error.
    const PutCase cases[] = {
        {"file 64", 64, code, 0, 109},
        {"file -1", -1, code, 0, 109},
        {"graph 0", 0, 0, 0, 110},
        {"code 2000 in file 0", 0, 2000, 0, 110},
        {"code 1999 in file 1", 1, 1999, 0, 110},
        {"file 2 not loaded", 2, 5, 0, 111},
        {"missing graphic", 0, 1500, 0, 121},
        {"missing graphic, empty region", 0, 1500, 5, 0},
        {"missing graphic, no region", 0, 1500, 32, 121},
        {"code 1999 in file 0", 0, 1999, 0, 0},
        {"code 999 in file 1", 1, 999, -1, 0},
    };
    for (const PutCase& c : cases) {
        std::vector<uint8_t> before = background();
        EXPECT_EQ(put_sprite(c.file, c.graph, 30, 20, 0, 100, 0, c.region, copia, vga_an, vga_al),
                  c.error)
            << c.what;
        // Pixels change only when the call succeeded and the region is on screen.
        EXPECT_EQ(painted(before) > 0, c.error == 0 && c.region != 5) << c.what;
    }
    // The process painter stays silent where put_sprite raises (errors are
    // not ignored here: an error would end the test).
    ignore_errors = false;
    // File 1 rejects code 1999, file 64 is out of range and file 2 is not loaded. Each must draw
    // nothing and raise nothing.
    for (int32_t file : {1, 64, 2}) {
        M(p + _file) = file;
        place(1999, 30, 20);
        M(p + _box_x1) = -1;
        pinta_sprite();
        EXPECT_EQ(M(p + _box_x1), -1) << "file " << file;
    }
    M(p + _file) = 0;
    pinta_sprite();
    EXPECT_NE(M(p + _box_x1), -1) << "code 1999 in file 0";
    // The static table is unhooked so later tests do not see file 1 as loaded.
    g[1].graphs = nullptr;
}

TEST_F(Sprites, PutSpriteDrawsIntoAnyBufferAndRestoresTheScreen) {
    int32_t code = add_graphic(3, 2, numbered(3, 2));
    uint8_t map[5 * 4] = {};
    uint8_t* screen_buffer = copia;
    // Region -1 clips to the whole target buffer, here the 5 x 4 map. copia and the screen size
    // must be back afterwards.
    EXPECT_EQ(put_sprite(0, code, 3, 3, 0, 100, 1, -1, map, 5, 4), 0);
    EXPECT_EQ(copia, screen_buffer);
    EXPECT_EQ(vga_an, 64);
    EXPECT_EQ(vga_al, 48);
    // Mirrored, centre (1, 1) at (3, 3): columns 2..4, rows 2..3.
    const uint8_t expected[5 * 4] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 2, 1, 0, 0, 6, 5, 4};
    EXPECT_EQ(std::vector<uint8_t>(map, map + 20), std::vector<uint8_t>(expected, expected + 20));
}

// The pointer layer draws the mouse record's graphic and reports its box,
// or x1 -1 when nothing was drawn.
TEST_F(Sprites, PointerLayerDrawsTheMouseGraphic) {
    // The mouse record lives in mem at g_mouse, with its fields indexed by the mo_ constants.
    init_sprites();
    int32_t* mouse = mem + g_mouse;
    mouse[mo_file] = 0;
    mouse[mo_graph] = add_graphic(4, 3, numbered(4, 3), {{0, 0}});
    mouse[mo_x] = 10;
    mouse[mo_y] = 7;
    mouse[mo_size] = 100;
    std::vector<uint8_t> before = background();
    int32_t box[4] = {};
    paint_mouse(box);
    // Point 0 at (0, 0) puts the top-left pixel at (10, 7), so a 4 x 3 graphic spans 10..13 and
    // 7..9. All 12 pixels are opaque and pixel (10, 7) holds 1.
    EXPECT_EQ((std::array<int32_t, 4>{box[0], box[1], box[2], box[3]}),
              (std::array<int32_t, 4>{10, 7, 13, 9}));
    EXPECT_EQ(copia[7 * vga_an + 10], 1);
    EXPECT_EQ(painted(before), 12);
    mouse[mo_graph] = 0;  // no pointer graphic: an error, ignored by the frame cycle
    paint_mouse(box);
    EXPECT_EQ(box[2], -1);
}

// ---- golden frame ----------------------------------------------------------------

// Rotated, scaled, mirrored and translucent sprites over a striped
// background with the default palette. A change to any blitter shows in
// the hash; tests/data/golden/sprites.png shows what is expected. Run with
// KOR_UPDATE_GOLDEN=1 to rewrite both after an intended change.
TEST(SpriteGolden, RotatedAndScaledFrame) {
    // This test does not use the fixture, so it sets up a 320 x 200 screen and the default palette
    // itself. The palette is copied before init_ghost and crear_ghost run.
    vga_an = 320;
    vga_al = 200;
    ASSERT_TRUE(alloc_screen());
    init_graphics();
    reset_regions();
    std::memcpy(paleta, system_dac, sizeof paleta);
    std::memcpy(dac, paleta, sizeof dac);
    init_ghost();
    crear_ghost();
    for (int32_t y = 0; y < vga_al; y++)
        for (int32_t x = 0; x < vga_an; x++)
            copia[y * vga_an + x] = static_cast<uint8_t>(208 + ((x + y) / 8) % 12);
    // An arrow in a frame, 24 x 16: a border, a diagonal ramp inside and
    // a transparent notch, so every turn and mirror shows.
    const int32_t w = 24, h = 16;
    std::vector<uint8_t> arrow(w * h);
    for (int32_t y = 0; y < h; y++) {
        for (int32_t x = 0; x < w; x++) {
            // Inside the border a diagonal ramp runs through colours 16..31.
            uint8_t c = static_cast<uint8_t>(16 + (x + y) % 16);
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) c = 15;
            // The notch is checked after the border, so it also cuts the right border. At x = 20,
            // rows with |y - 8| < 6 (3..13) are transparent.
            if (x > 14 && std::abs(y - h / 2) < (x - 14)) c = 0;
            if (x > 3 && x < 12 && y > 5 && y < 10) c = 41;
            arrow[static_cast<size_t>(y * w + x)] = c;
        }
    }
    // The centre (6, 8) lies on the arrow's middle row, left of the middle.
    int32_t code = add_graphic(w, h, arrow, {{6, 8}});
    struct Draw {
        int32_t x, y, angle, size, flags;
    };
    const Draw draws[] = {
        {30, 30, 0, 100, 0},        {80, 30, 30000, 100, 0},   {130, 30, 90000, 100, 0},
        {180, 30, 135000, 100, 0},  {230, 30, 200000, 100, 0}, {280, 30, -45000, 100, 0},
        {30, 80, 0, 50, 0},         {80, 80, 0, 150, 1},       {140, 80, 0, 230, 2},
        {210, 80, 60000, 170, 3},   {270, 80, 300000, 75, 1},  {30, 140, 10000, 300, 4},
        {110, 140, 250000, 200, 6}, {180, 140, 45000, 100, 5}, {240, 140, 1000, 260, 0},
        {300, 150, 170000, 180, 2}, {10, 190, 20000, 300, 0},  {316, 5, 100000, 250, 7},
    };
    // Region 3 is the whole screen. The draws at (316, 5) and (10, 190) cross its edges and
    // exercise clipping.
    region[3] = {0, 320, 0, 200};
    for (const Draw& d : draws)
        put_sprite(0, code, d.x, d.y, d.angle, d.size, d.flags, 3, copia, vga_an, vga_al);

    frametest::expect_golden("sprites");
}

// The example a newcomer runs first: it assembles, the ship answers the
// arrow keys, and Esc ends the run.
TEST(Demo, ShipFollowsTheKeysAndEscQuits) {
    // The example is found relative to KOR_TEST_DATA, assembled, and written to a temporary
    // program file.
    std::ifstream in(std::string(KOR_TEST_DATA) + "/../../examples/demo.kasm");
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(source.empty());
    std::string program = kortest::write_temp("demo.kor", kortest::assemble(source));
    // Right held for 20 frames, then up for 10.
    std::string keys = kortest::write_temp("keys.txt", {});
    // Each key line gives a frame, a press or release, and a key: right is held from frame 5 to
    // 25, up from 25 to 35.
    std::ofstream(keys) << "5 down right\n25 up right\n25 down up\n35 up up\n";
    std::vector<std::string> options = kortest::quiet;
    options.insert(options.end(), {"--frames", "40", "--input", keys});
    ASSERT_EQ(kortest::run_file(program, options), 26);
    // The test reads global 1 as the steering flag and global 7 as the ship's graphic code.
    const int32_t steered = kortest::global(1), ship_gfx = kortest::global(7);
    EXPECT_EQ(steered, 1);
    int32_t ship = 0;
    // The ship is the process with status 2 whose graph is the ship's code.
    for (int32_t r = id_start; r <= id_end; r += iloc_len)
        if (M(r + _status) == 2 && M(r + _graph) == ship_gfx) ship = r;
    ASSERT_NE(ship, 0);
    // Four frames of cruising from (60, 120) by (2, 1) before the first key.
    EXPECT_EQ(M(ship + _x), 68 + 3 * 20);
    EXPECT_EQ(M(ship + _y), 124 - 3 * 10);
    EXPECT_EQ(M(ship + _angle), 90000);

    // Only Esc is pressed now, at frame 10. With a budget of 1000 frames, a frame_count under 100
    // shows that Esc ended the run.
    std::ofstream(keys) << "10 down esc\n";
    options = kortest::quiet;
    options.insert(options.end(), {"--frames", "1000", "--input", keys});
    EXPECT_EQ(kortest::run_file(program, options), 26);
    EXPECT_LT(frame_count, 100);
}

}  // namespace
