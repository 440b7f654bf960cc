/*
 * Writes 8-bit indexed images to an open stdio file and saves numbered screenshots. Both writers
 * read the shared paleta, clamp negative sizes to 0, and return 0 on success or 1 on an allocation
 * or write failure. snapshot picks the first free SNAPnnnn name and either hands the buffer to
 * snapshot_png or writes the whole screen as PCX.
 */
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "render/palette.h"
#include "core/options.h"
#include "render/video.h"

namespace kor {

namespace {

// Stores the low 16 bits of v little-endian, so a negative value keeps only its low two bytes.
void put16(uint8_t* at, int32_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

bool write_all(FILE* f, const void* data, size_t n) { return std::fwrite(data, 1, n, f) == n; }

}  // namespace

int graba_PCX(const uint8_t* buffer, int32_t width, int32_t height, FILE* f) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Every run takes at most two bytes per pixel.
    std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[2 * pixels + 1]);
    // Allocation failure is reported as 1 before anything is written to f.
    if (!work) return 1;

    uint8_t header[128] = {};
    header[0] = 10;
    header[1] = 5;
    header[2] = 1;
    header[3] = 8;
    // The PCX header holds the last column and row (width - 1, height - 1); offset 66 is the bytes
    // per row, one per pixel here.
    put16(header + 8, width - 1);
    put16(header + 10, height - 1);
    put16(header + 12, width);
    put16(header + 14, height);
    header[65] = 1;
    put16(header + 66, width);
    put16(header + 70, width);
    put16(header + 72, height);

    // Runs end at a change of value, at the end of a row or at 63 bytes; a
    // lone byte below 64 stands for itself.
    size_t n = 0;
    for (int32_t y = 0; y < height; y++) {
        const uint8_t* row = buffer + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int32_t x = 0; x < width;) {
            uint8_t v = row[x];
            int32_t run = 1;
            while (x + run < width && run < 63 && row[x + run] == v) run++;
            // A row 5,5,5,70 encodes as 195,5 then 193,70: 70 is not below 64, so even alone it
            // needs a count byte.
            if (run == 1 && v < 64) {
                work[n++] = v;
            } else {
                work[n++] = static_cast<uint8_t>(192 + run);
                work[n++] = v;
            }
            x += run;
        }
    }

    uint8_t palette[769];
    palette[0] = 12;
    // The program's 0..63 components are scaled to 0..252, after a leading 12 byte that marks the
    // trailing palette.
    for (int k = 0; k < 768; k++) palette[k + 1] = static_cast<uint8_t>(paleta[k] * 4);
    bool ok = write_all(f, header, sizeof header) && write_all(f, work.get(), n) &&
              write_all(f, palette, sizeof palette);
    return ok ? 0 : 1;
}

int graba_MAP(const uint8_t* pixels, int32_t width, int32_t height, FILE* f) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    // Header of 1394 bytes: signature, width, height, code, description, palette, 16 range records
    // of 36 bytes, then a control-point count.
    std::vector<uint8_t> head(8 + 2 + 2 + 4 + 32 + 768 + 16 * 36 + 2, 0);
    const uint8_t signature[8] = {'m', 'a', 'p', 26, 13, 10, 0, 0};
    std::memcpy(head.data(), signature, 8);
    put16(head.data() + 8, width);
    put16(head.data() + 10, height);
    head[12] = 1;  // code 1, then 32 bytes of description
    std::memcpy(head.data() + 48, paleta, 768);
    uint8_t* ranges = head.data() + 48 + 768;
    for (int k = 0; k < 16; k++) {
        uint8_t* r = ranges + 36 * k;
        r[0] = 16;
        // Record k gets 16 in its first byte and 16·k in its last 32 bytes, so record 3 holds 48s.
        std::memset(r + 4, 16 * k, 32);
    }
    // The last two bytes, no control points, stay 0.
    size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
    bool ok = write_all(f, head.data(), head.size()) && write_all(f, pixels, size);
    return ok ? 0 : 1;
}

void snapshot(const uint8_t* buffer) {
    char name[32];
    // Names are probed by opening them for reading; the first one that fails to open is used. If
    // it cannot be created, nothing is written and nothing is reported.
    for (int n = 0; n < INT_MAX; n++) {
        std::snprintf(name, sizeof name, opt.snapshot_png ? "SNAP%04d.PNG" : "SNAP%04d.PCX", n);
        if (FILE* existing = std::fopen(name, "rb")) {
            std::fclose(existing);
            continue;
        }
        if (opt.snapshot_png) {
            snapshot_png(buffer, name);
            return;
        }
        FILE* f = std::fopen(name, "wb");
        if (!f) return;
        graba_PCX(buffer, vga_an, vga_al, f);
        std::fclose(f);
        return;
    }
}

}  // namespace kor
