// The zip data archive: looking members up by name and reading them, both
// from "data.kor" and from an archive appended to the engine's own file
// (odd first byte: after a 33-byte head and before the 10-byte trailer).
// The members looked up are the archive's own names and one absent name.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <unzip.h>

#include "engine/launcher.h"
#include "fuzz/session.h"
#include "lib/resources.h"
#include "lib/zip_window.h"

namespace {

constexpr int64_t head_bytes = 33;

// Up to eight member names, read through the same window the engine uses.
std::vector<std::string> member_names(const std::string& path) {
    std::vector<std::string> names;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return names;
    kor::ZipWindow w{f, kor::datastartpos, -1};
    if (kor::datastartpos != 0 && std::fseek(f, 0, SEEK_END) == 0) w.end = std::ftell(f) - 10;
    zlib_filefunc64_def io = kor::zip_window_io();
    if (unzFile z = unzOpen2_64(&w, &io)) {
        for (int rc = unzGoToFirstFile(z); rc == UNZ_OK && names.size() < 8; rc = unzGoToNextFile(z)) {
            char name[256];
            unz_file_info64 info;
            if (unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK)
                names.emplace_back(name);
        }
        unzClose(z);
    }
    std::fclose(f);
    return names;
}

// Reads a member both ways and checks that they agree.
void look_up(const std::string& name) {
    int32_t n = kor::korz_open_file(name);
    if (n < 0 || (n > 0 && kor::zipptr.size() != static_cast<size_t>(n))) std::abort();
    std::string copy = name;
    if (FILE* f = kor::memz_open_file(copy.data())) {
        std::vector<uint8_t> back(kor::zipptr.size() + 1);
        size_t got = std::fread(back.data(), 1, back.size(), f);
        std::fclose(f);
        if (got != kor::zipptr.size() || !std::equal(kor::zipptr.begin(), kor::zipptr.end(), back.begin()))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    korfuzz::enter_scratch_dir();
    if (size < 1) return 0;
    bool appended = data[0] & 1;
    std::vector<uint8_t> file;
    if (appended) file.assign(head_bytes, 'E');
    file.insert(file.end(), data + 1, data + size);
    if (appended) {
        uint32_t zip_len = static_cast<uint32_t>(size - 1);
        uint8_t trailer[10] = {0, 0, 0, 0, 0, 0, 0, 0, 'D', 'X'};
        for (int k = 0; k < 4; k++) trailer[4 + k] = static_cast<uint8_t>(zip_len >> (8 * k));
        file.insert(file.end(), trailer, trailer + 10);
    }
    std::string path = appended ? "engine.exe" : "data.kor";
    korfuzz::write_file(path, file.data(), file.size());
    kor::exebin = appended ? path : "";
    kor::datastartpos = appended ? head_bytes : 0;
    for (const std::string& n : member_names(path)) look_up(n);
    look_up("absent.fpg");
    kor::zipptr.clear();
    return 0;
}
