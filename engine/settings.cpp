/*
 * Reads every setting into `opt` from three sources through one table, `settings`, whose entries
 * each parse a value into `opt` (`set`) and render it back (`show`); the same table drives the
 * usage text and --print-config. `read_settings` scans the command line first, only to find the
 * program and collect (setting, value) pairs, then applies the user's kor.cfg, the game folder's
 * kor.cfg and finally the collected pairs, so each later source overwrites the earlier. `origin`
 * records which source last set each name. `read_settings` resets `opt` and `origin`, so it must
 * run before anything reads `opt`.
 */
#include "engine/settings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "core/builtins.h"
#include "core/options.h"
#include "engine/run.h"

namespace kor {

namespace {

// One setting: its name on the command line (after "--") and in a
// settings file, the placeholder of its value (null for a switch), and how
// it is stored and shown.
struct Setting {
    const char* name;
    // Null marks a switch: on the command line it never takes the next argument, and in a file it
    // alone may stand without "=".
    const char* value;
    const char* help;
    // Returns false to refuse the value; the caller then reports it.
    bool (*set)(const std::string& v);
    std::string (*show)();
};

// Rejects an empty string, an overflow (errno), trailing characters and anything outside [lo, hi],
// leaving `out` untouched; e.g. "12x" fails on *end == 'x'. A leading space is skipped by strtol.
bool to_long(const std::string& s, long lo, long hi, long& out) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || errno || *end || v < lo || v > hi) return false;
    out = v;
    return true;
}

// The range check runs on the long before narrowing, so callers must keep lo and hi within int;
// the largest passed here is 65536.
bool to_int(const std::string& s, long lo, long hi, int& out) {
    long v;
    if (!to_long(s, lo, hi, v)) return false;
    out = static_cast<int>(v);
    return true;
}

// "N:FILE", added to a list of (frame, file).
bool to_frame_file(const std::string& v, std::vector<std::pair<long, std::string>>& list) {
    // Splits at the first colon, so "100:a:b" gives frame 100 and file "a:b"; an empty file or a
    // negative or missing frame is refused. Entries are appended, so a list given in a settings
    // file and again on the command line holds both.
    size_t colon = v.find(':');
    long n = 0;
    if (colon == std::string::npos || colon + 1 == v.size() || !to_long(v.substr(0, colon), 0, LONG_MAX, n))
        return false;
    list.emplace_back(n, v.substr(colon + 1));
    return true;
}

// Space-separated "N:FILE" pairs, or "" for an empty list.
std::string show_frame_files(const std::vector<std::pair<long, std::string>>& list) {
    std::string s;
    for (const auto& [n, file] : list) {
        if (!s.empty()) s.push_back(' ');
        s.append(std::to_string(n)).append(":").append(file);
    }
    return s;
}

// A switch takes yes/no in a file; given bare on the command line it is yes.
bool to_switch(const std::string& s, bool& out) {
    // The empty string is yes: a bare command-line switch arrives as "", and so does a file line
    // "headless" or "headless =".
    if (s == "" || s == "yes" || s == "on" || s == "true" || s == "1") out = true;
    else if (s == "no" || s == "off" || s == "false" || s == "0") out = false;
    else return false;
    return true;
}

std::string yes_no(bool b) { return b ? "yes" : "no"; }

// Each macro expands to two captureless lambdas, which convert to the `set` and `show` function
// pointers and reach `opt` as a global.
#define SWITCH(field) \
    [](const std::string& v) { return to_switch(v, opt.field); }, [] { return yes_no(opt.field); }
#define TEXT(field)                          \
    [](const std::string& v) {               \
        opt.field = v;                       \
        return true;                         \
    },                                       \
        [] { return opt.field; }
// Index k selects one entry of opt.pad_key_names; an empty name is refused, and an empty entry is
// shown as "default".
#define PAD_KEY(k)                           \
    [](const std::string& v) {               \
        opt.pad_key_names[k] = v;            \
        return !v.empty();                   \
    },                                       \
        [] { return opt.pad_key_names[k].empty() ? std::string("default") : opt.pad_key_names[k]; }

// The order must match Options::ScaleMode, since indices are cast to the enum when set and back
// when shown.
constexpr const char* scale_modes[] = {"integer", "fit", "sharp"};

