// The consistency check of solids built from primitives: a sound body
// passes in silence, and each kind of damage gives its line and -1.
#include "brep/primitives/primitives.h"

#include "brep/solid_checks.h"
#include "gco/topology.h"
#include "geometry/bspline.h"
#include "geometry/curves.h"
#include "tests/support/brep_builders.h"
#include "tests/support/primitive_builders.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// The constructor takes one slot before a test adds anything, so the entities a test adds later do
// not occupy it.
struct Primitive_block : Test_block {
    Primitive_block() { add_slot(); }
};

// The cast is unchecked, so the caller must know what kind of entity the id holds. The pointer
// leads into the block itself: a test that writes through it changes the model which the check or
// the builder reads next.
template <typename T> T *primitive_entity(Test_block &b, int id) { return static_cast<T *>(b.data()[id].entity); }

// The entity array a builder hands out, freed at the end of the test.
struct Built_solid {
    // Null and 0 are the values the refusal tests look for after a failed build, so both must be
    // set before the builder runs.
    Gco_data *data = nullptr;
    int count = 0;
    Built_solid() = default;
    // The destructor frees the array, so a copy would free the same records a second time.
    Built_solid(const Built_solid &) = delete;
    Built_solid &operator=(const Built_solid &) = delete;
    ~Built_solid()
    {
        // The free routine takes a block, so a local one is wrapped around the array. As this sits
        // in a destructor it also runs when a failed ASSERT leaves the test early.
        GCO_block_struct block{data, count, count, 1};
        free_gco_block(&block);
    }
    // A record without a header gives -1 instead of a read through null. The id itself is not
    // range-checked, so a test has to assert the record count before it relies on fixed positions.
    int type(int id) const { return data[id].header ? data[id].header->entity_type : -1; }
    template <typename T> T *at(int id) const { return static_cast<T *>(data[id].entity); }
};

const double XY_FRAME[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};

const double ORIGIN[3] = {0, 0, 0}, X_DIR[3] = {1, 0, 0}, Y_DIR[3] = {0, 1, 0};

// Every builder's result must pass both checks of a finished solid silently.
void expect_sound_solid(Built_solid &s, const std::function<std::string()> &progress)
{
    // The solid is looked up as record 0 of the result, which is where the tests below find it for
    // each builder.
    EXPECT_EQ(check_brep_solid(s.data, 0), 0) << progress();
    // A zero return is not enough: the log must be empty too. The log is that of the whole test,
    // so this helper cannot be used after a step that was meant to write an error line.
    EXPECT_EQ(progress(), "");
    EXPECT_EQ(check_solid_topology(s.data, 0), 0) << progress();
}

class BrepCheck : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("check.txt", false);
        // A fresh box for each test keeps the damage one test does out of the others.
        m = build_box_of_size(b, 10.0);
    }
    Primitive_block b;
    Brep_model m;
};

TEST_F(BrepCheck, SoundBodiesPassSilently)
{
    EXPECT_EQ(check_brep_solid(b.data(), m.solid), 0);
    Primitive_block c;
    const Brep_model cyl = build_cylinder(c);
    EXPECT_EQ(check_brep_solid(c.data(), cyl.solid), 0);
    EXPECT_EQ(progress_text(), "");
}

TEST_F(BrepCheck, FaceInsteadOfSolidIsRefused)
{
    const int face = m.faces[0];
    // The id is a valid entity of the model, just of the wrong kind, so the check has to look at
    // the type and not merely at whether the slot is filled.
    EXPECT_EQ(check_brep_solid(b.data(), face), -1);
    EXPECT_NE(progress_text().find("Error - entity " + std::to_string(face) + " is not a brep solid\n"),
              std::string::npos)
        << progress_text();
}

TEST_F(BrepCheck, VertexOffItsEdgesIsMeasured)
{
    const int vertex = m.vertices[0];
    // Only the vertex moves; its edges and their curves stay. The log prints six decimals, so the
    // shift of 0.001 must come back as 0.001000, both in the vertex's own line and as the maximum.
    primitive_entity<Gco_vertex>(b, vertex)->org[0] += 0.001;
    EXPECT_EQ(check_brep_solid(b.data(), m.solid), -1);
    const std::string text = progress_text();
    EXPECT_NE(text.find("(id " + std::to_string(vertex) + ") not on curve 0.001000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Maximum distance error found was 0.001000\n"), std::string::npos) << text;
    // The summary line names the face by its position in the solid and then by its id; only the
    // position is pinned here.
    EXPECT_NE(text.find("Error - solid " + std::to_string(m.solid) + " face 0 (id "), std::string::npos) << text;
}

TEST_F(BrepCheck, NegatedFaceSenseBreaksEdgeUsage)
{
    // In a sound solid the two uses of an edge run in opposite senses and cancel, +1 and -1.
    // Negating one face flips its uses, so for an edge of that face the sum becomes 2 or -2.
    primitive_entity<Gco_face>(b, m.faces[0])->dirn *= -1;
    EXPECT_EQ(check_brep_solid(b.data(), m.solid), -1);
    const std::string text = progress_text();
    // Which sign comes out depends on the sense the flipped face had along the edge, so either one
    // is accepted.
    EXPECT_TRUE(text.find("- usage incorrect 2\n") != std::string::npos ||
                text.find("- usage incorrect -2\n") != std::string::npos)
        << text;
    // Only a sense was changed and no geometry, so no distance fault may appear beside the usage
    // fault.
    EXPECT_EQ(text.find("not on"), std::string::npos) << text;
}

TEST_F(BrepCheck, BrokenLinksAreReportedWithoutReadingMissingData)
{
    // An edge slot pointing at a vertex, a vertex of another solid and an
    // emptied face record: each is a fault line, none is dereferenced.
    Gco_face *face = primitive_entity<Gco_face>(b, m.faces[1]);
    // The edge is taken from slot 0, while the damage below goes into slot 1, so the vertex
    // reached through this edge is still found by the check.
    const int edge = face->edgeptr[0];
    primitive_entity<Gco_vertex>(b, primitive_entity<Gco_edge>(b, edge)->vertid[1])->solid = 999;
    face->edgeptr[1] = m.vertices[0];
    // The pointer is kept because the record is emptied only for the duration of the check. It
    // goes back before the block is torn down, so the face is not lost to its owner.
    void *const emptied = b.data()[m.faces[2]].entity;
    b.data()[m.faces[2]].entity = nullptr;
    EXPECT_EQ(check_brep_solid(b.data(), m.solid), -1);
    b.data()[m.faces[2]].entity = emptied;
    const std::string text = progress_text();
    EXPECT_NE(text.find("is not a face\n"), std::string::npos) << text;
    EXPECT_NE(text.find("is not a edge\n"), std::string::npos) << text;
    EXPECT_NE(text.find("does not link to solid\n"), std::string::npos) << text;
}

