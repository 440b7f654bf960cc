// Sound effects, music, FLI/FLC animations and CD audio.
//
// The mixer's output is captured through SDL's disk audio driver, which
// writes every buffer it would play to a file. The samples are 44100 Hz
// 16-bit stereo WAV files, the mixer's own format, so the chunk the mixer
// plays holds exactly the file's values.
//
// tests/data/media holds songs from an independent encoder (SoX):
//   tone.ogg   sox -n -r 22050 -c 1 tone.ogg synth 0.3 sine 440
//   tone.flac  sox -n -r 22050 -c 1 -b 16 tone.flac synth 0.3 sine 660
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/options.h"
#include "media/media.h"
#include "render/video.h"
#include "scratch_dir.h"
#include "tests/gfx_fixtures.h"
#include "tools/res/media_files.h"

using namespace kor;
using namespace gfxtest;

namespace {

std::string media_data(const std::string& name) {
    // KOR_TEST_DATA is the test data directory, and songs are in its media folder.
    return std::string(KOR_TEST_DATA) + "/media/" + name;
}

std::vector<uint8_t> bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 2048 stereo frames: value k is 1000 + k, never 0.
constexpr int32_t ramp_values = 4096;
// Every value is at least 1000, so first_sound finds the first value the mixer played. The samples
// run from 1000 to 5095.
std::vector<int16_t> ramp() {
    std::vector<int16_t> v(ramp_values);
    for (int32_t k = 0; k < ramp_values; k++) v[k] = static_cast<int16_t>(1000 + k);
    return v;
}
// The ramp is wrapped as a stereo WAV at the mixer's rate, so the mixer plays it without
// resampling.
std::vector<uint8_t> ramp_wav() { return korres::wav_bytes(ramp(), mixer_rate, 2); }

void wait_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// ---- the mixer's output --------------------------------------------------------

class DiskAudio : public ::testing::Test {
protected:
    std::string file = kortest::temp_dir() + "/mixer.raw";

