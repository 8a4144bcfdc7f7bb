// Whole-model sewing: loose faces built in code are sewn into bodies and the
// result is checked as a model (bodies, live edges and vertices, topology
// check), with the result codes of bad input and the debug listing.
#include "brep/sew/sew.h"
#include "brep/solid_checks.h"
#include "gco/gco.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/sew_builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

const double ORIGIN0[3] = {0, 0, 0};

class SewBodies : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        translator_options.merge_sewn_edges = 0;
    }
};

struct Live {
    std::vector<int> edges, vertices;
};

Live live_topology(Test_block &b)
{
    Live l;
    for (int i = 0; i < b.block.num_ents; ++i) {
        const Gco_data &r = b.data()[i];
        if (!r.header || r.he_id < 0 || !r.entity) continue;
        if (r.header->entity_type == GCO_EDGE) l.edges.push_back(i);
        if (r.header->entity_type == GCO_VERTEX) l.vertices.push_back(i);
    }
    return l;
}

const Gco_brep *body_of(Test_block &b, int id) { return static_cast<const Gco_brep *>(b.data()[id].entity); }

int count_nface(Test_block &b, const Live &l, int nface)
{
    int n = 0;
    for (int e : l.edges) n += static_cast<const Gco_edge *>(b.data()[e].entity)->nface == nface;
    return n;
}

