// The mode-8 world: loading and refusing world files, the region under a
// point, objects meeting walls, steps and openings, and the built-ins and
// the per-frame exchange as programs see them.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/mem.h"
#include "lib/graphics.h"
#include "lib/loaders.h"
#include "mode8/mode8.h"
#include "tests/harness.h"
#include "tests/mode8_world.h"

using namespace kor;

namespace {

constexpr int32_t U = 65536;

void load(const korres::World& w) {
    reset_mode8();
    std::vector<uint8_t> bytes = korres::world_bytes(w);
    load_world_bytes(bytes.data(), bytes.size(), 0);
}

int32_t region_index(int32_t x, int32_t y) {
    RegionRec* r = FindRegion(x, y);
    return r ? r->Index : -1;
}

// An object standing at (x, y) in world units.
ObjectRec* place(int32_t x, int32_t y, int32_t radius = 10, int32_t height = 48, int32_t step = 32) {
    ObjectRec* o = AddEntry(Objects);
    PointRec* p = AddEntry(Points);
    *o = ObjectRec{};
    *p = PointRec{};
    o->Point = p;
    p->X = x * U;
    p->Y = y * U;
    o->Radius = radius * U;
    o->Height = height * U;
    o->Step = step * U;
    o->Wall = o->Region = o->NextRegion = -1;
    SetObjRegion(o, FindRegion(p->X, p->Y));
    return o;
}

// Moves an object `frames` times by `distance` along engine angle `angle`.
void walk(ObjectRec* o, int16_t angle, int32_t distance, int frames) {
    for (int k = 0; k < frames; k++) {
        o->Angle = angle;
        o->Speed = distance * U;
        DoObjectUpdate(o);
    }
}

double units(int32_t v) { return v / 65536.0; }

TEST(Mode8World, LoadsCountsLinksAndFixedPointValues) {
    korres::World w = m8test::test_world();
    w.points[6].link = 7;
    w.regions[1].ref_a = 2;
    w.walls[4].spare40 = 3;
    w.kept[3] = 90;
    load(w);
    EXPECT_EQ(error_vpe, 0);
    EXPECT_EQ(vpe_inicializada, 1);
    EXPECT_EQ(Points.Number, 12);
    EXPECT_EQ(Regions.Number, 5);
    EXPECT_EQ(Walls.Number, 16);
    ASSERT_EQ(flags.size(), 2u);
    EXPECT_EQ(flags[0].X, 50 * U);
    EXPECT_EQ(flags[0].Number, 7);
    EXPECT_EQ(Points.Entry[3]->X, 200 * U);
    EXPECT_EQ(Points.Entry[3]->Y, 200 * U);
    EXPECT_EQ(Points.Entry[3]->Stamp, -1);
    EXPECT_EQ(Points.Entry[6]->Link, Points.Entry[7]);
    EXPECT_EQ(Points.Entry[7]->Link, nullptr);
    EXPECT_EQ(Regions.Entry[1]->FloorH, 20 * U);
    EXPECT_EQ(Regions.Entry[1]->RefA, Regions.Entry[2]);
    EXPECT_EQ(Regions.Entry[1]->RefB, nullptr);
    EXPECT_EQ(Walls.Entry[0]->Length, 200 * U);
    EXPECT_EQ(Walls.Entry[4]->Spare40, 3 * U);
    EXPECT_EQ(Walls.Entry[4]->Back, Regions.Entry[1]);
    EXPECT_EQ(Walls.Entry[0]->Back, nullptr);
    EXPECT_STREQ(Gen.Name, "test world");
    EXPECT_EQ(Gen.Kept[3], 512 * U);
    // No sky graphic: the blank 2 x 2 picture, scaled 2/682.
    ASSERT_NE(Gen.Back, nullptr);
    EXPECT_EQ(Gen.Back->Code, -1);
    EXPECT_EQ(Gen.BackScale, FixQuot(2 * U, 682 * U));
    ASSERT_NE(ActView, nullptr);
    EXPECT_EQ(ActView->FogRange, 100 * U);
    for (int32_t v : mode8_list) EXPECT_EQ(v, -1);
}

TEST(Mode8World, TwoSidedWallsAreListedUnderBothRegionsInFileOrder) {
    load(m8test::test_world());
    auto walls_of = [](int n) {
        std::vector<int> out;
        const RegionRec* r = Regions.Entry[n];
        for (int32_t k = 0; k < r->NumWalls; k++) out.push_back(r->WallList[k]->Index);
        return out;
    };
    EXPECT_EQ(walls_of(0), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(walls_of(1), (std::vector<int>{4, 6, 7, 8}));
    EXPECT_EQ(walls_of(2), (std::vector<int>{3, 6, 9, 10}));
    EXPECT_EQ(walls_of(3), (std::vector<int>{1, 11, 12, 13}));
    EXPECT_EQ(walls_of(4), (std::vector<int>{2, 13, 14, 15}));
    EXPECT_EQ(NumWallPtrs, 22);
}

TEST(Mode8World, DamagedFilesLeaveAnEmptyWorldWithError160) {
    const std::vector<uint8_t> good = korres::world_bytes(m8test::test_world());
    auto with = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> f = good;
        std::copy(bytes.begin(), bytes.end(), f.begin() + static_cast<std::ptrdiff_t>(at));
        return f;
    };
    const size_t zone = 12, points = zone + 12, regions = points + 12 * 16, walls = regions + 5 * 36;
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"version byte 2", with(6, {2})},
        {"cut in the magic", std::vector<uint8_t>(good.begin(), good.begin() + 5)},
        {"cut in the general block", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"editor block past the end", with(8, {0xFF, 0xFF, 0, 0})},
        {"negative editor length", with(8, {0, 0, 0, 0x80})},
        {"negative point count", with(zone + 4, {0xFF, 0xFF})},
        {"more flags than the table", with(zone + 10, {0xE9, 0x03})},
        {"point link past the points", with(points + 14, {12, 0})},
        {"region reference past the regions", with(regions + 8, {5, 0})},
        {"wall end past the points", with(walls + 4, {12, 0})},
        {"wall with a negative point", with(walls + 6, {0xFF, 0xFF})},
        {"wall without a front region", with(walls + 8, {0xFF, 0xFF})},
        {"wall back past the regions", with(walls + 10, {5, 0})},
    };
    for (const Case& c : cases) {
        reset_mode8();
        load_world_bytes(c.file.data(), c.file.size(), 0);
        EXPECT_EQ(error_vpe, 160) << c.what;
        EXPECT_EQ(vpe_inicializada, 1) << c.what;
        EXPECT_EQ(Points.Number + Regions.Number + Walls.Number, 0) << c.what;
        EXPECT_TRUE(flags.empty()) << c.what;
    }
}

