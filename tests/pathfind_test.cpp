// Path finding: routes traced by hand on small maps, the blocked goal and
// the blocked start, routes that do not fit, squeezing between corners,
// the line and cell tests at the plane's edges, and the walk back at the
// map's edges and near the start.
#include "pathfind/pathfind.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/builtins.h"
#include "core/mem.h"
#include "core/vm.h"
#include "lib/gfx_formats.h"
#include "lib/graphics.h"
#include "tests/gfx_fixtures.h"

using namespace kor;
using gfxtest::call_builtin;

namespace {

using Points = std::vector<std::array<int32_t, 2>>;

// A fixture with 20000 words of memory, a fresh graphics state and the running process set to
// self, whose x and y the path builtins read.
class PathFinding : public ::testing::Test {
protected:
    // self is the process's memory offset and array the first word of the route array; array plus
    // the 4000 words of the longest route below stays under 20000.
    static constexpr int32_t self = 10001, array = 15000;

    void SetUp() override {
        ASSERT_TRUE(mem_alloc(20000));
        init_graphics();
        id = self;
    }
    void TearDown() override { init_graphics(); }

    // A map from rows of '.' (free) and '#' (blocked); its graph code.
    int32_t map(const std::vector<std::string>& rows) {
        // Width goes at byte 52 and height at 56 of the record, pixels from byte 64 row by row;
        // blocked cells are 3 and free ones 0.
        int32_t w = static_cast<int32_t>(rows[0].size()), h = static_cast<int32_t>(rows.size());
        std::vector<uint8_t> block(map_record_at + 64 + static_cast<size_t>(w * h));
        uint8_t* r = block.data() + map_record_at;
        std::memcpy(r + 52, &w, 4);
        std::memcpy(r + 56, &h, 4);
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++) r[64 + y * w + x] = rows[y][x] == '#' ? 3 : 0;
        return place_map(std::move(block));
    }
    uint8_t cell(int32_t graph, int32_t x, int32_t y) {
        const uint8_t* r = graph_record(0, graph);
        // Reads one pixel of a graphic by cell, row-major by graph_width.
        return graph_pixels(r)[y * graph_width(r) + x];
    }
    void at(int32_t x, int32_t y) {
        M(self + _x) = x;
        M(self + _y) = y;
    }
    // path_find from the process's position; the points written.
    Points find(int32_t graph, int32_t tile, int32_t tx, int32_t ty, int32_t words = 40,
                int32_t mode = 0) {
        // Fills 40 words with -7 so written points can be told from untouched words; find's
        // default length is also 40.
        for (int32_t k = 0; k < 40; k++) M(array + k) = -7;
        // Builtin 84 is path_find: mode, file 0, graph, tile, target pixel, array and its length
        // in words; it returns the number of points, each two words, x then y.
        int32_t n = call_builtin(84, {mode, 0, graph, tile, tx, ty, array, words});
        Points pts;
        for (int32_t k = 0; k < n; k++) pts.push_back({M(array + 2 * k), M(array + 2 * k + 1)});
        return pts;
    }
};

TEST_F(PathFinding, RoutesTracedByHand) {
    // With tile 10, open is a 100 x 30 pixel plane and post a 50 x 30 one with cell (1,1) blocked;
    // round the post with tile 1 the corner is cell (0,2) itself, since a cell's centre is c * 1 +
    // 1 / 2 = c.
    int32_t open = map({"..........", "..........", ".........."});
    int32_t post = map({".....", ".#...", "....."});
    // A hand case: the start pixel, the target pixel and the points in the order written, the
    // target last.
    struct RouteCase {
        const char* what;
        int32_t graph, tile, sx, sy, tx, ty;
        Points route;
    } cases[] = {
        {"a straight route is the target alone", open, 10, 15, 15, 85, 15, {{85, 15}}},
        {"a diagonal one too", open, 10, 5, 5, 95, 25, {{95, 25}}},
        {"around a post: one corner", post, 1, 0, 1, 2, 1, {{0, 2}, {2, 1}}},
        {"off-centre start in sight of the last corner",
         post,
         10,
         2,
         17,
         25,
         15,
         {{15, 25}, {25, 15}}},
        {"same cell: the target", open, 10, 12, 13, 17, 18, {{17, 18}}},
    };
    // Both modes must give the same points on these small maps.
    for (int mode : {0, 1}) {
        for (const RouteCase& c : cases) {
            at(c.sx, c.sy);
            EXPECT_EQ(find(c.graph, c.tile, c.tx, c.ty, 40, mode), c.route)
                << c.what << ", mode " << mode;
        }
    }
}

