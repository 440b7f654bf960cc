// Save states of the mode-8 world and of the media: a section saved in a
// running game and loaded after the game changed (or dropped) what the
// section holds brings back the same state, and the next frame is the one
// the game would have made; damaged sections are refused and leave the
// state as it was.
#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/mem.h"
#include "core/state_io.h"
#include "engine/frame.h"
#include "media/media.h"
#include "mode8/mode8.h"
#include "render/video.h"
#include "tests/harness.h"
#include "tests/mode8_world.h"
#include "tools/res/files.h"
#include "tools/res/media_files.h"
#include "tools/res/sample_world.h"

using namespace kor;

namespace {

using Bytes = std::vector<uint8_t>;

template <class Save>
Bytes section(Save save) {
    StateOut out;
    save(out);
    return out.data();
}

// Whether the section loads; a refused one must throw BadState.
template <class Load>
bool loads(Load load, const Bytes& b) {
    StateIn in(b.data(), b.size());
    try {
        load(in);
        return true;
    } catch (const BadState&) {
        return false;
    }
}

std::string replaced(std::string s, const std::string& from, const std::string& to) {
    size_t at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

// ---- mode 8 ---------------------------------------------------------------------

// The mode-8 example: a camera in the hall, lamps, and an imp pacing the
// yard (it moves every frame).
std::string mode8_example() {
    std::ifstream in(std::string(KOR_TEST_DATA) + "/../../examples/mode8.kasm");
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string wld = kortest::write_temp("state.wld", korres::world_bytes(korres::sample_world()));
    const std::string fpg = kortest::write_temp("state.fpg", korres::sample_fpg());
    return replaced(replaced(source, "\"mode8.wld\"", "\"" + wld + "\""), "\"mode8.fpg\"", "\"" + fpg + "\"");
}

// What happens to the world between the save and the load.
struct Mode8Change {
    const char* name;
    void (*change)();
};
const Mode8Change mode8_changes[] = {
    {"the game went on", [] {}},
    {"the world was shut", [] { vpe_fin(); }},
    {"another world was loaded",
     [] {
         Bytes w = korres::world_bytes(m8test::test_world());
         load_world_bytes(w.data(), w.size(), 0);
     }},
    {"objects moved, heights, textures and fog changed",
     [] {
         for (int32_t k = 0; k < Objects.Number; k++) Objects.Entry[k]->Point->X += 5 * 65536;
         Regions.Entry[0]->FloorH += 8 * 65536;
         Walls.Entry[0]->MidTex = nullptr;
         set_fog_table(1, 63, 0, 0);
         ActView->FogStart = 0;
     }},
};

constexpr int save_frame = 5, load_frame = 9;

struct Mode8Run {
    const Mode8Change* change;
    int frame;
    Bytes saved, after;  // before and after the saved frame's exchange
    std::vector<int32_t> mem_at, mem_after;
    Bytes screen_before, screen_after;
    bool compared;
};
Mode8Run m8;

Bytes screen() { return Bytes(copia, copia + static_cast<size_t>(vga_an) * vga_al); }
std::vector<int32_t> memory() { return std::vector<int32_t>(mem, mem + mem_words); }

// The section saved at save_frame, loaded at load_frame with the program's
// memory and the screen of that moment put back: the frame drawn must be
// the one drawn then, and the state left the same.
void mode8_round_trip() {
    if (++m8.frame == save_frame) {
        m8.saved = section(save_mode8_state);
        m8.mem_at = memory();
        m8.screen_before = screen();
        mode8_frame();
        m8.after = section(save_mode8_state);
        m8.mem_after = memory();
        m8.screen_after = screen();
        return;
    }
    if (m8.frame == save_frame + 1) m8.change->change();
    if (m8.frame != load_frame) {
        mode8_frame();
        return;
    }
    std::copy(m8.mem_at.begin(), m8.mem_at.end(), mem);
    std::copy(m8.screen_before.begin(), m8.screen_before.end(), copia);
    ASSERT_TRUE(loads(load_mode8_state, m8.saved));
    EXPECT_EQ(section(save_mode8_state), m8.saved) << "state after the load";
    mode8_frame();
    EXPECT_TRUE(screen() == m8.screen_after) << "the frame drawn after the load";
    EXPECT_TRUE(memory() == m8.mem_after) << "what the processes read back";
    EXPECT_EQ(section(save_mode8_state), m8.after) << "state after the frame";
    m8.compared = true;
}

TEST(Mode8State, LoadBringsBackTheWorldAndItsNextFrame) {
    const std::string source = mode8_example();
    for (const Mode8Change& c : mode8_changes) {
        SCOPED_TRACE(c.name);
        m8 = Mode8Run{};
        m8.change = &c;
        kortest::run_source_started(source, load_frame + 2, [] { painters.mode8 = mode8_round_trip; });
        EXPECT_TRUE(m8.compared);
        EXPECT_GT(m8.saved.size(), 1000u);
        EXPECT_NE(m8.saved, m8.after) << "the imp moved in the saved frame";
    }
}

// A world broken the way a damaged file would break it: saved, then refused.
struct Mode8Fault {
    const char* name;
    void (*harm)();
};
const Mode8Fault mode8_faults[] = {
    {"a wall in use without its first point", [] { Walls.Entry[2]->P1 = nullptr; }},
    {"a wall in use without its front region", [] { Walls.Entry[Walls.Number - 1]->Front = nullptr; }},
    {"an object chained to itself", [] { Objects.Entry[1]->NextInRegion = Objects.Entry[1]; }},
    {"an object standing in a region that does not chain it",
     [] {
         ObjectRec* o = Objects.Entry[0];
         o->InRegion = o->InRegion == Regions.Entry[0] ? Regions.Entry[1] : Regions.Entry[0];
     }},
    {"a deleted object left in a chain", [] { Objects.Number--; }},
    {"an object in use without its point", [] { Objects.Entry[0]->Point = nullptr; }},
    {"a region's walls past the wall table",
     [] { Regions.Entry[0]->NumWalls = static_cast<int32_t>(WallPtrs.size()) + 1; }},
    {"a region's walls holding no wall", [] { Regions.Entry[0]->WallList[0] = nullptr; }},
    {"a region with walls but no list",
     [] {
         Regions.Entry[1]->WallList = nullptr;
         Regions.Entry[1]->NumWalls = 1;
     }},
    {"a view in a region past the last", [] { mode8_list[3] = 32; }},
    {"an error text without its end", [] { std::memset(vpe_message, 'x', sizeof vpe_message); }},
    {"the world's name without its end", [] { std::memset(Gen.Name, 'x', sizeof Gen.Name); }},
};

// Damaged sections of every kind, each refused without touching the state,
// and the good section loaded after them all.
void mode8_damage() {
    if (++m8.frame != save_frame) {
        mode8_frame();
        return;
    }
    const Bytes good = section(save_mode8_state);
    const std::vector<int32_t> mem_at = memory();
    for (const Mode8Fault& f : mode8_faults) {
        f.harm();
        Bytes bad = section(save_mode8_state);
        ASSERT_TRUE(loads(load_mode8_state, good)) << f.name;
        EXPECT_FALSE(loads(load_mode8_state, bad)) << f.name;
        EXPECT_EQ(section(save_mode8_state), good) << f.name;
    }
    // Cut short anywhere, or with a byte to spare.
    for (size_t cut = 0; cut < good.size(); cut += cut < 300 ? 1 : 997) {
        EXPECT_FALSE(loads(load_mode8_state, Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut))))
            << cut;
    }
    Bytes longer = good;
    longer.push_back(0);
    EXPECT_FALSE(loads(load_mode8_state, longer));
    EXPECT_EQ(section(save_mode8_state), good);
    // Single bits flipped: refused with the state untouched, or taken and
    // then moved and drawn like any world.
    std::mt19937 random(8);
    int refused = 0;
    for (int k = 0; k < 400; k++) {
        Bytes flipped = good;
        size_t at = random() % flipped.size();
        flipped[at] ^= static_cast<uint8_t>(1u << (random() % 8));
        if (!loads(load_mode8_state, flipped)) {
            refused++;
            ASSERT_EQ(section(save_mode8_state), good) << at;
            continue;
        }
        loop_mode8();
        std::copy(mem_at.begin(), mem_at.end(), mem);
        ASSERT_TRUE(loads(load_mode8_state, good));
    }
    EXPECT_GT(refused, 0);
    ASSERT_TRUE(loads(load_mode8_state, good));
    EXPECT_EQ(section(save_mode8_state), good);
    error_vpe = 0;
    m8.compared = true;
    mode8_frame();
}

TEST(Mode8State, DamagedSectionsAreRefusedAndLeaveTheWorld) {
    m8 = Mode8Run{};
    kortest::run_source_started(mode8_example(), save_frame + 2, [] { painters.mode8 = mode8_damage; });
    EXPECT_TRUE(m8.compared);
}

}  // namespace
