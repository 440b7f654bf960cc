/*
 * Writes a World out in its binary file layout and reads it back, and also turns a World into a
 * text summary and a top-down picture. The file is an 8-byte magic, a 32-bit editor length and
 * that many bytes, then a 12-byte block whose last 8 bytes are the four 16-bit counts. After that
 * come the point, region, wall and flag records, and a closing 66-byte block with the name, sky
 * code and four kept values. world_bytes and read_world use the same field offsets, so a change to
 * one record layout must be made in both. world_summary and world_map share bounds_of and
 * wall_colour, so the text and the map classify walls alike.
 */
#include "tools/res/world.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"

namespace korres {

namespace {

constexpr uint8_t magic[8] = {'w', 'l', 'd', 0x1A, 0x0D, 0x0A, 0x01, 0x00};
// Record sizes include skipped bytes. A point is type, x and y, two unused bytes and a 16-bit
// link. A region ends with 10 unused bytes, fade and 4 unused bytes. A wall ends with 10 unused
// bytes, four 16-bit fields and 2 unused bytes.
constexpr size_t point_bytes = 16, region_bytes = 36, wall_bytes = 44, flag_bytes = 12, general_bytes = 66;

// Writes little-endian values into a buffer that is already sized and zeroed, advancing at after
// each write. It checks no bounds, so the caller's size must cover every write, and bytes that are
// skipped stay zero.
struct Writer {
    std::vector<uint8_t>& out;
    size_t at;
    void i32(int32_t v) {
        kor::put_le32(out.data() + at, static_cast<uint32_t>(v));
        at += 4;
    }
    // Takes an int32 so that counts and int16 fields can be passed alike. Only the low 16 bits are
    // stored, so 70000 is written as 4464.
    void i16(int32_t v) {
        out[at] = static_cast<uint8_t>(v);
        out[at + 1] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8);
        at += 2;
    }
    void skip(size_t n) { at += n; }
};

}  // namespace

std::vector<uint8_t> world_bytes(const World& w) {
    // Adds 12 bytes of magic and editor length, the editor bytes, the 12-byte count block, the
    // records and the closing block. An empty world with no editor data comes to 90 bytes.
    size_t size = 12 + w.editor.size() + 12 + w.points.size() * point_bytes + w.regions.size() * region_bytes +
                  w.walls.size() * wall_bytes + w.flags.size() * flag_bytes + general_bytes;
    std::vector<uint8_t> out(size, 0);
    std::memcpy(out.data(), magic, 8);
    Writer o{out, 8};
    o.i32(static_cast<int32_t>(w.editor.size()));
    if (!w.editor.empty()) std::memcpy(out.data() + 12, w.editor.data(), w.editor.size());
    // Moves past the editor bytes and the first 4 bytes of the count block, which stay zero.
    o.skip(w.editor.size() + 4);
    o.i16(static_cast<int32_t>(w.points.size()));
    o.i16(static_cast<int32_t>(w.regions.size()));
    o.i16(static_cast<int32_t>(w.walls.size()));
    o.i16(static_cast<int32_t>(w.flags.size()));
    for (const WorldPoint& p : w.points) {
        o.i32(p.type);
        o.i32(p.x);
        o.i32(p.y);
        o.skip(2);
        o.i16(p.link);
    }
    for (const WorldRegion& r : w.regions) {
        o.i32(r.type);
        o.i16(r.floor);
        o.i16(r.ceiling);
        o.i16(r.ref_a);
        o.i16(r.ref_b);
        o.i32(r.floor_tex);
        o.i32(r.ceiling_tex);
        o.skip(10);
        o.i16(r.fade);
        o.skip(4);
    }
    for (const WorldWall& x : w.walls) {
        o.i32(x.type);
        o.i16(x.p1);
        o.i16(x.p2);
        o.i16(x.front);
        o.i16(x.back);
        o.i32(x.top_tex);
        o.i32(x.mid_tex);
        o.i32(x.bottom_tex);
        o.skip(10);
        o.i16(x.fade);
        o.i16(x.tex_x);
        o.i16(x.tex_y);
        o.i16(x.spare40);
        o.skip(2);
    }
    for (const WorldFlag& f : w.flags) {
        o.i32(f.x);
        o.i32(f.y);
        o.i32(f.number);
    }
    // At most 23 name bytes go into the 40-byte name field, so a zero always follows the name
    // inside the field.
    std::memcpy(out.data() + o.at, w.name.data(), std::min<size_t>(w.name.size(), 23));
    o.skip(40);
    o.i32(w.back_tex);
    o.skip(14);
    for (int16_t v : w.kept) o.i16(v);
    return out;
}

