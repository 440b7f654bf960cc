#include "lib/resources.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "core/mem.h"
#include "platform/os.h"

namespace kor {

std::string full;

char* to_slashes(char* name) {
    for (char* p = name; *p; p++)
        if (*p == '\\') *p = '/';
    return name;
}

std::string resource_name(int32_t s) {
    int32_t* at = word_ptr(s);  // in mem or in a memory block
    if (!at) return "";
    return to_slashes(reinterpret_cast<char*>(at));  // the guard word ends it
}

namespace {

// The spellings of one name the search tries.
struct Spellings {
    std::string n;       // the name as given
    std::string ext_n;   // in the folder named after its extension
    std::string fx;      // without its folder
    std::string ext_fx;  // without its folder, in the extension's folder
};

Spellings spellings(const std::string& n) {
    std::string dir, f, x;
    _splitpath(n, dir, f, x);
    std::string e = x.empty() ? "" : x.substr(1);
    Spellings s;
    s.n = n;
    s.ext_n = e.empty() ? n : n[0] == '/' ? e + n : e + "/" + n;
    s.fx = f + x;
    s.ext_fx = e.empty() ? s.fx : e + "/" + s.fx;
    return s;
}

}  // namespace

FILE* kor_open_file(char* name) {
    full.clear();
    if (!*name) return nullptr;
    Spellings s = spellings(to_slashes(name));
    const std::string tries[] = {s.n,  s.ext_n,           upper_case(s.ext_n), s.fx, upper_case(s.fx),
                                 lower_case(s.fx), s.ext_fx, lower_case(s.ext_fx)};
    for (const std::string& path : tries) {
        if (FILE* f = open_plain_file(path, "rb")) {
            full = path;
            return f;
        }
    }
    // The games were written for a file system that ignores case: when no
    // spelling above exists as written, the same four places are searched
    // again with every folder and file name compared ignoring case (the
    // first match in byte order wins), before the zip archive.
    for (const std::string* path : {&s.n, &s.ext_n, &s.fx, &s.ext_fx}) {
        std::string found = find_case(*path, false);
        if (found.empty()) continue;
        if (FILE* f = open_plain_file(found, "rb")) {
            full = found;
            return f;
        }
    }
    return memz_open_file(name);
}

namespace {

// Where a file the program writes goes, best first: in its extension's
// folder, else in the current directory. An existing file or folder whose
// name differs only in case is written to, rather than a second file
// beside it.
std::vector<std::string> save_targets(char* name) {
    full.clear();
    packfile_del(name);
    Spellings s = spellings(to_slashes(name));
    std::vector<std::string> targets;
    for (const std::string* path : {&s.ext_fx, &s.fx}) {
        std::string target = find_case(*path, true);
        if (!target.empty()) targets.push_back(target);
    }
    return targets;
}

// What "wb" on the target itself would refuse: a folder, a file that may
// not be written.
bool refuses_writing(const std::string& target) {
    struct stat st;
    if (stat(target.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) || access(target.c_str(), W_OK) != 0;
}

}  // namespace

FILE* open_save_file(char* name) {
    for (const std::string& target : save_targets(name)) {
        if (FILE* f = open_plain_file(target, "wb")) {
            full = target;
            return f;
        }
    }
    return nullptr;
}

bool write_save_file(char* name, const void* data, size_t len) {
    for (const std::string& target : save_targets(name)) {
        if (refuses_writing(target)) continue;
        std::string temp = target + ".XXXXXX";
        int fd = mkstemp(temp.data());
        if (fd < 0) continue;
        FILE* f = fdopen(fd, "wb");
        if (!f) {
            close(fd);
            std::remove(temp.c_str());
            continue;
        }
        bool ok = (len == 0 || std::fwrite(data, 1, len, f) == len) && std::fflush(f) == 0 && fsync(fd) == 0;
        mode_t mask = umask(0);  // a new file's usual permissions, not mkstemp's 0600
        umask(mask);
        fchmod(fd, 0666 & ~mask);
        ok = std::fclose(f) == 0 && ok;
        if (ok && std::rename(temp.c_str(), target.c_str()) == 0) {
            full = target;
            return true;
        }
        std::remove(temp.c_str());
        return false;
    }
    return false;
}

}  // namespace kor
