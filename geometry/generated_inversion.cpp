// Point inversion on the surfaces generated from curves: surfaces of
// revolution (a start value from a cached table of circles, a Newton step
// that turns about the axis, wrap-around and pole crossing, a retry at the
// ends of a knot span and a fallback search), tabulated cylinders (a cached
// table of generator points, a stop at a knot line) and ruled surfaces (a
// start value from the rulings and generators). Each has its driver here,
// called by project_point_to_surface.
#include "geometry/surface_query.h"

#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/convert.h"
#include "geometry/curve_query.h"
#include "geometry/curves.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query_internal.h"
#include "gco/vector.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

#include <climits>
#include <cmath>
#include <cstdlib>

using namespace surface_query;

namespace {

// Pole codes combine the two ends: 1 is the low end, 2 the high end and 3 both, so a code of 3
// answers true to both tests.
inline bool low_pole(int code) { return code == 1 || code == 3; }
inline bool high_pole(int code) { return code == 2 || code == 3; }

// Reversal damping shared by the generated surfaces' step application: a
// step that turns back on the previous one is shortened.
void damp_reversal(double *du, double *dv, double pu, double pv, double min_previous)
{
    // g is the new step's dot product with the previous one and c the previous step's squared
    // length. With a previous step of (1, 0), a du of -2 gives h = 0.25 and becomes -0.5, -0.7 is
    // halved to -0.35, and -0.3 is scaled by 0.8 to -0.24. However long the reversed step is, it
    // goes back by at most half the previous one.
    const double g = *du * pu + *dv * pv, c = pu * pu + pv * pv;
    // The callers start with a previous step of zero, so c is 0 and the first step passes
    // undamped. The threshold also keeps tiny previous steps from choking the next one.
    if (g < 0.0 && c > min_previous) {
        const double h = g < -c ? -0.5 * c / g : (g < -0.5 * c ? 0.5 : 0.8);
        *du *= h;
        *dv *= h;
    }
}

const Gco_pcurve *generator_pcurve(const Gco_generator *g)
{
    return (g && g->gen_type == GCO_PCURVE && g->curve) ? static_cast<const Gco_pcurve *>(g->curve) : nullptr;
}

// Stored knots of a pcurve generator, or null. 's' and 'z' curves carry the
// uniform knots they are made with, which are their parameters, so their
// spans, windows and wraps follow the same rules as an 'n' curve's.
const double *pcurve_knots(const Gco_pcurve *pc)
{
    // A non-null result guarantees degree + npoints - 1 stored knots with npoints above degree.
    // The span and step code indexes the array on that promise, so null must be tested before any
    // knot is read.
    return (pc && (pc->type == 'n' || pc->type == 's' || pc->type == 'z') && pc->knots && pc->degree >= 1 &&
            pc->npoints > pc->degree)
               ? pc->knots
               : nullptr;
}

// Span index of a pcurve generator at u: the index before the first knot
// from position degree on that exceeds u - 1e-7 range, none_value when none
// does. *end_knot gets the end knot that u lies within snap of, if any.
int generator_span(const Gco_pcurve *pc, double u, int none_value, double snap, const double **end_knot)
{
    // For a cubic with 5 points and knots 0 0 0 1 2 2 2, the search starts at index 3: u = 0.5
    // gives span 2 and u = 1.5 gives span 3. A u on the inner knot 1 stays in span 2, the span
    // below it, because of the slack e.
    const double *K = pcurve_knots(pc);
    *end_knot = nullptr;
    // Without usable knots the span is -1, which the step and retry code reads as no span to limit
    // or retry in.
    if (!K) return -1;
    const int k = pc->degree + pc->npoints - 1;
    const double range = K[k - 1] - K[0];
    const double e = 1e-7 * range;
    int span = none_value;
    for (int j = pc->degree; j <= k - 1; ++j)
        if (K[j] > u - e) {
            span = j - 1;
            break;
        }
    if (std::fabs(u - K[0]) < snap * range) *end_knot = &K[0];
    else if (std::fabs(u - K[k - 1]) < snap * range) *end_knot = &K[k - 1];
    return span;
}

// The frame's point moved along Su by (u - knot): the generator is taken
// through its end knot on the tangent line.
void shift_to_end_knot(double *frame, double u, const double *knot)
{
    if (!knot) return;
    for (int c = 0; c < 3; ++c) frame[c] += (u - *knot) * frame[3 + c];
}

// The middle of the generator's range as the surface's u domain and pole
// tests use it (for an 's' or 'z' pcurve 0 .. npoints - degree, for an
// untrimmed 'n' one up to its knot at npoints - 1), so that a start the
// search could not give lies in the middle of the domain the iteration
// works in.
double generator_middle(const Gco_generator *g)
{
    double lo, hi;
    get_generator_range(g, &lo, &hi);
    return 0.5 * (lo + hi);
}

// Range over which a generator's curve maps the normalised parameters 0 .. 1:
// conic angles, a string's first section 0 .. npoints - 1, a pcurve's trim
// extents or knot range (0 .. 1 for an untrimmed Bezier). False for other types.
// A string counts in segments here, not 0 .. 1 as get_generator_extents
// reports it: its evaluators and project_point_to_string give parameters in
// segments, and the range 0 .. 1 would scale a polyline's derivative and
// start value by the wrong factor, npoints - 1.
bool generator_normalised_range(const Gco_generator *g, double *lo, double *hi)
{
    if (!g || !g->curve) return false;
    switch (g->gen_type) {
    case GCO_CONIC: {
        const Gco_conic *c = static_cast<const Gco_conic *>(g->curve);
        *lo = c->start_angle;
        *hi = c->end_angle;
        return true;
    }
    case GCO_STRING: {
        const Gco_string *s = static_cast<const Gco_string *>(g->curve);
        *lo = 0.0;
        *hi = (s->nsections > 0 && s->sections) ? s->sections[0].npoints - 1 : 1.0;
        return true;
    }
    case GCO_PCURVE: {
        const Gco_pcurve *pc = static_cast<const Gco_pcurve *>(g->curve);
        // The trim extents must be tested before the knots, since a trimmed curve still carries
        // its full knot range. In the last branch the range counts spans: a cubic with 7 points
        // runs 0 to 4.
        if (pc->trim == 1) {
            *lo = pc->extents[0];
            *hi = pc->extents[1];
        } else if (pc->type == 'n' && pc->knots) {
            *lo = pc->knots[0];
            *hi = pc->knots[pc->degree + pc->npoints - 2];
        } else if (pc->type == 'z') {
            *lo = 0.0;
            *hi = 1.0;
        } else {
            *lo = 0.0;
            *hi = pc->npoints - pc->degree;
        }
        return true;
    }
    default: return false;
    }
}

}  // namespace

// Feeds the two-point projection with the line's point and that point moved by the direction, so
// line_dir sets the second point and need not be a unit vector. With dim 2 the third coordinates
// of the line are not read here.
void project_point_to_line_dir(const double *line_point, const double *line_dir, const double *point, int dim,
                               double *foot, double *t, double *distance)
{
    const double b[3] = {line_point[0] + line_dir[0], line_point[1] + line_dir[1],
                         dim > 2 ? line_point[2] + line_dir[2] : 0.0};
    project_point_to_line(line_point, b, point, dim, foot, t, distance);
}

// ---- surfaces of revolution: evaluation -----------------------------------------------------------

