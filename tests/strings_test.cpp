// The string built-ins and "sort" run from programs: results, what they
// leave in the strings, error numbers, the room limit of string variables
// and hostile indexes.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "core/mem.h"
#include "tests/gfx_fixtures.h"

using namespace kor;
using gfxtest::call;
using gfxtest::callp;
using gfxtest::ignore;
using gfxtest::r;
using gfxtest::reached;
using gfxtest::run_body;

namespace {

// A program with the writable string `s` (room for `cap` characters,
// holding `init`) whose index is kept in r9.
struct StringRun {
    int rc;
    std::string text;  // what s holds afterwards
};
StringRun with_string(int cap, const std::string& init, const std::string& body) {
    std::string globals = ".string s " + std::to_string(cap) + " \"" + init + "\"\n";
    StringRun out;
    out.rc = run_body("  push r9\n  push s\n  asipop\n" + body, 2, globals);
    out.text = mem_str(r(9));
    return out;
}

std::string q(const std::string& s) { return "\"" + s + "\""; }

struct StringCase {
    const char* what;
    int cap;
    std::string init, body;  // the body keeps a result in r0
    int32_t result;          // -2: the string's own index
    std::string text;
};

TEST(Strings, ResultsAndWhatTheyLeave) {
    const StringCase cases[] = {
        {"strcpy at the exact room", 6, "", call(0, "strcpy", {"s", q("abcdef")}), -2, "abcdef"},
        {"strcpy of a character", 4, "xyz", call(0, "strcpy", {"s", "65"}), -2, "A"},
        {"strcpy of character 0 empties", 4, "xyz", call(0, "strcpy", {"s", "0"}), -2, ""},
        {"strcpy from inside itself", 8, "abcdef", call(0, "strcpy", {"s", "s+1"}), -2, "ef"},
        {"strcat up to the room", 6, "abc", call(0, "strcat", {"s", q("def")}), -2, "abcdef"},
        {"strcat of a character", 4, "ab", call(0, "strcat", {"s", "'c'"}), -2, "abc"},
        {"strlen", 8, "", call(0, "strlen", {q("hello")}), 5, ""},
        {"strlen of a character", 8, "", call(0, "strlen", {"65"}), 1, ""},
        {"strcmp before", 8, "", call(0, "strcmp", {q("abc"), q("abd")}), -1, ""},
        {"strcmp equal", 8, "", call(0, "strcmp", {q("abc"), q("abc")}), 0, ""},
        {"strcmp bytes unsigned", 8, "", call(0, "strcmp", {q("\\xE9"), q("z")}), 1, ""},
        {"strcmp character and string", 8, "", call(0, "strcmp", {"'b'", q("a")}), 1, ""},
        {"strcmp shorter first", 8, "", call(0, "strcmp", {q("ab"), q("abc")}), -1, ""},
        {"strchr from a set", 8, "", call(0, "strchr", {q("hello"), q("ol")}), 2, ""},
        {"strchr of a character", 8, "", call(0, "strchr", {q("hello"), "'o'"}), 4, ""},
        {"strchr none", 8, "", call(0, "strchr", {q("hello"), q("xyz")}), -1, ""},
        {"strstr", 8, "", call(0, "strstr", {q("hello"), q("llo")}), 2, ""},
        {"strstr none", 8, "", call(0, "strstr", {q("hello"), q("lol")}), -1, ""},
        {"strstr of a character", 8, "", call(0, "strstr", {q("hello"), "'e'"}), 1, ""},
        {"strset fills the room", 5, "ab", call(0, "strset", {"s", "'z'"}), -2, "zzzzz"},
        {"strset with a string's first byte", 3, "", call(0, "strset", {"s", q("qrs")}), -2, "qqq"},
        {"strupr, accented letters", 16, "a\\x82\\x83\\xA0\\x81\\x98z!", call(0, "strupr", {"s"}), -2,
         "A\x82" "AA\x81" "YZ!"},
        {"strupr of a character", 8, "", call(0, "strupr", {"161"}), 'I', ""},
        {"strupr of a character left alone", 8, "", call(0, "strupr", {"130"}), 130, ""},
        {"strlwr", 16, "AbC\\x8E\\x90Z", call(0, "strlwr", {"s"}), -2, "abc\x8E\x90z"},
        {"strlwr of a character", 8, "", call(0, "strlwr", {"'Q'"}), 'q', ""},
        {"strdel from both ends", 8, "abcde", call(0, "strdel", {"s", "2", "1"}), -2, "cd"},
        {"strdel more than the length", 8, "abcde", call(0, "strdel", {"s", "9", "0"}), -2, ""},
        {"strdel spaces at both ends", 8, "ab", call(0, "strdel", {"s", "-2", "-3"}), -2, "  ab   "},
        {"strdel end first when m >= n", 8, "abcde", call(0, "strdel", {"s", "-2", "6"}), -2, "  "},
        {"strdel start first when m < n", 8, "abcde", call(0, "strdel", {"s", "6", "-2"}), -2, "  "},
        {"strdel up to the room", 7, "abcde", call(0, "strdel", {"s", "-1", "-1"}), -2, " abcde "},
        {"char of a string", 8, "", call(0, "char", {q("Zed")}), 'Z', ""},
        {"char of a character", 8, "", call(0, "char", {"200"}), 200, ""},
        {"char of a byte above 127", 8, "", call(0, "char", {q("\\xF0")}), 0xF0, ""},
    };
    for (const StringCase& c : cases) {
        StringRun run = with_string(c.cap, c.init, c.body);
        ASSERT_EQ(run.rc, 26) << c.what;
        ASSERT_TRUE(reached()) << c.what;
        EXPECT_EQ(r(0), c.result == -2 ? r(9) : c.result) << c.what;
        if (c.result == -2) {
            EXPECT_EQ(run.text, c.text) << c.what;
        }
    }
}

TEST(Strings, ItoaWritesTheRotatingTemporaries) {
    ASSERT_EQ(run_body(call(0, "itoa", {"-2147483648"}) + call(1, "itoa", {"0"}) + call(2, "itoa", {"45"}) +
                       call(3, "itoa", {"7"}) + call(4, "itoa", {"8"})),
              26);
    ASSERT_TRUE(reached());
    EXPECT_STREQ(mem_str(r(0)), "8") << "the fifth result reuses the first buffer";
    EXPECT_STREQ(mem_str(r(1)), "0");
    EXPECT_STREQ(mem_str(r(2)), "45");
    EXPECT_EQ(r(4), r(0));
    EXPECT_NE(r(1), r(0));
    EXPECT_NE(r(2), r(1));
    ASSERT_EQ(run_body(call(0, "itoa", {"-2147483648"})), 26);
    EXPECT_STREQ(mem_str(r(0)), "-2147483648");
}

struct StringError {
    const char* what;
    int cap;
    std::string init, call_text;
    int32_t error;
    std::string text;  // s is left as it was
};

// Without ignore_error the run stops at the call; ignoring exactly that
// number lets it reach its end with the result 0 and the string unchanged.
TEST(Strings, ErrorsLeaveTheStringAlone) {
    const StringError cases[] = {
        {"strcpy one past the room", 5, "ab", call(0, "strcpy", {"s", q("abcdef")}), 140, "ab"},
        {"strcpy into a constant", 8, "ab", call(0, "strcpy", {q("constant"), q("x")}), 164, "ab"},
        {"strcpy into a character", 8, "ab", call(0, "strcpy", {"65", q("x")}), 164, "ab"},
        {"strcpy at a hostile index", 8, "ab", call(0, "strcpy", {"-2147483648", q("x")}), 164, "ab"},
        {"strcat past the room", 5, "abc", call(0, "strcat", {"s", q("def")}), 140, "abc"},
        {"strcat of a character past the room", 3, "abc", call(0, "strcat", {"s", "'d'"}), 140, "abc"},
        {"strcat into a constant", 8, "ab", call(0, "strcat", {q("k"), q("x")}), 164, "ab"},
        {"strset into a constant", 8, "ab", call(0, "strset", {q("k"), "'x'"}), 164, "ab"},
        {"strdel into a constant", 8, "ab", call(0, "strdel", {q("k"), "1", "1"}), 164, "ab"},
        {"strdel longer than the room", 6, "abcde", call(0, "strdel", {"s", "-1", "-1"}), 140, "abcde"},
        // length - n - m in 32 bits would wrap to a small number here.
        {"strdel with counts near the limits", 6, "abc", call(0, "strdel", {"s", "-2147483648", "-2147483648"}),
         140, "abc"},
        // A removal cut short at the text's end: length - n - m is 3 but
        // the spaces alone need 100 characters.
        {"strdel whose spaces outgrow the count", 6, "abc", call(0, "strdel", {"s", "-100", "200"}), 140,
         "abc"},
    };
    for (const StringError& c : cases) {
        StringRun run = with_string(c.cap, c.init, c.call_text);
        EXPECT_EQ(run.rc, 26) << c.what;
        EXPECT_FALSE(reached()) << c.what << ": error " << c.error << " not raised";
        run = with_string(c.cap, c.init, ignore(c.error) + c.call_text);
        EXPECT_TRUE(reached()) << c.what << ": another error than " << c.error;
        EXPECT_EQ(r(0), 0) << c.what;
        EXPECT_EQ(run.text, c.init) << c.what;
    }
}

TEST(Strings, TextsRunningToTheEndOfStorageStayInside) {
    // Four words at `last` filled with 'a' and no terminator, read and
    // written by the built-ins; the program's size does not depend on
    // `last`, so a first run tells where the storage ends.
    auto program = [](int32_t last) {
        std::string p, at = std::to_string(last);
        for (int k = 0; k < 4; k++) p += "  push " + std::to_string(last + k) + "\n  push 0x61616161\n  asipop\n";
        return p + call(0, "strlen", {at}) + call(1, "strupr", {at}) + call(2, "char", {at}) +
               call(3, "strcmp", {at, at}) + call(4, "strchr", {at, "'!'"}) + call(5, "strstr", {at, q("zz")});
    };
    const std::string pad = ".global pad[5]\n";  // the fifth word ends the text
    ASSERT_EQ(run_body(program(g_first_program + 11), 2, pad), 26);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(0), 16);
    const int32_t last = mem_words - 4;
    ASSERT_EQ(run_body(program(last), 2, pad), 26);
    ASSERT_EQ(mem_words - 4, last);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(0), 16);
    EXPECT_EQ(r(2), 'A');
    EXPECT_EQ(r(3), 0);
    EXPECT_EQ(r(4), -1);
    EXPECT_EQ(r(5), -1);
    EXPECT_EQ(mem[mem_words - 1], 0x41414141);
    EXPECT_EQ(mem[mem_words], 0) << "the guard word after the storage was written";
}

