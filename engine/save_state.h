// Save states: everything a running game depends on, written between two
// frames and read back there, so that the run goes on exactly as it would
// have. A state file is a header (version, program key, frame) and the
// rooms' sections, compressed and checksummed. A state of another program
// or engine version, or a damaged one, is refused with a message and
// nothing of it is loaded.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kor {

constexpr uint32_t state_version = 1;

// The state as a file's bytes.
std::vector<uint8_t> save_state();
// Loads a state file's bytes; on refusal `why` says what is wrong and the
// engine's state is as it was. The player's input (held keys, the place in
// an input script) is taken from the state only when `with_input` is set,
// for a run resumed from a file: a player who loads a slot or rewinds keeps
// the keys in hand.
bool load_state(const std::vector<uint8_t>& file, std::string& why, bool with_input = false);

bool save_state_file(const std::string& path, std::string& why);
bool load_state_file(const std::string& path, std::string& why, bool with_input = false);

// The sections alone, as they are inside a file after its checks.
std::vector<uint8_t> state_sections();
bool load_state_sections(const std::vector<uint8_t>& sections, std::string& why, bool with_input = false);

// The player's side: states written and loaded at the frame boundary
// (--save-state, --load-state, the slot keys) and the rewind ring. Called
// between frames.
void state_boundary();
// Forgets the rewind ring (a new run).
void reset_state_player();

}  // namespace kor
