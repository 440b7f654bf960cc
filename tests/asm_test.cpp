// The assembler, the program-file reader and the disassembler.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/builtin_list.h"
#include "core/mem.h"
#include "core/opcodes.h"
#include "tools/asm/asm.h"

namespace {

using namespace kor;

// Assembles, then reads the resulting file back. Failures are non-fatal expectations, so a test
// still receives a Program, possibly empty, and goes on to report mismatches.
kasm::Program build(const std::string& src) {
    kasm::Result r = kasm::assemble(src);
    EXPECT_TRUE(r.ok) << r.error;
    kasm::Program p;
    std::string error;
    EXPECT_TRUE(kasm::read_program(r.file, p, error)) << error;
    return p;
}

// mem[index] as the launcher would lay it out.
int32_t word(const kasm::Program& p, int32_t index) {
    // Indices below 9 come from the header words. Past the image a fixed value no test expects is
    // returned, so reading too far shows up as a mismatch.
    if (index < 9) return p.header[index];
    return static_cast<size_t>(index - 9) < p.image.size() ? p.image[index - 9] : 0x7EADBEEF;
}

std::string text_at(const kasm::Program& p, int32_t index) {
    std::string s;
    // Byte b of the text is byte b % 4 of word b / 4, counting from the low byte. Reading stops at
    // the first zero byte, e.g. "hi" is 'h', 'i', 0.
    for (int32_t b = index * 4;; b++) {
        char c = static_cast<char>(static_cast<uint32_t>(word(p, b / 4)) >> (8 * (b % 4)));
        if (!c) return s;
        s += c;
    }
}

TEST(Assembler, ImageLayout) {
    kasm::Program p = build(R"(
.global a = 7
.global t[3] = 1, 2
.string s 5 "hi"
.local speed = 4
.local pos[2]
.private count[3]
process walker type 9
    ret
program main
    ret
function helper
    ret
process other
    push "hi"
)");
    // The globals start at 1597: a takes one word, t three, the string's marker one and its
    // capacity two. Code therefore begins at 1604.
    const int32_t code = 1597 + 1 + 3 + 1 + 2;  // globals: a, t, marker, two text words
    EXPECT_EQ(p.stub_size, 602);
    EXPECT_EQ(word(p, 1597), 7);
    EXPECT_EQ(word(p, 1598), 1);
    EXPECT_EQ(word(p, 1599), 2);
    // t has three words but only two values, so its third word stays 0.
    EXPECT_EQ(word(p, 1600), 0);
    EXPECT_EQ(static_cast<uint32_t>(word(p, 1601)), 0xDAD00004u);
    EXPECT_EQ(text_at(p, 1602), "hi");

    // Blocks: blk + type (+ 0 for a function), then the body.
    const std::vector<int32_t> blocks = {OP_BLK, 9, OP_RET, OP_BLK, 2, OP_RET,
                                         OP_BLK, 3, 0, OP_RET, OP_BLK, 4, OP_PUSH};
    // Blocks without a type take their place in the source, counting from 1. main is the second
    // block, so it gets 2.
    for (size_t k = 0; k < blocks.size(); k++) EXPECT_EQ(word(p, code + int32_t(k)), blocks[k]) << k;
    // The pooled constants follow the code. push's operand is the last code word, and it points at
    // the pooled "hi", not at the .string s at 1602.
    const int32_t strings = code + int32_t(blocks.size()) + 1;
    EXPECT_EQ(word(p, strings - 1), strings);  // push "hi": the constant, not the variable
    EXPECT_EQ(text_at(p, strings), "hi");

    // "hi" with its terminator fits in one word, so the locals template comes right after it.
    const int32_t iloc = strings + 1;
    EXPECT_EQ(p.header[h_program_flags], 0);
    EXPECT_EQ(p.header[h_start_ip], code + 3);
    EXPECT_EQ(p.header[h_locals_template], iloc);
    EXPECT_EQ(p.header[h_max_processes], 0);
    // count[3] gives three private words. The 45 predefined record fields plus speed and pos[2]
    // give 48 public ones.
    EXPECT_EQ(p.header[h_private_len], 3);
    EXPECT_EQ(p.header[h_public_len], 48);
    EXPECT_EQ(p.header[h_image_end], iloc + 48);
    // The image size in bytes leaves out the nine header words.
    EXPECT_EQ(p.header[h_image_size], (iloc + 48 - 9) * 4);
    EXPECT_EQ(p.image.size(), size_t(iloc + 48 - 9));

    const std::vector<std::pair<int32_t, int32_t>> global_defaults = {
        {g_text_z, -256}, {g_draw_z, -255}, {g_restore_type, 1}, {g_dump_type, 1},
        {g_unit_size, 4}, {g_max_process_time, 500}, {g_joy_filter, 10}};
    // Every global below the code is zero except the listed defaults.
    for (int32_t i = 9; i < 1597; i++) {
        int32_t expect = 0;
        for (auto [index, v] : global_defaults)
            if (index == i) expect = v;
        EXPECT_EQ(word(p, i), expect) << "global " << i;
    }
    // Field 45 is speed, the first program-declared local, with its value 4.
    const std::vector<std::pair<int32_t, int32_t>> template_defaults = {
        {_status, 2}, {_object, -1}, {_size, 100}, {_height, 1}, {_wall, -1},
        {_sector, -1}, {_next_sector, -1}, {_step_height, 32}, {45, 4}};
    for (int32_t k = 0; k < 48; k++) {
        int32_t expect = 0;
        for (auto [field, v] : template_defaults)
            if (field == k) expect = v;
        EXPECT_EQ(word(p, iloc + k), expect) << "template field " << k;
    }
}

// Each line is assembled right after `program main` (blk 1 at 1597), so it starts at 1599.
TEST(Assembler, EncodesStatements) {
    // In the expected words, priv's first operand is the address just past its values: 1601 with
    // none, 1604 with three.
    const struct {
        // Names resolve to addresses: timer+2 to 1531 and the record field x to 26. Numbers that
        // overflow, like 2147483647 + 1 or 0xFFFFFFFF, wrap to int32.
        const char* line;
        // Constants may be used before they are defined. Private locals are numbered after the
        // public ones (c = 48). Equal strings are pooled once each after the code, and even ""
        // takes a word.
        std::vector<int32_t> words;
    } cases[] = {
        {"push 5", {OP_PUSH, 5}},
        {"push4 1, -2, 3, 4", {OP_PUSH4, 1, -2, 3, 4}},
        {"priv", {OP_PRIV, 1601}},
        {"priv 4, -1, 0", {OP_PRIV, 1604, 4, -1, 0}},
        {"fun signal", {OP_FUN, 0}},
        {"funp load_map/pcx", {OP_FUNP, 73}},
        {"fun 7", {OP_FUN, 7}},
        {"call main", {OP_CALL, 1597}},
        {"jmp here\nhere: nop", {OP_JMP, 1601, OP_NOP}},
        {".word 56, 200", {56, 200}},
        {".word timer+2, x, -x", {1531, 26, -26}},
        {".word 0x10, 0xFFFFFFFF, 'A', '\\n', ';'", {16, -1, 65, 10, 59}},
        {".word -2147483648, 2147483647 + 1", {INT32_MIN, INT32_MIN}},
        {".const k = 5\n.word k + 1, k - -1, two\n.const two = k - 3", {6, 6, 2}},
        {".word type(main), type(p)\nprocess p type 12", {1, 12, OP_BLK, 12}},
        {".word g, main\n.global g", {1597, 1598}},  // the global moves the code up one word
        {".local a\n.local b[2]\n.private c\n.private d\n.word a, b, c, d", {45, 46, 48, 49}},
        {".word \"ab\", \"ab\", \"cd\"", {1602, 1602, 1603}},  // after the code, once each
        {"push \"\" ; an empty string still takes a word", {OP_PUSH, 1601}},
    };
    for (const auto& c : cases) {
        kasm::Program p = build(std::string("program main\n") + c.line);
        // Skips the blk word and the type word of main.
        const int32_t at = p.header[h_start_ip] + 2;
        for (size_t k = 0; k < c.words.size(); k++)
            EXPECT_EQ(word(p, at + int32_t(k)), c.words[k]) << c.line << " word " << k;
    }
}

TEST(Assembler, ConstantStringsAndDirectives) {
    kasm::Program p = build(R"(
.flags 0x200
.max_processes 16
.set restore_type = 0
.set timer+2 = 5
.set 1560 = 7
.set iloc_word = 9      ; a later setting wins over the template
.const iloc_word = here + 7 + x   ; two pushes, then three words of text
program main
here:
    push "a;b\"c\\\x41\0z"
    push "a;b\"c\\\x41\0z"
)");
    EXPECT_EQ(p.header[h_program_flags], 0x200);
    EXPECT_EQ(p.header[h_max_processes], 16);
    EXPECT_EQ(word(p, g_restore_type), 0);
    EXPECT_EQ(word(p, g_timer + 2), 5);
    EXPECT_EQ(word(p, 1560), 7);
    // blk, type and two pushes of two words each put the string six words past start_ip. Both
    // pushes point at the same pooled copy.
    const int32_t s = p.header[h_start_ip] + 6;
    EXPECT_EQ(word(p, s - 3), s);
    EXPECT_EQ(word(p, s - 1), s);
    EXPECT_EQ(text_at(p, s), "a;b\"c\\A");
    // The string is ten bytes with its terminator, so 'z', byte 8, is the low byte of its third
    // word.
    EXPECT_EQ(word(p, s + 2) & 0xFF, 'z');  // bytes past the \0 are kept
    EXPECT_EQ(p.header[h_locals_template], s + 3);
    // The constant names the template's x field, here + 7 being the template start, and the .set
    // puts 9 there.
    EXPECT_EQ(word(p, s + 3 + _x), 9);

    // A .stub big file differs from the default in its third byte and has an 11984-byte stub.
    kasm::Result big = kasm::assemble(".stub big\nprogram main\n");
    ASSERT_TRUE(big.ok);
    EXPECT_EQ(big.file[2], 0x90);
    kasm::Program q;
    std::string error;
    ASSERT_TRUE(kasm::read_program(big.file, q, error)) << error;
    EXPECT_EQ(q.stub_size, 11984);
}

TEST(Assembler, ReportsErrorsWithLines) {
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"program main\n  push 1, 2", "t.kasm:2: push takes 1 operand(s), not 2"},
        {"program main\n  jmp", "t.kasm:2: jmp takes 1 operand(s), not 0"},
        {"program main\n  frob 1", "t.kasm:2: unknown mnemonic 'frob'"},
        {"program main\n  push nosuch", "t.kasm:2: unknown name 'nosuch'"},
        {"program main\n  fun nosuch", "t.kasm:2: unknown name 'nosuch'"},
        {"program main\na:\n\na: ret", "t.kasm:4: duplicate name 'a' (first at line 2)"},
        {"program main\nprocess main", "t.kasm:2: duplicate name 'main' (first at line 1)"},
        {".global x\nprogram main", "t.kasm:1: 'x' is a record field"},
        {".local timer\nprogram main", "t.kasm:1: 'timer' is a predefined global"},
        {"; nothing\n  ret\n", "t.kasm:2: no program block"},
        {"program a\nprogram b", "t.kasm:2: a second program block (the first is 'a')"},
        {"program main\n  push 2147483648", "t.kasm:2: number out of int32 range"},
        {"program main\n  push 0x100000000", "t.kasm:2: number out of int32 range"},
        {"program main\n  push -2147483649", "t.kasm:2: number out of int32 range"},
        {"program main\n  push 1,", "t.kasm:2: empty operand"},
        {"program main\n  push \"abc", "t.kasm:2: unterminated literal"},
        {"program main\n  push '\\q'", "t.kasm:2: unknown escape \\q"},
        {"program main\n  push 1 2", "t.kasm:2: unexpected number 2"},
        {"program main\n  push #", "t.kasm:2: unexpected character '#'"},
        {"program main\n.frob", "t.kasm:2: unknown directive '.frob'"},
        {".const a = b\n.const b = a\nprogram main\n.word a", "t.kasm:1: 'a' depends on itself"},
        {".global t[n]\nprogram main\nn:", "t.kasm:1: the value of 'n' is not known here"},
        {".global t[0]\nprogram main", "t.kasm:1: size out of range"},
        {".global t[1] = 1, 2\nprogram main", "t.kasm:1: more values than words"},
        {".private p = 1\nprogram main", "t.kasm:1: private locals get their values from priv"},
        {".string s 3 \"four\"\nprogram main", "t.kasm:1: initial text longer than the capacity"},
        {".string s 0\nprogram main", "t.kasm:1: string capacity out of range"},
        {"program main\n.set 8 = 1", "t.kasm:2: index 8 is outside the image"},
        {"program main\n.set 1700 = 1", "t.kasm:2: index 1700 is outside the image"},
        {"program main\n.word type(nope)", "t.kasm:2: 'nope' is not a block"},
        {"program main type\n", "t.kasm:1: expected 'type N' after the block name"},
    };
    // Each error names the file and line. A failed assembly returns no file bytes.
    for (const auto& c : cases) {
        kasm::Result r = kasm::assemble(c.source, "t.kasm");
        EXPECT_FALSE(r.ok) << c.source;
        EXPECT_EQ(r.error, c.error) << c.source;
        EXPECT_TRUE(r.file.empty());
    }
}

