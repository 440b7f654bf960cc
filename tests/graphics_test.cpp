// The graphic loaders: FPG slots, run-time maps in file 0, palettes taken
// from files, PCX decoding against other programs' encoders, fonts, and
// damaged files.
//
// The PCX files in tests/data/gfx come from other encoders, each beside a
// PPM of the same picture decoded by ImageMagick (`convert X.pcx X.ppm`):
//   odd.pcx     convert -size 5x3 xc:red -fill blue -draw "point 1,1"
//                 -fill lime -draw "point 4,2" -type Palette PCX:odd.pcx
//   wide.pcx    convert -size 101x2 xc:yellow -fill white -draw "point 100,1"
//                 -fill black -draw "point 0,0" -type Palette PCX:wide.pcx
//   colours.pcx convert -size 16x16 xc: -channel R -fx "i/15" -channel G -fx "j/15"
//                 -channel B -fx "(i+j)/30" +channel -type Palette PCX:colours.pcx
//   padded.pcx  odd.pcx's picture saved by Python's Pillow (Image.convert("P",
//               palette=ADAPTIVE, colors=4).save), which pads each 5-pixel line
//               to 6 bytes; ImageMagick and netpbm never pad 8-bit lines.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/mem.h"
#include "lib/fonts.h"
#include "lib/graphics.h"
#include "lib/palettes.h"
#include "render/palette.h"
#include "render/video.h"
#include "tests/gfx_fixtures.h"

using namespace kor;
using namespace gfxtest;

namespace {

std::string data(const std::string& name) { return std::string(KOR_TEST_DATA) + "/gfx/" + name; }

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> pixels_of(const uint8_t* r) {
    const uint8_t* p = graph_pixels(r);
    return {p, p + static_cast<size_t>(graph_width(r)) * graph_height(r)};
}

// ---- FPG slots and run-time maps --------------------------------------------

TEST(LoadFpg, FirstGoesToFileZeroTheNextToFileOneAndUnloadKeepsRunTimeMaps) {
    korres::Image a = picture(4, 3, 1), b = picture(2, 2, 9);
    b.points = {{1, 0}, {-1, 5}};
    std::string first = kortest::write_temp("first.fpg", korres::fpg_bytes(a.palette, {graphic(1, a), graphic(7, b)}));
    std::string second = kortest::write_temp("second.fpg", korres::fpg_bytes(a.palette, {graphic(3, b)}));
    ASSERT_EQ(run_body(call(0, "new_map", {"2", "2", "0", "0", "5"}) +
                       call(1, "load_fpg", {as_string(first)}) + call(2, "load_fpg", {as_string(second)}) +
                       call(3, "unload_fpg", {"0"})),
              26);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(0), 1000);
    EXPECT_EQ(r(1), 0);
    EXPECT_EQ(r(2), 1);
    EXPECT_EQ(graph_record(0, 1), nullptr);  // unloaded with its file
    EXPECT_EQ(graph_record(0, 7), nullptr);
    EXPECT_NE(graph_record(0, 1000), nullptr);  // the run-time map stays
    const uint8_t* rec = graph_record(1, 3);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(graph_width(rec), 2);
    EXPECT_EQ(graph_points(rec), 2);
    EXPECT_EQ(graph_point_x(rec, 1), -1);
    EXPECT_EQ(graph_point_y(rec, 1), 5);
    EXPECT_EQ(pixels_of(rec), b.pixels);
    EXPECT_EQ(graph_error(1, 1000), 110);
    EXPECT_EQ(graph_error(2, 1), 111);
    EXPECT_EQ(graph_error(64, 1), 109);
    EXPECT_EQ(graph_error(1, 4), 121);
}

TEST(LoadFpg, SlotErrors) {
    std::string bad = kortest::write_temp("bad.fpg", {'f', 'p', 'x', 0x1A, 0x0D, 0x0A, 0});
    ASSERT_EQ(run_body(ignore(105) + call(0, "load_fpg", {as_string("/nonexistent/x.fpg")}) + ignore(106) +
                       call(1, "load_fpg", {as_string(bad)}) + ignore(109) + call(2, "unload_fpg", {"64"}) +
                       call(3, "unload_fpg", {"5"})),
              26);
    EXPECT_TRUE(reached());
    EXPECT_EQ(g[0].fpg_buffer, nullptr);  // failed loads leave no slot in use
}

struct NewMapCase {
    int32_t width, height, cx, cy, colour;
    int32_t error;  // 0: accepted
};

