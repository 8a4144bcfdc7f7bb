// Curve fitting and the polynomial approximation of conics: the linear
// solver's pivot rules, Bezier fits that recover a known cubic exactly, the
// Hermite cubic of the end-tangent fit, the least-squares B-spline fit of
// points sampled from a known cubic B-spline, parameters by chord length and
// their correction, cubic split breaks and their knots, the straightness
// test and the shared surface point; and the error bounds, segment counts,
// knots and sample-store limits of the conic approximations.
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/curve_query.h"
#include "geometry/curves.h"
#include "tests/support/curve_builders.h"
#include "tests/support/gco_records.h"
#include "tests/support/surface_builders.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {


// A cubic Bezier in 3D and its points at n parameters 0 .. 1 (not evenly spaced).
const double CUBIC[12] = {0, 0, 0, 1, 2, 0.5, 3, 2.5, -0.5, 4, 0, 1};

std::vector<double> cubic_samples(int n, std::vector<double> &params)
{
    params.resize(n);
    std::vector<double> pts(3 * n);
    for (int i = 0; i < n; ++i) {
        const double u = double(i) / (n - 1);
        params[i] = u * u * (3 - 2 * u);   // denser at both ends
        double out[6];
        eval_bezier_deriv(CUBIC, 3, 3, params[i], out);
        for (int c = 0; c < 3; ++c) pts[3 * i + c] = out[c];
    }
    return pts;
}

// ---- linear solver -----------------------------------------------------------------------------------------

TEST(LinearSystem, PivotRules)
{
    double tiny_first[6] = {1e-8, 1, 1, 1, 1, 2};
    double x[3];
    EXPECT_EQ(solve_linear_system(tiny_first, 2, x), -1);

    // A later pivot of 5e-8 whose right-hand side is small is rescued by
    // scaling: x = (0, 1).
    double small_later[6] = {1, 1, 1, 1, 1 + 5e-8, 1 + 5e-8};
    ASSERT_EQ(solve_linear_system(small_later, 2, x), 0);
    EXPECT_NEAR(x[0], 0.0, 1e-6);
    EXPECT_NEAR(x[1], 1.0, 1e-6);

    // The same pivot with a right-hand side above 1 fails.
    double small_big_rhs[6] = {1, 1, 1, 1, 1 + 5e-8, 3};
    EXPECT_EQ(solve_linear_system(small_big_rhs, 2, x), -1);

    double well[12] = {2, 1, 0, 3, 1, 3, 1, 5, 0, 1, 4, 5};
    ASSERT_EQ(solve_linear_system(well, 3, x), 0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], 1.0, 1e-12);
    EXPECT_EQ(solve_linear_system(well, 0, x), -1);
}

// ---- Bezier fits ---------------------------------------------------------------------------------------------

