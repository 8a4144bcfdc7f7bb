// Knot vectors, span search, basis functions and the evaluation of B-spline
// and Bezier curves given as plain arrays. The pcurve entity's evaluators
// build on these in geometry/pcurve_eval.cpp; the psurface's in
// geometry/surface_eval.cpp.
#include "geometry/bspline.h"
#include "geometry/bspline_core.h"
#include "geometry/work_array.h"
#include "runtime/progress.h"

#include <cmath>
#include <cstdlib>

// ---- knot vectors ------------------------------------------------------------------

int get_knot_breakpoints(const double *knots, int count, int degree, int *nbreaks, double **out)
{
    if (nbreaks) *nbreaks = 0;
    if (out) *out = nullptr;
    if (!knots || !nbreaks || !out || count < 1 || degree < 0) return -1;
    double *values = static_cast<double *>(std::malloc(sizeof(double) * count));
    if (!values) return -1;
    const double tol = 1e-7 * (knots[count - 1] - knots[0]);
    int kept = 0;
    values[kept++] = knots[0];
    for (int i = degree; i <= count - degree && i < count; ++i)
        if (knots[i] > values[kept - 1] + tol) values[kept++] = knots[i];
    *nbreaks = kept;
    *out = values;
    return 0;
}

void compress_knot_vector(const double *knots, int count, double tol, int *ndistinct, double **values,
                          int **mults)
{
    *ndistinct = 0;
    *values = nullptr;
    *mults = nullptr;
    if (!knots || count < 1) return;
    double *v = static_cast<double *>(std::malloc(sizeof(double) * count));
    int *m = static_cast<int *>(std::malloc(sizeof(int) * count));
    if (!v || !m) {
        std::free(v);
        std::free(m);
        print_progress_error("Error in memory allocation\n");
        return;
    }
    // A knot joins the last distinct value, not the previous raw knot, so a
    // slow drift of near-equal knots cannot chain into one value.
    const double merge = tol * (knots[count - 1] - knots[0]);
    int n = 0;
    v[0] = knots[0];
    m[0] = 1;
    n = 1;
    for (int i = 1; i < count; ++i) {
        if (knots[i] > v[n - 1] + merge) {
            v[n] = knots[i];
            m[n] = 1;
            ++n;
        } else {
            ++m[n - 1];
        }
    }
    *ndistinct = n;
    *values = v;
    *mults = m;
}

void compress_knot_vector_fixed_tol(const double *knots, int count, int *ndistinct, double **values,
                                    int **mults)
{
    compress_knot_vector(knots, count, 1e-7, ndistinct, values, mults);
}

int make_uniform_distinct_knots(int mult, int npoints, int *count, double **values, int **mults)
{
    *count = 0;
    *values = nullptr;
    *mults = nullptr;
    const int n = npoints - mult + 1;
    if (mult < 1 || n < 1) return -1;
    double *v = static_cast<double *>(std::malloc(sizeof(double) * n));
    int *m = static_cast<int *>(std::malloc(sizeof(int) * n));
    if (!v || !m) {
        std::free(v);
        std::free(m);
        return -1;
    }
    for (int i = 0; i < n; ++i) {
        v[i] = i;
        m[i] = (i == 0 || i == n - 1) ? mult : 1;
    }
    *count = n;
    *values = v;
    *mults = m;
    return 0;
}

void wrap_periodic_param(double value, double start, double end, double *out)
{
    const double period = end - start;
    if (period < 1e-4) {
        *out = (start + end) / 2.0;
        return;
    }
    if (value < start) {
        for (int i = 0; i < 100000 && value < start; ++i) value += period;
    } else if (value > end) {
        for (int i = 0; i < 100000 && value > end; ++i) value -= period;
    }
    *out = value;
}

// ---- span search ---------------------------------------------------------------------

