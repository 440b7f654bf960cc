// The virtual machine and the scheduler running a fuzzed program for a few
// frames and a bounded number of backward jumps. The input is the program's
// ten header words followed by its image (mem[9..]); the harness packs it
// as a program file, so mutations reach the code rather than the zlib
// stream (the loader has its own harness).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/mem.h"
#include "fuzz/session.h"
#include "tools/asm/asm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 40) return 0;
    int32_t header[10];
    std::memcpy(header, data, sizeof header);
    std::vector<int32_t> image((size - 40) / 4);
    if (!image.empty()) std::memcpy(image.data(), data + 40, image.size() * 4);
    header[kor::h_image_size] = static_cast<int32_t>(image.size() * 4);
    korfuzz::run(kasm::write_program(header, image), 4, 20000);
    return 0;
}
