// Textures and pictures of the world, taken from FPG files, and the light
// tables that fog them.
//
// A texture is kept as a square of Width x Width bytes whose rows are the
// graphic's columns; a picture as Width (the graphic's height) bytes per
// column. Both are copies held by the world, so a graphics file unloaded
// while the world lives leaves them intact.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/builtins.h"
#include "lib/graphics.h"
#include "mode8/mode8.h"
#include "render/palette.h"

namespace kor {

PalRec Pal;
int32_t VPE_fog;
char vpe_message[128];

std::vector<std::unique_ptr<uint8_t[]>> pixel_blocks;

namespace {

uint8_t* new_block(size_t bytes) {
    pixel_blocks.push_back(std::make_unique<uint8_t[]>(bytes));
    return pixel_blocks.back().get();
}

// The graphic `code` among the first 1000 of FPG `file`, or null.
const uint8_t* fpg_graphic(int32_t file, int32_t code) {
    if (code <= 0 || code >= fpg_codes) return nullptr;
    return graph_record(file, code);
}

void missing_texture(int32_t code, int32_t file) {
    if (code <= 0 || code >= fpg_codes) return;
    std::snprintf(vpe_message, sizeof vpe_message, "%s %d %s %d", text[177] ? text[177] : "", code,
                  text[178] ? text[178] : "", file);
    error_vpe = 176;
}

// log2 of a texture width 2, 4, ... 2048; 0 for any other width.
int16_t width_shift(int32_t width) {
    for (int16_t s = 1; s <= 11; s++)
        if (width == 1 << s) return s;
    return 0;
}

PicRec* new_pic(int32_t code, int32_t file) {
    PicRec* p = AddEntry(Pics);
    if (!p) return nullptr;
    *p = PicRec{};
    p->Code = code;
    p->File = file;
    return p;
}

// The blank picture: 2 x 2 of the colour nearest to black.
void make_blank(PicRec* p) {
    p->Width = p->Height = 2;
    p->Shift = 1;
    p->Data = new_block(4);
    std::memset(p->Data, find_color(0, 0, 0), 4);
}

PicRec* GetPic(int32_t code, int32_t file) {
    const uint8_t* rec = fpg_graphic(num_fpg_aux, code);
    if (!rec) {
        missing_texture(code, file);
        return nullptr;
    }
    PicRec* p = new_pic(code, file);
    if (!p) return nullptr;
    p->Width = static_cast<int16_t>(graph_width(rec));
    p->Height = static_cast<int16_t>(graph_height(rec));
    if (graph_points(rec) > 0) {
        p->CenterA = graph_point_y(rec, 0);
        p->CenterB = graph_point_x(rec, 0);
    } else {
        p->CenterA = static_cast<int16_t>(p->Width - 1);
        p->CenterB = static_cast<int16_t>(p->Height / 2);
    }
    p->Shift = width_shift(graph_width(rec));
    if (!p->Shift) {
        error_vpe = 158;
        return nullptr;
    }
    return p;
}

PicRec* GetPic2(int32_t code, int32_t file) {
    const uint8_t* rec = fpg_graphic(file, code);
    if (!rec && code != -1) {
        missing_texture(code, file);
        return nullptr;
    }
    PicRec* p = new_pic(code, file);
    if (!p) return nullptr;
    if (!rec) {
        p->Width = p->Height = 2;
        p->Shift = 1;
        p->CenterA = p->CenterB = 1;
        return p;
    }
    p->Width = static_cast<int16_t>(graph_height(rec));
    p->Height = static_cast<int16_t>(graph_width(rec));
    p->CenterA = static_cast<int16_t>(p->Width - 1);
    p->CenterB = static_cast<int16_t>(p->Height / 2);
    return p;
}

PicRec* find_pic(int32_t code, int32_t file) {
    for (int32_t k = 0; k < Pics.Number; k++)
        if (Pics.Entry[k]->Code == code && Pics.Entry[k]->File == file) return Pics.Entry[k];
    return nullptr;
}

}  // namespace

void TexAlloc(PicRec*& slot, int32_t code, int32_t file) {
    slot = nullptr;
    if (code == 0) return;
    slot = find_pic(code, file);
    if (!slot) slot = GetPic(code, file);
}

void TexAlloc2(PicRec*& slot, int32_t code, int32_t file) {
    slot = nullptr;
    if (code == 0) return;
    slot = find_pic(code, file);
    if (!slot) slot = GetPic2(code, file);
}

void LoadPic(PicRec* pic) {
    if (!pic->Data) {
        const uint8_t* rec = fpg_graphic(num_fpg_aux, pic->Code);
        int16_t shift = rec ? width_shift(graph_width(rec)) : 0;
        if (rec && !shift) e(158);
        if (shift) {
            int32_t w = graph_width(rec), h = graph_height(rec);
            pic->Width = static_cast<int16_t>(w);
            pic->Height = static_cast<int16_t>(h);
            pic->Shift = shift;
            // Square, columns as rows; rows past the graphic's height stay 0.
            // A record shared with a picture of the same code is read as
            // Width x Height too: the block covers both.
            pic->Data = new_block(static_cast<size_t>(w) * std::max(w, h));
            const uint8_t* src = graph_pixels(rec);
            for (int32_t y = 0; y < std::min(w, h); y++)
                for (int32_t x = 0; x < w; x++) pic->Data[x * w + y] = src[y * w + x];
        } else {
            make_blank(pic);
        }
    }
    pic->Uses++;
}

void LoadPic2(PicRec* pic) {
    if (!pic->Data) {
        const uint8_t* rec = fpg_graphic(pic->File, pic->Code);
        if (rec) {
            int32_t w = graph_width(rec), h = graph_height(rec);
            pic->Width = static_cast<int16_t>(h);
            pic->Height = static_cast<int16_t>(w);
            // Read as a Width x Width texture too when shared with one.
            pic->Data = new_block(static_cast<size_t>(h) * std::max(w, h));
            const uint8_t* src = graph_pixels(rec);
            for (int32_t y = 0; y < h; y++)
                for (int32_t x = 0; x < w; x++) pic->Data[x * h + y] = src[y * w + x];
        } else {
            make_blank(pic);
        }
    }
    pic->Uses++;
}

void free_pixel_blocks() { pixel_blocks.clear(); }

void LoadPalette() {
    std::memcpy(Pal.Palette, paleta, sizeof Pal.Palette);
    std::memset(Pal.Spare, 0, sizeof Pal.Spare);
    std::memset(Pal.Light, 0, sizeof Pal.Light);
    Pal.Ghost = ghost;
}

void set_fog_table(int32_t on, int32_t r, int32_t g, int32_t b) {
    if (!on) {
        for (auto& row : Pal.Light)
            for (int j = 0; j < 256; j++) row[j] = static_cast<uint8_t>(j);
        return;
    }
    uint8_t f = static_cast<uint8_t>(find_color(r, g, b));
    std::memcpy(ghost, ghost_inicial, 256);
    auto mix = [](uint8_t a, uint8_t c) { return ghost[a * 256 + c]; };
    for (int jj = 0; jj < 256; jj++) {
        uint8_t j = static_cast<uint8_t>(jj);
        auto& L = Pal.Light;
        uint8_t m8 = mix(j, f), m4 = mix(j, m8), m2 = mix(j, m4);
        L[0][j] = j;
        L[1][j] = mix(j, m2);
        L[2][j] = m2;
        L[3][j] = mix(m4, m2);
        L[4][j] = m4;
        uint8_t m6 = mix(m4, m8);
        L[5][j] = mix(m4, m6);
        L[6][j] = m6;
        L[7][j] = mix(m6, m8);
        L[8][j] = m8;
        uint8_t m12 = mix(f, m8), m10 = mix(m8, m12);
        L[9][j] = mix(m8, m10);
        L[10][j] = m10;
        L[11][j] = mix(m10, m12);
        L[12][j] = m12;
        uint8_t m14 = mix(f, m12);
        L[13][j] = mix(m12, m14);
        L[14][j] = m14;
        L[15][j] = f;
    }
    for (int j = 0; j < 256; j++) ghost[j] = static_cast<uint8_t>(j);
}

}  // namespace kor
