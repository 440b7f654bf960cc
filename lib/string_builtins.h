// The string built-ins ("strcpy" ... "strdel", "char", "itoa") and "sort".
#pragma once
#include <cstdint>

namespace kor {

// The key's word offset in a record during a sort, and the random bytes
// a shuffle hashes keys with.
extern int32_t sort_key_offset;
extern uint8_t xlat_rnd[256];

// Save states: the two variables above.
class StateOut;
class StateIn;
void save_strings_state(StateOut& out);
void load_strings_state(StateIn& in);

void add_string_builtins();

}  // namespace kor
