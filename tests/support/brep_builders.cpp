/*
 * Builds boundary models with known geometry in a Test_block: analytic solids, spline faces and
 * polyhedra. Records refer to one another by the id that b.add returns, so a model grows from the
 * bottom up: surfaces, curves and vertices, then edges, faces and the solid. The back references
 * are filled in on the way: add_edge enters the edge in its vertices, add_face enters the face in
 * its edges, and add_solid stamps the solid on faces and vertices. The block is the shared state,
 * and the Brep_model a builder returns lists the ids it made, in order of creation.
 */
#include "tests/support/brep_builders.h"

#include "gco/misc_entities.h"
#include "gco/topology.h"
#include "geometry/curve_query.h"
#include "geometry/convert.h"
#include "geometry/curves.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <cmath>
#include <cstdlib>

namespace {

// The round surfaces take angle zero from this axis, and the circles laid on them mostly start
// here too, so that vertices and seams fall on the same line.
const double X_AXIS[3] = {1.0, 0.0, 0.0};
const double Z_AXIS[3] = {0.0, 0.0, 1.0};

// h(u): cubic Bezier pieces on [0, 1] and [1, 2] meeting with a crease at 1.
const double H_CONTROL[7] = {0.0, 0.3, 0.5, 0.6, 0.3, 0.2, 0.4};
// k(v): one cubic Bezier piece on [0, 1]. The surface height is h(u) + k(v).
const double K_CONTROL[4] = {0.0, 0.2, -0.1, 0.1};

double bezier3(const double *c, double t)
{
    const double s = 1.0 - t;
    return s * s * s * c[0] + 3.0 * s * s * t * c[1] + 3.0 * s * t * t * c[2] + t * t * t * c[3];
}

// Mode 200 makes an arc of radius a and ignores bminor; any other mode makes an ellipse with both
// half axes. The directions are copied into local arrays, so the caller's constants stay untouched
// whatever make_conic_orient does with its arguments.
int add_conic(Test_block &b, int mode, const double *centre, const double *x_dir, const double *y_dir, double a,
              double bminor, double start, double end)
{
    double x[3] = {x_dir[0], x_dir[1], x_dir[2]}, y[3] = {y_dir[0], y_dir[1], y_dir[2]};
    double vertex[3], orient[3][3];
    EXPECT_EQ(make_conic_orient(centre, x, y, vertex, orient), 0);
    Gco_conic *c = mode == 200 ? create_conic(200, vertex, a, start, end, &orient[0][0])
                               : create_conic(204, vertex, 0.0, a, bminor, start, end, &orient[0][0]);
    EXPECT_NE(c, nullptr);
    return b.add(GCO_CONIC, c);
}

}  // namespace

// The normal is uvec x vvec, so swapping the two vectors turns the plane over. d is chosen so that
// n . p + d = 0 at org: origin (0, 0, 1) with u along x and v along y gives n = (0, 0, 1) and d =
// -1. The normal has unit length when the two vectors are orthonormal.
int add_plane_surface(Test_block &b, const double *org, const double *uvec, const double *vvec)
{
    const double n[3] = {uvec[1] * vvec[2] - uvec[2] * vvec[1], uvec[2] * vvec[0] - uvec[0] * vvec[2],
                         uvec[0] * vvec[1] - uvec[1] * vvec[0]};
    const double d = -(n[0] * org[0] + n[1] * org[1] + n[2] * org[2]);
    return b.add(GCO_PLANE, create_plane(2500, n[0], n[1], n[2], d, org, uvec, vvec));
}

int add_cylinder_surface(Test_block &b, double radius)
{
    return b.add(GCO_CYLINDER, create_cylinder(3000, radius, ORIGIN, X_AXIS, Z_AXIS));
}

int add_cone_surface(Test_block &b, double radius, double half_angle)
{
    return b.add(GCO_CONE, create_cone(3100, radius, half_angle, ORIGIN, X_AXIS, Z_AXIS));
}

int add_sphere_surface(Test_block &b, double radius)
{
    return b.add(GCO_SPHERE, create_sphere(3200, radius, ORIGIN, X_AXIS, Z_AXIS));
}

int add_torus_surface(Test_block &b, double major_radius, double minor_radius)
{
    return b.add(GCO_TORUS, create_torus(3300, major_radius, minor_radius, ORIGIN, X_AXIS, Z_AXIS));
}

// The closed form of the surface that add_creased_psurface builds; corners and edge samples take
// their heights from here, so both must change together. The two u pieces share the control value
// 0.6 at u = 1, where the slope jumps from 3 * (0.6 - 0.5) = 0.3 to 3 * (0.3 - 0.6) = -0.9. Valid
// for u in [0, 2] and v in [0, 1].
double creased_psurface_height(double u, double v)
{
    const double h = u <= 1.0 ? bezier3(H_CONTROL, u) : bezier3(H_CONTROL + 3, u - 1.0);
    return h + bezier3(K_CONTROL, v);
}

