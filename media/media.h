// Sound effects, music, FLI/FLC animations and CD audio. Samples and songs
// go through the mixer; animations are decoded into the screen background
// frame by frame, under the program's control.
#pragma once
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

struct Mix_Chunk;
struct _Mix_Music;
struct SDL_RWops;

namespace kor {

// ---- the mixer ---------------------------------------------------------------
constexpr int32_t mixer_rate = 44100;  // signed 16-bit stereo, 1024-sample buffers
extern bool initted;                   // the audio device is open

// Opens the audio device once (a failure is reported on standard error and
// the game goes on without sound) and clears every table.
void InitSound();
// Stops everything, frees every sample and song and closes the device.
void media_shutdown();
// Holds every channel and the song while the game is paused, and lets them
// go on where they were.
void pause_media(bool paused);

// ---- sound effects -----------------------------------------------------------
constexpr int max_sounds = 128;
// The audio thread reads `chunk` and `loop` of the sample it plays.
struct Sound {
    bool in_use;
    std::atomic<Mix_Chunk*> chunk;
    std::atomic<uint8_t> loop;    // 1: starts again at its end
    std::vector<uint8_t> source;  // the bytes it was loaded from
};
extern Sound sonido[max_sounds];

// One entry a mixer channel. The built-ins write it and the pitch effect on
// the audio thread reads and advances it, without locks: every field is one
// word, accessed with relaxed atomics.
struct Channel {
    std::atomic<int32_t> freq;  // pitch, 256 the recorded speed, 0..1024
    std::atomic<int32_t> volume;
    std::atomic<int32_t> channel;
    std::atomic<int32_t> sound;
    std::atomic<int32_t> pos;  // next 16-bit value of the chunk to read
    std::atomic<bool> ended;   // the sample ran out; the channel halts soon
};
constexpr int mix_channels = 8;  // the mixer's default set
extern Channel channels[mix_channels];
extern int32_t Freq_original[mix_channels];  // the pitch each was started with
extern int32_t MusicChannels;

// A sample from file bytes: WAV (or anything the mixer loads), else raw
// unsigned 8-bit mono PCM at 11025 Hz. Its number, or -1.
int32_t LoadSound(const uint8_t* data, size_t length, bool loop);
// Sample n (a free one) from the bytes a sample was loaded from.
void PutSound(int32_t n, std::vector<uint8_t> source, bool loop);
void UnloadSound(int32_t n);
// Plays a sample on a free channel: the channel, 0 when none was free.
int32_t KorPlaySound(int32_t n, int32_t volume, int32_t pitch);
void StopSound(int32_t channel);
void ChangeSound(int32_t channel, int32_t volume, int32_t pitch);
int32_t IsPlayingSound(int32_t channel);

// The WAV file wrapping n raw PCM bytes (unsigned 8-bit mono 11025 Hz).
constexpr size_t wav_header_bytes = 44;
std::vector<uint8_t> SaveWAV(const uint8_t* pcm, size_t n);
// `wav` becomes the WAV to load for raw PCM bytes: 0 when wrapped, 1 when
// the bytes already are a WAV (and are to be loaded as they stand), 4 when
// memory runs out.
int pcm2wav(const uint8_t* pcm, size_t n, std::vector<uint8_t>& wav);

// The pitch effect on the audio thread, for `bytes` bytes of `buffer`.
void pitch_effect(int chan, void* buffer, int bytes, void* udata);

void add_sound_builtins();

// ---- music -------------------------------------------------------------------
constexpr int max_songs = 128;
struct Song {
    std::vector<uint8_t> data;  // the song's own copy of the file; empty: free
    bool loop;
    _Mix_Music* music;
    SDL_RWops* stream;  // reads `data`
};
extern Song cancion[max_songs];
extern int32_t song_playing;  // the song last started, -1 after a stop

int32_t LoadSong(const uint8_t* data, size_t length, bool loop);
// Song n (a free one) from the bytes of a song file.
void PutSong(int32_t n, std::vector<uint8_t> data, bool loop);
void PlaySong(int32_t n);
void StopSong();
void UnloadSong(int32_t n);
int32_t IsPlayingSong();

void add_music_builtins();

// ---- FLI/FLC animations ------------------------------------------------------
// The destination of the decoders: the screen background, clipped to the
// screen whatever the file says.
struct FliTarget {
    uint8_t* pixels;
    int32_t stride, width, height;
};
// Decodes one chunk (its 6-byte header included) into `to`; palette
// chunks call `colours`(first, count, rgb) with 8-bit components. Reads
// stay inside the chunk and writes inside the target.
using FliColours = void (*)(int first, int count, const uint8_t* rgb);
void decode_fli_chunk(const uint8_t* chunk, size_t size, int32_t anim_width, int32_t anim_height,
                      const FliTarget& to, FliColours colours);

// Player state, one animation at a time.
struct Fli {
    std::FILE* file;
    std::string name;             // as the program gave it
    std::vector<uint8_t> buffer;  // the last piece read
    size_t piece;                 // its length
    int32_t frame;                // frames shown; stops one past the last
    int32_t frames, width, height, speed;
};
extern Fli flc;

// Shows the next frame into copia2: its number, or 0 at the end.
int32_t Nextframe();
void EndFli();
void add_fli_builtins();

// ---- CD audio ----------------------------------------------------------------
extern int32_t cdrom;  // 0: no player; nothing is ever played
void Init_CD();
void add_cd_builtins();

// ---- save states -------------------------------------------------------------
// Samples (their bytes), channels and where each plays, songs and the one
// playing, the animation (its name and place in the file) and the CD. A
// load checks everything before it changes anything and throws BadState.
class StateOut;
class StateIn;
void save_media_state(StateOut& out);
void load_media_state(StateIn& in);

// Every family above.
void add_media_builtins();

}  // namespace kor
