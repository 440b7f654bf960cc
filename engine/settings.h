// The player's settings: the command line, and the same settings written
// in kor.cfg files (beside the game, and in the user's config folder).
#pragma once
#include <string>

namespace kor {

// Reads the settings into `opt`: the user's kor.cfg, then the game's, then
// the command line, each over the one before. Returns the index of the
// first argument that is not an option; -1 after an informational option
// (--help, --version, --builtins, --print-config); -2 on a bad option.
// Bad lines of a settings file are reported and skipped.
int read_settings(int argc, char** argv, const std::string& engine_path);

// The user's settings file: $XDG_CONFIG_HOME/kor/kor.cfg, else
// $HOME/.config/kor/kor.cfg; "" when neither variable is set.
std::string user_settings_file();
// The user's data folder (save states): $XDG_DATA_HOME/kor, else
// $HOME/.local/share/kor; "" when neither variable is set.
std::string user_data_folder();

}  // namespace kor
