// The mode-8 built-ins and the frame's exchange between processes and
// their objects, as programs see them.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "core/builtins.h"
#include "core/mem.h"
#include "mode8/mode8.h"
#include "render/palette.h"
#include "tests/gfx_fixtures.h"
#include "tests/mode8_world.h"

using namespace kor;
using gfxtest::as_string;
using gfxtest::call_builtin;
using gfxtest::callp;
using gfxtest::ignore;
using gfxtest::r;
using gfxtest::reached;
using gfxtest::run_body;

namespace {

constexpr int32_t U = 65536;

std::string world_file(const korres::World& w, const std::string& name = "test.wld") {
    return kortest::write_temp(name, korres::world_bytes(w));
}

void load_test_world() {
    gfxtest::need_storage();
    reset_mode8();
    std::vector<uint8_t> bytes = korres::world_bytes(m8test::test_world());
    load_world_bytes(bytes.data(), bytes.size(), 0);
}

// Sets a field of the main process.
std::string set(const std::string& field, int32_t value) {
    return "  leal " + field + "\n  push " + std::to_string(value) + "\n  asipop\n";
}
// r<k> = a field of the main process.
std::string keep(int k, const std::string& field) {
    return "  push r" + std::to_string(k) + "\n  pushl " + field + "\n  asipop\n";
}

// Loads the test world and makes main a mode-8 process at (x, y), radius
// 10, height 48, facing `angle`; its object is made at the frame's end.
std::string enter_world(int32_t x, int32_t y, int32_t angle) {
    return callp("load_wld", {as_string(world_file(m8test::test_world())), "0"}) + set("ctype", 3) + set("x", x) +
           set("y", y) + set("radius", 10) + set("height", 48) + set("angle", angle) + "  frame\n";
}

TEST(Mode8Exchange, AdvanceAndXAdvanceMoveTheObject) {
    std::string walk = gfxtest::repeat("walk", 9, 4, callp("advance", {"30"}) + "  frame\n");
    std::string body = enter_world(60, 30108, 180000) + keep(5, "sector") + walk + keep(0, "x") + keep(1, "wall") +
                       keep(2, "sector") + keep(3, "next_sector") + callp("x_advance", {"0", "5"}) + keep(4, "x") +
                       keep(6, "wall") + keep(7, "angle");
    run_body(body, 20);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(5), 0);   // every object is updated at each frame's end
    EXPECT_EQ(r(0), 19);  // radius + 10 from the wall at x = 0 (just short of 20)
    EXPECT_EQ(r(1), 0);
    EXPECT_EQ(r(2), 0);
    EXPECT_EQ(r(3), -1);
    EXPECT_EQ(r(4), 24);  // x_advance along its own angle
    EXPECT_EQ(r(6), -1);
    EXPECT_EQ(r(7), 180000);
}

TEST(Mode8Exchange, ObjectsFollowTheirProcessesAndLeaveWithCtype) {
    std::string body = enter_world(100, 30108, 0) + keep(0, "object") + set("x", 250) + set("y", 30158) +
                       "  frame\n" + keep(1, "sector") + keep(2, "x") + set("ctype", 0) + "  frame\n" +
                       keep(3, "object") + set("ctype", 3) + "  frame\n" + keep(4, "object") + keep(5, "sector");
    run_body(body, 10);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(0), 0);
    EXPECT_EQ(r(1), 1);    // moved by the program into region 1
    EXPECT_EQ(r(2), 250);
    EXPECT_EQ(r(3), -1);
    EXPECT_EQ(r(4), 0);    // back in mode 8: a new object
    EXPECT_EQ(r(5), 1);
}

TEST(Mode8Exchange, AProcessOutsideEveryRegionIsRemovedWithError156) {
    run_body(ignore(156) + enter_world(500, 30108, 0), 10);
    EXPECT_FALSE(reached());  // removed at the frame's end
    run_body(ignore(156) + enter_world(100, 30108, 0) + set("x", 500) + "  frame\n", 10);
    EXPECT_FALSE(reached());
}