int count_lines(const std::string &text, const std::string &needle)
{
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

TEST_F(SewBodies, SixLooseSquaresBecomeOneClosedBox)
{
    Test_block b;
    std::vector<int> ids = build_exploded_box(b, ORIGIN0, 1e-5);
    int count = static_cast<int>(ids.size());
    ASSERT_EQ(sew_brep_bodies(&b.block, ids.data(), &count, 0.001), 0);
    ASSERT_EQ(count, 1);
    const int solid = ids[0];
    EXPECT_EQ(b.data()[solid].header->entity_type, GCO_BSOLID);
    EXPECT_EQ(b.data()[solid].he_id, 1);
    const Gco_brep *body = body_of(b, solid);
    EXPECT_EQ(body->complet, 0);
    ASSERT_EQ(body->nshells, 1);
    EXPECT_EQ(body->nfaces[0], 6);
    const Live l = live_topology(b);
    EXPECT_EQ(l.edges.size(), 12u);
    EXPECT_EQ(count_nface(b, l, 2), 12);
    ASSERT_EQ(l.vertices.size(), 8u);
    for (int v : l.vertices) {
        const Gco_vertex *vx = static_cast<const Gco_vertex *>(b.data()[v].entity);
        EXPECT_EQ(vx->ncurves, 3) << "vertex " << v;
        EXPECT_EQ(vx->solid, solid);
    }
    // The gaps are a hundredth of the tolerance: every merged edge keeps a string.
    for (int e : l.edges) {
        const Gco_edge *ed = static_cast<const Gco_edge *>(b.data()[e].entity);
        EXPECT_EQ(b.data()[ed->curvid].header->entity_type, GCO_STRING);
    }
    EXPECT_EQ(check_solid_topology(b.data(), solid), 0);
}

TEST_F(SewBodies, FiveSquaresMakeAnOpenSheet)
{
    Test_block b;
    std::vector<int> ids = build_exploded_box(b, ORIGIN0, 1e-5, 5);
    int count = static_cast<int>(ids.size());
    ASSERT_EQ(sew_brep_bodies(&b.block, ids.data(), &count, 0.001), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(b.data()[ids[0]].header->entity_type, 27);
    EXPECT_EQ(body_of(b, ids[0])->complet, 1);
    EXPECT_EQ(body_of(b, ids[0])->nfaces[0], 5);
    const Live l = live_topology(b);
    EXPECT_EQ(l.edges.size(), 12u);
    EXPECT_EQ(count_nface(b, l, 1), 4);
    EXPECT_EQ(count_nface(b, l, 2), 8);
}

TEST_F(SewBodies, TwoBoxesApartMakeTwoBodiesUnlessGivenAsOne)
{
    const double far[3] = {10, 0, 0};
    {
        Test_block b;
        std::vector<int> ids = build_exploded_box(b, ORIGIN0, 1e-5);
        std::vector<int> more = build_exploded_box(b, far, 1e-5);
        ids.insert(ids.end(), more.begin(), more.end());
        int count = static_cast<int>(ids.size());
        ASSERT_EQ(sew_brep_bodies(&b.block, ids.data(), &count, 0.001), 0);
        ASSERT_EQ(count, 2);
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(b.data()[ids[k]].header->entity_type, GCO_BSOLID);
            EXPECT_EQ(check_solid_topology(b.data(), ids[k]), 0);
        }
    }
    {
        Test_block b;
        std::vector<int> all = build_exploded_box(b, ORIGIN0, 1e-5);
        std::vector<int> more = build_exploded_box(b, far, 1e-5);
        all.insert(all.end(), more.begin(), more.end());
        int one = gather_into_one_body(b, all);
        int count = 1;
        EXPECT_EQ(sew_brep_bodies(&b.block, &one, &count, 0.001), SEW_BODY_COUNT);
    }
}

TEST_F(SewBodies, BadInputIsRefusedWithTheBlockUnchanged)
{
    Test_block b;
    std::vector<int> ids = build_exploded_box(b, ORIGIN0, 1e-5);
    const int before = b.block.num_ents;
    // One body of one face: nothing to sew.
    int count = 1;
    int one = ids[0];
    EXPECT_EQ(sew_brep_bodies(&b.block, &one, &count, 0.001), SEW_TOO_FEW_FACES);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(b.block.num_ents, before);
    EXPECT_EQ(b.data()[ids[0]].header->entity_type, 27);
    // An edge, an id past the block, a negative id.
    const Gco_face *f = static_cast<const Gco_face *>(b.data()[body_of(b, ids[0])->faceid[0]].entity);
    for (int bad : {f->edgeptr[0], before, -1}) {
        std::vector<int> list = ids;
        list[2] = bad;
        count = static_cast<int>(list.size());
        EXPECT_EQ(sew_brep_bodies(&b.block, list.data(), &count, 0.001), SEW_BAD_BODY) << bad;
    }
    count = 0;
    EXPECT_EQ(sew_brep_bodies(&b.block, ids.data(), &count, 0.001), SEW_TOO_FEW_FACES);
    EXPECT_EQ(b.block.num_ents, before);
}

TEST_F(SewBodies, DebugListingNamesMatchesAndTheSewnBody)
{
    open_progress("sew.txt", false);
    Scoped_env debug("KS_DEBUG_SEW_SOLID", "1");
    Test_block b;
    std::vector<int> ids = build_exploded_box(b, ORIGIN0, 1e-5);
    int count = static_cast<int>(ids.size());
    ASSERT_EQ(sew_brep_bodies(&b.block, ids.data(), &count, 0.001), 0);
    const std::string text = progress_text();
    EXPECT_EQ(count_lines(text, "matched to vertex"), 16);
    EXPECT_NE(text.find("sewn solid body " + std::to_string(ids[0]) + " - 6 faces"), std::string::npos);
    EXPECT_NE(text.find("\nfinal body list - 1 bodies"), std::string::npos);
}

TEST_F(SewBodies, CylinderOfThreeFacesClosesAlongBothCircles)
{
    Test_block b;
    std::vector<int> ids = build_exploded_cylinder(b, 1e-5);
    int count = static_cast<int>(ids.size());
    ASSERT_EQ(sew_brep_bodies(&b.block, ids.data(), &count, 0.001), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(b.data()[ids[0]].header->entity_type, GCO_BSOLID);
    const Live l = live_topology(b);
    EXPECT_EQ(l.edges.size(), 3u);
    EXPECT_EQ(count_nface(b, l, 2), 3);
    EXPECT_EQ(l.vertices.size(), 2u);
    EXPECT_EQ(check_solid_topology(b.data(), ids[0]), 0);
}

TEST_F(SewBodies, TJunctionSplitsTheLongEdge)
{
    Test_block b;
    std::vector<int> ids = build_t_junction(b, 1e-5);
    int count = static_cast<int>(ids.size());
    ASSERT_EQ(sew_brep_bodies(&b.block, ids.data(), &count, 0.001), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(b.data()[ids[0]].header->entity_type, 27);
    const Live l = live_topology(b);
    // Five and four sides, two shared after the split: 5 + 4 + 1 - 2.
    EXPECT_EQ(l.edges.size(), 8u);
    EXPECT_EQ(count_nface(b, l, 2), 2);
    bool middle_kept = false;
    for (int v : l.vertices) {
        const Gco_vertex *vx = static_cast<const Gco_vertex *>(b.data()[v].entity);
        if (vx->org[0] == 1.0 && vx->org[1] == 0.0 && vx->org[2] == 0.0) middle_kept = vx->ncurves == 2;
    }
    EXPECT_TRUE(middle_kept);
}

TEST_F(SewBodies, SheetsTouchingAtOneVertexKeepAVertexEach)
{
    Test_block b;
    std::vector<int> ids = build_sheets_touching_at_vertex(b, 1e-5);
    int count = static_cast<int>(ids.size());
    ASSERT_EQ(sew_brep_bodies(&b.block, ids.data(), &count, 0.001), 0);
    ASSERT_EQ(count, 2);
    const Live l = live_topology(b);
    EXPECT_EQ(l.vertices.size(), 8u);
    for (int v : l.vertices) EXPECT_EQ(static_cast<const Gco_vertex *>(b.data()[v].entity)->ncurves, 2);
    for (int e : l.edges) {
        const Gco_edge *ed = static_cast<const Gco_edge *>(b.data()[e].entity);
        const int solid = static_cast<const Gco_face *>(b.data()[ed->faceid[0]].entity)->solid;
        for (int v : ed->vertid) EXPECT_EQ(static_cast<const Gco_vertex *>(b.data()[v].entity)->solid, solid);
    }
}

TEST_F(SewBodies, MiddleVertexIsJoinedAwayOnlyWithTheOption)
{
    for (int option : {0, 1}) {
        translator_options.merge_sewn_edges = option;
        Test_block b;
        std::vector<int> ids = build_faces_with_middle_vertex(b, 1e-5);
        int count = static_cast<int>(ids.size());
        ASSERT_EQ(sew_brep_bodies(&b.block, ids.data(), &count, 0.001), 0);
        ASSERT_EQ(count, 1);
        const Live l = live_topology(b);
        EXPECT_EQ(count_nface(b, l, 2), option ? 1 : 2) << option;
        EXPECT_EQ(l.vertices.size(), option ? 6u : 7u) << option;
    }
}

}  // namespace
