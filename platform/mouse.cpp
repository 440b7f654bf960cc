/*
 * Keeps the engine's mouse position in both mem's mouse fields and _mouse_x/_mouse_y. readmouse
 * pulls events through tecla and clamps the position to the screen; set_mouse also moves the
 * system pointer.
 */
#include "platform/mouse.h"

#include <SDL.h>

#include <algorithm>

#include "core/mem.h"
#include "platform/keyboard.h"
#include "render/video.h"

namespace kor {

int32_t _mouse_x, _mouse_y;

void init_mouse() {
    int wx, wy;
    SDL_GetMouseState(&wx, &wy);
    window_to_screen(wx, wy, _mouse_x, _mouse_y);
}

void readmouse() {
    tecla();
    int32_t* mouse = mem + g_mouse;
    int32_t x = mouse[mo_x], y = mouse[mo_y];
    // The max keeps clamp's upper bound at or above its lower bound when the screen size is 0.
    int32_t cx = std::clamp(x, 0, std::max(vga_an - 1, 0));
    int32_t cy = std::clamp(y, 0, std::max(vga_al - 1, 0));
    if (cx != x || cy != y) set_mouse(cx, cy);
    mouse[mo_x] = _mouse_x = cx;
    mouse[mo_y] = _mouse_y = cy;
}

void set_mouse(int32_t x, int32_t y) {
    _mouse_x = x;
    _mouse_y = y;
    int32_t* mouse = mem + g_mouse;
    mouse[mo_x] = x;
    mouse[mo_y] = y;
    warp_pointer(x, y);
}

}  // namespace kor
