// Recognition of simpler surfaces: a freeform surface that is a surface of
// revolution or a tabulated cylinder, a surface of revolution that is a
// cylinder, cone, sphere or torus, and a tabulated cylinder that is a plane.
// A refusal is the ordinary outcome; the surface tested keeps all its data
// and nothing is left allocated.
#include "brep/analysis.h"
#include "brep/face_segments.h"
#include "gco/gco.h"
#include "gco/vector.h"
#include "geometry/curve_ops.h"
#include "geometry/curves.h"
#include "geometry/surface_query.h"
#include "platform/math_constants.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Order of preference is set in classify, not by these values; CLASS_GENERAL stands for a curve
// that stays a freeform one.
enum Curve_class { CLASS_GENERAL, CLASS_LINE, CLASS_ARC };

double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length3(const double *a) { return std::sqrt(dot3(a, a)); }

// Control points are stored four doubles apiece with the coordinates first, so columns are 4 apart
// within a row.
const double *control(const Gco_psurface *ps, int row, int col) { return ps->rows[row] + 4 * col; }

// An iso-curve with its line and arc readings; owns all three.
struct Classified_curve {
    Gco_pcurve *curve = nullptr;
    Gco_string *line = nullptr;
    Gco_conic *arc = nullptr;
    Curve_class kind = CLASS_GENERAL;

    // Both readings are tried and kept, with the arc deciding kind. The line is not dropped when
    // an arc is found, because try_rotation asks for a line before it looks at kind. A failed
    // reading is set to null so that release does not free it.
    void classify(double tol)
    {
        if (simplify_pcurve_to_arc(curve, tol, &arc) != 0) arc = nullptr;
        if (simplify_pcurve_to_line(curve, tol, &line) != 0) line = nullptr;
        kind = arc ? CLASS_ARC : line ? CLASS_LINE : CLASS_GENERAL;
    }
    void release()
    {
        if (curve) free_pcurve(&curve);
        if (line) free_string(&line);
        if (arc) free_conic(&arc);
        kind = CLASS_GENERAL;
    }
    ~Classified_curve() { release(); }
};

// Normalised offset of a collapsed end: far enough from the pole that the
// iso-curve there is a true circle of the surface, not a point.
double pole_offset(const double *pole, const double *next, double tol, int degree)
{
    double d = std::sqrt((pole[0] - next[0]) * (pole[0] - next[0]) + (pole[1] - next[1]) * (pole[1] - next[1]) +
                         (pole[2] - next[2]) * (pole[2] - next[2]));
    // Coincident control points or a degree below 1 would make the division below meaningless, so
    // the smallest offset is used.
    if (d <= 1e-6 || degree < 1) return 1e-5;
    // Near the end of a single-span patch with equal weights the curve moves about d times degree
    // per unit of parameter, so this offset leads roughly 2 tol away from the pole. With tol 0.01,
    // d = 2 and degree 2 it is 0.02 / 4 = 0.005.
    return std::max(2.0 * tol / (d * degree), 1e-5);
}

// Knots of one direction: the stored ones, or uniform clamped ones for the
// kinds that keep none (a local array, so the surface is never touched).
bool direction_knots(const Gco_psurface *ps, int direction, std::vector<double> &knots)
{
    const int degree = direction == 1 ? ps->degree_u : ps->degree_v;
    // The knot vectors omit the two outermost knots of the textbook form: 4 control points of
    // degree 3 have 6 knots here, not 8. Stored arrays must hold this many values, as they are
    // copied without another check.
    const int count = (direction == 1 ? ps->ncols : ps->nrows) + degree - 1;
    if (degree < 1 || count < 2) return false;
    const double *stored = direction == 1 ? ps->uknots : ps->vknots;
    knots.assign(count, 0.0);
    if (stored) {
        std::copy(stored, stored + count, knots.begin());
        return true;
    }
    return make_uniform_knots(degree, count, knots.data()) == 0;
}

// Frame of the reference arc: its centre as a point of the axis, its plane normal as the axis, its
// two in-plane axes, and its angular extent in radians.
struct Rotation {
    double point[3], axis[3];
    double x[3], y[3];
    double sweep;
};

