// The uv domain of every surface type and whether each of its directions is
// closed (the surface meets itself across a seam), with the psurface test
// that stores its answer in the surface, and the check that the poles of a
// psurface lie on a given axis. Collapsed boundaries (poles) are in
// surface_extents.cpp.
#include "geometry/surface_query.h"

#include "gco/gco.h"
#include "geometry/patches.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query_internal.h"
#include "gco/vector.h"
#include "runtime/progress.h"

#include <cmath>

using namespace surface_query;

namespace {

// A pcurve's own parameter range: trim extents when trimmed, else the stored
// knots of an 'n' curve, else the generated uniform range 0 .. npoints - degree.
void pcurve_own_range(const Gco_pcurve *pc, double *lo, double *hi)
{
    // Any nonzero trim selects the extents, before the knots are looked at. The sum in the second
    // test keeps the last knot's index from going negative.
    if (pc->trim) {
        *lo = pc->extents[0];
        *hi = pc->extents[1];
    } else if (pc->type == 'n' && pc->knots && pc->degree + pc->npoints - 1 > 0) {
        *lo = pc->knots[0];
        *hi = pc->knots[pc->degree + pc->npoints - 2];
    } else {
        *lo = 0.0;
        *hi = pc->npoints - pc->degree;
    }
}

// The u range of a generated surface's closure table: conic angles, a
// pcurve's extents, anything else 0 .. 1.
void generator_closure_range(const Gco_generator *g, double *lo, double *hi)
{
    *lo = 0.0;
    *hi = 1.0;
    // A missing generator or curve leaves the 0 .. 1 already written, so both outputs are set on
    // every path.
    if (!g || !g->curve) return;
    if (g->gen_type == GCO_CONIC) {
        const Gco_conic *c = static_cast<const Gco_conic *>(g->curve);
        *lo = c->start_angle;
        *hi = c->end_angle;
    } else if (g->gen_type == GCO_PCURVE) {
        pcurve_own_range(static_cast<const Gco_pcurve *>(g->curve), lo, hi);
    }
}

// A full circle or ellipse, or an untrimmed pcurve whose first and last
// control points agree within tol in every coordinate.
int generator_closed(const Gco_generator *g, double tol)
{
    if (!g || !g->curve) return 0;
    if (g->gen_type == GCO_CONIC) {
        const Gco_conic *c = static_cast<const Gco_conic *>(g->curve);
        // The tolerance is applied to the sweep in radians, so only a sweep of one positive full
        // turn counts; an arc from 0 to PI is open.
        return (c->type == 'a' || c->type == 'e') && std::fabs(c->end_angle - c->start_angle - TWO_PI) < tol;
    }
    if (g->gen_type == GCO_PCURVE) {
        const Gco_pcurve *pc = static_cast<const Gco_pcurve *>(g->curve);
        // A trimmed pcurve counts as open even when its ends coincide, because the control points
        // describe the untrimmed curve.
        if (pc->trim != 0 || !pc->points || pc->npoints < 2) return 0;
        // Control points are four doubles apart, and only the first three are compared, each
        // coordinate separately rather than by distance.
        const double *first = pc->points, *last = pc->points + 4 * (pc->npoints - 1);
        for (int c = 0; c < 3; ++c)
            if (std::fabs(first[c] - last[c]) >= tol) return 0;
        return 1;
    }
    return 0;
}

}  // namespace

// ---- domains --------------------------------------------------------------------------------------

void get_psurface_extents(const Gco_psurface *ps, double *domain)
{
    // The last knot read has index ncols + degree_u - 2: four columns of degree 3 use knots 0 to
    // 5. Without both knot arrays the range is uniform, and the same four columns give 0 .. 1. The
    // box order is low u, low v, high u, high v, as everywhere in this file.
    if (ps->type == 'n' && ps->uknots && ps->vknots) {
        set_box(domain, ps->uknots[0], ps->vknots[0], ps->uknots[ps->ncols + ps->degree_u - 2],
                   ps->vknots[ps->nrows + ps->degree_v - 2]);
    } else {
        set_box(domain, 0.0, 0.0, ps->ncols - ps->degree_u, ps->nrows - ps->degree_v);
    }
}

