// The repairs the sewing runs: short edges and thin faces, the merge
// decisions for coincident edges, vertex matching without a grid and the
// curve joins at two-edge vertices.
#include "brep/sew/sew.h"
#include "brep/solid_checks.h"
#include "geometry/curve_ops.h"
#include "gco/gco.h"
#include "geometry/curve_ops.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/sew_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace sew_repairs_test {

// Origin and in-plane axes: the planes and arcs the tests below add by hand lie in z = 0, so their
// gaps and angles can be read from x and y alone.
const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};

class SewRepairs : public Progress_fixture {
protected:
    // The base set-up runs first, so the option set here has the last word. A test that needs
    // edges left unmerged sets it back to 0 in its own body.
    void SetUp() override
    {
        Progress_fixture::SetUp();
        translator_options.merge_sewn_edges = 1;
    }
};

// The cast is unchecked: T must match the entity type stored at id, and the result is null where
// the entity is gone, so test live() first when a removal is possible.
template <class T>
T *data_of(Test_block &b, int id)
{
    return static_cast<T *>(b.data()[id].entity);
}

// An entity counts as live only with a header, a non-negative id and its data. The header is
// tested first, and tests that care how an entity was removed compare he_id themselves.
bool live(Test_block &b, int id) { return b.data()[id].header && b.data()[id].he_id >= 0 && b.data()[id].entity; }

// Sums the loop lengths over the face's domains. It counts slots, not distinct edges: an edge that
// a face runs twice counts twice.
int slots_of(Test_block &b, int face)
{
    const Gco_face *f = data_of<Gco_face>(b, face);
    int n = 0;
    for (int d = 0; d < f->ndom; ++d) n += f->nedges[d];
    return n;
}

// Collapsing one edge of a box must take one of its eight vertices and one slot from each of the
// two faces beside it, and still leave a solid that passes the topology check.
TEST_F(SewRepairs, ShortBoxEdgeGoesAndItsVerticesBecomeOne)
{
    Test_block b;
    const Brep_model m = build_box(b);
    // Pull corner 1 to within 0.001 of corner 0, with the ends of its three edges.
    const double moved[3] = {0.001, 0, 0};
    const int v1 = m.vertices[1];
    std::copy(moved, moved + 3, data_of<Gco_vertex>(b, v1)->org);
    int shrunk = -1;
    for (int e : m.edges) {
        Gco_edge *ed = data_of<Gco_edge>(b, e);
        Gco_string *s = data_of<Gco_string>(b, ed->curvid);
        // The two points of a box edge's string are taken to follow vertid, so end k starts at
        // coordinate 3 * k. Moving the vertex alone would leave the curve ends a unit away from
        // it.
        for (int k = 0; k < 2; ++k)
            if (ed->vertid[k] == v1) std::copy(moved, moved + 3, s->sections[0].points + 3 * k);
        // Matches the edge only when it runs from corner 0 to corner 1; if the box stored it the
        // other way, shrunk would stay -1 and the assertion below would stop the test.
        if ((ed->vertid[0] == m.vertices[0] && ed->vertid[1] == v1)) shrunk = e;
    }
    ASSERT_GE(shrunk, 0);
    // The neighbouring faces are read now because the edge's data is gone after the removal.
    const int f0 = data_of<Gco_edge>(b, shrunk)->faceid[0], f1 = data_of<Gco_edge>(b, shrunk)->faceid[1];
    EXPECT_EQ(remove_short_edges(b.data(), m.solid, 0.01), 0);
    EXPECT_FALSE(live(b, shrunk));
    int vertices = 0;
    for (int v : m.vertices) vertices += live(b, v);
    EXPECT_EQ(vertices, 7);
    // Each neighbour was a four-sided face, so losing the collapsed edge leaves three slots.
    EXPECT_EQ(slots_of(b, f0), 3);
    EXPECT_EQ(slots_of(b, f1), 3);
    EXPECT_EQ(check_solid_topology(b.data(), m.solid), 0);
}