TEST(BezierFit, PreparedEliminationGivesTheSameControlPointsToTheBit)
{
    // Fits on the 15 parameters i / 14 with and without the recorded
    // elimination, for every order, both kinds and one to 45 coordinates
    // (several fits side by side): the same bits, or the same failure.
    const int n = 15;
    double params[n];
    for (int i = 0; i < n; ++i) params[i] = i / 14.0;
    std::vector<double> points(n * 45), d0(45), d1(45);
    for (size_t k = 0; k < points.size(); ++k) points[k] = std::sin(0.37 * k) * (1 + k % 7) - 0.25 * (k % 3);
    for (int k = 0; k < 45; ++k) {
        d0[k] = std::cos(0.3 * k);
        d1[k] = -2.0 + 0.1 * k;
    }
    for (int m = 3; m <= 15; ++m)
        for (bool tangents : {false, true}) {
            if (tangents && m < 5) continue;
            SCOPED_TRACE(testing::Message() << "order " << m << (tangents ? " tangents" : " ends"));
            std::vector<double> matrix(m * m), T(m * n), S(m * n);
            if (tangents)
                bezier_normal_matrix_tangents(n, params, m, matrix.data(), T.data(), S.data());
            else
                bezier_normal_matrix(n, params, m, matrix.data(), T.data(), S.data());
            Fit_factors f;
            prepare_fit_factors(n, m, tangents, matrix.data(), T.data(), S.data(), &f);
            // The patch and segment fits go up to order 12; beyond it a pivot
            // may be small enough for the rescue, and the fits solve in full.
            if (m <= 12) {
                EXPECT_TRUE(f.plain);
            }
            for (int dim : {1, 2, 3, 30, 45}) {
                std::vector<double> plain(m * dim), factored(m * dim);
                const int a = tangents ? fit_bezier_end_tangents_premat(points.data(), n, params, d0.data(), d1.data(), dim,
                                                                        m, matrix.data(), T.data(), S.data(), plain.data())
                                       : fit_bezier_ends_premat(points.data(), n, params, dim, m, matrix.data(), T.data(),
                                                                S.data(), plain.data());
                const int b = tangents
                                  ? fit_bezier_end_tangents_premat(points.data(), n, params, d0.data(), d1.data(), dim, m,
                                                                   matrix.data(), T.data(), S.data(), factored.data(), &f)
                                  : fit_bezier_ends_premat(points.data(), n, params, dim, m, matrix.data(), T.data(),
                                                           S.data(), factored.data(), &f);
                ASSERT_EQ(a, 0);
                ASSERT_EQ(b, 0);
                EXPECT_EQ(std::memcmp(plain.data(), factored.data(), sizeof(double) * m * dim), 0) << "dim " << dim;
            }
        }
    // A matrix whose first pivot vanishes (all parameters 0) records no
    // elimination: the fit solves in full and fails as it would.
    double zeros[n] = {};
    std::vector<double> matrix(36), T(6 * n), S(6 * n), control(18);
    bezier_normal_matrix(n, zeros, 6, matrix.data(), T.data(), S.data());
    Fit_factors f;
    prepare_fit_factors(n, 6, false, matrix.data(), T.data(), S.data(), &f);
    EXPECT_FALSE(f.plain);
    EXPECT_EQ(fit_bezier_ends_premat(points.data(), n, zeros, 3, 6, matrix.data(), T.data(), S.data(), control.data(), &f),
              fit_bezier_ends_premat(points.data(), n, zeros, 3, 6, matrix.data(), T.data(), S.data(), control.data()));
}

TEST(BezierFit, LeastSquaresRecoversAKnownCubic)
{
    std::vector<double> t;
    const std::vector<double> pts = cubic_samples(25, t);
    double control[12];
    ASSERT_EQ(fit_bezier_least_squares(pts.data(), 25, t.data(), 3, 4, control), 0);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(control[i], CUBIC[i], 1e-9) << i;
    double err;
    EXPECT_EQ(bezier_fit_error(pts.data(), 25, t.data(), 3, 4, control, &err), 0);
    EXPECT_LT(err, 1e-9);
    // A quintic through the same points is the same curve.
    double quintic[18];
    ASSERT_EQ(fit_bezier_least_squares(pts.data(), 25, t.data(), 3, 6, quintic), 0);
    bezier_fit_error(pts.data(), 25, t.data(), 3, 6, quintic, &err);
    EXPECT_LT(err, 1e-8);
}

