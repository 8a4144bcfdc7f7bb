// Segment counts and facet grids: how many chords keep each curve kind
// within the facet tolerance, where along a pcurve those chords fall (its
// segment distribution), the parameters of a cumulative count table at
// whole counts, the points of a curve divided into segments, and the (u,v)
// grids of psurfaces, tabulated cylinders and ruled surfaces. Surfaces of
// revolution have theirs in brep/facet_grid.cpp.
#include "brep/facet.h"

#include "brep/face_geometry.h"
#include "brep/output_prep.h"
#include "gco/gco.h"
#include "gco/vector.h"
#include "geometry/bspline.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// The 30 and 15 degree limits, computed with pi as 3.14159.
constexpr double MAX_STEP_ANGLE = 0.5235983333333333;
constexpr double MIN_THREE_SEGMENT_SWEEP = 0.26179916666666664;
// More segments than this are taken for a broken curve, never a real one.
constexpr double MAX_SEGMENTS = 1e7;

}  // namespace

int whole_segment_count(double n)
{
    if (!(n >= 0.0) || n > MAX_SEGMENTS) return 0;
    return static_cast<int>(n);
}

namespace {

int conic_nsegs(const Gco_conic *c, double tol)
{
    const double sweep = std::fabs(c->end_angle - c->start_angle);
    auto circular = [&](double r) {
        double step = MAX_STEP_ANGLE;
        if (tol <= r && r > 0.0) step = std::min(MAX_STEP_ANGLE, 2.0 * std::acos(1.0 - tol / r));
        if (!(step > 0.0)) return 0;
        int n = whole_segment_count(std::ceil(sweep / step));
        if (n == 0 && sweep > 0.0) return 0;
        if (sweep > MIN_THREE_SEGMENT_SWEEP && n < 3) n = 3;
        return std::max(n, 2);
    };
    switch (c->type) {
    case 'a':
        return circular(c->hmajor);
    case 'e': {
        const double a0 = c->start_angle, a1 = c->end_angle;
        double r = c->hmajor;
        const bool across_zero = a0 * a1 <= 0.0;
        const bool across_pi = (a1 - 3.14159) * (3.1416 - a0) >= 0.0;
        if (!across_zero && !across_pi) {
            const double a = std::fabs(std::cos(a0)) > std::fabs(std::cos(a1)) ? a0 : a1;
            r = std::hypot(c->hmajor * std::cos(a), c->hminor * std::sin(a));
        }
        return circular(r);
    }
    case 'p': {
        if (c->hmajor == 0.0) return 0;
        const double step = std::sqrt(8.0 * tol / std::fabs(2.0 / c->hmajor));
        if (!(step > 0.0)) return 0;
        const int n = whole_segment_count(std::ceil(sweep / step));
        return n == 0 && sweep > 0.0 ? 0 : std::max(n, 2);
    }
    case 'h': {
        const double a0 = c->start_angle, a1 = c->end_angle;
        const double a = a0 * a1 <= 0.0 ? 0.0 : (std::fabs(a0) < std::fabs(a1) ? a0 : a1);
        const double s = std::sin(a), co = std::cos(a), c3 = co * co * co;
        if (c3 == 0.0) return 0;
        const double m = std::hypot(2.0 * c->hminor * s / c3, -(2.0 * s * s + co * co) * c->hmajor / c3);
        if (!(m > 0.0)) return 0;
        const double step = std::sqrt(8.0 * tol / m);
        if (!(step > 0.0)) return 0;
        const int n = whole_segment_count(std::ceil(sweep / step));
        return n == 0 && sweep > 0.0 ? 0 : std::max(n, 2);
    }
    default:
        return 0;
    }
}

// Work tables reused from call to call (in the run state), grown only when a
// larger curve comes.
Distribution_work &distribution_work() { return brep_state.distribution; }

// The knots of a pcurve as the distribution reads them: its own for a
// NURBS, else degree zeros, 1 .. npoints - degree - 1, then degree copies
// of npoints - degree.
const double *distribution_knots(const Gco_pcurve *pc, std::vector<double> &store)
{
    const int p = pc->degree, n = pc->npoints, m = p + n - 1;
    if (pc->type == 'n') return pc->knots;
    if (store.size() < static_cast<size_t>(m)) store.resize(m);
    int k = 0;
    for (int i = 0; i < p; ++i) store[k++] = 0.0;
    for (int i = 1; i <= n - p - 1; ++i) store[k++] = i;
    for (int i = 0; i < p; ++i) store[k++] = n - p;
    return store.data();
}

// First and second derivative of the pcurve at t from the given knots
// (origin not needed). Rational curves by the quotient rule.
void pcurve_d1_d2(const Gco_pcurve *pc, const double *knots, bool rational, double t, double *d1, double *d2)
{
    const int p = pc->degree, m = p + pc->npoints - 1;
    int span = -1;
    find_knot_span(m, p, knots, t, &span);
    double table[3 * (BSPLINE_STACK_DEGREE + 1)];
    eval_basis_derivs_at_span(p, knots, t, 2, span, table);
    double A[3][3] = {}, W[3] = {};
    for (int c = 0; c <= p; ++c) {
        const int idx = span + c;
        if (idx < 0 || idx >= pc->npoints) continue;
        const double *P = pc->points + 4 * idx;
        const double w = rational ? P[3] : 1.0;
        for (int r = 0; r < 3; ++r) {
            const double b = table[r * (p + 1) + c] * w;
            W[r] += b;
            for (int k = 0; k < 3; ++k) A[r][k] += b * P[k];
        }
    }
    if (!rational || W[0] == 0.0) {
        for (int k = 0; k < 3; ++k) {
            d1[k] = A[1][k];
            d2[k] = A[2][k];
        }
        return;
    }
    for (int k = 0; k < 3; ++k) {
        const double C = A[0][k] / W[0];
        d1[k] = (A[1][k] - W[1] * C) / W[0];
        d2[k] = (A[2][k] - 2.0 * W[1] * d1[k] - W[2] * C) / W[0];
    }
}

// Allowed chord step where the curve bends by the second derivative's part
// across the first.
double allowed_step(const double *d1, const double *d2, double tol, double R)
{
    double n[3] = {d2[0], d2[1], d2[2]};
    const double l1 = d1[0] * d1[0] + d1[1] * d1[1] + d1[2] * d1[2];
    if (l1 >= 1e-8) {
        const double f = (d2[0] * d1[0] + d2[1] * d1[1] + d2[2] * d1[2]) / l1;
        for (int k = 0; k < 3; ++k) n[k] -= f * d1[k];
    }
    const double I = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return tol < I * R * R / 8.0 ? std::sqrt(8.0 * tol / I) : R;
}

// The 21-entry table of a grid: the running maximum of several
// distributions, raised to a whole count N and scaled; N + 1 grid values
// into a new array.
int grid_values_from_table(double *table_counts, const double *table_params, int *count, double **values)
{
    const double last = table_counts[20];
    int N = whole_segment_count(std::ceil(last));
    if (N < 1) N = 1;
    const double f = last > 0.0 ? N / last : 0.0;
    for (int k = 0; k <= 20; ++k) table_counts[k] = last > 0.0 ? table_counts[k] * f : N * k / 20.0;
    // N + 1 values are all a grid of N intervals holds: the scaled table
    // ends at exactly N, so no value past the last one is ever asked for.
    double *v = static_cast<double *>(gco_malloc(sizeof(double) * (N + 1)));
    if (!v) return -1;
    distribute_params_by_segments(20, table_counts, table_params, N, v);
    *values = v;
    *count = N + 1;
    return 0;
}

// The block's u (or v) grid from three iso-curves of its psurface.
int psurface_grid_direction(Gco_psurface *ps, int direction, int *count, double **values)
{
    double lo = 0.0, hi = 1.0;
    double table_params[21], table_counts[21] = {};
    Distribution_work &w = distribution_work();
    const double at[3] = {0.05, 0.5, 0.95};
    for (int c = 0; c < 3; ++c) {
        Gco_pcurve *iso = nullptr;
        if (get_psurface_iso_curve(ps, direction, at[c], 1, &iso) != 0 || !iso) return -1;
        const size_t size = 4 * static_cast<size_t>(std::max(iso->npoints + iso->degree - 1, 1));
        if (w.counts.size() < size) {
            w.counts.resize(size);
            w.params.resize(size);
            w.flags.resize(size);
        }
        int n = 0;
        const int status = pcurve_segment_distribution(iso, w.counts.data(), w.params.data(), w.flags.data(), &n);
        if (c == 0) get_curve_param_range(iso, GCO_PCURVE, &lo, &hi);
        free_pcurve(&iso);
        if (status != 0 || n < 1) return -1;
        if (c == 0)
            for (int k = 0; k <= 20; ++k) table_params[k] = lo + (hi - lo) * k / 20.0;
        interpolate_segment_distribution(table_params, table_counts, 20, w.params.data(), w.counts.data(), n, 1);
    }
    return grid_values_from_table(table_counts, table_params, count, values);
}

// The face among the faces of the block's first edge that lies on the
// block's surface, or -1.
int block_face(Gco_data *gco_data, const Ogl_surface_block &b)
{
    if (!b.edges || b.nloops < 1 || !b.loop_edges || b.loop_edges[0] < 1) return -1;
    const int eid = b.edges[0] < 0 ? -b.edges[0] : b.edges[0];
    if (eid <= 0 || !gco_data[eid].header || gco_data[eid].header->entity_type != GCO_EDGE || !gco_data[eid].entity)
        return -1;
    const Gco_edge *e = static_cast<const Gco_edge *>(gco_data[eid].entity);
    for (int f = 0; f < e->nface && f < 2; ++f) {
        const int fid = e->faceid[f];
        if (fid < 0 || !gco_data[fid].header || gco_data[fid].header->entity_type != GCO_FACE ||
            !gco_data[fid].entity)
            continue;
        if (static_cast<const Gco_face *>(gco_data[fid].entity)->surfid == b.surface) return fid;
    }
    return -1;
}

// Surface of the block's surface id when it is of type, else null.
void *block_surface(Gco_data *gco_data, const Ogl_surface_block &b, int type)
{
    const int id = b.surface;
    if (id < 0 || !gco_data[id].header || gco_data[id].header->entity_type != type) return nullptr;
    return gco_data[id].entity;
}

void replace_grid(double **slot, int *count, double *values, int n)
{
    std::free(*slot);
    *slot = values;
    *count = n;
}

}  // namespace

