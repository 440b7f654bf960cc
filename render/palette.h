// The palette as the program sets it and as the screen shows it (with the
// fade offsets), the translucency table and the nearest-colour searches.
#pragma once
#include <cstdint>

namespace kor {

// ---- palette and fade ------------------------------------------------------
extern uint8_t paleta[768];  // the program's palette, components 0..63
extern uint8_t dac[768];     // the palette shown, after the fade offsets
extern uint8_t dac4[768];    // paleta x 4
// Fade targets and the offsets applied now: subtracted from every component
// of their channel; 0 normal, 64 black, negative brightens.
extern int32_t dacout_r, dacout_g, dacout_b;
extern int32_t now_dacout_r, now_dacout_g, now_dacout_b;
extern int32_t dacout_speed;    // step per update, by magnitude
extern int32_t activar_paleta;  // updates still owed after a palette change

// The palette a program starts with.
extern const uint8_t system_dac[768];

// Moves the offsets one step toward their targets and recomputes dac.
void set_paleta();
// True while some channel's offset is short of its target.
bool fade_pending();

// ---- translucency and colour search ---------------------------------------
extern uint8_t ghost[65536];      // [s*256 + d]: colour s half over colour d
extern uint8_t ghost_inicial[256];  // the blends with colour 0
extern const int32_t (&cuad)[64][64];  // [a][b] = (a - b)^2
extern int32_t find_col, find_min, num_puntos;
extern uint8_t last_c1;  // never returned by find_color

void init_ghost();// ---- save states ----------------------------------------------------------
// The palettes, fades, translucency table and colour search; the search's
// lists alone (ghost.cpp) are private to it.
class StateOut;
class StateIn;
void save_palette_state(StateOut& out);
void load_palette_state(StateIn& in);
void save_colour_search(StateOut& out);
void load_colour_search(StateIn& in);

void crear_ghost();
// Nearest palette colour to (r, g, b) among 1..255 but last_c1; also
// left in find_col.
int32_t find_color(int32_t r, int32_t g, int32_t b);

}  // namespace kor
