// Generated surfaces whose curves are conics and strings: a tabulated
// cylinder swept from an arc, a sphere turned from a meridian arc, and ruled
// surfaces between an arc and a polyline, against hand values, with their
// derivatives against central differences.
#include "gco/gco.h"
#include "geometry/surface_eval.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {


struct ConicStringSurfaces : public ::testing::Test {
    Gco_tcylinder *tcyl = nullptr;
    Gco_srevolution *sphere = nullptr;
    Gco_rsurface *ruled[2] = {nullptr, nullptr};

    void SetUp() override
    {
        const double origin[3] = {0, 0, 0};
        // An arc of radius 2 in the xy plane swept 5 along z.
        Gco_conic *arc = create_conic(GCO_CREATE_ARC, origin, 2.0, 0.0, PI, IDENTITY);
        const double up[6] = {0, 0, 0, 0, 0, 5};
        Gco_string *directrix = create_string(GCO_STRING_LINE_ARRAY, up, GCO_STRING_END);
        tcyl = create_tcylinder(GCO_CREATE_TCYLINDER, 0.0, 1.0, GCO_STRING, &directrix, GCO_CONIC, &arc);

        // A meridian of radius 3 in the xz plane (frame x = model x, frame
        // y = model z) turned about the z axis.
        const double xz[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
        Gco_conic *meridian = create_conic(GCO_CREATE_ARC, origin, 3.0, -PI / 2, PI / 2, xz);
        const double axis_line[6] = {0, 0, 0, 0, 0, 1};
        Gco_string *axis = create_string(GCO_STRING_LINE_ARRAY, axis_line, GCO_STRING_END);
        Gco_generator *gen = create_generator(GCO_CREATE_GENERATOR, GCO_CONIC, &meridian);
        sphere = create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, 2 * PI, &axis, &gen);

        // Ruled between a quarter circle at z = 0 and a polyline at z = 2.
        Gco_conic *quarter = create_conic(GCO_CREATE_ARC, origin, 1.0, 0.0, PI / 2, IDENTITY);
        const double legs[9] = {1, 0, 2, 1, 1, 2, 0, 1, 2};
        Gco_string *polyline = create_string(GCO_STRING_ARRAY, 3, legs, GCO_STRING_END);
        Gco_generator *g1 = create_generator(GCO_CREATE_GENERATOR, GCO_CONIC, &quarter);
        Gco_generator *g2 = create_generator(GCO_CREATE_GENERATOR, GCO_STRING, &polyline);
        for (int jdir = 0; jdir < 2; ++jdir) {
            Gco_string *ref = create_string(GCO_STRING_ARRAY, 3, legs, GCO_STRING_END);
            ruled[jdir] = create_rsurface(GCO_CREATE_RSURFACE, jdir, 0, 0.0, 1.0, &ref, &g1, &g2);
            free_string(&ref);
        }
        free_conic(&arc);
        free_string(&directrix);
        free_conic(&meridian);
        free_string(&axis);
        free_generator(&gen);
        free_conic(&quarter);
        free_string(&polyline);
        free_generator(&g1);
        free_generator(&g2);
        ASSERT_TRUE(tcyl && sphere && ruled[0] && ruled[1]);
    }
    void TearDown() override
    {
        free_tcylinder(&tcyl);
        free_srevolution(&sphere);
        free_rsurface(&ruled[0]);
        free_rsurface(&ruled[1]);
    }
};

void expect_vec(const double *a, const std::vector<double> &b, double tol, const std::string &what)
{
    for (size_t i = 0; i < b.size(); ++i) EXPECT_NEAR(a[i], b[i], tol) << what << " [" << i << "]";
}

