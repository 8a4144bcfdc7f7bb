// Bezier segments of B-spline uv curves and the split of one segment, as the
// crossing searches of the face splits need them, and the snapping of split
// points onto the seam and limit lines of a split direction. Crossing
// searches recurse on the segments, so the split works on caller arrays and
// allocates nothing.
#include "geometry/bezier_split.h"

#include "geometry/bspline.h"
#include "geometry/convert.h"
#include "geometry/curve_query.h"
#include "gco/freeform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int MAX_FIT_DEGREE = 9;
constexpr int FIT_SAMPLES = 15;

// ---- rational segment samples ---------------------------------------------------------------------

// The samples at i / 14 of a rational segment and its end derivatives
// (with respect to 0 .. 1). false when the segment cannot be evaluated.
bool sample_rational_segment(const double *points, const double *weights, int degree, int dim, double *samples,
                             double *params, double *d0, double *d1)
{
    if (degree < 1 || degree > BSPLINE_STACK_DEGREE || dim < 1 || dim > 3) return false;
    double h[(BSPLINE_STACK_DEGREE + 1) * 4];
    for (int i = 0; i <= degree; ++i) {
        for (int c = 0; c < dim; ++c) h[i * (dim + 1) + c] = points[i * dim + c] * weights[i];
        h[i * (dim + 1) + dim] = weights[i];
    }
    for (int i = 0; i < FIT_SAMPLES; ++i) {
        params[i] = i / double(FIT_SAMPLES - 1);
        if (eval_rational_bezier(h, dim, degree, params[i], samples + i * dim) != 0) return false;
    }
    // Derivative of a rational Bezier at its ends: p w1 / w0 (P1 - P0) and
    // p w(p-1) / wp (Pp - P(p-1)); a vanishing end weight falls back to p.
    const double k0 = weights[0] > 0.001 ? degree * weights[1] / weights[0] : degree;
    const double k1 = weights[degree] > 0.001 ? degree * weights[degree - 1] / weights[degree] : degree;
    for (int c = 0; c < dim; ++c) {
        d0[c] = k0 * (points[dim + c] - points[c]);
        d1[c] = k1 * (points[degree * dim + c] - points[(degree - 1) * dim + c]);
    }
    return true;
}

}  // namespace

// ---- polynomial fits of rational segments ------------------------------------------------------------

int approximate_rational_bezier(const double *points, const double *weights, int degree, double tol, int max_degree,
                                int dim, int *fit_degree, double *out)
{
    if (!points || !weights || !fit_degree || !out || max_degree < 3 || max_degree > BSPLINE_STACK_DEGREE) return -1;
    double samples[FIT_SAMPLES * 3], params[FIT_SAMPLES], d0[3], d1[3];
    if (!sample_rational_segment(points, weights, degree, dim, samples, params, d0, d1)) return -1;
    const int start = std::max(*fit_degree, 3);
    if (start > max_degree) return -1;
    // Orders start + 1 .. max_degree + 1; a fit that fails after a good one
    // leaves the good one.
    std::vector<double> control(static_cast<size_t>(max_degree + 1) * dim), trial(control.size());
    int fitted = 0;
    double error = 0.0;
    for (int m = start + 1; m <= max_degree + 1; ++m) {
        if (fit_bezier_with_end_tangents(samples, FIT_SAMPLES, params, d0, d1, dim, m, trial.data()) != 0) break;
        fitted = m;
        control.swap(trial);
        bezier_fit_error(samples, FIT_SAMPLES, params, dim, m, control.data(), &error);
        if (!(error > tol)) break;
    }
    if (fitted == 0) return -1;
    std::copy(control.begin(), control.begin() + static_cast<long>(fitted) * dim, out);
    *fit_degree = fitted - 1;
    return 0;
}

int refit_rational_bezier(const double *points, const double *weights, int degree, int fit_degree, int dim,
                          double *out)
{
    if (!points || !weights || !out || fit_degree < 3 || fit_degree > BSPLINE_STACK_DEGREE) return -1;
    double samples[FIT_SAMPLES * 3], params[FIT_SAMPLES], d0[3], d1[3];
    if (!sample_rational_segment(points, weights, degree, dim, samples, params, d0, d1)) return -1;
    return fit_bezier_with_end_tangents(samples, FIT_SAMPLES, params, d0, d1, dim, fit_degree + 1, out) == 0 ? 0
                                                                                                              : -1;
}

// ---- Bezier segments of a B-spline ------------------------------------------------------------------------

