// Point inversions per second: 100,000 points near a bicubic 50 x 50
// psurface inverted cold (no start value) and warm (points along iso lines,
// each started from the previous point's (u, v)), and the same on a torus,
// on surfaces of revolution of an arc and of a uniform B-spline, and on a
// tabulated cylinder of that B-spline. Each run reports the success rate and the
// largest error of the distance found against the known offset of the
// points from the surface.
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"

#include <benchmark/benchmark.h>

#include "bench/bench_surfaces.h"

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int POINTS = 100000;
const double PI = 3.14159265358979323846;

struct Record {
    Gco_entity_header header{};
    Gco_data data{};
    Record(int type, void *entity)
    {
        header.entity_type = static_cast<signed char>(type);
        data.header = &header;
        data.entity = entity;
    }
};

// The curve (which is freed) turned about the z axis through a whole turn.
Gco_srevolution *turn_about_z(int gen_type, void *curve)
{
    Gco_string *axis = create_string(302, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 304);
    void *address = curve;
    Gco_generator *g = create_generator(GCO_CREATE_GENERATOR, gen_type, &address);
    Gco_srevolution *sr = create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, 2 * PI, &axis, &g);
    free_generator_curve(gen_type, &curve);
    free_string(&axis);
    free_generator(&g);
    return sr;
}

