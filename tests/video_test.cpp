// Video output: the palette as shown during fades, the spans marked as
// changed, the PCX writer, the translucency table, the colour search and
// dumped frames.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/mem.h"
#include "render/palette.h"
#include "render/video.h"
#include "tests/harness.h"

using namespace kor;

namespace {

struct ShownCase {
    uint8_t component;
    int32_t offset;
    uint8_t shown;
};

// Each case sets the target and the current offset to the same value, so no fade step moves it. A
// positive offset is subtracted and floors at 0, and a negative one raises the component and caps
// at 63: 20 with −10 shows 30, and 60 with −10 shows 63.
TEST(Palette, OffsetsDarkenBrightenAndSaturate) {
    const ShownCase cases[] = {
        {63, 64, 0}, {0, 64, 0}, {20, 0, 20}, {20, 10, 10}, {5, 10, 0},
        {60, -10, 63}, {20, -10, 30}, {0, -64, 63}, {63, -64, 63},
    };
    for (const ShownCase& c : cases) {
        // Only colour 1's three components are set and checked, at indices 3 to 5 of paleta and
        // dac.
        paleta[3] = paleta[4] = paleta[5] = c.component;
        dacout_r = dacout_g = dacout_b = c.offset;
        now_dacout_r = now_dacout_g = now_dacout_b = c.offset;
        set_paleta();
        EXPECT_EQ(dac[3], c.shown) << int{c.component} << " with offset " << c.offset;
        EXPECT_EQ(dac[4], c.shown);
        EXPECT_EQ(dac[5], c.shown);
    }
}

struct StepCase {
    int32_t now, target, speed, after;
};

// The current offset moves by the speed's size toward the target and stops on it: 4 toward 0 by 8
// gives 0, not −4. A negative speed acts like a positive one, and a speed of 0x10008 moves by 8 as
// 8 does.
TEST(Palette, FadeStepsTowardTheTargetWithoutPassingIt) {
    const StepCase cases[] = {
        {64, 0, 8, 56}, {64, 0, -8, 56}, {4, 0, 8, 0}, {60, 64, 8, 64},
        {-60, -64, 8, -64}, {0, 64, 0x10008, 8}, {0, 0, 8, 0}, {10, 64, 0, 10},
    };
    for (const StepCase& c : cases) {
        now_dacout_r = now_dacout_g = now_dacout_b = c.now;
        dacout_r = dacout_g = dacout_b = c.target;
        dacout_speed = c.speed;
        set_paleta();
        EXPECT_EQ(now_dacout_r, c.after) << c.now << " toward " << c.target << " by " << c.speed;
        EXPECT_EQ(now_dacout_b, c.after);
        // fade_pending stays true while the current offset differs from the target, even at speed
        // 0, where 10 never reaches 64.
        EXPECT_EQ(fade_pending(), c.after != c.target);
    }
}

// ---- changed spans ----------------------------------------------------------

struct SpanCase {
    const char* what;
    std::vector<std::array<int32_t, 4>> marks;
    int32_t row;
    Span one, two;
};

// Each row keeps at most two spans, ordered left to right, and marks are clipped to vga_an by
// vga_al. A third mark joins the span with the smaller gap. Gaps from 0..10 and 100..110 to a mark
// at 50..55 are 40 and 45, so the first span grows to length 55. A mark at 80..85 leaves gaps of
// 70 and 15, so the second becomes 80 with length 30.
TEST(Spans, MarkingMergesAndOrdersTheTwoSpansOfARow) {
    const SpanCase cases[] = {
        {"cut at the left edge", {{-5, 10, 20, 1}}, 10, {0, 15}, {0, 0}},
        {"cut at the right edge", {{310, 5, 20, 1}}, 5, {310, 10}, {0, 0}},
        {"touching spans merge", {{0, 0, 10, 1}, {10, 0, 10, 1}}, 0, {0, 20}, {0, 0}},
        {"apart, left to right", {{0, 0, 10, 1}, {50, 0, 10, 1}}, 0, {0, 10}, {50, 10}},
        {"apart, right first", {{50, 0, 10, 1}, {0, 0, 10, 1}}, 0, {0, 10}, {50, 10}},
        {"the nearer span takes it", {{0, 0, 10, 1}, {100, 0, 10, 1}, {50, 0, 5, 1}}, 0, {0, 55}, {100, 10}},
        {"nearer the second", {{0, 0, 10, 1}, {100, 0, 10, 1}, {80, 0, 5, 1}}, 0, {0, 10}, {80, 30}},
        {"equal gaps go to the first", {{0, 0, 10, 1}, {100, 0, 10, 1}, {50, 0, 10, 1}}, 0, {0, 60}, {100, 10}},
        {"overlapping the second", {{0, 0, 10, 1}, {100, 0, 10, 1}, {105, 0, 10, 1}}, 0, {0, 10}, {100, 15}},
        {"a bridge merges all three", {{0, 0, 10, 1}, {100, 0, 10, 1}, {5, 0, 100, 1}}, 0, {0, 110}, {0, 0}},
        {"the whole screen, for the restore", {{0, 0, 320, 200}}, 0, {0, 320}, {0, 0}},
        {"outside the screen", {{320, 0, 5, 1}, {0, 200, 5, 1}, {0, 0, 0, 1}, {-10, 0, 10, 1}}, 0, {0, 0}, {0, 0}},
        {"every row of the rectangle", {{7, 3, 2, 4}}, 6, {7, 2}, {0, 0}},
    };
    // Clipping reads these sizes, so they must be set before any mark.
    vga_an = 320;
    vga_al = 200;
    for (const SpanCase& c : cases) {
        // Clears the spans left by the previous case.
        init_volcado();
        for (const auto& m : c.marks) volcado_parcial(m[0], m[1], m[2], m[3]);
        const Span* row = scan[c.row];
        EXPECT_EQ(row[0].start, c.one.start) << c.what;
        EXPECT_EQ(row[0].len, c.one.len) << c.what;
        EXPECT_EQ(row[1].start, c.two.start) << c.what;
        EXPECT_EQ(row[1].len, c.two.len) << c.what;
    }
}

// restore copies from its second buffer into its first only where spans are marked. Here that is
// the 4 by 2 block at (5,3) and 2 bytes at (12,3).
TEST(Spans, RestoreCopiesOnlyTheMarkedBytes) {
    vga_an = 16;
    vga_al = 8;
    // Gives copia and copia2 room for the 16 by 8 screen set above.
    ASSERT_TRUE(alloc_screen());
    std::fill(copia, copia + 16 * 8, 1);
    std::fill(copia2, copia2 + 16 * 8, 2);
    init_volcado();
    volcado_parcial(5, 3, 4, 2);
    volcado_parcial(12, 3, 2, 1);
    restore(copia, copia2);
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 16; x++) {
            bool marked = ((y == 3 || y == 4) && x >= 5 && x < 9) || (y == 3 && x >= 12 && x < 14);
            EXPECT_EQ(copia[y * 16 + x], marked ? 2 : 1) << x << "," << y;
        }
    }
    // Clears these marks so later tests start from no changed spans.
    init_volcado();
}

