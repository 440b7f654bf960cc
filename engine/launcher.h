// The launcher: command-line options, finding and loading the compiled
// program into mem, and the engine's entry point.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/stop.h"

namespace kor {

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
