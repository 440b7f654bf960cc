// The screen rooms' sections of a save state: palettes, regions, texts and
// drawings, scroll and mode-7 windows. Pointers into graphics and fonts are
// written as numbers and found again when the state is loaded.
#include <algorithm>
#include <cstring>

#include "core/state_io.h"
#include "lib/fonts.h"
#include "lib/graphics.h"
#include "render/mode7.h"
#include "render/palette.h"
#include "render/scroll.h"
#include "render/sprite.h"
#include "render/texts.h"
#include "render/video.h"

namespace kor {

namespace {

// The record a window took from (file, code), when it is still the one
// loaded there with the same size; a window whose graphic went away keeps
// none, so it never reads that graphic again.
void save_graphic(StateOut& out, int32_t file, int32_t code, const uint8_t* record) {
    // The record pointer itself is never written, only whether it is still the record loaded at
    // (file, code).
    out.flag(record && graph_record(file, code) == record);
}

const uint8_t* load_graphic(StateIn& in, int32_t file, int32_t code, int32_t an, int32_t al) {
    if (!in.flag()) return nullptr;
    const uint8_t* r = graph_record(file, code);
    // A graphic of a different size is rejected, because the window would otherwise read past its
    // pixels.
    if (!r || graph_width(r) != an || graph_height(r) != al) throw BadState("a window's graphic is missing");
    return r;
}

bool in_byte(int32_t v) { return v >= 0 && v <= 255; }

// Returns -1 for a null font or for a pointer that matches no loaded font.
int32_t font_number(const uint8_t* font) {
    for (int n = 0; n < max_fonts; n++)
        if (font && fonts[n] == font) return n;
    return -1;
}

// A window rectangle a painter may walk: sizes above zero whose product
// and a row more fit in memory.
void check_window(int32_t an, int32_t al) {
    // Plane caches take an × (al + 1) bytes. an = 65536 with al = 32767 just fits into 2^31, while
    // al = 32768 fails.
    if (an <= 0 || al <= 0 || int64_t{an} * (int64_t{al} + 1) > (int64_t{1} << 31))
        throw BadState("bad window size");
}

}  // namespace

// ---- palettes ------------------------------------------------------------------

void save_palette_state(StateOut& out) {
    // The load functions read in exactly this order, so any field added here must be added there
    // in the same place.
    out.pod(paleta);
    out.pod(dac);
    out.pod(dac4);
    for (int32_t v : {dacout_r, dacout_g, dacout_b, now_dacout_r, now_dacout_g, now_dacout_b, dacout_speed,
                      activar_paleta, find_col, find_min, num_puntos})
        out.i32(v);
    out.pod(ghost);
    out.pod(ghost_inicial);
    out.pod(last_c1);
    save_colour_search(out);
}

void load_palette_state(StateIn& in) {
    in.pod(paleta);
    in.pod(dac);
    in.pod(dac4);
    for (int32_t* v : {&dacout_r, &dacout_g, &dacout_b, &now_dacout_r, &now_dacout_g, &now_dacout_b,
                       &dacout_speed, &activar_paleta, &find_col, &find_min, &num_puntos})
        *v = in.i32();
    in.pod(ghost);
    in.pod(ghost_inicial);
    in.pod(last_c1);
    load_colour_search(in);
}

// ---- regions ---------------------------------------------------------------------

void save_regions_state(StateOut& out) {
    out.pod(region);
    for (int32_t v : {clipx0, clipy0, clipx1, clipy1, x0s, y0s, x1s, y1s}) out.i32(v);
}

void load_regions_state(StateIn& in) {
    in.pod(region);
    for (int32_t* v : {&clipx0, &clipy0, &clipx1, &clipy1, &x0s, &y0s, &x1s, &y1s}) *v = in.i32();
    // The loaded clip window is checked against the screen size in effect when the state is
    // loaded.
    if (clipx0 < 0 || clipy0 < 0 || clipx1 > vga_an || clipy1 > vga_al) throw BadState("bad clip window");
}

// ---- texts and drawings ------------------------------------------------------------

void save_texts_state(StateOut& out) {
    for (const Texto& t : texto) {
        // The copy has its font pointer nulled, so the raw bytes carry no address. The font is
        // written afterwards as its number.
        Texto plain = t;
        plain.font = nullptr;
        out.pod(plain);
        out.i64(font_number(t.font));
    }
    // The drawing objects in use, each after its number.
    for (int32_t n = 0; n < max_drawings; n++) {
        if (drawing[n].type == draw_none) continue;
        out.i32(n);
        out.pod(drawing[n]);
    }
    // The -1 ends the sparse list of drawings.
    out.i32(-1);
    out.i32(color);
    out.i32(line_fx);
    save_drawn_boxes(out);
}

void load_texts_state(StateIn& in) {
    for (Texto& t : texto) {
        in.pod(t);
        int64_t font = in.range(-1, max_fonts - 1);
        // A text may only name a font that is loaded now, and -1 stands for no font.
        if (font >= 0 && !fonts[font]) throw BadState("a text's font is not loaded");
        t.font = font >= 0 ? fonts[font] : nullptr;
        if (t.kind < text_string || t.kind > text_integer || t.alignment < 0 || t.alignment > 8)
            throw BadState("bad text");
    }
    // Clearing everything first leaves every drawing number missing from the list as draw_none.
    std::fill(std::begin(drawing), std::end(drawing), Drawing{});
    for (int32_t n = in.i32(), last = -1; n != -1; last = n, n = in.i32()) {
        // Numbers must rise strictly, which rejects duplicates and anything below 0, and they must
        // stay under max_drawings.
        if (n <= last || n >= max_drawings) throw BadState("bad drawing number");
        Drawing& d = drawing[n];
        in.pod(d);
        if (d.type <= draw_none || d.type > draw_filled_ellipse || !in_byte(d.colour) || d.opacity < 0 ||
            d.opacity > 15 || d.region < 0 || d.region >= max_regions)
            throw BadState("bad drawing object");
    }
    color = in.i32();
    line_fx = in.i32();
    if (!in_byte(color) || line_fx < 0 || line_fx > 15) throw BadState("bad plotting colour");
    load_drawn_boxes(in);
}

// ---- scroll windows ----------------------------------------------------------------

void save_scroll_state(StateOut& out) {
    for (const Scroll& s : iscroll) {
        // These header fields are written for every window. s.on is also the plane count, so an
        // open window writes one or two planes.
        for (int32_t v : {s.on, s.x, s.y, s.an, s.al, s.flags, s.x0, s.y0, s.x1, s.y1, s.run_row}) out.i32(v);
        if (!s.on) continue;
        for (int k = 0; k < s.on; k++) {
            const Plane& pl = s.plane[k];
            for (int32_t v : {pl.file, pl.graph, pl.map_an, pl.map_al, pl.start}) out.i32(v);
            save_graphic(out, pl.file, pl.graph, pl.record);
            out.blob(pl.buffer);
        }
    }
    out.i32(snum);
}

void load_scroll_state(StateIn& in) {
    reset_windows();
    for (Scroll& s : iscroll) {
        for (int32_t* v : {&s.on, &s.x, &s.y, &s.an, &s.al, &s.flags, &s.x0, &s.y0, &s.x1, &s.y1, &s.run_row})
            *v = in.i32();
        if (s.on < 0 || s.on > 2) throw BadState("bad scroll window");
        if (!s.on) continue;
        check_window(s.an, s.al);
        // run_row must name a row of the window, because the run table is indexed from it modulo
        // al.
        if (s.run_row < 0 || s.run_row >= s.al) throw BadState("bad run table");
        const size_t cache = static_cast<size_t>(s.an) * (static_cast<size_t>(s.al) + 1);
        for (int k = 0; k < s.on; k++) {
            Plane& pl = s.plane[k];
            for (int32_t* v : {&pl.file, &pl.graph, &pl.map_an, &pl.map_al, &pl.start}) *v = in.i32();
            pl.record = load_graphic(in, pl.file, pl.graph, pl.map_an, pl.map_al);
            pl.map = pl.record ? graph_pixels(pl.record) : nullptr;
            // start must be a cell inside the an × al window.
            if (pl.map_an <= 0 || pl.map_al <= 0 || pl.start < 0 || pl.start >= s.an * s.al)
                throw BadState("bad scroll plane");
            // The blob is read with cache as its limit, and its size must then match exactly.
            pl.buffer = in.blob(cache);
            if (pl.buffer.size() != cache) throw BadState("bad scroll cache");
        }
        // The run table follows from the foreground's cache.
        if (s.on == 2) {
            // The run table is rebuilt from the foreground cache instead of being loaded. With al
            // = 100 and run_row = 30, row 75 goes to slot 5.
            s.runs.assign(static_cast<size_t>(s.al), RunRow{});
            for (int32_t r = 0; r < s.al; r++)
                scan_runs(s.runs[static_cast<size_t>((int64_t{s.run_row} + r) % s.al)], cache_row(s, 0, r), s.an);
        }
    }
    snum = in.i32();
}

// ---- mode-7 windows ----------------------------------------------------------------

void save_mode7_state(StateOut& out) {
    for (const Mode7& w : im7) {
        // Every field is written even for closed windows, and load reads them back the same way.
        for (int32_t v : {w.on, w.x, w.y, w.an, w.al, w.file, w.map_graph, w.ext_graph, w.map_an, w.map_al,
                          w.ext_an, w.ext_al})
            out.i32(v);
        save_graphic(out, w.file, w.map_graph, w.map_record);
        // No outer graphic is recorded when ext is null, even if ext_record is set.
        save_graphic(out, w.file, w.ext_graph, w.ext ? w.ext_record : nullptr);
    }
}

void load_mode7_state(StateIn& in) {
    for (Mode7& w : im7) {
        for (int32_t* v : {&w.on, &w.x, &w.y, &w.an, &w.al, &w.file, &w.map_graph, &w.ext_graph, &w.map_an,
                           &w.map_al, &w.ext_an, &w.ext_al})
            *v = in.i32();
        w.map_record = load_graphic(in, w.file, w.map_graph, w.map_an, w.map_al);
        w.map = w.map_record ? graph_pixels(w.map_record) : nullptr;
        w.ext_record = load_graphic(in, w.file, w.ext_graph, w.ext_an, w.ext_al);
        w.ext = w.ext_record ? graph_pixels(w.ext_record) : nullptr;
        // v & (v - 1) clears the lowest set bit, so it is zero only for powers of two: 64 & 63 =
        // 0, while 48 & 47 = 32.
        auto power_of_two = [](int32_t v) { return v > 0 && (v & (v - 1)) == 0; };
        if (w.ext && !(power_of_two(w.ext_an) && power_of_two(w.ext_al))) throw BadState("bad outer graphic");
        // Sizes are only checked for open windows.
        if (w.on) check_window(w.an, w.al);
    }
}

}  // namespace kor
