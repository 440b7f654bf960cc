#include "platform/system.h"

#include <SDL.h>

namespace kor {

void platform_init() {
    SDL_Init(SDL_INIT_EVERYTHING & ~SDL_INIT_HAPTIC);
}

void platform_open_input() {}

void platform_shutdown() { SDL_Quit(); }

}  // namespace kor
