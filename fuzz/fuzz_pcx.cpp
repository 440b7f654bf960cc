// The PCX loader: each input is "f.pcx" (see picture_program.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/picture_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string program = korfuzz::picture_program("f.pcx");
    korfuzz::frame_over_file("f.pcx", data, size, program);
    return 0;
}
