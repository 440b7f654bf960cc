// The mode-8 renderer: a column renderer drawing front to back.
//
// The walls and objects of the camera's region are projected to column
// ranges and kept in a list sorted by first column. The nearest item is
// taken out again and again and drawn column by column, narrowing a band of
// still-open rows per column; a see-through two-sided wall (a portal) scans
// the region behind it, adding its items. Floors and ceilings are collected
// as horizontal spans while the walls are drawn; the sky is a panorama;
// objects are queued as masked spans and painted last, farthest first.
//
// Every pixel goes through the view's row table at a column inside the
// view, so nothing is written outside the target rectangle whatever the
// world holds.
#include <algorithm>
#include <vector>

#include "mode8/mode8.h"

namespace kor {

namespace {

constexpr int32_t near_depth = 0x80000;  // depth 8
constexpr int32_t max_vdraws = 5000;
constexpr int32_t max_mlines = 1920;
// Regions scanned from within a scan (walls crossing the camera's position)
// nest; a world that chains them endlessly stops here.
constexpr int max_scan_depth = 64;
constexpr int32_t full_turn = 0x8000000;  // 2048 angle units in 16.16

constexpr int32_t is_object = 0x10000000;
constexpr int32_t is_two_sided = 0x20000000;
constexpr int32_t is_reversed = 0x40000000;  // a wall seen from its back

int32_t clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
int32_t fix_quot(int64_t a, int64_t b) { return b == 0 ? clamp32(a) : clamp32(a * 65536 / b); }

// ---- render state ------------------------------------------------------------
struct VDraw {
    int32_t Flags;
    WallRec* Wall;
    ObjectRec* Object;
    VDraw* Prev;
    VDraw* Next;
    int32_t X1, X2;  // first column, one past the last
    int32_t SideA, SideB, StepA, StepB;
    int32_t Depth0, DepthDiff, DepthA, DepthB;
};

// One span of pixels: a wall or sky column, a floor row, or a masked
// object column.
struct Span {
    const uint8_t* Src;
    const uint8_t* Light;
    uint8_t* Dest;
    int32_t U, DU;
    int32_t DestStep;
    int32_t Count;
    int32_t TexMask;  // texture size - 1; for floor spans log2 of the size
    uint8_t Translucent, IsWall;
};

// The floor or ceiling span open on one target row.
struct FloorRow {
    Span span;
    int32_t Start;  // first column
    const RegionRec* Region;
    const PicRec* Tex;
};

struct ColumnBand {
    int32_t top, bottom;  // rows top .. bottom-1 are open
};

std::vector<VDraw> VDraws;
int32_t NumVDraws;
VDraw LeftVDraw, RightVDraw;
std::vector<Span> MLines;
int32_t NumMLines;
std::vector<FloorRow> FLines;
std::vector<ColumnBand> VLines;
int32_t Finished;  // columns closed at level 0

int32_t CurStamp;
ViewRec* CurView;
int32_t ViewX, ViewY, ViewCos, ViewSin;
int64_t BackTexCol;
int32_t BackNextCol;
Span BackLine;
int scan_depth;

int32_t view_turn() { return -(CurView->Camera->Angle + CurView->Yaw); }

// ---- transformation and scanning -------------------------------------------------
void transform(PointRec* p, int32_t cos, int32_t sin) {
    int32_t dx = wsub(p->X, ViewX), dy = wsub(p->Y, ViewY);
    p->TDepth = wsub(FixMul(dx, cos), FixMul(dy, sin));
    p->TSide = wadd(FixMul(dx, sin), FixMul(dy, cos));
    int32_t edge = FixMul(CurView->FovTan, p->TDepth);
    p->TLeft = wsub(p->TSide, edge);
    p->TRight = wadd(p->TSide, edge);
    p->TAngle = FixITan(p->TDepth, p->TSide);
}

void TransformPoint(PointRec* p) {
    if (p->Stamp >= (CurStamp & ~15)) return;
    p->Stamp = CurStamp;
    transform(p, ViewCos, ViewSin);
}

void InsertVDraw(const VDraw& item) {
    if (NumVDraws >= max_vdraws) return;
    VDraw* v = &VDraws[NumVDraws++];
    *v = item;
    VDraw* q = LeftVDraw.Next;
    while (q != &RightVDraw && q->X1 < v->X1) q = q->Next;
    v->Next = q;
    v->Prev = q->Prev;
    q->Prev->Next = v;
    q->Prev = v;
}

void RemoveVDraw(VDraw* v) {
    v->Prev->Next = v->Next;
    v->Next->Prev = v->Prev;
}

void ScanRegion(RegionRec* r);

RegionRec* beyond(const WallRec* w, const RegionRec* r) { return w->Front != r ? w->Front : w->Back; }

// Depth along a line through two depths, at the fraction num/(num - other).
int32_t depth_between(int32_t num, int32_t other, int32_t da, int32_t db) {
    return wadd(da, FixMul(fix_quot(num, int64_t{num} - other), wsub(db, da)));
}

enum class Clip { draw, skip, scan_beyond };

// Steps 5 to 10 of placing a wall: its columns and clipped depths.
Clip place_wall(VDraw& v, const PointRec* a, const PointRec* b) {
    const int32_t width = CurView->Width;
    v.StepA = clamp32((int64_t{a->TRight} - a->TSide) * 2 / width);
    v.StepB = clamp32((int64_t{b->TRight} - b->TSide) * 2 / width);
    v.DepthA = a->TDepth;
    v.DepthB = b->TDepth;
    int64_t x1, x2;
    if (a->TLeft >= 0) {
        x1 = 0;
        v.SideA = a->TLeft;
        v.SideB = b->TLeft;
        v.DepthA = depth_between(a->TLeft, b->TLeft, a->TDepth, b->TDepth);
    } else {
        if (v.StepA == 0) return Clip::scan_beyond;
        x1 = -int64_t{a->TLeft} / v.StepA;
        v.SideA = clamp32(a->TLeft + x1 * v.StepA);
        v.SideB = clamp32(b->TLeft + x1 * v.StepB);
    }
    if (v.DepthA < near_depth) {
        if (v.DepthA < 0) return Clip::skip;
        v.DepthA = near_depth;
    }
    if (b->TRight <= 0) {
        x2 = width;
        v.DepthB = depth_between(a->TRight, b->TRight, a->TDepth, b->TDepth);
    } else {
        if (v.StepB == 0) return Clip::scan_beyond;
        x2 = -int64_t{b->TLeft} / v.StepB;
    }
    if (v.DepthB < near_depth) {
        if (v.DepthB < 0) return Clip::skip;
        if (v.DepthA == near_depth) return Clip::scan_beyond;
        v.DepthB = near_depth;
    }
    x1 = std::max<int64_t>(x1, 0);
    x2 = std::min<int64_t>(x2, width);
    if (x1 >= x2) return Clip::skip;
    v.X1 = static_cast<int32_t>(x1);
    v.X2 = static_cast<int32_t>(x2);
    v.Depth0 = a->TDepth;
    v.DepthDiff = wsub(b->TDepth, a->TDepth);
    return Clip::draw;
}

void ScanWall(WallRec* w, RegionRec* r) {
    PointRec* a = w->P1;
    PointRec* b = w->P2;
    if (!a || !b || a == b) return;
    const bool two_sided = w->Back != nullptr;
    RegionRec* next = beyond(w, r);
    TransformPoint(a);
    TransformPoint(b);
    // Both ends in one direction: look at B from a view turned a little.
    for (int32_t k = 1; a->TAngle == b->TAngle; k++) {
        if (k > 16) {  // both ends where the camera stands
            if (two_sided) ScanRegion(next);
            return;
        }
        int32_t turn = view_turn() - k;
        transform(b, FixCos(turn), FixSin(turn));
    }
    if (a->TLeft > 0 && b->TLeft > 0) return;
    if (a->TRight < 0 && b->TRight < 0) return;
    if (a->TDepth < near_depth && b->TDepth < near_depth) {
        if (!two_sided || (a->TDepth <= 0 && b->TDepth <= 0)) return;
        ScanRegion(next);
        return;
    }
    VDraw v{};
    v.Flags = (w->Type & 0x0FFFFFFF) | (two_sided ? is_two_sided : 0);
    v.Wall = w;
    RegionRec* later = nullptr;
    int32_t s = wsub(a->TAngle, b->TAngle) & (full_turn - 1);
    int32_t rest = full_turn - s;
    if (s > rest) {
        if (!two_sided) return;
        v.Flags |= is_reversed;
        std::swap(a, b);
        if (s - rest <= 15) later = next;
    } else if (rest - s <= 0xFFFFF) {
        later = next;  // the camera stands almost on the wall's line
    }
    const bool a_right = a->TDepth > 0 ? a->TRight < 0 : a->TLeft < 0;
    const bool b_left = b->TDepth > 0 ? b->TLeft > 0 : b->TRight > 0;
    if (!a_right && !b_left) {
        switch (place_wall(v, a, b)) {
            case Clip::draw: InsertVDraw(v); break;
            case Clip::scan_beyond: ScanRegion(next); break;
            case Clip::skip: break;
        }
    }
    if (later) ScanRegion(later);
}

void ScanObject(ObjectRec* o) {
    PicRec* pic = o->Pic;
    PointRec* p = o->Point;
    if (!pic || !p) return;
    TransformPoint(p);
    if (p->TDepth < near_depth) return;
    int64_t rw = int64_t{pic->CenterB} * 65536, lw = (int64_t{pic->Height} - pic->CenterB) * 65536;
    if (o->Mirror) std::swap(rw, lw);
    if (p->TLeft - lw >= 0 || p->TRight + rw <= 0) return;
    const int32_t width = CurView->Width;
    VDraw v{};
    v.Flags = (o->Flags & 0x0FFFFFFF) | is_object;
    v.Object = o;
    v.StepA = clamp32((int64_t{p->TRight} - p->TSide) * 2 / width);
    if (v.StepA <= 0) return;
    int64_t left = rw + p->TLeft, x1, x2;
    if (left >= 0) {
        x1 = 0;
        v.SideA = clamp32(left);
    } else {
        x1 = -left / v.StepA;
        v.SideA = clamp32(left + x1 * v.StepA);  // how far into the picture column X1 starts
    }
    x2 = p->TRight - lw <= 0 ? width : (lw - p->TLeft) / v.StepA;
    if (x1 >= x2 || x1 >= width || x2 <= 0) return;
    v.X1 = static_cast<int32_t>(x1);
    v.X2 = static_cast<int32_t>(std::min<int64_t>(x2, width));
    v.Depth0 = v.DepthA = v.DepthB = p->TDepth;
    InsertVDraw(v);
}

void ScanRegion(RegionRec* r) {
    if (!r || r->Stamp >= CurStamp || scan_depth >= max_scan_depth) return;
    r->Stamp = CurStamp;
    scan_depth++;
    for (int32_t k = 0; k < r->NumWalls; k++) {
        WallRec* w = r->WallList[k];
        if (w->Stamp >= CurStamp) continue;
        w->Stamp = CurStamp;
        ScanWall(w, r);
    }
    int32_t guard = Objects.Number;  // a damaged ring of objects ends
    for (ObjectRec* o = r->FirstObject; o && guard-- > 0; o = o->NextInRegion) ScanObject(o);
    scan_depth--;
}

// ---- choosing the nearest item ------------------------------------------------------
bool object_item(const VDraw* v) { return v->Flags & is_object; }

// Depth of an item at column x.
int32_t depth_at(const VDraw* v, int32_t x) {
    if (object_item(v)) return v->Depth0;
    int32_t o = x - v->X1;
    int32_t s = wadd(v->SideA, wmul(o, v->StepA));
    int32_t sb = wadd(v->SideB, wmul(o, v->StepB));
    int32_t t = fix_quot(s, int64_t{s} - sb);
    return wadd(v->Depth0, FixMul(t, v->DepthDiff));
}

VDraw* FindVDraw() {
    VDraw* p = LeftVDraw.Next;
    if (p == &RightVDraw) return nullptr;
    auto range = [](const VDraw* v, int32_t& d, int32_t& c) {
        d = std::min(v->DepthA, v->DepthB);
        c = std::max(v->DepthA, v->DepthB);
    };
    int32_t d, c;
    range(p, d, c);
    VDraw* q = p->Next;
    while (q != &RightVDraw && q->X1 < p->X2) {
        int32_t l, m;
        int32_t qd, qc;
        range(q, qd, qc);
        if (object_item(p)) {
            l = p->DepthA;
            m = q->DepthA;
            if (q->X1 == p->X1 || (c >= q->DepthA && q->DepthB >= d && q->DepthA < q->DepthB))
                m = depth_at(q, std::min(p->X2, q->X2));
        } else if (q->X1 > p->X1 && q->X2 != p->X2) {
            if (q->DepthA == q->DepthB && d < q->DepthA && q->DepthA < c) {
                l = depth_at(p, std::min(q->X2, p->X2));
                m = q->DepthA;
            } else if (c >= qd && qc >= d) {
                if (p->X2 < q->X2) {
                    l = p->DepthB;
                    m = depth_at(q, p->X2);
                } else {
                    m = q->DepthB;
                    l = depth_at(p, q->X2);
                }
            } else {
                l = p->DepthA;
                m = q->DepthA;
            }
        } else if (q->X1 > p->X1) {  // both end in the same column
            if (p->DepthB == q->DepthB) {
                l = depth_at(p, q->X1);
                m = q->DepthA;
            } else {
                l = p->DepthB;
                m = q->DepthB;
            }
        } else if (p->DepthA == q->DepthA) {  // both start in the same column
            if (p->X2 < q->X2) {
                l = p->DepthB;
                m = depth_at(q, p->X2);
            } else {
                m = q->DepthB;
                l = depth_at(p, q->X2);
            }
        } else {
            l = p->DepthA;
            m = q->DepthA;
        }
        if (m >= l) {
            VDraw* after = q->Next;
            // Behind a wall without an opening and within its columns: never seen.
            if (!object_item(p) && (p->Flags & 9) == 0 && q->X2 <= p->X2) RemoveVDraw(q);
            q = after;
        } else {
            p = q;
            range(p, d, c);
            q = p->Next;
        }
    }
    RemoveVDraw(p);
    return p;
}

// ---- span drawers ---------------------------------------------------------------------
// A wall column: the texture row wraps.
void DrawWSpan(const Span& s) {
    uint8_t* dest = s.Dest;
    int32_t v = s.U;
    for (int32_t k = 0; k < s.Count; k++) {
        *dest = s.Light[s.Src[((v >> 16) & 255) & s.TexMask]];
        dest += s.DestStep;
        v = wadd(v, s.DU);
    }
}

// A picture column; rows outside the picture are left alone.
template <class Put>
void object_span(const Span& s, Put put) {
    uint8_t* dest = s.Dest;
    int32_t v = s.U;
    for (int32_t k = 0; k < s.Count; k++) {
        int32_t row = v >> 16;
        if (row >= 0 && row <= s.TexMask) put(dest, s.Src[row]);
        dest += s.DestStep;
        v = wadd(v, s.DU);
    }
}

void DrawMaskOSpan(const Span& s) {
    object_span(s, [&](uint8_t* d, uint8_t c) {
        if (c) *d = s.Light[c];
    });
}
void DrawTransOSpan(const Span& s) {
    object_span(s, [&](uint8_t* d, uint8_t c) { *d = s.Light[c * 256 + *d]; });
}

// A floor row: u and v packed into one value, v in the high half.
void DrawFSpan(const Span& s) {
    const int32_t shift = s.TexMask;
    uint32_t uv = static_cast<uint32_t>(s.U);
    const uint32_t step = static_cast<uint32_t>(s.DU);
    uint8_t* dest = s.Dest;
    for (int32_t k = 0; k < s.Count; k++) {
        uint32_t row = uv >> (32 - shift), col = (uv & 0xFFFF) >> (16 - shift);
        *dest++ = s.Light[s.Src[(row << shift) | col]];
        uv += step;
    }
}

const uint8_t* light_table(int64_t level16) { return Pal.Light[std::clamp<int64_t>(level16 >> 16, 0, 15)]; }

// Fog added to a light level at a depth (16.16 levels).
int32_t fog_at(int32_t depth) {
    if (!VPE_fog) return 0;
    int32_t fog = wsub(fix_quot(depth, CurView->FogRange), CurView->FogStart);
    return fog > 0 ? fog : 0;
}

// ---- the sky ------------------------------------------------------------------------
void DrawBackCol(int32_t x, int32_t top, int32_t bottom) {
    top = std::max(top, 0);
    bottom = std::min<int32_t>(bottom, CurView->Height);
    if (top >= bottom) return;
    const PicRec* back = Gen.Back;
    if (!back || !back->Data || back->Width <= 0 || back->Height <= 0) return;
    if (x != BackNextCol) BackTexCol += int64_t{x - BackNextCol} * CurView->BackStep;
    const int64_t total = int64_t{back->Height} * 65536;
    BackTexCol %= total;
    if (BackTexCol < 0) BackTexCol += total;
    const uint8_t* src = back->Data + (BackTexCol >> 16) * back->Width;
    int64_t v = int64_t{top - CurView->Horizon + CurView->Height} * CurView->BackYScale;
    uint8_t* dest = CurView->RowPtr[top] + x;
    for (int32_t y = top; y < bottom; y++) {
        int64_t row = std::clamp<int64_t>(v >> 16, 0, back->Width - 1);
        *dest = BackLine.Light[src[row]];
        dest += CurView->Pitch;
        v += CurView->BackYScale;
    }
    BackTexCol += CurView->BackStep;
    BackNextCol = x + 1;
}

// ---- floors and ceilings ------------------------------------------------------------------
void close_row(int32_t y, int32_t x) {
    FloorRow& f = FLines[y];
    if (f.Start < x && f.Region) {
        Span s = f.span;
        s.Dest = CurView->RowPtr[y] + f.Start;
        s.U = static_cast<int32_t>(static_cast<uint32_t>(s.U) +
                                   static_cast<uint32_t>(f.Start) * static_cast<uint32_t>(s.DU));
        s.Count = x - f.Start;
        DrawFSpan(s);
    }
    f.Start = x;
}

uint32_t pack_uv(int32_t u, int32_t v, int32_t shift) {
    return ((static_cast<uint32_t>(v) << (16 - shift)) & 0xFFFF0000u) |
           ((static_cast<uint32_t>(u) >> shift) & 0xFFFFu);
}

// The parameters of a plane's span on one row: its distance, light and the
// texture coordinates at the view's left edge.
void row_parameters(FloorRow& f, int32_t y, const RegionRec* r, const PicRec* tex) {
    const ViewRec& v = *CurView;
    int32_t plane = y < v.Horizon ? r->CeilH : r->FloorH;
    int32_t rows = y == v.Horizon ? 1 : y - v.Horizon;
    int32_t dist = FixMul(fix_quot(wsub(v.EyeZ, plane), int64_t{rows} * 65536), v.FocalY);
    int64_t level = int64_t{r->Fade} * 65536 + fog_at(dist);
    int32_t len = FixMul(dist, 81009);  // to the left edge: 1 / cos 36 degrees
    int32_t ox = ViewX, oy = wsub(0, ViewY);
    if ((r->Type & 2) && r->NumWalls > 0 && r->WallList[0]->P1) {
        const PointRec* p = r->WallList[0]->P1;
        ox = wsub(ViewX, p->X);
        oy = wsub(p->Y, ViewY);
    }
    int32_t u = wadd(ox, FixMul(len, v.LeftCos)), w = wadd(oy, FixMul(len, v.LeftSin));
    const int32_t shift = tex->Shift;
    f.span = Span{};
    f.span.Src = tex->Data;
    f.span.Light = light_table(level);
    f.span.U = static_cast<int32_t>(pack_uv(u, w, shift));
    f.span.DU = static_cast<int32_t>(pack_uv(FixMul(len, v.DCos), FixMul(len, v.DSin), shift));
    f.span.DestStep = 1;
    f.span.TexMask = shift;
    f.Region = r;
    f.Tex = tex;
}

void open_row(int32_t y, int32_t x, const RegionRec* r, const PicRec* tex) {
    FloorRow& f = FLines[y];
    if (f.Region != r || f.Tex != tex) row_parameters(f, y, r, tex);
    f.Start = x;
}

// The rows one plane (a region's floor or ceiling) shows in consecutive
// columns of one item.
struct Plane {
    RegionRec* region;
    PicRec* tex;
    int32_t top = 0, bottom = 0;

