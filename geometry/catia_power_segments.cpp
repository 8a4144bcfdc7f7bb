// B-spline curves as lists of power-basis (monomial) segments, one per knot
// span over a local parameter 0 .. 1, the form in which CATIA V4 curve
// elements and face boundary curves store them. Rational spans, which that
// form cannot hold, become polynomials through their end points with their
// end tangents, fitted to 15 samples. Afterwards segments that collapsed to
// a point are folded into their neighbours. Surfaces are in
// geometry/catia_power_patches.cpp.
#include "geometry/catia_geometry.h"
#include "geometry/catia_fit_tables.h"
#include "geometry/geometry_state.h"

#include "geometry/bspline.h"
#include "geometry/convert.h"
#include "geometry/curve_query.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Degrees of stack work arrays; a segment of higher degree is refused.
constexpr int MAX_SEGMENT_DEGREE = 31;
constexpr int RATIONAL_SAMPLES = CATIA_FIT_SAMPLES;

// ---- breakpoint grouping and Bezier form ---------------------------------------------------------

// A curve brought into Bezier form (catia_fit_tables.h), kept in the
// geometry state so that its arrays keep their room from one curve to the
// next.
using Bezier_chain = Catia_chain_work;

// Groups the knots into breakpoints (close knots snapped onto them), then
// brings every inner breakpoint to p copies by insertion. first_full: the
// first breakpoint counts as already holding p copies. 0, or -1 for a
// malformed curve (too few points, knots that decrease or an end that is not
// clamped).
int make_bezier_chain(const double *points, int n, int p, const double *knots, int rational, const double *weights,
                      int dim, bool first_full, Bezier_chain &chain)
{
    if (!points || !knots || p < 1 || p > MAX_SEGMENT_DEGREE || n < p + 1 || dim < 1 || dim > 3) return -1;
    if (rational && !weights) return -1;
    const int m = n + p - 1;
    for (int i = 1; i < m; ++i)
        if (!(knots[i] >= knots[i - 1])) return -1;
    const double f = 1e-7 * (knots[m - 1] - knots[0]);
    std::vector<double> &work = chain.knots;
    std::vector<int> &copies = chain.copies;
    work.assign(knots, knots + m);
    copies.clear();
    chain.breaks.assign(1, knots[0]);
    copies.push_back(first_full ? p : 0);
    for (int i = p; i < m; ++i) {
        double &cur = chain.breaks.back();
        if (work[i] > cur + f || copies.back() >= p) {
            chain.breaks.push_back(work[i]);
            copies.push_back(1);
        } else {
            work[i] = cur;
            ++copies.back();
        }
    }
    // Copies of the start value beyond p leave control points that no span
    // uses; the chain starts after them.
    const int lead = first_full ? 0 : copies[0];
    // Surplus copies of the end value open breakpoints of the same value that
    // cannot be completed; they carry no span and are dropped.
    while (chain.breaks.size() > 1 && copies.back() < p) {
        const size_t last = chain.breaks.size() - 1;
        if (chain.breaks[last] - chain.breaks[last - 1] > f) return -1;  // an unclamped end
        chain.breaks.pop_back();
        copies.pop_back();
    }
    chain.nseg = static_cast<int>(chain.breaks.size()) - 1;
    if (chain.nseg < 1) return -1;

    int missing = 0;
    for (int j = 1; j < chain.nseg; ++j) missing += std::max(0, p - copies[j]);
    const size_t room = static_cast<size_t>(n + missing + 1);
    chain.points.assign(points, points + static_cast<size_t>(n) * dim);
    chain.points.resize(room * dim);
    chain.weights.assign(room, 1.0);
    if (rational) std::copy(weights, weights + n, chain.weights.begin());
    chain.knots.resize(static_cast<size_t>(m + missing + 1));
    chain.npoints = n;
    for (int j = 1; j < chain.nseg; ++j)
        if (copies[j] < p)
            insert_bspline_knot(chain.points.data(), &chain.npoints, p, chain.knots.data(), rational,
                                chain.weights.data(), dim, chain.breaks[j], p - copies[j]);
    chain.first = lead;
    if (chain.first + chain.nseg * p + 1 > chain.npoints) return -1;
    return 0;
}

// ---- one segment ---------------------------------------------------------------------------------

