// The frame cycle: set_fps, pacing and frame skipping on the virtual clock,
// the timers, and the order in which the layers are composed.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/builtins.h"
#include "engine/run.h"
#include "engine/frame.h"
#include "engine/launcher.h"
#include "core/mem.h"
#include "core/vm.h"
#include "render/video.h"
#include "tests/harness.h"

using namespace kor;

namespace {

// A memory image with one live process and no program: enough for the
// frame start to run.
class FrameStart : public ::testing::Test {
protected:
    // Each test starts from a fresh 20000-word image whose only process sits right after id_init's
    // block (id_start 10047), and equal id_start and id_end leave it the only one; Options are
    // replaced before frame_reset so no setting from an earlier test carries over.
    void SetUp() override {
        ASSERT_TRUE(mem_alloc(20000));
        iloc_len = 46;
        id_init = 10001;
        id_start = id_init + iloc_len;
        id_end = id_start;
        M(id_start + _status) = 2;
        vga_an = 320;
        vga_al = 200;
        opt = Options{};
        opt.unpaced = true;
        frame_reset();
        install_builtins();
    }

    // Calls set_fps through the dispatcher as compiled code does.
    static int32_t set_fps(int32_t fps, int32_t skips) {
        // The dispatcher reads the built-in number from the word at ip; the two arguments sit in
        // pila[1..2], and the call leaves sp at 1 with the result in pila[1].
        mem[100] = 42;
        ip = 100;
        sp = 2;
        pila[1] = fps;
        pila[2] = skips;
        function();
        EXPECT_EQ(sp, 1);
        return pila[1];
    }
};

struct FpsCase {
    int32_t fps, skips, result, saltos;
};

TEST_F(FrameStart, SetFpsClampsRateAndSkips) {
    // Rates are held to 4..100 and skip limits to 0..10: {3, 11} gives 4 and 10, and INT32_MIN,
    // INT32_MAX still give 4 and 10.
    const FpsCase cases[] = {
        {0, 20, 4, 10}, {500, -1, 100, 0}, {24, 3, 24, 3}, {4, 10, 4, 10},
        {100, 0, 100, 0}, {3, 11, 4, 10}, {INT32_MIN, INT32_MAX, 4, 10},
    };
    for (const FpsCase& c : cases) {
        // freloj is read before each call to show that set_fps leaves the time already due
        // unchanged.
        double due = freloj;
        EXPECT_EQ(set_fps(c.fps, c.skips), c.result) << c.fps << ", " << c.skips;
        EXPECT_EQ(dfps, c.result);
        EXPECT_EQ(max_saltos, c.saltos);
        // ireloj is the period in hundredths of a second, so 24 fps gives 100 / 24, about 4.17.
        EXPECT_DOUBLE_EQ(ireloj, 100.0 / c.result);
        EXPECT_EQ(freloj, due);  // the new period starts with the next frame
    }
}

struct SkipCase {
    const char* what;
    int32_t skips, late;  // skip limit; hundredths each frame runs late
    // skipped[k] is the saltar_volcado expected after frame k + 1.
    std::array<int32_t, 8> skipped;
};

TEST_F(FrameStart, LateFramesSkipTheirDrawingUpToTheLimit) {
    // With a limit of 3 and every frame 100 hundredths late, three frames skip their drawing and
    // the fourth draws, restarting the count; 1 hundredth late is under a third of 4.17, so
    // nothing is skipped.
    const SkipCase cases[] = {
        {"no skips allowed", 0, 100, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"three, then the schedule restarts", 3, 100, {1, 1, 1, 0, 1, 1, 1, 0}},
        {"ten allowed", 10, 100, {1, 1, 1, 1, 1, 1, 1, 1}},
        {"on time", 3, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"late by less than a third of a period", 3, 1, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const SkipCase& c : cases) {
        // Resetting per case stops the clock and skip count of one case from reaching the next.
        frame_reset();
        set_fps(24, c.skips);
        for (int k = 0; k < 8; k++) {
            // The virtual clock is pushed forward before each frame starts, so every frame begins
            // that late.
            virtual_reloj += c.late;
            frame_start();
            EXPECT_EQ(saltar_volcado, c.skipped[k]) << c.what << ", frame " << k + 1;
        }
    }
}

TEST_F(FrameStart, VirtualClockMovesOnePeriodPerFrame) {
    set_fps(25, 0);
    for (int k = 0; k < 10; k++) frame_start();
    // The first frame was due at 100/24; each later one 4 hundredths on.
    EXPECT_EQ(reloj, 40);
    EXPECT_EQ(frame_count, 10);
    // Timers count up to the clock as it was when the last frame started.
    for (int k = 0; k < 10; k++) EXPECT_EQ(mem[g_timer + k], 36);
    // A skip limit of 0 means no frame is ever skipped.
    EXPECT_EQ(saltar_volcado, 0);
}

TEST(Unpaced, RunsRepeatExactly) {
    const char* source = R"(
program main
  npar 0
  priv
loop:
  push 30
  push 0
  fun set_fps
  pop
  frame
  jmp loop
)";
    // Timers and the measured rate of the first run are kept; the second run must match them
    // exactly, which holds only while the clock is virtual.
    std::array<int32_t, 11> first{};
    for (int run = 0; run < 2; run++) {
        EXPECT_EQ(kortest::run_source(source, 40), 26);
        std::array<int32_t, 11> seen{};
        for (int k = 0; k < 10; k++) seen[k] = mem[g_timer + k];
        seen[10] = mem[g_fps];
        if (run == 0) first = seen;
        else EXPECT_EQ(seen, first);
    }
    // 39 frame periods of 100 / 30 hundredths come to 130, allowed off by 5.
    EXPECT_NEAR(first[0], 39 * 100 / 30, 5);
    EXPECT_GT(first[10], 24);  // measured from 24 toward 30
    EXPECT_LE(first[10], 33);
}

// ---- composition ------------------------------------------------------------

std::vector<std::string> painted;

// Every painter appends its layer's name to painted, so the list gives the drawing order; only
// region 0 of scroll and mode 7 reports a window, and texts and drawings always report being in
// use.
void install_recording_painters() {
    painted.clear();
    painters = LayerPainters{};
    // Main is told from its child by comparing ide with id_start.
    painters.sprite = [] { painted.push_back(ide == id_start ? "main" : "child"); };
    painters.scroll_window = [](int n, int32_t rect[4]) {
        rect[0] = rect[1] = 0;
        rect[2] = rect[3] = 10;
        return n == 0;
    };
    painters.scroll = [](int n) { painted.push_back("scroll" + std::to_string(n)); };
    painters.m7_window = [](int n, int32_t rect[4]) {
        rect[0] = rect[1] = 0;
        rect[2] = rect[3] = 10;
        return n == 0;
    };
    painters.m7 = [](int n) { painted.push_back("m7_" + std::to_string(n)); };
    painters.texts_in_use = [] { return true; };
    painters.texts = [](int) { painted.push_back("texts"); };
    painters.drawings_in_use = [] { return true; };
    painters.drawings = [] { painted.push_back("drawings"); };
    painters.mouse = [](int32_t box[4]) {
        box[2] = -1;
        painted.push_back("mouse");
    };
}

struct OrderCase {
    const char* what;
    const char* settings;  // code run by main before its first frame
    std::vector<std::string> order;
};

// Higher depth is drawn first: in the third case m7, set to 5, comes first and main, set to -1,
// after child; at equal depth the order is drawings, mouse, texts, scroll, m7, then processes in
// their order.
TEST(Composition, FarthestFirstAndTheTieOrder) {
    const OrderCase cases[] = {
        {"everything at depth 0 but pointer and primitives", "",
         {"texts", "scroll0", "m7_0", "main", "child", "drawings", "mouse"}},
        {"pointer and primitives at 0 too",
         "push mouse+2\n push 0\n asipop\n push draw_z\n push 0\n asipop\n",
         {"drawings", "mouse", "texts", "scroll0", "m7_0", "main", "child"}},
        {"depth decides first", "leal z\n push -1\n asipop\n push m7\n push 5\n asipop\n",
         {"m7_0", "texts", "scroll0", "child", "main", "drawings", "mouse"}},
    };
    for (const OrderCase& c : cases) {
        std::string source = std::string(R"(
.set text_z = 0
program main
  npar 0
  priv
  leal graph
  push 1
  asipop
  push scroll
  push 0
  asipop
  push m7
  push 0
  asipop
  call child
  pop
)") + c.settings + R"(
loop:
  frame
  jmp loop
process child
  npar 0
  priv
  leal graph
  push 1
  asipop
again:
  frame
  jmp again
)";
        EXPECT_EQ(kortest::run_source_started(source, 1, install_recording_painters), 26);
        EXPECT_EQ(painted, c.order) << c.what;
    }
    // The recording painters are cleared so later tests do not append to painted.
    painters = LayerPainters{};
}

}  // namespace
