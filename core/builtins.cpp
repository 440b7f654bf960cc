#include "core/builtins.h"

#include <array>
#include <cstdio>
#include <string>

#include "core/mem.h"
#include "core/scheduler.h"
#include "core/state_io.h"
#include "core/stop.h"

namespace kor {

int32_t v_function;
bool ignore_errors;
bool trace_program;

namespace {

Handler handlers[builtin_count];

// Ignorable errors chosen by the program.
constexpr int max_omitidos = 127;
int32_t omitidos[max_omitidos];
int nomitidos;

// Built-ins that never write a process record's status, executed mark or
// priority, nor any field of another process: the frequent ones of maths,
// input and drawing. After any other, the scheduler looks at every record
// again before its next pick.
constexpr int record_safe[] = {1,  2,  3,  6,  7,  8,  9,  10, 11,  12,  13,  14,  15,  16,
                               17, 18, 19, 20, 21, 23, 24, 26, 27,  28,  29,  30,  31,  42,
                               49, 50, 56, 57, 58, 59, 61, 62, 65,  68,  72,  73,  75,  76,
                               78, 82, 87, 141, 142, 143, 144, 145, 146, 147, 163, 164, 165};
constexpr auto reorders = [] {
    std::array<bool, builtin_count> r{};
    r.fill(true);
    for (int n : record_safe) r[n] = false;
    return r;
}();

// Built-ins without a handler: their arguments become a result of 0.
void no_handler() { ret(builtin_info[v_function].args, 0); }

void ignore_error() {
    int32_t n = arg(1, 0);
    ret(1, 0);
    if (nomitidos >= max_omitidos) {  // full: an error even for a listed number
        e(168);
        return;
    }
    for (int k = 0; k < nomitidos; k++)
        if (omitidos[k] == n) return;
    omitidos[nomitidos++] = n;
}

}  // namespace

void set_builtin(int number, Handler fn) {
    if (number >= 0 && number < builtin_count) handlers[number] = fn;
}

Handler builtin_handler(int number) {
    return number >= 0 && number < builtin_count ? handlers[number] : nullptr;
}

bool builtin_implemented(int number) {
    return number >= 0 && number < builtin_count && handlers[number] &&
           handlers[number] != no_handler;
}

void save_ignored_errors(StateOut& out) {
    out.i32(nomitidos);
    out.bytes(omitidos, sizeof omitidos);
}

void load_ignored_errors(StateIn& in) {
    nomitidos = static_cast<int>(in.count(max_omitidos));
    in.bytes(omitidos, sizeof omitidos);
}

void reset_builtins() {
    for (Handler& h : handlers) h = no_handler;
    nomitidos = 0;
    v_function = 0;
    set_builtin(139, ignore_error);
}

void function() {
    int32_t n = M(ip) & 255;
    ip++;
    if (n >= builtin_count) return;  // numbers past the table do nothing
    int args = builtin_info[n].args;
    if (sp - args + 1 < 0) exer("evaluation stack underflow in built-in " + std::to_string(n));
    if (args == 0 && sp + 1 >= pila_len) exer("evaluation stack overflow in a built-in");
    v_function = n;
    handlers[n]();
    if (reorders[n]) sched_epoch++;
}

int32_t e(int32_t n) {
    if (v_function == -1) return 0;
    for (int k = 0; k < nomitidos; k++)
        if (omitidos[k] == n) return 0;
    if (ignore_errors) return 0;
    std::string why = "run-time error " + std::to_string(n);
    if (n >= 0 && n < 256 && text[n]) why += " (" + std::string(text[n]) + ")";
    if (v_function >= 0 && v_function < builtin_count)
        why += std::string(" in ") + builtin_info[v_function].name;
    why += ", process " + std::to_string(id) + " at ip " + std::to_string(ip);
    exer(why);
}

}  // namespace kor
