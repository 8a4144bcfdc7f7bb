// The kernel on its reference geometry (the tests' builders): a degree-3
// curve of 100 poles and a bicubic 50 x 50 surface, each plain and
// rational. Points and first derivatives at random parameters one call
// each; projections onto the curve and inversions onto the surface cold
// (the entity's cache of samples, segment table and cell tree dropped
// before every query, as a query on a curve or surface just made or just
// changed finds it), warm (no start, the cache kept from the queries
// before) and, for the surface, started (from the previous point's answer,
// points along iso lines); and restarts of a failed inversion from the grid
// of iso-curves. Each reports nanoseconds per call through the items rate.
#include "bench/bench_random.h"
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/curve_query.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "tests/support/curve_builders.h"
#include "tests/support/surface_builders.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int CALLS = 200000;

void BM_curve_eval(benchmark::State &state)
{
    const bool rational = state.range(0) != 0, derivs = state.range(1) != 0;
    Gco_pcurve *pc = make_reference_pcurve(rational);
    const std::vector<double> t = bench_uniform(CALLS, 0.0, 97.0, 1);
    double out[6];
    for (auto _ : state) {
        for (int i = 0; i < CALLS; ++i) {
            if (derivs)
                eval_pcurve_derivs(pc, 1, &t[i], 0, out);
            else
                eval_pcurve_points(pc, 1, &t[i], 0, out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * CALLS);
    free_pcurve(&pc);
}

void BM_surface_eval(benchmark::State &state)
{
    const bool rational = state.range(0) != 0, derivs = state.range(1) != 0;
    Gco_psurface *ps = make_reference_psurface(rational);
    const std::vector<double> uv = bench_uniform(2 * CALLS, 0.0, 47.0, 2);
    double out[9];
    for (auto _ : state) {
        for (int i = 0; i < CALLS; ++i) {
            if (derivs)
                eval_psurface_derivs(ps, 1, &uv[2 * i], out);
            else
                eval_psurface_points(ps, 1, &uv[2 * i], out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * CALLS);
    free_psurface(&ps);
}

// Args: rational, cold.
void BM_curve_projection(benchmark::State &state)
{
    const bool rational = state.range(0) != 0, cold = state.range(1) != 0;
    Gco_pcurve *pc = make_reference_pcurve(rational);
    const int n = cold ? CALLS / 40 : CALLS / 4;
    const std::vector<double> t = bench_uniform(n, 0.0, 97.0, 3), off = bench_uniform(3 * n, -0.3, 0.3, 4);
    std::vector<double> points(3 * n);
    for (int i = 0; i < n; ++i) {
        eval_pcurve_points(pc, 1, &t[i], 0, &points[3 * i]);
        for (int c = 0; c < 3; ++c) points[3 * i + c] += off[3 * i + c];
    }
    double foot[3], param, d;
    project_point_to_pcurve(pc, &points[0], 1e-6, foot, &param, &d);
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            if (cold) free_pcurve_segment_data(&pc->segment_data);
            project_point_to_pcurve(pc, &points[3 * i], 1e-6, foot, &param, &d);
            benchmark::DoNotOptimize(d);
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
    free_pcurve(&pc);
}

// Args: rational, mode (0 cold, 1 warm, 2 started).
void BM_surface_inversion(benchmark::State &state)
{
    const bool rational = state.range(0) != 0;
    const int mode = static_cast<int>(state.range(1));
    const bool cold = mode == 0, started = mode == 2;
    Gco_psurface *ps = make_reference_psurface(rational);
    Surface_record r(GCO_PSURFACE, ps);
    const int n = cold ? CALLS / 100 : CALLS / 4, lines = 50;
    std::vector<double> uv, points;
    const std::vector<double> random_uv = bench_uniform(2 * n, 0.2, 46.8, 5), off = bench_uniform(n, 0.0, 0.1, 6);
    for (int i = 0; i < n; ++i) {
        if (started) {
            const int per_line = n / lines;
            uv.insert(uv.end(), {47.0 * (i % per_line + 0.5) / per_line, 47.0 * (i / per_line + 0.5) / lines});
        } else {
            uv.insert(uv.end(), {random_uv[2 * i], random_uv[2 * i + 1]});
        }
        double f[9], normal[3];
        eval_psurface_derivs(ps, 1, &uv[2 * i], f);
        get_surface_normal(&r.data, 0, &uv[2 * i], normal);
        points.insert(points.end(), {f[0] + off[i] * normal[0], f[1] + off[i] * normal[1], f[2] + off[i] * normal[2]});
    }
    int ok = 0;
    for (auto _ : state) {
        ok = 0;
        double at[2] = {uv[0], uv[1]};
        for (int i = 0; i < n; ++i) {
            double out[9];
            if (!started) at[0] = at[1] = 0.0;
            if (cold) free_psurface_segment_data(&ps->segment_data);
            if (project_point_to_surface(&points[3 * i], &r.data, 0, 1e-6, started && i > 0, 1, out, at) == 0) ++ok;
        }
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["success_rate"] = double(ok) / n;
    free_psurface(&ps);
}

// The first query on each of a number of surfaces just made (their
// inversion context and every cache made by the query itself).
void BM_surface_inversion_fresh(benchmark::State &state)
{
    const bool rational = state.range(0) != 0;
    Gco_psurface *model = make_reference_psurface(rational);
    const int n = 100;
    const std::vector<double> uv = bench_uniform(2 * n, 0.2, 46.8, 9);
    std::vector<double> points(3 * n);
    for (int i = 0; i < n; ++i) eval_psurface_points(model, 1, &uv[2 * i], &points[3 * i]);
    std::vector<Gco_psurface *> surfaces(n, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        for (Gco_psurface *&s : surfaces) s = copy_psurface(&model);
        state.ResumeTiming();
        for (int i = 0; i < n; ++i) {
            Surface_record r(GCO_PSURFACE, surfaces[i]);
            double out[9], at[2] = {0.0, 0.0};
            benchmark::DoNotOptimize(project_point_to_surface(&points[3 * i], &r.data, 0, 1e-6, 0, 1, out, at));
            r.data.entity = nullptr;
        }
        state.PauseTiming();
        for (Gco_psurface *&s : surfaces) free_psurface(&s);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
    free_psurface(&model);
}

// The restart of a failed inversion from the 3 x 3 grid of iso-curves, on
// random points near the surface, one surface for all calls.
void BM_surface_restart(benchmark::State &state)
{
    const bool rational = state.range(0) != 0;
    Gco_psurface *ps = make_reference_psurface(rational);
    const int n = CALLS / 100;
    const std::vector<double> uv = bench_uniform(2 * n, 0.2, 46.8, 7), off = bench_uniform(3 * n, -0.1, 0.1, 8);
    std::vector<double> points(3 * n);
    for (int i = 0; i < n; ++i) {
        eval_psurface_points(ps, 1, &uv[2 * i], &points[3 * i]);
        for (int c = 0; c < 3; ++c) points[3 * i + c] += off[3 * i + c];
    }
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            double at[2];
            benchmark::DoNotOptimize(restart_psurface_uv_from_iso_curves(&points[3 * i], ps, at));
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
    free_psurface(&ps);
}

}  // namespace

BENCHMARK(BM_curve_eval)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"rational", "derivs"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_surface_eval)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"rational", "derivs"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_curve_projection)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"rational", "cold"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_surface_inversion)->ArgsProduct({{0, 1}, {0, 1, 2}})->ArgNames({"rational", "mode"})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_surface_inversion_fresh)->Arg(0)->Arg(1)->ArgName("rational")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_surface_restart)->Arg(0)->Arg(1)->ArgName("rational")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
