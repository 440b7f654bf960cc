// Sprite drawing: the clip regions and the clip window, the painter of a
// process (`pinta_sprite`), the painter of a graphic given by arguments
// (`put_sprite`) and the blitters beneath them, one per way a graphic can be
// drawn (unscaled inside the window, unscaled and cut, scaled, rotated).
// Blitters draw into `copia` with `vga_an` bytes a row; painters that draw
// into another buffer swap those globals and put them back.
#pragma once
#include <cstdint>

namespace kor {

// ---- regions and the clip window -------------------------------------------
// A rectangle with exclusive upper bounds.
struct Region {
    int32_t x0, x1, y0, y1;
};
constexpr int32_t max_regions = 32;
extern Region region[max_regions];

// Save states: the regions and the clip window.
class StateOut;
class StateIn;
void save_regions_state(StateOut& out);
void load_regions_state(StateIn& in);

// First column and row that may be written; first that may not.
extern int32_t clipx0, clipy0, clipx1, clipy1;
// Box covered by the last sprite drawn, inclusive, before clipping.
extern int32_t x0s, y0s, x1s, y1s;

// Every region the whole screen.
void reset_regions();
// Clip window = region n (the whole buffer for a number outside 0..31),
// cut to a buffer of width x height.
void clip_to_region(int32_t n, int32_t width, int32_t height);

// ---- painters ----------------------------------------------------------------
// Draws process `ide` into copia and records its box; never raises an error.
void pinta_sprite();
// Draws the mouse pointer; its box x0, y0, x1, y1, with x1 -1 when nothing
// was drawn.
void paint_mouse(int32_t box[4]);
// Cuts x0s..y1s to the clip window and stores them as the box of `ide`.
void save_region();
// Draws a graphic into `buffer`. Returns the run-time error it raised (109,
// 110, 111, 121), else 0. x1s is -1 afterwards unless a blitter ran.
int32_t put_sprite(int32_t file, int32_t graph, int32_t x, int32_t y, int32_t angle, int32_t size,
                   int32_t flags, int32_t region_n, uint8_t* buffer, int32_t buffer_width,
                   int32_t buffer_height);
// Clears the background and draws the graphic with its top-left corner at
// the screen's; returns the error raised, else 0 (load_screen uses it too).
int32_t put_screen(int32_t file, int32_t graph);

// Makes a buffer the blitters' target (copia, vga_an, vga_al) for the
// life of the object.
class DrawTarget {
public:
    DrawTarget(uint8_t* buffer, int32_t width, int32_t height);
    ~DrawTarget();
    DrawTarget(const DrawTarget&) = delete;
    DrawTarget& operator=(const DrawTarget&) = delete;

private:
    uint8_t* screen_;
    int32_t an_, al_;
};

// A direction table at mem[table]: a count h of 1..256, then h graph codes,
// one per slice of the turn, the first centred on angle 0; a negative code
// asks for that graphic mirrored horizontally. The entry for `angle` (any
// value; taken into 0..359999), or false when the count is outside 1..256.
bool direction_graph(int32_t table, int32_t angle, int32_t& code);
int32_t normal_angle(int32_t angle);

// Centre of a graphic record: control point 0, unless it has none or that
// point's x is 65535; then half its width and height.
void graph_centre(const uint8_t* record, int32_t& cx, int32_t& cy);

// Start-up: regions, and the process and pointer layers of the frame cycle.
void init_sprites();
// The drawing built-ins (put, xput, map_put, pixels, points, regions...).
void add_draw_builtins();

// ---- blitters ----------------------------------------------------------------
// `flags`: bit 0 mirror horizontally, bit 1 vertically, bit 2 translucent.
// Unscaled, top-left corner at (x, y), wholly inside the clip window.
void sp_normal(const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height,
               int32_t flags);
// Unscaled, top-left corner at (x, y), partly inside the clip window.
void sp_cortado(const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height,
                int32_t flags);
// Scaled by `size` percent with the centre (cx, cy) at (x, y); sets x0s..y1s.
void sp_escalado(const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height,
                 int32_t cx, int32_t cy, int32_t size, int32_t flags);
// Rotated by `angle` thousandths of a degree counter-clockwise and scaled,
// centre (cx, cy) at (x, y); sets x0s..y1s.
void sp_rotado(const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height,
               int32_t cx, int32_t cy, int32_t angle, int32_t size, int32_t flags);
// Unscaled and unrotated with the centre (cx, cy) at (x, y): chooses
// sp_normal, sp_cortado or nothing, and sets x0s..y1s.
void sp_unscaled(const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height,
                 int32_t cx, int32_t cy, int32_t flags);

// ---- collision test twins ------------------------------------------------------
// Each visits exactly the positions and source pixels its blitter would
// draw with the same arguments (the translucent bit plays no part) and
// stops at the first where the graphic's pixel and the byte of copia under
// it are both non-zero: true then. Nothing is written.
bool test_unscaled(const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height,
                   int32_t cx, int32_t cy, int32_t flags);
bool test_escalado(const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height,
                   int32_t cx, int32_t cy, int32_t size, int32_t flags);
bool test_rotado(const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height,
                 int32_t cx, int32_t cy, int32_t angle, int32_t size, int32_t flags);

}  // namespace kor
