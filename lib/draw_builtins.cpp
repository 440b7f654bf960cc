// The drawing built-ins: painting graphics and pixels into the screen
// background and into graphics, reading pixels and control points back,
// copying between graphics and from the screen, and the clip regions.
// A built-in whose error is ignored leaves 0 as its result.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/vm.h"
#include "lib/graphics.h"
#include "render/blit.h"
#include "render/sprite.h"
#include "render/video.h"

namespace kor {

namespace {

// The record of a valid (file, graph) pair, or null after raising the
// pair's error.
uint8_t* checked_record(int32_t file, int32_t graph) {
    if (int32_t error = graph_error(file, graph)) {
        e(error);
        return nullptr;
    }
    return graph_record(file, graph);
}

bool inside(int32_t x, int32_t y, int32_t width, int32_t height) {
    return x >= 0 && x < width && y >= 0 && y < height;
}

int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// ---- into the screen background --------------------------------------------

void put() {
    int32_t file = arg(4, 0);
    int32_t error =
        put_sprite(file, arg(4, 1), arg(4, 2), arg(4, 3), 0, 100, 0, 0, copia2, vga_an, vga_al);
    ret(4, error ? 0 : file);
}

void xput() {
    int32_t file = arg(8, 0);
    int32_t error = put_sprite(file, arg(8, 1), arg(8, 2), arg(8, 3), arg(8, 4), arg(8, 5),
                               arg(8, 6), arg(8, 7), copia2, vga_an, vga_al);
    ret(8, error ? 0 : file);
}

void put_screen_() {
    int32_t file = arg(2, 0);
    int32_t error = put_screen(file, arg(2, 1));
    ret(2, error ? 0 : file);
}

void clear_screen() {
    std::memset(copia2, 0, static_cast<size_t>(vga_an) * static_cast<size_t>(vga_al));
    ret(0, 0);
}

void put_pixel() {
    int32_t x = arg(3, 0), y = arg(3, 1), colour = arg(3, 2);
    if (inside(x, y, vga_an, vga_al))
        copia2[static_cast<size_t>(y) * vga_an + x] = static_cast<uint8_t>(colour);
    ret(3, x);
}

void get_pixel() {
    int32_t x = arg(2, 0), y = arg(2, 1);
    ret(2, inside(x, y, vga_an, vga_al) ? copia2[static_cast<size_t>(y) * vga_an + x] : 0);
}

// ---- into graphics -------------------------------------------------------------

// put_sprite into the graphic `dest` of the same file, the whole of it
// being the clip window.
int32_t put_into_map(int32_t file, int32_t dest, int32_t graph, int32_t x, int32_t y, int32_t angle,
                     int32_t size, int32_t flags) {
    uint8_t* d = checked_record(file, dest);
    if (!d) return 0;
    int32_t error = put_sprite(file, graph, x, y, angle, size, flags, -1, graph_pixels(d),
                               graph_width(d), graph_height(d));
    return error ? 0 : file;
}

void map_put() {
    ret(5, put_into_map(arg(5, 0), arg(5, 1), arg(5, 2), arg(5, 3), arg(5, 4), 0, 100, 0));
}

void map_xput() {
    ret(8, put_into_map(arg(8, 0), arg(8, 1), arg(8, 2), arg(8, 3), arg(8, 4), arg(8, 5), arg(8, 6),
                        arg(8, 7)));
}

void map_put_pixel() {
    int32_t file = arg(5, 0), x = arg(5, 2), y = arg(5, 3), colour = arg(5, 4);
    uint8_t* r = checked_record(file, arg(5, 1));
    ret(5, r ? file : 0);
    if (r && inside(x, y, graph_width(r), graph_height(r)))
        graph_pixels(r)[static_cast<size_t>(y) * graph_width(r) + x] = static_cast<uint8_t>(colour);
}

void map_get_pixel() {
    int32_t x = arg(4, 2), y = arg(4, 3);
    const uint8_t* r = checked_record(arg(4, 0), arg(4, 1));
    int32_t pixel = 0;
    if (r && inside(x, y, graph_width(r), graph_height(r)))
        pixel = graph_pixels(r)[static_cast<size_t>(y) * graph_width(r) + x];
    ret(4, pixel);
}

// Copies the rectangle (sx, sy, w, h) of graphic s to (dx, dy) of graphic
// d, colour 0 transparent, by drawing all of s cut to the destination.
void map_block_copy() {
    int32_t file = arg(9, 0), d = arg(9, 1), dx = arg(9, 2), dy = arg(9, 3), s = arg(9, 4);
    int32_t sx = arg(9, 5), sy = arg(9, 6), w = arg(9, 7), h = arg(9, 8);
    ret(9, 0);
    // Both pairs are checked step by step (file, codes, table, graphics),
    // which is the order of the error numbers.
    int32_t ed = graph_error(file, d), es = graph_error(file, s);
    if (ed || es) {
        e(ed && es ? std::min(ed, es) : std::max(ed, es));
        return;
    }
    pila[sp] = file;
    uint8_t* dest = graph_record(file, d);
    const uint8_t* src = graph_record(file, s);
    clipx0 = std::max(dx, 0);
    clipy0 = std::max(dy, 0);
    clipx1 = clamp32(std::min<int64_t>(int64_t{dx} + w, graph_width(dest)));
    clipy1 = clamp32(std::min<int64_t>(int64_t{dy} + h, graph_height(dest)));
    if (clipx0 >= clipx1 || clipy0 >= clipy1) return;
    DrawTarget target(graph_pixels(dest), graph_width(dest), graph_height(dest));
    sp_unscaled(graph_pixels(src), clamp32(int64_t{dx} - sx), clamp32(int64_t{dy} - sy),
                graph_width(src), graph_height(src), 0, 0, 0);
}

// Copies the screen inside region r, scaled, into the rectangle (x, y, w,
// h) of a graphic; every pixel, 0 included.
void screen_copy() {
    int32_t n = arg(7, 0), file = arg(7, 1), graph = arg(7, 2);
    int64_t x = arg(7, 3), y = arg(7, 4), w = arg(7, 5), h = arg(7, 6);
    ret(7, 0);
    if (static_cast<uint32_t>(n) >= static_cast<uint32_t>(max_regions)) {
        e(108);
        return;
    }
    uint8_t* r = checked_record(file, graph);
    if (!r) return;
    pila[sp] = n;
    x = std::max<int64_t>(x, 0);
    y = std::max<int64_t>(y, 0);
    w = std::min<int64_t>(w, graph_width(r) - x);
    h = std::min<int64_t>(h, graph_height(r) - y);
    clip_to_region(n, vga_an, vga_al);  // never read outside the screen
    if (w <= 0 || h <= 0 || clipx1 <= clipx0 || clipy1 <= clipy0) return;
    int64_t step_x = (int64_t{clipx1} - clipx0) * 256 / w;
    int64_t step_y = (int64_t{clipy1} - clipy0) * 256 / h;
    uint8_t* dst = graph_pixels(r) + y * graph_width(r) + x;
    for (int64_t j = 0; j < h; j++, dst += graph_width(r)) {
        const uint8_t* src = copia + (clipy0 + (j * step_y >> 8)) * vga_an + clipx0;
        for (int64_t i = 0; i < w; i++) dst[i] = src[i * step_x >> 8];
    }
}

// ---- control points --------------------------------------------------------------

void get_point() {
    int32_t n = arg(5, 2), vx = arg(5, 3), vy = arg(5, 4);
    const uint8_t* r = checked_record(arg(5, 0), arg(5, 1));
    ret(5, 0);
    if (!r || n < 0 || n >= graph_points(r)) return;
    M(vx) = graph_point_x(r, n);
    M(vy) = graph_point_y(r, n);
}

// Where control point n of the current process's graphic lies on its
// plane, with the process's position, angle, size, mirrors and resolution.
void get_real_point() {
    int32_t n = arg(3, 0), vx = arg(3, 1), vy = arg(3, 2);
    ret(3, 0);
    const uint8_t* r = checked_record(M(id + _file), M(id + _graph));
    if (!r) return;
    if (n < 0 || n >= graph_points(r)) {
        e(133);
        return;
    }
    pila[sp] = n;
    int32_t cx, cy;
    graph_centre(r, cx, cy);
    int64_t dx = int64_t{graph_point_x(r, n)} - cx, dy = int64_t{graph_point_y(r, n)} - cy;
    int32_t flags = M(id + _flags), angle = M(id + _angle), size = M(id + _size);
    int32_t resolution = M(id + _resolution);
    int64_t u = M(id + _x), v = M(id + _y);
    if (resolution > 0) {
        u /= resolution;
        v /= resolution;
    }
    if (angle == 0) {
        u += ((flags & flag_mirror_x) ? -dx : dx) * size / 100;
        v += ((flags & flag_mirror_y) ? -dy : dy) * size / 100;
    } else if (dx != 0 || dy != 0) {
        float a =
            dx != 0
                ? static_cast<float>(std::atan2(static_cast<double>(-dy), static_cast<double>(dx)))
                : (dy <= 0 ? 1.5708f : -1.5708f);
        float turned = static_cast<float>(a + angle / 57295.77951);
        float d =
            static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)) * size / 100);
        double along = std::cos(double{turned}) * d, across = std::sin(double{turned}) * d;
        auto truncate = [](double t) { return static_cast<int64_t>(std::clamp(t, -9e18, 9e18)); };
        u = truncate(static_cast<double>(u) + ((flags & flag_mirror_x) ? -along : along));
        v = truncate(static_cast<double>(v) + ((flags & flag_mirror_y) ? across : -across));
    }
    if (resolution >= 1) {  // wraps like the 32-bit product
        u = static_cast<int64_t>(static_cast<uint64_t>(u) * static_cast<uint64_t>(resolution));
        v = static_cast<int64_t>(static_cast<uint64_t>(v) * static_cast<uint64_t>(resolution));
    }
    M(vx) = wrap(u);
    M(vy) = wrap(v);
}

