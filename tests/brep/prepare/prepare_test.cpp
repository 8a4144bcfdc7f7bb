// Preparation of solids for the CATIA V4 writer: the loop linkage test on
// the box fixtures, the period order of loops on closed surfaces, the uv
// inside test, the directory test and the (empty) processing summary.
#include "brep/brep.h"
#include "brep/prepare/prepare.h"
#include "brep/face_edge.h"
#include "brep/sew/sew.h"
#include "brep/solid_checks.h"

#include "gco/attributes.h"
#include "gco/entities.h"
#include "gco/freeform.h"
#include "gco/gco.h"
#include "gco/topology.h"
#include "geometry/curve_ops.h"
#include "geometry/surface_query.h"
#include "tests/support/brep_builders.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/sew_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Index 0 of a block is never an entity of the model, as in a read block.
struct Model_block : Test_block {
    // Taking a slot before anything else pushes the first real entity to id 1, so a test such as
    // edgeptr[s] <= 0 cannot hit a real edge.
    Model_block() { add_slot(); }
};

// The cast checks nothing: the caller must know that record id holds a T. A record whose entity is
// null gives a null pointer, so tests that expect a surviving entity compare with nullptr before
// they read it.
template <typename T> T *entity_of(Test_block &b, int id) { return static_cast<T *>(b.data()[id].entity); }

class Prepare : public Progress_fixture {
protected:
    // The base fixture is set up first, then the progress file is opened, so that messages written
    // during a test can be read back through progress_text(). The text grows over the whole test;
    // a test that looks for the message of one step has to note the length before that step.
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("prepare.txt", false);
    }
};

TEST(DirectoryMode, OnlyTheDirectoryFileTypeCounts)
{
    // Block devices and sockets carry the 0x4000 bit as well.
    const struct {
        // The file type is the whole field under the mask 0170000, not one bit. 0060660 has the
        // bit 0040000 set, but its field is 0060000, so it is no directory; 0040000 without
        // permission bits is one.
        unsigned int mode;
        int expected;
    } cases[] = {{0040755, 1}, {0040000, 1}, {0100644, 0}, {0060660, 0}, {0140777, 0}, {0020666, 0}, {0, 0}};
    // The streamed mode is printed in octal, so a failing case can be matched with the table
    // above.
    for (const auto &c : cases) EXPECT_EQ(is_directory_mode(c.mode), c.expected) << std::oct << c.mode;
}

TEST(UvPolygon, InsideAndOutsideOfAnLShape)
{
    // Six corners of a 2 by 2 square that lacks its upper right quarter. The point (1.5, 1.5) lies
    // within the bounding box but in the notch, so a test of the box alone would give the wrong
    // answer there.
    const double l_shape[] = {0, 0, 2, 0, 2, 1, 1, 1, 1, 2, 0, 2};
    const struct {
        double u, v;
        // The result is a status and not a truth value: 0 stands for inside and -1 for outside, so
        // it must not be used directly as a condition.
        int expected;
    } cases[] = {{0.5, 0.5, 0}, {1.5, 0.5, 0}, {0.5, 1.5, 0}, {1.5, 1.5, -1}, {-0.1, 0.5, -1}, {2.5, 0.5, -1}};
    for (const auto &c : cases) {
        const double p[2] = {c.u, c.v};
        EXPECT_EQ(point_in_uv_polygon(6, l_shape, p), c.expected) << c.u << " " << c.v;
    }
    // With a count of 2 just the side from (0, 0) to (2, 0) is handed over. Two points bound no
    // region, so even a point that is inside the full shape gets -1.
    const double p[2] = {0.5, 0.5};
    EXPECT_EQ(point_in_uv_polygon(2, l_shape, p), -1);
}

TEST(UvPolygon, OnlyARegionRunningCounterclockwiseHoldsPoints)
{
    // Inside means bounded the way an outer loop runs: a clockwise loop (a
    // hole) holds nothing, and a point on the boundary is not inside.
    const struct {
        const char *what;
        double polygon[8];
        double u, v;
        int expected;
    } cases[] = {
        {"counterclockwise square", {0, 0, 1, 0, 1, 1, 0, 1}, 0.5, 0.5, 0},
        {"clockwise square", {0, 0, 0, 1, 1, 1, 1, 0}, 0.5, 0.5, -1},
        {"on the lower side", {0, 0, 1, 0, 1, 1, 0, 1}, 0.5, 0, -1},
        {"beside the box", {0, 0, 1, 0, 1, 1, 0, 1}, 0.5, 1.5, -1},
    };
    // The first two cases use the same square and the same point and differ just in the direction
    // of the corners, which isolates the effect of the orientation. In the last case v = 1.5 is
    // above the square's range 0 to 1.
    for (const auto &c : cases) {
        const double p[2] = {c.u, c.v};
        EXPECT_EQ(point_in_uv_polygon(4, c.polygon, p), c.expected) << c.what;
    }
}

TEST_F(Prepare, BoxFacesLinkAndABrokenBackLinkIsNamed)
{
    Model_block b;
    const Brep_model box = build_box(b);
    // The sound box has to pass in silence first; otherwise the messages searched for below could
    // stem from the fixture and not from the damage done to it.
    for (int face : box.faces) EXPECT_EQ(check_face_linkage(b.data(), face), 0) << face;
    EXPECT_EQ(progress_text(), "");
    // The id of an edge is refused with the same -1 as a broken face, so the return value alone
    // does not tell a wrong argument from a bad link.
    EXPECT_EQ(check_face_linkage(b.data(), box.edges[0]), -1);

    // Take the first face out of the edge of its first slot.
    const int face = box.faces[0];
    const Gco_face *f = entity_of<Gco_face>(b, face);
    const int edge = f->edgeptr[0];
    Gco_edge *e = entity_of<Gco_edge>(b, edge);
    // An edge names its two faces in no fixed order, so the slot that holds this face has to be
    // looked up before it is overwritten.
    const int k = e->faceid[0] == face ? 0 : 1;
    const int saved = e->faceid[k];
    // The edge now names a different face of the box while the face still lists the edge: the link
    // holds in one direction and fails in the other.
    e->faceid[k] = box.faces[5] == saved ? box.faces[4] : box.faces[5];
    EXPECT_EQ(check_face_linkage(b.data(), face), -1);
    EXPECT_NE(progress_text().find("Error - face id " + std::to_string(face) + "  edge 0 (id " +
                                   std::to_string(edge) + ") does not link to face\n"),
              std::string::npos)
        << progress_text();
    // The face link is put back before the vertices are touched, so that the second failure can
    // come from the vertex chain alone.
    e->faceid[k] = saved;

    // A loop whose second edge starts at the wrong vertex.
    std::swap(e->vertid[0], e->vertid[1]);
    EXPECT_EQ(check_face_linkage(b.data(), face), -1);
    EXPECT_NE(progress_text().find("to previous edge vertex linkage error"), std::string::npos);
}

