// From a finished search to way points: the walk back from the goal over
// the costs, keeping a point only where the line of sight from the last
// point kept is blocked, and the pixel line test it uses.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "core/mem.h"
#include "pathfind/pathfind.h"

namespace kor {

namespace {

constexpr uint32_t lookahead_cost = 112;  // 8 diagonal steps
constexpr int lookahead_steps = 8;

struct Cell {
    int32_t x, y;
    bool operator==(const Cell&) const = default;
};

// Cost of a cell; cells off the map were never reached.
uint32_t cost(int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= path.an || y >= path.al) return 0;
    return distancias[y * path_side + x];
}

// One step back toward the start: the reached neighbour of least cost (the
// later one on a tie), corners only between two reached sides. False when
// none costs less than the cell itself.
bool step_back(Cell& at) {
    const int32_t x = at.x, y = at.y;
    const Cell around[8] = {{x - 1, y},     {x + 1, y},     {x, y - 1},     {x, y + 1},
                            {x - 1, y - 1}, {x - 1, y + 1}, {x + 1, y - 1}, {x + 1, y + 1}};
    const bool left = cost(x - 1, y), right = cost(x + 1, y);
    const bool up = cost(x, y - 1), down = cost(x, y + 1);
    const bool corner_open[4] = {up && left, down && left, up && right, down && right};
    const uint32_t here = cost(x, y);
    uint32_t best = 0;
    for (int k = 0; k < 8; k++) {
        if (k >= 4 && !corner_open[k - 4]) continue;
        uint32_t d = cost(around[k].x, around[k].y);
        if (d != 0 && d <= here && (best == 0 || d <= best)) {
            best = d;
            at = around[k];
        }
    }
    return best != 0 && best < here;
}

int32_t centre(int32_t cell) { return cell * path.tile + path.tile / 2; }

// A pixel coordinate's cell (the plane has no negative coordinates).
int32_t cell_of(int32_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v) * path.per_tile >> 32);
}

// Bresenham's line walked along its major axis: after k pixels the minor
// coordinate has moved f(k) = floor((2 minor k + major - 1) / (2 major))
// pixels (the error term starts at 2 minor - major, the minor coordinate
// moves while it is positive); kept as f and the remainder of the
// division, so that moving on needs no division unless f changes.
struct MinorSteps {
    uint32_t two_minor, two_major;
    uint32_t f, rest;
    MinorSteps(int32_t minor, int32_t major)
        : two_minor(2 * static_cast<uint32_t>(minor)),
          two_major(2 * static_cast<uint32_t>(major)),
          f(0),
          rest(static_cast<uint32_t>(major) - 1) {}
    // One pixel on (minor is at most major: one step at most).
    void step() {
        rest += two_minor;
        if (rest >= two_major) {
            rest -= two_major;
            f++;
        }
    }
    // k pixels on; k below 256.
    void advance(uint32_t k) {
        rest += two_minor * k;
        if (rest >= two_major) {
            f += rest / two_major;
            rest %= two_major;
        }
    }
};

// The way points being written from the end of the caller's array.
struct Route {
    int32_t array, next;  // the next free pair, counting down; -1: full
    int32_t lx, ly;       // the last point kept
    bool emit(int32_t x, int32_t y) {
        if (next < 0) return false;
        M(array + 2 * next) = x;
        M(array + 2 * next + 1) = y;
        next--;
        lx = x;
        ly = y;
        return true;
    }
};

// The walk back from the current cell, cells[0]: the cells after it are
// worked out once each, however often the lookahead looks at them.
struct Trail {
    Cell cells[lookahead_steps + 1];
    int known;  // cells worked out past cells[0]
    // Works out up to n steps, stopping at the start; how many there are
    // (fewer also when no way back is left, which a finished search never
    // leaves).
    int extend(int n, const Cell& start) {
        while (known < n && !(cells[known] == start)) {
            Cell next = cells[known];
            if (!step_back(next)) break;
            cells[++known] = next;
        }
        return std::min(known, n);
    }
    // Makes the cell m steps on the current one.
    void drop(int m) {
        std::copy(cells + m, cells + known + 1, cells);
        known -= m;
    }
};

}  // namespace

