// Projection of a point onto conics and strings, and the dispatchers that
// route a projection by entity type or by the type code of bare curve data.
// Projection onto pcurves is in pcurve_projection.cpp; the projection onto a
// line or segment in vector.cpp.
#include "geometry/curve_query.h"

#include "gco/gco.h"
#include "geometry/curves.h"
#include "geometry/surface_query_internal.h"
#include "gco/vector.h"

#include <cmath>

namespace {

using surface_query::dot3;
using surface_query::finite3;

// Model point of the local point (x, y, z): orient . local.
void conic_local_to_model(const Gco_conic *c, double x, double y, double z, double *out)
{
    for (int r = 0; r < 3; ++r) out[r] = c->orient[r][0] * x + c->orient[r][1] * y + c->orient[r][2] * z;
}

// (X - S) . D of a point-and-derivative sample.
inline double foot_product(const double *X, const double *sample)
{
    const double d[3] = {X[0] - sample[0], X[1] - sample[1], X[2] - sample[2]};
    return dot3(d, sample + 3);
}

inline double distance3(const double *a, const double *b)
{
    double d;
    vec3_distance(a, b, &d);
    return d;
}

// The range tolerance of an arc projection: generous for points near the
// circle (a point just past the end of a short arc still belongs to it),
// tight otherwise.
double arc_range_tolerance(double sweep, bool near_circle)
{
    if (!near_circle) return 1e-6;
    if (sweep < PI / 2) return 0.1 * PI;
    if (sweep < PI) return 0.2 * sweep;
    if (sweep < 1.5 * PI) return 0.1 * sweep;
    if (sweep < 1.95 * PI) return 0.025 * sweep;
    return 1e-6;
}

// Sampled range of the search. The range is widened by 2.5 % of the sweep at
// each end so that a foot just outside it is still bracketed; a hyperbola
// only within its branch (-pi/2, pi/2), where x = a / cos t stays finite.
void sampled_range(const Gco_conic *c, double start, double end, double *lo, double *hi)
{
    const double w = 0.05 * (end - start);
    if (c->type == 'h') {
        *lo = start;
        *hi = end;
        if (start > -PI / 2 && start < PI / 2 && end > -PI / 2 && end < PI / 2) {
            *lo = start - w > -PI / 2 ? start - w / 2 : (start - PI / 2) / 2;
            *hi = end + w < PI / 2 ? end + w / 2 : (end + PI / 2) / 2;
        }
    } else if (start + 6.28 > end + w) {
        *lo = start - w / 2;
        *hi = end + w / 2;
    } else {
        *lo = start;
        *hi = end;
    }
}

// Regula falsi weight of the lower end, kept in [0.05, 0.95] when clamped;
// equal normalised values (no secant) give the midpoint.
double falsi_ratio(double ga, double gb, bool clamp)
{
    const double den = ga - gb;
    if (den == 0.0) return 0.5;
    double r = ga / den;
    if (clamp) r = r < 0.05 ? 0.05 : (r > 0.95 ? 0.95 : r);
    return r;
}

// The sampled search of ellipses, hyperbolas and parabolas over the conic's
// own range start .. end (the conic's fields are not changed): nine samples,
// the nearest chord that brackets a zero of f(t) = (X - C(t)) . C'(t), then
// regula falsi. depth limits the whole-turn retry of partial ellipses to one.
// A caller's tolerance gets the same safeguarded search as the fixed one:
// with a plain regula falsi bracket and no pull-back of an ellipse iterate
// that ran round the curve, the search settles on a far foot of a partial
// ellipse for a point beside it (416 wrong feet in 2,000 points about
// partial ellipses, against 29 with the safeguards).
int conic_sampled_search(Gco_conic *c, const double *X, double tol, double start, double end, int depth,
                         double *foot, double *param, double *distance)
{
    const double a_tol = tol * c->hmajor;
    double lo, hi;
    sampled_range(c, start, end, &lo, &hi);
    double t[9], S[9 * 6], f[9];
    t[0] = lo;
    for (int k = 1; k < 8; ++k) t[k] = t[k - 1] + (hi - lo) / 8.0;
    t[8] = hi;
    if (eval_conic_derivs(c, 9, t, 0, S) != 0) return -1;
    for (int k = 0; k < 9; ++k) f[k] = foot_product(X, S + 6 * k);

    // Candidate chords: those whose ends bracket a sign change of f or touch
    // its zero, and the end chords when the foot lies beyond an end.
    int best = -1;
    double best_d = 0.0;
    auto consider = [&](int k) {
        double cf[3], ct, cd;
        project_point_to_segment(S + 6 * (k - 1), S + 6 * k, X, 3, cf, &ct, &cd);
        if (best < 0 || cd < best_d) {
            best = k;
            best_d = cd;
        }
    };
    if (f[0] < a_tol) consider(1);
    for (int k = 1; k <= 8; ++k)
        if (f[k - 1] * f[k] < 0.0 || std::fabs(f[k]) < a_tol) consider(k);
    if (f[8] > -a_tol) consider(8);
    if (best < 0) return -1;

    double a = t[best - 1], b = t[best];
    double fa = f[best - 1], fb = f[best];
    const double *Sa = S + 6 * (best - 1), *Sb = S + 6 * best;
    double ga = fa / dot3(Sa + 3, Sa + 3), gb = fb / dot3(Sb + 3, Sb + 3);
    double prev[3] = {Sa[0], Sa[1], Sa[2]};
    const bool hyperbola = c->type == 'h';
    double tt = a + (b - a) * falsi_ratio(ga, gb, true);
    for (int iter = 0; iter < 50; ++iter) {
        double PD[6];
        if (eval_conic_derivs(c, 1, &tt, 0, PD) != 0) return -1;
        if (distance3(PD, prev) < 0.01 * tol) {
            for (int i = 0; i < 3; ++i) foot[i] = PD[i];
            *param = tt;
            *distance = distance3(X, PD);
            return 0;
        }
        const double fv = foot_product(X, PD), dd = dot3(PD + 3, PD + 3);
        const double gv = dd > 0.0 ? fv / dd : 0.0;
        for (int i = 0; i < 3; ++i) prev[i] = PD[i];
        if (fa <= 0.0 || fa * fv < 0.0) {
            b = tt;
            fb = fv;
            gb = gv;
        } else {
            a = tt;
            fa = fv;
            ga = gv;
        }
        if ((std::fabs(fa) < tol && std::fabs(fb) < tol) ||
            (std::fabs(b - a) < tol && std::fabs(ga - gb) < tol))
            tt = 0.5 * (a + b);
        else
            tt = a + (b - a) * falsi_ratio(ga, gb, hyperbola && iter < 10);
        // An ellipse iterate far outside the range has run round the curve:
        // a full ellipse is pulled back a quarter turn outside the bracket,
        // a partial one is searched again over the whole turn about its middle.
        if (c->type == 'e' && (tt < start - 3.14 || tt > end + 3.14)) {
            if (std::fabs(end - start - TWO_PI) < 1e-5) {
                if (fa < 0.0)
                    tt = a - PI / 2;
                else if (fb < 0.0)
                    tt = b + PI / 2;
            } else if (depth == 0) {
                const double m = 0.5 * (start + end);
                return conic_sampled_search(c, X, tol, m - PI, m + PI, 1, foot, param, distance);
            }
        }
    }
    return -1;
}

}  // namespace