// Recognises a patch that is really a plane and returns a frame with point(u, v) = org + u * uvec
// + v * vvec over the patch's own parameters. The vectors carry the parameter scale, so they are
// in general neither unit length nor perpendicular. The outputs are written only when the result
// is true.
bool get_psurface_plane_frame(const Gco_psurface *ps, double *org, double *uvec, double *vvec)
{
    // Only a single bilinear piece with 2 by 2 poles qualifies. A type 'n' patch lacking a knot
    // array is refused here, so get_psurface_extents never falls back to the uniform range for it.
    if (!ps || ps->degree_u != 1 || ps->degree_v != 1 || ps->ncols != 2 || ps->nrows != 2 || !ps->rows ||
        (ps->type == 'n' && (!ps->uknots || !ps->vknots)))
        return false;
    const double *p00 = ps->rows[0], *p10 = ps->rows[0] + 4, *p01 = ps->rows[1], *p11 = ps->rows[1] + 4;
    // Equal weights cancel; unequal ones make the map projective.
    if (ps->rational && (p10[3] != p00[3] || p01[3] != p00[3] || p11[3] != p00[3])) return false;
    double domain[4];
    get_psurface_extents(ps, domain);
    const double du = domain[2] - domain[0], dv = domain[3] - domain[1];
    // Written as negated comparisons so that a NaN span is refused along with a zero or reversed
    // one; both spans are divisors below.
    if (!(du > 0.0) || !(dv > 0.0)) return false;
    double a[3], b[3], skew[3], normal[3];
    for (int c = 0; c < 3; ++c) {
        a[c] = p10[c] - p00[c];
        b[c] = p01[c] - p00[c];
        // The skew is how far the fourth corner misses completing the parallelogram. It is the
        // coefficient of the uv term, so the map is linear in u and v only when it vanishes.
        skew[c] = p11[c] - p10[c] - b[c];
    }
    const double la = vec3_length(a), lb = vec3_length(b);
    vec3_cross(a, b, normal);
    // Both limits scale with the edge lengths, so the size of the patch does not matter. The first
    // is a bound on the sine of the angle between the edges; a zero-length edge fails it too,
    // since 0 > 0 is false.
    if (!(vec3_length(normal) > 1e-12 * la * lb) || !(vec3_length(skew) <= 1e-12 * (la + lb))) return false;
    for (int c = 0; c < 3; ++c) {
        uvec[c] = a[c] / du;
        vvec[c] = b[c] / dv;
        // Steps back from the corner at the domain's low end to u = 0, v = 0. With u from 2 to 4
        // and a = (6, 0, 0), uvec is (3, 0, 0) and org lies (6, 0, 0) before that corner. The
        // poles are relative to the surface's origin, which is added here.
        org[c] = ps->origin[c] + p00[c] - domain[0] * uvec[c] - domain[1] * vvec[c];
    }
    return true;
}

// The generator's range for the uv domains. Unlike pcurve_own_range it looks at the knots before
// the trim: a pcurve without stored knots gets 0 .. npoints - degree whatever its trim says, and
// only a trim of 1 selects the extents.
void get_generator_range(const Gco_generator *g, double *lo, double *hi)
{
    *lo = 0.0;
    *hi = 1.0;
    if (!g || !g->curve) return;
    if (g->gen_type == GCO_CONIC) {
        const Gco_conic *c = static_cast<const Gco_conic *>(g->curve);
        *lo = c->start_angle;
        *hi = c->end_angle;
    } else if (g->gen_type == GCO_PCURVE) {
        const Gco_pcurve *pc = static_cast<const Gco_pcurve *>(g->curve);
        if (pc->type != 'n' || !pc->knots) {
            *hi = pc->npoints - pc->degree;
        } else if (pc->trim == 1) {
            *lo = pc->extents[0];
            *hi = pc->extents[1];
        } else {
            *lo = pc->knots[0];
            *hi = pc->knots[pc->npoints - 1];
        }
    }
}

// u runs along the generator and v between the two bounds.
void get_tcylinder_extents(const Gco_tcylinder *tc, double *domain)
{
    get_generator_range(tc->generator, &domain[0], &domain[2]);
    domain[1] = tc->low_bound;
    domain[3] = tc->high_bound;
}

// u runs along the generator and v is the angle of revolution.
void get_srevolution_extents(const Gco_srevolution *sr, double *domain)
{
    get_generator_range(sr->generator, &domain[0], &domain[2]);
    domain[1] = sr->start_angle;
    domain[3] = sr->end_angle;
}

void get_cone_extents(const Gco_cone *cone, double *domain)
{
    domain[1] = 0.0;
    domain[3] = TWO_PI;
    // With almost no slope the apex is too far away to matter and the division below would blow
    // up, so the cone gets the range of a cylinder.
    if (std::fabs(cone->cone_angle) < 1e-7) {
        domain[0] = -10000.0;
        domain[2] = 10000.0;
        return;
    }
    // The apex: keep the side where the radius R + u sin a is positive.
    const double apex = -cone->radius / std::sin(cone->cone_angle);
    // With radius 5 and a sine of 0.5 the apex is at u = -10 and the domain is -10 .. 10000; with
    // a sine of -0.5 it is at u = 10 and the domain is -10000 .. 10.
    if (apex <= 0.0) {
        domain[0] = apex;
        domain[2] = 10000.0;
    } else {
        domain[0] = -10000.0;
        domain[2] = apex;
    }
}

