// Collision and sprite geometry: collision against a model made of the
// real blitters (two sprites collide exactly when, each drawn alone, they
// leave a non-zero pixel at the same place), the enumeration across calls,
// the mouse pointer, graphic_info, out_region, the box routines and the
// error numbers.
#include "render/collision.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/vm.h"
#include "lib/gfx_formats.h"
#include "lib/graphics.h"
#include "render/scroll.h"
#include "render/sprite.h"
#include "render/video.h"
#include "tests/gfx_fixtures.h"

using namespace kor;
using gfxtest::call_builtin;

namespace {

using Point = std::array<int32_t, 2>;

// Builds a map block: width, height and point count at offsets 52, 56 and 60 past map_record_at,
// then points as 16-bit x, y pairs, then row-major pixels. It returns what place_map gives back,
// which serves as the graph number. A 10 x 10 graphic with no points needs map_record_at + 164
// bytes.
int32_t add_graphic(int32_t w, int32_t h, const std::vector<uint8_t>& pixels,
                    const std::vector<Point>& points = {}) {
    std::vector<uint8_t> block(map_record_at + 64 + 4 * points.size() + pixels.size());
    uint8_t* r = block.data() + map_record_at;
    int32_t n = static_cast<int32_t>(points.size());
    std::memcpy(r + 52, &w, 4);
    std::memcpy(r + 56, &h, 4);
    std::memcpy(r + 60, &n, 4);
    int k = 0;
    for (const Point& p : points) {
        int16_t xy[2] = {static_cast<int16_t>(p[0]), static_cast<int16_t>(p[1])};
        std::memcpy(r + 64 + 4 * k++, xy, 4);
    }
    std::copy(pixels.begin(), pixels.end(), r + 64 + 4 * n);
    return place_map(std::move(block));
}

// Colour 9 is non-zero, so every pixel is opaque.
std::vector<uint8_t> filled(int32_t w, int32_t h) {
    return std::vector<uint8_t>(static_cast<size_t>(w * h), 9);
}

// A frame two pixels thick around a transparent middle.
std::vector<uint8_t> ring(int32_t w, int32_t h) {
    // Indexes 0, 1, w-2 and w-1 along each axis get colour 5; everything else is 0, which is
    // transparent.
    std::vector<uint8_t> px(static_cast<size_t>(w * h));
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            px[y * w + x] = (x < 2 || y < 2 || x >= w - 2 || y >= h - 2) ? 5 : 0;
    return px;
}

// Angle is in thousandths of a degree (180000 is a half turn) and size is a percentage. The cases
// use flag 1 for mirrored and flag 4 for translucent.
struct Sprite {
    int32_t graph, x, y, angle = 0, size = 100, flags = 0;
};

class Collisions : public ::testing::Test {
protected:
    // Records are 46 words long, so rec(k) = 10001 + 46(k + 1): rec(0) = 10047 is the caller and
    // rec(7) = 10369 is id_end.
    static constexpr int32_t len = 46, root = 10001, records = 8;
    static int32_t rec(int k) { return root + len * (k + 1); }

    // Sets up a 320 x 200 screen with the caller rec(0) as type 1 on graph 0; each test then
    // replaces what it needs.
    void SetUp() override {
        ASSERT_TRUE(mem_alloc(20000));
        iloc_len = len;
        id_init = root;
        id_start = rec(0);
        id_end = rec(records - 1);
        vga_an = 320;
        vga_al = 200;
        ASSERT_TRUE(alloc_screen());
        init_graphics();
        reset_regions();
        id = rec(0);
        show(id, 1, {0, 0, 0});
    }
    // Resets the ignore flag and graphics so that nothing one test leaves behind reaches the next.
    void TearDown() override {
        ignore_errors = false;
        init_graphics();
    }

    // Status 2 is the alive state; the enumeration test contrasts it with 1 (killed) and 4
    // (frozen). File 0 is the one add_graphic fills.
    void show(int32_t q, int32_t type, const Sprite& s, int32_t ctype = 0) {
        M(q + _id) = q;
        M(q + _status) = 2;
        M(q + _process_type) = type;
        M(q + _ctype) = ctype;
        M(q + _file) = 0;
        M(q + _graph) = s.graph;
        M(q + _x) = s.x;
        M(q + _y) = s.y;
        M(q + _angle) = s.angle;
        M(q + _size) = s.size;
        M(q + _flags) = s.flags;
    }
    // A frame point: the enumeration starts anew.
    void new_frame() { M(id + _scan_cursor) = 0; }
    // Built-in 8 returns the next colliding record of the given type, or 0 when there are no more
    // this frame. Type 0 tests the mouse point instead.
    int32_t collision(int32_t type) { return call_builtin(8, {type}); }

