// Iso-parameter curves: the psurface iso curves combined from the control
// net (checked against surface evaluation), and the circles, lines and
// moved generators of the analytic and generated surfaces.
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/curves.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "geometry/curve_query.h"
#include "tests/support/surface_builders.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {


std::vector<double> wavy_net(int ncols, int nrows)
{
    std::vector<double> net;
    for (int j = 0; j < nrows; ++j)
        for (int i = 0; i < ncols; ++i) net.insert(net.end(), {1.0 * i, 1.0 * j, std::sin(i + 2.0 * j)});
    return net;
}

void free_curve(int type, void *curve) { free_curve_data(&curve, type); }

// The pcurve's points at its own parameters t equal the surface's points on
// the iso line.
void expect_on_surface(Gco_psurface *ps, Gco_pcurve *pc, int direction, double fixed, const std::vector<double> &ts)
{
    for (double t : ts) {
        double c[3], s[3];
        const double uv[2] = {direction == 1 ? fixed : t, direction == 1 ? t : fixed};
        ASSERT_EQ(eval_pcurve_points(pc, 1, &t, 0, c), 0);
        ASSERT_EQ(eval_psurface_points(ps, 1, uv, s), 0);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], s[k], 1e-12) << "t " << t;
    }
}

TEST(PsurfaceIsoCurves, BicubicBezierMiddleLine)
{
    Gco_psurface *ps = make_polynomial_psurface(3, 3, 4, 4, wavy_net(4, 4), 'z');
    Gco_pcurve *pc = nullptr;
    ASSERT_EQ(get_psurface_iso_curve(ps, 2, 0.5, 1, &pc), 0);
    EXPECT_EQ(pc->type, 'n');
    EXPECT_EQ(pc->degree, 3);
    EXPECT_EQ(pc->npoints, 4);
    const double knots[6] = {0, 0, 0, 1, 1, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pc->knots[i], knots[i]) << i;
    EXPECT_EQ(pc->trim, 0);
    expect_on_surface(ps, pc, 2, 0.5, {0, 0.25, 0.5, 0.9, 1});
    free_pcurve(&pc);
    free_psurface(&ps);
}

TEST(PsurfaceIsoCurves, NurbsCurvesBothWaysAndEndCopies)
{
    Gco_psurface *ps = make_polynomial_psurface(3, 2, 6, 5, wavy_net(6, 5));
    ps->origin[0] = 10;
    ps->vclosed = 1;
    struct Case {
        int direction;
        double param;
        int normalise;
        double fixed;
    } cases[] = {{1, 1.3, 0, 1.3}, {2, 2.7, 0, 2.7}, {1, 0.5, 1, 1.5}, {2, 1.0, 1, 3.0}, {1, 0.0, 0, 0.0}};
    for (const Case &c : cases) {
        Gco_pcurve *pc = nullptr;
        ASSERT_EQ(get_psurface_iso_curve(ps, c.direction, c.param, c.normalise, &pc), 0);
        EXPECT_EQ(pc->npoints, c.direction == 1 ? 5 : 6);
        EXPECT_EQ(pc->degree, c.direction == 1 ? 2 : 3);
        EXPECT_EQ(pc->closed, c.direction == 1 ? 1 : 0);
        // The first control point sits at the curve's origin.
        EXPECT_EQ(pc->points[0], 0.0);
        expect_on_surface(ps, pc, c.direction, c.fixed, {0, 0.4, 1.7, 2.9});
        free_pcurve(&pc);
    }
    // At the first knot the curve is the first column, weights included.
    Gco_pcurve *pc = nullptr;
    ASSERT_EQ(get_psurface_iso_curve(ps, 1, 0.0, 0, &pc), 0);
    EXPECT_EQ(pc->origin[0], 10 + ps->rows[0][0]);
    EXPECT_EQ(pc->points[4 * 2 + 1] + pc->origin[1], ps->rows[2][1]);
    free_pcurve(&pc);
    free_psurface(&ps);
}

// Weights stored on a non-rational net are not the surface's: every iso
// curve of it, the end copies included, has weights 1, so that a later
// reading of the weights (which makes a curve rational when one is away
// from 1) cannot turn a boundary into another curve. A rational surface's
// end copies keep theirs.
TEST(PsurfaceIsoCurves, EndCopiesTakeWeightsOnlyFromARationalSurface)
{
    for (int rational : {0, 1}) {
        Gco_psurface *ps = make_polynomial_psurface(3, 2, 6, 5, wavy_net(6, 5));
        for (int j = 0; j < ps->nrows; ++j)
            for (int i = 0; i < ps->ncols; ++i) ps->rows[j][4 * i + 3] = 1.0 + 0.5 * j;
        ps->rational = static_cast<short>(rational);
        for (double t : {0.0, 1.0}) {
            Gco_pcurve *pc = nullptr;
            ASSERT_EQ(get_psurface_iso_curve(ps, 1, t, 1, &pc), 0);
            for (int j = 0; j < pc->npoints; ++j)
                EXPECT_EQ(pc->points[4 * j + 3], rational ? 1.0 + 0.5 * j : 1.0) << "rational " << rational << ", t "
                                                                                  << t << ", point " << j;
            free_pcurve(&pc);
        }
        free_psurface(&ps);
    }
}

