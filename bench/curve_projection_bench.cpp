// Point projection onto a cubic pcurve of 100 poles, as the B-rep code runs
// it hundreds of times per edge: 100,000 points within 0.3 of the curve,
// projected cold (coarse search over the cached samples, then the root
// search) and warm (from the previous point's parameter, the points taken in
// order along the curve). Reports projections per second and the largest
// amount by which a projected distance exceeds a dense reference sampling
// of the curve around the point (a negative value: never worse than the
// sampling).
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/curve_query.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int POINTS = 100000;
constexpr int REFERENCE_PER_SPAN = 400;

Gco_pcurve *make_pcurve()
{
    const int n = 100, p = 3;
    std::vector<double> poles;
    for (int i = 0; i < n; ++i)
        poles.insert(poles.end(), {double(i), 3.0 * std::sin(0.3 * i), 2.0 * std::cos(0.2 * i), 1.0});
    std::vector<double> knots(n + p - 1);
    make_uniform_knots(p, n + p - 1, knots.data());
    const double origin[3] = {0, 0, 0}, ext[2] = {0, 0};
    return create_pcurve(GCO_CREATE_PCURVE_N, p, n, poles.data(), knots.data(), origin, 0, ext, 0, 0, 0, 0, 0);
}

struct Fixture {
    Gco_pcurve *curve = make_pcurve();
    double range = 97.0;
    std::vector<double> points;      // 3 per point, in order along the curve
    std::vector<double> reference;   // dense-sampling distance of each point
    std::vector<double> start;       // parameter each point was made from
    std::vector<double> dense;       // curve points at REFERENCE_PER_SPAN per knot span

    Fixture()
    {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> param(0.0, range), offset(-0.3, 0.3);
        start.resize(POINTS);
        for (double &t : start) t = param(rng);
        std::sort(start.begin(), start.end());
        points.resize(3 * POINTS);
        for (int i = 0; i < POINTS; ++i) {
            double S[3];
            eval_pcurve_points(curve, 1, &start[i], 0, S);
            for (int c = 0; c < 3; ++c) points[3 * i + c] = S[c] + offset(rng);
        }
        const int count = static_cast<int>(range) * REFERENCE_PER_SPAN + 1;
        std::vector<double> params(count);
        for (int k = 0; k < count; ++k) params[k] = range * k / (count - 1);
        dense.resize(3 * count);
        eval_pcurve_points(curve, count, params.data(), 0, dense.data());
        // Within 0.3 of the curve the nearest point lies within two spans of
        // the parameter the point was made from.
        reference.resize(POINTS);
        for (int i = 0; i < POINTS; ++i) {
            const int lo = std::max(0, static_cast<int>((start[i] - 2.0) * REFERENCE_PER_SPAN));
            const int hi = std::min(count - 1, static_cast<int>((start[i] + 2.0) * REFERENCE_PER_SPAN));
            double best = 1e300;
            for (int k = lo; k <= hi; ++k) {
                const double *Q = &dense[3 * k], *P = &points[3 * i];
                best = std::min(best, (P[0] - Q[0]) * (P[0] - Q[0]) + (P[1] - Q[1]) * (P[1] - Q[1]) +
                                          (P[2] - Q[2]) * (P[2] - Q[2]));
            }
            reference[i] = std::sqrt(best);
        }
        // Build the evaluation cache outside the timing.
        double foot[3], t, d;
        project_point_to_pcurve(curve, &points[0], 1e-6, foot, &t, &d);
    }
    ~Fixture() { free_pcurve(&curve); }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void report(benchmark::State &state, double worst, int failures)
{
    state.counters["projections/s"] = benchmark::Counter(static_cast<double>(POINTS) * state.iterations(),
                                                         benchmark::Counter::kIsRate);
    state.counters["max_distance_error"] = worst;
    state.counters["failures"] = failures;
}

void BM_ProjectCold(benchmark::State &state)
{
    Fixture &f = fixture();
    double worst = -1e300;
    int failures = 0;
    for (auto _ : state) {
        for (int i = 0; i < POINTS; ++i) {
            double foot[3], t, d;
            if (project_point_to_pcurve(f.curve, &f.points[3 * i], 1e-6, foot, &t, &d) != 0) {
                ++failures;
                continue;
            }
            worst = std::max(worst, d - f.reference[i]);
            benchmark::DoNotOptimize(foot);
        }
    }
    report(state, worst, failures);
}

void BM_ProjectWarm(benchmark::State &state)
{
    Fixture &f = fixture();
    double worst = -1e300;
    int failures = 0;
    for (auto _ : state) {
        double t = 0.0;
        for (int i = 0; i < POINTS; ++i) {
            double foot[3], d;
            if (project_point_to_pcurve_near(f.curve, &f.points[3 * i], 1, 1e-6, foot, &t, &d) != 0) {
                ++failures;
                continue;
            }
            worst = std::max(worst, d - f.reference[i]);
            benchmark::DoNotOptimize(foot);
        }
    }
    report(state, worst, failures);
}

}  // namespace

BENCHMARK(BM_ProjectCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectWarm)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
