// Input scripts: replaying input events at given frames (--input) through
// SDL's event queue, as a player's keys and mouse would arrive, and writing
// a live session's events in the same format (--record-input). The format
// is described in docs/input-script.md.
#pragma once
#include <cstdint>
#include <string>

union SDL_Event;

namespace kor {

// The frame whose processes see the events read now; the frame start
// keeps it current.
extern int64_t input_frame;

// Reads the script of --input and opens the file of --record-input; a
// script that cannot be read stops the run with status 2.
void input_script_open();
void input_script_close();
// Save states: what the replayed player holds; a load goes on with the
// script's events after the frame it was saved at.
class StateOut;
class StateIn;
void save_input_script_state(StateOut& out);
void load_input_script_state(StateIn& in);

// Puts the script's events for this frame into the event queue.
void input_script_play(int64_t frame);
// Writes an event taken from the queue to the recording, if one is made.
void record_event(const SDL_Event& ev);

}  // namespace kor
