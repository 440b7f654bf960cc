// The engine's message texts: a block at the end of its own executable,
// ending in its u32 length, optionally starting with the "Zk!" magic and
// then scrambled.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/builtins.h"

namespace kor {

// Indexed by the number the texts give themselves, so a number can be null even when later ones
// are set. Each set entry points into block, and every entry is null after a failed load.
const char* text[256];

namespace {

// Clearing or resizing it leaves the text pointers dangling, which is why inicializa_textos nulls
// text before touching it.
std::vector<char> block;  // the texts point into it

// A byte stream of 128 table bytes. t[127] holds the current index, and draw keeps it in 0..126.
// Both coder overloads XOR data with it, so a second call with the same seed and pass restores the
// bytes.
struct Stream {
    uint8_t t[128];

    // The next index comes from the current one plus its table byte, taken mod 128, with 127
    // mapped to 0 so the index slot is never written as data. For example, i = 5 and t[5] = 130
    // give 135 & 127 = 7, and t[7] becomes 5 + t[7] + 1.
    uint8_t draw() {
        uint8_t i = t[127];
        uint8_t a = static_cast<uint8_t>(i + t[i]) & 127;
        if (a == 127) a = 0;
        t[127] = a;
        t[a] = static_cast<uint8_t>(i + t[a] + 1);
        return t[a];
    }

    // Each table byte starts as byte k & 3 of m, lowest first. Then up to 127 bytes of pass are
    // XORed in, and 2048 draws are thrown away before any data byte is touched.
    Stream(int32_t m, const char* pass) {
        for (int k = 0; k < 128; k++) t[k] = static_cast<uint8_t>(static_cast<uint32_t>(m) >> (8 * (k & 3)));
        for (int k = 0; k < 127 && pass[k]; k++) t[k] ^= static_cast<uint8_t>(pass[k]);
        t[127] &= 127;
        for (int k = 0; k < 2048; k++) draw();
    }
};

// A decimal number sets the number of the next quoted text. Each quoted text is unescaped in
// place, stored, and advances the number. A '#' skips to the next '\r', and any other byte is
// ignored. For example, `3 "a" "b"` sets text[3] and text[4].
void parse(char* p, char* end) {
    int n = 0;
    while (p < end) {
        char c = *p;
        if (c >= '0' && c <= '9') {
            long v = 0;
            while (p < end && *p >= '0' && *p <= '9') {
                // Digits past 255 stop growing v so it cannot overflow, and any such number
                // restarts numbering at 0.
                if (v < 256) v = v * 10 + (*p - '0');
                p++;
            }
            n = v >= 256 ? 0 : static_cast<int>(v);
        } else if (c == '"') {
            // Output is written over the input it came from. Each escape yields at most as many
            // bytes as it reads (\n gives CR LF for two bytes), so out never passes p.
            char* out = ++p;
            char* start = out;
            while (p < end && *p != '"' && *p != '\r') {
                if (*p == '\\' && p + 1 < end) {
                    p++;
                    if (*p == 'n') {
                        *out++ = '\r';
                        *out++ = '\n';
                    } else {
                        *out++ = *p == '#' ? '\r' : *p;
                    }
                    p++;
                } else {
                    *out++ = *p++;
                }
            }
            if (p < end) p++;  // the closing character
            *out = 0;
            // Texts numbered 256 or more are dropped, but the count still moves on.
            if (n < 256) text[n] = start;
            n++;
        } else if (c == '#') {
            while (p < end && *p != '\r') p++;
        } else {
            p++;
        }
    }
}

}  // namespace

// The length doubles as the seed, and a length of zero or less changes no bytes.
void coder(uint8_t* data, int32_t len, const char* pass) { coder(data, len > 0 ? size_t(len) : 0, len, pass); }

void coder(uint8_t* data, size_t len, int32_t seed, const char* pass) {
    Stream s(seed, pass);
    for (size_t k = 0; k < len; k++) data[k] ^= s.draw();
}

void inicializa_textos(const char* path, int64_t end_at) {
    for (const char*& t : text) t = nullptr;
    block.clear();
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path, "rb"), std::fclose);
    if (!f || std::fseek(f.get(), 0, SEEK_END) != 0) return;
    long size = std::ftell(f.get());
    if (end_at >= 0 && end_at < size) size = static_cast<long>(end_at);
    uint8_t raw[4];
    if (size < 4 || std::fseek(f.get(), size - 4, SEEK_SET) != 0 ||
        std::fread(raw, 1, 4, f.get()) != 4)
        return;
    // The length is little-endian, so bytes 10 02 00 00 give 528.
    uint32_t len = raw[0] | raw[1] << 8 | raw[2] << 16 | uint32_t{raw[3]} << 24;
    if (len > static_cast<uint64_t>(size) - 4) return;
    // One extra byte, so a terminator written at the block's end stays inside the vector.
    block.resize(size_t{len} + 1);
    if (std::fseek(f.get(), size - 4 - static_cast<long>(len), SEEK_SET) != 0 ||
        std::fread(block.data(), 1, len, f.get()) != len) {
        block.clear();
        return;
    }
    char* p = block.data();
    char* end = p + len;
    // The magic is four bytes including its NUL. The rest is unscrambled with its own length, len
    // - 4, as the seed.
    if (len >= 4 && std::memcmp(p, "Zk!\0", 4) == 0) {
        p += 4;
        coder(reinterpret_cast<uint8_t*>(p), static_cast<int32_t>(end - p), "qopt");
    }
    parse(p, end);
}

}  // namespace kor
