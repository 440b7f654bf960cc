// Calling built-ins from C++ outside any program, on a bare engine storage:
// arguments are pushed, the handler runs, its result is read back. An
// error that is not ignored stops the run (EngineStop).
#pragma once
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/options.h"
#include "core/stop.h"
#include "core/vm.h"
#include "engine/run.h"

namespace callstest {

// A fresh storage of 8192 words for the program, every table emptied.
inline void fresh_engine() {
    kor::opt.quiet = true;
    kor::mem_alloc(8192);
    kor::mem[kor::g_unit_size] = 4;
    kor::install_builtins();
}

inline int32_t call(int number, std::initializer_list<int32_t> args) {
    kor::sp = 0;
    for (int32_t a : args) kor::pila[++kor::sp] = a;
    kor::ip = kor::g_joy;  // a word the built-ins do not read
    kor::mem[kor::ip] = number;
    kor::function();
    return kor::pila[kor::sp];
}

// True when the call stops the run and, with exactly `error` ignored,
// returns; its result is then left in `result`. A call that raises an
// error runs twice.
inline bool raises(int32_t error, int number, std::initializer_list<int32_t> args, int32_t* result = nullptr) {
    try {
        call(number, args);
        return false;
    } catch (const kor::EngineStop&) {
    }
    kor::install_builtins();  // forgets ignored errors
    call(139, {error});
    bool ignored = true;
    try {
        int32_t r = call(number, args);
        if (result) *result = r;
    } catch (const kor::EngineStop&) {
        ignored = false;
    }
    kor::install_builtins();
    return ignored;
}

// Puts a text at word index `at`; returns `at`.
inline int32_t put_text(int32_t at, const std::string& s) {
    std::memcpy(kor::memb + 4 * at, s.c_str(), s.size() + 1);
    return at;
}

}  // namespace callstest
