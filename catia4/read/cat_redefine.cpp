// Redefinition of a primitive's psurface as a C1 piecewise bicubic NURBS
// surface through a grid of its points: boundary parameters spaced by
// chord length (uniformly along a collapsed boundary), the grid points where
// the straight parameter lines between opposite boundary parameters cross,
// and a control net of two-by-two blocks per grid point built from estimated
// tangents, over knot vectors with double interior knots.
//
// Work arrays are sized once per surface; the grid is evaluated one row per
// evaluation call. Span counts come from the file: a grid too large to hold
// refuses the redefinition and leaves the surface as it was.
#include "catia4/read/cat_surface_prims.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "gco/gco.h"
#include "gco/vector.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// The control net's points at most: 2(a + 1) x 2(b + 1). A psurface counts
// its rows and columns in 16 bits; beyond this the work arrays would run to
// hundreds of megabytes for a file's two 16-bit words.
constexpr long long MAX_NET_POINTS = 1LL << 22;

template <class T>
std::unique_ptr<T[]> try_alloc(size_t n)
{
    return std::unique_ptr<T[]>(new (std::nothrow) T[n]);
}

// ---- boundary parameters -------------------------------------------------------------------------

// One boundary: n spans between lo and hi of the running parameter, the
// other parameter fixed. Fills list[0 .. n] and the mean span length; a
// collapsed boundary is spaced by the sample step (one fifth of a span).
int boundary_params(Gco_data *gco_data, int id, bool runs_in_u, double fixed, double lo, double hi, int n,
                    bool collapsed, double *list, double *span, double *uv, double *points, double *length)
{
    const int samples = 5 * n;
    const double step = (hi - lo) / samples;
    if (collapsed) {
        for (int k = 0; k < n; ++k) list[k] = lo + k * step;
        list[n] = hi;
        *span = 0.0;
        return 0;
    }
    // Sample parameters by repeated addition, as the search below steps them.
    double t = lo;
    for (int s = 0; s <= samples; ++s) {
        uv[2 * s] = runs_in_u ? t : fixed;
        uv[2 * s + 1] = runs_in_u ? fixed : t;
        t += step;
    }
    if (eval_surface_points(gco_data, id, samples + 1, uv, points) != 0) return -1;
    length[0] = 0.0;
    for (int s = 1; s <= samples; ++s) {
        double d = 0.0;
        vec3_distance(points + 3 * (s - 1), points + 3 * s, &d);
        length[s] = length[s - 1] + d;
    }
    *span = length[samples] / n;
    // A boundary of no length that was not reported collapsed leaves the
    // search below without a match: refuse rather than guess.
    if (!(*span > 0.0) || !std::isfinite(*span)) return -1;
    list[0] = lo;
    double target = 0.0;
    int s = 1;
    for (int j = 1; j < n; ++j) {
        target += *span;
        while (s <= samples && !(length[s] > target)) ++s;
        if (s > samples) return -1;
        const double u0 = runs_in_u ? uv[2 * (s - 1)] : uv[2 * (s - 1) + 1];
        const double u1 = runs_in_u ? uv[2 * s] : uv[2 * s + 1];
        list[j] = u0 + (target - length[s - 1]) / (length[s] - length[s - 1]) * (u1 - u0);
    }
    list[n] = hi;
    return 0;
}

// ---- control net helpers -------------------------------------------------------------------------

struct Net_view {
    int a, b;
    const double *grid;
    double *net;
    const double *P(int i, int k) const { return grid + 3 * (static_cast<size_t>(i) * (a + 1) + k); }
    double *Q(int r, int c) const { return net + 4 * (static_cast<size_t>(r) * 2 * (a + 1) + c); }
};

// D scaled to s: D s / (3 |D|), or D s / 3 for a (nearly) zero D.
void scale_to(const double d[3], double s, double out[3])
{
    const double len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const double f = len2 > 1e-6 ? s / (3.0 * std::sqrt(len2)) : s / 3.0;
    for (int c = 0; c < 3; ++c) out[c] = d[c] * f;
}

// (4 P1 - 3 P0 - P2) scaled by half (the one-sided tangent).
void one_sided(const double *p0, const double *p1, const double *p2, double half, double out[3])
{
    for (int c = 0; c < 3; ++c) out[c] = (4.0 * p1[c] - 3.0 * p0[c] - p2[c]) * half;
}

void difference(const double *p, const double *q, double out[3])
{
    for (int c = 0; c < 3; ++c) out[c] = p[c] - q[c];
}

