// Evaluations per second of conics and strings, as projection, facetting
// and the generated surfaces call them: each conic kind and a 100-point
// polyline at a million random parameters, one call per parameter, with and
// without first derivatives, plus a whole-block call of the arc.
#include "gco/gco.h"
#include "geometry/curves.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// Parameters per timed iteration. It stays an int, since 3 * SAMPLES fits one, and the item counts
// below are widened by the 64-bit state.iterations().
constexpr int SAMPLES = 1000000;

// Kinds are 'a', 'e' and 'h'; every other letter, 'p' among them, falls to the parabola. The
// caller owns the result and releases it with free_conic.
Gco_conic *make_conic(char kind)
{
    const double vertex[3] = {1, 2, 3};
    // The rows are orthonormal and right-handed (row 1 x row 2 = row 3), and tilted so that no
    // conic lies in a coordinate plane.
    const double orient[9] = {0.36, 0.48, -0.8, -0.8, 0.6, 0, 0.48, 0.64, 0.6};
    switch (kind) {
    case 'a': return create_conic(GCO_CREATE_ARC, vertex, 5.0, 0.0, 6.0, orient);
    case 'e': return create_conic(GCO_CREATE_ELLIPSE, vertex, 0.3, 5.0, 2.0, 0.0, 6.0, orient);
    case 'h': return create_conic(GCO_CREATE_HYPERBOLA, vertex, 0.3, 5.0, 2.0, -1.2, 1.2, orient);
    default: return create_conic(GCO_CREATE_PARABOLA, vertex, 0.3, 5.0, -4.0, 4.0, orient);
    }
}

Gco_string *make_string()
{
    std::vector<double> points;
    // Point 4, for example, is (4, 0.5, 1.6). The z step grows from 0.1 on the first segment to
    // 19.7 on the last, so the segments differ widely in length.
    for (int i = 0; i < 100; ++i) points.insert(points.end(), {double(i), 0.5 * (i % 3), 0.1 * i * i});
    return create_string(GCO_STRING_ARRAY, 100, points.data(), GCO_STRING_END);
}

// Values in [0, 1). A fixed seed gives the same parameters on every run with the same standard
// library, so timings of two builds can be compared.
std::vector<double> fractions(unsigned seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::vector<double> u(SAMPLES);
    for (double &x : u) x = uniform(random);
    return u;
}

void conic_bench(benchmark::State &state, char kind, bool derivs)
{
    Gco_conic *conic = make_conic(kind);
    const std::vector<double> u = fractions(1);
    // Room for a point and its first derivative, three doubles each; the points call needs only
    // the first three.
    double out[6];
    for (auto _ : state) {
        for (int i = 0; i < SAMPLES; ++i) {
            if (derivs)
                eval_conic_derivs(conic, 1, &u[i], 1, out);
            else
                eval_conic_points(conic, 1, &u[i], 1, out);
            // Keeps the optimiser from dropping an evaluation whose result nobody reads.
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * SAMPLES);
    free_conic(&conic);
}

void conic_block_bench(benchmark::State &state)
{
    Gco_conic *conic = make_conic('a');
    const std::vector<double> u = fractions(2);
    // Allocated and zeroed before the loop, so the first touch of these 24 MB is not timed.
    std::vector<double> out(3 * SAMPLES);
    for (auto _ : state) {
        eval_conic_points(conic, SAMPLES, u.data(), 1, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * SAMPLES);
    free_conic(&conic);
}

void string_bench(benchmark::State &state, bool derivs)
{
    Gco_string *string = make_string();
    const std::vector<double> u = fractions(3);
    double out[6];
    // Random parameters make successive calls land on unrelated segments of the polyline, so a
    // lookup gains nothing from the call before it.
    for (auto _ : state) {
        for (int i = 0; i < SAMPLES; ++i) {
            if (derivs)
                eval_string_derivs(string, 1, &u[i], 1, out);
            else
                eval_string_points(string, 1, &u[i], 1, out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * SAMPLES);
    free_string(&string);
}

// BENCHMARK takes a function of the state alone, so each wrapper fixes the kind and the derivative
// flag, and its name labels the result.
void BM_arc_points(benchmark::State &s) { conic_bench(s, 'a', false); }
void BM_arc_derivs(benchmark::State &s) { conic_bench(s, 'a', true); }
void BM_ellipse_points(benchmark::State &s) { conic_bench(s, 'e', false); }
void BM_ellipse_derivs(benchmark::State &s) { conic_bench(s, 'e', true); }
void BM_hyperbola_points(benchmark::State &s) { conic_bench(s, 'h', false); }
void BM_hyperbola_derivs(benchmark::State &s) { conic_bench(s, 'h', true); }
void BM_parabola_points(benchmark::State &s) { conic_bench(s, 'p', false); }
void BM_parabola_derivs(benchmark::State &s) { conic_bench(s, 'p', true); }
void BM_arc_points_one_call(benchmark::State &s) { conic_block_bench(s); }
void BM_string_points(benchmark::State &s) { string_bench(s, false); }
void BM_string_derivs(benchmark::State &s) { string_bench(s, true); }

}  // namespace

// With a million evaluations per iteration, milliseconds read directly as nanoseconds per
// evaluation: 20 ms means 20 ns each.
BENCHMARK(BM_arc_points)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_arc_derivs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ellipse_points)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ellipse_derivs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_hyperbola_points)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_hyperbola_derivs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_parabola_points)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_parabola_derivs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_arc_points_one_call)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_string_points)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_string_derivs)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
