// Point and derivative evaluation of the pcurve entity by its kind ('n'
// NURBS on stored knots, 's' B-spline on generated uniform knots, 'z'
// Bezier), evaluation on known spans, and the refinement of a point
// projection inside one cached segment. Control points are read in place
// from the entity's x, y, z, w records; the only work arrays (generated knots,
// homogeneous Bezier points, basis tables) are on the stack.
#include "geometry/bspline.h"
#include "geometry/bspline_core.h"
#include "geometry/geometry_state.h"
#include "geometry/work_array.h"
#include "gco/freeform.h"

#include <cmath>

namespace {

// Weights ride in the fourth slot of each control point record.
constexpr int POINT_STRIDE = 4;
const double unit_weight = 1.0;

// The curve can be evaluated without reading outside its arrays.
bool pcurve_well_formed(const Gco_pcurve *pc)
{
    return pc && pc->points && pc->degree >= 1 && pc->npoints >= pc->degree + 1;
}

// The range that normalised parameters map onto; the untrimmed default is
// given by the caller (knot range, or 0 .. 1 for a Bezier).
void normalised_range(const Gco_pcurve *pc, double lo_default, double hi_default, double *lo, double *hi)
{
    if (pc->trim == 1) {
        *lo = pc->extents[0];
        *hi = pc->extents[1];
    } else {
        *lo = lo_default;
        *hi = hi_default;
    }
}

inline double map_param(double u, int normalise, double lo, double hi)
{
    return normalise == 1 ? lo + u * (hi - lo) : u;
}

// A curve flagged rational whose weights all equal the first within 1e-8 is
// polynomial: the flag is cleared so that later evaluations skip the quotient.
void drop_constant_weights(Gco_pcurve *pc)
{
    if (pc->rational != 1) return;
    const double w0 = pc->points[3];
    for (int i = 1; i < pc->npoints; ++i)
        if (std::fabs(pc->points[i * POINT_STRIDE + 3] - w0) > 1e-8) return;
    pc->rational = 0;
}

// Evaluation on a knot vector with points read in place: nderiv 0 writes 3
// doubles per parameter, 1 writes 6, at the given output stride.

// Point (and first derivative when D) of one span from the basis values N
// (and derivatives N1), three coordinates summed at a time; rational curves
// by the quotient rule on the weighted sums.
// DEGREE is the degree when it is known at compile time (the loop unrolls), else 0.
template <bool RATIONAL, bool D, int DEGREE = 0>
void combine_span3(const double *points, const double *weights, int wstride, int p, int span, const double *N,
                   const double *N1, const double *offset, double *out)
{
    if constexpr (DEGREE > 0) p = DEGREE;
    double A[3] = {0.0, 0.0, 0.0}, A1[3] = {0.0, 0.0, 0.0}, W = 0.0, W1 = 0.0;
    for (int j = 0; j <= p; ++j) {
        const double *P = points + (span + j) * POINT_STRIDE;
        if constexpr (RATIONAL) {
            const double w = weights[(span + j) * wstride];
            W += N[j] * w;
            if constexpr (D) W1 += N1[j] * w;
            for (int c = 0; c < 3; ++c) {
                A[c] += N[j] * P[c] * w;
                if constexpr (D) A1[c] += N1[j] * P[c] * w;
            }
        } else {
            for (int c = 0; c < 3; ++c) {
                A[c] += N[j] * P[c];
                if constexpr (D) A1[c] += N1[j] * P[c];
            }
        }
    }
    for (int c = 0; c < 3; ++c) {
        if constexpr (RATIONAL) {
            const double C = A[c] / W;
            out[c] = C;
            if constexpr (D) out[3 + c] = (A1[c] - C * W1) / W;
        } else {
            out[c] = A[c];
            if constexpr (D) out[3 + c] = A1[c];
        }
    }
    if (offset)
        for (int c = 0; c < 3; ++c) out[c] += offset[c];
}

// Point (and first derivative when D) of a rational span from control points
// already multiplied by their weights (x w, y w, z w, w): four coordinates
// summed at a time, then the quotient rule.
template <bool D, int DEGREE = 0>
void combine_span_weighted(const double *weighted, int p, int span, const double *N, const double *N1,
                           const double *offset, double *out)
{
    if constexpr (DEGREE > 0) p = DEGREE;
    double A[4] = {0.0, 0.0, 0.0, 0.0}, A1[4] = {0.0, 0.0, 0.0, 0.0};
    for (int j = 0; j <= p; ++j) {
        const double *Q = weighted + (span + j) * 4;
        for (int c = 0; c < 4; ++c) {
            A[c] += N[j] * Q[c];
            if constexpr (D) A1[c] += N1[j] * Q[c];
        }
    }
    for (int c = 0; c < 3; ++c) {
        const double C = A[c] / A[3];
        out[c] = C;
        if constexpr (D) out[3 + c] = (A1[c] - C * A1[3]) / A[3];
    }
    if (offset)
        for (int c = 0; c < 3; ++c) out[c] += offset[c];
}

// Homogeneous sums of a rational cubic (x w, y w, z w, w, then their
// derivatives) at two parameters side by side, from the premultiplied control
// points and each parameter's basis table (values then derivatives) and span.
void sum_weighted_cubic_pair(const double *weighted, const double tables[2][8], const int span[2],
                             double *const out[2])
{
    double A[2][8] = {};
    for (int j = 0; j < 4; ++j)
        for (int l = 0; l < 2; ++l) {
            const double *Q = weighted + (span[l] + j) * 4;
            for (int c = 0; c < 4; ++c) {
                A[l][c] += tables[l][j] * Q[c];
                A[l][4 + c] += tables[l][4 + j] * Q[c];
            }
        }
    for (int l = 0; l < 2; ++l)
        for (int c = 0; c < 8; ++c) out[l][c] = A[l][c];
}

// The cache's premultiplied control points when the call reads the stored
// weights of a rational curve; null otherwise (the caller weights as it goes).
const double *cached_weighted_points(const Gco_pcurve *pc, const double *weights, int wstride)
{
    if (pc->rational == 0 || weights != pc->points + 3 || wstride != POINT_STRIDE || !pc->segment_data) return nullptr;
    return pc->segment_data->weighted_points;
}

// Basis and sum at one parameter whose span is known; DEGREE as for combine_span3.
template <int DEGREE>
void combine_at_span(const Gco_pcurve *pc, const double *K, const double *weights, int wstride,
                     const double *weighted, bool rational, int nderiv, double t, int span, double *N, double *N1,
                     const double *offset, double *o)
{
    const int p = pc->degree;
    if (nderiv == 0) {
        eval_basis_at_span(p, K, t, span, N);
        if (weighted)
            combine_span_weighted<false, DEGREE>(weighted, p, span, N, nullptr, offset, o);
        else if (rational)
            combine_span3<true, false, DEGREE>(pc->points, weights, wstride, p, span, N, nullptr, offset, o);
        else
            combine_span3<false, false, DEGREE>(pc->points, weights, wstride, p, span, N, nullptr, offset, o);
    } else {
        eval_basis_d1_at_span(p, K, t, span, N, N1);
        if (weighted)
            combine_span_weighted<true, DEGREE>(weighted, p, span, N, N1, offset, o);
        else if (rational)
            combine_span3<true, true, DEGREE>(pc->points, weights, wstride, p, span, N, N1, offset, o);
        else
            combine_span3<false, true, DEGREE>(pc->points, weights, wstride, p, span, N, N1, offset, o);
    }
}

// Points or points and first derivatives at n parameters by the hinted span
// search and the value-only or first-derivative basis. -1 when a parameter
// is refused (earlier ones stay written).
int eval_on_knots_d01(const Gco_pcurve *pc, const double *K, const double *weights, int wstride, int n,
                      const double *params, int normalise, double lo, double hi, int nderiv,
                      const double *offset, double *out, int out_stride)
{
    const int p = pc->degree, m = p + pc->npoints - 1;
    double N[BSPLINE_STACK_DEGREE + 1], N1[BSPLINE_STACK_DEGREE + 1];
    int span = geometry_state.pcurve_span_hint.curve == pc ? geometry_state.pcurve_span_hint.span : -1;
    const bool rational = pc->rational != 0;
    const double *weighted = cached_weighted_points(pc, weights, wstride);
    for (int i = 0; i < n; ++i) {
        double t = map_param(params[i], normalise, lo, hi);
        if (bspline_prepare_param_hinted(m, p, K, &t, &span) != 0) {
            geometry_state.pcurve_span_hint.curve = nullptr;
            return -1;
        }
        double *o = out + i * out_stride;
        if (p == 3)
            combine_at_span<3>(pc, K, weights, wstride, weighted, rational, nderiv, t, span, N, N1, offset, o);
        else
            combine_at_span<0>(pc, K, weights, wstride, weighted, rational, nderiv, t, span, N, N1, offset, o);
    }
    geometry_state.pcurve_span_hint = {pc, span};
    return 0;
}

int eval_on_knots(const Gco_pcurve *pc, const double *K, const double *weights, int wstride, int n,
                  const double *params, int normalise, double lo, double hi, int nderiv,
                  const double *offset, double *out, int out_stride)
{
    if ((nderiv == 0 || nderiv == 1) && pc->degree <= BSPLINE_STACK_DEGREE)
        return eval_on_knots_d01(pc, K, weights, wstride, n, params, normalise, lo, hi, nderiv, offset, out,
                                 out_stride);
    for (int i = 0; i < n; ++i) {
        const double t = map_param(params[i], normalise, lo, hi);
        if (bspline_curve_at(pc->points, POINT_STRIDE, weights, wstride, pc->npoints, pc->degree, K,
                             pc->rational, 3, nderiv, t, offset, out + i * out_stride) != 0)
            return -1;
    }
    return 0;
}

// Stored knots (any kind read as a NURBS), origin added or not.
int eval_stored_knots(Gco_pcurve *pc, int n, const double *params, int normalise, int nderiv,
                      const double *offset, double *out, int out_stride)
{
    if (!pcurve_well_formed(pc) || !pc->knots) return -1;
    const int m = pc->degree + pc->npoints - 1;
    double lo, hi;
    normalised_range(pc, pc->knots[0], pc->knots[m - 1], &lo, &hi);
    return eval_on_knots(pc, pc->knots, pc->points + 3, POINT_STRIDE, n, params, normalise, lo, hi,
                         nderiv, offset, out, out_stride);
}

// 's' curves: uniform knots generated for the call, unit weights.
int eval_uniform_knots(const Gco_pcurve *pc, int n, const double *params, int normalise, int nderiv,
                       double *out, int out_stride)
{
    if (!pcurve_well_formed(pc)) return -1;
    const int m = pc->degree + pc->npoints - 1;
    Work_array<BSPLINE_STACK_KNOTS> K(m);
    if (!K.data) return -1;
    make_uniform_knots(pc->degree, m, K.data);
    double lo, hi;
    normalised_range(pc, K.data[0], K.data[m - 1], &lo, &hi);
    return eval_on_knots(pc, K.data, &unit_weight, 0, n, params, normalise, lo, hi, nderiv, nullptr, out,
                         out_stride);
}

// 'z' curves: the first degree + 1 points as homogeneous points, by de
// Casteljau on a fresh copy per parameter.
int eval_bezier(const Gco_pcurve *pc, int n, const double *params, int normalise, int nderiv, double *out,
                int out_stride)
{
    if (!pcurve_well_formed(pc)) return -1;
    const int p = pc->degree;
    const std::size_t size = static_cast<std::size_t>(p + 1) * 4;
    Work_array<(BSPLINE_STACK_DEGREE + 1) * 4> H(2 * size);
    if (!H.data) return -1;
    double *source = H.data, *work = H.data + size;
    for (int i = 0; i <= p; ++i) {
        const double *P = pc->points + i * POINT_STRIDE;
        const double w = pc->rational ? P[3] : 1.0;
        source[i * 4 + 0] = P[0] * w;
        source[i * 4 + 1] = P[1] * w;
        source[i * 4 + 2] = P[2] * w;
        source[i * 4 + 3] = w;
    }
    double lo, hi;
    normalised_range(pc, 0.0, 1.0, &lo, &hi);
    for (int i = 0; i < n; ++i) {
        const double t = map_param(params[i], normalise, lo, hi);
        for (std::size_t j = 0; j < size; ++j) work[j] = source[j];
        if (nderiv > 0)
            bezier_deriv_inplace(work, 3, p, t, out + i * out_stride);
        else
            bezier_point_inplace(work, 3, p, t, out + i * out_stride);
    }
    return 0;
}

}  // namespace