TEST(NewMap, ValidatesSizeThenColourThenCentre) {
    const NewMapCase cases[] = {
        {0, 10, 0, 0, 1, 153},    {10, 0, 0, 0, 1, 153},   {32769, 1, 0, 0, 1, 153}, {0, 10, 0, 0, 256, 153},
        {10, 10, 0, 0, 256, 154}, {10, 10, 0, 0, -1, 154}, {10, 10, 10, 0, 256, 154}, {10, 10, 10, 0, 1, 155},
        {10, 10, 0, 10, 1, 155},  {10, 10, -1, 0, 1, 155}, {32768, 1, 0, 0, 7, 0},    {3, 2, 2, 1, 255, 0},
    };
    for (const NewMapCase& c : cases) {
        auto s = [](int32_t v) { return std::to_string(v); };
        std::string what = s(c.width) + ", " + s(c.height) + ", " + s(c.cx) + ", " + s(c.cy) + ", " + s(c.colour);
        std::string body = (c.error ? ignore(c.error) : "") +
                           call(0, "new_map", {s(c.width), s(c.height), s(c.cx), s(c.cy), s(c.colour)});
        ASSERT_EQ(run_body(body), 26);
        EXPECT_TRUE(reached()) << what;  // no other error stopped the run
        EXPECT_EQ(r(0), c.error ? 0 : 1000) << what;
        if (c.error) continue;
        const uint8_t* rec = graph_record(0, 1000);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(graph_width(rec), c.width);
        EXPECT_EQ(graph_height(rec), c.height);
        ASSERT_EQ(graph_points(rec), 1);
        EXPECT_EQ(graph_point_x(rec, 0), c.cx);
        EXPECT_EQ(graph_point_y(rec, 0), c.cy);
        EXPECT_EQ(graph_pixels(rec)[c.width * c.height - 1], c.colour);
    }
}

TEST(NewMap, CodesWrapAndAFreedCodeIsReused) {
    // 1000 maps take every run-time code; freeing 1500 makes it the next one.
    ASSERT_EQ(run_body(repeat("fill", 0, 1000, callp("new_map", {"1", "1", "0", "0", "3"})) +
                           call(1, "unload_map/pcx", {"1500"}) + call(2, "new_map", {"1", "1", "0", "0", "3"}) +
                           ignore(100) + call(3, "new_map", {"1", "1", "0", "0", "3"}) +
                           call(4, "unload_map/pcx", {"999"}),
                       2),
              26);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(1), 1500);
    EXPECT_EQ(r(2), 1500);
    EXPECT_EQ(r(3), 0);  // every code in use: out of memory, not an endless search
    EXPECT_EQ(r(4), 999);
    EXPECT_EQ(next_map_code, 1500);
}

// ---- palettes taken from files ----------------------------------------------

TEST(LoadMap, FirstPaletteIsAdoptedAndLaterFilesKeepIt) {
    korres::Image a = picture(3, 2, 1, 5), b = picture(2, 2, 1, 7);
    std::string first = write_map("a.map", a), second = write_map("b.map", b);
    ASSERT_EQ(run_body(call(0, "load_map/pcx", {as_string(first)}) + call(1, "load_map/pcx", {as_string(second)})), 26);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(0), 1000);
    EXPECT_EQ(r(1), 1001);
    EXPECT_EQ(std::memcmp(paleta, a.palette, 768), 0);
    EXPECT_EQ(paleta_cargada, 1);
    EXPECT_EQ(palcrc, palette_key(a.palette));
    EXPECT_EQ(pixels_of(graph_record(0, 1001)), b.pixels);  // not remapped: no palette forced
}

