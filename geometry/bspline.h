// B-spline machinery of the kernel: knot vectors in the model's convention,
// the span search, basis functions with derivatives, the evaluation of
// polynomial and rational B-spline and Bezier curves of any dimension, and
// the point and derivative evaluators of the pcurve entity by its kind.
//
// Knot convention (every B-spline of the model): degree p and n control
// points store m = p + n - 1 knots, the clamped textbook vector without its
// first and last knot, so a clamped end value occurs p times and the domain
// is knot[p - 1] .. knot[n - 1]. Control points are Cartesian (never
// multiplied by the weight); weights matter only when the rational flag is 1.
//
// Nothing here allocates on the heap while evaluating: work arrays live on
// the stack (a heap block is taken only for degrees above
// BSPLINE_STACK_DEGREE, which no source system writes). Surfaces are in
// geometry/surface_eval.h.
#pragma once

struct Gco_pcurve;

// Degrees up to this value evaluate with stack work arrays only.
constexpr int BSPLINE_STACK_DEGREE = 31;
// Generated uniform knot vectors up to this length live on the stack.
constexpr int BSPLINE_STACK_KNOTS = 1024;

// ---- knot vectors ------------------------------------------------------------------
// (make_uniform_knots, which the pcurve maker uses too, is in gco/freeform.h.)

// The span boundaries of a knot vector: knot[0], then every knot[i] for
// i = p .. m - p that exceeds the last kept value by more than 1e-7 of the
// knot range. *out is a new array of m doubles that the caller frees (null
// and a count of 0 when it cannot be had); 0, or -1.
int get_knot_breakpoints(const double *knots, int count, int degree, int *nbreaks, double **out);

// Distinct values of a knot vector and their multiplicities; a knot joins the
// last distinct value when it exceeds it by no more than tol times the knot
// range. Both arrays are new (count entries) and belong to the caller; on
// allocation failure "Error in memory allocation\n" goes to the error printer
// and the count is 0 with null arrays.
void compress_knot_vector(const double *knots, int count, double tol, int *ndistinct,
                          double **values, int **mults);
// compress_knot_vector with the tolerance 1e-7.
void compress_knot_vector_fixed_tol(const double *knots, int count, int *ndistinct, double **values,
                                    int **mults);

// Uniform knots of multiplicity mult at both ends in distinct-value form:
// values 0 .. npoints - mult, inner multiplicities 1. Both arrays are new and
// belong to the caller; 0, or -1 (null arrays) on bad input or no storage.
int make_uniform_distinct_knots(int mult, int npoints, int *count, double **values, int **mults);

// Brings value into [start, end] of a closed direction by whole periods (at
// most 100000 of them); a period under 1e-4 gives the midpoint.
void wrap_periodic_param(double value, double start, double end, double *out);

// ---- span search and basis ------------------------------------------------------------
// Span of t among m knots of degree p: writes into *span the index s of the
// first control point whose basis function is non-zero, so that
// knot[s + p - 1] <= t < knot[s + p] on a span of non-zero length. A
// parameter on an interior knot belongs to the span on its left, the last
// knot to the last span; parameters outside the domain get the first or last
// span. A valid *span on entry that already holds t is kept. Always 0; the
// span is clamped to 0 .. m - 2p when the vector has no span of length.
int find_knot_span(int count, int degree, const double *knots, double t, int *span);

// Basis table of span s at t: (nderiv + 1) rows of degree + 1 doubles, row r
// the r-th derivatives, column c the function of control point s + c.
// Cox-de Boor with derivatives by the product rule (NURBS Book A2.3 in place).
// The caller guarantees that the knots around the span exist. Always 0.
int eval_basis_derivs_at_span(int degree, const double *knots, double t, int nderiv, int span,
                              double *table);

// Range test, span search and basis in one: -1 when t does not lie strictly
// within (first knot - 2 range, last knot + 2 range) or the vector has no span
// of length; otherwise the table (as above), the first control point index in
// *first and 0. t within 1e-10 of the range of an end knot is taken as that knot.
int eval_bspline_basis_derivs(int count, int degree, const double *knots, double t, int nderiv,
                              double *table, int *first);

// ---- curves of plain arrays ------------------------------------------------------------
// Point and derivatives of span s from its basis table: out holds
// (nderiv + 1) rows of dim doubles; the offset (dim doubles, may be null) is
// added to row 0. Control points are dim doubles each, weights one per point.
// Rational curves give at most 2 derivatives: above that the warning
// "Warning - request for %d derivatives of rational curve not supported\n"
// goes to the screen and rows 3 .. nderiv are zero. Always 0.
int eval_bspline_span_derivs(const double *points, const double *weights, int degree, int rational,
                             int dim, int nderiv, const double *table, int span,
                             const double *offset, double *out);

