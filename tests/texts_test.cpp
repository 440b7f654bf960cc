// Texts on screen and texts made into graphics: the nine alignments by
// their pixels in a loaded font, the system font and its colours, the text
// table's numbers and errors, live integers, clipping at the screen's
// edges and the engine's own blinking message.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/mem.h"
#include "lib/fonts.h"
#include "lib/graphics.h"
#include "render/palette.h"
#include "render/texts.h"
#include "render/video.h"
#include "tests/gfx_fixtures.h"

using namespace kor;
using gfxtest::call;
using gfxtest::callp;
using gfxtest::ignore;
using gfxtest::r;
using gfxtest::reached;
using gfxtest::run_body;

namespace {

// A font of two characters: 'A' 3 x 2 (pixels 1..6) on the line's top row
// and 'B' 2 x 3 one row lower (pixels 7..12, one of them transparent).
// The space has no glyph: it advances by half the average width, 1. The
// line is 4 rows high.
std::string fixture_font() {
    korres::Graphic a, b;
    a.code = 'A';
    a.image.width = 3;
    a.image.height = 2;
    a.image.pixels = {1, 2, 3, 4, 5, 6};
    b.code = 'B';
    b.offset_y = 1;
    b.image.width = 2;
    b.image.height = 3;
    b.image.pixels = {7, 8, 0, 10, 11, 12};
    uint8_t pal[768];
    gfxtest::unique_palette(pal, 3);
    return gfxtest::as_string(kortest::write_temp("ab.fnt", korres::fnt_bytes(pal, {a, b})));
}

// The screen as the fixture font paints "A B" with its top-left corner at
// (x, y): everything else 0.
std::vector<uint8_t> expected_ab(int32_t x, int32_t y) {
    std::vector<uint8_t> s(static_cast<size_t>(vga_an * vga_al));
    auto put = [&](int32_t px, int32_t py, uint8_t c) {
        if (c && px >= 0 && px < vga_an && py >= 0 && py < vga_al) s[py * vga_an + px] = c;
    };
    for (int j = 0; j < 2; j++)
        for (int i = 0; i < 3; i++) put(x + i, y + j, static_cast<uint8_t>(1 + 3 * j + i));
    const uint8_t bpx[6] = {7, 8, 0, 10, 11, 12};
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 2; i++) put(x + 4 + i, y + 1 + j, bpx[2 * j + i]);
    return s;
}

std::vector<uint8_t> screen() { return {copia, copia + vga_an * vga_al}; }

TEST(Texts, NineAlignmentsInALoadedFont) {
    const std::string font = fixture_font();
    // "A B" is 6 wide and 4 high: halves 3 and 2.
    const std::array<int32_t, 2> corner[9] = {{100, 50}, {97, 50}, {94, 50}, {100, 48}, {97, 48},
                                               {94, 48},  {100, 46}, {97, 46}, {94, 46}};
    for (int a = 0; a < 9; a++) {
        ASSERT_EQ(run_body(call(0, "load_fnt", {font}) +
                           call(1, "write", {"1", "100", "50", std::to_string(a), "\"A B\""})),
                  26);
        ASSERT_TRUE(reached());
        ASSERT_EQ(r(0), 1);
        EXPECT_EQ(screen(), expected_ab(corner[a][0], corner[a][1])) << "alignment " << a;
        const Texto& t = texto[r(1)];
        EXPECT_EQ((std::array<int32_t, 4>{t.drawn_x, t.drawn_y, t.drawn_width, t.drawn_height}),
                  (std::array<int32_t, 4>{corner[a][0], corner[a][1], 6, 4}))
            << "alignment " << a;
    }
}

