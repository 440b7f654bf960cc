// Splits one line of assembly source into tokens.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kasm {

enum class Tok { ident, number, string, punct };

struct Token {
    Tok kind;
    std::string text;    // identifier, decoded string bytes, or the punctuation char
    uint64_t value = 0;  // number: magnitude (at most 0xFFFFFFFF); a character literal's byte
    bool decimal = false;  // a decimal literal (range-checked as signed)
};

// Identifiers may hold '.' at the start (directives) and '/' inside (built-in
// names such as load_map/pcx). `;` outside a literal ends the line. Returns
// false with a message on a malformed literal or a stray character.
bool lex_line(std::string_view line, std::vector<Token>& out, std::string& error);

}  // namespace kasm
