// The world model: its lists and tables, and building it from a world file.
//
// World file: 8-byte magic "wld\x1A\r\n\x01\0", an int32 length N and N
// bytes of editor data, a 12-byte zone header (counts of points, regions,
// walls and flags as int16 at 4, 6, 8, 10), then the records packed: points
// (16 bytes), regions (36), walls (44), flags (12) and the general block.
#include <algorithm>
#include <cstring>

#include "core/bytes.h"
#include "mode8/mode8.h"

namespace kor {

EntryList<PicRec> Pics;
EntryList<PointRec> Points;
EntryList<RegionRec> Regions;
EntryList<WallRec> Walls;
EntryList<ObjectRec> Objects;
EntryList<ViewRec> Views;
// The single view LoadZone creates; null after ClearZone, and SetActiveView does nothing while it
// is null.
ViewRec* ActView;
// Backing store for every region's WallList; those lists point into its data, so resizing or
// clearing it leaves them dangling until list_walls runs again.
std::vector<WallRec*> WallPtrs;
// Slots of WallPtrs in use: each wall counts once, or twice when it has a Back region other than
// its Front.
int32_t NumWallPtrs;
std::vector<FlagRec> flags;
GenRec Gen;

namespace {

constexpr uint8_t world_magic[8] = {'w', 'l', 'd', 0x1A, 0x0D, 0x0A, 0x01, 0x00};
constexpr size_t zone_header_bytes = 12, point_bytes = 16, region_bytes = 36, wall_bytes = 44,
                 flag_bytes = 12, general_bytes = 66;
constexpr int32_t back_height = 682;

int32_t i32(const uint8_t* p) { return le32(p); }
// Signed 16-bit read, so a stored negative index stays negative and means no reference.
int32_t i16(const uint8_t* p) { return le16s(p); }

// Where each part of a world file starts, once the file is known to hold
// them all.
struct Layout {
    int32_t points, regions, walls, num_flags;
    const uint8_t* point;
    const uint8_t* region;
    const uint8_t* wall;
    const uint8_t* flag;
    const uint8_t* general;
};

// For an index that must name an existing entry; negative is rejected, unlike ref_ok.
bool in_range(int32_t index, int32_t count) { return index >= 0 && index < count; }
// A reference that may be none (any negative index).
bool ref_ok(int32_t index, int32_t count) { return index < count; }

// Reads the layout and checks every count and index the model will follow.
bool check_world(const uint8_t* buf, size_t size, Layout& l) {
    if (size < 12 || std::memcmp(buf, world_magic, 8) != 0) return false;
    int32_t editor = i32(buf + 8);
    // Size is at least 12 here, so size - 12 cannot wrap, and each later subtraction only runs
    // once the one before it has been shown to fit.
    if (editor < 0 || size - 12 < static_cast<size_t>(editor) ||
        size - 12 - static_cast<size_t>(editor) < zone_header_bytes)
        return false;
    const uint8_t* zone = buf + 12 + editor;
    l.points = i16(zone + 4);
    l.regions = i16(zone + 6);
    l.walls = i16(zone + 8);
    l.num_flags = i16(zone + 10);
    // Objects take their points from the same list as the world.
    if (l.points < 0 || l.points >= max_entries || l.regions < 0 || l.regions > max_entries ||
        l.walls < 0 || l.walls > max_entries || l.num_flags < 0 || l.num_flags > max_flags)
        return false;
    // Every count has been bounded above, which keeps these products and this sum in check.
    size_t need = zone_header_bytes + l.points * point_bytes + l.regions * region_bytes +
                  l.walls * wall_bytes + l.num_flags * flag_bytes + general_bytes;
    if (size - 12 - static_cast<size_t>(editor) < need) return false;
    l.point = zone + zone_header_bytes;
    l.region = l.point + l.points * point_bytes;
    l.wall = l.region + l.regions * region_bytes;
    l.flag = l.wall + l.walls * wall_bytes;
    l.general = l.flag + l.num_flags * flag_bytes;
    // Offset 14 of a point is the index of its linked point.
    for (int32_t k = 0; k < l.points; k++)
        if (!ref_ok(i16(l.point + k * point_bytes + 14), l.points)) return false;
    for (int32_t k = 0; k < l.regions; k++) {
        const uint8_t* r = l.region + k * region_bytes;
        if (!ref_ok(i16(r + 8), l.regions) || !ref_ok(i16(r + 10), l.regions)) return false;
    }
    for (int32_t k = 0; k < l.walls; k++) {
        const uint8_t* w = l.wall + k * wall_bytes;
        // A wall's two points (4, 6) and its Front region (8) must exist; its Back (10) may be
        // none, so the loaders can index Entry without further checks.
        if (!in_range(i16(w + 4), l.points) || !in_range(i16(w + 6), l.points) ||
            !in_range(i16(w + 8), l.regions) || !ref_ok(i16(w + 10), l.regions))
            return false;
    }
    return true;
}

// Only valid after every region has been added, since a record may name a later one.
RegionRec* region_ref(int32_t index) { return index < 0 ? nullptr : Regions.Entry[index]; }

void load_points(const Layout& l) {
    for (int32_t k = 0; k < l.points; k++) {
        const uint8_t* f = l.point + k * point_bytes;
        PointRec* p = AddEntry(Points);
        *p = PointRec{};
        p->Type = i32(f);
        p->X = to_fixed(i32(f + 4));
        p->Y = to_fixed(i32(f + 8));
        // TDepth holds the raw link index until every point exists; the second pass turns it into
        // Link and resets TDepth to 0.
        p->TDepth = i16(f + 14);
        p->Stamp = -1;
    }
    for (int32_t k = 0; k < l.points; k++) {
        PointRec* p = Points.Entry[k];
        p->Link = p->TDepth < 0 ? nullptr : Points.Entry[p->TDepth];
        p->TDepth = 0;
    }
}

void load_regions(const Layout& l) {
    for (int32_t k = 0; k < l.regions; k++) {
        const uint8_t* f = l.region + k * region_bytes;
        RegionRec* r = AddEntry(Regions);
        *r = RegionRec{};
        r->Type = i32(f);
        r->FloorH = to_fixed(i16(f + 4));
        r->CeilH = to_fixed(i16(f + 6));
        TexAlloc(r->FloorTex, i32(f + 12), num_fpg_aux);
        TexAlloc(r->CeilTex, i32(f + 16), num_fpg_aux);
        r->Fade = i16(f + 30);
        r->Index = static_cast<int16_t>(k);
        r->Spare = static_cast<int16_t>(k);
        r->Stamp = -1;
    }
    // Second pass, because RefA and RefB may name regions added after this one.
    for (int32_t k = 0; k < l.regions; k++) {
        const uint8_t* f = l.region + k * region_bytes;
        Regions.Entry[k]->RefA = region_ref(i16(f + 8));
        Regions.Entry[k]->RefB = region_ref(i16(f + 10));
    }
}

void load_walls(const Layout& l) {
    for (int32_t k = 0; k < l.walls; k++) {
        const uint8_t* f = l.wall + k * wall_bytes;
        WallRec* w = AddEntry(Walls);
        *w = WallRec{};
        w->Type = i32(f);
        w->Fade = i16(f + 34);
        // Points and regions are all loaded by now, so walls resolve in a single pass.
        w->P1 = Points.Entry[i16(f + 4)];
        w->P2 = Points.Entry[i16(f + 6)];
        w->Spare40 = to_fixed(i16(f + 40));
        uint32_t dx = static_cast<uint32_t>(wsub(w->P2->X, w->P1->X) >> 16);
        uint32_t dy = static_cast<uint32_t>(wsub(w->P2->Y, w->P1->Y) >> 16);
        // Length comes from the integer parts of the coordinate differences: from (0,0) to (3,4),
        // dx 3 and dy 4 give sqrt(25) = 5, stored as to_fixed(5). A negative difference cast to
        // unsigned squares to the same 32-bit value as the signed one.
        w->Length = to_fixed(static_cast<int32_t>(LongSqrt(dx * dx + dy * dy)));
        w->Front = Regions.Entry[i16(f + 8)];
        w->Back = region_ref(i16(f + 10));
        w->TexX = to_fixed(i16(f + 36));
        w->TexY = to_fixed(i16(f + 38));
        TexAlloc(w->TopTex, i32(f + 12), num_fpg_aux);
        TexAlloc(w->MidTex, i32(f + 16), num_fpg_aux);
        TexAlloc(w->BotTex, i32(f + 20), num_fpg_aux);
        w->Index = static_cast<int16_t>(k);
        w->Stamp = -1;
    }
}

void load_flags(const Layout& l) {
    flags.clear();
    for (int32_t k = 0; k < l.num_flags; k++) {
        const uint8_t* f = l.flag + k * flag_bytes;
        // Each flag holds x and y as fixed point and a third value kept raw.
        flags.push_back({to_fixed(i32(f)), to_fixed(i32(f + 4)), i32(f + 8)});
    }
}

void load_general(const Layout& l) {
    std::memcpy(Gen.Name, l.general, 23);
    // Only 23 name bytes are copied, so index 23 is always the terminator.
    Gen.Name[23] = 0;
    for (int k = 0; k < 3; k++) Gen.Kept[k] = to_fixed(i16(l.general + 58 + 2 * k));
    // Scaled by 512 / 90 before fixing: a stored 90 gives to_fixed(512).
    Gen.Kept[3] = to_fixed(i16(l.general + 64) * 512 / 90);
    Gen.Back = nullptr;
    TexAlloc2(Gen.Back, i32(l.general + 40), num_fpg_aux);
    // When the back texture's code yields nothing, a second try is made with -1; LoadPic2 runs
    // only if either attempt found one.
    if (!Gen.Back) TexAlloc2(Gen.Back, -1, num_fpg_aux);
    if (Gen.Back) LoadPic2(Gen.Back);
    Gen.BackH = back_height;
    LoadPalette();
    // Ratio of the back texture's height to back_height; a 1364-pixel-high texture gives 2.0.
    // SetActiveView multiplies BackStep by it.
    Gen.BackScale = Gen.Back ? FixQuot(to_fixed(Gen.Back->Height), to_fixed(back_height)) : 0;
}

// Each region's walls, in wall order: every wall under its Front and its
// Back region.
void list_walls() {
    // Counting pass: the counts give each region a contiguous run of WallPtrs before any wall is
    // placed.
    std::vector<int32_t> count(Regions.Number, 0);
    for (int32_t k = 0; k < Walls.Number; k++) {
        WallRec* w = Walls.Entry[k];
        count[w->Front->Index]++;
        if (w->Back && w->Back != w->Front) count[w->Back->Index]++;
    }
    // At most two slots per wall are used, so four per wall always holds the sum.
    WallPtrs.assign(static_cast<size_t>(Walls.Number) * 4, nullptr);
    NumWallPtrs = 0;
    for (int32_t k = 0; k < Regions.Number; k++) {
        RegionRec* r = Regions.Entry[k];
        r->WallList = WallPtrs.data() + NumWallPtrs;
        r->NumWalls = 0;
        NumWallPtrs += count[k];
    }
    for (int32_t k = 0; k < Walls.Number; k++) {
        WallRec* w = Walls.Entry[k];
        // Walls are added in index order. For example, wall 0 with Front 0 and Back 1, and wall 1
        // with Front 1, give region 0 the list [0] and region 1 the list [0, 1].
        w->Front->WallList[w->Front->NumWalls++] = w;
        if (w->Back && w->Back != w->Front) w->Back->WallList[w->Back->NumWalls++] = w;
    }
}

}  // namespace

void ClearZone() {
    // Only the counts are reset.
    Pics.Number = Points.Number = Regions.Number = Walls.Number = Objects.Number = Views.Number = 0;
    NumWallPtrs = 0;
    WallPtrs.clear();
    flags.clear();
    ActView = nullptr;
}

void LoadZone(const uint8_t* buffer, size_t size) {
    // Cleared before the check, so a rejected file leaves an empty model with error_vpe set to
    // 160.
    ClearZone();
    Layout l;
    if (!check_world(buffer, size, l)) {
        error_vpe = 160;
        return;
    }
    // This order matters: walls resolve points and regions, and list_walls needs both walls and
    // regions in place.
    load_points(l);
    load_regions(l);
    load_walls(l);
    load_flags(l);
    ActView = AddEntry(Views);
    *ActView = ViewRec{};
    ActView->FogRange = to_fixed(100);
    load_general(l);
    list_walls();
}

}  // namespace kor
