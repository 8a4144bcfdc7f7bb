// The face, shell and B-rep solid writers: whole models written through
// write_rerere (break_breps on and off) and loaded back through the database
// layer, the entity report and progress lines they give, the fallbacks of a
// failing shell, the unfaced surface, and damaged faces that fail alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "rerere/rerere.h"
#include "rerere/topology_writers.h"
#include "rerere/writer.h"
#include "brep/face_geometry.h"
#include "brep/solid_checks.h"
#include "runtime/options.h"
#include "tests/rerere/rerere_fixture.h"
#include "tests/support/block_builder.h"
#include "tests/support/brep_builders.h"

namespace {

// A bilinear psurface through four corners: p00 at (0, 0), p10 at u 1,
// p01 at v 1, p11 at (1, 1).
int add_bilinear_psurface(Test_block &b, const double *p00, const double *p10, const double *p01, const double *p11)
{
    // A pole is x, y, z and a weight of 1. The order p00, p10, p01, p11 makes u run fastest, so
    // callers must pass the u neighbour before the v neighbour.
    const double points[16] = {p00[0], p00[1], p00[2], 1, p10[0], p10[1], p10[2], 1,
                               p01[0], p01[1], p01[2], 1, p11[0], p11[1], p11[2], 1};
    const double knots[2] = {0, 1};
    const double origin[3] = {0, 0, 0};
    return b.add(GCO_PSURFACE, create_psurface(GCO_CREATE_PSURFACE_N, 1, 1, 2, 2, points, 0.0, knots, knots, origin));
}

// A straight uv pcurve from a to b on 0 .. 1.
Gco_pcurve *make_uv_line(const double *a, const double *b)
{
    // A uv pole is u, v, an unused 0 and a weight of 1. The curve runs from a at parameter 0 to b
    // at parameter 1, so swapping the arguments reverses it.
    const double points[8] = {a[0], a[1], 0, 1, b[0], b[1], 0, 1};
    const double knots[2] = {0, 1};
    const double origin[3] = {0, 0, 0};
    const double extents[2] = {0, 1};
    return create_pcurve(GCO_CREATE_PCURVE_N, 1, 2, points, knots, origin, 0, extents);
}

// Entity ids of a box and its parts. Positions match across the lists: faces[i] lies on
// surfaces[i], and edges[i] runs along curves[i], which lets a test damage or swap matching
// pieces.
struct Box {
    int solid = -1;
    std::vector<int> faces, surfaces, edges, curves, vertices;
};

// A closed box [lo, lo + size]^3 (vertex index x + 2 y + 4 z) of six
// bilinear psurface faces, each one loop running (0,0) (1,0) (1,1) (0,1)
// round its uv square, du x dv the outward normal (or the inward one for a
// void); twelve two-point string edges. With shell_of set the faces are
// added to that solid as one more shell instead of making a new solid.
Box build_box(Test_block &b, double lo, double size, bool inward = false, int shell_of = -1)
{
    Box box;
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of the index choose the x, y and z side. Vertex 5 is binary 101 and so
        // lies at (lo + size, lo, lo + size).
        const double p[3] = {lo + size * (i & 1), lo + size * ((i >> 1) & 1), lo + size * ((i >> 2) & 1)};
        box.vertices.push_back(add_vertex(b, p));
    }
    // Four edges along x, four along y, four along z. The lower index comes first in every pair,
    // and this direction decides the sign that a loop slot gets below.
    const int pairs[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    auto org = [&](int i) { return static_cast<Gco_vertex *>(b.data()[box.vertices[i]].entity)->org; };
    for (const auto &pair : pairs) {
        const double *a = org(pair[0]), *c = org(pair[1]);
        const int curve = add_string(b, {a[0], a[1], a[2], c[0], c[1], c[2]});
        box.curves.push_back(curve);
        box.edges.push_back(add_edge(b, curve, box.vertices[pair[0]], box.vertices[pair[1]]));
    }
    // Corners p00, p10, p01, p11 of each side.
    int sides[6][4] = {{0, 2, 1, 3}, {4, 5, 6, 7}, {0, 1, 4, 5}, {2, 6, 3, 7}, {0, 4, 2, 6}, {1, 3, 5, 7}};
    // The corners of the uv square in loop order, which is not the order of the poles: (1, 1)
    // comes third here but p11 is the fourth corner of a side.
    const double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (auto &s : sides) {
        // Exchanging p10 and p01 swaps u and v, which turns the normal round. Side 0 has u along y
        // and v along x, a normal of -z pointing out of the box; swapped, it points to +z, into
        // it.
        if (inward) std::swap(s[1], s[2]);
        const int surface = add_bilinear_psurface(b, org(s[0]), org(s[1]), org(s[2]), org(s[3]));
        // Walks the side's corners round the uv square, so p11 comes before p01. Side 0, with
        // corners 0, 2, 1, 3, gives the ring 0, 2, 3, 1.
        const int ring[4] = {s[0], s[1], s[3], s[2]};
        std::vector<Slot> loop;
        for (int k = 0; k < 4; ++k) {
            const int from = ring[k], to = ring[(k + 1) % 4];
            // One of the twelve pairs joins the two corners, and the slot gets 1 if the loop
            // follows it or -1 if it runs against it. Side 0 goes 0-2 on edge 4 (1), 2-3 on edge 1
            // (1), 3-1 on edge 5 (-1) and 1-0 on edge 0 (-1).
            for (int e = 0; e < 12; ++e) {
                if (pairs[e][0] == from && pairs[e][1] == to) loop.push_back({box.edges[e], 1});
                if (pairs[e][0] == to && pairs[e][1] == from) loop.push_back({box.edges[e], -1});
            }
        }
        const int face_id = add_face(b, surface, {loop});
        Gco_face *face = static_cast<Gco_face *>(b.data()[face_id].entity);
        // Slot k's uv curve follows the loop, also where the 3D edge is used in reverse, so curve
        // k ends where curve k + 1 starts.
        for (int k = 0; k < 4; ++k) face->edgecurve[k] = make_uv_line(uv[k], uv[(k + 1) % 4]);
        box.surfaces.push_back(surface);
        box.faces.push_back(face_id);
    }
    // Marks all the parts as subordinate; the solid itself is left out, since it is the entity to
    // be written on its own.
    for (int id : box.vertices) set_usage(b, id, 'g');
    for (int id : box.edges) set_usage(b, id, 'g');
    for (int id : box.curves) set_usage(b, id, 'g');
    for (int id : box.surfaces) set_usage(b, id, 'g');
    for (int id : box.faces) set_usage(b, id, 'g');
    if (shell_of < 0) {
        box.solid = add_solid(b, box.faces);
        return box;
    }
    Gco_brep *brep = static_cast<Gco_brep *>(b.data()[shell_of].entity);
    // Copies the face lists before the old brep is freed. Taking 6 * nshells ids assumes that
    // every shell already in the solid is a box of six faces.
    std::vector<int> nfaces(brep->nfaces, brep->nfaces + brep->nshells);
    std::vector<int> faceid(brep->faceid, brep->faceid + 6 * brep->nshells);
    nfaces.push_back(6);
    faceid.insert(faceid.end(), box.faces.begin(), box.faces.end());
    Gco_brep *grown =
        create_bsolid(GCO_CREATE_BSOLID, 0, static_cast<int>(nfaces.size()), nfaces.data(), faceid.data());
    free_bsolid(&brep);
    // The grown brep takes the old one's place under the same id, so ids that callers hold for the
    // solid stay valid.
    b.data()[shell_of].entity = grown;
    box.solid = shell_of;
    // The new faces and vertices still have to be pointed at the solid they join, as this branch
    // does not go through add_solid.
    for (int id : box.faces) static_cast<Gco_face *>(b.data()[id].entity)->solid = box.solid;
    for (int id : box.vertices) static_cast<Gco_vertex *>(b.data()[id].entity)->solid = box.solid;
    return box;
}

// What a loaded shell holds: faces, loops, directed edges, distinct edges
// and vertices, and how many directed edges use each edge.
struct Shell_content {
    // The sets hold database ids, so a record shared by several faces counts once. uses_per_edge
    // follows the ascending ids in edges: 2 for an edge between two faces, 1 on an open rim.
    int faces = 0, loops = 0, diredges = 0;
    std::set<int> edges, vertices;
    std::vector<int> uses_per_edge;
};

// Walks from the shell down through faces, loops and directed edges to edges and their vertices,
// counting uses on the way; sharing shows up as fewer distinct ids than uses.
Shell_content content_of(const DbasisRelPtr &shell)
{
    Shell_content c;
    IcArray<DbasisRelPtr> faces;
    c.faces = DbasisShell::cast(shell).get_faces(faces);
    std::vector<int> use_ids;
    for (int f = 0; f < faces.get_size(); ++f) {
        IcArray<DbasisRelPtr> loops;
        DbasisFace face = DbasisFace::cast(faces[f]);
        // Both calls fill the same array and the second adds to the first: a box has one loop per
        // face, and all six are still counted after the second call.
        face.get_loops(1, loops);
        face.get_loops(2, loops);
        c.loops += loops.get_size();
        for (int l = 0; l < loops.get_size(); ++l) {
            IcArray<DbasisRelPtr> diredges;
            c.diredges += DbasisLoop::cast(loops[l]).get_diredges(diredges);
            for (int d = 0; d < diredges.get_size(); ++d) {
                DbasisEdge edge = DbasisEdge::cast(DbasisDirEdge::cast(diredges[d]).get_edge());
                // A directed edge may have no edge record, as on faces written alone. It still
                // counts in diredges but adds nothing to edges, vertices or uses.
                if (edge.is_null()) continue;
                c.edges.insert(edge.get_id());
                use_ids.push_back(edge.get_id());
                // Takes the vertex at both ends. For a box that is 24 uses with two ends each,
                // which the set reduces to 8 vertices.
                for (bool start : {true, false}) c.vertices.insert(DbasisEntity::cast(edge.get_vertex(start)).get_id());
            }
        }
    }
    for (int e : c.edges) c.uses_per_edge.push_back(static_cast<int>(std::count(use_ids.begin(), use_ids.end(), e)));
    return c;
}

// Writes a solid by itself, without the driver, and looks up the results in the loaded database.
// Tests build into the inherited model, adjust the options and then call write_solid.
class Topology_writers : public Rerere_fixture {
protected:
    void SetUp() override
    {
        Rerere_fixture::SetUp();
        // Set after the base SetUp, so these values hold whatever it does. Breaking into faces is
        // the default here, and a test that wants shells has to set break_breps to 0 before it
        // writes.
        translator_options.break_breps = 1;
        translator_options.unface = 0;
        gco_progress_globals.write_ents = 1;
        gco_progress_globals.screen_print = 0;
    }
    // The solid written as the driver's solids pass writes it, the database
    // saved and loaded back.
    DbasisDatabase *write_solid(int solid)
    {
        // One zeroed int per model entity. The model must be complete by now, since an entity
        // added later would have no place in the map.
        map.assign(static_cast<size_t>(model.block.num_ents), 0);
        // The result is 0 even when faces or a shell fail, so tests look for failures in the
        // statistics and the progress text. EXPECT is used because gtest's ASSERT macros cannot
        // stand in a function that returns a value.
        EXPECT_EQ(write_rerere_brep_solid(entry, solid, model.data(), map.data(), model.block.num_ents), 0);
        return save_and_reload();
    }
    // Fills at most two %d places. With a format that has only one, b is passed all the same and
    // printf ignores it. Text beyond 255 characters is cut off.
    std::string line_of(const char *format, int a, int b = -1)
    {
        char text[256];
        std::snprintf(text, sizeof text, format, a, b);
        return text;
    }
    // Filters what entities_of lists. Faces held by a shell are not in that list, so an empty
    // result for DBASIS_FACE means that no face stands alone.
    std::vector<DbasisEntity> of_type(DbasisDatabase *loaded, int type)
    {
        std::vector<DbasisEntity> found;
        for (const DbasisEntity &e : entities_of(loaded))
            if (e.get_entity_type() == type) found.push_back(e);
        return found;
    }
    // The groups reachable from the top-level group.
    std::vector<DbasisEntity> groups_of(DbasisDatabase *loaded)
    {
        std::vector<DbasisEntity> groups;
        std::vector<DbasisEntity> walk = members_of(loaded->get_top_level_group());
        // The list grows while it is walked, so the loop goes by index; push_back could invalidate
        // an iterator or a reference. Members of nested groups are added at the end and so visited
        // later.
        for (size_t i = 0; i < walk.size(); ++i) {
            if (walk[i].get_entity_type() != DBASIS_GROUP) continue;
            groups.push_back(walk[i]);
            for (const DbasisEntity &m : members_of(walk[i])) walk.push_back(m);
        }
        return groups;
    }
    std::vector<int> map;
};

// Expected counts for one row of the entity report: written on its own, written as part of another
// entity, and failed.
struct Stats_case {
    int row;
    int standalone, subordinate, failed;
};

// Checks just the rows given, so a row that a test leaves out may hold anything. The trace adds
// the row's name to a failure message.
void expect_stats(const std::vector<Stats_case> &cases)
{
    for (const Stats_case &c : cases) {
        SCOPED_TRACE(rerere_entity_type_name(c.row));
        EXPECT_EQ(rerere_entity_stats[c.row][RERERE_STANDALONE], c.standalone);
        EXPECT_EQ(rerere_entity_stats[c.row][RERERE_SUBORDINATE], c.subordinate);
        EXPECT_EQ(rerere_entity_stats[c.row][RERERE_FAILED], c.failed);
    }
}

}  // namespace

