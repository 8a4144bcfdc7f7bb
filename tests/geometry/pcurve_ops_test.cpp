// Operations on one pcurve: range and end points, the end-point move with
// its cached sample, the trim made explicit (nudges, cuts, the too-small
// extent), removal of straight joints, reversal with the evaluation cache,
// closure and the straight (u,v) line.
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "tests/support/curve_builders.h"
#include "geometry/curves.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Doubles = std::vector<double>;

// An 'n' pcurve from x, y, z, w records and stored knots.
Gco_pcurve *nurbs(int degree, const Doubles &points, const Doubles &knots, int trim = 0, Doubles extents = {0, 0},
                  int rational = 0, Doubles origin = {0, 0, 0})
{
    if (!trim) extents = {knots.front(), knots.back()};
    return create_pcurve(GCO_CREATE_PCURVE_N, degree, static_cast<int>(points.size() / 4), points.data(),
                         knots.data(), origin.data(), trim, extents.data(), 0, rational, 0, 0, 0);
}

// A cubic through the xy plane: 5 points, knots 0,0,0,1,2,2,2.
const Doubles OPS_CUBIC = {0, 0, 0, 1, 1, 2, 0, 1, 2, -1, 1, 1, 3, 1, 0, 1, 4, 0, 2, 1};
const Doubles CUBIC_KNOTS = {0, 0, 0, 1, 2, 2, 2};

Doubles eval_at(Gco_pcurve *pc, double t)
{
    double p[3];
    EXPECT_EQ(eval_pcurve_points(pc, 1, &t, 0, p), 0);
    return {p[0], p[1], p[2]};
}

void expect_same_point(const Doubles &a, const Doubles &b, double tol, const std::string &what)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tol) << what << " [" << i << "]";
}

TEST(PcurveRange, ExtentsAndEndPoints)
{
    Pcurve_owner plain(nurbs(3, OPS_CUBIC, CUBIC_KNOTS, 0, {0, 0}, 0, {10, 20, 30}));
    double lo, hi, ends[6];
    ASSERT_EQ(get_pcurve_extents(plain.p, &lo, &hi), 0);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 2.0);
    ASSERT_EQ(get_pcurve_end_points(plain.p, ends), 0);
    const Doubles expected = {10, 20, 30, 14, 20, 32};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ends[i], expected[i]);

    Pcurve_owner trimmed(nurbs(3, OPS_CUBIC, CUBIC_KNOTS, 1, {0.5, 1.5}, 0, {10, 20, 30}));
    ASSERT_EQ(get_pcurve_extents(trimmed.p, &lo, &hi), 0);
    EXPECT_EQ(lo, 0.5);
    EXPECT_EQ(hi, 1.5);
    ASSERT_EQ(get_pcurve_end_points(trimmed.p, ends), 0);
    expect_same_point(Doubles(ends, ends + 3), eval_at(trimmed.p, 0.5), 1e-15, "trimmed start");
    expect_same_point(Doubles(ends + 3, ends + 6), eval_at(trimmed.p, 1.5), 1e-15, "trimmed end");

    trimmed.p->type = 'q';
    EXPECT_EQ(get_pcurve_end_points(trimmed.p, ends), -1);
}

