// Start values for the psurface inversion when its corner search finds
// nothing: the table of distinct knots and iso-curves cached on the
// psurface, the search over those iso-curves, the estimate from the control
// net, and the restart from a 3 x 3 grid of iso-curves when the Newton
// iteration fails. The table is built on first use and kept until the
// surface changes; nothing else here keeps state.
#include "geometry/surface_query.h"

#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/curves.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query_internal.h"
#include "gco/vector.h"
#include "runtime/options.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

using namespace surface_query;

// ---- the segment table ----------------------------------------------------------------------------

namespace {

// Distinct knot values and multiplicities of one direction.
int direction_distinct_knots(const Gco_psurface *ps, bool along_u, int *n, double **values, int **mults)
{
    const int p = along_u ? ps->degree_u : ps->degree_v;
    const int count = along_u ? ps->ncols : ps->nrows;
    if (ps->type == 'n') {
        const double *K = along_u ? ps->uknots : ps->vknots;
        if (!K) return -1;
        compress_knot_vector_fixed_tol(K, count + p - 1, n, values, mults);
        return *n > 0 ? 0 : -1;
    }
    return make_uniform_distinct_knots(p, count, n, values, mults);
}

// The iso parameters of a direction from its distinct values: both ends
// moved 0.1 % of their span inward, and with midpoints the middle of every
// span between them. A new array of *count values, or null.
double *make_iso_params(const double *d, int n, bool midpoints, int *count)
{
    double *moved = static_cast<double *>(std::malloc(sizeof(double) * n));
    if (!moved) return nullptr;
    std::memcpy(moved, d, sizeof(double) * n);
    moved[0] = 0.999 * d[0] + 0.001 * d[1];
    moved[n - 1] = 0.999 * d[n - 1] + 0.001 * d[n - 2];
    if (!midpoints) {
        *count = n;
        return moved;
    }
    double *params = static_cast<double *>(std::malloc(sizeof(double) * (2 * n - 1)));
    if (params) {
        for (int i = 0; i < n; ++i) {
            params[2 * i] = moved[i];
            if (i + 1 < n) params[2 * i + 1] = 0.5 * (moved[i] + moved[i + 1]);
        }
        *count = 2 * n - 1;
    }
    std::free(moved);
    return params;
}

int iso_step(int n, bool midpoints)
{
    if (n < 5 || midpoints) return 1;
    if (n < 10) return 2;
    if (n < 20) return 3;
    return 4;
}

// Makes iso-curve i of a direction (1 constant u, 2 constant v) with, when
// asked, its segment data; a curve that turns enough to need more samples
// than the other direction has distinct knots makes that direction's step 1.
// The refined sample list is what counts: the breaks alone hold only the
// knots (and the split multiple ones).
int make_table_curve(Gco_psurface *ps, int direction, Gco_psurface_segment_data *sd, int i, bool with_samples,
                     int *other_step)
{
    Gco_pcurve **curves = direction == 1 ? sd->u_iso_curves : sd->v_iso_curves;
    const double *params = direction == 1 ? sd->u_iso_params : sd->v_iso_params;
    if (get_nsurface_iso_curve(ps, direction, params[i], 0, &curves[i]) != 0) return -1;
    if (with_samples && make_pcurve_segment_data(curves[i]) == 0 && curves[i]->segment_data &&
        curves[i]->segment_data->nsamples > (direction == 1 ? sd->nv : sd->nu))
        *other_step = 1;
    return 0;
}

// The main pass of one direction: curves at every step-th parameter with
// segment data, the last one without. -1 at the first failure.
int make_direction_curves(Gco_psurface *ps, int direction, Gco_psurface_segment_data *sd, int step, int *other_step)
{
    const int n = direction == 1 ? sd->u_iso_count : sd->v_iso_count;
    for (int i = 0; i < n - 1; i += step)
        if (make_table_curve(ps, direction, sd, i, true, other_step) != 0) return -1;
    return make_table_curve(ps, direction, sd, n - 1, false, other_step);
}

void fill_direction_curves(Gco_psurface *ps, int direction, Gco_psurface_segment_data *sd, int *other_step)
{
    const int n = direction == 1 ? sd->u_iso_count : sd->v_iso_count;
    Gco_pcurve **curves = direction == 1 ? sd->u_iso_curves : sd->v_iso_curves;
    for (int i = 1; i < n - 1; ++i)
        if (!curves[i]) make_table_curve(ps, direction, sd, i, true, other_step);
}

// A rational psurface's poles weighted (x w, y w, z w, w), rows in order;
// null for a polynomial one. 0, or -1 when memory runs out.
int make_psurface_weighted_poles(const Gco_psurface *ps, double **out)
{
    *out = nullptr;
    if (!(ps->rational && ps->rows && ps->ncols > 0 && ps->nrows > 0)) return 0;
    const std::size_t row = 4 * static_cast<std::size_t>(ps->ncols);
    *out = static_cast<double *>(std::malloc(sizeof(double) * row * ps->nrows));
    if (!*out) return -1;
    for (int r = 0; r < ps->nrows; ++r) make_weighted_points(ps->rows[r], ps->ncols, *out + r * row);
    return 0;
}

}  // namespace

