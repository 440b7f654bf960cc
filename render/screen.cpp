/*
 * Owns the two screen buffers of vga_an by vga_al bytes, writes the table of selectable video
 * modes into interpreter memory, and turns a mode number back into a size. A mode number is width
 * * 1000 + height, so 320x240 is 320240.
 */
#include <new>
#include <memory>

#include "core/mem.h"
#include "render/video.h"

namespace kor {

int32_t vga_an = 320, vga_al = 200;
uint8_t* copia;
uint8_t* copia2;

namespace {

std::unique_ptr<uint8_t[]> copia_store, copia2_store;

// The modes a program may ask for by number, in the order listed to it.
constexpr int32_t modes[num_modes][2] = {
    {320, 200}, {320, 240}, {320, 400}, {360, 240}, {360, 360}, {376, 282},
};

}  // namespace

bool alloc_screen() {
    if (vga_an <= 0 || vga_al <= 0 || vga_al >= max_rows || vga_an > INT16_MAX) return false;
    size_t size = static_cast<size_t>(vga_an) * static_cast<size_t>(vga_al);
    std::unique_ptr<uint8_t[]> a(new (std::nothrow) uint8_t[size]());
    // The second buffer holds one spare row of vga_an bytes past the screen.
    std::unique_ptr<uint8_t[]> b(new (std::nothrow) uint8_t[size + static_cast<size_t>(vga_an)]());
    // The buffers are replaced only when both allocations succeed; on failure the previous buffers
    // and pointers stay as they were.
    if (!a || !b) return false;
    copia_store = std::move(a);
    copia2_store = std::move(b);
    copia = copia_store.get();
    copia2 = copia2_store.get();
    return true;
}

void build_video_modes() {
    // This clears the whole table area up to g_timer before the entries are written, three words
    // each.
    for (int32_t k = g_video_modes; k < g_timer; k++) mem[k] = 0;
    for (int32_t n = 0; n < num_modes; n++) {
        int32_t* entry = mem + g_video_modes + 3 * n;
        entry[0] = modes[n][0];
        entry[1] = modes[n][1];
        entry[2] = modes[n][0] * 1000 + modes[n][1];
    }
    mem[g_num_video_modes] = num_modes;
}

void mode_size(int32_t mode, int32_t& width, int32_t& height) {
    for (const auto& m : modes) {
        if (mode == m[0] * 1000 + m[1]) {
            width = m[0];
            height = m[1];
            return;
        }
    }
    // A number not in the table is read by the same rule: 640480 gives 640x480.
    width = mode / 1000;
    height = mode % 1000;
}

}  // namespace kor
