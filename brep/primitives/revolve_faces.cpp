// The faces of revolved solids, each made with its surface: the surface of
// revolution of one profile curve between two angles, the planar end caps
// of closed and open profiles, and the discs and sectors that close an
// open profile's off-axis end. Profile curves lying in a plane become uv
// curves in that plane's coordinates here too.
#include "brep/primitives/primitive_parts.h"
#include "brep/primitives/primitives.h"

#include "brep/analysis.h"
#include "brep/edge_uv_internal.h"
#include "gco/gco.h"
#include "gco/vector.h"
#include "geometry/curve_ops.h"
#include "geometry/curves.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

#include <cmath>
#include <vector>

namespace {

// Passed as the origin of each uv curve made here, so their control points are absolute uv
// coordinates with z at zero. It also serves as the centre of the disc and sector arcs, because
// their planes have uv (0,0) on the axis.
const double ZERO3[3] = {0.0, 0.0, 0.0};

// Projects p - o onto the axis by a dot product. The result is a true coordinate only when the
// axis has unit length, and any offset of p normal to the plane is silently dropped. With p =
// (3,4,0), o = (1,0,0) and axis = (0,1,0) it gives 4.
double plane_coordinate(const double *p, const double *o, const double *axis)
{
    return (p[0] - o[0]) * axis[0] + (p[1] - o[1]) * axis[1] + (p[2] - o[2]) * axis[2];
}

// Makes a degree 1 curve from a to b over parameters 0 to 1. Only two values of each argument are
// read, so plain uv pairs are enough. The order of a and b sets the direction of the curve.
Gco_pcurve *plane_uv_line(const double *a, const double *b)
{
    const double points[8] = {a[0], a[1], 0.0, 1.0, b[0], b[1], 0.0, 1.0};
    const double knots[2] = {0.0, 1.0}, extents[2] = {0.0, 1.0};
    return create_pcurve(GCO_CREATE_PCURVE_N, 1, 2, points, knots, ZERO3, 0, extents, 0, 0, 0, 1, 1);
}

// The uv curve of a cap slot from a profile curve of the model; null after
// a message for a curve of another kind.
Gco_pcurve *profile_uv_curve(Gco_data *gco_data, int id, const double *frame)
{
    // The frame holds nine numbers: the origin, then the u axis at +3 and the v axis at +6. A
    // record without a type leaves e null and falls to the default case, so e is never
    // dereferenced there.
    const int type = edge_uv::record_type(gco_data, id);
    void *e = type ? gco_data[id].entity : nullptr;
    switch (type) {
    case GCO_CONIC: {
        Gco_pcurve *pc = nullptr;
        // A conic goes through a temporary space curve, which is released once its uv image
        // exists. The caller owns only the returned curve.
        if (conic_to_pcurve(static_cast<Gco_conic *>(e), &pc) != 0 || !pc) return nullptr;
        Gco_pcurve *uv = pcurve_to_plane_uv_pcurve(pc, frame, frame + 3, frame + 6);
        free_if_made(&pc, free_pcurve);
        return uv;
    }
    case GCO_STRING: return string_to_plane_uv_pcurve(static_cast<Gco_string *>(e), frame, frame + 3, frame + 6);
    case GCO_PCURVE: return pcurve_to_plane_uv_pcurve(static_cast<Gco_pcurve *>(e), frame, frame + 3, frame + 6);
    default: print_progress_error("Unsupported curve type %d\n", type); return nullptr;
    }
}

// The cap plane: the profile plane moved by the transform.
Gco_plane *turned_profile_plane(const double *frame, const double m[][3])
{
    // The transform has four rows of three applied to row vectors: rows 0 to 2 turn, row 3 shifts.
    // Only the origin takes the shift, since u, v and the normal are directions. As the whole
    // frame moves with the plane, uv coordinates measured in the unmoved profile frame stay valid
    // on the turned cap when the transform is rigid, so the cap builders never transform the
    // curves themselves.
    double normal[3], o[3], u[3], v[3], n[3];
    vec3_cross(frame + 3, frame + 6, normal);
    for (int k = 0; k < 3; ++k) {
        o[k] = m[3][k];
        u[k] = v[k] = n[k] = 0.0;
        for (int r = 0; r < 3; ++r) {
            o[k] += frame[r] * m[r][k];
            u[k] += frame[3 + r] * m[r][k];
            v[k] += frame[6 + r] * m[r][k];
            n[k] += normal[r] * m[r][k];
        }
    }
    double d;
    vec3_dot(n, o, &d);
    // The plane equation is n·x + d = 0, hence the negated dot product: n = (0,0,1) through o =
    // (1,2,5) gives a last coefficient of -5.
    return create_plane(2500, n[0], n[1], n[2], -d, o, u, v);
}

// Copies the edge ids and directions into a face with one loop but leaves its uv curve slots to
// the caller, who must fill one per edge in the same order before handing the face on. Both arrays
// must hold nedges entries.
Gco_face *single_loop_face(int solid_id, int surface_id, int nedges, const int *edges, const int *directions,
                           int sense)
{
    Gco_face *face = create_face(GCO_CREATE_FACE, solid_id, surface_id, 1, nedges, sense);
    if (!face) return nullptr;
    face->nedges[0] = nedges;
    for (int k = 0; k < nedges; ++k) {
        face->edgeptr[k] = edges[k];
        face->direction[k] = directions[k];
    }
    return face;
}

// The disc or sector plane about the axis point level with the end point.
Gco_plane *axis_plane(const Gco_prswp *p, const double *r, const double *end, double *centre)
{
    // The centre is the foot of the perpendicular from the end point to the axis, which needs A to
    // be a unit vector. For an axis along z through the origin and end = (3,0,5), t is 5 and the
    // centre is (0,0,5).
    const double *C = p->axis_point, *A = p->axis_direction;
    double d[3], t;
    vec3_sub(end, C, d);
    vec3_dot(d, A, &t);
    for (int k = 0; k < 3; ++k) centre[k] = C[k] + t * A[k];
    double v[3], dd;
    // With r as u and A × r as v, uv angles start at r and grow counterclockwise about A. The disc
    // and sector arcs rely on this.
    vec3_cross(A, r, v);
    vec3_dot(A, centre, &dd);
    return create_plane(2500, A[0], A[1], A[2], -dd, centre, r, v);
}

}  // namespace

