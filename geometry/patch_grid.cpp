// Polynomial patch grids (one power-form polynomial per coordinate and
// patch) to the control net and knots of one B-spline surface. Neighbouring
// patches that join smoothly within the tolerance along every iso-line get
// an interior knot of lower multiplicity, so the net has fewer points and
// stays smooth there. The collocation and pole-averaging steps also serve
// the polynomial curves of the CATIA V4 reader. Not for rational data.
#include "geometry/patches.h"

#include "geometry/bspline.h"
#include "geometry/work_array.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// One coefficient of the line arrays as a 3-vector.
void line_coefficient(const double *lx, const double *ly, const double *lz, int index, double *out)
{
    out[0] = lx[index];
    out[1] = ly[index];
    out[2] = lz[index];
}

// x^e for small whole e.
double power(double x, int e)
{
    // An exponent of 0 gives 1 even for x = 0, so sampling at s = 0 keeps the constant term and
    // drops the rest.
    double r = 1.0;
    for (int i = 0; i < e; ++i) r *= x;
    return r;
}

// The i-th derivative factor l (l - 1) .. (l - i + 1).
double falling_factorial(int l, int i)
{
    double r = 1.0;
    for (int k = 0; k < i; ++k) r *= l - k;
    return r;
}

}  // namespace

// ---- iso-lines of the grid -------------------------------------------------------------------------

void sample_patch_iso_lines(int direction, int npu, int npv, int du1, int dv1, const double *x, const double *y,
                            const double *z, double *line_x, double *line_y, double *line_z, int *nlines)
{
    // Coefficients are stored patch after patch, patch (i, j) at i + npu * j, and within a patch
    // the u power runs fastest: the u^r v^m term sits at r + du1 * m. The output is again in power
    // form, along the line direction, with nalong * nalong_coef coefficients per line and the
    // patches of a line one after another.
    const int du = du1 - 1, dv = dv1 - 1;
    const int patch_size = du1 * dv1;
    // Direction 1: rows of patches j, lines at v = k / dv across the row's
    // patches i; direction 2 the same with the roles exchanged.
    const int nrow = direction == 1 ? npv : npu;       // patch rows crossed by the lines
    const int nalong = direction == 1 ? npu : npv;     // patches along one line
    const int dacross = direction == 1 ? dv : du;      // samples per patch across the lines
    const int nalong_coef = direction == 1 ? du1 : dv1;
    int count = 0;
    for (int j = 0; j < nrow; ++j) {
        // The end of one row is the start of the next, so the line at s = 1 is taken on the last
        // row alone. That gives nrow * dacross + 1 lines; 2 rows of degree 3 give 3 + 4 = 7.
        // direction_knots sizes its arrays by this count, so the two must change together.
        const int last = (j == nrow - 1) ? dacross : dacross - 1;
        for (int k = 0; k <= last; ++k) {
            const double s = dacross > 0 ? static_cast<double>(k) / dacross : 0.0;
            double *ox = line_x + count * nalong * nalong_coef;
            double *oy = line_y + count * nalong * nalong_coef;
            double *oz = line_z + count * nalong * nalong_coef;
            for (int i = 0; i < nalong; ++i) {
                const int patch = direction == 1 ? (i + npu * j) : (j + npu * i);
                const double *cx = x + patch * patch_size, *cy = y + patch * patch_size, *cz = z + patch * patch_size;
                for (int r = 0; r < nalong_coef; ++r) {
                    // Fixing the across parameter at s folds the across powers into one number,
                    // which leaves the coefficient of the r-th power along the line.
                    double sx = 0.0, sy = 0.0, sz = 0.0;
                    for (int m = 0; m <= dacross; ++m) {
                        const int idx = direction == 1 ? r + du1 * m : m + du1 * r;
                        const double f = power(s, m);
                        sx += cx[idx] * f;
                        sy += cy[idx] * f;
                        sz += cz[idx] * f;
                    }
                    ox[i * nalong_coef + r] = sx;
                    oy[i * nalong_coef + r] = sy;
                    oz[i * nalong_coef + r] = sz;
                }
            }
            ++count;
        }
    }
    *nlines = count;
}

// ---- continuity ------------------------------------------------------------------------------------------