// Lines "ADDR: text" of the code listing.
std::vector<std::pair<int32_t, std::string>> code_lines(const std::string& listing) {
    std::vector<std::pair<int32_t, std::string>> out;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        // Keeps only lines that begin with digits followed by ": ". Labels such as "L1604:",
        // headers and comments are skipped.
        size_t digits = line.find_first_not_of("0123456789");
        if (digits == 0 || digits == std::string::npos || line.compare(digits, 2, ": ") != 0) continue;
        out.emplace_back(std::stoi(line.substr(0, digits)), line.substr(digits + 2));
    }
    return out;
}

// A program with every mnemonic once, in opcode order, all reachable: jumps go
// to the next instruction, except that jpf and case reach past ret and retv.
TEST(Disassembler, RoundTripsEveryMnemonic) {
    struct Line {
        int op;
        std::vector<std::string> operands;
        int32_t at;
    };
    // The program block sits at 1597, and its instructions start after blk and its type word.
    std::vector<Line> lines = {{OP_BLK, {"1"}, 1597}};
    int32_t at = 1599;
    for (int op = 0; op < op_count; op++) {
        if (!op_info[op].name) continue;
        Line l{op, {}, at};
        // priv gets two values, fun and funp get builtin names, and every other operand is op * 10
        // + k, so each one is distinct.
        if (op == OP_PRIV)
            l.operands = {"5", "-6"};
        else if (op == OP_FUN)
            l.operands = {"key"};
        else if (op == OP_FUNP)
            l.operands = {"load_map/pcx"};
        else
            for (int k = 0; k < op_info[op].operands; k++) l.operands.push_back(std::to_string(op * 10 + k));
        // priv's encoding adds its two values to the end word counted in op_info.
        at += 1 + op_info[op].operands + (op == OP_PRIV ? 2 : 0);
        lines.push_back(l);
    }
    lines.push_back({-1, {"56"}, at});  // no mnemonic: a raw word
    lines.push_back({OP_RET, {}, at + 1});
    // Gives the address of the instruction after the first one with that opcode, or 0 if none has
    // it.
    auto after = [&](int op) {
        for (size_t k = 0; k + 1 < lines.size(); k++)
            if (lines[k].op == op) return lines[k + 1].at;
        return 0;
    };
    std::string src = "program main\n";
    std::vector<std::string> expected = {"blk 1"};
    for (size_t k = 1; k < lines.size(); k++) {
        Line& l = lines[k];
        int32_t next = k + 1 < lines.size() ? lines[k + 1].at : 0;
        // jpf and case jump past ret and retv, so the code after those is still reached.
        if (l.op == OP_JPF) next = after(OP_RET);
        if (l.op == OP_CASE) next = after(OP_RETV);
        // These operands are addresses, which the listing shows with an L prefix.
        const bool addr = l.op == OP_JMP || l.op == OP_JPF || l.op == OP_CASE || l.op == OP_CASER ||
                          l.op == OP_CALL || l.op == OP_CLONE;
        if (addr) l.operands = {std::to_string(next)};
        std::string ops, shown;
        for (size_t j = 0; j < l.operands.size(); j++) {
            std::string sep = j ? ", " : " ";
            ops += sep + l.operands[j];
            shown += sep + (addr ? "L" : "") + l.operands[j];
        }
        // The entry without a mnemonic is written, and expected back, as a raw .word.
        const std::string mnemonic = l.op < 0 ? ".word" : op_info[l.op].name;
        src += mnemonic + ops + "\n";
        expected.push_back(mnemonic + shown);
    }

    kasm::Result r = kasm::assemble(src);
    ASSERT_TRUE(r.ok) << r.error;
    auto got = code_lines(kasm::disassemble(r.file));
    ASSERT_EQ(got.size(), expected.size());
    for (size_t k = 0; k < got.size(); k++) {
        EXPECT_EQ(got[k].first, lines[k].at) << expected[k];
        EXPECT_EQ(got[k].second, expected[k]);
    }
}

