// Conversion of conics into rational quadratic pcurves: segment counts by
// sweep, the knots and weights of circles and ellipses, every pcurve point
// on the conic (checked against the conic's implicit equation in its own
// frame), the far hyperbola branch, parabolas on their end tangents, and the
// ranges that cannot be converted.
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/curves.h"
#include "tests/support/curve_builders.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const double OBLIQUE[9] = {0.36, 0.48, -0.8, -0.8, 0.6, 0, 0.48, 0.64, 0.6};

struct Owned {
    Gco_conic *conic = nullptr;
    Gco_pcurve *pcurve = nullptr;
    ~Owned()
    {
        if (conic) free_conic(&conic);
        if (pcurve) free_pcurve(&pcurve);
    }
};

Gco_conic *make_conic(char kind, const double *vertex, double theta, double a, double b, double s, double e,
                      const double *orient = OBLIQUE)
{
    return make_test_conic(kind, vertex, theta, a, b, s, e, orient);
}

// The model point in the conic's in-plane axes about its vertex, turned back
// by theta: the (x, y) that the conic's implicit equation takes.
void conic_plane_coords(const Gco_conic *k, const double *p, double *x, double *y, double *z)
{
    double local[3];
    for (int c = 0; c < 3; ++c) local[c] = k->orient[0][c] * p[0] + k->orient[1][c] * p[1] + k->orient[2][c] * p[2];
    const double dx = local[0] - k->vertex.x, dy = local[1] - k->vertex.y;
    const double ct = std::cos(k->theta), st = std::sin(k->theta);
    *x = dx * ct + dy * st;
    *y = -dx * st + dy * ct;
    *z = local[2] - k->vertex.z;
}

// Largest deviation from the conic's implicit equation (made relative) over
// n samples of the pcurve's range.
double worst_deviation(const Gco_conic *k, Gco_pcurve *pc, int n, double *min_x = nullptr)
{
    double worst = 0.0;
    if (min_x) *min_x = 1e300;
    for (int i = 0; i < n; ++i) {
        const double u = i / double(n - 1);
        double p[3], x, y, z;
        EXPECT_EQ(eval_pcurve_points(pc, 1, &u, 1, p), 0);
        conic_plane_coords(k, p, &x, &y, &z);
        const double a = k->hmajor, b = k->hminor;
        double f;
        switch (k->type) {
        case 'a': f = std::hypot(x, y) / a - 1.0; break;
        case 'e': f = x * x / (a * a) + y * y / (b * b) - 1.0; break;
        case 'h': f = x * x / (a * a) - y * y / (b * b) - 1.0; break;
        default: f = (x - y * y / a) / (1.0 + std::fabs(x)); break;
        }
        worst = std::max(worst, std::max(std::fabs(f), std::fabs(z)));
        if (min_x) *min_x = std::min(*min_x, x);
    }
    return worst;
}

TEST(ConicToPcurve, FullCircleIsSixSegmentsOnTheCircle)
{
    const double v[3] = {3, -1, 2};
    Owned o;
    o.conic = make_conic('a', v, 0, 2.5, 0, 0.4, 0.4 + 2 * PI);
    ASSERT_EQ(conic_to_pcurve(o.conic, &o.pcurve), 0);
    ASSERT_NE(o.pcurve, nullptr);
    const Gco_pcurve *pc = o.pcurve;
    EXPECT_EQ(pc->type, 'n');
    EXPECT_EQ(pc->degree, 2);
    EXPECT_EQ(pc->npoints, 13);
    EXPECT_EQ(pc->rational, 1);
    EXPECT_EQ(pc->trim, 0);
    for (int i = 0; i < 14; ++i) EXPECT_NEAR(pc->knots[i], 0.4 + (i / 2) * PI / 3, 1e-12) << i;
    for (int i = 0; i < 13; ++i) EXPECT_NEAR(pc->points[4 * i + 3], i % 2 ? std::cos(PI / 6) : 1.0, 1e-15) << i;
    EXPECT_LT(worst_deviation(o.conic, o.pcurve, 50), 1e-9);
    // At every joint the pcurve parameter is the conic's angle.
    for (int i = 0; i <= 6; ++i) {
        const double t = 0.4 + i * PI / 3;
        double a[3], b[3];
        eval_conic_points(o.conic, 1, &t, 0, a);
        eval_pcurve_points(o.pcurve, 1, &t, 0, b);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[c], b[c], 1e-12) << "joint " << i;
    }
}

