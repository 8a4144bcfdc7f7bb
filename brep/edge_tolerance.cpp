// The tolerance of one edge measured by sampling its curve against the
// surfaces of its faces: the gap between the two surfaces along the edge,
// how they meet (tangent or sharp), and whether the edge runs along an iso
// line of each surface.
#include "brep/edge_uv.h"
#include "brep/edge_uv_internal.h"
#include "brep/solid_checks.h"

#include "gco/freeform.h"
#include "gco/gco.h"
#include "gco/vector.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

using edge_uv::record_type;

constexpr double NORMAL_TOL = 1e-8;

// Unit Su x Sv of a 9-double surface sample; false when a derivative is
// shorter than tol or the sine of their angle is below it, whatever the
// length of the product.
bool unit_cross_normal(const double *surf, double tol, double *normal)
{
    return vec3_unit_cross(surf + 3, surf + 6, normal, tol) == 0;
}

double squared_distance(const double *a, const double *b)
{
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

// Tries three sources in turn: the cross product of the sampled derivatives, the surface's normal
// at the sample's uv, and the neighbouring samples. It fails when none of them gives a normal.
int sample_normal(Gco_data *gco_data, int surface_id, int n, int j, const double *surf, const double *uv,
                  double *normal)
{
    if (unit_cross_normal(surf + 9 * j, NORMAL_TOL, normal)) return 0;
    if (get_surface_normal(gco_data, surface_id, uv + 2 * j, normal) == 0) return 0;
    return fallback_sample_normal(gco_data, surface_id, n, j, surf, uv, NORMAL_TOL, normal);
}

// The break values of the curve and the samples per span; false when the
// curve has no span to sample.
bool curve_breaks(Gco_data *gco_data, int curve_id, std::vector<double> &breaks, int &per_span)
{
    const int type = record_type(gco_data, curve_id);
    if (type == GCO_PCURVE) {
        const Gco_pcurve *p = static_cast<const Gco_pcurve *>(gco_data[curve_id].entity);
        if (!p->knots || p->degree < 1 || p->npoints < p->degree + 1) return false;
        int count = 0;
        double *raw = nullptr;
        if (get_knot_breakpoints(p->knots, p->npoints + p->degree - 1, p->degree, &count, &raw) != 0) return false;
        breaks.assign(raw, raw + (raw ? count : 0));
        std::free(raw);
        const int nb = static_cast<int>(breaks.size());
        per_span = p->degree + 1;
        // Spans plus degree equal the number of points when the inner knots are simple. Such a
        // curve with more than five breaks gets about half the samples per span: a cubic with 8
        // points and 6 breaks takes 2 instead of 4.
        if (nb - 1 + p->degree == p->npoints && nb > 5) per_span = (p->degree + 2) / 2;
    } else if (type == GCO_CONIC || type == GCO_STRING) {
        double b0, b1;
        if (get_curve_extents(gco_data, curve_id, &b0, &b1) != 0) return false;
        if (type == GCO_STRING) {
            // A string is evaluated by leg index: its samples cover every leg
            // of the first section, as the edge ranges do, where its extents
            // (0 .. 1) would reach the end of the first leg only.
            const Gco_string *s = static_cast<const Gco_string *>(gco_data[curve_id].entity);
            if (s->nsections < 1 || !s->sections || s->sections[0].npoints < 2) return false;
            b1 = s->sections[0].npoints - 1;
        }
        breaks = {b0, b1};
        // The conic or the whole string section is a single span here, so ten counts for the
        // entire curve and not for a leg.
        per_span = 10;
    } else {
        return false;
    }
    if (breaks.size() < 2) return false;
    for (double b : breaks)
        if (!std::isfinite(b)) return false;
    return true;
}

} // namespace

// Works in place from front to back and compares with the already corrected sample before, so a
// shift carries on along the edge. Coordinate 1 is u, any other value v. For 6.25 followed by
// 0.02, the second is below 6.25 - 6.2 = 0.05 and becomes about 6.303.
void unwrap_angle_samples(double *uv, int n, int coordinate)
{
    const int c = coordinate == 1 ? 0 : 1;
    for (int i = 1; i < n; ++i) {
        const double prev = uv[2 * (i - 1) + c];
        double &x = uv[2 * i + c];
        if (x > prev + 6.2)
            x -= TWO_PI;
        else if (x < prev - 6.2)
            x += TWO_PI;
    }
}

