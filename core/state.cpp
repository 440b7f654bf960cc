// The kernel's section of a save state.
#include <algorithm>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/scheduler.h"
#include "core/state_io.h"
#include "core/vm.h"

namespace kor {

namespace {

// The program's memory up to its last word in use, then the engine's words
// past imem_max; the zeros between are not written.
int32_t words_in_use() {
    // Counts down from imem_max past trailing zero words. If mem[9] is the last nonzero word, this
    // returns 10.
    int32_t n = imem_max;
    while (n > 0 && mem[n - 1] == 0) n--;
    return n;
}

}  // namespace

// The write order must match load_kernel_state's read order exactly. The two sizes come first so a
// load can reject memory of another size before reading words.
void save_kernel_state(StateOut& out) {
    out.i32(mem_words);
    out.i32(imem_max);
    int32_t used = words_in_use();
    out.i32(used);
    // Writes the used words first, then every engine word from imem_max to mem_words.
    out.bytes(mem, static_cast<size_t>(used) * 4);
    out.bytes(mem + imem_max, static_cast<size_t>(mem_words - imem_max) * 4);
    for (int32_t v : {imem, iloc, iloc_len, iloc_pub_len, inicio_privadas, id_init, id_start, id_end})
        out.i32(v);
    out.pod(nullstring);
    out.i64(nstring);
    save_blocks(out);
    out.pod(pila_store);
    for (int32_t v : {ip, sp, id, id2, ide, id_old, procesos, v_function}) out.i32(v);
    out.flag(ignore_errors);
    out.flag(trace_program);
    save_ignored_errors(out);
    save_saved_stacks(out);
}

void load_kernel_state(StateIn& in) {
    if (in.i32() != mem_words || in.i32() != imem_max) throw BadState("the program's memory has another size");
    int32_t used = in.i32();
    if (used < 0 || used > imem_max) throw BadState("bad memory size");
    in.bytes(mem, static_cast<size_t>(used) * 4);
    // These words were zeros when saved and were not written, so they are refilled.
    std::fill(mem + used, mem + imem_max, 0);
    in.bytes(mem + imem_max, static_cast<size_t>(mem_words - imem_max) * 4);
    for (int32_t* v : {&imem, &iloc, &iloc_len, &iloc_pub_len, &inicio_privadas, &id_init, &id_start, &id_end})
        *v = in.i32();
    // The records the engine walks lie in the storage.
    if (iloc_len <= 0 || id_init <= 0 || id_start < id_init || id_end < id_start || id_end >= mem_words)
        throw BadState("bad process area");
    // Each string buffer index must lie inside the storage.
    for (int32_t& s : nullstring) {
        s = in.i32();
        if (!in_mem(s)) throw BadState("bad string buffer");
    }
    nstring = static_cast<int32_t>(in.range(0, 3));
    // Frees the current blocks before reading the saved ones.
    load_blocks(in);
    in.pod(pila_store);
    for (int32_t* v : {&ip, &sp, &id, &id2, &ide, &id_old, &procesos, &v_function}) *v = in.i32();
    // sp indexes the evaluation stack, so it must fall inside it.
    if (sp < 0 || sp >= pila_len) throw BadState("bad stack pointer");
    ignore_errors = in.flag();
    trace_program = in.flag();
    load_ignored_errors(in);
    // Comes last because it bumps sched_epoch and restarts the scheduler's picks, which must see
    // the records already loaded.
    load_saved_stacks(in);
}

}  // namespace kor