// Homogeneous points, end tangents and 15 samples of a rational Bezier.
void sample_rational_bezier(const double *points, const double *weights, int p, int dim, double *samples,
                            double *d0, double *d1)
{
    double H[(MAX_SEGMENT_DEGREE + 1) * 4];
    for (int i = 0; i <= p; ++i) {
        for (int c = 0; c < dim; ++c) H[i * (dim + 1) + c] = points[i * dim + c] * weights[i];
        H[i * (dim + 1) + dim] = weights[i];
    }
    const double s0 = weights[0] > 0.001 ? weights[1] / weights[0] : 1.0;
    const double s1 = weights[p] > 0.001 ? weights[p - 1] / weights[p] : 1.0;
    for (int c = 0; c < dim; ++c) {
        d0[c] = p * s0 * (points[dim + c] - points[c]);
        d1[c] = p * s1 * (points[p * dim + c] - points[(p - 1) * dim + c]);
    }
    for (int i = 0; i < RATIONAL_SAMPLES; ++i)
        eval_rational_bezier(H, dim, p, static_cast<double>(i) / (RATIONAL_SAMPLES - 1), samples + i * dim);
}

const double *rational_sample_params() { return catia_fit_params(); }

// The fit of a sampled rational segment at the order, on the shared tables.
int fit_rational_samples(const double *samples, const double *d0, const double *d1, int dim, int order, double *Q)
{
    const Catia_fit_tables &t = catia_fit_tables(order);
    return fit_bezier_end_tangents_premat(samples, RATIONAL_SAMPLES, catia_fit_params(), d0, d1, dim, order, t.tangents,
                                          t.T, t.S, Q, &t.tangent_factors);
}

// Segment k of the chain into coefs: exact when polynomial, else a fit of
// the degree (or from it within tol when tol_mode). 0, or -1.
int convert_chain_segment(const Bezier_chain &chain, int k, int p, int rational, int dim, int *degree, double tol,
                          bool tol_mode, double *coefs)
{
    const double *pts = chain.points.data() + static_cast<size_t>(chain.first + k * p) * dim;
    if (!rational) {
        bezier_to_power_basis(pts, p, dim, coefs);
        return 0;
    }
    const double *w = chain.weights.data() + chain.first + k * p;
    if (tol_mode) return rational_bezier_to_poly_tol(pts, w, p, dim, degree, tol, coefs);
    return rational_bezier_to_poly(pts, w, p, dim, *degree, coefs);
}

// The chain's segments as power coefficients into new arrays, or with lent
// into the chain work's own (valid until the next conversion, not freed by
// the caller). 0, or -1.
int chain_to_power(const Bezier_chain &chain, int p, int rational, int dim, int start_degree, double tol,
                   bool tol_mode, double **coefs, double **breaks, int *nseg, int *degree, bool lent = false)
{
    const int ns = chain.nseg;
    int d = rational ? start_degree : p;
    const int max_d = rational ? (tol_mode ? std::max(9, d) : d) : p;
    const int stride = (max_d + 1) * dim;
    std::vector<double> &work = geometry_state.chain_work.segments;
    work.assign(static_cast<size_t>(ns) * stride, 0.0);
    bool raised_later = false;
    for (int k = 0; k < ns; ++k) {
        const int before = d;
        if (convert_chain_segment(chain, k, p, rational, dim, &d, tol, tol_mode, work.data() + k * stride) != 0)
            return -1;
        if (k > 0 && d > before) raised_later = true;
    }
    // One degree for every segment: those converted before the degree rose
    // are converted again at the final degree.
    if (raised_later)
        for (int k = 0; k < ns; ++k)
            if (convert_chain_segment(chain, k, p, rational, dim, &d, tol, false, work.data() + k * stride) != 0)
                return -1;
    const int size = (d + 1) * dim;
    double *c = nullptr, *b = nullptr;
    if (lent) {
        Catia_chain_work &out = geometry_state.chain_work;
        out.lent_coefs.resize(static_cast<size_t>(ns) * size);
        out.lent_breaks.resize(static_cast<size_t>(ns + 1));
        c = out.lent_coefs.data();
        b = out.lent_breaks.data();
    } else {
        c = static_cast<double *>(std::malloc(sizeof(double) * static_cast<size_t>(ns) * size));
        b = static_cast<double *>(std::malloc(sizeof(double) * static_cast<size_t>(ns + 1)));
        if (!c || !b) {
            std::free(c);
            std::free(b);
            return -1;
        }
    }
    for (int k = 0; k < ns; ++k) std::memcpy(c + k * size, work.data() + k * stride, sizeof(double) * size);
    std::copy(chain.breaks.begin(), chain.breaks.end(), b);
    *coefs = c;
    *breaks = b;
    *nseg = ns;
    *degree = d;
    return 0;
}