// ---- dispatchers ------------------------------------------------------------------------------------

int project_point_to_curve_data(void *curve, int type, const double *point, double tol, double *foot,
                                double *param, double *distance)
{
    if (!curve) return -1;
    switch (type) {
    case GCO_CONIC:
        return project_point_to_conic(static_cast<Gco_conic *>(curve), point, tol, foot, param, distance);
    case GCO_STRING:
        return project_point_to_string(static_cast<Gco_string *>(curve), point, foot, param, distance);
    case GCO_PCURVE:
        return project_point_to_pcurve(static_cast<Gco_pcurve *>(curve), point, tol, foot, param, distance);
    default: return -1;
    }
}

int project_point_to_curve_data_fixed_tol(void *curve, int type, const double *point, double *foot,
                                          double *param, double *distance)
{
    if (!curve) return -1;
    switch (type) {
    case GCO_CONIC:
        return project_point_to_conic_fixed_tol(static_cast<Gco_conic *>(curve), point, foot, param, distance);
    case GCO_STRING:
        return project_point_to_string(static_cast<Gco_string *>(curve), point, foot, param, distance);
    case GCO_PCURVE:
        return project_point_to_pcurve_fixed_tol(static_cast<Gco_pcurve *>(curve), point, foot, param, distance);
    default: return -1;
    }
}

