// Graphics made at run time in file 0: MAP and PCX images loaded whole,
// new blank maps, and a picture loaded straight into the background.
#include <algorithm>
#include <cstring>
#include <new>

#include "core/builtins.h"
#include "core/mem.h"
#include "lib/gfx_formats.h"
#include "lib/graphics.h"
#include "lib/loaders.h"
#include "lib/resources.h"
#include "lib/palettes.h"
#include "render/sprite.h"

namespace kor {

namespace {

void put_i32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

// Writes width, height and the number of control points of the record that
// starts map_record_at bytes into the block.
void set_record(std::vector<uint8_t>& block, int32_t width, int32_t height, int32_t points) {
    uint8_t* r = block.data() + map_record_at;
    put_i32(r + 52, width);
    put_i32(r + 56, height);
    put_i32(r + 60, points);
}

bool make_block(std::vector<uint8_t>& block, size_t size) {
    try {
        block.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The MAP file read into memory becomes the graphic's block.
void map_from_file(std::vector<uint8_t>& file, const MapLayout& m) {
    uint8_t pal[768];
    file_palette(file.data() + map_palette_at, 0, pal);
    if (!paleta_cargada) adopt_palette(pal);
    size_t pixels = static_cast<size_t>(m.width) * static_cast<size_t>(m.height);
    adaptar(file.data() + m.pixels_at, pixels, pal);
    file.resize(m.pixels_at + pixels);
    set_record(file, m.width, m.height, m.points);
}

// Decodes a PCX into a new block; 0, or the error to raise.
int32_t map_from_pcx(const std::vector<uint8_t>& file, std::vector<uint8_t>& block) {
    int32_t width, height;
    if (!pcx_size(file.data(), file.size(), width, height)) return 144;
    size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (!make_block(block, map_record_at + record_header + pixels)) return 100;
    uint8_t* dst = block.data() + map_record_at + record_header;
    size_t at = descomprime_PCX(file.data(), file.size(), dst, width, height);
    if (at > file.size() || file.size() - at < palette_bytes) return 144;  // no palette after the picture
    file_palette(file.data() + at, 2, pcxdac);
    if (!paleta_cargada) adopt_palette(pcxdac);
    adaptar(dst, pixels, pcxdac);
    set_record(block, width, height, 0);
    return 0;
}

// Turns a MAP or PCX file into a graphic's block; 0, or the error to raise.
int32_t to_block(std::vector<uint8_t>& file, std::vector<uint8_t>& block) {
    if (has_magic(file.data(), file.size(), "map")) {
        MapLayout m;
        if (!map_layout(file.data(), file.size(), m)) return 144;
        map_from_file(file, m);
        block = std::move(file);
        return 0;
    }
    if (es_PCX(file.data(), file.size())) return map_from_pcx(file, block);
    return 144;
}

// Loads a MAP or PCX file into file 0: its code, or 0 after raising an error.
int32_t load_graphic(const std::string& name) {
    std::vector<uint8_t> file, block;
    int32_t err = read_error(read_resource(name, file), 143);
    if (!err) err = to_block(file, block);
    int32_t code = err ? 0 : place_map(std::move(block));
    if (!err && !code) err = 100;
    if (err) e(err);
    return code;
}

}  // namespace

void load_map() {
    std::string name = resource_name(arg(1, 0));
    ret(1, 0);
    pila[sp] = load_graphic(name);
}

void unload_map() { free_map(arg(1, 0)); }

void new_map() {
    int32_t width = arg(5, 0), height = arg(5, 1), cx = arg(5, 2), cy = arg(5, 3), colour = arg(5, 4);
    ret(5, 0);
    int32_t err = 0;
    if (width < 1 || width > 32768 || height < 1 || height > 32768) err = 153;
    else if (colour < 0 || colour > 255) err = 154;
    else if (cx < 0 || cy < 0 || cx >= width || cy >= height) err = 155;
    std::vector<uint8_t> block;
    size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (!err && !make_block(block, map_record_at + record_header + 4 + pixels)) err = 100;
    if (err) {
        e(err);
        return;
    }
    set_record(block, width, height, 1);
    uint8_t* r = block.data() + map_record_at;
    int16_t point[2] = {static_cast<int16_t>(cx), static_cast<int16_t>(cy)};
    std::memcpy(r + record_header, point, 4);
    std::fill_n(r + record_header + 4, pixels, static_cast<uint8_t>(colour));
    int32_t code = place_map(std::move(block));
    if (!code) e(100);
    pila[sp] = code;
}

void load_screen() {
    std::string name = resource_name(arg(1, 0));
    ret(1, 0);
    int32_t code = load_graphic(name);
    if (!code) return;
    put_screen(0, code);
    free_map(code);
}

}  // namespace kor
