// The audio device's start and end, and the built-in families of this room.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <filesystem>

#include "core/options.h"
#include "media/media.h"

namespace kor {

bool initted;

namespace {

bool audio_subsystem;  // SDL's audio subsystem was started here

// MIDI songs need a General MIDI sound font; unless one was chosen through
// the environment, take the system's.
void choose_sound_font() {
    if (Mix_GetSoundFonts()) return;
    for (const char* path :
         {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"}) {
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) {
            Mix_SetSoundFonts(path);
            return;
        }
    }
}

}  // namespace

void InitSound() {
    media_shutdown();  // whatever an earlier run in this process left
    Mix_Init(MIX_INIT_FLAC | MIX_INIT_MOD | MIX_INIT_MP3 | MIX_INIT_OGG | MIX_INIT_MID);
    audio_subsystem = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    // The exact format asked for: the pitch effect reads 16-bit values.
    if (!audio_subsystem ||
        Mix_OpenAudioDevice(mixer_rate, AUDIO_S16LSB, 2, 1024, nullptr, 0) != 0) {
        std::fprintf(stderr, "Unable to initialize audio: %s\n", SDL_GetError());
        return;
    }
    Mix_AllocateChannels(mix_channels);
    choose_sound_font();
    // The player's volume scales everything the game plays.
    Mix_MasterVolume(opt.volume * MIX_MAX_VOLUME / 100);
    Mix_VolumeMusic(opt.volume * MIX_MAX_VOLUME / 100);
    initted = true;
}

void pause_media(bool paused) {
    if (!initted) return;
    if (paused) {
        Mix_Pause(-1);
        Mix_PauseMusic();
    } else {
        Mix_Resume(-1);
        Mix_ResumeMusic();
    }
}

void media_shutdown() {
    if (initted) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
    }
    for (int32_t n = 0; n < max_songs; n++) UnloadSong(n);
    for (int32_t n = 0; n < max_sounds; n++) UnloadSound(n);
    EndFli();
    if (initted) Mix_CloseAudio();
    initted = false;
    Mix_Quit();
    if (audio_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_subsystem = false;
    for (int ch = 0; ch < mix_channels; ch++) {
        channels[ch].freq = channels[ch].volume = channels[ch].channel = channels[ch].sound =
            channels[ch].pos = 0;
        channels[ch].ended = false;
        Freq_original[ch] = 0;
    }
    MusicChannels = 0;
}

void add_media_builtins() {
    add_sound_builtins();
    add_music_builtins();
    add_fli_builtins();
    add_cd_builtins();
}

}  // namespace kor
