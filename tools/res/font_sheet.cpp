// Fonts as glyph sheets: 16 x 16 cells, cell n holding character code n
// row by row. The last row of a cell is its width bar: the glyph is as wide
// as the run of non-zero pixels at the bar's left end, or, without a bar,
// up to its rightmost pixel. Rows above the first pixel become the glyph's
// vertical offset.
#include <algorithm>

#include "lib/gfx_formats.h"
#include "tools/res/files.h"

namespace korres {

using namespace kor;

bool glyphs_from_sheet(const Image& sheet, std::vector<Graphic>& glyphs, std::string& error) {
    // Each cell must be at least one pixel wide and two high: one row for the glyph and one for
    // the bar.
    if (sheet.width % 16 != 0 || sheet.height % 16 != 0 || sheet.width < 16 || sheet.height < 32) {
        error = "a glyph sheet is 16 x 16 cells of at least 1 x 2 pixels: its size must be a multiple of 16 "
                "wide and of 32 high";
        return false;
    }
    // A 128 x 256 sheet gives 8 x 16 cells with 15 glyph rows; code 65 then sits at x0 = 8, y0 =
    // 64.
    const int32_t cw = sheet.width / 16, ch = sheet.height / 16, rows = ch - 1;
    glyphs.clear();
    for (int code = 0; code < 256; code++) {
        const int32_t x0 = (code % 16) * cw, y0 = (code / 16) * ch;
        auto px = [&](int32_t x, int32_t y) {
            return sheet.pixels[static_cast<size_t>(y0 + y) * sheet.width + static_cast<size_t>(x0 + x)];
        };
        int32_t width = 0;
        while (width < cw && px(width, rows)) width++;
        if (width == 0)
            for (int32_t y = 0; y < rows; y++)
                for (int32_t x = 0; x < cw; x++)
                    if (px(x, y)) width = std::max(width, x + 1);
        // A cell with neither bar nor pixels adds no glyph, so glyphs may hold fewer than 256
        // entries, kept in code order.
        if (width == 0) continue;
        int32_t first = rows, last = -1;
        for (int32_t y = 0; y < rows; y++)
            for (int32_t x = 0; x < width; x++)
                if (px(x, y)) {
                    first = std::min(first, y);
                    last = std::max(last, y);
                }
        Graphic gl;
        gl.code = code;
        // A glyph with a bar but no pixels gets height 0 and offset 0 but keeps its width.
        gl.offset_y = last < 0 ? 0 : first;
        gl.image.width = width;
        gl.image.height = last < 0 ? 0 : last - first + 1;
        for (int32_t y = 0; y < gl.image.height; y++)
            for (int32_t x = 0; x < width; x++) gl.image.pixels.push_back(px(x, first + y));
        glyphs.push_back(std::move(gl));
    }
    return true;
}

bool sheet_from_fnt(const std::vector<uint8_t>& file, Image& sheet, std::string& error) {
    if (!has_magic(file.data(), file.size(), "fnt") || !fnt_ok(file.data(), file.size())) {
        error = "not an FNT file, or a damaged one";
        return false;
    }
    file_palette(file.data() + fnt_palette_at, 0, sheet.palette);
    // top starts at 0 and bottom at 1, so every cell spans at least row 0, and negative offsets
    // extend it upward. ch adds one row for the bar.
    int32_t cw = 1;
    int64_t top = 0, bottom = 1;
    for (int code = 0; code < 256; code++) {
        Glyph gl = fnt_glyph(file.data(), code);
        if (gl.width == 0) continue;
        cw = std::max(cw, gl.width);
        if (gl.height == 0) continue;
        top = std::min<int64_t>(top, gl.offset_y);
        bottom = std::max<int64_t>(bottom, int64_t{gl.offset_y} + gl.height);
    }
    // Each side of the sheet is limited to 16384 pixels.
    if (int64_t{cw} * 16 > 0x4000 || (bottom - top + 1) * 16 > 0x4000) {
        error = "glyphs too large for a sheet";
        return false;
    }
    const auto ch = static_cast<int32_t>(bottom - top + 1);
    // The bar in the palette's brightest colour, so it shows.
    uint8_t bar = 1;
    // bar starts at 1 and only moves to indexes 1..255, so bar pixels are never 0 and
    // glyphs_from_sheet can find them. Ties keep the lower index.
    for (int k = 1; k < 256; k++) {
        const uint8_t* c = sheet.palette + 3 * k;
        const uint8_t* b = sheet.palette + 3 * bar;
        if (c[0] + c[1] + c[2] > b[0] + b[1] + b[2]) bar = static_cast<uint8_t>(k);
    }
    sheet.width = 16 * cw;
    sheet.height = 16 * ch;
    sheet.pixels.assign(static_cast<size_t>(sheet.width) * sheet.height, 0);
    sheet.points.clear();
    for (int code = 0; code < 256; code++) {
        Glyph gl = fnt_glyph(file.data(), code);
        if (gl.width == 0) continue;
        const int32_t x0 = (code % 16) * cw, y0 = (code / 16) * ch;
        auto at = [&](int32_t x, int32_t y) -> uint8_t& {
            return sheet.pixels[static_cast<size_t>(y0 + y) * sheet.width + static_cast<size_t>(x0 + x)];
        };
        // Glyph rows start at offset_y - top in the cell, so offset 3 with top -2 starts at row 5.
        for (int32_t y = 0; y < gl.height; y++)
            for (int32_t x = 0; x < gl.width; x++)
                at(x, static_cast<int32_t>(gl.offset_y - top) + y) = file[static_cast<size_t>(gl.pixels_at) + static_cast<size_t>(y * gl.width + x)];
        // Every glyph with a width gets a full-width bar, even one with height 0, so its width is
        // read back from the sheet.
        for (int32_t x = 0; x < gl.width; x++) at(x, ch - 1) = bar;
    }
    return true;
}

}  // namespace korres
