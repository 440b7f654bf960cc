/*
 * Serialises decoded images into three byte layouts: a single map, an fpg collection of graphics
 * and an fnt font. Each writer sizes a zero-filled vector, stamps the magic and the palette, and
 * appends the fixed colour ranges. It then lays out the per-image fields through the little-endian
 * put helpers, so any byte not written stays zero.
 */
#include <algorithm>
#include <cstring>

#include "lib/gfx_formats.h"
#include "tools/res/files.h"

namespace korres {

using namespace kor;

namespace {

// Stores v little-endian, lowest byte first.
void put32(std::vector<uint8_t>& out, size_t at, int32_t v) {
    for (int k = 0; k < 4; k++) out[at + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
}
// Keeps only the low 16 bits of v, lowest byte first, so a value above 65535 wraps.
void put16(std::vector<uint8_t>& out, size_t at, int32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8);
}
// Copies at most room bytes and adds no terminator, so a shorter string is padded by the zeros
// already in out and a longer one is cut.
void put_text(std::vector<uint8_t>& out, size_t at, const std::string& s, size_t room) {
    std::memcpy(out.data() + at, s.data(), std::min(s.size(), room));
}
// The sixteen colour ranges the editors keep after the palette: each one
// 16, 0, 0, 0 and then 32 colours of one ramp.
void put_ranges(std::vector<uint8_t>& out, size_t at) {
    // Range k fills its 32 bytes with 16*k, so range 3 is 32 bytes of 48, while bytes 1 to 3 rely
    // on out being zero-filled.
    for (int k = 0; k < 16; k++) {
        out[at + 36 * k] = 16;
        std::memset(out.data() + at + 36 * k + 4, 16 * k, 32);
    }
}
// Each point takes 4 bytes, x then y, each as a 16-bit value.
void put_points(std::vector<uint8_t>& out, size_t at, const std::vector<Point>& points) {
    for (size_t k = 0; k < points.size(); k++) {
        put16(out, at + 4 * k, points[k].x);
        put16(out, at + 4 * k + 2, points[k].y);
    }
}

}  // namespace

std::vector<uint8_t> map_bytes(const Image& im, int32_t code, const std::string& description) {
    // Pixels follow a 16-bit point count and the points, so 3 points put them at map_points_at +
    // 14.
    size_t pixels_at = map_points_at + 2 + 4 * im.points.size();
    std::vector<uint8_t> out(pixels_at + im.pixels.size());
    put_magic(out.data(), "map");
    put16(out, 8, im.width);
    put16(out, 10, im.height);
    put32(out, 12, code);
    put_text(out, 16, description, 32);
    std::memcpy(out.data() + map_palette_at, im.palette, palette_bytes);
    put_ranges(out, map_palette_at + palette_bytes);
    put16(out, map_points_at, static_cast<int32_t>(im.points.size()));
    put_points(out, map_points_at + 2, im.points);
    std::copy(im.pixels.begin(), im.pixels.end(), out.begin() + static_cast<std::ptrdiff_t>(pixels_at));
    return out;
}

std::vector<uint8_t> fpg_bytes(const uint8_t* palette, const std::vector<Graphic>& graphics) {
    std::vector<uint8_t> out(fpg_records_at);
    put_magic(out.data(), "fpg");
    std::memcpy(out.data() + fpg_palette_at, palette, palette_bytes);
    put_ranges(out, fpg_palette_at + palette_bytes);
    for (const Graphic& gr : graphics) {
        const Image& im = gr.image;
        size_t at = out.size(), points = im.points.size();
        // The stored length counts the record header too, so 2 points and 100 pixels give
        // record_header + 108.
        size_t length = record_header + 4 * points + im.pixels.size();
        // Growing out may move its storage, which is why the writes below use offsets into out.
        out.resize(at + length);
        put32(out, at, gr.code);
        put32(out, at + 4, static_cast<int32_t>(length));
        put_text(out, at + record_name_at, gr.description, record_name_len);
        put_text(out, at + record_file_at, gr.file_name, record_file_len);
        put32(out, at + 52, im.width);
        put32(out, at + 56, im.height);
        put32(out, at + 60, static_cast<int32_t>(points));
        put_points(out, at + record_header, im.points);
        std::copy(im.pixels.begin(), im.pixels.end(),
                  out.begin() + static_cast<std::ptrdiff_t>(at + record_header + 4 * points));
    }
    return out;
}

std::vector<uint8_t> fnt_bytes(const uint8_t* palette, const std::vector<Graphic>& glyphs) {
    std::vector<uint8_t> out(fnt_glyphs_at);
    put_magic(out.data(), "fnt");
    std::memcpy(out.data() + fnt_palette_at, palette, palette_bytes);
    put_ranges(out, fnt_palette_at + palette_bytes);
    for (const Graphic& gl : glyphs) {
        const Image& im = gl.image;
        // The table slot is the low 8 bits of the code, so code 321 uses slot 65 at fnt_table_at +
        // 1040. A later glyph in the same slot overwrites the entry, while the earlier pixels stay
        // in the file.
        size_t entry = fnt_table_at + 16 * static_cast<size_t>(gl.code & 255), at = out.size();
        put32(out, entry, im.width);
        put32(out, entry + 4, im.height);
        put32(out, entry + 8, gl.offset_y);
        // The offset counts from the start of the file, where this glyph's pixels are appended
        // next.
        put32(out, entry + 12, static_cast<int32_t>(at));
        out.insert(out.end(), im.pixels.begin(), im.pixels.end());
    }
    return out;
}

}  // namespace korres
