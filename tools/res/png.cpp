/*
 * Converts between PNG files and the tool's Image, which holds one byte of palette index per pixel
 * and a palette of 6-bit components. read_png accepts only 8-bit paletted pictures and narrows
 * each colour component to 0..63. write_png widens the components back to 0..255 before saving, so
 * a picture that is read and written again keeps its indices. Both functions go through an SDL
 * surface, which is freed on every path once it has been made.
 */
#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

#include "tools/res/files.h"

namespace korres {

bool read_png(const std::string& path, Image& out, std::string& error) {
    SDL_Surface* s = IMG_Load(path.c_str());
    if (!s) {
        error = "cannot read " + path + ": " + IMG_GetError();
        return false;
    }
    bool ok = s->format->BitsPerPixel == 8 && s->format->palette;
    if (!ok) {
        error = path + " is not an indexed picture: make it one of 256 colours or fewer first";
    } else {
        out.width = s->w;
        out.height = s->h;
        out.pixels.resize(static_cast<size_t>(s->w) * static_cast<size_t>(s->h));
        SDL_LockSurface(s);
        // Rows are copied one at a time because the surface pitch can be larger than the width,
        // and the padding bytes are left out.
        for (int y = 0; y < s->h; y++)
            std::memcpy(out.pixels.data() + static_cast<size_t>(y) * s->w,
                        static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch, s->w);
        SDL_UnlockSurface(s);
        std::memset(out.palette, 0, sizeof out.palette);
        const SDL_Palette* pal = s->format->palette;
        // Entries past the surface's colour count stay zero from the memset. The shift narrows
        // 8-bit 255 to 63.
        for (int k = 0; k < pal->ncolors && k < 256; k++) {
            out.palette[3 * k] = pal->colors[k].r >> 2;
            out.palette[3 * k + 1] = pal->colors[k].g >> 2;
            out.palette[3 * k + 2] = pal->colors[k].b >> 2;
        }
    }
    SDL_FreeSurface(s);
    return ok;
}

bool write_png(const std::string& path, const Image& im, std::string& error) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, im.width, im.height, 8, SDL_PIXELFORMAT_INDEX8);
    if (!s) {
        error = std::string("cannot make a picture: ") + SDL_GetError();
        return false;
    }
    SDL_Color colours[256];
    for (int k = 0; k < 256; k++) {
        // Repeats the top two bits in the low two bits, so 63 widens to 255, 0 stays 0 and 32
        // becomes 130. The mask keeps any high bits above 63 out.
        auto wide = [](uint8_t v) { return static_cast<Uint8>((v & 63) << 2 | (v & 63) >> 4); };
        colours[k] = {wide(im.palette[3 * k]), wide(im.palette[3 * k + 1]), wide(im.palette[3 * k + 2]), 255};
    }
    SDL_SetPaletteColors(s->format->palette, colours, 0, 256);
    SDL_LockSurface(s);
    for (int y = 0; y < im.height; y++)
        std::memcpy(static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch,
                    im.pixels.data() + static_cast<size_t>(y) * im.width, im.width);
    SDL_UnlockSurface(s);
    bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    if (!ok) error = "cannot write " + path + ": " + IMG_GetError();
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace korres
