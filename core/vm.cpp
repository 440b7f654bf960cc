// The interpreter loop. One dispatch per instruction through a table of
// labels; ip and sp live in locals while code runs and go back to the
// globals around every call out (built-ins, process removal).
//
// Bad code never leaves the engine's storage: every mem access goes
// through M / MB / MW (outside: reads 0, writes dropped), the stack is
// checked at each instruction, and an ip outside the image or an sp
// outside the stack ends the run with status 26. A quotient or remainder
// by 0 gives 0, and the most negative value divided by -1 wraps to itself.
//
// Fused shapes. Compiled code spends most of its instructions on a few
// short shapes that start with a value pushed (push, leal, pushg, pushl)
// and used at once:
//   value, value, compare, jpf [, jmp]   the test of a loop or an if
//   value, value, op-assign [, pop]      x += y;
//   value, value, asipop                 x = y;
//   value, value, binary operator        x >> 2, x & 15
//   value, value, ptr/addc/ldo/mulc/subc/divc   s, x * 3
//   value, compare, jpf [, jmp]          a test against the value below
//   value, inc/dec [, pop [, jmp]]       i++; and the jump back of a loop
//   value, binary operator               the value below op x
//   value, ptr/addc/ldo/mulc/subc/divc
//   value, op-assign [, pop]             into the address below
//   value, asipop                        into the address below
// Each value instruction runs its shape as one step, with a handler made
// for its own kind of value (and the second value's kind, the comparison,
// the common binary operators and the step). Which shape follows is
// remembered in a hint, one byte per mem word, found the first time the
// instruction runs there. mem stays the only copy of the code: a hint only
// chooses the handler, which compares the shape's opcode words with mem on
// every run and reads its operands from mem, so a store into code shows at
// once (a mismatch finds the shape anew), and a jump into the middle of a
// shape runs from there with that word's own hint. Words after a store
// inside a shape (its pop, its jmp) are read after the store. A shape
// leaves ip, sp, the stack slots (also those above sp), mem, the
// scheduler's notes and the budget as its instructions one by one would,
// and is taken only where none of its instructions could fail the ip and
// sp checks; elsewhere the value instruction runs alone and the next ones
// look for themselves. The optional last instruction of a shape (the pop,
// the jmp) is checked there like any other. A plain op-assign (after
// other instructions) takes its pop the same way.
//
// Where code may run and where shapes may start are read from memory, one
// compare each, so that GCC keeps more registers for the rest of this very
// large function. (The size of mem and the process area stay in locals:
// read from memory after each store into mem, they made the loops slower.)
#include "core/vm.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/builtins.h"
#include "core/stop.h"
#include "core/mem.h"
#include "core/opcodes.h"
#include "core/scheduler.h"
#include "core/strings.h"

