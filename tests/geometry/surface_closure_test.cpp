// Domains, closure, collapsed boundaries and normals of surfaces: hand
// values of the analytic surfaces, the cached psurface answers, exact NURBS
// cylinders and spheres, and the pole rules of the normal.
#include "gco/gco.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "tests/support/surface_builders.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {


// Checks what the surface queries answer about domain boxes, collapsed ends, closure and unit
// normals, mostly against hand-worked numbers. Tables of cases pair a Surface_record, which only
// points at an entity owned by the test, with the flags, box or normal expected from it. Boxes are
// compared in the order umin, vmin, umax, vmax. The spline surfaces come from the shared builders
// and are freed at the end of each test. Queries on a psurface leave their answer in the entity
// itself, so there the order of calls and any edit between them decide what a later call returns.
void expect_box(const double *d, double umin, double vmin, double umax, double vmax, const char *what)
{
    EXPECT_NEAR(d[0], umin, 1e-12) << what;
    EXPECT_NEAR(d[1], vmin, 1e-12) << what;
    EXPECT_NEAR(d[2], umax, 1e-12) << what;
    EXPECT_NEAR(d[3], vmax, 1e-12) << what;
}

TEST(SurfaceExtents, AnalyticSurfacesCodesAndBoxes)
{
    Gco_cylinder sphere{GCO_SPHERE, 2.0, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    Gco_cylinder cylinder{GCO_CYLINDER, 2.0, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    // The three tori differ in how the tube radius compares with the ring radius: equal radii
    // touch the axis at one point, 2 against 10 never reach it, and 10 against 5 cross it, which
    // cuts the u range short.
    Gco_torus horn{GCO_TORUS, 10.0, 10.0, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    Gco_torus ring{GCO_TORUS, 10.0, 2.0, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    Gco_torus spindle{GCO_TORUS, 5.0, 10.0, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    // The radius at u is 10 + u sin(0.5), so it vanishes at u = -10 / sin(0.5), about -20.86. That
    // apex replaces the usual lower limit of -10000.
    Gco_cone cone{GCO_CONE, 10.0, 0.5, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    // With radius 0 and a negative angle the radius u sin(-0.5) is positive only for negative u,
    // so the domain runs from -10000 up to the apex at 0.
    Gco_cone apex_cone{GCO_CONE, 0.0, -0.5, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    Gco_plane plane{GCO_PLANE, 0, 0, 1, 0, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // The spindle torus meets its axis where 5 + 10 cos(u) = 0, so cos(u) = -0.5 and u is plus or
    // minus 2 pi / 3, about 2.094.
    const double b = PI - std::acos(0.5);
    struct Case {
        const char *name;
        Surface_record record;
        // A code tells which ends of the range collapse to a point: 0 for none, 1 for the low end,
        // 2 for the high end and 3 for both.
        int ucode, vcode;
        double box[4];
    } cases[] = {
        {"sphere", {GCO_SPHERE, &sphere}, 3, 0, {-PI / 2, 0, PI / 2, 2 * PI}},
        {"cylinder", {GCO_CYLINDER, &cylinder}, 0, 0, {-10000, 0, 10000, 2 * PI}},
        {"horn torus", {GCO_TORUS, &horn}, 3, 0, {-PI, 0, PI, 2 * PI}},
        {"ring torus", {GCO_TORUS, &ring}, 0, 0, {0, 0, 2 * PI, 2 * PI}},
        {"spindle torus", {GCO_TORUS, &spindle}, 3, 0, {-b, 0, b, 2 * PI}},
        {"cone", {GCO_CONE, &cone}, 1, 0, {-10.0 / std::sin(0.5), 0, 10000, 2 * PI}},
        {"cone with its apex at u = 0", {GCO_CONE, &apex_cone}, 2, 0, {-10000, 0, 0, 2 * PI}},
        {"plane", {GCO_PLANE, &plane}, 0, 0, {-10000, -10000, 10000, 10000}},
    };
    for (Case &c : cases) {
        int u = -1, v = -1;
        double d[4];
        // Both entry points must agree on these shapes: the one with a built-in tolerance runs
        // first, then the one that is given 0.001.
        get_surface_extents_fixed_tol(&c.record.data, 0, &u, &v, d);
        EXPECT_EQ(u, c.ucode) << c.name;
        EXPECT_EQ(v, c.vcode) << c.name;
        expect_box(d, c.box[0], c.box[1], c.box[2], c.box[3], c.name);
        get_surface_extents(&c.record.data, 0, 0.001, &u, &v, d);
        EXPECT_EQ(u, c.ucode) << c.name << " with a tolerance";
        expect_box(d, c.box[0], c.box[1], c.box[2], c.box[3], c.name);
    }
    // The uv range of a plane is its unit square; the apex cone lies on the
    // other side there.
    double d[4];
    Surface_record p{GCO_PLANE, &plane}, a{GCO_CONE, &apex_cone};
    get_surface_uv_range(&p.data, 0, d);
    expect_box(d, 0, 0, 1, 1, "plane range");
    get_surface_uv_range(&a.data, 0, d);
    expect_box(d, 0, 0, 10000, 2 * PI, "apex cone range");
}

// The horn torus is closed in u because its ends at -pi and pi are the same point of the axis. The
// spindle torus ends at two different axis points, so it is open in u although both ends are
// collapsed. On the cylinder u runs along the axis, which leaves only v closed.
TEST(SurfaceClosure, AnalyticAndOtherRecords)
{
    Gco_torus horn{GCO_TORUS, 10.0, 10.0, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    Gco_torus spindle{GCO_TORUS, 5.0, 10.0, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    Gco_cylinder cylinder{GCO_CYLINDER, 2.0, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    struct Case {
        const char *name;
        Surface_record record;
        int uclosed, vclosed;
    } cases[] = {
        {"horn torus", {GCO_TORUS, &horn}, 1, 1},
        {"spindle torus", {GCO_TORUS, &spindle}, 0, 1},
        {"cylinder", {GCO_CYLINDER, &cylinder}, 0, 1},
    };
    for (Case &c : cases) {
        int u = -1, v = -1;
        double d[4];
        ASSERT_EQ(check_surface_closed(&c.record.data, 0, &u, &v, d), 0) << c.name;
        EXPECT_EQ(u, c.uclosed) << c.name;
        EXPECT_EQ(v, c.vclosed) << c.name;
    }
    Gco_point point{};
    Surface_record not_a_surface{GCO_POINT, &point};
    // Values that no query would return show that a refused record leaves the flags and the box
    // alone.
    int u = 7, v = 7;
    double d[4] = {1, 2, 3, 4};
    EXPECT_EQ(check_surface_closed(&not_a_surface.data, 0, &u, &v, d), -1);
    EXPECT_EQ(u, 7);
    EXPECT_EQ(d[0], 1);
}

// A generator arc a little short of the full turn: within 1e-4 of it a
// surface of revolution is closed in u, within 0.001 a tabulated cylinder
// and a ruled surface between two such arcs are.
TEST(SurfaceClosure, GeneratedSurfacesCloseByTheirOwnTolerances)
{
    // The circle has radius 1 and lies in the xz plane about (5, 0, 0). It stays at least 4 away
    // from the z axis it is turned about, so the surface of revolution has no collapsed end to
    // confuse the closure test.
    const double orient[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0}, centre[3] = {5, 0, 0}, up[3] = {0, 0, 1};
    const double a0[3] = {0, 0, 0}, a1[3] = {0, 0, 1};
    struct Case {
        // The angle missing from the full turn. On radius 1 it is also, very nearly, the distance
        // between the two ends of the arc: 5e-4 leaves a gap of about 5e-4, too wide for the
        // surface of revolution but not for the other two.
        double short_by;
        int srevolution, tcylinder, rsurface;
    } cases[] = {{5e-5, 1, 1, 1}, {5e-4, 0, 1, 1}, {2e-3, 0, 0, 0}};
    for (const Case &c : cases) {
        // Each call makes a new conic, since every generator is given one of its own.
        auto arc = [&] { return create_conic(200, centre, 1.0, 0.0, 2 * PI - c.short_by, orient); };
        Gco_string *axis = make_line_string(a0, a1);
        Gco_generator *g = make_generator(GCO_CONIC, arc());
        Srevolution_owner sr(create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, 2 * PI, &axis, &g));
        // The axis and the generator are released before any query runs, so the answers below
        // depend on what the surface itself holds.
        free_string(&axis);
        free_generator(&g);
        Gco_string *dir = make_line_string(a0, up);
        Gco_conic *swept = arc();
        Tcylinder_owner tc(create_tcylinder(GCO_CREATE_TCYLINDER, 0.0, 1.0, GCO_STRING, &dir, GCO_CONIC, &swept));
        free_string(&dir);
        free_conic(&swept);
        Gco_generator *g1 = make_generator(GCO_CONIC, arc()), *g2 = make_generator(GCO_CONIC, arc());
        Gco_string *ref = make_line_string(a0, up);
        // Both generators are the same arc, so the two edges in v coincide. The ruled surface is
        // still expected to report v as open.
        Gco_rsurface *rs = create_rsurface(GCO_CREATE_RSURFACE, 0, 0, 0, 1, &ref, &g1, &g2);
        free_string(&ref);
        free_generator(&g1);
        free_generator(&g2);
        int u = -1, v = -1;
        double d[4];
        check_srevolution_closed(sr.s, &u, &v, d);
        EXPECT_EQ(u, c.srevolution) << c.short_by;
        EXPECT_EQ(v, 1) << c.short_by;
        check_tcylinder_closed(tc.s, &u, d);
        EXPECT_EQ(u, c.tcylinder) << c.short_by;
        check_rsurface_closed(rs, &u, &v, d);
        EXPECT_EQ(u, c.rsurface) << c.short_by;
        EXPECT_EQ(v, 0) << c.short_by;
        // Unlike the other two surfaces this one has no owner object and is released by hand in
        // every pass.
        free_rsurface(&rs);
    }
}

TEST(PsurfaceQueries, FullCylinderIsClosedInUWithoutPoles)
{
    Gco_psurface *ps = make_cylinder_psurface(2.0, 5.0);
    ASSERT_NE(ps, nullptr);
    int uc = -1, vc = -1, ucode = -1, vcode = -1;
    double d[4];
    check_psurface_closed_fixed_tol(ps, &uc, &vc, d);
    EXPECT_EQ(uc, 1);
    EXPECT_EQ(vc, 0);
    // The query also leaves its answer in the entity's own flag.
    EXPECT_EQ(ps->uclosed, 1);
    expect_box(d, 0, 0, 4, 1, "cylinder psurface");
    check_psurface_degenerate_fixed_tol(ps, &ucode, &vcode, d);
    EXPECT_EQ(ucode, 0);
    EXPECT_EQ(vcode, 0);
    // The stored value is 4 * vcode + ucode + 1. With no poles that gives 1, which keeps a known
    // answer of "none" apart from 0.
    EXPECT_EQ(ps->degenerate_codes, 1);
    free_psurface(&ps);
}

TEST(PsurfaceQueries, SphereHasPolesAtBothRowEndsAndKeepsItsFirstAnswer)
{
    Gco_psurface *ps = make_sphere_psurface(3.0);
    ASSERT_NE(ps, nullptr);
    int uc = -1, vc = -1, ucode = -1, vcode = -1;
    double d[4];
    check_psurface_closed_fixed_tol(ps, &uc, &vc, d);
    EXPECT_EQ(uc, 1);
    EXPECT_EQ(vc, 0);
    check_psurface_degenerate(ps, 1e-6, &ucode, &vcode, d);
    EXPECT_EQ(ucode, 0);
    EXPECT_EQ(vcode, 3);
    // Poles at both ends of v and none in u: 4 * 3 + 0 + 1 = 13.
    EXPECT_EQ(ps->degenerate_codes, 4 * 3 + 0 + 1);
    expect_box(d, 0, 0, 4, 2, "sphere psurface");
    // A later call with another tolerance answers from the cache, even after
    // the net has changed.
    ps->rows[0][0] += 1.0;
    // The whole net of this radius 3 sphere fits inside a tolerance of 100, so a fresh look could
    // not single out the two end rows. Getting 0 and 3 again shows that neither the net nor the
    // tolerance was used.
    check_psurface_degenerate(ps, 100.0, &ucode, &vcode, d);
    EXPECT_EQ(ucode, 0);
    EXPECT_EQ(vcode, 3);
    free_psurface(&ps);
}

TEST(PsurfaceQueries, ClosureNeedsASeamAndNotASqueezedRow)
{
    // 3 columns, rows starting and ending 0.0005 apart in x.
    struct Case {
        // The x of the middle pole sets how long each row is. At 1.0 the gap of 0.0005 is tiny
        // beside the row. At 0.004 the row is only eight times its gap and counts as squeezed
        // together, not as closed. The two rows lie 1 apart in y, so v is open in both cases.
        double middle_x;
        int uclosed;
    } cases[] = {{1.0, 1}, {0.004, 0}};
    for (const Case &c : cases) {
        std::vector<double> net = {0, 0, 0, c.middle_x, 0, 0, 0.0005, 0, 0,
                                   0, 1, 0, c.middle_x, 1, 0, 0.0005, 1, 0};
        Gco_psurface *ps = make_polynomial_psurface(1, 1, 3, 2, net);
        int uc = -1, vc = -1;
        double d[4];
        check_psurface_closed_fixed_tol(ps, &uc, &vc, d);
        EXPECT_EQ(uc, c.uclosed) << c.middle_x;
        EXPECT_EQ(vc, 0);
        free_psurface(&ps);
    }
    // Stored flags are the answer without looking at the net.
    std::vector<double> flat = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    Gco_psurface *ps = make_polynomial_psurface(1, 1, 2, 2, flat);
    ps->uclosed = 1;
    // Both flags start at the opposite of the expected answer, so each has to be written. The ends
    // of the rows are 1 apart, and only the flag set by hand can make u closed.
    int uc = 0, vc = 1;
    double d[4];
    check_psurface_closed_fixed_tol(ps, &uc, &vc, d);
    EXPECT_EQ(uc, 1);
    EXPECT_EQ(vc, 0);
    free_psurface(&ps);
}

TEST(PsurfaceQueries, ASingleRowIsNeitherCollapsedNorClosed)
{
    // Two rows at the same place (a curve, not a surface): every column
    // collapses, so no end counts as a pole.
    std::vector<double> net = {0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0};
    Gco_psurface *ps = make_polynomial_psurface(1, 1, 3, 2, net);
    int ucode = -1, vcode = -1;
    double d[4];
    check_psurface_degenerate_fixed_tol(ps, &ucode, &vcode, d);
    EXPECT_EQ(ucode, 0);
    EXPECT_EQ(vcode, 0);
    free_psurface(&ps);
}

TEST(PsurfaceQueries, PolesOnAnAxis)
{
    Gco_psurface *ps = make_sphere_psurface(3.0);
    int ucode, vcode;
    double d[4];
    // The codes and the box found here are inputs of the axis check below, so this call has to
    // come first.
    check_psurface_degenerate_fixed_tol(ps, &ucode, &vcode, d);
    // Poles 1e-4 off the given axis: moved onto them at 0.001, refused at 1e-5.
    double point[3] = {1e-4, 0, 0}, dir[3] = {0, 0, 1};
    // The point and direction are both read and written: on success the point moves from (1e-4, 0,
    // 0) to the pole at z = -3, and the direction still runs towards +z.
    EXPECT_EQ(check_psurface_poles_on_axis(ps, 0.001, ucode, vcode, point, dir, d), 0);
    EXPECT_NEAR(point[0], 0, 1e-12);
    EXPECT_NEAR(point[2], -3, 1e-12);
    EXPECT_NEAR(dir[2], 1, 1e-12);
    // Fresh copies are needed because the successful call has already moved the first pair exactly
    // onto the poles.
    double far_point[3] = {1e-4, 0, 0}, far_dir[3] = {0, 0, 1};
    EXPECT_EQ(check_psurface_poles_on_axis(ps, 1e-5, ucode, vcode, far_point, far_dir, d), -1);
    free_psurface(&ps);
}

// Normals follow Su x Sv, which points inwards on cylinders and spheres: at v = 0 on the equator
// the outward direction is +x and the answer is -x. At a sphere's pole Sv vanishes and the product
// with it, so the expected values are the limits, -z at the north pole and +z at the south pole,
// whatever v is.
TEST(SurfaceNormals, RegularPointsAndPoles)
{
    Gco_cylinder cylinder{GCO_CYLINDER, 2.0, {1, 2, 3}, {1, 0, 0}, {0, 0, 1}};
    Gco_cylinder sphere{GCO_SPHERE, 2.0, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    // The axes have lengths 2 and 3, so their product is (0, 0, 6) and the expected (0, 0, 1)
    // shows that the result is normalised.
    Gco_plane plane{GCO_PLANE, 0, 0, 1, 0, {0, 0, 0}, {2, 0, 0}, {0, 3, 0}};
    const double v = 0.7;
    struct Case {
        const char *name;
        Surface_record record;
        double u, v;
        double normal[3];
    } cases[] = {
        {"cylinder", {GCO_CYLINDER, &cylinder}, 1.5, v, {-std::cos(v), -std::sin(v), 0}},
        {"sphere equator", {GCO_SPHERE, &sphere}, 0, 0, {-1, 0, 0}},
        {"sphere north pole", {GCO_SPHERE, &sphere}, PI / 2, 1.0, {0, 0, -1}},
        {"sphere north pole near 2 pi", {GCO_SPHERE, &sphere}, PI / 2, 2 * PI - 0.1, {0, 0, -1}},
        {"sphere south pole", {GCO_SPHERE, &sphere}, -PI / 2, 1.0, {0, 0, 1}},
        {"plane", {GCO_PLANE, &plane}, 0.5, 0.5, {0, 0, 1}},
    };
    for (Case &c : cases) {
        const double uv[2] = {c.u, c.v};
        double n[3] = {9, 9, 9};
        ASSERT_EQ(get_surface_normal(&c.record.data, 0, uv, n), 0) << c.name;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(n[k], c.normal[k], 1e-9) << c.name << " [" << k << "]";
    }
}

TEST(SurfaceNormals, CollapsedPsurfaceRowAndFailures)
{
    // Degree 1 in both directions; the first row (v = 0) collapses to the apex.
    std::vector<double> net = {0, 0, 1, 0, 0, 1, 0, 0, 1, -1, 0, 0, 0, 1, 0, 1, 0, 0};
    Gco_psurface *ps = make_polynomial_psurface(1, 1, 3, 2, net);
    Surface_record r{GCO_PSURFACE, ps};
    const double uv[2] = {0.5, 0.0};
    double n[3];
    // All three poles of the first row coincide, so Su is zero at v = 0 and the plain cross
    // product gives no direction.
    ASSERT_EQ(get_surface_normal(&r.data, 0, uv, n), 0);
    // The direction of Su x Sv just off the apex.
    const double near_uv[2] = {0.5, 1e-3};
    // The nine values are the point, then Su in f[3] to f[5], then Sv in f[6] to f[8]; the lines
    // below form Su x Sv from them.
    double f[9], expected[3];
    ASSERT_EQ(eval_surface_derivs(&r.data, 0, 1, near_uv, f), 0);
    expected[0] = f[4] * f[8] - f[5] * f[7];
    expected[1] = f[5] * f[6] - f[3] * f[8];
    expected[2] = f[3] * f[7] - f[4] * f[6];
    const double len = std::sqrt(expected[0] * expected[0] + expected[1] * expected[1] + expected[2] * expected[2]);
    // The surface is linear in v, so Su only shrinks in proportion to v while Sv keeps its value
    // along the ruling. The direction at v = 1e-3 is therefore already the limit at the apex, once
    // the length is divided out.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(n[k], expected[k] / len, 1e-6) << k;
    free_psurface(&ps);

    // Parallel derivatives at a regular point: no normal, output untouched.
    Gco_plane flat{GCO_PLANE, 0, 0, 1, 0, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    Surface_record p{GCO_PLANE, &flat};
    double out[3] = {5, 5, 5};
    // Neither derivative is zero here, unlike at a pole, but they are (1, 0, 0) and (2, 0, 0) and
    // span no plane.
    EXPECT_EQ(get_surface_normal(&p.data, 0, uv, out), -1);
    EXPECT_EQ(out[0], 5);
}

}  // namespace