TEST(ConicToPcurve, SegmentCountFollowsTheSweep)
{
    const double v[3] = {0, 0, 0};
    struct Case {
        double sweep;
        int npoints;  // 2 segments + 1; 0 when it fails
    } cases[] = {
        {PI / 3, 3}, {1.06, 5}, {2.1, 5}, {3.150729498, 7}, {3.1508, 9}, {4.2, 11}, {5.3, 13},
        {2 * PI + 5e-7, 13}, {2 * PI + 1e-6, 0}, {2 * PI + 1e-5, 0}, {7.0, 0},
    };
    for (const Case &c : cases) {
        Owned o;
        o.conic = make_conic('e', v, 0.3, 3, 2, -1, -1 + c.sweep);
        const int result = conic_to_pcurve(o.conic, &o.pcurve);
        if (c.npoints == 0) {
            EXPECT_EQ(result, -1) << c.sweep;
            EXPECT_EQ(o.pcurve, nullptr);
            continue;
        }
        ASSERT_EQ(result, 0) << c.sweep;
        ASSERT_NE(o.pcurve, nullptr);
        EXPECT_EQ(o.pcurve->npoints, c.npoints) << c.sweep;
        EXPECT_LT(worst_deviation(o.conic, o.pcurve, 40), 1e-9) << c.sweep;
    }
    // A sweep a rounding beyond the full turn is snapped onto it.
    Owned o;
    o.conic = make_conic('a', v, 0, 1, 0, 1, 1 + 2 * PI + 5e-7);
    ASSERT_EQ(conic_to_pcurve(o.conic, &o.pcurve), 0);
    EXPECT_DOUBLE_EQ(o.pcurve->knots[13], 1 + 6.283185307179586);
}

TEST(ConicToPcurve, QuarterEllipseHasTwoSegmentsWithCosineWeights)
{
    const double v[3] = {1, 1, 1};
    Owned o;
    o.conic = make_conic('e', v, PI / 6, 4, 1.5, 0, PI / 2);
    ASSERT_EQ(conic_to_pcurve(o.conic, &o.pcurve), 0);
    ASSERT_EQ(o.pcurve->npoints, 5);
    EXPECT_NEAR(o.pcurve->points[7], std::cos(PI / 8), 1e-15);
    EXPECT_NEAR(o.pcurve->points[15], std::cos(PI / 8), 1e-15);
    EXPECT_LT(worst_deviation(o.conic, o.pcurve, 60), 1e-12);
}

TEST(ConicToPcurve, HyperbolasLieOnTheirBranch)
{
    const double v[3] = {0.5, 0.5, -1};
    struct Case {
        double s, e;
        bool far_branch;
    } cases[] = {
        {-0.5, 0.8, false}, {0.1, 0.2, false}, {-1.2, 1.3, false}, {0.3, 0.303, false},
        // The branch about t = pi: every point has a negative x.
        {2.5, 3.5, true}, {-3.6, -2.8, true},
    };
    for (const Case &c : cases) {
        Owned o;
        o.conic = make_conic('h', v, 0.25, 2, 1, c.s, c.e);
        ASSERT_EQ(conic_to_pcurve(o.conic, &o.pcurve), 0) << c.s;
        ASSERT_NE(o.pcurve, nullptr);
        EXPECT_EQ(o.pcurve->npoints, 3);
        double min_x;
        EXPECT_LT(worst_deviation(o.conic, o.pcurve, 101, &min_x), 1e-8) << c.s << " .. " << c.e;
        if (c.far_branch) {
            // Every sample on the near side of the centre, none thrown across.
            for (int i = 0; i <= 100; ++i) {
                const double u = i / 100.0;
                double p[3], x, y, z;
                eval_pcurve_points(o.pcurve, 1, &u, 1, p);
                conic_plane_coords(o.conic, p, &x, &y, &z);
                EXPECT_LT(x, 0.0) << c.s << " u " << u;
            }
        }
        // The end points are the conic's.
        double a[6], b[6];
        const double ends[2] = {0, 1};
        eval_conic_points(o.conic, 2, ends, 1, a);
        eval_pcurve_points(o.pcurve, 2, ends, 1, b);
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(a[i], b[i], 1e-9) << c.s;
    }
    // Ranges that leave the branch: across the asymptote on either side.
    const double leaving[3][2] = {{-0.5, 1.7}, {-2.0, -1.0}, {1.0, 2.0}};
    for (const auto &range : leaving) {
        Owned o;
        o.conic = make_conic('h', v, 0, 2, 1, range[0], range[1]);
        EXPECT_EQ(conic_to_pcurve(o.conic, &o.pcurve), -1) << range[0] << " .. " << range[1];
        EXPECT_EQ(o.pcurve, nullptr);
    }
}

