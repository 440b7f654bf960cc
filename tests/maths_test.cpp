// The maths built-ins against values worked out independently from their
// definitions (float rounding points, truncation toward zero), the random
// generator against a hash of its sequence, and the moves of processes.
#include "lib/maths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/vm.h"
#include "tests/gfx_fixtures.h"

using namespace kor;
using gfxtest::call_builtin;

namespace {

// A Case is a built-in's name, its arguments in order, and the result it must return.
struct Case {
    const char* name;
    std::initializer_list<int32_t> args;
    int32_t result;
};

// Each name is looked up in builtin_info to find its number. The ASSERT returns from the helper on
// an unknown name, so the cases after it are not checked.
void expect_cases(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        // -1 marks that the name was not found; the ASSERT below catches it.
        int number = -1;
        for (const BuiltinInfo& b : builtin_info)
            if (std::string(b.name) == c.name) number = b.number;
        ASSERT_GE(number, 0) << c.name;
        std::string args;
        for (int32_t a : c.args) args += std::to_string(a) + " ";
        // The failure message shows the call as name(args), with the arguments separated by
        // spaces.
        EXPECT_EQ(call_builtin(number, c.args), c.result) << c.name << "(" << args << ")";
    }
}

TEST(Maths, Trigonometry) {
    // Angles are in thousandths of a degree, and sines and cosines are in thousandths. cos(60000)
    // gives 499 because the value just under 0.5 is truncated toward zero. tan at 90000 and at
    // 450000 (a full turn further) gives INT32_MAX; at -90000, 270000 and -450000 it gives
    // INT32_MIN.
    expect_cases({
        {"sin", {0}, 0},
        {"sin", {30000}, 500},
        {"sin", {45000}, 707},
        {"sin", {90000}, 1000},
        {"sin", {180000}, 0},
        {"sin", {-90000}, -1000},
        {"cos", {0}, 1000},
        {"cos", {60000}, 499},
        {"cos", {90000}, 0},
        {"cos", {180000}, -1000},
        {"tan", {45000}, 1000},
        {"tan", {60000}, 1732},
        {"tan", {135000}, -1000},
        {"tan", {89999}, 57208062},
        {"tan", {-89999}, -57208062},
        {"tan", {90000}, INT32_MAX},
        {"tan", {-90000}, INT32_MIN},
        {"tan", {450000}, INT32_MAX},
        {"tan", {270000}, INT32_MIN},
        {"tan", {-450000}, INT32_MIN},
        {"asin", {500}, 30000},
        {"asin", {-1000}, -90000},
        {"asin", {707}, 44991},
        {"acos", {0}, 90000},
        {"acos", {-500}, 120000},
        {"acos", {707}, 45008},
        {"atan", {500}, 26565},
        {"atan", {1000}, 45000},
        {"atan", {-1000}, -45000},
        {"atan2", {1, 1}, 45000},
        {"atan2", {-1, -1}, -135000},
        {"atan2", {0, -5}, 180000},
        {"atan2", {0, 0}, 0},
    });
}

TEST(Maths, IntegerMaths) {
    // abs(INT32_MIN) has no positive value in 32 bits and stays INT32_MIN. sqrt takes the
    // magnitude, so -16 gives 4, and INT32_MIN gives 46340, since 46340² = 2147395600 ≤ 2³¹. pow
    // wraps modulo 2³², so 2³¹ is INT32_MIN and 2³² is 0. A negative exponent gives 0.
    expect_cases({
        {"abs", {-5}, 5},
        {"abs", {7}, 7},
        {"abs", {INT32_MIN}, INT32_MIN},
        {"sqrt", {16}, 4},
        {"sqrt", {15}, 3},
        {"sqrt", {-16}, 4},
        {"sqrt", {INT32_MIN}, 46340},
        {"pow", {2, 31}, INT32_MIN},
        {"pow", {2, 32}, 0},
        {"pow", {3, 4}, 81},
        {"pow", {-3, 3}, -27},
        {"pow", {5, 1}, 5},
        {"pow", {5, 0}, 1},
        {"pow", {5, -1}, 0},
        {"pow", {3, 21}, static_cast<int32_t>(10460353203u)},  // wraps: 3^21 mod 2^32
        {"pow", {1, INT32_MAX}, 1},
        {"pow", {-1, INT32_MAX}, -1},
    });
}