// Entries appear in --help and --print-config in this order.
const Setting settings[] = {
    {"headless", nullptr, "no window and no sound device (dummy drivers)", SWITCH(headless)},
    {"no-splash", nullptr, "skip the start-up picture", SWITCH(no_splash)},
    {"unpaced", nullptr,
     "no waiting between frames; the clock advances by\n"
     "exactly one frame period per frame",
     SWITCH(unpaced)},
    {"frames", "N", "end the run after N frames, as closing the window does",
     [](const std::string& v) { return to_long(v, 0, LONG_MAX, opt.frames); },
     [] { return std::to_string(opt.frames); }},
    {"scale", "N", "window size as a multiple of the screen size (0: automatic)",
     [](const std::string& v) { return to_int(v, 0, 16, opt.scale); },
     [] { return std::to_string(opt.scale); }},
    {"scale-mode", "MODE",
     "integer (whole multiples, borders), fit (largest that fits,\n"
     "square pixels) or sharp (whole multiple, then smoothed to fit)",
     [](const std::string& v) {
         // 3 is the number of entries in scale_modes.
         for (int k = 0; k < 3; k++)
             if (v == scale_modes[k]) {
                 opt.scale_mode = static_cast<Options::ScaleMode>(k);
                 return true;
             }
         return false;
     },
     [] { return std::string(scale_modes[static_cast<int>(opt.scale_mode)]); }},
    {"fullscreen", nullptr, "start in full screen (Alt+Enter toggles)", SWITCH(fullscreen)},
    {"aspect", nullptr, "show 320x200 and 320x400 modes at 4:3", SWITCH(aspect)},
    {"dump-frame", "N:FILE",
     "write the composed frame N as a picture (PNG, or PCX\n"
     "when FILE ends in .pcx); repeatable",
     [](const std::string& v) { return to_frame_file(v, opt.dump_frames); },
     [] { return show_frame_files(opt.dump_frames); }},
    {"frame-log", "FILE", "write one line per frame shown: its number and a hash\nof its picture and colours",
     TEXT(frame_log)},
    {"load-state", "FILE", "start from the save state FILE", TEXT(load_state)},
    {"save-state", "N:FILE", "write a save state to FILE after frame N; repeatable",
     [](const std::string& v) { return to_frame_file(v, opt.save_states); },
     [] { return show_frame_files(opt.save_states); }},
    {"rewind", nullptr, "keep recent states: hold right Alt+Backspace to step back", SWITCH(rewind)},
    {"rewind-every", "N", "frames between the states kept for rewinding (default 10)",
     [](const std::string& v) { return to_int(v, 1, 1000, opt.rewind_every); },
     [] { return std::to_string(opt.rewind_every); }},
    {"rewind-memory", "MIB", "memory the rewind states may take (default 64)",
     [](const std::string& v) { return to_int(v, 1, 65536, opt.rewind_mib); },
     [] { return std::to_string(opt.rewind_mib); }},
    {"input", "FILE", "replay the input events of FILE", TEXT(input_script)},
    {"record-input", "FILE", "write this session's input events to FILE", TEXT(record_input)},
    {"snapshot-png", nullptr, "the snapshot key (Ctrl+Alt+P) writes PNG, not PCX", SWITCH(snapshot_png)},
    {"snapshot-window", nullptr, "PNG snapshots at the window's size, aspect applied",
     SWITCH(snapshot_window)},
    {"volume", "N", "volume of all sound, 0 to 100",
     [](const std::string& v) { return to_int(v, 0, 100, opt.volume); },
     [] { return std::to_string(opt.volume); }},
    {"pause-unfocused", nullptr, "pause the game while its window is minimised or\nloses the focus",
     SWITCH(pause_unfocused)},
    {"pad-keys", nullptr, "the first game pad also presses keys (default yes)", SWITCH(pad_keys)},
    {"pad-mappings", "FILE", "more game pad mappings, in SDL's gamecontrollerdb.txt form",
     TEXT(pad_mappings)},
    {"pad-up", "KEY", "key of the pad's up (stick or d-pad); default up", PAD_KEY(0)},
    {"pad-down", "KEY", "default down", PAD_KEY(1)},
    {"pad-left", "KEY", "default left", PAD_KEY(2)},
    {"pad-right", "KEY", "default right", PAD_KEY(3)},
    {"pad-a", "KEY", "default lctrl", PAD_KEY(4)},
    {"pad-b", "KEY", "default lalt", PAD_KEY(5)},
    {"pad-x", "KEY", "default space", PAD_KEY(6)},
    {"pad-y", "KEY", "default none", PAD_KEY(7)},
    {"pad-start", "KEY", "default enter", PAD_KEY(8)},
    {"pad-back", "KEY", "default esc", PAD_KEY(9)},
    {"verbose", nullptr, "also print the data-archive lookup lines", SWITCH(verbose)},
    {"quiet", nullptr, "print nothing when a run stops on an error", SWITCH(quiet)},
};