TEST(LoadPal, TakesThePaletteOfEveryFormat) {
    uint8_t pal[768], pcx_tail[768];
    unique_palette(pal, 3);
    for (int k = 0; k < 768; k++) pcx_tail[k] = static_cast<uint8_t>(pal[k] << 2 | 3);
    std::vector<uint8_t> pcx = file_bytes(data("odd.pcx"));
    std::copy(pcx_tail, pcx_tail + 768, pcx.end() - 768);
    const std::pair<std::string, std::vector<uint8_t>> files[] = {
        {"p.pal", with_palette("pal", 8, pal, 776)},
        {"p.fpg", with_palette("fpg", 8, pal, 1352)},
        {"p.fnt", with_palette("fnt", 8, pal, 5452)},
        {"p.map", with_palette("map", 48, pal, 816)},
        {"p.pcx", pcx},
    };
    for (const auto& [name, bytes] : files) {
        std::string path = kortest::write_temp(name, bytes);
        ASSERT_EQ(run_body(call(0, "load_pal", {as_string(path)})), 26);
        EXPECT_EQ(r(0), 1) << name;
        EXPECT_EQ(std::memcmp(paleta, pal, 768), 0) << name;
    }
    std::string junk = kortest::write_temp("junk.pal", {'p', 'a', 'l', 0x1A, 0x0D, 0x0A, 0, 0, 1, 2});
    ASSERT_EQ(run_body(ignore(103) + call(0, "load_pal", {as_string(junk)}) + ignore(102) +
                       call(1, "load_pal", {as_string("/nonexistent/a.pal")})),
              26);
    EXPECT_TRUE(reached());
}

// A name written with backslashes is found with slashes, and the program's
// own string is left with slashes.
TEST(LoadPal, BackslashesBecomeSlashesInTheProgramsString) {
    uint8_t pal[768];
    unique_palette(pal, 5);
    mkdir((kortest::temp_dir() + "/pal").c_str(), 0755);
    kortest::write_temp("pal/b.pal", with_palette("pal", 8, pal, 776));
    std::string name = kortest::temp_dir() + "/pal/b.pal";
    std::string written = name;
    std::replace(written.begin(), written.end(), '/', '\\');
    std::string escaped;
    for (char c : written) escaped += c == '\\' ? "\\\\" : std::string(1, c);
    ASSERT_EQ(run_body("  push r0\n  push name\n  fun load_pal\n  asipop\n", 5,
                       ".string name 200 \"" + escaped + "\"\n"),
              26);
    EXPECT_EQ(r(0), 1);
    EXPECT_EQ(std::memcmp(paleta, pal, 768), 0);
    EXPECT_STREQ(mem_str(g_first_program + 12), name.c_str());
}

TEST(ForcePal, LaterGraphicsAreRemappedToTheForcedPalette) {
    // The forced palette has the colours of the map's palette in reverse order.
    korres::Image im = picture(4, 1, 1, 1);
    uint8_t forced[768];
    reversed_palette(im.palette, forced);
    im.palette[0] = im.palette[1] = im.palette[2] = 40;  // colour 0 stays 0 whatever it looks like
    im.pixels[0] = 0;
    std::string pal = kortest::write_temp("forced.pal", with_palette("pal", 8, forced, 776));
    std::string map = write_map("forced.map", im);
    ASSERT_EQ(run_body(call(0, "force_pal", {as_string(pal)}) + call(1, "load_map/pcx", {as_string(map)}) + ignore(183) +
                       call(2, "load_pal", {as_string(pal)})),
              26);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(0), 1);
    EXPECT_EQ(r(2), 0);  // refused while a palette is forced
    EXPECT_EQ(adaptar_paleta, 1);
    EXPECT_EQ(std::memcmp(paleta, forced, 768), 0);
    std::vector<uint8_t> expected = {0, 256 - 2, 256 - 3, 256 - 4};
    EXPECT_EQ(pixels_of(graph_record(0, 1000)), expected);
}

// ---- PCX from other encoders ------------------------------------------------

TEST(LoadPcx, PicturesFromOtherEncodersDecodeToTheirColours) {
    for (const char* name : {"odd", "wide", "colours", "padded"}) {
        std::vector<uint8_t> ppm = file_bytes(data(std::string(name) + ".ppm"));
        int w = 0, h = 0, max = 0, used = 0;
        ASSERT_EQ(std::sscanf(reinterpret_cast<const char*>(ppm.data()), "P6 %d %d %d%n", &w, &h, &max, &used), 3);
        const uint8_t* rgb = ppm.data() + used + 1;
        ASSERT_EQ(run_body(call(0, "load_map/pcx", {as_string(data(std::string(name) + ".pcx"))})), 26);
        ASSERT_EQ(r(0), 1000) << name;
        const uint8_t* rec = graph_record(0, 1000);
        ASSERT_EQ(graph_width(rec), w) << name;
        ASSERT_EQ(graph_height(rec), h) << name;
        EXPECT_EQ(graph_points(rec), 0);
        const uint8_t* p = graph_pixels(rec);
        int wrong = 0;
        for (int k = 0; k < w * h; k++)
            for (int c = 0; c < 3; c++) wrong += pcxdac[3 * p[k] + c] != rgb[3 * k + c] >> 2;
        EXPECT_EQ(wrong, 0) << name;
        EXPECT_EQ(std::memcmp(paleta, pcxdac, 768), 0) << name;  // the first palette is adopted
    }
}

