// Graphic files and programs for the tests of the graphic loaders and the
// palette built-ins: pictures made with the resource tool's writers, and
// programs that call built-ins and keep their results in globals.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "lib/gfx_formats.h"
#include "tests/harness.h"
#include "tools/res/files.h"

namespace gfxtest {

// A palette whose colour k is (k * step, k * step + 1, k * step + 2) & 63.
inline void ramp_palette(uint8_t* pal, int step) {
    for (int k = 0; k < 256; k++)
        for (int c = 0; c < 3; c++) pal[3 * k + c] = static_cast<uint8_t>((k * step + c) & 63);
}

// A width x height picture whose pixel (x, y) is (x + y * width + first) & 255.
inline korres::Image picture(int32_t width, int32_t height, int first = 1, int palette_step = 1) {
    korres::Image im;
    im.width = width;
    im.height = height;
    for (int32_t k = 0; k < width * height; k++) im.pixels.push_back(static_cast<uint8_t>(k + first));
    ramp_palette(im.palette, palette_step);
    return im;
}

inline korres::Graphic graphic(int32_t code, korres::Image im) {
    korres::Graphic gr;
    gr.code = code;
    gr.image = std::move(im);
    return gr;
}

inline std::string write_map(const std::string& name, const korres::Image& im) {
    return kortest::write_temp(name, korres::map_bytes(im));
}

// A file of the given signature ("pal", "fpg", ...) with `pal` at `at`.
inline std::vector<uint8_t> with_palette(const char kind[4], size_t at, const uint8_t* pal, size_t size) {
    std::vector<uint8_t> f(size);
    kor::put_magic(f.data(), kind);
    std::copy(pal, pal + 768, f.begin() + static_cast<std::ptrdiff_t>(at));
    return f;
}

// Program pieces. A test program has the globals r0..r9 for results and
// `reached`, set to 1 when the program got to its end.
inline std::string ignore(int32_t error) { return "  push " + std::to_string(error) + "\n  funp ignore_error\n"; }

// r<k> = builtin(args...); arguments are assembly values ("12", "\"a.map\"").
inline std::string call(int k, const std::string& builtin, std::initializer_list<std::string> args) {
    std::string s = "  push r" + std::to_string(k) + "\n";
    for (const std::string& a : args) s += "  push " + a + "\n";
    return s + "  fun " + builtin + "\n  asipop\n";
}
inline std::string callp(const std::string& builtin, std::initializer_list<std::string> args) {
    std::string s;
    for (const std::string& a : args) s += "  push " + a + "\n";
    return s + "  funp " + builtin + "\n";
}
inline std::string quoted(const std::string& path) { return "\"" + path + "\""; }

inline int run_body(const std::string& body, long frames = 5) {
    std::string src = ".global r0\n.global r1\n.global r2\n.global r3\n.global r4\n"
                      ".global r5\n.global r6\n.global r7\n.global r8\n.global r9\n.global reached\n"
                      "program main\n  npar 0\n  priv\n" +
                      body + "  push reached\n  push 1\n  asipop\n  ret\n";
    return kortest::run_source(src, frames);
}
inline int32_t r(int k) { return kortest::global(k); }
inline bool reached() { return kortest::global(10) == 1; }

}  // namespace gfxtest
