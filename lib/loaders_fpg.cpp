// Loading and freeing FPG collections: a file in a slot of `g`, its
// graphic records used in place.
#include "core/builtins.h"
#include "core/mem.h"
#include "lib/gfx_formats.h"
#include "lib/graphics.h"
#include "lib/loaders.h"
#include "lib/resources.h"
#include "lib/palettes.h"

namespace kor {

namespace {

// Enters the records of the file in the table, remapped through `table`
// when given. The walk ends at the first record that does not fit or whose
// code is not 1..999; a later record replaces an earlier one of its code.
void enter_records(std::vector<uint8_t>& file, uint8_t** graphs, const uint8_t* table, const uint8_t* pal) {
    uint8_t* buf = file.data();
    for (size_t at = fpg_records_at; fpg_record_ok(buf, file.size(), at); at = fpg_next(buf, at)) {
        uint8_t* r = buf + at;
        graphs[le32(r)] = r;
        if (table)
            adaptar(graph_pixels(r), static_cast<size_t>(graph_width(r)) * static_cast<size_t>(graph_height(r)),
                    pal, table);
    }
}

}  // namespace

void load_fpg() {
    std::string name = resource_name(arg(1, 0));
    ret(1, 0);
    int n = 0;
    if (g[0].fpg_buffer) {
        n = 1;
        while (n < max_files && g[n].fpg_buffer) n++;
        if (n == max_files) {
            e(104);
            return;
        }
    }
    std::vector<uint8_t> file;
    int32_t err = read_error(read_resource(name, file), 105);
    if (!err && !has_magic(file.data(), file.size(), "fpg")) err = 106;
    if (!err && file.size() < fpg_records_at) err = 106;
    uint8_t** graphs = err ? nullptr : open_fpg_table(n);
    if (!err && !graphs) err = 100;
    if (err) {
        e(err);
        return;
    }
    uint8_t pal[768];
    file_palette(file.data() + fpg_palette_at, 0, pal);
    if (!paleta_cargada) adopt_palette(pal);
    uint8_t table[256];
    bool remap = adaptar_paleta && palette_key(pal) != palcrc;
    if (remap) translation_table(pal, table);
    enter_records(file, graphs, remap ? table : nullptr, pal);
    keep_fpg(n, std::move(file));
    g[n].graphs = graphs;
    pila[sp] = n;
}

void unload_fpg() {
    int32_t n = arg(1, 0);
    ret(1, 0);
    if (n < 0 || n >= max_files) {
        e(109);
        return;
    }
    if (!g[n].fpg_buffer) e(109);
    free_fpg(n);
}

}  // namespace kor
