// The two painters above the blitters: a process drawn from its record,
// and a graphic drawn from explicit arguments into any buffer.
#include "render/sprite.h"

#include <algorithm>
#include <cstring>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/vm.h"
#include "lib/graphics.h"
#include "render/blit.h"
#include "render/scroll.h"
#include "render/video.h"

namespace kor {

namespace {

// Angles are thousandths of a degree, so one turn is 360000.
constexpr int32_t full_turn = 360000;

// Reports the error through e and also returns it, which lets a caller report and return in one
// statement.
int32_t raise(int32_t error) {
    e(error);
    return error;
}

// The blitter for a graphic with its centre at (x, y), into copia.
void draw_graphic(const uint8_t* r, int32_t x, int32_t y, int32_t angle, int32_t size,
                  int32_t flags, bool rotate) {
    int32_t cx, cy;
    graph_centre(r, cx, cy);
    const uint8_t* pixels = graph_pixels(r);
    int32_t width = graph_width(r), height = graph_height(r);
    // Rotation needs both a non-zero angle and rotate. Processes with a direction table pass
    // false, because their angle selects a graph rather than turning one.
    if (angle != 0 && rotate)
        sp_rotado(pixels, x, y, width, height, cx, cy, angle, size, flags);
    else if (size != 100)
        sp_escalado(pixels, x, y, width, height, cx, cy, size, flags);
    else
        sp_unscaled(pixels, x, y, width, height, cx, cy, flags);
}

// Writes the chosen graph, the normalised angle and the mirror bit back
// into the record.
bool choose_direction(int32_t p) {
    int32_t angle = M(p + _angle), code;
    if (!direction_graph(M(p + _xgraph), angle, code)) return false;
    M(p + _angle) = normal_angle(angle);
    M(p + _flags) &= ~flag_mirror_x;
    if (code < 0) {
        // The code is negated through unsigned arithmetic so the most negative value does not
        // overflow. A code of -5 becomes graph 5 with the mirror bit set.
        code = static_cast<int32_t>(0u - static_cast<uint32_t>(code));
        M(p + _flags) |= flag_mirror_x;
    }
    M(p + _graph) = code;
    return true;
}

}  // namespace

// The pointer layer of the frame cycle.
void paint_mouse(int32_t box[4]) {
    const int32_t* m = mem + g_mouse;
    put_sprite(m[mo_file], m[mo_graph], m[mo_x], m[mo_y], m[mo_angle], m[mo_size], m[mo_flags],
               m[mo_region], copia, vga_an, vga_al);
    // put_sprite sets x1s to -1 first, so the box shows -1 when no blitter ran.
    box[0] = x0s;
    box[1] = y0s;
    box[2] = x1s;
    box[3] = y1s;
}

int32_t normal_angle(int32_t angle) {
    // C++ % keeps the sign of the dividend: -1000 stays -1000 here and becomes 359000 below.
    angle %= full_turn;
    return angle < 0 ? angle + full_turn : angle;
}

bool direction_graph(int32_t table, int32_t angle, int32_t& code) {
    int32_t h = M(table);
    if (h < 1 || h > 256) return false;
    // Adding half a slice centres slice 0 on angle 0. With h = 4, angle 90000 gives (45000 +
    // 90000) × 4 / 360000 = 1. Angle 350000 gives 4, which wraps to 0.
    int64_t i = (full_turn / (2 * h) + int64_t{normal_angle(angle)}) * h / full_turn;
    if (i >= h) i = 0;
    // The address table + 1 + i is summed in unsigned arithmetic, so it wraps instead of
    // overflowing.
    code = M(static_cast<int32_t>(static_cast<uint32_t>(table) + 1u + static_cast<uint32_t>(i)));
    return true;
}

void graph_centre(const uint8_t* r, int32_t& cx, int32_t& cy) {
    // An x of 0xFFFF marks control point 0 as unset, and the centre then falls back to the middle
    // of the graphic.
    if (graph_points(r) > 0 && static_cast<uint16_t>(graph_point_x(r, 0)) != 0xFFFF) {
        cx = static_cast<uint16_t>(graph_point_x(r, 0));
        cy = static_cast<uint16_t>(graph_point_y(r, 0));
    } else {
        cx = graph_width(r) / 2;
        cy = graph_height(r) / 2;
    }
}

// The constructor saves the current target and installs the buffer, and the destructor restores
// it. Nested targets therefore unwind in reverse order.
DrawTarget::DrawTarget(uint8_t* buffer, int32_t width, int32_t height)
    : screen_(copia), an_(vga_an), al_(vga_al) {
    copia = buffer;
    vga_an = width;
    vga_al = height;
}

DrawTarget::~DrawTarget() {
    copia = screen_;
    vga_an = an_;
    vga_al = al_;
}

void pinta_sprite() {
    const int32_t p = ide;
    int32_t file = M(p + _file);
    // The unsigned compare rejects negative file numbers and those of max_files or more in a
    // single test.
    if (static_cast<uint32_t>(file) >= static_cast<uint32_t>(max_files)) return;
    bool directions = M(p + _xgraph) > 0;
    if (directions && !choose_direction(p)) return;
    const uint8_t* r = graph_record(file, M(p + _graph));
    if (!r) return;
    // A process of a scroll window is clipped to it and placed in its
    // foreground plane.
    const bool in_scroll = M(p + _ctype) == 1;
    int32_t rect[4];
    // When scroll_window reports no window, a scroll process is clipped to its region instead, but
    // it is still placed through scroll_to_screen.
    if (in_scroll && scroll_window(snum, rect))
        clip_to_scroll(snum);
    else
        clip_to_region(M(p + _region), vga_an, vga_al);
    int32_t x = M(p + _x), y = M(p + _y), resolution = M(p + _resolution);
    // A resolution of zero or below leaves the coordinates unchanged. A resolution of 10 turns x =
    // 1234 into 123.
    if (resolution > 0) {
        x /= resolution;
        y /= resolution;
    }
    if (in_scroll) scroll_to_screen(snum, x, y);
    draw_graphic(r, x, y, M(p + _angle), M(p + _size), M(p + _flags), !directions);
    save_region();
}

void save_region() {
    // Only processes of ctype 0 get a stored box. When clipping leaves the box empty, the previous
    // box stays in the record.
    if (M(ide + _ctype) != 0) return;
    x0s = std::max(x0s, clipx0);
    x1s = std::min(x1s, clipx1 - 1);
    y0s = std::max(y0s, clipy0);
    y1s = std::min(y1s, clipy1 - 1);
    if (x1s < x0s || y1s < y0s) return;
    M(ide + _box_x0) = x0s;
    M(ide + _box_y0) = y0s;
    M(ide + _box_x1) = x1s;
    M(ide + _box_y1) = y1s;
}

int32_t put_sprite(int32_t file, int32_t graph, int32_t x, int32_t y, int32_t angle, int32_t size,
                   int32_t flags, int32_t region_n, uint8_t* buffer, int32_t buffer_width,
                   int32_t buffer_height) {
    x1s = -1;
    // A missing graphic is only an error when there is room to draw it.
    int32_t error = graph_error(file, graph);
    // Error 121 is held back at this point. It is raised below only when the region lies at least
    // partly on the buffer, or when region_n is outside 0..31.
    if (error != 0 && error != 121) return raise(error);
    clip_to_region(region_n, buffer_width, buffer_height);
    if (static_cast<uint32_t>(region_n) < static_cast<uint32_t>(max_regions) &&
        (clipx0 >= buffer_width || clipx1 < 1 || clipy0 >= buffer_height || clipy1 < 1))
        return 0;
    if (error != 0) return raise(error);
    // copia, vga_an and vga_al point back at the screen once this function returns.
    DrawTarget target(buffer, buffer_width, buffer_height);
    draw_graphic(graph_record(file, graph), x, y, angle, size, flags, true);
    return 0;
}

int32_t put_screen(int32_t file, int32_t graph) {
    if (int32_t error = graph_error(file, graph)) return raise(error);
    int32_t cx, cy;
    // sp_unscaled puts the centre (cx, cy) at (x, y). Passing the centre as the position therefore
    // puts the graphic's top-left corner at (0, 0).
    graph_centre(graph_record(file, graph), cx, cy);
    std::memset(copia2, 0, static_cast<size_t>(vga_an) * static_cast<size_t>(vga_al));
    return put_sprite(file, graph, cx, cy, 0, 100, 0, -1, copia2, vga_an, vga_al);
}

void init_sprites() {
    reset_regions();
}

}  // namespace kor
