// Questions asked of curves beyond their evaluation: the nearest point of a
// curve to a given point (foot, parameter, distance), cutting, trimming and
// extending a curve in place, fitting
// Bezier and B-spline curves to ordered points, and the polynomial
// approximation of conics. Evaluation is in geometry/curves.h and
// geometry/bspline.h, the per-entity dispatchers in geometry/curve_ops.h.
//
// Conventions: curve data travels with its GCO type code (2 conic, 3 string,
// 6 pcurve). A projection writes the foot point (3 doubles, model space), the
// curve parameter of the foot in the curve's own parameterisation (conic
// parameter, string segment index plus fraction counted over all sections,
// pcurve knot parameter; never normalised) and the distance, and returns 0,
// or -1 when it finds no foot (its outputs are then unspecified). Nothing
// here keeps state between calls; only the trims print (through the ERROR
// printer of the progress file).
#pragma once

struct Gco_data;
struct Gco_conic;
struct Gco_string;
struct Gco_pcurve;

// ---- projection dispatchers -------------------------------------------------------------------
// By the record's entity type: conics by project_point_to_conic (with tol),
// strings by project_point_to_string, pcurves by project_point_to_pcurve
// (with tol). -1 for a record without header or data, or another type.
int project_point_to_curve(Gco_data *gco_data, int id, const double *point, double tol, double *foot,
                           double *param, double *distance);
// As above with the built-in tolerances: conics by
// project_point_to_conic_fixed_tol, pcurves at 1e-6.
int project_point_to_curve_fixed_tol(Gco_data *gco_data, int id, const double *point, double *foot,
                                     double *param, double *distance);
// The same two dispatches for bare curve data of a type code.
int project_point_to_curve_data(void *curve, int type, const double *point, double tol, double *foot,
                                double *param, double *distance);
int project_point_to_curve_data_fixed_tol(void *curve, int type, const double *point, double *foot,
                                          double *param, double *distance);
// Frees curve data by its type code (free_conic, free_string, free_pcurve)
// and nulls the pointer; nothing for a null pointer or another code.
void free_curve_data(void **curve, int type);

// ---- conics -----------------------------------------------------------------------------------------
// Arcs by project_point_to_arc; ellipses, hyperbolas and parabolas by the
// sampled search at tolerance tol. -1 for another kind.
int project_point_to_conic(Gco_conic *conic, const double *point, double tol, double *foot, double *param,
                           double *distance);
// The two sampled searches share one name, told apart by the tolerance
// argument: the one with a tolerance is also known as
// project_point_to_conic_tol, the one at 1e-6 as
// project_point_to_conic_sampled_fixed_tol.
//
// The sampled search at tolerance tol (sign tests at tol x hmajor,
// convergence when an iterate moves less than 0.01 tol), with the safeguards
// of the fixed-tolerance search below. Arcs go to project_point_to_arc.
int project_point_to_conic_sampled(Gco_conic *conic, const double *point, double tol, double *foot,
                                   double *param, double *distance);
// Arcs by project_point_to_arc, the other kinds by
// project_point_to_conic_sampled. -1 for another kind.
int project_point_to_conic_fixed_tol(Gco_conic *conic, const double *point, double *foot, double *param,
                                     double *distance);
// The point's angle brought into the arc's range by whole turns (or its
// opposite angle, or accepted as it is when the point lies near the circle);
// a point on the axis takes the start angle. -1 when none of that applies.
int project_point_to_arc(Gco_conic *conic, const double *point, double *foot, double *param,
                         double *distance);
// Ellipses, hyperbolas and parabolas at tolerance 1e-6: nine samples over the
// range widened by 2.5 % of the sweep at each end (hyperbolas only within
// their branch), the nearest bracketing chord, then at most 50 regula falsi
// steps. An ellipse iterate that runs more than 3.14 outside the range is
// pulled back (full ellipse) or the search is repeated over the whole turn
// centred on the range (partial ellipse), whose parameter may then lie
// outside the conic's own range. Arcs go to project_point_to_arc.
int project_point_to_conic_sampled(Gco_conic *conic, const double *point, double *foot, double *param,
                                   double *distance);

