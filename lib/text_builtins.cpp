// The text built-ins: texts kept on screen by number ("write", "write_int",
// "move_text", "delete_text") and texts made into graphics
// ("write_in_map"). A built-in whose error is ignored leaves 0 as its result.
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/strings.h"
#include "lib/fonts.h"
#include "lib/gfx_formats.h"
#include "lib/graphics.h"
#include "render/texts.h"

namespace kor {

namespace {

constexpr int64_t max_map_side = 32768;

bool font_loaded(int32_t font) {
    return static_cast<uint32_t>(font) < static_cast<uint32_t>(max_fonts) && fonts[font];
}

// write and write_int: font, x, y, alignment, string or variable.
void write_text(int32_t kind) {
    int32_t font = arg(5, 0), x = arg(5, 1), y = arg(5, 2), alignment = arg(5, 3), source = arg(5, 4);
    ret(5, 0);
    if (!font_loaded(font)) {
        e(116);
        font = 0;
    }
    // A text at the place and alignment of one on screen takes its number.
    int slot = 1;
    for (; slot < demo_text; slot++) {
        const Texto& t = texto[slot];
        if (!t.font || (t.x == x && t.y == y && t.alignment == alignment)) break;
    }
    if (slot == demo_text) {
        e(118);
        return;
    }
    if (static_cast<uint32_t>(alignment) > 8) {
        e(117);
        alignment = 0;
    }
    Texto& t = texto[slot];
    t = Texto{};
    t.kind = kind;
    t.source = source;
    t.alignment = alignment;
    t.y = y;
    t.x = x;
    t.font = fonts[font];
    pila[sp] = slot;
}

void write() { write_text(text_string); }
void write_int() { write_text(text_integer); }

void delete_text() {
    int32_t n = arg(1, 0);
    ret(1, n);
    if (n == 0) {
        for (int k = 1; k < demo_text; k++) texto[k].font = nullptr;
    } else if (n > 0 && n < demo_text) {
        texto[n].font = nullptr;
    } else {
        pila[sp] = 0;
        e(119);
    }
}

void move_text() {
    int32_t n = arg(3, 0), x = arg(3, 1), y = arg(3, 2);
    ret(3, n);
    if (n <= 0 || n >= demo_text) {
        pila[sp] = 0;
        e(119);
        return;
    }
    texto[n].x = x;
    texto[n].y = y;
}

// Glyph widths are single bytes; a character without one is a space.
int32_t glyph_width(const Glyph& gl) { return gl.width & 255; }

void put_le32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

void write_in_map() {
    int32_t font = arg(3, 0), string = arg(3, 1), alignment = arg(3, 2);
    ret(3, 0);
    if (!font_loaded(font)) {
        e(116);
        return;
    }
    if (static_cast<uint32_t>(alignment) > 8) {
        e(117);
        return;
    }
    checkpal_font(font);
    const uint8_t* buf = fonts[font];
    const int64_t space = f_i[font].space_width, h = f_i[font].line_height;
    char one[2];
    std::string_view s = str_view(string, one);
    int64_t w = 0;
    for (unsigned char c : s) {
        int32_t gw = glyph_width(fnt_glyph(buf, c));
        w += gw ? gw : space;
    }
    // Control point 0 on the 3 x 3 grid, kept as 16-bit values.
    const int col = alignment % 3, row = alignment / 3;
    auto cx = static_cast<int16_t>(col == 0 ? 0 : col == 1 ? w / 2 : w - 1);
    auto cy = static_cast<int16_t>(row == 0 ? 0 : row == 1 ? h / 2 : h - 1);

    // A graphic no larger than new_map makes (a damaged font's line may be
    // taller than any screen).
    std::vector<uint8_t> block;
    if (h < 0 || w > max_map_side || h > max_map_side) {
        e(100);
        return;
    }
    try {
        block.assign(map_record_at + record_header + 4 + static_cast<size_t>(w * h), 0);
    } catch (const std::bad_alloc&) {
        e(100);
        return;
    }
    uint8_t* r = block.data() + map_record_at;
    put_le32(r + 52, static_cast<int32_t>(w));
    put_le32(r + 56, static_cast<int32_t>(h));
    put_le32(r + 60, 1);
    std::memcpy(r + record_header, &cx, 2);
    std::memcpy(r + record_header + 2, &cy, 2);
    uint8_t* pixels = r + record_header + 4;

    int64_t x = 0;
    for (unsigned char c : s) {
        Glyph gl = fnt_glyph(buf, c);
        int32_t gw = glyph_width(gl);
        if (gw == 0) {
            x += space;
            continue;
        }
        if (x + gw > w) break;
        const uint8_t* src = buf + gl.pixels_at;
        for (int64_t j = 0; j < gl.height; j++, src += gw) {
            int64_t y = j + gl.offset_y;
            if (y < 0 || y >= h) continue;
            uint8_t* dst = pixels + y * w + x;
            for (int32_t i = 0; i < gw; i++)
                if (src[i]) dst[i] = src[i];
        }
        x += gw;
    }
    int32_t code = place_map(std::move(block));
    if (!code) e(100);
    pila[sp] = code;
}

}  // namespace

void add_text_builtins() {
    set_builtin(16, write);
    set_builtin(17, write_int);
    set_builtin(18, delete_text);
    set_builtin(19, move_text);
    set_builtin(152, write_in_map);
}

}  // namespace kor
