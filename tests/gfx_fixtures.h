// Graphic files and programs for the tests of the graphic loaders and the
// palette built-ins: pictures made with the resource tool's writers, and
// programs that call built-ins and keep their results in globals.
#pragma once
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/builtins.h"
#include "engine/run.h"
#include "core/mem.h"
#include "lib/gfx_formats.h"
#include "tests/harness.h"
#include "tools/res/files.h"

namespace gfxtest {

// A palette of 256 different colours, another one for another salt:
// colour k is ((k + salt) & 63, k >> 2, (3k + salt) & 63).
inline void unique_palette(uint8_t* pal, int salt) {
    for (int k = 0; k < 256; k++) {
        pal[3 * k] = static_cast<uint8_t>((k + salt) & 63);
        pal[3 * k + 1] = static_cast<uint8_t>(k >> 2);
        pal[3 * k + 2] = static_cast<uint8_t>((3 * k + salt) & 63);
    }
}
// The same colours in reverse order: colour k of `pal` is colour 256 - k
// (and colour 0 is black).
inline void reversed_palette(const uint8_t* pal, uint8_t* out) {
    std::fill_n(out, 3, 0);
    for (int k = 1; k < 256; k++) std::copy_n(pal + 3 * (256 - k), 3, out + 3 * k);
}

// A width x height picture whose pixel (x, y) is (x + y * width + first) & 255.
inline korres::Image picture(int32_t width, int32_t height, int first = 1, int salt = 1) {
    korres::Image im;
    im.width = width;
    im.height = height;
    for (int32_t k = 0; k < width * height; k++) im.pixels.push_back(static_cast<uint8_t>(k + first));
    unique_palette(im.palette, salt);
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
inline std::string as_string(const std::string& path) { return "\"" + path + "\""; }

// Runs `body` n times, counting r<k> down from n to 1.
inline std::string repeat(const std::string& label, int k, int n, const std::string& body) {
    std::string rk = "r", s;
    rk += std::to_string(k);
    s += "  push " + rk + "\n  push " + std::to_string(n) + "\n  asipop\n";
    s += label + ":\n" + body;
    s += "  push " + rk + "\n  dec\n  push 0\n  gt\n";
    s += "  jpf " + label + "_end\n  jmp " + label + "\n" + label + "_end:\n";
    return s;
}
// `globals`: more declarations, after r0..r9 and reached.
inline int run_body(const std::string& body, long frames = 5, const std::string& globals = "") {
    std::string src = ".global r0\n.global r1\n.global r2\n.global r3\n.global r4\n"
                      ".global r5\n.global r6\n.global r7\n.global r8\n.global r9\n.global reached\n" +
                      globals + "program main\n  npar 0\n  priv\n" + body +
                      "  push reached\n  push 1\n  asipop\n  ret\n";
    return kortest::run_source(src, frames);
}
// The engine's storage, for tests that call built-ins outside a program.
inline void need_storage() {
    if (kor::mem_words < 4096) kor::mem_alloc(4096);
}

// Calls built-in `number` with `args` outside any program: its result.
inline int32_t call_builtin(int number, std::initializer_list<int32_t> args) {
    need_storage();
    kor::install_builtins();
    kor::sp = 0;
    for (int32_t a : args) kor::pila[++kor::sp] = a;
    kor::ip = kor::g_joy;  // a word the engine does not read
    kor::mem[kor::ip] = number;
    kor::function();
    return kor::pila[kor::sp];
}

inline int32_t r(int k) { return kortest::global(k); }
inline bool reached() { return kortest::global(10) == 1; }

}  // namespace gfxtest
