// Edge tolerance improvement: a sharp edge whose curve lies too far from
// its faces is rebuilt on the intersection of the two surfaces (an exact
// circle or ellipse where a plane cuts a cylinder or cone, else a B-spline
// massaged onto the intersection) and its vertices are moved onto it.
#include "brep/analysis.h"
#include "brep/face_edge_internal.h"
#include "brep/solid_checks.h"
#include "gco/attributes.h"
#include "gco/gco.h"
#include "gco/vector.h"
#include "geometry/convert.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/curves.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

#include <cmath>
#include <vector>

namespace {

double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void negate(double *v) { v[0] = -v[0], v[1] = -v[1], v[2] = -v[2]; }

// Casting is tied to the header's type, so callers can treat a null result as "not that kind of
// record". A negative id, an empty record and a type mismatch all give null; an id past the end of
// the table is the caller's responsibility.
template <typename T>
T *entity_of(Gco_data *gco_data, int id, int type)
{
    if (id < 0) return nullptr;
    Gco_data &r = gco_data[id];
    if (!r.header || !r.entity || r.header->entity_type != type) return nullptr;
    return static_cast<T *>(r.entity);
}

// Gives 0 for a negative id or an empty record, so callers can compare surface and curve types
// without testing the record first.
int type_of(Gco_data *gco_data, int id)
{
    if (id < 0 || !gco_data[id].header || !gco_data[id].entity) return 0;
    return gco_data[id].header->entity_type;
}

// Finds the attribute, checks that it holds doubles, and reads it whole because the reader fills a
// buffer sized by the attribute's own count. On any failure value keeps what the caller put there.
bool first_double(Gco_data *gco_data, int id, int code, double *value)
{
    int position = -1, n = 1;
    if (find_attribute(gco_data, id, code, &position) != 0) return false;
    int c = 0, kind = 0, count = 0;
    if (get_attribute_info(gco_data, id, position, &c, &kind, &count) != 0 || kind != 'd' || count < 1) return false;
    std::vector<double> values(count);
    n = count;
    if (get_double_attribute_values(gco_data, id, position, &n, values.data()) != 0) return false;
    *value = values[0];
    return true;
}

// The integer twin of first_double, with the same contract: false and an untouched value when the
// attribute is absent, empty or of another kind.
bool first_int(Gco_data *gco_data, int id, int code, int *value)
{
    int position = -1;
    if (find_attribute(gco_data, id, code, &position) != 0) return false;
    int c = 0, kind = 0, count = 0;
    if (get_attribute_info(gco_data, id, position, &c, &kind, &count) != 0 || kind != 'i' || count < 1) return false;
    std::vector<int> values(count);
    int n = count;
    if (get_int_attribute_values(gco_data, id, position, &n, values.data()) != 0) return false;
    *value = values[0];
    return true;
}

// The angle a moved by whole turns to lie nearest to reference.
double nearest_turn(double a, double reference)
{
    // With a = -0.1 and reference = 6.1 the quotient is about 0.99, rounds to 1, and the result is
    // about 6.18. The result differs from reference by at most half a turn.
    return a + TWO_PI * std::round((reference - a) / TWO_PI);
}

// What the two section fitters differ in (the plane with a surface of
// revolution, or with a tabulated cylinder).
struct Section_case {
    // A point on the surface's axis and the axis direction, which need not be of unit length
    // because fit_plane_section normalises its own copy.
    double a0[3], axis[3];
    // Radius at a0 and the angle whose tangent is the change of radius per unit along the axis;
    // theta is 0 for a cylinder.
    double r0, theta;
    double ref_x[3], ref_y[3];   // fallback x and reference y for the frame
    bool tcyl;
};

// Rewrites the edge's conic as the section of the plane with the cone or
// cylinder of sc. 0, also when the section is left alone (parabolic, or a
// plane along the axis); -1 when a step fails.
int fit_plane_section(Gco_data *gco_data, const Gco_edge *edge, Gco_conic *conic, const Gco_plane *plane,
                      Section_case sc, double x)
{
    double ce[3], xe[3], ye[3], ze[3];
    get_conic_axes(&conic->vertex.x, conic->orient, ce, xe, ye, ze);
    double n[3], a[3] = {sc.axis[0], sc.axis[1], sc.axis[2]};
    // x serves here as the smallest usable length for the cross product and further down as the
    // circle tolerance, so changing it moves both decisions.
    if (vec3_unit_cross(plane->uvec, plane->vvec, n, x) != 0 || vec3_make_unit(a) != 0) return -1;
    double theta = sc.theta;
    if (sc.tcyl) {
        if (dot3(n, a) < 0.0) negate(n);
    } else {
        if (dot3(n, ze) < 0.0) negate(n);
        if (dot3(a, ze) < 0.0) theta = -theta;
    }
    // q is perpendicular to both the axis and the plane normal, which makes it the section's minor
    // axis direction. It vanishes when the plane is square to the axis, since every direction in
    // the plane then serves equally well.
    double q[3], alpha = 0.0;
    vec3_cross(a, n, q);
    if (std::sqrt(dot3(q, q)) < 5e-8) {
        // For a plane square to the axis, q is built from the fallback x so that the circle's
        // frame stays close to the reference frame; alpha remains 0. If that x runs along the
        // axis, the plane's own v vector takes over.
        if (vec3_unit_cross(a, sc.ref_x, q, x) != 0)
            for (int k = 0; k < 3; ++k) q[k] = plane->vvec[k];
    } else {
        vec3_make_unit(q);
        // Rounding can push the dot product of two unit vectors slightly past 1, where acos would
        // return NaN.
        double c = dot3(n, a);
        alpha = std::acos(c > 1.0 ? 1.0 : c < -1.0 ? -1.0 : c);
    }
    // u is the cosine between the minor axis and the reference y. Its sign picks the direction of
    // q, and its size later tells whether the old angles still apply to the new frame.
    const double u = dot3(q, sc.ref_y);
    if (u < 0.0) negate(q);
    double xp[3], v[3], yp[3];
    // xp points radially away from the axis, v lies in the plane along the section's major axis,
    // and yp completes the frame, coinciding with q. A degenerate product at any stage abandons
    // the fit.
    if (vec3_unit_cross(q, a, xp, x) != 0 || vec3_unit_cross(q, n, v, x) != 0 || vec3_unit_cross(n, v, yp, x) != 0)
        return -1;
    // acos loses the side to which the plane leans. The sign is recovered from xp so that n equals
    // cos(alpha) a + sin(alpha) xp, which the formulas below assume.
    if (dot3(n, xp) < 0.0) alpha = -alpha;
    const double lambda = std::tan(theta), c = std::cos(alpha), s = std::sin(alpha);
    // Coefficient of the squared v coordinate when the surface equation is written in the plane.
    // Positive gives an ellipse, zero a parabola and negative a hyperbola; for a cylinder it is
    // cos(alpha) squared and reaches zero when the plane runs along the axis.
    const double big_i = c * c - s * s * lambda * lambda;
    if (sc.tcyl ? c * c < 1e-6 : std::fabs(big_i) < 1e-6) return 0;
    if (big_i < 0.0) return -1;
    const double org_a0[3] = {plane->org[0] - sc.a0[0], plane->org[1] - sc.a0[1], plane->org[2] - sc.a0[2]};
    // Signed distance from a0 to the plane along n. The section is worked out from the foot a0 + h
    // n.
    const double h = dot3(n, org_a0);
    const double j0 = c * h * lambda + sc.r0;
    const double g0 = (j0 * lambda + c * h) * s;
    const double j1 = j0 * j0 - s * s * h * h + g0 * g0 / big_i;
    // A negative J1 leaves no real section: no semi-axes to take roots of.
    if (j1 < 0.0) return -1;
    const double a1 = std::sqrt(j1 / big_i), a2 = std::sqrt(j1);
    double centre[3];
    // The g0 term shifts the centre along v from the foot of a0, because a tilted cut is not
    // centred under the axis point.
    for (int k = 0; k < 3; ++k) centre[k] = sc.a0[k] + h * n[k] - (g0 / big_i) * v[k];
    const bool circle = !(std::fabs(a1 - a2) > x);
    // True when the minor axis is more than about 8 degrees away from the reference y. The old
    // start and end angles were measured in another frame then and cannot guide the choice of
    // turn.
    bool turned = std::fabs(std::fabs(u) - 1.0) > 0.01;
    double fx[3] = {v[0], v[1], v[2]}, fy[3] = {yp[0], yp[1], yp[2]};
    if (sc.tcyl) {
        // Only the circle's own frame counts as not turned; an ellipse
        // keeps the frame of the section and the turn test with it.
        if (circle) {
            // The circle has no preferred axis, so its frame is rebuilt from the edge conic's own
            // x and normal. Old and new angles then share an origin and can be compared.
            turned = false;
            double nn[3] = {n[0], n[1], n[2]}, y[3], xx[3];
            if (dot3(nn, ze) < 0.0) negate(nn);
            if (vec3_unit_cross(nn, xe, y, 1e-9) == 0 && vec3_unit_cross(y, nn, xx, 1e-9) == 0) {
                for (int k = 0; k < 3; ++k) fx[k] = xx[k], fy[k] = y[k];
            }
        } else if (dot3(n, ze) < 0.0) {
            // The frame v, yp has n as its normal. Reversing x alone turns that normal to the side
            // of the old conic's z, which keeps the sense in which the edge is traversed.
            negate(fx);
        }
    }
    double vertex[3], orient[3][3];
    if (make_conic_orient(centre, fx, fy, vertex, orient) != 0) return -1;
    const double m = conic->start_angle, e = conic->end_angle;
    // Every failing return lies above this point, so after a -1 the caller still has the original
    // conic and can try another method on it.
    conic->vertex = Vector{vertex[0], vertex[1], vertex[2]};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) conic->orient[r][k] = orient[r][k];
    conic->hmajor = a1;
    conic->type = circle ? 'a' : 'e';
    conic->hminor = circle ? 0.0 : a2;
    conic->theta = 0.0;
    double start = sc.tcyl ? m : 0.5 * (m + e) - PI;
    double end = sc.tcyl ? e : 0.5 * (m + e) + PI;
    // While the first vertex is projected the conic carries a full turn centred on the middle of
    // the old arc.
    conic->start_angle = 0.5 * (m + e) - PI;
    conic->end_angle = 0.5 * (m + e) + PI;
    double foot[3], param = 0.0, dist = 0.0;
    const Gco_vertex *v0 = entity_of<Gco_vertex>(gco_data, edge->vertid[0], GCO_VERTEX);
    const Gco_vertex *v1 = entity_of<Gco_vertex>(gco_data, edge->vertid[1], GCO_VERTEX);
    // The start angle comes from the first vertex. In a comparable frame, a parameter more than
    // half a turn from the old angle is shifted by whole turns towards it; otherwise it is used as
    // projected.
    if (v0 && project_point_to_conic_fixed_tol(conic, v0->org, foot, &param, &dist) == 0) {
        start = (!turned && std::fabs(m - param) > PI) ? nearest_turn(param, m) : param;
    }
    // With no usable old end angle, a span just short of a full turn stands in until the second
    // vertex has been projected.
    if (turned) end = start + 1.999 * PI;
    conic->start_angle = start;
    conic->end_angle = end;
    if (!v1 || project_point_to_conic_fixed_tol(conic, v1->org, foot, &param, &dist) != 0) {
        // Without a foot for the second vertex, a cone or cylinder from a surface of revolution
        // keeps the range just stored. The tabulated cylinder goes on with its provisional end so
        // that the ordering steps below still apply.
        if (!sc.tcyl) return 0;
    } else {
        end = (!turned && std::fabs(e - param) > PI) ? nearest_turn(param, e) : param;
    }
    // The end must lie beyond the start. Coincident vertices, as on a closed edge, give equal
    // angles here and become one full turn.
    if (end < start + 1e-6) end += TWO_PI;
    // Removes surplus turns. The 0.001 margin lets an exact full turn survive: a span of 4 pi
    // loses one turn and becomes 2 pi, while 2 pi loses none.
    if (sc.tcyl && end - start > TWO_PI) end -= TWO_PI * std::floor((end - start - 0.001) / TWO_PI);
    conic->end_angle = end;
    return 0;
}

