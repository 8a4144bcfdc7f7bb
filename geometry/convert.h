// Exact conversions to NURBS: the generator curves of generated surfaces
// (conic, string, pcurve) to NURBS pcurves, ruled surfaces, tabulated
// cylinders, surfaces of revolution and planes to NURBS psurfaces, the
// analytic surfaces (cylinder, cone, sphere, torus) to surfaces of
// revolution, and the B-spline tools these constructions stand on: knot
// insertion, knot-vector merging, degree elevation and the cut of a B-spline
// at a parameter. No fitting happens here: every result describes the same
// shape as its source.
//
// Knot convention (as everywhere in the model): degree p and n control
// points store p + n - 1 knots, the clamped vector without its first and
// last value. Only elevate_bspline_degree works on the full vector.
//
// Results are newly allocated and belong to the caller, who frees them with
// the entity library's free routines; inputs are left as they are unless a
// routine says otherwise.
#pragma once

struct Gco_generator;
struct Gco_pcurve;
struct Gco_psurface;
struct Gco_string;
struct Gco_rsurface;
struct Gco_tcylinder;
struct Gco_srevolution;
struct Gco_plane;
struct Gco_cylinder;
struct Gco_cone;
struct Gco_torus;

// ---- generator curves -------------------------------------------------------------------------
// A new NURBS pcurve of the generator's curve in *pcurve: a conic exactly
// (rational quadratic), a string's first section as a polyline of degree 1,
// a pcurve copied ('s' and 'z' copies get their uniform knots stored and
// become 'n', untrimmed, flags 0). 0, or -1 (no message) for another curve
// type or when the conversion fails.
int generator_to_pcurve(Gco_generator *generator, Gco_pcurve **pcurve);
// The parameter range of the generator's curve: conic start and end angle,
// string 0 and 1, pcurve its extents (trimmed) or knot range. 0; -1 with two
// error lines for another curve type.
int get_generator_extents(const Gco_generator *generator, double *start, double *end);
// A degree-1 NURBS pcurve through the points of the string's first section,
// knots 0, 1, ..., n - 1; *pcurve is null when the section has fewer than two
// points or storage runs out.
void string_to_pcurve(const Gco_string *string, Gco_pcurve **pcurve);
// The generator's curve dumped through the INFO printer, then a flush.
void print_gco_generator(const Gco_generator *generator);

// ---- ruled surfaces ------------------------------------------------------------------------------
// The NURBS psurface between the ruled surface's two curves, equal relative
// parameters on one ruling (pform, Vstart and Vend are not consulted). 0, or
// -1 (after "Error in conversion of ruled surface to psurface %d\n" when the
// construction failed).
int rsurface_to_psurface(Gco_rsurface *rsurface, Gco_psurface **psurface);
// The psurface of degree 1 in v between two clamped NURBS pcurves, which are
// raised to a common degree in place. 0; -2 the degrees cannot be made
// equal, -3 the knot vectors cannot be merged, -4 a knot insertion failed,
// -5 the control-point counts disagree.
int ruled_psurface_from_pcurves(Gco_pcurve *curve1, Gco_pcurve *curve2, Gco_psurface **psurface);
// A degree-1 pcurve of exactly two points becomes the same segment as a
// Bezier curve of the given degree with linear parametrisation (weights 1).
// 0, or -1 for another pcurve or when storage runs out (after its message).
int elevate_line_pcurve_degree(Gco_pcurve *pcurve, int degree);

// ---- B-spline tools on plain arrays ---------------------------------------------------------------
// The union of two clamped knot vectors after mapping the second onto the
// first's range, with the knots each curve lacks. merged needs room for
// count1 + count2 values, insert1 (values in curve 1's range) for count2,
// insert2 (in curve 2's range) for count1. 0, or -1 when either knot range is
// below 1e-5.
int merge_knot_vectors(const double *knots1, int count1, const double *knots2, int count2,
                       double *merged, int *nmerged, double *insert1, int *ninsert1,
                       double *insert2, int *ninsert2);
// Boehm insertion of t, times times, into the curve of *npoints control
// points (dim doubles each) of the given degree; weights are read and written
// only when rational is set. The arrays need room for times more points,
// weights and knots. A value outside the knot range extends the end span's
// polynomial to it. Always 0.
int insert_bspline_knot(double *points, int *npoints, int degree, double *knots, int rational,
                        double *weights, int dim, double t, int times);
// Boehm insertion of t, times times, into a psurface net (3 doubles a point,
// row after row, one weight per point; weights are read even when not
// rational): along u every row, along v whole rows. The arrays need room for
// times more columns (rows), weights and knots. 0.
int insert_psurface_knot_u(double *net, int *ncols, int nrows, int degree, double *knots, int rational,
                           double *weights, double t, int times);
int insert_psurface_knot_v(double *net, int ncols, int *nrows, int degree, double *knots, int rational,
                           double *weights, double t, int times);
