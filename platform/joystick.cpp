/*
 * Registers built-ins 70 and 71, which report joystick buttons and axes, taking them from the game
 * pad while one drives the joystick and otherwise from the SDL joystick opened by joy_open.
 */
#include "platform/joystick.h"

#include <SDL.h>

#include "core/builtins.h"
#include "core/mem.h"
#include "platform/gamepad.h"

namespace kor {

namespace {

SDL_Joystick* korjoy;

void get_joy_button() {
    int32_t b = arg(1, 0);
    int32_t pressed = 0;
    if (pad_present()) {
        pressed = pad_button(b) ? 1 : 0;
    } else if (korjoy && mem[g_joy_status]) {
        SDL_JoystickUpdate();
        pressed = SDL_JoystickGetButton(korjoy, b) ? 1 : 0;
    }
    ret(1, pressed);
}

void get_joy_position() {
    int32_t axis = arg(1, 0);
    ret(1, 0);
    // Axes outside 0..3 call e(134) and answer 0; other values are divided by 100, so -32768 gives
    // -327.
    if (axis < 0 || axis > 3) {
        e(134);
        return;
    }
    if (pad_present()) {
        pila[sp] = pad_axis(axis) / 100;
        return;
    }
    SDL_JoystickUpdate();
    pila[sp] = korjoy ? SDL_JoystickGetAxis(korjoy, axis) / 100 : 0;
}

}  // namespace

void joy_open() {
    joy_close();
    mem[g_joy_status] = 0;
    if (SDL_NumJoysticks() < 1) return;
    mem[g_joy_status] = 1;
    korjoy = SDL_JoystickOpen(0);
    // A joystick without a hat is closed again, leaving g_joy_status at 1 with no joystick open.
    if (korjoy && SDL_JoystickNumHats(korjoy) < 1) joy_close();
}

void joy_close() {
    if (korjoy) SDL_JoystickClose(korjoy);
    korjoy = nullptr;
}

void add_joystick_builtins() {
    set_builtin(70, get_joy_button);
    set_builtin(71, get_joy_position);
}

}  // namespace kor