int bspline_locate_span(int m, int p, const double *K, double c, double b, int *span, int *side)
{
    // First non-degenerate span, named by its upper knot index lo, and the
    // last one, named by its lower knot index hi.
    int lo = 0;
    if (K[p] - K[p - 1] > b) {
        lo = p;
    } else {
        for (int i = p; i < m; ++i)
            if (K[i] > K[i - 1] + b) {
                lo = i;
                break;
            }
    }
    int hi = m - p - 1;
    if (K[m - p] < K[hi] + b) {
        int found = lo - 1;
        for (int i = m - p - 2; i >= lo; --i)
            if (K[i + 1] > K[i] + b) {
                found = i;
                break;
            }
        hi = found;
    }
    // Only spans whose p + 1 control points exist may be named: lower knot
    // index p - 1 .. m - p - 1 (control points 0 .. n - 1).
    const int kmin = p - 1, kmax = m - p - 1;
    int k;
    int where = 0;
    if (lo == 0) return -1;
    if (c < K[lo]) {
        k = lo - 1;
        where = -1;
    } else if (hi < lo) {
        // One span only, and the parameter at or beyond its upper end.
        k = lo - 1;
        where = 1;
    } else if (c >= K[hi]) {
        k = hi;
        where = 1;
    } else {
        // Span search by bisection, K[lo] <= c < K[hi] throughout.
        for (int iter = 0; hi >= lo + 3 && iter < m; ++iter) {
            const int mid = (lo + hi) / 2;
            if (c >= K[mid])
                lo = mid;
            else
                hi = mid;
        }
        k = (c >= K[lo + 1]) ? lo + 1 : lo;
    }
    if (k < kmin || k > kmax) return -1;
    *span = k - p + 1;
    if (side) *side = where;
    return 0;
}

int find_knot_span(int count, int degree, const double *knots, double t, int *span)
{
    const int m = count, p = degree;
    const int n = m - p + 1;
    if (!knots || !span || p < 1 || n < p + 1) return 0;
    const double b = 1e-7 * (knots[m - 1] - knots[0]);
    const double c = t - 0.01 * b;
    // A hint that already holds the parameter saves the search; only spans
    // whose control points exist are accepted.
    const int s = *span;
    if (s >= 0 && s <= n - p - 1) {
        const int k = s + p - 1;
        if (knots[k] <= c && c < knots[k + 1]) return 0;
    }
    int found;
    if (bspline_locate_span(m, p, knots, c, b, &found, nullptr) == 0)
        *span = found;
    else if (s < 0 || s > n - p - 1)
        *span = s < 0 ? 0 : n - p - 1;
    return 0;
}

// ---- basis functions -------------------------------------------------------------------

namespace {

// Cox-de Boor with derivatives (NURBS Book A2.3), raised one degree at a
// time in place; derivative rows are updated from the highest order down
// so that each reads the previous degree's values. P and ND fix the degree
// and the derivative count where they are not 0 and -1, so that the loops
// unroll: the same operations in the same order either way.
template <int P, int ND>
inline void basis_derivs_at_span(int degree, const double *K, double t, int nderiv, int span, double *result)
{
    const int p = P > 0 ? P : degree, w = p + 1;
    const int nd = ND >= 0 ? ND : (nderiv < 0 ? 0 : nderiv);
    // A fixed shape works in a local table, which no store to the caller's
    // may alias, and copies it out at the end.
    double local[P > 0 && ND >= 0 ? (ND + 1) * (P + 1) : 1];
    double *table = P > 0 && ND >= 0 ? local : result;
    for (int i = 0; i < (nd + 1) * w; ++i) table[i] = 0.0;
    table[p] = 1.0;
    const int k = span + p - 1;
    for (int j = 2; j <= p + 1; ++j) {
        double inv_prev = 0.0, beta = 0.0;
        for (int c = p + 1 - j; c <= p; ++c) {
            double *col = table + c;
            if (c == p) {
                for (int r = nd; r >= 1; --r) col[r * w] = r * col[(r - 1) * w] * inv_prev + beta * col[r * w];
                col[0] = beta * col[0];
                break;
            }
            const int i = k - p + c;
            const double inv = 1.0 / (K[i + j] - K[i + 1]);
            const double alpha = (K[i + j] - t) * inv;
            const double *right = col + 1;
            if (c == p + 1 - j) {
                for (int r = nd; r >= 1; --r) col[r * w] = alpha * right[r * w] - r * right[(r - 1) * w] * inv;
                col[0] = alpha * right[0];
            } else {
                for (int r = nd; r >= 1; --r)
                    col[r * w] = r * col[(r - 1) * w] * inv_prev + beta * col[r * w] + alpha * right[r * w] -
                                 r * right[(r - 1) * w] * inv;
                col[0] = beta * col[0] + alpha * right[0];
            }
            inv_prev = inv;
            beta = 1.0 - alpha;
        }
    }
    if (P > 0 && ND >= 0)
        for (int k = 0; k < (nd + 1) * w; ++k) result[k] = table[k];
}

}  // namespace

