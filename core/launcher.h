// The launcher: command-line options, finding and loading the compiled
// program into mem, and how the engine stops.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kor {

struct Options {
    bool headless = false;   // SDL's dummy video and audio drivers
    bool no_splash = false;
    bool unpaced = false;    // virtual clock: one frame period per frame
    bool verbose = false;    // say why on a fatal stop; diagnostic lines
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

// Ends the run with an exit status: unwinds to the launcher, which returns
// to the start-up directory and exits. `why` is printed with --verbose.
struct EngineStop {
    int status;
};
[[noreturn]] void kor_stop(int status, const std::string& why);
// Fatal stop for exhausted resources and bad programs: status 26.
[[noreturn]] void exer(const std::string& why);

// Words per process record and the program's memory size from the header
// (the sizing rules of the launcher); 64-bit so absurd headers can be told.
int64_t iloc_len_for(const int32_t header[10]);
int64_t imem_max_for(const int32_t header[10]);
// Why the engine refuses a program with this header, or "" when it loads.
std::string header_problem(const int32_t header[10]);

// Loads the compiled program that starts at byte `start` of file `f` and
// lays out mem, arguments included. Stops with status 26 on a bad program.
void load_program(FILE* f, int64_t start, const std::vector<std::string>& args);

// The engine's entry point: returns the process exit status.
int kor_main(int argc, char** argv);

}  // namespace kor