// ---- image writers ----------------------------------------------------------

std::vector<uint8_t> pcx_of(const std::vector<uint8_t>& pixels, int32_t w, int32_t h) {
    // After graba_PCX the file position is at the end, so ftell gives the file's size before
    // rewinding to read it back.
    FILE* f = std::tmpfile();
    EXPECT_EQ(graba_PCX(pixels.data(), w, h, f), 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(std::ftell(f)));
    std::rewind(f);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    return bytes;
}

// A 1 by 1 image of colour 200 has a 128-byte header with 10, 5, 1 and 8 in its first four bytes.
// The pixel is written as the run 193 (one pixel) and 200. Then come the 12 marker and 768 palette
// bytes scaled by 4.
TEST(Pcx, OnePixelFileByteForByte) {
    for (int k = 0; k < 768; k++) paleta[k] = static_cast<uint8_t>(k % 64);
    std::vector<uint8_t> expected(128, 0);
    expected[0] = 10;
    expected[1] = 5;
    expected[2] = 1;
    expected[3] = 8;
    expected[12] = 1;  // width, at 12, 66 and 70
    expected[14] = 1;  // height, at 14 and 72
    expected[65] = 1;
    expected[66] = 1;
    expected[70] = 1;
    expected[72] = 1;
    expected.push_back(193);
    expected.push_back(200);
    expected.push_back(12);
    // Components run 0 to 63 and are written times 4, so 63 becomes 252.
    for (int k = 0; k < 768; k++) expected.push_back(static_cast<uint8_t>(k % 64 * 4));
    EXPECT_EQ(pcx_of({200}, 1, 1), expected);
}

struct RunCase {
    const char* what;
    int32_t w, h;
    std::vector<uint8_t> pixels, data;
};

