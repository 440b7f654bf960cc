// Operand expressions: term (+|- term)*, a term being a number, a name,
// type(Block), a string literal or a negated term. Sums wrap like the VM's.

#include "core/mem.h"
#include "tools/asm/assembler.h"

namespace kasm {

namespace {

// Renders a token for error messages: numbers by value, strings in quotes, anything else by its
// text.
std::string describe(const Token& t) {
    switch (t.kind) {
    case Tok::number: return "number " + std::to_string(t.value);
    case Tok::string: return "string \"" + t.text + "\"";
    default: return "'" + t.text + "'";
    }
}

// Recursive-descent parser over one expression's tokens. i is the next token, and every error
// throws AsmError carrying the statement's line.
struct Parser {
    Assembler& a;
    const Expr& e;
    int line;
    size_t i = 0;

    bool at(const char* punct) const {
        return i < e.size() && e[i].kind == Tok::punct && e[i].text == punct;
    }
    [[noreturn]] void fail(const std::string& msg) const { throw AsmError{line, msg}; }

    // Works left to right with unsigned wraparound: 5 - 7 gives 0xFFFFFFFE, which eval returns as
    // -2.
    uint32_t sum() {
        uint32_t v = term(false);
        while (at("+") || at("-")) {
            bool minus = e[i++].text == "-";
            uint32_t t = term(false);
            v = minus ? v - t : v + t;
        }
        return v;
    }

    // negated tracks an odd count of leading minus signs, only to widen the decimal range check.
    // -2147483648 is accepted; 2147483648 and --2147483648 are not.
    uint32_t term(bool negated) {
        if (i >= e.size()) fail("missing operand");
        const Token& t = e[i++];
        if (t.kind == Tok::punct && t.text == "-") return 0u - term(!negated);
        if (t.kind == Tok::number) {
            // A decimal literal is signed: 2147483648 only as -2147483648.
            if (t.decimal && t.value > (negated ? 0x80000000u : 0x7FFFFFFFu))
                fail("number out of int32 range");
            // Hex and character literals skip the signed check, so 0xFFFFFFFF evaluates to -1.
            return static_cast<uint32_t>(t.value);
        }
        if (t.kind == Tok::string) {
            // A string literal evaluates to string_base plus the word offset recorded for its text
            // in string_at, so it needs the layout.
            if (!a.laid_out) fail("a string address is not known here");
            return static_cast<uint32_t>(a.string_base + a.string_at.at(t.text));
        }
        if (t.kind != Tok::ident) fail("unexpected " + describe(t));
        // type(Name) is recognised only when type is followed by '('. A bare type is looked up as
        // an ordinary name.
        if (t.text == "type" && at("(")) {
            i++;
            if (i >= e.size() || e[i].kind != Tok::ident) fail("type( needs a block name");
            const std::string& block = e[i].text;
            auto it = a.symbols.find(block);
            if (it == a.symbols.end() || it->second.kind != Sym::block)
                fail("'" + block + "' is not a block");
            i++;
            if (!at(")")) fail("missing ')'");
            i++;
            return static_cast<uint32_t>(a.block_type(it->second, block));
        }
        return static_cast<uint32_t>(name(t.text));
    }

    int32_t name(const std::string& n) {
        // Defined symbols are searched first, then predefined globals, then record fields. define
        // refuses the latter names, so a symbol never hides one.
        auto it = a.symbols.find(n);
        if (it == a.symbols.end()) {
            for (size_t k = 0; k < kor::global_name_count; k++)
                if (n == kor::global_names[k].name) return kor::global_names[k].index;
            for (const auto& f : kor::field_names)
                if (n == f.name) return f.index;
            fail("unknown name '" + n + "'");
        }
        Symbol& s = it->second;
        // Constants are evaluated on demand even before the layout. Every other symbol kind
        // depends on addresses.
        if (s.kind == Sym::constant) return a.lazy_value(s, n);
        if (!a.laid_out) fail("the value of '" + n + "' is not known here");
        switch (s.kind) {
        case Sym::label:
        // Labels and blocks are offsets from code_base, globals follow g_first_program, locals are
        // record offsets as they stand, and privates follow public_len.
        case Sym::block: return a.code_base + s.offset;
        case Sym::global: return kor::g_first_program + s.offset;
        case Sym::local: return s.offset;
        default: return a.public_len + s.offset;  // private
        }
    }
};

}  // namespace

int32_t Assembler::eval(const Expr& e, int line) {
    Parser p{*this, e, line};
    uint32_t v = p.sum();
    // Tokens left after a complete sum are an error; for example, "1 2" reports "unexpected number
    // 2".
    if (p.i < e.size()) p.fail("unexpected " + describe(e[p.i]));
    return static_cast<int32_t>(v);
}

int32_t Assembler::lazy_value(Symbol& s, const std::string& name) {
    // known caches the result. busy marks a constant under evaluation, so a cycle such as a = b, b
    // = a fails at the first name met twice instead of recursing without end.
    if (s.known) return s.value;
    if (s.busy) throw AsmError{s.line, "'" + name + "' depends on itself"};
    s.busy = true;
    try {
        s.value = eval(s.expr, s.line);
    } catch (...) {
        s.busy = false;
        throw;
    }
    s.busy = false;
    s.known = true;
    return s.value;
}

int32_t Assembler::block_type(Symbol& s, const std::string& name) {
    // A block without an explicit type code uses its declaration ordinal.
    return s.expr.empty() ? s.ordinal : lazy_value(s, name);
}

void Assembler::define(const std::string& name, Symbol s) {
    // A duplicate is reported with the first definition's line. Names of predefined globals and
    // record fields are refused so that lookup stays unambiguous.
    auto it = symbols.find(name);
    if (it != symbols.end())
        throw AsmError{s.line, "duplicate name '" + name + "' (first at line " + std::to_string(it->second.line) + ")"};
    for (size_t k = 0; k < kor::global_name_count; k++)
        if (name == kor::global_names[k].name) throw AsmError{s.line, "'" + name + "' is a predefined global"};
    for (const auto& f : kor::field_names)
        if (name == f.name) throw AsmError{s.line, "'" + name + "' is a record field"};
    symbols.emplace(name, std::move(s));
}

}  // namespace kasm
