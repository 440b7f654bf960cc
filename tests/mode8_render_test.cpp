// The mode-8 renderer: what a camera sees of walls, openings, steps, floors,
// ceilings, the sky, fog and objects, and that nothing is drawn outside the
// view whatever the world holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/mem.h"
#include "mode8/mode8.h"
#include "tests/harness.h"
#include "tests/mode8_world.h"
#include "tools/res/files.h"
#include "tools/res/sample_world.h"

using namespace kor;

namespace {

constexpr int32_t U = 65536;
constexpr int W = 320, H = 200;
// Colours of the plain textures.
constexpr uint8_t wall_c = 10, floor_c = 20, ceil_c = 30, top_c = 11, bottom_c = 12, far_c = 13,
                  far_floor_c = 21, far_ceil_c = 31, sprite_c = 60;

std::vector<std::unique_ptr<uint8_t[]>> pixels;  // kept while the test's world lives

// A texture of one colour (size x size) or a picture (rows x columns).
PicRec* plain(uint8_t colour, int16_t width = 16, int16_t height = 16, int16_t shift = 4) {
    PicRec* p = AddEntry(Pics);
    *p = PicRec{};
    p->Code = 900 + Pics.Number;
    p->Width = width;
    p->Height = height;
    p->Shift = shift;
    p->CenterA = static_cast<int16_t>(width - 1);
    p->CenterB = static_cast<int16_t>(height / 2);
    pixels.push_back(std::make_unique<uint8_t[]>(static_cast<size_t>(width) * std::max(width, height)));
    std::memset(pixels.back().get(), colour, static_cast<size_t>(width) * std::max(width, height));
    p->Data = pixels.back().get();
    return p;
}

// Loads a world; false when the loader refused it.
bool load(const korres::World& w) {
    reset_mode8();
    pixels.clear();
    std::vector<uint8_t> bytes = korres::world_bytes(w);
    load_world_bytes(bytes.data(), bytes.size(), 0);
    VPE_Config(320, 240);  // 4:3: square pixels
    set_fog_table(0, 0, 0, 0);
    return error_vpe == 0 && Regions.Number > 0;
}

korres::WorldRegion region(int16_t floor, int16_t ceiling) {
    korres::WorldRegion r;
    r.floor = floor;
    r.ceiling = ceiling;
    return r;
}
korres::WorldWall wall(int16_t p1, int16_t p2, int16_t front, int16_t back, int32_t type) {
    korres::WorldWall x;
    x.p1 = p1;
    x.p2 = p2;
    x.front = front;
    x.back = back;
    x.type = type;
    return x;
}

// Two rooms side by side along x: room 0 from x 0 to 400, room 1 from 400
// to 800, y from -400 to 400, walls clockwise around their rooms. The wall
// between them (wall 1) is an opening of `type`.
korres::World two_rooms(int16_t floor1, int16_t ceil1, int32_t type) {
    korres::World w;
    w.points = {{0, 0, -400}, {0, 0, 400}, {0, 400, 400}, {0, 400, -400}, {0, 800, 400}, {0, 800, -400}};
    w.regions = {region(0, 100), region(floor1, ceil1)};
    w.walls = {wall(0, 1, 0, -1, 2), wall(2, 3, 0, 1, type), wall(3, 0, 0, -1, 2), wall(1, 2, 0, -1, 2),
               wall(2, 4, 1, -1, 2), wall(4, 5, 1, -1, 2),   wall(5, 3, 1, -1, 2)};
    return w;
}

// Plain textures everywhere: room 0 walls wall_c, its floor and ceiling;
// room 1 likewise in its own colours; the opening's upper and lower parts.
void paint_rooms(bool sky_over_room0 = false) {
    RegionRec* r0 = Regions.Entry[0];
    RegionRec* r1 = Regions.Entry[1];
    r0->FloorTex = plain(floor_c);
    r0->CeilTex = sky_over_room0 ? nullptr : plain(ceil_c);
    r1->FloorTex = plain(far_floor_c);
    r1->CeilTex = plain(far_ceil_c);
    PicRec* near = plain(wall_c);
    PicRec* far = plain(far_c);
    for (int32_t k = 0; k < Walls.Number; k++) {
        WallRec* w = Walls.Entry[k];
        w->MidTex = w->Front == r0 ? near : far;
    }
    Walls.Entry[1]->TopTex = plain(top_c);
    Walls.Entry[1]->BotTex = plain(bottom_c);
    Walls.Entry[1]->MidTex = Walls.Entry[1]->Type & 1 ? nullptr : near;
}

// A camera object at (x, y) facing engine angle `angle`.
ObjectRec* camera(int32_t x, int32_t y, int16_t angle = 0) {
    ObjectRec* o = AddEntry(Objects);
    PointRec* p = AddEntry(Points);
    *o = ObjectRec{};
    *p = PointRec{};
    p->Stamp = -1;
    o->Point = p;
    p->X = x * U;
    p->Y = y * U;
    o->Angle = angle;
    o->Wall = o->Region = o->NextRegion = -1;
    SetObjRegion(o, FindRegion(p->X, p->Y));
    return o;
}

struct Frame {
    int width, height, pitch;
    std::vector<uint8_t> px;
    uint8_t at(int x, int y) const { return px[static_cast<size_t>(y) * pitch + x]; }
    // Rows of column x holding colour c.
    int rows_of(int x, uint8_t c) const {
        int n = 0;
        for (int y = 0; y < height; y++) n += at(x, y) == c;
        return n;
    }
    // First row of column x holding colour c, or -1.
    int first(int x, uint8_t c) const {
        for (int y = 0; y < height; y++)
            if (at(x, y) == c) return y;
        return -1;
    }
};

// Renders the view of `cam` with eye height `eye` (the camera's eye is 16
// higher) into a frame of its own, every pixel 255 before.
Frame render(ObjectRec* cam, int32_t eye = 34, int look = 0, int width = W, int height = H) {
    Frame f{width, height, width, std::vector<uint8_t>(static_cast<size_t>(width) * height, 255)};
    SetActiveView(eye, cam, width, height, f.px.data(), width);
    SetViewDir(ActView, 0, look);
    VPE_Render();
    return f;
}

// The row of height h (world units) seen at depth d from eye height e.
double row_of(double h, double d, double e) {
    double scale = ActView->FocalY / 65536.0 / d;
    return ActView->Horizon + scale * (e - h);
}

TEST(Mode8Render, ProjectionConstantsAndHorizon) {
    load(two_rooms(0, 100, 1));
    ObjectRec* cam = camera(100, 0);
    render(cam);
    EXPECT_EQ(ActView->FocalX, 160 * 90203);
    EXPECT_EQ(ActView->FocalY, ActView->FocalX);  // 4:3
    EXPECT_NEAR(ActView->FovTan / 65536.0, std::tan(36 * M_PI / 180), 1e-3);
    EXPECT_EQ(ActView->Horizon, 99);
    EXPECT_EQ(ActView->EyeZ, 50 * U);
    render(cam, 34, 128);
    EXPECT_EQ(ActView->Horizon, (255 * 200) >> 8);
}

// A camera 300 units from a flat wall, looking straight at it: every column
// shows ceiling, wall and floor at the rows the projection gives.
TEST(Mode8Render, FlatWallAtAKnownDistance) {
    load(two_rooms(0, 100, 0));
    paint_rooms();
    ObjectRec* cam = camera(100, 0);
    Frame f = render(cam);
    const double yc = row_of(100, 300, 50), yf = row_of(0, 300, 50);
    for (int x = 0; x < W; x++) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(f.first(x, wall_c), yc, 1.0);
        EXPECT_NEAR(f.rows_of(x, wall_c), yf - yc, 1.0);
        EXPECT_EQ(f.rows_of(x, ceil_c) + f.rows_of(x, wall_c) + f.rows_of(x, floor_c), H);
        EXPECT_EQ(f.at(x, 0), ceil_c);
        EXPECT_EQ(f.at(x, H - 1), floor_c);
    }
    // Nearer, the wall grows; looking up moves it down the screen.
    Frame near = render(camera(250, 0));
    EXPECT_NEAR(near.rows_of(W / 2, wall_c), row_of(0, 150, 50) - row_of(100, 150, 50), 1.0);
    Frame up = render(cam, 34, 60);
    EXPECT_NEAR(up.first(W / 2, wall_c), ActView->Horizon + (yc - 99), 1.0);
}

