// Changing the parameter range of a curve entity in place: a pcurve's trim
// extents made its knot range by cutting its B-spline (or by nudging its end
// knots when the difference is tiny), a conic, string or pcurve entity
// trimmed to a range, one end of a curve cut off at a parameter, and a
// pcurve extended past an end until a given point projects onto it.
#include "geometry/curve_query.h"

#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/convert.h"
#include "geometry/curve_ops.h"
#include "geometry/curves.h"
#include "gco/vector.h"
#include "runtime/options.h"
#include "runtime/progress.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void report_extent_too_small(const Gco_pcurve *pc)
{
    print_progress_error("Error in trim - parametric extent too small\n");
    print_progress_error("Extent from %f to %f\n", pc->extents[0], pc->extents[1]);
}

// A piece at an end is kept only when it is longer than about 0.001 mm along
// the end leg of the control polygon (leg: that leg's length in model units),
// as a share of the end span.
bool end_piece_long_enough(double piece, double leg, double span)
{
    const double units = translator_options.units;
    const double scale = units > 0.0 ? units * leg : leg;
    if (!(scale > 0.0)) return false;
    return piece > (0.001 / scale) * span;
}

double leg_length(const double *points, int a, int b)
{
    double d;
    vec3_distance(points + 4 * a, points + 4 * b, &d);
    return d;
}

// The trim of curve data by its type code; explicit makes the pcurve's cut
// with trim_pcurve (the trim flag cleared even when nothing is cut). That
// cut also moves the knots to start at 0, as trim_pcurve does for all its
// callers, so an explicit trim to lo .. hi leaves the range 0 .. hi - lo;
// callers that need the parameters kept use trim_curve_to_range.
int trim_curve_data(void **curve, int type, double lo, double hi, bool explicit_trim);
int trim_curve_entity(Gco_data *gco_data, int id, double lo, double hi, bool explicit_trim);

// The first section of a string cut to lo .. hi (fractions of it): the
// points there and the points strictly between them, in the order from lo
// to hi. Putting the two new ends over the first two points alone would
// leave the rest of a longer polyline hanging off the cut piece.
int trim_string_to_range(Gco_string *string, double lo, double hi)
{
    if (!string || string->nsections < 1 || !string->sections) return -1;
    Gco_string_section &sec = string->sections[0];
    const int n = sec.npoints;
    if (n < 2 || !sec.points) return -1;
    const double at[2] = {lo, hi};
    double ends[6];
    if (eval_string_points(string, 2, at, 1, ends) != 0) return -1;
    const double a = lo * (n - 1), b = hi * (n - 1);
    // The end points are never inner points: a trim that extends a string
    // beyond an end moves that end along its segment, and keeping the old
    // end would add a point to a straight line at every extension.
    std::vector<int> inner;
    if (a <= b) {
        for (int k = 1; k < n - 1; ++k)
            if (k > a && k < b) inner.push_back(k);
    } else {
        for (int k = n - 2; k >= 1; --k)
            if (k < a && k > b) inner.push_back(k);
    }
    const int count = static_cast<int>(inner.size()) + 2;
    if (count > INT16_MAX) return -1;
    double *points = static_cast<double *>(gco_malloc(sizeof(double) * 3 * count));
    if (!points) return -1;
    for (int c = 0; c < 3; ++c) {
        points[c] = ends[c];
        points[3 * (count - 1) + c] = ends[3 + c];
    }
    for (int i = 0; i + 2 < count; ++i)
        for (int c = 0; c < 3; ++c) points[3 * (i + 1) + c] = sec.points[3 * inner[i] + c];
    std::free(sec.points);
    sec.points = points;
    sec.npoints = static_cast<int16_t>(count);
    return 0;
}

int trim_curve_data(void **curve, int type, double lo, double hi, bool explicit_trim)
{
    if (!curve || !*curve) return -1;
    switch (type) {
    case GCO_CONIC: {
        Gco_conic *c = static_cast<Gco_conic *>(*curve);
        c->start_angle = lo;
        c->end_angle = hi;
        return 0;
    }
    case GCO_STRING: return trim_string_to_range(static_cast<Gco_string *>(*curve), lo, hi);
    case GCO_PCURVE: {
        Gco_pcurve *pc = static_cast<Gco_pcurve *>(*curve);
        pc->extents[0] = lo;
        pc->extents[1] = hi;
        pc->trim = 1;
        const int result = explicit_trim ? trim_pcurve(&pc) : trim_pcurve_extent(&pc);
        *curve = pc;
        return result;
    }
    default: return -1;
    }
}

int trim_curve_entity(Gco_data *gco_data, int id, double lo, double hi, bool explicit_trim)
{
    if (!gco_data || id < 0 || !gco_data[id].header || !gco_data[id].entity) return -1;
    Gco_data &r = gco_data[id];
    return trim_curve_data(&r.entity, r.header->entity_type, lo, hi, explicit_trim);
}

}  // namespace

