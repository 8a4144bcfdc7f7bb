// Where two curves meet: the close-approach search between segment trees
// (records of crossing and of parallel strings, ranges of interest, the box
// and tangent-plane rejections, subdivision), and the refinement of a
// crossing onto lines, strings, conics and pcurves.
#include "gco/gco.h"
#include "geometry/curve_query.h"
#include "geometry/curves.h"
#include "brep/segment_tree.h"
#include "tests/support/curve_builders.h"
#include "tests/support/segment_tree_builders.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A string runs from 0 to 1 over its whole length, so this range takes in all of it. The pcurves
// below have ranges of their own.
const double FULL[2] = {0.0, 1.0};

// Frees the tree at the end of the scope. Copying is ruled out because two owners would free the
// same tree twice. The tests declare these after the owners of the curves, so the trees are
// destroyed first.
struct Tree_owner {
    Curve_segment_tree *t;
    explicit Tree_owner(Curve_segment_tree *tree) : t(tree) {}
    ~Tree_owner() { free_curve_segment_tree(t); }
    Tree_owner(const Tree_owner &) = delete;
    Tree_owner &operator=(const Tree_owner &) = delete;
};

// Both points lie in the plane z = 0. The caller owns the result and hands it to a String_owner.
Gco_string *line_string(double x0, double y0, double x1, double y1)
{
    const double pts[6] = {x0, y0, 0, x1, y1, 0};
    return create_string(GCO_STRING_ARRAY, 2, pts, GCO_STRING_END);
}

// x equal to the parameter from 0 to 3 along the x axis.
Gco_pcurve *straight_cubic()
{
    // Each pole is x, y, z and a weight of 1. The x values are the means of three successive
    // knots, for example (0 + 0 + 1) / 3 = 1/3 and (1 + 2 + 3) / 3 = 2. This spacing is what makes
    // x equal to the parameter, so changing a knot means moving the poles too.
    const double poles[24] = {0, 0, 0, 1, 1.0 / 3, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1, 8.0 / 3, 0, 0, 1, 3, 0, 0, 1};
    const double knots[8] = {0, 0, 0, 1, 2, 3, 3, 3};
    const double ext[2] = {0, 0};
    return create_pcurve(GCO_CREATE_PCURVE_N, 3, 6, poles, knots, ORIGIN, 0, ext, 0, 0, 0, 0, 0);
}

// ---- segment trees ---------------------------------------------------------------------------------------

TEST(SegmentTreeSearch, CrossingStringsMeetAtTheCrossing)
{
    String_owner a(line_string(0, 0, 4, 0)), b(line_string(1, -2, 1, 2));
    Tree_owner ta(make_string_segment_tree(a.s)), tb(make_string_segment_tree(b.s));
    ASSERT_TRUE(ta.t && tb.t);
    intersect_segment_trees(ta.t, tb.t, FULL, FULL, 0.01);
    bool crossing = false;
    for (const Segment_intersection *r : collect_segment_records(ta.t)) {
        EXPECT_EQ(r->reported, -1);
        // Records of other kinds may stand beside the crossing, so they are passed over. The flag
        // then keeps the test from passing on an empty list.
        if (r->kind != 1) continue;
        crossing = true;
        // The strings meet at (1, 0): 1 of 4 units along the first gives 0.25, and 2 of 4 along
        // the second gives 0.5. The own values belong to the tree the records are collected from.
        EXPECT_NEAR(r->param_own, 0.25, 1e-6);
        EXPECT_NEAR(r->param_other, 0.5, 1e-6);
        EXPECT_NEAR(r->point_own[0], 1.0, 1e-6);
        EXPECT_NEAR(r->point_other[1], 0.0, 1e-6);
        // The bound is far below the search tolerance of 0.01, so a mere close approach does not
        // pass for a crossing.
        EXPECT_LT(r->distance, 1e-8);
    }
    EXPECT_TRUE(crossing);
    // The top piece was subdivided once into five.
    ASSERT_NE(ta.t->segments[0].sub, nullptr);
    EXPECT_EQ(ta.t->segments[0].sub->count, 5);
    EXPECT_EQ(ta.t->segments[0].sub->segments[0].level, 2);
    EXPECT_EQ(ta.t->segments[0].sub->segments[0].sub, nullptr);
}

