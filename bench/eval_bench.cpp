// Evaluations per second of the innermost loops of projection, facetting
// and fitting: a cubic pcurve of 100 poles at a million sorted and random
// parameters, and a bicubic 50 x 50 psurface at a million (u, v) pairs, each
// with and without first derivatives. Parameters are evaluated one call
// each, as the projection and inversion loops call them.
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/surface_eval.h"

#include <benchmark/benchmark.h>

#include "bench/bench_surfaces.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Times evaluation of one pcurve and one psurface, a single parameter or pair per call. Thin
// wrappers choose the variant and hand over to two shared bodies, which build geometry and
// parameters first, time only the evaluation loop and free the geometry last. Parameters come from
// a generator with fixed seeds, so repeated runs see the same input. SAMPLES is both the calls per
// iteration and the factor behind the reported item rate.
constexpr int SAMPLES = 1000000;

Gco_pcurve *make_pcurve()
{
    // A cubic with 100 poles has 100 - 3 = 97 spans, and its knot array holds 100 + 3 - 1 = 102
    // values. The upper limit 97.0 in pcurve_bench depends on these numbers and must change with
    // them.
    const int n = 100, p = 3;
    std::vector<double> poles;
    // The weight cycles through 1.00 to 1.06, so the poles do not share one weight.
    for (int i = 0; i < n; ++i) poles.insert(poles.end(), {double(i), std::sin(0.3 * i), std::cos(0.2 * i), 1.0 + 0.01 * (i % 7)});
    std::vector<double> knots(n + p - 1);
    make_uniform_knots(p, n + p - 1, knots.data());
    const double origin[3] = {0, 0, 0}, ext[2] = {0, 0};
    return create_pcurve(GCO_CREATE_PCURVE_N, p, n, poles.data(), knots.data(), origin, 0, ext, 0, 1, 0, 0, 0);
}

// count values spread over 0 .. hi, sorted or shuffled.
std::vector<double> parameters(int count, double hi, bool sorted, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> uniform(0.0, hi);
    std::vector<double> t(count);
    for (double &x : t) x = uniform(random);
    // Sorting comes after the draw: with the same seed, the sorted and random runs evaluate the
    // same values and differ only in order.
    if (sorted) std::sort(t.begin(), t.end());
    return t;
}

void pcurve_bench(benchmark::State &state, bool sorted, bool derivs)
{
    Gco_pcurve *pc = make_pcurve();
    const std::vector<double> t = parameters(SAMPLES, 97.0, sorted, 1);
    double out[6];
    for (auto _ : state) {
        for (int i = 0; i < SAMPLES; ++i) {
            if (derivs)
                eval_pcurve_derivs(pc, 1, &t[i], 0, out);
            else
                eval_pcurve_points(pc, 1, &t[i], 0, out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * SAMPLES);
    free_pcurve(&pc);
}

void psurface_bench(benchmark::State &state, bool derivs)
{
    Gco_psurface *ps = make_bench_psurface();
    // The limit 47.0 is 50 - 3 spans each way. The seeds must differ: with equal seeds every pair
    // would have u = v and only the diagonal would be visited.
    const std::vector<double> u = parameters(SAMPLES, 47.0, false, 2), v = parameters(SAMPLES, 47.0, false, 3);
    std::vector<double> uv(2 * SAMPLES);
    for (int i = 0; i < SAMPLES; ++i) {
        uv[2 * i] = u[i];
        uv[2 * i + 1] = v[i];
    }
    double out[9];
    for (auto _ : state) {
        for (int i = 0; i < SAMPLES; ++i) {
            if (derivs)
                eval_psurface_derivs(ps, 1, &uv[2 * i], out);
            else
                eval_psurface_points(ps, 1, &uv[2 * i], out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * SAMPLES);
    free_psurface(&ps);
}

void BM_pcurve_points_sorted(benchmark::State &s) { pcurve_bench(s, true, false); }
void BM_pcurve_points_random(benchmark::State &s) { pcurve_bench(s, false, false); }
void BM_pcurve_derivs_sorted(benchmark::State &s) { pcurve_bench(s, true, true); }
void BM_pcurve_derivs_random(benchmark::State &s) { pcurve_bench(s, false, true); }
void BM_psurface_points(benchmark::State &s) { psurface_bench(s, false); }
void BM_psurface_derivs(benchmark::State &s) { psurface_bench(s, true); }

}  // namespace

BENCHMARK(BM_pcurve_points_sorted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_pcurve_points_random)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_pcurve_derivs_sorted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_pcurve_derivs_random)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_psurface_points)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_psurface_derivs)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
