// Bezier segments of B-spline uv curves, the de Casteljau split and the
// snapping of split points onto seam and limit lines, against values worked
// out by hand and against evaluation of the original curve.
#include "geometry/bezier_split.h"

#include "geometry/bspline.h"
#include "gco/freeform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace bezier_split_tests {

// Point of a polynomial Bezier (3 doubles per point) at t by de Casteljau.
void bezier_point(const double *pts, int degree, double t, double *out)
{
    std::vector<double> w(pts, pts + 3 * (degree + 1));
    for (int r = 1; r <= degree; ++r)
        for (int i = 0; i <= degree - r; ++i)
            for (int c = 0; c < 3; ++c) w[3 * i + c] = (1 - t) * w[3 * i + c] + t * w[3 * (i + 1) + c];
    for (int c = 0; c < 3; ++c) out[c] = w[c];
}

struct Segments {
    double *points = nullptr, *breaks = nullptr;
    int n = 0, degree = 0;
    ~Segments()
    {
        std::free(points);
        std::free(breaks);
    }
};

TEST(BezierSegments, CubicWithOneInteriorKnotGivesTwoSegmentsThatFollowTheCurve)
{
    const std::vector<double> P = {0, 0, 0, 1, 2, 0, 2, -1, 0, 3, 3, 1, 4, 0, 0};
    const std::vector<double> K = {0, 0, 0, 1, 2, 2, 2};
    Segments s;
    ASSERT_EQ(bspline_to_bezier_segments(P.data(), 5, 3, K.data(), 0, nullptr, 1e-5, &s.points, &s.breaks, &s.n,
                                         &s.degree),
              0);
    ASSERT_EQ(s.n, 2);
    EXPECT_EQ(s.degree, 3);
    EXPECT_DOUBLE_EQ(s.breaks[0], 0.0);
    EXPECT_DOUBLE_EQ(s.breaks[1], 1.0);
    EXPECT_DOUBLE_EQ(s.breaks[2], 2.0);
    // Each segment reproduces the curve over its own knot interval, so the
    // joint (repeated in both blocks) is the curve's point at 1.
    for (int k = 0; k < 2; ++k)
        for (double f : {0.0, 0.3, 0.5, 1.0}) {
            double c[3], b[3];
            ASSERT_EQ(eval_bspline_curve_derivs(P.data(), 5, 3, K.data(), 0, nullptr, 3, 0, k + f, c), 0);
            bezier_point(s.points + 12 * k, 3, f, b);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(b[i], c[i], 1e-12) << "segment " << k << " at " << f;
        }
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(s.points[9 + i], s.points[12 + i]);
}

TEST(BezierSegments, SingleSpanIsItsOwnControlPolygonAndPolylinesKeepEverySpan)
{
    const std::vector<double> P = {0, 0, 0, 1, 2, 0, 2, -1, 0, 3, 3, 1};
    const std::vector<double> K = {0, 0, 0, 1, 1, 1};
    Segments s;
    ASSERT_EQ(bspline_to_bezier_segments(P.data(), 4, 3, K.data(), 0, nullptr, 1e-5, &s.points, &s.breaks, &s.n,
                                         &s.degree),
              0);
    ASSERT_EQ(s.n, 1);
    EXPECT_EQ(s.degree, 3);
    for (int i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(s.points[i], P[i]);

    // Degree 1 stores its end knots once: three spans stay three segments.
    const std::vector<double> L = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const std::vector<double> LK = {0, 1, 2, 3};
    Segments l;
    ASSERT_EQ(bspline_to_bezier_segments(L.data(), 4, 1, LK.data(), 0, nullptr, 1e-5, &l.points, &l.breaks, &l.n,
                                         &l.degree),
              0);
    ASSERT_EQ(l.n, 3);
    EXPECT_DOUBLE_EQ(l.breaks[3], 3.0);
    EXPECT_DOUBLE_EQ(l.points[9], 1.0);   // last segment: (1,1) .. (0,1)
    EXPECT_DOUBLE_EQ(l.points[10], 1.0);
}

TEST(BezierSegments, RationalQuarterCirclesBecomePolynomialsWithinTolerance)
{
    // Two quarter circles of radius 1 joined at (0, 1): degree 2, a double knot at 1.
    const double h = std::sqrt(0.5);
    const std::vector<double> P = {1, 0, 0, 1, 1, 0, 0, 1, 0, -1, 1, 0, -1, 0, 0};
    const std::vector<double> W = {1, h, 1, h, 1};
    const std::vector<double> K = {0, 0, 1, 1, 2, 2};
    Segments s;
    ASSERT_EQ(bspline_to_bezier_segments(P.data(), 5, 2, K.data(), 1, W.data(), 1e-5, &s.points, &s.breaks, &s.n,
                                         &s.degree),
              0);
    ASSERT_EQ(s.n, 2);
    EXPECT_GE(s.degree, 3);
    EXPECT_LE(s.degree, 9);
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i <= 20; ++i) {
            double b[3];
            bezier_point(s.points + 3 * (s.degree + 1) * k, s.degree, i / 20.0, b);
            EXPECT_NEAR(std::hypot(b[0], b[1]), 1.0, 2e-5) << "segment " << k << " sample " << i;
        }
    // The ends are kept exactly.
    EXPECT_NEAR(s.points[0], 1.0, 1e-12);
    EXPECT_NEAR(s.points[3 * s.degree + 1], 1.0, 1e-12);
}

