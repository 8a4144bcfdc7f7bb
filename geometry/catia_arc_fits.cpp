// Circular arcs and rational pcurves as polynomial (non-rational) pcurves
// for the CATIA V4 write leg: the arc's degree and segment count from a
// table of what a polynomial of each degree reaches over each sweep, and
// the segment-wise fits with end points and end tangents held, joined C1.
// The generator curves of generated surfaces come here through
// brep/catia_conversions.h; nothing here recognises arcs.
#include "geometry/catia_geometry.h"
#include "geometry/catia_fit_tables.h"

#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/curve_query.h"
#include "geometry/curves.h"
#include "runtime/options.h"
#include "runtime/utils.h"
#include "platform/math_constants.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// ---- the arc degree table ------------------------------------------------------------------------

// Row thresholds of the ratio radius 1e-6 / tol; row i serves ratios below
// ARC_RATIO[i].
constexpr double ARC_RATIO[25] = {0.01,      0.05,       0.12,        0.28,       0.69,        1.36,     2.65,
                                  5.17,      12.62,      30.81,       75.23,      183.67,      448.42,   1094.76,
                                  2672.76,   6525.3,     15930.92,    38893.85,   94955.68,    231825.38,
                                  565979.94, 1381786.97, 3373503.34, 8236092.14, 16086117.47};

// Degrees per row and 15-degree sweep column; 0 where no degree up to 11
// holds the ratio over that sweep in one segment.
constexpr signed char ARC_DEGREE[25][12] = {
    {5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 7},      {5, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7},
    {5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 8},      {5, 5, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8},
    {5, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 9},      {5, 5, 5, 6, 6, 7, 7, 7, 8, 8, 8, 9},
    {5, 5, 6, 6, 6, 7, 7, 8, 8, 8, 9, 9},      {5, 5, 6, 6, 7, 7, 8, 8, 8, 9, 9, 9},
    {5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 9, 9},      {5, 6, 6, 7, 7, 8, 8, 8, 9, 9, 9, 10},
    {5, 6, 6, 7, 8, 8, 8, 9, 9, 9, 10, 10},    {5, 6, 6, 7, 8, 8, 9, 9, 9, 10, 10, 11},
    {5, 6, 7, 8, 8, 8, 9, 9, 10, 10, 11, 11},  {5, 6, 7, 8, 8, 9, 9, 10, 10, 11, 11, 11},
    {6, 6, 7, 8, 8, 9, 10, 10, 10, 11, 11, 11}, {6, 6, 8, 8, 9, 9, 10, 10, 11, 11, 11, 0},
    {6, 7, 8, 8, 9, 10, 10, 11, 11, 11, 0, 0},  {6, 7, 8, 9, 9, 10, 10, 11, 11, 0, 0, 0},
    {6, 8, 8, 9, 10, 10, 11, 11, 11, 0, 0, 0},  {6, 8, 8, 9, 10, 10, 11, 11, 0, 0, 0, 0},
    {6, 8, 9, 10, 10, 11, 11, 0, 0, 0, 0, 0},   {6, 8, 9, 10, 10, 11, 11, 0, 0, 0, 0, 0},
    {7, 8, 9, 10, 11, 11, 0, 0, 0, 0, 0, 0},    {7, 8, 9, 10, 11, 0, 0, 0, 0, 0, 0, 0},
    {7, 8, 10, 10, 11, 0, 0, 0, 0, 0, 0, 0}};

// The 15-degree column of a sweep, kept inside the table.
int arc_column(double angle)
{
    const double c = std::floor((angle - 1e-6) / (PI / 12.0));
    if (!(c >= 0.0)) return 0;
    return clamped_int(c, 0, 11);
}

// ---- segment fits and assembly ----------------------------------------------------------------------

// Largest number of segments a fitted curve may have; beyond it the input
// is not a curve a CATIA V4 element can hold anyway.
constexpr int MAX_FIT_SEGMENTS = 4096;

// The normal matrix of n local parameters for the order, made again only
// when the order changes; the arrays are sized once per curve for the
// highest order.
struct Span_fit {
    std::vector<double> matrix, T, S;
    int order = 0;
    Span_fit(int n) : matrix(static_cast<size_t>(CATIA_FIT_MAX_ORDER) * CATIA_FIT_MAX_ORDER),
                      T(static_cast<size_t>(CATIA_FIT_MAX_ORDER) * n), S(T.size()) {}
    int fit(const double *samples, int n, const double *params, const double *d0, const double *d1, int m,
            double *control)
    {
        if (m < 4 || m > CATIA_FIT_MAX_ORDER) return -1;
        if (m != order) {
            bezier_normal_matrix_tangents(n, params, m, matrix.data(), T.data(), S.data());
            order = m;
        }
        return fit_bezier_end_tangents_premat(samples, n, params, d0, d1, 3, m, matrix.data(), T.data(), S.data(),
                                              control);
    }
};

