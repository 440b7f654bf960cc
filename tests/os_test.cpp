// The DOS-style services: path pieces, the directory search with its
// pattern and attribute rules, directories and temporary files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "platform/os.h"
#include "scratch_dir.h"

namespace {

using namespace kor;

// Each case splits a path into directory, name and extension. The extension runs from the first
// dot of the file name, so "level.1.map" gives ".1.map", and a name that starts with a dot is all
// extension. Dots in the directory part never count. Joining the pieces again with an empty drive
// must give back the exact input.
TEST(SplitPath, Pieces) {
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
        const char* ext;
    } cases[] = {
        {"maps/old/level.1.map", "maps/old/", "level", ".1.map"},
        {"title.fpg", "", "title", ".fpg"},
        {"dir/noext", "dir/", "noext", ""},
        {"/abs/a.b", "/abs/", "a", ".b"},
        {".profile", "", "", ".profile"},
        {"dir.d/file", "dir.d/", "file", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        // Each piece starts as "x", so a piece that _splitpath leaves unwritten fails the check
        // instead of passing as an empty string.
        std::string dir = "x", name = "x", ext = "x";
        _splitpath(c.path, dir, name, ext);
        EXPECT_EQ(dir, c.dir) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(ext, c.ext) << c.path;
        EXPECT_EQ(_makepath("", dir, name, ext), c.path);
    }
}

// A directory with a bit of everything the search tells apart.
class Find : public ::testing::Test {
protected:
    // Makes eight five-byte files (among them dot names and a mixed-case name), three directories,
    // one of which looks like a .sav file, and a named pipe that also ends in .sav. Each of these
    // lands on a different side of some pattern or attribute rule below.
    void SetUp() override {
        for (const char* f : {"game.sav", "gamesav", "notes.txt", "readme", ".profile", ".x.sav", "Pic.SAV", "ab"})
            write_file(std::string("d/") + f, "12345");
        for (const char* d : {"d/sub", "d/data.sav", "d/.git"}) ASSERT_EQ(__mkdir(d), 0);
        ASSERT_EQ(mkfifo("d/pipe.sav", 0600), 0);
    }

    // Calls _dos_findfirst once and then _dos_findnext until one returns nonzero, reusing one
    // find_t throughout. The names go into a set, so the order the directory lists them in does
    // not matter.
    static std::set<std::string> list(const std::string& pattern, unsigned attrib) {
        std::set<std::string> names;
        find_t r;
        for (int rc = _dos_findfirst(pattern.c_str(), attrib, &r); rc == 0; rc = _dos_findnext(&r))
            names.insert(r.name);
        return names;
    }