// Q = P + fu Tu + fv Tv.
void put(double *q, const double *p, double fu, const double tu[3], double fv, const double tv[3])
{
    for (int c = 0; c < 3; ++c) q[c] = p[c] + fu * tu[c] + fv * tv[c];
}

double su_at(int b, int i, const double spans[4])
{
    return ((b - i) * spans[0] + i * spans[2]) / b;
}

double sv_at(int a, int k, const double spans[4])
{
    return ((a - k) * spans[1] + k * spans[3]) / a;
}

}  // namespace

// ---- boundary analysis -------------------------------------------------------------------------

int util_redefine_surf(Gco_data *gco_data, int id, int a, int b, double *bottom, double *left, double *top,
                       double *right, double spans[4])
{
    if (!gco_data || id < 0 || !gco_data[id].header || gco_data[id].header->entity_type != GCO_PSURFACE ||
        !gco_data[id].entity || a < 1 || b < 1)
        return -1;
    auto *ps = static_cast<Gco_psurface *>(gco_data[id].entity);
    const double units = translator_options.units > 0.0 ? translator_options.units : 1.0;
    int udegen = 0, vdegen = 0;
    double box[4] = {0, 0, 0, 0};
    check_psurface_degenerate(ps, 0.001 / units, &udegen, &vdegen, box);
    print_progress_info("util_redefine_surf udegen %d vdegen %d\n", udegen, vdegen);
    print_progress_info("uvexts %f %f %f %f\n", box[0], box[1], box[2], box[3]);
    const double umin = box[0], vmin = box[1], umax = box[2], vmax = box[3];
    const int m = 5 * std::max(a, b) + 1;
    auto uv = try_alloc<double>(2 * static_cast<size_t>(m));
    auto points = try_alloc<double>(3 * static_cast<size_t>(m));
    auto length = try_alloc<double>(static_cast<size_t>(m));
    if (!uv || !points || !length) return -1;

    const bool bottom_collapsed = vdegen == 1 || vdegen == 3, top_collapsed = vdegen == 2 || vdegen == 3;
    const bool left_collapsed = udegen == 1 || udegen == 3, right_collapsed = udegen == 2 || udegen == 3;
    if (bottom_collapsed) print_progress_info("u_min boundary is degenerate\n");
    if (boundary_params(gco_data, id, true, vmin, umin, umax, a, bottom_collapsed, bottom, &spans[0], uv.get(),
                        points.get(), length.get()) != 0)
        return -1;
    if (top_collapsed) print_progress_info("u_max boundary is degenerate\n");
    if (boundary_params(gco_data, id, true, vmax, umin, umax, a, top_collapsed, top, &spans[2], uv.get(),
                        points.get(), length.get()) != 0)
        return -1;
    if (left_collapsed) print_progress_info("v_min boundary is degenerate\n");
    if (boundary_params(gco_data, id, false, umin, vmin, vmax, b, left_collapsed, left, &spans[1], uv.get(),
                        points.get(), length.get()) != 0)
        return -1;
    if (right_collapsed) print_progress_info("v_max boundary is degenerate\n");
    if (boundary_params(gco_data, id, false, umax, vmin, vmax, b, right_collapsed, right, &spans[3], uv.get(),
                        points.get(), length.get()) != 0)
        return -1;
    return 0;
}

// ---- the grid ------------------------------------------------------------------------------------------

int eval_redefine_grid(Gco_data *gco_data, int id, int a, int b, const double *bottom, const double *left,
                       const double *top, const double *right, double *grid)
{
    const double u_range = bottom[a] - bottom[0], v_range = left[b] - left[0];
    if (!(std::fabs(u_range) > 0.0) || !(std::fabs(v_range) > 0.0)) return -1;
    auto uv = try_alloc<double>(2 * static_cast<size_t>(a + 1));
    if (!uv) return -1;
    const double umin = bottom[0], vmin = left[0];
    for (int i = 0; i <= b; ++i) {
        const double g = (right[i] - left[i]) / v_range;
        const double t = (left[i] - vmin) / v_range;
        for (int k = 0; k <= a; ++k) {
            // Crossing of the parameter line bottom[k] .. top[k] with
            // left[i] .. right[i]. The closed form u = (bottom + f left) / d,
            // v = (left + g bottom) / d holds on the unit box only: on
            // [0, 2] x [0, 1] it misses the crossing, and on a box away from
            // 0 it leaves the box. It is taken on the box scaled to the unit
            // square, where the two lines keep their fractions f and g.
            const double f = (top[k] - bottom[k]) / u_range;
            const double d = 1.0 - f * g;
            if (d == 0.0) return -1;
            const double s = (bottom[k] - umin) / u_range;
            uv[2 * k] = umin + u_range * (s + f * t) / d;
            uv[2 * k + 1] = vmin + v_range * (t + g * s) / d;
        }
        if (eval_surface_points(gco_data, id, a + 1, uv.get(), grid + 3 * static_cast<size_t>(i) * (a + 1)) != 0)
            return -1;
    }
    return 0;
}

