// The run as a whole: start-up, one frame, shut-down, and the list that
// installs every family of built-ins and every layer painter.
#pragma once

namespace kor {

void interprete();
void inicializacion();
void mainloop();
void finalizacion();

// Fills the dispatch table with every family's handlers.
void install_builtins();
// Gives the frame cycle the painters of every layer.
void install_painters();

}  // namespace kor
