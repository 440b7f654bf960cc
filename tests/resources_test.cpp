// Finding resources: the spellings tried on disk, the data pack, the zip
// data archive, and damaged packs and archives.
//
// tests/data/game.zip was made with the Debian zip tool (an independent
// writer): `zip -X -D game.zip FPG/TITLE.FPG Intro.Pcx MAPS/L1.MAP`, TITLE.FPG
// being "FPG title graphics " 40 times (deflated), Intro.Pcx "pcx" and
// L1.MAP "level" (both stored).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/launcher.h"
#include "core/mem.h"
#include "lib/resources.h"
#include "platform/os.h"
#include "scratch_dir.h"

namespace {

using namespace kor;

// 40 copies of 19 characters make 760 bytes, the unpacked size used in the damaged archive cases.
const std::string title_fpg = [] {
    std::string s;
    for (int k = 0; k < 40; k++) s += "FPG title graphics ";
    return s;
}();

std::string fixture_zip() { return read_file(std::string(KOR_TEST_DATA) + "/game.zip"); }

// A fresh directory and a program in mem whose key the packs can name.
class Resources : public ::testing::Test {
protected:
    // The first nine words of mem get distinct non-zero values, and the pack and packaged-game
    // globals are cleared so no earlier test's state is seen.
    void SetUp() override {
        ASSERT_TRUE(mem_alloc(4096));
        for (int32_t k = 0; k < 9; k++) mem[k] = 0x1000 * k + 7;
        datastartpos = 0;
        exebin.clear();
        packfile.clear();
        npackfiles = 0;
        packdir.clear();
    }
    void TearDown() override {
        datastartpos = 0;
        exebin.clear();
        npackfiles = 0;
        packdir.clear();
        mem_free();
    }

    // Opens `request` as a loader would and returns what it read; "" when
    // nothing was found.
    static std::string open(std::string request) {
        // request is a copy, since kor_open_file can rewrite the buffer it is given.
        FILE* f = kor_open_file(request.data());
        if (!f) return "";
        std::string s = read_stream(f);
        std::fclose(f);
        return s;
    }

