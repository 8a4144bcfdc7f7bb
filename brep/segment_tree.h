// Segment trees of curves: a curve (conic, string or pcurve) cut into
// pieces, each with its end points, end tangents and a bounding box that
// holds the cubic Hermite piece, subdivided on demand into a child tree,
// and the close-approach record that a search between two trees leaves on
// a piece. The face self-intersection test runs such searches pairwise over
// a face's edges and records what it finds on the face; where two curves
// meet or come close is found by searching their trees.
#pragma once

struct Gco_data;
struct Gco_conic;
struct Gco_string;
struct Gco_pcurve;
struct Segment_intersection;
struct Curve_segment_tree;

// One piece of a curve.
struct Curve_segment {
    int level;                  // 1 in a curve's own tree, 2 in a child tree
    double t0, t1;              // parameter range on the curve
    int span;                   // knot span hint for pcurves, -1 when unknown
    double P0[3], D0[3];        // point and first derivative at t0
    double P1[3], D1[3];        // point and first derivative at t1
    double box_min[3], box_max[3];
    Curve_segment_tree *sub;    // child tree once subdivided; owned
    Segment_intersection *hit;  // the close approach found for this piece; owned
};

struct Curve_segment_tree {
    void *curve;                // the curve data (Gco_conic, Gco_string, Gco_pcurve); not owned
    int type;                   // its GCO type: 2, 3 or 6
    int count;
    Curve_segment *segments;    // count pieces in increasing parameter; owned
};

// "Own" is the curve of the tree that holds the piece, "other" the curve it
// was searched against.
struct Segment_intersection {
    int kind;                   // 1 the curves meet, 2 within the tolerance, 3 at a shared vertex, not reported
    double point_own[3];
    double point_other[3];
    double distance;
    int reported;               // -1 until the consumer records the other curve's id here
    double param_own;
    double param_other;
};

// 0 with a new tree in *tree, or -1 (no tree) for another type, a failed
// allocation or a failed build.
int build_curve_segment_tree(void *curve, int type, Curve_segment_tree **tree);
// Frees the tree with every child tree and record; the pointer is not
// touched by the caller afterwards. 0.
int free_curve_segment_tree(Curve_segment_tree *tree);
// Searches every piece of a that holds no record against the whole of b
// within the parameter ranges (two doubles each). The last piece's result,
// 0 when no piece was searched.
int intersect_segment_trees(Curve_segment_tree *a, Curve_segment_tree *b, const double *range_a,
                            const double *range_b, double tol);
// Tests every pair of the face's edges (those with a positive id, loops
// concatenated; trees holds one tree per such edge in that order, not one
// per slot of the face, as both callers build them) and
// records crossings and narrow places on the face. The result of the last
// recording, 0 when no pair was recorded.
int check_face_self_intersect(Gco_data *gco_data, int face_id, Curve_segment_tree **trees, double tol);

// ---- proximity and intersection of curves ------------------------------------------------------------------
// Searches piece segment of tree a against tree b within the ranges of
// interest (two doubles each) and leaves at most one Segment_intersection
// on the piece or, through the recursion, on a sub-piece (of either tree).
// 0 at once when the piece holds a record; -1 when a subdivision fails;
// else the box test of the last pair (-1 overlap, 0 none).
int intersect_segment_with_tree(Curve_segment_tree *a, int segment, Curve_segment_tree *b, const double *range_a,
                                const double *range_b, double tol);
// -1 (true) when neither box lies beyond the other by more than tol on any
// axis and both pieces meet their ranges; 0 otherwise.
int segment_boxes_overlap(const Curve_segment *a, const Curve_segment *b, const double *range_a,
                          const double *range_b, double tol);
// The piece's child tree of 5 equal parameter steps, made once. 0, or -1
// (no child tree) when an evaluation or allocation fails.
int subdivide_curve_segment(Curve_segment_tree *tree, int segment);
// 0 when the tangent planes at the ends show that the two pieces cannot
// meet, 1 otherwise.
int segments_may_meet(const Curve_segment_tree *a, int segment_a, const Curve_segment_tree *b, int segment_b);
// Closest approach of two leaf pieces within the ranges; *kind 0 nothing,
// 1 the curves meet, 2 within tol, 3 the piece's end lies within tol of b.
// 0, or -1 when an evaluation or projection fails.
int find_segment_pair_approach(Curve_segment_tree *a, int segment_a, Curve_segment_tree *b, int segment_b,
                               const double *range_a, const double *range_b, double tol, double *param_a,
                               double *param_b, double *point_a, double *point_b, double *distance, int *kind);
// From *point (near the crossing), alternately projects onto curve b and
// meets b's tangent line with curve a until the point settles within tol:
// *point the crossing, *param_a its parameter on a. By b's type: 2
// intersect_curve_with_conic, 3 intersect_curve_with_string_line, 6
// intersect_curve_with_pcurve; -1 for another type. On failure *point holds
// the last point reached.
int intersect_curve_with_curve(void *curve_a, int type_a, void *curve_b, int type_b, double *point, double tol,
                               double *param_a);
int intersect_curve_with_conic(void *curve_a, int type_a, Gco_conic *conic, double *point, double tol,
                               double *param_a);
int intersect_curve_with_pcurve(void *curve_a, int type_a, Gco_pcurve *pcurve, double *point, double tol,
                                double *param_a);
// b must be one section of two points (-1 otherwise).
int intersect_curve_with_string_line(void *curve_a, int type_a, Gco_string *string, double *point, double tol,
                                     double *param_a);
// The point of curve a on the line through line_point along direction
// reached by tangent steps; 0 within tol, -1 when the tangent runs parallel
// to the line, a step fails or 10 steps do not reach it.
int intersect_curve_with_line(void *curve_a, int type_a, const double *line_point, const double *direction,
                              double *point, double tol, double *param_a);
