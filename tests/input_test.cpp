// Keyboard, mouse and joystick: the key table, key events as programs see
// them, quitting, the pointer kept inside the screen, the joystick
// built-ins, and input scripts replayed and recorded.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/mem.h"
#include "core/scheduler.h"
#include "platform/keyboard.h"
#include "tests/harness.h"

using namespace kor;
using kortest::global;

namespace {

// One row of the key table check: an SDL key symbol and the scan code sdl2key must give for it,
// where 0 marks symbols with no scan code, such as keypad digits and the equals key.
struct ScanCase {
    int32_t sym;
    uint8_t scan;
};

TEST(Keys, SymbolsToScanCodes) {
    const ScanCase cases[] = {
        {SDLK_ESCAPE, 1},     {SDLK_1, 2},         {SDLK_0, 11},         {SDLK_a, 30},
        {SDLK_z, 44},         {SDLK_RETURN, 28},   {SDLK_KP_ENTER, 28},  {SDLK_RCTRL, 29},
        {SDLK_LSHIFT, 42},    {SDLK_RSHIFT, 54},   {SDLK_COMMA, 51},     {SDLK_PERIOD, 52},
        {SDLK_SLASH, 53},     {SDLK_BACKSLASH, 43}, {SDLK_KP_DIVIDE, 53}, {SDLK_KP_MULTIPLY, 55},
        {SDLK_PRINTSCREEN, 55}, {SDLK_RALT, 56},   {SDLK_F10, 68},       {SDLK_F11, 87},
        {SDLK_UP, 72},        {SDLK_LEFT, 75},     {SDLK_RIGHT, 77},     {SDLK_DELETE, 83},
        {SDLK_KP_1, 0},       {SDLK_KP_PERIOD, 0}, {SDLK_EQUALS, 0},     {SDLK_PLUS, 13},
    };
    for (const ScanCase& c : cases) EXPECT_EQ(sdl2key(c.sym), c.scan) << SDL_GetKeyName(c.sym);
}

// Events put in SDL's queue as the system would, read by tecla.
class KeyEvents : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        // tecla writes scan_code, ascii and the shift state into mem, so mem is allocated before
        // any event is read.
        ASSERT_TRUE(mem_alloc(4000));
        kbdInit();
        // alt_x is a global, and an earlier test may have left it set.
        alt_x = false;
    }
    void TearDown() override { SDL_Quit(); }

    // A press with text queues a text-input event right after the key event, as the system does
    // when a key types a character; releases pass no text.
    static void push_key(int32_t sym, bool down, uint16_t mod = 0, const char* text = "") {
        SDL_Event ev{};
        ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        ev.key.keysym.sym = sym;
        ev.key.keysym.mod = mod;
        SDL_PushEvent(&ev);
        if (*text) {
            SDL_Event t{};
            t.type = SDL_TEXTINPUT;
            SDL_strlcpy(t.text.text, text, sizeof t.text.text);
            SDL_PushEvent(&t);
        }
    }
};

// Enter, Escape and Backspace type no text yet expect ascii 13, 27 and 8, while keypad 1 has no
// scan code but gets ascii 49 from its text.
struct PressCase {
    int32_t sym;
    const char* text;  // what the system types with it
    int32_t scan, ascii;
};

TEST_F(KeyEvents, PressGivesScanCodeAsciiAndHeldFlag) {
    const PressCase cases[] = {
        {SDLK_a, "a", 30, 97},  {SDLK_UP, "", 72, 0},      {SDLK_COMMA, ",", 51, 44},
        {SDLK_PERIOD, ".", 52, 46}, {SDLK_SLASH, "/", 53, 47}, {SDLK_KP_DIVIDE, "/", 53, 47},
        {SDLK_RETURN, "", 28, 13}, {SDLK_ESCAPE, "", 1, 27}, {SDLK_BACKSPACE, "", 14, 8},
        {SDLK_KP_1, "1", 0, 49},    {SDLK_KP_ENTER, "", 28, 13},
    };
    for (const PressCase& c : cases) {
        push_key(c.sym, true, 0, c.text);
        tecla();
        EXPECT_EQ(mem[g_scan_code], c.scan) << SDL_GetKeyName(c.sym);
        EXPECT_EQ(mem[g_ascii], c.ascii) << SDL_GetKeyName(c.sym);
        // The held flags are indexed by scan code, so keypad 1's flag is entry 0.
        EXPECT_EQ(kbdFLAGS[c.scan], 1);
        push_key(c.sym, false);
        tecla();
        EXPECT_EQ(kbdFLAGS[c.scan], 0);
    }
}

