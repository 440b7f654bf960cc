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
constexpr int32_t lookahead_steps = 8;

// Cost of a cell; cells off the map were never reached.
uint32_t cost(int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= path.an || y >= path.al) return 0;
    return distancias[y * path_side + x];
}

// A cell of the walk back, packed as y * 256 + x.
constexpr int32_t pack(int32_t x, int32_t y) { return y << 8 | x; }

// One step back toward the start from cell (x, y): the reached neighbour
// of least cost (the later one on a tie), corners only between two reached
// sides, packed. -1 when none costs less than the cell itself.
int32_t step_back(int32_t x, int32_t y) {
    // left, right, up, down, up-left, down-left, up-right, down-right
    static constexpr int32_t dx[8] = {-1, 1, 0, 0, -1, -1, 1, 1};
    static constexpr int32_t dy[8] = {0, 0, -1, 1, -1, 1, -1, 1};
    const int32_t n = y * path_side + x;
    uint32_t d[8];
    if (x > 0 && y > 0 && x < path.an - 1 && y < path.al - 1) {
        for (int k = 0; k < 8; k++) d[k] = distancias[n + dy[k] * path_side + dx[k]];
    } else {
        for (int k = 0; k < 8; k++) d[k] = cost(x + dx[k], y + dy[k]);
    }
    // A corner counts only between two reached sides; an unreached cell
    // (0) wraps to the greatest value, so d - 1 < best holds for a reached
    // cell costing no more than best.
    const uint32_t open[8] = {1, 1, 1, 1, d[2] && d[0], d[3] && d[0], d[2] && d[1], d[3] && d[1]};
    const uint32_t here = distancias[n];
    uint32_t best = here;
    int32_t pick = -1;
    for (int k = 0; k < 8; k++) {
        const uint32_t c = d[k] * open[k];
        const bool better = c - 1 < best;
        best = better ? c : best;
        pick = better ? k : pick;
    }
    if (pick < 0 || best == here) return -1;
    return pack(x + dx[pick], y + dy[pick]);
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

// The line test along a major axis (x when x_major), in (major, minor)
// coordinates: (a0, b0) to (a1, b1), both on the plane, so every cell the
// walk meets is on the map. With unit tiles a pixel is its own cell.
template <bool x_major, bool unit>
bool walk_line(int32_t a0, int32_t b0, int32_t a1, int32_t b1) {
    // The walk always runs toward the greater major coordinate; a line
    // drawn the other way is walked from its end, which is tested first,
    // and its first point is then the one left out.
    const bool from_end = a1 < a0;
    if (from_end) {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    const int32_t major = a1 - a0, s = b1 < b0 ? -1 : 1, t = unit ? 1 : path.tile;
    auto cell = [](int32_t v) { return unit ? v : cell_of(v); };
    // One cell along each axis in the map (across: toward the minor end).
    const int32_t along = x_major ? 1 : path.an, across = (x_major ? path.an : 1) * s;
    // The pixels tested, k = first .. last along the walk, taken a major
    // cell at a time: within one the minor coordinate runs from its value
    // at the cell's first pixel to its value at the last, through every
    // cell between; one pixel on it moves at most into the next cell.
    const int32_t first = from_end ? 0 : 1, last = from_end ? major - 1 : major;
    // A blocked line is most often blocked inside, away from its ends: one
    // look at its middle pixel, f(major / 2) by the formula, often settles
    // it before the walk (worth a division when cells are wider than a
    // pixel).
    if (!unit && major >= 2) {
        const int32_t half = major / 2;
        const uint64_t two_major = 2 * static_cast<uint64_t>(major);
        const uint64_t f =
            (2 * static_cast<uint64_t>(std::abs(b1 - b0)) * static_cast<uint32_t>(half) +
             two_major / 2 - 1) /
            two_major;
        const int32_t ma = cell(a0 + half), mb = cell(b0 + s * static_cast<int32_t>(f));
        if (path.mapa[x_major ? mb * path.an + ma : ma * path.an + mb]) return true;
    }
    MinorSteps minor(std::abs(b1 - b0), major);
    if (first == 1) minor.step();
    auto minor_cell = [&] { return cell(b0 + s * static_cast<int32_t>(minor.f)); };
    int32_t k = first, ca = cell(a0 + k), cb = minor_cell();
    const uint8_t* m = path.mapa + ca * along + cb * (x_major ? path.an : 1);
    for (;;) {
        const int32_t end = std::min(last, (ca + 1) * t - 1 - a0);
        if (!unit) minor.advance(static_cast<uint32_t>(end - k));
        for (const int32_t to = minor_cell();; cb += s, m += across) {
            if (*m) return true;
            if (cb == to) break;
        }
        if (end == last) return false;
        minor.step();
        k = end + 1;
        ca++;
        m += along;
        if (minor_cell() != cb) {
            cb += s;
            m += across;
        }
    }
}

// True when the line from (x0, y0) to (x1, y1), both on the plane, its
// first point aside, crosses a blocked cell.
bool line_blocked(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (x0 == x1 && y0 == y1) return false;
    const bool x_major = std::abs(x1 - x0) >= std::abs(y1 - y0);
    if (path.tile == 1) {
        return x_major ? walk_line<true, true>(x0, y0, x1, y1)
                       : walk_line<false, true>(y0, x0, y1, x1);
    }
    return x_major ? walk_line<true, false>(x0, y0, x1, y1)
                   : walk_line<false, false>(y0, x0, y1, x1);
}

}  // namespace

int32_t puede_ir(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return path.choque_linea = line_blocked(x0, y0, x1, y1);
}

int32_t calcula_vertices(int32_t array, int32_t n, int32_t sx, int32_t sy, int32_t tx, int32_t ty) {
    if (n < 1) return 0;
    // The walk back, each cell worked out once: from the goal, one step at
    // a time, to the start (or to a cell with no way back, which a
    // finished search never leaves). Costs fall at every step, so no cell
    // comes twice.
    const int32_t start = pack(path.ax, path.ay);
    int32_t length = 1;
    rastro[0] = static_cast<uint16_t>(pack(path.bx, path.by));
    while (rastro[length - 1] != start) {
        const int32_t back = step_back(rastro[length - 1] & 255, rastro[length - 1] >> 8);
        if (back < 0) break;
        rastro[length++] = static_cast<uint16_t>(back);
    }
    auto cx = [](int32_t c) { return centre(c & 255); };
    auto cy = [](int32_t c) { return centre(c >> 8); };
    Route route{array, n - 1, 0, 0};
    route.emit(tx, ty);
    // Bit j: the line from the last point kept to the cell j steps on is
    // known to be blocked (the lookahead comes back to some of them).
    uint32_t blocked_ahead = 0;
    for (int32_t i = 0;;) {
        const int32_t at = rastro[i];
        // Up to eight steps far from the start in cost, one near it, never
        // past the start; the line to the farthest of 8, 4, 2, 1 steps
        // that is clear, or to one step when none is.
        const bool far = distancias[(at >> 8) * path_side + (at & 255)] > lookahead_cost;
        const int32_t ahead = std::min(length - 1 - i, far ? lookahead_steps : 1);
        if (ahead < 1) return 0;
        int32_t taken = 0;
        bool blocked = true;
        for (int32_t k : {8, 4, 2, 1}) {
            if (std::min(k, ahead) == taken) continue;
            taken = std::min(k, ahead);
            const int32_t c = rastro[i + taken];
            blocked = blocked_ahead >> taken & 1 || line_blocked(route.lx, route.ly, cx(c), cy(c));
            if (!blocked) break;
            blocked_ahead |= 1u << taken;
        }
        if (blocked) {
            if (!route.emit(cx(at), cy(at))) return 0;
            blocked_ahead = 0;
        }
        i += taken;
        if (rastro[i] == start) break;
        blocked_ahead >>= taken;
    }
    if ((sx != centre(path.ax) || sy != centre(path.ay)) &&
        line_blocked(route.lx, route.ly, sx, sy) && !route.emit(centre(path.ax), centre(path.ay)))
        return 0;
    const int32_t first = route.next + 1, count = n - first;
    for (int32_t k = 0; k < 2 * count; k++) M(array + k) = M(array + 2 * first + k);
    return count;
}

}  // namespace kor
