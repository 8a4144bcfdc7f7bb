// The grid route and the offset boundary on faces built in memory over
// flat and wavy psurfaces, and the hand-overs of the structured routes to
// the grid route.
#include "tests/catia4/write/solid_facets/facet_list_fixture.h"

#include "gco/gco.h"
#include "tests/support/gco_records.h"
#include "tests/support/brep_builders.h"
#include "tests/support/surface_builders.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Grid_route = Solid_facet_test;

// A flat psurface of degree p with n x n poles evenly over [0, 1]^2 in x
// and y, or bulged by z = h sin(pi x) sin(pi y) at its poles. Its
// parameters run over the knots, 0 .. n - p both ways; of degree 1 it maps
// them linearly, so that points on its grid's flat facets lie on it.
int add_flat_psurface(Test_block &b, int p, int n, double h = 0.0)
{
    std::vector<double> net;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double u = double(i) / (n - 1), v = double(j) / (n - 1);
            net.insert(net.end(), {u, v, h * std::sin(M_PI * u) * std::sin(M_PI * v)});
        }
    return b.add(GCO_PSURFACE, make_polynomial_psurface(p, p, n, n, net));
}

// Point ids 0 .. of a square loop from (a, a) to (c, c) with k points per
// side, anticlockwise (or clockwise for a hole): its edges, one per side.
std::vector<std::vector<int>> square_loop(std::vector<double> &points, double a, double c, int k, bool hole)
{
    const int first = static_cast<int>(points.size() / 3);
    const double corners[4][2] = {{a, a}, {c, a}, {c, c}, {a, c}};
    for (int s = 0; s < 4; ++s)
        for (int i = 0; i < k - 1; ++i) {
            const int from = hole ? (4 - s) % 4 : s, to = hole ? 3 - s : (s + 1) % 4;
            const double t = double(i) / (k - 1);
            points.insert(points.end(), {corners[from][0] + t * (corners[to][0] - corners[from][0]),
                                         corners[from][1] + t * (corners[to][1] - corners[from][1]), 0.0});
        }
    const int m = 4 * (k - 1);
    std::vector<std::vector<int>> edges;
    for (int s = 0; s < 4; ++s) {
        std::vector<int> ids;
        for (int i = 0; i < k; ++i) ids.push_back(first + (s * (k - 1) + i) % m);
        edges.push_back(ids);
    }
    return edges;
}

double loop_area_xy(const Facet_point_set &l, const int *ids, int n)
{
    double a = 0.0;
    for (int k = 0; k < n; ++k) {
        const double *p = l.points[ids[k]].xyz, *r = l.points[ids[(k + 1) % n]].xyz;
        a += 0.5 * (p[0] * r[1] - r[0] * p[1]);
    }
    return a;
}

// The xy area of the face's boundary: its points' loops in order (points
// 0 .. outer - 1 the outer loop, the rest one hole).
double boundary_area_xy(const Facet_point_set &l, int outer, int total)
{
    std::vector<int> ids(static_cast<size_t>(total));
    for (int k = 0; k < total; ++k) ids[k] = k;
    return loop_area_xy(l, ids.data(), outer) + loop_area_xy(l, ids.data() + outer, total - outer);
}

// Area of every loop of the facets, projected on the xy plane (holes negative).
double facet_area_xy(const Facet_point_set &l, int from = 0)
{
    double a = 0.0;
    for (int f = from; f < l.nfacets; ++f)
        for (int q = 0, pos = 0; q < l.facets[f].nloops; ++q) {
            const int n = l.facets[f].loops[pos];
            const int *ids = l.facets[f].loops + pos + 1;
            pos += n + 1;
            a += loop_area_xy(l, ids, n);
        }
    return a;
}

