// Pictures and frames for the painters' tests: run-time graphics made from
// pixel lists, and golden frames kept as hashes beside a PNG.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "lib/gfx_formats.h"
#include "lib/graphics.h"
#include "render/video.h"
#include "tests/harness.h"

namespace frametest {

using Point = std::array<int32_t, 2>;

// A run-time graphic in file 0 with the given pixels and control points.
inline int32_t add_graphic(int32_t w, int32_t h, const std::vector<uint8_t>& pixels,
                           const std::vector<Point>& points = {}) {
    std::vector<uint8_t> block(kor::map_record_at + 64 + 4 * points.size() + pixels.size());
    uint8_t* r = block.data() + kor::map_record_at;
    int32_t n = static_cast<int32_t>(points.size());
    std::memcpy(r + 52, &w, 4);
    std::memcpy(r + 56, &h, 4);
    std::memcpy(r + 60, &n, 4);
    int k = 0;
    for (const Point& p : points) {
        int16_t xy[2] = {static_cast<int16_t>(p[0]), static_cast<int16_t>(p[1])};
        std::memcpy(r + 64 + 4 * k++, xy, 4);
    }
    std::copy(pixels.begin(), pixels.end(), r + 64 + 4 * n);
    return kor::place_map(std::move(block));
}

inline uint64_t fnv1a(const uint8_t* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t k = 0; k < n; k++) h = (h ^ p[k]) * 1099511628211ull;
    return h;
}

// Compares the hash of copia with tests/data/golden/<name>.hash; <name>.png
// shows what is expected. With KOR_UPDATE_GOLDEN=1 both are rewritten
// after an intended change.
inline void expect_golden(const std::string& name) {
    const std::string dir = std::string(KOR_TEST_DATA) + "/golden";
    uint64_t hash = fnv1a(kor::copia, static_cast<size_t>(kor::vga_an * kor::vga_al));
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    if (std::getenv("KOR_UPDATE_GOLDEN")) {
        ASSERT_TRUE(kor::dump_frame(dir + "/" + name + ".png"));
        std::ofstream(dir + "/" + name + ".hash") << text << "\n";
    }
    std::string expected;
    std::ifstream(dir + "/" + name + ".hash") >> expected;
    if (expected != text) {
        std::string actual = kortest::temp_dir() + "/" + name + ".png";
        kor::dump_frame(actual);
        ADD_FAILURE() << "frame hash " << text << " differs from " << expected << "; compare "
                      << actual << " with " << dir << "/" << name << ".png";
    }
}

}  // namespace frametest
