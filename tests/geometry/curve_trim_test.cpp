// Trimming and extension of curves in place: a pcurve's trim made its knot
// range (cut, nudged or left), the messages and the untouched geometry of a
// trim that is too small, trims of conic, string and pcurve entities (a
// string keeps the points between its new ends), the cut of one end, and
// the extension of a pcurve until a point projects onto it.
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/curve_query.h"
#include "tests/support/curve_builders.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {


// x equal to the parameter from 0 to 3 along the x axis, y = x^2 / 10 bent
// so that cuts must keep the shape (poles at the Greville points of
// 0 0 0 0 1 2 3 3 3 3).
Gco_pcurve *cubic_on_0_3()
{
    const double g[6] = {0, 1.0 / 3, 1, 2, 8.0 / 3, 3};
    std::vector<double> poles;
    for (double x : g) poles.insert(poles.end(), {x, 0.0, 0.0, 1.0});
    // A bend in y that a cut must carry: pole y values.
    const double y[6] = {0, 0.5, -0.3, 0.8, 0.2, 0};
    for (int i = 0; i < 6; ++i) poles[4 * i + 1] = y[i];
    const double knots[8] = {0, 0, 0, 1, 2, 3, 3, 3};
    const double ext[2] = {0, 0};
    return create_pcurve(GCO_CREATE_PCURVE_N, 3, 6, poles.data(), knots, ORIGIN, 0, ext, 0, 0, 0, 0, 0);
}

std::vector<double> points_at(Gco_pcurve *pc, const std::vector<double> &params)
{
    std::vector<double> out(3 * params.size());
    EXPECT_EQ(eval_pcurve_points(pc, static_cast<int>(params.size()), params.data(), 0, out.data()), 0);
    return out;
}

class CurveTrim : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("trim.txt", false);
    }
};

// ---- trim made explicit ------------------------------------------------------------------------------

TEST_F(CurveTrim, CutKeepsShapeAndParameters)
{
    Pcurve_owner pc(cubic_on_0_3());
    const std::vector<double> params = {0.5, 0.9, 1.7, 2.2, 2.5};
    const std::vector<double> before = points_at(pc.p, params);
    pc.p->trim = 1;
    pc.p->extents[0] = 0.5;
    pc.p->extents[1] = 2.5;
    ASSERT_EQ(trim_pcurve_extent(&pc.p), 0);
    EXPECT_EQ(pc.p->trim, 0);
    const int m = pc.p->degree + pc.p->npoints - 1;
    EXPECT_NEAR(pc.p->knots[0], 0.5, 1e-12);
    EXPECT_NEAR(pc.p->knots[m - 1], 2.5, 1e-12);
    EXPECT_EQ(pc.p->extents[0], pc.p->knots[0]);
    EXPECT_EQ(pc.p->extents[1], pc.p->knots[pc.p->npoints - 1]);
    const std::vector<double> after = points_at(pc.p, params);
    for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(after[i], before[i], 1e-12) << i;
}

TEST_F(CurveTrim, TinyDifferencesAreNudgedOrLeft)
{
    // Extents equal to the knot range within 1e-10 of it: nothing happens,
    // the trim flag stays.
    Pcurve_owner same(cubic_on_0_3());
    same.p->trim = 1;
    same.p->extents[0] = 0.0;
    same.p->extents[1] = 3.0 - 1e-11;
    ASSERT_EQ(trim_pcurve_extent(&same.p), 0);
    EXPECT_EQ(same.p->trim, 1);
    EXPECT_EQ(same.p->npoints, 6);

    // 5e-8 of the range inside both ends: the start is nudged (first pole and
    // first three knots), the end difference is dropped.
    Pcurve_owner both(cubic_on_0_3());
    const double d = 5e-8 * 3.0;
    const double p0 = both.p->points[0], p1 = both.p->points[4];
    both.p->trim = 1;
    both.p->extents[0] = d;
    both.p->extents[1] = 3.0 - d;
    ASSERT_EQ(trim_pcurve_extent(&both.p), 0);
    EXPECT_EQ(both.p->trim, 0);
    EXPECT_EQ(both.p->npoints, 6);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(both.p->knots[i], d, 1e-18);
    EXPECT_NEAR(both.p->points[0], p0 + d * 3 / 1.0 * (p1 - p0), 1e-15);
    EXPECT_EQ(both.p->knots[7], 3.0);
    EXPECT_EQ(both.p->extents[0], both.p->knots[0]);
    EXPECT_EQ(both.p->extents[1], 3.0);

    // Only the end trimmed that way: nothing changes and the flag stays.
    Pcurve_owner end(cubic_on_0_3());
    end.p->trim = 1;
    end.p->extents[0] = 0.0;
    end.p->extents[1] = 3.0 - d;
    ASSERT_EQ(trim_pcurve_extent(&end.p), 0);
    EXPECT_EQ(end.p->trim, 1);
    EXPECT_EQ(end.p->knots[7], 3.0);
}

