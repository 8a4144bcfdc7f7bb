// Projection of points onto conics, strings and pcurves: feet, parameters
// and distances worked out by hand for arcs, ellipses on their axes,
// polylines and exact circles, dense-sampling references for the other
// conics and a 100-pole cubic, the acceptance rules at the ends of arcs and
// strings, extrapolation and continuation past the ends of pcurves, the wrap
// of closed trimmed pcurves, the projection from a guess, and the
// dispatchers by entity type and type code.
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/curves.h"
#include "tests/support/curve_builders.h"
#include "tests/support/gco_records.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {


double dist3(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The nearest of n + 1 evenly spaced points of the conic over [lo, hi].
double dense_conic_distance(Gco_conic *c, const double *P, double lo, double hi, int n = 20000)
{
    double best = 1e300;
    for (int i = 0; i <= n; ++i) {
        const double t = lo + (hi - lo) * i / n;
        double Q[3];
        eval_conic_points(c, 1, &t, 0, Q);
        best = std::min(best, dist3(P, Q));
    }
    return best;
}

// A cubic NURBS of 100 poles on uniform knots, wavy in all three axes.
Gco_pcurve *make_wavy_cubic(int rational = 0)
{
    const int n = 100, p = 3;
    std::vector<double> poles;
    for (int i = 0; i < n; ++i)
        poles.insert(poles.end(), {double(i), 3.0 * std::sin(0.3 * i), 2.0 * std::cos(0.2 * i),
                                   rational ? 1.0 + 0.2 * (i % 3) : 1.0});
    std::vector<double> knots(n + p - 1);
    make_uniform_knots(p, n + p - 1, knots.data());
    const double origin[3] = {10, -5, 2}, ext[2] = {0, 0};
    return create_pcurve(GCO_CREATE_PCURVE_N, p, n, poles.data(), knots.data(), origin, 0, ext, 0, rational, 0, 0, 0);
}

// A straight pcurve of degree 3 from (0,0,0) to (3,0,0) with x equal to its
// parameter (0 .. 3 on knots 0 0 0 1 2 3 3 3, poles at the Greville points).
Gco_pcurve *make_straight_cubic()
{
    const double poles[24] = {0, 0, 0, 1, 1.0 / 3, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1, 8.0 / 3, 0, 0, 1, 3, 0, 0, 1};
    const double knots[8] = {0, 0, 0, 1, 2, 3, 3, 3};
    const double ext[2] = {0, 0};
    return create_pcurve(GCO_CREATE_PCURVE_N, 3, 6, poles, knots, ORIGIN, 0, ext, 0, 0, 0, 0, 0);
}

// The exact rational circle of radius r about the origin, parameter in radians.
Gco_pcurve *make_circle_pcurve(double r, double start = 0.0, double end = 2 * PI)
{
    Conic_owner arc(make_test_conic('a', ORIGIN, 0, r, 0, start, end, IDENTITY));
    Gco_pcurve *pc = nullptr;
    conic_to_pcurve(arc.c, &pc);
    return pc;
}

// ---- arcs ------------------------------------------------------------------------------------------------

TEST(ArcProjection, FeetAndParametersByHand)
{
    struct Case {
        const char *what;
        double start, end;
        double P[3];
        int result;
        double param, foot[3], distance;
    };
    const double r2 = std::sqrt(2.0);
    const Case cases[] = {
        {"inside the range", 0, PI / 2, {3, 3, 1}, 0, PI / 4, {r2, r2, 0}, std::sqrt(2 * (3 - r2) * (3 - r2) + 1)},
        {"on the axis takes the start", PI / 6, PI / 2, {0, 0, 5}, 0, PI / 6, {std::sqrt(3.0), 1, 0}, std::sqrt(4.0 + 25.0)},
        {"just before a short arc, near the circle", 0, PI / 2, {2 * std::cos(-0.2), 2 * std::sin(-0.2), 0}, 0, -0.2,
         {2 * std::cos(-0.2), 2 * std::sin(-0.2), 0}, 0},
        {"arc shifted by a turn", 2 * PI, 2.5 * PI, {1, 1, 0}, 0, 2 * PI + PI / 4, {r2, r2, 0}, 2 - r2},
        {"far outside the circle and the range", 0, PI / 2, {-7, 7, 0}, -1, 0, {0, 0, 0}, 0},
    };
    for (const Case &c : cases) {
        Conic_owner arc(make_test_conic('a', ORIGIN, 0, 2.0, 0, c.start, c.end, IDENTITY));
        double foot[3], t, d;
        ASSERT_EQ(project_point_to_arc(arc.c, c.P, foot, &t, &d), c.result) << c.what;
        if (c.result != 0) continue;
        EXPECT_NEAR(t, c.param, 1e-12) << c.what;
        EXPECT_NEAR(d, c.distance, 1e-12) << c.what;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(foot[i], c.foot[i], 1e-12) << c.what;
    }
}

TEST(ArcProjection, FollowsTheArcsFrame)
{
    // Frame axes: local x = model y, local y = model z; centre (1, 2, 0) local.
    const double turned[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
    const double vertex[3] = {1, 2, 0};
    Conic_owner arc(make_test_conic('a', vertex, 0, 1.0, 0, 0, PI, turned));
    const double P[3] = {0, 1, 5};   // local (1, 5): straight above the centre
    double foot[3], t, d;
    ASSERT_EQ(project_point_to_conic(arc.c, P, 1e-6, foot, &t, &d), 0);
    EXPECT_NEAR(t, PI / 2, 1e-12);
    EXPECT_NEAR(foot[0], 0, 1e-12);
    EXPECT_NEAR(foot[1], 1, 1e-12);
    EXPECT_NEAR(foot[2], 3, 1e-12);
    EXPECT_NEAR(d, 2, 1e-12);
}

// ---- ellipses, hyperbolas, parabolas ----------------------------------------------------------------------

TEST(ConicProjection, EllipseFeetOnTheAxes)
{
    Conic_owner e(make_test_conic('e', ORIGIN, 0, 2.0, 1.0, 0, 2 * PI, IDENTITY));
    struct Case {
        double P[3], foot[3], distance;
    };
    const Case cases[] = {
        {{3, 0, 0}, {2, 0, 0}, 1},
        {{0, 3, 0}, {0, 1, 0}, 2},
        {{-2.5, 0, 1}, {-2, 0, 0}, std::sqrt(1.25)},
        {{0, -1.5, 0}, {0, -1, 0}, 0.5},
    };
    for (const Case &c : cases) {
        double foot[3], t, d;
        ASSERT_EQ(project_point_to_conic_sampled(e.c, c.P, foot, &t, &d), 0);
        EXPECT_NEAR(d, c.distance, 1e-7);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(foot[i], c.foot[i], 1e-6);
        // The parameter is the ellipse's own: it evaluates back to the foot.
        double Q[3];
        eval_conic_points(e.c, 1, &t, 0, Q);
        EXPECT_LT(dist3(Q, foot), 1e-12);
    }
}

TEST(ConicProjection, MatchesDenseSamplingOnEveryKind)
{
    struct Case {
        char kind;
        double a, b, start, end;
    };
    const Case kinds[] = {
        {'e', 3.0, 1.0, 0.2, 2.5},
        {'e', 3.0, 1.0, 0.0, 2 * PI},
        {'h', 2.0, 1.0, -1.0, 1.0},
        {'p', 0.5, 0.0, -2.0, 3.0},
    };
    const double points[][3] = {{1, 2, 0.5}, {-0.5, 1.5, 0}, {2.5, -0.5, -1}, {3.5, 0.7, 0}, {0.8, 2.2, 0.3}};
    for (const Case &k : kinds) {
        Conic_owner c(make_test_conic(k.kind, ORIGIN, 0.3, k.a, k.b, k.start, k.end, IDENTITY));
        for (const auto &P : points) {
            double foot[3], t, d;
            ASSERT_EQ(project_point_to_conic(c.c, P, 1e-7, foot, &t, &d), 0)
                << k.kind << " at (" << P[0] << ", " << P[1] << ")";
            // A found foot is a nearest point of the sampled range, within
            // the sampling's own resolution.
            const double ref = dense_conic_distance(c.c, P, std::min(t, k.start), std::max(t, k.end));
            EXPECT_NEAR(d, ref, 1e-6) << k.kind << " at (" << P[0] << ", " << P[1] << ")";
            double Q[6];
            eval_conic_derivs(c.c, 1, &t, 0, Q);
            const double f = (P[0] - Q[0]) * Q[3] + (P[1] - Q[1]) * Q[4] + (P[2] - Q[2]) * Q[5];
            EXPECT_NEAR(f, 0.0, 1e-5) << k.kind;
        }
    }
}

TEST(ConicProjection, FixedToleranceDispatchAndUnknownKind)
{
    Conic_owner e(make_test_conic('e', ORIGIN, 0, 2.0, 1.0, 0, PI, IDENTITY));
    const double P[3] = {0, 3, 0};
    double f1[3], f2[3], t1, t2, d1, d2;
    ASSERT_EQ(project_point_to_conic_fixed_tol(e.c, P, f1, &t1, &d1), 0);
    ASSERT_EQ(project_point_to_conic_sampled(e.c, P, f2, &t2, &d2), 0);
    EXPECT_EQ(t1, t2);
    EXPECT_NEAR(t1, PI / 2, 1e-6);
    e.c->type = 'x';
    EXPECT_EQ(project_point_to_conic_fixed_tol(e.c, P, f1, &t1, &d1), -1);
    EXPECT_EQ(project_point_to_conic(e.c, P, 1e-6, f1, &t1, &d1), -1);
}

TEST(ConicProjection, PartialEllipseCentrePointFindsAMinorVertex)
{
    // At the centre the nearest points are the two minor vertices.
    Conic_owner e(make_test_conic('e', ORIGIN, 0, 2.0, 1.0, 0.1, 3.0, IDENTITY));
    double foot[3], t, d;
    ASSERT_EQ(project_point_to_conic_sampled(e.c, ORIGIN, foot, &t, &d), 0);
    EXPECT_NEAR(d, 1.0, 1e-6);
}

// ---- strings ----------------------------------------------------------------------------------------------------

TEST(StringProjection, SegmentsCornersAndExtensions)
{
    const double line[6] = {0, 0, 0, 2, 0, 0};
    const double corner[9] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    String_owner one(create_string(GCO_STRING_ARRAY, 2, line, GCO_STRING_END));
    String_owner bend(create_string(GCO_STRING_ARRAY, 3, corner, GCO_STRING_END));
    String_owner two(create_string(GCO_STRING_ARRAY, 2, line, GCO_STRING_END));
    const double far_line[6] = {5, 5, 0, 6, 5, 0};
    modify_string(&two.s, 1, 2, far_line);
    struct Case {
        const char *what;
        Gco_string *s;
        double P[3];
        int result;
        double param, distance;
    };
    const Case cases[] = {
        {"on the segment", one.s, {0.5, 1, 0}, 0, 0.25, 1},
        {"beyond the end of a single line", one.s, {3, 0, 0}, 0, 1.5, 0},
        {"before the start of a single line", one.s, {-1, 1, 0}, 0, -0.5, 1},
        {"outside a convex corner", bend.s, {1.5, -0.5, 0}, 0, 0.5, 0.5},
        {"on the second leg", bend.s, {0.8, 0.5, 0}, 0, 1.5, 0.2},
        {"before the start of a two-section string", two.s, {-1, 0, 0}, -1, 0, 0},
    };
    for (const Case &c : cases) {
        double foot[3], t, d;
        ASSERT_EQ(project_point_to_string(c.s, c.P, foot, &t, &d), c.result) << c.what;
        if (c.result != 0) continue;
        EXPECT_NEAR(t, c.param, 1e-12) << c.what;
        EXPECT_NEAR(d, c.distance, 1e-12) << c.what;
    }
    // The second section counts its segments after the first: a point on it
    // gets segment index 1.
    const double P[3] = {5.5, 6, 0};
    double foot[3], t, d;
    ASSERT_EQ(project_point_to_string_ext(two.s, P, foot, &t, &d), 0);
    EXPECT_NEAR(t, 1.5, 1e-12);
    Gco_string empty{GCO_STRING, 0, nullptr};
    EXPECT_EQ(project_point_to_string(&empty, P, foot, &t, &d), -1);
}

// ---- pcurves --------------------------------------------------------------------------------------------------

TEST(PcurveProjection, CircleFeetLieOnTheRay)
{
    Pcurve_owner circle(make_circle_pcurve(5.0));
    ASSERT_NE(circle.p, nullptr);
    for (int k = 0; k < 24; ++k) {
        const double a = 0.1 + k * 2 * PI / 24, r = 2.0 + 0.5 * (k % 7);
        const double P[3] = {r * std::cos(a), r * std::sin(a), 0.3 * (k % 3)};
        double foot[3], t, d;
        ASSERT_EQ(project_point_to_pcurve(circle.p, P, 1e-6, foot, &t, &d), 0) << k;
        EXPECT_NEAR(foot[0], 5 * std::cos(a), 1e-6) << k;
        EXPECT_NEAR(foot[1], 5 * std::sin(a), 1e-6) << k;
        EXPECT_NEAR(d, std::sqrt((5 - r) * (5 - r) + P[2] * P[2]), 1e-6) << k;
    }
}

TEST(PcurveProjection, PointsOnTheCurveComeBackToTheirParameter)
{
    Pcurve_owner plain(make_wavy_cubic(0)), rational(make_wavy_cubic(1));
    const double tol = 1e-6;
    for (Gco_pcurve *pc : {plain.p, rational.p}) {
        for (int k = 0; k <= 200; ++k) {
            const double t0 = 97.0 * k / 200.0;
            double P[3], foot[3], t, d;
            ASSERT_EQ(eval_pcurve_points(pc, 1, &t0, 0, P), 0);
            ASSERT_EQ(project_point_to_pcurve(pc, P, tol, foot, &t, &d), 0) << t0;
            EXPECT_LT(d, 0.01 * tol) << t0;
            EXPECT_NEAR(t, t0, 1e-5) << t0;
        }
    }
}

TEST(PcurveProjection, NearbyPointsMatchDenseSampling)
{
    Pcurve_owner pc(make_wavy_cubic(0));
    const int dense = 97 * 400;
    std::vector<double> params(dense + 1), pts(3 * (dense + 1));
    for (int i = 0; i <= dense; ++i) params[i] = 97.0 * i / dense;
    ASSERT_EQ(eval_pcurve_points(pc.p, dense + 1, params.data(), 0, pts.data()), 0);
    for (int k = 0; k < 150; ++k) {
        const double t0 = 0.3 + 96.4 * k / 149.0;
        double S[6];
        eval_pcurve_derivs(pc.p, 1, &t0, 0, S);
        // Off the curve by up to 0.4 across the tangent.
        const double off[3] = {0.4 * std::sin(k), 0.3 * std::cos(3.0 * k), 0.2};
        const double P[3] = {S[0] + off[0], S[1] + off[1], S[2] + off[2]};
        double foot[3], t, d;
        ASSERT_EQ(project_point_to_pcurve(pc.p, P, 1e-6, foot, &t, &d), 0) << k;
        double ref = 1e300;
        for (int i = 0; i <= dense; ++i) ref = std::min(ref, dist3(P, &pts[3 * i]));
        EXPECT_LE(d, ref + 1e-9) << k;
        EXPECT_GT(d, ref - 1e-3) << k;
    }
}

TEST(PcurveProjection, EndsExtrapolationAndContinuation)
{
    Pcurve_owner line(make_straight_cubic());
    double foot[3], t, d;
    // Within 0.001 before the start: the start moved back along its tangent.
    const double before[3] = {-0.0005, 0.0001, 0};
    ASSERT_EQ(project_point_to_pcurve(line.p, before, 1e-6, foot, &t, &d), 0);
    EXPECT_NEAR(t, -0.0005, 1e-9);
    EXPECT_NEAR(d, 0.0001, 1e-9);
    // Beyond the end: the end span's polynomial goes on (the line itself).
    const double beyond[3] = {4.0, 0.5, 0};
    ASSERT_EQ(project_point_to_pcurve(line.p, beyond, 1e-6, foot, &t, &d), 0);
    EXPECT_NEAR(t, 4.0, 1e-6);
    EXPECT_NEAR(d, 0.5, 1e-6);
    // Beyond twice the knot range there is no foot.
    const double too_far[3] = {20.0, 0.5, 0};
    EXPECT_EQ(project_point_to_pcurve(line.p, too_far, 1e-6, foot, &t, &d), -1);
}

TEST(PcurveProjection, ClosedTrimmedCurveWrapsBeforeItsStart)
{
    // A full circle whose trim runs from pi/2 over the seam to 2 pi + pi/2:
    // a parameter before pi/2 lies one turn later on the trimmed piece.
    Pcurve_owner circle(make_circle_pcurve(2.0));
    double p = 0.3;
    circle.p->trim = 1;
    circle.p->extents[0] = PI / 2;
    circle.p->extents[1] = 2.5 * PI;
    wrap_closed_pcurve_param(circle.p, &p);
    EXPECT_NEAR(p, 0.3 + 2 * PI, 1e-12);
    EXPECT_EQ(circle.p->trim, 1);
    EXPECT_EQ(circle.p->extents[0], PI / 2);
    double q = PI / 2 - 1e-6;   // within the margin: stays
    wrap_closed_pcurve_param(circle.p, &q);
    EXPECT_EQ(q, PI / 2 - 1e-6);
    // An open curve never wraps.
    Pcurve_owner arc(make_circle_pcurve(2.0, 0, PI));
    arc.p->trim = 1;
    arc.p->extents[0] = 1.0;
    arc.p->extents[1] = 2.0;
    double r = 0.2;
    wrap_closed_pcurve_param(arc.p, &r);
    EXPECT_EQ(r, 0.2);
}

TEST(PcurveProjection, CoarseSearchAndFailures)
{
    Pcurve_owner pc(make_wavy_cubic(0));
    const double t0 = 40.3;
    double S[3];
    eval_pcurve_points(pc.p, 1, &t0, 0, S);
    const double P[3] = {S[0], S[1], S[2] + 0.5};
    double foot[3], t, d;
    int seg = -2;
    ASSERT_EQ(find_pcurve_projection_start(pc.p, P, 1e-6, foot, &t, &d, &seg), 0);
    ASSERT_NE(pc.p->segment_data, nullptr);
    ASSERT_GE(seg, 1);
    ASSERT_LT(seg, pc.p->segment_data->nsamples);
    EXPECT_LE(pc.p->segment_data->sample_params[seg - 1], t);
    EXPECT_GE(pc.p->segment_data->sample_params[seg], t);
    // A curve whose cache cannot be built.
    Gco_pcurve broken = *pc.p;
    broken.segment_data = nullptr;
    broken.points = nullptr;
    EXPECT_EQ(find_pcurve_projection_start(&broken, P, 1e-6, foot, &t, &d, &seg), -1);
    EXPECT_EQ(project_point_to_pcurve(&broken, P, 1e-6, foot, &t, &d), -1);
}

TEST(PcurveProjection, FromAGuess)
{
    Pcurve_owner pc(make_wavy_cubic(0));
    for (double t0 : {0.0, 12.25, 50.5, 96.9}) {
        double S[3];
        eval_pcurve_points(pc.p, 1, &t0, 0, S);
        double foot[3], t = t0, d;
        // A guess at the foot returns at once.
        ASSERT_EQ(project_point_to_pcurve_near(pc.p, S, 1, 1e-6, foot, &t, &d), 0);
        EXPECT_EQ(t, t0);
        EXPECT_LT(d, 1e-8);
        // A guess some way off agrees with the full projection.
        const double P[3] = {S[0] + 0.1, S[1] - 0.2, S[2] + 0.3};
        double f2[3], t2, d2;
        t = t0 + 0.7;
        ASSERT_EQ(project_point_to_pcurve_near(pc.p, P, 1, 1e-6, foot, &t, &d), 0) << t0;
        ASSERT_EQ(project_point_to_pcurve(pc.p, P, 1e-6, f2, &t2, &d2), 0);
        EXPECT_NEAR(d, d2, 1e-7) << t0;
        t = 0;
        ASSERT_EQ(project_point_to_pcurve_near(pc.p, P, 2, 1e-6, foot, &t, &d), 0);
        EXPECT_EQ(t, t2);
    }
}

// A unit vector across the tangent T: the part of a across it, turned by
// angle about T.
void unit_normal(const double *T, double angle, double *n)
{
    const double tl = std::sqrt(T[0] * T[0] + T[1] * T[1] + T[2] * T[2]);
    const double t[3] = {T[0] / tl, T[1] / tl, T[2] / tl};
    const double a[3] = {0.3, -0.2, 1.0};
    const double at = a[0] * t[0] + a[1] * t[1] + a[2] * t[2];
    double n1[3] = {a[0] - at * t[0], a[1] - at * t[1], a[2] - at * t[2]};
    const double l1 = std::sqrt(n1[0] * n1[0] + n1[1] * n1[1] + n1[2] * n1[2]);
    for (double &x : n1) x /= l1;
    const double n2[3] = {t[1] * n1[2] - t[2] * n1[1], t[2] * n1[0] - t[0] * n1[2], t[0] * n1[1] - t[1] * n1[0]};
    for (int c = 0; c < 3; ++c) n[c] = std::cos(angle) * n1[c] + std::sin(angle) * n2[c];
}

TEST(PcurveProjection, FootBesideACachedSampleIsTheNearest)
{
    // P lies 0.01 off the curve where its foot is within 1e-3 of the cached
    // sample at 40: the chord fraction falls just outside 0 .. 1 there and
    // the foot 8 units away used to win.
    for (int rational : {0, 1}) {
        Pcurve_owner pc(make_reference_pcurve(rational));
        const double t0 = 40.00057;
        double S[6], n[3];
        ASSERT_EQ(eval_pcurve_derivs(pc.p, 1, &t0, 0, S), 0);
        unit_normal(S + 3, 0.0, n);
        const double across[3] = {S[0] + 0.01 * n[0], S[1] + 0.01 * n[1], S[2] + 0.01 * n[2]};
        double foot[3], t, d;
        ASSERT_EQ(project_point_to_pcurve(pc.p, across, 1e-8, foot, &t, &d), 0);
        EXPECT_NEAR(t, t0, 1e-9) << rational;
        EXPECT_NEAR(d, 0.01, 1e-12) << rational;

        // Straight up is not across the tangent (its z part is -0.54): the
        // foot moves back to just beside 40 and lies nearer than 0.01.
        const double up[3] = {S[0], S[1], S[2] + 0.01};
        ASSERT_EQ(project_point_to_pcurve(pc.p, up, 1e-8, foot, &t, &d), 0);
        double C[6];
        ASSERT_EQ(eval_pcurve_derivs(pc.p, 1, &t, 0, C), 0);
        const double r[3] = {up[0] - C[0], up[1] - C[1], up[2] - C[2]};
        EXPECT_NEAR((r[0] * C[3] + r[1] * C[4] + r[2] * C[5]) / std::sqrt(C[3] * C[3] + C[4] * C[4] + C[5] * C[5]),
                    0.0, 1e-9) << rational;
        EXPECT_NEAR(t, 40.0, 2e-5) << rational;
        EXPECT_LT(d, 0.01) << rational;
        EXPECT_NEAR(d, dist3(up, C), 1e-12) << rational;
    }
}

TEST(PcurveProjection, EveryFootIsTheTrueOne)
{
    // Points 0.01 across the curve at random parameters, every second one
    // within 1e-3 of a parameter of the cached samples: the foot is the
    // point they were made from.
    for (int rational : {0, 1}) {
        Pcurve_owner pc(make_reference_pcurve(rational));
        double foot[3], t, d;
        const double O[3] = {0, 0, 0};
        ASSERT_EQ(project_point_to_pcurve(pc.p, O, 1e-8, foot, &t, &d), 0);
        ASSERT_NE(pc.p->segment_data, nullptr);
        const std::vector<double> samples(pc.p->segment_data->sample_params,
                                          pc.p->segment_data->sample_params + pc.p->segment_data->nsamples);
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> param(0.0, 97.0), near(-1e-3, 1e-3), angle(0.0, 2 * PI);
        int wrong = 0;
        for (int k = 0; k < 10000; ++k) {
            double t0 = param(rng);
            if (k % 2) t0 = std::clamp(samples[(k / 2) % samples.size()] + near(rng), 0.0, 97.0);
            double S[6], n[3];
            ASSERT_EQ(eval_pcurve_derivs(pc.p, 1, &t0, 0, S), 0);
            unit_normal(S + 3, angle(rng), n);
            const double P[3] = {S[0] + 0.01 * n[0], S[1] + 0.01 * n[1], S[2] + 0.01 * n[2]};
            const int rc = project_point_to_pcurve(pc.p, P, 1e-8, foot, &t, &d);
            if (rc != 0 || dist3(foot, S) > 1e-9) {
                if (++wrong <= 5)
                    ADD_FAILURE() << "rational " << rational << " t0 " << t0 << ": rc " << rc << " t " << t
                                  << " off by " << dist3(foot, S);
            }
        }
        EXPECT_EQ(wrong, 0) << rational;
    }
}

TEST(PcurveProjection, RepeatedQueriesFollowAChangedCache)
{
    // Queries after the first read what the cache learnt of its samples; a
    // reversal turns the samples under it, and the feet must follow. The
    // points lie 0.01 across the curve: no foot may lie farther than the
    // point each was made from.
    Pcurve_owner pc(make_reference_pcurve(1));
    auto expect_feet = [&](const char *what, double from, double to) {
        int wrong = 0;
        for (int k = 0; k <= 400; ++k) {
            const double t0 = from + (to - from) * k / 400.0;
            double S[6], n[3], foot[3], t, d;
            ASSERT_EQ(eval_pcurve_derivs(pc.p, 1, &t0, 0, S), 0);
            unit_normal(S + 3, 0.7 * k, n);
            const double P[3] = {S[0] + 0.01 * n[0], S[1] + 0.01 * n[1], S[2] + 0.01 * n[2]};
            if (project_point_to_pcurve(pc.p, P, 1e-8, foot, &t, &d) != 0 || d > 0.01 + 1e-9) ++wrong;
        }
        EXPECT_EQ(wrong, 0) << what;
    };
    expect_feet("as made", 0.0, 97.0);
    reverse_pcurve(&pc.p);
    ASSERT_NE(pc.p->segment_data, nullptr);
    expect_feet("reversed", 0.0, 97.0);
}

TEST(PcurveProjection, BasisArraysAndIntegerBreakpoints)
{
    Pcurve_owner pc(make_wavy_cubic(1));
    int p, n, m, rational;
    double *block, *xyz, *w, *scratch;
    ASSERT_EQ(get_pcurve_basis_arrays(pc.p, &p, &n, &m, &rational, &block, &xyz, &w, &scratch), 0);
    EXPECT_EQ(p, 3);
    EXPECT_EQ(n, 100);
    EXPECT_EQ(m, 102);
    EXPECT_EQ(rational, 1);
    EXPECT_EQ(xyz[3 * 7 + 1], pc.p->points[4 * 7 + 1]);
    EXPECT_EQ(w[7], pc.p->points[4 * 7 + 3]);
    EXPECT_EQ(scratch, block + 400);
    std::free(block);
    int count;
    double *bp = make_integer_breakpoints(3, 7, &count);
    ASSERT_EQ(count, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bp[i], i);
    std::free(bp);
    EXPECT_EQ(make_integer_breakpoints(3, 3, &count), nullptr);
    EXPECT_EQ(count, 0);
}

// ---- dispatchers ------------------------------------------------------------------------------------------------

TEST(CurveProjectionDispatch, ByEntityTypeAndTypeCode)
{
    Test_block b;
    const int arc = b.add(GCO_CONIC, make_test_conic('a', ORIGIN, 0, 1.0, 0, 0, PI, IDENTITY));
    const double line[6] = {0, 0, 0, 2, 0, 0};
    const int str = b.add(GCO_STRING, create_string(GCO_STRING_ARRAY, 2, line, GCO_STRING_END));
    const int pc = b.add(GCO_PCURVE, make_straight_cubic());
    const int point = b.add(GCO_POINT, create_point(GCO_CREATE_POINT, 1.0, 2.0, 3.0));
    const double P[3] = {1, 2, 0};
    struct Case {
        int id;
        int result;
        double param, distance;
    };
    const Case cases[] = {{arc, 0, std::atan2(2.0, 1.0), std::sqrt(5.0) - 1}, {str, 0, 0.5, 2}, {pc, 0, 1, 2}, {point, -1, 0, 0}};
    for (const Case &c : cases) {
        double foot[3], t, d;
        ASSERT_EQ(project_point_to_curve(b.data(), c.id, P, 1e-6, foot, &t, &d), c.result) << c.id;
        ASSERT_EQ(project_point_to_curve_fixed_tol(b.data(), c.id, P, foot, &t, &d), c.result) << c.id;
        if (c.result != 0) continue;
        EXPECT_NEAR(t, c.param, 1e-7) << c.id;
        EXPECT_NEAR(d, c.distance, 1e-7) << c.id;
        const int type = b.data()[c.id].header->entity_type;
        ASSERT_EQ(project_point_to_curve_data(b.data()[c.id].entity, type, P, 1e-6, foot, &t, &d), 0);
        EXPECT_NEAR(t, c.param, 1e-7) << c.id;
        ASSERT_EQ(project_point_to_curve_data_fixed_tol(b.data()[c.id].entity, type, P, foot, &t, &d), 0);
    }
    double foot[3], t, d;
    EXPECT_EQ(project_point_to_curve_data(b.data()[point].entity, GCO_POINT, P, 1e-6, foot, &t, &d), -1);
    EXPECT_EQ(project_point_to_curve_data(nullptr, GCO_CONIC, P, 1e-6, foot, &t, &d), -1);
}

TEST(CurveProjectionDispatch, FreeCurveDataByType)
{
    void *c = make_test_conic('a', ORIGIN, 0, 1.0, 0, 0, PI, IDENTITY);
    free_curve_data(&c, GCO_CONIC);
    EXPECT_EQ(c, nullptr);
    void *p = make_straight_cubic();
    free_curve_data(&p, GCO_PCURVE);
    EXPECT_EQ(p, nullptr);
    const double line[6] = {0, 0, 0, 2, 0, 0};
    void *s = create_string(GCO_STRING_ARRAY, 2, line, GCO_STRING_END);
    free_curve_data(&s, GCO_STRING);
    EXPECT_EQ(s, nullptr);
    Gco_point pt{GCO_POINT, 0, 0, 0};
    void *q = &pt;
    free_curve_data(&q, GCO_POINT);   // another code: left alone
    EXPECT_EQ(q, &pt);
    free_curve_data(nullptr, GCO_CONIC);
}

}  // namespace
