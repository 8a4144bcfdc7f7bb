// Conditioning of the projected uv samples of one edge before each cubic
// fit: the surface's C0 knot lines, snapping onto the domain boundary, the
// uv tangents from the 3D derivatives, the repair of the coordinate that is
// undefined at a pole, the end test of the retry logic and the debug dump of
// an edge that could not be fitted. The fitting itself is in
// brep/edge_uv_fitting.cpp, the generators in brep/edge_uv_generators.cpp.
#include "brep/brep.h"
#include "brep/edge_uv.h"
#include "brep/edge_uv_internal.h"

#include "gco/dumps.h"
#include "geometry/bspline.h"
#include "geometry/surface_query.h"
#include "gco/vector.h"
#include "runtime/progress.h"

#include <cmath>
#include <cstdlib>

using namespace edge_uv;

// ---- knot lines ----------------------------------------------------------------------------------

namespace {

// Knot lines of one direction of degree p over npoints control points.
void collect_direction_lines(char kind, int degree, int npoints, const double *knots, int *count, double **lines)
{
    *count = 0;
    *lines = nullptr;
    // With no more control points than the degree there is no complete span, so the outputs stay
    // at 0 and null, which callers read as no interior line.
    if (degree < 1 || npoints <= degree) return;
    int nd = 0;
    double *values = nullptr;
    int *mults = nullptr;
    // Only kind 'n' reads the stored knot array; the other kinds get their distinct knots
    // generated from degree and point count, so knots may be null for them.
    if (kind == 'n') {
        if (!knots) return;
        compress_knot_vector_fixed_tol(knots, degree + npoints - 1, &nd, &values, &mults);
    } else if (make_uniform_distinct_knots(degree, npoints, &nd, &values, &mults) != 0) {
        return;
    }
    int nlines = 0;
    // The first and last distinct knots are skipped because they bound the domain. An interior
    // knot whose multiplicity equals the degree leaves the curve merely continuous there, so
    // tangents may jump and a smooth uv segment should not run across it.
    for (int i = 1; i + 1 < nd; ++i)
        if (mults[i] == degree) ++nlines;
    if (nlines > 0) {
        double *out = static_cast<double *>(std::malloc(sizeof(double) * (nlines + 2)));
        if (out) {
            int k = 0;
            // The end knots are stored around the lines, so count is a number of spans, one less
            // than the number of values. A cubic with distinct knots 0, 0.5, 1 and multiplicity 3
            // at 0.5 gives the values 0, 0.5, 1 and count 2. Count is therefore 0 or at least 2,
            // which the freeing code relies on.
            out[k++] = values[0];
            for (int i = 1; i + 1 < nd; ++i)
                if (mults[i] == degree) out[k++] = values[i];
            out[k++] = values[nd - 1];
            *lines = out;
            *count = nlines + 1;
        }
    }
    std::free(values);
    std::free(mults);
}

}  // namespace

int collect_surface_c0_knot_lines(Gco_data *gco_data, int surface_id, Surface_knot_lines *lines)
{
    *lines = Surface_knot_lines{};
    const int type = record_type(gco_data, surface_id);
    if (!is_surface_type(type) || check_surface_closed(gco_data, surface_id, &lines->uclosed, &lines->vclosed,
                                                       lines->domain) != 0) {
        lines->uclosed = 0;
        lines->vclosed = 0;
    }
    // A record without a type must leave here, before its entity is dereferenced below. The record
    // stays zeroed apart from what the closure query wrote, and the result is still 0.
    if (!type) return 0;
    void *e = gco_data[surface_id].entity;
    const Gco_generator *generator = nullptr;
    if (type == GCO_TCYLINDER) generator = static_cast<Gco_tcylinder *>(e)->generator;
    if (type == GCO_SREVOLUTION) generator = static_cast<Gco_srevolution *>(e)->generator;
    // For these swept types only the generator curve can bring in knot lines, and it supplies the
    // u direction; nv stays 0. A generator that is not a pcurve yields no lines.
    if (generator) {
        if (generator->gen_type == GCO_PCURVE && generator->curve) {
            const Gco_pcurve *p = static_cast<const Gco_pcurve *>(generator->curve);
            collect_direction_lines(p->type, p->degree, p->npoints, p->knots, &lines->nu, &lines->uknots);
        }
    } else if (type == GCO_PSURFACE) {
        const Gco_psurface *s = static_cast<const Gco_psurface *>(e);
        collect_direction_lines(s->type, s->degree_u, s->ncols, s->uknots, &lines->nu, &lines->uknots);
        collect_direction_lines(s->type, s->degree_v, s->nrows, s->vknots, &lines->nv, &lines->vknots);
    }
    return 0;
}

