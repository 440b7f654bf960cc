// Scroll windows: the built-ins that open and close them, the camera that
// moves them, the removal of processes no window shows, and where a
// process of a window lands on the screen.
#include "render/scroll.h"

#include <new>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/scheduler.h"
#include "core/vm.h"
#include "lib/graphics.h"
#include "render/mode7.h"
#include "render/sprite.h"
#include "render/video.h"
#include "render/wrap32.h"

namespace kor {

Scroll iscroll[max_windows];
int32_t snum;

namespace {

int32_t* record(int n) { return mem + g_scroll + n * scroll_len; }

bool in_windows(int32_t n) { return static_cast<uint32_t>(n) < static_cast<uint32_t>(max_windows); }

// Whether `window_mask` shows a process in window n.
bool mask_shows(int32_t mask, int n) { return mask == 0 || (mask >> n & 1); }

// A process id a window may follow: a record whose id word names it.
bool live_process(int32_t p) { return (p & 1) && p >= id_init && p <= id_end && M(p + _id) == p; }

// Whether p is the process running or one waiting for it to reach its
// first frame (the odd `caller` links), which the interpreter resumes in
// this same turn.
bool in_running_chain(int32_t p) {
    int32_t k = id;
    for (int64_t n = int64_t{id_end} - id_init; (k & 1) && n >= -2; n -= iloc_len) {
        if (k == p) return true;
        k = M(k + _caller);
    }
    return false;
}

// A process may not vanish under the code that is running it: those are
// marked killed, and go at the start of the next frame like any killed
// process.
void remove_process(int32_t p) {
    if (in_running_chain(p)) {
        M(p + _status) = 1;
        sched_epoch++;
    } else {
        elimina_proceso(p);
    }
}

void release(Scroll& s) {
    for (Plane& pl : s.plane) {
        std::vector<uint8_t>().swap(pl.buffer);
        pl.record = pl.map = nullptr;
    }
    std::vector<RunRow>().swap(s.runs);
    s.on = 0;
}

void stop_window(int n) {
    release(iscroll[n]);
    kill_invisible();
    int32_t* r = record(n);
    r[sc_x0] = r[sc_y0] = r[sc_x1] = r[sc_y1] = 0;
}

// Takes a graphic as plane k of window s: its pixels, the wrap bits it
// needs, and its control point 0 (read unsigned) as the first position.
void take_graphic(Scroll& s, int k, int32_t file, int32_t graph, const uint8_t* r, int32_t& px,
                  int32_t& py) {
    Plane& pl = s.plane[k];
    pl.file = file;
    pl.graph = graph;
    pl.record = r;
    pl.map = graph_pixels(r);
    pl.map_an = graph_width(r);
    pl.map_al = graph_height(r);
    if (pl.map_an < s.an) s.flags |= k ? wrap_bg_x : wrap_fg_x;
    if (pl.map_al < s.al) s.flags |= k ? wrap_bg_y : wrap_fg_y;
    px = py = 0;
    if (graph_points(r) > 0) {
        px = static_cast<uint16_t>(graph_point_x(r, 0));
        py = static_cast<uint16_t>(graph_point_y(r, 0));
    }
}

}  // namespace

bool window_start_checks(int32_t region_n, int32_t file, int32_t graph, int32_t other, int32_t& x,
                         int32_t& y, int32_t& an, int32_t& al) {
    if (static_cast<uint32_t>(region_n) >= static_cast<uint32_t>(max_regions)) {
        e(108);
        return false;
    }
    const Region& rg = region[region_n];
    x = rg.x0;
    y = rg.y0;
    an = sub32(rg.x1, rg.x0);
    al = sub32(rg.y1, rg.y0);
    if (an <= 0 || al <= 0) {  // a negative size is as empty as none
        e(146);
        return false;
    }
    if (static_cast<uint32_t>(file) >= static_cast<uint32_t>(max_files)) {
        e(109);
        return false;
    }
    max_grf = file == 0 ? file0_codes : fpg_codes;
    if (graph < 0 || graph >= max_grf || other < 0 || other >= max_grf) {
        e(110);
        return false;
    }
    if (!g[file].graphs) {
        e(111);
        return false;
    }
    return true;
}

namespace {

void start_scroll_() {
    const int32_t n = arg(6, 0), file = arg(6, 1), graph = arg(6, 2), back = arg(6, 3),
                  region_n = arg(6, 4), flags = arg(6, 5);
    ret(6, 0);
    if (!in_windows(n)) {
        e(107);
        return;
    }
    Scroll& s = iscroll[n];
    s.flags = flags;
    if (s.on) stop_window(n);
    if (!window_start_checks(region_n, file, graph, back, s.x, s.y, s.an, s.al)) return;
    const uint8_t* front = graph_record(file, graph);
    const uint8_t* behind = graph_record(file, back);
    int32_t front_code = graph, behind_code = back;
    if (!front && !behind) {
        e(112);
        return;
    }
    if (!front) {
        front = behind;
        front_code = back;
        behind = nullptr;
    }
    int32_t px0, py0, px1 = 0, py1 = 0;
    take_graphic(s, 0, file, front_code, front, px0, py0);
    if (behind) take_graphic(s, 1, file, behind_code, behind, px1, py1);
    const int planes = behind ? 2 : 1;
    try {
        const size_t cache = static_cast<size_t>(s.an) * (static_cast<size_t>(s.al) + 1);
        for (int k = 0; k < planes; k++) s.plane[k].buffer.assign(cache, 0);
        if (planes == 2) s.runs.assign(static_cast<size_t>(s.al), RunRow{});
    } catch (const std::bad_alloc&) {
        release(s);
        e(100);
        return;
    }
    s.on = planes;
    s.x0 = px0;
    s.y0 = py0;
    s.x1 = px1;
    s.y1 = py1;
    snum = n;
    set_scroll(0, px0, py0);
    if (planes == 2) set_scroll(1, px1, py1);
}

void stop_scroll_() {
    const int32_t n = arg(1, 0);
    ret(1, 0);
    if (!in_windows(n)) {
        e(107);
        return;
    }
    stop_window(n);
}

void refresh_scroll_() {
    const int32_t n = arg(1, 0);
    ret(1, 0);
    if (!in_windows(n)) return;
    snum = n;
    set_scroll(0, iscroll[n].x0, iscroll[n].y0);
    set_scroll(1, iscroll[n].x1, iscroll[n].y1);
}

void move_scroll_() {
    const int32_t n = arg(1, 0);
    ret(1, 0);
    if (!in_windows(n)) {
        e(107);
        return;
    }
    if (iscroll[n].on == 0) return;
    snum = n;
    mover_scroll(iscroll[n].on == 2);
}

// A region's extent on one axis (exclusive end), when the number names one.
struct Extent {
    bool valid;
    int32_t lo, hi;
};
Extent extent(int32_t n, bool vertical) {
    if (static_cast<uint32_t>(n) >= static_cast<uint32_t>(max_regions)) return {false, 0, 0};
    const Region& rg = region[n];
    return vertical ? Extent{true, rg.y0, rg.y1} : Extent{true, rg.x0, rg.x1};
}

// The camera's step on one axis: into the inner region (or to the window's
// centre without one), then held inside the outer region, and no faster
// than `speed` between its edges.
int32_t follow(int32_t screen, int32_t centred, Extent inner, Extent outer, int32_t speed) {
    int32_t t = 0;
    if (!inner.valid) {
        t = centred;
    } else if (screen < inner.lo) {
        t = sub32(screen, inner.lo);
    } else if (screen >= inner.hi) {
        t = add32(sub32(screen, inner.hi), 1);
    }
    if (outer.valid) {
        if (screen < outer.lo) {
            t = sub32(screen, outer.lo);
        } else if (screen >= outer.hi) {
            t = add32(sub32(screen, outer.hi), 1);
        } else if (speed > 0) {
            t = t > speed ? speed : t < -speed ? -speed : t;
        }
    }
    return t;
}

// The background's share of a foreground step: 100 / ratio of it.
int32_t parallax_step(int32_t step, int32_t ratio) { return wrap32(int64_t{step} * 100 / ratio); }

}  // namespace

void reset_windows() {
    for (Scroll& s : iscroll) s = Scroll{};
    for (Mode7& w : im7) w = Mode7{};
    snum = 0;
}

void add_scroll_builtins() {
    set_builtin(4, start_scroll_);
    set_builtin(5, stop_scroll_);
    set_builtin(48, refresh_scroll_);
    set_builtin(64, move_scroll_);
}

void stop_all_windows() {
    for (int n = 0; n < max_windows; n++) {
        if (iscroll[n].on) stop_window(n);
        if (im7[n].on) stop_mode7(n);
    }
}

void kill_invisible() {
    for (int64_t q = id_start; q <= id_end; q += iloc_len) {
        const int32_t p = static_cast<int32_t>(q);
        if (M(p + _status) == 0) continue;
        const int32_t ctype = M(p + _ctype), mask = M(p + _window_mask);
        if (ctype != 1 && ctype != 2) continue;
        bool shown = false;
        for (int k = 0; k < max_windows && !shown; k++)
            shown = (ctype == 1 ? iscroll[k].on != 0 : im7[k].on != 0) && mask_shows(mask, k);
        if (!shown) remove_process(p);
    }
}

void mover_scroll(bool two_planes) {
    Scroll& s = iscroll[snum];
    int32_t* r = record(snum);
    const int32_t camera = r[sc_camera];
    if (camera == 0) {
        const int32_t bx = r[sc_x1], by = r[sc_y1];
        if (r[sc_x0] != s.x0 || r[sc_y0] != s.y0)
            move_scroll(0, sub32(r[sc_x0], s.x0), sub32(r[sc_y0], s.y0));
        if (two_planes && (bx != s.x1 || by != s.y1))
            move_scroll(1, sub32(bx, s.x1), sub32(by, s.y1));
        return;
    }
    if (!live_process(camera)) return;
    int32_t cx = M(camera + _x), cy = M(camera + _y);
    if (const int32_t res = M(camera + _resolution)) {
        cx = div32(cx, res);
        cy = div32(cy, res);
    }
    const int32_t sxc = add32(s.x, sub32(cx, s.x0)), syc = add32(s.y, sub32(cy, s.y0));
    const int32_t inner = r[sc_inner_region], outer = r[sc_outer_region], speed = r[sc_speed];
    const int32_t tx = follow(sxc, sub32(sub32(cx, s.an / 2), s.x0), extent(inner, false),
                              extent(outer, false), speed);
    const int32_t ty = follow(syc, sub32(sub32(cy, s.al / 2), s.y0), extent(inner, true),
                              extent(outer, true), speed);
    const int32_t old_x = s.x0, old_y = s.y0;
    move_scroll(0, tx, ty);
    const int32_t ratio = r[sc_ratio];
    if (two_planes && ratio != 0)
        move_scroll(1, parallax_step(sub32(s.x0, old_x), ratio),
                    parallax_step(sub32(s.y0, old_y), ratio));
}

bool scroll_window(int n, int32_t rect[4]) {
    if (!in_windows(n) || iscroll[n].on == 0) return false;
    const Scroll& s = iscroll[n];
    rect[0] = s.x;
    rect[1] = s.y;
    rect[2] = s.an;
    rect[3] = s.al;
    return true;
}

bool scroll_shows(int n, int32_t p) {
    return in_windows(n) && iscroll[n].on != 0 && mask_shows(M(p + _window_mask), n);
}

int first_scroll_showing(int32_t p) {
    for (int n = 0; n < max_windows; n++)
        if (scroll_shows(n, p)) return n;
    return -1;
}

void scroll_to_screen(int n, int32_t& x, int32_t& y) {
    if (!in_windows(n)) return;
    const int32_t* r = record(n);
    x = add32(sub32(x, r[sc_x0]), iscroll[n].x);
    y = add32(sub32(y, r[sc_y0]), iscroll[n].y);
}

void clip_to_scroll(int n) {
    const Scroll& s = iscroll[n];
    clipx0 = s.x < 0 ? 0 : s.x;
    clipy0 = s.y < 0 ? 0 : s.y;
    const int64_t x1 = int64_t{s.x} + s.an, y1 = int64_t{s.y} + s.al;
    clipx1 = static_cast<int32_t>(x1 > vga_an ? vga_an : x1);
    clipy1 = static_cast<int32_t>(y1 > vga_al ? vga_al : y1);
}

}  // namespace kor
