// Operations on curve records that topology code uses: a string, conic or
// pcurve record split in two, and the end points of any curve record,
// composite curves included.
#include "geometry/curve_ops.h"

#include "gco/gco.h"
#include "geometry/bspline.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

const double pi = 3.14159265358979323846;

// ---- curve splits -----------------------------------------------------------------------------------------

TEST(SplitCurve, StringSplitsAtTheInterpolatedPoint)
{
    // The source slot s keeps the part before the split and slot t receives the part after it.
    // Parameter 0.3 on a line from x = 0 to x = 10 puts the shared point at x = 3, so the source
    // must end there and the new string must start there.
    Test_block b;
    const double line[6] = {0, 0, 0, 10, 0, 0};
    int s = b.add(GCO_STRING, create_string(303, line, 304));
    // Filled before the split, because the last checks compare the relations and attributes of the
    // two slots after it.
    add_sample_lists(b.data(), s);
    int t = b.add_slot();
    // Set beforehand to show which ids the split touches: the target ends with the source's he_id
    // but keeps its own tg_id.
    b.data()[t].tg_id = 555;
    ASSERT_EQ(split_string_entity(b.data(), s, t, 0.3), 0);
    const Gco_string *src = static_cast<Gco_string *>(b.data()[s].entity);
    const Gco_string *dst = static_cast<Gco_string *>(b.data()[t].entity);
    ASSERT_NE(dst, nullptr);
    const double want_src[6] = {0, 0, 0, 3, 0, 0}, want_dst[6] = {3, 0, 0, 10, 0, 0};
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(src->sections[0].points[k], want_src[k], 1e-12) << k;
        EXPECT_NEAR(dst->sections[0].points[k], want_dst[k], 1e-12) << k;
    }
    EXPECT_EQ(b.data()[t].he_id, b.data()[s].he_id);
    EXPECT_EQ(b.data()[t].tg_id, 555);
    expect_same_header(b.data()[s].header, b.data()[t].header);
    expect_same_relations(b.data()[s].relations, b.data()[t].relations);
    expect_same_attributes(b.data()[s].attributes, b.data()[t].attributes);
}

// A string of three points is refused even though 0.5 is a usable parameter on a shorter one. The
// refusal must come before anything is written: the target slot stays without entity and header,
// and the source's second point still has x = 1.
TEST(SplitCurve, StringOfThreePointsIsLeftAlone)
{
    Test_block b;
    const double pts[9] = {0, 0, 0, 1, 0, 0, 2, 0, 0};
    int s = b.add(GCO_STRING, create_string(301, 3, pts, 304));
    int t = b.add_slot();
    EXPECT_EQ(split_string_entity(b.data(), s, t, 0.5), -1);
    EXPECT_EQ(b.data()[t].entity, nullptr);
    EXPECT_EQ(b.data()[t].header, nullptr);
    EXPECT_EQ(static_cast<Gco_string *>(b.data()[s].entity)->sections[0].points[3], 1.0);
}

// The split parameter of an arc is the angle itself in radians, not a fraction of the range: pi /
// 2 on an arc from 0 to pi gives 0 .. pi / 2 and pi / 2 .. pi. The new arc keeps the radius of 2.
TEST(SplitCurve, ArcSplitsAtTheAngle)
{
    Test_block b;
    const double centre[3] = {0, 0, 0};
    int s = b.add(GCO_CONIC, create_conic(200, centre, 2.0, 0.0, pi, IDENTITY));
    int t = b.add_slot();
    ASSERT_EQ(split_conic_entity(b.data(), s, t, pi / 2), 0);
    const Gco_conic *a = static_cast<Gco_conic *>(b.data()[s].entity);
    const Gco_conic *c = static_cast<Gco_conic *>(b.data()[t].entity);
    EXPECT_DOUBLE_EQ(a->start_angle, 0.0);
    EXPECT_DOUBLE_EQ(a->end_angle, pi / 2);
    EXPECT_DOUBLE_EQ(c->start_angle, pi / 2);
    EXPECT_DOUBLE_EQ(c->end_angle, pi);
    EXPECT_EQ(c->hmajor, 2.0);
}

