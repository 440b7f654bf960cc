// The save-state reader. A game with scroll and mode-7 windows, sprites,
// texts, drawings, a memory block and an open file runs 30 frames; its
// state is the base. Each input is either a whole state file (first byte
// even) or a list of patches to the base's sections (first byte odd: per
// patch a section byte, a 24-bit offset, a length byte and the bytes) that
// lets the harness reach the rooms' own checks behind the checksum. A state
// that loads is run for a frame; then the base must load again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/frame.h"
#include "engine/save_state.h"
#include "fuzz/session.h"

using namespace kor;

namespace {

// The windows example with texts, drawings, a block and a file added.
std::string game() {
    std::ifstream in(std::string(KOR_SOURCE_DIR) + "/examples/windows.kasm");
    std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string extras =
        "  push4 0, 10, 10, 0\n  push \"state\"\n  funp write\n"
        "  push4 3, 12, 15, 1\n  push4 0, 0, 80, 60\n  funp draw\n"
        "  push 64\n  funp malloc\n"
        "  push \"open.dat\"\n  push \"w\"\n  funp fopen\n";
    // Right after the program block's first lines.
    size_t at = source.find("program ");
    at = at == std::string::npos ? at : source.find("priv\n", at);
    if (at == std::string::npos) std::abort();
    source.insert(at + 5, extras);
    return ".flags 0x200\n" + source;
}

struct Base {
    std::vector<uint8_t> program, sections;
    std::vector<size_t> starts;  // where each section's body begins
};

const Base& base() {
    static const Base b = [] {
        Base b;
        b.program = korfuzz::assembled(game(), "state.kasm");
        // The example draws its planes in its first frames: a large budget.
        for (int k = 0; k < 100 && frame_count < 30; k++) korfuzz::run_frame(b.program, int64_t{1} << 32);
        if (frame_count < 30) std::abort();
        b.sections = state_sections();
        for (size_t at = 0; at + 8 <= b.sections.size();) {
            uint32_t len;
            std::memcpy(&len, b.sections.data() + at + 4, 4);
            b.starts.push_back(at + 8);
            at += 8 + len;
        }
        return b;
    }();
    return b;
}

std::vector<uint8_t> patched(const uint8_t* data, size_t size) {
    const Base& b = base();
    std::vector<uint8_t> s = b.sections;
    while (size >= 5) {
        size_t section = data[0] % b.starts.size();
        size_t end = section + 1 < b.starts.size() ? b.starts[section + 1] - 8 : s.size();
        size_t body = end - b.starts[section];
        size_t offset = (size_t{data[1]} | size_t{data[2]} << 8 | size_t{data[3]} << 16) % (body ? body : 1);
        size_t n = std::min<size_t>(data[4], size - 5);
        for (size_t k = 0; k < n && b.starts[section] + offset + k < end; k++)
            s[b.starts[section] + offset + k] = data[5 + k];
        data += 5 + n;
        size -= 5 + n;
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const Base& b = base();
    std::string why;
    bool loaded = data[0] & 1 ? load_state_sections(patched(data + 1, size - 1), why)
                              : load_state(std::vector<uint8_t>(data + 1, data + size), why);
    if (loaded) korfuzz::run_frame(b.program, 200000);
    if (!load_state_sections(b.sections, why)) std::abort();
    return 0;
}
