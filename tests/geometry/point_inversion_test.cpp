// Projection of points onto surfaces: the closed forms of the analytic
// surfaces at hand values (seams, axes, centres), the psurface inversion
// with its corner search, control-net start and pole handling, the
// generated surfaces, the shared Newton step, and the span search and
// step limits of the psurface iteration.
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/curve_query.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "tests/support/curve_builders.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/surface_builders.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {


// A bicubic of 8 x 8 poles on the unit grid (domain 0 .. 5 in u and v)
// with heights a sin(fu i) cos(fv j).
Gco_psurface *make_wavy_bicubic(double a, double fu, double fv)
{
    const int n = 8;
    std::vector<double> net;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) net.insert(net.end(), {1.0 * i, 1.0 * j, a * std::sin(fu * i) * std::cos(fv * j)});
    return make_polynomial_psurface(3, 3, n, n, net);
}

double distance(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

TEST(AnalyticProjection, SeamsAxesAndCentres)
{
    Gco_cylinder cylinder{GCO_CYLINDER, 2.0, {1, 2, 3}, {1, 0, 0}, {0, 0, 1}};
    Gco_cylinder sphere{GCO_SPHERE, 2.0, {1, 2, 3}, {1, 0, 0}, {0, 0, 1}};
    Gco_torus ring{GCO_TORUS, 5.0, 1.0, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    Gco_torus spindle{GCO_TORUS, 1.0, 5.0, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    Gco_cone cone{GCO_CONE, 1.0, 0.3, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    Gco_plane plane{GCO_PLANE, 0, 0, 1, -1, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    struct Case {
        const char *name;
        Surface_record record;
        double point[3];
        double u, v;
        double foot[3];
    } cases[] = {
        {"cylinder just below the seam", {GCO_CYLINDER, &cylinder}, {1 + 5 * std::cos(-1e-11), 2 + 5 * std::sin(-1e-11), 4}, 1, 0, {3, 2, 4}},
        {"cylinder below the seam", {GCO_CYLINDER, &cylinder}, {1 + 5 * std::cos(-0.5), 2 + 5 * std::sin(-0.5), 3}, 0, 2 * PI - 0.5, {1 + 2 * std::cos(0.5), 2 - 2 * std::sin(0.5), 3}},
        {"cylinder axis", {GCO_CYLINDER, &cylinder}, {1, 2, 7}, 4, 0, {3, 2, 7}},
        {"sphere centre", {GCO_SPHERE, &sphere}, {1, 2, 3}, 0, 0, {3, 2, 3}},
        {"sphere axis", {GCO_SPHERE, &sphere}, {1, 2, 9}, PI / 2, 0, {1, 2, 5}},
        {"ring torus centre", {GCO_TORUS, &ring}, {0, 0, 0}, PI, 0, {4, 0, 0}},
        {"spindle torus centre", {GCO_TORUS, &spindle}, {0, 0, 0}, 0, 0, {6, 0, 0}},
        {"cone keeps a negative angle", {GCO_CONE, &cone}, {std::cos(-1.0), std::sin(-1.0), 0}, 0, -1, {std::cos(-1.0), std::sin(-1.0), 0}},
        {"plane", {GCO_PLANE, &plane}, {3, 4, 9}, 3, 4, {3, 4, 1}},
    };
    for (Case &c : cases) {
        double out[9], uv[2] = {0, 0};
        ASSERT_EQ(project_point_to_surface(c.point, &c.record.data, 0, 1e-6, 0, 0, out, uv), 0) << c.name;
        EXPECT_NEAR(uv[0], c.u, 1e-9) << c.name;
        EXPECT_NEAR(uv[1], c.v, 1e-9) << c.name;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], c.foot[k], 1e-9) << c.name << " [" << k << "]";
        // The record agrees with the surface's own evaluation.
        double f[9];
        ASSERT_EQ(eval_surface_derivs(&c.record.data, 0, 1, uv, f), 0);
        for (int k = 0; k < 9; ++k) EXPECT_NEAR(out[k], f[k], 1e-9) << c.name << " frame " << k;
    }
}

class Unsupported_surface : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("progress.log", false);
    }
};

TEST_F(Unsupported_surface, OtherRecordsAreRefusedWithoutFallback)
{
    Gco_point point{};
    Surface_record r{GCO_POINT, &point};
    const double P[3] = {0, 0, 0};
    double out[9], uv[2] = {0.25, 0.5};
    EXPECT_EQ(project_point_to_surface(P, &r.data, 0, 1e-6, 1, 0, out, uv), -1);
    EXPECT_EQ(uv[0], 0.25);
    EXPECT_NE(progress_text().find("Unsupported surface for normal evaluation type 1\n"), std::string::npos)
        << progress_text();
}

TEST(PsurfaceProjection, FailedIterationFallsBackToIsoCurvesForAnyStartFlag)
{
    // Points off a steep wavy bicubic (domain 0 .. 5 in u and v) where the
    // psurface iteration gives up. With a start value the fallback starts
    // from the caller's (u, v); without one it seeks its own start. Its
    // answer comes from the iso curves' polynomial continuation and may lie
    // outside the domain; the answers are kept as they are.
    Gco_psurface *ps = make_wavy_bicubic(1.5, 1.7, 1.3);
    Surface_record r{GCO_PSURFACE, ps};
    struct Case {
        double P[3];
        int start;
        double u, v;
        bool outside;
    };
    const Case cases[] = {
        {{-1.506, 1.961, -1.696}, 0, -0.475265, 0.328693, true},
        {{-1.506, 1.961, -1.696}, 1, -0.476283, 0.329119, true},
        {{7.320, 7.506, -1.128}, 0, 5.456217, 5.201027, true},
        {{4.048, 6.221, 0.944}, 1, 2.666270, 4.711841, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.P[0] << ", " << c.P[1] << " start " << c.start);
        double out[9], uv[2] = {2.5, 2.5};
        ASSERT_NE(normal_project_psurface(c.P, ps, 1e-6, c.start, 0, out, uv), 0);
        double fb[9], fb_uv[2] = {2.5, 2.5};
        ASSERT_EQ(normal_project_by_iso_curves(c.P, &r.data, 0, 1e-6, c.start, fb, fb_uv), 0);
        uv[0] = uv[1] = 2.5;
        ASSERT_EQ(project_point_to_surface(c.P, &r.data, 0, 1e-6, c.start, 0, out, uv), 0);
        EXPECT_EQ(uv[0], fb_uv[0]);
        EXPECT_EQ(uv[1], fb_uv[1]);
        EXPECT_NEAR(uv[0], c.u, 1e-6);
        EXPECT_NEAR(uv[1], c.v, 1e-6);
        EXPECT_EQ(uv[0] < 0.0 || uv[0] > 5.0 || uv[1] < 0.0 || uv[1] > 5.0, c.outside);
        // The record is the surface's frame at the answer.
        double f[9];
        ASSERT_EQ(eval_surface_derivs(&r.data, 0, 1, uv, f), 0);
        for (int k = 0; k < 9; ++k) EXPECT_NEAR(out[k], f[k], 1e-12) << k;
    }
    free_psurface(&ps);
}

TEST(PsurfaceProjection, BilinearPatch)
{
    Test_block b;
    std::vector<double> net = {0, 0, 0, 10, 0, 0, 0, 10, 0, 10, 10, 0};
    const int id = b.add(GCO_PSURFACE, make_polynomial_psurface(1, 1, 2, 2, net));
    struct Case {
        double point[3];
        int start;
        double uv0[2];
        double u, v, dist;
    } cases[] = {
        {{3, 7, 5}, 0, {0, 0}, 0.3, 0.7, 5},
        {{3, 7, 5}, 1, {0.9, 0.1}, 0.3, 0.7, 5},
        {{0, 10, 0}, 0, {0, 0}, 0, 1, 0},        // a corner
        {{9.99, 0.005, -2}, 0, {0, 0}, 0.999, 0.0005, 2},
    };
    for (const Case &c : cases) {
        double out[9], uv[2] = {c.uv0[0], c.uv0[1]};
        ASSERT_EQ(project_point_to_surface(c.point, b.data(), id, 1e-7, c.start, 0, out, uv), 0) << c.point[0];
        EXPECT_NEAR(uv[0], c.u, 1e-7);
        EXPECT_NEAR(uv[1], c.v, 1e-7);
        EXPECT_NEAR(distance(out, c.point), c.dist, 1e-6);
        EXPECT_NEAR(out[3], 10, 1e-12);   // d/du
        EXPECT_NEAR(out[7], 10, 1e-12);   // d/dv
    }
}

TEST(PsurfaceProjection, WavyBicubicRoundTrip)
{
    // Points on a smooth bicubic patch (and off it along the normal) come
    // back to their parameters from the middle of the domain.
    Gco_psurface *ps = make_wavy_bicubic(0.3, 0.8, 0.6);
    Surface_record r{GCO_PSURFACE, ps};
    for (double u : {0.4, 1.7, 3.3, 4.9}) {
        for (double v : {0.6, 2.2, 4.1}) {
            const double uv0[2] = {u, v};
            double f[9];
            ASSERT_EQ(eval_psurface_derivs(ps, 1, uv0, f), 0);
            double N[3] = {f[4] * f[8] - f[5] * f[7], f[5] * f[6] - f[3] * f[8], f[3] * f[7] - f[4] * f[6]};
            const double len = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
            for (double off : {0.0, 0.05}) {
                const double P[3] = {f[0] + off * N[0] / len, f[1] + off * N[1] / len, f[2] + off * N[2] / len};
                double out[9], uv[2] = {0, 0};
                ASSERT_EQ(project_point_to_surface(P, &r.data, 0, 1e-8, 0, 0, out, uv), 0) << u << " " << v;
                EXPECT_NEAR(uv[0], u, 1e-5) << u << " " << v;
                EXPECT_NEAR(uv[1], v, 1e-5) << u << " " << v;
                EXPECT_NEAR(distance(out, P), off, 1e-6);
            }
        }
    }
    free_psurface(&ps);
}

TEST(PsurfaceProjection, EveryFootIsTheTrueOne)
{
    // Points 0.01 off the reference bicubic and its rational twin along the
    // normal, at random (u, v) and, every second one, within 1e-3 of a knot
    // in both directions, every pair of knots in turn; inverted cold and
    // warm (from a start a few tenths of a span away).
    for (int rational : {0, 1}) {
        Gco_psurface *ps = make_reference_psurface(rational);
        ASSERT_NE(ps, nullptr);
        Surface_record r(GCO_PSURFACE, ps);
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> param(0.0, 47.0), near(-1e-3, 1e-3);
        int wrong = 0;
        for (int k = 0; k < 10000; ++k) {
            double uv0[2] = {param(rng), param(rng)};
            if (k % 2) {
                const int pair = (k / 2) % (48 * 48);
                uv0[0] = std::clamp(pair % 48 + near(rng), 0.0, 47.0);
                uv0[1] = std::clamp(pair / 48 + near(rng), 0.0, 47.0);
            }
            double F[9], n[3];
            ASSERT_EQ(eval_psurface_derivs(ps, 1, uv0, F), 0);
            ASSERT_EQ(get_surface_normal(&r.data, 0, uv0, n), 0);
            const double P[3] = {F[0] + 0.01 * n[0], F[1] + 0.01 * n[1], F[2] + 0.01 * n[2]};
            const bool warm = k % 4 >= 2;
            double out[9], uv[2] = {0, 0};
            if (warm) uv[0] = std::clamp(uv0[0] + 0.3, 0.0, 47.0), uv[1] = std::clamp(uv0[1] - 0.2, 0.0, 47.0);
            const int rc = project_point_to_surface(P, &r.data, 0, 1e-10, warm ? 1 : 0, 1, out, uv);
            if (rc != 0 || distance(out, F) > 1e-9) {
                if (++wrong <= 5)
                    ADD_FAILURE() << "rational " << rational << " uv " << uv0[0] << ", " << uv0[1] << ": rc " << rc
                                  << " off by " << distance(out, F);
            }
        }
        EXPECT_EQ(wrong, 0) << rational;
        free_psurface(&ps);
    }
}

TEST(PsurfaceProjection, CylinderAndSphere)
{
    Gco_psurface *cyl = make_cylinder_psurface(2.0, 5.0);
    Gco_psurface *sph = make_sphere_psurface(3.0);
    Surface_record rc{GCO_PSURFACE, cyl}, rs{GCO_PSURFACE, sph};
    struct Case {
        const char *name;
        Surface_record *record;
        double point[3];
        int start;
        double uv0[2];
        double foot[3];
    } cases[] = {
        {"cylinder side", &rc, {4, 1, 2}, 0, {0, 0}, {2 * 4 / std::sqrt(17.0), 2 * 1 / std::sqrt(17.0), 2}},
        // Started on the far side of the seam, the closed direction wraps.
        {"cylinder across the seam", &rc, {3, 1e-3, 4}, 1, {3.98, 0.5}, {2, 2e-3 / 3, 4}},
        {"cylinder start beyond the domain", &rc, {3, -0.3, 4}, 1, {-0.1, 0.5}, {2 * 3 / std::sqrt(9.09), 2 * -0.3 / std::sqrt(9.09), 4}},
        {"sphere side", &rs, {0, 5, 1}, 0, {0, 0}, {0, 15 / std::sqrt(26.0), 3 / std::sqrt(26.0)}},
        {"sphere above the north pole", &rs, {0, 0, 7}, 0, {0, 0}, {0, 0, 3}},
        {"sphere below the south pole", &rs, {1e-3, 0, -6}, 0, {0, 0}, {3e-3 / std::sqrt(36.000001), 0, -18 / std::sqrt(36.000001)}},
    };
    for (Case &c : cases) {
        double out[9], uv[2] = {c.uv0[0], c.uv0[1]};
        EXPECT_EQ(project_point_to_surface(c.point, &c.record->data, 0, 1e-7, c.start, 1, out, uv), 0) << c.name;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], c.foot[k], 1e-6) << c.name << " [" << k << "]";
    }
    free_psurface(&cyl);
    free_psurface(&sph);
}