// Fits segment j of nseg from its ns samples (3 doubles each, samples of
// segment j start at j (ns - 1)) with the boundary derivatives (6 doubles
// per boundary: point, derivative per unit of local parameter) at the order.
int fit_segment(Span_fit &fit, const double *samples, const double *local, int ns, const double *bounds, int j,
                int order, double *control)
{
    const double *s = samples + 3L * j * (ns - 1);
    return fit.fit(s, ns, local, bounds + 6L * j + 3, bounds + 6L * (j + 1) + 3, order, control);
}

// The C1 pcurve of nseg Bezier segments of the degree (control: nseg x
// (degree + 1) points) on the breaks: each segment's points 1 .. degree, the
// next segment's point 1 replacing the shared junction point. Relative to
// the first point, which becomes the origin. Null when storage runs out.
Gco_pcurve *assemble_poly_pcurve(const double *control, int nseg, int degree, const double *breaks)
{
    const int ncp = nseg * (degree - 1) + 2;
    const int nknots = degree + ncp - 1;
    std::vector<double> pts(4L * ncp), knots(static_cast<size_t>(nknots));
    const double *origin = control;
    int k = 0;
    auto put = [&](const double *q, int at) {
        for (int c = 0; c < 3; ++c) pts[4L * at + c] = q[c] - origin[c];
        pts[4L * at + 3] = 1.0;
    };
    put(control, k++);
    for (int j = 0; j < nseg; ++j) {
        const double *seg = control + 3L * j * (degree + 1);
        if (j > 0) --k;  // the junction point gives way to this segment's first inner point
        for (int i = 1; i <= degree; ++i) put(seg + 3L * i, k++);
    }
    int m = 0;
    for (int i = 0; i < degree; ++i) knots[m++] = breaks[0];
    for (int j = 1; j < nseg; ++j)
        for (int i = 0; i < degree - 1; ++i) knots[m++] = breaks[j];
    for (int i = 0; i < degree; ++i) knots[m++] = breaks[nseg];
    const double extents[2] = {breaks[0], breaks[nseg]};
    return create_pcurve(GCO_CREATE_PCURVE_N, degree, ncp, pts.data(), knots.data(), origin, 0, extents, 0, 0, 0,
                         0, 0);
}

// The pcurve's knot vector (generated when it stores none) and its
// distinct values. 0, or -1 for a malformed curve.
int pcurve_spans(const Gco_pcurve *pc, std::vector<double> &breaks)
{
    if (!pc || pc->degree < 1 || pc->npoints < pc->degree + 1 || !pc->points) return -1;
    const int m = pc->degree + pc->npoints - 1;
    std::vector<double> own;
    const double *knots = pc->knots;
    if (!knots) {
        own.resize(static_cast<size_t>(m));
        if (make_uniform_knots(pc->degree, m, own.data()) != 0) return -1;
        knots = own.data();
    }
    int nb = 0;
    double *b = nullptr;
    if (get_knot_breakpoints(knots, m, pc->degree, &nb, &b) != 0 || nb < 2) {
        std::free(b);
        return -1;
    }
    breaks.assign(b, b + nb);
    std::free(b);
    return 0;
}

// Samples (n per span, shared ends) and boundary derivatives scaled to the
// local parameter of each span. 0, or -1 when an evaluation fails.
int sample_pcurve_spans(Gco_pcurve *pc, const std::vector<double> &breaks, int n, std::vector<double> &samples,
                        std::vector<double> &bounds)
{
    const int m = static_cast<int>(breaks.size()) - 1;
    const int total = (n - 1) * m + 1;
    std::vector<double> params(static_cast<size_t>(total));
    for (int i = 0; i < m; ++i)
        for (int k = 0; k < n - 1; ++k) params[i * (n - 1) + k] = breaks[i] + k * (breaks[i + 1] - breaks[i]) / (n - 1);
    params[total - 1] = breaks[m];
    samples.resize(3L * total);
    if (eval_pcurve_points(pc, total, params.data(), 0, samples.data()) != 0) return -1;
    bounds.resize(6L * (m + 1));
    if (eval_pcurve_derivs(pc, m + 1, breaks.data(), 0, bounds.data()) != 0) return -1;
    // The sampled points are the evaluator's, so the fits end exactly on them.
    for (int i = 0; i <= m; ++i)
        for (int c = 0; c < 3; ++c) bounds[6L * i + c] = samples[3L * i * (n - 1) + c];
    return 0;
}