int eval_srevolution_uv_derivs(const double *uv, Gco_srevolution *sr, double *frame, int *span)
{
    const double *A0, *A1;
    if (!string_two_points(sr->axis, &A0, &A1)) {
        print_screen_message("  Srev evaluation - unsupported axis definition\n");
        return -1;
    }
    // frame holds nine doubles: the point, then the derivatives by u and by v. The Newton,
    // fallback and retry code reads it at offsets 0, 3 and 6.
    if (eval_srevolution_derivs(sr, 1, uv, frame) != 0) return -1;
    const double *end_knot = nullptr;
    const Gco_pcurve *pc = generator_pcurve(sr->generator);
    if (pc) {
        // span is written only for a pcurve generator. For conics and strings it keeps the
        // caller's value, which the drivers set to -1 beforehand.
        const int k = pc->degree + pc->npoints - 1;
        *span = generator_span(pc, uv[0], k - 2, 1e-10, &end_knot);
        shift_to_end_knot(frame, uv[0], end_knot);
    }
    return 0;
}

// ---- surfaces of revolution: the segment table and start values ------------------------------------

int intersect_axis_and_generator_line(const Gco_string *axis, const Gco_string *generator, double *on_axis,
                                      double *on_generator, double *point)
{
    // Both must be single lines; the line reader reports one of no length.
    double axis_ends[6], generator_ends[6], unit[3];
    if (get_string_line(axis, axis_ends, unit) != 0 || get_string_line(generator, generator_ends, unit) != 0)
        return -1;
    const double *A0 = axis_ends, *A1 = axis_ends + 3, *G0 = generator_ends, *G1 = generator_ends + 3;
    double da[3], dg[3];
    sub3(A1, A0, da);
    sub3(G1, G0, dg);
    double ta, tg;
    // Skew lines also give 1 here, with a point on the axis closest to the generator, so success
    // does not prove that the lines meet.
    if (intersect_lines(A0, da, G0, dg, &ta, &tg, point) != 1) return -1;
    // Distances from each start to the crossing relative to the line's length.
    const double la = std::sqrt(dot3(da, da)), lg = std::sqrt(dot3(dg, dg));
    // Both results are unsigned multiples of the line's length: 0 at its start, 1 at its end. A
    // crossing before the start therefore also comes out positive. The callers compare
    // on_generator with narrow bands next to 0 and 1 to detect a pole at an end.
    const double ra = std::sqrt(dist2(point, A0)), rg = std::sqrt(dist2(point, G0));
    *on_axis = la > 0.0 ? ra / la : ra;
    *on_generator = lg > 0.0 ? rg / lg : rg;
    return 0;
}

// Builds the cached start table: parameters spread along the generator, with the circle that the
// generator's point sweeps at each one. estimate_srevolution_uv builds it when it is null and
// otherwise uses it unchecked, so whatever changes the generator, axis or angle range must drop
// the table. The old table is freed before anything can fail, so -1 leaves no stale data in use.
int make_srevolution_segment_data(Gco_srevolution *sr)
{
    free_srevolution_segment_data(&sr->segment_data);
    const Gco_generator *g = sr->generator;
    if (!g || !g->curve) return -1;
    int n;
    double lower, upper;
    switch (g->gen_type) {
    case GCO_CONIC: {
        const Gco_conic *c = static_cast<const Gco_conic *>(g->curve);
        // About one interval per unit of the conic's parameter, so a full turn gets about seven
        // intervals.
        n = clamped_int(1.0 + c->end_angle - c->start_angle, INT_MIN, INT_MAX);
        // The table stops 0.1 % short of both ends, so a generator that ends on the axis does not
        // give a circle of radius zero there. The pcurve case does the same.
        lower = 0.999 * c->start_angle + 0.001 * c->end_angle;
        upper = 0.001 * c->start_angle + 0.999 * c->end_angle;
        break;
    }
    case GCO_STRING:
        // Three steps of 0.998 give the parameters -0.997, 0.001, 0.999 and 1.997. The table thus
        // covers the line itself and about one length beyond either end, and avoids the ends 0 and
        // 1 exactly.
        n = 3;
        lower = -0.997;
        upper = 1.997;
        break;
    case GCO_PCURVE: {
        const Gco_pcurve *pc = static_cast<const Gco_pcurve *>(g->curve);
        n = pc->npoints - 1;
        double s, e;
        get_generator_range(g, &s, &e);
        lower = s + 0.001 * (e - s);
        upper = s + 0.999 * (e - s);
        break;
    }
    default: return -1;
    }
    // Rejects a generator with too few points or a decreasing range, which would leave no interval
    // to divide by, and bounds the size of the table.
    if (n < 1 || n > 100000) return -1;
    // A line generator that starts or ends on the axis: keep the table off the pole.
    bool raise = false, lower_end = false;
    double b = 0.0;
    if (g->gen_type == GCO_STRING) {
        double on_axis, point[3];
        if (intersect_axis_and_generator_line(sr->axis, static_cast<const Gco_string *>(g->curve), &on_axis, &b,
                                              point) == 0) {
            // With the pole at the start, b = 0 raises lower from -0.997 to 0.0001, and the four
            // parameters become about 0.0001, 0.632, 1.265 and 1.997. All circles then lie on one
            // side of the axis. A pole at the end lowers upper to 0.9999 in the same way.
            if (b < 1e-4) {
                raise = true;
                if (b + 1e-4 > lower) lower = b + 1e-4;
            } else if (b > 0.9999) {
                lower_end = true;
                if (b - 1e-4 < upper) upper = b - 1e-4;
            }
        }
    }
    Gco_srevolution_segment_data *sd =
        static_cast<Gco_srevolution_segment_data *>(std::calloc(1, sizeof(Gco_srevolution_segment_data)));
    if (!sd) return -1;
    // The table is attached to the surface before it is filled, so every failure below can release
    // it through the same pointer.
    sr->segment_data = sd;
    sd->count = n + 1;
    sd->params = static_cast<double *>(std::malloc(sizeof(double) * (n + 1)));
    // Zeroed, so slots not yet filled are null and not indeterminate when a failing circle makes
    // the half-built table be freed.
    sd->circles = static_cast<Gco_conic **>(std::calloc(n + 1, sizeof(Gco_conic *)));
    if (!sd->params || !sd->circles) {
        free_srevolution_segment_data(&sr->segment_data);
        return -1;
    }
    double t = lower;
    for (int i = 0; i <= n; ++i) {
        double p = t;
        if (i > 0 && raise && p < b + 1e-4) p = b + 1e-4 + 0.001;
        // The parameters are summed step by step, so rounding can carry the last one just past b -
        // 1e-4. It is then set 0.001 further inside: with b = 1 it becomes 0.9989 where 0.9999 was
        // meant.
        if (i > 0 && lower_end && p > b - 1e-4) p = b - 1e-4 - 0.001;
        sd->params[i] = p;
        t += (upper - lower) / n;
    }
    for (int i = 0; i <= n; ++i) {
        int type = 0;
        void *curve = nullptr;
        // Direction 1 fixes u and must yield a conic, the circle through that generator point. A
        // curve of any other type is freed here with its own type code, since it never enters the
        // table.
        if (get_srevolution_iso_curve(sr, 1, sd->params[i], 0, &type, &curve) != 0 || type != GCO_CONIC) {
            if (curve) free_curve_data(&curve, type);
            free_srevolution_segment_data(&sr->segment_data);
            return -1;
        }
        sd->circles[i] = static_cast<Gco_conic *>(curve);
    }
    return 0;
}

namespace {

// The foot of P on the generator turned to the angle v; false when the
// curve or the projection fails.
bool project_on_turned_generator(Gco_srevolution *sr, double v, const double *P, double tol, double *t, double *dist)
{
    // Direction 2 fixes v and yields the generator in its turned position. The curve is a
    // temporary owned here, freed whether or not the projection succeeds. The parameter t of the
    // foot serves the callers directly as u.
    int type = 0;
    void *curve = nullptr;
    if (get_srevolution_iso_curve(sr, 2, v, 0, &type, &curve) != 0) return false;
    double foot[3];
    const bool ok = project_point_to_curve_data(curve, type, P, tol, foot, t, dist) == 0;
    free_curve_data(&curve, type);
    return ok;
}

// Half a turn away, towards the middle of the range, so on a full turn the result stays inside:
// for 0 to 2 pi, 4 becomes 0.86 and 1 becomes 4.14. On a partial turn it may fall outside lo to
// hi.
double opposite_angle(double v, double lo, double hi) { return v > 0.5 * (lo + hi) ? v - PI : v + PI; }

}  // namespace

