// Conics and strings (polylines) of the model: evaluation in model space,
// the frames of conics, the circular arc through three points, the tangent
// intersection that conic construction needs, the exact conversion of a
// conic into a rational quadratic pcurve, and the lengths and closure of
// conics and strings. Pcurves are in geometry/bspline.h, the per-entity
// dispatchers and the operations on one curve in geometry/curve_ops.h.
//
// Evaluators take n parameters and write 3 doubles (point) or 6 (point, then
// the first derivative with respect to the curve's own parameter, never
// scaled by the range) per parameter. A normalise flag of 1 makes each
// parameter a fraction 0 .. 1 of the curve's range; any other value passes
// the parameters through. Nothing here allocates while evaluating.
#pragma once

struct Gco_conic;
struct Gco_string;
struct Gco_pcurve;

// ---- conic evaluation ---------------------------------------------------------------
// Parameters: arcs and ellipses the angle t, hyperbolas the angle of
// x = a / cos t, y = b tan t (one branch per t in (-pi/2, pi/2) shifted by a
// multiple of pi), parabolas the local y value. The model point is
// orient . (vertex + (x(t), y(t), 0)); normalised u maps to
// start_angle (1 - u) + end_angle u. Arcs do not read theta.
// By kind 'a', 'e', 'h', 'p'; 0, or -1 with nothing written for another kind.
int eval_conic_points(Gco_conic *conic, int n, const double *params, int normalise, double *out);
int eval_conic_derivs(Gco_conic *conic, int n, const double *params, int normalise, double *out);
// One kind each, the kind not checked; 0.
int eval_arc_points(Gco_conic *conic, int n, const double *params, int normalise, double *out);
int eval_ellipse_points(Gco_conic *conic, int n, const double *params, int normalise, double *out);
int eval_hyperbola_points(Gco_conic *conic, int n, const double *params, int normalise, double *out);
int eval_parabola_points(Gco_conic *conic, int n, const double *params, int normalise, double *out);
int eval_arc_derivs(Gco_conic *conic, int n, const double *params, int normalise, double *out);
int eval_ellipse_derivs(Gco_conic *conic, int n, const double *params, int normalise, double *out);
int eval_hyperbola_derivs(Gco_conic *conic, int n, const double *params, int normalise, double *out);
int eval_parabola_derivs(Gco_conic *conic, int n, const double *params, int normalise, double *out);

// In-plane points of one kind: centre plus the turned offset, point i at
// out[stride * i] (the centre's third coordinate only when stride >= 3);
// any non-zero normalise maps u onto start .. end. Arcs take no theta.
void eval_arc_plane_points(const double *centre, double radius, double start, double end, int n,
                           const double *params, int stride, int normalise, double *out);
void eval_ellipse_plane_points(const double *centre, double a, double b, double start, double end,
                               double theta, int n, const double *params, int stride, int normalise,
                               double *out);
void eval_parabola_plane_points(const double *centre, double a, double start, double end, double theta,
                                int n, const double *params, int stride, int normalise, double *out);
void eval_hyperbola_plane_points(const double *centre, double a, double b, double start, double end,
                                 double theta, int n, const double *params, int stride, int normalise,
                                 double *out);

// ---- conic frames and construction ----------------------------------------------------
// centre = orient . vertex; the axes are the columns of orient.
void get_conic_axes(const double *vertex, const double orient[3][3], double *centre, double *x_axis,
                    double *y_axis, double *z_axis);
// Frame from an x direction and a second direction in the plane: x_dir is
// made unit in place, z = unit(x x second), second_dir is overwritten with
// y = unit(z x x); orient gets x, y, z as its columns and vertex is the
// centre in that frame. 0, or -1 for a short x direction or parallel
// directions (tolerance 1e-9).
int make_conic_orient(const double *centre, double *x_dir, double *second_dir, double *vertex,
                      double orient[3][3]);
// The arc (start angle 0) from the first point through the second to the
// third of points[9]. 0 with *conic a new arc, or -1 (no conic) for
// coincident or collinear points or when the arc cannot be created.
int create_arc_from_3_points(const double *points, Gco_conic **conic);
// The same arc filled into the caller's conic (nothing allocated): 0, or -1
// as above (the conic is then not usable).
int fill_arc_from_3_points(const double *points, Gco_conic *conic);
// Intersection of the lines P0 + t0 D0 and P1 + t1 D1: 1 with t0, t1 and the
// point P0 + t0 D0 (for skew lines the closest points' parameters), 0 when
// the directions are parallel (sine below 1e-8) or shorter than 1e-6.
int intersect_lines(const double *p0, const double *d0, const double *p1, const double *d1, double *t0,
                    double *t1, double *point);
// The exact rational quadratic NURBS pcurve of the conic: arcs and ellipses
// in 1 to 6 segments of at most about 60.5 degrees, hyperbolas and parabolas
// in one. 0 with a new pcurve in *pcurve (null when its creation failed);
// -1 with no pcurve for an arc or ellipse sweep above 6.283186, a range that
// does not increase, a hyperbola range that leaves one branch, a parabola
// whose end tangents do not meet, or an unknown kind.
int conic_to_pcurve(Gco_conic *conic, Gco_pcurve **pcurve);
// Keeps the conic in place and reverses its direction: the point at -t
// afterwards is the point at t before.
void reverse_conic(Gco_conic *conic);

// ---- conic length and closure ---------------------------------------------------------
// Arcs (end - start) hmajor; ellipses, hyperbolas and parabolas by
// int(10 (end - start) + 2) samples with tangents (0 when fewer than two).
// 0, or -1 (length not written) for an unknown kind.
int get_conic_length(Gco_conic *conic, double *length);
// range = start, end angle; closed 1 for an arc or ellipse whose absolute
// sweep is 2 pi within 1e-5, else 0. 0.
int check_conic_closed(const Gco_conic *conic, int *closed, double *range);

// ---- strings ------------------------------------------------------------------------------
// First section only. A parameter is a segment index plus a fraction
// (0 .. npoints - 1); normalised u maps to u (npoints - 1). Parameters
// outside the range extend the first or last segment. The derivative is the
// segment's difference vector. 0, or -1 (nothing written) when the first
// section has fewer than two points.
int eval_string_points(Gco_string *string, int n, const double *params, int normalise, double *out);
int eval_string_derivs(Gco_string *string, int n, const double *params, int normalise, double *out);
// Sum of the distances between consecutive points of the first section (0
// for fewer than two). 0.
int get_string_length(const Gco_string *string, double *length);
// A string of one section of two points: its end points (6 doubles) and the
// unit direction. -1 silently for any other string, or with an error
// message when the two points coincide.
int get_string_line(const Gco_string *string, double *ends, double *direction);
// Reverses the order of the points of the first section.
void reverse_string(Gco_string *string);

// ---- curve pieces -------------------------------------------------------------------------
// Length of a curve piece between two samples (point, tangent): the chord
// corrected by the angles between the chord and the unit end tangents, as
// for a circular arc; 0 for a chord under 1e-6.
void estimate_segment_length(const double *a, const double *b, double *length);