void unwrap_periodic_samples(double *uv, int n, int coordinate, const double *domain)
{
    const int c = coordinate == 1 ? 0 : 1;
    // The domain is ordered umin, vmin, umax, vmax, so an upper bound lies two entries after its
    // lower one. On 0 to 4, the samples 3.9 and 0.1 become 3.9 and 4.1, since 0.1 < 3.9 - 3.6.
    const double period = domain[c + 2] - domain[c];
    for (int i = 1; i < n; ++i) {
        const double prev = uv[2 * (i - 1) + c];
        double &x = uv[2 * i + c];
        if (x > prev + 0.9 * period)
            x -= period;
        else if (x < prev - 0.9 * period)
            x += period;
    }
}

// Serves samples whose derivatives give no normal, as at a pole. It looks for the nearest earlier
// sample with a usable cross product, or the nearest later one for sample 0, and returns -1 if
// there is none.
int fallback_sample_normal(Gco_data *gco_data, int surface_id, int n, int j, const double *surf, const double *uv,
                           double tol, double *normal)
{
    int neighbour = -1;
    double candidate[3];
    if (j == 0) {
        for (int k = 1; k < n && neighbour < 0; ++k)
            if (unit_cross_normal(surf + 9 * k, tol, candidate)) neighbour = k;
    } else {
        for (int k = j - 1; k >= 0 && neighbour < 0; --k)
            if (unit_cross_normal(surf + 9 * k, tol, candidate)) neighbour = k;
    }
    if (neighbour < 0) return -1;
    // Moves from the sample towards the neighbour in tenths, so the normal comes from the closest
    // place that has one. The neighbour's own normal, still held in candidate, is the last resort.
    for (int step = 1; step <= 9; ++step) {
        const double f = 0.1 * step;
        const double at[2] = {uv[2 * j] + f * (uv[2 * neighbour] - uv[2 * j]),
                              uv[2 * j + 1] + f * (uv[2 * neighbour + 1] - uv[2 * j + 1])};
        if (get_surface_normal(gco_data, surface_id, at, normal) == 0) return 0;
    }
    for (int k = 0; k < 3; ++k) normal[k] = candidate[k];
    return 0;
}

// Boundary lines are tested first, and a match there leaves both constant flags at 0. Several
// flags can be set at once, so the caller must accept a result with just one. n has to be at least
// 1.
void match_uv_iso_line(const double *uv, int n, const double *domain, double utol, double vtol, int *at_umin,
                       int *at_umax, int *at_vmin, int *at_vmax, int *const_u, int *const_v, double *value)
{
    int flags[4] = {1, 1, 1, 1};
    const double tols[4] = {utol, utol, vtol, vtol};
    const double bounds[4] = {domain[0], domain[2], domain[1], domain[3]};
    // k / 2 is 0 for the two u bounds and 1 for the two v bounds. The negated comparison clears
    // the flag for a NaN as well.
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 4; ++k)
            if (!(std::fabs(uv[2 * i + k / 2] - bounds[k]) <= tols[k])) flags[k] = 0;
    *at_umin = flags[0];
    *at_umax = flags[1];
    *at_vmin = flags[2];
    *at_vmax = flags[3];
    *const_u = *const_v = 0;
    if (flags[0] + flags[1] + flags[2] + flags[3] > 0) {
        *value = 0.0;
        // With one flag set the sum is that bound itself. With more it is no coordinate, and
        // classify_edge_iso_line discards that case.
        for (int k = 0; k < 4; ++k) *value += flags[k] * bounds[k];
        return;
    }
    double constant[2] = {0.0, 0.0};
    int is_constant[2] = {0, 0};
    for (int c = 0; c < 2; ++c) {
        const double tol = c == 0 ? utol : vtol, first = uv[c];
        bool near = true;
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            near = near && std::fabs(uv[2 * i + c] - first) <= 2.0 * tol;
            sum += uv[2 * i + c];
        }
        if (!near || n < 1) continue;
        const double mean = sum / n;
        bool spread = false;
        for (int i = 0; i < n; ++i) spread = spread || std::fabs(uv[2 * i + c] - mean) > tol;
        is_constant[c] = 1;
        // The mean is used unless a sample lies farther than tol from it. With tol 0.01, the
        // samples 1.000, 1.000 and 1.018 pass the 2 tol test, but 1.018 is 0.012 from the mean
        // 1.006, so the first value is taken.
        constant[c] = spread ? first : mean;
    }
    *const_u = is_constant[0];
    *const_v = is_constant[1];
    *value = is_constant[0] ? constant[0] : constant[1];
}

