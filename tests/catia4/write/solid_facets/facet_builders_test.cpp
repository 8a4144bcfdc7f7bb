// The facet builders against hand-derived normals and point orders, and the
// surface points of a plane evaluated through the fixed buffer and past it.
#include "tests/catia4/write/solid_facets/facet_list_fixture.h"

#include "gco/gco.h"
#include "tests/support/brep_builders.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Builders = Solid_facet_test;

// Feeds hand-made points to the facet and surface-point builders and compares what they store with
// values worked out by hand. A test fills a Test_facet_list, calls a builder on its set, then
// reads back facets, points or the progress text. Direction -1 is expected to reverse both the
// stored loop and the normal, except for the normal of a too small triangle. Components are
// compared to 1e-12, so expected normals must have unit length.
void expect_vec(const double *v, double x, double y, double z)
{
    EXPECT_NEAR(v[0], x, 1e-12);
    EXPECT_NEAR(v[1], y, 1e-12);
    EXPECT_NEAR(v[2], z, 1e-12);
}

TEST_F(Builders, SmallTriangleGetsTheXAxisWhateverTheDirection)
{
    for (int direction : {1, -1}) {
        // Points 0 and 1 coincide, so the edges give no normal. The fallback 1,0,0 is not negated
        // for direction -1.
        Test_facet_list l({0, 0, 0, 0, 0, 0, 1, 0, 0});
        add_triangle_facet(&l.set, 0, 1, 2, direction);
        ASSERT_EQ(l.set.nfacets, 1);
        expect_vec(l.set.facets[0].normal, 1, 0, 0);
    }
    EXPECT_TRUE(said("  Warning - facet too small - size 0.000000 by 1.000000\n"));
    EXPECT_TRUE(said("        at 0.000000, 0.000000, 0.000000\n"));
    EXPECT_TRUE(said("  Normal set to 1,0,0\n"));
}

TEST_F(Builders, CollinearPointsGiveTheMagnitudeError)
{
    Test_facet_list l({0, 0, 0, 1, 0, 0, 2, 0, 0});
    double n[3];
    // The edges (1,0,0) and (2,0,0) have a zero cross product. Since n starts uninitialised, the
    // length test below needs catia_normal to write it even when reporting the error.
    catia_normal(&l.set, 0, 1, 2, 1, n);
    EXPECT_TRUE(said("  Error - catia_normal magnitude error, points 0 1 2\n"));
    EXPECT_LT(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0);
}

TEST_F(Builders, ReversedFaceStoresTheTriangleBackwards)
{
    Test_facet_list l({0, 0, 0, 1, 0, 0, 0, 1, 0});
    add_triangle_facet(&l.set, 0, 1, 2, 1);
    add_triangle_facet(&l.set, 0, 1, 2, -1);
    EXPECT_EQ(l.loop(0), (std::vector<int>{0, 1, 2}));
    expect_vec(l.set.facets[0].normal, 0, 0, 1);
    EXPECT_EQ(l.loop(1), (std::vector<int>{2, 1, 0}));
    expect_vec(l.set.facets[1].normal, 0, 0, -1);
}

TEST_F(Builders, QuadrilateralIsOneFacetOnlyWhenPlanar)
{
    // Lifting point 3 by 1e-5 splits the square along 1-3. The normal of 0,1,3 then tilts to about
    // (0, -1e-5, 1), hence the looser 1e-4 below.
    struct Case {
        double z3;
        int direction;
        std::vector<std::vector<int>> loops;
        double nz;
    } cases[] = {
        {0.0, 1, {{0, 1, 2, 3}}, 1.0},
        {0.0, -1, {{3, 2, 1, 0}}, -1.0},
        {1e-5, 1, {{0, 1, 3}, {3, 1, 2}}, 1.0},
        {1e-5, -1, {{3, 1, 0}, {2, 1, 3}}, -1.0},
    };
    for (const Case &c : cases) {
        Test_facet_list l({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, c.z3}, 1);
        add_quad_facet(&l.set, 0, 1, 2, 3, c.direction);
        ASSERT_EQ(l.set.nfacets, static_cast<int>(c.loops.size())) << c.z3;
        for (int f = 0; f < l.set.nfacets; ++f) {
            EXPECT_EQ(l.loop(f), c.loops[f]) << c.z3 << " " << c.direction;
            EXPECT_NEAR(l.set.facets[f].normal[2], c.nz, 1e-4);
        }
    }
}

TEST_F(Builders, FoldedOrPinchedQuadrilateralIsSplit)
{
    // Folded: the second triangle turns back over the first. Pinched: p0 = p2.
    const std::vector<double> folded = {0, 0, 0, 1, 0, 0, 1, 1, 0, 2, -1, 0};
    // All z are 0, so planarity alone would pass both shapes as one facet. Cut along 0-2, the
    // folded one has doubled signed areas of 1 and -3.
    const std::vector<double> pinched = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0};
    for (const auto *pts : {&folded, &pinched}) {
        Test_facet_list l(*pts);
        add_quad_facet(&l.set, 0, 1, 2, 3, 1);
        EXPECT_EQ(l.set.nfacets, 2);
    }
}

TEST_F(Builders, SurfacePointsPastTheBufferMatchThoseWithin)
{
    Test_block b;
    const double org[3] = {1, 2, 3}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    const int plane = add_plane_surface(b, org, u, v);
    std::vector<double> uv;
    for (int k = 0; k < 21; ++k) {
        uv.push_back(0.5 * k);
        uv.push_back(-0.25 * k);
    }
    Test_facet_list few({}), many({});
    int ids20[20], ids21[21];
    ASSERT_EQ(add_surface_facet_points(b.data(), plane, 20, uv.data(), 1, ids20, &few.set), 0);
    ASSERT_EQ(add_surface_facet_points(b.data(), plane, 21, uv.data(), 0, ids21, &many.set), 0);
    ASSERT_EQ(many.set.npoints, 21);
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(ids20[k], k);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(few.set.points[k].xyz[c], many.set.points[k].xyz[c]);
    }
    // At k = 20 the parameters are (10, -5), giving (1 + 10, 2 - 5, 3).
    expect_vec(many.set.points[20].xyz, 11, -3, 3);
    int id = -1;
    // A point record is no surface, so the call must fail and leave the 20 stored points alone.
    const int point = b.add(GCO_POINT, create_point_at(org));
    EXPECT_EQ(add_surface_facet_points(b.data(), point, 1, uv.data(), 1, &id, &few.set), -1);
    EXPECT_TRUE(said("  Error in calculating points on surface"));
    EXPECT_EQ(few.set.npoints, 20);
}

}  // namespace