// ---- linear sweeps --------------------------------------------------------------------------------

class PrimitiveSolids : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("primitives.txt", false);
    }
    std::function<std::string()> progress()
    {
        // A function is handed out, not the text, so that the log is read at the moment of the
        // comparison and includes what the check has just written. It captures the fixture and
        // must not outlive the test.
        return [this] { return progress_text(); };
    }
    Primitive_block b;
};

TEST_F(PrimitiveSolids, RectangleSweptBetweenOffsets)
{
    // A 4 by 2 rectangle in the plane z = 0, swept up to z = 10.
    const int prism = add_prism(b, {add_polygon(b, {0, 0, 4, 0, 4, 2, 0, 2})}, 10.0);
    Built_solid s;
    ASSERT_EQ(plswp_to_brep(b.data()[prism], b.data(), &s.data, &s.count), 0) << progress_text();
    // With n contour segments the result holds 10n + 5 records: the solid, 2 caps with their
    // planes (4), n sides with their surfaces (2n), 3n edges, 3n curves and 2n vertices. For n = 4
    // that is 1 + 4 + 8 + 12 + 12 + 8 = 45. The index formulas below walk through these groups in
    // this order.
    ASSERT_EQ(s.count, 45);
    const int n = 4;
    EXPECT_EQ(s.type(0), GCO_BSOLID);
    EXPECT_EQ(s.data[0].header->usage, 'n');
    EXPECT_EQ(s.data[0].header->layer_number, 7);
    EXPECT_EQ(s.data[5].header->usage, 'g');
    const Gco_brep *solid = s.at<Gco_brep>(0);
    EXPECT_EQ(solid->complet, 0);
    ASSERT_EQ(solid->nshells, 1);
    ASSERT_EQ(solid->nfaces[0], 6);
    // Each surface comes directly before its face, so the faces have the even ids 2, 4, ... 12.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(solid->faceid[k], 2 * k + 2);
    EXPECT_EQ(s.type(1), GCO_PLANE);
    EXPECT_EQ(s.type(3), GCO_PLANE);
    // The two caps close opposite ends of the sweep and so carry opposite senses.
    EXPECT_EQ(s.at<Gco_face>(2)->dirn, -1);
    EXPECT_EQ(s.at<Gco_face>(4)->dirn, 1);
    for (int l = 0; l < n; ++l) {
        EXPECT_EQ(s.type(2 * l + 5), GCO_TCYLINDER);
        EXPECT_EQ(s.type(2 * l + 6), GCO_FACE);
        EXPECT_EQ(s.type(2 * n + 5 + l), GCO_EDGE);
        EXPECT_EQ(s.type(5 * n + 5 + l), GCO_PCURVE);
        EXPECT_EQ(s.type(6 * n + 5 + l), GCO_PCURVE);
        EXPECT_EQ(s.type(7 * n + 5 + l), GCO_STRING);
        // The last 2n records are the vertices, first the n of the bottom contour and then the n
        // of the top one, so vertex l and vertex l + n stand one above the other.
        const Gco_vertex *below = s.at<Gco_vertex>(8 * n + 5 + l), *above = s.at<Gco_vertex>(9 * n + 5 + l);
        EXPECT_EQ(above->org[0], below->org[0]);
        EXPECT_EQ(above->org[1], below->org[1]);
        EXPECT_NEAR(above->org[2] - below->org[2], 10.0, 1e-12);
        EXPECT_EQ(below->org[2], 0.0);
    }
    // The second corner of the rectangle is the bottom vertex of segment 1.
    EXPECT_EQ(s.at<Gco_vertex>(8 * n + 6)->org[0], 4.0);
    expect_sound_solid(s, progress());
}

TEST_F(PrimitiveSolids, SweepOfContourWithHoleHasTwoLoopsPerCap)
{
    const std::vector<int> outer = add_polygon(b, {0, 0, 10, 0, 10, 10, 0, 10});
    // The hole runs clockwise, against the counter-clockwise outer contour.
    const std::vector<int> hole = add_polygon(b, {3, 3, 3, 6, 6, 6, 6, 3});
    const int prism = add_prism(b, {outer, hole}, 10.0);
    Built_solid s;
    ASSERT_EQ(plswp_to_brep(b.data()[prism], b.data(), &s.data, &s.count), 0) << progress_text();
    // Two contours of 4 segments give n = 8, and 10 * 8 + 5 = 85.
    ASSERT_EQ(s.count, 85);
    for (int cap : {2, 4}) {
        ASSERT_EQ(s.at<Gco_face>(cap)->ndom, 2);
        EXPECT_EQ(s.at<Gco_face>(cap)->nedges[0], 4);
        EXPECT_EQ(s.at<Gco_face>(cap)->nedges[1], 4);
    }
    // The side edge after each loop's last segment closes back on its first.
    const int n = 8;
    // Segment 3 ends the outer loop. Its face is record 12, and its second edge must be the side
    // edge of segment 0, record 37. Running on to the next segment would give record 41, which
    // belongs to the hole; that one closes segment 7 instead.
    EXPECT_EQ(s.at<Gco_face>(2 * 3 + 6)->edgeptr[1], 4 * n + 5 + 0);
    EXPECT_EQ(s.at<Gco_face>(2 * 7 + 6)->edgeptr[1], 4 * n + 5 + 4);
    expect_sound_solid(s, progress());
}

TEST_F(PrimitiveSolids, SweepAgainstContourNormalTurnsToPlanes)
{
    // The limit of -10 sends the sweep below the contour plane, against the contour's normal.
    const int prism = add_prism(b, {add_polygon(b, {0, 0, 4, 0, 4, 2, 0, 2})}, -10.0);
    Built_solid s;
    ASSERT_EQ(plswp_to_brep(b.data()[prism], b.data(), &s.data, &s.count), 0) << progress_text();
    // The sweep record is read after the build. By then it holds the limits in rising order, -10
    // in the first plane and 0 in the second, with the flag at 0.
    const Gco_plswp *sweep = static_cast<Gco_plswp *>(primitive_entity<Gco_psol>(b, prism)->data);
    EXPECT_EQ(sweep->sweep_flag, 0);
    EXPECT_EQ(sweep->axes1[2], -10.0);
    EXPECT_EQ(sweep->axes2[2], 0.0);
    // The sides come out as GCO_PSURFACE here, not as the GCO_TCYLINDER of the upward sweep, while
    // the record positions stay the same.
    for (int l = 0; l < 4; ++l) EXPECT_EQ(s.type(2 * l + 5), GCO_PSURFACE);
    // Record 37 is the first bottom vertex, and the bottom is now the lower limit, not the contour
    // plane.
    EXPECT_EQ(s.at<Gco_vertex>(8 * 4 + 5)->org[2], -10.0);
    expect_sound_solid(s, progress());
}