// Start value for a straight generator, without searching the table. u comes from the height of P
// along the axis, v from the angle about it. It returns -1 when the generator is not a single
// line, is square to the axis, or when P lies on the axis in the equal-frame case;
// estimate_srevolution_uv then searches the circles.
int estimate_srevolution_uv_line_generator(const double *P, Gco_srevolution *sr, double *uv)
{
    const Gco_generator *g = sr->generator;
    const double *A0, *A1, *G0, *G1;
    if (!g || g->gen_type != GCO_STRING || !string_two_points(static_cast<const Gco_string *>(g->curve), &G0, &G1) ||
        !string_two_points(sr->axis, &A0, &A1))
        return -1;
    double foot[3], tP, t0, t1, d;
    project_point_to_line(A0, A1, P, 3, foot, &tP, &d);
    project_point_to_line(A0, A1, G0, 3, foot, &t0, &d);
    project_point_to_line(A0, A1, G1, 3, foot, &t1, &d);
    if (std::fabs(t0 - t1) < 1e-5) return -1;   // a generator square to the axis
    // Linear in the heights on the axis: with the generator's ends at heights 2 and 6 and P at 3,
    // u is 0.25. It is not limited to 0 to 1, so P beyond an end gives a u beyond it.
    const double u = (tP - t0) / (t1 - t0);
    const Gco_srevolution_segment_data *sd = sr->segment_data;
    if (sd && sd->count > 1 && sd->circles[0] && sd->circles[sd->count - 1] &&
        dot3(sd->circles[0]->orient[0], sd->circles[sd->count - 1]->orient[0]) > 0.9999999) {
        // The circles are equally oriented: the angle of P about the axis in
        // the first circle's frame.
        double F[3], t;
        project_point_to_line(A0, A1, P, 3, F, &t, &d);
        const double(*o)[3] = sd->circles[0]->orient;
        // The circle's x and y axes are the columns of its orient matrix, hence the indices
        // running down the rows.
        const double x[3] = {o[0][0], o[1][0], o[2][0]}, y[3] = {o[0][1], o[1][1], o[2][1]};
        double dv[3];
        sub3(P, F, dv);
        double px = dot3(dv, x), py = dot3(dv, y);
        if (std::fabs(px) < 1e-7 && std::fabs(py) < 1e-7) return -1;   // P on the axis
        double G[3], gf[3];
        for (int c = 0; c < 3; ++c) G[c] = G0[c] + u * (G1[c] - G0[c]);
        sub3(G, F, gf);
        // If the generator's point at u lies on the negative x side, angle 0 of the surface points
        // the other way there. Negating both components turns the angle by half a turn: (0, 1) at
        // pi/2 becomes (0, -1) at -pi/2.
        if (dot3(gf, x) < 0.0) {
            px = -px;
            py = -py;
        }
        uv[0] = u;
        // atan2 gives an angle between -pi and pi, which need not lie in the surface's range.
        // normal_project_srevolution brings v into range at its end.
        uv[1] = std::atan2(py, px);
        return 0;
    }
    int type = 0;
    void *curve = nullptr;
    if (get_srevolution_iso_curve(sr, 1, u, 0, &type, &curve) != 0) return -1;
    if (type != GCO_CONIC) {
        free_curve_data(&curve, type);
        return -1;
    }
    Gco_conic *circle = static_cast<Gco_conic *>(curve);
    // The frames differ, so the angle is read from the actual circle at u. If P is not on that
    // circle within 1e-4, u is refined on the generator turned to that angle and then on the
    // opposite one. A refinement is kept only when it is nearer than the best so far.
    double cf[3], v, cd;
    const int status = project_point_to_conic_sampled(circle, P, cf, &v, &cd);
    free_conic(&circle);
    if (status != 0) return -1;
    uv[0] = u;
    uv[1] = v;
    if (cd < 1e-4) return 0;
    double best = cd, t, dd;
    if (project_on_turned_generator(sr, v, P, 1e-6, &t, &dd) && dd < best) {
        best = dd;
        uv[0] = t;
    }
    const double v2 = opposite_angle(v, sr->start_angle, sr->end_angle);
    if (project_on_turned_generator(sr, v2, P, 1e-6, &t, &dd) && dd < best) {
        uv[0] = t;
        uv[1] = v2;
    }
    return 0;
}

// Finds a start value in stages: the direct answer for a line generator, else the nearest circle
// of the table, then the foot on the generator turned to that circle's angle, then the foot on the
// generator half a turn away. On -1 the driver starts from the middle of the domain.
int estimate_srevolution_uv(const double *P, Gco_srevolution *sr, double *uv)
{
    if (!sr->segment_data && make_srevolution_segment_data(sr) != 0) return -1;
    const Gco_srevolution_segment_data *sd = sr->segment_data;
    const Gco_generator *g = sr->generator;
    double best = 1e6;
    int pole_side = 0;   // 1: keep u above b (pole at the start), 2: below b (at the end)
    double b = 0.0;
    if (g->gen_type == GCO_STRING) {
        if (estimate_srevolution_uv_line_generator(P, sr, uv) == 0) return 0;
        double on_axis, point[3];
        if (intersect_axis_and_generator_line(sr->axis, static_cast<const Gco_string *>(g->curve), &on_axis, &b,
                                              point) == 0) {
            if (b < 1e-4) pole_side = 1;
            else if (b > 1.0 - 1e-4) pole_side = 2;
        }
    }
    // Where a line generator ends on the axis, a foot beyond that end lies on the mirrored half of
    // the line. This test keeps such values out of the refined start.
    auto allowed = [&](double u) { return pole_side == 0 || (pole_side == 1 ? u > b : u < b); };
    for (int i = 0; i < sd->count; ++i) {
        double foot[3], t, d;
        if (project_point_to_conic_sampled(sd->circles[i], P, foot, &t, &d) != 0) return -1;
        if (d < best) {
            best = d;
            uv[0] = sd->params[i];
            uv[1] = t;
        }
    }
    int result = best < 1e6 ? 0 : -1;
    double t, d;
    // A failed refinement is no failure of the estimate: the nearest circle already gave a usable
    // uv.
    if (!project_on_turned_generator(sr, uv[1], P, 1e-4, &t, &d)) return result;
    if (d < best && allowed(t)) {
        best = d;
        uv[0] = t;
        result = 0;
    }
    // The other half of the turn.
    const double v2 = opposite_angle(uv[1], sr->start_angle, sr->end_angle);
    if (project_on_turned_generator(sr, v2, P, 1e-4, &t, &d) && d < best && allowed(t)) {
        bool take = false;
        const double u = uv[0];
        if (g->gen_type == GCO_CONIC) {
            const Gco_conic *c = static_cast<const Gco_conic *>(g->curve);
            const double a0 = c->start_angle, a1 = c->end_angle;
            const bool cand_in = a0 <= t && t <= a1, cur_in = a0 <= u && u <= a1;
            auto end_gap = [a0, a1](double x) { return std::fmin(std::fabs(x - a0), std::fabs(x - a1)); };
            // Being nearer is not enough for a conic. A candidate inside the range replaces a
            // current value outside it; if neither is inside, one below the range is taken when it
            // is closer to an end. For a range 0 to 1, -0.1 replaces 1.3, as the gaps are 0.1 and
            // 0.3.
            take = (d > 1e-5 * best && cand_in) || (cand_in && !cur_in) ||
                   (t <= a1 && !cur_in && end_gap(t) < end_gap(u));
        } else if (g->gen_type == GCO_PCURVE) {
            double e0, e1;
            get_generator_range(g, &e0, &e1);
            // A pcurve candidate must lie in the generator's range, so a foot on an extension
            // cannot displace the start already found.
            take = e0 <= t && t <= e1;
        } else {
            take = true;
        }
        if (take) {
            best = d;
            uv[0] = t;
            uv[1] = v2;
        }
    }
    return best < 1e6 ? 0 : -1;
}

