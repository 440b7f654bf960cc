// Scroll windows: the position rule at the edges with and without wrap, the
// incremental cache and run table against the planes after many small and
// large moves, the camera's regions and speed, the background's ratio,
// two-plane painting against a per-pixel model, window processes, the
// removal of processes no window shows, the errors of the built-ins, the
// background restore under a full-screen window, and a golden frame.
#include "render/scroll.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/scheduler.h"
#include "core/vm.h"
#include "engine/frame.h"
#include "lib/graphics.h"
#include "render/mode7.h"
#include "render/palette.h"
#include "render/sprite.h"
#include "render/video.h"
#include "tests/frame_fixtures.h"
#include "tests/gfx_fixtures.h"

using namespace kor;
using frametest::add_graphic;
using gfxtest::call_builtin;

namespace {

constexpr int start_scroll_n = 4, stop_scroll_n = 5, refresh_scroll_n = 48, move_scroll_n = 64;

// A plane: its pixels, kept to compare the caches with.
struct Picture {
    int32_t w, h;
    std::vector<uint8_t> px;
    uint8_t at(int64_t x, int64_t y) const {
        int64_t cx = (x % w + w) % w, cy = (y % h + h) % h;
        return px[static_cast<size_t>(cy * w + cx)];
    }
};

Picture numbered_picture(int32_t w, int32_t h) {
    Picture p{w, h, std::vector<uint8_t>(static_cast<size_t>(w * h))};
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            p.px[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>((x * 7 + y * 13) % 255 + 1);
    return p;
}

// A foreground with rows of every kind: empty, full, a few runs, noise with
// far more than 31 changes, and noise in a band only, so that moving
// sideways carries rows across the 31-change limit both ways.
Picture holed_picture(int32_t w, int32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    Picture p{w, h, std::vector<uint8_t>(static_cast<size_t>(w * h))};
    for (int32_t y = 0; y < h; y++) {
        for (int32_t x = 0; x < w; x++) {
            bool opaque = false;
            switch (y % 6) {
                case 0: opaque = false; break;
                case 1: opaque = true; break;
                case 2: opaque = (x / 9) % 3 == 1; break;
                case 3: opaque = rng() % 2; break;
                case 4: opaque = x > w / 3 && x < w / 2 && rng() % 2; break;
                default: opaque = (x / 3) % 2; break;
            }
            p.px[static_cast<size_t>(y * w + x)] =
                opaque ? static_cast<uint8_t>(rng() % 200 + 1) : 0;
        }
    }
    return p;
}

class Scrolls : public ::testing::Test {
protected:
    static constexpr int32_t first = 10047;

    void SetUp() override {
        ASSERT_TRUE(mem_alloc(20000));
        iloc_len = 46;
        id_init = 10001;
        id_start = first;
        id_end = first + 3 * iloc_len;
        procesos = 4;
        id = 0;
        vga_an = 320;
        vga_al = 200;
        ASSERT_TRUE(alloc_screen());
        init_graphics();
        reset_regions();
        reset_windows();
        init_sin_cos();
        ignore_errors = true;
        for (int n = 0; n < max_windows; n++) {
            rec(n)[sc_z] = 512;
            rec(n)[sc_ratio] = 200;
            rec(n)[sc_inner_region] = rec(n)[sc_outer_region] = -1;
        }
    }
    void TearDown() override {
        ignore_errors = false;
        reset_windows();
        init_graphics();
    }

    static int32_t* rec(int n) { return mem + g_scroll + n * scroll_len; }
    static int32_t proc(int k) { return first + k * 46; }
    static int32_t add(const Picture& p, const std::vector<frametest::Point>& points = {}) {
        return add_graphic(p.w, p.h, p.px, points);
    }
    // Window n on region `reg`, given as x, y, width, height.
    static void start(int n, int32_t graph, int32_t back, int32_t reg, int32_t x, int32_t y,
                      int32_t w, int32_t h, int32_t flags = 0) {
        region[reg] = {x, x + w, y, y + h};
        call_builtin(start_scroll_n, {n, 0, graph, back, reg, flags});
    }
    // Moves window n's planes to the record's positions (camera 0).
    static void move_to(int n, int32_t x0, int32_t y0, int32_t x1 = 0, int32_t y1 = 0) {
        rec(n)[sc_x0] = x0;
        rec(n)[sc_y0] = y0;
        rec(n)[sc_x1] = x1;
        rec(n)[sc_y1] = y1;
        call_builtin(move_scroll_n, {n});
    }
    // Every byte of a plane's cache is the plane's pixel at its position.
    static void expect_cache(int n, int plane, const Picture& p) {
        const Scroll& s = iscroll[n];
        const int32_t px = plane ? s.x1 : s.x0, py = plane ? s.y1 : s.y0;
        for (int32_t r = 0; r < s.al; r++) {
            const uint8_t* row = cache_row(s, plane, r);
            for (int32_t c = 0; c < s.an; c++)
                ASSERT_EQ(row[c], p.at(int64_t{px} + c, int64_t{py} + r))
                    << "plane " << plane << " at (" << px << ", " << py << ") row " << r
                    << " column " << c;
        }
    }
    // Every run row is what a scan of the foreground's row gives.
    static void expect_runs(int n) {
        const Scroll& s = iscroll[n];
        for (int32_t r = 0; r < s.al; r++) {
            RunRow fresh{};
            scan_runs(fresh, cache_row(s, 0, r), s.an);
            const RunRow& kept = run_row_of(s, r);
            ASSERT_EQ(kept.count, fresh.count) << "row " << r;
            for (int32_t i = 0; i <= fresh.count && fresh.count < max_runs; i++)
                ASSERT_EQ(kept.run[i], fresh.run[i]) << "row " << r << " run " << i;
        }
    }
};

// ---- positions -------------------------------------------------------------------

struct PositionCase {
    const char* what;
    int32_t plane_w, plane_h, flags;
    int32_t to_x, to_y;
    int32_t x0, y0;
};

TEST_F(Scrolls, PositionRuleAtBothEdges) {
    const PositionCase cases[] = {
        {"inside", 400, 300, 0, 40, 50, 40, 50},
        {"past the right edge", 400, 300, 0, 90, 0, 80, 0},
        {"before the left edge", 400, 300, 0, -5, 0, 0, 0},
        {"exactly at the last place", 400, 300, 0, 80, 100, 80, 100},
        {"past the bottom", 400, 300, 0, 0, 101, 0, 100},
        {"wrapping keeps a negative place", 400, 300, wrap_fg_x | wrap_fg_y, -1, -7, -1, -7},
        {"wrapping keeps a far place", 400, 300, wrap_fg_x, 1234, 0, 1234, 0},
        {"a plane smaller than the window always wraps", 100, 100, 0, -30, 250, -30, 250},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Picture p = numbered_picture(c.plane_w, c.plane_h);
        start(0, add(p), 0, 1, 0, 0, 320, 200, c.flags);
        move_to(0, c.to_x, c.to_y);
        EXPECT_EQ(iscroll[0].x0, c.x0);
        EXPECT_EQ(iscroll[0].y0, c.y0);
        EXPECT_EQ(rec(0)[sc_x0], c.x0);
        EXPECT_EQ(rec(0)[sc_y0], c.y0);
        expect_cache(0, 0, p);
        init_graphics();
    }
}

TEST_F(Scrolls, StartsAtControlPointZeroAndWrapsLastColumnIn) {
    const Picture p = numbered_picture(400, 300);
    start(0, add(p, {{30, 40}}), 0, 1, 10, 20, 320, 200, wrap_fg_x);
    EXPECT_EQ(rec(0)[sc_x0], 30);
    EXPECT_EQ(rec(0)[sc_y0], 40);
    move_to(0, -1, 40);
    EXPECT_EQ(cache_row(iscroll[0], 0, 0)[0], p.at(399, 40));
}

// ---- incremental caches --------------------------------------------------------

struct MoveCase {
    const char* what;
    int32_t flags;
};

// Many small moves (the columns and rows entering are fetched) and some
// large ones (rebuilt), in both planes: after each, both caches hold the
// planes at their positions and every run row equals a fresh scan.
TEST_F(Scrolls, IncrementalMovesKeepCachesAndRunsTrue) {
    const MoveCase cases[] = {{"wrapping", wrap_fg_x | wrap_fg_y | wrap_bg_x | wrap_bg_y},
                              {"held at the edges", 0}};
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Picture fg = holed_picture(230, 170, 7), bg = numbered_picture(190, 150);
        start(0, add(fg), add(bg), 1, 7, 5, 96, 64, c.flags);
        ASSERT_EQ(iscroll[0].on, 2);
        std::mt19937 rng(99);
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        for (int step = 0; step < 400; step++) {
            const bool big = rng() % 25 == 0;
            const int32_t span = big ? 120 : 9;
            auto d = [&] { return static_cast<int32_t>(rng() % (2 * span + 1)) - span; };
            x0 = iscroll[0].x0 + d();
            y0 = iscroll[0].y0 + d();
            x1 = iscroll[0].x1 + d();
            y1 = iscroll[0].y1 + d();
            move_to(0, x0, y0, x1, y1);
            expect_cache(0, 0, fg);
            expect_cache(0, 1, bg);
            expect_runs(0);
            if (HasFatalFailure()) return;
        }
        init_graphics();
    }
}

// ---- camera -----------------------------------------------------------------------

struct CameraCase {
    const char* what;
    int32_t inner, outer, speed, resolution;
    int32_t cam_x, cam_y;  // on the screen, window at (0, 0)
    int32_t dx, dy;
};

TEST_F(Scrolls, CameraFollowsThroughRegions) {
    region[2] = {100, 220, 50, 150};  // inner
    region[3] = {20, 300, 10, 190};   // outer
    const CameraCase cases[] = {
        {"at the centre, no inner region", -1, -1, 0, 0, 160, 100, 0, 0},
        {"off centre, no inner region", -1, -1, 0, 0, 170, 90, 10, -10},
        {"inside the inner region", 2, -1, 0, 0, 150, 60, 0, 0},
        {"past the inner region's right edge", 2, -1, 0, 0, 230, 100, 11, 0},
        {"before its left and top edges", 2, -1, 0, 0, 90, 40, -10, -10},
        {"speed without an outer region is not applied", 2, -1, 4, 0, 230, 100, 11, 0},
        {"speed inside the outer region", 2, 3, 4, 0, 230, 30, 4, -4},
        {"past the outer region the speed gives way", 2, 3, 4, 0, 310, 5, 11, -5},
        {"in tenths of a pixel", 2, -1, 0, 10, 2305, 1000, 11, 0},
    };
    const Picture p = numbered_picture(3000, 3000);
    const int32_t code = add(p);
    const int32_t cam = proc(0);
    for (const CameraCase& c : cases) {
        SCOPED_TRACE(c.what);
        start(0, code, 0, 1, 0, 0, 320, 200);
        move_to(0, 1000, 1000);
        M(cam + _id) = cam;
        M(cam + _status) = 2;
        M(cam + _resolution) = c.resolution;
        const int32_t scale = c.resolution ? c.resolution : 1;
        M(cam + _x) = c.cam_x + 1000 * scale;
        M(cam + _y) = c.cam_y + 1000 * scale;
        rec(0)[sc_camera] = cam;
        rec(0)[sc_inner_region] = c.inner;
        rec(0)[sc_outer_region] = c.outer;
        rec(0)[sc_speed] = c.speed;
        call_builtin(move_scroll_n, {0});
        EXPECT_EQ(iscroll[0].x0 - 1000, c.dx);
        EXPECT_EQ(iscroll[0].y0 - 1000, c.dy);
        EXPECT_EQ(rec(0)[sc_x0], iscroll[0].x0);
        rec(0)[sc_camera] = 0;
    }
}

TEST_F(Scrolls, BackgroundMovesByTheRatio) {
    struct RatioCase {
        int32_t ratio, step, bg_step;
    };
    const RatioCase cases[] = {{200, 4, 2}, {200, 3, 1}, {200, -3, -1}, {100, 5, 5},
                               {50, 3, 6},  {0, 7, 0},   {-100, 2, -2}};
    const int32_t fg = add(numbered_picture(2000, 400)), bg = add(numbered_picture(2000, 400));
    const int32_t cam = proc(0);
    M(cam + _id) = cam;
    M(cam + _status) = 2;
    for (const RatioCase& c : cases) {
        SCOPED_TRACE(c.ratio);
        start(0, fg, bg, 1, 0, 0, 320, 200);
        move_to(0, 500, 100, 500, 100);
        rec(0)[sc_camera] = cam;
        rec(0)[sc_ratio] = c.ratio;
        M(cam + _x) = 500 + 160 + c.step;
        M(cam + _y) = 100 + 100;
        call_builtin(move_scroll_n, {0});
        EXPECT_EQ(iscroll[0].x0, 500 + c.step);
        EXPECT_EQ(iscroll[0].x1, 500 + c.bg_step);
        EXPECT_EQ(iscroll[0].y1, 100);
        rec(0)[sc_camera] = 0;
    }
}

// ---- painting -----------------------------------------------------------------------

// The composite of every window pixel is the foreground where it is opaque
// and the background elsewhere, whether a row is painted by whole runs or,
// past 31 changes, pixel by pixel; a window reaching past the screen is
// cut at its edges.
TEST_F(Scrolls, TwoPlanesPaintLikeThePixelRule) {
    struct Window {
        int32_t x, y, w, h;
    };
    const Window windows[] = {{0, 0, 320, 200}, {13, 21, 101, 77}, {250, 150, 200, 120}};
    const Picture fg = holed_picture(512, 300, 3), bg = numbered_picture(128, 128);
    const int32_t f = add(fg), b = add(bg);
    for (const Window& w : windows) {
        SCOPED_TRACE(w.x);
        std::memset(copia, 255, static_cast<size_t>(vga_an * vga_al));
        start(2, f, b, 1, w.x, w.y, w.w, w.h, wrap_fg_x | wrap_fg_y);
        move_to(2, 37, -11, -5, 77);
        move_to(2, 40, -9, -3, 75);
        paint_scroll(2);
        const Scroll& s = iscroll[2];
        for (int32_t y = 0; y < vga_al; y++) {
            for (int32_t x = 0; x < vga_an; x++) {
                const bool inside = x >= w.x && x < w.x + w.w && y >= w.y && y < w.y + w.h;
                uint8_t want = 255;
                if (inside) {
                    uint8_t front = fg.at(int64_t{s.x0} + x - w.x, int64_t{s.y0} + y - w.y);
                    want = front ? front : bg.at(int64_t{s.x1} + x - w.x, int64_t{s.y1} + y - w.y);
                }
                ASSERT_EQ(copia[y * vga_an + x], want) << "(" << x << ", " << y << ")";
            }
        }
    }
}

// Processes of ctype 1 stand in plane coordinates, cut at the window's
// edges, farthest first; window_mask keeps them out of other windows.
TEST_F(Scrolls, WindowProcessesArePlacedInThePlane) {
    const Picture plane{64, 64, std::vector<uint8_t>(64 * 64, 1)};
    start(0, add(plane), 0, 1, 100, 50, 40, 30);
    move_to(0, 10, 20);
    const int32_t red = add_graphic(4, 4, std::vector<uint8_t>(16, 40));
    const int32_t blue = add_graphic(4, 4, std::vector<uint8_t>(16, 50));
    struct Sprite {
        int32_t graph, x, y, z, mask;
    };
    const Sprite sprites[] = {
        {red, 20, 30, 0, 0},    // window (110..113, 60..63) under blue
        {blue, 21, 31, -1, 1},  // on top: nearer
        {red, 25, 35, 0, 2},    // only in window 1: not drawn
        {blue, 49, 49, 0, 0},   // cut by the window's right and bottom edges
    };
    for (int k = 0; k < 4; k++) {
        const int32_t p = proc(k);
        M(p + _id) = p;
        M(p + _status) = 2;
        M(p + _ctype) = 1;
        M(p + _size) = 100;
        M(p + _graph) = sprites[k].graph;
        M(p + _x) = sprites[k].x;
        M(p + _y) = sprites[k].y;
        M(p + _z) = sprites[k].z;
        M(p + _window_mask) = sprites[k].mask;
        M(p + _box_x1) = -1;
    }
    std::memset(copia, 0, static_cast<size_t>(vga_an * vga_al));
    paint_scroll(0);
    auto at = [](int32_t x, int32_t y) { return copia[y * vga_an + x]; };
    EXPECT_EQ(at(108, 58), 40);  // red's top-left corner (centre 2, 2)
    EXPECT_EQ(at(109, 59), 50);  // blue over red
    EXPECT_EQ(at(114, 64), 1);   // the plane where process 2 would be
    EXPECT_EQ(at(139, 79), 50);  // blue reaches the window's last pixel
    EXPECT_EQ(at(140, 79), 0);   // and no further
    EXPECT_EQ(at(139, 80), 0);
    EXPECT_EQ(M(proc(2) + _painted_in_window), 0);
    EXPECT_EQ(M(proc(1) + _painted_in_window), 1);
    EXPECT_EQ(M(proc(0) + _box_x1), -1);  // no screen box for window processes
}

// ---- built-ins ---------------------------------------------------------------------

// Stopping the last window that shows a process removes it; a process
// another open window shows stays, and so do screen processes.
TEST_F(Scrolls, StoppingWindowsRemovesWhatNoWindowShows) {
    const int32_t code = add(numbered_picture(320, 200));
    start(0, code, 0, 1, 0, 0, 320, 200);
    start(3, code, 0, 1, 0, 0, 320, 200);
    const int32_t masks[] = {1, 8, 0, 0};
    const int32_t ctypes[] = {1, 1, 1, 0};
    for (int k = 0; k < 4; k++) {
        M(proc(k) + _id) = proc(k);
        M(proc(k) + _status) = 2;
        M(proc(k) + _ctype) = ctypes[k];
        M(proc(k) + _window_mask) = masks[k];
    }
    call_builtin(stop_scroll_n, {0});
    EXPECT_EQ(M(proc(0) + _status), 0);  // shown only in window 0
    EXPECT_EQ(M(proc(1) + _status), 2);
    EXPECT_EQ(M(proc(2) + _status), 2);
    EXPECT_EQ(rec(0)[sc_x0], 0);
    call_builtin(stop_scroll_n, {3});
    EXPECT_EQ(M(proc(1) + _status), 0);
    EXPECT_EQ(M(proc(2) + _status), 0);
    EXPECT_EQ(M(proc(3) + _status), 2);  // a screen process stays
}

// The process that stops its own last window, and the one that created it
// and waits for its first frame, are not taken from under the code running
// them: they are marked killed and go at the next frame start. A process
// suspended in another way goes at once.
TEST_F(Scrolls, TheRunningProcessesAreKilledNotRemoved) {
    start(0, add(numbered_picture(320, 200)), 0, 1, 0, 0, 320, 200);
    for (int k = 0; k < 3; k++) {
        M(proc(k) + _id) = proc(k);
        M(proc(k) + _status) = k == 2 ? 3 : 2;
        M(proc(k) + _ctype) = 1;
    }
    id = proc(1);
    M(proc(1) + _caller) = proc(0);
    call_builtin(stop_scroll_n, {0});
    EXPECT_EQ(M(proc(1) + _status), 1);
    EXPECT_EQ(M(proc(0) + _status), 1);
    EXPECT_EQ(M(proc(2) + _status), 0);
    EXPECT_EQ(procesos, 3);
    id = 0;
}

TEST_F(Scrolls, RefreshRereadsThePlane) {
    Picture p = numbered_picture(400, 300);
    const int32_t code = add(p);
    start(0, code, 0, 1, 0, 0, 320, 200);
    move_to(0, 5, 6);
    uint8_t* pixels = graph_pixels(graph_record(0, code));
    for (size_t k = 0; k < p.px.size(); k++) p.px[k] = pixels[k] = static_cast<uint8_t>(k % 7 + 3);
    call_builtin(refresh_scroll_n, {0});
    expect_cache(0, 0, p);
}

struct ErrorCase {
    const char* name;
    std::vector<std::string> args;
    int32_t error;
};

// Without ignore_error the run stops at the call; ignoring exactly that
// number lets the program reach its end.
TEST(ScrollBuiltins, ErrorNumbersInCheckOrder) {
    const std::string prelude = gfxtest::call(0, "new_map", {"8", "8", "0", "0", "3"}) +
                                gfxtest::callp("define_region", {"5", "10", "10", "0", "20"});
    const ErrorCase cases[] = {
        {"start_scroll", {"10", "0", "1000", "0", "0", "0"}, 107},
        {"start_scroll", {"-1", "64", "1000", "0", "32", "0"}, 107},
        {"start_scroll", {"0", "64", "1000", "0", "32", "0"}, 108},
        {"start_scroll", {"0", "64", "1000", "0", "5", "0"}, 146},
        {"start_scroll", {"0", "64", "1000", "0", "0", "0"}, 109},
        {"start_scroll", {"0", "0", "2000", "0", "0", "0"}, 110},
        {"start_scroll", {"0", "1", "1000", "-1", "0", "0"}, 110},
        {"start_scroll", {"0", "1", "5", "0", "0", "0"}, 111},
        {"start_scroll", {"0", "0", "1500", "1501", "0", "0"}, 112},
        {"stop_scroll", {"10"}, 107},
        {"move_scroll", {"-3"}, 107},
        {"start_mode7", {"10", "0", "1000", "0", "0", "0"}, 131},
        {"start_mode7", {"0", "64", "1000", "0", "32", "0"}, 108},
        {"start_mode7", {"0", "64", "1000", "0", "5", "0"}, 146},
        {"start_mode7", {"0", "64", "1000", "0", "0", "0"}, 109},
        {"start_mode7", {"0", "2", "1000", "2000", "0", "0"}, 110},
        {"start_mode7", {"0", "2", "1", "0", "0", "0"}, 111},
        {"start_mode7", {"0", "0", "0", "1501", "0", "0"}, 132},
        {"stop_mode7", {"10"}, 131},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.error));
        std::string call;
        for (const std::string& a : c.args) call += "  push " + a + "\n";
        call += "  funp " + std::string(c.name) + "\n";
        gfxtest::run_body(prelude + call);
        EXPECT_FALSE(gfxtest::reached());
        gfxtest::run_body(prelude + gfxtest::ignore(c.error) + call);
        EXPECT_TRUE(gfxtest::reached());
    }
}

