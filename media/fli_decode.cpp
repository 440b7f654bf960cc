// The chunk decoders of FLI/FLC frames. Every read is checked against the
// chunk's end (a chunk that runs out stops where it is) and every write is
// clipped to the target, so no file can reach outside either.
#include <algorithm>
#include <cstring>

#include "media/media.h"

namespace kor {

namespace {

struct Reader {
    const uint8_t* p;
    size_t at, end;
    bool ok = true;

    uint8_t u8() {
        if (at < end) return p[at++];
        ok = false;
        return 0;
    }
    uint16_t u16() {
        uint16_t lo = u8();
        return static_cast<uint16_t>(lo | u8() << 8);
    }
    int8_t s8() { return static_cast<int8_t>(u8()); }
    bool has(size_t n) const { return ok && end - at >= n; }
};

struct Writer {
    const FliTarget& t;
    void put(int64_t x, int64_t y, uint8_t v) const {
        if (x >= 0 && x < t.width && y >= 0 && y < t.height) t.pixels[y * t.stride + x] = v;
    }
};

// 4 (8-bit components) and 11 (6-bit, times 4). Each packet skips colours
// from where the previous one ended.
void palette(Reader& in, int shift, FliColours colours) {
    uint8_t rgb[768];
    int32_t index = 0;
    for (int32_t packets = in.u16(); packets > 0 && in.ok; packets--) {
        index += in.u8();
        int32_t count = in.u8();
        if (count == 0) count = 256;
        if (!in.has(static_cast<size_t>(count) * 3)) return;
        for (int32_t k = 0; k < count * 3; k++) rgb[k] = static_cast<uint8_t>(in.u8() << shift);
        int32_t shown = std::min(count, 256 - std::min(index, 256));
        if (shown > 0 && colours) colours(index, shown, rgb);
        index += count;
    }
}

// 7: lines of word packets, with line skips and a last odd pixel.
void word_delta(Reader& in, int32_t width, const Writer& w) {
    int64_t y = 0;
    for (int32_t lines = in.u16(); lines > 0 && in.ok; lines--) {
        uint16_t word = in.u16();
        while (in.ok && (word & 0xC000) != 0) {
            if ((word & 0xC000) == 0xC000) y += 0x10000 - word;
            else if ((word & 0xC000) == 0x8000) w.put(width - 1, y, static_cast<uint8_t>(word));
            word = in.u16();
        }
        int64_t x = 0;
        for (int32_t packets = word; packets > 0 && in.ok; packets--) {
            x += in.u8();
            int32_t count = in.s8();
            if (count > 0) {
                for (; count > 0 && in.has(2); count--, x += 2) {
                    w.put(x, y, in.u8());
                    w.put(x + 1, y, in.u8());
                }
            } else if (count < 0) {
                uint8_t a = in.u8(), b = in.u8();
                for (; count < 0 && in.ok; count++, x += 2) {
                    w.put(x, y, a);
                    w.put(x + 1, y, b);
                }
            }
        }
        y++;
    }
}

// 12: lines of byte packets after a number of untouched lines.
void line_delta(Reader& in, const Writer& w) {
    int64_t y = in.u16();
    for (int32_t lines = in.u16(); lines > 0 && in.ok; lines--, y++) {
        int64_t x = 0;
        for (int32_t packets = in.u8(); packets > 0 && in.ok; packets--) {
            x += in.u8();
            int32_t count = in.s8();
            if (count > 0) {
                for (; count > 0 && in.has(1); count--) w.put(x++, y, in.u8());
            } else if (count < 0) {
                uint8_t v = in.u8();
                for (; count < 0 && in.ok; count++) w.put(x++, y, v);
            }
        }
    }
}

// 15: every line as runs.
void byte_run(Reader& in, int32_t height, const Writer& w) {
    for (int64_t y = 0; y < height && in.ok; y++) {
        int64_t x = 0;
        for (int32_t packets = in.u8(); packets > 0 && in.ok; packets--) {
            int32_t count = in.s8();
            if (count > 0) {
                uint8_t v = in.u8();
                for (; count > 0 && in.ok; count--) w.put(x++, y, v);
            } else if (count < 0) {
                for (; count < 0 && in.has(1); count++) w.put(x++, y, in.u8());
            }
        }
    }
}

// 16: the frame's pixels row by row.
void copy_frame(Reader& in, int32_t width, int32_t height, const Writer& w) {
    for (int64_t y = 0; y < height && in.ok; y++)
        for (int64_t x = 0; x < width && in.has(1); x++) w.put(x, y, in.u8());
}

}  // namespace

void decode_fli_chunk(const uint8_t* chunk, size_t size, int32_t anim_width, int32_t anim_height,
                      const FliTarget& to, FliColours colours) {
    if (size < 6) return;
    Reader in{chunk, 6, size};
    Writer w{to};
    switch (chunk[4] | chunk[5] << 8) {
    case 4: palette(in, 0, colours); break;
    case 11: palette(in, 2, colours); break;
    case 7: word_delta(in, anim_width, w); break;
    case 12: line_delta(in, w); break;
    case 13:
        for (int32_t y = 0; y < std::min(anim_height, to.height); y++)
            std::memset(to.pixels + static_cast<size_t>(y) * to.stride, 0,
                        static_cast<size_t>(std::min(anim_width, to.width)));
        break;
    case 15: byte_run(in, anim_height, w); break;
    case 16: copy_frame(in, anim_width, anim_height, w); break;
    default: break;  // other chunks are skipped
    }
}

}  // namespace kor
