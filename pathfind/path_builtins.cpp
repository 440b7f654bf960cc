// The path built-ins: path_find, path_line and path_free, with the
// checks of their arguments and the choice of a free goal next to a
// blocked one.
#include <cstdint>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/vm.h"
#include "lib/graphics.h"
#include "pathfind/pathfind.h"

namespace kor {

namespace {

enum Side { left, up, right, down };

// Makes a free cell beside the blocked goal the goal, trying the sides in
// an order that depends on where the start lies, and moves the target
// point to the middle of the shared edge, inside that cell.
bool free_goal_beside(int32_t& tx, int32_t& ty) {
    static constexpr Side orders[2][2][4] = {
        // start not left of the goal: not above, above
        {{right, down, left, up}, {right, up, down, left}},
        // start left of it: not above, above
        {{left, down, up, right}, {left, up, right, down}},
    };
    const int32_t bx = path.bx, by = path.by, t = path.tile;
    for (Side side : orders[path.ax < bx][path.ay < by]) {
        int32_t nx = bx + (side == right) - (side == left);
        int32_t ny = by + (side == down) - (side == up);
        if (!cell_free(nx, ny)) continue;
        // Left and right edges: their middle row; top and bottom: their
        // middle column; always the pixel on the free cell's side.
        tx = side == left ? bx * t - 1 : side == right ? (bx + 1) * t : bx * t + t / 2;
        ty = side == up ? by * t - 1 : side == down ? (by + 1) * t : by * t + t / 2;
        path.bx = nx;
        path.by = ny;
        return true;
    }
    return false;
}

void path_find() {
    const int32_t mode = arg(8, 0), file = arg(8, 1), graph = arg(8, 2), tile = arg(8, 3);
    int32_t tx = arg(8, 4), ty = arg(8, 5);
    const int32_t array = arg(8, 6), length = arg(8, 7);
    ret(8, 0);
    const int32_t array_end =
        static_cast<int32_t>(static_cast<uint32_t>(array) + static_cast<uint32_t>(length));
    if (!capar(array) || !capar(array_end)) {
        e(122);
        return;
    }
    if (int32_t error = carga_mapa(file, graph, tile)) {
        e(error);
        return;
    }
    const int32_t sx = M(id + _x), sy = M(id + _y);
    if (!on_plane(tx, ty) || !on_plane(sx, sy)) return;
    path.ax = sx / tile;
    path.ay = sy / tile;
    path.bx = tx / tile;
    path.by = ty / tile;
    if (!cell_free(path.bx, path.by) && !free_goal_beside(tx, ty)) return;
    if (path.ax == path.bx && path.ay == path.by) {
        if (length >= 2) {
            M(array) = tx;
            M(array + 1) = ty;
            pila[sp] = 1;
        }
        return;
    }
    if (!init_find()) {
        e(100);
        return;
    }
    path.modo = mode;
    // A start inside a blocked cell is searched from all the same.
    uint8_t& start = path.mapa[path.ay * path.an + path.ax];
    path.cas_inicial = start;
    start = 0;
    if (busca()) pila[sp] = calcula_vertices(array, length / 2, sx, sy, tx, ty);
    start = path.cas_inicial;
}

void path_line() {
    const int32_t file = arg(5, 0), graph = arg(5, 1), tile = arg(5, 2), x = arg(5, 3),
                  y = arg(5, 4);
    ret(5, 0);
    if (int32_t error = carga_mapa(file, graph, tile)) {
        e(error);
        return;
    }
    const int32_t sx = M(id + _x), sy = M(id + _y);
    if (on_plane(x, y) && on_plane(sx, sy)) pila[sp] = puede_ir(sx, sy, x, y) ? 0 : 1;
}

void path_free() {
    const int32_t file = arg(5, 0), graph = arg(5, 1), tile = arg(5, 2), x = arg(5, 3),
                  y = arg(5, 4);
    ret(5, 0);
    if (int32_t error = carga_mapa(file, graph, tile)) {
        e(error);
        return;
    }
    if (on_plane(x, y) && cell_free(x / tile, y / tile)) pila[sp] = 1;
}

}  // namespace

int32_t carga_mapa(int32_t file, int32_t graph, int32_t tile) {
    if (tile < 1 || tile > 256) return 151;
    if (int32_t error = graph_error(file, graph)) return error;
    uint8_t* r = g[file].graphs[graph];
    int32_t an = graph_width(r), al = graph_height(r);
    if (an < 1 || an > path_side || al < 1 || al > path_side) return 152;
    path.mapa = graph_pixels(r);
    path.an = an;
    path.al = al;
    path.tile = tile;
    // Exact for every pixel of a plane (below 2^17) and tiles up to 256.
    path.per_tile = (uint64_t{1} << 32) / static_cast<uint32_t>(tile) + 1;
    return 0;
}

bool on_plane(int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < path.tile * path.an && y < path.tile * path.al;
}

void add_path_builtins() {
    set_builtin(84, path_find);
    set_builtin(85, path_line);
    set_builtin(86, path_free);
}

}  // namespace kor
