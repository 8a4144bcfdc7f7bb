// Whole-model sewing: loose faces built in code are sewn into bodies and the
// result is checked as a model (bodies, live edges and vertices, topology
// check), with the result codes of bad input and the debug listing.
#include "brep/brep.h"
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

namespace sew_bodies_test {

const double ORIGIN0[3] = {0, 0, 0};

// Base of the tests below. They build loose one-face bodies in a block, pass their ids to
// sew_brep_bodies and then judge the records left in the block. The id list and its count are both
// input and output: after a good run the first count entries of the list name the sewn bodies, so
// anything needed from the input bodies is looked up beforehand.
class SewBodies : public Progress_fixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the option set next is the value the test body sees.
        Progress_fixture::SetUp();
        // The option is global and the last test leaves it at 1. With it on, chains of edges are
        // joined and the edge and vertex counts expected here would differ.
        translator_options.merge_sewn_edges = 0;
    }
};

// The cast is unchecked, so id must name a body record, either a loose input body or a sewn one.
const Gco_brep *body_of(Test_block &b, int id) { return static_cast<const Gco_brep *>(b.data()[id].entity); }

// Tells open borders from seams: an edge with nface 1 bounds one face, an edge with nface 2 is
// shared. Each comparison adds 0 or 1 to the sum.
int count_nface(Test_block &b, const Live &l, int nface)
{
    int n = 0;
    for (int e : l.edges) n += static_cast<const Gco_edge *>(b.data()[e].entity)->nface == nface;
    return n;
}

// Counts occurrences rather than lines, so two hits on one line count as two. The search resumes
// one character after each hit, so overlapping hits count too: "aa" is found twice in "aaa".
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
    // The run stops here on a wrong count, because ids[0] is the sewn body only if one came back.
    ASSERT_EQ(count, 1);
    const int solid = ids[0];
    EXPECT_EQ(b.data()[solid].header->entity_type, GCO_BSOLID);
    EXPECT_EQ(b.data()[solid].he_id, 1);
    const Gco_brep *body = body_of(b, solid);
    // A closed body has complet 0; the open sheet of five squares further down has 1.
    EXPECT_EQ(body->complet, 0);
    ASSERT_EQ(body->nshells, 1);
    EXPECT_EQ(body->nfaces[0], 6);
    const Live l = live_topology(b);
    EXPECT_EQ(l.edges.size(), 12u);
    // Six squares bring 6 * 4 = 24 edges, which pair up into 12, so a closed box has no edge with
    // a single face.
    EXPECT_EQ(count_nface(b, l, 2), 12);
    ASSERT_EQ(l.vertices.size(), 8u);
    for (int v : l.vertices) {
        const Gco_vertex *vx = static_cast<const Gco_vertex *>(b.data()[v].entity);
        // Three box edges meet at each corner, so a count other than 3 means that a merged vertex
        // kept or lost an edge reference.
        EXPECT_EQ(vx->ncurves, 3) << "vertex " << v;
        EXPECT_EQ(vx->solid, solid);
    }
    // The gaps are a hundredth of the tolerance: every merged edge keeps a string.
    for (int e : l.edges) {
        const Gco_edge *ed = static_cast<const Gco_edge *>(b.data()[e].entity);
        EXPECT_EQ(b.data()[ed->curvid].header->entity_type, GCO_STRING);
    }
    EXPECT_EQ(check_solid_topology(b.data(), solid), 0);
    // The two other copies of each corner are deleted.
    // (one deleted slot takes the new body).
    int deleted = 0;
    for (int i = 0; i < b.block.num_ents; ++i) deleted += b.data()[i].he_id == GCO_ID_DELETED;
    // The squares bring 24 corners and 8 stay, so 16 vertices go. Twelve edges go with one curve
    // each, which makes 24 more. Less the one reused slot, 39 deleted records remain.
    EXPECT_EQ(deleted, 16 + 12 * 2 - 1);   // vertices, and the removed edges with their curves
}

