// Exact NURBS conversions: the B-spline tools (knot insertion, merging,
// degree elevation, the cut at a parameter) keep the curve they change; the
// generator, ruled, tabulated, revolved, planar and analytic conversions give
// surfaces whose points lie on their sources.
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/convert.h"
#include "geometry/curves.h"
#include "geometry/surface_eval.h"
#include "tests/support/entity_record.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {


// A curve of plain arrays in the model's knot convention, 3 doubles a point.
struct Curve {
    int degree;
    std::vector<double> points;
    // Holds npoints + degree - 1 values, so a clamped end repeats its knot degree times rather
    // than degree + 1. Seven points of degree 3 have nine knots: three zeros, 1, 2, 3 and three
    // fours.
    std::vector<double> knots;
    // One weight a point when rational. A polynomial curve may leave it empty, and eval then hands
    // over a null pointer.
    std::vector<double> weights;
    // Set apart from the weights: a curve may carry weights and still be polynomial, and the
    // conversions are tested on this flag.
    bool rational = false;
    int npoints() const { return static_cast<int>(points.size() / 3); }
};

// ASSERT macros need a function that returns void, so the point comes back through out, which must
// have room for three doubles.
void eval(const Curve &c, double t, double *out)
{
    ASSERT_EQ(eval_bspline_curve_derivs(c.points.data(), c.npoints(), c.degree, c.knots.data(), c.rational ? 1 : 0,
                                        c.weights.empty() ? nullptr : c.weights.data(), 3, 0, t, out),
              0)
        << "t = " << t;
}

// The clamped cubic on 0 .. 4 with interior knots 1, 2, 3 (seven points).
Curve sample_cubic(bool rational)
{
    // The points are irregular and lie in no common plane, so an error in one coordinate or one
    // span shows up in the comparisons.
    Curve c{3,
            {0, 0, 0, 1, 2, 0, 2, -1, 1, 4, 3, 0, 5, 0, 2, 6, 2, -1, 8, 1, 0},
            {0, 0, 0, 1, 2, 3, 4, 4, 4},
            {}};
    if (rational) {
        c.rational = true;
        c.weights = {1, 0.8, 1.5, 1, 2, 0.7, 1};
    }
    return c;
}

void expect_same_curve(const Curve &a, const Curve &b, double lo, double hi, int samples, double tol,
                       const std::string &what)
{
    // The loop runs through samples itself, so both ends are compared. Over 0 .. 4 with 200 steps
    // the step is 0.02, and samples 50, 100 and 150 fall on the interior knots 1, 2 and 3, where a
    // wrong change of span would show.
    for (int i = 0; i <= samples; ++i) {
        const double t = lo + (hi - lo) * i / samples;
        double pa[3], pb[3];
        eval(a, t, pa);
        eval(b, t, pb);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(pa[c], pb[c], tol) << what << " at t = " << t;
    }
}

// A NURBS pcurve record from a plain curve (points x, y, z, w).
Gco_pcurve *make_pcurve(const Curve &c, const double origin[3] = nullptr)
{
    // The record wants its points packed as four doubles each, while Curve keeps coordinates and
    // weights in separate arrays.
    std::vector<double> p;
    for (int i = 0; i < c.npoints(); ++i) {
        for (int k = 0; k < 3; ++k) p.push_back(c.points[3 * i + k]);
        // The weights are read only for a rational curve, since a polynomial one may have none;
        // its fourth value is 1.
        p.push_back(c.rational ? c.weights[i] : 1.0);
    }
    const double zero[3] = {0, 0, 0};
    // The extents cover the whole knot range, so the curve starts out untrimmed.
    const double ext[2] = {c.knots.front(), c.knots.back()};
    return create_pcurve(GCO_CREATE_PCURVE_N, c.degree, c.npoints(), p.data(), c.knots.data(),
                         origin ? origin : zero, 0, ext, 0, c.rational ? 1 : 0);
}

std::vector<double> pcurve_point(Gco_pcurve *pc, double t)
{
    double out[3];
    // A function that returns a value can't use ASSERT, so a failed evaluation is recorded and the
    // test goes on. The parameter t is a knot value of the curve, not a fraction of its range.
    EXPECT_EQ(eval_pcurve_points(pc, 1, &t, 0, out), 0);
    return {out[0], out[1], out[2]};
}

std::vector<double> surface_point(Gco_psurface *ps, double u, double v)
{
    const double uv[2] = {u, v};
    // The EXPECT below doesn't stop the test when the evaluation fails, so the point starts at
    // zero to have a defined value in that case.
    double out[3] = {0, 0, 0};
    EXPECT_EQ(eval_psurface_points(ps, 1, uv, out), 0);
    return {out[0], out[1], out[2]};
}

// ---- B-spline tools ----------------------------------------------------------------------------------

TEST(KnotInsertion, KeepsTheCurveAndGrowsTheArrays)
{
    for (bool rational : {false, true}) {
        const Curve original = sample_cubic(rational);
        Curve c = original;
        const int times = 2;
        // The insertion works in place through plain pointers and can't grow the vectors, so the
        // room is made first: for each inserted knot one point, one knot and one weight. Here 7
        // points become 9 and 9 knots become 11.
        c.points.resize(c.points.size() + 3 * times);
        c.knots.resize(c.knots.size() + times);
        c.weights.resize(c.weights.size() + times);
        int n = original.npoints();
        EXPECT_EQ(insert_bspline_knot(c.points.data(), &n, 3, c.knots.data(), rational, c.weights.data(), 3, 1.5,
                                      times),
                  0);
        ASSERT_EQ(n, 9);
        EXPECT_EQ(c.knots, (std::vector<double>{0, 0, 0, 1, 1.5, 1.5, 2, 3, 4, 4, 4}));
        // The resize gave the polynomial curve two weights, which is no full set for nine points.
        // Clearing them makes eval pass a null pointer.
        if (!rational) c.weights.clear();
        expect_same_curve(original, c, 0, 4, 200, 1e-12, rational ? "rational" : "polynomial");
    }
}

