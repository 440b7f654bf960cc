/*
 * Finds and loads the compiled program. kor_main reads the settings, and run locates the program
 * in the arguments, in resources/EXEC.EXE, or appended to the engine's own file behind a ten-byte
 * trailer. load_program then reads the program's header, checks it with header_problem, sizes mem
 * with imem_max_for and inflates the zlib image into it. The program arguments are copied into a
 * reserved area of mem, and the interpreter runs until it stops the engine; kor_main turns that
 * stop into the exit status and shuts media and platform down.
 */
#include "engine/launcher.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <zlib.h>

#include "core/builtins.h"
#include "core/bytes.h"
#include "core/mem.h"
#include "core/scheduler.h"
#include "engine/run.h"
#include "engine/settings.h"
#include "media/media.h"
#include "platform/system.h"

namespace kor {

int64_t iloc_len_for(const int32_t header[10]) {
    int64_t len = int64_t{header[h_private_len]} + header[h_public_len];
    // Rounds up to an even count: 7 private plus 4 public words give 12.
    return len + (len & 1);
}

int64_t imem_max_for(const int32_t header[10]) {
    int64_t len = iloc_len_for(header);
    int64_t procs = header[h_max_processes];
    // With a process limit, memory holds one record more than the limit, plus the image and two
    // spare words.
    if (procs > 0) return len + procs * len + header[h_image_end] + 2;
    // Without a limit, room for 129 records is assumed and the total is clamped to
    // 0x80000..0x200000 words; for example, image end 100000 and records of 100 words give 112902,
    // which is raised to 0x80000.
    int64_t words = int64_t{header[h_image_end]} + 129 * len + 2;
    if (words <= 0x7FFFF) return 0x80000;
    if (words > 0x200000) return 0x200000;
    return words;
}

namespace {

// The largest program memory the engine agrees to allocate (1 GiB).
constexpr int64_t max_program_words = int64_t{1} << 28;

}  // namespace

std::string header_problem(const int32_t header[10]) {
    int64_t len = iloc_len_for(header);
    int64_t words = imem_max_for(header);
    int32_t image_end = header[h_image_end];
    int32_t image_bytes = header[h_image_size];
    // The checks run in order and the first failure names the problem; 64-bit sizes keep absurd
    // header values from wrapping into plausible ones.
    if (header[h_private_len] < 0 || header[h_public_len] < 0 || len < 2)
        return "bad process record size in program header";
    if (image_end < 9 || words <= 0 || words > max_program_words)
        return "program memory size out of range: " + std::to_string(words) + " words";
    // The image lands after the nine header words, so it may fill at most (words − 9) × 4 bytes.
    if (image_bytes < 0 || image_bytes > (words - 9) * 4)
        return "program image size out of range: " + std::to_string(image_bytes) + " bytes";
    if ((image_end | 1) + 2 * len > words) return "no room for the first process";
    return "";
}

namespace {

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

int64_t file_length(FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    return ftello(f);
}

bool read_at(FILE* f, int64_t pos, void* out, size_t n) {
    return fseeko(f, pos, SEEK_SET) == 0 && std::fread(out, 1, n, f) == n;
}

// Inflates the zlib stream at the file's current position into mem from
// word 9. The stream must fill exactly `bytes` bytes; whatever follows the
// stream (an appended archive) is ignored.
bool inflate_image(FILE* f, int32_t bytes) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    // Output goes straight into mem at word 9 and is limited to the announced size, so a longer
    // stream fails instead of writing past it.
    z.next_out = memb + 4 * 9;
    z.avail_out = static_cast<uInt>(bytes);
    unsigned char chunk[1 << 15];
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (z.avail_in == 0) {
            size_t got = std::fread(chunk, 1, sizeof chunk, f);
            // End of file before the stream ends leaves rc at Z_OK, which fails the check below.
            if (got == 0) break;
            z.next_in = chunk;
            z.avail_in = static_cast<uInt>(got);
        }
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_BUF_ERROR && z.avail_out == 0) break;  // more than announced
    }
    bool ok = rc == Z_STREAM_END && z.total_out == static_cast<uLong>(bytes);
    inflateEnd(&z);
    return ok;
}

void copy_arguments(const std::vector<std::string>& args) {
    int32_t n = static_cast<int32_t>(std::min<size_t>(args.size(), 10));
    mem[g_argc] = n;
    // The last word of the area stays 0: an argument that finds no room
    // left points there and reads as an empty string.
    int32_t at = imem_max + args_offset;
    int32_t end = at + args_words - 1;
    for (int32_t k = 0; k < 10; k++) mem[g_argv + k] = 0;
    for (int32_t k = 0; k < n; k++) {
        int32_t room = (end - at) * 4 - 1;
        // Each argument gets the room left minus one byte for its terminator; for example, "abc"
        // takes one word and "abcd" takes two. Once the area is full, later arguments point at the
        // last word and read as empty.
        size_t len = std::min<size_t>(args[k].size(), room > 0 ? room : 0);
        mem[g_argv + k] = at < end ? at : end;
        std::memcpy(memb + int64_t{at} * 4, args[k].data(), len);
        memb[int64_t{at} * 4 + len] = 0;
        at += static_cast<int32_t>((len + 1 + 3) / 4);
        if (at > end) at = end;
    }
}

}  // namespace

