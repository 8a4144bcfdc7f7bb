// Fitting polynomial curves to ordered sample points: sample parameters,
// least-squares Bezier fits with fixed end points (and end derivatives),
// parameter correction, the split of a high-degree Bezier into pieces a
// cubic can follow, the knots of a cubic B-spline made from those pieces and
// the least-squares B-spline fit, with the small linear solver, Bezier
// evaluation and basis conversion these need; and two point tests used by
// edge processing (straightness of a run of points, a point two surfaces
// share). Work arrays are the routines' own and are released on every path.
#include "geometry/curve_query.h"

#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/bspline_core.h"
#include "geometry/convert.h"
#include "geometry/surface_eval.h"
#include "gco/vector.h"
#include "geometry/work_array.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int MAX_2D_BEZIER_DEGREE = 20;
constexpr int MAX_SPLIT_BREAKS = 101;

// Euclidean length of a vector of dim components.
double norm(const double *v, int dim)
{
    double s = 0.0;
    for (int c = 0; c < dim; ++c) s += v[c] * v[c];
    return std::sqrt(s);
}

// Binomial coefficients C(k, 0 .. k), built from both ends inwards.
void binomial_row(int k, double *row)
{
    row[0] = 1.0;
    // Each coefficient follows from the one before: for k = 4 the row starts 1, then 1 * 4 / 1 =
    // 4, then 4 * 3 / 2 = 6. The second loop mirrors these to give 1 4 6 4 1.
    for (int i = 1; 2 * i <= k; ++i) row[i] = row[i - 1] * (k - (i - 1)) / i;
    for (int i = 0; 2 * i <= k; ++i) row[k - i] = row[i];
}

// The normal equations of the rows first_row .. last_row of a Bezier
// least-squares fit (see bezier_normal_matrix).
void normal_matrix_rows(int n, const double *params, int m, int first_row, int last_row, double *matrix,
                        double *T, double *S)
{
    // T[k * n + l] becomes params[l] to the power k and S the same power of 1 - params[l]. A
    // Bernstein polynomial is then one entry of each table times a binomial coefficient, and later
    // steps reuse the tables without calling pow.
    for (int l = 0; l < n; ++l) {
        T[l] = S[l] = 1.0;
        for (int k = 1; k < m; ++k) {
            T[k * n + l] = T[(k - 1) * n + l] * params[l];
            S[k * n + l] = S[(k - 1) * n + l] * (1.0 - params[l]);
        }
    }
    Work_array<64> binom(m);
    if (!binom.data) return;
    binomial_row(m - 1, binom.data);
    const int q = m - 1;
    for (int j = first_row; j <= last_row; ++j)
        for (int c = 0; c < m; ++c) {
            double sum = 0.0;
            // The first and last samples are left out because the fixed end control points already
            // pass through them.
            for (int l = 1; l <= n - 2; ++l) sum += T[j * n + l] * S[(q - j) * n + l] * T[c * n + l] * S[(q - c) * n + l];
            // Only the column's binomial coefficient is applied. The row's own factor C(q, j) is
            // common to the whole equation and is left out of the right-hand side as well, so the
            // solution is unchanged. Anyone adding it here must add it there too.
            matrix[(j - first_row) * m + c] = binom.data[c] * sum;
        }
}

// Solves, coordinate by coordinate, the system of the free control points
// first .. last of a Bezier of m points whose other points are fixed.
int solve_free_control_points(const double *points, int n, int dim, int m, int first, int last,
                              const double *matrix, const double *T, const double *S, double *control)
{
    const int k = last - first + 1, q = m - 1;
    // Holds k equations of k unknowns with the right-hand side as an extra last column, the layout
    // solve_linear_system expects.
    Work_array<512> a(static_cast<std::size_t>(k) * (k + 1)), x(k);
    if (!a.data || !x.data) return -1;
    for (int d = 0; d < dim; ++d) {
        // The system is rebuilt for every coordinate because solve_linear_system overwrites it.
        // The matrix has all m columns: those of the free points become the unknowns, while those
        // of the fixed points, already present in control, are multiplied out and moved to the
        // right-hand side.
        for (int r = 0; r < k; ++r) {
            const int j = first + r;
            const double *row = matrix + r * m;
            double rhs = 0.0;
            for (int l = 1; l <= n - 2; ++l) rhs += T[j * n + l] * S[(q - j) * n + l] * points[l * dim + d];
            for (int c = 0; c < m; ++c)
                if (c < first || c > last) rhs -= row[c] * control[c * dim + d];
            for (int c = 0; c < k; ++c) a.data[r * (k + 1) + c] = row[first + c];
            a.data[r * (k + 1) + k] = rhs;
        }
        if (solve_linear_system(a.data, k, x.data) != 0) return -1;
        for (int r = 0; r < k; ++r) control[(first + r) * dim + d] = x.data[r];
    }
    return 0;
}

