// The interpreter loop. One dispatch per instruction through a table of
// labels; ip and sp live in locals while code runs and go back to the
// globals around every call out (built-ins, process removal).
//
// Bad code never leaves the engine's storage: every mem access goes
// through M / MB / MW (outside: reads 0, writes dropped), the stack is
// checked at each instruction, and an ip outside the image or an sp
// outside the stack ends the run with status 26. A quotient or remainder
// by 0 gives 0, and the most negative value divided by -1 wraps to itself.
#include "core/vm.h"

#include <algorithm>
#include <cstring>

#include "core/builtins.h"
#include "core/stop.h"
#include "core/mem.h"
#include "core/scheduler.h"
#include "core/strings.h"

namespace kor {

int32_t pila_store[pila_margin + pila_len + pila_margin];
int32_t ip, sp, id, id2, ide, id_old, procesos;
int64_t jump_budget = INT64_MAX;

namespace {
// What a new process costs of the budget: a record's worth of work.
constexpr int64_t call_cost = 16;
}  // namespace

namespace {
int32_t pila_sink;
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
int32_t new_slot(bool packed) {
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
void copy_words(int32_t dst, int32_t src, int32_t n) {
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
    const uint32_t code_limit = words - 8;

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
#define A (lmem[lip + 1])
#define T (stk[lsp])
#define N (stk[lsp - 1])
#define NN (stk[lsp - 2])
#define BIN(expr) { N = (expr); lsp--; lip++; NEXT(); }
#define FIELD(f) MEM(lid + (f))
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

    NEXT();

op_0: lip++; NEXT();
op_1: stk[++lsp] = A; lip += 2; NEXT();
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
    int32_t public_len = std::clamp(mem[h_public_len], 0, iloc_len);
    copy_words(slot, iloc, public_len);
    MEM(slot + _id) = slot;
    int32_t sibling = FIELD(_son);
    MEM(slot + _older_sibling) = sibling;
    if (sibling) MEM(sibling + _younger_sibling) = slot;
    FIELD(_son) = slot;
    MEM(slot + _caller) = lid;
    MEM(slot + _father) = lid;
    if (MEM(block + 2) == 0) MEM(slot + _call_depth) = add32(FIELD(_call_depth), 1);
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
        lip = MEM(caller + _resume_ip);
        NEXT();
    }
    if (with_value && caller != 0) actualiza_pila(caller - 1, value);
    MEM(ide + _executed) = 1;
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
        MEM(p + _scan_cursor) = 0;
        MEM(p + _scan_type) = 0;
        stk[lsp] = p;
        int32_t k = MEM(p + _caller);
        lid = k;
        if (!(k & 1)) {
            if (!percent) MEM(ide + _executed) = 1;
            SYNC();
            return;
        }
        lip = MEM(k + _resume_ip);
        sched_epoch++;  // p or k changes state
        if (MEM(p + _call_depth) > 0) {
            // A function in a frame point suspends its caller too. The
            // function has had its turn: picked again in this frame, a
            // function framing in a loop would never let the frame end.
            if (!percent) MEM(p + _executed) = 1;
            MEM(p + _caller) = k + 1;
            int32_t slot = lsp;
            lsp = sub32(MEM(k + _param_base), MEM(k + _param_count));
            SYNC();
            guarda_pila(k, lsp, slot);
            MEM(k + _status) = 3;
            continue;
        }
        MEM(p + _caller) = 0;
        if (!percent) MEM(p + _executed) = 1;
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
#define COMPOUND(expr) { STORE(N); int32_t& w = MEM(N); w = (expr); N = w; lsp--; lip++; NEXT(); }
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
    MEM(slot + _id) = slot;
    MEM(slot + _resume_ip) = lip + 2;
    MEM(slot + _caller) = 0;
    int32_t sibling = FIELD(_son);
    MEM(slot + _older_sibling) = sibling;
    if (sibling) MEM(sibling + _younger_sibling) = slot;
    MEM(slot + _younger_sibling) = 0;
    MEM(slot + _son) = 0;
    FIELD(_son) = slot;
    MEM(slot + _father) = lid;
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
op_64: stk[++lsp] = add32(lid, A); lip += 2; NEXT();
op_65: stk[++lsp] = MEM(A); lip += 2; NEXT();
op_66: T = MEM(add32(lid, T)); lip++; NEXT();
op_67: stk[++lsp] = MEM(add32(lid, A)); lip += 2; NEXT();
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
}

}  // namespace kor