int add_creased_psurface(Test_block &b)
{
    // Greville abscissae reproduce x = u and y = v exactly.
    const double gx[7] = {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0, 4.0 / 3.0, 5.0 / 3.0, 2.0};
    // Averages of three consecutive knots, for example (0 + 0 + 1) / 3 = 1/3.
    const double gy[4] = {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0};
    std::vector<double> net;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 7; ++i) {
            // Columns run fastest, four numbers per point with the weight last. Adding the control
            // heights yields h(u) + k(v) because the basis functions of each direction sum to one.
            net.insert(net.end(), {gx[i], gy[j], H_CONTROL[i] + K_CONTROL[j], 1.0});
        }
    // A knot vector holds count + degree - 1 values, one fewer at each end than the common
    // textbook form: 9 for 7 columns, 6 for 4 rows. The knot 1 appears three times, as often as
    // the degree, which leaves the surface continuous in position there but free to crease.
    const double uknots[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    const double vknots[6] = {0, 0, 0, 1, 1, 1};
    Gco_psurface *s = create_psurface(GCO_CREATE_PSURFACE_N, 3, 3, 7, 4, net.data(), 0.0, uknots, vknots, ORIGIN);
    EXPECT_NE(s, nullptr);
    return b.add(GCO_PSURFACE, s);
}

// points is a flat list of x y z triples, so six numbers make a straight line between two points.
int add_string_curve(Test_block &b, const std::vector<double> &points)
{
    Gco_string *s = create_string(301, static_cast<int>(points.size() / 3), points.data(), 304);
    EXPECT_NE(s, nullptr);
    return b.add(GCO_STRING, s);
}

// Two straight members of lengths 5 and 2 that share the point (3, 4, 0) and meet at a right
// angle. They are added first because the composite refers to them by id.
int add_bent_comp_crv(Test_block &b)
{
    const int c1 = add_string_curve(b, {0, 0, 0, 3, 4, 0});
    const int c2 = add_string_curve(b, {3, 4, 0, 3, 4, 2});
    const int ids[2] = {c1, c2}, dirs[2] = {1, -1}, cont[2] = {0, 0};
    return b.add(GCO_COMP_CRV, create_comp_crv(GCO_CREATE_COMP_CRV, 2, ids, dirs, cont, 0, -1.0));
}

// Angles are radians from x_dir towards y_dir: 0 to 2 pi is a closed circle that starts and ends
// at centre + radius * x_dir, where the builders put its vertex.
int add_arc_curve(Test_block &b, const double *centre, const double *x_dir, const double *y_dir, double radius,
                  double start, double end)
{
    return add_conic(b, 200, centre, x_dir, y_dir, radius, 0.0, start, end);
}

int add_ellipse_curve(Test_block &b, const double *centre, const double *x_dir, const double *y_dir, double a,
                      double bminor, double start, double end)
{
    return add_conic(b, 204, centre, x_dir, y_dir, a, bminor, start, end);
}

// Adds the weight 1 to each point, so the curve is not rational. The caller supplies n + degree -
// 1 knots.
int add_pcurve_curve(Test_block &b, int degree, const std::vector<double> &xyz, const std::vector<double> &knots)
{
    const int n = static_cast<int>(xyz.size() / 3);
    std::vector<double> pts;
    for (int i = 0; i < n; ++i) pts.insert(pts.end(), {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2], 1.0});
    // The curve's range lies between these two knots: degree 3 with 4 points and knots {0, 0, 0,
    // 1, 1, 1} takes elements 2 and 3, which gives 0 to 1.
    const double extents[2] = {knots[degree - 1], knots[n - 1]};
    Gco_pcurve *p = create_pcurve(GCO_CREATE_PCURVE_N, degree, n, pts.data(), knots.data(), ORIGIN, 0, extents);
    EXPECT_NE(p, nullptr);
    return b.add(GCO_PCURVE, p);
}