TEST(Mode8Exchange, TheCameraGetsRoomForItsEye) {
    std::string body = enter_world(100, 30108, 0) + set("height", 10) +
                       "  push 0\n  pushl id\n  push 0\n  push 0\n  funp start_mode8\n  pop\n" +
                       "  push m8+2\n  push 50\n  asipop\n  push m8+3\n  push 300\n  asipop\n  frame\n" +
                       keep(0, "height") + "  push r1\n  pushg m8+2\n  asipop\n  push r2\n  pushg m8+3\n  asipop\n" +
                       "  push r3\n  pushg m8+1\n  asipop\n";
    run_body(body, 10);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(0), 16);
    EXPECT_EQ(r(1), 8);
    EXPECT_EQ(r(2), 128);
    EXPECT_NE(r(3), 0);
}

TEST(Mode8Exchange, GoToFlagMovesTheProcessAndRaisesItsErrors) {
    std::string body = enter_world(150, 30108, 0) + callp("go_to_flag", {"7"}) + keep(0, "x") + keep(1, "y") +
                       "  frame\n" + keep(2, "sector") + ignore(161) + callp("go_to_flag", {"5"}) + keep(3, "x");
    run_body(body, 10);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(0), 50);
    EXPECT_EQ(r(1), 30108);
    EXPECT_EQ(r(2), 0);
    EXPECT_EQ(r(3), 50);  // unchanged

    run_body(enter_world(150, 30108, 0) + callp("go_to_flag", {"5"}), 10);
    EXPECT_FALSE(reached());
}

TEST(Mode8Exchange, AModeEightErrorIsRaisedAfterTheFrame) {
    korres::World w = m8test::test_world();
    w.regions[2].floor_tex = 5;  // no such graphic: 176 once the frame is over
    std::string load = callp("load_wld", {as_string(world_file(w, "missing.wld")), "0"}) +
                       "  push r0\n  push 1\n  asipop\n  frame\n";
    run_body(load, 10);
    EXPECT_EQ(r(0), 1);  // the load itself went on
    EXPECT_FALSE(reached());
    run_body(ignore(176) + load, 10);
    EXPECT_TRUE(reached());
}

TEST(Mode8Exchange, AMissingWorldFileRaises159) {
    run_body(ignore(159) + callp("load_wld", {"\"nowhere.wld\"", "0"}), 5);
    EXPECT_TRUE(reached());
    EXPECT_EQ(vpe_inicializada, 0);
    run_body(callp("load_wld", {"\"nowhere.wld\"", "0"}), 5);
    EXPECT_FALSE(reached());
}

TEST(Mode8Exchange, TexturesComeFromTheWorldsGraphicsFile) {
    korres::Image square = gfxtest::picture(16, 16), narrow = gfxtest::picture(10, 16);
    std::string fpg = kortest::write_temp(
        "world.fpg", korres::fpg_bytes(square.palette, {gfxtest::graphic(1, square), gfxtest::graphic(2, narrow)}));
    korres::World w = m8test::test_world();
    w.regions[0].floor_tex = 1;
    std::string body = gfxtest::call(8, "load_fpg", {as_string(fpg)}) +
                       "  push " + as_string(world_file(w, "textured.wld")) + "\n  pushg r8\n  funp load_wld\n" +
                       "  push r1\n  push 99\n  asipop\n" +
                       callp("get_sector_texture", {"0", "r0", "r1", "r2"}) +
                       callp("set_wall_texture", {"5", "1", "3"}) + callp("get_wall_texture", {"5", "r3", "r4"}) +
                       ignore(158) + callp("set_wall_texture", {"5", "2", "16"}) + "  frame\n" +
                       callp("get_wall_texture", {"5", "r5", "r6"});
    run_body(body, 10);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(0), 1);
    EXPECT_EQ(r(1), 99);  // no ceiling texture: left as it was
    EXPECT_EQ(r(2), 0);
    EXPECT_EQ(r(3), 1);
    EXPECT_EQ(r(4), 12);  // light 3 is level 12
    EXPECT_EQ(r(5), 0);   // a width of 10 is no texture (158): the slot is empty, the variable untouched
    EXPECT_EQ(r(6), 12);  // light 16 keeps the level
}

