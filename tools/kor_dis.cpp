// kor-dis FILE: prints the listing of a program file.
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "tools/asm/asm.h"

// Reads the whole file as bytes, parses it with read_program and prints the listing. A wrong
// argument count, an unreadable file or a rejected program exits with 1 and a message.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: kor-dis FILE\n";
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "kor-dis: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kasm::Program program;
    std::string error;
    if (!kasm::read_program(file, program, error)) {
        std::cerr << "kor-dis: " << argv[1] << ": " << error << "\n";
        return 1;
    }
    std::cout << kasm::disassemble(program);
    return 0;
}