TEST(GeneratedProjection, RevolvedCircleAndFlatRulings)
{
    // A half circle of radius 10 in the xz plane turned about z.
    const double orient[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    const double vertex[3] = {0, 0, 0};
    Gco_conic *arc = create_conic(200, vertex, 10.0, -PI / 2, PI / 2, orient);
    const double a0[3] = {0, 0, 0}, a1[3] = {0, 0, 1};
    Gco_string *axis = make_line_string(a0, a1);
    Gco_generator *g = make_generator(GCO_CONIC, arc);
    Gco_srevolution *sr = create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, 2 * PI, &axis, &g);
    free_string(&axis);
    free_generator(&g);
    // The same flat square three ways: a ruled surface between two lines, a
    // line swept along another, and (above) a bilinear patch.
    const double p00[3] = {0, 0, 0}, p10[3] = {10, 0, 0}, p01[3] = {0, 10, 0}, p11[3] = {10, 10, 0};
    Gco_rsurface *rs = make_rsurface(0, make_generator(GCO_STRING, make_line_string(p00, p10)),
                                     make_generator(GCO_STRING, make_line_string(p01, p11)));
    Gco_string *line = make_line_string(p00, p10);
    Gco_string *dir = make_line_string(p00, p01);
    Gco_tcylinder *tc = create_tcylinder(GCO_CREATE_TCYLINDER, 0.0, 1.0, GCO_STRING, &dir, GCO_STRING, &line);
    free_string(&line);
    free_string(&dir);
    Surface_record r_sr{GCO_SREVOLUTION, sr}, r_rs{GCO_RSURFACE, rs}, r_tc{GCO_TCYLINDER, tc};
    struct Case {
        const char *name;
        Surface_record *record;
        double point[3];
        double foot[3];
        double dist;
    } cases[] = {
        {"revolved circle", &r_sr, {20, 0, 0}, {10, 0, 0}, 10},
        {"revolved circle, off the start angle", &r_sr, {0, -20, 5}, {0, -10 * 20 / std::sqrt(425.0), 10 * 5 / std::sqrt(425.0)}, std::sqrt(425.0) - 10},
        {"ruled square", &r_rs, {3, 7, 5}, {3, 7, 0}, 5},
        {"swept line", &r_tc, {3, 7, 5}, {3, 7, 0}, 5},
    };
    for (Case &c : cases) {
        double out[9], uv[2] = {0, 0};
        ASSERT_EQ(project_point_to_surface(c.point, &c.record->data, 0, 1e-7, 0, 1, out, uv), 0) << c.name;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], c.foot[k], 1e-5) << c.name << " [" << k << "]";
        EXPECT_NEAR(distance(out, c.point), c.dist, 1e-5) << c.name;
        double f[3];
        ASSERT_EQ(eval_surface_points(&c.record->data, 0, 1, uv, f), 0);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(f[k], out[k], 1e-9) << c.name << " uv";
    }
    free_srevolution(&sr);
    free_rsurface(&rs);
    free_tcylinder(&tc);
}