TEST(BezierFit, ShortAndDegenerateCases)
{
    const double two[6] = {0, 0, 0, 2, 4, 6};
    const double t2[2] = {0, 1};
    double control[15];
    ASSERT_EQ(fit_bezier_least_squares(two, 2, t2, 3, 2, control), 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(control[i], two[i]);
    const double four[12] = {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0};
    const double t4[4] = {0, 0.3, 0.6, 1};
    EXPECT_EQ(fit_bezier_least_squares(four, 4, t4, 3, 5, control), -1);
    EXPECT_EQ(fit_bezier_least_squares(four, 4, t4, 3, 1, control), -1);
    const double d[3] = {1, 0, 0};
    EXPECT_EQ(fit_bezier_with_end_tangents(four, 4, t4, d, d, 3, 3, control), -1);
    EXPECT_EQ(fit_bezier_with_end_tangents(four, 4, t4, d, d, 3, 5, control), -1);
}

TEST(BezierFit, EndTangentsGiveTheHermiteCubicAndRecoverTheCurve)
{
    std::vector<double> t;
    const std::vector<double> pts = cubic_samples(25, t);
    double start[6], end[6];
    eval_bezier_deriv(CUBIC, 3, 3, 0.0, start);
    eval_bezier_deriv(CUBIC, 3, 3, 1.0, end);
    double control[15];
    ASSERT_EQ(fit_bezier_with_end_tangents(pts.data(), 25, t.data(), start + 3, end + 3, 3, 4, control), 0);
    // P0, P0 + D0/3, P1 - D1/3, P1.
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(control[c], pts[c], 1e-12);
        EXPECT_NEAR(control[3 + c], pts[c] + start[3 + c] / 3, 1e-12);
        EXPECT_NEAR(control[6 + c], pts[72 + c] - end[3 + c] / 3, 1e-12);
        EXPECT_NEAR(control[9 + c], pts[72 + c], 1e-12);
    }
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(control[i], CUBIC[i], 1e-12);
    // Order 5 with the same end derivatives (scaled for degree 4) is the
    // degree-elevated cubic.
    double d0[3], d1[3];
    for (int c = 0; c < 3; ++c) {
        d0[c] = start[3 + c];
        d1[c] = end[3 + c];
    }
    ASSERT_EQ(fit_bezier_with_end_tangents(pts.data(), 25, t.data(), d0, d1, 3, 5, control), 0);
    double err;
    bezier_fit_error(pts.data(), 25, t.data(), 3, 5, control, &err);
    EXPECT_LT(err, 1e-9);
}

TEST(BezierFit, EvaluationAndPowerBasis)
{
    double out[6];
    eval_bezier_deriv(CUBIC, 3, 3, 0.25, out);
    // B(t) = sum of Bernstein terms; B'(t) = 3 sum of the differences.
    const double t = 0.25, s = 0.75;
    for (int c = 0; c < 3; ++c) {
        const double p = s * s * s * CUBIC[c] + 3 * s * s * t * CUBIC[3 + c] + 3 * s * t * t * CUBIC[6 + c] +
                         t * t * t * CUBIC[9 + c];
        const double d = 3 * (s * s * (CUBIC[3 + c] - CUBIC[c]) + 2 * s * t * (CUBIC[6 + c] - CUBIC[3 + c]) +
                              t * t * (CUBIC[9 + c] - CUBIC[6 + c]));
        EXPECT_NEAR(out[c], p, 1e-12);
        EXPECT_NEAR(out[3 + c], d, 1e-12);
    }
    double power[12];
    bezier_to_power_basis(CUBIC, 3, 3, power);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(power[c], CUBIC[c], 1e-12);
        EXPECT_NEAR(power[3 + c], 3 * (CUBIC[3 + c] - CUBIC[c]), 1e-12);
        EXPECT_NEAR(power[6 + c], 3 * (CUBIC[6 + c] - 2 * CUBIC[3 + c] + CUBIC[c]), 1e-12);
        EXPECT_NEAR(power[9 + c], CUBIC[9 + c] - 3 * CUBIC[6 + c] + 3 * CUBIC[3 + c] - CUBIC[c], 1e-12);
    }
}

// Each end is evaluated from its own side: a parameter in the far half
// gives, to the bit, the point of the reversed polygon at the mirrored
// parameter and the derivative with its sign turned, so that fits and
// their parameter corrections treat both ends of a run alike.
TEST(BezierFit, FarHalfEvaluatedFromItsOwnEnd)
{
    const double quartic[15] = {0.3, -1.7, 2.9, 1.1, 0.7, -0.3, 2.3, 2.9, 0.1, 3.7, -1.3, 0.9, 5.1, 0.3, 2.7};
    struct Case {
        const char *what;
        const double *control;
        int degree;
    } cases[] = {{"cubic", CUBIC, 3}, {"quartic", quartic, 4}};
    for (const Case &c : cases) {
        std::vector<double> reversed;
        for (int i = c.degree; i >= 0; --i) reversed.insert(reversed.end(), c.control + 3 * i, c.control + 3 * i + 3);
        for (double t : {0.5625, 0.625, 0.75, 0.875, 0.96875}) {
            double far[6], near[6];
            eval_bezier_deriv(c.control, c.degree, 3, t, far);
            eval_bezier_deriv(reversed.data(), c.degree, 3, 1.0 - t, near);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(far[k], near[k]) << c.what << " t " << t << " coordinate " << k;
                EXPECT_EQ(far[3 + k], -near[3 + k]) << c.what << " t " << t << " derivative " << k;
            }
        }
    }
}

