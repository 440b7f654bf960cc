// The engine's fixed-point maths: the sine, cosine and arc-tangent tables,
// the angle of a vector, distances and the integer square root.
#include <cmath>
#include <cstdlib>

#include "mode8/mode8.h"

namespace kor {

int32_t SinTable[2048 + 16];
int32_t CosTable[2048 + 16];
int32_t ITanTable[1024];

void LoadMath() {
    const double two_pi = 6.283184f;  // the single-precision turn the tables were made with
    for (int i = 0; i < 2048; i++) {
        double a = i * two_pi / 2048;
        SinTable[i] = static_cast<int32_t>(std::trunc(std::sin(a) * 65536));
        CosTable[i] = static_cast<int32_t>(std::trunc(std::cos(a) * 65536));
    }
    // atan((i - 512) / 512) with a quarter turn = 0x2000000.
    const double quarter = 3.14159265f / 2.0;
    for (int i = 0; i < 1024; i++)
        ITanTable[i] = static_cast<int32_t>(std::trunc(std::atan((i - 512) / 512.0) / quarter * 0x2000000));
}

namespace {

// Table index for a slope r in 16.16 (-1..1): r*512 rounded, plus 512.
int32_t tan_index(int32_t r) {
    int64_t i = (int64_t{r} * 512 + 0x2008000) >> 16;
    return static_cast<int32_t>(std::min<int64_t>(1023, std::max<int64_t>(0, i)));
}

}  // namespace

int32_t FixITan(int32_t x, int32_t y) {
    int64_t ax = std::llabs(x), ay = std::llabs(y);
    if (ax >= ay) {
        if (x == 0) return 0;
        int32_t r = FixQuot(y, x);
        if (x > 0) {
            int32_t t = ITanTable[tan_index(r)];
            return t < 0 ? t + 0x8000000 : t;
        }
        return 0x4000000 - ITanTable[tan_index(-r)];
    }
    int32_t r = FixQuot(x, y);
    if (y > 0) return 0x2000000 - ITanTable[tan_index(r)];
    return ITanTable[tan_index(-r)] + 0x6000000;
}

int32_t FixDist(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    int64_t dx = std::llabs(int64_t{x2} - x1), dy = std::llabs(int64_t{y2} - y1);
    return static_cast<int32_t>(dx + dy - std::min(dx, dy) / 2);
}

uint32_t LongSqrt(uint32_t v) {
    if (v < 2) return v;
    uint32_t root = 0, rem = 0;
    for (int k = 0; k < 16; k++) {  // two bits of v per round
        rem = (rem << 2) | (v >> 30);
        v <<= 2;
        root <<= 1;
        uint32_t trial = (root << 1) | 1;
        if (rem >= trial) {
            rem -= trial;
            root |= 1;
        }
    }
    return rem >= root - 1 ? root + 1 : root;
}

}  // namespace kor
