// The world loader and what walks the world it builds. Each input is a
// world file, loaded over the last one with graphics file 1 (codes 1..4:
// textures square, narrow and with a control point, and a direction table's
// pictures); then an object is made for a process standing at each flag
// (and at a few points), moved in every direction with and without a
// resolution, sent through linked points and taken away again; every
// texture the world uses is loaded.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/builtins.h"
#include "core/mem.h"
#include "lib/graphics.h"
#include "lib/loaders.h"
#include "mode8/mode8.h"

using namespace kor;

namespace {

constexpr int32_t proc = 1001;   // the one process record
constexpr int32_t table = 2000;  // its direction table: 3 pictures

// Graphic records as an FPG holds them: width, height, control points at
// 52, 56, 60, the points from 64, then the pixels.
std::vector<uint8_t> records;

void add_graphic(int32_t width, int32_t height, int32_t points) {
    size_t at = records.size();
    records.resize(at + 64 + 4 * points + static_cast<size_t>(width) * height, 7);
    uint8_t* r = records.data() + at;
    std::memcpy(r + 52, &width, 4);
    std::memcpy(r + 56, &height, 4);
    std::memcpy(r + 60, &points, 4);
}

void set_up() {
    mem_alloc(4096);
    ignore_errors = true;
    add_graphic(16, 16, 0);
    add_graphic(10, 8, 0);
    add_graphic(4, 4, 1);
    add_graphic(3, 5, 0);
    uint8_t** graphs = open_fpg_table(1);
    size_t at = 0;
    for (int32_t code = 1; code <= 4; code++) {
        graphs[code] = records.data() + at;
        at += 64 + 4 * graph_points(graphs[code]) + static_cast<size_t>(graph_width(graphs[code])) * graph_height(graphs[code]);
    }
    g[1].graphs = graphs;
    const int32_t directions[] = {3, 4, -4, 2};
    std::memcpy(mem + table, directions, sizeof directions);
    iloc_len = 64;
    id_init = proc - iloc_len;
    id_start = id_end = proc;
    reset_mode8();
}

void walk(int32_t x, int32_t y, int32_t salt) {
    M(proc + _status) = 2;
    M(proc + _x) = x;
    M(proc + _y) = y;
    M(proc + _z) = salt % 64;
    M(proc + _angle) = wmul(salt, 7919);
    M(proc + _resolution) = salt & 1 ? 0 : 1 + (salt & 6);
    M(proc + _radius) = salt & 31;
    M(proc + _height) = 8 + (salt & 63);
    M(proc + _step_height) = salt & 127;
    M(proc + _file) = 1;
    M(proc + _graph) = salt & 3;
    M(proc + _xgraph) = salt & 64 ? table : 0;
    M(proc + _window_mask) = salt & 2;
    M(proc + _object) = create_object(proc);
    if (M(proc + _object) < 0) return;
    for (int k = 0; k < 8; k++) _object_avance(proc, wadd(k * 45000, salt), (salt >> (k & 3)) & 255);
    if (M(proc + _object) >= 0) _object_data_output(proc);
    _object_destroy(M(proc + _object));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (set_up(), true);
    (void)ready;
    load_world_bytes(data, size, 1);
    error_vpe = 0;
    mode8_list[0] = mode8_list[1] = 0;
    mem[g_m8 + m8_camera] = proc;
    for (size_t k = 0; k < flags.size() && k < 16; k++)
        walk(flags[k].X >> 16, flags[k].Y >> 16, flags[k].Number);
    for (int32_t k = 0; k < Points.Number && k < 8; k++) {
        const PointRec* p = Points.Entry[k];
        walk((p->X >> 16) + 3, world_y_flip - (p->Y >> 16) - 3, wadd(k * 13, p->Type));
    }
    for (int32_t k = 0; k < Points.Number && k < 8; k++) MovePoint(Points.Entry[k], 65536, -65536);
    for (int32_t k = 0; k < Pics.Number; k++) LoadPic(Pics.Entry[k]);
    return 0;
}
