// Little-endian numbers in file bytes, as every file format here stores them.
#pragma once
#include <cstdint>

namespace kor {

inline int32_t le32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                uint32_t{p[3]} << 24);
}
inline int32_t le16s(const uint8_t* p) {  // signed
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}
inline int32_t le16u(const uint8_t* p) { return p[0] | p[1] << 8; }

inline void put_le32(uint8_t* p, uint32_t v) {
    for (int k = 0; k < 4; k++) p[k] = static_cast<uint8_t>(v >> (8 * k));
}

}  // namespace kor