int compute_patch_continuity(int nlines, int npatch, int degree, const double *line_x, const double *line_y,
                             const double *line_z, double tol, double *breaks, int *orders)
{
    // breaks must hold npatch + 1 values and orders npatch. The boundary between patches k and k +
    // 1 is recorded in orders[k], so the last entry stays 0. Every path returns 0; a boundary that
    // fails a test just keeps its lower order.
    const int p = degree, n1 = degree + 1;
    const int stride = npatch * n1;   // coefficients per line
    const double t2 = tol * tol;
    breaks[0] = 0.0;
    // The first patch sets the scale with length 1, and every later length follows from it through
    // the ratios.
    if (npatch >= 1) breaks[1] = 1.0;
    for (int k = 0; k < npatch; ++k) orders[k] = 0;
    std::vector<double> ratio(npatch > 0 ? npatch : 1, 1.0);

    // First derivatives: the ratio of the patch lengths from the first line
    // whose end derivatives are long enough, C1 when every usable line agrees.
    for (int k = 0; k + 1 < npatch; ++k) {
        double r = 1.0;
        bool have_ratio = false, c1 = true;
        for (int line = 0; line < nlines; ++line) {
            // base0 and base1 are the constant terms of the two patches that meet at this boundary
            // on the same line.
            const int base0 = line * stride + k * n1, base1 = line * stride + (k + 1) * n1;
            double D1[3] = {0.0, 0.0, 0.0}, D2[3], c[3];
            // At the end of patch k the local parameter is 1, so the derivative is the sum of l *
            // c_l. At the start of patch k + 1 it is 0, and the linear coefficient alone is the
            // derivative.
            for (int l = 1; l <= p; ++l) {
                line_coefficient(line_x, line_y, line_z, base0 + l, c);
                for (int a = 0; a < 3; ++a) D1[a] += l * c[a];
            }
            line_coefficient(line_x, line_y, line_z, base1 + 1, D2);
            const double l1 = dot3(D1, D1), l2 = dot3(D2, D2);
            // These are squared lengths, so a derivative of 0.001 or shorter counts as degenerate,
            // as on an edge collapsed to a point. Such a line neither sets the ratio nor breaks
            // the continuity.
            if (l1 <= 1e-6 || l2 <= 1e-6) continue;
            const bool fixing = !have_ratio;
            if (fixing) {
                // Projecting D2 on D1 gives the factor that best maps one derivative to the other.
                // With D1 = (2, 0, 0) and D2 = (4, 0, 0), r = 8 / 4 = 2, so the next patch gets
                // twice the knot length and both derivatives agree in the common parameter.
                r = dot3(D1, D2) / l1;
                have_ratio = true;
            }
            double e[3];
            // An end derivative of a degree p Bezier curve is p times the step between its first
            // two or last two control points. Dividing by p therefore turns the mismatch into a
            // control point distance that can be compared with the tolerance.
            for (int a = 0; a < 3; ++a) e[a] = (D2[a] - r * D1[a]) / p;
            if (dot3(e, e) > t2) {
                c1 = false;
                // Derivatives that disagree in direction give no ratio of
                // lengths; their magnitudes do.
                if (fixing) r = std::sqrt(l2) / std::sqrt(l1);
                break;
            }
        }
        // With every line degenerate here there is no evidence of smoothness, so the patch keeps
        // its neighbour's length and the boundary stays at order 0.
        if (!have_ratio) {
            r = 1.0;
            c1 = false;
        }
        ratio[k] = r;
        // This needs breaks[k + 1] already final, so boundaries are handled in ascending order. A
        // ratio of 2 after the breaks 0 and 1 gives 1 + 2 * 1 = 3.
        breaks[k + 2] = breaks[k + 1] + r * (breaks[k + 1] - breaks[k]);
        // Degree 1 has to stay at order 0: order 1 would give multiplicity 1 - 1 = 0 and the
        // interior knot would vanish.
        orders[k] = (c1 && p >= 2) ? 1 : 0;
    }

    // Higher derivatives, one order at a time, on boundaries that reached the previous one.
    for (int i = 2; i <= p - 1; ++i) {
        double q = 1.0;
        for (int f = 0; f < i; ++f) q /= (p - f);
        double fact = 1.0;
        for (int f = 2; f <= i; ++f) fact *= f;
        for (int k = 0; k + 1 < npatch; ++k) {
            // An order counts only when all lower ones hold, so a boundary that failed once is
            // skipped in all later rounds.
            if (orders[k] != i - 1) continue;
            // The chain rule brings in the length ratio once per differentiation, hence its i-th
            // power.
            const double ri = power(ratio[k], i);
            bool ok = true;
            for (int line = 0; line < nlines && ok; ++line) {
                const int base0 = line * stride + k * n1, base1 = line * stride + (k + 1) * n1;
                double D1[3] = {0.0, 0.0, 0.0}, D2[3], c[3];
                // Powers below i vanish in the i-th derivative. For p = 3 and i = 2 the sum at the
                // patch end is 2 c2 + 6 c3.
                for (int l = i; l <= p; ++l) {
                    line_coefficient(line_x, line_y, line_z, base0 + l, c);
                    const double f = falling_factorial(l, i);
                    for (int a = 0; a < 3; ++a) D1[a] += f * c[a];
                }
                // The coefficient of power i is the i-th derivative at the patch start divided by
                // i!, so D1 is divided by the same factorial before the two are compared.
                line_coefficient(line_x, line_y, line_z, base1 + i, D2);
                double e[3];
                for (int a = 0; a < 3; ++a) e[a] = (D2[a] - D1[a] * ri / fact) / q;
                if (dot3(e, e) > t2) ok = false;
            }
            if (ok) orders[k] = i;
        }
    }
    return 0;
}