int make_psurface_segment_data(Gco_psurface *ps)
{
    if (!ps) return -1;
    // The cell tree of a table made for it alone belongs to the same surface.
    void *cell_tree = nullptr;
    if (ps->segment_data && ps->segment_data->cells_only) std::swap(cell_tree, ps->segment_data->cell_tree);
    free_psurface_segment_data(&ps->segment_data);
    Gco_psurface_segment_data *sd =
        static_cast<Gco_psurface_segment_data *>(std::calloc(1, sizeof(Gco_psurface_segment_data)));
    if (!sd) {
        std::free(cell_tree);
        return -1;
    }
    ps->segment_data = sd;
    sd->cell_tree = cell_tree;
    auto fail = [ps]() {
        free_psurface_segment_data(&ps->segment_data);
        return -1;
    };
    if (make_psurface_weighted_poles(ps, &sd->weighted_poles) != 0) return fail();
    double *uvals = nullptr, *vvals = nullptr;
    if (direction_distinct_knots(ps, true, &sd->nu, &uvals, &sd->u_mults) != 0) return fail();
    sd->u_breaks = uvals;
    if (direction_distinct_knots(ps, false, &sd->nv, &vvals, &sd->v_mults) != 0) return fail();
    sd->v_breaks = vvals;
    // A surface without a span of length in a direction has no iso-curves there.
    if (sd->nu < 2 || sd->nv < 2) return fail();
    const bool mids = ps->rational == 1 || (sd->nu == 2 && ps->degree_u > 3) || (sd->nv == 2 && ps->degree_v > 3);
    const bool mid_u = mids && sd->nu < 5, mid_v = mids && sd->nv < 5;
    sd->u_iso_params = make_iso_params(sd->u_breaks, sd->nu, mid_u, &sd->u_iso_count);
    sd->v_iso_params = make_iso_params(sd->v_breaks, sd->nv, mid_v, &sd->v_iso_count);
    if (!sd->u_iso_params || !sd->v_iso_params) return fail();
    sd->u_iso_curves = static_cast<Gco_pcurve **>(std::calloc(sd->u_iso_count, sizeof(Gco_pcurve *)));
    sd->v_iso_curves = static_cast<Gco_pcurve **>(std::calloc(sd->v_iso_count, sizeof(Gco_pcurve *)));
    if (!sd->u_iso_curves || !sd->v_iso_curves) return fail();
    int step_u = iso_step(sd->u_iso_count, mid_u), step_v = iso_step(sd->v_iso_count, mid_v);
    if (make_direction_curves(ps, 1, sd, step_u, &step_v) != 0) return fail();
    if (make_direction_curves(ps, 2, sd, step_v, &step_u) != 0) return fail();
    // Where a curve proved to turn strongly the skipped curves are made after all.
    if (sd->u_iso_count > 1 && !sd->u_iso_curves[1] && step_u == 1) fill_direction_curves(ps, 1, sd, &step_v);
    if (sd->v_iso_count > 1 && !sd->v_iso_curves[1] && step_v == 1) fill_direction_curves(ps, 2, sd, &step_u);
    return 0;
}

// ---- the iso-curve search -------------------------------------------------------------------------

