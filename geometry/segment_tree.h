// Segment trees of curves: a curve (conic, string or pcurve) cut into
// pieces, each with its end points, end tangents and a bounding box that
// holds the cubic Hermite piece, subdivided on demand into a child tree,
// and the close-approach record that a search between two trees leaves on
// a piece. The face self-intersection test runs such searches pairwise over
// a face's edges and records what it finds on the face.
#pragma once

struct Gco_data;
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
// concatenated; trees holds one tree per such edge in that order) and
// records crossings and narrow places on the face. The result of the last
// recording, 0 when no pair was recorded.
int check_face_self_intersect(Gco_data *gco_data, int face_id, Curve_segment_tree **trees, double tol);
