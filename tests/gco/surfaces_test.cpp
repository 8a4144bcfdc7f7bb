// Plane and analytic surfaces: creation modes and frame repair.
#include "gco/gco.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The tolerance is a few rounding steps of a double near 1, enough for the error of normalising a
// vector. It also treats -0.0, which a cross product can produce, as 0.
void expect_vec(const double *v, double x, double y, double z)
{
    EXPECT_NEAR(v[0], x, 1e-15);
    EXPECT_NEAR(v[1], y, 1e-15);
    EXPECT_NEAR(v[2], z, 1e-15);
}

TEST(Plane, FrameRepair)
{
    const double org[3] = {0, 0, 0};
    // Each row holds the normal and the two directions given, then the two expected. In the first,
    // (0,1,0) x (0,0,5) = (5,0,0), which is normalised to (1,0,0). In the third both directions
    // are missing and the normal lies along x, so y is taken for uvec, and (1,0,0) x (0,1,0) gives
    // (0,0,1) for vvec.
    struct Case {
        double n[3], u[3], v[3];
        double eu[3], ev[3];
    } cases[] = {
        {{0, 0, 5}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}},     // uvec = unit(vvec x n)
        {{0, 0, 1}, {3, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},     // vvec = unit(n x uvec)
        {{1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}},     // x fails, y works
        {{0, 0, 1}, {1, 0, 0}, {0.6, 0.8, 0}, {1, 0, 0}, {0.6, 0.8, 0}},   // unit, not perpendicular: kept
    };
    for (const Case &c : cases) {
        Gco_plane *p = create_plane(2500, c.n[0], c.n[1], c.n[2], 0.0, org, c.u, c.v);
        ASSERT_NE(p, nullptr);
        expect_vec(p->uvec, c.eu[0], c.eu[1], c.eu[2]);
        expect_vec(p->vvec, c.ev[0], c.ev[1], c.ev[2]);
        EXPECT_EQ(p->c, c.n[2]);   // the normal is not normalised
        Gco_plane *copy = copy_plane(&p);
        expect_vec(copy->uvec, c.eu[0], c.eu[1], c.eu[2]);
        free_plane(&copy);
        free_plane(&p);
    }
    const double zero[3] = {0, 0, 0};
    // A zero normal leaves nothing to build a frame from, so the valid mode 2500 is refused with
    // null. An unknown mode, tried next, is handled differently.
    std::string out = capture_stdout([&] { EXPECT_EQ(create_plane(2500, 0, 0, 0, 0, org, zero, zero), nullptr); });
    EXPECT_EQ(out, "\n%GCO_ERR% 2 in Function [create_plane]\n [BAD ARGUMENT SENT TO CREATELIB]\n");
    Gco_plane *def = nullptr;
    out = capture_stdout([&] { def = create_plane(7, 0, 0, 0, 0, nullptr, nullptr, nullptr); });
    ASSERT_NE(def, nullptr);   // a bad mode still gives the default plane
    EXPECT_EQ(def->c, 1.0);
    free_plane(&def);
}

// When the two directions are not perpendicular, one is kept and the other corrected. The cylinder
// and the cone keep the axis: (1,0,1) loses its part along z and becomes (1,0,0). The sphere keeps
// the reference (1,0,0), and its axis (1,0,1) becomes (0,0,1).
TEST(AnalyticSurfaces, FrameRepairKeepsAxisOrReference)
{
    const double centre[3] = {1, 2, 3};
    const double z2[3] = {0, 0, 2}, x_z[3] = {1, 0, 1}, x2[3] = {2, 0, 0};
    Gco_cylinder *cyl = create_cylinder(3000, 5.0, centre, x_z, z2);
    ASSERT_NE(cyl, nullptr);
    expect_vec(cyl->centre_vector, 0, 0, 1);
    expect_vec(cyl->ref_axis, 1, 0, 0);
    EXPECT_EQ(cyl->radius, 5.0);
    EXPECT_EQ(cyl->centre_point[2], 3.0);
    Gco_sphere *sph = create_sphere(3200, 2.0, centre, x2, x_z);
    ASSERT_NE(sph, nullptr);
    expect_vec(sph->ref_axis, 1, 0, 0);
    expect_vec(sph->centre_vector, 0, 0, 1);
    Gco_cone *cone = create_cone(3100, 1.0, 0.5, centre, x_z, z2);
    expect_vec(cone->ref_axis, 1, 0, 0);
    EXPECT_EQ(cone->cone_angle, 0.5);
    // With no directions passed, the torus falls back to a z axis and an x reference but keeps the
    // given centre.
    Gco_torus *tor = create_torus(3302, 10.0, 1.0, centre);
    expect_vec(tor->ref_axis, 1, 0, 0);
    expect_vec(tor->centre_vector, 0, 0, 1);
    EXPECT_EQ(tor->centre_point[1], 2.0);
    // Mode -1 ignores the numbers passed: both arguments are 0, yet the cone has radius 1.
    Gco_cone *def = create_cone(-1, 0.0, 0.0);
    EXPECT_EQ(def->radius, 1.0);
    EXPECT_EQ(def->cone_angle, 0.7853981633974483);
    Gco_torus *tdef = create_torus(-1, 0.0, 0.0);
    EXPECT_EQ(tdef->minor_radius, 0.1);
    // A reference direction along the axis cannot make a frame.
    EXPECT_EQ(create_torus(3300, 1.0, 0.1, centre, z2, z2), nullptr);
    // Turning the reference onto z spoils a finished record. The copy must check the frame again
    // and refuse it, reporting a bad object rather than a bad argument because the fault lies in
    // the source.
    tdef->ref_axis[0] = 0;
    tdef->ref_axis[2] = 1;
    std::string out = capture_stdout([&] { EXPECT_EQ(copy_torus(&tdef), nullptr); });
    EXPECT_EQ(out, "\n%GCO_ERR% 1 in Function [copy_torus]\n [BAD OBJECT TYPE]\n");
    Gco_cone *bad = nullptr;
    // Mode 0 is reported as a bad argument for a cone, and the arguments are dropped: the record
    // has its type set but a radius of 0, and still has to be freed.
    out = capture_stdout([&] { bad = create_cone(0, 1.0, 1.0); });
    EXPECT_EQ(out, "\n%GCO_ERR% 2 in Function [create_cone]\n [BAD ARGUMENT SENT TO CREATELIB]\n");
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->gco_type, 32);
    EXPECT_EQ(bad->radius, 0.0);
    free_cone(&bad);
    free_cylinder(&cyl);
    free_sphere(&sph);
    free_cone(&cone);
    free_cone(&def);
    free_torus(&tor);
    free_torus(&tdef);
    // The cylinder was already released above. A second call reports a bad object instead of
    // freeing twice, which relies on the first call having cleared the pointer.
    out = capture_stdout([&] { free_cylinder(&cyl); });
    EXPECT_EQ(out, "\n%GCO_ERR% 1 in Function [free_cylinder]\n [BAD OBJECT TYPE]\n");
}

}  // namespace