// ---- knots and samples ------------------------------------------------------------------------------------

void make_knots_from_continuity(int npatch, int degree, const int *orders, const double *breaks, double *knots,
                                int *nknots, double *patch_params, double *bspline_params)
{
    // The end knots are repeated degree times, not degree + 1, so the control point count is
    // nknots - degree + 1. Two cubic patches joined with order 1 give 3 + 2 + 3 = 8 knots and 6
    // control points. With all orders 0 the count reaches its maximum, (npatch + 1) * degree,
    // which the caller's array must hold.
    const int n = degree;
    int m = 0;
    for (int i = 0; i < n; ++i) knots[m++] = breaks[0];
    for (int k = 0; k + 1 < npatch; ++k) {
        const int times = n - orders[k];
        for (int i = 0; i < times; ++i) knots[m++] = breaks[k + 1];
    }
    for (int i = 0; i < n; ++i) knots[m++] = breaks[npatch];
    *nknots = m;

    // Each patch gets degree + 1 samples, as many as it has control points, so that its
    // collocation matrix is square. Every sample is written twice: in patch units, whole part the
    // patch number, for evaluating the polynomials, and in knot units for evaluating the basis.
    // Index s must mean the same point in both arrays.
    const double f = 1.0 / n;
    int s = 0;
    for (int l = 0; l < npatch; ++l) {
        const double b0 = breaks[l], len = breaks[l + 1] - breaks[l];
        // A later patch starts a tenth of a step inside, so that no sample
        // repeats the previous patch's last one.
        const double first = l == 0 ? 0.0 : 0.1 * f;
        // For degree 2, patch l = 1 and breaks 1 and 3, the patch parameters are 1.05, 1.5 and 2,
        // and the knot parameters are 1.1, 2 and 3.
        patch_params[s] = l + first;
        bspline_params[s] = b0 + first * len;
        ++s;
        for (int e = 1; e <= n - 1; ++e) {
            patch_params[s] = l + e * f;
            bspline_params[s] = b0 + e * f * len;
            ++s;
        }
        patch_params[s] = l + 1;
        bspline_params[s] = breaks[l + 1];
        ++s;
    }
}

