// The grid search. The open list is a row of buckets, one per key, each a
// stack of cells threaded through `siguientes`; the next cell expanded is
// the top of the lowest bucket. That is the order of a list kept sorted by
// key where a new cell goes before the first cell whose key is not smaller
// (the newest cell wins ties), without walking the list to file a cell.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#include "pathfind/pathfind.h"

namespace kor {

uint32_t* distancias;
uint16_t* siguientes;
uint16_t* rastro;
PathSearch path;

namespace {

constexpr uint32_t straight = 10, diagonal = 14;

// The search's own copy of the map, a cell per byte with a blocked border
// so that every neighbour of a map cell can be looked at unchecked; a
// cell's place in it is (y + 1) * grid_side + x + 1 (path_end is a border
// place, never filed).
constexpr uint32_t grid_side = path_side + 2;
constexpr size_t grid_cells = size_t{grid_side} * grid_side;
constexpr uint8_t blocked = 1, reached = 2;
uint8_t* grid;

void fill_grid() {
    const int32_t an = path.an, al = path.al;
    std::memset(grid, blocked, grid_cells);
    for (int32_t y = 0; y < al; y++) {
        const uint8_t* row = path.mapa + y * an;
        uint8_t* cells = grid + (y + 1) * grid_side + 1;
        for (int32_t x = 0; x < an; x++) cells[x] = row[x] != 0;
    }
}

// The open list. The keys in it always lie less than `buckets` apart:
// estimates run from 0 to 253 + 253 / 4, and costs from the cost of the
// cell expanded to one diagonal step more (so in cost order no key filed
// is below the lowest), and a key's bucket is the key modulo `buckets`.
template <bool estimate>
class OpenList {
public:
    explicit OpenList(uint16_t* next) : next_(next) {
        std::fill(std::begin(tops_), std::end(tops_), path_end);
    }
    bool empty() const { return waiting_ == 0; }
    // Files grid place p under key k.
    void file(uint32_t p, uint32_t k) {
        uint16_t& top = tops_[k % buckets];
        next_[p] = top;
        top = static_cast<uint16_t>(p);
        if (estimate) lowest_ = std::min(lowest_, k);
        waiting_++;
    }
    // The next grid place, taken out of the list; the list must not be
    // empty.
    uint32_t take() {
        while (tops_[lowest_ % buckets] == path_end) lowest_++;
        uint16_t& top = tops_[lowest_ % buckets];
        const uint32_t p = top;
        top = next_[p];
        waiting_--;
        return p;
    }

private:
    static constexpr uint32_t buckets = 512;
    uint16_t* next_;  // `siguientes`
    uint16_t tops_[buckets];
    uint32_t lowest_ = 0;  // no key in the list is lower
    int32_t waiting_ = 0;  // cells in the list
};

// Mode 0 files a cell under its estimate of the cost left, max + min / 4
// of its distances to the goal along each axis; other modes under its cost.
template <bool estimate>
bool search() {
    uint32_t* const dist = distancias;
    uint8_t* const cells = grid;
    std::memset(dist, 0, sizeof *dist * path_side * path.al);
    fill_grid();
    OpenList<estimate> open(siguientes);
    const int32_t bx = path.bx, by = path.by;
    const uint32_t goal = (by + 1) * grid_side + bx + 1;
    uint32_t p = (path.ay + 1) * grid_side + path.ax + 1;
    cells[p] |= reached;
    dist[path.ay * path_side + path.ax] = 1;
    for (;;) {
        // Expand p: the four sides, then the corners whose two sides are
        // free on the map; each cell reached once.
        const int32_t cx = static_cast<int32_t>(p % grid_side) - 1;
        const int32_t cy = static_cast<int32_t>(p / grid_side) - 1;
        const int32_t c = cy * path_side + cx;
        const uint32_t here = dist[c];
        auto reach = [&](uint8_t state, int32_t dx, int32_t dy, uint32_t step) {
            if (state != 0) return;
            const uint32_t q = p + dy * grid_side + dx;
            cells[q] = reached;
            uint32_t k = dist[c + dy * path_side + dx] = here + step;
            if (estimate) {
                const int32_t ex = std::abs(cx + dx - bx), ey = std::abs(cy + dy - by);
                k = static_cast<uint32_t>(std::max(ex, ey) + std::min(ex, ey) / 4);
            }
            open.file(q, k);
        };
        const uint8_t l = cells[p - 1], r = cells[p + 1];
        const uint8_t u = cells[p - grid_side], d = cells[p + grid_side];
        reach(l, -1, 0, straight);
        reach(r, 1, 0, straight);
        reach(u, 0, -1, straight);
        reach(d, 0, 1, straight);
        const bool left = !(l & blocked), right = !(r & blocked);
        const bool up = !(u & blocked), down = !(d & blocked);
        if (up && left) reach(cells[p - grid_side - 1], -1, -1, diagonal);
        if (down && left) reach(cells[p + grid_side - 1], -1, 1, diagonal);
        if (up && right) reach(cells[p - grid_side + 1], 1, -1, diagonal);
        if (down && right) reach(cells[p + grid_side + 1], 1, 1, diagonal);
        if (cells[goal] & reached) return true;
        if (open.empty()) return false;
        p = open.take();
    }
}

}  // namespace

bool init_find() {
    if (distancias) return true;
    constexpr size_t cells = size_t{path_side} * path_side;
    auto* d = new (std::nothrow) uint32_t[cells];
    auto* s = new (std::nothrow) uint16_t[grid_cells];
    auto* r = new (std::nothrow) uint16_t[cells];
    auto* g = new (std::nothrow) uint8_t[grid_cells];
    if (!d || !s || !r || !g) {
        delete[] d;
        delete[] s;
        delete[] r;
        delete[] g;
        return false;
    }
    distancias = d;
    siguientes = s;
    rastro = r;
    grid = g;
    return true;
}

bool busca() { return path.modo == 0 ? search<true>() : search<false>(); }

}  // namespace kor