namespace kor {

int32_t pila_store[pila_margin + pila_len + pila_margin];
int32_t ip, sp, id, id2, ide, id_old, procesos;
int64_t jump_budget = INT64_MAX;
bool vm_fusion = true;

namespace {
// What a new process costs of the budget: a record's worth of work.
constexpr int64_t call_cost = 16;
}  // namespace

namespace {
int32_t pila_sink;
// Limits of the running code (see nucleo_exec). Kept in memory, not in
// the loop's registers: one compare with a memory operand costs as little.
uint32_t code_limit, fuse_limit;
}

int32_t& P(int32_t i) {
    if (static_cast<uint32_t>(i) < static_cast<uint32_t>(pila_len)) return pila[i];
    return pila_sink = 0;
}

namespace {

// Wrap-around arithmetic without undefined behaviour.
inline int32_t wrap(uint32_t v) { return static_cast<int32_t>(v); }
inline int32_t add32(int32_t a, int32_t b) { return wrap(uint32_t(a) + uint32_t(b)); }
inline int32_t sub32(int32_t a, int32_t b) { return wrap(uint32_t(a) - uint32_t(b)); }
inline int32_t mul32(int32_t a, int32_t b) { return wrap(uint32_t(a) * uint32_t(b)); }
inline int32_t div32(int32_t a, int32_t b) {
    if (b == 0) return 0;
    if (b == -1) return wrap(0u - uint32_t(a));
    return a / b;
}
inline int32_t mod32(int32_t a, int32_t b) { return b == 0 || b == -1 ? 0 : a % b; }
inline int32_t shr32(int32_t a, int32_t s) { return a >> (s & 31); }
inline int32_t shl32(int32_t a, int32_t s) { return wrap(uint32_t(a) << (s & 31)); }

// Comparison opcodes 6..11 (eq ne gt lt le ge): bit 0, 1 or 2 of each mask
// answers for a < b, a = b, a > b.
[[gnu::always_inline]] inline int32_t compare(uint32_t op, int32_t a, int32_t b) {
    static constexpr uint8_t answers[8] = {2, 5, 4, 1, 3, 6};
    int order = (a > b) - (a < b) + 1;
    return (answers[(op - OP_EQ) & 7] >> order) & 1;
}

// The binary operators 3..16, 36 and 37: N op T.
[[gnu::always_inline]] inline int32_t binary(uint32_t op, int32_t a, int32_t b) {
    switch (op) {
    case OP_OR: return a | b;
    case OP_XOR: return a ^ b;
    case OP_AND: return a & b;
    case OP_ADD: return add32(a, b);
    case OP_SUB: return sub32(a, b);
    case OP_MUL: return mul32(a, b);
    case OP_DIV: return div32(a, b);
    case OP_MOD: return mod32(a, b);
    case OP_SHR: return shr32(a, b);
    case OP_SHL: return shl32(a, b);
    default: return compare(op, a, b);
    }
}

// The assignments with an operator 42..51: the word w combined with t.
[[gnu::always_inline]] inline int32_t compound(uint32_t op, int32_t w, int32_t t) {
    switch (op) {
    case OP_ADDASI: return add32(w, t);
    case OP_SUBASI: return sub32(w, t);
    case OP_MULASI: return mul32(w, t);
    case OP_DIVASI: return div32(w, t);
    case OP_MODASI: return mod32(w, t);
    case OP_ANDASI: return w & t;
    case OP_ORASI: return w | t;
    case OP_XORASI: return w ^ t;
    case OP_SHRASI: return shr32(w, t);
    default: return shl32(w, t);
    }
}

inline bool is_binary(uint32_t op) {
    constexpr uint64_t ops = 0x1FFF8 | uint64_t{3} << 36;  // 3..16, 36, 37
    return op < 64 && (ops >> op & 1);
}
// The binary operators with handlers of their own, in this order; the
// others share one more.
constexpr int binop_count = 9;
inline int binop_index(uint32_t op) {
    switch (op) {
    case OP_ADD: return 0;
    case OP_SUB: return 1;
    case OP_MUL: return 2;
    case OP_AND: return 3;
    case OP_OR: return 4;
    case OP_XOR: return 5;
    case OP_SHR: return 6;
    case OP_SHL: return 7;
    default: return 8;
    }
}
inline bool is_compound(uint32_t op) { return op - OP_ADDASI <= uint32_t{OP_SHLASI - OP_ADDASI}; }
inline bool is_unary(uint32_t op) {
    return op == OP_PTR || op == OP_ADDC || op == OP_LDO || op == OP_MULC || op == OP_SUBC ||
           op == OP_DIVC;
}

// Value instruction, then ptr, addc, ldo, mulc, subc or divc (operand k).
inline int32_t unary(uint32_t op, int32_t v, int32_t k) {
    switch (op) {
    case OP_PTR: return M(v);
    case OP_ADDC: return add32(v, k);
    case OP_LDO: return M(add32(v, k));
    case OP_MULC: return mul32(v, k);
    case OP_SUBC: return sub32(v, k);
    default: return div32(v, k);
    }
}

// A store into field k of the running process that leaves the turn order
// as it was (see note_record_store).
inline bool quiet_field(int32_t k) {
    constexpr uint32_t noisy = 1u << _status | 1u << _executed | 1u << _priority;
    uint32_t u = static_cast<uint32_t>(k);
    return u < static_cast<uint32_t>(iloc_len) && (u >= 32 || !(noisy >> u & 1));
}

// Two words in a row, as one compare.
inline bool pair_at(const int32_t* w, int32_t first, int32_t second) {
    static_assert(std::endian::native == std::endian::little);
    uint64_t both;
    std::memcpy(&both, w, 8);
    return both == (uint64_t{static_cast<uint32_t>(second)} << 32 | static_cast<uint32_t>(first));
}

// The shapes that follow a value instruction, as hints: one byte per mem
// word, made the first time a value instruction runs there and checked
// against the words each time it is used. Tests come in kinds of second
// value (push, pushl, pushg) times the six comparisons.
enum Shape : uint8_t {
    shape_unknown, shape_none,
    shape_test,                      // value, compare, jpf: + kind * 6 + comparison
    shape_opasi = shape_test + 18,   // value, op-assign: + kind * 3 + (add, sub, other)
    shape_assign2 = shape_opasi + 9, // value, asipop: + kind
    shape_binary2 = shape_assign2 + 3, // value, binary operator: + kind * binop_count + operator
    shape_unary2 = shape_binary2 + 3 * binop_count, // value, ptr/addc/...: + kind
    shape_test1 = shape_unary2 + 3,  // compare, jpf: + comparison
    shape_step = shape_test1 + 6,    // inc, postinc, dec, postdec: + which
    shape_binary = shape_step + 4,   // binary operator: + operator
    shape_unary = shape_binary + binop_count, shape_compound, shape_assign,
    shape_count
};

// The shape after the value instruction at `at`; none past `limit`, where
// one of its instructions could stand outside the code checks.
uint8_t shape_at(const int32_t* m, uint32_t at, uint32_t limit) {
    if (at >= limit) return shape_none;
    uint32_t w2 = static_cast<uint32_t>(m[at + 2]), w3 = static_cast<uint32_t>(m[at + 3]);
    uint32_t w4 = static_cast<uint32_t>(m[at + 4]), w5 = static_cast<uint32_t>(m[at + 5]);
    int kind = w2 == OP_PUSH ? 0 : w2 == OP_PUSHL ? 1 : w2 == OP_PUSHG ? 2 : -1;
    auto comparison = [](uint32_t op) { return op - OP_EQ <= uint32_t{OP_GE - OP_EQ}; };
    if (kind >= 0) {
        if (comparison(w4) && w5 == OP_JPF) return shape_test + kind * 6 + (w4 - OP_EQ);
        if (is_compound(w4))
            return shape_opasi + kind * 3 + (w4 == OP_ADDASI ? 0 : w4 == OP_SUBASI ? 1 : 2);
        if (w4 == OP_ASIPOP) return shape_assign2 + kind;
        if (is_binary(w4)) return shape_binary2 + kind * binop_count + binop_index(w4);
        if (is_unary(w4)) return shape_unary2 + kind;
        return shape_none;
    }
    if (comparison(w2) && w3 == OP_JPF) return shape_test1 + (w2 - OP_EQ);
    if (w2 - OP_INC <= uint32_t{OP_POSTDEC - OP_INC}) return shape_step + (w2 - OP_INC);
    if (is_binary(w2)) return shape_binary + binop_index(w2);
    if (is_unary(w2)) return shape_unary;
    if (is_compound(w2)) return shape_compound;
    if (w2 == OP_ASIPOP) return shape_assign;
    return shape_none;
}

// The hints for the program in mem, made anew for another program or a
// change of vm_fusion. They start as zero pages (shape_unknown), so only
// the pages where code runs take memory.
uint8_t* shape_hints() {
    static uint8_t* hints = nullptr;
    static const int32_t* made_for = nullptr;
    static int32_t made_words = 0;
    static bool made_fused = false;
    if (!hints || made_for != mem || made_words != mem_words || made_fused != vm_fusion) {
        std::free(hints);
        hints = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(mem_words), 1));
        if (!hints) exer("no memory for the interpreter");
        made_for = mem;
        made_words = mem_words;
        made_fused = vm_fusion;
    }
    return hints;
}

// Compound assignment on a byte (mask 255) or a half (mask 65535): the
// stored value as an unsigned number combined with the right operand.
inline uint32_t small_op(int op, uint32_t v, int32_t t, uint32_t mask) {
    switch (op) {
    case 0: return v + uint32_t(t);
    case 1: return v - uint32_t(t);
    case 2: return v * uint32_t(t);
    case 3: return (uint32_t(t) & mask) ? v / (uint32_t(t) & mask) : 0;
    case 4: return (uint32_t(t) & mask) ? v % (uint32_t(t) & mask) : 0;
    case 5: return v & uint32_t(t);
    case 6: return v | uint32_t(t);
    case 7: return v ^ uint32_t(t);
    case 8: return v >> (t & 31);
    default: return v << (t & 31);
    }
}