    Plane(RegionRec* r, PicRec* t) : region(r), tex(t) {
        if (tex && (!tex->Data || tex->Width != 1 << tex->Shift)) LoadPic(tex);
        if (tex && (!tex->Data || tex->Shift < 1 || tex->Shift > 11 || tex->Width != 1 << tex->Shift))
            tex = nullptr;
    }

    // Rows nt .. nb-1 of column x show this plane.
    void update(int32_t x, int32_t nt, int32_t nb) {
        nt = std::clamp<int32_t>(nt, 0, CurView->Height);
        nb = std::clamp<int32_t>(nb, nt, CurView->Height);
        if (!tex) {
            DrawBackCol(x, nt, nb);
            return;
        }
        for (int32_t y = top; y < bottom; y++)
            if (y < nt || y >= nb) close_row(y, x);
        for (int32_t y = nt; y < nb; y++)
            if (y < top || y >= bottom) open_row(y, x, region, tex);
        top = nt;
        bottom = nb;
    }
    void close(int32_t x) { update(x, 0, 0); }
};

// ---- walls ----------------------------------------------------------------------------
// How an item's heights project to rows: the scale (FocalY / depth)
// interpolated across its columns, rows kept with 14 fraction bits.
struct Projection {
    int32_t scale0, dscale, x1;
    bool fold;

