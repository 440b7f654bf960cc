// The media part of a save state: samples (the bytes each was loaded
// from, remade into chunks the way they were loaded), channels (their
// settings and where in the sample each plays), songs and the place of
// the one playing, the animation and the CD. A load reads and checks the
// whole section first, then stops and frees what plays and puts the saved
// media in place.
#include <SDL_mixer.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "core/state_io.h"
#include "lib/resources.h"
#include "media/media.h"

namespace kor {

namespace {

constexpr auto relaxed = std::memory_order_relaxed;
constexpr size_t max_frame_piece = size_t{64} << 20;  // the player's own limit
constexpr double max_song_seconds = 1e7;

struct SavedSound {
    bool in_use = false, loop = false;
    std::vector<uint8_t> source;
};
struct SavedChannel {
    int32_t freq, volume, channel, sound, pos, freq_original;
    bool ended, playing;
};
struct SavedSong {
    bool in_use = false, loop = false;
    std::vector<uint8_t> data;
};
struct Saved {
    int32_t cdrom, music_channels;
    SavedSound sounds[max_sounds];
    SavedChannel channels[mix_channels];
    SavedSong songs[max_songs];
    int32_t playing;
    double position;
    bool fli;
    std::string name;
    int64_t offset;
    Fli flc;
};

// A 32-bit value that must lie in lo..hi.
int32_t value(StateIn& in, int32_t lo, int32_t hi) {
    int32_t v = in.i32();
    if (v < lo || v > hi) throw BadState("media value out of range");
    return v;
}

void save_channels(StateOut& out) {
    for (int ch = 0; ch < mix_channels; ch++) {
        const Channel& c = channels[ch];
        for (int32_t v : {c.freq.load(relaxed), c.volume.load(relaxed), c.channel.load(relaxed),
                          c.sound.load(relaxed), c.pos.load(relaxed), Freq_original[ch]})
            out.i32(v);
        out.flag(c.ended.load(relaxed));
        out.flag(initted && Mix_Playing(ch));
    }
}

void save_fli(StateOut& out) {
    long at = flc.file ? std::ftell(flc.file) : -1;
    bool open = at >= 0 && flc.piece >= 16 && flc.piece <= flc.buffer.size();
    out.flag(open);
    if (!open) return;
    out.str(flc.name);
    out.i64(at);
    out.blob(flc.buffer.data(), flc.piece);
    for (int32_t v : {flc.frame, flc.frames, flc.width, flc.height, flc.speed}) out.i32(v);
}

void read_fli(StateIn& in, Saved& s) {
    s.fli = in.flag();
    if (!s.fli) return;
    s.name = in.str();
    s.offset = in.range(0, INT32_MAX);
    s.flc.buffer = in.blob(max_frame_piece);
    s.flc.piece = s.flc.buffer.size();
    if (s.flc.piece < 16) throw BadState("animation piece too short");
    s.flc.buffer.push_back(0);
    s.flc.frame = in.i32();
    s.flc.frames = value(in, 0, 0xFFFF);
    if (s.flc.frame < 0 || s.flc.frame > s.flc.frames + 1) throw BadState("animation frame out of range");
    s.flc.width = value(in, 0, 0xFFFF);
    s.flc.height = value(in, 0, 0xFFFF);
    s.flc.speed = value(in, 0, 0xFFFF * 14);
}

// The animation opened again by its name at the saved place; one whose
// file is gone is over.
void restore_fli(Saved& s) {
    EndFli();
    if (!s.fli) return;
    std::string keep = full;  // opening a file names it as the last one opened
    std::string name = s.name;
    std::FILE* f = kor_open_file(name.data());
    full = keep;
    if (!f || std::fseek(f, static_cast<long>(s.offset), SEEK_SET) != 0) {
        if (f) std::fclose(f);
        std::fprintf(stderr, "The animation %s could not be opened again.\n", s.name.c_str());
        return;
    }
    flc = std::move(s.flc);
    flc.file = f;
    flc.name = s.name;
}

void restore_channels(const Saved& s) {
    for (int ch = 0; ch < mix_channels; ch++) {
        const SavedChannel& v = s.channels[ch];
        Channel& c = channels[ch];
        c.freq.store(v.freq, relaxed);
        c.volume.store(v.volume, relaxed);
        c.channel.store(v.channel, relaxed);
        c.sound.store(v.sound, relaxed);
        c.pos.store(v.pos, relaxed);
        c.ended.store(v.ended, relaxed);
        Freq_original[ch] = v.freq_original;
        if (!initted) continue;
        Mix_Volume(ch, v.volume / 2);
        Mix_Chunk* chunk = v.sound >= 0 && v.sound < max_sounds ? sonido[v.sound].chunk.load(relaxed) : nullptr;
        if (!v.playing || !chunk) continue;
        // The pitch effect reads the sample from the channel's position,
        // whatever part of the chunk the mixer is at.
        Mix_UnregisterAllEffects(ch);
        Mix_RegisterEffect(ch, pitch_effect, nullptr, nullptr);
        if (Mix_PlayChannel(ch, chunk, -1) != ch) Mix_UnregisterAllEffects(ch);
    }
}

void restore_song(const Saved& s) {
    if (s.playing < 0 || !cancion[s.playing].music) return;
    PlaySong(s.playing);
    // Formats without positions start again from their beginning.
    if (s.position > 0) Mix_SetMusicPosition(s.position);
}

}  // namespace

void save_media_state(StateOut& out) {
    out.i32(cdrom);
    out.i32(MusicChannels);
    for (const Sound& x : sonido) {
        out.flag(x.in_use);
        if (!x.in_use) continue;
        out.flag(x.loop.load(relaxed) != 0);
        out.blob(x.source);
    }
    save_channels(out);
    for (const Song& x : cancion) {
        out.flag(!x.data.empty());
        if (x.data.empty()) continue;
        out.flag(x.loop);
        out.blob(x.data);
    }
    bool playing = initted && song_playing >= 0 && Mix_PlayingMusic();
    out.i32(playing ? song_playing : -1);
    double position = playing ? Mix_GetMusicPosition(cancion[song_playing].music) : 0;
    out.pod(position);
    save_fli(out);
}

void load_media_state(StateIn& in) {
    auto s = std::make_unique<Saved>();
    s->cdrom = in.i32();
    s->music_channels = in.i32();
    for (SavedSound& x : s->sounds) {
        x.in_use = in.flag();
        if (!x.in_use) continue;
        x.loop = in.flag();
        x.source = in.blob();
    }
    for (SavedChannel& c : s->channels) {
        for (int32_t* v : {&c.freq, &c.volume, &c.channel, &c.sound, &c.pos, &c.freq_original}) *v = in.i32();
        c.ended = in.flag();
        c.playing = in.flag();
    }
    for (SavedSong& x : s->songs) {
        x.in_use = in.flag();
        if (!x.in_use) continue;
        x.loop = in.flag();
        x.data = in.blob();
        if (x.data.empty()) throw BadState("song without bytes");
    }
    s->playing = value(in, -1, max_songs - 1);
    if (s->playing >= 0 && !s->songs[s->playing].in_use) throw BadState("playing song not loaded");
    in.pod(s->position);
    if (!std::isfinite(s->position) || s->position > max_song_seconds) throw BadState("song position out of range");
    read_fli(in, *s);
    in.expect_end();

    // Everything read: what plays stops, the saved media take its place.
    if (initted) {
        Mix_HaltChannel(-1);
        StopSong();
    }
    for (int32_t n = 0; n < max_sounds; n++) UnloadSound(n);
    for (int32_t n = 0; n < max_songs; n++) UnloadSong(n);
    song_playing = -1;
    for (int32_t n = 0; n < max_sounds; n++)
        if (s->sounds[n].in_use) PutSound(n, std::move(s->sounds[n].source), s->sounds[n].loop);
    for (int32_t n = 0; n < max_songs; n++)
        if (s->songs[n].in_use) PutSong(n, std::move(s->songs[n].data), s->songs[n].loop);
    restore_channels(*s);
    if (initted) restore_song(*s);
    restore_fli(*s);
    cdrom = s->cdrom;
    MusicChannels = s->music_channels;
}

}  // namespace kor
