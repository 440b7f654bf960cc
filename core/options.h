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
};
extern Options opt;

extern std::string korpath;   // directory current at start
extern std::string exebin;    // the engine's own file, when it holds data
extern int64_t datastartpos;  // start of the appended zip archive
extern bool demo;             // demo overlay flag from the program header

}  // namespace kor