// Point and nderiv derivatives at t of a curve with degree + npoints - 1
// knots; 0, or -1 when t is outside the accepted range or the curve is
// malformed (degree < 1, npoints < degree + 1).
int eval_bspline_curve_derivs(const double *points, int npoints, int degree, const double *knots,
                              int rational, const double *weights, int dim, int nderiv, double t,
                              double *out);

// Bezier point at t from degree + 1 homogeneous points (dim + 1 values each,
// the first dim multiplied by the weight) by de Casteljau, divided by the
// weight when |weight| > 1e-4. 0, or -1 for a degree outside 1 .. the stack
// limit or dim < 1.
int eval_rational_bezier(const double *hpoints, int dim, int degree, double t, double *out);
// Point (dim doubles) then first derivative (dim doubles); dim at most 3.
int eval_rational_bezier_deriv(const double *hpoints, int dim, int degree, double t, double *out);

// Control points x, y, z, w (4 doubles each) as x w, y w, z w, w: the
// premultiplied form that evaluators read from a rational record's cache.
// Written to out (count x 4 doubles); points and out may not overlap.
void make_weighted_points(const double *points, int count, double *out);

// ---- pcurve evaluators ------------------------------------------------------------------
// Common arguments: n parameters, normalise 1 makes each a fraction 0 .. 1 of
// the curve's range (trim extents when trimmed, else the knot range; 0 .. 1
// for an untrimmed Bezier), out 3 doubles (points) or 6 (point, derivative
// with respect to the curve parameter, never scaled) per parameter. The
// first failing parameter ends the call with -1; earlier outputs stay.
// 'n' curves get their origin added, 's' and 'z' curves do not.
int eval_pcurve_points(Gco_pcurve *pcurve, int n, const double *params, int normalise, double *out);
int eval_nurbs_pcurve_points(Gco_pcurve *pcurve, int n, const double *params, int normalise,
                             double *out);
int eval_bspline_pcurve_points(Gco_pcurve *pcurve, int n, const double *params, int normalise,
                               double *out);
int eval_bezier_pcurve_points(Gco_pcurve *pcurve, int n, const double *params, int normalise,
                              double *out);

// Points and first derivatives from the stored knots, any kind evaluated as a
// NURBS. A rational curve whose weights all equal the first within 1e-8 has
// its rational flag cleared (the entity changes) and is evaluated as
// polynomial. eval_pcurve_derivs adds the origin, the _relative twin does not.
int eval_pcurve_derivs(Gco_pcurve *pcurve, int n, const double *params, int normalise, double *out);
int eval_pcurve_derivs_relative(Gco_pcurve *pcurve, int n, const double *params, int normalise,
                                double *out);
// 's' on generated uniform knots with unit weights, 'z' by de Casteljau.
int eval_bspline_pcurve_derivs(Gco_pcurve *pcurve, int n, const double *params, int normalise,
                               double *out);
int eval_bezier_pcurve_derivs(Gco_pcurve *pcurve, int n, const double *params, int normalise,
                              double *out);
// 'n' eval_pcurve_derivs, 's' eval_bspline_pcurve_derivs, 'z'
// eval_bezier_pcurve_derivs; -1 for another kind.
int eval_pcurve_derivs_by_kind(Gco_pcurve *pcurve, int n, const double *params, int normalise,
                               double *out);

// Points (and first derivatives when nderiv > 0) at parameters whose spans
// are already known (spans[i] the first control point index of parameter i),
// 6 doubles per parameter, origin added. Clears an unneeded rational flag as
// eval_pcurve_derivs does. 0, or -1 for a malformed curve or a span outside it.
// homogeneous, when not null, also gets the sums behind each sample of a
// rational cubic whose cache holds its premultiplied control points (x w, y w,
// z w, w, then their derivatives: 8 doubles per parameter); -1 for any other
// curve, with nothing written.
int eval_pcurve_span_derivs(Gco_pcurve *pcurve, int n, const double *params, int normalise,
                            const int *spans, int nderiv, double *out, double *homogeneous = nullptr);

// Point (with offset, when not null) and first derivative of a rational curve
// from its homogeneous sums H (as above): one reciprocal of the weight sum.
inline void rational_sample_from_homogeneous(const double *H, const double *offset, double *out)
{
    const double r = 1.0 / H[3];
    for (int c = 0; c < 3; ++c) {
        const double C = H[c] * r;
        out[c] = offset ? C + offset[c] : C;
        out[3 + c] = (H[4 + c] - C * H[7]) * r;
    }
}

// Refines the foot of point on the pcurve between the cached samples
// segment - 1 and segment of its segment data. *distance holds the distance to
// beat on entry; foot, param and distance are written only when the result
// comes within it. 0, or -1 when the cache is missing, the segment is out of
// its range or an evaluation fails. (The projection onto pcurves knows it as
// refine_pcurve_projection_in_segment.)
int project_point_to_pcurve_segment(Gco_pcurve *pcurve, const double *point, int segment,
                                    double *foot, double *param, double *distance);