// Converts the first section only, as a degree 1 curve with one control point per vertex. Knot i
// sits on vertex i, so a string of 4 points runs over parameters 0 to 3. Returns null for a
// missing or empty string or fewer than two points.
Gco_pcurve *string_to_plane_uv_pcurve(const Gco_string *string, const double *o, const double *u, const double *v)
{
    if (!string || string->nsections < 1 || !string->sections || string->sections[0].npoints < 2) return nullptr;
    const int n = string->sections[0].npoints;
    const double *pts = string->sections[0].points;
    std::vector<double> points(static_cast<size_t>(n) * 4), knots(n);
    for (int i = 0; i < n; ++i) {
        points[4 * i] = plane_coordinate(pts + 3 * i, o, u);
        points[4 * i + 1] = plane_coordinate(pts + 3 * i, o, v);
        points[4 * i + 2] = 0.0;
        points[4 * i + 3] = 1.0;
        knots[i] = i;
    }
    const double extents[2] = {0.0, n - 1.0};
    return create_pcurve(GCO_CREATE_PCURVE_N, 1, n, points.data(), knots.data(), ZERO3, 0, extents, 0, 0, 0, 1, 1);
}

Gco_pcurve *pcurve_to_plane_uv_pcurve(const Gco_pcurve *pc, const double *o, const double *u, const double *v)
{
    if (!pc || !pc->points || pc->npoints < pc->degree + 1 || pc->degree < 1) return nullptr;
    // Knot arrays here hold points + degree - 1 values, without the extra repeated knot at each
    // end that other conventions store. A quadratic with 7 points therefore has 8 knots.
    const int n = pc->npoints, nk = n + pc->degree - 1;
    std::vector<double> points(static_cast<size_t>(n) * 4), knots(nk);
    // Bezier and uniform kinds hold absolute points and no knots.
    const bool nurbs = pc->type == 'n';
    if (nurbs && pc->knots) std::copy(pc->knots, pc->knots + nk, knots.begin());
    else if (make_uniform_knots(pc->degree, nk, knots.data()) != 0) return nullptr;
    // Projecting the control points and keeping their weights projects the whole curve exactly,
    // because the map is affine. The origin must be added first, since the new curve is given a
    // zero origin.
    for (int i = 0; i < n; ++i) {
        double p[3];
        for (int k = 0; k < 3; ++k) p[k] = pc->points[4 * i + k] + (nurbs ? pc->origin[k] : 0.0);
        points[4 * i] = plane_coordinate(p, o, u);
        points[4 * i + 1] = plane_coordinate(p, o, v);
        points[4 * i + 2] = 0.0;
        points[4 * i + 3] = pc->points[4 * i + 3];
    }
    // Trim, extents and the flags carry over unchanged, so a parameter value means the same place
    // on the uv curve as on the source curve.
    return create_pcurve(GCO_CREATE_PCURVE_N, pc->degree, n, points.data(), knots.data(), ZERO3, pc->trim,
                         pc->extents, pc->uniform, pc->rational, pc->closed, pc->iges_type, pc->planar);
}

