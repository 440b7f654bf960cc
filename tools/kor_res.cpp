// kor-res: looks into the engine's graphic files and makes new ones.
//   kor-res list FILE...                    what an FPG, MAP, PCX, PAL or FNT holds
//   kor-res extract FILE [DIR]              its graphics or glyphs as PNG pictures
//   kor-res map IN.png OUT.map [-p X,Y]... [--points FILE]
//   kor-res fpg OUT.fpg CODE=IN.png...
//   kor-res world IN.wld [OUT.png]         what a world holds, and its map from above
//   kor-res fnt OUT.fnt SHEET.png           a font from a sheet of 16 x 16 glyph cells
//   kor-res sheet IN.fnt SHEET.png          the sheet of a font
//   kor-res sample-world OUT.wld OUT.fpg   the sample mode-8 world and its graphics
// Control points of a picture may also come from a side file beside it
// (ship.png -> ship.cp), which "extract" writes for graphics that have them.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "lib/gfx_formats.h"
#include "tools/res/files.h"
#include "tools/res/sample_world.h"
#include "tools/res/world.h"

using namespace korres;
namespace fs = std::filesystem;

namespace {

const char usage[] =
    "usage: kor-res list FILE...\n"
    "       kor-res extract FILE [DIR]\n"
    "       kor-res map IN.png OUT.map [-p X,Y]... [--points FILE]\n"
    "       kor-res fpg OUT.fpg CODE=IN.png...\n"
    "       kor-res world IN.wld [OUT.png]\n"
    "       kor-res fnt OUT.fnt SHEET.png\n"
    "       kor-res sheet IN.fnt SHEET.png\n"
    "       kor-res sample-world OUT.wld OUT.fpg\n";

// Prints the message on stderr and returns status 1, so callers can return its result directly.
int fail(const std::string& message) {
    std::fprintf(stderr, "kor-res: %s\n", message.c_str());
    return 1;
}

// ship.png gives ship.cp. The extension is replaced, so a name without one just gains .cp.
std::string side_file(const std::string& png) { return fs::path(png).replace_extension(".cp").string(); }

// Two points (3,4) and (5,6) give "points 2: (3,4) (5,6)"; no points give "points 0".
std::string points_list(const std::vector<Point>& points) {
    std::string s = "points " + std::to_string(points.size());
    for (size_t k = 0; k < points.size(); k++)
        s += (k ? " " : ": ") + std::string("(") + std::to_string(points[k].x) + "," + std::to_string(points[k].y) + ")";
    return s;
}

std::string size_of(const Image& im) { return std::to_string(im.width) + "x" + std::to_string(im.height); }

int list(const std::string& path) {
    Contents c;
    std::string error;
    if (!read_contents(path, c, error)) return fail(error);
    // The palette key is printed as eight hex digits for every kind of file.
    std::printf("%s: %s, palette key %08x", path.c_str(), c.kind.c_str(),
                static_cast<uint32_t>(kor::palette_key(c.palette)));
    if (c.kind == "FPG") {
        std::printf(", %zu graphics\n", c.graphics.size());
        for (const Graphic& gr : c.graphics)
            std::printf("  code %3d  %s  %s  \"%s\"  %s\n", gr.code, size_of(gr.image).c_str(),
                        points_list(gr.image.points).c_str(), gr.description.c_str(), gr.file_name.c_str());
    } else if (c.kind == "MAP") {
        const Graphic& gr = c.graphics[0];
        std::printf(", %s, code %d, %s, \"%s\"\n", size_of(gr.image).c_str(), gr.code,
                    points_list(gr.image.points).c_str(), gr.description.c_str());
    } else if (c.kind == "PCX") {
        std::printf(", %s, %d bytes per line\n", size_of(c.graphics[0].image).c_str(), c.bytes_per_line);
    } else if (c.kind == "FNT") {
        std::printf(", %zu characters\n", c.graphics.size());
        for (const Graphic& gr : c.graphics)
            std::printf("  char %3d %c  %s  offset %d\n", gr.code, gr.code > 32 && gr.code < 127 ? gr.code : ' ',
                        size_of(gr.image).c_str(), gr.offset_y);
    } else {
        std::printf("\n");
    }
    // A damaged file still lists what was read before the damage and returns 0.
    if (!c.damage.empty()) std::printf("  damaged: %s\n", c.damage.c_str());
    return 0;
}

int save(const fs::path& png, const Image& im) {
    std::string error;
    if (!write_png(png.string(), im, error)) return fail(error);
    std::printf("%s\n", png.string().c_str());
    // Control points go to a side file only when the image has some; load_picture reads them back
    // from there.
    if (!im.points.empty()) {
        std::string text = points_text(im.points);
        std::string cp = side_file(png.string());
        if (!write_file(cp, std::vector<uint8_t>(text.begin(), text.end()))) return fail("cannot write " + cp);
        std::printf("%s\n", cp.c_str());
    }
    return 0;
}

int extract(const std::string& path, const fs::path& dir) {
    Contents c;
    std::string error;
    if (!read_contents(path, c, error)) return fail(error);
    std::error_code ec;
    // A failure to make the folder is not reported here; the first PNG write then fails instead.
    fs::create_directories(dir, ec);
    std::string stem = fs::path(path).stem().string();
    char name[32];
    if (c.kind == "PAL") {  // the palette as 16 x 16 swatches, colour n at (n % 16, n / 16)
        Image im;
        im.width = im.height = 16;
        // Pixel k is colour k, so the 256 pixels run through the whole palette.
        for (int k = 0; k < 256; k++) im.pixels.push_back(static_cast<uint8_t>(k));
        std::memcpy(im.palette, c.palette, 768);
        return save(dir / (stem + ".png"), im);
    }
    for (const Graphic& gr : c.graphics) {
        // FPG graphics are named by code alone, so code 7 gives 007.png. FNT glyphs are named by
        // stem and code, so font.fnt with code 65 gives font_065.png. A MAP or PCX is named by its
        // stem alone.
        if (c.kind == "FPG") std::snprintf(name, sizeof name, "%03d.png", gr.code);
        else if (c.kind == "FNT") std::snprintf(name, sizeof name, "_%03d.png", gr.code);
        else std::snprintf(name, sizeof name, ".png");
        std::string file = c.kind == "FPG" ? name : stem + name;
        // Stops at the first picture that cannot be saved and returns its status.
        if (int rc = save(dir / file, gr.image)) return rc;
    }
    return 0;
}

// A picture with its control points from the side file, when there is one.
bool load_picture(const std::string& png, Image& im, std::string& error) {
    if (!read_png(png, im, error)) return false;
    std::string cp = side_file(png);
    return !fs::exists(cp) || read_points(cp, im.points, error);
}

int make_map(int argc, char** argv) {
    if (argc < 4) return fail(usage);
    Image im;
    std::string error;
    if (!load_picture(argv[2], im, error)) return fail(error);
    std::vector<Point> given;
    // Options start after IN.png and OUT.map. A -p whose value does not parse as a point falls
    // through to the error branch.
    for (int k = 4; k < argc; k++) {
        std::string a = argv[k];
        Point p;
        if ((a == "-p" || a == "--point") && k + 1 < argc && parse_point(argv[k + 1], p)) {
            given.push_back(p);
            k++;
        } else if (a == "--points" && k + 1 < argc) {
            if (!read_points(argv[++k], given, error)) return fail(error);
        } else {
            return fail("unexpected argument '" + a + "'\n" + usage);
        }
    }
    // Points given on the command line replace those from the side file; when none are given, the
    // side file's points stay.
    if (!given.empty()) im.points = given;
    if (im.width > 0xFFFF || im.height > 0xFFFF || im.points.size() > 0xFFFF)
        return fail("a MAP holds at most 65535 x 65535 pixels and 65535 control points");
    // The MAP gets code 0 and the picture's stem as its description, so ship.png gives "ship".
    if (!write_file(argv[3], map_bytes(im, 0, fs::path(argv[2]).stem().string())))
        return fail(std::string("cannot write ") + argv[3]);
    return 0;
}

// Pixels of `im` as the nearest colours of `pal` (0 stays 0, the transparent one).
void remap(Image& im, const uint8_t* pal) {
    // table[0] stays 0, so transparent pixels keep index 0. No other colour maps to 0, since the
    // search starts at 1.
    uint8_t table[256] = {};
    for (int c = 1; c < 256; c++) {
        int best = 1, best_d = 1 << 30;
        // Uses squared distance over the three components, and ties keep the lowest index. For
        // example, colour (10,20,30) with candidates (10,20,31) at distance 1 and (12,20,30) at
        // distance 4 maps to the first.
        for (int k = 1; k < 256; k++) {
            int d = 0;
            for (int i = 0; i < 3; i++) {
                int diff = im.palette[3 * c + i] - pal[3 * k + i];
                d += diff * diff;
            }
            if (d < best_d) {
                best_d = d;
                best = k;
            }
        }
        table[c] = static_cast<uint8_t>(best);
    }
    for (uint8_t& p : im.pixels) p = table[p];
    // The pixels now index pal, which replaces the image's own palette.
    std::memcpy(im.palette, pal, 768);
}

int make_fpg(int argc, char** argv) {
    if (argc < 4) return fail(usage);
    std::map<int, Graphic> by_code;
    uint8_t palette[768];
    for (int k = 3; k < argc; k++) {
        std::string a = argv[k];
        size_t eq = a.find('=');
        // "12=a.png" passes because its first non-digit is the "=". "1x=a.png", "=a.png" and a
        // name without "=" are refused.
        int code = eq == std::string::npos ? 0 : std::atoi(a.substr(0, eq).c_str());
        if (code < 1 || code > 999 || a.find_first_not_of("0123456789") != eq)
            return fail("expected CODE=IN.png with a code from 1 to 999, not '" + a + "'");
        if (by_code.count(code)) return fail("code " + std::to_string(code) + " given twice");
        Graphic gr;
        gr.code = code;
        std::string png = a.substr(eq + 1), error;
        if (!load_picture(png, gr.image, error)) return fail(error);
        // The first picture's palette becomes the file's palette, and later pictures are compared
        // with it.
        if (k == 3) std::memcpy(palette, gr.image.palette, 768);
        if (std::memcmp(palette, gr.image.palette, 768) != 0) {
            std::fprintf(stderr, "kor-res: %s has another palette: its colours become the nearest of the first's\n",
                         png.c_str());
            remap(gr.image, palette);
        }
        gr.description = fs::path(png).stem().string();
        gr.file_name = fs::path(png).filename().string();
        // The map keeps the graphics in ascending code order, whatever order the arguments came
        // in.
        by_code[code] = std::move(gr);
    }
    std::vector<Graphic> graphics;
    for (auto& [code, gr] : by_code) graphics.push_back(std::move(gr));
    if (!write_file(argv[2], fpg_bytes(palette, graphics))) return fail(std::string("cannot write ") + argv[2]);
    return 0;
}

int world(const std::string& path, const char* png) {
    std::vector<uint8_t> bytes;
    if (!read_file(path, bytes)) return fail("cannot read " + path);
    World w;
    std::string error;
    if (!read_world(bytes, w, error)) return fail(path + ": " + error);
    std::printf("%s", world_summary(w).c_str());
    // The top-down map is written only when OUT.png is given.
    return png ? save(png, world_map(w)) : 0;
}

int make_fnt(const std::string& out, const std::string& png) {
    Image sheet;
    std::vector<Graphic> glyphs;
    std::string error;
    // The font takes the sheet's palette.
    if (!read_png(png, sheet, error) || !glyphs_from_sheet(sheet, glyphs, error)) return fail(error);
    if (!write_file(out, fnt_bytes(sheet.palette, glyphs))) return fail("cannot write " + out);
    std::printf("%s: %zu characters\n", out.c_str(), glyphs.size());
    return 0;
}

int make_sheet(const std::string& fnt, const std::string& png) {
    std::vector<uint8_t> file;
    Image sheet;
    std::string error;
    if (!read_file(fnt, file)) return fail("cannot read " + fnt);
    if (!sheet_from_fnt(file, sheet, error)) return fail(fnt + ": " + error);
    if (!write_png(png, sheet, error)) return fail(error);
    std::printf("%s\n", png.c_str());
    return 0;
}

int sample(const char* wld, const char* fpg) {
    if (!write_file(wld, world_bytes(sample_world()))) return fail(std::string("cannot write ") + wld);
    if (!write_file(fpg, sample_fpg())) return fail(std::string("cannot write ") + fpg);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "list" && argc > 2) {
        int rc = 0;
        // Every file is listed even after a failure, and the status is nonzero if any file failed.
        for (int k = 2; k < argc; k++) rc |= list(argv[k]);
        return rc;
    }
    if (cmd == "extract" && (argc == 3 || argc == 4)) return extract(argv[2], argc == 4 ? argv[3] : ".");
    if (cmd == "map") return make_map(argc, argv);
    if (cmd == "fpg") return make_fpg(argc, argv);
    if (cmd == "world" && (argc == 3 || argc == 4)) return world(argv[2], argc == 4 ? argv[3] : nullptr);
    if (cmd == "fnt" && argc == 4) return make_fnt(argv[2], argv[3]);
    if (cmd == "sheet" && argc == 4) return make_sheet(argv[2], argv[3]);
    if (cmd == "sample-world" && argc == 4) return sample(argv[2], argv[3]);
    // Unknown commands and wrong argument counts print the usage and return status 2.
    std::fputs(usage, stderr);
    return 2;
}
