// The gap measurement and the recognisers of the simplification on models
// built in code: check_viewer_tols on a box whose six sides are 13 x 13
// grids of planar faces (1014 faces, about 2000 edges) and on a solid of one
// face bounded by 200 edges; the surface-of-revolution recogniser on a 30 x
// 30 bicubic psurface that is an exact surface of revolution; and the
// massage of 100 cubic edges onto the intersection of a plane and a
// psurface.
#include "brep/analysis.h"
#include "gco/gco.h"
#include "tests/support/brep_builders.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <vector>

namespace {

// ---- a box of grid faces ----------------------------------------------------------------------------------------

int grid_box(Test_block &b, int cells)
{
    b.add_slot();
    // Corner (i, j) of a side lies at cells * org + i * u + j * v, so u and v are steps of one
    // cell.
    struct Side {
        double org[3], u[3], v[3];
    };
    // On each side u x v points out of the box: the second gives x x y = +z at z = 1. Swapping u
    // and v on one side would turn its faces inwards, and its border edges would no longer be
    // walked in opposite directions by the two faces that share them.
    const Side sides[6] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    // Both maps span the six sides, so cells meeting at a box edge share vertices and edges too.
    // With 13 cells this gives 1016 vertices, 2028 edges and 1014 faces, and 1016 - 2028 + 1014 =
    // 2, as for a closed box.
    std::map<std::vector<int>, int> vertices;
    std::map<std::pair<int, int>, int> edges;
    auto vertex_at = [&](const double *p) {
        // Corners fall on whole numbers, so rounding gives an exact key without a tolerance.
        const std::vector<int> key = {int(std::lround(p[0])), int(std::lround(p[1])), int(std::lround(p[2]))};
        auto it = vertices.find(key);
        if (it != vertices.end()) return it->second;
        return vertices[key] = add_vertex(b, p);
    };
    std::vector<int> faces;
    for (const Side &s : sides) {
        for (int i = 0; i < cells; ++i)
            for (int j = 0; j < cells; ++j) {
                const int corner[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
                int ids[4];
                double pts[4][3];
                for (int k = 0; k < 4; ++k) {
                    for (int c = 0; c < 3; ++c)
                        pts[k][c] = cells * s.org[c] + corner[k][0] * s.u[c] + corner[k][1] * s.v[c];
                    ids[k] = vertex_at(pts[k]);
                }
                std::vector<Slot> loop;
                for (int k = 0; k < 4; ++k) {
                    const int a = ids[k], c = ids[(k + 1) % 4];
                    // The key ignores direction, because the second face to reach an edge walks it
                    // the other way and must find the same entry.
                    const auto key = std::make_pair(std::min(a, c), std::max(a, c));
                    auto it = edges.find(key);
                    int e;
                    if (it == edges.end()) {
                        // The curve runs from the lower vertex id to the higher, as its edge does.
                        // For a step from vertex 7 to vertex 4 the key is (4, 7), the curve starts
                        // at 4 and this face uses the edge with -1.
                        const double *pa = a < c ? pts[k] : pts[(k + 1) % 4], *pc = a < c ? pts[(k + 1) % 4] : pts[k];
                        const int curve = add_string_curve(b, {pa[0], pa[1], pa[2], pc[0], pc[1], pc[2]});
                        e = edges[key] = add_edge(b, curve, key.first, key.second);
                    } else {
                        e = it->second;
                    }
                    loop.push_back({e, a == key.first ? 1 : -1});
                }
                faces.push_back(add_face(b, add_plane_surface(b, pts[0], s.u, s.v), {loop}));
            }
    }
    return add_solid(b, faces);
}

void BM_check_viewer_tols_grid_box(benchmark::State &state)
{
    Test_block b;
    const int solid = grid_box(b, 13);
    for (auto _ : state) benchmark::DoNotOptimize(check_viewer_tols(b.data(), solid, 0.001, 0.001, 0.001));
}

void BM_check_viewer_tols_polygon_face(benchmark::State &state)
{
    Test_block b;
    b.add_slot();
    const int n = 200;
    std::vector<int> vertices;
    for (int k = 0; k < n; ++k) {
        // Neighbouring points are 20 * sin(pi / 200), about 0.314, apart, well above the 0.001
        // passed to the check.
        const double a = 2.0 * M_PI * k / n;
        const double p[3] = {10.0 * std::cos(a), 10.0 * std::sin(a), 0.0};
        vertices.push_back(add_vertex(b, p));
    }
    std::vector<Slot> loop;
    for (int k = 0; k < n; ++k) {
        // The ends are read back from the stored vertices, so curve and vertex coordinates agree
        // exactly. The remainder closes the ring: at k = 199 the edge returns to the first vertex.
        const double *p0 = static_cast<Gco_vertex *>(b.data()[vertices[k]].entity)->org;
        const double *p1 = static_cast<Gco_vertex *>(b.data()[vertices[(k + 1) % n]].entity)->org;
        const int curve = add_string_curve(b, {p0[0], p0[1], p0[2], p1[0], p1[1], p1[2]});
        loop.push_back({add_edge(b, curve, vertices[k], vertices[(k + 1) % n]), 1});
    }
    const double org[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    const int solid = add_solid(b, {add_face(b, add_plane_surface(b, org, x, y), {loop})});
    for (auto _ : state) benchmark::DoNotOptimize(check_viewer_tols(b.data(), solid, 0.001, 0.001, 0.001));
}

// ---- an exact surface of revolution as a bicubic psurface ---------------------------------------------------------

void BM_simplify_psurface_to_srev(benchmark::State &state)
{
    Gco_psurface *ps = make_revolution_psurface(30, 30);
    int made = 0;
    for (auto _ : state) {
        Gco_srevolution *srev = nullptr;
        // The psurface serves every round and is freed after the loop; a recognised surface is
        // freed within its round.
        if (simplify_psurface_to_srev(ps, &srev, 1e-6) == 0) {
            ++made;
            free_srevolution(&srev);
        }
    }
    // Without this test, a recogniser that gave up early would pass for a fast one.
    if (made == 0) state.SkipWithError("the psurface was not recognised");
    free_psurface(&ps);
}

// ---- massage onto a plane and a psurface --------------------------------------------------------------------------

void BM_massage_bspline_onto_intersection(benchmark::State &state)
{
    Test_block b;
    const int surface = add_creased_psurface(b);
    struct Edge {
        int plane;
        std::vector<double> points, weights;
        Gco_pcurve *target;
    };
    const int n = 8;
    // The knot count is n + degree - 1, here 8 + 3 - 1 = 10.
    std::vector<double> knots(n + 2);
    make_uniform_knots(3, n + 2, knots.data());
    std::vector<Edge> edges;
    for (int k = 0; k < 100; ++k) {
        const double x = 0.1 + 0.8 * k / 99.0;
        const double org[3] = {x, 0, 0}, u[3] = {0, 1, 0}, v[3] = {0, 0, 1};
        Edge e{add_plane_surface(b, org, u, v), {}, std::vector<double>(n, 1.0), nullptr};
        std::vector<double> stored;
        for (int j = 0; j < n; ++j) {
            const double y = 0.1 + 0.8 * j / (n - 1);
            // The start curve lies 0.002 off its plane and 0.01 in z off the psurface, both beyond
            // the 1e-4 given to the massage, so it does not start out as a solution.
            const double p[3] = {x + 0.002, y, creased_psurface_height(x, y) + 0.01};
            e.points.insert(e.points.end(), p, p + 3);
            stored.insert(stored.end(), {p[0], p[1], p[2], 1.0});
        }
        const double origin[3] = {0, 0, 0}, extents[2] = {0, 0};
        e.target = create_pcurve(702, 3, n, stored.data(), knots.data(), origin, 0, extents);
        // Edge has no destructor: the move just copies the target pointer, and the last loop of
        // the function frees each target once.
        edges.push_back(std::move(e));
    }
    int converged = 0;
    for (auto _ : state) {
        // Reset each round, so the counter shows the last pass over the edges, at most 100, and
        // not a sum over the iterations.
        converged = 0;
        for (Edge &e : edges)
            converged += massage_bspline_onto_intersection(b.data(), e.plane, surface, e.target, 1e-4, n, 3,
                                                           knots.data(), e.points.data(), e.weights.data(), 0, 0) == 0;
    }
    state.counters["converged"] = converged;
    state.SetItemsProcessed(state.iterations() * static_cast<long>(edges.size()));
    for (Edge &e : edges) free_pcurve(&e.target);
}

} // namespace

BENCHMARK(BM_check_viewer_tols_grid_box)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_check_viewer_tols_polygon_face)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_simplify_psurface_to_srev)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_massage_bspline_onto_intersection)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
