// What the harnesses share: a scratch directory where every file a fuzzed
// input makes the engine read or write stays, and in-process runs of
// compiled programs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korfuzz {

// Moves into a fresh scratch directory under the system's temporary folder
// (once per process; later calls do nothing).
void enter_scratch_dir();
void write_file(const std::string& name, const uint8_t* data, size_t size);

// Loads a program file as the launcher does, without running it. Returns
// false when the launcher refused it.
bool load(const std::vector<uint8_t>& file);

// Loads and runs a program file headless, on the virtual clock, for at most
// `frames` frames and `jumps` backward jumps. Every stop of the engine ends
// the run; the engine stays ready for the next one.
void run(const std::vector<uint8_t>& file, long frames, int64_t jumps);

// A program file assembled from `source` (named `name` in messages);
// an assembly error aborts.
std::vector<uint8_t> assembled(const std::string& source, const std::string& name);

// One frame of a game that goes on across calls, within a budget of
// backward jumps: the program is started on the first call and again
// whenever it ends or the engine stops.
void run_frame(const std::vector<uint8_t>& program, int64_t jumps = 100000);

// One game that goes on across inputs: each input is written as the file
// `name`, then the program assembled from `source` runs one frame. The
// program is started again whenever it ends or the engine stops. The
// program is expected to ignore every run-time error (".flags 0x200").
void frame_over_file(const std::string& name, const uint8_t* data, size_t size, const std::string& source);

// Assembly that uses one graphic every way the painters and the graphic
// built-ins do (drawn rotated, scaled, mirrored and clipped, drawn into
// itself, copied, read by point and pixel) and makes it the process's own
// sprite. The arguments are assembly lines pushing the file and the code;
// globals px and py must exist.
std::string use_graphic(const std::string& push_file, const std::string& push_code);

}  // namespace korfuzz