TEST(Mode8World, AWorldWithoutWallsLoads) {
    korres::World w;
    w.regions.resize(1);
    load(w);
    EXPECT_EQ(error_vpe, 0);
    EXPECT_EQ(Regions.Entry[0]->NumWalls, 0);
    EXPECT_EQ(FindRegion(0, 0), nullptr);
}

TEST(Mode8Fixed, TablesAndRoutines) {
    LoadMath();
    EXPECT_EQ(FixSin(0), 0);
    EXPECT_EQ(FixCos(0), 65536);
    EXPECT_EQ(FixSin(512), 65535);  // sin of a quarter turn of the single-precision turn
    EXPECT_EQ(FixSin(2048 + 512), FixSin(512));
    EXPECT_EQ(ITanTable[512], 0);
    EXPECT_EQ(ITanTable[0], -0xFFFFFF);
    EXPECT_EQ(FixQuot(5, 0), 5);
    EXPECT_EQ(FixQuot(1, 2), 32768);
    EXPECT_EQ(FixMul(-3 * U, U / 2), -98304);
    EXPECT_EQ(LongSqrt(0), 0u);
    EXPECT_EQ(LongSqrt(1), 1u);
    EXPECT_EQ(LongSqrt(2), 2u);
    EXPECT_EQ(LongSqrt(4), 2u);
    EXPECT_EQ(LongSqrt(40000), 200u);
    EXPECT_EQ(LongSqrt(0xFFFFFFFFu), 65536u);
    EXPECT_EQ(FixDist(0, 0, 30, -40), 55);
    // Angles of the axes and the diagonals, in 16.16 angle units.
    EXPECT_EQ(FixITan(U, 0), 0);
    EXPECT_EQ(FixITan(0, U), 0x2000000);
    EXPECT_EQ(FixITan(-U, 0), 0x4000000);
    EXPECT_EQ(FixITan(0, -U), 0x6000000);
    EXPECT_EQ(FixITan(U, U) >> 16, 255);  // the table's last entry is short of 45 degrees
    EXPECT_EQ(FixITan(U, -U) >> 16, 1792);
    EXPECT_EQ(FixITan(0, 0), 0);
}