// The same solution from the recorded elimination of the matrix (plain
// factors): the right-hand sides go through the steps solve_linear_system
// takes on its last column, in the same order. The dim coordinates (D when
// fixed, else up to FIT_FACTOR_MAX_DIM: several fits on one matrix side by
// side) each keep their own sums, so that every column comes out as it would
// alone.
template <int D>
void solve_factored(const double *points, int dim, const Fit_factors &f, double *control)
{
    // W is the storage width and dims the number of columns in use. With D fixed at compile time
    // the two agree and the inner loops have a constant count.
    constexpr int W = D > 0 ? D : FIT_FACTOR_MAX_DIM;
    const int dims = D > 0 ? D : dim;
    const int n = f.n, m = f.m, first = f.first, last = f.last, k = last - first + 1;
    double b[FIT_FACTOR_MAX][W] = {}, x[FIT_FACTOR_MAX][W];
    for (int r = 0; r < k; ++r) {
        // ts holds the products of powers for this row, already formed by prepare_fit_factors, so
        // the right-hand side needs only one multiplication per sample and coordinate.
        const double *ts = f.ts + r * FIT_FACTOR_MAX, *row = f.rows + r * m;
        double *rhs = b[r];
        for (int d = 0; d < dims; ++d) rhs[d] = 0.0;
        for (int l = 1; l <= n - 2; ++l) {
            const double t = ts[l];
            const double *p = points + l * dims;
            for (int d = 0; d < dims; ++d) rhs[d] += t * p[d];
        }
        // The fixed points, in the order of their columns.
        for (int c = 0; c < first; ++c)
            for (int d = 0; d < dims; ++d) rhs[d] -= row[c] * control[c * dims + d];
        for (int c = last + 1; c < m; ++c)
            for (int d = 0; d < dims; ++d) rhs[d] -= row[c] * control[c * dims + d];
    }
    // The first pivot is read from the unreduced rows because the reduced copy has had its first
    // row divided by it, and pivot is filled only from index 1 on.
    const double a00 = f.rows[first];
    for (int d = 0; d < dims; ++d) b[0][d] /= a00;
    // Forward elimination: step i removes unknown i - 1 from the rows below using the saved
    // multipliers, then divides row i by its pivot. The order must match prepare_fit_factors,
    // where each multiplier was taken from a row already changed by the earlier steps.
    for (int i = 1; i < k; ++i) {
        const double *mult = f.multiplier + i * FIT_FACTOR_MAX;
        for (int r = i; r < k; ++r)
            for (int d = 0; d < dims; ++d) b[r][d] -= mult[r] * b[i - 1][d];
        for (int d = 0; d < dims; ++d) b[i][d] /= f.pivot[i];
    }
    // Back substitution from the last unknown up. The reduced rows have a unit diagonal, so no
    // division is left to do.
    for (int r = k - 1; r >= 0; --r) {
        double *v = x[r];
        for (int d = 0; d < dims; ++d) v[d] = b[r][d];
        for (int c = r + 1; c < k; ++c) {
            const double u = f.reduced[r * FIT_FACTOR_MAX + c];
            for (int d = 0; d < dims; ++d) v[d] -= u * x[c][d];
        }
    }
    for (int r = 0; r < k; ++r)
        for (int d = 0; d < dims; ++d) control[(first + r) * dims + d] = x[r][d];
}

// The factored solve for the dimensions it takes (up to FIT_FACTOR_MAX_DIM);
// false otherwise.
bool solve_free_control_points_factored(const double *points, int dim, const Fit_factors &f, double *control)
{
    // The common dimensions get their own instantiation with fixed loop counts, and larger ones
    // share the general version. A false result leaves control untouched, so the caller can still
    // take the ordinary solve.
    switch (dim) {
    case 1: solve_factored<1>(points, dim, f, control); return true;
    case 2: solve_factored<2>(points, dim, f, control); return true;
    case 3: solve_factored<3>(points, dim, f, control); return true;
    default:
        if (dim < 1 || dim > FIT_FACTOR_MAX_DIM) return false;
        solve_factored<0>(points, dim, f, control);
        return true;
    }
}

// |sum over q = 4 .. N of c(q) s^q|: the part of the polynomial a cubic
// cannot follow.
double higher_terms(const double *c, int N, int dim, double s)
{
    double R[3] = {0, 0, 0};
    // Starts at the cube so that the first multiplication in the loop gives s to the fourth.
    double sq = s * s * s;
    for (int q = 4; q <= N; ++q) {
        sq *= s;
        for (int d = 0; d < dim; ++d) R[d] += c[q * dim + d] * sq;
    }
    return norm(R, dim);
}

// Re-expands the power coefficients about s (Taylor shift).
void shift_power_basis(double *c, int N, int dim, double s)
{
    Work_array<64> row(N + 1);
    if (!row.data) return;
    // The new coefficient q is the sum over p >= q of C(p, q) c(p) s^(p-q). It reads no
    // coefficient below q, so going upwards lets the result overwrite the input. Shifting x^2 by s
    // = 3 gives 9, 6, 1, that is 9 + 6x + x^2.
    for (int q = 0; q <= N; ++q)
        for (int d = 0; d < dim; ++d) {
            double sum = 0.0;
            for (int p = N; p >= q; --p) {
                binomial_row(p, row.data);
                sum += row.data[q] * c[p * dim + d] * std::pow(s, p - q);
            }
            c[q * dim + d] = sum;
        }
}

// Closes the gap at i by moving later values down one place. Only the count shrinks; the array
// keeps its storage.
void remove_at(double *values, int *count, int i)
{
    for (int k = i; k + 1 < *count; ++k) values[k] = values[k + 1];
    --*count;
}

}  // namespace

// ---- Bezier evaluation -----------------------------------------------------------------------------