// ---- segment counts ----------------------------------------------------------------------------------

int eval_curve_nsegs(void *curve, int type, double tol)
{
    if (!curve) return 0;
    if (type == GCO_STRING) return 1;
    if (type == GCO_CONIC) return conic_nsegs(static_cast<const Gco_conic *>(curve), tol);
    if (type != GCO_PCURVE) return 0;
    Gco_pcurve *pc = static_cast<Gco_pcurve *>(curve);
    if (pc->npoints < 1 || pc->degree < 1) return -1;
    Distribution_work &w = distribution_work();
    const size_t size = 4 * static_cast<size_t>(pc->npoints + pc->degree - 1);
    if (w.counts.size() < size) {
        w.counts.resize(size);
        w.params.resize(size);
        w.flags.resize(size);
    }
    int n = 0;
    if (pcurve_segment_distribution(pc, w.counts.data(), w.params.data(), w.flags.data(), &n) != 0) return -1;
    return whole_segment_count(std::ceil(w.counts[n] - 0.01));
}

int pcurve_segment_distribution(Gco_pcurve *pc, double *counts, double *params, int *flags, int *last)
{
    *last = 0;
    const int p = pc ? pc->degree : 0, npts = pc ? pc->npoints : 0, m = p + npts - 1;
    if (!pc || !pc->points || p < 1 || p > BSPLINE_STACK_DEGREE || npts < p + 1 ||
        (pc->type == 'n' && !pc->knots) || (pc->type != 'n' && pc->type != 's' && pc->type != 'z'))
        return -1;
    const double tol = current_facet_tolerance();
    Distribution_work &w = distribution_work();
    const double *K = distribution_knots(pc, w.knots);
    const bool rational = pc->type != 's' && pc->rational == 1;
    const double d = pc->type == 'n' && pc->trim == 1 ? pc->extents[0] : K[0];
    const double h = pc->type == 'n' && pc->trim == 1 ? pc->extents[1] : K[m - 1];
    const double t = 1e-7 * (K[m - 1] - K[0]);
    // The span switch is pellory's setting (the other programs leave it 0):
    // with it every knot span counts, however short.
    const double shortest = facet_span_switch == 1 ? 0.0 : t;
    const double R = h - d;
    if (!(R > 0.0) || !(tol > 0.0)) return -1;

    counts[0] = 0.0;
    params[0] = d;
    flags[0] = 0;
    int s = 0;            // last sample written
    int lastbreak = 0;
    for (int i = 0; i + 1 < m; ++i) {
        const double V = K[i], D = K[i + 1];
        if (!(D - V > shortest) || !(D > d + t / 2) || !(V < h - t / 2)) continue;
        const double X = std::max(V, d), q = (std::min(D, h) - X) / 4.0;
        double d1[5][3], d2[5][3], step[5];
        for (int k = 0; k <= 4; ++k) {
            // A break's own side is taken just after it.
            const double at = k == 0 && flags[s] == 0 ? X + 10.0 * t : X + k * q;
            pcurve_d1_d2(pc, K, rational, at, d1[k], d2[k]);
            step[k] = allowed_step(d1[k], d2[k], tol, R);
        }
        for (int k = 1; k <= 4; ++k) {
            const double angle = vec3_angle(d1[k - 1], d1[k]);
            if (angle > 0.01) {
                const double turn = q / (2.0 * angle);
                step[k] = std::min(step[k], turn);
                step[k - 1] = std::min(step[k - 1], turn);
            }
        }
        const double span_start = counts[s];
        for (int k = 1; k <= 4; ++k) {
            ++s;
            params[s] = X + k * q;
            counts[s] = counts[s - 1] + 2.0 * q / (step[k - 1] + step[k]);
            flags[s] = 1;
        }
        // A span ends at a break at degree 1 or a repeated knot; a curve's
        // last knot, with no knot after it to compare, counts as one. A trim
        // end inside a span is no break.
        const bool at_break = p <= 1 || i + 2 >= m || K[i + 2] - D <= t;
        if (at_break) {
            const double c = counts[s], base = counts[lastbreak];
            const double frac = c - std::floor(c);
            const double whole = frac < 0.01 * (c - span_start) ? std::floor(c) : std::ceil(c);
            const double f = c - base > 0.0 ? (whole - base) / (c - base) : 0.0;
            for (int j = lastbreak + 1; j <= s; ++j) counts[j] = base + (counts[j] - base) * f;
            counts[s] = whole;
            flags[s] = 0;
            lastbreak = s;
        }
    }
    if (s == 0) return -1;

    // Smoothing: a sparse interval beside a dense one gets up to 1.5 segments.
    auto density = [&](int j) {
        const double len = params[j] - params[j - 1];
        return len > 0.0 ? (counts[j] - counts[j - 1]) / len : 0.0;
    };
    for (int j = 2; j <= s; ++j) {
        const double prev = density(j - 1), here = density(j), count = counts[j] - counts[j - 1];
        if (here < 0.75 * prev && flags[j - 1] != 0 && count < 1.5) {
            const double raise = std::min(1.5 - count, 0.75 * prev * (params[j] - params[j - 1]) - count);
            for (int k = j; k <= s; ++k) counts[k] += raise;
        }
    }
    for (int j = s - 1; j >= 1; --j) {
        const double next = density(j + 1), here = density(j), count = counts[j] - counts[j - 1];
        if (here < 0.75 * next && flags[j] != 0 && count < 1.5) {
            const double raise = std::min(1.5 - count, 0.75 * next * (params[j] - params[j - 1]) - count);
            for (int k = 0; k < j; ++k) counts[k] -= raise;
        }
    }
    if (counts[0] < 0.0) {
        const double shift = -counts[0];
        for (int k = 0; k <= s; ++k) counts[k] += shift;
    }
    *last = s;
    return 0;
}

