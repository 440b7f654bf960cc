// The listing of a program file: header, the settings that differ from a
// fresh image, and the code reached from start_ip by following every jump,
// call and clone. Every index from the file is checked against the image, and
// every word is decoded at most once, so a hostile file cannot crash it or
// keep it busy.
#include <string>
#include <vector>

#include "core/builtin_list.h"
#include "engine/launcher.h"
#include "core/mem.h"
#include "core/opcodes.h"
#include "tools/asm/asm.h"
#include "tools/asm/defaults.h"

namespace kasm {

namespace {

// A prefix and a number (built by appending: gcc 12 warns wrongly about
// "text" + std::to_string(n)).
std::string numbered(const char* prefix, int32_t n) {
    std::string s = prefix;
    s += std::to_string(n);
    return s;
}

using namespace kor;

// Caps the listing of one priv so that a large data block stays on one bounded line, with the rest
// shown as ", ...".
constexpr size_t max_priv_shown = 256;  // data words listed per priv

// Bit flags kept per word in marks. Only reached decides whether a word is decoded; the other two
// flags only add a label line or a note.
enum Mark : uint8_t { reached = 1, jump_target = 2, call_target = 4 };

// Holds the header-plus-image words, one mark byte per word, and the text built so far. marks must
// be sized like m before code runs, because follow indexes it directly.
struct Listing {
    std::vector<int32_t> m;  // mem[0 .. image end) as the launcher lays it
    std::vector<uint8_t> marks;
    std::string out;

    int32_t size() const { return static_cast<int32_t>(m.size()); }
    // Indices 0..8 are the header words copied in front of the image, so addresses below 9 are
    // never taken as code.
    bool in_image(int64_t i) const { return i >= 9 && i < size(); }

    void line(const std::string& s) {
        out += s;
        out += '\n';
    }

    // A priv whose end lies inside the image (or right at its end), past its own two words.
    bool priv_end_ok(int32_t at) const {
        // Example: a priv at 100 with end 105 holds data words 102..104. An end of 101 or lower,
        // or one past the image size, is rejected.
        int64_t end = m[at + 1];
        return end >= int64_t{at} + 2 && end <= size();
    }
    // The instruction's operands run past the image.
    bool cut_off(int32_t at) const {
        // Example: with 50 words, an instruction at 48 with two operands needs words 49 and 50,
        // and 48 + 2 >= 50 marks it cut off. An unknown opcode is never cut off.
        OpInfo info = op_row(m[at] & 0xFF);
        return info.name && at + int64_t{info.operands} >= size();
    }

    // Depth-first over a work stack. visit marks a word reached before pushing it, so each address
    // is decoded once even when jumps form loops. target also records why the address is entered.
    void follow(int32_t start) {
        std::vector<int32_t> work;
        auto visit = [&](int64_t a) {
            if (in_image(a) && !(marks[a] & reached)) {
                marks[a] |= reached;
                work.push_back(static_cast<int32_t>(a));
            }
        };
        auto target = [&](int64_t a, Mark kind) {
            if (in_image(a)) marks[a] |= kind;
            visit(a);
        };
        visit(start);
        while (!work.empty()) {
            int32_t at = work.back();
            work.pop_back();
            int op = m[at] & 0xFF;
            OpInfo info = op_row(op);
            // An unknown opcode is taken as a single word, and the walk continues with the next
            // word.
            if (!info.name) {
                visit(at + 1);
                continue;
            }
            // An instruction whose operands leave the image ends that path.
            if (cut_off(at)) continue;
            int64_t next = int64_t{at} + 1 + info.operands;
            int32_t a = info.operands ? m[at + 1] : 0;
            switch (op) {
            // JMP continues only at its target. RET and RETV end the path.
            case OP_JMP: target(a, jump_target); break;
            case OP_RET: case OP_RETV: break;
            // Conditional branches and case tests continue both at the target and at the following
            // instruction.
            case OP_JPF: case OP_CASE: case OP_CASER:
                target(a, jump_target);
                visit(next);
                break;
            case OP_CALL: case OP_CLONE:
                // Only CALL targets get the "; call target" note. A CLONE target is labelled like
                // a jump.
                target(a, op == OP_CALL ? call_target : jump_target);
                visit(next);
                break;
            case OP_PRIV:
                // Execution skips the priv's data and resumes at its end word. With a bad end, the
                // path stops here.
                if (priv_end_ok(at)) visit(a);
                break;
            default: visit(next); break;
            }
        }
    }

    std::string address(int32_t a) const {
        // Reached addresses get an L name; all others stay plain numbers.
        return in_image(a) && (marks[a] & reached) ? numbered("L", a) : std::to_string(a);
    }

    static std::string builtin(int32_t n) {
        for (const auto& b : builtin_info)
            if (b.number == n) return b.name;
        return std::to_string(n);
    }