TEST(Disassembler, ListsSettingsTargetsAndBlocks) {
    kasm::Result r = kasm::assemble(R"(
.set timer+2 = 5
.set restore_type = 0
.local speed = 3
.set iloc_x = 10
.const iloc_x = tail + x
program main
    call helper
    fun signal
    ret
function helper type 7
    retv
tail:
)");
    ASSERT_TRUE(r.ok) << r.error;
    std::string l = kasm::disassemble(r.file);
    // No globals means code starts at 1597. speed makes public_len 46. Settings are listed by
    // name, as field names or as [index]. The call target gets an L label and a block comment.
    for (const char* want : {"stub = 602 bytes\n", "start_ip = 1597\n", "public_len = 46\n",
                             "iloc_len = 46\n", "imem_max = 524288\n", "\ntimer+2 = 5\n",
                             "\nrestore_type = 0\n", "\nx = 10\n", "\n[45] = 3\n",
                             "; program, block type 1\n1597: blk 1\n1599: call L1604\n",
                             "1601: fun signal\n", "L1604:\n; call target, block type 7, function\n1604: blk 7\n"})
        EXPECT_NE(l.find(want), std::string::npos) << want << "\nin\n" << l;
    EXPECT_EQ(l.find("text_z"), std::string::npos);  // defaults are not listed
}

