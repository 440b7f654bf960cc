// The mode-8 renderer over any world. Each input is a world file, loaded
// with graphics file 1 (a square texture, a small one and a picture for
// sprites and the sky); objects carrying the picture stand at the flags
// and at a few points, and a view is drawn from each of them, of a size
// and look taken from the input, into a screen whose border must stay
// untouched.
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

constexpr int pitch = 200, rows = 140, border = 7;
std::vector<uint8_t> records;  // graphic records as an FPG holds them
uint8_t screen[pitch * rows];

void add_graphic(int32_t width, int32_t height) {
    size_t at = records.size();
    records.resize(at + 64 + static_cast<size_t>(width) * height);
    uint8_t* r = records.data() + at;
    std::memset(r, 0, 64);
    std::memcpy(r + 52, &width, 4);
    std::memcpy(r + 56, &height, 4);
    for (int32_t k = 0; k < width * height; k++) r[64 + k] = static_cast<uint8_t>(k % 5 ? k : 0);
}

void set_up() {
    mem_alloc(4096);
    ignore_errors = true;
    add_graphic(16, 16);
    add_graphic(4, 4);
    add_graphic(12, 20);
    uint8_t** graphs = open_fpg_table(1);
    size_t at = 0;
    for (int32_t code = 1; code <= 3; code++) {
        graphs[code] = records.data() + at;
        at += 64 + static_cast<size_t>(graph_width(graphs[code])) * graph_height(graphs[code]);
    }
    g[1].graphs = graphs;
    iloc_len = 64;
    id_init = 1001 - iloc_len;
    id_start = id_end = 1001;
    reset_mode8();
}

void stand(int32_t x, int32_t y, int32_t salt) {
    RegionRec* r = FindRegion(x, y);
    if (!r) return;
    ObjectRec* o = AddEntry(Objects);
    PointRec* p = o ? AddEntry(Points) : nullptr;
    if (!p) {
        if (o) Objects.Number--;
        return;
    }
    *o = ObjectRec{};
    *p = PointRec{};
    p->X = x;
    p->Y = y;
    p->Stamp = -1;
    o->Point = p;
    o->Angle = static_cast<int16_t>(salt & 0x7FF);
    o->DrawZ = wmul(salt, 40503);
    o->Flags = salt & 0x100;
    o->Mirror = salt & 1;
    o->Wall = o->Region = o->NextRegion = -1;
    TexAlloc2(o->Pic, 3, 1);
    SetObjRegion(o, r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (set_up(), true);
    (void)ready;
    load_world_bytes(data, size, 1);
    error_vpe = 0;
    if (!ActView) return 0;
    set_fog_table(size & 2, 10, 20, 30);
    VPE_fog = size & 1;
    ActView->FogStart = static_cast<int32_t>(size & 4) << 16;
    ActView->FogRange = 50 << 16;
    for (size_t k = 0; k < flags.size() && k < 8; k++)
        stand(flags[k].X, wsub(world_y_flip * 65536, flags[k].Y), flags[k].Number);
    for (int32_t k = 0; k < Points.Number && k < 6; k++) {
        const PointRec* p = Points.Entry[k];
        stand(wadd(p->X, 3 << 16), wsub(p->Y, 3 << 16), wadd(k * 131, p->Type));
    }
    std::memset(screen, border, sizeof screen);
    const int32_t w = 1 + static_cast<int32_t>(size % 150), h = 1 + static_cast<int32_t>(size / 7 % 110);
    for (int32_t k = 0; k < Objects.Number; k++) {
        ObjectRec* cam = Objects.Entry[k];
        SetActiveView(8 + (cam->DrawZ & 255), cam, w, h, screen + 15 * pitch + 20, pitch);
        SetViewDir(ActView, 0, (k * 37) % 256 - 127);
        VPE_Render();
    }
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < pitch; x++)
            if ((x < 20 || x >= 20 + w || y < 15 || y >= 15 + h) && screen[y * pitch + x] != border)
                __builtin_trap();
    return 0;
}