// Insert and shift are queued before one tecla call reads both. The 0x80 bit from Insert is gone
// after the later release of any key, here A, while the shift, control and caps bits follow the
// modifiers sent with each event.
TEST_F(KeyEvents, ShiftStateFollowsModifiersAndReleasesClearInsert) {
    push_key(SDLK_INSERT, true);
    push_key(SDLK_LSHIFT, true, KMOD_LSHIFT);
    tecla();
    EXPECT_EQ(mem[g_shift_state], 0x80 | 0x02);
    push_key(SDLK_LCTRL, true, KMOD_LSHIFT | KMOD_LCTRL | KMOD_CAPS);
    tecla();
    EXPECT_EQ(mem[g_shift_state], 0x80 | 0x02 | 0x04 | 0x40);
    push_key(SDLK_a, false, KMOD_LSHIFT | KMOD_LCTRL);
    tecla();
    EXPECT_EQ(mem[g_shift_state], 0x02 | 0x04);
}

// Alt alone leaves alt_x unset, Alt held with X sets it, and after alt_x is cleared a window-close
// event sets it again.
TEST_F(KeyEvents, AltXAndClosingTheWindowAskToQuit) {
    push_key(SDLK_LALT, true, KMOD_LALT);
    tecla();
    EXPECT_FALSE(alt_x);
    push_key(SDLK_x, true, KMOD_LALT);
    tecla();
    EXPECT_TRUE(alt_x);
    alt_x = false;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    tecla();
    EXPECT_TRUE(alt_x);
}

// ---- whole runs -------------------------------------------------------------

// Counts the frames in `frames` and copies scan_code, ascii, the key
// built-in's answer for A and the mouse into globals every frame.
const char* watcher = R"(
.global frames
.global scan
.global typed
.global a_held
.global mx
.global my
.global left
program main
  npar 0
  priv
loop:
  push frames
  inc
  pop
  push scan
  pushg scan_code
  asipop
  push typed
  pushg ascii
  asipop
  push a_held
  push 30
  fun key
  asipop
  push mx
  pushg mouse
  asipop
  push my
  pushg mouse+1
  asipop
  push left
  pushg mouse+9
  asipop
  frame
  jmp loop
)";

// Runs the watcher with `script` passed to --input for at most `frames` frames, with `extra`
// options after these. The program and script files are rewritten on every call, so cases in a
// loop do not share them.
int run_watcher(const std::string& script, long frames, std::vector<std::string> extra = {}) {
    std::string program = kortest::write_temp("watcher.kor", kortest::assemble(watcher));
    std::string input = kortest::temp_dir() + "/input.txt";
    std::ofstream(input) << script;
    std::vector<std::string> options = kortest::quiet;
    for (const std::string& o : {std::string("--frames"), std::to_string(frames), std::string("--input"), input})
        options.push_back(o);
    options.insert(options.end(), extra.begin(), extra.end());
    return kortest::run_file(program, options);
}

struct QuitCase {
    const char* script;
    int32_t frames;
};

// Each case gives the frame count the watcher reached when the run ended. Releasing Alt before X
// keeps the run going to the frame limit, and control with Escape ends it like Alt-X.
TEST(Quitting, AltXOrClosingEndsTheRunAfterThatFrame) {
    const QuitCase cases[] = {
        {"3 down lalt\n3 down x\n", 3},
        {"2 down lalt\n2 up lalt\n4 down x\n", 100},
        {"5 quit\n", 5},
        {"4 down lctrl\n4 down esc\n", 4},
    };
    for (const QuitCase& c : cases) {
        // 26 is expected both when the run reaches the frame limit and after a quit request.
        EXPECT_EQ(run_watcher(c.script, 100), 26) << c.script;
        EXPECT_EQ(global(0), c.frames) << c.script;
    }
}

struct ScriptKeyCase {
    const char* script;
    int32_t scan, ascii, a_held;
};

// The watcher copies scan_code and ascii every frame, so a 2-frame run shows what the frame-2
// events left. A key given by scan number acts like its name, shift held from frame 1 gives 65 and
// 33, and down then up in one frame keeps scan_code and ascii but clears the held flag.
TEST(InputScript, KeysReachTheProgram) {
    const ScriptKeyCase cases[] = {
        {"2 down a\n", 30, 97, 1},
        {"2 down 30\n", 30, 97, 1},
        {"1 down lshift\n2 down a\n", 30, 65, 1},
        {"2 down a\n2 up a\n", 30, 97, 0},
        {"2 down up\n", 72, 0, 0},
        {"2 down comma\n", 51, 44, 0},
        {"1 down lshift\n2 down digit1\n", 2, 33, 0},
        {"2 down kp_divide\n", 53, 47, 0},
        {"1 down a\n", 0, 0, 1},  // scan_code and ascii last only one frame
    };
    for (const ScriptKeyCase& c : cases) {
        EXPECT_EQ(run_watcher(c.script, 2), 26) << c.script;
        EXPECT_EQ(global(1), c.scan) << c.script;
        EXPECT_EQ(global(2), c.ascii) << c.script;
        EXPECT_EQ(global(3), c.a_held) << c.script;
    }
}