// A see-through opening into a room with floor 20 and ceiling 80: the upper
// and lower parts of the opening, then the far room's ceiling, wall and floor.
TEST(Mode8Render, PortalShowsTheRegionBehindAtItsHeights) {
    load(two_rooms(20, 80, 1));
    paint_rooms();
    Frame f = render(camera(100, 0));
    const int x = W / 2;
    EXPECT_NEAR(f.rows_of(x, top_c), row_of(80, 300, 50) - row_of(100, 300, 50), 1.0);
    EXPECT_NEAR(f.rows_of(x, bottom_c), row_of(0, 300, 50) - row_of(20, 300, 50), 1.0);
    EXPECT_NEAR(f.first(x, far_c), row_of(80, 700, 50), 1.0);
    EXPECT_NEAR(f.rows_of(x, far_c), row_of(20, 700, 50) - row_of(80, 700, 50), 1.0);
    EXPECT_NEAR(f.first(x, far_ceil_c), row_of(80, 300, 50), 1.0);
    EXPECT_NEAR(f.rows_of(x, far_ceil_c), row_of(80, 700, 50) - row_of(80, 300, 50), 1.0);
    EXPECT_NEAR(f.rows_of(x, far_floor_c), row_of(20, 300, 50) - row_of(20, 700, 50), 1.0);
    EXPECT_EQ(f.rows_of(x, wall_c), 0);
    EXPECT_EQ(f.rows_of(x, 255), 0);
    // Standing exactly on the opening's line, the camera still sees beyond.
    ObjectRec* on_line = camera(400, 0, 100);
    ClearObjRegion(on_line);
    SetObjRegion(on_line, Regions.Entry[0]);
    Frame beyond = render(on_line);
    EXPECT_GT(beyond.rows_of(W / 2, far_c), 0);
    EXPECT_EQ(beyond.rows_of(W / 2, 255), 0);
    // From the far room the opening is seen from its back: the near room
    // shows through it, the lower and upper parts face the other way.
    Frame back = render(camera(700, 0, 1024));
    EXPECT_GT(back.rows_of(W / 2, wall_c), 0);
    EXPECT_EQ(back.rows_of(W / 2, top_c) + back.rows_of(W / 2, bottom_c), 0);
    EXPECT_EQ(back.rows_of(W / 2, 255), 0);
    // A solid middle hides the room behind.
    load(two_rooms(20, 80, 0));
    paint_rooms();
    Frame solid = render(camera(100, 0));
    EXPECT_EQ(solid.rows_of(x, far_c), 0);
    EXPECT_NEAR(solid.rows_of(x, wall_c), row_of(20, 300, 50) - row_of(80, 300, 50), 1.0);
}

