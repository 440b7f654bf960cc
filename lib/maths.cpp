// The maths built-ins: geometry between processes and points, moves along
// an angle, integer maths, trigonometry and the random numbers.
#include "lib/maths.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/vm.h"

namespace kor {

uint8_t seed[128];
void (*object_avance)(int32_t, int32_t, int32_t);

namespace {

// In thousandths of a degree, and int64 so that the whole-turn sums in near_angle and tan_ cannot
// overflow.
constexpr int64_t full_turn = 360000, half_turn = 180000;

// Toward zero, as the processor converts: a value outside int32 (or not a
// number) gives the most negative one.
int32_t trunc32(double v) {
    // The exclusive bounds let -2147483648.7 truncate to INT32_MIN and reject 2147483648.0;
    // because the test is negated, NaN also fails it.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(v);
}
// Keeps the low 32 bits, so 2147483647 + 1 gives -2147483648.
int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
// Rounding through float reproduces 32-bit float precision at the points where it is called.
double single(double v) { return static_cast<float>(v); }
double radians(int32_t angle) { return single(angle / grados_por_radian); }
// A float result turned into thousandths of a degree.
int32_t to_angle(double rad) { return trunc32(single(rad) * grados_por_radian); }

int32_t angle_between(int32_t dx, int32_t dy) {
    // A zero vector returns 0 without calling atan2.
    if (dx == 0 && dy == 0) return 0;
    return to_angle(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
}

// sqrt(dx² + dy²) with the sum kept in 32 bits: far vectors are halved
// first and the root doubled back as often.
int32_t distance(int64_t dx, int64_t dy) {
    int64_t scale = 1;
    // Halving until |dx|+|dy| ≤ 45999 keeps dx²+dy² ≤ 45999² = 2115908001, which fits in int32.
    // For example, (100000, 0) halves twice to 25000 with scale 4, and the root 25000 × 4 gives
    // 100000.
    while (std::llabs(dx) + std::llabs(dy) > 45999) {
        scale *= 2;
        dx /= 2;
        dy /= 2;
    }
    int32_t s = static_cast<int32_t>(dx * dx + dy * dy);
    // The root is taken in long double, multiplied by the scale and truncated toward zero.
    return trunc32(static_cast<double>(std::sqrt(static_cast<long double>(s)) * scale));
}

// The difference is taken in 64 bits and then wrapped, so it never overflows.
int32_t diff(int32_t a, int32_t b) { return wrap32(int64_t{a} - b); }

// The current process's vector to another: x grows right, y up.
int32_t dx_to(int32_t p) { return diff(M(p + _x), M(id + _x)); }
// Subtracting in the reverse order from dx_to turns screen y, which grows down, into y growing up.
int32_t dy_to(int32_t p) { return diff(M(id + _y), M(p + _y)); }

void move_along(int32_t angle, int32_t dist) {
    if (M(id + _ctype) == 3) {
        if (object_avance) object_avance(id, angle, dist);
        return;
    }
    M(id + _x) = wrap32(int64_t{M(id + _x)} + get_distx(angle, dist));
    M(id + _y) = wrap32(int64_t{M(id + _y)} + get_disty(angle, dist));
}

void get_distx_() { ret(2, get_distx(arg(2, 0), arg(2, 1))); }
void get_disty_() { ret(2, get_disty(arg(2, 0), arg(2, 1))); }

void get_angle() {
    int32_t p = arg(1, 0);
    ret(1, angle_between(dx_to(p), dy_to(p)));
}

void get_dist() {
    int32_t p = arg(1, 0);
    // An even nonzero p gives 0 without reading any fields; 0 and odd values are measured.
    ret(1, (p & 1) == 0 && p != 0 ? 0 : distance(dx_to(p), dy_to(p)));
}

void fget_dist() {
    int32_t x0 = arg(4, 0), y0 = arg(4, 1), x1 = arg(4, 2), y1 = arg(4, 3);
    // llabs works on the widened difference, so a difference of INT32_MIN becomes 2147483648
    // rather than overflowing.
    ret(4, distance(std::llabs(diff(x1, x0)), std::llabs(diff(y1, y0))));
}

void fget_angle() {
    int32_t x0 = arg(4, 0), y0 = arg(4, 1), x1 = arg(4, 2), y1 = arg(4, 3);
    // y0 − y1 gives a positive y for a point higher on the screen, as dy_to does.
    ret(4, angle_between(diff(x1, x0), diff(y0, y1)));
}

void advance() {
    int32_t dist = arg(1, 0);
    ret(1, 0);
    move_along(M(id + _angle), dist);
}

void x_advance() {
    int32_t angle = arg(2, 0), dist = arg(2, 1);
    ret(2, 0);
    move_along(angle, dist);
}

// The angle a turned toward t by at most |s|, a first brought within half
// a turn of t.
void near_angle() {
    int64_t a = arg(3, 0), t = arg(3, 1), s = std::llabs(arg(3, 2));
    // The division rounds up, adding just enough whole turns to bring a to t − half_turn or above.
    // Example: a=350000, t=10000, s=5000; the line below removes one turn, giving a=−10000, and
    // the step then gives −5000.
    if (a < t - half_turn) a += (t - half_turn - a + full_turn - 1) / full_turn * full_turn;
    if (a > t + half_turn) a -= (a - t - half_turn + full_turn - 1) / full_turn * full_turn;
    // The step toward t is clamped at t, so it never overshoots; with s=0, a stays where it is.
    // The result may lie outside 0..360000, as in the example.
    if (a < t) {
        a += s;
        if (a >= t) a = t;
    } else {
        a -= s;
        if (a <= t) a = t;
    }
    ret(3, wrap32(a));
}

void abs_() {
    int32_t x = arg(1, 0);
    // Widening before llabs makes abs(INT32_MIN) equal 2147483648, which wrap32 turns back into
    // INT32_MIN.
    ret(1, wrap32(std::llabs(x)));
}

// A negative argument uses its magnitude, so sqrt(−16) gives 4.
void sqrt_() { ret(1, trunc32(std::sqrt(std::fabs(static_cast<double>(arg(1, 0)))))); }

// Repeated multiplication with wrap-around, by squaring.
void pow_() {
    int32_t base = arg(2, 0), exponent = arg(2, 1);
    // A negative exponent gives 0, because result starts at 0 and the loop does not run; exponent
    // 0 gives 1, even for base 0. Example, 3⁵: n=5 makes result 3 and b 9; n=2 makes b 81; n=1
    // makes result 243.
    uint32_t result = exponent < 0 ? 0 : 1, b = static_cast<uint32_t>(base);
    for (uint32_t n = exponent < 0 ? 0 : static_cast<uint32_t>(exponent); n; n >>= 1) {
        if (n & 1) result *= b;
        b *= b;
    }
    ret(2, static_cast<int32_t>(result));
}

// For example, 90000 gives sin 1.0, which becomes 1000.
void sin_() { ret(1, trunc32(single(std::sin(radians(arg(1, 0)))) * 1000)); }
void cos_() { ret(1, trunc32(single(std::cos(radians(arg(1, 0)))) * 1000)); }

void tan_() {
    int64_t a = arg(1, 0);
    // Whole turns are removed so that equivalent angles meet the pole tests below: 450000 becomes
    // 90000, and −270000 becomes 90000 on the next line.
    if (a > half_turn - 1) a -= (a - half_turn + full_turn) / full_turn * full_turn;
    if (a < 1 - half_turn) a += (1 - half_turn - a + full_turn - 1) / full_turn * full_turn;
    int32_t result;
    // The poles give the extreme int32 values instead of a float overflow.
    if (a == 90000)
        result = INT32_MAX;
    else if (a == -90000)
        result = INT32_MIN;
    else
        result = trunc32(single(std::tan(radians(static_cast<int32_t>(a)))) * 1000);
    ret(1, result);
}

// These plain wrappers give the template a single function to take; std::asin and std::acos have
// several overloads.
double asin_(double v) { return std::asin(v); }
double acos_(double v) { return std::acos(v); }

template <double (*F)(double)>
void inverse_trig() {
    int32_t v = arg(1, 0);
    // The 0 is pushed first, so an out-of-range argument returns 0 after the error.
    ret(1, 0);
    // The argument is a sine or cosine times 1000; for example, asin of 500 is asin(0.5), about
    // 30000.
    if (v < -1000 || v > 1000) {
        e(171);
        return;
    }
    pila[sp] = to_angle(F(v / 1000.0));
}

// The argument is a tangent times 1000.
void atan_() { ret(1, to_angle(std::atan(arg(1, 0) / 1000.0))); }
void atan2_() {
    // As with std::atan2, the first argument is the y term and the second the x term.
    ret(2, to_angle(std::atan2(static_cast<double>(arg(2, 0)), static_cast<double>(arg(2, 1)))));
}

void rand_() { ret(2, _random(arg(2, 0), arg(2, 1))); }

void rand_seed() {
    init_rnd(arg(1, 0));
    // Returns the seed it was given.
    ret(1, arg(1, 0));
}

}  // namespace

int32_t get_distx(int32_t angle, int32_t dist) {
    // Example: angle 0 and distance 100 give 100.
    return trunc32(dist * single(std::cos(radians(angle))));
}

int32_t get_disty(int32_t angle, int32_t dist) {
    // The negation makes angle 90000 with distance 100 give −100, up the screen; it is widened so
    // that negating INT32_MIN wraps.
    return wrap32(-int64_t{trunc32(dist * single(std::sin(radians(angle))))});
}

// The position byte may hold any seed byte right after init_rnd; only its
// low seven bits index the state, so every read stays inside it.
int32_t rnd() {
    uint8_t a = seed[127];
    // The next position is the old one plus the byte it points to, kept within 0..127.
    uint8_t i = (a + seed[a & 127]) & 127;
    // Index 127 is the position byte, so that value wraps to 0 and state reads stay in bytes
    // 0..126.
    if (i == 127) i = 0;
    seed[127] = i;
    seed[i] = static_cast<uint8_t>(a + seed[i] + 1);
    return seed[i];
}

int32_t _random(int32_t minimum, int32_t maximum) {
    if (maximum < minimum) std::swap(minimum, maximum);
    // Each declarator in one declaration is initialised in turn, so the four bytes are drawn in
    // order; masking the first to 7 bits keeps v non-negative.
    int32_t r1 = rnd(), r2 = rnd(), r3 = rnd(), r4 = rnd();
    int32_t v = (r1 & 127) << 24 | r2 << 16 | r3 << 8 | r4;
    // Near-full ranges return v unscaled, because max − min + 1 would not fit in int32.
    if (minimum < -2147483640 && maximum > 2147483640) return v;
    int32_t range = wrap32(int64_t{maximum} - minimum + 1);
    // Example: bounds 1 and 6 give range 6, so the result is 1 + v % 6.
    return wrap32(minimum + v % std::llabs(range));
}

void init_rnd(int32_t value) {
    uint32_t u = static_cast<uint32_t>(value);
    // Every fourth byte repeats one byte of the seed: bytes 0, 4, 8… take its low byte and bytes
    // 3, 7… its high byte, byte 127 among them.
    for (int k = 0; k < 128; k++) seed[k] = static_cast<uint8_t>(u >> (8 * (k & 3)));
    // 2048 draws mix this repetitive state before the first real value.
    for (int k = 0; k < 2048; k++) rnd();
}

// The clock's seconds, truncated to 32 bits.
void init_maths() { init_rnd(static_cast<int32_t>(static_cast<uint32_t>(std::time(nullptr)))); }

void add_maths_builtins() {
    set_builtin(10, get_distx_);
    set_builtin(11, get_disty_);
    set_builtin(12, get_angle);
    set_builtin(13, get_dist);
    set_builtin(21, rand_);
    set_builtin(49, fget_dist);
    set_builtin(50, fget_angle);
    set_builtin(56, advance);
    set_builtin(57, abs_);
    set_builtin(60, rand_seed);
    set_builtin(61, sqrt_);
    set_builtin(62, pow_);
    set_builtin(65, near_angle);
    set_builtin(82, x_advance);
    set_builtin(141, sin_);
    set_builtin(142, cos_);
    set_builtin(143, tan_);
    set_builtin(144, inverse_trig<asin_>);
    set_builtin(145, inverse_trig<acos_>);
    set_builtin(146, atan_);
    set_builtin(147, atan2_);
}

}  // namespace kor