// Closeness of the end vertices alone must not condemn an edge. These are 0.0005 apart, well
// inside 0.01, but the curve between them climbs to (0.5, 1, 0) and is about 2.24 long.
TEST_F(SewRepairs, EdgeThatBulgesBetweenCloseVerticesStays)
{
    Test_block b;
    const double p0[3] = {0, 0, 0}, p1[3] = {0.0005, 0, 0}, p2[3] = {0.5, -1, 0};
    const int v0 = add_vertex(b, p0), v1 = add_vertex(b, p1), v2 = add_vertex(b, p2);
    const int loop = add_edge(b, add_string_curve(b, {0, 0, 0, 0.5, 1, 0, 0.0005, 0, 0}), v0, v1);
    const int e2 = add_edge(b, add_string_curve(b, {0.0005, 0, 0, 0.5, -1, 0}), v1, v2);
    const int e3 = add_edge(b, add_string_curve(b, {0.5, -1, 0, 0, 0, 0}), v2, v0);
    const int f = add_face(b, add_plane_surface(b, O, X, Y), {{{loop, 1}, {e2, 1}, {e3, 1}}});
    const int body = add_open_solid(b, {f});
    EXPECT_EQ(remove_short_edges(b.data(), body, 0.01), 0);
    EXPECT_TRUE(live(b, loop));
    EXPECT_EQ(slots_of(b, f), 3);
}

// The two edges lie 0.0001 apart under a tolerance of 0.001 and no other face uses them.
// Everything the face owned goes with it, vertices and curves included, while the body itself
// remains with a face count of zero.
TEST_F(SewRepairs, BodyOfOneThinFaceIsEmptied)
{
    Test_block b;
    const double p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0};
    const int v0 = add_vertex(b, p0), v1 = add_vertex(b, p1);
    const int cb = add_string_curve(b, {0, 0, 0, 1, 0, 0}), cc = add_string_curve(b, {1, 0.0001, 0, 0, 0.0001, 0});
    const int eb = add_edge(b, cb, v0, v1), ec = add_edge(b, cc, v1, v0);
    const int plane = add_plane_surface(b, O, X, Y);
    const int f = add_face(b, plane, {{{eb, 1}, {ec, 1}}});
    const int body = add_open_solid(b, {f});
    EXPECT_EQ(remove_thin_face(b.data(), body, f, 0.001), 0);
    for (int id : {f, plane, eb, ec, cb, cc, v0, v1}) EXPECT_EQ(b.data()[id].he_id, GCO_ID_VACANT) << id;
    EXPECT_EQ(data_of<Gco_brep>(b, body)->nfaces[0], 0);
}

// A thin face T of two coincident lines b (v0 to v1) and c (back, 0.0001
// off) between two triangles: U above uses b, W below uses c. T goes and U
// takes c in b's slot, running it the way b ran there. When U already holds
// c, nothing is removed.
TEST_F(SewRepairs, ThinFaceBetweenNeighboursHandsItsSurvivingEdgeOn)
{
    for (bool neighbour_holds_c : {false, true}) {
        SCOPED_TRACE(neighbour_holds_c);
        Test_block b;
        const double p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0}, p2[3] = {0.5, 1, 0}, p3[3] = {0.5, -1, 0};
        const int v0 = add_vertex(b, p0), v1 = add_vertex(b, p1), v2 = add_vertex(b, p2), v3 = add_vertex(b, p3);
        const int cb = add_string_curve(b, {0, 0, 0, 1, 0, 0}), cc = add_string_curve(b, {1, 0.0001, 0, 0, 0.0001, 0});
        const int eb = add_edge(b, cb, v0, v1), ec = add_edge(b, cc, v1, v0);
        const int up0 = add_edge(b, add_string_curve(b, {0, 0, 0, 0.5, 1, 0}), v0, v2);
        const int up1 = add_edge(b, add_string_curve(b, {0.5, 1, 0, 1, 0, 0}), v2, v1);
        const int down0 = add_edge(b, add_string_curve(b, {1, 0, 0, 0.5, -1, 0}), v1, v3);
        const int down1 = add_edge(b, add_string_curve(b, {0.5, -1, 0, 0, 0, 0}), v3, v0);
        // T gets a plane of its own, separate from those of U and W, so that its removal can be
        // checked without touching a neighbour's surface.
        const int plane = add_plane_surface(b, O, X, Y);
        const int t = add_face(b, plane, {{{eb, 1}, {ec, 1}}});
        // In the refused case U is bounded by b and c alone. Putting c into b's slot would make U
        // run the same edge twice.
        const int u = neighbour_holds_c ? add_face(b, add_plane_surface(b, O, X, Y), {{{eb, -1}, {ec, -1}}})
                                        : add_face(b, add_plane_surface(b, O, X, Y), {{{eb, -1}, {up0, 1}, {up1, 1}}});
        const int w = add_face(b, add_plane_surface(b, O, X, Y), {{{ec, -1}, {down0, 1}, {down1, 1}}});
        const int body = add_open_solid(b, {t, u, w});
        // The result is 0 in both runs: declining to remove the face is not an error, so only the
        // state of the body tells the two outcomes apart.
        EXPECT_EQ(remove_thin_face(b.data(), body, t, 0.001), 0);
        const Gco_brep *solid = data_of<Gco_brep>(b, body);
        if (neighbour_holds_c) {
            EXPECT_TRUE(live(b, t));
            EXPECT_TRUE(live(b, eb));
            EXPECT_EQ(solid->nfaces[0], 3);
            continue;
        }
        for (int id : {t, plane, eb, cb}) EXPECT_EQ(b.data()[id].he_id, GCO_ID_VACANT) << id;
        ASSERT_EQ(solid->nfaces[0], 2);
        EXPECT_EQ(solid->faceid[0], u);
        EXPECT_EQ(solid->faceid[1], w);
        const Gco_face *uf = data_of<Gco_face>(b, u);
        EXPECT_EQ(uf->edgeptr[0], ec);
        EXPECT_EQ(uf->direction[0], 1);   // c runs v1 to v0, as U walked b
        const Gco_edge *c = data_of<Gco_edge>(b, ec);
        ASSERT_EQ(c->nface, 2);
        // Compared as a sum because the order of the two faces on the edge does not matter here.
        EXPECT_EQ(c->faceid[0] + c->faceid[1], u + w);
        for (int v : {v0, v1}) {
            const Gco_vertex *vx = data_of<Gco_vertex>(b, v);
            // The vertices outlive b, so their edge lists must no longer name it.
            for (int k = 0; k < vx->ncurves; ++k) EXPECT_NE(vx->edgelist[k], eb) << v;
        }
    }
}

