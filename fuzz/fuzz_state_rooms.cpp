// The save-state sections of the mode-8 world and of the media. Each input
// is a room byte (even: mode 8, odd: media) and a section, loaded over
// whatever the last input left. A refused section must change nothing; a
// taken one is used: the world's objects move and a view is drawn from
// each into a screen whose border must stay untouched, the animation shows
// its next frames and a sample plays; then its state is saved and loaded
// again, which must succeed (and, for the world, give the same bytes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/state_io.h"
#include "core/stop.h"
#include "fuzz/session.h"
#include "lib/graphics.h"
#include "lib/loaders.h"
#include "media/media.h"
#include "mode8/mode8.h"
#include "render/video.h"
#include "tools/res/media_files.h"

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

// Graphics file 0 with codes 1..8 as the sample world names them
// (textures, the sky, sprites), an animation "state.flc" and the mixer.
void set_up() {
    korfuzz::enter_scratch_dir();
    mem_alloc(4096);
    ignore_errors = true;
    const int32_t sizes[8][2] = {{16, 16}, {32, 32}, {16, 16}, {8, 8}, {16, 4}, {64, 20}, {12, 20}, {10, 24}};
    for (const auto& s : sizes) add_graphic(s[0], s[1]);
    uint8_t** graphs = open_fpg_table(0);
    size_t at = 0;
    for (int32_t code = 1; code <= 8; code++) {
        graphs[code] = records.data() + at;
        at += 64 + static_cast<size_t>(graph_width(graphs[code])) * graph_height(graphs[code]);
    }
    g[0].graphs = graphs;
    vga_an = 320;
    vga_al = 200;
    alloc_screen();
    std::vector<std::vector<std::vector<uint8_t>>> frames;
    for (int f = 0; f < 6; f++) {
        std::vector<uint8_t> px(8 * 6);
        for (size_t k = 0; k < px.size(); k++) px[k] = static_cast<uint8_t>(k * (f + 1));
        frames.push_back({korres::flc_byte_run(px.data(), 8, 6)});
    }
    std::vector<uint8_t> flc = korres::flc_bytes(0xAF12, 8, 6, 5, frames);
    korfuzz::write_file("state.flc", flc.data(), flc.size());
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    InitSound();
    reset_mode8();
}

void use_world() {
    UpdateZone();
    std::memset(screen, border, sizeof screen);
    const int32_t w = 90, h = 70;
    for (int32_t k = 0; k < Objects.Number && k < 4; k++) {
        ObjectRec* cam = Objects.Entry[k];
        if (!cam->InRegion) continue;
        SetActiveView(8 + (cam->DrawZ & 255), cam, w, h, screen + 15 * pitch + 20, pitch);
        SetViewDir(ActView, 0, (k * 37) % 256 - 127);
        VPE_Render();
    }
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < pitch; x++)
            if ((x < 20 || x >= 20 + w || y < 15 || y >= 15 + h) && screen[y * pitch + x] != border)
                __builtin_trap();
    StateOut out;
    save_mode8_state(out);
    StateIn in(out.data().data(), out.data().size());
    load_mode8_state(in);  // a state the engine made loads again
    StateOut again;
    save_mode8_state(again);
    if (again.data() != out.data()) __builtin_trap();
}

void use_media() {
    try {
        for (int k = 0; k < 3; k++) Nextframe();
    } catch (const EngineStop&) {
        EndFli();  // the file ended early: the engine would stop here
    }
    for (int ch = 0; ch < mix_channels; ch++) IsPlayingSound(ch);
    for (int32_t n = 0; n < max_sounds; n++)
        if (sonido[n].in_use) {
            ChangeSound(KorPlaySound(n, 100, 300), 50, 200);
            break;
        }
    StateOut out;
    save_media_state(out);
    StateIn in(out.data().data(), out.data().size());
    load_media_state(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (set_up(), true);
    (void)ready;
    if (size < 1) return 0;
    const bool media = data[0] & 1;
    StateIn in(data + 1, size - 1);
    StateOut before;
    if (!media) save_mode8_state(before);
    try {
        if (media)
            load_media_state(in);
        else
            load_mode8_state(in);
    } catch (const BadState&) {
        if (!media) {
            StateOut after;
            save_mode8_state(after);
            if (after.data() != before.data()) __builtin_trap();
        }
        return 0;
    }
    try {
        if (media)
            use_media();
        else
            use_world();
    } catch (const BadState&) {
        __builtin_trap();
    }
    error_vpe = 0;
    return 0;
}
