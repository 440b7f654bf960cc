// The grid search: an open list kept sorted by insertion in a linked list
// threaded through the `siguientes` array, expanded from the front.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "pathfind/pathfind.h"

namespace kor {

uint32_t* distancias;
uint16_t* distancias2;
uint16_t* siguientes;
PathSearch path;

namespace {

constexpr size_t cells = size_t{path_side} * path_side;
constexpr int32_t straight = 10, diagonal = 14;

uint32_t key(int32_t n) { return path.modo == 0 ? distancias2[n] : distancias[n]; }

// Where the last side and the last corner step were filed: the list after
// the current cell is sorted, so a cell filed there with a smaller key than
// a new one still has every cell before it smaller too, and the walk for
// the new one may start at it. Dropped when the current cell passes it.
constexpr int32_t no_hint = -1;
int32_t hint[2];

// Reaches cell (nx, ny) from the current cell and files it in the open
// list after the current cell, before the first cell whose key is not
// smaller (so the newest cell wins ties).
void add(int32_t nx, int32_t ny, int32_t step) {
    const int32_t n = ny * path_side + nx;
    distancias[n] = distancias[path.c] + step;
    if (path.modo == 0) {
        int32_t dx = std::abs(nx - path.bx), dy = std::abs(ny - path.by);
        distancias2[n] = static_cast<uint16_t>(std::max(dx, dy) + std::min(dx, dy) / 4);
    }
    const uint32_t k = key(n);
    int32_t& h = hint[step == diagonal];
    int32_t before = h != no_hint && key(h) < k ? h : path.c;
    int32_t after = siguientes[before];
    while (after != path_end && key(after) < k) {
        before = after;
        after = siguientes[after];
    }
    siguientes[n] = static_cast<uint16_t>(after);
    siguientes[before] = static_cast<uint16_t>(n);
    h = before;
    if (n == path.b) path.fin = true;
}

// Adds a free cell not reached yet.
void consider(bool free, int32_t nx, int32_t ny, int32_t step) {
    if (free && distancias[ny * path_side + nx] == 0) add(nx, ny, step);
}

// The four sides, then the corners whose two sides are both open.
void expand() {
    const int32_t x = path.cx, y = path.cy;
    const bool left = cell_free(x - 1, y), right = cell_free(x + 1, y);
    const bool up = cell_free(x, y - 1), down = cell_free(x, y + 1);
    consider(left, x - 1, y, straight);
    consider(right, x + 1, y, straight);
    consider(up, x, y - 1, straight);
    consider(down, x, y + 1, straight);
    if (up && left) consider(cell_free(x - 1, y - 1), x - 1, y - 1, diagonal);
    if (down && left) consider(cell_free(x - 1, y + 1), x - 1, y + 1, diagonal);
    if (up && right) consider(cell_free(x + 1, y - 1), x + 1, y - 1, diagonal);
    if (down && right) consider(cell_free(x + 1, y + 1), x + 1, y + 1, diagonal);
}

}  // namespace

bool init_find() {
    if (distancias) return true;
    auto* d = new (std::nothrow) uint32_t[cells];
    auto* d2 = new (std::nothrow) uint16_t[cells];
    auto* s = new (std::nothrow) uint16_t[cells];
    if (!d || !d2 || !s) {
        delete[] d;
        delete[] d2;
        delete[] s;
        return false;
    }
    distancias = d;
    distancias2 = d2;
    siguientes = s;
    return true;
}

bool busca() {
    std::memset(distancias, 0, cells * sizeof *distancias);
    path.b = path.by * path_side + path.bx;
    path.c = path.ay * path_side + path.ax;
    path.cx = path.ax;
    path.cy = path.ay;
    siguientes[path.c] = path_end;
    distancias[path.c] = 1;
    path.fin = false;
    hint[0] = hint[1] = no_hint;
    do {
        expand();
        for (int32_t& h : hint)
            if (h == path.c) h = no_hint;
        path.c = siguientes[path.c];
        if (path.c == path_end) return path.fin;
        path.cx = path.c % path_side;
        path.cy = path.c / path_side;
    } while (!path.fin);
    return true;
}

}  // namespace kor
