// The memory image: one array of 32-bit words that holds everything a
// compiled program can address, seen also as bytes (`memb`) and 16-bit
// halves (`memw`). Every index that comes from bytecode or from a file goes
// through M / MB / MW, which never touch anything outside the engine's
// storage: an index past the array reaches a memory block when one holds
// it, otherwise it reads 0 and a write there is dropped.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kor {

// ---- storage ---------------------------------------------------------------
extern int32_t* mem;
extern uint8_t* memb;
extern uint16_t* memw;
extern int32_t mem_words;  // addressable words: imem_max + 5390

// Layout above the program's own memory (word offsets from imem_max).
constexpr int32_t strbuf_words = 257;         // one temporary string buffer
constexpr int32_t strbuf_marker = static_cast<int32_t>(0xDAD00402u);
constexpr int32_t args_offset = 1032;         // argument strings
constexpr int32_t args_words = 258;
constexpr int32_t filenames_offset = 1290;    // 16400 bytes for file built-ins
constexpr int32_t filenames_bytes = 16400;
constexpr int32_t extra_words = 5390;         // words past imem_max
constexpr int32_t dad_mask = static_cast<int32_t>(0xFFF00000u);
constexpr int32_t dad_tag = static_cast<int32_t>(0xDAD00000u);

// Access past the array: a memory block's word, or else a sink handed out
// zeroed, so a read gives 0 and a write lands nowhere that matters.
int32_t& mem_slow(int64_t i);
uint8_t& memb_slow(int64_t i);
uint16_t& memw_slow(int64_t i);

inline int32_t& M(int32_t i) {
    if (static_cast<uint32_t>(i) < static_cast<uint32_t>(mem_words)) [[likely]]
        return mem[i];
    return mem_slow(i);
}
inline uint8_t& MB(int64_t b) {
    if (static_cast<uint64_t>(b) < static_cast<uint64_t>(mem_words) * 4) [[likely]]
        return memb[b];
    return memb_slow(b);
}
inline uint16_t& MW(int64_t h) {
    if (static_cast<uint64_t>(h) < static_cast<uint64_t>(mem_words) * 2) [[likely]]
        return memw[h];
    return memw_slow(h);
}
// Byte address of word w, byte k; half address of word w, half k.
inline int64_t byte_addr(int32_t w, int32_t k) { return int64_t{w} * 4 + k; }
inline int64_t half_addr(int32_t w, int32_t k) { return int64_t{w} * 2 + k; }

inline bool in_mem(int32_t i) {
    return static_cast<uint32_t>(i) < static_cast<uint32_t>(mem_words);
}
// String at word index s (in mem or in a block) as C text. The storage and
// every block end in a zero guard word that no index reaches, so the text
// always ends inside them; an index outside both gives "".
const char* mem_str(int32_t s);
// Writable bytes from word index s to the end of its storage or block (0
// outside).
size_t mem_room(int32_t s);

// ---- memory blocks ---------------------------------------------------------
// Blocks of words the program asks for at run time. Each is addressed by the
// indexes first..end (end = first + n, odd first), placed past the storage
// so that M / MB / MW reach them like mem itself; word `end` is backed too,
// and a zero word after it ends every text read from the block.
constexpr int max_blocks = 256;
struct MemBlock {
    int32_t* words;  // null: the entry is free
    int32_t first, end;
};
extern MemBlock kormalloc[max_blocks];
// Word i of a block, or null when no block holds it.
int32_t* block_word(int64_t i);
// Gives free entry `slot` a zeroed block of n > 0 words: its first index, or
// 0 when the memory or a free run of indexes cannot be had.
int32_t block_alloc(int slot, int32_t n);
void block_free(int slot);
void free_blocks();

// Save states: the live blocks with their indexes and words.
class StateOut;
class StateIn;
void save_blocks(StateOut& out);
void load_blocks(StateIn& in);