#undef SWITCH
#undef TEXT
#undef PAD_KEY

// Where each setting's value came from, for --print-config.
std::map<std::string, std::string> origin;

// Linear search by exact name; an unknown name, including "", gives null.
const Setting* find(const std::string& name) {
    for (const Setting& s : settings)
        if (name == s.name) return &s;
    return nullptr;
}

// Strips spaces, tabs and carriage returns, so files with CRLF line ends read the same; a blank
// line gives "".
std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// A settings file: "name = value" lines; "#" starts a comment line; a
// switch may stand alone. A line not understood is reported and skipped.
void read_file(const std::string& path) {
    // A missing or unreadable file is skipped without a message.
    std::ifstream in(path);
    if (!in) return;
    std::string line;
    // Lines are counted from 1, blank and comment lines included, so the reported file:line
    // matches the file.
    for (int number = 1; std::getline(in, line); number++) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        // Without "=" the whole line is the name and the value is "".
        std::string name = trim(line.substr(0, eq));
        std::string value = eq == std::string::npos ? "" : trim(line.substr(eq + 1));
        std::string where = path + ":" + std::to_string(number);
        const Setting* s = find(name);
        if (!s) {
            std::fprintf(stderr, "kor: %s: unknown setting '%s', ignored\n", where.c_str(), name.c_str());
        } else if ((s->value && eq == std::string::npos) || !s->set(value)) {
            std::fprintf(stderr, "kor: %s: bad value '%s' for %s, ignored\n", where.c_str(),
                         value.c_str(), name.c_str());
        } else {
            // A later line for the same name overwrites both the value and its origin.
            origin[name] = where;
        }
    }
}

void print_usage() {
    std::puts(
        "usage: kor [options] PROGRAM [ARGS...]\n"
        "Runs a compiled game program. The program path and ARGS become the\n"
        "program's own argument list. Without PROGRAM, an engine with a game\n"
        "appended runs that game; a plain engine stops at once.\n"
        "\n"
        "options:\n"
        "  --help          this text\n"
        "  --version       print the engine version\n"
        "  --builtins      list every built-in: number, name, arguments, state\n"
        "  --print-config  print the settings in force and where each came from\n"
        "  -v, -q          --verbose, --quiet");
    for (const Setting& s : settings) {
        std::string head = std::string("  --") + s.name + (s.value ? std::string(" ") + s.value : "");
        std::string help = s.help;
        // Continuation lines of a help text get 18 spaces so they line up under the first; the
        // step of 19 jumps over the inserted spaces and the newline.
        for (size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += 19)
            help.insert(at + 1, std::string(18, ' '));
        // A head of at most 16 characters, such as "  --frames N" (12), leaves at least two spaces
        // before its help in the 18-wide column; a longer head goes on its own line and the help
        // starts on the next, indented.
        if (head.size() < 17) std::printf("%-18s%s\n", head.c_str(), help.c_str());
        else std::printf("%s\n%18s%s\n", head.c_str(), "", help.c_str());
    }
    // An empty path, when neither environment variable is set, is replaced by a description.
    std::printf(
        "\n"
        "A switch may be turned off on the command line with --NAME=no.\n"
        "Every option can also be written in a settings file, one per line as\n"
        "\"name = value\" (switches take yes or no). Read in this order, each\n"
        "over the one before: %s, kor.cfg beside the game,\n"
        "the command line.\n"
        "A run that stops on an error says why in one line on standard error.\n"
        "\n"
        "Save states (kept per game in %s/states):\n"
        "  right Alt+F1..F10  save to slot 1..10\n"
        "  right Alt+1..9, 0  load slot 1..10\n"
        "  right Alt+Backspace (held, with --rewind)  step back in time\n"
        "The game never sees these keys.\n",
        user_settings_file().empty() ? "the user's kor/kor.cfg" : user_settings_file().c_str(),
        user_data_folder().empty() ? "the user's data folder" : user_data_folder().c_str());
}