// ---- the frame -----------------------------------------------------------------------

// A window that covers the whole screen stops the background restore: the
// frame keeps what was there; a smaller one does not.
TEST(ScrollFrame, FullScreenWindowKeepsTheBackgroundUnrestored) {
    struct Case {
        int32_t width;
        uint8_t kept;
    };
    for (const Case c : {Case{320, 1}, Case{319, 2}}) {
        SCOPED_TRACE(c.width);
        const std::string source =
            ".global code\n.set restore_type = 1\nprogram main\n  npar 0\n  priv\n" +
            gfxtest::callp("define_region", {"1", "0", "0", std::to_string(c.width), "200"}) +
            "  push code\n  push4 16, 16, 0, 0\n  push 9\n  fun new_map\n  asipop\n" +
            "  push2 0, 0\n  pushg code\n  push3 0, 1, 0\n  funp start_scroll\nloop:\n  frame\n  "
            "jmp loop\n";
        kortest::run_source_started(source, 3, [] {
            // The window paints nothing here, so the restore alone decides.
            painters.scroll = [](int) {};
            std::memset(copia, 1, static_cast<size_t>(vga_an * vga_al));
            std::memset(copia2, 2, static_cast<size_t>(vga_an * vga_al));
        });
        EXPECT_EQ(copia[100 * vga_an + 319], c.kept);
    }
}