TEST(NewtonStep, ObliqueSolveAndDegenerateDerivatives)
{
    const double P[3] = {3, 4, 7};
    struct Case {
        const char *name;
        double frame[9];
        int result;
        double du, dv, s;
    } cases[] = {
        // Orthogonal: du = d.Su / |Su|^2, s the tangential length.
        {"orthogonal", {0, 0, 0, 2, 0, 0, 0, 1, 0}, 0, 1.5, 4, 5},
        // Oblique tangents: the displacement split along them.
        {"oblique", {0, 0, 0, 1, 0, 0, 1, 1, 0}, 0, -1, 4, std::sqrt(1 + 32.0)},
        {"no u derivative", {0, 0, 0, 0, 0, 0, 0, 2, 0}, 0, 0, 2, std::sqrt(74.0)},
        {"no derivatives", {0, 0, 0, 0, 0, 0, 0, 0, 0}, -1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        double du = 0, dv = 0, s = 0;
        int flag = -1;
        ASSERT_EQ(compute_surface_newton_step(P, c.frame, &du, &dv, &s, &flag), c.result) << c.name;
        if (c.result != 0) continue;
        EXPECT_NEAR(du, c.du, 1e-12) << c.name;
        EXPECT_NEAR(dv, c.dv, 1e-12) << c.name;
        EXPECT_NEAR(s, c.s, 1e-12) << c.name;
        EXPECT_EQ(flag, 0) << c.name;
    }
}

TEST(PsurfaceInversionSteps, SpanSearchAndStepLimits)
{
    // Knots of degree 2 with a double interior knot: 0 0 1 2 2 3 3.
    const double K[7] = {0, 0, 1, 2, 2, 3, 3};
    double table[6];
    struct Case {
        double x;
        int hint;
        int span;
    } cases[] = {{0.0, -1, 0}, {0.5, -1, 0}, {1.0, -1, 0}, {1.5, 0, 1}, {2.0, -1, 1}, {2.5, 3, 3}, {3.0, -1, 3}, {-1.0, 2, 0}, {4.0, -1, 3}};
    for (const Case &c : cases) {
        int span = c.hint;
        EXPECT_EQ(find_span_eval_basis_derivs(7, 2, K, c.x, 1, table, &span), 0);
        EXPECT_EQ(span, c.span) << c.x;
        double sum = table[0] + table[1] + table[2];
        EXPECT_NEAR(sum, 1.0, 1e-12) << c.x;
    }
    // A bicubic patch of 7 x 4 poles on uniform knots 0 .. 4 in u.
    std::vector<double> net;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 7; ++i) net.insert(net.end(), {1.0 * i, 1.0 * j, 0.0});
    Gco_psurface *ps = make_polynomial_psurface(3, 3, 7, 4, net);
    ASSERT_EQ(install_psurface_inversion_context(ps), 0);
    int cu = 0, cv = 0;
    // A step reversing the previous one by more than its length: damped by
    // -0.5 c / F; a step longer than 1.5 ranges is cut to 0.75 ranges and
    // held at the knot range's end in the first iterations.
    double uv[2] = {2.5, 0.5};
    apply_psurface_newton_step(uv, -0.4, 0.0, 0.1, 0.0, 0, 0, 2, 0, ps, 5, &cu, &cv);
    EXPECT_NEAR(uv[0], 2.5 - 0.4 * (0.5 * 0.01 / 0.04), 1e-12);
    uv[0] = 2.5;
    apply_psurface_newton_step(uv, 100.0, 0.0, 0.0, 0.0, 0, 0, 2, 0, ps, 0, &cu, &cv);
    EXPECT_EQ(uv[0], 4.0);
    EXPECT_EQ(cu, 1);   // the undamped step left the span
    // Pole snap: within 0.001 of a collapsed low u end.
    const double d[4] = {0, 0, 4, 1};
    double out[9], near_uv[2] = {0.0009, 0.5}, far_uv[2] = {0.0011, 0.5};
    const double P[3] = {0, 0, 0};
    EXPECT_EQ(snap_psurface_uv_to_pole(P, ps, 1e-6, 1, 0, d, out, near_uv), 0);
    EXPECT_EQ(near_uv[0], 0.0);
    EXPECT_EQ(snap_psurface_uv_to_pole(P, ps, 1e-6, 1, 0, d, out, far_uv), -1);
    // Knot snap: u and the previous u on both sides of a knot of the span.
    double kuv[2] = {2.01, 0.5};
    EXPECT_EQ(snap_psurface_uv_to_knot(kuv, 1.98, 0.5, 2, 0, ps, out, 21, 0, 0, 0), 0);
    EXPECT_EQ(kuv[0], 2.0);
    EXPECT_EQ(snap_psurface_uv_to_knot(kuv, 1.98, 0.5, 2, 0, ps, out, 3, 0, 0, 0), -1);
    release_psurface_inversion_context();
    free_psurface(&ps);
}