int eval_2d_bezier(const double *control, int degree, double t, double *out)
{
    if (degree > MAX_2D_BEZIER_DEGREE) {
        print_screen_message("eval_2d_bezier limitation - degree %d requested, limit 20 \n", degree);
        return 1;
    }
    if (degree < 1) {
        out[0] = control[0];
        out[1] = control[1];
        out[2] = out[3] = 0.0;
        return 0;
    }
    double w[3 * (MAX_2D_BEZIER_DEGREE + 1)];
    for (int i = 0; i < 3 * (degree + 1); ++i) w[i] = control[i];
    // The de Casteljau steps stop one level early. The first two entries of w are then the end
    // points of the last leg, from which both the point and the derivative are taken.
    for (int level = 1; level < degree; ++level)
        for (int i = 0; i + level <= degree; ++i)
            for (int c = 0; c < 3; ++c) w[3 * i + c] = (1.0 - t) * w[3 * i + c] + t * w[3 * (i + 1) + c];
    const double *b1 = w + 3;
    double X[3];
    for (int c = 0; c < 3; ++c) X[c] = (1.0 - t) * w[c] + t * b1[c];
    // A weight within 1e-4 of zero is replaced by 1 so that the divisions below stay finite.
    const double W = std::fabs(X[2]) > 1e-4 ? X[2] : 1.0;
    out[0] = X[0] / W;
    out[1] = X[1] / W;
    if (std::fabs(1.0 - t) <= 1e-5) {
        // At the end the last leg of the polygon gives the tangent.
        const double *a = control + 3 * (degree - 1), *b = control + 3 * degree;
        out[2] = degree * (b[0] - a[0]) / W;
        out[3] = degree * (b[1] - a[1]) / W;
    } else {
        // X lies on the leg from w to b1, so b1 - X is (1 - t) times that leg, and dividing by 1 -
        // t recovers the whole leg. Close to t = 1 this would divide one vanishing number by
        // another, which is why the branch above exists.
        out[2] = degree * (b1[0] - X[0]) / ((1.0 - t) * W);
        out[3] = degree * (b1[1] - X[1]) / ((1.0 - t) * W);
    }
    return 0;
}

// Writes dim position components followed by dim derivative components, so out needs room for 2 *
// dim values.
void eval_bezier_deriv(const double *control, int degree, int dim, double t, double *out)
{
    // de Casteljau from the nearer end on a homogeneous copy of unit
    // weights: the far half runs on the reversed polygon at 1 - t, where
    // the derivative turns its sign.
    Work_array<(BSPLINE_STACK_DEGREE + 1) * 4> H(static_cast<std::size_t>(degree + 1) * (dim + 1));
    if (!H.data || dim < 1 || dim > 3 || degree < 1) {
        // Input that cannot be evaluated yields zeros instead of an error code. A curve of degree
        // 0 is a single point: its position is copied and its derivative stays zero.
        for (int c = 0; c < 2 * dim; ++c) out[c] = 0.0;
        if (H.data && dim >= 1 && degree == 0)
            for (int c = 0; c < dim; ++c) out[c] = control[c];
        return;
    }
    const bool far = t >= 0.5;
    for (int i = 0; i <= degree; ++i) {
        const double *p = control + (far ? degree - i : i) * dim;
        for (int c = 0; c < dim; ++c) H.data[i * (dim + 1) + c] = p[c];
        H.data[i * (dim + 1) + dim] = 1.0;
    }
    bezier_deriv_inplace(H.data, dim, degree, far ? 1.0 - t : t, out);
    if (far)
        for (int c = 0; c < dim; ++c) out[dim + c] = -out[dim + c];
}

namespace {

// The binomial rows C(i, 0 .. i) of binomial_row for i up to the stack
// degree, made once: the conversions of every curve and patch read them.
constexpr int BINOMIAL_ROWS = BSPLINE_STACK_DEGREE + 1;
// Row i starts at i * BINOMIAL_ROWS and is filled up to column i, the rest being zero. As a local
// static the table is built on the first call, and the language guarantees that concurrent first
// calls build it only once.
const double *binomial_table()
{
    static const std::array<double, BINOMIAL_ROWS * BINOMIAL_ROWS> table = [] {
        std::array<double, BINOMIAL_ROWS * BINOMIAL_ROWS> t{};
        for (int i = 0; i < BINOMIAL_ROWS; ++i) binomial_row(i, t.data() + i * BINOMIAL_ROWS);
        return t;
    }();
    return table.data();
}

}  // namespace

// Power coefficients are written lowest first, dim values each. out must not overlap control,
// because coefficient i reads control points 0 to i after the earlier coefficients have been
// stored. If the work arrays cannot be had, out is left as it was.
void bezier_to_power_basis(const double *control, int degree, int dim, double *out)
{
    Work_array<64> cn(degree + 1), ci(degree + 1);
    if (!cn.data || !ci.data) return;
    // Degrees beyond the table compute their rows on the spot with the same routine, so both ways
    // give the same coefficients.
    const double *table = degree < BINOMIAL_ROWS ? binomial_table() : nullptr;
    if (table)
        for (int i = 0; i <= degree; ++i) cn.data[i] = table[degree * BINOMIAL_ROWS + i];
    else
        binomial_row(degree, cn.data);
    for (int i = 0; i <= degree; ++i) {
        // a_i = C(degree, i) sum_k (-1)^(i-k) C(i, k) P_k, the terms taken in
        // the order of k for every coordinate at once (out[i] gathers them).
        if (table)
            for (int k = 0; k <= i; ++k) ci.data[k] = table[i * BINOMIAL_ROWS + k];
        else
            binomial_row(i, ci.data);
        // Flips every second entry counting down from i - 1, so the entry at k = i keeps its plus
        // sign. Row 2 becomes 1 -2 1, which gives P0 - 2 P1 + P2.
        for (int k = i - 1; k >= 0; k -= 2) ci.data[k] = -ci.data[k];
        double *a = out + i * dim;
        if (dim == 3) {
            // Points in space, the common case, with the sums in registers.
            double x = 0.0, y = 0.0, z = 0.0;
            for (int k = 0; k <= i; ++k) {
                const double b = ci.data[k];
                x += b * control[3 * k];
                y += b * control[3 * k + 1];
                z += b * control[3 * k + 2];
            }
            a[0] = cn.data[i] * x;
            a[1] = cn.data[i] * y;
            a[2] = cn.data[i] * z;
            continue;
        }
        for (int d = 0; d < dim; ++d) a[d] = 0.0;
        for (int k = 0; k <= i; ++k) {
            const double b = ci.data[k];
            const double *p = control + k * dim;
            for (int d = 0; d < dim; ++d) a[d] += b * p[d];
        }
        for (int d = 0; d < dim; ++d) a[d] = cn.data[i] * a[d];
    }
}

