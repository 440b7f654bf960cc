// The file family: stream handles and their unit arithmetic, save and
// load, directory listings, directories, and memory blocks addressed like
// mem. Every range a program names must stay inside its memory or one
// block, whatever the counts and unit sizes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <filesystem>
#include <string>

#include "core/mem.h"
#include "lib/files.h"
#include "tests/builtin_calls.h"
#include "tests/gfx_fixtures.h"
#include "tests/scratch_dir.h"

using namespace kor;
using callstest::call;
using callstest::raises;
using callstest::put_text;

namespace {

enum : int {
    b_save = 34, b_load = 35, b_fopen = 122, b_fclose = 123, b_fread = 124, b_fwrite = 125,
    b_fseek = 126, b_ftell = 127, b_filelength = 128, b_get_dirinfo = 130, b_get_fileinfo = 131,
    b_chdir = 134, b_mkdir = 135, b_remove = 136, b_malloc = 156, b_free = 157,
};

// Word indexes of a few texts and a data area in the bare storage.
constexpr int32_t name_a = 6000, name_b = 6100, mode_r = 6200, mode_w = 6210, data = 3000;

struct Files : ::testing::Test {
    ScratchDir dir;
    void SetUp() override {
        callstest::fresh_engine();
        put_text(mode_r, "r");
        put_text(mode_w, "w");
    }
    void TearDown() override { init_files(); }
    int32_t open(const std::string& name, int32_t mode) { return call(b_fopen, {put_text(name_a, name), mode}); }
};

// Handles are odd, the lowest free slot first; "b" is the engine's to add.
TEST(FileProgram, HandlesAndModes) {
    ScratchDir dir;
    using gfxtest::call;
    std::string body = call(0, "fopen", {"\"a.dat\"", "\"w\""}) + call(1, "fopen", {"\"b.dat\"", "\"w\""}) +
                       call(2, "fopen", {"\"c.dat\"", "\"w+\""}) + call(3, "fclose", {"3"}) +
                       call(4, "fopen", {"\"d.dat\"", "\"a\""}) + call(5, "fclose", {"0"}) +
                       call(6, "fopen", {"\"a.dat\"", "\"r\""});
    gfxtest::run_body(body);
    ASSERT_TRUE(gfxtest::reached());
    EXPECT_EQ(gfxtest::r(0), 1);
    EXPECT_EQ(gfxtest::r(1), 3);
    EXPECT_EQ(gfxtest::r(2), 5);
    EXPECT_EQ(gfxtest::r(3), 1);
    EXPECT_EQ(gfxtest::r(4), 3);
    EXPECT_EQ(gfxtest::r(5), 0);
    EXPECT_EQ(gfxtest::r(6), 1);  // every slot free again after fclose(0)

    // "rb" stops the run with 166; ignoring it gives 0 and opens nothing.
    gfxtest::run_body(call(0, "fopen", {"\"a.dat\"", "\"rb\""}));
    EXPECT_FALSE(gfxtest::reached());
    gfxtest::run_body(gfxtest::ignore(166) + call(0, "fopen", {"\"a.dat\"", "\"rb\""}) +
                      call(1, "fopen", {"\"a.dat\"", "\"r\""}));
    ASSERT_TRUE(gfxtest::reached());
    EXPECT_EQ(gfxtest::r(0), 0);
    EXPECT_EQ(gfxtest::r(1), 1);
}

// A block from malloc is read and written by index like mem, also a text.
TEST(FileProgram, BlocksReadAndWriteLikeMem) {
    using gfxtest::call;
    std::string body = call(0, "malloc", {"10"}) +
                       "  pushg r0\n  addc 3\n  push 77\n  asipop\n"             // [r0 + 3] = 77
                       "  push r1\n  pushg r0\n  addc 3\n  ptr\n  asipop\n"     // r1 = [r0 + 3]
                       "  pushg r0\n  addc 5\n  push \"block\"\n  strasi\n  pop\n"  // text at r0 + 5
                       "  push r2\n  pushg r0\n  addc 5\n  strlen\n  asipop\n"
                       "  push r3\n  pushg r0\n  fun free\n  asipop\n";
    gfxtest::run_body(body);
    ASSERT_TRUE(gfxtest::reached());
    EXPECT_EQ(gfxtest::r(0) & 1, 1);
    EXPECT_GT(gfxtest::r(0), imem_max);
    EXPECT_EQ(gfxtest::r(1), 77);
    EXPECT_EQ(gfxtest::r(2), 5);
    EXPECT_EQ(gfxtest::r(3), 1);
}

TEST_F(Files, OpenFindsTheFileInItsExtensionsFolderAndIgnoringCase) {
    write_file("dat/x.dat", "1");
    write_file("Mixed.TXT", "2");
    EXPECT_EQ(open("x.dat", mode_r), 1);
    EXPECT_EQ(open("mixed.txt", mode_r), 3);
    EXPECT_EQ(open("missing.txt", mode_r), 0);
    EXPECT_EQ(open("dat\\x.dat", mode_r), 5);  // backslashes become slashes, in the program's string too
    EXPECT_STREQ(mem_str(name_a), "dat/x.dat");
}

TEST_F(Files, CloseChecksItsHandle) {
    int32_t h = open("a.dat", mode_w);
    ASSERT_EQ(h, 1);
    EXPECT_EQ(call(b_fclose, {h}), 1);
    EXPECT_TRUE(raises(170, b_fclose, {h}));  // odd and in range, slot empty
    EXPECT_EQ(call(b_fclose, {2}), 0);        // not a handle at all: no error
    EXPECT_EQ(call(b_fclose, {65}), 0);
    for (int32_t bad : {2, 3, 65, -1}) EXPECT_TRUE(raises(170, b_fread, {data, 1, bad})) << bad;
}

// Reads count whole units; a unit read in part is finished with zeros.
TEST_F(Files, ReadCountsUnits) {
    write_file("ten", "ABCDEFGHIJ");
    write_file("eight", "ABCDEFGH");
    int32_t h = open("ten", mode_r);
    M(data + 2) = -1;
    EXPECT_EQ(call(b_fread, {data, 3, h}), 1);
    EXPECT_EQ(M(data + 2), 'I' | 'J' << 8);

    int32_t h8 = open("eight", mode_r);
    int32_t result = -1;
    EXPECT_TRUE(raises(127, b_fread, {data, 3, h8}, &result));
    EXPECT_EQ(result, 0);

    call(b_fseek, {h, 0, 0});
    M(g_unit_size) = 1;
    EXPECT_EQ(call(b_fread, {data, 5, h}), 1);
    M(g_unit_size) = 4;
    EXPECT_EQ(call(b_ftell, {h}), 2);
    EXPECT_EQ(call(b_filelength, {h}), 3);
    EXPECT_EQ(call(b_ftell, {h}), 2);  // where it was
    call(b_fseek, {h, -1, 2});
    EXPECT_EQ(call(b_ftell, {h}), 2);  // byte 6 of 10
    call(b_fseek, {h, 1, 1});
    EXPECT_EQ(call(b_ftell, {h}), 3);

    M(g_unit_size) = 0;  // taken as 1 and stored so
    EXPECT_EQ(call(b_filelength, {h}), 10);
    EXPECT_EQ(M(g_unit_size), 1);
}

TEST_F(Files, WriteThenReadBack) {
    int32_t h = open("out.dat", mode_w);
    M(data) = 0x64636261;
    M(data + 1) = 0x68676665;
    EXPECT_EQ(call(b_fwrite, {data, 2, h}), 1);
    EXPECT_EQ(call(b_fclose, {h}), 1);
    EXPECT_EQ(read_file("out.dat"), "abcdefgh");
    h = open("out.dat", mode_r);
    EXPECT_TRUE(raises(124, b_fwrite, {data, 1, h}));  // opened for reading only
}

// The ranges the file built-ins read into or write from: both ends must be
// valid addresses and every byte must be the program's own memory or one
// block's; the string-buffer marker at imem_max stays.
TEST_F(Files, RangesStayInsideTheProgramOrOneBlock) {
    write_file("big", std::string(64, 'x'));
    int32_t h = open("big", mode_r);
    int32_t w = open("w.dat", mode_w);
    struct Case {
        int32_t unit, at, count, error;
    };
    int32_t top = imem_max;
    const Case cases[] = {
        {4, 0, 1, 125},                // index 0 is never data
        {4, top - 1, 1, 0},            // the last word
        {4, top, 1, 125},              // the marker word: its range passes imem_max
        {1, top - 1, 5, 125},          // the last index checks out, the fifth byte does not
        {3, top - 2, 3, 125},
        {4, data, -1, 125},            // negative counts read nothing
        {4, data, INT32_MIN, 125},
        {4, data, INT32_MAX, 125},     // no overflow into a valid end
        {1 << 30, data, 8, 125},
        {4, top + 5, 1, 125},          // above the program, no block there
    };
    for (const Case& c : cases) {
        M(g_unit_size) = c.unit;
        call(b_fseek, {h, 0, 0});
        int32_t marker = M(imem_max);
        if (c.error == 0) {
            EXPECT_EQ(call(b_fread, {c.at, c.count, h}), 1) << c.at << " " << c.count;
        } else {
            EXPECT_TRUE(raises(c.error, b_fread, {c.at, c.count, h})) << c.unit << " " << c.at << " " << c.count;
            EXPECT_TRUE(raises(122, b_fwrite, {c.at, c.count, w})) << c.unit << " " << c.at << " " << c.count;
        }
        EXPECT_EQ(M(imem_max), marker);
    }
}

TEST_F(Files, BlocksAreValidDataAddresses) {
    write_file("big", std::string(64, 'x'));
    int32_t h = open("big", mode_r);
    int32_t i = call(b_malloc, {10});
    ASSERT_EQ(i & 1, 1);
    EXPECT_TRUE(i > imem_max || i < 0);
    EXPECT_EQ(call(b_fread, {i, 10, h}), 1);
    EXPECT_EQ(M(i + 9), 0x78787878);
    call(b_fseek, {h, 0, 0});
    EXPECT_TRUE(raises(125, b_fread, {i + 11, 10, h}));
    // A second block never starts right after the first one's end.
    int32_t j = call(b_malloc, {10});
    EXPECT_FALSE(capar(i + 11));
    EXPECT_TRUE(capar(j) && capar(j + 10) && !capar(j + 11) && !capar(j - 1));
}

TEST_F(Files, MallocAndFree) {
    int32_t result = -1;
    EXPECT_TRUE(raises(181, b_malloc, {0}, &result));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(raises(181, b_malloc, {-5}));
    // 4n + 7 bytes would wrap in 32 bits: refused as out of memory.
    EXPECT_TRUE(raises(100, b_malloc, {1 << 30}, &result));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(raises(100, b_malloc, {INT32_MAX}));

    int32_t a = call(b_malloc, {3});
    M(a) = 5;
    EXPECT_TRUE(raises(180, b_free, {a + 2}, &result));  // not a block start
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(raises(180, b_free, {0}));
    EXPECT_EQ(call(b_free, {a}), 1);
    EXPECT_EQ(M(a), 0);  // gone: reads 0, writes are dropped
    M(a) = 9;
    EXPECT_EQ(M(a), 0);
    EXPECT_TRUE(raises(180, b_free, {a}));

    for (int k = 0; k < max_blocks; k++) ASSERT_NE(call(b_malloc, {1}), 0);
    EXPECT_TRUE(raises(179, b_malloc, {0}));  // a full table before a bad count
    call(b_free, {kormalloc[7].first});
    int32_t again = call(b_malloc, {2});
    EXPECT_EQ(kormalloc[7].first, again);  // the lowest free entry
    EXPECT_EQ(M(again + 1), 0);            // zeroed
}

TEST_F(Files, SaveAndLoadRoundTrip) {
    for (int k = 0; k < 8; k++) M(data + k) = k * 1000 - 3;
    put_text(name_a, "game.sav");
    EXPECT_EQ(call(b_save, {name_a, data, 8}), name_a);
    EXPECT_EQ(std::filesystem::file_size("game.sav"), 32u);
    for (int k = 0; k < 8; k++) M(data + k) = 0;
    EXPECT_EQ(call(b_load, {name_a, data}), name_a);
    for (int k = 0; k < 8; k++) EXPECT_EQ(M(data + k), k * 1000 - 3);

    EXPECT_EQ(call(b_load, {put_text(name_b, "none.sav"), data}), 0);  // not found: no error
    EXPECT_TRUE(raises(122, b_save, {name_a, 8, 1}));
    EXPECT_TRUE(raises(122, b_save, {name_a, imem_max - 3, 4}));
    EXPECT_TRUE(raises(122, b_save, {name_a, data, -1}));
    EXPECT_EQ(call(b_save, {name_a, imem_max - 4, 4}), name_a);
    EXPECT_TRUE(raises(125, b_load, {name_a, 0}));
    int32_t marker = M(imem_max);
    EXPECT_TRUE(raises(125, b_load, {name_a, imem_max - 3}));  // would run over the marker
    EXPECT_EQ(M(imem_max), marker);
    write_file("short.sav", "abcdef");  // 6 bytes: one whole word is read
    M(data + 1) = 99;
    EXPECT_EQ(call(b_load, {put_text(name_b, "short.sav"), data}), name_b);
    EXPECT_EQ(M(data), 0x64636261);
    EXPECT_EQ(M(data + 1), 99);
}

// A save that cannot be written whole (the file-size limit stands in for a
// full disk) keeps the previous save; a save lands in its extension's
// folder when there is one, with a new file's usual permissions.
TEST_F(Files, AFailedSaveKeepsThePreviousOne) {
    put_text(name_a, "game.sav");
    ASSERT_EQ(call(b_save, {name_a, data, 8}), name_a);
    std::string before = read_file("game.sav");
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int32_t result = call(b_save, {name_a, data, 2000});
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(read_file("game.sav"), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);  // no temporary left

    std::filesystem::create_directory("sav");
    EXPECT_EQ(call(b_save, {name_a, data, 2000}), name_a);
    EXPECT_EQ(std::filesystem::file_size("sav/game.sav"), 8000u);
    mode_t mask = umask(0);
    umask(mask);
    auto perms = std::filesystem::status("sav/game.sav").permissions();
    EXPECT_EQ(static_cast<mode_t>(perms), 0666 & ~mask);
}

TEST_F(Files, DirinfoListsNamesInByteOrder) {
    for (const char* n : {"b.txt", "a.txt", "C.txt", "ab", "a_name_of_16chr"})
        write_file(n, "x");
    write_file("sixteen_chars.ab", "x");  // too long for a slot: left out
    std::filesystem::create_directory("sub");
    int32_t n = call(b_get_dirinfo, {put_text(name_a, "*"), 0});
    ASSERT_EQ(n, 5);
    EXPECT_EQ(M(g_dirinfo), 5);
    const char* want[] = {"C.txt", "a.txt", "a_name_of_16chr", "ab", "b.txt"};
    for (int k = 0; k < 5; k++) {
        EXPECT_STREQ(mem_str(M(g_dirinfo + 1 + k)), want[k]);
        EXPECT_EQ(M(g_dirinfo + 1 + k), imem_max + filenames_offset + 4 * k);
    }
    EXPECT_EQ(M(g_dirinfo + 6), 0);
    EXPECT_EQ(call(b_get_dirinfo, {put_text(name_a, "*.txt"), 0}), 3);
    EXPECT_EQ(call(b_get_dirinfo, {put_text(name_a, "*"), 16}), 2);  // ".." is listed as the host lists it
    EXPECT_STREQ(mem_str(M(g_dirinfo + 1)), "..");
    EXPECT_STREQ(mem_str(M(g_dirinfo + 2)), "sub");
    EXPECT_EQ(M(g_dirinfo + 3), 0);  // cleared
}

TEST_F(Files, FileinfoDescribesOneFile) {
    write_file("dir/name.ext", std::string(9, 'z'));
    std::filesystem::last_write_time("dir/name.ext",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    EXPECT_EQ(call(b_get_fileinfo, {put_text(name_a, "dir/missing")}), 0);
    ASSERT_EQ(call(b_get_fileinfo, {put_text(name_a, "dir/name.ext")}), 1);
    EXPECT_STREQ(mem_str(g_fileinfo + 1), "DIR/NAME.EXT");
    EXPECT_STREQ(mem_str(g_fileinfo + 67), "DIR/");
    EXPECT_STREQ(mem_str(g_fileinfo + 132), "NAME");
    EXPECT_STREQ(mem_str(g_fileinfo + 136), ".EXT");
    EXPECT_EQ(M(g_fileinfo + 138), 3);  // 9 bytes in units of 4
    EXPECT_GE(M(g_fileinfo + 141), 1980);
    EXPECT_TRUE(M(g_fileinfo + 139) >= 1 && M(g_fileinfo + 139) <= 31);
    EXPECT_TRUE(M(g_fileinfo + 140) >= 1 && M(g_fileinfo + 140) <= 12);
    EXPECT_EQ(M(g_fileinfo + 144) % 2, 0);
    EXPECT_EQ(M(g_fileinfo + 145), 0);
    EXPECT_EQ(call(b_get_fileinfo, {put_text(name_a, "dir")}), 1);
    EXPECT_EQ(M(g_fileinfo + 145), 16);
}

TEST_F(Files, DirectoriesMadeChangedAndRemoved) {
    EXPECT_EQ(call(b_mkdir, {put_text(name_a, "one/two/three/")}), 0);
    EXPECT_TRUE(std::filesystem::is_directory("one/two/three"));
    EXPECT_EQ(call(b_mkdir, {name_a}), 0);  // already there
    write_file("one/a.tmp", "1");
    write_file("one/b.tmp", "2");
    write_file("one/keep.dat", "3");
    std::filesystem::create_directory("one/x.tmp");
    write_file("one/y.tmp/inside", "4");
    EXPECT_EQ(call(b_remove, {put_text(name_a, "one/*.tmp")}), 0);
    EXPECT_FALSE(std::filesystem::exists("one/a.tmp"));
    EXPECT_FALSE(std::filesystem::exists("one/b.tmp"));
    EXPECT_FALSE(std::filesystem::exists("one/x.tmp"));  // empty: removed
    EXPECT_TRUE(std::filesystem::exists("one/y.tmp/inside"));
    EXPECT_TRUE(std::filesystem::exists("one/keep.dat"));

    EXPECT_EQ(call(b_chdir, {put_text(name_a, "one/two")}), 1);
    EXPECT_TRUE(std::filesystem::exists("three"));
    EXPECT_EQ(call(b_chdir, {put_text(name_a, "nowhere")}), 0);
    EXPECT_EQ(call(b_chdir, {put_text(name_a, "../..")}), 1);
    EXPECT_EQ(call(b_remove, {put_text(name_a, "one/two/three")}), 0);
    EXPECT_FALSE(std::filesystem::exists("one/two/three"));
}

}  // namespace
