// Strings as curves (segment index and fraction, extension beyond the ends,
// the straight-line test, reversal) and the measures of curves: piece
// lengths from end tangents, conic, string and pcurve lengths, and the
// signed area under a pcurve.
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/curves.h"
#include "tests/support/curve_builders.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {


// Points P0 .. P3 of the first section: (0,0,0) (1,0,0) (1,2,0) (1,2,3).
const double FOUR[12] = {0, 0, 0, 1, 0, 0, 1, 2, 0, 1, 2, 3};

// A parameter is a segment index plus a fraction along that segment. Flag 1 first scales a 0 .. 1
// parameter by the three segments of the section, so 0.5 becomes 1.5 and lands halfway along
// (1,0,0) .. (1,2,0), at (1,1,0). The expected derivative is the whole leg vector under either
// flag: (0,2,0) there, not three times as much.
TEST(StringEvaluation, SegmentIndexPlusFractionOnTheFirstSection)
{
    // The second section lies far from the first, so any use of its points would show in the
    // results.
    const double other[6] = {9, 9, 9, 8, 8, 8};
    String_owner str(create_string(GCO_STRING_ARRAY, 4, FOUR, GCO_STRING_ARRAY, 2, other, GCO_STRING_END));
    ASSERT_NE(str.s, nullptr);
    ASSERT_EQ(str.s->nsections, 2);
    struct Case {
        double param;
        int normalise;
        std::vector<double> point, deriv;
    } cases[] = {
        {1.0, 0, {1, 0, 0}, {0, 2, 0}},        // the start of segment 1
        {3.0, 0, {1, 2, 3}, {0, 0, 3}},        // the end of the last segment
        {-0.5, 0, {-0.5, 0, 0}, {1, 0, 0}},    // the first segment extended
        {3.5, 0, {1, 2, 4.5}, {0, 0, 3}},      // the last segment extended
        {0.5, 1, {1, 1, 0}, {0, 2, 0}},        // t = 1.5
        {1.0, 1, {1, 2, 3}, {0, 0, 3}},
        {0.25, 2, {0.25, 0, 0}, {1, 0, 0}},    // a flag other than 1 passes through
    };
    for (const Case &c : cases) {
        double p[3], pd[6];
        ASSERT_EQ(eval_string_points(str.s, 1, &c.param, c.normalise, p), 0);
        // The derivative call writes six numbers per parameter: the point again, then the
        // derivative from index 3, which is why both outputs are held against the same expected
        // point.
        ASSERT_EQ(eval_string_derivs(str.s, 1, &c.param, c.normalise, pd), 0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(p[i], c.point[i], 1e-15) << c.param << " flag " << c.normalise;
            EXPECT_NEAR(pd[i], c.point[i], 1e-15) << c.param;
            EXPECT_EQ(pd[3 + i], c.deriv[i]) << c.param;
        }
    }
    // Values no segment index can hold stay on the end segments.
    const double wild[3] = {1e300, -1e300, std::numeric_limits<double>::quiet_NaN()};
    // Three points of three coordinates. The z of the first grows along the last leg, about 3 *
    // 1e300; the x of the second runs back along the first leg, about -1e300; NaN passes into the
    // x of the third. Converting such parameters to an integer index before limiting them would be
    // undefined behaviour.
    double out[9];
    ASSERT_EQ(eval_string_points(str.s, 3, wild, 0, out), 0);
    EXPECT_GT(out[2], 1e299);
    EXPECT_LT(out[3], -1e299);
    EXPECT_TRUE(std::isnan(out[6]));
}

// One point makes no segment, so both evaluators return -1 and leave the caller's buffer as it
// was. Measuring the same string succeeds, with length 0.
TEST(StringEvaluation, TooFewPointsFailWithoutWriting)
{
    const double one[3] = {1, 2, 3};
    String_owner str(create_string(GCO_STRING_ARRAY, 1, one, GCO_STRING_END));
    double out[6] = {5, 5, 5, 5, 5, 5};
    const double t = 0.5;
    EXPECT_EQ(eval_string_points(str.s, 1, &t, 0, out), -1);
    EXPECT_EQ(eval_string_derivs(str.s, 1, &t, 0, out), -1);
    for (double x : out) EXPECT_EQ(x, 5.0);
    double length = -1;
    EXPECT_EQ(get_string_length(str.s, &length), 0);
    EXPECT_EQ(length, 0.0);
}

// The legs are 5 (3-4-5 triangle) and 12, together 17. The second section repeats the same points,
// so counting it too would give at least 34.
TEST(StringLength, SumsTheFirstSectionsLegs)
{
    const double legs[9] = {0, 0, 0, 3, 4, 0, 3, 4, 12};
    String_owner str(create_string(GCO_STRING_ARRAY, 3, legs, GCO_STRING_ARRAY, 3, legs, GCO_STRING_END));
    double length = 0;
    ASSERT_EQ(get_string_length(str.s, &length), 0);
    EXPECT_DOUBLE_EQ(length, 17.0);
}

