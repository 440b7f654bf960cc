// Which palette is in force: adopting the palettes of loaded files,
// installing a new palette, forcing one so that later graphics are
// remapped to it, and the palette built-ins. The palette itself (`paleta`),
// the fade state and the colour searches are the screen's (render/palette.h).
#pragma once
#include <cstddef>
#include <cstdint>

namespace kor {

extern int32_t palcrc;          // palette key of paleta
extern int32_t paleta_cargada;  // 0 until a file's palette has been adopted
extern int32_t adaptar_paleta;  // 1 while a palette is forced: loads are remapped
extern int32_t hacer_fade;      // a loader changed the palette while it was visible
extern uint8_t pcxdac[768];     // the palette of the last PCX decoded

// Save states: the variables above.
class StateOut;
class StateIn;
void save_palettes_state(StateOut& out);
void load_palettes_state(StateIn& in);

// Installs paleta: its key, the translucency table, the white colour the
// colour search skips, the screen, and the fade a loader asked for.
void nueva_paleta();
// Makes a file's palette the one in force.
void adopt_palette(const uint8_t* pal);
// Table taking colours of `pal` to the nearest colours of paleta (0 stays 0).
void translation_table(const uint8_t* pal, uint8_t* table);
// While a palette is forced, remaps pixels drawn with `pal` to paleta, through
// `table` when given (built from `pal` otherwise, and only when the palettes
// differ).
void adaptar(uint8_t* pixels, size_t count, const uint8_t* pal, const uint8_t* table = nullptr);

// Fade requests: the targets, speed 8, and `fading` when the picture is to
// change.
void fade_on();
void fade_off();

// At start-up: the default palette, not adopted from any file yet.
void install_system_palette();
void add_palette_builtins();

}  // namespace kor