TEST(PsurfaceIsoCurves, RationalAndUniformSurfaces)
{
    Gco_psurface *sphere = make_sphere_psurface(2.0);
    Gco_pcurve *pc = nullptr;
    ASSERT_EQ(get_psurface_iso_curve(sphere, 2, 1.0, 0, &pc), 0);   // the equator
    EXPECT_EQ(pc->rational, 1);
    for (double t : {0.0, 0.5, 1.3, 3.9}) {
        double p[3];
        ASSERT_EQ(eval_pcurve_points(pc, 1, &t, 0, p), 0);
        EXPECT_NEAR(std::hypot(p[0], p[1]), 2.0, 1e-12);
        EXPECT_NEAR(p[2], 0.0, 1e-12);
    }
    free_pcurve(&pc);
    free_psurface(&sphere);
    // A uniform B-spline of 7 columns of degree 3: t = 1 is u = 4.
    Gco_psurface *bs = make_polynomial_psurface(3, 2, 7, 4, wavy_net(7, 4), 's');
    ASSERT_EQ(get_psurface_iso_curve(bs, 1, 1.0, 1, &pc), 0);
    expect_on_surface(bs, pc, 1, 4.0, {0, 1, 2});
    free_pcurve(&pc);
    bs->type = 'q';
    EXPECT_EQ(get_psurface_iso_curve(bs, 1, 1.0, 1, &pc), -1);
    bs->type = 's';
    free_psurface(&bs);
}

