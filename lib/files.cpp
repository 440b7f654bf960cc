// Data files: stream handles ("fopen" ... "filelength") and whole blocks of
// memory saved to and loaded from a file.
#include "lib/files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/options.h"
#include "core/state_io.h"
#include "core/strings.h"
#include "lib/resources.h"
#include "platform/os.h"

namespace kor {

FILE* tabfiles[max_open_files];

namespace {

// Where each open file was found (made absolute) and the mode it was
// opened with, for save states.
struct OpenedAs {
    std::string path, mode;
};
OpenedAs opened_as[max_open_files];

std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

}  // namespace

void init_files() {
    for (FILE*& f : tabfiles) {
        if (f) std::fclose(f);
        f = nullptr;
    }
}

void save_files_state(StateOut& out) {
    for (int k = 0; k < max_open_files; k++) {
        out.flag(tabfiles[k] != nullptr);
        if (!tabfiles[k]) continue;
        std::fflush(tabfiles[k]);
        out.str(opened_as[k].path);
        out.str(opened_as[k].mode);
        out.i64(ftello(tabfiles[k]));
    }
}

void load_files_state(StateIn& in) {
    init_files();
    for (int k = 0; k < max_open_files; k++) {
        if (!in.flag()) continue;
        std::string path = in.str(), mode = in.str(16);
        int64_t at = in.i64();
        if (mode.empty() || mode.find_first_not_of("rwa+b") != std::string::npos) throw BadState("bad file mode");
        // Opened again without emptying what was written before the save.
        std::string again = mode[0] == 'w' ? "r+b" : mode[0] == 'a' ? mode : "rb";
        if (mode[0] == 'r' && mode.find('+') != std::string::npos) again = "r+b";
        FILE* f = open_plain_file(path, again.c_str());
        if (!f) throw BadState("cannot open '" + path + "' again");
        tabfiles[k] = f;
        opened_as[k] = {path, mode};
        if (at < 0 || fseeko(f, at, SEEK_SET) != 0) throw BadState("cannot go back to a file's position");
    }
}

int32_t unit_size() {
    if (M(g_unit_size) <= 0) M(g_unit_size) = 1;
    return M(g_unit_size);
}

namespace {

std::string text_arg(int32_t v) {
    char b[2];
    return std::string(str_view(v, b));
}

int32_t clip32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Bytes as whole units, the last one counted even when it is only begun.
int32_t units_up(int64_t bytes, int32_t us) { return clip32(bytes >= 0 ? (bytes + us - 1) / us : bytes / us); }

// The open file behind a handle, or null after error 170.
FILE* handle_file(int32_t h) {
    if (h >= 1 && h <= 63 && (h & 1) && tabfiles[h / 2]) return tabfiles[h / 2];
    e(170);
    return nullptr;
}

// The storage of `count` units from mem index `data`: the first index and
// the index count * unit_size / 4 further must be valid data addresses,
// and every byte of the range must lie in the program's memory or in one
// block (so the words past imem_max stay the engine's). Null after `error`.
uint8_t* unit_range(int32_t data, int32_t count, int32_t us, int32_t error) {
    int64_t bytes = int64_t{count} * us;
    int64_t last = int64_t{data} + bytes / 4;
    uint8_t* p = nullptr;
    if (count >= 0 && last <= INT32_MAX && capar(data) && capar(static_cast<int32_t>(last)))
        p = data_bytes(data, bytes);
    if (!p) e(error);
    return p;
}

void fopen_() {
    int32_t name_arg = arg(2, 0);
    std::string mode = text_arg(arg(2, 1));
    ret(2, 0);
    if (mode.find_first_not_of("rwa+") != std::string::npos) {
        e(166);
        return;
    }
    mode += "b";
    std::string name = resource_name(name_arg);
    packfile_del(name.data());

    std::string dir, f, x;
    _splitpath(name, dir, f, x);
    std::string e_dir = x.empty() ? "" : x.substr(1);
    std::string fx = f + x;
    std::string in_ext = e_dir.empty() ? name : name[0] == '/' ? e_dir + name : e_dir + "/" + name;
    std::string fx_in_ext = e_dir.empty() ? fx : e_dir + "/" + fx;
    const std::string tries[] = {name, in_ext, fx, upper_case(fx), lower_case(fx), fx_in_ext};
    FILE* file = nullptr;
    std::string opened;
    bool too_many = false;
    for (const std::string& path : tries) {
        if (opt.verbose) std::printf("Trying %s,%s\n", path.c_str(), mode.c_str());
        if ((file = open_plain_file(path, mode.c_str()))) {
            if (opt.verbose) std::printf("Found it %s\n", path.c_str());
            opened = path;
            break;
        }
        too_many = too_many || errno == EMFILE || errno == ENFILE;
    }
    // Games were written for a file system that ignores case: an existing
    // file spelt differently is opened as a last resort.
    for (const std::string* path : {&name, &in_ext, &fx, &fx_in_ext}) {
        if (file) break;
        std::string found = find_case(*path, false);
        if (!found.empty() && (file = open_plain_file(found, mode.c_str()))) opened = found;
    }
    if (!file) {
        if (too_many) e(169);
        return;
    }
    for (int slot = 0; slot < max_open_files; slot++) {
        if (!tabfiles[slot]) {
            tabfiles[slot] = file;
            opened_as[slot] = {absolute(opened), mode};
            pila[sp] = 2 * slot + 1;
            return;
        }
    }
    std::fclose(file);
    e(169);
}

void fclose_() {
    int32_t h = arg(1, 0);
    ret(1, 0);
    if (h == 0) {
        init_files();
        return;
    }
    if (h < 1 || h > 63 || !(h & 1)) return;
    FILE*& f = tabfiles[h / 2];
    if (!f) {
        e(170);
        return;
    }
    pila[sp] = std::fclose(f) == 0 ? 1 : 0;
    f = nullptr;
}

void fread_() {
    int32_t data = arg(3, 0), count = arg(3, 1);
    FILE* f = handle_file(arg(3, 2));
    ret(3, 0);
    if (!f) return;
    int32_t us = unit_size();
    uint8_t* p = unit_range(data, count, us, 125);
    if (!p) return;
    size_t want = static_cast<size_t>(count) * static_cast<size_t>(us);
    size_t got = std::fread(p, 1, want, f);
    if (got % us) std::memset(p + got, 0, us - got % us);  // the rest of a unit read in part
    if (units_up(static_cast<int64_t>(got), us) < count) {
        e(127);
        return;
    }
    pila[sp] = 1;
}

void fwrite_() {
    int32_t data = arg(3, 0), count = arg(3, 1);
    FILE* f = handle_file(arg(3, 2));
    ret(3, 0);
    if (!f) return;
    int32_t us = unit_size();
    uint8_t* p = unit_range(data, count, us, 122);
    if (!p) return;
    size_t want = static_cast<size_t>(count) * static_cast<size_t>(us);
    if (std::fwrite(p, 1, want, f) != want) {
        e(124);
        return;
    }
    pila[sp] = 1;
}

void fseek_() {
    FILE* f = handle_file(arg(3, 0));
    int32_t offset = arg(3, 1), origin = arg(3, 2);
    ret(3, 0);
    if (!f) return;
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin >= 0 && origin <= 2) fseeko(f, static_cast<off_t>(int64_t{offset} * unit_size()), whence[origin]);
}

void ftell_() {
    FILE* f = handle_file(arg(1, 0));
    ret(1, 0);
    if (f) pila[sp] = units_up(ftello(f), unit_size());
}

void filelength() {
    FILE* f = handle_file(arg(1, 0));
    ret(1, 0);
    if (!f) return;
    off_t at = ftello(f);
    fseeko(f, 0, SEEK_END);
    off_t len = ftello(f);
    fseeko(f, at, SEEK_SET);
    pila[sp] = units_up(len, unit_size());
}

void flush() { ret(0, 0); }

void save() {
    int32_t name = arg(3, 0), data = arg(3, 1), count = arg(3, 2);
    ret(3, 0);
    int32_t us = unit_size();
    int64_t bytes = int64_t{count} * us;
    uint8_t* p = nullptr;
    if (data >= 9 && int64_t{data} + count <= imem_max && count >= 0) p = data_bytes(data, bytes);
    if (!p) {
        e(122);
        return;
    }
    // A save that cannot be written whole leaves the previous one in place.
    std::string path = resource_name(name);
    if (write_save_file(path.data(), p, static_cast<size_t>(bytes))) pila[sp] = name;
}

void load() {
    int32_t name = arg(2, 0), data = arg(2, 1);
    ret(2, 0);
    if (!capar(data)) {
        e(125);
        return;
    }
    std::string path = resource_name(name);
    FILE* f = kor_open_file(path.data());
    if (!f) return;
    int64_t len = fseeko(f, 0, SEEK_END) == 0 ? ftello(f) : -1;
    std::rewind(f);
    int32_t us = unit_size();
    int64_t units = len >= 0 ? len / 4 * 4 / us : -1;
    int64_t last = int64_t{data} + len / 4;
    uint8_t* p = nullptr;
    if (len >= 0 && last <= INT32_MAX && capar(static_cast<int32_t>(last))) p = data_bytes(data, units * us);
    if (!p) {
        std::fclose(f);
        e(125);
        return;
    }
    size_t got = std::fread(p, static_cast<size_t>(us), static_cast<size_t>(units), f);
    std::fclose(f);
    if (static_cast<int64_t>(got) < units) {
        e(127);
        return;
    }
    pila[sp] = name;
}

}  // namespace

void add_file_builtins() {
    set_builtin(34, save);
    set_builtin(35, load);
    set_builtin(122, fopen_);
    set_builtin(123, fclose_);
    set_builtin(124, fread_);
    set_builtin(125, fwrite_);
    set_builtin(126, fseek_);
    set_builtin(127, ftell_);
    set_builtin(128, filelength);
    set_builtin(129, flush);
    add_directory_builtins();
    add_block_builtins();
    add_coding_builtins();
}

}  // namespace kor