// A value taken as a byte or 16-bit parameter: a character as is, a string
// index gives its first byte or half, anything else its low bits.
inline uint32_t small_param(int32_t v, bool half) {
    if (v >= 0 && v <= 255) return uint32_t(v);
    if (v >= 256 && v <= imem_max + 1031)
        return half ? MW(half_addr(v, 0)) : MB(byte_addr(v, 0));
    return half ? uint32_t(v) & 0xFFFF : uint32_t(v) & 0xFF;
}

// First free record for a new process: the first with status 0 from
// id_start, or the one after id_end, which must fit in the program memory.
[[gnu::always_inline]] inline int32_t new_slot(bool packed) {
    int64_t slot = id_end + int64_t{iloc_len};
    if (!packed) {
        for (int64_t r = id_start; r <= id_end; r += iloc_len)
            if (M(static_cast<int32_t>(r) + _status) == 0) {
                slot = r;
                break;
            }
    }
    if (slot > id_end) {
        if (slot > int64_t{imem_max} - iloc_len) exer("no room for a process");
        id_end = static_cast<int32_t>(slot);
    }
    return static_cast<int32_t>(slot);
}

// Copies n words inside mem (a record from the template or another record).
[[gnu::always_inline]] inline void copy_words(int32_t dst, int32_t src, int32_t n) {
    auto inside = [](int64_t at, int64_t len) { return at >= 0 && at + len <= mem_words; };
    if (n > 0 && inside(dst, n) && inside(src, n)) {
        std::memmove(mem + dst, mem + src, static_cast<size_t>(n) * 4);
        return;
    }
    for (int32_t k = 0; k < n; k++) M(add32(dst, k)) = M(add32(src, k));
}

}  // namespace

