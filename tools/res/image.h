// What the resource tool works with: indexed pictures with a six-bit
// palette and control points, and the contents of a graphic file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace korres {

struct Point {
    int16_t x, y;
};

struct Image {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width * height palette indexes, rows top to bottom
    uint8_t palette[768] = {};    // components 0..63
    std::vector<Point> points;
};

// One graphic of a file: an FPG record, the picture of a MAP or PCX, or a
// glyph of a font (code = character, offset_y = rows below the line top).
struct Graphic {
    int32_t code = 0;
    std::string description, file_name;
    int32_t offset_y = 0;
    Image image;
};

struct Contents {
    std::string kind;  // "FPG", "MAP", "PCX", "PAL" or "FNT"
    uint8_t palette[768] = {};
    std::vector<Graphic> graphics;
    int32_t bytes_per_line = 0;  // PCX
    std::string damage;          // what was wrong past the readable part
};

}  // namespace korres
