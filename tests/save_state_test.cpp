// Save states: a run loaded from a state goes on exactly as the run it was
// saved from (frames, files, status), a state that does not belong to the
// program or is damaged is refused and changes nothing, and rewinding
// gives back the frames that were shown.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "core/mem.h"
#include "core/options.h"
#include "engine/frame.h"
#include "engine/save_state.h"
#include "lib/files.h"
#include "platform/keyboard.h"
#include "render/texts.h"
#include "tests/harness.h"

using namespace kor;

namespace {

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Frame number -> hash, from a frame log.
std::map<long, std::string> read_log(const std::string& path) {
    std::map<long, std::string> frames;
    std::ifstream in(path);
    long n;
    std::string hash;
    while (in >> n >> hash) frames[n] = hash;
    return frames;
}

std::string shell_quote(const std::string& s) { return "'" + s + "'"; }

// Runs the kor binary on an example from the examples folder.
int run_example(const std::string& game, const std::string& options) {
    std::string command = "cd " + shell_quote(KOR_EXAMPLES) + " && " + KOR_BINARY +
                          " --headless --no-splash --unpaced --quiet " + options + " " + game + " 2>&1";
    return kortest::run_command(command);
}

struct ExampleCase {
    const char* game;
    const char* keys;  // an input script, or ""
};

// The test of record: for each example game, a state saved at frame 100
// and loaded into a new run gives the next 300 frames of the first run.
TEST(SaveState, ExampleGamesGoOnExactlyFromAState) {
    const ExampleCase cases[] = {
        {"demo.kor", "60 down right\n130 up right\n140 down up\n180 up up\n"},  // keys held across the save
        {"texts.kor", ""},
        {"windows.kor", "90 down up\n150 up up\n"},
        {"mode8.kor", "80 down up\n120 down left\n160 up left\n200 up up\n"},
    };
    std::string dir = kortest::temp_dir();
    for (const ExampleCase& c : cases) {
        SCOPED_TRACE(c.game);
        std::string keys = dir + "/keys.txt", state = dir + "/at100.state";
        std::ofstream(keys) << c.keys;
        std::string common = "--frames 400 --input " + shell_quote(keys);
        ASSERT_EQ(run_example(c.game, common + " --save-state 100:" + shell_quote(state) + " --frame-log " +
                                          shell_quote(dir + "/first.log")),
                  26);
        ASSERT_EQ(run_example(c.game, common + " --load-state " + shell_quote(state) + " --frame-log " +
                                          shell_quote(dir + "/resumed.log")),
                  26);
        std::map<long, std::string> first = read_log(dir + "/first.log"), resumed = read_log(dir + "/resumed.log");
        ASSERT_EQ(first.size(), 400u);
        ASSERT_EQ(resumed.size(), 300u);
        EXPECT_EQ(resumed.begin()->first, 101);
        for (const auto& [frame, hash] : resumed) EXPECT_EQ(hash, first[frame]) << "frame " << frame;
    }
}

// A process whose function waits at a frame point, the random generator, a
// memory block and a file written every frame: the resumed run ends with
// the same memory and writes the rest of the file where the first left it.
constexpr const char* writer = R"(
.global handle
.global block
.global total
.global word
program main
  npar 0
  push handle
  push "out.dat"
  push "w"
  fun fopen
  asipop
  push block
  push 16
  fun malloc
  asipop
  call worker
  pop
loop:
  push word
  inc
  pop
  push word
  push 1
  pushg handle
  funp fwrite
  frame
  jmp loop
process worker
  npar 0
again:
  call step
  pop
  jmp again
function step
  npar 0
  push total
  push 0
  push 1000
  fun rand
  addasi
  pop
  pushg block
  addc 3
  pushg total
  asipop
  frame
  push 0
  retv
)";

