// The game's zip data archive: appended to the engine's own executable
// (between `datastartpos` and the 10-byte trailer) or "data.kor" in the
// current directory. It is opened afresh for every lookup.
#include <cinttypes>
#include <memory>
#include <new>

#include <unzip.h>

#include "core/options.h"
#include "core/stop.h"
#include "lib/resources.h"
#include "lib/zip_window.h"
#include "platform/os.h"

namespace kor {

std::vector<uint8_t> zipptr;

namespace {

constexpr int64_t trailer_bytes = 10;
// Deflate never packs better than this; a member claiming more is corrupt.
constexpr int64_t deflate_max_ratio = 1032;

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

struct Archive {
    File f{nullptr, std::fclose};
    ZipWindow window{};
    unzFile zip = nullptr;
    ~Archive() {
        if (zip) unzClose(zip);
    }
};

bool open_archive(Archive& a) {
    const std::string& path = datastartpos != 0 ? exebin : std::string("data.kor");
    a.f.reset(open_plain_file(path, "rb"));
    if (!a.f) return false;
    a.window = {a.f.get(), datastartpos, -1};
    if (datastartpos != 0) {
        if (fseeko(a.f.get(), 0, SEEK_END) != 0) return false;
        a.window.end = ftello(a.f.get()) - trailer_bytes;
        if (a.window.end < datastartpos) return false;
    }
    zlib_filefunc64_def io = zip_window_io();
    a.zip = unzOpen2_64(&a.window, &io);
    return a.zip != nullptr;
}

// Reads the current member whole, trusting its claimed size only within
// bounds; false when it is too large, damaged or fails its checksum.
bool read_member(unzFile zip, const unz_file_info64& info, std::vector<uint8_t>& out, int32_t& got) {
    int64_t claimed = static_cast<int64_t>(info.uncompressed_size);
    int64_t bound = info.compression_method == 0 ? static_cast<int64_t>(info.compressed_size)
                                                 : static_cast<int64_t>(info.compressed_size) * deflate_max_ratio;
    if (info.uncompressed_size > static_cast<uint64_t>(max_resource_bytes) || claimed > bound) return false;
    try {
        out.assign(static_cast<size_t>(claimed), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    int n = claimed == 0 ? 0 : unzReadCurrentFile(zip, out.data(), static_cast<unsigned>(claimed));
    if (unzCloseCurrentFile(zip) != UNZ_OK || n < 0) return false;
    got = n;
    return true;
}

}  // namespace

int32_t korz_open_file(const std::string& path) {
    if (opt.verbose) std::printf("korz open file: [%s]\n", path.c_str());
    Archive a;
    bool opened = open_archive(a);
    if (opt.verbose) {
        std::printf("loaded zip: %x %s %" PRId64 "\n",
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(a.zip)), exebin.c_str(), datastartpos);
        std::printf("Looking for %s\n", path.c_str());
    }
    if (!opened) return 0;
    if (unzGoToFirstFile(a.zip) != UNZ_OK || unzLocateFile(a.zip, path.c_str(), 2) != UNZ_OK ||
        unzOpenCurrentFile(a.zip) != UNZ_OK)
        return 0;
    if (opt.verbose) std::printf("FOUND IT!");
    unz_file_info64 info{};
    std::vector<uint8_t> data;
    int32_t got = 0;
    if (unzGetCurrentFileInfo64(a.zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        !read_member(a.zip, info, data, got))
        return 0;
    zipptr = std::move(data);
    zipptr.resize(static_cast<size_t>(got));
    if (opt.verbose)
        std::printf("Read %d of %" PRIu64 " byte\n", got, static_cast<uint64_t>(info.uncompressed_size));
    return got;
}

FILE* memz_open_file(char* name) {
    std::string dir, f, x;
    std::string n = to_slashes(name);
    _splitpath(n, dir, f, x);
    std::string e = x.empty() ? "" : x.substr(1);
    // The base name, then the folder named after the extension, then (for a
    // packaged game whose data folder keeps its sub-folders) the name as given.
    int32_t len = korz_open_file(f + x);
    if (len == 0) len = korz_open_file(lower_case(e.empty() ? f + x : e + "/" + f + x));
    if (len == 0 && n != f + x) len = korz_open_file(n);
    if (len == 0) return nullptr;
    if (opt.verbose)
        std::printf("zipptr %x, len: %d\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(zipptr.data())), len);
    return fmemopen(zipptr.data(), static_cast<size_t>(len));
}

}  // namespace kor