void clear_outputs(double **coefs, double **breaks, int *nseg)
{
    if (coefs) *coefs = nullptr;
    if (breaks) *breaks = nullptr;
    if (nseg) *nseg = 0;
}

// ---- degenerate segments -----------------------------------------------------------------------------

double *segment_at(double *coefs, int s, int degree, int dim) { return coefs + static_cast<size_t>(s) * (degree + 1) * dim; }

// The end point of segment s: the next segment's start, or the sum of its
// own coefficients for the last one.
void segment_end(double *coefs, int s, int nseg, int degree, int dim, double *end)
{
    if (s + 1 < nseg) {
        std::memcpy(end, segment_at(coefs, s + 1, degree, dim), sizeof(double) * dim);
        return;
    }
    const double *a = segment_at(coefs, s, degree, dim);
    for (int c = 0; c < dim; ++c) {
        end[c] = 0.0;
        for (int i = 0; i <= degree; ++i) end[c] += a[i * dim + c];
    }
}

double vector_length(const double *v, int dim)
{
    double s = 0.0;
    for (int c = 0; c < dim; ++c) s += v[c] * v[c];
    return std::sqrt(s);
}

// Drops segment s and breakpoint b from the arrays.
void erase_segment(double *coefs, double *breaks, int *nseg, int s, int b, int degree, int dim)
{
    const int size = (degree + 1) * dim;
    std::memmove(coefs + static_cast<size_t>(s) * size, coefs + static_cast<size_t>(s + 1) * size,
                 sizeof(double) * static_cast<size_t>(*nseg - s - 1) * size);
    std::memmove(breaks + b, breaks + b + 1, sizeof(double) * static_cast<size_t>(*nseg - b));
    --*nseg;
}

// Segment s + 1 re-anchored to start where segment s starts, taking slot s;
// the breakpoint between them goes.
void merge_into_next(double *coefs, double *breaks, int *nseg, int s, int degree, int dim)
{
    double *a = segment_at(coefs, s, degree, dim), *b = segment_at(coefs, s + 1, degree, dim);
    for (int c = 0; c < dim; ++c) {
        b[dim + c] += b[c] - a[c];
        b[c] = a[c];
    }
    erase_segment(coefs, breaks, nseg, s, s + 1, degree, dim);
}

// Segment s folded into segment s - 1, which now ends where s ended.
void merge_into_previous(double *coefs, double *breaks, int *nseg, int s, int degree, int dim, const double *end)
{
    double *prev = segment_at(coefs, s - 1, degree, dim);
    const double *a = segment_at(coefs, s, degree, dim);
    for (int c = 0; c < dim; ++c) prev[dim + c] += end[c] - a[c];
    erase_segment(coefs, breaks, nseg, s, s, degree, dim);
}

// The unit patch cell of a uv point.
bool same_cell(const double *a, const double *b)
{
    return std::trunc(a[0]) == std::trunc(b[0]) && std::trunc(a[1]) == std::trunc(b[1]);
}

}  // namespace

// ---- rational Bezier segments ----------------------------------------------------------------------------

int rational_bezier_to_poly(const double *points, const double *weights, int p, int dim, int degree, double *coefs)
{
    if (!points || !weights || p < 1 || p > MAX_SEGMENT_DEGREE || dim < 1 || dim > 3) return -1;
    if (degree < 3 || degree >= RATIONAL_SAMPLES) return -1;
    double samples[RATIONAL_SAMPLES * 3], d0[3], d1[3], Q[RATIONAL_SAMPLES * 3];
    sample_rational_bezier(points, weights, p, dim, samples, d0, d1);
    if (fit_rational_samples(samples, d0, d1, dim, degree + 1, Q) != 0) return -1;
    bezier_to_power_basis(Q, degree, dim, coefs);
    return 0;
}

int rational_bezier_to_poly_tol(const double *points, const double *weights, int p, int dim, int *degree, double tol,
                                double *coefs)
{
    if (!points || !weights || !degree || p < 1 || p > MAX_SEGMENT_DEGREE || dim < 1 || dim > 3) return -1;
    int c = std::max(*degree, 3);
    if (c >= RATIONAL_SAMPLES) return -1;
    double samples[RATIONAL_SAMPLES * 3], d0[3], d1[3], Q[RATIONAL_SAMPLES * 3];
    sample_rational_bezier(points, weights, p, dim, samples, d0, d1);
    const double *t = rational_sample_params();
    for (;;) {
        if (fit_rational_samples(samples, d0, d1, dim, c + 1, Q) != 0) return -1;
        if (c > 9) break;  // a start above the search range is fitted once
        double err = 0.0;
        bezier_fit_error(samples, RATIONAL_SAMPLES, t, dim, c + 1, Q, &err);
        if (err < tol || c + 1 >= 10) break;
        ++c;
    }
    bezier_to_power_basis(Q, c, dim, coefs);
    *degree = c;
    return 0;
}

