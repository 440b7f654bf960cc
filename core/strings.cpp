/*
 * Works on string values of the virtual machine: a character code 0..255 or the mem index of
 * NUL-terminated text. Reads go through str_view, which keeps a character in the caller's two-byte
 * buffer. Every write ends in str_store, clipped to str_capacity. Concatenations and shortened
 * copies go into the next of four rotating temporaries, so a result lasts four next_temp calls.
 */
#include "core/strings.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/mem.h"
#include "core/scheduler.h"

namespace kor {

std::string_view str_view(int32_t v, char (&buf)[2]) {
    if (v >= 0 && v <= 255) {
        buf[0] = static_cast<char>(v);
        buf[1] = 0;
        // Character 0 is the empty string, not a one-byte one.
        return std::string_view(buf, v ? 1 : 0);
    }
    return std::string_view(mem_str(v));
}

size_t str_capacity(int32_t dst) {
    size_t room = mem_room(dst);
    if (room == 0) return 0;
    // One byte stays for the NUL.
    size_t cap = room - 1;
    const int32_t* marker = dst > INT32_MIN ? word_ptr(dst - 1) : nullptr;
    if (marker && (*marker & dad_mask) == dad_tag)
        cap = std::min<size_t>(cap, static_cast<size_t>(*marker & 0xFFFFF) + 1);
    return cap;
}

void str_store(int32_t dst, std::string_view s) {
    size_t cap = str_capacity(dst);
    int32_t* at = word_ptr(dst);
    if (!at) return;
    size_t n = std::min(s.size(), cap);
    // These are the words covering n characters plus the NUL: n = 4 needs 5 bytes, and n / 4 + 1 =
    // 2 words.
    note_store_range(dst, static_cast<int64_t>(n / 4 + 1));
    char* out = reinterpret_cast<char*>(at);
    // memmove, because the source may be the destination's own text.
    std::memmove(out, s.data(), n);
    out[n] = 0;
}

int32_t next_temp() {
    int32_t s = nullstring[nstring];
    nstring = (nstring + 1) & 3;
    return s;
}

void str_assign(int32_t dst, int32_t src) {
    char b[2];
    str_store(dst, str_view(src, b));
}

void str_append(int32_t dst, int32_t src) {
    char b[2];
    std::string s(mem_str(dst));
    s += str_view(src, b);
    str_store(dst, s);
}

int32_t str_concat(int32_t a, int32_t b) {
    char ba[2], bb[2];
    std::string s(str_view(a, ba));
    s += str_view(b, bb);
    int32_t t = next_temp();
    str_store(t, s);
    return t;
}

namespace {

// n > 0 drops n characters from the end (all of them when n is the length
// or more); n < 0 pads with -n spaces, up to `max_len` characters.
void shorten_or_pad(std::string& s, int32_t n, int64_t max_len) {
    if (n > 0) {
        s.erase(static_cast<size_t>(n) < s.size() ? s.size() - n : 0);
    } else if (n < 0) {
        // Padding "ab" with n = -3 gives len 5, so three spaces are added, clipped to max_len.
        int64_t len = std::min<int64_t>(max_len, int64_t(s.size()) - n);
        if (len > int64_t(s.size())) s.append(static_cast<size_t>(len) - s.size(), ' ');
    }
}

}  // namespace

int32_t str_shorten_copy(int32_t src, int32_t n) {
    char b[2];
    std::string s(str_view(src, b));
    int32_t t = next_temp();
    // Text longer than a temporary can hold gives an empty result.
    if (s.size() > temp_string_chars) s.clear();
    else shorten_or_pad(s, n, 1025);
    str_store(t, s);
    return t;
}

void str_shorten(int32_t dst, int32_t n) {
    if (n == 0) return;
    std::string s(mem_str(dst));
    shorten_or_pad(s, n, static_cast<int64_t>(str_capacity(dst)));
    str_store(dst, s);
}

void str_pad(int32_t dst, int32_t width) {
    std::string s(mem_str(dst));
    if (width < 0 || static_cast<size_t>(width) < s.size()) return;
    // A width of 5 for "ab" passes n = -3, which pads it to five characters.
    shorten_or_pad(s, static_cast<int32_t>(s.size()) - width, static_cast<int64_t>(str_capacity(dst)));
    str_store(dst, s);
}

int32_t str_length(int32_t v) {
    if (v >= 0 && v <= 255) return 1;
    return static_cast<int32_t>(std::strlen(mem_str(v)));
}

int str_compare(int32_t a, int32_t b) {
    bool ca = a >= 0 && a <= 255, cb = b >= 0 && b <= 255;
    if (ca && cb) return a < b ? -1 : a > b;
    char ba[2], bb[2];
    int c = str_view(a, ba).compare(str_view(b, bb));  // bytes as unsigned, as strcmp
    return c < 0 ? -1 : c > 0;
}

}  // namespace kor