// Accepts the two surfaces in either order. The outputs are set only on success.
bool plane_and_other(Gco_data *gco_data, int s1, int s2, int other_type, const Gco_plane **plane, int *other)
{
    if (type_of(gco_data, s1) == GCO_PLANE && type_of(gco_data, s2) == other_type) {
        *plane = static_cast<const Gco_plane *>(gco_data[s1].entity);
        *other = s2;
        return true;
    }
    if (type_of(gco_data, s2) == GCO_PLANE && type_of(gco_data, s1) == other_type) {
        *plane = static_cast<const Gco_plane *>(gco_data[s2].entity);
        *other = s1;
        return true;
    }
    return false;
}

} // namespace

// Replaces the surface of revolution by an equivalent cylinder or cone, copies its axis, radius
// and angle into a Section_case, and lets fit_plane_section rewrite the edge's conic in place.
// Anything but a straight-profile cylinder or cone gives -1, and improve_edge_tolerance then falls
// back to massaging.
int fit_plane_srev_section(Gco_data *gco_data, int edge_id, int surface1, int surface2, double x)
{
    const Gco_edge *edge = entity_of<Gco_edge>(gco_data, edge_id, GCO_EDGE);
    if (!edge) return -1;
    Gco_conic *conic = entity_of<Gco_conic>(gco_data, edge->curvid, GCO_CONIC);
    const Gco_plane *plane = nullptr;
    int other = -1;
    if (!conic || !plane_and_other(gco_data, surface1, surface2, GCO_SREVOLUTION, &plane, &other)) return -1;
    Gco_srevolution *srev = static_cast<Gco_srevolution *>(gco_data[other].entity);
    if (!srev->generator || srev->generator->gen_type != GCO_STRING) return -1;
    void *analytic = nullptr;
    int type = 0, sense = 0;
    if (simplify_srev_to_analytic(srev, 5e-5, &analytic, &type, &sense) != 0 || !analytic) return -1;
    Section_case sc{};
    sc.tcyl = false;
    if (type == GCO_CYLINDER) {
        Gco_cylinder *cyl = static_cast<Gco_cylinder *>(analytic);
        for (int k = 0; k < 3; ++k) sc.a0[k] = cyl->centre_point[k], sc.axis[k] = cyl->centre_vector[k];
        sc.r0 = cyl->radius;
        sc.theta = 0.0;
        // The analytic surface is a temporary owned by this function, so it is released as soon as
        // its numbers have been copied.
        free_cylinder(&cyl);
    } else if (type == GCO_CONE) {
        Gco_cone *cone = static_cast<Gco_cone *>(analytic);
        for (int k = 0; k < 3; ++k) sc.a0[k] = cone->centre_point[k], sc.axis[k] = cone->centre_vector[k];
        sc.r0 = cone->radius;
        sc.theta = cone->cone_angle;
        free_cone(&cone);
    } else {
        if (type == GCO_SPHERE) free_sphere(reinterpret_cast<Gco_sphere **>(&analytic));
        else if (type == GCO_TORUS) free_torus(reinterpret_cast<Gco_torus **>(&analytic));
        return -1;
    }
    double ce[3], ze[3];
    // The frame of the edge's present conic is the reference, which keeps the new section's angles
    // comparable with the old ones.
    get_conic_axes(&conic->vertex.x, conic->orient, ce, sc.ref_x, sc.ref_y, ze);
    return fit_plane_section(gco_data, edge, conic, plane, sc, x);
}