TEST_F(Topology_writers, BoxAsOneShellSharesTwelveEdgesAndEightVertices)
{
    // With breaking off, the solid's faces go into one shell, where neighbours can share edges and
    // vertices.
    translator_options.break_breps = 0;
    Box box = build_box(model, 0.0, 10.0);
    set_tag(model, box.solid, "BOX");
    DbasisDatabase *loaded = write_solid(box.solid);
    ASSERT_NE(loaded, nullptr);

    EXPECT_EQ(count_in_progress(line_of("gco id %d type brep solid, shell index %d written as rerere id #", box.solid, 0)),
              1) << progress();
    // Six faces with four sides give 24 directed edges and 24 uv curves, whereas the 12 edges,
    // their 12 lines and the 8 vertices are counted once although several faces use them.
    expect_stats({{DBASIS_SHELL, 1, 0, 0}, {DBASIS_FACE, 0, 6, 0}, {DBASIS_LOOP, 0, 6, 0},
                  {DBASIS_DIREDGE, 0, 24, 0}, {DBASIS_SURFACE_CURVE, 0, 24, 0}, {DBASIS_EDGE, 0, 12, 0},
                  {DBASIS_VERTEX, 0, 8, 0}, {DBASIS_LINE, 0, 12, 0}, {DBASIS_SPLINE_SURFACE, 0, 6, 0}});

    std::vector<DbasisEntity> shells = of_type(loaded, DBASIS_SHELL);
    ASSERT_EQ(shells.size(), 1u);
    EXPECT_STREQ(shells[0].get_name(), "BOX");
    Shell_content c = content_of(shells[0]);
    EXPECT_EQ(c.faces, 6);
    EXPECT_EQ(c.loops, 6);
    EXPECT_EQ(c.diredges, 24);
    EXPECT_EQ(c.edges.size(), 12u);
    EXPECT_EQ(c.vertices.size(), 8u);
    // In a closed shell two faces meet at each edge, so 24 uses spread evenly over 12 edges.
    for (int uses : c.uses_per_edge) EXPECT_EQ(uses, 2);
    EXPECT_TRUE(of_type(loaded, DBASIS_FACE).empty());  // the faces belong to the shell
}

