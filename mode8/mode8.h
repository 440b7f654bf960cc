// The mode-8 engine: worlds of regions (floor areas with a floor and a
// ceiling height) bounded by walls, objects that stand and move in them,
// and the views that look at them from a camera object.
//
// World units are 16.16 fixed point (65536 = one unit); engine angles run
// 0..2047 per turn. Records refer to each other by pointer; each list keeps
// its records alive until the world is shut, so a pointer taken from a list
// stays valid while the world is loaded (a deleted record waits behind
// `Number` for the next AddEntry).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace kor {

class StateOut;
class StateIn;

// ---- records -----------------------------------------------------------------
struct RegionRec;
struct WallRec;
struct ObjectRec;

// A texture (walls, floors: rows are the graphic's columns) or a picture
// (sprites, the sky: stored column by column, so Width is the graphic's
// height).
struct PicRec {
    int32_t Code;  // graphic code, -1 for the blank background
    int16_t Width, Height;
    int16_t CenterA, CenterB;
    int16_t Uses;   // times the pixels were (re)loaded
    int16_t Shift;  // log2 of Width for textures
    uint8_t* Data;  // Width * max(Width, Height) pixels, null until first drawn
    int32_t File;   // FPG file number
};

struct PointRec {
    int32_t Type;  // bits 0 and 1: how linked points follow a move
    int32_t X, Y;
    // View-space values the renderer computes once per render.
    int32_t TDepth, TSide, TLeft, TRight, TAngle;
    int16_t Spare16;
    int32_t Spare32;
    PointRec* Link;  // next point of a ring of linked points
    int32_t Stamp;
};

struct RegionRec {
    int32_t Type;  // bit 1: floor and ceiling textures anchored at the first wall
    int32_t FloorH, CeilH;
    PicRec* FloorTex;
    PicRec* CeilTex;  // null: the sky shows
    RegionRec* RefA;
    RegionRec* RefB;
    int16_t Fade;   // light level 0..15
    int16_t Index;  // position at load time
    ObjectRec* FirstObject;
    WallRec** WallList;  // into WallPtrs
    int32_t NumWalls;
    int32_t Stamp;
    int16_t Spare;
};

struct WallRec {
    int32_t Type;  // bit 0 see-through opening, bit 1 impassable, bit 3 translucent
    PointRec* P1;
    PointRec* P2;
    PicRec* TopTex;
    PicRec* MidTex;
    PicRec* BotTex;
    RegionRec* Front;
    RegionRec* Back;  // null for a one-sided wall
    int32_t Length;
    int32_t Spare40;
    int32_t TexX, TexY;
    int16_t Fade;
    int16_t Index;
    int32_t Stamp;
};

constexpr int max_views = 10;

struct ObjectRec {
    int32_t Flags;  // 0x100 while translucent
    PointRec* Point;
    int32_t Spare;
    int16_t Angle;
    int32_t Z;      // feet
    int32_t DrawZ;  // Z plus the step being climbed
    int32_t Height, Radius, Step;
    int32_t Spare100;
    int16_t Fade;
    int16_t Wall, Region, NextRegion;  // indexes, -1 none
    PicRec* Pic;  // picture in the view being rendered
    uint8_t Mirror;
    PicRec* ViewPic[max_views];
    int32_t ViewMirror[max_views];
    int32_t Work[8];
    int32_t Speed, Motion2, Motion3;  // consumed by the next update
    RegionRec* InRegion;
    ObjectRec* NextInRegion;
};

// The one view record every mode-8 view is drawn through. The renderer
// owns every field but the fog.
struct ViewRec {
    int16_t OriginX, OriginY;
    int16_t Width, Height;
    uint8_t* Buffer;
    std::vector<uint8_t*> RowPtr;
    int32_t Pitch;
    ObjectRec* Camera;
    int32_t EyeHeight, EyeZ;
    int32_t FogStart, FogRange;
    int16_t LightSet, Yaw, Look, Horizon;
    int32_t BackStep, BackYScale;
    int32_t FocalX, FocalY, FovTan;
    int32_t LeftCos, LeftSin, DCos, DSin;
};