TEST(ConicToPcurve, ParabolasAreBeziersOnTheirEndTangents)
{
    const double v[3] = {0, 2, 0};
    Owned o;
    o.conic = make_conic('p', v, 0.5, 3, 0, -1, 1);
    ASSERT_EQ(conic_to_pcurve(o.conic, &o.pcurve), 0);
    const Gco_pcurve *pc = o.pcurve;
    ASSERT_EQ(pc->npoints, 3);
    EXPECT_EQ(pc->knots[0], -1.0);
    EXPECT_EQ(pc->knots[3], 1.0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pc->points[4 * i + 3], 1.0);
    // The origin is the start point, the first control point 0.
    double pd[12];
    const double ends[2] = {0, 1};
    eval_conic_derivs(o.conic, 2, ends, 1, pd);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(pc->origin[c], pd[c], 1e-12);
        EXPECT_EQ(pc->points[c], 0.0);
    }
    // The middle control point lies on both end tangents: its offsets from
    // the ends are parallel to the tangents there.
    double m[3], e0[3], e1[3];
    for (int c = 0; c < 3; ++c) {
        m[c] = pc->points[4 + c] + pc->origin[c];
        e0[c] = m[c] - pd[c];
        e1[c] = m[c] - pd[6 + c];
    }
    auto cross_norm = [](const double *a, const double *b) {
        return std::hypot(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
    };
    EXPECT_LT(cross_norm(e0, pd + 3), 1e-12);
    EXPECT_LT(cross_norm(e1, pd + 9), 1e-12);
    // Same parameterisation as the conic, not only the same shape.
    for (double t : {-1.0, -0.3, 0.25, 1.0}) {
        double a[3], b[3];
        eval_conic_points(o.conic, 1, &t, 0, a);
        eval_pcurve_points(o.pcurve, 1, &t, 0, b);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[c], b[c], 1e-12) << t;
    }
    // A very short range is spread over 0 .. 1.
    Owned s;
    s.conic = make_conic('p', v, 0, 3, 0, 0.001, 0.005);
    ASSERT_EQ(conic_to_pcurve(s.conic, &s.pcurve), 0);
    EXPECT_EQ(std::vector<double>(s.pcurve->knots, s.pcurve->knots + 4), (std::vector<double>{0, 0, 1, 1}));
}

TEST(ConicToPcurve, FarFromTheOriginTheFirstControlPointIsZero)
{
    const double far[3] = {5000, -3000, 200};
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (char kind : {'h', 'p'}) {
        Owned o;
        o.conic = make_conic(kind, far, 0.2, 2, 1, -0.4, 0.6, identity);
        ASSERT_EQ(conic_to_pcurve(o.conic, &o.pcurve), 0);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(o.pcurve->points[c], 0.0) << kind;
        EXPECT_LT(worst_deviation(o.conic, o.pcurve, 30), 1e-8) << kind;
    }
}

TEST(ConicToPcurve, RangesThatCannotBeConverted)
{
    const double v[3] = {0, 0, 0};
    // A range that does not increase would give knots that do not increase.
    for (char kind : {'a', 'e', 'h', 'p'}) {
        for (double e : {0.5, 0.2}) {
            Owned o;
            o.conic = make_conic(kind, v, 0, 2, 1, 0.5, e);
            Gco_pcurve *untouched = reinterpret_cast<Gco_pcurve *>(8);
            o.pcurve = untouched;
            EXPECT_EQ(conic_to_pcurve(o.conic, &o.pcurve), -1) << kind << " " << e;
            EXPECT_EQ(o.pcurve, nullptr);
        }
    }
    Owned unknown;
    unknown.conic = make_conic('a', v, 0, 1, 0, 0, 1);
    unknown.conic->type = 'q';
    EXPECT_EQ(conic_to_pcurve(unknown.conic, &unknown.pcurve), -1);
}

class HyperbolaWarning : public Progress_fixture {};

TEST_F(HyperbolaWarning, NegativeWeightSquareIsReportedAndMadePositive)
{
    open_progress("hyperbola.txt", false);
    // A short range far out on the branch: the small-step formula for the
    // middle weight turns negative beyond t = (pi - step) / 2.
    const double v[3] = {0, 0, 0};
    Owned o;
    o.conic = make_conic('h', v, 0, 1, 1, 1.5697, 1.5707);
    ASSERT_EQ(conic_to_pcurve(o.conic, &o.pcurve), 0);
    ASSERT_NE(o.pcurve, nullptr);
    EXPECT_GT(o.pcurve->points[7], 0.0);
    EXPECT_NE(progress_text().find("CONIC_HYPERBOLA - warning hsq -ve value = "), std::string::npos);
}

}  // namespace