class StringLine : public Progress_fixture {};

TEST_F(StringLine, TwoPointStringsOnly)
{
    open_progress("string_line.txt", false);
    const double line[6] = {1, 1, 1, 1, 4, 5};
    String_owner good(create_string(GCO_STRING_ARRAY, 2, line, GCO_STRING_END));
    double ends[6], dir[3];
    ASSERT_EQ(get_string_line(good.s, ends, dir), 0);
    // The end points come back unchanged and the direction as a unit vector: (0,3,4) / 5 = (0,
    // 0.6, 0.8).
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ends[i], line[i]);
    EXPECT_NEAR(dir[0], 0, 1e-15);
    EXPECT_NEAR(dir[1], 0.6, 1e-15);
    EXPECT_NEAR(dir[2], 0.8, 1e-15);

    String_owner three(create_string(GCO_STRING_ARRAY, 3, FOUR, GCO_STRING_END));
    String_owner two_sections(create_string(GCO_STRING_ARRAY, 2, line, GCO_STRING_ARRAY, 2, line, GCO_STRING_END));
    EXPECT_EQ(get_string_line(three.s, ends, dir), -1);
    EXPECT_EQ(get_string_line(two_sections.s, ends, dir), -1);
    // Strings of the wrong shape are refused without the length message. This check has to come
    // before the short line below, which does write that message.
    EXPECT_EQ(progress_text().find("string length"), std::string::npos);

    // Two points in one section, so the shape is right and only the length of 1e-6 causes the
    // refusal, this time reported in the progress file.
    const double tiny[6] = {1, 1, 1, 1, 1, 1 + 1e-6};
    String_owner short_line(create_string(GCO_STRING_ARRAY, 2, tiny, GCO_STRING_END));
    EXPECT_EQ(get_string_line(short_line.s, ends, dir), -1);
    EXPECT_NE(progress_text().find("ERROR: string length too small (< 0. 0000000001) - not processed\n"),
              std::string::npos);
}