TEST_F(PrimitiveSolids, SweepInItsLimitPlanesIsRefused)
{
    const int prism = add_prism(b, {add_polygon(b, {0, 0, 4, 0, 4, 2, 0, 2})}, 10.0);
    Gco_plswp *sweep = static_cast<Gco_plswp *>(primitive_entity<Gco_psol>(b, prism)->data);
    // Turning the direction from z to x lays it inside the limit planes, so the sweep would never
    // reach from one to the other.
    sweep->direction[0] = 1.0;
    sweep->direction[2] = 0.0;
    Built_solid s;
    EXPECT_EQ(plswp_to_brep(b.data()[prism], b.data(), &s.data, &s.count), -1);
    // A refused build must leave the caller's array null and its count 0, so there is nothing
    // half-built to free.
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.count, 0);
    EXPECT_NE(progress_text().find("Error in linear sweep - sweep vector is parallel to plane\n"), std::string::npos)
        << progress_text();
}

// ---- pipes along lines and arcs ----------------------------------------------------------------------

TEST_F(PrimitiveSolids, PipeAlongLineHasHalfCylindersAndRoundCaps)
{
    const int pipe = add_pipe(b, {add_string_curve(b, {0, 0, 0, 10, 0, 0})}, 1.0);
    Built_solid s;
    ASSERT_EQ(ppipe_to_brep(b.data()[pipe], b.data(), &s.data, &s.count), 0) << progress_text();
    // One span of a solid pipe gives the solid, 2 planes with 2 caps, 2 half surfaces with their
    // faces, 6 edges, 6 curves and 4 vertices: 1 + 4 + 4 + 6 + 6 + 4 = 25. The edges are 2 seams
    // and 2 half circles at each end.
    ASSERT_EQ(s.count, 25);
    EXPECT_EQ(s.data[0].he_id, b.data()[pipe].he_id);
    const int types[] = {GCO_BSOLID, GCO_PLANE, GCO_FACE, GCO_SREVOLUTION, GCO_FACE, GCO_SREVOLUTION, GCO_FACE,
                         GCO_PLANE, GCO_FACE};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(s.type(k), types[k]) << k;
    for (int e = 9; e < 15; ++e) EXPECT_EQ(s.type(e), GCO_EDGE);
    for (int v = 21; v < 25; ++v) EXPECT_EQ(s.type(v), GCO_VERTEX);
    // The frame across +x: u = -z, v = +y. The seam at angle 0 is the line
    // moved by u; the vertices sit at P + u and P - u at both ends.
    ASSERT_EQ(s.type(9 + 2 + 6), GCO_STRING);
    const double *seam = s.at<Gco_string>(17)->sections[0].points;
    // The centre line from (0, 0, 0) to (10, 0, 0) moved by u = (0, 0, -1), the radius being 1.
    const double expected_seam[6] = {0, 0, -1, 10, 0, -1};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(seam[k], expected_seam[k], 1e-12);
    const double corners[4][3] = {{0, 0, -1}, {0, 0, 1}, {10, 0, -1}, {10, 0, 1}};
    for (int v = 0; v < 4; ++v)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(s.at<Gco_vertex>(21 + v)->org[k], corners[v][k], 1e-12);
    // Caps: one loop of two half circles of radius 1, senses -1 and +1.
    for (int cap : {2, 8}) {
        const Gco_face *face = s.at<Gco_face>(cap);
        EXPECT_EQ(face->dirn, cap == 2 ? -1 : 1);
        ASSERT_EQ(face->ndom, 1);
        // The first half circle starts at angle 0, where the first coordinate is 1, and the second
        // at angle pi, where it is -1, so each begins where the other ends and the loop closes.
        EXPECT_NEAR(face->edgecurve[0]->points[0], 1.0, 1e-12);
        EXPECT_NEAR(face->edgecurve[1]->points[0], -1.0, 1e-12);
    }
    EXPECT_EQ(s.at<Gco_face>(4)->dirn, -1);
    expect_sound_solid(s, progress());
}

TEST_F(PrimitiveSolids, HollowPipeHasInnerLoopsReversed)
{
    const int pipe = add_pipe(b, {add_string_curve(b, {0, 0, 0, 10, 0, 0})}, 1.0, 0.5);
    Built_solid s;
    ASSERT_EQ(ppipe_to_brep(b.data()[pipe], b.data(), &s.data, &s.count), 0) << progress_text();
    // The bore repeats what the outer wall adds: 4 records for its two half faces, 6 edges, 6
    // curves and 4 vertices, so 25 + 20 = 45.
    ASSERT_EQ(s.count, 45);
    // The two inner half faces and their surfaces push the closing cap from record 8 to record 12.
    for (int cap : {2, 12}) {
        const Gco_face *face = s.at<Gco_face>(cap);
        ASSERT_EQ(face->ndom, 2);
        // The sense list runs on across the loops: entries 0 and 1 belong to the outer circle, 2
        // and 3 to the inner one, which is traversed the other way round.
        EXPECT_EQ(face->direction[0], 1);
        EXPECT_EQ(face->direction[2], -1);
        EXPECT_EQ(face->direction[3], -1);
        // The inner loop's first uv curve runs back from angle pi to 0.
        EXPECT_NEAR(face->edgecurve[2]->points[0], -0.5, 1e-12);
    }
    EXPECT_EQ(s.at<Gco_face>(4)->dirn, -1);
    // The inner wall faces the bore, so its sense is opposite to that of the outer wall.
    EXPECT_EQ(s.at<Gco_face>(8)->dirn, 1);
    expect_sound_solid(s, progress());
}

