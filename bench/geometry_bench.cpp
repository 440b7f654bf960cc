// Collision of one process against a thousand candidates of its type that
// its box misses (the cost of one call), and path_find across a 254 x 254
// maze of one-cell corridors (the cost of one search), both through the built-in dispatcher.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/vm.h"
#include "engine/run.h"
#include "lib/gfx_formats.h"
#include "lib/graphics.h"
#include "pathfind/pathfind.h"
#include "render/sprite.h"

namespace {

using namespace kor;

int32_t add_graphic(int32_t w, int32_t h, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> block(map_record_at + 64 + pixels.size());
    uint8_t* r = block.data() + map_record_at;
    std::memcpy(r + 52, &w, 4);
    std::memcpy(r + 56, &h, 4);
    std::copy(pixels.begin(), pixels.end(), r + 64);
    return place_map(std::move(block));
}

// Calls built-in `number` with the arguments already on pila[1..].
int32_t dispatch(int number, int args) {
    sp = args;
    ip = g_joy;
    mem[ip] = number;
    function();
    return pila[sp];
}

// A 32 x 32 caller in the middle of a 640 x 480 area and 1000 sprites of
// its type around it, none touching its box; the given share of them is
// turned (rejected first by distance, then by box).
void BM_CollisionMisses(benchmark::State& state) {
    const int turned_percent = static_cast<int>(state.range(0));
    constexpr int32_t len = 46, root = 1001, count = 1000;
    mem_alloc(root + len * (count + 2) + 1000);
    iloc_len = len;
    id_init = root;
    id_start = root + len;
    id_end = root + len * (count + 1);
    init_graphics();
    install_builtins();
    int32_t graph = add_graphic(32, 32, std::vector<uint8_t>(32 * 32, 5));
    auto show = [&](int32_t q, int32_t type, int32_t x, int32_t y, int32_t angle) {
        mem[q + _id] = q;
        mem[q + _status] = 2;
        mem[q + _process_type] = type;
        mem[q + _graph] = graph;
        mem[q + _x] = x;
        mem[q + _y] = y;
        mem[q + _angle] = angle;
        mem[q + _size] = 100;
    };
    id = id_start;
    show(id, 1, 320, 240, 0);
    std::mt19937 rng(3);
    for (int k = 1; k <= count; k++) {
        int32_t x, y;
        do {
            x = static_cast<int32_t>(rng() % 640);
            y = static_cast<int32_t>(rng() % 480);
        } while (x > 320 - 60 && x < 320 + 60 && y > 240 - 60 && y < 240 + 60);
        int32_t angle = static_cast<int>(rng() % 100) < turned_percent ? 30000 : 0;
        show(id_start + len * k, 2, x, y, angle);
    }
    for (auto _ : state) {
        mem[id + _scan_cursor] = 0;
        pila[1] = 2;
        if (dispatch(8, 1) != 0) state.SkipWithError("unexpected collision");
    }
    state.counters["candidates/s"] =
        benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    init_graphics();
}
BENCHMARK(BM_CollisionMisses)->Arg(0)->Arg(50)->Unit(benchmark::kMicrosecond);

// The route corner to corner across a map; the array has room for 20000
// points.
void search(benchmark::State& state, const std::vector<uint8_t>& cells, int32_t mode,
            int32_t tile) {
    constexpr int32_t side = 254, array = 50000, words = 40000;
    int32_t graph = add_graphic(side, side, cells);
    id = 1001;
    mem[id + _x] = tile / 2;
    mem[id + _y] = tile / 2;
    int32_t points = 0;
    for (auto _ : state) {
        const int32_t far = 252 * tile + tile / 2;
        const int32_t args[8] = {mode, 0, graph, tile, far, far, array, words};
        std::memcpy(pila + 1, args, sizeof args);
        points = dispatch(84, 8);
        if (points == 0) state.SkipWithError("no route");
    }
    state.counters["points"] = points;
    state.SetLabel(std::string(mode == 0 ? "best estimate first" : "least cost first") + ", tile " +
                   std::to_string(tile));
    init_graphics();
}

// A maze of one-cell corridors carved by a depth-first walk over the even
// cells of a 254 x 254 map; the route runs corner to corner.
void BM_PathFindMaze(benchmark::State& state) {
    const int32_t mode = static_cast<int32_t>(state.range(0));
    const int32_t tile = static_cast<int32_t>(state.range(1));
    constexpr int32_t side = 254;
    mem_alloc(100000);
    init_graphics();
    install_builtins();
    std::vector<uint8_t> cells(side * side, 1);
    std::mt19937 rng(11);
    std::vector<std::pair<int32_t, int32_t>> stack{{0, 0}};
    cells[0] = 0;
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        const int32_t moves[4][2] = {{2, 0}, {-2, 0}, {0, 2}, {0, -2}};
        int32_t options[4], n = 0;
        for (int k = 0; k < 4; k++) {
            int32_t nx = x + moves[k][0], ny = y + moves[k][1];
            if (nx >= 0 && ny >= 0 && nx < side - 1 && ny < side - 1 && cells[ny * side + nx])
                options[n++] = k;
        }
        if (n == 0) {
            stack.pop_back();
            continue;
        }
        int k = options[rng() % static_cast<uint32_t>(n)];
        int32_t nx = x + moves[k][0], ny = y + moves[k][1];
        cells[(y + moves[k][1] / 2) * side + x + moves[k][0] / 2] = 0;
        cells[ny * side + nx] = 0;
        stack.push_back({nx, ny});
    }
    search(state, cells, mode, tile);
}
BENCHMARK(BM_PathFindMaze)->ArgsProduct({{0, 1}, {1, 16}})->Unit(benchmark::kMicrosecond);

// A map of scattered blocks (walls of 1 to 20 cells, a quarter of the map
// covered) with the corners kept free.
void BM_PathFindBlocks(benchmark::State& state) {
    constexpr int32_t side = 254;
    mem_alloc(100000);
    init_graphics();
    install_builtins();
    std::vector<uint8_t> cells(side * side, 0);
    std::mt19937 rng(13);
    for (int n = 0; n < 700; n++) {
        int32_t x = static_cast<int32_t>(rng() % side), y = static_cast<int32_t>(rng() % side);
        int32_t w = 1 + static_cast<int32_t>(rng() % 20), h = 1 + static_cast<int32_t>(rng() % 3);
        if (rng() % 2) std::swap(w, h);
        for (int32_t j = y; j < std::min(side, y + h); j++)
            for (int32_t i = x; i < std::min(side, x + w); i++) cells[j * side + i] = 1;
    }
    for (int32_t k : {0, 250})
        for (int32_t j = k; j < k + 4; j++)
            for (int32_t i = k; i < k + 4; i++) cells[j * side + i] = 0;
    search(state, cells, static_cast<int32_t>(state.range(0)),
           static_cast<int32_t>(state.range(1)));
}
BENCHMARK(BM_PathFindBlocks)->ArgsProduct({{0, 1}, {1, 16}})->Unit(benchmark::kMicrosecond);

}  // namespace
