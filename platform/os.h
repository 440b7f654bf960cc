// DOS-style operating-system services on top of the host's C library: path
// pieces, directories, the pattern-and-attribute directory search, in-place
// casing and temporary files. Paths use "/" as separator.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kor {

// ---- path pieces -------------------------------------------------------------
// dir: up to and including the last "/"; name: the rest up to its first ".";
// ext: from that dot to the end (so "a.b.fpg" has name "a", ext ".b.fpg").
// There are no drive letters here, so no drive piece.
void _splitpath(const std::string& path, std::string& dir, std::string& name, std::string& ext);
std::string _makepath(const std::string& drive, const std::string& dir,
                      const std::string& name, const std::string& ext);
// Games only ever hand the result back to us, so the path stays as given.
std::string _fullpath(const std::string& src);

// ---- directories -------------------------------------------------------------
// Changes the current directory unless `path` is empty; 0 on success.
int _chdir(const std::string& path);
// There is one file system and no drives: changing drive keeps the current
// directory, as switching to the drive one is already on does.
void _dos_setdrive(unsigned drive);
// Creates one directory level; an existing directory is left alone. 0 on
// success (also when it already existed).
int __mkdir(const std::string& path);
// The host has no DOS attributes to set.
int _dos_setfileattr(const std::string& path, unsigned attrib);

// ---- casing ------------------------------------------------------------------
char* strupr(char* s);
char* strlwr(char* s);
std::string upper_case(std::string s);
std::string lower_case(std::string s);

// ---- opening files -----------------------------------------------------------
// fopen that refuses directories (the host lets them open for reading).
FILE* open_plain_file(const std::string& path, const char* mode);
// Games were written for a file system that ignores case. Resolves `path`
// component by component: a component that exists as written is kept,
// otherwise the first name in byte order that equals it ignoring case is
// taken. With `last_may_be_missing` a final component that matches nothing
// is kept as written (a file about to be created). Empty when no match.
std::string find_case(const std::string& path, bool last_may_be_missing);

// ---- directory search --------------------------------------------------------
constexpr uint8_t attr_readonly = 1, attr_hidden = 2, attr_system = 4, attr_subdir = 16;

// What a search hands back for one entry: DOS attribute bits, the packed
// modification date and time, the size (clipped to int32) and the entry's
// own name without any directory.
struct find_t {
    uint8_t attrib = 0;
    uint16_t wr_time = 0;  // hours << 11 | minutes << 5 | seconds / 2
    uint16_t wr_date = 0;  // (year - 1980) << 9 | month << 5 | day
    int32_t size = 0;
    char name[256] = {};
};

// The host search: the entries of one directory, read when the search starts.
struct FindHandle {
    std::string dir;  // "" for the current directory, else ends in "/"
    std::vector<std::string> names;
    size_t next = 0;
};
extern FindHandle hFile;
extern std::string findmask;  // last pattern component, lower case
extern std::string findname;  // the entry being tested, lower case
extern unsigned type;         // the requested attribute bits

// 0 when an entry was found (and `record` filled), 1 when none is left.
int _dos_findfirst(const char* pattern, unsigned attrib, find_t* record);
int _dos_findnext(find_t* record);

// ---- temporary files ---------------------------------------------------------
// A readable handle, positioned at the start, on a copy of `len` bytes. The
// copy is an unnamed temporary file: it vanishes when the handle is closed
// or the engine dies, so nothing is left behind. Null on failure.
FILE* fmemopen(const void* data, size_t len);
// Named temporary files the engine made; `closefiles` deletes them at
// shutdown, newest first.
extern std::vector<std::string> tmpnames;
void add_tmpname(const std::string& name);
void closefiles();

}  // namespace kor
