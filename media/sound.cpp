// Sound effects: samples in a table of 128, played on the mixer's channels
// through a pitch effect that reads the sample itself at the channel's
// speed, and the volume built-ins.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "core/builtins.h"
#include "core/mem.h"
#include "lib/loaders.h"
#include "media/media.h"

namespace kor {

Sound sonido[max_sounds];
Channel channels[mix_channels];
int32_t Freq_original[mix_channels];
int32_t MusicChannels;

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

// Words of the `setup` record the engine keeps in range.
constexpr int32_t setup_master_volume = 5, setup_sound_fx_volume = 6, setup_cd_audio_volume = 7;

Mix_Chunk* load_chunk(const uint8_t* data, size_t length) {
    if (!initted || length == 0) return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(length));
    return rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
}

void put32(uint8_t* p, uint32_t v) {
    for (int k = 0; k < 4; k++) p[k] = static_cast<uint8_t>(v >> (8 * k));
}
void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

bool valid_channel(int32_t ch) { return ch >= 0 && ch < mix_channels; }

}  // namespace

// ---- samples -------------------------------------------------------------------

std::vector<uint8_t> SaveWAV(const uint8_t* pcm, size_t n) {
    uint8_t h[wav_header_bytes];
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, static_cast<uint32_t>(n + 36));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, 1);  // mono
    put32(h + 24, 11025);
    put32(h + 28, 11025);
    put16(h + 32, 1);
    put16(h + 34, 8);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, static_cast<uint32_t>(n));
    std::vector<uint8_t> wav(h, h + wav_header_bytes);
    wav.resize(wav_header_bytes + n);
    std::copy_n(pcm, n, wav.data() + wav_header_bytes);
    return wav;
}

int pcm2wav(const uint8_t* pcm, size_t n, std::vector<uint8_t>& wav) {
    if (n >= 12 && std::memcmp(pcm, "RIFF", 4) == 0 && std::memcmp(pcm + 8, "WAVE", 4) == 0)
        return 1;
    try {
        wav = SaveWAV(pcm, n);
    } catch (const std::bad_alloc&) {
        std::printf("\n\nError: Memoria insuficiente.");
        return 4;
    }
    return 0;
}

namespace {

// A chunk from a sample's bytes: a sound file the mixer knows, else raw
// PCM wrapped as a WAV. Null when neither loads.
Mix_Chunk* sample_chunk(const std::vector<uint8_t>& bytes) {
    if (Mix_Chunk* chunk = load_chunk(bytes.data(), bytes.size())) return chunk;
    std::vector<uint8_t> wav;
    int r = pcm2wav(bytes.data(), bytes.size(), wav);
    if (r > 1) return nullptr;
    return r == 1 ? load_chunk(bytes.data(), bytes.size()) : load_chunk(wav.data(), wav.size());
}

}  // namespace

int32_t LoadSound(const uint8_t* data, size_t length, bool loop) {
    int32_t n = 0;
    while (n < max_sounds && sonido[n].in_use) n++;
    if (n == max_sounds) return -1;
    std::vector<uint8_t> source(data, data + length);
    Mix_Chunk* chunk = sample_chunk(source);
    if (!chunk) return -1;
    sonido[n].in_use = true;
    sonido[n].loop.store(loop ? 1 : 0, relaxed);
    sonido[n].chunk.store(chunk, relaxed);
    sonido[n].source = std::move(source);
    return n;
}

void PutSound(int32_t n, std::vector<uint8_t> source, bool loop) {
    if (n < 0 || n >= max_sounds || sonido[n].in_use) return;
    // Bytes that loaded once load again; without a device the slot stays
    // taken and silent.
    sonido[n].in_use = true;
    sonido[n].loop.store(loop ? 1 : 0, relaxed);
    sonido[n].chunk.store(sample_chunk(source), relaxed);
    sonido[n].source = std::move(source);
}

void UnloadSound(int32_t n) {
    if (n < 0 || n >= max_sounds) return;
    // Freeing a chunk halts the channels that play it first.
    if (Mix_Chunk* chunk = sonido[n].chunk.load(relaxed)) Mix_FreeChunk(chunk);
    sonido[n].chunk.store(nullptr, relaxed);
    sonido[n].loop.store(0, relaxed);
    sonido[n].source = {};
    sonido[n].in_use = false;
}

// ---- channels ------------------------------------------------------------------

