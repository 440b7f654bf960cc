// Built-in dispatch and run-time errors. Built-ins are reached by number
// through one table; each family of built-ins installs its handlers in it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/builtin_list.h"
#include "core/vm.h"

namespace kor {

// A handler finds its k arguments at pila[sp-k+1 .. sp], the first pushed
// deepest, and leaves one result at pila[sp-k+1] with sp pointing there.
using Handler = void (*)();

// Installs a family's handler for built-in `number`.
void set_builtin(int number, Handler fn);
// The handler installed for `number` (null outside the table).
Handler builtin_handler(int number);
bool builtin_implemented(int number);

// Argument i (0 = first pushed) of a handler taking k arguments.
inline int32_t arg(int k, int i) { return pila[sp - k + 1 + i]; }
// Replaces a handler's k arguments by its result.
inline void ret(int k, int32_t v) {
    sp = sp - k + 1;
    pila[sp] = v;
}

// Dispatches the built-in whose number is in the operand word at ip.
void function();

// Number of the built-in being executed; -1 while errors are ignored
// (the mouse pointer), -2 while a pending mode-8 error is raised.
extern int32_t v_function;
extern bool ignore_errors;
extern bool trace_program;

// Save states: the ignorable errors the program chose.
class StateOut;
class StateIn;
void save_ignored_errors(StateOut& out);
void load_ignored_errors(StateIn& in);

// Raises run-time error n: returns 0 when it is ignored, otherwise ends
// the run with status 26.
int32_t e(int32_t n);

// The engine's message texts, loaded from the block at the end of its own
// executable (or, in an engine carrying a game, right before the game);
// null where absent. `end` < 0: the end of the file.
extern const char* text[256];
void inicializa_textos(const char* path, int64_t end = -1);
// The byte-stream scrambler the message block may be coded with.
void coder(uint8_t* data, int32_t len, const char* pass);
// The same stream seeded with `seed` rather than the length (the file
// family encodes data with it).
void coder(uint8_t* data, size_t len, int32_t seed, const char* pass);

// Empties the dispatch table but for the error built-in, and forgets the
// errors the program chose to ignore (each family then installs its own).
void reset_builtins();

}  // namespace kor