TEST(BezierFit, TwoDimensionalBezierAndItsDegreeLimit)
{
    // Quadratic (0,0), (1,2), (2,0) with unit weights.
    const double q[9] = {0, 0, 1, 1, 2, 1, 2, 0, 1};
    double out[4];
    ASSERT_EQ(eval_2d_bezier(q, 2, 0.5, out), 0);
    EXPECT_NEAR(out[0], 1.0, 1e-12);
    EXPECT_NEAR(out[1], 1.0, 1e-12);
    EXPECT_NEAR(out[2], 2.0, 1e-12);
    EXPECT_NEAR(out[3], 0.0, 1e-12);
    ASSERT_EQ(eval_2d_bezier(q, 2, 1.0, out), 0);
    EXPECT_NEAR(out[0], 2.0, 1e-12);
    EXPECT_NEAR(out[2], 2.0, 1e-12);
    EXPECT_NEAR(out[3], -4.0, 1e-12);
    std::vector<double> big(3 * 22, 1.0);
    EXPECT_EQ(eval_2d_bezier(big.data(), 21, 0.5, out), 1);
}

// ---- parameters ------------------------------------------------------------------------------------------------

TEST(FitParameters, ChordLengthWithBendingAllowance)
{
    const double straight[12] = {0, 0, 0, 1, 0, 0, 3, 0, 0, 6, 0, 0};
    double t[4];
    chord_length_params(4, straight, 3, t);
    EXPECT_DOUBLE_EQ(t[1], 1);
    EXPECT_DOUBLE_EQ(t[2], 3);
    EXPECT_DOUBLE_EQ(t[3], 6);
    // (0,0), (1,1), (2,0): the middle point lies 1 off the chord of its
    // neighbours; the first span doubles it, the last span too.
    const double bent[6] = {0, 0, 1, 1, 2, 0};
    chord_length_params(3, bent, 2, t);
    EXPECT_NEAR(t[1], std::sqrt(2.0) + 2, 1e-12);
    EXPECT_NEAR(t[2], 2 * std::sqrt(2.0) + 4, 1e-12);
    const double two[4] = {0, 0, 3, 4};
    chord_length_params(2, two, 2, t);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 5);
}

TEST(FitParameters, CorrectionMovesTowardsTheFeetButNeverPastANeighbour)
{
    // The straight Bezier x = 3t: samples at x = 0, 1, 2, 3 belong at 0, 1/3, 2/3, 1.
    const double line[12] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0};
    const double pts[12] = {0, 0, 0, 1, 0, 0, 2, 0.5, 0, 3, 0, 0};
    double t[4] = {0, 0.3, 0.7, 1};
    double step, d2;
    correct_bezier_fit_params(line, 4, 4, pts, 3, t, &step, &d2);
    EXPECT_NEAR(t[1], 1.0 / 3, 1e-12);
    EXPECT_NEAR(t[2], 2.0 / 3, 1e-12);
    EXPECT_NEAR(step, 1.0 / 3 - 0.3, 1e-12);
    EXPECT_NEAR(d2, 0.01 + 0.25, 1e-12);
    // A step that would pass a neighbour leaves the parameter.
    double u[3] = {0, 0.05, 0.1};
    const double far_pts[9] = {0, 0, 0, 2.9, 0, 0, 3, 0, 0};
    correct_bezier_fit_params(line, 4, 3, far_pts, 3, u, &step, &d2);
    EXPECT_EQ(u[1], 0.05);
}

