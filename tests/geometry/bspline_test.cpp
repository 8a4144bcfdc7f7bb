// Knot vectors, span search, basis functions and curve kernels of plain
// arrays, against values worked out by hand from the Cox-de Boor recurrence.
#include "geometry/bspline.h"
#include "geometry/bspline_core.h"
#include "gco/gco.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Doubles = std::vector<double>;

TEST(UniformKnots, RepeatEndValuesDegreeTimes)
{
    struct Case {
        int degree, count;
        Doubles expected;
    } cases[] = {
        {3, 8, {0, 0, 0, 1, 2, 3, 3, 3}},
        {3, 7, {0, 0, 0, 1, 2, 2, 2}},
        {3, 6, {0, 0, 0, 1, 1, 1}},   // a Bezier: range 0 .. 1
        {1, 4, {0, 1, 2, 3}},
        {2, 4, {0, 0, 1, 1}},
    };
    for (const Case &c : cases) {
        Doubles knots(c.count, -1.0);
        ASSERT_EQ(make_uniform_knots(c.degree, c.count, knots.data()), 0);
        EXPECT_EQ(knots, c.expected) << "degree " << c.degree << " count " << c.count;
    }
    double untouched = 7.0;
    EXPECT_EQ(make_uniform_knots(0, 1, &untouched), -1);
    EXPECT_EQ(untouched, 7.0);
}

// Basis rows checked against hand values: row 0 the functions, row 1 and 2
// their derivatives.
struct Basis_case {
    Doubles knots;
    int degree;
    double t;
    int first;
    Doubles values, d1, d2;
    double tol;
};

TEST(BasisFunctions, MatchHandValues)
{
    const Doubles k8 = {0, 0, 0, 1, 2, 3, 3, 3};
    const Doubles k9 = {0, 0, 0, 1, 2, 3, 4, 4, 4};
    const Basis_case cases[] = {
        {k8, 3, 1.4, 1, {0.054, 0.5207, 0.4093, 0.016}, {-0.27, -0.47, 0.62, 0.12}, {0.9, -1.1, -0.4, 0.6}, 1e-4},
        {k9, 3, 0.5, 0, {0.125, 0.59375, 0.260417, 0.020833}, {-0.75, -0.1875, 0.8125, 0.125}, {}, 1e-6},
        // An interior knot belongs to the span on its left.
        {k9, 3, 1.0, 0, {0.0, 0.25, 0.583333, 0.166667}, {}, {}, 1e-6},
        // The last knot belongs to the last span.
        {k9, 3, 4.0, 3, {0, 0, 0, 1}, {}, {}, 1e-12},
        // Within 1e-10 of the range of the last knot: evaluated exactly there.
        {k9, 3, 4.0 + 1e-11, 3, {0, 0, 0, 1}, {}, {}, 0.0},
        // Before the domain: the first span's polynomial extended.
        {k9, 3, -0.5, 0, {3.375, -2.84375, 0.489583, -0.020833}, {}, {}, 1e-6},
    };
    for (const Basis_case &c : cases) {
        double table[3 * 4];
        int first = -1;
        ASSERT_EQ(eval_bspline_basis_derivs(static_cast<int>(c.knots.size()), c.degree, c.knots.data(), c.t, 2,
                                            table, &first),
                  0)
            << "t " << c.t;
        EXPECT_EQ(first, c.first) << "t " << c.t;
        const Doubles *rows[3] = {&c.values, &c.d1, &c.d2};
        for (int r = 0; r < 3; ++r)
            for (size_t j = 0; j < rows[r]->size(); ++j)
                EXPECT_NEAR(table[r * 4 + j], (*rows[r])[j], c.tol) << "t " << c.t << " row " << r << " col " << j;
    }
}

TEST(BasisFunctions, RefuseParametersFarOutsideTheRange)
{
    const Doubles k9 = {0, 0, 0, 1, 2, 3, 4, 4, 4};
    double table[4];
    int first = 99;
    for (double t : {-8.0, 12.0, std::nan("")})
        EXPECT_EQ(eval_bspline_basis_derivs(9, 3, k9.data(), t, 0, table, &first), -1) << t;
    EXPECT_EQ(first, 99);
    // A vector without a span of length has nothing to evaluate.
    const Doubles flat = {1, 1, 1, 1, 1, 1};
    EXPECT_EQ(eval_bspline_basis_derivs(6, 3, flat.data(), 1.0, 0, table, &first), -1);
}