struct MouseCase {
    const char* script;
    std::vector<std::string> options;
    int32_t x, y, left;
};

// Script positions are screen pixels whatever --scale and --aspect say, and positions off the
// screen are clamped: 500, -20 reads as 319, 0.
TEST(InputScript, MouseInScreenPixelsAtAnyScale) {
    const MouseCase cases[] = {
        {"2 move 100 50\n2 press left\n", {}, 100, 50, 1},
        {"2 move 319 199\n", {"--scale", "3"}, 319, 199, 0},
        {"2 move 7 3\n2 press left\n2 release left\n", {"--scale", "2", "--aspect"}, 7, 3, 0},
        {"2 move 500 -20\n", {}, 319, 0, 0},
    };
    for (const MouseCase& c : cases) {
        EXPECT_EQ(run_watcher(c.script, 2, c.options), 26) << c.script;
        EXPECT_EQ(global(4), c.x) << c.script;
        EXPECT_EQ(global(5), c.y) << c.script;
        EXPECT_EQ(global(6), c.left) << c.script;
    }
}

// The recorded file keeps the events read, in the same text form the script used.
TEST(InputScript, RecordingWritesWhatWasRead) {
    std::string recorded = kortest::temp_dir() + "/recorded.txt";
    EXPECT_EQ(run_watcher("2 down a\n3 up a\n3 move 10 20\n4 press right\n", 5,
                          {"--record-input", recorded}), 26);
    std::ifstream in(recorded);
    std::stringstream text;
    text << in.rdbuf();
    std::string lines = text.str();
    lines = lines.substr(lines.find('\n') + 1);  // after the heading comment
    EXPECT_EQ(lines, "2 down a\n3 up a\n3 move 10 20\n4 press right\n");
}

// Status 2 comes from frame 0, an unknown key name, an unknown action, a move with one coordinate,
// or a frame that is not a number. A # starts a comment only at the start of a line, so text after
// an event makes the script bad.
TEST(InputScript, BadScriptsStopTheRunWithStatus2) {
    for (const char* script : {"0 down a\n", "2 down nokey\n", "2 jump\n", "2 move 1\n", "x down a\n"})
        EXPECT_EQ(run_watcher(script, 2), 2) << script;
    EXPECT_EQ(run_watcher("# a comment\n\n2 down a # not a comment\n", 2), 2);
    EXPECT_EQ(run_watcher("# a comment\n\n2 down a\n", 2), 26);
}

// ---- mouse and joystick -----------------------------------------------------

TEST(Mouse, ProgramPositionsAreKeptInsideTheScreen) {
    // The program writes 10000 and -7 into the mouse position; after the next frame they read back
    // as 319 and 0.
    EXPECT_EQ(kortest::run_source(R"(
.global px
.global py
program main
  npar 0
  priv
  push mouse
  push 10000
  asipop
  push mouse+1
  push -7
  asipop
  frame
  push px
  pushg mouse
  asipop
  push py
  pushg mouse+1
  asipop
  frame
  ret
)", 5), 26);
    EXPECT_EQ(global(0), 319);
    EXPECT_EQ(global(1), 0);
}

// The %s slot gets nothing or a call ignoring error 134. Without it the axis call stops the run
// before `after` is set; with it the axis reads 0 and the program goes on to set `after`.
TEST(Joystick, WithoutOneButtonsReadZeroAndAxesAreChecked) {
    const char* source = R"(
.global button
.global axis
.global after
program main
  npar 0
  priv
  %s
  push button
  push 0
  fun get_joy_button
  asipop
  push axis
  push 4
  fun get_joy_position
  asipop
  push after
  push 1
  asipop
  ret
)";
    char text[1024];
    std::snprintf(text, sizeof text, source, "");
    EXPECT_EQ(kortest::run_source(text), 26);
    EXPECT_EQ(global(0), 0);
    EXPECT_EQ(global(2), 0);  // error 134 ended the run
    std::snprintf(text, sizeof text, source, "push 134\n  funp ignore_error");
    EXPECT_EQ(kortest::run_source(text), 26);
    EXPECT_EQ(global(1), 0);
    EXPECT_EQ(global(2), 1);
}

}  // namespace