// ---- points ----------------------------------------------------------------------------

int eval_pcurve_points(Gco_pcurve *pcurve, int n, const double *params, int normalise, double *out)
{
    if (!pcurve) return -1;
    switch (pcurve->type) {
    case 'n': return eval_nurbs_pcurve_points(pcurve, n, params, normalise, out);
    case 's': return eval_bspline_pcurve_points(pcurve, n, params, normalise, out);
    case 'z': return eval_bezier_pcurve_points(pcurve, n, params, normalise, out);
    default: return -1;
    }
}

int eval_nurbs_pcurve_points(Gco_pcurve *pcurve, int n, const double *params, int normalise, double *out)
{
    if (!pcurve) return -1;
    return eval_stored_knots(pcurve, n, params, normalise, 0, pcurve->origin, out, 3);
}

int eval_bspline_pcurve_points(Gco_pcurve *pcurve, int n, const double *params, int normalise,
                               double *out)
{
    return eval_uniform_knots(pcurve, n, params, normalise, 0, out, 3);
}

int eval_bezier_pcurve_points(Gco_pcurve *pcurve, int n, const double *params, int normalise, double *out)
{
    return eval_bezier(pcurve, n, params, normalise, 0, out, 3);
}

// ---- points and first derivatives -----------------------------------------------------

