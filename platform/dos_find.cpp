// The directory search games use to list files: a pattern and DOS
// attribute bits, answered from the host's directory entries.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>

#include "platform/os.h"

namespace kor {

FindHandle hFile;
std::string findmask;
std::string findname;
unsigned type = 0;

namespace {

// Linux has no attribute bits: directories are directories, dot-names are
// hidden, files without the owner's write bit are read-only, and anything
// that is neither a file nor a directory (devices, pipes, sockets) counts
// as a system entry.
uint8_t attributes(const std::string& name, const struct stat& st) {
    uint8_t a = 0;
    if (S_ISDIR(st.st_mode)) a |= attr_subdir;
    else if (!S_ISREG(st.st_mode)) a |= attr_system;
    else if (!(st.st_mode & S_IWUSR)) a |= attr_readonly;
    if (name[0] == '.' && name != "..") a |= attr_hidden;
    return a;
}

void fill(find_t* r, const std::string& name, const struct stat& st) {
    r->attrib = attributes(name, st);
    r->size = S_ISDIR(st.st_mode) ? 0 : static_cast<int32_t>(std::min<off_t>(st.st_size, INT32_MAX));
    std::tm t{};
    localtime_r(&st.st_mtime, &t);
    int year = std::clamp(t.tm_year + 1900 - 1980, 0, 127);
    r->wr_date = static_cast<uint16_t>(year << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
    r->wr_time = static_cast<uint16_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
    size_t n = std::min(name.size(), sizeof r->name - 1);
    std::memcpy(r->name, name.data(), n);
    r->name[n] = 0;
}

// The pattern test on the lower-cased name.
bool name_matches() {
    if (findmask == "*") return true;
    if (findmask == "*.*") return findname.find('.', 1) != std::string::npos;
    if (findmask.find('*') != std::string::npos) {
        // "*.sav" and the like: the name's last three characters against
        // the pattern from its third character on, dot or no dot.
        return findmask.size() >= 2 && findname.size() >= 3 &&
               findname.compare(findname.size() - 3, 3, findmask, 2) == 0;
    }
    return findname == findmask;
}

bool accepted(uint8_t a) {
    if (type == 0) return a != attr_subdir && name_matches();
    if (type == attr_subdir)
        return (a & attr_subdir) && (findmask == "*.*" || findname == findmask || name_matches());
    for (uint8_t bit : {attr_hidden, attr_system, attr_subdir})
        if ((a & bit) && !(type & bit)) return false;
    return name_matches();
}

}  // namespace

int _dos_findfirst(const char* pattern, unsigned attrib, find_t* record) {
    std::string p = pattern;
    size_t slash = p.rfind('/');
    hFile = FindHandle{};
    hFile.dir = slash == std::string::npos ? "" : p.substr(0, slash + 1);
    findmask = lower_case(p.substr(slash == std::string::npos ? 0 : slash + 1)).substr(0, 255);
    type = attrib;
    DIR* d = opendir(hFile.dir.empty() ? "." : hFile.dir.c_str());
    if (!d) return 1;
    while (const dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            hFile.names.emplace_back(e->d_name);
    closedir(d);
    // Name order, so a listing does not depend on how the host stored the
    // directory; ".." first, where the host lists it (after ".", which a
    // search never examines).
    std::sort(hFile.names.begin(), hFile.names.end());
    hFile.names.insert(hFile.names.begin(), "..");
    return _dos_findnext(record);
}

int _dos_findnext(find_t* record) {
    while (hFile.next < hFile.names.size()) {
        const std::string& name = hFile.names[hFile.next++];
        std::string path = hFile.dir + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) continue;
        fill(record, name, st);
        findname = lower_case(name);
        if (accepted(record->attrib)) return 0;
    }
    return 1;
}

}  // namespace kor