// ---- curves ----------------------------------------------------------------------------------------

int bspline_to_power_segments(const double *points, int n, int p, const double *knots, int rational,
                              const double *weights, int dim, double **coefs, double **breaks, int *nseg, int *degree)
{
    clear_outputs(coefs, breaks, nseg);
    if (!coefs || !breaks || !nseg || !degree) return -1;
    Bezier_chain &chain = geometry_state.chain_work;
    if (make_bezier_chain(points, n, p, knots, rational, weights, dim, true, chain) != 0) return -1;
    return chain_to_power(chain, p, rational, dim, p <= 2 ? 9 : 11, 0.0, false, coefs, breaks, nseg, degree);
}

int bspline_to_power_segments_lent(const double *points, int n, int p, const double *knots, int rational,
                                   const double *weights, int dim, double **coefs, double **breaks, int *nseg,
                                   int *degree)
{
    clear_outputs(coefs, breaks, nseg);
    if (!coefs || !breaks || !nseg || !degree) return -1;
    Bezier_chain &chain = geometry_state.chain_work;
    if (make_bezier_chain(points, n, p, knots, rational, weights, dim, true, chain) != 0) return -1;
    return chain_to_power(chain, p, rational, dim, p <= 2 ? 9 : 11, 0.0, false, coefs, breaks, nseg, degree, true);
}

int bspline_to_power_segments_tol(const double *points, int n, int p, const double *knots, int rational,
                                  const double *weights, int dim, double tol, double **coefs, double **breaks,
                                  int *nseg, int *degree)
{
    clear_outputs(coefs, breaks, nseg);
    if (!coefs || !breaks || !nseg || !degree) return -1;
    Bezier_chain &chain = geometry_state.chain_work;
    if (make_bezier_chain(points, n, p, knots, rational, weights, dim, false, chain) != 0) return -1;
    return chain_to_power(chain, p, rational, dim, std::max(3, p), tol, true, coefs, breaks, nseg, degree);
}

int split_turning_uv_spans(const double *points, int n, int p, const double *knots, int rational,
                           const double *weights, int dim, int *count, double **params)
{
    *count = 0;
    *params = nullptr;
    if (!points || !knots || p < 1 || n < p + 1 || dim < 2 || (rational && !weights)) return -1;
    const int m = n + p - 1;
    const double f = 1e-7 * (knots[m - 1] - knots[0]);
    std::vector<double> mids;
    double t0 = knots[p - 1], a[6], b[6];
    if (eval_bspline_curve_derivs(points, n, p, knots, rational, weights, dim, 1, t0, a) != 0) return -1;
    for (int i = p; i < m; ++i) {
        if (!(knots[i] > t0 + f)) continue;
        const double t1 = knots[i];
        if (eval_bspline_curve_derivs(points, n, p, knots, rational, weights, dim, 1, t1, b) != 0) return -1;
        const double chord = (b[0] - a[0]) * a[dim] + (b[1] - a[1]) * a[dim + 1];
        const double turn = a[dim] * b[dim] + a[dim + 1] * b[dim + 1];
        if (chord <= 0.0 || turn <= 0.0) mids.push_back(0.5 * (t0 + t1));
        t0 = t1;
        std::memcpy(a, b, sizeof a);
    }
    if (mids.empty()) return 0;
    double *out = static_cast<double *>(std::malloc(sizeof(double) * mids.size()));
    if (!out) return -1;
    std::copy(mids.begin(), mids.end(), out);
    *params = out;
    *count = static_cast<int>(mids.size());
    return 0;
}