// Returns 0 when the surface points on the line lie within tol of the curve points. One coordinate
// is replaced by value and the other kept from the sample. This is needed because a small
// difference in uv can still be a large distance in space.
int check_surface_iso_line(Gco_data *gco_data, int surface_id, const double *points, const double *uv, int n,
                           double tol, int code, double value)
{
    if (code < ISO_LINE_UMIN || code > ISO_LINE_CONSTANT_V) return -1;
    const bool fixed_u = code == ISO_LINE_UMIN || code == ISO_LINE_UMAX || code == ISO_LINE_CONSTANT_U;
    for (int i = 0; i < n; ++i) {
        const double at[2] = {fixed_u ? value : uv[2 * i], fixed_u ? uv[2 * i + 1] : value};
        double p[3];
        if (eval_surface_points(gco_data, surface_id, 1, at, p) != 0) return -1;
        if (squared_distance(p, points + 3 * i) > tol * tol) return -1;
    }
    return 0;
}

// Moves a constant v line to the nearer v boundary if the samples stay within tol of the curve
// there. It also returns 0 when it changes nothing, so the caller must look at *code.
int snap_iso_line_to_boundary(Gco_data *gco_data, int surface_id, const double *points, const double *uv, int n,
                              double tol, const double *domain, int *code, double *value)
{
    const bool to_min = std::fabs(*value - domain[1]) < std::fabs(*value - domain[3]);
    const double m = to_min ? domain[1] : domain[3];
    for (int i = 0; i < n; ++i) {
        const double at[2] = {uv[2 * i], m};
        double p[3];
        if (eval_surface_points(gco_data, surface_id, 1, at, p) != 0) return -1;
        if (squared_distance(p, points + 3 * i) > tol * tol) return 0;
    }
    *code = to_min ? ISO_LINE_VMIN : ISO_LINE_VMAX;
    *value = m;
    return 0;
}

int classify_edge_iso_line(Gco_data *gco_data, int surface_id, const double *points, const double *uv, int n,
                           const double *domain, double tol, int *code, double *value)
{
    const int type = record_type(gco_data, surface_id);
    *code = ISO_LINE_NONE;
    if (type == GCO_PLANE) {
        *value = 0.0;
        return 0;
    }
    const double du = domain[2] - domain[0], dv = domain[3] - domain[1];
    double utol, vtol;
    if (type == GCO_PSURFACE) {
        utol = 0.001 * du;
        vtol = 0.001 * dv;
    } else {
        // The cap matters for wide domains: a width of 5 gives 0.0005, while a width of 100 would
        // give 0.01 and is held to 0.001.
        utol = std::min(0.0001 * du, 0.001);
        vtol = std::min(0.0001 * dv, 0.001);
    }
    int flags[6];
    auto match = [&](double factor) {
        match_uv_iso_line(uv, n, domain, factor * utol, factor * vtol, &flags[0], &flags[1], &flags[2], &flags[3],
                          &flags[4], &flags[5], value);
        int set = 0, which = 0;
        for (int k = 0; k < 6; ++k)
            if (flags[k]) {
                ++set;
                which = k + 1;
            }
        // The index plus one is used directly as the iso code, so the codes must run from 1 to 6
        // in the order of the flags. 0 means an ambiguous match and -1 no match.
        return set == 1 ? which : (set == 0 ? -1 : 0);
    };
    int found = match(1.0);
    // The wider tolerances are tried just when nothing matched; an ambiguous first result is
    // final.
    if (found < 0) found = match(20.0);
    if (found <= 0) return 0;
    *code = found;
    if (found == ISO_LINE_CONSTANT_V) {
        snap_iso_line_to_boundary(gco_data, surface_id, points, uv, n, tol, domain, code, value);
        // The snap has already compared the boundary line with the points at the same tol, so the
        // check below would repeat it.
        if (*code == ISO_LINE_VMIN || *code == ISO_LINE_VMAX) return 0;
    }
    if (check_surface_iso_line(gco_data, surface_id, points, uv, n, tol, *code, *value) != 0) *code = ISO_LINE_NONE;
    return 0;
}

