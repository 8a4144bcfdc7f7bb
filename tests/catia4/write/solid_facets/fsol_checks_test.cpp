// The checks of a finished facet list and the creation of the facetted
// solid on small hand-built lists: a closed tetrahedron and its faults.
#include "tests/catia4/write/solid_facets/facet_list_fixture.h"

#include "gco/gco.h"
#include "runtime/options.h"
#include "tests/support/gco_records.h"

#include <cmath>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using Checks = Solid_facet_test;

// Builds a unit tetrahedron, or a single polygon, damages it in one chosen way and expects the
// checks to accept, repair or refuse it. In the solid tests the order is facets first, then
// check_facet_topology, then create_fsol_from_facets on a solid record. The polygon tests run
// check_facets and check_four_edge_facet on one facet and expect the same verdict from both.
// Messages are looked up in the progress text, so a test can tell which fault was found and not
// just that one was.
const std::vector<double> tetra = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
// The loops run anticlockwise seen from outside, so each of the six edges is used twice, once in
// each direction. For example 0-1 runs forwards in {0, 1, 3} and backwards in {0, 2, 1}.
const std::vector<std::vector<int>> tetra_facets = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};

// The record starts as a GCO_BSOLID without faces. create_fsol_from_facets works on this same
// record, whose type is GCO_FSOL after success.
int add_solid_record(Test_block &b)
{
    const int nfaces[1] = {0};
    return b.add(GCO_BSOLID, create_bsolid(GCO_CREATE_BSOLID, 1, 1, nfaces, nullptr));
}

TEST_F(Checks, ClosedTetrahedronBecomesAFacettedSolid)
{
    Test_facet_list l(tetra);
    l.triangles(tetra_facets);
    ASSERT_EQ(check_facet_topology(&l.set), 0);
    Test_block b;
    const int solid = add_solid_record(b);
    ASSERT_EQ(create_fsol_from_facets(&l.set, &b.data()[solid]), 0);
    EXPECT_TRUE(said("Solid creation   4 points,  4 facets\n"));
    ASSERT_EQ(b.data()[solid].header->entity_type, GCO_FSOL);
    const Gco_fsol *f = static_cast<const Gco_fsol *>(b.data()[solid].entity);
    ASSERT_EQ(f->npts, 4);
    ASSERT_EQ(f->nfac, 4);
    EXPECT_EQ(f->points[3][2], 1.0);
    EXPECT_EQ(f->facets[3].nloops, 1);
    // A loop is stored as its size followed by its point ids, here 3, 1, 2, 3, so loops[3] is the
    // last id and not a count.
    EXPECT_EQ(f->facets[3].loops[0], 3);
    EXPECT_EQ(f->facets[3].loops[3], 3);
    EXPECT_EQ(f->facets[3].colour, FACET_NO_COLOUR);
    EXPECT_NEAR(f->facets[3].normal[0], 1.0 / std::sqrt(3.0), 1e-12);
}

// Without {1, 2, 3} its three edges have one user each, and with it doubled they have three.
// Turning {0, 2, 1} into {0, 1, 2} keeps two users per edge, but both run the same way, which is
// why that case expects another message.
TEST_F(Checks, FaultsOfTheFacetListFailTheCheck)
{
    struct Case {
        const char *name;
        std::vector<std::vector<int>> facets;
        const char *message;
    } cases[] = {
        {"missing facet", {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}}, "Error - topology edges mismatch 8,10\n"},
        {"facet twice", {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}, {1, 2, 3}}, "Error - topology edges mismatch"},
        {"flipped neighbours", {{0, 1, 2}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}}, "Warning - Error in solid topology \n"},
    };
    for (const Case &c : cases) {
        Test_facet_list l(tetra);
        l.triangles(c.facets);
        EXPECT_EQ(check_facet_topology(&l.set), -1) << c.name;
        EXPECT_TRUE(said(c.message)) << c.name;
    }
}

TEST_F(Checks, ReversedTriangleNormalIsCorrected)
{
    Test_facet_list l(tetra);
    l.triangles(tetra_facets);
    // Only the normal is negated and the loop stays, so the two disagree. The check must restore
    // the normal from about -0.577 to +0.577 and still return 0.
    for (double &x : l.set.facets[3].normal) x = -x;
    ASSERT_EQ(check_facet_topology(&l.set), 0);
    EXPECT_TRUE(said("Error on facet 3 = normal for 3 pt facet incorrect\n"));
    EXPECT_TRUE(said("Warning only - normal corrected\n"));
    EXPECT_GT(l.set.facets[3].normal[0], 0.5);
    Test_block b;
    const int solid = add_solid_record(b);
    EXPECT_EQ(create_fsol_from_facets(&l.set, &b.data()[solid]), 0);
}

