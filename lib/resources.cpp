#include "lib/resources.h"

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

FILE* open_save_file(char* name) {
    full.clear();
    packfile_del(name);
    Spellings s = spellings(to_slashes(name));
    // An existing file or folder whose name differs only in case is written
    // to, rather than a second file beside it.
    for (const std::string* path : {&s.ext_fx, &s.fx}) {
        std::string target = find_case(*path, true);
        if (target.empty()) continue;
        if (FILE* f = open_plain_file(target, "wb")) {
            full = target;
            return f;
        }
    }
    return nullptr;
}

}  // namespace kor