void nucleo_exec() {
    static void* const table[256] = {
#define L(n) &&op_##n
        L(0), L(1), L(2), L(3), L(4), L(5), L(6), L(7), L(8), L(9), L(10), L(11),
        L(12), L(13), L(14), L(15), L(16), L(17), L(18), L(19), L(20), L(21), L(22),
        L(23), L(24), L(25), L(26), L(27), L(28), L(29), L(30), L(31), L(32), L(33),
        L(34), L(35), L(36), L(37), L(38), L(39), L(40), L(41), L(42), L(43), L(44),
        L(45), L(46), L(47), L(48), L(49), L(50), L(51), L(52), L(53), L(54), L(55),
        L(0), L(0), L(0), L(0), L(60), L(61), L(62), L(63), L(64), L(65), L(66),
        L(67), L(68), L(69), L(70), L(71), L(72), L(73), L(74), L(75), L(76), L(77),
        L(78), L(79), L(80), L(81), L(82), L(83), L(84), L(85), L(86), L(87), L(88),
        L(89), L(90), L(91), L(92), L(93), L(94), L(95), L(96), L(97), L(98), L(99),
        L(100), L(101), L(102), L(103), L(104), L(105), L(106), L(107), L(108),
        L(109), L(110), L(111), L(112), L(113), L(114), L(115), L(116), L(117),
        L(118), L(119), L(120), L(121), L(122), L(123), L(124), L(125),
#define L10 L(0), L(0), L(0), L(0), L(0), L(0), L(0), L(0), L(0), L(0)
        L10, L10, L10, L10, L10, L10, L10, L10, L10, L10, L10, L10, L10,  // 126..255
#undef L10
#undef L
    };
    static_assert(sizeof table / sizeof table[0] == 256);
    // What each value instruction runs for each hint (see Shape).
#define FOR_CMPS(X, ...)                                                        \
    X(__VA_ARGS__, EQ, ==) X(__VA_ARGS__, NE, !=) X(__VA_ARGS__, GT, >)         \
    X(__VA_ARGS__, LT, <) X(__VA_ARGS__, LE, <=) X(__VA_ARGS__, GE, >=)
#define TEST_LABEL(K1, K2, CMP, REL) &&test_##K1##K2##_##CMP,
#define TEST1_LABEL(K1, CMP, REL) &&test1_##K1##_##CMP,
#define FOR_BINOPS(X, ...)                                                      \
    X(__VA_ARGS__, ADD, add32(a, b)) X(__VA_ARGS__, SUB, sub32(a, b))           \
    X(__VA_ARGS__, MUL, mul32(a, b)) X(__VA_ARGS__, AND, a & b)                 \
    X(__VA_ARGS__, OR, a | b) X(__VA_ARGS__, XOR, a ^ b)                        \
    X(__VA_ARGS__, SHR, shr32(a, b)) X(__VA_ARGS__, SHL, shl32(a, b))
#define BINARY2_LABEL(K1, K2, NAME, EXPR) &&binary2_##K1##K2##_##NAME,
#define BINARY2_LABELS(K1, K2) FOR_BINOPS(BINARY2_LABEL, K1, K2) &&binary2_##K1##K2##_ANY,
#define BINARY_LABEL(K1, NAME, EXPR) &&binary_##K1##_##NAME,
#define SHAPE_TABLE(K1)                                                              \
    {                                                                                \
        &&decode_##K1, &&alone_##K1,                                                 \
        FOR_CMPS(TEST_LABEL, K1, Push) FOR_CMPS(TEST_LABEL, K1, Pushl) FOR_CMPS(TEST_LABEL, K1, Pushg) \
        &&opasi_##K1##Push##_ADD, &&opasi_##K1##Push##_SUB, &&opasi_##K1##Push##_ANY,               \
        &&opasi_##K1##Pushl##_ADD, &&opasi_##K1##Pushl##_SUB, &&opasi_##K1##Pushl##_ANY,               \
        &&opasi_##K1##Pushg##_ADD, &&opasi_##K1##Pushg##_SUB, &&opasi_##K1##Pushg##_ANY,               \
        &&assign2_##K1##Push, &&assign2_##K1##Pushl, &&assign2_##K1##Pushg,          \
        BINARY2_LABELS(K1, Push) BINARY2_LABELS(K1, Pushl) BINARY2_LABELS(K1, Pushg)  \
        &&unary2_##K1##Push, &&unary2_##K1##Pushl, &&unary2_##K1##Pushg,             \
        FOR_CMPS(TEST1_LABEL, K1)                                                    \
        &&step_##K1##_INC, &&step_##K1##_POSTINC, &&step_##K1##_DEC, &&step_##K1##_POSTDEC, \
        FOR_BINOPS(BINARY_LABEL, K1) &&binary_##K1##_ANY,                            \
        &&unary_##K1, &&compound_##K1, &&assign_##K1,                                \
    }
    static void* const shapes_Push[] = SHAPE_TABLE(Push);
    static void* const shapes_Pushl[] = SHAPE_TABLE(Pushl);
    static void* const shapes_Pushg[] = SHAPE_TABLE(Pushg);
    static void* const shapes_Leal[] = SHAPE_TABLE(Leal);
    static_assert(std::size(shapes_Push) == shape_count && std::size(shapes_Leal) == shape_count);

    // The registers and the storage live in locals: stores into mem or pila
    // cannot change them, so the compiler keeps them in machine registers.
    // Wide ip and sp: no sign extension when they index.
    intptr_t lip = ip, lsp = sp;
    int32_t lid = id;
    int32_t* const lmem = mem;
    int32_t* const stk = pila;
    const uint32_t words = static_cast<uint32_t>(mem_words);
    // Where process records may lie, for the stores that tell the scheduler.
    const uint32_t area_lo = static_cast<uint32_t>(id_init);
    const uint32_t area_len = static_cast<uint32_t>(imem_max) - area_lo;
    // Operands ip+1..ip+4 of an instruction at an ip below this are inside mem.
    code_limit = words - 8;
    // Every instruction of a shape that starts below this starts below
    // code_limit; 0 runs every instruction on its own.
    fuse_limit = vm_fusion ? code_limit - 6 : 0;
    uint8_t* const hints = shape_hints();

#define MEM(i) (static_cast<uint32_t>(i) < words ? lmem[static_cast<uint32_t>(i)] : mem_slow(i))
#define SYNC() (ip = static_cast<int32_t>(lip), sp = static_cast<int32_t>(lsp), id = lid)
#define RELOAD() (lip = ip, lsp = sp, lid = id)
#define NEXT()                                                                        \
    do {                                                                              \
        if (static_cast<uint32_t>(lip) >= code_limit) goto bad_state;                 \
        if (static_cast<uint32_t>(lsp) >= static_cast<uint32_t>(pila_len))            \
            goto bad_state;                                                           \
        goto* table[lmem[lip] & 255];                                                  \
    } while (0)
// After a shape that leaves sp where one of its own checks found it good.
#define NEXT_SP_OK()                                                                  \
    do {                                                                              \
        if (static_cast<uint32_t>(lip) >= code_limit) goto bad_state;                 \
        goto* table[lmem[lip] & 255];                                                  \
    } while (0)
#define A (lmem[lip + 1])
#define T (stk[lsp])
#define N (stk[lsp - 1])
#define NN (stk[lsp - 2])
#define BIN(expr) { N = (expr); lsp--; lip++; NEXT(); }
#define FIELD(f) MEM(add32(lid, (f)))
// Stores that may change which process runs next tell the scheduler.
#define STORE(a)                                                               \
    do {                                                                       \
        if (static_cast<uint32_t>(a) - area_lo < area_len) note_record_store((a), lid); \
    } while (0)
// A jump back spends one unit of the budget (bounded runs under a fuzzer).
#define JUMP(target)                                                   \
    do {                                                               \
        intptr_t to = (target);                                        \
        if (to <= lip && --jump_budget < 0) goto out_of_budget;        \
        lip = to;                                                      \
    } while (0)
#define STORE_BYTE(b) STORE(static_cast<int32_t>((b) >> 2))
// ---- fused shapes ----
// The four value instructions, as the first (K1) or second (K2) of a shape.
#define VAL_Push(x) (x)
#define VAL_Pushl(x) MEM(add32(lid, (x)))
#define VAL_Pushg(x) MEM(x)
#define VAL_Leal(x) add32(lid, (x))
#define OPC_Push OP_PUSH
#define OPC_Pushl OP_PUSHL
#define OPC_Pushg OP_PUSHG
// Stores through the first value. Through leal k they land in the running
// process's own field k, which tells the scheduler only for a few fields.
#define STORE_Push(a) STORE(a)
#define STORE_Pushl(a) STORE(a)
#define STORE_Pushg(a) STORE(a)
#define STORE_Leal(a)                                                           \
    do {                                                                        \
        if (!quiet_field(A)) STORE(a);                                          \
    } while (0)
// The shape's words are still those its hint was made from (else decode
// again), and the two stack slots above sp take its pushes (else the first
// instruction runs alone and the next ones check for themselves).
#define ROOM(K1, words_ok)                                                      \
    if (!(words_ok)) goto decode_##K1;                                          \
    if (lsp >= pila_len - 2) goto alone_##K1
// A jmp after a test that held (the loop's way back) runs in the same step.
#define JMP_AFTER_TEST()                                                        \
    do {                                                                        \
        if (static_cast<uint32_t>(lip) < code_limit && lmem[lip] == OP_JMP) JUMP(A); \
    } while (0)
// value, value, compare, jpf [, jmp]
#define SHAPE_TEST(K1, K2, CMP, REL)                                            \
    test_##K1##K2##_##CMP: {                                                    \
        ROOM(K1, lmem[lip + 2] == OPC_##K2 && pair_at(lmem + lip + 4, OP_##CMP, OP_JPF)); \
        int32_t a = VAL_##K1(A), b = VAL_##K2(lmem[lip + 3]);                   \
        int32_t r = a REL b;                                                    \
        stk[lsp + 1] = r;                                                       \
        stk[lsp + 2] = b;                                                       \
        lip += 5;                                                               \
        if (r) {                                                                \
            lip += 2;                                                           \
            JMP_AFTER_TEST();                                                   \
        } else {                                                                \
            JUMP(A);                                                            \
        }                                                                       \
        NEXT_SP_OK();                                                           \
    }
// address, value, op-assign [, pop]: the pop word is read after the store
#define SHAPE_OPASI_ONE(K1, K2, NAME, OP_OK, EXPR)                              \
    opasi_##K1##K2##_##NAME: {                                                  \
        ROOM(K1, lmem[lip + 2] == OPC_##K2 && (OP_OK));                         \
        int32_t a = VAL_##K1(A), b = VAL_##K2(lmem[lip + 3]);                   \
        STORE_##K1(a);                                                          \
        int32_t& w = MEM(a);                                                    \
        w = (EXPR);                                                             \
        stk[lsp + 1] = w;                                                       \
        stk[lsp + 2] = b;                                                       \
        lsp++;                                                                  \
        lip += 5;                                                               \
        if (lmem[lip] == OP_POP) {                                              \
            lsp--;                                                              \
            lip++;                                                              \
        }                                                                       \
        NEXT_SP_OK();                                                           \
    }
#define SHAPE_OPASI(K1, K2)                                                     \
    SHAPE_OPASI_ONE(K1, K2, ADD, lmem[lip + 4] == OP_ADDASI, add32(w, b))       \
    SHAPE_OPASI_ONE(K1, K2, SUB, lmem[lip + 4] == OP_SUBASI, sub32(w, b))       \
    SHAPE_OPASI_ONE(K1, K2, ANY, is_compound(lmem[lip + 4]), compound(lmem[lip + 4], w, b))
// address, value, asipop
#define SHAPE_ASSIGN2(K1, K2)                                                   \
    assign2_##K1##K2: {                                                         \
        ROOM(K1, lmem[lip + 2] == OPC_##K2 && lmem[lip + 4] == OP_ASIPOP);      \
        int32_t a = VAL_##K1(A), b = VAL_##K2(lmem[lip + 3]);                   \
        STORE_##K1(a);                                                          \
        MEM(a) = b;                                                             \
        stk[lsp + 1] = a;                                                       \
        stk[lsp + 2] = b;                                                       \
        lip += 5;                                                               \
        NEXT_SP_OK();                                                           \
    }
// value, value, binary operator: one handler per common operator, one
// for the others
#define SHAPE_BINARY2_OP(K1, K2, NAME, EXPR)                                    \
    binary2_##K1##K2##_##NAME: {                                                \
        ROOM(K1, lmem[lip + 2] == OPC_##K2 && lmem[lip + 4] == OP_##NAME);      \
        int32_t a = VAL_##K1(A), b = VAL_##K2(lmem[lip + 3]);                   \
        stk[++lsp] = (EXPR);                                                    \
        stk[lsp + 1] = b;                                                       \
        lip += 5;                                                               \
        NEXT_SP_OK();                                                           \
    }
#define SHAPE_BINARY2(K1, K2)                                                   \
    FOR_BINOPS(SHAPE_BINARY2_OP, K1, K2)                                        \
    binary2_##K1##K2##_ANY: {                                                   \
        uint32_t op = static_cast<uint32_t>(lmem[lip + 4]);                     \
        ROOM(K1, lmem[lip + 2] == OPC_##K2 && is_binary(op));                   \
        int32_t a = VAL_##K1(A), b = VAL_##K2(lmem[lip + 3]);                   \
        stk[++lsp] = binary(op, a, b);                                          \
        stk[lsp + 1] = b;                                                       \
        lip += 5;                                                               \
        NEXT_SP_OK();                                                           \
    }
// value, value, then an instruction on the top only
#define SHAPE_UNARY2(K1, K2)                                                    \
    unary2_##K1##K2: {                                                          \
        uint32_t op = static_cast<uint32_t>(lmem[lip + 4]);                     \
        ROOM(K1, lmem[lip + 2] == OPC_##K2 && is_unary(op));                    \
        int32_t a = VAL_##K1(A), b = VAL_##K2(lmem[lip + 3]);                   \
        stk[lsp + 1] = a;                                                       \
        stk[lsp + 2] = unary(op, b, lmem[lip + 5]);                             \
        lsp += 2;                                                               \
        lip += op == OP_PTR ? 5 : 6;                                            \
        NEXT_SP_OK();                                                           \
    }
// value, binary operator
#define SHAPE_BINARY_OP(K1, NAME, EXPR)                                         \
    binary_##K1##_##NAME: {                                                     \
        ROOM(K1, lmem[lip + 2] == OP_##NAME);                                   \
        int32_t b = VAL_##K1(A);                                                \
        stk[lsp + 1] = b;                                                       \
        int32_t a = T;                                                          \
        T = (EXPR);                                                             \
        lip += 3;                                                               \
        NEXT_SP_OK();                                                           \
    }
// value, compare, jpf [, jmp]
#define SHAPE_TEST1(K1, CMP, REL)                                               \
    test1_##K1##_##CMP: {                                                       \
        ROOM(K1, pair_at(lmem + lip + 2, OP_##CMP, OP_JPF));                    \
        int32_t v = VAL_##K1(A);                                                \
        int32_t r = T REL v;                                                    \
        stk[lsp + 1] = v;                                                       \
        T = r;                                                                  \
        lsp--;                                                                  \
        lip += 3;                                                               \
        if (r) {                                                                \
            lip += 2;                                                           \
            if (lsp >= 0) JMP_AFTER_TEST();                                     \
        } else {                                                                \
            JUMP(A);                                                            \
        }                                                                       \
        NEXT();                                                                 \
    }
// address, inc/dec [, pop [, jmp]]: the words after the store are read
// after it
#define SHAPE_STEP(K1, NAME, NEW, LEFT)                                         \
    step_##K1##_##NAME: {                                                       \
        ROOM(K1, lmem[lip + 2] == OP_##NAME);                                   \
        int32_t a = VAL_##K1(A);                                                \
        STORE_##K1(a);                                                          \
        int32_t& w = MEM(a);                                                    \
        int32_t old = w;                                                        \
        w = NEW;                                                                \
        stk[++lsp] = LEFT;                                                      \
        lip += 3;                                                               \
        if (lmem[lip] == OP_POP) {                                              \
            lsp--;                                                              \
            lip++;                                                              \
            if (lmem[lip] == OP_JMP) JUMP(A);                                   \
        }                                                                       \
        NEXT_SP_OK();                                                           \
    }
#define SHAPES_OF(K1)                                                           \
    FOR_CMPS(SHAPE_TEST, K1, Push) FOR_CMPS(SHAPE_TEST, K1, Pushl) FOR_CMPS(SHAPE_TEST, K1, Pushg) \
    SHAPE_OPASI(K1, Push) SHAPE_OPASI(K1, Pushl) SHAPE_OPASI(K1, Pushg)         \
    SHAPE_ASSIGN2(K1, Push) SHAPE_ASSIGN2(K1, Pushl) SHAPE_ASSIGN2(K1, Pushg)   \
    SHAPE_BINARY2(K1, Push) SHAPE_BINARY2(K1, Pushl) SHAPE_BINARY2(K1, Pushg)   \
    SHAPE_UNARY2(K1, Push) SHAPE_UNARY2(K1, Pushl) SHAPE_UNARY2(K1, Pushg)      \
    FOR_CMPS(SHAPE_TEST1, K1)                                                   \
    FOR_BINOPS(SHAPE_BINARY_OP, K1)                                             \
    SHAPE_STEP(K1, INC, add32(old, 1), w)                                       \
    SHAPE_STEP(K1, POSTINC, add32(old, 1), old)                                 \
    SHAPE_STEP(K1, DEC, sub32(old, 1), w)                                       \
    SHAPE_STEP(K1, POSTDEC, sub32(old, 1), old)                                 \
    binary_##K1##_ANY: { /* value, any other binary operator */                 \
        uint32_t op = static_cast<uint32_t>(lmem[lip + 2]);                     \
        ROOM(K1, is_binary(op));                                                \
        int32_t v = VAL_##K1(A);                                                \
        stk[lsp + 1] = v;                                                       \
        T = binary(op, T, v);                                                   \
        lip += 3;                                                               \
        NEXT_SP_OK();                                                           \
    }                                                                           \
    unary_##K1: { /* value, then an instruction on the top only */              \
        uint32_t op = static_cast<uint32_t>(lmem[lip + 2]);                     \
        ROOM(K1, is_unary(op));                                                 \
        int32_t v = VAL_##K1(A);                                                \
        stk[++lsp] = v;                                                         \
        T = unary(op, v, lmem[lip + 3]);                                        \
        lip += op == OP_PTR ? 3 : 4;                                            \
        NEXT_SP_OK();                                                           \
    }                                                                           \
    compound_##K1: { /* value, op-assign into the address below [, pop] */      \
        uint32_t op = static_cast<uint32_t>(lmem[lip + 2]);                     \
        ROOM(K1, is_compound(op));                                              \
        int32_t v = VAL_##K1(A);                                                \
        stk[lsp + 1] = v;                                                       \
        STORE(T);                                                               \
        int32_t& w = MEM(T);                                                    \
        w = compound(op, w, v);                                                 \
        T = w;                                                                  \
        lip += 3;                                                               \
        if (lmem[lip] == OP_POP) {                                              \
            lsp--;                                                              \
            lip++;                                                              \
        }                                                                       \
        NEXT();                                                                 \
    }                                                                           \
    assign_##K1: { /* value, asipop into the address below */                   \
        ROOM(K1, lmem[lip + 2] == OP_ASIPOP);                                   \
        int32_t v = VAL_##K1(A);                                                \
        stk[lsp + 1] = v;                                                       \
        STORE(T);                                                               \
        MEM(T) = v;                                                             \
        lsp--;                                                                  \
        lip += 3;                                                               \
        NEXT();                                                                 \
    }                                                                           \
    alone_##K1:                                                                 \
        stk[++lsp] = VAL_##K1(A);                                               \
        lip += 2;                                                               \
        NEXT();                                                                 \
    decode_##K1:                                                                \
        hints[lip] = shape_at(lmem, static_cast<uint32_t>(lip), fuse_limit);    \
        goto* shapes_##K1[hints[lip]];
    NEXT();

