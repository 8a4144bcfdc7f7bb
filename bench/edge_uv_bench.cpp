// The uv curves of face edges as the face edge data builds them: 100 circle
// and ellipse edges on cylinders and cones through
// make_edge_uv_curve_fixed_tol, and 100 pcurve edges of 20 spans on a
// bicubic psurface (one crossing its C0 knot line) through
// make_pcurve_edge_uv_curve. Reports the median time per edge with the
// surface projections and uv fits made per edge beside it; the two are
// counted by wrapping the calls at link time.
#include "brep/edge_uv.h"
#include "tests/support/brep_builders.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

// The wrappers below have the fixed signatures of the functions they replace and cannot be handed
// a counter, so the counts live at namespace scope. run() clears them before its loop and reads
// them after it.
long projections = 0;
long fits = 0;

}  // namespace

// Link-time wrappers (-Wl,--wrap) of the projection and the two fits.
extern "C" {
// With --wrap the linker sends undefined references to the symbol to the __wrap_ function and
// resolves __real_ to the original. The names are the mangled C++ ones, and extern "C" keeps them
// from being mangled a second time. They encode the parameter types, so a changed signature needs
// new names here and in the link options. Calls from the object file that defines the function are
// not undefined references and go uncounted.
int __real__Z24project_point_to_surfacePKdP8Gco_dataidiiPdS3_(const double *, Gco_data *, int, double, int, int,
                                                             double *, double *);
int __wrap__Z24project_point_to_surfacePKdP8Gco_dataidiiPdS3_(const double *p, Gco_data *d, int id, double tol,
                                                             int start, int closure, double *out, double *uv)
{
    // Counted before the call, so projections that fail are included.
    ++projections;
    return __real__Z24project_point_to_surfacePKdP8Gco_dataidiiPdS3_(p, d, id, tol, start, closure, out, uv);
}
int __real__Z21fit_uv_cubic_segmentsPKdS0_S0_S0_S0_iidiiPP10Gco_pcurvePi(const double *, const double *,
                                                                       const double *, const double *,
                                                                       const double *, int, int, double, int, int,
                                                                       Gco_pcurve **, int *);
int __wrap__Z21fit_uv_cubic_segmentsPKdS0_S0_S0_S0_iidiiPP10Gco_pcurvePi(const double *a, const double *b,
                                                                       const double *c, const double *d,
                                                                       const double *e, int n, int k, double tol,
                                                                       int gap, int pass, Gco_pcurve **out,
                                                                       int *flags)
{
    ++fits;
    return __real__Z21fit_uv_cubic_segmentsPKdS0_S0_S0_S0_iidiiPP10Gco_pcurvePi(a, b, c, d, e, n, k, tol, gap, pass,
                                                                              out, flags);
}
int __real__Z24fit_uv_cubic_segments_3dP8Gco_dataiiPKdS2_S2_S2_S2_iidiiPP10Gco_pcurvePi(
    Gco_data *, int, int, const double *, const double *, const double *, const double *, const double *, int, int,
    double, int, int, Gco_pcurve **, int *);
int __wrap__Z24fit_uv_cubic_segments_3dP8Gco_dataiiPKdS2_S2_S2_S2_iidiiPP10Gco_pcurvePi(
    Gco_data *g, int s, int cv, const double *a, const double *b, const double *c, const double *d, const double *e,
    int n, int k, double tol, int gap, int pass, Gco_pcurve **out, int *flags)
{
    // Both fit functions raise the same counter, so fits_per_edge is their sum.
    ++fits;
    return __real__Z24fit_uv_cubic_segments_3dP8Gco_dataiiPKdS2_S2_S2_S2_iidiiPP10Gco_pcurvePi(
        g, s, cv, a, b, c, d, e, n, k, tol, gap, pass, out, flags);
}
}