void distribute_params_by_segments(int n, const double *counts, const double *params, int count, double *out)
{
    if (count < 0) return;
    out[0] = params[0];
    // The table and the targets both rise: one forward walk serves all.
    int k = 0;
    for (int i = 1; i < count; ++i) {
        while (k < n && counts[k + 1] < i) ++k;
        if (k >= n) {
            out[i] = params[n];
            continue;
        }
        const double span = counts[k + 1] - counts[k];
        const double f = span > 0.0 ? (i - counts[k]) / span : 1.0;
        out[i] = params[k] + std::clamp(f, 0.0, 1.0) * (params[k + 1] - params[k]);
    }
    if (count > 0) out[count] = params[n];
}

// ---- segment points ---------------------------------------------------------------------------------

int eval_curve_seg_points(void *curve, int type, int count, double *points, double *params)
{
    if (!curve) return 1;
    if (type == GCO_STRING) return uniform_params_string(static_cast<Gco_string *>(curve), count, points, params);
    if (type == GCO_PCURVE) return pcurve_seg_points(static_cast<Gco_pcurve *>(curve), count, points, params);
    if (type != GCO_CONIC) return 1;
    Gco_conic *c = static_cast<Gco_conic *>(curve);
    switch (c->type) {
    case 'a': return uniform_params(c, count, points, params);
    case 'e': return uniform_params_ellipse(c, count, points, params);
    case 'h': return uniform_params_hyperbola(c, count, points, params);
    case 'p': return uniform_params_parabola(c, count, points, params);
    default: return 1;
    }
}

