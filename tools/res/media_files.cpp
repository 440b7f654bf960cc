/*
 * Builds WAV, MOD and FLC files as byte vectors in memory. Integers are written little-endian
 * through put16 and put32, and MOD's big-endian fields through put16be. Fixed-width text fields
 * are zero-padded by text, and sizes that are only known once the content is written are patched
 * in afterwards with set32. For FLC, flc_palette and flc_byte_run each return one finished chunk
 * wrapped by flc_chunk; the caller groups these chunks into frames and passes them to flc_bytes,
 * which adds the file and frame headers.
 */
#include "tools/res/media_files.h"

#include <algorithm>
#include <cstring>

namespace korres {

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void put16be(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
// Copies at most width bytes and pads the rest with zeros, so a longer string is cut.
void text(std::vector<uint8_t>& out, const std::string& s, size_t width) {
    for (size_t k = 0; k < width; k++) out.push_back(k < s.size() ? static_cast<uint8_t>(s[k]) : 0);
}
void set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int k = 0; k < 4; k++) out[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

}  // namespace

std::vector<uint8_t> wav_bytes(const std::vector<int16_t>& values, int32_t rate, int channels) {
    std::vector<uint8_t> out;
    // Each 16-bit value takes two bytes, and the RIFF size is the data plus the 36 header bytes
    // after it. For example, 1000 stereo values at 22050 Hz give data 2000, RIFF size 2036, byte
    // rate 88200 and block size 4.
    uint32_t data = static_cast<uint32_t>(values.size() * 2);
    text(out, "RIFF", 4);
    put32(out, data + 36);
    text(out, "WAVEfmt ", 8);
    put32(out, 16);
    // Format 1 is plain PCM.
    put16(out, 1);
    put16(out, static_cast<uint32_t>(channels));
    put32(out, static_cast<uint32_t>(rate));
    put32(out, static_cast<uint32_t>(rate * channels * 2));
    put16(out, static_cast<uint32_t>(channels * 2));
    put16(out, 16);
    text(out, "data", 4);
    put32(out, data);
    for (int16_t v : values) put16(out, static_cast<uint16_t>(v));
    return out;
}

std::vector<uint8_t> mod_bytes(const std::string& title, const std::vector<ModSample>& samples,
                               const std::vector<ModPattern>& patterns,
                               const std::vector<uint8_t>& order) {
    std::vector<uint8_t> out;
    text(out, title, 20);
    // There are always 31 sample headers of 30 bytes each; slots past the given samples are empty
    // with volume 0.
    for (size_t k = 0; k < 31; k++) {
        ModSample s = k < samples.size() ? samples[k] : ModSample{};
        if (k >= samples.size()) s.volume = 0;
        text(out, s.name, 22);
        put16be(out, static_cast<uint32_t>(s.data.size() / 2));  // lengths count words
        out.push_back(0);                                        // finetune
        out.push_back(s.volume);
        put16be(out, s.loop_start / 2);
        // A loop length of 0 is written as one word.
        put16be(out, s.loop_length ? s.loop_length / 2 : 1);
    }
    out.push_back(static_cast<uint8_t>(order.size()));
    out.push_back(127);
    // The order table always has 128 entries, filled with zeros after the given order.
    for (size_t k = 0; k < 128; k++) out.push_back(k < order.size() ? order[k] : 0);
    text(out, "M.K.", 4);
    for (const ModPattern& p : patterns) {
        for (const auto& row : p) {
            for (const ModNote& n : row) {
                // Each note packs into four bytes. For example, sample 0x12, period 0x1AC, effect
                // 0xC and param 0x40 give 11 AC 2C 40.
                out.push_back(static_cast<uint8_t>((n.sample & 0xF0) | ((n.period >> 8) & 0x0F)));
                out.push_back(static_cast<uint8_t>(n.period));
                out.push_back(static_cast<uint8_t>((n.sample & 0x0F) << 4 | (n.effect & 0x0F)));
                out.push_back(n.param);
            }
        }
    }
    // Sample bodies follow the patterns, in the same order as their headers.
    for (const ModSample& s : samples)
        for (int8_t v : s.data) out.push_back(static_cast<uint8_t>(v));
    return out;
}

std::vector<uint8_t> flc_chunk(uint16_t type, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    // The size counts the six header bytes (size and type) plus the data, padded to an even
    // length: 5 data bytes give size 12.
    size_t size = 6 + data.size() + (data.size() & 1);
    put32(out, static_cast<uint32_t>(size));
    put16(out, type);
    out.insert(out.end(), data.begin(), data.end());
    out.resize(size, 0);
    return out;
}

std::vector<uint8_t> flc_palette(const uint8_t* rgb) {
    std::vector<uint8_t> data;
    put16(data, 1);     // one packet
    data.push_back(0);  // from colour 0
    data.push_back(0);  // 256 colours
    data.insert(data.end(), rgb, rgb + 768);
    // The data here is 2 + 1 + 1 + 768 = 772 bytes, so the chunk is 778.
    return flc_chunk(4, data);
}

std::vector<uint8_t> flc_byte_run(const uint8_t* pixels, int width, int height) {
    std::vector<uint8_t> data;
    for (int y = 0; y < height; y++) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * width;
        size_t count_at = data.size();
        data.push_back(0);
        int packets = 0;
        // Each row starts with a packet count that is patched in after the row. Runs of three or
        // more become a positive count and one byte; anything else becomes a negative count
        // followed by up to 128 literal bytes. For example, the row 7 7 7 7 1 2 gives count 2,
        // then 04 07, then FE 01 02.
        for (int x = 0; x < width; packets++) {
            auto run_at = [&](int at) {
                int run = 1;
                while (at + run < width && run < 127 && row[at + run] == row[at]) run++;
                return run;
            };
            int run = run_at(x);
            if (run >= 3) {
                data.push_back(static_cast<uint8_t>(run));
                data.push_back(row[x]);
                x += run;
                continue;
            }
            int len = 0;  // bytes copied as they are, up to the next run of three
            while (x + len < width && len < 128 && (len == 0 || run_at(x + len) < 3)) len++;
            data.push_back(static_cast<uint8_t>(-len));
            data.insert(data.end(), row + x, row + x + len);
            x += len;
        }
        data[count_at] = static_cast<uint8_t>(packets);
    }
    return flc_chunk(15, data);
}