// Fits a cubic B-spline to samples of a path on the creased surface. The result approximates the
// path, and more spans follow it more closely. A path that crosses u = 1 needs at least two spans,
// since an inner break has to move onto the crease.
int add_pcurve_on_creased_psurface(Test_block &b, const double *uv0, const double *uv1, int spans)
{
    // Parameter 0 .. spans along the path; a crease crossing gets a triple knot.
    std::vector<double> breaks;
    for (int i = 0; i <= spans; ++i) breaks.push_back(i);
    const double du = uv1[0] - uv0[0];
    int crease_index = -1;
    // Negative only when the ends lie strictly on opposite sides of the crease, which also rules
    // out du = 0 in the division below. A path that merely touches u = 1 at an end needs no crease
    // knot.
    if ((uv0[0] - 1.0) * (uv1[0] - 1.0) < 0.0) {
        // The parameter at which u reaches 1. From u = 0.2 to 1.8 in 3 spans it is 0.8 / 1.6 * 3 =
        // 1.5, so break 2 moves to 1.5 and the breaks become 0, 1, 1.5, 3.
        const double tc = (1.0 - uv0[0]) / du * spans;
        int nearest = static_cast<int>(std::lround(tc));
        // The first and last breaks must stay at 0 and spans, so a crossing close to an end moves
        // the nearest inner break instead.
        if (nearest <= 0) nearest = 1;
        if (nearest >= spans) nearest = spans - 1;
        breaks[nearest] = tc;
        crease_index = nearest;
    }
    auto path = [&](double t, double *p) {
        const double f = t / spans;
        // Bowed off the straight uv line, so that no edge is a uv line.
        const double u = uv0[0] + f * (uv1[0] - uv0[0]);
        // The bow vanishes at both ends, which keeps the path on its corners. It is applied to v
        // alone: u stays linear in t, so the crease is still crossed at the parameter computed
        // above.
        const double v = uv0[1] + f * (uv1[1] - uv0[1]) + 0.1 * std::sin(3.14159265358979 * f);
        p[0] = u;
        p[1] = v;
        p[2] = creased_psurface_height(u, v);
    };
    // The end knots are tripled, as the degree asks, so that the curve starts and ends on its
    // first and last control points.
    std::vector<double> knots{0, 0, 0};
    for (int i = 1; i < spans; ++i) {
        const bool crease = i == crease_index;
        for (int m = 0; m < (crease ? 3 : 1); ++m) knots.push_back(breaks[i]);
    }
    knots.insert(knots.end(), {double(spans), double(spans), double(spans)});
    // Count = knots - degree + 1. Four spans with a crease give 3 + 1 + 3 + 1 + 3 = 11 knots and 9
    // control points.
    const int npoints = static_cast<int>(knots.size()) - 3 + 1;
    // Dense samples in every span, the span ends included.
    std::vector<double> params, points;
    // Twelve samples per span plus the final end: 49 for four spans against 9 control points, so
    // the fit is well overdetermined. Stepping between the breaks puts a sample exactly on the
    // crease.
    for (int i = 0; i < spans; ++i)
        for (int k = 0; k < 12; ++k) params.push_back(breaks[i] + (breaks[i + 1] - breaks[i]) * k / 12.0);
    params.push_back(spans);
    for (double t : params) {
        double p[3];
        path(t, p);
        points.insert(points.end(), p, p + 3);
    }
    std::vector<double> control(3 * npoints);
    EXPECT_EQ(fit_bspline_least_squares(static_cast<int>(params.size()), points.data(), params.data(), 3, 3,
                                        static_cast<int>(knots.size()), knots.data(), npoints, control.data()),
              0);
    return add_pcurve_curve(b, 3, control, knots);
}

// ---- topology ---------------------------------------------------------------------------------------

int add_vertex(Test_block &b, const double *p) { return b.add(GCO_VERTEX, create_vertex(2300, p, 0, 0, nullptr)); }

namespace {

// Appends an edge to the vertex's list by replacing the array. A vertex fresh from add_vertex has
// no list yet: the copied range is then empty and freeing null does nothing. The new array comes
// from malloc because the next call releases it with free.
void list_edge(Gco_data *d, int vertex, int edge)
{
    Gco_vertex *v = static_cast<Gco_vertex *>(d[vertex].entity);
    std::vector<int> list(v->edgelist, v->edgelist + v->ncurves);
    list.push_back(edge);
    std::free(v->edgelist);
    v->edgelist = static_cast<int *>(std::malloc(sizeof(int) * list.size()));
    std::copy(list.begin(), list.end(), v->edgelist);
    v->ncurves = static_cast<int>(list.size());
}

// The cast is unchecked, so id must name a record whose entity really is a T.
template <typename T> T *entity(Test_block &b, int id) { return static_cast<T *>(b.data()[id].entity); }

}  // namespace

// The curve must run from v0 to v1, and both vertices must already be in the block. The face ids
// start at -1 and are filled in by add_face. A closed edge has v0 == v1 and is entered in that
// vertex's list once.
int add_edge(Test_block &b, int curve, int v0, int v1)
{
    const int faces[2] = {-1, -1};
    const int verts[2] = {v0, v1};
    const int e = b.add(GCO_EDGE, create_edge(2200, curve, 0, faces, verts));
    list_edge(b.data(), v0, e);
    if (v1 != v0) list_edge(b.data(), v1, e);
    return e;
}

