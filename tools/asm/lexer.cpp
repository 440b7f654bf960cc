/*
 * Turns one source line into tokens in a single left-to-right scan: ';' ends the line, whitespace
 * separates tokens, and the first character picks identifier, number, quoted literal or
 * punctuation. Numbers are kept as unsigned magnitudes bounded to 32 bits; the signed check for
 * decimals happens when an expression is evaluated. Any malformed input stops the scan with a
 * message and returns false.
 */
#include "tools/asm/lexer.h"

#include <cctype>

namespace kasm {

namespace {

// '.' may only start an identifier, while '/' is allowed only after the first character.
bool ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }
bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '/'; }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads one character of a quoted literal at line[i], escapes included.
bool literal_char(std::string_view line, size_t& i, char& c, std::string& error) {
    if (line[i] != '\\') {
        c = line[i++];
        return true;
    }
    // A backslash at the very end of the line is an error.
    if (++i >= line.size()) {
        error = "unfinished escape";
        return false;
    }
    char e = line[i++];
    switch (e) {
    case 'n': c = '\n'; return true;
    case '0': c = '\0'; return true;
    case '"': case '\'': case '\\': c = e; return true;
    case 'x': {
        // Exactly two hex digits are taken: \x41 gives one byte, \x4 alone is rejected, and \x414
        // gives that byte followed by '4'.
        int hi = i < line.size() ? hex_digit(line[i]) : -1;
        int lo = i + 1 < line.size() ? hex_digit(line[i + 1]) : -1;
        if (hi < 0 || lo < 0) {
            error = "\\x needs two hex digits";
            return false;
        }
        c = static_cast<char>(hi * 16 + lo);
        i += 2;
        return true;
    }
    default:
        error = std::string("unknown escape \\") + e;
        return false;
    }
}

}  // namespace

bool lex_line(std::string_view line, std::vector<Token>& out, std::string& error) {
    out.clear();
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        // A ';' inside a literal never reaches this check, because the literal loop consumes it.
        if (c == ';') break;
        if (std::isspace(static_cast<unsigned char>(c))) {
            i++;
        } else if (ident_start(c)) {
            size_t s = i++;
            while (i < line.size() && ident_char(line[i])) i++;
            out.push_back({Tok::ident, std::string(line.substr(s, i - s))});
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            // A leading 0x or 0X selects base 16; everything else is decimal, so 010 is ten.
            bool hex = c == '0' && i + 1 < line.size() && (line[i + 1] == 'x' || line[i + 1] == 'X');
            int base = hex ? 16 : 10;
            if (hex) i += 2;
            uint64_t v = 0;
            size_t digits = 0;
            // Digits run on while identifier characters follow, so 12ab or 0x1G is one bad number
            // rather than a number followed by a name.
            for (; i < line.size() && ident_char(line[i]); i++, digits++) {
                int d = hex_digit(line[i]);
                if (d < 0 || d >= base) {
                    error = "bad number";
                    return false;
                }
                v = v * base + d;
                // Checked after each digit, so the 64-bit accumulator cannot overflow. 4294967295
                // passes; 4294967296 fails.
                if (v > 0xFFFFFFFFu) {
                    error = "number out of int32 range";
                    return false;
                }
            }
            // A bare 0x has no digits, while a decimal always has at least its first digit.
            if (hex && digits == 0) {
                error = "bad number";
                return false;
            }
            out.push_back({Tok::number, {}, v, !hex});
        } else if (c == '"' || c == '\'') {
            std::string text;
            for (i++; i < line.size() && line[i] != c;) {
                char ch;
                if (!literal_char(line, i, ch, error)) return false;
                text += ch;
            }
            // The loop stops at the closing quote or at the line end; only the first means the
            // literal was closed.
            if (i >= line.size()) {
                error = "unterminated literal";
                return false;
            }
            i++;
            if (c == '"') {
                out.push_back({Tok::string, std::move(text)});
            } else if (text.size() != 1) {
                error = "a character literal holds one character";
                return false;
            } else {
                out.push_back({Tok::number, {}, static_cast<uint8_t>(text[0]), false});
            }
        } else if (std::string_view(",+-()[]=:").find(c) != std::string_view::npos) {
            out.push_back({Tok::punct, std::string(1, c)});
            i++;
        } else {
            error = std::string("unexpected character '") + c + "'";
            return false;
        }
    }
    return true;
}

}  // namespace kasm
