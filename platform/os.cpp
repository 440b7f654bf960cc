#include "platform/os.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace kor {

std::vector<std::string> tmpnames;

void _splitpath(const std::string& path, std::string& dir, std::string& name, std::string& ext) {
    size_t slash = path.rfind('/');
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    dir = path.substr(0, base);
    // The dot is searched from the base name only, so dots in directory names never start the
    // extension.
    size_t dot = path.find('.', base);
    if (dot == std::string::npos) dot = path.size();
    name = path.substr(base, dot - base);
    ext = path.substr(dot);
}

std::string _makepath(const std::string& drive, const std::string& dir,
                      const std::string& name, const std::string& ext) {
    return drive + dir + name + ext;
}

std::string _fullpath(const std::string& src) { return src; }

int _chdir(const std::string& path) {
    if (path.empty()) return -1;
    return chdir(path.c_str());
}

void _dos_setdrive(unsigned) {}

int __mkdir(const std::string& path) {
    if (mkdir(path.c_str(), 0777) == 0) return 0;
    struct stat st;
    // EEXIST counts as success only when the existing entry is a directory; a plain file with that
    // name gives -1.
    return errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

int _dos_setfileattr(const std::string&, unsigned) { return 1; }

char* strupr(char* s) {
    // The cast keeps bytes above 127 out of toupper as negative values, which it is not defined
    // for.
    for (char* p = s; *p; p++) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return s;
}

char* strlwr(char* s) {
    for (char* p = s; *p; p++) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return s;
}

std::string upper_case(std::string s) {
    strupr(s.data());
    return s;
}

std::string lower_case(std::string s) {
    strlwr(s.data());
    return s;
}

FILE* open_plain_file(const std::string& path, const char* mode) {
    FILE* f = std::fopen(path.c_str(), mode);
    struct stat st;
    if (f && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The first name in `dir` (byte order) equal to `part` ignoring case.
std::string case_match(const std::string& dir, const std::string& part) {
    // An empty dir means the current directory. An unreadable directory gives "", the same as no
    // match.
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return "";
    std::string want = lower_case(part), best;
    while (const dirent* e = readdir(d)) {
        std::string n = e->d_name;
        // Keeping the smallest name makes the choice among case variants independent of readdir's
        // order.
        if (lower_case(n) == want && (best.empty() || n < best)) best = n;
    }
    closedir(d);
    return best;
}

}  // namespace

std::string find_case(const std::string& path, bool last_may_be_missing) {
    if (path.empty()) return "";
    // An absolute path keeps its leading "/"; the loop starts after it.
    std::string out = path[0] == '/' ? "/" : "";
    size_t pos = out.size();
    while (pos < path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(pos, slash - pos);
        bool last = slash == path.size();
        pos = slash + 1;
        // Empty components from "//" are skipped without adding a separator.
        if (part.empty()) continue;
        std::string here = out + part;
        // Example: with "data/File.txt" on disk, "Data/FILE.TXT" does not exist, so case_match
        // picks "data", giving "data/". Then "File.txt" is matched inside it, giving
        // "data/File.txt".
        if (part == "." || part == ".." || exists(here)) {
            out = here;
        } else if (std::string match = case_match(out, part); !match.empty()) {
            out += match;
        } else if (last && last_may_be_missing) {
            out = here;
        } else {
            return "";
        }
        if (!last) out += '/';
    }
    return out;
}

FILE* fmemopen(const void* data, size_t len) {
    FILE* f = std::tmpfile();
    if (!f) return nullptr;
    // A zero length writes nothing but still flushes, giving an empty readable handle.
    if ((len != 0 && std::fwrite(data, 1, len, f) != len) || std::fflush(f) != 0) {
        std::fclose(f);
        return nullptr;
    }
    std::rewind(f);
    return f;
}

void add_tmpname(const std::string& name) { tmpnames.push_back(name); }

void closefiles() {
    while (!tmpnames.empty()) {
        // remove failures are ignored; the name leaves the list either way.
        std::remove(tmpnames.back().c_str());
        tmpnames.pop_back();
    }
}

}  // namespace kor