int eval_pcurve_derivs(Gco_pcurve *pcurve, int n, const double *params, int normalise, double *out)
{
    if (!pcurve_well_formed(pcurve)) return -1;
    drop_constant_weights(pcurve);
    return eval_stored_knots(pcurve, n, params, normalise, 1, pcurve->origin, out, 6);
}

int eval_pcurve_derivs_relative(Gco_pcurve *pcurve, int n, const double *params, int normalise,
                                double *out)
{
    if (!pcurve_well_formed(pcurve)) return -1;
    drop_constant_weights(pcurve);
    return eval_stored_knots(pcurve, n, params, normalise, 1, nullptr, out, 6);
}

int eval_bspline_pcurve_derivs(Gco_pcurve *pcurve, int n, const double *params, int normalise,
                               double *out)
{
    return eval_uniform_knots(pcurve, n, params, normalise, 1, out, 6);
}

int eval_bezier_pcurve_derivs(Gco_pcurve *pcurve, int n, const double *params, int normalise, double *out)
{
    return eval_bezier(pcurve, n, params, normalise, 1, out, 6);
}

int eval_pcurve_derivs_by_kind(Gco_pcurve *pcurve, int n, const double *params, int normalise, double *out)
{
    if (!pcurve) return -1;
    switch (pcurve->type) {
    case 'n': return eval_pcurve_derivs(pcurve, n, params, normalise, out);
    case 's': return eval_bspline_pcurve_derivs(pcurve, n, params, normalise, out);
    case 'z': return eval_bezier_pcurve_derivs(pcurve, n, params, normalise, out);
    default: return -1;
    }
}