// Every iso-curve across the direction (1: constant u samples over the u
// knots) must be an arc about the reference axis with the reference sweep.
bool sweeps_match(Gco_psurface *ps, int direction, const Rotation &r, double end_offset, double tol)
{
    std::vector<double> knots;
    if (!direction_knots(ps, direction, knots)) return false;
    const int n = static_cast<int>(knots.size());
    const int degree = direction == 1 ? ps->degree_u : ps->degree_v;
    const double range = knots[n - 1] - knots[0];
    const double eps = 1e-7 * range;
    // Taking degree + 2 samples in each span tests more places than the degree alone would need,
    // so agreement at a few parameters by chance is less likely to pass for a rotation.
    const int m = degree + 2;
    double xy[3];
    for (int c = 0; c < 3; ++c) xy[c] = r.x[c] + r.y[c];
    for (int i = 1; i < n; ++i) {
        const double span = knots[i] - knots[i - 1];
        // Repeated knots give spans of no length, which hold no surface to sample.
        if (span <= m * eps) continue;
        const double h = span / m;
        // Starting at 1 leaves out the beginning of each span: it is the end of the span before,
        // and at the very beginning of the surface the reference arc itself was taken. For degree
        // 3 on a span from 0 to 1 the samples are 0.2, 0.4, 0.6, 0.8 and the end.
        for (int j = 1; j <= m; ++j) {
            double param = knots[i - 1] + j * h;
            // The last sample is drawn back from the end of the surface, where a collapsed edge
            // would give a point instead of an arc. The offset is normalised, so it is scaled by
            // the knot range.
            if (knots[i] > knots[n - 1] - eps && j == m) param -= end_offset * range;
            Gco_pcurve *iso = nullptr;
            // The flag 0 goes with a parameter in knot units, while the other calls pass 1 with a
            // parameter normalised to 0 to 1.
            if (get_psurface_iso_curve(ps, direction, param, 0, &iso) != 0 || !iso) return false;
            Gco_conic *arc = nullptr;
            const int status = simplify_pcurve_to_arc(iso, tol, &arc);
            free_pcurve(&iso);
            if (status != 0 || !arc) return false;
            double c[3], x[3], y[3], z[3];
            // The arc's normal z has to agree with the reference axis in sign as well: an arc
            // turning the other way gives a product of -1 and is refused.
            get_conic_axes(&arc->vertex.x, arc->orient, c, x, y, z);
            const double sweep = arc->end_angle - arc->start_angle;
            free_conic(&arc);
            const double off[3] = {c[0] - r.point[0], c[1] - r.point[1], c[2] - r.point[2]};
            if (std::fabs(dot3(off, xy)) > tol || std::fabs(dot3(r.axis, z) - 1.0) > tol ||
                std::fabs(r.sweep - sweep) > 1e-6)
                return false;
        }
    }
    return true;
}

