#include "lib/palettes.h"

#include <cstring>

#include "lib/gfx_formats.h"
#include "render/palette.h"
#include "render/texts.h"
#include "render/video.h"

namespace kor {

int32_t palcrc, paleta_cargada, adaptar_paleta, hacer_fade;
uint8_t pcxdac[768];

void nueva_paleta() {
    palcrc = palette_key(paleta);
    std::memcpy(dac, paleta, sizeof dac);
    init_ghost();
    crear_ghost();
    // The system font is drawn in the palette's white with a black shadow;
    // the colour search then skips that white so that no graphic is
    // remapped to it.
    auto black = static_cast<uint8_t>(find_color(0, 0, 0));
    auto white = static_cast<uint8_t>(find_color(63, 63, 63));
    recolour_system_font(last_c1, white, black);
    last_c1 = white;
    set_paleta();
    set_dac();
    if (hacer_fade) {  // a loader asked for the picture to come back
        hacer_fade = 0;
        fade_on();
    }
}

void adopt_palette(const uint8_t* pal) {
    if (std::memcmp(pal, paleta, sizeof paleta) != 0) {
        if (dacout_r <= 62 || dacout_g <= 62 || dacout_b <= 62) {
            hacer_fade = 1;
            fade_off();
        }
        std::memcpy(paleta, pal, sizeof paleta);
        nueva_paleta();
    }
    paleta_cargada = 1;
}

void translation_table(const uint8_t* pal, uint8_t* table) {
    table[0] = 0;
    for (int k = 1; k < 256; k++)
        table[k] = static_cast<uint8_t>(find_color(pal[3 * k], pal[3 * k + 1], pal[3 * k + 2]));
}

void adaptar(uint8_t* pixels, size_t count, const uint8_t* pal, const uint8_t* table) {
    if (!adaptar_paleta) return;
    uint8_t own[256];
    if (!table) {
        if (palette_key(pal) == palcrc) return;
        translation_table(pal, own);
        table = own;
    }
    for (size_t k = 0; k < count; k++) pixels[k] = table[pixels[k]];
}

void install_system_palette() {
    paleta_cargada = 0;
    adaptar_paleta = 0;
    hacer_fade = 0;
    std::memcpy(paleta, system_dac, sizeof paleta);
    nueva_paleta();
}

}  // namespace kor
