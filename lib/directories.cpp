// Directories: listings into dirinfo and fileinfo, the current directory,
// making directories and removing what matches a pattern.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/strings.h"
#include "lib/files.h"
#include "platform/os.h"

namespace kor {

// Runs _dos_findfirst and then _dos_findnext until either returns nonzero, collecting each found
// name; an empty vector when nothing matches.
std::vector<std::string> list_names(const std::string& pattern, unsigned attrib) {
    std::vector<std::string> names;
    find_t r;
    for (int rc = _dos_findfirst(pattern.c_str(), attrib, &r); rc == 0; rc = _dos_findnext(&r))
        names.emplace_back(r.name);
    return names;
}

std::string dir_part(const std::string& pattern) {
    size_t slash = pattern.rfind('/');
    return slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
}

namespace {

// fileinfo words.
constexpr int32_t fi_path = 1, fi_path_words = 64, fi_drive = 65, fi_dir = 67, fi_dir_words = 65,
                  fi_name = 132, fi_name_words = 4, fi_ext = 136, fi_ext_words = 2, fi_size = 138,
                  fi_day = 139, fi_month = 140, fi_year = 141, fi_hour = 142, fi_minute = 143,
                  fi_second = 144, fi_attrib = 145, fileinfo_words = 146;
constexpr int32_t dirinfo_words = 1026;

std::string text_arg(int32_t v) {
    char b[2];
    return std::string(str_view(v, b));
}

// Text into `words` mem words from `at`, cut so that its zero fits.
void put_text(int32_t at, int32_t words, const std::string& s) {
    // At most words * 4 - 1 bytes are copied so the terminating zero still fits; with 4 words a
    // name keeps 15 characters, which matches filename_chars.
    size_t n = std::min(s.size(), static_cast<size_t>(words) * 4 - 1);
    for (size_t k = 0; k < n; k++) MB(byte_addr(at, 0) + static_cast<int64_t>(k)) = static_cast<uint8_t>(s[k]);
    MB(byte_addr(at, 0) + static_cast<int64_t>(n)) = 0;
}

void get_dirinfo() {
    std::string pattern = text_arg(arg(2, 0));
    unsigned attrib = static_cast<unsigned>(arg(2, 1));
    // The whole block is zeroed first so entries from a longer earlier listing do not survive.
    for (int32_t k = 0; k < dirinfo_words; k++) M(g_dirinfo + k) = 0;
    std::vector<std::string> names;
    for (std::string& n : list_names(pattern, attrib)) {
        // A slot holds 15 characters: a longer name could only be handed
        // back cut, naming some other file or none, so it is left out.
        if (n.size() <= filename_chars && names.size() < max_dirinfo) names.push_back(std::move(n));
    }
    std::sort(names.begin(), names.end());  // byte order, as strcmp
    // Each kept name gets a 4-word slot starting at imem_max + filenames_offset, so name k lies at
    // slots + 4k.
    int32_t slots = imem_max + filenames_offset;
    for (size_t k = 0; k < names.size(); k++) {
        int32_t slot = slots + 4 * static_cast<int32_t>(k);
        put_text(slot, 4, names[k]);
        // Word 0 of dirinfo holds the count, set below; word 1 + k holds the mem index of name k's
        // slot.
        M(g_dirinfo + 1 + static_cast<int32_t>(k)) = slot;
    }
    int32_t n = static_cast<int32_t>(names.size());
    M(g_dirinfo) = n;
    ret(2, n);
}

void get_fileinfo() {
    std::string name = text_arg(arg(1, 0));
    // The result stays 0 when the file is not found, and fileinfo is then left untouched.
    ret(1, 0);
    find_t r;
    if (_dos_findfirst(name.c_str(), attr_hidden | attr_system | attr_subdir, &r) != 0) return;
    for (int32_t k = 0; k < fileinfo_words; k++) M(g_fileinfo + k) = 0;
    std::string path = upper_case(_fullpath(name));
    std::string dir, f, x;
    _splitpath(path, dir, f, x);
    put_text(g_fileinfo + fi_path, fi_path_words, path);
    M(g_fileinfo + fi_drive) = 0;  // no drive letters here
    put_text(g_fileinfo + fi_dir, fi_dir_words, dir);
    put_text(g_fileinfo + fi_name, fi_name_words, f);
    put_text(g_fileinfo + fi_ext, fi_ext_words, x);
    int32_t us = unit_size();
    // The size is rounded up to whole units: 10 bytes with a unit of 4 give 3.
    M(g_fileinfo + fi_size) = static_cast<int32_t>((int64_t{r.size} + us - 1) / us);
    // The date is the packed DOS form: bits 0-4 day, 5-8 month, 9-15 years since 1980.
    M(g_fileinfo + fi_day) = r.wr_date & 31;
    M(g_fileinfo + fi_month) = (r.wr_date >> 5) & 15;
    M(g_fileinfo + fi_year) = 1980 + (r.wr_date >> 9);
    M(g_fileinfo + fi_hour) = r.wr_time >> 11;
    M(g_fileinfo + fi_minute) = (r.wr_time >> 5) & 63;
    // DOS times keep seconds halved in 5 bits, so they are doubled back here.
    M(g_fileinfo + fi_second) = (r.wr_time & 31) * 2;
    M(g_fileinfo + fi_attrib) = r.attrib;
    pila[sp] = 1;
}

void setdrive() {
    _dos_setdrive(static_cast<unsigned>(arg(1, 0)));
    ret(1, 0);
}

void chdir_() {
    std::string path = text_arg(arg(1, 0));
    ret(1, _chdir(path) == 0 ? 1 : 0);
}

void mkdir_() {
    std::string path = text_arg(arg(1, 0));
    ret(1, 0);
    // The trailing slash is dropped, then each prefix ending at a slash is made in turn. For
    // example, "a/b/c" makes "a", then "a/b", then "a/b/c". A leading slash and a prefix ending in
    // ':' are skipped. Failures are ignored and the result stays 0.
    if (!path.empty() && path.back() == '/') path.pop_back();
    for (size_t at = 0; (at = path.find('/', at)) != std::string::npos; at++)
        if (at > 0 && path[at - 1] != ':') __mkdir(path.substr(0, at));
    if (!path.empty()) __mkdir(path);
}

bool dot_entry(const std::string& n) { return n == "." || n == ".."; }

void remove_() {
    std::string pattern = text_arg(arg(1, 0));
    ret(1, 0);
    std::string dir = dir_part(pattern);
    // Names carry no directory, so dir_part is put back in front of each one. Files are removed
    // first, then directories, skipping "." and "..".
    for (const std::string& n : list_names(pattern, attr_hidden | attr_system)) std::remove((dir + n).c_str());
    for (const std::string& n : list_names(pattern, attr_subdir))
        if (!dot_entry(n)) rmdir((dir + n).c_str());
}

}  // namespace

void add_directory_builtins() {
    set_builtin(130, get_dirinfo);
    set_builtin(131, get_fileinfo);
    set_builtin(133, setdrive);
    set_builtin(134, chdir_);
    set_builtin(135, mkdir_);
    set_builtin(136, remove_);
}

}  // namespace kor
