// The numerics of cutting uv edge curves at iso lines: B-spline and NURBS
// curves broken into polynomial Bezier segments (rational spans replaced by
// polynomial fits), the de Casteljau split of one segment, and the snapping
// of a split point onto the low, middle or high line of a split direction.
// The searches for crossings that use these pieces, and everything that
// touches faces, are in brep/face_split.h.
//
// Conventions: control points are Cartesian (never multiplied by their
// weight), dim doubles each; knots follow the model's convention (degree p
// and n control points store p + n - 1 knots, an end value p times).
#pragma once

struct Gco_pcurve;

// ---- Bezier segments ------------------------------------------------------------------------------
// Breaks the curve (npoints points of 3 doubles, degree >= 1, the knots, the
// weights read only when rational is 1) into Bezier segments by knot
// insertion at its distinct interior knots (knots closer than 1e-7 of the
// knot range count as one). Rational segments are replaced by polynomial
// fits within tol of degree up to 9, all raised to one common degree. The
// new arrays belong to the caller (free): *segment_points holds
// *nsegments blocks of *segment_degree + 1 points (3 doubles each; a joint
// point appears in both blocks), *breakpoints *nsegments + 1 values. 0, or
// -1 (outputs null and 0) for a malformed curve or when storage runs out.
int bspline_to_bezier_segments(const double *points, int npoints, int degree, const double *knots, int rational,
                               const double *weights, double tol, double **segment_points, double **breakpoints,
                               int *nsegments, int *segment_degree);
// A polynomial Bezier through 15 samples of the rational segment (degree + 1
// points of dim doubles, dim at most 3, with weights) with its end points
// and end derivatives kept; the degree starts at *fit_degree and rises while
// the fit misses a sample by more than tol, up to max_degree. out needs
// (max_degree + 1) dim doubles; *fit_degree gets the degree reached. 0, or
// -1 (nothing written) when no fit can be made.
int approximate_rational_bezier(const double *points, const double *weights, int degree, double tol, int max_degree,
                                int dim, int *fit_degree, double *out);
// The same fit at exactly fit_degree, without the error test.
int refit_rational_bezier(const double *points, const double *weights, int degree, int fit_degree, int dim,
                          double *out);
// de Casteljau split of a Bezier segment (degree + 1 points of dim doubles,
// dim at most 4) at t in 0 .. 1 into two segments of the same degree that
// share the point at t. The weights are read and written only when rational
// is 1 (the halves then carry the de Casteljau weights). 0, or -1 for a
// degree outside 1 .. 31.
int split_bezier_at_param(const double *points, const double *weights, int degree, int dim, int rational, double t,
                          double *left, double *right, double *left_weights, double *right_weights);

// ---- split points on seam and limit lines --------------------------------------------------------------
// lines: u_lo, v_lo, u_mid, v_mid, u_hi, v_hi. point: the uv curve's point
// (u, v, w) and its first derivative at *t. direction 1 snaps u, 2 snaps v.
// A point within 5e-6 of the range of a line is put on it; one within a tenth
// of the range is brought onto it by Newton steps on the curve, which move
// *t as well. Nothing changes when the curve runs nearly along the line or
// the steps do not get nearer.
void snap_split_point_newton(Gco_pcurve *uv_curve, double *t, double *point, int direction, const double *lines);
// The coordinate of the direction put on the first line within 1e-5 of the range.
void snap_split_point(double *point, int direction, const double *lines);