op_0: lip++; NEXT();
op_1: goto* shapes_Push[hints[lip]];
op_2: STORE(N); MEM(N) = T; N = T; lsp--; lip++; NEXT();
op_3: BIN(N | T)
op_4: BIN(N ^ T)
op_5: BIN(N & T)
op_6: BIN(N == T)
op_7: BIN(N != T)
op_8: BIN(N > T)
op_9: BIN(N < T)
op_10: BIN(N <= T)
op_11: BIN(N >= T)
op_12: BIN(add32(N, T))
op_13: BIN(sub32(N, T))
op_14: BIN(mul32(N, T))
op_15: BIN(div32(N, T))
op_16: BIN(mod32(N, T))
op_17: T = sub32(0, T); lip++; NEXT();
op_18: T = MEM(T); lip++; NEXT();
op_19: T = ~T; lip++; NEXT();
op_20: T = add32(T, lid); lip++; NEXT();
op_21: stk[++lsp] = lid; lip++; NEXT();
op_22: lip += 2; NEXT();
op_23: JUMP(A); NEXT();
op_24:
    if (stk[lsp--] & 1) lip += 2;
    else JUMP(A);
    NEXT();
op_25:
    SYNC();
    ip = lip + 1;
    function();
    RELOAD();
    NEXT();
