// The world loader and what walks the world it builds. Each input is a
// world file, loaded over the last one; then an object is made for a
// process standing at each flag (and at a few points), moved in every
// direction with and without a resolution, sent through linked points and
// taken away again.
#include <cstddef>
#include <cstdint>

#include "core/builtins.h"
#include "core/mem.h"
#include "mode8/mode8.h"

using namespace kor;

namespace {

constexpr int32_t proc = 1001;  // the one process record

void set_up() {
    mem_alloc(4096);
    ignore_errors = true;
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
    load_world_bytes(data, size, 0);
    error_vpe = 0;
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
