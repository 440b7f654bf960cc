// The plane caches of the scroll windows and the foreground's run table.
//
// A cache is the window's view of its plane, `al` rows of `an` bytes, kept
// as a ring of an * al bytes that begins at byte `start`: window row r,
// column c is ring byte (start + r * an + c) mod (an * al). Moving the view
// one column moves `start` by one byte, so that every row's first byte
// becomes the previous row's last, which is then overwritten by the column
// entering the window; one row moves it by `an`. The spare row after the
// ring repeats the ring's first row, so a window row is always `an`
// consecutive bytes.
#include <cstring>

#include "core/mem.h"
#include "lib/graphics.h"
#include "render/scroll.h"
#include "render/wrap32.h"

namespace kor {

namespace {

int32_t* record(int n) { return mem + g_scroll + n * scroll_len; }

// v mod m in 0..m-1, m > 0.
int32_t wrap_mod(int64_t v, int32_t m) {
    int64_t r = v % m;
    return static_cast<int32_t>(r < 0 ? r + m : r);
}

// A plane that does not wrap on an axis keeps the window inside it.
int32_t position_rule(int32_t p, int32_t size, int32_t window, bool wraps) {
    if (wraps) return p;
    if (p < 0) return 0;
    if (int64_t{p} + window >= size) return size - window;
    return p;
}

bool wraps_x(const Scroll& s, int k) { return s.flags & (k ? wrap_bg_x : wrap_fg_x); }
bool wraps_y(const Scroll& s, int k) { return s.flags & (k ? wrap_bg_y : wrap_fg_y); }

// The plane's graphic is still the one it was opened with (a program may
// unload it while the window runs; then the window keeps its picture).
bool graphic_present(const Plane& pl) {
    const uint8_t* r = graph_record(pl.file, pl.graph);
    return r && r == pl.record && graph_width(r) == pl.map_an && graph_height(r) == pl.map_al;
}

uint8_t plane_pixel(const Plane& pl, int64_t x, int64_t y) {
    return pl.map[static_cast<size_t>(wrap_mod(y, pl.map_al)) * static_cast<size_t>(pl.map_an) +
                  static_cast<size_t>(wrap_mod(x, pl.map_an))];
}

// n pixels of plane row y from column x on, wrapping.
void plane_row(const Plane& pl, uint8_t* out, int64_t x, int64_t y, int32_t n) {
    const uint8_t* src =
        pl.map + static_cast<size_t>(wrap_mod(y, pl.map_al)) * static_cast<size_t>(pl.map_an);
    int32_t c = wrap_mod(x, pl.map_an);
    while (n > 0) {
        const int32_t len = n < pl.map_an - c ? n : pl.map_an - c;
        std::memcpy(out, src + c, static_cast<size_t>(len));
        out += len;
        n -= len;
        c = 0;
    }
}

// Ring byte q (0 <= q < an * al), kept in the spare row too.
void put(Plane& pl, const Scroll& s, int32_t q, uint8_t v) {
    pl.buffer[static_cast<size_t>(q)] = v;
    if (q < s.an) pl.buffer[static_cast<size_t>(q) + static_cast<size_t>(s.an) * s.al] = v;
}

// Plane row y from column x into the ring from byte q on: one window row.
void put_row(Plane& pl, const Scroll& s, int32_t q, int64_t x, int64_t y) {
    const int32_t ring = s.an * s.al;
    uint8_t* b = pl.buffer.data();
    if (q + s.an <= ring) {
        plane_row(pl, b + q, x, y, s.an);
    } else {  // the row runs off the ring's end into its first row
        const int32_t head = ring - q;
        plane_row(pl, b + q, x, y, head);
        plane_row(pl, b, x + head, y, s.an - head);
    }
    if (q < s.an || q + s.an > ring) std::memcpy(b + ring, b, static_cast<size_t>(s.an));
}

int32_t ring_at(const Scroll& s, int32_t start, int64_t offset) {
    return wrap_mod(start + offset, s.an * s.al);
}

void copy_positions(const Scroll& s, int32_t* r) {
    r[sc_x0] = s.x0;
    r[sc_y0] = s.y0;
    r[sc_x1] = s.x1;
    r[sc_y1] = s.y1;
}

// ---- run rows ------------------------------------------------------------------
// The kind of a pixel: 0 transparent, 1 opaque. A row's last run has the
// kind of its count's parity (run 0 is transparent).

void drop_first(RunRow& row) {
    if (row.run[0] > 0) {
        row.run[0]--;
    } else if (--row.run[1] == 0) {  // the first opaque run is gone
        for (int32_t i = 0; i + 2 <= row.count; i++) row.run[i] = row.run[i + 2];
        row.count -= 2;
    }
}

void drop_last(RunRow& row) {
    if (--row.run[row.count] == 0) row.count--;
}

void append(RunRow& row, int kind) {
    if ((row.count & 1) == kind) {
        row.run[row.count]++;
    } else if (++row.count < max_runs) {
        row.run[row.count] = 1;
    }
}

void prepend(RunRow& row, int kind) {
    if (kind == 0) {
        row.run[0]++;
    } else if (row.run[0] == 0) {
        row.run[1]++;
    } else {  // an opaque pixel before a transparent run: two runs more
        row.count += 2;
        for (int32_t i = row.count < max_runs ? row.count : max_runs - 1; i >= 2; i--)
            row.run[i] = row.run[i - 2];
        row.run[0] = 0;
        row.run[1] = 1;
    }
}

int kind(uint8_t v) { return v != 0; }

// One column step of the foreground's run rows, before the cache moves:
// `entering` holds the pixel entering each window row. A row with more than
// 31 changes keeps only its count, worked out from its end pixels; when it
// falls back to 31 or fewer it is marked to be scanned again.
void step_runs(Scroll& s, bool right, const uint8_t* entering, std::vector<int32_t>& rescan) {
    const int32_t an = s.an;
    for (int32_t r = 0; r < s.al; r++) {
        RunRow& row = s.runs[static_cast<size_t>((s.run_row + r) % s.al)];
        const uint8_t* px = cache_row(s, 0, r);
        const int k = kind(entering[r]);
        if (an < 2) {
            rescan.push_back(r);
        } else if (row.count >= max_runs) {
            const int first = kind(px[0]), second = kind(px[1]);
            const int last = kind(px[an - 1]), before_last = kind(px[an - 2]);
            int32_t c = row.count;
            if (right)
                c += -first - (second != first) + second + (k != last);
            else
                c += -(last != before_last) - first + k + (first != k);
            row.count = c;
            if (c < max_runs) rescan.push_back(r);
        } else if (right) {
            drop_first(row);
            append(row, k);
        } else {
            drop_last(row);
            prepend(row, k);
        }
    }
}

// One column (dx = +-1) or row (dy = +-1) step of plane k of window s.
void step_column(Scroll& s, int k, int32_t dx, std::vector<uint8_t>& entering,
                 std::vector<int32_t>& rescan) {
    Plane& pl = s.plane[k];
    int32_t& px = k ? s.x1 : s.x0;
    const int32_t py = k ? s.y1 : s.y0;
    const int64_t nx = int64_t{px} + dx;
    const int64_t column = dx > 0 ? nx + s.an - 1 : nx;  // the plane column entering
    for (int32_t r = 0; r < s.al; r++)
        entering[static_cast<size_t>(r)] = plane_pixel(pl, column, int64_t{py} + r);
    const bool runs = k == 0 && s.on == 2;
    rescan.clear();
    if (runs) step_runs(s, dx > 0, entering.data(), rescan);
    pl.start = ring_at(s, pl.start, dx);
    const int32_t at = dx > 0 ? s.an - 1 : 0;  // its window column
    for (int32_t r = 0; r < s.al; r++)
        put(pl, s, ring_at(s, pl.start, int64_t{r} * s.an + at), entering[static_cast<size_t>(r)]);
    px = wrap32(nx);
    for (int32_t r : rescan)
        scan_runs(s.runs[static_cast<size_t>((s.run_row + r) % s.al)], cache_row(s, 0, r), s.an);
}

void step_row(Scroll& s, int k, int32_t dy) {
    Plane& pl = s.plane[k];
    const int32_t px = k ? s.x1 : s.x0;
    int32_t& py = k ? s.y1 : s.y0;
    const int64_t ny = int64_t{py} + dy;
    pl.start = ring_at(s, pl.start, int64_t{dy} * s.an);
    const int32_t r = dy > 0 ? s.al - 1 : 0;  // the window row entering
    put_row(pl, s, ring_at(s, pl.start, int64_t{r} * s.an), px, ny + r);
    py = wrap32(ny);
    if (k == 0 && s.on == 2) {
        s.run_row = wrap_mod(int64_t{s.run_row} + dy, s.al);
        scan_runs(s.runs[static_cast<size_t>((s.run_row + r) % s.al)], cache_row(s, 0, r), s.an);
    }
}

bool plane_open(int k) {
    if (static_cast<uint32_t>(snum) >= static_cast<uint32_t>(max_windows)) return false;
    const Scroll& s = iscroll[snum];
    return k >= 0 && k < s.on && graphic_present(s.plane[k]);
}

}  // namespace

const uint8_t* cache_row(const Scroll& s, int plane, int32_t r) {
    const Plane& pl = s.plane[plane];
    return pl.buffer.data() + ring_at(s, pl.start, int64_t{r} * s.an);
}

const RunRow& run_row_of(const Scroll& s, int32_t r) {
    return s.runs[static_cast<size_t>((s.run_row + r) % s.al)];
}

void scan_runs(RunRow& row, const uint8_t* px, int32_t an) {
    int32_t c = 0;
    int k = 0;
    row.run[0] = 0;
    for (int32_t i = 0; i < an; i++) {
        if (kind(px[i]) == k) {
            if (c < max_runs) row.run[c]++;
        } else {
            k ^= 1;
            if (++c < max_runs) row.run[c] = 1;
        }
    }
    row.count = c;
}

void set_scroll(int k, int32_t px, int32_t py) {
    if (!plane_open(k)) return;
    Scroll& s = iscroll[snum];
    Plane& pl = s.plane[k];
    px = position_rule(px, pl.map_an, s.an, wraps_x(s, k));
    py = position_rule(py, pl.map_al, s.al, wraps_y(s, k));
    (k ? s.x1 : s.x0) = px;
    (k ? s.y1 : s.y0) = py;
    pl.start = 0;
    for (int32_t r = 0; r < s.al; r++)
        plane_row(pl, pl.buffer.data() + int64_t{r} * s.an, px, int64_t{py} + r, s.an);
    std::memcpy(pl.buffer.data() + int64_t{s.an} * s.al, pl.buffer.data(),
                static_cast<size_t>(s.an));
    if (k == 0 && s.on == 2) {
        s.run_row = 0;
        for (int32_t r = 0; r < s.al; r++)
            scan_runs(s.runs[static_cast<size_t>(r)], cache_row(s, 0, r), s.an);
    }
    copy_positions(s, record(snum));
}

void move_scroll(int k, int32_t dx, int32_t dy) {
    if (!plane_open(k)) return;
    Scroll& s = iscroll[snum];
    const Plane& pl = s.plane[k];
    const int32_t ox = k ? s.x1 : s.x0, oy = k ? s.y1 : s.y0;
    const int32_t nx = position_rule(add32(ox, dx), pl.map_an, s.an, wraps_x(s, k));
    const int32_t ny = position_rule(add32(oy, dy), pl.map_al, s.al, wraps_y(s, k));
    const int64_t sx = int64_t{nx} - ox, sy = int64_t{ny} - oy;
    if ((sx < 0 ? -sx : sx) > s.an / 2 || (sy < 0 ? -sy : sy) > s.al / 2) {
        set_scroll(k, nx, ny);
        return;
    }
    std::vector<uint8_t> entering(static_cast<size_t>(s.al));
    std::vector<int32_t> rescan;
    for (int64_t i = 0; i < (sx < 0 ? -sx : sx); i++)
        step_column(s, k, sx < 0 ? -1 : 1, entering, rescan);
    for (int64_t i = 0; i < (sy < 0 ? -sy : sy); i++) step_row(s, k, sy < 0 ? -1 : 1);
    // The positions stepped to are these (a wrapping plane's may have
    // wrapped around the int32 range on the way).
    (k ? s.x1 : s.x0) = nx;
    (k ? s.y1 : s.y0) = ny;
    int32_t* r = record(snum);
    r[k ? sc_x1 : sc_x0] = nx;
    r[k ? sc_y1 : sc_y0] = ny;
}

}  // namespace kor