// Samples the curve, projects the samples onto each surface and unwraps their uv, then derives
// smoothness, distances and iso lines from those arrays. A negative surface2 means one face. The
// result is 10 when memory runs out, 1 or 2 when no normal is found at the first or a later
// sample, and -1 for other failures.
int sample_edge_tolerance(Gco_data *gco_data, int curve_id, int surface1, int surface2, const double *range,
                          int *smoothness, int *iso1, int *iso2, double *value1, double *value2, double *edge_tol,
                          double *distance1, double *distance2)
{
    std::vector<double> breaks;
    int g = 0;
    if (!curve_breaks(gco_data, curve_id, breaks, g)) return -1;
    const int nb = static_cast<int>(breaks.size());
    // Each span adds g samples, and three more come from the extra points near the two ends. Three
    // breaks with g = 4 give 11. The filling code below must produce exactly this number.
    const int total = g * (nb - 1) + 3;
    const int nsurf = surface2 >= 0 ? 2 : 1;

    // One allocation for every work array of the call.
    std::vector<double> work;
    try {
        work.resize(static_cast<size_t>(total) * (1 + 1 + 6 + 3 + nsurf * (2 + 9)));
    } catch (const std::bad_alloc &) {
        return 10;
    }
    // The slices lie end to end and must add up to the size above: 11 doubles per sample plus 11
    // more for each surface.
    double *all = work.data(), *params = all + total, *curve = params + total, *points = curve + 6 * total;
    double *uv[2] = {points + 3 * total, nullptr}, *surf[2] = {uv[0] + 2 * total, nullptr};
    if (nsurf == 2) {
        uv[1] = surf[0] + 9 * total;
        surf[1] = uv[1] + 2 * total;
    }

    int k = 0;
    // The first sample sits just inside the start and the second a third of a step later. Breaks 0
    // and 1 with g = 4 give about 0.0001, 0.0834, 0.3334, 0.5834, 0.8334 and 1.
    all[k++] = 0.9999 * breaks[0] + 0.0001 * breaks[1];
    double step = (breaks[1] - all[0]) / g;
    all[k] = all[0] + step / 3.0;
    ++k;
    for (int j = 1; j < g; ++j) all[k++] = all[1] + j * step;
    all[k++] = breaks[1];
    for (int i = 2; i < nb; ++i) {
        step = (breaks[i] - breaks[i - 1]) / g;
        for (int j = 1; j < g; ++j) all[k++] = breaks[i - 1] + j * step;
        all[k++] = breaks[i];
    }
    // Overwrites the last break with a point two thirds of a step after its predecessor, then adds
    // one just inside the end. In the example above, 1 becomes about 0.9998 and 0.9999 follows, so
    // the order still ascends.
    all[k - 1] = all[k - 2] + 0.666 * step;
    all[k++] = 0.9999 * breaks[nb - 1] + 0.0001 * breaks[nb - 2];

    int n = 0;
    const double ts = range[0], te = range[1];
    // Keeps the samples strictly inside the range and adds its ends, limited to the sampled
    // stretch. With the samples above, the range 0.3 to 0.6 gives 0.3, 0.3334, 0.5834 and 0.6. A
    // range that does not ascend takes the whole curve.
    if (te > ts) {
        const double s0 = all[0], slast = all[total - 1];
        params[n++] = ts > s0 || te < s0 ? ts : s0;
        for (int i = 1; i < total - 1; ++i) {
            if (ts > s0 && !(all[i] > ts)) continue;
            if (te < slast && !(all[i] < te)) continue;
            params[n++] = all[i];
        }
        params[n++] = te < slast ? te : slast;
    } else {
        std::copy(all, all + total, params);
        n = total;
    }

    if (eval_curve_derivs(gco_data, curve_id, n, params, 0, curve) != 0) return -1;
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) points[3 * i + c] = curve[6 * i + c];
    const int surfaces[2] = {surface1, surface2};
    double domains[2][4];
    for (int s = 0; s < nsurf; ++s) {
        if (project_points_to_surface_uv(points, n, gco_data, surfaces[s], 1e-8, surf[s], uv[s]) != 0) return -1;
        int uclosed = 0, vclosed = 0;
        if (check_surface_closed(gco_data, surfaces[s], &uclosed, &vclosed, domains[s]) != 0) {
            get_surface_uv_range(gco_data, surfaces[s], domains[s]);
            uclosed = vclosed = 0;
        }
        // Unwrapping must precede the normals and the iso test: a jump across the seam would send
        // the interpolation between neighbours the long way round and hide a constant coordinate.
        if (record_type(gco_data, surfaces[s]) == GCO_SREVOLUTION) unwrap_angle_samples(uv[s], n, 2);
        if (uclosed == 1) unwrap_periodic_samples(uv[s], n, 1, domains[s]);
        if (vclosed == 1) unwrap_periodic_samples(uv[s], n, 2, domains[s]);
    }

    int code = EDGE_ONE_FACE;
    if (nsurf == 2) {
        for (int i = 0; i < n; ++i) {
            double n1[3], n2[3];
            if (sample_normal(gco_data, surface1, n, i, surf[0], uv[0], n1) != 0 ||
                sample_normal(gco_data, surface2, n, i, surf[1], uv[1], n2) != 0)
                return i == 0 ? 1 : 2;
            // The absolute value lets opposed normals count as parallel. 1 - cos a is about a * a
            // / 2, so the limits 1e-5 and 1e-4 stand for angles of about 0.0045 and 0.014 radians.
            const double c = std::fabs(std::fabs(n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2]) - 1.0);
            const int cls = c < 1e-5 ? EDGE_SMOOTH : (c < 1e-4 ? EDGE_TANGENT : EDGE_SHARP);
            if (i == 0) {
                code = cls;
                continue;
            }
            // A smooth or tangent last sample does not soften the result reached so far, so a
            // sharp edge that flattens just at its end stays sharp.
            const bool last = i == n - 1;
            if (cls == EDGE_SMOOTH) {
                if (!last && code == EDGE_SHARP) code = EDGE_MIXED;
            } else if (cls == EDGE_TANGENT) {
                if (!last && code == EDGE_SHARP) code = EDGE_MIXED;
                if (!last && code == EDGE_SMOOTH) code = EDGE_TANGENT;
            } else if (i == 1) {
                // A sharp second sample overrules the first. From the third on, a sharp sample
                // after smooth or tangent ones makes the edge mixed, which relies on both codes
                // being below EDGE_SHARP.
                code = EDGE_SHARP;
            } else if (code < EDGE_SHARP) {
                code = EDGE_MIXED;
            }
        }
    }

    // These are maxima of squared distances; the roots are taken when the results are stored.
    double d1 = 0.0, d2 = 0.0, d12 = 0.0;
    for (int i = 0; i < n; ++i) {
        d1 = std::max(d1, squared_distance(points + 3 * i, surf[0] + 9 * i));
        if (nsurf == 2) {
            d2 = std::max(d2, squared_distance(points + 3 * i, surf[1] + 9 * i));
            d12 = std::max(d12, squared_distance(surf[0] + 9 * i, surf[1] + 9 * i));
        }
    }

    const double iso_tol = edge_uv::model_tol(0.02), limit = edge_uv::model_tol(0.01);
    int codes[2] = {0, 0};
    double values[2] = {0.0, 0.0};
    for (int s = 0; s < nsurf; ++s)
        classify_edge_iso_line(gco_data, surfaces[s], points, uv[s], n, domains[s], iso_tol, &codes[s], &values[s]);

    // With two faces the tolerance is the gap between their surfaces at the same sample, not the
    // distance of the curve from either.
    const double d = nsurf == 2 ? d12 : d1;
    // A value at or over the limit is stored as 0 and reported in the debug output, so 0 does not
    // by itself mean an exact fit.
    if (d < limit) {
        *edge_tol = std::sqrt(d);
    } else {
        *edge_tol = 0.0;
        print_progress_debug("Found large edge tolerance (%f) for edge %d\n", d, curve_id);
    }
    *distance1 = d1 < limit ? std::sqrt(d1) : 0.0;
    *distance2 = nsurf == 2 && d2 < limit ? std::sqrt(d2) : 0.0;
    *smoothness = code;
    *iso1 = codes[0];
    *value1 = values[0];
    // With one face *iso2 and *value2 are left unwritten, while *distance2 is set to 0.
    if (nsurf == 2) {
        *iso2 = codes[1];
        *value2 = values[1];
    }
    return 0;
}