// Chooses a generator curve, builds the surface from it and an axis line, then makes a four-edge
// face whose uv loop is a rectangle. Returns 0 with both outputs set and owned by the caller, or
// -1 with both null. edge_ids must list four edges in loop order.
int create_srev_face(const Gco_prswp *p, Gco_data &curve, double phi1, double phi2, int solid_id, int surface_id,
                     const int *edge_ids, int sense, Gco_srevolution **surface, Gco_face **face)
{
    *surface = nullptr;
    *face = nullptr;
    const int type = curve.header && curve.entity ? curve.header->entity_type : 0;
    void *generator_curve = nullptr;
    int generator_type = type;
    // This range stays in force for a string generator, whatever its number of points. Arcs and
    // parametric curves replace it with their own.
    double u0 = 0.0, u1 = 1.0;
    Gco_conic *simplified = nullptr;
    if (type == GCO_CONIC && static_cast<Gco_conic *>(curve.entity)->type == 'a') {
        generator_curve = curve.entity;
    } else if (type == GCO_STRING) {
        generator_curve = curve.entity;
    } else if (type == GCO_PCURVE) {
        Gco_pcurve *pc = static_cast<Gco_pcurve *>(curve.entity);
        // A parametric curve that is an arc within tolerance is replaced by that arc. The u range
        // then comes from the arc's angles and not from the curve's extents, so it has to be read
        // after this choice.
        if (simplify_pcurve_to_arc(pc, edge_uv::model_tol(0.001), &simplified) == 0) {
            generator_curve = simplified;
            generator_type = GCO_CONIC;
        } else {
            generator_curve = pc;
            get_pcurve_extents(pc, &u0, &u1);
        }
    }
    if (!generator_curve) {
        print_progress_error("Unsupported srev generator type %d\n", type);
        // The build ends here: a face without a surface would reach the
        // consistency check and the writer, and -1 with no records is the
        // mark every caller already rejects.
        return -1;
    }
    if (generator_type == GCO_CONIC) {
        const Gco_conic *arc = static_cast<const Gco_conic *>(generator_curve);
        u0 = arc->start_angle;
        u1 = arc->end_angle;
    }
    const double *C = p->axis_point, *A = p->axis_direction;
    const double ends[6] = {C[0], C[1], C[2], C[0] + A[0], C[1] + A[1], C[2] + A[2]};
    Gco_string *axis = create_line_string(ends);
    Gco_generator *generator = create_generator(GCO_CREATE_GENERATOR, generator_type, &generator_curve);
    Gco_srevolution *srev =
        axis && generator ? create_srevolution(GCO_CREATE_SREVOLUTION, phi1, phi2, &axis, &generator) : nullptr;
    // These helpers are released whether or not the surface was made. generator_curve may point at
    // the simplified arc, so it must not be used beyond here; the u range has already been taken
    // from it.
    free_if_made(&axis, free_string);
    free_if_made(&generator, free_generator);
    free_if_made(&simplified, free_conic);
    const int directions[4] = {1, 1, -1, -1};
    Gco_face *f = srev ? single_loop_face(solid_id, surface_id, 4, edge_ids, directions, sense) : nullptr;
    // u follows the profile and v the angle of revolution, as lower corner then upper corner. A
    // string turned from 0 to PI gives {0, 0, 1, PI}.
    const double rect[4] = {u0, phi1, u1, phi2};
    if (!f || !make_uv_rectangle(rect, 1, f->edgecurve)) {
        free_face(&f);
        free_if_made(&srev, free_srevolution);
        return -1;
    }
    *surface = srev;
    *face = f;
    return 0;
}

