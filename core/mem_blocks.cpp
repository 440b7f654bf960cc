// Memory blocks: word storage of their own, addressed by indexes past the
// end of mem. The indexes of live blocks never overlap and one index is
// left unused between two blocks, so a range check on the first and last
// index of a range tells one block from the next.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/mem.h"
#include "core/state_io.h"

namespace kor {

MemBlock kormalloc[max_blocks];

namespace {

int last_hit;  // the block the last lookup found
// Lowest first and highest end over the live blocks: most indexes outside
// mem are told to be in no block without a search.
int64_t blocks_lo = 1, blocks_hi = 0;

void note_bounds() {
    blocks_lo = INT64_MAX;
    blocks_hi = INT64_MIN;
    for (const MemBlock& b : kormalloc) {
        if (!b.words) continue;
        blocks_lo = std::min<int64_t>(blocks_lo, b.first);
        blocks_hi = std::max<int64_t>(blocks_hi, b.end);
    }
}

bool holds(const MemBlock& b, int64_t i) { return b.words && i >= b.first && i <= b.end; }

// The lowest odd index from which n + 1 words fit between the live blocks,
// past the storage; 0 when the index range is full.
int32_t free_run(int32_t n) {
    int64_t at = (int64_t{mem_words} + 2) | 1;
    std::vector<const MemBlock*> live;
    for (const MemBlock& b : kormalloc)
        if (b.words) live.push_back(&b);
    std::sort(live.begin(), live.end(), [](const MemBlock* x, const MemBlock* y) { return x->first < y->first; });
    for (const MemBlock* b : live) {
        if (at + n + 1 < b->first) break;  // index end + 1 stays unused
        at = std::max(at, (int64_t{b->end} + 2) | 1);
    }
    return at + n + 1 <= INT32_MAX ? static_cast<int32_t>(at) : 0;
}

}  // namespace

int32_t* block_word(int64_t i) {
    if (i < blocks_lo || i > blocks_hi) return nullptr;
    if (holds(kormalloc[last_hit], i)) return kormalloc[last_hit].words + (i - kormalloc[last_hit].first);
    for (int k = 0; k < max_blocks; k++) {
        if (holds(kormalloc[k], i)) {
            last_hit = k;
            return kormalloc[k].words + (i - kormalloc[k].first);
        }
    }
    return nullptr;
}

int32_t block_alloc(int slot, int32_t n) {
    if (slot < 0 || slot >= max_blocks || kormalloc[slot].words || n <= 0) return 0;
    int32_t first = free_run(n);
    if (first == 0) return 0;
    // Words first..end, then the zero guard.
    auto* words = static_cast<int32_t*>(std::calloc(static_cast<size_t>(n) + 2, 4));
    if (!words) return 0;
    kormalloc[slot] = {words, first, first + n};
    note_bounds();
    return first;
}

void block_free(int slot) {
    if (slot < 0 || slot >= max_blocks) return;
    std::free(kormalloc[slot].words);
    kormalloc[slot] = {};
    note_bounds();
}

void free_blocks() {
    for (int k = 0; k < max_blocks; k++) block_free(k);
}

void save_blocks(StateOut& out) {
    for (const MemBlock& b : kormalloc) {
        out.flag(b.words != nullptr);
        if (!b.words) continue;
        out.i32(b.first);
        out.i32(b.end);
        out.bytes(b.words, (static_cast<size_t>(b.end - b.first) + 1) * 4);
    }
}

void load_blocks(StateIn& in) {
    free_blocks();
    for (MemBlock& b : kormalloc) {
        if (!in.flag()) continue;
        int32_t first = in.i32(), end = in.i32();
        // Odd first index past the storage, and the words must be there.
        if (first < mem_words + 2 || !(first & 1) || end <= first ||
            (int64_t{end} - first + 1) * 4 > static_cast<int64_t>(in.left()))
            throw BadState("bad memory block");
        for (const MemBlock& o : kormalloc)
            if (o.words && first <= int64_t{o.end} + 1 && o.first <= int64_t{end} + 1)
                throw BadState("memory blocks overlap");
        size_t n = static_cast<size_t>(end - first);
        auto* words = static_cast<int32_t*>(std::calloc(n + 2, 4));
        if (!words) throw BadState("no memory for a block");
        b = {words, first, end};
        in.bytes(words, (n + 1) * 4);
    }
    note_bounds();
}

bool capar(int32_t a) { return (a > 0 && a <= imem_max) || block_word(a); }

uint8_t* data_bytes(int32_t a, int64_t bytes) {
    if (bytes < 0) return nullptr;
    int64_t from = int64_t{a} * 4;
    if (a > 0 && a <= imem_max && from + bytes <= int64_t{imem_max} * 4) return memb + from;
    int32_t* w = block_word(a);
    if (!w) return nullptr;
    const MemBlock& b = kormalloc[last_hit];
    return from + bytes <= (int64_t{b.end} + 1) * 4 ? reinterpret_cast<uint8_t*>(w) : nullptr;
}

size_t mem_room(int32_t s) {
    if (in_mem(s)) return static_cast<size_t>(mem_words - s) * 4;
    if (!block_word(s)) return 0;
    return static_cast<size_t>(kormalloc[last_hit].end + 1 - s) * 4;
}

}  // namespace kor
