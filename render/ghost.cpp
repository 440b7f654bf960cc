/*
 * Builds the translucency table `ghost`, whose entry i + j * 256 is the palette colour nearest to
 * the average of colours i and j, and offers a nearest-colour search. init_ghost must run before
 * crear_ghost: it fills dac4 and sorts every palette colour into an 8 x 8 x 8 grid of cells over
 * the 6-bit colour cube, which crear_ghost's searches read. save_colour_search and
 * load_colour_search carry those cell lists through saved state and check them on load. find_color
 * searches the palette exhaustively and uses no cells.
 */
#include <climits>
#include <cstring>

#include "core/state_io.h"
#include "render/palette.h"

namespace kor {

// Symmetric, with colour k on the diagonal; crear_ghost leaves row 0 as the identity.
uint8_t ghost[65536];
uint8_t ghost_inicial[256];
// Running result of the latest search, shared by examine, bucket_search and find_color.
int32_t find_col, find_min, num_puntos;
uint8_t last_c1 = 1;

namespace {

struct Squares {
    int32_t t[64][64];
};
// Squared difference of two 6-bit components, e.g. t[10][3] = 49; three of them summed give a
// squared distance.
constexpr Squares squares = [] {
    Squares s{};
    for (int a = 0; a < 64; a++)
        for (int b = 0; b < 64; b++) s.t[a][b] = (a - b) * (a - b);
    return s;
}();

// The 6-bit colour cube cut into 8 x 8 x 8 cells; each cell lists its
// palette colours, highest index first.
constexpr int no_entry = -1;
struct Punto {
    uint8_t r, g, b;
    int16_t next;
};
int16_t vcubos[512];
Punto tpuntos[256];

constexpr int32_t nothing_found = 65536;

void examine(int cr, int cg, int cb, int ar, int ag, int ab) {
    // Cell index is cr * 64 + cg * 8 + cb, e.g. cell (1, 2, 3) is list 83.
    for (int k = vcubos[cr * 64 + cg * 8 + cb]; k != no_entry; k = tpuntos[k].next) {
        const Punto& p = tpuntos[k];
        num_puntos++;
        int32_t d = cuad[ar][p.r] + cuad[ag][p.g] + cuad[ab][p.b];
        if (d < find_min) {
            find_min = d;
            find_col = k;
        }
    }
}

// The colour nearest to a 6-bit target, looking first in its own cell, then
// in the neighbours, then over every second palette entry.
int32_t bucket_search(int ar, int ag, int ab) {
    // 65536 exceeds the largest possible distance, 3 * 63 * 63 = 11907, so the first colour
    // examined always replaces it.
    find_min = nothing_found;
    find_col = 0;
    num_puntos = 0;
    int r = ar >> 3, g = ag >> 3, b = ab >> 3;
    examine(r, g, b, ar, ag, ab);
    // A cell with at most one colour widens the search to its six face neighbours. Still two or
    // fewer adds three diagonal cells.
    if (num_puntos <= 1) {
        if (r > 0) examine(r - 1, g, b, ar, ag, ab);
        if (r < 7) examine(r + 1, g, b, ar, ag, ab);
        if (g > 0) examine(r, g - 1, b, ar, ag, ab);
        if (g < 7) examine(r, g + 1, b, ar, ag, ab);
        if (b > 0) examine(r, g, b - 1, ar, ag, ab);
        if (b < 7) examine(r, g, b + 1, ar, ag, ab);
    }
    if (num_puntos <= 2) {
        // Steps down on each axis, or up at 0, e.g. r = 0 gives nr = 1.
        int nr = r > 0 ? r - 1 : r + 1, ng = g > 0 ? g - 1 : g + 1, nb = b > 0 ? b - 1 : b + 1;
        examine(nr, ng, b, ar, ag, ab);
        examine(nr, g, nb, ar, ag, ab);
        examine(r, ng, nb, ar, ag, ab);
        if (find_min == nothing_found) {
            for (int k = 0; k < 256; k += 2) {
                const Punto& p = tpuntos[k];
                int32_t d = cuad[ar][p.r] + cuad[ag][p.g] + cuad[ab][p.b];
                if (d < find_min) {
                    find_min = d;
                    find_col = k;
                }
            }
        }
    }
    return find_col;
}

}  // namespace

const int32_t (&cuad)[64][64] = squares.t;

void save_colour_search(StateOut& out) {
    out.pod(vcubos);
    out.pod(tpuntos);
}

void load_colour_search(StateIn& in) {
    in.pod(vcubos);
    in.pod(tpuntos);
    // Every colour in at most one cell's list, so each list ends.
    bool listed[256] = {};
    for (int16_t head : vcubos) {
        for (int k = head; k != no_entry; k = tpuntos[k].next) {
            // Rejects out-of-range indices and any colour reached twice, which also catches
            // cycles.
            if (k < 0 || k > 255 || listed[k]) throw BadState("bad colour lists");
            listed[k] = true;
        }
    }
    for (const Punto& p : tpuntos)
        if (p.r > 63 || p.g > 63 || p.b > 63) throw BadState("bad colour");
}

void init_ghost() {
    for (int k = 0; k < 768; k++) dac4[k] = static_cast<uint8_t>(paleta[k] * 4);
    for (int16_t& head : vcubos) head = no_entry;
    // Components are six bits; anything above from a damaged palette is cut.
    for (int k = 0; k < 256; k++) {
        Punto& p = tpuntos[k];
        p.r = paleta[3 * k] & 63;
        p.g = paleta[3 * k + 1] & 63;
        p.b = paleta[3 * k + 2] & 63;
        int16_t& head = vcubos[(p.r >> 3) * 64 + (p.g >> 3) * 8 + (p.b >> 3)];
        p.next = head;
        // Pushing at the head while k rises leaves each list in descending index order.
        head = static_cast<int16_t>(k);
    }
}

void crear_ghost() {
    // Only pairs with j < i are searched, then mirrored. Averages round down, e.g. 10 and 13 give
    // 11.
    for (int i = 255; i >= 1; i--) {
        const Punto& ci = tpuntos[i];
        for (int j = 0; j < i; j++) {
            const Punto& cj = tpuntos[j];
            auto c = static_cast<uint8_t>(
                bucket_search((ci.r + cj.r) >> 1, (ci.g + cj.g) >> 1, (ci.b + cj.b) >> 1));
            ghost[j + i * 256] = c;
            ghost[i + j * 256] = c;
        }
    }
    for (int k = 0; k < 256; k++) ghost[k * 256 + k] = static_cast<uint8_t>(k);
    // Drawing colour 0 changes nothing; the blends with it serve the fog.
    std::memcpy(ghost_inicial, ghost, 256);
    for (int k = 0; k < 256; k++) ghost[k] = static_cast<uint8_t>(k);
}

int32_t find_color(int32_t r, int32_t g, int32_t b) {
    // Targets are masked to 0..255, e.g. 300 becomes 44.
    int32_t tr = r & 255, tg = g & 255, tb = b & 255;
    find_min = INT32_MAX;
    // Skips colour 0 and last_c1. Strict < keeps the lowest index on ties.
    for (int k = 1; k < 256; k++) {
        if (k == last_c1) continue;
        int32_t dr = paleta[3 * k] - tr, dg = paleta[3 * k + 1] - tg, db = paleta[3 * k + 2] - tb;
        int32_t d = dr * dr + dg * dg + db * db;
        if (d < find_min) {
            find_min = d;
            find_col = k;
        }
    }
    return find_col;
}

}  // namespace kor