int eval_basis_derivs_at_span(int degree, const double *knots, double t, int nderiv, int span,
                              double *table)
{
    // The degrees met most, with their bounds fixed.
    if (degree == 3 && nderiv == 1) basis_derivs_at_span<3, 1>(degree, knots, t, nderiv, span, table);
    else if (degree == 3 && nderiv == 0) basis_derivs_at_span<3, 0>(degree, knots, t, nderiv, span, table);
    else if (degree == 2 && nderiv == 1) basis_derivs_at_span<2, 1>(degree, knots, t, nderiv, span, table);
    else if (degree == 2 && nderiv == 0) basis_derivs_at_span<2, 0>(degree, knots, t, nderiv, span, table);
    else basis_derivs_at_span<0, -1>(degree, knots, t, nderiv, span, table);
    return 0;
}

int bspline_prepare_param(int m, int p, const double *K, double *t, int *first)
{
    const double R = K[m - 1] - K[0];
    // Up to twice the knot range outside the domain is evaluated on the end
    // spans (polynomial extension); beyond that the parameter is refused.
    if (!(K[0] - 2.0 * R < *t && *t < K[m - 1] + 2.0 * R)) return -1;
    const double tol = 1e-7 * R;
    int side = 0;
    if (bspline_locate_span(m, p, K, *t - 0.01 * tol, tol, first, &side) != 0) return -1;
    if (side < 0 && std::fabs(*t - K[0]) < 0.001 * tol) *t = K[0];
    if (side > 0 && std::fabs(*t - K[m - 1]) < 0.001 * tol) *t = K[m - 1];
    return 0;
}

int bspline_prepare_param_hinted(int m, int p, const double *K, double *t, int *first)
{
    const double R = K[m - 1] - K[0];
    const double tol = 1e-7 * R;
    const double c = *t - 0.01 * tol;
    // The span holds c and is longer than the coincidence tolerance, so
    // the search would name it too; a parameter that the search would
    // snap to the last knot goes through the search.
    auto named_by_search = [&](int s) {
        const int k = s + p - 1;
        return k >= p - 1 && k <= m - p - 1 && K[k] <= c && c < K[k + 1] && K[k + 1] > K[k] + tol &&
               K[0] - 2.0 * R < *t && !(std::fabs(*t - K[m - 1]) < 0.001 * tol);
    };
    if (*first >= 0 && named_by_search(*first)) return 0;
    // Where the hint misses (parameters in no order), the span that the
    // parameter's place in the knot range gives on evenly spread knots is
    // tried next: one check instead of a bisection for most curves.
    const int kmin = p - 1, kmax = m - p - 1;
    const double lo = K[kmin], hi = K[kmax + 1];
    if (hi > lo && c >= lo && c < hi) {
        const int guess = kmin + static_cast<int>((c - lo) / (hi - lo) * (kmax + 1 - kmin));
        if (named_by_search(guess - p + 1)) {
            *first = guess - p + 1;
            return 0;
        }
    }
    return bspline_prepare_param(m, p, K, t, first);
}