TEST_F(Grid_route, FlatSingleCellIsOneFacetWithItsHole)
{
    for (bool lifted : {false, true}) {
        Test_block b;
        const int s = add_flat_psurface(b, 1, 2);
        std::vector<double> pts;
        auto outer = square_loop(pts, 0.2, 0.8, 2, false);
        auto hole = square_loop(pts, 0.4, 0.6, 2, true);
        Test_facet_list l(pts);
        Face_records r(l.set, {outer, hole}, b.data(), s);
        // A boundary point 2e-5 off the cell's plane leaves the cell to the
        // general route.
        if (lifted) l.set.points[2].xyz[2] = 2e-5;
        ASSERT_EQ(facet_base_surface(b.data(), r.block, 0, r.edges.data(), &l.set), 0) << progress_text();
        if (!lifted) {
            ASSERT_EQ(l.set.nfacets, 1);
            EXPECT_EQ(l.set.facets[0].nloops, 2);
            EXPECT_EQ(std::vector<int>(l.set.facets[0].loops, l.set.facets[0].loops + 10),
                      (std::vector<int>{4, 0, 1, 2, 3, 4, 4, 5, 6, 7}));
            EXPECT_DOUBLE_EQ(l.set.facets[0].normal[2], 1.0);
        } else {
            EXPECT_GT(l.set.nfacets, 1);
        }
        EXPECT_NEAR(facet_area_xy(l.set), 0.36 - 0.04, 1e-9);
    }
}

TEST_F(Grid_route, GridFacetsCoverTheFaceAndKeepItsBoundary)
{
    struct Case {
        const char *name;
        double bulge;
        int direction;
    } cases[] = {{"flat", 0.0, 1}, {"flat reversed", 0.0, -1}, {"bulged", 0.2, 1}};
    for (const Case &c : cases) {
        Test_block b;
        const int s = add_flat_psurface(b, 1, 7, c.bulge);
        std::vector<double> pts;
        auto outer = square_loop(pts, 0.6, 5.4, 9, false);
        auto hole = square_loop(pts, 2.4, 3.3, 3, true);
        const int boundary = static_cast<int>(pts.size() / 3);
        Test_facet_list l(pts);
        Face_records r(l.set, {outer, hole}, b.data(), s);
        r.block.direction = c.direction;
        const double area = boundary_area_xy(l.set, 32, boundary);
        ASSERT_EQ(facet_base_surface(b.data(), r.block, 0, r.edges.data(), &l.set), 0) << c.name << progress_text();
        EXPECT_GT(l.set.npoints, boundary) << c.name;
        EXPECT_EQ(check_facets(&l.set), 0) << c.name << progress_text();
        // The facets tile the face: their xy shadows add up to its own.
        EXPECT_NEAR(facet_area_xy(l.set), c.direction * area, 1e-9) << c.name;
        for (int f = 0; f < l.set.nfacets; ++f) EXPECT_GT(c.direction * l.set.facets[f].normal[2], 0.5) << c.name  << " facet " << f;
        // Every boundary point is a corner of some facet.
        std::vector<int> used(static_cast<size_t>(l.set.npoints), 0);
        for (int f = 0; f < l.set.nfacets; ++f)
            for (int q = 0, pos = 0; q < l.set.facets[f].nloops; ++q) {
                const int n = l.set.facets[f].loops[pos];
                for (int k = 1; k <= n; ++k) used[l.set.facets[f].loops[pos + k]] = 1;
                pos += n + 1;
            }
        for (int k = 0; k < boundary; ++k) EXPECT_TRUE(used[k]) << c.name << " point " << k;
    }
}

TEST_F(Grid_route, ThreeEdgeFaceWithCornersApartTakesTheGrid)
{
    for (double gap : {0.0, 0.002}) {
        Test_block b;
        const int s = add_flat_psurface(b, 1, 7);
        // A, apex and C with side mid points.
        Test_facet_list l({4.8, 1.2, 0, 3, 4.8, 0, 1.2, 1.2, 0, 3.9, 3, 0, 2.1, 3, 0, 3, 1.2, 0});
        Face_records r(l.set, {{{0, 3, 1}, {1, 4, 2}, {2, 5, 0}}}, b.data(), s);
        r.edges[2].uv[0] += gap;
        const int ids[6] = {0, 3, 1, 4, 2, 5};
        const double area = loop_area_xy(l.set, ids, 6);
        ASSERT_EQ(facet_three_edge_face(b.data(), r.block, 0, r.edges.data(), &l.set), 0) << progress_text();
        if (gap == 0.0) EXPECT_EQ(l.set.npoints, 7);
        else EXPECT_GT(l.set.npoints, 10);
        EXPECT_NEAR(facet_area_xy(l.set), area, 1e-9);
    }
}

