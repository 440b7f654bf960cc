// The program loader on a whole compiled program file: stub, header,
// memory sizing and the compressed image.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    korfuzz::load(std::vector<uint8_t>(data, data + size));
    return 0;
}
