// The drawing built-ins run from programs: their error numbers and the
// order of their checks, pixels in the background and in maps, copies
// between maps and from the screen, control points and regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/mem.h"
#include "lib/graphics.h"
#include "render/sprite.h"
#include "render/video.h"
#include "tests/gfx_fixtures.h"

using namespace kor;
using gfxtest::ignore;
using gfxtest::r;
using gfxtest::reached;
using gfxtest::run_body;

namespace {

// Program text for a call written "name(a, b, c)": the arguments are
// assembly values; the result goes to global r<keep>, or is dropped.
std::string call(const std::string& text, int keep = -1) {
    // Splits at the first '(' and expects the text to end with ')'. Each comma-separated piece,
    // with its leading spaces cut, becomes one push in order. So "put(64, 1000, 0, 0)" gives four
    // pushes and "clear_screen()" gives none. Arguments must therefore hold no commas of their
    // own.
    size_t open = text.find('(');
    // With a kept result, r<keep> is pushed before the arguments, so asipop after fun stores the
    // result there. Without one, funp calls and the result is dropped.
    std::string code = keep >= 0 ? "  push r" + std::to_string(keep) + "\n" : "";
    std::string args = text.substr(open + 1, text.size() - open - 2);
    // The loop runs while at <= size so the last argument, with no comma after it, is read: find
    // gives npos and min turns that into the end.
    for (size_t at = 0; at <= args.size();) {
        size_t comma = std::min(args.find(',', at), args.size());
        std::string a = args.substr(at, comma - at);
        a.erase(0, a.find_first_not_of(' '));
        if (!a.empty()) code += "  push " + a + "\n";
        at = comma + 1;
    }
    std::string name = text.substr(0, open);
    return code + (keep >= 0 ? "  fun " + name + "\n  asipop\n" : "  funp " + name + "\n");
}

// Sets a field of the main process.
std::string set_local(const std::string& field, int32_t value) {
    // The field's place is pushed, then the value, and asipop stores it: the same order call uses
    // for a kept result.
    return "  leal " + field + "\n  push " + std::to_string(value) + "\n  asipop\n";
}

// Pixel bytes of graphic code in file 0, row after row, width times height of them; empty when no
// such graphic exists. The width is widened to size_t before the product.
std::vector<uint8_t> map_pixels(int32_t code) {
    const uint8_t* rec = graph_record(0, code);
    if (!rec) return {};
    const uint8_t* p = graph_pixels(rec);
    return {p, p + static_cast<size_t>(graph_width(rec)) * graph_height(rec)};
}

struct ErrorCase {
    std::string prelude;  // after the map 1000 (5 x 4, centre (2, 1)) is made
    const char* call;
    // error is the number the call must raise first; result_when_ignored is what r0 holds once
    // that number is ignored and the call returns.
    int32_t error, result_when_ignored;
};

// Without ignore_error the run stops at the call; ignoring exactly that
// number lets the program reach its end.
TEST(DrawBuiltins, ErrorNumbersInCheckOrder) {
    const std::string map = call("new_map(5, 4, 2, 1, 7)");
    const std::string drawn = set_local("graph", 1000);
    // Only the expected number is ignored, so the second run fails when some other check fires
    // first. Cases that break two rules at once therefore pin down the order: put(64, 1000, ...)
    // raises 109 before any lookup. The map_block_copy with code 0 and the missing 1500 raises
    // 110.
    const ErrorCase cases[] = {
        {"", "put(64, 1000, 0, 0)", 109, 0},
        {"", "put(0, 0, 0, 0)", 110, 0},
        {"", "put(1, 5, 0, 0)", 111, 0},  // file 1 not loaded
        {"", "put(0, 1500, 0, 0)", 121, 0},
        {"", "xput(0, 2000, 0, 0, 0, 100, 0, 0)", 110, 0},
        {"", "put_screen(0, 999)", 121, 0},
        {"", "map_put(64, 1000, 1000, 1, 1)", 109, 0},
        {"", "map_put(0, 1500, 1000, 1, 1)", 121, 0},
        {"", "map_put(0, 1000, 1500, 1, 1)", 121, 0},
        {"", "map_xput(0, 1000, 0, 1, 1, 0, 100, 0)", 110, 0},
        {"", "map_put_pixel(0, 0, 1, 1, 5)", 110, 0},
        {"", "map_put_pixel(64, 1000, 1, 1, 5)", 109, 0},
        {"", "map_get_pixel(0, 1500, 0, 0)", 121, 0},
        {"", "map_block_copy(64, 1000, 0, 0, 1000, 0, 0, 1, 1)", 109, 0},
        // Both codes are checked before either graphic.
        {"", "map_block_copy(0, 1500, 0, 0, 0, 0, 0, 1, 1)", 110, 0},
        {"", "map_block_copy(0, 1000, 0, 0, 1500, 0, 0, 1, 1)", 121, 0},
        {"", "screen_copy(32, 0, 1000, 0, 0, 2, 2)", 108, 0},
        {"", "screen_copy(-1, 0, 0, 0, 0, 2, 2)", 108, 0},  // the region before the graph
        {"", "screen_copy(0, 0, 1500, 0, 0, 2, 2)", 121, 0},
        {"", "get_point(0, 0, 0, r1, r2)", 110, 0},
        {"", "get_real_point(0, r1, r2)", 110, 0},  // the process has no graph
        {drawn, "get_real_point(1, r1, r2)", 133, 0},
        {drawn, "get_real_point(-1, r1, r2)", 133, 0},
        {"", "define_region(32, 0, 0, 10, 10)", 108, 0},
        {"", "define_region(1, 400, 0, 10, 10)", 120, 1},  // right of the screen
        {"", "define_region(1, 0, -50, 10, 20)", 120, 1},  // above it
    };
    for (const ErrorCase& c : cases) {
        // run_body gives 26 whether or not the error stopped the program; only reached() tells the
        // two runs apart.
        EXPECT_EQ(run_body(map + c.prelude + call(c.call, 0)), 26) << c.call;
        EXPECT_FALSE(reached()) << c.call << ": error " << c.error << " not raised";
        EXPECT_EQ(run_body(map + c.prelude + ignore(c.error) + call(c.call, 0)), 26);
        EXPECT_TRUE(reached()) << c.call << ": another error than " << c.error;
        EXPECT_EQ(r(0), c.result_when_ignored) << c.call;
    }
}

TEST(DrawBuiltins, BackgroundPixels) {
    // put_pixel returns its x here, 319. Pixels off the screen are neither drawn nor read and read
    // as 0, and colour 300 keeps only its low byte, 44.
    ASSERT_EQ(run_body(call("put_pixel(319, 199, 7)", 0) + call("put_pixel(320, 0, 8)") +
                       call("put_pixel(-1, 5, 8)") + call("put_pixel(5, 5, 300)") +
                       call("get_pixel(319, 199)", 1) + call("get_pixel(320, 0)", 2) +
                       call("get_pixel(0, -1)", 3) + call("get_pixel(5, 5)", 4)),
              26);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(0), 319);
    EXPECT_EQ(r(1), 7);
    EXPECT_EQ(r(2), 0);
    EXPECT_EQ(r(3), 0);
    EXPECT_EQ(r(4), 300 & 255);
    int set = 0;
    // copia2 holds the background one byte per pixel; only (319, 199) and (5, 5) may be non-zero.
    for (int32_t k = 0; k < vga_an * vga_al; k++) set += copia2[k] != 0;
    EXPECT_EQ(set, 2) << "a pixel off the screen landed on it";

