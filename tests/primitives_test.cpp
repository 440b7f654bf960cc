// Drawing objects and the primitives beneath them: lines against a plain
// step-by-step model, the sixteen opacity levels, boxes and ellipses by
// their pixels, the built-ins' errors, and the layer in the frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/builtins.h"
#include "core/mem.h"
#include "render/palette.h"
#include "render/sprite.h"
#include "render/texts.h"
#include "render/video.h"
#include "tests/gfx_fixtures.h"

using namespace kor;
using gfxtest::call;
using gfxtest::callp;
using gfxtest::ignore;
using gfxtest::r;
using gfxtest::reached;
using gfxtest::run_body;

namespace {

using Pixels = std::set<std::pair<int64_t, int64_t>>;

// Each test starts on a 64x48 screen with a mean-of-two blend table, the window set to the whole
// screen, colour 9 and level 15. TearDown puts back the saved table and a 320x200 screen.
class Primitives : public ::testing::Test {
protected:
    void SetUp() override {
        // At 64x48, (63, 47) is the last pixel, and the random line ends below reach far past
        // every edge.
        vga_an = 64;
        vga_al = 48;
        ASSERT_TRUE(alloc_screen());
        // The blend table is global, so it is copied out before it is overwritten and copied back
        // in TearDown.
        std::memcpy(saved_ghost, ghost, sizeof ghost);
        // Half blends that are easy to predict: the mean of the two
        // colours; row 0 is the identity.
        for (int s = 0; s < 256; s++)
            for (int d = 0; d < 256; d++) ghost[s << 8 | d] = static_cast<uint8_t>(s ? (s + d) / 2 : d);
        // The window is sized from vga_an and vga_al, so it is set only after they change.
        whole_screen();
        color = 9;
        // Level 15 writes the colour straight over a cleared pixel, so a painted pixel reads 9
        // unless a test changes the colour.
        line_fx = 15;
    }
    // The result of alloc_screen is not checked here, unlike in SetUp.
    void TearDown() override {
        std::memcpy(ghost, saved_ghost, sizeof ghost);
        vga_an = 320;
        vga_al = 200;
        alloc_screen();
    }
    // The window is half-open: x from clipx0 up to but not including clipx1, and y likewise, as
    // model_line's plot checks.
    void whole_screen() {
        clipx0 = clipy0 = 0;
        clipx1 = vga_an;
        clipy1 = vga_al;
    }
    // Colour 0 counts as unpainted, so tests clear copia to 0 before each drawing they compare.
    Pixels painted() const {
        Pixels p;
        for (int32_t y = 0; y < vga_al; y++)
            for (int32_t x = 0; x < vga_an; x++)
                if (copia[y * vga_an + x]) p.insert({x, y});
        return p;
    }
    // Pixels of a picture given as rows ('#' set), placed at (x, y).
    static Pixels rows(int64_t x, int64_t y, const std::vector<std::string>& picture) {
        Pixels p;
        for (size_t j = 0; j < picture.size(); j++)
            for (size_t i = 0; i < picture[j].size(); i++)
                if (picture[j][i] == '#') p.insert({x + static_cast<int64_t>(i), y + static_cast<int64_t>(j)});
        return p;
    }
    // This returns a reference, so tests both seed a pixel and read it back through it.
    uint8_t& at(int x, int y) { return copia[y * vga_an + x]; }

