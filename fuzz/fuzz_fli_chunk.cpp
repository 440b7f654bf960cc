// One FLI/FLC chunk decoded straight into a guarded buffer: the first four
// bytes are the animation's width and height (16 bits each), the next two
// the target's width and height (up to 255), the rest the chunk. A write
// outside the target or a read outside the chunk stops the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/media.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    int32_t anim_w = data[0] | data[1] << 8, anim_h = data[2] | data[3] << 8;
    int32_t w = data[4], h = data[5];
    // The target exactly sized, so that the address checks see any stray write.
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h + 1);
    kor::FliTarget to{pixels.data(), w, w, h};
    std::vector<uint8_t> chunk(data + 6, data + size);  // exactly sized too
    kor::decode_fli_chunk(chunk.data(), chunk.size(), anim_w, anim_h, to,
                          [](int first, int count, const uint8_t* rgb) {
                              if (first < 0 || count < 1 || first + count > 256) std::abort();
                              volatile uint8_t last = rgb[3 * count - 1];
                              (void)last;
                          });
    return 0;
}