    // clear_screen returns 0 and zeroes the pixel drawn before it.
    ASSERT_EQ(run_body(call("put_pixel(10, 10, 7)") + call("clear_screen()", 0) +
                       call("get_pixel(10, 10)", 1)),
              26);
    EXPECT_EQ(r(0), 0);
    EXPECT_EQ(r(1), 0);
}

struct PaintCase {
    const char* what;
    std::string body;
    std::vector<std::array<int32_t, 3>> pixels;  // x, y, colour in the background
};

TEST(DrawBuiltins, PaintingIntoTheBackground) {
    const std::string square = call("new_map(3, 3, 1, 1, 12)");
    // The square is 3 x 3 with centre (1, 1) and colour 12, so put at (100, 50) covers 99..101 by
    // 49..51. In the xput case, size 200 and flag 1 give a 6 x 6 image from (98, 48) with pixel
    // (0, 0) moved to the right edge, at 102..103 by 48..49. Region 3 is cut to x 0..40 with 40
    // excluded, so the 10 x 10 map centred at (40, 5) keeps only columns 35..39.
    const PaintCase cases[] = {
        {"put centres the graphic", square + call("put(0, 1000, 100, 50)"),
         {{99, 49, 12}, {101, 51, 12}, {98, 49, 0}, {102, 50, 0}}},
        {"xput mirrored and doubled",
         square + call("map_put_pixel(0, 1000, 0, 0, 3)") +
             call("xput(0, 1000, 100, 50, 0, 200, 1, 0)"),
         {{102, 48, 3}, {103, 49, 3}, {101, 48, 12}, {98, 53, 12}, {97, 48, 0}, {104, 48, 0}}},
        {"put_screen at the top-left corner, background cleared",
         call("put_pixel(200, 100, 9)") + call("new_map(4, 4, 3, 3, 6)") +
             call("put_screen(0, 1000)"),
         {{0, 0, 6}, {3, 3, 6}, {4, 4, 0}, {200, 100, 0}}},
        {"xput cut by its region",
         call("new_map(10, 10, 5, 5, 9)") + call("define_region(3, -10, 0, 50, 20)") +
             call("xput(0, 1000, 40, 5, 0, 100, 0, 3)"),
         {{39, 5, 9}, {40, 5, 0}, {39, 9, 9}, {35, 0, 9}, {34, 0, 0}}},
    };
    for (const PaintCase& c : cases) {
        ASSERT_EQ(run_body(c.body), 26) << c.what;
        ASSERT_TRUE(reached()) << c.what;
        // The background is indexed row-major, y * vga_an + x.
        for (const auto& [x, y, colour] : c.pixels)
            EXPECT_EQ(copia2[y * vga_an + x], colour) << c.what << " at " << x << "," << y;
    }
}

