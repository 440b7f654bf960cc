// Reading and writing the engine's graphic files and indexed PNG pictures.
#pragma once
#include <string>
#include <vector>

#include "tools/res/image.h"

namespace korres {

// Reads an FPG, MAP, PCX, PAL or FNT file; false with `error` set when it is
// none of them or cannot be read. A damaged FPG keeps the records before
// the damage and says what it was in `damage`.
bool read_contents(const std::string& path, Contents& out, std::string& error);

// A MAP file of the image (with its palette and control points).
std::vector<uint8_t> map_bytes(const Image& image, int32_t code = 0, const std::string& description = "");
// An FPG file of the graphics with the palette `palette`; codes 1..999.
std::vector<uint8_t> fpg_bytes(const uint8_t* palette, const std::vector<Graphic>& graphics);
// An FNT file of the glyphs (code = character 0..255, offset_y = rows below
// the line's top) with the palette `palette`; characters not given have
// width 0.
std::vector<uint8_t> fnt_bytes(const uint8_t* palette, const std::vector<Graphic>& glyphs);

// Glyph sheets: 16 x 16 cells, cell n for character code n, the last row of
// each cell a width bar (the run of non-zero pixels at its left end gives
// the glyph's width; without one the glyph ends at its rightmost pixel).
bool glyphs_from_sheet(const Image& sheet, std::vector<Graphic>& glyphs, std::string& error);
// The sheet of an FNT file, with its palette (the bars in its brightest colour).
bool sheet_from_fnt(const std::vector<uint8_t>& file, Image& sheet, std::string& error);

// Indexed PNG pictures: the palette becomes six bits on reading and is
// widened to eight (63 -> 255) on writing, so a written picture reads back
// the same.
bool read_png(const std::string& path, Image& out, std::string& error);
bool write_png(const std::string& path, const Image& image, std::string& error);

// Control points: "x,y" on the command line, or a side file of one point a
// line ("x y" or "x,y"; '#' starts a comment).
bool parse_point(const std::string& text, Point& out);
bool read_points(const std::string& path, std::vector<Point>& out, std::string& error);
std::string points_text(const std::vector<Point>& points);

bool read_file(const std::string& path, std::vector<uint8_t>& out);
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace korres
