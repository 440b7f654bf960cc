/*
 * Reads and writes lists of signed 16-bit points as text, one point per line, either in the "x y"
 * form that points_text writes or in the "x,y" form.
 */
#include <cstdio>
#include <fstream>

#include "tools/res/files.h"

namespace korres {

namespace {
bool int16_value(long v) { return v >= -32768 && v <= 32767; }
}  // namespace

bool parse_point(const std::string& text, Point& out) {
    std::string t = text;
    size_t comma = t.find(',');
    if (comma != std::string::npos) {
        // A second comma rejects the line. The single comma becomes a space, so "3,-4" scans like
        // "3 -4".
        if (t.find(',', comma + 1) != std::string::npos) return false;
        t[comma] = ' ';
    }
    long x, y;
    char extra;
    // The trailing %c matches only if something follows the two numbers, so "1 2 x" scans three
    // items and is refused.
    if (std::sscanf(t.c_str(), " %ld %ld %c", &x, &y, &extra) != 2) return false;
    if (!int16_value(x) || !int16_value(y)) return false;
    out = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
    return true;
}

bool read_points(const std::string& path, std::vector<Point>& out, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    out.clear();
    std::string line;
    // n counts every line, blank and comment lines included, so an error names the line as it
    // stands in the file.
    for (int n = 1; std::getline(in, line); n++) {
        line = line.substr(0, line.find('#'));
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        Point p;
        if (!parse_point(line, p)) {
            error = path + ":" + std::to_string(n) + ": expected a point \"x y\" or \"x,y\"";
            return false;
        }
        out.push_back(p);
    }
    return true;
}

std::string points_text(const std::vector<Point>& points) {
    std::string s;
    for (const Point& p : points) s += std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
    return s;
}

}  // namespace korres
