// The edge tolerance by sampling as the gap measurement calls it for every
// edge of a solid: 200 pcurve edges of 20 spans, each measured between two
// psurfaces (both faces of the edge on a copy of one creased patch); and
// the spike width at every slot of one planar face of 200 line edges, a
// star of 100 thin spikes, so that every edge runs along its neighbour and
// is tested against every other edge (quadratic in the face's slots by
// nature); and the top-level segment trees of those 200 pcurves, once with
// their evaluation caches dropped before every build (cold) and once with
// the caches kept (warm).
#include "brep/segment_tree.h"
#include "brep/solid_checks.h"
#include "tests/support/brep_builders.h"

#include "gco/freeform.h"
#include "gco/gco.h"
#include "gco/topology.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

void BM_sample_edge_tolerance(benchmark::State &state)
{
    Test_block b;
    const int first = add_creased_psurface(b), second = add_creased_psurface(b);
    std::vector<int> curves;
    for (int k = 0; k < 200; ++k) {
        const double f = 0.1 + 0.8 * k / 199.0;
        const double uv0[2] = {0.1, f}, uv1[2] = {1.9, 1.0 - f};
        curves.push_back(add_pcurve_on_creased_psurface(b, uv0, uv1, 20));
    }
    const double whole[2] = {0.0, -1.0};
    for (auto _ : state) {
        for (int curve : curves) {
            int smooth, iso1, iso2;
            double v1, v2, tol, d1, d2;
            benchmark::DoNotOptimize(sample_edge_tolerance(b.data(), curve, first, second, whole, &smooth, &iso1,
                                                           &iso2, &v1, &v2, &tol, &d1, &d2));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(curves.size()));
}

void BM_get_edge_edge_width(benchmark::State &state)
{
    Test_block b;
    b.add_slot();
    const int n = 200;
    std::vector<int> vertices;
    for (int k = 0; k < n; ++k) {
        const double a = 2.0 * M_PI * k / n, r = k % 2 ? 15.0 : 10.0;
        const double p[3] = {r * std::cos(a), r * std::sin(a), 0.0};
        vertices.push_back(add_vertex(b, p));
    }
    std::vector<Slot> loop;
    for (int k = 0; k < n; ++k) {
        const double *p0 = static_cast<Gco_vertex *>(b.data()[vertices[k]].entity)->org;
        const double *p1 = static_cast<Gco_vertex *>(b.data()[vertices[(k + 1) % n]].entity)->org;
        const int curve = add_string_curve(b, {p0[0], p0[1], p0[2], p1[0], p1[1], p1[2]});
        loop.push_back({add_edge(b, curve, vertices[k], vertices[(k + 1) % n]), 1});
    }
    const double org[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    const int face = add_face(b, add_plane_surface(b, org, x, y), {loop});
    for (auto _ : state) {
        for (int slot = 0; slot < n; ++slot) {
            double width;
            benchmark::DoNotOptimize(get_edge_edge_width(b.data(), face, slot, 1.0, &width));
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void pcurve_segment_trees(benchmark::State &state, bool cold)
{
    Test_block b;
    add_creased_psurface(b);
    std::vector<Gco_pcurve *> pcurves;
    for (int k = 0; k < 200; ++k) {
        const double f = 0.1 + 0.8 * k / 199.0;
        const double uv0[2] = {0.1, f}, uv1[2] = {1.9, 1.0 - f};
        const int id = add_pcurve_on_creased_psurface(b, uv0, uv1, 20);
        pcurves.push_back(static_cast<Gco_pcurve *>(b.data()[id].entity));
    }
    long pieces = 0;
    for (auto _ : state) {
        for (Gco_pcurve *pc : pcurves) {
            if (cold) free_pcurve_segment_data(&pc->segment_data);
            Curve_segment_tree *tree = nullptr;
            if (build_curve_segment_tree(pc, GCO_PCURVE, &tree) == 0) {
                pieces += tree->count;
                free_curve_segment_tree(tree);
            }
        }
    }
    benchmark::DoNotOptimize(pieces);
    state.SetItemsProcessed(state.iterations() * static_cast<long>(pcurves.size()));
}

void BM_pcurve_segment_trees_cold(benchmark::State &state) { pcurve_segment_trees(state, true); }
void BM_pcurve_segment_trees_warm(benchmark::State &state) { pcurve_segment_trees(state, false); }

} // namespace

BENCHMARK(BM_pcurve_segment_trees_cold)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_pcurve_segment_trees_warm)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_get_edge_edge_width)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_sample_edge_tolerance)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