TEST(BasisFunctions, PartitionOfUnityAndDerivativesAgreeWithDifferences)
{
    // Non-uniform, with a double interior knot.
    const Doubles K = {0, 0, 0, 0.7, 1.1, 1.1, 2.5, 3, 3, 3};
    const int p = 3, m = static_cast<int>(K.size());
    const double h = 1e-6;
    for (int i = 0; i <= 60; ++i) {
        const double t = 0.01 + i * (2.98 / 60);
        double N[3 * 4], Np[4], Nm[4];
        int first, fp, fm;
        ASSERT_EQ(eval_bspline_basis_derivs(m, p, K.data(), t, 2, N, &first), 0);
        ASSERT_EQ(eval_bspline_basis_derivs(m, p, K.data(), t + h, 0, Np, &fp), 0);
        ASSERT_EQ(eval_bspline_basis_derivs(m, p, K.data(), t - h, 0, Nm, &fm), 0);
        double sum = 0, dsum = 0;
        for (int j = 0; j < 4; ++j) {
            sum += N[j];
            dsum += N[4 + j];
        }
        EXPECT_NEAR(sum, 1.0, 1e-12) << t;
        EXPECT_NEAR(dsum, 0.0, 1e-9) << t;
        if (fp != first || fm != first) continue;  // the difference straddles a knot
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(N[4 + j], (Np[j] - Nm[j]) / (2 * h), 1e-6) << t << " " << j;
    }
}

TEST(KnotSpan, HintIsKeptOnlyWhenItHoldsTheParameter)
{
    const Doubles K = {0, 0, 0, 1, 2, 3, 4, 4, 4};  // degree 3, 7 points: spans 0 .. 3
    struct Case {
        double t;
        int hint, expected;
    } cases[] = {
        {2.5, 2, 2},    // hint holds it
        {2.5, 0, 2},    // wrong hint: searched
        {2.5, -7, 2},   // hints naming missing control points are never taken
        {2.5, 5, 2},
        {3.0, 3, 2},    // interior knot: the left span
        {4.0, 0, 3},    // last knot: the last span
        {-1.0, 2, 0},   // before the domain: the first span
        {9.0, 0, 3},
    };
    for (const Case &c : cases) {
        int span = c.hint;
        EXPECT_EQ(find_knot_span(9, 3, K.data(), c.t, &span), 0);
        EXPECT_EQ(span, c.expected) << "t " << c.t << " hint " << c.hint;
    }
    // A degenerate vector still leaves a span naming existing control points.
    const Doubles flat = {1, 1, 1, 1, 1, 1, 1};
    int span = 40;
    find_knot_span(7, 3, flat.data(), 1.0, &span);
    EXPECT_GE(span, 0);
    EXPECT_LE(span, 1);
}

TEST(KnotVectors, BreakpointsDistinctValuesAndUniformForms)
{
    const Doubles K = {0, 0, 0, 1, 1, 2, 2, 2};
    int nbreaks = 0;
    double *breaks = nullptr;
    ASSERT_EQ(get_knot_breakpoints(K.data(), 8, 3, &nbreaks, &breaks), 0);
    ASSERT_EQ(nbreaks, 3);
    EXPECT_EQ(Doubles(breaks, breaks + 3), (Doubles{0, 1, 2}));
    std::free(breaks);

    // A knot within 1e-7 of the range of the last distinct value joins it.
    const Doubles C = {0, 0, 0, 0.5, 0.5 + 5e-8, 1, 1, 1};
    int n = 0;
    double *values = nullptr;
    int *mults = nullptr;
    compress_knot_vector_fixed_tol(C.data(), 8, &n, &values, &mults);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(Doubles(values, values + 3), (Doubles{0, 0.5, 1}));
    EXPECT_EQ(std::vector<int>(mults, mults + 3), (std::vector<int>{3, 2, 3}));
    std::free(values);
    std::free(mults);

    ASSERT_EQ(make_uniform_distinct_knots(3, 7, &n, &values, &mults), 0);
    ASSERT_EQ(n, 5);
    EXPECT_EQ(Doubles(values, values + 5), (Doubles{0, 1, 2, 3, 4}));
    EXPECT_EQ(std::vector<int>(mults, mults + 5), (std::vector<int>{3, 1, 1, 1, 3}));
    std::free(values);
    std::free(mults);
}

TEST(PeriodicWrap, BringsValuesIntoTheRange)
{
    struct Case {
        double value, start, end, expected;
    } cases[] = {
        {-1.0, 0.0, 6.283185, 5.283185},
        {7.0, 0.0, 6.283185, 0.716815},
        {3.0, 0.0, 6.283185, 3.0},
        {6.283185, 0.0, 6.283185, 6.283185},  // an end stays
        {42.0, 1.0, 1.00005, 1.000025},        // collapsed period: the midpoint
        {13.0, 0.0, 4.0, 1.0},
    };
    for (const Case &c : cases) {
        double out = 0;
        wrap_periodic_param(c.value, c.start, c.end, &out);
        EXPECT_NEAR(out, c.expected, 1e-9) << c.value;
    }
}

