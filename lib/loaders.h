// Shared by the graphic loaders: reading a resource whole, keeping FPG
// files in their slots, and the loaders' handlers for the dispatch table.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kor {

// ---- reading a resource whole ---------------------------------------------
enum class ReadResult { ok, missing, pack_no_memory, no_memory, bad_pack };
// The data pack first, then the disk and the zip archive (kor_open_file).
ReadResult read_resource(const std::string& name, std::vector<uint8_t>& out);
// The error a loader raises for a failed read: `missing` for a file not
// found, 100 when the pack's entry does not fit in memory, `no_memory` when
// the file does not, 200 for a bad pack entry.
int32_t read_error(ReadResult r, int32_t missing, int32_t no_memory = 100);

// ---- FPG slots --------------------------------------------------------------
// The table slot `n` fills: file 0's own (entries 0..999 cleared, its
// run-time graphics kept), a new one for the others; null when memory runs
// out.
uint8_t** open_fpg_table(int n);
// Keeps the FPG file in slot `n` (its records are used in place).
void keep_fpg(int n, std::vector<uint8_t>&& file);
// Empties slot `n`: its file and its table (file 0 keeps its table and its
// run-time graphics).
void free_fpg(int n);

// ---- handlers -----------------------------------------------------------------
void load_fpg();
void unload_fpg();
void load_map();
void unload_map();
void new_map();
void load_screen();
void load_pal();
void force_pal();
void load_fnt();
void unload_fnt();

}  // namespace kor
