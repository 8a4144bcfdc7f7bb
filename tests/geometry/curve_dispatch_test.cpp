// The curve dispatchers on a small block of a conic, a string, a pcurve and
// composite curves: evaluation by type, composite members and their
// directions, ranges, closure, lengths, the messages for types without a
// range, composites that name themselves, and the short-edge test.
#include "gco/gco.h"
#include "geometry/curve_ops.h"
#include "geometry/curves.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {


// Each test gets its own block, filled by SetUp with one entity per case to be told apart: three
// proper curves, a composite of them, a point that is no curve, and two composites that cannot be
// evaluated. Tests address them by index and may add further entities of their own.
class CurveDispatch : public Progress_fixture {
protected:
    Test_block b;
    // Indexes into b, not pointers. They stay -1 until SetUp has stored the matching entity.
    int arc = -1, polyline = -1, line = -1, composite = -1, point = -1, self = -1, empty = -1;

    void SetUp() override
    {
        Progress_fixture::SetUp();
        // Opened before any entity is made or evaluated, so that progress_text() can later show
        // both that valid calls wrote nothing and what the failing ones reported.
        open_progress("dispatch.txt", false);
        const double origin[3] = {0, 0, 0};
        arc = b.add(GCO_CONIC, create_conic(GCO_CREATE_ARC, origin, 1.0, 0.0, PI / 2, IDENTITY));
        // Legs of length 5 and 12, unequal on purpose of the checks: normalised 0.5 must give the
        // corner (3, 4, 0), because the parameter counts segments and not distance.
        const double legs[9] = {0, 0, 0, 3, 4, 0, 3, 4, 12};
        polyline = b.add(GCO_STRING, create_string(GCO_STRING_ARRAY, 3, legs, GCO_STRING_END));
        line = b.add(GCO_PCURVE, create_uv_line_pcurve(0, 0, 2, 0, nullptr));
        // With direction -1 the string runs from (3, 4, 12) back to the origin. The arc ends at
        // (0, 1, 0), so the members do not join there, and a point near that step shows which
        // member produced it.
        const int members[3] = {arc, polyline, line}, directions[3] = {1, -1, 1}, continuity[3] = {0, 0, 0};
        composite = b.add(GCO_COMP_CRV, create_comp_crv(GCO_CREATE_COMP_CRV, 3, members, directions, continuity));
        point = b.add(GCO_POINT, create_point(GCO_CREATE_POINT, 1.0, 2.0, 3.0));
        // The entity count is read before the add, since it is the index the new composite will
        // receive. Adding anything between these two lines would make it name another entity
        // instead of itself.
        const int next = b.block.num_ents, own[1] = {next}, forward[1] = {1};
        self = b.add(GCO_COMP_CRV, create_comp_crv(GCO_CREATE_COMP_CRV, 1, own, forward, forward));
        empty = b.add(GCO_COMP_CRV, create_comp_crv(GCO_CREATE_COMP_CRV, 0));
    }
};

// Compares exactly three coordinates, so p and q must each hold at least three. Derivatives are
// checked by passing p + 3.
void expect_point(const double *p, const std::vector<double> &q, const std::string &what)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], q[i], 1e-12) << what << " [" << i << "]";
}

TEST_F(CurveDispatch, EvaluatesEveryCurveTypeByItsOwnParameter)
{
    const double half = 0.5;
    double p[6];
    ASSERT_EQ(eval_curve_points(b.data(), arc, 1, &half, 1, p), 0);
    expect_point(p, {std::sqrt(0.5), std::sqrt(0.5), 0}, "arc");
    ASSERT_EQ(eval_curve_points(b.data(), polyline, 1, &half, 1, p), 0);
    expect_point(p, {3, 4, 0}, "string");
    ASSERT_EQ(eval_curve_points(b.data(), line, 1, &half, 1, p), 0);
    expect_point(p, {1, 0, 0}, "pcurve");
    // Flag 0 passes the plain parameter, where each leg spans one unit. At 0.5 the point is on the
    // first leg and the derivative is that whole leg, (3, 4, 0).
    ASSERT_EQ(eval_curve_derivs(b.data(), polyline, 1, &half, 0, p), 0);
    expect_point(p + 3, {3, 4, 0}, "string derivative");
    ASSERT_EQ(eval_curve_derivs(b.data(), line, 1, &half, 1, p), 0);
    expect_point(p + 3, {2, 0, 0}, "pcurve derivative");

    EXPECT_EQ(eval_curve_points(b.data(), point, 1, &half, 1, p), -1);
    EXPECT_EQ(eval_curve_derivs(b.data(), point, 1, &half, 1, p), -1);
    EXPECT_EQ(eval_curve_points(b.data(), -1, 1, &half, 1, p), -1);
}