TEST(SegmentTreeSearch, ParallelStringsWithinAndBeyondTheTolerance)
{
    // The second string runs 0.5 above the middle half of the first. That is within the tolerance
    // of 1.0 and beyond the one of 0.1. At least one record is asked for, without fixing how many.
    String_owner a(line_string(0, 0, 4, 0)), b(line_string(1, 0.5, 3, 0.5));
    {
        Tree_owner ta(make_string_segment_tree(a.s)), tb(make_string_segment_tree(b.s));
        intersect_segment_trees(ta.t, tb.t, FULL, FULL, 1.0);
        int close = 0;
        for (const Segment_intersection *r : collect_segment_records(ta.t))
            if (r->kind == 2) {
                ++close;
                EXPECT_NEAR(r->distance, 0.5, 1e-12);
                EXPECT_NEAR(r->point_other[1], 0.5, 1e-12);
            }
        EXPECT_GE(close, 1);
    }
    // Records stay in the trees, so the second tolerance gets new trees that start empty.
    Tree_owner ta(make_string_segment_tree(a.s)), tb(make_string_segment_tree(b.s));
    intersect_segment_trees(ta.t, tb.t, FULL, FULL, 0.1);
    EXPECT_TRUE(collect_segment_records(ta.t).empty());
    EXPECT_TRUE(collect_segment_records(tb.t).empty());
}

TEST(SegmentTreeSearch, ApproachOutsideTheRangesOfInterestLeavesNoRecord)
{
    String_owner a(line_string(0, 0, 4, 0)), b(line_string(1, -2, 1, 2));
    Tree_owner ta(make_string_segment_tree(a.s)), tb(make_string_segment_tree(b.s));
    // The crossing lies at 0.25 on the first string, just before this range. Only records of kind
    // 1 are ruled out here.
    const double later[2] = {0.3, 1.0};
    intersect_segment_trees(ta.t, tb.t, later, FULL, 0.01);
    for (const Segment_intersection *r : collect_segment_records(ta.t)) EXPECT_NE(r->kind, 1);
    // The crossing lies at 0.5 on the second string. From 0.6 on that string is at least 0.4 away
    // from the first, so no record of any kind is left.
    const double other_part[2] = {0.6, 1.0};
    Tree_owner tc(make_string_segment_tree(a.s)), td(make_string_segment_tree(b.s));
    intersect_segment_trees(tc.t, td.t, FULL, other_part, 0.01);
    EXPECT_TRUE(collect_segment_records(tc.t).empty());
}

TEST(SegmentTreeSearch, RejectionTests)
{
    String_owner a(line_string(0, 0, 1, 0)), ahead(line_string(5, 0, 6, 0)), across(line_string(0.5, -1, 0.5, 1));
    Tree_owner ta(make_string_segment_tree(a.s)), tf(make_string_segment_tree(ahead.s)),
        tx(make_string_segment_tree(across.s));
    // Collinear pieces one after the other cannot meet; crossing ones can.
    EXPECT_EQ(segments_may_meet(ta.t, 0, tf.t, 0), 0);
    EXPECT_EQ(segments_may_meet(ta.t, 0, tx.t, 0), 1);
    // Boxes 4 apart overlap only with a tolerance of 4 or more.
    EXPECT_EQ(segment_boxes_overlap(&ta.t->segments[0], &tf.t->segments[0], FULL, FULL, 3.9), 0);
    // Overlap is answered with -1 here, while segments_may_meet answers 1, so a caller should
    // compare with 0.
    EXPECT_EQ(segment_boxes_overlap(&ta.t->segments[0], &tf.t->segments[0], FULL, FULL, 4.1), -1);
    // These boxes do overlap, but the range starts past the piece's own end at 1.0, and that alone
    // rejects the pair.
    const double beyond[2] = {1.5, 2.0};
    EXPECT_EQ(segment_boxes_overlap(&ta.t->segments[0], &tx.t->segments[0], beyond, FULL, 1.0), 0);
    // A piece that holds a record is not searched again.
    intersect_segment_trees(ta.t, tx.t, FULL, FULL, 0.01);
    const size_t records = collect_segment_records(ta.t).size();
    intersect_segment_trees(ta.t, tx.t, FULL, FULL, 0.01);
    EXPECT_EQ(collect_segment_records(ta.t).size(), records);
}

