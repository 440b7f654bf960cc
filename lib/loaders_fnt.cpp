// Loading and freeing FNT fonts, and keeping their glyphs in the colours
// of the palette in force.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/state_io.h"
#include "lib/fonts.h"
#include "lib/gfx_formats.h"
#include "lib/loaders.h"
#include "lib/resources.h"
#include "lib/palettes.h"
#include "render/palette.h"
#include "render/texts.h"

namespace kor {

// Slot 0 holds the system font, saved as system_font_bytes raw bytes. The other slots point into
// font_files.
uint8_t* fonts[max_fonts];
FontInfo f_i[max_fonts];
// The current font's glyph table (fnt_table_at into a slot), or null.
uint8_t* fnt;

namespace {

std::vector<uint8_t> font_files[max_fonts];

void free_font(int n) {
    // Cleared only when it points into this slot, before the buffer is released, so it never
    // dangles.
    if (fnt && fonts[n] && fnt == fonts[n] + fnt_table_at) fnt = nullptr;
    std::vector<uint8_t>().swap(font_files[n]);
    fonts[n] = nullptr;
}

// Remaps the glyphs of font n, stored for the palette of its file, to the
// palette in force (only while a palette is forced).
void remap_glyphs(int n) {
    uint8_t pal[768];
    // FNT stores six-bit components, so no shift is applied.
    file_palette(fonts[n] + fnt_palette_at, 0, pal);
    // Every byte from fnt_glyphs_at to the end of the file is remapped.
    adaptar(fonts[n] + fnt_glyphs_at, font_files[n].size() - fnt_glyphs_at, pal);
    // checkpal_font compares this key with palcrc to tell which palette the glyphs now match.
    f_i[n].pixel_key = adaptar_paleta ? palcrc : f_i[n].file_key;
}

void describe(int n, const std::string& name) {
    FontInfo& fi = f_i[n];
    const uint8_t* buf = fonts[n];
    int64_t widths = 0, counted = 0, line = 0;
    for (int c = 0; c < 256; c++) {
        Glyph gl = fnt_glyph(buf, c);
        if (gl.width != 0) {
            widths += gl.width;
            counted++;
        }
        // Line height is the largest height + offset_y: height 10 with offset 2 gives 12.
        if (gl.height != 0) line = std::max(line, int64_t{gl.height} + gl.offset_y);
    }
    // Glyphs of width 8, 8 and 10 give 26 / 3 = 8, so a space is 4 wide.
    fi.average_width = counted ? static_cast<int32_t>(widths / counted) : 0;
    fi.space_width = fi.average_width / 2;
    fi.spacing = 0;
    // Offsets are arbitrary, so the sum is clamped back to int32.
    fi.line_height = static_cast<int32_t>(std::clamp<int64_t>(line, INT32_MIN, INT32_MAX));
    uint8_t pal[768];
    file_palette(buf + fnt_palette_at, 0, pal);
    // Just loaded, so the glyphs match the file's palette.
    fi.file_key = fi.pixel_key = palette_key(pal);
    fi.file_length = static_cast<int32_t>(font_files[n].size());
    std::memset(fi.name, 0, sizeof fi.name);
    // A name that would fill the whole field, leaving no room for the terminator, is stored empty.
    if (name.size() < sizeof fi.name) std::memcpy(fi.name, name.data(), name.size());
}

}  // namespace

void save_fonts_state(StateOut& out) {
    out.bytes(fonts[0], system_font_bytes);
    for (int n = 1; n < max_fonts; n++) out.blob(font_files[n]);
    out.pod(f_i);
    // The current font is saved as a slot index, since a pointer cannot be restored; -1 means
    // none.
    int32_t last = -1;
    for (int n = 0; n < max_fonts; n++)
        if (fnt && fonts[n] && fnt == fonts[n] + fnt_table_at) last = n;
    out.i64(last);
}

void load_fonts_state(StateIn& in) {
    // Slot 0 is not freed; its fixed buffer is overwritten in place.
    for (int n = 1; n < max_fonts; n++) free_font(n);
    in.bytes(fonts[0], system_font_bytes);
    for (int n = 1; n < max_fonts; n++) {
        std::vector<uint8_t> file = in.blob(in.left());
        if (file.empty()) continue;
        if (!fnt_ok(file.data(), file.size())) throw BadState("bad font");
        font_files[n] = std::move(file);
        fonts[n] = font_files[n].data();
    }
    in.pod(f_i);
    for (int n = 0; n < max_fonts; n++) {
        // Names are read raw, so a terminator is forced.
        f_i[n].name[sizeof f_i[n].name - 1] = 0;
        size_t length = n == 0 ? system_font_bytes : font_files[n].size();
        // checkpal_font later compares a reread file's size with file_length; a negative value
        // cast to size_t never matches.
        if (fonts[n] && static_cast<size_t>(f_i[n].file_length) != length) throw BadState("bad font length");
    }
    int64_t last = in.range(-1, max_fonts - 1);
    // The last font must be loaded in its slot.
    if (last >= 0 && !fonts[last]) throw BadState("bad last font");
    fnt = last >= 0 ? fonts[last] + fnt_table_at : nullptr;
}

void init_fonts() {
    for (int n = 1; n < max_fonts; n++) {
        free_font(n);
        f_i[n] = FontInfo{};
    }
    fnt = nullptr;
    last_c1 = 1;  // the system font's glyphs start in colour 1
}

void load_fnt() {
    std::string name = resource_name(arg(1, 0));
    ret(1, 0);
    // The search starts at 1 because slot 0 is the system font.
    int n = 1;
    while (n < max_fonts && fonts[n]) n++;
    if (n == max_fonts) {
        e(113);
        return;
    }
    std::vector<uint8_t> file;
    // 114 when the file is missing, 118 when it does not fit in memory.
    if (int32_t err = read_error(read_resource(name, file), 114, 118)) {
        e(err);
        return;
    }
    if (!has_magic(file.data(), file.size(), "fnt") || !fnt_ok(file.data(), file.size())) {
        e(115);
        return;
    }
    font_files[n] = std::move(file);
    fonts[n] = font_files[n].data();
    // The new font becomes the current one.
    fnt = fonts[n] + fnt_table_at;
    describe(n, name);
    if (adaptar_paleta) remap_glyphs(n);
    // The slot number is returned only on success.
    pila[sp] = n;
}

void unload_fnt() {
    int32_t n = arg(1, 0);
    // Slot 0 and numbers out of range are ignored.
    if (n >= 1 && n < max_fonts) free_font(n);
    ret(1, n);
}

void checkpal_font(int32_t n) {
    if (n < 1 || n >= max_fonts || !fonts[n]) return;
    FontInfo& fi = f_i[n];
    if (fi.pixel_key == palcrc) return;
    if (fi.pixel_key != fi.file_key) {
        // Remapped for another palette: start again from the file's glyphs.
        std::vector<uint8_t> again;
        // If the reread fails, has a different size or does not pass fnt_ok, the glyphs are left
        // as they are.
        if (read_resource(fi.name, again) != ReadResult::ok ||
            again.size() != static_cast<size_t>(fi.file_length) || !fnt_ok(again.data(), again.size()))
            return;
        std::memcpy(fonts[n], again.data(), again.size());
        fi.pixel_key = fi.file_key;
    }
    // Glyphs now in the file's colours are remapped only when the palette in force differs from
    // the file's.
    if (palcrc != fi.file_key) remap_glyphs(n);
}

}  // namespace kor