// ---- strings ----------------------------------------------------------------------------------------------
// The nearest foot on a segment, outside a corner, or (for a string of one
// section only) on the extension of its first or last segment. Parameter:
// global segment index plus the unclamped line fraction. -1 when no segment
// is accepted (also for a string without sections).
int project_point_to_string(Gco_string *string, const double *point, double *foot, double *param,
                            double *distance);
// The same search under the name the bare-curve callers use.
int project_point_to_string_ext(Gco_string *string, const double *point, double *foot, double *param,
                                double *distance);

// ---- pcurves ------------------------------------------------------------------------------------------------
// Coarse search over the samples of the pcurve's evaluation cache (built
// when missing; -1 when it cannot be). The segment index tells what was
// found: -1 nothing, 0 or nsamples a final answer at an end or on a sample
// (possibly extrapolated along the end tangent), 1 .. nsamples - 1 the
// sample interval index - 1 .. index that holds the foot, to be refined.
// This is the coarse projection onto a pcurve (coarse_project_point_to_pcurve)
// that the psurface iso-curve start search calls; it keeps the name of the
// projection whose start it finds.
int find_pcurve_projection_start(Gco_pcurve *pcurve, const double *point, double tol, double *foot,
                                 double *param, double *distance, int *segment);
// A parameter more than 1e-4 of the trimmed range before the start of a
// trimmed pcurve that is closed untrimmed moves one period on when that
// lands within the trimmed range (widened by the same margin).
void wrap_closed_pcurve_param(Gco_pcurve *pcurve, double *param);
// The coarse search, then a safeguarded regula falsi / Newton search on
// (P - C(t)) . C'(t) in the bracket it found, which may leave the knot
// range along the end spans' polynomials (up to twice the knot range).
// Converged when an iterate moves less than 0.01 tol. Allocates nothing
// unless the cached samples bracket nothing and must be refined.
int project_point_to_pcurve(Gco_pcurve *pcurve, const double *point, double tol, double *foot,
                            double *param, double *distance);
// project_point_to_pcurve at tolerance 1e-6.
int project_point_to_pcurve_fixed_tol(Gco_pcurve *pcurve, const double *point, double *foot, double *param,
                                      double *distance);
// Projection from a guessed parameter (*param on entry): at most 10 Newton
// steps on one knot span at a time, then regula falsi on the breakpoint
// interval that holds the result, then project_point_to_pcurve. mode other
// than 1 goes to project_point_to_pcurve at once.
int project_point_to_pcurve_near(Gco_pcurve *pcurve, const double *point, int mode, double tol, double *foot,
                                 double *param, double *distance);
// The pcurve's control points as plain arrays for span evaluation, in one
// new block (*block, freed by the caller with free): *xyz 3 doubles per
// point without the origin, *weights one per point, *scratch 2 degree + 2
// doubles for a basis table. -1 (nothing allocated) for a malformed curve
// or when storage runs out.
int get_pcurve_basis_arrays(const Gco_pcurve *pcurve, int *degree, int *npoints, int *nknots, int *rational,
                            double **block, double **xyz, double **weights, double **scratch);
// A new array 0, 1, ..., npoints - degree (freed by the caller) and its
// length; null and 0 when npoints <= degree or storage runs out.
double *make_integer_breakpoints(int degree, int npoints, int *count);

// ---- trimming and extension -----------------------------------------------------------------------------------
// Makes a trimmed pcurve's extents its knot range by cutting (a difference
// above 1e-7 of the knot range) or by moving the end knots and control point
// (above 1e-10); parameters keep their values and the kind becomes 'n'. 0,
// also when nothing needs to change (the trim flag then stays set); -1 after
// "Error in trim - parametric extent too small" or a failed cut, the
// control points, knots and extents as they were.
int trim_pcurve_extent(Gco_pcurve **pcurve);
// Conic: start and end angle become lo and hi. String: the first section is
// cut to lo .. hi (fractions 0 .. 1 of it), keeping the points between.
// Pcurve: extents lo, hi, trim flag 1, then trim_pcurve_extent. -1 for
// another type or a failure.
int trim_curve_to_range(Gco_data *gco_data, int id, double lo, double hi);
// The same on curve data of a GCO type code (a pcurve may be replaced).
int trim_curve_data_to_range(void **curve, int type, double lo, double hi);
// As trim_curve_to_range, the pcurve made explicit by trim_pcurve.
int trim_curve_to_range_explicit(Gco_data *gco_data, int id, double lo, double hi);
// Cuts off the part before t (side 0) or after it (side 1) when t lies in
// that half of the range and not within 1e-6 of the range of its end; the
// trim's result, else 0.
int cut_curve_at_param(Gco_data *gco_data, int id, double t, int side);
// Extends a pcurve entity beyond its end (or start) in up to three growing
// steps until point projects onto the extension; 0 with the entity's curve
// replaced and the point's parameter and distance on it, -1 with the entity
// unchanged.
int extend_pcurve_to_point(Gco_data *gco_data, int id, const double *point, double *param, double *distance);