void free_surface_knot_lines(Surface_knot_lines *lines)
{
    if (!lines) return;
    // A span count above 1 is the mark that an array was allocated. Resetting the pointers and
    // counts afterwards makes a second call on the same record harmless.
    if (lines->nu > 1) std::free(lines->uknots);
    if (lines->nv > 1) std::free(lines->vknots);
    lines->uknots = nullptr;
    lines->vknots = nullptr;
    lines->nu = 0;
    lines->nv = 0;
}

// ---- snapping onto the domain --------------------------------------------------------------------

double uv_tolerance_from_derivative(double tol, const double *derivative, double small, double range)
{
    const double d = len3(derivative);
    // The negated comparison also catches a NaN length, and the second test prevents a division by
    // zero when small is 0.
    if (!(d >= small) || d <= 0.0) return range;
    return tol / d;
}

namespace {

struct Uv_tols {
    double du, dv;
};

Uv_tols sample_tols(const double *surf, int i, double tol, const double *domain)
{
    const double ru = domain[2] - domain[0], rv = domain[3] - domain[1];
    const double *s = surf + 9 * i;
    // The threshold tol / range is the derivative length at which tol / length reaches the whole
    // range, so the result is capped there. With tol 0.01 and range 2 the threshold is 0.005; a
    // length of 0.004 would give 2.5 and returns 2 instead.
    return {uv_tolerance_from_derivative(tol, s + 3, ru > 0.0 ? tol / ru : 0.0, ru),
            uv_tolerance_from_derivative(tol, s + 6, rv > 0.0 ? tol / rv : 0.0, rv)};
}

// Sets x to lo or hi when it lies within t of it.
void snap_to_bound(double &x, double lo, double hi, double t)
{
    if (within(x, lo, t)) x = lo;
    else if (within(x, hi, t)) x = hi;
}

// The neighbour onto a bound first, then the end onto the same bound.
void snap_pair_to_bound(double &end, double &next, double lo, double hi, double t)
{
    // The end moves only if its neighbour lies near the same bound. An end that merely touches a
    // bound while the edge heads inwards is left alone, and so is a pair whose neighbour is near
    // neither bound.
    if (within(next, lo, t)) {
        next = lo;
        if (within(end, lo, t)) end = lo;
    } else if (within(next, hi, t)) {
        next = hi;
        if (within(end, hi, t)) end = hi;
    }
}

}  // namespace

int snap_uv_ends_to_domain(double *uv, const double *surf, int n, double tol, const double *domain)
{
    if (n < 3) return 0;
    const double umin = domain[0], vmin = domain[1], umax = domain[2], vmax = domain[3];
    Uv_tols t = sample_tols(surf, 1, tol, domain);
    // Steps are measured in tolerances so that u and v can be compared despite different scales.
    // With both tolerances 0.01, a first step of 0.001 in u and 0.5 in v gives g 0.1 and l 50: the
    // edge runs in v, so u is the coordinate to snap.
    double g = std::fabs(uv[2] - uv[0]) / t.du;
    double l = std::fabs(uv[3] - uv[1]) / t.dv;
    if (g < l) {
        snap_pair_to_bound(uv[0], uv[2], umin, umax, t.du);
        // The coordinate the edge runs along is snapped at the end only if the first step exceeds
        // ten tolerances. The snap moves it by at most one, so the step changes by less than a
        // tenth and cannot collapse or turn round.
        if (std::fabs(uv[3] - uv[1]) > 10.0 * t.dv) snap_to_bound(uv[1], vmin, vmax, t.dv);
    } else {
        snap_pair_to_bound(uv[1], uv[3], vmin, vmax, t.dv);
        if (std::fabs(uv[2] - uv[0]) > 10.0 * t.du) snap_to_bound(uv[0], umin, umax, t.du);
    }
    bool last_in_u = false;
    for (int i = 1; i <= n - 2; ++i) {
        t = sample_tols(surf, i, tol, domain);
        double *p = uv + 2 * i;
        // A step that ran mainly in v keeps u: the edge runs along a u bound.
        last_in_u = l > g;
        if (last_in_u) snap_to_bound(p[0], umin, umax, t.du);
        else snap_to_bound(p[1], vmin, vmax, t.dv);
        // The step to the next sample is measured after this sample was snapped, with this
        // sample's tolerances, and decides which coordinate the next pass snaps.
        g = std::fabs(p[2] - p[0]) / t.du;
        l = std::fabs(p[3] - p[1]) / t.dv;
    }
    // t holds the tolerances of sample n - 2.
    double *a = uv + 2 * (n - 2), *e = uv + 2 * (n - 1);
    // The last sample follows the direction chosen for sample n - 2, which comes from the step
    // leading into that sample. It takes a bound in the held coordinate only if sample n - 2 is
    // near the same bound, as at the start.
    if (last_in_u) {
        if (within(a[0], umin, t.du)) {
            if (within(e[0], umin, t.du)) e[0] = umin;
        } else if (within(a[0], umax, t.du)) {
            if (within(e[0], umax, t.du)) e[0] = umax;
        }
        if (std::fabs(e[1] - a[1]) > 10.0 * t.dv) snap_to_bound(e[1], vmin, vmax, t.dv);
    } else {
        if (within(a[1], vmin, t.dv)) {
            if (within(e[1], vmin, t.dv)) e[1] = vmin;
        } else if (within(a[1], vmax, t.dv)) {
            if (within(e[1], vmax, t.dv)) e[1] = vmax;
        }
        if (std::fabs(e[0] - a[0]) > 10.0 * t.du) snap_to_bound(e[0], umin, umax, t.du);
    }
    return 0;
}