std::vector<uint8_t> corrupt(std::vector<uint8_t> f, size_t at) {
    // Flips every bit of the one byte.
    f[at] ^= 0xFF;
    return f;
}

TEST(Disassembler, RefusesBrokenFiles) {
    const std::vector<int32_t> image(1700 - 9, 0);
    const int32_t good[10] = {0, 1597, 1650, 0, 0, 0, 46, 0, 1700, (1700 - 9) * 4};
    // Writes a file whose header equals good except for the one word given.
    auto with = [&](int k, int32_t v) {
        int32_t h[10];
        std::copy(good, good + 10, h);
        h[k] = v;
        return kasm::write_program(h, image);
    };
    const std::vector<uint8_t> ok = kasm::write_program(good, image);
    const struct {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"empty", {}},
        {"short", {'M', 'Z'}},
        {"stub byte", kasm::write_program(good, image, 'k')},
        {"header cut", std::vector<uint8_t>(ok.begin(), ok.begin() + 630)},
        {"zlib data", corrupt(ok, 602 + 40 + 5)},
        {"image cut", std::vector<uint8_t>(ok.begin(), ok.end() - 8)},
        {"image bigger than said", with(9, (1700 - 9) * 4 - 4)},
        {"image smaller than said", with(9, (1700 - 9) * 4 + 4)},
        {"negative image size", with(9, -4)},
        {"image size past memory", with(9, 0x7FFFFFF0)},
        {"negative private_len", with(5, -3)},
        {"empty record", with(6, 0)},
        {"image_end before the image", with(8, 3)},
        {"absurd max_processes", with(3, 0x7FFFFFFF)},
    };
    kasm::Program p;
    std::string error;
    // The unaltered file must still read, so the failures below come from the single change in
    // each case.
    ASSERT_TRUE(kasm::read_program(ok, p, error)) << error;
    for (const auto& c : cases) {
        EXPECT_FALSE(kasm::read_program(c.file, p, error)) << c.what;
        std::string l = kasm::disassemble(c.file);
        // A refused file lists as exactly one line starting with "error: ".
        EXPECT_EQ(l.rfind("error: ", 0), 0u) << c.what << ": " << l;
        EXPECT_EQ(l.find('\n'), l.size() - 1) << c.what << ": " << l;
    }
}