// A step up of 30 seen from below: its riser is the lower part of the
// opening; seen from the far room looking back, the step down shows none.
TEST(Mode8Render, StepSeenFromBelowAndAbove) {
    load(two_rooms(30, 100, 1));
    paint_rooms();
    Frame below = render(camera(100, 0));
    EXPECT_NEAR(below.rows_of(W / 2, bottom_c), row_of(0, 300, 50) - row_of(30, 300, 50), 1.0);
    EXPECT_EQ(below.rows_of(W / 2, top_c), 0);
    Frame above = render(camera(700, 0, 1024), 60);
    EXPECT_EQ(above.rows_of(W / 2, bottom_c), 0);
    EXPECT_GT(above.rows_of(W / 2, floor_c), 0);  // the lower room's floor beyond the edge
    EXPECT_GT(above.rows_of(W / 2, wall_c), 0);
}

// A region without a ceiling texture shows the sky: each screen column
// takes the panorama column its heading gives.
TEST(Mode8Render, SkyColumnsFollowTheHeading) {
    load(two_rooms(0, 100, 0));
    paint_rooms(true);
    // A panorama 682 columns wide (one per angle unit), 64 rows, column c
    // in colour 100 + c % 100.
    PicRec* sky = plain(0, 64, 682);
    for (int c = 0; c < 682; c++) std::memset(sky->Data + c * 64, 100 + c % 100, 64);
    Gen.Back = sky;
    Gen.BackScale = FixQuot(682 * U, 682 * U);
    for (int16_t angle : {0, 300, 1500}) {
        SCOPED_TRACE(angle);
        Frame f = render(camera(100, 0, angle));
        int32_t start = (-angle - 205) % 682;
        if (start < 0) start += 682;
        for (int x : {0, 1, 100, 319}) {
            int32_t column =
                static_cast<int32_t>((int64_t{start} * U + int64_t{x} * ActView->BackStep) >> 16) % 682;
            EXPECT_EQ(f.at(x, 0), 100 + column % 100) << x;
        }
        EXPECT_EQ(f.rows_of(W / 2, ceil_c), 0);
    }
}

