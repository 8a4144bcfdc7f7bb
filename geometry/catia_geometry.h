// The kernel side of making geometry writable as CATIA V4 elements: the
// polynomial approximation of circular arcs and rational pcurves, curves and
// surfaces as power-basis segments and patches (rational ones replaced by
// polynomial fits), the refit of NURBS psurfaces into piecewise Bezier form
// on unit breakpoints with the narrow-patch (Tarnwick) merge, the excess
// knots and single knot insertions of face surfaces, and flat psurfaces as
// planes. Everything here works on curves, surfaces and plain arrays; what
// needs faces, edges or the arc recognition of a pcurve is in
// brep/catia_conversions.h, which includes this header.
//
// Conventions: knots as everywhere in the model (degree p and n control
// points store p + n - 1 knots, the clamped vector without its outer
// values); nets are 3 doubles a point, row after row (a row runs along u,
// ncols points), one weight per point in the same order. New curves,
// surfaces, planes and arrays belong to the caller; inputs are left as they
// are unless a routine says it works in place. Fits take their normal
// matrices and Bernstein tables once per order and their work arrays once
// per curve or surface: nothing allocates per sample, span or patch.
#pragma once

struct Gco_conic;
struct Gco_pcurve;
struct Gco_psurface;
struct Gco_plane;

// Most control points per fitted Bezier (order) the fits of this file use.
constexpr int CATIA_FIT_MAX_ORDER = 20;

// ---- arcs and rational curves as polynomial pcurves ----------------------------------------------
// Every pcurve made here is a non-rational NURBS ('n', weights 1, flags 0),
// C1 piecewise polynomial: degree p and s segments give s (p - 1) + 2 control
// points on knots holding the first break p times, every inner break p - 1
// times and the last p times; origin the first sample, control points
// relative to it (the first is 0, 0, 0, 1), extents the knot range.

// Degree and segment count of the polynomial approximation of an arc of the
// radius (model units, scaled by the run's units factor) and sweep
// (radians) within tol, from the built-in ratio and degree tables. Always 0.
int arc_poly_degree_and_segments(double radius, double sweep, double tol, int *degree, int *nsegs);
// The arc ('a' conic) in nsegs equal segments of the degree (1 .. 19), each
// fitted to degree + 6 samples with its end points and tangents. 0, or -1
// (no pcurve) for another conic kind, a bad degree or segment count, or a
// failing fit.
int arc_to_poly_pcurve_fit(Gco_conic *arc, int degree, int nsegs, Gco_pcurve **pcurve);
// The same with degree and segments from the table for tol. 0, or -1.
int arc_to_poly_pcurve(Gco_conic *arc, double tol, Gco_pcurve **pcurve);
// One segment per knot span of the (rational) pcurve, the common order rising
// from 4 to at most 10 until every span's 15 samples lie within tol (the best
// fit at order 10 is kept). Same parameter range and breakpoints as the
// input. 0, or -1 (no pcurve) when a fit fails or the curve is malformed.
int rational_pcurve_to_poly_tol(Gco_pcurve *pcurve, double tol, Gco_pcurve **out);
// The same at the fixed degree (1 .. 19) without error checks. 0, or -1
// (no pcurve) for a malformed curve or a failing fit.
int pcurve_to_poly_degree(Gco_pcurve *pcurve, int degree, Gco_pcurve **out);

// ---- power-basis segments of curves -------------------------------------------------------------
// Input: n control points of dim (2 or 3) doubles without the curve origin,
// degree p, the n + p - 1 knots, the rational flag and n weights (read only
// when rational). Output: *nseg segments of *degree, *coefs (new, nseg x
// (degree + 1) x dim doubles: a0, a1, ... per segment, local t 0 .. 1) and
// *breaks (new, nseg + 1 knot values). The caller frees both with free().

// Polynomial curves keep p; rational ones get degree 9 (p <= 2) or 11.
// 0, or -1 (no outputs) for malformed input or when storage runs out.
int bspline_to_power_segments(const double *points, int n, int p, const double *knots, int rational,
                              const double *weights, int dim, double **coefs, double **breaks, int *nseg,
                              int *degree);
// The same conversion into arrays lent from the geometry state: valid until
// the next conversion, changed in place by the caller at will, never freed.
int bspline_to_power_segments_lent(const double *points, int n, int p, const double *knots, int rational,
                                   const double *weights, int dim, double **coefs, double **breaks, int *nseg,
                                   int *degree);
// Rational curves get the lowest common degree in max(3, p) .. 9 that meets
// tol. 0, or -1 (no outputs) when a fit fails or the input is malformed.
int bspline_to_power_segments_tol(const double *points, int n, int p, const double *knots, int rational,
                                  const double *weights, int dim, double tol, double **coefs, double **breaks,
                                  int *nseg, int *degree);