struct FlagRec {
    int32_t X, Y;     // 16.16
    int32_t Number;  // as stored in the file
};

// ---- entry lists -------------------------------------------------------------
constexpr int32_t max_entries = 8192;
constexpr int32_t entry_block = 32;

template <class T>
struct EntryList {
    int32_t Number = 0;     // entries in use: Entry[0 .. Number-1]
    int32_t Allocated = 0;  // records that exist
    std::vector<T*> Entry;
    std::vector<std::unique_ptr<T[]>> blocks;
};

// A record at the end of the list: one left behind by DelEntry as it was,
// else a zeroed one; null when the list holds max_entries.
template <class T>
T* AddEntry(EntryList<T>& list) {
    if (list.Number >= max_entries) return nullptr;
    if (list.Number == list.Allocated) {
        list.blocks.push_back(std::make_unique<T[]>(entry_block));
        T* block = list.blocks.back().get();
        for (int32_t k = 0; k < entry_block; k++) list.Entry.push_back(block + k);
        list.Allocated += entry_block;
    }
    return list.Entry[list.Number++];
}
// Swaps entry `index` with the last in use and drops it; the record now at
// `index`, null when the list became empty or the index is not in use.
template <class T>
T* DelEntry(EntryList<T>& list, int32_t index) {
    if (index < 0 || index >= list.Number) return nullptr;
    list.Number--;
    std::swap(list.Entry[index], list.Entry[list.Number]);
    return list.Number ? list.Entry[index] : nullptr;
}
template <class T>
void FreeEntries(EntryList<T>& list) {
    list = EntryList<T>{};
}

// ---- the world ---------------------------------------------------------------
extern EntryList<PicRec> Pics;
extern EntryList<PointRec> Points;
extern EntryList<RegionRec> Regions;
extern EntryList<WallRec> Walls;
extern EntryList<ObjectRec> Objects;
extern EntryList<ViewRec> Views;
extern ViewRec* ActView;

extern std::vector<WallRec*> WallPtrs;  // every region's WallList points in here
extern int32_t NumWallPtrs;

constexpr int32_t max_flags = 1000;
extern std::vector<FlagRec> flags;  // size() is num_flags

struct GenRec {
    char Name[24];
    int32_t Kept[4];  // values of the general block the engine keeps
    PicRec* Back;     // the sky
    int16_t BackH;    // 682
    int32_t BackScale;
};
extern GenRec Gen;

// The light tables: table k shows a colour at light level k (0 unfogged,
// 15 the fog colour).
struct PalRec {
    uint8_t Palette[768];
    uint8_t Spare[32];
    uint8_t* Ghost;
    uint8_t Light[16][256];
};
extern PalRec Pal;
extern int32_t VPE_fog;  // fog on

extern int32_t vpe_inicializada;  // a world is loaded
extern int32_t VPE_Working;       // objects are updated
extern int32_t TotalFrames;
extern int32_t error_vpe;  // pending mode-8 error, raised after the frame
extern int32_t num_fpg_aux;
extern int32_t mode8_list[max_views];  // clip region of each view, -1 off
extern int32_t fr, fg, fb;             // environment colour, fr -1 never set
extern char vpe_message[128];          // text of a missing texture
// Raises the pending mode-8 error, after the frame that recorded it.
void raise_error_vpe();

// ---- fixed point -----------------------------------------------------------------
constexpr int32_t world_y_flip = 30208;  // world Y = 30208 - process y

extern int32_t SinTable[2048 + 16];
extern int32_t CosTable[2048 + 16];
extern int32_t ITanTable[1024];
void LoadMath();

