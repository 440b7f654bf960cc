// The values the compiler stores in a fresh image: predefined globals the
// engine expects preset, and the process-record template.
#pragma once
#include <cstdint>

namespace kasm {

// Initial value of predefined global word `index` (9..1596).
int32_t global_default(int32_t index);
// Initial value of reserved template field `offset` (0..44); locals are 0.
int32_t template_default(int32_t offset);

}  // namespace kasm