TEST_F(PathFinding, BlockedGoalMovesToAFreeSide) {
    // The target (35,15) lies in blocked cell (3,1); the point written instead is on a free
    // neighbour cell, at its pixel next to the blocked one.
    int32_t m = map({".....", "...#.", "....."});
    struct GoalCase {
        int32_t sx, sy;
        Points route;
    } cases[] = {
        {5, 15, {{29, 15}}},   // from the left, level: the left side first
        {45, 15, {{40, 15}}},  // from the right: the right side, its first pixel
        {5, 5, {{29, 15}}},    // from above and left: left, then up
    };
    for (const GoalCase& c : cases) {
        at(c.sx, c.sy);
        EXPECT_EQ(find(m, 10, 35, 15), c.route) << c.sx << "," << c.sy;
    }
    // Cell (1,1) has all four sides blocked, and cell (0,0) is free but closed off from the start
    // cell (2,2).
    int32_t walled = map({".#.", "###", ".#."});
    at(25, 25);
    EXPECT_EQ(find(walled, 10, 15, 15), Points{}) << "no free side";
    EXPECT_EQ(find(walled, 10, 5, 5), Points{}) << "a free cell that cannot be reached";
}

TEST_F(PathFinding, BlockedStartIsSearchedFromAndStaysBlocked) {
    // The start cell (0,1) is blocked on the map; the search goes out from it anyway and the map
    // keeps its 3 afterwards, in both modes.
    int32_t m = map({".....", "#....", "....."});
    at(0, 1);
    EXPECT_EQ(find(m, 1, 4, 1), (Points{{4, 1}}));
    EXPECT_EQ(cell(m, 0, 1), 3);
    at(0, 1);
    EXPECT_EQ(find(m, 1, 4, 1, 40, 1), (Points{{4, 1}}));
    EXPECT_EQ(cell(m, 0, 1), 3);
}

TEST_F(PathFinding, RouteLongerThanTheArrayGivesNothing) {
    // The route round the post has two points, so 4 words fit it, while 3 words hold only one
    // point, which gives no route at all.
    int32_t post = map({".....", ".#...", "....."});
    at(0, 1);
    EXPECT_EQ(find(post, 1, 2, 1, 4).size(), 2u);
    at(0, 1);
    EXPECT_EQ(find(post, 1, 2, 1, 3).size(), 0u) << "room for one point only";
    // (12,13) and (17,18) share cell (1,1) at tile 10; the lone target point still needs two
    // words.
    at(12, 13);
    int32_t open = map({"...", "..."});
    EXPECT_EQ(find(open, 10, 17, 18, 1).size(), 0u) << "same cell, no room";
    EXPECT_EQ(find(open, 10, 17, 18, 2).size(), 1u);
}

TEST_F(PathFinding, NoSqueezingBetweenCorners) {
    // Cells (1,0) and (0,1) are blocked, so the only way out of (0,0) is the diagonal between
    // them, which must not be taken.
    int32_t m = map({".#.", "#..", "..."});
    at(0, 0);
    EXPECT_EQ(find(m, 1, 2, 2), Points{});
    at(0, 0);
    EXPECT_EQ(find(m, 1, 2, 2, 40, 1), Points{});
}