// ---- facet grids ---------------------------------------------------------------------------------------

int get_surface_facet_grid(Gco_data *gco_data, int index, Ogl_surface_block *blocks, double tol)
{
    Ogl_surface_block &b = blocks[index];
    const int face = block_face(gco_data, b);
    if (face >= 0) {
        int position = -1;
        if (find_attribute(gco_data, face, OGL_ATTR_FACE_NEDGES, &position) != 0 &&
            (extend_closed_psurface_for_face(gco_data, face) != 0 || trim_face_surface_to_domain(gco_data, face) != 0 ||
             fit_surface_range_to_face(gco_data, face) != 0))
            return -1;
    }
    switch (b.surface_type) {
    case GCO_PSURFACE: return get_psurface_facet_grid(gco_data, index, blocks, tol);
    case GCO_TCYLINDER: return get_tcyl_facet_grid(gco_data, index, blocks, tol);
    case GCO_SREVOLUTION: return get_srev_facet_grid(gco_data, index, blocks, tol);
    case GCO_RSURFACE: return get_rsurf_facet_grid(gco_data, index, blocks, tol);
    default: return 0;
    }
}

int get_psurface_facet_grid(Gco_data *gco_data, int index, Ogl_surface_block *blocks, double)
{
    Ogl_surface_block &b = blocks[index];
    Gco_psurface *ps = static_cast<Gco_psurface *>(block_surface(gco_data, b, GCO_PSURFACE));
    if (!ps) return -1;
    // Constant-u iso-curves run in v and give the v values, and the other way round.
    int nv = 0, nu = 0;
    double *v = nullptr, *u = nullptr;
    if (psurface_grid_direction(ps, 1, &nv, &v) != 0) return -1;
    if (psurface_grid_direction(ps, 2, &nu, &u) != 0) {
        std::free(v);
        return -1;
    }
    replace_grid(&b.v_values, &b.nv, v, nv);
    replace_grid(&b.u_values, &b.nu, u, nu);
    return 0;
}