// ---- sort ------------------------------------------------------------------

// Pushes each of the comma-separated assembly values.
std::string pushes(const std::string& values) {
    std::string s;
    for (size_t at = 0; at < values.size();) {
        size_t comma = std::min(values.find(',', at), values.size());
        s += "  push " + values.substr(at, comma - at) + "\n";
        at = comma + 1;
    }
    return s;
}

// Sorts the table `t` of records {key, tag} (or whatever `records` lays out)
// and returns the words of the table afterwards.
std::vector<int32_t> sorted(const std::string& records, int32_t words, const std::string& args,
                            const std::string& extra = "") {
    std::string globals = ".global t[" + std::to_string(words) + "] = " + records + "\n" + extra;
    int rc = run_body("  push r0\n  push t\n" + pushes(args) + "  fun sort\n  asipop\n  push r9\n  push t\n  asipop\n",
                      2, globals);
    EXPECT_EQ(rc, 26);
    EXPECT_TRUE(reached());
    EXPECT_EQ(r(0), r(9)) << "sort returns its array";
    return {mem + r(9), mem + r(9) + words};
}

TEST(Sort, EachKeyTypeAndOrder) {
    using V = std::vector<int32_t>;
    // Integer keys in the first word of two-word records.
    EXPECT_EQ(sorted("5, 50, -3, 30, 9, 90, 0, 0", 8, "2, 4, 0, 0, 0"), (V{-3, 30, 0, 0, 5, 50, 9, 90}));
    EXPECT_EQ(sorted("5, 50, -3, 30, 9, 90, 0, 0", 8, "2, 4, 0, 0, 1"), (V{9, 90, 5, 50, 0, 0, -3, 30}));
    // Keys more than 2^31 apart: by value, not by their wrapping difference.
    EXPECT_EQ(sorted("2000000000, 1, -2000000000, 2, 0, 3", 6, "2, 3, 0, 0, 0"),
              (V{-2000000000, 2, 0, 3, 2000000000, 1}));
    EXPECT_EQ(sorted("2147483647, 1, -2147483648, 2", 4, "2, 2, 0, 0, 1"), (V{2147483647, 1, -2147483648, 2}));
    // The key in the second word.
    EXPECT_EQ(sorted("1, 3, 2, 1, 3, 2", 6, "2, 3, 1, 0, 0"), (V{2, 1, 3, 2, 1, 3}));
    // String keys held in the record (type 1) and pointed to (type 2).
    const int32_t b = 'b', a = 'a', c = 'c';
    EXPECT_EQ(sorted("9, " + std::to_string(b) + ", 8, " + std::to_string(c) + ", 7, " + std::to_string(a), 6,
                     "2, 3, 1, 1, 0"),
              (V{7, a, 9, b, 8, c}));
    std::vector<int32_t> by_pointer = sorted("1, \"pear\", 2, \"apple\", 3, \"fig\"", 6, "2, 3, 1, 2, 0");
    EXPECT_EQ((V{by_pointer[0], by_pointer[2], by_pointer[4]}), (V{2, 3, 1}));
    EXPECT_EQ(sorted("1, \"pear\", 2, \"apple\", 3, \"fig\"", 6, "2, 3, 1, 2, 1")[0], 1);
    // Another key type leaves the table alone, whatever the order.
    EXPECT_EQ(sorted("3, 2, 1", 3, "1, 3, 0, 3, 0"), (V{3, 2, 1}));
    EXPECT_EQ(sorted("3, 2, 1", 3, "1, 3, 0, -1, 7"), (V{3, 2, 1}));
}