// ---- parameters --------------------------------------------------------------------------------------

void chord_length_params(int n, const double *points, int dim, double *params)
{
    if (n < 1) return;
    params[0] = 0.0;
    if (n == 1) return;
    double h_prev = 0.0;
    for (int i = 1; i <= n - 2; ++i) {
        double a[3], b[3];
        for (int c = 0; c < dim; ++c) {
            a[c] = points[i * dim + c] - points[(i - 1) * dim + c];
            b[c] = points[(i + 1) * dim + c] - points[(i - 1) * dim + c];
        }
        double ab = 0.0, bb = 0.0;
        for (int c = 0; c < dim; ++c) {
            ab += a[c] * b[c];
            bb += b[c] * b[c];
        }
        // s places the foot of the perpendicular from the point on the line through its two
        // neighbours. When the neighbours coincide there is no such line; with s at 1 the
        // deviation is then practically the distance to them.
        const double s = bb > 1e-11 ? ab / bb : 1.0;
        double e[3];
        for (int c = 0; c < dim; ++c) e[c] = a[c] - s * b[c];
        const double h = norm(e, dim);
        // The first span doubles its one interior deviation.
        params[i] = params[i - 1] + norm(a, dim) + h + (i == 1 ? h : h_prev);
        h_prev = h;
    }
    double a[3];
    for (int c = 0; c < dim; ++c) a[c] = points[(n - 1) * dim + c] - points[(n - 2) * dim + c];
    // The last span has only one interior neighbour, whose deviation is counted twice, matching
    // the treatment of the first span.
    params[n - 1] = params[n - 2] + norm(a, dim) + 2.0 * h_prev;
}

void correct_bezier_fit_params(const double *control, int m, int n, const double *points, int dim,
                               double *params, double *max_step, double *max_dist2)
{
    *max_step = 0.0;
    *max_dist2 = 0.0;
    // Points are handled in order and params is changed in place, so the lower neighbour seen by a
    // point has already been corrected while the upper one has not. The distance is measured at
    // the parameter held before the step.
    for (int i = 0; i < n; ++i) {
        double C[6];
        eval_bezier_deriv(control, m - 1, dim, params[i], C);
        double e2 = 0.0, ed = 0.0, dd = 0.0;
        for (int c = 0; c < dim; ++c) {
            const double e = points[i * dim + c] - C[c];
            e2 += e * e;
            ed += e * C[dim + c];
            dd += C[dim + c] * C[dim + c];
        }
        if (e2 > *max_dist2) *max_dist2 = e2;
        // Where the derivative vanishes no step can be formed, and the parameter stays as it is.
        // Its distance has still been counted.
        if (!(dd > 0.0)) continue;
        // The step projects the error onto the tangent and divides by the squared speed. With an
        // error of (1, 2) and a derivative of (4, 0) it is 4 / 16 = 0.25.
        const double step = ed / dd;
        if (step > *max_step) *max_step = step;
        const double t = params[i] + step;
        // A parameter never reaches or passes a neighbour.
        if ((step > 0.0 && i < n - 1 && t < params[i + 1]) || (step < 0.0 && i > 0 && t > params[i - 1]))
            params[i] = t;
    }
}

// Computes the step for a single sample as correct_bezier_fit_params does, but returns it instead
// of applying it, so keeping the parameter in order is left to the caller. A vanishing derivative
// gives a step of 0.
double bezier_param_step(const double *control, int degree, int dim, const double *sample, double t, double *dist2)
{
    double C[6];
    eval_bezier_deriv(control, degree, dim, t, C);
    double e2 = 0.0, ed = 0.0, dd = 0.0;
    for (int c = 0; c < dim; ++c) {
        const double e = sample[c] - C[c];
        e2 += e * e;
        if (c < 3) {
            ed += e * C[dim + c];
            dd += C[dim + c] * C[dim + c];
        }
    }
    *dist2 = e2;
    return dd > 0.0 ? ed / dd : 0.0;
}

// ---- Bezier fits ------------------------------------------------------------------------------------------

void bezier_normal_matrix(int n, const double *params, int m, double *matrix, double *T, double *S)
{
    normal_matrix_rows(n, params, m, 1, m - 2, matrix, T, S);
}

// With end derivatives given, two points at each end are fixed and the rows shrink to control
// points 2 to m - 3, so matrix needs (m - 4) * m values.
void bezier_normal_matrix_tangents(int n, const double *params, int m, double *matrix, double *T, double *S)
{
    normal_matrix_rows(n, params, m, 2, m - 3, matrix, T, S);
}