// ---- surfaces of revolution: steps ----------------------------------------------------------------------

int compute_srevolution_newton_step(const double *P, const double *frame, const double *A0, const double *a,
                                    double *du, double *dv, double *s, int *flag)
{
    // When Su and Sv are perpendicular, the two parameters separate: du is the projection on the
    // generator's tangent and dv a true angle about the axis. Otherwise the general surface step
    // couples them. The axis direction a must be a unit vector, and s is the step length in model
    // units that the driver tests against its tolerance.
    const double *S = frame, *Su = frame + 3, *Sv = frame + 6;
    const double uv_dot = dot3(Su, Sv);
    if (uv_dot * uv_dot > 1e-14) return compute_surface_newton_step(P, frame, du, dv, s, flag);
    *flag = 0;
    double d[3];
    sub3(P, S, d);
    const double su2 = dot3(Su, Su), sv2 = dot3(Sv, Sv);
    *du = su2 > 1e-14 ? dot3(Su, d) / su2 : 0.0;
    const double svd = dot3(Sv, d);
    // Sv . d is zero when P lies in the plane of the axis and the foot, also when it is on the far
    // side of the axis. dv is then 0 although half a turn may be nearer, which is why the driver
    // checks the opposite half after converging.
    if (svd * svd > 1e-29) {
        // The angle about the axis from the foot's radial direction to P's.
        double w[3], RS[3], axR[3], pa[3];
        sub3(S, A0, w);
        const double t = dot3(w, a);
        for (int c = 0; c < 3; ++c) RS[c] = w[c] - t * a[c];
        cross3(a, RS, axR);
        sub3(P, A0, pa);
        // RS and axR are square to the axis and equally long, so the height of P drops out and the
        // ratio y / x is the true tangent. For P a quarter turn from S at radius 1, the linear
        // step Sv . d / Sv . Sv would give 1; atan2 gives 1.57 and lands at once.
        const double x = dot3(pa, RS), y = dot3(pa, axR);
        *dv = (x == 0.0 && y == 0.0) ? 0.0 : std::atan2(y, x);
        *s = std::sqrt(*du * *du * su2 + *dv * *dv * sv2);
    } else {
        *dv = 0.0;
        *s = std::fabs(*du) * std::sqrt(su2);
    }
    return 0;
}

// Applies one step to uv in a fixed order: damping, limits and wrap in u, wrap in v, then
// reflection at a pole. The pole test must come last, as it needs the u that is left after the
// limits. uclosed and vclosed of 0 switch the wraps off, as srevolution_fallback_search does.
int apply_srevolution_newton_step(double *uv, double du, double dv, double du_prev, double dv_prev, int uclosed,
                                  int vclosed, int pole_flags, const double *domain, int span, Gco_srevolution *sr)
{
    damp_reversal(&du, &dv, du_prev, dv_prev, 1e-10);
    double u = uv[0] + du, v = uv[1] + dv;
    const Gco_generator *g = sr->generator;
    if (g && g->gen_type == GCO_CONIC && uclosed == 1) {
        const Gco_conic *c = static_cast<const Gco_conic *>(g->curve);
        if (u > c->end_angle) u = c->start_angle;
        else if (u < c->start_angle) u = c->end_angle;
    }
    const Gco_pcurve *pc = generator_pcurve(g);
    const double *K = pcurve_knots(pc);
    if (K) {
        const int p = pc->degree, n = pc->npoints, m = p + n - 1;
        const double first = K[0], last = K[m - 1], r = last - first;
        const int i = span;
        // The derivatives describe the current span, so a step may reach only a little beyond
        // nearby knots. With degree 2, span 4 and knots equal to their indices, u is held between
        // 2.99 and 6.01, 1 % into the span beyond knot 3 or 6. The index tests keep the reads
        // inside the array and leave the end spans open outwards.
        if (i >= 0 && i < n - 2 && i + p + 1 < m && u > 0.99 * K[i + p] + 0.01 * K[i + p + 1]) {
            u = 0.99 * K[i + p] + 0.01 * K[i + p + 1];
        } else if (i >= p && i - p + 1 < m && u < 0.99 * K[i - p + 1] + 0.01 * K[i - p]) {
            u = 0.99 * K[i - p + 1] + 0.01 * K[i - p];
        }
        // A closed curve continues from its other end. An open one may run past the end, since
        // feet on the extension are allowed, but a large step is held to 0.9 of the range beyond
        // it: on knots 0 to 10, a step of 12 from 8 ends at 19.
        if (u > last) {
            if (uclosed == 1) u = first;
            else if (du > 0.1 * r && u > last + 0.9 * r) u = last + 0.9 * r;
        } else if (u < first) {
            if (uclosed == 1) u = last;
            else if (du < -0.1 * r && u < first - 0.9 * r) u = first - 0.9 * r;
        }
    }
    if (vclosed == 1) {
        // A step that crosses the seam from inside lands exactly on its other side, so the next
        // evaluation starts at the seam. From a v already at or past the end, a whole turn is
        // taken off instead.
        if (v > sr->end_angle) v = uv[1] < sr->end_angle ? sr->start_angle : v - TWO_PI;
        else if (v < sr->start_angle) v = uv[1] > sr->start_angle ? sr->end_angle : v + TWO_PI;
    }
    // Crossing a pole: through the axis to the other half of the turn. A
    // line generator slanted to the axis has no such crossing (its end on
    // the axis is a cone's apex).
    bool crossing = true;
    const double *G0, *G1, *A0, *A1;
    if (g && g->gen_type == GCO_STRING && string_two_points(static_cast<const Gco_string *>(g->curve), &G0, &G1) &&
        string_two_points(sr->axis, &A0, &A1)) {
        double ga[3], gg[3];
        sub3(A1, A0, ga);
        sub3(G1, G0, gg);
        // 0.01 is the cosine between the two directions, so only a line within about 0.6 degrees
        // of square to the axis, which sweeps a flat disc, keeps the crossing.
        if (vec3_make_unit(ga) == 0 && vec3_make_unit(gg) == 0 && std::fabs(dot3(ga, gg)) >= 0.01) crossing = false;
    }
    if (crossing) {
        const double vmid = 0.5 * (domain[1] + domain[3]);
        // Reflects u at the pole and turns v by half a turn, which names the same side of the
        // surface with valid parameters: with the pole at u = 0 and v from 0 to 2 pi, (-0.2, 1)
        // becomes (0.2, 4.14).
        if (low_pole(pole_flags) && u < domain[0]) {
            u = 2.0 * domain[0] - u;
            v = v < vmid ? v + PI : v - PI;
        } else if (high_pole(pole_flags) && u > domain[2]) {
            u = 2.0 * domain[2] - u;
            v = v < vmid ? v + PI : v - PI;
        }
    }
    uv[0] = u;
    uv[1] = v;
    return 0;
}