TEST_F(PrimitiveSolids, PipeAlongArcsTurnsSectionAboutTheirAxis)
{
    // A quarter turn of radius 10 about the origin. An arc is one span just as a line is, so the
    // record count equals that of the straight hollow pipe.
    const int quarter = add_pipe(b, {add_arc_curve(b, ORIGIN, X_DIR, Y_DIR, 10.0, 0.0, M_PI / 2)}, 1.0, 0.5);
    Built_solid s;
    ASSERT_EQ(ppipe_to_brep(b.data()[quarter], b.data(), &s.data, &s.count), 0) << progress_text();
    ASSERT_EQ(s.count, 45);
    EXPECT_EQ(s.type(3), GCO_SREVOLUTION);
    // Along this arc the senses of the outer and inner wall are the reverse of those along the
    // straight line.
    EXPECT_EQ(s.at<Gco_face>(4)->dirn, 1);
    EXPECT_EQ(s.at<Gco_face>(8)->dirn, -1);
    expect_sound_solid(s, progress());

    // Two half circles closing a full circle: a ring without caps.
    const int ring = add_pipe(b,
                              {add_arc_curve(b, ORIGIN, X_DIR, Y_DIR, 10.0, 0.0, M_PI),
                               add_arc_curve(b, ORIGIN, X_DIR, Y_DIR, 10.0, M_PI, 2 * M_PI)},
                              1.0);
    Built_solid r;
    ASSERT_EQ(ppipe_to_brep(b.data()[ring], b.data(), &r.data, &r.count), 0) << progress_text();
    // The two arcs share both of their end sections, so there are 2 sections and not 3. That gives
    // 4 vertices, 8 edges (4 seams, 4 half circles), 8 curves, 4 faces with 4 surfaces and the
    // solid: 4 + 8 + 8 + 8 + 1 = 29. As on any torus, vertices - edges + faces = 4 - 8 + 4 = 0.
    ASSERT_EQ(r.count, 29);
    const Gco_brep *solid = r.at<Gco_brep>(0);
    ASSERT_EQ(solid->nshells, 1);
    ASSERT_EQ(solid->nfaces[0], 4);
    int planes = 0, vertices = 0, edges = 0;
    for (int k = 0; k < r.count; ++k) {
        planes += r.type(k) == GCO_PLANE;
        vertices += r.type(k) == GCO_VERTEX;
        edges += r.type(k) == GCO_EDGE;
    }
    EXPECT_EQ(planes, 0);
    EXPECT_EQ(vertices, 4);
    EXPECT_EQ(edges, 8);
    expect_sound_solid(r, progress());
}