// ---- uv tangents ------------------------------------------------------------------------------------

int uv_tangent_on_domain_boundary(const double *derivative, const double *eu, const double *ev, const double *uv,
                                  const double *uv_neighbour, double su_length, double sv_length,
                                  const double *domain, double *tangent)
{
    const double dut = 1e-5 * (domain[2] - domain[0]), dvt = 1e-5 * (domain[3] - domain[1]);
    const double du = uv_neighbour[0] - uv[0], dv = uv_neighbour[1] - uv[1];
    // The sample lies on a u bound and the edge leaves it almost purely in u, at least ten times
    // faster than in v, so v is held and the 3D derivative is projected on the u direction alone.
    // A projection of 6 with su_length 3 gives du/dt = 2.
    if ((within(uv[0], domain[0], dut) || within(uv[0], domain[2], dut)) && std::fabs(du) > 10.0 * std::fabs(dv)) {
        tangent[0] = dot3(eu, derivative) / su_length;
        tangent[1] = 0.0;
        return 0;
    }
    if ((within(uv[1], domain[1], dvt) || within(uv[1], domain[3], dvt)) && std::fabs(dv) > 10.0 * std::fabs(du)) {
        tangent[0] = 0.0;
        tangent[1] = dot3(ev, derivative) / sv_length;
        return 0;
    }
    // Neither case fits, so the direction stays undetermined and tangent is untouched; the caller
    // treats this as failure.
    return -1;
}

namespace {

// Three-point derivative of both coordinates from samples a, b, c with the
// parameter steps h and l: ((x_b - x_a) / h l + (x_c - x_b) / l h) / (h + l).
void three_point_tangent(const double *uv, int a, int b, int c, double h, double l, double *out)
{
    for (int k = 0; k < 2; ++k) {
        const double x0 = uv[2 * a + k], x1 = uv[2 * b + k], x2 = uv[2 * c + k];
        // Each slope is weighted by the opposite step, which makes the derivative at the middle
        // sample exact for a parabola with uneven steps. For t squared at t = 0, 1, 3 the values
        // are 0, 1, 9, and (1 * 2 + 4 * 1) / 3 = 2 is the slope at t = 1. Coinciding parameters
        // give a non-finite value, replaced by 0.
        const double v = ((x1 - x0) / h * l + (x2 - x1) / l * h) / (h + l);
        out[k] = std::isfinite(v) ? v : 0.0;
    }
}

}  // namespace

