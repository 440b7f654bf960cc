// Appends the engine's message texts, scrambled, to a binary:
// "Zk!\0", the scrambled text source, then the block's u32 length.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/builtins.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kor-msgblock TEXTS BINARY\n");
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kor-msgblock: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> src(std::istreambuf_iterator<char>(in), {});
    // Texts end at a carriage return; the source file uses plain newlines.
    for (uint8_t& c : src)
        if (c == '\n') c = '\r';
    kor::coder(src.data(), static_cast<int32_t>(src.size()), "qopt");
    std::vector<uint8_t> block{'Z', 'k', '!', 0};
    block.insert(block.end(), src.begin(), src.end());
    uint32_t len = static_cast<uint32_t>(block.size());
    for (int k = 0; k < 4; k++) block.push_back(static_cast<uint8_t>(len >> (8 * k)));
    std::ofstream out(argv[2], std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
    return out ? 0 : 1;
}