    void SetUp() override {
        // The environment is set before start, so SDL opens the disk driver when the mixer starts.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "4", 1);  // ms a buffer: faster than real time
        start();
        ASSERT_TRUE(initted);
    }
    // Opens the device, counting the values the mixer puts out.
    static void start() {
        InitSound();
        mixed = 0;
        // The post-mix callback runs on the audio thread, so mixed is atomic. It counts 16-bit
        // values, which is bytes / 2.
        Mix_SetPostMix([](void*, Uint8*, int bytes) { mixed += bytes / 2; }, nullptr);
    }
    // Waits until the mixer has put out n more values (at most 5 s).
    static void wait_values(int64_t n) {
        int64_t until = mixed + n;
        // The wait is at most 1000 polls of 5 ms, which is 5 s.
        for (int k = 0; k < 1000 && mixed < until; k++) wait_ms(5);
    }
    static inline std::atomic<int64_t> mixed;
    void TearDown() override {
        media_shutdown();
        // The audio driver is set back to dummy, so tests outside this fixture do not write to the
        // disk file.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::filesystem::remove(file);
    }
    // Closes the device and returns everything it was given.
    std::vector<int16_t> output() {
        // The device is closed first, so the file holds every buffer, then its bytes are
        // reinterpreted as 16-bit values.
        media_shutdown();
        std::vector<uint8_t> b = bytes_of(file);
        std::vector<int16_t> v(b.size() / 2);
        std::memcpy(v.data(), b.data(), v.size() * 2);
        return v;
    }
    static bool wait_until_quiet(int32_t ch) {
        // The wait is at most 400 polls of 5 ms, which is 2 s. The result says whether the channel
        // really stopped.
        for (int k = 0; k < 400 && IsPlayingSound(ch); k++) wait_ms(5);
        return !IsPlayingSound(ch);
    }
    static size_t first_sound(const std::vector<int16_t>& out) {
        // Leading zeros are silence before the sample starts. If the file is all silence, the
        // result is out.size().
        size_t s = 0;
        while (s < out.size() && out[s] == 0) s++;
        return s;
    }
};

TEST_F(DiskAudio, PitchReadsTheSampleAtItsSpeedAndVolumeScalesIt) {
    struct Case {
        int32_t volume, pitch;
        int32_t played;  // values written before the sample ends
        int32_t (*index)(int32_t k);
    };
    const Case cases[] = {
        {256, 256, ramp_values, [](int32_t k) { return k; }},
        {256, 512, ramp_values / 2, [](int32_t k) { return 2 * k; }},  // an octave up
        {256, 128, ramp_values * 2, [](int32_t k) { return k / 2; }},  // an octave down
        {128, 256, ramp_values, [](int32_t k) { return k; }},          // half the amplitude
    };
    std::vector<int16_t> v = ramp();
    for (const Case& c : cases) {
        SCOPED_TRACE("volume " + std::to_string(c.volume) + ", pitch " + std::to_string(c.pitch));
        // output() from the previous case shut the mixer down, so it is restarted before each
        // further case.
        if (!initted) start();
        std::vector<uint8_t> wav = ramp_wav();
        int32_t n = LoadSound(wav.data(), wav.size(), false);
        // After each restart the first sample loaded gets number 0.
        ASSERT_EQ(n, 0);
        int32_t ch = KorPlaySound(n, c.volume, c.pitch);
        EXPECT_EQ(IsPlayingSound(ch), 1);
        EXPECT_TRUE(wait_until_quiet(ch)) << "a sample that does not loop ends by itself";
        std::vector<int16_t> out = output();
        size_t s = first_sound(out);
        // The output must hold the played values plus 2048 more, which are checked for silence.
        ASSERT_LE(s + c.played + 2048, out.size());
        int errors = 0;
        // At most five mismatches are reported, to keep the log short.
        for (int32_t k = 0; k < c.played && errors < 5; k++) {
            // The volume is halved, then divided by 128: at 256 the value is unchanged, and at 128
            // the ramp's first value 1000 becomes 1000 · 64 / 128 = 500.
            int32_t want = v[c.index(k)] * (c.volume / 2) / 128;
            if (out[s + k] != want) {
                ADD_FAILURE() << "value " << k << ": " << out[s + k] << ", want " << want;
                errors++;
            }
        }
        for (int32_t k = c.played; k < c.played + 2048; k++)
            ASSERT_EQ(out[s + k], 0) << "after the end, " << k;
    }
}

// The player's volume scales what the game plays, whatever the game asks.
TEST_F(DiskAudio, PlayerVolumeScalesEverySample) {
    media_shutdown();
    // The player volume is read when the mixer starts. Setting it back to 100 afterwards does not
    // change this run.
    kor::opt.volume = 50;
    start();
    kor::opt.volume = 100;
    std::vector<uint8_t> wav = ramp_wav();
    int32_t ch = KorPlaySound(LoadSound(wav.data(), wav.size(), false), 256, 256);
    EXPECT_TRUE(wait_until_quiet(ch));
    std::vector<int16_t> out = output(), v = ramp();
    size_t s = first_sound(out);
    ASSERT_LE(s + ramp_values, out.size());
    // The value is checked every 97 samples: player volume 50 halves each value, as game volume
    // 128 does above.
    for (int32_t k = 0; k < ramp_values; k += 97) ASSERT_EQ(out[s + k], v[k] * 64 / 128) << k;
}

TEST_F(DiskAudio, LoopingSampleStartsAgainAndPlaysOn) {
    std::vector<uint8_t> wav = ramp_wav();
    int32_t ch = KorPlaySound(LoadSound(wav.data(), wav.size(), true), 256, 256);
    // The sample plays for four of its lengths, and must still be playing.
    wait_values(4 * ramp_values);
    EXPECT_EQ(IsPlayingSound(ch), 1);
    // Pitch 5000 is asked for; the channel holds 1024.
    ChangeSound(ch, 256, 5000);
    wait_values(2 * 2048);
    EXPECT_EQ(channels[ch].freq.load(), 1024) << "the effect keeps the pitch to 1024";
    std::vector<int16_t> out = output();
    size_t s = first_sound(out);
    std::vector<int16_t> v = ramp();
    ASSERT_LE(s + 3 * ramp_values, out.size());
    // The first three lengths after the start repeat the ramp exactly, before the pitch change
    // takes effect.
    for (int32_t k = 0; k < 3 * ramp_values; k++) ASSERT_EQ(out[s + k], v[k % ramp_values]) << k;
}

TEST_F(DiskAudio, PitchZeroHoldsOneValueWithoutEnding) {
    std::vector<uint8_t> wav = ramp_wav();
    int32_t ch = KorPlaySound(LoadSound(wav.data(), wav.size(), false), 256, 256);
    // At pitch 0 the read position never advances, so the sample never reaches its end.
    ChangeSound(ch, 256, 0);
    wait_values(6 * ramp_values);  // far longer than the sample at its own speed
    EXPECT_EQ(IsPlayingSound(ch), 1);
    std::vector<int16_t> out = output();
    size_t last = out.size();
    while (last > 0 && out[last - 1] == 0) last--;
    ASSERT_GT(last, size_t{4 * ramp_values});
    int16_t held = out[last - 1];
    // The held value comes from the ramp, so it is at least 1000.
    EXPECT_GE(held, 1000);
    for (size_t k = last - 4 * ramp_values; k < last; k++) ASSERT_EQ(out[k], held) << k;
}

TEST_F(DiskAudio, StopSoundSilencesTheChannel) {
    std::vector<uint8_t> wav = ramp_wav();
    int32_t ch = KorPlaySound(LoadSound(wav.data(), wav.size(), true), 256, 256);
    wait_values(2048);
    StopSound(ch);
    EXPECT_EQ(IsPlayingSound(ch), 0);
    wait_values(3 * 2048);
    std::vector<int16_t> out = output();
    size_t last = out.size();
    while (last > 0 && out[last - 1] == 0) last--;
    // At least 2048 values of silence follow the last sound.
    EXPECT_GE(out.size() - last, size_t{2048}) << "silence for the buffers after the stop";
}

TEST_F(DiskAudio, RawPcmBecomesAnEightBitWavAtElevenKilohertz) {
    // The 1000 bytes of raw data have no RIFF header, so LoadSound treats them as PCM.
    std::vector<uint8_t> pcm(1000);
    for (size_t k = 0; k < pcm.size(); k++) pcm[k] = static_cast<uint8_t>(k * 7);
    int32_t n = LoadSound(pcm.data(), pcm.size(), false);
    ASSERT_EQ(n, 0);
    // 1000 samples at 11025 Hz are 4000 stereo 16-bit frames at 44100 Hz.
    EXPECT_NEAR(sonido[n].chunk.load()->alen, 16000, 64);
    // The conversion leaves no temporary files behind in the working directory.
    for (const char* left : {"korpcm.tmp", "korwav.tmp"})
        EXPECT_FALSE(std::filesystem::exists(left));
}

// ---- the WAV wrapper -------------------------------------------------------------

TEST(Pcm2Wav, WrapsRawBytesInA44ByteHeaderAndLeavesWavFilesAlone) {
    std::vector<uint8_t> pcm(1000, 0x80);
    pcm[999] = 7;
    std::vector<uint8_t> wav;
    // pcm2wav returns 0 after wrapping raw bytes.
    ASSERT_EQ(pcm2wav(pcm.data(), pcm.size(), wav), 0);
    // The size is the 44-byte header plus the 1000 data bytes.
    ASSERT_EQ(wav.size(), 1044u);
    auto u32 = [&](size_t at) {
        return wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 | wav[at + 3] << 24;
    };
    auto u16 = [&](size_t at) { return wav[at] | wav[at + 1] << 8; };
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // The RIFF size counts everything after its first 8 bytes: 1044 - 8 = 1036.
    EXPECT_EQ(u32(4), 1036);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    // The fmt chunk is 16 bytes: PCM format 1, mono, 11025 Hz, 11025 bytes per second, 1-byte
    // blocks, 8 bits.
    EXPECT_EQ(u32(16), 16);
    EXPECT_EQ(u16(20), 1);
    EXPECT_EQ(u16(22), 1);
    EXPECT_EQ(u32(24), 11025);
    EXPECT_EQ(u32(28), 11025);
    EXPECT_EQ(u16(32), 1);
    EXPECT_EQ(u16(34), 8);
    EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
    // The data chunk holds the 1000 input bytes unchanged, from the first (0x80) to the last (7).
    EXPECT_EQ(u32(40), 1000);
    EXPECT_EQ(wav[44], 0x80);
    EXPECT_EQ(wav[1043], 7);

    std::vector<uint8_t> riff = ramp_wav(), untouched;
    // Input that is already a RIFF file gives 1, and the output is left untouched.
    EXPECT_EQ(pcm2wav(riff.data(), riff.size(), untouched), 1);
    EXPECT_TRUE(untouched.empty());
}

// ---- sample built-ins in a running game (headless: the dummy driver) ------------

TEST(SoundBuiltins, TableHolds128SamplesAndReusesTheLowestFreeNumber) {
    std::string wav = as_string(kortest::write_temp("s.wav", ramp_wav()));
    std::string load = call(1, "load_pcm/wav", {wav, "0"});
    // The first load gets 0, and the loads in between fill the table so that r1 holds 127. Then
    // the 129th load fails, 5 is unloaded and reused by the next load, and one more load fails.
    ASSERT_EQ(run_body(call(0, "load_pcm/wav", {wav, "0"}) + repeat("fill", 2, 127, load) +
                       call(3, "load_pcm/wav", {wav, "0"}) + call(4, "unload_pcm/wav", {"5"}) +
                       call(5, "load_pcm/wav", {wav, "1"}) + call(6, "load_pcm/wav", {wav, "0"})),
              26);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(0), 0);
    EXPECT_EQ(r(1), 127);
    EXPECT_EQ(r(3), -1) << "the 129th";
    EXPECT_EQ(r(4), 5);
    EXPECT_EQ(r(5), 5);
    EXPECT_EQ(r(6), -1);
}