// Span i's boundary derivatives per unit of its local parameter, written
// into a per-span copy (6 doubles at each end).
void scale_span_bounds(const std::vector<double> &bounds, const std::vector<double> &breaks, int i, double *out)
{
    const double h = breaks[i + 1] - breaks[i];
    for (int e = 0; e < 2; ++e)
        for (int c = 0; c < 3; ++c) {
            out[6 * e + c] = bounds[6L * (i + e) + c];
            out[6 * e + 3 + c] = bounds[6L * (i + e) + 3 + c] * h;
        }
}

std::vector<double> local_params(int n)
{
    std::vector<double> t(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) t[k] = static_cast<double>(k) / (n - 1);
    t[n - 1] = 1.0;
    return t;
}

}  // namespace

// ---- arcs ---------------------------------------------------------------------------------------

int arc_poly_degree_and_segments(double radius, double sweep, double tol, int *degree, int *nsegs)
{
    const double f = translator_options.units;
    if (f > 1e-5) radius *= f;
    const double q = tol > 0.0 ? radius * 1e-6 / tol : 1e300;
    int row;
    if (!(q >= 0.01))
        row = 0;
    else if (q >= ARC_RATIO[24])
        row = 24;
    else  // the smallest row whose threshold exceeds the ratio, by bisection
        row = static_cast<int>(std::upper_bound(ARC_RATIO, ARC_RATIO + 25, q) - ARC_RATIO);

    int segs = sweep > PI ? 2 : 1;
    int d = ARC_DEGREE[row][arc_column(sweep / segs)];
    if (d == 0) {
        int first_zero = 11;
        for (int i = 1; i <= 11; ++i)
            if (ARC_DEGREE[row][i] == 0) {
                first_zero = i;
                break;
            }
        segs = clamped_int(std::floor(sweep / (first_zero * PI / 12.0) + 1.0), 1, 24);
        d = ARC_DEGREE[row][arc_column(PI / segs)];
        if (d == 0) d = 11;
    }
    *degree = d;
    *nsegs = segs;
    return 0;
}

int arc_to_poly_pcurve_fit(Gco_conic *arc, int degree, int nsegs, Gco_pcurve **pcurve)
{
    if (!arc || !pcurve || arc->type != 'a') return -1;
    if (degree < 3 || degree >= CATIA_FIT_MAX_ORDER || nsegs < 1 || nsegs > MAX_FIT_SEGMENTS) return -1;
    const double a = arc->end_angle - arc->start_angle;
    const int per = degree + 5;
    const int total = nsegs * per + 1;
    std::vector<double> params(static_cast<size_t>(total)), samples(3L * total);
    for (int k = 0; k < total; ++k) params[k] = static_cast<double>(k) / (total - 1);
    params[total - 1] = 1.0;
    if (eval_conic_points(arc, total, params.data(), 1, samples.data()) != 0) return -1;

    std::vector<double> bparams(static_cast<size_t>(nsegs + 1)), bounds(6L * (nsegs + 1));
    for (int j = 0; j <= nsegs; ++j) bparams[j] = static_cast<double>(j) / nsegs;
    bparams[nsegs] = 1.0;
    if (eval_conic_derivs(arc, nsegs + 1, bparams.data(), 1, bounds.data()) != 0) return -1;
    for (int j = 0; j <= nsegs; ++j) {
        for (int c = 0; c < 3; ++c) {
            bounds[6L * j + c] = samples[3L * j * per + c];
            bounds[6L * j + 3 + c] *= a / nsegs;
        }
    }
    const std::vector<double> local = local_params(per + 1);
    std::vector<double> control(3L * nsegs * (degree + 1));
    Span_fit fit(per + 1);
    for (int j = 0; j < nsegs; ++j)
        if (fit_segment(fit, samples.data(), local.data(), per + 1, bounds.data(), j, degree + 1,
                        control.data() + 3L * j * (degree + 1)) != 0)
            return -1;
    std::vector<double> breaks(static_cast<size_t>(nsegs + 1));
    for (int j = 0; j <= nsegs; ++j) breaks[j] = arc->start_angle + j * a / nsegs;
    breaks[nsegs] = arc->end_angle;
    *pcurve = assemble_poly_pcurve(control.data(), nsegs, degree, breaks.data());
    return *pcurve ? 0 : -1;
}