// Builds the cap whose loop is just the profile. Slot i pairs edge_ids[i] with curve_ids[i], and
// all edges are used forward, so the curves must follow one another head to tail.
int create_profile_cap_face(const Gco_prswp *p, Gco_data *gco_data, const int *curve_ids, int a, int sense,
                            int solid_id, int surface_id, const int *edge_ids, const double m[][3], Gco_plane **surface,
                            Gco_face **face)
{
    *surface = nullptr;
    *face = nullptr;
    std::vector<int> directions(a, 1);
    Gco_plane *plane = turned_profile_plane(p->contour->axes, m);
    Gco_face *f = plane ? single_loop_face(solid_id, surface_id, a, edge_ids, directions.data(), sense) : nullptr;
    bool ok = f != nullptr;
    // The assignment doubles as the test: the first curve that cannot be converted stops the loop,
    // and the part-filled face and its plane are then released.
    for (int i = 0; i < a && ok; ++i) ok = (f->edgecurve[i] = profile_uv_curve(gco_data, curve_ids[i], p->contour->axes));
    if (!ok) {
        free_face(&f);
        free_plane(&plane);
        return -1;
    }
    *surface = plane;
    *face = f;
    return 0;
}

int create_open_profile_cap_face(const Gco_prswp *p, Gco_data *gco_data, const int *curve_ids, int a, int k0, int k1,
                                 const Gco_string *first_radial, const Gco_string *last_radial,
                                 const Gco_string *axis_segment, int sense, int solid_id, int surface_id,
                                 const int *edge_ids, const double m[][3], Gco_plane **surface, Gco_face **face)
{
    *surface = nullptr;
    *face = nullptr;
    // The loop is the optional first radial, the a profile curves, the optional last radial and
    // the axis segment. k0 and k1 must be 0 or 1, as they serve both as flags and as slot offsets.
    // With k0 = 1, a = 3 and k1 = 1 there are 6 slots: radial 0, profile 1 to 3, radial 4, axis 5.
    const int n = k0 + a + k1 + 1;
    std::vector<int> directions(n, 1);
    if (k1) directions[k0 + a] = -1;
    const double *frame = p->contour->axes;
    Gco_plane *plane = turned_profile_plane(frame, m);
    Gco_face *f = plane ? single_loop_face(solid_id, surface_id, n, edge_ids, directions.data(), sense) : nullptr;
    bool ok = f != nullptr;
    if (ok && k0) ok = (f->edgecurve[0] = string_to_plane_uv_pcurve(first_radial, frame, frame + 3, frame + 6));
    for (int i = 0; i < a && ok; ++i) ok = (f->edgecurve[k0 + i] = profile_uv_curve(gco_data, curve_ids[i], frame));
    if (ok && k1) {
        // Used against its direction: the uv curve runs from the end back to the foot.
        ok = (f->edgecurve[k0 + a] = string_to_plane_uv_pcurve(last_radial, frame, frame + 3, frame + 6));
        if (ok) reverse_pcurve(&f->edgecurve[k0 + a]);
    }
    // The axis segment takes the last slot and is used forward, so it must run from the foot of
    // the profile's end to the foot of its start for the loop to close.
    if (ok) ok = (f->edgecurve[n - 1] = string_to_plane_uv_pcurve(axis_segment, frame, frame + 3, frame + 6));
    if (!ok) {
        free_face(&f);
        free_plane(&plane);
        return -1;
    }
    *surface = plane;
    *face = f;
    return 0;
}