TEST(LoadScreen, DrawsThePictureAsTheBackgroundAndFreesIt) {
    korres::Image im = picture(400, 3, 7);  // wider than the screen: cut at its edge
    std::string map = write_map("screen.map", im);
    ASSERT_EQ(run_body(call(0, "load_screen", {as_string(map)})), 26);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(0), 0);
    EXPECT_EQ(graph_record(0, 1000), nullptr);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < vga_an; x += 53)
            EXPECT_EQ(copia2[y * vga_an + x], y < 3 ? im.pixels[y * 400 + x] : 0) << x << "," << y;
}

// ---- fonts --------------------------------------------------------------------

// A font whose character c (for c in `chars`) is c % 7 + 1 wide, 5 high,
// offset c % 3 rows down, every pixel colour c.
std::vector<uint8_t> font_file(const std::string& chars, const uint8_t* pal) {
    std::vector<uint8_t> f = with_palette("fnt", 8, pal, fnt_glyphs_at);
    for (unsigned char c : chars) {
        int32_t entry[4] = {c % 7 + 1, 5, c % 3, static_cast<int32_t>(f.size())};
        std::memcpy(f.data() + fnt_table_at + 16 * c, entry, 16);
        f.insert(f.end(), static_cast<size_t>(entry[0]) * 5, c);
    }
    return f;
}

TEST(LoadFnt, DescribesTheFontAndRemapsItForAForcedPalette) {
    uint8_t pal[768], other[768];
    unique_palette(pal, 1);
    reversed_palette(pal, other);
    std::string font = kortest::write_temp("a.fnt", font_file("AB", pal));
    std::string forced = kortest::write_temp("other.pal", with_palette("pal", 8, other, 776));
    ASSERT_EQ(run_body(call(0, "load_fnt", {as_string(font)}) + call(1, "load_fnt", {as_string(font)}) +
                       call(2, "unload_fnt", {"1"}) + call(3, "force_pal", {as_string(forced)}) +
                       call(4, "load_fnt", {as_string(font)})),
              26);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(0), 1);
    EXPECT_EQ(r(1), 2);
    EXPECT_EQ(r(2), 1);
    EXPECT_EQ(r(4), 1);  // the freed slot again
    const FontInfo& fi = f_i[1];
    EXPECT_EQ(fi.average_width, (65 % 7 + 1 + 66 % 7 + 1) / 2);
    EXPECT_EQ(fi.space_width, fi.average_width / 2);
    EXPECT_EQ(fi.line_height, 5 + 65 % 3);
    EXPECT_EQ(fi.file_key, palette_key(pal));
    EXPECT_EQ(fi.pixel_key, palcrc);
    EXPECT_STREQ(fi.name, font.c_str());
    // Colour 'A' of the file's palette is colour 256 - 'A' of the forced one.
    Glyph a = fnt_glyph(fonts[1], 'A');
    EXPECT_EQ(fonts[1][a.pixels_at], 256 - 'A');

    // Back to the file's own palette: the glyphs are read again.
    adaptar_paleta = 0;
    std::memcpy(paleta, pal, 768);
    nueva_paleta();
    checkpal_font(1);
    EXPECT_EQ(fonts[1][a.pixels_at], 'A');
    EXPECT_EQ(f_i[1].pixel_key, palcrc);
}

// ---- damaged files ------------------------------------------------------------

struct DamagedCase {
    const char* what;
    std::string name;
    std::vector<uint8_t> bytes;
    const char* builtin;
    int32_t error;  // 0: loads
};

std::vector<uint8_t> cut(std::vector<uint8_t> v, size_t n) {
    v.resize(n);
    return v;
}
std::vector<uint8_t> patched(std::vector<uint8_t> v, size_t at, int32_t value) {
    std::memcpy(v.data() + at, &value, 4);
    return v;
}

