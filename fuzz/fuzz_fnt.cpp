// The font loader and the painters of its glyphs. Each input is "f.fnt",
// loaded twice by a game that ignores every run-time error; the game shows
// every character code in it on screen (cut at the screen's edges too) and
// in a graphic made with write_in_map, then unloads it after a frame.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/session.h"

namespace {

std::string program() {
    std::string every = "\"";
    for (int c = 1; c < 256; c++) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        every += hex;
    }
    every += "\"";
    auto write = [&](const char* x, const char* y, const char* alignment) {
        return std::string("  pushg a\n  push ") + x + "\n  push " + y + "\n  push " + alignment + "\n  push " +
               every + "\n  funp write\n";
    };
    return ".flags 0x200\n.global a\n.global b\n.global m\n"
           "program main\n  npar 0\n  priv\n"
           "again:\n"
           "  push a\n  push \"f.fnt\"\n  fun load_fnt\n  asipop\n"
           "  push b\n  push \"f.fnt\"\n  fun load_fnt\n  asipop\n" +
           write("160", "100", "4") + write("-7", "3", "0") + write("319", "199", "8") + write("0", "-2147483648", "6") +
           "  push m\n  pushg b\n  push " + every + "\n  push 4\n  fun write_in_map\n  asipop\n"
           "  frame\n"
           "  pushg m\n  funp unload_map/pcx\n  push 0\n  funp delete_text\n"
           "  pushg a\n  funp unload_fnt\n  pushg b\n  funp unload_fnt\n"
           "  jmp again\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string source = program();
    korfuzz::frame_over_file("f.fnt", data, size, source);
    return 0;
}