// A run byte is 192 plus its count. Rows 5,5,70 and 70,70,70 give 194,5, then 193,70 for the lone
// 70, then 195,70. A lone byte of 64 or more also takes a 193 prefix, while 63 stands alone.
// Sixty-four 7s give 255,7 (63 of them) and a bare 7.
TEST(Pcx, RunsEndAtChangesRowEndsAnd63Bytes) {
    std::vector<uint8_t> long_row(64, 7);
    const RunCase cases[] = {
        {"runs and a lone high byte", 3, 2, {5, 5, 70, 70, 70, 70}, {194, 5, 193, 70, 195, 70}},
        {"lone low bytes stand alone", 2, 1, {63, 64}, {63, 193, 64}},
        {"63 bytes at most", 64, 1, long_row, {255, 7, 7}},
        {"rows end runs", 1, 2, {9, 9}, {9, 9}},
    };
    for (const RunCase& c : cases) {
        std::vector<uint8_t> file = pcx_of(c.pixels, c.w, c.h);
        // The file is the header, the run data, then the marker byte and the 768-byte palette.
        ASSERT_EQ(file.size(), 128 + c.data.size() + 769) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + 128, file.end() - 769), c.data) << c.what;
        // Bytes 8 and 9 hold the last column, w − 1, low byte first; bytes 10 and 11 hold h − 1.
        EXPECT_EQ(file[8] | file[9] << 8, c.w - 1) << c.what;
        EXPECT_EQ(file[10] | file[11] << 8, c.h - 1) << c.what;
    }
}

// The MAP layout is an 8-byte magic, then the width at 8, the height at 10 and 1 at 12. The
// unscaled palette starts at 48. Sixteen 36-byte blocks follow at 816, then two zero bytes at
// 1392, then the pixels at 1394, for 1396 bytes in all.
TEST(Map, LayoutOfAWrittenGraphic) {
    for (int k = 0; k < 768; k++) paleta[k] = static_cast<uint8_t>(k % 64);
    FILE* f = std::tmpfile();
    const uint8_t pixels[] = {3, 4};
    ASSERT_EQ(graba_MAP(pixels, 2, 1, f), 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(std::ftell(f)));
    std::rewind(f);
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    ASSERT_EQ(bytes.size(), 1396u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<uint8_t>{'m', 'a', 'p', 26, 13, 10, 0, 0}));
    EXPECT_EQ(bytes[8], 2);
    EXPECT_EQ(bytes[10], 1);
    EXPECT_EQ(bytes[12], 1);
    // Unlike PCX, the palette is not scaled: entry 767 holds 767 % 64 = 63.
    EXPECT_EQ(bytes[48 + 767], 767 % 64);
    for (int k = 0; k < 16; k++) {
        EXPECT_EQ(bytes[816 + 36 * k], 16);
        EXPECT_EQ(bytes[816 + 36 * k + 4], 16 * k);
        EXPECT_EQ(bytes[816 + 36 * k + 35], 16 * k);
    }
    EXPECT_EQ(bytes[1392] | bytes[1393], 0);
    EXPECT_EQ(bytes[1394], 3);
    EXPECT_EQ(bytes[1395], 4);
}

// ---- translucency and colour search -------------------------------------------

TEST(Ghost, ColourZeroChangesNothingAndBlendsAreSymmetric) {
    std::copy(std::begin(system_dac), std::end(system_dac), paleta);
    // Both ghost tests call init_ghost before crear_ghost.
    init_ghost();
    crear_ghost();
    for (int s = 0; s < 256; s++) {
        EXPECT_EQ(ghost[s], s);
        EXPECT_EQ(ghost[s * 256 + s], s);
        // Symmetry is checked only when both colours are nonzero; with colour 0 first, every
        // colour is left as it is.
        for (int d = 1; s > 0 && d < 256; d++) ASSERT_EQ(ghost[s * 256 + d], ghost[d * 256 + s]) << s << " " << d;
    }
}

// Only colours 10, 11 and 12 are grey; all others are black. Greys 20 and 40 average to 30, which
// is colour 12.
TEST(Ghost, BlendsComeFromTheNearbyCellsOrTheEvenColours) {
    std::fill(std::begin(paleta), std::end(paleta), 0);
    auto grey = [](int k, int v) { paleta[3 * k] = paleta[3 * k + 1] = paleta[3 * k + 2] = static_cast<uint8_t>(v); };
    grey(10, 20);
    grey(11, 40);
    grey(12, 30);
    init_ghost();
    crear_ghost();
    EXPECT_EQ(ghost[10 * 256 + 11], 12);  // grey 30 lies in the target's own cell
    EXPECT_EQ(ghost[11 * 256 + 10], 12);
    EXPECT_EQ(ghost[10], 10);             // drawn over colour 0: unchanged
    // Over black, 12 and 10 aim at greys 15 and 10, with no colour in or
    // next to their cells: every second colour is searched, the first of
    // equal distances winning.
    EXPECT_EQ(ghost_inicial[12], 10);
    EXPECT_EQ(ghost_inicial[10], 0);
}