    explicit Projection(const VDraw* v) {
        int32_t a = fix_quot(CurView->FocalY, v->DepthA), b = fix_quot(CurView->FocalY, v->DepthB);
        scale0 = a;
        dscale = fix_quot(int64_t{b} - a, int64_t{v->X2 - v->X1} * 65536);
        x1 = v->X1;
        fold = a > 65536 || b > 65536;
    }
    int32_t scale(int32_t x) const { return clamp32(scale0 + int64_t{x - x1} * dscale); }
    // Very far heights are brought nearer the eye so the rows stay in range.
    int32_t height(int32_t h) const {
        const int32_t eye = CurView->EyeZ;
        int64_t diff = int64_t{h} - eye;
        if (!fold || (diff <= 0x4000000 && diff >= -0x4000000)) return h;
        if (diff > 0) return clamp32(eye + 0x2000000 + diff % 0x2000000);
        return clamp32(eye - 0x2000000 - (-diff) % 0x2000000);
    }
    // Row of height h at a scale, with 14 fraction bits.
    static int64_t line(int32_t h, int32_t scale) {
        int64_t rel = (int64_t{CurView->EyeZ} - h) >> 2;
        return int64_t{CurView->Horizon} * 16384 + ((rel * scale) >> 16);
    }
};

int32_t whole_row(int64_t line14) { return clamp32(line14 >> 14); }

// Light of a wall across its columns (16.16 levels).
struct WallLight {
    int64_t level, step;
    WallLight(const VDraw* v, int32_t fade) {
        level = int64_t{fade} * 65536 + fog_at(v->DepthA);
        step = VPE_fog ? fix_quot((int64_t{v->DepthB} - v->DepthA) / (v->X2 - v->X1), CurView->FogRange) : 0;
    }
    const uint8_t* at(int32_t x, int32_t x1) const { return light_table(level + int64_t{x - x1} * step); }
};

// Texture column of a wall item at column x (before masking).
int32_t texture_column(const VDraw* v, int32_t x) {
    int32_t o = x - v->X1;
    int32_t s = wadd(v->SideA, wmul(o, v->StepA));
    int32_t sb = wadd(v->SideB, wmul(o, v->StepB));
    int32_t t = fix_quot(s, int64_t{s} - sb);
    return wadd(FixMul(t, v->Wall->Length), v->Wall->TexX) >> 16;
}

// Rows y0 .. y1-1 of column x with a wall texture; the row `edge` (16.16)
// has texture row `tex_y`. An empty slot shows the sky.
void wall_part(int32_t x, int32_t y0, int32_t y1, PicRec* tex, int32_t column, int64_t edge, int32_t vstep,
               const uint8_t* light, int32_t tex_y) {
    if (y0 >= y1) return;
    if (!tex) {
        DrawBackCol(x, y0, y1);
        return;
    }
    if (!tex->Data) LoadPic(tex);
    if (!tex->Data || tex->Width <= 0) return;
    // The block is Width x Width: a column past it wraps within it.
    int32_t index = column & (tex->Height - 1);
    if (index < 0 || index >= tex->Width) index &= tex->Width - 1;
    int64_t v = tex_y + (((int64_t{y0 + 1} * 65536 - edge) * vstep) >> 16);
    Span s{};
    s.Src = tex->Data + index * tex->Width;
    s.Light = light;
    s.Dest = CurView->RowPtr[y0] + x;
    s.U = static_cast<int32_t>(static_cast<uint64_t>(v));
    s.DU = vstep;
    s.DestStep = CurView->Pitch;
    s.Count = y1 - y0;
    s.TexMask = tex->Width - 1;
    DrawWSpan(s);
}

void queue_masked(const Span& s) {
    if (NumMLines < max_mlines) MLines[NumMLines++] = s;
}

void finish_column(ColumnBand& b) {
    b.top = b.bottom;
    Finished++;
}

void DrawSimpleWall(VDraw* v) {
    WallRec* w = v->Wall;
    RegionRec* f = w->Front;
    if (!f) return;
    const Projection pr(v);
    const WallLight light(v, w->Fade);
    const int32_t ceil = pr.height(f->CeilH), floor = pr.height(f->FloorH);
    const int64_t height = int64_t{f->CeilH} - f->FloorH;
    const int32_t horizon = CurView->Horizon;
    Plane ceiling(f, f->CeilTex), ground(f, f->FloorTex);
    for (int32_t x = v->X1; x < v->X2; x++) {
        ColumnBand& b = VLines[x];
        if (b.top >= b.bottom) {
            ceiling.close(x);
            ground.close(x);
            continue;
        }
        const int32_t scale = pr.scale(x);
        const int64_t lc = Projection::line(ceil, scale), lf = Projection::line(floor, scale);
        const int32_t yc = whole_row(lc), yf = whole_row(lf);
        // The whole open band lies beyond the region's ceiling or floor.
        if ((yc > b.bottom && b.top >= horizon) || (yf < b.top && b.bottom <= horizon)) {
            ceiling.close(x);
            ground.close(x);
            Finished++;
            continue;
        }
        ceiling.update(x, b.top, std::min(yc, b.bottom));
        ground.update(x, std::max(yf, b.top), b.bottom);
        const int32_t vstep = fix_quot(height, (lf - lc) * 4);
        wall_part(x, std::max(yc, b.top), std::min(yf, b.bottom), w->MidTex, texture_column(v, x) + 1, lc * 4,
                  vstep, light.at(x, v->X1), w->TexY);
        finish_column(b);
    }
    ceiling.close(v->X2);
    ground.close(v->X2);
}

void DrawComplexWall(VDraw* v) {
    WallRec* w = v->Wall;
    const bool reversed = v->Flags & is_reversed;
    RegionRec* n = reversed ? w->Back : w->Front;  // the near side
    RegionRec* r = reversed ? w->Front : w->Back;  // the region beyond
    if (!n || !r) return;
    const Projection pr(v);
    const WallLight light(v, w->Fade);
    const int32_t nc = pr.height(n->CeilH), nf = pr.height(n->FloorH);
    const int32_t rc = pr.height(r->CeilH), rf = pr.height(r->FloorH);
    const int64_t height = int64_t{n->CeilH} - n->FloorH;
    const bool see_through = w->Type & 9;
    Plane ceiling(n, n->CeilTex), ground(n, n->FloorTex);
    for (int32_t x = v->X1; x < v->X2; x++) {
        ColumnBand& b = VLines[x];
        if (b.top >= b.bottom) {
            ceiling.close(x);
            ground.close(x);
            continue;
        }
        const int32_t scale = pr.scale(x);
        const int64_t lc = Projection::line(nc, scale), lf = Projection::line(nf, scale);
        const int64_t lrc = Projection::line(rc, scale), lrf = Projection::line(rf, scale);
        // Bottom of the upper wall and top of the lower wall.
        const int64_t lu = n->FloorH < r->CeilH && r->CeilH < n->CeilH ? lrc
                           : r->CeilH <= n->FloorH                     ? lf
                                                                       : lc;
        const int64_t ll = n->FloorH < r->FloorH && r->FloorH < n->CeilH ? lrf
                           : r->FloorH >= n->CeilH                       ? lc
                                                                         : lf;
        auto in_band = [&](int64_t line) { return std::clamp(whole_row(line), b.top, b.bottom); };
        const int32_t yc = in_band(lc), yf = in_band(lf), yu = in_band(lu), yl = in_band(ll);
        ceiling.update(x, b.top, yc);
        ground.update(x, yf, b.bottom);
        const int32_t vstep = fix_quot(height, (lf - lc) * 4);
        const int32_t column = texture_column(v, x);
        const uint8_t* lt = light.at(x, v->X1);
        wall_part(x, yc, yu, w->TopTex, column, lrc * 4, vstep, lt, w->TexY);
        wall_part(x, yl, yf, w->BotTex, column, lrf * 4, vstep, lt, w->TexY);
        if (see_through) {
            if (w->MidTex && yu < yl) {
                Span s{};
                s.Light = w->Type & 8 ? Pal.Ghost : lt;
                s.Dest = CurView->RowPtr[yu] + x;
                s.DU = vstep;
                s.DestStep = CurView->Pitch;
                s.Count = yl - yu;
                s.Translucent = (w->Type & 8) != 0;
                s.IsWall = 1;
                queue_masked(s);
            }
            b.top = yu;
            b.bottom = yl;
            if (b.top >= b.bottom) finish_column(b);
        } else {
            wall_part(x, yu, yl, w->MidTex, column, lu * 4, vstep, lt, w->TexY);
            finish_column(b);
        }
    }
    ceiling.close(v->X2);
    ground.close(v->X2);
    ScanRegion(r);
}

// ---- objects ---------------------------------------------------------------------------
void DrawObject(VDraw* v) {
    ObjectRec* o = v->Object;
    PicRec* p = o->Pic;
    if (!p) return;
    if (!p->Data) LoadPic2(p);
    if (!p->Data || p->Width <= 0 || p->Height <= 0) return;
    const ViewRec& view = *CurView;
    const int64_t scale = fix_quot(view.FocalY, v->Depth0);
    // Picture row CenterA stands at DrawZ.
    const int64_t top_h = int64_t{o->DrawZ} + int64_t{p->CenterA} * 65536;
    const int64_t bottom_h = top_h - int64_t{p->Width} * 65536;
    const int64_t yt = int64_t{view.Horizon} * 65536 + (((view.EyeZ - top_h) * scale) >> 16);
    const int64_t yb = int64_t{view.Horizon} * 65536 + (((view.EyeZ - bottom_h) * scale) >> 16);
    if (yb <= 0 || yt >= int64_t{view.Height} * 65536 || yb <= yt) return;
    const int32_t vstep = fix_quot(int64_t{p->Width} * 65536, yb - yt);
    const bool translucent = o->Flags & 0x100;
    const uint8_t* light =
        translucent ? Pal.Ghost : light_table(int64_t{o->Fade} * 65536 + fog_at(v->Depth0));
    if (!light) return;
    const int64_t row_top = yt >> 16, row_bottom = yb >> 16;
    int64_t u = v->SideA;
    for (int32_t x = v->X1; x < v->X2; x++, u += v->StepA) {
        const ColumnBand& b = VLines[x];
        const int32_t r0 = static_cast<int32_t>(std::max<int64_t>(row_top, b.top));
        const int32_t r1 = static_cast<int32_t>(std::min<int64_t>(row_bottom, b.bottom));
        if (r0 >= r1) continue;
        int64_t column = u >> 16;
        if (o->Mirror) column = p->Height - 1 - column;
        if (column < 0 || column >= p->Height) continue;
        if (NumMLines >= max_mlines) return;
        Span s{};
        s.Src = p->Data + column * p->Width;
        s.Light = light;
        s.Dest = view.RowPtr[r0] + x;
        s.U = clamp32(((int64_t{r0 + 1} * 65536 - yt) * vstep) >> 16);
        s.DU = vstep;
        s.DestStep = view.Pitch;
        s.Count = r1 - r0;
        s.TexMask = p->Width - 1;
        s.Translucent = translucent;
        queue_masked(s);
    }
}

// The queued spans, farthest first. See-through walls queue spans that
// paint nothing.
void DrawMasked() {
    for (int32_t k = NumMLines - 1; k >= 0; k--) {
        const Span& s = MLines[k];
        if (s.IsWall) continue;
        if (s.Translucent)
            DrawTransOSpan(s);
        else
            DrawMaskOSpan(s);
    }
}

// ---- a view ----------------------------------------------------------------------------
void InitView() {
    ViewRec& v = *CurView;
    ObjectRec* cam = v.Camera;
    if (Gen.Back) LoadPic2(Gen.Back);
    int32_t sky = (view_turn() - 205) % 682;
    if (sky < 0) sky += 682;
    BackTexCol = static_cast<uint32_t>(FixMul(sky * 65536, Gen.BackScale));
    BackNextCol = 0;
    BackLine = Span{};
    BackLine.Light = Pal.Light[0];
    BackLine.DU = v.BackYScale;
    BackLine.DestStep = v.Pitch;
    FLines.assign(static_cast<size_t>(v.Height) + 10, FloorRow{});
    VLines.assign(static_cast<size_t>(v.Width), ColumnBand{0, v.Height});
    Finished = 0;
    ViewX = cam->Point->X;
    ViewY = cam->Point->Y;
    ViewCos = FixCos(view_turn());
    ViewSin = FixSin(view_turn());
}

void InitLevel() {
    if (VDraws.empty()) VDraws.resize(max_vdraws);
    if (MLines.empty()) MLines.resize(max_mlines);
    NumVDraws = 0;
    NumMLines = 0;
    LeftVDraw = VDraw{};
    RightVDraw = VDraw{};
    LeftVDraw.X1 = LeftVDraw.X2 = -10000;
    RightVDraw.X1 = RightVDraw.X2 = 10000;
    LeftVDraw.Next = &RightVDraw;
    RightVDraw.Prev = &LeftVDraw;
    scan_depth = 0;
}

void DrawView(ViewRec* v) {
    if (v->OriginX < 0 && v->OriginY < 0) return;
    if (!v->Camera || !v->Camera->Point || !v->Buffer || v->Width <= 0 || v->Height <= 0 ||
        v->RowPtr.size() < static_cast<size_t>(v->Height))
        return;
    CurView = v;
    InitView();
    CurStamp++;
    InitLevel();
    ScanRegion(v->Camera->InRegion);
    while (Finished < v->Width) {
        VDraw* d = FindVDraw();
        if (!d) break;
        if (d->Flags & is_object)
            DrawObject(d);
        else if (d->Flags & is_two_sided)
            DrawComplexWall(d);
        else
            DrawSimpleWall(d);
    }
    DrawMasked();
}

void UpdateZoneViews() {
    for (int32_t k = 0; k < Views.Number; k++) {
        ViewRec* v = Views.Entry[k];
        if (!v->Camera || v->Width <= 0) continue;
        int32_t a = -(v->Camera->Angle + v->Yaw);
        v->LeftCos = FixCos(a - 205);
        v->LeftSin = FixSin(a - 205);
        v->DCos = (FixCos(a + 205) - v->LeftCos) / v->Width;
        v->DSin = (FixSin(a + 205) - v->LeftSin) / v->Width;
        v->EyeZ = wadd(v->EyeHeight, v->Camera->DrawZ);
    }
}

// Stamps are frame numbers times 128: before they would run out, every
// stamp starts again.
void restart_stamps() {
    for (int32_t k = 0; k < Points.Number; k++) Points.Entry[k]->Stamp = -1;
    for (int32_t k = 0; k < Regions.Number; k++) Regions.Entry[k]->Stamp = -1;
    for (int32_t k = 0; k < Walls.Number; k++) Walls.Entry[k]->Stamp = -1;
    TotalFrames = 0;
}

}  // namespace

void VPE_Render() {
    if (TotalFrames < 0 || TotalFrames > (INT32_MAX - 127) / 128) restart_stamps();
    UpdateZoneViews();
    for (int32_t k = 0; k < Views.Number && k < 8; k++) {
        CurStamp = TotalFrames * 128 + k * 16;
        DrawView(Views.Entry[k]);
    }
    TotalFrames++;
}

}  // namespace kor
