// The assembler's state between its passes: the statements of the source,
// the names they define and the layout of the image they make.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/asm/lexer.h"

namespace kasm {

using Expr = std::vector<Token>;

// Thrown by any step with the source line at fault.
struct AsmError {
    int line;
    std::string message;
};

enum class Sym { label, block, global, local, private_, constant };

struct Symbol {
    Symbol(Sym k, int l, int32_t off = 0, Expr e = {}) : kind(k), line(l), offset(off), expr(std::move(e)) {}
    Sym kind;
    int line;
    int32_t offset;  // label/block: from the code start; global: from the first program
                         // global; local: in the record; private: from public_len
    Expr expr;           // constant: its value; block: its type code (empty: automatic)
    int32_t ordinal = 0;  // block: 1, 2, 3... in declaration order
    bool busy = false, known = false;
    int32_t value = 0;  // constant value or block type once known
};

// One statement kept for the layout and the second pass: code, data or a setting.
struct Stmt {
    enum Kind { instr, priv, block, words, global, local, private_, string_var, set };
    Stmt(Kind k, int l, int o = 0) : kind(k), line(l), op(o) {}
    Kind kind;
    int line;
    int op;                     // instr: opcode; block: 1 for a function
    std::vector<Expr> values;   // operands, data or initial values
    std::string name;           // declared or block name
    Expr size;                  // [N], a string's capacity, or the index .set writes
    std::string init;           // string_var: initial text
    int32_t cap = 0;            // string_var: capacity, once laid out
};

struct Assembler {
    std::map<std::string, Symbol> symbols;
    std::vector<Stmt> stmts;
    std::vector<std::string> strings;           // constant strings, first use first
    std::map<std::string, int32_t> string_at;   // text -> words from the string base
    int32_t code_words = 0, string_words = 0;
    int32_t globals_words = 0, locals_words = 0, private_words = 0;
    int32_t code_base = 0, string_base = 0, iloc = 0, public_len = 0, image_end = 0;
    bool laid_out = false;  // addresses are known
    int blocks = 0;
    std::string program_block;
    Expr flags, max_processes;
    int flags_line = 0, max_processes_line = 0;
    bool big_stub = false;

    // Evaluates an expression; before the layout only names whose value does
    // not depend on it (numbers, constants, predefined names, type codes).
    int32_t eval(const Expr& e, int line);
    // A constant's value or an explicit type code, computed once on first use.
    int32_t lazy_value(Symbol& s, const std::string& name);
    int32_t block_type(Symbol& s, const std::string& name);
    void define(const std::string& name, Symbol s);
};

}  // namespace kasm