// One rotation trial: reference arc ref, the iso-curves of direction (1
// constant u) swept about its axis, the generator taken from the curve at
// the start of the other direction. Null when the surface is no such
// rotation; flat_ring set when its generator is a line across the axis,
// which refuses the surface whatever the other direction would give.
Gco_srevolution *try_rotation(Gco_psurface *ps, int direction, const Gco_conic *ref, Classified_curve &other,
                              int ucode, int vcode, const double *domain, double end_offset, double tol,
                              bool *flat_ring)
{
    Rotation r;
    double z[3];
    get_conic_axes(&ref->vertex.x, ref->orient, r.point, r.x, r.y, z);
    std::copy(z, z + 3, r.axis);
    r.sweep = ref->end_angle - ref->start_angle;
    // A collapsed edge of a rotation has to lie on its axis. This is tested before the iso-curves
    // are sampled, since a failure spares that work.
    if ((ucode != 0 || vcode != 0) &&
        check_psurface_poles_on_axis(ps, tol, ucode, vcode, r.point, r.axis, domain) != 0)
        return nullptr;
    if (!sweeps_match(ps, direction, r, end_offset, tol)) return nullptr;

    const int gen_direction = direction == 1 ? 2 : 1;
    // The generator is turned round when u and v exchange roles. This can alter the curves of
    // other in place, which is harmless because simplify_psurface_to_srev tries direction 2 last
    // and uses neither curve afterwards.
    const bool reverse = direction == 2;
    Classified_curve fresh;
    // The generator is read at the very start of the surface, whereas other was taken slightly
    // inside to keep off a pole. other tells what kind of curve to expect, and fresh gives the
    // exact position.
    if (get_psurface_iso_curve(ps, gen_direction, 0.0, 1, &fresh.curve) != 0 || !fresh.curve) return nullptr;
    Curve_class kind = other.kind;
    void *curve = nullptr;
    int gen_type = 0;
    // A line is preferred even when kind says arc. If the edge curve itself does not simplify as
    // other did, other's line or arc stands in for it; with neither reading the freeform curve is
    // used. curve is borrowed throughout: fresh or other owns it.
    if (other.line && simplify_pcurve_to_line(fresh.curve, tol, &fresh.line) == 0 && fresh.line) {
        kind = CLASS_LINE;
        curve = fresh.line;
    } else if (other.kind == CLASS_ARC && simplify_pcurve_to_arc(fresh.curve, tol, &fresh.arc) == 0 && fresh.arc) {
        curve = fresh.arc;
    } else if (other.kind == CLASS_LINE) {
        curve = other.line;
    } else if (other.kind == CLASS_ARC) {
        curve = other.arc;
    } else {
        curve = fresh.curve;
    }

    switch (kind) {
    case CLASS_GENERAL: {
        Gco_pcurve *pc = static_cast<Gco_pcurve *>(curve);
        remove_pcurve_joint_knots(pc, 0.1 * tol);
        if (reverse) {
            reverse_pcurve(&pc);
            // The reversal may hand back another pointer, so the owner must be given the new one
            // or its destructor would free the old. curve still holds the pointer from before the
            // reversal, which is how the owner is found.
            if (curve == fresh.curve) fresh.curve = pc; else other.curve = pc;
            curve = pc;
        }
        gen_type = GCO_PCURVE;
        break;
    }
    case CLASS_LINE: {
        Gco_string *line = static_cast<Gco_string *>(curve);
        if (reverse) reverse_string(line);
        double ends[6], dir[3];
        if (get_string_line(line, ends, dir) != 0) return nullptr;
        // A line across the axis sweeps a flat ring, not a surface of revolution.
        if (std::fabs(dot3(dir, r.axis)) < 0.001) {
            *flat_ring = true;
            return nullptr;
        }
        gen_type = GCO_STRING;
        break;
    }
    case CLASS_ARC:
        if (reverse) reverse_conic(static_cast<Gco_conic *>(curve));
        gen_type = GCO_CONIC;
        break;
    }

    // Only the position and direction of the axis matter, so a line of unit length from the arc's
    // centre is enough.
    const double axis_ends[6] = {r.point[0], r.point[1], r.point[2], r.point[0] + r.axis[0],
                                 r.point[1] + r.axis[1], r.point[2] + r.axis[2]};
    Gco_string *axis = create_line_string(axis_ends);
    Gco_generator *generator = axis ? create_generator(GCO_CREATE_GENERATOR, gen_type, &curve) : nullptr;
    Gco_srevolution *srev = nullptr;
    if (axis && generator && generator->curve)
        srev = create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, r.sweep, &axis, &generator);
    // The working axis and generator are freed whether or not the surface was made; the curve is
    // left to the destructors of fresh and other.
    if (axis) free_string(&axis);
    if (generator) free_generator(&generator);
    // A surface without one of its parts counts as a failed trial, so callers can use the axis,
    // generator and curve of a non-null result without checking them.
    if (srev && (!srev->axis || !srev->generator || !srev->generator->curve)) free_srevolution(&srev);
    return srev;
}

} // namespace

// ---- surface of revolution -----------------------------------------------------------------------------------

