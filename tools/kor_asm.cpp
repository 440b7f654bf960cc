// kor-asm SRC.kasm -o OUT: assembles one source file into a program file.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "tools/asm/asm.h"

// Accepts exactly one source and one -o target in any order. A second source, a repeated -o or a
// trailing -o with no name prints the usage text. On success, the whole source is read, assembled,
// and written in binary, and a failed flush is reported as a write error.
int main(int argc, char** argv) {
    std::string src, out;
    bool usage = false;
    for (int i = 1; i < argc && !usage; i++) {
        std::string arg = argv[i];
        if (arg == "-o" && i + 1 < argc && out.empty())
            out = argv[++i];
        else if (arg != "-o" && src.empty())
            src = arg;
        else
            usage = true;
    }
    if (usage || src.empty() || out.empty()) {
        std::cerr << "usage: kor-asm SRC.kasm -o OUT\n";
        return 1;
    }
    std::ifstream in(src, std::ios::binary);
    if (!in) {
        std::cerr << "kor-asm: cannot read " << src << "\n";
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kasm::Result r = kasm::assemble(text, src);
    if (!r.ok) {
        std::cerr << r.error << "\n";
        return 1;
    }
    std::ofstream f(out, std::ios::binary);
    f.write(reinterpret_cast<const char*>(r.file.data()), static_cast<std::streamsize>(r.file.size()));
    if (!f.flush()) {
        std::cerr << "kor-asm: cannot write " << out << "\n";
        return 1;
    }
    return 0;
}