TEST(Texts, CutAtTheScreensEdges) {
    const std::string font = fixture_font();
    struct Case {
        int32_t x, y;
    };
    // The screen is 320 x 200; the text's box is 6 x 4. Its box is kept
    // whenever a row of it lies on the screen.
    const Case cases[] = {{-2, 10}, {-5, 10}, {-6, 10},  {317, 10}, {320, 10},         {10, -3},
                          {10, -4}, {10, 197}, {10, 200}, {-5, -3}, {-2147483647, 0}, {2147483600, 5}};
    for (const Case& c : cases) {
        ASSERT_EQ(run_body(call(0, "load_fnt", {font}) +
                           call(1, "write", {"1", std::to_string(c.x), std::to_string(c.y), "0", "\"A B\""})),
                  26);
        ASSERT_TRUE(reached());
        EXPECT_EQ(screen(), expected_ab(c.x, c.y)) << c.x << "," << c.y;
        EXPECT_EQ(texto[r(1)].drawn_width != 0, c.y < 200 && c.y + 4 >= 1) << c.x << "," << c.y;
    }
}

TEST(Texts, SystemFontIsWhiteWithAShadowInEveryPalette) {
    // "A" at (10, 10): its first row .###.. and second #...#. in the
    // palette's white, each set pixel followed by a shadow pixel.
    ASSERT_EQ(run_body(callp("write", {"0", "10", "10", "0", "\"A\""})), 26);
    uint8_t white = last_c1;
    EXPECT_EQ(paleta[3 * white], 63);
    auto at = [](int x, int y) { return copia[y * vga_an + x]; };
    EXPECT_EQ(at(10, 10), 0);
    EXPECT_EQ(at(11, 10), white);
    EXPECT_EQ(at(13, 10), white);
    uint8_t black = at(14, 10);
    EXPECT_NE(black, 0);
    EXPECT_EQ(paleta[3 * black] + paleta[3 * black + 1] + paleta[3 * black + 2], 0);
    EXPECT_EQ(at(10, 11), white);
    EXPECT_EQ(at(11, 11), black);
    EXPECT_EQ(at(14, 11), white);
    EXPECT_EQ(at(15, 11), black);
    EXPECT_EQ(at(12, 11), 0);

    // Another palette: white at 200, black at 100, grey elsewhere.
    std::vector<uint8_t> pal(768, 32);
    for (int k = 0; k < 3; k++) {
        pal[3 * 200 + k] = 63;
        pal[3 * 100 + k] = 0;
    }
    std::string path = kortest::write_temp("grey.pal", gfxtest::with_palette("pal", 8, pal.data(), 1352));
    ASSERT_EQ(run_body(call(0, "load_pal", {gfxtest::as_string(path)}) +
                       callp("write", {"0", "10", "10", "0", "\"A\""})),
              26);
    ASSERT_TRUE(reached());
    EXPECT_EQ(last_c1, 200);
    EXPECT_EQ(at(11, 10), 200);
    EXPECT_EQ(at(14, 10), 100);
    EXPECT_EQ(at(10, 11), 200);
    EXPECT_EQ(at(11, 11), 100);
}