TEST(PsurfaceInversionSteps, SpanSearchOnNonFiniteValuesStaysOnItsKnots)
{
    // Each vector sits in a heap block of its own size, so that a search
    // reading one knot beyond it is caught; a single span (2 knots of
    // degree 1) once was on a NaN parameter.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        int degree;
        std::vector<double> knots;
    } cases[] = {
        {1, {0, 1}},
        {2, {0, 0, 1, 1}},
        {2, {0, 0, 1, 2, 2, 3, 3}},
        {1, {0, nan, 1}},
        {2, {0, 0, nan, 1, 1}},
        {1, {nan, nan}},
        {1, {-inf, inf}},
    };
    for (const Case &c : cases) {
        // Spans 0 .. last name existing control points (m - p + 1 of them).
        const int m = static_cast<int>(c.knots.size()), p = c.degree, last = m - 2 * p;
        std::vector<double> table(2 * (p + 1));
        for (double x : {nan, inf, -inf, 0.5, 1.0, 1e308})
            for (int hint : {-1, 0, last, last + 3}) {
                int span = hint;
                EXPECT_EQ(find_span_eval_basis_derivs(m, p, c.knots.data(), x, 1, table.data(), &span), 0);
                EXPECT_TRUE(span >= 0 && span <= last) << "m " << m << " x " << x << " hint " << hint << " span " << span;
                span = hint;
                find_knot_span(m, p, c.knots.data(), x, &span);
                EXPECT_TRUE(span >= 0 && span <= last) << "m " << m << " x " << x << " hint " << hint << " span " << span;
            }
    }
}