// ---- built-ins called outside a program, on the test world ------------------

int32_t word(int32_t at) { return mem[at]; }
constexpr int32_t out0 = 3000, out1 = 3001, out2 = 3002;

TEST(Mode8Builtins, SectorHeightsAndPoints) {
    load_test_world();
    call_builtin(91, {1, 30, -1});  // set_sector_height
    EXPECT_EQ(Regions.Entry[1]->FloorH, 30 * U);
    EXPECT_EQ(Regions.Entry[1]->CeilH, 100 * U);
    mem[out0] = mem[out1] = 77;
    call_builtin(92, {1, out0, out1});  // get_sector_height
    EXPECT_EQ(word(out0), 30);
    EXPECT_EQ(word(out1), 100);
    for (int32_t bad : {-1, 5, 40000}) {
        mem[out0] = 77;
        call_builtin(92, {bad, out0, out1});
        call_builtin(91, {bad, 1, 1});
        EXPECT_EQ(word(out0), 77) << bad;
    }
    call_builtin(93, {0, 5, 30200});  // set_point_m8
    EXPECT_EQ(Points.Entry[0]->X, 5 * U);
    EXPECT_EQ(Points.Entry[0]->Y, 8 * U);
    call_builtin(94, {0, out0, out1});  // get_point_m8
    EXPECT_EQ(word(out0), 5);
    EXPECT_EQ(word(out1), 30200);
    mem[out0] = 77;
    call_builtin(94, {12, out0, out1});
    EXPECT_EQ(word(out0), 77);
}

TEST(Mode8Builtins, ViewsOpenOnlyForViewAndRegionNumbersInRange) {
    load_test_world();
    struct {
        int32_t view, region;
        bool opens;
    } cases[] = {{0, 0, true}, {9, 31, true}, {10, 0, false}, {0, 32, false}, {-1, 0, false}, {0, -1, false}};
    for (auto c : cases) {
        for (int32_t& v : mode8_list) v = -1;
        call_builtin(89, {101, c.view, c.region});  // start_mode8
        bool opened = std::any_of(std::begin(mode8_list), std::end(mode8_list), [](int32_t v) { return v != -1; });
        EXPECT_EQ(opened, c.opens) << c.view << "," << c.region;
        if (c.opens) {
            EXPECT_EQ(mode8_list[c.view], c.region);
            EXPECT_EQ(mem[g_m8 + c.view * m8_len + m8_camera], 101);
        }
    }
    call_builtin(81, {9});  // stop_mode8
    EXPECT_EQ(mode8_list[9], -1);
    // Never-set environment colour: black fog at the first view.
    EXPECT_EQ(Pal.Light[15][200], find_color(0, 0, 0));
    EXPECT_EQ(Pal.Light[0][200], 200);
}

TEST(Mode8Builtins, LightLevelsAndFog) {
    load_test_world();
    struct {
        int32_t light, level;
    } cases[] = {{15, 0}, {0, 15}, {3, 12}, {16, 12}, {40, 12}, {-1, 0}};
    for (auto c : cases) {
        call_builtin(96, {2, -1, -1, c.light});  // set_sector_texture
        EXPECT_EQ(Regions.Entry[2]->Fade, c.level) << c.light;
        call_builtin(97, {2, out0, out1, out2});  // get_sector_texture
        EXPECT_EQ(word(out2), c.level) << c.light;
    }
    call_builtin(95, {100, 150});  // set_fog
    EXPECT_EQ(VPE_fog, 1);
    EXPECT_EQ(ActView->FogStart, 100 * U);
    EXPECT_EQ(ActView->FogRange, 200 * U);
    call_builtin(95, {10, 60});
    EXPECT_EQ(ActView->FogRange, 50 * U);
    call_builtin(95, {60, 60});
    EXPECT_EQ(VPE_fog, 0);
}