// A face on the surface with one loop per box {u0, v0, u1, v1}, each a
// closed chain of four uv lines (counter-clockwise when outer).
int add_uv_box_face(Test_block &b, int surface, const std::vector<std::vector<double>> &boxes)
{
    // Slots are filled loop after loop, four to a loop: side s of loop l is slot 4 * l + s, so the
    // third side of the second loop is slot 6. The tests below address the curves by this rule.
    const int n = static_cast<int>(boxes.size());
    Gco_face *f = create_face(2100, 0, surface, n, 4 * n, 1);
    for (int l = 0; l < n; ++l) {
        const double *q = boxes[l].data();
        // The first corner is repeated at the end, so side s can run from corner s to corner s + 1
        // without a wrap at the last side.
        const double corners[5][2] = {{q[0], q[1]}, {q[2], q[1]}, {q[2], q[3]}, {q[0], q[3]}, {q[0], q[1]}};
        f->nedges[l] = 4;
        for (int s = 0; s < 4; ++s) {
            // Running numbers from 1, not ids of edges made here: no edge record is created. Such
            // a face serves calls that work on the uv curves and not on the edge topology.
            f->edgeptr[4 * l + s] = 1 + 4 * l + s;
            create_uv_line_pcurve(corners[s][0], corners[s][1], corners[s + 1][0], corners[s + 1][1],
                                  &f->edgecurve[4 * l + s]);
        }
    }
    return b.add(GCO_FACE, f);
}

// One loop per uv line, each a single curve that runs once round the surface.
int add_uv_line_face(Test_block &b, int surface, const std::vector<std::vector<double>> &lines)
{
    // With one curve to a loop, loop index and slot index are the same, so origin_of(b, face, 1,
    // k) reads the second loop.
    const int n = static_cast<int>(lines.size());
    Gco_face *f = create_face(2100, 0, surface, n, n, 1);
    for (int l = 0; l < n; ++l) {
        f->nedges[l] = 1;
        f->edgeptr[l] = 1 + l;
        create_uv_line_pcurve(lines[l][0], lines[l][1], lines[l][2], lines[l][3], &f->edgecurve[l]);
    }
    return b.add(GCO_FACE, f);
}

// Returns how far the uv curve in a slot has been moved, with k = 0 for u and k = 1 for v. Loops
// are moved through the origin of their curves, so 0 means the loop was left where it was built.
double origin_of(Test_block &b, int face, int slot, int k)
{
    return entity_of<Gco_face>(b, face)->edgecurve[slot]->origin[k];
}

TEST(DomainOrder, HolesComeBackIntoTheOuterLoopsPeriod)
{
    Test_block b;
    const int cylinder = add_cylinder_surface(b, 1.0);
    int uc = 0, vc = 0;
    double domain[4];
    ASSERT_EQ(check_surface_closed(b.data(), cylinder, &uc, &vc, domain), 0);
    ASSERT_EQ(vc, 1);
    // The bounds come as u0, v0, u1, v1, so entries 3 and 1 give the length of the closed
    // direction v, which is the step by which a loop may be moved.
    const double p = domain[3] - domain[1];
    const double v0 = domain[1];

    // Hole one period up: moved down; straddling and too-wide holes stay.
    const int face = add_uv_box_face(b, cylinder,
                                     {{0.0, v0 + 1.0, 2.0, v0 + 4.0},
                                      {0.5, v0 + 2.0 + p, 1.0, v0 + 3.0 + p},
                                      {0.5, v0 + 0.5, 1.0, v0 + 2.0},
                                      {0.5, v0 + 2.0 + p, 1.0, v0 + 5.0 + p},
                                      {0.5, v0 + 2.0 - 2 * p, 1.0, v0 + 3.0 - 2 * p}});
    ASSERT_EQ(order_face_domains(b.data(), face), 0);
    // All four curves of a loop must get the same shift, or the loop would no longer be closed in
    // uv. The u origin is checked as well, since the cylinder is closed in v and a move in u would
    // be wrong.
    for (int s = 0; s < 4; ++s) {
        EXPECT_DOUBLE_EQ(origin_of(b, face, 4 + s, 1), -p);
        EXPECT_DOUBLE_EQ(origin_of(b, face, 8 + s, 1), 0.0);
        EXPECT_DOUBLE_EQ(origin_of(b, face, 12 + s, 1), 0.0);
        EXPECT_DOUBLE_EQ(origin_of(b, face, 16 + s, 1), 2 * p);
        EXPECT_DOUBLE_EQ(origin_of(b, face, 4 + s, 0), 0.0);
    }
    double box[4];
    // The box is taken with the origins applied, so it shows the hole where it lies after the
    // move: v0 + 2 to v0 + 3, though it was built one period higher. The loops are 0 to 4, hence
    // index 5 is refused.
    ASSERT_EQ(loop_uv_box(entity_of<Gco_face>(b, face), 1, box), 0);
    EXPECT_NEAR(box[1], v0 + 2.0, 1e-12);
    EXPECT_NEAR(box[3], v0 + 3.0, 1e-12);
    EXPECT_EQ(loop_uv_box(entity_of<Gco_face>(b, face), 5, box), -1);
}

TEST(DomainOrder, OpenSurfacesAndDoubleWrapsAreLeftAlone)
{
    Test_block b;
    const double org[3] = {0, 0, 0}, xd[3] = {1, 0, 0}, yd[3] = {0, 1, 0};
    const int plane = add_plane_surface(b, org, xd, yd);
    // The second loop lies at u = 10 to 11, far outside the outer loop's 0 to 4. A plane has no
    // period to move it by, so the call succeeds and changes nothing.
    const int flat = add_uv_box_face(b, plane, {{0, 0, 4, 4}, {10, 1, 11, 2}});
    EXPECT_EQ(order_face_domains(b.data(), flat), 0);
    EXPECT_DOUBLE_EQ(origin_of(b, flat, 4, 0), 0.0);

    const int torus = add_torus_surface(b, 3.0, 1.0);
    int uc = 0, vc = 0;
    double d[4];
    ASSERT_EQ(check_surface_closed(b.data(), torus, &uc, &vc, d), 0);
    ASSERT_EQ(uc + vc, 2);
    const double um = 0.5 * (d[0] + d[2]), vm = 0.5 * (d[1] + d[3]);
    // One loop runs round the torus in u, the other in v. Loops that wrap in different directions
    // do not bound a band between them, so there is no order to establish and the call fails.
    const int both = add_uv_line_face(b, torus, {{d[0], vm, d[2], vm}, {um, d[1], um, d[3]}});
    EXPECT_EQ(order_face_domains(b.data(), both), -1);
}

TEST(DomainOrder, TorusBandBackCircleMovesUpOnePeriod)
{
    Test_block b;
    const int torus = add_torus_surface(b, 3.0, 1.0);
    int uc = 0, vc = 0;
    double d[4];
    ASSERT_EQ(check_surface_closed(b.data(), torus, &uc, &vc, d), 0);
    const double pv = d[3] - d[1];
    // The front circle is at d[1] + 1 and the back circle at d[1] + 2 less a period. Raised by pv,
    // the back circle comes to d[1] + 2, just above the front one, and the band is the strip of
    // height 1 between them.
    const double vf = d[1] + 1.0, vr = d[1] + 2.0 - pv;
    // The front circle runs in +u and the back one in -u. That is how a counterclockwise outline
    // passes its lower and its upper side, so the region lies above the front circle and the back
    // one has to be moved up to it.
    const int band = add_uv_line_face(b, torus, {{d[0], vf, d[2], vf}, {d[2], vr, d[0], vr}});
    EXPECT_EQ(order_face_domains(b.data(), band), 0);
    EXPECT_DOUBLE_EQ(origin_of(b, band, 0, 1), 0.0);
    EXPECT_DOUBLE_EQ(origin_of(b, band, 1, 1), pv);

    // Two circles running the same way give no band.
    const int same = add_uv_line_face(b, torus, {{d[0], vf, d[2], vf}, {d[0], vr, d[2], vr}});
    EXPECT_EQ(order_wrapped_face_domains(b.data(), same), -1);
}


