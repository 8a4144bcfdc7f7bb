// The kernel side by side with OpenCASCADE on the reference geometry: a
// degree-3 curve of 100 poles and a bicubic 50 x 50 surface, plain and
// rational, built once in each kernel from the same numbers. Each benchmark
// runs both kernels on the same inputs in alternating rounds (the order
// flips every round, so neither side always runs on a warmer cache), and
// reports nanoseconds per call of each and their ratio (ours / theirs).
// max_diff is the largest difference of the two kernels' answers over the
// inputs, a check that both compute the same thing.
//
// Built only when configured with -DKS_BENCH_OCCT=ON and OpenCASCADE is
// found; nothing else in the tree needs it.
#include "bench/bench_random.h"
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "tests/support/curve_builders.h"
#include "tests/support/surface_builders.h"

#include <benchmark/benchmark.h>

#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <ShapeAnalysis_Surface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Vec.hxx>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr int ROUNDS = 6;

// ---- the same geometry in OpenCASCADE ------------------------------------------------------

// Clamped uniform knots 0 .. n - p as distinct values and multiplicities.
void clamped_knots(int n, int p, TColStd_Array1OfReal &knots, TColStd_Array1OfInteger &mults)
{
    const int k = n - p + 1;
    knots.Resize(1, k, false);
    mults.Resize(1, k, false);
    for (int i = 1; i <= k; ++i) {
        knots(i) = i - 1;
        mults(i) = (i == 1 || i == k) ? p + 1 : 1;
    }
}

Handle(Geom_BSplineCurve) occt_curve(const Gco_pcurve *pc)
{
    const int n = pc->npoints, p = pc->degree;
    TColgp_Array1OfPnt poles(1, n);
    TColStd_Array1OfReal weights(1, n);
    for (int i = 0; i < n; ++i) {
        const double *P = pc->points + 4 * i;
        poles(i + 1) = gp_Pnt(P[0], P[1], P[2]);
        weights(i + 1) = P[3];
    }
    TColStd_Array1OfReal knots(1, 1);
    TColStd_Array1OfInteger mults(1, 1);
    clamped_knots(n, p, knots, mults);
    if (pc->rational) return new Geom_BSplineCurve(poles, weights, knots, mults, p);
    return new Geom_BSplineCurve(poles, knots, mults, p);
}

Handle(Geom_BSplineSurface) occt_surface(const Gco_psurface *ps)
{
    const int nu = ps->ncols, nv = ps->nrows, p = ps->degree_u;
    TColgp_Array2OfPnt poles(1, nu, 1, nv);
    TColStd_Array2OfReal weights(1, nu, 1, nv);
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            const double *P = ps->rows[j] + 4 * i;
            poles(i + 1, j + 1) = gp_Pnt(P[0], P[1], P[2]);
            weights(i + 1, j + 1) = P[3];
        }
    TColStd_Array1OfReal uk(1, 1), vk(1, 1);
    TColStd_Array1OfInteger um(1, 1), vm(1, 1);
    clamped_knots(nu, p, uk, um);
    clamped_knots(nv, ps->degree_v, vk, vm);
    if (ps->rational) return new Geom_BSplineSurface(poles, weights, uk, vk, um, vm, p, ps->degree_v);
    return new Geom_BSplineSurface(poles, uk, vk, um, vm, p, ps->degree_v);
}

// ---- interleaved timing ----------------------------------------------------------------------