TEST_F(PathFinding, LinesAndCellsAtThePlaneEdges) {
    // Cell (2,1), pixels 20..29 by 10..19, is the blocked one; pixels at 40 across or 30 down are
    // already off the plane.
    int32_t m = map({"....", "..#.", "...."});  // tile 10: a 40 x 30 plane
    struct EdgeCase {
        const char* builtin;
        int32_t sx, sy, x, y, result;
    } cases[] = {
        {"path_free", 0, 0, 39, 29, 1},  {"path_free", 0, 0, 40, 5, 0},
        {"path_free", 0, 0, 5, 30, 0},   {"path_free", 0, 0, -1, 5, 0},
        {"path_free", 0, 0, 25, 15, 0},  {"path_free", 0, 0, 19, 15, 1},
        {"path_line", 5, 5, 35, 5, 1},   {"path_line", 5, 15, 35, 15, 0},
        {"path_line", 35, 15, 5, 15, 0}, {"path_line", 5, 25, 39, 29, 1},
        {"path_line", 5, 5, 40, 5, 0},   {"path_line", 40, 5, 5, 5, 0},
        {"path_line", 5, 5, 5, 5, 1},    {"path_line", 19, 5, 19, 29, 1},
        {"path_line", 20, 5, 20, 29, 0},
    };
    for (const EdgeCase& c : cases) {
        at(c.sx, c.sy);
        // Builtin 86 is path_free, which tests the cell under (x,y), and 85 is path_line, from the
        // process's position to (x,y); an end off the plane gives 0. Column 19 is cell 1 and
        // misses the block, column 20 crosses it.
        int number = std::string(c.builtin) == "path_free" ? 86 : 85;
        EXPECT_EQ(call_builtin(number, {0, m, 10, c.x, c.y}), c.result)
            << c.builtin << " from " << c.sx << "," << c.sy << " to " << c.x << "," << c.y;
    }
}

// The walk back reads the costs of cells beside the map's edges: on a map
// as wide as the search arrays the cell left of column 0 is the last one of
// the row above, which must not count as a way back.
TEST_F(PathFinding, WalkBackStaysOnTheMap) {
    // path_side columns make the map exactly as wide as the search arrays; the wall covers column
    // 100 of rows 0 and 1.
    std::vector<std::string> rows(3, std::string(path_side, '.'));
    rows[0][100] = rows[1][100] = '#';
    int32_t m = map(rows);
    // Start at the top right cell, target cell (0,1), tile 1, so the route has to cross the whole
    // row and go under the wall.
    at(path_side - 1, 0);
    Points route = find(m, 1, 0, 1, 40, 1);
    ASSERT_GE(route.size(), 2u);
    EXPECT_EQ(route.back(), (std::array<int32_t, 2>{0, 1}));
    bool below_the_wall = false;
    for (const auto& p : route) below_the_wall |= p[1] == 2;
    EXPECT_TRUE(below_the_wall) << "the route must pass under the wall";
}

// Costs are those of first insertion, so eight steps back from a cell far
// from the start in cost can reach the start sooner: the walk stops there.
TEST_F(PathFinding, LookaheadStopsAtTheStart) {
    int32_t m = map({"......"});
    // Loads the one-row map directly, so the costs can be written into distancias by hand before
    // calcula_vertices walks back.
    ASSERT_EQ(carga_mapa(0, m, 10), 0);
    ASSERT_TRUE(init_find());
    std::memset(distancias, 0, sizeof(uint32_t) * path_side * path_side);
    // Costs rise from the start (0,0) at 1 to the goal (3,0) at 200; in RouteModel's terms the
    // goal's cost is above 112, so up to eight steps are tried ahead, cut to the three left, and
    // that step lands on the start.
    const uint32_t costs[] = {1, 20, 50, 200};
    for (int x = 0; x < 4; x++) distancias[x] = costs[x];
    path.ax = path.ay = path.by = 0;
    path.bx = 3;
    // Only the target (35,5) is written: the walk reached the start in one look-ahead, and (5,5)
    // is the start cell's centre.
    EXPECT_EQ(calcula_vertices(array, 4, 5, 5, 35, 5), 1);
    EXPECT_EQ(M(array), 35);
    EXPECT_EQ(M(array + 1), 5);
}