// As bspline_to_power_segments for uv curves; spans whose direction turns
// are first split at their middle.
int uv_bspline_to_power_segments(const double *points, int n, int p, const double *knots, int rational,
                                 const double *weights, int dim, double **coefs, double **breaks, int *nseg,
                                 int *degree);
// The mid-parameters of the turning spans (new array *params, freed by the
// caller; null when there are none). 0, or -1 when an evaluation or the
// allocation fails.
int split_turning_uv_spans(const double *points, int n, int p, const double *knots, int rational,
                           const double *weights, int dim, int *count, double **params);
// A rational Bezier of degree p (p + 1 points of dim <= 3 doubles and
// weights) as a polynomial of the degree (3 .. CATIA_FIT_MAX_ORDER - 1)
// through its ends with its end tangents, fitted to 15 samples; (degree + 1)
// x dim power-basis coefficients. 0, or -1 when the fit fails.
int rational_bezier_to_poly(const double *points, const double *weights, int p, int dim, int degree,
                            double *coefs);
// The same from *degree upwards (one point at a time, at most degree 9)
// until the samples lie within tol; a start above 9 is fitted once. coefs
// needs room for max(*degree, 9) + 1 coefficients. 0, or -1 when a fit fails.
int rational_bezier_to_poly_tol(const double *points, const double *weights, int p, int dim, int *degree,
                                double tol, double *coefs);
// Removes segments that collapse to a point (end and a1 within tol), joining
// the neighbours so that the chain stays continuous; in place, dim 3.
void remove_degenerate_segments(double *coefs, double *breaks, int *nseg, int degree, int dim, double tol);
// The uv variant (dim 2): a segment whose ends lie within tol is removed,
// merged towards the neighbour in the same unit patch cell.
void remove_degenerate_uv_segments(double *coefs, double *breaks, int *nseg, int degree, double tol);
// The distinct knot values (get_knot_breakpoints) and their running indices
// 0, 1, 2, ... in two new arrays the caller frees (null, count 0 when
// storage runs out).
void get_knot_breakpoints_indexed(const double *knots, int count, int degree, int *nbreaks, double **values,
                                  int **indices);

// ---- power-basis patches of surfaces -------------------------------------------------------------
// Patch outputs: *coefs (new) holds npu x npv patches, patch (i, j) at
// number i npv + j, each (du + 1) x (dv + 1) points of 3 doubles (for each v
// power, the u powers); *ubreaks and *vbreaks (new) npu + 1 and npv + 1
// values. The caller frees the three with free().

// One Bezier patch of (dv + 1) rows of (du + 1) points into power-basis
// coefficients of the same layout.
void bezier_patch_to_power_basis(const double *net, int du, int dv, double *coefs);
// The net in piecewise Bezier form, each patch exact (polynomial) or
// replaced by a fixed-degree polynomial fit (rational); *p and *q come back
// as the output degrees. 0, or -1 (no outputs) for malformed input, a
// failing fit or when storage runs out.
int bspline_surface_to_power_patches(const double *net, int ncols, int nrows, int *p, int *q,
                                     const double *uknots, const double *vknots, int rational,
                                     const double *weights, double **coefs, double **ubreaks, double **vbreaks,
                                     int *npu, int *npv);
// Rational nets with the lowest common degrees (up to max_degree, at most
// CATIA_FIT_MAX_ORDER - 1) that meet tol; polynomial nets as above. Prints
// the INFO line of the final degrees (and the ERROR line of the largest
// error when tol was not met). 0, or -1 (no outputs).
int rational_surface_to_power_patches_tol(const double *net, int ncols, int nrows, int *p, int *q,
                                          const double *uknots, const double *vknots, int rational,
                                          const double *weights, int max_degree, double tol, double **coefs,
                                          double **ubreaks, double **vbreaks, int *npu, int *npv);
// A rational Bezier patch of p x q ((q + 1) rows of (p + 1) points, weights)
// as a polynomial patch of du x dv written over net ((dv + 1) rows of
// (du + 1) points; net must hold the larger of the two). 0, or -1.
int rational_patch_to_poly(double *net, const double *weights, int p, int q, int du, int dv);
// The same with the degrees raised from *du, *dv until tol is met (at most
// max_degree); *max_error the largest error left (0 when all fits met tol).
// net must hold (max_degree + 1)^2 points. 0, or -1.
int rational_patch_to_poly_tol(double *net, const double *weights, int p, int q, int max_degree, double tol,
                               int *du, int *dv, double *max_error);
// (fit_bezier_end_tangents_premat and fit_bezier_ends_premat, the fits on
// prepared normal matrices, are in geometry/curve_query.h.)
// The largest sample distance from the Bezier, a sample beyond tol taking
// the better of its own parameter and one projection step. 0.
int bezier_fit_error_corrected(const double *samples, int n, const double *params, int dim, int order,
                               const double *control, double tol, double *error);
// The largest squared distance of the samples from the B-spline at their
// parameters. 0, or -1 when an evaluation fails.
int bspline_fit_max_sq_error(const double *points, int n, const double *params, int degree, int dim,
                             int rational, const double *knots, int ncontrol, const double *control,
                             const double *weights, double *value);