// Records the elimination once so that several fits on the same matrix only have to process their
// right-hand sides. plain becomes true at the very end; any early return leaves it false, and the
// fits then go through solve_linear_system.
void prepare_fit_factors(int n, int m, bool tangents, const double *matrix, const double *T, const double *S,
                         Fit_factors *factors)
{
    Fit_factors &f = *factors;
    f.plain = false;
    const int first = tangents ? 2 : 1, last = tangents ? m - 3 : m - 2, k = last - first + 1, q = m - 1;
    if (n < m || n > FIT_FACTOR_MAX || m > FIT_FACTOR_MAX || k < 1) return;
    f.n = n;
    f.m = m;
    f.first = first;
    f.last = last;
    for (int r = 0; r < k; ++r) {
        const int j = first + r;
        // The products of powers are stored per free row, the form in which solve_factored sums
        // them against the samples.
        for (int l = 1; l <= n - 2; ++l) f.ts[r * FIT_FACTOR_MAX + l] = T[j * n + l] * S[(q - j) * n + l];
        for (int c = 0; c < m; ++c) f.rows[r * m + c] = matrix[r * m + c];
    }
    // solve_linear_system's steps on the matrix columns alone.
    double *a = f.reduced;
    const int w = FIT_FACTOR_MAX;
    for (int r = 0; r < k; ++r)
        for (int c = 0; c < k; ++c) a[r * w + c] = matrix[r * m + first + c];
    // These pivot limits equal those of solve_linear_system, which may rescue a small pivot by
    // scaling rows. Such a rescue is not recorded here, so a matrix that might need it is left to
    // the full solver.
    if (std::fabs(a[0]) < 1e-7) return;
    // Runs downwards so that a[0], the divisor, is itself divided last.
    for (int c = k - 1; c >= 0; --c) a[c] /= a[0];
    for (int i = 1; i < k; ++i) {
        const double *pivot_row = a + (i - 1) * w;
        for (int r = i; r < k; ++r) {
            double *row = a + r * w;
            const double mult = row[i - 1];
            // Saved before the entry is cleared, since solve_factored has to apply the same
            // multiple to its right-hand sides.
            f.multiplier[i * w + r] = mult;
            for (int c = i; c < k; ++c) row[c] -= mult * pivot_row[c];
            row[i - 1] = 0.0;
        }
        double *row = a + i * w;
        if (std::fabs(row[i]) < 1e-7) return;
        const double p = row[i];
        f.pivot[i] = p;
        for (int c = i; c < k; ++c) row[c] /= p;
    }
    f.plain = true;
}

// control receives m points, a curve of degree m - 1 whose ends are the first and last samples.
// matrix, T and S must come from bezier_normal_matrix for the same parameters. The ends are
// written before the later checks, so they are set even when the sample count makes the fit fail.
int fit_bezier_ends_premat(const double *points, int n, const double *params, int dim, int m, const double *matrix,
                           const double *T, const double *S, double *control, const Fit_factors *factors)
{
    (void)params;  // the tables were made from them
    if (m <= 1 || n < 1) return -1;
    for (int c = 0; c < dim; ++c) {
        control[c] = points[c];
        control[(m - 1) * dim + c] = points[(n - 1) * dim + c];
    }
    // With two control points the ends are the whole curve, and the tables are not read.
    if (m == 2) return 0;
    if (n < m) return -1;
    // The test compares sizes and the first free row only, so the caller must pass factors
    // prepared from this same matrix. Factors that do not fit, or were not completed, lead to the
    // full solve below.
    if (factors && factors->plain && factors->n == n && factors->m == m && factors->first == 1 &&
        solve_free_control_points_factored(points, dim, *factors, control))
        return 0;
    return solve_free_control_points(points, n, dim, m, 1, m - 2, matrix, T, S, control);
}

int fit_bezier_least_squares(const double *points, int n, const double *params, int dim, int m, double *control)
{
    if (m <= 1 || n < 1) return -1;
    // Too few samples for the unknowns: the call stores the two end points and returns -1 before
    // it would reach the null tables.
    if (m > 2 && n < m) return fit_bezier_ends_premat(points, n, params, dim, m, nullptr, nullptr, nullptr, control);
    std::vector<double> M(m > 2 ? static_cast<std::size_t>(m - 2) * m : 0), T(static_cast<std::size_t>(m) * n),
        S(T.size());
    if (m > 2) bezier_normal_matrix(n, params, m, M.data(), T.data(), S.data());
    return fit_bezier_ends_premat(points, n, params, dim, m, M.data(), T.data(), S.data(), control);
}

// d0 and d1 are derivatives for a parameter running from 0 to 1 over the curve. Two control points
// at each end are fixed by them, so at least four are required.
int fit_bezier_end_tangents_premat(const double *points, int n, const double *params, const double *d0,
                                   const double *d1, int dim, int m, const double *matrix, const double *T,
                                   const double *S, double *control, const Fit_factors *factors)
{
    (void)params;
    if (m <= 3 || n < 1) return -1;
    const double *last = points + (n - 1) * dim;
    for (int c = 0; c < dim; ++c) {
        control[c] = points[c];
        // The derivative of a Bezier of degree m - 1 at its start is (m - 1)(P1 - P0), which gives
        // P1 directly. For m = 4 and a derivative component of 6 the offset is 2. At the far end
        // the offset is subtracted because P(m-2) lies before the last point.
        control[dim + c] = points[c] + d0[c] / (m - 1);
        control[(m - 1) * dim + c] = last[c];
        control[(m - 2) * dim + c] = last[c] - d1[c] / (m - 1);
    }
    // Four control points are all fixed by the end conditions, so interior samples have no
    // influence on the result.
    if (m == 4) return 0;
    if (n < m) return -1;
    if (factors && factors->plain && factors->n == n && factors->m == m && factors->first == 2 &&
        solve_free_control_points_factored(points, dim, *factors, control))
        return 0;
    return solve_free_control_points(points, n, dim, m, 2, m - 3, matrix, T, S, control);
}