// A quarter arc of radius 2 about (5, 0, 0) in the xz plane, turned about z.
Gco_srevolution *make_srevolution()
{
    const double orient[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    const double vertex[3] = {5, 0, 0};
    return turn_about_z(GCO_CONIC, create_conic(200, vertex, 2.0, -PI / 2, PI / 2, orient));
}

// A wavy profile turned about z, or swept along z, as a uniform cubic
// B-spline ('s', eight poles, u 0 .. 5).
Gco_pcurve *make_wavy_spline()
{
    double poles[8 * 4];
    for (int i = 0; i < 8; ++i) {
        const double p[4] = {4.0 + 0.8 * std::sin(0.9 * i), 0.0, double(i), 1.0};
        for (int c = 0; c < 4; ++c) poles[4 * i + c] = p[c];
    }
    return create_pcurve(GCO_CREATE_PCURVE_S, 3, 8, poles);
}

Gco_tcylinder *make_spline_tcylinder()
{
    Gco_pcurve *spline = make_wavy_spline();
    Gco_string *directrix = create_string(302, 0.0, 0.0, 0.0, 0.0, 3.0, 0.0, 304);
    Gco_tcylinder *tc =
        create_tcylinder(GCO_CREATE_TCYLINDER, 0.0, 1.0, GCO_STRING, &directrix, GCO_PCURVE, &spline);
    free_pcurve(&spline);
    free_string(&directrix);
    return tc;
}

// Points at the given (u, v) moved off the surface along the unit normal by
// up to 0.1; offsets keep the foot at (u, v) for these curvatures.
struct Samples {
    std::vector<double> points, offsets, uv;
};

Samples make_samples(Gco_data *record, const std::vector<double> &uv, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> off(0.0, 0.1);
    Samples s;
    s.uv = uv;
    const int n = static_cast<int>(uv.size() / 2);
    for (int i = 0; i < n; ++i) {
        double f[9], normal[3];
        eval_surface_derivs(record, 0, 1, &uv[2 * i], f);
        const double o = off(random);
        if (get_surface_normal(record, 0, &uv[2 * i], normal) != 0) normal[0] = normal[1] = normal[2] = 0.0;
        s.points.insert(s.points.end(), {f[0] + o * normal[0], f[1] + o * normal[1], f[2] + o * normal[2]});
        s.offsets.push_back(o);
    }
    return s;
}

// Parameters along lines of constant v (rows), u increasing in each.
std::vector<double> iso_line_params(double u0, double u1, double v0, double v1, int lines)
{
    std::vector<double> uv;
    const int per_line = POINTS / lines;
    for (int l = 0; l < lines; ++l) {
        const double v = v0 + (v1 - v0) * (l + 0.5) / lines;
        for (int i = 0; i < per_line; ++i) uv.insert(uv.end(), {u0 + (u1 - u0) * (i + 0.5) / per_line, v});
    }
    return uv;
}

std::vector<double> random_params(double u0, double u1, double v0, double v1, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> ru(u0, u1), rv(v0, v1);
    std::vector<double> uv;
    for (int i = 0; i < POINTS; ++i) uv.insert(uv.end(), {ru(random), rv(random)});
    return uv;
}

void run_inversions(benchmark::State &state, Gco_data *record, const Samples &s, bool warm)
{
    const int n = static_cast<int>(s.offsets.size());
    int ok = 0;
    double worst = 0.0;
    for (auto _ : state) {
        ok = 0;
        worst = 0.0;
        double uv[2] = {s.uv[0], s.uv[1]};
        for (int i = 0; i < n; ++i) {
            double out[9];
            const double *P = &s.points[3 * i];
            if (!warm) uv[0] = uv[1] = 0.0;
            const int start = warm && i > 0 ? 1 : 0;
            if (project_point_to_surface(P, record, 0, 1e-6, start, 1, out, uv) != 0) continue;
            ++ok;
            const double d = std::sqrt((out[0] - P[0]) * (out[0] - P[0]) + (out[1] - P[1]) * (out[1] - P[1]) +
                                       (out[2] - P[2]) * (out[2] - P[2]));
            worst = std::fmax(worst, std::fabs(d - s.offsets[i]));
        }
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["success_rate"] = double(ok) / n;
    state.counters["max_distance_error"] = worst;
}

// Inverts the points near the surface at the parameters uv (warm or cold)
// and frees the surface.
template <typename Surface>
void run_surface(benchmark::State &state, int type, Surface *surface, void (*release)(Surface **),
                 const std::vector<double> &uv, unsigned sample_seed, bool warm)
{
    Record r(type, surface);
    run_inversions(state, &r.data, make_samples(&r.data, uv, sample_seed), warm);
    release(&surface);
}

void BM_psurface_cold(benchmark::State &state)
{
    run_surface(state, GCO_PSURFACE, make_bench_psurface(), free_psurface, random_params(0.2, 46.8, 0.2, 46.8, 3), 4,
                false);
}

void BM_psurface_warm(benchmark::State &state)
{
    run_surface(state, GCO_PSURFACE, make_bench_psurface(), free_psurface, iso_line_params(0.0, 47.0, 0.0, 47.0, 100),
                5, true);
}

void BM_torus(benchmark::State &state)
{
    Gco_torus torus{GCO_TORUS, 5.0, 1.5, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    Record r(GCO_TORUS, &torus);
    const Samples s = make_samples(&r.data, random_params(0.0, 2 * PI, 0.0, 2 * PI, 6), 7);
    run_inversions(state, &r.data, s, false);
}

void BM_srevolution_warm(benchmark::State &state)
{
    run_surface(state, GCO_SREVOLUTION, make_srevolution(), free_srevolution, iso_line_params(-1.4, 1.4, 0.1, 6.1, 100),
                8, true);
}

void BM_srevolution_cold(benchmark::State &state)
{
    run_surface(state, GCO_SREVOLUTION, make_srevolution(), free_srevolution, random_params(-1.4, 1.4, 0.1, 6.1, 9),
                10, false);
}

// Surfaces whose generator is a uniform B-spline: its knot spans bound the
// steps of the iteration.
void BM_spline_srevolution(benchmark::State &state)
{
    const bool warm = state.range(0) == 1;
    run_surface(state, GCO_SREVOLUTION, turn_about_z(GCO_PCURVE, make_wavy_spline()), free_srevolution,
                warm ? iso_line_params(0.1, 4.9, 0.1, 6.1, 100) : random_params(0.1, 4.9, 0.1, 6.1, 12),
                warm ? 11 : 13, warm);
}

void BM_spline_tcylinder_warm(benchmark::State &state)
{
    run_surface(state, GCO_TCYLINDER, make_spline_tcylinder(), free_tcylinder,
                iso_line_params(0.1, 4.9, 0.05, 0.95, 100), 14, true);
}

}  // namespace

BENCHMARK(BM_psurface_cold)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_psurface_warm)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_torus)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_srevolution_warm)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_srevolution_cold)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_spline_srevolution)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_spline_tcylinder_warm)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
