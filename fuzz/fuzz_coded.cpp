// Coded files: each input is "f.dat" as a game finds it on disk, then
// uncompressed, decoded, encoded, compressed and uncompressed again, and
// loaded into a memory block, all in one frame.
#include <cstddef>
#include <cstdint>

#include "fuzz/session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string program =
        ".flags 0x200\n.global block\n"
        "program main\n  npar 0\n  priv\n"
        "  push block\n  push 64\n  fun malloc\n  asipop\n"
        "again:\n"
        "  push \"f.dat\"\n  funp uncompress_file\n"
        "  push \"*.dat\"\n  push \"key\"\n  funp decode_file\n"
        "  push \"f.dat\"\n  pushg block\n  funp load\n"
        "  push \"f.dat\"\n  push \"key\"\n  funp encode_file\n"
        "  push \"f.dat\"\n  funp compress_file\n"
        "  push \"f.dat\"\n  funp uncompress_file\n"
        "  pushg block\n  push 64\n  push \"key\"\n  funp encode\n"
        "  frame\n  jmp again\n";
    korfuzz::frame_over_file("f.dat", data, size, program);
    return 0;
}
