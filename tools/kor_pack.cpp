// kor-pack: makes a standalone game, one file that runs by itself. It is
// the engine, then the compiled program, then a zip archive of the game's
// data folder, then a 10-byte trailer: u32 program length, u32 archive
// length, "DX". The engine finds its program and its data through that
// trailer.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <zip.h>

#include "core/bytes.h"
#include "lib/resources.h"
#include "lib/zip_window.h"

namespace fs = std::filesystem;

namespace {

const char usage[] =
    "usage: kor-pack [--engine KOR] --program PROGRAM [--data DIR] -o OUT\n"
    "Writes OUT: the engine KOR (default: the kor beside kor-pack), the\n"
    "compiled PROGRAM and a zip archive of the folder DIR, as one file that\n"
    "runs the game by itself and reads its resources from the archive.\n";

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

// Carries the message that main prints after "kor-pack: ". Every check in this file throws it, and
// main turns it into exit status 1.
struct Failure {
    std::string why;
};

// The returned File closes the stream with fclose when dropped. errno is read right after fopen
// fails, so the message gives the system's reason.
File open_or_fail(const std::string& path, const char* mode) {
    File f(std::fopen(path.c_str(), mode), std::fclose);
    if (!f) throw Failure{"cannot open '" + path + "': " + std::strerror(errno)};
    return f;
}

// Reads the whole file in 64 KiB pieces. An empty file gives an empty vector, and a read error
// after a partial read still throws instead of returning the part read.
std::vector<uint8_t> read_all(const std::string& path) {
    File f = open_or_fail(path, "rb");
    std::vector<uint8_t> data;
    uint8_t chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) data.insert(data.end(), chunk, chunk + n);
    if (std::ferror(f.get())) throw Failure{"cannot read '" + path + "'"};
    return data;
}

void write_all(FILE* out, const void* data, size_t n) {
    // With n zero, fwrite is not called, so data need not point anywhere.
    if (n != 0 && std::fwrite(data, 1, n, out) != n) throw Failure{"write failed"};
}

// The engine refuses a program whose stub byte it does not know.
void check_program(const std::vector<uint8_t>& p, const std::string& path) {
    // The minimum size depends on the third byte: the program must hold its stub plus 40 bytes,
    // for example 642 bytes when that byte is 0x6A. A file with fewer than three bytes or any
    // other third byte is rejected.
    size_t stub = p.size() > 2 && p[2] == 0x6A ? 602 : p.size() > 2 && p[2] == 0x90 ? 11984 : 0;
    if (stub == 0 || p.size() < stub + 40) throw Failure{"'" + path + "' is not a compiled program"};
}

void check_engine(const std::vector<uint8_t>& e, const std::string& path) {
    // An engine whose last two bytes are "DX" already ends in a trailer, so the output of a pack
    // cannot serve as the engine of another pack.
    if (e.size() >= 2 && e[e.size() - 2] == 'D' && e[e.size() - 1] == 'X')
        throw Failure{"'" + path + "' already holds a game"};
}

zip_fileinfo zip_time(const fs::path& file) {
    // The entry gets the file's modification time in local time; if stat fails, the zeroed date is
    // kept. The month stays 0..11 and the year is written in full, as tm_zip takes them.
    zip_fileinfo zi{};
    struct stat st;
    if (stat(file.c_str(), &st) != 0) return zi;
    std::tm t{};
    localtime_r(&st.st_mtime, &t);
    zi.tmz_date = {static_cast<uInt>(t.tm_sec), static_cast<uInt>(t.tm_min), static_cast<uInt>(t.tm_hour),
                   static_cast<uInt>(t.tm_mday), static_cast<uInt>(t.tm_mon), static_cast<uInt>(t.tm_year + 1900)};
    return zi;
}

// Every regular file under `dir`, by its path relative to `dir` with "/"
// separators, in name order so that the same folder gives the same archive.
std::vector<std::string> data_files(const std::string& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw Failure{"'" + dir + "' is not a folder"};
    std::vector<std::string> names;
    // Listing errors end the loop through ec and are thrown below. Only regular files are kept, so
    // folders and other entries add no member.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file()) names.push_back(fs::relative(it->path(), dir).generic_string());
    if (ec) throw Failure{"cannot list '" + dir + "': " + ec.message()};
    std::sort(names.begin(), names.end());
    return names;
}

void add_member(zipFile zip, const std::string& dir, const std::string& name) {
    fs::path path = fs::path(dir) / name;
    std::error_code ec;
    // On error, file_size yields uintmax_t(-1) with ec set. The warning is then skipped, but the
    // zip64 test below sees a size past 0xFFFFFFFF and turns zip64 on.
    uintmax_t size = fs::file_size(path, ec);
    if (!ec && size > static_cast<uintmax_t>(kor::max_resource_bytes))
        std::fprintf(stderr, "kor-pack: warning: '%s' is larger than the engine reads\n", name.c_str());
    zip_fileinfo zi = zip_time(path);
    // Each member is deflated at the highest level. Zip64 records are requested only for files of
    // 0xFFFFFFFF bytes or more.
    if (zipOpenNewFileInZip64(zip, name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_BEST_COMPRESSION, size >= 0xFFFFFFFFu) != ZIP_OK)
        throw Failure{"cannot add '" + name + "' to the archive"};
    File in = open_or_fail(path.string(), "rb");
    uint8_t chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in.get())) > 0)
        if (zipWriteInFileInZip(zip, chunk, static_cast<unsigned>(n)) != ZIP_OK)
            throw Failure{"cannot write '" + name + "' to the archive"};
    // The read error is checked only after the loop, because fread returning 0 covers both end of
    // file and error. The member is closed in the same test.
    if (std::ferror(in.get()) || zipCloseFileInZip(zip) != ZIP_OK)
        throw Failure{"cannot read '" + path.string() + "'"};
}