int fit_bezier_with_end_tangents(const double *points, int n, const double *params, const double *d0,
                                 const double *d1, int dim, int m, double *control)
{
    if (m <= 3 || n < 1) return -1;
    // As in the fit without tangents, the call with null tables sets the fixed points and returns
    // -1 before the tables are needed.
    if (m > 4 && n < m)
        return fit_bezier_end_tangents_premat(points, n, params, d0, d1, dim, m, nullptr, nullptr, nullptr, control);
    std::vector<double> M(m > 4 ? static_cast<std::size_t>(m - 4) * m : 0), T(static_cast<std::size_t>(m) * n),
        S(T.size());
    if (m > 4) bezier_normal_matrix_tangents(n, params, m, M.data(), T.data(), S.data());
    return fit_bezier_end_tangents_premat(points, n, params, d0, d1, dim, m, M.data(), T.data(), S.data(), control);
}

// The distance is the largest one between a sample and the curve at that sample's parameter, not
// the nearest point of the curve, so it depends on how good the parameters are. Without samples it
// is 0.
int bezier_fit_error(const double *points, int n, const double *params, int dim, int m, const double *control,
                     double *distance)
{
    double worst = 0.0;
    for (int i = 0; i < n; ++i) {
        double C[6];
        eval_bezier_deriv(control, m - 1, dim, params[i], C);
        double e2 = 0.0;
        for (int c = 0; c < dim; ++c) e2 += (points[i * dim + c] - C[c]) * (points[i * dim + c] - C[c]);
        if (e2 > worst) worst = e2;
    }
    *distance = std::sqrt(worst);
    return 0;
}

// matrix holds n rows of n + 1 values, the last being the right-hand side, and is overwritten. -1
// means a pivot was too small; solution is then not written.
int solve_linear_system(double *matrix, int n, double *solution)
{
    // Gaussian elimination without row exchanges; a small pivot whose row
    // is otherwise small is rescued by scaling the remaining rows.
    if (n < 1) return -1;
    const int w = n + 1;
    double *a = matrix;
    if (std::fabs(a[0]) < 1e-7) return -1;
    // Working from the last column down keeps a[0] intact until every other entry has been divided
    // by it.
    for (int c = w - 1; c >= 0; --c) a[c] /= a[0];
    // Step i clears column i - 1 in all rows from i on, using the row above already scaled to a
    // unit pivot, and then scales row i in turn.
    for (int i = 1; i < n; ++i) {
        const double *pivot_row = a + (i - 1) * w;
        for (int r = i; r < n; ++r) {
            double *row = a + r * w;
            const double f = row[i - 1];
            for (int c = i; c < w; ++c) row[c] -= f * pivot_row[c];
            row[i - 1] = 0.0;
        }
        double *row = a + i * w;
        if (std::fabs(row[i]) < 1e-7) {
            // The rescue needs a pivot of at least 1e-11 and a next entry, the right-hand side in
            // the last row, no larger than 1. Scaling by 10000 touches both sides of the equations
            // and leaves the solution alone: a pivot of 5e-9 becomes 5e-5. The first pivot, tested
            // above, has no such rescue.
            if (std::fabs(row[i]) < 1e-11 || std::fabs(row[i + 1]) > 1.0) return -1;
            for (int r = i; r < n; ++r)
                for (int c = i; c < w; ++c) a[r * w + c] *= 10000.0;
        }
        const double p = row[i];
        for (int c = i; c < w; ++c) row[c] /= p;
    }
    for (int k = n - 1; k >= 0; --k) {
        double x = a[k * w + n];
        for (int c = k + 1; c < n; ++c) x -= a[k * w + c] * solution[c];
        solution[k] = x;
    }
    return 0;
}

// ---- cubic pieces and B-spline knots -------------------------------------------------------------------

