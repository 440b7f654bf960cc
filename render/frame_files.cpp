/*
 * Saves a frame of the 8-bit screen buffer as an image file. dump_frame writes the current buffer
 * `copia` as PCX when the path ends in ".pcx" and as PNG otherwise. snapshot_png writes a PNG,
 * stretched to the presented size when the option asks for it. record_frame writes numbered BMPs
 * into a folder. Every image except the PCX goes through frame_surface, which copies the buffer
 * into an indexed SDL surface carrying the screen palette.
 */
#include <SDL.h>
#include <SDL_image.h>

#include <cctype>
#include <filesystem>
#include <memory>

#include "core/options.h"
#include "render/palette.h"
#include "render/video.h"

namespace kor {

namespace {

using Surface = std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)>;

// The buffer as an 8-bit surface with the colours on screen.
Surface frame_surface(const uint8_t* buffer) {
    Surface s(SDL_CreateRGBSurfaceWithFormat(0, vga_an, vga_al, 8, SDL_PIXELFORMAT_INDEX8),
              SDL_FreeSurface);
    if (!s) return s;
    SDL_Color colours[256];
    for (int k = 0; k < 256; k++) {
        // Each palette component is multiplied by 4, so 63 becomes 252.
        colours[k] = SDL_Color{static_cast<Uint8>(dac[3 * k] * 4), static_cast<Uint8>(dac[3 * k + 1] * 4),
                               static_cast<Uint8>(dac[3 * k + 2] * 4), 255};
    }
    SDL_SetPaletteColors(s->format->palette, colours, 0, 256);
    auto* pixels = static_cast<uint8_t*>(s->pixels);
    // Copied row by row because the surface's pitch can be wider than vga_an.
    for (int32_t y = 0; y < vga_al; y++)
        SDL_memcpy(pixels + y * s->pitch, buffer + static_cast<size_t>(y) * vga_an, static_cast<size_t>(vga_an));
    return s;
}

bool ends_with_pcx(const std::string& path) {
    if (path.size() < 4) return false;
    // The extension is compared case-insensitively, so "SHOT.PCX" is written as PCX. Paths shorter
    // than four characters are written as PNG.
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".pcx";
}

}  // namespace

bool dump_frame(const std::string& path) {
    if (ends_with_pcx(path)) {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        bool ok = graba_PCX(copia, vga_an, vga_al, f) == 0;
        // A failed close counts as failure even when graba_PCX returned 0.
        return std::fclose(f) == 0 && ok;
    }
    Surface s = frame_surface(copia);
    return s && IMG_SavePNG(s.get(), path.c_str()) == 0;
}

void snapshot_png(const uint8_t* buffer, const std::string& path) {
    Surface s = frame_surface(buffer);
    if (!s) return;
    Placement p = presented_placement();
    // Stretching happens only with the option set and a presented size that differs from the
    // buffer. Any failure in converting, allocating or blitting writes nothing.
    if (opt.snapshot_window && (p.w != vga_an || p.h != vga_al)) {
        Surface colours(SDL_ConvertSurfaceFormat(s.get(), SDL_PIXELFORMAT_ARGB8888, 0), SDL_FreeSurface);
        Surface big(SDL_CreateRGBSurfaceWithFormat(0, p.w, p.h, 32, SDL_PIXELFORMAT_ARGB8888),
                    SDL_FreeSurface);
        if (!colours || !big || SDL_BlitScaled(colours.get(), nullptr, big.get(), nullptr) != 0) return;
        s = std::move(big);
    }
    IMG_SavePNG(s.get(), path.c_str());
}

void record_frame(const uint8_t* buffer, int32_t n) {
    static const char folder[] = "kor-frames";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    char name[48];
    // The frame number is zero-padded to five digits, e.g. frame 42 becomes
    // kor-frames/out00042.bmp. Folder and save errors are ignored.
    std::snprintf(name, sizeof name, "%s/out%05d.bmp", folder, n);
    if (Surface s = frame_surface(buffer)) SDL_SaveBMP(s.get(), name);
}

}  // namespace kor