int arc_to_poly_pcurve(Gco_conic *arc, double tol, Gco_pcurve **pcurve)
{
    if (!arc || arc->type != 'a') return -1;
    int degree = 0, nsegs = 0;
    arc_poly_degree_and_segments(arc->hmajor, arc->end_angle - arc->start_angle, tol, &degree, &nsegs);
    return arc_to_poly_pcurve_fit(arc, degree, nsegs, pcurve);
}

// ---- rational pcurves ----------------------------------------------------------------------------

int rational_pcurve_to_poly_tol(Gco_pcurve *pcurve, double tol, Gco_pcurve **out)
{
    std::vector<double> breaks, samples, bounds;
    if (!out || pcurve_spans(pcurve, breaks) != 0) return -1;
    const int m = static_cast<int>(breaks.size()) - 1;
    if (m > MAX_FIT_SEGMENTS) return -1;
    const int n = pcurve->degree <= 10 ? 15 : pcurve->degree + 5;
    if (sample_pcurve_spans(pcurve, breaks, n, samples, bounds) != 0) return -1;
    const std::vector<double> local = local_params(n);

    constexpr int MAX_ORDER = 10;
    std::vector<double> control(3L * m * MAX_ORDER);
    double span_bounds[12];
    Span_fit fit(n);
    int order = 4;
    bool raised_later = false;
    for (int i = 0; i < m; ++i) {
        scale_span_bounds(bounds, breaks, i, span_bounds);
        const double *s = samples.data() + 3L * i * (n - 1);
        for (;;) {
            double *ctrl = control.data() + 3L * i * MAX_ORDER;
            if (fit.fit(s, n, local.data(), span_bounds + 3, span_bounds + 9, order, ctrl) != 0) return -1;
            double err = 0.0;
            if (bezier_fit_error(s, n, local.data(), 3, order, ctrl, &err) != 0) return -1;
            if (err <= tol || order >= MAX_ORDER) break;
            ++order;
            if (i > 0) raised_later = true;
        }
    }
    // Every span takes the final order so that the pieces share one degree;
    // a span fitted before the order rose is fitted again.
    std::vector<double> packed(3L * m * order);
    for (int i = 0; i < m; ++i) {
        double *ctrl = packed.data() + 3L * i * order;
        if (raised_later) {
            scale_span_bounds(bounds, breaks, i, span_bounds);
            if (fit.fit(samples.data() + 3L * i * (n - 1), n, local.data(), span_bounds + 3, span_bounds + 9, order,
                        ctrl) != 0)
                return -1;
        } else {
            std::copy_n(control.data() + 3L * i * MAX_ORDER, 3 * order, ctrl);
        }
    }
    *out = assemble_poly_pcurve(packed.data(), m, order - 1, breaks.data());
    return *out ? 0 : -1;
}

int pcurve_to_poly_degree(Gco_pcurve *pcurve, int degree, Gco_pcurve **out)
{
    std::vector<double> breaks, samples, bounds;
    if (!out || degree < 3 || degree >= CATIA_FIT_MAX_ORDER || pcurve_spans(pcurve, breaks) != 0) return -1;
    const int m = static_cast<int>(breaks.size()) - 1;
    if (m > MAX_FIT_SEGMENTS) return -1;
    const int n = std::max(degree, static_cast<int>(pcurve->degree)) + 5;
    if (sample_pcurve_spans(pcurve, breaks, n, samples, bounds) != 0) return -1;
    const std::vector<double> local = local_params(n);
    std::vector<double> control(3L * m * (degree + 1));
    double span_bounds[12];
    Span_fit fit(n);
    for (int i = 0; i < m; ++i) {
        scale_span_bounds(bounds, breaks, i, span_bounds);
        if (fit.fit(samples.data() + 3L * i * (n - 1), n, local.data(), span_bounds + 3, span_bounds + 9, degree + 1,
                    control.data() + 3L * i * (degree + 1)) != 0)
            return -1;
    }
    *out = assemble_poly_pcurve(control.data(), m, degree, breaks.data());
    return *out ? 0 : -1;
}