// The line test against a plain model: walk the pixels one by one, from
// the end with the smaller major coordinate, and look up each one's cell.
int32_t line_model(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // Equal ends give 0: no pixel is tested, not even the start's own cell.
    if (x0 == x1 && y0 == y1) return 0;
    // The major axis is x on ties, so a 45-degree line steps along x.
    bool x_major = std::abs(x1 - x0) >= std::abs(y1 - y0);
    bool from_end = x_major ? x1 < x0 : y1 < y0;
    // Lines toward a smaller major coordinate are drawn from their end, so both directions visit
    // the same pixels; either way the start pixel is left out and the end pixel kept.
    if (from_end) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    int32_t major = x_major ? x1 - x0 : y1 - y0, d = x_major ? y1 - y0 : x1 - x0;
    // Bresenham's error term: from (0,0) to (3,1), err starts at -1 and the pixels are (1,0), then
    // (2,1) since err has become 1, then (3,1).
    int32_t minor = std::abs(d), err = 2 * minor - major, x = x0, y = y0;
    std::vector<std::array<int32_t, 2>> pixels;
    if (from_end) pixels.push_back({x, y});
    for (int32_t k = 1; k <= major; k++) {
        (x_major ? x : y)++;
        if (err > 0) {
            (x_major ? y : x) += d < 0 ? -1 : 1;
            err += 2 * (minor - major);
        } else {
            err += 2 * minor;
        }
        if (!(from_end && k == major)) pixels.push_back({x, y});
    }
    // Pixels map to cells by division by the tile; one blocked cell gives 1.
    for (const auto& p : pixels)
        if (!cell_free(p[0] / path.tile, p[1] / path.tile)) return 1;
    return 0;
}

TEST_F(PathFinding, LineTestMatchesThePixelModel) {
    // A fixed seed keeps every run on the same maps.
    std::mt19937 rng(5);
    for (int round = 0; round < 40; round++) {
        std::vector<std::string> rows(9, std::string(12, '.'));
        // About one cell in five is blocked.
        for (auto& row : rows)
            for (char& c : row) c = rng() % 5 ? '.' : '#';
        // Three rounds in four use tiles 1..7, the fourth 200..256, so long lines cross only a few
        // cells.
        int32_t tile = round % 4 ? 1 + static_cast<int32_t>(rng() % 7)
                                 : 200 + static_cast<int32_t>(rng() % 57);
        ASSERT_EQ(carga_mapa(0, map(rows), tile), 0);
        for (int n = 0; n < 200; n++) {
            int32_t x0 = static_cast<int32_t>(rng() % static_cast<uint32_t>(12 * tile));
            int32_t y0 = static_cast<int32_t>(rng() % static_cast<uint32_t>(9 * tile));
            int32_t x1 = static_cast<int32_t>(rng() % static_cast<uint32_t>(12 * tile));
            int32_t y1 = static_cast<int32_t>(rng() % static_cast<uint32_t>(9 * tile));
            // puede_ir's result and the choque_linea it leaves in path must both match the model.
            ASSERT_EQ(puede_ir(x0, y0, x1, y1), line_model(x0, y0, x1, y1))
                << "tile " << tile << ": " << x0 << "," << y0 << " to " << x1 << "," << y1;
            EXPECT_EQ(path.choque_linea, line_model(x0, y0, x1, y1));
        }
    }
}