TEST(NonFiniteQueryPoint, EveryProjectionFails)
{
    // A damaged record can hand the kernel NaN or infinite coordinates: every
    // projection must refuse them, never report a NaN foot nor search a knot
    // array with a NaN parameter.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const double points[][3] = {{nan, 0, 0}, {0, nan, 1}, {inf, 0, 0}, {0, 0, -inf}};
    Gco_cylinder cylinder{GCO_CYLINDER, 2.0, {1, 2, 3}, {1, 0, 0}, {0, 0, 1}};
    Gco_cylinder sphere{GCO_SPHERE, 2.0, {1, 2, 3}, {1, 0, 0}, {0, 0, 1}};
    Gco_torus torus{GCO_TORUS, 5.0, 1.0, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    Gco_cone cone{GCO_CONE, 1.0, 0.3, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    Gco_plane plane{GCO_PLANE, 0, 0, 1, -1, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    Gco_psurface *poly = make_reference_psurface(0), *rational = make_reference_psurface(1);
    const double orient[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    Gco_string *axis = make_line_string(ORIGIN, IDENTITY + 6);
    Gco_generator *g = make_generator(GCO_CONIC, make_test_conic('a', ORIGIN, 0, 10.0, 0, -PI / 2, PI / 2, orient));
    Gco_srevolution *sr = create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, 2 * PI, &axis, &g);
    const double p10[3] = {10, 0, 0}, p01[3] = {0, 10, 0}, p11[3] = {10, 10, 0};
    Gco_generator *g1 = make_generator(GCO_STRING, make_line_string(ORIGIN, p10));
    Gco_generator *g2 = make_generator(GCO_STRING, make_line_string(p01, p11));
    Gco_string *ref = make_line_string(ORIGIN, p01);
    Gco_rsurface *rs = create_rsurface(GCO_CREATE_RSURFACE, 0, 0, 0, 1, &ref, &g1, &g2);
    Gco_string *line = make_line_string(ORIGIN, p10), *dir = make_line_string(ORIGIN, p01);
    Gco_tcylinder *tc = create_tcylinder(GCO_CREATE_TCYLINDER, 0.0, 1.0, GCO_STRING, &dir, GCO_STRING, &line);
    Surface_record surfaces[] = {{GCO_PLANE, &plane}, {GCO_CYLINDER, &cylinder}, {GCO_CONE, &cone},
                                 {GCO_SPHERE, &sphere}, {GCO_TORUS, &torus}, {GCO_PSURFACE, poly},
                                 {GCO_PSURFACE, rational}, {GCO_SREVOLUTION, sr}, {GCO_RSURFACE, rs},
                                 {GCO_TCYLINDER, tc}};
    for (Surface_record &r : surfaces)
        for (const auto &P : points)
            for (int start = 0; start <= 1; ++start) {
                double out[9], uv[2] = {0.5, 0.5};
                EXPECT_EQ(project_point_to_surface(P, &r.data, 0, 1e-6, start, 1, out, uv), -1)
                    << "type " << int(r.data.header->entity_type) << " start " << start << " P " << P[0] << " " << P[1] << " " << P[2];
            }
    Pcurve_owner pcurve(make_reference_pcurve(0)), rpcurve(make_reference_pcurve(1));
    Conic_owner arc(make_test_conic('a', ORIGIN, 0, 2.0, 0, 0, PI, IDENTITY));
    Conic_owner ellipse(make_test_conic('e', ORIGIN, 0.3, 2.0, 1.0, 0, 2 * PI, IDENTITY));
    Conic_owner hyperbola(make_test_conic('h', ORIGIN, 0.3, 2.0, 1.0, -1, 1, IDENTITY));
    Conic_owner parabola(make_test_conic('p', ORIGIN, 0.3, 2.0, 0, -1, 1, IDENTITY));
    String_owner string(make_line_string(ORIGIN, p11));
    for (const auto &P : points) {
        double foot[3], t = 0, d = 0;
        EXPECT_EQ(project_point_to_pcurve(pcurve.p, P, 1e-6, foot, &t, &d), -1) << "pcurve";
        EXPECT_EQ(project_point_to_pcurve(rpcurve.p, P, 1e-6, foot, &t, &d), -1) << "rational pcurve";
        for (Gco_conic *c : {arc.c, ellipse.c, hyperbola.c, parabola.c}) {
            EXPECT_EQ(project_point_to_conic(c, P, 1e-6, foot, &t, &d), -1) << "conic";
            EXPECT_EQ(project_point_to_conic_sampled(c, P, foot, &t, &d), -1) << "conic sampled";
        }
        EXPECT_EQ(project_point_to_string(string.s, P, foot, &t, &d), -1) << "string";
    }
    // The span search keeps a NaN parameter on a span whose poles exist.
    const double K[7] = {0, 0, 1, 2, 2, 3, 3};
    double table[6];
    for (int hint : {-1, 0, 3}) {
        int span = hint;
        find_span_eval_basis_derivs(7, 2, K, nan, 1, table, &span);
        EXPECT_TRUE(span >= 0 && span <= 3) << hint;
        span = hint;
        find_knot_span(7, 2, K, nan, &span);
        EXPECT_TRUE(span >= 0 && span <= 3) << hint;
    }
    free_psurface(&poly);
    free_psurface(&rational);
    free_srevolution(&sr);
    free_rsurface(&rs);
    free_tcylinder(&tc);
    free_string(&ref);
    free_string(&axis);
    free_string(&line);
    free_string(&dir);
    free_generator(&g);
    free_generator(&g1);
    free_generator(&g2);
}

}  // namespace
