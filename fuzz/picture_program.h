// The game the MAP and PCX harnesses share: each frame it loads the input
// picture (MAP or PCX) with every run-time error ignored, uses it every way
// the painters do, shows it as its sprite, unloads it, and then shows it as
// the background with load_screen.
#pragma once
#include <string>

#include "fuzz/session.h"

namespace korfuzz {

inline std::string picture_program(const std::string& name) {
    std::string quoted = "\"" + name + "\"";
    return ".flags 0x200\n.global cd\n.global px\n.global py\n"
           "program main\n  npar 0\n  priv\n"
           "again:\n"
           "  push cd\n  push " + quoted + "\n  fun load_map/pcx\n  asipop\n" +
           use_graphic("  push 0", "  pushg cd") +
           "  frame\n"
           "  pushg cd\n  funp unload_map/pcx\n"
           "  push " + quoted + "\n  funp load_screen\n"
           "  jmp again\n";
}

}  // namespace korfuzz