int bspline_to_bezier_segments(const double *points, int npoints, int degree, const double *knots, int rational,
                               const double *weights, double tol, double **segment_points, double **breakpoints,
                               int *nsegments, int *segment_degree)
{
    *segment_points = nullptr;
    *breakpoints = nullptr;
    *nsegments = 0;
    *segment_degree = 0;
    const int p = degree, n = npoints;
    if (!points || !knots || p < 1 || p > BSPLINE_STACK_DEGREE || n < p + 1 || (rational && !weights)) return -1;
    const int m = n + p - 1;
    const double range = knots[m - 1] - knots[0];
    if (!(range > 0.0)) return -1;
    const double knot_tol = 1e-7 * range;

    // Distinct knots with their multiplicities. The walk ends at the last
    // domain knot even for degree 1, whose end knot is stored once only.
    std::vector<double> bp{knots[0]};
    std::vector<int> mult{p};
    const int last = std::max(n + p - 3, n - 1);
    for (int i = p; i <= last; ++i) {
        if (knots[i] - bp.back() > knot_tol || mult.back() >= p) {
            bp.push_back(knots[i]);
            mult.push_back(1);
        } else {
            ++mult.back();
        }
    }
    const int s = static_cast<int>(bp.size()) - 1;
    if (s < 1) return -1;

    // Working copies with room for every insertion.
    int inserts = 0;
    for (int k = 1; k < s; ++k) inserts += std::max(p - mult[k], 0);
    std::vector<double> P(static_cast<size_t>(n + inserts) * 3), W(static_cast<size_t>(n + inserts), 1.0),
        K(static_cast<size_t>(m + inserts));
    std::copy(points, points + 3 * n, P.begin());
    if (rational) std::copy(weights, weights + n, W.begin());
    std::copy(knots, knots + m, K.begin());
    int count = n;
    for (int k = 1; k < s; ++k)
        if (mult[k] < p) insert_bspline_knot(P.data(), &count, p, K.data(), rational, W.data(), 3, bp[k], p - mult[k]);
    if (count < s * p + 1) return -1;

    int q = p;
    std::vector<double> out;
    if (!rational) {
        out.assign(P.begin(), P.begin() + static_cast<long>(s * p + 1) * 3);
        // Segments share their joint points: expand to complete blocks.
        std::vector<double> blocks(static_cast<size_t>(s) * (p + 1) * 3);
        for (int k = 0; k < s; ++k)
            std::copy(out.begin() + static_cast<long>(k * p) * 3, out.begin() + static_cast<long>(k * p + p + 1) * 3,
                      blocks.begin() + static_cast<long>(k) * (p + 1) * 3);
        out.swap(blocks);
    } else {
        // Polynomial fits: each segment starts from the degree the last ended at.
        q = p > 2 ? p + 1 : 3;
        std::vector<std::vector<double>> fits(static_cast<size_t>(s));
        int first_degree = -1;
        for (int k = 0; k < s; ++k) {
            std::vector<double> fit(static_cast<size_t>(MAX_FIT_DEGREE + 1) * 3);
            int d = q;
            if (approximate_rational_bezier(&P[static_cast<size_t>(k * p) * 3], &W[static_cast<size_t>(k * p)], p,
                                            tol, MAX_FIT_DEGREE, 3, &d, fit.data()) != 0)
                return -1;
            q = d;
            if (k == 0) first_degree = d;
            fit.resize(static_cast<size_t>(d + 1) * 3);
            fits[static_cast<size_t>(k)] = std::move(fit);
        }
        if (first_degree < q)
            for (int k = 0; k < s; ++k) {
                std::vector<double> &fit = fits[static_cast<size_t>(k)];
                fit.resize(static_cast<size_t>(q + 1) * 3);
                if (refit_rational_bezier(&P[static_cast<size_t>(k * p) * 3], &W[static_cast<size_t>(k * p)], p, q, 3,
                                          fit.data()) != 0)
                    return -1;
            }
        out.reserve(static_cast<size_t>(s) * (q + 1) * 3);
        for (const auto &fit : fits) out.insert(out.end(), fit.begin(), fit.end());
    }

    double *seg = static_cast<double *>(std::malloc(out.size() * sizeof(double)));
    double *brk = static_cast<double *>(std::malloc(static_cast<size_t>(s + 1) * sizeof(double)));
    if (!seg || !brk) {
        std::free(seg);
        std::free(brk);
        return -1;
    }
    std::memcpy(seg, out.data(), out.size() * sizeof(double));
    std::copy(bp.begin(), bp.end(), brk);
    *segment_points = seg;
    *breakpoints = brk;
    *nsegments = s;
    *segment_degree = q;
    return 0;
}

// ---- de Casteljau split -------------------------------------------------------------------------------------