// The points are swapped in place as whole triples: their order turns round while x, y, z within
// each point stay as they were.
TEST(StringReversal, ReversesTheFirstSectionOnly)
{
    const double other[6] = {9, 9, 9, 8, 8, 8};
    String_owner str(create_string(GCO_STRING_ARRAY, 4, FOUR, GCO_STRING_ARRAY, 2, other, GCO_STRING_END));
    reverse_string(str.s);
    const double expected[12] = {1, 2, 3, 1, 2, 0, 1, 0, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(str.s->sections[0].points[i], expected[i]);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(str.s->sections[1].points[i], other[i]);
}

// Each end is a point followed by its tangent. For the quarter circle the chord is sqrt(2) and
// each tangent makes an angle of PI / 4 with it, so chord * angle / sin(angle) = sqrt(2) * (PI /
// 4) / sqrt(0.5) = PI / 2. Only the tangent's direction counts, as the lengths 3 and 5 in the
// cases show. With one zero tangent the other alone gives the correction, and a chord as short as
// 5e-7 counts as zero.
TEST(SegmentLength, ChordCorrectedByTheEndTangents)
{
    // The sine of PI / 4, the divisor in the one-tangent case.
    const double r = std::sqrt(0.5);
    struct Case {
        std::vector<double> a, b;
        double length;
    } cases[] = {
        {{0, 0, 0, 2, 0, 0}, {1, 0, 0, 5, 0, 0}, 1.0},               // straight
        {{1, 0, 0, 0, 1, 0}, {0, 1, 0, -1, 0, 0}, PI / 2},           // quarter circle
        {{1, 0, 0, 0, 3, 0}, {0, 1, 0, 0, 0, 0}, std::sqrt(2.0) * (PI / 4) / r},  // one tangent
        {{0, 0, 0, 0, 0, 0}, {0, 3, 4, 0, 0, 0}, 5.0},               // no tangent: the chord
        {{0, 0, 0, 1, 0, 0}, {5e-7, 0, 0, 1, 0, 0}, 0.0},            // no chord
    };
    for (const Case &c : cases) {
        double length = -1;
        estimate_segment_length(c.a.data(), c.b.data(), &length);
        EXPECT_NEAR(length, c.length, 1e-12);
    }
}

// The axes are a cyclic permutation of x, y, z and the position is off the origin, so the lengths
// expected below must not depend on where the conic is placed.
Gco_conic *make_conic(char kind, double a, double b, double s, double e)
{
    const double v[3] = {1, 2, 3}, orient[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
    return make_test_conic(kind, v, 0.3, a, b, s, e, orient);
}

TEST(ConicLength, ExactArcsSampledOthers)
{
    // Parabola x = y^2 / 2 for y in 0 .. 2: integral of sqrt(1 + y^2).
    const double parabola = (2 * std::sqrt(5.0) + std::asinh(2.0)) / 2;
    // Arc length is radius times sweep and keeps its sign: 2 * (2.0 - 0.5) = 3, and -3 with the
    // limits exchanged. The length and tol of the 'h' row are placeholders that are not compared.
    struct Case {
        char kind;
        double a, b, s, e, length, tol;
    } cases[] = {
        {'a', 2, 0, 0.5, 2.0, 3.0, 1e-15},
        {'a', 2, 0, 2.0, 0.5, -3.0, 1e-15},
        {'e', 2, 2, 0, 2 * PI, 4 * PI, 1e-6},  // a circular ellipse
        {'p', 2, 0, 0, 2, parabola, 5e-5},
        {'h', 1, 1, 0, 1, 0, 0},               // checked below against fine sampling
        {'e', 3, 1, 1, 1, 0.0, 0},             // no sweep, no length
    };
    for (const Case &c : cases) {
        Gco_conic *k = make_conic(c.kind, c.a, c.b, c.s, c.e);
        double length = -1;
        ASSERT_EQ(get_conic_length(k, &length), 0);
        if (c.kind == 'h') {
            // The reference is the sum of 100000 chords over the same range, each starting where
            // the last one ended; the result has to agree to one part in 10000.
            double fine = 0, prev[3], cur[3];
            eval_conic_points(k, 1, &c.s, 0, prev);
            for (int i = 1; i <= 100000; ++i) {
                const double t = c.s + (c.e - c.s) * i / 100000.0;
                eval_conic_points(k, 1, &t, 0, cur);
                fine += std::hypot(cur[0] - prev[0], cur[1] - prev[1], cur[2] - prev[2]);
                for (int j = 0; j < 3; ++j) prev[j] = cur[j];
            }
            EXPECT_NEAR(length, fine, 1e-4 * fine);
        } else {
            EXPECT_NEAR(length, c.length, c.tol) << c.kind << " " << c.s << " .. " << c.e;
        }
        free_conic(&k);
    }
    Gco_conic *k = make_conic('e', 3, 1, 0, 1);
    // An unknown type returns -1 and leaves the output alone, so a caller must look at the return
    // code before using the length.
    k->type = 'z';
    double untouched = 42;
    EXPECT_EQ(get_conic_length(k, &untouched), -1);
    EXPECT_EQ(untouched, 42.0);
    // A damaged range measures in bounded time.
    k->type = 'p';
    // The number of samples must not grow with the parameter range, or this call would practically
    // never return. Only the return code and the elapsed time are checked, not the length.
    k->end_angle = 1e300;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(get_conic_length(k, &untouched), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    free_conic(&k);
}

// The circumference is 2 * PI * 1.5 = 3 * PI. Direction 1 gives minus twice the area and direction
// 2 plus twice the area, about -14.14 and 14.14 for radius 1.5, each allowed one percent. The
// centre at (1, 1) has no influence, because a constant offset sums to zero round a closed curve.
TEST(PcurveMeasures, LengthAndSignedAreaOfACircle)
{
    // A counter-clockwise circle of radius 1.5 about (1, 1) in the xy plane.
    const double v[3] = {1, 1, 0}, identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Gco_conic *circle = create_conic(GCO_CREATE_ARC, v, 1.5, 0.0, 2 * PI, identity);
    Gco_pcurve *pc = nullptr;
    ASSERT_EQ(conic_to_pcurve(circle, &pc), 0);
    double length = 0;
    ASSERT_EQ(get_pcurve_length(pc, &length), 0);
    EXPECT_NEAR(length, 3 * PI, 1e-4);
    // Twice the enclosed area, negative when summing y dx round it.
    double area1 = 0, area2 = 0;
    ASSERT_EQ(pcurve_signed_area_dir(pc, 1, &area1), 0);
    ASSERT_EQ(pcurve_signed_area_dir(pc, 2, &area2), 0);
    EXPECT_NEAR(area1, -2 * PI * 2.25, 0.01 * 2 * PI * 2.25);
    EXPECT_NEAR(area2, 2 * PI * 2.25, 0.01 * 2 * PI * 2.25);
    // The first pcurve is released before pc receives the next one, or it would leak. The conics
    // are still freed separately at the end, since converting them does not take them over.
    free_pcurve(&pc);

    // The unit circle: about -2 pi and +2 pi.
    Gco_conic *unit = create_conic(GCO_CREATE_ARC, v, 1.0, 0.0, 2 * PI, identity);
    ASSERT_EQ(conic_to_pcurve(unit, &pc), 0);
    ASSERT_EQ(pcurve_signed_area_dir(pc, 1, &area1), 0);
    ASSERT_EQ(pcurve_signed_area_dir(pc, 2, &area2), 0);
    // The area falls with the square of the radius, from 2.25 * PI to PI, so the absolute
    // tolerance of 0.05 is a little under one percent of 2 * PI.
    EXPECT_NEAR(area1, -2 * PI, 0.05);
    EXPECT_NEAR(area2, 2 * PI, 0.05);
    free_pcurve(&pc);
    free_conic(&unit);
    free_conic(&circle);
}

}  // namespace