namespace {

struct Iso_search {
    const double *P;
    Gco_psurface *ps;
    int closed[2];
    double domain[4];
    double window_lo[2], window_hi[2];   // accepted foot parameters along constant-u [0: v] and constant-v [1: u] curves
    double best, second;
    double best_uv[2], second_uv[2];
    int best_dir, second_dir;
};

// The foot on an iso-curve made for the call, freed after use; false when
// the curve or the projection fails.
bool project_on_new_iso_curve(Gco_psurface *ps, int direction, double param, const double *P, double *t,
                              double *dist, double *foot)
{
    Gco_pcurve *curve = nullptr;
    if (get_nsurface_iso_curve(ps, direction, param, 0, &curve) != 0) return false;
    double f[3];
    const bool ok = project_point_to_pcurve(curve, P, 1e-4, foot ? foot : f, t, dist) == 0;
    free_pcurve(&curve);
    return ok;
}

// One pass over the table's curves of a direction (1 constant u along v,
// 2 constant v along u) with interpolation between neighbouring feet.
void iso_search_pass(Iso_search &s, int direction, const Gco_psurface_segment_data *sd)
{
    const int k = direction - 1;          // the fixed parameter's index in uv
    const int o = 1 - k;                  // the parameter along the curves
    const int n = direction == 1 ? sd->u_iso_count : sd->v_iso_count;
    Gco_pcurve *const *curves = direction == 1 ? sd->u_iso_curves : sd->v_iso_curves;
    const double *params = direction == 1 ? sd->u_iso_params : sd->v_iso_params;
    bool have_prev = false;
    double prev_foot[3] = {0, 0, 0}, prev_fixed = 0.0, prev_t = 0.0;
    for (int i = 0; i < n; ++i) {
        if (!curves[i]) continue;
        double foot[3], t, d;
        int index = -1;
        if (find_pcurve_projection_start(curves[i], s.P, 1e-4, foot, &t, &d, &index) != 0 || index < 0) {
            have_prev = false;
            continue;
        }
        const double fixed = params[i];
        if (d < s.best && t >= s.window_lo[k] && t <= s.window_hi[k]) {
            s.best = d;
            s.best_uv[k] = fixed;
            s.best_uv[o] = t;
            s.best_dir = direction;
        } else if (d < s.second) {
            s.second = d;
            s.second_uv[k] = fixed;
            s.second_uv[o] = t;
            s.second_dir = direction;
        }
        if (have_prev) {
            double e[3], w_vec[3];
            sub3(foot, prev_foot, e);
            sub3(s.P, prev_foot, w_vec);
            const double a = dot3(e, e), b = dot3(w_vec, e);
            if (b > 0.0 && b < a) {
                double cf[3], w, cd;
                project_point_to_line(prev_foot, foot, s.P, 3, cf, &w, &cd);
                if (w > 0.0 && w < 1.0 && cd < s.best) {
                    double iuv[2];
                    iuv[k] = prev_fixed + (fixed - prev_fixed) * w;
                    iuv[o] = prev_t + (t - prev_t) * w;
                    if (s.closed[o] == 1 && std::fabs(t - prev_t) > 0.5 * (s.domain[o + 2] - s.domain[o])) {
                        // The feet lie on both sides of the seam: project onto
                        // the curve between them instead of interpolating.
                        double tt, dd;
                        if (project_on_new_iso_curve(s.ps, direction, iuv[k], s.P, &tt, &dd, nullptr) &&
                            tt >= s.window_lo[k] && tt <= s.window_hi[k] && dd < s.best) {
                            s.best = dd;
                            s.best_uv[k] = iuv[k];
                            s.best_uv[o] = tt;
                        }
                    } else {
                        double q[3], dd;
                        if (eval_psurface_points(s.ps, 1, iuv, q) == 0) dd = std::sqrt(dist2(q, s.P));
                        else dd = 10.0 * s.best;
                        if (dd < s.best) {
                            s.best = dd;
                            s.best_uv[0] = iuv[0];
                            s.best_uv[1] = iuv[1];
                            s.best_dir = direction;
                        }
                    }
                }
            }
        }
        have_prev = true;
        copy3(foot, prev_foot);
        prev_fixed = fixed;
        prev_t = t;
    }
}

double acceptance_distance()
{
    const double units = translator_options.units;
    return units > 0.001 ? 0.05 / units : 0.05;
}

}  // namespace