// ---- evaluation on known spans ------------------------------------------------------------

int eval_pcurve_span_derivs(Gco_pcurve *pcurve, int n, const double *params, int normalise,
                            const int *spans, int nderiv, double *out, double *homogeneous)
{
    if (!pcurve_well_formed(pcurve) || !pcurve->knots || !spans) return -1;
    const int nd = nderiv > 0 ? 1 : 0;
    drop_constant_weights(pcurve);
    const int p = pcurve->degree, m = p + pcurve->npoints - 1;
    double lo, hi;
    normalised_range(pcurve, pcurve->knots[0], pcurve->knots[m - 1], &lo, &hi);
    Work_array<(BSPLINE_STACK_DEGREE + 1) * 2> table(static_cast<std::size_t>(2) * (p + 1));
    if (!table.data) return -1;
    const double *weighted = cached_weighted_points(pcurve, pcurve->points + 3, POINT_STRIDE);
    if (homogeneous && !(weighted && p == 3 && nd == 1)) return -1;
    // A span must name p + 1 existing control points; the caller's spans
    // come from cached data and are checked rather than trusted.
    auto valid = [&](int s) { return s >= 0 && s <= pcurve->npoints - p - 1; };
    if (pcurve->rational && p == 3 && nd == 1) {
        // The samples of a rational cubic two at a time (a last odd one beside
        // itself); a refused span is left to the loop below, which writes the
        // parameters before it.
        int i = 0;
        for (; i < n && valid(spans[i]) && (i + 1 == n || valid(spans[i + 1])); i += 2) {
            const int l1 = i + 1 < n ? i + 1 : i;
            const int pair[2] = {spans[i], spans[l1]};
            double tables[2][8];
            for (int l = 0; l < 2; ++l)
                eval_basis_derivs_at_span(p, pcurve->knots, map_param(params[l ? l1 : i], normalise, lo, hi), 1,
                                          pair[l], tables[l]);
            if (weighted) {
                double H[2][8];
                double *const sums[2] = {H[0], H[1]};
                sum_weighted_cubic_pair(weighted, tables, pair, sums);
                rational_sample_from_homogeneous(H[0], pcurve->origin, out + i * 6);
                if (l1 > i) rational_sample_from_homogeneous(H[1], pcurve->origin, out + l1 * 6);
                if (homogeneous) {
                    for (int c = 0; c < 8; ++c) homogeneous[8 * i + c] = H[0][c];
                    if (l1 > i)
                        for (int c = 0; c < 8; ++c) homogeneous[8 * l1 + c] = H[1][c];
                }
                continue;
            }
            double spare[6];
            double *const out_of[2] = {out + i * 6, l1 > i ? out + l1 * 6 : spare};
            bspline_combine_rational_pair(pcurve->points, tables, pair, pcurve->origin, out_of);
        }
        if (i >= n) return 0;
        params += i;
        spans += i;
        out += 6 * i;
        n -= i;
    }
    if (homogeneous) return -1;
    for (int i = 0; i < n; ++i) {
        const int s = spans[i];
        if (!valid(s)) return -1;
        const double t = map_param(params[i], normalise, lo, hi);
        eval_basis_derivs_at_span(p, pcurve->knots, t, nd, s, table.data);
        if (weighted && nd == 0) {
            combine_span_weighted<false>(weighted, p, s, table.data, nullptr, pcurve->origin, out + i * 6);
            continue;
        }
        if (weighted) {
            combine_span_weighted<true>(weighted, p, s, table.data, table.data + p + 1, pcurve->origin, out + i * 6);
            continue;
        }
        bspline_combine_span(pcurve->points, POINT_STRIDE, pcurve->points + 3, POINT_STRIDE, p,
                             pcurve->rational, 3, nd, table.data, nd + 1, s, pcurve->origin, out + i * 6);
    }
    return 0;
}

