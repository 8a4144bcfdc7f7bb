// The exact conversion of a conic into a rational quadratic NURBS pcurve,
// used wherever a conic must be written or processed as a B-spline. Arcs
// and ellipses become 1 to 6 circular segments of equal sweep, hyperbolas
// and parabolas one segment each. The parameter of arc and ellipse pcurves
// is the conic's own angle at every joint.
#include "geometry/curves.h"

#include "gco/gco.h"
#include "gco/vector.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

#include <cmath>

namespace {

// At most six segments: 13 control points and 14 stored knots.
constexpr int MAX_POINTS = 13;

// The conic's plane: its model centre (the pcurve's origin) and axes.
struct Conic_plane {
    double centre[3], x[3], y[3];
    double c, s;  // cos and sin of theta
};

Conic_plane plane_of(const Gco_conic *k)
{
    Conic_plane f;
    const double vertex[3] = {k->vertex.x, k->vertex.y, k->vertex.z};
    double z[3];
    get_conic_axes(vertex, k->orient, f.centre, f.x, f.y, z);
    f.c = std::cos(k->theta);
    f.s = std::sin(k->theta);
    return f;
}

// A local (x, y), rotated by theta in the plane, as a control point relative
// to the centre with its weight.
void put_point(const Conic_plane &f, double x, double y, double w, double *P)
{
    const double xr = x * f.c - y * f.s, yr = x * f.s + y * f.c;
    for (int c = 0; c < 3; ++c) P[c] = xr * f.x[c] + yr * f.y[c];
    P[3] = w;
}

// Segments of at most about 60.5 degrees: the thresholds are k 60 degrees
// plus 0.5235 degrees; the last is 2 pi + 6.9e-7. 0 for a larger sweep.
int segment_count(double sweep)
{
    if (sweep < 1.0563343654358) return 1;
    if (sweep < 2.1035319321) return 2;
    if (sweep <= 3.150729498) return 3;
    if (sweep <= 4.197927065436) return 4;
    if (sweep <= 5.245124465145) return 5;
    if (sweep <= 6.283186) return 6;
    return 0;
}

// Arcs and ellipses: per segment the joint points on the conic (weight 1)
// and between them the intersection of the joint tangents, which for the
// circle before the affine stretch lies at radius / cos(half step), with
// that cosine as its weight.
int circular_segments(const Gco_conic *k, const Conic_plane &f, double *P, double *knots)
{
    const double start = k->start_angle;
    double end = k->end_angle, sweep = end - start;
    // A sweep a rounding away from the full turn is the full turn. The band
    // ends at 6.283186, about 7e-7 past 2 pi: a sweep 1e-6 beyond the turn is
    // no full turn and has no segment count, so the conversion refuses it.
    if (sweep > 6.283184 && sweep <= 6.283186) {
        end = start + TWO_PI;
        sweep = TWO_PI;
    }
    const int count = segment_count(sweep);
    if (count == 0) return -1;
    const double a = k->hmajor, b = k->type == 'a' ? k->hmajor : k->hminor;
    const double step = sweep / count, w = std::cos(step / 2.0);
    for (int i = 0; i <= count; ++i) {
        const double t = i == count ? end : start + i * step;
        put_point(f, a * std::cos(t), b * std::sin(t), 1.0, P + 8 * i);
        knots[2 * i] = knots[2 * i + 1] = t;
        if (i == count) break;
        const double tm = start + (i + 0.5) * step;
        put_point(f, a * std::cos(tm) / w, b * std::sin(tm) / w, w, P + 8 * i + 4);
    }
    return 2 * count + 1;
}

// Hyperbolas: the end points with weights from the angle and the tangent
// intersection between them with the weight that puts the whole segment on
// the hyperbola. The far branch (cos t < 0) takes the weights of the near
// one: its own negative end weights would make the denominator change sign
// and the segment run through infinity over the other branch.
int hyperbola_segment(const Gco_conic *k, const Conic_plane &f, double *P, double *knots)
{
    const double start = k->start_angle, end = k->end_angle;
    // Both ends on the branch centred at the multiple of pi nearest the start.
    const double branch = std::floor((std::fabs(start) + PI / 2.0) / PI);
    const double centre = start < 0.0 ? -branch * PI : branch * PI;
    if (std::fabs(start - centre) > 1.57079632 || std::fabs(end - centre) > 1.57079632) return -1;
    const double a = k->hmajor, b = k->hminor;
    const double cs = std::cos(start), ce = std::cos(end);
    const double x0 = a / cs, y0 = b * std::tan(start), x1 = a / ce, y1 = b * std::tan(end);
    const double w0 = 2.0 * std::fabs(cs) / (1.0 + std::fabs(cs));
    const double w2 = 2.0 * std::fabs(ce) / (1.0 + std::fabs(ce));
    const double D = x0 * y1 - x1 * y0;
    double xm, ym;
    if (std::fabs(D) < 1e-5) {
        xm = (x0 + x1) / 2.0;
        ym = (y0 + y1) / 2.0;
    } else {
        xm = (y1 - y0) * a * a / D;
        ym = (x1 - x0) * b * b / D;
    }
    const double delta = end - start;
    double hsq;
    if (std::fabs(1.0 - std::cos(delta)) <= 1e-5) {
        hsq = w0 * w2 * (1.0 - delta / (PI - 2.0 * start)) * (1.0 - delta / (PI - 2.0 * end));
    } else {
        const double ds = std::sin(end) - std::sin(start);
        hsq = 0.5 * w0 * w2 * ds * ds / (cs * ce * (1.0 - std::cos(delta)));
    }
    if (hsq < 0.0) {
        print_progress_warn("CONIC_HYPERBOLA - warning hsq -ve value = %g \n", hsq);
        print_gco_conic(k);
        hsq = -hsq;
    }
    put_point(f, x0, y0, w0, P);
    put_point(f, xm, ym, std::sqrt(hsq), P + 4);
    put_point(f, x1, y1, w2, P + 8);
    knots[0] = knots[1] = start;
    knots[2] = knots[3] = end;
    return 3;
}

// Parabolas: a quadratic Bezier through the end points whose middle point is
// the intersection of the end tangents, held relative to the start point.
int parabola_segment(Gco_conic *k, double *origin, double *P, double *knots)
{
    static const double ends[2] = {0.0, 1.0};
    double pd[12];
    if (eval_conic_derivs(k, 2, ends, 1, pd) != 0) return -1;
    double t0, t1, middle[3];
    if (intersect_lines(pd, pd + 3, pd + 6, pd + 9, &t0, &t1, middle) != 1) return -1;
    for (int c = 0; c < 3; ++c) {
        origin[c] = pd[c];
        P[c] = 0.0;
        P[4 + c] = middle[c] - pd[c];
        P[8 + c] = pd[6 + c] - pd[c];
    }
    P[3] = P[7] = P[11] = 1.0;
    knots[0] = knots[1] = k->start_angle;
    knots[2] = knots[3] = k->end_angle;
    return 3;
}

// Hyperbola and parabola pcurves are moved into a well-conditioned form: far
// from the model origin relative to their first point, a very short knot
// range spread over 0 .. 1, a tiny first weight scaled up.
void condition_single_segment(double *origin, double *P, double *knots)
{
    if (std::fabs(origin[0]) > 1000.0 || std::fabs(origin[1]) > 1000.0 || std::fabs(origin[2]) > 1000.0) {
        const double first[3] = {P[0], P[1], P[2]};
        for (int i = 0; i < 3; ++i)
            for (int c = 0; c < 3; ++c) P[4 * i + c] -= first[c];
        for (int c = 0; c < 3; ++c) origin[c] += first[c];
    }
    const double lo = knots[0], hi = knots[3];
    if (hi - lo < 0.01)
        for (int i = 0; i < 4; ++i) knots[i] = (knots[i] - lo) / (hi - lo);
    const double w0 = P[3];
    if (w0 < 0.1) {
        for (int i = 0; i < 3; ++i) P[4 * i + 3] = w0 <= 1e-6 ? 1.0 : P[4 * i + 3] / w0;
    }
}

}  // namespace

