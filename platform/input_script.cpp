/*
 * Parses an input script into steps sorted by frame, then input_script_play pushes SDL events for
 * each step whose frame has come, shaped like a real player's: keys with modifier state and text
 * input, mouse motion with relative moves and button masks, pad events under script_pad, focus
 * changes and quit. What the replayed player holds lives in file-level variables, which save and
 * load carry across save states; a load recomputes where replay resumes. record_event writes
 * events taken from the queue in the same line format, stamped with input_frame, so a recording
 * can be replayed. input_script_open resets everything through input_script_close before reading.
 */
#include "platform/input_script.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/options.h"
#include "core/state_io.h"
#include "core/stop.h"
#include "platform/gamepad.h"
#include "platform/keyboard.h"
#include "render/video.h"

namespace kor {

// Starts at 1 because script frame numbers start at 1.
int64_t input_frame = 1;

namespace {

enum class Act { down, up, move, press, release, quit, pad_add, pad_remove, pad_down, pad_up, pad_axis,
                 focus_lost, focus_gained };
struct Step {
    int64_t frame;
    Act act;
    int32_t a, b;  // key symbol or button; the position of a move; a pad's axis and value
};

// Kept sorted by frame; next_step indexes the first step not yet played.
std::vector<Step> script;
size_t next_step;
FILE* recording_file;

// What the replayed player holds: modifiers, keys, buttons and where the
// pointer is, so that each event carries what a real one would.
uint16_t mods;
// Keys now down, in press order; a down for a key already here is sent as a repeat.
std::vector<int32_t> held;
// SDL button mask of the mouse buttons held, carried by each motion event.
uint32_t buttons;
// In screen coordinates, as the script gives them; screen_to_window converts them for each event.
int32_t pointer_x, pointer_y;

// Index 0 is empty so SDL's button numbers 1 to 3 index the names directly; parse_button never
// matches it.
constexpr const char* button_names[] = {"", "left", "middle", "right"};

// Never returns, so parse goes on as if every check passed.
[[noreturn]] void bad_script(const std::string& where, const std::string& what) {
    std::fprintf(stderr, "kor: %s: %s\n", where.c_str(), what.c_str());
    kor_stop(2, "");
}

bool to_number(const std::string& s, long long lo, long long hi, long long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    // The whole word must be a decimal number in lo..hi: "12x" fails on end, and an empty word
    // fails above.
    if (*end || v < lo || v > hi) return false;
    out = v;
    return true;
}

int32_t parse_key(const std::string& word) {
    long long scan;
    // A number from 1 to 127 is a scan code, so "30" goes through key_from_scan; other all-digit
    // words such as "0" or "200" give 0, which parse reports as an unknown key.
    if (to_number(word, 1, 127, scan)) return key_from_scan(static_cast<int32_t>(scan));
    if (!word.empty() && word.find_first_not_of("0123456789") == std::string::npos) return 0;
    return key_from_name(word);
}

int32_t parse_button(const std::string& word) {
    for (int32_t b = 1; b <= 3; b++)
        if (word == button_names[b]) return b;
    long long n;
    // Besides the three names, numbers 1 to 255 are accepted, so "4" is button 4.
    return to_number(word, 1, 255, n) ? static_cast<int32_t>(n) : 0;
}

void parse(std::istream& in, const std::string& path) {
    std::string line;
    // number counts every line, skipped ones too, so messages point at the line as it stands in
    // the file.
    for (int number = 1; std::getline(in, line); number++) {
        std::istringstream words(line);
        std::string frame_word, verb, x, y, extra;
        // Blank lines and lines whose first word starts with '#' are skipped, which also skips a
        // recording's header.
        if (!(words >> frame_word) || frame_word[0] == '#') continue;
        std::string where = path + ":" + std::to_string(number);
        long long frame;
        if (!to_number(frame_word, 1, INT64_MAX, frame)) bad_script(where, "a frame number from 1 was expected");
        words >> verb;
        // Starting as quit means the quit verb needs no branch; a missing verb is an empty word
        // and is reported as unknown.
        Step s{frame, Act::quit, 0, 0};
        if (verb == "down" || verb == "up") {
            s.act = verb == "down" ? Act::down : Act::up;
            words >> x;
            s.a = parse_key(x);
            if (s.a == 0) bad_script(where, "unknown key '" + x + "'");
        } else if (verb == "press" || verb == "release") {
            s.act = verb == "press" ? Act::press : Act::release;
            words >> x;
            s.a = parse_button(x);
            if (s.a == 0) bad_script(where, "unknown mouse button '" + x + "'");
        } else if (verb == "move") {
            s.act = Act::move;
            long long px, py;
            words >> x >> y;
            if (!to_number(x, INT32_MIN, INT32_MAX, px) || !to_number(y, INT32_MIN, INT32_MAX, py))
                bad_script(where, "move needs two whole numbers");
            s.a = static_cast<int32_t>(px);
            s.b = static_cast<int32_t>(py);
        } else if (verb == "focus-lost" || verb == "focus-gained") {
            s.act = verb == "focus-lost" ? Act::focus_lost : Act::focus_gained;
        } else if (verb == "pad-add" || verb == "pad-remove") {
            s.act = verb == "pad-add" ? Act::pad_add : Act::pad_remove;
        } else if (verb == "pad-down" || verb == "pad-up") {
            s.act = verb == "pad-down" ? Act::pad_down : Act::pad_up;
            words >> x;
            s.a = SDL_GameControllerGetButtonFromString(x.c_str());
            if (s.a == SDL_CONTROLLER_BUTTON_INVALID) bad_script(where, "unknown pad button '" + x + "'");
        } else if (verb == "pad-axis") {
            s.act = Act::pad_axis;
            long long v;
            words >> x >> y;
            s.a = SDL_GameControllerGetAxisFromString(x.c_str());
            if (s.a == SDL_CONTROLLER_AXIS_INVALID) bad_script(where, "unknown pad axis '" + x + "'");
            if (!to_number(y, -32768, 32767, v)) bad_script(where, "a pad axis value from -32768 to 32767 was expected");
            s.b = static_cast<int32_t>(v);
        } else if (verb != "quit") {
            bad_script(where, "unknown event '" + verb + "'");
        }
        if (words >> extra) bad_script(where, "unexpected '" + extra + "'");
        script.push_back(s);
    }
    // stable_sort keeps file order within a frame, so "5 down a" written before "5 up a" still
    // plays first even when other frames' lines sit between them.
    std::stable_sort(script.begin(), script.end(),
                     [](const Step& p, const Step& q) { return p.frame < q.frame; });
}

// Only shift, ctrl and alt set a modifier bit here; the lock keys are toggled in push_key instead.
uint16_t modifier_of(int32_t sym) {
    switch (sym) {
        case SDLK_LSHIFT: return KMOD_LSHIFT;
        case SDLK_RSHIFT: return KMOD_RSHIFT;
        case SDLK_LCTRL: return KMOD_LCTRL;
        case SDLK_RCTRL: return KMOD_RCTRL;
        case SDLK_LALT: return KMOD_LALT;
        case SDLK_RALT: return KMOD_RALT;
        default: return 0;
    }
}

// The character a key types on a US layout with the modifiers held; 0 for
// keys that type nothing.
char typed(int32_t sym) {
    // Any ctrl held types nothing, letters included.
    if (mods & KMOD_CTRL) return 0;
    bool shift = mods & KMOD_SHIFT;
    // Shift and caps lock cancel out for letters: 'a' with caps alone gives 'A', with caps and
    // shift gives 'a'.
    if (sym >= 'a' && sym <= 'z') return static_cast<char>(shift != ((mods & KMOD_CAPS) != 0) ? sym - 32 : sym);
    if (sym >= 32 && sym < 127) {
        // Each unshifted character sits at an even index with its shifted form after it, so '1' at
        // 0 gives '!'; a character found at an odd index types itself.
        static const char pairs[] = "1!2@3#4$5%6^7&8*9(0)-_=+[{]}\\|;:'\"`~,<.>/?";
        if (!shift) return static_cast<char>(sym);
        const char* at = std::strchr(pairs, sym);
        return at && (at - pairs) % 2 == 0 ? at[1] : static_cast<char>(sym);
    }
    // Keypad operators type whatever the num lock state; keypad digits and the period only with
    // num lock on.
    switch (sym) {
        case SDLK_KP_DIVIDE: return '/';
        case SDLK_KP_MULTIPLY: return '*';
        case SDLK_KP_MINUS: return '-';
        case SDLK_KP_PLUS: return '+';
        default: break;
    }
    if (!(mods & KMOD_NUM)) return 0;
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return static_cast<char>('1' + (sym - SDLK_KP_1));
    if (sym == SDLK_KP_0) return '0';
    if (sym == SDLK_KP_PERIOD) return '.';
    return 0;
}

void push_key(int32_t sym, bool down) {
    auto at = std::find(held.begin(), held.end(), sym);
    // The held list marks a down as a repeat and adds a key once; an up for a key not held still
    // sends its event.
    bool repeat = down && at != held.end();
    if (down && !repeat) held.push_back(sym);
    if (!down && at != held.end()) held.erase(at);
    if (down) mods |= modifier_of(sym);
    else mods &= static_cast<uint16_t>(~modifier_of(sym));
    // Lock keys toggle their modifier on each down, not on release.
    if (down && sym == SDLK_CAPSLOCK) mods ^= KMOD_CAPS;
    if (down && sym == SDLK_NUMLOCKCLEAR) mods ^= KMOD_NUM;

    SDL_Event ev{};
    ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.windowID = video_window_id();
    ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.key.repeat = repeat;
    ev.key.keysym.sym = sym;
    ev.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    ev.key.keysym.mod = mods;
    SDL_PushEvent(&ev);
    // Text input follows only a down that types a character; the zeroed event leaves the string
    // terminated after it.
    char c = down ? typed(sym) : 0;
    if (c) {
        SDL_Event text{};
        text.type = SDL_TEXTINPUT;
        text.text.windowID = video_window_id();
        text.text.text[0] = c;
        SDL_PushEvent(&text);
    }
}

void push_mouse(const Step& s) {
    SDL_Event ev{};
    int32_t wx, wy;
    // xrel and yrel are the difference of the old and new positions after both go through
    // screen_to_window, so they are in window units.
    if (s.act == Act::move) {
        int32_t old_x, old_y;
        screen_to_window(pointer_x, pointer_y, old_x, old_y);
        pointer_x = s.a;
        pointer_y = s.b;
        screen_to_window(pointer_x, pointer_y, wx, wy);
        ev.type = SDL_MOUSEMOTION;
        ev.motion.windowID = video_window_id();
        ev.motion.state = buttons;
        ev.motion.x = wx;
        ev.motion.y = wy;
        ev.motion.xrel = wx - old_x;
        ev.motion.yrel = wy - old_y;
    } else {
        bool down = s.act == Act::press;
        // SDL_BUTTON(n) is 1 << (n - 1); buttons above 32 change no mask bit but still send their
        // event.
        uint32_t mask = s.a <= 32 ? SDL_BUTTON(s.a) : 0;
        buttons = down ? buttons | mask : buttons & ~mask;
        screen_to_window(pointer_x, pointer_y, wx, wy);
        ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        ev.button.windowID = video_window_id();
        ev.button.button = static_cast<uint8_t>(s.a);
        ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        ev.button.clicks = 1;
        ev.button.x = wx;
        ev.button.y = wy;
    }
    SDL_PushEvent(&ev);
}

// The script's pad: plugged in by its first event when no pad-add came.
bool pad_plugged;

void push_pad(const Step& s) {
    SDL_Event ev{};
    // A pad event before any pad-add first pushes a pad-add for the same frame, so the gamepad
    // code takes script_pad before the event arrives; that nested call does not recurse again.
    if (s.act != Act::pad_add && s.act != Act::pad_remove && !pad_plugged) push_pad(Step{s.frame, Act::pad_add, 0, 0});
    switch (s.act) {
        case Act::pad_add:
        case Act::pad_remove:
            // pad_plugged follows the last add or remove, so an event after a remove plugs the pad
            // in again.
            pad_plugged = s.act == Act::pad_add;
            ev.type = pad_plugged ? SDL_CONTROLLERDEVICEADDED : SDL_CONTROLLERDEVICEREMOVED;
            ev.cdevice.which = script_pad;
            break;
        case Act::pad_axis:
            ev.type = SDL_CONTROLLERAXISMOTION;
            ev.caxis.which = script_pad;
            ev.caxis.axis = static_cast<uint8_t>(s.a);
            ev.caxis.value = static_cast<int16_t>(s.b);
            break;
        default:
            ev.type = s.act == Act::pad_down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
            ev.cbutton.which = script_pad;
            ev.cbutton.button = static_cast<uint8_t>(s.a);
            ev.cbutton.state = s.act == Act::pad_down ? SDL_PRESSED : SDL_RELEASED;
            break;
    }
    SDL_PushEvent(&ev);
}

}  // namespace

void input_script_open() {
    // Closing first resets all replay state and ends any earlier recording.
    input_script_close();
    if (!opt.input_script.empty()) {
        std::ifstream in(opt.input_script);
        if (!in) bad_script(opt.input_script, "cannot read the input script");
        parse(in, opt.input_script);
    }
    if (!opt.record_input.empty()) {
        recording_file = std::fopen(opt.record_input.c_str(), "w");
        if (!recording_file) bad_script(opt.record_input, "cannot write the input recording");
        // The header starts with '#', so the recording can be read back as a script.
        std::fputs("# frame, event: down/up KEY, move X Y, press/release BUTTON, quit, pad-add/pad-remove, "
                   "pad-down/pad-up BUTTON, pad-axis AXIS VALUE, focus-lost/focus-gained\n",
                   recording_file);
    }
}

void input_script_close() {
    script.clear();
    next_step = 0;
    mods = 0;
    held.clear();
    buttons = 0;
    pointer_x = pointer_y = 0;
    pad_plugged = false;
    input_frame = 1;
    if (recording_file) std::fclose(recording_file);
    recording_file = nullptr;
}

void save_input_script_state(StateOut& out) {
    out.i64(input_frame);
    out.pod(mods);
    // Held keys go out as raw int32 bytes; load must read the fields in this same order.
    out.blob(held.data(), held.size() * sizeof(int32_t));
    out.pod(buttons);
    out.i32(pointer_x);
    out.i32(pointer_y);
    out.flag(pad_plugged);
}

void load_input_script_state(StateIn& in) {
    input_frame = in.i64();
    in.pod(mods);
    // At most 512 held keys are read back, and a length that is not a multiple of 4 is rejected.
    std::vector<uint8_t> keys = in.blob(4 * 512);
    if (keys.size() % 4) throw BadState("bad held keys");
    held.resize(keys.size() / 4);
    if (!keys.empty()) std::memcpy(held.data(), keys.data(), keys.size());
    in.pod(buttons);
    pointer_x = in.i32();
    pointer_y = in.i32();
    pad_plugged = in.flag();
    // The events up to the frame saved at were played before the save.
    next_step = 0;
    while (next_step < script.size() && script[next_step].frame < input_frame) next_step++;
}

void input_script_play(int64_t frame) {
    // Every step with a frame up to the given one plays, so steps for frames never passed to this
    // call arrive late rather than being lost.
    for (; next_step < script.size() && script[next_step].frame <= frame; next_step++) {
        const Step& s = script[next_step];
        switch (s.act) {
            case Act::down: push_key(s.a, true); break;
            case Act::up: push_key(s.a, false); break;
            case Act::move: case Act::press: case Act::release: push_mouse(s); break;
            case Act::pad_add: case Act::pad_remove: case Act::pad_down: case Act::pad_up:
            case Act::pad_axis: push_pad(s); break;
            case Act::focus_lost:
            case Act::focus_gained: {
                SDL_Event ev{};
                ev.type = SDL_WINDOWEVENT;
                ev.window.windowID = video_window_id();
                ev.window.event = s.act == Act::focus_lost ? SDL_WINDOWEVENT_FOCUS_LOST : SDL_WINDOWEVENT_FOCUS_GAINED;
                SDL_PushEvent(&ev);
                break;
            }
            case Act::quit: {
                SDL_Event ev{};
                ev.type = SDL_QUIT;
                SDL_PushEvent(&ev);
                break;
            }
        }
    }
}

void record_event(const SDL_Event& ev) {
    if (!recording_file) return;
    // Each line starts with input_frame, just as a script line starts with its frame.
    auto line = [&](const char* verb, const std::string& what) {
        std::fprintf(recording_file, "%lld %s%s%s\n", static_cast<long long>(input_frame), verb,
                     what.empty() ? "" : " ", what.c_str());
    };
    switch (ev.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Keys without a name are left out of the recording.
            std::string name = key_name(ev.key.keysym.sym);
            if (!name.empty()) line(ev.type == SDL_KEYDOWN ? "down" : "up", name);
            break;
        }
        case SDL_MOUSEMOTION: {
            int32_t x = ev.motion.x, y = ev.motion.y;
            // Converted back to screen coordinates, the form move expects on replay.
            logical_to_screen(x, y);
            line("move", std::to_string(x) + " " + std::to_string(y));
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            line(ev.type == SDL_MOUSEBUTTONDOWN ? "press" : "release",
                 ev.button.button <= 3 ? button_names[ev.button.button] : std::to_string(ev.button.button));
            break;
        case SDL_QUIT: line("quit", ""); break;
        case SDL_WINDOWEVENT:
            // Minimize and restore are recorded as focus changes, so a replay sees only focus
            // events for them.
            if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST || ev.window.event == SDL_WINDOWEVENT_MINIMIZED)
                line("focus-lost", "");
            else if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || ev.window.event == SDL_WINDOWEVENT_RESTORED)
                line("focus-gained", "");
            break;
        case SDL_CONTROLLERDEVICEADDED: line("pad-add", ""); break;
        case SDL_CONTROLLERDEVICEREMOVED: line("pad-remove", ""); break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            // Buttons and axes SDL has no name for are left out; the names written are the ones
            // parse looks up through SDL's string functions.
            if (const char* name = SDL_GameControllerGetStringForButton(
                    static_cast<SDL_GameControllerButton>(ev.cbutton.button)))
                line(ev.type == SDL_CONTROLLERBUTTONDOWN ? "pad-down" : "pad-up", name);
            break;
        case SDL_CONTROLLERAXISMOTION:
            if (const char* name = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(ev.caxis.axis)))
                line("pad-axis", std::string(name) + " " + std::to_string(ev.caxis.value));
            break;
        default: break;
    }
}

}  // namespace kor