TEST_F(PathFinding, MazeRouteKeepsToFreeCells) {
    // A serpentine: walls across the map with a gap alternately at each end.
    std::vector<std::string> rows(41, std::string(40, '.'));
    for (int y = 1; y < 41; y += 2)
        for (int x = 0; x < 40; x++)
            if ((y / 2) % 2 ? x != 0 : x != 39) rows[y][x] = '#';
    int32_t m = map(rows);
    for (int mode : {0, 1}) {
        at(5, 5);
        // From cell (0,0) to cell (39,40), the last one, with room for 100 points.
        Points route = find(m, 10, 395, 405, 200, mode);
        ASSERT_FALSE(route.empty()) << "mode " << mode;
        EXPECT_EQ(route.back(), (std::array<int32_t, 2>{395, 405}));
        // Every written point, corners included, must lie in a free cell.
        for (const auto& p : route) EXPECT_EQ(cell(m, p[0] / 10, p[1] / 10), 0);
        EXPECT_GE(route.size(), 20u) << "a corner at each wall at least";
    }
}

// The whole route as plainly as it can be stated, to hold the engine's
// faster search and walk back to: the open list a sorted vector (a new
// cell before the first one whose key is not smaller), every cost looked up
// with bounds checks, every line tested pixel by pixel (line_model). Runs
// on the loaded map (path.mapa) with the start cell free.
struct RouteModel {
    // Start cell ax, ay and goal cell bx, by; mode 0 orders the open list by distance to the goal,
    // any other mode by cost.
    int32_t mode, ax, ay, bx, by;
    std::vector<uint32_t> dist;  // an x al

