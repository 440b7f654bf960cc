// The virtual machine and the scheduler running a fuzzed program for a few
// frames and a bounded number of backward jumps. The input is the program's
// ten header words followed by its image (mem[9..]); the harness packs it
// as a program file, so mutations reach the code rather than the zlib
// stream (the loader has its own harness).
//
// Each input runs twice, with the interpreter's fused shapes and with every
// instruction on its own; any difference in memory, stack, registers or
// budget left stops the fuzzer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/mem.h"
#include "core/vm.h"
#include "fuzz/session.h"
#include "tools/asm/asm.h"

namespace {

// A digest of mem rather than a copy: a program may take most of the
// fuzzer's memory limit.
uint64_t digest(const int32_t* w, size_t n) {
    uint64_t h = 14695981039346656037u;
    for (size_t k = 0; k < n; k++) h = (h ^ static_cast<uint32_t>(w[k])) * 1099511628211u;
    return h;
}

struct Outcome {
    uint64_t mem;
    std::vector<int32_t> stack;
    int32_t ip, sp, id;
    int64_t budget;
    bool operator==(const Outcome&) const = default;
};

Outcome run(const std::vector<uint8_t>& file, bool fused) {
    kor::vm_fusion = fused;
    std::fill(std::begin(kor::pila_store), std::end(kor::pila_store), 0);
    korfuzz::run(file, 4, 20000);
    Outcome o{kor::mem ? digest(kor::mem, static_cast<size_t>(kor::mem_words)) : 0,
              std::vector<int32_t>(std::begin(kor::pila_store), std::end(kor::pila_store)),
              kor::ip, kor::sp, kor::id, kor::jump_budget};
    kor::vm_fusion = true;
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 40) return 0;
    int32_t header[10];
    std::memcpy(header, data, sizeof header);
    std::vector<int32_t> image((size - 40) / 4);
    if (!image.empty()) std::memcpy(image.data(), data + 40, image.size() * 4);
    header[kor::h_image_size] = static_cast<int32_t>(image.size() * 4);
    std::vector<uint8_t> file = kasm::write_program(header, image);
    if (!(run(file, true) == run(file, false))) std::abort();
    return 0;
}