// Fog: light table k paints colour 100 + k; with a fog range of 100 units
// a wall 300 away is at level 3, one 700 away at level 7.
TEST(Mode8Render, FogLevelsAtTwoDistances) {
    for (int32_t type : {0, 1}) {
        load(two_rooms(0, 100, type));
        paint_rooms();
        for (int k = 0; k < 16; k++) std::memset(Pal.Light[k], 100 + k, 256);
        VPE_fog = 1;
        ActView->FogStart = 0;
        ActView->FogRange = 100 * U;
        Frame f = render(camera(100, 0));
        const int x = W / 2, y = static_cast<int>(row_of(50, type ? 700 : 300, 50));
        EXPECT_EQ(f.at(x, y), type ? 107 : 103);
        VPE_fog = 0;
    }
}

// An object in front of a wall shows; behind a solid opening it does not,
// behind a see-through one it does, clipped to the opening.
TEST(Mode8Render, ObjectInFrontOfAndBehindAWall) {
    for (int32_t type : {0, 1}) {
        SCOPED_TRACE(type);
        load(two_rooms(0, 100, type));
        paint_rooms();
        PicRec* pic = plain(sprite_c, 40, 20);  // 40 rows, 20 columns
        ObjectRec* front = camera(300, 0);
        front->Pic = pic;
        ObjectRec* behind = camera(500, 100);
        behind->Pic = pic;
        Frame f = render(camera(100, 0));
        // The front one: 20 units wide and 40 high, feet on the floor, 200 away.
        const double scale = ActView->FocalY / 65536.0 / 200;
        EXPECT_NEAR(f.rows_of(W / 2, sprite_c), 40 * scale, 1.0);
        EXPECT_NEAR(f.first(W / 2, sprite_c), row_of(40, 200, 50), 1.0);
        int columns = 0;
        for (int x = 0; x < W; x++) columns += f.at(x, static_cast<int>(row_of(20, 200, 50))) == sprite_c;
        EXPECT_NEAR(columns, 20 * scale, 2.0);
        // The one behind the wall, 400 away and 100 to the left.
        const int bx = static_cast<int>(160 - 100 * ActView->FocalX / 65536.0 / 400);
        EXPECT_EQ(f.rows_of(bx, sprite_c) > 0, type == 1);
    }
}

// Two views of one world in two rectangles of one screen: each is drawn
// inside its own rectangle only, exactly as when drawn alone.
TEST(Mode8Render, TwoViewsAtOnceStayInTheirRectangles) {
    load(two_rooms(20, 80, 1));
    paint_rooms(true);
    ObjectRec* a = camera(100, 0);
    ObjectRec* b = camera(700, -100, 900);
    Frame alone_a = render(a, 34, 0, 150, 100);
    Frame alone_b = render(b, 20, -40, 120, 90);
    const int pitch = 320;
    std::vector<uint8_t> screen(pitch * 200, 255);
    SetActiveView(34, a, 150, 100, screen.data() + 10 * pitch + 5, pitch);
    SetViewDir(ActView, 0, 0);
    VPE_Render();
    SetActiveView(20, b, 120, 90, screen.data() + 100 * pitch + 180, pitch);
    SetViewDir(ActView, 0, -40);
    VPE_Render();
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < pitch; x++) {
            uint8_t c = screen[y * pitch + x];
            if (x >= 5 && x < 155 && y >= 10 && y < 110)
                ASSERT_EQ(c, alone_a.at(x - 5, y - 10)) << x << "," << y;
            else if (x >= 180 && x < 300 && y >= 100 && y < 190)
                ASSERT_EQ(c, alone_b.at(x - 180, y - 100)) << x << "," << y;
            else
                ASSERT_EQ(c, 255) << x << "," << y;
        }
}

