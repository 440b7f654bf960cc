// Mode-7 windows: the built-ins that open and close them, the sine and
// cosine tables, and where the eye and the processes of a window stand.
#include "render/mode7.h"

#include <cmath>

#include "core/builtins.h"
#include "core/mem.h"
#include "lib/graphics.h"
#include "lib/maths.h"
#include "render/sprite.h"
#include "render/wrap32.h"

namespace kor {

// One state per window; it is indexed by the same n as the window's record in mem.
Mode7 im7[max_windows];
int32_t seno[m7_steps + 1], coseno[m7_steps + 1];

namespace {

// Angle units in one full turn, as the camera process stores its angle.
constexpr int32_t full_turn = 360000;

// The window's slot in the program memory, m7_len words per window starting at g_m7.
int32_t* record(int n) { return mem + g_m7 + n * m7_len; }

// The unsigned cast also rejects negative n.
bool in_windows(int32_t n) { return static_cast<uint32_t>(n) < static_cast<uint32_t>(max_windows); }

bool power_of_two(int32_t v) { return v >= 1 && v <= 8192 && (v & (v - 1)) == 0; }

void start_mode7_() {
    const int32_t n = arg(6, 0), file = arg(6, 1), graph = arg(6, 2), ext = arg(6, 3),
                  region_n = arg(6, 4), horizon = arg(6, 5);
    // The builtin returns 0 whether or not the window opens.
    ret(6, 0);
    if (!in_windows(n)) {
        e(131);
        return;
    }
    // The horizon is stored before any check, so it is kept even when opening fails.
    record(n)[m7_horizon] = horizon;
    Mode7& w = im7[n];
    w.map = w.ext = w.map_record = w.ext_record = nullptr;
    // An open window is closed first, which also removes processes no window shows any more.
    if (w.on) stop_mode7(n);
    if (!window_start_checks(region_n, file, graph, ext, w.x, w.y, w.an, w.al)) return;
    const uint8_t* map = graph_record(file, graph);
    const uint8_t* outer = graph_record(file, ext);
    int32_t map_code = graph;
    if (!map && !outer) {
        e(132);
        return;
    }
    // When only the outer graphic exists it becomes the map, and the window runs with no tiling.
    if (!map) {
        map = outer;
        map_code = ext;
        outer = nullptr;
    }
    // plane_row tiles by masking with size - 1, so an outer graphic whose sides are not powers of
    // two up to 8192 is dropped.
    if (outer && !(power_of_two(graph_width(outer)) && power_of_two(graph_height(outer))))
        outer = nullptr;
    w.file = file;
    w.map_graph = map_code;
    w.map_record = map;
    w.map = graph_pixels(map);
    w.map_an = graph_width(map);
    w.map_al = graph_height(map);
    w.ext_graph = ext;
    w.ext_record = outer;
    w.ext = outer ? graph_pixels(outer) : nullptr;
    w.ext_an = outer ? graph_width(outer) : 0;
    w.ext_al = outer ? graph_height(outer) : 0;
    // The window counts as open only after all of its fields are set; each early return leaves it
    // closed.
    w.on = 1;
}

void stop_mode7_() {
    const int32_t n = arg(1, 0);
    ret(1, 0);
    if (!in_windows(n)) {
        e(131);
        return;
    }
    stop_mode7(n);
}

}  // namespace

// Each of the 1024 computed values of the first quarter turn is mirrored into the other three
// quarters with the right sign. Cosine reuses the same values shifted by a quarter: coseno[1024 -
// i] equals seno[i].
void init_sin_cos() {
    for (int32_t i = 0; i < 1024; i++) {
        const int32_t c = static_cast<int32_t>(std::sin(i * 1131.0 / 737280.0) * 16777216.0);
        seno[i] = seno[2048 - i] = c;
        seno[2048 + i] = seno[4096 - i] = -c;
        coseno[1024 - i] = coseno[3072 + i] = c;
        coseno[1024 + i] = coseno[3072 - i] = -c;
    }
    // The five axis points are set exactly afterwards, overriding whatever the loop put there.
    seno[0] = seno[2048] = seno[4096] = 0;
    seno[1024] = 16777216;
    seno[3072] = -16777216;
    coseno[0] = coseno[4096] = 16777216;
    coseno[1024] = coseno[3072] = 0;
    coseno[2048] = -16777216;
}

void add_mode7_builtins() {
    set_builtin(54, start_mode7_);
    set_builtin(55, stop_mode7_);
}

// There is no range check here; both callers check n first.
void stop_mode7(int n) {
    Mode7& w = im7[n];
    w.on = 0;
    w.map = w.ext = w.map_record = w.ext_record = nullptr;
    kill_invisible();
}

bool m7_window(int n, int32_t rect[4]) {
    if (!in_windows(n) || !im7[n].on) return false;
    const Mode7& w = im7[n];
    rect[0] = w.x;
    rect[1] = w.y;
    rect[2] = w.an;
    rect[3] = w.al;
    return true;
}

bool m7_eye(int n, M7Eye& eye) {
    if (!in_windows(n) || !im7[n].on) return false;
    const int32_t* rec = record(n);
    const int32_t cam = rec[m7_camera];
    // The camera must be an odd id in the process range whose record still holds that id;
    // otherwise the window paints nothing.
    if (!((cam & 1) && cam >= id_init && cam <= id_end && M(cam + _id) == cam)) return false;
    int32_t angle = M(cam + _angle);
    // Angles above a turn map into 1..360000, so 360001 becomes 1 and 720000 becomes 360000.
    // Negative angles map into 0..359999, so -90000 becomes 270000 and -360000 becomes 0.
    if (angle > full_turn) angle = (angle - 1) % full_turn + 1;  // 360000 itself stays
    if (angle < 0) angle = angle % full_turn + (angle % full_turn ? full_turn : 0);
    M(cam + _angle) = angle;
    const int32_t d = mul32(rec[m7_distance], 65536);
    int32_t x = M(cam + _x), y = M(cam + _y);
    const int32_t res = M(cam + _resolution);
    if (res >= 1) {
        // Equivalent to x·65536/res, split in two to keep the product smaller: x 1000 with res 10
        // gives 25600·256, which is 100.0 in 16.16.
        x = mul32(div32(mul32(x, 256), res), 256);
        y = mul32(div32(mul32(y, 256), res), 256);
    } else {
        x = mul32(x, 65536);
        y = mul32(y, 65536);
    }
    // The eye sits `distance` behind the camera along its angle.
    eye.ex = sub32(x, get_distx(angle, d));
    eye.ey = sub32(y, get_disty(angle, d));
    eye.angle = angle;
    eye.phi = static_cast<float>(angle / grados_por_radian);
    return true;
}

M7View m7_view(int n, const M7Eye& eye, int32_t p) {
    const int32_t status = M(p + _status), mask = M(p + _window_mask);
    // A mask of 0 means every window; otherwise bit n must be set.
    if ((status != 2 && status != 4) || M(p + _ctype) != 2 || (mask != 0 && !(mask >> n & 1)))
        return {0, 0};
    // Positions go to 1/16 pixel; the eye is divided by 4096 (65536/16) to match. dy is flipped so
    // that y grows upward for atan2.
    int32_t x = mul32(16, M(p + _x)), y = mul32(16, M(p + _y));
    if (const int32_t res = M(p + _resolution); res > 0) {
        x = div32(x, res);
        y = div32(y, res);
    }
    const int32_t dx = sub32(x, eye.ex / 4096), dy = sub32(eye.ey / 4096, y);
    const int64_t dx64 = dx, dy64 = dy;
    // Outside a Manhattan distance of 44800 sixteenths (2800 pixels), the process is treated as
    // not seen.
    if ((dx == 0 && dy == 0) || (dx64 < 0 ? -dx64 : dx64) + (dy64 < 0 ? -dy64 : dy64) > 44800)
        return {0, 0};
    const double d = std::trunc(std::sqrt(static_cast<double>(dx64 * dx64 + dy64 * dy64)));
    const float a =
        static_cast<float>(eye.phi - std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
    // Depth and lateral offset are the distance rotated by the angle between the eye's heading and
    // the process: dx 160 and dy 0 with phi 0 gives depth 160 and lateral 0.
    return {trunc32(std::cos(static_cast<double>(a)) * d),
            trunc32(std::sin(static_cast<double>(a)) * d)};
}

void m7_place(int n, const M7View& view, int32_t p, int32_t& x, int32_t& y, int32_t& size) {
    const Mode7& w = im7[n];
    const int32_t* rec = record(n);
    const int32_t t = div32(mul32(mul32(rec[m7_focus], w.an), 16), 320);
    const int32_t c = view.depth;
    const int32_t dh = sub32(rec[m7_height], M(p + _height));
    const int32_t dh_ref = add32(dh, 1000);
    const int32_t yc = add32(w.y, w.al / 2);
    // Screen drop below the centre, roughly dh·t/(4c). With an 320, focus 256 (t 4096), c 8192 and
    // dh 1000: (1000 - 500)/4 = 125.
    const int32_t drop = div32(sub32(dh, div32(mul32(sub32(c, t), dh), c)), 4);
    const int32_t base = add32(yc, drop);
    const int32_t ref = add32(div32(sub32(dh_ref, div32(mul32(sub32(c, t), dh_ref), c)), 4), yc);
    // size scales by how far a height 1000 units greater would drop: in the example ref - base is
    // 125, so _size 100 gives 12.
    size = div32(mul32(sub32(ref, base), M(p + _size)), 1000);
    y = add32(add32(w.y, rec[m7_horizon]), drop);
    x = add32(add32(div32(mul32(view.lateral, t), mul32(16, c)), w.x), w.an / 2);
}

}  // namespace kor
