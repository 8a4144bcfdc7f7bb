// B-rep analysis services that the kernel's segment trees and iso curves
// call: the per-type builders of a curve's segment tree, the comparison of
// two edges at a shared vertex, the recording of crossings and narrow
// places as face attributes, and the recognition of a straight pcurve.
#pragma once

struct Gco_data;
struct Gco_conic;
struct Gco_string;
struct Gco_pcurve;
struct Curve_segment_tree;

// Fill a tree node that the caller allocated (curve and type set): one
// level-1 piece per radian of a conic, per leg of a string's first section,
// per sample interval of a pcurve's evaluation cache. 0, or -1.
int build_conic_segments(Gco_conic *conic, Curve_segment_tree *tree);
int build_string_segments(Gco_string *string, Curve_segment_tree *tree);
int build_pcurve_segments(Gco_pcurve *pcurve, Curve_segment_tree *tree);
// Pieces of at least two sample intervals, about eight per millimetre of the
// curve, for pcurves of more than 200 cache samples. 0, or -1.
int build_coarse_pcurve_segments(Gco_pcurve *pcurve, Curve_segment_tree *tree);

// Where two curves that share a vertex part (ends: 1 start, -1 end):
// *state 2 with a parameter on each, 3 when they run together, 0 or 1 no
// answer. 0, or -1 when nothing can be decided.
int segment_end_angle(Curve_segment_tree *a, Curve_segment_tree *b, int end_a, int end_b, double tol,
                      double *range_a, double *range_b, double *param_a, double *param_b, int *state);

// The parting parameters of two curves that leave their shared vertex in
// directions under 90 degrees apart (end 1 start, -1 end). 0 when *code is
// to be used, -1 otherwise.
int find_line_separation(Curve_segment_tree *a, Curve_segment_tree *b, int end_a, double tol, const double *range_b,
                         double *param_a, double *param_b, int *code);
int find_curve_separation(Curve_segment_tree *a, Curve_segment_tree *b, int end_a, double tol, const double *range_b,
                          double *param_a, double *param_b, int *code);
// Where the end tangent lines of two curves that leave a vertex far apart
// cross near both curves. 0, or -1 when a projection fails.
int find_tangent_crossing_near_curves(const double *point_a, const double *tangent_a, const double *point_b,
                                      const double *tangent_b, double tol, Curve_segment_tree *a,
                                      Curve_segment_tree *b, double *param_a, double *param_b, int *code);

// Records tree a's intersection records against curve b on the face as
// "FACE_SELF_INTERSECT" (5030) and "FACE_MIN_WIDTH" (5035) attributes; the
// four flags tell which ends the two edges share. 0.
int check_face_segment_self_intersection(Curve_segment_tree *a, int a_start_shared, int b_start_shared,
                                         int a_end_shared, int b_end_shared, const double *range_a,
                                         const double *range_b, Gco_data *gco_data, int face_id, int curve_a,
                                         int curve_b, double tol);

// A new two-point string in *line when every control point of the pcurve
// lies within tol of the chord between its first and last. 0, or -1.
int simplify_pcurve_to_line(Gco_pcurve *pcurve, double tol, Gco_string **line);
