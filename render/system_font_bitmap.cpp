/*
 * Packed system font bits, six bytes per character code, read by system_font.
 */
#include "render/texts.h"
namespace kor {
const uint8_t system_font_bitmap[1536] = {};
}
