// The font loader. Each input is "f.fnt", loaded twice by a game that
// ignores every run-time error, and unloaded after a frame.
#include <cstddef>
#include <cstdint>

#include "fuzz/session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string program =
        ".flags 0x200\n.global a\n.global b\n"
        "program main\n  npar 0\n  priv\n"
        "again:\n"
        "  push a\n  push \"f.fnt\"\n  fun load_fnt\n  asipop\n"
        "  push b\n  push \"f.fnt\"\n  fun load_fnt\n  asipop\n  frame\n"
        "  pushg a\n  funp unload_fnt\n  pushg b\n  funp unload_fnt\n"
        "  jmp again\n";
    korfuzz::frame_over_file("f.fnt", data, size, program);
    return 0;
}