TEST(SoundBuiltins, ChannelsPlayChangeAndStop) {
    std::string wav = as_string(kortest::write_temp("s.wav", ramp_wav()));
    // The sound is played with volume 600 and pitch -5, then changed, moved to another channel and
    // stopped. Finally three requests refer to nothing: sample 77 and channels -1 and 1000.
    ASSERT_EQ(
        run_body(call(0, "load_pcm/wav", {wav, "1"}) + call(1, "sound", {"0", "600", "-5"}) +
                 call(2, "is_playing_sound", {"0"}) + call(3, "change_sound", {"0", "-9", "2000"}) +
                 call(4, "change_channel", {"0", "100", "300"}) + call(5, "stop_sound", {"0"}) +
                 call(6, "is_playing_sound", {"0"}) + call(7, "sound", {"77", "256", "256"}) +
                 call(8, "is_playing_sound", {"-1"}) + call(9, "is_playing_sound", {"1000"})),
        26);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(0), 0);
    EXPECT_EQ(r(1), 0) << "the first free channel";
    EXPECT_EQ(r(2), 1);
    EXPECT_EQ(r(3), 0);
    EXPECT_EQ(r(4), 0);
    EXPECT_EQ(r(5), 0);
    EXPECT_EQ(r(6), 0);
    EXPECT_EQ(r(7), 0) << "no such sample";
    EXPECT_EQ(r(8), 0);
    EXPECT_EQ(r(9), 0);
    // After the run, channel 0's original frequency is back to 0.
    EXPECT_EQ(Freq_original[0], 0) << "shut down with the run";
}