struct MapCase {
    const char* what;
    std::string body;  // after the 6 x 3 map 1000 of colour 1 and a map 1001
    std::vector<uint8_t> expected;
};

TEST(DrawBuiltins, PaintingIntoMaps) {
    const std::string dest = call("new_map(6, 3, 0, 0, 1)");
    const std::string square = dest + call("new_map(4, 4, 0, 0, 3)");
    // Expected bytes are map 1000 row by row at index y * 6 + x, so map_put of the 2 x 2 map at
    // (5, 2) keeps only index 17. map_block_copy takes destination code, x, y, then source code,
    // x, y, width, height. In the fourth case only columns 4 and 5 fit, and the source's colour-0
    // pixel at (1, 1) leaves index 11 at 1.
    const MapCase cases[] = {
        {"map_put cut by the map's edge",
         dest + call("new_map(2, 2, 0, 0, 5)") + call("map_put(0, 1000, 1001, 5, 2)"),
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 5}},
        {"map_xput mirrored at double size",
         dest + call("new_map(2, 1, 0, 0, 5)") + call("map_put_pixel(0, 1001, 1, 0, 6)") +
             call("map_xput(0, 1000, 1001, 1, 1, 0, 200, 1)"),
         {1, 1, 1, 1, 1, 1, 6, 5, 5, 1, 1, 1, 6, 5, 5, 1, 1, 1}},
        {"map_put_pixel inside only",
         dest + call("map_put_pixel(0, 1000, 5, 2, 9)") + call("map_put_pixel(0, 1000, 6, 0, 9)") +
             call("map_put_pixel(0, 1000, 0, -1, 9)"),
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 9}},
        {"map_block_copy past the right edge, colour 0 kept out",
         square + call("map_put_pixel(0, 1001, 1, 1, 0)") +
             call("map_block_copy(0, 1000, 4, 0, 1001, 0, 0, 4, 4)"),
         {1, 1, 1, 1, 3, 3, 1, 1, 1, 1, 3, 1, 1, 1, 1, 1, 3, 3}},
        {"map_block_copy from inside the source",
         square + call("map_put_pixel(0, 1001, 2, 3, 8)") +
             call("map_block_copy(0, 1000, 0, 1, 1001, 2, 2, 1, 2)"),
         {1, 1, 1, 1, 1, 1, 3, 1, 1, 1, 1, 1, 8, 1, 1, 1, 1, 1}},
        {"map_block_copy with an empty rectangle",
         square + call("map_block_copy(0, 1000, 0, 0, 1001, 0, 0, 0, 5)"),
         std::vector<uint8_t>(18, 1)},
    };
    for (const MapCase& c : cases) {
        ASSERT_EQ(run_body(c.body), 26) << c.what;
        ASSERT_TRUE(reached()) << c.what;
        EXPECT_EQ(map_pixels(1000), c.expected) << c.what;
    }
    // map_put_pixel returns its file argument, 0; map_get_pixel outside the map reads 0.
    ASSERT_EQ(run_body(dest + call("map_put_pixel(0, 1000, 2, 1, 4)") +
                       call("map_get_pixel(0, 1000, 2, 1)", 0) +
                       call("map_get_pixel(0, 1000, 6, 0)", 1) +
                       call("map_get_pixel(0, 1000, -1, 0)", 2) +
                       call("map_put_pixel(0, 1000, 0, 0, 2)", 3)),
              26);
    EXPECT_EQ(r(0), 4);
    EXPECT_EQ(r(1), 0);
    EXPECT_EQ(r(2), 0);
    EXPECT_EQ(r(3), 0);  // the file
}

