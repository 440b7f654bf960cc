// The data pack: one file of zlib-compressed resources with a directory,
// accepted only when it was made for the running program.
#include <cstring>
#include <memory>
#include <new>

#include <zlib.h>

#include "core/bytes.h"
#include "core/mem.h"
#include "lib/resources.h"
#include "platform/os.h"

namespace kor {

std::string packfile;
// Set to the entry count only after the directory has been read whole, and 0 otherwise;
// read_resource tries the pack only when it is nonzero.
int32_t npackfiles = 0;
std::vector<PackEntry> packdir;
std::vector<uint8_t> packptr;

namespace {

// memcmp compares all seven bytes, the trailing 0 included.
constexpr char pack_magic[7] = {'d', 'a', 't', 0x1A, 0x0D, 0x0A, 0x00};
// zlib never packs better than this.
constexpr int64_t deflate_max_ratio = 1032;

int64_t file_size(FILE* f) {
    // The file position is left at the end; every caller seeks before reading.
    if (fseeko(f, 0, SEEK_END) != 0) return -1;
    return ftello(f);
}

// The entry name a pack gives `name`: base name and extension, upper case.
std::string pack_name(char* name) {
    std::string dir, f, x;
    // Dropping the folder makes names with the same base name and extension share one entry.
    _splitpath(to_slashes(name), dir, f, x);
    return upper_case(f + x);
}

PackEntry* find_entry(const std::string& key) {
    if (key.empty()) return nullptr;  // deleted entries have empty names
    // A full 16-byte name has no terminating 0, so both the length and the bytes are compared
    // within 16.
    for (PackEntry& p : packdir)
        if (strnlen(p.name, sizeof p.name) == key.size() && std::memcmp(p.name, key.data(), key.size()) == 0)
            return &p;
    return nullptr;
}

// Reads the directory of a pack whose header matched; false when the file
// does not hold it whole.
bool read_directory(FILE* f, int32_t count) {
    int64_t size = file_size(f);
    // Checked before allocating, so a huge count in a short file allocates nothing; int64 keeps
    // count × 28 from overflowing.
    if (size < pack_header_bytes + int64_t{count} * pack_entry_bytes) return false;
    std::vector<uint8_t> raw(static_cast<size_t>(count) * pack_entry_bytes);
    if (fseeko(f, pack_header_bytes, SEEK_SET) != 0 || std::fread(raw.data(), 1, raw.size(), f) != raw.size())
        return false;
    packdir.resize(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; k++) {
        // Each 28-byte entry holds a 16-byte name followed by little-endian int32s at 16, 20 and
        // 24.
        const uint8_t* b = raw.data() + int64_t{k} * pack_entry_bytes;
        PackEntry& p = packdir[static_cast<size_t>(k)];
        std::memcpy(p.name, b, sizeof p.name);
        p.offset = le32(b + 16);
        p.packed = le32(b + 20);
        p.size = le32(b + 24);
    }
    return true;
}

}  // namespace

uint32_t program_key() {
    uint32_t key = 0;
    // Shift-and-xor over words 0..8; bits shifted above 32 are lost.
    for (int32_t k = 0; k < 9; k++) key = (key << 1) ^ static_cast<uint32_t>(M(k));
    return key;
}

void busca_packfile() {
    // Cleared first, so a search that finds nothing leaves no pack.
    packfile.clear();
    npackfiles = 0;
    packdir.clear();
    uint32_t key = program_key();
    find_t entry;
    for (int rc = _dos_findfirst("*.*", 0, &entry); rc == 0; rc = _dos_findnext(&entry)) {
        if (entry.attrib & (attr_subdir | attr_system)) continue;  // never block on a pipe
        std::unique_ptr<FILE, int (*)(FILE*)> f(open_plain_file(entry.name, "rb"), std::fclose);
        if (!f) continue;
        uint8_t head[pack_header_bytes];
        if (std::fread(head, 1, sizeof head, f.get()) != sizeof head) continue;
        // Header layout: seven magic bytes, three candidate keys at 8, 12 and 16, and the entry
        // count at 20.
        int32_t count = le32(head + 20);
        bool mine = false;
        // A match with any one of the three keys accepts the pack.
        for (int k = 0; k < 3; k++) mine |= static_cast<uint32_t>(le32(head + 8 + 4 * k)) == key;
        if (std::memcmp(head, pack_magic, sizeof pack_magic) != 0 || count <= 0 || !mine) continue;
        // Only the first pack made for this program counts, readable or not.
        if (read_directory(f.get(), count)) {
            packfile = entry.name;
            npackfiles = count;
        } else {
            packdir.clear();
        }
        return;
    }
}

int32_t read_packfile(char* name) {
    PackEntry* p = find_entry(pack_name(name));
    if (!p) return -1;
    // Rejects entries that cannot be real: data inside the header, a zero or negative length, or a
    // size more than 1032 times the packed length.
    if (p->offset < pack_header_bytes || p->packed <= 0 || p->size <= 0 ||
        p->size > int64_t{p->packed} * deflate_max_ratio)
        return 0;
    if (p->size > max_resource_bytes) return -2;
    std::unique_ptr<FILE, int (*)(FILE*)> f(open_plain_file(packfile, "rb"), std::fclose);
    if (!f) return -1;
    // Data running past the end of the file is reported like an impossible entry, as 0.
    if (int64_t{p->offset} + p->packed > file_size(f.get())) return 0;
    std::vector<uint8_t> work;
    try {
        // packptr is sized to the full uncompressed length, and uncompress writes straight into
        // it.
        packptr.assign(static_cast<size_t>(p->size), 0);
        work.resize(static_cast<size_t>(p->packed));
    } catch (const std::bad_alloc&) {
        packptr = {};
        return -2;
    }
    if (fseeko(f.get(), p->offset, SEEK_SET) != 0 || std::fread(work.data(), 1, work.size(), f.get()) != work.size()) {
        packptr = {};
        return -1;
    }
    // got starts as the buffer's capacity and comes back as the number of bytes inflated.
    uLongf got = static_cast<uLongf>(p->size);
    int rc = uncompress(packptr.data(), &got, work.data(), static_cast<uLong>(work.size()));
    if (rc != Z_OK) {
        packptr = {};
        return -2;
    }
    if (got != static_cast<uLongf>(p->size)) {  // shorter than its directory says
        packptr = {};
        return 0;
    }
    // On success, packptr holds exactly this many bytes.
    return p->size;
}

void packfile_del(char* name) {
    if (npackfiles == 0) return;
    PackEntry* p = find_entry(pack_name(name));
    if (!p) return;
    // The emptied name hides the entry from find_entry; the whole directory is then rebuilt in its
    // 28-byte layout.
    p->name[0] = 0;
    std::vector<uint8_t> raw(packdir.size() * pack_entry_bytes);
    for (size_t k = 0; k < packdir.size(); k++) {
        uint8_t* b = raw.data() + k * pack_entry_bytes;
        std::memcpy(b, packdir[k].name, sizeof packdir[k].name);
        put_le32(b + 16, static_cast<uint32_t>(packdir[k].offset));
        put_le32(b + 20, static_cast<uint32_t>(packdir[k].packed));
        put_le32(b + 24, static_cast<uint32_t>(packdir[k].size));
    }
    std::unique_ptr<FILE, int (*)(FILE*)> f(open_plain_file(packfile, "rb+"), std::fclose);
    // The entry stays deleted in memory even when the pack cannot be reopened or the seek fails.
    if (f && fseeko(f.get(), pack_header_bytes, SEEK_SET) == 0) std::fwrite(raw.data(), 1, raw.size(), f.get());
}

}  // namespace kor
