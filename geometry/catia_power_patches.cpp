// B-spline psurfaces as grids of power-basis patches, the form of CATIA V4
// surface elements: the net is brought into piecewise Bezier form, each
// patch converted to tensor-product monomial coefficients; rational patches
// are first replaced by polynomial patches fitted to 15 x 15 samples (end
// points and, along v, end tangents held). The normal matrices of the fixed
// sample parameters are built once per order and kept in the geometry
// state; every work array is sized once, so the patch loop allocates nothing.
#include "geometry/catia_geometry.h"
#include "geometry/catia_fit_tables.h"
#include "geometry/geometry_state.h"

#include "geometry/bspline.h"
#include "geometry/bspline_core.h"
#include "geometry/convert.h"
#include "geometry/curve_query.h"
#include "runtime/progress.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int NS = CATIA_FIT_SAMPLES;   // samples per direction of a patch fit
constexpr int MAX_PATCH_ORDER = NS;     // a fit needs at least as many samples as points
constexpr int MAX_INPUT_DEGREE = CATIA_PATCH_MAX_INPUT_DEGREE;
static_assert(NS <= BEZIER_POINTS_BATCH && MAX_INPUT_DEGREE <= BSPLINE_STACK_DEGREE,
              "a v curve's samples are evaluated in one batch");

}  // namespace

// ---- normal matrices of the fixed sample parameters -----------------------------------------------------

const double *catia_fit_params()
{
    static const std::array<double, NS> t = [] {
        std::array<double, NS> a{};
        for (int i = 0; i < NS; ++i) a[i] = static_cast<double>(i) / (NS - 1);
        return a;
    }();
    return t.data();
}

const Catia_fit_tables &catia_fit_tables(int order)
{
    Catia_fit_tables &o = geometry_state.fit_tables[order];
    if (!o.made) {
        bezier_normal_matrix(NS, catia_fit_params(), order, o.ends, o.T, o.S);
        prepare_fit_factors(NS, order, false, o.ends, o.T, o.S, &o.ends_factors);
        if (order >= 4) {
            bezier_normal_matrix_tangents(NS, catia_fit_params(), order, o.tangents, o.T, o.S);
            prepare_fit_factors(NS, order, true, o.tangents, o.T, o.S, &o.tangent_factors);
        }
        o.made = true;
    }
    return o;
}