// ---- explosion ------------------------------------------------------------------------------------------

const double ORIGIN0[3] = {0, 0, 0};

int sewn_box(Test_block &b)
{
    // The separate bodies are sewn into one. The sewing takes the count by address and lowers it
    // to the number of bodies left; the result is then under the first id of the list.
    std::vector<int> ids = build_exploded_box(b, ORIGIN0, 1e-5);
    int count = static_cast<int>(ids.size());
    // EXPECT is used because the fatal ASSERT macros return without a value and so cannot stand in
    // a function that returns an int.
    EXPECT_EQ(sew_brep_bodies(&b.block, ids.data(), &count, 0.001), 0);
    EXPECT_EQ(count, 1);
    return ids[0];
}

TEST_F(Prepare, SewnBoxExplodesIntoSixFacesAndSewsBack)
{
    Test_block b;
    const int solid = sewn_box(b);
    const int before = b.block.num_ents;
    // The face list is copied before the explosion, because afterwards the body keeps just one of
    // the six faces. The copy shows later that the faces keep their ids and their order.
    std::vector<int> faces(entity_of<Gco_brep>(b, solid)->faceid, entity_of<Gco_brep>(b, solid)->faceid + 6);

    ASSERT_EQ(explode_solid(&b.block, solid), 0);
    // Six faces with four sides need 24 edges; 12 exist, so 12 are copied, each with its curve,
    // which makes 24 records. Six faces with four corners need 24 vertices; 8 exist, so 16 are
    // copied. The solid's own record becomes the first body and five are added: 24 + 16 + 5 = 45.
    EXPECT_EQ(b.block.num_ents, before + 45);
    EXPECT_EQ(b.data()[solid].header->entity_type, GCO_OPEN_SOLID);
    std::vector<int> bodies;
    // Deleted records stay in the block with a negative he_id and have to be skipped. Going up by
    // id puts the reused solid first and the appended bodies after it.
    for (int i = 0; i < b.block.num_ents; ++i)
        if (b.data()[i].he_id >= 0 && b.data()[i].header && b.data()[i].header->entity_type == GCO_OPEN_SOLID)
            bodies.push_back(i);
    ASSERT_EQ(bodies.size(), 6u);
    EXPECT_EQ(bodies[0], solid);

    // Every face owns its edges and vertices; each duplicate edge is followed
    // by its own curve copy.
    std::vector<int> owner(b.block.num_ents, -1);
    int duplicates = 0, vertex_copies = 0;
    for (int k = 0; k < 6; ++k) {
        const Gco_brep *body = entity_of<Gco_brep>(b, bodies[k]);
        ASSERT_EQ(body->nshells, 1);
        ASSERT_EQ(body->nfaces[0], 1);
        const int face = body->faceid[0];
        EXPECT_EQ(face, faces[k]);
        EXPECT_EQ(entity_of<Gco_face>(b, face)->solid, bodies[k]);
        EXPECT_EQ(check_face_linkage(b.data(), face), 0);
        const Gco_face *f = entity_of<Gco_face>(b, face);
        for (int s = 0; s < f->nedges[0]; ++s) {
            const int e = f->edgeptr[s];
            const Gco_edge *edge = entity_of<Gco_edge>(b, e);
            EXPECT_EQ(edge->nface, 1);
            // An edge already owned would mean that two faces still share it, so here -1 is the
            // sole value allowed. A vertex is met twice within its face, once from each of two
            // edges, so below the same face is allowed too.
            EXPECT_EQ(owner[e], -1) << "edge " << e;
            owner[e] = face;
            // An id at or beyond the old record count belongs to a record the explosion appended;
            // a smaller one is an original that a face has kept.
            if (e >= before) {
                ++duplicates;
                EXPECT_EQ(edge->curvid, e + 1);
            }
            for (int v : edge->vertid) {
                EXPECT_TRUE(owner[v] == -1 || owner[v] == face) << "vertex " << v;
                // The copy is counted on the first of its two visits, before the owner is set;
                // without the test for -1 the 16 copies would count as 32.
                if (owner[v] == -1 && v >= before) ++vertex_copies;
                owner[v] = face;
                EXPECT_EQ(entity_of<Gco_vertex>(b, v)->ncurves, 2);
            }
        }
    }
    EXPECT_EQ(duplicates, 12);
    EXPECT_EQ(vertex_copies, 16);

    int count = 6;
    // The sewing has to undo the copies: 24 edges pair up into 12, and 24 vertices come together
    // in threes into the 8 corners.
    ASSERT_EQ(sew_brep_bodies(&b.block, bodies.data(), &count, 0.9 * 0.001), 0);
    ASSERT_EQ(count, 1);
    const Gco_brep *sewn = entity_of<Gco_brep>(b, bodies[0]);
    ASSERT_EQ(sewn->nshells, 1);
    EXPECT_EQ(sewn->nfaces[0], 6);
    const Live l = live_topology(b);
    EXPECT_EQ(l.edges.size(), 12u);
    EXPECT_EQ(l.vertices.size(), 8u);
    EXPECT_EQ(check_solid_topology(b.data(), bodies[0]), 0);
}

TEST_F(Prepare, ExplosionRefusesBadSolidsWithoutChangingTheBlock)
{
    Test_block b;
    const int solid = sewn_box(b);
    const int before = b.block.num_ents;
    const Gco_face *f = entity_of<Gco_face>(b, entity_of<Gco_brep>(b, solid)->faceid[2]);
    const int face = entity_of<Gco_brep>(b, solid)->faceid[2];
    const int edge = f->edgeptr[1];
    Gco_edge *e = entity_of<Gco_edge>(b, edge);
    const int k = e->faceid[0] == face ? 0 : 1;
    // The third face is taken out of the edge in its second slot and another face of the solid is
    // put in its place, so that just the link back from the edge is wrong.
    e->faceid[k] = entity_of<Gco_brep>(b, solid)->faceid[k == 0 ? 5 : 4];

    // The links are tested before anything is appended, so a refusal leaves the record count and
    // the type of the solid as they were. A broken link gives -2, an id that is no solid gives -1.
    EXPECT_EQ(explode_solid(&b.block, solid), -2);
    EXPECT_EQ(b.block.num_ents, before);
    EXPECT_EQ(b.data()[solid].header->entity_type, GCO_BSOLID);
    EXPECT_NE(progress_text().find("Error - face id " + std::to_string(face) + "  edge 1 (id " +
                                   std::to_string(edge) + ") does not link to face\n"),
              std::string::npos)
        << progress_text();
    EXPECT_EQ(explode_solid(&b.block, face), -1);
    EXPECT_EQ(b.block.num_ents, before);
}


