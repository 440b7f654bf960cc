/*
 * Reads and checks the byte layouts of the FPG, MAP, PCX, PAL and FNT formats, and holds no state.
 * record_size is the one size rule: fpg_record_ok, map_layout, pcx_size and fnt_ok all pass their
 * widths, heights and point counts through it, so every accepted graphic keeps under
 * max_graph_pixels. Call pcx_size before descomprime_PCX, which trusts the sizes it is given; its
 * return value tells the caller where the palette begins. fnt_glyph reads table entries unchecked,
 * so a buffer must pass fnt_ok before its glyphs are used.
 */
#include "lib/gfx_formats.h"

#include <algorithm>

namespace kor {

namespace {
// Compared after the three letters of the kind; the version byte that follows is neither compared
// nor written.
constexpr uint8_t magic_tail[4] = {0x1A, 0x0D, 0x0A, 0x00};
}

bool has_magic(const uint8_t* buf, size_t len, const char kind[4]) {
    // The length test comes first, so neither memcmp reads past a short buffer; only three
    // characters of `kind` take part.
    return len >= magic_len && std::memcmp(buf, kind, 3) == 0 && std::memcmp(buf + 3, magic_tail, 4) == 0;
}

// `buf` needs at least magic_len bytes.
void put_magic(uint8_t* buf, const char kind[4]) {
    std::memcpy(buf, kind, 3);
    std::memcpy(buf + 3, magic_tail, 4);
}

int32_t palette_key(const uint8_t* pal) {
    uint32_t key = 0;
    // Unsigned arithmetic makes the wrap well defined. For a palette starting 3, 5: key = (0 + 3)
    // * 2 = 6, then (6 + 5) * 2 = 22.
    for (size_t k = 0; k < palette_bytes; k++) key = (key + pal[k]) * 2;
    return static_cast<int32_t>(key);
}

void file_palette(const uint8_t* src, int shift, uint8_t* out) {
    // With shift 2, an 8-bit 255 becomes 63. With shift 0, the mask drops high bits, so 200
    // becomes 8.
    for (size_t k = 0; k < palette_bytes; k++) out[k] = static_cast<uint8_t>((src[k] >> shift) & 63);
}

int64_t record_size(int64_t width, int64_t height, int64_t points) {
    // A single -1 covers both failures: sizes below 1 and point counts outside 0..65535.
    if (width < 1 || height < 1 || points < 0 || points > 0xFFFF) return -1;
    // Dividing instead of multiplying avoids overflow. Width 40000 gives a height limit of 2^30 /
    // 40000 = 26843, so a height of 30000 fails.
    if (width > max_graph_pixels || height > max_graph_pixels / width) return -1;
    // A 10 x 10 graphic with 2 points takes 64 + 8 + 100 = 172 bytes.
    return static_cast<int64_t>(record_header) + 4 * points + width * height;
}

bool fpg_record_ok(const uint8_t* buf, size_t len, size_t at) {
    // Testing `at > len` first keeps `len - at` from wrapping.
    if (at > len || len - at < record_header) return false;
    const uint8_t* r = buf + at;
    int32_t code = le32(r);
    // A negative stored length stays negative once widened, and then fails `length >= need`.
    int64_t length = le32(r + 4);
    int64_t need = record_size(le32(r + 52), le32(r + 56), le32(r + 60));
    // Codes 1..999 index an FPG table of fpg_codes entries. The length may exceed what the record
    // needs, but it must end within the buffer.
    return code >= 1 && code <= 999 && need > 0 && length >= need &&
           length <= static_cast<int64_t>(len - at);
}

bool map_layout(const uint8_t* buf, size_t len, MapLayout& out) {
    // The buffer must hold the uint16 point count at 1392..1393.
    if (len < map_points_at + 2) return false;
    // These are unsigned 16-bit values, so a width or height is 0..65535, and record_size rejects
    // 0.
    out.width = le16u(buf + 8);
    out.height = le16u(buf + 10);
    out.points = le16u(buf + map_points_at);
    out.pixels_at = map_points_at + 2 + 4 * static_cast<size_t>(out.points);
    if (record_size(out.width, out.height, out.points) < 0 || out.pixels_at > len) return false;
    // pixels_at <= len was checked just above, so this subtraction cannot wrap.
    return int64_t{out.width} * out.height <= static_cast<int64_t>(len - out.pixels_at);
}

bool es_PCX(const uint8_t* buf, size_t len) {
    // These are PCX header fields: byte 2 is the encoding (1 = run-length), byte 3 the bits per
    // pixel, byte 65 the plane count.
    return len >= pcx_header && buf[2] == 1 && buf[3] == 8 && buf[65] == 1;
}

bool pcx_size(const uint8_t* buf, size_t len, int32_t& width, int32_t& height) {
    if (len < pcx_header) return false;
    // The corners are signed: xmin 0 and xmax 319 give width 320. Inverted corners give 0 or less.
    width = le16s(buf + 8) - le16s(buf + 4) + 1;
    height = le16s(buf + 10) - le16s(buf + 6) + 1;
    // Two bytes of run-length data give at most 63 pixels: a picture that
    // its data could never fill is refused before anything is allocated.
    if (int64_t{width} * height > 32 * static_cast<int64_t>(len)) return false;
    // Zero points, so this tests only that both sizes are at least 1 and that their product is
    // within bounds.
    return record_size(width, height, 0) > 0;
}

size_t descomprime_PCX(const uint8_t* buf, size_t len, uint8_t* dst, int32_t width, int32_t height) {
    size_t w = static_cast<size_t>(width);
    std::memset(dst, 0, w * static_cast<size_t>(height));
    // Bytes of one encoded line; a header claiming fewer than the width
    // leaves the rest of each row at 0.
    size_t line = static_cast<size_t>(buf[65]) * static_cast<size_t>(le16u(buf + 66));
    // Encoded bytes of the whole picture: 320 bytes a line over 200 rows is 64000.
    size_t total = line * static_cast<size_t>(height);
    // `done` counts encoded bytes used so far; `col` is the position within the current encoded
    // line.
    size_t pos = pcx_header, done = 0, col = 0, row = 0;
    while (pos < len) {
        size_t count = 1;
        uint8_t value = buf[pos++];
        // A byte with both top bits set is a run: its low six bits give the count (0..63), and the
        // next byte is the colour.
        if (value >= 192) {
            // A run byte with no value byte after it ends the data.
            if (pos >= len) break;
            count = value & 63;
            value = buf[pos++];
        }
        // The run that crosses the end is clipped. With total 64000, done 63990 and count 20, only
        // 10 bytes are used and `pos` is already past the run.
        bool last = done + count > total;
        if (last) count = total - done;
        done += count;
        // Spread the run over the rows; padding bytes past the width are
        // dropped.
        while (count > 0 && line > 0) {
            // A run may continue onto the next row; n keeps each step inside the current encoded
            // line.
            size_t n = std::min(count, line - col);
            if (col < w) std::memset(dst + row * w + col, value, std::min(n, w - col));
            col += n;
            count -= n;
            if (col == line) {
                col = 0;
                row++;
            }
        }
        if (last) break;
    }
    // When the data ends before the picture does, this returns len, which leaves no room for a
    // palette.
    return pos;
}

Glyph fnt_glyph(const uint8_t* buf, int code) {
    // code & 255 keeps the index in 0..255. The table spans 1356 + 256 * 16 = 5452 =
    // fnt_glyphs_at.
    const uint8_t* e = buf + fnt_table_at + 16 * static_cast<size_t>(code & 255);
    return {le32(e), le32(e + 4), le32(e + 8), le32(e + 12)};
}

bool fnt_ok(const uint8_t* buf, size_t len) {
    if (len < fnt_glyphs_at) return false;
    for (int c = 0; c < 256; c++) {
        Glyph gl = fnt_glyph(buf, c);
        if (gl.width < 0 || gl.height < 0) return false;
        // A glyph with no pixels is skipped, so its pixels_at is never checked.
        if (gl.width == 0 || gl.height == 0) continue;
        if (record_size(gl.width, gl.height, 0) < 0 || gl.pixels_at < 0) return false;
        // Widening to int64 keeps the sum from overflowing.
        if (int64_t{gl.pixels_at} + int64_t{gl.width} * gl.height > static_cast<int64_t>(len)) return false;
    }
    return true;
}

}  // namespace kor
