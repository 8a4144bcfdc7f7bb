// Polynomial patch grids to B-spline nets: knots from the continuity at the
// joins (smooth, kinked, differently fast, too short to judge), the net's
// shape against the polynomials, the collocation inverse and the failure of
// a singular matrix.
#include "gco/gco.h"
#include "geometry/patches.h"
#include "geometry/surface_eval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A cubic f and the power coefficients of f(a + b u) for u in 0 .. 1.
struct Cubic {
    double c[4];
    double at(double t) const { return c[0] + t * (c[1] + t * (c[2] + t * c[3])); }
    void local(double a, double b, double *out) const
    {
        // Binomial expansion of sum c_k (a + b u)^k.
        const double binom[4][4] = {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 1, 0}, {1, 3, 3, 1}};
        for (int r = 0; r < 4; ++r) out[r] = 0.0;
        for (int k = 0; k < 4; ++k)
            for (int r = 0; r <= k; ++r) out[r] += c[k] * binom[k][r] * std::pow(a, k - r) * std::pow(b, r);
    }
};

// Patches along u of degree 3 in u, 1 in v: x = U, y = v, z = f_i(U) + 0.5 v,
// patch i covering U = a_i + b_i u with its own cubic.
struct Patch_row {
    int npu;
    std::vector<double> x, y, z;
    Patch_row(const std::vector<double> &a, const std::vector<double> &b, const std::vector<Cubic> &f)
        : npu(static_cast<int>(a.size())), x(8 * a.size(), 0.0), y(8 * a.size(), 0.0), z(8 * a.size(), 0.0)
    {
        for (int i = 0; i < npu; ++i) {
            double *px = &x[8 * i], *py = &y[8 * i], *pz = &z[8 * i];
            px[0] = a[i];
            px[1] = b[i];
            py[4] = 1.0;   // v^1
            f[i].local(a[i], b[i], pz);
            pz[4] = 0.5;
        }
    }
};

struct Result {
    int status, ncols, nrows;
    double origin[3];
    std::vector<double> points, uknots, vknots;
};

Result convert(Patch_row &g, double tol, int npv = 1)
{
    Result r{};
    r.points.assign(3 * (3 * g.npu + 1) * (npv + 1), 0.0);
    r.uknots.assign(3 * (g.npu + 1), 0.0);
    r.vknots.assign(npv + 1, 0.0);
    r.status = poly_patches_to_bspline_surface(g.npu, npv, 3, 1, g.x.data(), g.y.data(), g.z.data(), r.origin, tol,
                                               &r.ncols, &r.nrows, r.points.data(), r.uknots.data(),
                                               r.vknots.data());
    return r;
}

// The converted net as a psurface, evaluated against the polynomials.
void expect_surface_matches(const Result &r, const std::vector<double> &breaks, const std::vector<double> &a,
                            const std::vector<double> &b, const std::vector<Cubic> &f)
{
    std::vector<double> net;
    for (int i = 0; i < r.ncols * r.nrows; ++i) {
        for (int c = 0; c < 3; ++c) net.push_back(r.points[3 * i + c]);
        net.push_back(1.0);
    }
    Gco_psurface *ps = create_psurface(GCO_CREATE_PSURFACE_N, 3, 1, r.ncols, r.nrows, net.data(), 0.0,
                                       r.uknots.data(), r.vknots.data(), r.origin);
    ASSERT_NE(ps, nullptr);
    for (size_t i = 0; i + 1 < breaks.size(); ++i)
        for (double s : {0.0, 0.3, 0.77, 1.0})
            for (double v : {0.0, 0.4, 1.0}) {
                const double uv[2] = {breaks[i] + s * (breaks[i + 1] - breaks[i]), v};
                double p[3];
                ASSERT_EQ(eval_psurface_points(ps, 1, uv, p), 0);
                const double U = a[i] + b[i] * s;
                EXPECT_NEAR(p[0], U, 1e-9);
                EXPECT_NEAR(p[1], v, 1e-9);
                EXPECT_NEAR(p[2], f[i].at(U) + 0.5 * v, 1e-9);
            }
    free_psurface(&ps);
}

const Cubic F{{0.2, 0.5, -2.0, 1.0}};

TEST(PatchGrid, KnotsFollowTheContinuityAtTheJoin)
{
    // The kinked second patch starts where the first ends but leaves with
    // another slope.
    Cubic kink{{0.0, 0.0, 0.0, 0.0}};
    kink.c[0] = F.at(1.0) - 3.0;
    kink.c[1] = 3.0;
    // Directions that disagree take the ratio of the derivative lengths:
    // |(1, 0, 3)| / |(1, 0, -0.5)| = sqrt(8).
    const double k2 = 1.0 + std::sqrt(8.0);
    struct Case {
        const char *name;
        std::vector<double> a, b;
        std::vector<Cubic> f;
        std::vector<double> knots;
        int ncols;
        std::vector<double> breaks;
    } cases[] = {
        {"smooth", {0, 1}, {1, 1}, {F, F}, {0, 0, 0, 1, 2, 2, 2}, 5, {0, 1, 2}},
        {"kinked", {0, 1}, {1, 1}, {F, kink}, {0, 0, 0, 1, 1, 1, k2, k2, k2}, 7, {0, 1, k2}},
        {"twice as fast", {0, 1}, {1, 2}, {F, F}, {0, 0, 0, 1, 3, 3, 3}, 5, {0, 1, 3}},
        {"three smooth", {0, 1, 2}, {1, 1, 1}, {F, F, F}, {0, 0, 0, 1, 2, 3, 3, 3}, 6, {0, 1, 2, 3}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        Patch_row g(c.a, c.b, c.f);
        Result r = convert(g, 1e-6);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.ncols, c.ncols);
        EXPECT_EQ(r.nrows, 2);
        for (size_t k = 0; k < c.knots.size(); ++k) EXPECT_NEAR(r.uknots[k], c.knots[k], 1e-12) << k;
        EXPECT_DOUBLE_EQ(r.vknots[0], 0.0);
        EXPECT_DOUBLE_EQ(r.vknots[1], 1.0);
        // Points are relative to the first, which is the origin.
        EXPECT_DOUBLE_EQ(r.points[0], 0.0);
        EXPECT_NEAR(r.origin[0], c.a[0], 1e-12);
        expect_surface_matches(r, c.breaks, c.a, c.b, c.f);
    }
}