TEST(SegmentTreeSearch, SubdividesPcurvePiecesOnce)
{
    Pcurve_owner pc(straight_cubic());
    // The three pieces share the range 0 to 3 evenly, so piece 1 covers the parameters 1 to 2.
    Tree_owner t(make_pcurve_segment_tree(pc.p, 3));
    ASSERT_TRUE(t.t);
    ASSERT_EQ(subdivide_curve_segment(t.t, 1), 0);
    const Curve_segment &s = t.t->segments[1];
    ASSERT_NE(s.sub, nullptr);
    EXPECT_GE(s.span, 0);
    const Curve_segment_tree *sub = s.sub;
    EXPECT_EQ(sub->count, 5);
    // The outer ends are compared exactly: they are those of the divided piece, which leaves no
    // gap towards its neighbours.
    EXPECT_EQ(sub->segments[0].t0, 1.0);
    EXPECT_EQ(sub->segments[4].t1, 2.0);
    // Five equal parts of 1 to 2 are 0.2 long, so the third starts at 1 + 2 x 0.2 = 1.4, and x
    // equals the parameter.
    EXPECT_NEAR(sub->segments[2].P0[0], 1.4, 1e-12);
    EXPECT_NEAR(s.box_min[0], 1.0, 1e-12);
    EXPECT_NEAR(s.box_max[0], 2.0, 1e-12);
    EXPECT_EQ(subdivide_curve_segment(t.t, 1), 0);
    // A second call succeeds but keeps the subtree already there, so pointers into it stay valid.
    EXPECT_EQ(t.t->segments[1].sub, sub);
}

TEST(SegmentTreeSearch, PcurveAgainstString)
{
    Pcurve_owner pc(straight_cubic());
    String_owner b(line_string(2, -1, 2, 1));
    Tree_owner ta(make_pcurve_segment_tree(pc.p, 3)), tb(make_string_segment_tree(b.s));
    // The range is given in the pcurve's own parameter. The crossing at 2.0 falls on the joint of
    // two pieces, and the test asks for at least one record of it, not exactly one.
    const double ra[2] = {0, 3};
    intersect_segment_trees(ta.t, tb.t, ra, FULL, 0.01);
    bool crossing = false;
    for (const Segment_intersection *r : collect_segment_records(ta.t))
        if (r->kind == 1) {
            crossing = true;
            EXPECT_NEAR(r->param_own, 2.0, 1e-6);
            EXPECT_NEAR(r->param_other, 0.5, 1e-6);
        }
    EXPECT_TRUE(crossing);
}

TEST(SegmentTreeSearch, CurvedCrossingAtEveryTolerance)
{
    // The circle of radius 2 crosses the line x = 1 at 60 degrees.
    Conic_owner circle(make_test_conic('a', ORIGIN, 0, 2.0, 0, 0, PI, IDENTITY));
    Gco_pcurve *pc = nullptr;
    ASSERT_EQ(conic_to_pcurve(circle.c, &pc), 0);
    Pcurve_owner own(pc);
    String_owner b(line_string(1, 0, 1, 3));
    // The result must be good to 1e-7 at both tolerances: the tolerance decides what counts as
    // close, not how exact the crossing is.
    for (double tol : {1e-3, 1e-6}) {
        Tree_owner ta(make_pcurve_segment_tree(pc, 5)), tb(make_string_segment_tree(b.s));
        const double ra[2] = {0, PI};
        intersect_segment_trees(ta.t, tb.t, ra, FULL, tol);
        int crossings = 0;
        for (const Segment_intersection *r : collect_segment_records(ta.t))
            if (r->kind == 1) {
                ++crossings;
                EXPECT_NEAR(r->point_own[0], 1.0, 1e-7) << tol;
                EXPECT_NEAR(r->point_own[1], std::sqrt(3.0), 1e-7) << tol;
                // The line runs from y = 0 to y = 3, so the height of sqrt(3) is divided by 3,
                // about 0.577. The parameter on the pcurve is not compared, as a rational arc need
                // not run evenly with the angle.
                EXPECT_NEAR(r->param_other, std::sqrt(3.0) / 3, 1e-7) << tol;
            }
        // Exactly one is allowed, so neighbouring pieces must not report the same crossing twice.
        EXPECT_EQ(crossings, 1) << tol;
    }
}