// ---- projection inside one cached segment ---------------------------------------------------

namespace {

inline double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// (P - C) . C', |C'|^2 and |P - C|^2 of one point-and-derivative sample.
void foot_terms(const double *P, const double *sample, double *D, double *L, double *d2)
{
    const double diff[3] = {P[0] - sample[0], P[1] - sample[1], P[2] - sample[2]};
    *D = dot3(diff, sample + 3);
    *L = dot3(sample + 3, sample + 3);
    if (d2) *d2 = dot3(diff, diff);
}

}  // namespace

int project_point_to_pcurve_segment(Gco_pcurve *pcurve, const double *point, int segment, double *foot,
                                    double *param, double *distance)
{
    if (!pcurve || !point || !foot || !param || !distance) return -1;
    const Gco_pcurve_segment_data *sd = pcurve->segment_data;
    if (!sd || !sd->sample_params || !sd->samples || segment < 1 || segment >= sd->nsamples) return -1;
    const double *b = sd->sample_params, *ptd = sd->samples;
    double t0 = b[segment - 1], t1 = b[segment];
    double D0, L0, D1, L1;
    foot_terms(point, ptd + 6 * (segment - 1), &D0, &L0, nullptr);
    foot_terms(point, ptd + 6 * segment, &D1, &L1, nullptr);
    const bool uneven = L0 > 10.0 * L1 || L1 > 10.0 * L0;
    double sample[6];
    if (uneven) {
        // A tangent that changes length sharply at the upper end is read a
        // little inside the segment instead.
        const double tm = t1 - 0.001 * (t1 - t0);
        if (eval_pcurve_derivs(pcurve, 1, &tm, 0, sample) != 0) return -1;
        double Dm, Lm;
        foot_terms(point, sample, &Dm, &Lm, nullptr);
        if (Dm < 0.0) {
            t1 = tm;
            D1 = Dm;
            L1 = Lm;
        }
    }
    double r0 = D0 / L0, r1 = D1 / L1;
    double t;
    if (D1 >= 0.0)
        t = t0 + r0;
    else if (D0 <= 0.0)
        t = t1 + r1;
    else if (uneven)
        t = (t0 + t1) / 2.0;
    else
        t = t0 + (t1 - t0) * r0 / (r0 - r1);

    // Secant steps inside a bracket, Newton steps outside it.
    const double given2 = *distance * *distance;
    double d2 = 0.0;
    int limit = 4;
    for (int iter = 0; iter < limit; ++iter) {
        if (eval_pcurve_derivs(pcurve, 1, &t, 0, sample) != 0) return -1;
        double Dt, Lt;
        foot_terms(point, sample, &Dt, &Lt, &d2);
        if (iter < 2 && d2 < 0.01 * given2) limit = iter + 2;
        const double rt = Dt / Lt;
        if (D0 * D1 < 0.0) {
            if (D0 * Dt < 0.0) {
                t1 = t;
                D1 = Dt;
                r1 = rt;
            } else {
                t0 = t;
                D0 = Dt;
                r0 = rt;
            }
            t = t0 + (t1 - t0) * r0 / (r0 - r1);
        } else if (D0 > 0.0) {
            if (Dt < 0.0) {
                t1 = t;
                D1 = Dt;
                r1 = rt;
                t = t0 + (t1 - t0) * r0 / (r0 - r1);
            } else {
                t += rt;
            }
        } else {
            if (Dt > 0.0) {
                t0 = t;
                D0 = Dt;
                r0 = rt;
            } else {
                t += rt;
            }
        }
    }
    if (d2 > given2) return 0;
    foot[0] = sample[0];
    foot[1] = sample[1];
    foot[2] = sample[2];
    *distance = std::sqrt(d2);
    *param = t;
    return 0;
}