TEST(SaveState, FunctionsWaitingAndOpenFilesGoOn) {
    std::string dir = kortest::temp_dir() + "/writer";
    std::filesystem::create_directories(dir);
    std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    std::string program = kortest::write_temp("writer.kor", kortest::assemble(writer));
    std::vector<std::string> first = kortest::quiet, resumed = kortest::quiet;
    first.insert(first.end(), {"--frames", "40", "--save-state", "20:" + dir + "/at20.state"});
    ASSERT_EQ(kortest::run_file(program, first), 26);
    init_files();  // what the run left open is written out
    std::vector<int32_t> first_mem(mem, mem + imem_max);
    std::vector<uint8_t> first_file = read_bytes(dir + "/out.dat");
    ASSERT_EQ(first_file.size(), 40u * 4);

    // The file as it was at the save, and more after it that the resumed
    // run must write over.
    std::vector<uint8_t> changed(first_file.size(), 0xEE);
    std::copy(first_file.begin(), first_file.begin() + 20 * 4, changed.begin());
    std::ofstream(dir + "/out.dat", std::ios::binary).write(reinterpret_cast<const char*>(changed.data()),
                                                           static_cast<std::streamsize>(changed.size()));
    resumed.insert(resumed.end(), {"--frames", "40", "--load-state", dir + "/at20.state"});
    ASSERT_EQ(kortest::run_file(program, resumed), 26);
    init_files();
    std::filesystem::current_path(cwd);
    EXPECT_EQ(read_bytes(dir + "/out.dat"), first_file);
    EXPECT_EQ(std::vector<int32_t>(mem, mem + imem_max), first_mem);
    EXPECT_NE(kortest::global(2), 0) << "the function ran and drew numbers";
}

// ---- refusals -------------------------------------------------------------------

constexpr const char* shower = R"(
.global counter
program main
  npar 0
  push4 0, 160, 100, 4
  push counter
  funp write_int
loop:
  push counter
  push 0
  push 99
  fun rand
  asipop
  frame
  jmp loop
)";

std::vector<uint8_t> good_state;

void refusals_after_start() {
    reset_state_player();
    std::vector<uint8_t> before = state_sections();
    auto refused = [&](std::vector<uint8_t> file, const std::string& reason) {
        std::string why;
        EXPECT_FALSE(load_state(file, why));
        EXPECT_NE(why.find(reason), std::string::npos) << why;
        EXPECT_EQ(state_sections(), before) << reason << ": nothing may change";
    };
    ASSERT_GT(good_state.size(), 40u);
    std::vector<uint8_t> other = good_state;
    other[12] ^= 1;  // the program's checksum
    refused(other, "another program");
    other = good_state;
    other[8] ^= 2;  // the version
    refused(other, "another version");
    refused({'h', 'e', 'l', 'l', 'o'}, "not a save state");
    for (size_t cut : {size_t{30}, size_t{35}, good_state.size() / 2, good_state.size() - 1})
        refused(std::vector<uint8_t>(good_state.begin(), good_state.begin() + static_cast<long>(cut)), "damaged");
    other = good_state;
    other[other.size() / 2] ^= 0x10;
    refused(other, "damaged");

    // Sections that pass the file's checks but not a room's: a text with an
    // alignment no painter knows, and a section cut short.
    std::vector<uint8_t> sections = state_sections();
    std::string why;
    auto find_section = [&](const char* tag) {
        for (size_t at = 0; at + 8 <= sections.size();) {
            uint32_t len;
            std::memcpy(&len, sections.data() + at + 4, 4);
            if (std::memcmp(sections.data() + at, tag, 4) == 0) return at;
            at += 8 + len;
        }
        return sections.size();
    };
    size_t text = find_section("TEXT");
    ASSERT_LT(text, sections.size());
    std::vector<uint8_t> bad = sections;
    // Slot 1's alignment: the fields before it, slot 0 (record and font number).
    size_t slot1 = text + 8 + sizeof(Texto) + 8;
    int32_t alignment = 99;
    std::memcpy(bad.data() + slot1 + offsetof(Texto, alignment), &alignment, 4);
    EXPECT_FALSE(load_state_sections(bad, why));
    EXPECT_NE(why.find("TEXT"), std::string::npos) << why;
    EXPECT_EQ(state_sections(), before);
    bad = sections;
    bad.resize(find_section("FONT") + 20);
    EXPECT_FALSE(load_state_sections(bad, why));
    EXPECT_EQ(state_sections(), before);

    // After all that, the good state still loads.
    EXPECT_TRUE(load_state(good_state, why)) << why;
    EXPECT_EQ(frame_count, 5);
}

TEST(SaveState, StatesOfOtherProgramsAndDamagedOnesAreRefused) {
    std::string state = kortest::temp_dir() + "/at5.state";
    std::string program = kortest::write_temp("shower.kor", kortest::assemble(shower));
    std::vector<std::string> options = kortest::quiet;
    options.insert(options.end(), {"--frames", "8", "--save-state", "5:" + state});
    ASSERT_EQ(kortest::run_file(program, options), 26);
    good_state = read_bytes(state);
    EXPECT_EQ(kortest::run_source_started(shower, 10, refusals_after_start), 26);

    // A state of another program, given on the command line, stops the run
    // with its reason before the first frame.
    std::string other = kortest::write_temp("other.kor", kortest::assemble(std::string(shower) + "\n.global more\n"));
    std::string command = std::string(KOR_BINARY) + " --headless --no-splash --unpaced --frames 3 --load-state " +
                          shell_quote(state) + " " + shell_quote(other) + " 2>" +
                          shell_quote(kortest::temp_dir() + "/err.txt");
    EXPECT_EQ(kortest::run_command(command), 26);
    std::stringstream err;
    err << std::ifstream(kortest::temp_dir() + "/err.txt").rdbuf();
    EXPECT_NE(err.str().find("made by another program"), std::string::npos) << err.str();
}