// Second chance for a stalled iteration: compares the current foot with the surface at both ends
// of the knot span, at the same v. If one end is strictly nearer than the other and than the
// current foot, u and frame move there together. Otherwise it returns -1 and leaves both as they
// were.
int retry_srevolution_at_span_ends(Gco_srevolution *sr, double *uv, const double *P, double *frame, int span)
{
    const Gco_pcurve *pc = generator_pcurve(sr->generator);
    const double *K = pcurve_knots(pc);
    if (!K || span < 0 || span + 1 >= pc->degree + pc->npoints - 1) return -1;
    double f1[9], f2[9];
    int s1 = span, s2 = span;
    const double uv1[2] = {K[span], uv[1]}, uv2[2] = {K[span + 1], uv[1]};
    if (eval_srevolution_uv_derivs(uv1, sr, f1, &s1) != 0 || eval_srevolution_uv_derivs(uv2, sr, f2, &s2) != 0)
        return -1;
    const double d0 = dist2(P, frame), d1 = dist2(P, f1), d2 = dist2(P, f2);
    const double *take = nullptr;
    if (d2 > d1 && d1 < d0) {
        take = f1;
        uv[0] = uv1[0];
    } else if (d2 < d1 && d2 < d0) {
        take = f2;
        uv[0] = uv2[0];
    } else {
        return -1;
    }
    for (int i = 0; i < 9; ++i) frame[i] = take[i];
    return 0;
}

int compute_srevolution_fallback_step(const double *P, const double *frame, Gco_srevolution *sr, double *du,
                                      double *dv, double *s)
{
    const double *S = frame, *Su = frame + 3;
    double d[3];
    sub3(P, S, d);
    const double su2 = dot3(Su, Su);
    *du = su2 > 1e-22 ? dot3(d, Su) / su2 : 0.0;
    const double q = *du * *du * su2, dd = dot3(d, d);
    // Compares the squared distance to P with the squared length of the u step. If the step covers
    // little of the distance, P lies mostly off the tangent and du is less reliable: with dd = 4
    // and q = 1 it is halved, above ten times q it is quartered.
    if (dd > 10.0 * q) *du *= 0.25;
    else if (dd > 2.0 * q) *du *= 0.5;
    const double *A0, *A1;
    if (!string_two_points(sr->axis, &A0, &A1)) return -1;
    double axis[3];
    sub3(A1, A0, axis);
    double FP[3], FS[3], tp, ts, rP, rS;
    project_point_to_line_dir(A0, axis, P, 3, FP, &tp, &rP);
    project_point_to_line_dir(A0, axis, S, 3, FS, &ts, &rS);
    *dv = 0.0;
    double pp[3], ss[3];
    sub3(P, FP, pp);
    sub3(S, FS, ss);
    const double c = dot3(pp, ss);
    // The strict comparison keeps the argument of acos inside -1 to 1 despite rounding. If either
    // radius vanishes, or the two directions are parallel, there is no turn to determine and dv
    // stays 0.
    if (rP > 1e-11 && rS > 1e-11 && std::fabs(c) < rP * rS) {
        *dv = std::acos(c / (rP * rS));
        double n[3];
        cross3(pp, ss, n);
        // acos has no sign. pp x ss along the axis means that S is ahead of P in the positive
        // turning sense, so the step must go back.
        if (dot3(n, axis) > 0.0) *dv = -*dv;
    }
    const double r = std::fmin(rP, rS);
    *s = std::sqrt(*du * *du * su2 + r * r * *dv * *dv);
    return 0;
}

// Slower search used when the Newton iteration and the span retry have failed. It continues from
// the uv it is given and fills frame and uv together. It returns -1 when 100 evaluations do not
// bring the step below tol.
int srevolution_fallback_search(const double *P, Gco_srevolution *sr, double tol, double *frame, double *uv)
{
    int ucode = 0, vcode = 0;
    double domain[4];
    check_srevolution_degenerate(sr, 0.001, &ucode, &vcode, domain);
    double s = 2.0 * tol, pdu = 0.0, pdv = 0.0;
    int span = -1;
    for (int it = 0; it < 100; ++it) {
        if (eval_srevolution_uv_derivs(uv, sr, frame, &span) != 0) return -1;
        // The test follows the evaluation, so on success frame belongs to the final uv. s starts
        // at twice tol so that the given start is not accepted without a step.
        if (s < tol) return 0;
        double du, dv;
        if (compute_srevolution_fallback_step(P, frame, sr, &du, &dv, &s) != 0) return -1;
        // Steps are halved from iteration 26 and cut to a tenth from iteration 76, which settles a
        // search that swings to and fro. s keeps the length from before this scaling, so the
        // shortening itself cannot fake convergence.
        if (it > 75) {
            du *= 0.1;
            dv *= 0.1;
        } else if (it > 25) {
            du *= 0.5;
            dv *= 0.5;
        }
        apply_srevolution_newton_step(uv, du, dv, pdu, pdv, 0, 0, ucode, domain, span, sr);
        pdu = du;
        pdv = dv;
    }
    return -1;
}

// ---- surfaces of revolution: the driver -----------------------------------------------------------------

int normal_project_srevolution(const double *P, Gco_srevolution *sr, double tol, int start, int closure,
                               double *out, double *uv)
{
    if (!sr || !finite3(P)) return -1;
    // With start 1 the caller's uv is the start and must be set. Otherwise it is output only, and
    // a failed estimate falls back on the middle of both ranges.
    if (start != 1 && estimate_srevolution_uv(P, sr, uv) != 0) {
        uv[0] = generator_middle(sr->generator);
        uv[1] = 0.5 * (sr->start_angle + sr->end_angle);
    }
    int uclosed = 0, vclosed = 0, ucode = 0, vcode = 0;
    double domain[4];
    if (closure == 1) check_srevolution_closed(sr, &uclosed, &vclosed, domain);
    check_srevolution_degenerate(sr, 0.001, &ucode, &vcode, domain);
    const double *A0, *A1;
    if (!string_two_points(sr->axis, &A0, &A1)) return -1;
    double a[3];
    sub3(A1, A0, a);
    if (vec3_make_unit(a) != 0) return -1;
    auto near_pole = [&](double u, double gap) {
        return (low_pole(ucode) && std::fabs(u - domain[0]) < gap) || (high_pole(ucode) && std::fabs(u - domain[2]) < gap);
    };
    const double vrange = domain[3] - domain[1];
    int result = -1, span = -1;
    for (int pass = 0; pass < 2; ++pass) {
        bool converged = false;
        // Each pass starts unconverged: the second starts on the opposite
        // half of the turn, a point only as near as the first foot and not
        // yet a foot itself, so it is iterated rather than taken as found.
        double dist = 2.0 * tol, pdu = 0.0, pdv = 0.0;
        // j is the number of opening iterations in which a large turn suppresses the u step. A u
        // step measured at the wrong angle would aim along the wrong generator position. If one of
        // the first two steps did not land near v + dv, through damping, a wrap or a pole, j grows
        // and the turn gets another iteration.
        int j = 1;
        for (int it = 0; it < 100; ++it) {
            if (eval_srevolution_uv_derivs(uv, sr, out, &span) != 0) break;
            if (dist < tol) {
                converged = true;
                break;
            }
            double du, dv;
            int flag;
            if (compute_srevolution_newton_step(P, out, A0, a, &du, &dv, &dist, &flag) != 0) break;
            if (it < j && std::fabs(dv) > 0.05) {
                du = 0.0;   // the first steps only turn
            } else if (pass == 0 && ucode != 0 && near_pole(uv[0], 0.001) && dv < 1e-7) {
                // Stuck at a pole: kick the angle round.
                if (it == 50) dv = 1.57;
                else if (it == 80) dv = PI;
            }
            const double v_before = uv[1];
            apply_srevolution_newton_step(uv, du, dv, pdu, pdv, uclosed, vclosed, ucode, domain, span, sr);
            pdu = du;
            pdv = dv;
            if (it < 2 && std::fabs(uv[1] - (v_before + dv)) > 0.05 * vrange) ++j;
        }
        if (converged) {
            result = 0;
            if (pass == 1) break;
            // The opposite half of the turn may hold an equally near foot.
            const double v2 = uv[1] < PI ? uv[1] + PI : uv[1] - PI;
            const double uv2[2] = {uv[0], v2};
            double q[3];
            // The opposite point must be at least as near, and the foot must be off a pole, where
            // both angles name the same point. The second pass then iterates from there.
            if (eval_srevolution_points(sr, 1, uv2, q) == 0 && dist2(q, P) <= dist2(out, P) && !near_pole(uv[0], 1e-6)) {
                uv[1] = v2;
                continue;
            }
            break;
        }
        // At a pole v hardly moves the point, so the iteration may never settle; the last point
        // evaluated is accepted as the foot.
        if (near_pole(uv[0], 1e-4)) {
            result = 0;
            break;
        }
        // The span retry needs knots, so other generators go straight to the fallback search. When
        // either succeeds in the first pass, there is no break: the second pass iterates again
        // from the improved uv.
        const int retry = generator_pcurve(sr->generator) ? retry_srevolution_at_span_ends(sr, uv, P, out, span) : -1;
        if (retry != 0) {
            if (srevolution_fallback_search(P, sr, tol, out, uv) != 0) {
                result = -1;
                break;
            }
            result = 0;
        }
    }
    // Bring v into the angle range by whole turns.
    const double vmin = sr->start_angle, vmax = sr->end_angle;
    double v = uv[1];
    if (v < vmin || v > vmax) {
        // On a full turn, whole turns bring v inside: for 0 to 2 pi, -7 needs floor(7 / 6.28) + 1
        // = 2 turns and becomes 5.57.
        if (std::fabs(vmax - vmin - TWO_PI) < 1e-4) {
            if (v < vmin) v += (std::floor((vmin - v) / TWO_PI) + 1.0) * TWO_PI;
            else v -= (std::floor((v - vmax) / TWO_PI) + 1.0) * TWO_PI;
        } else {
            // On a partial turn v may belong to no point of the range. It is moved into the window
            // of one turn centred on the range, so it ends up beside the nearer end: for 0 to 1
            // the window reaches up to 3.64, and 6 becomes -0.28.
            const double m = 0.5 * (vmin + vmax) + PI;
            while (v > m) v -= TWO_PI;
            while (v <= m - TWO_PI) v += TWO_PI;
        }
        uv[1] = v;
    }
    return result;
}