TEST(SoundBuiltins, HeadlessChannelsEndInRealTime) {
    // The dummy driver plays silently at the device's pace: the 46 ms sample
    // ends after many unpaced frames.
    std::string wav = as_string(kortest::write_temp("s.wav", ramp_wav()));
    // The loop counts frames in r3 and calls frame until is_playing_sound(0) is no longer above 0.
    ASSERT_EQ(
        run_body(call(0, "load_pcm/wav", {wav, "0"}) + call(1, "sound", {"0", "256", "256"}) +
                     call(2, "is_playing_sound", {"0"}) +
                     "wait:\n  push r3\n  inc\n  pop\n  frame\n  push 0\n  fun is_playing_sound\n"
                     "  push 0\n  gt\n  jpf waited\n  jmp wait\nwaited:\n",
                 2000000),
        26);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(2), 1);
    // More than one frame passed before the channel ended.
    EXPECT_GT(r(3), 1);
}

TEST(SoundBuiltins, MissingFilesRaiseTheirErrors) {
    // Each error ends the run unless the program ignores it; ignored, the
    // result is -1.
    EXPECT_EQ(run_body(call(0, "load_pcm/wav", {"\"none.wav\"", "0"})), 26);
    EXPECT_FALSE(reached());
    // Errors 128, 167 and 147 are ignored, so all four calls run. The loads give -1; start_fli and
    // frame_fli give 0.
    ASSERT_EQ(run_body(ignore(128) + ignore(167) + ignore(147) +
                       call(0, "load_pcm/wav", {"\"none.wav\"", "0"}) +
                       call(1, "load_song", {"\"none.ogg\"", "0"}) +
                       call(2, "start_fli", {"\"none.flc\"", "0", "0"}) + call(3, "frame_fli", {})),
              26);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(0), -1);
    EXPECT_EQ(r(1), -1);
    EXPECT_EQ(r(2), 0);
    EXPECT_EQ(r(3), 0);
}

TEST(SoundBuiltins, VolumesOfTheSetupRecordAreKeptToFifteen) {
    // Setup words 5, 6 and 7 are set to 20, -3 and 9, then set_volume keeps them within 0..15.
    // Word 4 gets 99 and is left as it is.
    ASSERT_EQ(run_body("  push setup+5\n  push 20\n  asipop\n  push setup+6\n  push -3\n  asipop\n"
                       "  push setup+7\n  push 9\n  asipop\n  push setup+4\n  push 99\n  asipop\n" +
                       call(0, "set_volume", {}) + call(1, "reset_sound", {})),
              26);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(0), 0);
    EXPECT_EQ(r(1), 0);
    EXPECT_EQ(mem[g_setup + 5], 15);
    EXPECT_EQ(mem[g_setup + 6], 0);
    EXPECT_EQ(mem[g_setup + 7], 9);
    EXPECT_EQ(mem[g_setup + 4], 99);
}