TEST(FitParameters, StraightnessOfARunOfPoints)
{
    double origin[3], dir[3], t[4];
    int index = -1;
    const double two[6] = {0, 0, 0, 0, 3, 4};
    EXPECT_EQ(chord_params_of_points(two, 2, 0.01, origin, dir, t, &index), 1);
    EXPECT_EQ(index, 0);
    EXPECT_NEAR(dir[2], 0.8, 1e-12);
    EXPECT_EQ(t[1], 5);
    const double bent[12] = {0, 0, 0, 1, 0.001, 0, 2, 0.3, 0, 4, 0, 0};
    EXPECT_EQ(chord_params_of_points(bent, 4, 0.01, origin, dir, t, &index), 0);
    EXPECT_EQ(index, 2);
    EXPECT_NEAR(t[2], 2, 1e-12);
    EXPECT_EQ(chord_params_of_points(bent, 4, 0.5, origin, dir, t, &index), 1);
    // Every interior point on the chord: the first of the equal largest.
    const double straight[12] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 4, 0, 0};
    EXPECT_EQ(chord_params_of_points(straight, 4, 0.01, origin, dir, t, &index), 1);
    EXPECT_EQ(index, 1);
    const double short_chord[6] = {0, 0, 0, 0.001, 0, 0};
    EXPECT_EQ(chord_params_of_points(short_chord, 2, 0.01, origin, dir, t, &index), -1);
}

// ---- cubic pieces and B-spline fits -----------------------------------------------------------------------------

TEST(CubicSplit, BreaksOnTheHundredthsGrid)
{
    int count = 0;
    double breaks[101];
    find_cubic_split_params(CUBIC, 4, 1e-3, 3, &count, breaks);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(breaks[0], 0);
    EXPECT_EQ(breaks[1], 1);
    // A quartic with a large fourth-degree term: t^4 = Bezier (0,0,0,0,1) in x.
    const double quartic[15] = {0, 0, 0, 0.25, 0, 0, 0.5, 0, 0, 0.75, 0, 0, 1, 0, 0};
    double q[15];
    for (int i = 0; i < 15; ++i) q[i] = quartic[i];
    q[12] = 50.0;   // x(t) = t + 49 t^4
    find_cubic_split_params(q, 5, 1e-3, 3, &count, breaks);
    ASSERT_GT(count, 2);
    EXPECT_EQ(breaks[0], 0);
    EXPECT_EQ(breaks[count - 1], 1);
    for (int i = 1; i < count; ++i) {
        EXPECT_GT(breaks[i], breaks[i - 1]);
        EXPECT_NEAR(breaks[i] * 100, std::round(breaks[i] * 100), 1e-9);
    }
}

TEST(BsplineFit, KnotsFromBreaksAndAdjustment)
{
    const double breaks[3] = {0, 0.5, 1};
    int nk = 0;
    double *knots = nullptr;
    make_knots_from_breaks(3, breaks, 3, 1, &nk, &knots);
    ASSERT_EQ(nk, 7);
    const double want[7] = {0, 0, 0, 0.5, 1, 1, 1};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(knots[i], want[i]);
    std::free(knots);

    // Break 0.1 has no data between its neighbours and goes; break 0.15
    // spans no data and moves onto the next data value (0.5 -> 0.51).
    double q[4] = {0, 0.1, 0.15, 1};
    int e = 4;
    const double v[7] = {0, 0.5, 0.6, 0.7, 0.8, 0.9, 1};
    adjust_knots_to_data_params(&e, q, 7, v);
    ASSERT_EQ(e, 3);
    EXPECT_EQ(q[0], 0);
    EXPECT_NEAR(q[1], 0.51, 1e-12);
    EXPECT_EQ(q[2], 1);
    // More breaks than the data carries: the most crowded go.
    double r[6] = {0, 0.2, 0.25, 0.6, 0.8, 1};
    e = 6;
    const double w[6] = {0, 0.1, 0.22, 0.5, 0.7, 1};
    adjust_knots_to_data_params(&e, r, 6, w);
    EXPECT_LE(e, 4);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[e - 1], 1);
    // A span without data whose next data value rounds up to the end: the
    // break moves to 1 (and is trimmed off later), the previous break by
    // half the shift; only a value past the end makes it the last break.
    struct Case {
        double last_inner;
        std::vector<double> want;
    } cases[] = {{0.995, {0, 0.35, 1}}, {0.985, {0, 0.345, 1}}};
    for (const Case &c : cases) {
        double s[4] = {0, 0.3, 0.9, 1};
        e = 4;
        const double d[6] = {0, 0.1, 0.2, 0.25, c.last_inner, 1};
        adjust_knots_to_data_params(&e, s, 6, d);
        ASSERT_EQ(e, static_cast<int>(c.want.size())) << c.last_inner;
        for (int i = 0; i < e; ++i) EXPECT_NEAR(s[i], c.want[i], 1e-12) << c.last_inner << " break " << i;
    }
}