// ---- seam splits of solids ----------------------------------------------------------------------------

TEST_F(Prepare, CylinderSideIsSplitAtItsSeamUnlessSwitchedOff)
{
    // The value -1 is this test's own mark for the run with the check switched off; there the
    // split is called with 0. The values 0 and 1 are handed on as they are.
    for (int draw_lines : {-1, 0, 1}) {
        SCOPED_TRACE(draw_lines);
        Model_block b;
        const Brep_model m = build_cylinder(b);
        int pass = 0, count = b.block.num_ents;
        if (draw_lines < 0) {
            {
                // The switch is read at the start of a run: a run of its own.
                Scoped_env off("KSC_VALIDATE", "OFF");
                reset_brep_state();
                EXPECT_EQ(split_closed_surface_faces(b.data(), m.solid, &pass, &count, 0), 0);
            }
            // By now the scope above has ended and the environment is as before, so a second reset
            // makes the following runs read the switch afresh. Without it they could go on with
            // the split still off.
            reset_brep_state();
            EXPECT_EQ(count, b.block.num_ents);
            EXPECT_EQ(entity_of<Gco_brep>(b, m.solid)->nfaces[0], 3);
            continue;
        }
        // The split appends at the record count: room for it first.
        ASSERT_EQ(grow_gco_data(&b.block, 400), 0);
        // The curves are marked 'n' beforehand, so that a change to 'g' by the split can be told
        // from a mark they already had.
        for (int e : m.edges) b.data()[entity_of<Gco_edge>(b, e)->curvid].header->usage = 'n';
        ASSERT_EQ(split_closed_surface_faces(b.data(), m.solid, &pass, &count, draw_lines), 0);
        // The split gets the bare record array and reports the new number of records through
        // count. The block learns of the appended records by this assignment; without it they
        // would lie beyond its end.
        b.block.num_ents = count;
        const Gco_brep *solid = entity_of<Gco_brep>(b, m.solid);
        ASSERT_EQ(solid->nshells, 1);
        ASSERT_GT(solid->nfaces[0], 3);
        // The three original faces keep their places at the front of the list, and the faces won
        // by the split come after them.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(solid->faceid[i], m.faces[i]);
        for (int i = 0; i < solid->nfaces[0]; ++i) {
            const Gco_face *f = entity_of<Gco_face>(b, solid->faceid[i]);
            EXPECT_EQ(f->solid, m.solid);
            for (int s = 0; s < f->nedges[0]; ++s) {
                if (f->edgeptr[s] <= 0) continue;
                const int curve = entity_of<Gco_edge>(b, f->edgeptr[s])->curvid;
                // Without draw_lines the curve of each edge left on the solid's faces ends as 'g'.
                // With it the mark is not forced, which the loop below checks on the circles that
                // are still there.
                if (!draw_lines) {
                    EXPECT_EQ(b.data()[curve].header->usage, 'g');
                }
            }
        }
        // The seam went with the split; the circles' curves keep their usage.
        for (int e : {m.edges[1], m.edges[2]}) {
            if (draw_lines && b.data()[e].he_id >= 0) {
                EXPECT_EQ(b.data()[entity_of<Gco_edge>(b, e)->curvid].header->usage, 'n');
            }
        }
        EXPECT_EQ(check_solid_topology(b.data(), m.solid), 0);
    }
}

TEST_F(Prepare, SolidOnOpenSurfacesKeepsItsFaceList)
{
    Model_block b;
    const Brep_model box = build_box(b);
    // The address of the list is kept and not its contents: finding the same pointer afterwards
    // shows that the list was not even rebuilt, let alone changed.
    const int *list = entity_of<Gco_brep>(b, box.solid)->faceid;
    int pass = 0, count = b.block.num_ents;
    EXPECT_EQ(split_closed_surface_faces(b.data(), box.solid, &pass, &count, 0), 0);
    EXPECT_EQ(entity_of<Gco_brep>(b, box.solid)->faceid, list);
    EXPECT_EQ(count, b.block.num_ents);
    // The curves are not marked 'g' either, although draw_lines is 0: with nothing to split, the
    // marking is left out as well.
    EXPECT_EQ(b.data()[entity_of<Gco_edge>(b, box.edges[0])->curvid].header->usage, 'n');
    EXPECT_EQ(split_closed_surface_faces(b.data(), box.faces[0], &pass, &count, 0), -1);
}


// ---- edge curve trims ---------------------------------------------------------------------------------

TEST_F(Prepare, FullCircleEdgeRunsOnceRound)
{
    Model_block b;
    const double centre[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, p[3] = {0, 2, 0};
    const int circle = add_arc_curve(b, centre, x, y, 2.0, 0.0, 2 * M_PI);
    const int v = add_vertex(b, p);
    // Both ends are the same vertex, so the trim has two equal points to work from. It must read
    // them as a full turn and not as an arc of length zero.
    const int edge = add_edge(b, circle, v, v);
    ASSERT_EQ(trim_edge_curve_to_vertices(b.data(), edge), 0);
    const Gco_conic *c = entity_of<Gco_conic>(b, circle);
    EXPECT_NEAR(c->end_angle - c->start_angle, 2 * M_PI, 1e-9);
    // The vertex (0, 2) lies at a quarter turn on the circle of radius 2, so the arc has to start
    // at pi / 2. The remainder drops whole turns, since a start at pi / 2 + 2 pi is just as right.
    EXPECT_NEAR(std::remainder(c->start_angle - 0.5 * M_PI, 2 * M_PI), 0.0, 1e-6);
    EXPECT_EQ(trim_edge_curve_to_vertices(b.data(), v), -1);
    EXPECT_EQ(trim_edge_curve_to_vertices(b.data(), -1), -1);
}

TEST_F(Prepare, ClosedPcurveIsCycledOnlyAwayFromItsSeam)
{
    Model_block b;
    // A closed square with one side to each knot interval. The corner (0, 0) is at both parameters
    // 0 and 4, where the curve already begins and ends, so an edge with its vertex there needs no
    // trim and causes no message.
    const std::vector<double> square = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 0, 0, 0};
    const std::vector<double> knots = {0, 1, 2, 3, 4};

    const int at_seam = add_pcurve_curve(b, 1, square, knots);
    const double corner[3] = {0, 0, 0};
    const int vs = add_vertex(b, corner);
    ASSERT_EQ(trim_edge_curve_to_vertices(b.data(), add_edge(b, at_seam, vs, vs)), 0);
    EXPECT_EQ(entity_of<Gco_pcurve>(b, at_seam)->trim, 0);
    EXPECT_EQ(progress_text(), "");

    const int away = add_pcurve_curve(b, 1, square, knots);
    // The point (10, 5) is half way up the second side, at parameter 1.5. A trim from 1.5 to 1.5
    // would leave nothing, so the curve is rearranged to begin and end at this point.
    const double side[3] = {10, 5, 0};
    const int va = add_vertex(b, side);
    ASSERT_EQ(trim_edge_curve_to_vertices(b.data(), add_edge(b, away, va, va)), 0);
    const Gco_pcurve *c = entity_of<Gco_pcurve>(b, away);
    EXPECT_NEAR(c->points[0], 10.0, 1e-9);
    EXPECT_NEAR(c->points[1], 5.0, 1e-9);
    const std::string text = progress_text();
    EXPECT_NE(text.find("Error in vertex trimming points on edge bcurve\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Closed curve found - curve will be cycled and trimmed - WARNING only\n"), std::string::npos);
}

