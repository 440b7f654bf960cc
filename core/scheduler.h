// The process scheduler: the run as a whole, one frame's turn-taking, the
// removal of processes and the saved evaluation stacks of suspended callers.
#pragma once
#include <cstdint>

namespace kor {

// Set when the user asks to quit (Alt+X, closing the window, --frames).
extern bool alt_x;

void interprete();
void inicializacion();
void mainloop();
void finalizacion();
void elimina_proceso(int32_t p);

// Saved evaluation stacks, numbered 1..65535 (0 = none).
constexpr int32_t max_saved_stacks = 65535;
void guarda_pila(int32_t p, int32_t first, int32_t last);
void carga_pila(int32_t p);
void actualiza_pila(int32_t p, int32_t v);
void clear_saved_stacks();

// Process built-ins (installed into the dispatch table).
void add_process_builtins();

}  // namespace kor