TEST(PcurveEndPoint, MovesTheControlPointAndTheCachedSample)
{
    Pcurve_owner pc(nurbs(3, OPS_CUBIC, CUBIC_KNOTS, 0, {0, 0}, 0, {1, 1, 1}));
    const double start[3] = {2, 3, 4}, end[3] = {9, 9, 9};
    ASSERT_EQ(set_pcurve_end_point(pc.p, start, 0), 0);
    ASSERT_EQ(set_pcurve_end_point(pc.p, end, 1), 0);
    EXPECT_EQ(pc.p->points[0], 1.0);
    EXPECT_EQ(pc.p->points[2], 3.0);
    EXPECT_EQ(pc.p->points[3], 1.0);
    EXPECT_EQ(pc.p->points[16], 8.0);
    EXPECT_EQ(set_pcurve_end_point(pc.p, end, 2), -1);

    // The reference curve's spans are not subdivided, and its first point
    // weighs in no cached sample but the first: the cache stays with that
    // sample made again.
    Pcurve_owner ref(make_reference_pcurve(0));
    ASSERT_EQ(make_pcurve_segment_data(ref.p), 0);
    ASSERT_EQ(set_pcurve_end_point(ref.p, start, 0), 0);
    const Gco_pcurve_segment_data *sd = ref.p->segment_data;
    ASSERT_NE(sd, nullptr);
    double fresh[6];
    const double u = 0;
    ASSERT_EQ(eval_pcurve_derivs(ref.p, 1, &u, 1, fresh), 0);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(sd->samples[i], fresh[i], 1e-12) << i;
    // The last point also weighs in the break before the end: the cache goes.
    ASSERT_EQ(set_pcurve_end_point(ref.p, end, 1), 0);
    EXPECT_EQ(ref.p->segment_data, nullptr);
}

// A cache built before the move must not steer later projections near the
// moved end: each foot matches that of a cache-free copy of the moved curve.
TEST(PcurveEndPoint, ProjectionAfterMoveMatchesFreshCurve)
{
    const struct {
        const char *name;
        int rational, end;
        double point[3];
    } cases[] = {
        {"plain start", 0, 0, {-4, -3, 6}},
        {"plain end", 0, 1, {103, 12, -8}},
        {"rational start", 1, 0, {-4, -3, 6}},
        {"rational end", 1, 1, {103, 12, -8}},
    };
    for (const auto &c : cases) {
        Pcurve_owner pc(make_reference_pcurve(c.rational));
        ASSERT_NE(pc.p, nullptr) << c.name;
        const double probe[3] = {50, 0, 0};
        double foot[3], t, d;
        ASSERT_EQ(project_point_to_pcurve(pc.p, probe, 1e-6, foot, &t, &d), 0) << c.name;
        ASSERT_NE(pc.p->segment_data, nullptr) << c.name;
        ASSERT_EQ(set_pcurve_end_point(pc.p, c.point, c.end), 0) << c.name;
        Pcurve_owner fresh(copy_pcurve(&pc.p));
        ASSERT_NE(fresh.p, nullptr) << c.name;
        ASSERT_EQ(fresh.p->segment_data, nullptr) << c.name;

        // Points 0.01 off the moved curve over its first or last two spans.
        int wrong = 0;
        for (int i = 0; i <= 40; ++i) {
            const double u = (c.end == 0 ? 0.0 : 95.0) + 0.05 * i;
            double on[6];
            ASSERT_EQ(eval_pcurve_derivs(fresh.p, 1, &u, 0, on), 0) << c.name;
            const double *T = on + 3;
            double n[3] = {T[1], -T[0], 0};
            const double len = std::hypot(n[0], n[1]);
            ASSERT_GT(len, 0.0) << c.name;
            const double q[3] = {on[0] + 0.01 * n[0] / len, on[1] + 0.01 * n[1] / len, on[2]};
            double f0[3], f1[3], t0, t1, d0, d1;
            ASSERT_EQ(project_point_to_pcurve(fresh.p, q, 1e-6, f1, &t1, &d1), 0) << c.name << " " << u;
            ASSERT_EQ(project_point_to_pcurve(pc.p, q, 1e-6, f0, &t0, &d0), 0) << c.name << " " << u;
            double gap = 0;
            for (int k = 0; k < 3; ++k) gap = std::fmax(gap, std::fabs(f0[k] - f1[k]));
            if (gap > 1e-9) ++wrong;
        }
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

class PcurveTrim : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("trim.txt", false);
    }
};

