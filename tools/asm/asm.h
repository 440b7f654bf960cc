// The assembler library: turns assembly source into a complete compiled
// program file, and reads program files back for the disassembler and for
// tests that look at the image the engine will load.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kasm {

struct Result {
    bool ok;
    std::string error;  // "file:line: message"
    std::vector<uint8_t> file;
};
Result assemble(std::string_view source, std::string_view name = "<input>");

// Writes a program file from a finished header and image (the image is
// mem[9 ..]). Stub byte 'j' gives the 602-byte stub, 0x90 the 11984-byte
// one; any other byte gives a 602-byte stub carrying it (a broken file).
std::vector<uint8_t> write_program(const int32_t header[10], const std::vector<int32_t>& image,
                                   uint8_t stub_byte = 'j');

// A program file taken apart the way the launcher reads it.
struct Program {
    int stub_size = 0;
    int32_t header[10] = {};
    std::vector<int32_t> image;  // mem[9 ..], header[9] bytes
};
// Applies the launcher's checks; on failure returns false with a one-line reason.
bool read_program(const std::vector<uint8_t>& file, Program& out, std::string& error);

// The listing of a program; for a file read_program refuses, the one-line reason.
std::string disassemble(const std::vector<uint8_t>& file);
std::string disassemble(const Program& program);

}  // namespace kasm