// Hostile code: every index is checked, every word decoded once.
TEST(Disassembler, SurvivesHostileCode) {
    const int32_t end = 1640;
    // Places the code at 1597 in an image ending at 1640, with the template in its last 45 words
    // and start_ip as given.
    auto listing = [&](std::vector<int32_t> code, int32_t start = 1597) {
        std::vector<int32_t> image(end - 9, 0);
        std::copy(code.begin(), code.end(), image.begin() + (1597 - 9));
        const int32_t h[10] = {0, start, end - 45, 0, 0, 0, 45, 0, end, (end - 9) * 4};
        return kasm::disassemble(kasm::write_program(h, image));
    };
    const struct {
        std::vector<int32_t> code;
        int32_t start;
        const char* want;
    } cases[] = {
        {{OP_JMP, 1597}, 1597, "L1597:\n; program\n1597: jmp L1597\n"},
        {{OP_JPF, -5, OP_CALL, INT32_MAX, OP_RET}, 1597, "1597: jpf -5\n1599: call 2147483647\n1601: ret\n"},
        {{OP_PRIV, 1500, 7}, 1597, "1597: .word 33, 1500  ; priv with a bad end\n"},
        {{OP_PRIV, 5000}, 1597, "priv with a bad end"},
        {{OP_PRIV, 1599, OP_RET}, 1597, "1597: priv\n1599: ret\n"},
        {{0x100 | OP_PUSH, 4, OP_RET}, 1597, "1597: push 4  ; word 257\n"},
        {{OP_JMP, end - 2}, 1597, "1638: nop\n1639: nop\n"},
        {{56, 0x7FFFFFFF, OP_RET}, 1597, "1597: .word 56\n1598: .word 2147483647\n1599: ret\n"},
        {{}, 9, "9: nop\n"},
        {{}, -1, "; start_ip lies outside the image\n"},
        {{}, end, "; start_ip lies outside the image\n"},
    };
    for (const auto& c : cases) {
        std::string l = listing(c.code, c.start);
        EXPECT_NE(l.find(c.want), std::string::npos) << c.want << "\nin\n" << l;
    }
    // An instruction whose operands run past the image.
    std::vector<int32_t> image(1600 - 9, 0);
    // push4 in the last word has its operands past the image, so it is shown as a raw word.
    image.back() = OP_PUSH4;
    const int32_t h[10] = {0, 1599, 1555, 0, 0, 0, 45, 0, 1600, (1600 - 9) * 4};
    EXPECT_NE(kasm::disassemble(kasm::write_program(h, image)).find("1599: .word 62  ; operands cut off"),
              std::string::npos);

    // Random images: must finish without touching anything outside.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; round++) {
        std::vector<int32_t> code(40);
        for (int32_t& w : code)
            w = rng() % 3 ? int32_t(rng() % 130) : int32_t(1597 + rng() % 50) - int32_t(rng() % 2) * 3000;
        EXPECT_NE(listing(code).find("; code"), std::string::npos);
    }
}

