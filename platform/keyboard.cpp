/*
 * Turns SDL's event stream into the engine's input state. tecla drains the queue, records every
 * event, and sends keys, text, mouse and window events to small handlers; any other event type
 * goes to the pad code. The handlers write shift_state, scan_code, ascii and the mouse fields in
 * mem, and the held-key table kbdFLAGS. Key symbols become scan codes through the keys table,
 * which also gives key names for input scripts. Right-Alt save-state presses are taken before
 * key_down, and swallow_text drops the one text event a digit press sends after them. pad_key
 * sends synthetic presses down the same key_down/key_up path.
 */
#include "platform/keyboard.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/scheduler.h"
#include "core/state_io.h"
#include "platform/gamepad.h"
#include "platform/input_script.h"
#include "platform/mouse.h"
#include "render/video.h"

namespace kor {

// Indexed by scan code; table codes run 1..88, and keys missing from the table mark entry 0, which
// the key built-in never reads.
uint8_t kbdFLAGS[128];
StateKeys state_keys;

namespace {

// SDL KMOD bits; SDL's own modifier state does not include them, so pad_key ORs them in for every
// pad key. They are saved with the input state.
uint16_t pad_mods;  // modifier keys a game pad holds

struct Key {
    int32_t sym;
    uint8_t scan;
    const char* name;
};

// In scan-code order; where two keys share a code the first one names it.
constexpr Key keys[] = {
    {SDLK_ESCAPE, 1, "esc"}, {SDLK_1, 2, "digit1"}, {SDLK_2, 3, "digit2"}, {SDLK_3, 4, "digit3"},
    {SDLK_4, 5, "digit4"}, {SDLK_5, 6, "digit5"}, {SDLK_6, 7, "digit6"}, {SDLK_7, 8, "digit7"},
    {SDLK_8, 9, "digit8"}, {SDLK_9, 10, "digit9"}, {SDLK_0, 11, "digit0"}, {SDLK_MINUS, 12, "minus"},
    {SDLK_PLUS, 13, "plus"}, {SDLK_BACKSPACE, 14, "backspace"}, {SDLK_TAB, 15, "tab"},
    {SDLK_q, 16, "q"}, {SDLK_w, 17, "w"}, {SDLK_e, 18, "e"}, {SDLK_r, 19, "r"},
    {SDLK_t, 20, "t"}, {SDLK_y, 21, "y"}, {SDLK_u, 22, "u"}, {SDLK_i, 23, "i"},
    {SDLK_o, 24, "o"}, {SDLK_p, 25, "p"}, {SDLK_LEFTBRACKET, 26, "lbracket"},
    {SDLK_RIGHTBRACKET, 27, "rbracket"}, {SDLK_RETURN, 28, "enter"},
    {SDLK_KP_ENTER, 28, "kp_enter"}, {SDLK_LCTRL, 29, "lctrl"}, {SDLK_RCTRL, 29, "rctrl"},
    {SDLK_a, 30, "a"}, {SDLK_s, 31, "s"}, {SDLK_d, 32, "d"}, {SDLK_f, 33, "f"},
    {SDLK_g, 34, "g"}, {SDLK_h, 35, "h"}, {SDLK_j, 36, "j"}, {SDLK_k, 37, "k"},
    {SDLK_l, 38, "l"}, {SDLK_SEMICOLON, 39, "semicolon"}, {SDLK_QUOTE, 40, "quote"},
    {SDLK_BACKQUOTE, 41, "backquote"}, {SDLK_LSHIFT, 42, "lshift"},
    {SDLK_BACKSLASH, 43, "backslash"}, {SDLK_z, 44, "z"}, {SDLK_x, 45, "x"},
    {SDLK_c, 46, "c"}, {SDLK_v, 47, "v"}, {SDLK_b, 48, "b"}, {SDLK_n, 49, "n"},
    {SDLK_m, 50, "m"}, {SDLK_COMMA, 51, "comma"}, {SDLK_PERIOD, 52, "period"},
    {SDLK_SLASH, 53, "slash"}, {SDLK_KP_DIVIDE, 53, "kp_divide"}, {SDLK_RSHIFT, 54, "rshift"},
    {SDLK_KP_MULTIPLY, 55, "kp_multiply"}, {SDLK_PRINTSCREEN, 55, "print"},
    {SDLK_LALT, 56, "lalt"}, {SDLK_RALT, 56, "ralt"}, {SDLK_SPACE, 57, "space"},
    {SDLK_CAPSLOCK, 58, "capslock"}, {SDLK_F1, 59, "f1"}, {SDLK_F2, 60, "f2"},
    {SDLK_F3, 61, "f3"}, {SDLK_F4, 62, "f4"}, {SDLK_F5, 63, "f5"}, {SDLK_F6, 64, "f6"},
    {SDLK_F7, 65, "f7"}, {SDLK_F8, 66, "f8"}, {SDLK_F9, 67, "f9"}, {SDLK_F10, 68, "f10"},
    {SDLK_NUMLOCKCLEAR, 69, "numlock"}, {SDLK_SCROLLLOCK, 70, "scrolllock"},
    {SDLK_HOME, 71, "home"}, {SDLK_UP, 72, "up"}, {SDLK_PAGEUP, 73, "pageup"},
    {SDLK_KP_MINUS, 74, "kp_minus"}, {SDLK_LEFT, 75, "left"}, {SDLK_RIGHT, 77, "right"},
    {SDLK_KP_PLUS, 78, "kp_plus"}, {SDLK_END, 79, "end"}, {SDLK_DOWN, 80, "down"},
    {SDLK_PAGEDOWN, 81, "pagedown"}, {SDLK_INSERT, 82, "insert"}, {SDLK_DELETE, 83, "delete"},
    {SDLK_F11, 87, "f11"}, {SDLK_F12, 88, "f12"},
};

// Linear search in table order; nullptr when the symbol is not listed.
const Key* find_key(int32_t sym) {
    for (const Key& k : keys)
        if (k.sym == sym) return &k;
    return nullptr;
}

// The character a key gives by itself: control keys keep their codes and
// Ctrl with a letter gives its control code; printable characters arrive
// as text input right after the key.
int32_t key_ascii(int32_t sym, uint16_t mod) {
    if (sym == SDLK_KP_ENTER) return '\r';  // types a carriage return like Return
    // Below 32, and 127, SDL keycodes equal the ASCII control codes: Return 13, Escape 27,
    // Backspace 8, Tab 9, Delete 127.
    if (sym < 32 || sym == 127) return sym;
    // Ctrl+C gives 'c' - 'a' + 1 = 3.
    if ((mod & KMOD_CTRL) && sym >= 'a' && sym <= 'z') return sym - 'a' + 1;
    // Printable keys give 0 here; the SDL_TEXTINPUT that follows supplies the character.
    return 0;
}

void key_down(const SDL_Keysym& k) {
    // Bits: 0x01 right Shift, 0x02 left Shift, 0x04 Ctrl, 0x08 Alt, 0x80 Insert; checkmod adds
    // 0x20 Num Lock and 0x40 Caps Lock. The bits are only ORed in here, so Insert sets 0x80 and
    // does not toggle it.
    int32_t& shift = mem[g_shift_state];
    switch (k.sym) {
        case SDLK_INSERT: shift |= 0x80; break;
        case SDLK_RSHIFT: shift |= 0x01; break;
        case SDLK_LSHIFT: shift |= 0x02; break;
        case SDLK_LCTRL: case SDLK_RCTRL: shift |= 0x04; break;
        case SDLK_LALT: case SDLK_RALT: shift |= 0x08; break;
        default: break;
    }
    uint8_t scan = sdl2key(k.sym);
    // scan_code keeps the last pressed key; key_up leaves it alone.
    mem[g_scan_code] = scan;
    mem[g_ascii] = key_ascii(k.sym, k.mod);
    checkmod(k.mod);
    kbdFLAGS[scan] = 1;
}

void key_up(const SDL_Keysym& k) {
    // Any release clears every bit, then the release's modifier state puts back the ones still
    // held, so Insert's 0x80 drops on the next key release.
    mem[g_shift_state] = 0;
    checkmod(k.mod);
    kbdFLAGS[sdl2key(k.sym)] = 0;
}

void text_input(const char* text) {
    auto c = static_cast<unsigned char>(text[0]);
    // Only one-byte ASCII text counts; multi-byte UTF-8 characters leave ascii as key_down set it.
    if (c >= 1 && c <= 127 && text[1] == 0) mem[g_ascii] = c;
}

// A save-state key: taken, and the character a digit types with it.
bool swallow_text;
// True when the press is taken as a save-state request and must not reach key_down.
bool state_key(const SDL_KeyboardEvent& ev) {
    SDL_Keycode sym = ev.keysym.sym;
    if (ev.type == SDL_KEYUP) {
        // A Backspace release ends rewinding whatever the modifiers. It returns false, so key_up
        // still runs for the release.
        if (sym == SDLK_BACKSPACE) state_keys.rewind = false;
        return false;
    }
    if (!(ev.keysym.mod & KMOD_RALT)) return false;
    if (sym >= SDLK_F1 && sym <= SDLK_F10) state_keys.save_slot = static_cast<int>(sym - SDLK_F1) + 1;
    else if (sym >= SDLK_1 && sym <= SDLK_9) state_keys.load_slot = static_cast<int>(sym - SDLK_1) + 1;
    else if (sym == SDLK_0) state_keys.load_slot = 10;
    else if (sym == SDLK_BACKSPACE) state_keys.rewind = true;
    else return false;
    // Of these keys, only the digits type a character, so only they arm the drop of the next text
    // event.
    swallow_text = sym >= SDLK_0 && sym <= SDLK_9;
    return true;
}

void mouse_button(uint8_t button, bool down) {
    int32_t* mouse = mem + g_mouse;
    // Buttons other than left, middle and right are ignored.
    if (button == SDL_BUTTON_LEFT) mouse[mo_left] = down;
    else if (button == SDL_BUTTON_MIDDLE) mouse[mo_middle] = down;
    else if (button == SDL_BUTTON_RIGHT) mouse[mo_right] = down;
}

}  // namespace

uint8_t sdl2key(int32_t sym) {
    const Key* k = find_key(sym);
    return k ? k->scan : 0;
}

void kbdInit() {
    std::memset(kbdFLAGS, 0, sizeof kbdFLAGS);
    // Without text input, SDL sends no SDL_TEXTINPUT events and printable keys would never set
    // ascii.
    SDL_StartTextInput();
}

void kbdReset() { SDL_StopTextInput(); }

// Only sets bits; clearing them is key_up's job.
void checkmod(uint32_t mod) {
    int32_t& shift = mem[g_shift_state];
    if (mod & KMOD_CTRL) shift |= 0x04;
    if (mod & KMOD_RSHIFT) shift |= 0x01;
    if (mod & KMOD_LSHIFT) shift |= 0x02;
    if (mod & KMOD_ALT) shift |= 0x08;
    if (mod & KMOD_NUM) shift |= 0x20;
    if (mod & KMOD_CAPS) shift |= 0x40;
}

void tecla() {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        // Recorded before handling, so swallowed save-state keys and their text are recorded too.
        record_event(ev);
        switch (ev.type) {
            case SDL_QUIT: alt_x = true; break;
            case SDL_KEYDOWN:
                // Cleared on every press, so a digit save key whose text never arrived cannot drop
                // the text of a later key.
                swallow_text = false;
                if (!state_key(ev.key)) key_down(ev.key.keysym);
                break;
            case SDL_KEYUP:
                // Called only to stop rewinding. The release still goes through key_up, so the key
                // leaves kbdFLAGS and shift_state.
                state_key(ev.key);
                key_up(ev.key.keysym);
                break;
            case SDL_TEXTINPUT:
                if (!swallow_text) text_input(ev.text.text);
                swallow_text = false;
                break;
            case SDL_MOUSEMOTION: {
                int32_t x = ev.motion.x, y = ev.motion.y;
                logical_to_screen(x, y);
                int32_t* mouse = mem + g_mouse;
                mouse[mo_x] = x;
                mouse[mo_y] = y;
                break;
            }
            case SDL_MOUSEBUTTONDOWN: mouse_button(ev.button.button, true); break;
            case SDL_MOUSEBUTTONUP: mouse_button(ev.button.button, false); break;
            case SDL_WINDOWEVENT: window_event(ev.window.event); break;
            // Every event type not handled above goes to the pad code.
            default: pad_event(ev); break;
        }
        // Alt (0x08) with scan code 45 ("x") asks to quit, like SDL_QUIT. It is checked after
        // every event, and scan_code persists after release, so this fires while Alt stays held.
        if ((mem[g_shift_state] & 0x08) && mem[g_scan_code] == 45) alt_x = true;
    }
}