op_70:
    SYNC();
    ip = lip + 1;
    function();
    RELOAD();
    lsp--;
    NEXT();
op_26: {  // call a block as a new process
    int32_t block = A;
    FIELD(_resume_ip) = lip + 2;
    id2 = lid;
    if (lsp > max_call_depth) {
        SYNC();
        exer("evaluation stack overflow at a process call");
    }
    int32_t before = procesos;
    sched_epoch++;
    if ((jump_budget -= call_cost) < 0) goto out_of_budget;
    procesos = add32(procesos, 1);
    lip = block;
    bool packed = int64_t{id_start} + (int64_t{before} - 1) * iloc_len == id_end;
    int32_t slot = new_slot(packed);
    // The program may have rewritten its header: the template fills at
    // most one record.
    int32_t public_len = std::min(lmem[h_public_len], iloc_len);
    if (public_len > 0 && uint64_t{static_cast<uint32_t>(slot)} + public_len <= words &&
        uint64_t{static_cast<uint32_t>(iloc)} + public_len <= words)
        std::memmove(lmem + slot, lmem + iloc, static_cast<size_t>(public_len) * 4);
    else
        copy_words(slot, iloc, public_len);
    MEM(add32(slot, _id)) = slot;
    int32_t sibling = FIELD(_son);
    MEM(add32(slot, _older_sibling)) = sibling;
    if (sibling) MEM(add32(sibling, _younger_sibling)) = slot;
    FIELD(_son) = slot;
    MEM(add32(slot, _caller)) = lid;
    MEM(add32(slot, _father)) = lid;
    if (MEM(add32(block, 2)) == 0) MEM(add32(slot, _call_depth)) = add32(FIELD(_call_depth), 1);
    lid = slot;
    NEXT();
}
op_27:
op_53: {  // end of the process; 53 returns a value
    bool with_value = (lmem[lip] & 255) == 53;
    int32_t value = with_value ? stk[lsp--] : 0;
    lsp = sub32(FIELD(_param_base), FIELD(_param_count));
    if (static_cast<uint32_t>(lsp) >= static_cast<uint32_t>(pila_len)) goto bad_state;
    int32_t self = lid;
    stk[lsp] = with_value ? value : self;
    int32_t caller = FIELD(_caller);
    lid = caller;
    SYNC();
    elimina_proceso(self);
    RELOAD();
    if (caller & 1) {
        lip = MEM(add32(caller, _resume_ip));
        NEXT();
    }
    if (with_value && caller != 0) actualiza_pila(sub32(caller, 1), value);
    MEM(add32(ide, _executed)) = 1;
    SYNC();
    return;
}
op_28: lsp--; lip++; NEXT();
op_29:
op_55: {  // frame point; 55 with a percentage
    bool percent = (lmem[lip] & 255) == 55;
    if (percent) {
        int32_t fp = add32(FIELD(_frame_percent), T);
        if (fp > 99) {
            fp -= 100;
            FIELD(_executed) = 1;
        }
        FIELD(_frame_percent) = fp;
    }
    lsp = sub32(FIELD(_param_base), FIELD(_param_count));
    FIELD(_resume_ip) = lip + 1;
    for (;;) {
        if (static_cast<uint32_t>(lsp) >= static_cast<uint32_t>(pila_len)) goto bad_state;
        int32_t p = lid;
        MEM(add32(p, _scan_cursor)) = 0;
        MEM(add32(p, _scan_type)) = 0;
        stk[lsp] = p;
        int32_t k = MEM(add32(p, _caller));
        lid = k;
        if (!(k & 1)) {
            if (!percent) MEM(add32(ide, _executed)) = 1;
            SYNC();
            return;
        }
        lip = MEM(add32(k, _resume_ip));
        sched_epoch++;  // p or k changes state
        if (MEM(add32(p, _call_depth)) > 0) {
            // A function in a frame point suspends its caller too. The
            // function has had its turn: picked again in this frame, a
            // function framing in a loop would never let the frame end.
            if (!percent) MEM(add32(p, _executed)) = 1;
            MEM(add32(p, _caller)) = add32(k, 1);
            int32_t slot = lsp;
            lsp = sub32(MEM(add32(k, _param_base)), MEM(add32(k, _param_count)));
            SYNC();
            guarda_pila(k, lsp, slot);
            MEM(add32(k, _status)) = 3;
            continue;
        }
        MEM(add32(p, _caller)) = 0;
        if (!percent) MEM(add32(p, _executed)) = 1;
        NEXT();
    }
}
op_30:
    FIELD(_param_count) = A;
    FIELD(_param_base) = sub32(lsp, sub32(A, 1));
    lip += 2;
    NEXT();
