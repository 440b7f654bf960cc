// Where things stand and how objects move: the region holding a point,
// the objects of each region, and one object's move with wall contact,
// sliding, step climbing and passing through openings.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "mode8/mode8.h"

namespace kor {

namespace {

// One world unit in 16.16; moves longer than sub_step on either axis are split into parts.
constexpr int32_t unit = 65536;
constexpr int32_t sub_step = 8 * unit;
// Within end_lookup of a wall's end point, the region is looked up afresh.
constexpr int32_t end_lookup = 8 * unit;
// Start value of u, the nearest wall crossing so far; it lies above any K that gets past the
// contact test.
constexpr int32_t first_crossing = 1000 * unit;

// Regions examined for collisions in one sub-step.
constexpr int32_t max_col_regs = 4;
// Shared between DoObjectUpdate, which restarts the list each sub-step, and collide, which walks
// it with CurColReg.
RegionRec* ColReg[max_col_regs];
int32_t NumColRegs, CurColReg;

// At most four distinct regions are kept; a fifth is dropped, so its walls go unchecked in that
// sub-step. Entries appended during collide's walk are visited in the same walk.
void AddColReg(RegionRec* r) {
    if (NumColRegs >= max_col_regs) return;
    for (int32_t k = 0; k < NumColRegs; k++)
        if (ColReg[k] == r) return;
    ColReg[NumColRegs++] = r;
}

// Takes a widened value, so negating INT32_MIN cannot overflow.
int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

// Moves the object into region v, onto its floor when below it.
void enter_region(ObjectRec* o, RegionRec* v) {
    ClearObjRegion(o);
    SetObjRegion(o, v);
    // An object entering a higher region is put on its floor.
    if (o->Z < v->FloorH) o->Z = v->FloorH;
}

// The floor under the edge of the object's disc while it overlaps a step
// up into `higher`, d from the wall: raises the climb offset a.
void ramp(const ObjectRec* o, const RegionRec* higher, const RegionRec* here, int32_t d, int32_t& a) {
    // The floor is blended by distance: d 0 gives the higher floor, d equal to Radius the floor
    // here. With Radius 10, floors 20 and 0 and d 5, h is 10 units.
    int32_t h = FixQuot(wadd(FixMul(higher->FloorH, wsub(o->Radius, d)), FixMul(here->FloorH, d)), o->Radius);
    // a only grows, keeping the largest climb met in the move.
    if (int64_t{h} - o->Z >= a) a = wsub(h, o->Z);
}

// Pushes (nx, ny) out to the contact distance from the end point p when
// it is closer.
void push_from_end(const PointRec* p, const ObjectRec* o, int32_t& nx, int32_t& ny) {
    int32_t ex = wsub(nx, p->X), ey = wsub(ny, p->Y);
    // FixITan gives a quarter turn as 0x2000000, so the shift yields 512 per quarter, the
    // 2048-step angle the sine tables use.
    int32_t angle = FixITan(ex, ey) >> 16;
    int32_t c = FixCos(angle), s = FixSin(angle);
    // Divides by the larger of cos and sin to keep the divisor away from zero.
    int32_t e = std::abs(int64_t{c}) > std::abs(int64_t{s}) ? FixQuot(ex, c) : FixQuot(ey, s);
    int32_t contact = wadd(o->Radius, 8 * unit);
    // At exactly the end point there is no direction, so the position is left alone.
    if (e < contact && e != 0) {
        nx = wadd(p->X, FixMul(contact, c));
        ny = wadd(p->Y, FixMul(contact, s));
    }
}

// One sub-step's walls: the regions of ColReg in turn (the list grows as
// steps and openings bring neighbours in).
void collide(ObjectRec* o, int32_t& nx, int32_t& ny, int32_t& a) {
    int32_t u = first_crossing;
    // margin filters walls by bounding box; contact is the distance at which a wall counts as
    // touched.
    int32_t margin = wadd(o->Radius, 16 * unit), contact = wadd(o->Radius, 8 * unit);
    for (CurColReg = 0; CurColReg < NumColRegs; CurColReg++) {
        RegionRec* here = ColReg[CurColReg];
        for (int32_t k = 0; k < here->NumWalls; k++) {
            WallRec* w = here->WallList[k];
            const PointRec* p1 = w->P1;
            const PointRec* p2 = w->P2;
            if (int64_t{nx} < int64_t{std::min(p1->X, p2->X)} - margin ||
                int64_t{nx} > int64_t{std::max(p1->X, p2->X)} + margin ||
                int64_t{ny} < int64_t{std::min(p1->Y, p2->Y)} - margin ||
                int64_t{ny} > int64_t{std::max(p1->Y, p2->Y)} + margin)
                continue;
            // H is the distance along the wall from P1 and K the signed distance across it;
            // positive K is the Back side, negative the Front side.
            int32_t dir = FixITan(wsub(p2->X, p1->X), wsub(p2->Y, p1->Y)) >> 16;
            int32_t cs = FixCos(dir), sn = FixSin(dir);
            int32_t ex = wsub(nx, p1->X), ey = wsub(ny, p1->Y);
            int32_t H = wadd(FixMul(ex, cs), FixMul(ey, sn));
            int32_t K = wsub(FixMul(ey, cs), FixMul(ex, sn));
            if (abs64(K) >= contact) continue;

            RegionRec* front = w->Front;
            RegionRec* back = w->Back;
            bool fits = false;
            // The gap fits when the wall is passable and two-sided, the feet reach the higher
            // floor within Step plus the climb so far, the head clears the lower ceiling, and the
            // gap is at least Height tall.
            if (!(w->Type & 2) && back) {
                int64_t floor = std::max(front->FloorH, back->FloorH);
                int64_t ceil = std::min(front->CeilH, back->CeilH);
                fits = o->Z >= floor - a - o->Step && ceil >= int64_t{o->Z} + o->Height &&
                       ceil - floor >= o->Height;
            }
            if (fits) {
                RegionRec* v = K > 0 ? back : front;
                bool ended = false;  // the object changed region: next listed region
                int32_t d;
                if (H < 0 || H > w->Length) {
                    // Past the wall's ends, the distance to the nearer end point is found in whole
                    // units, dropping fractions, and turned back to 16.16.
                    int64_t along = (H < 0 ? H : wsub(H, w->Length)) >> 16, side = K >> 16;
                    int32_t X = to_fixed(static_cast<int32_t>(std::lround(std::sqrt(static_cast<double>(along * along + side * side)))));
                    if (X > o->Radius) continue;
                    // Near an end, a region differing from the one whose walls are being checked
                    // means the object crossed; it enters that region and the walk moves on to the
                    // next listed region.
                    if (X < end_lookup) {
                        RegionRec* found = FindRegion(nx, ny);
                        if (!found) continue;
                        if (found != here) {
                            enter_region(o, found);
                            u = X;
                            a = wsub(o->DrawZ, o->Z);
                            break;
                        }
                    }
                    // Only an object standing on this floor climbs toward the region across the
                    // wall.
                    if (o->Z > here->FloorH) continue;
                    v = K > 0 ? front : back;
                    AddColReg(v);
                    if (v->FloorH <= here->FloorH) continue;
                    d = X;
                } else if (K > 0) {
                    // A closer crossing into the region on the object's side means the object has
                    // moved there.
                    if (K < u) {
                        if (v != here) {
                            enter_region(o, v);
                            u = K;
                            a = wsub(o->DrawZ, o->Z);
                            ended = true;
                        } else {
                            u = K;
                        }
                    }
                    if (ended) break;
                    if (K > o->Radius) continue;
                    AddColReg(front);
                    // The region across the wall is queued, and ramps are met only when its floor
                    // is higher and the object stands on this floor.
                    if (!(front->FloorH > here->FloorH && here->FloorH >= o->Z)) continue;
                    v = front;
                    d = K;
                } else if (K == 0) {
                    // On the wall line itself the climb is the whole floor of the front region, d
                    // 0.
                    d = 0;
                } else {
                    int32_t J = -K;
                    if (J < u) {
                        if (v != here) {
                            enter_region(o, v);
                            u = J;
                            a = wsub(o->DrawZ, o->Z);
                            ended = true;
                        } else {
                            u = J;
                        }
                    }
                    if (ended) break;
                    if (K < -int64_t{o->Radius}) continue;
                    AddColReg(back);
                    if (!(back->FloorH > here->FloorH && here->FloorH >= o->Z)) continue;
                    v = back;
                    d = J;
                }
                ramp(o, v, here, d, a);
                continue;
            }
            // Blocking: pushed off the end points, or slid along the wall.
            if (H < 0) {
                push_from_end(p1, o, nx, ny);
            } else if (H > w->Length) {
                push_from_end(p2, o, nx, ny);
            } else {
                // Records the wall touched and the region across it (-1 for a one-sided wall) for
                // the process.
                o->Wall = w->Index;
                o->NextRegion = !back ? -1 : front->Index == o->Region ? back->Index : front->Index;
                // Keeps H and sets the position Radius + 10 units off the wall on this region's
                // side, beyond the Radius + 8 contact distance; later walls in this pass see the
                // corrected position.
                int32_t side = wadd(o->Radius, 10 * unit), off = here == front ? wsub(0, side) : side;
                nx = wsub(wadd(p1->X, FixMul(H, cs)), FixMul(off, sn));
                ny = wadd(wadd(p1->Y, FixMul(H, sn)), FixMul(off, cs));
            }
        }
    }
}

}  // namespace

// Casts a ray toward +X: among walls crossing the horizontal through (x, y), the nearest crossing
// to the right picks its Front or Back by the wall's direction; null when none lies to the right.
RegionRec* FindRegion(int32_t x, int32_t y) {
    RegionRec* best = nullptr;
    int32_t nearest = 0x7F000000;
    for (int32_t k = 0; k < Walls.Number; k++) {
        const WallRec* w = Walls.Entry[k];
        int32_t xa = wsub(w->P1->X, x), xb = wsub(w->P2->X, x);
        if (xa < 0 && xb < 0) continue;
        int32_t ya = wsub(w->P1->Y, y), yb = wsub(w->P2->Y, y);
        RegionRec* side;
        if (ya >= 0 && yb < 0)
            side = w->Front;
        else if (ya < 0 && yb >= 0)
            side = w->Back;
        else
            continue;
        // The crossing's x relative to x: P1 at (10, 5) and P2 at (10, -5), relative, gives 10
        // units and Front.
        int32_t dist = wadd(xa, FixMul(wsub(xb, xa), FixQuot(wsub(0, ya), wsub(yb, ya))));
        if (dist > 0 && dist < nearest) {
            nearest = dist;
            best = side;
        }
    }
    return best;
}

// Pushes onto the head of the region's list with no check for a listing already there, so
// ClearObjRegion must come first.
void SetObjRegion(ObjectRec* o, RegionRec* r) {
    o->InRegion = r;
    o->NextInRegion = r->FirstObject;
    r->FirstObject = o;
}

void ClearObjRegion(ObjectRec* o) {
    RegionRec* r = o->InRegion;
    if (r) {
        // Walks the link pointers so removing the head needs no special case; an object not listed
        // only loses its links.
        for (ObjectRec** link = &r->FirstObject; *link; link = &(*link)->NextInRegion) {
            if (*link == o) {
                *link = o->NextInRegion;
                break;
            }
        }
    }
    o->InRegion = nullptr;
    o->NextInRegion = nullptr;
}

void DoObjectUpdate(ObjectRec* o) {
    PointRec* p = o->Point;
    // An object in no region does not move and keeps its Speed.
    if (!o->InRegion) return;
    o->Region = o->InRegion->Index;
    // With -sin(-A) equal to sin(A), the move is Speed along angle A.
    int32_t dx = FixMul(FixCos(-o->Angle), o->Speed);
    int32_t dy = FixMul(-FixSin(-o->Angle), o->Speed);
    int64_t longest = std::max(abs64(dx), abs64(dy));
    int32_t steps = 1;
    if (longest > sub_step) {
        // Each part is at most 8 units: dx 20 units gives 2 + 1 = 3 steps, fraction 21845 (a
        // third), about 6.67 units each.
        steps = static_cast<int32_t>(longest >> 19) + 1;
        int32_t fraction = FixQuot(unit, steps * unit);
        dx = FixMul(dx, fraction);
        dy = FixMul(dy, fraction);
    }
    // The climb a carries across sub-steps and becomes the DrawZ offset.
    int32_t nx = p->X, ny = p->Y, a = 0;
    for (int32_t step = 0; step < steps; step++) {
        RegionRec* r = o->InRegion;
        if (o->Z < r->FloorH) o->Z = r->FloorH;
        // The ceiling is applied last, so in a region lower than the object the object meets the
        // ceiling.
        if (int64_t{o->Z} + o->Height >= r->CeilH) o->Z = wsub(r->CeilH, o->Height);
        ColReg[0] = r;
        NumColRegs = 1;
        nx = wadd(nx, dx);
        ny = wadd(ny, dy);
        collide(o, nx, ny, a);
    }
    o->DrawZ = wadd(o->Z, a);
    // MovePoint also carries the points linked to this one.
    MovePoint(p, wsub(nx, p->X), wsub(ny, p->Y));
    o->Speed = o->Motion2 = o->Motion3 = 0;
}

void UpdateZone() {
    for (int32_t k = 0; k < Objects.Number; k++) DoObjectUpdate(Objects.Entry[k]);
}

void MovePoint(PointRec* p, int32_t dx, int32_t dy) {
    PointRec* q = p;
    // A damaged ring that never comes back to p ends after every point.
    for (int32_t n = 0; q && n <= Points.Number; n++) {
        // Bit 0 set: X always moves, and Y moves when bit 1 is set or the point has no link. Bit 0
        // clear: an unlinked point moves fully, a linked one only in Y with bit 1.
        if (q->Type & 1) {
            q->X = wadd(q->X, dx);
            if ((q->Type & 2) || !q->Link) q->Y = wadd(q->Y, dy);
        } else if (!q->Link) {
            q->X = wadd(q->X, dx);
            q->Y = wadd(q->Y, dy);
        } else if (q->Type & 2) {
            q->Y = wadd(q->Y, dy);
        }
        q = q->Link;
        if (q == p) break;
    }
}

void DelPoint(PointRec* p) {
    for (int32_t k = Points.Number - 1; k >= 0; k--) {
        if (Points.Entry[k] == p) {
            // DelEntry moves the last point in use into this slot, so list positions change.
            DelEntry(Points, k);
            return;
        }
    }
}

void DelObject(ObjectRec* o) {
    // The object leaves its region's list before its entry is dropped; the last object in use
    // takes its slot.
    ClearObjRegion(o);
    for (int32_t k = Objects.Number - 1; k >= 0; k--) {
        if (Objects.Entry[k] == o) {
            DelEntry(Objects, k);
            return;
        }
    }
}

}  // namespace kor