void pad_key(int32_t sym, bool down) {
    uint16_t bit = 0;
    switch (sym) {
        case SDLK_LSHIFT: bit = KMOD_LSHIFT; break;
        case SDLK_RSHIFT: bit = KMOD_RSHIFT; break;
        case SDLK_LCTRL: bit = KMOD_LCTRL; break;
        case SDLK_RCTRL: bit = KMOD_RCTRL; break;
        case SDLK_LALT: bit = KMOD_LALT; break;
        case SDLK_RALT: bit = KMOD_RALT; break;
        default: break;
    }
    // Non-modifier keys leave bit 0, so pad_mods is unchanged for them.
    pad_mods = static_cast<uint16_t>(down ? pad_mods | bit : pad_mods & ~bit);
    SDL_Keysym k{};
    k.sym = sym;
    k.scancode = SDL_GetScancodeFromKey(sym);
    // Combining both sources lets checkmod in key_down and key_up see modifiers that only the pad
    // holds.
    k.mod = static_cast<uint16_t>(SDL_GetModState() | pad_mods);
    if (!down) {
        key_up(k);
        return;
    }
    key_down(k);
    // A pad press sends no SDL_TEXTINPUT, so the printable character is written here; SDL keycodes
    // for these keys equal their ASCII codes ('a' is 97). With Ctrl held, key_ascii's control code
    // stays instead (Ctrl+a gives 1).
    if (sym >= 32 && sym < 127 && !(k.mod & KMOD_CTRL)) mem[g_ascii] = sym;
}