int conic_to_pcurve(Gco_conic *conic, Gco_pcurve **pcurve)
{
    if (!pcurve) return -1;
    *pcurve = nullptr;
    if (!conic) return -1;
    // A range that does not increase has no knot vector: its knots would
    // decrease or coincide and no evaluator could use the pcurve.
    if (!(conic->end_angle > conic->start_angle)) return -1;
    double P[4 * MAX_POINTS], knots[MAX_POINTS + 1];
    const Conic_plane f = plane_of(conic);
    double origin[3] = {f.centre[0], f.centre[1], f.centre[2]};
    int npoints;
    switch (conic->type) {
    case 'a':
    case 'e': npoints = circular_segments(conic, f, P, knots); break;
    case 'h': npoints = hyperbola_segment(conic, f, P, knots); break;
    case 'p': npoints = parabola_segment(conic, origin, P, knots); break;
    default: return -1;
    }
    if (npoints < 0) return -1;
    if (conic->type == 'h' || conic->type == 'p') condition_single_segment(origin, P, knots);
    const int nknots = npoints + 1;
    const double extents[2] = {knots[0], knots[nknots - 1]};
    *pcurve = create_pcurve(GCO_CREATE_PCURVE_N, 2, npoints, P, knots, origin, 0, extents, 0, 1, 0, 0, 0);
    return 0;
}
