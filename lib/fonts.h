// Fonts: whole FNT files in memory (font 0 is the engine's system font),
// with what the text painters need to know of each.
#pragma once
#include <cstdint>

namespace kor {

constexpr int max_fonts = 32;

struct FontInfo {
    int32_t average_width;  // of the characters that have a width
    int32_t space_width;    // half the average
    int32_t spacing;
    int32_t line_height;    // largest height + vertical offset
    int32_t file_key;       // palette key of the file's palette
    int32_t pixel_key;      // key of the palette the glyphs are drawn for now
    int32_t file_length;
    char name[80];          // the name it was loaded by; "" when too long
};

// Font buffers laid out like FNT files; loaded fonts are checked when they
// are loaded, so every glyph with pixels lies inside its buffer.
extern uint8_t* fonts[max_fonts];
extern FontInfo f_i[max_fonts];
extern uint8_t* fnt;  // character table of the last font loaded

// Save states: every font's bytes and description, the system font's
// colours included; a load checks each font as the loader does.
class StateOut;
class StateIn;
void save_fonts_state(StateOut& out);
void load_fonts_state(StateIn& in);

// Frees fonts 1..31 (at start-up).
void init_fonts();
// Brings a loaded font's glyphs in line with the palette in force before
// it is drawn.
void checkpal_font(int32_t font);

}  // namespace kor