void load_program(FILE* f, int64_t start, const std::vector<std::string>& args) {
    uint8_t stub_id = 0;
    if (!read_at(f, start + 2, &stub_id, 1)) exer("program file too short");
    int64_t stub;
    // The byte at offset 2 selects one of two fixed header positions; any other value is refused.
    if (stub_id == 0x6A) stub = 602;
    else if (stub_id == 0x90) stub = 11984;
    else exer("not a compiled program (stub byte " + std::to_string(stub_id) + ")");

    uint8_t raw[40];
    if (!read_at(f, start + stub, raw, sizeof raw)) exer("program header truncated");
    int32_t header[10];
    for (int k = 0; k < 10; k++) header[k] = le32(raw + 4 * k);

    std::string problem = header_problem(header);
    if (!problem.empty()) exer(problem);
    if (!mem_alloc(static_cast<int32_t>(imem_max_for(header)))) exer("out of memory for the program");
    std::memcpy(mem, header, sizeof header);
    if (!inflate_image(f, header[h_image_size])) exer("program image is corrupt or has the wrong size");
    // The checksum covers the header words and the image as loaded, before the flag bits are
    // cleared; save states compare it to tell programs apart.
    program_checksum = static_cast<uint32_t>(crc32(0, memb, static_cast<uInt>(4 * 9 + header[h_image_size])));

    trace_program = mem[0] & 0x80;
    ignore_errors = mem[0] & 0x200;
    demo = mem[0] & 0x400;
    // Three option bits are moved out of the flags word into globals, and whatever remains must be
    // 0 or 1.
    mem[0] &= ~0x680;
    copy_arguments(args);
    if (static_cast<uint32_t>(mem[0]) > 1) exer("unknown program flags");
}

namespace {

std::string own_path(const char* argv0) {
    char buf[PATH_MAX];
    // On Linux, /proc/self/exe gives the running file; otherwise argv[0] is resolved, or used as
    // given.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) return std::string(buf, static_cast<size_t>(n));
    char* full = realpath(argv0, nullptr);
    if (!full) return argv0;
    std::string s = full;
    std::free(full);
    return s;
}

// The engine's own file may end in the trailer of an appended game:
// u32 program length, u32 archive length, "DX".
struct Trailer {
    int64_t length = 0;
    uint32_t program = 0, archive = 0;
};

Trailer read_trailer(const std::string& path) {
    Trailer t;
    File f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) return t;
    t.length = file_length(f.get());
    uint8_t tail[10];
    if (t.length < 10 || !read_at(f.get(), t.length - 10, tail, 10)) return t;
    // Without the "DX" mark both lengths stay 0, which means nothing is appended.
    if (tail[8] == 'D' && tail[9] == 'X') {
        t.program = static_cast<uint32_t>(le32(tail));
        t.archive = static_cast<uint32_t>(le32(tail + 4));
    }
    return t;
}

void run(const std::string& self, const std::vector<std::string>& args) {
    setenv("SDL_VIDEO_WINDOW_POS", "center", 1);
    platform_init();
    std::remove("DEBUGSRC.TXT");

    Trailer trailer = read_trailer(self);
    if (trailer.program == 0 && args.empty()) exer("no program given, and none found in resources/EXEC.EXE or appended to the engine (see --help)");

    std::string program = args.empty() ? "EXEC.EXE" : args[0];
    // With no arguments the program is EXEC.EXE, looked for in resources when that folder exists.
    if (args.empty() && chdir("resources") != 0) {
        // no "resources" folder: the program is looked for where we are
    }
    // An appended program takes precedence over the arguments and is read from the engine's own
    // file.
    if (trailer.program != 0) program = self;
    File f(std::fopen(program.c_str(), "rb"), std::fclose);
    if (!f) exer("cannot open program file '" + program + "'");

    int64_t start = 0;
    if (trailer.program != 0) {
        // The file is laid out as engine, program, archive, trailer: a 1,000,000-byte file with a
        // 200,000-byte program and a 300,000-byte archive puts the program at byte 499,990.
        start = trailer.length - trailer.program - trailer.archive - 10;
        if (start < 0) exer("damaged game trailer");
    }
    // A game appended to the engine sits after the engine's message block.
    inicializa_textos(self.c_str(), trailer.program != 0 ? start : -1);
    if (trailer.archive != 0) {
        datastartpos = start + trailer.program;
        exebin = self;
    }
    load_program(f.get(), start, args);
    f.reset();
    platform_open_input();
    interprete();
    // A returning interpreter still ends through exer, with an empty message.
    exer("");
}

}  // namespace

int kor_main(int argc, char** argv) {
    std::string self = own_path(argv[0]);
    int first = read_settings(argc, argv, self);
    // read_settings returns -1 to end with status 0 and -2 to end with status 2 without running;
    // otherwise it returns the index of the first program argument.
    if (first == -1) return 0;
    if (first == -2) return 2;
    if (opt.headless) {
        // Set before run calls platform_init, so SDL picks the dummy drivers.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    std::vector<std::string> args(argv + first, argv + argc);

    char cwd[PATH_MAX];
    korpath = getcwd(cwd, sizeof cwd) ? cwd : ".";
    exebin.clear();
    datastartpos = 0;
    // The status kept if run returns without an EngineStop.
    int status = 26;
    try {
        run(self, args);
    } catch (const EngineStop& s) {
        status = s.status;
    }
    media_shutdown();
    platform_shutdown();
    // run may have changed into resources, so the start-up directory is restored.
    if (chdir(korpath.c_str()) != 0) {
        // the start-up directory is gone: nothing left to return to
    }
    return status;
}

}  // namespace kor
