/*
 * Supplies the values a fresh image starts with: predefined globals by index and reserved
 * record-template fields by offset, with 0 for anything not listed. The disassembler compares
 * image words against these so that it lists only the settings that were changed.
 */
#include "tools/asm/defaults.h"

#include "core/mem.h"

namespace kasm {

using namespace kor;

int32_t global_default(int32_t index) {
    switch (index) {
    case g_text_z: return -256;
    case g_draw_z: return -255;
    case g_restore_type: return 1;
    case g_dump_type: return 1;
    case g_unit_size: return 4;
    case g_max_process_time: return 500;
    case g_joy_filter: return 10;
    default: return 0;
    }
}

int32_t template_default(int32_t offset) {
    switch (offset) {
    case _status: return 2;
    case _object: return -1;
    case _size: return 100;
    case _height: return 1;
    case _wall: return -1;
    case _sector: return -1;
    case _next_sector: return -1;
    case _step_height: return 32;
    default: return 0;
    }
}

}  // namespace kasm