int split_bezier_at_param(const double *points, const double *weights, int degree, int dim, int rational, double t,
                          double *left, double *right, double *left_weights, double *right_weights)
{
    const int p = degree;
    if (!points || !left || !right || p < 1 || p > BSPLINE_STACK_DEGREE || dim < 1 || dim > 4) return -1;
    const bool w = rational != 0 && weights && left_weights && right_weights;
    const int stride = dim + 1;
    double h[(BSPLINE_STACK_DEGREE + 1) * 5];
    for (int i = 0; i <= p; ++i) {
        const double wi = w ? weights[i] : 1.0;
        for (int c = 0; c < dim; ++c) h[i * stride + c] = points[i * dim + c] * wi;
        h[i * stride + dim] = wi;
    }
    auto emit = [&](double *out, double *out_w, int index, const double *row) {
        const double wi = row[dim];
        for (int c = 0; c < dim; ++c) out[index * dim + c] = w && wi != 0.0 ? row[c] / wi : row[c];
        if (w) out_w[index] = wi;
    };
    // Level r of the triangle overwrites h[0 .. p - r]: its first entry is
    // the left half's point r, its last the right half's point p - r.
    emit(left, left_weights, 0, h);
    emit(right, right_weights, p, h + p * stride);
    for (int r = 1; r <= p; ++r) {
        for (int i = 0; i <= p - r; ++i)
            for (int c = 0; c < stride; ++c) h[i * stride + c] = (1.0 - t) * h[i * stride + c] + t * h[(i + 1) * stride + c];
        emit(left, left_weights, r, h);
        emit(right, right_weights, p - r, h + (p - r) * stride);
    }
    return 0;
}

// ---- split points on seam and limit lines ---------------------------------------------------------------------

namespace {

// The three lines of the direction: low limit, middle, high limit.
void lines_of(const double *lines, int direction, double *lo, double *mid, double *hi)
{
    const int k = direction == 2 ? 1 : 0;
    *lo = lines[k];
    *mid = lines[2 + k];
    *hi = lines[4 + k];
}

// x put on the first line within e; false when none is that near.
bool snap_to_line(double *x, double lo, double mid, double hi, double e)
{
    for (double line : {lo, mid, hi})
        if (std::fabs(*x - line) < e) {
            *x = line;
            return true;
        }
    return false;
}

}  // namespace

void snap_split_point(double *point, int direction, const double *lines)
{
    if (!point || !lines) return;
    double lo, mid, hi;
    lines_of(lines, direction, &lo, &mid, &hi);
    snap_to_line(&point[direction == 2 ? 1 : 0], lo, mid, hi, 1e-5 * (hi - lo));
}

void snap_split_point_newton(Gco_pcurve *uv_curve, double *t, double *point, int direction, const double *lines)
{
    if (!uv_curve || !t || !point || !lines) return;
    const int a = direction == 2 ? 1 : 0, b = 1 - a;
    double lo, mid, hi;
    lines_of(lines, direction, &lo, &mid, &hi);
    const double e = 5e-6 * (hi - lo);
    if (snap_to_line(&point[a], lo, mid, hi, e)) return;
    const double x = point[a], dx = point[3 + a], dy = point[3 + b];
    double target = 0.0;
    bool found = false;
    for (double line : {lo, mid, hi})
        if (std::fabs(x - line) < 0.1 * (hi - lo)) {
            target = line, found = true;
            break;
        }
    // Along the line (or without a slope) a step would run off the curve.
    if (!found || std::fabs(dy) > 100.0 * std::fabs(dx) || dx == 0.0) return;
    const double t0 = *t;
    double t1 = t0 + (target - x) / dx;
    double eval[6], eval_t = t0;
    bool evaluated = false;
    for (int step = 0; step < 5; ++step) {
        if (eval_pcurve_derivs(uv_curve, 1, &t1, 0, eval) != 0) return;
        evaluated = true;
        eval_t = t1;
        const double x1 = eval[a];
        if (std::fabs(x1 - target) < e) {
            *t = t1;
            std::copy(eval, eval + 6, point);
            return;
        }
        if (std::fabs(x1 - target) < std::fabs(x - target) && std::fabs(eval[3 + a]) > 1e-5)
            t1 += (target - x1) / eval[3 + a];
        else
            t1 = 0.5 * (t1 + t0);
    }
    // Keep the last evaluated point when it came nearer, with the parameter
    // it was evaluated at, so that point and parameter still agree.
    if (evaluated && std::fabs(eval[a] - target) < std::fabs(x - target)) {
        *t = eval_t;
        std::copy(eval, eval + 6, point);
    }
}