TEST_F(CurveDispatch, CompositeMembersAndDirections)
{
    // A normalised u is scaled by the three members into index plus fraction. For u = 0.4 that is
    // 1.2: index 1, fraction 0.2, turned to 0.8 by the reversal, or 1.6 on the two-leg string.
    // That lies 0.6 along the second leg, at z = 0.6 * 12 = 7.2. A value on a joint, such as 2/3,
    // belongs to the member that starts there.
    struct Case {
        double u;
        std::vector<double> point;
    } cases[] = {
        {0.0, {1, 0, 0}},                 // member 1 (arc) at its start
        {0.5, {3, 4, 0}},                 // member 2 (reversed string) at 1 - 0.5
        {0.4, {3, 4, 7.2}},               // member 2 at 1 - 0.2: string t = 1.6
        {2.0 / 3.0, {0, 0, 0}},           // member 3 (line) at its start
        {1.0, {2, 0, 0}},                 // member 3 at fraction 1
        {1.7, {2, 0, 0}},                 // beyond the end: the last member at 1
    };
    for (const Case &c : cases) {
        double p[3];
        ASSERT_EQ(eval_comp_crv_points(b.data(), composite, 1, &c.u, 1, p), 0) << c.u;
        expect_point(p, c.point, "composite u=" + std::to_string(c.u));
        double q[3];
        ASSERT_EQ(eval_curve_points(b.data(), composite, 1, &c.u, 1, q), 0);
        expect_point(q, c.point, "through the dispatcher");
    }
    // Plain parameters are member index plus fraction; the derivative is the
    // member's own, not turned for a reversed member.
    const double x = 1.5;
    double pd[6];
    // Parameter 1.5 is the middle of the reversed string, its corner at t = 1. There the
    // derivative is taken from the leg that starts at the corner, and it points up in z although
    // the composite runs down it.
    ASSERT_EQ(eval_comp_crv_derivs(b.data(), composite, 1, &x, 0, pd), 0);
    expect_point(pd, {3, 4, 0}, "plain parameter");
    expect_point(pd + 3, {0, 0, 12}, "member derivative");

    // A composite that names itself, or has no members, fails.
    double p[3];
    EXPECT_EQ(eval_curve_points(b.data(), self, 1, &x, 0, p), -1);
    EXPECT_EQ(eval_comp_crv_derivs(b.data(), self, 1, &x, 0, pd), -1);
    EXPECT_EQ(eval_comp_crv_points(b.data(), empty, 1, &x, 0, p), -1);
    // The arc is a valid curve for the dispatcher, but the composite evaluator accepts composites
    // only.
    EXPECT_EQ(eval_comp_crv_points(b.data(), arc, 1, &x, 0, p), -1);
}

TEST_F(CurveDispatch, RangesClosureAndLengths)
{
    double lo, hi;
    ASSERT_EQ(get_curve_extents(b.data(), arc, &lo, &hi), 0);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, PI / 2);
    // The extents of the string are 0 .. 1 even though its plain parameters run to 2 here, while
    // the arc reports its own angles.
    ASSERT_EQ(get_curve_extents(b.data(), polyline, &lo, &hi), 0);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 1.0);
    ASSERT_EQ(get_curve_extents(b.data(), line, &lo, &hi), 0);
    EXPECT_EQ(hi, 1.0);
    // Has to stand before the first failing call, because that call writes to the same progress
    // text.
    EXPECT_EQ(progress_text(), "");
    EXPECT_EQ(get_curve_extents(b.data(), point, &lo, &hi), -1);
    EXPECT_NE(progress_text().find("Error in definition of curve extents"), std::string::npos);
    EXPECT_NE(progress_text().find("- unsupported curve type 1\n"), std::string::npos);

    int closed = -1;
    double range[2];
    // Takes the entity itself, unlike the neighbouring calls, which take the block and an index.
    // The range is filled in for open curves too.
    ASSERT_EQ(check_curve_closed(&b.data()[polyline], &closed, range), 0);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(range[1], 1.0);
    ASSERT_EQ(check_curve_closed(&b.data()[arc], &closed, range), 0);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(range[1], PI / 2);
    EXPECT_EQ(check_curve_closed(&b.data()[point], &closed, range), -1);
    EXPECT_NE(progress_text().find("Error in checking of curve for closed condition\n"), std::string::npos);

    double length = 0;
    ASSERT_EQ(get_curve_length(b.data(), polyline, &length), 0);
    // The two legs, 5 + 12.
    EXPECT_DOUBLE_EQ(length, 17.0);
    ASSERT_EQ(get_curve_length(b.data(), arc, &length), 0);
    EXPECT_DOUBLE_EQ(length, PI / 2);
    ASSERT_EQ(get_curve_length(b.data(), line, &length), 0);
    EXPECT_NEAR(length, 2.0, 1e-12);
    EXPECT_EQ(get_curve_length(b.data(), point, &length), -1);
}

