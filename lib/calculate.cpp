/*
 * Evaluates arithmetic text. get_token reads one token at a time into the shared token and
 * tnumero. expres0 to expres5 descend through the precedence levels: bitwise operators lowest,
 * then shifts, addition, multiplication, unary signs and not, and finally brackets, sqrt and
 * numbers. They emit postfix items into expres, and evaluar runs that list on a stack of doubles.
 * calcular resets the shared state before each text; once token is t_error, get_token and emit do
 * nothing, so the first error decides the result.
 */
#include "lib/calculate.h"

#include <cmath>
#include <string>

#include "core/builtins.h"
#include "core/strings.h"

namespace kor {

const char* expresion = "";
int32_t token;
double tnumero;
CalcItem expres[max_expres];
int32_t iexpres;

namespace {

// Nesting the parser follows before it gives up: brackets, signs and
// square roots each take a level, so no text can exhaust the machine stack.
constexpr int max_depth = 256;
// The number of levels currently open; calcular resets it to 0 for each text.
int depth;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int hex_digit(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Truncation toward zero held to the int32 range; not-a-number is 0.
int32_t to_int(double v) {
    // For example 3.9 gives 3, -3.9 gives -3, and 1e10 gives INT32_MAX.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Hex numbers have no fraction and need at least one digit, so "0x" is an error while "0x1F" gives
// 31. In decimal, ".5" reads no integer digits and then adds 0.5, while "1." and "." are errors
// because a digit must follow the point.
void get_num() {
    const char*& p = expresion;
    double v = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        if (hex_digit(*p) < 0) {
            token = t_error;
            return;
        }
        for (int d; (d = hex_digit(*p)) >= 0; p++) v = v * 16 + d;
    } else {
        for (; is_digit(*p); p++) v = v * 10 + (*p - '0');
        if (*p == '.') {
            p++;
            if (!is_digit(*p)) {
                token = t_error;
                return;
            }
            for (double div = 10; is_digit(*p); p++, div *= 10) v += (*p - '0') / div;
        }
    }
    tnumero = v;
    token = t_number;
}

// Reads at most 31 letters and lowercases them with 0x20, so "SQRT" matches "sqrt"; any word not
// in the table is an error, and "pi" becomes a number token.
void get_word() {
    std::string w;
    for (; is_letter(*expresion) && w.size() < 31; expresion++)
        w += static_cast<char>(*expresion | 0x20);
    struct Word {
        const char* text;
        int32_t kind;
    };
    static const Word words[] = {{"mod", t_mod}, {"not", t_not}, {"xor", t_xor}, {"or", t_or},
                                 {"and", t_and}, {"sqrt", t_sqrt}, {"pi", t_number}};
    token = t_error;
    for (const Word& k : words) {
        if (w == k.text) token = k.kind;
    }
    if (token == t_number) tnumero = 3.14159265359;
}

// Returns at once after an error, so the reading position stops where the error was found.
void get_token() {
    if (token == t_error) return;
    while (*expresion == ' ') expresion++;
    char c = *expresion;
    if (c == 0) {
        token = t_end;
        return;
    }
    if (is_digit(c) || c == '.') return get_num();
    if (is_letter(c)) return get_word();
    expresion++;
    switch (c) {
    case '(': token = t_open; break;
    case ')': token = t_close; break;
    case '+': token = t_add; break;
    case '-': token = t_sub; break;
    case '*': token = t_mul; break;
    case '/': token = t_div; break;
    case '%': token = t_mod; break;
    case '!': token = t_not; break;
    case '<':
    case '>':
        // Only the doubled forms are operators.
        token = *expresion == c ? (c == '<' ? t_shl : t_shr) : t_error;
        if (token != t_error) expresion++;
        break;
    case '^':
    case '|':
    case '&':
        // The single and doubled forms mean the same, so "a && b" parses like "a & b".
        token = c == '^' ? t_xor : c == '|' ? t_or : t_and;
        if (*expresion == c) expresion++;
        break;
    default: token = t_error; break;
    }
}

void emit(int32_t kind, double value = 0) {
    if (token == t_error) return;
    // A 65th item would not fit in the list, so it turns the whole text into an error.
    if (iexpres >= max_expres) {
        token = t_error;
        return;
    }
    expres[iexpres++] = {kind, value};
}

void expres0();

void expres5() {
    if (token == t_open) {
        get_token();
        expres0();
        if (token != t_close) token = t_error;
        get_token();
    } else if (token == t_sqrt) {
        if (++depth > max_depth) token = t_error;
        get_token();
        expres5();
        depth--;
        emit(t_sqrt);
    } else if (token == t_number) {
        emit(t_number, tnumero);
        get_token();
    } else {
        token = t_error;
    }
}

// Prefix operators recurse, so "--3" negates twice and gives 3, and a '+' emits nothing. They bind
// tighter than '*': "-2*3" becomes 2 neg 3 mul.
void expres4() {
    int32_t op = token;
    if (op != t_add && op != t_sub && op != t_not) return expres5();
    if (++depth > max_depth) token = t_error;
    get_token();
    expres4();
    depth--;
    if (op == t_sub) emit(t_neg);
    else if (op == t_not) emit(t_not);
}

// One level of left-associative two-operand operators.
template <void (*operand)(), int32_t... ops>
void binary_level() {
    operand();
    for (;;) {
        int32_t op = token;
        if (((op != ops) && ...)) return;
        get_token();
        operand();
        emit(op);
    }
}

void expres3() { binary_level<expres4, t_mul, t_div, t_mod>(); }
void expres2() { binary_level<expres3, t_add, t_sub>(); }
void expres1() { binary_level<expres2, t_shl, t_shr>(); }

void expres0() {
    // Brackets re-enter the parser here, so counting depth here caps their nesting.
    if (++depth > max_depth) token = t_error;
    binary_level<expres1, t_xor, t_or, t_and>();
    depth--;
}

// A unary item works on the top value; a binary one stores its result in the lower of the two
// values and drops the top one. For example "2+3*4" becomes 2 3 4 mul add, which gives 14. The
// stack never holds more than the 64 items the list allows.
bool evaluar() {
    double pila_calc[max_expres];
    int n = 0;
    for (int32_t k = 0; k < iexpres; k++) {
        const CalcItem& it = expres[k];
        if (it.kind == t_number) {
            pila_calc[n++] = it.value;
            continue;
        }
        bool unary = it.kind == t_not || it.kind == t_neg || it.kind == t_sqrt;
        if (n < (unary ? 1 : 2)) return false;
        double& a = pila_calc[n - (unary ? 1 : 2)];
        double b = pila_calc[n - 1];
        if (!unary) n--;
        switch (it.kind) {
        case t_add: a += b; break;
        case t_sub: a -= b; break;
        case t_mul: a *= b; break;
        case t_div:
            if (b == 0) return false;
            a /= b;
            break;
        case t_mod: {
            int32_t x = to_int(a), y = to_int(b);
            if (y == 0) return false;
            // x % -1 is always 0, but computing it with INT32_MIN would overflow.
            a = y == -1 ? 0 : x % y;  // -1 would overflow on the most negative value
            break;
        }
        // The shift is done unsigned so that bits moving into the sign bit are well defined; the
        // count is masked, so 1<<33 gives 2.
        case t_shl: a = static_cast<int32_t>(static_cast<uint32_t>(to_int(a)) << (to_int(b) & 31)); break;
        case t_shr: a = to_int(a) >> (to_int(b) & 31); break;
        case t_xor: a = to_int(a) ^ to_int(b); break;
        case t_or: a = to_int(a) | to_int(b); break;
        case t_and: a = to_int(a) & to_int(b); break;
        case t_not: a = ~to_int(a); break;
        case t_neg: a = -a; break;
        case t_sqrt:
            // The negated test also rejects NaN.
            if (!(a >= 0 && a < 2147483648.0)) return false;
            a = std::sqrt(a);
            break;
        default: return false;
        }
    }
    // Anything other than exactly one value left over is an error.
    if (n != 1) return false;
    tnumero = pila_calc[0];
    return true;
}

void calculate() {
    char b[2];
    // b is the scratch buffer str_view needs; the copy gives a NUL-terminated text.
    std::string text(str_view(arg(1, 0), b));
    ret(1, calculate_text(text.c_str()));
}

}  // namespace

void calcular(const char* text) {
    expresion = text;
    token = 0;
    iexpres = 0;
    depth = 0;
    get_token();
    expres0();
    // The whole text must be consumed, so "2 3" fails: parsing stops at the second number, which
    // is not t_end.
    if (token == t_end && evaluar()) token = t_number;
    else token = t_error;
}

int32_t calculate_text(const char* text) {
    calcular(text);
    // An error and the text "0" both return 0.
    return token == t_number ? to_int(tnumero) : 0;
}

void add_calculate_builtin() { set_builtin(153, calculate); }

}  // namespace kor