// Worlds no editor would make: huge and inverted heights, zero-length and
// crossing walls, regions whose openings loop, objects everywhere. The view
// sits in a larger screen whose border must stay untouched.
TEST(Mode8Render, HostileWorldsNeverDrawOutsideTheView) {
    std::mt19937 rng(20);
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 60; round++) {
        korres::World w;
        int np = any(3, 12), nr = any(1, 6);
        for (int k = 0; k < np; k++) w.points.push_back({0, any(-600, 600), any(-600, 600)});
        for (int k = 0; k < nr; k++) {
            int16_t f = static_cast<int16_t>(any(-32768, 32767)),
                    c = static_cast<int16_t>(any(-32768, 32767));
            if (round % 3 == 0)
                f = static_cast<int16_t>(any(-50, 50)), c = static_cast<int16_t>(any(-50, 200));
            w.regions.push_back(region(f, c));
        }
        int nw = any(1, 20);
        for (int k = 0; k < nw; k++) {
            int16_t back = static_cast<int16_t>(any(-1, nr - 1));
            w.walls.push_back(wall(static_cast<int16_t>(any(0, np - 1)), static_cast<int16_t>(any(0, np - 1)),
                                   static_cast<int16_t>(any(0, nr - 1)), back, any(0, 15)));
        }
        if (!load(w)) continue;
        for (int32_t k = 0; k < Regions.Number; k++) {
            Regions.Entry[k]->FloorTex = k % 2 ? plain(floor_c) : nullptr;
            Regions.Entry[k]->CeilTex = k % 3 ? plain(ceil_c, 64, 64, 6) : nullptr;
        }
        for (int32_t k = 0; k < Walls.Number; k++) {
            Walls.Entry[k]->MidTex = k % 2 ? plain(wall_c) : nullptr;
            Walls.Entry[k]->TopTex = plain(top_c, 32, 8, 5);
            Walls.Entry[k]->BotTex = k % 3 ? plain(bottom_c, 2, 2, 1) : nullptr;
            Walls.Entry[k]->TexX = any(-30000, 30000) * U;
        }
        const int vw = any(1, 200), vh = any(1, 150), pitch = 260;
        std::vector<uint8_t> screen(pitch * 200, 7);
        for (int cam = 0; cam < 6; cam++) {
            ObjectRec* o = AddEntry(Objects);
            PointRec* p = AddEntry(Points);
            *o = ObjectRec{};
            *p = PointRec{};
            p->Stamp = -1;
            o->Point = p;
            p->X = any(-700, 700) * U;
            p->Y = any(-700, 700) * U;
            o->Angle = static_cast<int16_t>(any(0, 2047));
            o->DrawZ = wmul(any(-40000, 40000), U);
            o->Pic = plain(sprite_c, static_cast<int16_t>(any(1, 90)), static_cast<int16_t>(any(1, 90)));
            o->Pic->CenterA = static_cast<int16_t>(any(-100, 100));
            o->Mirror = static_cast<uint8_t>(any(0, 1));
            RegionRec* r = FindRegion(p->X, p->Y);
            if (!r) r = Regions.Entry[any(0, Regions.Number - 1)];
            SetObjRegion(o, r);
            SetActiveView(any(8, 3000), o, vw, vh, screen.data() + 20 * pitch + 30, pitch);
            SetViewDir(ActView, 0, any(-127, 128));
            VPE_Render();
        }
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < pitch; x++) {
                const bool inside = x >= 30 && x < 30 + vw && y >= 20 && y < 20 + vh;
                ASSERT_TRUE(inside || screen[y * pitch + x] == 7) << round << ": " << x << "," << y;
            }
    }
}

// ---- the example ------------------------------------------------------------------

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

// Two views of one camera in two clip regions, drawn by the frame cycle:
// each fills its rectangle, the second looks higher, the rest of the
// screen keeps its background.
TEST(Mode8Frame, TwoViewsInTheirRegions) {
    const std::string wld = kortest::write_temp("views.wld", korres::world_bytes(korres::sample_world()));
    const std::string fpg = kortest::write_temp("views.fpg", korres::sample_fpg());
    const std::string source = ".global fpg\nprogram main\n  npar 0\n  priv\n  push fpg\n  push \"" + fpg +
                               "\"\n  fun load_fpg\n  asipop\n  push \"" + wld +
                               "\"\n  pushg fpg\n  funp load_wld\n"
                               "  push4 1, 10, 20, 140\n  push 100\n  funp define_region\n"
                               "  push4 2, 170, 20, 140\n  push 100\n  funp define_region\n"
                               "  leal ctype\n  push 3\n  asipop\n  leal x\n  push 100\n  asipop\n"
                               "  leal y\n  push 30008\n  asipop\n  leal height\n  push 64\n  asipop\n"
                               "  pushl id\n  push 0\n  push 1\n  funp start_mode8\n"
                               "  pushl id\n  push 1\n  push 2\n  funp start_mode8\n"
                               "  push m8+7\n  push 60\n  asipop\n"
                               "show:\n  frame\n  jmp show\n";
    const std::string program = kortest::write_temp("views.kor", kortest::assemble(source));
    const std::string shot = kortest::temp_dir() + "/views.png";
    std::vector<std::string> options = kortest::quiet;
    options.insert(options.end(), {"--frames", "4", "--dump-frame", "3:" + shot});
    kortest::run_file(program, options);
    korres::Image frame;
    std::string error;
    ASSERT_TRUE(korres::read_png(shot, frame, error)) << error;
    ASSERT_EQ(frame.width, 320);
    auto px = [&](int x, int y) { return frame.pixels[static_cast<size_t>(y) * frame.width + x]; };
    int inside_black = 0, differ = 0;
    for (int y = 0; y < frame.height; y++)
        for (int x = 0; x < frame.width; x++) {
            const bool one = x >= 10 && x < 150 && y >= 20 && y < 120,
                       two = x >= 170 && x < 310 && y >= 20 && y < 120;
            if (!one && !two) {
                ASSERT_EQ(px(x, y), 0) << x << "," << y;
            } else {
                inside_black += px(x, y) == 0;
            }
            if (one) differ += px(x, y) != px(x + 160, y);
        }
    EXPECT_LT(inside_black, 140);  // a view leaves no hole
    EXPECT_GT(differ, 1000);       // the second view looks up
}