// A break that moves onto data can land on the break after it. That break
// is not below it, so it stays, and in its own turn (its span now holds no
// data) it moves onto the next data value, taking the one before half way:
// 0.3 goes to 0.31 (data 0.305), then the 0.31 after it to 0.51 (data 0.5)
// and the first to 0.41.
TEST(BsplineFit, BreakEqualToAMovedOneMovesOnInItsTurn)
{
    double q[4] = {0, 0.3, 0.31, 1};
    int e = 4;
    const double v[7] = {0, 0.305, 0.5, 0.6, 0.7, 0.8, 1};
    adjust_knots_to_data_params(&e, q, 7, v);
    ASSERT_EQ(e, 4);
    const double want[4] = {0, 0.41, 0.51, 1};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(q[i], want[i], 1e-12) << i;
}

TEST(BsplineFit, LeastSquaresRecoversAKnownCubicBspline)
{
    // Degree 3, 5 poles on knots 0 0 0 0.5 1 1 1 (stored convention).
    const double knots[7] = {0, 0, 0, 0.5, 1, 1, 1};
    const double poles[15] = {0, 0, 0, 1, 2, 0, 2, -1, 1, 3, 2, 0, 4, 0, 0};
    const double w[5] = {1, 1, 1, 1, 1};
    const int n = 30;
    std::vector<double> t(n), pts(3 * n);
    for (int i = 0; i < n; ++i) {
        t[i] = double(i) / (n - 1);
        double out[3];
        ASSERT_EQ(eval_bspline_curve_derivs(poles, 5, 3, knots, 0, w, 3, 0, t[i], out), 0);
        for (int c = 0; c < 3; ++c) pts[3 * i + c] = out[c];
    }
    double control[15];
    ASSERT_EQ(fit_bspline_least_squares(n, pts.data(), t.data(), 3, 3, 7, knots, 5, control), 0);
    for (int i = 0; i < 15; ++i) EXPECT_NEAR(control[i], poles[i], 1e-9) << i;
    // A parameter outside the knots fails.
    t[5] = 9.0;
    EXPECT_EQ(fit_bspline_least_squares(n, pts.data(), t.data(), 3, 3, 7, knots, 5, control), -1);
}

TEST(SurfacePoint, SharedByTwoSurfacesWithinTolerance)
{
    Test_block b;
    const std::vector<double> flat = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    const std::vector<double> lifted = {0, 0, 0.01, 1, 0, 0.01, 0, 1, 0.01, 1, 1, 0.01};
    const int a = b.add(GCO_PSURFACE, make_polynomial_psurface(1, 1, 2, 2, flat));
    const int c = b.add(GCO_PSURFACE, make_polynomial_psurface(1, 1, 2, 2, lifted));
    const double uv[2] = {0.5, 0.25};
    double p[3];
    ASSERT_EQ(common_surface_point(b.data(), a, c, uv, uv, 0.1, p), 0);
    EXPECT_NEAR(p[0], 0.5, 1e-12);
    EXPECT_NEAR(p[1], 0.25, 1e-12);
    EXPECT_NEAR(p[2], 0.005, 1e-12);
    EXPECT_EQ(common_surface_point(b.data(), a, c, uv, uv, 0.001, p), -1);
}