TEST_F(PcurveTrim, UntrimmedAndRoundingDifferencesOnlyLoseTheFlag)
{
    Pcurve_owner untrimmed(nurbs(3, OPS_CUBIC, CUBIC_KNOTS));
    ASSERT_EQ(trim_pcurve(&untrimmed.p), 0);
    EXPECT_EQ(untrimmed.p->knots[0], 0.0);

    Pcurve_owner close(nurbs(3, OPS_CUBIC, CUBIC_KNOTS, 1, {1e-11, 2 - 1e-11}));
    ASSERT_EQ(trim_pcurve(&close.p), 0);
    EXPECT_EQ(close.p->trim, 0);
    EXPECT_EQ(Doubles(close.p->knots, close.p->knots + 7), CUBIC_KNOTS);
    EXPECT_EQ(Doubles(close.p->points, close.p->points + 20), OPS_CUBIC);
}

TEST_F(PcurveTrim, SmallStartDifferenceIsNudgedIntoTheKnots)
{
    // 1e-9 of the range after a knot vector starting at 3: the first knots
    // and control point move, then the knots start at 0.
    const Doubles knots = {3, 3, 3, 4, 5, 5, 5};
    Pcurve_owner pc(nurbs(3, OPS_CUBIC, knots, 1, {3 + 2e-9, 5}));
    ASSERT_EQ(make_pcurve_segment_data(pc.p), 0);
    ASSERT_EQ(trim_pcurve(&pc.p), 0);
    EXPECT_EQ(pc.p->trim, 0);
    EXPECT_EQ(pc.p->npoints, 5);
    EXPECT_EQ(pc.p->segment_data, nullptr);
    EXPECT_EQ(pc.p->knots[0], 0.0);
    EXPECT_NEAR(pc.p->knots[3], 1 - 2e-9, 1e-15);
    EXPECT_EQ(pc.p->extents[0], 0.0);
    EXPECT_EQ(pc.p->extents[1], pc.p->knots[4]);
    EXPECT_EQ(pc.p->extents[1], pc.p->knots[6]);
    // The first control point moved towards the second by 3 * 2e-9 / 1.
    EXPECT_NEAR(pc.p->points[0], 6e-9 * 1, 1e-14);
    EXPECT_NEAR(pc.p->points[1], 6e-9 * 2, 1e-14);
    EXPECT_EQ(progress_text(), "");

    // A uniform B-spline takes the same path and becomes a NURBS.
    Pcurve_owner s(create_pcurve(GCO_CREATE_PCURVE_S, 3, 5, OPS_CUBIC.data()));
    s.p->trim = 1;
    s.p->extents[0] = 2e-9;
    s.p->extents[1] = 2;
    ASSERT_EQ(trim_pcurve(&s.p), 0);
    EXPECT_EQ(s.p->type, 'n');
    EXPECT_EQ(s.p->knots[0], 0.0);
    EXPECT_EQ(s.p->trim, 0);
}

TEST_F(PcurveTrim, CutToTheExtentsKeepsTheCurveBetweenThem)
{
    Pcurve_owner original(nurbs(3, OPS_CUBIC, CUBIC_KNOTS, 0, {0, 0}, 1, {1, 2, 3}));
    original.p->points[7] = 2.5;  // a weight that matters
    Pcurve_owner pc(copy_pcurve(&original.p));
    pc.p->trim = 1;
    pc.p->extents[0] = 0.4;
    pc.p->extents[1] = 1.7;
    ASSERT_EQ(trim_pcurve(&pc.p), 0) << progress_text();
    EXPECT_EQ(pc.p->trim, 0);
    EXPECT_EQ(pc.p->knots[0], 0.0);
    EXPECT_EQ(pc.p->extents[0], 0.0);
    EXPECT_NEAR(pc.p->extents[1], 1.3, 1e-12);
    EXPECT_NEAR(pc.p->knots[pc.p->degree + pc.p->npoints - 2], 1.3, 1e-12);
    for (int i = 0; i <= 10; ++i) {
        const double t = 1.3 * i / 10;
        expect_same_point(eval_at(pc.p, t), eval_at(original.p, t + 0.4), 1e-12, "t=" + std::to_string(t));
    }
}