// ---- curve fitting -----------------------------------------------------------------------------------------------
// Point arrays hold n points of dim doubles one after the other; Bezier
// control points use the same layout, m of them (the order, degree m - 1).
// Bezier parameters lie in 0 .. 1. Knots follow the model's convention.
//
// Point and derivative (x, y, dx, dy) of a homogeneous (x, y, w) Bezier of
// degree at most 20; 1 (after a screen message) for a higher degree, else 0.
int eval_2d_bezier(const double *control, int degree, double t, double *out);
// Chord lengths plus the deviations of each interior point from the chord
// of its neighbours (n values, unnormalised).
void chord_length_params(int n, const double *points, int dim, double *params);
// Least squares with the end points fixed. -1 when m < 2, n < m or the
// system is singular.
int fit_bezier_least_squares(const double *points, int n, const double *params, int dim, int m,
                             double *control);
// One Newton step of each sample's parameter towards its foot, kept only
// when it stays strictly between its neighbours; the largest step (signed,
// from 0) and the largest squared distance before the change.
void correct_bezier_fit_params(const double *control, int m, int n, const double *points, int dim,
                               double *params, double *max_step, double *max_dist2);
// Breaks (hundredths, at most 101 of them, 0 and 1 included) where the terms
// of degree above 3 exceed twice tol, so that a cubic can follow each piece.
void find_cubic_split_params(const double *control, int m, double tol, int dim, int *count, double *breaks);
// Fits the breaks to the data: lonely breaks dropped, empty spans moved onto
// data, the end trimmed and the count kept below n - 1.
void adjust_knots_to_data_params(int *nbreaks, double *breaks, int n, const double *data_params);
// A new knot array (freed by the caller; null when storage runs out) of the
// breaks with the given end and interior multiplicities.
void make_knots_from_breaks(int nbreaks, const double *breaks, int end_mult, int interior_mult, int *nknots,
                            double **knots);
// Least squares with the end points interpolated. -1 when a parameter lies
// outside the knots or the system is singular.
int fit_bspline_least_squares(int n, const double *points, const double *params, int degree, int dim,
                              int nknots, const double *knots, int m, double *control);
// End points and end derivatives (with respect to 0 .. 1) fixed. -1 when
// m < 4, n < m or the system is singular.
int fit_bezier_with_end_tangents(const double *points, int n, const double *params, const double *d0,
                                 const double *d1, int dim, int m, double *control);
// The two fits above on a normal matrix and power tables prepared by
// bezier_normal_matrix (ends) or bezier_normal_matrix_tangents (tangents)
// for the order and the parameters, so that fits of many sample sets on one
// parameter set build them once; nothing is allocated below order 22.
// factors, when given and prepared for the same matrix (prepare_fit_factors),
// replace the elimination of the normal matrix, which is the same for every
// sample set, by its recorded steps: the control points come out bit for bit
// as without them.
struct Fit_factors;
int fit_bezier_ends_premat(const double *points, int n, const double *params, int dim, int m, const double *matrix,
                           const double *T, const double *S, double *control, const Fit_factors *factors = nullptr);
int fit_bezier_end_tangents_premat(const double *points, int n, const double *params, const double *d0,
                                   const double *d1, int dim, int m, const double *matrix, const double *T,
                                   const double *S, double *control, const Fit_factors *factors = nullptr);