// ---- tabulated cylinders --------------------------------------------------------------------------------

namespace {

bool tcylinder_directrix(const Gco_tcylinder *tc, const double **D0, const double **D1)
{
    const Gco_string *line = (tc->directrix && tc->directrix->gen_type == GCO_STRING)
                                 ? static_cast<const Gco_string *>(tc->directrix->curve)
                                 : nullptr;
    return string_two_points(line, D0, D1);
}

}  // namespace

// Builds the cached generator points for estimate_tcylinder_uv at equally spaced parameters.
// Unlike the circle table it includes both ends, as there is no pole to avoid. The table is reused
// without a check, so a changed generator needs it dropped. Any failure after allocation frees it
// again.
int make_tcylinder_segment_data(Gco_tcylinder *tc)
{
    free_tcylinder_segment_data(&tc->segment_data);
    const Gco_generator *g = tc->generator;
    if (!g || !g->curve) return -1;
    int n;
    double start, end;
    switch (g->gen_type) {
    case GCO_CONIC: {
        const Gco_conic *c = static_cast<const Gco_conic *>(g->curve);
        n = clamped_int(1.0 + c->end_angle - c->start_angle, INT_MIN, INT_MAX);
        start = c->start_angle;
        end = c->end_angle;
        break;
    }
    case GCO_STRING:
        n = 1;
        start = 0.0;
        end = 1.0;
        break;
    case GCO_PCURVE:
        n = static_cast<const Gco_pcurve *>(g->curve)->npoints - 1;
        get_generator_range(g, &start, &end);
        break;
    default: return -1;
    }
    if (n < 1 || n > 100000) return -1;
    Gco_tcylinder_segment_data *sd =
        static_cast<Gco_tcylinder_segment_data *>(std::calloc(1, sizeof(Gco_tcylinder_segment_data)));
    if (!sd) return -1;
    tc->segment_data = sd;
    sd->count = n + 1;
    sd->params = static_cast<double *>(std::malloc(sizeof(double) * (n + 1)));
    sd->points = static_cast<double *>(std::malloc(sizeof(double) * 3 * (n + 1)));
    if (!sd->params || !sd->points) {
        free_tcylinder_segment_data(&tc->segment_data);
        return -1;
    }
    double t = start;
    for (int i = 0; i <= n; ++i) {
        sd->params[i] = t;
        t += (end - start) / n;
    }
    int status;
    switch (g->gen_type) {
    case GCO_CONIC: status = eval_conic_points(static_cast<Gco_conic *>(g->curve), n + 1, sd->params, 0, sd->points); break;
    case GCO_STRING: status = eval_string_points(static_cast<Gco_string *>(g->curve), n + 1, sd->params, 0, sd->points); break;
    default: status = eval_pcurve_points(static_cast<Gco_pcurve *>(g->curve), n + 1, sd->params, 0, sd->points); break;
    }
    if (status != 0) {
        free_tcylinder_segment_data(&tc->segment_data);
        return -1;
    }
    return 0;
}

// Treats the generator as a chain of chords. Each chord and the directrix span a plane strip; P is
// resolved into its distance from that plane and its position along both directions, and the
// nearest strip gives u and v. A chord of no length or one parallel to the directrix ends the
// estimate with -1, and the driver starts from the middle.
int estimate_tcylinder_uv(const double *P, Gco_tcylinder *tc, double *uv)
{
    if (!tc->segment_data && make_tcylinder_segment_data(tc) != 0) return -1;
    const Gco_tcylinder_segment_data *sd = tc->segment_data;
    const double *D0, *D1;
    if (!tcylinder_directrix(tc, &D0, &D1)) return -1;
    double d[3];
    sub3(D1, D0, d);
    const double L = std::sqrt(dot3(d, d));
    if (vec3_make_unit(d) != 0) return -1;
    // One spacing serves for every chord, which relies on the table's parameters being equally
    // spaced.
    const double h = sd->count > 1 ? sd->params[1] - sd->params[0] : 0.0;
    double best = 1e7, best_u = 0.0, best_g = 0.0;
    for (int i = 0; i + 1 < sd->count; ++i) {
        const double *Gi = sd->points + 3 * i, *Gn = sd->points + 3 * (i + 1);
        double w[3], e[3], m[3];
        // Subtracting D0 as well as the chord's start measures P from the strip's corner, where v
        // is at its low bound.
        for (int c = 0; c < 3; ++c) w[c] = P[c] - Gi[c] - D0[c];
        sub3(Gn, Gi, e);
        const double len = std::sqrt(dot3(e, e));
        if (vec3_make_unit(e) != 0) return -1;
        if (vec3_unit_cross(e, d, m, 1e-4) != 0) return -1;   // chord parallel to the directrix
        const double t = dot3(w, m);
        for (int c = 0; c < 3; ++c) w[c] -= t * m[c];
        // w = f e + g d, solved in the coordinate pair with the largest determinant.
        int kb = 0;
        double det = 0.0;
        for (int k = 0; k < 3; ++k) {
            const int k1 = (k + 1) % 3;
            // These are the components of e x d. Dividing by the largest keeps the solution stable
            // when both directions are nearly flat in one coordinate pair. e and d need not be
            // square to each other, so plain dot products would not give f and g.
            const double dk = e[k] * d[k1] - e[k1] * d[k];
            if (std::fabs(dk) > std::fabs(det)) {
                det = dk;
                kb = k;
            }
        }
        if (std::fabs(det) < 1e-4) return -1;
        const int k1 = (kb + 1) % 3;
        const double f = (w[kb] * d[k1] - w[k1] * d[kb]) / det;
        const double g = (e[kb] * w[k1] - e[k1] * w[kb]) / det;
        double dist, u;
        if (f >= 0.0 && f <= len) {
            dist = std::fabs(t);
            u = sd->params[i] + f * h / len;
        } else if (f > len) {
            // Beyond a chord's end the overshoot is added to the distance and u stays at that end,
            // so a neighbouring chord that really faces P wins.
            dist = std::sqrt(t * t + (f - len) * (f - len));
            u = sd->params[i + 1];
        } else {
            dist = std::sqrt(t * t + f * f);
            u = sd->params[i];
        }
        if (dist < best) {
            best = dist;
            best_u = u;
            best_g = g;
        }
    }
    uv[0] = best_u;
    // g is a length along the directrix and is rescaled to the v bounds: with L = 10, bounds 0 to
    // 4 and g = 2.5, v is 1 above the low bound of 0. It is not clamped, so P beyond an end of the
    // directrix gives a v outside the bounds.
    uv[1] = tc->low_bound + best_g * (tc->high_bound - tc->low_bound) / L;
    return best < 1e6 ? 0 : -1;
}

