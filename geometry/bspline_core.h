// The inner steps of B-spline and Bezier evaluation shared by the curve and
// surface evaluators of the kernel. They take control points with a stride
// so that the entities' own x, y, z, w records are read in place, without a
// reshaped copy. Not for use outside geometry/.
#pragma once

// Span search on m knots of degree p with the parameter c (already lowered
// by the caller) and the coincidence tolerance b. Writes the first control
// point index; side (may be null) gets -1 below the first span's upper
// knot, 1 at or beyond the last span's lower knot, else 0. -1 when the
// vector has no span of length whose control points all exist.
int bspline_locate_span(int m, int p, const double *K, double c, double b, int *span, int *side);

// Range test and span of *t (which may be snapped to an end knot); 0 or -1.
int bspline_prepare_param(int m, int p, const double *K, double *t, int *first);

// Point and derivatives of one span from a basis table of table_rows rows
// (rows beyond count as zero); points at pstride doubles, weights at wstride.
void bspline_combine_span(const double *points, int pstride, const double *weights, int wstride, int p,
                          int rational, int dim, int nderiv, const double *table, int table_rows,
                          int span, const double *offset, double *out);

// Curve point and nderiv derivatives at t with strided points and weights
// (the curve must be well formed); 0, or -1 when t is refused.
int bspline_curve_at(const double *points, int pstride, const double *weights, int wstride, int npoints,
                     int p, const double *K, int rational, int dim, int nderiv, double t,
                     const double *offset, double *out);

// de Casteljau on a work copy of degree + 1 homogeneous points (dim + 1
// values each) that is overwritten: the point, or the point and the first
// derivative (dim at most 3).
void bezier_point_inplace(double *H, int dim, int degree, double t, double *out);
void bezier_deriv_inplace(double *H, int dim, int degree, double t, double *out);
