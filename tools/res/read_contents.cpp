/*
 * Loads the engine's graphics files into a Contents. read_contents reads the whole file,
 * recognises FPG, MAP, PAL and FNT by their magic and PCX by es_PCX, sets c.kind and the palette,
 * then hands the file to a reader that appends one Graphic per picture. Every reader builds its
 * images with image_of, which copies c.palette, so the palette has to be set before the pictures
 * are read. When FPG records stop early, a note is left in c.damage instead of the read failing.
 */
#include <cstring>
#include <fstream>
#include <iterator>

#include "lib/gfx_formats.h"
#include "tools/res/files.h"

namespace korres {

using namespace kor;

namespace {

// Stops at the first NUL or after len bytes, for fixed-width name fields that need not be
// terminated.
std::string text_field(const uint8_t* p, size_t len) {
    size_t n = 0;
    while (n < len && p[n]) n++;
    return std::string(reinterpret_cast<const char*>(p), n);
}

Image image_of(const uint8_t* pixels, int32_t width, int32_t height, const uint8_t* palette) {
    Image im;
    im.width = width;
    im.height = height;
    // Copies width × height bytes with no row padding, together with the 768-byte palette (256 RGB
    // triples).
    im.pixels.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
    std::memcpy(im.palette, palette, 768);
    return im;
}

// Each point takes 4 bytes: signed 16-bit x, then y, both little-endian. Point k sits at offset
// 4k.
std::vector<Point> points_at(const uint8_t* p, int32_t n) {
    std::vector<Point> pts;
    for (int32_t k = 0; k < n; k++)
        pts.push_back({static_cast<int16_t>(le16s(p + 4 * k)), static_cast<int16_t>(le16s(p + 4 * k + 2))});
    return pts;
}

void read_fpg(const std::vector<uint8_t>& f, Contents& c) {
    size_t at = fpg_records_at;
    for (; fpg_record_ok(f.data(), f.size(), at); at = fpg_next(f.data(), at)) {
        const uint8_t* r = f.data() + at;
        Graphic gr;
        gr.code = le32(r);
        gr.description = text_field(r + record_name_at, record_name_len);
        gr.file_name = text_field(r + record_file_at, record_file_len);
        // The record holds n points right after its header, with the pixels after them, so the
        // pixels start 4n bytes further on. With n = 2 that is record_header + 8.
        int32_t n = le32(r + 60);
        gr.image = image_of(r + record_header + 4 * static_cast<size_t>(n), le32(r + 52), le32(r + 56), c.palette);
        gr.image.points = points_at(r + record_header, n);
        c.graphics.push_back(std::move(gr));
    }
    // Records are read until fpg_record_ok refuses one. Any bytes left over are reported in
    // c.damage, while the graphics read so far are kept and read_contents still returns true.
    if (at != f.size())
        c.damage = "the records stop at byte " + std::to_string(at) + " of " + std::to_string(f.size()) +
                   " (a code outside 1..999, or a record that does not fit)";
}

bool read_map(const std::vector<uint8_t>& f, Contents& c, std::string& error) {
    MapLayout m;
    if (!map_layout(f.data(), f.size(), m)) {
        error = "damaged MAP: its size, control points and pixels do not fit in the file";
        return false;
    }
    Graphic gr;
    gr.code = le32(f.data() + 12);
    gr.description = text_field(f.data() + 16, 32);
    gr.image = image_of(f.data() + m.pixels_at, m.width, m.height, c.palette);
    gr.image.points = points_at(f.data() + map_points_at + 2, m.points);
    c.graphics.push_back(std::move(gr));
    return true;
}

bool read_pcx(const std::vector<uint8_t>& f, Contents& c, std::string& error) {
    int32_t width, height;
    if (!pcx_size(f.data(), f.size(), width, height)) {
        error = "damaged PCX: impossible size";
        return false;
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    size_t at = descomprime_PCX(f.data(), f.size(), pixels.data(), width, height);
    // Tested in this order so that an offset past the end cannot wrap the subtraction. A full
    // palette has to follow the pixel data.
    if (at > f.size() || f.size() - at < palette_bytes) {
        error = "damaged PCX: no palette after the picture";
        return false;
    }
    // The palette is set before image_of so the graphic gets this file's colours rather than
    // whatever c.palette held before.
    file_palette(f.data() + at, 2, c.palette);
    c.bytes_per_line = le16u(f.data() + 66);
    Graphic gr;
    gr.image = image_of(pixels.data(), width, height, c.palette);
    c.graphics.push_back(std::move(gr));
    return true;
}

void read_fnt(const std::vector<uint8_t>& f, Contents& c) {
    for (int code = 0; code < 256; code++) {
        Glyph gl = fnt_glyph(f.data(), code);
        // Character codes with no glyph have zero width or height and produce no graphic, so the
        // position of a graphic in c.graphics is not its code.
        if (gl.width == 0 || gl.height == 0) continue;
        Graphic gr;
        gr.code = code;
        gr.offset_y = gl.offset_y;
        gr.image = image_of(f.data() + gl.pixels_at, gl.width, gl.height, c.palette);
        c.graphics.push_back(std::move(gr));
    }
}

}  // namespace

bool read_file(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reading to the end sets eof and fail, so only bad() marks a real read error.
    return !in.bad();
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool read_contents(const std::string& path, Contents& c, std::string& error) {
    std::vector<uint8_t> f;
    if (!read_file(path, f)) {
        error = "cannot read " + path;
        return false;
    }
    const uint8_t* b = f.data();
    size_t len = f.size();
    // An FPG too short to reach its records falls through to the other checks instead of failing
    // here. MAP and FNT commit as soon as their magic matches.
    if (has_magic(b, len, "fpg") && len >= fpg_records_at) {
        c.kind = "FPG";
        file_palette(b + fpg_palette_at, 0, c.palette);
        read_fpg(f, c);
        return true;
    }
    if (has_magic(b, len, "map")) {
        c.kind = "MAP";
        // A MAP too short to hold its palette keeps c.palette as the caller left it. read_map then
        // reports damage if the layout does not fit.
        if (len >= map_palette_at + palette_bytes) file_palette(b + map_palette_at, 0, c.palette);
        return read_map(f, c, error);
    }
    if (has_magic(b, len, "pal") && len >= pal_palette_at + palette_bytes) {
        c.kind = "PAL";
        file_palette(b + pal_palette_at, 0, c.palette);
        return true;
    }
    if (has_magic(b, len, "fnt")) {
        c.kind = "FNT";
        if (!fnt_ok(b, len)) {
            error = "damaged FNT: its character table or a glyph lies outside the file";
            return false;
        }
        file_palette(b + fnt_palette_at, 0, c.palette);
        read_fnt(f, c);
        return true;
    }
    if (es_PCX(b, len)) {
        c.kind = "PCX";
        return read_pcx(f, c, error);
    }
    error = path + " is not an FPG, MAP, PCX (8 bits, one plane), PAL or FNT file";
    return false;
}

}  // namespace korres
