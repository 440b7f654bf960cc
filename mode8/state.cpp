// The mode-8 part of a save state. Every record of every list is written
// in list order (those behind Number too: a pointer may still name one),
// each pointer as the index of its record in its list or -1, so one
// function per record lists its fields for both directions. A load builds
// the new world beside the old one, checks every index and every link the
// renderer and the movement follow, and only then puts it in place: a
// refused state leaves the world as it was.
//
// Left out and made again: the views' target (set before every render),
// the trigonometric tables, the renderer's scratch tables.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "core/state_io.h"
#include "mode8/mode8.h"
#include "render/palette.h"

namespace kor {

namespace {

struct Lists {
    EntryList<PicRec>& pics;
    EntryList<PointRec>& points;
    EntryList<RegionRec>& regions;
    EntryList<WallRec>& walls;
    EntryList<ObjectRec>& objects;
    EntryList<ViewRec>& views;
};

// Writes values and pointers as indexes.
class Saver {
public:
    Saver(StateOut& out, Lists l) : out_(out), l_(l) {
        add(l.pics);
        add(l.points);
        add(l.regions);
        add(l.walls);
        add(l.objects);
        add(l.views);
    }
    template <class T>
    void operator()(T& v) {
        out_.pod(v);
    }
    template <class T>
    void ref(T*& p, EntryList<T>&) {
        auto it = p ? index_.find(p) : index_.end();
        out_.i32(it == index_.end() ? -1 : it->second);
    }
    const Lists& lists() const { return l_; }

private:
    template <class T>
    void add(const EntryList<T>& list) {
        for (size_t k = 0; k < list.Entry.size(); k++) index_[list.Entry[k]] = static_cast<int32_t>(k);
    }
    StateOut& out_;
    Lists l_;
    std::unordered_map<const void*, int32_t> index_;
};

// Reads values, and indexes back into pointers to the new lists' records.
class Loader {
public:
    Loader(StateIn& in, Lists l) : in_(in), l_(l) {}
    template <class T>
    void operator()(T& v) {
        in_.pod(v);
    }
    template <class T>
    void ref(T*& p, EntryList<T>& list) {
        int32_t k = in_.i32();
        if (k != -1 && (k < 0 || k >= list.Allocated)) throw BadState("mode-8 record index out of range");
        p = k == -1 ? nullptr : list.Entry[k];
    }
    const Lists& lists() const { return l_; }

private:
    StateIn& in_;
    Lists l_;
};

template <class IO>
void fields(IO& io, PointRec& p) {
    io(p.Type), io(p.X), io(p.Y), io(p.TDepth), io(p.TSide), io(p.TLeft), io(p.TRight), io(p.TAngle);
    io(p.Spare16), io(p.Spare32), io(p.Stamp);
    io.ref(p.Link, io.lists().points);
}

template <class IO>
void fields(IO& io, RegionRec& r) {
    const Lists& l = io.lists();
    io(r.Type), io(r.FloorH), io(r.CeilH), io(r.Fade), io(r.Index), io(r.NumWalls), io(r.Stamp), io(r.Spare);
    io.ref(r.FloorTex, l.pics), io.ref(r.CeilTex, l.pics);
    io.ref(r.RefA, l.regions), io.ref(r.RefB, l.regions);
    io.ref(r.FirstObject, l.objects);
}

template <class IO>
void fields(IO& io, WallRec& w) {
    const Lists& l = io.lists();
    io(w.Type), io(w.Length), io(w.Spare40), io(w.TexX), io(w.TexY), io(w.Fade), io(w.Index), io(w.Stamp);
    io.ref(w.P1, l.points), io.ref(w.P2, l.points);
    io.ref(w.TopTex, l.pics), io.ref(w.MidTex, l.pics), io.ref(w.BotTex, l.pics);
    io.ref(w.Front, l.regions), io.ref(w.Back, l.regions);
}

template <class IO>
void fields(IO& io, ObjectRec& o) {
    const Lists& l = io.lists();
    io(o.Flags), io(o.Spare), io(o.Angle), io(o.Z), io(o.DrawZ), io(o.Height), io(o.Radius), io(o.Step);
    io(o.Spare100), io(o.Fade), io(o.Wall), io(o.Region), io(o.NextRegion), io(o.Mirror);
    io(o.ViewMirror), io(o.Work), io(o.Speed), io(o.Motion2), io(o.Motion3);
    io.ref(o.Point, l.points), io.ref(o.Pic, l.pics);
    for (PicRec*& pic : o.ViewPic) io.ref(pic, l.pics);
    io.ref(o.InRegion, l.regions), io.ref(o.NextInRegion, l.objects);
}

template <class IO>
void fields(IO& io, ViewRec& v) {
    io(v.OriginX), io(v.OriginY), io(v.Width), io(v.Height), io(v.Pitch), io(v.EyeHeight), io(v.EyeZ);
    io(v.FogStart), io(v.FogRange), io(v.LightSet), io(v.Yaw), io(v.Look), io(v.Horizon);
    io(v.BackStep), io(v.BackYScale), io(v.FocalX), io(v.FocalY), io(v.FovTan);
    io(v.LeftCos), io(v.LeftSin), io(v.DCos), io(v.DSin);
    io.ref(v.Camera, io.lists().objects);
}

// Pictures keep their pixels: the graphic they came from may have changed
// or gone since.
size_t pixel_bytes(const PicRec& p) { return static_cast<size_t>(p.Width) * std::max(p.Width, p.Height); }

template <class IO>
void fields(IO& io, PicRec& p) {
    io(p.Code), io(p.Width), io(p.Height), io(p.CenterA), io(p.CenterB), io(p.Uses), io(p.Shift), io(p.File);
}
void save_pixels(StateOut& out, const PicRec& p) {
    bool has = p.Data && p.Width > 0 && p.Height > 0;
    out.flag(has);
    if (has) out.blob(p.Data, pixel_bytes(p));
}

template <class T>
void save_size(StateOut& out, const EntryList<T>& list) {
    out.i32(list.Allocated);
    out.i32(list.Number);
}

template <class IO, class T>
void records(IO& io, EntryList<T>& list) {
    for (T* rec : list.Entry) fields(io, *rec);
}

// A list of `Allocated` zeroed records with `Number` in use.
template <class T>
void make_list(StateIn& in, EntryList<T>& list) {
    int32_t allocated = in.i32(), number = in.i32();
    if (allocated < 0 || allocated > max_entries || allocated % entry_block != 0 || number < 0 ||
        number > allocated)
        throw BadState("mode-8 list size out of range");
    for (int32_t k = 0; k < allocated / entry_block; k++) {
        list.blocks.push_back(std::make_unique<T[]>(entry_block));
        for (int32_t j = 0; j < entry_block; j++) list.Entry.push_back(list.blocks.back().get() + j);
    }
    list.Allocated = allocated;
    list.Number = number;
}

// The pieces of a world being loaded, put in place together.
struct World {
    EntryList<PicRec> pics;
    EntryList<PointRec> points;
    EntryList<RegionRec> regions;
    EntryList<WallRec> walls;
    EntryList<ObjectRec> objects;
    EntryList<ViewRec> views;
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
    std::vector<WallRec*> wall_ptrs;
    int32_t num_wall_ptrs;
    std::vector<FlagRec> flags;
    GenRec gen;
    PalRec pal;
    ViewRec* act_view;
};

// Links the renderer and the movement follow without checking: walls of
// the list and of every region have their points and front region; each
// region's objects form a chain of objects in use that stand in it, and
// every object standing somewhere is in its region's chain once.
void check_links(const World& w) {
    for (int32_t k = 0; k < w.walls.Number; k++) {
        const WallRec* x = w.walls.Entry[k];
        if (!x->P1 || !x->P2 || !x->Front) throw BadState("mode-8 wall without its points or region");
    }
    std::unordered_map<const ObjectRec*, int32_t> position;
    for (int32_t k = 0; k < w.objects.Allocated; k++) position[w.objects.Entry[k]] = k;
    std::vector<uint8_t> chained(static_cast<size_t>(w.objects.Allocated), 0);
    for (const RegionRec* r : w.regions.Entry) {
        for (const ObjectRec* o = r->FirstObject; o; o = o->NextInRegion) {
            int32_t k = position.at(o);
            if (k >= w.objects.Number || chained[k] || o->InRegion != r)
                throw BadState("mode-8 region chain broken");
            chained[k] = 1;
        }
    }
    for (int32_t k = 0; k < w.objects.Allocated; k++) {
        const ObjectRec* o = w.objects.Entry[k];
        if (o->InRegion && !chained[k]) throw BadState("mode-8 object missing from its region");
        if (!o->InRegion && o->NextInRegion) throw BadState("mode-8 object chained nowhere");
        if (k < w.objects.Number && !o->Point) throw BadState("mode-8 object without its point");
    }
}

// Every region's wall list lies in WallPtrs and names walls in use.
void load_wall_lists(StateIn& in, World& w) {
    size_t n = in.count(static_cast<size_t>(max_entries) * 4);
    if (n > in.left() / 4) throw BadState("state cut short");
    w.wall_ptrs.assign(n, nullptr);
    for (WallRec*& p : w.wall_ptrs) {
        int32_t k = in.i32();
        if (k != -1 && (k < 0 || k >= w.walls.Number)) throw BadState("mode-8 wall index out of range");
        p = k == -1 ? nullptr : w.walls.Entry[k];
    }
    w.num_wall_ptrs = in.i32();
    if (w.num_wall_ptrs < 0 || static_cast<size_t>(w.num_wall_ptrs) > n) throw BadState("mode-8 wall table count out of range");
    for (RegionRec* r : w.regions.Entry) {
        int32_t at = in.i32();
        if (at == -1) {
            if (r->NumWalls != 0) throw BadState("mode-8 region walls without a list");
            r->WallList = nullptr;
            continue;
        }
        if (at < 0 || static_cast<size_t>(at) > n || r->NumWalls < 0 || static_cast<size_t>(r->NumWalls) > n - at)
            throw BadState("mode-8 region wall list out of range");
        r->WallList = w.wall_ptrs.data() + at;
        for (int32_t k = 0; k < r->NumWalls; k++)
            if (!r->WallList[k]) throw BadState("mode-8 region wall list holds no wall");
    }
}

void save_wall_lists(StateOut& out, Saver& io) {
    out.u32(static_cast<uint32_t>(WallPtrs.size()));
    for (WallRec*& p : WallPtrs) io.ref(p, Walls);
    out.i32(NumWallPtrs);
    auto base = reinterpret_cast<uintptr_t>(WallPtrs.data());
    for (const RegionRec* r : Regions.Entry) {
        auto at = reinterpret_cast<uintptr_t>(r->WallList);
        bool inside = r->WallList && at >= base && at <= base + WallPtrs.size() * sizeof(WallRec*);
        out.i32(inside ? static_cast<int32_t>((at - base) / sizeof(WallRec*)) : -1);
    }
}

void load_pixels(StateIn& in, World& w) {
    for (PicRec* p : w.pics.Entry) {
        p->Data = nullptr;
        // The renderer shifts by it before it looks at it.
        if (p->Shift < 0 || p->Shift > 11) throw BadState("mode-8 texture size out of range");
        if (!in.flag()) continue;
        if (p->Width <= 0 || p->Height <= 0) throw BadState("mode-8 pixels of an empty picture");
        std::vector<uint8_t> px = in.blob(pixel_bytes(*p));
        if (px.size() != pixel_bytes(*p)) throw BadState("mode-8 pixels of the wrong size");
        w.blocks.push_back(std::make_unique<uint8_t[]>(px.size()));
        p->Data = w.blocks.back().get();
        std::copy(px.begin(), px.end(), p->Data);
    }
}

// A text field holds its terminating zero.
template <size_t N>
void check_text(const char (&s)[N]) {
    if (std::memchr(s, 0, N) == nullptr) throw BadState("mode-8 text not terminated");
}

}  // namespace

void save_mode8_state(StateOut& out) {
    for (int32_t v : {vpe_inicializada, VPE_Working, TotalFrames, error_vpe, num_fpg_aux, fr, fg, fb, VPE_fog, Aspect})
        out.i32(v);
    out.pod(mode8_list);
    out.pod(vpe_message);
    save_size(out, Pics);
    save_size(out, Points);
    save_size(out, Regions);
    save_size(out, Walls);
    save_size(out, Objects);
    save_size(out, Views);
    Saver io(out, Lists{Pics, Points, Regions, Walls, Objects, Views});
    records(io, Pics);
    records(io, Points);
    records(io, Regions);
    records(io, Walls);
    records(io, Objects);
    records(io, Views);
    for (const PicRec* p : Pics.Entry) save_pixels(out, *p);
    save_wall_lists(out, io);
    io.ref(ActView, Views);
    out.u32(static_cast<uint32_t>(flags.size()));
    for (FlagRec& f : flags) io(f.X), io(f.Y), io(f.Number);
    io(Gen.Name), io(Gen.Kept), io(Gen.BackH), io(Gen.BackScale);
    io.ref(Gen.Back, Pics);
    io(Pal.Palette), io(Pal.Spare), io(Pal.Light);
    out.flag(Pal.Ghost != nullptr);
}

void load_mode8_state(StateIn& in) {
    int32_t values[10];
    for (int32_t& v : values) v = in.i32();
    int32_t list[max_views];
    in.pod(list);
    for (int32_t v : list)
        if (v < -1 || v >= 32) throw BadState("mode-8 view region out of range");
    char message[sizeof vpe_message];
    in.pod(message);
    check_text(message);

    // Every list's size first, so that any record may name any other.
    auto w = std::make_unique<World>();
    make_list(in, w->pics);
    make_list(in, w->points);
    make_list(in, w->regions);
    make_list(in, w->walls);
    make_list(in, w->objects);
    make_list(in, w->views);
    Loader io(in, Lists{w->pics, w->points, w->regions, w->walls, w->objects, w->views});
    records(io, w->pics);
    records(io, w->points);
    records(io, w->regions);
    records(io, w->walls);
    records(io, w->objects);
    records(io, w->views);
    load_pixels(in, *w);
    load_wall_lists(in, *w);
    io.ref(w->act_view, w->views);
    size_t num_flags = in.count(max_flags);
    w->flags.resize(num_flags);
    for (FlagRec& f : w->flags) io(f.X), io(f.Y), io(f.Number);
    GenRec& gen = w->gen;
    io(gen.Name), io(gen.Kept), io(gen.BackH), io(gen.BackScale);
    check_text(gen.Name);
    io.ref(gen.Back, w->pics);
    PalRec& pal = w->pal;
    io(pal.Palette), io(pal.Spare), io(pal.Light);
    pal.Ghost = in.flag() ? ghost : nullptr;
    in.expect_end();
    check_links(*w);

    // Everything read and checked: the new world takes the old one's place.
    Pics = std::move(w->pics);
    Points = std::move(w->points);
    Regions = std::move(w->regions);
    Walls = std::move(w->walls);
    Objects = std::move(w->objects);
    Views = std::move(w->views);
    pixel_blocks = std::move(w->blocks);
    WallPtrs = std::move(w->wall_ptrs);
    NumWallPtrs = w->num_wall_ptrs;
    flags = std::move(w->flags);
    Gen = gen;
    Pal = pal;
    ActView = w->act_view;
    int32_t* targets[] = {&vpe_inicializada, &VPE_Working, &TotalFrames, &error_vpe, &num_fpg_aux,
                          &fr, &fg, &fb, &VPE_fog, &Aspect};
    for (int k = 0; k < 10; k++) *targets[k] = values[k];
    std::copy(std::begin(list), std::end(list), mode8_list);
    std::memcpy(vpe_message, message, sizeof message);
    LoadMath();
}

}  // namespace kor