int estimate_psurface_uv_from_iso_curves(const double *P, Gco_psurface *ps, double *u, double *v, double *distance)
{
    if (!ps) return -1;
    if (!psurface_iso_table_made(ps) && make_psurface_segment_data(ps) != 0) return -1;
    const Gco_psurface_segment_data *sd = ps->segment_data;
    Iso_search s{};
    s.P = P;
    s.ps = ps;
    check_psurface_closed_fixed_tol(ps, &s.closed[0], &s.closed[1], s.domain);
    int cu = 0, cv = 0;
    check_psurface_degenerate_fixed_tol(ps, &cu, &cv, s.domain);
    // Feet along constant-u curves are v values, along constant-v curves u values.
    const double rv = sd->v_breaks[sd->nv - 1] - sd->v_breaks[0], ru = sd->u_breaks[sd->nu - 1] - sd->u_breaks[0];
    s.window_lo[0] = sd->v_breaks[0] - 0.01 * rv;
    s.window_hi[0] = sd->v_breaks[sd->nv - 1] + 0.01 * rv;
    s.window_lo[1] = sd->u_breaks[0] - 0.01 * ru;
    s.window_hi[1] = sd->u_breaks[sd->nu - 1] + 0.01 * ru;
    s.best = s.second = 100000.0;
    s.best_dir = s.second_dir = 0;
    iso_search_pass(s, 1, sd);
    iso_search_pass(s, 2, sd);
    if (s.best > 90000.0 && s.second < 90000.0) {
        s.best = s.second;
        s.best_uv[0] = s.second_uv[0];
        s.best_uv[1] = s.second_uv[1];
        s.best_dir = s.second_dir;
    }
    // Keep the estimate off a collapsed boundary.
    const int codes[2] = {cu, cv};
    const double *iso[2] = {sd->u_iso_params, sd->v_iso_params};
    const int counts[2] = {sd->u_iso_count, sd->v_iso_count};
    for (int k = 0; k < 2; ++k) {
        if ((codes[k] == 1 || codes[k] == 3) && s.best_uv[k] < iso[k][0]) s.best_uv[k] = iso[k][0];
        else if ((codes[k] == 2 || codes[k] == 3) && s.best_uv[k] > iso[k][counts[k] - 1])
            s.best_uv[k] = iso[k][counts[k] - 1];
    }
    if (s.best_dir == 0) return -1;
    const double accept = acceptance_distance();
    for (int pass = 0; pass < 3; ++pass) {
        // Along the curve across the direction of the best foot.
        const int across = s.best_dir == 1 ? 2 : 1;  // the curve to project on
        const int k = across - 1;                    // its fixed parameter
        const int o = 1 - k;                         // the parameter found along it
        Gco_pcurve *curve = nullptr;
        if (get_nsurface_iso_curve(ps, across, s.best_uv[k], 0, &curve) != 0) break;
        double foot[3], t, d;
        bool last = true;
        if (project_point_to_pcurve(curve, P, 1e-4, foot, &t, &d) == 0) {
            if (d < s.best) {
                const double lo = s.window_lo[1 - o], hi = s.window_hi[1 - o];
                if (t < lo || t > hi) {
                    const double end = t < lo ? lo : hi;
                    double q[3];
                    if (eval_pcurve_points(curve, 1, &end, 0, q) == 0) {
                        t = end;
                        d = std::sqrt(dist2(q, P));
                    }
                }
            }
            const double lo = s.window_lo[1 - o], hi = s.window_hi[1 - o];
            if (d < s.best && t >= lo && t <= hi) {
                s.best_uv[o] = t;
                s.best = d;
                s.best_dir = across;
                last = d < accept;
                if (s.closed[o] == 1) {
                    double tt, dd;
                    if (project_on_new_iso_curve(ps, o + 1, t, P, &tt, &dd, nullptr) && tt >= s.window_lo[o] &&
                        tt <= s.window_hi[o] && dd < s.best) {
                        s.best_uv[k] = tt;
                        s.best = dd;
                    }
                }
            }
        }
        free_pcurve(&curve);
        if (last) break;
    }
    *u = s.best_uv[0];
    *v = s.best_uv[1];
    *distance = s.best;
    return 0;
}

// ---- the control-net estimate ----------------------------------------------------------------------

