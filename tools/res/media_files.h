// Writers of the sound, music and animation files the engine plays: WAV
// samples, four-channel module songs and FLC animations.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korres {

// A PCM WAV file of signed 16-bit values (channels interleaved).
std::vector<uint8_t> wav_bytes(const std::vector<int16_t>& values, int32_t rate, int channels);

// ---- modules ---------------------------------------------------------------
struct ModSample {
    std::string name;
    std::vector<int8_t> data;                  // even length
    uint8_t volume = 64;                       // 0..64
    uint32_t loop_start = 0, loop_length = 0;  // in bytes; 0 length: no loop
};
struct ModNote {
    uint8_t sample = 0;   // 1..31, 0 none
    uint16_t period = 0;  // 0 none; 428 is C-2
    uint8_t effect = 0, param = 0;
};
using ModPattern = std::array<std::array<ModNote, 4>, 64>;  // rows of 4 channels
// A four-channel "M.K." module: up to 31 samples, the patterns, and the
// order they play in.
std::vector<uint8_t> mod_bytes(const std::string& title, const std::vector<ModSample>& samples,
                               const std::vector<ModPattern>& patterns,
                               const std::vector<uint8_t>& order);

// ---- FLC animations ----------------------------------------------------------
// A chunk: its 6-byte header (size, type) and data, padded to an even size.
std::vector<uint8_t> flc_chunk(uint16_t type, const std::vector<uint8_t>& data);
// A 256-level palette chunk (type 4) setting all 256 colours (8-bit RGB).
std::vector<uint8_t> flc_palette(const uint8_t* rgb);
// A byte-run chunk (type 15) of a width x height picture (width up to 500,
// so that no line needs more than 255 packets).
std::vector<uint8_t> flc_byte_run(const uint8_t* pixels, int width, int height);
// The file: 128-byte header (0xAF12 FLC or 0xAF11 FLI), then each frame's
// chunks in a 0xF1FA frame.
std::vector<uint8_t> flc_bytes(uint16_t magic, int width, int height, uint16_t speed,
                               const std::vector<std::vector<std::vector<uint8_t>>>& frames);

}  // namespace korres