// A centre line of arcs becomes a ring only when its last arc ends where its
// first starts, whatever the angles of each arc in its own frame.
TEST_F(PrimitiveSolids, PipeBecomesARingOnlyWhenItsCentreLineCloses)
{
    // In this mirrored frame the arc from pi to 2 pi starts at (-10, 0, 0), where the first arc
    // ends, and finishes at (-30, 0, 0), far from the start at (10, 0, 0). Its angles are those of
    // the closed ring above, so comparing angles alone would take the S for a ring.
    const double far_centre[3] = {-20, 0, 0}, minus_x[3] = {-1, 0, 0};
    const double third = 2 * M_PI / 3;
    struct Case {
        const char *what;
        std::vector<int> arcs;
        bool ring;
    } cases[] = {
        {"an open S of two half circles",
         {add_arc_curve(b, ORIGIN, X_DIR, Y_DIR, 10.0, 0.0, M_PI),
          add_arc_curve(b, far_centre, minus_x, Y_DIR, 10.0, M_PI, 2 * M_PI)},
         false},
        {"three arcs of a third closing a circle",
         {add_arc_curve(b, ORIGIN, X_DIR, Y_DIR, 10.0, 0.0, third),
          add_arc_curve(b, ORIGIN, X_DIR, Y_DIR, 10.0, third, 2 * third),
          add_arc_curve(b, ORIGIN, X_DIR, Y_DIR, 10.0, 2 * third, 2 * M_PI)},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int pipe = add_pipe(b, c.arcs, 1.0);
        Built_solid s;
        ASSERT_EQ(ppipe_to_brep(b.data()[pipe], b.data(), &s.data, &s.count), 0) << progress_text();
        // Two half faces for each arc. Only an open pipe has the two end caps, and with them the
        // only planes of the solid.
        const int lateral = 2 * static_cast<int>(c.arcs.size());
        EXPECT_EQ(s.at<Gco_brep>(0)->nfaces[0], c.ring ? lateral : lateral + 2);
        int planes = 0;
        for (int k = 0; k < s.count; ++k) planes += s.type(k) == GCO_PLANE;
        EXPECT_EQ(planes, c.ring ? 0 : 2);
        expect_sound_solid(s, progress());
    }
}

// ---- pipes along free-form centre lines --------------------------------------------------------------

TEST_F(PrimitiveSolids, StraightCubicPipeHasFourPositionsOnItsSeam)
{
    // Control points at thirds of the length make the cubic x(t) = 10t, which is what the seam is
    // compared with below. The knot list leaves out one end value on each side: 4 points of degree
    // 3 have 6 stored knots, not 8.
    const int line = add_pcurve_curve(b, 3, {0, 0, 0, 10.0 / 3, 0, 0, 20.0 / 3, 0, 0, 10, 0, 0}, {0, 0, 0, 1, 1, 1});
    const int pipe = add_pipe(b, {line}, 1.0);
    Built_solid s;
    ASSERT_EQ(ppipe_to_brep(b.data()[pipe], b.data(), &s.data, &s.count), 0) << progress_text();
    // One span, so the layout is that of the pipe along a line: curves from record 15 and vertices
    // from 21.
    ASSERT_EQ(s.count, 25);
    EXPECT_EQ(s.type(3), GCO_PSURFACE);
    EXPECT_EQ(s.at<Gco_psurface>(3)->ncols, 4);
    EXPECT_EQ(s.at<Gco_psurface>(3)->nrows, 7);
    // Frame across +x: u = -z. The seam at angle 0 passes P + u at the
    // positions 0, 1/3, 2/3 and 1 and starts at its own origin.
    ASSERT_EQ(s.type(17), GCO_PCURVE);
    Gco_pcurve *seam = s.at<Gco_pcurve>(17);
    EXPECT_EQ(seam->points[0], 0.0);
    const double t[4] = {0, 1.0 / 3, 2.0 / 3, 1};
    double points[12];
    ASSERT_EQ(eval_pcurve_points(seam, 4, t, 0, points), 0);
    for (int m = 0; m < 4; ++m) {
        EXPECT_NEAR(points[3 * m], 10.0 * t[m], 1e-9);
        EXPECT_NEAR(points[3 * m + 1], 0.0, 1e-9);
        EXPECT_NEAR(points[3 * m + 2], -1.0, 1e-9);
    }
    expect_sound_solid(s, progress());
}

TEST_F(PrimitiveSolids, HollowPipeAlongCurvedSplineIsSound)
{
    // Six points of degree 3 with the inner knots 1 and 2 give three spans.
    const int curve = add_pcurve_curve(b, 3, {0, 0, 0, 10, 0, 0, 20, 10, 0, 30, 10, 5, 40, 0, 5, 50, 0, 0},
                                       {0, 0, 0, 1, 2, 3, 3, 3});
    const int pipe = add_pipe(b, {curve}, 1.0, 0.2);
    Built_solid s;
    ASSERT_EQ(ppipe_to_brep(b.data()[pipe], b.data(), &s.data, &s.count), 0) << progress_text();
    const int c = 3, R = 2;
    // With c spans and R radii there are 2cR half faces with their surfaces, (4c + 2)R edges and
    // as many curves, 5 records for the solid and the caps, and (2c + 2)R vertices. Here that is
    // 24 + 56 + 5 + 16 = 101; c = 1 and R = 1 give the 25 of the straight pipe.
    ASSERT_EQ(s.count, 4 * c * R + 2 * (4 * c + 2) * R + 5 + (2 * c + 2) * R);
    // The bent spans need more positions than a straight one (spaced for
    // the inner radius, which bends sharper).
    int most = 0;
    for (int j = 0; j < c; ++j) most = std::max<int>(most, s.at<Gco_psurface>(3 + 4 * j)->ncols);
    EXPECT_GT(most, 4);
    expect_sound_solid(s, progress());
}

TEST_F(PrimitiveSolids, PipeCentreLineWithConicIsRefused)
{
    const int arc = add_arc_curve(b, ORIGIN, X_DIR, Y_DIR, 10.0, 0.0, 1.0);
    const int p1 = add_pcurve_curve(b, 1, {0, 0, 0, 1, 0, 0}, {0, 1});
    const int p2 = add_pcurve_curve(b, 1, {1, 0, 0, 2, 0, 0}, {0, 1});
    const int line = add_string_curve(b, {0, 0, 0, 1, 0, 0});
    // In the first pipe the conic comes last, after two curves that can be split, so the refusal
    // happens with work already done.
    const int mixed = add_pipe(b, {p1, p2, arc}, 1.0), with_line = add_pipe(b, {line, arc}, 1.0);
    // The count of centre curves is 0 although an id pointer is passed, which makes a pipe without
    // a centre line.
    Gco_ppipe *empty = create_ppipe(GCO_CREATE_PSOL, nullptr, 0, &line, 1.0, nullptr, 0.0, nullptr, 0.0);
    const int without = add_psol(b, PSOL_PIPE, empty);
    Built_solid s;
    // The same result object serves all three refusals; that works because none of them leaves an
    // array behind for the next call to overwrite.
    EXPECT_EQ(ppipe_to_brep(b.data()[mixed], b.data(), &s.data, &s.count), -1);
    EXPECT_EQ(s.data, nullptr);
    EXPECT_NE(progress_text().find("Error - unsupported curve for split contour - type 2\n"), std::string::npos)
        << progress_text();
    // Lines of a mixed centre line become pcurves in the model first.
    EXPECT_EQ(ppipe_to_brep(b.data()[with_line], b.data(), &s.data, &s.count), -1);
    // The conversion stays in the model even though the build itself was refused.
    EXPECT_EQ(b.data()[line].header->entity_type, GCO_PCURVE);
    // No centre line at all.
    EXPECT_EQ(ppipe_to_brep(b.data()[without], b.data(), &s.data, &s.count), -1);
    EXPECT_EQ(s.data, nullptr);
}

// ---- revolved profiles --------------------------------------------------------------------------------

// Profiles lie in the xz plane and turn about the z axis.
const double XZ_FRAME[9] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
const double Z_DIR[3] = {0, 0, 1};

int count_type(const Built_solid &s, int type)
{
    int n = 0;
    for (int k = 0; k < s.count; ++k) n += s.type(k) == type;
    return n;
}

TEST_F(PrimitiveSolids, ClosedProfileTurnedByEachBuilder)
{
    struct Case {
        double sweep;
        int records, faces, vertices;
    };
    // With a = 4 curves a full turn is built from two halves: 2a faces, 2a vertices and 14a + 1 =
    // 57 records. A major sweep adds two end caps and a third copy of the profile: 17a + 5 = 73. A
    // minor one needs a single span: 10a + 5 = 45. A gap of 0.005 to the full circle still counts
    // as full, one of 0.02 does not, and exactly pi is still minor.
    const Case cases[] = {
        {2 * M_PI, 57, 8, 8},          {2 * M_PI - 0.005, 57, 8, 8}, {1.5 * M_PI, 73, 10, 12},
        {2 * M_PI - 0.02, 73, 10, 12}, {M_PI / 2, 45, 6, 8},         {M_PI, 45, 6, 8},
    };
    // A rectangle of four lines that stays 2 away from the axis. Every case turns the same
    // profile, so one build must leave it fit for the next.
    const std::vector<int> profile = add_xz_polyline(b, {2, 0, 4, 0, 4, 3, 2, 3}, true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sweep);
        const int revolve = add_revolve(b, profile, 1, 0.0, c.sweep);
        Built_solid s;
        ASSERT_EQ(prswp_to_brep(b.data()[revolve], b.data(), &s.data, &s.count), 0) << progress_text();
        ASSERT_EQ(s.count, c.records);
        EXPECT_EQ(s.at<Gco_brep>(0)->nfaces[0], c.faces);
        EXPECT_EQ(count_type(s, GCO_FACE), c.faces);
        EXPECT_EQ(count_type(s, GCO_VERTEX), c.vertices);
        EXPECT_EQ(s.data[0].he_id, b.data()[revolve].he_id);
        expect_sound_solid(s, progress());
    }
    // A full turn: the seam copy at 0 bounds both faces of its curve.
    const int full = add_revolve(b, profile, 1, 0.0, 2 * M_PI);
    Built_solid s;
    ASSERT_EQ(prswp_to_brep(b.data()[full], b.data(), &s.data, &s.count), 0);
    // The edges start after the solid and the 2a faces with their surfaces: 4 * 4 + 1 = 17.
    const int a = 4, E0 = 4 * a + 1;
    const Gco_edge *seam = s.at<Gco_edge>(E0);
    // The two faces swept by curve 0 are record 2 in the first half and record 2 + 2a = 10 in the
    // second. Comparing the sum, 12, leaves open which of them is stored first.
    EXPECT_EQ(seam->faceid[0] + seam->faceid[1], 2 + 2 * a + 2);
    EXPECT_EQ(s.type(E0 + 4 * a + a), GCO_CONIC);   // arc of P0 over the first half
    // A negative sweep is a minor one.
    const int negative = add_revolve(b, profile, 1, 0.0, -1.0);
    Built_solid n;
    ASSERT_EQ(prswp_to_brep(b.data()[negative], b.data(), &n.data, &n.count), 0);
    // A sweep of -1 gives the 10a + 5 records of any other minor sweep.
    EXPECT_EQ(n.count, 45);
}