    ScratchDir scratch;
};

TEST_F(Resources, SpellingsOnDiskInOrder) {
    // Each file holds its own name, so what is read names the spelling that was opened, and full
    // holds the path chosen.
    struct Case {
        std::vector<const char*> files;
        const char* request;
        const char* found;  // also what the file holds
    } cases[] = {
        {{"title.fpg", "fpg/title.fpg"}, "title.fpg", "title.fpg"},
        {{"fpg/title.fpg", "TITLE.FPG"}, "title.fpg", "fpg/title.fpg"},
        {{"FPG/TITLE.FPG", "TITLE.FPG"}, "title.fpg", "FPG/TITLE.FPG"},
        {{"title.fpg"}, "gfx/title.fpg", "title.fpg"},
        {{"TITLE.FPG", "title.fpg"}, "gfx/Title.Fpg", "TITLE.FPG"},
        {{"title.fpg", "fpg/title.fpg"}, "gfx/Title.Fpg", "title.fpg"},
        {{"Fpg/Title.Fpg", "fpg/title.fpg"}, "gfx/Title.Fpg", "Fpg/Title.Fpg"},
        {{"fpg/title.fpg"}, "gfx/Title.Fpg", "fpg/title.fpg"},
        {{"fpg/gfx/title.fpg", "title.fpg"}, "gfx/title.fpg", "fpg/gfx/title.fpg"},
        // None of the eight spellings exists: the same places ignoring case.
        {{"Fpg/TiTle.fpg"}, "title.fpg", "Fpg/TiTle.fpg"},
        {{"gfx/Title.FPG", "fpg/tItle.fpg"}, "GFX/title.fpg", "gfx/Title.FPG"},
        {{"Maps/Old/Level.Map"}, "maps/old/level.map", "Maps/Old/Level.Map"},
        {{"Title.Fpg", "title.Fpg"}, "TITLE.fpg", "Title.Fpg"},
        {{}, "title.fpg", ""},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        for (const char* f : c.files) write_file(f, f);
        EXPECT_EQ(open(c.request), c.found) << c.request;
        // full is "" when nothing was found.
        EXPECT_EQ(full, c.found) << c.request;
    }
}

TEST_F(Resources, BackslashesBecomeSlashesInTheCallersString) {
    write_file("fpg/title.fpg", "x");
    // This is an array, not a literal, because kor_open_file writes the slashes back into it.
    char name[] = "fpg\\title.fpg";
    FILE* f = kor_open_file(name);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_STREQ(name, "fpg/title.fpg");
    EXPECT_EQ(full, "fpg/title.fpg");
}

TEST_F(Resources, EmptyNameAndFoldersAreNotFiles) {
    write_file("title.fpg", "x");
    std::filesystem::create_directory("dir");
    char empty[] = "";
    EXPECT_EQ(kor_open_file(empty), nullptr);
    EXPECT_EQ(open("dir"), "");
    EXPECT_EQ(full, "");
}

TEST_F(Resources, SaveGoesToTheExtensionFolderOrHere) {
    // The folder in the name is dropped. A folder named for the extension, in any case, takes the
    // file, and an existing file in any case is reused.
    struct Case {
        std::vector<const char*> folders, files;
        const char* name;
        const char* written;
    } cases[] = {
        {{}, {}, "games\\save.dat", "save.dat"},
        {{"dat"}, {}, "save.dat", "dat/save.dat"},
        {{"DAT"}, {}, "save.dat", "DAT/save.dat"},
        {{}, {"SAVE.DAT"}, "save.dat", "SAVE.DAT"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        for (const char* d : c.folders) std::filesystem::create_directory(d);
        for (const char* f : c.files) write_file(f, "old");
        std::string name = c.name;
        FILE* f = open_save_file(name.data());
        ASSERT_NE(f, nullptr) << c.name;
        std::fputs("new", f);
        std::fclose(f);
        EXPECT_EQ(full, c.written);
        EXPECT_EQ(read_file(c.written), "new") << c.name;
    }
}

// ---- the data pack -----------------------------------------------------------

struct Member {
    // At most 16 bytes are stored; the entry's offset field starts 16 bytes after the name.
    std::string name;
    std::string data;
};

// The four bytes from `at` must already exist; the string is not grown.
void le32(std::string& s, size_t at, uint32_t v) {
    for (int k = 0; k < 4; k++) s[at + k] = static_cast<char>(v >> (8 * k));
}

// Layout: an 8-byte magic, three key words at 8, 12 and 16, the count at 20, then 28-byte entries
// (16-byte name, offset, packed length, unpacked length), then each member's zlib data. With one
// member the data starts at 24 + 28 = 52.
std::string make_pack(uint32_t key, const std::vector<Member>& members) {
    // Zero-filled, so names shorter than 16 bytes end with a 0.
    std::string pack(24 + 28 * members.size(), '\0');
    std::memcpy(pack.data(), "dat\x1a\x0d\x0a\x00\x01", 8);
    le32(pack, 8, key ^ 0x55);
    le32(pack, 12, key);
    le32(pack, 16, key ^ 0xAA);
    le32(pack, 20, static_cast<uint32_t>(members.size()));
    for (size_t k = 0; k < members.size(); k++) {
        std::vector<Bytef> out(compressBound(members[k].data.size()));
        uLongf len = out.size();
        compress(out.data(), &len, reinterpret_cast<const Bytef*>(members[k].data.data()), members[k].data.size());
        size_t e = 24 + 28 * k;
        std::memcpy(pack.data() + e, members[k].name.c_str(), members[k].name.size());
        // The data is about to be appended, so the current size is where it starts.
        le32(pack, e + 16, static_cast<uint32_t>(pack.size()));
        le32(pack, e + 20, static_cast<uint32_t>(len));
        le32(pack, e + 24, static_cast<uint32_t>(members[k].data.size()));
        pack.append(reinterpret_cast<const char*>(out.data()), len);
    }
    return pack;
}

// What a loader gets for `name`: the pack's bytes, or -1/-2/0 as text.
std::string from_pack(std::string name) {
    // A positive value is the length, and the bytes are left in packptr.
    int32_t n = read_packfile(name.data());
    if (n <= 0) return std::to_string(n);
    return std::string(packptr.begin(), packptr.end());
}

TEST_F(Resources, PackMadeForAnotherProgramIsSkipped) {
    write_file("a.dat", make_pack(program_key() + 1, {{"TITLE.FPG", "other game"}}));
    write_file("b.dat", make_pack(program_key(), {{"TITLE.FPG", "this game"}, {"A.MAP", "map"}}));
    write_file("c.dat", make_pack(program_key(), {{"TITLE.FPG", "later pack"}}));
    busca_packfile();
    EXPECT_EQ(packfile, "b.dat");
    // 2 is the entry count of b.dat, the first pack with this program's key; c.dat is not reached.
    EXPECT_EQ(npackfiles, 2);
    // The folder is dropped and case is ignored when matching the name against the pack's entries.
    EXPECT_EQ(from_pack("fpg\\title.fpg"), "this game");
    EXPECT_EQ(from_pack("Maps/a.map"), "map");
    EXPECT_EQ(from_pack("b.map"), "-1");
}

TEST_F(Resources, PackThenDiskAfterAWrite) {
    write_file("game.dat", make_pack(program_key(), {{"SCORES.DAT", "packed"}, {"KEEP.DAT", "kept"}}));
    busca_packfile();
    ASSERT_EQ(from_pack("scores.dat"), "packed");

    std::string name = "Scores.dat";
    FILE* f = open_save_file(name.data());
    ASSERT_NE(f, nullptr);
    std::fputs("written", f);
    std::fclose(f);
    // Once the file is written to disk, the pack no longer gives it and the disk copy is read.
    EXPECT_EQ(from_pack("scores.dat"), "-1");
    EXPECT_EQ(open("scores.dat"), "written");

    // The deletion was written to the pack's own directory.
    busca_packfile();
    EXPECT_EQ(from_pack("scores.dat"), "-1");
    EXPECT_EQ(from_pack("keep.dat"), "kept");
}

TEST_F(Resources, DamagedPacks) {
    // Header damage rejects the whole pack. Entry damage keeps the pack but makes the read fail:
    // 0, or -2 when inflating fails.
    const std::string good = make_pack(0, {{"TITLE.FPG", title_fpg}});
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        int32_t npack;       // what busca_packfile accepts
        const char* result;  // what read_packfile gives
    } cases[] = {
        {"intact", [](std::string&) {}, 1, nullptr},
        {"no entries", [](std::string& p) { le32(p, 20, 0); }, 0, "-1"},
        {"more entries than the file holds", [](std::string& p) { le32(p, 20, 0x7FFFFFFF); }, 0, "-1"},
        {"negative count", [](std::string& p) { le32(p, 20, 0xFFFFFFF0); }, 0, "-1"},
        {"wrong magic", [](std::string& p) { p[1] = 'x'; }, 0, "-1"},
        {"offset past the end", [](std::string& p) { le32(p, 24 + 16, 1u << 30); }, 1, "0"},
        {"offset inside the header", [](std::string& p) { le32(p, 24 + 16, 4); }, 1, "0"},
        {"negative offset", [](std::string& p) { le32(p, 24 + 16, 0x80000000u); }, 1, "0"},
        {"length past the end", [](std::string& p) { le32(p, 24 + 20, 0x7FFFFFFF); }, 1, "0"},
        {"negative length", [](std::string& p) { le32(p, 24 + 20, 0xFFFFFFFF); }, 1, "0"},
        {"huge unpacked length", [](std::string& p) { le32(p, 24 + 24, 0x7FFFFFFF); }, 1, "0"},
        {"zero unpacked length", [](std::string& p) { le32(p, 24 + 24, 0); }, 1, "0"},
        {"unpacked length too large", [](std::string& p) { le32(p, 24 + 24, 2000); }, 1, "0"},
        {"unpacked length too small", [](std::string& p) { le32(p, 24 + 24, 100); }, 1, "-2"},
        {"garbage data", [](std::string& p) { p[p.size() - 10] ^= 0x5A; p[60] ^= 0x33; }, 1, "-2"},
        {"name without an end", [](std::string& p) { std::memset(p.data() + 24, 'A', 16); }, 1, "-1"},
    };
    mem[0] = 0;
    for (int32_t k = 1; k < 9; k++) mem[k] = 0;
    for (const Case& c : cases) {
        ScratchDir dir;
        std::string pack = good;
        c.damage(pack);
        write_file("game.dat", pack);
        busca_packfile();
        EXPECT_EQ(npackfiles, c.npack) << c.what;
        EXPECT_EQ(from_pack("title.fpg"), c.result ? c.result : title_fpg) << c.what;
        // Even the intact pack is not served by kor_open_file; only read_packfile reaches it.
        EXPECT_EQ(open("title.fpg"), "") << c.what;
    }
}

// ---- the zip data archive ----------------------------------------------------

TEST_F(Resources, ZipMemberFoundIgnoringCaseInDataKor) {
    write_file("data.kor", fixture_zip());
    // FPG/TITLE.FPG is found from a bare title.fpg through its FPG folder.
    EXPECT_EQ(open("title.fpg"), title_fpg);
    EXPECT_EQ(full, "") << "no file on disk holds it";
    // The gfx folder is dropped and Intro.Pcx at the root matches.
    EXPECT_EQ(open("gfx\\INTRO.pcx"), "pcx");
    EXPECT_EQ(open("missing.fpg"), "");
    write_file("title.fpg", "disk");
    EXPECT_EQ(open("title.fpg"), "disk") << "disk before the archive";
}

// The layout of a packaged game: engine, program, archive, trailer.
std::string packaged(const std::string& zip) {
    // 5000 bytes of engine and 700 bytes of program; the archive begins at 5700.
    std::string exe = std::string(5000, 'E') + std::string(700, 'P');
    size_t program = 700;
    exe += zip;
    std::string trailer(10, '\0');
    // The trailer holds the program size, the archive size, then the two letters.
    le32(trailer, 0, static_cast<uint32_t>(program));
    le32(trailer, 4, static_cast<uint32_t>(zip.size()));
    trailer[8] = 'D';
    trailer[9] = 'X';
    return exe + trailer;
}

TEST_F(Resources, ZipMemberFoundIgnoringCaseInPackagedGame) {
    write_file("game", packaged(fixture_zip()));
    write_file("data.kor", "not used when the engine holds the data");
    exebin = (scratch.path() / "game").string();
    datastartpos = 5700;
    EXPECT_EQ(open("Intro.PCX"), "pcx");
    EXPECT_EQ(open("fpg/Title.Fpg"), title_fpg);
    EXPECT_EQ(open("title.map"), "");
}

TEST_F(Resources, ZipMemberInSubFolderFoundByItsPath) {
    write_file("data.kor", fixture_zip());
    EXPECT_EQ(open("maps/l1.map"), "level");
    EXPECT_EQ(open("l1.map"), "") << "only by its folder";
}

// Offsets into the fixture: the first local header and central entry.
void set_first_sizes(std::string& zip, uint32_t packed, uint32_t unpacked) {
    // The first local header starts at 0. Its packed size is at 18 and its unpacked size at 22; in
    // the central entry they are at 20 and 24. Both copies are set so they agree.
    size_t central = zip.find("PK\x01\x02");
    le32(zip, 18, packed);
    le32(zip, 22, unpacked);
    le32(zip, central + 20, packed);
    le32(zip, central + 24, unpacked);
}

TEST_F(Resources, DamagedArchives) {
    const std::string good = fixture_zip();
    struct Case {
        const char* what;
        std::function<std::string()> archive;
    } cases[] = {
        {"empty file", [] { return std::string(); }},
        {"truncated", [&] { return good.substr(0, good.size() / 2); }},
        {"end record cut", [&] { return good.substr(0, good.size() - 5); }},
        {"central directory garbled",
         [&] {
             std::string z = good;
             size_t c = z.find("PK\x01\x02");
             for (size_t k = c + 4; k < c + 46; k++) z[k] = '\xFF';
             return z;
         }},
        {"huge unpacked size",
         [&] {
             std::string z = good;
             set_first_sizes(z, 28, 0x7FFFFFF0);
             return z;
         }},
        {"unpacked size beyond what deflate gives",
         [&] {
             std::string z = good;
             set_first_sizes(z, 28, 1000000);
             return z;
         }},
        {"packed size past the end",
         [&] {
             std::string z = good;
             set_first_sizes(z, 0x7FFFFFF0, 760);
             return z;
         }},
        {"data damaged",
         [&] {
             std::string z = good;
             // 30 bytes of fixed local header and the 13-byte name FPG/TITLE.FPG put the member's
             // data at 43, so this flips its 11th byte.
             z[30 + 13 + 10] ^= 0x40;
             return z;
         }},
    };
    // Each archive is tried both as data.kor and packaged after an engine, and must give nothing
    // either way.
    for (const Case& c : cases) {
        ScratchDir dir;
        write_file("data.kor", c.archive());
        EXPECT_EQ(open("title.fpg"), "") << c.what;
        write_file("game", packaged(c.archive()));
        exebin = (dir.path() / "game").string();
        datastartpos = 5700;
        EXPECT_EQ(open("title.fpg"), "") << c.what;
        // Clearing these makes the next case look at data.kor again.
        datastartpos = 0;
        exebin.clear();
    }
}

}  // namespace