TEST(SurfaceIsoCurves, AnalyticSurfaces)
{
    Gco_cylinder cylinder{GCO_CYLINDER, 2.0, {1, 2, 3}, {1, 0, 0}, {0, 0, 5}};
    Gco_cylinder sphere{GCO_SPHERE, 2.0, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    Gco_torus torus{GCO_TORUS, 5.0, 1.0, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    Gco_plane plane{GCO_PLANE, 0, 0, 1, 0, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    Surface_record rc{GCO_CYLINDER, &cylinder}, rs{GCO_SPHERE, &sphere}, rt{GCO_TORUS, &torus}, rp{GCO_PLANE, &plane};
    int type = 0;
    void *curve = nullptr;
    // A cylinder's constant-v line starts on the circle at v and is |V| long.
    ASSERT_EQ(get_surface_iso_curve(&rc.data, 0, 2, 0.25, 1, &type, &curve), 0);
    ASSERT_EQ(type, GCO_STRING);
    const double *p = static_cast<Gco_string *>(curve)->sections[0].points;
    EXPECT_NEAR(p[0], 1, 1e-12);
    EXPECT_NEAR(p[1], 4, 1e-12);
    EXPECT_NEAR(std::sqrt((p[3] - p[0]) * (p[3] - p[0]) + (p[4] - p[1]) * (p[4] - p[1]) + (p[5] - p[2]) * (p[5] - p[2])), 5,
                1e-12);
    free_curve(type, curve);
    // Circles: each point of the iso curve is the surface point there.
    struct Case {
        const char *name;
        Surface_record *record;
        int direction;
        double param;
        double other[3];   // parameters along the curve
    } cases[] = {
        {"cylinder u", &rc, 1, 0.7, {0, 1, 5}},
        {"sphere latitude", &rs, 1, 0.3, {0, 2, 4}},
        {"sphere longitude", &rs, 2, 1.1, {-1.2, 0, 1.4}},
        {"torus tube", &rt, 2, 0.4, {0.2, 2, 5}},
        {"torus circle", &rt, 1, 0.9, {0, 3, 6}},
    };
    for (Case &c : cases) {
        ASSERT_EQ(get_surface_iso_curve(&c.record->data, 0, c.direction, c.param, 0, &type, &curve), 0) << c.name;
        ASSERT_EQ(type, GCO_CONIC) << c.name;
        for (double t : c.other) {
            double q[3], s[3];
            ASSERT_EQ(eval_conic_points(static_cast<Gco_conic *>(curve), 1, &t, 0, q), 0);
            const double uv[2] = {c.direction == 1 ? c.param : t, c.direction == 1 ? t : c.param};
            ASSERT_EQ(eval_surface_points(&c.record->data, 0, 1, uv, s), 0);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(q[k], s[k], 1e-12) << c.name << " t " << t;
        }
        free_curve(type, curve);
    }
    EXPECT_EQ(get_surface_iso_curve(&rp.data, 0, 1, 0.5, 0, &type, &curve), -1);
}

TEST(SurfaceIsoCurves, GeneratedSurfacesMoveTheirGenerators)
{
    // A surface of revolution of a quarter arc about z and a tabulated
    // cylinder of a polyline along a slanted directrix.
    const double orient[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};   // columns x, z, -y: the xz plane
    const double vertex[3] = {3, 0, 0};                     // centre (3, 0, 0)
    Gco_conic *arc = create_conic(200, vertex, 1.0, 0.0, PI / 2, orient);
    const double a0[3] = {0, 0, 0}, a1[3] = {0, 0, 1};
    Gco_string *axis = make_line_string(a0, a1);
    Gco_generator *g = make_generator(GCO_CONIC, arc);
    Gco_srevolution *sr = create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, 2 * PI, &axis, &g);
    free_string(&axis);
    free_generator(&g);
    Surface_record r{GCO_SREVOLUTION, sr};
    for (int direction = 1; direction <= 2; ++direction) {
        int type = 0;
        void *curve = nullptr;
        const double fixed = 0.6;
        ASSERT_EQ(get_surface_iso_curve(&r.data, 0, direction, fixed, 0, &type, &curve), 0);
        ASSERT_EQ(type, GCO_CONIC);
        for (double t : {0.1, 0.8, 1.4}) {
            double q[3], s[3];
            ASSERT_EQ(eval_conic_points(static_cast<Gco_conic *>(curve), 1, &t, 0, q), 0);
            const double uv[2] = {direction == 1 ? fixed : t, direction == 1 ? t : fixed};
            ASSERT_EQ(eval_srevolution_points(sr, 1, uv, s), 0);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(q[k], s[k], 1e-12) << direction << " t " << t;
        }
        free_curve(type, curve);
    }
    free_srevolution(&sr);

    const double pts[9] = {0, 0, 0, 2, 1, 0, 3, 3, 0};
    Gco_string *poly = create_string(301, 3, pts, 304);
    const double d0[3] = {1, 1, 1}, d1[3] = {1, 3, 5};
    Gco_string *dir = make_line_string(d0, d1);
    Gco_tcylinder *tc = create_tcylinder(GCO_CREATE_TCYLINDER, 2.0, 4.0, GCO_STRING, &dir, GCO_STRING, &poly);
    free_string(&dir);
    free_string(&poly);
    for (int direction = 1; direction <= 2; ++direction) {
        int type = 0;
        void *curve = nullptr;
        const double fixed = direction == 1 ? 1.5 : 3.0;
        ASSERT_EQ(get_tcylinder_iso_curve(tc, direction, fixed, 0, &type, &curve), 0);
        ASSERT_EQ(type, GCO_STRING);
        Gco_string *s = static_cast<Gco_string *>(curve);
        for (double t : {0.0, 0.5, 1.0}) {
            double q[3], e[3];
            const double along = direction == 1 ? t : 2.0 * t;
            ASSERT_EQ(eval_string_points(s, 1, &along, 0, q), 0);
            const double uv[2] = {direction == 1 ? fixed : along, direction == 1 ? 2.0 + 2.0 * t : fixed};
            ASSERT_EQ(eval_tcylinder_points(tc, 1, uv, e), 0);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(q[k], e[k], 1e-12) << direction << " t " << t;
        }
        free_curve(type, curve);
    }
    free_tcylinder(&tc);
}

// The frame of a constant-v curve of a surface of revolution comes from the
// generator's middle in its own normalised parameter: the middle of a
// polyline, not of its first segment, which here lies on the axis.
TEST(SurfaceIsoCurves, SrevolutionTurnsAPolylineFromItsMiddle)
{
    const double pts[12] = {0, 0, 0, 0, 0, 1, 1, 0, 2, 1, 0, 3};
    Gco_string *poly = create_string(301, 4, pts, 304);
    Gco_generator *g = make_generator(GCO_STRING, poly);
    const double a0[3] = {0, 0, 0}, a1[3] = {0, 0, 1};
    Gco_string *axis = make_line_string(a0, a1);
    Gco_srevolution *sr = create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, 2 * PI, &axis, &g);
    free_string(&axis);
    free_generator(&g);
    const double v = 1.0;
    int type = 0;
    void *curve = nullptr;
    ASSERT_EQ(get_srevolution_iso_curve(sr, 2, v, 0, &type, &curve), 0);
    ASSERT_EQ(type, GCO_STRING);
    for (double along : {0.0, 1.0, 2.5, 3.0}) {
        double q[3], s[3];
        ASSERT_EQ(eval_string_points(static_cast<Gco_string *>(curve), 1, &along, 0, q), 0);
        const double uv[2] = {along, v};
        ASSERT_EQ(eval_srevolution_points(sr, 1, uv, s), 0);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(q[k], s[k], 1e-12) << "along " << along;
    }
    free_curve(type, curve);
    free_srevolution(&sr);
}

}  // namespace
