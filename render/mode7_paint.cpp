// Painting a mode-7 window: the plane row by row in perspective, then the
// processes standing on it, far to near.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/mem.h"
#include "lib/graphics.h"
#include "lib/maths.h"
#include "render/mode7.h"
#include "render/sprite.h"
#include "render/video.h"
#include "render/wrap32.h"

namespace kor {

namespace {

int32_t* record(int n) { return mem + g_m7 + n * m7_len; }

// A graphic the window opened with is still there (a program may unload
// it while the window runs).
bool still_there(int32_t file, int32_t code, const uint8_t* r) {
    return r && graph_record(file, code) == r;
}

// The window's rectangle cut to the screen: the clip window.
void clip_to_window(const Mode7& w) {
    clipx0 = std::max(w.x, 0);
    clipy0 = std::max(w.y, 0);
    clipx1 = static_cast<int32_t>(std::min<int64_t>(int64_t{w.x} + w.an, vga_an));
    clipy1 = static_cast<int32_t>(std::min<int64_t>(int64_t{w.y} + w.al, vga_al));
}

// One row of the plane: `count` pixels from (u, v), stepping (du, dv), in
// 16.16 plane coordinates.
void plane_row(uint8_t* dst, int32_t count, uint32_t u, uint32_t v, uint32_t du, uint32_t dv,
               const Mode7& w, const uint8_t* ext, uint8_t color) {
    // Inside the map exactly when u and v, unsigned, are below these.
    const uint32_t lim_u = static_cast<uint32_t>(std::min(w.map_an, 32768)) << 16;
    const uint32_t lim_v = static_cast<uint32_t>(std::min(w.map_al, 32768)) << 16;
    const uint32_t mask_u = static_cast<uint32_t>(w.ext_an - 1),
                   mask_v = static_cast<uint32_t>(w.ext_al - 1);
    for (int32_t i = 0; i < count; i++, u += du, v += dv) {
        if (u < lim_u && v < lim_v) {
            dst[i] = w.map[(v >> 16) * static_cast<uint32_t>(w.map_an) + (u >> 16)];
        } else if (ext) {
            // Arithmetic shifts: the tiling continues to the left and above.
            const uint32_t tu = static_cast<uint32_t>(static_cast<int32_t>(u) >> 16) & mask_u;
            const uint32_t tv = static_cast<uint32_t>(static_cast<int32_t>(v) >> 16) & mask_v;
            dst[i] = ext[tv * static_cast<uint32_t>(w.ext_an) + tu];
        } else {
            dst[i] = color;
        }
    }
}

void pinta_sprite_m7(int n, const M7View& view, int32_t p, const M7Eye& eye) {
    const int32_t file = M(p + _file);
    if (static_cast<uint32_t>(file) >= static_cast<uint32_t>(max_files)) return;
    int32_t x, y, size;
    m7_place(n, view, p, x, y, size);
    if (const int32_t table = M(p + _xgraph); table > 0) {
        // The direction table is read by the angle seen from the eye.
        const float turn = static_cast<float>(M(p + _angle) / grados_por_radian - eye.phi);
        const int64_t t = trunc32(static_cast<double>(turn) * 4096 / 6.2831853);
        const int32_t a = static_cast<int32_t>(((t + 1024) % m7_steps + m7_steps) % m7_steps);
        const int32_t h = M(table);
        if (h < 1 || h > 256) return;
        M(p + _flags) &= ~1;
        int32_t i = h * (a + m7_steps / (2 * h)) / m7_steps;
        if (i >= h) i = 0;
        int32_t code = M(add32(add32(table, 1), i));
        if (code < 0) {
            code = sub32(0, code);
            M(p + _flags) |= 1;
        }
        M(p + _graph) = code;
    }
    const uint8_t* r = graph_record(file, M(p + _graph));
    if (!r) return;
    clip_to_window(im7[n]);
    // Without a centre a sprite stands on its bottom row.
    int32_t cx = graph_width(r) / 2, cy = graph_height(r) - 1;
    if (graph_points(r) > 0 && static_cast<uint16_t>(graph_point_x(r, 0)) != 0xFFFF)
        graph_centre(r, cx, cy);
    sp_escalado(graph_pixels(r), x, y, graph_width(r), graph_height(r), cx, cy, size,
                M(p + _flags));
}

}  // namespace

void pinta_m7(int n) {
    M7Eye eye;
    if (!m7_eye(n, eye)) return;
    const Mode7& w = im7[n];
    if (still_there(w.file, w.map_graph, w.map_record))
        pinta_modo7(n, eye.ex, record(n)[m7_height], eye.ey, eye.angle * m7_steps / 360000);
    pinta_sprites_m7(n, eye);
}

void pinta_modo7(int n, int32_t ex, int32_t h, int32_t ey, int32_t k) {
    const Mode7& w = im7[n];
    const int32_t* rec = record(n);
    if (h == 0 || w.al < 1 || k < 0 || k > m7_steps) return;
    const uint8_t* ext = still_there(w.file, w.ext_graph, w.ext_record) ? w.ext : nullptr;
    const uint8_t color = static_cast<uint8_t>(rec[m7_color]);
    const int32_t l = div32(mul32(w.an, rec[m7_focus]), 320), s = w.an >> 1;
    // The part of the window on the screen.
    const int32_t c0 = static_cast<int32_t>(std::clamp<int64_t>(-int64_t{w.x}, 0, w.an));
    const int32_t c1 = static_cast<int32_t>(std::clamp<int64_t>(int64_t{vga_an} - w.x, 0, w.an));
    const int32_t r0 = static_cast<int32_t>(std::clamp<int64_t>(-int64_t{w.y}, 0, w.al));
    const int32_t r1 = static_cast<int32_t>(std::clamp<int64_t>(int64_t{vga_al} - w.y, 0, w.al));
    if (c0 >= c1) return;
    const int32_t lift = mul32(sub32(0, h), 16384);
    for (int32_t r = r0; r < r1; r++) {
        const int32_t e = sub32(sub32(rec[m7_horizon], 1), r);
        if (!((h > 0 && e < 0) || (h < 0 && e > 0))) continue;  // floor below, ceiling above
        const int32_t f = div32(lift, e);
        const int32_t m = wrap32(int64_t{coseno[k]} * f >> 24);
        const int32_t nn = wrap32(int64_t{seno[k]} * f >> 24);
        const int32_t u = wrap32(int64_t{ex} + int64_t{l} * m - int64_t{s} * nn);
        const int32_t v = wrap32(int64_t{ey} - int64_t{l} * nn - int64_t{s} * m);
        // Start at the first visible column as if stepped there.
        const uint32_t du = static_cast<uint32_t>(nn), dv = static_cast<uint32_t>(m);
        plane_row(copia + (int64_t{w.y} + r) * vga_an + w.x + c0, c1 - c0,
                  static_cast<uint32_t>(u) + du * static_cast<uint32_t>(c0),
                  static_cast<uint32_t>(v) + dv * static_cast<uint32_t>(c0), du, dv, w, ext, color);
    }
}

void pinta_sprites_m7(int n, const M7Eye& eye) {
    struct Seen {
        int32_t p;
        M7View view;
    };
    std::vector<Seen> seen;
    for (int64_t q = id_start; q <= id_end; q += iloc_len) {
        const int32_t p = static_cast<int32_t>(q);
        const M7View view = m7_view(n, eye, p);
        if (view.depth != 0) seen.push_back({p, view});
    }
    for (int64_t q = id_start; q <= id_end; q += iloc_len)
        M(static_cast<int32_t>(q) + _painted_in_window) = 0;
    // Farthest first; on equal depth the greater z, then record order.
    std::stable_sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) {
        if (a.view.depth != b.view.depth) return a.view.depth > b.view.depth;
        return M(a.p + _z) > M(b.p + _z);
    });
    for (const Seen& s : seen) {
        if (s.view.depth > 31) pinta_sprite_m7(n, s.view, s.p, eye);
        M(s.p + _painted_in_window) = 1;
    }
}

}  // namespace kor
