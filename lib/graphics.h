// Graphics in memory: the graphics-file table `g` and the graphic record
// every painter reads. A record is a byte layout (FPG records are used in
// place inside the file's buffer):
//   52 width, 56 height, 60 control points n (int32 each),
//   64 n control points (int16 x, int16 y), then width*height pixels.
// Loaders check every record against its buffer before it enters the
// table, so painters may trust what they find there.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace kor {

constexpr int max_files = 64;
constexpr int file0_codes = 2000;   // file 0: FPG codes 1..999, run-time 1000..1999
constexpr int fpg_codes = 1000;

struct GraphFile {
    uint8_t* fpg_buffer;  // the FPG file loaded in this slot, or null
    uint8_t** graphs;     // graphic records by code, or null
};
extern GraphFile g[max_files];
extern int32_t next_map_code;
extern int32_t max_grf;  // codes valid for the file last checked

inline int32_t rec_i32(const uint8_t* r, int off) {
    int32_t v;
    std::memcpy(&v, r + off, 4);
    return v;
}
inline int32_t graph_width(const uint8_t* r) { return rec_i32(r, 52); }
inline int32_t graph_height(const uint8_t* r) { return rec_i32(r, 56); }
inline int32_t graph_points(const uint8_t* r) { return rec_i32(r, 60); }
// Control point k (0 <= k < graph_points): x and y.
inline int16_t graph_point_x(const uint8_t* r, int k) {
    int16_t v;
    std::memcpy(&v, r + 64 + 4 * k, 2);
    return v;
}
inline int16_t graph_point_y(const uint8_t* r, int k) {
    int16_t v;
    std::memcpy(&v, r + 66 + 4 * k, 2);
    return v;
}
inline uint8_t* graph_pixels(uint8_t* r) { return r + 64 + 4 * graph_points(r); }
inline const uint8_t* graph_pixels(const uint8_t* r) { return r + 64 + 4 * graph_points(r); }

// The record of (file, graph), or null when the pair is not valid; sets
// max_grf for the file like the engine's validity checks do.
uint8_t* graph_record(int32_t file, int32_t graph);
// The same check with its error: 0 when the record exists, else 109 (file
// not 0..63), 110 (code not 0 < code < max_grf), 111 (no table) or 121
// (no graphic).
int32_t graph_error(int32_t file, int32_t graph);

// Graphics made at run time live in file 0 under codes 1000..1999, each in
// a block of its own whose record starts map_record_at bytes in. Places the
// block at the first free code from next_map_code on: its code, or 0 when
// every code is in use.
constexpr int32_t first_map_code = 1000;
int32_t place_map(std::vector<uint8_t>&& block);
// Frees the run-time graphic `code`; other codes and empty ones are ignored.
void free_map(int32_t code);

// ---- save states ---------------------------------------------------------------
// Every file, table and run-time graphic with its bytes as they are now;
// a load checks each record as the loaders do.
class StateOut;
class StateIn;
void save_graphics_state(StateOut& out);
void load_graphics_state(StateIn& in);

// At start-up: no files, file 0's table empty, next_map_code 1000, no fonts
// but the system font.
void init_graphics();
void add_graphics_builtins();
// save_map, save_pcx and set_mode.
void add_screen_builtins();

}  // namespace kor
