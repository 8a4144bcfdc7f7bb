// The size estimate and the harmonisation of edge point counts on facet
// records built by hand: two- and three-edge faces, a ring of four-edge
// faces round a cylinder, and the facet totals the estimate reports.
#include "tests/catia4/write/solid_facets/facet_list_fixture.h"

#include "gco/gco.h"
#include "tests/support/gco_records.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using Estimate = Solid_facet_test;

// Edge records with point counts, and blocks of one loop each over them.
struct Records {
    std::vector<Ogl_edge_record> edges;
    std::vector<Ogl_surface_block> blocks;
    explicit Records(const std::vector<int> &counts) : edges(counts.size())
    {
        for (size_t r = 0; r < counts.size(); ++r) {
            edges[r].npoints = counts[r];
            edges[r].block[0] = edges[r].block[1] = -1;
        }
    }
    ~Records()
    {
        for (Ogl_surface_block &b : blocks) {
            std::free(b.loop_edges);
            std::free(b.edges);
            std::free(b.u_values);
            std::free(b.v_values);
        }
    }
    // A block of one loop of the edge records (gco ids 100 + record), on a
    // surface of the type (id surface).
    int add_block(const std::vector<int> &loop, int type = GCO_PSURFACE, int surface = 0)
    {
        Ogl_surface_block b{};
        const int n = static_cast<int>(loop.size());
        b.surface = surface;
        b.surface_type = type;
        b.direction = 1;
        b.nloops = 1;
        b.loop_edges = static_cast<int *>(std::malloc(sizeof(int)));
        b.loop_edges[0] = n;
        b.edges = static_cast<int *>(std::malloc(sizeof(int) * 2 * n));
        const int index = static_cast<int>(blocks.size());
        for (int k = 0; k < n; ++k) {
            b.edges[k] = 100 + loop[k];
            b.edges[n + k] = loop[k];
            Ogl_edge_record &e = edges[loop[k]];
            if (e.block[0] < 0) e.block[0] = index;
            else if (e.block[0] != index || e.block[1] < 0) e.block[1] = index;
        }
        blocks.push_back(b);
        return index;
    }
    std::vector<int> strip_counts() const
    {
        std::vector<int> out;
        for (const Ogl_edge_record &e : edges) out.push_back(e.requested);
        return out;
    }
};

TEST_F(Estimate, TwoEdgeFacesGetEqualCountsOfAtLeastThree)
{
    struct Case {
        int a, b, c, added;
    } cases[] = {{2, 2, 3, 2}, {4, 9, 9, 5}, {9, 4, 9, 5}, {6, 6, 6, 0}};
    for (const Case &c : cases) {
        Records r({c.a, c.b});
        r.add_block({0, 1});
        int added = -1;
        equalise_two_edge_counts(0, r.blocks.data(), r.edges.data(), &added);
        EXPECT_EQ(r.edges[0].npoints, c.c);
        EXPECT_EQ(r.edges[1].npoints, c.c);
        EXPECT_EQ(added, c.added);
    }
    Records r({2, 2});
    r.add_block({0, 1});
    int points = 2, facets = 0;
    estimate_facetted_solid_size(nullptr, 2, 1, r.edges.data(), r.blocks.data(), 0.01, &points, &facets);
    // 2 added, one inner row point of the strip of 3 x 3.
    EXPECT_EQ(points, 2 + 2 + 1);
    EXPECT_EQ(facets, 8);
}

TEST_F(Estimate, ThreeEdgeLoopsStartWithTheirClosestSides)
{
    struct Case {
        std::vector<int> counts, order;
    } cases[] = {
        {{10, 4, 9}, {2, 0, 1}},
        {{4, 9, 10}, {1, 2, 0}},
        {{9, 10, 4}, {0, 1, 2}},
        {{5, 5, 5}, {0, 1, 2}},
    };
    for (const Case &c : cases) {
        Records r(c.counts);
        r.add_block({0, 1, 2});
        rotate_three_edge_loop(0, r.blocks.data(), r.edges.data());
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(r.blocks[0].edges[3 + k], c.order[k]);
            EXPECT_EQ(r.blocks[0].edges[k], 100 + c.order[k]);
        }
    }
}