// screen_copy samples the region of the composed frame with 24.8 steps
// and copies every pixel, colour 0 included.
TEST(DrawBuiltins, ScreenCopyScalesARegionIntoAMap) {
    // Region 1 spans x 10..49 and y 20..39, 40 x 20 pixels; frame composes the picture that
    // screen_copy samples.
    const std::string setup =
        call("new_map(4, 2, 0, 0, 9)") + call("define_region(1, 10, 20, 40, 20)") +
        call("put_pixel(10, 20, 1)") + call("put_pixel(20, 20, 2)") + call("put_pixel(30, 20, 3)") +
        call("put_pixel(40, 20, 4)") + call("put_pixel(10, 30, 5)") + call("put_pixel(49, 39, 6)") +
        "  frame\n";
    // A 4 x 2 target gives steps of 40 / 4 = 10 and 20 / 2 = 10. That samples x 10, 20, 30, 40 on
    // rows 20 and 30, so (49, 39) is missed and the 0s overwrite colour 9.
    ASSERT_EQ(run_body(setup + call("screen_copy(1, 0, 1000, 0, 0, 4, 2)", 0)), 26);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(0), 1);
    EXPECT_EQ(map_pixels(1000), (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 0}));
    // The rectangle is cut to the map: from (2, 0), 2 x 2, half the steps.
    ASSERT_EQ(run_body(setup + call("screen_copy(1, 0, 1000, 2, -3, 10, 10)")), 26);
    EXPECT_EQ(map_pixels(1000), (std::vector<uint8_t>{9, 9, 1, 3, 9, 9, 5, 0}));
}

struct RealPointCase {
    const char* what;
    int32_t x, y, angle, size, flags, resolution;
    int32_t u, v;
};

