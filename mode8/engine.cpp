// The engine's life: loading a world (after tearing down the last one),
// shutting it, and the pending error raised after a frame.
#include <cstring>
#include <string>
#include <vector>

#include "core/builtins.h"
#include "core/scheduler.h"
#include "lib/loaders.h"
#include "lib/maths.h"
#include "mode8/mode8.h"
#include "render/video.h"

namespace kor {

int32_t vpe_inicializada;
int32_t VPE_Working;
int32_t TotalFrames;
int32_t error_vpe;
int32_t num_fpg_aux;
int32_t mode8_list[max_views];
int32_t fr = -1, fg, fb;


void InitMemory() {
    ClearZone();
    free_pixel_blocks();
}

void ShutMemory() {
    FreeEntries(Pics);
    FreeEntries(Points);
    FreeEntries(Regions);
    FreeEntries(Walls);
    FreeEntries(Objects);
    FreeEntries(Views);
    ClearZone();
    WallPtrs.shrink_to_fit();
    flags.shrink_to_fit();
    free_pixel_blocks();
    Gen = GenRec{};
}

void _vpe_fin() {
    VPE_Working = 0;
    ShutMemory();
}

void vpe_fin() {
    if (vpe_inicializada) _vpe_fin();
    vpe_inicializada = 0;
}

namespace {

void shut_world() {
    if (!vpe_inicializada) return;
    while (Objects.Number > 0) _object_destroy(0);
    _vpe_fin();
}

}  // namespace

void load_world_bytes(const uint8_t* buffer, size_t size, int32_t fpg) {
    shut_world();
    num_fpg_aux = fpg;
    InitMemory();
    LoadMath();
    TotalFrames = 0;
    VPE_Config(vga_an, vga_al);
    LoadZone(buffer, size);
    VPE_Working = 1;
    // A world loaded after the environment colour was set shows it at once.
    if (fr != -1) set_fog_table(1, fr, fg, fb);
    for (int32_t& v : mode8_list) v = -1;
    vpe_inicializada = 1;
}

int32_t load_world_file(const char* name, int32_t fpg) {
    shut_world();
    std::vector<uint8_t> file;
    if (int32_t err = read_error(read_resource(name, file), 159)) {
        vpe_inicializada = 0;  // the last world is gone already
        return err;
    }
    load_world_bytes(file.data(), file.size(), fpg);
    return 0;
}

void reset_mode8() {
    release_object = _object_destroy;
    object_avance = _object_avance;
    vpe_fin();
    ShutMemory();
    error_vpe = 0;
    fr = -1;
    fg = fb = 0;
    VPE_fog = 0;
    for (int32_t& v : mode8_list) v = -1;
}

void raise_error_vpe() {
    if (!error_vpe) return;
    v_function = -2;
    // A missing texture names itself in the message.
    const char* plain = text[176];
    if (error_vpe == 176 && vpe_message[0]) text[176] = vpe_message;
    e(error_vpe);
    text[176] = plain;
}

}  // namespace kor