// A value within 1e-7 of the range of an existing knot goes on its own
// side of it, so that the knots stay in order and the curve stays as it
// was: above the knot 2 after it, below it before it, on it beside it. The
// psurface insertions along u and along v order theirs the same way.
TEST(KnotInsertion, ValueNextToAKnotKeepsTheKnotsInOrder)
{
    // The knot range is 4, so the tolerance is 4e-7 and an offset of 2e-7 lies inside it. The
    // values are close enough to count as next to the knot 2, yet distinct enough for their order
    // to matter.
    const double above = 2 + 2e-7, below = 2 - 2e-7;
    struct Case {
        double t;
        std::vector<double> knots;
    } cases[] = {
        {above, {0, 0, 0, 1, 2, above, 3, 4, 4, 4}},
        {below, {0, 0, 0, 1, below, 2, 3, 4, 4, 4}},
        {2, {0, 0, 0, 1, 2, 2, 3, 4, 4, 4}},
    };
    for (bool rational : {false, true})
        for (const Case &k : cases) {
            SCOPED_TRACE(k.t);
            const Curve original = sample_cubic(rational);
            Curve c = original;
            c.points.resize(c.points.size() + 3);
            c.knots.resize(c.knots.size() + 1);
            c.weights.resize(c.weights.size() + 1);
            int n = original.npoints();
            ASSERT_EQ(insert_bspline_knot(c.points.data(), &n, 3, c.knots.data(), rational, c.weights.data(), 3, k.t, 1),
                      0);
            ASSERT_EQ(n, 8);
            // The comparison is exact: the new knot keeps the value it was given and isn't pulled
            // onto the knot 2, and the knot 2 isn't moved either.
            EXPECT_EQ(c.knots, k.knots);
            if (!rational) c.weights.clear();
            expect_same_curve(original, c, 0, 4, 400, 1e-12, rational ? "rational" : "polynomial");
        }

    // The range is 1 here, so 5e-8 is inside the tolerance of 1e-7 and the new knot must still
    // follow 0.5. Four points of degree 2 use five knots; the sixth entry of the array is room for
    // the new one, as the net has room for 5 by 2 points.
    const double t = 0.5 + 5e-8;
    const std::vector<double> want = {0, 0, 0.5, t, 1, 1};
    // Four points along the direction of insertion (degree 2), two across.
    std::vector<double> net(3 * 10), weights(10, 1.0), knots = {0, 0, 0.5, 1, 1, 0};
    for (int i = 0; i < 8; ++i) net[3 * i] = i;
    int ncols = 4;
    ASSERT_EQ(insert_psurface_knot_u(net.data(), &ncols, 2, 2, knots.data(), 0, weights.data(), t, 1), 0);
    EXPECT_EQ(ncols, 5);
    EXPECT_EQ(knots, want);
    // The first insertion filled the spare entry, so the knots are set back before the v direction
    // is tried. The net may keep its changed points, because only the count and the knots are
    // checked here.
    knots = {0, 0, 0.5, 1, 1, 0};
    int nrows = 4;
    ASSERT_EQ(insert_psurface_knot_v(net.data(), 2, &nrows, 2, knots.data(), 0, weights.data(), t, 1), 0);
    EXPECT_EQ(nrows, 5);
    EXPECT_EQ(knots, want);
}

TEST(DegreeElevation, CubicToQuarticKeepsTheCurve)
{
    for (bool rational : {false, true}) {
        const Curve cubic = sample_cubic(rational);
        Gco_pcurve *pc = make_pcurve(cubic);
        ASSERT_NE(pc, nullptr);
        // The elevation changes the record in place, so the points to compare with are taken
        // before it.
        std::vector<std::vector<double>> before;
        for (int i = 0; i < 1000; ++i) before.push_back(pcurve_point(pc, 4.0 * i / 999));
        ASSERT_EQ(elevate_pcurve_degree(pc, 1), 0);
        EXPECT_EQ(pc->degree, 4);
        // Each of the four spans gains one point, 7 + 4 = 11, and each distinct knot gains one
        // repetition: the ends go from three to four, the interior knots from one to two. That
        // makes 11 + 4 - 1 = 14 knots.
        ASSERT_EQ(pc->npoints, 11);
        EXPECT_EQ(std::vector<double>(pc->knots, pc->knots + 14),
                  (std::vector<double>{0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 4}));
        for (int i = 0; i < 1000; ++i) {
            const std::vector<double> p = pcurve_point(pc, 4.0 * i / 999);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(p[c], before[i][c], 1e-12 * (1.0 + std::fabs(before[i][c]))) << "sample " << i;
        }
        free_pcurve(&pc);
    }
}

TEST(DegreeElevation, RepeatedKnotsAndLargerAmounts)
{
    // A quadratic with a double interior knot (a corner) raised by 2 and by 3.
    Curve quad{2, {0, 0, 0, 1, 2, 0, 2, 0, 1, 3, 1, 0, 4, 0, 0}, {0, 0, 1, 1, 2, 2}, {1, 2, 1, 0.5, 1}, true};
    // The double knot at 1 equals the degree, so the curve passes through its third point with a
    // corner there. A raise must repeat that knot further to keep the corner where it is.
    for (int amount : {2, 3}) {
        Gco_pcurve *pc = make_pcurve(quad);
        std::vector<std::vector<double>> before;
        for (int i = 0; i <= 200; ++i) before.push_back(pcurve_point(pc, 2.0 * i / 200));
        ASSERT_EQ(elevate_pcurve_degree(pc, amount), 0);
        EXPECT_EQ(pc->degree, 2 + amount);
        // n + t (D - 1) points with D = 3 distinct values.
        EXPECT_EQ(pc->npoints, 5 + amount * 2);
        for (int i = 0; i <= 200; ++i) {
            const std::vector<double> p = pcurve_point(pc, 2.0 * i / 200);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], before[i][c], 1e-12) << amount << " sample " << i;
        }
        free_pcurve(&pc);
    }
}

TEST(DegreeElevation, BinomialCoefficients)
{
    // The function returns 0 for n = 0 with k = 0, where the usual convention is 1, and 0 for a
    // negative n or k. Code that calls it must not count on the convention.
    struct Case {
        int n, k;
        double expected;
    } cases[] = {{0, 0, 0}, {-1, 1, 0}, {3, -1, 0}, {5, 0, 1}, {5, 5, 1}, {5, 2, 10}, {7, 3, 35}, {20, 10, 184756}};
    for (const Case &c : cases) EXPECT_DOUBLE_EQ(binomial_coefficient(c.n, c.k), c.expected) << c.n << " " << c.k;
}

TEST(TrimBspline, CutsBothSidesAtAnInnerParameter)
{
    // Side 1 keeps the part below t and side 2 the part above it. The cut end gets the parameter
    // repeated degree times, so the result is clamped again: cutting at 2.5 leaves 8 knots and 6
    // points below, 7 knots and 5 points above.
    struct Case {
        double t;
        int side;
        std::vector<double> knots;
        int npoints;
        double lo, hi;
    } cases[] = {
        {2.5, 1, {0, 0, 0, 1, 2, 2.5, 2.5, 2.5}, 6, 0, 2.5},
        {2.5, 2, {2.5, 2.5, 2.5, 3, 4, 4, 4}, 5, 2.5, 4},
        // Within 1e-7 of the range of a knot: the cut is made at the knot.
        {2.0000001, 1, {0, 0, 0, 1, 2, 2, 2}, 5, 0, 2},
        {2.0000001, 2, {2, 2, 2, 3, 4, 4, 4}, 5, 2, 4},
    };
    for (bool rational : {false, true}) {
        for (const Case &c : cases) {
            const Curve original = sample_cubic(rational);
            Curve cut = original;
            int n = original.npoints();
            // The cut works in the arrays as they are, with no room added beforehand, and reports
            // the new point count through n. A polynomial curve passes no weights at all.
            ASSERT_EQ(trim_bspline_at_param(cut.points.data(), &n, 3, cut.knots.data(), rational,
                                            rational ? cut.weights.data() : nullptr, 3, c.t, c.side),
                      0);
            ASSERT_EQ(n, c.npoints) << c.t << " side " << c.side;
            // The vectors still have the original length after the cut. They are shortened to n
            // points and degree + n - 1 knots, because eval takes the point count from the size of
            // the points array.
            cut.points.resize(3 * n);
            cut.knots.resize(3 + n - 1);
            if (rational) cut.weights.resize(n);
            // The bound is tight enough to tell 2 from 2.0000001, so a cut made at the given value
            // instead of at the nearby knot would fail here.
            for (size_t k = 0; k < c.knots.size(); ++k) EXPECT_NEAR(cut.knots[k], c.knots[k], 1e-15);
            expect_same_curve(original, cut, c.lo, c.hi, 100, 1e-9, "cut");
        }
    }
}

