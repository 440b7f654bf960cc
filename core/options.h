// The run's settings, chosen by the launcher from the command line and the
// program file, read by every room that behaves differently because of them.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kor {

struct Options {
    bool headless = false;   // SDL's dummy video and audio drivers
    bool no_splash = false;
    bool unpaced = false;    // virtual clock: one frame period per frame
    bool verbose = false;    // diagnostic lines
    bool quiet = false;      // not even the line saying why a run stopped
    long frames = -1;        // end the run after this many frames
    int scale = 0;           // window scale, 0 = automatic
    bool fullscreen = false;
    bool aspect = false;
    // Frames to write as pictures: (frame number, file name).
    std::vector<std::pair<long, std::string>> dump_frames;
    std::string input_script;  // input events to replay
    std::string record_input;  // where to write a live session's events
    std::string frame_log;     // a line with a hash of every frame shown
    // Save states: one to start from, and ones to write after frame N.
    std::string load_state;
    std::vector<std::pair<long, std::string>> save_states;

    // ---- the player's conveniences; none changes what a game sees ----
    enum class ScaleMode { integer, fit, sharp };
    ScaleMode scale_mode = ScaleMode::integer;
    bool snapshot_png = false;     // the snapshot key writes PNG, not PCX
    bool snapshot_window = false;  // ... at the window's size, not the game's
    int volume = 100;              // of all sound, 0..100
    bool pause_unfocused = false;  // stop while the window is away
    bool pad_keys = true;          // the first pad presses keys
    std::string pad_mappings;      // the player's pad mapping file
    // Key names the pad's controls press ("" their default, "none"), in
    // the order up, down, left, right, a, b, x, y, start, back.
    std::string pad_key_names[10];
    bool rewind = false;     // keep recent states to step back through
    int rewind_every = 10;   // frames between them
    int rewind_mib = 64;     // memory they may take
};
extern Options opt;

extern std::string korpath;   // directory current at start
// A path given on the command line, taken from the directory current at
// start even after the game changed directory.
inline std::string from_start(const std::string& path) {
    return path.empty() || path[0] == '/' || korpath.empty() ? path : korpath + "/" + path;
}
extern std::string exebin;    // the engine's own file, when it holds data
extern int64_t datastartpos;  // start of the appended zip archive
extern bool demo;             // demo overlay flag from the program header
extern uint32_t program_checksum;  // of the program image as loaded: its save states carry it

}  // namespace kor