// ---- conics to polynomial B-splines ---------------------------------------------------------------------------------

// Largest deviation of the pcurve from the circle of radius r about the
// origin over n samples of its range.
double circle_deviation(Gco_pcurve *pc, double r, int n = 1000)
{
    double worst = 0.0;
    for (int i = 0; i < n; ++i) {
        const double u = double(i) / (n - 1);
        double p[3];
        EXPECT_EQ(eval_pcurve_points(pc, 1, &u, 1, p), 0);
        worst = std::max(worst, std::fabs(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) - r));
    }
    return worst;
}

TEST(ConicApproximation, QuarterCircleWithinTolerance)
{
    Conic_owner arc(make_test_conic('a', ORIGIN, 0, 10.0, 0, 0, PI / 2, IDENTITY));
    Gco_pcurve *pc = nullptr;
    ASSERT_EQ(conic_to_poly_pcurve_tol(arc.c, 0.001, &pc), 0);
    Pcurve_owner own(pc);
    EXPECT_LE(circle_deviation(pc, 10.0), 0.001);
    // One segment: npoints = order, knots {0 x p, pi/2 x p}.
    const int p = pc->degree;
    EXPECT_GE(p, 3);
    EXPECT_LE(p, 9);
    EXPECT_EQ(pc->npoints, p + 1);
    EXPECT_EQ(pc->type, 'n');
    EXPECT_EQ(pc->rational, 0);
    for (int i = 0; i < p; ++i) {
        EXPECT_EQ(pc->knots[i], 0.0);
        EXPECT_EQ(pc->knots[p + i], PI / 2);
    }
    EXPECT_EQ(pc->origin[0], 10.0);
    EXPECT_EQ(pc->points[0], 0.0);
    // Parameterised like the conic: the parameter pi/4 is at 45 degrees.
    const double q = PI / 4;
    double pt[3];
    eval_pcurve_points(pc, 1, &q, 0, pt);
    EXPECT_NEAR(pt[0], pt[1], 1e-3);
}

TEST(ConicApproximation, SegmentCountsAndJoints)
{
    struct Case {
        const char *what;
        char kind;
        double a, b, start, end;
        int nseg;
    };
    const Case cases[] = {
        {"full circle", 'a', 5.0, 0, 0, 2 * PI, 4},
        {"half ellipse", 'e', 4.0, 2.0, 0, PI, 2},
        {"parabola across the vertex and beyond 2a on both sides", 'p', 1.0, 0, -3.0, 3.0, 4},
        {"parabola on one side", 'p', 1.0, 0, 0.5, 1.5, 1},
    };
    for (const Case &c : cases) {
        Conic_owner conic(make_test_conic(c.kind, ORIGIN, 0, c.a, c.b, c.start, c.end, IDENTITY));
        Gco_pcurve *pc = nullptr;
        ASSERT_EQ(conic_to_poly_pcurve_tol(conic.c, 0.001, &pc), 0) << c.what;
        Pcurve_owner own(pc);
        const int p = pc->degree;
        EXPECT_EQ(pc->npoints, (p - 1) * c.nseg + 2) << c.what;
        EXPECT_EQ(pc->closed, 0) << c.what;
        // The curve follows the conic within the tolerance, parameter for
        // parameter, and is continuous in its derivative at the joints.
        double worst = 0.0;
        for (int i = 0; i <= 400; ++i) {
            const double t = c.start + (c.end - c.start) * i / 400.0;
            double a[3], b[3];
            eval_conic_points(conic.c, 1, &t, 0, a);
            eval_pcurve_points(pc, 1, &t, 0, b);
            worst = std::max(worst, std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1])));
        }
        EXPECT_LT(worst, 0.002) << c.what;
        for (int j = 1; j < c.nseg; ++j) {
            const double k = c.start + j * (c.end - c.start) / c.nseg;
            const double around[2] = {k - 1e-9, k + 1e-9};
            double d[12];
            ASSERT_EQ(eval_pcurve_derivs(pc, 2, around, 0, d), 0);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(d[3 + i], d[9 + i], 1e-5) << c.what << " joint " << j;
        }
    }
}

