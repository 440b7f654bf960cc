// The MAP loader: each input is "f.map" (see picture_program.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/picture_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string program = korfuzz::picture_program("f.map");
    korfuzz::frame_over_file("f.map", data, size, program);
    return 0;
}