// Handles a circular arc swept along a straight directrix, taken as a cylinder about the arc's
// normal. Unlike fit_plane_srev_section it also accepts an edge stored as a pcurve, provided that
// curve simplifies to an arc.
int fit_plane_tcylinder_section(Gco_data *gco_data, int edge_id, int surface1, int surface2, double x)
{
    const Gco_edge *edge = entity_of<Gco_edge>(gco_data, edge_id, GCO_EDGE);
    const Gco_plane *plane = nullptr;
    int other = -1;
    if (!edge || !plane_and_other(gco_data, surface1, surface2, GCO_TCYLINDER, &plane, &other)) return -1;
    const Gco_tcylinder *tc = static_cast<const Gco_tcylinder *>(gco_data[other].entity);
    if (!tc->generator || tc->generator->gen_type != GCO_CONIC || !tc->generator->curve) return -1;
    const Gco_conic *gen = static_cast<const Gco_conic *>(tc->generator->curve);
    if (gen->type != 'a') return -1;
    Section_case sc{};
    sc.tcyl = true;
    double z[3];
    get_conic_axes(&gen->vertex.x, gen->orient, sc.a0, sc.ref_x, sc.ref_y, z);
    sc.r0 = gen->hmajor;
    sc.theta = 0.0;
    bool have_axis = false;
    if (tc->directrix && tc->directrix->gen_type == GCO_STRING && tc->directrix->curve) {
        const Gco_string *d = static_cast<const Gco_string *>(tc->directrix->curve);
        if (d->nsections >= 1 && d->sections && d->sections[0].npoints >= 2 && d->sections[0].points) {
            const double *p = d->sections[0].points;
            for (int k = 0; k < 3; ++k) sc.axis[k] = p[3 + k] - p[k];
            double zz[3] = {z[0], z[1], z[2]};
            have_axis = vec3_make_unit(sc.axis) == 0 && vec3_make_unit(zz) == 0;
        }
    }
    if (have_axis) {
        // A sweep oblique to the arc's plane is not a circular cylinder. The test compares
        // cosines, so x = 0.001 lets through a lean of about 2.6 degrees.
        if (std::fabs(std::fabs(dot3(sc.axis, z)) - 1.0) > x) return -1;
    } else {
        // Without a usable directrix leg, the normal of the generating arc serves as the axis.
        for (int k = 0; k < 3; ++k) sc.axis[k] = z[k];
    }
    // The edge curve: a conic, or a pcurve that is an arc (which replaces it).
    Gco_data &curve = gco_data[edge->curvid];
    if (type_of(gco_data, edge->curvid) == GCO_PCURVE) {
        Gco_conic *arc = nullptr;
        if (simplify_pcurve_to_arc(static_cast<Gco_pcurve *>(curve.entity), 0.01, &arc) != 0 || !arc) return -1;
        // The fit runs on a copy, and the stored pcurve is replaced only after it succeeds. A
        // failure therefore leaves the edge's curve as it was for the massaging that follows.
        Gco_conic work = *arc;
        const int result = fit_plane_section(gco_data, edge, &work, plane, sc, x);
        if (result != 0) {
            free_conic(&arc);
            return result;
        }
        *arc = work;
        // The old entity is released before its pointer is overwritten, and the header type must
        // change with it, because entity_of and type_of decide by the header.
        free_entity_data(gco_data, edge->curvid);
        curve.entity = arc;
        curve.header->entity_type = GCO_CONIC;
        return 0;
    }
    Gco_conic *conic = entity_of<Gco_conic>(gco_data, edge->curvid, GCO_CONIC);
    if (!conic) return -1;
    return fit_plane_section(gco_data, edge, conic, plane, sc, x);
}