// A major sweep from a start angle: the vertices of P0 = (2, 0, 0) stand at
// the start, the middle and the end angle of the sweep.
TEST_F(PrimitiveSolids, MajorSweepPlacesProfileAtStartMiddleAndEnd)
{
    const std::vector<int> profile = add_xz_polyline(b, {2, 0, 4, 0, 4, 3, 2, 3}, true);
    const double ts = 0.5, te = 0.5 + 1.5 * M_PI;
    const int revolve = add_revolve(b, profile, 1, ts, te);
    Built_solid s;
    ASSERT_EQ(prswp_to_brep(b.data()[revolve], b.data(), &s.data, &s.count), 0) << progress_text();
    const int a = 4;
    ASSERT_EQ(s.count, 17 * a + 5);
    // A major sweep is split at half its own angle, here at 0.5 + 0.75 pi, not at a fixed angle
    // such as pi.
    const double angles[3] = {ts, ts + (te - ts) / 2, te};
    for (int t = 0; t < 3; ++t) {
        SCOPED_TRACE(t);
        // The last 3a records are the vertices, a for each of the three positions, so the copies
        // of P0 are records 61, 65 and 69.
        const int v = s.count - 3 * a + t * a;
        ASSERT_EQ(s.type(v), GCO_VERTEX);
        const double *o = s.at<Gco_vertex>(v)->org;
        EXPECT_NEAR(o[0], 2 * std::cos(angles[t]), 1e-12);
        EXPECT_NEAR(o[1], 2 * std::sin(angles[t]), 1e-12);
        EXPECT_NEAR(o[2], 0.0, 1e-12);
    }
    expect_sound_solid(s, progress());
}

TEST_F(PrimitiveSolids, SemicircleTurnedFullyIsSphereWithPoles)
{
    const double down[3] = {0, 0, -1}, out[3] = {1, 0, 0};
    // With angle 0 pointing down and a quarter turn pointing out, the arc runs from (0, 0, -5)
    // through (5, 0, 0) to (0, 0, 5), so both of its ends lie on the axis.
    const int arc = add_arc_curve(b, ORIGIN, down, out, 5.0, 0.0, M_PI);
    const int revolve = add_revolve(b, {arc}, 0, 0.0, 2 * M_PI);
    Built_solid s;
    ASSERT_EQ(prswp_to_brep(b.data()[revolve], b.data(), &s.data, &s.count), 0) << progress_text();
    // The solid, 2 faces with their surfaces, 2 edges, 2 curves and 2 vertices make 11.
    ASSERT_EQ(s.count, 11);
    for (int face : {2, 4}) {
        const Gco_face *f = s.at<Gco_face>(face);
        ASSERT_EQ(f->nedges[0], 4);
        // At a pole the circle shrinks to a point. The loop keeps its four places, but those of
        // the poles hold 0 instead of an edge; record 0 is the solid, so it cannot be mistaken for
        // one.
        EXPECT_EQ(f->edgeptr[1], 0);
        EXPECT_EQ(f->edgeptr[3], 0);
    }
    EXPECT_EQ(count_type(s, GCO_VERTEX), 2);
    // Both copies of the arc, half a turn apart, end in this pole.
    EXPECT_EQ(s.at<Gco_vertex>(9)->ncurves, 2);
    EXPECT_NEAR(s.at<Gco_vertex>(9)->org[2], -5.0, 1e-12);
    expect_sound_solid(s, progress());
}

TEST_F(PrimitiveSolids, OpenProfileClosedByTheAxis)
{
    // An L from the axis out and up, its last point 1 off the axis.
    struct Case {
        double sweep;
        int records, faces;
    };
    const int a = 3, K = 1;
    // Here a counts the curves and K the ends off the axis. Such an end adds one disc to a full
    // turn, two sectors to a major sweep and one to a minor sweep, and both partial sweeps add two
    // end caps. That gives 46, 70 and 45 records with 7, 10 and 6 faces.
    const Case cases[] = {
        {2 * M_PI, 14 * a + 7 * K - 3, 2 * a + K},
        {1.5 * M_PI, 17 * a + 17 * K + 2, 2 * a + 2 * K + 2},
        {M_PI / 2, 10 * a + 10 * K + 5, a + K + 2},
    };
    // Three lines: the first point lies on the axis, the last one at x = 1, so only one end needs
    // a closing face.
    const std::vector<int> profile = add_xz_polyline(b, {0, 0, 3, 0, 3, 2, 1, 2}, false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sweep);
        const int revolve = add_revolve(b, profile, 0, 0.0, c.sweep);
        Built_solid s;
        ASSERT_EQ(prswp_to_brep(b.data()[revolve], b.data(), &s.data, &s.count), 0) << progress_text();
        ASSERT_EQ(s.count, c.records);
        EXPECT_EQ(count_type(s, GCO_FACE), c.faces);
        expect_sound_solid(s, progress());
    }
}

TEST_F(PrimitiveSolids, ProfileEndNearAxisIsSnappedFarOneGetsDiscOrSector)
{
    const std::vector<int> near_axis = add_xz_polyline(b, {0.2, 0, 3, 0, 3, 2, 0.2, 2}, false);
    const int revolve = add_revolve(b, near_axis, 0, 0.0, 2 * M_PI);
    Built_solid s;
    ASSERT_EQ(prswp_to_brep(b.data()[revolve], b.data(), &s.data, &s.count), 0) << progress_text();
    // This is the full-turn count with K = 0: both ends, 0.2 off, were taken as lying on the axis,
    // so no discs were added.
    EXPECT_EQ(s.count, 14 * 3 - 3);
    // The snap is written into the model's own curves: the first x of the first line and the
    // second x of the last line become exactly 0.
    EXPECT_EQ(primitive_entity<Gco_string>(b, near_axis[0])->sections[0].points[0], 0.0);
    EXPECT_EQ(primitive_entity<Gco_string>(b, near_axis[2])->sections[0].points[3], 0.0);
    expect_sound_solid(s, progress());

    // 0.3 off: a disc in a full turn, sectors with radial lines and a foot
    // vertex in a partial one; the sector's uv arc has spans of at most 60
    // degrees.
    const std::vector<int> off_axis = add_xz_polyline(b, {0.3, 0, 3, 0, 3, 2, 0.3, 2}, false);
    struct Case {
        double sweep;
        int arc_points;
    };
    // Each span of the uv arc adds two points to the first one: pi needs 3 spans and so 7 points,
    // 2.0 (about 115 degrees) needs 2 and so 5, and the small sweeps need 1 and so 3.
    const Case cases[] = {{M_PI, 7}, {2.0, 5}, {0.5, 3}, {0.05, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sweep);
        const int partial = add_revolve(b, off_axis, 0, 0.0, c.sweep);
        Built_solid p;
        ASSERT_EQ(prswp_to_brep(b.data()[partial], b.data(), &p.data, &p.count), 0) << progress_text();
        // A minor sweep with a = 3 and both ends off the axis, K = 2: 30 + 20 + 5 = 55.
        ASSERT_EQ(p.count, 10 * 3 + 10 * 2 + 5);
        // The sector of P0 comes first.
        ASSERT_EQ(p.type(1), GCO_PLANE);
        const Gco_face *sector = p.at<Gco_face>(2);
        // Two radial lines and, between them, the arc, which is why the uv curve looked at next is
        // number 1.
        ASSERT_EQ(sector->nedges[0], 3);
        EXPECT_EQ(sector->edgecurve[1]->npoints, c.arc_points);
        expect_sound_solid(p, progress());
    }
    const int full = add_revolve(b, off_axis, 0, 0.0, 2 * M_PI);
    Built_solid d;
    ASSERT_EQ(prswp_to_brep(b.data()[full], b.data(), &d.data, &d.count), 0) << progress_text();
    // Two discs add 7 records each to the 39 of the snapped profile, which makes 53.
    EXPECT_EQ(d.count, 14 * 3 + 14 - 3);
    // The rim of the disc is split into two half circles, as the full turn is built from two
    // halves.
    EXPECT_EQ(d.at<Gco_face>(2)->nedges[0], 2);
    expect_sound_solid(d, progress());
}