// The windows example assembles and runs: its scroll follows the ship and
// its mode-7 camera turns.
TEST(WindowsExample, ScrollFollowsTheShip) {
    std::ifstream in(std::string(KOR_TEST_DATA) + "/../../examples/windows.kasm");
    const std::string source((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    ASSERT_FALSE(source.empty());
    kortest::run_source(source, 40);
    EXPECT_EQ(iscroll[0].on, 2);
    EXPECT_EQ(im7[0].on, 1);
    const int32_t* rec = mem + g_scroll;
    const int32_t ship = rec[sc_camera];
    ASSERT_NE(ship, 0);
    EXPECT_GT(rec[sc_x0], 0);
    EXPECT_EQ(M(ship + _x) - rec[sc_x0], 160);  // held at the window's centre
}

// A two-plane window over a sky, hills with holes, stars behind them,
// and window processes, one of them translucent and one mirrored.
TEST(ScrollGolden, ParallaxFrame) {
    ASSERT_TRUE(mem_alloc(20000));
    iloc_len = 46;
    id_init = 10001;
    id_start = 10047;
    id_end = id_start + 2 * iloc_len;
    vga_an = 320;
    vga_al = 200;
    ASSERT_TRUE(alloc_screen());
    init_graphics();
    reset_regions();
    reset_windows();
    std::memcpy(paleta, system_dac, sizeof paleta);
    std::memcpy(dac, paleta, sizeof dac);
    init_ghost();
    crear_ghost();
    const int32_t w = 480, h = 240;
    std::vector<uint8_t> hills(static_cast<size_t>(w * h)), sky(static_cast<size_t>(w * h));
    for (int32_t y = 0; y < h; y++) {
        for (int32_t x = 0; x < w; x++) {
            const int32_t ridge = 150 + (x * 7 % 60) - (x % 90) / 2;
            uint8_t c = y > ridge ? static_cast<uint8_t>(112 + (y - ridge) / 8 % 8) : 0;
            if (y > ridge && (x / 20 + y / 20) % 5 == 0) c = 0;  // holes to the back
            hills[static_cast<size_t>(y * w + x)] = c;
            sky[static_cast<size_t>(y * w + x)] =
                (x * 31 + y * 17) % 97 == 0 ? 15 : static_cast<uint8_t>(208 + y / 20);
        }
    }
    const int32_t front = add_graphic(w, h, hills, {{40, 30}});
    const int32_t back = add_graphic(w, h, sky);
    const int32_t ship = add_graphic(8, 6, std::vector<uint8_t>(48, 42), {{0, 3}});
    int32_t* rec = mem + g_scroll;
    rec[sc_ratio] = 200;
    rec[sc_inner_region] = rec[sc_outer_region] = -1;
    region[1] = {10, 310, 20, 190};
    ignore_errors = true;
    call_builtin(start_scroll_n, {0, 0, front, back, 1, 0});
    rec[sc_x0] = 60;
    rec[sc_x1] = 17;
    const int32_t xs[] = {100, 140, 330}, flags[] = {0, 4, 1};
    for (int k = 0; k < 3; k++) {
        const int32_t p = id_start + k * iloc_len;
        M(p + _status) = 2;
        M(p + _ctype) = 1;
        M(p + _size) = 150;
        M(p + _graph) = ship;
        M(p + _x) = xs[k];
        M(p + _y) = 110 + 10 * k;
        M(p + _flags) = flags[k];
    }
    std::memset(copia, 0, static_cast<size_t>(vga_an * vga_al));
    paint_scroll(0);
    ignore_errors = false;
    frametest::expect_golden("scroll");
    reset_windows();
    init_graphics();
}

}  // namespace