int compute_edge_uv_tangents(const double *curve, const double *surf, const double *uv, const double *params,
                             int n, int ucode, int vcode, const double *domain, double *tangents)
{
    constexpr double eps = 1e-7;
    const double umin = domain[0], vmin = domain[1], umax = domain[2], vmax = domain[3];
    for (int i = 0; i < n; ++i) {
        const double *cd = curve + 6 * i + 3;
        const double *su = surf + 9 * i + 3, *sv = surf + 9 * i + 6;
        const double *p = uv + 2 * i;
        double *T = tangents + 2 * i;
        const double lu = len3(su), lv = len3(sv), lc = len3(cd);
        const bool end = i == 0 || i == n - 1;
        if (lu < eps && lv < eps) return -1;
        // Where dS/du vanishes, u has no direction and the whole 3D speed goes into v. This is
        // accepted only at an end lying on a flagged v pole. The sign follows from moving away
        // from or into the pole: speed 6 with dS/dv length 3 gives +2 when the edge starts at vmin
        // and -2 when it ends there.
        if (lu < eps) {
            if (!end) return -1;
            if (within(p[1], vmin, eps) && (vcode == 1 || vcode == 3)) {
                T[0] = 0.0;
                T[1] = lc / lv;
                if (i == n - 1) T[1] = -T[1];
            } else if (within(p[1], vmax, eps) && (vcode == 2 || vcode == 3)) {
                T[0] = 0.0;
                T[1] = lc / lv;
                if (i == 0) T[1] = -T[1];
            } else {
                return -1;
            }
            continue;
        }
        if (lv < eps) {
            if (!end) return -1;
            T[0] = lc / lu;
            T[1] = 0.0;
            bool negate;
            // On a flagged u pole the sign follows from which end of the edge sits on which bound.
            // Elsewhere the order of the u values of the end and its neighbour decides, so this
            // case, unlike the vanishing dS/du above, does not need a pole flag.
            if (within(p[0], umin, eps) && (ucode == 1 || ucode == 3)) negate = i == n - 1;
            else if (within(p[0], umax, eps) && (ucode == 2 || ucode == 3)) negate = i == 0;
            else if (i == 0) negate = n > 1 && uv[0] > uv[2];
            else negate = n > 1 && uv[2 * (n - 2)] > uv[2 * (n - 1)];
            if (negate) T[0] = -T[0];
            continue;
        }
        double eu[3] = {su[0] / lu, su[1] / lu, su[2] / lu};
        double ev[3] = {sv[0] / lv, sv[1] / lv, sv[2] / lv};
        double nrm[3], w[3];
        cross3(eu, ev, nrm);
        // The vector w is meant to lie in the tangent plane, perpendicular to eu. Without it the
        // derivative cannot be split into u and v parts, and only an end sample has a fallback,
        // through its neighbour's position.
        if (vec3_unit_cross(nrm, eu, w, eps) != 0) {
            if (n < 2 || !end) return -1;
            const double *nb = uv + 2 * (i == 0 ? 1 : n - 2);
            if (uv_tangent_on_domain_boundary(cd, eu, ev, p, nb, lu, lv, domain, T) != 0) return -1;
            continue;
        }
        const double c = dot3(eu, ev);
        // Nearly parallel directions (cosine above 0.95, an angle under about 18 degrees) or
        // lengths differing more than a hundredfold make the split ill-conditioned. The tangent is
        // then taken from differences of the uv samples themselves, so it depends on their being
        // continuous.
        if (std::fabs(c) > 0.95 || lu > 100.0 * lv || lv > 100.0 * lu) {
            if (n < 2) return -1;
            if (n == 2) {
                const double dt = params[1] - params[0];
                T[0] = (uv[2] - uv[0]) / dt;
                T[1] = (uv[3] - uv[1]) / dt;
                if (!std::isfinite(T[0]) || !std::isfinite(T[1])) return -1;
            } else if (i == 0) {
                three_point_tangent(uv, 0, 1, 2, params[1] - params[0], params[2] - params[1], T);
            } else if (i == n - 1) {
                three_point_tangent(uv, n - 3, n - 2, n - 1, params[n - 1] - params[n - 2],
                                    params[n - 2] - params[n - 3], T);
            } else {
                three_point_tangent(uv, i - 1, i, i + 1, params[i] - params[i - 1], params[i + 1] - params[i], T);
            }
            continue;
        }
        const double wev = dot3(w, ev);
        if (std::fabs(wev) < 1e-300) return -1;
        // The derivative is written as alpha * eu + beta * ev; the product with w removes the eu
        // part and yields beta first. With eu (1,0,0), ev (0.6,0.8,0), w (0,1,0) and derivative
        // (2.2,1.6,0), beta is 2 and alpha 2.2 - 1.2 = 1; lengths 2 and 4 turn these into the
        // tangent (0.5, 0.5).
        const double beta = dot3(w, cd) / wev;
        const double alpha = dot3(eu, cd) - beta * c;
        T[0] = alpha / lu;
        T[1] = beta / lv;
        // An edge running along a domain side must not drift off it: the
        // tangent component across the side is zeroed.
        const int j = i == 0 ? 1 : i - 1;
        if (n < 2) continue;
        const double *q = uv + 2 * j;
        const double corners[2][2] = {{umin, vmin}, {umax, vmax}};
        // One pass tests both low bounds, the next both high ones. Both samples must lie on the
        // side and be more than 0.001 apart along it; otherwise two nearly coincident samples
        // would pass as a run.
        for (const auto &corner : corners) {
            if (within(p[0], corner[0], 1e-5) && within(q[0], corner[0], 1e-5) && std::fabs(p[1] - q[1]) > 0.001) {
                T[0] = 0.0;
                // The previous sample's tangent is already computed and must be corrected as well.
                // At i = 0 the neighbour is sample 1, whose tangent is still to be written, so it
                // is left for its own pass.
                if (i > 0) tangents[2 * j] = 0.0;
                break;
            }
            if (within(p[1], corner[1], 1e-5) && within(q[1], corner[1], 1e-5) && std::fabs(p[0] - q[0]) > 0.001) {
                T[1] = 0.0;
                if (i > 0) tangents[2 * j + 1] = 0.0;
                break;
            }
        }
    }
    return 0;
}

