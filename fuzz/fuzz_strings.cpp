// The string, text and drawing-object built-ins called with hostile
// arguments, then a frame that paints the texts and drawings they left.
// The input is a list of calls: a byte choosing the built-in, then per
// argument a byte choosing its kind (the writable string s, the short
// string t, the record table, a small number from the next byte, or the
// next four bytes as they are). The program ignores every run-time error.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/session.h"
#include "tools/asm/asm.h"

namespace {

struct Call {
    const char* name;
    int args;
};
constexpr Call calls[] = {
    {"strcpy", 2}, {"strcat", 2},    {"strlen", 1},      {"strcmp", 2},    {"strchr", 2},       {"strstr", 2},
    {"strset", 2}, {"strupr", 1},    {"strlwr", 1},      {"strdel", 3},    {"char", 1},         {"itoa", 1},
    {"sort", 6},   {"write", 5},     {"write_int", 5},   {"delete_text", 1}, {"move_text", 3},  {"write_in_map", 3},
    {"draw", 8},   {"delete_draw", 1}, {"move_draw", 7},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string body;
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    for (int n = 0; n < 64 && at < size; n++) {
        const Call& c = calls[next() % (sizeof calls / sizeof calls[0])];
        for (int a = 0; a < c.args; a++) {
            uint8_t kind = next();
            std::string v;
            switch (kind % 5) {
                case 0: v = "s"; break;
                case 1: v = "t"; break;
                case 2: v = "table"; break;
                case 3: v = std::to_string(static_cast<int8_t>(next())); break;
                default: {
                    uint32_t w = 0;
                    for (int k = 0; k < 4; k++) w |= uint32_t{next()} << (8 * k);
                    v = std::to_string(static_cast<int32_t>(w));
                }
            }
            body += "  push " + v + "\n";
        }
        body += std::string("  funp ") + c.name + "\n";
    }
    std::string source = ".flags 0x200\n.string s 16 \"Hello, world\"\n.string t 2 \"ab\"\n"
                         ".global table[12] = 3, \"pear\", -7, \"fig\", 2147483647, \"apple\", -2147483648, s, 0, t, 5, 0\n"
                         "program main\n  npar 0\n  priv\n" +
                         body + "  frame\n  ret\n";
    kasm::Result r = kasm::assemble(source, "strings");
    if (!r.ok) return 0;
    korfuzz::run(r.file, 3, 10000);
    return 0;
}
