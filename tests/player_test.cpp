// The player's conveniences: settings files, scaling modes, PNG snapshots,
// game pads and pausing while the window is away.
#include <gtest/gtest.h>
#include <SDL.h>
#include <SDL_image.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/mem.h"
#include "render/video.h"
#include "tests/harness.h"

using kortest::global;

namespace {

// Reads a whole file as text.
std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A directory under the temp dir; mkdir's result is ignored, so an existing one is reused.
std::string make_dir(const std::string& name) {
    std::string dir = kortest::temp_dir() + "/" + name;
    mkdir(dir.c_str(), 0755);
    return dir;
}

// A program that shows frames forever, so runs end through the frame limit.
const char* idle = "program main\n  npar 0\n  priv\nloop:\n  frame\n  jmp loop\n";

// ---- settings ---------------------------------------------------------------

// The user's file, then the game's, then the command line, each over the
// one before; bad lines are named and skipped, and the run goes on.
TEST(Settings, FilesAndCommandLineInOrderWithBadLinesReported) {
    // user is set as XDG_CONFIG_HOME, whose kor/kor.cfg is the user's file; the game's kor.cfg
    // sits beside the program.
    std::string game = make_dir("game"), user = make_dir("xdg");
    make_dir("xdg/kor");
    std::string program = game + "/idle.kor";
    {
        std::ofstream(program, std::ios::binary) << std::string(
            reinterpret_cast<const char*>(kortest::assemble(idle).data()), kortest::assemble(idle).size());
        std::ofstream(user + "/kor/kor.cfg") << "scale = 2\nframes = 9\nscale-mode = sharp\n";
        std::ofstream(game + "/kor.cfg") << "# the game's own\nframes = 3\nbogus = 1\nvolume = 300\n"
                                            "scale-mode = fit\nfullscreen\nheadless = yes\n";
    }
    std::string out = kortest::temp_dir() + "/config.txt", err = kortest::temp_dir() + "/errors.txt";
    std::string kor = "XDG_CONFIG_HOME=" + user + " " + KOR_BINARY;
    // --print-config writes each setting as "name = value" with where it came from, then exits 0;
    // the command line's integer overrides both files' scale-mode.
    ASSERT_EQ(kortest::run_command(kor + " --print-config --scale-mode integer " + program + " >" + out +
                                   " 2>" + err),
              0);
    std::string config = read_text(out), errors = read_text(err);
    auto line_of = [&](const std::string& name) {
        // The trailing space keeps "scale" from matching "scale-mode".
        size_t at = config.find(name + " ");
        return at == std::string::npos ? "" : config.substr(at, config.find('\n', at) - at);
    };
    EXPECT_NE(line_of("scale").find("= 2 "), std::string::npos) << line_of("scale");
    EXPECT_NE(line_of("scale").find(user + "/kor/kor.cfg:1"), std::string::npos) << line_of("scale");
    EXPECT_NE(line_of("frames").find("= 3 "), std::string::npos) << line_of("frames");
    EXPECT_NE(line_of("frames").find(game + "/kor.cfg:2"), std::string::npos) << line_of("frames");
    EXPECT_NE(line_of("scale-mode").find("integer"), std::string::npos) << line_of("scale-mode");
    EXPECT_NE(line_of("scale-mode").find("command line"), std::string::npos) << line_of("scale-mode");
    // 300 is rejected, so volume keeps 100; the bare fullscreen line reads as yes.
    EXPECT_NE(line_of("volume").find("100"), std::string::npos) << line_of("volume");
    EXPECT_NE(line_of("fullscreen").find("yes"), std::string::npos) << line_of("fullscreen");
    EXPECT_NE(errors.find(game + "/kor.cfg:3: unknown setting 'bogus'"), std::string::npos) << errors;
    EXPECT_NE(errors.find(game + "/kor.cfg:4: bad value '300' for volume"), std::string::npos) << errors;

    // The run itself takes them: three frames, headless, from the file.
    EXPECT_EQ(kortest::run_command(kor + " --no-splash --unpaced " + program + " 2>" + err), 26);
    // An unknown command-line option exits with 2.
    EXPECT_EQ(kortest::run_command(kor + " --bogus " + program + " 2>" + err), 2);
}

// ---- scaling ----------------------------------------------------------------

struct ScaleCase {
    // A scale case: mode, game size, the window expected on the desktop and the full-screen
    // placement as x, y, w, h, prescale.
    kor::Options::ScaleMode mode;
    int32_t an, al;
    int32_t window_w, window_h;  // on a 1920 x 1080 desktop
    kor::Placement full;         // in a 1920 x 1080 full screen
};

TEST(Scaling, WindowAndPictureForEachMode) {
    using M = kor::Options::ScaleMode;
    // In these cases the window keeps within 972 rows: 320 x 200 scales by 4 to 1280 x 800 in
    // integer mode, since 5 gives 1000 rows, while fit gives 972 rows and 1555 columns. Full
    // screen, integer takes 5 (1600 x 1000 at 160, 40) and fit fills the 1080 rows, 1728 wide at x
    // 96; sharp's prescale is the whole part of 1080 / 200 = 5.4.
    const ScaleCase cases[] = {
        {M::integer, 320, 200, 1280, 800, {160, 40, 1600, 1000, 1}},
        {M::fit, 320, 200, 1555, 972, {96, 0, 1728, 1080, 1}},
        {M::sharp, 320, 200, 1555, 972, {96, 0, 1728, 1080, 5}},
        {M::integer, 640, 480, 1280, 960, {320, 60, 1280, 960, 1}},
        {M::fit, 640, 480, 1296, 972, {240, 0, 1440, 1080, 1}},
        {M::sharp, 640, 480, 1296, 972, {240, 0, 1440, 1080, 2}},
        {M::fit, 320, 240, 1296, 972, {240, 0, 1440, 1080, 1}},  // 320 x 200 with --aspect
    };
    for (const ScaleCase& c : cases) {
        int32_t w, h;
        kor::window_size(c.mode, 0, c.an, c.al, 1920, 1080, w, h);
        EXPECT_EQ(w, c.window_w) << c.an << "x" << c.al;
        EXPECT_EQ(h, c.window_h) << c.an << "x" << c.al;
        kor::Placement in_window = kor::place_picture(c.mode, c.an, c.al, w, h);
        EXPECT_EQ(in_window.w, w);  // the window fits the picture with no border
        EXPECT_EQ(in_window.h, h);
        kor::Placement p = kor::place_picture(c.mode, c.an, c.al, 1920, 1080);
        EXPECT_EQ((std::array<int32_t, 5>{p.x, p.y, p.w, p.h, p.prescale}),
                  (std::array<int32_t, 5>{c.full.x, c.full.y, c.full.w, c.full.h, c.full.prescale}))
            << c.an << "x" << c.al;
        // A scale of 3 fixes the window width at three times the game's, whatever the mode.
        kor::window_size(c.mode, 3, c.an, c.al, 1920, 1080, w, h);  // --scale wins
        EXPECT_EQ(w, c.an * 3);
    }
}

// ---- snapshots ----------------------------------------------------------------

struct Picture {
    // The image as a 32-bit ARGB surface, or null if the file could not be loaded.
    SDL_Surface* s;
    explicit Picture(const std::string& path) : s(IMG_Load(path.c_str())) {
        if (s) {
            SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_FreeSurface(s);
            s = argb;
        }
    }
    ~Picture() {
        if (s) SDL_FreeSurface(s);
    }
    uint32_t at(int x, int y) const {
        // pitch is in bytes, so pitch / 4 is a row's length in pixels.
        return static_cast<const uint32_t*>(s->pixels)[y * s->pitch / 4 + x];
    }
};

// Ctrl+Alt+P writes the first free SNAP%04d.PNG with the colours on screen,
// at the game's size or at the window's.
TEST(Snapshots, PngAtTheGamesSizeOrTheWindows) {
    // The program raises k from 1 to 200, calling put_pixel for each before its first frame, then
    // only shows frames.
    std::string program = kortest::write_temp("stripes.kor", kortest::assemble(R"(
.global k
program main
  npar 0
  priv
loop:
  push k
  pushg k
  push 1
  add
  asipop
  pushg k
  push 7
  pushg k
  funp put_pixel
  pushg k
  push 200
  lt
  jpf shown
  jmp loop
shown:
  frame
  jmp shown
)"));
    // Ctrl, Alt and P go down on frame 3.
    std::ofstream(kortest::temp_dir() + "/keys.txt") << "3 down lctrl\n3 down lalt\n3 down p\n";
    struct Case {
        std::string options;
        int w, h;
    } cases[] = {{"", 320, 200}, {"--scale 2 --snapshot-window", 640, 400}};
    for (const Case& c : cases) {
        std::string dir = make_dir(c.w == 320 ? "small" : "large");
        // Runs in its own directory, where the snapshot and the dump of frame 3 are written.
        std::string run = "cd " + dir + " && " + KOR_BINARY + " --headless --no-splash --unpaced --frames 4 " +
                          "--snapshot-png --dump-frame 3:frame.png --input ../keys.txt " + c.options + " " +
                          program;
        ASSERT_EQ(kortest::run_command(run), 26);
        Picture snap(dir + "/SNAP0000.PNG"), frame(dir + "/frame.png");
        ASSERT_TRUE(snap.s && frame.s) << c.options;
        EXPECT_EQ(snap.s->w, c.w);
        EXPECT_EQ(snap.s->h, c.h);
        // k is the scale, 1 or 2; each game pixel covers a k x k block, whose right column is
        // compared with the dumped frame.
        int k = c.w / 320;
        for (int x = 0; x < 320; x += 7)
            for (int y = 0; y < 200; y += 5) ASSERT_EQ(snap.at(x * k + k - 1, y * k), frame.at(x, y)) << x << "," << y;
        EXPECT_NE(frame.at(7, 7), frame.at(8, 7));  // something was drawn
    }
}

// ---- game pads ------------------------------------------------------------------

// Every frame: the joystick's axis 0 and button 2, the key table's Space,
// Left and Ctrl, ascii and joy_status.
const char* pad_watcher = R"(
.global axis0
.global button2
.global space
.global left
.global ctrl
.global typed
.global pad_state
program main
  npar 0
  priv
loop:
  push axis0
  push 0
  fun get_joy_position
  asipop
  push button2
  push 2
  fun get_joy_button
  asipop
  push space
  push 57
  fun key
  asipop
  push left
  push 75
  fun key
  asipop
  push ctrl
  push 29
  fun key
  asipop
  push typed
  pushg ascii
  asipop
  push pad_state
  pushg joy_status
  asipop
  frame
  jmp loop
)";

// A pad case: the input script, --pad-keys, and the six globals expected after three frames.
struct PadCase {
    const char* script;
    const char* keys;  // --pad-keys
    int32_t axis0, button2, space, left, ctrl, typed;
};

TEST(Pads, DriveTheJoystickAndPressKeys) {
    // By the cases: button x presses Space with ascii 32; the d-pad's left sets axis 0 to -327
    // and, with a, presses Left and Ctrl; stick values are divided by 100, and -20000 presses Left
    // while -10000 does not. With --pad-keys=no only the joystick moves.
    const PadCase cases[] = {
        {"3 pad-down x\n", "yes", 0, 1, 1, 0, 0, 32},
        {"3 pad-down dpleft\n3 pad-down a\n", "yes", -327, 0, 0, 1, 1, 0},
        {"2 pad-axis leftx -20000\n3 pad-axis lefty 100\n", "yes", -200, 0, 0, 1, 0, 0},
        {"2 pad-axis leftx -10000\n", "yes", -100, 0, 0, 0, 0, 0},  // inside the dead half
        {"2 pad-down x\n3 pad-up x\n", "yes", 0, 0, 0, 0, 0, 0},
        {"3 pad-down x\n3 pad-down dpleft\n", "no", -327, 1, 0, 0, 0, 0},
        {"2 pad-down x\n3 pad-remove\n", "yes", 0, 0, 0, 0, 0, 0},
    };
    for (const PadCase& c : cases) {
        // Each case writes its own program and script and runs it for three frames.
        std::string program = kortest::write_temp("pad.kor", kortest::assemble(pad_watcher));
        std::string input = kortest::temp_dir() + "/pad.txt";
        std::ofstream(input) << c.script;
        std::vector<std::string> options = kortest::quiet;
        for (const std::string& o : {std::string("--frames"), std::string("3"), std::string("--input"), input,
                                     std::string("--pad-keys=") + c.keys})
            options.push_back(o);
        ASSERT_EQ(kortest::run_file(program, options), 26);
        // The globals are read in their declaration order.
        EXPECT_EQ(global(0), c.axis0) << c.script;
        EXPECT_EQ(global(1), c.button2) << c.script;
        EXPECT_EQ(global(2), c.space) << c.script;
        EXPECT_EQ(global(3), c.left) << c.script;
        EXPECT_EQ(global(4), c.ctrl) << c.script;
        EXPECT_EQ(global(5), c.typed) << c.script;
        EXPECT_EQ(global(6), 1) << c.script;  // a pad was plugged in
    }
}

// ---- pausing ------------------------------------------------------------------

// The frame and the timer at which the game first sees key A.
const char* waiter = R"(
.global frames
.global seen
.global timer_then
program main
  npar 0
  priv
loop:
  push frames
  inc
  pop
  pushg seen
  push 0
  eq
  jpf next
  push 30
  fun key
  jpf next
  push seen
  pushg frames
  asipop
  push timer_then
  pushg timer
  asipop
next:
  frame
  jmp loop
)";

TEST(Pausing, TheGameStandsStillWhileTheWindowIsAway) {
    std::string program = kortest::write_temp("waiter.kor", kortest::assemble(waiter));
    std::string input = kortest::temp_dir() + "/away.txt";
    // Focus goes away on frame 3, returns on 10, and A goes down on 12.
    std::ofstream(input) << "3 focus-lost\n10 focus-gained\n12 down a\n";
    for (bool pause : {false, true}) {
        std::vector<std::string> options = kortest::quiet;
        for (const std::string& o : {std::string("--frames"), std::string("20"), std::string("--input"), input,
                                     std::string(pause ? "--pause-unfocused" : "--pause-unfocused=no")})
            options.push_back(o);
        ASSERT_EQ(kortest::run_file(program, options), 26);
        // Paused, the seven script frames 4..10 pass without the game.
        int32_t seen = pause ? 5 : 12;
        // The timer follows: seen 5 gives 4 * 100 / 24 = 16, seen 12 gives 11 * 100 / 24 = 45.
        EXPECT_EQ(global(1), seen) << pause;
        EXPECT_EQ(global(2), (seen - 1) * 100 / 24) << pause;  // the clock only counts game frames
    }
}

}  // namespace
