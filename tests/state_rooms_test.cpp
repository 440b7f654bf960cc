// Save states of the mode-8 world and of the media: a section saved in a
// running game and loaded after the game changed (or dropped) what the
// section holds brings back the same state, and the next frame is the one
// the game would have made; damaged sections are refused and leave the
// state as it was.
#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/mem.h"
#include "core/state_io.h"
#include "engine/frame.h"
#include "media/media.h"
#include "mode8/mode8.h"
#include "render/video.h"
#include "tests/gfx_fixtures.h"
#include "tests/harness.h"
#include "tests/mode8_world.h"
#include "tests/scratch_dir.h"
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

// With KOR_STATE_SEEDS=dir set, the sections saved here are written there
// as seeds of fuzz_state_rooms: a room byte (0 mode 8, 1 media), then the
// section.
void keep_seed(uint8_t room, const Bytes& b, const std::string& name) {
    const char* dir = std::getenv("KOR_STATE_SEEDS");
    if (!dir) return;
    std::ofstream out(std::string(dir) + "/" + name, std::ios::binary);
    out.put(static_cast<char>(room));
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The world's section with its pictures' pixels left to be made again: a
// seed of a reasonable size.
Bytes without_pixels() {
    std::vector<uint8_t*> data;
    for (PicRec* p : Pics.Entry) data.push_back(std::exchange(p->Data, nullptr));
    Bytes b = section(save_mode8_state);
    for (size_t k = 0; k < data.size(); k++) Pics.Entry[k]->Data = data[k];
    return b;
}

std::string as_text(const Bytes& b) { return std::string(b.begin(), b.end()); }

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
        keep_seed(0, without_pixels(), "mode8-example");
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
    keep_seed(0, without_pixels(), std::string("mode8-changed-") + std::to_string(m8.change - mode8_changes));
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

// ---- media ------------------------------------------------------------------------

// A looping 16-bit ramp, raw 8-bit PCM, a looping module and an animation
// of six different pictures.
Bytes ramp_wav() {
    std::vector<int16_t> v(4096);
    for (size_t k = 0; k < v.size(); k++) v[k] = static_cast<int16_t>(1000 + k);
    return korres::wav_bytes(v, mixer_rate, 2);
}
Bytes raw_pcm() {
    Bytes b(3000);
    for (size_t k = 0; k < b.size(); k++) b[k] = static_cast<uint8_t>(k * 7);
    return b;
}
Bytes square_mod() {
    korres::ModSample s{"square", std::vector<int8_t>(64)};
    for (size_t k = 0; k < s.data.size(); k++) s.data[k] = k % 16 < 8 ? 60 : -60;
    s.loop_start = 0;
    s.loop_length = 64;
    korres::ModPattern p{};
    p[0][0] = {1, 428, 0, 0};
    return korres::mod_bytes("loop", {s}, {p}, {0});
}
constexpr int anim_w = 8, anim_h = 6;
Bytes six_frames() {
    std::vector<std::vector<Bytes>> frames;
    for (int f = 0; f < 6; f++) {
        Bytes px(anim_w * anim_h);
        for (size_t k = 0; k < px.size(); k++) px[k] = static_cast<uint8_t>(1 + k * (f + 1));
        frames.push_back({korres::flc_byte_run(px.data(), anim_w, anim_h)});
    }
    return korres::flc_bytes(0xAF12, anim_w, anim_h, 5, frames);
}

// Everything of the media that does not move with the clock, as text.
std::string media_view() {
    std::string s;
    for (int32_t n = 0; n < max_sounds; n++)
        if (sonido[n].in_use)
            s += "sample " + std::to_string(n) + " loop " + std::to_string(sonido[n].loop.load()) + " chunk " +
                 std::to_string(sonido[n].chunk.load() != nullptr) + " bytes " +
                 std::to_string(std::hash<std::string>{}(std::string(sonido[n].source.begin(), sonido[n].source.end()))) +
                 "\n";
    for (int ch = 0; ch < mix_channels; ch++) {
        const Channel& c = channels[ch];
        s += "channel " + std::to_string(ch) + ": " + std::to_string(c.sound.load()) + " at " +
             std::to_string(c.freq.load()) + "/" + std::to_string(Freq_original[ch]) + " volume " +
             std::to_string(c.volume.load()) + " playing " + std::to_string(IsPlayingSound(ch)) + "\n";
    }
    for (int32_t n = 0; n < max_songs; n++)
        if (!cancion[n].data.empty())
            s += "song " + std::to_string(n) + " loop " + std::to_string(cancion[n].loop) + " bytes " +
                 std::to_string(cancion[n].data.size()) + " music " + std::to_string(cancion[n].music != nullptr) +
                 "\n";
    s += "playing song " + std::to_string(song_playing) + " " + std::to_string(IsPlayingSong()) + "\n";
    s += "music channels " + std::to_string(MusicChannels) + " cd " + std::to_string(cdrom) + "\n";
    s += "animation " + std::string(flc.file ? flc.name : "none") + " frame " + std::to_string(flc.frame) + " of " +
         std::to_string(flc.frames) + "\n";
    return s;
}

// The animation's next frame: its number and the pixels it drew.
std::string next_frame() {
    for (int y = 0; y < anim_h; y++) std::memset(copia2 + y * vga_an, 0, anim_w);
    std::string s = std::to_string(Nextframe()) + ":";
    for (int y = 0; y < anim_h; y++)
        for (int x = 0; x < anim_w; x++) s += std::to_string(copia2[y * vga_an + x]) + ",";
    return s;
}

// What changes between the save and the load.
struct MediaChange {
    const char* name;
    void (*change)();
};
const MediaChange media_changes[] = {
    {"the mixer closed and opened again", [] { InitSound(); }},
    {"other media in the same places",
     [] {
         UnloadSound(0);
         Bytes raw = raw_pcm();
         ASSERT_EQ(LoadSound(raw.data(), raw.size(), false), 0);
         KorPlaySound(1, 300, 100);
         ChangeSound(kortest::global(5), 10, 512);
         channels[kortest::global(5)].pos.store(77);
         Bytes mod = square_mod();
         UnloadSong(1);
         ASSERT_EQ(LoadSong(mod.data(), mod.size(), true), 1);
         PlaySong(1);
         UnloadSong(0);
         Nextframe();
         Nextframe();
         cdrom = 1;
         MusicChannels = 3;
     }},
};

int media_frame;
const MediaChange* media_change;
Bytes media_saved;
bool media_compared;

// The frame the section is saved in: what plays is held still (the
// channel's pitch 0), saved, looked at, changed and loaded back.
void media_round_trip() {
    if (++media_frame != 3) return;
    const int32_t ch = kortest::global(5);
    ChangeSound(ch, 200, 0);
    media_saved = section(save_media_state);
    keep_seed(1, media_saved, "media");
    const std::string view = media_view();
    const int32_t pos = channels[ch].pos.load();
    const std::string shown = next_frame();
    ASSERT_TRUE(loads(load_media_state, media_saved));
    media_change->change();
    ASSERT_TRUE(loads(load_media_state, media_saved));
    EXPECT_EQ(media_view(), view);
    EXPECT_EQ(channels[ch].pos.load(), pos) << "the held channel goes on where it was";
    EXPECT_EQ(next_frame(), shown);
    media_compared = true;
}

std::string media_program() {
    return ".global r0\n.global r1\n.global r2\n.global r3\n.global r4\n.global r5\n.global r6\n"
           ".global r7\n.global r8\n.global r9\n.global reached\nprogram main\n  npar 0\n  priv\n" +
           gfxtest::call(0, "load_pcm/wav", {"\"ramp.wav\"", "1"}) + gfxtest::call(1, "load_pcm/wav", {"\"raw.pcm\"", "0"}) +
           gfxtest::call(2, "load_song", {"\"loop.mod\"", "1"}) + gfxtest::call(3, "load_song", {"\"loop.mod\"", "0"}) +
           gfxtest::call(4, "song", {"0"}) + gfxtest::call(5, "sound", {"0", "200", "300"}) + gfxtest::call(6, "sound", {"1", "100", "256"}) +
           gfxtest::call(7, "start_fli", {"\"state.flc\"", "0", "0"}) + gfxtest::call(8, "frame_fli", {}) +
           "  push reached\n  push 1\n  asipop\nshow:\n  frame\n  jmp show\n";
}

TEST(MediaState, LoadBringsBackSamplesChannelsSongAndAnimation) {
    ScratchDir dir;
    write_file("ramp.wav", as_text(ramp_wav()));
    write_file("raw.pcm", as_text(raw_pcm()));
    write_file("loop.mod", as_text(square_mod()));
    write_file("state.flc", as_text(six_frames()));
    for (const MediaChange& c : media_changes) {
        SCOPED_TRACE(c.name);
        media_frame = 0;
        media_change = &c;
        media_compared = false;
        kortest::run_source_started(media_program(), 5, [] { painters.mode8 = media_round_trip; });
        EXPECT_EQ(kortest::global(8), 1) << "the animation's first frame";
        EXPECT_TRUE(media_compared);
    }
}

// A media state harmed before it is saved: refused.
struct MediaFault {
    const char* name;
    void (*harm)();
};
const MediaFault media_faults[] = {
    {"a song playing that is not loaded", [] { song_playing = 7; }},
    {"an animation frame past its last", [] { flc.frame = flc.frames + 2; }},
    {"an animation of more frames than a file holds", [] { flc.frames = 70000; }},
};

void media_damage() {
    if (++media_frame != 3) return;
    const Bytes good = section(save_media_state);
    const std::string view = media_view();
    for (const MediaFault& f : media_faults) {
        f.harm();
        Bytes bad = section(save_media_state);
        ASSERT_TRUE(loads(load_media_state, good)) << f.name;
        EXPECT_FALSE(loads(load_media_state, bad)) << f.name;
        EXPECT_EQ(media_view(), view) << f.name;
    }
    Bytes flag = good;
    flag[8] = 2;  // the first sample's flag
    EXPECT_FALSE(loads(load_media_state, flag));
    for (size_t cut = 0; cut < good.size(); cut += cut < 300 ? 1 : 499)
        EXPECT_FALSE(loads(load_media_state, Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut))))
            << cut;
    Bytes longer = good;
    longer.push_back(0);
    EXPECT_FALSE(loads(load_media_state, longer));
    EXPECT_EQ(media_view(), view);
    ASSERT_TRUE(loads(load_media_state, good));
    EXPECT_EQ(media_view(), view);
    media_compared = true;
}

TEST(MediaState, DamagedSectionsAreRefusedAndLeaveTheMedia) {
    ScratchDir dir;
    write_file("ramp.wav", as_text(ramp_wav()));
    write_file("raw.pcm", as_text(raw_pcm()));
    write_file("loop.mod", as_text(square_mod()));
    write_file("state.flc", as_text(six_frames()));
    media_frame = 0;
    media_compared = false;
    kortest::run_source_started(media_program(), 5, [] { painters.mode8 = media_damage; });
    EXPECT_TRUE(media_compared);
}

}  // namespace