// Writes the zip of `dir` at the current end of `out`; its length.
uint64_t write_archive(FILE* out, const std::string& dir) {
    std::vector<std::string> names = data_files(dir);
    // The archive starts where the program ends. window.base keeps that start offset, and the
    // returned length is measured from it.
    kor::ZipWindow window{out, ftello(out), -1};
    zlib_filefunc64_def io = kor::zip_window_io();
    zipFile zip = zipOpen2_64(&window, APPEND_STATUS_CREATE, nullptr, &io);
    if (!zip) throw Failure{"cannot start the archive"};
    try {
        for (const std::string& name : names) add_member(zip, dir, name);
    } catch (...) {
        zipClose(zip, nullptr);
        throw;
    }
    // zipClose finishes the archive. Seeking to the end makes ftello report the true end, whatever
    // position minizip left the stream at.
    if (zipClose(zip, nullptr) != ZIP_OK || std::fseek(out, 0, SEEK_END) != 0)
        throw Failure{"cannot finish the archive"};
    return static_cast<uint64_t>(ftello(out) - window.base);
}

void pack(const std::string& engine, const std::string& program, const std::string& data,
          const std::string& out_path) {
    std::vector<uint8_t> exe = read_all(engine);
    check_engine(exe, engine);
    std::vector<uint8_t> prog = read_all(program);
    check_program(prog, program);
    // The trailer stores this length in 32 bits.
    if (prog.size() > UINT32_MAX) throw Failure{"program too large"};

    File out = open_or_fail(out_path, "wb+");
    try {
        // The parts are written in trailer order: engine, program, archive, trailer. With no
        // --data there is no archive and its length is 0.
        write_all(out.get(), exe.data(), exe.size());
        write_all(out.get(), prog.data(), prog.size());
        uint64_t archive = data.empty() ? 0 : write_archive(out.get(), data);
        if (archive > UINT32_MAX) throw Failure{"data archive too large"};
        uint8_t trailer[10];
        // For a 5000-byte program and a 12000-byte archive, the trailer is 88 13 00 00, E0 2E 00
        // 00, "D", "X".
        kor::put_le32(trailer, static_cast<uint32_t>(prog.size()));
        kor::put_le32(trailer + 4, static_cast<uint32_t>(archive));
        trailer[8] = 'D';
        trailer[9] = 'X';
        write_all(out.get(), trailer, sizeof trailer);
        if (std::fflush(out.get()) != 0) throw Failure{"write failed"};
    } catch (...) {
        // The file is closed before it is removed. A failed removal is ignored, and the first
        // error is rethrown.
        out.reset();
        std::remove(out_path.c_str());  // no half-made game
        throw;
    }

    struct stat st;
    // The output takes the engine's permission bits, so it is executable when the engine is. If
    // stat fails, the output keeps the mode it was created with.
    if (stat(engine.c_str(), &st) == 0) chmod(out_path.c_str(), st.st_mode & 07777);
}

std::string default_engine() {
    char self[PATH_MAX];
    // readlink does not end the name with a NUL, so its length n is used. On failure, "kor" is
    // opened relative to the current folder.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "kor";
    return (fs::path(std::string(self, static_cast<size_t>(n))).parent_path() / "kor").string();
}

}  // namespace

int main(int argc, char** argv) {
    std::string engine, program, data, out;
    for (int k = 1; k < argc; k++) {
        std::string a = argv[k];
        // Each option takes the next argument as its value, and a repeated option keeps the last
        // value.
        std::string* target = a == "--engine" ? &engine
                              : a == "--program" ? &program
                              : a == "--data" ? &data
                              : a == "-o" ? &out
                                          : nullptr;
        // --help is only checked where it stands as an option. As the value of another option, it
        // is taken as that value.
        if (a == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (!target || k + 1 >= argc) {
            std::fprintf(stderr, "kor-pack: bad argument '%s'\n%s", a.c_str(), usage);
            return 2;
        }
        *target = argv[++k];
    }
    // Exit status 2 is for usage errors and 1 for a failed pack.
    if (program.empty() || out.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    if (engine.empty()) engine = default_engine();
    try {
        pack(engine, program, data, out);
    } catch (const Failure& f) {
        std::fprintf(stderr, "kor-pack: %s\n", f.why.c_str());
        return 1;
    } catch (const std::exception& x) {
        std::fprintf(stderr, "kor-pack: %s\n", x.what());
        return 1;
    }
    return 0;
}