TEST_F(PcurveTrim, StartAtTheLastKnotIsTooSmall)
{
    Pcurve_owner pc(create_pcurve(GCO_CREATE_PCURVE_S, 3, 5, OPS_CUBIC.data()));
    ASSERT_EQ(make_pcurve_segment_data(pc.p), 0);
    pc.p->trim = 1;
    pc.p->extents[0] = 2;
    pc.p->extents[1] = 2;
    ASSERT_EQ(trim_pcurve(&pc.p), -1);
    EXPECT_NE(progress_text().find("Error in trim - parametric extent too small\n"), std::string::npos);
    EXPECT_NE(progress_text().find("Extent from 2.000000 to 2.000000\n"), std::string::npos);
    // The curve itself is as it was; it is a NURBS now and has no cache.
    EXPECT_EQ(pc.p->type, 'n');
    EXPECT_EQ(pc.p->trim, 1);
    EXPECT_EQ(pc.p->segment_data, nullptr);
    EXPECT_EQ(Doubles(pc.p->knots, pc.p->knots + 7), CUBIC_KNOTS);
    EXPECT_EQ(Doubles(pc.p->points, pc.p->points + 20), OPS_CUBIC);
}

TEST(PcurveJoints, StraightJointIsRemovedKinkedJointStays)
{
    // Two quadratic Bezier pieces; the joint (2, 1) lies on the line from
    // (1, 1) to (4, 1), a third of the way along.
    const Doubles straight = {0, 0, 0, 1, 1, 1, 0, 1, 2, 1, 0, 1, 4, 1, 0, 1, 5, 0, 0, 1};
    Pcurve_owner pc(nurbs(2, straight, {0, 0, 1, 1, 2, 2}, 1, {0.5, 1.5}));
    ASSERT_EQ(remove_pcurve_joint_knots(pc.p, 1e-6), 0);
    ASSERT_EQ(pc.p->npoints, 4);
    EXPECT_EQ(Doubles(pc.p->knots, pc.p->knots + 5), (Doubles{0, 0, 1, 3, 3}));
    EXPECT_EQ(pc.p->extents[0], 0.5);
    EXPECT_EQ(pc.p->extents[1], 2.0);
    const Doubles kept = {0, 0, 0, 1, 1, 1, 0, 1, 4, 1, 0, 1, 5, 0, 0, 1};
    EXPECT_EQ(Doubles(pc.p->points, pc.p->points + 16), kept);
    // The joint point is still on the curve, at the joint knot.
    expect_same_point(eval_at(pc.p, 1.0), {2, 1, 0}, 1e-15, "joint");

    Doubles kinked = straight;
    kinked[9] = 1.5;
    Pcurve_owner k(nurbs(2, kinked, {0, 0, 1, 1, 2, 2}));
    ASSERT_EQ(remove_pcurve_joint_knots(k.p, 1e-6), 0);
    EXPECT_EQ(k.p->npoints, 5);
    // A joint that turns back is not straight either.
    Doubles back = straight;
    back[12] = 1.5;  // the next point behind the joint
    Pcurve_owner r(nurbs(2, back, {0, 0, 1, 1, 2, 2}));
    ASSERT_EQ(remove_pcurve_joint_knots(r.p, 1e-6), 0);
    EXPECT_EQ(r.p->npoints, 5);
}

// Every field of the two caches agrees.
void expect_same_cache(const Gco_pcurve_segment_data *a, const Gco_pcurve_segment_data *b)
{
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->nbreaks, b->nbreaks);
    ASSERT_EQ(a->nsamples, b->nsamples);
    for (int i = 0; i < a->nbreaks; ++i) {
        EXPECT_NEAR(a->break_params[i], b->break_params[i], 1e-12) << i;
        EXPECT_EQ(a->break_index[i], b->break_index[i]) << i;
    }
    for (int i = 0; i < a->nsamples; ++i) EXPECT_NEAR(a->sample_params[i], b->sample_params[i], 1e-12) << i;
    for (int i = 0; i < 6 * a->nsamples; ++i) EXPECT_NEAR(a->samples[i], b->samples[i], 1e-12) << i;
}