TEST(TrimBspline, LeavesNoSliverSpanAtTheCut)
{
    // With a range of 4 the knot tolerance is 4e-7 and ten times that is 4e-6. The cut lies 2e-6
    // above the knot 2: too far to be moved onto it, but close enough that a span from 2 to the
    // cut would be a sliver.
    Curve cut = sample_cubic(false);
    int n = cut.npoints();
    // The knot 2 lies within ten times 1e-7 of the range below the cut.
    ASSERT_EQ(trim_bspline_at_param(cut.points.data(), &n, 3, cut.knots.data(), 0, nullptr, 3, 2.000002, 1), 0);
    // A plain cut would keep the knot 2 and give six points. Five points show that this knot was
    // dropped and the last span now runs from 1 to the cut.
    ASSERT_EQ(n, 5);
    cut.points.resize(15);
    cut.knots.resize(7);
    EXPECT_EQ(cut.knots, (std::vector<double>{0, 0, 0, 1, 2.000002, 2.000002, 2.000002}));
    // The part up to the knot 2 is the original curve.
    expect_same_curve(sample_cubic(false), cut, 0, 2, 50, 1e-9, "kept span");
}

TEST(KnotMerge, MapsTheSecondRangeOntoTheFirst)
{
    struct Case {
        // The merged vector is in the first curve's range. ins1 lists what the first curve lacks,
        // in its own range, and ins2 what the second lacks, in the second's range. With ranges 0
        // .. 1 and 0 .. 10, the knot 2.5 maps to 0.25 for the first curve, and 0.5 maps back to 5
        // for the second.
        std::vector<double> k1, k2, merged, ins1, ins2;
    } cases[] = {
        {{0, 0, 0.5, 1, 1}, {0, 0, 1, 1}, {0, 0, 0.5, 1, 1}, {}, {0.5}},
        {{0, 0, 0.5, 1, 1}, {0, 0, 2.5, 10, 10}, {0, 0, 0.25, 0.5, 1, 1}, {0.25}, {5}},
    };
    for (const Case &c : cases) {
        const int c1 = static_cast<int>(c.k1.size()), c2 = static_cast<int>(c.k2.size());
        // The caller provides the room for the worst case: every knot of both vectors in the
        // merged one, and every knot of the other vector in each insertion list. The counts that
        // come back tell how much was used.
        std::vector<double> merged(c1 + c2), ins1(c2), ins2(c1);
        int nm, n1, n2;
        ASSERT_EQ(merge_knot_vectors(c.k1.data(), c1, c.k2.data(), c2, merged.data(), &nm, ins1.data(), &n1,
                                     ins2.data(), &n2),
                  0);
        merged.resize(nm);
        ins1.resize(n1);
        ins2.resize(n2);
        EXPECT_EQ(merged, c.merged);
        EXPECT_EQ(ins1, c.ins1);
        EXPECT_EQ(ins2, c.ins2);
    }
    // A range of 1e-6 is too short to be mapped onto another, whether it belongs to the first or
    // the second vector.
    const double tiny[2] = {0, 1e-6}, unit[2] = {0, 1};
    double merged[4], ins1[2], ins2[2];
    int nm, n1, n2;
    EXPECT_EQ(merge_knot_vectors(unit, 2, tiny, 2, merged, &nm, ins1, &n1, ins2, &n2), -1);
    EXPECT_EQ(merge_knot_vectors(tiny, 2, unit, 2, merged, &nm, ins1, &n1, ins2, &n2), -1);
}

// ---- generators and ruled surfaces -------------------------------------------------------------------------

class Conversion : public Progress_fixture {};

TEST_F(Conversion, GeneratorPcurvesGetStoredKnots)
{
    // Each point takes four doubles, x, y, z and weight. The first case reads only the first four
    // points, the second reads all five.
    const double pts[] = {0, 0, 0, 1, 1, 1, 1, 2, 0, 1, 3, 3, 0, 1, 4, 1, 0, 1, 5, 0, 0, 1};
    struct Case {
        int mode, degree, npoints;
        std::vector<double> knots;
    } cases[] = {
        {GCO_CREATE_PCURVE_Z, 3, 4, {0, 0, 0, 1, 1, 1}},
        {GCO_CREATE_PCURVE_S, 2, 5, {0, 0, 1, 2, 3, 3}},
    };
    for (const Case &c : cases) {
        // No knots are passed here, so the conversion has to write them out. Four points of degree
        // 3 make one span from 0 to 1; five points of degree 2 make three unit spans from 0 to 3.
        Gco_pcurve *source = create_pcurve(c.mode, c.degree, c.npoints, pts);
        ASSERT_NE(source, nullptr);
        Gco_generator *g = create_generator(GCO_CREATE_GENERATOR, GCO_PCURVE, &source);
        Gco_pcurve *pc = nullptr;
        ASSERT_EQ(generator_to_pcurve(g, &pc), 0);
        ASSERT_NE(pc, nullptr);
        EXPECT_EQ(pc->type, 'n');
        EXPECT_EQ(std::vector<double>(pc->knots, pc->knots + c.knots.size()), c.knots);
        EXPECT_EQ(pc->extents[0], c.knots.front());
        EXPECT_EQ(pc->extents[1], c.knots.back());
        EXPECT_EQ(pc->trim, 0);
        // Same curve as the uniform source over its range.
        for (double f : {0.0, 0.3, 0.77, 1.0}) {
            double a[3], b[3];
            ASSERT_EQ(eval_pcurve_points(source, 1, &f, 1, a), 0);
            ASSERT_EQ(eval_pcurve_points(pc, 1, &f, 1, b), 0);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-12);
        }
        free_pcurve(&pc);
        // Converted curve, generator and source are released one by one: freeing the generator
        // does not free the curve it was made from.
        free_generator(&g);
        free_pcurve(&source);
    }
}