// ---- trim made explicit ------------------------------------------------------------------------------

int trim_pcurve_extent(Gco_pcurve **pcurve)
{
    if (!pcurve || !*pcurve) return -1;
    Gco_pcurve *pc = *pcurve;
    if (pc->trim == 0) return 0;
    if (!pc->points || pc->degree < 1 || pc->npoints < pc->degree + 1) return -1;
    const int p = pc->degree, n = pc->npoints, m = p + n - 1;
    if (pc->type != 'n') {
        if (!pc->knots) {
            pc->knots = static_cast<double *>(gco_malloc(sizeof(double) * m));
            if (!pc->knots) return -1;
            make_uniform_knots(p, m, pc->knots);
        }
        pc->type = 'n';
    }
    if (!pc->knots) return -1;
    const double *K = pc->knots;
    const double c = K[0], d = K[m - 1], e = 1e-6 * (d - c);
    const double ext0 = pc->extents[0], ext1 = pc->extents[1];
    // A difference above 1e-7 of the knot range is cut off; a smaller one
    // above 1e-10 is absorbed by moving the end knots and control point when
    // the end span is long enough; anything smaller is rounding.
    const double ds = std::fabs(ext0 - c), de = std::fabs(ext1 - d);
    const bool start_cut = ds > 0.1 * e;
    const bool start_nudge = !start_cut && ds > 1e-4 * e && K[p] - c > p * ds;
    const bool end_cut = de > 0.1 * e;
    const bool end_nudge = !end_cut && de > 1e-4 * e && d - K[n + p - 3] > p * de;
    if (!start_cut && !start_nudge && !end_cut && !end_nudge) return 0;
    free_pcurve_segment_data(&pc->segment_data);

    // Work copies with room for the knots the cuts insert; the curve itself
    // changes only when every step has succeeded.
    const int rational = pc->rational, room = n + 2 * p + 2;
    std::vector<double> wp(3 * static_cast<std::size_t>(room)), ww(room, 1.0), wk(room + p);
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) wp[3 * i + k] = pc->points[4 * i + k];
        ww[i] = pc->points[4 * i + 3];
    }
    for (int i = 0; i < m; ++i) wk[i] = K[i];
    int wn = n;

    if (start_cut) {
        // A start extent within e of the last knot, or beyond it, leaves no
        // piece to keep: it is too small here rather than a cut outside the
        // range, which the cut below would make by extending the end span.
        if (ext0 > d - e &&
            (!(ext0 < d) || !end_piece_long_enough(d - ext0, leg_length(pc->points, n - 1, n - 2), d - K[n - 2]))) {
            report_extent_too_small(pc);
            return -1;
        }
        if (trim_bspline_at_param(wp.data(), &wn, p, wk.data(), rational, ww.data(), 3, ext0, 2) != 0) {
            print_progress_error("Error in curve definition - trim value outside curve range\n");
            return -1;
        }
    } else if (start_nudge) {
        const double v = (ext0 - c) * p / (K[p] - c);
        for (int k = 0; k < 3; ++k) wp[k] += v * (wp[3 + k] - wp[k]);
        for (int i = 0; i < p; ++i) wk[i] += ext0 - c;
    }

    if (end_cut) {
        const double c1 = wk[0];
        if (ext1 < c1 + e &&
            (!(ext1 > c1) || !end_piece_long_enough(ext1 - c1, leg_length(pc->points, 0, 1), wk[p] - c1))) {
            report_extent_too_small(pc);
            return -1;
        }
        if (trim_bspline_at_param(wp.data(), &wn, p, wk.data(), rational, ww.data(), 3, ext1, 1) != 0) {
            print_progress_error("Error in curve definition - trim value outside curve range\n");
            return -1;
        }
    } else if (end_nudge) {
        const int wm = p + wn - 1;
        const double a = wk[wn - 2], b = wk[wm - 1], delta = ext1 - b;
        for (int i = wm - p; i < wm; ++i) wk[i] += delta;
        if (b - a > 0.0) {
            const double f = p * delta / (b - a);
            double *Q = &wp[3 * (wn - 1)];
            const double *R = &wp[3 * (wn - 2)];
            for (int k = 0; k < 3; ++k) Q[k] += f * (Q[k] - R[k]);
        }
    }

    // Commit: new arrays when the count changed.
    if (wn < p + 1) return -1;
    const int wm = p + wn - 1;
    double *points = pc->points, *knots = pc->knots;
    if (wn != n) {
        points = static_cast<double *>(gco_malloc(sizeof(double) * 4 * wn));
        knots = static_cast<double *>(gco_malloc(sizeof(double) * wm));
        if (!points || !knots) {
            std::free(points);
            std::free(knots);
            return -1;
        }
    }
    for (int i = 0; i < wn; ++i) {
        for (int k = 0; k < 3; ++k) points[4 * i + k] = wp[3 * i + k];
        // A polynomial curve's weights do not follow its points through a cut.
        points[4 * i + 3] = (rational || wn == n) ? ww[i] : 1.0;
    }
    for (int i = 0; i < wm; ++i) knots[i] = wk[i];
    if (points != pc->points) {
        std::free(pc->points);
        std::free(pc->knots);
        pc->points = points;
        pc->knots = knots;
    }
    pc->npoints = static_cast<short>(wn);
    pc->extents[0] = knots[0];
    pc->extents[1] = knots[wn - 1];
    pc->trim = 0;
    return 0;
}