// ---- regions ---------------------------------------------------------------------

void define_region() {
    int32_t n = arg(5, 0);
    int64_t x = arg(5, 1), y = arg(5, 2), w = arg(5, 3), h = arg(5, 4);
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    if (x + w > vga_an) w = vga_an - x;
    if (y + h > vga_al) h = vga_al - y;
    if (w < 0 || h < 0) e(120);
    if (static_cast<uint32_t>(n) >= static_cast<uint32_t>(max_regions)) {
        ret(5, 0);
        e(108);
        return;
    }
    region[n] = {wrap(x), wrap(x + w), wrap(y), wrap(y + h)};
    ret(5, 1);
}

}  // namespace

void add_draw_builtins() {
    set_builtin(22, define_region);
    set_builtin(23, xput);
    set_builtin(24, put);
    set_builtin(25, put_screen_);
    set_builtin(26, map_xput);
    set_builtin(27, map_put);
    set_builtin(28, put_pixel);
    set_builtin(29, get_pixel);
    set_builtin(30, map_put_pixel);
    set_builtin(31, map_get_pixel);
    set_builtin(32, get_point);
    set_builtin(33, clear_screen);
    set_builtin(63, map_block_copy);
    set_builtin(69, get_real_point);
    set_builtin(111, screen_copy);
}

}  // namespace kor
