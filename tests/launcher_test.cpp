// Loading program files: memory sizing, arguments, packaged games, and
// every kind of broken file ending the run with status 26.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/launcher.h"
#include "core/mem.h"
#include "tests/harness.h"
#include "tools/asm/asm.h"

using kortest::global;

namespace {

// A program that records that it ran.
const char* ran_source = R"(
.global ran
program main
  npar 0
  push ran
  push 1
  asipop
  ret
)";

kasm::Program parse(const std::vector<uint8_t>& file) {
    kasm::Program p;
    std::string error;
    EXPECT_TRUE(kasm::read_program(file, p, error)) << error;
    return p;
}

TEST(Launcher, MemorySizing) {
    // Each row gives four header words and the two sizes the launcher should derive from them. In
    // the rows, private plus public is rounded up to even: 0 + 45 gives 46, and 2 + 45 gives 48.
    // With 10 processes the memory is 11 records of 48, plus the image end, plus 2: 528 + 3000 + 2
    // = 3530. A process count of 0 is sized as 129 records and never goes below 0x80000. No row
    // goes above 0x200000.
    struct Row {
        int32_t private_len, public_len, max_processes, image_end;
        int64_t iloc_len, imem_max;
    } rows[] = {
        {0, 45, 0, 3000, 46, 0x80000},                       // small image: the floor
        {1, 45, 0, 3000, 46, 0x80000},
        {2, 45, 10, 3000, 48, 48 + 10 * 48 + 3000 + 2},       // odd sum made even
        {0, 46, 3, 5001, 46, 46 + 3 * 46 + 5001 + 2},
        {0, 46, 0, 0x7FFFF - 129 * 46 - 2, 46, 0x80000},      // exactly at the floor
        {0, 46, 0, 0x7FFFF - 129 * 46 - 1, 46, 0x80000},      // just above it
        {0, 46, 0, 0x100000, 46, 0x100000 + 129 * 46 + 2},
        {0, 46, 0, 0x300000, 46, 0x200000},                   // the cap
    };
    for (const Row& r : rows) {
        // Header words that the row does not set stay zero, so only the four named fields affect
        // the result.
        int32_t h[10] = {};
        h[kor::h_private_len] = r.private_len;
        h[kor::h_public_len] = r.public_len;
        h[kor::h_max_processes] = r.max_processes;
        h[kor::h_image_end] = r.image_end;
        // Streaming the image end labels a failure with its row, since it differs in most rows.
        EXPECT_EQ(kor::iloc_len_for(h), r.iloc_len) << r.image_end;
        EXPECT_EQ(kor::imem_max_for(h), r.imem_max) << r.image_end;
    }
}

