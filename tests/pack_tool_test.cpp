// kor-pack: the packaged game runs by itself, runs its own program and
// finds its resources in the archive it carries.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "engine/launcher.h"
#include "lib/resources.h"
#include "scratch_dir.h"
#include "tools/asm/asm.h"

namespace {

using namespace kor;

// kor-pack is looked for in the same directory as the engine binary, whose path comes in as
// KOR_BINARY.
const std::string kor_pack = (std::filesystem::path(KOR_BINARY).parent_path() / "kor-pack").string();

// Output is discarded. A child that does not exit normally, for example one killed by a signal,
// gives -1, so a crash can never match an expected status.
int run(const std::string& command) {
    int rc = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// An ASSERT failure here returns only from this helper, and the calling test carries on.
void write_program(const std::string& path, const std::string& source) {
    kasm::Result r = kasm::assemble(source);
    ASSERT_TRUE(r.ok) << r.error;
    write_file(path, std::string(r.file.begin(), r.file.end()));
}

// Reads four bytes as little-endian, starting from the highest byte and shifting down. For
// example, 0A 00 00 00 gives 10.
uint32_t le32_at(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; k--) v = v << 8 | static_cast<uint8_t>(s[at + k]);
    return v;
}

// A program that only returns exits with 26, and one that calls exit with 7 exits with 7. The
// packed game runs from a sibling directory where neither game.prg nor data exists, so it must use
// what it carries. An extra argument must not be taken as a program path.
TEST(KorPack, PackagedGameRunsItsOwnProgram) {
    struct Case {
        const char* body;
        int status;
    } cases[] = {
        {"    ret\n", 26},
        {"    push 0\n    push 7\n    fun exit\n    ret\n", 7},
    };
    ASSERT_TRUE(std::filesystem::exists(kor_pack)) << kor_pack;
    for (const Case& c : cases) {
        ScratchDir dir;
        write_program("game.prg", std::string("program main\n    npar 0\n    priv\n") + c.body);
        write_file("data/fpg/Title.FPG", "title");
        ASSERT_EQ(run(kor_pack + " --program game.prg --data data -o game"), 0);
        // Elsewhere, with nothing but the game: no program argument given.
        std::filesystem::create_directory("elsewhere");
        EXPECT_EQ(run("cd elsewhere && ../game --headless --no-splash"), c.status) << c.body;
        EXPECT_EQ(run("cd elsewhere && ../game --headless --no-splash an-argument"), c.status) << c.body;
    }
}

// The packed file is the engine bytes, then the program, then the archive, then ten bytes at the
// end. These are the program length at end minus 10, the archive length at end minus 6, and "DX".
// The sums must add up exactly to the file size.
TEST(KorPack, ResourcesComeFromTheAppendedArchive) {
    ScratchDir dir;
    write_program("game.prg", "program main\n    npar 0\n    priv\n    ret\n");
    write_file("data/fpg/Title.FPG", "title");
    write_file("data/maps/big.map", std::string(100000, 'm'));
    write_file("data/sound.wav", "");
    ASSERT_EQ(run(kor_pack + " --engine " + KOR_BINARY + " --program game.prg --data data -o game"), 0);

    std::string game = read_file("game");
    std::string engine = read_file(KOR_BINARY);
    std::string program = read_file("game.prg");
    ASSERT_GT(game.size(), engine.size() + program.size() + 10);
    EXPECT_EQ(game.compare(0, engine.size(), engine), 0);
    EXPECT_EQ(game.compare(engine.size(), program.size(), program), 0);
    EXPECT_EQ(game.substr(game.size() - 2), "DX");
    uint32_t p = le32_at(game, game.size() - 10), z = le32_at(game, game.size() - 6);
    EXPECT_EQ(p, program.size());
    EXPECT_EQ(engine.size() + p + z + 10, game.size());

    // These two globals point resource lookups at the archive, which starts right after the engine
    // and the program. Requests match members without regard to case. An empty member reads as a
    // null file, just like a missing one. Both globals are cleared afterwards so that later tests
    // do not read from this file.
    exebin = (dir.path() / "game").string();
    datastartpos = static_cast<int64_t>(engine.size() + p);
    struct Case {
        const char* request;
        std::string bytes;
    } cases[] = {
        {"TITLE.fpg", "title"},
        {"maps/BIG.MAP", std::string(100000, 'm')},
        {"sound.wav", ""},  // an empty member counts as absent
        {"other.fpg", ""},
    };
    for (const Case& c : cases) {
        std::string name = c.request;
        FILE* f = kor_open_file(name.data());
        EXPECT_EQ(f ? read_stream(f) : "", c.bytes) << c.request;
        if (f) std::fclose(f);
    }
    exebin.clear();
    datastartpos = 0;
}

// Bad input must fail and leave no output file: data that is not a program, a missing program, a
// missing data directory, or an already packed game given as the engine. Packing without --data
// still works, and that game exits with 26.
TEST(KorPack, RefusesWhatWouldNotRun) {
    ScratchDir dir;
    write_program("game.prg", "program main\n    npar 0\n    priv\n    ret\n");
    write_file("not-a-program", std::string(700, 'x'));
    write_file("data/a.txt", "a");
    ASSERT_EQ(run(kor_pack + " --program game.prg -o packed"), 0);
    struct Case {
        std::string args;
    } cases[] = {
        {"--program not-a-program --data data"},
        {"--program missing.prg --data data"},
        {"--program game.prg --data missing"},
        {"--engine packed --program game.prg --data data"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(run(kor_pack + " " + c.args + " -o out"), 0) << c.args;
        EXPECT_FALSE(std::filesystem::exists("out")) << c.args;
    }
    EXPECT_EQ(run("./packed --headless --no-splash"), 26) << "a game without data runs too";
}

}  // namespace