double seconds_of(const std::function<void()> &run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Rounds of both sides, the first side alternating; per-call times and ratio
// into the state's counters.
void interleave(benchmark::State &state, int calls, const std::function<void()> &ours,
                const std::function<void()> &theirs)
{
    double ks = 0.0, occt = 0.0;
    for (auto _ : state) {
        for (int round = 0; round < ROUNDS; ++round) {
            if (round % 2 == 0) {
                ks += seconds_of(ours);
                occt += seconds_of(theirs);
            } else {
                occt += seconds_of(theirs);
                ks += seconds_of(ours);
            }
        }
    }
    const double n = static_cast<double>(state.iterations()) * ROUNDS * calls;
    state.counters["ks_ns"] = 1e9 * ks / n;
    state.counters["occt_ns"] = 1e9 * occt / n;
    state.counters["ratio"] = ks / occt;
}

double max_abs_diff(const double *a, const double *b, int n)
{
    double m = 0.0;
    for (int i = 0; i < n; ++i) m = std::max(m, std::fabs(a[i] - b[i]));
    return m;
}

// ---- evaluation ----------------------------------------------------------------------------------

constexpr int EVAL_CALLS = 100000;

// Args: rational, derivatives, cached (the record's evaluation caches made
// first, as the converters have them once a record has been projected on).
void BM_curve_eval(benchmark::State &state)
{
    const bool rational = state.range(0) != 0, derivs = state.range(1) != 0, cached = state.range(2) != 0;
    Pcurve_owner pc(make_reference_pcurve(rational));
    if (cached) make_pcurve_segment_data(pc.p);
    Handle(Geom_BSplineCurve) curve = occt_curve(pc.p);
    const std::vector<double> t = bench_uniform(EVAL_CALLS, 0.0, 97.0, 1);
    double out[6], sink = 0.0, diff = 0.0;
    for (int i = 0; i < EVAL_CALLS; i += 997) {
        gp_Pnt P;
        gp_Vec V;
        curve->D1(t[i], P, V);
        const double theirs[6] = {P.X(), P.Y(), P.Z(), V.X(), V.Y(), V.Z()};
        eval_pcurve_derivs(pc.p, 1, &t[i], 0, out);
        diff = std::max(diff, max_abs_diff(out, theirs, 6));
    }
    interleave(
        state, EVAL_CALLS,
        [&] {
            for (int i = 0; i < EVAL_CALLS; ++i) {
                if (derivs)
                    eval_pcurve_derivs(pc.p, 1, &t[i], 0, out);
                else
                    eval_pcurve_points(pc.p, 1, &t[i], 0, out);
                sink += out[0];
            }
        },
        [&] {
            gp_Pnt P;
            gp_Vec V;
            for (int i = 0; i < EVAL_CALLS; ++i) {
                if (derivs)
                    curve->D1(t[i], P, V);
                else
                    curve->D0(t[i], P);
                sink += P.X();
            }
        });
    benchmark::DoNotOptimize(sink);
    state.counters["max_diff"] = diff;
}

void BM_surface_eval(benchmark::State &state)
{
    const bool rational = state.range(0) != 0, derivs = state.range(1) != 0, cached = state.range(2) != 0;
    Gco_psurface *ps = make_reference_psurface(rational);
    if (cached) make_psurface_segment_data(ps);
    Handle(Geom_BSplineSurface) surface = occt_surface(ps);
    const std::vector<double> uv = bench_uniform(2 * EVAL_CALLS, 0.0, 47.0, 2);
    double out[9], sink = 0.0, diff = 0.0;
    for (int i = 0; i < EVAL_CALLS; i += 997) {
        gp_Pnt P;
        gp_Vec U, V;
        surface->D1(uv[2 * i], uv[2 * i + 1], P, U, V);
        const double theirs[9] = {P.X(), P.Y(), P.Z(), U.X(), U.Y(), U.Z(), V.X(), V.Y(), V.Z()};
        eval_psurface_derivs(ps, 1, &uv[2 * i], out);
        diff = std::max(diff, max_abs_diff(out, theirs, 9));
    }
    interleave(
        state, EVAL_CALLS,
        [&] {
            for (int i = 0; i < EVAL_CALLS; ++i) {
                if (derivs)
                    eval_psurface_derivs(ps, 1, &uv[2 * i], out);
                else
                    eval_psurface_points(ps, 1, &uv[2 * i], out);
                sink += out[0];
            }
        },
        [&] {
            gp_Pnt P;
            gp_Vec U, V;
            for (int i = 0; i < EVAL_CALLS; ++i) {
                if (derivs)
                    surface->D1(uv[2 * i], uv[2 * i + 1], P, U, V);
                else
                    surface->D0(uv[2 * i], uv[2 * i + 1], P);
                sink += P.X();
            }
        });
    benchmark::DoNotOptimize(sink);
    state.counters["max_diff"] = diff;
    free_psurface(&ps);
}

// ---- curve projection: cold (prepared for every query) and warm (prepared once) ------------------

constexpr int PROJECTION_CALLS = 5000;

// Args: rational, cold. Cold: our cache of samples is dropped before every
// query and theirs is a fresh projector; warm: both prepared for the curve
// once, every query without a start.
void BM_curve_projection(benchmark::State &state)
{
    const bool rational = state.range(0) != 0, cold = state.range(1) != 0;
    Pcurve_owner pc(make_reference_pcurve(rational));
    make_pcurve_segment_data(pc.p);
    Handle(Geom_BSplineCurve) curve = occt_curve(pc.p);
    const std::vector<double> t = bench_uniform(PROJECTION_CALLS, 0.0, 97.0, 3);
    const std::vector<double> off = bench_uniform(3 * PROJECTION_CALLS, -0.3, 0.3, 4);
    std::vector<double> points(3 * PROJECTION_CALLS);
    for (int i = 0; i < PROJECTION_CALLS; ++i) {
        eval_pcurve_points(pc.p, 1, &t[i], 0, &points[3 * i]);
        for (int c = 0; c < 3; ++c) points[3 * i + c] += off[3 * i + c];
    }
    double diff = 0.0, sink = 0.0;
    for (int i = 0; i < PROJECTION_CALLS; i += 97) {
        double foot[3], param, d;
        project_point_to_pcurve(pc.p, &points[3 * i], 1e-9, foot, &param, &d);
        GeomAPI_ProjectPointOnCurve proj(gp_Pnt(points[3 * i], points[3 * i + 1], points[3 * i + 2]), curve);
        if (proj.NbPoints() > 0) diff = std::max(diff, std::fabs(proj.LowerDistance() - d));
    }
    interleave(
        state, PROJECTION_CALLS,
        [&] {
            for (int i = 0; i < PROJECTION_CALLS; ++i) {
                double foot[3], param, d;
                if (cold) free_pcurve_segment_data(&pc.p->segment_data);
                project_point_to_pcurve(pc.p, &points[3 * i], 1e-6, foot, &param, &d);
                sink += d;
            }
        },
        [&] {
            // Prepared once for the curve, as our cache is: each warm query is a Perform.
            GeomAPI_ProjectPointOnCurve proj;
            proj.Init(curve, curve->FirstParameter(), curve->LastParameter());
            for (int i = 0; i < PROJECTION_CALLS; ++i) {
                if (cold) proj.Init(curve, curve->FirstParameter(), curve->LastParameter());
                proj.Perform(gp_Pnt(points[3 * i], points[3 * i + 1], points[3 * i + 2]));
                if (proj.NbPoints() > 0) sink += proj.LowerDistance();
            }
        });
    benchmark::DoNotOptimize(sink);
    state.counters["max_diff"] = diff;
}

// ---- surface inversion: cold, warm and started ----------------------------------------------------

constexpr int INVERSION_CALLS = 2000;

// Args: rational, mode. Cold (0): no start, our segment table and cell tree
// dropped before every query and theirs a projector made for each; warm
// (1): no start, both prepared for the surface once; started (2): from the
// previous point's answer, points along iso lines.
void BM_surface_inversion(benchmark::State &state)
{
    const bool rational = state.range(0) != 0;
    const int mode = static_cast<int>(state.range(1));
    const bool cold = mode == 0, warm = mode == 2;
    Gco_psurface *ps = make_reference_psurface(rational);
    Surface_record r(GCO_PSURFACE, ps);
    Handle(Geom_BSplineSurface) surface = occt_surface(ps);
    Handle(ShapeAnalysis_Surface) analysis = new ShapeAnalysis_Surface(surface);
    const int n = cold ? INVERSION_CALLS / 10 : INVERSION_CALLS, lines = 20, per_line = n / lines;
    const std::vector<double> random_uv = bench_uniform(2 * n, 0.2, 46.8, 5), off = bench_uniform(n, 0.0, 0.1, 6);
    std::vector<double> uv, points;
    for (int i = 0; i < n; ++i) {
        if (warm)
            uv.insert(uv.end(), {47.0 * (i % per_line + 0.5) / per_line, 47.0 * (i / per_line + 0.5) / lines});
        else
            uv.insert(uv.end(), {random_uv[2 * i], random_uv[2 * i + 1]});
        double f[9], normal[3];
        eval_psurface_derivs(ps, 1, &uv[2 * i], f);
        get_surface_normal(&r.data, 0, &uv[2 * i], normal);
        points.insert(points.end(), {f[0] + off[i] * normal[0], f[1] + off[i] * normal[1], f[2] + off[i] * normal[2]});
    }
    double sink = 0.0, diff = 0.0;
    std::vector<double> ours(2 * n), theirs(2 * n);
    interleave(
        state, n,
        [&] {
            double at[2] = {uv[0], uv[1]};
            for (int i = 0; i < n; ++i) {
                double out[9];
                if (!warm) at[0] = at[1] = 0.0;
                if (cold) free_psurface_segment_data(&ps->segment_data);
                project_point_to_surface(&points[3 * i], &r.data, 0, 1e-7, warm && i > 0, 1, out, at);
                ours[2 * i] = at[0];
                ours[2 * i + 1] = at[1];
            }
        },
        [&] {
            // Prepared once for the surface (its search grid), as our
            // inversion context and caches are: each warm query is a Perform;
            // a cold one makes its grid first.
            double u0, u1, v0, v1;
            surface->Bounds(u0, u1, v0, v1);
            GeomAPI_ProjectPointOnSurf proj;
            if (!warm) proj.Init(surface, u0, u1, v0, v1);
            gp_Pnt2d at(uv[0], uv[1]);
            for (int i = 0; i < n; ++i) {
                const gp_Pnt P(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
                if (cold) proj.Init(surface, u0, u1, v0, v1);
                if (warm) {
                    at = analysis->NextValueOfUV(at, P, 1e-7);
                } else {
                    proj.Perform(P);
                    if (proj.NbPoints() > 0) {
                        double u = 0.0, v = 0.0;
                        proj.LowerDistanceParameters(u, v);
                        at.SetCoord(u, v);
                    }
                }
                theirs[2 * i] = at.X();
                theirs[2 * i + 1] = at.Y();
            }
        });
    for (int i = 0; i < 2 * n; ++i) {
        diff = std::max(diff, std::fabs(ours[i] - theirs[i]));
        sink += ours[i];
    }
    benchmark::DoNotOptimize(sink);
    state.counters["max_uv_diff"] = diff;
    free_psurface(&ps);
}

}  // namespace

BENCHMARK(BM_curve_eval)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->ArgNames({"rational", "derivs", "cached"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_surface_eval)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->ArgNames({"rational", "derivs", "cached"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_curve_projection)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"rational", "cold"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_surface_inversion)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->ArgNames({"rational", "mode"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_MAIN();