TEST_F(Topology_writers, BrokenBoxIsSixStandaloneFacesCarryingTheirOwnCurves)
{
    Box box = build_box(model, 0.0, 10.0);
    DbasisDatabase *loaded = write_solid(box.solid);
    ASSERT_NE(loaded, nullptr);

    EXPECT_EQ(count_in_progress(line_of("Beginning write of gco id %d type brep solid\n", box.solid)), 1);
    EXPECT_EQ(count_in_progress(line_of("gco id %d type brep solid write completed\n", box.solid)), 1);
    for (int face : box.faces) EXPECT_EQ(count_in_progress(line_of("gco id %d type face written as rerere id #", face)), 1);
    // A face written alone takes its own line for each side, so there are 6 * 4 = 24 lines where
    // the shell needs 12, and no edge or vertex records at all.
    expect_stats({{DBASIS_FACE, 6, 0, 0}, {DBASIS_LINE, 0, 24, 0}, {DBASIS_DIREDGE, 0, 24, 0},
                  {DBASIS_SHELL, 0, 0, 0}, {DBASIS_EDGE, 0, 0, 0}, {DBASIS_VERTEX, 0, 0, 0}});

    std::vector<DbasisEntity> faces = of_type(loaded, DBASIS_FACE);
    ASSERT_EQ(faces.size(), 6u);
    IcArray<DbasisRelPtr> loops, diredges;
    ASSERT_EQ(DbasisFace::cast(faces[0]).get_loops(1, loops), 1);
    ASSERT_EQ(DbasisLoop::cast(loops[0]).get_diredges(diredges), 4);
    for (int d = 0; d < 4; ++d) {
        DbasisDirEdge diredge = DbasisDirEdge::cast(diredges[d]);
        // Without an edge record the directed edge carries the 3D line itself.
        EXPECT_TRUE(diredge.get_edge().is_null());
        EXPECT_EQ(DbasisEntity::cast(diredge.get_geometry_3d()).get_entity_type(), DBASIS_LINE);
    }
}

TEST_F(Topology_writers, ShellWithAFaceOffPsurfaceFallsBackToTheOtherFaces)
{
    translator_options.break_breps = 0;
    Box box = build_box(model, 0.0, 10.0);
    set_tag(model, box.solid, "CUBE");
    // A plane has the right shape for the face but the wrong type: the face writer takes a
    // psurface only, and nothing converts the plane when the solid is written without the driver.
    const int plane = add_xy_plane(model);
    set_usage(model, plane, 'g');
    static_cast<Gco_face *>(model.data()[box.faces[2]].entity)->surfid = plane;
    DbasisDatabase *loaded = write_solid(box.solid);
    ASSERT_NE(loaded, nullptr);

    const std::string text = progress();
    const size_t a = text.find(line_of("Error: Base surface for face gco id %d is not a Psurface\n", box.faces[2]));
    const size_t b = text.find("Face belongs to Solid name CUBE\n");
    const size_t c = text.find(line_of("Error writing shell %d for Brep gco id %d\n", 0, box.solid));
    const size_t d = text.find("Warning: Solid is invalid. Valid Faces will be written seperately\n");
    // Only the first and last positions need a check of their own. npos is the largest size_t, so
    // if b or c were missing, the comparison with the position after it would fail.
    ASSERT_NE(a, std::string::npos) << text;
    ASSERT_NE(d, std::string::npos) << text;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_LT(c, d);
    EXPECT_EQ(rerere_warning_flag, 1);
    EXPECT_EQ(count_in_progress("type face written as rerere id #"), 5);
    EXPECT_EQ(count_in_progress(line_of("gco id %d type face written", box.faces[2])), 0);
    // The bad face is counted as failed once although the solid is gone through twice, first as a
    // shell and then face by face. No subordinate face or edge from the abandoned shell stays in
    // the counts.
    expect_stats({{DBASIS_SHELL, 0, 0, 1}, {DBASIS_FACE, 5, 0, 1}, {DBASIS_EDGE, 0, 0, 0}});

    EXPECT_EQ(of_type(loaded, DBASIS_FACE).size(), 5u);
    EXPECT_TRUE(of_type(loaded, DBASIS_SHELL).empty());  // nothing of the failed shell stays
}