TEST_F(Checks, PointUsedTwiceInARowIsASortingError)
{
    Test_facet_list l(tetra);
    l.triangles(tetra_facets);
    const int ids[4] = {1, 2, 2, 3};
    const double n[3] = {1, 1, 1};
    add_polygon_facet(ids, 4, n, 1, &l.set);
    // The builder appends the quadrilateral as facet 4. Swapping it into slot 3 and lowering the
    // count hides the good triangle, so that the check sees four facets.
    std::swap(l.set.facets[3], l.set.facets[4]);
    l.set.nfacets = 4;
    // The quadrilateral has no plane frame problem: its axis runs 1 -> 2.
    EXPECT_EQ(check_facet_topology(&l.set), -1);
    EXPECT_TRUE(said("Sorting error - facet 3 uses point 2 twice\n"));
    // The count goes back to 5 before the destructor passes the set to free_facet_point_set, so
    // that the hidden facet is counted again.
    l.set.nfacets = 5;
}

TEST_F(Checks, SizeLimitsOfAFacettedSolid)
{
    // The smaller size must come first: said() searches the whole progress text, so a refusal
    // logged earlier could still be found when the accepted size is tested.
    for (int points : {32767, 32768}) {
        // The filler points at (5, 5, 5) belong to no facet. Unused points are reported but do not
        // fail the check, so the size alone decides.
        std::vector<double> p(3 * static_cast<size_t>(points), 5.0);
        std::copy(tetra.begin(), tetra.end(), p.begin());
        Test_facet_list l(p);
        l.triangles(tetra_facets);
        const int result = check_facet_topology(&l.set);
        EXPECT_EQ(result, points == 32767 ? 0 : -1) << points;
        EXPECT_EQ(said("Solid is too big  -  32768 points, 4 facets, 6 edges\n"), points == 32768);
        Test_block b;
        const int solid = add_solid_record(b);
        // Creation is tried even after a failed check, as it has to refuse the size by itself.
        EXPECT_EQ(create_fsol_from_facets(&l.set, &b.data()[solid]), points == 32767 ? 0 : -1);
    }
    EXPECT_TRUE(said("Point reference check - 4 not used\n"));
    EXPECT_TRUE(said("Error in size of facetted solid\n"));
}

TEST_F(Checks, PolygonFacetFaults)
{
    // Every facet is given the normal +z, against which an outer loop must run anticlockwise and a
    // hole clockwise. In the bow tie 0-1 crosses 2-3 at (0.5, 0.5). With no axis all four ids are
    // 0, so no edge has a direction.
    struct Case {
        const char *name;
        std::vector<double> points;
        std::vector<int> loops;   // per loop its size, then its ids
        const char *message;
    } cases[] = {
        {"off plane", {0, 0, 0, 1, 0, 0, 1, 1, 1e-3, 0, 1, 0}, {4, 0, 1, 2, 3}, "= non planar point (0.001000) point 2\n"},
        {"clockwise", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {4, 0, 3, 2, 1}, "Error on facet 0  = clockwise circulation\n"},
        {"hole same way",
         {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0, 1, 1, 0, 2, 1, 0, 2, 2, 0, 1, 2, 0},
         {4, 0, 1, 2, 3, 4, 4, 5, 6, 7},
         "Error on facet 0 loop 1  = clockwise circulation\n"},
        {"bow tie", {0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 1, 0}, {4, 0, 1, 2, 3},
         "Error on facet 0 = boundary self intersection \n"},
        {"no axis", {0, 0, 0, 1, 0, 0}, {4, 0, 0, 0, 0}, "Error on facet 0"},
    };
    for (const Case &c : cases) {
        Test_facet_list l(c.points);
        Facet_record &f = l.set.facets[0];
        f.normal[0] = f.normal[1] = 0.0;
        f.normal[2] = 1.0;
        f.loops = static_cast<int *>(std::malloc(sizeof(int) * c.loops.size()));
        std::copy(c.loops.begin(), c.loops.end(), f.loops);
        // Anything after the first loop is a second one: the hole case has 10 entries against 4 +
        // 1, the others exactly 5.
        f.nloops = c.loops.size() > static_cast<size_t>(c.loops[0] + 1) ? 2 : 1;
        l.set.nfacets = 1;
        EXPECT_EQ(check_facets(&l.set), -1) << c.name;
        EXPECT_TRUE(said(c.message)) << c.name << "\n" << progress_text();
        EXPECT_EQ(check_four_edge_facet(&l.set, 0), -1) << c.name;
    }
}

TEST_F(Checks, PlanarityToleranceIsTighterInInchModels)
{
    Test_facet_list l({0, 0, 0, 1, 0, 0, 1, 1, 2e-5, 0, 1, 0});
    const int ids[4] = {0, 1, 2, 3};
    const double n[3] = {0, 0, 1};
    add_polygon_facet(ids, 4, n, 1, &l.set);
    EXPECT_EQ(check_facets(&l.set), 0);
    EXPECT_EQ(check_four_edge_facet(&l.set, 0), 0);
    // The facet is unchanged, with point 2 lifted by 2e-5. Only the units differ, so the checks
    // must read them on each call and not when the facet is built.
    translator_options.units = 25.4;
    EXPECT_EQ(check_facets(&l.set), -1);
    EXPECT_EQ(check_four_edge_facet(&l.set, 0), -1);
}

}  // namespace
