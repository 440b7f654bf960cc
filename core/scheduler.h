// The process scheduler: one frame's turn-taking, the removal of processes
// and the saved evaluation stacks of suspended callers.
#pragma once
#include <cstdint>

#include "core/mem.h"

namespace kor {

class StateOut;
class StateIn;

// Bumped whenever something may have changed which process runs next: a
// record's status, executed mark or priority, or the set of records. While
// it stays put, the scheduler continues its scan where the last pick was.
extern uint64_t sched_epoch;

// A store into mem[a], inside the process area (from id_init up to
// imem_max), made by process `self`: only its own fields other than those
// three leave the turn order as it was.
[[gnu::always_inline]] inline void note_record_store(int32_t a, int32_t self) {
    uint32_t off = static_cast<uint32_t>(a) - static_cast<uint32_t>(self);
    if (off >= static_cast<uint32_t>(iloc_len) || off == _status || off == _executed ||
        off == _priority)
        sched_epoch++;
}
// A store of `words` words from mem[a] by whatever process.
inline void note_store_range(int32_t a, int64_t words) {
    if (int64_t{a} + words > id_init && a < int64_t{id_end} + iloc_len) sched_epoch++;
}

// Set when the user asks to quit (Alt+X, closing the window, --frames).
extern bool alt_x;

void elimina_proceso(int32_t p);
// Lets go of a removed process's mode-8 object (installed by the engine).
extern void (*release_object)(int32_t object);

// Lays out the root and main process records after the program image.
void lay_out_records();
// The not yet executed live process with the greatest priority, the first
// in record order on a tie; 0 when every live process has run this frame.
int32_t pick_process();
// The next pick scans from the start (a new frame).
void restart_picks();

// Saved evaluation stacks, numbered 1..65535 (0 = none).
constexpr int32_t max_saved_stacks = 65535;
void guarda_pila(int32_t p, int32_t first, int32_t last);
void carga_pila(int32_t p);
void actualiza_pila(int32_t p, int32_t v);
void clear_saved_stacks();

// Save states: the saved stacks by slot.
void save_saved_stacks(StateOut& out);
void load_saved_stacks(StateIn& in);

// Process built-ins (installed into the dispatch table).
void add_process_builtins();

}  // namespace kor