namespace {

const double PI = std::acos(-1.0);

// Both members are the integers returned by the Test_block helpers, and are passed to the
// generators together with the block's data.
struct Edge {
    int surface, curve;
};

// 50 ellipses of inclined planes and 25 circles on cylinders, 25 circles on cones.
void conic_edges(Test_block &b, std::vector<Edge> &edges)
{
    const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    for (int i = 0; i < 50; ++i) {
        // The tilt runs from 0.2 to 1.18 radians, short of a right angle, so the cosine in the
        // major radius below stays well above zero.
        const double r = 1.0 + 0.1 * (i % 5), tilt = 0.2 + 0.02 * i;
        const int cyl = add_cylinder_surface(b, r);
        const double major[3] = {std::cos(tilt), 0.0, std::sin(tilt)};
        // The arcs span 1.0 to 5.9 radians, so none closes, and many start at a negative parameter
        // and pass through zero. For i = 8 the arc runs from -0.5 to 1.3.
        const double start = -0.5 * (i % 7), end = start + 1.0 + 0.1 * i;
        // The major radius r / cos(tilt) along the tilted axis projects to r along x, and the
        // minor radius is r along y. The ellipse is thus x = r cos t, y = r sin t, which keeps it
        // at distance r from the z axis.
        edges.push_back({cyl, add_ellipse_curve(b, O, major, Y, r / std::cos(tilt), r, start, end)});
    }
    for (int i = 0; i < 25; ++i) {
        const double r = 0.5 + 0.1 * i;
        const int cyl = add_cylinder_surface(b, r);
        const double c[3] = {0.0, 0.0, 0.1 * i};
        edges.push_back({cyl, add_arc_curve(b, c, X, Y, r, 0.1 * i, 0.1 * i + 2.0)});
    }
    for (int i = 0; i < 25; ++i) {
        // Here u is the distance along the slanted side and a the half angle, so the circle lies
        // at height u cos(a) with radius 1 + u sin(a). For i = 0 that is a height of about 0.49
        // and a radius of about 1.10. These circles are full turns, unlike the arcs above.
        const double a = 0.2 + 0.02 * i, u = 0.5 + 0.05 * i;
        const int cone = add_cone_surface(b, 1.0, a);
        const double c[3] = {0.0, 0.0, u * std::cos(a)};
        edges.push_back({cone, add_arc_curve(b, c, X, Y, 1.0 + u * std::sin(a), 0.0, 2 * PI)});
    }
}

void pcurve_edges(Test_block &b, std::vector<Edge> &edges)
{
    const int patch = add_creased_psurface(b);
    for (int i = 0; i < 100; ++i) {
        const double f = 0.008 * i;
        const bool cross = i == 0;
        // Only curve 0 passes from one side of the crease to the other, from u = 0.1 to 1.9. Odd
        // curves run from 0.05 to 0.9 and even ones from 1.05 to 1.9, so each stays on one side.
        // The offset f spreads the curves in v, up to 0.892 at the last end point.
        const double u0 = cross ? 0.1 : (i % 2 ? 0.05 : 1.05), u1 = cross ? 1.9 : u0 + 0.85;
        const double uv0[2] = {u0, 0.05 + f}, uv1[2] = {u1, 0.1 + f};
        edges.push_back({patch, add_pcurve_on_creased_psurface(b, uv0, uv1, 20)});
    }
}

// Times every edge on its own and derives the counters from the totals over all passes. The edge
// list must not be empty, because the median is read straight out of the collected times.
template <typename Generator> void run(benchmark::State &state, const std::vector<Edge> &edges, Test_block &b,
                                       Generator generate)
{
    std::vector<double> times;
    long edges_done = 0, failed = 0;
    // The counts outlive a single run, and the library may call a benchmark several times while it
    // settles the number of iterations, so they start from zero here.
    projections = fits = 0;
    for (auto _ : state) {
        for (const Edge &e : edges) {
            Gco_pcurve *uv = nullptr;
            double ends[6];
            // The clock is read around the generator alone. Freeing the curve and storing the time
            // stay out of the median, though the library's own reported time includes them.
            const auto t0 = std::chrono::steady_clock::now();
            const int r = generate(b.data(), e.surface, e.curve, 1, ends, &uv);
            const auto t1 = std::chrono::steady_clock::now();
            times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            if (r != 0) ++failed;
            free_pcurve(&uv);
            ++edges_done;
        }
    }
    // Only the middle element has to be in its sorted place, so a full sort is not needed. With an
    // even count this takes the upper of the two middle values: index 50 of 100 times.
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    state.counters["median_us_per_edge"] = times[times.size() / 2];
    state.counters["projections_per_edge"] = double(projections) / edges_done;
    state.counters["fits_per_edge"] = double(fits) / edges_done;
    // Failures add up over all passes, and edges_done / edges.size() is the number of passes. With
    // 100 edges, 300 done and 6 failures, that gives 3 passes and 2 failed edges per pass.
    state.counters["failed_edges"] = double(failed) / (edges_done / edges.size());
}

// The block and its edges are built anew for each run, before the timed loop, and the block lives
// until run() returns because the edges refer into it.
template <typename Builder, typename Generator> void run_on(benchmark::State &state, Builder build,
                                                           Generator generate)
{
    Test_block b;
    std::vector<Edge> edges;
    build(b, edges);
    run(state, edges, b, generate);
}

void BM_conic_edges_fixed_tol(benchmark::State &state) { run_on(state, conic_edges, make_edge_uv_curve_fixed_tol); }
BENCHMARK(BM_conic_edges_fixed_tol)->Unit(benchmark::kMillisecond);

void BM_pcurve_edges(benchmark::State &state) { run_on(state, pcurve_edges, make_pcurve_edge_uv_curve); }
BENCHMARK(BM_pcurve_edges)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