namespace {

const double *sample_params() { return catia_fit_params(); }
using Order_tables = Catia_fit_tables;
const Order_tables &order_tables(int order) { return catia_fit_tables(order); }

// ---- one patch --------------------------------------------------------------------------------------------

using Patch_work = Catia_patch_work;

// The homogeneous net of the rational patch ((q + 1) rows of (p + 1)).
void load_homogeneous(const double *net, const double *weights, int p, int q, double *H)
{
    for (int i = 0; i < (p + 1) * (q + 1); ++i) {
        for (int c = 0; c < 3; ++c) H[4 * i + c] = net[3 * i + c] * weights[i];
        H[4 * i + 3] = weights[i];
    }
}

// The rational curve along v at u = s (homogeneous points, q + 1) by de
// Casteljau on each row, its 15 samples (stride doubles apart) and its end
// tangents.
void v_curve_at(const double *H, int p, int q, double s, double *col, double *samples, int stride, double *d0,
                double *d1)
{
    double row[(MAX_INPUT_DEGREE + 1) * 4];
    for (int l = 0; l <= q; ++l) {
        std::memcpy(row, H + 4L * l * (p + 1), sizeof(double) * 4 * (p + 1));
        for (int r = 1; r <= p; ++r)
            for (int j = 0; j <= p - r; ++j)
                for (int c = 0; c < 4; ++c) row[4 * j + c] = (1.0 - s) * row[4 * j + c] + s * row[4 * (j + 1) + c];
        std::memcpy(col + 4 * l, row, sizeof(double) * 4);
    }
    // eval_rational_bezier's points at the 15 parameters in one pass.
    bezier_points_at_params(col, q, NS, sample_params(), samples, stride);
    auto cart = [&](int l, int c) { return col[4 * l + c] / col[4 * l + 3]; };
    const double s0 = col[7] / col[3], s1 = col[4 * (q - 1) + 3] / col[4 * q + 3];
    for (int c = 0; c < 3; ++c) {
        d0[c] = q * s0 * (cart(1, c) - cart(0, c));
        d1[c] = q * s1 * (cart(q, c) - cart(q - 1, c));
    }
}

// Newton passes on the sample parameters of a fit (first .. last samples
// move), refitting after each with a matrix made for the new parameters.
// tangents: end tangents held (v); otherwise ends only (u). 0, or -1.
int improve_fit(Patch_work &w, const double *samples, int order, bool tangents, const double *d0, const double *d1,
                int first, int last, double *control)
{
    for (int pass = 0; pass < 5; ++pass) {
        for (int i = first; i <= last; ++i) {
            double d2 = 0.0;
            w.params[i] += bezier_param_step(control, order - 1, 3, samples + 3 * i, w.params[i], &d2);
        }
        if (tangents) {
            bezier_normal_matrix_tangents(NS, w.params, order, w.matrix, w.T, w.S);
            if (fit_bezier_end_tangents_premat(samples, NS, w.params, d0, d1, 3, order, w.matrix, w.T, w.S, control) != 0)
                return -1;
        } else {
            bezier_normal_matrix(NS, w.params, order, w.matrix, w.T, w.S);
            if (fit_bezier_ends_premat(samples, NS, w.params, 3, order, w.matrix, w.T, w.S, control) != 0) return -1;
        }
    }
    return 0;
}

// v stage of the fits: every u sample's v curve at degree *dv (raised on
// an error above tol when tol >= 0, up to max_degree). Records the error
// left at the maximum in *err. 0, or -1.
int fit_v_stage(Patch_work &w, int p, int q, int *dv, int max_degree, double tol, double *err)
{
    for (;;) {
        const int order = *dv + 1;
        const Order_tables &o = order_tables(order);
        std::copy_n(sample_params(), NS, w.params);
        bool raise = false;
        for (int i = 0; i < NS && !raise; ++i) {
            double d0[3], d1[3];
            v_curve_at(w.H, p, q, sample_params()[i], w.col, w.samples, 3, d0, d1);
            if (fit_bezier_end_tangents_premat(w.samples, NS, w.params, d0, d1, 3, order, o.tangents, o.T, o.S,
                                               w.vctrl[i], &o.tangent_factors) != 0)
                return -1;
            if (tol < 0.0) continue;
            if (*dv >= 9 && improve_fit(w, w.samples, order, true, d0, d1, 0, NS - 1, w.vctrl[i]) != 0) return -1;
            double e = 0.0;
            bezier_fit_error_corrected(w.samples, NS, w.params, 3, order, w.vctrl[i], tol, &e);
            if (e > tol) {
                if (*dv < max_degree)
                    raise = true;
                else
                    *err = std::max(*err, e);
            }
        }
        if (!raise) return 0;
        ++*dv;
    }
}

// u stage: each v control position's 15 points fitted along u at *du, the
// output net written row k, column i. 0, or -1.
int fit_u_stage(Patch_work &w, int dv, int *du, int max_degree, double tol, double *err, double *out)
{
    for (;;) {
        const int order = *du + 1;
        const Order_tables &o = order_tables(order);
        bool raise = false;
        for (int k = 0; k <= dv && !raise; ++k) {
            for (int i = 0; i < NS; ++i) std::memcpy(w.line + 3 * i, w.vctrl[i] + 3 * k, sizeof(double) * 3);
            std::copy_n(sample_params(), NS, w.params);
            if (fit_bezier_ends_premat(w.line, NS, w.params, 3, order, o.ends, o.T, o.S, w.uctrl, &o.ends_factors) != 0)
                return -1;
            if (tol >= 0.0) {
                double e = 0.0;
                if (*du >= 9) {
                    if (improve_fit(w, w.line, order, false, nullptr, nullptr, 1, NS - 2, w.uctrl) != 0) return -1;
                    bezier_fit_error_corrected(w.line, NS, w.params, 3, order, w.uctrl, tol, &e);
                } else {
                    bezier_fit_error(w.line, NS, w.params, 3, order, w.uctrl, &e);
                }
                if (e > tol) {
                    if (*du < max_degree) {
                        raise = true;
                        continue;
                    }
                    *err = std::max(*err, e);
                }
            }
            std::memcpy(out + 3L * k * order, w.uctrl, sizeof(double) * 3 * order);
        }
        if (!raise) return 0;
        ++*du;
    }
}

// The two stages at fixed degrees. The fits of one stage share their
// parameters and so their matrix: they are solved together, the fits'
// coordinates side by side, each column as it would come out alone. The
// net is written as by fit_v_stage and fit_u_stage. 0, or -1.
int fit_fixed_degrees(Patch_work &w, int p, int q, int du, int dv, double *out)
{
    constexpr int D = 3 * NS;  // the coordinates of all 15 u samples' fits
    const int vorder = dv + 1, uorder = du + 1;
    for (int i = 0; i < NS; ++i)
        v_curve_at(w.H, p, q, sample_params()[i], w.col, w.batch_samples + 3 * i, D, w.batch_d0 + 3 * i,
                   w.batch_d1 + 3 * i);
    const Order_tables &vt = order_tables(vorder);
    if (fit_bezier_end_tangents_premat(w.batch_samples, NS, sample_params(), w.batch_d0, w.batch_d1, D, vorder,
                                       vt.tangents, vt.T, vt.S, w.batch_control, &vt.tangent_factors) != 0)
        return -1;
    // Along u one fit per v control position k, whose point i is control
    // point k of u sample i's v fit (left at k D + 3 i).
    const int E = 3 * vorder;
    for (int i = 0; i < NS; ++i)
        for (int k = 0; k < vorder; ++k)
            for (int c = 0; c < 3; ++c) w.batch_samples[i * E + 3 * k + c] = w.batch_control[k * D + 3 * i + c];
    const Order_tables &ut = order_tables(uorder);
    if (fit_bezier_ends_premat(w.batch_samples, NS, sample_params(), E, uorder, ut.ends, ut.T, ut.S, w.batch_control,
                               &ut.ends_factors) != 0)
        return -1;
    for (int k = 0; k < vorder; ++k)
        for (int j = 0; j < uorder; ++j)
            for (int c = 0; c < 3; ++c) out[3L * (k * uorder + j) + c] = w.batch_control[j * E + 3 * k + c];
    return 0;
}

bool patch_degrees_ok(int p, int q) { return p >= 1 && q >= 2 && p <= MAX_INPUT_DEGREE && q <= MAX_INPUT_DEGREE; }

int patch_to_poly(Patch_work &w, double *net, const double *weights, int p, int q, int max_degree, double tol,
                  int *du, int *dv, double *max_error)
{
    if (!net || !weights || !patch_degrees_ok(p, q)) return -1;
    max_degree = std::min(max_degree, MAX_PATCH_ORDER - 1);
    if (*du < 1 || *dv < 3 || *du > max_degree || *dv > max_degree) return -1;
    for (int i = 0; i < (p + 1) * (q + 1); ++i)
        if (!(std::fabs(weights[i]) > 1e-12)) return -1;
    load_homogeneous(net, weights, p, q, w.H);
    if (tol < 0.0) {
        if (fit_fixed_degrees(w, p, q, *du, *dv, net) != 0) return -1;
        if (max_error) *max_error = 0.0;
        return 0;
    }
    double err = 0.0;
    if (fit_v_stage(w, p, q, dv, max_degree, tol, &err) != 0) return -1;
    if (fit_u_stage(w, *dv, du, max_degree, tol, &err, net) != 0) return -1;
    if (max_error) *max_error = err;
    return 0;
}

// ---- the net in piecewise Bezier form ---------------------------------------------------------------

// A working copy of the surface with room for the insertions
// (catia_fit_tables.h), kept in the geometry state.
using Bezier_net = Catia_net_work;

// Removes column c (u) or row c (v) of the net.
void drop_line(Bezier_net &b, bool along_u, int c)
{
    if (along_u) {
        int k = 0;
        for (int r = 0; r < b.nrows; ++r)
            for (int j = 0; j < b.ncols; ++j) {
                if (j == c) continue;
                const size_t from = static_cast<size_t>(r) * b.ncols + j;
                std::memmove(&b.P[3 * k], &b.P[3 * from], sizeof(double) * 3);
                b.W[k++] = b.W[from];
            }
        --b.ncols;
    } else {
        const size_t start = static_cast<size_t>(c) * b.ncols, len = b.ncols;
        b.P.erase(b.P.begin() + 3 * start, b.P.begin() + 3 * (start + len));
        b.W.erase(b.W.begin() + start, b.W.begin() + start + len);
        --b.nrows;
    }
}

// Groups one direction's knots into breakpoints: close knots take the
// breakpoint's value, a copy beyond the degree goes with one control line.
// Returns the copies per breakpoint.
const std::vector<int> &group_knots(Bezier_net &b, bool along_u, int d)
{
    std::vector<double> &K = along_u ? b.U : b.V;
    std::vector<double> &breaks = along_u ? b.ubreaks : b.vbreaks;
    std::vector<int> &copies = along_u ? b.ucopies : b.vcopies;
    const int count = along_u ? b.ncols : b.nrows;
    int m = count + d - 1;
    const double f = 1e-7 * (K[m - 1] - K[0]);
    breaks.assign(1, K[0]);
    copies.assign(1, d);
    int i = d;
    while (i < m) {
        if (K[i] > breaks.back() + f) {
            breaks.push_back(K[i]);
            copies.push_back(1);
            ++i;
        } else if (copies.back() < d) {
            K[i] = breaks.back();
            ++copies.back();
            ++i;
        } else {
            // A copy the degree cannot take: the knot and the line whose
            // points it separates from their twins go.
            drop_line(b, along_u, i - d + 1);
            K.erase(K.begin() + i);
            --m;
        }
    }
    return copies;
}

// Brings the surface into piecewise Bezier form; the patch counts come from
// the breakpoints. 0, or -1 for a malformed surface.
int make_bezier_net(const double *net, int ncols, int nrows, int p, int q, const double *uknots,
                    const double *vknots, int rational, const double *weights, Bezier_net &b, int *grouped_cols)
{
    if (!net || !uknots || !vknots || p < 1 || q < 1 || ncols < p + 1 || nrows < q + 1) return -1;
    if (rational && !weights) return -1;
    const int mu = ncols + p - 1, mv = nrows + q - 1;
    for (int i = 1; i < mu; ++i)
        if (!(uknots[i] >= uknots[i - 1])) return -1;
    for (int i = 1; i < mv; ++i)
        if (!(vknots[i] >= vknots[i - 1])) return -1;
    const size_t npts = static_cast<size_t>(ncols) * nrows;
    b.P.assign(net, net + 3 * npts);
    b.W.assign(npts, 1.0);
    if (rational) std::copy(weights, weights + npts, b.W.begin());
    b.U.assign(uknots, uknots + mu);
    b.V.assign(vknots, vknots + mv);
    b.ncols = ncols;
    b.nrows = nrows;
    const std::vector<int> &cu = group_knots(b, true, p);
    const std::vector<int> &cv = group_knots(b, false, q);
    *grouped_cols = b.ncols;
    const int npu = static_cast<int>(b.ubreaks.size()) - 1, npv = static_cast<int>(b.vbreaks.size()) - 1;
    if (npu < 1 || npv < 1 || cu.back() != p || cv.back() != q) return -1;
    int addu = 0, addv = 0;
    for (int j = 1; j < npu; ++j) addu += p - cu[j];
    for (int j = 1; j < npv; ++j) addv += q - cv[j];
    const size_t room = static_cast<size_t>(b.ncols + addu) * (b.nrows + addv);
    b.P.resize(3 * room);
    b.W.resize(room);
    b.U.resize(b.U.size() + addu);
    b.V.resize(b.V.size() + addv);
    for (int j = 1; j < npu; ++j)
        if (cu[j] < p)
            insert_psurface_knot_u(b.P.data(), &b.ncols, b.nrows, p, b.U.data(), rational, b.W.data(), b.ubreaks[j],
                                   p - cu[j]);
    for (int j = 1; j < npv; ++j)
        if (cv[j] < q)
            insert_psurface_knot_v(b.P.data(), b.ncols, &b.nrows, q, b.V.data(), rational, b.W.data(), b.vbreaks[j],
                                   q - cv[j]);
    if (b.ncols != npu * p + 1 || b.nrows != npv * q + 1) return -1;
    return 0;
}

// Patch (i, j) of the Bezier net into net and weights ((q + 1) rows).
void extract_patch(const Bezier_net &b, int i, int j, int p, int q, double *net, double *weights)
{
    for (int l = 0; l <= q; ++l)
        for (int k = 0; k <= p; ++k) {
            const size_t from = static_cast<size_t>(j * q + l) * b.ncols + (i * p + k);
            std::memcpy(net + 3 * (l * (p + 1) + k), &b.P[3 * from], sizeof(double) * 3);
            weights[l * (p + 1) + k] = b.W[from];
        }
}

// The patch grid's output arrays; the patches are copied from work at
// stride doubles each. 0, or -1 when storage runs out.
int emit_patches(const Bezier_net &b, const std::vector<double> &work, size_t stride, int du, int dv, double **coefs,
                 double **ubreaks, double **vbreaks, int *npu, int *npv)
{
    const int nu = static_cast<int>(b.ubreaks.size()) - 1, nv = static_cast<int>(b.vbreaks.size()) - 1;
    const size_t size = 3 * static_cast<size_t>(du + 1) * (dv + 1);
    double *c = static_cast<double *>(std::malloc(sizeof(double) * size * nu * nv));
    double *ub = static_cast<double *>(std::malloc(sizeof(double) * (nu + 1)));
    double *vb = static_cast<double *>(std::malloc(sizeof(double) * (nv + 1)));
    if (!c || !ub || !vb) {
        std::free(c);
        std::free(ub);
        std::free(vb);
        return -1;
    }
    for (int k = 0; k < nu * nv; ++k) std::memcpy(c + k * size, work.data() + k * stride, sizeof(double) * size);
    std::copy(b.ubreaks.begin(), b.ubreaks.end(), ub);
    std::copy(b.vbreaks.begin(), b.vbreaks.end(), vb);
    *coefs = c;
    *ubreaks = ub;
    *vbreaks = vb;
    *npu = nu;
    *npv = nv;
    return 0;
}

void clear_patch_outputs(double **coefs, double **ubreaks, double **vbreaks, int *npu, int *npv)
{
    *coefs = *ubreaks = *vbreaks = nullptr;
    *npu = *npv = 0;
}

// Fixed output degrees of a rational surface.
void rational_output_degrees(const Bezier_net &b, int p, int q, int grouped_cols, int *du, int *dv)
{
    if (p == 3 && q == 2 && grouped_cols > 10) {
        *du = 5;
        *dv = 9;
        return;
    }
    if (p == 3 && q == 2 && grouped_cols == 4) {
        // A cross-section that closes on itself in the first and third rows
        // keeps its cubic degree.
        auto closes = [&](int row) {
            const double *a = &b.P[3L * row * b.ncols], *z = a + 9;
            double d2 = 0.0;
            for (int c = 0; c < 3; ++c) d2 += (z[c] - a[c]) * (z[c] - a[c]);
            return d2 < 0.01;
        };
        *dv = 9;
        *du = b.ncols >= 4 && b.nrows >= 3 && closes(0) && closes(2) ? 3 : 9;
        return;
    }
    *du = p < 9 ? 9 : p + 1;
    *dv = q < 9 ? 9 : q + 1;
}

}  // namespace