// Runs on the audio thread with the mixer locked, once or more per buffer,
// over the channel's share of it: fills it with the sample's 16-bit values
// read from `pos` at freq/256 values a value. A sample that does not loop
// fills the rest with silence at its end and has its channel halted by the
// mixer at its next buffer (halting from inside an effect would free the
// effect the mixer is still walking).
void pitch_effect(int chan, void* buffer, int bytes, void*) {
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t n = bytes / 2;
    if (!valid_channel(chan) || n <= 0) return;
    Channel& c = channels[chan];
    int32_t freq = std::clamp(c.freq.load(relaxed), 0, 1024);
    c.freq.store(freq, relaxed);
    int32_t s = c.sound.load(relaxed);
    Mix_Chunk* chunk = s >= 0 && s < max_sounds ? sonido[s].chunk.load(relaxed) : nullptr;
    if (!chunk || c.ended.load(relaxed)) {
        std::memset(out, 0, static_cast<size_t>(n) * 2);
        return;
    }
    const uint8_t* src = chunk->abuf;
    int64_t values = chunk->alen / 2;
    bool loop = sonido[s].loop.load(relaxed) != 0 && values > 0;
    int64_t base = std::clamp<int64_t>(c.pos.load(relaxed), 0, values);
    int32_t from = 0;  // the value of the buffer read at `base`
    for (int32_t k = 0; k < n; k++) {
        int64_t at = base + ((int64_t{k - from} * freq) >> 8);
        if (at >= values) {
            if (!loop) {
                std::memset(out + 2 * static_cast<size_t>(k), 0, 2 * static_cast<size_t>(n - k));
                c.pos.store(static_cast<int32_t>(values), relaxed);
                c.ended.store(true, relaxed);
                Mix_ExpireChannel(chan, 1);
                return;
            }
            base = at = 0;
            from = k;
        }
        std::memcpy(out + 2 * static_cast<size_t>(k), src + 2 * at, 2);
    }
    int64_t next = base + ((int64_t{n - from} * freq) >> 8);
    c.pos.store(static_cast<int32_t>(std::min(next, values)), relaxed);
}

int32_t KorPlaySound(int32_t n, int32_t volume, int32_t pitch) {
    if (!initted || n < 0 || n >= max_sounds) return 0;
    Mix_Chunk* chunk = sonido[n].chunk.load(relaxed);
    if (!chunk) return 0;
    int ch = Mix_GroupAvailable(-1);
    if (!valid_channel(ch)) return 0;
    Channel& c = channels[ch];
    c.freq.store(pitch, relaxed);
    c.volume.store(volume, relaxed);
    c.pos.store(0, relaxed);
    c.sound.store(n, relaxed);
    c.channel.store(ch, relaxed);
    c.ended.store(false, relaxed);
    // The effect is in place before the first buffer is mixed; the mixer
    // itself loops the chunk without end and the effect decides the end.
    Mix_UnregisterAllEffects(ch);
    Mix_RegisterEffect(ch, pitch_effect, nullptr, nullptr);
    Mix_Volume(ch, volume / 2);
    if (Mix_PlayChannel(ch, chunk, -1) != ch) {
        Mix_UnregisterAllEffects(ch);
        return 0;
    }
    Freq_original[ch] = pitch;
    return ch;
}

void StopSound(int32_t ch) {
    if (initted && valid_channel(ch) && Mix_Playing(ch)) Mix_HaltChannel(ch);
}

void ChangeSound(int32_t ch, int32_t volume, int32_t pitch) {
    if (!initted || !valid_channel(ch)) return;
    channels[ch].freq.store(pitch, relaxed);
    channels[ch].volume.store(volume, relaxed);
    Mix_Volume(ch, volume / 2);
}

int32_t IsPlayingSound(int32_t ch) {
    if (!initted || !valid_channel(ch)) return 0;
    return Mix_Playing(ch) && !channels[ch].ended.load(relaxed) ? 1 : 0;
}

// ---- built-ins -----------------------------------------------------------------

namespace {

void load_pcm() {
    std::string name = mem_str(arg(2, 0));
    bool loop = static_cast<uint8_t>(arg(2, 1)) != 0;
    std::vector<uint8_t> file;
    ReadResult r = read_resource(name, file);
    if (r != ReadResult::ok) {
        ret(2, r == ReadResult::missing ? -1 : 0);
        e(read_error(r, 128));
        return;
    }
    ret(2, LoadSound(file.data(), file.size(), loop));
}

void unload_pcm() {
    int32_t n = arg(1, 0);
    UnloadSound(n);
    ret(1, n);
}

void sound() {
    int32_t n = arg(3, 0), volume = std::clamp(arg(3, 1), 0, 511), pitch = arg(3, 2);
    if (pitch <= 7) pitch = 8;
    ret(3, KorPlaySound(n, volume, pitch));
}

void stop_sound() {
    StopSound(arg(1, 0));
    ret(1, 0);
}

// The pitch is kept to 0..1024 by the effect itself: 0 holds the channel on
// one value.
void change_sound() {
    int32_t ch = arg(3, 0), volume = std::clamp(arg(3, 1), 0, 511), pitch = arg(3, 2);
    ChangeSound(ch, volume, pitch);
    ret(3, ch);
}

// Volume and panning change nothing: the result is the channel.
void change_channel() {
    int32_t ch = arg(3, 0);
    ret(3, ch);
}

void is_playing_sound() { ret(1, IsPlayingSound(arg(1, 0))); }

void reset_sound() {
    MusicChannels = 0;
    ret(0, 0);
}

void set_volume() {
    for (int32_t k : {setup_master_volume, setup_sound_fx_volume, setup_cd_audio_volume})
        mem[g_setup + k] = std::clamp(mem[g_setup + k], 0, 15);
    ret(0, 0);
}

}  // namespace

void add_sound_builtins() {
    set_builtin(37, load_pcm);
    set_builtin(38, unload_pcm);
    set_builtin(39, sound);
    set_builtin(40, stop_sound);
    set_builtin(41, change_sound);
    set_builtin(74, reset_sound);
    set_builtin(77, set_volume);
    set_builtin(120, is_playing_sound);
    set_builtin(155, change_channel);
}

}  // namespace kor
