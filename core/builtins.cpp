#include "core/builtins.h"

#include <cstdio>
#include <string>

#include "core/launcher.h"
#include "core/mem.h"
#include "core/frame.h"
#include "core/scheduler.h"
#include "platform/joystick.h"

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

bool builtin_implemented(int number) {
    return number >= 0 && number < builtin_count && handlers[number] &&
           handlers[number] != no_handler;
}

void install_builtins() {
    for (Handler& h : handlers) h = no_handler;
    nomitidos = 0;
    v_function = 0;
    set_builtin(139, ignore_error);
    add_process_builtins();
    add_frame_builtins();
    add_joystick_builtins();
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
