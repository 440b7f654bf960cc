// Encoding data with a key and encoding or compressing whole files. Coded
// files start with a marker, so coding twice, or decoding a plain file,
// leaves the file alone. A file is rewritten where it lies and is never
// lost: the old one is moved aside first and comes back if the new one
// cannot be written whole.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <new>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/strings.h"
#include "lib/files.h"
#include "lib/resources.h"
#include "platform/os.h"

namespace kor {

const uint8_t encoded_marker[8] = {'d', 'j', '!', 0x1A, 0x0D, 0x0A, 0xFF, 0x00};
const uint8_t compressed_marker[8] = {'z', 'x', '!', 0x1A, 0x0D, 0x0A, 0xFF, 0x00};

namespace {

// The largest file coded in memory: its length must fit the int32 the
// compressed form records.
constexpr int64_t max_coded_bytes = INT32_MAX;
// zlib's best ratio is a little above 1000 to 1.
constexpr int64_t inflate_max_ratio = 1032;

std::string text_arg(int32_t v) {
    char b[2];
    return std::string(str_view(v, b));
}

bool starts_with(const std::vector<uint8_t>& d, const uint8_t (&marker)[8]) {
    return d.size() >= 8 && std::memcmp(d.data(), marker, 8) == 0;
}

// Raises n and makes the built-in's result 0; the pattern goes on.
void fail(int32_t n) {
    pila[sp] = 0;
    e(n);
}

// The whole file, or an error number (105 not openable, 100 no memory,
// 127 short read).
int32_t read_whole(const std::string& path, std::vector<uint8_t>& out) {
    FILE* f = open_plain_file(path, "rb");
    if (!f) return 105;
    int64_t len = fseeko(f, 0, SEEK_END) == 0 ? ftello(f) : -1;
    int32_t rc = 0;
    if (len < 0 || len > max_coded_bytes || fseeko(f, 0, SEEK_SET) != 0) {
        rc = len > max_coded_bytes ? 100 : 127;
    } else {
        try {
            out.resize(static_cast<size_t>(len));
            if (std::fread(out.data(), 1, out.size(), f) != out.size()) rc = 127;
        } catch (const std::bad_alloc&) {
            rc = 100;
        }
    }
    std::fclose(f);
    return rc;
}

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Writes the whole file and makes sure it reached the disk.
bool write_whole(const std::string& path, const std::vector<uint8_t>& contents) {
    FILE* f = open_plain_file(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(contents.data(), 1, contents.size(), f) == contents.size() && std::fflush(f) == 0 &&
              fsync(fileno(f)) == 0;
    return std::fclose(f) == 0 && ok;
}

// The file's directory and name without its extension, then `suffix`.
std::string aside_name(const std::string& path, const char* suffix) {
    std::string dir, f, x;
    _splitpath(path, dir, f, x);
    return dir + f + suffix;
}

// Processes every ordinary file the pattern names, as directory part +
// found name, in listing order.
template <typename Each>
void each_file(int32_t pattern_arg, Each each) {
    std::string pattern = text_arg(pattern_arg);
    std::string dir = dir_part(pattern);
    for (const std::string& n : list_names(pattern, 0)) each(dir + n);
}

// Rewrites the file at `path` with `contents` so that it is never lost:
// the old file is moved aside to `aside`, the new one written in its place,
// and on any failure the partial file is deleted and the old one moved
// back. False on failure (the old file is then where it was).
bool replace_file(const std::string& path, const std::string& aside, const std::vector<uint8_t>& contents) {
    // A file already there under the temporary name may be the only copy
    // of something: it is never replaced.
    if (exists(aside) || std::rename(path.c_str(), aside.c_str()) != 0) return false;
    std::vector<char> name(path.begin(), path.end());
    name.push_back(0);
    packfile_del(name.data());  // from now on the file is read from disk
    if (write_whole(path, contents)) {
        std::remove(aside.c_str());
        return true;
    }
    std::remove(path.c_str());
    std::rename(aside.c_str(), path.c_str());
    return false;
}

void encriptar(const std::string& path, bool encode, const std::string& key) {
    std::vector<uint8_t> d;
    if (int32_t rc = read_whole(path, d)) return fail(rc);
    if (starts_with(d, encoded_marker) != !encode) return;  // already as asked
    size_t skip = encode ? 0 : 8;
    size_t len = d.size() - skip;
    coder(d.data() + skip, len, static_cast<int32_t>(static_cast<uint32_t>(len) + 1133u), key.c_str());
    if (encode) d.insert(d.begin(), encoded_marker, encoded_marker + 8);
    else d.erase(d.begin(), d.begin() + 8);
    if (!replace_file(path, aside_name(path, "dj!"), d)) fail(105);
}

void comprimir(const std::string& path, bool compress_it) {
    std::vector<uint8_t> d;
    if (int32_t rc = read_whole(path, d)) return fail(rc);
    if (starts_with(d, compressed_marker) == compress_it) return;  // already as asked
    std::vector<uint8_t> out;
    try {
        if (compress_it) {
            uLongf packed = static_cast<uLongf>(d.size() + d.size() / 100 + 256);
            out.resize(12 + packed);
            if (compress(out.data() + 12, &packed, d.data(), static_cast<uLong>(d.size())) != Z_OK)
                return fail(100);
            // Not worth it unless the file gets 12 bytes shorter.
            if (static_cast<int64_t>(packed) >= static_cast<int64_t>(d.size()) - 12) return;
            out.resize(12 + packed);
            std::memcpy(out.data(), compressed_marker, 8);
            uint32_t len = static_cast<uint32_t>(d.size());
            for (int k = 0; k < 4; k++) out[8 + k] = static_cast<uint8_t>(len >> (8 * k));
        } else {
            int64_t len = d.size() < 12 ? -1 : int64_t{d[8]} | int64_t{d[9]} << 8 | int64_t{d[10]} << 16 | int64_t{d[11]} << 24;
            // A length the data could never inflate to is damage, not a size to allocate.
            if (len < 0 || len > max_coded_bytes || len > (static_cast<int64_t>(d.size()) - 12) * inflate_max_ratio + 64)
                return fail(100);
            uLongf got = static_cast<uLongf>(len);
            out.resize(static_cast<size_t>(len));
            if (uncompress(out.data(), &got, d.data() + 12, static_cast<uLong>(d.size() - 12)) != Z_OK) return fail(100);
            out.resize(got);
        }
    } catch (const std::bad_alloc&) {
        return fail(100);
    }
    if (!replace_file(path, aside_name(path, "ZX!"), out)) fail(105);
}

void encode() {
    int32_t data = arg(3, 0), words = arg(3, 1);
    std::string key = text_arg(arg(3, 2));
    ret(3, 0);
    int64_t last = int64_t{data} + words;
    uint8_t* p = nullptr;
    if (words >= 0 && last <= INT32_MAX && capar(data) && capar(static_cast<int32_t>(last)))
        p = data_bytes(data, int64_t{words} * 4);
    if (!p) {
        e(182);
        return;
    }
    coder(p, static_cast<size_t>(words) * 4, static_cast<int32_t>(static_cast<uint32_t>(words) + 33u), key.c_str());
    pila[sp] = 1;
}

void encode_file() {
    std::string key = text_arg(arg(2, 1));
    int32_t pattern = arg(2, 0);
    ret(2, 1);
    each_file(pattern, [&](const std::string& path) { encriptar(path, true, key); });
}

void decode_file() {
    std::string key = text_arg(arg(2, 1));
    int32_t pattern = arg(2, 0);
    ret(2, 1);
    each_file(pattern, [&](const std::string& path) { encriptar(path, false, key); });
}

void compress_file() {
    int32_t pattern = arg(1, 0);
    ret(1, 1);
    each_file(pattern, [](const std::string& path) { comprimir(path, true); });
}

void uncompress_file() {
    int32_t pattern = arg(1, 0);
    ret(1, 1);
    each_file(pattern, [](const std::string& path) { comprimir(path, false); });
}

}  // namespace

void add_coding_builtins() {
    set_builtin(158, encode);
    set_builtin(159, encode_file);
    set_builtin(160, decode_file);
    set_builtin(161, compress_file);
    set_builtin(162, uncompress_file);
}

}  // namespace kor
