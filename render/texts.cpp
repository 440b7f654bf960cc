// The text layer: the system font, the text table and its painter.
#include "render/texts.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "core/builtins.h"
#include "core/mem.h"
#include "lib/fonts.h"
#include "lib/gfx_formats.h"
#include "render/blit.h"
#include "render/palette.h"
#include "render/video.h"

namespace kor {

Texto texto[max_textos];

namespace {

// Each glyph is 6 × 8 pixels at one byte per pixel, so 48 bytes, and the glyph area holds 256 of
// them.
constexpr int32_t glyph_an = 6, glyph_al = 8, glyph_bytes = glyph_an * glyph_al;
constexpr int32_t glyph_area = 256 * glyph_bytes;
static_assert(fnt_glyphs_at + glyph_area == system_font_bytes);

uint8_t system_font_buffer[system_font_bytes];

// Writes the value as four little-endian bytes, which is the layout of a font table entry.
void put_le32(uint8_t* p, int32_t v) {
    for (int k = 0; k < 4; k++) p[k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
}

// Font number of a slot's font buffer, or -1 when it is no longer loaded.
int font_number(const uint8_t* font) {
    // Unlike a plain pointer test, a slot whose font was unloaded, so that fonts[n] is null,
    // counts as not found.
    for (int n = 0; n < max_fonts; n++)
        if (fonts[n] && fonts[n] == font) return n;
    return -1;
}

// The characters a slot shows; `digits` holds an integer's text.
std::string_view slot_text(int slot, const Texto& t, char (&digits)[16]) {
    if (slot == demo_text) return text[91] ? text[91] : "";
    if (t.kind == text_integer) {
        // Sixteen characters hold any int32 with its sign, since the longest needs 11.
        auto res = std::to_chars(digits, digits + sizeof digits, M(t.source));
        return std::string_view(digits, static_cast<size_t>(res.ptr - digits));
    }
    return mem_str(t.source);
}

// Glyph widths are single bytes; a character without one is a space.
int32_t glyph_width(const Glyph& gl) { return gl.width & 255; }

// Copies the non-zero bytes of a run, a word at a time: a byte mask of
// the source's non-zero bytes selects them over the destination.
template <class Word>
void copy_word(uint8_t* dst, const uint8_t* src) {
    // For a 32-bit Word the cast keeps the low four bytes, 0x7F7F7F7F.
    constexpr Word low7 = static_cast<Word>(0x7F7F7F7F7F7F7F7Full);
    Word s, d;
    std::memcpy(&s, src, sizeof s);
    if (!s) return;
    std::memcpy(&d, dst, sizeof d);
    // In each byte, (s & 0x7F) + 0x7F sets bit 7 when the low seven bits are non-zero, and can
    // never carry into the next byte because 0x7F + 0x7F = 0xFE. OR-ing s adds bit 7 itself. For
    // 0x80: 0x7F | 0x80 gives bit 7 set, so 1. For 0x00 the result is 0.
    Word set = ((((s & low7) + low7) | s) & ~low7) >> 7;  // 1 in each non-zero byte
    // Each byte holds 0 or 1, so multiplying by 0xFF turns each 1 into 0xFF without carries.
    Word mask = set * 0xFF;
    d = (d & ~mask) | (s & mask);
    std::memcpy(dst, &d, sizeof d);
}

void copy_opaque(uint8_t* dst, const uint8_t* src, int32_t n) {
    int32_t i = 0;
    // Eight bytes at a time, then one 4-byte word, then single bytes. For n = 14 that is one 8,
    // one 4 and two bytes.
    for (; i + 8 <= n; i += 8) copy_word<uint64_t>(dst + i, src + i);
    if (i + 4 <= n) {
        copy_word<uint32_t>(dst + i, src + i);
        i += 4;
    }
    for (; i < n; i++)
        if (src[i]) dst[i] = src[i];
}

void mark_clipped(int64_t x, int64_t y, int64_t w, int64_t h) {
    int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    int64_t x1 = std::min<int64_t>(x + w, vga_an), y1 = std::min<int64_t>(y + h, vga_al);
    // The box is cut to the screen in 64-bit arithmetic, so a far-off text cannot overflow.
    // Nothing is marked when the cut leaves it empty.
    if (x0 < x1 && y0 < y1)
        volcado_parcial(static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
                        static_cast<int32_t>(y1 - y0));
}

void paint_slot(int slot) {
    Texto& t = texto[slot];
    // Reset before any early return, so mark_texts_and_drawings skips slots that were not drawn
    // this time.
    t.drawn_width = 0;
    int f = font_number(t.font);
    if (f < 0) return;
    checkpal_font(f);
    const uint8_t* buf = fonts[f];
    const int64_t space = f_i[f].space_width, h = f_i[f].line_height;
    char digits[16];
    std::string_view s = slot_text(slot, t, digits);

    // The full width is measured first because alignment needs it. A glyph of width 0 counts as a
    // space.
    int64_t w = 0;
    for (unsigned char c : s) {
        int32_t gw = glyph_width(fnt_glyph(buf, c));
        w += gw ? gw : space;
    }
    int64_t x = t.x, y = t.y;
    if (t.alignment >= 0 && t.alignment <= 8) {
        // col picks left, centre or right and row picks top, middle or bottom. Alignment 4 moves
        // the text back by w/2 and h/2, centring it on (x, y).
        const int col = t.alignment % 3, row = t.alignment / 3;
        x -= col == 0 ? 0 : col == 1 ? w >> 1 : w;
        y -= row == 0 ? 0 : row == 1 ? h >> 1 : h;
    }
    // A text wholly above or below the screen is skipped, and drawn_width stays 0.
    if (y >= vga_al || y + h < 1) return;
    t.drawn_x = clamp32(x);
    t.drawn_y = clamp32(y);
    t.drawn_width = clamp32(w);
    t.drawn_height = clamp32(h);

    for (unsigned char c : s) {
        Glyph gl = fnt_glyph(buf, c);
        int32_t gw = glyph_width(gl);
        if (gw == 0) {
            x += space;
            continue;
        }
        // Glyphs left of the screen only advance x, and the first glyph past the right edge ends
        // the loop.
        if (x + gw <= 0) {
            x += gw;
            continue;
        }
        if (x >= vga_an) break;
        int64_t gy = y + gl.offset_y;
        if (gl.height > 0 && gy < vga_al && gy + gl.height > 0) {
            const uint8_t* px = buf + gl.pixels_at;
            auto gx = static_cast<int32_t>(x), top = static_cast<int32_t>(gy);
            // Glyphs wholly on screen use texn, which does no clipping. All others go through
            // texc.
            if (x >= 0 && x + gw <= vga_an && gy >= 0 && gy + gl.height <= vga_al)
                texn(px, gx, top, gw, gl.height);
            else
                texc(px, gx, top, gw, gl.height);
        }
        x += gw;
    }
}

}  // namespace

void system_font() {
    uint8_t* b = system_font_buffer;
    // Zeroes everything before the glyph pixels, which includes the table area filled below.
    std::memset(b, 0, fnt_glyphs_at);
    for (int code = 0; code < 256; code++) {
        // Each code has a 16-byte entry: width 6, height 8, 0, then the offset of its 48 pixels.
        uint8_t* e = b + fnt_table_at + 16 * code;
        put_le32(e, glyph_an);
        put_le32(e + 4, glyph_al);
        put_le32(e + 8, 0);
        put_le32(e + 12, static_cast<int32_t>(fnt_glyphs_at) + glyph_bytes * code);
        const uint8_t* bits = system_font_bitmap + 6 * code;
        uint8_t* px = b + fnt_glyphs_at + glyph_bytes * code;
        // Bits are read most significant first. Pixel k comes from byte k / 8 and bit 7 − k % 8,
        // and a set bit becomes colour 1.
        for (int k = 0; k < glyph_bytes; k++) px[k] = (bits[k >> 3] >> (7 - (k & 7))) & 1;
    }
    fonts[0] = b;
    // The space width is half the glyph width, which is 3 pixels.
    f_i[0] = FontInfo{glyph_an, glyph_an / 2, 0, glyph_al, 0, 0, system_font_bytes, {}};
    // The pixels just unpacked use colour 1, which recolour_system_font expects as old_c1.
    last_c1 = 1;
}

void recolour_system_font(uint8_t old_c1, uint8_t white, uint8_t black) {
    uint8_t* px = system_font_buffer + fnt_glyphs_at;
    for (int32_t k = 0; k < glyph_area; k++) {
        if (px[k] != old_c1) continue;
        px[k] = white;
        // Every old_c1 pixel turns white, and the next byte, when it is not old_c1, turns black,
        // so each stroke gets a dark edge to its right.
        if (k % 8 != 7 && px[k + 1] != old_c1) px[k + 1] = black;
    }
}

bool texts_in_use() {
    // The demo slot and the slots above it are not counted.
    for (int n = 0; n < demo_text; n++)
        if (texto[n].font) return true;
    return false;
}

void pinta_textos(int first, int32_t clock) {
    if (first == demo_text) {
        // The demo text blinks: it is painted only while bit 64 of clock is clear, so clock 0..63
        // shows it and 64..127 hides it.
        if (texto[demo_text].font && !(clock & 64)) paint_slot(demo_text);
        return;
    }
    // A negative first is treated as 0.
    for (int n = std::max(first, 0); n < demo_text; n++)
        if (texto[n].font) paint_slot(n);
}

void texn(const uint8_t* glyph, int32_t x, int32_t y, int32_t width, int32_t height) {
    uint8_t* row = copia + static_cast<size_t>(y) * static_cast<size_t>(vga_an) + x;
    for (int32_t j = 0; j < height; j++, row += vga_an, glyph += width) copy_opaque(row, glyph, width);
}

void texc(const uint8_t* glyph, int32_t x, int32_t y, int32_t width, int32_t height) {
    // The visible columns i0..i1 and rows j0..j1 of the glyph are found first. x = -2 with width 6
    // gives i0 = 2, so four columns are drawn.
    int64_t i0 = std::max<int64_t>(0, -int64_t{x}), i1 = std::min<int64_t>(width, int64_t{vga_an} - x);
    int64_t j0 = std::max<int64_t>(0, -int64_t{y}), j1 = std::min<int64_t>(height, int64_t{vga_al} - y);
    for (int64_t j = j0; j < j1; j++) {
        uint8_t* row = copia + static_cast<size_t>(y + j) * static_cast<size_t>(vga_an) + x;
        copy_opaque(row + i0, glyph + j * width + i0, static_cast<int32_t>(i1 - i0));
    }
}

void mark_texts_and_drawings(int last) {
    // last is capped at demo_text. Only slots drawn this pass, those with a non-zero drawn_width,
    // are marked.
    for (int n = 0; n <= std::min(last, demo_text); n++) {
        const Texto& t = texto[n];
        if (t.font && t.drawn_width != 0) mark_clipped(t.drawn_x, t.drawn_y, t.drawn_width, t.drawn_height);
    }
    mark_drawings(last == demo_text);
}

void init_texts() {
    std::fill(std::begin(texto), std::end(texto), Texto{});
    std::fill(std::begin(drawing), std::end(drawing), Drawing{});
    system_font();
}

void set_demo_text(bool on) {
    Texto& t = texto[demo_text];
    // The slot is cleared first, so turning the demo off leaves it with no font and it is never
    // painted.
    t = Texto{};
    if (!on) return;
    t.kind = text_string;
    t.font = fonts[0];
    t.x = vga_an / 2;
    t.y = vga_al / 2;
    // Alignment 4 centres the text on the middle of the screen.
    t.alignment = 4;
}

}  // namespace kor
