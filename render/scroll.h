// Scroll windows: up to ten rectangles of the screen, each showing one large
// graphic (the foreground plane) or two (a background showing through the
// foreground's transparent pixels), moved by a camera process or by the
// program, and the processes placed in foreground-plane coordinates
// (`ctype` 1) painted inside them.
#pragma once
#include <cstdint>
#include <vector>

namespace kor {

constexpr int max_windows = 10;  // scroll windows 0..9, mode-7 windows 0..9

// Wrap bits of a window: the foreground repeats horizontally, vertically;
// the background likewise.
constexpr int32_t wrap_fg_x = 1, wrap_fg_y = 2, wrap_bg_x = 4, wrap_bg_y = 8;

// One row of a two-plane window's run table: the number of changes between
// transparent and opaque foreground pixels along the row, and, while there
// are at most 31, the run lengths: run 0 transparent (maybe empty), then
// opaque, transparent, ... covering the window width.
constexpr int32_t max_runs = 32;
struct RunRow {
    int32_t count;
    int16_t run[max_runs];
};

// One plane of a window: the graphic it shows and its cache, the window's
// view of the plane as a ring of `al` rows of `an` bytes that starts at
// byte `start`, followed by a spare row repeating the ring's first row so
// that every window row reads as `an` consecutive bytes.
struct Plane {
    int32_t file, graph;    // where the graphic is found
    const uint8_t* record;  // its record when the window started
    const uint8_t* map;     // its pixels
    int32_t map_an, map_al;
    std::vector<uint8_t> buffer;  // an * (al + 1) bytes
    int32_t start;
};

struct Scroll {
    int32_t on;                // 0 stopped, 1 one plane, 2 two planes
    int32_t x, y, an, al;      // the window on the screen
    int32_t flags;             // wrap bits
    int32_t x0, y0, x1, y1;    // plane positions (pixel at the top-left)
    Plane plane[2];            // foreground, background
    int32_t run_row;           // run-table row of the window's first row
    std::vector<RunRow> runs;  // two-plane windows: `al` rows
};
extern Scroll iscroll[max_windows];
extern int32_t snum;  // the window being painted or worked on

// Save states: the windows with their caches. Graphics are found again by
// file and code; a window whose graphic was unloaded stays without it.
class StateOut;
class StateIn;
void save_scroll_state(StateOut& out);
void load_scroll_state(StateIn& in);

// ---- state and built-ins -----------------------------------------------------
// Start-up: every scroll and mode-7 window stopped.
void reset_windows();
// start_scroll, stop_scroll, refresh_scroll, move_scroll.
void add_scroll_builtins();
// Stops every scroll and mode-7 window (a change of video mode).
void stop_all_windows();
// Removes every process of `ctype` 1 shown in no open scroll window and
// every one of `ctype` 2 shown in no open mode-7 window.
void kill_invisible();

// ---- planes of window `snum` -------------------------------------------------
// Rebuilds a plane's cache (0 foreground, 1 background) at (px, py).
void set_scroll(int plane, int32_t px, int32_t py);
// Moves a plane by (dx, dy): the entering columns and rows only, or a
// rebuild when the step is more than half the window.
void move_scroll(int plane, int32_t dx, int32_t dy);
// The camera or position logic, for the foreground or both planes.
void mover_scroll(bool two_planes);
// Window row r of a plane's cache: `an` bytes.
const uint8_t* cache_row(const Scroll& s, int plane, int32_t r);
// The run-table row of window row r.
const RunRow& run_row_of(const Scroll& s, int32_t r);
// Recomputes one run-table row from a row of `an` foreground pixels.
void scan_runs(RunRow& row, const uint8_t* pixels, int32_t an);

// ---- painters ------------------------------------------------------------------
// Whether window n is open, and its rectangle x, y, width, height.
bool scroll_window(int n, int32_t rect[4]);
// Paints window n: camera logic, planes, then its processes.
void paint_scroll(int n);
void scroll_simple();
void scroll_parallax();
// The processes of window `snum`, farthest first.
void pinta_sprites_scroll();

// ---- geometry of processes with ctype 1 ----------------------------------------
// Whether process p is shown in window n: the window is open and p's
// `window_mask` is 0 or has bit n.
bool scroll_shows(int n, int32_t p);
// The first open window that shows p, or -1.
int first_scroll_showing(int32_t p);
// A point in window n's foreground-plane coordinates on the screen.
void scroll_to_screen(int n, int32_t& x, int32_t& y);
// The clip window = window n's rectangle, cut to the screen.
void clip_to_scroll(int n);

// The checks a scroll or mode-7 window makes when it starts, in this order:
// the region (108), a size above zero (146), the file (109), both graph
// codes (110), a loaded file (111). Leaves the region's rectangle in x, y,
// an, al; false once an error was raised.
bool window_start_checks(int32_t region_n, int32_t file, int32_t graph, int32_t other, int32_t& x,
                         int32_t& y, int32_t& an, int32_t& al);

}  // namespace kor
