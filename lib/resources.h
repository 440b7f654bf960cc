// Finding resource files: the data pack, plain files on disk under several
// spellings of the name, and the game's zip data archive (appended to the
// engine's own file, or "data.kor" in the current directory).
//
// Loaders follow one pattern: when npackfiles is not 0, read_packfile(name)
// first (-2: error 100; 0 or less other than -1: error 200; a length n: take
// packptr; -1: go on); then kor_open_file(name), null being the loader's own
// "file not found" error.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kor {

// The largest resource the engine unpacks from the pack or the archive.
constexpr int64_t max_resource_bytes = int64_t{256} << 20;

// ---- files on disk -----------------------------------------------------------
// Turns every "\" of `name` into "/" in place; returns `name`.
char* to_slashes(char* name);
// A program's resource name at word index s, its "\" turned into "/" in
// the program's own string too; "" outside the storage.
std::string resource_name(int32_t s);

// The path the last kor_open_file or open_save_file opened; empty when
// nothing opened on disk (also when the bytes came from the archive).
extern std::string full;

// Opens a resource for reading ("rb"). Every "\" of `name` becomes "/" in
// place. Tries the name as given, in its extension's folder and without its
// folder, in several casings, then ignoring case, then the zip archive.
FILE* kor_open_file(char* name);
// Opens a file for writing ("wb"), in its extension's folder when that
// exists, else in the current directory; drops the name from the pack first.
FILE* open_save_file(char* name);
// Writes `len` bytes as the file open_save_file would create, never leaving
// it half-written: the bytes go to a new file beside it, which takes the
// name only once complete. False when it cannot be written (the old file,
// if any, is then as it was).
bool write_save_file(char* name, const void* data, size_t len);

// ---- the data pack -----------------------------------------------------------
struct PackEntry {
    char name[16];   // base name and extension, upper case; "" = deleted
    int32_t offset;  // of the compressed bytes from the start of the pack
    int32_t packed;  // compressed length
    int32_t size;    // uncompressed length
};
constexpr int32_t pack_entry_bytes = 28;
constexpr int32_t pack_header_bytes = 24;

extern std::string packfile;  // the accepted pack in the current directory
extern int32_t npackfiles;
extern std::vector<PackEntry> packdir;
extern std::vector<uint8_t> packptr;  // the last entry unpacked; callers take it

// The running program's key, from the header words mem[0..8].
uint32_t program_key();
// At start-up: takes the first pack in the current directory made for this
// program and reads its directory.
void busca_packfile();
// Unpacks the entry for `name` into packptr: its length, -1 when there is
// no such entry or the pack cannot be read, -2 when memory runs out or the
// data does not inflate, 0 when the directory describes an impossible entry.
int32_t read_packfile(char* name);
// Deletes the entry for `name`, in memory and in the pack's directory on
// disk, so that a file the program writes is read from disk from then on.
void packfile_del(char* name);

// ---- the zip data archive ----------------------------------------------------
extern std::vector<uint8_t> zipptr;  // the last member read

// Reads the member `path` (found ignoring case) whole into zipptr; its
// length, 0 when not found or unreadable.
int32_t korz_open_file(const std::string& path);
// A readable handle on a copy of the member for `name`; null if absent.
FILE* memz_open_file(char* name);

}  // namespace kor
