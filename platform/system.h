// Start and end of the platform layer: SDL's subsystems, keyboard,
// joystick and input scripts, their restoration on every stop, and the
// system clock.
#pragma once
#include <cstdint>

namespace kor {

// Initialises SDL's subsystems (with --headless, the dummy drivers).
void platform_init();
// Keyboard initialisation, the first joystick, the input script and the
// input recording (mem must be laid out).
void platform_open_input();
// Restores the video mode and keyboard and closes SDL; safe to call twice.
void platform_shutdown();

// Milliseconds since SDL started, and a pause of at least ms milliseconds
// (0 only yields).
uint64_t platform_ticks();
void platform_sleep(uint32_t ms);

}  // namespace kor