int get_tcyl_facet_grid(Gco_data *gco_data, int index, Ogl_surface_block *blocks, double tol)
{
    Ogl_surface_block &b = blocks[index];
    Gco_tcylinder *tc = static_cast<Gco_tcylinder *>(block_surface(gco_data, b, GCO_TCYLINDER));
    if (!tc || !tc->generator || !tc->generator->curve) return -1;
    const int he = gco_data[b.surface].he_id;
    void *curve = tc->generator->curve;
    const int type = tc->generator->gen_type;
    const int n = eval_curve_nsegs(curve, type, tol);
    if (n <= 0) {
        print_progress_error("Failure to evaluate nsegs for generator curve of tcyl %s %d\n", source_id_label, he);
        return -1;
    }
    double *u = static_cast<double *>(gco_malloc(sizeof(double) * (n + 1)));
    double *v = static_cast<double *>(gco_malloc(sizeof(double) * 2));
    std::vector<double> points(3 * static_cast<size_t>(n + 1));
    if (!u || !v) {
        std::free(u);
        std::free(v);
        return -1;
    }
    if (eval_curve_seg_points(curve, type, n, points.data(), u) != 0) {
        print_progress_error("Failure to evaluate points for generator curve of tcyl %s %d\n", source_id_label, he);
        std::free(u);
        std::free(v);
        return -1;
    }
    double lo = 0.0, hi = 1.0;
    get_curve_param_range(curve, type, &lo, &hi);
    for (int i = 0; i <= n; ++i) u[i] = lo + (hi - lo) * u[i];
    v[0] = tc->low_bound;
    v[1] = tc->high_bound;
    replace_grid(&b.u_values, &b.nu, u, n + 1);
    replace_grid(&b.v_values, &b.nv, v, 2);
    return 0;
}

