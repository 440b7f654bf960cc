#include "lib/graphics.h"

#include <algorithm>
#include <new>

#include "core/builtins.h"
#include "lib/fonts.h"
#include "lib/gfx_formats.h"
#include "lib/loaders.h"
#include "lib/palettes.h"

namespace kor {

GraphFile g[max_files];
int32_t next_map_code = first_map_code;
int32_t max_grf;

namespace {

uint8_t* file0_table[file0_codes];
// What the slots' pointers point into.
std::vector<uint8_t> fpg_files[max_files];
std::vector<uint8_t*> fpg_tables[max_files];
std::vector<uint8_t> map_blocks[file0_codes - first_map_code];

}  // namespace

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
    for (int tries = 0; tries < file0_codes - first_map_code; tries++) {
        if (!file0_table[next_map_code]) {
            map_blocks[next_map_code - first_map_code] = std::move(block);
            file0_table[next_map_code] = map_blocks[next_map_code - first_map_code].data() + map_record_at;
            return next_map_code;
        }
        next_map_code = next_map_code == file0_codes - 1 ? first_map_code : next_map_code + 1;
    }
    return 0;
}

void free_map(int32_t code) {
    if (code < first_map_code || code >= file0_codes || !file0_table[code]) return;
    file0_table[code] = nullptr;
    std::vector<uint8_t>().swap(map_blocks[code - first_map_code]);
}

uint8_t** open_fpg_table(int n) {
    if (n == 0) {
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
    g[n].fpg_buffer = fpg_files[n].data();
}

void free_fpg(int n) {
    std::vector<uint8_t>().swap(fpg_files[n]);
    g[n].fpg_buffer = nullptr;
    if (n == 0) {
        std::fill_n(file0_table, fpg_codes, nullptr);
    } else {
        std::vector<uint8_t*>().swap(fpg_tables[n]);
        g[n].graphs = nullptr;
    }
}

void init_graphics() {
    for (int n = 0; n < max_files; n++) free_fpg(n);
    for (int32_t code = first_map_code; code < file0_codes; code++) free_map(code);
    g[0].graphs = file0_table;
    next_map_code = first_map_code;
    max_grf = 0;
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
