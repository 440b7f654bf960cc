/*
 * Owns the one word array behind M, MB and MW. mem_alloc sizes it for the program plus the
 * engine's extra words and a final zero guard, and lays out the four temporary string buffers
 * above imem_max. Accesses past the array go to a memory block or to a zeroed sink. The name
 * tables give the assembler and disassembler text for record fields and globals.
 */
#include "core/mem.h"

#include <cstdlib>
#include <cstring>

namespace kor {

int32_t* mem = nullptr;
uint8_t* memb = nullptr;
uint16_t* memw = nullptr;
int32_t mem_words = 0;

int32_t imem_max, imem, iloc, iloc_len, iloc_pub_len, inicio_privadas;
int32_t id_init, id_start, id_end;
int32_t nullstring[4];
int32_t nstring;

namespace {
int32_t sink_word;
uint8_t sink_byte;
uint16_t sink_half;
}  // namespace

// The sink is zeroed on every hand-out, so a read after a dropped write still gives 0.
int32_t& mem_slow(int64_t i) {
    if (int32_t* w = block_word(i)) return *w;
    return sink_word = 0;
}
uint8_t& memb_slow(int64_t b) {
    // Byte b is byte b & 3 of word b >> 2: byte 4001 is byte 1 of word 1000.
    if (int32_t* w = block_word(b >> 2)) return reinterpret_cast<uint8_t*>(w)[b & 3];
    return sink_byte = 0;
}
uint16_t& memw_slow(int64_t h) {
    if (int32_t* w = block_word(h >> 1)) return reinterpret_cast<uint16_t*>(w)[h & 1];
    return sink_half = 0;
}

const char* mem_str(int32_t s) {
    const int32_t* w = word_ptr(s);
    return w ? reinterpret_cast<const char*>(w) : "";
}

bool mem_alloc(int32_t words) {
    mem_free();
    // Rejects sizes whose total, plus the guard word, would overflow int32_t.
    if (words <= 0 || words > INT32_MAX - extra_words - 1) return false;
    int32_t total = words + extra_words;
    // One more zero word past the end ends every text read from the storage.
    mem = static_cast<int32_t*>(std::calloc(static_cast<size_t>(total) + 1, 4));
    if (!mem) return false;
    mem_words = total;
    imem_max = words;
    memb = reinterpret_cast<uint8_t*>(mem);
    memw = reinterpret_cast<uint16_t*>(mem);
    for (int k = 0; k < 4; k++) {
        // Each buffer is a marker word followed by 257 text words: buffer 1's marker is at
        // imem_max + 258 and its text at imem_max + 259. The four buffers take 4 * 258 = 1032
        // words, where args_offset begins.
        mem[imem_max + k * (strbuf_words + 1)] = strbuf_marker;
        nullstring[k] = imem_max + 1 + k * (strbuf_words + 1);
    }
    nstring = 0;
    return true;
}

void mem_free() {
    // Blocks go first; they live apart from mem and would otherwise stay reachable through
    // block_word.
    free_blocks();
    std::free(mem);
    mem = nullptr;
    memb = nullptr;
    memw = nullptr;
    mem_words = 0;
}

// Listed in Field order, so field_names[f].index equals f for every reserved field.
const NamedIndex field_names[reserved_fields] = {
    {"id", _id}, {"scan_cursor", _scan_cursor}, {"process_type", _process_type},
    {"scan_type", _scan_type}, {"status", _status}, {"param_count", _param_count},
    {"param_base", _param_base}, {"resume_ip", _resume_ip},
    {"saved_stack", _saved_stack}, {"executed", _executed},
    {"painted_in_window", _painted_in_window}, {"object", _object},
    {"old_ctype", _old_ctype}, {"frame_percent", _frame_percent},
    {"box_x0", _box_x0}, {"box_y0", _box_y0}, {"box_x1", _box_x1},
    {"box_y1", _box_y1}, {"call_depth", _call_depth}, {"caller", _caller},
    {"father", _father}, {"son", _son}, {"younger_sibling", _younger_sibling},
    {"older_sibling", _older_sibling}, {"priority", _priority},
    {"ctype", _ctype}, {"x", _x}, {"y", _y}, {"z", _z}, {"graph", _graph},
    {"flags", _flags}, {"size", _size}, {"angle", _angle},
    {"region", _region}, {"file", _file}, {"xgraph", _xgraph},
    {"height", _height}, {"window_mask", _window_mask},
    {"resolution", _resolution}, {"radius", _radius}, {"wall", _wall},
    {"sector", _sector}, {"next_sector", _next_sector},
    {"step_height", _step_height}, {"reserved44", _reserved44},
};

const NamedIndex global_names[] = {
    {"mouse", g_mouse}, {"scroll", g_scroll}, {"m7", g_m7}, {"joy", g_joy},
    {"setup", g_setup}, {"net", g_net}, {"m8", g_m8}, {"dirinfo", g_dirinfo},
    {"fileinfo", g_fileinfo}, {"video_modes", g_video_modes},
    {"timer", g_timer}, {"text_z", g_text_z}, {"fading", g_fading},
    {"shift_state", g_shift_state}, {"ascii", g_ascii},
    {"scan_code", g_scan_code}, {"joy_filter", g_joy_filter},
    {"joy_status", g_joy_status}, {"restore_type", g_restore_type},
    {"dump_type", g_dump_type}, {"max_process_time", g_max_process_time},
    {"fps", g_fps}, {"argc", g_argc}, {"argv", g_argv}, {"vsync", g_vsync},
    {"draw_z", g_draw_z}, {"num_video_modes", g_num_video_modes},
    {"unit_size", g_unit_size},
};
// Counted from the array itself, so an added entry needs no other change.
const size_t global_name_count = sizeof global_names / sizeof global_names[0];

}  // namespace kor
