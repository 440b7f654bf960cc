// Music: songs in a table of 128, each holding its own copy of the file,
// decoded by the mixer from memory; one plays at a time.
#include <SDL.h>
#include <SDL_mixer.h>

#include <new>
#include <string>

#include "core/builtins.h"
#include "core/mem.h"
#include "lib/loaders.h"
#include "media/media.h"

namespace kor {

// A slot is free while its data is empty; LoadSong takes the lowest free one.
Song cancion[max_songs];
int32_t song_playing = -1;

namespace {

// Opens a song over bytes in memory, null for zero length or more than an int can hold. Without
// `stream` the mixer closes the reader; with it the reader stays open in *stream.
Mix_Music* open_music(const uint8_t* data, size_t length, SDL_RWops** stream) {
    if (length == 0 || length > INT32_MAX) return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(length));
    if (!rw) return nullptr;
    Mix_Music* m = Mix_LoadMUS_RW(rw, stream ? 0 : 1);
    if (stream && m) *stream = rw;
    else if (stream) SDL_RWclose(rw);
    return m;
}

}  // namespace

// The caller's bytes are tried first and the trial freed, so bytes the mixer cannot open never
// take a slot or get copied.
int32_t LoadSong(const uint8_t* data, size_t length, bool loop) {
    Mix_Music* trial = open_music(data, length, nullptr);
    if (!trial) return -1;
    Mix_FreeMusic(trial);
    int32_t n = 0;
    while (n < max_songs && !cancion[n].data.empty()) n++;
    if (n == max_songs) return -1;
    try {
        // Running out of memory for the copy gives -1, like a full table.
        PutSong(n, std::vector<uint8_t>(data, data + length), loop);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return n;
}

void PutSong(int32_t n, std::vector<uint8_t> data, bool loop) {
    if (n < 0 || n >= max_songs || !cancion[n].data.empty()) return;
    Song& s = cancion[n];
    s.data = std::move(data);
    s.loop = loop;
    s.stream = nullptr;
    s.music = open_music(s.data.data(), s.data.size(), &s.stream);
}

void PlaySong(int32_t n) {
    if (n < 0 || n >= max_songs || cancion[n].data.empty()) return;
    StopSong();
    // The mixer's -1 repeats forever; song_playing changes only when the start succeeds, else
    // StopSong has left it at -1.
    if (cancion[n].music && Mix_PlayMusic(cancion[n].music, cancion[n].loop ? -1 : 1) == 0) song_playing = n;
}

void StopSong() {
    Mix_HaltMusic();
    MusicChannels = 0;
    song_playing = -1;
}

void UnloadSong(int32_t n) {
    if (n < 0 || n >= max_songs || cancion[n].data.empty()) return;
    Song& s = cancion[n];
    // The music goes before the stream it reads, and the bytes behind that stream go last.
    if (s.music) Mix_FreeMusic(s.music);  // halts it first when it plays
    if (song_playing == n) song_playing = -1;
    if (s.stream) SDL_RWclose(s.stream);
    s.music = nullptr;
    s.stream = nullptr;
    s.data = {};
    s.loop = false;
}

// Asks the mixer, so a song that ended by itself reads 0 while song_playing still names it.
int32_t IsPlayingSong() { return Mix_PlayingMusic() ? 1 : 0; }

namespace {

void load_song() {
    std::string name = mem_str(arg(2, 0));
    bool loop = arg(2, 1) != 0;
    std::vector<uint8_t> file;
    ReadResult r = read_resource(name, file);
    if (r != ReadResult::ok) {
        // A missing file answers -1, any other read failure 0, before error 167 is raised.
        ret(2, r == ReadResult::missing ? -1 : 0);
        e(read_error(r, 167));
        return;
    }
    ret(2, LoadSong(file.data(), file.size(), loop));
}

void unload_song() {
    int32_t n = arg(1, 0);
    UnloadSong(n);
    // The number given comes back whether or not a song was there.
    ret(1, n);
}

void song() {
    int32_t n = arg(1, 0);
    PlaySong(n);
    ret(1, n);
}

void stop_song() {
    StopSong();
    ret(0, 0);
}

// The engine keeps no song position.
void set_song_pos() { ret(1, arg(1, 0)); }
void get_song_pos() { ret(0, 0); }
void get_song_line() { ret(0, 0); }

void is_playing_song() { ret(0, IsPlayingSong()); }

}  // namespace

// Number 120 is set by the sound family instead.
void add_music_builtins() {
    set_builtin(113, load_song);
    set_builtin(114, unload_song);
    set_builtin(115, song);
    set_builtin(116, stop_song);
    set_builtin(117, set_song_pos);
    set_builtin(118, get_song_pos);
    set_builtin(119, get_song_line);
    set_builtin(121, is_playing_song);
}

}  // namespace kor
