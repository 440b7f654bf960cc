// Start and end of the platform layer: SDL's subsystems, keyboard and
// joystick set-up, and their restoration on every stop.
#pragma once

namespace kor {

// Initialises SDL's subsystems (with --headless, the dummy drivers).
void platform_init();
// Keyboard initialisation and opening of the first joystick.
void platform_open_input();
// Restores the video mode and keyboard and closes SDL; safe to call twice.
void platform_shutdown();

}  // namespace kor