// ---- premat fits and errors -------------------------------------------------------------------------------

int bezier_fit_error_corrected(const double *samples, int n, const double *params, int dim, int order,
                               const double *control, double tol, double *error)
{
    double worst = 0.0;
    for (int i = 0; i < n; ++i) {
        double d2 = 0.0, moved = 0.0;
        const double step = bezier_param_step(control, order - 1, dim, samples + i * dim, params[i], &d2);
        if (d2 > tol * tol && step != 0.0) {
            bezier_param_step(control, order - 1, dim, samples + i * dim, params[i] + step, &moved);
            d2 = std::min(d2, moved);
        }
        worst = std::max(worst, d2);
    }
    *error = std::sqrt(worst);
    return 0;
}

// ---- patches -------------------------------------------------------------------------------------------

void bezier_patch_to_power_basis(const double *net, int du, int dv, double *coefs)
{
    if (!net || !coefs || du < 0 || dv < 0 || du >= MAX_PATCH_ORDER * 2 || dv >= MAX_PATCH_ORDER * 2) return;
    // Along u row by row, then along v with each row as one point.
    double rows[MAX_PATCH_ORDER * 2 * MAX_PATCH_ORDER * 2 * 3];
    for (int l = 0; l <= dv; ++l) bezier_to_power_basis(net + 3 * l * (du + 1), du, 3, rows + 3 * l * (du + 1));
    bezier_to_power_basis(rows, dv, 3 * (du + 1), coefs);
}