std::string run(const std::string& cmd, int& status) {
    std::string out;
    // stderr is merged into the captured output, and the exit status comes from pclose.
    FILE* f = popen((cmd + " 2>&1").c_str(), "r");
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    status = pclose(f);
    return out;
}

TEST(Tools, AssembleAndListFromTheCommandLine) {
    const std::string dir = ::testing::TempDir();
    std::string src = __FILE__;
    // The sample program sits in the programs directory next to this test file.
    src = src.substr(0, src.find_last_of('/')) + "/programs/counter.kasm";
    const std::string prg = dir + "/kor_asm_counter.prg";
    int status = 0;
    run(std::string(KOR_ASM_BINARY) + " " + src + " -o " + prg, status);
    ASSERT_EQ(status, 0);
    std::string listing = run(std::string(KOR_DIS_BINARY) + " " + prg, status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(listing.find("call L"), std::string::npos) << listing;

    const std::string bad = dir + "/kor_asm_bad.kasm";
    std::ofstream(bad) << "program main\n  push\n";
    std::string err = run(std::string(KOR_ASM_BINARY) + " " + bad + " -o " + dir + "/kor_asm_bad.prg", status);
    EXPECT_NE(status, 0);
    EXPECT_NE(err.find(bad + ":2: push takes 1 operand(s), not 0"), std::string::npos) << err;

    // Handed a source text, the disassembler must exit with a failure status.
    run(std::string(KOR_DIS_BINARY) + " " + bad, status);  // source text is no program file
    EXPECT_NE(status, 0);
}

}  // namespace