TEST(Texts, NumbersErrorsAndSlots) {
    // The same place and alignment takes the same number; others the next.
    ASSERT_EQ(run_body(call(0, "write", {"0", "5", "5", "0", "\"a\""}) + call(1, "write", {"0", "5", "5", "0", "\"b\""}) +
                       call(2, "write", {"0", "5", "5", "1", "\"c\""}) + call(3, "write", {"0", "6", "5", "0", "\"d\""}) +
                       call(4, "delete_text", {"1"}) + call(5, "write", {"0", "9", "9", "0", "\"e\""}) +
                       call(6, "move_text", {"2", "30", "40"})),
              26);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(0), 1);
    EXPECT_EQ(r(1), 1);
    EXPECT_EQ(r(2), 2);
    EXPECT_EQ(r(3), 3);
    EXPECT_EQ(r(4), 1);
    EXPECT_EQ(r(5), 1) << "a deleted number is used again";
    EXPECT_EQ(r(6), 2);
    EXPECT_EQ(texto[2].x, 30);
    EXPECT_EQ(texto[2].y, 40);

    // 255 texts alive: the next one is error 118 with the result 0.
    std::string many;
    for (int k = 0; k < 255; k++) many += callp("write", {"0", std::to_string(k), "0", "0", "\"t\""});
    ASSERT_EQ(run_body(many + call(0, "write", {"0", "999", "0", "0", "\"t\""})), 26);
    EXPECT_FALSE(reached()) << "error 118 not raised";
    ASSERT_EQ(run_body(many + ignore(118) + call(0, "write", {"0", "999", "0", "0", "\"t\""}) +
                       call(1, "write", {"0", "254", "0", "0", "\"again\""}) + call(2, "delete_text", {"0"}) +
                       call(3, "write", {"0", "999", "0", "0", "\"t\""})),
              26);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(0), 0);
    EXPECT_EQ(r(1), 255) << "a full table still reuses a text's place";
    EXPECT_EQ(r(2), 0);
    EXPECT_EQ(r(3), 1) << "delete_text(0) frees every text";

    struct ErrorCase {
        std::string call_text;
        int32_t error, result;  // the result when the error is ignored
        int slot;               // a slot to look at afterwards, or 0
        int32_t alignment;
        bool system_font;
    };
    const ErrorCase errors[] = {
        {call(0, "delete_text", {"256"}), 119, 0, 0, 0, false},
        {call(0, "delete_text", {"-1"}), 119, 0, 0, 0, false},
        {call(0, "move_text", {"0", "1", "1"}), 119, 0, 0, 0, false},
        {call(0, "move_text", {"256", "1", "1"}), 119, 0, 0, 0, false},
        {call(0, "write", {"32", "1", "1", "0", "\"x\""}), 116, 1, 1, 0, true},
        {call(0, "write", {"5", "1", "1", "0", "\"x\""}), 116, 1, 1, 0, true},  // not loaded
        {call(0, "write", {"-1", "1", "1", "0", "\"x\""}), 116, 1, 1, 0, true},
        {call(0, "write", {"0", "1", "1", "9", "\"x\""}), 117, 1, 1, 0, true},
        {call(0, "write_int", {"0", "1", "1", "-1", "r5"}), 117, 1, 1, 0, true},
        {call(0, "write_in_map", {"32", "\"x\"", "0"}), 116, 0, 0, 0, false},
        {call(0, "write_in_map", {"3", "\"x\"", "0"}), 116, 0, 0, 0, false},
        {call(0, "write_in_map", {"0", "\"x\"", "9"}), 117, 0, 0, 0, false},
    };
    for (const ErrorCase& c : errors) {
        ASSERT_EQ(run_body(c.call_text), 26) << c.call_text;
        EXPECT_FALSE(reached()) << c.call_text << ": error " << c.error << " not raised";
        ASSERT_EQ(run_body(ignore(c.error) + c.call_text), 26);
        EXPECT_TRUE(reached()) << c.call_text << ": another error than " << c.error;
        EXPECT_EQ(r(0), c.result) << c.call_text;
        if (c.slot) {
            EXPECT_EQ(texto[c.slot].alignment, c.alignment) << c.call_text;
            EXPECT_EQ(texto[c.slot].font, fonts[0]) << c.call_text;
        }
    }
}

TEST(Texts, WriteIntShowsTheVariableEveryFrame) {
    // v is 5 in the first frame, then -45: the text follows it.
    ASSERT_EQ(run_body(call(0, "write_int", {"0", "0", "0", "0", "v"}) + "  frame\n" +
                           "  push v\n  push -45\n  asipop\n",
                       5, ".global v = 5\n"),
              26);
    ASSERT_TRUE(reached());
    EXPECT_EQ(texto[r(0)].drawn_width, 18) << "three characters of 6 pixels: -45";
    // The minus sign: the system font's '-' has its row 3 set, columns 0..4.
    EXPECT_NE(copia[3 * vga_an + 0], 0);
    EXPECT_EQ(copia[2 * vga_an + 0], 0);

    ASSERT_EQ(run_body(call(0, "write", {"0", "0", "0", "0", "\"\""})), 26);
    EXPECT_EQ(texto[r(0)].drawn_width, 0) << "an empty text paints nothing";
}

