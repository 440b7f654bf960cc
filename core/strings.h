// Strings as the virtual machine sees them: a value 0..255 is a
// one-character string, anything else the mem index of NUL-terminated text.
// Results of string expressions go to the four rotating temporary buffers.
#pragma once
#include <cstdint>
#include <string_view>

namespace kor {

constexpr int32_t temp_string_chars = 1027;  // a temporary holds this plus NUL

// The text of a string value; a character is held in `buf`.
std::string_view str_view(int32_t v, char (&buf)[2]);
// Characters a string at mem index dst may hold: bounded by the storage
// and, after a 0xDAD marker word, by the length the marker gives.
size_t str_capacity(int32_t dst);
// Writes text into the string at dst, clipped to its capacity.
void str_store(int32_t dst, std::string_view s);
// The next temporary buffer, advancing the rotation.
int32_t next_temp();

void str_assign(int32_t dst, int32_t src);
void str_append(int32_t dst, int32_t src);
int32_t str_concat(int32_t a, int32_t b);
int32_t str_shorten_copy(int32_t s, int32_t n);
void str_shorten(int32_t s, int32_t n);
void str_pad(int32_t s, int32_t width);
int32_t str_length(int32_t v);
int str_compare(int32_t a, int32_t b);

}  // namespace kor