void find_cubic_split_params(const double *control, int m, double tol, int dim, int *count, double *breaks)
{
    const int N = m - 1;
    int nb = 0;
    breaks[nb++] = 0.0;
    if (N <= 3 || dim < 1 || dim > 3) {
        breaks[nb++] = 100.0;
    } else {
        std::vector<double> c(static_cast<std::size_t>(N + 1) * dim);
        bezier_to_power_basis(control, N, dim, c.data());
        int last = 0;
        double s = 0.0, at_end = 0.0;
        // Walks along the curve with s as the distance from the last break. If the terms above the
        // cubic first exceed the limit at k = 38, the break goes to 37 and the loop tries 38 again
        // from there, now with s = 0.01.
        for (int k = 1; k <= 100; ++k) {
            s += 0.01;
            const double R = higher_terms(c.data(), N, dim, s);
            // The deviation at the end of the curve, measured from the last break, is kept for the
            // adjustment of a short last piece.
            if (k == 100) at_end = R;
            if (R > 2.0 * tol && nb < MAX_SPLIT_BREAKS - 1) {
                // The break goes one step back unless the piece would be empty.
                if (k > last + 1) {
                    --k;
                    s -= 0.01;
                }
                breaks[nb++] = k;
                last = k;
                // Re-expanding about the break makes the coefficients local to the new piece, so
                // its higher terms are again measured from zero. s must still hold the distance
                // stepped back to, and is reset only afterwards.
                shift_power_basis(c.data(), N, dim, s);
                s = 0.0;
            }
        }
        if (last < 99) {
            if (nb == 1) {
                breaks[nb++] = 100.0;
            } else {
                const int L = last, K = static_cast<int>(breaks[nb - 2]);
                // With breaks at 30 and 60 the rest, 41, exceeds the previous piece, 30, and the
                // end is simply added. With 40 and 90 the rest is 11 against 50, so the last break
                // is moved back instead.
                if (101 - L > L - K) {
                    breaks[nb++] = 100.0;
                } else {
                    // A short last piece: move the last break back while the
                    // piece it leaves stays within the tolerance.
                    int g = (100 + K) / 2;
                    // The break goes back at most to the middle between the previous break and the
                    // end: with 40 and 90 the lower limit is 70. The cap at L - 1 makes sure that
                    // at least one position is tried.
                    if (g > L - 1) g = L - 1;
                    double t = 0.0;
                    bool placed = false;
                    for (int c2 = L - 1; c2 >= g; --c2) {
                        t += 0.01;
                        if (at_end + higher_terms(c.data(), N, dim, t) > 2.0 * tol) {
                            // The position just tried was too far, so the break settles one
                            // hundredth after it.
                            breaks[nb - 1] = c2 + 1;
                            placed = true;
                            break;
                        }
                    }
                    if (!placed) breaks[nb - 1] = g;
                    breaks[nb++] = 100.0;
                }
            }
        } else {
            // A last break at 99 or 100 would leave next to nothing behind it, so it becomes the
            // end itself.
            breaks[nb - 1] = 100.0;
        }
    }
    for (int i = 0; i < nb; ++i) breaks[i] /= 100.0;
    *count = nb;
}

// Edits the breaks in place and only ever lowers their number. breaks and v must both ascend, and
// the moved breaks assume a range of 0 to 1. Interior data means v[1] to v[n - 2].
void adjust_knots_to_data_params(int *nbreaks, double *breaks, int n, const double *v)
{
    int e = *nbreaks;
    double *q = breaks;
    // Breaks with no interior data between their neighbours go.
    int j0 = 1;
    for (int i = 1; i < e - 1;) {
        int j = j0;
        while (j <= n - 2 && !(v[j] > q[i - 1])) ++j;
        // Break i stays if the first interior value above its lower neighbour is also below its
        // upper one. With breaks 0, 0.3, 0.5, 1 and interior data 0.6 and 0.8, 0.3 goes because
        // 0.6 is not below 0.5. The same index is then tested again, since 0.5 has moved into it,
        // and 0.5 stays.
        if (j <= n - 2 && v[j] < q[i + 1]) {
            j0 = j;
            ++i;
        } else {
            remove_at(q, &e, i);
        }
    }
    // Spans without data move their upper break onto the next data value.
    int hit = 1;
    for (int i = 1; i < e - 1; ++i) {
        int j = hit;
        bool holds = false;
        for (; j <= n - 2 && v[j] < q[i]; ++j)
            if (v[j] > q[i - 1]) {
                holds = true;
                break;
            }
        if (holds) {
            hit = j;
            continue;
        }
        const double vj = j <= n - 2 ? v[j] : v[n - 1];
        hit = j <= n - 2 ? j : n - 2;
        // Rounds to the next hundredth above the data value, so the value falls inside the span:
        // 0.604 gives 61, hence a break at 0.61.
        const int b = clamped_int(100.0 * vj + 1.0, INT_MIN, INT_MAX);
        // A data value at the end of the range leaves no room above it, so this break becomes the
        // end and all later ones are dropped.
        if (b > 100) {
            q[i] = 1.0;
            e = i + 1;
            break;
        }
        const double moved = b / 100.0, shift = moved - q[i];
        q[i] = moved;
        // The break below follows by half the distance, which shares the change between the two
        // spans. The first break is never moved.
        if (i > 1) q[i - 1] += 0.5 * shift;
        // A break equal to the moved one is not below it: it stays, and its
        // span, now empty, moves it on in its own turn.
        while (i + 1 < e - 1 && q[i + 1] < q[i]) remove_at(q, &e, i + 1);
    }
    // The last interior breaks beyond the last interior data value go.
    for (int c = 0; c < e - 2 && e > 2;) {
        // The end value overwrites the break being dropped, so the range keeps its upper limit
        // while the count falls by one.
        if (q[e - 2] > v[n - 2]) {
            q[e - 2] = q[e - 1];
            --e;
            ++c;
        } else {
            break;
        }
    }
    // No more breaks than the data can carry: drop the most crowded.
    while (e > n - 2 && e > 2) {
        int best = 1;
        for (int i = 2; i < e - 1; ++i)
            if (q[i + 1] - q[i - 1] < q[best + 1] - q[best - 1]) best = i;
        remove_at(q, &e, best);
    }
    *nbreaks = e;
}