TEST(Texts, WriteInMapPlacesTheControlPointOnTheGrid) {
    const std::string font = fixture_font();
    // "A B" is 6 x 4: x is 0, 3 or 5; y is 0, 2 or 3.
    const std::array<int16_t, 2> point[9] = {{0, 0}, {3, 0}, {5, 0}, {0, 2}, {3, 2},
                                              {5, 2}, {0, 3}, {3, 3}, {5, 3}};
    for (int a = 0; a < 9; a++) {
        ASSERT_EQ(run_body(call(0, "load_fnt", {font}) + call(1, "write_in_map", {"1", "\"A B\"", std::to_string(a)})),
                  26);
        ASSERT_TRUE(reached());
        ASSERT_GE(r(1), 1000);
        const uint8_t* rec = graph_record(0, r(1));
        ASSERT_NE(rec, nullptr);
        ASSERT_EQ(graph_width(rec), 6);
        ASSERT_EQ(graph_height(rec), 4);
        ASSERT_EQ(graph_points(rec), 1);
        EXPECT_EQ(graph_point_x(rec, 0), point[a][0]) << "alignment " << a;
        EXPECT_EQ(graph_point_y(rec, 0), point[a][1]) << "alignment " << a;
        if (a == 0) {
            // The glyphs as the screen shows them at (0, 0).
            vga_an = 6;
            vga_al = 4;
            std::vector<uint8_t> want = expected_ab(0, 0);
            vga_an = 320;
            vga_al = 200;
            const uint8_t* px = graph_pixels(rec);
            EXPECT_EQ(std::vector<uint8_t>(px, px + 24), want);
        }
    }
}

TEST(Texts, DamagedFontsStayInsideTheirGraphicsAndTheScreen) {
    // A glyph drawn above the line's top, one below it, and a character
    // without pixels whose height makes the line 40000 rows high.
    korres::Graphic up, down, tall;
    up.code = 'u';
    up.offset_y = -3;
    up.image.width = 2;
    up.image.height = 5;
    up.image.pixels.assign(10, 9);
    down.code = 'd';
    down.offset_y = 2;
    down.image.width = 1;
    down.image.height = 2;
    down.image.pixels = {8, 8};
    tall.code = 't';
    tall.offset_y = 39999;
    tall.image.width = 0;
    tall.image.height = 1;
    uint8_t pal[768];
    gfxtest::unique_palette(pal, 4);
    const std::string odd = gfxtest::as_string(kortest::write_temp("odd.fnt", korres::fnt_bytes(pal, {up, down})));
    const std::string huge =
        gfxtest::as_string(kortest::write_temp("huge.fnt", korres::fnt_bytes(pal, {up, down, tall})));
    ASSERT_EQ(run_body(call(0, "load_fnt", {odd}) + call(1, "write_in_map", {"1", "\"ud\"", "0"}) +
                       call(2, "write", {"1", "0", "0", "0", "\"ud\""})),
              26);
    ASSERT_TRUE(reached());
    const uint8_t* rec = graph_record(0, r(1));
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(graph_width(rec), 3);
    ASSERT_EQ(graph_height(rec), 4);  // 2 + 2 rows: the glyph above the top is cut
    EXPECT_EQ(std::vector<uint8_t>(graph_pixels(rec), graph_pixels(rec) + 12),
              (std::vector<uint8_t>{9, 9, 0, 9, 9, 0, 0, 0, 8, 0, 0, 8}));
    EXPECT_EQ(copia[0], 9);
    EXPECT_EQ(copia[2 * vga_an + 2], 8);
    ASSERT_EQ(run_body(call(0, "load_fnt", {huge}) + call(1, "write_in_map", {"1", "\"ud\"", "0"})), 26);
    EXPECT_FALSE(reached()) << "a graphic taller than 32768 rows: error 100";
    ASSERT_EQ(run_body(call(0, "load_fnt", {huge}) + ignore(100) + call(1, "write_in_map", {"1", "\"ud\"", "0"}) +
                       call(2, "write", {"1", "0", "10", "7", "\"ud\""})),
              26);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(1), 0);
    EXPECT_EQ(texto[r(2)].drawn_height, 40000);
}