// Raises the degree of a clamped pcurve by amount (at least 1) without
// changing its shape; its points, knots and counts are replaced and its
// evaluation cache dropped. 0, or -1 with the pcurve unchanged.
int elevate_pcurve_degree(Gco_pcurve *pcurve, int amount);
// Degree elevation by Bezier decomposition, Bezier degree elevation and knot
// removal (NURBS Book A5.9) of npoints homogeneous points (x w, y w, z w, w)
// on the full knot vector (npoints + degree + 1 values). The new points and
// full knot vector are malloc'ed and belong to the caller. 0, or -1 when
// storage runs out or the input is malformed.
int elevate_bspline_degree(int npoints, const double *hpoints, int degree, const double *knots,
                           int amount, int *new_npoints, double **new_points, int *new_nknots,
                           double **new_knots);
// n over k in double precision; 0 when n <= 0 or k < 0.
double binomial_coefficient(int n, int k);
// Cuts the curve at t and keeps the part before it (side 1) or after it
// (side 2), written over the input arrays, *npoints updated. A cut within
// 1e-7 of the knot range of a knot is made at that knot, and no span shorter
// than 1e-6 of the range is left at the cut. A t outside the knot range is
// inserted into the end span, which it extends, so the cut itself never fails
// for its value; callers keep such a t away. 0, or -1 when storage runs out.
int trim_bspline_at_param(double *points, int *npoints, int degree, double *knots, int rational,
                          double *weights, int dim, double t, int side);

// ---- generated and analytic surfaces -----------------------------------------------------------------
// The generator swept along the straight directrix: two rows, v from the
// low to the high bound. 0, or -1 (output untouched) when the generator
// cannot be converted or the directrix is not one section of two points.
int tcyl_to_psurface(Gco_tcylinder *tcylinder, Gco_psurface **psurface);
// The same two rows from the generator already made a pcurve G; polynomial
// 1 writes weights 1 and a non-rational surface. 0, or -1 (after the screen
// message above for a bad directrix).
int tcyl_psurface_from_pcurve(Gco_tcylinder *tcylinder, const Gco_pcurve *G, int polynomial,
                              Gco_psurface **psurface);
// The generator times the exact rational arc of the surface's angles: u the
// generator, v the angle. 0, or -1 (output untouched) when the generator or
// the arc cannot be converted, the axis has no length or the generator lies
// on the axis.
int srev_to_psurface_exact(Gco_srevolution *srevolution, Gco_psurface **psurface);
// A square patch of side size centred on the plane's origin, knots 0 .. size.
// 0, or -1 (output untouched) when uvec or vvec has no length.
int plane_to_psurface(const Gco_plane *plane, double size, Gco_psurface **psurface);
// The plane over the (u,v) box {umin, vmin, umax, vmax} in the plane's own
// parameters. 0, or -1 (output untouched) when uvec or vvec has no length.
int plane_patch_to_psurface(const Gco_plane *plane, const double uv_box[4], Gco_psurface **psurface);
// The analytic surface over the (u,v) box as a surface of revolution whose
// angles are the box's v range. 0, or -1 as each says. A null box gives the
// whole surface as the face converters start from: angles 0 .. 2 pi about
// the line from the centre to centre + axis, and a generator from the
// reference circle: for a cylinder a line five radii long, for a cone a line
// of slant length 5 (or up to the apex when that is nearer), for a sphere
// the arc -pi/2 .. pi/2, for a torus the tube circle (0 .. 2 pi, -pi .. pi
// when it nearly touches the axis, or only its part outside the axis).
int cylinder_to_srevolution(const Gco_cylinder *cylinder, const double uv_box[4],
                            Gco_srevolution **srevolution);
// -1 when the box lies wholly beyond the apex. Whole surface: a radius
// below 1e-4 with a negative angle is set to 0 in the cone, the axis line
// then runs from centre + axis back to the centre and the generator from
// the apex at the centre away from it.
int cone_to_srevolution(Gco_cone *cone, const double uv_box[4], Gco_srevolution **srevolution);
// Moves the end of the surface's straight generator nearer to the
// generator's crossing with the axis onto it. 0, or -1 when the generator is
// no straight line or does not meet the axis.
int snap_cone_generator_to_axis(Gco_srevolution *srevolution);
// -1 when the frame cannot be built. Normalises the reference axis in place
// and makes the centre line vector the unit vector at right angles to it in
// their plane (unit vectors at right angles stay as they are).
int sphere_to_srevolution(Gco_cylinder *sphere, const double uv_box[4], Gco_srevolution **srevolution);
// -1 when the frame cannot be built or the box leaves the arc that stays
// off the axis. Adjusts the frame vectors in place as sphere_to_srevolution.
int torus_to_srevolution(Gco_torus *torus, const double uv_box[4], Gco_srevolution **srevolution);