int eval_tcylinder_uv_derivs(const double *uv, Gco_tcylinder *tc, double *frame, int *span)
{
    const Gco_pcurve *pc = generator_pcurve(tc->generator);
    const double *D0, *D1;
    const bool directrix_ok = tcylinder_directrix(tc, &D0, &D1);
    if (eval_tcylinder_derivs(tc, 1, uv, frame) != 0) {
        // The evaluator reports bad directrices and generators itself.
        if (directrix_ok && pc) print_progress_error("Error in evaluation of tcyl generator pcurve\n");
        return -1;
    }
    if (pc) {
        const double *end_knot = nullptr;
        *span = generator_span(pc, uv[0], pc->npoints - 2, 1e-10, &end_knot);
        shift_to_end_knot(frame, uv[0], end_knot);
    }
    return 0;
}

// Like the step for surfaces of revolution but without poles or limits on v. It also reports in
// crossing whether the step wanted to leave the neighbourhood of the current span; the driver uses
// that to notice an iteration caught at a knot line.
int apply_tcylinder_newton_step(double *uv, double du, double dv, double du_prev, double dv_prev, int uclosed,
                                int span, Gco_tcylinder *tc, int *crossing)
{
    // The step before damping and limits is kept because crossing asks where the iteration wanted
    // to go. The final u has already been held back and would hide it.
    const double raw_du = du;
    damp_reversal(&du, &dv, du_prev, dv_prev, 1e-10);
    const double u_old = uv[0];
    double u = uv[0] + du;
    *crossing = 0;
    const Gco_generator *g = tc->generator;
    if (g && g->gen_type == GCO_CONIC && uclosed == 1) {
        const Gco_conic *c = static_cast<const Gco_conic *>(g->curve);
        // The wrap needs the old u inside the range. Starting on or beyond an end, the value is
        // left to run on, so the iteration cannot jump between the two ends at each step.
        if (u > c->end_angle && u_old < c->end_angle) u = c->start_angle;
        else if (u < c->start_angle && u_old > c->start_angle) u = c->end_angle;
    }
    const Gco_pcurve *pc = generator_pcurve(g);
    const double *K = pcurve_knots(pc);
    if (K && span >= 0) {
        const int p = pc->degree, n = pc->npoints, m = p + n - 1, i = span;
        if (i < n - 2 && i + p + 1 < m && u > 0.99 * K[i + p] + 0.01 * K[i + p + 1]) u = 0.99 * K[i + p] + 0.01 * K[i + p + 1];
        else if (i >= p && u < 0.99 * K[i - p + 1] + 0.01 * K[i - p]) u = 0.99 * K[i - p + 1] + 0.01 * K[i - p];
        const double first = K[0], last = K[m - 1];
        if (uclosed == 1) {
            if (u > last && u_old < last) u = first;
            else if (u < first && u_old > first) u = last;
        }
        // e is a rounding allowance of 1e-7 of the knot range: a forward step starting within e
        // past the span's upper knot still counts as a crossing.
        const double e = 1e-7 * (last - first);
        const double end = u_old + raw_du;
        if (i + p < m && i + 1 - p >= 0 && i + 1 < m) {
            if ((raw_du > 0.0 && K[i + p] < end && u_old < K[i + 1]) ||
                (raw_du < 0.0 && K[i + 1 - p] > end && u_old > K[i]))
                *crossing = 1;
            else if ((raw_du > 0.0 && end > K[i + p] + e && u_old < K[i + 1] + e) ||
                     (raw_du < 0.0 && end < K[i + 1 - p] + e && u_old > K[i] + e))
                *crossing = 1;
        }
    }
    uv[0] = u;
    uv[1] += dv;
    return 0;
}

// Ends an iteration that keeps crossing a knot line by taking the point on that line. A step from
// (1, 0) to (3, 1) across a knot at 2 is taken back to (2, 0.5). frame is evaluated again there,
// so it matches the uv returned; without usable knots or a span, -1 lets the iteration go on.
int stop_tcylinder_at_knot(double *uv, double du, double dv, int span, Gco_tcylinder *tc, double *frame)
{
    const Gco_pcurve *pc = generator_pcurve(tc->generator);
    const double *K = pcurve_knots(pc);
    if (!K || span < 0 || span + 1 >= pc->degree + pc->npoints - 1) return -1;
    // Back along the step to where it crossed the knot line.
    if (du > 0.0) {
        uv[1] -= dv * (uv[0] - K[span + 1]) / du;
        uv[0] = K[span + 1];
    } else if (du < 0.0) {
        uv[1] -= dv * (uv[0] - K[span]) / du;
        uv[0] = K[span];
    }
    int s = span;
    return eval_tcylinder_uv_derivs(uv, tc, frame, &s);
}

int normal_project_tcylinder(const double *P, Gco_tcylinder *tc, double tol, int start, int closure, double *out,
                             double *uv)
{
    if (!tc || !finite3(P)) return -1;
    if (start != 1 && estimate_tcylinder_uv(P, tc, uv) != 0) {
        uv[0] = generator_middle(tc->generator);
        uv[1] = 0.5 * (tc->low_bound + tc->high_bound);
    }
    int uclosed = 0;
    double domain[4];
    if (closure == 1) check_tcylinder_closed(tc, &uclosed, domain);
    double dist = 2.0 * tol, pdu = 0.0, pdv = 0.0;
    int span = -1, count = 0;
    for (int it = 0; it < 100; ++it) {
        if (eval_tcylinder_uv_derivs(uv, tc, out, &span) != 0) return -1;
        // Convergence is judged by the previous step's length after evaluating the point it led
        // to, so out and uv agree on return. The initial 2 tol forces at least one step.
        if (dist < tol) return 0;
        double du, dv;
        int flag;
        if (compute_surface_newton_step(P, out, &du, &dv, &dist, &flag) != 0) return -1;
        int hit = 0;
        apply_tcylinder_newton_step(uv, du, dv, pdu, pdv, uclosed, span, tc, &hit);
        pdu = du;
        pdv = dv;
        // Counts crossings in a row: a hit adds one, a step without a hit resets to 0. The
        // eleventh consecutive hit makes the knot line the answer, since a kink there can throw
        // the steps back and forth for ever.
        count = hit * (hit + count);
        if (count > 10 && stop_tcylinder_at_knot(uv, du, dv, span, tc, out) == 0) return 0;
    }
    return -1;
}

// ---- ruled surfaces ------------------------------------------------------------------------------------------

int project_point_to_generator(const Gco_generator *g, const double *P, double *foot, double *param, double *distance)
{
    // The parameter returned is the curve's own, an angle, a segment count or a knot value.
    // Callers must map it with generator_normalised_range to get the surface's u.
    if (!g || !g->curve) return -1;
    switch (g->gen_type) {
    case GCO_CONIC: return project_point_to_conic_fixed_tol(static_cast<Gco_conic *>(g->curve), P, foot, param, distance);
    case GCO_STRING: return project_point_to_string(static_cast<Gco_string *>(g->curve), P, foot, param, distance);
    case GCO_PCURVE:
        return project_point_to_pcurve_fixed_tol(static_cast<Gco_pcurve *>(g->curve), P, foot, param, distance);
    default: return -1;
    }
}