TEST(ConicApproximation, GivenDegree)
{
    // A hyperbola of hmajor 500 over -1 .. 1 at degree 11: one segment.
    Conic_owner h(make_test_conic('h', ORIGIN, 0, 500.0, 200.0, -1.0, 1.0, IDENTITY));
    Gco_pcurve *pc = nullptr;
    ASSERT_EQ(conic_to_poly_pcurve_order(h.c, 11, &pc), 0);
    Pcurve_owner own(pc);
    EXPECT_EQ(pc->degree, 11);
    EXPECT_EQ(pc->npoints, 12);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(pc->knots[i], -1.0);
        EXPECT_EQ(pc->knots[11 + i], 1.0);
    }
    double worst = 0.0;
    for (int i = 0; i <= 200; ++i) {
        const double t = -1.0 + i / 100.0;
        double a[3], b[3];
        eval_conic_points(h.c, 1, &t, 0, a);
        eval_pcurve_points(pc, 1, &t, 0, b);
        worst = std::max(worst, std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]));
    }
    // Within 1e-4 of hmajor all along (x reaches 925 at the ends).
    EXPECT_LT(worst, 0.05);
    // Degree 5 on a quarter circle: span 0.501 pi, one segment of 6 points.
    Conic_owner arc(make_test_conic('a', ORIGIN, 0, 1.0, 0, 0, PI / 2, IDENTITY));
    Gco_pcurve *q = nullptr;
    ASSERT_EQ(conic_to_poly_pcurve_order(arc.c, 5, &q), 0);
    Pcurve_owner own_q(q);
    EXPECT_EQ(q->npoints, 6);
    EXPECT_LT(circle_deviation(q, 1.0), 1e-4);
}

TEST(ConicApproximation, RequestsBeyondTheLimitsFail)
{
    Gco_pcurve *untouched = reinterpret_cast<Gco_pcurve *>(0x1);
    Gco_pcurve *pc = untouched;
    // More than five segments of a little over a quarter turn.
    Conic_owner long_arc(make_test_conic('a', ORIGIN, 0, 1.0, 0, 0, 8.0, IDENTITY));
    EXPECT_EQ(conic_to_poly_pcurve_tol(long_arc.c, 0.001, &pc), -1);
    EXPECT_EQ(pc, untouched);
    Conic_owner circle(make_test_conic('a', ORIGIN, 0, 1.0, 0, 0, 2 * PI, IDENTITY));
    EXPECT_EQ(conic_to_poly_pcurve_order(circle.c, 20, &pc), -1);
    EXPECT_EQ(conic_to_poly_pcurve_order(circle.c, 2, &pc), -1);
    // Degree 19 takes 24 intervals a segment of a little over half a turn:
    // 133 samples hold five segments, a sweep of 16 needs six. Degree 9
    // takes 15 intervals; nine segments at most, a sweep of 30 needs ten.
    Conic_owner turns(make_test_conic('a', ORIGIN, 0, 1.0, 0, 0, 16.0, IDENTITY));
    EXPECT_EQ(conic_to_poly_pcurve_order(turns.c, 19, &pc), -1);
    Conic_owner more_turns(make_test_conic('a', ORIGIN, 0, 1.0, 0, 0, 30.0, IDENTITY));
    EXPECT_EQ(conic_to_poly_pcurve_order(more_turns.c, 9, &pc), -1);
    EXPECT_EQ(pc, untouched);
    Gco_pcurve *ok = nullptr;
    ASSERT_EQ(conic_to_poly_pcurve_order(circle.c, 19, &ok), 0);
    free_pcurve(&ok);
    circle.c->type = 'x';
    EXPECT_EQ(conic_to_poly_pcurve_tol(circle.c, 0.001, &pc), -1);
    EXPECT_EQ(conic_to_poly_pcurve_order(circle.c, 5, &pc), -1);
    EXPECT_EQ(pc, untouched);
}

}  // namespace