// ---- the player's keys -------------------------------------------------------------

// Right Alt+F1 saves slot 1 after frame 10, right Alt+1 loads it after
// frame 20; the game never sees F1 or the digit.
TEST(SaveState, SlotKeysSaveAndLoadWithoutTheGameSeeingThem) {
    const char* source = R"(
.global f1_seen
.global digit_seen
program main
  npar 0
loop:
  push f1_seen
  push 59
  fun key
  orasi
  pop
  push digit_seen
  pushg ascii
  push '1'
  eq
  orasi
  pop
  frame
  jmp loop
)";
    std::string dir = kortest::temp_dir() + "/data";
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    std::string keys = kortest::temp_dir() + "/slot-keys.txt", log = kortest::temp_dir() + "/slots.log";
    std::ofstream(keys) << "10 down ralt\n10 down f1\n11 up f1\n20 down digit1\n21 up digit1\n21 up ralt\n";
    std::string program = kortest::write_temp("slots.kor", kortest::assemble(source));
    std::vector<std::string> options = kortest::quiet;
    options.insert(options.end(), {"--frames", "40", "--input", keys, "--frame-log", log});
    EXPECT_EQ(kortest::run_file(program, options), 26);
    unsetenv("XDG_DATA_HOME");
    char key[16];
    std::snprintf(key, sizeof key, "%08x", program_checksum);
    EXPECT_TRUE(std::filesystem::exists(dir + "/kor/states/" + key + "/slot1.state"));
    EXPECT_EQ(kortest::global(0), 0) << "F1 reached the game";
    EXPECT_EQ(kortest::global(1), 0) << "the digit reached the game";
    std::vector<long> order;
    std::ifstream in(log);
    long n;
    std::string hash;
    while (in >> n >> hash) order.push_back(n);
    ASSERT_EQ(order.size(), 20u + 30u) << "frames 1..20, then 11..40 again";
    EXPECT_EQ(order[20], 11);
}

// ---- rewind -----------------------------------------------------------------------

int rewind_steps;
int64_t last_frame;

// Holds the rewind key from frame 100 for six steps back.
void hold_rewind() {
    if (frame_count == 100 && rewind_steps == 0) state_keys.rewind = true;
    if (frame_count < last_frame && ++rewind_steps == 6) state_keys.rewind = false;
    last_frame = frame_count;
}

void rewind_after_start() {
    reset_state_player();
    opt.rewind = true;
    opt.rewind_every = 10;
    opt.frame_log = kortest::temp_dir() + "/rewind.log";
    rewind_steps = 0;
    last_frame = 0;
    painters.mode8 = hold_rewind;
}

TEST(SaveState, RewindGivesBackTheFramesShown) {
    const std::string dir = std::string(KOR_EXAMPLES);
    std::ifstream in(std::string(KOR_TEST_DATA) + "/../../examples/windows.kasm");
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(source.empty());
    std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    int rc = kortest::run_source_started(source, 130, rewind_after_start);
    std::filesystem::current_path(cwd);
    EXPECT_EQ(rc, 26);
    EXPECT_EQ(rewind_steps, 6);
    // Frames 1..100, then back at 91, 81, ... 51, then on from 41: each
    // frame shown again is the frame shown the first time.
    std::ifstream log(kortest::temp_dir() + "/rewind.log");
    std::map<long, std::string> seen;
    std::vector<long> order;
    long n;
    std::string hash;
    int repeated = 0;
    while (log >> n >> hash) {
        order.push_back(n);
        auto [at, fresh] = seen.emplace(n, hash);
        if (!fresh) {
            repeated++;
            EXPECT_EQ(hash, at->second) << "frame " << n;
        }
    }
    EXPECT_EQ(std::vector<long>(order.begin() + 100, order.begin() + 106),
              (std::vector<long>{91, 81, 71, 61, 51, 41}));
    EXPECT_EQ(repeated, 5 + 60);
}

}  // namespace
