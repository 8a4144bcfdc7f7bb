// The structured face routes on facet records built by hand over a plane
// surface (so that (u, v) is (x, y)): strips between two edges, with and
// without new rows.
#include "tests/catia4/write/solid_facets/facet_list_fixture.h"

#include "gco/gco.h"
#include "tests/support/brep_builders.h"

#include <gtest/gtest.h>


namespace {

using Routes = Solid_facet_test;

int add_xy_plane(Test_block &b)
{
    const double o[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    return add_plane_surface(b, o, u, v);
}

TEST_F(Routes, TwoEdgeStripsAndTheirBands)
{
    struct Case {
        double width;
        int facets, new_points;
    } cases[] = {{0.1, 2, 0}, {4.0, 12, 5}};
    for (const Case &c : cases) {
        Test_block b;
        Test_facet_list l({0, 0, 0, 1, 0, 0, 2, 0, 0, 1, c.width, 0});
        Face_records r(l.set, {{{0, 1, 2}, {2, 3, 0}}});
        r.block.surface = add_xy_plane(b);
        ASSERT_EQ(facet_two_edge_face(b.data(), r.block, 0, r.edges.data(), &l.set), 0);
        EXPECT_EQ(l.set.nfacets, c.facets) << c.width;
        EXPECT_EQ(l.set.npoints, 4 + c.new_points);
        for (int f = 0; f < l.set.nfacets; ++f) EXPECT_GT(l.set.facets[f].normal[2], 0.99);
        // The rows run evenly across the strip at the inner position.
        for (int k = 0; k < c.new_points; ++k) EXPECT_NEAR(l.set.points[4 + k].xyz[1], c.width * (k + 1) / 6, 1e-12);
    }
}

TEST_F(Routes, ChordLengthParameters)
{
    double out[4];
    const double line[8] = {0, 0, 1, 0, 1, 3, 1, 3};
    chord_length_params(4, line, out);
    EXPECT_DOUBLE_EQ(out[1], 0.25);
    EXPECT_DOUBLE_EQ(out[2], 1.0);
    EXPECT_DOUBLE_EQ(out[3], 1.0);
    const double same[8] = {2, 2, 2, 2, 2, 2, 2, 2};
    chord_length_params(4, same, out);
    EXPECT_DOUBLE_EQ(out[1], 1.0 / 3);
    EXPECT_DOUBLE_EQ(out[2], 2.0 / 3);
}

}  // namespace