TEST_F(PrimitiveSolids, PcurveProfileArcGivesArcEdges)
{
    // A half disc profile: the line along x and a pcurve that is a circular
    // half arc within 0.001 back to its start.
    const double centre[3] = {3, 0, 0}, x_dir[3] = {1, 0, 0}, z_dir[3] = {0, 0, 1};
    Gco_conic *half = nullptr;
    {
        const int arc = add_arc_curve(b, centre, x_dir, z_dir, 1.0, 0.0, M_PI);
        Gco_pcurve *pc = nullptr;
        ASSERT_EQ(conic_to_pcurve(primitive_entity<Gco_conic>(b, arc), &pc), 0);
        // The record is turned from a conic into a pcurve in place, so its id stays valid. The old
        // entity goes first, and the header's type has to change along with the pointer, or the
        // record would be read as the wrong kind.
        free_conic(reinterpret_cast<Gco_conic **>(&b.data()[arc].entity));
        b.data()[arc].entity = pc;
        b.data()[arc].header->entity_type = GCO_PCURVE;
        // The line runs from (2, 0, 0) to (4, 0, 0), where the arc starts; the arc ends at (2, 0,
        // 0), which closes the half disc.
        const int line = add_string_curve(b, {2, 0, 0, 4, 0, 0});
        const int minor = add_revolve(b, {line, arc}, 1, 0.0, M_PI / 2);
        Built_solid s;
        ASSERT_EQ(prswp_to_brep(b.data()[minor], b.data(), &s.data, &s.count), 0) << progress_text();
        // For a minor sweep of a = 2 curves the edges start at record 9 after the solid and 4
        // faces with their surfaces, and 6 edges follow. The curves then come as start copies (15,
        // 16), arcs (17, 18) and end copies (19, 20); the pcurve is the second curve, hence
        // records 16 and 20.
        const int a = 2, E0 = 2 * (a + 2) + 1, NE = 3 * a;
        EXPECT_EQ(s.type(E0 + NE + 1), GCO_CONIC);            // copy of the arc at the start
        EXPECT_EQ(s.type(E0 + NE + 2 * a + 1), GCO_CONIC);    // and at the end
        expect_sound_solid(s, progress());
        // A closed major sweep keeps its last copy a pcurve.
        const int major = add_revolve(b, {line, arc}, 1, 0.0, 1.5 * M_PI);
        Built_solid m;
        ASSERT_EQ(prswp_to_brep(b.data()[major], b.data(), &m.data, &m.count), 0) << progress_text();
        // A major sweep has 6 faces and 10 edges, so the curves start at record 23. Start, middle
        // and end copies alternate with the arcs; the arc's start copy is record 24 and its end
        // copy record 32.
        const int F = 2 * a + 2, E = 2 * F + 1, N5 = 5 * a;
        EXPECT_EQ(m.type(E + N5 + 1), GCO_CONIC);
        EXPECT_EQ(m.type(E + N5 + 4 * a + 1), GCO_PCURVE);
        expect_sound_solid(m, progress());
    }
    (void)half;
}

TEST_F(PrimitiveSolids, RevolveOfBadProfileIsRefused)
{
    const double centre[3] = {3, 0, 0}, x_dir[3] = {1, 0, 0}, z_dir[3] = {0, 0, 1};
    const int ellipse = add_ellipse_curve(b, centre, x_dir, z_dir, 1.0, 0.5, 0.0, 2 * M_PI);
    const int revolve = add_revolve(b, {ellipse}, 1, 0.0, M_PI / 2);
    Built_solid s;
    // The ellipse is a conic like the arcs that other tests turn without trouble, so the refusal
    // must come from its shape and not from its entity type alone.
    EXPECT_EQ(prswp_to_brep(b.data()[revolve], b.data(), &s.data, &s.count), -1);
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.count, 0);
    EXPECT_NE(progress_text().find("Unsupported srev generator type 2\n"), std::string::npos) << progress_text();
    // Beside lines the ellipse refuses the whole solid, which would have a
    // face without a surface.
    std::vector<int> profile = add_xz_polyline(b, {4, 0, 4, 3, 2, 3, 2, 0}, false);
    profile.push_back(ellipse);
    const int mixed = add_revolve(b, profile, 1, 0.0, M_PI / 2);
    EXPECT_EQ(prswp_to_brep(b.data()[mixed], b.data(), &s.data, &s.count), -1);
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.count, 0);
    // A profile domain without curves has nothing to turn.
    const int empty = add_revolve(b, std::vector<int>{}, 1, 0.0, M_PI / 2);
    EXPECT_EQ(prswp_to_brep(b.data()[empty], b.data(), &s.data, &s.count), -1);
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.count, 0);
}

