// Path finding over an obstacle map: a graphic whose pixels are the cells
// of a grid (0 free, anything else blocked), each cell standing for a
// square of `tile` x `tile` pixels of the plane. A search runs from the
// calling process's cell to the target's over fixed arrays indexed by cell
// (no allocation during a search); the route found is walked back over
// the costs and kept only where the straight line breaks.
#pragma once
#include <cstdint>

namespace kor {

// Cells per row of the search arrays, whatever the map's width; also the
// largest map side.
constexpr int32_t path_side = 254;
constexpr uint16_t path_end = 0xFFFF;  // no cell

// The search arrays, allocated by the first search (null until then):
// cost from the start (0 not reached yet, the start 1), the next cell of
// the open list with the same key (by place in the search's bordered copy
// of the map), and the cells of the walk back (y * 256 + x).
extern uint32_t* distancias;
extern uint16_t* siguientes;
extern uint16_t* rastro;

struct PathSearch {
    uint8_t* mapa;         // the map's pixels, row by row
    int32_t an, al;        // its width and height in cells
    int32_t tile;          // pixels per cell side
    uint64_t per_tile;     // 2^32 / tile + 1: pixel * per_tile >> 32 is its cell
    int32_t modo;          // 0 best estimate first, otherwise least cost first
    int32_t ax, ay;        // the start cell
    int32_t bx, by;        // the goal cell
    int32_t choque_linea;  // 1 when the last line test met a blocked cell
    uint8_t cas_inicial;   // the start cell's map value, freed for the search
};
extern PathSearch path;

// The map of (file, graph) for cells of `tile` pixels into `path`: 0, or
// the run-time error to raise (151 tile, 109 file, 110 graph code, 111 file
// not loaded, 121 no graphic, 152 map size).
int32_t carga_mapa(int32_t file, int32_t graph, int32_t tile);
bool on_plane(int32_t x, int32_t y);
inline bool cell_free(int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < path.an && y < path.al && path.mapa[y * path.an + x] == 0;
}

// Allocates the search arrays once; false when memory is short.
bool init_find();
// Searches from (ax, ay) to (bx, by); true when the goal was reached.
bool busca();
// Writes the route into the n (x, y) pairs at mem[array]: the number of
// points, the target last, or 0 when they do not fit.
int32_t calcula_vertices(int32_t array, int32_t n, int32_t sx, int32_t sy, int32_t tx, int32_t ty);
// Sets choque_linea to 1 when the pixel line from (x0, y0) to (x1, y1),
// its first point aside, crosses a blocked cell; returns it. Both points
// must lie on the plane.
int32_t puede_ir(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

void add_path_builtins();

}  // namespace kor