// Turns the edge's curve into a pcurve cut to the edge's range, brings both end points onto the
// intersection, and passes a working copy of the control points to the B-spline massager. The
// conversion and trimming are stored at once, so a later failure still leaves the record holding
// the converted curve.
int massage_edge_curve_to_intersection(Gco_data *gco_data, int edge_id, int surface1, int surface2, double x)
{
    const Gco_edge *edge = entity_of<Gco_edge>(gco_data, edge_id, GCO_EDGE);
    if (!edge) return -1;
    const int curve_id = edge->curvid;
    const int type = type_of(gco_data, curve_id);
    // Record 0 is bound merely to keep the reference valid for a negative id; type is 0 in that
    // case and the function returns below.
    Gco_data &curve = gco_data[curve_id > 0 ? curve_id : 0];
    if (type == GCO_CONIC || type == GCO_STRING) {
        Gco_pcurve *pc = nullptr;
        if (type == GCO_CONIC) {
            if (conic_to_pcurve(static_cast<Gco_conic *>(curve.entity), &pc) != 0) pc = nullptr;
        } else {
            string_to_pcurve(static_cast<Gco_string *>(curve.entity), &pc);
            // The straight legs of a polyline cannot bend to follow a curved intersection, hence
            // the higher degree.
            if (pc && elevate_pcurve_degree(pc, 2) != 0) free_pcurve(&pc);
        }
        if (!pc) return -1;
        free_entity_data(gco_data, curve_id);
        curve.entity = pc;
        curve.header->entity_type = GCO_PCURVE;
    } else if (type != GCO_PCURVE) {
        return -1;
    }
    double range[2];
    bool have_range = get_edge_param_range(gco_data, edge_id, range) == 0 && range[0] < range[1];
    if (have_range) {
        Gco_pcurve *pc = static_cast<Gco_pcurve *>(curve.entity);
        pc->trim = 1;
        pc->extents[0] = range[0];
        pc->extents[1] = range[1];
        // Trimming takes the address of the record's pointer and may put another object there, so
        // pc is fetched again from the record further down.
        if (trim_pcurve(reinterpret_cast<Gco_pcurve **>(&curve.entity)) != 0) return -1;
        // The trimmed curve runs over a new parameter range.
        have_range = get_curve_extents(gco_data, curve_id, &range[0], &range[1]) == 0 && range[0] < range[1];
    }
    const Gco_vertex *v0 = entity_of<Gco_vertex>(gco_data, edge->vertid[0], GCO_VERTEX);
    const Gco_vertex *v1 = entity_of<Gco_vertex>(gco_data, edge->vertid[1], GCO_VERTEX);
    if (!v0 || !v1) return -1;
    // Copies of the vertex positions are moved here; the vertices themselves are moved later by
    // improve_edge_tolerance. The search runs at a hundredth of x, so that the ends add little to
    // the edge's error.
    double ps[3] = {v0->org[0], v0->org[1], v0->org[2]}, pe[3] = {v1->org[0], v1->org[1], v1->org[2]};
    double na[3], nb[3], uva[2] = {0, 0}, uvb[2] = {0, 0};
    if (move_point_to_surface_intersection(gco_data, surface1, surface2, 0.01 * x, ps, na, nb, uva, uvb, 0) != 0)
        return -1;
    // Clears the surface parameters the first search may have left, so that the second end starts
    // from the same state as the first.
    uva[0] = uva[1] = uvb[0] = uvb[1] = 0.0;
    if (move_point_to_surface_intersection(gco_data, surface1, surface2, 0.01 * x, pe, na, nb, uva, uvb, 0) != 0)
        return -1;
    Gco_pcurve *pc = static_cast<Gco_pcurve *>(curve.entity);
    double foot[3], ts = 0.0, te = 0.0, dist = 0.0;
    // Cutting needs both feet in increasing order. A closed edge, whose ends project to one
    // parameter, keeps its whole curve.
    const bool cut = project_point_to_pcurve_fixed_tol(pc, ps, foot, &ts, &dist) == 0 &&
                     project_point_to_pcurve_fixed_tol(pc, pe, foot, &te, &dist) == 0 && te > ts;
    int n = pc->npoints;
    const int degree = pc->degree;
    // This knot convention leaves out the extra knot at either end: a cubic with 4 control points
    // has 6 knots, where the textbook form has 8.
    const int nknots = n + degree - 1;
    if (n < 2 || degree < 1 || !pc->points || !pc->knots) return -1;
    // Room for the knots a cut may add (degree per cut).
    std::vector<double> points(3 * (n + 2 * degree + 2)), weights(n + 2 * degree + 2), knots(nknots + 2 * degree + 2);
    bool rational = false;
    for (int k = 0; k < n; ++k) {
        // Control points are stored relative to the curve's origin with the weight in fourth
        // place. The working copy is absolute and packed by threes, with the weights kept apart.
        for (int c = 0; c < 3; ++c) points[3 * k + c] = pc->points[4 * k + c] + pc->origin[c];
        weights[k] = pc->points[4 * k + 3];
        // Equal weights cancel out whatever their value, so only a difference between them makes
        // the curve rational.
        if (std::fabs(weights[k] - weights[0]) > 1e-7) rational = true;
    }
    std::copy(pc->knots, pc->knots + nknots, knots.begin());
    if (cut && have_range) {
        const double span = range[1] - range[0];
        const double fe = (te - range[0]) / span, fs = (ts - range[0]) / span;
        // An end is cut when its foot lies between 1 percent and half the range inside it. On a
        // range of 0 to 10, te = 9.7 is cut, while te = 9.95 is left to the end point move below.
        // The first cut updates n, points and knots, which the second one then works on.
        if (fe > 0.5 && fe < 0.99 &&
            trim_bspline_at_param(points.data(), &n, degree, knots.data(), rational, weights.data(), 3, te, 1) != 0)
            return -1;
        if (fs > 0.01 && fs < 0.5 &&
            trim_bspline_at_param(points.data(), &n, degree, knots.data(), rational, weights.data(), 3, ts, 2) != 0)
            return -1;
    }
    // Pins the first and last control points to the corrected ends, which are the curve's own ends
    // when its knots are clamped. n is the count after any cuts.
    for (int c = 0; c < 3; ++c) {
        points[c] = ps[c];
        points[3 * (n - 1) + c] = pe[c];
    }
    return massage_bspline_onto_intersection(gco_data, surface1, surface2, pc, x, n, degree, knots.data(),
                                             points.data(), weights.data(), rational ? 1 : 0, 0);
}

