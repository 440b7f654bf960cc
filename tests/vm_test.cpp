// The virtual machine, instruction by instruction: each case is a code
// fragment that leaves one value on the stack, stored into its own global.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/mem.h"
#include "core/vm.h"
#include "tests/harness.h"

using kortest::global;

namespace {

// One fragment and the value it must leave. It runs with the address r+k already pushed below it,
// so it must leave exactly one word above that address for asipop to store.
struct Case {
    const char* code;  // leaves one value on the stack
    int32_t expected;
};

// Runs every fragment in one program, in order, each storing its value into
// global r+k; returns the values.
std::vector<int32_t> run_cases(const std::vector<Case>& cases, const std::string& data = "") {
    // r is declared first, so its N words are the first globals and global(k) in the read-back
    // loop reads r+k. Any data declarations follow it and must not come before it. With two cases
    // the source starts ".global r[2]".
    std::string src = ".global r[" + std::to_string(cases.size()) + "]\n" + data +
                      "program main\n npar 0\n";
    // Each case is wrapped as push r+k, the fragment, then asipop, all inside the one main block.
    // Cases therefore run in order, and later ones see whatever earlier ones stored in shared
    // globals.
    for (size_t k = 0; k < cases.size(); k++)
        src += " push r+" + std::to_string(k) + "\n " + cases[k].code + "\n asipop\n";
    src += " ret\n";
    // A run that finishes must end with status 26. EXPECT_EQ, unlike ASSERT_EQ, lets the values
    // still be read back and compared when it does not.
    EXPECT_EQ(kortest::run_source(src), 26);
    std::vector<int32_t> out;
    for (size_t k = 0; k < cases.size(); k++) out.push_back(global(static_cast<int>(k)));
    return out;
}

// Compares case by case and names the index and fragment of every mismatch, so one wrong opcode
// does not hide the others.
void check(const std::vector<Case>& cases, const std::string& data = "") {
    std::vector<int32_t> got = run_cases(cases, data);
    for (size_t k = 0; k < cases.size(); k++)
        EXPECT_EQ(got[k], cases[k].expected) << "case " << k << ": " << cases[k].code;
}

// Results wrap at 32 bits. Division truncates toward zero and the remainder takes the dividend's
// sign (-7 div 2 = -3, -7 mod 2 = -1). A zero divisor and INT_MIN div -1 both give a defined
// value. Shift counts act modulo 32 in these cases: 1 shl 33 = 2, and 256 shr 36 = 256 shr 4 = 16.
// shr keeps the sign (-16 shr 2 = -4), madd 4 gives 2 + 10 * 4, and divc 2 gives 85 / 2 = 42.
TEST(Vm, Arithmetic) {
    check({
        {"push 0x7fffffff\n push 1\n add", INT_MIN},
        {"push 0x80000000\n push 1\n sub", INT_MAX},
        {"push 0x10000\n push 0x10000\n mul", 0},
        {"push -7\n push 2\n div", -3},
        {"push -7\n push 2\n mod", -1},
        {"push 7\n push -2\n mod", 1},
        {"push 5\n push 0\n div", 0},
        {"push 5\n push 0\n mod", 0},
        {"push 0x80000000\n push -1\n div", INT_MIN},
        {"push 0x80000000\n push -1\n mod", 0},
        {"push 0x80000000\n neg", INT_MIN},
        {"push 0\n not", -1},
        {"push -16\n push 2\n shr", -4},
        {"push 1\n push 33\n shl", 2},
        {"push 1\n push 31\n shl", INT_MIN},
        {"push 256\n push 36\n shr", 16},
        {"push 12\n push 10\n or", 14},
        {"push 12\n push 10\n xor", 6},
        {"push 12\n push 10\n and", 8},
        {"push 40\n addc 2", 42},
        {"push 40\n subc -2", 42},
        {"push 6\n mulc 7", 42},
        {"push 85\n divc 2", 42},
        {"push 1\n divc 0", 0},
        {"push 2\n push 10\n madd 4", 42},
    });
}

// The last case compares INT_MIN with INT_MAX: taken as signed, 0x80000000 is the smaller.
TEST(Vm, ComparisonsAreSigned) {
    check({
        {"push -1\n push 1\n lt", 1},
        {"push -1\n push 1\n gt", 0},
        {"push 3\n push 3\n le", 1},
        {"push 3\n push 3\n ge", 1},
        {"push 3\n push 4\n ge", 0},
        {"push 3\n push 3\n eq", 1},
        {"push 3\n push 3\n ne", 0},
        {"push 0x80000000\n push 0x7fffffff\n lt", 1},
    });
}

// jpf consumes its value and jumps when bit zero is clear. case jumps when the two values differ
// and falls through when they are equal. caser falls through when the value lies within 1..9 (5)
// and jumps when it does not (10). Both leave the tested value on the stack, so each path pops it.
// skip 99 leaves the 4 in place for the add.
TEST(Vm, JumpsTestBitZero) {
    check({
        {"push 2\n jpf j1\n push 100\n jmp j1e\nj1: push 200\nj1e:", 200},  // even: jumps
        {"push 3\n jpf j2\n push 100\n jmp j2e\nj2: push 200\nj2e:", 100},  // odd: falls through
        {"push 7\n push 7\n case c1\n pop\n push 1\n jmp c1e\nc1: pop\n push 2\nc1e:", 1},
        {"push 7\n push 8\n case c2\n pop\n push 1\n jmp c2e\nc2: pop\n push 2\nc2e:", 2},
        {"push 5\n push 1\n push 9\n caser c3\n pop\n push 1\n jmp c3e\nc3: pop\n push 2\nc3e:", 1},
        {"push 10\n push 1\n push 9\n caser c4\n pop\n push 1\n jmp c4e\nc4: pop\n push 2\nc4e:", 2},
        {"push 4\n skip 99\n push 5\n add", 9},
        {"push 1\n .word 0, 57, 200, 255\n addc 1", 2},  // do-nothing opcodes
    });
}

// a is shared by the cases in order. It starts at 5; inc makes 6, postinc yields 6 and leaves 7,
// and dec then postdec yields 6 and leaves 5. The compound assignments then run 5+3=8, 6, 42,
// 42/5=8, 8 mod 5=3, 3|6=7, 7&5=5, 5^1=4, 4<<3=32 and 32>>4=2. Finally, dividing by 0 gives 0.
TEST(Vm, MemoryAccess) {
    check({
        {"push a\n push 5\n asi\n pop\n pushg a", 5},
        {"push a\n ptr", 5},
        {"push b\n push 1\n idx", 22},
        {"push b\n ldo 2", 33},
        {"push 9\n push b+3\n stc 44\n pop\n pushg b+3", 44},
        {"push a\n inc", 6},
        {"push a\n postinc", 6},
        {"pushg a", 7},
        {"push a\n dec\n pop\n push a\n postdec", 6},
        {"pushg a", 5},
        {"push a\n push 3\n addasi", 8},
        {"push a\n push 2\n subasi", 6},
        {"push a\n push 7\n mulasi", 42},
        {"push a\n push 5\n divasi", 8},
        {"push a\n push 5\n modasi", 3},
        {"push a\n push 6\n orasi", 7},
        {"push a\n push 5\n andasi", 5},
        {"push a\n push 1\n xorasi", 4},
        {"push a\n push 3\n shlasi", 32},
        {"push a\n push 4\n shrasi", 2},
        {"push a\n push 0\n divasi", 0},
        {"pushl x", 0},
        {"leal y\n push 77\n asi\n pop\n pushl y", 77},
        {"push 27\n aid\n ptr", 77},
        {"push 27\n ldl", 77},
        {"pid\n push 0\n idx\n pid\n eq", 1},
        {"push2 3, 4\n sub", -1},
        {"push3 1, 2, 3\n add\n add", 6},
        {"push4 1, 2, 3, 4\n add\n add\n add", 10},
    }, ".global a = 5\n.global b[4] = 11, 22, 33, 0\n");
}

// w[0] holds bytes 11 22 33 00, byte k being bits 8k..8k+7, and w[1] holds halves 5678 then 1234.
// The cases share w and run in order. Stored values are cut to the element size, so 0x1ff becomes
// 0xff. Byte 3 then goes 0xff, 0, 0xff, 0xfe, 0xff through incb, postdecb, decb and postincb. Byte
// 0 goes 0x11+200=217, then 651&255=139, then 0 on a zero divisor. Divisors are cut too: 0x102
// acts as 2, giving 0x22/2 = 0x11, and 0x10000 acts as 0.
TEST(Vm, BytesAndHalves) {
    check({
        {"push w\n push 1\n ldb", 0x22},
        {"push w\n push 3\n push 0x1ff\n asib", 0xff},
        {"push w\n push 3\n ldb", 0xff},
        {"push w\n push 3\n incb", 0},
        {"push w\n push 3\n postdecb", 0},
        {"push w\n push 3\n decb", 0xfe},
        {"push w\n push 3\n postincb", 0xfe},
        {"push w\n push 0\n push 200\n addasib", (0x11 + 200) & 255},
        {"push w\n push 0\n push 3\n mulasib", ((0x11 + 200) * 3) & 255},
        {"push w\n push 0\n push 0\n divasib", 0},
        {"push w\n push 1\n push 0x102\n divasib", 0x11},
        {"push w\n push 1\n push 4\n shlasib", 0x10},
        {"push w+1\n push 0\n ldw", 0x5678},
        {"push w+1\n push 1\n push 0x12345\n asiw", 0x2345},
        {"push w+1\n push 1\n ldw", 0x2345},
        {"push w\n push 2\n incw", 0x5679},
        {"push w\n push 3\n push 0x10000\n divasiw", 0},
        {"push w+1\n push 0\n push 0xffff\n addasiw", 0x5678},
        {"push w+1\n push 0\n push 8\n shrasiw", 0x56},
    }, ".global w[2] = 0x00332211, 0x12345678\n");
}

// s keeps its text from case to case: "hello", then "hello!", then "hel", then padded to six
// characters. strpad never shortens it, and strasi clips to the capacity of 10. A small number
// stands for a one-character string, so 97 equals "a" and even 0 has length 1.
TEST(Vm, Strings) {
    check({
        {"push \"abc\"\n push 'a'\n streq", 0},
        {"push \"a\"\n push 97\n streq", 1},
        {"push 'a'\n push 'b'\n strcat\n strlen", 2},
        {"push 'a'\n push 'b'\n strcat\n push \"ab\"\n streq", 1},
        {"push \"abc\"\n push \"abd\"\n strlt", 1},
        {"push \"\\xe9\"\n push \"z\"\n strgt", 1},  // bytes compare unsigned
        {"push 'b'\n push 'a'\n strge", 1},
        {"push \"abc\"\n strlen", 3},
        {"push 0\n strlen", 1},
        {"push s\n push \"hello\"\n strasi\n strlen", 5},
        {"push s\n push '!'\n stradd\n pop\n push s\n push \"hello!\"\n streq", 1},
        {"push \"hello\"\n push 2\n strsub\n push \"hel\"\n streq", 1},
        {"push \"hello\"\n push 9\n strsub\n strlen", 0},
        {"push \"hi\"\n push -3\n strsub\n push \"hi   \"\n streq", 1},
        {"push s\n push 3\n strsubasi\n pop\n push s\n push \"hel\"\n streq", 1},
        {"push s\n push 6\n push 0\n strpad\n pop\n pop\n pop\n push s\n push \"hel   \"\n streq", 1},
        {"push s\n push 2\n push 0\n strpad\n pop\n pop\n pop\n push s\n strlen", 6},
        {"push s\n push \"this text is longer than ten\"\n strasi\n strlen", 10},
    }, ".string s 10\n");
}

// The first strcat result stays on the stack while four more are made and dropped. Its text then
// reads "ij", so the fifth result reused the first one's storage.
TEST(Vm, FifthTemporaryOverwritesTheFirst) {
    check({
        {"push 'a'\n push 'b'\n strcat\n"
         "push 'c'\n push 'd'\n strcat\n pop\n push 'e'\n push 'f'\n strcat\n pop\n"
         "push 'g'\n push 'h'\n strcat\n pop\n push 'i'\n push 'j'\n strcat\n pop\n"
         "push \"ij\"\n streq", 1},
    });
}

TEST(Vm, TemporaryStringsAreClipped) {
    // Doubling a string eleven times asks for 2048 characters; a temporary
    // holds 1027.
    std::string code = "push t\n push \"x\"\n asi\n pop\n";
    // Each pass doubles the text held in t. The two push t / ptr pairs read it twice, strcat joins
    // them in a temporary, and asi stores that back into t.
    for (int k = 0; k < 11; k++) code += " push t\n push t\n ptr\n push t\n ptr\n strcat\n asi\n pop\n";
    code += " push t\n ptr\n strlen";
    check({{code.c_str(), 1027}}, ".global t\n");
}

// Negative and very large addresses read as 0, and a store to one still yields the value assigned
// (9, 3). A string copied there leaves the run able to go on and push 1.
TEST(Vm, OutOfRangeAccessNeverLeavesTheStorage) {
    check({
        {"push -5\n ptr", 0},
        {"push 0x7ffffff0\n ptr", 0},
        {"push 0x7ffffff0\n push 9\n asi", 9},
        {"push 0x7ffffff0\n inc", 1},  // the value read is 0
        {"push 0x40000000\n push 1\n ldb", 0},
        {"push -1\n push -1\n push 3\n asiw", 3},
        {"push 0x7ffffff0\n strlen", 0},
        {"push 0x7ffffff0\n push \"abc\"\n strasi\n pop\n push 1", 1},
    });
}

// A program that must stop the run with status 26, not crash.
TEST(Vm, BadStateStopsTheRun) {
    // Each body breaks a different rule: a jump past the end of the code, a jump to a negative
    // address, popping more than was pushed, and a loop that never ends on its own and pushes one
    // word per pass.
    const char* bodies[] = {
        "jmp 0x7fffffff",
        "jmp -3",
        "pop\n pop\n pop\n pop\n push 1\n ret",
        "loop: push 1\n jmp loop",
    };
    for (const char* body : bodies) {
        std::string src = "program main\n npar 0\n " + std::string(body) + "\n";
        EXPECT_EQ(kortest::run_source(src), 26) << body;
    }
}

// Link fields written with values at the ends of the number range: the
// addresses made from them wrap instead of overflowing, and the run ends
// (a bad address or the spent budget) without leaving the storage.
TEST(Vm, RecordLinksAtTheEndsOfTheRangeWrap) {
    const char* bodies[] = {
        "leal caller\n push 0x7fffffff\n asipop\n ret",                   // resumes at caller + 7
        "leal caller\n push 0x7fffffff\n asipop\n frame\n ret",          // a frame point resumes there too
        "leal caller\n push 0x80000000\n asipop\n push 5\n retv",        // even caller: its saved stack
        "leal son\n push 0x7fffffff\n asipop\n call f\n ret",             // the older sibling's link
        "call 0x7fffffff\n ret",                                           // the block's third word
    };
    for (const char* body : bodies) {
        std::string src = "program main\n npar 0\n " + std::string(body) +
                          "\nfunction f\n npar 0\n ret\n";
        // The budget caps the jumps, so a wrapped link that lands back in the code cannot loop
        // forever. It is put back to INT64_MAX right after, so later runs are not cut short.
        kor::jump_budget = 1000;
        int status = kortest::run_source(src, 3);
        kor::jump_budget = INT64_MAX;
        // Status 0 or the bad-state status 26 both pass; any other status, or a crash, fails the
        // body.
        EXPECT_TRUE(status == 0 || status == 26) << body << ": status " << status;
    }
}

}  // namespace