// The elimination of a premat fit's normal matrix done once, as
// solve_linear_system does it (no row exchanges), with its multipliers,
// pivots and the reduced matrix kept, and the products T S of the right-hand
// sides. plain is false where that elimination would fail or rescue a small
// pivot (a step that depends on the right-hand side): the fits then solve
// in full. Sample counts and orders up to FIT_FACTOR_MAX; a fit with
// factors takes up to FIT_FACTOR_MAX_DIM coordinates through them.
constexpr int FIT_FACTOR_MAX = 15;
// The most coordinates a factored fit takes: fits of many sample sets on
// one parameter set solved together, their coordinates side by side.
constexpr int FIT_FACTOR_MAX_DIM = 3 * FIT_FACTOR_MAX;
struct Fit_factors {
    bool plain = false;
    int n = 0, m = 0, first = 0, last = 0;
    double ts[FIT_FACTOR_MAX * FIT_FACTOR_MAX];    // row r, sample l: T S
    double rows[FIT_FACTOR_MAX * FIT_FACTOR_MAX];  // the normal matrix (k x m)
    double multiplier[FIT_FACTOR_MAX * FIT_FACTOR_MAX];  // step i, row r
    double pivot[FIT_FACTOR_MAX];
    double reduced[FIT_FACTOR_MAX * FIT_FACTOR_MAX];  // k x k after elimination
};
// For the ends fit (tangents false: free points 1 .. m - 2) or the tangents
// fit (2 .. m - 3) of m points on n samples, from the matrix and tables of
// bezier_normal_matrix(_tangents).
void prepare_fit_factors(int n, int m, bool tangents, const double *matrix, const double *T, const double *S,
                         Fit_factors *factors);
// One Newton step of a sample's parameter towards its foot on the Bezier of
// the degree: ((S - C(t)) . C'(t)) / |C'(t)|^2 over the first min(dim, 3)
// coordinates (0 where the derivative vanishes); *dist2 gets |S - C(t)|^2.
double bezier_param_step(const double *control, int degree, int dim, const double *sample, double t, double *dist2);
// The largest distance of a sample from the Bezier at its parameter. 0.
int bezier_fit_error(const double *points, int n, const double *params, int dim, int m, const double *control,
                     double *distance);
// Normal equations of the interior control points (rows 1 .. m - 2, or
// 2 .. m - 3 for the tangent variant, m columns each) and the power tables
// T(k, l) = t_l^k, S(k, l) = (1 - t_l)^k (m x n each).
void bezier_normal_matrix(int n, const double *params, int m, double *matrix, double *T, double *S);
void bezier_normal_matrix_tangents(int n, const double *params, int m, double *matrix, double *T, double *S);
// Gaussian elimination without row exchanges on the augmented n x (n + 1)
// matrix (overwritten). -1 on a vanishing pivot.
int solve_linear_system(double *matrix, int n, double *solution);
// Point then first derivative (2 dim doubles) of a Bezier of the degree.
void eval_bezier_deriv(const double *control, int degree, int dim, double t, double *out);
// Power coefficients ((degree + 1) x dim, coefficient of t^i first).
void bezier_to_power_basis(const double *control, int degree, int dim, double *out);
// Parameters of 3D points along the line from the first to the last, the
// index of the farthest interior point; 1 when every point lies within tol
// of the line, 0 when not, -1 when the chord is shorter than tol.
int chord_params_of_points(const double *points, int n, double tol, double *origin, double *direction,
                           double *params, int *index);
// The midpoint of two surfaces' points at their (u,v), when they lie within
// tol of each other; -1 otherwise or when an evaluation fails.
int common_surface_point(Gco_data *gco_data, int surface_a, int surface_b, const double *uv_a, const double *uv_b,
                         double tol, double *point);

// ---- conics to polynomial B-splines -------------------------------------------------------------------------------
// The conic in equal segments, each a Bezier with the conic's end points and
// end derivatives, joined C1 into a new NURBS pcurve of the conic's
// parameterisation (origin at its start point). The degree rises from 3 to
// at most 9 until 16 samples per segment lie within tol. -1 (*pcurve
// untouched) for another conic kind, a failing fit, or a conic that needs
// more than 5 segments.
int conic_to_poly_pcurve_tol(Gco_conic *conic, double tol, Gco_pcurve **pcurve);
// The same construction at the given degree (3 .. 19). -1 for another kind,
// a degree outside that range, a failing fit, or a conic that needs more
// segments or samples than the routine holds (9 segments, 133 samples).
int conic_to_poly_pcurve_order(Gco_conic *conic, int degree, Gco_pcurve **pcurve);