// ---- refinement of a crossing ------------------------------------------------------------------------------

TEST(CrossingRefinement, OntoEveryCurveType)
{
    Pcurve_owner a(straight_cubic());
    String_owner line(line_string(2, -1, 2, 1));
    // The arc runs from -PI / 2 to PI / 2, which puts the common point (2, 0) in its middle and
    // not at an end.
    Conic_owner circle(make_test_conic('a', ORIGIN, 0, 2.0, 0, -PI / 2, PI / 2, IDENTITY));
    Gco_pcurve *circle_pc = nullptr;
    ASSERT_EQ(conic_to_pcurve(circle.c, &circle_pc), 0);
    Pcurve_owner cp(circle_pc);
    // The type must match what the untyped pointer refers to. The curves still belong to their
    // owners above.
    struct Case {
        const char *what;
        void *curve;
        int type;
    };
    const Case cases[] = {{"string line", line.s, GCO_STRING}, {"conic", circle.c, GCO_CONIC},
                          {"pcurve", cp.p, GCO_PCURVE}};
    for (const Case &c : cases) {
        // X is the starting guess on the way in and the crossing on the way out, so each case sets
        // it anew. This guess lies on none of the curves.
        double X[3] = {1.8, 0.3, 0};
        double ta = -1;
        ASSERT_EQ(intersect_curve_with_curve(a.p, GCO_PCURVE, c.curve, c.type, X, 1e-6, &ta), 0) << c.what;
        EXPECT_NEAR(X[0], 2.0, 1e-5) << c.what;
        EXPECT_NEAR(X[1], 0.0, 1e-5) << c.what;
        EXPECT_NEAR(ta, 2.0, 1e-5) << c.what;
    }
    double X[3] = {1, 1, 0}, ta;
    // A type that is no curve is refused with -1.
    EXPECT_EQ(intersect_curve_with_curve(a.p, GCO_PCURVE, a.p, GCO_POINT, X, 1e-6, &ta), -1);
}

TEST(CrossingRefinement, LineCases)
{
    Pcurve_owner a(straight_cubic());
    const double L0[3] = {0, 1, 0}, along[3] = {1, 0, 0}, up[3] = {0, 1, 0};
    double X[3] = {1, 0.5, 0}, ta;
    // A tangent parallel to the line never meets it.
    EXPECT_EQ(intersect_curve_with_line(a.p, GCO_PCURVE, L0, along, X, 1e-6, &ta), -1);
    // A start point on both curves stands at once.
    const double foot[3] = {1.5, -3, 0};
    // The start lies on the pcurve and on the upright line through x = 1.5, so X comes back
    // unchanged and can be compared exactly. foot is just some point of that line, 3 below the
    // crossing.
    double Y[3] = {1.5, 0, 0};
    ASSERT_EQ(intersect_curve_with_line(a.p, GCO_PCURVE, foot, up, Y, 1e-6, &ta), 0);
    EXPECT_EQ(Y[0], 1.5);
    EXPECT_NEAR(ta, 1.5, 1e-9);
    // A string of three points is no line.
    const double three[9] = {2, -1, 0, 2, 0, 0, 2, 1, 0};
    // The three points are collinear and follow the line x = 2 that worked above from the same
    // start, so it is the number of points that is refused and not the shape.
    String_owner s(create_string(GCO_STRING_ARRAY, 3, three, GCO_STRING_END));
    double Z[3] = {1.8, 0.3, 0};
    EXPECT_EQ(intersect_curve_with_string_line(a.p, GCO_PCURVE, s.s, Z, 1e-6, &ta), -1);
}

}  // namespace