// ---- pole ends ---------------------------------------------------------------------------------------

int level_uv_run_at_end(double *uv, double *tangents, int n, int which, int end)
{
    if (n < 10) return -1;
    const int c = which == 1 ? 1 : 0;
    const int first = end == 0 ? 2 : n - 5;
    // The mean skips the two samples nearest the end, where the coordinate is least reliable. For
    // n = 10 the start averages samples 2 to 4 and writes 0 to 3; the end averages 5 to 7 and
    // writes 6 to 9. The minimum of 10 keeps the two ends from overwriting each other.
    const double m = (uv[2 * first + c] + uv[2 * (first + 1) + c] + uv[2 * (first + 2) + c]) / 3.0;
    // All three samples are tested before anything is written, so a failure leaves uv and tangents
    // untouched for the extrapolation that follows.
    for (int k = first; k < first + 3; ++k)
        if (std::fabs(uv[2 * k + c] - m) > 0.001) return -1;
    const int from = end == 0 ? 0 : n - 4;
    for (int k = from; k < from + 4; ++k) {
        uv[2 * k + c] = m;
        tangents[2 * k + c] = 0.0;
    }
    return 0;
}

namespace {

// 1 near a collapsed u boundary, 2 near a collapsed v boundary (v wins), 0 neither.
int pole_class(const double *p, double tol, int ucode, int vcode, const double *domain)
{
    int cls = 0;
    if ((within(p[0], domain[0], tol) && (ucode == 1 || ucode == 3)) ||
        (within(p[0], domain[2], tol) && (ucode == 2 || ucode == 3)))
        cls = 1;
    if ((within(p[1], domain[1], tol) && (vcode == 1 || vcode == 3)) ||
        (within(p[1], domain[3], tol) && (vcode == 2 || vcode == 3)))
        cls = 2;
    return cls;
}

// The undefined coordinate c of the end sample e, extrapolated from its
// three neighbours n1, n2, n3 (nearest first) unless the run is level.
void repair_pole_end(double *uv, double *tangents, int n, int c, int e, int n1, int n2, int n3, int end,
                     const double *domain)
{
    if (level_uv_run_at_end(uv, tangents, n, c == 1 ? 1 : 2, end) == 0) return;
    // The tangent is extended linearly and the coordinate by a parabola through the three
    // neighbours. With values 4, 9, 16 counted from the end inwards the result is 12 - 27 + 16 =
    // 1. This presumes roughly even parameter steps.
    tangents[2 * e + c] = 2.0 * tangents[2 * n1 + c] - tangents[2 * n2 + c];
    double x = 3.0 * uv[2 * n1 + c] - 3.0 * uv[2 * n2 + c] + uv[2 * n3 + c];
    const double lo = domain[c], hi = domain[c + 2], nb = uv[2 * n1 + c];
    // The result is clamped only if the neighbour is strictly inside that bound. A run that
    // already lies on or beyond the bound keeps its extrapolated value, so no jump is introduced
    // there.
    if (x < lo && nb > lo) x = lo;
    if (x > hi && nb < hi) x = hi;
    uv[2 * e + c] = x;
}

}  // namespace