    // The sprite drawn alone by the real blitters on an empty 200 x 200 area.
    static std::vector<uint8_t> drawn(const Sprite& s) {
        std::vector<uint8_t> area(200 * 200);
        put_sprite(0, s.graph, s.x, s.y, s.angle, s.size, s.flags, -1, area.data(), 200, 200);
        return area;
    }
    // This is the model: two sprites overlap when both drawings have a non-zero byte at the same
    // index.
    static bool overlap(const Sprite& a, const Sprite& b) {
        std::vector<uint8_t> da = drawn(a), db = drawn(b);
        for (size_t k = 0; k < da.size(); k++)
            if (da[k] && db[k]) return true;
        return false;
    }
};

struct PairCase {
    const char* what;
    Sprite caller, other;
    bool hit;
};

// The square at 50 covers 45..54, so another square at 59 covers 54..63 and shares row 54. The
// ring covers 44..55 with its hole at 46..53, where an 8 x 8 square fits and a 9-wide one reaches
// column 54.
TEST_F(Collisions, PixelsDecideNotBoxes) {
    int32_t sq = add_graphic(10, 10, filled(10, 10));  // centre (5, 5)
    int32_t rg = add_graphic(12, 12, ring(12, 12));    // centre (6, 6), hollow
    int32_t dot = add_graphic(1, 1, {7});
    std::vector<uint8_t> half = filled(10, 10);
    for (int32_t y = 0; y < 10; y++)
        for (int32_t x = 5; x < 10; x++) half[y * 10 + x] = 0;  // right half transparent
    int32_t hf = add_graphic(10, 10, half);
    const PairCase cases[] = {
        {"boxes share one row", {sq, 50, 50}, {sq, 50, 59}, true},
        {"boxes touch, one row apart", {sq, 50, 50}, {sq, 50, 60}, false},
        {"boxes share one corner pixel", {sq, 50, 50}, {sq, 59, 59}, true},
        {"corners diagonal neighbours", {sq, 50, 50}, {sq, 60, 60}, false},
        {"a dot in the hole of a ring", {rg, 50, 50}, {dot, 50, 50}, false},
        {"a dot on the ring", {rg, 50, 50}, {dot, 45, 50}, true},
        {"a square inside the hole",
         {rg, 50, 50},
         {add_graphic(8, 8, filled(8, 8)), 50, 50},
         false},
        {"a square one pixel too big",
         {rg, 50, 50},
         {add_graphic(9, 8, filled(9, 8)), 50, 50},
         true},
        {"only transparent half over the square", {hf, 50, 50}, {sq, 58, 50}, false},
        {"mirrored: the opaque half turns over", {hf, 50, 50, 0, 100, 1}, {sq, 58, 50}, true},
        {"mirrored candidate", {sq, 58, 50}, {hf, 50, 50, 0, 100, 1}, true},
        {"translucent caller still solid", {sq, 50, 50, 0, 100, 4}, {sq, 59, 59}, true},
        {"doubled square reaches", {sq, 50, 50, 0, 200}, {dot, 59, 50}, true},
        {"doubled square misses", {sq, 50, 50, 0, 200}, {dot, 60, 50}, false},
        {"turned square reaches its corner", {sq, 50, 50, 45000}, {dot, 54, 50}, true},
        {"turned square leaves the box corner", {sq, 50, 50, 45000}, {dot, 45, 45}, false},
    };
    for (const PairCase& c : cases) {
        show(id, 1, c.caller);
        show(rec(1), 2, c.other);
        new_frame();
        EXPECT_EQ(collision(2), c.hit ? rec(1) : 0) << c.what;
        // A translucent caller is checked only against the expected result, not against the model.
        if (!(c.caller.flags & 4)) {
            EXPECT_EQ(overlap(c.caller, c.other), c.hit) << c.what << ": the model disagrees";
        }
    }
}

// Random pairs, turned, scaled and mirrored, against the model.
TEST_F(Collisions, AgreesWithTheBlittersForTurnedScaledAndMirroredSprites) {
    std::vector<uint8_t> stripes(7 * 11);
    for (size_t k = 0; k < stripes.size(); k++) stripes[k] = (k % 3) ? 4 : 0;
    // The first point of a graph serves as its centre, as GraphicInfo confirms.
    const int32_t graphs[] = {
        add_graphic(12, 9, ring(12, 9), {{3, 2}}),
        add_graphic(7, 11, stripes),
        add_graphic(5, 5, filled(5, 5), {{0, 0}}),
        add_graphic(1, 3, filled(1, 3)),
    };
    // A fixed seed keeps failures repeatable. Positions fall in 90..110, angles cover plus or
    // minus a full turn, sizes run 20..269 and flags 0..3.
    std::mt19937 rng(7);
    auto pick = [&](int n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
    auto sprite = [&]() {
        Sprite s{graphs[pick(4)], 100 + pick(21) - 10, 100 + pick(21) - 10};
        if (pick(2)) s.angle = pick(720000) - 360000;
        if (pick(2)) s.size = 20 + pick(250);
        s.flags = pick(4);
        return s;
    };
    int hits = 0;
    for (int n = 0; n < 1500; n++) {
        Sprite a = sprite(), b = sprite();
        show(id, 1, a);
        show(rec(1), 2, b);
        new_frame();
        bool expected = overlap(a, b);
        hits += expected;
        ASSERT_EQ(collision(2), expected ? rec(1) : 0)
            << "case " << n << ": graphs " << a.graph << "/" << b.graph << " at (" << a.x << ","
            << a.y << ")/(" << b.x << "," << b.y << ") angles " << a.angle << "/" << b.angle
            << " sizes " << a.size << "/" << b.size << " flags " << a.flags << "/" << b.flags;
    }
    // These bounds make sure both hits and misses are well represented among the 1500 pairs.
    EXPECT_GT(hits, 300);
    EXPECT_LT(hits, 1200);
}

// Against the caller's box 45..54, rec(1), rec(4) and rec(6) overlap and rec(3) does not. Asking
// for another type restarts the scan, and asking for type 2 again restarts it once more. After the
// last match the cursor sits one record past id_end, at 10415, and stays there until new_frame
// resets it.
TEST_F(Collisions, EnumeratesEachCollidingProcessOncePerFrame) {
    int32_t sq = add_graphic(10, 10, filled(10, 10));
    show(id, 1, {sq, 50, 50});
    show(rec(1), 2, {sq, 55, 55});
    show(rec(2), 3, {sq, 52, 50});  // another type
    show(rec(3), 2, {sq, 80, 80});  // far away
    show(rec(4), 2, {sq, 45, 45});
    show(rec(5), 2, {sq, 50, 50});
    M(rec(5) + _status) = 1;  // killed: not a candidate
    show(rec(6), 2, {sq, 50, 44});
    M(rec(6) + _status) = 4;           // frozen: still one
    show(rec(7), 2, {sq, 50, 50}, 2);  // a mode-7 process is never a candidate
    new_frame();
    EXPECT_EQ(collision(2), rec(1));
    EXPECT_EQ(collision(2), rec(4));
    EXPECT_EQ(collision(3), rec(2));  // another type starts over
    EXPECT_EQ(collision(3), 0);
    EXPECT_EQ(collision(2), rec(1));
    EXPECT_EQ(collision(2), rec(4));
    EXPECT_EQ(collision(2), rec(6));
    EXPECT_EQ(collision(2), 0);
    EXPECT_EQ(collision(2), 0);
    EXPECT_EQ(M(id + _scan_cursor), id_end + len);
    new_frame();
    EXPECT_EQ(collision(2), rec(1));
}

// Scroll window 0 at (100, 20), 100 x 80 on the screen, showing its
// plane from (500, 300): a process of ctype 1 at (520, 330) is seen at
// (120, 50).
struct OpenWindow {
    // A screen position is the window origin plus the plane position minus the plane origin: 100 +
    // 520 - 500 = 120. The destructor closes the window.
    OpenWindow() {
        iscroll[0].on = 1;
        iscroll[0].x = 100;
        iscroll[0].y = 20;
        iscroll[0].an = 100;
        iscroll[0].al = 80;
        int32_t* record = mem + g_scroll;
        record[sc_x0] = 500;
        record[sc_y0] = 300;
    }
    ~OpenWindow() { iscroll[0].on = 0; }
};

// Mask bit k stands for window k, and 0 puts no limit on it: mask 2 is window 1 alone, while 9
// includes window 0. A window caller at (520, 330) is seen at (120, 50), box 115..124 by 45..54. A
// screen candidate at (129, 59) therefore meets it at the corner pixel (124, 54).
TEST_F(Collisions, ScrollProcessesMeetThroughTheirWindow) {
    int32_t sq = add_graphic(10, 10, filled(10, 10));
    OpenWindow window;
    struct WindowCase {
        const char* what;
        int32_t caller_ctype, cx, cy, other_ctype, ox, oy, other_mask;
        bool hit;
    } cases[] = {
        {"both in the window", 1, 520, 330, 1, 529, 339, 0, true},
        {"both in the window, apart", 1, 520, 330, 1, 530, 330, 0, false},
        {"screen caller, window candidate", 0, 120, 50, 1, 520, 339, 0, true},
        {"screen caller, window candidate apart", 0, 120, 60, 1, 520, 330, 0, false},
        {"window caller, screen candidate", 1, 520, 330, 0, 129, 59, 0, true},
        {"candidate shown only in window 1", 1, 520, 330, 1, 520, 330, 2, false},
        {"candidate shown in windows 0 and 3", 0, 120, 50, 1, 520, 330, 9, true},
    };
    for (const WindowCase& c : cases) {
        show(id, 1, {sq, c.cx, c.cy}, c.caller_ctype);
        show(rec(1), 2, {sq, c.ox, c.oy}, c.other_ctype);
        M(rec(1) + _window_mask) = c.other_mask;
        new_frame();
        EXPECT_EQ(collision(2), c.hit ? rec(1) : 0) << c.what;
    }
    M(rec(1) + _window_mask) = 0;
    show(id, 1, {sq, 520, 330}, 1);
    M(id + _window_mask) = 2;  // the caller is in no open window
    show(rec(1), 2, {sq, 520, 330}, 1);
    new_frame();
    EXPECT_EQ(collision(2), 0);
    M(id + _window_mask) = 0;
    // With the window off, the caller has no screen place, so even a candidate at its old screen
    // spot is missed.
    iscroll[0].on = 0;
    show(rec(1), 2, {sq, 120, 50}, 0);
    new_frame();
    EXPECT_EQ(collision(2), 0) << "a closed window shows nothing";
}

// Regions are {x0, x1, y0, y1} with x1 and y1 exclusive. The window covers 100..199. A process
// seen at (200, 50) spans 195..204, so it is inside region 2 but has nothing inside region 3.
TEST_F(Collisions, OutRegionOfAScrollProcessIsCutToItsWindow) {
    int32_t sq = add_graphic(10, 10, filled(10, 10));
    OpenWindow window;  // the window covers screen 100..199 x 20..99
    region[2] = {0, 320, 0, 200};
    region[3] = {200, 320, 0, 200};  // right of the window
    struct WindowRegionCase {
        int32_t x, y, n, out;
    } cases[] = {
        {520, 330, 2, 0},  // seen at (120, 50)
        {600, 330, 2, 0},  // seen at (200, 50): its left half is in the window
        {605, 330, 2, 1},  // wholly right of the window
        {600, 330, 3, 1},  // the part in region 3 is cut off by the window
        {520, 330, 3, 1},
    };
    for (const WindowRegionCase& c : cases) {
        show(rec(1), 2, {sq, c.x, c.y}, 1);
        EXPECT_EQ(call_builtin(6, {rec(1), c.n}), c.out) << c.x << " region " << c.n;
    }
}

// Built-in 8 with type 0 reports the caller when the mouse lies over one of its opaque pixels.
// Columns 44, 45 and 55 are ring pixels, while 46 and 50 fall in the hole.
TEST_F(Collisions, MousePointerOverAnOpaquePixel) {
    int32_t rg = add_graphic(12, 12, ring(12, 12));  // box 44..55 at (50, 50)
    show(id, 1, {rg, 50, 50});
    struct MouseCase {
        int32_t x, y;
        bool over;
    } cases[] = {{44, 44, true}, {55, 55, true},  {50, 50, false}, {46, 50, false},
                 {45, 50, true}, {43, 50, false}, {56, 56, false}};
    for (const MouseCase& c : cases) {
        M(g_mouse) = c.x;
        M(g_mouse + 1) = c.y;
        new_frame();
        EXPECT_EQ(collision(0), c.over ? id : 0) << c.x << "," << c.y;
    }
}

// The box comes back as inclusive corners. Doubled 3 x 3 with centre 1 gives x0 = 100 - 1*2 = 98
// and x1 = 98 + 6 - 1 = 103. At size 0 it collapses to the position itself.
TEST_F(Collisions, ScreenBoxesOfGraphics) {
    struct BoxCase {
        const char* what;
        int32_t w, h, cx, cy, size, flags;
        std::array<int32_t, 4> box;  // at (100, 50)
    } cases[] = {
        {"halved", 10, 6, 5, 3, 50, 0, {98, 49, 102, 51}},
        {"halved and mirrored", 10, 6, 2, 1, 50, 3, {97, 48, 101, 50}},
        {"doubled", 3, 3, 1, 1, 200, 0, {98, 48, 103, 53}},
        {"scaled to nothing is still a pixel", 1, 1, 0, 0, 50, 0, {100, 50, 100, 50}},
        {"size 0", 10, 6, 5, 3, 0, 0, {100, 50, 100, 50}},
    };
    for (const BoxCase& c : cases) {
        int32_t x = 100, y = 50, w = c.w, h = c.h;
        sp_size_scaled(x, y, w, h, c.cx, c.cy, c.size, c.flags);
        EXPECT_EQ((std::array<int32_t, 4>{x, y, w, h}), c.box) << c.what;
    }
    // The turned box is the one the rotating blitter reports.
    const std::vector<uint8_t> px = filled(9, 5);
    clipx0 = clipy0 = 0;
    clipx1 = vga_an;
    clipy1 = vga_al;
    for (int32_t angle : {1000, 45000, 90000, -130000}) {
        for (int32_t flags : {0, 1, 2, 3}) {
            sp_rotado(px.data(), 100, 50, 9, 5, 2, 1, angle, 150, flags);
            int32_t x = 100, y = 50, w = 9, h = 5;
            sp_size(x, y, w, h, 2, 1, angle, 150, flags);
            EXPECT_EQ((std::array<int32_t, 4>{x, y, w, h}),
                      (std::array<int32_t, 4>{x0s, y0s, x1s, y1s}))
                << angle << " " << flags;
        }
    }
}

// Built-in 7 takes (file, graph, info): info 0..3 are width, height, centre x and centre y.
// Without a point the centre is 31/2 = 15 and 20/2 = 10. An x of 65535, once stored in 16 bits,
// also gives the default centre.
TEST_F(Collisions, GraphicInfo) {
    int32_t plain = add_graphic(31, 20, filled(31, 20));
    int32_t pointed = add_graphic(31, 20, filled(31, 20), {{4, 7}});
    int32_t unset = add_graphic(31, 20, filled(31, 20), {{65535, 7}});
    const std::array<int32_t, 4> expected[] = {{31, 20, 15, 10}, {31, 20, 4, 7}, {31, 20, 15, 10}};
    const int32_t graphs[] = {plain, pointed, unset};
    for (int k = 0; k < 3; k++)
        for (int32_t info = 0; info < 4; info++)
            EXPECT_EQ(call_builtin(7, {0, graphs[k], info}), expected[k][info]) << k << " " << info;
}

// Region 3 spans x 100..199 and y 50..149. A box touching the region at a single edge column or
// row still counts as inside.
TEST_F(Collisions, OutRegionAtEachEdge) {
    int32_t sq = add_graphic(10, 10, filled(10, 10));  // box x-5..x+4, y-5..y+4
    region[3] = {100, 200, 50, 150};
    struct EdgeCase {
        const char* what;
        int32_t x, y, out;
    } cases[] = {
        {"inside", 150, 100, 0},
        {"touches the last column", 195, 100, 0},
        {"starts at x1", 205, 100, 1},
        {"touches the first column", 96, 100, 0},
        {"ends just left of x0", 95, 100, 1},
        {"touches the last row", 150, 145, 0},
        {"starts at y1", 150, 155, 1},
        {"touches the first row", 150, 46, 0},
        {"ends just above y0", 150, 45, 1},
    };
    for (const EdgeCase& c : cases) {
        show(rec(1), 2, {sq, c.x, c.y});
        EXPECT_EQ(call_builtin(6, {rec(1), 3}), c.out) << c.what;
    }
    // Resolution divides the position; a mode-8 process is never inside.
    show(rec(1), 2, {sq, 2040, 1000});
    M(rec(1) + _resolution) = 10;
    EXPECT_EQ(call_builtin(6, {rec(1), 3}), 0);
    M(rec(1) + _resolution) = 0;
    show(rec(1), 2, {sq, 150, 100}, 3);
    EXPECT_EQ(call_builtin(6, {rec(1), 3}), 1);
}

// The table at word 15000 holds a count and then one graph per direction, where a negative entry
// means mirrored. At angle 0 the half's opaque columns, 45..49, miss the caller's 53..62. The
// mirrored entry brings columns 50..54 across instead.
TEST_F(Collisions, DirectionTablePicksTheGraphUnturned) {
    int32_t sq = add_graphic(10, 10, filled(10, 10));
    int32_t half = add_graphic(10, 10, [] {
        std::vector<uint8_t> px = filled(10, 10);
        for (int32_t y = 0; y < 10; y++)
            for (int32_t x = 5; x < 10; x++) px[y * 10 + x] = 0;
        return px;
    }());
    const int32_t table = 15000;
    M(table) = 2;
    M(table + 1) = half;
    M(table + 2) = -half;  // the second direction mirrored
    show(id, 1, {sq, 58, 50});
    show(rec(1), 2, {0, 50, 50, 0, 100, 1});
    M(rec(1) + _xgraph) = table;
    new_frame();
    EXPECT_EQ(collision(2), 0) << "angle 0: the opaque half is away from the caller";
    EXPECT_EQ(M(rec(1) + _flags), 0) << "the mirror bit is cleared";
    M(rec(1) + _angle) = 180000;  // the mirrored entry, not a half turn
    new_frame();
    EXPECT_EQ(collision(2), rec(1));
    EXPECT_EQ(M(rec(1) + _flags), 1);
    EXPECT_EQ(M(rec(1) + _angle), 180000);
    EXPECT_EQ(M(rec(1) + _graph), 0) << "the record's graph is left alone";
}

// Error numbers from programs, in the order the checks are made.
TEST(CollisionBuiltins, ErrorNumbers) {
    using gfxtest::call;
    using gfxtest::ignore;
    using gfxtest::r;
    using gfxtest::reached;
    // Every program first makes a map with new_map; the cases treat graph 1000 of file 0 as
    // present.
    const std::string map = call(9, "new_map", {"5", "4", "2", "1", "7"});
    // Builds assembler lines that store v into the caller's field through leal, push and asipop.
    auto set = [](const char* field, int32_t v) {
        return std::string("  leal ") + field + "\n  push " + std::to_string(v) + "\n  asipop\n";
    };
    struct ErrorCase {
        std::string prelude, builtin;
        std::vector<std::string> args;
        int32_t error, ignored;
    } cases[] = {
        {"", "graphic_info", {"64", "1000", "0"}, 109, 0},
        {"", "graphic_info", {"0", "0", "0"}, 110, 0},
        {"", "graphic_info", {"0", "2000", "0"}, 110, 0},
        {"", "graphic_info", {"1", "5", "0"}, 111, 0},
        {"", "graphic_info", {"0", "1500", "0"}, 121, 0},
        {"", "graphic_info", {"0", "1000", "4"}, 138, 0},
        {"", "graphic_info", {"0", "1000", "-1"}, 138, 0},
        {set("graph", 1000), "out_region", {"pushl id", "32"}, 108, 0},
        {set("graph", 1000) + set("ctype", 2), "out_region", {"pushl id", "0"}, 137, 0},
        {set("graph", 1500), "out_region", {"pushl id", "0"}, 121, 0},
        {set("graph", 1000) + set("file", 64), "out_region", {"pushl id", "0"}, 109, 0},
        {set("graph", 1000) + set("ctype", 2), "collision", {"5"}, 139, 0},
        {"", "collision", {"5"}, 110, 0},  // the caller has no graph
    };
    // Each case runs twice. The first run must stop before the end. The second run presets r0 to
    // 77 and ignores the error, so it must finish with r0 overwritten by the built-in's result.
    // Arguments that already begin with "push", such as pushl id, are emitted as they stand.
    for (const ErrorCase& c : cases) {
        std::string body = map + c.prelude;
        std::string callc = "  push r0\n";
        for (const std::string& a : c.args)
            callc += a.rfind("push", 0) == 0 ? "  " + a + "\n" : "  push " + a + "\n";
        callc += "  fun " + c.builtin + "\n  asipop\n";
        gfxtest::run_body(body + callc);
        EXPECT_FALSE(reached()) << c.builtin << ": error " << c.error << " not raised";
        gfxtest::run_body(body + "  push r0\n  push 77\n  asipop\n" + ignore(c.error) + callc);
        EXPECT_TRUE(reached()) << c.builtin << ": another error than " << c.error;
        EXPECT_EQ(r(0), c.ignored) << c.builtin;
    }
}

}  // namespace