// Stores the loops one after another in edgeptr and direction, with nedges giving their lengths. A
// positive slot is an edge id; a negative one is a negated vertex id and stands for a loop that
// shrinks to a point, such as a cone's apex. The edges must exist already, since the new face is
// entered in them; an edge that has two faces keeps those two.
int add_face(Test_block &b, int surface, const std::vector<std::vector<Slot>> &loops)
{
    int total = 0;
    for (const auto &l : loops) total += static_cast<int>(l.size());
    Gco_face *f = create_face(2100, 0, surface, static_cast<int>(loops.size()), total, 1);
    EXPECT_NE(f, nullptr);
    const int id = b.add(GCO_FACE, f);
    int k = 0;
    for (size_t d = 0; d < loops.size(); ++d) {
        f->nedges[d] = static_cast<int>(loops[d].size());
        for (const Slot &s : loops[d]) {
            f->edgeptr[k] = s.edgeptr;
            f->direction[k++] = s.direction;
            // A vertex slot has no edge record to update.
            if (s.edgeptr <= 0) continue;
            Gco_edge *e = entity<Gco_edge>(b, s.edgeptr);
            // A seam used twice by one face names it twice.
            if (e->nface < 2) e->faceid[e->nface++] = id;
        }
    }
    return id;
}

// Makes one shell of the faces and writes the solid's id back into them and into the vertices they
// reach. It has to come last, because it walks the finished loops.
int add_solid(Test_block &b, const std::vector<int> &faces)
{
    const int n = static_cast<int>(faces.size());
    const int id = b.add(GCO_BSOLID, create_bsolid(2400, 0, 1, &n, faces.data()));
    for (int f : faces) {
        Gco_face *face = entity<Gco_face>(b, f);
        face->solid = id;
        // t is the first slot of loop k. It must advance before k does, because it needs the
        // length of the loop just finished: nedges {4, 1} gives t = 0, then 4.
        for (int k = 0, t = 0; k < face->ndom; t += face->nedges[k], ++k)
            for (int s = t; s < t + face->nedges[k]; ++s) {
                const int e = face->edgeptr[s];
                // An apex or pole may lie on no edge at all, so this slot is the way to reach its
                // vertex: -5 names vertex 5.
                if (e < 0) entity<Gco_vertex>(b, -e)->solid = id;
                if (e <= 0) continue;
                for (int v : entity<Gco_edge>(b, e)->vertid) entity<Gco_vertex>(b, v)->solid = id;
            }
    }
    return id;
}

Brep_model build_box(Test_block &b) { return build_box_of_size(b, 1.0); }

// Each side's u x v points out of the box and its corners run counter-clockwise seen from outside.
// The twelve edges are made when a side first needs them and found again by the neighbouring side.
Brep_model build_box_of_size(Test_block &b, double size)
{
    Brep_model m;
    for (int i = 0; i < 8; ++i) {
        // The bits of i are the x, y and z steps: vertex 5 is (size, 0, size).
        const double p[3] = {size * (i & 1), size * ((i >> 1) & 1), size * ((i >> 2) & 1)};
        m.vertices.push_back(add_vertex(b, p));
    }
    struct Side {
        double org[3], u[3], v[3];
        int corners[4];  // vertex indices at uv (0,0), (1,0), (1,1), (0,1)
    };
    const Side sides[6] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 2, 3, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {4, 5, 7, 6}},
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 5, 4}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {2, 6, 7, 3}},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 4, 6, 2}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 3, 7, 5}},
    };
    std::vector<std::pair<int, int>> made;  // (low, high) corner of each edge
    for (const Side &s : sides) {
        // Only the origin is scaled. The direction vectors stay at unit length, and so does the
        // plane's normal.
        const double org[3] = {size * s.org[0], size * s.org[1], size * s.org[2]};
        const int plane = add_plane_surface(b, org, s.u, s.v);
        m.surfaces.push_back(plane);
        std::vector<Slot> loop;
        for (int k = 0; k < 4; ++k) {
            const int a = s.corners[k], c = s.corners[(k + 1) % 4];
            // The key ignores the direction of travel, so both sides find the same edge. Its curve
            // runs from the low to the high corner: the first side's walk 0, 2, 3, 1 uses
            // directions 1, 1, -1, -1.
            const auto key = std::make_pair(std::min(a, c), std::max(a, c));
            auto it = std::find(made.begin(), made.end(), key);
            int e;
            if (it == made.end()) {
                const double *pa = static_cast<Gco_vertex *>(b.data()[m.vertices[key.first]].entity)->org;
                const double *pc = static_cast<Gco_vertex *>(b.data()[m.vertices[key.second]].entity)->org;
                const int curve = add_string_curve(b, {pa[0], pa[1], pa[2], pc[0], pc[1], pc[2]});
                e = add_edge(b, curve, m.vertices[key.first], m.vertices[key.second]);
                // made and m.edges must grow in step, because a position in one serves as the
                // index into the other.
                made.push_back(key);
                m.edges.push_back(e);
            } else {
                e = m.edges[it - made.begin()];
            }
            loop.push_back({e, a == key.first ? 1 : -1});
        }
        m.faces.push_back(add_face(b, plane, {loop}));
    }
    m.solid = add_solid(b, m.faces);
    return m;
}

Brep_model build_cylinder(Test_block &b) { return build_cylinder_of_size(b, 1.0, 2.0); }