TEST_F(Prepare, OpenPcurveTrimRefusesReversedVerticesAndClampsNearEnds)
{
    Model_block b;
    const int line = add_pcurve_curve(b, 1, {0, 0, 0, 10, 0, 0}, {0, 1});
    // On the line from 0 to 10 the start vertex is at parameter 0.8 and the end vertex at 0.2. A
    // trim must run upwards, so the edge is refused and the curve stays as it was, which lets the
    // next case use it again.
    const double a[3] = {8, 0, 0}, z[3] = {2, 0, 0};
    const int edge = add_edge(b, line, add_vertex(b, a), add_vertex(b, z));
    EXPECT_EQ(trim_edge_curve_to_vertices(b.data(), edge), -1);
    EXPECT_NE(progress_text().find("Error in vertex trimming points on edge bcurve - incorrect order\n"),
              std::string::npos);
    EXPECT_EQ(entity_of<Gco_pcurve>(b, line)->trim, 0);

    // In order, the line is trimmed to its vertices.
    const int forward = add_edge(b, line, add_vertex(b, z), add_vertex(b, a));
    ASSERT_EQ(trim_edge_curve_to_vertices(b.data(), forward), 0);
    const Gco_pcurve *c = entity_of<Gco_pcurve>(b, line);
    EXPECT_EQ(c->trim, 1);
    // The vertices at x = 2 and x = 8 on a line of length 10 with parameters 0 to 1 give 0.2 and
    // 0.8.
    EXPECT_NEAR(c->extents[0], 0.2, 1e-6);
    EXPECT_NEAR(c->extents[1], 0.8, 1e-6);

    // A vertex five tolerances (of 1e-4 in the parameter here) beyond the
    // line's end is taken as its end, with a warning.
    const int other = add_pcurve_curve(b, 1, {0, 0, 0, 10, 0, 0}, {0, 1});
    const double beyond[3] = {10.005, 0, 0};
    const int past = add_edge(b, other, add_vertex(b, z), add_vertex(b, beyond));
    // The search below starts from this length, so that a message from the cases above cannot
    // satisfy it.
    const size_t before = progress_text().size();
    ASSERT_EQ(trim_edge_curve_to_vertices(b.data(), past), 0);
    EXPECT_NE(progress_text().find("   ... continuing to process - WARNING only\n", before), std::string::npos)
        << progress_text();
    c = entity_of<Gco_pcurve>(b, other);
    EXPECT_NEAR(c->extents[0], 0.2, 1e-6);
    // The vertex at x = 10.005 would give 1.0005; the range is held at the end of the curve, so it
    // never leaves the knots 0 to 1.
    EXPECT_NEAR(c->extents[1], 1.0, 1e-9);
}


// ---- removals ------------------------------------------------------------------------------------------

TEST_F(Prepare, EdgelessFaceLeavesItsSolidAndTheLastFaceTheSolid)
{
    Model_block b;
    const Brep_model box = build_box(b);
    // A face that still has edges is refused, and the solid keeps its six faces. The loops have to
    // be gone before the face may leave.
    EXPECT_EQ(delete_face_from_solid(b.data(), box.faces[2]), -1);
    EXPECT_EQ(entity_of<Gco_brep>(b, box.solid)->nfaces[0], 6);

    Gco_face *f = entity_of<Gco_face>(b, box.faces[2]);
    // The loops are dropped by hand, with both the number of loops and the first edge count set to
    // 0, to give the face the state in which its removal is allowed.
    f->ndom = 0;
    f->nedges[0] = 0;
    ASSERT_EQ(delete_face_from_solid(b.data(), box.faces[2]), 0);
    const Gco_brep *solid = entity_of<Gco_brep>(b, box.solid);
    ASSERT_EQ(solid->nfaces[0], 5);
    // The gap is closed by moving the later faces up, so the order of the rest is kept. The face's
    // surface goes with it.
    const int expected[] = {box.faces[0], box.faces[1], box.faces[3], box.faces[4], box.faces[5]};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(solid->faceid[i], expected[i]);
    EXPECT_EQ(b.data()[box.faces[2]].he_id, -1);
    EXPECT_EQ(b.data()[box.surfaces[2]].he_id, -1);
    EXPECT_NE(progress_text().find("INFO  : deleting face " + std::to_string(box.faces[2]) + " from solid " +
                                   std::to_string(box.solid) + "\n"),
              std::string::npos)
        << progress_text();
}

TEST(AttributeRemoval, EveryAttributeOfTheCodeGoes)
{
    Model_block b;
    const Brep_model box = build_box(b);
    const int face = box.faces[0];
    ASSERT_EQ(add_double_attribute(b.data(), face, 5026, "FACE_EDGE_EDGE_WIDTH", 0.1), 0);
    ASSERT_EQ(add_double_attribute(b.data(), face, 5025, "FACE_SLIVER_WIDTH", 0.2), 0);
    // The code 5026 is given twice with a 5025 between them. The removal has to go on after its
    // first hit and still leave the other code in place.
    ASSERT_EQ(add_double_attribute(b.data(), face, 5026, "FACE_EDGE_EDGE_WIDTH", 0.3), 0);
    EXPECT_EQ(remove_attributes_by_code(b.data(), face, 5026), 0);
    int position = -1;
    // Here 0 means found. A face that never had the attribute gives 0 from the removal too, so the
    // call may be made without looking first.
    EXPECT_NE(find_attribute(b.data(), face, 5026, &position), 0);
    EXPECT_EQ(find_attribute(b.data(), face, 5025, &position), 0);
    EXPECT_EQ(remove_attributes_by_code(b.data(), box.faces[1], 5026), 0);
}

// ---- small features ------------------------------------------------------------------------------------

