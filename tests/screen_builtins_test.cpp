// Saving graphics as MAP and PCX files read back by the loaders, and
// changing the screen size.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lib/graphics.h"
#include "render/mode7.h"
#include "render/palette.h"
#include "render/scroll.h"
#include "render/sprite.h"
#include "render/video.h"
#include "tests/gfx_fixtures.h"
#include "tests/scratch_dir.h"

using namespace kor;
using namespace gfxtest;

namespace {

std::vector<uint8_t> pixels_of(int32_t code) {
    const uint8_t* rec = graph_record(0, code);
    if (!rec) return {};
    const uint8_t* p = graph_pixels(rec);
    return {p, p + static_cast<size_t>(graph_width(rec)) * graph_height(rec)};
}

// A picture with runs, lone bytes above 63 and a width that is odd, saved
// both ways and loaded again: the same pixels and size.
TEST(SaveMapPcx, ReadBackByTheLoaders) {
    ScratchDir dir;
    korres::Image im = picture(7, 5, 1, 3);
    for (int k = 0; k < 12; k++) im.pixels[k] = 200;  // a run across the first row's end
    im.pixels[20] = 100;
    std::string source = write_map("source.map", im);
    std::filesystem::create_directory("dir.pcx");  // cannot be written over
    ASSERT_EQ(run_body(call(0, "load_map/pcx", {as_string(source)}) + call(1, "save_pcx", {"0", "1000", "\"out.pcx\""}) +
                       call(2, "save_map", {"0", "1000", "\"out.map\""}) + call(3, "load_map/pcx", {"\"out.pcx\""}) +
                       call(4, "load_map/pcx", {"\"out.map\""}) + ignore(123) +
                       call(5, "save_pcx", {"0", "1000", "\"dir.pcx\""}) + ignore(121) +
                       call(6, "save_map", {"0", "1500", "\"none.map\""})),
              26);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(1), 1);
    EXPECT_EQ(r(2), 1);
    EXPECT_EQ(pixels_of(r(3)), im.pixels);
    EXPECT_EQ(pixels_of(r(4)), im.pixels);
    EXPECT_EQ(graph_width(graph_record(0, r(3))), 7);
    EXPECT_EQ(graph_height(graph_record(0, r(4))), 5);
    EXPECT_EQ(r(5), 0);
    EXPECT_EQ(r(6), 0);
    EXPECT_FALSE(std::filesystem::exists("none.map"));

    // Without ignore_error a bad graph stops the run.
    EXPECT_EQ(run_body(call(0, "save_map", {"64", "1", "\"x.map\""})), 26);
    EXPECT_FALSE(reached());
}

// 640480 is not listed: 640 x 480, region 0 the whole screen, every scroll
// and mode-7 window stopped, and the picture fades in from black over the
// next frames.
TEST(SetMode, DecodedSizeAndFadeIn) {
    std::string windows = call(5, "new_map", {"64", "64", "32", "32", "3"}) +
                          callp("start_scroll", {"2", "0", "1000", "0", "0", "0"}) +
                          callp("start_mode7", {"4", "0", "1000", "0", "0", "50"}) + "  frame\n";
    std::string body = windows + call(0, "set_mode", {"640480"}) + "  push r1\n  pushg fading\n  asipop\n" +
                       repeat("wait", 3, 12, "  frame\n") + "  push r2\n  pushg fading\n  asipop\n";
    ASSERT_EQ(run_body(body, 30), 26);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(0), 0);
    EXPECT_EQ(r(1), 1);
    EXPECT_EQ(vga_an, 640);
    EXPECT_EQ(vga_al, 480);
    EXPECT_EQ(region[0].x1, 640);
    EXPECT_EQ(region[0].y1, 480);
    EXPECT_EQ(region[0].x0 + region[0].y0, 0);
    EXPECT_EQ(r(2), 0);  // arrived
    EXPECT_EQ(r(5), 1000);
    for (int n = 0; n < max_windows; n++) {
        EXPECT_EQ(iscroll[n].on, 0) << n;
        EXPECT_EQ(im7[n].on, 0) << n;
    }
}

// A listed mode code takes its entry's size; the next run starts at 320 x 200.
TEST(SetMode, ListedEntryWins) {
    std::string body = "  push video_modes\n  push 400\n  asipop\n"
                       "  push video_modes+1\n  push 300\n  asipop\n"
                       "  push video_modes+2\n  push 7\n  asipop\n"
                       "  push num_video_modes\n  push 1\n  asipop\n" +
                       call(0, "set_mode", {"7"});
    ASSERT_EQ(run_body(body), 26);
    ASSERT_TRUE(reached());
    EXPECT_EQ(vga_an, 400);
    EXPECT_EQ(vga_al, 300);
    run_body("");
    EXPECT_EQ(vga_an, 320);
    EXPECT_EQ(vga_al, 200);
}

}  // namespace