// Works on a copy of the position, so a search that fails leaves the vertex where it was.
int move_vertex_to_surface_intersection(Gco_data *gco_data, int vertex_id, int surface1, int surface2, double x)
{
    Gco_vertex *v = entity_of<Gco_vertex>(gco_data, vertex_id, GCO_VERTEX);
    if (!v) return -1;
    double p[3] = {v->org[0], v->org[1], v->org[2]};
    double na[3], nb[3], uva[2] = {0, 0}, uvb[2] = {0, 0};
    if (move_point_to_surface_intersection(gco_data, surface1, surface2, 0.01 * x, p, na, nb, uva, uvb, 0) != 0)
        return -1;
    for (int c = 0; c < 3; ++c) v->org[c] = p[c];
    return 0;
}

// Tries the exact section first, for a plane with a surface of revolution or tabulated cylinder,
// and massages the curve for other pairs or when the fit fails. The curve is settled before the
// vertices move. An edge without exactly two faces is refused.
int improve_edge_tolerance(Gco_data *gco_data, int edge_id, double x)
{
    const Gco_edge *edge = entity_of<Gco_edge>(gco_data, edge_id, GCO_EDGE);
    if (!edge || edge->nface != 2) return -1;
    const Gco_face *f1 = entity_of<Gco_face>(gco_data, edge->faceid[0], GCO_FACE);
    const Gco_face *f2 = entity_of<Gco_face>(gco_data, edge->faceid[1], GCO_FACE);
    if (!f1 || !f2) return -1;
    const int s1 = f1->surfid, s2 = f2->surfid;
    const int t1 = type_of(gco_data, s1), t2 = type_of(gco_data, s2);
    int fitted = -1;
    if ((t1 == GCO_PLANE && t2 == GCO_SREVOLUTION) || (t2 == GCO_PLANE && t1 == GCO_SREVOLUTION))
        fitted = fit_plane_srev_section(gco_data, edge_id, s1, s2, x);
    else if ((t1 == GCO_PLANE && t2 == GCO_TCYLINDER) || (t2 == GCO_PLANE && t1 == GCO_TCYLINDER))
        fitted = fit_plane_tcylinder_section(gco_data, edge_id, s1, s2, x);
    // A fit of 0 also covers a section deliberately left alone, so a near-parabolic cut or a plane
    // along the axis is not massaged either.
    if (fitted != 0) {
        const int result = massage_edge_curve_to_intersection(gco_data, edge_id, s1, s2, x);
        if (result != 0) return result;
    }
    const int vertices[2] = {edge->vertid[0], edge->vertid[1]};
    for (int vid : vertices) {
        const Gco_vertex *v = entity_of<Gco_vertex>(gco_data, vid, GCO_VERTEX);
        if (!v) continue;
        // A vertex with two curves can be placed from this edge's two surfaces alone. One where
        // more curves meet, or whose move failed, goes to improve_vertex_position, whose outcome
        // does not affect the result.
        if (v->ncurves == 2 && move_vertex_to_surface_intersection(gco_data, vid, s1, s2, x) == 0) continue;
        improve_vertex_position(gco_data, vid, x);
    }
    return 0;
}

