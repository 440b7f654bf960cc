// The mode-8 built-ins: loading a world, opening and closing views,
// reading and changing regions, walls and points, fog and the environment
// colour, and sending a process to a flag. Each leaves 0; without a world
// all but load_wld and set_env_color do nothing.
#include <algorithm>
#include <string>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/scheduler.h"
#include "core/vm.h"
#include "mode8/mode8.h"

namespace kor {

namespace {

// Each lookup returns null for an index below 0 or at or past the list's Number, so a bad number
// from a program makes the built-in do nothing.
RegionRec* region_at(int32_t n) { return n >= 0 && n < Regions.Number ? Regions.Entry[n] : nullptr; }
WallRec* wall_at(int32_t n) { return n >= 0 && n < Walls.Number ? Walls.Entry[n] : nullptr; }
PointRec* point_at(int32_t n) { return n >= 0 && n < Points.Number ? Points.Entry[n] : nullptr; }

// Light 0..15 (brightest 15) as a fade level; -1 when the level is to stay.
int32_t light_level(int32_t light) {
    // C++ % keeps the dividend's sign, so light 15 gives 0 and light 3 gives 12, while light 20
    // gives -5 and so -1 (the level stays); light 31 gives 0.
    int32_t level = wsub(15, light) % 16;
    return level >= 0 && level <= 15 ? level : -1;
}

void load_wld() {
    std::string name = mem_str(arg(2, 0));
    int32_t fpg = arg(2, 1);
    ret(2, 0);
    // load_world_file tears the old world down before reading, so a failed read leaves no world
    // loaded and its error code is raised here.
    if (int32_t err = load_world_file(name.c_str(), fpg)) e(err);
}

void start_mode8() {
    int32_t camera = arg(3, 0), view = arg(3, 1), n = arg(3, 2);
    ret(3, 0);
    if (!vpe_inicializada) return;
    // The casts turn negative values huge, so one comparison rejects them too: view -1 becomes
    // 4294967295. Views stop below max_views (10) and region numbers below 32.
    if (static_cast<uint32_t>(view) >= max_views || static_cast<uint32_t>(n) >= 32) return;
    mode8_list[view] = n;
    mem[g_m8 + view * m8_len + m8_camera] = camera;
    // fr -1 means the environment colour was never set, so starting a view builds the fog table
    // for black; once set_env_color has run, its colour is already in place.
    if (fr == -1) set_fog_table(1, 0, 0, 0);
}

void stop_mode8() {
    int32_t view = arg(1, 0);
    ret(1, 0);
    // Stopping only marks the view's region -1, the value mode8_list keeps for an unused view.
    if (vpe_inicializada && static_cast<uint32_t>(view) < max_views) mode8_list[view] = -1;
}

void go_to_flag() {
    int32_t number = arg(1, 0);
    ret(1, 0);
    // Only processes of ctype 3, the ones _object_avance moves, are sent to a flag.
    if (!vpe_inicializada || M(id + _ctype) != 3) return;
    // The first flag whose stored Number matches wins; no match raises error 161 and leaves the
    // process where it was.
    auto flag = std::find_if(flags.begin(), flags.end(), [number](const FlagRec& f) { return f.Number == number; });
    if (flag == flags.end()) {
        e(161);
        return;
    }
    int32_t r = M(id + _resolution);
    // Process coordinates are whole units times the resolution: flag X 100 units (0x640000) at
    // resolution 10 gives x 1000.
    M(id + _x) = r <= 1 ? flag->X >> 16 : wmul(flag->X / 65536, r);
    M(id + _y) = r <= 1 ? flag->Y >> 16 : wmul(flag->Y / 65536, r);
    ObjectRec* o = object_of(id);
    if (!o) return;
    o->Point->X = flag->X;
    // The point keeps world Y, 30208 units minus the process y just stored, the same flip
    // set_point_m8 uses.
    o->Point->Y = wsub(to_fixed(world_y_flip), flag->Y);
    // Clearing before setting keeps the object in one region's list only.
    if (RegionRec* at = FindRegion(o->Point->X, o->Point->Y)) {
        ClearObjRegion(o);
        SetObjRegion(o, at);
        return;
    }
    // A flag outside every region destroys the object, marks the process as having none, removes
    // the process and raises error 156.
    _object_destroy(M(id + _object));
    M(id + _object) = -1;
    elimina_proceso(id);
    e(156);
}

void set_sector_height() {
    int32_t n = arg(3, 0), floor = arg(3, 1), ceiling = arg(3, 2);
    ret(3, 0);
    RegionRec* r = vpe_inicializada ? region_at(n) : nullptr;
    if (!r) return;
    // -1 keeps a height; other values are whole units: floor 5 becomes 327680.
    if (floor != -1) r->FloorH = to_fixed(floor);
    if (ceiling != -1) r->CeilH = to_fixed(ceiling);
}

void get_sector_height() {
    int32_t n = arg(3, 0), floor = arg(3, 1), ceiling = arg(3, 2);
    ret(3, 0);
    RegionRec* r = vpe_inicializada ? region_at(n) : nullptr;
    if (!r) return;
    // floor and ceiling are addresses the whole-unit heights are written to.
    M(floor) = r->FloorH >> 16;
    M(ceiling) = r->CeilH >> 16;
}

void set_point_m8() {
    int32_t n = arg(3, 0), x = arg(3, 1), y = arg(3, 2);
    ret(3, 0);
    PointRec* p = vpe_inicializada ? point_at(n) : nullptr;
    if (!p) return;
    p->X = to_fixed(x);
    // y 100 becomes world Y (30208 - 100) * 65536.
    p->Y = to_fixed(wsub(world_y_flip, y));
}

void get_point_m8() {
    int32_t n = arg(3, 0), x = arg(3, 1), y = arg(3, 2);
    ret(3, 0);
    PointRec* p = vpe_inicializada ? point_at(n) : nullptr;
    if (!p) return;
    // The inverse of set_point_m8: whole units, with Y flipped back.
    M(x) = p->X >> 16;
    M(y) = wsub(world_y_flip, p->Y >> 16);
}

void set_fog() {
    int32_t start = arg(2, 0), end = arg(2, 1);
    ret(2, 0);
    if (!vpe_inicializada) return;
    // An empty or reversed range turns fog off and leaves the view's values as they were.
    if (end <= start) {
        VPE_fog = 0;
        return;
    }
    VPE_fog = 1;
    if (!ActView) return;
    ActView->FogStart = to_fixed(start);
    // The range is at least twice the start: start 100, end 150 gives max(50, 200), so 200 units.
    ActView->FogRange = std::max(to_fixed(wsub(end, start)), wmul(start, 131072));
}

void set_sector_texture() {
    int32_t n = arg(4, 0), floor = arg(4, 1), ceiling = arg(4, 2), light = arg(4, 3);
    ret(4, 0);
    RegionRec* r = vpe_inicializada ? region_at(n) : nullptr;
    if (!r) return;
    int32_t level = light_level(light);
    // The fade, floor and ceiling change independently; -1 leaves a texture as it is, and textures
    // come from the file given when the world was loaded.
    if (level != -1) r->Fade = static_cast<int16_t>(level);
    if (floor != -1) TexAlloc(r->FloorTex, floor, num_fpg_aux);
    if (ceiling != -1) TexAlloc(r->CeilTex, ceiling, num_fpg_aux);
}

void get_sector_texture() {
    int32_t n = arg(4, 0), floor = arg(4, 1), ceiling = arg(4, 2), light = arg(4, 3);
    ret(4, 0);
    RegionRec* r = vpe_inicializada ? region_at(n) : nullptr;
    if (!r) return;
    // The light is always written; a floor or ceiling with no texture leaves its variable
    // unchanged.
    M(light) = r->Fade;
    if (r->FloorTex) M(floor) = r->FloorTex->Code;
    if (r->CeilTex) M(ceiling) = r->CeilTex->Code;
}

void set_wall_texture() {
    int32_t n = arg(3, 0), code = arg(3, 1), light = arg(3, 2);
    ret(3, 0);
    WallRec* w = vpe_inicializada ? wall_at(n) : nullptr;
    if (!w) return;
    int32_t level = light_level(light);
    if (level != -1) w->Fade = static_cast<int16_t>(level);
    if (code == -1) return;
    // Type bit 0 marks an opening: its top and bottom both take the code and the middle keeps its
    // own; other walls take it only in the middle.
    if (w->Type & 1) {
        TexAlloc(w->TopTex, code, num_fpg_aux);
        TexAlloc(w->BotTex, code, num_fpg_aux);
    } else {
        TexAlloc(w->MidTex, code, num_fpg_aux);
    }
}

void get_wall_texture() {
    int32_t n = arg(3, 0), code = arg(3, 1), light = arg(3, 2);
    ret(3, 0);
    WallRec* w = vpe_inicializada ? wall_at(n) : nullptr;
    if (!w) return;
    M(light) = w->Fade;
    // The same slot choice as set_wall_texture: an opening reports its top texture, other walls
    // their middle one.
    if (PicRec* tex = w->Type & 1 ? w->TopTex : w->MidTex) M(code) = tex->Code;
}

void set_env_color() {
    int32_t c[3];
    // Percentages are clamped to 0..100 and scaled to 0..63: 50 gives 31, 150 gives 63, -5 gives
    // 0.
    for (int k = 0; k < 3; k++) c[k] = std::clamp(arg(3, k), 0, 100) * 63 / 100;
    ret(3, 0);
    // Storing fr also marks the colour as set, so a world loaded later builds its fog table from
    // it; an unchanged colour skips the rebuild.
    if (c[0] == fr && c[1] == fg && c[2] == fb) return;
    fr = c[0];
    fg = c[1];
    fb = c[2];
    if (vpe_inicializada) set_fog_table(1, fr, fg, fb);
}

}  // namespace

void add_mode8_builtins() {
    set_builtin(81, stop_mode8);
    set_builtin(88, load_wld);
    set_builtin(89, start_mode8);
    set_builtin(90, go_to_flag);
    set_builtin(91, set_sector_height);
    set_builtin(92, get_sector_height);
    set_builtin(93, set_point_m8);
    set_builtin(94, get_point_m8);
    set_builtin(95, set_fog);
    set_builtin(96, set_sector_texture);
    set_builtin(97, get_sector_texture);
    set_builtin(98, set_wall_texture);
    set_builtin(99, get_wall_texture);
    set_builtin(100, set_env_color);
}

}  // namespace kor