TEST(Texts, GlyphCopiesKeepTheTransparentPixels) {
    // Glyphs of every width up to 19, a third of their pixels 0, copied
    // whole and cut: each pixel either the glyph's or the screen's own.
    vga_an = 40;
    vga_al = 6;
    ASSERT_TRUE(alloc_screen());
    for (int32_t w = 1; w < 20; w++) {
        std::vector<uint8_t> g(static_cast<size_t>(w * 3));
        for (size_t k = 0; k < g.size(); k++) g[k] = k % 3 == 1 ? 0 : static_cast<uint8_t>(k + 100);
        for (int32_t x : {0, 3, 40 - w, -2, 35}) {
            for (int32_t k = 0; k < vga_an * vga_al; k++) copia[k] = 7;
            if (x >= 0 && x + w <= vga_an) texn(g.data(), x, 1, w, 3);
            else texc(g.data(), x, 1, w, 3);
            for (int32_t yy = 0; yy < vga_al; yy++)
                for (int32_t xx = 0; xx < vga_an; xx++) {
                    int32_t i = xx - x, j = yy - 1;
                    uint8_t want = 7;
                    if (i >= 0 && i < w && j >= 0 && j < 3 && g[j * w + i]) want = g[j * w + i];
                    ASSERT_EQ(copia[yy * vga_an + xx], want) << "width " << w << " at " << x;
                }
        }
    }
    vga_an = 320;
    vga_al = 200;
    ASSERT_TRUE(alloc_screen());
}

TEST(Texts, ExampleShowsItsTextsAndDrawings) {
    const std::string dir = std::string(KOR_TEST_DATA) + "/../../examples";
    std::ifstream in(dir + "/texts.kasm");
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(source.empty());
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);  // where its font is
    int rc = kortest::run_source(source, 30);
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(rc, 26);
    int texts = 0;
    for (int n = 1; n < 256; n++) texts += texto[n].font != nullptr;
    EXPECT_EQ(texts, 12) << "the title, the counter and its label, nine anchors";
    EXPECT_EQ(texto[1].font, fonts[1]) << "the title in the loaded font";
    EXPECT_EQ(kortest::global(1), 30) << "frames";
    EXPECT_EQ(texto[3].drawn_width, 24) << "the counter shows two digits of 12 pixels";
    EXPECT_TRUE(drawings_in_use());
}

TEST(Texts, EnginesMessageBlinksInItsOwnSlot) {
    gfxtest::need_storage();
    vga_an = 320;
    vga_al = 200;
    ASSERT_TRUE(alloc_screen());
    init_texts();
    set_demo_text(true);
    const Texto& t = texto[demo_text];
    EXPECT_EQ(t.alignment, 4);
    EXPECT_EQ(t.x, 160);
    EXPECT_EQ(t.y, 100);
    EXPECT_FALSE(texts_in_use()) << "the engine's message is not one of the program's texts";
    pinta_textos(demo_text, 64);
    EXPECT_EQ(t.drawn_width, 0) << "hidden while bit 6 of the clock is set";
    pinta_textos(demo_text, 128);
    if (text[91]) {
        EXPECT_GT(t.drawn_width, 0);
    }
    pinta_textos(0, 128);
    set_demo_text(false);
    EXPECT_EQ(texto[demo_text].font, nullptr);
}

}  // namespace