// The engine's table names come first. Other keys get SDL's name with spaces turned to
// underscores, the reverse of key_from_name.
std::string key_name(int32_t sym) {
    if (const Key* k = find_key(sym)) return k->name;
    std::string name = SDL_GetKeyName(sym);
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

int32_t key_from_name(const std::string& name) {
    for (const Key& k : keys)
        if (name == k.name) return k.sym;
    std::string sdl_name = name;
    std::replace(sdl_name.begin(), sdl_name.end(), '_', ' ');
    // SDL_GetKeyFromName returns SDLK_UNKNOWN, which is 0, for names it does not know.
    return SDL_GetKeyFromName(sdl_name.c_str());
}

// The first table entry wins where codes are shared: scan 28 gives Return, not keypad Enter. Codes
// missing from the table, such as 76, give 0.
int32_t key_from_scan(int32_t scan) {
    for (const Key& k : keys)
        if (k.scan == scan) return k.sym;
    return 0;
}

// The field order must match load_input_state.
void save_input_state(StateOut& out) {
    out.pod(kbdFLAGS);
    out.pod(pad_mods);
    out.i32(_mouse_x);
    out.i32(_mouse_y);
}

void load_input_state(StateIn& in) {
    in.pod(kbdFLAGS);
    // Any nonzero byte from the state becomes 1, so the table holds only 0/1 flags.
    for (uint8_t& k : kbdFLAGS) k = k != 0;
    in.pod(pad_mods);
    _mouse_x = in.i32();
    _mouse_y = in.i32();
}

namespace {

// Answers whether the key with the given scan code is held. Codes outside 1..127 report error 101
// instead of reading the table.
void key() {
    int32_t k = arg(1, 0);
    ret(1, 0);
    if (k >= 1 && k <= 127) pila[sp] = kbdFLAGS[k];
    else e(101);
}

}  // namespace

// Registers key as built-in number 1.
void add_keyboard_builtins() { set_builtin(1, key); }

}  // namespace kor