int rational_patch_to_poly(double *net, const double *weights, int p, int q, int du, int dv)
{
    return patch_to_poly(geometry_state.patch_work, net, weights, p, q, std::max(du, dv), -1.0, &du, &dv, nullptr);
}

int rational_patch_to_poly_tol(double *net, const double *weights, int p, int q, int max_degree, double tol,
                               int *du, int *dv, double *max_error)
{
    if (!du || !dv) return -1;
    return patch_to_poly(geometry_state.patch_work_tol, net, weights, p, q, max_degree, tol < 0.0 ? 0.0 : tol, du, dv, max_error);
}

int bspline_surface_to_power_patches(const double *net, int ncols, int nrows, int *p, int *q, const double *uknots,
                                     const double *vknots, int rational, const double *weights, double **coefs,
                                     double **ubreaks, double **vbreaks, int *npu, int *npv)
{
    if (!coefs || !ubreaks || !vbreaks || !npu || !npv || !p || !q) return -1;
    clear_patch_outputs(coefs, ubreaks, vbreaks, npu, npv);
    Bezier_net &b = geometry_state.net_work;
    int grouped = 0;
    if (make_bezier_net(net, ncols, nrows, *p, *q, uknots, vknots, rational, weights, b, &grouped) != 0) return -1;
    const int nu = static_cast<int>(b.ubreaks.size()) - 1, nv = static_cast<int>(b.vbreaks.size()) - 1;
    int du = *p, dv = *q;
    if (rational) {
        if (!patch_degrees_ok(*p, *q)) return -1;
        rational_output_degrees(b, *p, *q, grouped, &du, &dv);
        if (du >= MAX_PATCH_ORDER || dv >= MAX_PATCH_ORDER) return -1;
    } else if (du >= 2 * MAX_PATCH_ORDER || dv >= 2 * MAX_PATCH_ORDER) {
        return -1;
    }
    const size_t stride = 3 * static_cast<size_t>(du + 1) * (dv + 1);
    const size_t patch_room = 3 * static_cast<size_t>(std::max(du, *p) + 1) * (std::max(dv, *q) + 1);
    std::vector<double> &work = b.patches, &pnet = b.patch_net, &pw = b.patch_weights;
    work.assign(stride * nu * nv, 0.0);
    pnet.assign(patch_room, 0.0);
    pw.assign(static_cast<size_t>(*p + 1) * (*q + 1), 0.0);
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            extract_patch(b, i, j, *p, *q, pnet.data(), pw.data());
            if (rational && rational_patch_to_poly(pnet.data(), pw.data(), *p, *q, du, dv) != 0) return -1;
            bezier_patch_to_power_basis(pnet.data(), du, dv, work.data() + (i * nv + j) * stride);
        }
    if (emit_patches(b, work, stride, du, dv, coefs, ubreaks, vbreaks, npu, npv) != 0) return -1;
    *p = du;
    *q = dv;
    return 0;
}