void eval_poly_patches_on_grid(int npu, int npv, int du1, int dv1, const double *u_params, const double *v_params,
                               const double *x, const double *y, const double *z, double *points)
{
    // The sample counts are fixed at du1 and dv1 per patch, matching make_knots_from_continuity.
    // Points are written with u running fastest, three values each, which is the layout the
    // averaging steps expect.
    const int nu = npu * du1, nv = npv * dv1;
    const int patch_size = du1 * dv1;
    double upow[64], vpow[64];
    std::vector<double> heap_pow;
    double *up = upow, *vp = vpow;
    // One heap block serves both directions when either order exceeds the stack arrays; the v
    // powers start right after the du1 u powers.
    if (du1 > 64 || dv1 > 64) {
        heap_pow.assign(static_cast<size_t>(du1 + dv1), 0.0);
        up = heap_pow.data();
        vp = heap_pow.data() + du1;
    }
    for (int b = 0; b < nv; ++b) {
        int j = clamped_int(std::floor(v_params[b]), INT_MIN, INT_MAX);
        // A sample on an interior boundary goes to the start of the following patch: 1.0 gives
        // patch 1 at local 0. The final sample has no following patch, so with two patches 2.0 is
        // pulled back to patch 1 at local 1.
        if (j > npv - 1) j = npv - 1;
        if (j < 0) j = 0;
        const double v = v_params[b] - j;
        vp[0] = 1.0;
        for (int m = 1; m < dv1; ++m) vp[m] = vp[m - 1] * v;
        for (int a = 0; a < nu; ++a) {
            int i = clamped_int(std::floor(u_params[a]), INT_MIN, INT_MAX);
            if (i > npu - 1) i = npu - 1;
            if (i < 0) i = 0;
            const double u = u_params[a] - i;
            up[0] = 1.0;
            for (int r = 1; r < du1; ++r) up[r] = up[r - 1] * u;
            const int base = (i + npu * j) * patch_size;
            double s[3] = {0.0, 0.0, 0.0};
            for (int m = 0; m < dv1; ++m)
                for (int r = 0; r < du1; ++r) {
                    const double f = up[r] * vp[m];
                    const int idx = base + r + du1 * m;
                    s[0] += x[idx] * f;
                    s[1] += y[idx] * f;
                    s[2] += z[idx] * f;
                }
            double *out = points + 3 * (static_cast<long>(b) * nu + a);
            out[0] = s[0];
            out[1] = s[1];
            out[2] = s[2];
        }
    }
}

// ---- collocation ----------------------------------------------------------------------------------------------

// Gauss-Jordan without row exchanges: the collocation matrices are banded
// and diagonally led, so a vanishing pivot means the samples cannot fix the
// control points.
int invert_matrix_banded(const double *matrix, int n, double *inverse)
{
    // Matrices are stored row by row. The input is copied and left as it was, while inverse is
    // used as the right half of the elimination, so after a -1 its content is meaningless.
    if (n < 1) return -1;
    // Called once per patch or segment: no heap for the usual orders.
    Work_array<256> work(static_cast<size_t>(n) * n);
    if (!work.data) return -1;
    double *a = work.data;
    std::copy(matrix, matrix + static_cast<size_t>(n) * n, a);
    for (int i = 0; i < n * n; ++i) inverse[i] = 0.0;
    for (int i = 0; i < n; ++i) inverse[i * n + i] = 1.0;
    auto A = [&](int r, int c) -> double & { return a[static_cast<size_t>(r) * n + c]; };
    auto B = [&](int r, int c) -> double & { return inverse[static_cast<size_t>(r) * n + c]; };
    auto scale_row = [&](int r, double d) {
        for (int c = 0; c < n; ++c) {
            A(r, c) /= d;
            B(r, c) /= d;
        }
    };
    // Row 0 is scaled before the loop because round k eliminates with row k - 1, which must
    // already have a unit pivot.
    if (std::fabs(A(0, 0)) < 1e-7) return -1;
    scale_row(0, A(0, 0));
    for (int k = 1; k < n; ++k) {
        for (int r = k; r < n; ++r) {
            const double f = A(r, k - 1);
            // The first negligible entry ends the column, as the band has nothing below it. A
            // matrix with a nonzero entry further down the same column would be inverted wrongly,
            // so callers must keep the rows in sample order.
            if (std::fabs(f) <= 1e-7) break;
            for (int c = 0; c < n; ++c) {
                A(r, c) -= f * A(k - 1, c);
                B(r, c) -= f * B(k - 1, c);
            }
        }
        // The pivot is tested after column k - 1 has been cleared, when its value is final. For
        // the rows (1, 0) and (0.5, 0.5) it is 0.5, and scaling turns the right half's second row
        // from (-0.5, 1) into (-1, 2), the last row of the inverse.
        if (std::fabs(A(k, k)) < 1e-7) return -1;
        scale_row(k, A(k, k));
    }
    // The left half is unit upper triangular now; its entries left of a
    // column never change again, so only the right half is updated.
    for (int c = n - 1; c >= 1; --c)
        for (int r = 0; r < c; ++r) {
            // Columns go from right to left, so row c of the inverse is complete by the time it is
            // subtracted from the rows above.
            const double f = A(r, c);
            if (f == 0.0) continue;
            for (int cc = 0; cc < n; ++cc) B(r, cc) -= f * B(c, cc);
        }
    return 0;
}