std::vector<uint8_t> flc_bytes(uint16_t magic, int width, int height, uint16_t speed,
                               const std::vector<std::vector<std::vector<uint8_t>>>& frames) {
    std::vector<uint8_t> out(128, 0);
    // The 16-bit magic goes at offset 4; its two high bytes are zero and are then overwritten by
    // the frame count.
    set32(out, 4, magic);
    out[6] = static_cast<uint8_t>(frames.size());
    out[7] = static_cast<uint8_t>(frames.size() >> 8);
    out[8] = static_cast<uint8_t>(width);
    out[9] = static_cast<uint8_t>(width >> 8);
    out[10] = static_cast<uint8_t>(height);
    out[11] = static_cast<uint8_t>(height >> 8);
    out[12] = 8;  // depth
    out[16] = static_cast<uint8_t>(speed);
    out[17] = static_cast<uint8_t>(speed >> 8);
    for (const auto& chunks : frames) {
        size_t at = out.size();
        out.resize(at + 16, 0);
        // Each frame header is 16 bytes: its size, patched once its chunks are appended, then the
        // type bytes FA F1 and the chunk count.
        out[at + 4] = 0xFA;
        out[at + 5] = 0xF1;
        out[at + 6] = static_cast<uint8_t>(chunks.size());
        out[at + 7] = static_cast<uint8_t>(chunks.size() >> 8);
        for (const auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
        set32(out, at, static_cast<uint32_t>(out.size() - at));
    }
    // The file size at offset 0 covers the 128-byte header and all the frames.
    set32(out, 0, static_cast<uint32_t>(out.size()));
    return out;
}

}  // namespace korres