    std::string instruction(int32_t at) const {
        int32_t w = m[at];
        int op = w & 0xFF;
        OpInfo info = op_row(op);
        // Undecodable words still get a .word line, so every reached address appears in the
        // listing.
        if (!info.name) return ".word " + std::to_string(w);
        if (cut_off(at)) return ".word " + std::to_string(w) + "  ; operands cut off by the image end";
        std::string s = info.name;
        if (op == OP_PRIV) {
            if (!priv_end_ok(at)) return ".word " + std::to_string(w) + ", " + std::to_string(m[at + 1]) + "  ; priv with a bad end";
            int32_t end = m[at + 1];
            size_t shown = 0;
            for (int32_t k = at + 2; k < end; k++, shown++) {
                if (shown == max_priv_shown) {
                    s += ", ...";
                    break;
                }
                s += (k == at + 2 ? " " : ", ") + std::to_string(m[k]);
            }
        }
        // A priv's one operand is its end, which was already used above, so it is skipped here.
        // Jump-like operands print as addresses, and FUN/FUNP operands print as built-in names.
        for (int k = 1; k <= info.operands && op != OP_PRIV; k++) {
            int32_t a = m[at + k];
            s += k == 1 ? " " : ", ";
            switch (op) {
            case OP_JMP: case OP_JPF: case OP_CASE: case OP_CASER: case OP_CALL: case OP_CLONE:
                s += address(a);
                break;
            case OP_FUN: case OP_FUNP: s += builtin(a); break;
            default: s += std::to_string(a); break;
            }
        }
        // Bits above the low opcode byte are not part of the opcode, so the full word is shown
        // when any of them are set.
        if (w != op) s += "  ; word " + std::to_string(w);
        return s;
    }

    // "timer+2" for an index inside a predefined global.
    static std::string global_name(int32_t i) {
        // Picks the predefined global with the largest index not above i. An index below every
        // predefined one prints as a plain number.
        const NamedIndex* best = nullptr;
        for (size_t k = 0; k < global_name_count; k++)
            if (global_names[k].index <= i && (!best || global_names[k].index > best->index))
                best = &global_names[k];
        if (!best) return std::to_string(i);
        return i == best->index ? best->name : std::string(best->name) + "+" + std::to_string(i - best->index);
    }

    void header(const Program& p) {
        static const char* const names[10] = {
            "program_flags", "start_ip", "locals_template", "max_processes", "header[4]",
            "private_len", "public_len", "header[7]", "image_end", "image_size"};
        line("stub = " + std::to_string(p.stub_size) + " bytes");
        for (int k = 0; k < 10; k++) line(std::string(names[k]) + " = " + std::to_string(p.header[k]));
        line("iloc_len = " + std::to_string(iloc_len_for(p.header)));
        line("imem_max = " + std::to_string(imem_max_for(p.header)));
    }

    void globals() {
        line("");
        line("; predefined globals that differ from the defaults");
        // Covers indices from 9 up to g_first_program, within the image. Values equal to
        // global_default are left out.
        for (int32_t i = 9; i < g_first_program && i < size(); i++)
            if (m[i] != global_default(i)) line(global_name(i) + " = " + std::to_string(m[i]));
    }

    void record_template(int32_t iloc, int32_t public_len) {
        line("");
        line("; template fields that differ from the defaults");
        if (!in_image(iloc)) {
            line("; the template lies outside the image");
            return;
        }
        // Stops at public_len or at the image end. Reserved fields are compared with
        // template_default and the rest with 0.
        for (int32_t k = 0; k < public_len && in_image(int64_t{iloc} + k); k++) {
            int32_t v = m[iloc + k];
            bool reserved = k < reserved_fields;
            if (v == (reserved ? template_default(k) : 0)) continue;
            line((reserved ? std::string(field_names[k].name) : numbered("[", k) + "]") + " = " +
                 std::to_string(v));
        }
    }

    void code(int32_t start) {
        line("");
        line("; code");
        if (!in_image(start)) line("; start_ip lies outside the image");
        follow(start);
        // Prints in address order rather than discovery order, and skips every unreached word,
        // priv data included.
        for (int32_t at = 9; at < size(); at++) {
            if (!(marks[at] & reached)) continue;
            if (marks[at] & (jump_target | call_target)) line(numbered("L", at) + ":");
            // cut_off guarantees that the type word at + 1 lies in the image. The function flag at
            // + 2 needs its own bounds check.
            bool block = (m[at] & 0xFF) == OP_BLK && !cut_off(at);
            if (at == start || (marks[at] & call_target)) {
                std::string note = at == start ? "; program" : "; call target";
                if (block) {
                    note += ", block type " + std::to_string(m[at + 1]);
                    if (in_image(int64_t{at} + 2) && m[at + 2] == 0) note += ", function";
                }
                line(note);
            }
            line(std::to_string(at) + ": " + instruction(at));
        }
    }
};

}  // namespace

std::string disassemble(const Program& p) {
    Listing l;
    // Only nine header words are placed before the image, so image word j sits at address 9 + j,
    // matching in_image's lower bound.
    l.m.assign(p.header, p.header + 9);
    l.m.insert(l.m.end(), p.image.begin(), p.image.end());
    l.marks.assign(l.m.size(), 0);
    l.header(p);
    l.globals();
    l.record_template(p.header[h_locals_template], p.header[h_public_len]);
    l.code(p.header[h_start_ip]);
    return l.out;
}

std::string disassemble(const std::vector<uint8_t>& file) {
    Program p;
    std::string error;
    // A rejected file yields a one-line error text instead of a listing.
    if (!read_program(file, p, error)) return "error: " + error + "\n";
    return disassemble(p);
}

}  // namespace kasm