// Samples the edge's curve against its one or two surfaces and reports the larger of the distances
// d1 and d2. On failure tolerance is left unset.
int remeasure_edge_tolerance(Gco_data *gco_data, int edge_id, double *tolerance)
{
    const Gco_edge *edge = entity_of<Gco_edge>(gco_data, edge_id, GCO_EDGE);
    if (!edge) return -1;
    const Gco_face *f1 = entity_of<Gco_face>(gco_data, edge->faceid[0], GCO_FACE);
    const Gco_face *f2 = edge->nface > 1 ? entity_of<Gco_face>(gco_data, edge->faceid[1], GCO_FACE) : nullptr;
    if (!f1) return -1;
    double range[2] = {0.0, -1.0};
    // A failed query may have written part of the range, so the empty range 0 to -1 is restored to
    // mean that none is known.
    if (get_edge_param_range(gco_data, edge_id, range) != 0) range[0] = 0.0, range[1] = -1.0;
    int smooth = 0, iso1 = 0, iso2 = 0;
    double v1 = 0, v2 = 0, edge_tol = 0, d1 = 0, d2 = 0;
    if (sample_edge_tolerance(gco_data, edge->curvid, f1->surfid, f2 ? f2->surfid : -1, range, &smooth, &iso1, &iso2,
                              &v1, &v2, &edge_tol, &d1, &d2) != 0)
        return -1;
    *tolerance = d1 > d2 ? d1 : d2;
    return 0;
}

