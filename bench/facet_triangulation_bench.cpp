// The facetting's (u,v) triangulation and pcurve segment distribution:
// star-shaped polygons of growing size, a square with 100 square holes
// joined by bridges, and a cubic pcurve of 200 spans.
#include "brep/facet.h"
#include "gco/gco.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Times three facetting steps on made-up input: triangulating a star, merging holes into a square
// before triangulating it, and distributing segments along a pcurve. Input and work arrays are set
// up before each timed loop. The triangulation loops refill their (u,v) array on every pass, so
// that refill is part of the measured time, and they add up the triangles made to report a rate.
void BM_TriangulateStar(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<double> star(2 * n);
    for (int k = 0; k < n; ++k) {
        // The radius alternates between 1.0 and 1.3, so with an even n the outline zigzags all the
        // way round and the inner corners are reflex.
        const double a = 2.0 * M_PI * k / n, r = k % 2 ? 1.3 : 1.0;
        star[2 * k] = r * std::cos(a);
        star[2 * k + 1] = r * std::sin(a);
    }
    std::vector<double> uv(2 * (n + 2));
    std::vector<int> idx(n + 2), slots(4 * n);
    long triangles = 0;
    for (auto _ : state) {
        std::copy(star.begin(), star.end(), uv.begin());
        // Indices and coordinates are both reset so that each pass starts from the same polygon.
        for (int k = 0; k < n; ++k) idx[k] = k;
        int ntri = 0;
        triangulate_uv_polygon(slots.data(), &ntri, n, uv.data(), idx.data(), n);
        triangles += ntri;
        benchmark::DoNotOptimize(slots.data());
    }
    state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TriangulateStar)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_TriangulateSquareWithHoles(benchmark::State &state)
{
    // [0,100]^2 anticlockwise with a 10 x 10 array of clockwise holes.
    std::vector<int> loops = {4, 0, 1, 2, 3};
    // A loop is stored as its corner count followed by point indices, the outer square first.
    std::vector<double> points = {0, 0, 100, 0, 100, 100, 0, 100};
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            const double u0 = 10 * i + 3, v0 = 10 * j + 3, u1 = u0 + 4, v1 = v0 + 4;
            // Taken before the hole's points are appended: the first hole has base 4 and is stored
            // as 4, 4, 5, 6, 7.
            const int base = static_cast<int>(points.size() / 2);
            loops.insert(loops.end(), {4, base, base + 1, base + 2, base + 3});
            points.insert(points.end(), {u0, v0, u0, v1, u1, v1, u1, v0});
        }
    // There are 4 + 100 * 4 = 404 corners. A bridge repeats two corners, so 100 holes bring the
    // merged polygon to 604, and two spare places make room 606.
    const int total = static_cast<int>(points.size() / 2), room = total + 2 * 100 + 2;
    std::vector<double> uv(2 * room);
    std::vector<int> idx(room), slots(4 * room);
    long triangles = 0;
    for (auto _ : state) {
        std::copy(points.begin(), points.end(), uv.begin());
        // Goes in as 604; the merge takes it by address, and the triangulation then uses the value
        // left there.
        int count = room - 2, ntri = 0;
        merge_uv_polygon_holes(101, loops.data(), uv.data(), idx.data(), &count);
        triangulate_uv_polygon(slots.data(), &ntri, count, uv.data(), idx.data(), room);
        triangles += ntri;
        benchmark::DoNotOptimize(slots.data());
    }
    state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TriangulateSquareWithHoles)->Unit(benchmark::kMillisecond);

void BM_PcurveSegmentDistribution(benchmark::State &state)
{
    // This gives 203 poles and 3 + 199 + 3 = 205 knots, the end knots repeated degree times, which
    // matches n + degree - 1.
    const int spans = 200, degree = 3, n = spans + degree;
    std::vector<double> points, knots;
    for (int i = 0; i < n; ++i) points.insert(points.end(), {double(i), 10 * std::sin(0.3 * i), 5 * std::cos(0.17 * i), 1.0});
    for (int i = 0; i < degree; ++i) knots.push_back(0);
    for (int i = 1; i < spans; ++i) knots.push_back(i);
    for (int i = 0; i < degree; ++i) knots.push_back(spans);
    const double origin[3] = {0, 0, 0}, extents[2] = {0, double(spans)};
    Gco_pcurve *pc = create_pcurve(GCO_CREATE_PCURVE_N, degree, n, points.data(), knots.data(), origin, 0, extents);
    // A shared global, not an argument; it is set once before the timed loop and keeps this value
    // afterwards.
    facet_tolerance = 0.01;
    // Four entries per knot, here 4 * 205 = 820, for each of the three output arrays.
    const size_t size = 4 * static_cast<size_t>(n + degree - 1);
    std::vector<double> counts(size), params(size);
    std::vector<int> flags(size);
    for (auto _ : state) {
        int last = 0;
        pcurve_segment_distribution(pc, counts.data(), params.data(), flags.data(), &last);
        benchmark::DoNotOptimize(counts.data());
    }
    state.counters["spans/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * spans,
                                                   benchmark::Counter::kIsRate);
    free_pcurve(&pc);
}
BENCHMARK(BM_PcurveSegmentDistribution);

}  // namespace

BENCHMARK_MAIN();
