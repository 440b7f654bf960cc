// Running programs in tests: assemble a source, run it in-process through
// the engine's own entry point, then read mem; or run the kor binary.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/mem.h"

namespace kortest {

// Options every test run uses: no window, no splash, a virtual clock.
extern const std::vector<std::string> quiet;

// A fresh temporary directory for the test's files, removed at exit.
std::string temp_dir();
// Writes bytes to a file in the temporary directory; returns its path.
std::string write_temp(const std::string& name, const std::vector<uint8_t>& bytes);

// Assembles `source` (failing the test on an assembly error).
std::vector<uint8_t> assemble(const std::string& source);

// Runs a program file in-process: kor [options] path [args]; returns the
// exit status. mem stays readable afterwards.
int run_file(const std::string& path, std::vector<std::string> options = quiet,
             const std::vector<std::string>& args = {});
// Assembles and runs a source for at most `frames` frames.
int run_source(const std::string& source, long frames = 100,
               const std::vector<std::string>& args = {});

// Like run_source, with `after_start` called once the engine has started
// (after its initialisation, before the first frame): a test can replace
// engine parts there, such as the layer painters.
int run_source_started(const std::string& source, long frames, void (*after_start)());

// Runs a command line (the kor binary, a tool) and returns its exit status.
int run_command(const std::string& command);

// The program's own globals, in declaration order from index 1597.
inline int32_t global(int k) { return kor::mem[kor::g_first_program + k]; }

}  // namespace kortest