TEST_F(ConicStringSurfaces, HandValuesOnConicAndStringCurves)
{
    const double uv_t[2] = {PI / 2, 0.5};
    double t[9];
    ASSERT_EQ(eval_tcylinder_derivs(tcyl, 1, uv_t, t), 0);
    expect_vec(t, {0, 2, 2.5, -2, 0, 0, 0, 0, 5}, 1e-12, "tcylinder");

    const double uv_s[2] = {0.3, 0.7};
    double s[3];
    ASSERT_EQ(eval_srevolution_points(sphere, 1, uv_s, s), 0);
    expect_vec(s, {3 * std::cos(0.3) * std::cos(0.7), 3 * std::cos(0.3) * std::sin(0.7), 3 * std::sin(0.3)}, 1e-12,
               "sphere");

    // u = 0.5: the arc at 45 degrees, the polyline at its corner (1, 1, 2).
    const double uv_r[2] = {0.5, 0.25};
    const double r2 = std::sqrt(0.5);
    double r[3];
    ASSERT_EQ(eval_rsurface_points(ruled[0], 1, uv_r, r), 0);
    expect_vec(r, {r2 + 0.25 * (1 - r2), r2 + 0.25 * (1 - r2), 0.5}, 1e-12, "ruled");
    // jdir 1 runs the arc backwards: u = 0.25 takes the arc at 0.75 (67.5
    // degrees) and the polyline at t = 0.5, (1, 0.5, 2).
    const double uv_j[2] = {0.25, 1.0};
    ASSERT_EQ(eval_rsurface_points(ruled[1], 1, uv_j, r), 0);
    expect_vec(r, {1, 0.5, 2}, 1e-12, "ruled jdir 1 on curve 2");
    const double uv_k[2] = {0.25, 0.0};
    ASSERT_EQ(eval_rsurface_points(ruled[1], 1, uv_k, r), 0);
    expect_vec(r, {std::cos(3 * PI / 8), std::sin(3 * PI / 8), 0}, 1e-12, "ruled jdir 1 on curve 1");
}

TEST_F(ConicStringSurfaces, SphereFromAnArcIsRoundEverywhere)
{
    for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 10; ++j) {
            const double uv[2] = {-PI / 2 + PI * i / 10, 2 * PI * j / 10};
            double p[3];
            ASSERT_EQ(eval_srevolution_points(sphere, 1, uv, p), 0);
            EXPECT_NEAR(std::hypot(p[0], p[1], p[2]), 3.0, 1e-12);
        }
}

TEST_F(ConicStringSurfaces, DerivativesMatchCentralDifferences)
{
    struct Case {
        const char *name;
        int (*points)(void *, int, const double *, double *);
        int (*derivs)(void *, int, const double *, double *);
        void *surface;
        double u, v;
    };
    auto tp = [](void *s, int n, const double *uv, double *o) { return eval_tcylinder_points(static_cast<Gco_tcylinder *>(s), n, uv, o); };
    auto td = [](void *s, int n, const double *uv, double *o) { return eval_tcylinder_derivs(static_cast<Gco_tcylinder *>(s), n, uv, o); };
    auto sp = [](void *s, int n, const double *uv, double *o) { return eval_srevolution_points(static_cast<Gco_srevolution *>(s), n, uv, o); };
    auto sd = [](void *s, int n, const double *uv, double *o) { return eval_srevolution_derivs(static_cast<Gco_srevolution *>(s), n, uv, o); };
    auto rp = [](void *s, int n, const double *uv, double *o) { return eval_rsurface_points(static_cast<Gco_rsurface *>(s), n, uv, o); };
    auto rd = [](void *s, int n, const double *uv, double *o) { return eval_rsurface_derivs(static_cast<Gco_rsurface *>(s), n, uv, o); };
    const Case cases[] = {
        {"tcylinder", tp, td, tcyl, 1.1, 0.3},
        {"sphere", sp, sd, sphere, 0.4, 2.0},
        // Within one leg of the polyline; the arc's own derivative is by its
        // angle, so only v is compared for the ruled surface.
        {"ruled", rp, rd, ruled[0], 0.2, 0.6},
    };
    for (const Case &c : cases) {
        const double h = 1e-6;
        double d[9], p[12];
        const double uv[2] = {c.u, c.v};
        const double around[8] = {c.u - h, c.v, c.u + h, c.v, c.u, c.v - h, c.u, c.v + h};
        ASSERT_EQ(c.derivs(c.surface, 1, uv, d), 0) << c.name;
        ASSERT_EQ(c.points(c.surface, 4, around, p), 0) << c.name;
        for (int k = 0; k < 3; ++k) {
            if (std::string(c.name) != "ruled") {
                EXPECT_NEAR(d[3 + k], (p[3 + k] - p[k]) / (2 * h), 1e-6) << c.name << " du";
            }
            EXPECT_NEAR(d[6 + k], (p[9 + k] - p[6 + k]) / (2 * h), 1e-6) << c.name << " dv";
        }
    }
}

}  // namespace
