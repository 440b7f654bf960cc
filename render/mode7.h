// Mode-7 windows: up to ten rectangles of the screen, each showing a flat
// graphic (the map) as a floor or a ceiling in perspective from a camera
// process, optionally with a second graphic tiled around it, and the
// processes standing on that plane (`ctype` 2), scaled by distance and
// painted far to near.
#pragma once
#include <cstdint>

#include "render/scroll.h"

namespace kor {

struct Mode7 {
    int32_t on;
    int32_t x, y, an, al;  // the window on the screen
    int32_t file;
    int32_t map_graph, ext_graph;            // codes of the two graphics
    const uint8_t *map_record, *ext_record;  // their records when opened
    const uint8_t* map;                      // pixels of the map
    int32_t map_an, map_al;
    const uint8_t* ext;      // the outer graphic, or null
    int32_t ext_an, ext_al;  // powers of two
};
extern Mode7 im7[max_windows];
// Save states, after the graphics (see save_scroll_state).
void save_mode7_state(StateOut& out);
void load_mode7_state(StateIn& in);

// Sine and cosine, 4096 steps a turn (index 4096 repeats 0), 2^24 = 1.0.
constexpr int32_t m7_steps = 4096;
extern int32_t seno[m7_steps + 1], coseno[m7_steps + 1];
void init_sin_cos();

// start_mode7, stop_mode7.
void add_mode7_builtins();
// Closes window n (0..9) and removes the processes no window shows.
void stop_mode7(int n);

// Whether window n is open, and its rectangle x, y, width, height.
bool m7_window(int n, int32_t rect[4]);
// Paints window n when its camera names a live process.
void pinta_m7(int n);

// ---- geometry ------------------------------------------------------------------
// Where window n looks from: the eye in 16.16 plane coordinates, `distance`
// behind the camera, the camera's angle (normalised in its record) and that
// angle in radians. False when the window is closed or has no live camera.
struct M7Eye {
    int32_t ex, ey;
    int32_t angle;
    float phi;
};
bool m7_eye(int n, M7Eye& eye);
// A process of ctype 2 seen from the eye: its depth and lateral offset in
// 1/16 pixel; depth 0 when it takes no part in window n (status, ctype,
// window_mask) or stands on the eye or too far off.
struct M7View {
    int32_t depth, lateral;
};
M7View m7_view(int n, const M7Eye& eye, int32_t p);
// Where a process seen at `view` (depth > 31) stands in window n: the
// screen point of its base and its size in percent.
void m7_place(int n, const M7View& view, int32_t p, int32_t& x, int32_t& y, int32_t& size);

// The plane and the sprites (pinta_m7 runs both).
void pinta_modo7(int n, int32_t ex, int32_t height, int32_t ey, int32_t k);
void pinta_sprites_m7(int n, const M7Eye& eye);

}  // namespace kor
