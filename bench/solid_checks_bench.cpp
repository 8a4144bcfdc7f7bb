// The edge tolerance by sampling as the gap measurement calls it for every
// edge of a solid: 200 pcurve edges of 20 spans, each measured between two
// psurfaces (both faces of the edge on a copy of one creased patch).
#include "brep/solid_checks.h"
#include "tests/support/brep_builders.h"

#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK(BM_sample_edge_tolerance)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
