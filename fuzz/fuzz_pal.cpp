// The palette loader. Each input is "f.pal" (a PAL, or any file whose
// palette load_pal takes: FPG, FNT, MAP, PCX), loaded and faded to for a
// frame; every eighth frame it is also forced and loaded again while
// forced (an error the game ignores), then the palette is let go.
#include <cstddef>
#include <cstdint>

#include "fuzz/session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string program =
        ".flags 0x200\n.global n\n"
        "program main\n  npar 0\n  priv\n"
        "again:\n"
        "  push \"f.pal\"\n  funp load_pal\n  frame\n"
        "  push n\n  inc\n  push 8\n  mod\n  push 0\n  eq\n  jpf again\n"
        "  push \"f.pal\"\n  funp force_pal\n  push \"f.pal\"\n  funp load_pal\n  frame\n"
        "  push 0\n  funp force_pal\n"
        "  jmp again\n";
    korfuzz::frame_over_file("f.pal", data, size, program);
    return 0;
}
