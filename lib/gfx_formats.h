// The graphic file formats as bytes: FPG collections, MAP and PCX images,
// PAL palettes and FNT fonts. Nothing here touches engine state, so the
// loaders and the resource tool read files the same way. Every function
// checks offsets and sizes against the buffer it is given.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/bytes.h"

namespace kor {

// Largest number of pixels a graphic may have, so sizes stay in int32.
constexpr int64_t max_graph_pixels = int64_t{1} << 30;

// ---- signatures ---------------------------------------------------------------
// "fpg", "map", "pal", "fnt" then 0x1A 0x0D 0x0A 0x00 and a version byte;
// the first seven bytes are compared.
constexpr size_t magic_len = 7;
bool has_magic(const uint8_t* buf, size_t len, const char kind[4]);
void put_magic(uint8_t* buf, const char kind[4]);

// Where the 768-byte palette (components 0..63) sits in each format.
constexpr size_t fpg_palette_at = 8, fnt_palette_at = 8, pal_palette_at = 8;
constexpr size_t map_palette_at = 48;
constexpr size_t palette_bytes = 768;
// The key of a 768-byte palette: key = (key + byte) * 2 over its bytes,
// wrapping; loaders compare palettes by it.
int32_t palette_key(const uint8_t* pal);
// A palette as stored in a file, as six-bit components: PCX files keep
// eight bits (`shift` 2), the others six (a damaged file's high bits are
// dropped).
void file_palette(const uint8_t* src, int shift, uint8_t* out);

// ---- graphic records (in FPG files and in memory) -------------------------
// code, length, 32-byte description, 12-byte file name, width, height,
// control points, then the points and the pixels.
constexpr size_t record_header = 64;
constexpr size_t record_name_at = 8, record_name_len = 32;
constexpr size_t record_file_at = 40, record_file_len = 12;
// Bytes a record of that size takes, or -1 when a size is impossible.
int64_t record_size(int64_t width, int64_t height, int64_t points);

// ---- FPG ------------------------------------------------------------------------
constexpr size_t fpg_records_at = 1352;
// The record at `at` when it lies whole inside the file, its length
// covering its data and its code being 1..999; the walk of a loader ends at
// the first record that is not.
bool fpg_record_ok(const uint8_t* buf, size_t len, size_t at);
// Offset of the record after the one at `at` (which must be fpg_record_ok).
inline size_t fpg_next(const uint8_t* buf, size_t at) {
    return at + static_cast<uint32_t>(le32(buf + at + 4));
}

// ---- MAP ------------------------------------------------------------------------
// The file read into memory becomes a graphic record starting 1330 bytes in,
// so that the control points at 1394 fall at record offset 64.
constexpr size_t map_record_at = 1330;
constexpr size_t map_points_at = 1392;  // uint16 count, then the points
struct MapLayout {
    int32_t width, height, points;
    size_t pixels_at;
};
// Reads the size and control points of a MAP file; false when the file is
// too short for them or a size is 0.
bool map_layout(const uint8_t* buf, size_t len, MapLayout& out);

// ---- PCX ------------------------------------------------------------------------
constexpr size_t pcx_header = 128;
// One plane of 8 bits, run-length encoded.
bool es_PCX(const uint8_t* buf, size_t len);
// Width and height from the header's corners; false when either is below 1
// or the picture is too large.
bool pcx_size(const uint8_t* buf, size_t len, int32_t& width, int32_t& height);
// Decodes the picture into `dst` (width * height bytes, zeroed first) and
// returns where the palette begins: right after the run that would go past
// the picture, which in a well-formed file is the marker byte 12. Bytes of
// an encoded line beyond `width` are dropped, so every row holds exactly
// width pixels; decoding stops at the end of the data.
size_t descomprime_PCX(const uint8_t* buf, size_t len, uint8_t* dst, int32_t width, int32_t height);

// ---- FNT ------------------------------------------------------------------------
constexpr size_t fnt_table_at = 1356;  // 256 x {width, height, offset y, pixels at}
constexpr size_t fnt_glyphs_at = 5452;
struct Glyph {
    int32_t width, height, offset_y, pixels_at;
};
// Character `code` of a font buffer of at least fnt_glyphs_at bytes.
Glyph fnt_glyph(const uint8_t* buf, int code);
// The font holds its whole table and every glyph with pixels lies inside it.
bool fnt_ok(const uint8_t* buf, size_t len);

}  // namespace kor