// The gap of 3e-4 is still below the sewing tolerance of 0.001, so the edges match, but it is
// thirty times that of the test above. The merged curves must now lie on the planes of both faces.
TEST_F(SewBodies, WiderGapsMoveStraightEdgesOntoBothFaces)
{
    Test_block b;
    const double gap = 3e-4;
    std::vector<int> ids = build_exploded_box(b, ORIGIN0, gap);
    int count = static_cast<int>(ids.size());
    ASSERT_EQ(sew_brep_bodies(&b.block, ids.data(), &count, 0.001), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(check_solid_topology(b.data(), ids[0]), 0);
    const Live l = live_topology(b);
    ASSERT_EQ(l.edges.size(), 12u);
    for (int e : l.edges) {
        const Gco_edge *ed = static_cast<const Gco_edge *>(b.data()[e].entity);
        // Checked before the casts below, which read the record as a string.
        ASSERT_EQ(b.data()[ed->curvid].header->entity_type, GCO_STRING);
        // A straight edge stays a line of two points after it is moved.
        EXPECT_EQ(static_cast<const Gco_string *>(b.data()[ed->curvid].entity)->sections[0].npoints, 2);
        const Gco_string *s = static_cast<const Gco_string *>(b.data()[ed->curvid].entity);
        // Every point of the line lies on both face planes.
        for (int f = 0; f < 2; ++f) {
            // Both face slots are read, which relies on every edge of the closed box having two
            // faces.
            const Gco_face *face = static_cast<const Gco_face *>(b.data()[ed->faceid[f]].entity);
            const Gco_plane *pl = static_cast<const Gco_plane *>(b.data()[face->surfid].entity);
            for (int p = 0; p < s->sections[0].npoints; ++p) {
                // Points are stored flat as x, y, z, so point p starts at offset 3 * p.
                const double *q = s->sections[0].points + 3 * p;
                // Signed distance from the plane. Dividing by the length of the normal makes it a
                // true length even if a, b, c is not a unit vector. The limit of 1e-6 is 300 times
                // smaller than the gap, so a point still off by the gap fails.
                const double d = (pl->a * q[0] + pl->b * q[1] + pl->c * q[2] + pl->d) /
                                 std::sqrt(pl->a * pl->a + pl->b * pl->b + pl->c * pl->c);
                EXPECT_LT(std::fabs(d), 1e-6) << "edge " << e;
            }
        }
    }
}

TEST_F(SewBodies, CylinderCapsGetTheExactPlaneSection)
{
    Test_block b;
    const double gap = 3e-4;
    std::vector<int> ids = build_exploded_cylinder(b, gap);
    int count = static_cast<int>(ids.size());
    ASSERT_EQ(sew_brep_bodies(&b.block, ids.data(), &count, 0.001), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(check_solid_topology(b.data(), ids[0]), 0);
    int circles = 0;
    for (int e : live_topology(b).edges) {
        const Gco_edge *ed = static_cast<const Gco_edge *>(b.data()[e].entity);
        // The edge that is no circle is passed over; the count after the loop makes sure that the
        // checks ran for both caps.
        if (b.data()[ed->curvid].header->entity_type != GCO_CONIC) continue;
        const Gco_conic *c = static_cast<const Gco_conic *>(b.data()[ed->curvid].entity);
        EXPECT_EQ(c->type, 'a');
        EXPECT_NEAR(c->hmajor, 1.0, 1e-9);
        // The angles must span a full turn, so the new section is a whole circle and not an arc.
        EXPECT_NEAR(c->end_angle - c->start_angle, 2 * M_PI, 1e-12);
        ++circles;
    }
    EXPECT_EQ(circles, 2);
}

// Leaving out one square opens four edges. The sides add up: 4 edges with one face and 8 with two
// use 4 + 16 = 20 sides, the 5 * 4 that came in.
TEST_F(SewBodies, FiveSquaresMakeAnOpenSheet)
{
    Test_block b;
    std::vector<int> ids = build_exploded_box(b, ORIGIN0, 1e-5, 5);
    int count = static_cast<int>(ids.size());
    ASSERT_EQ(sew_brep_bodies(&b.block, ids.data(), &count, 0.001), 0);
    ASSERT_EQ(count, 1);
    // An open result keeps the type number that the loose input bodies carry, instead of becoming
    // GCO_BSOLID.
    EXPECT_EQ(b.data()[ids[0]].header->entity_type, 27);
    EXPECT_EQ(body_of(b, ids[0])->complet, 1);
    EXPECT_EQ(body_of(b, ids[0])->nfaces[0], 5);
    const Live l = live_topology(b);
    EXPECT_EQ(l.edges.size(), 12u);
    EXPECT_EQ(count_nface(b, l, 1), 4);
    EXPECT_EQ(count_nface(b, l, 2), 8);
}

// The boxes stand 10 apart along x, far beyond the tolerance, so nothing joins them. Twelve
// separate bodies may end as two, but a single input body that would fall into two is refused with
// SEW_BODY_COUNT.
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
        // The two results take the first two places of the list that held twelve ids.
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
    // A copy is passed because the call may write to its list, and ids is needed again below.
    int one = ids[0];
    EXPECT_EQ(sew_brep_bodies(&b.block, &one, &count, 0.001), SEW_TOO_FEW_FACES);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(b.block.num_ents, before);
    // The input body still has its old type, so the refusal came before any conversion.
    EXPECT_EQ(b.data()[ids[0]].header->entity_type, 27);
    // An edge, an id past the block, a negative id.
    const Gco_face *f = static_cast<const Gco_face *>(b.data()[body_of(b, ids[0])->faceid[0]].entity);
    // The block size serves as the first id past the end, since valid ids run from 0 to before -
    // 1.
    for (int bad : {f->edgeptr[0], before, -1}) {
        // Each round starts from a fresh list and count, so the entry at index 2 is the one thing
        // wrong with it.
        std::vector<int> list = ids;
        list[2] = bad;
        count = static_cast<int>(list.size());
        EXPECT_EQ(sew_brep_bodies(&b.block, list.data(), &count, 0.001), SEW_BAD_BODY) << bad;
    }
    count = 0;
    EXPECT_EQ(sew_brep_bodies(&b.block, ids.data(), &count, 0.001), SEW_TOO_FEW_FACES);
    EXPECT_EQ(b.block.num_ents, before);
    // A vertex id past the block inside a body: refused before any change.
    Gco_edge *e = static_cast<Gco_edge *>(b.data()[f->edgeptr[1]].entity);
    const int kept_vertex = e->vertid[1];
    e->vertid[1] = before + 10;
    count = static_cast<int>(ids.size());
    EXPECT_EQ(sew_brep_bodies(&b.block, ids.data(), &count, 0.001), SEW_BAD_BODY);
    // The entity is edited in place, so the old id is put back once the refusal has been seen.
    e->vertid[1] = kept_vertex;
    EXPECT_EQ(b.data()[ids[0]].header->entity_type, 27);
}

TEST_F(SewBodies, CurveThatCannotBeEvaluatedEndsTheSewing)
{
    Test_block b;
    std::vector<int> ids = build_exploded_box(b, ORIGIN0, 1e-5);
    const Gco_face *f = static_cast<const Gco_face *>(b.data()[body_of(b, ids[0])->faceid[0]].entity);
    Gco_edge *e = static_cast<Gco_edge *>(b.data()[f->edgeptr[0]].entity);
    // The edge now names an existing record that is a point and not a curve. The id itself is
    // valid, so the run is not refused as SEW_BAD_BODY but ends with SEW_CURVE_FAILED.
    e->curvid = b.add(GCO_POINT, create_point(100, 0.0, 0.0, 0.0));
    int count = static_cast<int>(ids.size());
    EXPECT_EQ(sew_brep_bodies(&b.block, ids.data(), &count, 0.001), SEW_CURVE_FAILED);
}

TEST_F(SewBodies, VertexThatIsNoNumberAfterTheFirstIsMatchedWithoutTheGrid)
{
    Test_block b;
    std::vector<int> ids = build_exploded_box(b, ORIGIN0, 1e-5);
    // The last body is used so that the bad vertex is not the first one met.
    const Gco_brep *last = body_of(b, ids.back());
    const Gco_face *f = static_cast<const Gco_face *>(b.data()[last->faceid[0]].entity);
    const Gco_edge *e = static_cast<const Gco_edge *>(b.data()[f->edgeptr[0]].entity);
    Gco_vertex *v = static_cast<Gco_vertex *>(b.data()[e->vertid[0]].entity);
    // One coordinate is enough: comparisons with NaN are false, and converting it to an integer
    // cell number is undefined behaviour.
    v->org[1] = std::nan("");
    int count = static_cast<int>(ids.size());
    const int result = sew_brep_bodies(&b.block, ids.data(), &count, 0.001);
    // The sanitizers catch the cell number the grid would compute from it.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(count, 1);
}

TEST_F(SewBodies, DebugListingNamesMatchesAndTheSewnBody)
{
    open_progress("sew.txt", false);
    // The variable has to be set before the state is reset, and it lasts until the end of the
    // test, past the sewing call.
    Scoped_env debug("KS_DEBUG_SEW_SOLID", "1");
    reset_brep_state();  // the switch is read at the start of a run
    Test_block b;
    std::vector<int> ids = build_exploded_box(b, ORIGIN0, 1e-5);
    int count = static_cast<int>(ids.size());
    ASSERT_EQ(sew_brep_bodies(&b.block, ids.data(), &count, 0.001), 0);
    const std::string text = progress_text();
    // One line for each vertex merged into another: 24 corners less the 8 that stay.
    EXPECT_EQ(count_lines(text, "matched to vertex"), 16);
    EXPECT_NE(text.find("sewn solid body " + std::to_string(ids[0]) + " - 6 faces"), std::string::npos);
    EXPECT_NE(text.find("\nfinal body list - 1 bodies"), std::string::npos);
}

TEST_F(SewBodies, FaceAgainstItsNeighboursIsReversed)
{
    open_progress("reversal.txt", false);
    Scoped_env debug("KS_DEBUG_SEW_SOLID", "1");
    reset_brep_state();  // the switch is read at the start of a run
    Test_block b;
    std::vector<int> ids = build_exploded_box(b, ORIGIN0, 1e-5);
    // The face id is taken before sewing, because ids holds the results afterwards. The face
    // record keeps its id, so the same number finds it again.
    const int flipped = body_of(b, ids[3])->faceid[0];
    // One face of six is turned against the other five, and it is this one that must be turned
    // back to 1.
    static_cast<Gco_face *>(b.data()[flipped].entity)->dirn = -1;
    int count = static_cast<int>(ids.size());
    ASSERT_EQ(sew_brep_bodies(&b.block, ids.data(), &count, 0.001), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(static_cast<const Gco_face *>(b.data()[flipped].entity)->dirn, 1);
    EXPECT_NE(progress_text().find("face " + std::to_string(flipped) + " reversal\n"), std::string::npos);
    EXPECT_EQ(check_solid_topology(b.data(), ids[0]), 0);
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
    // Two circles and the seam of the side face. The seam also has nface 2, as the side face meets
    // itself there, and its two ends are the only vertices. Euler's count holds: 2 - 3 + 3 = 2.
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
        // The comparison is exact on purpose: the vertex must keep its coordinates unchanged, not
        // move to a mean across the gap. It joins the two halves of the split edge, hence 2
        // curves. The flag starts false, so a missing vertex fails as well.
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
    // Two sheets of four corners each. Merging the touching corners would leave 7 vertices, one of
    // them with four edges.
    EXPECT_EQ(l.vertices.size(), 8u);
    for (int v : l.vertices) EXPECT_EQ(static_cast<const Gco_vertex *>(b.data()[v].entity)->ncurves, 2);
    for (int e : l.edges) {
        const Gco_edge *ed = static_cast<const Gco_edge *>(b.data()[e].entity);
        const int solid = static_cast<const Gco_face *>(b.data()[ed->faceid[0]].entity)->solid;
        // Both ends of an edge must belong to the body of its face, so neither sheet refers to a
        // vertex of the other.
        for (int v : ed->vertid) EXPECT_EQ(static_cast<const Gco_vertex *>(b.data()[v].entity)->solid, solid);
    }
}

TEST_F(SewBodies, MiddleVertexIsJoinedAwayOnlyWithTheOption)
{
    for (int option : {0, 1}) {
        translator_options.merge_sewn_edges = option;
        // Sewing changes the block, so each option value gets newly built faces.
        Test_block b;
        std::vector<int> ids = build_faces_with_middle_vertex(b, 1e-5);
        int count = static_cast<int>(ids.size());
        ASSERT_EQ(sew_brep_bodies(&b.block, ids.data(), &count, 0.001), 0);
        ASSERT_EQ(count, 1);
        const Live l = live_topology(b);
        // The shared side comes in two pieces. With the option they become one edge and the vertex
        // between them goes, which takes the vertices from 7 to 6.
        EXPECT_EQ(count_nface(b, l, 2), option ? 1 : 2) << option;
        EXPECT_EQ(l.vertices.size(), option ? 6u : 7u) << option;
    }
}

}  // namespace sew_bodies_test
