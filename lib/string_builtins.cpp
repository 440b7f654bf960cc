// The string built-ins and "sort". A string argument is the mem index of
// zero-terminated bytes, or a value 0..255 standing for that one character.
// Strings written to must follow a 0xDAD marker word holding the room L
// (L + 1 characters fit); every write also stays inside the storage.
// A built-in whose error is ignored leaves 0 as its result.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/strings.h"
#include "lib/maths.h"
#include "lib/string_builtins.h"

namespace kor {

int32_t sort_key_offset;
uint8_t xlat_rnd[256];

namespace {

constexpr uint8_t unchanged = ' ';

// Upper case: ASCII letters and the code-page-437 accented small letters
// (to their unaccented capitals); 32 marks the bytes left as they are.
constexpr auto strupper = [] {
    std::array<uint8_t, 256> t{};
    t.fill(unchanged);
    for (int c = 'a'; c <= 'z'; c++) t[c] = static_cast<uint8_t>(c - 'a' + 'A');
    for (int c = 'A'; c <= 'Z'; c++) t[c] = static_cast<uint8_t>(c);
    for (int c : {131, 133, 134, 143, 160}) t[c] = 'A';
    for (int c : {136, 137, 138}) t[c] = 'E';
    for (int c : {139, 140, 141, 161}) t[c] = 'I';
    for (int c : {147, 149, 162}) t[c] = 'O';
    for (int c : {150, 151, 163}) t[c] = 'U';
    t[152] = 'Y';
    return t;
}();
constexpr auto strlower = [] {
    std::array<uint8_t, 256> t{};
    t.fill(unchanged);
    for (int c = 'A'; c <= 'Z'; c++) t[c] = static_cast<uint8_t>(c - 'A' + 'a');
    for (int c = 'a'; c <= 'z'; c++) t[c] = static_cast<uint8_t>(c);
    return t;
}();

bool is_char(int32_t v) { return v >= 0 && v <= 255; }

// The room L + 1 of a writable string, or -1 after raising 164.
int64_t checked_room(int32_t dst) {
    int64_t marker_at = int64_t{dst} - 1;
    int32_t marker = marker_at >= 0 && marker_at < mem_words ? mem[marker_at] : 0;
    if ((marker & dad_mask) != dad_tag) {
        e(164);
        return -1;
    }
    return int64_t{marker & 0xFFFFF} + 1;
}

// Stores a text of at most the string's room: false after raising 140
// when it would not fit there or in the storage.
bool store_within(int32_t dst, int64_t room, std::string_view s) {
    if (static_cast<int64_t>(s.size()) > room || s.size() > str_capacity(dst)) {
        e(140);
        return false;
    }
    str_store(dst, s);
    return true;
}

void strcpy_() {
    int32_t dst = arg(2, 0), src = arg(2, 1);
    ret(2, 0);
    int64_t room = checked_room(dst);
    if (room < 0) return;
    char one[2];
    std::string s(str_view(src, one));  // the source may overlap the destination
    if (store_within(dst, room, s)) pila[sp] = dst;
}

void strcat_() {
    int32_t dst = arg(2, 0), src = arg(2, 1);
    ret(2, 0);
    int64_t room = checked_room(dst);
    if (room < 0) return;
    char one[2];
    std::string s(mem_str(dst));
    s += str_view(src, one);
    if (store_within(dst, room, s)) pila[sp] = dst;
}

void strlen_() { ret(1, str_length(arg(1, 0))); }

void strcmp_() {
    int32_t a = arg(2, 0), b = arg(2, 1);
    ret(2, str_compare(a, b));
}

// strchr(string, set) and strstr(string, pattern): a character 0..255 is
// looked for by itself (the terminator is no character of the string).
int32_t offset_or_none(size_t at) { return at == std::string_view::npos ? -1 : static_cast<int32_t>(at); }

void strchr_() {
    int32_t str = arg(2, 0), set = arg(2, 1);
    char one[2], other[2];
    std::string_view s = str_view(str, one), chars = str_view(set, other);
    ret(2, chars.empty() ? -1 : offset_or_none(s.find_first_of(chars)));
}

void strstr_() {
    int32_t str = arg(2, 0), pattern = arg(2, 1);
    char one[2], other[2];
    std::string_view s = str_view(str, one);
    if (is_char(pattern) && pattern == 0) {
        ret(2, -1);
        return;
    }
    ret(2, offset_or_none(s.find(str_view(pattern, other))));
}

void strset_() {
    int32_t dst = arg(2, 0), ch = arg(2, 1);
    ret(2, 0);
    int64_t room = checked_room(dst);
    if (room < 0) return;
    auto c = static_cast<char>(is_char(ch) ? ch : static_cast<unsigned char>(mem_str(ch)[0]));
    size_t n = std::min<size_t>(static_cast<size_t>(room), str_capacity(dst));
    str_store(dst, std::string(n, c));
    pila[sp] = dst;
}

void convert_case(const std::array<uint8_t, 256>& table) {
    int32_t v = arg(1, 0);
    if (is_char(v)) {
        ret(1, table[v] == unchanged ? v : table[v]);
        return;
    }
    if (in_mem(v)) {
        auto* p = reinterpret_cast<uint8_t*>(mem + v);
        for (; *p; p++)
            if (table[*p] != unchanged) *p = table[*p];
    }
    ret(1, v);
}

void strupr_() { convert_case(strupper); }
void strlwr_() { convert_case(strlower); }

// Length after n characters leave the start (n < 0: spaces come in).
int64_t after_start(int64_t len, int64_t n) { return n >= 0 ? std::max<int64_t>(len - n, 0) : len - n; }

void edit_start(std::string& s, int64_t n) {
    if (n >= 0) s.erase(0, static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(s.size()))));
    else s.insert(0, static_cast<size_t>(-n), ' ');
}
void edit_end(std::string& s, int64_t m) {
    if (m >= 0) s.resize(static_cast<size_t>(std::max<int64_t>(static_cast<int64_t>(s.size()) - m, 0)));
    else s.append(static_cast<size_t>(-m), ' ');
}

