// Test support for the B-rep services: the surfaces and edge curves of the
// face tests, built in code on a Test_block. Surfaces are placed about the
// z axis through the origin with their reference axis along x unless the
// builder takes a frame; curves are built so that their relation to the
// surfaces is known exactly (a circle at a given height of a cylinder, the
// ellipse of a plane cutting it, pcurves through surface points).
#pragma once

#include "tests/support/gco_records.h"

#include <vector>

// ---- surfaces ------------------------------------------------------------------------------------
int add_plane_surface(Test_block &b, const double *org, const double *uvec, const double *vvec);
int add_cylinder_surface(Test_block &b, double radius);
// Radius at u = 0 and half angle; the apex lies at u = -radius / sin(angle).
int add_cone_surface(Test_block &b, double radius, double half_angle);
int add_sphere_surface(Test_block &b, double radius);
int add_torus_surface(Test_block &b, double major_radius, double minor_radius);
// Bicubic NURBS patch over x in [0, 2], y in [0, 1] with S(u, v) = (u, v,
// h(u) + k(v)): u knots 0 0 0 1 1 1 2 2 2 (a C0 line at u = 1, where h has
// a crease), v knots 0 0 0 1 1 1.
int add_creased_psurface(Test_block &b);
// A bicubic rational psurface (columns, rows at least 4) that is exactly a
// surface of revolution about z: every row is a quarter circle (u from x
// towards y), the profile r = 2 + 0.5 sin(j / 5), z = 0.3 j a general
// cubic. The caller frees it.
Gco_psurface *make_revolution_psurface(int columns, int rows);
// h(u) + k(v) of that patch: the exact surface height.
double creased_psurface_height(double u, double v);

// ---- edge curves -----------------------------------------------------------------------------------
// One section through the points (3 doubles each).
int add_string_curve(Test_block &b, const std::vector<double> &points);
// A composite of two sections, (0,0,0)-(3,4,0) forward and (3,4,2)-(3,4,0)
// reversed: length 7.
int add_bent_comp_crv(Test_block &b);
// Circle arc about centre in the plane of x_dir and y_dir (perpendicular
// unit vectors), angles from x_dir towards y_dir.
int add_arc_curve(Test_block &b, const double *centre, const double *x_dir, const double *y_dir, double radius,
                  double start, double end);
int add_ellipse_curve(Test_block &b, const double *centre, const double *x_dir, const double *y_dir, double a,
                      double bminor, double start, double end);
// Kind 'n' polynomial pcurve, 3 doubles per control point, knots in the
// model's convention (degree + npoints - 1 values).
int add_pcurve_curve(Test_block &b, int degree, const std::vector<double> &xyz, const std::vector<double> &knots);
// A cubic pcurve of spans spans following the creased psurface along the
// uv path from uv0 to uv1 (bowed by 0.1 sin(pi f) in v), fitted through dense surface points;
// a triple knot is placed where the path crosses u = 1.
int add_pcurve_on_creased_psurface(Test_block &b, const double *uv0, const double *uv1, int spans);

// ---- topology ---------------------------------------------------------------------------------------
// A vertex at p with an empty edge list.
int add_vertex(Test_block &b, const double *p);
// An edge on curve from v0 to v1 (no faces yet); the vertices list it.
int add_edge(Test_block &b, int curve, int v0, int v1);
// One slot of a loop: an edge id (direction +1 along its curve, -1
// against), 0 for a degenerate slot, minus a vertex id for a vertex loop.
struct Slot {
    int edgeptr;
    int direction;
};
// A face on surface with the loops in order (dirn 1, no uv curves); every
// edge it uses names it among its faces.
int add_face(Test_block &b, int surface, const std::vector<std::vector<Slot>> &loops);
// A B-rep solid of one shell of the faces; faces and vertices name it.
int add_solid(Test_block &b, const std::vector<int> &faces);

// The ids of a built model.
struct Brep_model {
    int solid = -1;
    std::vector<int> faces, surfaces, edges, vertices;
};
// The unit cube [0, 1]^3: six planes whose loops run counter-clockwise in
// their own uv (uvec x vvec the outward normal), eight vertices (vertex
// index x + 2 y + 4 z), twelve two-point string edges. Faces: z = 0, z = 1,
// y = 0, y = 1, x = 0, x = 1.
Brep_model build_box(Test_block &b);
// The same cube scaled to edges of size.
Brep_model build_box_of_size(Test_block &b, double size);
// A cylinder of radius 1 about z from z = 0 to 2: side face (loop: seam
// forward, top circle, seam reversed, bottom circle reversed), the plane
// caps z = 0 and z = 2. Edges: seam, bottom circle, top circle; vertices
// (1, 0, 0) and (1, 0, 2). Faces: side, bottom, top.
Brep_model build_cylinder(Test_block &b);
// The same cylinder of another radius and height.
Brep_model build_cylinder_of_size(Test_block &b, double radius, double height);
// A cone of radius 10 and half angle 30 degrees (apex at u = -20): one face
// of the circle at u = 0 and a vertex loop at the apex.
Brep_model build_cone_with_apex(Test_block &b);
// A sphere of radius 1: meridian 1 gives the half sphere y <= 0 bounded by
// the great circle of the xz plane that starts at (1, 0, 0) on the equator;
// otherwise the cap above latitude pi / 4 (its circle reversed) closed by a
// vertex loop at the north pole.
Brep_model build_sphere_face(Test_block &b, bool meridian);
// A torus (radii 3 and 1) strip between its outer equator (reversed) and
// its top circle: two loops that each wrap once round the axis.
Brep_model build_torus_face(Test_block &b);
// The psurface (taken over by the block) as one face of four edges along its
// boundary iso curves (bottom, right, top reversed, left reversed) in a
// solid of its own.
Brep_model build_psurface_boundary_face(Test_block &b, Gco_psurface *psurface);
// The creased psurface face of four pcurve edges (spans each) round the uv
// box [0.2, 1.8] x [0.2, 0.8].
Brep_model build_psurface_face(Test_block &b, int spans);

// ---- planar polyhedra for the small-feature repairs -------------------------------------------------
// A solid of planar faces on the points (3 doubles each): every face is a
// list of loops of point indices, the first loop counter-clockwise about
// the outward normal, holes clockwise. One vertex per point used, one
// two-point string edge per pair of consecutive loop points (shared by the
// faces that run along it in opposite senses), a plane per face with u
// along its first side. solid_type GCO_OPEN_SOLID for a sheet.
Brep_model build_polyhedron(Test_block &b, const std::vector<double> &points,
                            const std::vector<std::vector<std::vector<int>>> &faces, int solid_type = 26);
// The box [0, n]^3 whose six sides are cut into n x n unit squares, each a
// planar face of its own (6 n^2 faces sharing their edges).
Brep_model build_grid_box(Test_block &b, int n);
// A box of side 10 whose edge from (0, 0, 0) to (10, 0, 0) has a vertex at
// (9.999, 0, 0): a short edge of 0.001 beside a long one.
Brep_model build_box_with_short_edge(Test_block &b);
// A box of side 10 whose top is cut into a face 9.999 deep and a sliver
// face 0.001 wide along y = 10 (faces[6]).
Brep_model build_box_with_sliver(Test_block &b);