TEST(Launcher, LaysOutRootAndMainRecords) {
    // An even image end is made odd, so records start at odd indexes.
    kasm::Program p = parse(kortest::assemble(R"(
.global ran
.private pad
program main
  npar 0
  push ran
  push 1
  asipop
l:
  frame
  jmp l
)"));
    // An odd image end is rounded up to the next even value; an even one stays as it is. This
    // forces the launcher's own even-to-odd adjustment to run.
    p.header[kor::h_image_end] += p.header[kor::h_image_end] & 1 ? 1 : 0;
    // The image is resized to follow the new end, and its size word is recomputed in bytes, four
    // per 32-bit word. The header and the stream must agree, or the load fails.
    p.image.resize(p.header[kor::h_image_end] - 9);
    p.header[kor::h_image_size] = static_cast<int32_t>(p.image.size() * 4);
    ASSERT_EQ(p.header[kor::h_image_end] % 2, 0);
    std::string path = kortest::write_temp("even.kor", kasm::write_program(p.header, p.image));
    // The program loops on frame, so it would never stop; limiting the run to one frame ends it
    // with status 26 after main has set ran.
    std::vector<std::string> one_frame = kortest::quiet;
    one_frame.insert(one_frame.end(), {"--frames", "1"});
    ASSERT_EQ(kortest::run_file(path, one_frame), 26);
    EXPECT_EQ(global(0), 1);
    EXPECT_EQ(kor::iloc_len, 46);  // 45 public + 1 private
    // The root record starts right after the image end, and is odd because that end was made even.
    EXPECT_EQ(kor::id_init, p.header[kor::h_image_end] + 1);
    // Main's record follows the root record, one record length (46 words) later.
    EXPECT_EQ(kor::id_start, kor::id_init + 46);
    // The root and main records are linked both ways, through the root's _son and main's _father
    // fields.
    EXPECT_EQ(kor::mem[kor::id_init + kor::_son], kor::id_start);
    EXPECT_EQ(kor::mem[kor::id_start + kor::_father], kor::id_init);
    // The launcher puts -1 into the _box_x1 field of the iloc record.
    EXPECT_EQ(kor::mem[kor::iloc + kor::_box_x1], -1);
    // Each of the four null strings is preceded by a word holding strbuf_marker.
    for (int k = 0; k < 4; k++) EXPECT_EQ(kor::mem[kor::nullstring[k] - 1], kor::strbuf_marker);
}

TEST(Launcher, CopiesAtMostTenArguments) {
    std::string path = kortest::write_temp("args.kor", kortest::assemble(ran_source));
    std::vector<std::string> args;
    // Eleven arguments are passed; with the program path first, that is twelve, and only ten slots
    // exist.
    for (int k = 1; k <= 11; k++) args.push_back("arg" + std::to_string(k));
    ASSERT_EQ(kortest::run_file(path, kortest::quiet, args), 26);
    // The ten slots hold the path followed by arg1 to arg9, so arg10 and arg11 are dropped.
    EXPECT_EQ(kor::mem[kor::g_argc], 10);
    EXPECT_STREQ(kor::mem_str(kor::mem[kor::g_argv]), path.c_str());  // the program path first
    EXPECT_STREQ(kor::mem_str(kor::mem[kor::g_argv + 9]), "arg9");

    // The same file runs again with two arguments, to check that slots left over from the previous
    // run are cleared.
    ASSERT_EQ(kortest::run_file(path, kortest::quiet, {"one", "two"}), 26);
    EXPECT_EQ(kor::mem[kor::g_argc], 3);
    EXPECT_STREQ(kor::mem_str(kor::mem[kor::g_argv + 2]), "two");
    // Slots past argc read 0, not stale pointers from the eleven-argument run.
    for (int k = 3; k < 10; k++) EXPECT_EQ(kor::mem[kor::g_argv + k], 0);
    // Argument strings are stored past program memory, starting at imem_max + args_offset.
    EXPECT_EQ(kor::mem[kor::g_argv], kor::imem_max + kor::args_offset);
}

TEST(Launcher, LongArgumentsAreClippedToTheirArea) {
    std::string path = kortest::write_temp("long.kor", kortest::assemble(ran_source));
    // There are nine arguments of 300 characters each, ten strings with the path, so together they
    // need more room than the argument area has.
    std::vector<std::string> args(9, std::string(300, 'x'));
    ASSERT_EQ(kortest::run_file(path, kortest::quiet, args), 26);
    // This is one word past the last word of the argument area.
    int32_t end = kor::imem_max + kor::args_offset + kor::args_words;
    for (int k = 0; k < 10; k++) {
        int32_t s = kor::mem[kor::g_argv + k];
        EXPECT_LT(s, end);
        // Each string must start inside the area and end by its last word, whatever its length;
        // strlen / 4 is the string's length in words.
        EXPECT_LE(s + static_cast<int32_t>(std::strlen(kor::mem_str(s))) / 4, end);
    }
    // The last word of the area stays 0, so a clipped final string is still terminated.
    EXPECT_EQ(kor::mem[end - 1], 0);
}

TEST(Launcher, BigStubLoads) {
    kasm::Program p = parse(kortest::assemble(ran_source));
    // The file is written with a stub value of 0x90 instead of the default; the loader must still
    // find the header and run the program.
    std::string path = kortest::write_temp("big.kor", kasm::write_program(p.header, p.image, 0x90));
    ASSERT_EQ(kortest::run_file(path), 26);
    EXPECT_EQ(global(0), 1);
}

TEST(Launcher, NoProgramStopsAtOnce) {
    char a0[] = "kor", a1[] = "--headless";
    // There is no program path, only an engine flag, so the launcher has nothing to load.
    char* argv[] = {a0, a1, nullptr};
    EXPECT_EQ(kor::kor_main(2, argv), 26);
}

TEST(Launcher, BrokenProgramFilesStopWithStatus26) {
    kasm::Program good = parse(kortest::assemble(ran_source));
    std::vector<uint8_t> valid = kasm::write_program(good.header, good.image);
    // Each broken file starts from a copy of the good program with one header word changed, and is
    // written out again. The rest of the file stays valid, so the change alone decides the
    // failure.
    auto with = [&](auto change) {
        kasm::Program p = good;
        change(p);
        return kasm::write_program(p.header, p.image);
    };
    std::vector<uint8_t> garbage_zlib = valid;
    // Every byte from this offset to the end is XORed with 0x5A, so the leading bytes stay as
    // written and the tail is scrambled.
    for (size_t k = 602 + 40 + 2; k < garbage_zlib.size(); k++) garbage_zlib[k] ^= 0x5A;
    std::vector<uint8_t> bad_stub = valid;
    // One byte of the stub is replaced with a character the loader does not accept.
    bad_stub[2] = 'x';

    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"empty", {}},
        {"shorter than the stub", std::vector<uint8_t>(valid.begin(), valid.begin() + 100)},
        {"header cut", std::vector<uint8_t>(valid.begin(), valid.begin() + 602 + 20)},
        {"unknown stub byte", bad_stub},
        {"zlib cut", std::vector<uint8_t>(valid.begin(), valid.end() - 8)},
        {"zlib garbage", garbage_zlib},
        {"negative private length", with([](kasm::Program& p) { p.header[5] = -1; })},
        {"negative public length", with([](kasm::Program& p) { p.header[6] = -100; })},
        {"absurd process count", with([](kasm::Program& p) { p.header[3] = 0x40000000; })},
        {"negative image end", with([](kasm::Program& p) { p.header[8] = -7; })},
        {"negative image size", with([](kasm::Program& p) { p.header[9] = -4; })},
        {"image size past memory", with([](kasm::Program& p) { p.header[9] = 0x7FFFFFF0; })},
        {"inflates to more", with([](kasm::Program& p) { p.header[9] -= 8; })},
        {"inflates to fewer", with([](kasm::Program& p) { p.header[9] += 8; })},
        {"flags remainder 2", with([](kasm::Program& p) { p.header[0] = 2; })},
        {"flags remainder above 1 with known bits", with([](kasm::Program& p) { p.header[0] = 0x683; })},
    };
    // Every case reuses the same temp name, so each write replaces the previous file.
    for (const Case& c : cases) {
        std::string path = kortest::write_temp("broken.kor", c.file);
        EXPECT_EQ(kortest::run_file(path, {"--headless", "--unpaced", "--no-splash"}), 26) << c.name;
    }
    // A path that does not exist stops the run in the same way as a damaged file.
    EXPECT_EQ(kortest::run_file(kortest::temp_dir() + "/missing.kor"), 26);

    // Flags 0x681 are trace, ignore errors and demo with remainder 1: it runs.
    std::string path = kortest::write_temp("flags.kor", with([](kasm::Program& p) { p.header[0] = 0x681; }));
    // Status 26 is the normal stop here too, so the run itself does not show success; global 0 and
    // the demo flag show that the program ran.
    ASSERT_EQ(kortest::run_file(path), 26);
    EXPECT_EQ(global(0), 1);
    EXPECT_TRUE(kor::demo);
}

