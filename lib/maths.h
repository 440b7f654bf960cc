// Maths with angles in thousandths of a degree (360000 a turn, counter-
// clockwise, 90000 pointing up the screen), trigonometric results scaled by
// 1000, integer maths, and the engine's random number generator. Games
// depend on the exact integer results, so every conversion is spelled out:
// 32-bit float rounding at fixed points and truncation toward zero.
#pragma once
#include <cstdint>

namespace kor {

// Radians to thousandths of a degree, as the engine has always used it.
constexpr double grados_por_radian = 57295.77951;

// The components of a move of `distance` along `angle` (y grows downwards).
int32_t get_distx(int32_t angle, int32_t distance);
int32_t get_disty(int32_t angle, int32_t distance);

// The random generator: 128 state bytes, the last one doubling as its
// position. rnd gives the next byte; _random an integer between the two
// bounds (either order); init_rnd restarts the sequence from a seed.
extern uint8_t seed[128];
int32_t rnd();
int32_t _random(int32_t minimum, int32_t maximum);
void init_rnd(int32_t value);

// Save states: the generator's bytes.
class StateOut;
class StateIn;
void save_random_state(StateOut& out);
void load_random_state(StateIn& in);

// Moves a process of the 3D views (ctype 3) for advance and x_advance:
// process, angle, distance. Set by the 3D engine when it is installed;
// until then such processes do not move.
extern void (*object_avance)(int32_t process, int32_t angle, int32_t distance);

// At start-up: the generator seeded from the calendar clock.
void init_maths();
void add_maths_builtins();

}  // namespace kor
