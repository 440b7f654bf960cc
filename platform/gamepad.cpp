/*
 * Keeps the axis and button state of one game pad from SDL controller events and turns its
 * controls into key presses and releases. pad_event stores each change from the pad in use, then
 * update_keys compares every control with the pressing record and calls pad_key only where it
 * changed. take claims the first pad offered, a real controller or script_pad, and ignores later
 * ones; drop clears the state, releases held keys and passes the joystick to the next plugged-in
 * controller. pad_axis and pad_button answer the joystick built-ins from the same state.
 */
#include "platform/gamepad.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "core/mem.h"
#include "core/options.h"
#include "platform/keyboard.h"

namespace kor {

namespace {

SDL_GameController* pad;  // the pad in use when it is a real one
int32_t pad_id = -1;      // its instance number; script_pad; -1: none
// Indexed by SDL's axis and button numbers; zeroed whenever the pad goes, so no stale direction or
// press outlives it.
int16_t axes[SDL_CONTROLLER_AXIS_MAX];
bool buttons[SDL_CONTROLLER_BUTTON_MAX];

int32_t keys[pad_controls];    // the key each control presses, 0 none
bool pressing[pad_controls];   // controls holding their key down now

// In PadControl order, so index 7 (pad_y) has no default key and "lctrl" belongs to pad_a.
constexpr const char* default_keys[pad_controls] = {"up",    "down", "left", "right", "lctrl",
                                                    "lalt",  "space", "",    "enter", "esc"};
// A stick counts as a direction past half its travel.
constexpr int16_t stick_threshold = 16384;

// A non-empty setting overrides the default; an empty result or "none" gives 0, which update_keys
// treats as unbound.
void resolve_keys() {
    for (int k = 0; k < pad_controls; k++) {
        std::string name = opt.pad_key_names[k].empty() ? default_keys[k] : opt.pad_key_names[k];
        keys[k] = name.empty() || name == "none" ? 0 : key_from_name(name);
    }
}

bool control_on(int k) {
    switch (k) {
        // A stick must pass the threshold strictly: -20000 turns pad_up on, -16384 does not.
        case pad_up: return buttons[SDL_CONTROLLER_BUTTON_DPAD_UP] || axes[SDL_CONTROLLER_AXIS_LEFTY] < -stick_threshold;
        case pad_down: return buttons[SDL_CONTROLLER_BUTTON_DPAD_DOWN] || axes[SDL_CONTROLLER_AXIS_LEFTY] > stick_threshold;
        case pad_left: return buttons[SDL_CONTROLLER_BUTTON_DPAD_LEFT] || axes[SDL_CONTROLLER_AXIS_LEFTX] < -stick_threshold;
        case pad_right: return buttons[SDL_CONTROLLER_BUTTON_DPAD_RIGHT] || axes[SDL_CONTROLLER_AXIS_LEFTX] > stick_threshold;
        case pad_a: return buttons[SDL_CONTROLLER_BUTTON_A];
        case pad_b: return buttons[SDL_CONTROLLER_BUTTON_B];
        case pad_x: return buttons[SDL_CONTROLLER_BUTTON_X];
        case pad_y: return buttons[SDL_CONTROLLER_BUTTON_Y];
        case pad_start: return buttons[SDL_CONTROLLER_BUTTON_START];
        case pad_back: return buttons[SDL_CONTROLLER_BUTTON_BACK];
        default: return false;
    }
}

// Presses and releases the keys of the controls that changed.
void update_keys() {
    for (int k = 0; k < pad_controls; k++) {
        // Turning the option off, unbinding, or losing the pad makes every control read off, so
        // this pass releases whatever was held.
        bool on = opt.pad_keys && keys[k] != 0 && pad_id != -1 && control_on(k);
        if (on == pressing[k]) continue;
        pressing[k] = on;
        pad_key(keys[k], on);
    }
}

void take(int32_t device) {
    if (pad_id != -1) return;  // the first pad keeps the joystick
    if (device == script_pad) {
        pad_id = script_pad;
    } else {
        // SDL opens by device index, but later events name the pad by the instance number read
        // back here, which pad_id keeps.
        pad = SDL_GameControllerOpen(device);
        if (!pad) return;
        pad_id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    }
    mem[g_joy_status] = 1;
}

void drop(int32_t id) {
    if (id != pad_id) return;
    // State is cleared before update_keys while pad_id still names the pad, so every control reads
    // off and each held key gets its release.
    std::memset(axes, 0, sizeof axes);
    std::memset(buttons, 0, sizeof buttons);
    update_keys();  // held keys go up
    if (pad) SDL_GameControllerClose(pad);
    pad = nullptr;
    pad_id = -1;
    // Hands the joystick to the first controller still plugged in, if any; take accepts it because
    // pad_id is now -1.
    for (int k = 0; k < SDL_NumJoysticks(); k++)
        if (SDL_IsGameController(k)) {
            take(k);
            break;
        }
}

}  // namespace

void pad_init() {
    // Starts from a closed, cleared state, so a second call leaves no controller open.
    pad_shutdown();
    resolve_keys();
    // A mapping file that fails to load is only reported; the pads are still taken.
    if (!opt.pad_mappings.empty() && SDL_GameControllerAddMappingsFromFile(opt.pad_mappings.c_str()) < 0)
        std::fprintf(stderr, "kor: %s: %s\n", opt.pad_mappings.c_str(), SDL_GetError());
    for (int k = 0; k < SDL_NumJoysticks(); k++)
        if (SDL_IsGameController(k)) {
            take(k);
            break;
        }
}

void pad_shutdown() {
    if (pad) SDL_GameControllerClose(pad);
    pad = nullptr;
    pad_id = -1;
    std::memset(axes, 0, sizeof axes);
    std::memset(buttons, 0, sizeof buttons);
    // The pressing record is cleared directly, with no pad_key calls.
    std::memset(pressing, 0, sizeof pressing);
}

bool pad_event(const SDL_Event& ev) {
    switch (ev.type) {
        case SDL_CONTROLLERDEVICEADDED: take(ev.cdevice.which); return true;
        case SDL_CONTROLLERDEVICEREMOVED: drop(ev.cdevice.which); return true;
        case SDL_CONTROLLERAXISMOTION:
            // Events from other pads, or axes beyond SDL's range, are still claimed but change
            // nothing.
            if (ev.caxis.which != pad_id || ev.caxis.axis >= SDL_CONTROLLER_AXIS_MAX) return true;
            axes[ev.caxis.axis] = ev.caxis.value;
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (ev.cbutton.which != pad_id || ev.cbutton.button >= SDL_CONTROLLER_BUTTON_MAX) return true;
            buttons[ev.cbutton.button] = ev.type == SDL_CONTROLLERBUTTONDOWN;
            break;
        default: return false;
    }
    update_keys();
    return true;
}

bool pad_present() { return pad_id != -1; }

int32_t pad_axis(int32_t axis) {
    // The d-pad overrides the stick on axes 0 and 1 when just one side is held: left alone gives
    // -32768; left and right together fall through to the stick.
    if (axis == 0 && buttons[SDL_CONTROLLER_BUTTON_DPAD_LEFT] != buttons[SDL_CONTROLLER_BUTTON_DPAD_RIGHT])
        return buttons[SDL_CONTROLLER_BUTTON_DPAD_LEFT] ? -32768 : 32767;
    if (axis == 1 && buttons[SDL_CONTROLLER_BUTTON_DPAD_UP] != buttons[SDL_CONTROLLER_BUTTON_DPAD_DOWN])
        return buttons[SDL_CONTROLLER_BUTTON_DPAD_UP] ? -32768 : 32767;
    constexpr SDL_GameControllerAxis order[] = {SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY,
                                                SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY};
    return axis >= 0 && axis < 4 ? axes[order[axis]] : 0;
}

bool pad_button(int32_t button) {
    return button >= 0 && button < SDL_CONTROLLER_BUTTON_MAX && buttons[button];
}

}  // namespace kor