TEST(Sort, ShuffleKeepsTheRecordsAndEqualKeysTogether) {
    std::string records;
    for (int k = 0; k < 64; k++) records += (k ? ", " : "") + std::to_string(k / 4) + ", " + std::to_string(k);
    std::vector<int32_t> t = sorted(records, 128, "2, 64, 0, 0, 2");
    std::vector<bool> seen(64);
    for (int k = 0; k < 64; k++) {
        ASSERT_EQ(t[2 * k], t[2 * k + 1] / 4) << "a record was torn apart";
        seen[t[2 * k + 1]] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 64);
    bool moved = false;
    for (int k = 0; k < 64; k++) moved |= t[2 * k + 1] != k;
    EXPECT_TRUE(moved) << "nothing was shuffled";
    for (int k = 0; k < 64; k++) {
        // The four records of a key lie next to each other.
        int first = 0;
        while (t[2 * first] != k / 4) first++;
        EXPECT_EQ(t[2 * (first + k % 4)], k / 4) << "key " << k / 4;
    }
}

TEST(Sort, RangesOutsideTheStorageAreLeftAlone) {
    const char* const bad[] = {"-5, 2, 3, 0, 0, 0", "2147483000, 2, 3, 0, 0, 0", "1597, 2000000000, 3, 0, 0, 0",
                               "1597, 1, -4, 0, 0, 0", "1597, 0, 3, 0, 0, 0", "1597, 2, 2000000000, 0, 0, 0"};
    for (const char* args : bad) {
        std::string body = "  push r0\n" + pushes(args) + "  fun sort\n  asipop\n";
        ASSERT_EQ(run_body(body), 26) << args;
        EXPECT_TRUE(reached()) << args;
    }
    // A key offset past the record reads other words of the storage.
    EXPECT_EQ(sorted("2, 1, 1, 2", 4, "2, 2, 5000000, 0, 0"), (std::vector<int32_t>{2, 1, 1, 2}));
}

}  // namespace