TEST_F(Conversion, StringsBecomePolylinesOfTheirFirstSection)
{
    const double first[] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    const double second[] = {5, 5, 5, 6, 6, 6};
    Gco_string *s = create_string(GCO_STRING_ARRAY, 3, first, GCO_STRING_ARRAY, 2, second, GCO_STRING_END);
    ASSERT_NE(s, nullptr);
    Gco_pcurve *pc = nullptr;
    string_to_pcurve(s, &pc);
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(pc->degree, 1);
    EXPECT_EQ(pc->npoints, 3);
    // The knots count the points, so each segment takes one unit of the parameter whatever its
    // length. At 1.5 the curve is halfway along the second segment, at (1, 0.5, 0). The second
    // section has no part in the result.
    EXPECT_EQ(std::vector<double>(pc->knots, pc->knots + 3), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(pc->extents[1], 2.0);
    EXPECT_EQ(pcurve_point(pc, 1.5), (std::vector<double>{1, 0.5, 0}));
    double lo, hi;
    Gco_generator *g = create_generator(GCO_CREATE_GENERATOR, GCO_STRING, &s);
    // The generator made from the string runs over 0 .. 1, while the polyline converted from the
    // same string runs over 0 .. 2. A parameter of one can't be used on the other without scaling.
    EXPECT_EQ(get_generator_extents(g, &lo, &hi), 0);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 1.0);
    free_generator(&g);
    free_pcurve(&pc);
    free_string(&s);
}

TEST_F(Conversion, GeneratorOfAnotherTypeIsRefused)
{
    // The progress output must be open before the calls, because the message is read back from it
    // below.
    open_progress("progress.txt", false);
    Gco_point *point = create_point(100, 1.0, 2.0, 3.0);
    Gco_generator *g = create_generator(GCO_CREATE_GENERATOR, GCO_POINT, &point);
    Gco_pcurve *pc = nullptr;
    EXPECT_EQ(generator_to_pcurve(g, &pc), -1);
    EXPECT_EQ(pc, nullptr);
    double lo, hi;
    EXPECT_EQ(get_generator_extents(g, &lo, &hi), -1);
    EXPECT_NE(progress_text().find("- unsupported generator curve type 1"), std::string::npos);
    free_generator(&g);
    free_point(&point);
}

// The ruled surface between a line and a quadratic arc-like curve: every
// ruling joins equal relative parameters of the two curves.
TEST_F(Conversion, RuledSurfaceBetweenLineAndQuadratic)
{
    // To match the quadratic, the line must be raised to degree 2, which gives it three points,
    // and then get the knot 0.5, which gives it four. Only then can the two point rows form one
    // net.
    Curve line{1, {0, 0, 0, 4, 0, 0}, {0, 1}, {}};
    Curve quad{2, {0, 0, 3, 1, 2, 3, 3, 2, 3, 4, 0, 3}, {0, 0, 0.5, 1, 1}, {1, 0.7, 0.9, 1}, true};
    const double origin[3] = {1, 1, 1};
    // The line has an origin of its own and the quadratic has none, so the conversion must bring
    // the two point sets to one origin before it puts them in one surface.
    Gco_pcurve *c1 = make_pcurve(line, origin);
    Gco_pcurve *c2 = make_pcurve(quad);
    // The surface is compared with copies taken before the conversion, so the test holds even if
    // the call changes its input curves.
    Gco_pcurve *ref1 = copy_pcurve(&c1);
    Gco_pcurve *ref2 = copy_pcurve(&c2);
    Gco_psurface *ps = nullptr;
    ASSERT_EQ(ruled_psurface_from_pcurves(c1, c2, &ps), 0);
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(ps->degree_u, 2);
    EXPECT_EQ(ps->degree_v, 1);
    EXPECT_EQ(ps->ncols, 4);
    EXPECT_EQ(ps->nrows, 2);
    EXPECT_EQ(ps->rational, 1);
    EXPECT_EQ(std::vector<double>(ps->uknots, ps->uknots + 5), (std::vector<double>{0, 0, 0.5, 1, 1}));
    // The rows carry different weights, so a ruling's v is a projective
    // parameter: its ends are the two curves, its inside the segment between.
    for (double u : {0.0, 0.2, 0.5, 0.9, 1.0}) {
        const std::vector<double> a = pcurve_point(ref1, u), b = pcurve_point(ref2, u);
        const std::vector<double> s0 = surface_point(ps, u, 0.0), s1 = surface_point(ps, u, 1.0);
        const std::vector<double> mid = surface_point(ps, u, 0.4);
        // The foot of mid on the segment from a to b gives its relative position t, and the loop
        // below checks that mid lies there. At u = 0.5 the quadratic's weight is (0.7 + 0.9) / 2 =
        // 0.8 and the line's is 1, so v = 0.4 gives t = 0.32 / (0.6 + 0.32), about 0.35 and not
        // 0.4.
        double along = 0.0, ab2 = 0.0;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(s0[k], a[k], 1e-12) << u;
            EXPECT_NEAR(s1[k], b[k], 1e-12) << u;
            along += (mid[k] - a[k]) * (b[k] - a[k]);
            ab2 += (b[k] - a[k]) * (b[k] - a[k]);
        }
        const double t = along / ab2;
        EXPECT_GT(t, 0.0);
        EXPECT_LT(t, 1.0);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(mid[k], a[k] + t * (b[k] - a[k]), 1e-12) << u;
    }
    free_psurface(&ps);
    for (Gco_pcurve **p : {&c1, &c2, &ref1, &ref2}) free_pcurve(p);
}