int count_in_text(const std::string &text, const std::string &line)
{
    int n = 0;
    // The search goes on one character after the last hit, so overlapping hits would be counted as
    // well.
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

std::string id_text(const char *format, int a, int b = 0, int c = 0)
{
    char buffer[200];
    // Three numbers are passed whatever the format asks for; surplus arguments are ignored. The
    // format may therefore hold at most three conversions, each of them %d. Text beyond 199
    // characters is cut off.
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
    return buffer;
}

TEST_F(Prepare, ShortEdgeOfTheBoxIsRemovedFromItsFirstFace)
{
    Model_block b;
    const Brep_model box = build_box_with_short_edge(b);
    // The bottom face runs 1 -> 8 -> 0: its fourth slot is the short edge.
    const int short_edge = entity_of<Gco_face>(b, box.faces[0])->edgeptr[3];
    // The curve's id has to be read now, because the edge that leads to it is deleted by the
    // repair.
    const int curve = entity_of<Gco_edge>(b, short_edge)->curvid;
    ASSERT_EQ(live_topology(b).edges.size(), 13u);
    ASSERT_EQ(live_topology(b).vertices.size(), 9u);

    EXPECT_EQ(fix_small_features(&b.block, 0.01), 0);
    const std::string text = progress_text();
    EXPECT_EQ(count_in_text(text, "Small Edge REMOVED"), 1) << text;
    // The short edge borders two faces but is reported once, under the first of them: its removal
    // there also takes it out of the neighbour, which then has nothing left to fix.
    EXPECT_EQ(count_in_text(text, id_text("#AMSG00 Solid %d Face %d Small Edge REMOVED\n", box.solid, box.faces[0])), 1)
        << text;
    EXPECT_LT(b.data()[short_edge].he_id, 0);
    EXPECT_LT(b.data()[curve].he_id, 0);
    const Live live = live_topology(b);
    // The two ends of the short edge become one vertex, so one edge and one vertex go together: 9
    // - 13 + 6 and 8 - 12 + 6 both give 2, and the box stays closed.
    EXPECT_EQ(live.edges.size(), 12u);
    EXPECT_EQ(live.vertices.size(), 8u);
    EXPECT_EQ(check_solid_topology(b.data(), box.solid), 0) << progress_text();
    EXPECT_EQ(entity_of<Gco_brep>(b, box.solid)->nfaces[0], 6);
}

TEST_F(Prepare, SoundBoxTakesOnePassWithoutReanalysis)
{
    gco_progress_globals.debug = 1;
    Model_block b;
    const Brep_model box = build_box_of_size(b, 10.0);
    EXPECT_EQ(fix_small_features(&b.block, 0.01), 0);
    const std::string text = progress_text();
    // Each of the four fix options is announced exactly once: an option that changes nothing gives
    // no cause to go round again.
    for (int opt = 1; opt <= 4; ++opt)
        EXPECT_EQ(count_in_text(text, id_text("INFO : Processing fix_opt=%d loop\n", opt)), 1) << text;
    EXPECT_EQ(count_in_text(text, "#AMSG00"), 0) << text;
    const Live live = live_topology(b);
    EXPECT_EQ(live.edges.size(), 12u);
    EXPECT_EQ(live.vertices.size(), 8u);
    EXPECT_EQ(entity_of<Gco_brep>(b, box.solid)->nfaces[0], 6);
}

TEST_F(Prepare, SliverFaceOfTheBoxIsRemoved)
{
    Model_block b;
    const Brep_model box = build_box_with_sliver(b);
    EXPECT_EQ(fix_small_features(&b.block, 0.01), 0);
    const std::string text = progress_text();
    EXPECT_NE(text.find(id_text("#AMSG00 Solid %d Sliver Face %d REMOVED\n", box.solid, box.faces[6])),
              std::string::npos)
        << text;
    // The seventh face of the fixture is the sliver. Once it is gone the six sides must close up
    // again, which the topology check below confirms.
    EXPECT_LT(b.data()[box.faces[6]].he_id, 0);
    EXPECT_EQ(entity_of<Gco_brep>(b, box.solid)->nfaces[0], 6);
    EXPECT_EQ(check_solid_topology(b.data(), box.solid), 0) << progress_text();
}

TEST_F(Prepare, SmallFeatureRemovalSkipsWhatIsNoSolid)
{
    Model_block b;
    const Brep_model box = build_box_of_size(b, 10.0);
    // A negative he_id marks the record as deleted. The block then holds no solid to work on,
    // which counts as success and writes no message.
    b.data()[box.solid].he_id = -999;
    EXPECT_EQ(fix_small_features(&b.block, 0.01), 0);
    EXPECT_EQ(progress_text(), "");
    EXPECT_EQ(fix_solid_small_features(&b.block, 0.01, box.faces[0]), -1);
    EXPECT_EQ(fix_small_features(nullptr, 0.01), -1);
}

TEST_F(Prepare, MeasurementsHoldingTooManyValuesSelectNothing)
{
    // Given by hand: a sliver width and a spike width list one value too
    // long; the fix options read them as absent and try nothing.
    Model_block b;
    const Brep_model box = build_box_of_size(b, 10.0);
    // The widths are zero, well below the tolerance of 0.01, so they would call for a repair if
    // they were read. That nothing happens shows that the number of values is tested before the
    // values are used.
    const double two[2] = {0.0, 0.0}, five[5] = {0, 0, 0, 0, 0};
    ASSERT_EQ(add_double_arr_attribute(b.data(), box.faces[0], 5025, "FACE_SLIVER_WIDTH", 2, two), 0);
    ASSERT_EQ(add_double_arr_attribute(b.data(), box.faces[1], 5026, "FACE_EDGE_EDGE_WIDTH", 5, five), 0);
    EXPECT_EQ(fix_solid_small_features(&b.block, 0.01, box.solid), 0);
    EXPECT_EQ(progress_text().find("#AMSG00"), std::string::npos) << progress_text();
    EXPECT_EQ(entity_of<Gco_brep>(b, box.solid)->nfaces[0], 6);
    EXPECT_EQ(live_topology(b).edges.size(), 12u);

    // A solid without faces goes through untouched.
    Model_block e;
    const int none = 0;
    // One shell with a face count of 0 and no face list at all: the loops over the faces must not
    // touch the null list.
    const int empty = e.add(GCO_OPEN_SOLID, create_bsolid(2400, 1, 1, &none, nullptr));
    fix_small_features(&e.block, 0.01);
    EXPECT_EQ(fix_solid_small_features(&e.block, 0.01, empty), 0);
    EXPECT_EQ(entity_of<Gco_brep>(e, empty)->nfaces[0], 0);
}

TEST_F(Prepare, SpikeOfAFaceIsMergedOrTrimmedAway)
{
    // A square whose outer loop runs out to a tip and straight back: back
    // to a second vertex on the same corner (the pair leaves the face), or
    // back along the longer side it came up on (that side is cut back).
    const struct {
        const char *name;
        std::vector<double> points;
        std::vector<int> loop;
        bool uv_curves;
        std::vector<int> gone;  // positions in the model's edge list
    } cases[] = {
        {"merge", {0, 0, 0, 10, 0, 0, 10, 10, 0, 12, 14, 0, 10, 10, 0, 0, 10, 0}, {0, 1, 2, 3, 4, 5}, false, {2, 3}},
        {"trim", {0, 0, 0, 10, 0, 0, 10, 14, 0, 10, 10, 0, 0, 10, 0}, {0, 1, 2, 3, 4}, true, {2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Model_block b;
        const Brep_model m = build_polyhedron(b, c.points, {{c.loop}}, GCO_OPEN_SOLID);
        const int face = m.faces[0];
        if (c.uv_curves) {
            ASSERT_EQ(generate_face_edge_data_by_sampling(b.data(), face), 0);
        }
        // Both cases write to the same progress text, so each looks just at what was added after
        // this length.
        const size_t before = progress_text().size();
        EXPECT_EQ(fix_small_features(&b.block, 0.01), 0);
        const std::string text = progress_text().substr(before);
        EXPECT_NE(text.find(id_text("#AMSG00 Face %d edge ", face)), std::string::npos) << text;
        EXPECT_NE(text.find(" has edge-edge width value 0.000000\n"), std::string::npos) << text;
        EXPECT_NE(text.find(id_text("#AMSG00 Solid %d Face %d Edge ", m.solid, face)), std::string::npos) << text;
        EXPECT_NE(text.find(" Edge Spike FIXED\n"), std::string::npos) << text;
        int position = -1;
        // The width that led to the repair must be gone from the face, or a later pass would take
        // the same spike for still present.
        EXPECT_NE(find_attribute(b.data(), face, 5026, &position), 0);
        const Gco_face *f = entity_of<Gco_face>(b, face);
        ASSERT_EQ(f->ndom, 1);
        EXPECT_EQ(f->nedges[0], 4);
        const Live live = live_topology(b);
        EXPECT_EQ(live.edges.size(), 4u);
        EXPECT_EQ(live.vertices.size(), 4u);
        for (int k : c.gone) EXPECT_LT(b.data()[m.edges[k]].he_id, 0) << k;
        // The side the spike ran up now ends at the corner (10, 10).
        const Gco_edge *side = entity_of<Gco_edge>(b, m.edges[1]);
        ASSERT_NE(side, nullptr);
        const Gco_vertex *corner = entity_of<Gco_vertex>(b, side->vertid[1]);
        EXPECT_NEAR(corner->org[0], 10.0, 1e-9);
        EXPECT_NEAR(corner->org[1], 10.0, 1e-9);
        double end[3], range[2];
        // The vertex alone does not prove the repair. The end of the edge's parameter range is
        // evaluated on its curve, so a curve that still ran on to y = 14 would be found out.
        ASSERT_EQ(get_edge_param_range(b.data(), m.edges[1], range), 0);
        ASSERT_EQ(eval_curve_points(b.data(), side->curvid, 1, &range[1], 0, end), 0);
        EXPECT_NEAR(end[1], 10.0, 1e-6);
        EXPECT_EQ(check_solid_topology(b.data(), m.solid), 0) << progress_text();
    }
}

TEST_F(Prepare, FigureEightBecomesTwoFacesAndATouchingHoleJoinsTheOuterLoop)
{
    // Two squares meeting at (5, 5), walked as one loop through two
    // vertices that lie on the same point.
    {
        Model_block b;
        // The corners 2 and 6 are both (5, 5). Cut there, the loop of eight edges falls into two
        // of four, and the two vertices become one, which leaves 7 of 8.
        const Brep_model m = build_polyhedron(b, {0, 0, 0, 5, 0, 0, 5, 5, 0, 10, 5, 0, 10, 10, 0, 5, 10, 0, 5, 5, 0, 0, 5, 0},
                                              {{{0, 1, 2, 3, 4, 5, 6, 7}}}, GCO_OPEN_SOLID);
        const int face = m.faces[0];
        const int records = b.block.num_ents;
        EXPECT_EQ(fix_small_features(&b.block, 0.01), 0);
        const std::string text = progress_text();
        EXPECT_NE(text.find(id_text("#AMSG00 Face %d has self intersect at 5.000000, 5.000000, 0.000000\n", face)),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(id_text("#AMSG00 Solid %d Face %d fixed at 5.000000, 5.000000, 0.000000\n", m.solid, face)),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(id_text("#AMSG00 Solid %d Pinched Face %d FIXED\n", m.solid, face)), std::string::npos);
        const Gco_brep *solid = entity_of<Gco_brep>(b, m.solid);
        ASSERT_EQ(solid->nfaces[0], 2);
        EXPECT_EQ(solid->faceid[0], face);
        const int added = solid->faceid[1];
        // The second square needs a face record and a surface record of its own, as faces do not
        // share a surface here; the edges are handed over and not copied.
        EXPECT_EQ(b.block.num_ents, records + 2);
        for (int id : {face, added}) {
            const Gco_face *f = entity_of<Gco_face>(b, id);
            ASSERT_EQ(f->ndom, 1);
            EXPECT_EQ(f->nedges[0], 4);
            EXPECT_EQ(f->solid, m.solid);
            // Edges that went to the new face must name it as their face. The test does not fix
            // which square keeps the old face id, so both are checked alike.
            for (int s = 0; s < 4; ++s) EXPECT_EQ(entity_of<Gco_edge>(b, f->edgeptr[s])->faceid[0], id);
        }
        EXPECT_NE(entity_of<Gco_face>(b, added)->surfid, entity_of<Gco_face>(b, face)->surfid);
        EXPECT_EQ(live_topology(b).vertices.size(), 7u);
        EXPECT_EQ(check_solid_topology(b.data(), m.solid), 0) << progress_text();
    }
    // A hole whose corner lies on the outer loop's left side: that side is
    // split there and the two loops become one.
    {
        Model_block b;
        // The hole touches the left side at (0, 5). Splitting that side gives the outer loop five
        // edges, and with the hole's four the joined loop has 9. The hole's corner serves as the
        // vertex of the split, so the number of vertices stays 8.
        const Brep_model m = build_polyhedron(b, {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 0, 5, 0, 5, 8, 0, 8, 5, 0, 5, 2, 0},
                                              {{{0, 1, 2, 3}, {4, 5, 6, 7}}}, GCO_OPEN_SOLID);
        EXPECT_EQ(fix_small_features(&b.block, 0.01), 0);
        EXPECT_NE(progress_text().find(id_text("#AMSG00 Solid %d Face %d fixed at 0.000000, 5.000000, 0.000000\n",
                                               m.solid, m.faces[0])),
                  std::string::npos)
            << progress_text();
        EXPECT_EQ(entity_of<Gco_brep>(b, m.solid)->nfaces[0], 1);
        const Gco_face *f = entity_of<Gco_face>(b, m.faces[0]);
        ASSERT_EQ(f->ndom, 1);
        EXPECT_EQ(f->nedges[0], 9);
        const Live live = live_topology(b);
        EXPECT_EQ(live.edges.size(), 9u);
        EXPECT_EQ(live.vertices.size(), 8u);
        EXPECT_EQ(check_solid_topology(b.data(), m.solid), 0) << progress_text();
    }
}

TEST_F(Prepare, OverfullSelfIntersectionIsNeverRepaired)
{
    Model_block b;
    const Brep_model box = build_box_of_size(b, 10.0);
    const int face = box.faces[0];
    // Six values are more than the repair accepts for this attribute, so it is read as absent: the
    // call succeeds and reports no intersection.
    const double values[6] = {1, 2, 5, 5, 0, 0};
    ASSERT_EQ(add_double_arr_attribute(b.data(), face, 5030, "FACE_SELF_INTERSECT", 6, values), 0);
    EXPECT_EQ(fix_face_pinch_points(&b.block, face, 0.01), 0);
    EXPECT_EQ(progress_text().find("has self intersect"), std::string::npos) << progress_text();
    const Gco_face *f = entity_of<Gco_face>(b, face);
    EXPECT_EQ(f->nedges[0], 4);
    // The box has no uv curves at first, and still having none shows that the repair was not even
    // begun on this face.
    for (int s = 0; s < 4; ++s) EXPECT_EQ(f->edgecurve[s], nullptr);
    EXPECT_EQ(entity_of<Gco_brep>(b, box.solid)->nfaces[0], 6);
    // A face outside its solid's face list is refused.
    entity_of<Gco_face>(b, face)->solid = box.faces[1];
    EXPECT_EQ(fix_face_pinch_points(&b.block, face, 0.01), -1);
}

TEST_F(Prepare, SolidWhoseLastFaceGoesIsLeftAsAnEmptyOpenSolid)
{
    // A face that is nothing but a spike: out from (0, 0) to (5, 1) and
    // straight back along a second edge.
    Model_block b;
    std::vector<double> points = {0, 0, 0, 5, 1, 0};
    const int o = add_vertex(b, &points[0]), t = add_vertex(b, &points[3]);
    // The two edges join the same two vertices in opposite directions, so the loop is closed and
    // soundly linked but encloses no area.
    const int out = add_edge(b, add_string_curve(b, {0, 0, 0, 5, 1, 0}), o, t);
    const int back = add_edge(b, add_string_curve(b, {5, 1, 0, 0, 0, 0}), t, o);
    const double y[3] = {0, 1, 0};
    const double x[3] = {1, 0, 0};
    const int face = add_face(b, add_plane_surface(b, &points[0], x, y), {{{out, 1}, {back, 1}}});
    const int solid = add_solid(b, {face});
    b.data()[solid].header->entity_type = GCO_OPEN_SOLID;

    // The analysis would take the face for a sliver first; the measurement
    // is given by hand so that the spike repair empties it.
    const double widths[2] = {0.0, 0.0};
    ASSERT_EQ(add_double_arr_attribute(b.data(), face, 5026, "FACE_EDGE_EDGE_WIDTH", 2, widths), 0);
    // The solid is handed over directly, so the work starts from the width put on the face above.
    // With both edges of the spike gone the face has no loop left and leaves the solid, and the
    // solid has no face left.
    EXPECT_EQ(fix_solid_small_features(&b.block, 0.01, solid), 0);
    EXPECT_NE(progress_text().find("#AMSG00 Removal of spike edge has led to removal of face\n"), std::string::npos)
        << progress_text();
    EXPECT_NE(progress_text().find("#AMSG00 Removal of small features has led to deletion of solid\n"),
              std::string::npos)
        << progress_text();
    const Gco_data &r = b.data()[solid];
    ASSERT_NE(r.entity, nullptr);
    EXPECT_EQ(r.header->entity_type, GCO_OPEN_SOLID);
    const Gco_brep *body = static_cast<const Gco_brep *>(r.entity);
    // The body keeps its single shell with a face count of 0, so code that reads nfaces[0] still
    // finds a valid entry. The edges and vertices of the spike are gone from the block.
    EXPECT_EQ(body->nshells, 1);
    EXPECT_EQ(body->nfaces[0], 0);
    EXPECT_EQ(body->complet, 1);
    const Live live = live_topology(b);
    EXPECT_TRUE(live.edges.empty());
    EXPECT_TRUE(live.vertices.empty());
}

TEST_F(Prepare, SpikeAlongASharedSideMovesToTheNeighbouringFace)
{
    // The left face runs up its shared right side past its corner to
    // (10, 14) and straight back down; the right face reaches (10, 14) too.
    Model_block b;
    const Brep_model m = build_polyhedron(
        b, {0, 0, 0, 10, 0, 0, 10, 14, 0, 10, 10, 0, 0, 10, 0, 20, 0, 0, 20, 14, 0},
        {{{0, 1, 2, 3, 4}}, {{1, 5, 6, 2}}}, GCO_OPEN_SOLID);
    for (int face : m.faces) ASSERT_EQ(generate_face_edge_data_by_sampling(b.data(), face), 0);
    const int left = m.faces[0], right = m.faces[1];
    const int side = m.edges[1], spike = m.edges[2];
    EXPECT_EQ(fix_small_features(&b.block, 0.01), 0);
    EXPECT_NE(progress_text().find(id_text("#AMSG00 Solid %d Face %d Edge %d Edge Spike FIXED\n", m.solid, left,
                                           spike)),
              std::string::npos)
        << progress_text();
    const Gco_face *l = entity_of<Gco_face>(b, left), *r = entity_of<Gco_face>(b, right);
    ASSERT_EQ(l->ndom, 1);
    EXPECT_EQ(l->nedges[0], 4);
    ASSERT_EQ(r->ndom, 1);
    // The right face had four sides. Its side from (10, 14) to (10, 0) now consists of the spike
    // edge down to (10, 10) and the shortened shared side below it, which makes five. The left
    // face drops from five to four.
    EXPECT_EQ(r->nedges[0], 5);
    // The spike edge now bounds the right face from (10, 14) down to (10, 10).
    const Gco_edge *s = entity_of<Gco_edge>(b, spike);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->nface, 1);
    EXPECT_EQ(s->faceid[0], right);
    // The shared side and the spike edge must end at the same vertex, the corner (10, 10), or the
    // right loop would not be closed there.
    EXPECT_EQ(entity_of<Gco_edge>(b, side)->vertid[1], s->vertid[1]);
    EXPECT_EQ(check_solid_topology(b.data(), m.solid), 0) << progress_text();
}

TEST_F(Prepare, HoleThatPinchesOffAnIslandGivesTheIslandAFace)
{
    // A square hole whose loop leaves its lower side at (5, 2), runs round
    // a triangle inside the hole and comes back to the same point.
    Model_block b;
    const Brep_model m = build_polyhedron(b,
                                          {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 2, 2, 0, 2, 8, 0, 8, 8, 0, 8, 2, 0,
                                           5, 2, 0, 6, 4, 0, 4, 4, 0, 5, 2, 0},
                                          {{{0, 1, 2, 3}, {4, 5, 6, 7, 8, 9, 10, 11}}}, GCO_OPEN_SOLID);
    const int face = m.faces[0];
    EXPECT_EQ(fix_small_features(&b.block, 0.01), 0);
    EXPECT_NE(progress_text().find(id_text("#AMSG00 Solid %d Pinched Face %d FIXED\n", m.solid, face)),
              std::string::npos)
        << progress_text();
    const Gco_brep *solid = entity_of<Gco_brep>(b, m.solid);
    ASSERT_EQ(solid->nfaces[0], 2);
    EXPECT_EQ(solid->faceid[0], face);
    const Gco_face *f = entity_of<Gco_face>(b, face), *island = entity_of<Gco_face>(b, solid->faceid[1]);
    ASSERT_EQ(f->ndom, 2);
    EXPECT_EQ(f->nedges[0], 4);
    // Of the loop's eight edges three go to the island. Five stay with the hole, because its lower
    // side remains divided at (5, 2). The two vertices at that point become one, which leaves 11
    // of 12.
    EXPECT_EQ(f->nedges[1], 5);
    ASSERT_EQ(island->ndom, 1);
    EXPECT_EQ(island->nedges[0], 3);
    EXPECT_EQ(live_topology(b).vertices.size(), 11u);
    EXPECT_EQ(check_solid_topology(b.data(), m.solid), 0) << progress_text();
}

}  // namespace