int estimate_psurface_uv_from_net(const double *P, Gco_psurface *ps, double *u, double *v)
{
    const int nu = ps->ncols, nv = ps->nrows, pu = ps->degree_u, pv = ps->degree_v;
    if (ps->rational == 1 || ((pu > 1 || pv > 1) && (nu < 3 * pu || nv < 3 * pv))) {
        double distance;
        return estimate_psurface_uv_from_iso_curves(P, ps, u, v, &distance);
    }
    const Psurface_inversion_context *ctx = psurface_inversion_context();
    if (!ctx->knots_u || ctx->surface != ps) return -1;
    const double *U = ctx->knots_u, *V = ctx->knots_v;
    const double Q[3] = {P[0] - ps->origin[0], P[1] - ps->origin[1], P[2] - ps->origin[2]};
    auto C = [ps](int q, int k) { return ps->rows[q] + 4 * k; };
    // Classes and fractions of the point's projection on every leg of the
    // net: A, TA on the u legs (row q, columns k, k + 1), B, TB on the v legs.
    const size_t cells = static_cast<size_t>(nu) * nv;
    int *A = static_cast<int *>(std::malloc(cells * sizeof(int)));
    int *B = static_cast<int *>(std::malloc(cells * sizeof(int)));
    double *TA = static_cast<double *>(std::malloc(cells * sizeof(double)));
    double *TB = static_cast<double *>(std::malloc(cells * sizeof(double)));
    auto release = [&]() {
        std::free(A);
        std::free(B);
        std::free(TA);
        std::free(TB);
    };
    if (!A || !B || !TA || !TB) {
        release();
        return -1;
    }
    auto at = [nu](int q, int k) { return static_cast<size_t>(q) * nu + k; };
    auto leg_fraction = [&Q](const double *a, const double *b) {
        double d[3], w[3];
        sub3(b, a, d);
        sub3(Q, a, w);
        const double dd = dot3(d, d);
        return dd > 1e-9 ? dot3(w, d) / dd : -1.0;
    };
    for (int q = 0; q < nv; ++q)
        for (int k = 0; k + 1 < nu; ++k) {
            double t = leg_fraction(C(q, k), C(q, k + 1));
            int cls = 1;
            if (t < 0.0) { cls = 0; t = 0.0; }
            else if (t > 1.0) { cls = 2; t = 1.0; }
            A[at(q, k)] = cls;
            TA[at(q, k)] = t;
        }
    for (int q = 0; q + 1 < nv; ++q)
        for (int k = 0; k < nu; ++k) {
            double t = leg_fraction(C(q, k), C(q + 1, k));
            int cls = 1;
            if (t < -0.001) { cls = 0; t = 0.0; }
            else if (t > 1.001) { cls = 2; t = 1.0; }
            else t = std::fmax(0.0, std::fmin(1.0, t));
            B[at(q, k)] = cls;
            TB[at(q, k)] = t;
        }
    auto u_at = [&](int k, double t) { return U[k] * (1.0 - t) + U[k + pu] * t; };
    auto v_at = [&](int q, double t) { return V[q] * (1.0 - t) + V[q + pv] * t; };
    auto u_mid = [&](int k) { return k < nu - 1 ? 0.5 * (U[k] + U[k + pu]) : 0.5 * (U[nu - 1] + U[nu + pu - 2]); };
    auto v_mid = [&](int q) { return q < nv - 1 ? 0.5 * (V[q] + V[q + pv]) : 0.5 * (V[nv - 1] + V[nv + pv - 2]); };
    double best = 1e7;
    auto consider = [&](const double *X, double cu, double cv) {
        const double d2 = dist2(X, Q);
        if (d2 < best) {
            best = d2;
            *u = cu;
            *v = cv;
        }
    };
    auto on_leg = [](const double *a, const double *b, double t, double *X) {
        for (int c = 0; c < 3; ++c) X[c] = a[c] + t * (b[c] - a[c]);
    };
    double X[3];
    // Cells.
    for (int q = 0; q + 1 < nv; ++q)
        for (int k = 0; k + 1 < nu; ++k) {
            const int a0 = A[at(q, k)], a1 = A[at(q + 1, k)], b0 = B[at(q, k)], b1 = B[at(q, k + 1)];
            if (!((a0 == 1 || a1 == 1) && (b0 == 1 || b1 == 1))) continue;
            const double ta0 = TA[at(q, k)], ta1 = TA[at(q + 1, k)], tb0 = TB[at(q, k)], tb1 = TB[at(q, k + 1)];
            const double w[4] = {(1 - ta0) * (1 - tb0), ta0 * (1 - tb1), (1 - ta1) * tb0, ta1 * tb1};
            const double sum = w[0] + w[1] + w[2] + w[3];
            if (!(sum > 0.0)) continue;
            const double *corner[4] = {C(q, k), C(q, k + 1), C(q + 1, k), C(q + 1, k + 1)};
            for (int c = 0; c < 3; ++c)
                X[c] = (w[0] * corner[0][c] + w[1] * corner[1][c] + w[2] * corner[2][c] + w[3] * corner[3][c]) / sum;
            const double tu = (a0 == 1 && a1 == 1) ? 0.5 * (ta0 + ta1) : (a0 == 1 ? ta0 : ta1);
            const double tv = (b0 == 1 && b1 == 1) ? 0.5 * (tb0 + tb1) : (b0 == 1 ? tb0 : tb1);
            consider(X, u_at(k, tu), v_at(q, tv));
        }
    // Ridge rows.
    for (int q = 0; q + 2 < nv; ++q)
        for (int k = 0; k + 1 < nu; ++k)
            if (B[at(q, k)] == 2 && B[at(q, k + 1)] == 2 && B[at(q + 1, k)] == 0 && B[at(q + 1, k + 1)] == 0 &&
                A[at(q + 1, k)] == 1) {
                on_leg(C(q + 1, k), C(q + 1, k + 1), TA[at(q + 1, k)], X);
                consider(X, u_at(k, TA[at(q + 1, k)]), v_mid(q));
            }
    // First and last rows.
    for (int k = 0; k + 1 < nu; ++k)
        if ((B[at(0, k)] == 0 || B[at(0, k + 1)] == 0) && A[at(0, k)] == 1) {
            on_leg(C(0, k), C(0, k + 1), TA[at(0, k)], X);
            consider(X, u_at(k, TA[at(0, k)]), V[0]);
        }
    for (int k = 0; k + 1 < nu; ++k)
        if ((B[at(nv - 2, k)] == 2 || B[at(nv - 2, k + 1)] == 2) && A[at(nv - 1, k)] == 1) {
            on_leg(C(nv - 1, k), C(nv - 1, k + 1), TA[at(nv - 1, k)], X);
            consider(X, u_at(k, TA[at(nv - 1, k)]), V[nv - 1]);
        }
    // Ridge columns.
    for (int q = 0; q + 1 < nv; ++q)
        for (int k = 0; k + 2 < nu; ++k)
            if (A[at(q, k)] == 2 && A[at(q + 1, k)] == 2 && A[at(q, k + 1)] == 0 && A[at(q + 1, k + 1)] == 0 &&
                B[at(q, k + 1)] == 1) {
                on_leg(C(q, k + 1), C(q + 1, k + 1), TB[at(q, k + 1)], X);
                consider(X, u_mid(k), v_at(q, TB[at(q, k + 1)]));
            }
    // First and last columns.
    for (int q = 0; q + 1 < nv; ++q)
        if ((A[at(q, 0)] == 0 || A[at(q + 1, 0)] == 0) && B[at(q, 0)] == 1) {
            on_leg(C(q, 0), C(q + 1, 0), TB[at(q, 0)], X);
            consider(X, U[0], v_at(q, TB[at(q, 0)]));
        }
    for (int q = 0; q + 1 < nv; ++q)
        if ((A[at(q, nu - 2)] == 2 || A[at(q + 1, nu - 2)] == 2) && B[at(q, nu - 1)] == 1) {
            on_leg(C(q, nu - 1), C(q + 1, nu - 1), TB[at(q, nu - 1)], X);
            consider(X, U[nu - 1], v_at(q, TB[at(q, nu - 1)]));
        }
    // Interior control points at a convex corner of the net.
    for (int q = 1; q + 1 < nv; ++q)
        for (int k = 1; k + 1 < nu; ++k)
            if (A[at(q, k - 1)] == 2 && B[at(q - 1, k)] == 2 && A[at(q, k)] == 0 && B[at(q, k)] == 0)
                consider(C(q, k), u_mid(k), v_mid(q));
    if (best > 1e6)
        for (int q = 0; q < nv; ++q)
            for (int k = 0; k < nu; ++k) consider(C(q, k), u_mid(k), v_mid(q));
    release();
    return best < 1e6 ? 0 : -1;
}

