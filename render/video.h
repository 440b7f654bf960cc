// The screen: its size and buffers, the list of video modes, the spans
// changed in a frame, the presentation in a window (palette upload, splash,
// full screen, the snapshot and recorder keys) and the image writers.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/options.h"

namespace kor {

// ---- screen ----------------------------------------------------------------
extern int32_t vga_an, vga_al;  // screen width and height in pixels
extern uint8_t* copia;          // the frame being composed, one index a pixel
extern uint8_t* copia2;         // the background, one row larger than copia
// (Re)allocates both buffers for vga_an x vga_al, zeroed; false when the
// size is out of range or the memory cannot be had.
bool alloc_screen();

// Save states: the screen's size and both buffers; a load of another size
// sets that mode up as set_mode does.
class StateOut;
class StateIn;
void save_screen_state(StateOut& out);
void load_screen_state(StateIn& in);

// ---- video modes -----------------------------------------------------------
constexpr int32_t num_modes = 6;
// Fills video_modes and num_video_modes with the modes a program may ask for.
void build_video_modes();
// Width and height of mode number w*1000+h: a listed entry, or decoded.
void mode_size(int32_t mode, int32_t& width, int32_t& height);

// ---- changed spans ---------------------------------------------------------
// Per screen row two spans, span 1 left of span 2; length 0 = empty.
struct Span {
    int16_t start, len;
};
constexpr int32_t max_rows = 2048;
extern Span scan[max_rows][2];
void volcado_parcial(int32_t x, int32_t y, int32_t w, int32_t h);
void init_volcado();
// Copies the spans of every row from `background` into `buffer`.
void restore(uint8_t* buffer, const uint8_t* background);

// ---- presentation ----------------------------------------------------------
extern uint8_t fsmode;        // 1 while full screen
extern int32_t splashtime;    // ms the start-up picture stays; 0 once gone
extern uint32_t oldticks;     // when it was shown
extern int32_t recording, framecount;  // the frame recorder

void svmode();
void rvmode();
int SDL_ToggleFS();
bool IsFullScreen();
void set_dac();
// Sets screen colours first..first+count-1 from 8-bit RGB triples at once,
// leaving paleta and dac as they are (animations); the next set_dac
// replaces them. The colour on screen of index k, 0xRRGGBB.
void set_colors(int first, int count, const uint8_t* rgb);
uint32_t screen_colour(int k);
void volcado(const uint8_t* buffer);
void volcadosdl(const uint8_t* buffer);
// True while the start-up picture is to stay; once its time is over it is
// taken down and the palette uploaded.
bool splash_pending();
// The window's events: whether it is minimised or without the focus.
void window_event(uint8_t what);
bool window_away();
// Closes the window (at shut-down; the next svmode opens a new one).
void video_shutdown();

// Where a picture of an x al sits in an output of out_w x out_h: a whole
// multiple (integer), the largest that fits (fit), or that rectangle drawn
// from the picture first enlarged `prescale` times (sharp).
struct Placement {
    int32_t x, y, w, h;
    int32_t prescale;
};
Placement place_picture(Options::ScaleMode mode, int32_t an, int32_t al, int32_t out_w, int32_t out_h);
// The window's size for a picture of an x al on a desktop of desk_w x
// desk_h: `scale` times the picture when it is above 0.
void window_size(Options::ScaleMode mode, int scale, int32_t an, int32_t al, int32_t desk_w,
                 int32_t desk_h, int32_t& w, int32_t& h);
// Where the picture is in the window now (the picture's own size without one).
Placement presented_placement();

// Pointer positions: SDL reports them in the renderer's logical size,
// programs see screen pixels.
void logical_to_screen(int32_t& x, int32_t& y);
void window_to_screen(int32_t wx, int32_t wy, int32_t& x, int32_t& y);
void screen_to_window(int32_t x, int32_t y, int32_t& wx, int32_t& wy);
void warp_pointer(int32_t x, int32_t y);
uint32_t video_window_id();  // 0 while there is no window

// The 320 x 200 start-up picture, 0xAARRGGBB pixels row by row.
constexpr int32_t splash_an = 320, splash_al = 200;
void splash_picture(uint32_t* pixels);

// ---- image files -----------------------------------------------------------
// PCX of a width x height buffer with paleta; 0, or 1 when the work buffer
// cannot be had or the file cannot be written.
int graba_PCX(const uint8_t* buffer, int32_t width, int32_t height, FILE* f);
// MAP of a graphic's pixels with paleta; 0, or 1 when the write fails.
int graba_MAP(const uint8_t* pixels, int32_t width, int32_t height, FILE* f);
// Writes the screen-sized buffer as the first free "SNAP%04d.PCX" (or
// ".PNG" when the player chose PNG snapshots).
void snapshot(const uint8_t* buffer);
// The buffer as a PNG with the colours on screen, at the screen's size or,
// when the player chose it, at the size it has in the window.
void snapshot_png(const uint8_t* buffer, const std::string& path);
// Writes copia as PNG with the colours on screen, or as PCX when the name
// ends in .pcx; false when it cannot be written.
bool dump_frame(const std::string& path);
// Saves the frame being presented as number n of the recorder.
void record_frame(const uint8_t* buffer, int32_t n);

}  // namespace kor
