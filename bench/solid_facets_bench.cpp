// Facetting of B-rep solids into CATIA V4 facetted solids. Three cases:
// - through the test driver that runs the writer's whole order of steps, at
//   the solid tolerance given as the argument in ten-thousandths: a sphere
//   of radius 50 in two hemispheres over their poles (grid route; 100:
//   about 13,900 facets) and a torus of tube radius 10 about a ring of
//   radius 30 (one face over both seams, the four-edge route; 65: about
//   15,400 planar quadrilaterals). Finer tolerances pass the 65,536 facet
//   edge uses a facetted solid may have, so its check refuses them;
// - one face of a wavy bicubic psurface with an outer loop of 1,200
//   boundary points and 4 round holes of 200 each, through the grid route
//   (boundary, offset and its repairs, grid crossings, node classes, strip
//   and cell tracing), on records built in memory.
// Each reports the facets made and facets per second.
#include "brep/facet.h"
#include "catia4/write/solid_facets/solid_facets.h"
#include "gco/gco.h"
#include "geometry/surface_eval.h"
#include "tests/catia4/write/solid_facets/solid_facet_driver.h"
#include "tests/support/brep_builders.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

void run_driver(benchmark::State &state, bool sphere)
{
    const double tol = 0.0001 * static_cast<double>(state.range(0));
    long facets = 0;
    int made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto *b = new Test_block;
        const Brep_model m = sphere ? build_closed_sphere(*b, 50.0) : build_closed_torus(*b, 30.0, 10.0);
        prepare_solid_for_facets(&b->block, m.solid, tol);
        state.ResumeTiming();
        Solid_facet_run run;
        if (facet_solid_for_catia(&b->block, m.solid, tol, &run) != 0) {
            state.SkipWithError("facetting failed");
            delete b;
            break;
        }
        made = run.nfacets;
        facets += made;
        state.PauseTiming();
        delete b;
        state.ResumeTiming();
    }
    state.counters["facets"] = made;
    state.counters["facets/s"] = benchmark::Counter(static_cast<double>(facets), benchmark::Counter::kIsRate);
}
void BM_SphereThroughTheDriver(benchmark::State &state) { run_driver(state, true); }
void BM_TorusThroughTheDriver(benchmark::State &state) { run_driver(state, false); }
BENCHMARK(BM_SphereThroughTheDriver)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TorusThroughTheDriver)->Arg(65)->Unit(benchmark::kMillisecond);

// A psurface face with holes as facet records built in memory.
struct Holed_face {
    Test_block b;
    int surface = -1;
    Facet_point_set list{};
    std::vector<Ogl_edge_record> edges;
    std::vector<int> loop_edges, edge_list;
    Ogl_surface_block block{};
    int base_points = 0;