int simplify_psurface_to_srev(Gco_psurface *psurface, Gco_srevolution **srevolution, double tol)
{
    if (!psurface || !srevolution || !psurface->rows || psurface->ncols < 2 || psurface->nrows < 2) return -1;
    Gco_psurface *ps = psurface;
    int ucode = 0, vcode = 0;
    double domain[4] = {0, 0, 1, 1};
    check_psurface_degenerate(ps, tol, &ucode, &vcode, domain);
    double du0 = 1e-5, du1 = 1e-5, dv0 = 1e-5, dv1 = 1e-5;
    // Bit 1 marks a collapsed start and bit 2 a collapsed end. The offset there is derived from
    // the first two control points at that end; an end that is not collapsed keeps 1e-5.
    if (ucode & 1) du0 = pole_offset(control(ps, 0, 0), control(ps, 0, 1), tol, ps->degree_u);
    if (ucode & 2) du1 = pole_offset(control(ps, 0, ps->ncols - 1), control(ps, 0, ps->ncols - 2), tol, ps->degree_u);
    if (vcode & 1) dv0 = pole_offset(control(ps, 0, 0), control(ps, 1, 0), tol, ps->degree_v);
    if (vcode & 2) dv1 = pole_offset(control(ps, ps->nrows - 1, 0), control(ps, ps->nrows - 2, 0), tol, ps->degree_v);

    // The destructors free the curves on each of the returns below.
    Classified_curve a, b;
    if (get_psurface_iso_curve(ps, 1, du0, 1, &a.curve) != 0 || !a.curve) return -1;
    if (get_psurface_iso_curve(ps, 2, dv0, 1, &b.curve) != 0 || !b.curve) return -1;
    a.classify(tol);
    b.classify(tol);

    Gco_srevolution *made = nullptr;
    bool flat_ring = false;
    // The constant u curve is the reference arc and b the expected generator. du0 was used to take
    // the reference, so du1 is passed on for the far end.
    if (a.kind == CLASS_ARC) made = try_rotation(ps, 1, a.arc, b, ucode, vcode, domain, du1, tol, &flat_ring);
    // The second direction is tried when the first gave nothing, but not after a flat ring, which
    // settles the matter for the whole surface.
    if (!made && !flat_ring && b.kind == CLASS_ARC)
        made = try_rotation(ps, 2, b.arc, a, ucode, vcode, domain, dv1, tol, &flat_ring);
    if (!made) return -1;

    // A rational flag without a weight away from 1 only slows evaluation.
    Gco_generator *g = made->generator;
    if (g->gen_type == GCO_PCURVE) {
        Gco_pcurve *pc = static_cast<Gco_pcurve *>(g->curve);
        if (pc->rational) {
            bool weighted = false;
            for (int k = 0; k < pc->npoints && !weighted; ++k)
                weighted = std::fabs(pc->points[4 * k + 3] - 1.0) > 1e-8;
            if (!weighted) pc->rational = 0;
        }
    }
    *srevolution = made;
    return 0;
}

// ---- analytic surfaces from a surface of revolution -------------------------------------------------------------