inline int32_t FixMul(int32_t a, int32_t b) {
    return static_cast<int32_t>((int64_t{a} * b) >> 16);
}
inline int32_t FixQuot(int32_t a, int32_t b) {
    if (b == 0) return a;
    return static_cast<int32_t>(int64_t{a} * 65536 / b);
}
inline int32_t FixSin(int32_t a) { return SinTable[a & 0x7FF]; }
inline int32_t FixCos(int32_t a) { return CosTable[a & 0x7FF]; }
int32_t FixITan(int32_t x, int32_t y);
int32_t FixDist(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
uint32_t LongSqrt(uint32_t v);

// Two's-complement arithmetic on world values.
inline int32_t wadd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wsub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wmul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t to_fixed(int32_t v) { return wmul(v, 65536); }

// ---- loading and textures --------------------------------------------------------
// Builds the world from a world file's bytes. A file that is not a world
// or is damaged leaves the world empty with error_vpe 160.
void LoadZone(const uint8_t* buffer, size_t size);
void ClearZone();
void InitMemory();
void ShutMemory();
// Loads a world for the built-in: tears down the previous one first.
// 0, or the run-time error the read failed with.
int32_t load_world_file(const char* name, int32_t fpg);
// Loads a world from bytes (as load_world_file does once it has read them).
void load_world_bytes(const uint8_t* buffer, size_t size, int32_t fpg);
// Tears the world down: every object, every record and block.
void _vpe_fin();
void vpe_fin();  // at shut-down
void free_pixel_blocks();
// The blocks holding the textures' and pictures' pixels, freed with the world.
extern std::vector<std::unique_ptr<uint8_t[]>> pixel_blocks;

// Sets a slot to the texture / picture (code, file); code 0 empties it.
void TexAlloc(PicRec*& slot, int32_t code, int32_t file);
void TexAlloc2(PicRec*& slot, int32_t code, int32_t file);
// Makes a texture's / picture's pixels available.
void LoadPic(PicRec* pic);
void LoadPic2(PicRec* pic);
void LoadPalette();
void set_fog_table(int32_t on, int32_t r, int32_t g, int32_t b);

// ---- movement ----------------------------------------------------------------------
RegionRec* FindRegion(int32_t x, int32_t y);
void SetObjRegion(ObjectRec* o, RegionRec* r);
void ClearObjRegion(ObjectRec* o);
void DoObjectUpdate(ObjectRec* o);
void UpdateZone();
void MovePoint(PointRec* p, int32_t dx, int32_t dy);
void DelPoint(PointRec* p);
void DelObject(ObjectRec* o);

// ---- objects and the frame ---------------------------------------------------------
// Object index of a process's `object` field, or null.
ObjectRec* object_of(int32_t id);
int32_t create_object(int32_t id);
void _object_data_input(int32_t id);
void _object_data_output(int32_t id);
void _object_destroy(int32_t n);
// Moves a mode-8 process `distance` along `angle` (thousandths of a
// degree): what advance and x_advance do for a process with ctype 3.
void _object_avance(int32_t id, int32_t angle, int32_t distance);
void loop_mode8();
// The frame's exchange: objects follow their processes, move, the views are
// drawn and the processes read back where their objects went.
void mode8_frame();

// ---- the view (drawn by the renderer) ----------------------------------------------
extern int32_t Aspect;  // 16.16, from the screen's proportions
void VPE_Config(int32_t width, int32_t height);
void SetActiveView(int32_t eye_height, ObjectRec* camera, int32_t width, int32_t height,
                   uint8_t* target, int32_t pitch);
void SetViewDir(ViewRec* view, int32_t yaw, int32_t look);
void VPE_Render();

// ---- save states -------------------------------------------------------------------
// The whole mode-8 state: the world's lists (pointers written as indexes),
// its tables and flags, and the pixels the world took from its graphics.
// A load checks everything it reads and throws BadState, leaving the
// state it found untouched, on anything wrong.
void save_mode8_state(StateOut& out);
void load_mode8_state(StateIn& in);

// ---- at start-up -------------------------------------------------------------------
void reset_mode8();
void add_mode8_builtins();

}  // namespace kor
