// The player's save states: the slots kept per game in the user's data
// folder, the states a command line asks for, and the rewind ring.
#include <cinttypes>
#include <cstdio>
#include <deque>
#include <filesystem>

#include "core/options.h"
#include "core/stop.h"
#include "engine/frame.h"
#include "engine/save_state.h"
#include "engine/settings.h"
#include "platform/keyboard.h"

namespace kor {

namespace {

bool started;  // --load-state has been taken

// States of the last frames, oldest first, within the player's budget.
struct RingEntry {
    int64_t frame;
    std::vector<uint8_t> state;
};
std::deque<RingEntry> ring;
size_t ring_bytes;

std::string slot_path(int slot) {
    std::string folder = user_data_folder();
    if (folder.empty()) return "";
    char key[16];
    std::snprintf(key, sizeof key, "%08" PRIx32, program_checksum);
    std::filesystem::path dir = std::filesystem::path(folder) / "states" / key;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return (dir / ("slot" + std::to_string(slot) + ".state")).string();
}

void say(const char* what, const std::string& path, const std::string& why) {
    std::fprintf(stderr, "kor: %s '%s': %s\n", what, path.c_str(), why.c_str());
}

void save_to(const std::string& path) {
    std::string why;
    if (path.empty()) say("cannot save state", "(no data folder)", "neither XDG_DATA_HOME nor HOME is set");
    else if (!save_state_file(path, why)) say("cannot save state", path, why);
}

void load_from(const std::string& path) {
    std::string why;
    if (!load_state_file(path, why)) say("cannot load state", path, why);
    else ring.clear(), ring_bytes = 0;  // the states kept lead to another present
}

void keep_for_rewind() {
    if (frame_count % opt.rewind_every != 0) return;
    ring.push_back({frame_count, save_state()});
    ring_bytes += ring.back().state.size();
    size_t budget = static_cast<size_t>(opt.rewind_mib) << 20;
    while (ring.size() > 1 && ring_bytes > budget) {
        ring_bytes -= ring.front().state.size();
        ring.pop_front();
    }
}

// One step back: the newest state kept before this frame, taken from the
// ring.
void rewind_step() {
    while (!ring.empty() && ring.back().frame >= frame_count) {
        ring_bytes -= ring.back().state.size();
        ring.pop_back();
    }
    if (ring.empty()) return;
    std::string why;
    if (!load_state(ring.back().state, why)) say("cannot rewind", "the ring", why);
    ring_bytes -= ring.back().state.size();
    ring.pop_back();
}

}  // namespace

void reset_state_player() {
    started = false;
    ring.clear();
    ring_bytes = 0;
    state_keys = StateKeys{};
}

void state_boundary() {
    if (!started) {
        started = true;
        std::string why;
        if (!opt.load_state.empty() && !load_state_file(from_start(opt.load_state), why, true))
            exer("cannot load state '" + opt.load_state + "': " + why);
    }
    for (const auto& [frame, path] : opt.save_states)
        if (frame == frame_count) save_to(from_start(path));
    if (int slot = state_keys.save_slot) {
        state_keys.save_slot = 0;
        save_to(slot_path(slot));
    }
    if (int slot = state_keys.load_slot) {
        state_keys.load_slot = 0;
        load_from(slot_path(slot));
    }
    if (!opt.rewind) return;
    if (state_keys.rewind) rewind_step();
    else keep_for_rewind();
}

}  // namespace kor
