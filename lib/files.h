// The file family: data files through stream handles, whole-block "save"
// and "load", directory listings into dirinfo and fileinfo, directories,
// memory blocks, and files encoded with a key or compressed.
//
// Data moves in units of unit_size bytes (a predefined global, 4 unless the
// program changes it); a range of units from a mem index must lie inside
// the program's memory or inside one memory block (core/mem.h).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kor {

// ---- open files ---------------------------------------------------------------
// Programs see slot k as handle 2k + 1.
constexpr int max_open_files = 32;
extern FILE* tabfiles[max_open_files];
// Closes every file a program left open (at start-up).
void init_files();

// Save states: each open file's name, mode and position; a load opens
// them again there (a file opened to write is not emptied again).
class StateOut;
class StateIn;
void save_files_state(StateOut& out);
void load_files_state(StateIn& in);

// unit_size, first set to 1 when the program left it at 0 or less.
int32_t unit_size();

// ---- directory listing ----------------------------------------------------------
// The names (without directory) the directory search finds for `pattern`
// with the attribute bits `attrib`, in listing order.
std::vector<std::string> list_names(const std::string& pattern, unsigned attrib);
// The directory part of a pattern: up to and including its last "/".
std::string dir_part(const std::string& pattern);

// The number of names get_dirinfo keeps, and their room in mem.
constexpr int32_t max_dirinfo = 1024;
constexpr int32_t filename_chars = 15;

// ---- encoded and compressed files -------------------------------------------------
// Each file starts with its 8-byte marker.
extern const uint8_t encoded_marker[8];
extern const uint8_t compressed_marker[8];

// Installs the family's handlers; the directory, memory-block and coding
// rows come from their own files.
void add_file_builtins();
void add_directory_builtins();
void add_block_builtins();
void add_coding_builtins();

}  // namespace kor
