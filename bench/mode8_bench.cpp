// One frame of the mode-8 exchange for 100 processes walking a world of
// 200 regions: each process advances (its object moves against the walls),
// then the frame's exchange feeds, updates and reads back every object.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/mem.h"
#include "mode8/mode8.h"
#include "tools/res/world.h"

namespace {

using namespace kor;

constexpr int columns = 20, rows = 10, cell = 100, walkers = 100;

// A grid of rooms, each open to its neighbours; some floors a step up.
std::vector<uint8_t> grid_world() {
    korres::World w;
    for (int j = 0; j <= rows; j++)
        for (int i = 0; i <= columns; i++) w.points.push_back({0, i * cell, j * cell});
    auto point = [](int i, int j) { return static_cast<int16_t>(j * (columns + 1) + i); };
    auto room = [](int i, int j) { return static_cast<int16_t>(j * columns + i); };
    for (int j = 0; j < rows; j++) {
        for (int i = 0; i < columns; i++) {
            korres::WorldRegion r;
            r.floor = static_cast<int16_t>((i * 7 + j * 3) % 4 * 8);
            r.ceiling = 120;
            w.regions.push_back(r);
        }
    }
    auto wall = [&](int16_t p1, int16_t p2, int16_t front, int16_t back) {
        korres::WorldWall x;
        x.p1 = p1;
        x.p2 = p2;
        x.front = front;
        x.back = back;
        x.type = back < 0 ? 2 : 0;
        w.walls.push_back(x);
    };
    for (int j = 0; j < rows; j++) {
        for (int i = 0; i < columns; i++) {
            if (i == 0) wall(point(0, j), point(0, j + 1), room(i, j), -1);
            if (j == 0) wall(point(i + 1, 0), point(i, 0), room(i, j), -1);
            wall(point(i + 1, j + 1), point(i + 1, j), room(i, j), i + 1 < columns ? room(i + 1, j) : -1);
            wall(point(i, j + 1), point(i + 1, j + 1), room(i, j), j + 1 < rows ? room(i, j + 1) : -1);
        }
    }
    return korres::world_bytes(w);
}

void BM_Mode8Frame(benchmark::State& state) {
    constexpr int32_t record = 64;
    mem_alloc(record * (walkers + 2) + 4096);
    iloc_len = record;
    id_init = 1001;
    id_start = id_init + record;
    id_end = id_start + record * (walkers - 1);
    reset_mode8();
    std::vector<uint8_t> bytes = grid_world();
    load_world_bytes(bytes.data(), bytes.size(), 0);
    for (int k = 0; k < walkers; k++) {
        int32_t p = id_start + k * record;
        M(p + _status) = 2;
        M(p + _ctype) = 3;
        M(p + _object) = -1;
        M(p + _x) = 50 + (k % columns) * cell;
        M(p + _y) = world_y_flip - (50 + (k / columns) * cell * 2 % (rows * cell));
        M(p + _angle) = k * 37000;
        M(p + _radius) = 16;
        M(p + _height) = 48;
        M(p + _step_height) = 12;
    }
    mode8_frame();  // the objects are made
    for (auto _ : state) {
        for (int k = 0; k < walkers; k++) {
            int32_t p = id_start + k * record;
            if (M(p + _wall) != -1) M(p + _angle) += 100000;  // turn away from a wall met
            _object_avance(p, M(p + _angle), 9);
        }
        mode8_frame();
    }
    state.SetItemsProcessed(state.iterations() * walkers);
    state.counters["objects"] = Objects.Number;  // every walker still in the world
    vpe_fin();
}
BENCHMARK(BM_Mode8Frame)->Unit(benchmark::kMicrosecond);

}  // namespace
