// The FLI/FLC player: each input is "f.flc", started and shown frame by
// frame (up to 12 frames) in one frame of a game that ignores every
// run-time error; a file that cannot be read to its end stops the engine,
// which the session starts again.
#include <cstddef>
#include <cstdint>

#include "fuzz/session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string program =
        ".flags 0x200\n.global left\n"
        "program main\n  npar 0\n  priv\n"
        "again:\n"
        "  push \"f.flc\"\n  push 0\n  push 0\n  funp start_fli\n"
        "  push left\n  push 12\n  asipop\n"
        "next:\n"
        "  fun frame_fli\n  push 0\n  gt\n  jpf shown\n"
        "  push left\n  dec\n  push 0\n  gt\n  jpf shown\n  jmp next\n"
        "shown:\n"
        "  funp end_fli\n"
        "  frame\n"
        "  jmp again\n";
    korfuzz::frame_over_file("f.flc", data, size, program);
    return 0;
}