// Values of degree q at t for the span whose lower knot index is k, raised
// one degree at a time (NURBS Book A2.2); left and right keep each step's
// knot distances. Q, when not 0, is q known at compile time, so that the
// loops unroll; the operations and their order are the same.
template <int Q>
static void raise_basis_values_of(int q, const double *K, double t, int k, double *N, double *left, double *right)
{
    if constexpr (Q > 0) q = Q;
    N[0] = 1.0;
    for (int j = 1; j <= q; ++j) {
        left[j] = t - K[k + 1 - j];
        right[j] = K[k + j] - t;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            const double temp = N[r] / (right[r + 1] + left[j - r]);
            N[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        N[j] = saved;
    }
}

static void raise_basis_values(int q, const double *K, double t, int k, double *N, double *left, double *right)
{
    switch (q) {
    case 2: raise_basis_values_of<2>(q, K, t, k, N, left, right); return;
    case 3: raise_basis_values_of<3>(q, K, t, k, N, left, right); return;
    default: raise_basis_values_of<0>(q, K, t, k, N, left, right); return;
    }
}

void eval_basis_at_span(int p, const double *K, double t, int span, double *N)
{
    double left[BSPLINE_STACK_DEGREE + 1], right[BSPLINE_STACK_DEGREE + 1];
    raise_basis_values(p, K, t, span + p - 1, N, left, right);
}

void eval_basis_d1_at_span(int p, const double *K, double t, int span, double *N, double *D)
{
    const int k = span + p - 1;
    double left[BSPLINE_STACK_DEGREE + 1], right[BSPLINE_STACK_DEGREE + 1];
    raise_basis_values(p - 1, K, t, k, N, left, right);
    // N'(i, p) = p N(i, p - 1) / (u(i + p) - u(i)) - p N(i + 1, p - 1) / (u(i + p + 1) - u(i + 1)).
    left[p] = t - K[k + 1 - p];
    right[p] = K[k + p] - t;
    double saved = 0.0, dsaved = 0.0;
    for (int r = 0; r < p; ++r) {
        const double temp = N[r] / (right[r + 1] + left[p - r]);
        N[r] = saved + right[r + 1] * temp;
        D[r] = dsaved - p * temp;
        saved = left[p - r] * temp;
        dsaved = p * temp;
    }
    N[p] = saved;
    D[p] = dsaved;
}

int eval_bspline_basis_derivs(int count, int degree, const double *knots, double t, int nderiv,
                              double *table, int *first)
{
    if (!knots || !table || !first || degree < 1 || count < 2 * degree) return -1;
    int s;
    if (bspline_prepare_param(count, degree, knots, &t, &s) != 0) return -1;
    eval_basis_derivs_at_span(degree, knots, t, nderiv, s, table);
    *first = s;
    return 0;
}

// ---- combination with control points ----------------------------------------------------

namespace {

// The rational sums of a fixed shape (degree P, ND of 0 or 1 derivatives,
// DIM coordinates) held in registers and stored once at the end: the
// operations and their order are those of the general quotient rule below,
// so the numbers are the same, without the round trip through memory that
// stalled the stores of each coordinate. LANES parameters side by side, each
// with its table, span and output, let their divisions overlap.
template <int P, int ND, int DIM, int LANES>
inline void combine_rational_fixed(const double *points, int pstride, const double *weights, int wstride,
                                   const double *const *tables, const int *spans, const double *offset,
                                   double *const *results)
{
    static_assert(P > 0 && (ND == 0 || ND == 1) && DIM > 0 && LANES > 0);
    double W0[LANES], W1[LANES], A0[DIM][LANES], A1[DIM][LANES];
    for (int l = 0; l < LANES; ++l) {
        W0[l] = W1[l] = 0.0;
        for (int c = 0; c < DIM; ++c) A0[c][l] = A1[c][l] = 0.0;
    }
    for (int j = 0; j <= P; ++j) {
        double wi[LANES];
        for (int l = 0; l < LANES; ++l) {
            wi[l] = weights[(spans[l] + j) * wstride];
            W0[l] += tables[l][j] * wi[l];
            if constexpr (ND == 1) W1[l] += tables[l][P + 1 + j] * wi[l];
        }
        for (int c = 0; c < DIM; ++c)
            for (int l = 0; l < LANES; ++l) {
                const double x = points[(spans[l] + j) * pstride + c];
                A0[c][l] += tables[l][j] * x * wi[l];
                if constexpr (ND == 1) A1[c][l] += tables[l][P + 1 + j] * x * wi[l];
            }
    }
    double C[DIM][LANES], C1[DIM][LANES];
    for (int c = 0; c < DIM; ++c)
        for (int l = 0; l < LANES; ++l) {
            C[c][l] = A0[c][l] / W0[l];
            if constexpr (ND == 1) C1[c][l] = (A1[c][l] - C[c][l] * W1[l]) / W0[l];
        }
    for (int l = 0; l < LANES; ++l)
        for (int c = 0; c < DIM; ++c) {
            results[l][c] = offset ? C[c][l] + offset[c] : C[c][l];
            if constexpr (ND == 1) results[l][DIM + c] = C1[c][l];
        }
}

// P, ND, DIM and STRIDE fix the degree, the derivative count, the dimension
// and the point and weight strides where they are not 0, -1, 0 and 0.
template <int P, int ND, int DIM, int STRIDE>
inline void combine_span(const double *points, int point_stride, const double *weights, int weight_stride,
                         int degree, int rational, int dims, int nderiv, const double *table, int table_rows,
                         int span, const double *offset, double *result)
{
    const int pstride = STRIDE > 0 ? STRIDE : point_stride, wstride = STRIDE > 0 ? STRIDE : weight_stride;
    if constexpr (P > 0 && (ND == 0 || ND == 1) && DIM > 0) {
        if (rational) {
            combine_rational_fixed<P, ND, DIM, 1>(points, pstride, weights, wstride, &table, &span, offset, &result);
            return;
        }
    }
    // A fixed shape sums into a local array, which no store to the caller's
    // may alias, and copies it out at the end.
    double local[DIM > 0 ? (ND + 1) * DIM : 1];
    double *out = DIM > 0 ? local : result;
    const int p = P > 0 ? P : degree, w = p + 1;
    const int dim = DIM > 0 ? DIM : dims;
    int nd = ND >= 0 ? ND : (nderiv < 0 ? 0 : nderiv);
    // A fixed derivative count is only taken with a table of all its rows.
    const int rows = ND >= 0 ? ND + 1 : table_rows;
    auto row = [&](int r) -> const double * { return r < rows ? table + r * w : nullptr; };
    if (rational) {
        if (nd > 2) {
            print_screen_message("Warning - request for %d derivatives of rational curve not supported\n",
                                 nd);
            for (int r = 3; r <= nd; ++r)
                for (int c = 0; c < dim; ++c) out[r * dim + c] = 0.0;
            nd = 2;
        }
        // Quotient rule on the weighted sums A and W: C = A / W,
        // C' = (A' - C W') / W, C'' = (A'' - 2 C' W' - C W'') / W.
        double W[3] = {0.0, 0.0, 0.0};
        for (int r = 0; r <= nd; ++r) {
            const double *N = row(r);
            if (!N) continue;
            for (int j = 0; j <= p; ++j) W[r] += N[j] * weights[(span + j) * wstride];
        }
        for (int c = 0; c < dim; ++c) {
            double A[3] = {0.0, 0.0, 0.0};
            for (int r = 0; r <= nd; ++r) {
                const double *N = row(r);
                if (!N) continue;
                for (int j = 0; j <= p; ++j) {
                    const int i = span + j;
                    A[r] += N[j] * points[i * pstride + c] * weights[i * wstride];
                }
            }
            const double C = A[0] / W[0];
            out[c] = C;
            if (nd >= 1) {
                const double C1 = (A[1] - C * W[1]) / W[0];
                out[dim + c] = C1;
                if (nd >= 2) out[2 * dim + c] = (A[2] - 2.0 * C1 * W[1] - C * W[2]) / W[0];
            }
        }
    } else {
        for (int r = 0; r <= nd; ++r) {
            const double *N = row(r);
            for (int c = 0; c < dim; ++c) {
                double sum = 0.0;
                if (N)
                    for (int j = 0; j <= p; ++j) sum += N[j] * points[(span + j) * pstride + c];
                out[r * dim + c] = sum;
            }
        }
    }
    if (offset)
        for (int c = 0; c < dim; ++c) out[c] += offset[c];
    if (DIM > 0)
        for (int k = 0; k < (ND + 1) * DIM; ++k) result[k] = out[k];
}

}  // namespace

void bspline_combine_span(const double *points, int pstride, const double *weights, int wstride, int p,
                          int rational, int dim, int nderiv, const double *table, int table_rows,
                          int span, const double *offset, double *out)
{
    // The pcurve's own layout (x, y, z, w records), the one met most.
    const bool records = pstride == 4 && wstride == 4 && dim == 3;
    if (p == 3 && records && nderiv == 1 && table_rows >= 2)
        combine_span<3, 1, 3, 4>(points, pstride, weights, wstride, p, rational, dim, nderiv, table, table_rows, span,
                                 offset, out);
    else if (p == 3 && records && nderiv == 0 && table_rows >= 1)
        combine_span<3, 0, 3, 4>(points, pstride, weights, wstride, p, rational, dim, nderiv, table, table_rows, span,
                                 offset, out);
    else if (p == 3 && dim == 3 && nderiv == 1 && table_rows >= 2)
        combine_span<3, 1, 3, 0>(points, pstride, weights, wstride, p, rational, dim, nderiv, table, table_rows, span,
                                 offset, out);
    else if (p == 3 && dim == 3 && nderiv == 0 && table_rows >= 1)
        combine_span<3, 0, 3, 0>(points, pstride, weights, wstride, p, rational, dim, nderiv, table, table_rows, span,
                                 offset, out);
    else
        combine_span<0, -1, 0, 0>(points, pstride, weights, wstride, p, rational, dim, nderiv, table, table_rows,
                                  span, offset, out);
}

void bspline_combine_rational_pair(const double *points, const double table[2][8], const int span[2],
                                   const double *offset, double *const out[2])
{
    const double *const tables[2] = {table[0], table[1]};
    combine_rational_fixed<3, 1, 3, 2>(points, 4, points + 3, 4, tables, span, offset, out);
}

int eval_bspline_span_derivs(const double *points, const double *weights, int degree, int rational,
                             int dim, int nderiv, const double *table, int span, const double *offset,
                             double *out)
{
    const int nd = nderiv < 0 ? 0 : nderiv;
    bspline_combine_span(points, dim, weights, 1, degree, rational, dim, nd, table, nd + 1, span, offset,
                         out);
    return 0;
}

int bspline_curve_at(const double *points, int pstride, const double *weights, int wstride, int npoints,
                     int p, const double *K, int rational, int dim, int nderiv, double t,
                     const double *offset, double *out)
{
    const int m = p + npoints - 1;
    int s;
    if (bspline_prepare_param(m, p, K, &t, &s) != 0) return -1;
    // Rows above the degree are zero, rows above 2 unused by rational
    // curves: the table holds only the rows that can be non-zero.
    int rows = (nderiv < p ? nderiv : p) + 1;
    if (rational && rows > 3) rows = 3;
    Work_array<(BSPLINE_STACK_DEGREE + 1) * 4> table(static_cast<std::size_t>(rows) * (p + 1));
    if (!table.data) return -1;
    eval_basis_derivs_at_span(p, K, t, rows - 1, s, table.data);
    bspline_combine_span(points, pstride, weights, wstride, p, rational, dim, nderiv, table.data, rows, s,
                         offset, out);
    return 0;
}

int eval_bspline_curve_derivs(const double *points, int npoints, int degree, const double *knots,
                              int rational, const double *weights, int dim, int nderiv, double t,
                              double *out)
{
    if (!points || !knots || !out || degree < 1 || npoints < degree + 1 || dim < 1) return -1;
    if (rational && !weights) return -1;
    return bspline_curve_at(points, dim, weights, 1, npoints, degree, knots, rational, dim, nderiv, t,
                            nullptr, out);
}

// ---- Bezier curves -----------------------------------------------------------------------

// de Casteljau levels from..to (1-based) on degree + 1 homogeneous points of
// h values each, in place: at level i the first degree - i + 1 points become
// their interpolation with the next point.
static void casteljau_levels(double *H, int h, int degree, double t, int from, int to)
{
    if (h == 4) {
        // Homogeneous points in space, the common case, with the coordinate
        // loop unrolled; the same steps as below.
        for (int level = from; level <= to; ++level)
            for (int j = 0; j <= degree - level; ++j) {
                double *a = H + 4 * j;
                const double *b = a + 4;
                a[0] += t * (b[0] - a[0]);
                a[1] += t * (b[1] - a[1]);
                a[2] += t * (b[2] - a[2]);
                a[3] += t * (b[3] - a[3]);
            }
        return;
    }
    for (int level = from; level <= to; ++level)
        for (int j = 0; j <= degree - level; ++j)
            for (int c = 0; c < h; ++c) H[j * h + c] += t * (H[(j + 1) * h + c] - H[j * h + c]);
}

void bezier_point_inplace(double *H, int dim, int degree, double t, double *out)
{
    const int h = dim + 1;
    casteljau_levels(H, h, degree, t, 1, degree);
    const double w = H[dim];
    for (int c = 0; c < dim; ++c) out[c] = std::fabs(w) > 1e-4 ? H[c] / w : H[c];
}

void bezier_points_at_params(const double *H, int degree, int n, const double *params, double *out, int stride)
{
    // A[j][c][i]: point j, coordinate c, parameter i; the steps of
    // casteljau_levels and bezier_point_inplace for every i.
    constexpr int B = BEZIER_POINTS_BATCH;
    if (degree < 0 || degree > BSPLINE_STACK_DEGREE || n > B) {
        // Outside the batch's room: one parameter at a time.
        double work[(BSPLINE_STACK_DEGREE + 1) * 4];
        for (int i = 0; i < n && degree >= 0 && degree <= BSPLINE_STACK_DEGREE; ++i) {
            for (int e = 0; e < 4 * (degree + 1); ++e) work[e] = H[e];
            bezier_point_inplace(work, 3, degree, params[i], out + i * stride);
        }
        return;
    }
    // All B lanes are run (those past n at t = 0 and never read), so that
    // the loops have a fixed length.
    double A[(BSPLINE_STACK_DEGREE + 1) * 4 * B], t[B] = {};
    for (int i = 0; i < n; ++i) t[i] = params[i];
    for (int j = 0; j <= degree; ++j)
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < B; ++i) A[(4 * j + c) * B + i] = H[4 * j + c];
    for (int level = 1; level <= degree; ++level)
        for (int j = 0; j <= degree - level; ++j)
            for (int c = 0; c < 4; ++c) {
                double *__restrict a = A + (4 * j + c) * B;
                const double *__restrict b = A + (4 * (j + 1) + c) * B;
                for (int i = 0; i < B; ++i) a[i] += t[i] * (b[i] - a[i]);
            }
    for (int i = 0; i < n; ++i) {
        const double w = A[3 * B + i];
        for (int c = 0; c < 3; ++c) out[i * stride + c] = std::fabs(w) > 1e-4 ? A[c * B + i] / w : A[c * B + i];
    }
}

