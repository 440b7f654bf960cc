/*
 * Reads a whole resource into a byte vector and turns each outcome into a loader's error number.
 * The data pack is tried first when one was accepted; the disk is read, through kor_open_file's
 * search, only when the pack has no entry for the name. read_error supplies the pack's own error
 * numbers, 100 and 200, and the caller's numbers for a missing file and for no memory.
 */
#include <cstdio>
#include <new>

#include "lib/loaders.h"
#include "lib/resources.h"

namespace kor {

ReadResult read_resource(const std::string& name, std::vector<uint8_t>& out) {
    std::string n = name;  // the search rewrites the name it is given
    out.clear();
    if (npackfiles != 0) {
        // read_packfile returns -2 for no memory, a positive length for success, -1 for no entry,
        // and 0 for an entry the directory describes impossibly.
        int32_t len = read_packfile(n.data());
        if (len == -2) return ReadResult::pack_no_memory;
        if (len > 0) {
            // Moving the bytes out leaves packptr empty for the next entry; the resize keeps
            // exactly the reported length.
            out = std::move(packptr);
            packptr.clear();
            out.resize(static_cast<size_t>(len));
            return ReadResult::ok;
        }
        // A 0 from the pack is reported as a broken pack and does not fall through to the disk.
        if (len != -1) return ReadResult::bad_pack;
        // The pack lookup may have rewritten n, so the disk search starts again from the name as
        // given.
        n = name;
    }
    FILE* f = kor_open_file(n.data());
    if (!f) return ReadResult::missing;
    ReadResult result = ReadResult::ok;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    // A failed ftell, a file over max_resource_bytes or a failed rewind all report no memory, and
    // no bytes are read.
    if (size < 0 || size > max_resource_bytes || std::fseek(f, 0, SEEK_SET) != 0) {
        result = ReadResult::no_memory;
    } else {
        try {
            out.resize(static_cast<size_t>(size));
            out.resize(std::fread(out.data(), 1, out.size(), f));  // a short read keeps what came
        } catch (const std::bad_alloc&) {
            out.clear();
            result = ReadResult::no_memory;
        }
    }
    std::fclose(f);
    return result;
}

int32_t read_error(ReadResult r, int32_t missing, int32_t no_memory) {
    switch (r) {
    case ReadResult::ok: return 0;
    case ReadResult::missing: return missing;
    case ReadResult::pack_no_memory: return 100;
    case ReadResult::no_memory: return no_memory;
    case ReadResult::bad_pack: return 200;
    }
    // Reached only for a value outside the listed enumerators.
    return 0;
}

}  // namespace kor