void get_torus_extents(const Gco_torus *torus, double *domain)
{
    const double R = torus->major_radius, r = torus->minor_radius;
    domain[1] = 0.0;
    domain[3] = TWO_PI;
    if (R > r) {
        domain[0] = 0.0;
        domain[2] = TWO_PI;
    } else if (std::fabs(R - r) < 1e-6 * R) {
        // The tube just touches the axis, at u = PI. Starting at -PI puts that point at the two
        // ends of the range instead of in its middle.
        domain[0] = -PI;
        domain[2] = PI;
    } else {
        // The tube passes through the axis: the tube angles at which the
        // distance R + r cos u from the axis stays non-negative.
        const double b = R > 0.0 ? PI - std::acos(R / r) : std::acos(-R / r);
        domain[0] = -b;
        domain[2] = b;
    }
}

void get_surface_uv_range(Gco_data *gco_data, int id, double *domain)
{
    const int type = record_type(gco_data, id);
    // A type of 0 means there is no usable record, so the entity is not read and the default unit
    // box results.
    void *e = type ? gco_data[id].entity : nullptr;
    switch (type) {
    case GCO_PSURFACE: get_psurface_extents(static_cast<Gco_psurface *>(e), domain); break;
    case GCO_TCYLINDER: get_tcylinder_extents(static_cast<Gco_tcylinder *>(e), domain); break;
    case GCO_SREVOLUTION: get_srevolution_extents(static_cast<Gco_srevolution *>(e), domain); break;
    case GCO_CYLINDER: set_box(domain, -10000.0, 0.0, 10000.0, TWO_PI); break;
    case GCO_CONE: get_cone_extents(static_cast<Gco_cone *>(e), domain); break;
    case GCO_SPHERE: set_box(domain, -HALF_PI, 0.0, HALF_PI, TWO_PI); break;
    case GCO_TORUS: get_torus_extents(static_cast<Gco_torus *>(e), domain); break;
    // Planes and ruled surfaces land here as well; check_surface_closed gives a plane the range
    // -10000 .. 10000 instead.
    default: set_box(domain, 0.0, 0.0, 1.0, 1.0); break;
    }
}

// ---- closure ---------------------------------------------------------------------------------------

void check_psurface_closed_fixed_tol(Gco_psurface *ps, int *uclosed, int *vclosed, double *domain)
{
    check_psurface_closed(ps, 0.001, uclosed, vclosed, domain);
}

// Closure in v is not reported here; check_surface_closed sets it to 0.
void check_tcylinder_closed(const Gco_tcylinder *tc, int *uclosed, double *domain)
{
    *uclosed = generator_closed(tc->generator, 0.001);
    generator_closure_range(tc->generator, &domain[0], &domain[2]);
    domain[1] = tc->low_bound;
    domain[3] = tc->high_bound;
}

// The limit of 1e-4 serves as a distance for a pcurve generator and as an angle for the
// revolution: a sweep of 6.2831 is closed, one of 6.283 is not.
void check_srevolution_closed(const Gco_srevolution *sr, int *uclosed, int *vclosed, double *domain)
{
    *uclosed = generator_closed(sr->generator, 1e-4);
    *vclosed = std::fabs(sr->end_angle - sr->start_angle - TWO_PI) < 1e-4;
    generator_closure_range(sr->generator, &domain[0], &domain[2]);
    domain[1] = sr->start_angle;
    domain[3] = sr->end_angle;
}

// The surface closes in u only when both generators do; a missing generator counts as open. The
// domain is 0 .. 1 both ways, whatever ranges the generators have.
void check_rsurface_closed(const Gco_rsurface *rs, int *uclosed, int *vclosed, double *domain)
{
    const Gco_generator *g1 = rs->generators ? rs->generators[0] : nullptr;
    const Gco_generator *g2 = rs->generators ? rs->generators[1] : nullptr;
    *uclosed = generator_closed(g1, 0.001) && generator_closed(g2, 0.001);
    *vclosed = 0;
    set_box(domain, 0.0, 0.0, 1.0, 1.0);
}