TEST(Maths, DistancesAndAnglesBetweenPoints) {
    // get_distx and get_disty split a distance along an angle, with y growing down the screen. At
    // 45000, 100 gives 70 and -70, since 70.7 is truncated. fget_angle follows the same y
    // direction, so a point 10 above is at 90000. 30000 by 30000 is 42426.4, which gives 42426.
    expect_cases({
        {"get_distx", {0, 100}, 100},
        {"get_disty", {0, 100}, 0},
        {"get_distx", {90000, 100}, 0},
        {"get_disty", {90000, 100}, -100},
        {"get_distx", {45000, 100}, 70},
        {"get_disty", {45000, 100}, -70},
        {"get_distx", {180000, 7}, -7},
        {"get_disty", {-45000, 1000}, 707},
        {"fget_angle", {0, 0, 0, -10}, 90000},
        {"fget_angle", {0, 0, 10, 0}, 0},
        {"fget_angle", {5, 5, 5, 5}, 0},
        {"fget_angle", {0, 0, -10, 0}, 180000},
        {"fget_angle", {0, 0, 10, 10}, -45000},
        {"fget_dist", {0, 0, 3, 4}, 5},
        {"fget_dist", {3, 4, 0, 0}, 5},
        {"fget_dist", {0, 0, 100000, 0}, 100000},  // halved twice, doubled back
        {"fget_dist", {0, 0, 45999, 0}, 45999},
        {"fget_dist", {0, 0, 46001, 0}, 46000},  // halved once: the odd unit is lost
        {"fget_dist", {0, 0, 30000, 30000}, 42426},
    });
}

TEST(Maths, NearAngle) {
    // The angle is first brought within half a turn of the target, then moved toward it by at most
    // the step's magnitude. For example, 350000 becomes -10000; a step of 5000 toward 10000 then
    // gives -5000. Equal angles stay where they are.
    expect_cases({
        {"near_angle", {350000, 10000, 5000}, -5000},  // 350000 first becomes -10000
        {"near_angle", {0, 3000, 5000}, 3000},
        {"near_angle", {0, 3000, -1000}, 1000},  // the step's sign does not matter
        {"near_angle", {5000, 0, 1000}, 4000},
        {"near_angle", {5000, 5000, 1000}, 5000},
        {"near_angle", {-350000, 0, 1000}, 9000},  // -350000 first becomes 10000
        {"near_angle", {730000, 0, 1}, 9999},      // two turns off, then one step
        {"near_angle", {INT32_MIN, INT32_MAX, 0}, 2147316352},
    });
}

// Two process records sit at fixed odd addresses. self becomes the current process (id), with
// ctype 0; other is given only a position.
struct ProcessPair {
    int32_t self = 1001, other = 1201;
    ProcessPair(int32_t x, int32_t y, int32_t ox, int32_t oy) {
        gfxtest::need_storage();
        id = self;
        mem[self + _x] = x;
        mem[self + _y] = y;
        mem[self + _ctype] = 0;
        mem[other + _x] = ox;
        mem[other + _y] = oy;
    }
};

TEST(Maths, AngleAndDistanceToAProcess) {
    {
        ProcessPair p(100, 100, 100, 50);  // straight up the screen
        // Built-in 12 returns the angle to the given process, and built-in 13 the distance. The
        // target is 50 higher on the screen, so the angle is 90000 and the distance 50.
        EXPECT_EQ(call_builtin(12, {p.other}), 90000);
        EXPECT_EQ(call_builtin(13, {p.other}), 50);
    }
    {
        ProcessPair p(0, 0, -3, 4);
        EXPECT_EQ(call_builtin(13, {p.other}), 5);
        // From (0,0) to (-3,4), with y growing down, the angle is -126869 and the distance is 5.
        EXPECT_EQ(call_builtin(12, {p.other}), -126869);
        EXPECT_EQ(call_builtin(13, {p.other + 1}), 0);  // an even value is no process
    }
}

TEST(Maths, AdvanceMovesAlongTheAngle) {
    ProcessPair p(100, 100, 0, 0);
    mem[p.self + _angle] = 90000;
    // Built-in 56 moves the current process along its own _angle: 10 at 90000 lowers y from 100 to
    // 90.
    EXPECT_EQ(call_builtin(56, {10}), 0);
    EXPECT_EQ(mem[p.self + _x], 100);
    EXPECT_EQ(mem[p.self + _y], 90);
    // Built-in 82 takes the angle and distance as arguments: 100 at 45000 adds 70 to x and takes
    // 70 from y, which gives (170, 20).
    EXPECT_EQ(call_builtin(82, {45000, 100}), 0);
    EXPECT_EQ(mem[p.self + _x], 170);
    EXPECT_EQ(mem[p.self + _y], 20);

    // A process of the 3D views is handed to the 3D engine instead.
    static int32_t moved[3];
    // Since the lambda captures nothing, moved is static so it can be reached.
    object_avance = [](int32_t process, int32_t angle, int32_t distance) {
        moved[0] = process;
        moved[1] = angle;
        moved[2] = distance;
    };
    // With ctype 3, both built-ins pass the move to object_avance; x and y stay unchanged.
    mem[p.self + _ctype] = 3;
    call_builtin(56, {25});
    EXPECT_EQ(moved[0], p.self);
    EXPECT_EQ(moved[1], 90000);
    EXPECT_EQ(moved[2], 25);
    call_builtin(82, {1234, -7});
    EXPECT_EQ(moved[1], 1234);
    EXPECT_EQ(moved[2], -7);
    EXPECT_EQ(mem[p.self + _x], 170);
    // The hook is cleared so that no later test calls this lambda.
    object_avance = nullptr;
}