TEST_F(PrimitiveSolids, ContourSplitCountsSegmentsPerCurve)
{
    // The third point must leave no trace: the line gives one segment, from its first point to its
    // second.
    const int line = add_string_curve(b, {1, 1, 0, 4, 1, 0, 9, 9, 9});
    // The distinct knots 0, 1, 2 and 3 bound three spans, so this curve gives three segments.
    const int spline = add_pcurve_curve(b, 3, {0, 0, 0, 1, 2, 0, 2, -2, 0, 3, 2, 0, 4, 0, 0, 5, 1, 0},
                                        {0, 0, 0, 1, 2, 3, 3, 3});
    // Trimmed to its middle span: cut in the model first, one segment.
    const int trimmed = add_pcurve_curve(b, 3, {0, 0, 0, 1, 2, 0, 2, -2, 0, 3, 2, 0, 4, 0, 0, 5, 1, 0},
                                         {0, 0, 0, 1, 2, 3, 3, 3});
    Gco_pcurve *cut = primitive_entity<Gco_pcurve>(b, trimmed);
    cut->trim = 1;
    cut->extents[0] = 1.0;
    cut->extents[1] = 2.0;
    const int ids[3] = {line, spline, trimmed};
    int n = 0, *per_curve = nullptr;
    Gco_pcurve **segments = nullptr;
    ASSERT_EQ(split_sweep_contour(3, ids, b.data(), &n, &per_curve, &segments), 0) << progress_text();
    // One for the line, three for the spline and one for the trimmed curve.
    ASSERT_EQ(n, 5);
    EXPECT_EQ(per_curve[0], 1);
    EXPECT_EQ(per_curve[1], 3);
    EXPECT_EQ(per_curve[2], 1);
    // The cut is made in the model's own curve, which afterwards counts as untrimmed.
    EXPECT_EQ(primitive_entity<Gco_pcurve>(b, trimmed)->trim, 0);
    // The line: degree 1 from its first point to its second, relative to
    // its origin; every segment runs over 0 .. 1.
    EXPECT_EQ(segments[0]->degree, 1);
    EXPECT_EQ(segments[0]->origin[0], 1.0);
    // A pcurve stores four values for each point, so index 4 is the x of the second point: 4 - 1 =
    // 3 relative to the origin.
    EXPECT_EQ(segments[0]->points[4], 3.0);
    for (int s = 0; s < n; ++s) {
        EXPECT_EQ(segments[s]->knots[0], 0.0);
        // A single Bezier span of degree p stores 2p knots, so this is the last one.
        EXPECT_EQ(segments[s]->knots[2 * segments[s]->degree - 1], 1.0);
    }
    // Neighbouring spline segments share their end points.
    for (int s = 1; s < 3; ++s)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(segments[s]->points[12 + k], segments[s + 1]->points[k], 1e-12);
    // The counts and the segments are two separate allocations the caller must release, and both
    // pointers are used again by the calls below.
    std::free(per_curve);
    free_segment_list(n, segments);

    const int centre[2] = {line, spline};
    ASSERT_EQ(split_pipe_centre_line(2, centre, b.data(), &n, &segments), 0);
    // The line gives one segment and the spline three; this call hands back no counts for each
    // curve.
    EXPECT_EQ(n, 4);
    free_segment_list(n, segments);

    // A degree-1 polyline whose interior knot is doubled: two distinct
    // knots, but three segments (one of no length); the count recorded is
    // the segments', so that a contour's segments can be found again.
    const int doubled = add_pcurve_curve(b, 1, {0, 0, 0, 1, 0, 0, 1, 0, 0, 2, 1, 0}, {0, 1, 1, 2});
    ASSERT_EQ(split_sweep_contour(1, &doubled, b.data(), &n, &per_curve, &segments), 0) << progress_text();
    EXPECT_EQ(n, 3);
    EXPECT_EQ(per_curve[0], n);
    std::free(per_curve);
    free_segment_list(n, segments);
}

struct Split_case {
    const char *name;
    int npoints;
    std::vector<double> knots;
    int segments;
};

TEST(BezierSplit, LinearCubicSplitsAtDistinctKnots)
{
    // Control points at the Greville abscissae: x(t) = t, so every Bezier
    // segment over [a, b] has its points evenly spaced from a to b.
    const Split_case cases[] = {
        {"one span", 4, {0, 0, 0, 1, 1, 1}, 1},
        {"near knots count as one", 6, {0, 0, 0, 0.5, 0.5000000001, 1, 1, 1}, 2},
    };
    for (const Split_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> pts;
        const int p = 3;
        // The stored knots lack one end value on each side.
        std::vector<double> f{c.knots.front()};
        f.insert(f.end(), c.knots.begin(), c.knots.end());
        f.push_back(c.knots.back());
        // Each x is the mean of three neighbouring knots. For the single span the full vector is
        // 0, 0, 0, 0, 1, 1, 1, 1, which gives 0, 1/3, 2/3 and 1.
        for (int i = 0; i < c.npoints; ++i) pts.insert(pts.end(), {(f[i + 1] + f[i + 2] + f[i + 3]) / 3.0, 0.0, 0.0});
        double *out = nullptr;
        int m = 0, d = 0;
        ASSERT_EQ(split_bspline_to_bezier(pts.data(), c.npoints, p, c.knots.data(), 0, nullptr, &out, &m, &d), 0);
        ASSERT_EQ(m, c.segments);
        EXPECT_EQ(d, 3);
        for (int s = 0; s < m; ++s)
            for (int j = 0; j <= 3; ++j) {
                // Equal steps of 1/m fit because the only inner break of these cases lies at 0.5.
                // The tolerance of 1e-7 covers the 1e-10 between the two near knots.
                const double a = double(s) / m, b = double(s + 1) / m;
                EXPECT_NEAR(out[(s * 4 + j) * 3], a + (b - a) * j / 3.0, 1e-7) << s << " " << j;
                EXPECT_EQ(out[(s * 4 + j) * 3 + 1], 0.0);
            }
        std::free(out);
    }
}

TEST(BezierSplit, RationalArcBecomesDegreeSevenWithItsEnds)
{
    const double h = std::sqrt(0.5);
    // The middle weight is the cosine of 45 degrees, which makes this quadratic an exact quarter
    // circle from (1, 0) to (0, 1).
    const double pts[] = {1, 0, 0, 1, 1, 0, 0, 1, 0}, w[] = {1, h, 1}, knots[] = {0, 0, 1, 1};
    double *out = nullptr;
    int m = 0, d = 0;
    ASSERT_EQ(split_bspline_to_bezier(pts, 3, 2, knots, 1, w, &out, &m, &d), 0);
    ASSERT_EQ(m, 1);
    ASSERT_EQ(d, 7);
    EXPECT_NEAR(out[0], 1, 1e-9);
    EXPECT_NEAR(out[1], 0, 1e-9);
    // Degree 7 has eight points of three values each, so the last one starts at index 21.
    EXPECT_NEAR(out[21], 0, 1e-9);
    EXPECT_NEAR(out[22], 1, 1e-9);
    // End tangents of the arc: +y at the start, -x at the end.
    EXPECT_NEAR(out[3] - out[0], 0, 1e-9);
    EXPECT_GT(out[4] - out[1], 0);
    EXPECT_NEAR(out[22] - out[19], 0, 1e-9);
    EXPECT_LT(out[21] - out[18], 0);
    std::free(out);
}

TEST(BezierSplit, MalformedCurvesAreRefused)
{
    const double pts[] = {0, 0, 0, 1, 0, 0}, knots[] = {0, 0};
    // The outputs start with values that must not survive: a failed call has to reset the pointer
    // to null and the count to 0.
    double *out = reinterpret_cast<double *>(1);
    int m = 5, d = 0;
    // Two points are too few for degree 3, which needs at least four.
    EXPECT_EQ(split_bspline_to_bezier(pts, 2, 3, knots, 0, nullptr, &out, &m, &d), -1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(m, 0);
    // The curve is marked rational, but no weights are given.
    EXPECT_EQ(split_bspline_to_bezier(pts, 2, 1, knots, 1, nullptr, &out, &m, &d), -1);
}

}  // namespace