TEST(CurveKernels, RationalQuadraticIsAnExactCircle)
{
    // Quarter circle of radius 3 as a rational quadratic, 2D.
    const double s = std::sqrt(0.5);
    const Doubles P = {3, 0, 3, 3, 0, 3};
    const Doubles W = {1, s, 1};
    const Doubles K = {0, 0, 1, 1};
    for (int i = 0; i <= 100; ++i) {
        const double t = i / 100.0;
        double out[3 * 2];
        ASSERT_EQ(eval_bspline_curve_derivs(P.data(), 3, 2, K.data(), 1, W.data(), 2, 2, t, out), 0);
        EXPECT_NEAR(std::hypot(out[0], out[1]), 3.0, 3e-15 * 3);
        // Tangent perpendicular to the radius; second derivative consistent
        // with the first by central differences.
        EXPECT_NEAR(out[0] * out[2] + out[1] * out[3], 0.0, 1e-12);
        if (i == 0 || i == 100) continue;
        const double h = 1e-5;
        double plus[6], minus[6];
        eval_bspline_curve_derivs(P.data(), 3, 2, K.data(), 1, W.data(), 2, 2, t + h, plus);
        eval_bspline_curve_derivs(P.data(), 3, 2, K.data(), 1, W.data(), 2, 2, t - h, minus);
        for (int c = 0; c < 2; ++c) EXPECT_NEAR(out[4 + c], (plus[2 + c] - minus[2 + c]) / (2 * h), 1e-5);
    }
}

TEST(CurveKernels, RationalDerivativesAboveTheSecondAreZero)
{
    const double s = std::sqrt(0.5);
    const Doubles P = {1, 0, 0, 1, 1, 0, 0, 1, 0};
    const Doubles W = {1, s, 1};
    const Doubles K = {0, 0, 1, 1};
    double out[4 * 3];
    for (double &v : out) v = 99.0;
    ASSERT_EQ(eval_bspline_curve_derivs(P.data(), 3, 2, K.data(), 1, W.data(), 3, 3, 0.3, out), 0);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(out[9 + c], 0.0);
    EXPECT_NEAR(std::hypot(out[0], out[1]), 1.0, 1e-14);
}

TEST(CurveKernels, BezierDerivativeIsContinuousAcrossTheReversedStep)
{
    // Rational cubic: the two derivative formulas meet at t = 0.95.
    const Doubles H = {0, 0, 0, 1, 1 * 2, 2 * 2, 0, 2, 3 * 0.5, 1 * 0.5, 1 * 0.5, 0.5, 4, 0, 2, 1};
    for (double t : {0.1, 0.5, 0.9499999999, 0.95, 0.99}) {
        double out[6], plus[3], minus[3];
        const double h = 1e-6;
        ASSERT_EQ(eval_rational_bezier_deriv(H.data(), 3, 3, t, out), 0);
        eval_rational_bezier(H.data(), 3, 3, t + h, plus);
        eval_rational_bezier(H.data(), 3, 3, t - h, minus);
        double point[3];
        eval_rational_bezier(H.data(), 3, 3, t, point);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(out[c], point[c], 1e-14);
            EXPECT_NEAR(out[3 + c], (plus[c] - minus[c]) / (2 * h), 1e-6) << "t " << t << " c " << c;
        }
    }
}

TEST(CurveKernels, PointsAtManyParametersAreThoseOfOneCallEach)
{
    // Homogeneous curves in space of several degrees, one with a weight
    // that passes zero (the unweighted branch), at up to 20 parameters:
    // within the batch's room together, beyond it one at a time.
    struct Case {
        int degree, n;
    } cases[] = {{1, 3}, {3, 15}, {9, 16}, {31, 16}, {3, 20}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "degree " << c.degree << " at " << c.n);
        Doubles H;
        for (int j = 0; j <= c.degree; ++j) {
            const double w = j == 1 ? -0.5 : 1.0 + 0.25 * std::sin(j);
            H.insert(H.end(), {w * std::cos(0.9 * j), w * j, w * (3.0 - j), w});
        }
        Doubles params(c.n), batch(4 * c.n, -1.0);
        for (int i = 0; i < c.n; ++i) params[i] = double(i) / (c.n - 1);
        bezier_points_at_params(H.data(), c.degree, c.n, params.data(), batch.data(), 4);
        for (int i = 0; i < c.n; ++i) {
            double one[3];
            ASSERT_EQ(eval_rational_bezier(H.data(), 3, c.degree, params[i], one), 0);
            EXPECT_EQ(std::memcmp(one, batch.data() + 4 * i, sizeof one), 0) << "t " << params[i];
            EXPECT_EQ(batch[4 * i + 3], -1.0);  // the stride's gap is left alone
        }
    }
}

}  // namespace