struct FindCase {
    int32_t r, g, b;
    uint8_t skipped;
    int32_t colour;
};

// find_color returns the nearest palette colour, skipping colour 0 and the colour held in last_c1,
// and also stores the result in find_col.
TEST(FindColor, NearestColourNeverZeroNorTheSkippedOne) {
    std::copy(std::begin(system_dac), std::end(system_dac), paleta);
    const FindCase cases[] = {
        {0, 0, 0, 1, 240},           // black is also colour 0, which is never given
        {0, 0, 0, 240, 208},         // without 240 the darkest blue-grey
        {256 + 63, 63, -193, 1, 15}, // only the low 8 bits count
        {63, 0, 0, 1, 22},           // the first of equal reds
    };
    for (const FindCase& c : cases) {
        // The colour find_color must not return in this case.
        last_c1 = c.skipped;
        EXPECT_EQ(find_color(c.r, c.g, c.b), c.colour) << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(find_col, c.colour);
    }
    // Leaves last_c1 at 1, the value the first and third cases use.
    last_c1 = 1;
}

// ---- dumped frames ------------------------------------------------------------

TEST(DumpFrame, PngHoldsTheColoursOnScreen) {
    vga_an = 4;
    vga_al = 3;
    ASSERT_TRUE(alloc_screen());
    // Pixel indices 0, 20, …, 220, so every pixel uses a different colour.
    for (int k = 0; k < 12; k++) copia[k] = static_cast<uint8_t>(k * 20);
    // The frame is drawn from dac, not paleta, with components from 0 to 63.
    for (int k = 0; k < 768; k++) dac[k] = static_cast<uint8_t>((k * 7) % 64);
    std::string path = kortest::temp_dir() + "/frame.png";
    ASSERT_TRUE(dump_frame(path));
    SDL_Surface* loaded = IMG_Load(path.c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    ASSERT_NE(rgb, nullptr);
    ASSERT_EQ(rgb->w, 4);
    ASSERT_EQ(rgb->h, 3);
    for (int y = 0; y < 3; y++) {
        for (int x = 0; x < 4; x++) {
            const uint8_t* p = static_cast<uint8_t*>(rgb->pixels) + y * rgb->pitch + 3 * x;
            int index = copia[y * 4 + x];
            // Each PNG byte is the dac component times 4.
            for (int c = 0; c < 3; c++) EXPECT_EQ(p[c], dac[3 * index + c] * 4) << x << "," << y;
        }
    }
    SDL_FreeSurface(rgb);
    SDL_FreeSurface(loaded);
    // Puts back the 320 by 200 screen that the run in the next test is expected to produce.
    vga_an = 320;
    vga_al = 200;
}

TEST(DumpFrame, ARunWritesTheFramesAskedFor) {
    std::string png = kortest::temp_dir() + "/run10.png", pcx = kortest::temp_dir() + "/run12.pcx";
    std::string path = kortest::write_temp("idle.kor", kortest::assemble(R"(
program main
  npar 0
  priv
loop:
  frame
  jmp loop
)"));
    std::vector<std::string> options = kortest::quiet;
    // The run stops after 20 frames. Each --dump-frame takes frame:path, and the path's extension
    // picks PNG or PCX.
    for (const char* o : {"--frames", "20", "--dump-frame"}) options.push_back(o);
    options.push_back("10:" + png);
    options.push_back("--dump-frame");
    options.push_back("12:" + pcx);
    EXPECT_EQ(kortest::run_file(path, options), 26);
    SDL_Surface* loaded = IMG_Load(png.c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    EXPECT_EQ(loaded->w, 320);
    EXPECT_EQ(loaded->h, 200);
    SDL_FreeSurface(loaded);
    std::ifstream in(pcx, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 128u + 769u);
    EXPECT_EQ(bytes[0], 10);
    // 319 is the last column of the 320-wide screen.
    EXPECT_EQ(bytes[8] | bytes[9] << 8, 319);
    // The default palette's white, colour 15, at 252.
    EXPECT_EQ(bytes[bytes.size() - 768 + 45], 252);
}

}  // namespace