TEST(PcurveReversal, TwiceRestoresTheCurveAndItsCache)
{
    Pcurve_owner pc(nurbs(3, OPS_CUBIC, CUBIC_KNOTS, 1, {0.25, 1.5}, 1, {1, 2, 3}));
    pc.p->points[11] = 3.0;
    ASSERT_EQ(make_pcurve_segment_data(pc.p), 0);
    Pcurve_owner before(copy_pcurve(&pc.p));
    ASSERT_EQ(make_pcurve_segment_data(before.p), 0);
    reverse_pcurve(&pc.p);
    EXPECT_EQ(Doubles(pc.p->knots, pc.p->knots + 7), (Doubles{0, 0, 0, 1, 2, 2, 2}));
    EXPECT_EQ(pc.p->extents[0], 0.5);
    EXPECT_EQ(pc.p->extents[1], 1.75);
    for (double t : {0.0, 0.3, 1.0, 1.6, 2.0})
        expect_same_point(eval_at(pc.p, 2 - t), eval_at(before.p, t), 1e-12, "reversed at " + std::to_string(t));
    // The reversed cache is the cache of the reversed curve.
    // The reversed cache holds the reversed curve's samples, and every
    // breakpoint's span evaluates the reversed curve there.
    Pcurve_owner rebuilt(copy_pcurve(&pc.p));
    ASSERT_EQ(make_pcurve_segment_data(rebuilt.p), 0);
    const Gco_pcurve_segment_data *sd = pc.p->segment_data, *fresh = rebuilt.p->segment_data;
    ASSERT_EQ(sd->nsamples, fresh->nsamples);
    for (int i = 0; i < sd->nsamples; ++i) EXPECT_NEAR(sd->sample_params[i], fresh->sample_params[i], 1e-12) << i;
    for (int i = 0; i < 6 * sd->nsamples; ++i) EXPECT_NEAR(sd->samples[i], fresh->samples[i], 1e-12) << i;
    ASSERT_EQ(sd->nbreaks, fresh->nbreaks);
    for (int i = 0; i < sd->nbreaks; ++i) {
        EXPECT_NEAR(sd->break_params[i], fresh->break_params[i], 1e-12) << i;
        double by_span[6], direct[6];
        ASSERT_EQ(eval_pcurve_span_derivs(pc.p, 1, &sd->break_params[i], 0, &sd->break_index[i], 1, by_span), 0);
        eval_pcurve_derivs(pc.p, 1, &sd->break_params[i], 0, direct);
        for (int c = 0; c < 6; ++c) EXPECT_NEAR(by_span[c], direct[c], 1e-12) << i;
    }

    reverse_pcurve(&pc.p);
    EXPECT_EQ(Doubles(pc.p->points, pc.p->points + 20), Doubles(before.p->points, before.p->points + 20));
    EXPECT_EQ(Doubles(pc.p->knots, pc.p->knots + 7), CUBIC_KNOTS);
    EXPECT_EQ(pc.p->extents[0], 0.25);
    EXPECT_EQ(pc.p->extents[1], 1.5);
    expect_same_cache(pc.p->segment_data, before.p->segment_data);

    // Knots that start elsewhere come back shifted to start at 0.
    Pcurve_owner shifted(nurbs(3, OPS_CUBIC, {5, 5, 5, 6, 7, 7, 7}));
    reverse_pcurve(&shifted.p);
    reverse_pcurve(&shifted.p);
    EXPECT_EQ(Doubles(shifted.p->knots, shifted.p->knots + 7), CUBIC_KNOTS);
}

