// The expression evaluator on any text: it must end, give a value or 0,
// and never read past the text or the machine stack.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/calculate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);  // ends at its first zero byte
    kor::calculate_text(text.c_str());
    return 0;
}
