/*
 * Owns the memory behind the `g` slots: FPG files, their code tables, and the run-time graphic
 * blocks of file 0, all in vectors whose data the slots point into. File 0 always uses
 * file0_table: entries below 1000 come from the FPG in slot 0, entries 1000..1999 from map_blocks.
 * save_graphics_state writes files whole, tables as offsets into them, and blocks whole.
 * load_graphics_state first frees everything, then checks each record as the loaders do before any
 * pointer is set.
 */
#include "lib/graphics.h"

#include <algorithm>
#include <new>

#include "core/builtins.h"
#include "core/bytes.h"
#include "core/state_io.h"
#include "lib/fonts.h"
#include "lib/gfx_formats.h"
#include "lib/loaders.h"
#include "lib/palettes.h"

namespace kor {

GraphFile g[max_files];
// The code place_map tries first.
int32_t next_map_code = first_map_code;
// Written by graph_error as a side effect, even when a later check fails.
int32_t max_grf;

namespace {

// Never freed; g[0].graphs points at it after free_graphics.
uint8_t* file0_table[file0_codes];
// What the slots' pointers point into.
std::vector<uint8_t> fpg_files[max_files];
// Tables for slots 1..63 only; slot 0 uses file0_table.
std::vector<uint8_t*> fpg_tables[max_files];
// Indexed by code - first_map_code.
std::vector<uint8_t> map_blocks[file0_codes - first_map_code];

}  // namespace

// The order of the tests picks the error. Code 1500 passes the range check in file 0 (limit 2000)
// but gives 110 in file 3 (limit 1000).
int32_t graph_error(int32_t file, int32_t graph) {
    if (file < 0 || file >= max_files) return 109;
    max_grf = file == 0 ? file0_codes : fpg_codes;
    if (graph <= 0 || graph >= max_grf) return 110;
    if (!g[file].graphs) return 111;
    if (!g[file].graphs[graph]) return 121;
    return 0;
}

uint8_t* graph_record(int32_t file, int32_t graph) {
    return graph_error(file, graph) ? nullptr : g[file].graphs[graph];
}

int32_t place_map(std::vector<uint8_t>&& block) {
    // At most 1000 tries, wrapping from 1999 to 1000, so each code is tried once per call. On
    // success, next_map_code stays on the code just used.
    for (int tries = 0; tries < file0_codes - first_map_code; tries++) {
        if (!file0_table[next_map_code]) {
            map_blocks[next_map_code - first_map_code] = std::move(block);
            // The record pointer stays valid because the vector is never resized while the code is
            // in use.
            file0_table[next_map_code] = map_blocks[next_map_code - first_map_code].data() + map_record_at;
            return next_map_code;
        }
        next_map_code = next_map_code == file0_codes - 1 ? first_map_code : next_map_code + 1;
    }
    return 0;
}

void free_map(int32_t code) {
    // Codes below 1000 are ignored; they belong to the FPG in slot 0.
    if (code < first_map_code || code >= file0_codes || !file0_table[code]) return;
    file0_table[code] = nullptr;
    // Swapping with an empty vector releases the memory, which clear() would keep.
    std::vector<uint8_t>().swap(map_blocks[code - first_map_code]);
}

uint8_t** open_fpg_table(int n) {
    if (n == 0) {
        // Only entries 0..999 are cleared; run-time codes 1000..1999 survive.
        std::fill_n(file0_table, fpg_codes, nullptr);
        return file0_table;
    }
    try {
        fpg_tables[n].assign(fpg_codes, nullptr);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return fpg_tables[n].data();
}

void keep_fpg(int n, std::vector<uint8_t>&& file) {
    fpg_files[n] = std::move(file);
    // Moving a vector keeps its buffer, so record pointers entered from `file` before this call
    // stay valid.
    g[n].fpg_buffer = fpg_files[n].data();
}

void free_fpg(int n) {
    std::vector<uint8_t>().swap(fpg_files[n]);
    g[n].fpg_buffer = nullptr;
    // File 0 keeps its table pointer; the other slots lose theirs.
    if (n == 0) {
        std::fill_n(file0_table, fpg_codes, nullptr);
    } else {
        std::vector<uint8_t*>().swap(fpg_tables[n]);
        g[n].graphs = nullptr;
    }
}

namespace {

void free_graphics() {
    for (int n = 0; n < max_files; n++) free_fpg(n);
    for (int32_t code = first_map_code; code < file0_codes; code++) free_map(code);
    // Puts file 0's table back after free_fpg(0).
    g[0].graphs = file0_table;
    next_map_code = first_map_code;
    max_grf = 0;
}

// Marks an empty table entry in a save state.
constexpr uint32_t no_record = UINT32_MAX;

// Where a table entry points: its offset in the buffer, or no_record.
uint32_t record_offset(const uint8_t* r, const std::vector<uint8_t>& buf) {
    if (!r) return no_record;
    if (buf.empty() || r < buf.data() || r >= buf.data() + buf.size())
        throw BadState("a graphic outside its file");  // never made by the loaders
    return static_cast<uint32_t>(r - buf.data());
}

void save_table(StateOut& out, uint8_t* const* table, const std::vector<uint8_t>& file) {
    // Only entries 0..999 are written; run-time graphics are saved as blocks instead.
    for (int code = 0; code < fpg_codes; code++) out.u32(record_offset(table[code], file));
}

// An FPG table entry: a record of that code lying whole in the file.
void load_table(StateIn& in, uint8_t** table, std::vector<uint8_t>& file) {
    for (int code = 0; code < fpg_codes; code++) {
        uint32_t at = in.u32();
        table[code] = nullptr;
        if (at == no_record) continue;
        // The record must lie whole in the file and carry the code of its entry. With no saved
        // file the size is 0, so any entry fails here.
        if (!fpg_record_ok(file.data(), file.size(), at) || le32(file.data() + at) != code)
            throw BadState("bad graphic record");
        table[code] = file.data() + at;
    }
}

// A run-time graphic's block: its record whole inside it.
bool map_block_ok(const std::vector<uint8_t>& b) {
    // The 1330-byte prefix and the 64-byte header must both be present before the sizes are read.
    if (b.size() < map_record_at + record_header) return false;
    const uint8_t* r = b.data() + map_record_at;
    int64_t size = record_size(graph_width(r), graph_height(r), graph_points(r));
    return size >= 0 && size <= static_cast<int64_t>(b.size() - map_record_at);
}

}  // namespace

// The write order must match load_graphics_state: per slot, the file, the flag and the table; then
// the run-time blocks; then the two counters.
void save_graphics_state(StateOut& out) {
    for (int n = 0; n < max_files; n++) {
        out.blob(fpg_files[n]);
        out.flag(g[n].graphs != nullptr);
        if (g[n].graphs) save_table(out, g[n].graphs, fpg_files[n]);
    }
    for (int32_t code = first_map_code; code < file0_codes; code++)
        out.blob(file0_table[code] ? map_blocks[code - first_map_code] : std::vector<uint8_t>{});
    out.i32(next_map_code);
    out.i32(max_grf);
}

void load_graphics_state(StateIn& in) {
    // Freeing first means any slot the state does not fill ends up empty.
    free_graphics();
    for (int n = 0; n < max_files; n++) {
        std::vector<uint8_t> file = in.blob(in.left());
        // Records start at 1352, so a shorter file cannot hold any.
        if (!file.empty() && file.size() < fpg_records_at) throw BadState("bad graphics file");
        if (!file.empty()) keep_fpg(n, std::move(file));
        bool table = in.flag();
        // Slot 0 must have a table, since it is always file0_table; the other slots open one only
        // when the flag is set.
        if (n == 0 ? !table : (table && !(g[n].graphs = open_fpg_table(n))))
            throw BadState("bad graphics table");
        if (table) load_table(in, g[n].graphs, fpg_files[n]);
    }
    for (int32_t code = first_map_code; code < file0_codes; code++) {
        std::vector<uint8_t> block = in.blob(in.left());
        if (block.empty()) continue;
        if (!map_block_ok(block)) throw BadState("bad run-time graphic");
        map_blocks[code - first_map_code] = std::move(block);
        file0_table[code] = map_blocks[code - first_map_code].data() + map_record_at;
    }
    next_map_code = static_cast<int32_t>(in.i32());
    // Keeps place_map's index into map_blocks in range.
    if (next_map_code < first_map_code || next_map_code >= file0_codes) throw BadState("bad map code");
    max_grf = in.i32();
    // These are the only values graph_error can leave.
    if (max_grf != 0 && max_grf != fpg_codes && max_grf != file0_codes) throw BadState("bad code limit");
}

void init_graphics() {
    free_graphics();
    init_fonts();
}

void add_graphics_builtins() {
    set_builtin(2, load_pal);
    set_builtin(3, load_fpg);
    set_builtin(15, load_fnt);
    set_builtin(20, unload_fpg);
    set_builtin(73, load_map);
    set_builtin(75, unload_map);
    set_builtin(76, unload_fnt);
    set_builtin(87, new_map);
    set_builtin(164, load_screen);
    set_builtin(165, force_pal);
}

}  // namespace kor
