// Game pads: the first pad plugged in (at any time) drives the joystick
// built-ins, stick and d-pad as axes 0 and 1, the right stick as axes 2 and
// 3, the face buttons A, B, X, Y as buttons 0 to 3; and, unless the player
// turned it off, its controls press keys as a keyboard would.
#pragma once
#include <cstdint>

union SDL_Event;

namespace kor {

// The pad's controls that press keys, in the order of the settings.
enum PadControl { pad_up, pad_down, pad_left, pad_right, pad_a, pad_b, pad_x, pad_y, pad_start, pad_back,
                  pad_controls };

// Opens the game-controller subsystem with the player's mappings and
// takes a pad already plugged in; forgets every pad at shut-down.
void pad_init();
void pad_shutdown();
// Takes a game-controller event (true) or leaves it (false).
bool pad_event(const SDL_Event& ev);
// True while a pad drives the joystick.
bool pad_present();
// Axis 0..3 (-32768..32767) and button 0..3 of the pad.
int32_t pad_axis(int32_t axis);
bool pad_button(int32_t button);

// The device number the input script's pad events carry.
constexpr int32_t script_pad = 0x7FFF0000;

}  // namespace kor