TEST_F(Estimate, RingOfFourEdgeFacesTakesItsLargestCount)
{
    // Bottom arcs 0-3, top arcs 4-7, lines 8-11; face i runs b_i, s_i+1, t_i, s_i.
    Records r({5, 7, 5, 5, 5, 5, 9, 5, 3, 4, 3, 6});
    for (int i = 0; i < 4; ++i) r.add_block({i, 8 + (i + 1) % 4, 4 + i, 8 + i});
    int points = 0, facets = 0;
    estimate_facetted_solid_size(nullptr, 12, 4, r.edges.data(), r.blocks.data(), 0.01, &points, &facets);
    EXPECT_EQ(r.strip_counts(), (std::vector<int>{5, 7, 9, 5, 5, 7, 9, 5, 6, 6, 6, 6}));
    // 8 points added on the lines, 6 on the arcs; per face (h - 2)(m - 2) inner points.
    EXPECT_EQ(points, 14 + 3 * 4 + 5 * 4 + 7 * 4 + 3 * 4);
    EXPECT_EQ(facets, 2 * 5 * (4 + 6 + 8 + 4));
}

TEST_F(Estimate, WalksStopAtPlanesAndLeadASeamToItself)
{
    // A strip of two four-edge faces between a plane (edge 0) and a face of
    // five edges (edge 6): both walks end there, outside edges keep theirs.
    Records r({3, 4, 8, 2, 4, 5, 9, 7, 7, 7, 7});
    r.add_block({0, 7, 8, 9}, GCO_PLANE);
    r.add_block({0, 1, 2, 3});
    r.add_block({2, 4, 6, 5});
    r.add_block({6, 7, 8, 9, 10}, GCO_PLANE);
    int a = 0;
    const int pair[2] = {0, 2};
    std::vector<int> work(13);
    match_edge_strip_counts(1, pair, 11, r.edges.data(), r.blocks.data(), work.data(), &a);
    EXPECT_EQ(r.strip_counts(), (std::vector<int>{9, 0, 9, 0, 0, 0, 9, 0, 0, 0, 0}));
    EXPECT_EQ(a, 6 + 1);
    // Seam 0 at positions 0 and 2 of one face.
    Records s({4, 5, 4, 5});
    s.add_block({0, 1, 0, 3});
    int next = -1, opposite = -1;
    next_strip_edge(0, 0, s.edges.data(), s.blocks.data(), &next, &opposite);
    EXPECT_EQ(next, 0);
    EXPECT_EQ(opposite, 0);
}

TEST_F(Estimate, FacetTotalsOfStructuredAndGeneralFaces)
{
    Test_block tb;
    const double p[3] = {0, 0, 0};
    for (int k = 0; k < 120; ++k) tb.add(GCO_POINT, create_point_at(p));
    struct Case {
        int h, m, general_segments, facets;
        bool line;
    } cases[] = {
        {76, 101, 15000, 50000, false},
        {151, 301, 10000, 120000, true},
    };
    for (const Case &c : cases) {
        // A four-edge face of h by m points and a one-edge face whose
        // surface gives no grid, so that its facets are 3 x its segments.
        Records r({c.h, c.m, c.h, c.m, c.general_segments + 1});
        r.add_block({0, 1, 2, 3});
        r.add_block({4}, 0, 1);
        int points = 0, facets = 0;
        estimate_facetted_solid_size(tb.data(), 5, 2, r.edges.data(), r.blocks.data(), 0.01, &points, &facets);
        EXPECT_EQ(facets, c.facets);
        EXPECT_EQ(said("tn1 0 tn2 90000 tn3 30000 tn4 0 - 120000\n"), c.line);
    }
}

}  // namespace
