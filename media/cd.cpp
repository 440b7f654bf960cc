// CD audio: the engine drives no CD player, so every request is accepted
// and nothing plays.
#include "core/builtins.h"
#include "media/media.h"

namespace kor {

int32_t cdrom;

void Init_CD() { cdrom = 0; }

namespace {

// Stopping and starting a track need a player; without one the mode is
// not even looked at.
void play_cd() { ret(2, arg(2, 0)); }
void stop_cd() { ret(0, 0); }
void is_playing_cd() { ret(0, 0); }

}  // namespace

void add_cd_builtins() {
    set_builtin(51, play_cd);
    set_builtin(52, stop_cd);
    set_builtin(53, is_playing_cd);
}

}  // namespace kor
