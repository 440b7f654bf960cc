// Palette files: taking the palette of a PAL, FPG, FNT, MAP or PCX file,
// and forcing one so that later graphics are remapped to it.
#include "core/builtins.h"
#include "core/mem.h"
#include "lib/gfx_formats.h"
#include "lib/loaders.h"
#include "lib/resources.h"
#include "lib/palettes.h"

namespace kor {

namespace {

// Finds the palette of a file of any graphic format; false when there is none.
bool palette_of(const std::vector<uint8_t>& file, uint8_t* pal) {
    const uint8_t* buf = file.data();
    size_t len = file.size();
    for (const char* kind : {"pal", "fpg", "fnt"}) {
        if (has_magic(buf, len, kind) && len >= pal_palette_at + palette_bytes) {
            file_palette(buf + pal_palette_at, 0, pal);
            return true;
        }
    }
    if (has_magic(buf, len, "map") && len >= map_palette_at + palette_bytes) {
        file_palette(buf + map_palette_at, 0, pal);
        return true;
    }
    if (es_PCX(buf, len) && len >= pcx_header + palette_bytes) {
        file_palette(buf + len - palette_bytes, 2, pal);
        return true;
    }
    return false;
}

// Loads and adopts the palette of a file: 1, or 0 after raising an error.
int32_t load_palette_file(const std::string& name) {
    if (adaptar_paleta) return e(183);
    std::vector<uint8_t> file;
    int32_t err = read_error(read_resource(name, file), 102);
    uint8_t pal[768];
    if (!err && !palette_of(file, pal)) err = 103;
    if (err) return e(err);
    adopt_palette(pal);
    return 1;
}

}  // namespace

void load_pal() {
    std::string name = resource_name(arg(1, 0));
    ret(1, 0);
    pila[sp] = load_palette_file(name);
}

void force_pal() {
    int32_t name = arg(1, 0);
    ret(1, 0);
    adaptar_paleta = 0;
    if (name == 0) return;  // back to adopting the palettes of files
    int32_t loaded = load_palette_file(mem_str(name));
    pila[sp] = loaded;
    if (loaded) adaptar_paleta = 1;
}

}  // namespace kor