bool read_world(const std::vector<uint8_t>& bytes, World& w, std::string& error) {
    // Resetting first means a failed read leaves no data from an earlier world in w.
    w = World{};
    const uint8_t* b = bytes.data();
    size_t size = bytes.size();
    if (size < 12 || std::memcmp(b, magic, 8) != 0) {
        error = "not a world file";
        return false;
    }
    int32_t editor = kor::le32(b + 8);
    // Requires room for the editor bytes plus the 12-byte count block. size - 12 cannot wrap
    // because size is at least 12 at this point.
    if (editor < 0 || size - 12 < static_cast<size_t>(editor) + 12) {
        error = "cut short in the editor data";
        return false;
    }
    w.editor.assign(b + 12, b + 12 + editor);
    const uint8_t* z = b + 12 + editor;
    // Counts are read as signed 16-bit values, so a stored value of 0x8000 or more comes out
    // negative and is refused below.
    int32_t np = kor::le16s(z + 4), nr = kor::le16s(z + 6), nw = kor::le16s(z + 8), nf = kor::le16s(z + 10);
    if (np < 0 || nr < 0 || nw < 0 || nf < 0) {
        error = "negative counts";
        return false;
    }
    // Each count is at most 32767, so the products fit in size_t. With 2 points and nothing else,
    // need is 12 + 32 + 66 = 110.
    size_t need = 12 + np * point_bytes + nr * region_bytes + nw * wall_bytes + nf * flag_bytes + general_bytes;
    if (size - 12 - static_cast<size_t>(editor) < need) {
        error = "cut short: " + std::to_string(np) + " points, " + std::to_string(nr) + " regions, " +
                std::to_string(nw) + " walls, " + std::to_string(nf) + " flags announced";
        return false;
    }
    const uint8_t* p = z + 12;
    for (int32_t k = 0; k < np; k++, p += point_bytes)
        w.points.push_back({kor::le32(p), kor::le32(p + 4), kor::le32(p + 8), static_cast<int16_t>(kor::le16s(p + 14))});
    for (int32_t k = 0; k < nr; k++, p += region_bytes) {
        WorldRegion r;
        r.type = kor::le32(p);
        r.floor = static_cast<int16_t>(kor::le16s(p + 4));
        r.ceiling = static_cast<int16_t>(kor::le16s(p + 6));
        r.ref_a = static_cast<int16_t>(kor::le16s(p + 8));
        r.ref_b = static_cast<int16_t>(kor::le16s(p + 10));
        r.floor_tex = kor::le32(p + 12);
        r.ceiling_tex = kor::le32(p + 16);
        r.fade = static_cast<int16_t>(kor::le16s(p + 30));
        w.regions.push_back(r);
    }
    for (int32_t k = 0; k < nw; k++, p += wall_bytes) {
        WorldWall x;
        x.type = kor::le32(p);
        x.p1 = static_cast<int16_t>(kor::le16s(p + 4));
        x.p2 = static_cast<int16_t>(kor::le16s(p + 6));
        x.front = static_cast<int16_t>(kor::le16s(p + 8));
        x.back = static_cast<int16_t>(kor::le16s(p + 10));
        x.top_tex = kor::le32(p + 12);
        x.mid_tex = kor::le32(p + 16);
        x.bottom_tex = kor::le32(p + 20);
        x.fade = static_cast<int16_t>(kor::le16s(p + 34));
        x.tex_x = static_cast<int16_t>(kor::le16s(p + 36));
        x.tex_y = static_cast<int16_t>(kor::le16s(p + 38));
        x.spare40 = static_cast<int16_t>(kor::le16s(p + 40));
        // front has to name an existing region. back may be any negative value, which marks a
        // one-sided wall; otherwise it too has to name a region.
        if (x.p1 >= np || x.p2 >= np || x.p1 < 0 || x.p2 < 0 || x.front < 0 || x.front >= nr || x.back >= nr) {
            error = "wall " + std::to_string(k) + " names a point or region that is not there";
            return false;
        }
        w.walls.push_back(x);
    }
    for (int32_t k = 0; k < nf; k++, p += flag_bytes) w.flags.push_back({kor::le32(p), kor::le32(p + 4), kor::le32(p + 8)});
    char name[24] = {};
    // Copies into a zeroed 24-byte buffer, so the name ends at the first zero byte or after 23
    // bytes.
    std::memcpy(name, p, 23);
    w.name = name;
    w.back_tex = kor::le32(p + 40);
    // The kept values sit at bytes 58..65 of the closing block, after the sky code at 40 and 14
    // unused bytes.
    for (int k = 0; k < 4; k++) w.kept[k] = static_cast<int16_t>(kor::le16s(p + 58 + 2 * k));
    return true;
}

}  // namespace korres