TEST(NoAudioDevice, LoadsAnswerMinusOneAndTheGameGoesOnWithVideo) {
    std::string wav = kortest::write_temp("s.wav", ramp_wav());
    // exit(10 + load_pcm/wav(...) + load_song(...)) after one frame.
    std::string name = "\"" + wav + "\"";
    std::string src = ".global r\nprogram main\n  npar 0\n  priv\n  push r\n  push " + name +
                      "\n  push 0\n  fun load_pcm/wav\n  push " + name +
                      "\n  push 0\n  fun load_song\n  add\n  push 10\n  add\n  asipop\n  frame\n"
                      "  push \"\"\n  pushg r\n  funp exit\n  ret\n";
    std::string prog = kortest::write_temp("noaudio.kor", kortest::assemble(src));
    std::string err = kortest::temp_dir() + "/noaudio.err";
    std::string frame = kortest::temp_dir() + "/noaudio.png";
    // The audio driver cannot open, but the dummy video driver still works, so the run goes on and
    // dumps frame 1.
    int status =
        kortest::run_command("SDL_AUDIODRIVER=nosuchdriver SDL_VIDEODRIVER=dummy " KOR_BINARY
                             " --no-splash --unpaced --dump-frame 1:" +
                             frame + " " + prog + " 2>" + err);
    // Each failed load gives -1, so the exit status is 10 - 1 - 1 = 8.
    EXPECT_EQ(status, 8) << "both loads gave -1";
    std::vector<uint8_t> said = bytes_of(err);
    // stderr begins with the mixer's notice that audio failed to open.
    EXPECT_EQ(std::string(said.begin(), said.end()).rfind("Unable to initialize audio: ", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(frame)) << "video still works";
}

// ---- songs ------------------------------------------------------------------------

// A module of one pattern playing a short square wave.
std::vector<uint8_t> square_mod() {
    korres::ModSample s{"square", std::vector<int8_t>(64)};
    // The waveform alternates 8 bytes of 60 with 8 bytes of -60, a period of 16. The loop covers
    // all 64 bytes.
    for (size_t k = 0; k < s.data.size(); k++) s.data[k] = k % 16 < 8 ? 60 : -60;
    s.loop_start = 0;
    s.loop_length = 64;
    korres::ModPattern p{};
    // The pattern holds two note entries; the rest of the pattern is empty.
    p[0][0] = {1, 428, 0, 0};
    p[16][1] = {1, 320, 0, 0};
    return korres::mod_bytes("test", {s}, {p}, {0});
}

// A type-0 MIDI file: two notes on a piano.
std::vector<uint8_t> two_note_midi() {
    std::vector<uint8_t> track = {0x00, 0x90, 60,   100,  0x60, 0x80, 60,   0,    0x00, 0x90,
                                  67,   100,  0x60, 0x80, 67,   0,    0x00, 0xFF, 0x2F, 0x00};
    // The track's length fits in the last byte of its chunk header, since the track is short.
    std::vector<uint8_t> f = {
        'M', 'T', 'h', 'd', 0,   0,   0,   6, 0, 0, 0,
        1,   0,   96,  'M', 'T', 'r', 'k', 0, 0, 0, static_cast<uint8_t>(track.size())};
    for (uint8_t b : track) f.push_back(b);
    return f;
}

TEST(Songs, FilesOfSeveralFormatsLoadAndOthersAreRefused) {
    // The OGG and FLAC files come from the data directory; the module and the MIDI file are
    // written for this test.
    std::string ogg = as_string(media_data("tone.ogg")), flac = as_string(media_data("tone.flac"));
    std::string mod = as_string(kortest::write_temp("square.mod", square_mod()));
    std::string mid = as_string(kortest::write_temp("notes.mid", two_note_midi()));
    // This file has an .ogg name but holds 300 bytes of 'x', so it is refused with -1.
    std::string junk = as_string(kortest::write_temp("junk.ogg", std::vector<uint8_t>(300, 'x')));
    ASSERT_EQ(run_body(call(0, "load_song", {ogg, "0"}) + call(1, "load_song", {flac, "0"}) +
                       call(2, "load_song", {mod, "1"}) + call(3, "load_song", {mid, "0"}) +
                       call(4, "load_song", {junk, "0"}) + call(5, "unload_song", {"1"}) +
                       call(6, "load_song", {mod, "0"}) + call(7, "unload_song", {"1"}) +
                       call(8, "unload_song", {"200"})),
              26);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(0), 0);
    EXPECT_EQ(r(1), 1);
    EXPECT_EQ(r(2), 2) << "module";
    EXPECT_EQ(r(3), 3) << "MIDI, through the sound font";
    EXPECT_EQ(r(4), -1);
    EXPECT_EQ(r(5), 1);
    // unload_song returns its argument; after it, the next load takes the lowest free number, 1.
    EXPECT_EQ(r(6), 1) << "the lowest free number again";
    EXPECT_EQ(r(7), 1);
    EXPECT_EQ(r(8), 200);
}

// The music-finished hook takes a plain function with no captures, so the count lives in a global.
int finished_songs;

TEST(Songs, OneSongPlaysAtATime) {
    std::string ogg = as_string(media_data("tone.ogg"));
    std::string mod = as_string(kortest::write_temp("square.mod", square_mod()));
    finished_songs = 0;
    // The mixer reports each song that stops.
    std::string body = call(0, "load_song", {ogg, "1"}) + call(1, "load_song", {mod, "1"}) +
                       call(2, "is_playing_song", {}) + call(3, "song", {"0"}) +
                       call(4, "is_playing_song", {}) + "  frame\n" + call(5, "song", {"1"}) +
                       call(6, "song", {"9"}) + call(7, "is_playing_song", {}) +
                       call(8, "stop_song", {}) + call(9, "is_playing_song", {});
    // The hook is installed once the engine has started, and cleared after the run.
    ASSERT_EQ(
        kortest::run_source_started(
            ".global r0\n.global r1\n.global r2\n.global r3\n.global r4\n.global r5\n.global r6\n"
            ".global r7\n.global r8\n.global r9\n.global reached\nprogram main\n  npar 0\n  "
            "priv\n" +
                body + "  push reached\n  push 1\n  asipop\n  ret\n",
            10, [] { Mix_HookMusicFinished([] { finished_songs++; }); }),
        26);
    ASSERT_TRUE(reached());
    // r2 shows that no song plays before song(0) is called.
    EXPECT_EQ(r(2), 0);
    EXPECT_EQ(r(3), 0);
    EXPECT_EQ(r(4), 1);
    EXPECT_EQ(r(5), 1);
    // song(9) returns its argument although no song 9 is loaded.
    EXPECT_EQ(r(6), 9);
    EXPECT_EQ(r(7), 1) << "an unloaded number leaves the music playing";
    EXPECT_EQ(r(9), 0);
    // Two songs finished: the first stopped when the second began, and the second was stopped by
    // stop_song.
    EXPECT_EQ(finished_songs, 2)
        << "the first song stopped when the second began, the second by stop_song";
    Mix_HookMusicFinished(nullptr);
}