void print_builtins() {
    install_builtins();
    for (const BuiltinInfo& b : builtin_info)
        std::printf("%3d  %-18s %2d  %s\n", b.number, b.name, b.args,
                    builtin_implemented(b.number) ? "implemented" : "missing");
}

void print_config() {
    for (const Setting& s : settings) {
        auto at = origin.find(s.name);
        std::printf("%-16s = %-20s # %s\n", s.name, s.show().c_str(),
                    at == origin.end() ? "default" : at->second.c_str());
    }
}

// The folder whose kor.cfg belongs to the game: the program's, or the
// engine's own for a game appended to it.
std::string game_folder(const std::string& program, const std::string& engine_path) {
    // An empty program means a game appended to the engine, so the engine's folder is used; a path
    // with no folder part gives ".".
    std::filesystem::path p(program.empty() ? engine_path : program);
    std::filesystem::path dir = p.parent_path();
    return dir.empty() ? "." : dir.string();
}

}  // namespace

// A variable that is set but empty counts as unset.
std::string user_settings_file() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::string(xdg) + "/kor/kor.cfg";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config/kor/kor.cfg";
    return "";
}

std::string user_data_folder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/kor";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/kor";
    return "";
}

int read_settings(int argc, char** argv, const std::string& engine_path) {
    // Starting from defaults makes a second call independent of the first.
    opt = Options{};
    origin.clear();
    // The command line is read first, to find the game, and applied last.
    std::vector<std::pair<const Setting*, std::string>> given;
    // Holds the last informational option seen.
    enum class Info { none, help, version, builtins, config } info = Info::none;
    int k = 1;
    // Stops at "--" (the program follows it), at the first argument not starting with "-", or at a
    // lone "-"; k is then the program's index, or argc when there is none.
    for (; k < argc; k++) {
        std::string a = argv[k];
        if (a == "--") {
            k++;
            break;
        }
        if (a.size() < 2 || a[0] != '-') break;
        if (a == "--help") info = Info::help;
        else if (a == "--version") info = Info::version;
        else if (a == "--builtins") info = Info::builtins;
        else if (a == "--print-config") info = Info::config;
        else {
            // --name, --name VALUE or --name=VALUE
            size_t eq = a.find('=');
            // An inline value exists only for "--" forms, so "-v=1" yields the name "" and is a
            // bad option.
            bool inline_value = a.rfind("--", 0) == 0 && eq != std::string::npos;
            std::string name = a == "-v"                ? "verbose"
                               : a == "-q"              ? "quiet"
                               : a.rfind("--", 0) == 0 ? a.substr(2, inline_value ? eq - 2 : std::string::npos)
                                                         : "";
            const Setting* s = find(name);
            // A setting that takes a value needs a following argument unless given as
            // --name=VALUE; unknown names end the run here with -2.
            if (!s || (s->value && !inline_value && k + 1 >= argc)) {
                std::fprintf(stderr, "kor: bad option '%s' (see --help)\n", a.c_str());
                return -2;
            }
            // The next argument is taken as the value even when it starts with "-", and ++k keeps
            // the loop from reading it as an option.
            given.emplace_back(s, inline_value ? a.substr(eq + 1) : s->value ? argv[++k] : "");
            continue;
        }
        // Reached only after an informational option; --help stops the scan at once, so options
        // after it are neither checked nor collected.
        if (info == Info::help) break;
    }
    // --help, --version and --builtins return before any settings file is read; --print-config
    // waits until all sources are applied.
    if (info == Info::help) {
        print_usage();
        return -1;
    }
    if (info == Info::version) {
        std::printf("kor %s\n", KOR_VERSION);
        return -1;
    }
    if (info == Info::builtins) {
        print_builtins();
        return -1;
    }
    std::string user = user_settings_file();
    if (!user.empty()) read_file(user);
    // The program's path, when there is one, decides which folder's kor.cfg is read.
    read_file(game_folder(k < argc ? argv[k] : "", engine_path) + "/kor.cfg");
    for (auto& [s, value] : given) {
        // Command-line values are parsed only now, after the files; unlike a bad file line, a bad
        // value here ends the run with -2.
        if (!s->set(value)) {
            std::fprintf(stderr, "kor: bad value '%s' for --%s (see --help)\n", value.c_str(), s->name);
            return -2;
        }
        origin[s->name] = "command line";
    }
    if (info == Info::config) {
        print_config();
        return -1;
    }
    // The index of the program argument, or argc when none was given.
    return k;
}

}  // namespace kor