// FNV-1a over the little-endian bytes of the values.
uint32_t hash_values(int n, int32_t lo, int32_t hi) {
    // These are the 32-bit FNV offset basis here and the FNV prime below.
    uint32_t h = 2166136261u;
    for (int k = 0; k < n; k++) {
        // Built-in 21 draws a random value between the two bounds.
        uint32_t v = static_cast<uint32_t>(call_builtin(21, {lo, hi}));
        for (int b = 0; b < 4; b++) h = (h ^ ((v >> (8 * b)) & 255)) * 16777619u;
    }
    return h;
}

TEST(Maths, RandomSequenceIsFixedBySeed) {
    // Built-in 60 seeds the generator and returns the seed it was given.
    EXPECT_EQ(call_builtin(60, {1234}), 1234);
    EXPECT_EQ(hash_values(1000, -100000, 100000), 0xfeccd8a1u);

    call_builtin(60, {1234});
    // Reseeding with 1234 repeats the sequence from its start, so these five draws are fixed.
    for (int32_t v : {136, 419, 0, 946, 673}) EXPECT_EQ(call_builtin(21, {0, 1000}), v);
    call_builtin(60, {1234});
    for (int32_t v : {911696922, 1691905634})
        EXPECT_EQ(call_builtin(21, {INT32_MIN, INT32_MAX}), v);

    // Bounds in either order; a single value still draws four bytes.
    call_builtin(60, {1234});
    // With the bounds reversed as (5, 1), the draws still fall in 1..5.
    for (int32_t v : {3, 5, 4, 4, 2, 3, 3, 1}) EXPECT_EQ(call_builtin(21, {5, 1}), v);
    call_builtin(60, {99});
    EXPECT_EQ(call_builtin(21, {7, 7}), 7);
    int32_t after_seven = call_builtin(21, {0, 1000000});
    init_rnd(99);
    for (int k = 0; k < 4; k++) rnd();
    // If the draw with bounds (7, 7) consumed four rnd() calls, the next draw after it matches a
    // fresh seed of 99 advanced by four calls.
    EXPECT_EQ(_random(0, 1000000), after_seven);
}

TEST(Maths, AnySeedKeepsTheGeneratorInsideItsState) {
    // A seed whose top byte is 128 or more lands there in the position byte.
    call_builtin(60, {-1});
    // A seed of -1 has a top byte of 255, the case that the comment above describes.
    for (int32_t v : {139, 55, 251, 218, 8}) EXPECT_EQ(rnd(), v);
    for (int32_t s : {INT32_MIN, -2, 0x7F000000, static_cast<int32_t>(0x80FFFFFFu)}) {
        init_rnd(s);
        for (int k = 0; k < 10000; k++) {
            rnd();
            // seed[127] must stay below 127 after every call, for each of these seeds. The ASSERT
            // stops the test at the first value out of range.
            ASSERT_LT(seed[127], 127);
        }
    }
}

TEST(Maths, InverseTrigOutsideItsRangeRaises171) {
    using gfxtest::call;
    using gfxtest::ignore;
    using gfxtest::r;
    using gfxtest::reached;
    for (const char* builtin : {"asin", "acos"}) {
        for (const char* v : {"1001", "-1001"}) {
            // Without an ignore, error 171 ends the run before reached is set.
            gfxtest::run_body(call(0, builtin, {v}));
            EXPECT_FALSE(reached()) << builtin << "(" << v << ") did not stop";
            // r0 is first set to 5, so when it later reads 0, the ignored call's result was
            // stored.
            gfxtest::run_body("  push r0\n  push 5\n  asipop\n" + ignore(171) +
                              call(0, builtin, {v}));
            EXPECT_TRUE(reached());
            EXPECT_EQ(r(0), 0);
        }
    }
}

}  // namespace