// Both faces are 0.0004 wide under a tolerance of 0.001, so clean-up consumes them before any
// matching. The call still succeeds, sets the body count from 1 to 0 and reports the reason in the
// progress text, which is why progress is opened first.
TEST_F(SewRepairs, SliversNarrowerThanTheToleranceLeaveNothingToSew)
{
    open_progress("slivers.txt", false);
    Test_block b;
    const int a = add_loose_polygon_face(b, {0, 0, 0, 1, 0, 0, 1, 0.0004, 0, 0, 0.0004, 0});
    const int c = add_loose_polygon_face(b, {0, 2, 0, 1, 2, 0, 1, 2.0004, 0, 0, 2.0004, 0});
    int body = add_open_solid(b, {a, c});
    int count = 1;
    EXPECT_EQ(sew_brep_bodies(&b.block, &body, &count, 0.001), 0);
    EXPECT_EQ(count, 0);
    EXPECT_NE(progress_text().find("Removal of small features has left no bodies for sewing\n"), std::string::npos);
}

// measure_edge_pair_offset answers 1 for coincident and 0 for not, and fills in the offset even
// when the answer is 0. The middle of the bowed edge is 0.2 off the straight one: too far for a
// tolerance of 0.1, close enough for 0.25.
TEST_F(SewRepairs, CoincidenceDecidesWhichEdgesMerge)
{
    Test_block b;
    const double p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0};
    const int v0 = add_vertex(b, p0), v1 = add_vertex(b, p1);
    // Bowed apart by twice the tolerance in the middle: no merge.
    const int straight = add_edge(b, add_string_curve(b, {0, 0, 0, 1, 0, 0}), v0, v1);
    const int bowed = add_edge(b, add_string_curve(b, {0, 0, 0, 0.5, 0.2, 0, 1, 0, 0}), v0, v1);
    double offset = 0.0;
    const int pair[2] = {straight, bowed};
    EXPECT_EQ(measure_edge_pair_offset(b.data(), pair, 0.1, &offset), 0);
    EXPECT_GT(offset, 0.1);
    // Within the tolerance they coincide.
    EXPECT_EQ(measure_edge_pair_offset(b.data(), pair, 0.25, &offset), 1);

    // Three coincident closed circles at one vertex: the group stays.
    const int v = add_vertex(b, p1);
    std::vector<int> circles;
    // Each circle starts and ends at v, which sits at (1, 0, 0), the arc's point at angle 0. Three
    // of them cannot be paired off, so the merge must report SEW_TOPOLOGY and leave all of them in
    // place.
    for (int k = 0; k < 3; ++k) circles.push_back(add_edge(b, add_arc_curve(b, O, X, Y, 1.0, 0.0, 2 * M_PI), v, v));
    EXPECT_EQ(merge_closed_edge_group(b.data(), circles.data(), 3, 0.01), SEW_TOPOLOGY);
    for (int e : circles) EXPECT_TRUE(live(b, e));
}

