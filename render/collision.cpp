// The geometry built-ins: graphic_info, out_region and collision, with the
// graph selection and the boxes they share.
#include "render/collision.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/vm.h"
#include "lib/graphics.h"
#include "render/blit.h"
#include "render/scroll.h"
#include "render/sprite.h"
#include "render/video.h"

namespace kor {

namespace {

// A direction table whose count is outside 1..256: the built-in stops and
// leaves its first argument where its result goes.
constexpr int32_t bad_directions = -1;
// Masks larger than this are refused as if memory had run out.
constexpr int64_t max_mask_bytes = int64_t{1} << 28;
// A mask larger than this is given back after the call.
constexpr size_t kept_mask_bytes = size_t{1} << 20;

// A process's graphic as it is drawn: graphic, position, turn and scale.
struct Placed {
    const uint8_t* pixels;
    int32_t width, height, cx, cy;
    int32_t x, y, angle, size, flags;
    bool rotated;  // turned by the angle (no direction table in use)
};

// Inclusive on all four sides.
struct Box {
    int32_t x0, y0, x1, y1;
};

// The caller's graphic drawn opaque over its box.
std::vector<uint8_t> buffer;
int32_t buffer_an, buffer_al;

// The graphic process p shows, where and how: 0, an error number (109,
// 110, 111, 121) or bad_directions. A direction table chooses the graph and
// the horizontal mirror (written back into `flags`) and turns nothing.
int32_t place(int32_t p, Placed& s) {
    int32_t file = M(p + _file);
    if (static_cast<uint32_t>(file) >= static_cast<uint32_t>(max_files)) return 109;
    int32_t graph = M(p + _graph);
    bool directions = M(p + _xgraph) > 0;
    if (directions) {
        if (!direction_graph(M(p + _xgraph), M(p + _angle), graph)) return bad_directions;
        M(p + _flags) &= ~flag_mirror_x;
        if (graph < 0) {
            graph = static_cast<int32_t>(0u - static_cast<uint32_t>(graph));
            M(p + _flags) |= flag_mirror_x;
        }
    }
    if (int32_t error = graph_error(file, graph)) return error;
    const uint8_t* r = g[file].graphs[graph];
    s.pixels = graph_pixels(r);
    s.width = graph_width(r);
    s.height = graph_height(r);
    graph_centre(r, s.cx, s.cy);
    s.x = M(p + _x);
    s.y = M(p + _y);
    if (int32_t resolution = M(p + _resolution); resolution > 0) {
        s.x /= resolution;
        s.y /= resolution;
    }
    s.angle = M(p + _angle);
    s.size = M(p + _size);
    s.flags = M(p + _flags);
    s.rotated = s.angle != 0 && !directions;
    return 0;
}

Box box_of(const Placed& s) {
    int32_t l = s.x, t = s.y, r = s.width, b = s.height;
    if (s.rotated) {
        sp_size(l, t, r, b, s.cx, s.cy, s.angle, s.size, s.flags);
    } else if (s.size != 100) {
        sp_size_scaled(l, t, r, b, s.cx, s.cy, s.size, s.flags);
    } else {
        int64_t left =
            int64_t{s.x} - ((s.flags & flag_mirror_x) ? int64_t{s.width} - 1 - s.cx : s.cx);
        int64_t top =
            int64_t{s.y} - ((s.flags & flag_mirror_y) ? int64_t{s.height} - 1 - s.cy : s.cy);
        l = clamp32(left);
        t = clamp32(top);
        r = clamp32(left + s.width - 1);
        b = clamp32(top + s.height - 1);
    }
    return {l, t, r, b};
}

Box moved(Box b, int64_t dx, int64_t dy) {
    return {clamp32(b.x0 + dx), clamp32(b.y0 + dy), clamp32(b.x1 + dx), clamp32(b.y1 + dy)};
}

// How open scroll window k shows its foreground plane: the window's
// rectangle on the screen, and where the plane's point (0, 0) lands there
// (a process of ctype 1 at (x, y) is seen at (x + dx, y + dy)).
struct WindowView {
    int32_t x, y, an, al;
    int32_t dx, dy;
};

WindowView window_view(int k) {
    int32_t rect[4] = {};
    scroll_window(k, rect);
    int32_t dx = 0, dy = 0;
    scroll_to_screen(k, dx, dy);
    return {rect[0], rect[1], rect[2], rect[3], dx, dy};
}

// The first open scroll window that shows process p, or -1.
int first_window(int32_t p, WindowView& view) {
    int k = first_scroll_showing(p);
    if (k >= 0) view = window_view(k);
    return k;
}

// The mask as the blitters' target, its whole area the clip window; the
// screen and its clip window come back afterwards.
class MaskTarget {
public:
    MaskTarget()
        : target_(buffer.data(), buffer_an, buffer_al), clip_{clipx0, clipy0, clipx1, clipy1} {
        clipx0 = clipy0 = 0;
        clipx1 = buffer_an;
        clipy1 = buffer_al;
    }
    ~MaskTarget() {
        clipx0 = clip_[0];
        clipy0 = clip_[1];
        clipx1 = clip_[2];
        clipy1 = clip_[3];
    }
    MaskTarget(const MaskTarget&) = delete;
    MaskTarget& operator=(const MaskTarget&) = delete;

private:
    DrawTarget target_;
    int32_t clip_[4];
};

// put_collision: the caller drawn into a zeroed mask over its box, opaque
// whatever its flags say, so that every pixel it shows counts.
bool put_collision(const Placed& s, const Box& box) {
    int64_t an = std::max<int64_t>(0, int64_t{box.x1} - box.x0 + 1);
    int64_t al = std::max<int64_t>(0, int64_t{box.y1} - box.y0 + 1);
    if (an * al > max_mask_bytes) return false;
    try {
        buffer.assign(static_cast<size_t>(an * al), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    buffer_an = static_cast<int32_t>(an);
    buffer_al = static_cast<int32_t>(al);
    MaskTarget target;
    int32_t x = clamp32(int64_t{s.x} - box.x0), y = clamp32(int64_t{s.y} - box.y0);
    int32_t flags = s.flags & (flag_mirror_x | flag_mirror_y);
    if (s.rotated)
        sp_rotado(s.pixels, x, y, s.width, s.height, s.cx, s.cy, s.angle, s.size, flags);
    else if (s.size != 100)
        sp_escalado(s.pixels, x, y, s.width, s.height, s.cx, s.cy, s.size, flags);
    else
        sp_unscaled(s.pixels, x, y, s.width, s.height, s.cx, s.cy, flags);
    return true;
}

// test_collision: a candidate walked over the mask whose top-left corner
// is at (x0, y0) on the screen.
bool test_collision(const Placed& s, int32_t x0, int32_t y0) {
    MaskTarget target;
    int32_t x = clamp32(int64_t{s.x} - x0), y = clamp32(int64_t{s.y} - y0);
    if (s.rotated)
        return test_rotado(s.pixels, x, y, s.width, s.height, s.cx, s.cy, s.angle, s.size, s.flags);
    if (s.size != 100)
        return test_escalado(s.pixels, x, y, s.width, s.height, s.cx, s.cy, s.size, s.flags);
    return test_unscaled(s.pixels, x, y, s.width, s.height, s.cx, s.cy, s.flags);
}

// The caller `id`, whose mask covers `box` on the screen, against the
// records from `start` on: the first of process type `type` that touches
// it, or 0; the caller's scan_cursor is left after it. With a window
// (>= 0) the caller lives in that scroll window; scroll processes are then
// seen through it, otherwise through the first window that shows them.
int32_t comprobar_colisiones(int32_t type, int64_t start, const Box& box, int window,
                             const WindowView& view) {
    M(id + _scan_cursor) = id_end + iloc_len;
    if (type == 0) {  // the mouse pointer over one of the caller's opaque pixels
        const int32_t* mouse = mem + g_mouse;
        int32_t mx = mouse[mo_x], my = mouse[mo_y];
        if (mx < box.x0 || mx > box.x1 || my < box.y0 || my > box.y1) return 0;
        int64_t at = (int64_t{my} - box.y0) * buffer_an + (int64_t{mx} - box.x0);
        return buffer[static_cast<size_t>(at)] ? id : 0;
    }
    const int64_t an = buffer_an, al = buffer_al;
    const int64_t r1 =
        static_cast<int64_t>(std::sqrt(static_cast<double>((an * an + al * al) / 4)));
    const int64_t mid_x = (int64_t{box.x0} + box.x1) / 2, mid_y = (int64_t{box.y0} + box.y1) / 2;
    for (int64_t r = start; r <= id_end; r += iloc_len) {
        int32_t q = static_cast<int32_t>(r);
        int32_t status = M(q + _status), ctype = M(q + _ctype);
        if (q == id || M(q + _process_type) != type || (status != 2 && status != 4) || ctype > 1)
            continue;
        int64_t dx = 0, dy = 0;
        if (ctype == 1) {
            WindowView v = view;
            if (window >= 0 ? !scroll_shows(window, q) : first_window(q, v) < 0) continue;
            dx = v.dx;
            dy = v.dy;
        }
        Placed s;
        if (place(q, s) != 0) continue;
        s.x = clamp32(s.x + dx);
        s.y = clamp32(s.y + dy);
        if (s.rotated) {  // far enough away to miss whatever the turn
            int64_t w = s.width, h = s.height;
            int64_t r2 =
                static_cast<int64_t>(std::sqrt(static_cast<double>(w * w + h * h))) * s.size / 100 +
                r1;
            double k =
                std::hypot(static_cast<double>(mid_x - s.x), static_cast<double>(mid_y - s.y));
            if (r2 < static_cast<int64_t>(k)) continue;
        }
        Box b = box_of(s);
        if (b.x0 > box.x1 || b.x1 < box.x0 || b.y0 > box.y1 || b.y1 < box.y0) continue;
        if (test_collision(s, box.x0, box.y0)) {
            M(id + _scan_cursor) = q + iloc_len;
            return q;
        }
    }
    return 0;
}

void collision() {
    const int32_t type = arg(1, 0);
    ret(1, 0);
    if (M(id + _ctype) == 2) {
        e(139);
        return;
    }
    int64_t start = M(id + _scan_cursor);
    if (start == 0 || M(id + _scan_type) != type) {
        M(id + _scan_type) = type;
        start = id_init;
    } else if (start > id_end) {
        return;
    }
    start = std::max<int64_t>(start, id_init);  // a damaged cursor starts over

    Placed me;
    int32_t error = place(id, me);
    if (error == bad_directions) {
        pila[sp] = type;
        return;
    }
    if (error != 0) {
        e(error);
        return;
    }
    Box box = box_of(me);
    if (!put_collision(me, box)) {
        e(100);
        return;
    }
    int window = -1;
    WindowView view{};
    if (M(id + _ctype) == 1) {
        window = first_window(id, view);
        if (window >= 0)
            pila[sp] =
                comprobar_colisiones(type, start, moved(box, view.dx, view.dy), window, view);
    } else {
        pila[sp] = comprobar_colisiones(type, start, box, window, view);
    }
    if (buffer.capacity() > kept_mask_bytes) std::vector<uint8_t>().swap(buffer);
}

// True when a box of width w, height h at (left, top) overlaps region n.
bool meets_region(int64_t left, int64_t top, int64_t w, int64_t h, const Region& n) {
    return left < n.x1 && top < n.y1 && n.x0 < left + w && n.y0 < top + h;
}

void out_region() {
    const int32_t p = arg(2, 0), n = arg(2, 1);
    ret(2, 0);
    int32_t ctype = M(p + _ctype);
    if (ctype == 2) {
        e(137);
        return;
    }
    if (static_cast<uint32_t>(n) >= static_cast<uint32_t>(max_regions)) {
        e(108);
        return;
    }
    Placed s;
    int32_t error = place(p, s);
    if (error == bad_directions) {
        pila[sp] = p;
        return;
    }
    if (error != 0) {
        e(error);
        return;
    }
    Box b = box_of(s);
    const Region& reg = region[n];
    int64_t w = int64_t{b.x1} - b.x0 + 1, h = int64_t{b.y1} - b.y0 + 1;
    bool outside = true;
    if (ctype == 0) {
        outside = !meets_region(b.x0, b.y0, w, h, reg);
    } else if (ctype == 1) {
        for (int k = 0; k < max_windows && outside; k++) {
            if (!scroll_shows(k, p)) continue;
            const WindowView v = window_view(k);
            int64_t left = int64_t{b.x0} + v.dx, top = int64_t{b.y0} + v.dy;
            int64_t x0 = std::max<int64_t>(left, v.x), y0 = std::max<int64_t>(top, v.y);
            int64_t x1 = std::min<int64_t>(left + w, int64_t{v.x} + v.an);
            int64_t y1 = std::min<int64_t>(top + h, int64_t{v.y} + v.al);
            if (x0 < x1 && y0 < y1 && meets_region(x0, y0, x1 - x0, y1 - y0, reg)) outside = false;
        }
    }
    pila[sp] = outside ? 1 : 0;
}

void graphic_info() {
    const int32_t file = arg(3, 0), graph = arg(3, 1), info = arg(3, 2);
    ret(3, 0);
    if (int32_t error = graph_error(file, graph)) {
        e(error);
        return;
    }
    const uint8_t* r = g[file].graphs[graph];
    int32_t cx, cy;
    graph_centre(r, cx, cy);
    switch (info) {
        case 0:
            pila[sp] = graph_width(r);
            break;
        case 1:
            pila[sp] = graph_height(r);
            break;
        case 2:
            pila[sp] = cx;
            break;
        case 3:
            pila[sp] = cy;
            break;
        default:
            e(138);
    }
}

}  // namespace

void sp_size_scaled(int32_t& x, int32_t& y, int32_t& width, int32_t& height, int32_t cx, int32_t cy,
                    int32_t size, int32_t flags) {
    const int64_t s = size;
    int64_t left = x - ((flags & flag_mirror_x) ? int64_t{width} - 1 - cx : cx) * s / 100;
    int64_t top = y - ((flags & flag_mirror_y) ? int64_t{height} - 1 - cy : cy) * s / 100;
    int64_t right = std::max(left, left + s * width / 100 - 1);
    int64_t bottom = std::max(top, top + s * height / 100 - 1);
    x = clamp32(left);
    y = clamp32(top);
    width = clamp32(right);
    height = clamp32(bottom);
}

void add_collision_builtins() {
    set_builtin(6, out_region);
    set_builtin(7, graphic_info);
    set_builtin(8, collision);
}

}  // namespace kor