TEST(BezierSegments, EarlierSegmentsAreRefittedToTheDegreeALaterOneNeeded)
{
    // A straight span (a cubic fits it at once) and then a quarter circle
    // about (2, 1), which needs a higher degree: the line is fitted again
    // at that degree, so that every segment has the same one.
    const double h = std::sqrt(0.5);
    const std::vector<double> P = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 3, 1, 0};
    const std::vector<double> W = {1, 1, 1, h, 1};
    const std::vector<double> K = {0, 0, 1, 1, 2, 2};
    Segments s;
    ASSERT_EQ(bspline_to_bezier_segments(P.data(), 5, 2, K.data(), 1, W.data(), 1e-5, &s.points, &s.breaks, &s.n,
                                         &s.degree),
              0);
    ASSERT_EQ(s.n, 2);
    EXPECT_GT(s.degree, 3);
    EXPECT_LE(s.degree, 9);
    for (int i = 0; i <= 20; ++i) {
        double line[3], arc[3];
        bezier_point(s.points, s.degree, i / 20.0, line);
        bezier_point(s.points + 3 * (s.degree + 1), s.degree, i / 20.0, arc);
        EXPECT_NEAR(line[1], 0.0, 1e-9) << i;
        EXPECT_NEAR(line[0], 2.0 * i / 20.0, 1e-9) << i;
        EXPECT_NEAR(std::hypot(arc[0] - 2.0, arc[1] - 1.0), 1.0, 2e-5) << i;
    }
}

TEST(BezierSplit, HalvesShareThePointAndFollowTheSegment)
{
    const double P[12] = {0, 0, 0, 1, 2, 0, 3, 2, 0, 4, 0, 0};
    double L[12], R[12];
    ASSERT_EQ(split_bezier_at_param(P, nullptr, 3, 3, 0, 0.3, L, R, nullptr, nullptr), 0);
    double at[3], l[3], r[3];
    bezier_point(P, 3, 0.3, at);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(L[9 + c], at[c], 1e-14);
        EXPECT_NEAR(R[c], at[c], 1e-14);
    }
    // Left half at 0.5 is the segment at 0.15; right half at 0.5 at 0.65.
    bezier_point(L, 3, 0.5, l);
    bezier_point(P, 3, 0.15, at);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(l[c], at[c], 1e-14);
    bezier_point(R, 3, 0.5, r);
    bezier_point(P, 3, 0.65, at);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(r[c], at[c], 1e-14);

    // A rational quarter circle split at 0.5: both halves carry the point
    // (sqrt(1/2), sqrt(1/2)) with its de Casteljau weight (1 + sqrt(1/2)) / 2.
    const double h = std::sqrt(0.5);
    const double Q[6] = {1, 0, 1, 1, 0, 1};
    const double W[3] = {1, h, 1};
    double QL[6], QR[6], WL[3], WR[3];
    ASSERT_EQ(split_bezier_at_param(Q, W, 2, 2, 1, 0.5, QL, QR, WL, WR), 0);
    EXPECT_NEAR(QL[4], h, 1e-14);
    EXPECT_NEAR(QL[5], h, 1e-14);
    EXPECT_NEAR(QR[0], h, 1e-14);
    EXPECT_NEAR(WL[2], (1 + h) / 2, 1e-14);
    EXPECT_NEAR(WR[0], (1 + h) / 2, 1e-14);
    EXPECT_DOUBLE_EQ(WL[0], 1.0);
    EXPECT_DOUBLE_EQ(WR[2], 1.0);
}