TEST(Mode8Movement, FindRegionOnEitherSideOfAWallAndOnSharedVertices) {
    load(m8test::test_world());
    struct {
        int32_t x, y, region;
    } cases[] = {
        {100, 100, 0}, {199, 50, 0},  {201, 50, 1},  {201, 150, 2}, {250, 100, 1},  // a point on an edge goes below
        {50, 250, 3},  {150, 250, 4}, {100, 250, 4}, {100, 200, 0}, {0, 100, 0},
        {-1, 100, -1}, {350, 50, -1}, {150, 301, -1},
    };
    for (auto c : cases) EXPECT_EQ(region_index(c.x * U, c.y * U), c.region) << c.x << "," << c.y;
    // Differences that do not fit 32 bits wrap (a fuzzed world found the negation).
    EXPECT_EQ(region_index(0, INT32_MIN), -1);
}

TEST(Mode8Movement, AnImpassableWallStopsTheObjectBesideIt) {
    load(m8test::test_world());
    ObjectRec* o = place(60, 100);
    walk(o, 1024, 30, 4);  // west into the outer wall
    EXPECT_NEAR(units(o->Point->X), 20, 0.01);  // radius + 10
    EXPECT_NEAR(units(o->Point->Y), 100, 0.1);   // the table's sine of a quarter turn is 65535
    EXPECT_EQ(o->Wall, 0);
    EXPECT_EQ(o->NextRegion, -1);
    EXPECT_EQ(o->Region, 0);
}

TEST(Mode8Movement, SlidesAlongAWallMetAtAnAngle) {
    load(m8test::test_world());
    ObjectRec* o = place(40, 100);
    walk(o, 1024 - 256, 10, 5);  // north-west, 45 degrees into the west wall
    EXPECT_NEAR(units(o->Point->X), 20, 0.01);
    EXPECT_GT(units(o->Point->Y), 130);  // kept going north along it
}

TEST(Mode8Movement, ClimbsAStepUpToItsStepHeightOnly) {
    load(m8test::test_world());
    ObjectRec* low = place(170, 50, 10, 48, 32);  // region 1's floor is 20 up
    walk(low, 0, 10, 6);
    EXPECT_EQ(low->InRegion->Index, 1);
    EXPECT_EQ(low->Z, 20 * U);
    EXPECT_GT(units(low->Point->X), 200);

    ObjectRec* short_legs = place(170, 50, 10, 48, 16);
    walk(short_legs, 0, 10, 6);
    EXPECT_EQ(short_legs->InRegion->Index, 0);
    EXPECT_EQ(short_legs->Z, 0);
    EXPECT_NEAR(units(short_legs->Point->X), 180, 0.01);
    EXPECT_EQ(short_legs->Wall, 4);
    EXPECT_EQ(short_legs->NextRegion, 1);
}

TEST(Mode8Movement, TheDrawnHeightRisesAsTheDiscOverlapsAStep) {
    load(m8test::test_world());
    ObjectRec* o = place(185, 50, 10, 48, 32);
    walk(o, 0, 10, 1);  // centre at 195: half the disc over the step
    EXPECT_EQ(o->InRegion->Index, 0);
    EXPECT_EQ(o->Z, 0);
    EXPECT_GT(o->DrawZ, 0);
    EXPECT_LT(o->DrawZ, 20 * U);
}

