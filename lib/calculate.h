// The expression evaluator behind "calculate": arithmetic text parsed by
// recursive descent into a postfix list, then evaluated on a stack of
// doubles. Any error makes the result 0; nothing is ever raised.
#pragma once
#include <cstdint>

namespace kor {

// Token kinds, also the kinds of the postfix items.
enum CalcToken : int32_t {
    t_end = 1, t_error, t_number, t_open, t_close, t_add, t_sub, t_mul, t_div,
    t_mod, t_shl, t_shr, t_xor, t_or, t_and, t_not, t_sqrt, t_neg,
};

struct CalcItem {
    int32_t kind;
    double value;  // number items
};
constexpr int32_t max_expres = 64;

extern const char* expresion;  // reading position in the text
extern int32_t token;          // t_error stays for the rest of the evaluation
extern double tnumero;         // the number token's value, then the result
extern CalcItem expres[max_expres];
extern int32_t iexpres;

// Parses and evaluates the NUL-terminated `text`: token is t_number and
// tnumero the value on success, token is t_error otherwise.
void calcular(const char* text);
// The value of `text` as "calculate" returns it: truncated toward zero,
// held to the int32 range, 0 after any error.
int32_t calculate_text(const char* text);

void add_calculate_builtin();

}  // namespace kor
