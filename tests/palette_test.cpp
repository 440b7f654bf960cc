// The palette built-ins: fades, single colours, rotating ranges, the colour
// search, converting a graphic's colours, forcing a palette, and installing
// a new palette.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "core/mem.h"
#include "lib/graphics.h"
#include "lib/palettes.h"
#include "render/palette.h"
#include "tests/gfx_fixtures.h"

using namespace kor;
using namespace gfxtest;

namespace {

// One fade case: the percentage passed for all three channels and the dacout value it should set.
struct FadeCase {
    int32_t percent, target;
};

TEST(Fade, PercentagesBecomeTargetsClampedToTwoHundred) {
    // Each target is 64 - 64 * p / 100 with p first held to 0..200: 50 gives 32, 150 gives -32,
    // 250 acts as 200 and gives -64, and -5 acts as 0 and gives 64.
    const FadeCase cases[] = {{100, 0}, {0, 64}, {200, -64}, {250, -64}, {-5, 64}, {50, 32}, {150, -32}};
    need_storage();
    for (const FadeCase& c : cases) {
        // Resets the shown levels to 0 and clears fading, so each case starts alike and fading
        // ends as 1 only when the target differs from 0.
        now_dacout_r = now_dacout_g = now_dacout_b = 0;
        mem[g_fading] = 0;
        // Builtin 14 takes the three percentages and a speed, here 3, and returns 0.
        EXPECT_EQ(call_builtin(14, {c.percent, c.percent, c.percent, 3}), 0);
        EXPECT_EQ(dacout_r, c.target) << c.percent;
        EXPECT_EQ(dacout_b, c.target) << c.percent;
        EXPECT_EQ(dacout_speed, 3);
        EXPECT_EQ(mem[g_fading], c.target != 0 ? 1 : 0) << c.percent;  // the picture is to change
    }
}

TEST(Fade, OnAndOffChangeFadingOnlyWhenThePictureIsToChange) {
    need_storage();
    now_dacout_r = now_dacout_g = now_dacout_b = 0;
    // 5 is a marker: a builtin that leaves fading alone leaves it at 5, which a set to 0 or 1
    // could not.
    mem[g_fading] = 5;
    EXPECT_EQ(call_builtin(58, {}), 0);  // fade_on while normal
    // fade_on aims at 0, where the picture already is, so fading keeps its 5 while the speed is
    // still set to 8.
    EXPECT_EQ(mem[g_fading], 5);
    EXPECT_EQ(dacout_g, 0);
    EXPECT_EQ(dacout_speed, 8);
    EXPECT_EQ(call_builtin(59, {}), 0);  // fade_off
    // fade_off aims at 64 while the shown level is 0, so fading becomes 1.
    EXPECT_EQ(mem[g_fading], 1);
    EXPECT_EQ(dacout_g, 64);
    // With the shown levels already at 64, a second fade_off has nothing to change and leaves the
    // marker.
    now_dacout_r = now_dacout_g = now_dacout_b = 64;
    mem[g_fading] = 5;
    call_builtin(59, {});
    EXPECT_EQ(mem[g_fading], 5);
}

TEST(SetColor, TakesMagnitudesModuloTheRanges) {
    // Magnitudes are taken: colour -1 is 1, and 64, 65, 130 modulo 64 give 0, 1, 2; the second
    // call's blue of -1 gives 1. set_color returns its first argument, -1 here.
    ASSERT_EQ(run_body(call(0, "set_color", {"-1", "64", "65", "130"}) +
                       call(1, "set_color", {"0x80000000", "0x80000000", "63", "-1"})),
              26);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(0), -1);
    EXPECT_EQ(paleta[3], 0);
    EXPECT_EQ(paleta[4], 1);
    EXPECT_EQ(paleta[5], 2);
    EXPECT_EQ(paleta[0], 0);  // 2^31 mod 256 is colour 0
    EXPECT_EQ(paleta[1], 63);
    EXPECT_EQ(paleta[2], 1);
}

// A roll case: the three arguments as given, and the colours first .. first + count - 1 that
// should rotate.
struct RollCase {
    int32_t first_arg, count_arg, shift_arg;
    int first, count;  // the range rotated
};

