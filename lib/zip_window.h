// File access for minizip over a window of a larger file: the archive
// appended to the engine's executable starts at `base` and ends before the
// 10-byte trailer. Positions minizip sees are relative to `base`.
#pragma once
#include <cstdint>
#include <cstdio>

#include <ioapi.h>

namespace kor {

struct ZipWindow {
    FILE* f;       // stays open and owned by the caller
    int64_t base;  // where the archive starts
    int64_t end;   // where it ends; -1 for the end of the file
};

// Hooks for unzOpen2_64 / zipOpen2_64, to which the ZipWindow's address is
// passed in place of a path.
zlib_filefunc64_def zip_window_io();

}  // namespace kor
