// The frame cycle: what happens before the first process runs in a frame
// and after the last one, the engine clock, the frame rate and the order in
// which the layers are composed.
#pragma once
#include <cstdint>

namespace kor {

// ---- clock and pacing ------------------------------------------------------
extern int32_t reloj;         // the clock in hundredths of a second
extern uint32_t o_reloj;      // the last raw reading
extern int32_t ultimo_reloj;  // the clock at the previous frame start
extern double ireloj, freloj; // frame period; when the next frame is due
extern int32_t dfps, max_saltos, volcados_saltados, saltar_volcado;
extern float ffps;            // smoothed measured rate
extern int32_t old_dump_type, old_restore_type;
extern int64_t frame_count;   // frames started in this run; the first is 1
// Frame periods spent paused while the window was away; the input script
// counts them as frames, the game does not.
extern int64_t paused_ticks;

// An unpaced run reads this clock (hundredths) instead of the system's. It
// moves only when a frame waits for its time, straight to that time, so
// each frame takes exactly one period and every run repeats.
extern bool virtual_clock;
extern double virtual_reloj;

void frame_reset();
// Waits, reading input, until the window is back; the clock, the timers,
// the frames and the processes stand still meanwhile.
void pause_while_away();
void frame_start();
void frame_end();
int32_t get_reloj();
// set_fps.
void add_frame_builtins();
// Save states: the clock, the pacing and the frame counts. A paced run
// goes on from the clock it had, the time in between never counted.
class StateOut;
class StateIn;
void save_frame_state(StateOut& out);
void load_frame_state(StateIn& in);

// ---- layers ----------------------------------------------------------------
// The painters of the layers, installed by the subsystems that own them. A
// layer without its painter still takes its turn in the depth order and
// paints nothing; a window without one is never active.
struct LayerPainters {
    void (*sprite)() = [] {};  // the process `ide`
    // Whether window n is active, and its rectangle x, y, width, height.
    bool (*scroll_window)(int n, int32_t rect[4]) = [](int, int32_t*) { return false; };
    void (*scroll)(int n) = [](int) {};
    bool (*m7_window)(int n, int32_t rect[4]) = [](int, int32_t*) { return false; };
    void (*m7)(int n) = [](int) {};
    bool (*texts_in_use)() = [] { return false; };
    void (*texts)(int first) = [](int) {};  // slots from `first` on
    // Marks the boxes of the text slots in use, up to `last`, as changed.
    void (*mark_texts)(int last) = [](int) {};
    bool (*drawings_in_use)() = [] { return false; };
    void (*drawings)() = [] {};
    // Draws the pointer; its box x0, y0, x1, y1, with x1 -1 when nothing
    // was drawn.
    void (*mouse)(int32_t box[4]) = [](int32_t* box) { box[2] = -1; };
    // Mode-8 objects follow their processes and the views are rendered.
    void (*mode8)() = [] {};
};
extern LayerPainters painters;

}  // namespace kor