TEST(RollPalette, RotatesOnlyTheRangeThatFits) {
    // In these cases the first colour is the magnitude modulo 256 (-3 gives 3, -256 gives 0) and
    // the count is cut to what fits below 256: 250 with 20 rotates 6, 10 with INT32_MIN rotates
    // 246, and a count of 0 rotates nothing.
    const RollCase cases[] = {
        {250, 20, 1, 250, 6},  {-3, 4, -1, 3, 4},     {0, 256, 257, 0, 256},     {10, 5, INT32_MIN, 10, 5},
        {10, 0, 1, 10, 0},     {10, INT32_MIN, 3, 10, 246}, {-256, 3, 2, 0, 3},
    };
    uint8_t before[768];
    // A palette of distinct colours, saved as a file so load_pal can restore it before each case.
    unique_palette(before, 1);
    std::string pal = kortest::write_temp("roll.pal", with_palette("pal", 8, before, 776));
    for (const RollCase& c : cases) {
        std::string what = std::to_string(c.first_arg) + ", " + std::to_string(c.count_arg) + ", " +
                           std::to_string(c.shift_arg);
        // Hex words let INT32_MIN and other negative values reach the program as exact 32-bit
        // patterns.
        auto word = [](int32_t v) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%X", static_cast<uint32_t>(v));
            return std::string(hex);
        };
        ASSERT_EQ(run_body(call(0, "load_pal", {as_string(pal)}) +
                           call(1, "roll_palette", {word(c.first_arg), word(c.count_arg), word(c.shift_arg)})),
                  26);
        ASSERT_TRUE(reached()) << what;
        // roll_palette returns its first argument unchanged.
        EXPECT_EQ(r(1), c.first_arg);
        for (int k = 0; k < 256; k++) {
            int64_t from = k;
            // Colour k in the range takes the old colour shift places before it, wrapped in the
            // range; the sum is 64-bit and made non-negative so INT32_MIN and negative shifts
            // work. For -3, 4, -1, colour 3 takes old colour 3 + ((0 + 1) % 4 + 4) % 4 = 4.
            if (k >= c.first && k < c.first + c.count)
                from = c.first + ((k - c.first - int64_t{c.shift_arg}) % c.count + c.count) % c.count;
            ASSERT_EQ(std::memcmp(paleta + 3 * k, before + 3 * from, 3), 0) << what << ": colour " << k;
        }
    }
}

TEST(FindColor, SearchesTheMagnitudesModuloSixtyFour) {
    uint8_t pal[768];
    unique_palette(pal, 1);
    std::string path = kortest::write_temp("find.pal", with_palette("pal", 8, pal, 776));
    // Colour 100 is (37, 25, 45).
    ASSERT_EQ(run_body(call(0, "load_pal", {as_string(path)}) + call(1, "find_color", {"37", "25", "45"}) +
                       call(2, "find_color", {"-37", "89", "-109"})),
              26);
    EXPECT_EQ(r(1), 100);
    // -37, 89 and -109 become 37, 25 and 45 by magnitude modulo 64 (109 - 64 = 45), so the second
    // search finds colour 100 too.
    EXPECT_EQ(r(2), 100);
}

// A conversion case: the file, graph and table arguments, and the error expected.
struct ConvertCase {
    const char* file;
    const char* graph;
    const char* table;
    int32_t error;  // 0: converted
};

TEST(ConvertPalette, ChecksTheTableThenTheGraphic) {
    // Tables -1, -5 and 2147483647 all fail with 136, even with graph 0 in the second case, so the
    // table is checked before the graphic; graph 1001 gives 121.
    const ConvertCase cases[] = {
        {"0", "1500", "table", 0},  {"0", "1000", "table", 0}, {"1", "1500", "table", 110},
        {"64", "1", "table", 109},  {"1", "1", "table", 111},  {"0", "1001", "table", 121},
        {"0", "1000", "-1", 136},   {"0", "0", "-5", 136},     {"0", "1000", "2147483647", 136},
    };
    // table[p] = 255 - p; maps 1000..1500 made, 1001 freed again.
    std::string setup =
        repeat("fill", 1, 256, "  push table\n  pushg r1\n  add\n  push 1\n  sub\n  push 256\n  pushg r1\n  sub\n  asipop\n") +
        repeat("make", 2, 501, callp("new_map", {"2", "1", "0", "0", "7"})) + callp("unload_map/pcx", {"1001"});
    for (const ConvertCase& c : cases) {
        std::string what = std::string(c.file) + ", " + c.graph + ", " + c.table;
        // With an expected error, ignore() lets the run go on, and convert_palette then returns 0
        // instead of its file argument.
        std::string body = setup + (c.error ? ignore(c.error) : "") + call(0, "convert_palette", {c.file, c.graph, c.table});
        ASSERT_EQ(run_body(body, 3, ".global table[256]\n"), 26) << what;
        EXPECT_TRUE(reached()) << what;
        EXPECT_EQ(r(0), c.error ? 0 : std::stoi(c.file)) << what;
        if (c.error) continue;
        // Going by these checks the new maps hold colour 7, and table[7] is 255 - 7 = 248, so both
        // pixels must read 248 after conversion.
        const uint8_t* rec = graph_record(0, std::stoi(c.graph));
        EXPECT_EQ(graph_pixels(rec)[0], 255 - 7);
        EXPECT_EQ(graph_pixels(rec)[1], 255 - 7);
    }
}

