// The test world, in whole world units (Y up):
//
//   y=300  +---------+---------+
//          | 3 low   | 4       |        region 3: ceiling 40 (an opening
//   y=200  +----2----+----3----+---------+        too low for a tall object)
//          |                   | 2 high  |        region 2: floor 50
//          |        0          4---------+        region 1: floor 20
//          |                   | 1 step  |
//   y=0    0-------------------5---------6
//         x=0      x=100     x=200     x=300
//
// Walls run clockwise around their front region; outer walls are
// one-sided and impassable. Flag 7 stands in region 0, flag 9 outside.
#pragma once
#include "tools/res/world.h"

namespace m8test {

inline korres::World test_world() {
    korres::World w;
    w.name = "test world";
    w.points = {{0, 0, 0},     {0, 0, 200},   {0, 100, 200}, {0, 200, 200}, {0, 200, 100}, {0, 200, 0},
                {0, 300, 0},   {0, 300, 100}, {0, 300, 200}, {0, 0, 300},   {0, 100, 300}, {0, 200, 300}};
    auto region = [](int16_t floor, int16_t ceiling) {
        korres::WorldRegion r;
        r.floor = floor;
        r.ceiling = ceiling;
        return r;
    };
    w.regions = {region(0, 100), region(20, 100), region(50, 100), region(0, 40), region(0, 100)};
    auto wall = [](int16_t p1, int16_t p2, int16_t front, int16_t back) {
        korres::WorldWall x;
        x.p1 = p1;
        x.p2 = p2;
        x.front = front;
        x.back = back;
        x.type = back < 0 ? 2 : 0;
        return x;
    };
    w.walls = {wall(0, 1, 0, -1),  wall(1, 2, 0, 3),  wall(2, 3, 0, 4),   wall(3, 4, 0, 2),
               wall(4, 5, 0, 1),   wall(5, 0, 0, -1), wall(4, 7, 1, 2),   wall(7, 6, 1, -1),
               wall(6, 5, 1, -1),  wall(3, 8, 2, -1), wall(8, 7, 2, -1),  wall(1, 9, 3, -1),
               wall(9, 10, 3, -1), wall(10, 2, 3, 4), wall(10, 11, 4, -1), wall(11, 3, 4, -1)};
    w.flags = {{50, 30108, 7}, {500, 29708, 9}};  // x and process y
    return w;
}

}  // namespace m8test