TEST(Mode8Movement, PassesAnOpeningThatFitsAndNotOneTooLow) {
    load(m8test::test_world());
    ObjectRec* fits = place(150, 170);
    walk(fits, 512, 10, 6);  // north into region 4 (ceiling 100)
    EXPECT_EQ(fits->InRegion->Index, 4);
    EXPECT_GT(units(fits->Point->Y), 200);

    ObjectRec* tall = place(50, 170);
    walk(tall, 512, 10, 6);  // north under region 3's ceiling of 40
    EXPECT_EQ(tall->InRegion->Index, 0);
    EXPECT_NEAR(units(tall->Point->Y), 180, 0.01);
    EXPECT_EQ(tall->Wall, 1);
    EXPECT_EQ(tall->NextRegion, 3);

    ObjectRec* small = place(50, 170, 10, 30);
    walk(small, 512, 10, 6);
    EXPECT_EQ(small->InRegion->Index, 3);
}

TEST(Mode8Movement, AFastObjectIsMovedInSubSteps) {
    load(m8test::test_world());
    ObjectRec* o = place(30, 100);
    walk(o, 0, 20, 1);  // three sub-steps of a third each
    EXPECT_NEAR(units(o->Point->X), 50, 0.01);
    ObjectRec* wall_runner = place(150, 100);
    walk(wall_runner, 1024, 200, 1);  // 25 sub-steps, stopped by the west wall
    EXPECT_NEAR(units(wall_runner->Point->X), 20, 0.01);
}

TEST(Mode8Movement, LinkedPointsFollowAMovedPoint) {
    load(m8test::test_world());
    PointRec a{}, b{}, c{};
    a.Type = 1;  // x only (linked)
    a.Link = &b;
    b.Type = 3;  // x and y
    b.Link = &c;
    c.Type = 2;  // y only
    c.Link = &a;
    MovePoint(&a, 5, 7);
    EXPECT_EQ(a.X, 5);
    EXPECT_EQ(a.Y, 0);
    EXPECT_EQ(b.X, 5);
    EXPECT_EQ(b.Y, 7);
    EXPECT_EQ(c.X, 0);
    EXPECT_EQ(c.Y, 7);
    // A ring that never comes back ends after every point.
    PointRec d{}, e{};
    d.Link = &e;
    e.Type = 2;
    e.Link = &e;
    MovePoint(&d, 1, 1);
    EXPECT_LE(e.Y, Points.Number + 1);
}

// One graphic used as a wall texture and as a sprite (same file, same
// code) is one record read both ways: drawn as a texture first, its pixels
// must still hold the sprite's width x height reading (16 x 48 here, where
// the texture alone needs 16 x 16). The sanitizer build checks every read.
TEST(Mode8Textures, ATextureSharedWithASpriteHoldsTheSpritesReading) {
    mem_alloc(4096);
    std::vector<uint8_t> record(64 + 16 * 48);
    int32_t width = 16, height = 48;
    std::memcpy(record.data() + 52, &width, 4);
    std::memcpy(record.data() + 56, &height, 4);
    for (size_t k = 64; k < record.size(); k++) record[k] = static_cast<uint8_t>(k);
    uint8_t** graphs = open_fpg_table(1);
    ASSERT_NE(graphs, nullptr);
    graphs[3] = record.data();
    g[1].graphs = graphs;
    reset_mode8();
    num_fpg_aux = 1;
    PicRec* texture = nullptr;
    TexAlloc(texture, 3, 1);
    ASSERT_NE(texture, nullptr);
    LoadPic(texture);
    PicRec* sprite = nullptr;
    TexAlloc2(sprite, 3, 1);
    ASSERT_EQ(sprite, texture);
    LoadPic2(sprite);
    uint32_t sum = 0;
    for (int32_t k = 0; k < int32_t{sprite->Width} * sprite->Height; k++) sum += sprite->Data[k];
    EXPECT_NE(sum, 0u);
    g[1].graphs = nullptr;
    free_fpg(1);
    reset_mode8();
}

}  // namespace
