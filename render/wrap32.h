// 32-bit arithmetic of the window painters as the engine has always done it:
// sums, differences and products wrap around, quotients truncate toward
// zero (the one overflowing quotient, INT32_MIN / -1, wraps too).
#pragma once
#include <cstdint>

namespace kor {

inline int32_t wrap32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}
inline int32_t add32(int32_t a, int32_t b) { return wrap32(int64_t{a} + b); }
inline int32_t sub32(int32_t a, int32_t b) { return wrap32(int64_t{a} - b); }
inline int32_t mul32(int32_t a, int32_t b) { return wrap32(int64_t{a} * b); }
// b must not be 0.
inline int32_t div32(int32_t a, int32_t b) { return wrap32(int64_t{a} / b); }

// A float or double cut toward zero into an int32; values beyond the range
// (and NaN, as 0) are held at its ends instead of being undefined.
inline int32_t trunc32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace kor