// A valid data address: inside the program's memory (0 < a <= imem_max) or
// inside a block (first..end).
bool capar(int32_t a);
// The storage of `bytes` bytes from word index a, when all of them lie in
// the program's memory below imem_max or all in one block; null otherwise.
uint8_t* data_bytes(int32_t a, int64_t bytes);
// A word of mem or of a block, null when neither holds it.
inline int32_t* word_ptr(int32_t i) { return in_mem(i) ? mem + i : block_word(i); }

// ---- sizes and areas -------------------------------------------------------
extern int32_t imem_max;         // words the program may use
extern int32_t imem;             // first record after the root (id_start)
extern int32_t iloc;             // the record template
extern int32_t iloc_len;         // words per process record (even)
extern int32_t iloc_pub_len;     // public words per record
extern int32_t inicio_privadas;  // next private local to initialise
extern int32_t id_init, id_start, id_end;
extern int32_t nullstring[4];    // the temporary string buffers
extern int32_t nstring;          // the one to use next

// Allocates and zeroes the storage for a program of imem_max words and lays
// out the string-buffer markers. Returns false when it cannot be had.
bool mem_alloc(int32_t words);
void mem_free();

// ---- header words ----------------------------------------------------------
enum Header : int32_t {
    h_program_flags = 0, h_start_ip = 1, h_locals_template = 2,
    h_max_processes = 3, h_private_len = 5, h_public_len = 6,
    h_image_end = 8, h_image_size = 9,
};

// ---- predefined globals ----------------------------------------------------
enum Global : int32_t {
    g_mouse = 9, g_scroll = 23, g_m7 = 123, g_joy = 193, g_setup = 201,
    g_net = 212, g_m8 = 221, g_dirinfo = 261, g_fileinfo = 1287,
    g_video_modes = 1433, g_timer = 1529, g_text_z = 1539, g_fading = 1540,
    g_shift_state = 1541, g_ascii = 1542, g_scan_code = 1543,
    g_joy_filter = 1544, g_joy_status = 1545, g_restore_type = 1546,
    g_dump_type = 1547, g_max_process_time = 1548, g_fps = 1549,
    g_argc = 1550, g_argv = 1551, g_vsync = 1593, g_draw_z = 1594,
    g_num_video_modes = 1595, g_unit_size = 1596, g_first_program = 1597,
};

// Fields of the mouse record, of one scroll, mode-7 and mode-8 record.
enum MouseField : int32_t {
    mo_x, mo_y, mo_z, mo_file, mo_graph, mo_angle, mo_size, mo_flags,
    mo_region, mo_left, mo_middle, mo_right, mo_unused, mo_cursor,
};
constexpr int32_t scroll_len = 10, m7_len = 7, m8_len = 4;
enum ScrollField : int32_t {
    sc_z, sc_camera, sc_ratio, sc_speed, sc_inner_region, sc_outer_region,
    sc_x0, sc_y0, sc_x1, sc_y1,
};
enum M7Field : int32_t { m7_z, m7_camera, m7_height, m7_distance, m7_horizon, m7_focus, m7_color };
enum M8Field : int32_t { m8_z, m8_camera, m8_height, m8_angle };

// ---- process record fields -------------------------------------------------
enum Field : int32_t {
    _id, _scan_cursor, _process_type, _scan_type, _status, _param_count,
    _param_base, _resume_ip, _saved_stack, _executed, _painted_in_window,
    _object, _old_ctype, _frame_percent, _box_x0, _box_y0, _box_x1, _box_y1,
    _call_depth, _caller, _father, _son, _younger_sibling, _older_sibling,
    _priority, _ctype, _x, _y, _z, _graph, _flags, _size, _angle, _region,
    _file, _xgraph, _height, _window_mask, _resolution, _radius, _wall,
    _sector, _next_sector, _step_height, _reserved44,
    reserved_fields  // 45: the program's own locals start here
};

struct NamedIndex {
    const char* name;
    int32_t index;
};
// Names the assembler and disassembler use for record fields and globals.
extern const NamedIndex field_names[reserved_fields];
extern const NamedIndex global_names[];
extern const size_t global_name_count;

}  // namespace kor