int get_rsurf_facet_grid(Gco_data *gco_data, int index, Ogl_surface_block *blocks, double)
{
    Ogl_surface_block &b = blocks[index];
    Gco_rsurface *rs = static_cast<Gco_rsurface *>(block_surface(gco_data, b, GCO_RSURFACE));
    if (!rs || !rs->generators || !rs->generators[0] || !rs->generators[1]) return -1;
    double table_params[21], table_counts[21] = {};
    for (int k = 0; k <= 20; ++k) table_params[k] = k / 20.0;
    for (int c = 0; c < 2; ++c) {
        double *counts = nullptr, *params = nullptr;
        int n = 0;
        // The generator's distribution under its owner's name
        // (get_generator_segment_distribution elsewhere).
        const int status = get_curve_segment_distribution(rs->generators[c]->curve, rs->generators[c]->gen_type,
                                                          &counts, &params, &n);
        // With jdir 1 the surface's u runs generator 1 backwards (the
        // evaluation and the point inversion take it at 1 - u), so it is
        // generator 1 whose distribution is read backwards, not generator 2:
        // otherwise the grid would be mirrored against the surface. The
        // direction is 1 forwards; any other value (here 0) reads backwards.
        if (status == 0 && n >= 1)
            interpolate_segment_distribution(table_params, table_counts, 20, params, counts, n,
                                             c == 0 && rs->jdir == 1 ? 0 : 1);
        std::free(counts);
        std::free(params);
        if (status != 0 || n < 1) {
            print_progress_error("Failure to calculate segment distribution for rsurf %s %d\n", source_id_label,
                                 gco_data[b.surface].he_id);
            return -1;
        }
    }
    int nu = 0;
    double *u = nullptr;
    double *v = static_cast<double *>(gco_malloc(sizeof(double) * 2));
    if (!v || grid_values_from_table(table_counts, table_params, &nu, &u) != 0) {
        std::free(v);
        return -1;
    }
    v[0] = rs->Vstart;
    v[1] = rs->Vend;
    replace_grid(&b.u_values, &b.nu, u, nu);
    replace_grid(&b.v_values, &b.nv, v, 2);
    return 0;
}