TEST_F(Topology_writers, InvalidSolidWithoutBreakBrepsIsWrittenAsItsValidFaces)
{
    translator_options.break_breps = 0;
    Box box = build_box(model, 0.0, 10.0);
    // An he_id of -1 marks an entity as invalid. On the solid it rules out the shell from the
    // start; on face 4 it makes the face-by-face write pass over that face.
    model.data()[box.solid].he_id = -1;
    model.data()[box.faces[4]].he_id = -1;
    DbasisDatabase *loaded = write_solid(box.solid);
    ASSERT_NE(loaded, nullptr);

    EXPECT_EQ(count_in_progress("Warning: Solid is invalid. Valid Faces will be written seperately\n"), 1);
    EXPECT_EQ(rerere_warning_flag, 1);
    EXPECT_EQ(count_in_progress("type face written as rerere id #"), 5);
    EXPECT_EQ(count_in_progress(line_of("gco id %d type face written", box.faces[4])), 0);
    // Nothing is counted as failed here: the shell was not attempted and the invalid face was
    // skipped, unlike in the test above, where both were tried.
    expect_stats({{DBASIS_SHELL, 0, 0, 0}, {DBASIS_FACE, 5, 0, 0}});
    EXPECT_EQ(of_type(loaded, DBASIS_FACE).size(), 5u);
}

TEST_F(Topology_writers, BoxWithVoidIsAGroupOfTwoUnnamedShells)
{
    translator_options.break_breps = 0;
    Box outer = build_box(model, 0.0, 10.0);
    // The void is the box from 4 to 6 inside the one from 0 to 10, added to the same solid as its
    // second shell with normals pointing into the void.
    build_box(model, 4.0, 2.0, true, outer.solid);
    set_tag(model, outer.solid, "HOLLOW");
    DbasisDatabase *loaded = write_solid(outer.solid);
    ASSERT_NE(loaded, nullptr);

    for (int s : {0, 1})
        EXPECT_EQ(count_in_progress(line_of("gco id %d type brep solid, shell index %d written", outer.solid, s)), 1);
    // The two shells have no edges in common, so 12 + 12 = 24 edges are written, and the group is
    // a standalone entity beside its two shells.
    expect_stats({{DBASIS_GROUP, 1, 0, 0}, {DBASIS_SHELL, 2, 0, 0}, {DBASIS_EDGE, 0, 24, 0}});
    std::vector<DbasisEntity> groups = groups_of(loaded);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_STREQ(groups[0].get_name(), "HOLLOW");
    int shells = 0;
    for (const DbasisEntity &m : members_of(groups[0])) {
        ASSERT_EQ(m.get_entity_type(), DBASIS_SHELL);
        // The solid's tag goes to the group that stands for the solid, and the shells inside it
        // get no name.
        EXPECT_STREQ(m.get_name(), "");
        ++shells;
    }
    EXPECT_EQ(shells, 2);
}

TEST_F(Topology_writers, FailingVoidIsWrittenAsItsValidFacesAndTheFirstShellOnce)
{
    translator_options.break_breps = 0;
    Box outer = build_box(model, 0.0, 10.0);
    Box inner = build_box(model, 4.0, 2.0, true, outer.solid);
    // A uv curve that cannot be converted fails that face and so its shell.
    free_pcurve(&static_cast<Gco_face *>(model.data()[inner.faces[1]].entity)->edgecurve[0]);
    DbasisDatabase *loaded = write_solid(outer.solid);
    ASSERT_NE(loaded, nullptr);

    // The outer shell is written before the void fails, and the fallback must not write its faces
    // again; the loop below checks that none of the six is reported alone.
    EXPECT_EQ(count_in_progress(line_of("gco id %d type brep solid, shell index %d written", outer.solid, 0)), 1);
    EXPECT_EQ(count_in_progress(line_of("Error writing shell %d for Brep gco id %d\n", 1, outer.solid)), 1);
    EXPECT_EQ(count_in_progress(line_of("Error: Unable to obtain 2D edge definition data for gco id %d edge %d\n",
                                        inner.faces[1], 0)),
              1);
    EXPECT_EQ(count_in_progress("type face written as rerere id #"), 5);
    for (int f : outer.faces) EXPECT_EQ(count_in_progress(line_of("gco id %d type face written", f)), 0);
    // The six subordinate faces belong to the outer shell, the five standalone ones to the void,
    // and the failed one is the face whose uv curve was freed.
    expect_stats({{DBASIS_SHELL, 1, 0, 1}, {DBASIS_FACE, 5, 6, 1}, {DBASIS_GROUP, 1, 0, 0}});
    // The writer marks the failed face in the model. The same mark makes the face-by-face write
    // skip a face, which fits with its error appearing only once.
    EXPECT_EQ(model.data()[inner.faces[1]].he_id, -1);
    std::vector<DbasisEntity> groups = groups_of(loaded);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(members_of(groups[0]).size(), 6u);  // one shell and five faces
}

namespace {

// A face alone on a unit psurface (0 .. 1 both ways) whose loops are uv
// polygons, one straight uv curve per side; no 3D edges.
int add_uv_face(Test_block &b, const std::vector<std::vector<std::array<double, 2>>> &loops)
{
    const int surface = add_unit_psurface(b);
    set_usage(b, surface, 'g');
    // create_face needs the number of slots over all loops. The uv curves lie in one flat array
    // and nedges tells where a loop ends: for a square with a square hole, slots 0 to 3 are the
    // outer loop and 4 to 7 the hole.
    int total = 0;
    for (const auto &l : loops) total += static_cast<int>(l.size());
    Gco_face *face = create_face(GCO_CREATE_FACE, 0, surface, static_cast<int>(loops.size()), total, 1);
    int k = 0;
    for (size_t d = 0; d < loops.size(); ++d) {
        const int n = static_cast<int>(loops[d].size());
        face->nedges[d] = n;
        // The index wraps at n, so the last side leads back to the first point and the polygon is
        // closed without repeating it.
        for (int i = 0; i < n; ++i) face->edgecurve[k++] = make_uv_line(loops[d][i].data(), loops[d][(i + 1) % n].data());
    }
    return b.add(GCO_FACE, face);
}

}  // namespace

