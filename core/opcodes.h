// The virtual machine's instruction set: one row per opcode with the
// mnemonic the assembler and disassembler use and the number of operand
// words that follow the instruction word. The interpreter, the assembler
// and the disassembler all read this one table.
#pragma once
#include <cstdint>

namespace kor {

enum Op : uint8_t {
    OP_NOP = 0, OP_PUSH = 1, OP_ASI = 2, OP_OR = 3, OP_XOR = 4, OP_AND = 5,
    OP_EQ = 6, OP_NE = 7, OP_GT = 8, OP_LT = 9, OP_LE = 10, OP_GE = 11,
    OP_ADD = 12, OP_SUB = 13, OP_MUL = 14, OP_DIV = 15, OP_MOD = 16,
    OP_NEG = 17, OP_PTR = 18, OP_NOT = 19, OP_AID = 20, OP_PID = 21,
    OP_SKIP = 22, OP_JMP = 23, OP_JPF = 24, OP_FUN = 25, OP_CALL = 26,
    OP_RET = 27, OP_POP = 28, OP_FRAME = 29, OP_NPAR = 30, OP_PAR = 31,
    OP_BLK = 32, OP_PRIV = 33, OP_CASE = 34, OP_CASER = 35, OP_SHR = 36,
    OP_SHL = 37, OP_INC = 38, OP_POSTINC = 39, OP_DEC = 40, OP_POSTDEC = 41,
    OP_ADDASI = 42, OP_SUBASI = 43, OP_MULASI = 44, OP_DIVASI = 45,
    OP_MODASI = 46, OP_ANDASI = 47, OP_ORASI = 48, OP_XORASI = 49,
    OP_SHRASI = 50, OP_SHLASI = 51, OP_IPRIV = 52, OP_RETV = 53,
    OP_CLONE = 54, OP_FRAMEP = 55,
    OP_PUSH2 = 60, OP_PUSH3 = 61, OP_PUSH4 = 62, OP_ASIPOP = 63,
    OP_LEAL = 64, OP_PUSHG = 65, OP_LDL = 66, OP_PUSHL = 67, OP_PARL = 68,
    OP_IDX = 69, OP_FUNP = 70, OP_ADDC = 71, OP_LDO = 72, OP_MULC = 73,
    OP_MADD = 74, OP_STC = 75, OP_SUBC = 76, OP_DIVC = 77,
    OP_LDB = 78, OP_ASIB = 79, OP_INCB = 80, OP_POSTINCB = 81, OP_DECB = 82,
    OP_POSTDECB = 83, OP_ADDASIB = 84, OP_SUBASIB = 85, OP_MULASIB = 86,
    OP_DIVASIB = 87, OP_MODASIB = 88, OP_ANDASIB = 89, OP_ORASIB = 90,
    OP_XORASIB = 91, OP_SHRASIB = 92, OP_SHLASIB = 93, OP_PARB = 94,
    OP_STRASI = 95, OP_STRPAD = 96, OP_STRADD = 97, OP_STRCAT = 98,
    OP_STRSUB = 99, OP_STRSUBASI = 100, OP_STRLEN = 101, OP_STREQ = 102,
    OP_STRNE = 103, OP_STRGT = 104, OP_STRLT = 105, OP_STRLE = 106,
    OP_STRGE = 107, OP_PARS = 108,
    OP_LDW = 109, OP_ASIW = 110, OP_INCW = 111, OP_POSTINCW = 112,
    OP_DECW = 113, OP_POSTDECW = 114, OP_ADDASIW = 115, OP_SUBASIW = 116,
    OP_MULASIW = 117, OP_DIVASIW = 118, OP_MODASIW = 119, OP_ANDASIW = 120,
    OP_ORASIW = 121, OP_XORASIW = 122, OP_SHRASIW = 123, OP_SHLASIW = 124,
    OP_PARW = 125,
};

struct OpInfo {
    const char* name;  // nullptr: a do-nothing opcode without a mnemonic
    int operands;      // operand words after the instruction word
};

constexpr int op_count = 126;  // 126..255 do nothing, like 0 and 56..59

// Opcode 33 (`priv`) is followed by its end address and then inline data
// words up to that address; its row counts only the end address.
extern const OpInfo op_info[op_count];

inline OpInfo op_row(int op) {
    return op >= 0 && op < op_count ? op_info[op] : OpInfo{nullptr, 0};
}

}  // namespace kor