TEST_F(CurveDispatch, ShortEdgesByVerticesAndInnerPoints)
{
    const double a[3] = {0, 0, 0}, c[3] = {0.5, 0, 0}, on_circle[3] = {1, 0, 0};
    const int va = b.add(GCO_VERTEX, create_vertex(GCO_CREATE_VERTEX, a));
    const int vc = b.add(GCO_VERTEX, create_vertex(GCO_CREATE_VERTEX, c));
    const int vo = b.add(GCO_VERTEX, create_vertex(GCO_CREATE_VERTEX, on_circle));
    const int short_line = b.add(GCO_PCURVE, create_uv_line_pcurve(0, 0, 0.5, 0, nullptr));
    const double origin[3] = {0, 0, 0};
    // A full circle whose edge starts and ends at one vertex. The vertex distance is zero, so only
    // points inside the curve can show that the edge is not short.
    const int circle = b.add(GCO_CONIC, create_conic(GCO_CREATE_ARC, origin, 1.0, 0.0, 2 * PI, IDENTITY));
    const int faces[2] = {-1, -1};
    const int straight_ends[2] = {va, vc}, circle_ends[2] = {vo, vo};
    const int straight = b.add(GCO_EDGE, create_edge(GCO_CREATE_EDGE, short_line, 0, faces, straight_ends));
    const int loop = b.add(GCO_EDGE, create_edge(GCO_CREATE_EDGE, circle, 0, faces, circle_ends));
    // The edge's curve is the point entity, but its vertices are sound and 0.5 apart. A limit of
    // 0.3 is already exceeded by that distance and gives 0 without the curve; a limit of 1.0 needs
    // the curve and gives -1.
    const int broken = b.add(GCO_EDGE, create_edge(GCO_CREATE_EDGE, point, 0, faces, straight_ends));
    // The loop counts as short at limit 6.0 although its circumference is about 6.283, so the test
    // does not measure exact arc length.
    struct Case {
        int edge;
        double limit;
        int expected;
    } cases[] = {
        {straight, 1.0, 1}, {straight, 0.4, 0}, {loop, 1.0, 0}, {loop, 6.0, 1},
        {broken, 1.0, -1},  // its curve cannot be evaluated
        {broken, 0.3, 0},   // the vertices alone answer
        {arc, 1.0, -1},     // not an edge
    };
    for (const Case &k : cases) EXPECT_EQ(is_short_edge(b.data(), k.edge, k.limit), k.expected) << k.edge << " " << k.limit;
}

TEST(GeneratorEvaluation, ConicStringAndPcurveCurves)
{
    const double origin[3] = {0, 0, 0};
    Gco_conic *arc = create_conic(GCO_CREATE_ARC, origin, 2.0, 0.0, PI, IDENTITY);
    const double legs[6] = {0, 0, 0, 0, 0, 4};
    Gco_string *str = create_string(GCO_STRING_ARRAY, 2, legs, GCO_STRING_END);
    Gco_pcurve *pc = create_uv_line_pcurve(1, 1, 3, 1, nullptr);
    Gco_generator *g[3] = {create_generator(GCO_CREATE_GENERATOR, GCO_CONIC, &arc),
                           create_generator(GCO_CREATE_GENERATOR, GCO_STRING, &str),
                           create_generator(GCO_CREATE_GENERATOR, GCO_PCURVE, &pc)};
    // Points at half the range: the arc of radius 2 at a quarter turn, the middle of the single
    // leg of length 4, and the midpoint between (1, 1) and (3, 1).
    const std::vector<double> expected[3] = {{0, 2, 0}, {0, 0, 2}, {2, 1, 0}};
    const double half = 0.5;
    for (int i = 0; i < 3; ++i) {
        double p[3];
        ASSERT_EQ(eval_generator_points(g[i], 1, &half, 1, p), 0) << i;
        expect_point(p, expected[i], "generator " + std::to_string(i));
    }
    // A default generator has no curve to evaluate, so the call has to fail.
    Gco_generator *empty = create_generator(GCO_CREATE_DEFAULT);
    double p[3];
    EXPECT_EQ(eval_generator_points(empty, 1, &half, 1, p), -1);
    // x is a copy of the array element, so nothing written through &x reaches g, and its entries
    // must not be used after this loop.
    for (Gco_generator *x : g) free_generator(&x);
    free_generator(&empty);
    free_conic(&arc);
    free_string(&str);
    free_pcurve(&pc);
}

}  // namespace