int project_point_to_curve(Gco_data *gco_data, int id, const double *point, double tol, double *foot,
                           double *param, double *distance)
{
    if (!gco_data || id < 0 || !gco_data[id].header || !gco_data[id].entity) return -1;
    return project_point_to_curve_data(gco_data[id].entity, gco_data[id].header->entity_type, point, tol, foot,
                                       param, distance);
}

int project_point_to_curve_fixed_tol(Gco_data *gco_data, int id, const double *point, double *foot,
                                     double *param, double *distance)
{
    if (!gco_data || id < 0 || !gco_data[id].header || !gco_data[id].entity) return -1;
    return project_point_to_curve_data_fixed_tol(gco_data[id].entity, gco_data[id].header->entity_type, point,
                                                 foot, param, distance);
}

void free_curve_data(void **curve, int type)
{
    if (!curve || !*curve) return;
    switch (type) {
    case GCO_CONIC: {
        Gco_conic *c = static_cast<Gco_conic *>(*curve);
        free_conic(&c);
        *curve = nullptr;
        break;
    }
    case GCO_STRING: {
        Gco_string *s = static_cast<Gco_string *>(*curve);
        free_string(&s);
        *curve = nullptr;
        break;
    }
    case GCO_PCURVE: {
        Gco_pcurve *p = static_cast<Gco_pcurve *>(*curve);
        free_pcurve(&p);
        *curve = nullptr;
        break;
    }
    default: break;
    }
}

// ---- conics -----------------------------------------------------------------------------------------------

namespace {

// The conic kinds of the sampled search; arcs go to project_point_to_arc.
int project_point_to_conic_kind(Gco_conic *conic, const double *point, double tol, double *foot, double *param,
                                double *distance)
{
    if (!conic || !finite3(point)) return -1;
    int result = -1;
    switch (conic->type) {
    case 'a': result = project_point_to_arc(conic, point, foot, param, distance); break;
    case 'e':
    case 'h':
    case 'p':
        result = conic_sampled_search(conic, point, tol, conic->start_angle, conic->end_angle, 0, foot, param,
                                      distance);
        break;
    default: return -1;
    }
    // A damaged record can yield a NaN foot; that is no foot.
    if (result == 0 && !(std::isfinite(*param) && finite3(foot))) return -1;
    return result;
}

}  // namespace

int project_point_to_conic(Gco_conic *conic, const double *point, double tol, double *foot, double *param,
                           double *distance)
{
    return project_point_to_conic_sampled(conic, point, tol, foot, param, distance);
}

int project_point_to_conic_sampled(Gco_conic *conic, const double *point, double tol, double *foot, double *param,
                                   double *distance)
{
    return project_point_to_conic_kind(conic, point, tol, foot, param, distance);
}

int project_point_to_conic_fixed_tol(Gco_conic *conic, const double *point, double *foot, double *param,
                                     double *distance)
{
    return project_point_to_conic_sampled(conic, point, foot, param, distance);
}

int project_point_to_conic_sampled(Gco_conic *conic, const double *point, double *foot, double *param,
                                   double *distance)
{
    return project_point_to_conic_kind(conic, point, 1e-6, foot, param, distance);
}