// A game appended to the engine runs by itself, with or without arguments.
TEST(Launcher, PackagedExecutable) {
    // The engine binary is read whole, and the game is appended to a copy of it.
    std::ifstream engine(KOR_BINARY, std::ios::binary);
    std::vector<uint8_t> game(std::istreambuf_iterator<char>(engine), {});
    ASSERT_FALSE(game.empty());
    std::vector<uint8_t> program = kortest::assemble(R"(
program main
  npar 0
  push 0
  pushg argc
  fun exit
)");
    // The trailer follows the program: its size as four little-endian bytes, four zero bytes, then
    // 'D' 'X'.
    game.insert(game.end(), program.begin(), program.end());
    uint32_t p = static_cast<uint32_t>(program.size());
    for (int k = 0; k < 4; k++) game.push_back(static_cast<uint8_t>(p >> (8 * k)));
    for (int k = 0; k < 4; k++) game.push_back(0);
    game.push_back('D');
    game.push_back('X');
    std::string path = kortest::write_temp("game", game);
    // The file is made executable, so that the shell can start it directly.
    chmod(path.c_str(), 0755);
    std::string run = path + " --headless --no-splash --unpaced";
    // The game exits with argc as its status, so the status shows how many arguments reached it.
    EXPECT_EQ(kortest::run_command(run), 0);             // no arguments: argc 0
    EXPECT_EQ(kortest::run_command(run + " a b c"), 3);  // its own program, with ours
}

// A run that stops on an error says why in one line, unless it is quiet;
// the exit status stays 26 either way.
TEST(Launcher, StopsSayWhy) {
    // This three-byte file is rejected as not a compiled program.
    std::string bad = kortest::write_temp("bad.kor", {'M', 'Z', 'x'});
    std::vector<uint8_t> program = kortest::assemble(R"(
program main
    npar 0
    priv
    push 200
    fun key             ; no key 200: run-time error 101
    pop
    ret
)");
    std::string failing = kortest::write_temp("failing.kor", program);
    program.resize(program.size() - 4);  // the image stream loses its end
    std::string damaged = kortest::write_temp("damaged.kor", program);
    // The standard error of each run is redirected into this file, which each run overwrites.
    std::string out = kortest::temp_dir() + "/why.txt";
    struct Case {
        std::string args, expect;
    } cases[] = {
        {"", "no program given, and none found in resources/EXEC.EXE or appended to the engine (see --help)"},
        {bad, "not a compiled program"},
        {damaged, "program image is corrupt"},
        {failing, "run-time error"},
    };
    for (const Case& c : cases) {
        std::string run = std::string(KOR_BINARY) + " --headless --no-splash --unpaced ";
        // With empty args, the engine starts with no program at all.
        EXPECT_EQ(kortest::run_command(run + c.args + " 2>" + out), 26) << c.args;
        std::ifstream in(out);
        std::string line;
        std::getline(in, line);
        // The first line must begin with "kor: ", followed by the reason.
        EXPECT_EQ(line.rfind("kor: ", 0), 0u) << line;
        EXPECT_NE(line.find(c.expect), std::string::npos) << line;
        // With --quiet, the same stop leaves the error file empty, and peek at its start returns
        // EOF.
        EXPECT_EQ(kortest::run_command(run + "--quiet " + c.args + " 2>" + out), 26) << c.args;
        EXPECT_EQ(std::ifstream(out).peek(), EOF) << c.args;
    }
}

}  // namespace
