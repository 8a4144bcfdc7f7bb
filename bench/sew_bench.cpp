// The sewing on whole models built in code: a tessellated sphere of 5,000
// and of 20,000 planar faces given as separate one-face open solids with
// gaps of 1e-5 (tolerance 1e-3), whose time per face should not grow with
// the model, and a flat sheet of 100 x 100 squares, which the vertex
// matching sews without its cell grid. Beside them the refit of a merged
// edge between two bicubic patches meeting at 20 and at 60 degrees, and
// the vertex matching on its own.
#include "brep/sew/sew.h"
#include "brep/sew/sew_internal.h"
#include "gco/gco.h"
#include "geometry/curve_query.h"
#include "tests/support/sew_builders.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Bands of latitude by meridians; the bands at the poles are triangles.
std::vector<int> build_loose_sphere(Test_block &b, int bands, int meridians, double gap)
{
    const double r = 10.0;
    auto point = [&](int i, int j, double *p) {
        const double lat = -M_PI / 2 + M_PI * i / bands, lon = 2 * M_PI * j / meridians;
        p[0] = r * std::cos(lat) * std::cos(lon);
        p[1] = r * std::cos(lat) * std::sin(lon);
        p[2] = r * std::sin(lat);
    };
    std::vector<int> bodies;
    bodies.reserve(static_cast<size_t>(bands) * meridians);
    for (int i = 0; i < bands; ++i)
        for (int j = 0; j < meridians; ++j) {
            double c[4][3];
            point(i, j, c[0]);
            point(i, j + 1, c[1]);
            point(i + 1, j + 1, c[2]);
            point(i + 1, j, c[3]);
            std::vector<double> corners;
            for (int k = 0; k < 4; ++k) {
                if (i == 0 && k == 1) continue;               // south pole: one corner
                if (i == bands - 1 && k == 3) continue;       // north pole
                for (int a = 0; a < 3; ++a) corners.push_back(c[k][a]);
            }
            // Each face moved out along its centre's radius by the gap.
            double m[3] = {0, 0, 0};
            const int n = static_cast<int>(corners.size() / 3);
            for (int k = 0; k < n; ++k)
                for (int a = 0; a < 3; ++a) m[a] += corners[3 * k + a] / n;
            const double len = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
            for (int k = 0; k < n; ++k)
                for (int a = 0; a < 3; ++a) corners[3 * k + a] += gap * m[a] / len;
            bodies.push_back(add_open_solid(b, {add_loose_polygon_face(b, corners)}));
        }
    return bodies;
}

std::vector<int> build_loose_sheet(Test_block &b, int n, double gap)
{
    std::vector<int> bodies;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double x = i * (1 + gap), y = j * (1 + gap);
            bodies.push_back(
                add_open_solid(b, {add_loose_polygon_face(b, {x, y, 0, x + 1, y, 0, x + 1, y + 1, 0, x, y + 1, 0})}));
        }
    return bodies;
}

void run_sewing(benchmark::State &state, bool sphere)
{
    long faces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Test_block b;
        std::vector<int> ids = sphere ? build_loose_sphere(b, static_cast<int>(state.range(0)),
                                                           static_cast<int>(2 * state.range(0)), 1e-5)
                                      : build_loose_sheet(b, static_cast<int>(state.range(0)), 1e-5);
        int count = static_cast<int>(ids.size());
        faces += count;
        state.ResumeTiming();
        const int result = sew_brep_bodies(&b.block, ids.data(), &count, 1e-3);
        state.PauseTiming();
        if (result != 0 || count != 1) state.SkipWithError("the model did not sew into one body");
        state.ResumeTiming();
    }
    state.counters["faces/s"] = benchmark::Counter(static_cast<double>(faces), benchmark::Counter::kIsRate);
}

void BM_sew_sphere(benchmark::State &state) { run_sewing(state, true); }
void BM_sew_flat_sheet(benchmark::State &state) { run_sewing(state, false); }