TEST(Damaged, FilesAreRefusedOrReadOnlyAsFarAsTheyHold) {
    korres::Image im = picture(8, 4);
    std::vector<uint8_t> map = korres::map_bytes(im);
    std::vector<uint8_t> fpg = korres::fpg_bytes(im.palette, {graphic(1, im), graphic(2, im)});
    std::vector<uint8_t> pcx = file_bytes(data("odd.pcx"));
    uint8_t pal[768];
    unique_palette(pal, 1);
    std::vector<uint8_t> fnt = font_file("A", pal);
    const size_t second = fpg_records_at + 64 + 32;  // the second FPG record
    const DamagedCase cases[] = {
        {"map cut in its pixels", "a.map", cut(map, map.size() - 1), "load_map/pcx", 144},
        {"map cut in its header", "b.map", cut(map, 1000), "load_map/pcx", 144},
        {"map 65535 x 65535", "c.map", patched(map, 8, -1), "load_map/pcx", 144},
        {"map of width 0", "d.map", patched(map, 8, 0x00040000), "load_map/pcx", 144},
        {"pcx with no palette", "e.pcx", cut(pcx, pcx.size() - 1), "load_map/pcx", 144},
        {"pcx header only", "f.pcx", cut(pcx, 128), "load_map/pcx", 144},
        {"pcx of width 0", "g.pcx", patched(pcx, 8, 0x0000FFFF), "load_map/pcx", 144},
        {"pcx 65536 x 65536", "h.pcx", patched(patched(pcx, 4, 0x80008000), 8, 0x7FFF7FFF), "load_map/pcx", 144},
        // 20000 x 20000 from a file of a few hundred bytes: refused before
        // anything is allocated.
        {"pcx larger than its data could fill", "q.pcx", patched(patched(pcx, 4, 0), 8, 0x4E1F4E1F), "load_map/pcx",
         144},
        {"fpg record past the end", "i.fpg", cut(fpg, fpg.size() - 1), "load_fpg", 0},
        {"fpg record length short", "j.fpg", patched(fpg, second + 4, 64), "load_fpg", 0},
        {"fpg size overflowing", "k.fpg", patched(patched(fpg, second + 52, 0x10000), second + 56, 0x10000),
         "load_fpg", 0},
        {"fpg negative points", "l.fpg", patched(fpg, second + 60, -1), "load_fpg", 0},
        {"fnt glyph past the end", "m.fnt", patched(fnt, fnt_table_at + 16 * 'A' + 12, 0x7FFFFFF0), "load_fnt", 115},
        {"fnt negative width", "n.fnt", patched(fnt, fnt_table_at + 16 * 'A', -3), "load_fnt", 115},
        {"fnt cut in its table", "o.fnt", cut(fnt, 3000), "load_fnt", 115},
        {"pal cut", "p.pal", cut(with_palette("pal", 8, pal, 776), 700), "load_pal", 103},
    };
    for (const DamagedCase& c : cases) {
        std::string path = kortest::write_temp(c.name, c.bytes);
        std::string body = c.error ? ignore(c.error) : "";
        ASSERT_EQ(run_body(body + call(0, c.builtin, {as_string(path)})), 26) << c.what;
        EXPECT_TRUE(reached()) << c.what;
        if (c.error) {
            EXPECT_EQ(r(0), 0) << c.what;
        }
    }
    // The damaged FPGs keep the records before the damage.
    ASSERT_EQ(run_body(call(0, "load_fpg", {as_string(kortest::temp_dir() + "/j.fpg")})), 26);
    EXPECT_NE(graph_record(0, 1), nullptr);
    EXPECT_EQ(graph_record(0, 2), nullptr);
}

// A run that would go past the picture is cut at its end, and the palette
// follows it.
TEST(Damaged, PcxRunsPastThePictureStopAtItsEnd) {
    std::vector<uint8_t> f(128 + 2 + 768);
    f[2] = 1, f[3] = 8, f[65] = 1;
    f[8] = 2, f[10] = 1;  // 3 x 2
    f[66] = 3;            // 3 bytes a line
    f[128] = 192 + 63, f[129] = 9;
    for (int k = 0; k < 768; k++) f[130 + k] = static_cast<uint8_t>(k & 0xFC);
    std::vector<uint8_t> out(6, 0xEE);
    EXPECT_EQ(descomprime_PCX(f.data(), f.size(), out.data(), 3, 2), 130u);
    EXPECT_EQ(out, std::vector<uint8_t>(6, 9));
    // The data ending inside a run leaves the rest of the picture 0.
    f.resize(129);
    EXPECT_EQ(descomprime_PCX(f.data(), f.size(), out.data(), 3, 2), 129u);
    EXPECT_EQ(out, std::vector<uint8_t>(6, 0));
}

}  // namespace
