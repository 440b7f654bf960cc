// Memory blocks for programs: "malloc" hands out word blocks the program
// addresses like mem, "free" gives them back.
#include "core/builtins.h"
#include "core/mem.h"
#include "lib/files.h"

namespace kor {

namespace {

// Blocks of 2^30 words or more: their byte size does not fit in 32 bits.
constexpr int32_t max_block_words = int32_t{1} << 30;

void malloc_() {
    int32_t n = arg(1, 0);
    ret(1, 0);
    int slot = 0;
    while (slot < max_blocks && kormalloc[slot].words) slot++;
    if (slot == max_blocks) {
        e(179);
        return;
    }
    if (n <= 0) {
        e(181);
        return;
    }
    int32_t first = n < max_block_words ? block_alloc(slot, n) : 0;
    if (first == 0) {
        e(100);
        return;
    }
    pila[sp] = first;
}

void free_() {
    int32_t first = arg(1, 0);
    ret(1, 0);
    for (int k = 0; first != 0 && k < max_blocks; k++) {
        if (kormalloc[k].words && kormalloc[k].first == first) {
            block_free(k);
            pila[sp] = 1;
            return;
        }
    }
    e(180);
}

void memory_free() { ret(0, 0); }

}  // namespace

void add_block_builtins() {
    set_builtin(138, memory_free);
    set_builtin(156, malloc_);
    set_builtin(157, free_);
}

}  // namespace kor