// The vertex matching alone, the hot loop of the sewing: every vertex of
// the loose sphere (on the cell grid) or of the flat sheet (gridless).
void run_matching(benchmark::State &state, bool sphere)
{
    Test_block b;
    if (sphere) build_loose_sphere(b, static_cast<int>(state.range(0)), static_cast<int>(2 * state.range(0)), 1e-5);
    else build_loose_sheet(b, static_cast<int>(state.range(0)), 1e-5);
    std::vector<int> verts;
    for (int i = 0; i < b.block.num_ents; ++i)
        if (b.data()[i].header && b.data()[i].header->entity_type == GCO_VERTEX) verts.push_back(i);
    std::vector<int> table;
    std::vector<sew::Rep> reps;
    for (auto _ : state) {
        sew::match_vertices(b.data(), verts, 1e-3, table, reps);
        benchmark::DoNotOptimize(reps.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(verts.size()));
}

void BM_match_vertices_sphere(benchmark::State &state) { run_matching(state, true); }
void BM_match_vertices_flat_sheet(benchmark::State &state) { run_matching(state, false); }

// A bicubic patch through the curve (u, 0, 0.2 u (1 - u)) ruled along the
// direction (0, cos a, sin a).
int add_ruled_patch(Test_block &b, double angle)
{
    const double cz[4] = {0, 0.2 / 3, 0.2 / 3, 0};
    std::vector<double> net;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            const double v = j / 3.0;
            net.insert(net.end(), {i / 3.0, v * std::cos(angle), cz[i] + v * std::sin(angle), 1.0});
        }
    const double knots[6] = {0, 0, 0, 1, 1, 1}, origin[3] = {0, 0, 0};
    return b.add(GCO_PSURFACE,
                 create_psurface(GCO_CREATE_PSURFACE_N, 3, 3, 4, 4, net.data(), 0.0, knots, knots, origin));
}

void BM_refit_merged_edge_curve(benchmark::State &state)
{
    Test_block b;
    const double angle = state.range(0) * M_PI / 180.0;
    const int sa = add_ruled_patch(b, 0.0), sb = add_ruled_patch(b, angle);
    // The common curve, and the kept edge's copy of it lying 3e-4 off.
    const double cz[4] = {0, 0.2 / 3, 0.2 / 3, 0};
    std::vector<double> on, off;
    for (int i = 0; i < 4; ++i) {
        on.insert(on.end(), {i / 3.0, 0, cz[i]});
        off.insert(off.end(), {i / 3.0, 2e-4, cz[i] + 2e-4});
    }
    const double p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0};
    const int v0 = add_vertex(b, p0), v1 = add_vertex(b, p1);
    const int kept = add_edge(b, add_pcurve_curve(b, 3, off, {0, 0, 0, 1, 1, 1}), v0, v1);
    const int gone = add_edge(b, add_pcurve_curve(b, 3, on, {0, 0, 0, 1, 1, 1}), v0, v1);
    const int fa = add_face(b, sa, {{{kept, 1}}}), fb = add_face(b, sb, {{{gone, -1}}});
    Gco_edge *e = static_cast<Gco_edge *>(b.data()[kept].entity);
    e->nface = 2;
    e->faceid[0] = fa;
    e->faceid[1] = fb;
    const int pair[2] = {kept, gone};
    int pcurves = 0;
    for (auto _ : state) {
        void *curve = nullptr;
        int type = 0;
        refit_merged_edge_curve(b.data(), pair, 1e-3, &curve, &type);
        pcurves += type == GCO_PCURVE;
        free_curve_data(&curve, type);
    }
    state.counters["fitted"] = pcurves == static_cast<int>(state.iterations()) ? 1 : 0;
}

}  // namespace

BENCHMARK(BM_sew_sphere)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_sew_flat_sheet)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_match_vertices_sphere)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_match_vertices_flat_sheet)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_refit_merged_edge_curve)->Arg(20)->Arg(60)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
