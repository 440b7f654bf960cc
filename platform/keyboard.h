// The keyboard and the event stream: SDL key symbols become PC scan codes
// (set 1), the held-key table, shift_state, ascii and scan_code in mem, the
// mouse motion and buttons, and the requests to quit.
#pragma once
#include <cstdint>
#include <string>

namespace kor {

extern uint8_t kbdFLAGS[128];  // 1 while the key with that scan code is held

// Save states: the held keys (keyboard and pad modifiers) and where the
// engine last read the mouse.
class StateOut;
class StateIn;
void save_input_state(StateOut& out);
void load_input_state(StateIn& in);

// The save-state keys: right Alt with F1..F10 asks to save slot 1..10,
// with 1..9 and 0 to load slot 1..10, and right Alt with Backspace held
// steps back in time. Those presses never reach the game; the engine
// takes the requests between frames.
struct StateKeys {
    int save_slot = 0, load_slot = 0;
    bool rewind = false;
};
extern StateKeys state_keys;

// Scan code of an SDL key symbol; 0 for keys without one.
uint8_t sdl2key(int32_t sym);

void kbdInit();
void kbdReset();
// Drains the event queue into the globals (every frame start, every mouse
// read, and while the start-up picture stays).
void tecla();
// ORs SDL's modifier bits into shift_state.
void checkmod(uint32_t mod);

// Names of keys in input scripts: the engine's own ("a", "enter", "lalt",
// "kp_divide"...), else SDL's with "_" for spaces. The symbol for a name or
// a scan code, 0 when there is none.
std::string key_name(int32_t sym);
int32_t key_from_name(const std::string& name);
int32_t key_from_scan(int32_t scan);

// A key pressed or released by something other than the keyboard (a game
// pad), taking the keyboard's own path: key table, scan_code, shift_state,
// and ascii for the character it types on its own.
void pad_key(int32_t sym, bool down);

// key.
void add_keyboard_builtins();

}  // namespace kor