// The wall is cut open along a straight seam at angle zero. Its single loop goes up the seam,
// around the top, down the seam and back around the bottom, so the seam is used in both directions
// and holds the wall as both of its faces.
Brep_model build_cylinder_of_size(Test_block &b, double radius, double height)
{
    Brep_model m;
    const double Y[3] = {0, 1, 0};
    const double R = radius, H = height;
    const double low[3] = {R, 0, 0}, high[3] = {R, 0, H}, c0[3] = {0, 0, 0}, c2[3] = {0, 0, H};
    m.vertices = {add_vertex(b, low), add_vertex(b, high)};
    const int seam = add_string_curve(b, {R, 0, 0, R, 0, H});
    // Each full circle becomes a closed edge with the seam's end as its one vertex.
    const int bottom = add_arc_curve(b, c0, X_AXIS, Y, R, 0.0, 2.0 * M_PI);
    const int top = add_arc_curve(b, c2, X_AXIS, Y, R, 0.0, 2.0 * M_PI);
    m.edges = {add_edge(b, seam, m.vertices[0], m.vertices[1]), add_edge(b, bottom, m.vertices[0], m.vertices[0]),
               add_edge(b, top, m.vertices[1], m.vertices[1])};
    const int side = add_cylinder_surface(b, R);
    const int cap0 = add_plane_surface(b, c0, X_AXIS, Y);
    // Y x X turns this normal to -Z, so the top circle is walked with -1 to run counter-clockwise
    // in the plane's uv. The bottom cap uses X x Y and walks its circle with 1.
    const int cap2 = add_plane_surface(b, c2, Y, X_AXIS);
    m.surfaces = {side, cap0, cap2};
    m.faces = {add_face(b, side, {{{m.edges[0], 1}, {m.edges[2], 1}, {m.edges[0], -1}, {m.edges[1], -1}}}),
               add_face(b, cap0, {{{m.edges[1], 1}}}), add_face(b, cap2, {{{m.edges[2], -1}}})};
    m.solid = add_solid(b, m.faces);
    return m;
}

// One conical face, open at the rim. Its second loop is the apex alone, given as a negated vertex
// id because no edge ends there.
Brep_model build_cone_with_apex(Test_block &b)
{
    Brep_model m;
    const double Y[3] = {0, 1, 0};
    // The half angle of 30 degrees and the rim radius 10 give a slant length of 10 / sin 30 = 20,
    // which puts the apex 20 * cos 30 = 17.32 below the rim.
    const double rim[3] = {10, 0, 0}, apex[3] = {0, 0, -20.0 * std::cos(M_PI / 6.0)};
    m.vertices = {add_vertex(b, rim), add_vertex(b, apex)};
    const int circle = add_arc_curve(b, ORIGIN, X_AXIS, Y, 10.0, 0.0, 2.0 * M_PI);
    m.edges = {add_edge(b, circle, m.vertices[0], m.vertices[0])};
    m.surfaces = {add_cone_surface(b, 10.0, M_PI / 6.0)};
    m.faces = {add_face(b, m.surfaces[0], {{{m.edges[0], 1}}, {{-m.vertices[1], 1}}})};
    m.solid = add_solid(b, m.faces);
    return m;
}

// With meridian, the boundary is one full circle in the xz plane that passes through both poles.
// Otherwise the face is the cap above 45 degrees latitude, bounded by a circle and by the pole as
// a loop of its own.
Brep_model build_sphere_face(Test_block &b, bool meridian)
{
    Brep_model m;
    const double Y[3] = {0, 1, 0};
    m.surfaces = {add_sphere_surface(b, 1.0)};
    if (meridian) {
        const double start[3] = {1, 0, 0};
        m.vertices = {add_vertex(b, start)};
        const int circle = add_arc_curve(b, ORIGIN, X_AXIS, Z_AXIS, 1.0, 0.0, 2.0 * M_PI);
        m.edges = {add_edge(b, circle, m.vertices[0], m.vertices[0])};
        m.faces = {add_face(b, m.surfaces[0], {{{m.edges[0], 1}}})};
    } else {
        // r * r + h * h = 1 keeps the circle on the unit sphere.
        const double r = std::cos(M_PI / 4.0), h = std::sin(M_PI / 4.0);
        const double start[3] = {r, 0, h}, pole[3] = {0, 0, 1}, centre[3] = {0, 0, h};
        m.vertices = {add_vertex(b, start), add_vertex(b, pole)};
        const int circle = add_arc_curve(b, centre, X_AXIS, Y, r, 0.0, 2.0 * M_PI);
        m.edges = {add_edge(b, circle, m.vertices[0], m.vertices[0])};
        // Counter-clockwise in uv: the circle runs against v below the pole line.
        m.faces = {add_face(b, m.surfaces[0], {{{m.edges[0], -1}}, {{-m.vertices[1], 1}}})};
    }
    m.solid = add_solid(b, m.faces);
    return m;
}