TEST(DrawBuiltins, ControlPoints) {
    korres::Image im = gfxtest::picture(9, 5);
    // Point 0, (4, 2), is the centre; point 2 has a negative x to check sign extension.
    im.points = {{4, 2}, {7, 0}, {-1, 5}};
    const std::string load =
        call("load_map/pcx(" + gfxtest::as_string(gfxtest::write_map("points.map", im)) + ")");
    // get_point returns 0 here. Asking for point 3 when 3 exist writes nothing, so r7 keeps the 77
    // stored just before.
    ASSERT_EQ(run_body(load + call("get_point(0, 1000, 1, r1, r2)", 0) +
                       call("get_point(0, 1000, 2, r3, r4)") + call("get_point(0, 1000, 0, r5, r6)") +
                       "  push r7\n  push 77\n  asipop\n" + call("get_point(0, 1000, 3, r7, r8)")),
              26);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(0), 0);
    EXPECT_EQ(r(1), 7);
    EXPECT_EQ(r(2), 0);
    EXPECT_EQ(r(3), -1);  // 16-bit values, sign-extended
    EXPECT_EQ(r(4), 5);
    EXPECT_EQ(r(5), 4);
    EXPECT_EQ(r(6), 2);
    EXPECT_EQ(r(7), 77) << "point 3 of 3 stored";

    // Point 1 lies 3 right of and 2 above the centre (point 0).
    const RealPointCase cases[] = {
        {"plain", 100, 50, 0, 100, 0, 0, 103, 48},
        {"mirrored", 100, 50, 0, 100, 1, 0, 97, 48},
        {"flipped", 100, 50, 0, 100, 2, 0, 103, 52},
        {"doubled", 100, 50, 0, 200, 0, 0, 106, 46},
        {"halved, both mirrors", 100, 50, 0, 50, 3, 0, 99, 51},
        {"resolution 10", 1005, 507, 0, 100, 0, 10, 1030, 480},
        {"turned 30 degrees", 100, 50, 30000, 100, 0, 0, 101, 46},
        {"turned 30 degrees, mirrored", 100, 50, 30000, 100, 1, 0, 98, 46},
    };
    // Offsets scale by size / 100 and are cut toward zero, so at size 50 the offsets 3 and -2
    // become 1 and -1, and both mirrors give (99, 51). With resolution 10 the position is divided
    // first: 1005 / 10 = 100 and 507 / 10 = 50. The offset is then added and the sum multiplied
    // back, giving (1030, 480).
    for (const RealPointCase& c : cases) {
        std::string fields = set_local("graph", 1000) + set_local("x", c.x) + set_local("y", c.y) +
                             set_local("angle", c.angle) + set_local("size", c.size) +
                             set_local("flags", c.flags) + set_local("resolution", c.resolution);
        ASSERT_EQ(run_body(load + fields + call("get_real_point(1, r1, r2)", 0)), 26) << c.what;
        ASSERT_TRUE(reached()) << c.what;
        // get_real_point returns 1 when the point exists.
        EXPECT_EQ(r(0), 1) << c.what;
        EXPECT_EQ(r(1), c.u) << c.what;
        EXPECT_EQ(r(2), c.v) << c.what;
    }
}

struct RegionCase {
    int32_t n;
    const char* call;
    Region stored;
};

TEST(DrawBuiltins, DefineRegionCutsToTheScreen) {
    // Regions are stored as x0, x1, y0, y1, with x1 and y1 one past the last pixel, cut to 0..320
    // and 0..200. So (300, 190, 50, 50) ends at 350 and 240 and is cut to 320 and 200. The
    // zero-sized region 31 is kept as all zeros and still returns 1.
    const RegionCase cases[] = {
        {3, "define_region(3, -10, 0, 50, 20)", {0, 40, 0, 20}},
        {4, "define_region(4, 300, 190, 50, 50)", {300, 320, 190, 200}},
        {5, "define_region(5, -5, -5, 1000, 1000)", {0, 320, 0, 200}},
        {31, "define_region(31, 0, 0, 0, 0)", {0, 0, 0, 0}},
    };
    for (const RegionCase& c : cases) {
        ASSERT_EQ(run_body(call(c.call, 0)), 26);
        ASSERT_TRUE(reached());
        EXPECT_EQ(r(0), 1);
        // region is the engine's table, read directly once the run has ended.
        const Region& got = region[c.n];
        EXPECT_EQ((std::array<int32_t, 4>{got.x0, got.x1, got.y0, got.y1}),
                  (std::array<int32_t, 4>{c.stored.x0, c.stored.x1, c.stored.y0, c.stored.y1}))
            << c.call;
    }
}

}  // namespace
