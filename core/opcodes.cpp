/*
 * The instruction table gives one row per opcode value from 0 to 125, in value order, each with a
 * mnemonic and the count of operand words after the instruction word. op_row reads a row by value
 * and returns a nameless, operand-free row for values outside it.
 */
#include "core/opcodes.h"

namespace kor {

// A row's position is its opcode, so rows must stay in Op enum order. The four null rows keep
// push2 at 60. A new opcode needs its row at its value and a larger op_count, because rows left
// out at the end become null-named with no operands.
const OpInfo op_info[op_count] = {
    {"nop", 0},      {"push", 1},     {"asi", 0},      {"or", 0},
    {"xor", 0},      {"and", 0},      {"eq", 0},       {"ne", 0},
    {"gt", 0},       {"lt", 0},       {"le", 0},       {"ge", 0},
    {"add", 0},      {"sub", 0},      {"mul", 0},      {"div", 0},
    {"mod", 0},      {"neg", 0},      {"ptr", 0},      {"not", 0},
    {"aid", 0},      {"pid", 0},      {"skip", 1},     {"jmp", 1},
    {"jpf", 1},      {"fun", 1},      {"call", 1},     {"ret", 0},
    {"pop", 0},      {"frame", 0},    {"npar", 1},     {"par", 0},
    {"blk", 1},      {"priv", 1},     {"case", 1},     {"caser", 1},
    {"shr", 0},      {"shl", 0},      {"inc", 0},      {"postinc", 0},
    {"dec", 0},      {"postdec", 0},  {"addasi", 0},   {"subasi", 0},
    {"mulasi", 0},   {"divasi", 0},   {"modasi", 0},   {"andasi", 0},
    {"orasi", 0},    {"xorasi", 0},   {"shrasi", 0},   {"shlasi", 0},
    {"ipriv", 1},    {"retv", 0},     {"clone", 1},    {"framep", 0},
    {nullptr, 0},    {nullptr, 0},    {nullptr, 0},    {nullptr, 0},
    {"push2", 2},    {"push3", 3},    {"push4", 4},    {"asipop", 0},
    {"leal", 1},     {"pushg", 1},    {"ldl", 0},      {"pushl", 1},
    {"parl", 1},     {"idx", 0},      {"funp", 1},     {"addc", 1},
    {"ldo", 1},      {"mulc", 1},     {"madd", 1},     {"stc", 1},
    {"subc", 1},     {"divc", 1},     {"ldb", 0},      {"asib", 0},
    {"incb", 0},     {"postincb", 0}, {"decb", 0},     {"postdecb", 0},
    {"addasib", 0},  {"subasib", 0},  {"mulasib", 0},  {"divasib", 0},
    {"modasib", 0},  {"andasib", 0},  {"orasib", 0},   {"xorasib", 0},
    {"shrasib", 0},  {"shlasib", 0},  {"parb", 0},     {"strasi", 0},
    {"strpad", 0},   {"stradd", 0},   {"strcat", 0},   {"strsub", 0},
    {"strsubasi", 0}, {"strlen", 0},  {"streq", 0},    {"strne", 0},
    {"strgt", 0},    {"strlt", 0},    {"strle", 0},    {"strge", 0},
    {"pars", 0},     {"ldw", 0},      {"asiw", 0},     {"incw", 0},
    {"postincw", 0}, {"decw", 0},     {"postdecw", 0}, {"addasiw", 0},
    {"subasiw", 0},  {"mulasiw", 0},  {"divasiw", 0},  {"modasiw", 0},
    {"andasiw", 0},  {"orasiw", 0},   {"xorasiw", 0},  {"shrasiw", 0},
    {"shlasiw", 0},  {"parw", 0},
};

}  // namespace kor