op_31: {
    int32_t base = FIELD(_param_base);
    STORE(T);
    MEM(T) = P(base);
    FIELD(_param_base) = add32(base, 1);
    lsp--;
    lip++;
    NEXT();
}
op_32:
    FIELD(_process_type) = A;
    inicio_privadas = mem[h_public_len];
    lip += 2;
    // A function block's marker word (a nop) runs in the same step.
    if (static_cast<uint32_t>(lip) < fuse_limit && lmem[lip] == OP_NOP) lip++;
    NEXT();
op_33: {  // initial values of private locals, inline up to the end address
    // A block's private values never fill more than its record.
    int64_t count = std::min<int64_t>(int64_t{A} - (int64_t{lip} + 2), iloc_len);
    for (int32_t k = 0; k < count; k++) {
        STORE(lid + inicio_privadas + k);
        MEM(lid + inicio_privadas + k) = MEM(lip + 2 + k);
    }
    if (count > 0) inicio_privadas = add32(inicio_privadas, static_cast<int32_t>(count));
    JUMP(A);  // a bad end address may lead back
    NEXT();
}
op_34:
    lsp--;
    if (stk[lsp] != stk[lsp + 1]) JUMP(A);
    else lip += 2;
    NEXT();
op_35:
    lsp -= 2;
    if (stk[lsp] < stk[lsp + 1] || stk[lsp] > stk[lsp + 2]) JUMP(A);
    else lip += 2;
    NEXT();
op_36: BIN(shr32(N, T))
op_37: BIN(shl32(N, T))
op_38: { STORE(T); int32_t& w = MEM(T); w = add32(w, 1); T = w; lip++; NEXT(); }
op_39: { STORE(T); int32_t& w = MEM(T); T = w; w = add32(w, 1); lip++; NEXT(); }
op_40: { STORE(T); int32_t& w = MEM(T); w = sub32(w, 1); T = w; lip++; NEXT(); }
op_41: { STORE(T); int32_t& w = MEM(T); T = w; w = sub32(w, 1); lip++; NEXT(); }
// The pop after it (a statement) runs in the same step.
#define COMPOUND(expr)                                                                   \
    {                                                                                    \
        STORE(N);                                                                        \
        int32_t& w = MEM(N);                                                             \
        w = (expr);                                                                      \
        N = w;                                                                           \
        lsp--;                                                                           \
        lip++;                                                                           \
        if (static_cast<uint32_t>(lip) < fuse_limit && lmem[lip] == OP_POP && lsp >= 0) { \
            lsp--;                                                                       \
            lip++;                                                                       \
        }                                                                                \
        NEXT();                                                                          \
    }
op_42: COMPOUND(add32(w, T))
op_43: COMPOUND(sub32(w, T))
op_44: COMPOUND(mul32(w, T))
op_45: COMPOUND(div32(w, T))
op_46: COMPOUND(mod32(w, T))
op_47: COMPOUND(w & T)
op_48: COMPOUND(w | T)
op_49: COMPOUND(w ^ T)
op_50: COMPOUND(shr32(w, T))
op_51: COMPOUND(shl32(w, T))
#undef COMPOUND
op_52: inicio_privadas = add32(inicio_privadas, A); lip += 2; NEXT();
op_54: {  // clone: the copy continues after this instruction
    sched_epoch++;
    if ((jump_budget -= call_cost) < 0) goto out_of_budget;
    procesos = add32(procesos, 1);
    id2 = lid;
    int32_t slot = new_slot(false);
    copy_words(slot, lid, iloc_len);
    MEM(add32(slot, _id)) = slot;
    MEM(add32(slot, _resume_ip)) = lip + 2;
    MEM(add32(slot, _caller)) = 0;
    int32_t sibling = FIELD(_son);
    MEM(add32(slot, _older_sibling)) = sibling;
    if (sibling) MEM(add32(sibling, _younger_sibling)) = slot;
    MEM(add32(slot, _younger_sibling)) = 0;
    MEM(add32(slot, _son)) = 0;
    FIELD(_son) = slot;
    MEM(add32(slot, _father)) = lid;
    lip = A;
    NEXT();
}
op_60: stk[lsp + 1] = A; stk[lsp + 2] = lmem[lip + 2]; lsp += 2; lip += 3; NEXT();
op_61:
    stk[lsp + 1] = A; stk[lsp + 2] = lmem[lip + 2]; stk[lsp + 3] = lmem[lip + 3];
    lsp += 3; lip += 4; NEXT();
op_62:
    stk[lsp + 1] = A; stk[lsp + 2] = lmem[lip + 2]; stk[lsp + 3] = lmem[lip + 3];
    stk[lsp + 4] = lmem[lip + 4]; lsp += 4; lip += 5; NEXT();
