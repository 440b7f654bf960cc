/*
 * Writes and reads program files laid out as a stub beginning with "MZ" and a stub byte, ten
 * little-endian header words, then the zlib-compressed image. write_program zero-fills the stub
 * region and appends the header and the compressed words. read_program picks the stub size from
 * byte 2, checks the header with header_problem, inflates exactly image_size bytes and packs them
 * little-endian into words.
 */
#include <zlib.h>

#include "core/bytes.h"
#include "engine/launcher.h"
#include "core/mem.h"
#include "tools/asm/asm.h"

namespace kasm {

namespace {

constexpr int small_stub = 602;
constexpr int big_stub = 11984;

void put_word(std::vector<uint8_t>& out, int32_t w) {
    uint32_t u = static_cast<uint32_t>(w);
    for (int k = 0; k < 4; k++) out.push_back(static_cast<uint8_t>(u >> (8 * k)));
}


}  // namespace

std::vector<uint8_t> write_program(const int32_t header[10], const std::vector<int32_t>& image,
                                   uint8_t stub_byte) {
    // The stub size depends only on stub_byte, so the header lands at the offset read_program
    // derives from byte 2.
    std::vector<uint8_t> out(stub_byte == 0x90 ? big_stub : small_stub, 0);
    out[0] = 'M';
    out[1] = 'Z';
    out[2] = stub_byte;
    for (int k = 0; k < 10; k++) put_word(out, header[k]);

    std::vector<uint8_t> raw;
    raw.reserve(image.size() * 4);
    for (int32_t w : image) put_word(raw, w);
    // Space for the worst case is reserved first, then trimmed to the size compress2 reports.
    uLongf packed = compressBound(static_cast<uLong>(raw.size()));
    size_t at = out.size();
    out.resize(at + packed);
    compress2(out.data() + at, &packed, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION);
    out.resize(at + packed);
    return out;
}

bool read_program(const std::vector<uint8_t>& file, Program& out, std::string& error) {
    using namespace kor;
    if (file.size() < 3) {
        error = "file too short for a program";
        return false;
    }
    if (file[2] != 'j' && file[2] != 0x90) {
        error = "unknown stub (byte 2 is " + std::to_string(file[2]) + ")";
        return false;
    }
    out.stub_size = file[2] == 'j' ? small_stub : big_stub;
    // The 40 bytes are the ten 4-byte header words.
    if (file.size() < static_cast<size_t>(out.stub_size) + 40) {
        error = "file too short for the program header";
        return false;
    }
    for (int k = 0; k < 10; k++) out.header[k] = kor::le32(&file[out.stub_size + 4 * k]);

    const int32_t* h = out.header;
    error = kor::header_problem(h);
    if (!error.empty()) return false;

    // Inflated straight into words, with the header's byte count as the capacity.
    uLongf got = static_cast<uLongf>(h[h_image_size]);
    // Rounds up: an image_size of 10 bytes gives 3 words, and the last word's upper two bytes stay
    // 0.
    out.image.assign((got + 3) / 4, 0);
    size_t at = out.stub_size + 40;
    uLong in_len = static_cast<uLong>(file.size() - at);
    std::vector<uint8_t> raw(got);
    int rc = uncompress2(raw.data(), &got, file.data() + at, &in_len);
    // A successful inflate that produced fewer bytes than image_size means the stream ended early.
    if (rc != Z_OK || got != raw.size()) {
        error = rc == Z_OK ? "image shorter than the header says" : "corrupt image (zlib error " + std::to_string(rc) + ")";
        return false;
    }
    for (size_t i = 0; i < raw.size(); i++)
        out.image[i / 4] = static_cast<int32_t>(static_cast<uint32_t>(out.image[i / 4]) |
                                                uint32_t{raw[i]} << (8 * (i % 4)));
    return true;
}

}  // namespace kasm
