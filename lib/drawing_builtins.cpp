// The drawing-object built-ins: lines, boxes and ellipses kept on screen
// by identifier (2 x slot + 1) and painted every frame with the primitives.
#include <algorithm>

#include "core/builtins.h"
#include "render/sprite.h"
#include "render/texts.h"

namespace kor {

namespace {

constexpr int32_t max_colour = 255, max_opacity = 15;

bool above(int32_t v, int32_t max) { return static_cast<uint32_t>(v) > static_cast<uint32_t>(max); }

// The slot of a drawing identifier in use, or -1.
int slot_of(int32_t id) {
    if (id < 1 || id >= 2 * max_drawings || (id & 1) == 0) return -1;
    int slot = id >> 1;
    return drawing[slot].type != draw_none ? slot : -1;
}

// draw(type, colour, opacity, region, x0, y0, x1, y1)
// A colour or opacity out of range frees the slot (154, 174), both checked.
void check_colour_and_opacity(Drawing& o) {
    if (above(o.colour, max_colour)) {
        o.type = draw_none;
        e(154);
    }
    if (above(o.opacity, max_opacity)) {
        o.type = draw_none;
        e(174);
    }
}

void draw() {
    Drawing d{arg(8, 0), arg(8, 1), arg(8, 2), arg(8, 3), arg(8, 4), arg(8, 5), arg(8, 6), arg(8, 7)};
    ret(8, 0);
    int slot = 0;
    if (drawing[0].type != draw_none) {
        slot = 1;
        while (slot < max_drawings && drawing[slot].type != draw_none) slot++;
    }
    if (slot == max_drawings) {
        e(172);
        return;
    }
    Drawing& o = drawing[slot];
    o = d;
    // Every check runs; any failure leaves the slot free.
    if (o.type < draw_line || o.type > draw_filled_ellipse) {
        o.type = draw_none;
        e(173);
    }
    check_colour_and_opacity(o);
    if (above(o.region, max_regions - 1)) {
        o.type = draw_none;
        e(108);
    }
    pila[sp] = o.type != draw_none ? 2 * slot + 1 : 0;
}

// delete_draw(identifier, or -1 for all)
void delete_draw() {
    int32_t id = arg(1, 0);
    ret(1, id);
    if (id == -1) {
        for (Drawing& d : drawing) d.type = draw_none;
        return;
    }
    int slot = slot_of(id);
    if (slot < 0) {
        pila[sp] = 0;
        e(175);
        return;
    }
    drawing[slot].type = draw_none;
}

// move_draw(identifier, colour, opacity, x0, y0, x1, y1)
void move_draw() {
    int32_t id = arg(7, 0);
    Drawing m{0, arg(7, 1), arg(7, 2), 0, arg(7, 3), arg(7, 4), arg(7, 5), arg(7, 6)};
    ret(7, 0);
    int slot = slot_of(id);
    if (slot < 0) {
        e(175);
        return;
    }
    Drawing& o = drawing[slot];
    o.x0 = m.x0;
    o.y0 = m.y0;
    o.x1 = m.x1;
    o.y1 = m.y1;
    o.opacity = m.opacity;
    o.colour = m.colour;
    check_colour_and_opacity(o);
}

}  // namespace

void add_drawing_builtins() {
    set_builtin(148, draw);
    set_builtin(149, delete_draw);
    set_builtin(150, move_draw);
}

}  // namespace kor