TEST(SplitPointSnap, PointsNearALineLandOnItOthersStay)
{
    const double lines[6] = {0, 10, 0.5, 15, 1, 20};   // u 0 .. 1, v 10 .. 20
    struct Case {
        int direction;
        double x, expected;
    } cases[] = {
        {1, 0.500004, 0.5}, {1, 0.25, 0.25}, {1, 0.999995, 1.0}, {1, -0.000009, 0.0},
        {1, 0.75, 0.75},    // halfway between two lines
        {2, 15.00009, 15.0}, {2, 15.0002, 15.0002},
    };
    for (const Case &c : cases) {
        double p[6] = {0.3, 12.0, 0, 1, 1, 0};
        p[c.direction - 1] = c.x;
        const double other = p[2 - c.direction];
        snap_split_point(p, c.direction, lines);
        EXPECT_DOUBLE_EQ(p[c.direction - 1], c.expected) << c.x;
        EXPECT_DOUBLE_EQ(p[2 - c.direction], other);
    }
}

TEST(SplitPointSnap, NewtonStepsMoveRationalCurvePointsAlongTheCurve)
{
    // A rational quadratic uv curve from (0.3, 0) to (0.7, 1).
    const double pts[12] = {0.3, 0, 0, 1, 0.4, 0.6, 0, 0.7, 0.7, 1, 0, 1};
    const double knots[4] = {0, 0, 1, 1};
    const double origin[3] = {0, 0, 0}, extents[2] = {0, 1};
    Gco_pcurve *c = create_pcurve(GCO_CREATE_PCURVE_N, 2, 3, pts, knots, origin, 0, extents, 0, 1);
    ASSERT_NE(c, nullptr);
    const double lines[6] = {0, 0, 0.5, 0.5, 1, 1};

    // Within 5e-6 of the range: only the coordinate moves.
    double t = 0.4, p[6] = {0.500004, 0.4, 0, 0.5, 1, 0};
    snap_split_point_newton(c, &t, p, 1, lines);
    EXPECT_DOUBLE_EQ(p[0], 0.5);
    EXPECT_DOUBLE_EQ(t, 0.4);

    // 0.05 away from the middle line: the point runs along the curve onto it.
    double t0 = 0.4, e[6];
    ASSERT_EQ(eval_pcurve_derivs(c, 1, &t0, 0, e), 0);
    ASSERT_GT(std::fabs(e[0] - 0.5), 0.01);
    double q[6] = {e[0], e[1], e[2], e[3], e[4], e[5]}, tq = t0;
    snap_split_point_newton(c, &tq, q, 1, lines);
    EXPECT_NEAR(q[0], 0.5, 5e-6);
    EXPECT_NE(tq, t0);
    double on[6];
    ASSERT_EQ(eval_pcurve_derivs(c, 1, &tq, 0, on), 0);
    EXPECT_DOUBLE_EQ(on[0], q[0]);
    EXPECT_DOUBLE_EQ(on[1], q[1]);

    // Running almost along the line: nothing changes.
    double s = 0.4, r[6] = {0.48, 0.4, 0, 0.001, 1, 0};
    snap_split_point_newton(c, &s, r, 1, lines);
    EXPECT_DOUBLE_EQ(r[0], 0.48);
    EXPECT_DOUBLE_EQ(s, 0.4);
    free_pcurve(&c);
}

}  // namespace bezier_split_tests