// ---- the restart from a grid of iso-curves ------------------------------------------------------------

namespace {

// Foot of P on the psurface's iso-curve (1 constant u, 2 constant v) at param.
bool foot_on_iso_curve(Gco_psurface *ps, int direction, double param, const double *P, double *t, double *dist,
                       bool *made)
{
    Gco_pcurve *curve = nullptr;
    *made = get_psurface_iso_curve(ps, direction, param, 0, &curve) == 0;
    if (!*made) return false;
    double foot[3];
    const bool ok = project_point_to_pcurve_fixed_tol(curve, P, foot, t, dist) == 0;
    free_pcurve(&curve);
    return ok;
}

// The same on curve i of the restart grid (i 0 .. 5, direction 1 for the
// first three), taken from the surface's cache and left there: restarts
// come in runs on a surface the iteration finds hard, and each would
// otherwise remake six curves and their sample caches. A surface whose
// cache cannot be made gets curves made for the call.
bool foot_on_restart_curve(Gco_psurface *ps, int i, double param, const double *P, double *t, double *dist,
                           bool *made)
{
    const int direction = i < 3 ? 1 : 2;
    if (!psurface_iso_table_made(ps) && make_psurface_segment_data(ps) != 0)
        return foot_on_iso_curve(ps, direction, param, P, t, dist, made);
    Gco_psurface_segment_data *sd = ps->segment_data;
    Gco_pcurve *&curve = sd->restart_curves[i];
    if (curve && sd->restart_params[i] != param) free_pcurve(&curve);
    if (!curve) {
        *made = get_psurface_iso_curve(ps, direction, param, 0, &curve) == 0;
        if (!*made) return false;
        sd->restart_params[i] = param;
    }
    *made = true;
    double foot[3];
    return project_point_to_pcurve_fixed_tol(curve, P, foot, t, dist) == 0;
}

}  // namespace