// ---- grid refinement against the surface ------------------------------------------------------------

namespace {

// Split factor of an interval whose facets stray dev from the surface:
// the deviation falls with the square of the step.
int split_factor(double dev, double target)
{
    if (!(dev > target)) return 1;
    return clamped_int(std::ceil(std::sqrt(dev / target)), 1, 16);
}

// The values of one direction with interval k split into factors[k] equal parts.
double *split_grid_values(const double *values, int count, const int *factors, int total)
{
    double *out = static_cast<double *>(gco_malloc(sizeof(double) * static_cast<size_t>(total)));
    if (!out) return nullptr;
    int m = 0;
    for (int k = 0; k + 1 < count; ++k)
        for (int s = 0; s < factors[k]; ++s) out[m++] = values[k] + (values[k + 1] - values[k]) * s / factors[k];
    out[m] = values[count - 1];
    return out;
}

// Lowers the factors until at most max_values values come out (max_values
// 0: no limit); returns the count.
int fit_split_factors(int *factors, int n, int max_values)
{
    int total = 1;
    for (int k = 0; k < n; ++k) total += factors[k];
    while (max_values > 0 && total > max_values) {
        int largest = 0;
        for (int k = 1; k < n; ++k)
            if (factors[k] > factors[largest]) largest = k;
        if (factors[largest] <= 1) break;
        --factors[largest];
        --total;
    }
    return total;
}

// One pass over the cells: 1 when intervals were split, 0 when none had
// to be, -1 on failure.
int refine_grid_pass(Gco_psurface *ps, Ogl_surface_block &b, double tol, int max_values)
{
    const int nu = b.nu, nv = b.nv;
    const double *U = b.u_values, *V = b.v_values;
    // The grid's triangles are measured where they stray most: along the
    // grid lines at their middles, across the cell at the diagonal's middle
    // and at both centroids, against the surface's normal there. A margin
    // below the tolerance covers the points in between.
    const double target = 0.8 * tol;
    std::vector<double> nodes(3 * static_cast<size_t>(nu) * nv);
    std::vector<double> uv(2 * static_cast<size_t>(nu) * nv);
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            uv[2 * (i * nv + j)] = U[i];
            uv[2 * (i * nv + j) + 1] = V[j];
        }
    if (eval_psurface_points(ps, nu * nv, uv.data(), nodes.data()) != 0) return -1;
    std::vector<int> ku(nu - 1, 1), kv(nv - 1, 1);
    auto node = [&](int i, int j) { return nodes.data() + 3 * (static_cast<size_t>(i) * nv + j); };
    // Distance along the surface normal at (u, v) from the facet point expected there.
    auto deviation = [&](double u, double v, const double *expected) {
        double d[9], at[2] = {u, v};
        if (eval_psurface_derivs(ps, 1, at, d) != 0) return 0.0;
        double n[3];
        vec3_cross(d + 3, d + 6, n);
        const double len = vec3_length(n);
        const double diff[3] = {d[0] - expected[0], d[1] - expected[1], d[2] - expected[2]};
        if (!(len > 1e-12)) return vec3_length(diff);
        return std::fabs(diff[0] * n[0] + diff[1] * n[1] + diff[2] * n[2]) / len;
    };
    for (int i = 0; i + 1 < nu; ++i)
        for (int j = 0; j + 1 < nv; ++j) {
            const double *p00 = node(i, j), *p10 = node(i + 1, j), *p11 = node(i + 1, j + 1), *p01 = node(i, j + 1);
            const double du = U[i + 1] - U[i], dv = V[j + 1] - V[j];
            double q[3];
            auto mix = [&](double a, const double *pa, double bw, const double *pb, double c, const double *pc) {
                for (int k = 0; k < 3; ++k) q[k] = a * pa[k] + bw * pb[k] + c * pc[k];
                return q;
            };
            // Bottom and left sides.
            ku[i] = std::max(ku[i], split_factor(deviation(U[i] + 0.5 * du, V[j], mix(0.5, p00, 0.5, p10, 0, p11)), target));
            kv[j] = std::max(kv[j], split_factor(deviation(U[i], V[j] + 0.5 * dv, mix(0.5, p00, 0.5, p01, 0, p11)), target));
            if (j + 2 == nv)
                ku[i] = std::max(ku[i],
                                 split_factor(deviation(U[i] + 0.5 * du, V[j + 1], mix(0.5, p01, 0.5, p11, 0, p00)), target));
            if (i + 2 == nu)
                kv[j] = std::max(kv[j],
                                 split_factor(deviation(U[i + 1], V[j] + 0.5 * dv, mix(0.5, p10, 0.5, p11, 0, p00)), target));
            // Diagonal and the centroids of both triangles.
            int k = split_factor(deviation(U[i] + 0.5 * du, V[j] + 0.5 * dv, mix(0.5, p00, 0.5, p11, 0, p10)), target);
            k = std::max(k, split_factor(deviation(U[i] + du * 2.0 / 3.0, V[j] + dv / 3.0,
                                                   mix(1.0 / 3, p00, 1.0 / 3, p10, 1.0 / 3, p11)),
                                         target));
            k = std::max(k, split_factor(deviation(U[i] + du / 3.0, V[j] + dv * 2.0 / 3.0,
                                                   mix(1.0 / 3, p00, 1.0 / 3, p11, 1.0 / 3, p01)),
                                         target));
            ku[i] = std::max(ku[i], k);
            kv[j] = std::max(kv[j], k);
        }
    const int mu = fit_split_factors(ku.data(), nu - 1, max_values);
    const int mv = fit_split_factors(kv.data(), nv - 1, max_values);
    if (mu == nu && mv == nv) return 0;
    double *u = mu == nu ? nullptr : split_grid_values(U, nu, ku.data(), mu);
    double *v = mv == nv ? nullptr : split_grid_values(V, nv, kv.data(), mv);
    if ((mu != nu && !u) || (mv != nv && !v)) {
        std::free(u);
        std::free(v);
        return -1;
    }
    if (u) replace_grid(&b.u_values, &b.nu, u, mu);
    if (v) replace_grid(&b.v_values, &b.nv, v, mv);
    return 1;
}

}  // namespace

int refine_psurface_facet_grid(Gco_data *gco_data, Ogl_surface_block *blocks, int index, double tol, int max_values)
{
    Ogl_surface_block &b = blocks[index];
    Gco_psurface *ps = static_cast<Gco_psurface *>(block_surface(gco_data, b, GCO_PSURFACE));
    if (!ps || b.nu < 2 || b.nv < 2 || !b.u_values || !b.v_values || !(tol > 0.0)) return 0;
    // A coarse first grid is split on estimates from steps far beyond the
    // surface's quadratic range: one more pass checks the result while the
    // grid is small enough for it to cost little beside the facetting.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass > 0 && static_cast<long>(b.nu) * b.nv > 100000L) break;
        if (static_cast<long>(b.nu) * b.nv > 4000000L) break;
        const int status = refine_grid_pass(ps, b, tol, max_values);
        if (status <= 0) return status;
    }
    return 0;
}