    // A member is built before SetUp runs, so the relative paths in SetUp are created inside this
    // scratch directory.
    ScratchDir scratch;
};

TEST_F(Find, PatternsAndAttributes) {
    using S = std::set<std::string>;
    struct Case {
        const char* pattern;
        unsigned attrib;
        S names;
    } cases[] = {
        // The last three letters decide, dot or no dot; plain directories
        // never come with attribute 0, but devices and pipes do.
        {"d/*.sav", 0, S{".x.sav", "Pic.SAV", "game.sav", "gamesav", "pipe.sav"}},
        {"d/*.SAV", 0, S{".x.sav", "Pic.SAV", "game.sav", "gamesav", "pipe.sav"}},
        // A dot after the first character.
        {"d/*.*", 0, S{".x.sav", "Pic.SAV", "game.sav", "notes.txt", "pipe.sav"}},
        // Only directories that are exactly attribute 16 are left out.
        {"d/*", 0, S{".git", ".profile", ".x.sav", "Pic.SAV", "ab", "game.sav", "gamesav", "notes.txt",
                     "pipe.sav", "readme"}},
        {"d/*.*", 16, S{"..", ".git", "data.sav", "sub"}},
        {"d/SUB", 16, S{"sub"}},
        {"d/*", 2, S{".profile", ".x.sav", "Pic.SAV", "ab", "game.sav", "gamesav", "notes.txt", "readme"}},
        {"d/*", 22, S{"..", ".git", ".profile", ".x.sav", "Pic.SAV", "ab", "data.sav", "game.sav", "gamesav",
                      "notes.txt", "pipe.sav", "readme", "sub"}},
        {"d/*.txt", 22, S{"notes.txt"}},
        {"d/GAME.SAV", 0, S{"game.sav"}},
        {"d/game", 0, S{}},
        {"d/*.jpeg", 0, S{}},
        {"d/*a", 0, S{}},
        {"missing/*", 22, S{}},
    };
    // The attribute values are the DOS bits: hidden is 2, system is 4, subdirectory is 16, and 22
    // admits all three. With 2 the pipe drops out, so it counts as a system entry. With 16 ".." is
    // listed but "." is not. Names match without regard to case, as "d/SUB" and "d/GAME.SAV" show.
    for (const Case& c : cases) EXPECT_EQ(list(c.pattern, c.attrib), c.names) << c.pattern << " " << c.attrib;
}

// Uses attribute 22 so that every kind of entry can be found by its own name. Directories and the
// pipe report size 0, and a leading dot sets the hidden bit. wr_date keeps the DOS packing, with
// the years since 1980 in its top seven bits.
TEST_F(Find, RecordFields) {
    struct Case {
        const char* pattern;
        uint8_t attrib;
        int32_t size;
    } cases[] = {
        {"d/game.sav", 0, 5},
        {"d/sub", attr_subdir, 0},
        {"d/.git", attr_subdir | attr_hidden, 0},
        {"d/.profile", attr_hidden, 5},
        {"d/pipe.sav", attr_system, 0},
    };
    for (const Case& c : cases) {
        find_t r;
        ASSERT_EQ(_dos_findfirst(c.pattern, 22, &r), 0) << c.pattern;
        EXPECT_EQ(r.attrib, c.attrib) << c.pattern;
        EXPECT_EQ(r.size, c.size) << c.pattern;
        EXPECT_GE(r.wr_date >> 9, 0x20) << "a date after 2011";
    }
    // After moving into d, a pattern with no directory part searches the current directory.
    ASSERT_EQ(chdir("d"), 0);
    EXPECT_EQ(list("*.txt", 0), std::set<std::string>{"notes.txt"});
}

// Creating a folder that already exists succeeds. A missing parent fails, and so does a name
// already used by a file. An empty path given to _chdir fails instead of leaving the directory
// unchanged.
TEST(Directories, MakeAndChange) {
    ScratchDir scratch;
    EXPECT_EQ(__mkdir("one"), 0);
    EXPECT_EQ(__mkdir("one"), 0) << "an existing folder is fine";
    EXPECT_NE(__mkdir("two/three"), 0) << "only one level";
    write_file("file", "x");
    EXPECT_NE(__mkdir("file"), 0);
    EXPECT_NE(_chdir(""), 0);
    EXPECT_EQ(_chdir("one"), 0);
    EXPECT_EQ(std::filesystem::current_path(), scratch.path() / "one");
}

// Only ASCII letters change case. The byte 0xE9 passes through both calls untouched, and each call
// returns the buffer it changed.
TEST(Casing, InPlace) {
    char s[] = "Title.Fpg\xE9";
    EXPECT_STREQ(strupr(s), "TITLE.FPG\xE9");
    EXPECT_STREQ(strlwr(s), "title.fpg\xE9");
}

// The seven-byte string holds a NUL and a 0xFF byte, and read_stream must return all seven.
// closefiles then deletes every name registered with add_tmpname and empties tmpnames.
TEST(TempFiles, MemoryCopyReadsBackAndClosefilesRemovesNamedOnes) {
    ScratchDir scratch;
    const std::string bytes("a\0b\xFFtail", 7);
    FILE* f = fmemopen(bytes.data(), bytes.size());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_stream(f), bytes);
    std::fclose(f);

    write_file("korpcm.tmp", "1");
    write_file("korwav.tmp", "2");
    add_tmpname("korpcm.tmp");
    add_tmpname("korwav.tmp");
    closefiles();
    EXPECT_FALSE(std::filesystem::exists("korpcm.tmp"));
    EXPECT_FALSE(std::filesystem::exists("korwav.tmp"));
    EXPECT_TRUE(tmpnames.empty());
}

}  // namespace