// ---- face surfaces: knots -----------------------------------------------------------------------------
// Brings every knot of a kind 'n' psurface down to its degree of copies, in
// place, where the control points the surplus copies separate coincide
// within tol. 0 (also for another kind); -1 at the first surplus whose
// points lie farther apart (what was reduced stays reduced).
int remove_excess_psurface_knots(Gco_psurface *psurface, double tol);
// Inserts value mult times along u (v) and replaces *holder by the new
// psurface. 0, or -1 with the psurface untouched when it is not of kind 'n',
// its degree there is below mult, the value lies outside its knots or the
// insertion fails.
int add_psurface_knot_u(Gco_psurface **holder, double value, int mult);
int add_psurface_knot_v(Gco_psurface **holder, double value, int mult);

// ---- face surfaces: refit for the CATIA V4 face records -------------------------------------------------
// A new kind 'n' psurface of the same shape in piecewise Bezier form (every
// inner knot degree times). 0, or -1 (no surface) after its message.
int refit_nurbs_psurface(Gco_psurface *psurface, Gco_psurface **out);
// The psurface in piecewise Bezier form on the breakpoints 0, 1, 2, ...;
// with min_width > 0 a two-column or two-row strip has its narrow spans
// merged first. Per direction the count of breakpoints and two new arrays:
// the old breakpoint values and the new ones. 0, or -1 (no outputs).
int convert_psurface_for_catia(Gco_psurface *psurface, double min_width, int *nbu, double **old_u,
                               double **new_u, int *nbv, double **old_v, double **new_v, Gco_psurface **out);
// The same without the narrow-span merge.
int convert_psurface_for_catia_plain(Gco_psurface *psurface, int *nbu, double **old_u, double **new_u,
                                     int *nbv, double **old_v, double **new_v, Gco_psurface **out);
// The breakpoint pairs of a face on a plane: 0 .. 1 / |axis| onto 0 .. 1 in
// each direction. 0, or -1 when an axis has no length or storage runs out.
int plane_breakpoint_maps(const Gco_plane *plane, int *nbu, double **old_u, double **new_u, int *nbv,
                          double **old_v, double **new_v);
// The working net in piecewise Bezier form, in place: missing copies of
// inner knots inserted, surplus copies removed where their points coincide
// (else moved off and completed). The arrays hold room for max_cols x
// max_rows points and max_cols + p - 1, max_rows + q - 1 knots. 0, or -1
// when the room is too small or the input malformed.
int psurface_to_bezier_form(double *net, int *ncols, int *nrows, int p, int q, double *uknots,
                            double *vknots, double *weights, int rational, int max_cols, int max_rows);
// Removes up to surplus copies of value from the knots of one direction
// where the two control columns (rows) they separate coincide within tol;
// otherwise moves the surplus copies a little towards the next knot. In place.
void reduce_knot_multiplicity_u(double *net, int *ncols, int *nrows, int degree, double *knots, int rational,
                                double *weights, double value, int surplus, double tol);
void reduce_knot_multiplicity_v(double *net, int *ncols, int *nrows, int degree, double *knots, int rational,
                                double *weights, double value, int surplus, double tol);
// Merges runs of spans narrower than min_width of a strip of two columns
// (the _v variant) or two rows (_u) into refitted wider spans, in place.
// 0, or -1 when a fit fails or the net is no such strip.
int approximate_narrow_patches(double *net, int *ncols, int *nrows, int p, int q, double *uknots,
                               double *vknots, double *weights, int rational, double min_width);
int approximate_narrow_patches_v(double *net, int *ncols, int *nrows, int p, int q, double *uknots,
                                 double *vknots, double *weights, int rational, double min_width);
int approximate_narrow_patches_u(double *net, int *ncols, int *nrows, int p, int q, double *uknots,
                                 double *vknots, double *weights, int rational, double min_width);
// The largest sample distance from the Bezier, a sample beyond tol and the
// largest so far taking up to two projection steps. 0.
int bezier_fit_error_newton(const double *samples, int n, const double *params, int dim, int order,
                            const double *control, double tol, double *error);

// ---- flat psurfaces as planes ------------------------------------------------------------------------
// A bilinear psurface (2 x 2, degree 1) as the plane through its first
// corner, u axis along its first row; others go to psurface_to_plane.
// 0 with a new plane, or -1 (degenerate, not flat within tol).
int bilinear_psurface_to_plane(Gco_psurface *psurface, Gco_plane **plane, double tol);
// The least-squares plane of the control points, else a corner plane. 0, or -1.
int psurface_to_plane(Gco_psurface *psurface, Gco_plane **plane, double tol);
// The least-squares plane when every control point lies within a band of
// 2 tol. 0, or -1.
int fit_plane_to_psurface(Gco_psurface *psurface, Gco_plane **plane, double tol);