    // There are 256 x 256 entries, one for each index s << 8 | d used in SetUp.
    uint8_t saved_ghost[65536];
};

// The line as the plain algorithm walks it, every step, kept when inside
// the window.
Pixels model_line(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t cx0, int64_t cy0, int64_t cx1,
                  int64_t cy1) {
    // One step is taken along the longer axis per iteration, and the error term decides whether
    // the shorter axis also steps. Points outside the window are stepped through but not kept, so
    // clipping never shifts the line. For (5,5) to (0,7): major 5, minor 2, e starts at -1 and
    // goes 3, -3, 1, -5, -1, giving (4,5) (3,6) (2,6) (1,7) (0,7).
    Pixels p;
    auto plot = [&](int64_t x, int64_t y) {
        if (x >= cx0 && x < cx1 && y >= cy0 && y < cy1) p.insert({x, y});
    };
    int64_t dx = x1 - x0, dy = y1 - y0;
    plot(x0, y0);
    // When |dx| equals |dy|, x is the major axis.
    bool x_major = std::llabs(dx) >= std::llabs(dy);
    int64_t major = x_major ? std::llabs(dx) : std::llabs(dy), minor = x_major ? std::llabs(dy) : std::llabs(dx);
    // A zero delta takes sign +1, but then minor is 0, e stays at -major and never goes above 0,
    // so that axis never moves.
    int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1, x = x0, y = y0;
    int64_t e = 2 * minor - major;
    for (int64_t k = 0; k < major; k++) {
        if (x_major) x += sx;
        else y += sy;
        // The test is strictly greater than 0: at e == 0 the step stays straight.
        if (e > 0) {
            if (x_major) y += sy;
            else x += sx;
            e += 2 * minor - 2 * major;
        } else {
            e += 2 * minor;
        }
        // The start point plus one point per step gives major + 1 points before clipping.
        plot(x, y);
    }
    return p;
}

TEST_F(Primitives, LinesMatchTheStepByStepModel) {
    line(5, 5, 0, 7);
    // These are the points traced in model_line's example.
    EXPECT_EQ(painted(), (Pixels{{5, 5}, {4, 5}, {3, 6}, {2, 6}, {1, 7}, {0, 7}}));
    // The fixed seed makes the 3000 cases the same on every run.
    std::mt19937 rng(7);
    // Ends from -200 to 260 lie well off the 64x48 screen on every side, so most lines cross the
    // window's edges.
    std::uniform_int_distribution<int> coord(-200, 260);
    for (int n = 0; n < 3000; n++) {
        // Each case is cleared so painted() sees only this line.
        std::memset(copia, 0, static_cast<size_t>(vga_an * vga_al));
        int64_t x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
        // coord % 3 may be negative, so y1 ends up within 2 rows above or below y0.
        if (n % 3 == 0) y1 = y0 + coord(rng) % 3;  // nearly flat
        // The window moves per case: left 5 to 11, top 3 to 7, right 57 to 60, bottom 40 to 45.
        clipx0 = 5 + n % 7;
        clipy0 = 3 + n % 5;
        clipx1 = 60 - n % 4;
        clipy1 = 40 + n % 6;
        line(x0, y0, x1, y1);
        // ASSERT stops at the first mismatch, and the ends are printed for replay.
        ASSERT_EQ(painted(), model_line(x0, y0, x1, y1, clipx0, clipy0, clipx1, clipy1))
            << x0 << "," << y0 << " to " << x1 << "," << y1;
    }
    // Ends far outside the int32 range of a step count cost only the window.
    whole_screen();
    std::memset(copia, 0, static_cast<size_t>(vga_an * vga_al));
    line(INT32_MIN, 10, INT32_MAX, 10);
    // All 64 pixels of row 10 lie on the line.
    EXPECT_EQ(painted().size(), 64u);
    // This diagonal has x == y all along and takes 2^32 - 1 steps.
    line(-2147483648LL, -2147483648LL, 2147483647LL, 2147483647LL);
    EXPECT_EQ(at(20, 20), 9);
}

TEST_F(Primitives, SixteenOpacityLevels) {
    // Over colour 100 with colour 228, level L moves (L + 1) / 16 of the
    // way; the mean table rounds down at each step.
    for (int level = 0; level < 16; level++) {
        // The pixel is reset each time because the plot blends with what is already there.
        at(1, 1) = 100;
        color = 228;
        line_fx = level;
        line_pixel(1, 1);
        // For level 7 this is 100 + 64 = 164, one mean step. The tolerance of 2 covers the
        // rounding down over several steps.
        double want = 100 + 128.0 * (level + 1) / 16;
        EXPECT_NEAR(at(1, 1), want, 2.0) << "level " << level;
    }
    at(1, 1) = 100;
    line_fx = 14;  // steps 164, 196, 212, 220
    line_pixel(1, 1);
    // Four mean steps, each toward 228: 220.
    EXPECT_EQ(at(1, 1), (228 + (228 + (228 + (100 + 228) / 2) / 2) / 2) / 2);
    at(1, 1) = 100;
    line_fx = 0;
    line_pixel(1, 1);
    // The first step goes toward the colour and the other three back toward 100: 164, 132, 116,
    // 108, which is 100 + 128/16.
    EXPECT_EQ(at(1, 1), (100 + (100 + (100 + (100 + 228) / 2) / 2) / 2) / 2);
    // Over colour 0 every level gives the colour.
    for (int level = 0; level < 16; level++) {
        at(2, 2) = 0;
        line_fx = level;
        line_pixel(2, 2);
        // A mean with 0 would give 114, so the expected 228 shows that a pixel of colour 0 is
        // written over, not blended.
        EXPECT_EQ(at(2, 2), 228) << "level " << level;
    }
    // Levels past 15 and pixels outside the window paint nothing.
    at(3, 3) = 5;
    // 16 and -1 lie on either side of the levels 0 to 15.
    line_fx = 16;
    line_pixel(3, 3);
    line_fx = -1;
    line_pixel(3, 3);
    EXPECT_EQ(at(3, 3), 5);
    line_fx = 15;
    // Each of these is one pixel past a different edge: left, right (vga_an) and bottom (vga_al).
    line_pixel(-1, 0);
    line_pixel(64, 0);
    line_pixel(0, 48);
    EXPECT_EQ(painted().size(), 3u);  // the three pixels set above
}

TEST_F(Primitives, APlotChangesThePixelUnlessItIsTheColour) {
    // The half blend of 50 and 60 gives 50 back: level 7 writes 60.
    ghost[50 << 8 | 60] = 50;
    at(4, 4) = 50;
    color = 60;
    line_fx = 7;
    line_pixel(4, 4);
    EXPECT_EQ(at(4, 4), 60);
    // Level 3: B(g,c) = 50 is the pixel, B(g, 50) too: the colour.
    at(4, 4) = 50;
    line_fx = 3;
    line_pixel(4, 4);
    EXPECT_EQ(at(4, 4), 60);
    // Level 1: the last step gives the pixel back, the one before not.
    ghost[50 << 8 | 60] = 56;
    ghost[50 << 8 | 56] = 53;
    ghost[50 << 8 | 53] = 50;
    at(4, 4) = 50;
    line_fx = 1;
    line_pixel(4, 4);
    EXPECT_EQ(at(4, 4), 53);
}

TEST_F(Primitives, BoxesPlotEachPixelAsOftenAsTheirSidesMeet) {
    // The arguments are x, y, width and height: 5 wide and 4 high from (2, 3).
    caja(2, 3, 5, 4);
    EXPECT_EQ(painted(), rows(2, 3, {"#####", "#...#", "#...#", "#####"}));
    std::memset(copia, 0, static_cast<size_t>(vga_an * vga_al));
    caja_rellena(10, 10, 1, 1);
    EXPECT_EQ(painted(), (Pixels{{10, 10}}));
    std::memset(copia, 0, static_cast<size_t>(vga_an * vga_al));
    caja_rellena(10, 10, 3, 2);
    EXPECT_EQ(painted(), rows(10, 10, {"###", "###"}));
    // At level 7 a pixel plotted twice moves twice toward the colour: a
    // one-pixel-wide box plots its sides twice, a one-row box its row.
    for (int32_t k = 0; k < vga_an * vga_al; k++) copia[k] = 100;
    color = 200;
    line_fx = 7;
    // This is a single column at x = 20, rows 20 to 23.
    caja(20, 20, 1, 4);
    EXPECT_EQ(at(20, 20), 150) << "top row once... and the bottom row is another row";
    EXPECT_EQ(at(20, 21), 175) << "a side pixel of a one-wide box twice";
    // This is a single row at y = 30, x 30 to 32; the middle pixel (31, 30) is the one checked.
    caja(30, 30, 3, 1);
    EXPECT_EQ(at(31, 30), 175) << "the row of a one-high box twice";
    // Boxes spanning the whole int32 range paint the window only.
    line_fx = 15;
    // The box starts at -2^31 and is 2^32 wide, so it covers every int32 coordinate; the two
    // corners stand for the whole screen.
    caja_rellena(INT32_MIN, INT32_MIN, int64_t{1} << 32, int64_t{1} << 32);
    EXPECT_EQ(at(0, 0), 200);
    EXPECT_EQ(at(63, 47), 200);
}

TEST_F(Primitives, EllipsesByTheirRows) {
    // The corners are inclusive: 0..8 by 0..5 gives 9 columns and 6 rows.
    circulo(false, 0, 0, 8, 5);
    EXPECT_EQ(painted(), rows(0, 0, {"..#####..", ".#.....#.", "#.......#", "#.......#", ".#.....#.", "..#####.."}));
    std::memset(copia, 0, static_cast<size_t>(vga_an * vga_al));
    circulo(false, 2, 1, 12, 9);
    EXPECT_EQ(painted(), rows(2, 1, {"...#####...", ".###....##.", ".#.......#.", "#.........#", "#.........#",
                                     "#.........#", ".#.......#.", ".###....##.", "...#####..."}));
    std::memset(copia, 0, static_cast<size_t>(vga_an * vga_al));
    circulo(true, 0, 0, 8, 5);
    EXPECT_EQ(painted(), rows(0, 0, {"..#####..", ".#######.", "#########", "#########", ".#######.", "..#####.."}));
    // Two rows high: both rows full width; one pixel: one pixel.
    std::memset(copia, 0, static_cast<size_t>(vga_an * vga_al));
    // With only two rows, 10..11, every pixel from x 10 to 14 is set.
    circulo(false, 10, 10, 14, 11);
    EXPECT_EQ(painted(), rows(10, 10, {"#####", "#####"}));
    std::memset(copia, 0, static_cast<size_t>(vga_an * vga_al));
    circulo(true, 20, 20, 20, 20);
    EXPECT_EQ(painted(), (Pixels{{20, 20}}));
    // Taller than 1024 rows: nothing.
    std::memset(copia, 0, static_cast<size_t>(vga_an * vga_al));
    // 0..1024 is 1025 rows and draws nothing, while 0..1023 is 1024 rows and does draw.
    circulo(true, 0, 0, 10, 1024);
    EXPECT_EQ(painted().size(), 0u);
    circulo(true, 0, 0, 10, 1023);
    EXPECT_GT(painted().size(), 0u);
}

TEST_F(Primitives, ObjectsAreCutToTheirRegions) {
    // The drawing table is global; it is cleared on both sides of the test so drawings_in_use sees
    // only these objects.
    std::fill(std::begin(drawing), std::end(drawing), Drawing{});
    reset_regions();
    // The full-screen filled box comes out as x 10 to 19 and y 5 to 14, the 10 by 10 square
    // expected below.
    region[3] = {10, 20, 5, 15};
    // Fields in order: type, colour, level, region, x0, y0, x1, y1. Object 9 uses region 0, which
    // after reset_regions lets its whole 3x3 outline through.
    drawing[7] = {draw_filled_box, 12, 15, 3, 0, 0, 63, 47};
    // x = 30 lies right of region 3's last column, 19.
    drawing[8] = {draw_line, 13, 15, 3, 30, 0, 30, 47};  // wholly outside its region: skipped
    drawing[9] = {draw_box, 14, 15, 0, 40, 40, 42, 42};
    ASSERT_TRUE(drawings_in_use());
    pinta_drawings();
    Pixels want = rows(10, 5, std::vector<std::string>(10, "##########"));
    Pixels box = rows(40, 40, {"###", "#.#", "###"});
    want.insert(box.begin(), box.end());
    EXPECT_EQ(painted(), want);
    // Level 15 writes the object's own colour: 12 for the filled box and 14 for the outline.
    EXPECT_EQ(at(10, 5), 12);
    EXPECT_EQ(at(41, 40), 14);
    std::fill(std::begin(drawing), std::end(drawing), Drawing{});
    EXPECT_FALSE(drawings_in_use());
}

// ---- the built-ins ------------------------------------------------------------

struct DrawError {
    // The code before the call, the call itself, and the error number it must raise.
    std::string prelude, call_text;
    int32_t error;
};

TEST(DrawingBuiltins, ErrorsInCheckOrder) {
    // This creates id 1, so that delete and move have one live object against which wrong ids
    // stand out.
    const std::string one = call(8, "draw", {"1", "15", "15", "0", "0", "0", "10", "10"});  // id 1
    const DrawError cases[] = {
        {"", call(0, "draw", {"6", "15", "15", "0", "0", "0", "1", "1"}), 173},
        {"", call(0, "draw", {"0", "15", "15", "0", "0", "0", "1", "1"}), 173},
        {"", call(0, "draw", {"1", "256", "15", "0", "0", "0", "1", "1"}), 154},
        {"", call(0, "draw", {"1", "-1", "15", "0", "0", "0", "1", "1"}), 154},
        {"", call(0, "draw", {"1", "15", "16", "0", "0", "0", "1", "1"}), 174},
        {"", call(0, "draw", {"1", "15", "15", "32", "0", "0", "1", "1"}), 108},
        // Every check runs: with 173 ignored the colour still fails.
        {ignore(173), call(0, "draw", {"7", "300", "15", "0", "0", "0", "1", "1"}), 154},
        {ignore(173) + ignore(154) + ignore(174), call(0, "draw", {"7", "300", "99", "40", "0", "0", "1", "1"}), 108},
        {one, call(0, "delete_draw", {"2"}), 175},
        {one, call(0, "delete_draw", {"3"}), 175},
        {one, call(0, "delete_draw", {"32769"}), 175},
        {one, call(0, "delete_draw", {"-3"}), 175},
        {one, call(0, "move_draw", {"3", "1", "1", "0", "0", "1", "1"}), 175},
        {one, call(0, "move_draw", {"0", "1", "1", "0", "0", "1", "1"}), 175},
        {one, call(0, "move_draw", {"1", "256", "1", "0", "0", "1", "1"}), 154},
        {one, call(0, "move_draw", {"1", "1", "16", "0", "0", "1", "1"}), 174},
    };
    // The plain run must stop before its end, and the run that ignores c.error must reach it.
    // Together they show that c.error, and no other error, stopped the first run. A refused call
    // gives 0.
    for (const DrawError& c : cases) {
        ASSERT_EQ(run_body(c.prelude + c.call_text), 26) << c.call_text;
        EXPECT_FALSE(reached()) << c.call_text << ": error " << c.error << " not raised";
        ASSERT_EQ(run_body(c.prelude + ignore(c.error) + c.call_text), 26);
        EXPECT_TRUE(reached()) << c.call_text << ": another error than " << c.error;
        EXPECT_EQ(r(0), 0) << c.call_text;
    }
}

TEST(DrawingBuiltins, IdentifiersSlotsAndChanges) {
    ASSERT_EQ(run_body(call(0, "draw", {"1", "15", "15", "0", "0", "0", "10", "10"}) +
                       call(1, "draw", {"2", "15", "15", "0", "0", "0", "10", "10"}) + ignore(173) +
                       call(2, "draw", {"6", "15", "15", "0", "0", "0", "10", "10"}) +
                       call(3, "draw", {"3", "15", "15", "0", "0", "0", "10", "10"}) +
                       call(4, "delete_draw", {"1"}) + call(5, "draw", {"4", "15", "15", "0", "0", "0", "10", "10"}) +
                       call(6, "move_draw", {"3", "40", "7", "1", "2", "3", "4"})),
              26);
    ASSERT_TRUE(reached());
    // Ids go 1, 3, 5 by slot. Id 3 lives in drawing[1], and the 16384th object gets 32767.
    EXPECT_EQ(r(0), 1);
    EXPECT_EQ(r(1), 3);
    EXPECT_EQ(r(2), 0);
    EXPECT_EQ(r(3), 5) << "a refused object leaves its slot free";
    EXPECT_EQ(r(4), 1);
    EXPECT_EQ(r(5), 1) << "slot 0 first when it is free";
    // move_draw's arguments are id, colour, level, x0, y0, x1, y1, matching the fields checked
    // below.
    EXPECT_EQ(r(6), 0);
    const Drawing& d = drawing[1];
    // The object was made with type 3 and the move kept that type.
    EXPECT_EQ(d.type, draw_box);
    EXPECT_EQ(d.colour, 40);
    EXPECT_EQ(d.opacity, 7);
    EXPECT_EQ((std::vector<int32_t>{d.x0, d.y0, d.x1, d.y1}), (std::vector<int32_t>{1, 2, 3, 4}));

    ASSERT_EQ(run_body(call(0, "draw", {"1", "15", "15", "0", "0", "0", "10", "10"}) +
                       callp("draw", {"1", "15", "15", "0", "0", "0", "10", "10"}) + call(1, "delete_draw", {"-1"}) +
                       call(2, "draw", {"5", "15", "15", "0", "0", "0", "10", "10"}) + ignore(154) +
                       call(3, "move_draw", {"1", "300", "7", "1", "2", "3", "4"}) +
                       call(4, "draw", {"5", "15", "15", "0", "0", "0", "10", "10"})),
              26);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(1), -1);
    // Id 1 again shows that slot 0 was freed along with the rest.
    EXPECT_EQ(r(2), 1) << "delete_draw(-1) freed every object";
    EXPECT_EQ(r(4), 1) << "a refused colour freed the object";

