// The FPG loader. Each input is "f.fpg"; a game that ignores every
// run-time error loads it twice (the second copy in the next slot), uses
// graphs 0 to 11 of the first copy every way the painters do, shows one as
// its sprite for a frame, and unloads both copies.
#include <cstddef>
#include <cstdint>

#include "fuzz/session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string program =
        ".flags 0x200\n.global fl\n.global f2\n.global cd\n.global px\n.global py\n"
        "program main\n  npar 0\n  priv\n"
        "again:\n"
        "  push fl\n  push \"f.fpg\"\n  fun load_fpg\n  asipop\n"
        "  push f2\n  push \"f.fpg\"\n  fun load_fpg\n  asipop\n"
        "  push cd\n  push 0\n  asipop\n"
        "next:\n" +
        korfuzz::use_graphic("  pushg fl", "  pushg cd") +
        "  push cd\n  inc\n  push 12\n  lt\n  jpf shown\n  jmp next\n"
        "shown:\n  frame\n"
        "  pushg fl\n  funp unload_fpg\n  pushg f2\n  funp unload_fpg\n"
        "  jmp again\n";
    korfuzz::frame_over_file("f.fpg", data, size, program);
    return 0;
}
