// The data pack: finding it at start-up, its directory, unpacking entries
// and deleting one. The input is the pack file; the running program's key
// is 0 (a zeroed header), so a pack made for it names key 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/mem.h"
#include "fuzz/session.h"
#include "lib/resources.h"

namespace {

// Unpacks `name` and checks that the result says what the buffer holds.
int32_t unpack(std::string name) {
    int32_t n = kor::read_packfile(name.data());
    if (n > 0 && kor::packptr.size() != static_cast<size_t>(n)) std::abort();
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        korfuzz::enter_scratch_dir();
        return kor::mem_alloc(1024);
    }();
    if (!ready) std::abort();
    korfuzz::write_file("game.dat", data, size);
    kor::busca_packfile();
    std::vector<std::string> names;
    for (const kor::PackEntry& p : kor::packdir)
        if (names.size() < 8) names.emplace_back(p.name, strnlen(p.name, sizeof p.name));
    for (const std::string& n : names) unpack(n);
    unpack("dir\\missing.fpg");
    if (!names.empty()) {  // a file the program writes: the pack forgets it
        std::string first = names[0];
        kor::packfile_del(first.data());
        unpack(names[0]);
    }
    kor::packptr.clear();
    return 0;
}