TEST(ForcePal, ZeroStopsRemappingAndLetsLoadPalWorkAgain) {
    uint8_t a[768], b[768];
    unique_palette(a, 1);
    unique_palette(b, 2);
    std::string pa = kortest::write_temp("a.pal", with_palette("pal", 8, a, 776));
    std::string pb = kortest::write_temp("b.pal", with_palette("pal", 8, b, 776));
    // force_pal returns 1 on a load and 0 for the argument 0; afterwards load_pal of b returns 1
    // and the palette equals b exactly.
    ASSERT_EQ(run_body(call(0, "force_pal", {as_string(pa)}) + call(1, "force_pal", {"0"}) +
                       call(2, "load_pal", {as_string(pb)})),
              26);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(0), 1);
    EXPECT_EQ(r(1), 0);
    EXPECT_EQ(r(2), 1);
    EXPECT_EQ(adaptar_paleta, 0);
    EXPECT_EQ(std::memcmp(paleta, b, 768), 0);
    // A failed force leaves nothing forced.
    ASSERT_EQ(run_body(ignore(102) + call(0, "force_pal", {as_string("/nonexistent/c.pal")})), 26);
    EXPECT_EQ(r(0), 0);
    EXPECT_EQ(adaptar_paleta, 0);
}

TEST(NuevaPaleta, KeysTheWhiteTheColourSearchSkipsAndTheFadeBack) {
    unique_palette(paleta, 1);
    // Two identical whites: the first becomes last_c1, so the colour search must fall through to
    // the second.
    std::memcpy(paleta + 3 * 200, "\x3f\x3f\x3f", 3);  // white
    std::memcpy(paleta + 3 * 201, "\x3f\x3f\x3f", 3);
    last_c1 = 1;
    hacer_fade = 0;
    now_dacout_r = now_dacout_g = now_dacout_b = 0;
    dacout_r = dacout_g = dacout_b = 0;
    nueva_paleta();
    // nueva_paleta keys the palette with palette_key, moves last_c1 from 1 to the first white,
    // 200, and copies the palette to dac.
    EXPECT_EQ(palcrc, palette_key(paleta));
    EXPECT_EQ(last_c1, 200);
    EXPECT_EQ(find_color(63, 63, 63), 201);  // the white of the system font is never picked
    EXPECT_EQ(std::memcmp(dac, paleta, 768), 0);

    // A loader that changes the palette while it is shown fades it back in.
    uint8_t other[768];
    unique_palette(other, 5);
    dacout_r = dacout_g = dacout_b = 0;
    now_dacout_r = now_dacout_g = now_dacout_b = 0;
    paleta_cargada = 0;
    // adopt_palette installs other, marks it loaded, rekeys palcrc, and sets a fade to 0 at speed
    // 8 instead of raising hacer_fade.
    adopt_palette(other);
    EXPECT_EQ(std::memcmp(paleta, other, 768), 0);
    EXPECT_EQ(paleta_cargada, 1);
    EXPECT_EQ(hacer_fade, 0);
    EXPECT_EQ(dacout_r, 0);
    EXPECT_EQ(dacout_speed, 8);
    EXPECT_EQ(palcrc, palette_key(other));
}

TEST(Adaptar, RemapsOnlyWhileAPaletteIsForced) {
    unique_palette(paleta, 1);
    nueva_paleta();
    uint8_t shifted[768];
    // shifted comes from paleta by reversed_palette; going by the checks, colours 1, 3 and 255 map
    // to 255, 253 and 1 while 0 stays 0.
    reversed_palette(paleta, shifted);
    std::vector<uint8_t> pixels = {0, 1, 3, 255};
    adaptar_paleta = 0;
    // With adaptar_paleta at 0 nothing is remapped.
    adaptar(pixels.data(), 4, shifted);
    EXPECT_EQ(pixels, std::vector<uint8_t>({0, 1, 3, 255}));
    adaptar_paleta = 1;
    adaptar(pixels.data(), 4, shifted);
    EXPECT_EQ(pixels, std::vector<uint8_t>({0, 255, 253, 1}));
    adaptar(pixels.data(), 4, paleta);  // the same palette: nothing to do
    EXPECT_EQ(pixels, std::vector<uint8_t>({0, 255, 253, 1}));
    // Restores the global so later tests start unforced.
    adaptar_paleta = 0;
}

}  // namespace