// A quarter of the tube, swept all the way around: with radii 3 and 1, tube angle 0 is the circle
// of radius 4 at z = 0 and pi / 2 is the circle of radius 3 at z = 1.
Brep_model build_torus_face(Test_block &b)
{
    Brep_model m;
    const double Y[3] = {0, 1, 0};
    const double outer[3] = {4, 0, 0}, upper[3] = {3, 0, 1}, lift[3] = {0, 0, 1};
    m.vertices = {add_vertex(b, outer), add_vertex(b, upper)};
    const int c0 = add_arc_curve(b, ORIGIN, X_AXIS, Y, 4.0, 0.0, 2.0 * M_PI);
    const int c1 = add_arc_curve(b, lift, X_AXIS, Y, 3.0, 0.0, 2.0 * M_PI);
    m.edges = {add_edge(b, c0, m.vertices[0], m.vertices[0]), add_edge(b, c1, m.vertices[1], m.vertices[1])};
    m.surfaces = {add_torus_surface(b, 3.0, 1.0)};
    // u (the tube angle) from 0 to pi / 2, counter-clockwise in uv: the
    // upper circle runs with v, the outer one against it.
    m.faces = {add_face(b, m.surfaces[0], {{{m.edges[0], -1}}, {{m.edges[1], 1}}})};
    m.solid = add_solid(b, m.faces);
    return m;
}

// The uv rectangle straddles the crease, so its bottom and top edges cross u = 1 and need spans of
// at least 2. The edges are made head to tail, which is why every slot has direction 1.
Brep_model build_psurface_face(Test_block &b, int spans)
{
    Brep_model m;
    const double uv[4][2] = {{0.2, 0.2}, {1.8, 0.2}, {1.8, 0.8}, {0.2, 0.8}};
    for (const auto &c : uv) {
        const double p[3] = {c[0], c[1], creased_psurface_height(c[0], c[1])};
        m.vertices.push_back(add_vertex(b, p));
    }
    m.surfaces = {add_creased_psurface(b)};
    std::vector<Slot> loop;
    for (int k = 0; k < 4; ++k) {
        const int curve = add_pcurve_on_creased_psurface(b, uv[k], uv[(k + 1) % 4], spans);
        m.edges.push_back(add_edge(b, curve, m.vertices[k], m.vertices[(k + 1) % 4]));
        loop.push_back({m.edges.back(), 1});
    }
    m.faces = {add_face(b, m.surfaces[0], {loop})};
    m.solid = add_solid(b, m.faces);
    return m;
}

// Turns a quarter circle about the z axis along a wavy profile, with exact circular rows. Both
// counts must be at least 4, the number of control points of a single cubic piece. The caller
// receives a surface that is not in a block yet.
Gco_psurface *make_revolution_psurface(int columns, int rows)
{
    // A rational cubic quarter circle (the quadratic arc raised by one
    // degree), refined by knot insertion to the column count.
    const double w = std::sqrt(0.5);
    const double quad[3][3] = {{1, 0, 1}, {w, w, w}, {0, 1, 1}};   // x w, y w, w
    double hom[4][3];
    for (int c = 0; c < 3; ++c) {
        hom[0][c] = quad[0][c];
        // Raising the degree must happen on the weighted coordinates, or the arc would no longer
        // be a circle. This row becomes (0.805, 0.471, 0.805), that is the point (1, 0.586) with
        // weight 0.805.
        hom[1][c] = quad[0][c] / 3.0 + 2.0 * quad[1][c] / 3.0;
        hom[2][c] = 2.0 * quad[1][c] / 3.0 + quad[2][c] / 3.0;
        hom[3][c] = quad[2][c];
    }
    // Sized for the final column count, because the knot insertion below grows the four-point arc
    // within these arrays.
    std::vector<double> circle(3 * columns, 0.0), weights(columns, 1.0), uknots(columns + 2, 0.0);
    for (int k = 0; k < 4; ++k) {
        weights[k] = hom[k][2];
        circle[3 * k] = hom[k][0] / hom[k][2];
        circle[3 * k + 1] = hom[k][1] / hom[k][2];
    }
    const double start[6] = {0, 0, 0, 1, 1, 1};
    std::copy(start, start + 6, uknots.begin());
    int count = 4;
    // Each insertion adds one control point without changing the curve. Six columns insert the
    // knots 1/3 and 2/3; four columns insert none.
    for (int k = 1; k <= columns - 4; ++k)
        insert_bspline_knot(circle.data(), &count, 3, uknots.data(), 1, weights.data(), 3,
                            static_cast<double>(k) / (columns - 3), 1);
    std::vector<double> vknots(rows + 2);
    make_uniform_knots(3, rows + 2, vknots.data());
    std::vector<double> points(4 * rows * columns);
    for (int j = 0; j < rows; ++j) {
        // Radius and height of the control row, not of a point on the surface. The radius stays
        // between 1.5 and 2.5, so no row collapses onto the axis.
        const double r = 2.0 + 0.5 * std::sin(j / 5.0), z = 0.3 * j;
        for (int i = 0; i < columns; ++i) {
            double *p = &points[4 * (j * columns + i)];
            p[0] = r * circle[3 * i];
            p[1] = r * circle[3 * i + 1];
            p[2] = z;
            // The coordinates are stored already divided by the weight, and every row repeats the
            // weights of the circle.
            p[3] = weights[i];
        }
    }
    const double origin[3] = {0, 0, 0};
    return create_psurface(802, 3, 3, columns, rows, points.data(), 0.0, uknots.data(), vknots.data(), origin, 0, 0,
                           1);
}