op_63: STORE(N); MEM(N) = T; lsp -= 2; lip++; NEXT();
op_64: goto* shapes_Leal[hints[lip]];
op_65: goto* shapes_Pushg[hints[lip]];
op_66: T = MEM(add32(lid, T)); lip++; NEXT();
op_67: goto* shapes_Pushl[hints[lip]];
op_68: {
    int32_t base = FIELD(_param_base);
    STORE(add32(lid, A));
    MEM(add32(lid, A)) = P(base);
    FIELD(_param_base) = add32(base, 1);
    lip += 2;
    NEXT();
}
op_69: BIN(MEM(add32(N, T)))
op_71: T = add32(T, A); lip += 2; NEXT();
op_72: T = MEM(add32(T, A)); lip += 2; NEXT();
op_73: T = mul32(T, A); lip += 2; NEXT();
op_74: N = add32(N, mul32(T, A)); lsp--; lip += 2; NEXT();
op_75: STORE(T); MEM(T) = A; lsp--; lip += 2; NEXT();
op_76: T = sub32(T, A); lip += 2; NEXT();
op_77: T = div32(T, A); lip += 2; NEXT();

    // ---- bytes ----
op_78: BIN(MB(byte_addr(N, T)))
op_79: STORE_BYTE(byte_addr(NN, N)); MB(byte_addr(NN, N)) = uint8_t(T); NN = T & 255; lsp -= 2; lip++; NEXT();
op_80: op_81: op_82: op_83: {
    int op = lmem[lip] & 255;
    STORE_BYTE(byte_addr(N, T));
    uint8_t& b = MB(byte_addr(N, T));
    uint8_t old = b;
    b = uint8_t(op <= 81 ? old + 1 : old - 1);
    N = (op == 80 || op == 82) ? b : old;
    lsp--;
    lip++;
    NEXT();
}
op_84: op_85: op_86: op_87: op_88: op_89: op_90: op_91: op_92: op_93: {
    STORE_BYTE(byte_addr(NN, N));
    uint8_t& b = MB(byte_addr(NN, N));
    b = uint8_t(small_op((lmem[lip] & 255) - 84, b, T, 255));
    NN = b;
    lsp -= 2;
    lip++;
    NEXT();
}
op_94: {
    int32_t base = FIELD(_param_base);
    STORE_BYTE(byte_addr(N, T));
    MB(byte_addr(N, T)) = uint8_t(small_param(P(base), false));
    FIELD(_param_base) = add32(base, 1);
    lsp -= 2;
    lip++;
    NEXT();
}

    // ---- strings ----
op_95: str_assign(N, T); lsp--; lip++; NEXT();
op_96: str_pad(NN, N); lip++; NEXT();
op_97: str_append(N, T); lsp--; lip++; NEXT();
op_98: BIN(str_concat(N, T))
op_99: BIN(str_shorten_copy(N, T))
op_100: str_shorten(N, T); lsp--; lip++; NEXT();
op_101: T = str_length(T); lip++; NEXT();
op_102: BIN(str_compare(N, T) == 0)
op_103: BIN(str_compare(N, T) != 0)
op_104: BIN(str_compare(N, T) > 0)
op_105: BIN(str_compare(N, T) < 0)
op_106: BIN(str_compare(N, T) <= 0)
op_107: BIN(str_compare(N, T) >= 0)
op_108: {
    int32_t base = FIELD(_param_base);
    str_assign(T, P(base));
    FIELD(_param_base) = add32(base, 1);
    lsp--;
    lip++;
    NEXT();
}

    // ---- 16-bit halves ----
op_109: BIN(MW(half_addr(N, T)))
op_110: STORE_BYTE(2 * half_addr(NN, N)); MW(half_addr(NN, N)) = uint16_t(T); NN = T & 65535; lsp -= 2; lip++; NEXT();
op_111: op_112: op_113: op_114: {
    int op = lmem[lip] & 255;
    STORE_BYTE(2 * half_addr(N, T));
    uint16_t& h = MW(half_addr(N, T));
    uint16_t old = h;
    h = uint16_t(op <= 112 ? old + 1 : old - 1);
    N = (op == 111 || op == 113) ? h : old;
    lsp--;
    lip++;
    NEXT();
}
op_115: op_116: op_117: op_118: op_119: op_120: op_121: op_122: op_123: op_124: {
    STORE_BYTE(2 * half_addr(NN, N));
    uint16_t& h = MW(half_addr(NN, N));
    h = uint16_t(small_op((lmem[lip] & 255) - 115, h, T, 65535));
    NN = h;
    lsp -= 2;
    lip++;
    NEXT();
}
op_125: {
    int32_t base = FIELD(_param_base);
    STORE_BYTE(2 * half_addr(N, T));
    MW(half_addr(N, T)) = uint16_t(small_param(P(base), true));
    FIELD(_param_base) = add32(base, 1);
    lsp -= 2;
    lip++;
    NEXT();
}

    SHAPES_OF(Push)
    SHAPES_OF(Pushl)
    SHAPES_OF(Pushg)
    SHAPES_OF(Leal)

out_of_budget:
    SYNC();
    exer("jump budget spent");

bad_state:
    SYNC();
    exer(static_cast<uint32_t>(lsp) >= static_cast<uint32_t>(pila_len)
             ? "evaluation stack out of range (sp " + std::to_string(lsp) + ")"
             : "code address out of range (ip " + std::to_string(lip) + ")");

#undef MEM
#undef SYNC
#undef RELOAD
#undef NEXT
#undef A
#undef T
#undef N
#undef NN
#undef BIN
#undef FIELD
#undef STORE
#undef JUMP
#undef STORE_BYTE
#undef VAL_Push
#undef VAL_Pushl
#undef VAL_Pushg
#undef VAL_Leal
#undef OPC_Push
#undef STORE_Push
#undef STORE_Pushl
#undef STORE_Pushg
#undef STORE_Leal
#undef OPC_Pushl
#undef OPC_Pushg
#undef FOR_CMPS
#undef ROOM
#undef SHAPE_TEST
#undef SHAPE_OPASI
#undef SHAPE_OPASI_ONE
#undef SHAPE_ASSIGN2
#undef SHAPE_BINARY2
#undef SHAPE_BINARY2_OP
#undef SHAPE_UNARY2
#undef SHAPE_BINARY_OP
#undef FOR_BINOPS
#undef BINARY2_LABEL
#undef BINARY2_LABELS
#undef BINARY_LABEL
#undef NEXT_SP_OK
#undef SHAPE_TEST1
#undef JMP_AFTER_TEST
#undef SHAPES_OF
#undef SHAPE_STEP
#undef TEST_LABEL
#undef TEST1_LABEL
#undef SHAPE_TABLE
}

}  // namespace kor
