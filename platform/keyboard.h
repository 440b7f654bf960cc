// Keyboard state: one byte per scan code, 1 while the key is held.
#pragma once
#include <cstdint>

namespace kor {

extern uint8_t kbdFLAGS[128];

}  // namespace kor