TEST_F(Conversion, RuledSurfaceOfALineAndAnArc)
{
    const double line[6] = {0, 0, 0, 4, 0, 0};
    const double vertex[3] = {2, 0, 3}, orient[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The arc runs from x = 4 to x = 0. With jdir 0 the curves are joined start to start, so the
    // line's start at x = 0 meets the arc at x = 4. With jdir 1 the line is taken backwards and x
    // = 4 meets x = 4.
    for (int jdir : {0, 1}) {
        Gco_string *l = create_string(GCO_STRING_ARRAY, 2, line, GCO_STRING_END);
        Gco_conic *arc = create_conic(GCO_CREATE_ARC, vertex, 2.0, 0.0, PI, orient);
        Gco_generator *g1 = create_generator(GCO_CREATE_GENERATOR, GCO_STRING, &l);
        Gco_generator *g2 = create_generator(GCO_CREATE_GENERATOR, GCO_CONIC, &arc);
        const double corners[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        Gco_string *ref = create_string(GCO_STRING_ARRAY, 4, corners, GCO_STRING_END);
        Gco_rsurface *rs = create_rsurface(GCO_CREATE_RSURFACE, jdir, 0, 0.0, 1.0, &ref, &g1, &g2);
        // The arc is also converted by itself, to know how many columns the surface should have:
        // the line is refined to the arc's points, and the arc gains none.
        Gco_pcurve *arc_nurbs = nullptr;
        ASSERT_EQ(conic_to_pcurve(arc, &arc_nurbs), 0);
        Gco_psurface *ps = nullptr;
        ASSERT_EQ(rsurface_to_psurface(rs, &ps), 0) << jdir;
        EXPECT_EQ(ps->nrows, 2);
        EXPECT_EQ(ps->ncols, arc_nurbs->npoints);
        EXPECT_EQ(ps->uknots[0], 0.0);
        // There are degree + ncols - 1 knots in u, so the last one has the index degree + ncols -
        // 2.
        EXPECT_EQ(ps->uknots[ps->degree_u + ps->ncols - 2], 1.0);
        // Row 0 runs along the line, from its end when its start meets the arc's end.
        const std::vector<double> start = surface_point(ps, 0.0, 0.0), end = surface_point(ps, 1.0, 0.0);
        EXPECT_NEAR(start[0], jdir ? 4.0 : 0.0, 1e-12);
        EXPECT_NEAR(end[0], jdir ? 0.0 : 4.0, 1e-12);
        // Row 1 is the arc.
        for (double u : {0.0, 0.3, 1.0}) {
            const std::vector<double> p = surface_point(ps, u, 1.0);
            EXPECT_NEAR(std::hypot(p[0] - 2, p[1]), 2.0, 1e-12);
            EXPECT_NEAR(p[2], 3.0, 1e-12);
        }
        free_psurface(&ps);
        free_pcurve(&arc_nurbs);
        free_rsurface(&rs);
        free_string(&ref);
        free_generator(&g1);
        free_generator(&g2);
        free_string(&l);
        free_conic(&arc);
    }
}

TEST_F(Conversion, LineRaisedInDegreeIsKeptWhenStorageRunsOut)
{
    open_progress("progress.txt", false);
    Curve line{1, {0, 0, 0, 4, 0, 0}, {2, 3}, {}};
    struct Case {
        // Counts the allocations inside the elevation: the first is for the knots, the second for
        // the points. With 2, the knot array has already been reallocated when the failure comes,
        // and the curve must still read as the old line.
        long fail_at;
        const char *message;
    } cases[] = {{1, "Error 9718 in realloc knotslist array"}, {2, "Error 9719 in realloc control_point array"}};
    for (const Case &c : cases) {
        Gco_pcurve *pc = make_pcurve(line);
        // Set after the curve is made, so that only allocations of the elevation are counted, and
        // set back to 0 right after the call so that nothing later fails.
        gco_alloc_fail_countdown = c.fail_at;
        EXPECT_EQ(elevate_line_pcurve_degree(pc, 3), -1);
        gco_alloc_fail_countdown = 0;
        EXPECT_NE(progress_text().find(c.message), std::string::npos);
        EXPECT_EQ(pc->degree, 1);
        EXPECT_EQ(pc->knots[0], 2.0);
        EXPECT_EQ(pc->knots[1], 3.0);
        free_pcurve(&pc);
    }
    Gco_pcurve *pc = make_pcurve(line);
    // The second argument is the degree to reach, unlike that of elevate_pcurve_degree, which is
    // the amount to add. Reaching 2 from a line gives three points and the four knots 2, 2, 3, 3.
    ASSERT_EQ(elevate_line_pcurve_degree(pc, 2), 0);
    EXPECT_EQ(std::vector<double>(pc->knots, pc->knots + 4), (std::vector<double>{2, 2, 3, 3}));
    // Points take four doubles, so index 4 is the x of the second point, halfway between 0 and 4.
    EXPECT_EQ(pc->points[4], 2.0);  // the middle point halfway
    free_pcurve(&pc);
}

// A line raised to the other curve's degree keeps its rational flag, so the
// surface is rational when either curve is, whichever of them is the line.
TEST_F(Conversion, RuledSurfaceIsRationalWhenEitherCurveIs)
{
    struct Case {
        bool line_rational, quad_rational, line_first;
        int rational;
    } cases[] = {
        {true, false, true, 1}, {true, false, false, 1}, {false, true, true, 1},
        {false, false, true, 0}, {false, false, false, 0},
    };
    for (const Case &c : cases) {
        // All weights are 1 in both curves, so the geometry is the same in every case and only the
        // flags can decide whether the surface is rational.
        Curve line{1, {0, 0, 0, 4, 0, 0}, {0, 1}, {1, 1}, c.line_rational};
        Curve quad{2, {0, 0, 3, 1, 2, 3, 3, 2, 3, 4, 0, 3}, {0, 0, 0.5, 1, 1}, {1, 1, 1, 1}, c.quad_rational};
        Gco_pcurve *pl = make_pcurve(line), *pq = make_pcurve(quad);
        Gco_psurface *ps = nullptr;
        ASSERT_EQ(c.line_first ? ruled_psurface_from_pcurves(pl, pq, &ps) : ruled_psurface_from_pcurves(pq, pl, &ps),
                  0);
        ASSERT_NE(ps, nullptr);
        EXPECT_EQ(ps->rational, c.rational) << c.line_rational << c.quad_rational << c.line_first;
        // The caller's line must still have the flag it was made with after the conversion.
        EXPECT_EQ(pl->rational, c.line_rational ? 1 : 0);
        free_psurface(&ps);
        free_pcurve(&pl);
        free_pcurve(&pq);
    }
}

TEST_F(Conversion, RuledSurfaceFailures)
{
    open_progress("progress.txt", false);
    // A degree 1 curve of three points isn't raised to the other curve's degree the way a
    // two-point line is, so this pair ends with -2.
    Curve polyline{1, {0, 0, 0, 1, 0, 0, 2, 1, 0}, {0, 1, 2}, {}};
    Curve quad{2, {0, 0, 3, 1, 2, 3, 3, 2, 3, 4, 0, 3}, {0, 0, 0.5, 1, 1}, {}};
    // Its degree equals that of the other quadratic, so no elevation is needed and the pair fails
    // only on the knots: a range of 1e-6 can't be merged with 0 .. 1.
    Curve short_quad{2, {0, 0, 3, 1, 2, 3, 4, 0, 3}, {0, 0, 1e-6, 1e-6}, {}};
    struct Case {
        const char *name;
        Curve a, b;
        int code;
    } cases[] = {
        {"three-point polyline against a quadratic", polyline, quad, -2},
        {"knot range below 1e-5", quad, short_quad, -3},
    };
    for (const Case &c : cases) {
        Gco_pcurve *pa = make_pcurve(c.a), *pb = make_pcurve(c.b);
        Gco_psurface *ps = nullptr;
        EXPECT_EQ(ruled_psurface_from_pcurves(pa, pb, &ps), c.code) << c.name;
        EXPECT_EQ(ps, nullptr);
        // The same through the ruled-surface entity, with its message.
        Gco_generator *ga = create_generator(GCO_CREATE_GENERATOR, GCO_PCURVE, &pa);
        Gco_generator *gb = create_generator(GCO_CREATE_GENERATOR, GCO_PCURVE, &pb);
        const double corners[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        Gco_string *ref = create_string(GCO_STRING_ARRAY, 4, corners, GCO_STRING_END);
        Gco_rsurface *rs = create_rsurface(GCO_CREATE_RSURFACE, 0, 0, 0.0, 1.0, &ref, &ga, &gb);
        // The reference string is released before the surface is converted, so the entity must not
        // depend on the caller keeping it.
        free_string(&ref);
        ASSERT_NE(rs, nullptr);
        // The entity's conversion returns -1 for either failure. The code that tells them apart
        // appears only in the progress message.
        EXPECT_EQ(rsurface_to_psurface(rs, &ps), -1);
        const std::string expected = "Error in conversion of ruled surface to psurface " + std::to_string(c.code);
        EXPECT_NE(progress_text().find(expected), std::string::npos) << c.name;
        free_rsurface(&rs);
        free_generator(&ga);
        free_generator(&gb);
        free_pcurve(&pa);
        free_pcurve(&pb);
    }
}

// ---- tabulated cylinders and planes ------------------------------------------------------------------------------

Gco_tcylinder *make_tcylinder(const Curve &generator, const std::vector<double> &directrix, int sections, double low,
                              double high)
{
    Gco_pcurve *g = make_pcurve(generator);
    // With one section, all points of the directrix go into it. With two, both sections get the
    // same first two points, since only their number matters to the test.
    Gco_string *d = sections == 1 ? create_string(GCO_STRING_ARRAY, static_cast<int>(directrix.size() / 3),
                                                  directrix.data(), GCO_STRING_END)
                                  : create_string(GCO_STRING_ARRAY, 2, directrix.data(), GCO_STRING_ARRAY, 2,
                                                  directrix.data(), GCO_STRING_END);
    Gco_tcylinder *tc = create_tcylinder(GCO_CREATE_TCYLINDER, low, high, GCO_STRING, &d, GCO_PCURVE, &g);
    // The inputs are released before the cylinder is returned, so the caller has only the cylinder
    // to free.
    free_pcurve(&g);
    free_string(&d);
    return tc;
}

TEST_F(Conversion, TabulatedCylinderFollowsItsEvaluation)
{
    for (bool rational : {false, true}) {
        // The third weight is only 2e-5 away from 1. Treating it as 1 would move the curve by far
        // more than the 1e-12 allowed below, so the weights must be carried over as they are.
        Curve quad{2, {0, 0, 0, 1, 2, 0, 3, 2, 1, 4, 0, 0}, {0, 0, 0.5, 1, 1}, {1, 1, 1.00002, 1}, rational};
        Gco_tcylinder *tc = make_tcylinder(quad, {1, 1, 1, 1, 1, 6}, 1, -2.0, 3.0);
        ASSERT_NE(tc, nullptr);
        Gco_psurface *ps = nullptr;
        ASSERT_EQ(tcyl_to_psurface(tc, &ps), 0);
        ASSERT_NE(ps, nullptr);
        EXPECT_EQ(ps->rational, rational ? 1 : 0);
        EXPECT_EQ(ps->vknots[0], -2.0);
        EXPECT_EQ(ps->vknots[1], 3.0);
        for (double u : {0.0, 0.25, 0.6, 1.0})
            for (double v : {-2.0, 0.5, 3.0}) {
                const double uv[2] = {u, v};
                double expected[3];
                // The same u and v go to both evaluations, so the patch must keep the cylinder's
                // parameters as well as its shape.
                ASSERT_EQ(eval_tcylinder_points(tc, 1, uv, expected), 0);
                const std::vector<double> s = surface_point(ps, u, v);
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(s[k], expected[k], 1e-12);
            }
        free_psurface(&ps);
        free_tcylinder(&tc);
    }
}

TEST_F(Conversion, TabulatedCylinderDirectrixMustBeOneLine)
{
    // The message is expected on the screen here, not in a progress file, so printing is switched
    // on for capture_stdout to catch it.
    gco_progress_globals.screen_print = 1;
    Curve quad{2, {0, 0, 0, 1, 2, 0, 4, 0, 0}, {0, 0, 1, 1}, {}};
    struct Case {
        // Both directrices are straight, yet both are refused: the conversion goes by the number
        // of sections and points, not by the shape.
        std::vector<double> directrix;
        int sections;
        const char *message;
    } cases[] = {
        {{0, 0, 0, 0, 0, 1}, 2, "nsegs 2 nlocs 2"},
        {{0, 0, 0, 0, 0, 1, 0, 0, 2}, 1, "nsegs 1 nlocs 3"},
    };
    for (const Case &c : cases) {
        Gco_tcylinder *tc = make_tcylinder(quad, c.directrix, c.sections, 0, 1);
        Gco_psurface *ps = nullptr;
        const std::string out = capture_stdout([&] { EXPECT_EQ(tcyl_to_psurface(tc, &ps), -1); });
        EXPECT_EQ(ps, nullptr);
        EXPECT_NE(out.find(std::string("Tcyl unsupported directrix definition ") + c.message), std::string::npos)
            << out;
        free_tcylinder(&tc);
    }
}

TEST_F(Conversion, PlanesBecomeBilinearPatches)
{
    Gco_plane plane{GCO_PLANE, 0, 0, 1, 0, {0, 0, 0}, {2, 0, 0}, {0, 3, 0}};
    Gco_psurface *ps = nullptr;
    ASSERT_EQ(plane_to_psurface(&plane, 2.0, &ps), 0);
    ASSERT_NE(ps, nullptr);
    // The patch is a square of side 2 centred on the plane's origin, so it starts at (-1, -1, 0).
    // The axes have lengths 2 and 3, but only their directions count; otherwise the sides would
    // differ.
    EXPECT_EQ(std::vector<double>(ps->origin, ps->origin + 3), (std::vector<double>{-1, -1, 0}));
    EXPECT_EQ(std::vector<double>(ps->uknots, ps->uknots + 2), (std::vector<double>{0, 2}));
    EXPECT_EQ(std::vector<double>(ps->vknots, ps->vknots + 2), (std::vector<double>{0, 2}));
    // The stored points are relative to the patch's origin. A row holds one v, with four doubles a
    // point, so k = 1 is row 0, column 1, the corner (2, 0, 0).
    const double corners[4][3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}};
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(ps->rows[k / 2][4 * (k % 2) + c], corners[k][c]);
    free_psurface(&ps);

    // Over a face's box the patch keeps the plane's own parameters (unit axes).
    Gco_plane tilted{GCO_PLANE, 0, 0, 1, 0, {1, 2, 3}, {0, 5, 0}, {0, 0, 2}};
    // The box is ordered umin, vmin, umax, vmax, as for the analytic surfaces further down.
    const double box[4] = {-1, 0.5, 3, 2};
    ASSERT_EQ(plane_patch_to_psurface(&tilted, box, &ps), 0);
    // The origin (1, 2, 3) plus 2 along y plus 1 along z gives (1, 4, 4). The axis lengths 5 and 2
    // don't scale the parameters.
    EXPECT_EQ(surface_point(ps, 2, 1), (std::vector<double>{1, 4, 4}));
    free_psurface(&ps);

    // A zero u axis has no direction, so no patch can be built.
    Gco_plane degenerate{GCO_PLANE, 0, 0, 1, 0, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}};
    EXPECT_EQ(plane_to_psurface(&degenerate, 1.0, &ps), -1);
    EXPECT_EQ(ps, nullptr);
}

// ---- surfaces of revolution and the analytic surfaces ------------------------------------------------------

// The psurface of a surface of revolution sampled on a grid of its knot
// ranges; check receives each point.
template <typename F> void sample_psurface_grid(Gco_psurface *ps, int steps, F check)
{
    const double u0 = ps->uknots[0], u1 = ps->uknots[ps->degree_u + ps->ncols - 2];
    const double v0 = ps->vknots[0], v1 = ps->vknots[ps->degree_v + ps->nrows - 2];
    for (int i = 0; i <= steps; ++i)
        for (int j = 0; j <= steps; ++j) {
            // Both ends are included in each direction, so steps = 30 gives 31 by 31 points.
            const double u = u0 + (u1 - u0) * i / steps, v = v0 + (v1 - v0) * j / steps;
            check(surface_point(ps, u, v));
        }
}

// Axial and radial coordinates of p about the line through c along unit a,
// and the angle of its radial part from ref (towards a x ref).
void cylindrical(const std::vector<double> &p, const double *c, const double *a, const double *ref, double *h,
                 double *rho, double *angle)
{
    // Splits p - c into a part along a and a rest r square to it. With a = z, ref = x and c at the
    // origin, (0, 5, 3) gives h = 3, rho = 5 and an angle of pi / 2. The vector a must have unit
    // length, or h and r come out wrong.
    double d[3], r[3];
    for (int k = 0; k < 3; ++k) d[k] = p[k] - c[k];
    *h = d[0] * a[0] + d[1] * a[1] + d[2] * a[2];
    for (int k = 0; k < 3; ++k) r[k] = d[k] - *h * a[k];
    *rho = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    // w is a x ref, square to ref and of the same length when ref is square to a, so the length of
    // ref cancels in the atan2. The angle comes back in -pi .. pi; callers that need another range
    // must shift it.
    const double w[3] = {a[1] * ref[2] - a[2] * ref[1], a[2] * ref[0] - a[0] * ref[2], a[0] * ref[1] - a[1] * ref[0]};
    *angle = std::atan2(r[0] * w[0] + r[1] * w[1] + r[2] * w[2], r[0] * ref[0] + r[1] * ref[1] + r[2] * ref[2]);
}

TEST_F(Conversion, RevolvedLineStaysAtItsRadius)
{
    const double axis[6] = {0, 0, 0, 0, 0, 2};
    const double line[6] = {5, 0, -1, 5, 0, 4};
    Gco_string *a = create_string(GCO_STRING_ARRAY, 2, axis, GCO_STRING_END);
    Gco_string *g = create_string(GCO_STRING_ARRAY, 2, line, GCO_STRING_END);
    Gco_generator *gen = create_generator(GCO_CREATE_GENERATOR, GCO_STRING, &g);
    for (double sweep : {0.5, PI, 2 * PI}) {
        Gco_srevolution *sr = create_srevolution(GCO_CREATE_SREVOLUTION, 0.2, 0.2 + sweep, &a, &gen);
        Gco_psurface *ps = nullptr;
        ASSERT_EQ(srev_to_psurface_exact(sr, &ps), 0) << sweep;
        EXPECT_EQ(ps->rational, 1);
        // Holds for the full turn too: its first and last rows meet, but the surface isn't marked
        // closed in v.
        EXPECT_EQ(ps->vclosed, 0);
        const double c[3] = {0, 0, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
        // The height bounds are those of the line, -1 and 4. The axis has length 2, which must not
        // scale them.
        sample_psurface_grid(ps, 40, [&](const std::vector<double> &p) {
            double h, rho, angle;
            cylindrical(p, c, z, x, &h, &rho, &angle);
            EXPECT_NEAR(rho, 5.0, 1e-12);
            EXPECT_GE(h, -1.0 - 1e-12);
            EXPECT_LE(h, 4.0 + 1e-12);
        });
        // Both ends of the angle range are where the surface's own evaluation puts them.
        for (double v : {0.2, 0.2 + sweep}) {
            // The generator is a string and runs over 0 .. 1, so u = 1 is its end. It is compared
            // with the patch at its last u knot.
            const double uv[2] = {1.0, v};
            double expected[3];
            ASSERT_EQ(eval_srevolution_points(sr, 1, uv, expected), 0);
            // The patch's v is not taken to be the angle: only the two ends of the angle range are
            // matched, with the first and the last v knot.
            const double vk = v == 0.2 ? ps->vknots[0] : ps->vknots[ps->degree_v + ps->nrows - 2];
            const std::vector<double> got = surface_point(ps, ps->uknots[ps->degree_u + ps->ncols - 2], vk);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], expected[k], 1e-12) << sweep << " v " << v;
        }
        free_psurface(&ps);
        free_srevolution(&sr);
    }
    // A generator on the axis sweeps nothing; a sweep beyond a full turn is refused.
    const double on_axis[6] = {0, 0, 1, 0, 0, 1.5};
    Gco_string *o = create_string(GCO_STRING_ARRAY, 2, on_axis, GCO_STRING_END);
    Gco_generator *og = create_generator(GCO_CREATE_GENERATOR, GCO_STRING, &o);
    Gco_srevolution *flat = create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, 1.0, &a, &og);
    // The loop above accepts a sweep of exactly 2 * PI, so an excess of 1e-5 is already too much.
    Gco_srevolution *wide = create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, 2 * PI + 1e-5, &a, &gen);
    Gco_psurface *ps = nullptr;
    EXPECT_EQ(srev_to_psurface_exact(flat, &ps), -1);
    EXPECT_EQ(srev_to_psurface_exact(wide, &ps), -1);
    EXPECT_EQ(ps, nullptr);
    for (Gco_srevolution **sr : {&flat, &wide}) free_srevolution(sr);
    free_generator(&og);
    free_string(&o);
    free_generator(&gen);
    free_string(&g);
    free_string(&a);
}