int create_disc_face(const Gco_prswp *p, const double *r, int solid_id, int surface_id, const int *edge_ids,
                     int sense, const double *end, Gco_plane **surface, Gco_face **face)
{
    *surface = nullptr;
    *face = nullptr;
    double centre[3], d[3], rho;
    Gco_plane *plane = axis_plane(p, r, end, centre);
    // Measuring from the axis point instead of the centre gives the same radius, because r is
    // perpendicular to the axis and the axial part drops out. r must point towards the end point:
    // a dot product with any other direction would give too small a value.
    vec3_sub(end, p->axis_point, d);
    vec3_dot(d, r, &rho);
    const int directions[2] = {1, 1};
    Gco_face *f = plane ? single_loop_face(solid_id, surface_id, 2, edge_ids, directions, sense) : nullptr;
    bool ok = f != nullptr;
    // The full circle is split into two half-turn edges, 0 to PI and PI to 2 PI. Each half is a
    // rational quadratic of three 60 degree spans, giving 2·3 + 1 = 7 control points and 8 knots,
    // and its parameter starts again at 0.
    for (int h = 0; h < 2 && ok; ++h) {
        double points[28], knots[8];
        const double u[3] = {1.0, 0.0, 0.0}, v[3] = {0.0, 1.0, 0.0}, extents[2] = {0.0, PI};
        arc_control_points(h * PI, (h + 1) * PI, 3, rho, ZERO3, u, v, points);
        arc_knots(PI / 3.0, 3, knots);
        ok = (f->edgecurve[h] =
                  create_pcurve(GCO_CREATE_PCURVE_N, 2, 7, points, knots, ZERO3, 0, extents, 0, 1, 0, 2, 1));
    }
    if (!ok) {
        free_face(&f);
        free_plane(&plane);
        return -1;
    }
    *surface = plane;
    *face = f;
    return 0;
}

int create_sector_face(const Gco_prswp *p, const double *r, int solid_id, int surface_id, const int *edge_ids,
                       int sense, double phi1, double phi2, const double *end, Gco_plane **surface, Gco_face **face)
{
    *surface = nullptr;
    *face = nullptr;
    double centre[3], d[3];
    Gco_plane *plane = axis_plane(p, r, end, centre);
    vec3_sub(end, centre, d);
    // Taken as a length from the centre, so unlike in the disc the end point need not lie along r.
    // The angles alone place the sector.
    const double rho = vec3_length(d);
    const int directions[3] = {1, 1, -1};
    Gco_face *f = plane ? single_loop_face(solid_id, surface_id, 3, edge_ids, directions, sense) : nullptr;
    bool ok = f != nullptr;
    if (ok) {
        const double origin2[2] = {0.0, 0.0};
        // The loop runs from the centre out to p1, along the arc to p2 and back to the centre. For
        // rho = 2 and angles 0 to PI/2, p1 is (2,0) and p2 is (0,2).
        const double p1[2] = {rho * std::cos(phi1), rho * std::sin(phi1)};
        const double p2[2] = {rho * std::cos(phi2), rho * std::sin(phi2)};
        // The span count sizes both arrays: m = 2 needs 5 control points and 6 knots. phi2 must
        // exceed phi1, or the knots would not increase.
        const int m = arc_span_count(phi1, phi2);
        std::vector<double> points(static_cast<size_t>(2 * m + 1) * 4), knots(2 * m + 2);
        const double u[3] = {1.0, 0.0, 0.0}, v[3] = {0.0, 1.0, 0.0}, extents[2] = {0.0, phi2 - phi1};
        arc_control_points(phi1, phi2, m, rho, ZERO3, u, v, points.data());
        arc_knots((phi2 - phi1) / m, m, knots.data());
        f->edgecurve[0] = plane_uv_line(origin2, p1);
        f->edgecurve[1] = create_pcurve(GCO_CREATE_PCURVE_N, 2, 2 * m + 1, points.data(), knots.data(), ZERO3, 0,
                                        extents, 0, 1, 0, 2, 1);
        // Drawn from p2 inwards, in loop order, to match the -1 direction of the third edge; the
        // uv curve is already reversed here and needs no further turning.
        f->edgecurve[2] = plane_uv_line(p2, origin2);
        ok = f->edgecurve[0] && f->edgecurve[1] && f->edgecurve[2];
    }
    if (!ok) {
        free_face(&f);
        free_plane(&plane);
        return -1;
    }
    *surface = plane;
    *face = f;
    return 0;
}