int make_patch_collocation_inverses(int npatch, int degree, int nknots, const double *knots,
                                    const double *bspline_params, double *inverses, double *column_sums,
                                    int *first)
{
    // Row j of a patch's matrix holds the basis values at its sample j, and column c belongs to
    // control point first[l] + c. The inverse thus maps the patch's sample points to its control
    // points. One patch that cannot be inverted fails the whole direction.
    const int n1 = degree + 1;
    std::vector<double> matrix(static_cast<size_t>(n1) * n1);
    std::vector<double> basis(static_cast<size_t>(n1));
    for (int l = 0; l < npatch; ++l) {
        std::fill(matrix.begin(), matrix.end(), 0.0);
        int s0 = 0;
        for (int j = 0; j < n1; ++j) {
            int s = 0;
            if (eval_bspline_basis_derivs(nknots, degree, knots, bspline_params[l * n1 + j], 0, basis.data(), &s) != 0)
                s = -1;
            // The first sample fixes which control points the columns stand for. If its evaluation
            // fails, row 0 stays zero and the first pivot test rejects the patch.
            if (j == 0) s0 = s;
            if (s < 0) continue;   // a sample off the knots adds nothing; the inversion judges the rest
            // A sample on the closing break may be reported in the next knot span, whose functions
            // start further on. In degree 3 with a double knot the shift is 2: values 0 and 1 land
            // in columns 2 and 3, and values 2 and 3, which are zero at that knot, fall outside
            // and are dropped.
            const int shift = s - s0;
            for (int c = 0; c < n1; ++c) {
                const int col = c + shift;
                if (col >= 0 && col < n1) matrix[static_cast<size_t>(j) * n1 + col] = basis[c];
            }
        }
        first[l] = s0;
        // The column sum tells how strongly the patch's samples bear on each control point, and
        // average_line uses it as the weight of the patch's estimate.
        for (int c = 0; c < n1; ++c) {
            double sum = 0.0;
            for (int r = 0; r < n1; ++r) sum += matrix[static_cast<size_t>(r) * n1 + c];
            column_sums[l * n1 + c] = sum;
        }
        if (invert_matrix_banded(matrix.data(), n1, inverses + static_cast<size_t>(l) * n1 * n1) != 0) {
            print_progress_warn("Warning: continuity calculation matrix inversion failed\n");
            print_progress_warn("Continuity optimisation downgraded for this data\n");
            return -1;
        }
    }
    return 0;
}

namespace {

// The weighted average of the patches' own estimates of the control points
// of one line of samples (sample k of patch l at sample(l n1 + k)).
template <typename Sample>
int average_line(int npatch, int n1, const double *inverses, const double *column_sums, const int *first, int ncp,
                 Sample sample, double *out, double *weight, bool along_u)
{
    // out and weight are scratch space reused for each line, so both must be cleared before
    // anything is accumulated.
    for (int i = 0; i < 3 * ncp; ++i) out[i] = 0.0;
    for (int i = 0; i < ncp; ++i) weight[i] = 0.0;
    for (int l = 0; l < npatch; ++l) {
        const double *inv = inverses + static_cast<size_t>(l) * n1 * n1;
        for (int j = 0; j < n1; ++j) {
            // Neighbouring patches overlap in their control points. With degree 3 and a double
            // interior knot the second patch starts 2 points later, so points 2 and 3 receive an
            // estimate from both.
            const int cp = first[l] + j;
            if (cp < 0 || cp >= ncp) continue;
            double est[3] = {0.0, 0.0, 0.0};
            for (int k = 0; k < n1; ++k) {
                const double *p = sample(l * n1 + k);
                const double f = inv[j * n1 + k];
                est[0] += f * p[0];
                est[1] += f * p[1];
                est[2] += f * p[2];
            }
            // Estimates of 4 and 8 with weights 1 and 3 add up to 28, and the division by the
            // total weight 4 gives 7.
            const double w = column_sums[l * n1 + j];
            for (int a = 0; a < 3; ++a) out[3 * cp + a] += w * est[a];
            weight[cp] += w;
        }
    }
    for (int i = 0; i < ncp; ++i) {
        // A point that hardly any sample touches would be divided by almost zero, so the line
        // fails instead. The direction flag changes just the kind of message, not the result.
        if (weight[i] < 0.001) {
            if (along_u)
                print_progress_info("Pole not defined %d\n", i);
            else
                print_progress_error("Pole not defined %d\n", i);
            return -1;
        }
        for (int a = 0; a < 3; ++a) out[3 * i + a] /= weight[i];
    }
    return 0;
}

}  // namespace