    // Off the map the cost is 0, the same as an unreached cell, so nothing beyond an edge counts
    // as a way back.
    uint32_t cost(int32_t x, int32_t y) const {
        return x < 0 || y < 0 || x >= path.an || y >= path.al ? 0 : dist[y * path.an + x];
    }
    bool search() {
        // Cost 0 means unreached; the start gets 1 and every other cell its cost when first added,
        // which is never lowered.
        dist.assign(static_cast<size_t>(path.an * path.al), 0);
        std::vector<std::pair<uint32_t, std::array<int32_t, 2>>> open;  // key, cell
        int32_t cx = ax, cy = ay;
        dist[cy * path.an + cx] = 1;
        bool fin = false;
        // Straight steps cost 10 and diagonal ones 14; a cell already reached or not free is
        // skipped.
        auto add = [&](int32_t nx, int32_t ny, uint32_t step) {
            if (!cell_free(nx, ny) || dist[ny * path.an + nx]) return;
            uint32_t d = dist[ny * path.an + nx] = dist[cy * path.an + cx] + step;
            int32_t dx = std::abs(nx - bx), dy = std::abs(ny - by);
            // The key estimates distance to the goal: a cell 3 across and 1 down from it gets 3 +
            // 1 / 4 = 3.
            uint32_t key = mode == 0 ? std::max(dx, dy) + std::min(dx, dy) / 4 : d;
            // A new cell goes before the first entry whose key is not smaller, so among equal keys
            // the newest is taken first.
            auto at = open.begin();
            while (at != open.end() && at->first < key) ++at;
            open.insert(at, {key, {nx, ny}});
            // The search ends once the goal is added, not when it would be taken from the list.
            fin |= nx == bx && ny == by;
        };
        for (;;) {
            // A diagonal is added only when both cells beside it are free.
            const bool l = cell_free(cx - 1, cy), r = cell_free(cx + 1, cy);
            const bool u = cell_free(cx, cy - 1), d = cell_free(cx, cy + 1);
            add(cx - 1, cy, 10);
            add(cx + 1, cy, 10);
            add(cx, cy - 1, 10);
            add(cx, cy + 1, 10);
            if (u && l) add(cx - 1, cy - 1, 14);
            if (d && l) add(cx - 1, cy + 1, 14);
            if (u && r) add(cx + 1, cy - 1, 14);
            if (d && r) add(cx + 1, cy + 1, 14);
            // An empty open list without the goal means no route.
            if (fin || open.empty()) return fin;
            cx = open.front().second[0];
            cy = open.front().second[1];
            open.erase(open.begin());
        }
    }
    // The reached neighbour of least cost not above the cell's, the later
    // one on a tie, corners only between two reached sides.
    bool back(std::array<int32_t, 2>& at) const {
        static constexpr int32_t around[8][2] = {{-1, 0},  {1, 0},  {0, -1}, {0, 1},
                                                 {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        const int32_t x = at[0], y = at[1];
        // here is the cell's own cost; best stays 0 until a reached neighbour no dearer than here
        // is found, and later ones win ties.
        uint32_t here = cost(x, y), best = 0;
        for (int k = 0; k < 8; k++) {
            const int32_t dx = around[k][0], dy = around[k][1];
            if (k >= 4 && !(cost(x + dx, y) && cost(x, y + dy))) continue;
            uint32_t c = cost(x + dx, y + dy);
            if (c && c <= here && (!best || c <= best)) {
                best = c;
                at = {x + dx, y + dy};
            }
        }
        // A neighbour that only equals here ends the walk, leaving the trail short of the start.
        return best && best < here;
    }
    // The route into the words (length / 2 points); how many points.
    int32_t route(std::vector<int32_t>& words, int32_t sx, int32_t sy, int32_t tx, int32_t ty) {
        // n is how many two-word points fit; points are written from the last slot back, the
        // target first.
        const int32_t n = static_cast<int32_t>(words.size()) / 2;
        if (n < 1) return 0;
        const std::array<int32_t, 2> start{ax, ay};
        std::vector<std::array<int32_t, 2>> trail{{bx, by}};
        // The trail runs from the goal toward the start, one reached cell per step, and stops at
        // the start or where back finds no cheaper neighbour.
        for (auto at = trail.back(); at != start && back(at);) trail.push_back(at);
        // A cell's centre pixel: with tile 10, cell 3 gives 35.
        auto centre = [](int32_t c) { return c * path.tile + path.tile / 2; };
        int32_t next = n - 1, lx = 0, ly = 0;
        auto emit = [&](int32_t x, int32_t y) {
            if (next < 0) return false;
            words[2 * next] = lx = x;
            words[2 * next + 1] = ly = y;
            next--;
            return true;
        };
        emit(tx, ty);
        for (size_t i = 0;;) {
            const size_t left = trail.size() - 1 - i;
            // Where the cost is above 112 up to eight steps are tried ahead, otherwise one; never
            // beyond the trail's end.
            const int ahead = static_cast<int>(
                std::min<size_t>(left, cost(trail[i][0], trail[i][1]) <= 112 ? 1 : 8));
            // Nothing ahead means the trail ended short of the start, so there is no route.
            if (ahead < 1) return 0;
            int taken = 0, blocked = 1;
            // Tries 8, 4, 2 then 1 steps, each cut to ahead and skipping a count already tried,
            // and keeps the first whose centre is in sight of the last written point.
            for (int k : {8, 4, 2, 1}) {
                if (std::min(k, ahead) == taken) continue;
                taken = std::min(k, ahead);
                const auto& c = trail[i + taken];
                blocked = line_model(lx, ly, centre(c[0]), centre(c[1]));
                if (!blocked) break;
            }
            // If even the next cell is out of sight, the current cell's centre becomes a corner
            // and the walk goes on one step; running out of room gives no route.
            if (blocked && !emit(centre(trail[i][0]), centre(trail[i][1]))) return 0;
            if (trail[i + taken] == start) break;
            i += taken;
        }
        // The start cell's centre is added only when the start pixel is elsewhere and out of sight
        // of the last point.
        if ((sx != centre(ax) || sy != centre(ay)) && line_model(lx, ly, sx, sy) &&
            !emit(centre(ax), centre(ay)))
            return 0;
        // Moves the points to the front: with n = 20 and three points in slots 17..19, words
        // 34..39 go to 0..5; later words keep what they held.
        const int32_t first = next + 1, count = n - first;
        for (int32_t k = 0; k < 2 * count; k++) words[k] = words[2 * first + k];
        return count;
    }
};

// Random maps (scattered cells, mazes of corridors, strips as wide as the
// search arrays), tiles, modes, start and target pixels and array lengths:
// path_find writes exactly what the model writes.
TEST_F(PathFinding, RoutesMatchThePlainModel) {
    std::mt19937 rng(17);
    auto below = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
    constexpr int32_t tiles[] = {1, 2, 3, 5, 10, 16, 33, 256};
    for (int round = 0; round < 240; round++) {
        // Round kinds: 0 and 1 scatter up to 44 percent blocked cells, 2 carves a maze, 3 makes
        // strips path_side wide and 2 to 5 rows tall.
        const int kind = round % 4;
        int32_t w = 2 + below(60), h = 2 + below(60);
        if (kind == 3) {
            w = path_side;
            h = 2 + below(4);
        }
        std::vector<std::string> rows(static_cast<size_t>(h),
                                      std::string(static_cast<size_t>(w), '.'));
        if (kind == 2) {  // corridors between the even cells, carved depth first
            // Starts all blocked; from (0,0) it opens a random unvisited even cell two away and
            // the wall cell between, backing up when none is left.
            for (auto& row : rows) row.assign(static_cast<size_t>(w), '#');
            std::vector<std::array<int32_t, 2>> stack{{0, 0}};
            rows[0][0] = '.';
            while (!stack.empty()) {
                auto [x, y] = stack.back();
                const int32_t moves[4][2] = {{2, 0}, {-2, 0}, {0, 2}, {0, -2}};
                int32_t options[4], count = 0;
                for (int k = 0; k < 4; k++) {
                    int32_t nx = x + moves[k][0], ny = y + moves[k][1];
                    if (nx >= 0 && ny >= 0 && nx < w && ny < h && rows[ny][nx] == '#')
                        options[count++] = k;
                }
                if (count == 0) {
                    stack.pop_back();
                    continue;
                }
                const int k = options[below(count)];
                rows[y + moves[k][1] / 2][x + moves[k][0] / 2] = '.';
                rows[y + moves[k][1]][x + moves[k][0]] = '.';
                stack.push_back({x + moves[k][0], y + moves[k][1]});
            }
        } else {
            const int32_t percent = kind == 3 ? 15 : below(45);
            for (auto& row : rows)
                for (char& c : row) c = below(100) < percent ? '#' : '.';
        }
        const int32_t graph = map(rows);
        const int32_t tile = tiles[below(8)];
        for (int n = 0; n < 16; n++) {
            const int32_t sx = below(w * tile), sy = below(h * tile);
            const int32_t tx = below(w * tile), ty = below(h * tile);
            // Targets in blocked cells are skipped; start cells may be blocked.
            if (rows[ty / tile][tx / tile] == '#') continue;
            // Modes cycle 0, 1, 7; every fourth search has 0..11 words, so short arrays are
            // covered.
            const int32_t mode = n % 3 == 2 ? 7 : n % 2;
            const int32_t length = n % 4 == 3 ? below(12) : 4000;
            std::vector<int32_t> words(static_cast<size_t>(length), -7);
            // Loads the map before the model runs so path.mapa, path.an, path.al and path.tile are
            // this map's.
            ASSERT_EQ(carga_mapa(0, graph, tile), 0);
            RouteModel model{mode, sx / tile, sy / tile, tx / tile, ty / tile, {}};
            int32_t expected = 0;
            // Start and goal in one cell: the target alone if two words fit, else nothing.
            if (model.ax == model.bx && model.ay == model.by) {
                if (length >= 2) {
                    words[0] = tx;
                    words[1] = ty;
                    expected = 1;
                }
            } else {
                // The start cell is opened for the model's search and restored after, matching
                // BlockedStartIsSearchedFromAndStaysBlocked.
                uint8_t& start = path.mapa[model.ay * w + model.ax];
                const uint8_t was = start;
                start = 0;
                if (model.search()) expected = model.route(words, sx, sy, tx, ty);
                start = was;
            }
            // The builtin's array starts with the same -7s as words, so untouched words must match
            // too.
            for (int32_t k = 0; k < length; k++) M(array + k) = -7;
            at(sx, sy);
            const std::string what =
                "round " + std::to_string(round) + " search " + std::to_string(n);
            ASSERT_EQ(call_builtin(84, {mode, 0, graph, tile, tx, ty, array, length}), expected)
                << what;
            for (int32_t k = 0; k < length; k++)
                ASSERT_EQ(M(array + k), words[k]) << what << " word " << k;
        }
        // Frees the map so rounds don't pile up maps.
        free_map(graph);
    }
}

TEST(PathBuiltins, ErrorNumbers) {
    using gfxtest::call;
    using gfxtest::ignore;
    using gfxtest::r;
    using gfxtest::reached;
    const std::string map = call(9, "new_map", {"5", "4", "2", "1", "0"});
    // By the cases: array 0 or a negative length gives 122, tile 0, 257 or 300 gives 151, file 64
    // or -1 gives 109.
    struct ErrorCase {
        std::string builtin;
        std::vector<std::string> args;
        int32_t error;
    } cases[] = {
        {"path_find", {"0", "0", "1000", "10", "5", "5", "0", "10"}, 122},
        {"path_find", {"0", "0", "1000", "10", "5", "5", "r1", "-2000"}, 122},
        {"path_find", {"0", "0", "1000", "0", "5", "5", "r1", "4"}, 151},
        {"path_find", {"0", "0", "1000", "257", "5", "5", "r1", "4"}, 151},
        {"path_find", {"0", "64", "1", "10", "5", "5", "r1", "4"}, 109},
        {"path_find", {"0", "-1", "1", "10", "5", "5", "r1", "4"}, 109},
        {"path_find", {"0", "0", "2000", "10", "5", "5", "r1", "4"}, 110},
        {"path_find", {"0", "1", "1000", "10", "5", "5", "r1", "4"}, 110},
        {"path_find", {"0", "1", "5", "10", "5", "5", "r1", "4"}, 111},
        {"path_find", {"0", "0", "1500", "10", "5", "5", "r1", "4"}, 121},
        {"path_line", {"64", "1", "10", "5", "5"}, 109},
        {"path_line", {"0", "1000", "300", "5", "5"}, 151},
        {"path_free", {"0", "0", "10", "5", "5"}, 110},
        {"path_free", {"1", "5", "10", "5", "5"}, 111},
    };
    for (const ErrorCase& c : cases) {
        // Each body stores the builtin's result in r0 with asipop.
        std::string body = map + "  push r0\n";
        for (const std::string& a : c.args) body += "  push " + a + "\n";
        body += "  fun " + c.builtin + "\n  asipop\n";
        // Without ignoring, the error must stop the run before its end.
        gfxtest::run_body(body);
        EXPECT_FALSE(reached()) << c.builtin << ": error " << c.error << " not raised";
        // r0 is set to 77 first; with the error ignored the run ends, and r0 of 0 proves the
        // builtin returned 0 rather than being skipped.
        gfxtest::run_body("  push r0\n  push 77\n  asipop\n" + ignore(c.error) + body);
        EXPECT_TRUE(reached()) << c.builtin << ": another error than " << c.error;
        EXPECT_EQ(r(0), 0) << c.builtin;
    }
    // A map wider than the search arrays.
    const std::string wide = call(9, "new_map", {"255", "4", "2", "1", "0"});
    const std::string body = wide + call(0, "path_free", {"0", "1000", "1", "5", "5"});
    gfxtest::run_body(body);
    EXPECT_FALSE(reached());
    // Error 152 is raised for such a map; ignored, the run ends.
    gfxtest::run_body(ignore(152) + body);
    EXPECT_TRUE(reached());
}

}  // namespace
