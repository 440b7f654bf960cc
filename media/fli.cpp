// The FLI/FLC player: one animation at a time, one frame each time the
// program asks, decoded into the screen background. Each read takes the
// frame's chunks and the header of the frame after it.
#include <algorithm>
#include <cstdio>
#include <string>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/stop.h"
#include "lib/resources.h"
#include "media/media.h"
#include "render/video.h"

namespace kor {

Fli flc;

namespace {

constexpr size_t file_header_bytes = 128, frame_header_bytes = 16;
constexpr uint16_t fli_magic = 0xAF11, flc_magic = 0xAF12;
constexpr uint16_t frame_type = 0xF1FA, prefix_type = 0xF100;
// A frame claiming more than this cannot be had.
constexpr size_t max_frame_bytes = size_t{64} << 20;

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Reads the next n bytes of the file as the current piece. Memory running
// out or nothing left to read ends the engine with status 1; a short read
// leaves the rest of the piece zero.
void FlcReadFile(size_t n) {
    if (n > max_frame_bytes) kor_stop(1, "animation frame too large");
    if (flc.buffer.size() < n + 1) flc.buffer.resize(n + 1);
    size_t got = std::fread(flc.buffer.data(), 1, n, flc.file);
    if (got == 0) kor_stop(1, "cannot read the animation");
    std::fill(flc.buffer.begin() + static_cast<std::ptrdiff_t>(got), flc.buffer.end(), 0);
    flc.piece = n;
}

// The file header: false when it cannot be read or is not FLI/FLC.
bool FlcCheckHeader() {
    uint8_t h[file_header_bytes];
    if (std::fread(h, 1, sizeof h, flc.file) != sizeof h) return false;
    uint16_t magic = le16(h + 4);
    if (magic != fli_magic && magic != flc_magic) return false;
    flc.frames = le16(h + 6);
    flc.width = le16(h + 8);
    flc.height = le16(h + 10);
    flc.speed = le16(h + 16);
    if (magic == fli_magic) flc.speed *= 14;  // not used for timing
    return true;
}

void to_screen(int first, int count, const uint8_t* rgb) { set_colors(first, count, rgb); }

void decode_frame(size_t chunks_end, int32_t chunks) {
    if (!copia2) return;
    FliTarget to{copia2, vga_an, vga_an, vga_al};
    size_t at = 0;
    for (; chunks > 0 && chunks_end - at >= 6; chunks--) {
        size_t size = le32(flc.buffer.data() + at);
        decode_fli_chunk(flc.buffer.data() + at, std::min(size, chunks_end - at), flc.width,
                         flc.height, to, to_screen);
        if (size < 6 || size > chunks_end - at) break;  // a damaged list ends here
        at += size;
    }
}

}  // namespace

int32_t Nextframe() {
    if (!flc.file || flc.frame > flc.frames) return 0;
    if (++flc.frame > flc.frames) return 0;
    const uint8_t* header = flc.buffer.data() + flc.piece - frame_header_bytes;
    uint32_t size = le32(header);
    uint16_t type = le16(header + 4);
    int32_t chunks = le16(header + 6);
    if ((type != frame_type && type != prefix_type) || size < frame_header_bytes) return 0;
    FlcReadFile(size);
    if (type == frame_type) decode_frame(size - frame_header_bytes, chunks);
    return flc.frame;
}

void EndFli() {
    if (flc.file) std::fclose(flc.file);
    flc = Fli{};
}

namespace {

void start_fli() {
    std::string name = mem_str(arg(3, 0));
    ret(3, 0);
    EndFli();
    // The handle found is used as it is: it may be a member of the data
    // archive, which has no path to open again.
    flc.file = kor_open_file(name.data());
    flc.name = name;
    if (!flc.file) {
        e(147);
        return;
    }
    if (!FlcCheckHeader()) flc.frames = 0;
    if (flc.frames == 0) {
        EndFli();
        e(130);
        return;
    }
    if (std::fseek(flc.file, file_header_bytes, SEEK_SET) != 0)
        kor_stop(1, "cannot read the animation");
    FlcReadFile(frame_header_bytes);
}

void frame_fli() { ret(0, Nextframe()); }

void end_fli() {
    EndFli();
    ret(0, 0);
}

void reset_fli() { ret(0, 0); }

}  // namespace

void add_fli_builtins() {
    set_builtin(43, start_fli);
    set_builtin(44, frame_fli);
    set_builtin(45, end_fli);
    set_builtin(46, reset_fli);
}

}  // namespace kor
