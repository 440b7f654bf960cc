// Scroll and mode-7 windows driven by hostile values: each input is a list
// of steps (open, close, move and refresh windows with any arguments, write
// any word of their records and of the process fields they read, make and
// free graphics, change the screen size, paint), run on a small engine set
// up in place, with run-time errors ignored.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/vm.h"
#include "engine/run.h"
#include "lib/gfx_formats.h"
#include "lib/graphics.h"
#include "render/mode7.h"
#include "render/scroll.h"
#include "render/sprite.h"
#include "render/video.h"

namespace {

using namespace kor;

// Process records start at id `first`, each `iloc_len` words after the last; with `iloc_len` 46
// the four ids are 10047, 10093, 10139 and 10185.
constexpr int32_t first = 10047, processes = 4;

// Reads past the end give 0, so a short input still finishes every step it starts.
struct Input {
    const uint8_t* data;
    size_t size, at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    // Little-endian: bytes 01 00 00 80 give 0x80000001, which is -2147483647.
    int32_t word() {
        uint32_t v = 0;
        for (int k = 0; k < 4; k++) v |= uint32_t{byte()} << (8 * k);
        return static_cast<int32_t>(v);
    }
    // Mostly near the numbers that matter, now and then anything.
    int32_t small(int32_t lo, int32_t span) {
        const uint8_t b = byte();
        // A byte of 255 takes the next four bytes as any word; otherwise the result is lo + b %
        // span, so small(-1, 12) with b = 20 gives 7.
        return b == 255 ? word() : lo + b % span;
    }
};

// Arguments go on the stack from pila[1] upwards, and the built-in's number is stored at mem[ip]
// before function() runs.
void call(int number, std::initializer_list<int32_t> args) {
    sp = 0;
    for (int32_t a : args) pila[++sp] = a;
    ip = g_joy;  // a word the engine does not read
    mem[ip] = number;
    function();
}

// The record lies at map_record_at in the block: width at 52, height at 56, point count at 60, the
// points from 64, then the pixels; 0 is returned without placing anything when a size from word()
// falls outside 1..4096.
int32_t make_graphic(Input& in) {
    const int32_t w = in.small(1, 300), h = in.small(1, 300);
    if (w < 1 || h < 1 || w > 4096 || h > 4096) return 0;
    const int32_t points = in.byte() % 3;
    std::vector<uint8_t> block(map_record_at + 64 + 4 * static_cast<size_t>(points) +
                               static_cast<size_t>(w) * h);
    uint8_t* r = block.data() + map_record_at;
    std::memcpy(r + 52, &w, 4);
    std::memcpy(r + 56, &h, 4);
    std::memcpy(r + 60, &points, 4);
    for (int32_t k = 0; k < points; k++) {
        const int32_t xy = in.word();
        std::memcpy(r + 64 + 4 * k, &xy, 4);
    }
    uint8_t* px = r + 64 + 4 * points;
    const uint8_t density = in.byte(), salt = in.byte();
    // A multiplicative hash of the index below `density` makes a pixel nonzero (1..255); a density
    // of 0 leaves every pixel 0.
    for (int32_t k = 0; k < w * h; k++)
        px[k] = static_cast<uint8_t>((k * 2654435761u >> 13) % 256 < density ? (k + salt) % 255 + 1
                                                                             : 0);
    return place_map(std::move(block));
}

// Memory, built-ins and tables are made once; the rest is set again for every input, so each input
// starts from zeroed memory, the same four live processes (own id, status 2, size 100) and no
// windows.
void set_up() {
    static bool once = false;
    if (!once) {
        mem_alloc(20000);
        install_builtins();
        init_sin_cos();
        once = true;
    }
    std::memset(mem, 0, static_cast<size_t>(mem_words) * 4);
    iloc_len = 46;
    id_init = 10001;
    id_start = first;
    id_end = first + (processes - 1) * iloc_len;
    procesos = processes + 1;
    id = 0;
    ignore_errors = true;
    vga_an = 320;
    vga_al = 200;
    alloc_screen();
    init_graphics();
    reset_regions();
    reset_windows();
    for (int k = 0; k < processes; k++) {
        const int32_t p = first + k * iloc_len;
        M(p + _id) = p;
        M(p + _status) = 2;
        M(p + _size) = 100;
    }
}

// The process fields that case 8 may overwrite.
constexpr int32_t fields[] = {_status, _ctype,  _x,           _y,          _z,
                              _graph,  _flags,  _size,        _angle,      _file,
                              _xgraph, _height, _window_mask, _resolution, _region};

void step(Input& in) {
    // n is read before the choice byte and spans -1..10, so it can fall just outside the ten
    // windows at either end.
    const int32_t n = in.small(-1, 12);
    switch (in.byte() % 15) {
        case 0:
            call(4, {n, in.small(0, 2), in.small(999, 6), in.small(999, 6), in.small(0, 4),
                     in.small(0, 16)});
            break;
        case 1: call(5, {n}); break;
        case 2: call(48, {n}); break;
        case 3: call(64, {n}); break;
        case 4:
            call(54, {n, in.small(0, 2), in.small(999, 6), in.small(999, 6), in.small(0, 4),
                      in.small(-5, 60)});
            break;
        case 5: call(55, {n}); break;
        case 6: {  // a word of a scroll record: any value, or a process id
            // Any word of the ten scroll records; the odd choice stores a real process id there.
            const int32_t at = g_scroll + in.byte() % (10 * scroll_len);
            mem[at] = in.byte() & 1 ? first + in.byte() % processes * iloc_len : in.word();
            break;
        }
        case 7: {
            const int32_t at = g_m7 + in.byte() % (10 * m7_len);
            mem[at] = in.byte() & 1 ? first + in.byte() % processes * iloc_len : in.word();
            break;
        }
        case 8: {
            const int32_t p = first + in.byte() % processes * iloc_len;
            const int32_t f = fields[in.byte() % std::size(fields)];
            // Only _xgraph may be pointed at word 11000, the table that the default case fills.
            M(p + f) = f == _xgraph && in.byte() & 1 ? 11000 : in.small(-8, 40);
            break;
        }
        case 9:
            call(22, {in.small(0, 5), in.small(-10, 330), in.small(-10, 210), in.small(-10, 340),
                      in.small(-10, 220)});
            break;
        case 10:
            // The unsigned cast also turns a negative n away.
            if (static_cast<uint32_t>(n) < 10 && iscroll[n].on) paint_scroll(n);
            if (static_cast<uint32_t>(n) < 10) pinta_m7(n);
            break;
        case 11: make_graphic(in); break;
        case 12: free_map(in.small(1000, 6)); break;
        case 13: {  // a new screen size, as set_mode gives it
            vga_an = std::clamp(in.small(1, 700), 1, 1024);
            vga_al = std::clamp(in.small(1, 500), 1, 768);
            alloc_screen();
            stop_all_windows();
            // Region 0 follows the new screen size.
            region[0] = {0, vga_an, 0, vga_al};
            break;
        }
        default: {  // a direction table at word 11000
            // Word 11000 and the four words after it are filled, and id is set to one of the
            // processes or to 0.
            mem[11000] = in.small(-1, 5);
            for (int k = 1; k <= 4; k++) mem[11000 + k] = in.small(-1002, 2006);
            id = in.byte() & 1 ? first + in.byte() % processes * iloc_len : 0;
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    set_up();
    Input in{data, size};
    for (int steps = 0; steps < 64 && in.at < in.size; steps++) step(in);
    // Windows and graphics are cleared so the next input finds none of these.
    reset_windows();
    init_graphics();
    return 0;
}