TEST(PatchGrid, ContinuityOfLines)
{
    // Lines of two cubic patches straight from the iso-line sampler.
    struct Case {
        const char *name;
        double scale;   // of the whole grid
        double b1;      // speed of the second patch
        std::vector<double> breaks;
        int order;
    } cases[] = {
        {"C2 join", 1.0, 1.0, {0, 1, 2}, 2},
        {"second twice as fast", 1.0, 2.0, {0, 1, 3}, 2},
        // Derivatives at most 1e-3 long give no ratio: equal lengths, not C1.
        {"too short to judge", 1e-4, 2.0, {0, 1, 2}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Patch_row g({0, 1}, {1, c.b1}, {F, F});
        for (auto *v : {&g.x, &g.y, &g.z})
            for (double &e : *v) e *= c.scale;
        std::vector<double> lx(2 * 8 * 2), ly(lx.size()), lz(lx.size());
        int nlines = 0;
        sample_patch_iso_lines(1, 2, 1, 4, 2, g.x.data(), g.y.data(), g.z.data(), lx.data(), ly.data(), lz.data(),
                               &nlines);
        EXPECT_EQ(nlines, 2);
        double breaks[3];
        int orders[2];
        EXPECT_EQ(compute_patch_continuity(nlines, 2, 3, lx.data(), ly.data(), lz.data(), 1e-6, breaks, orders), 0);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(breaks[k], c.breaks[k], 1e-12) << k;
        EXPECT_EQ(orders[0], c.order);
    }
}

TEST(PatchGrid, SamplesOfLaterPatchesStartInside)
{
    const int orders[1] = {2};
    const double breaks[3] = {0.0, 1.0, 3.0};
    double knots[7], patch[8], bsp[8];
    int nknots = 0;
    make_knots_from_continuity(2, 3, orders, breaks, knots, &nknots, patch, bsp);
    const double want_knots[] = {0, 0, 0, 1, 3, 3, 3};
    ASSERT_EQ(nknots, 7);
    for (int k = 0; k < 7; ++k) EXPECT_DOUBLE_EQ(knots[k], want_knots[k]);
    const double f = 1.0 / 3.0;
    const double want_patch[] = {0, f, 2 * f, 1, 1 + 0.1 * f, 1 + f, 1 + 2 * f, 2};
    const double want_bsp[] = {0, f, 2 * f, 1, 1 + 0.2 * f, 1 + 2 * f, 1 + 4 * f, 3};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(patch[i], want_patch[i], 1e-15) << i;
        EXPECT_NEAR(bsp[i], want_bsp[i], 1e-15) << i;
    }
}

TEST(PatchGrid, BandedInversion)
{
    const double m[9] = {2, 1, 0, 1, 3, 1, 0, 1, 4};
    double inv[9];
    ASSERT_EQ(invert_matrix_banded(m, 3, inv), 0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k) s += m[3 * r + k] * inv[3 * k + c];
            EXPECT_NEAR(s, r == c ? 1.0 : 0.0, 1e-14);
        }
    // No row exchanges: a zero leading pivot or a singular matrix fails.
    const double zero_lead[4] = {0, 1, 1, 0};
    const double singular[4] = {1, 2, 2, 4};
    EXPECT_EQ(invert_matrix_banded(zero_lead, 2, inv), -1);
    EXPECT_EQ(invert_matrix_banded(singular, 2, inv), -1);
}

TEST(PatchGrid, CollocationFailureAndUndefinedPole)
{
    // All samples of the patch at one parameter: the matrix is singular.
    const double knots[] = {0, 0, 0, 1, 1, 1};
    const double same[4] = {0.5, 0.5, 0.5, 0.5};
    double inv[16], sums[4];
    int first[1];
    EXPECT_EQ(make_patch_collocation_inverses(1, 3, 6, knots, same, inv, sums, first), -1);

    // A control point that no patch supports gets no weight.
    const double identity[4] = {1, 0, 0, 1};
    const double weights[2] = {1, 1};
    const int start[1] = {0};
    double grid[6] = {0, 0, 0, 1, 1, 1};
    EXPECT_EQ(average_patch_poles_u(1, 2, identity, weights, start, 1, 3, grid), -1);
}

}  // namespace