// strdel(string, n from the start, m from the end); negative counts add spaces.
void strdel_() {
    int32_t dst = arg(3, 0);
    int64_t n = arg(3, 1), m = arg(3, 2);
    ret(3, 0);
    int64_t room = checked_room(dst);
    if (room < 0) return;
    std::string s(mem_str(dst));
    const auto len = static_cast<int64_t>(s.size());
    // What the text becomes, counted before it is built: a removal cut
    // short by the text's end makes it longer than length - n - m.
    const bool start_first = m < n;
    int64_t result = start_first ? after_start(after_start(len, n), m) : after_start(after_start(len, m), n);
    if (len - n - m > room || result > room || result > static_cast<int64_t>(str_capacity(dst))) {
        e(140);
        return;
    }
    if (start_first) {
        edit_start(s, n);
        edit_end(s, m);
    } else {
        edit_end(s, m);
        edit_start(s, n);
    }
    str_store(dst, s);
    pila[sp] = dst;
}

void char_() {
    int32_t v = arg(1, 0);
    ret(1, is_char(v) ? v : static_cast<unsigned char>(mem_str(v)[0]));
}

void itoa_() {
    int32_t n = arg(1, 0);
    char digits[16];
    auto res = std::to_chars(digits, digits + sizeof digits, n);
    int32_t t = next_temp();
    str_store(t, std::string_view(digits, static_cast<size_t>(res.ptr - digits)));
    ret(1, t);
}

// ---- sort ------------------------------------------------------------------

enum KeyType { key_integer, key_inline_string, key_string_index };

// Index of a record's key word (an offset past the record reads another
// word of the storage, or 0 outside it).
int32_t key_at(int32_t record) {
    return static_cast<int32_t>(static_cast<uint32_t>(record) + static_cast<uint32_t>(sort_key_offset));
}

// Integer keys compare by value (not by their difference, which wraps).
int compare_keys(int32_t a, int32_t b, int32_t type) {
    int32_t ka = M(key_at(a)), kb = M(key_at(b));
    switch (type) {
        case key_integer: return ka < kb ? -1 : ka > kb;
        case key_inline_string: return std::strcmp(mem_str(key_at(a)), mem_str(key_at(b)));
        default: return std::strcmp(mem_str(ka), mem_str(kb));
    }
}

// The shuffle's key: an 8-bit hash of the key word's four bytes.
uint8_t shuffle_key(int32_t record) {
    auto k = static_cast<uint32_t>(M(key_at(record)));
    return static_cast<uint8_t>(xlat_rnd[k & 255] ^ (xlat_rnd[(k >> 8) & 255] / 2) ^
                                (xlat_rnd[(k >> 16) & 255] / 4) ^ (xlat_rnd[k >> 24] / 8));
}

// sort(array, record size, count, key offset, key type, order)
void sort() {
    int32_t array = arg(6, 0), size = arg(6, 1), count = arg(6, 2);
    int32_t key = arg(6, 3), type = arg(6, 4), order = arg(6, 5);
    ret(6, array);
    sort_key_offset = key;
    if (type < key_integer || type > key_string_index || size < 1 || count < 2) return;
    // The records must lie wholly inside the storage.
    int64_t words = int64_t{size} * count;
    if (array < 0 || int64_t{array} + words > mem_words) return;
    std::vector<int32_t> at(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; k++) at[static_cast<size_t>(k)] = array + k * size;
    if (order == 0 || order == 1) {
        std::stable_sort(at.begin(), at.end(), [&](int32_t a, int32_t b) {
            int c = compare_keys(a, b, type);
            return order == 0 ? c < 0 : c > 0;
        });
    } else {
        for (uint8_t& b : xlat_rnd) b = static_cast<uint8_t>(rnd());
        std::stable_sort(at.begin(), at.end(), [](int32_t a, int32_t b) { return shuffle_key(a) < shuffle_key(b); });
    }
    std::vector<int32_t> sorted;
    sorted.reserve(static_cast<size_t>(words));
    for (int32_t r : at) sorted.insert(sorted.end(), mem + r, mem + r + size);
    std::copy(sorted.begin(), sorted.end(), mem + array);
}

}  // namespace

void add_string_builtins() {
    set_builtin(83, char_);
    set_builtin(101, strcpy_);
    set_builtin(102, strcat_);
    set_builtin(103, strlen_);
    set_builtin(104, strcmp_);
    set_builtin(105, strchr_);
    set_builtin(106, strstr_);
    set_builtin(107, strset_);
    set_builtin(108, strupr_);
    set_builtin(109, strlwr_);
    set_builtin(110, strdel_);
    set_builtin(112, sort);
    set_builtin(154, itoa_);
}

}  // namespace kor