    // 16384 objects: the next one is error 172.
    std::string many = gfxtest::repeat("more", 1, 16384, callp("draw", {"1", "15", "15", "0", "0", "0", "1", "1"}));
    ASSERT_EQ(run_body(many + call(0, "draw", {"1", "15", "15", "0", "0", "0", "1", "1"})), 26);
    EXPECT_FALSE(reached());
    ASSERT_EQ(run_body(many + ignore(172) + call(0, "draw", {"1", "15", "15", "0", "0", "0", "1", "1"}) +
                       call(1, "delete_draw", {"32767"})),
              26);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(0), 0);
    // delete_draw gives back the id it freed, here the last slot's.
    EXPECT_EQ(r(1), 32767);
}

TEST(DrawingLayer, MovedObjectsLeaveNoTrailWithPartialRestore) {
    // Only changed spans restored and presented: the box's old place must
    // be restored when it moves.
    const std::string body = call(0, "draw", {"3", "15", "15", "0", "10", "10", "19", "19"}) + "  frame\n  frame\n" +
                             callp("move_draw", {"1", "15", "15", "100", "100", "109", "109"}) + "  frame\n";
    ASSERT_EQ(run_body(body, 6, ".set dump_type = 0\n.set restore_type = 0\n"), 26);
    ASSERT_TRUE(reached());
    // One pixel is checked in the box's old place and one in its new place.
    EXPECT_EQ(copia[15 * vga_an + 15], 0) << "the box stayed where it was";
    EXPECT_EQ(copia[105 * vga_an + 105], 15);
}

}  // namespace
