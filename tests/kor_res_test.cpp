// The resource tool: PNG pictures to MAP and FPG files and back, what it
// lists, and the same files loaded by the engine.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "lib/graphics.h"
#include "tests/gfx_fixtures.h"
#include "tests/mode8_world.h"

using namespace gfxtest;

namespace {

// Prefixes the tool binary's path to the arguments as one shell command string.
std::string tool(const std::string& args) { return std::string(KOR_RES_BINARY) + " " + args; }

// Runs the tool in `dir` and returns what it printed.
std::string output_of(const std::string& args, const std::string& dir = ".") {
    std::string out;
    // stderr is merged into the pipe so error messages appear in the returned text; if popen fails
    // the result is empty.
    if (FILE* p = popen(("cd " + dir + " && " + tool(args) + " 2>&1").c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

korres::Image read_png_or_fail(const std::string& path) {
    korres::Image im;
    std::string error;
    EXPECT_TRUE(korres::read_png(path, im, error)) << error;
    return im;
}

// Compares pixels, palette and control points, so a round trip must keep the points as well as the
// picture.
void expect_same(const korres::Image& a, const korres::Image& b, const std::string& what) {
    EXPECT_EQ(a.width, b.width) << what;
    EXPECT_EQ(a.height, b.height) << what;
    EXPECT_EQ(a.pixels, b.pixels) << what;
    EXPECT_EQ(std::memcmp(a.palette, b.palette, 768), 0) << what;
    ASSERT_EQ(a.points.size(), b.points.size()) << what;
    for (size_t k = 0; k < a.points.size(); k++) {
        EXPECT_EQ(a.points[k].x, b.points[k].x) << what;
        EXPECT_EQ(a.points[k].y, b.points[k].y) << what;
    }
}

TEST(KorRes, PngToMapAndBack) {
    std::string dir = kortest::temp_dir();
    korres::Image im = picture(13, 7, 200, 3);
    std::string error;
    ASSERT_TRUE(korres::write_png(dir + "/ship.png", im, error)) << error;
    // The two control points include a negative x and a y beyond the height; both the listing and
    // the extracted .cp file must keep them.
    ASSERT_EQ(kortest::run_command(tool("map " + dir + "/ship.png " + dir + "/ship.map -p 6,3 -p -1,200")), 0);
    EXPECT_NE(output_of("list " + dir + "/ship.map").find("13x7, code 0, points 2: (6,3) (-1,200)"), std::string::npos);
    ASSERT_EQ(kortest::run_command(tool("extract " + dir + "/ship.map " + dir + "/out")), 0);
    korres::Image back = read_png_or_fail(dir + "/out/ship.png");
    ASSERT_TRUE(korres::read_points(dir + "/out/ship.cp", back.points, error)) << error;
    // The source picture had no points, so they are added here to match what extract wrote to
    // ship.cp.
    im.points = {{6, 3}, {-1, 200}};
    expect_same(back, im, "map");

    // The engine loads the same map.
    ASSERT_EQ(run_body(call(0, "load_map/pcx", {as_string(dir + "/ship.map")})), 26);
    // The engine's record must keep the second point's y of 200 and the same 13 by 7 pixel bytes.
    const uint8_t* rec = kor::graph_record(0, 1000);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(kor::graph_point_y(rec, 1), 200);
    EXPECT_EQ(std::vector<uint8_t>(kor::graph_pixels(rec), kor::graph_pixels(rec) + 13 * 7), im.pixels);
}

TEST(KorRes, PngsToFpgAndBack) {
    std::string dir = kortest::temp_dir() + "/fpg";
    std::string error;
    std::filesystem::create_directories(dir);
    korres::Image a = picture(5, 4, 1, 9), b = picture(3, 9, 50, 9), c = picture(2, 2, 3, 30);
    ASSERT_TRUE(korres::write_png(dir + "/a.png", a, error)) << error;
    ASSERT_TRUE(korres::write_png(dir + "/b.png", b, error)) << error;
    ASSERT_TRUE(korres::write_png(dir + "/c.png", c, error)) << error;
    // b.cp gives b.png its points; comment lines and both space and comma separators are accepted.
    std::ofstream(dir + "/b.cp") << "# centre, then the gun\n1 4\n2,0\n";
    // Codes are given out of order as 10, 3 and 999, and extract names its files by three-digit
    // code, such as 010.png.
    ASSERT_EQ(kortest::run_command(tool("fpg " + dir + "/all.fpg 10=" + dir + "/a.png 3=" + dir + "/b.png 999=" +
                                        dir + "/c.png 2>/dev/null")),
              0);
    std::string listing = output_of("list " + dir + "/all.fpg");
    EXPECT_NE(listing.find("3 graphics"), std::string::npos) << listing;
    EXPECT_NE(listing.find("code   3  3x9  points 2: (1,4) (2,0)  \"b\"  b.png"), std::string::npos) << listing;
    ASSERT_EQ(kortest::run_command(tool("extract " + dir + "/all.fpg " + dir + "/out")), 0);
    b.points = {{1, 4}, {2, 0}};
    expect_same(read_png_or_fail(dir + "/out/010.png"), a, "010");
    korres::Image b_back = read_png_or_fail(dir + "/out/003.png");
    ASSERT_TRUE(korres::read_points(dir + "/out/003.cp", b_back.points, error)) << error;
    expect_same(b_back, b, "003");
    // Another palette: the colours become the nearest of the first picture's.
    korres::Image c_back = read_png_or_fail(dir + "/out/999.png");
    EXPECT_EQ(std::memcmp(c_back.palette, a.palette, 768), 0);

    ASSERT_EQ(run_body(call(0, "load_fpg", {as_string(dir + "/all.fpg")})), 26);
    EXPECT_EQ(r(0), 0);
    EXPECT_NE(kor::graph_record(0, 10), nullptr);
    EXPECT_NE(kor::graph_record(0, 999), nullptr);
    // The two points listed for code 3 reach the engine too.
    EXPECT_EQ(kor::graph_points(kor::graph_record(0, 3)), 2);
}

TEST(KorRes, GlyphSheetToFontAndBack) {
    // Cells of 4 x 5: four rows of glyph and the width bar.
    korres::Image sheet;
    sheet.width = 64;
    sheet.height = 80;
    sheet.pixels.assign(64 * 80, 0);
    unique_palette(sheet.palette, 2);
    // Maps a cell coordinate onto the sheet: 16 cells of 4 pixels per 64-pixel row, each cell 5
    // rows tall; for 'A' (65) that is cell row 4, column 1.
    auto cell = [&](int code, int x, int y) -> uint8_t& { return sheet.pixels[((code / 16) * 5 + y) * 64 + (code % 16) * 4 + x]; };
    // 'A': two rows a blank row apart, one row down; no bar, so 3 wide.
    cell('A', 0, 1) = 5;
    cell('A', 2, 1) = 6;
    cell('A', 1, 3) = 7;
    // 'i': one pixel with a bar 2 wide; ' ': a bar alone, 3 wide.
    cell('i', 0, 0) = 9;
    cell('i', 0, 4) = cell('i', 1, 4) = 1;
    for (int x = 0; x < 3; x++) cell(' ', x, 4) = 1;
    std::string dir = kortest::temp_dir(), error;
    ASSERT_TRUE(korres::write_png(dir + "/sheet.png", sheet, error)) << error;
    ASSERT_EQ(kortest::run_command(tool("fnt " + dir + "/f.fnt " + dir + "/sheet.png")), 0);
    std::vector<uint8_t> font;
    ASSERT_TRUE(korres::read_file(dir + "/f.fnt", font));
    ASSERT_TRUE(kor::fnt_ok(font.data(), font.size()));
    struct Want {
        int code;
        int32_t width, height, offset;
    };
    // 'A' spans columns 0 to 2 and rows 1 to 3, so width 3, height 3, offset 1; 'i' takes width 2
    // from its bar; space is a bar alone, so height 0; 'B' is empty with no bar, so all zero.
    for (const Want& w : {Want{'A', 3, 3, 1}, Want{'i', 2, 1, 0}, Want{' ', 3, 0, 0}, Want{'B', 0, 0, 0}}) {
        kor::Glyph gl = kor::fnt_glyph(font.data(), w.code);
        EXPECT_EQ((std::vector<int32_t>{gl.width, gl.height, gl.offset_y}),
                  (std::vector<int32_t>{w.width, w.height, w.offset}))
            << "character " << w.code;
    }
    kor::Glyph a = kor::fnt_glyph(font.data(), 'A');
    // A's 3 by 3 pixels are stored row by row, with the blank middle row kept as zeros.
    EXPECT_EQ(std::vector<uint8_t>(font.begin() + a.pixels_at, font.begin() + a.pixels_at + 9),
              (std::vector<uint8_t>{5, 0, 6, 0, 0, 0, 0, 7, 0}));
    // The font's sheet gives the same font back.
    ASSERT_EQ(kortest::run_command(tool("sheet " + dir + "/f.fnt " + dir + "/again.png")), 0);
    ASSERT_EQ(kortest::run_command(tool("fnt " + dir + "/g.fnt " + dir + "/again.png")), 0);
    std::vector<uint8_t> again;
    ASSERT_TRUE(korres::read_file(dir + "/g.fnt", again));
    EXPECT_EQ(again, font);
    // A missing input picture is reported on the tool's output.
    std::string said = output_of("fnt x.fnt p.png", dir);
    EXPECT_NE(said.find("cannot read"), std::string::npos) << said;
}

struct RefusalCase {
    const char* args;
    const char* says;
};

TEST(KorRes, RefusesWhatItCannotDo) {
    std::string dir = kortest::temp_dir();
    std::string error;
    ASSERT_TRUE(korres::write_png(dir + "/p.png", picture(2, 2), error)) << error;
    // An FPG of two graphics cut short by one byte, so its last record is incomplete and the
    // listing reports where the records stop.
    std::vector<uint8_t> fpg = korres::fpg_bytes(picture(1, 1).palette, {graphic(1, picture(2, 2)), graphic(2, picture(2, 2))});
    fpg.resize(fpg.size() - 1);
    kortest::write_temp("cut.fpg", fpg);
    kortest::write_temp("junk.bin", {1, 2, 3});
    // Arguments are relative names, resolved in dir because output_of runs the tool there.
    const RefusalCase cases[] = {
        {"fpg x.fpg 0=p.png", "code from 1 to 999"},
        {"fpg x.fpg 5=p.png 5=p.png", "given twice"},
        {"map p.png x.map -p 1,2,3", "unexpected argument"},
        {"map missing.png x.map", "cannot read"},
        {"list junk.bin", "is not an FPG, MAP"},
        {"list cut.fpg", "damaged: the records stop at byte 1420"},
    };
    for (const RefusalCase& c : cases) {
        std::string said = output_of(c.args, dir);
        EXPECT_NE(said.find(c.says), std::string::npos) << c.args << ": " << said;
    }
}

}  // namespace

namespace {

TEST(KorRes, WorldSummaryAndMap) {
    korres::World w = m8test::test_world();
    // Sets a floor texture and a middle texture so the summary's texture list has the entries 4
    // and 12.
    w.regions[0].floor_tex = 12;
    w.walls[1].mid_tex = 4;
    w.walls[3].type = 2;  // impassable between two regions
    std::string dir = kortest::temp_dir();
    kortest::write_temp("map.wld", korres::world_bytes(w));
    std::string said = output_of("world map.wld map.png", dir);
    for (const char* line : {"world \"test world\": 12 points, 5 regions, 16 walls, 2 flags",
                             "bounds x 0..500, y 0..500", "floors from 0, ceilings up to 100",
                             "walls: 10 one-sided, 5 passable, 1 impassable two-sided, 0 see-through",
                             "flag 7 at x 50, y 30108", "textures: 4 12", "sky: none"})
        EXPECT_NE(said.find(line), std::string::npos) << line << "\n" << said;
    korres::Image im = read_png_or_fail(dir + "/map.png");
    // 500 units into 504 pixels and a margin of 4: the corner point (0, 0)
    // is bottom left, the west wall white, the impassable wall red.
    ASSERT_EQ(im.width, 513);
    ASSERT_EQ(im.height, 513);
    auto at = [&](double x, double y) {
        // Flips y so larger world y is higher in the image: y 0 maps to row 508, and x 100 to
        // column 100 + 4 = 104.
        int px = static_cast<int>(x * 504 / 500) + 4, py = 512 - 4 - static_cast<int>(y * 504 / 500);
        return im.pixels[static_cast<size_t>(py) * im.width + px];
    };
    EXPECT_EQ(at(0, 100), 1);    // one-sided
    EXPECT_EQ(at(100, 200), 2);  // passable (x = 100 lies on wall 1's end)
    EXPECT_EQ(at(200, 150), 3);  // impassable two-sided
    EXPECT_EQ(at(50, 100), 5);   // flag 7
    EXPECT_EQ(at(150, 150), 0);
    // A missing world file must still make the tool print something.
    EXPECT_NE(output_of("world " + dir + "/missing.wld"), "");
}

}  // namespace
