// Mode-7 windows: the sine and cosine tables, floor and ceiling rows by the
// sign of the height, the camera's angle at a full turn, outer graphics of
// power-of-two sizes only, sprites near the eye marked but not drawn, the
// order of sprites at equal depth, and a golden frame.
#include "render/mode7.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/vm.h"
#include "lib/graphics.h"
#include "render/palette.h"
#include "render/sprite.h"
#include "render/video.h"
#include "tests/frame_fixtures.h"
#include "tests/gfx_fixtures.h"

using namespace kor;
using frametest::add_graphic;
using gfxtest::call_builtin;

namespace {

constexpr int start_mode7_n = 54, stop_mode7_n = 55;

std::vector<uint8_t> pattern(int32_t w, int32_t h, int first) {
    std::vector<uint8_t> px(static_cast<size_t>(w * h));
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            px[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>(first + (x / 4 + y / 4) % 16);
    return px;
}

TEST(Mode7Tables, QuarterTurnsAreExact) {
    init_sin_cos();
    EXPECT_EQ(seno[1024], 16777216);
    EXPECT_EQ(coseno[2048], -16777216);
    EXPECT_EQ(seno[3072], -16777216);
    EXPECT_EQ(coseno[1024], 0);
    EXPECT_EQ(seno[4096], seno[0]);
    EXPECT_EQ(coseno[4096], coseno[0]);
    // Between them the quarters mirror each other.
    for (int i : {1, 100, 511, 1023}) {
        EXPECT_EQ(seno[i], seno[2048 - i]);
        EXPECT_EQ(seno[2048 + i], -seno[i]);
        EXPECT_EQ(coseno[1024 - i], seno[i]);
        EXPECT_EQ(coseno[1024 + i], -seno[i]);
    }
}

class Mode7s : public ::testing::Test {
protected:
    static constexpr int32_t first = 10047;

    void SetUp() override {
        ASSERT_TRUE(mem_alloc(20000));
        iloc_len = 46;
        id_init = 10001;
        id_start = first;
        id_end = first + 4 * iloc_len;
        procesos = 5;
        id = 0;
        vga_an = 160;
        vga_al = 100;
        ASSERT_TRUE(alloc_screen());
        init_graphics();
        reset_regions();
        reset_windows();
        init_sin_cos();
        ignore_errors = true;
        int32_t* r = rec(0);
        r[m7_height] = 32;
        r[m7_distance] = 64;
        r[m7_focus] = 256;
        r[m7_color] = 7;
        map = add_graphic(64, 64, pattern(64, 64, 16));
        camera = first;
        M(camera + _id) = camera;
        M(camera + _status) = 2;
        M(camera + _x) = 32;
        M(camera + _y) = 60;
        M(camera + _angle) = 90000;  // looking up the map
        r[m7_camera] = camera;
    }
    void TearDown() override {
        ignore_errors = false;
        reset_windows();
        init_graphics();
    }

    static int32_t* rec(int n) { return mem + g_m7 + n * m7_len; }
    static int32_t proc(int k) { return first + k * 46; }
    void start(int32_t ext = 0, int32_t horizon = 40) {
        call_builtin(start_mode7_n, {0, 0, map, ext, 0, horizon});
    }
    std::vector<uint8_t> paint() {
        std::memset(copia, 0, static_cast<size_t>(vga_an * vga_al));
        pinta_m7(0);
        return {copia, copia + vga_an * vga_al};
    }
    static int painted_rows(const std::vector<uint8_t>& s, int32_t from, int32_t to) {
        int n = 0;
        for (int32_t y = from; y < to; y++) {
            bool any = false;
            for (int32_t x = 0; x < vga_an; x++) any |= s[static_cast<size_t>(y * vga_an + x)] != 0;
            n += any;
        }
        return n;
    }

    int32_t map = 0, camera = 0;
};

// A floor fills the rows below the horizon, a ceiling those above it, and
// a height of 0 nothing.
TEST_F(Mode7s, HeightChoosesFloorOrCeiling) {
    start();
    struct Case {
        int32_t height;
        int above, below;  // rows painted above row 40 and from it on
    };
    for (const Case c : {Case{32, 0, 60}, Case{-32, 39, 0}, Case{0, 0, 0}}) {
        SCOPED_TRACE(c.height);
        rec(0)[m7_height] = c.height;
        const std::vector<uint8_t> s = paint();
        EXPECT_EQ(painted_rows(s, 0, 40), c.above);
        EXPECT_EQ(painted_rows(s, 40, 100), c.below);
    }
}

// An angle of exactly a full turn stays in the record and reads the
// tables' last entry, which repeats the first; larger and negative angles
// are brought into 0..360000.
TEST_F(Mode7s, FullTurnUsesTheLastTableEntry) {
    start();
    M(camera + _angle) = 0;
    const std::vector<uint8_t> at_zero = paint();
    struct Case {
        int32_t angle, stored;
    };
    for (const Case c :
         {Case{360000, 360000}, Case{720000, 360000}, Case{-360000, 0}, Case{1080001, 1}}) {
        SCOPED_TRACE(c.angle);
        M(camera + _angle) = c.angle;
        const std::vector<uint8_t> s = paint();
        EXPECT_EQ(M(camera + _angle), c.stored);
        if (c.stored % 360000 == 0) {
            EXPECT_EQ(s, at_zero);
        }
    }
    M(camera + _angle) = -90000;
    paint();
    EXPECT_EQ(M(camera + _angle), 270000);
}

// Off the map the outer graphic is tiled when both its sides are powers of
// two; a 100 x 64 one is ignored and `color` shows instead.
TEST_F(Mode7s, OuterGraphicOnlyOfPowerOfTwoSides) {
    M(camera + _y) = 300;  // far below the map, looking at it from outside
    const int32_t tile = add_graphic(8, 4, std::vector<uint8_t>(32, 90));
    const int32_t odd = add_graphic(100, 64, std::vector<uint8_t>(6400, 91));
    start(odd);
    EXPECT_EQ(im7[0].ext, nullptr);
    std::vector<uint8_t> s = paint();
    EXPECT_EQ(s[static_cast<size_t>(99 * vga_an + 80)], 7);
    start(tile);
    EXPECT_NE(im7[0].ext, nullptr);
    s = paint();
    EXPECT_EQ(s[static_cast<size_t>(99 * vga_an + 80)], 90);
    EXPECT_EQ(s[static_cast<size_t>(20 * vga_an + 80)], 0);  // above the horizon
}

// Only the camera's window paints, and only while the camera lives.
TEST_F(Mode7s, NothingWithoutALiveCamera) {
    start();
    M(camera + _id) = 0;
    EXPECT_EQ(painted_rows(paint(), 0, 100), 0);
    M(camera + _id) = camera;
    EXPECT_EQ(painted_rows(paint(), 0, 100), 60);
    call_builtin(stop_mode7_n, {0});
    EXPECT_EQ(painted_rows(paint(), 0, 100), 0);
}

// Looking along +x from (100, 100) with the eye 64 pixels behind: a process
// 31/16 pixel in front of the eye is marked painted but not drawn, one at
// 32/16 is drawn; one behind the eye is marked; a screen process is left
// alone. Drawing shows in the direction table's choice written back.
TEST_F(Mode7s, SpritesTooNearAreMarkedNotDrawn) {
    M(camera + _x) = 100;
    M(camera + _y) = 100;
    M(camera + _angle) = 0;
    start();
    const int32_t code = add_graphic(2, 2, {5, 5, 5, 5});
    const int32_t table = first + 4 * 46 + 46;  // a direction table past the records
    M(table) = 1;
    M(table + 1) = code;
    struct Sprite {
        int32_t ctype, x16, painted, drawn;  // x in 1/16 pixel (resolution 16)
    };
    const Sprite sprites[] = {
        {2, 36 * 16 + 31, 1, 0}, {2, 36 * 16 + 32, 1, 1}, {2, 30 * 16, 1, 0}, {0, 40 * 16, 0, 0}};
    for (int k = 0; k < 4; k++) {
        const int32_t p = proc(k + 1);
        M(p + _id) = p;
        M(p + _status) = 2;
        M(p + _ctype) = sprites[k].ctype;
        M(p + _resolution) = 16;
        M(p + _x) = sprites[k].x16;
        M(p + _y) = 100 * 16;
        M(p + _size) = 100;
        M(p + _xgraph) = table;
        M(p + _painted_in_window) = 1;
    }
    paint();
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(M(proc(k + 1) + _painted_in_window), sprites[k].painted);
        EXPECT_EQ(M(proc(k + 1) + _graph), sprites[k].drawn ? code : 0);
    }
}

// At equal depth the greater z is drawn first, whatever the record order;
// at equal depth and z the first record first.
TEST_F(Mode7s, EqualDepthsByZThenRecordOrder) {
    M(camera + _x) = 32;
    M(camera + _y) = 100;
    M(camera + _angle) = 90000;
    start();
    const int32_t colours[] = {add_graphic(8, 8, std::vector<uint8_t>(64, 40)),
                               add_graphic(8, 8, std::vector<uint8_t>(64, 50))};
    struct Case {
        int32_t z1, z2;
        uint8_t on_top;
    };
    for (const Case c : {Case{5, 1, 50}, Case{1, 5, 40}, Case{3, 3, 50}}) {
        SCOPED_TRACE(c.z1 * 10 + c.z2);
        for (int k = 0; k < 2; k++) {
            const int32_t p = proc(k + 1);
            M(p + _id) = p;
            M(p + _status) = 2;
            M(p + _ctype) = 2;
            M(p + _x) = 32;
            M(p + _y) = 20;
            M(p + _size) = 400;
            M(p + _graph) = colours[k];
            M(p + _z) = k ? c.z2 : c.z1;
        }
        rec(0)[m7_height] = 0;  // no plane: only the sprites
        const std::vector<uint8_t> s = paint();
        int32_t seen = 0;
        for (uint8_t v : s) seen = v ? v : seen;
        EXPECT_EQ(seen, c.on_top);
    }
}

// A floor with a tiled surround and sprites at several distances, seen at
// an angle, over a ceiling window with its own colour.
TEST(Mode7Golden, FloorFrame) {
    ASSERT_TRUE(mem_alloc(20000));
    iloc_len = 46;
    id_init = 10001;
    id_start = 10047;
    id_end = id_start + 5 * iloc_len;
    vga_an = 320;
    vga_al = 200;
    ASSERT_TRUE(alloc_screen());
    init_graphics();
    reset_regions();
    reset_windows();
    init_sin_cos();
    std::memcpy(paleta, system_dac, sizeof paleta);
    std::memcpy(dac, paleta, sizeof dac);
    ignore_errors = true;
    const int32_t w = 256, h = 256;
    std::vector<uint8_t> floor(static_cast<size_t>(w * h));
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            floor[static_cast<size_t>(y * w + x)] =
                static_cast<uint8_t>(((x / 32 + y / 32) % 2 ? 32 : 48) + (x + y) % 8);
    const int32_t map = add_graphic(w, h, floor);
    const int32_t tile = add_graphic(16, 16, pattern(16, 16, 112));
    std::vector<uint8_t> tree_px(72, 0);  // a crown on a trunk
    for (int32_t y = 0; y < 12; y++)
        for (int32_t x = 0; x < 6; x++)
            tree_px[static_cast<size_t>(y * 6 + x)] =
                y < 8 ? static_cast<uint8_t>(x + y > 1 ? 44 + y % 3 : 0)
                      : static_cast<uint8_t>(x == 2 || x == 3 ? 6 : 0);
    const int32_t tree = add_graphic(6, 12, tree_px, {{3, 11}});
    int32_t* m7 = mem + g_m7;
    m7[m7_height] = 40;
    m7[m7_distance] = 80;
    m7[m7_focus] = 256;
    m7[m7_color] = 0;
    const int32_t cam = id_start;
    M(cam + _id) = cam;
    M(cam + _status) = 2;
    M(cam + _x) = 128;
    M(cam + _y) = 200;
    M(cam + _angle) = 70000;
    m7[m7_camera] = cam;
    region[1] = {0, 320, 60, 200};
    call_builtin(start_mode7_n, {0, 0, map, tile, 1, 10});
    const int32_t spots[4][2] = {{150, 165}, {122, 128}, {178, 95}, {150, 60}};
    for (int k = 1; k <= 4; k++) {
        const int32_t p = id_start + k * iloc_len;
        M(p + _id) = p;
        M(p + _status) = 2;
        M(p + _ctype) = 2;
        M(p + _graph) = tree;
        M(p + _size) = 300;
        M(p + _x) = spots[k - 1][0];
        M(p + _y) = spots[k - 1][1];
        M(p + _height) = k == 4 ? 20 : 0;
    }
    std::memset(copia, 208, static_cast<size_t>(vga_an * vga_al));
    pinta_m7(0);
    ignore_errors = false;
    frametest::expect_golden("mode7");
    reset_windows();
    init_graphics();
}

}  // namespace