TEST(Mode8Builtins, EnvironmentColourBuildsTheLightTables) {
    gfxtest::need_storage();
    reset_mode8();
    call_builtin(100, {100, 50, -5});  // set_env_color, no world yet: only kept
    EXPECT_EQ(fr, 63);
    EXPECT_EQ(fg, 31);
    EXPECT_EQ(fb, 0);
    std::vector<uint8_t> bytes = korres::world_bytes(m8test::test_world());
    load_world_bytes(bytes.data(), bytes.size(), 0);
    uint8_t fog = static_cast<uint8_t>(find_color(63, 31, 0));
    EXPECT_EQ(Pal.Light[15][1], fog);  // built at the load
    EXPECT_EQ(Pal.Light[8][1], ghost[1 * 256 + fog]);
    EXPECT_EQ(ghost[5], 5);  // blends with colour 0 keep the other colour
    call_builtin(100, {0, 0, 100});
    EXPECT_EQ(Pal.Light[15][1], find_color(0, 0, 63));
}

TEST(Mode8Builtins, NothingHappensWithoutAWorld) {
    gfxtest::need_storage();
    reset_mode8();
    mem[out0] = 77;
    for (int n : {81, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99})
        EXPECT_EQ(call_builtin(n, {0, out0, out0, out0}), 0) << n;
    EXPECT_EQ(word(out0), 77);
    for (int32_t v : mode8_list) EXPECT_EQ(v, -1);
}

}  // namespace

// ---- objects of process records laid out by the test -------------------------