TEST(Songs, PositionBuiltinsKeepNoPosition) {
    ASSERT_EQ(run_body(call(0, "set_song_pos", {"77"}) + call(1, "get_song_pos", {}) +
                       call(2, "get_song_line", {})),
              26);
    // set_song_pos returns its argument, and both getters return 0.
    EXPECT_EQ(r(0), 77);
    EXPECT_EQ(r(1), 0);
    EXPECT_EQ(r(2), 0);
}

// ---- CD audio ---------------------------------------------------------------------

TEST(CdAudio, RequestsAreAcceptedAndNothingPlays) {
    ASSERT_EQ(run_body(call(0, "play_cd", {"2", "0"}) + call(1, "is_playing_cd", {}) +
                       call(2, "stop_cd", {})),
              26);
    // play_cd returns the track it was given, but nothing plays and cdrom stays 0.
    EXPECT_EQ(r(0), 2);
    EXPECT_EQ(r(1), 0);
    EXPECT_EQ(r(2), 0);
    EXPECT_EQ(cdrom, 0);
}

// ---- FLI/FLC animations -------------------------------------------------------------

namespace fli {

using Bytes = std::vector<uint8_t>;

// An 8 x 4 target filled with 9, and a guard of 0xEE around it.
struct Target {
    // The 64 guard bytes of 0xEE on each side show any write outside the 8 × 4 area.
    static constexpr int32_t w = 8, h = 4, guard = 64;
    Bytes store = Bytes(guard * 2 + w * h, 0xEE);
    Target() { std::fill_n(store.begin() + guard, w * h, 9); }
    // The target starts past the front guard, so any write out of range lands in a guard.
    FliTarget target() { return {store.data() + guard, w, w, h}; }
    std::string rows() const {
        std::string s;
        for (int32_t y = 0; y < h; y++) {
            // Each pixel is shown by the hex digit of its low four bits, and lines are separated
            // by '/'.
            for (int32_t x = 0; x < w; x++) s += "0123456789ABCDEF"[store[guard + y * w + x] & 15];
            if (y + 1 < h) s += '/';
        }
        return s;
    }
    bool guard_intact() const {
        for (int32_t k = 0; k < guard; k++)
            if (store[k] != 0xEE || store[guard + w * h + k] != 0xEE) return false;
        return true;
    }
};

// The frame size can be given larger than the target, which checks that the decoder keeps to the
// target. No palette callback is passed.
std::string decode(const Bytes& chunk, int32_t width = Target::w, int32_t height = Target::h) {
    Target t;
    FliTarget to = t.target();
    decode_fli_chunk(chunk.data(), chunk.size(), width, height, to, nullptr);
    EXPECT_TRUE(t.guard_intact());
    return t.rows();
}

TEST(FliChunks, EachKindDecodesIntoTheBackground) {
    struct Case {
        const char* what;
        uint16_t type;
        Bytes data;
        std::string rows;
    };
    // For byte run, the first line has 2 packets: 5,1 repeats 1 five times, and 0xFD (-3) copies
    // 2,3,4, which gives 11111234. The last line has 0 packets and stays 9.
    const Case cases[] = {
        {"black", 13, {}, "00000000/00000000/00000000/00000000"},
        {"copy",
         16,
         {1, 2, 3, 4, 5, 6, 7, 8, 8, 7, 6, 5, 4, 3, 2, 1,
          1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4},
         "12345678/87654321/11112222/33334444"},
        // Per line a packet count; runs repeat, negative counts copy.
        {"byte run",
         15,
         {2, 5, 1, 0xFD, 2, 3, 4, 1, 8, 6, 1, 0xF8, 1, 2, 3, 4, 5, 6, 7, 8, 0},
         "11111234/66666666/12345678/99999999"},
        // Skip one line, change two; packets skip columns, copy or repeat.
        {"line delta",
         12,
         {1, 0, 2, 0, 2, 1, 2, 5, 6, 2, 0xFE, 3, 1, 6, 1, 7},
         "99999999/95699339/99999979/99999999"},
        // Line skips (0xFFFF skips one), a last odd pixel, word packets.
        {"word delta",
         7,
         {2, 0, 0xFF, 0xFF, 0x04, 0x80, 2, 0, 1, 1, 1, 2, 2, 0xFF, 5, 6, 1, 0, 0, 1, 7, 8},
         "99999999/91299564/78999999/99999999"},
        {"word delta repeats",
         7,
         {1, 0, 1, 0, 0, 0xFD, 3, 4},
         "34343499/99999999/99999999/99999999"},
        {"unknown kinds are skipped", 18, {1, 2, 3, 4}, "99999999/99999999/99999999/99999999"},
    };
    // flc_chunk puts the chunk header in front of each case's data.
    for (const Case& c : cases)
        EXPECT_EQ(decode(korres::flc_chunk(c.type, c.data)), c.rows) << c.what;
}

TEST(FliChunks, PaletteSkipsCountFromWhereThePreviousPacketEnded) {
    // These are static so that the captureless record lambda can reach them.
    static std::vector<std::pair<int, int>> sets;
    static Bytes seen;
    auto record = [](int first, int count, const uint8_t* rgb) {
        sets.emplace_back(first, count);
        seen.assign(rgb, rgb + 3);
    };
    for (uint16_t type : {4, 11}) {
        sets.clear();
        // There are 2 packets: the first skips 16 colours and sets 16; the second skips 16 more
        // from where the first ended, so it starts at 48.
        Bytes data = {2, 0, 16, 16};
        for (int k = 0; k < 16 * 3; k++) data.push_back(static_cast<uint8_t>(k + 1));
        data.push_back(16);
        data.push_back(16);
        for (int k = 0; k < 16 * 3; k++) data.push_back(static_cast<uint8_t>(40));
        Bytes chunk = korres::flc_chunk(type, data);
        Target t;
        decode_fli_chunk(chunk.data(), chunk.size(), 8, 4, t.target(), record);
        EXPECT_EQ(sets, (std::vector<std::pair<int, int>>{{16, 16}, {48, 16}})) << type;
        // seen holds the last packet's first colour, 40 as given, or 40 · 4 = 160 for type 11.
        EXPECT_EQ(seen[0], type == 4 ? 40 : 160) << "64-level colours are times four";
    }
    // A count of 0 is 256 colours; colours past 255 are dropped.
    sets.clear();
    // The first packet sets all 256 colours; the second would set colour 256, which is dropped, so
    // only one set is reported.
    Bytes data = {2, 0, 0, 0};
    data.resize(data.size() + 768, 1);
    data.push_back(0);
    data.push_back(1);
    data.resize(data.size() + 3, 2);
    Bytes chunk = korres::flc_chunk(4, data);
    Target t;
    decode_fli_chunk(chunk.data(), chunk.size(), 8, 4, t.target(), record);
    EXPECT_EQ(sets, (std::vector<std::pair<int, int>>{{0, 256}}));
}

TEST(FliChunks, DamagedChunksStayInsideTheChunkAndTheBackground) {
    struct Case {
        const char* what;
        uint16_t type;
        Bytes data;
        int32_t width, height;
    };
    const Case cases[] = {
        {"frame larger than the screen", 16, Bytes(40 * 30, 3), 40, 30},
        {"black larger than the screen", 13, {}, 4000, 4000},
        {"runs past the line end", 15, {3, 127, 1, 127, 2, 127, 3, 1, 0x80, 5}, 8, 4},
        {"packets past the chunk end", 15, {200, 0x81}, 8, 200},
        {"line delta far below", 12, {0xF0, 0xFF, 0xFF, 0xFF, 3, 0, 127, 5}, 8, 4},
        {"word delta skips and columns",
         7,
         {0xFF, 0xFF, 0x00, 0xC0, 0x01, 0x00, 255, 0x80, 1, 2, 250, 127, 1, 2},
         8,
         4},
        {"last pixel of a wide line", 7, {1, 0, 0x07, 0x80, 0, 0}, 60000, 4},
        {"counts cut short", 7, {5, 0, 0x10, 0x00, 0, 100, 1}, 8, 4},
        {"palette cut short", 4, {3, 0, 250, 200, 1, 2}, 8, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the guard check in decode matters here; the pixels are not compared.
        decode(korres::flc_chunk(c.type, c.data), c.width, c.height);
    }
    // A chunk whose size claims more than there is reads only what there is.
    Bytes chunk = korres::flc_chunk(16, Bytes(32, 4));
    // The chunk's size field is set to claim more bytes than the chunk holds.
    chunk[0] = 0xFF;
    // Cut to 20 bytes, the chunk keeps 14 bytes of pixels after its 6-byte header, so 14 pixels
    // become 4.
    EXPECT_EQ(decode(Bytes(chunk.begin(), chunk.begin() + 20)),
              "44444444/44444499/99999999/99999999");
}

// Two 4 x 3 frames: a byte-run picture with a palette, then a line delta.
size_t le_at(const Bytes& b, size_t at) {
    // The top byte is widened to size_t before shifting, so the result does not overflow an int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | size_t{b[at + 3]} << 24;
}

Bytes two_frames(uint16_t magic = 0xAF12) {
    Bytes picture = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    uint8_t rgb[768] = {};
    // Colour c is the grey (c, c, c), so colour 200 shows as 0xC8C8C8.
    for (int k = 0; k < 768; k++) rgb[k] = static_cast<uint8_t>(k / 3);
    Bytes delta = {2, 0, 1, 0, 1, 1, 0xFE, 20};  // line 2: columns 1 and 2 become 20
    return korres::flc_bytes(
        magic, 4, 3, 5,
        {{korres::flc_palette(rgb), korres::flc_byte_run(picture.data(), 4, 3)},
         {korres::flc_chunk(12, delta)}});
}

std::string shown_rows() {
    std::string s;
    for (int32_t y = 0; y < 3; y++)
        for (int32_t x = 0; x < 5; x++)
            s += std::to_string(copia2[y * vga_an + x]) + (x < 4 ? "," : y < 2 ? "/" : "");
    return s;
}

std::string play_body(const std::string& file) {
    // start_fli, four frame_fli calls, end_fli, one frame_fli after end_fli, then reset_fli, with
    // results in r0 to r7.
    return call(0, "start_fli", {file, "50", "60"}) + call(1, "frame_fli", {}) +
           call(2, "frame_fli", {}) + call(3, "frame_fli", {}) + call(4, "frame_fli", {}) +
           call(5, "end_fli", {}) + call(6, "frame_fli", {}) + call(7, "reset_fli", {});
}

TEST(FliPlayer, FramesAdvanceOnePerCallAndEndWithZero) {
    // Both magic values are accepted.
    for (uint16_t magic : {0xAF12, 0xAF11}) {
        std::string file = as_string(kortest::write_temp("two.flc", two_frames(magic)));
        // After the fade-in, which would set the screen's colours again.
        ASSERT_EQ(run_body(repeat("fade", 9, 20, "  frame\n") + play_body(file) +
                               callp("exit", {"\"\"", "30"}),
                           40),
                  30);
        EXPECT_EQ(r(0), 0);
        EXPECT_EQ(r(1), 1);
        EXPECT_EQ(r(2), 2);
        EXPECT_EQ(r(3), 0) << "past the end";
        EXPECT_EQ(r(4), 0) << "and again";
        EXPECT_EQ(r(5), 0);
        EXPECT_EQ(r(6), 0) << "after end_fli";
        EXPECT_EQ(r(7), 0);
        EXPECT_EQ(shown_rows(), "1,2,3,4,0/5,6,7,8,0/9,20,20,12,0")
            << "at the top-left corner, whatever x and y say";
        EXPECT_EQ(screen_colour(200), 0xC8C8C8u) << "the palette went to the screen";
    }
}

TEST(FliPlayer, OtherFilesAreRefusedWithError130) {
    Bytes wrong = two_frames();
    // Byte 4 is the low byte of the magic; 0x13 makes a magic that is not accepted.
    wrong[4] = 0x13;
    Bytes no_frames = two_frames();
    // Byte 6 is the low byte of the frame count, which becomes 0.
    no_frames[6] = 0;
    for (const Bytes& b : {wrong, no_frames, Bytes(100, 0)}) {
        std::string file = as_string(kortest::write_temp("bad.flc", b));
        EXPECT_EQ(run_body(call(0, "start_fli", {file, "0", "0"})), 26);
        EXPECT_FALSE(reached());
        // With error 130 ignored, the run goes on, and frame_fli has no animation to show, so it
        // gives 0.
        ASSERT_EQ(run_body(ignore(130) + call(0, "start_fli", {file, "0", "0"}) +
                           call(1, "frame_fli", {})),
                  26);
        EXPECT_TRUE(reached());
        EXPECT_EQ(r(1), 0);
    }
}

TEST(FliPlayer, DamagedFramesEndTheAnimationOrTheRun) {
    // A frame header of another type ends the animation; a file that
    // claims more frames than it holds ends the run with status 1.
    Bytes other = two_frames();
    // The file header is 128 bytes; at 128 plus the first frame's size is the second frame, and 4
    // bytes into it the low byte of its type is changed.
    other[128 + le_at(other, 128) + 4] = 0x12;
    std::string file = as_string(kortest::write_temp("other.flc", other));
    ASSERT_EQ(run_body(play_body(file)), 26);
    EXPECT_EQ(r(1), 1);
    EXPECT_EQ(r(2), 0);
    EXPECT_EQ(r(3), 0);
    Bytes more = two_frames();
    // The frame count is raised to 3, and a third frame header that claims 100 bytes is appended
    // with only 16 bytes present.
    more[6] = 3;
    more.insert(more.end(), {100, 0, 0, 0, 0xFA, 0xF1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    file = as_string(kortest::write_temp("more.flc", more));
    // The damaged third frame ends the whole run with status 1.
    EXPECT_EQ(run_body(play_body(file)), 1);
}

void write_zip(const std::string& path, const std::string& member, const Bytes& bytes) {
    zipFile z = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(z, nullptr);
    zip_fileinfo info{};
    // The member is deflated at level 6; the write and close results are not checked.
    ASSERT_EQ(zipOpenNewFileInZip(z, member.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                  Z_DEFLATED, 6),
              ZIP_OK);
    zipWriteInFileInZip(z, bytes.data(), static_cast<unsigned>(bytes.size()));
    zipCloseFileInZip(z);
    zipClose(z, nullptr);
}

TEST(FliPlayer, PlaysAnAnimationFromTheDataArchive) {
    ScratchDir dir;
    // The archive goes into the scratch directory as data.kor, with the member named in upper
    // case.
    write_zip("data.kor", "INTRO.FLC", two_frames());
    // The program asks for intro.flc in lower case, and the animation still plays from the
    // archive.
    ASSERT_EQ(run_body(play_body("\"intro.flc\"")), 26);
    ASSERT_TRUE(reached());
    EXPECT_EQ(r(1), 1);
    EXPECT_EQ(r(2), 2);
    EXPECT_EQ(r(3), 0);
    EXPECT_EQ(shown_rows(), "1,2,3,4,0/5,6,7,8,0/9,20,20,12,0");
}

}  // namespace fli

}  // namespace
