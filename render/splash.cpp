/*
 * Fills a splash_an by splash_al picture of opaque 32-bit colours, one pixel at a time: a sky
 * gradient with sparse stars above the horizon row, and a perspective grid floor below it with a
 * bright haze in its first six rows. Three letters from the 5 by 7 glyph table are then laid over
 * it. letter_cell decides whether a pixel falls in a set glyph cell. It is called once shifted by
 * four pixels to draw a dark shadow, and then unshifted to draw the letters on top.
 */
#include "render/video.h"

namespace kor {

namespace {

// The letters of the name, five by seven cells.
constexpr const char* glyphs[3][7] = {
    {"X...X", "X..X.", "X.X..", "XX...", "X.X..", "X..X.", "X...X"},
    {".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."},
    {"XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"},
};
// Each glyph cell is 10 pixels square, letters are 12 pixels apart and start at row 34, and the
// floor begins at row 128.
constexpr int cell = 10, letter_gap = 12, top = 34, horizon = 128;

uint32_t rgb(int r, int g, int b) {
    // Alpha is always 0xFF, so every pixel is opaque.
    return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
}

bool letter_cell(int x, int y) {
    // The block is 3 × 50 + 2 × 12 = 174 pixels wide, and left centres it across the picture.
    const int width = 5 * cell, total = 3 * width + 2 * letter_gap;
    int left = (splash_an - total) / 2;
    if (y < top || y >= top + 7 * cell || x < left || x >= left + total) return false;
    // Each letter owns a slot of width + letter_gap = 62 columns; an offset of 50 or more inside a
    // slot lands in the gap.
    int dx = x - left, letter = dx / (width + letter_gap), in = dx % (width + letter_gap);
    if (in >= width) return false;
    return glyphs[letter][(y - top) / cell][in / cell] == 'X';
}

}  // namespace

// A night sky over a lit grid floor, with the engine's name in warm letters
// and their shadow.
void splash_picture(uint32_t* pixels) {
    for (int y = 0; y < splash_al; y++) {
        for (int x = 0; x < splash_an; x++) {
            uint32_t c;
            if (y < horizon) {
                c = rgb(8 + y / 8, 10 + y / 6, 40 + y / 3);
                // A pixel becomes a star only when both arithmetic tests pass, which leaves stars
                // sparse and irregular.
                if ((x * 7 + y * 13) % 211 == 0 && (x ^ y) % 5 == 0) c = rgb(220, 220, 255);
            } else {
                int depth = y - horizon + 1;
                // Depth 1 gives along 2400 and depth 100 gives 24, so rows farther down change
                // along more slowly. The +1000 keeps across non-negative for the modulo when it is
                // no lower than -1000.
                int along = 2400 / depth, across = (x - splash_an / 2) * 24 / depth;
                bool line = along % 12 == 0 || (across + 1000) % 12 == 0;
                int glow = 40 + depth * 2;
                if (depth <= 6) c = rgb(250 - depth * 25, 50, 190 - depth * 15);  // the haze at the horizon
                else c = line ? rgb(255, 60 + depth, 200) : rgb(glow / 4, 0, glow / 2);
            }
            if (letter_cell(x - 4, y - 4)) c = rgb(30, 10, 40);
            // This runs after the shadow test, so a letter pixel overwrites any shadow beneath it.
            if (letter_cell(x, y)) c = rgb(255, 230 - (y - top) * 2, 60);
            pixels[y * splash_an + x] = c;
        }
    }
}

}  // namespace kor