// ---- the control net -----------------------------------------------------------------------------------

void redefine_corner_points(int a, int b, const double *grid, const double spans[4], double *net)
{
    const Net_view v{a, b, grid, net};
    struct Corner {
        int i, k, di, dk;    // grid corner and the inward steps
        int r0, r1, c0, c1;  // its own row and column, and the inner ones
        double su, sv;
    };
    const Corner corners[4] = {
        {0, 0, 1, 1, 0, 1, 0, 1, spans[0], spans[1]},
        {0, a, 1, -1, 0, 1, 2 * a + 1, 2 * a, spans[0], spans[3]},
        {b, 0, -1, 1, 2 * b + 1, 2 * b, 0, 1, spans[2], spans[1]},
        {b, a, -1, -1, 2 * b + 1, 2 * b, 2 * a + 1, 2 * a, spans[2], spans[3]},
    };
    for (const Corner &c : corners) {
        const double *p = v.P(c.i, c.k);
        double du[3], dv[3], tu[3], tv[3];
        one_sided(p, v.P(c.i, c.k + c.dk), v.P(c.i, c.k + 2 * c.dk), 0.5, du);
        one_sided(p, v.P(c.i + c.di, c.k), v.P(c.i + 2 * c.di, c.k), 0.5, dv);
        scale_to(du, c.su, tu);
        scale_to(dv, c.sv, tv);
        put(v.Q(c.r0, c.c0), p, 0, tu, 0, tv);
        put(v.Q(c.r0, c.c1), p, 1, tu, 0, tv);
        put(v.Q(c.r1, c.c0), p, 0, tu, 1, tv);
        put(v.Q(c.r1, c.c1), p, 1, tu, 1, tv);
    }
}

void redefine_edge_points(int a, int b, const double *grid, const double spans[4], double *net)
{
    const Net_view v{a, b, grid, net};
    for (int k = 1; k < a; ++k) {
        const double sv = sv_at(a, k, spans);
        for (int side = 0; side < 2; ++side) {
            // Bottom (row 0, inward +1) and top (row b, inward -1).
            const int i = side == 0 ? 0 : b, di = side == 0 ? 1 : -1;
            const int r_edge = side == 0 ? 0 : 2 * b + 1, r_in = side == 0 ? 1 : 2 * b;
            const double *p = v.P(i, k);
            double du[3], dv[3], tu[3], tv[3];
            difference(v.P(i, k + 1), v.P(i, k - 1), du);
            one_sided(p, v.P(i + di, k), v.P(i + 2 * di, k), 0.5, dv);
            scale_to(du, spans[side == 0 ? 0 : 2], tu);
            scale_to(dv, sv, tv);
            put(v.Q(r_edge, 2 * k), p, -1, tu, 0, tv);
            put(v.Q(r_edge, 2 * k + 1), p, 1, tu, 0, tv);
            put(v.Q(r_in, 2 * k), p, -1, tu, 1, tv);
            put(v.Q(r_in, 2 * k + 1), p, 1, tu, 1, tv);
        }
    }
    for (int i = 1; i < b; ++i) {
        const double su = su_at(b, i, spans);
        for (int side = 0; side < 2; ++side) {
            // Left (column 0, inward +1) and right (column a, inward -1); the
            // across difference is not halved, which only moves the 1e-6 test.
            const int k = side == 0 ? 0 : a, dk = side == 0 ? 1 : -1;
            const int c_edge = side == 0 ? 0 : 2 * a + 1, c_in = side == 0 ? 1 : 2 * a;
            const double *p = v.P(i, k);
            double du[3], dv[3], tu[3], tv[3];
            one_sided(p, v.P(i, k + dk), v.P(i, k + 2 * dk), 1.0, du);
            difference(v.P(i + 1, k), v.P(i - 1, k), dv);
            scale_to(du, su, tu);
            scale_to(dv, spans[side == 0 ? 1 : 3], tv);
            put(v.Q(2 * i, c_edge), p, 0, tu, -1, tv);
            put(v.Q(2 * i, c_in), p, 1, tu, -1, tv);
            put(v.Q(2 * i + 1, c_edge), p, 0, tu, 1, tv);
            put(v.Q(2 * i + 1, c_in), p, 1, tu, 1, tv);
        }
    }
}