TEST_F(CurveTrim, ExtentTooSmallReportsAndKeepsTheGeometry)
{
    Pcurve_owner pc(cubic_on_0_3());
    const std::vector<double> poles(pc.p->points, pc.p->points + 24);
    pc.p->trim = 1;
    pc.p->extents[0] = 3.0;
    pc.p->extents[1] = 3.0;
    EXPECT_EQ(trim_pcurve_extent(&pc.p), -1);
    const std::string text = progress_text();
    EXPECT_NE(text.find("Error in trim - parametric extent too small\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Extent from 3.000000 to 3.000000\n"), std::string::npos) << text;
    EXPECT_EQ(pc.p->trim, 1);
    EXPECT_EQ(pc.p->npoints, 6);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(pc.p->points[i], poles[i]);
    EXPECT_EQ(pc.p->knots[0], 0.0);
}

TEST_F(CurveTrim, UniformKindsBecomeNurbs)
{
    const double poles[16] = {0, 0, 0, 1, 1, 1, 0, 1, 2, 1, 0, 1, 3, 0, 0, 1};
    Pcurve_owner pc(create_pcurve(GCO_CREATE_PCURVE_S, 2, 4, poles));
    ASSERT_NE(pc.p, nullptr);
    pc.p->trim = 1;
    pc.p->extents[0] = 0.0;
    pc.p->extents[1] = 2.0;
    ASSERT_EQ(trim_pcurve_extent(&pc.p), 0);
    EXPECT_EQ(pc.p->type, 'n');
    ASSERT_NE(pc.p->knots, nullptr);
    EXPECT_EQ(pc.p->knots[pc.p->degree + pc.p->npoints - 2], 2.0);
}

// ---- trims of entities ---------------------------------------------------------------------------------

TEST_F(CurveTrim, EntitiesByType)
{
    Test_block b;
    const int arc = b.add(GCO_CONIC, make_test_conic('a', ORIGIN, 0, 1.0, 0, 0, PI, IDENTITY));
    const double four[12] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0};
    const int polyline = b.add(GCO_STRING, create_string(GCO_STRING_ARRAY, 4, four, GCO_STRING_END));
    const double two[6] = {0, 0, 0, 0, 4, 0};
    const int line = b.add(GCO_STRING, create_string(GCO_STRING_ARRAY, 2, two, GCO_STRING_END));
    const int pc = b.add(GCO_PCURVE, cubic_on_0_3());
    const int point = b.add(GCO_POINT, create_point(GCO_CREATE_POINT, 1.0, 2.0, 3.0));

    ASSERT_EQ(trim_curve_to_range(b.data(), arc, 0.5, 2.0), 0);
    const Gco_conic *c = static_cast<const Gco_conic *>(b.data()[arc].entity);
    EXPECT_EQ(c->start_angle, 0.5);
    EXPECT_EQ(c->end_angle, 2.0);

    // The polyline is cut at both ends and keeps the points between.
    ASSERT_EQ(trim_curve_to_range(b.data(), polyline, 0.5 / 3, 2.5 / 3), 0);
    const Gco_string_section &sec = static_cast<const Gco_string *>(b.data()[polyline].entity)->sections[0];
    ASSERT_EQ(sec.npoints, 4);
    const double want[4] = {0.5, 1, 2, 2.5};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(sec.points[3 * i], want[i], 1e-12) << i;

    ASSERT_EQ(trim_curve_to_range(b.data(), line, 0.25, 0.5), 0);
    const Gco_string_section &ls = static_cast<const Gco_string *>(b.data()[line].entity)->sections[0];
    ASSERT_EQ(ls.npoints, 2);
    EXPECT_NEAR(ls.points[1], 1.0, 1e-12);
    EXPECT_NEAR(ls.points[4], 2.0, 1e-12);

    ASSERT_EQ(trim_curve_to_range(b.data(), pc, 1.0, 2.0), 0);
    const Gco_pcurve *p = static_cast<const Gco_pcurve *>(b.data()[pc].entity);
    EXPECT_EQ(p->trim, 0);
    EXPECT_NEAR(p->extents[0], 1.0, 1e-12);
    EXPECT_NEAR(p->extents[1], 2.0, 1e-12);

    EXPECT_EQ(trim_curve_to_range(b.data(), point, 0, 1), -1);
}

TEST_F(CurveTrim, ExplicitTrimClearsTheFlagEvenWithoutACut)
{
    Test_block b;
    const int pc = b.add(GCO_PCURVE, cubic_on_0_3());
    ASSERT_EQ(trim_curve_to_range_explicit(b.data(), pc, 0.0, 3.0), 0);
    EXPECT_EQ(static_cast<const Gco_pcurve *>(b.data()[pc].entity)->trim, 0);
    const int other = b.add(GCO_PCURVE, cubic_on_0_3());
    ASSERT_EQ(trim_curve_to_range(b.data(), other, 0.0, 3.0), 0);
    EXPECT_EQ(static_cast<const Gco_pcurve *>(b.data()[other].entity)->trim, 1);
}