TEST_F(Topology_writers, UnfaceTakesOnlyAOneLoopFaceOnTheFourSidesOfItsDomain)
{
    translator_options.unface = 1;
    struct Case {
        const char *name;
        std::vector<std::vector<std::array<double, 2>>> loops;
        double tolerance;
        int expected;
    };
    // A side may be split, but all four must be covered and no edge may leave the boundary. The
    // triangle's edge from (1, 1) to (0, 0) crosses the inside. With a tolerance of 0.001, a
    // corner 0.0005 off the side still passes and one 0.002 off does not.
    const std::vector<Case> cases = {
        {"four sides", {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, 0.0, 1},
        {"a side split in two", {{{0, 0}, {0.5, 0}, {1, 0}, {1, 1}, {0, 1}}}, 0.0, 1},
        {"three edges", {{{0, 0}, {1, 0}, {1, 1}}}, 0.0, 0},
        {"with a hole", {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0.4, 0.4}, {0.4, 0.6}, {0.6, 0.6}, {0.6, 0.4}}}, 0.0, 0},
        {"an edge inside", {{{0, 0}, {1, 0}, {1, 1}, {0.5, 0.5}}}, 0.0, 0},
        {"0.002 off u min, tolerance 0.001", {{{0, 0}, {1, 0}, {1, 1}, {0.002, 1}}}, 0.001, 0},
        {"0.0005 off u min, tolerance 0.001", {{{0, 0}, {1, 0}, {1, 1}, {0.0005, 1}}}, 0.001, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        translator_options.unface_tol = c.tolerance;
        const int face = add_uv_face(model, c.loops);
        int id = -1;
        // The writer gives 1 when it wrote the surface, while in_transaction expects 0 for
        // success. The lambda turns the result round for the transaction, and the outer comparison
        // turns it back to match expected.
        EXPECT_EQ(in_transaction([&] {
                      int r = write_face_as_unfaced_surface(entry, face, model.data(), model.block.num_ents, &id);
                      return r == 1 ? 0 : 1;
                  }) == 0 ? 1 : 0,
                  c.expected);
        // A refused face leaves id at -1, so the caller can go on to write it as an ordinary face.
        EXPECT_EQ(id != -1, c.expected == 1);
    }
}

TEST_F(Topology_writers, UnfacedBoxIsSixBareSurfaces)
{
    translator_options.unface = 1;
    Box box = build_box(model, 0.0, 10.0);
    DbasisDatabase *loaded = write_solid(box.solid);
    ASSERT_NE(loaded, nullptr);
    for (int face : box.faces)
        EXPECT_EQ(count_in_progress(line_of("gco id %d type face written as unfaced surface rerere id #", face)), 1);
    // The surfaces count as standalone because no face holds them, and no lines are made because
    // the trimming loops are dropped.
    expect_stats({{DBASIS_SPLINE_SURFACE, 6, 0, 0}, {DBASIS_FACE, 0, 0, 0}, {DBASIS_LINE, 0, 0, 0}});
    EXPECT_EQ(of_type(loaded, DBASIS_SPLINE_SURFACE).size(), 6u);
    EXPECT_TRUE(of_type(loaded, DBASIS_FACE).empty());
}

TEST_F(Topology_writers, SingleShellOpenSolidCarriesNameExportAndAngleTolerance)
{
    Box box = build_box(model, 0.0, 10.0);
    // Only the type in the header changes. The faces still close up, so the different progress
    // line comes from the type and not from the shape.
    model.data()[box.solid].header->entity_type = GCO_OPEN_SOLID;
    set_tag(model, box.solid, "SKIN");
    add_text(model, box.solid, 21116, "ICEM_SRC", "source-7");
    ASSERT_EQ(add_double_attribute(model.data(), box.solid, ATTR_ANGLE_TOLERANCE, "ANGLE_TOLERANCE", 0.75), 0);
    map.assign(static_cast<size_t>(model.block.num_ents), 0);
    int id = -1;
    // write_rerere_shell is called directly with shell index 0, so the test provides the
    // transaction; write_solid calls the solid writer without one.
    ASSERT_EQ(in_transaction([&] {
                  return write_rerere_shell(entry, box.solid, 0, model.data(), model.block.num_ents, map.data(), &id);
              }),
              0);
    EXPECT_EQ(count_in_progress(line_of("gco id %d type open solid written as rerere id #%d\n", box.solid, id)), 1);
    DbasisDatabase *loaded = save_and_reload();
    ASSERT_NE(loaded, nullptr);
    DbasisEntity shell = DbasisEntity::cast(DbasisRelPtr(loaded, id));
    ASSERT_EQ(shell.get_entity_type(), DBASIS_SHELL);
    EXPECT_STREQ(shell.get_name(), "SKIN");
    IcArray<DbasisRelPtr> exports, doubles;
    EXPECT_EQ(shell.get_attribs(exports, DBASIS_EXPORT_ATTRIB), 1);
    ASSERT_EQ(shell.get_attribs(doubles, DBASIS_DOUBLE_ATTRIB), 1);
    EXPECT_EQ(DbasisDoubleAttrib::cast(doubles[0]).get_type_identifier(), 5);
    // Compared exactly: the value is stored as a double, and 0.75 has an exact binary form, so
    // nothing may be lost on the way.
    EXPECT_EQ(DbasisDoubleAttrib::cast(doubles[0]).get_value(), 0.75);
}