TEST(PcurveReversal, TrimmedUniformCurveKeepsItsPiece)
{
    Pcurve_owner pc(create_pcurve(GCO_CREATE_PCURVE_S, 3, 5, OPS_CUBIC.data()));
    pc.p->trim = 1;
    pc.p->extents[0] = 0.5;
    pc.p->extents[1] = 1.2;
    Pcurve_owner before(copy_pcurve(&pc.p));
    before.p->trim = 1;
    before.p->extents[0] = 0.5;
    before.p->extents[1] = 1.2;
    reverse_pcurve(&pc.p);
    EXPECT_EQ(Doubles(pc.p->knots, pc.p->knots + 7), CUBIC_KNOTS);
    for (double u : {0.0, 0.4, 1.0}) {
        double a[3], b[3];
        const double back = 1 - u;
        eval_pcurve_points(pc.p, 1, &u, 1, a);
        eval_pcurve_points(before.p, 1, &back, 1, b);
        expect_same_point(Doubles(a, a + 3), Doubles(b, b + 3), 1e-12, "u=" + std::to_string(u));
    }
}

TEST(PcurveClosure, ByControlPointsOrByEvaluation)
{
    struct Case {
        Doubles points;
        int closed;
    } cases[] = {
        {{0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1}, 1},                  // a square
        {{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, 0},                  // never leaves
        {{0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 0.01, 0, 1}, 0},               // open
        {{0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 0.0005, 0, 1}, 1},             // within 0.001
    };
    for (const Case &c : cases) {
        Pcurve_owner pc(nurbs(1, c.points, {0, 1, 2, 3, 4}));
        int closed = -1;
        double range[2];
        ASSERT_EQ(check_pcurve_closed(pc.p, &closed, range), 0);
        EXPECT_EQ(closed, c.closed) << c.points[17];
        EXPECT_EQ(range[0], 0.0);
        EXPECT_EQ(range[1], 4.0);
    }
    Pcurve_owner two(create_uv_line_pcurve(0, 0, 0, 0, nullptr));
    int closed = -1;
    double range[2];
    check_pcurve_closed(two.p, &closed, range);
    EXPECT_EQ(closed, 0);

    // A trimmed full circle is judged by its evaluated points.
    const double v[3] = {0, 0, 0}, identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Gco_conic *circle = create_conic(GCO_CREATE_ARC, v, 1.0, 0.0, 2 * PI, identity);
    Gco_pcurve *pc = nullptr;
    ASSERT_EQ(conic_to_pcurve(circle, &pc), 0);
    pc->trim = 1;
    pc->extents[0] = 0;
    pc->extents[1] = 2 * PI;
    check_pcurve_closed(pc, &closed, range);
    EXPECT_EQ(closed, 1);
    pc->extents[1] = PI;
    check_pcurve_closed(pc, &closed, range);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(range[1], PI);
    free_pcurve(&pc);
    free_conic(&circle);
}

TEST(UvLine, DegreeOneFromPointToPoint)
{
    Gco_pcurve *out = nullptr;
    Pcurve_owner line(create_uv_line_pcurve(1, 2, 3, 5, &out));
    ASSERT_NE(line.p, nullptr);
    EXPECT_EQ(out, line.p);
    EXPECT_EQ(line.p->type, 'n');
    EXPECT_EQ(line.p->degree, 1);
    EXPECT_EQ(line.p->npoints, 2);
    EXPECT_EQ(Doubles(line.p->points, line.p->points + 8), (Doubles{1, 2, 0, 1, 3, 5, 0, 1}));
    EXPECT_EQ(Doubles(line.p->knots, line.p->knots + 2), (Doubles{0, 1}));
    EXPECT_EQ(line.p->iges_type, 1);
    EXPECT_EQ(line.p->rational, 0);
    EXPECT_EQ(line.p->trim, 0);
    expect_same_point(eval_at(line.p, 0.5), {2, 3.5, 0}, 1e-15, "middle");
}

}  // namespace