namespace {

// Turns an arc about the axis through o with unit direction d into a sphere or torus. The outputs
// are written on success alone.
int arc_generator_to_analytic(const Gco_conic *arc, const double *o, const double *d, double tol, void **surface,
                              int *type, int *sense)
{
    if (arc->type != 'a') return -1;
    double c[3], x[3], y[3], z[3];
    get_conic_axes(&arc->vertex.x, arc->orient, c, x, y, z);
    const double oc[3] = {o[0] - c[0], o[1] - c[1], o[2] - c[2]};
    const double odc[3] = {oc[0] + d[0], oc[1] + d[1], oc[2] + d[2]};
    // Two points of the axis, o and o + d, must both lie in the plane of the arc; otherwise the
    // arc would sweep neither a sphere nor a torus.
    if (std::fabs(dot3(oc, z)) > tol || std::fabs(dot3(odc, z)) > tol) return -1;
    double n[3];
    if (vec3_unit_cross(d, z, n, 1e-6) != 0) return -1;
    const double co[3] = {-oc[0], -oc[1], -oc[2]};
    // Signed distance of the arc's centre from the axis, measured along n, which lies in the arc's
    // plane at right angles to d. Its sign depends on the way the arc's normal points.
    const double dist = dot3(co, n);
    const double radius = arc->hmajor;
    // A centre on the axis gives a sphere. The sense comes from the direction of travel at the
    // middle of the arc: 1 when the tangent there goes along d, -1 when it goes against it.
    if (std::fabs(dist) < tol) {
        const double m = 0.5 * (arc->start_angle + arc->end_angle);
        double tangent[3];
        for (int k = 0; k < 3; ++k) tangent[k] = std::cos(m) * y[k] - std::sin(m) * x[k];
        Gco_sphere *s = create_sphere(3200, radius, c, n, const_cast<double *>(d));
        if (!s) return -1;
        *surface = s;
        *type = GCO_SPHERE;
        *sense = dot3(tangent, d) > 0.0 ? 1 : -1;
        return 0;
    }
    double f[3];
    // Foot of the arc's centre on the axis, which is the centre of the torus. For the z axis with
    // the arc's centre at (5, 0, 3) and n = (1, 0, 0), dist is 5 and f is (0, 0, 3).
    for (int k = 0; k < 3; ++k) f[k] = c[k] - dist * n[k];
    double major = std::fabs(dist);
    int s = dist < 0.0 ? -1 : 1;
    if (std::fabs(dist) < radius) {
        // The tube crosses the axis: the side the arc's middle lies on tells
        // which half of the self-intersecting torus the face uses.
        Gco_conic copy = *arc;
        // The evaluator gets a local copy because the arc is const here. mid receives the point in
        // its first three values and the derivative after it.
        double half = 0.5, mid[6];
        if (eval_conic_derivs(&copy, 1, &half, 1, mid) != 0) return -1;
        const double mf[3] = {mid[0] - f[0], mid[1] - f[1], mid[2] - f[2]};
        // The middle of the arc lies across the axis from its centre, so the inner part of the
        // torus is meant, marked by a negative major radius and the opposite sense. With dist = 2,
        // radius 5 and the middle at -3 along n, major becomes -2 and the sense -1.
        if (dist * dot3(mf, n) < 0.0) {
            major = -std::fabs(dist);
            s = dist < 0.0 ? 1 : -1;
        }
    }
    Gco_torus *t = create_torus(3300, major, radius, f, n, const_cast<double *>(d));
    if (!t) return -1;
    *surface = t;
    *type = GCO_TORUS;
    *sense = s;
    return 0;
}

// Turns a straight generator into a cylinder or cone by splitting both end points into a height
// along the axis and a radial vector from it. Equal radial lengths mean a cylinder, unequal ones a
// cone.
int line_generator_to_analytic(const Gco_string *line, const double *o, const double *d_in, double tol,
                               void **surface, int *type, int *sense)
{
    if (line->nsections != 1 || !line->sections || line->sections[0].npoints != 2 || !line->sections[0].points)
        return -1;
    const double *p0 = line->sections[0].points, *p1 = p0 + 3;
    // A copy, because the cone case may turn the direction round.
    double d[3] = {d_in[0], d_in[1], d_in[2]};
    const double v0[3] = {p0[0] - o[0], p0[1] - o[1], p0[2] - o[2]};
    const double v1[3] = {p1[0] - o[0], p1[1] - o[1], p1[2] - o[2]};
    const double a0 = dot3(v0, d), a1 = dot3(v1, d);
    double r0[3], r1[3], f0[3];
    for (int k = 0; k < 3; ++k) {
        r0[k] = v0[k] - a0 * d[k];
        r1[k] = v1[k] - a1 * d[k];
        f0[k] = o[k] + a0 * d[k];
    }
    double n[3];
    // The first end that is off the axis supplies the reference direction n. If both ends are on
    // the axis, the line sweeps no surface and is refused.
    if (dot3(r0, r0) > tol * tol) {
        std::copy(r0, r0 + 3, n);
        double zp[3];
        if (vec3_unit_cross(d, r0, zp, tol) != 0) return -1;
        // zp is normal to the plane through the axis and the first end. A second end outside that
        // plane makes the line skew to the axis, and it would sweep a hyperboloid. The other
        // branch needs no such test, since its line starts on the axis.
        if (std::fabs(dot3(v1, zp)) > tol) return -1;
    } else if (dot3(r1, r1) > tol * tol) {
        std::copy(r1, r1 + 3, n);
    } else {
        return -1;
    }
    if (vec3_make_unit(n) != 0) return -1;
    const double len0 = length3(r0), len1 = length3(r1);
    const double chord[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    // Radii that differ by less than tol count as equal: 10 and 10.0005 with tol 0.001 give a
    // cylinder of radius 10, the radius of the first end.
    if (std::fabs(len0 - len1) < tol) {
        Gco_cylinder *c = create_cylinder(3000, len0, o, n, d);
        if (!c) return -1;
        *surface = c;
        *type = GCO_CYLINDER;
        *sense = dot3(chord, d) > 0.0 ? 1 : -1;
        return 0;
    }
    const double chord_len = length3(chord);
    if (chord_len <= 0.0) return -1;
    // Rounding can push the quotient just past 1, for which acos would return NaN.
    double cos_theta = std::clamp(dot3(chord, d) / chord_len, -1.0, 1.0);
    double theta = std::acos(cos_theta);
    int s = 1;
    // The cone axis is made to run with the line, so that the half angle is acute. A line at 150
    // degrees to d becomes one at 30 degrees to the reversed axis, with sense -1.
    if (theta > 0.5 * PI) {
        theta = PI - theta;
        for (double &v : d) v = -v;
        s = -1;
    }
    // Within 0.9 degrees of a flat ring the cone's apex runs off to infinity.
    if (theta > 0.495 * PI) return -1;
    // The sign tells whether the cone widens or narrows along its axis, which by now runs with the
    // line. Radii 3 to 1 over a height of 2 give 45 degrees and, as the cone narrows, -45.
    if (len0 > len1) theta = -theta;
    // The radius len0 belongs to the height of f0, so the two must be passed together; it is close
    // to zero when the line starts on the axis.
    Gco_cone *c = create_cone(3100, len0, theta, f0, n, d);
    if (!c) return -1;
    *surface = c;
    *type = GCO_CONE;
    *sense = s;
    return 0;
}

} // namespace

// Takes the axis from the first two points of its string and lets the kind of generator decide the
// routine. The result is the whole analytic surface: the sweep angles of the surface of revolution
// are not read, and a freeform generator is refused.
int simplify_srev_to_analytic(Gco_srevolution *srevolution, double tol, void **surface, int *type, int *sense)
{
    // Cleared before the arguments are checked, so a refusal leaves no stale surface or type
    // behind; sense is written on success alone.
    if (type) *type = 0;
    if (surface) *surface = nullptr;
    if (!srevolution || !surface || !type || !sense) return -1;
    const Gco_string *axis = srevolution->axis;
    if (!axis || axis->nsections < 1 || !axis->sections || axis->sections[0].npoints < 2 ||
        !axis->sections[0].points)
        return -1;
    const double *a = axis->sections[0].points;
    double o[3] = {a[0], a[1], a[2]};
    double d[3] = {a[3] - a[0], a[4] - a[1], a[5] - a[2]};
    // An axis whose two points coincide has no direction and is refused here, before d is used as
    // a unit vector.
    if (vec3_make_unit(d) != 0) return -1;
    const Gco_generator *g = srevolution->generator;
    if (!g || !g->curve) return -1;
    if (g->gen_type == GCO_CONIC)
        return arc_generator_to_analytic(static_cast<const Gco_conic *>(g->curve), o, d, tol, surface, type, sense);
    if (g->gen_type == GCO_STRING)
        return line_generator_to_analytic(static_cast<const Gco_string *>(g->curve), o, d, tol, surface, type,
                                          sense);
    return -1;
}

// ---- tabulated cylinder ------------------------------------------------------------------------------------------

namespace {

// Control point (row, col) of the grid read across its sweep: rows swept
// (the profile along u) or, exchanged, columns swept.
const double *grid_point(const Gco_psurface *ps, bool across_rows, int line, int along)
{
    return across_rows ? control(ps, line, along) : control(ps, along, line);
}

// Every line of control points must be the first line moved along one
// direction G by one common distance per line, within t9 per coordinate.
// 1 when it is, 0 when not, -1 when the first and last lines start at one
// point (G has no direction).
int is_translated_grid(const Gco_psurface *ps, bool across_rows, double tol, double *g, double *length,
                       double *deviation)
{
    const int lines = across_rows ? ps->nrows : ps->ncols;
    const int along = across_rows ? ps->ncols : ps->nrows;
    // The grid test may use 0.9 of the tolerance; the other tenth is left for simplifying the
    // profile in simplify_psurface_to_tcylinder.
    const double t9 = 0.9 * tol;
    const double *first = grid_point(ps, across_rows, 0, 0), *last = grid_point(ps, across_rows, lines - 1, 0);
    for (int c = 0; c < 3; ++c) g[c] = last[c] - first[c];
    if (vec3_make_unit(g) != 0) return -1;
    // s[i] is how far line i is moved along G, taken from its first point. The other points of the
    // line are then held to the same distance.
    std::vector<double> s(lines, 0.0);
    double dev = 0.0;
    for (int i = 1; i < lines; ++i) {
        const double *p = grid_point(ps, across_rows, i, 0);
        const double v[3] = {p[0] - first[0], p[1] - first[1], p[2] - first[2]};
        s[i] = dot3(v, g);
        for (int c = 0; c < 3; ++c) {
            // Part of the offset that does not run along G, per coordinate. The largest such error
            // is kept in dev, so that the caller knows how much tolerance is left.
            const double e = std::fabs(v[c] - s[i] * g[c]);
            if (e > t9) return 0;
            dev = std::max(dev, e);
        }
    }
    for (int k = 1; k < along; ++k) {
        const double *base = grid_point(ps, across_rows, 0, k);
        for (int i = 1; i < lines; ++i) {
            const double *p = grid_point(ps, across_rows, i, k);
            const double v[3] = {p[0] - base[0], p[1] - base[1], p[2] - base[2]};
            const double sk = dot3(v, g);
            for (int c = 0; c < 3; ++c) {
                const double e = std::fabs(v[c] - sk * g[c]);
                if (e > t9) return 0;
                dev = std::max(dev, e);
            }
            // Parallel movement is not enough, the lengths must agree too. With tol 0.01 a line
            // moved by 5 at its first point and by 5.02 at another is off by 0.02, over the
            // allowed 0.009, and the grid is refused.
            const double e = std::fabs(sk - s[i]);
            if (e > t9) return 0;
            dev = std::max(dev, e);
        }
    }
    *length = s[lines - 1];
    *deviation = dev;
    return 1;
}

} // namespace

int simplify_psurface_to_tcylinder(Gco_psurface *psurface, Gco_tcylinder **tcylinder, double tol)
{
    if (!psurface || !tcylinder || !psurface->rows || psurface->ncols < 2 || psurface->nrows < 2) return -1;
    const double t1 = 0.1 * tol;
    // First the rows are read as the moved lines, then the columns. The first reading that fits
    // decides: if the surface cannot be built from it, the other is not tried.
    for (int pass = 0; pass < 2; ++pass) {
        const bool across_rows = pass == 0;
        double g[3], length = 0.0, deviation = 0.0;
        const int translated = is_translated_grid(psurface, across_rows, tol, g, &length, &deviation);
        // A sweep without a direction refuses the surface at once.
        if (translated < 0) return -1;
        if (translated == 0) continue;
        Gco_pcurve *profile = nullptr;
        // The profile is the first line of the grid, at parameter 0 of the sweep: the constant v
        // curve when rows are swept, the constant u curve otherwise.
        if (get_psurface_iso_curve(psurface, across_rows ? 2 : 1, 0.0, 1, &profile) != 0 || !profile) return -1;
        // As with the generator of a rotation, exchanging u and v calls for the profile to run the
        // other way.
        if (!across_rows) reverse_pcurve(&profile);
        Gco_string *line = nullptr;
        Gco_conic *arc = nullptr;
        void *curve = nullptr;
        int gen_type = GCO_PCURVE;
        // A line is tried before an arc, unlike in classify. Both get a tenth of the tolerance,
        // since the grid test may already have used the rest.
        if (simplify_pcurve_to_line(profile, t1, &line) == 0 && line) {
            curve = line;
            gen_type = GCO_STRING;
        } else if (simplify_pcurve_to_arc(profile, t1, &arc) == 0 && arc) {
            curve = arc;
            gen_type = GCO_CONIC;
        } else {
            // Knot removal may use whatever the grid test left over, but at least t1. With tol
            // 0.01 and a deviation of 0.004 that is 0.006.
            remove_pcurve_joint_knots(profile, std::max(t1, tol - deviation));
            curve = profile;
        }
        // The directrix starts at the origin because it supplies just direction and length; the
        // profile already has its place in space. The length is positive, as G points from the
        // first line to the last.
        const double ends[6] = {0, 0, 0, length * g[0], length * g[1], length * g[2]};
        Gco_string *directrix = create_line_string(ends);
        Gco_tcylinder *made = nullptr;
        if (directrix)
            made = create_tcylinder(GCO_CREATE_TCYLINDER, 0.0, length, GCO_STRING, &directrix, gen_type, &curve);
        // The directrix, both simplified curves and the profile are freed on success and failure
        // alike; curve merely points to one of them and is not freed itself.
        if (directrix) free_string(&directrix);
        if (line) free_string(&line);
        if (arc) free_conic(&arc);
        free_pcurve(&profile);
        if (made && (!made->directrix || !made->generator || !made->generator->curve)) free_tcylinder(&made);
        if (!made) return -1;
        *tcylinder = made;
        return 0;
    }
    return -1;
}

// ---- plane -----------------------------------------------------------------------------------------------------

namespace {

// The two end points and unit direction of a generator holding one
// non-degenerate two-point string; checked here so that nothing is printed.
bool generator_line(const Gco_generator *g, double *ends, double *dir)
{
    // The shape is checked before get_string_line is called. A generator of another kind, or a
    // string with more sections or points, is refused even if it happens to be straight.
    if (!g || g->gen_type != GCO_STRING || !g->curve) return false;
    const Gco_string *s = static_cast<const Gco_string *>(g->curve);
    if (s->nsections != 1 || !s->sections || s->sections[0].npoints != 2 || !s->sections[0].points) return false;
    const double *p = s->sections[0].points;
    const double v[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]};
    // The squared length is compared, so lines shorter than 1e-10 are refused.
    if (dot3(v, v) < 1e-20) return false;
    return get_string_line(s, ends, dir) == 0;
}

} // namespace

// A line moved along a line is exactly a plane, so no tolerance is asked for: both curves of the
// tabulated cylinder just have to be lines that are not parallel.
int simplify_tcylinder_to_plane(Gco_tcylinder *tcylinder, Gco_plane **plane)
{
    if (!tcylinder || !plane) return -1;
    double ends[6], u[3], dends[6], v[3];
    if (!generator_line(tcylinder->generator, ends, u) || !generator_line(tcylinder->directrix, dends, v)) return -1;
    double n[3], vp[3];
    // Parallel lines span no plane; without a unit normal the surface is refused.
    if (vec3_unit_cross(u, v, n, 1e-4) != 0) return -1;
    // The directrix may be slanted to the generator, so the second in-plane axis is rebuilt from n
    // and u. This makes u, vp and n a right-handed set of perpendicular unit vectors.
    if (vec3_unit_cross(n, u, vp, 1e-4) != 0) return -1;
    // The fourth coefficient makes the plane equation zero at the generator's first point, which
    // also serves as the origin: n = (0, 0, 1) through a point at height 5 gives -5.
    Gco_plane *made = create_plane(2500, n[0], n[1], n[2], -dot3(n, ends), ends, u, vp);
    if (!made) return -1;
    *plane = made;
    return 0;
}