TEST_F(Conversion, AnalyticSurfacesBecomeExactPsurfaces)
{
    // The centre is off the origin and the reference direction is y, so a conversion that ignores
    // either would fail the checks below.
    const double C[3] = {1, -2, 0.5};
    const double ref[3] = {0, 1, 0}, axis[3] = {0, 0, 1};
    Gco_cylinder cylinder{GCO_CYLINDER, 2.0, {C[0], C[1], C[2]}, {0, 1, 0}, {0, 0, 1}};
    Gco_cone cone{GCO_CONE, 1.5, 0.4, {C[0], C[1], C[2]}, {0, 1, 0}, {0, 0, 1}};
    // A sphere uses the cylinder's record. The type in its first field tells the two apart, so it
    // must be set correctly.
    Gco_cylinder sphere{GCO_SPHERE, 3.0, {C[0], C[1], C[2]}, {0, 1, 0}, {0, 0, 1}};
    Gco_torus torus{GCO_TORUS, 4.0, 1.5, {C[0], C[1], C[2]}, {0, 1, 0}, {0, 0, 1}};
    struct Case {
        const char *name;
        int type;
        // In all four surfaces v is the angle about the axis. u runs along the profile: the height
        // for the cylinder, the slant distance for the cone, and the angle on the profile circle
        // for the sphere and the torus.
        double box[4];  // umin, vmin, umax, vmax
    } cases[] = {
        {"cylinder", GCO_CYLINDER, {-1, 0.3, 2, 4.0}},
        {"cone", GCO_CONE, {-0.5, -1.0, 3, 2.0}},
        {"sphere", GCO_SPHERE, {-1.2, 0, 1.4, 2 * PI}},
        {"torus", GCO_TORUS, {-2.0, 1.0, 2.5, 3.0}},
    };
    for (const Case &c : cases) {
        Gco_srevolution *sr = nullptr;
        int status = -1;
        void *surface = nullptr;
        switch (c.type) {
        case GCO_CYLINDER: status = cylinder_to_srevolution(&cylinder, c.box, &sr); surface = &cylinder; break;
        case GCO_CONE: status = cone_to_srevolution(&cone, c.box, &sr); surface = &cone; break;
        case GCO_SPHERE: status = sphere_to_srevolution(&sphere, c.box, &sr); surface = &sphere; break;
        default: status = torus_to_srevolution(&torus, c.box, &sr); surface = &torus; break;
        }
        ASSERT_EQ(status, 0) << c.name;
        Gco_psurface *ps = nullptr;
        ASSERT_EQ(srev_to_psurface_exact(sr, &ps), 0) << c.name;
        int checked = 0;
        sample_psurface_grid(ps, 30, [&](const std::vector<double> &p) {
            double h, rho, angle;
            cylindrical(p, C, axis, ref, &h, &rho, &angle);
            // How far the point is off the surface by its implicit equation, so the check needs no
            // parameters. On the torus, a point with rho = 5.5 and h = 0 gives hypot(1.5, 0) - 1.5
            // = 0.
            double off = 0.0;
            switch (c.type) {
            case GCO_CYLINDER: off = rho - cylinder.radius; break;
            // The cone's radius is the one at h = 0 and grows with h. At slant distance -0.5, h is
            // -0.461 and the radius is 1.5 - 0.195 = 1.305.
            case GCO_CONE: off = rho - (cone.radius + h * std::tan(cone.cone_angle)); break;
            case GCO_SPHERE: off = std::hypot(rho, h) - sphere.radius; break;
            default: off = std::hypot(rho - torus.major_radius, h) - torus.minor_radius; break;
            }
            EXPECT_NEAR(off, 0.0, 1e-12) << c.name;
            // Angles beyond pi come back negative and are moved into the box's range: on the
            // cylinder, 4.0 arrives as about -2.283 and becomes 4.0 again. The slack keeps a point
            // at the lower edge from being shifted by a whole turn through rounding.
            if (angle < c.box[1] - 1e-9) angle += 2 * PI;
            EXPECT_GE(angle, c.box[1] - 1e-9) << c.name;
            EXPECT_LE(angle, c.box[3] + 1e-9) << c.name;
            ++checked;
        });
        // The checks sit in a callback, so this makes sure that it ran for the whole grid.
        EXPECT_EQ(checked, 31 * 31);
        // The corners of the box are the analytic surface's own corner points.
        Entity_record rec(c.type, surface);
        // Read as two parameter pairs, (umin, vmin) and (umax, vmax), so the six doubles in
        // expected are two points.
        const double corners[4] = {c.box[0], c.box[1], c.box[2], c.box[3]};
        double expected[6];
        ASSERT_EQ(eval_surface_points(&rec.data, 0, 2, corners, expected), 0);
        const std::vector<double> lo = surface_point(ps, ps->uknots[0], ps->vknots[0]);
        const std::vector<double> hi = surface_point(ps, ps->uknots[ps->degree_u + ps->ncols - 2],
                                                     ps->vknots[ps->degree_v + ps->nrows - 2]);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(lo[k], expected[k], 1e-12) << c.name;
            EXPECT_NEAR(hi[k], expected[3 + k], 1e-12) << c.name;
        }
        free_psurface(&ps);
        free_srevolution(&sr);
    }
}