// The explicit trim cuts as trim_pcurve does, knots moved to start at 0:
// 1 .. 2 of the cubic on 0 .. 3 becomes a curve on 0 .. 1 with the same
// points; the plain trim keeps the parameters 1 .. 2.
TEST_F(CurveTrim, ExplicitTrimStartsTheKnotsAtZero)
{
    Test_block b;
    const int pc = b.add(GCO_PCURVE, cubic_on_0_3());
    Pcurve_owner whole(cubic_on_0_3());
    const std::vector<double> before = points_at(whole.p, {1.0, 1.25, 1.5, 2.0});
    ASSERT_EQ(trim_curve_to_range_explicit(b.data(), pc, 1.0, 2.0), 0);
    Gco_pcurve *p = static_cast<Gco_pcurve *>(b.data()[pc].entity);
    EXPECT_EQ(p->trim, 0);
    EXPECT_EQ(p->knots[0], 0.0);
    EXPECT_NEAR(p->extents[0], 0.0, 1e-12);
    EXPECT_NEAR(p->extents[1], 1.0, 1e-12);
    const std::vector<double> after = points_at(p, {0.0, 0.25, 0.5, 1.0});
    for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(after[i], before[i], 1e-12) << i;
    const int plain = b.add(GCO_PCURVE, cubic_on_0_3());
    ASSERT_EQ(trim_curve_to_range(b.data(), plain, 1.0, 2.0), 0);
    EXPECT_NEAR(static_cast<const Gco_pcurve *>(b.data()[plain].entity)->extents[0], 1.0, 1e-12);
}

TEST_F(CurveTrim, CutAtAParameter)
{
    struct Case {
        const char *what;
        double t;
        int side;
        double start, end;
    };
    const Case cases[] = {
        {"drop the part before, in the first half", 0.5, 0, 0.5, 2.0},
        {"drop the part before, in the second half: nothing", 1.5, 0, 0.0, 2.0},
        {"drop the part before, within 1e-6 of the start: nothing", 1e-7, 0, 0.0, 2.0},
        {"drop the part after, in the second half", 1.5, 1, 0.0, 1.5},
        {"drop the part after, in the first half: nothing", 0.5, 1, 0.0, 2.0},
        {"another side: nothing", 0.5, 2, 0.0, 2.0},
    };
    for (const Case &c : cases) {
        Test_block b;
        const int arc = b.add(GCO_CONIC, make_test_conic('a', ORIGIN, 0, 1.0, 0, 0, 2.0, IDENTITY));
        EXPECT_EQ(cut_curve_at_param(b.data(), arc, c.t, c.side), 0) << c.what;
        const Gco_conic *k = static_cast<const Gco_conic *>(b.data()[arc].entity);
        EXPECT_EQ(k->start_angle, c.start) << c.what;
        EXPECT_EQ(k->end_angle, c.end) << c.what;
    }
}

// ---- extension ---------------------------------------------------------------------------------------------

TEST_F(CurveTrim, ExtendToAPointBeyondAnEnd)
{
    struct Case {
        const char *what;
        double P[3];
        int result;
        double param;
    };
    // The straight part of the cubic's continuation: poles in x only.
    const Case cases[] = {
        {"0.2 span beyond the end, on the line", {3.2, 0, 0}, 0, 3.2},
        {"0.2 span before the start, on the line", {-0.2, 0, 0}, 0, -0.2},
        {"four spans away", {7.0, 0, 0}, -1, 0},
        {"beside the middle", {1.5, 1, 0}, -1, 0},
    };
    for (const Case &c : cases) {
        Test_block b;
        Gco_pcurve *straight = cubic_on_0_3();
        for (int i = 0; i < 6; ++i) straight->points[4 * i + 1] = 0.0;
        const int id = b.add(GCO_PCURVE, straight);
        double t = -99, d = -99;
        ASSERT_EQ(extend_pcurve_to_point(b.data(), id, c.P, &t, &d), c.result) << c.what;
        const Gco_pcurve *now = static_cast<const Gco_pcurve *>(b.data()[id].entity);
        if (c.result != 0) {
            EXPECT_EQ(now, straight) << c.what;
            EXPECT_EQ(now->knots[0], 0.0);
            EXPECT_EQ(now->knots[7], 3.0);
            continue;
        }
        EXPECT_NEAR(t, c.param, 1e-6) << c.what;
        EXPECT_NEAR(d, 0.0, 1e-6) << c.what;
        // Extended by half the end span in the first try.
        const int m = now->degree + now->npoints - 1;
        if (c.param > 3)
            EXPECT_NEAR(now->knots[m - 1], 3.5, 1e-12) << c.what;
        else
            EXPECT_NEAR(now->knots[0], -0.5, 1e-12) << c.what;
    }
    Test_block b;
    const int arc = b.add(GCO_CONIC, make_test_conic('a', ORIGIN, 0, 1.0, 0, 0, 2.0, IDENTITY));
    const double P[3] = {2, 0, 0};
    double t, d;
    EXPECT_EQ(extend_pcurve_to_point(b.data(), arc, P, &t, &d), -1);
}

}  // namespace