// Walks the solid's faces and rebuilds each qualifying edge in place. An edge that cannot be
// improved is passed over without changing the return value; -1 means that solid_id is not a
// closed or open solid.
int improve_solid_edge_tolerances(Gco_data *gco_data, int solid_id, double x, int report)
{
    if (solid_id < 0 || !gco_data[solid_id].header || !gco_data[solid_id].entity) return -1;
    const int type = gco_data[solid_id].header->entity_type;
    if (type != GCO_BSOLID && type != GCO_OPEN_SOLID) return -1;
    const Gco_brep *b = static_cast<const Gco_brep *>(gco_data[solid_id].entity);
    if (b->nshells <= 0 || !b->nfaces || !b->faceid) return 0;
    // faceid is one flat list across all shells, so k runs on from shell to shell and must not
    // restart.
    int k = 0;
    for (int s = 0; s < b->nshells; ++s) {
        for (int j = 0; j < b->nfaces[s]; ++j) {
            const int f = b->faceid[k++];
            const Gco_face *face = entity_of<Gco_face>(gco_data, f, GCO_FACE);
            if (!face || !face->edgeptr) continue;
            const int total = face_edge::total_slots(face);
            for (int slot = 0; slot < total; ++slot) {
                const int id = face->edgeptr[slot];
                const Gco_edge *e = id > 0 ? entity_of<Gco_edge>(gco_data, id, GCO_EDGE) : nullptr;
                // An edge between two faces turns up in the loops of both; the face listed first
                // deals with it and the other skips it.
                if (!e || e->faceid[0] != f) continue;
                double old_tol = 0.0;
                int form = 0;
                // An edge with no stored tolerance, or one already within x, is left untouched.
                if (!first_double(gco_data, id, EDGE_TOL, &old_tol) || !(old_tol > x)) continue;
                if (!first_int(gco_data, id, EDGE_TYPE_AND_FORM, &form) || form != 1) continue;
                // The improvement happens whatever report says; the remaining conditions decide
                // only whether the before and after values are written.
                if (improve_edge_tolerance(gco_data, id, x) != 0 || report != 1 || !progress_file) continue;
                std::fprintf(progress_file, "Edge %d tolerance improved from %f", id, old_tol);
                double now = 0.0;
                if (remeasure_edge_tolerance(gco_data, id, &now) == 0) std::fprintf(progress_file, " to %f\n", now);
                else std::fprintf(progress_file, " to **not obtained**\n");
                face = entity_of<Gco_face>(gco_data, f, GCO_FACE);
            }
        }
    }
    return 0;
}
