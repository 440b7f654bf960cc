#include "platform/keyboard.h"

namespace kor {

uint8_t kbdFLAGS[128];

}  // namespace kor
