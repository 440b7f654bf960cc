// Two passes: the first reads every statement and learns each one's size,
// the layout then places globals, code, strings and the template, and the
// second pass evaluates the expressions into the image.
#include "tools/asm/assembler.h"

#include <algorithm>

#include "core/builtin_list.h"
#include "core/mem.h"
#include "core/opcodes.h"
#include "tools/asm/asm.h"
#include "tools/asm/defaults.h"

namespace kasm {

namespace {

using kor::g_first_program;

// Cap, in 32-bit words, on every running total kept by grow and on image_end: 1 << 24 is 16777216
// words.
constexpr int32_t max_words = 1 << 24;  // largest image we agree to write
constexpr int32_t max_string_cap = 0x100000;  // the marker keeps 20 bits

bool is_punct(const Token& t, const char* p) { return t.kind == Tok::punct && t.text == p; }

// Every assembly error leaves through this throw. assemble catches the AsmError and turns it into
// a failed Result reading name:line: message, with no partial file.
[[noreturn]] void fail(int line, const std::string& msg) { throw AsmError{line, msg}; }

// Adds a statement's size to one running total, refusing before the add when the sum would pass
// max_words. The sum is formed in 64 bits, so a huge words value cannot wrap the int32 total
// first.
void grow(int32_t& total, int64_t words, int line) {
    if (total + words > max_words) fail(line, "program too large");
    total += static_cast<int32_t>(words);
}

// Accepts only an identifier that does not start with '.' and contains no '/', so a directive word
// cannot be taken for a name. The error quotes the line's first token, such as '.global'.
std::string expect_name(const std::vector<Token>& t, size_t i, int line) {
    if (i >= t.size() || t[i].kind != Tok::ident || t[i].text[0] == '.' ||
        t[i].text.find('/') != std::string::npos)
        fail(line, "expected a name after '" + t[0].text + "'");
    return t[i].text;
}

// Copies tokens [from, to) into an expression, which stays unevaluated until layout or emit.
Expr slice(const std::vector<Token>& t, size_t from, size_t to) {
    return Expr(t.begin() + static_cast<long>(from), t.begin() + static_cast<long>(to));
}

// Operands separated by commas outside type(...).
std::vector<Expr> split_operands(const std::vector<Token>& t, size_t from, int line) {
    std::vector<Expr> out;
    // Returns no operands when nothing follows the head. Otherwise every comma at parenthesis
    // depth 0 starts a new operand, and an empty one (from a leading, doubled or trailing comma)
    // is an error. In `1, (2, 3)` the inner comma is at depth 1, so there are two operands.
    if (from >= t.size()) return out;
    out.emplace_back();
    int depth = 0;
    for (size_t i = from; i < t.size(); i++) {
        if (is_punct(t[i], "(")) depth++;
        if (is_punct(t[i], ")")) depth--;
        if (depth == 0 && is_punct(t[i], ",")) {
            if (out.back().empty()) fail(line, "empty operand");
            out.emplace_back();
        } else {
            out.back().push_back(t[i]);
        }
    }
    if (out.back().empty()) fail(line, "empty operand");
    return out;
}

// Searches the opcode table by name, skipping unnamed slots. The first matching opcode wins, and
// -1 means no mnemonic matched.
int find_mnemonic(const std::string& m) {
    for (int op = 0; op < kor::op_count; op++)
        if (kor::op_info[op].name && m == kor::op_info[op].name) return op;
    return -1;
}

// `fun signal`: a built-in's name stands for its number.
void builtin_operand(Expr& e) {
    // Only an operand that is a single identifier is replaced, by a number token. One that matches
    // no built-in name stays an identifier for eval to resolve later.
    if (e.size() != 1 || e[0].kind != Tok::ident) return;
    for (const auto& b : kor::builtin_info)
        if (e[0].text == b.name) {
            e[0] = Token{Tok::number, {}, static_cast<uint64_t>(b.number), false};
            return;
        }
}

void intern_strings(Assembler& a, const std::vector<Token>& t, int line) {
    for (const Token& s : t) {
        // Each distinct literal is stored once: string_at records its word offset inside the
        // string area, and later uses of the same text reuse it.
        if (s.kind != Tok::string || a.string_at.count(s.text)) continue;
        a.string_at[s.text] = a.string_words;
        a.strings.push_back(s.text);
        // A string takes len / 4 + 1 words, so at least one zero byte always follows the text:
        // "abc" needs 1 word, "abcd" needs 2.
        grow(a.string_words, static_cast<int64_t>(s.text.size()) / 4 + 1, line);
    }
}

// .global / .local / .private NAME [ '[' N ']' ] [ = v, ... ]
void parse_data(Assembler& a, const std::vector<Token>& t, int line, Stmt::Kind kind) {
    Stmt s{kind, line};
    s.name = expect_name(t, 1, line);
    size_t i = 2;
    if (i < t.size() && is_punct(t[i], "[")) {
        // The size runs to the first ']' with no nesting. It is kept as an expression and
        // evaluated by data_words during layout.
        size_t close = i + 1;
        while (close < t.size() && !is_punct(t[close], "]")) close++;
        if (close == t.size()) fail(line, "missing ']'");
        s.size = slice(t, i + 1, close);
        if (s.size.empty()) fail(line, "missing size");
        i = close + 1;
    }
    if (i < t.size()) {
        // Values need a leading '='. A .private declaration may have nothing after its name and
        // size at all.
        if (!is_punct(t[i], "=") || kind == Stmt::private_)
            fail(line, kind == Stmt::private_ ? "private locals get their values from priv"
                                              : "expected '=' before the values");
        s.values = split_operands(t, i + 1, line);
        if (s.values.empty()) fail(line, "missing value");
    }
    Sym sym = kind == Stmt::global ? Sym::global : kind == Stmt::local ? Sym::local : Sym::private_;
    // The symbol is defined now; layout gives it its offset once every size is known.
    a.define(s.name, Symbol{sym, line});
    a.stmts.push_back(std::move(s));
}

// .string NAME CAP ["init"]
void parse_string_var(Assembler& a, const std::vector<Token>& t, int line) {
    Stmt s{Stmt::string_var, line};
    s.name = expect_name(t, 1, line);
    size_t end = t.size();
    // The last token is the initial text only when it is a string and more than three tokens are
    // present, so in `.string s "x"` the "x" is read as the capacity expression.
    if (end > 3 && t.back().kind == Tok::string) s.init = t[--end].text;
    s.size = slice(t, 2, end);
    if (s.size.empty()) fail(line, "missing capacity");
    // A string variable is a global; layout places it in the globals area after a marker word.
    a.define(s.name, Symbol{Sym::global, line});
    a.stmts.push_back(std::move(s));
}

// The expression after a one-argument directive.
Expr directive_arg(const std::vector<Token>& t, int line) {
    // Everything after the directive word is the expression; only its presence is checked here.
    if (t.size() < 2) fail(line, t[0].text + " needs a value");
    return slice(t, 1, t.size());
}

void parse_directive(Assembler& a, const std::vector<Token>& t, int line) {
    const std::string& d = t[0].text;
    if (d == ".global") {
        parse_data(a, t, line, Stmt::global);
    } else if (d == ".local") {
        parse_data(a, t, line, Stmt::local);
    } else if (d == ".private") {
        parse_data(a, t, line, Stmt::private_);
    } else if (d == ".string") {
        parse_string_var(a, t, line);
    } else if (d == ".set") {
        // The index expression is every token between '.set' and the first '=', kept in s.size.
        // The single value is written in emit after all other data, so a .set can replace any word
        // of the image.
        size_t eq = 1;
        while (eq < t.size() && !is_punct(t[eq], "=")) eq++;
        Stmt s{Stmt::set, line};
        s.size = slice(t, 1, eq);
        if (s.size.empty() || eq == t.size()) fail(line, ".set needs INDEX = VALUE");
        s.values = split_operands(t, eq + 1, line);
        if (s.values.size() != 1) fail(line, ".set takes one value");
        a.stmts.push_back(std::move(s));
    } else if (d == ".const") {
        std::string name = expect_name(t, 1, line);
        if (t.size() < 4 || !is_punct(t[2], "=")) fail(line, ".const needs NAME = VALUE");
        // A constant keeps its value tokens unevaluated. The size check of 4 means NAME, '=' and
        // at least one more token.
        a.define(name, Symbol{Sym::constant, line, 0, slice(t, 3, t.size())});
    } else if (d == ".word") {
        Stmt s{Stmt::words, line};
        s.values = split_operands(t, 1, line);
        if (s.values.empty()) fail(line, ".word needs a value");
        // .word counts toward the code size because emit places its values at the current code
        // position.
        grow(a.code_words, static_cast<int64_t>(s.values.size()), line);
        a.stmts.push_back(std::move(s));
    } else if (d == ".flags") {
        // Only the last .flags or .max_processes counts. The expression and its line are kept for
        // assemble to evaluate into the header.
        a.flags = directive_arg(t, line);
        a.flags_line = line;
    } else if (d == ".max_processes") {
        a.max_processes = directive_arg(t, line);
        a.max_processes_line = line;
    } else if (d == ".stub") {
        // The choice reaches write_program as stub byte 0x90 instead of 'j'.
        if (t.size() != 2 || t[1].text != "big") fail(line, "only '.stub big' is known");
        a.big_stub = true;
    } else {
        fail(line, "unknown directive '" + d + "'");
    }
}

// program / process / function NAME [type N]
void parse_block(Assembler& a, const std::vector<Token>& t, int line) {
    Stmt s{Stmt::block, line};
    s.name = expect_name(t, 1, line);
    // s.op marks a function, which takes one more header word than a program or process.
    s.op = t[0].text == "function";
    // The block's offset is its position in the code area; the program block's offset later gives
    // the start address.
    Symbol sym{Sym::block, line, a.code_words};
    if (t.size() > 2) {
        if (t[2].kind != Tok::ident || t[2].text != "type" || t.size() == 3)
            fail(line, "expected 'type N' after the block name");
        // The type expression is stored on the symbol unevaluated; emit asks block_type for the
        // word.
        sym.expr = slice(t, 3, t.size());
    }
    // Blocks are numbered from 1 in source order.
    sym.ordinal = ++a.blocks;
    if (t[0].text == "program") {
        if (!a.program_block.empty())
            fail(line, "a second program block (the first is '" + a.program_block + "')");
        a.program_block = s.name;
    }
    a.define(s.name, std::move(sym));
    grow(a.code_words, s.op ? 3 : 2, line);
    a.stmts.push_back(std::move(s));
}

void parse_instruction(Assembler& a, const std::vector<Token>& t, int line) {
    int op = find_mnemonic(t[0].text);
    if (op < 0) fail(line, "unknown mnemonic '" + t[0].text + "'");
    // priv is the one opcode not held to a fixed operand count. It also takes an extra word,
    // filled in by emit with the address past its values.
    Stmt s{op == kor::OP_PRIV ? Stmt::priv : Stmt::instr, line, op};
    s.values = split_operands(t, 1, line);
    int n = static_cast<int>(s.values.size());
    if (s.kind == Stmt::instr && n != kor::op_info[op].operands)
        fail(line, t[0].text + " takes " + std::to_string(kor::op_info[op].operands) +
                       " operand(s), not " + std::to_string(n));
    // The first operand of fun and funp may name a built-in instead of giving its number.
    if (op == kor::OP_FUN || op == kor::OP_FUNP) builtin_operand(s.values[0]);
    // The size counted here must equal what emit writes for this statement, or every later label
    // and block offset would be off.
    grow(a.code_words, 1 + n + (s.kind == Stmt::priv), line);
    a.stmts.push_back(std::move(s));
}

void parse_line(Assembler& a, std::vector<Token>& t, int line) {
    // A leading NAME: defines a label at the current code position. The rest of the line is then
    // parsed as if the label were absent, and a label-only line ends at the empty check.
    if (t.size() >= 2 && t[0].kind == Tok::ident && is_punct(t[1], ":")) {
        a.define(expect_name(t, 0, line), Symbol{Sym::label, line, a.code_words});
        t.erase(t.begin(), t.begin() + 2);
    }
    if (t.empty()) return;
    if (t[0].kind != Tok::ident) fail(line, "expected an instruction or a directive");
    // A string variable's initial text is its own, not a constant string.
    if (t[0].text != ".string") intern_strings(a, t, line);
    const std::string& head = t[0].text;
    // Dispatches on the head word: a leading '.' means a directive, the three block words open a
    // block, and anything else must be a mnemonic.
    if (head[0] == '.')
        parse_directive(a, t, line);
    else if (head == "program" || head == "process" || head == "function")
        parse_block(a, t, line);
    else
        parse_instruction(a, t, line);
}

// Words a declaration takes: [N], or one per value (at least one).
int32_t data_words(Assembler& a, const Stmt& s) {
    // Without [N], a declaration takes one word per value, and one even with no values: `.global a
    // = 5` takes 1. With [N], N must be 1..max_words and at least the value count: `.global b[4] =
    // 11, 22, 33, 0` takes 4.
    int64_t n = static_cast<int64_t>(s.values.size());
    if (s.size.empty()) return static_cast<int32_t>(n ? n : 1);
    int32_t size = a.eval(s.size, s.line);
    if (size < 1 || size > max_words) fail(s.line, "size out of range");
    if (n > size) fail(s.line, "more values than words");
    return size;
}

void layout(Assembler& a, int last_line) {
    // Walks the statements in source order, so each global, local and private gets the next free
    // offset in its own area. Only declarations take space here.
    for (Stmt& s : a.stmts) {
        Symbol* sym = s.name.empty() ? nullptr : &a.symbols.at(s.name);
        switch (s.kind) {
        case Stmt::global:
            sym->offset = a.globals_words;
            grow(a.globals_words, data_words(a, s), s.line);
            break;
        case Stmt::string_var: {
            int32_t cap = a.eval(s.size, s.line);
            if (cap < 1 || cap > max_string_cap) fail(s.line, "string capacity out of range");
            if (static_cast<int64_t>(s.init.size()) > cap) fail(s.line, "initial text longer than the capacity");
            s.cap = cap;
            sym->offset = a.globals_words + 1;  // after the marker word
            // The marker word sits just before the text, and (cap + 4) / 4 words leave room for
            // cap bytes plus a zero. A capacity of 10 takes 3 text words, or 4 with the marker.
            grow(a.globals_words, 1 + (int64_t{cap} + 4) / 4, s.line);
            break;
        }
        case Stmt::local:
            // Local offsets start after the reserved fields that open the locals template.
            sym->offset = kor::reserved_fields + a.locals_words;
            grow(a.locals_words, data_words(a, s), s.line);
            break;
        case Stmt::private_:
            sym->offset = a.private_words;
            grow(a.private_words, data_words(a, s), s.line);
            break;
        default:
            break;
        }
    }
    // The image runs, in order: the fixed area from 9, globals, code, strings, then the locals
    // template (reserved fields and locals). Each base follows from the previous area's size.
    a.code_base = g_first_program + a.globals_words;
    a.string_base = a.code_base + a.code_words;
    a.iloc = a.string_base + a.string_words;
    a.public_len = kor::reserved_fields + a.locals_words;
    a.image_end = a.iloc + a.public_len;
    // grow checked each total on its own; this checks where their sum ends.
    if (a.image_end > max_words) fail(last_line, "program too large");
    a.laid_out = true;
}

// Bytes go little-endian into consecutive words from the absolute index: byte k lands in word
// index + k / 4 at bit 8 * (k % 4). The OR relies on the target words still being zero.
void put_text(std::vector<int32_t>& img, int32_t index, const std::string& text) {
    for (size_t k = 0; k < text.size(); k++) {
        uint32_t& w = reinterpret_cast<uint32_t&>(img[index - 9 + k / 4]);
        w |= uint32_t{static_cast<uint8_t>(text[k])} << (8 * (k % 4));
    }
}

std::vector<int32_t> emit(Assembler& a) {
    // img[0] is mem[9], and word() maps absolute indexes onto it, so img holds image_end - 9
    // words.
    std::vector<int32_t> img(a.image_end - 9);
    auto word = [&](int32_t index) -> int32_t& { return img[index - 9]; };
    // The fixed area below the globals and the template's reserved fields get their defaults
    // first; declared values and .set may overwrite them later.
    for (int32_t i = 9; i < g_first_program; i++) word(i) = global_default(i);
    for (int32_t k = 0; k < kor::reserved_fields; k++) word(a.iloc + k) = template_default(k);

    // pc retraces the code in the same order and sizes as pass one, so it reaches each label at
    // the offset pass one recorded.
    int32_t pc = a.code_base;
    auto put_values = [&](const Stmt& s, int32_t at) {
        for (const Expr& v : s.values) word(at++) = a.eval(v, s.line);
    };
    for (const Stmt& s : a.stmts) {
        switch (s.kind) {
        case Stmt::instr:
            word(pc) = s.op;
            put_values(s, pc + 1);
            pc += 1 + static_cast<int32_t>(s.values.size());
            break;
        case Stmt::priv: {
            // A priv statement writes its opcode, then the address just past its own values, then
            // the values.
            int32_t end = pc + 2 + static_cast<int32_t>(s.values.size());
            word(pc) = kor::OP_PRIV;
            word(pc + 1) = end;
            put_values(s, pc + 2);
            pc = end;
            break;
        }
        case Stmt::block:
            word(pc++) = kor::OP_BLK;
            word(pc++) = a.block_type(a.symbols.at(s.name), s.name);
            if (s.op) word(pc++) = 0;  // the function marker
            break;
        case Stmt::words:
            put_values(s, pc);
            pc += static_cast<int32_t>(s.values.size());
            break;
        case Stmt::global:
            // Declared values fill the variable's first words; the rest of a [N] declaration stays
            // zero unless a .set changes it. .private declarations fall to default and write
            // nothing.
            put_values(s, g_first_program + a.symbols.at(s.name).offset);
            break;
        case Stmt::local:
            put_values(s, a.iloc + a.symbols.at(s.name).offset);
            break;
        case Stmt::string_var: {
            int32_t at = g_first_program + a.symbols.at(s.name).offset;
            // The marker is dad_tag ORed with cap - 1; max_string_cap keeps cap - 1 within 20
            // bits.
            word(at - 1) = kor::dad_tag | (s.cap - 1);
            put_text(img, at, s.init);
            break;
        }
        default:
            break;
        }
    }
    // Constant strings are laid down after the code and variables, each at its offset inside the
    // string area.
    for (const std::string& s : a.strings) put_text(img, a.string_base + a.string_at.at(s), s);
    // Later settings win over everything laid down before.
    for (const Stmt& s : a.stmts) {
        if (s.kind != Stmt::set) continue;
        int32_t index = a.eval(s.size, s.line);
        // A .set index must fall inside the written image, from 9 up to image_end - 1.
        if (index < 9 || index >= a.image_end)
            fail(s.line, "index " + std::to_string(index) + " is outside the image");
        word(index) = a.eval(s.values[0], s.line);
    }
    return img;
}

}  // namespace

Result assemble(std::string_view source, std::string_view name) {
    Assembler a;
    int line = 0;
    try {
        std::vector<Token> tokens;
        std::string error;
        // Splits the source on newlines, drops one trailing carriage return and numbers lines from
        // 1. A final line without a newline is still read, and a trailing newline adds no empty
        // line.
        for (size_t at = 0; at < source.size();) {
            size_t nl = source.find('\n', at);
            if (nl == std::string_view::npos) nl = source.size();
            std::string_view text = source.substr(at, nl - at);
            if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
            at = nl + 1;
            line++;
            // The token vector is reused for every line, and a lexing error is reported at its
            // line.
            if (!lex_line(text, tokens, error)) fail(line, error);
            parse_line(a, tokens, line);
        }
        line = std::max(line, 1);
        if (a.program_block.empty()) fail(line, "no program block");
        layout(a, line);
        std::vector<int32_t> img = emit(a);

        int32_t header[10] = {};
        header[kor::h_program_flags] = a.flags.empty() ? 0 : a.eval(a.flags, a.flags_line);
        // Execution starts at the program block's header word in the code area.
        header[kor::h_start_ip] = a.code_base + a.symbols.at(a.program_block).offset;
        header[kor::h_locals_template] = a.iloc;
        header[kor::h_max_processes] = a.max_processes.empty() ? 0 : a.eval(a.max_processes, a.max_processes_line);
        header[kor::h_private_len] = a.private_words;
        header[kor::h_public_len] = a.public_len;
        header[kor::h_image_end] = a.image_end;
        // Image size in bytes: the image runs from mem[9] to image_end at four bytes per word.
        header[kor::h_image_size] = (a.image_end - 9) * 4;
        return {true, {}, write_program(header, img, a.big_stub ? 0x90 : 'j')};
    } catch (const AsmError& e) {
        return {false, std::string(name) + ":" + std::to_string(e.line) + ": " + e.message, {}};
    }
}

}  // namespace kasm
