// Texts and drawing objects: the text table the program fills with
// "write" and friends, the system font, the drawing-object table of "draw",
// and the painters that turn both into pixels every frame (glyph copies,
// lines, boxes and ellipses at sixteen opacity levels).
#pragma once
#include <cstdint>

namespace kor {

// ---- text table ----------------------------------------------------------------
// Slots 1..255 are the program's texts; slot 0 is never used and slot 256
// shows the engine's own message.
constexpr int max_textos = 257;
constexpr int demo_text = 256;
enum TextKind : int32_t { text_string = 0, text_integer = 1 };
struct Texto {
    int32_t kind;
    const uint8_t* font;  // the font's buffer (an entry of `fonts`); null = free
    int32_t x, y;
    int32_t source;     // mem index of the string, or of the integer shown
    int32_t alignment;  // 0..8: the 3 x 3 grid of anchor points
    // Where the text was painted this frame; drawn_width 0 = nowhere.
    int32_t drawn_x, drawn_y, drawn_width, drawn_height;
};
extern Texto texto[max_textos];

// Save states: the text table (fonts by number), the drawing objects and
// what is being plotted. Loaded after the fonts.
class StateOut;
class StateIn;
void save_texts_state(StateOut& out);
void load_texts_state(StateIn& in);
// The boxes the drawing objects covered when last painted (primitives.cpp).
void save_drawn_boxes(StateOut& out);
void load_drawn_boxes(StateIn& in);

// ---- system font ----------------------------------------------------------------
// Font 0: 6 x 8 glyphs for all 256 codes, laid out like an FNT file.
constexpr int32_t system_font_bytes = 17740;
// Six bytes a character, 48 bits, rows of six pixels from the top, most
// significant bit first.
extern const uint8_t system_font_bitmap[1536];
// Builds font 0 (glyph pixels 1, last_c1 = 1).
void system_font();
// Gives the system font the palette's colours: glyph pixels of colour
// `old_c1` become `white`, and the pixel right of each becomes `black`
// unless it is a glyph pixel too (a shadow).
void recolour_system_font(uint8_t old_c1, uint8_t white, uint8_t black);

// ---- painting texts ---------------------------------------------------------------
bool texts_in_use();
// Paints slot `first` and every slot after it up to 255 (256 alone when
// `first` is 256); the engine's own message blinks with bit 6 of `clock`
// (hundredths of a second).
void pinta_textos(int first, int32_t clock);
// Glyph copies, colour 0 transparent: wholly inside the screen, and cut to it.
void texn(const uint8_t* glyph, int32_t x, int32_t y, int32_t width, int32_t height);
void texc(const uint8_t* glyph, int32_t x, int32_t y, int32_t width, int32_t height);
// Marks as changed the boxes of the texts in use up to slot `last` and of
// the drawing objects painted this frame.
void mark_texts_and_drawings(int last);

// ---- drawing objects ------------------------------------------------------------
constexpr int max_drawings = 16384;
enum DrawType : int32_t {
    draw_none, draw_line, draw_box, draw_filled_box, draw_ellipse, draw_filled_ellipse,
};
struct Drawing {
    int32_t type, colour, opacity, region;
    int32_t x0, y0, x1, y1;
};
extern Drawing drawing[max_drawings];

// What is being plotted: colour and opacity level 0..15 (15 opaque).
extern int32_t color, line_fx;

bool drawings_in_use();
void pinta_drawings();
// Marks the boxes the drawing objects covered when last painted; `forget`
// drops them afterwards (they were marked for the next frame's restore).
void mark_drawings(bool forget);
// The primitives draw into copia inside the clip window of render/sprite.h.
// Coordinates are wide so that boxes spanning the whole int32 range keep
// their sizes; only the part inside the window is walked.
// One pixel of `color` at level `line_fx`, inside the clip window only.
void line_pixel(int64_t x, int64_t y);
// Bresenham from (x0, y0) to (x1, y1), both ends plotted.
void line(int64_t x0, int64_t y0, int64_t x1, int64_t y1);
void caja(int64_t x, int64_t y, int64_t width, int64_t height);
void caja_rellena(int64_t x, int64_t y, int64_t width, int64_t height);
// The ellipse inscribed in the box (x0, y0)-(x1, y1), outlined or filled.
void circulo(bool filled, int64_t x0, int64_t y0, int64_t x1, int64_t y1);

// ---- start-up and built-ins -------------------------------------------------------
// Empties the text and drawing tables and builds the system font.
void init_texts();
// Shows the engine's message centred on the screen in slot 256 when `on`,
// else empties that slot.
void set_demo_text(bool on);
// write, write_int, delete_text, move_text, write_in_map.
void add_text_builtins();
// draw, delete_draw, move_draw.
void add_drawing_builtins();

}  // namespace kor
