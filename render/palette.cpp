/*
 * Turns the program's palette into the palette shown by moving per-channel fade offsets toward
 * their targets. Each call of set_paleta advances all three offsets one step and rebuilds dac from
 * paleta, so a fade completes over repeated calls until fade_pending reports false.
 */
#include "render/palette.h"

#include <algorithm>

namespace kor {

uint8_t paleta[768], dac[768], dac4[768];
int32_t dacout_r, dacout_g, dacout_b;
int32_t now_dacout_r, now_dacout_g, now_dacout_b;
int32_t dacout_speed, activar_paleta;

namespace {

// The 64-bit sum cannot overflow, and clamping at target means a step never overshoots.
void step_toward(int32_t& now, int32_t target, uint32_t speed) {
    int64_t n = now;
    if (n < target) n = std::min<int64_t>(n + speed, target);
    else if (n > target) n = std::max<int64_t>(n - speed, target);
    now = static_cast<int32_t>(n);
}

// A component v with the offset taken off: below it black, otherwise the
// difference as a byte, saturated at 63 (so brightening saturates).
uint8_t shown(uint8_t v, int32_t offset) {
    if (int32_t{v} < offset) return 0;
    // v 60 with offset -10 gives 70, shown as 63; v 10 with offset 3 gives 7.
    uint32_t w = (uint32_t{v} - static_cast<uint32_t>(offset)) & 255;
    return static_cast<uint8_t>(w < 64 ? w : 63);
}

}  // namespace

void set_paleta() {
    // Unsigned negation keeps the magnitude of INT_MIN.
    uint32_t magnitude = dacout_speed < 0 ? 0u - static_cast<uint32_t>(dacout_speed)
                                          : static_cast<uint32_t>(dacout_speed);
    // Only the low 16 bits count: a speed of 65537 steps by 1.
    uint32_t speed = magnitude & 0xFFFF;
    step_toward(now_dacout_r, dacout_r, speed);
    step_toward(now_dacout_g, dacout_g, speed);
    step_toward(now_dacout_b, dacout_b, speed);
    for (int k = 0; k < 768; k += 3) {
        dac[k] = shown(paleta[k], now_dacout_r);
        dac[k + 1] = shown(paleta[k + 1], now_dacout_g);
        dac[k + 2] = shown(paleta[k + 2], now_dacout_b);
    }
}

bool fade_pending() {
    return now_dacout_r != dacout_r || now_dacout_g != dacout_g || now_dacout_b != dacout_b;
}

}  // namespace kor
