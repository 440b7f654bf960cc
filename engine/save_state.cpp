/*
 * Writes and restores the whole engine as a save state. Each subsystem's save and load functions
 * form a tagged section, and each section is framed with its length. The sections are compressed
 * behind a header holding a version, the program checksum, the frame number, the uncompressed size
 * and a CRC. Loading checks the header, inflates the data and replays the sections in the same
 * order; a section that fails rolls the engine back to a snapshot taken just before. Files are
 * written to a .part file first and renamed into place.
 */
#include "engine/save_state.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/builtins.h"
#include "core/options.h"
#include "core/scheduler.h"
#include "core/state_io.h"
#include "core/stop.h"
#include "engine/frame.h"
#include "lib/files.h"
#include "lib/fonts.h"
#include "lib/graphics.h"
#include "lib/maths.h"
#include "lib/palettes.h"
#include "lib/string_builtins.h"
#include "media/media.h"
#include "mode8/mode8.h"
#include "platform/input_script.h"
#include "platform/keyboard.h"
#include "render/mode7.h"
#include "render/palette.h"
#include "render/scroll.h"
#include "render/sprite.h"
#include "render/texts.h"
#include "render/video.h"

namespace kor {

namespace {

// The sections, in the order they are written and loaded: the screen
// first (its size decides the rest), graphics before what points into
// them, fonts before texts.
struct Section {
    char tag[5];
    void (*save)(StateOut&);
    void (*load)(StateIn&);
    bool input = false;  // the player's input, loaded only with it
};
// Order matters on both sides: loading expects each tag in turn, in exactly this order.
constexpr Section sections[] = {
    {"KERN", save_kernel_state, load_kernel_state},
    {"SCRN", save_screen_state, load_screen_state},
    {"FRAM", save_frame_state, load_frame_state},
    {"PALS", save_palettes_state, load_palettes_state},
    {"PALT", save_palette_state, load_palette_state},
    {"RAND", save_random_state, load_random_state},
    {"STRS", save_strings_state, load_strings_state},
    {"GRAF", save_graphics_state, load_graphics_state},
    {"FONT", save_fonts_state, load_fonts_state},
    {"TEXT", save_texts_state, load_texts_state},
    {"REGS", save_regions_state, load_regions_state},
    {"SCRL", save_scroll_state, load_scroll_state},
    {"MOD7", save_mode7_state, load_mode7_state},
    {"MOD8", save_mode8_state, load_mode8_state},
    {"MEDI", save_media_state, load_media_state},
    {"FILE", save_files_state, load_files_state},
    {"KEYS", save_input_state, load_input_state, true},
    {"SCRP", save_input_script_state, load_input_script_state, true},
};

constexpr char magic[8] = {'K', 'O', 'R', 'S', 'T', 'A', 'T', 'E'};
// magic, version, program checksum, frame, size and checksum of the sections.
constexpr size_t header_bytes = 8 + 4 + 4 + 8 + 4 + 4;

std::vector<uint8_t> sections_now() {
    StateOut out;
    for (const Section& s : sections) {
        out.bytes(s.tag, 4);
        // The length is written as 0 and patched once the body's size is known; it counts only the
        // body, not the tag or the length word.
        size_t at = out.data().size();
        out.u32(0);
        s.save(out);
        uint32_t length = static_cast<uint32_t>(out.data().size() - at - 4);
        std::memcpy(out.data().data() + at, &length, 4);
    }
    return std::move(out.data());
}

void load_sections(const std::vector<uint8_t>& bytes, bool with_input) {
    StateIn in(bytes.data(), bytes.size());
    for (const Section& s : sections) {
        char tag[4];
        in.bytes(tag, 4);
        if (std::memcmp(tag, s.tag, 4) != 0) throw BadState(std::string("section ") + s.tag + " missing");
        size_t length = in.count(in.left());
        std::vector<uint8_t> body(length);
        in.bytes(body.data(), length);
        // A skipped input section has still been read past, so the next tag lines up.
        if (s.input && !with_input) continue;
        StateIn part(body.data(), body.size());
        try {
            s.load(part);
            // Each loader must consume its body exactly, since leftover bytes count as damage;
            // errors are prefixed with the section's tag.
            part.expect_end();
        } catch (const BadState& e) {
            throw BadState(std::string(s.tag) + ": " + e.what());
        }
    }
    in.expect_end();
}

// The sections of a file, after the checks a refusal can name.
std::vector<uint8_t> unpack(const std::vector<uint8_t>& file) {
    StateIn in(file.data(), file.size());
    char m[8];
    // A file counts as a save state only if it starts with the magic; files too short to hold it
    // fail the same way.
    if (file.size() < sizeof m || (in.bytes(m, 8), std::memcmp(m, magic, 8) != 0)) throw BadState("not a save state");
    if (file.size() < header_bytes) throw BadState("damaged");
    if (in.u32() != state_version) throw BadState("made by another version of the engine");
    if (in.u32() != program_checksum) throw BadState("made by another program");
    in.i64();  // the frame, for people and tools
    size_t size = in.u32();
    uint32_t sum = in.u32();
    // More than the stream could hold at the best compression ratio.
    if (size > in.left() * 1100 + 64) throw BadState("damaged");
    std::vector<uint8_t> bytes(size);
    uLongf got = static_cast<uLongf>(size);
    // Both the inflated size and the CRC must match the header exactly.
    if (uncompress(bytes.data(), &got, file.data() + header_bytes, static_cast<uLong>(in.left())) != Z_OK ||
        got != size || crc32(0, bytes.data(), static_cast<uInt>(size)) != sum)
        throw BadState("damaged");
    return bytes;
}

}  // namespace

std::vector<uint8_t> state_sections() { return sections_now(); }

bool load_state_sections(const std::vector<uint8_t>& bytes, std::string& why, bool with_input) {
    // What the engine holds now, to go back to when the state proves bad.
    std::vector<uint8_t> before = sections_now();
    try {
        load_sections(bytes, with_input);
        return true;
    } catch (const BadState& e) {
        why = std::string("damaged: ") + e.what();
    }
    try {
        load_sections(before, with_input);
    } catch (const BadState& e) {
        // If even the snapshot will not load, the engine stops instead of running on mixed state.
        exer(std::string("cannot restore the state before a failed load: ") + e.what());
    }
    return false;
}

std::vector<uint8_t> save_state() {
    std::vector<uint8_t> bytes = sections_now();
    StateOut out;
    out.bytes(magic, 8);
    out.u32(state_version);
    out.u32(program_checksum);
    out.i64(frame_count);
    out.u32(static_cast<uint32_t>(bytes.size()));
    out.u32(static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size()))));
    std::vector<uint8_t>& file = out.data();
    uLongf room = compressBound(static_cast<uLong>(bytes.size()));
    // Room for the worst case is reserved first, then the file shrinks to the compressed size.
    file.resize(header_bytes + room);
    compress2(file.data() + header_bytes, &room, bytes.data(), static_cast<uLong>(bytes.size()), Z_BEST_SPEED);
    file.resize(header_bytes + room);
    return std::move(file);
}

bool load_state(const std::vector<uint8_t>& file, std::string& why, bool with_input) {
    std::vector<uint8_t> bytes;
    try {
        bytes = unpack(file);
    } catch (const BadState& e) {
        why = e.what();
        return false;
    }
    return load_state_sections(bytes, why, with_input);
}

bool save_state_file(const std::string& path, std::string& why) {
    std::vector<uint8_t> file = save_state();
    std::string part = path + ".part";
    std::FILE* f = std::fopen(part.c_str(), "wb");
    bool ok = f && std::fwrite(file.data(), 1, file.size(), f) == file.size();
    if (f && std::fclose(f) != 0) ok = false;
    // The file is renamed over path only when fully written, so an interrupted save leaves the
    // previous file in place; on failure the part file is removed.
    if (ok && std::rename(part.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        std::remove(part.c_str());
        why = "cannot be written";
    }
    return ok;
}

bool load_state_file(const std::string& path, std::string& why, bool with_input) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot be read";
        return false;
    }
    // The whole file is read into memory before any check.
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return load_state(file, why, with_input);
}

}  // namespace kor