namespace {

constexpr int32_t first_record = 1065, record_len = 64;
int32_t rec(int k) { return first_record + k * record_len; }

// `count` live mode-8 process records in region 0 of the test world, each
// with its object.
void make_processes(int count) {
    load_test_world();
    iloc_len = record_len;
    id_init = first_record - record_len;
    id_start = first_record;
    id_end = rec(count - 1);
    for (int k = 0; k < count; k++) {
        std::fill(mem + rec(k), mem + rec(k) + record_len, 0);
        M(rec(k) + _status) = 2;
        M(rec(k) + _ctype) = 3;
        M(rec(k) + _x) = 40 + 40 * k;
        M(rec(k) + _y) = world_y_flip - 100;
        M(rec(k) + _height) = 48;
        M(rec(k) + _object) = create_object(rec(k));
        ASSERT_EQ(M(rec(k) + _object), k);
    }
}

// What advance and x_advance do for a mode-8 process, then the frame's read-back.
void advance(int32_t p, int32_t angle, int32_t distance, int times) {
    for (int k = 0; k < times; k++) _object_avance(p, angle, distance);
}

TEST(Mode8Objects, AdvanceStopsAtAWallAndReportsIt) {
    make_processes(1);
    const int32_t p = rec(0);
    M(p + _x) = 60;
    M(p + _radius) = 10;
    M(p + _wall) = M(p + _sector) = M(p + _next_sector) = -1;
    _object_data_input(p);
    advance(p, 180000, 30, 4);
    // radius + 10 from the wall at x = 0, through the table's sine of a
    // quarter turn (65535): just short of 20, and x is its integer part.
    EXPECT_EQ(M(p + _x), 19);
    EXPECT_EQ(M(p + _wall), 0);
    EXPECT_EQ(M(p + _sector), 0);
    EXPECT_EQ(M(p + _next_sector), -1);
    EXPECT_EQ(M(p + _z), 0);
    advance(p, 0, 5, 1);  // moving again forgets the wall
    EXPECT_EQ(M(p + _wall), -1);
    EXPECT_EQ(M(p + _x), 24);
}

TEST(Mode8Objects, AdvanceClimbsAStepAndChangesTheSector) {
    make_processes(1);
    const int32_t p = rec(0);
    M(p + _x) = 170;
    M(p + _y) = world_y_flip - 50;
    M(p + _radius) = 10;
    M(p + _step_height) = 32;
    advance(p, 0, 10, 5);
    EXPECT_GT(M(p + _x), 200);
    EXPECT_EQ(M(p + _sector), 1);
    EXPECT_EQ(M(p + _z), 20);
    EXPECT_EQ(M(p + _y), world_y_flip - 50);
}

TEST(Mode8Objects, ResolutionScalesTheMoveAndTheProcessKeepsItsHeading) {
    make_processes(1);
    const int32_t p = rec(0);
    M(p + _resolution) = 10;  // positions count tenths
    M(p + _x) = 1000;
    M(p + _y) = (world_y_flip - 100) * 10;
    M(p + _radius) = 10;
    _object_data_input(p);
    _object_avance(p, 90000, 300);  // 30 units up the screen
    EXPECT_EQ(M(p + _x), 1000);
    EXPECT_EQ(M(p + _y), (world_y_flip - 100) * 10 - 300);
    EXPECT_EQ(M(p + _angle), 0);
    EXPECT_NEAR(Objects.Entry[0]->Point->Y / 65536.0, 130, 0.01);
}

TEST(Mode8Objects, DestroyingRenumbersOnlyTheFirstProcessOfTheLastObject) {
    make_processes(3);
    M(rec(2) + _object) = 2;
    ObjectRec* last = Objects.Entry[2];
    M(rec(1) + _object) = 2;  // two processes name the last object
    _object_destroy(0);
    EXPECT_EQ(Objects.Number, 2);
    EXPECT_EQ(Objects.Entry[0], last);
    EXPECT_EQ(M(rec(0) + _object), -1);
    EXPECT_EQ(M(rec(1) + _object), 0);
    EXPECT_EQ(M(rec(2) + _object), 2);  // left naming a slot no longer in use
    EXPECT_EQ(Points.Number, 12 + 2);
}

TEST(Mode8Objects, CreationNudgesAxisAnglesAndClampsTheStep) {
    make_processes(1);
    struct {
        int32_t angle, heading, normalised;
    } cases[] = {{0, 1, 0},           {90000, 513, 90000},     {180000, 1025, 180000}, {270000, 1537, 270000},
                 {-90000, 1537, 270000}, {450000, 513, 90000}, {45000, 256, 45000},    {359999, 2047, 359999}};
    for (auto c : cases) {
        M(rec(0) + _angle) = c.angle;
        M(rec(0) + _step_height) = 5000;
        _object_data_input(rec(0));
        EXPECT_EQ(object_of(rec(0))->Angle, c.heading) << c.angle;
        EXPECT_EQ(M(rec(0) + _angle), c.normalised) << c.angle;
        EXPECT_EQ(M(rec(0) + _step_height), 4095);
    }
}

TEST(Mode8Objects, DirectionTablesPickAGraphicByWhereTheCameraIs) {
    make_processes(2);
    const int32_t table = 2000, obj = rec(0), cam = rec(1);
    // The process's graph keeps the choice for the last view: view 9.
    mode8_list[9] = 0;
    mem[g_m8 + 9 * m8_len + m8_camera] = cam;
    M(obj + _xgraph) = table;
    const int32_t four[] = {4, 10, 20, -30, 40};
    std::copy(std::begin(four), std::end(four), mem + table);
    struct {
        int32_t cx, cy, graph, mirrored;
    } cases[] = {
        {140, world_y_flip - 100, 40, 0},   // east of the object
        {-60, world_y_flip - 100, 20, 0},   // west
        {40, world_y_flip - 200, 30, 1},    // up the screen: a negative code mirrors
        {60, world_y_flip - 110, 0, -1},    // within 32 of it: nothing shown
    };
    for (auto c : cases) {
        M(cam + _x) = c.cx;
        M(cam + _y) = c.cy;
        _object_data_input(obj);
        EXPECT_EQ(M(obj + _graph), c.graph) << c.cx << "," << c.cy;
        if (c.mirrored >= 0) {
            EXPECT_EQ(M(obj + _flags) & 1, c.mirrored) << c.cx << "," << c.cy;
        }
    }
    M(cam + _x) = 140;
    M(cam + _y) = world_y_flip - 100;
    for (int32_t n : {0, 257}) {
        mem[table] = n;
        _object_data_input(obj);
        EXPECT_EQ(M(obj + _graph), 0) << n;
    }
    mem[table] = 4;
    M(obj + _window_mask) = 2;  // shown in view 1 only: view 9 gives nothing
    _object_data_input(obj);
    EXPECT_EQ(M(obj + _graph), 0);
}

}  // namespace