int uv_bspline_to_power_segments(const double *points, int n, int p, const double *knots, int rational,
                                 const double *weights, int dim, double **coefs, double **breaks, int *nseg,
                                 int *degree)
{
    clear_outputs(coefs, breaks, nseg);
    if (!coefs || !breaks || !nseg || !degree || !points || !knots || p < 1 || n < p + 1 || dim < 1) return -1;
    int nsplit = 0;
    double *mids = nullptr;
    if (split_turning_uv_spans(points, n, p, knots, rational, weights, dim, &nsplit, &mids) != 0 || nsplit == 0) {
        std::free(mids);
        return bspline_to_power_segments(points, n, p, knots, rational, weights, dim, coefs, breaks, nseg, degree);
    }
    // The turning spans become two each before the grouping.
    std::vector<double> P(points, points + static_cast<size_t>(n) * dim), W(static_cast<size_t>(n + nsplit), 1.0),
        K(knots, knots + (n + p - 1));
    P.resize(static_cast<size_t>(n + nsplit) * dim);
    K.resize(static_cast<size_t>(n + p - 1 + nsplit));
    if (rational) std::copy(weights, weights + n, W.begin());
    int count = n;
    for (int i = 0; i < nsplit; ++i)
        insert_bspline_knot(P.data(), &count, p, K.data(), rational, W.data(), dim, mids[i], 1);
    std::free(mids);
    return bspline_to_power_segments(P.data(), count, p, K.data(), rational, W.data(), dim, coefs, breaks, nseg,
                                     degree);
}

// ---- degenerate segments -----------------------------------------------------------------------------

void remove_degenerate_segments(double *coefs, double *breaks, int *nseg, int degree, int dim, double tol)
{
    if (!coefs || !breaks || !nseg || degree < 1 || dim < 1 || dim > 3) return;
    double end[3], gap[3];
    int s = 0;
    while (s < *nseg) {
        double *a = segment_at(coefs, s, degree, dim);
        segment_end(coefs, s, *nseg, degree, dim, end);
        for (int c = 0; c < dim; ++c) gap[c] = end[c] - a[c];
        if (!(vector_length(gap, dim) < tol && vector_length(a + dim, dim) < tol)) {
            ++s;
            continue;
        }
        if (s > 0)
            merge_into_previous(coefs, breaks, nseg, s, degree, dim, end);
        else if (*nseg > 1)
            merge_into_next(coefs, breaks, nseg, 0, degree, dim);
        else
            *nseg = 0;
    }
}

void remove_degenerate_uv_segments(double *coefs, double *breaks, int *nseg, int degree, double tol)
{
    if (!coefs || !breaks || !nseg || degree < 1) return;
    constexpr int dim = 2;
    double end[2], gap[2], here[2], there[2];
    int s = 0;
    while (s < *nseg) {
        double *a = segment_at(coefs, s, degree, dim);
        segment_end(coefs, s, *nseg, degree, dim, end);
        for (int c = 0; c < dim; ++c) gap[c] = end[c] - a[c];
        if (!(vector_length(gap, dim) < tol)) {
            ++s;
            continue;
        }
        if (*nseg == 1) {
            *nseg = 0;
        } else if (s == 0) {
            const double *b = segment_at(coefs, 1, degree, dim);
            for (int c = 0; c < dim; ++c) {
                here[c] = a[c] + 0.1 * (b[c] - a[c]);
                there[c] = b[c] + 0.1 * b[dim + c];
            }
            if (same_cell(here, there))
                merge_into_next(coefs, breaks, nseg, 0, degree, dim);
            else  // the curve starts at segment 1's start instead
                erase_segment(coefs, breaks, nseg, 0, 0, degree, dim);
        } else if (s == *nseg - 1) {
            --*nseg;
        } else {
            const double *prev = segment_at(coefs, s - 1, degree, dim);
            for (int c = 0; c < dim; ++c) {
                here[c] = prev[c] + 0.1 * (a[c] - prev[c]);
                there[c] = a[c] + 0.1 * a[dim + c];
            }
            if (same_cell(here, there))
                merge_into_previous(coefs, breaks, nseg, s, degree, dim, end);
            else
                merge_into_next(coefs, breaks, nseg, s, degree, dim);
        }
    }
}

// ---- knot breakpoints ------------------------------------------------------------------------------

void get_knot_breakpoints_indexed(const double *knots, int count, int degree, int *nbreaks, double **values,
                                  int **indices)
{
    *nbreaks = 0;
    *values = nullptr;
    *indices = nullptr;
    int nb = 0;
    double *b = nullptr;
    if (!knots || get_knot_breakpoints(knots, count, degree, &nb, &b) != 0 || nb < 1) {
        std::free(b);
        return;
    }
    int *idx = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(nb)));
    if (!idx) {
        std::free(b);
        return;
    }
    for (int i = 0; i < nb; ++i) idx[i] = i;
    *nbreaks = nb;
    *values = b;
    *indices = idx;
}