    Holed_face()
    {
        const int n = 20, p = 3;
        std::vector<double> net;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) net.insert(net.end(), {double(i), double(j), 2.0 * std::sin(0.4 * i) * std::cos(0.3 * j), 1.0});
        std::vector<double> knots(n + p - 1);
        make_uniform_knots(p, n + p - 1, knots.data());
        const double origin[3] = {0, 0, 0};
        surface = b.add(GCO_PSURFACE, create_psurface(GCO_CREATE_PSURFACE_N, p, p, n, n, net.data(), 0.0,
                                                      knots.data(), knots.data(), origin));
        const double lo = knots[0], hi = knots[n + p - 2], w = hi - lo;
        // Outer square, anticlockwise, 4 edges of 300 points.
        const double a = lo + 0.05 * w, c = lo + 0.95 * w;
        const double corners[5][2] = {{a, a}, {c, a}, {c, c}, {a, c}, {a, a}};
        std::vector<std::vector<double>> uvs;
        for (int k = 0; k < 4; ++k) {
            std::vector<double> uv;
            for (int i = 0; i < 301; ++i) {
                const double t = i / 300.0;
                uv.push_back(corners[k][0] + t * (corners[k + 1][0] - corners[k][0]));
                uv.push_back(corners[k][1] + t * (corners[k + 1][1] - corners[k][1]));
            }
            uvs.push_back(uv);
        }
        // Four round holes, clockwise, one closed edge of 200 points each.
        for (int h = 0; h < 4; ++h) {
            const double cu = lo + w * (h % 2 ? 0.7 : 0.3), cv = lo + w * (h / 2 ? 0.7 : 0.3), r = 0.1 * w;
            std::vector<double> uv;
            for (int i = 0; i <= 200; ++i) {
                const double t = -2.0 * M_PI * (i % 200) / 200.0;
                uv.push_back(cu + r * std::cos(t));
                uv.push_back(cv + r * std::sin(t));
            }
            uvs.push_back(uv);
        }
        alloc_facet_points(&list, 2000, 1000, 1000);
        std::vector<int> corner_ids(4, -1);
        for (size_t e = 0; e < uvs.size(); ++e) {
            const int m = static_cast<int>(uvs[e].size() / 2);
            Ogl_edge_record r{};
            r.npoints = m;
            r.point_ids = static_cast<int *>(std::malloc(sizeof(int) * m));
            r.uv = static_cast<double *>(std::calloc(4 * static_cast<size_t>(m), sizeof(double)));
            std::vector<double> xyz(3 * static_cast<size_t>(m));
            eval_surface_points(b.data(), surface, m, uvs[e].data(), xyz.data());
            for (int i = 0; i < m; ++i) {
                r.uv[2 * i] = uvs[e][2 * i];
                r.uv[2 * i + 1] = uvs[e][2 * i + 1];
                int id = -1;
                if (e < 4 && (i == 0 || i == m - 1)) id = corner_ids[(e + (i ? 1 : 0)) % 4];
                if (e >= 4 && i == m - 1) id = r.point_ids[0];
                if (id < 0) {
                    id = list.npoints++;
                    for (int k = 0; k < 3; ++k) list.points[id].xyz[k] = xyz[3 * i + k];
                    if (e < 4 && (i == 0 || i == m - 1)) corner_ids[(e + (i ? 1 : 0)) % 4] = id;
                }
                r.point_ids[i] = id;
            }
            r.block[0] = 0;
            r.block[1] = -1;
            r.face[0] = r.face[1] = -1;
            r.range[0][0] = 0.0;
            r.range[0][1] = 1.0;
            edges.push_back(r);
        }
        base_points = list.npoints;
        loop_edges = {4, 1, 1, 1, 1};
        const int E = static_cast<int>(edges.size());
        for (int q = 0; q < E; ++q) edge_list.push_back(surface);
        for (int q = 0; q < E; ++q) edge_list.push_back(q);
        block.surface = surface;
        block.surface_type = GCO_PSURFACE;
        block.direction = 1;
        block.nloops = 5;
        block.loop_edges = loop_edges.data();
        block.edges = edge_list.data();
    }
    void reset()
    {
        for (int f = 0; f < list.nfacets; ++f) std::free(list.facets[f].loops);
        list.nfacets = 0;
        list.npoints = base_points;
    }
    ~Holed_face()
    {
        free_facet_point_set(&list);
        for (Ogl_edge_record &e : edges) {
            std::free(e.point_ids);
            std::free(e.uv);
        }
    }
};

void BM_BaseSurfaceWithHoles(benchmark::State &state)
{
    Holed_face f;
    facet_tolerance = 0.01;
    long facets = 0;
    int made = 0;
    for (auto _ : state) {
        f.reset();
        if (facet_base_surface(f.b.data(), f.block, 0, f.edges.data(), &f.list) != 0) {
            state.SkipWithError("facetting failed");
            break;
        }
        made = f.list.nfacets;
        facets += made;
    }
    state.counters["facets"] = made;
    state.counters["facets/s"] = benchmark::Counter(static_cast<double>(facets), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BaseSurfaceWithHoles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
