// The Bezier pieces of the face splits: the de Casteljau split as a crossing
// search calls it (recursive halving of a cubic and of a rational quadratic
// down to a fixed depth, nothing allocated per level), and the breaking of
// a 50-point cubic and of a rational circle into Bezier segments.
#include "geometry/bezier_split.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Halves the segment depth times along both halves: 2^depth - 1 splits.
void halve(const double *p, const double *w, int degree, int rational, int depth, double *sink)
{
    if (depth == 0) {
        *sink += p[0];
        return;
    }
    double l[16], r[16], lw[4], rw[4];
    split_bezier_at_param(p, w, degree, 3, rational, 0.5, l, r, lw, rw);
    halve(l, lw, degree, rational, depth - 1, sink);
    halve(r, rw, degree, rational, depth - 1, sink);
}

void BM_SplitCubicRecursive(benchmark::State &state)
{
    const double p[12] = {0, 0, 0, 1, 2, 0, 3, -1, 0, 4, 1, 0};
    double sink = 0.0;
    for (auto _ : state) halve(p, nullptr, 3, 0, 10, &sink);
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * 1023);
}
BENCHMARK(BM_SplitCubicRecursive);

void BM_SplitRationalQuadraticRecursive(benchmark::State &state)
{
    const double h = std::sqrt(0.5);
    const double p[9] = {1, 0, 0, 1, 1, 0, 0, 1, 0};
    const double w[3] = {1, h, 1};
    double sink = 0.0;
    for (auto _ : state) halve(p, w, 2, 1, 10, &sink);
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * 1023);
}
BENCHMARK(BM_SplitRationalQuadraticRecursive);

void BM_BezierSegmentsCubic50(benchmark::State &state)
{
    std::vector<double> P, K = {0, 0};
    for (int i = 0; i < 50; ++i) P.insert(P.end(), {double(i), std::sin(0.3 * i), 0.0});
    for (int i = 0; i <= 47; ++i) K.push_back(i);
    K.insert(K.end(), {47, 47});
    for (auto _ : state) {
        double *points = nullptr, *breaks = nullptr;
        int n = 0, q = 0;
        bspline_to_bezier_segments(P.data(), 50, 3, K.data(), 0, nullptr, 1e-5, &points, &breaks, &n, &q);
        benchmark::DoNotOptimize(points);
        std::free(points);
        std::free(breaks);
    }
}
BENCHMARK(BM_BezierSegmentsCubic50);

void BM_BezierSegmentsRationalCircle(benchmark::State &state)
{
    const double h = std::sqrt(0.5);
    const std::vector<double> P = {1, 0, 0, 1, 1, 0, 0, 1, 0, -1, 1, 0, -1, 0, 0, -1, -1, 0, 0, -1, 0, 1, -1, 0, 1, 0, 0};
    const std::vector<double> W = {1, h, 1, h, 1, h, 1, h, 1};
    const std::vector<double> K = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
    for (auto _ : state) {
        double *points = nullptr, *breaks = nullptr;
        int n = 0, q = 0;
        bspline_to_bezier_segments(P.data(), 9, 2, K.data(), 1, W.data(), 1e-5, &points, &breaks, &n, &q);
        benchmark::DoNotOptimize(points);
        std::free(points);
        std::free(breaks);
    }
}
BENCHMARK(BM_BezierSegmentsRationalCircle);

}  // namespace

BENCHMARK_MAIN();