int eval_rsurface_uv_derivs(const double *uv, Gco_rsurface *rs, double *frame)
{
    // Rows v = 0 and v = 1 give both curves with their derivatives by their
    // own parameters; the chain rule turns those into derivatives by u.
    const double pairs[4] = {uv[0], 0.0, uv[0], 1.0};
    double f[18];
    if (eval_rsurface_derivs(rs, 2, pairs, f) != 0) return -1;
    double lo1, hi1, lo2, hi2;
    if (!generator_normalised_range(rs->generators[0], &lo1, &hi1) ||
        !generator_normalised_range(rs->generators[1], &lo2, &hi2))
        return -1;
    // Scale factors from a curve's own parameter to u in 0 to 1. An arc from 0 to pi gives pi; as
    // generator 0 with jdir 1 it is run backwards and gives -pi. Generator 1 is not reversed.
    const double s1 = (hi1 - lo1) * (rs->jdir == 1 ? -1.0 : 1.0), s2 = hi2 - lo2;
    const double v = uv[1];
    for (int c = 0; c < 3; ++c) {
        // f holds nine doubles per row, so the second curve's point starts at 9 and its derivative
        // at 12. The surface is the straight blend of the two curves, which makes the derivative
        // by v simply their difference.
        const double C1 = f[c], C2 = f[9 + c], D1 = s1 * f[3 + c], D2 = s2 * f[12 + c];
        frame[c] = C1 + v * (C2 - C1);
        frame[3 + c] = D1 + v * (D2 - D1);
        frame[6 + c] = C2 - C1;
    }
    return 0;
}

// Start value from eleven rulings and both boundary curves; the nearest foot wins. distance lets
// the driver skip the iteration when the estimate is already exact. -1 is returned only when the
// surface cannot be evaluated.
int estimate_rsurface_uv(const double *P, Gco_rsurface *rs, double *uv, double *distance)
{
    // Both generators at the relative parameters 0, 0.1, ..., 1: the rows
    // v = 0 and v = 1 of the surface (generator 1 already reversed for jdir 1).
    double pairs[44], pts[66];
    for (int i = 0; i <= 10; ++i) {
        pairs[2 * i] = 0.1 * i;
        pairs[2 * i + 1] = 0.0;
        pairs[22 + 2 * i] = 0.1 * i;
        pairs[22 + 2 * i + 1] = 1.0;
    }
    if (eval_rsurface_points(rs, 22, pairs, pts) != 0) return -1;
    double best = 1e5, u = 0.0, v = 0.0;
    for (int i = 0; i <= 10; ++i) {
        double foot[3], t, d;
        project_point_to_line(pts + 3 * i, pts + 33 + 3 * i, P, 3, foot, &t, &d);
        // Sets the bar just above the first ruling's distance, so that ruling passes the strict
        // test below if its foot lies between its ends. If not, u and v keep 0 until something
        // nearer is found.
        if (i == 0) best = d + 1e-6;
        if (d < best && t >= 0.0 && t <= 1.0) {
            best = d;
            u = 0.1 * i;
            v = t;
        }
    }
    for (int k = 0; k < 2; ++k) {
        double foot[3], t, d, lo, hi;
        if (project_point_to_generator(rs->generators[k], P, foot, &t, &d) == 0 && d < best &&
            generator_normalised_range(rs->generators[k], &lo, &hi) && hi != lo) {
            best = d;
            // Maps the curve's parameter to a fraction, then undoes the reversal of generator 0: a
            // foot at 1 on a string of 5 points is 0.25 along it, and with jdir 1 the surface's u
            // is 0.75.
            const double rel = (t - lo) / (hi - lo);
            u = (k == 0 && rs->jdir == 1) ? 1.0 - rel : rel;
            v = k == 0 ? 0.0 : 1.0;
        }
    }
    if (best < 1e5) {
        uv[0] = u;
        uv[1] = v;
    } else {
        uv[0] = uv[1] = 0.5;
    }
    *distance = best;
    return 0;
}

int apply_rsurface_newton_step(double *uv, double du, double dv, double du_prev, double dv_prev, int ucode,
                               int vcode, int uclosed, const double *domain)
{
    damp_reversal(&du, &dv, du_prev, dv_prev, 1e-10);
    const double umin = domain[0], vmin = domain[1], umax = domain[2], vmax = domain[3];
    double u = uv[0] + du, v = uv[1] + dv;
    if (uclosed == 1) {
        // On a surface closed in u, a step across the seam first stops on it, and a step that
        // starts there goes round. For 0 to 1, 0.9 + 0.3 gives 1, and the next step of 0.1 gives
        // 0.1.
        if (u > umax) u = uv[0] < umax ? umax : u - (umax - umin);
        else if (u < umin) u = uv[0] > umin ? umin : u + (umax - umin);
    }
    // At an end where the surface shrinks to a point the step stops, as there is no sensible
    // surface beyond it. Ends without a pole are left open, so a foot may lie on the extension.
    if (low_pole(ucode) && u < umin) u = umin;
    if (high_pole(ucode) && u > umax) u = umax;
    if (low_pole(vcode) && v < vmin) v = vmin;
    if (high_pole(vcode) && v > vmax) v = vmax;
    uv[0] = u;
    uv[1] = v;
    return 0;
}

int normal_project_rsurface(const double *P, Gco_rsurface *rs, double tol, int start, int closure, double *out,
                            double *uv)
{
    if (!rs || !rs->generators || !finite3(P)) return -1;
    if (start != 1) {
        double d = 0.0;
        if (estimate_rsurface_uv(P, rs, uv, &d) != 0) {
            // Invert on the surface as a psurface and take its parameters over.
            Gco_psurface *ps = nullptr;
            if (rsurface_to_psurface(rs, &ps) == 0 && ps) {
                double f[9], puv[2] = {0.0, 0.0}, dom[4];
                // The result code is not consulted: puv is only a start value for the iteration
                // below, and it begins as zeros.
                normal_project_psurface(P, ps, tol, 0, closure, f, puv);
                get_psurface_extents(ps, dom);
                for (int k = 0; k < 2; ++k) {
                    const double w = dom[k + 2] - dom[k];
                    // Maps the psurface's parameter to the fraction that the ruled surface uses:
                    // in a domain from 2 to 6, 3 becomes 0.25. A width of 1e-4 or less is not
                    // divided by.
                    uv[k] = w > 1e-4 ? (puv[k] - dom[k]) / w : puv[k];
                }
                free_psurface(&ps);
            }
        } else if (d < 0.01 * tol && eval_rsurface_uv_derivs(uv, rs, out) == 0) {
            return 0;
        }
    }
    int uclosed = 0, vclosed = 0, ucode = 0, vcode = 0;
    double domain[4];
    // Closure is looked up here whatever the closure argument says; that argument matters only for
    // the psurface route above.
    check_rsurface_closed(rs, &uclosed, &vclosed, domain);
    get_rsurface_extents_fixed_tol(rs, &ucode, &vcode, domain);
    double dist = 2.0 * tol, pdu = 0.0, pdv = 0.0;
    for (int it = 0; it < 100; ++it) {
        if (eval_rsurface_uv_derivs(uv, rs, out) != 0) return -1;
        if (dist < tol) return 0;
        double du, dv;
        int flag;
        if (compute_surface_newton_step(P, out, &du, &dv, &dist, &flag) != 0) return -1;
        apply_rsurface_newton_step(uv, du, dv, pdu, pdv, ucode, vcode, uclosed, domain);
        pdu = du;
        pdv = dv;
    }
    return -1;
}
