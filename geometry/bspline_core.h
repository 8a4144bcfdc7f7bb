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
// The same with *first coming in as a hint (the span of the previous
// parameter, -1 for none): a hint that holds the parameter well inside the
// knot vector is taken without a search, with the result a search gives.
int bspline_prepare_param_hinted(int m, int p, const double *K, double *t, int *first);

// Basis values of degree p at t in the span of first control point span,
// without derivative terms (NURBS Book A2.2); N gets p + 1 values.
void eval_basis_at_span(int p, const double *K, double t, int span, double *N);
// Values and first derivatives (N then D, p + 1 values each): the values of
// degree p - 1 as above, then one step that keeps the reciprocals of the
// last one for the derivatives.
void eval_basis_d1_at_span(int p, const double *K, double t, int span, double *N, double *D);

// Point and derivatives of one span from a basis table of table_rows rows
// (rows beyond count as zero); points at pstride doubles, weights at wstride.
void bspline_combine_span(const double *points, int pstride, const double *weights, int wstride, int p,
                          int rational, int dim, int nderiv, const double *table, int table_rows,
                          int span, const double *offset, double *out);

// Points and first derivatives of a rational cubic on x, y, z, w records
// (weights at points + 3) at two parameters at once, from their basis
// tables (two rows each) and spans: the numbers of bspline_combine_span,
// with the two quotients' divisions overlapping.
void bspline_combine_rational_pair(const double *points, const double table[2][8], const int span[2],
                                   const double *offset, double *const out[2]);

// Curve point and nderiv derivatives at t with strided points and weights
// (the curve must be well formed); 0, or -1 when t is refused.
int bspline_curve_at(const double *points, int pstride, const double *weights, int wstride, int npoints,
                     int p, const double *K, int rational, int dim, int nderiv, double t,
                     const double *offset, double *out);

// de Casteljau on a work copy of degree + 1 homogeneous points (dim + 1
// values each) that is overwritten: the point, or the point and the first
// derivative (dim at most 3).
void bezier_point_inplace(double *H, int dim, int degree, double t, double *out);
// bezier_point_inplace of a homogeneous curve in space (4 values a point,
// degree at most BSPLINE_STACK_DEGREE) at n parameters (at most
// BEZIER_POINTS_BATCH) at once, the parameters side by side: every point
// bit for bit as from one call per parameter. Point i at out + i stride.
constexpr int BEZIER_POINTS_BATCH = 16;
void bezier_points_at_params(const double *H, int degree, int n, const double *params, double *out, int stride);
void bezier_deriv_inplace(double *H, int dim, int degree, double t, double *out);