int restart_psurface_uv_from_iso_curves(const double *P, Gco_psurface *ps, double *uv)
{
    int codes[2];
    double d[4];
    check_psurface_degenerate_fixed_tol(ps, &codes[0], &codes[1], d);
    double samples[2][3];
    for (int k = 0; k < 2; ++k) {
        const double first = (codes[k] == 1 || codes[k] == 3) ? 0.01 : 0.0;
        const double fr[3] = {first, 0.5, 0.99};
        for (int i = 0; i < 3; ++i) samples[k][i] = d[k] + fr[i] * (d[k + 2] - d[k]);
    }
    double found_uv[2][2], found_d[2] = {1e6, 1e6};
    bool found[2] = {false, false};
    for (int k = 0; k < 2; ++k) {      // k = 0: constant-u pass, 1: constant-v pass
        const int o = 1 - k;
        for (int i = 0; i < 3; ++i) {
            double t, dist;
            bool made;
            if (foot_on_restart_curve(ps, 3 * k + i, samples[k][i], P, &t, &dist, &made)) {
                if (dist < found_d[k] && t >= d[o] && t <= d[o + 2]) {
                    found_d[k] = dist;
                    found_uv[k][k] = samples[k][i];
                    found_uv[k][o] = t;
                    found[k] = true;
                }
            } else if (!made) {
                return -1;
            }
        }
        if (!found[k] || !(found_uv[k][o] > samples[o][0] && found_uv[k][o] < samples[o][2])) continue;
        // Refine across, and once more along when still far.
        double t, dist;
        bool made;
        if (foot_on_iso_curve(ps, o + 1, found_uv[k][o], P, &t, &dist, &made) && dist < found_d[k]) {
            found_d[k] = dist;
            found_uv[k][k] = t;
        }
        if (found_d[k] > 0.1 && foot_on_iso_curve(ps, k + 1, found_uv[k][k], P, &t, &dist, &made) && dist < found_d[k]) {
            found_d[k] = dist;
            found_uv[k][o] = t;
        }
    }
    if (!found[0] && !found[1]) return -1;
    const int pick = (found[1] && (!found[0] || found_d[1] <= found_d[0])) ? 1 : 0;
    uv[0] = found_uv[pick][0];
    uv[1] = found_uv[pick][1];
    return 0;
}
