// Curve questions asked of a curve entity by its gco id, whatever its type
// (conic 2, string 3, pcurve 6, composite curve 44), and the operations that
// change or interrogate a single pcurve in place: range, end points, length,
// signed area, closure, end-point moves, the trim made explicit, removal of
// straight joints, reversal with its evaluation cache, the cache itself and
// the straight (u,v) line.
//
// Parameters of the dispatchers: conics their angle (start .. end angle),
// strings a segment index plus a fraction on the first section (reported
// range 0 .. 1, the normalised one), pcurves their knot parameter (the trim
// extents when trimmed, else the knot range), composite curves a member
// index plus a fraction. A normalise flag of 1 makes parameters fractions
// 0 .. 1 of the range.
#pragma once

struct Gco_data;
struct Gco_pcurve;
struct Gco_generator;

// ---- dispatchers by the record's entity type -----------------------------------------------
// 3 (points) or 6 (point, first derivative) doubles per parameter. 0, or -1
// for a record without header or data, another type or a failed evaluation.
int eval_curve_points(Gco_data *gco_data, int id, int n, const double *params, int normalise,
                      double *out);
int eval_curve_derivs(Gco_data *gco_data, int id, int n, const double *params, int normalise,
                      double *out);
// Start and end parameter. 0, or -1 after an error message for a type
// without a range of its own.
int get_curve_extents(Gco_data *gco_data, int id, double *start, double *end);
// Closure of the record's curve and its range. 0, or -1 after an error
// message for another type.
int check_curve_closed(Gco_data *record, int *closed, double *range);
// 0, or -1 for another type or a failed measurement.
int get_curve_length(Gco_data *gco_data, int id, double *length);
// 1 when the edge (its vertices and three inner points of its curve) is
// shorter than length, 0 when not, -1 when it cannot be measured.
int is_short_edge(Gco_data *gco_data, int edge_id, double length);

// Composite curves: x = parameter (times the member count when
// normalised); the member named by its integer part (the last, at fraction
// 1, beyond it) is evaluated at its normalised fraction, 1 - fraction for a
// reversed member. Derivatives are the member's own. 0, or -1 for a
// composite without members or a failing member (earlier outputs stay).
int eval_comp_crv_points(Gco_data *gco_data, int id, int n, const double *params, int normalise,
                         double *out);
int eval_comp_crv_derivs(Gco_data *gco_data, int id, int n, const double *params, int normalise,
                         double *out);
// A generator's curve (conic, string or pcurve); the curve's own result, or
// -1 for another generator type.
int eval_generator_points(Gco_generator *generator, int n, const double *params, int normalise,
                          double *out);

// ---- curve operations on records of one gco_data array --------------------------------------------------
// Each split gives the free record target a copy of the source's data,
// header, relations and attributes and its he_id; the source keeps the first
// part of the curve, the target the second. The target's old content is
// overwritten, not freed.
int split_string_entity(Gco_data *gco_data, int source, int target, double t);
int split_pcurve_entity(Gco_data *gco_data, int source, int target, double t);
int split_conic_entity(Gco_data *gco_data, int source, int target, double t);
// Reverses a conic, string or pcurve record in place; other types stay.
void reverse_curve(Gco_data *record);
// Start x, y, z then end x, y, z of a conic, string, pcurve or composite
// curve into out. 0, or -1 (out untouched for other types).
int get_curve_end_points(Gco_data *gco_data, int id, double *out);
// Start then end point of the composite curve at index into out (6 doubles),
// each member's ends taken in its stored direction. 0, or -1 when it has no
// members or an end point cannot be had.
int get_comp_crv_end_points(Gco_data *gco_data, int index, double *out);

// ---- pcurve range, end points and measures -------------------------------------------------
// The extents when the trim flag is set, else the first and last stored
// knot (0 .. npoints - degree for a curve without knots). 0, or -1 for a
// malformed curve (both written 0).
int get_pcurve_extents(const Gco_pcurve *pcurve, double *start, double *end);
// Start x, y, z then end x, y, z: a trimmed NURBS evaluated at its extents,
// any other curve its first and last control point plus the origin. 0, or
// -1 for an unknown kind or a failed evaluation.
int get_pcurve_end_points(Gco_pcurve *pcurve, double *out);
// Sum over the knot spans, each in degree + 1 steps, of the tangent-corrected
// chords. 0, or -1 when the curve cannot be evaluated.
int get_pcurve_length(Gco_pcurve *pcurve, double *length);
// Twice the signed area under the curve in the xy plane, without a closing
// segment, from 3 npoints + 2 samples (500 from 167 points on): direction 2
// sums (y_i - y_i-1)(x_i-1 + x_i), any other (x_i - x_i-1)(y_i-1 + y_i).
// 0, or -1 when evaluation fails.
int pcurve_signed_area_dir(Gco_pcurve *pcurve, int direction, double *sum);
// closed 1 when the curve returns to its start: trimmed curves by points at
// normalised 0, 0.5 and 1, others by control points, with a tolerance of
// 0.001 shrinking tenfold at most four times; range = the extents. 0.
int check_pcurve_closed(Gco_pcurve *pcurve, int *closed, double *range);

// ---- pcurve changes --------------------------------------------------------------------------
// Moves the first (end 0) or last (end 1) control point to point (minus the
// origin), the weight kept, and updates that end's sample of the evaluation
// cache (the cache is dropped when that evaluation fails). 0; -1 for
// another end code or a malformed curve.
int set_pcurve_end_point(Gco_pcurve *pcurve, const double *point, int end);
// Cuts a pcurve whose trim flag is set so that its knot range equals its
// extents, as a NURBS whose first knot is 0, and clears the flag. 0, or -1
// after its error messages; a failure leaves the control points, knots and
// extents as they were (kind 'n', the cache dropped, the flag still set).
int trim_pcurve(Gco_pcurve **pcurve);
// Removes the interior full-multiplicity knots of a NURBS of degree above 1
// whose joint control point lies on the line of its neighbours within
// tolerance, rescaling the later knots so that the curve stays C1. 0.
int remove_pcurve_joint_knots(Gco_pcurve *pcurve, double tolerance);
// Reverses the pcurve's direction in place, its evaluation cache with it.
void reverse_pcurve(Gco_pcurve **pcurve);
// The degree-1 pcurve from (x1, y1, 0) to (x2, y2, 0) on knots 0, 1, written
// to *pcurve and returned (null when creation failed).
Gco_pcurve *create_uv_line_pcurve(double x1, double y1, double x2, double y2, Gco_pcurve **pcurve);

// ---- evaluation cache -------------------------------------------------------------------------
// Builds the pcurve's segment data (replacing any): breakpoints at the
// distinct knots (a full-multiplicity interior knot sampled just either side
// of it) with their knot spans, and samples (point with origin, first
// derivative) at the breakpoints and at subdivisions of the spans where the
// curve turns, is rational or has few spans. 0, or -1 with no cache.
int make_pcurve_segment_data(Gco_pcurve *pcurve);