int project_point_to_arc(Gco_conic *conic, const double *point, double *foot, double *param, double *distance)
{
    if (!conic) return -1;
    const double vx = conic->vertex.x, vy = conic->vertex.y, vz = conic->vertex.z;
    const double r = conic->hmajor, s = conic->start_angle, e = conic->end_angle, sweep = e - s;
    double x = 0.0, y = 0.0;
    for (int k = 0; k < 3; ++k) {
        x += point[k] * conic->orient[k][0];
        y += point[k] * conic->orient[k][1];
    }
    double tau = 1e-6;
    if (r > 0.0 && 0.01 * r < tau) tau = 0.01 * r;
    double angle = s;
    if (!(std::fabs(y - vy) < tau && std::fabs(x - vx) < tau)) angle = std::atan2(y - vy, x - vx);
    const double turns = std::trunc(s / TWO_PI);
    const double t = angle - conic->theta + TWO_PI * turns;
    const double rho2 = (x - vx) * (x - vx) + (y - vy) * (y - vy), r2 = r * r;
    const double sigma = arc_range_tolerance(sweep, std::fabs(rho2 - r2) < 0.1 * r2);
    auto in_range = [&](double v) { return s <= v + sigma && v - sigma <= e; };

    // The point's own angle, shifted by whole turns, or the opposite angle.
    double chosen = 0.0;
    bool found = false, opposite = false;
    if (in_range(t)) {
        chosen = t;
        found = true;
    }
    for (int i = 1; i <= 5 && !found; ++i) {
        if (in_range(t + TWO_PI * i)) {
            chosen = t + TWO_PI * i;
            found = true;
        } else if (in_range(t - TWO_PI * i)) {
            chosen = t - TWO_PI * i;
            found = true;
        }
    }
    for (int i = 0; i <= 5 && !found; ++i) {
        if (in_range(t + TWO_PI * i + PI)) {
            chosen = t + TWO_PI * i + PI;
            found = opposite = true;
        } else if (in_range(t - TWO_PI * i - PI)) {
            chosen = t - TWO_PI * i - PI;
            found = opposite = true;
        }
    }
    if (!found) {
        // A point on the circle outside the arc keeps its own angle.
        if (!(std::fabs(rho2 - r2) < 0.01 * r2)) return -1;
        chosen = t < 0.0 ? t + TWO_PI : t;
    }
    const double phi = opposite ? angle + PI : angle;
    conic_local_to_model(conic, vx + r * std::cos(phi), vy + r * std::sin(phi), vz, foot);
    *distance = distance3(foot, point);
    *param = chosen;
    return 0;
}

// ---- strings ----------------------------------------------------------------------------------------------

int project_point_to_string(Gco_string *string, const double *point, double *foot, double *param,
                            double *distance)
{
    if (!string || string->nsections <= 0 || !string->sections || !finite3(point)) return -1;
    const bool single = string->nsections == 1;
    double best = 1e10, prev_c = -1.0;
    int s = 0;
    for (int k = 0; k < string->nsections; ++k) {
        const Gco_string_section &sec = string->sections[k];
        if (!sec.points || sec.npoints < 2) continue;
        for (int j = 1; j < sec.npoints; ++j, ++s) {
            double f[3], c, d;
            project_point_to_line(sec.points + 3 * (j - 1), sec.points + 3 * j, point, 3, f, &c, &d);
            // Accepted on the segment, outside a corner (beyond the previous
            // segment and before this one), or on the extension of the ends
            // of a string of one section.
            const bool accepted = (c >= 0.0 && c <= 1.0) || (c <= 0.0 && prev_c > 0.0) ||
                                  (single && j == 1 && c < 0.0) || (single && j == sec.npoints - 1 && c > 1.0);
            if (d < best && accepted) {
                best = d;
                *param = s + c;
                *distance = d;
                for (int i = 0; i < 3; ++i) foot[i] = f[i];
            }
            prev_c = c;
        }
    }
    return best < 9e9 ? 0 : -1;
}

int project_point_to_string_ext(Gco_string *string, const double *point, double *foot, double *param,
                                double *distance)
{
    return project_point_to_string(string, point, foot, param, distance);
}
