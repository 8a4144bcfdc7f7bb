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
// h(u) + k(v) of that patch: the exact surface height.
double creased_psurface_height(double u, double v);

// ---- edge curves -----------------------------------------------------------------------------------
// One section through the points (3 doubles each).
int add_string_curve(Test_block &b, const std::vector<double> &points);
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
