// The string built-ins ("strcpy" ... "strdel", "char", "itoa") and "sort".
#pragma once
#include <cstdint>

namespace kor {

// The key's word offset in a record during a sort, and the random bytes
// a shuffle hashes keys with.
extern int32_t sort_key_offset;
extern uint8_t xlat_rnd[256];

void add_string_builtins();

}  // namespace kor
