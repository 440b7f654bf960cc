// Writes the demo's sounds, song and intro into a folder, all made here:
//   boing.wav  a falling tone for a ball hitting the floor (16-bit WAV)
//   wall.pcm   a short noise burst, raw 8-bit PCM, for the ship at an edge
//   song.mod   a four-channel module: bass, drums and a little tune
//   intro.flc  rings opening out of the middle of the screen (320 x 200)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/res/files.h"
#include "tools/res/media_files.h"

namespace {

constexpr double pi = 3.14159265358979323846;

std::vector<uint8_t> boing() {
    const int rate = 22050, n = rate * 18 / 100;
    std::vector<int16_t> v(n);
    double phase = 0;
    for (int k = 0; k < n; k++) {
        double t = static_cast<double>(k) / n;
        phase += 2 * pi * (620 - 420 * t) / rate;
        v[k] = static_cast<int16_t>(std::sin(phase) * 12000 * std::exp(-4 * t));
    }
    return korres::wav_bytes(v, rate, 1);
}

std::vector<uint8_t> wall() {
    std::vector<uint8_t> pcm(11025 * 8 / 100);
    uint32_t seed = 12345;
    for (size_t k = 0; k < pcm.size(); k++) {
        seed = seed * 1103515245 + 12345;
        double amp = 90 * std::exp(-6.0 * k / pcm.size());
        pcm[k] =
            static_cast<uint8_t>(128 + static_cast<int>(((seed >> 16) & 255) - 128) * amp / 128);
    }
    return pcm;
}

std::vector<uint8_t> song() {
    korres::ModSample lead{"lead", std::vector<int8_t>(32), 30, 0, 32};
    for (size_t k = 0; k < 32; k++) lead.data[k] = k < 16 ? 50 : -50;
    korres::ModSample bass{"bass", std::vector<int8_t>(64), 50, 0, 64};
    for (int k = 0; k < 64; k++)
        bass.data[k] = static_cast<int8_t>(k < 32 ? -120 + 7 * k : 120 - 7 * (k - 32));
    korres::ModSample drum{"drum", std::vector<int8_t>(1200), 40};
    uint32_t seed = 99;
    for (size_t k = 0; k < drum.data.size(); k++) {
        seed = seed * 1103515245 + 12345;
        drum.data[k] = static_cast<int8_t>(static_cast<int>((seed >> 16) & 255) - 128) /
                       (1 + static_cast<int>(k) / 150);
    }
    // Periods of C, D, E, F, G, A, B in the middle octave.
    const uint16_t c = 428, d = 381, e = 339, f = 320, g = 285, a = 254, b = 226;
    const uint16_t bass_notes[4] = {c * 2, a * 2, f * 2, g * 2};  // C, Am, F, G
    const uint16_t tunes[2][16] = {{e, g, c / 2, g, e, a, c / 2, a, f, a, c / 2, a, d, g, b, g},
                                   {c / 2, b, a, g, a, g, f, e, f, e, d, c, d, e, f, g}};
    std::vector<korres::ModPattern> patterns(2);
    for (int p = 0; p < 2; p++) {
        for (int row = 0; row < 64; row++) {
            auto& r = patterns[p][row];
            if (row % 4 == 0) r[0] = {1, tunes[p][row / 4], 0, 0};
            if (row % 8 == 0) r[1] = {2, bass_notes[row / 16], 0, 0};
            if (row % 8 == 4) r[2] = {3, 428, 0, 0};
            if (row % 16 == 14) r[3] = {3, 320, 0xC, 20};
        }
    }
    return korres::mod_bytes("kor demo", {lead, bass, drum}, patterns, {0, 1});
}

std::vector<uint8_t> intro() {
    const int w = 320, h = 200, frames = 36;
    std::vector<std::vector<std::vector<uint8_t>>> chunks;
    std::vector<uint8_t> pixels(w * h);
    for (int n = 0; n < frames; n++) {
        double outer = n * 7.0, inner = n * 4.0 - 20;
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                double dist = std::hypot(x - w / 2 + 0.5, (y - h / 2 + 0.5) * 1.2);
                uint8_t colour = 0;
                // Reds into yellows across the outer ring, blues on the inner one.
                if (std::fabs(dist - outer) < 8)
                    colour = static_cast<uint8_t>(16 + (dist - outer + 8) * 15 / 16);
                else if (inner > 0 && std::fabs(dist - inner) < 4)
                    colour = static_cast<uint8_t>(56 + (dist - inner + 4));
                pixels[y * w + x] = colour;
            }
        }
        chunks.push_back({korres::flc_byte_run(pixels.data(), w, h)});
    }
    return korres::flc_bytes(0xAF12, w, h, 30, chunks);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_media FOLDER\n");
        return 2;
    }
    std::string dir = argv[1];
    bool ok = korres::write_file(dir + "/boing.wav", boing()) &&
              korres::write_file(dir + "/wall.pcm", wall()) &&
              korres::write_file(dir + "/song.mod", song()) &&
              korres::write_file(dir + "/intro.flc", intro());
    if (!ok) std::fprintf(stderr, "make_media: cannot write into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