// Bounds the whole parameter rectangle of a surface with its own iso curves, so the edges lie on
// the surface by construction.
Brep_model build_psurface_boundary_face(Test_block &b, Gco_psurface *psurface)
{
    Brep_model m;
    // An empty block gets a slot first, so that the surface is not its first record.
    if (b.block.num_ents == 0) b.add_slot();
    const int surface = b.add(GCO_PSURFACE, psurface);
    m.surfaces.push_back(surface);
    // The last knot sits at count + degree - 2: 7 columns of degree 3 have 9 knots, so it is
    // element 8.
    const double u0 = psurface->uknots[0], u1 = psurface->uknots[psurface->ncols + psurface->degree_u - 2];
    const double v0 = psurface->vknots[0], v1 = psurface->vknots[psurface->nrows + psurface->degree_v - 2];
    const double corners[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    for (const auto &c : corners) {
        double p[3];
        EXPECT_EQ(eval_psurface_points(psurface, 1, c, p), 0);
        m.vertices.push_back(add_vertex(b, p));
    }
    // Bottom, right, top and left iso curves; top and left run backwards in the loop.
    const struct {
        int direction;
        double param;
        int from, to;
    } sides[4] = {{2, v0, 0, 1}, {1, u1, 1, 2}, {2, v1, 3, 2}, {1, u0, 0, 3}};
    // Direction 2 holds v fixed and direction 1 holds u fixed. The vertices from and to follow the
    // growing parameter: the top curve runs from corner 3 to corner 2, against the loop.
    for (const auto &s : sides) {
        Gco_pcurve *iso = nullptr;
        EXPECT_EQ(get_psurface_iso_curve(psurface, s.direction, s.param, 0, &iso), 0);
        const int curve = b.add(GCO_PCURVE, iso);
        m.edges.push_back(add_edge(b, curve, m.vertices[s.from], m.vertices[s.to]));
    }
    m.faces.push_back(add_face(b, surface, {{{m.edges[0], 1}, {m.edges[1], 1}, {m.edges[2], -1}, {m.edges[3], -1}}}));
    m.solid = add_solid(b, m.faces);
    return m;
}

// Each face is a list of loops of point numbers, the outer loop first and counter-clockwise seen
// from outside. Neighbouring faces must walk a shared side in opposite directions, since that is
// how the edge is recognised.
Brep_model build_polyhedron(Test_block &b, const std::vector<double> &points,
                            const std::vector<std::vector<std::vector<int>>> &faces, int solid_type)
{
    Brep_model m;
    const int npoints = static_cast<int>(points.size() / 3);
    std::vector<int> vertex_of(npoints, -1);
    // Vertices are made on first use, so a point that no face names adds no record.
    auto vertex = [&](int i) {
        if (vertex_of[i] < 0) {
            vertex_of[i] = add_vertex(b, &points[3 * i]);
            m.vertices.push_back(vertex_of[i]);
        }
        return vertex_of[i];
    };
    std::vector<std::pair<int, int>> made;  // (from, to) point pairs of the edges, along their curves
    for (const auto &loops : faces) {
        // Newell normal of the outer loop; u along its first side.
        const std::vector<int> &outer = loops[0];
        // Summing over all sides also works for concave loops and for corners in a straight line,
        // where one cross product could vanish. A unit square walked counter-clockwise in z = 0
        // gives (0, 0, 2), twice its area along the normal.
        double n[3] = {0, 0, 0};
        for (size_t k = 0; k < outer.size(); ++k) {
            const double *p = &points[3 * outer[k]], *q = &points[3 * outer[(k + 1) % outer.size()]];
            n[0] += (p[1] - q[1]) * (p[2] + q[2]);
            n[1] += (p[2] - q[2]) * (p[0] + q[0]);
            n[2] += (p[0] - q[0]) * (p[1] + q[1]);
        }
        const double *p0 = &points[3 * outer[0]], *p1 = &points[3 * outer[1]];
        double u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const double nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        for (int c = 0; c < 3; ++c) n[c] /= nl, u[c] /= ul;
        // v = n x u makes u x v equal n again, the order in which add_plane_surface derives its
        // normal.
        const double v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
        const int plane = add_plane_surface(b, p0, u, v);
        m.surfaces.push_back(plane);
        std::vector<std::vector<Slot>> slots;
        for (const auto &loop : loops) {
            std::vector<Slot> l;
            for (size_t k = 0; k < loop.size(); ++k) {
                const int a = loop[k], c = loop[(k + 1) % loop.size()];
                // Looks for the side made in the opposite direction. A hit is used with -1;
                // otherwise a new edge is made along this loop and used with 1.
                auto it = std::find(made.begin(), made.end(), std::make_pair(c, a));
                if (it != made.end()) {
                    l.push_back({m.edges[it - made.begin()], -1});
                    continue;
                }
                const double *pa = &points[3 * a], *pc = &points[3 * c];
                const int curve = add_string_curve(b, {pa[0], pa[1], pa[2], pc[0], pc[1], pc[2]});
                m.edges.push_back(add_edge(b, curve, vertex(a), vertex(c)));
                made.emplace_back(a, c);
                l.push_back({m.edges.back(), 1});
            }
            slots.push_back(l);
        }
        m.faces.push_back(add_face(b, plane, slots));
    }
    m.solid = add_solid(b, m.faces);
    // add_solid always files the record as GCO_BSOLID, so the requested type is written over it
    // afterwards.
    b.data()[m.solid].header->entity_type = solid_type;
    static_cast<Gco_brep *>(b.data()[m.solid].entity)->complet = solid_type == GCO_OPEN_SOLID ? 1 : 0;
    return m;
}

namespace {

// The corners of the box of side 10, index x + 2 y + 4 z.
std::vector<double> box_corners()
{
    std::vector<double> p;
    for (int i = 0; i < 8; ++i) p.insert(p.end(), {10.0 * (i & 1), 10.0 * ((i >> 1) & 1), 10.0 * ((i >> 2) & 1)});
    return p;
}

}  // namespace

// Splits each side into n x n unit squares, 6 * n * n faces in all. n = 2 gives 24 faces, 48 edges
// and 26 vertices.
Brep_model build_grid_box(Test_block &b, int n)
{
    std::vector<double> points;
    std::map<std::array<int, 3>, int> numbers;
    const auto point = [&](int x, int y, int z) {
        // emplace keeps the number of a point already seen, so sides that meet share their points.
        // Integer keys make that comparison exact.
        const auto found = numbers.emplace(std::array<int, 3>{x, y, z}, int(points.size() / 3));
        if (found.second) points.insert(points.end(), {double(x), double(y), double(z)});
        return found.first->second;
    };
    // Each side: origin, two axes (right-handed about the outward normal).
    const int sides[6][9] = {{0, 0, 0, 0, 1, 0, 1, 0, 0}, {0, 0, n, 1, 0, 0, 0, 1, 0}, {0, 0, 0, 1, 0, 0, 0, 0, 1},
                             {0, n, 0, 0, 0, 1, 1, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 1, 0}, {n, 0, 0, 0, 1, 0, 0, 0, 1}};
    std::vector<std::vector<std::vector<int>>> faces;
    for (const auto &s : sides)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                std::vector<int> loop;
                const int corner[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
                for (const auto &c : corner)
                    loop.push_back(point(s[0] + c[0] * s[3] + c[1] * s[6], s[1] + c[0] * s[4] + c[1] * s[7],
                                         s[2] + c[0] * s[5] + c[1] * s[8]));
                faces.push_back({loop});
            }
    return build_polyhedron(b, points, faces);
}

// Point 8 lies on the side from 0 to 1, which becomes one edge of 9.999 and one of 0.001. Both
// faces along that side must name it, or their edges would not pair up.
Brep_model build_box_with_short_edge(Test_block &b)
{
    std::vector<double> p = box_corners();
    p.insert(p.end(), {9.999, 0, 0});  // point 8
    return build_polyhedron(b, p,
                            {{{0, 2, 3, 1, 8}}, {{4, 5, 7, 6}}, {{0, 8, 1, 5, 4}}, {{2, 6, 7, 3}}, {{0, 4, 6, 2}},
                             {{1, 3, 7, 5}}});
}

// Points 8 and 9 cut a strip of 10 by 0.001 off the top, which makes a seventh face. The two sides
// where the cut ends name its end point as an extra corner, so their edges still match.
Brep_model build_box_with_sliver(Test_block &b)
{
    std::vector<double> p = box_corners();
    p.insert(p.end(), {0, 9.999, 10, 10, 9.999, 10});  // points 8, 9
    return build_polyhedron(b, p,
                            {{{0, 2, 3, 1}}, {{4, 5, 9, 8}}, {{0, 1, 5, 4}}, {{2, 6, 7, 3}}, {{0, 4, 8, 6, 2}},
                             {{1, 3, 7, 9, 5}}, {{8, 9, 7, 6}}});
}