int fix_degenerate_uv_ends(double *uv, double *tangents, int n, double tol, int ucode, int vcode,
                           const double *domain)
{
    // The extrapolation needs an end and three neighbours; shorter lists are left unchanged.
    if (n < 4) return 0;
    const int ends[2][5] = {{0, 1, 2, 3, 0}, {n - 1, n - 2, n - 3, n - 4, 1}};
    for (const auto &s : ends) {
        const int e = s[0], n1 = s[1];
        // The repair below also requires that the neighbour has left the pole by more than tol. If
        // both samples sit on the collapsed boundary, the edge runs along it and its other
        // coordinate is kept.
        const int cls = pole_class(uv + 2 * e, tol, ucode, vcode, domain);
        // On a u pole v is undefined there, and the other way round.
        if (cls == 1 && std::fabs(uv[2 * e] - uv[2 * n1]) > tol)
            repair_pole_end(uv, tangents, n, 1, e, n1, s[2], s[3], s[4], domain);
        else if (cls == 2 && std::fabs(uv[2 * e + 1] - uv[2 * n1 + 1]) > tol)
            repair_pole_end(uv, tangents, n, 0, e, n1, s[2], s[3], s[4], domain);
    }
    return 0;
}

int check_uv_ends_on_degenerate_bounds(const double *uv, int n, int required, const int *span_flags, int nbreaks,
                                       double tol, int ucode, int vcode, const double *domain)
{
    if (required > 2 || n < 1 || nbreaks < 2) return -1;
    int count = 0;
    const int samples[2] = {0, n - 1};
    const int spans[2] = {0, nbreaks - 2};
    for (int k = 0; k < 2; ++k) {
        // An end counts only if the span touching it has a nonzero flag. Five breakpoints make
        // four spans, so the last sample belongs to span 3; with two breakpoints both ends refer
        // to span 0.
        if (span_flags[spans[k]] == 0) continue;
        const double *p = uv + 2 * samples[k];
        // The tests are independent, so an end at a corner where a u pole and a v pole meet counts
        // twice.
        if (within(p[0], domain[0], tol) && (ucode == 1 || ucode == 3)) ++count;
        if (within(p[0], domain[2], tol) && (ucode == 2 || ucode == 3)) ++count;
        if (within(p[1], domain[1], tol) && (vcode == 1 || vcode == 3)) ++count;
        if (within(p[1], domain[3], tol) && (vcode == 2 || vcode == 3)) ++count;
    }
    return count >= required ? 0 : -1;
}

// ---- debug dump ------------------------------------------------------------------------------------

void debug_dump_edge_uv_data(Gco_data *gco_data, int surface_id, int curve_id, const double *curve_points,
                             const double *foot_points, const double *uv, int n)
{
    if (!edge_uv_debug_dump_wanted()) return;
    print_progress_info("UV\n");
    for (int i = 0; i < n; ++i) print_progress_info("X %f Y %f,\n", uv[2 * i], uv[2 * i + 1]);
    // Coordinates are printed relative to the origin of a psurface; for other types the origin
    // stays zero and they come out absolute.
    double origin[3] = {0.0, 0.0, 0.0};
    if (record_type(gco_data, surface_id) == GCO_PSURFACE) {
        const Gco_psurface *s = static_cast<const Gco_psurface *>(gco_data[surface_id].entity);
        for (int c = 0; c < 3; ++c) origin[c] = s->origin[c];
    }
    print_progress_info("Curve and surface normal points relative to surface origin\n");
    // Both point lists hold three doubles per sample, without the derivatives that the curve and
    // surface samples of the fitting carry.
    for (int i = 0; i < n; ++i) {
        const double *c = curve_points + 3 * i, *f = foot_points + 3 * i;
        print_progress_info("X %f Y %f Z %f,   X %f Y %f Z %f,\n", c[0] - origin[0], c[1] - origin[1],
                            c[2] - origin[2], f[0] - origin[0],
                            f[1] - origin[1], f[2] - origin[2]);
    }
    print_progress_info("Surface %d\n", surface_id);
    if (record_type(gco_data, surface_id)) print_gco_surface(gco_data, surface_id);
    print_progress_info("Curve %d\n", curve_id);
    if (record_type(gco_data, curve_id)) print_gco_curve(gco_data, curve_id);
}