int average_patch_poles_u(int npatch, int n1, const double *inverses, const double *column_sums, const int *first,
                          int nother, int ncp, double *grid)
{
    // The grid is packed in place from nsamples to ncp points per row, so ncp must not exceed
    // nsamples. After a failure the earlier rows are already packed and the grid can no longer be
    // used.
    const int nsamples = npatch * n1;
    std::vector<double> out(3 * static_cast<size_t>(ncp)), weight(static_cast<size_t>(ncp));
    // Rows are rewritten in order; row r's new points end before row r + 1's samples begin.
    for (int r = 0; r < nother; ++r) {
        const double *row = grid + 3 * static_cast<size_t>(r) * nsamples;
        auto sample = [row](int k) { return row + 3 * k; };
        if (average_line(npatch, n1, inverses, column_sums, first, ncp, sample, out.data(), weight.data(), true) != 0)
            return -1;
        // The row is finished in out before it is copied, because its target can overlap its own
        // samples. With 8 samples and 6 control points, row 1 reads points 8 to 15 and writes 6 to
        // 11.
        std::memcpy(grid + 3 * static_cast<size_t>(r) * ncp, out.data(), sizeof(double) * 3 * ncp);
    }
    return 0;
}

int average_patch_poles_v(int npatch, int n1, const double *inverses, const double *column_sums, const int *first,
                          int nother, int ncp, double *grid)
{
    // Columns are interleaved in the grid, so writing one back at once would overwrite samples
    // that later columns still need. All results are collected here first, which also leaves the
    // grid unchanged on failure.
    std::vector<double> result(3 * static_cast<size_t>(ncp) * nother);
    std::vector<double> out(3 * static_cast<size_t>(ncp)), weight(static_cast<size_t>(ncp));
    for (int c = 0; c < nother; ++c) {
        // nother is the row length of the grid as it stands now, so after the u pass it has to be
        // the number of u control points, not of u samples.
        auto sample = [grid, c, nother](int k) { return grid + 3 * (static_cast<size_t>(k) * nother + c); };
        if (average_line(npatch, n1, inverses, column_sums, first, ncp, sample, out.data(), weight.data(), false) != 0)
            return -1;
        for (int r = 0; r < ncp; ++r)
            std::memcpy(result.data() + 3 * (static_cast<size_t>(r) * nother + c), out.data() + 3 * r,
                        sizeof(double) * 3);
    }
    std::memcpy(grid, result.data(), sizeof(double) * result.size());
    return 0;
}

// ---- the conversion ----------------------------------------------------------------------------------------------

namespace {

// Breaks, orders, knots and samples of one direction of the grid.
struct Direction_data {
    // breaks has one entry more than there are patches. knots is allocated for the largest
    // possible count, so nknots, not the vector's size, says how many are valid.
    std::vector<double> breaks, knots, patch_params, bspline_params;
    std::vector<int> orders;
    int nknots = 0;
};

void direction_knots(int direction, int npu, int npv, int du, int dv, const double *x, const double *y,
                     const double *z, double tol, Direction_data *d)
{
    const int npatch = direction == 1 ? npu : npv;
    const int degree = direction == 1 ? du : dv;
    // This is the number of iso-lines that sample_patch_iso_lines writes: one per degree step
    // across the grid plus the closing one.
    const int across = direction == 1 ? npv * dv + 1 : npu * du + 1;
    const size_t line_size = static_cast<size_t>(npatch) * (degree + 1);
    std::vector<double> lx(line_size * across), ly(line_size * across), lz(line_size * across);
    int nlines = 0;
    sample_patch_iso_lines(direction, npu, npv, du + 1, dv + 1, x, y, z, lx.data(), ly.data(), lz.data(), &nlines);
    d->breaks.assign(npatch + 1, 0.0);
    d->orders.assign(npatch, 0);
    compute_patch_continuity(nlines, npatch, degree, lx.data(), ly.data(), lz.data(), tol, d->breaks.data(),
                             d->orders.data());
    // This is the size for order 0 at every boundary, where no interior knot is saved.
    d->knots.assign(static_cast<size_t>(npatch + 1) * degree, 0.0);
    d->patch_params.assign(static_cast<size_t>(npatch) * (degree + 1), 0.0);
    d->bspline_params.assign(static_cast<size_t>(npatch) * (degree + 1), 0.0);
    make_knots_from_continuity(npatch, degree, d->orders.data(), d->breaks.data(), d->knots.data(), &d->nknots,
                               d->patch_params.data(), d->bspline_params.data());
}

}  // namespace