// The test for u must stay the same as the branches of get_torus_extents, so that u is closed
// exactly when its domain spans a full turn.
void check_torus_closed(const Gco_torus *torus, int *uclosed, int *vclosed, double *domain)
{
    const double R = torus->major_radius, r = torus->minor_radius;
    *uclosed = (R > r || std::fabs(R - r) < 1e-6 * R) ? 1 : 0;
    *vclosed = 1;
    get_torus_extents(torus, domain);
}

// Returns 0 with both flags and the domain set, or -1 with none of them written for an unknown
// type or an id without a record.
int check_surface_closed(Gco_data *gco_data, int id, int *uclosed, int *vclosed, double *domain)
{
    const int type = record_type(gco_data, id);
    void *e = type ? gco_data[id].entity : nullptr;
    switch (type) {
    case GCO_PSURFACE: check_psurface_closed_fixed_tol(static_cast<Gco_psurface *>(e), uclosed, vclosed, domain); return 0;
    case GCO_TCYLINDER:
        check_tcylinder_closed(static_cast<Gco_tcylinder *>(e), uclosed, domain);
        *vclosed = 0;
        return 0;
    case GCO_SREVOLUTION:
        check_srevolution_closed(static_cast<Gco_srevolution *>(e), uclosed, vclosed, domain);
        return 0;
    case GCO_RSURFACE: check_rsurface_closed(static_cast<Gco_rsurface *>(e), uclosed, vclosed, domain); return 0;
    case GCO_PLANE:
        *uclosed = 0;
        *vclosed = 0;
        set_box(domain, -10000.0, -10000.0, 10000.0, 10000.0);
        return 0;
    case GCO_CYLINDER:
    case GCO_SPHERE:
    case GCO_CONE:
        *uclosed = 0;
        *vclosed = 1;
        // These types have fixed closure flags, so the domain comes from the shared table, where v
        // is a full turn for each of them.
        get_surface_uv_range(gco_data, id, domain);
        return 0;
    case GCO_TORUS: check_torus_closed(static_cast<Gco_torus *>(e), uclosed, vclosed, domain); return 0;
    default:
        print_progress_error("Error in checking of surface for closed condition\n");
        return -1;
    }
}

// ---- poles on an axis --------------------------------------------------------------------------------

int check_psurface_poles_on_axis(Gco_psurface *ps, double tol, int ucode, int vcode, double *axis_point,
                                 double *axis_dir, const double *domain)
{
    // In a code, 1 is a pole at the low end, 2 at the high end and 3 at both. On success with a
    // pole present the axis is also adjusted to pass through the pole found. axis_dir must be unit
    // length, since the projections below do not divide by its length.
    if (ucode + vcode <= 0) return 0;
    const double corners[4] = {domain[0], domain[1], domain[2], domain[3]};
    double pts[6];
    // The two corners stand for the poles: a collapsed boundary is a single point, so any point on
    // it will do.
    if (eval_psurface_points(ps, 2, corners, pts) != 0) return 0;
    const double *A = pts, *B = pts + 3;
    auto low_pole = [](int code) { return code == 1 || code == 3; };
    auto high_pole = [](int code) { return code == 2 || code == 3; };
    if (low_pole(ucode) || low_pole(vcode)) {
        double d[3];
        sub3(B, A, d);
        // Poles at both ends define a direction of their own. If they coincide it cannot be
        // normalised, and only the position is tested.
        if ((high_pole(ucode) || high_pole(vcode)) && vec3_make_unit(d) == 0) {
            // The axis has no preferred sense, so the pole direction is flipped to agree with the
            // given one before the comparison.
            if (dot3(d, axis_dir) < 0.0)
                for (double &x : d) x = -x;
            if (std::fabs(dot3(d, axis_dir) - 1.0) > tol) return -1;
            copy3(d, axis_dir);
        }
        double w[3];
        sub3(A, axis_point, w);
        const double t = dot3(w, axis_dir);
        // Removing the part along the axis leaves the perpendicular offset, whose squared length
        // is compared with the squared tolerance.
        for (int c = 0; c < 3; ++c) w[c] -= t * axis_dir[c];
        if (dot3(w, w) > tol * tol) return -1;
        copy3(A, axis_point);
        return 0;
    }
    double p[3];
    sub3(B, axis_point, p);
    const double t = dot3(p, axis_dir);
    for (int c = 0; c < 3; ++c) p[c] -= t * axis_dir[c];
    if (dot3(p, p) > tol * tol) return -1;
    // Only the sideways offset is added, so the axis point keeps its place along the axis. With
    // the point at the origin, direction (0, 0, 1), tol 0.001 and B = (0.0005, 0, 7), it moves to
    // (0.0005, 0, 0). The low-pole branch moves it onto the pole itself.
    for (int c = 0; c < 3; ++c) axis_point[c] += p[c];
    return 0;
}