// Nine unit squares in a 3 by 3 sheet with no extent in z. Their pitch is 1 + 1e-5, so the first
// column ends at x = 1 and the next begins at 1.00001: corners never match exactly but lie well
// inside the tolerance of 0.001.
TEST_F(SewRepairs, FlatSheetIsMatchedWithoutAGrid)
{
    Test_block b;
    std::vector<int> ids;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const double x = i * (1 + 1e-5), y = j * (1 + 1e-5);
            ids.push_back(
                add_open_solid(b, {add_loose_polygon_face(b, {x, y, 0, x + 1, y, 0, x + 1, y + 1, 0, x, y + 1, 0})}));
        }
    // The counts below take each unit edge by itself, so the merging that the fixture switches on
    // is switched off.
    translator_options.merge_sewn_edges = 0;
    int count = static_cast<int>(ids.size());
    // The call rewrites ids and count in place; afterwards the single sewn body is ids[0].
    ASSERT_EQ(sew_brep_bodies(&b.block, ids.data(), &count, 0.001), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(b.data()[ids[0]].header->entity_type, 27);
    int shared = 0, four = 0;
    for (int i = 0; i < b.block.num_ents; ++i) {
        if (!live(b, i)) continue;
        if (b.data()[i].header->entity_type == GCO_EDGE) shared += data_of<Gco_edge>(b, i)->nface == 2;
        if (b.data()[i].header->entity_type == GCO_VERTEX) four += data_of<Gco_vertex>(b, i)->ncurves == 4;
    }
    // Two inner lines in each direction, three unit edges long, give 2 * 2 * 3 = 12 shared edges.
    // They cross at four inner corners, where four edges meet.
    EXPECT_EQ(shared, 12);
    EXPECT_EQ(four, 4);
}

TEST_F(SewRepairs, FreeEdgeListGrowsPastItsRoom)
{
    Test_block b;
    const std::vector<int> bodies = build_t_junction(b, 0.0);
    // Every edge is free; the list is given no room for appended edges.
    std::vector<int> edges, vertices;
    for (int i = 0; i < b.block.num_ents; ++i) {
        if (!live(b, i)) continue;
        if (b.data()[i].header->entity_type == GCO_EDGE) edges.push_back(i);
        if (b.data()[i].header->entity_type == GCO_VERTEX) vertices.push_back(i);
    }
    // The long edge's ends coincide with the other face's: take those out.
    std::vector<int> listed;
    for (int v : vertices) {
        const double *p = data_of<Gco_vertex>(b, v)->org;
        bool duplicate = false;
        for (int w : listed) {
            const double *q = data_of<Gco_vertex>(b, w)->org;
            duplicate |= p[0] == q[0] && p[1] == q[1] && p[2] == q[2];
        }
        if (!duplicate) listed.push_back(v);
    }
    // Capacity equals the count, so the first appended edge already forces the list to grow. It is
    // passed by address and comes from malloc, because the call may replace the buffer; the test
    // frees whichever one it gets back.
    int count = static_cast<int>(edges.size()), capacity = count;
    int *list = static_cast<int *>(std::malloc(sizeof(int) * capacity));
    std::copy(edges.begin(), edges.end(), list);
    int start = b.block.num_ents;
    EXPECT_EQ(split_edges_at_vertices(&b.block, &count, &list, &capacity, static_cast<int>(listed.size()),
                                      listed.data(), &start, 0.001),
              0);
    // Exactly one edge is split: the old one keeps its place and the new piece is appended at the
    // end of the list.
    EXPECT_EQ(count, static_cast<int>(edges.size()) + 1);
    EXPECT_GE(capacity, count);
    EXPECT_TRUE(live(b, list[count - 1]));
    EXPECT_EQ(b.data()[list[count - 1]].header->entity_type, GCO_EDGE);
    std::free(list);
}