int rational_surface_to_power_patches_tol(const double *net, int ncols, int nrows, int *p, int *q,
                                          const double *uknots, const double *vknots, int rational,
                                          const double *weights, int max_degree, double tol, double **coefs,
                                          double **ubreaks, double **vbreaks, int *npu, int *npv)
{
    if (!rational)
        return bspline_surface_to_power_patches(net, ncols, nrows, p, q, uknots, vknots, rational, weights, coefs,
                                                ubreaks, vbreaks, npu, npv);
    if (!coefs || !ubreaks || !vbreaks || !npu || !npv || !p || !q) return -1;
    clear_patch_outputs(coefs, ubreaks, vbreaks, npu, npv);
    if (!patch_degrees_ok(*p, *q)) return -1;
    max_degree = std::min(max_degree, MAX_PATCH_ORDER - 1);
    int du = std::max(3, *p), dv = std::max(3, *q);
    if (du > max_degree || dv > max_degree) return -1;
    Bezier_net &b = geometry_state.net_work;
    int grouped = 0;
    if (make_bezier_net(net, ncols, nrows, *p, *q, uknots, vknots, rational, weights, b, &grouped) != 0) return -1;
    const int nu = static_cast<int>(b.ubreaks.size()) - 1, nv = static_cast<int>(b.vbreaks.size()) - 1;

    const size_t stride = 3 * static_cast<size_t>(max_degree + 1) * (max_degree + 1);
    std::vector<double> &work = b.patches, &pnet = b.patch_net, &pw = b.patch_weights;
    work.assign(stride * nu * nv, 0.0);
    pnet.assign(stride + 3 * static_cast<size_t>(*p + 1) * (*q + 1), 0.0);
    pw.assign(static_cast<size_t>(*p + 1) * (*q + 1), 0.0);
    int ref_du = 0, ref_dv = 0;
    double worst = 0.0;
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            extract_patch(b, i, j, *p, *q, pnet.data(), pw.data());
            double err = 0.0;
            if (rational_patch_to_poly_tol(pnet.data(), pw.data(), *p, *q, max_degree, tol, &du, &dv, &err) != 0)
                return -1;
            worst = std::max(worst, err);
            if (i == 0 && j == 0) {
                ref_du = du;
                ref_dv = dv;
            }
            if (du == ref_du && dv == ref_dv) bezier_patch_to_power_basis(pnet.data(), du, dv, work.data() + (i * nv + j) * stride);
        }
    if (du != ref_du || dv != ref_dv) {
        // The degrees rose after the first patch: every patch at the final ones.
        for (int i = 0; i < nu; ++i)
            for (int j = 0; j < nv; ++j) {
                extract_patch(b, i, j, *p, *q, pnet.data(), pw.data());
                if (rational_patch_to_poly(pnet.data(), pw.data(), *p, *q, du, dv) != 0) return -1;
                bezier_patch_to_power_basis(pnet.data(), du, dv, work.data() + (i * nv + j) * stride);
            }
    }
    if (emit_patches(b, work, stride, du, dv, coefs, ubreaks, vbreaks, npu, npv) != 0) return -1;
    if (worst > tol) print_progress_error("Error in conversion of rational surface - maximum error %f\n", worst);
    print_progress_info("Rational surface converted to non-rational degree %d x degree %d surface\n", du, dv);
    *p = du;
    *q = dv;
    return 0;
}