TEST_F(Conversion, AnalyticBoxesThatLeaveTheSurfaceAreRefusedOrCut)
{
    Gco_cone cone{GCO_CONE, 1.0, PI / 4, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    // The apex lies at slant distance -radius / sin(angle) = -sqrt(2).
    const double beyond[4] = {-5, 0, -2, 1}, across[4] = {-5, 0, 1, 1};
    Gco_srevolution *sr = nullptr;
    // This box runs from -5 to -2 and lies wholly beyond the apex, so nothing of the cone is left
    // to convert.
    EXPECT_EQ(cone_to_srevolution(&cone, beyond, &sr), -1);
    ASSERT_EQ(cone_to_srevolution(&cone, across, &sr), 0);
    // The cast relies on the cone's generator being a string. Its first point would lie at u = -5
    // without the cut. At u = -sqrt(2) the radius 1 + u * sin(pi / 4) is 0 and the height u *
    // cos(pi / 4) is -1.
    const double *start = static_cast<Gco_string *>(sr->generator->curve)->sections[0].points;
    const double apex[3] = {0, 0, -1};  // the generator is cut at the apex
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(start[k], apex[k], 1e-12);
    free_srevolution(&sr);

    // A horn torus: the tube nearly touches the axis at angle pi.
    Gco_torus horn{GCO_TORUS, 1.00005, 1.0, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    // At tube angle pi the distance to the axis is only 1.00005 - 1 = 5e-5. The first box contains
    // pi and is refused; the second starts at 3.3, just past it, and is converted.
    const double crossing[4] = {3.0, 0, 3.5, 1}, past[4] = {3.3, 0, 3.5, 1};
    EXPECT_EQ(torus_to_srevolution(&horn, crossing, &sr), -1);
    ASSERT_EQ(torus_to_srevolution(&horn, past, &sr), 0);
    const Gco_conic *arc = static_cast<Gco_conic *>(sr->generator->curve);
    // The arc is shifted down by a full turn, so 3.3 becomes about -2.98. Code that reads the
    // generator's angles can't expect the values of the box.
    EXPECT_NEAR(arc->start_angle, 3.3 - 2 * PI, 1e-12);
    EXPECT_NEAR(arc->end_angle, 3.5 - 2 * PI, 1e-12);
    free_srevolution(&sr);

    // The reference direction is parallel to the axis, so it gives no direction square to the axis
    // from which to measure the angle.
    Gco_cylinder flat_sphere{GCO_SPHERE, 1.0, {0, 0, 0}, {0, 0, 1}, {0, 0, 2}};
    const double box[4] = {0, 0, 1, 1};
    EXPECT_EQ(sphere_to_srevolution(&flat_sphere, box, &sr), -1);
}

}  // namespace