TEST(SplitCurve, PcurveHalvesMeetAtTheSplitParameter)
{
    Test_block b;
    const double pts[8] = {0, 0, 0, 1, 10, 0, 0, 1};
    const double knots[2] = {0, 1};
    const double origin[3] = {0, 0, 0};
    const double extents[2] = {0, 1};
    int s = b.add(GCO_PCURVE, create_pcurve(702, 1, 2, pts, knots, origin, 0, extents));
    int t = b.add_slot();
    const int result = split_pcurve_entity(b.data(), s, t, 0.3);
    Gco_pcurve *a = static_cast<Gco_pcurve *>(b.data()[s].entity);
    Gco_pcurve *c = static_cast<Gco_pcurve *>(b.data()[t].entity);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(c, nullptr);
    // Either result is accepted, but both slots must hold a pcurve in each case. The halves are
    // evaluated only when the split returns 0.
    if (result != 0) {
        // The trims could not be made explicit: both halves keep their trim.
        EXPECT_EQ(a->trim, 1);
        EXPECT_EQ(a->extents[1], 0.3);
        EXPECT_EQ(c->trim, 1);
        EXPECT_EQ(c->extents[0], 0.3);
        return;
    }
    // Parameters 0 and 1 must reach the ends of each half, although the cut was made at 0.3. Each
    // point takes three values, so index 3 is the x of the second point: the first half ends at x
    // = 3, where the second begins.
    const double ends[2] = {0, 1};
    double pa[6], pc[6];
    ASSERT_EQ(eval_pcurve_points(a, 2, ends, 1, pa), 0);
    ASSERT_EQ(eval_pcurve_points(c, 2, ends, 1, pc), 0);
    EXPECT_NEAR(pa[3], 3.0, 1e-9);
    EXPECT_NEAR(pc[0], 3.0, 1e-9);
    EXPECT_NEAR(pc[3], 10.0, 1e-9);
}

// ---- end points --------------------------------------------------------------------------------------------

TEST(CurveEndPoints, OtherTypesAndEmptyCompositesFail)
{
    Test_block b;
    int p = b.add(GCO_POINT, create_point(100, 1.0, 2.0, 3.0));
    int empty = b.add(GCO_COMP_CRV, create_comp_crv(0));
    // Filled with 7 so that a write to the output on a failing call would show.
    double out[6] = {7, 7, 7, 7, 7, 7};
    EXPECT_EQ(get_curve_end_points(b.data(), p, out), -1);
    EXPECT_EQ(get_curve_end_points(b.data(), empty, out), -1);
    for (double v : out) EXPECT_EQ(v, 7.0);
}

TEST(CurveEndPoints, CompositeThatHoldsItselfEndsWithFailure)
{
    Test_block b;
    // The composite names record 0 as its member, which is itself only if it lands in the first
    // slot; the check of c below guards that. The query has to give up with -1 instead of
    // descending without end.
    const int ids[1] = {0};
    const int dirs[1] = {1};
    const int cont[1] = {0};
    int c = b.add(GCO_COMP_CRV, create_comp_crv(3700, 1, ids, dirs, cont, 0, 0.01));
    ASSERT_EQ(c, 0);
    double out[6];
    EXPECT_EQ(get_curve_end_points(b.data(), c, out), -1);
}

TEST(CurveEndPoints, ReversedMemberGivesItsEndFirst)
{
    Test_block b;
    const double line[6] = {1, 2, 3, 4, 5, 6};
    int s = b.add(GCO_STRING, create_string(303, line, 304));
    // The string is queried by itself first, so that a failure further down points to the
    // composite and not to its member.
    double member[6];
    ASSERT_EQ(get_curve_end_points(b.data(), s, member), 0);
    const int ids[1] = {s};
    // Direction -1 runs the member backwards: the line from (1, 2, 3) to (4, 5, 6) gives the
    // composite the start (4, 5, 6) and the end (1, 2, 3).
    const int dirs[1] = {-1};
    const int cont[1] = {0};
    int c = b.add(GCO_COMP_CRV, create_comp_crv(3700, 1, ids, dirs, cont, 0, 0.01));
    double out[6];
    ASSERT_EQ(get_curve_end_points(b.data(), c, out), 0);
    const double want[6] = {4, 5, 6, 1, 2, 3};
    for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(out[k], want[k]) << k;
}

}  // namespace
