// Processes with ctype 3 and the objects that mirror them: made, fed from
// the process, moved, read back, and taken away, once a frame.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/mem.h"
#include "core/scheduler.h"
#include "mode8/mode8.h"
#include "render/sprite.h"
#include "render/video.h"

namespace kor {

namespace {

// A process whose ctype equals this owns an object; _old_ctype keeps last frame's value so
// mode8_frame sees a change only once.
constexpr int32_t mode8_ctype = 3;
// Process angles wrap at this many units per turn; engine_angle maps one turn onto 2048 engine
// units.
constexpr int32_t full_turn = 360000;

template <class F>
void for_each_record(F f) {
    // A zero or negative record length would never advance the loop, so nothing is visited.
    if (iloc_len <= 0) return;
    // The counter is 64-bit so adding iloc_len near id_end cannot wrap around.
    for (int64_t r = id_start; r <= id_end; r += iloc_len) f(static_cast<int32_t>(r));
}

int32_t resolution(int32_t id) { return M(id + _resolution); }

// Process coordinates to world coordinates and back.
int32_t world_x(int32_t x, int32_t r) { return r <= 1 ? to_fixed(x) : wmul(wmul(x, 256) / r, 256); }
int32_t world_y(int32_t y, int32_t r) {
    // Y is flipped about world_y_flip; with r above 1 the flip value is first scaled into the
    // process's r units.
    return r <= 1 ? to_fixed(wsub(world_y_flip, y)) : wmul(wmul(wsub(wmul(world_y_flip, r), y), 256) / r, 256);
}
int32_t world_z(int32_t z, int32_t r) { return r <= 1 ? to_fixed(z) : to_fixed(z) / r; }
// The inverse of world_x. At r ≤ 1 the shift drops the fraction bits, so a round trip keeps only
// whole world units.
int32_t process_x(int32_t X, int32_t r) { return r <= 1 ? X >> 16 : wmul(X / 256, r) / 256; }
int32_t process_y(int32_t Y, int32_t r) {
    return r <= 1 ? wsub(world_y_flip, Y >> 16) : wmul(wsub(world_y_flip * 256, Y / 256), r) / 256;
}
int32_t process_z(int32_t Z, int32_t r) { return r <= 1 ? Z >> 16 : wmul(Z, r) / 65536; }

int32_t normal_angle(int32_t a) {
    // C++ % keeps the sign of a, so negative angles are lifted: -90000 becomes 270000.
    a %= full_turn;
    return a < 0 ? a + full_turn : a;
}
int32_t engine_angle(int32_t a) {
    // The product is taken in 64 bits to avoid overflow; 90000 maps to 512.
    return static_cast<int32_t>(int64_t{normal_angle(a)} * 2048 / full_turn) & 0x7FF;
}
// The process's angle, normalised in place, as a heading never exactly
// along an axis.
int16_t object_angle(int32_t id) {
    int32_t a = normal_angle(M(id + _angle));
    M(id + _angle) = a;
    int32_t v = engine_angle(a);
    // Masking with 0x5FF ignores bit 9, so the first test catches 0 and 512 and the second catches
    // 1024 and 1536. The four axis headings are nudged by one unit, e.g. 512 becomes 513.
    if ((v & 0x5FF) == 0 || (v & 0x5FF) == 0x400) v++;
    return static_cast<int16_t>(v);
}
int32_t step_of(int32_t id) {
    // The clamped value is written back, so the process sees the height actually used.
    int32_t s = std::clamp(M(id + _step_height), 0, 4095);
    M(id + _step_height) = s;
    return to_fixed(s);
}

bool view_allowed(int32_t id, int v) {
    int32_t mask = M(id + _window_mask);
    // The view must be in use. A zero mask allows every view; otherwise bit v must be set.
    return mode8_list[v] != -1 && (mask == 0 || (mask >> v & 1));
}

bool shown(int32_t id) {
    int32_t status = M(id + _status);
    // Only status 2 or 4 gets a picture; other statuses leave the object without one.
    return status == 2 || status == 4;
}

// A process's x or y as the direction tables compare them.
int32_t plane(int32_t id, int32_t field) {
    int32_t r = resolution(id), v = M(id + field);
    return r > 1 ? v / r : v;
}

// The graphic of a direction table seen from view v's camera; sets or
// clears the process's mirror bit.
int32_t direction_graph(int32_t id, const ObjectRec* o, int v) {
    int32_t cam = mem[g_m8 + v * m8_len + m8_camera];
    int32_t cx = plane(cam, _x), cy = plane(cam, _y), ox = plane(id, _x), oy = plane(id, _y);
    // A camera within 32 units on both axes gives no usable direction, so this view shows no
    // picture.
    if (std::abs(int64_t{cx} - ox) <= 32 && std::abs(int64_t{cy} - oy) <= 32) return 0;
    double toward = std::atan2(static_cast<double>(int64_t{cy} - oy), static_cast<double>(int64_t{ox} - cx));
    // Radians times 57295.77951 give the 360000-per-turn units, measured from 90000 like the
    // process angles.
    int32_t a = normal_angle(static_cast<int32_t>(90000 - static_cast<int64_t>(std::trunc(toward * 57295.77951))));
    // Adding the object's own heading makes the table index relative to the way it faces.
    int32_t d = (static_cast<int32_t>(int64_t{a} * 2048 / full_turn) + o->Angle) & 0x7FF;
    int32_t table = M(id + _xgraph);
    int32_t n = M(table);
    // The table holds a count n, then n graphics. A count outside 1..256 yields no picture.
    if (n < 1 || n > 256) return 0;
    M(id + _flags) &= 0xFE;
    // This rounds to the nearest of n sectors. With n = 8, d = 100 gives (100+128)*8/2048 = 0, and
    // d = 2000 gives 8, which wraps to 0 below.
    int32_t k = (d + 2048 / (2 * n)) * n / 2048;
    if (k >= n) k = 0;
    int32_t graph = M(table + 1 + k);
    // A negative entry names the same graphic shown mirrored.
    if (graph < 0) {
        graph = wsub(0, graph);
        M(id + _flags) |= 1;
    }
    return graph;
}

void choose_pictures(int32_t id, ObjectRec* o) {
    o->Pic = nullptr;
    int32_t file = M(id + _file);
    if (M(id + _xgraph) > 0) {
        for (int v = 0; v < max_views; v++) {
            o->ViewPic[v] = nullptr;
            // A hidden process has its per-view pictures cleared and _graph left unchanged.
            if (!shown(id)) continue;
            int32_t graph = view_allowed(id, v) ? direction_graph(id, o, v) : 0;
            // _graph ends up holding the graph chosen for the last view examined.
            M(id + _graph) = graph;
            if (graph == 0) continue;
            TexAlloc2(o->Pic, graph, file);
            o->ViewPic[v] = o->Pic;
            o->Mirror = static_cast<uint8_t>(M(id + _flags) & 1);
            o->ViewMirror[v] = o->Mirror;
        }
        return;
    }
    // Without a direction table, one picture serves every view that view_allowed admits.
    int32_t graph = M(id + _graph);
    if (graph != 0 && shown(id)) {
        TexAlloc2(o->Pic, graph, file);
        o->Mirror = static_cast<uint8_t>(M(id + _flags) & 1);
    }
    for (int v = 0; v < max_views; v++) {
        bool on = o->Pic && view_allowed(id, v);
        o->ViewPic[v] = on ? o->Pic : nullptr;
        o->ViewMirror[v] = on ? o->Mirror : 0;
    }
}

// Moves the object into the region under its point; false when there is none.
bool relocate(ObjectRec* o) {
    RegionRec* r = FindRegion(o->Point->X, o->Point->Y);
    if (!r) return false;
    // The old region is only cleared once a new one is known, so a failed move leaves region links
    // unchanged.
    ClearObjRegion(o);
    SetObjRegion(o, r);
    return true;
}

}  // namespace

ObjectRec* object_of(int32_t id) {
    // _object is an index into Objects; -1 or any out-of-range value gives null.
    int32_t n = M(id + _object);
    return n >= 0 && n < Objects.Number ? Objects.Entry[n] : nullptr;
}

int32_t create_object(int32_t id) {
    // Each object needs its own point, so both tables must have room.
    if (Objects.Number >= max_entries || Points.Number >= max_entries) {
        error_vpe = 100;  // no room for another object
        return -1;
    }
    ObjectRec* o = AddEntry(Objects);
    PointRec* p = AddEntry(Points);
    *o = ObjectRec{};
    *p = PointRec{};
    // A stamp of -1 is below every render stamp, so the point is transformed on first use.
    p->Stamp = -1;
    int32_t r = resolution(id);
    o->Point = p;
    o->Flags = 0x32;
    o->Angle = object_angle(id);
    o->Z = o->DrawZ = world_z(M(id + _z), r);
    p->X = world_x(M(id + _x), r);
    p->Y = world_y(M(id + _y), r);
    o->Height = to_fixed(M(id + _height));
    o->Radius = to_fixed(M(id + _radius));
    o->Step = step_of(id);
    o->Spare100 = to_fixed(100);
    TexAlloc2(o->Pic, M(id + _graph), M(id + _file));
    o->Wall = o->Region = o->NextRegion = -1;
    if (RegionRec* at = FindRegion(p->X, p->Y)) {
        SetObjRegion(o, at);
        // AddEntry appended the object, so its index is the last one.
        return Objects.Number - 1;
    }
    // With no region under the point, the process stops being mode 8 and the point and object are
    // removed again.
    error_vpe = 156;
    M(id + _ctype) = 0;
    M(id + _old_ctype) = mode8_ctype;
    DelPoint(p);
    DelObject(o);
    return -1;
}

void _object_data_input(int32_t id) {
    ObjectRec* o = object_of(id);
    if (!o) return;
    int32_t r = resolution(id);
    o->Angle = object_angle(id);
    PointRec* p = o->Point;
    int32_t X = world_x(M(id + _x), r), Y = world_y(M(id + _y), r);
    o->Z = world_z(M(id + _z), r);
    // At r ≤ 1 the comparison is made in process units. Otherwise a fractional position left by
    // DoObjectUpdate would count as a move and be snapped to whole units every frame.
    bool moved = r <= 1 ? M(id + _x) != process_x(p->X, r) || M(id + _y) != process_y(p->Y, r)
                        : X != p->X || Y != p->Y;
    if (moved) {
        p->X = X;
        p->Y = Y;
        if (!relocate(o)) {
            // Moving outside every region removes the object and its process, with error 156.
            _object_destroy(M(id + _object));
            M(id + _object) = -1;
            elimina_proceso(id);
            error_vpe = 156;
            return;
        }
    }
    o->Height = to_fixed(M(id + _height));
    o->Radius = to_fixed(M(id + _radius));
    o->Step = step_of(id);
    choose_pictures(id, o);
    // Process flag 4 sets object flag 0x100, which DrawObject paints translucent.
    o->Flags = (o->Flags & ~0x100) | (M(id + _flags) & 4 ? 0x100 : 0);
}

void _object_data_output(int32_t id) {
    ObjectRec* o = object_of(id);
    if (!o) return;
    int32_t r = resolution(id);
    const PointRec* p = o->Point;
    if (r <= 1) {
        M(id + _z) = process_z(o->Z, r);
        M(id + _x) = process_x(p->X, r);
        M(id + _y) = process_y(p->Y, r);
    } else {
        // At r above 1, a field is written back only when the object's value differs from what it
        // already maps to. This stops rounding in process_x from drifting coordinates the object
        // left unchanged.
        if (o->Z != world_z(M(id + _z), r)) M(id + _z) = process_z(o->Z, r);
        if (p->X != world_x(M(id + _x), r) || p->Y != world_y(M(id + _y), r)) {
            M(id + _x) = process_x(p->X, r);
            M(id + _y) = process_y(p->Y, r);
        }
    }
    M(id + _wall) = o->Wall;
    M(id + _sector) = o->Region;
    M(id + _next_sector) = o->NextRegion;
}

void _object_destroy(int32_t n) {
    if (n < 0 || n >= Objects.Number) return;
    ObjectRec* o = Objects.Entry[n];
    DelPoint(o->Point);
    DelObject(o);
    // Every process that named the deleted object is unlinked first.
    for_each_record([n](int32_t rec) {
        if (M(rec + _object) == n) M(rec + _object) = -1;
    });
    // The last object took slot n: the first process that named it follows.
    bool moved = false;
    // Then, after the deletion, the first process whose index equals the new count is repointed to
    // n.
    for_each_record([n, &moved](int32_t rec) {
        if (!moved && M(rec + _object) == Objects.Number) {
            M(rec + _object) = n;
            moved = true;
        }
    });
}

void _object_avance(int32_t id, int32_t angle, int32_t distance) {
    if (!vpe_inicializada) return;
    // The input is read first, so changes the process made since the last frame take part in the
    // move.
    _object_data_input(id);
    ObjectRec* o = object_of(id);
    if (!o) return;
    int32_t r = resolution(id);
    // Distance is scaled by resolution, the same way the coordinates are.
    o->Speed = r > 1 ? to_fixed(distance) / r : to_fixed(distance);
    int16_t heading = o->Angle;
    // The move follows angle, not the facing; the heading is restored after DoObjectUpdate.
    o->Angle = static_cast<int16_t>(engine_angle(angle));
    // Cleared so the output reports only what this move hit.
    o->Wall = o->NextRegion = -1;
    DoObjectUpdate(o);
    o->Angle = heading;
    _object_data_output(id);
}

void loop_mode8() {
    if (!vpe_inicializada) return;
    if (VPE_Working) UpdateZone();
    for (int v = 0; v < max_views; v++) {
        int32_t n = mode8_list[v];
        if (n < 0 || n >= max_regions) continue;
        int32_t* m8 = mem + g_m8 + v * m8_len;
        int32_t cam = m8[m8_camera];
        ObjectRec* camera = object_of(cam);
        if (!camera) continue;
        int32_t& height = M(cam + _height);
        // The camera is kept at least 16 tall, and the eye height is held within 8 above the floor
        // and 8 below the top: a height of 40 allows 8..32.
        if (height < 16) height = 16;
        if (m8[m8_height] < 8) m8[m8_height] = 8;
        if (m8[m8_height] > height - 8) m8[m8_height] = height - 8;
        const Region& rect = region[n];
        int32_t x0 = std::clamp(rect.x0, 0, vga_an), x1 = std::clamp(rect.x1, 0, vga_an);
        int32_t y0 = std::clamp(rect.y0, 0, vga_al), y1 = std::clamp(rect.y1, 0, vga_al);
        // The screen region is clipped to the screen, and an empty result is skipped.
        if (x1 <= x0 || y1 <= y0) continue;
        SetActiveView(m8[m8_height], camera, x1 - x0, y1 - y0, copia + y0 * vga_an + x0, vga_an);
        m8[m8_angle] = std::clamp(m8[m8_angle], -128, 128);
        SetViewDir(ActView, 0, m8[m8_angle]);
        // Each object takes this view's picture and mirror before rendering.
        for (int32_t k = 0; k < Objects.Number; k++) {
            ObjectRec* o = Objects.Entry[k];
            o->Pic = o->ViewPic[v];
            o->Mirror = static_cast<uint8_t>(o->ViewMirror[v]);
        }
        VPE_Render();
    }
}

void mode8_frame() {
    if (!vpe_inicializada) return;
    for_each_record([](int32_t id) {
        if (M(id + _status) == 0) return;  // a free record
        int32_t ctype = M(id + _ctype), old = M(id + _old_ctype);
        // A change to ctype 3 creates the object; a change away from it destroys the object.
        if (ctype == mode8_ctype && old != mode8_ctype) {
            M(id + _object) = create_object(id);
            // A process whose object could not be made is removed.
            if (M(id + _object) == -1) elimina_proceso(id);
        } else if (ctype != mode8_ctype && old == mode8_ctype) {
            _object_destroy(M(id + _object));
            M(id + _object) = -1;
        }
        M(id + _old_ctype) = M(id + _ctype);
        if (M(id + _ctype) == mode8_ctype) _object_data_input(id);
    });
    // Input is fed for every mode-8 process before rendering; positions are read back only
    // afterwards.
    loop_mode8();
    for_each_record([](int32_t id) {
        if (M(id + _status) != 0 && M(id + _ctype) == mode8_ctype) _object_data_output(id);
    });
}

}  // namespace kor