namespace korres {

namespace {

struct Bounds {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// Covers every point and every flag. With neither, all four bounds are 0.
Bounds bounds_of(const World& w) {
    Bounds b;
    bool first = true;
    auto take = [&](int64_t x, int64_t y) {
        if (first) {
            b = {x, y, x, y};
            first = false;
        }
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
    };
    for (const WorldPoint& p : w.points) take(p.x, p.y);
    // Flags are stored with y in process coordinates, so y is turned back with the same constant
    // before it is compared with point y. int64 keeps the subtraction from overflowing.
    for (const WorldFlag& f : w.flags) take(f.x, 30208 - int64_t{f.y});
    return b;
}

enum Colour : uint8_t { black, white, green, red, cyan, yellow };

// A one-sided wall is white whatever its type. Otherwise bit 2 means impassable, and bit 1 or bit
// 8 means see-through. A two-sided wall of type 1 is cyan, type 0 is green and type 3 is red.
Colour wall_colour(const WorldWall& x) {
    if (x.back < 0) return white;
    if (x.type & 2) return red;
    return x.type & 9 ? cyan : green;
}

}  // namespace

std::string world_summary(const World& w) {
    std::string s = "world \"" + w.name + "\": " + std::to_string(w.points.size()) + " points, " +
                    std::to_string(w.regions.size()) + " regions, " + std::to_string(w.walls.size()) + " walls, " +
                    std::to_string(w.flags.size()) + " flags\n";
    Bounds b = bounds_of(w);
    s += "  bounds x " + std::to_string(b.x0) + ".." + std::to_string(b.x1) + ", y " + std::to_string(b.y0) + ".." +
         std::to_string(b.y1) + "\n";
    if (!w.regions.empty()) {
        // Finds the lowest floor and the highest ceiling across all regions; the two need not come
        // from the same region.
        int lo = 32767, hi = -32768;
        for (const WorldRegion& r : w.regions) {
            lo = std::min<int>(lo, r.floor);
            hi = std::max<int>(hi, r.ceiling);
        }
        s += "  floors from " + std::to_string(lo) + ", ceilings up to " + std::to_string(hi) + "\n";
    }
    int kinds[6] = {};
    for (const WorldWall& x : w.walls) kinds[wall_colour(x)]++;
    s += "  walls: " + std::to_string(kinds[white]) + " one-sided, " + std::to_string(kinds[green]) + " passable, " +
         std::to_string(kinds[red]) + " impassable two-sided, " + std::to_string(kinds[cyan]) + " see-through\n";
    for (const WorldFlag& f : w.flags)
        s += "  flag " + std::to_string(f.number) + " at x " + std::to_string(f.x) + ", y " + std::to_string(f.y) + "\n";
    std::vector<int32_t> codes;
    // Collects each nonzero texture code once. The sky code is reported on its own line, not in
    // this list.
    auto use = [&](int32_t c) {
        if (c != 0 && std::find(codes.begin(), codes.end(), c) == codes.end()) codes.push_back(c);
    };
    for (const WorldRegion& r : w.regions) {
        use(r.floor_tex);
        use(r.ceiling_tex);
    }
    for (const WorldWall& x : w.walls) {
        use(x.top_tex);
        use(x.mid_tex);
        use(x.bottom_tex);
    }
    std::sort(codes.begin(), codes.end());
    s += "  textures:";
    for (int32_t c : codes) {
        s += ' ';
        s += std::to_string(c);
    }
    s += codes.empty() ? " none\n" : "\n";
    s += "  sky: " + (w.back_tex ? std::to_string(w.back_tex) : std::string("none")) + "\n";
    return s;
}

Image world_map(const World& w, int side) {
    Bounds b = bounds_of(w);
    const int margin = 4;
    // Fits the larger extent into side minus both margins. The extent is at least 1, so a world
    // whose points all coincide does not divide by zero. For x 0..800 and side 512 the scale is
    // 504 / 800 = 0.63.
    double span = static_cast<double>(std::max<int64_t>({b.x1 - b.x0, b.y1 - b.y0, 1}));
    double scale = (side - 2 * margin) / span;
    Image im;
    im.width = static_cast<int32_t>((b.x1 - b.x0) * scale) + 2 * margin + 1;
    im.height = static_cast<int32_t>((b.y1 - b.y0) * scale) + 2 * margin + 1;
    im.pixels.assign(static_cast<size_t>(im.width) * im.height, black);
    const uint8_t colours[][3] = {{0, 0, 0}, {63, 63, 63}, {0, 50, 0}, {63, 0, 0}, {0, 50, 63}, {63, 63, 0}};
    std::memcpy(im.palette, colours, sizeof colours);
    auto px = [&](double x) { return static_cast<int>((x - b.x0) * scale) + margin; };
    // Flips y so that larger world y is higher in the picture. b.y0 lands margin rows above the
    // bottom row.
    auto py = [&](double y) { return im.height - 1 - margin - static_cast<int>((y - b.y0) * scale); };
    auto dot = [&](int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < im.width && y < im.height) im.pixels[static_cast<size_t>(y) * im.width + x] = c;
    };
    for (const WorldWall& x : w.walls) {
        // Relies on p1 and p2 being valid point indices, which read_world checks.
        const WorldPoint& a = w.points[x.p1];
        const WorldPoint& c = w.points[x.p2];
        int x0 = px(a.x), y0 = py(a.y), x1 = px(c.x), y1 = py(c.y);
        // Steps along the longer axis with integer interpolation so the line has no gaps. A
        // zero-length wall draws a single dot.
        int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int k = 0; k <= n; k++)
            dot(x0 + (n ? (x1 - x0) * k / n : 0), y0 + (n ? (y1 - y0) * k / n : 0), wall_colour(x));
    }
    for (const WorldFlag& f : w.flags) {
        int x = px(f.x), y = py(30208 - int64_t{f.y});
        for (int d = -3; d <= 3; d++) {
            // Draws a diagonal cross 7 pixels along each arm; dot clips it at the picture edges.
            dot(x + d, y + d, yellow);
            dot(x + d, y - d, yellow);
        }
    }
    return im;
}

}  // namespace korres