TEST_F(Topology_writers, DamagedFacesFailAloneAndLeaveNothingBehind)
{
    struct Case {
        const char *name;
        const char *message;  // with the face's gco id
        // The lambdas in the table capture nothing and so convert to this plain function pointer;
        // what they need comes in through the arguments.
        void (*damage)(Test_block &, const Box &);
    };
    const Case cases[] = {
        {"edge id names a point", "Error: Unable to obtain diredge definition data for Face gco id %d\n",
         [](Test_block &b, const Box &box) {
             static_cast<Gco_face *>(b.data()[box.faces[0]].entity)->edgeptr[1] = add_point(b, 0, 0, 0);
         }},
        {"edge curve is a psurface", "Error: Unable to obtain diredge definition data for Face gco id %d\n",
         [](Test_block &b, const Box &box) {
             Gco_face *face = static_cast<Gco_face *>(b.data()[box.faces[0]].entity);
             const Gco_edge *old = static_cast<Gco_edge *>(b.data()[face->edgeptr[2]].entity);
             // Keeps the old edge's two vertices, so the wrong type of the curve is the only thing
             // amiss with the new edge.
             face->edgeptr[2] = add_edge(b, box.surfaces[3], old->vertid[0], old->vertid[1]);
         }},
        {"surface id names a string", "Error: Base surface for face gco id %d is not a Psurface\n",
         [](Test_block &b, const Box &box) {
             static_cast<Gco_face *>(b.data()[box.faces[0]].entity)->surfid = box.curves[0];
         }},
    };
    for (bool break_breps : {true, false}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (break_breps ? " break_breps" : " no_break_breps"));
            // Every case needs a new block, because the damage, and the mark that a failed face
            // gets, would carry over to the next case.
            Test_block block;
            Box box = build_box(block, 0.0, 10.0);
            c.damage(block, box);
            translator_options.break_breps = break_breps ? 1 : 0;
            reset_rerere_entity_stats();
            std::vector<int> scratch(static_cast<size_t>(block.block.num_ents), 0);
            // The database is shared by all the cases and keeps growing, so a case is judged by
            // how many entities it adds.
            const int before = static_cast<int>(entities_of(db).size());
            EXPECT_EQ(write_rerere_brep_solid(entry, box.solid, block.data(), scratch.data(), block.block.num_ents), 0);
            // The progress text runs on over the cases and blocks built alike repeat their ids, so
            // an earlier case may have left the same line. Only a lower limit can be checked.
            EXPECT_GE(count_in_progress(line_of(c.message, box.faces[0])), 1);
            EXPECT_EQ(rerere_entity_stats[DBASIS_FACE][RERERE_FAILED], 1);
            // Five faces alone; the failed face (or shell) left nothing.
            EXPECT_EQ(static_cast<int>(entities_of(db).size()) - before, 5);
            EXPECT_EQ(rerere_entity_stats[DBASIS_SHELL][RERERE_STANDALONE], 0);
        }
    }
}

TEST_F(Topology_writers, AllocationFailuresFailTheirFaceAlone)
{
    // The n-th allocation of the solid's write fails, for every n until a
    // write meets none: the face that wanted it fails, with no exception
    // leaving the writer, and the other five are written; nothing leaks
    // (LeakSanitizer checks at exit).
    for (bool break_breps : {true, false}) {
        SCOPED_TRACE(break_breps ? "break_breps" : "no_break_breps");
        translator_options.break_breps = break_breps ? 1 : 0;
        int reported = 0;
        // Ends when a whole write goes through without reaching the n-th allocation; the limit
        // below keeps a writer that never gets there from looping for good.
        for (long n = 1;; ++n) {
            ASSERT_LT(n, 2000) << "never completed";
            Test_block block;
            Box box = build_box(block, 0.0, 10.0);
            reset_rerere_entity_stats();
            std::vector<int> scratch(static_cast<size_t>(block.block.num_ents), 0);
            const int before = static_cast<int>(entities_of(db).size());
            // Remembers where this round's text starts, so the search below does not find an
            // allocation error reported in an earlier round.
            const size_t progress_before = progress().size();
            // Set only after the box and the scratch map exist, so that allocations made while
            // building the test data are not counted.
            gco_alloc_fail_countdown = n;
            EXPECT_NO_THROW(
                EXPECT_EQ(write_rerere_brep_solid(entry, box.solid, block.data(), scratch.data(), block.block.num_ents), 0));
            // Zero means that the n-th allocation was reached and failed. A larger value means
            // that the write needed fewer than n, and so ran without a failure.
            const bool hit = gco_alloc_fail_countdown == 0;
            // Switched off before the checks, so that nothing that allocates after the write can
            // run into a failure.
            gco_alloc_fail_countdown = 0;
            const int written = static_cast<int>(entities_of(db).size()) - before;
            if (!hit) {
                EXPECT_EQ(rerere_entity_stats[DBASIS_FACE][RERERE_FAILED], 0);
                // An undisturbed write leaves six faces, or a single shell that holds them.
                EXPECT_EQ(written, break_breps ? 6 : 1);
                break;
            }
            SCOPED_TRACE("allocation " + std::to_string(n));
            EXPECT_EQ(rerere_entity_stats[DBASIS_FACE][RERERE_FAILED], 1);
            // Both modes end with five faces: with breaking off, the shell fails with its face and
            // the fallback writes the remaining ones alone.
            EXPECT_EQ(written, 5);
            // Some failures show up without this message, so the rounds that do print it are
            // counted, and the test asks only that there be at least one.
            if (progress().find("Memory allocation error", progress_before) != std::string::npos) ++reported;
        }
        // The definition records themselves were among the failures.
        EXPECT_GT(reported, 0);
    }
}

namespace {

// Replaces the box face by one whose loop has a fifth slot, with the uv
// curve a point at (0, 0), after the four sides; with bare set, no slot has
// an edge.
void add_degenerate_slot(Test_block &b, int face_id, int edgeptr, bool bare)
{
    Gco_face *old = static_cast<Gco_face *>(b.data()[face_id].entity);
    // The slot count is fixed when a face is created, so a fifth slot calls for a new face; solid
    // and surface are taken over from the old one.
    Gco_face *face = create_face(GCO_CREATE_FACE, old->solid, old->surfid, 1, 5, 1);
    face->nedges[0] = 5;
    for (int k = 0; k < 4; ++k) {
        face->edgeptr[k] = bare ? 0 : old->edgeptr[k];
        face->direction[k] = old->direction[k];
        face->edgecurve[k] = old->edgecurve[k];
        // The uv curve now belongs to the new face. Without clearing the old pointer, free_face
        // below would release a curve that is still in use.
        old->edgecurve[k] = nullptr;
    }
    const double corner[2] = {0, 0};
    // The value goes in unchanged: 0 for no edge at all, or a negated vertex id that names the
    // vertex at which the slot closes.
    face->edgeptr[4] = edgeptr;
    face->edgecurve[4] = make_uv_line(corner, corner);
    free_face(&old);
    b.data()[face_id].entity = face;
}

}  // namespace

