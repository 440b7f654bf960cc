/*
 * Adapts a stdio FILE to minizip's 64-bit I/O hooks, so that an archive lying inside a larger file
 * reads as if it were standalone. The ZipWindow itself serves as minizip's stream: open_window
 * hands it back, reads are clamped at end, tell reports positions relative to base, and seek turns
 * minizip's positions into absolute file positions, refusing any outside base to end. Closing does
 * nothing, so the FILE stays open for its owner.
 */
#include "lib/zip_window.h"

#include <algorithm>

namespace kor {

namespace {

// Returns the stored end, or finds the file's real end by seeking there and back to the old
// position. Returns -1 when the seek fails.
int64_t window_end(ZipWindow* w) {
    if (w->end >= 0) return w->end;
    int64_t here = ftello(w->f);
    if (fseeko(w->f, 0, SEEK_END) != 0) return -1;
    int64_t end = ftello(w->f);
    fseeko(w->f, here, SEEK_SET);
    return end;
}

voidpf ZCALLBACK open_window(voidpf, const void* window, int) {
    return const_cast<void*>(window);
}

uLong ZCALLBACK read_window(voidpf, voidpf stream, void* buf, uLong size) {
    auto* w = static_cast<ZipWindow*>(stream);
    size_t n = size;
    // With end 1000, position 990 and size 64, only 10 bytes are read, and none once past the end.
    if (w->end >= 0) n = static_cast<size_t>(std::clamp<int64_t>(w->end - ftello(w->f), 0, static_cast<int64_t>(size)));
    return static_cast<uLong>(std::fread(buf, 1, n, w->f));
}

uLong ZCALLBACK write_window(voidpf, voidpf stream, const void* buf, uLong size) {
    return static_cast<uLong>(std::fwrite(buf, 1, size, static_cast<ZipWindow*>(stream)->f));
}

ZPOS64_T ZCALLBACK tell_window(voidpf, voidpf stream) {
    auto* w = static_cast<ZipWindow*>(stream);
    int64_t at = ftello(w->f) - w->base;
    return at < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(at);
}

long ZCALLBACK seek_window(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* w = static_cast<ZipWindow*>(stream);
    // Offsets come from the archive: wrap rather than overflow, then refuse
    // anything outside the window.
    int64_t from = origin == ZLIB_FILEFUNC_SEEK_SET ? w->base
                   : origin == ZLIB_FILEFUNC_SEEK_CUR ? ftello(w->f)
                                                     : window_end(w);
    // For SEEK_SET, base 5000 and offset 22 give 5022. An offset so large that the sum wraps lands
    // below base and is refused.
    int64_t to = static_cast<int64_t>(static_cast<uint64_t>(from) + offset);
    if (from < 0 || to < w->base || (w->end >= 0 && to > w->end)) return -1;
    return fseeko(w->f, to, SEEK_SET) == 0 ? 0 : -1;
}

int ZCALLBACK close_window(voidpf, voidpf) { return 0; }

int ZCALLBACK error_window(voidpf, voidpf stream) {
    return std::ferror(static_cast<ZipWindow*>(stream)->f);
}

}  // namespace

zlib_filefunc64_def zip_window_io() {
    zlib_filefunc64_def io{};
    io.zopen64_file = open_window;
    io.zread_file = read_window;
    io.zwrite_file = write_window;
    io.ztell64_file = tell_window;
    io.zseek64_file = seek_window;
    io.zclose_file = close_window;
    io.zerror_file = error_window;
    return io;
}

}  // namespace kor
