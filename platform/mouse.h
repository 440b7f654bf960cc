// The mouse: its position as the engine last read it, kept inside the
// screen, and moving the system pointer when the program moves it.
#pragma once
#include <cstdint>

namespace kor {

extern int32_t _mouse_x, _mouse_y;

// Remembers where the system pointer is (at start-up).
void init_mouse();
// Reads events, keeps mouse.x and mouse.y inside the screen.
void readmouse();
// Puts the pointer at (x, y): in mouse.x and mouse.y and on the desktop.
void set_mouse(int32_t x, int32_t y);

}  // namespace kor