TEST_F(Topology_writers, EdgeWithoutGeometryClosesOnTheNearestOrTheNamedVertex)
{
    struct Case {
        const char *name;
        int slot;         // 0, or minus the index of a box vertex
        bool bare;        // no edge of the loop has geometry
        int vertex;       // box vertex index expected at both ends; -1: the face fails
    };
    const Case cases[] = {
        {"nearest to the surface point", 0, false, 0},
        {"named vertex", -7, false, 7},
        {"loop without geometry", 0, true, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Test_block block;
        Box box = build_box(block, 0.0, 10.0);
        // The table holds box vertex indices but the face needs entity ids: -7 becomes minus the
        // id stored in box.vertices[7].
        add_degenerate_slot(block, box.faces[0], c.slot == 0 ? 0 : -box.vertices[-c.slot], c.bare);
        // Each case's map is a new one, but the allocator may hand back the
        // last case's address at the same size; the marks must forget that
        // map, or its unmarked zeros would read as records already made.
        rerere_state.face_marks = Rerere_face_marks{};
        std::vector<int> scratch(static_cast<size_t>(block.block.num_ents), 0);
        // The map has to be prepared before get_face_defdata uses it to find records it has
        // already made.
        reset_face_scratch_map(scratch.data(), block.block.num_ents);
        DbasisDefDataShell shell;
        DbasisDefDataFace *face = nullptr;
        const int result = get_face_defdata(block.data(), block.block.num_ents, box.faces[0], scratch.data(), &face,
                                            &shell.shell_edge_list, &shell.shell_vertex_list);
        // Takes ownership at once, so the face record is released also when an ASSERT below leaves
        // the test early. After a failure the pointer is null, which unique_ptr accepts.
        std::unique_ptr<DbasisDefDataFace> owned(face);
        if (c.vertex < 0) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(face, nullptr);
            continue;
        }
        ASSERT_EQ(result, 0);
        // The four real sides come first in slot order, so the edge without geometry is the fifth
        // record, at index 4.
        ASSERT_EQ(shell.shell_edge_list.get_size(), 5);
        const DbasisDefDataEdge *degenerate = shell.shell_edge_list[4];
        EXPECT_EQ(degenerate->curve, nullptr);
        EXPECT_EQ(degenerate->ynu, 2);
        ASSERT_EQ(degenerate->start_vertex, degenerate->end_vertex);
        // Face 0 has box vertex 0 at uv (0, 0), where the extra uv curve sits, so vertex 0 is the
        // nearest. Vertex 7 is not a corner of this face, so naming it adds a fifth vertex record
        // to the face's four.
        const double *expected = static_cast<Gco_vertex *>(block.data()[box.vertices[c.vertex]].entity)->org;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(degenerate->start_vertex->point[k], expected[k]);
        // The vertex record is the one the face's other edges share.
        EXPECT_EQ(shell.shell_vertex_list.get_size(), c.vertex == 0 ? 4 : 5);
        EXPECT_EQ(owned->outer_loops[0]->diredges[4]->edge, degenerate);
    }
}

namespace {

// The box through the whole write driver, preparation included, loaded
// back from the written file.
class Topology_driver : public Topology_writers {
protected:
    // The function returns void because the ASSERT macros need it; a failed one leaves only this
    // function and not the calling test.
    void write_box(int break_breps)
    {
        Box box = build_box(model, 0.0, 10.0);
        translator_options.break_breps = break_breps;
        ASSERT_EQ(write(), RERERE_WRITTEN) << progress();
        DbasisDatabase *loaded = load();
        ASSERT_NE(loaded, nullptr);
        if (break_breps) {
            EXPECT_EQ(count_in_progress(line_of("Beginning write of gco id %d type brep solid\n", box.solid)), 1);
            EXPECT_EQ(count_in_progress("type face written as rerere id #"), 6);
            EXPECT_EQ(of_type(loaded, DBASIS_FACE).size(), 6u);
            EXPECT_TRUE(of_type(loaded, DBASIS_SHELL).empty());
            return;
        }
        EXPECT_EQ(count_in_progress(line_of("gco id %d type brep solid, shell index %d written as rerere id #",
                                            box.solid, 0)),
                  1);
        std::vector<DbasisEntity> shells = of_type(loaded, DBASIS_SHELL);
        ASSERT_EQ(shells.size(), 1u);
        Shell_content c = content_of(shells[0]);
        EXPECT_EQ(c.faces, 6);
        EXPECT_EQ(c.diredges, 24);
        EXPECT_EQ(c.edges.size(), 12u);
        EXPECT_EQ(c.vertices.size(), 8u);
    }
};

}  // namespace

TEST_F(Topology_driver, BoxWithBreakBrepsIsWrittenFaceByFace) { write_box(1); }
TEST_F(Topology_driver, BoxWithNoBreakBrepsIsWrittenAsOneShell) { write_box(0); }

