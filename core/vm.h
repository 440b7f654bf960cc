// The virtual machine: the evaluation stack and the registers of the
// process being run, and the interpreter loop that runs compiled code.
#pragma once
#include <cstdint>

namespace kor {

constexpr int32_t pila_len = 2624;      // slots 0..2623; sp 0 = empty
constexpr int32_t pila_margin = 32;     // slack on both sides for bad code
constexpr int32_t max_call_depth = 2048;

extern int32_t pila_store[pila_margin + pila_len + pila_margin];
inline int32_t* const pila = pila_store + pila_margin;

// Reads and writes of pila at an index taken from a record or the stack:
// outside the stack a read gives 0 and a write is dropped.
int32_t& P(int32_t i);

extern int32_t ip, sp, id, id2, ide, id_old, procesos;

// Work left before the run stops with status 26, counted in backward
// jumps (a new process costs 16); unlimited unless a harness that must
// finish (a fuzzer) sets it.
extern int64_t jump_budget;

// Runs the common short sequences of instructions as one step (see
// vm.cpp); off, every instruction runs on its own. The result is the same
// either way: tests and the fuzzer compare the two.
extern bool vm_fusion;

// Runs compiled code from mem[ip] for process id until the chain of
// processes reaches a frame point or ends (see vm.cpp).
void nucleo_exec();

}  // namespace kor