int poly_patches_to_bspline_surface(int npu, int npv, int du, int dv, const double *x, const double *y,
                                    const double *z, double *origin, double tol, int *ncols, int *nrows,
                                    double *points, double *uknots, double *vknots)
{
    // Degree 0 is refused because the sample spacing is one over the degree. All outputs are
    // written at the very end, so a return of -1 leaves the caller's arrays as they were.
    if (npu < 1 || npv < 1 || du < 1 || dv < 1 || !x || !y || !z) return -1;
    Direction_data U, V;
    // Each direction gets its knots from its own iso-lines, so the two are independent. The
    // samples, by contrast, must be taken with both parameter sets together.
    direction_knots(1, npu, npv, du, dv, x, y, z, tol, &U);
    direction_knots(2, npu, npv, du, dv, x, y, z, tol, &V);

    const int nu = npu * (du + 1), nv = npv * (dv + 1);
    std::vector<double> grid(3 * static_cast<size_t>(nu) * nv);
    eval_poly_patches_on_grid(npu, npv, du + 1, dv + 1, U.patch_params.data(), V.patch_params.data(), x, y, z,
                              grid.data());

    std::vector<double> inv_u(static_cast<size_t>(npu) * (du + 1) * (du + 1)), sums_u(nu);
    std::vector<int> first_u(npu);
    if (make_patch_collocation_inverses(npu, du, U.nknots, U.knots.data(), U.bspline_params.data(), inv_u.data(),
                                        sums_u.data(), first_u.data()) != 0)
        return -1;
    // The count follows from end knots of multiplicity du. At most it is npu * du + 1, which stays
    // within the npu * (du + 1) samples and so allows the packing in place.
    const int nc = U.nknots - du + 1;
    if (average_patch_poles_u(npu, du + 1, inv_u.data(), sums_u.data(), first_u.data(), nv, nc, grid.data()) != 0)
        return -1;

    std::vector<double> inv_v(static_cast<size_t>(npv) * (dv + 1) * (dv + 1)), sums_v(nv);
    std::vector<int> first_v(npv);
    if (make_patch_collocation_inverses(npv, dv, V.nknots, V.knots.data(), V.bspline_params.data(), inv_v.data(),
                                        sums_v.data(), first_v.data()) != 0)
        return -1;
    const int nr = V.nknots - dv + 1;
    // The u pass has to come first: it packs the rows to nc points, and nc is the row length
    // passed here. The result is nr rows of nc control points.
    if (average_patch_poles_v(npv, dv + 1, inv_v.data(), sums_v.data(), first_v.data(), nc, nr, grid.data()) != 0)
        return -1;

    // The first control point becomes the origin and the others are stored relative to it, so
    // points starts with (0, 0, 0) and users must add the origin back.
    for (int a = 0; a < 3; ++a) origin[a] = grid[a];
    for (int i = 0; i < nc * nr; ++i)
        for (int a = 0; a < 3; ++a) points[3 * i + a] = grid[3 * static_cast<size_t>(i) + a] - origin[a];
    // The caller's arrays must have room for the worst case: (npu + 1) * du and (npv + 1) * dv
    // knots, and (npu * du + 1) * (npv * dv + 1) points of three values.
    std::memcpy(uknots, U.knots.data(), sizeof(double) * U.nknots);
    std::memcpy(vknots, V.knots.data(), sizeof(double) * V.nknots);
    *ncols = nc;
    *nrows = nr;
    return 0;
}