namespace {

// Whole solids on closed surfaces, and an open one, through the whole write
// driver: the cylinder (its side a seam face), a torus wrapped from its
// surface, and the unit box without its top face as an open solid.
enum Whole_model { CLOSED_CYLINDER, WHOLE_TORUS, OPEN_BOX };

// Counts expected after preparation, which may cut faces, so they can be higher than in the solid
// as built.
struct Whole_expect {
    const char *name;
    int faces, edges, vertices;
    int boundary_edges;  // edges with one directed-edge use (an open solid's rim)
};

// Indexed by Whole_model, so the rows must keep the order of the enum. Vertices - edges + faces is
// a quick check on a row: 4 - 6 + 4 = 2 for the cylinder, 4 - 8 + 4 = 0 for the torus and 8 - 12 +
// 5 = 1 for the open box.
const Whole_expect whole_expect[] = {
    {"cylinder", 4, 6, 4, 0},  // the side is cut in two along a second seam
    {"torus", 4, 8, 4, 0},     // cut into quadrants
    {"open_box", 5, 12, 8, 4},
};

// The parameter is a pair of the solid to build and the break_breps value to write it with.
class Whole_solid_writes : public Topology_writers, public ::testing::WithParamInterface<std::tuple<Whole_model, int>> {
protected:
    // The solid; everything else in the model is subordinate to it.
    int build(Whole_model kind)
    {
        add_point(model, 0, 0, 0, 'g');  // id 0 names no entity in a model
        const int solid = build_solid(kind);
        // Places in the table without a header hold no entity and are passed over.
        for (int id = 0; id < model.block.num_ents; ++id)
            if (id != solid && model.data()[id].header) set_usage(model, id, 'g');
        return solid;
    }
    int build_solid(Whole_model kind)
    {
        if (kind == CLOSED_CYLINDER) return build_cylinder(model).solid;
        if (kind == WHOLE_TORUS) {
            const int surface = add_torus_surface(model, 10.0, 2.0);
            // Makes room first, because the new solid and its parts are put into the table from
            // next onwards.
            EXPECT_EQ(grow_gco_data(&model.block, 20), 0);
            int solid = -1, next = model.block.num_ents;
            EXPECT_EQ(create_open_solid_from_surface(model.data(), surface, &solid, &next), 0);
            // The call moves next past the entities it made. Without copying it back, they would
            // lie beyond the count that loops over the model use.
            model.block.num_ents = next;
            return solid;
        }
        // The unit box's top face dropped: its four edges keep one face.
        Brep_model box = build_box(model);
        // Face 1 is the top. The same position is erased from the face list below, so the two
        // places must be changed together.
        const int top = box.faces[1];
        for (int e : box.edges) {
            Gco_edge *edge = static_cast<Gco_edge *>(model.data()[e].entity);
            // Closes the gaps in place; kept does not run ahead of k, so no id is overwritten
            // before it is read. An edge of the top face is left with one face, the others keep
            // both.
            int kept = 0;
            for (int k = 0; k < edge->nface; ++k)
                if (edge->faceid[k] != top) edge->faceid[kept++] = edge->faceid[k];
            edge->nface = kept;
        }
        std::vector<int> faces = box.faces;
        faces.erase(faces.begin() + 1);
        const int n = static_cast<int>(faces.size());
        Gco_brep *open = create_bsolid(GCO_CREATE_BSOLID, 0, 1, &n, faces.data());
        Gco_brep *closed = static_cast<Gco_brep *>(model.data()[box.solid].entity);
        free_bsolid(&closed);
        model.data()[box.solid].entity = open;
        model.data()[box.solid].header->entity_type = GCO_OPEN_SOLID;
        // The dropped face stays in the model but no longer names the solid as its owner.
        static_cast<Gco_face *>(model.data()[top].entity)->solid = 0;
        return box.solid;
    }
};

}  // namespace

TEST_P(Whole_solid_writes, LoadsBackAsShellOrFaces)
{
    const Whole_model kind = std::get<0>(GetParam());
    const int break_breps = std::get<1>(GetParam());
    const Whole_expect &want = whole_expect[kind];
    const int solid = build(kind);
    ASSERT_GE(solid, 0);
    // Read from the header and not from kind, since the function that wraps the torus decides the
    // type of its solid.
    const bool open = model.data()[solid].header->entity_type == GCO_OPEN_SOLID;
    translator_options.break_breps = break_breps;
    ASSERT_EQ(write(), RERERE_WRITTEN) << progress();
    DbasisDatabase *loaded = load();
    ASSERT_NE(loaded, nullptr);

    // An open solid is one shell whatever break_breps says.
    if (break_breps && !open) {
        EXPECT_EQ(count_in_progress(line_of("Beginning write of gco id %d type brep solid\n", solid)), 1) << progress();
        EXPECT_EQ(count_in_progress(line_of("gco id %d type brep solid write completed\n", solid)), 1);
        EXPECT_EQ(count_in_progress("type face written as rerere id #"), want.faces);
        expect_stats({{DBASIS_FACE, want.faces, 0, 0}, {DBASIS_SHELL, 0, 0, 0}, {DBASIS_EDGE, 0, 0, 0},
                      {DBASIS_VERTEX, 0, 0, 0}});
        EXPECT_EQ(of_type(loaded, DBASIS_FACE).size(), static_cast<size_t>(want.faces));
        EXPECT_TRUE(of_type(loaded, DBASIS_SHELL).empty());
    } else {
        const std::string line =
            open ? line_of("gco id %d type open solid written as rerere id #", solid)
                 : line_of("gco id %d type brep solid, shell index %d written as rerere id #", solid, 0);
        EXPECT_EQ(count_in_progress(line), 1) << progress();
        expect_stats({{DBASIS_SHELL, 1, 0, 0}, {DBASIS_FACE, 0, want.faces, 0}, {DBASIS_EDGE, 0, want.edges, 0},
                      {DBASIS_VERTEX, 0, want.vertices, 0}});
        std::vector<DbasisEntity> shells = of_type(loaded, DBASIS_SHELL);
        ASSERT_EQ(shells.size(), 1u);
        EXPECT_TRUE(of_type(loaded, DBASIS_FACE).empty());
        Shell_content c = content_of(shells[0]);
        EXPECT_EQ(c.faces, want.faces);
        EXPECT_EQ(c.loops, want.faces);
        EXPECT_EQ(c.edges.size(), static_cast<size_t>(want.edges));
        EXPECT_EQ(c.vertices.size(), static_cast<size_t>(want.vertices));
        // Inner edges are used twice and rim edges once: the open box has 2 * 12 - 4 = 20 directed
        // edges, which is its 5 faces with 4 sides.
        EXPECT_EQ(c.diredges, 2 * want.edges - want.boundary_edges);
        EXPECT_EQ(std::count(c.uses_per_edge.begin(), c.uses_per_edge.end(), 1), want.boundary_edges);
        EXPECT_EQ(std::count(c.uses_per_edge.begin(), c.uses_per_edge.end(), 2), want.edges - want.boundary_edges);
    }
    // Writing leaves the source solid's topology sound.
    if (!open) {
        EXPECT_EQ(check_solid_topology(model.data(), solid), 0) << progress();
    }
}

// Three solids with two option values make six tests.
INSTANTIATE_TEST_SUITE_P(Topology, Whole_solid_writes,
                         ::testing::Combine(::testing::Values(CLOSED_CYLINDER, WHOLE_TORUS, OPEN_BOX),
                                            ::testing::Values(0, 1)),
                         [](const auto &info) {
                             // The names come out as cylinder_break_breps or torus_no_break_breps.
                             // gtest wants them unique and made of letters, digits and
                             // underscores, which also binds the names in whole_expect.
                             return std::string(whole_expect[std::get<0>(info.param)].name) +
                                    (std::get<1>(info.param) ? "_break_breps" : "_no_break_breps");
                         });