// The tool writes the sample world and its graphics file: every texture,
// the sky and both sprites the world and the example name.
TEST(Mode8Golden, ToolWritesTheSampleWorld) {
    const std::string dir = kortest::temp_dir();
    ASSERT_EQ(kortest::run_command(std::string(KOR_RES_BINARY) + " sample-world " + dir + "/s.wld " + dir +
                                   "/s.fpg"),
              0);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(korres::read_file(dir + "/s.wld", bytes));
    korres::World w;
    std::string error;
    ASSERT_TRUE(korres::read_world(bytes, w, error)) << error;
    EXPECT_EQ(w.regions.size(), 4u);
    EXPECT_EQ(w.back_tex, korres::sample_sky);
    korres::Contents c;
    ASSERT_TRUE(korres::read_contents(dir + "/s.fpg", c, error)) << error;
    ASSERT_EQ(c.graphics.size(), 8u);
    for (size_t k = 0; k < c.graphics.size(); k++) EXPECT_EQ(c.graphics[k].code, static_cast<int32_t>(k + 1));
}

// The mode-8 example walks four steps into the hall and turns a little
// left; its 30th frame is compared with tests/data/golden/mode8.png by the
// hash of its pixels. Run with KOR_UPDATE_GOLDEN=1 to rewrite both after an
// intended change.
TEST(Mode8Golden, ExampleWalksAndShowsItsWorld) {
    std::ifstream in(std::string(KOR_TEST_DATA) + "/../../examples/mode8.kasm");
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(source.empty());
    const std::string wld = kortest::write_temp("mode8.wld", korres::world_bytes(korres::sample_world()));
    const std::string fpg = kortest::write_temp("mode8.fpg", korres::sample_fpg());
    source =
        replaced(replaced(source, "\"mode8.wld\"", "\"" + wld + "\""), "\"mode8.fpg\"", "\"" + fpg + "\"");
    const std::string program = kortest::write_temp("mode8.kor", kortest::assemble(source));
    const std::string keys = kortest::write_temp("keys.txt", {});
    std::ofstream(keys) << "3 down up\n7 up up\n8 down left\n12 up left\n";
    const std::string shot = kortest::temp_dir() + "/mode8.png";
    std::vector<std::string> options = kortest::quiet;
    options.insert(options.end(), {"--frames", "31", "--input", keys, "--dump-frame", "30:" + shot});
    kortest::run_file(program, options);
    EXPECT_EQ(kortest::global(1), 4);  // four turns left
    EXPECT_EQ(M(id_start + _x), 100 + 4 * 8);
    EXPECT_EQ(M(id_start + _ctype), 3);
    EXPECT_NE(M(id_start + _object), -1);

    korres::Image frame;
    std::string error;
    ASSERT_TRUE(korres::read_png(shot, frame, error)) << error;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(fnv1a(frame.pixels)));
    const std::string dir = std::string(KOR_TEST_DATA) + "/golden";
    if (std::getenv("KOR_UPDATE_GOLDEN")) {
        std::filesystem::copy_file(shot, dir + "/mode8.png",
                                   std::filesystem::copy_options::overwrite_existing);
        std::ofstream(dir + "/mode8.hash") << text << "\n";
    }
    std::string expected;
    std::ifstream(dir + "/mode8.hash") >> expected;
    EXPECT_EQ(expected, text) << "compare " << shot << " with " << dir << "/mode8.png";
}

}  // namespace