TEST_F(Grid_route, FoldedCoonsPatchIsWithdrawn)
{
    // The left side bulges past the right one: the patch folds, its facets
    // and points go, and the grid route refuses the crossing boundary.
    Test_block b;
    const int s = add_flat_psurface(b, 1, 7);
    Test_facet_list l({0.6, 0.6, 0, 3, 0.6, 0, 5.4, 0.6, 0, 5.4, 3, 0, 5.4, 5.4, 0, 3, 5.4, 0, 0.6, 5.4, 0, 5.7, 2.7, 0});
    Face_records r(l.set, {{{0, 1, 2}, {2, 3, 4}, {4, 5, 6}, {6, 7, 0}}}, b.data(), s);
    EXPECT_EQ(facet_four_edge_face(b.data(), r.block, 0, r.edges.data(), &l.set), -1);
    EXPECT_EQ(l.set.nfacets, 0);
    EXPECT_EQ(l.set.npoints, 8);
    EXPECT_TRUE(said("  Error = outer boundary self intersection\n"));
}

TEST_F(Grid_route, OffsetOfTheUnitSquare)
{
    Test_block b;
    const int s = add_flat_psurface(b, 1, 2);
    const double uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const int starts[4] = {0, 1, 2, 3};
    double du = 0.01, dv = 0.01, offset[8];
    ASSERT_EQ(offset_face_boundary(b.data(), s, uv, 4, starts, 4, &du, &dv, offset), 0);
    const double expected[8] = {0.1, 0.1, 0.9, 0.1, 0.9, 0.9, 0.1, 0.9};
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(offset[k], expected[k], 1e-12) << k;
    EXPECT_DOUBLE_EQ(du, 0.01);
    EXPECT_DOUBLE_EQ(dv, 0.01);
    const double bow[8] = {0, 0, 1, 1, 1, 0, 0, 1};
    EXPECT_EQ(offset_face_boundary(b.data(), s, bow, 4, starts, 4, &du, &dv, offset), -1);
    EXPECT_TRUE(said("  Error = outer boundary self intersection\n"));
}

TEST_F(Grid_route, SpikeOffsetIsCutToAThirdOfTheWayAcross)
{
    // A narrow spike: the mitre offset of its tip would leave the loop.
    const double uv[8] = {0, 0, 1, 0.02, 0, 0.04, -0.5, 0.02};
    double offset[8], factors[4];
    for (int k = 0; k < 4; ++k) offset_boundary_point(uv + 2 * ((k + 3) % 4), uv + 2 * k, uv + 2 * ((k + 1) % 4), 1, 1, 0.1,
                                                      offset + 2 * k);
    limit_offsets_by_boundary(uv, offset, 4, factors);
    EXPECT_LT(factors[1], 0.34);
    EXPECT_LT(offset[2], 1.0);
    EXPECT_GT(offset[2], 0.0);
}

TEST_F(Grid_route, FailingFaceIsNamedAndStopsTheSolid)
{
    Test_block b;
    const int s = add_flat_psurface(b, 1, 7);
    // Five edges round a loop that crosses itself.
    Test_facet_list l({0.6, 0.6, 0, 5.4, 5.4, 0, 5.4, 0.6, 0, 0.6, 5.4, 0, 0.3, 3, 0});
    Face_records r(l.set, {{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}}}, b.data(), s);
    std::vector<int> first(1, -1);
    EXPECT_EQ(facet_solid_faces(b.data(), &r.block, 1, r.edges.data(), &l.set, first.data()), -1);
    EXPECT_TRUE(said("  Error = outer boundary self intersection\n"));
    EXPECT_TRUE(said("Error on surface"));
    EXPECT_TRUE(said("Failure to create facetted definition of face 0 surface block"));
}

}  // namespace

namespace {

TEST_F(Grid_route, FaceWithoutAGridFails)
{
    // A base surface of a type the grid does not cover (left by the
    // writer's preparation unconverted).
    Test_block b;
    const int s = add_sphere_surface(b, 1.0);
    std::vector<double> pts;
    auto outer = square_loop(pts, 0.1, 0.5, 3, false);
    Test_facet_list l(pts);
    Face_records r(l.set, {outer}, nullptr, s);
    r.block.surface_type = GCO_SPHERE;
    EXPECT_EQ(facet_base_surface(b.data(), r.block, 0, r.edges.data(), &l.set), -1);
    EXPECT_TRUE(said("Failure to create facet definition for base surface\n"));
    EXPECT_EQ(l.set.nfacets, 0);
}

}  // namespace