// Two cubic edges from (-1, 0, 0) to the origin and on, turned by the angle,
// both between the same two faces (or on one face only).
struct Join_fixture {
    int middle = -1, e0 = -1, e1 = -1;
};

// Control points at even thirds make the cubic run at constant speed: from (-1, 0, 0) to the
// origin, x is -1, -2/3, -1/3, 0. The curve type stores npoints + degree - 1 knots, here 4 + 3 - 1
// = 6.
int cubic_line(Test_block &b, const double *from, const double *to)
{
    std::vector<double> pts;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) pts.push_back(from[k] + (to[k] - from[k]) * i / 3.0);
    return add_pcurve_curve(b, 3, pts, {0, 0, 0, 1, 1, 1});
}

// Only e0 and e1 meet at the middle vertex, with or without the second face. That face runs both
// backwards, from c through the middle to a, and closes through d.
Join_fixture build_join(Test_block &b, double degrees, bool two_faces)
{
    const double r = degrees * M_PI / 180.0;
    const double a[3] = {-1, 0, 0}, m[3] = {0, 0, 0}, c[3] = {std::cos(r), std::sin(r), 0}, d[3] = {0, -1, 0};
    Join_fixture j;
    const int va = add_vertex(b, a), vm = add_vertex(b, m), vc = add_vertex(b, c), vd = add_vertex(b, d);
    j.middle = vm;
    j.e0 = add_edge(b, cubic_line(b, a, m), va, vm);
    j.e1 = add_edge(b, cubic_line(b, m, c), vm, vc);
    const int back = add_edge(b, add_string_curve(b, {c[0], c[1], 0, a[0], a[1], 0}), vc, va);
    const int plane = add_plane_surface(b, O, X, Y);
    const int f = add_face(b, plane, {{{j.e0, 1}, {j.e1, 1}, {back, 1}}});
    std::vector<int> faces{f};
    if (two_faces) {
        const int down1 = add_edge(b, add_string_curve(b, {a[0], a[1], 0, d[0], d[1], 0}), va, vd);
        const int down2 = add_edge(b, add_string_curve(b, {d[0], d[1], 0, c[0], c[1], 0}), vd, vc);
        faces.push_back(add_face(b, plane, {{{j.e1, -1}, {j.e0, -1}, {down1, 1}, {down2, 1}}}));
    }
    add_open_solid(b, faces);
    return j;
}

TEST_F(SewRepairs, SmoothPcurveEdgesJoinWithinTheirAngle)
{
    // One case passes and each of the others breaks a single condition: too sharp a turn, or just
    // one face. The angle allowed lies between 3 and 5 degrees, tighter than tangents_parallel,
    // which accepts 5.
    struct Case {
        double degrees;
        bool two_faces;
        bool joined;
    } cases[] = {{3, true, true}, {5, true, false}, {3, false, false}};
    for (const Case &c : cases) {
        Test_block b;
        const Join_fixture j = build_join(b, c.degrees, c.two_faces);
        // Leaving a vertex unjoined also returns 0, so the outcome is read from which entities are
        // still live.
        EXPECT_EQ(join_curves_at_vertices(&b.block, 1, &j.middle, 0.001), 0);
        EXPECT_EQ(!live(b, j.middle), c.joined) << c.degrees << " " << c.two_faces;
        EXPECT_EQ(!live(b, j.e1), c.joined);
        if (!c.joined) continue;
        EXPECT_EQ(b.data()[j.middle].he_id, GCO_ID_DELETED);
        // e0 survives and carries the joined curve, so its curvid is read after the call.
        // Parameters 0 and 1 must give the outer ends: x = -1 and, for 3 degrees, x = cos 3° =
        // 0.99863.
        const Gco_edge *e = data_of<Gco_edge>(b, j.e0);
        const double ends[2] = {0, 1};
        double pts[6];
        ASSERT_EQ(eval_curve_points(b.data(), e->curvid, 2, ends, 1, pts), 0);
        EXPECT_NEAR(pts[0], -1.0, 1e-9);
        EXPECT_NEAR(pts[3], std::cos(c.degrees * M_PI / 180.0), 1e-9);
    }
}

}  // namespace sew_repairs_test