void bezier_deriv_inplace(double *H, int dim, int degree, double t, double *out)
{
    const int h = dim + 1, m = degree;
    double Q[4];
    double scale;
    if (t < 0.95) {
        casteljau_levels(H, h, degree, t, 1, m);
        for (int c = 0; c < h; ++c) Q[c] = H[h + c];  // second point of the last but one level
        scale = m / (1.0 - t);
    } else {
        // Near the end the reversed last step keeps 1 / t well conditioned.
        casteljau_levels(H, h, degree, t, 1, m - 1);
        for (int c = 0; c < h; ++c) Q[c] = H[c];
        for (int c = 0; c < h; ++c) H[c] += t * (H[h + c] - H[c]);
        scale = -m / t;
    }
    const double w = H[dim];
    if (std::fabs(w) > 1e-4) {
        for (int c = 0; c < dim; ++c) {
            const double point = H[c] / w;
            out[c] = point;
            out[dim + c] = scale * (Q[c] - point * Q[dim]) / w;
        }
    } else {
        for (int c = 0; c < dim; ++c) {
            out[c] = H[c];
            out[dim + c] = scale * (Q[c] - H[c]);
        }
    }
}

int eval_rational_bezier(const double *hpoints, int dim, int degree, double t, double *out)
{
    if (!hpoints || !out || dim < 1 || degree < 1) return -1;
    const std::size_t size = static_cast<std::size_t>(degree + 1) * (dim + 1);
    Work_array<(BSPLINE_STACK_DEGREE + 1) * 4> H(size);
    if (!H.data) return -1;
    for (std::size_t i = 0; i < size; ++i) H.data[i] = hpoints[i];
    bezier_point_inplace(H.data, dim, degree, t, out);
    return 0;
}

int eval_rational_bezier_deriv(const double *hpoints, int dim, int degree, double t, double *out)
{
    if (!hpoints || !out || dim < 1 || dim > 3 || degree < 1) return -1;
    const std::size_t size = static_cast<std::size_t>(degree + 1) * (dim + 1);
    Work_array<(BSPLINE_STACK_DEGREE + 1) * 4> H(size);
    if (!H.data) return -1;
    for (std::size_t i = 0; i < size; ++i) H.data[i] = hpoints[i];
    bezier_deriv_inplace(H.data, dim, degree, t, out);
    return 0;
}

void make_weighted_points(const double *points, int count, double *out)
{
    for (int i = 0; i < count; ++i) {
        const double *P = points + 4 * i;
        double *Q = out + 4 * i;
        const double w = P[3];
        Q[0] = P[0] * w;
        Q[1] = P[1] * w;
        Q[2] = P[2] * w;
        Q[3] = w;
    }
}