int32_t puede_ir(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    path.choque_linea = 0;
    if (x0 == x1 && y0 == y1) return 0;
    const bool x_major = std::abs(x1 - x0) >= std::abs(y1 - y0);
    // The walk always runs toward the greater major coordinate; a line
    // drawn the other way is walked from its end, which is tested first,
    // and its first point is then the one left out.
    const bool from_end = x_major ? x1 < x0 : y1 < y0;
    if (from_end) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const int32_t a0 = x_major ? x0 : y0, b0 = x_major ? y0 : x0;
    const int32_t major = (x_major ? x1 : y1) - a0, minor_d = (x_major ? y1 : x1) - b0;
    const int32_t s = minor_d < 0 ? -1 : 1, t = path.tile;
    // The pixels tested, k = first .. last along the walk, taken a major
    // cell at a time: within one the minor coordinate runs from its value
    // at the cell's first pixel to its value at the last, through every
    // cell between.
    const int32_t first = from_end ? 0 : 1, last = from_end ? major - 1 : major;
    MinorSteps minor(std::abs(minor_d), major);
    if (first == 1) minor.step();
    for (int32_t k = first, ca = cell_of(a0 + k);; ca++) {
        const int32_t end = std::min(last, (ca + 1) * t - 1 - a0);
        const int32_t from = cell_of(b0 + s * static_cast<int32_t>(minor.f));
        minor.advance(static_cast<uint32_t>(end - k));
        const int32_t to = cell_of(b0 + s * static_cast<int32_t>(minor.f));
        for (int32_t cb = from;; cb += s) {
            if (!(x_major ? cell_free(ca, cb) : cell_free(cb, ca))) return path.choque_linea = 1;
            if (cb == to) break;
        }
        if (end == last) return 0;
        minor.step();
        k = end + 1;
    }
}

int32_t calcula_vertices(int32_t array, int32_t n, int32_t sx, int32_t sy, int32_t tx, int32_t ty) {
    if (n < 1) return 0;
    Route route{array, n - 1, 0, 0};
    route.emit(tx, ty);
    const Cell start{path.ax, path.ay};
    Trail trail{{{path.bx, path.by}}, 0};
    for (;;) {
        const Cell at = trail.cells[0];
        int taken;
        if (cost(at.x, at.y) <= lookahead_cost) {
            if (trail.extend(1, start) < 1) return 0;
            taken = 1;
            puede_ir(route.lx, route.ly, centre(trail.cells[1].x), centre(trail.cells[1].y));
        } else {
            // Up to eight steps, no further than the start; then the line
            // to the farthest of 8, 4, 2, 1 steps that is clear, or to one
            // step when none is.
            int reached = trail.extend(lookahead_steps, start);
            if (reached < 1) return 0;
            taken = -1;
            for (int k : {8, 4, 2, 1}) {
                int m = std::min(k, reached);
                if (m == taken) continue;
                taken = m;
                const Cell& c = trail.cells[m];
                if (!puede_ir(route.lx, route.ly, centre(c.x), centre(c.y))) break;
            }
        }
        const bool arrived = trail.cells[taken] == start;
        if (path.choque_linea && !route.emit(centre(at.x), centre(at.y))) return 0;
        if (arrived) break;
        trail.drop(taken);
    }
    if ((sx != centre(start.x) || sy != centre(start.y)) && puede_ir(route.lx, route.ly, sx, sy) &&
        !route.emit(centre(start.x), centre(start.y)))
        return 0;
    const int32_t first = route.next + 1, count = n - first;
    for (int32_t k = 0; k < 2 * count; k++) M(array + k) = M(array + 2 * first + k);
    return count;
}

}  // namespace kor
