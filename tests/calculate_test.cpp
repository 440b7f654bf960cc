// The expression evaluator: precedence, number forms, the integer
// operators, and every kind of error giving 0.
#include <gtest/gtest.h>

#include <string>

#include "lib/calculate.h"
#include "tests/gfx_fixtures.h"

using namespace kor;

namespace {

struct Case {
    const char* text;
    int32_t value;
};

TEST(Calculate, Expressions) {
    const Case cases[] = {
        {"1+2*3", 7}, {"(1+2)*3", 9}, {"2*3 and 5", 4}, {"1<<4+1", 32}, {"7/2", 3},
        {"-7/2", -3}, {"7 mod 3", 1}, {"-7 % 3", -1}, {"7 MOD -3", 1}, {"sqrt 16 + 9", 13},
        {"sqrt(16+9)", 5}, {"0x1F", 31}, {"0XfF", 255}, {".5*4", 2}, {"pi*1000", 3141},
        {"not 0", -1}, {"!5", -6}, {"  12  ", 12}, {"10-2-3", 5}, {"100/10/5", 2},
        {"2.75*4", 11}, {"1.5+1.5", 3}, {"3 xor 5", 6}, {"3 ^^ 5", 6}, {"3^5", 6},
        {"4 or 1", 5}, {"4 || 1", 5}, {"4|1", 5}, {"6 && 3", 2}, {"6&3", 2},
        {"1 or 2 and 3", 3},  // one precedence for the three, left to right
        {"-8 >> 1", -4}, {"1 << 33", 2}, {"-1 << 31", INT32_MIN}, {"--5", 5}, {"+-+5", -5},
        {"not not 7", 7}, {"- sqrt 4", -2}, {"sqrt sqrt 16", 2}, {"2*-3", -6},
        {"5.9", 5}, {"-5.9", -5}, {"7.9 mod 2.9", 1}, {"1/3*3", 1},
        {"3000000000", INT32_MAX}, {"-3000000000", INT32_MIN},  // held to 32 bits
        {"4294967296 or 0", INT32_MAX},
        // errors
        {"0x", 0}, {"2.", 0}, {".", 0}, {"3 <4", 0}, {"3 > 4", 0}, {"2 abc", 0}, {"", 0},
        {"sqrt -1", 0}, {"sqrt(0-1)", 0}, {"sqrt 2147483648", 0}, {"1/0", 0}, {"5 mod 0", 0},
        {"5 mod 0.5", 0}, {"(1+2", 0}, {"1+2)", 0}, {"1 2", 0}, {"*3", 0}, {"1+", 0},
        {"()", 0}, {"1,5", 0}, {"3 # 4", 0}, {"pie", 0}, {"1.2.3", 0},
        {"-2147483648 mod -1", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(calculate_text(c.text), c.value) << '"' << c.text << '"';
}

// The postfix list holds 64 items: 32 numbers and 31 additions fit, one
// more pair does not; deep nesting fails rather than exhausting the stack.
TEST(Calculate, LimitsFailCleanly) {
    std::string sum = "1";
    for (int k = 1; k < 32; k++) sum += "+1";
    EXPECT_EQ(calculate_text(sum.c_str()), 32);
    EXPECT_EQ(iexpres, 63);
    sum += "+1+1";
    EXPECT_EQ(calculate_text(sum.c_str()), 0);
    EXPECT_EQ(calculate_text((std::string(100, '(') + "7" + std::string(100, ')')).c_str()), 7);
    EXPECT_EQ(calculate_text((std::string(100000, '(') + "7" + std::string(100000, ')')).c_str()), 0);
    EXPECT_EQ(calculate_text((std::string(100000, '-') + "7").c_str()), 0);
    std::string roots;
    for (int k = 0; k < 100000; k++) roots += "sqrt ";
    EXPECT_EQ(calculate_text((roots + "1").c_str()), 0);
    EXPECT_EQ(calculate_text(std::string(40, 'a').c_str()), 0);
}

// From a program: a string argument, and a one-character value.
TEST(Calculate, FromAProgram) {
    using gfxtest::call;
    gfxtest::run_body(call(0, "calculate", {"\"(2+3)*4\""}) + call(1, "calculate", {"'7'"}) +
                      call(2, "calculate", {"\"2 abc\""}));
    ASSERT_TRUE(gfxtest::reached());
    EXPECT_EQ(gfxtest::r(0), 20);
    EXPECT_EQ(gfxtest::r(1), 7);
    EXPECT_EQ(gfxtest::r(2), 0);
}

}  // namespace