// ---- trims of curve entities ------------------------------------------------------------------------

int trim_curve_to_range(Gco_data *gco_data, int id, double lo, double hi)
{
    return trim_curve_entity(gco_data, id, lo, hi, false);
}

int trim_curve_data_to_range(void **curve, int type, double lo, double hi)
{
    return trim_curve_data(curve, type, lo, hi, false);
}

int trim_curve_to_range_explicit(Gco_data *gco_data, int id, double lo, double hi)
{
    return trim_curve_entity(gco_data, id, lo, hi, true);
}

int cut_curve_at_param(Gco_data *gco_data, int id, double t, int side)
{
    double s, e;
    if (get_curve_extents(gco_data, id, &s, &e) != 0) return 0;
    // A string's own parameter counts segments, its range and trims run 0..1:
    // a cut of a string of more than two points would land far beyond it.
    if (gco_data[id].header->entity_type == GCO_STRING) {
        const Gco_string *str = static_cast<const Gco_string *>(gco_data[id].entity);
        const int n = str && str->nsections > 0 && str->sections ? str->sections[0].npoints : 0;
        if (n > 2) t /= n - 1;
    }
    const double half = (e - s) / 2.0, eps = 1e-6 * (e - s);
    if (side == 0) {
        if (t < s + half && std::fabs(s - t) > eps) return trim_curve_to_range(gco_data, id, t, e);
        return 0;
    }
    if (side == 1) {
        if (t > e - half && std::fabs(e - t) > eps) return trim_curve_to_range(gco_data, id, s, t);
        return 0;
    }
    return 0;
}

// ---- extension -----------------------------------------------------------------------------------------

int extend_pcurve_to_point(Gco_data *gco_data, int id, const double *point, double *param, double *distance)
{
    if (!gco_data || id < 0 || !gco_data[id].header || !gco_data[id].entity ||
        gco_data[id].header->entity_type != GCO_PCURVE)
        return -1;
    Gco_pcurve *pc = static_cast<Gco_pcurve *>(gco_data[id].entity);
    if (!pc->points || pc->degree < 1 || pc->npoints < pc->degree + 1) return -1;
    const double ends[2] = {0.0, 1.0};
    double E[12];
    if (eval_pcurve_derivs_by_kind(pc, 2, ends, 1, E) != 0) return -1;
    double s, e;
    get_pcurve_extents(pc, &s, &e);
    const double *P0 = E, *D0 = E + 3, *P1 = E + 6, *D1 = E + 9;
    double w0[3], w1[3], m0, m1, dd0, dd1;
    vec3_sub(point, P0, w0);
    vec3_sub(point, P1, w1);
    vec3_dot(w0, D0, &m0);
    vec3_dot(w1, D1, &m1);
    vec3_dot(D0, D0, &dd0);
    vec3_dot(D1, D1, &dd1);

    // The end spans, from the stored knots or the uniform ones of the kind.
    const int p = pc->degree, n = pc->npoints, m = p + n - 1;
    std::vector<double> generated;
    const double *K = pc->knots;
    if (!K) {
        generated.resize(m);
        make_uniform_knots(p, m, generated.data());
        K = generated.data();
    }
    bool beyond_end;
    double o;
    if (m0 > 0.0 && m1 > 0.0 && dd1 > 1e-5) {
        beyond_end = true;
        o = K[n - 1] - K[n - 2];
        if (m1 / dd1 > 3.0 * o) return -1;
    } else if (m0 < 0.0 && m1 < 0.0 && dd0 > 1e-5) {
        beyond_end = false;
        o = K[p] - K[p - 1];
        if (-m0 / dd0 > 3.0 * o) return -1;
    } else {
        return -1;
    }
    Gco_pcurve *source = pc;
    Gco_pcurve *copy = copy_pcurve(&source);
    if (!copy) return -1;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const double step = o / 2.0;
        copy->trim = 1;
        copy->extents[0] = beyond_end ? s : s - step;
        copy->extents[1] = beyond_end ? e + step : e;
        if (trim_pcurve_extent(&copy) != 0) {
            free_pcurve(&copy);
            return -1;
        }
        double foot[3], t, d;
        if (project_point_to_pcurve_fixed_tol(copy, point, foot, &t, &d) == 0) {
            free_pcurve(&pc);
            gco_data[id].entity = copy;
            *param = t;
            *distance = d;
            return 0;
        }
        if (beyond_end)
            e += step;
        else
            s -= step;
        o *= 1.5;
    }
    free_pcurve(&copy);
    return -1;
}
