#include "platform/system.h"

#include <SDL.h>

#include "platform/gamepad.h"
#include "platform/input_script.h"
#include "platform/joystick.h"
#include "platform/keyboard.h"
#include "render/video.h"

namespace kor {

void platform_init() {
    // Ctrl+C and kill end the engine; SDL must not turn them into events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // One subsystem that cannot start (no joystick support, no sound
    // device) must not take the others down with it; sound starts its own.
    SDL_Init(0);
    for (Uint32 s : {SDL_INIT_TIMER, SDL_INIT_VIDEO, SDL_INIT_EVENTS, SDL_INIT_JOYSTICK,
                     SDL_INIT_GAMECONTROLLER, SDL_INIT_SENSOR})
        SDL_InitSubSystem(s);
}

void platform_open_input() {
    kbdInit();
    joy_open();
    pad_init();
    input_script_open();
}

void platform_shutdown() {
    rvmode();
    kbdReset();
    joy_close();
    pad_shutdown();
    input_script_close();
    video_shutdown();
    SDL_Quit();
}

uint64_t platform_ticks() { return SDL_GetTicks64(); }

void platform_sleep(uint32_t ms) { SDL_Delay(ms); }

}  // namespace kor