// The first and last breaks are repeated end_mult times and each interior one interior_mult times:
// four breaks with multiplicities 4 and 1 give 2 + 8 = 10 knots. The array comes from malloc and
// passes to the caller, who must release it with free. Fewer than two breaks or a failed
// allocation leave a null pointer and a count of 0.
void make_knots_from_breaks(int nbreaks, const double *breaks, int end_mult, int interior_mult, int *nknots,
                            double **knots)
{
    *knots = nullptr;
    *nknots = 0;
    if (nbreaks < 2) return;
    const int count = interior_mult * (nbreaks - 2) + 2 * end_mult;
    double *k = static_cast<double *>(std::malloc(sizeof(double) * (count > 0 ? count : 1)));
    if (!k) return;
    int i = 0;
    for (int r = 0; r < end_mult; ++r) k[i++] = breaks[0];
    for (int b = 1; b < nbreaks - 1; ++b)
        for (int r = 0; r < interior_mult; ++r) k[i++] = breaks[b];
    for (int r = 0; r < end_mult; ++r) k[i++] = breaks[nbreaks - 1];
    *nknots = count;
    *knots = k;
}

// Fits m control points to n samples, with the first and last points held at the end samples. On
// failure in a later coordinate, those already solved remain in control.
int fit_bspline_least_squares(int n, const double *points, const double *params, int degree, int dim,
                              int nknots, const double *knots, int m, double *control)
{
    if (n < 2 || m < 2 || degree < 1 || dim < 1) return -1;
    std::vector<double> N(static_cast<std::size_t>(n) * m, 0.0);
    Work_array<(BSPLINE_STACK_DEGREE + 1)> table(degree + 1);
    if (!table.data) return -1;
    for (int i = 0; i < n; ++i) {
        int first = 0;
        if (eval_bspline_basis_derivs(nknots, degree, knots, params[i], 0, table.data, &first) != 0) return -1;
        // The degree + 1 basis functions that are nonzero at the parameter must all belong to one
        // of the m control points; otherwise the knots and m do not match, and the row below would
        // be overrun.
        if (first < 0 || first + degree >= m) return -1;
        for (int k = 0; k <= degree; ++k) N[static_cast<std::size_t>(i) * m + first + k] = table.data[k];
    }
    std::vector<double> a(static_cast<std::size_t>(m) * (m + 1)), x(m);
    for (int d = 0; d < dim; ++d) {
        std::fill(a.begin(), a.end(), 0.0);
        // The first and last equations are plain identities that fix the end control points, so
        // they take part in the elimination like any unknown. The system is refilled for every
        // coordinate because the solver destroys it.
        a[0] = 1.0;
        a[m] = points[d];
        a[static_cast<std::size_t>(m - 1) * (m + 1) + m - 1] = 1.0;
        a[static_cast<std::size_t>(m - 1) * (m + 1) + m] = points[(n - 1) * dim + d];
        for (int j = 1; j <= m - 2; ++j) {
            double *row = &a[static_cast<std::size_t>(j) * (m + 1)];
            for (int k = 1; k <= n - 2; ++k) {
                const double *Nk = &N[static_cast<std::size_t>(k) * m];
                // A sample outside the support of basis function j adds nothing to its equation,
                // which skips most of the work when there are many spans.
                if (Nk[j] == 0.0) continue;
                for (int c = 0; c < m; ++c) row[c] += Nk[j] * Nk[c];
                row[m] += Nk[j] * points[k * dim + d];
            }
        }
        if (solve_linear_system(a.data(), m, x.data()) != 0) return -1;
        for (int j = 0; j < m; ++j) control[j * dim + d] = x[j];
    }
    return 0;
}

// ---- point tests ----------------------------------------------------------------------------------------------

int chord_params_of_points(const double *points, int n, double tol, double *origin, double *direction,
                           double *params, int *index)
{
    *index = 0;
    if (n < 1) return -1;
    for (int c = 0; c < 3; ++c) {
        origin[c] = points[c];
        direction[c] = points[3 * (n - 1) + c] - points[c];
    }
    const double L = vec3_length(direction);
    if (L < tol || !(L > 0.0)) return -1;
    for (int c = 0; c < 3; ++c) direction[c] /= L;
    params[0] = 0.0;
    params[n - 1] = L;
    double worst = 0.0;
    for (int k = 1; k < n - 1; ++k) {
        double w[3];
        vec3_sub(points + 3 * k, origin, w);
        double t, ww;
        vec3_dot(w, direction, &t);
        vec3_dot(w, w, &ww);
        params[k] = t;
        // Squared distance from the line by Pythagoras: for w = (3, 4, 0) and a direction along x,
        // t is 3 and 25 - 9 leaves 16.
        const double d2 = ww - t * t;
        // The first interior point is taken whatever its value, so index names a real interior
        // point even when all of them lie on the line or rounding makes d2 slightly negative.
        if (k == 1 || d2 > worst) {
            worst = d2;
            *index = k;
        }
    }
    return worst <= tol * tol ? 1 : 0;
}

// Evaluates both surfaces at their own parameters and gives the midpoint if the two positions are
// within tol. In every other case the result is -1 and point is not written.
int common_surface_point(Gco_data *gco_data, int surface_a, int surface_b, const double *uv_a, const double *uv_b,
                         double tol, double *point)
{
    double a[3], b[3], d;
    if (eval_surface_points(gco_data, surface_a, 1, uv_a, a) != 0) return -1;
    if (eval_surface_points(gco_data, surface_b, 1, uv_b, b) != 0) return -1;
    vec3_distance(a, b, &d);
    if (d > tol) return -1;
    for (int c = 0; c < 3; ++c) point[c] = 0.5 * (a[c] + b[c]);
    return 0;
}