void redefine_interior_points(int a, int b, const double *grid, const double spans[4], double *net)
{
    const Net_view v{a, b, grid, net};
    for (int i = 1; i < b; ++i) {
        const double su = su_at(b, i, spans);
        const double dsu = (su_at(b, i + 1, spans) - su_at(b, i - 1, spans)) / 2.0;
        for (int k = 1; k < a; ++k) {
            const double sv = sv_at(a, k, spans);
            const double dsv = (sv_at(a, k + 1, spans) - sv_at(a, k - 1, spans)) / 2.0;
            const double *p = v.P(i, k);
            double du[3], dv[3], tu[3], tv[3];
            difference(v.P(i, k + 1), v.P(i, k - 1), du);
            difference(v.P(i + 1, k), v.P(i - 1, k), dv);
            scale_to(du, 1.0, tu);
            scale_to(dv, 1.0, tv);
            put(v.Q(2 * i, 2 * k), p, -(su - dsu), tu, -(sv - dsv), tv);
            put(v.Q(2 * i, 2 * k + 1), p, su - dsu, tu, -(sv + dsv), tv);
            put(v.Q(2 * i + 1, 2 * k), p, -(su + dsu), tu, sv - dsv, tv);
            put(v.Q(2 * i + 1, 2 * k + 1), p, su + dsu, tu, sv + dsv, tv);
        }
    }
}

int redefine_control_points(int a, int b, const double *grid, const double spans[4], double *net)
{
    redefine_corner_points(a, b, grid, spans, net);
    redefine_edge_points(a, b, grid, spans, net);
    redefine_interior_points(a, b, grid, spans, net);
    const size_t n = 4 * static_cast<size_t>(a + 1) * (b + 1);
    for (size_t p = 0; p < n; ++p) net[4 * p + 3] = 1.0;
    return 0;
}

// ---- the driver ----------------------------------------------------------------------------------------

int redefine_psurface(Gco_data *gco_data, int id, int a, int b)
{
    a = std::max(a, 3);
    b = std::max(b, 3);
    const long long cols = 2LL * (a + 1), rows = 2LL * (b + 1);
    if (cols > SHRT_MAX || rows > SHRT_MAX || cols * rows > MAX_NET_POINTS) {
        print_progress_info("Surface redefinition of %d x %d spans not possible\n", a, b);
        return -1;
    }
    const size_t m = static_cast<size_t>(std::max(a, b)) + 1;
    auto bottom = try_alloc<double>(m), left = try_alloc<double>(m), top = try_alloc<double>(m),
         right = try_alloc<double>(m);
    if (!bottom || !left || !top || !right) return -1;
    double spans[4] = {0, 0, 0, 0};
    if (util_redefine_surf(gco_data, id, a, b, bottom.get(), left.get(), top.get(), right.get(), spans) != 0)
        return -1;
    auto grid = try_alloc<double>(3 * static_cast<size_t>(a + 1) * (b + 1));
    if (!grid) return -1;
    if (eval_redefine_grid(gco_data, id, a, b, bottom.get(), left.get(), top.get(), right.get(), grid.get()) != 0)
        return -1;
    bottom.reset();
    left.reset();
    top.reset();
    right.reset();
    print_progress_debug("Generating control points\n");
    auto net = try_alloc<double>(4 * static_cast<size_t>(cols * rows));
    auto uknots = try_alloc<double>(static_cast<size_t>(2 * a + 4));
    auto vknots = try_alloc<double>(static_cast<size_t>(2 * b + 4));
    if (!net || !uknots || !vknots) return -1;
    redefine_control_points(a, b, grid.get(), spans, net.get());
    // 0, 0, 0, 1, 1, 2, 2, ..., n - 1, n - 1, n, n, n: double interior knots.
    auto knots = [](double *k, int n) {
        k[0] = k[1] = k[2] = 0.0;
        for (int j = 1; j < n; ++j) k[2 * j + 1] = k[2 * j + 2] = j;
        k[2 * n + 1] = k[2 * n + 2] = k[2 * n + 3] = n;
    };
    knots(uknots.get(), a);
    knots(vknots.get(), b);
    const double origin[3] = {0.0, 0.0, 0.0};
    Gco_psurface *made = create_psurface(GCO_CREATE_PSURFACE_N, 3, 3, static_cast<int>(cols), static_cast<int>(rows),
                                         net.get(), 0.0, uknots.get(), vknots.get(), origin, 0, 0, 0, 0, 0, 0, 0);
    if (made) {
        auto *old = static_cast<Gco_psurface *>(gco_data[id].entity);
        free_psurface(&old);
        gco_data[id].entity = made;
    }
    return 0;
}
