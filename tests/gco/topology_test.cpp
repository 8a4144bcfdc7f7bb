// Vertices, edges and faces, the edge search and removal in a face, the face
// copy and the marking of a body's members.
#include "gco/gco.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A face with the given domains; edgecurve holds a uv pcurve for every
// slot listed in with_curve. Built from the C heap as the library does.
Gco_face *make_face(const std::vector<int> &counts, const std::vector<int> &edges,
                    const std::vector<int> &with_curve = {})
{
    Gco_face *f = static_cast<Gco_face *>(std::calloc(1, sizeof(Gco_face)));
    f->gco_type = GCO_FACE;
    f->solid = 1;
    f->surfid = 2;
    f->dirn = -1;
    f->ndom = static_cast<int>(counts.size());
    const size_t n = edges.size();
    f->nedges = static_cast<int *>(std::malloc(sizeof(int) * (counts.size() + 1)));
    f->edgeptr = static_cast<int *>(std::malloc(sizeof(int) * (n + 1)));
    f->direction = static_cast<int *>(std::malloc(sizeof(int) * (n + 1)));
    f->edgecurve = static_cast<Gco_pcurve **>(std::calloc(n + 1, sizeof(Gco_pcurve *)));
    for (size_t i = 0; i < counts.size(); ++i) f->nedges[i] = counts[i];
    for (size_t i = 0; i < n; ++i) {
        f->edgeptr[i] = edges[i];
        // The direction follows the sign of the id, so -12 gives -1; an id of 0 counts as forward
        // and gives 1.
        f->direction[i] = edges[i] < 0 ? -1 : 1;
    }
    for (int slot : with_curve) {
        // The slot number becomes points[5], the second value of the second point, so a curve can
        // be recognised after it has moved or been copied: the curve made for slot 3 carries 3.0
        // there.
        const double pts[8] = {0, 0, 0, 1, 1, static_cast<double>(slot), 0, 1};
        f->edgecurve[slot] = create_pcurve(700, 1, 2, pts);
    }
    return f;
}

// ---- vertex and edge ---------------------------------------------------------------------------------

TEST(Vertex, CreateCopyAndFree)
{
    const double org[3] = {1, 2, 3};
    const int edges[3] = {4, 5, 6};
    Gco_vertex *v = create_vertex(2300, org, 9, 3, edges);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->gco_type, GCO_VERTEX);
    EXPECT_EQ(v->solid, 9);
    ASSERT_EQ(v->ncurves, 3);
    EXPECT_NE(v->edgelist, edges);
    Gco_vertex *c = copy_vertex(&v);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->edgelist, v->edgelist);
    // The source goes first, so the values read from c below cannot come from memory shared with
    // v.
    free_vertex(&v);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(c->org[2], 3.0);
    EXPECT_EQ(c->edgelist[2], 6);
    free_vertex(&c);
    free_vertex(&c);   // nothing, silently

    Gco_vertex *empty = create_vertex(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->ncurves, 0);
    EXPECT_EQ(empty->edgelist, nullptr);
    free_vertex(&empty);
}

TEST(Vertex, BadModeAndBadCopySourceAreReported)
{
    Gco_vertex *v = nullptr;
    // Code 2301 is reported, yet a vertex still comes back, so the caller has to free it.
    // create_edge differs: too many faces gives null.
    std::string out = capture_stdout([&] { v = create_vertex(2301); });
    ASSERT_NE(v, nullptr);
    EXPECT_NE(out.find("%GCO_ERR% 2 in Function [create_vertex]"), std::string::npos);
    v->gco_type = GCO_EDGE;
    // The non-null start value, which is not dereferenced, proves that the null below was returned
    // by copy_vertex and not merely left over.
    Gco_vertex *c = reinterpret_cast<Gco_vertex *>(1);
    out = capture_stdout([&] { c = copy_vertex(&v); });
    EXPECT_EQ(c, nullptr);
    EXPECT_NE(out.find("%GCO_ERR% 1 in Function [copy_vertex]"), std::string::npos);
    free_vertex(&v);
}

TEST(Edge, FaceListBeyondTheCountIsMinusOne)
{
    struct Case {
        int nface;
        int want[2];
    };
    const int faces[2] = {11, 12};
    const int verts[2] = {21, 22};
    // Both ids are in the array in each case, so with a count of 1 the 12 must be ignored and the
    // second place filled with -1.
    const Case cases[] = {{0, {-1, -1}}, {1, {11, -1}}, {2, {11, 12}}};
    for (const Case &k : cases) {
        Gco_edge *e = create_edge(2200, 30, k.nface, faces, verts);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->faceid[0], k.want[0]) << k.nface;
        EXPECT_EQ(e->faceid[1], k.want[1]) << k.nface;
        EXPECT_EQ(e->vertid[1], 22);
        EXPECT_EQ(e->curvid, 30);
        free_edge(&e);
    }
}

TEST(Edge, MoreThanTwoFacesIsRefused)
{
    const int faces[3] = {1, 2, 3};
    const int verts[2] = {4, 5};
    Gco_edge *e = reinterpret_cast<Gco_edge *>(1);
    std::string out = capture_stdout([&] { e = create_edge(2200, 7, 3, faces, verts); });
    EXPECT_EQ(e, nullptr);
    EXPECT_NE(out.find("%GCO_ERR% 2 in Function [create_edge]"), std::string::npos);
}

TEST(Edge, CopyClearsTheReservedInts)
{
    const int faces[1] = {3};
    const int verts[2] = {4, 5};
    Gco_edge *e = create_edge(2200, 7, 1, faces, verts);
    ASSERT_NE(e, nullptr);
    // Without these nonzero values a plain copy of the struct would pass the zero check as well.
    for (int &r : e->reserved) r = 99;
    Gco_edge *c = copy_edge(&e);
    ASSERT_NE(c, nullptr);
    for (int r : c->reserved) EXPECT_EQ(r, 0);
    EXPECT_EQ(c->faceid[0], 3);
    EXPECT_EQ(c->faceid[1], -1);
    free_edge(&e);
    free_edge(&c);
}

// ---- pcurve maker ------------------------------------------------------------------------------------------

TEST(SplitCurve, NurbsCreatorTestsItsPointsBeforeCopyingThem)
{
    const double knots[2] = {0, 1}, origin[3] = {0, 0, 0}, extents[2] = {0, 1};
    Gco_pcurve *pc = reinterpret_cast<Gco_pcurve *>(1);
    // The other arguments fit a curve of degree 1 with two points, whose knot count is 1 + 2 - 1 =
    // 2, so the null points are the one thing to report.
    std::string out = capture_stdout([&] { pc = create_pcurve(702, 1, 2, nullptr, knots, origin, 0, extents); });
    EXPECT_EQ(pc, nullptr);
    EXPECT_NE(out.find("%GCO_ERR% 7 in Function [create_pcurve]"), std::string::npos);
}

// ---- faces -----------------------------------------------------------------------------------------------------

TEST(FaceEdges, FindReportsDomainPositionAndIndex)
{
    // Domain 0 takes slots 0 to 2 and domain 1 slots 3 to 6, so edge 15 at position 2 of domain 1
    // has index 3 + 2 = 5.
    Gco_face *f = make_face({3, 4}, {10, 11, -12, 13, 14, 15, 16});
    int dom = 7, pos = -1, idx = -1;
    ASSERT_EQ(find_face_edge(f, 15, &dom, &pos, &idx), 0);
    EXPECT_EQ(dom, 1);
    EXPECT_EQ(pos, 2);
    EXPECT_EQ(idx, 5);
    ASSERT_EQ(find_face_edge(f, -12, &dom, &pos, &idx), 0);
    EXPECT_EQ(idx, 2);
    // The search compares signed ids: 12 is not found although -12 is present. A miss sets dom to
    // -1 and leaves pos at its old value.
    pos = idx = 42;
    EXPECT_EQ(find_face_edge(f, 12, &dom, &pos, &idx), -1);
    EXPECT_EQ(dom, -1);
    EXPECT_EQ(pos, 42);
    free_face(&f);
    EXPECT_EQ(f, nullptr);
}

TEST(FaceEdges, RemovingTheOnlyEdgeOfADomainRemovesTheDomain)
{
    // Edge 20 fills domain 1 alone at slot 2. Its removal must close the gap in nedges as well as
    // in the edge arrays, giving counts 2 and 2.
    Gco_face *f = make_face({2, 1, 2}, {10, 11, 20, 30, 31}, {2, 3});
    ASSERT_EQ(remove_face_edge(f, 20), 0);
    EXPECT_EQ(f->ndom, 2);
    EXPECT_EQ(f->nedges[0], 2);
    EXPECT_EQ(f->nedges[1], 2);
    const int want[4] = {10, 11, 30, 31};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f->edgeptr[i], want[i]);
    // The uv curve of slot 3 moved down with its edge.
    ASSERT_NE(f->edgecurve[2], nullptr);
    EXPECT_EQ(f->edgecurve[2]->points[5], 3.0);
    // The last slot is emptied after the shift; a pointer left there would name the same curve
    // twice.
    EXPECT_EQ(f->edgecurve[3], nullptr);

    EXPECT_EQ(remove_face_edge(f, 99), -1);
    EXPECT_EQ(f->ndom, 2);
    EXPECT_EQ(f->edgeptr[3], 31);
    free_face(&f);
}

TEST(FaceCopy, CopiesSlotsSignsAndOwnCurves)
{
    Gco_face *f = make_face({3, 1}, {5, -6, 7, 8}, {1});
    Gco_face *c = copy_face(&f);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ndom, 2);
    EXPECT_EQ(c->surfid, 2);
    EXPECT_EQ(c->dirn, -1);
    const int want[4] = {5, -6, 7, 8};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c->edgeptr[i], want[i]);
        EXPECT_EQ(c->direction[i], f->direction[i]);
    }
    ASSERT_NE(c->edgecurve[1], nullptr);
    EXPECT_NE(c->edgecurve[1], f->edgecurve[1]);
    EXPECT_EQ(c->edgecurve[0], nullptr);
    free_face(&f);
    EXPECT_EQ(c->edgecurve[1]->points[5], 1.0);
    free_face(&c);
}

// ---- body members ------------------------------------------------------------------------------------------------

TEST(BrepMembers, MarksFacesSurfacesEdgesCurvesAndVertices)
{
    Test_block b;
    // Ids: 0 body, 1-2 faces, 3-4 surfaces, 5-7 edges, 8-10 curves, 11-14 vertices, 15 a face without data.
    const int nfaces[1] = {3};
    const int faceid[3] = {1, 2, 15};
    b.add(GCO_BSOLID, create_bsolid(2400, 1, 1, nfaces, faceid));
    Gco_face *f1 = make_face({2}, {5, 6});
    f1->surfid = 3;
    // Edge 7 is used reversed and the 0 names no edge; id 0 is the body, whose mark is expected to
    // stay 0.
    Gco_face *f2 = make_face({2}, {-7, 0});
    f2->surfid = 4;
    b.add(GCO_FACE, f1);
    b.add(GCO_FACE, f2);
    // Points sit at the ids of surfaces, curves and vertices, and the marks are expected all the
    // same. The order of the add calls fixes those ids.
    for (int s = 3; s <= 4; ++s) b.add(GCO_POINT, create_point(0));
    const int curves[3] = {8, 9, 10};
    const int verts[3][2] = {{11, 12}, {12, 13}, {13, 14}};
    for (int e = 0; e < 3; ++e) b.add(GCO_EDGE, create_edge(2200, curves[e], 0, nullptr, verts[e]));
    for (int k = 8; k <= 14; ++k) b.add(GCO_POINT, create_point(0));
    int bare = b.add(GCO_FACE, nullptr);
    ASSERT_EQ(bare, 15);

    std::vector<int> table(16, 0);
    EXPECT_EQ(mark_brep_members(b.data(), 0, 0, table.data()), 0);
    //                        0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15
    const int want[16] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 0};
    // Edges 5 and 6 lead to curves 8 and 9 and vertices 11 to 13. Edge 7 is listed as -7: it is
    // marked itself, but curve 10 and vertex 14 stay 0. Face 15 has no data and is not marked.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(table[i], want[i]) << "id " << i;
}

}  // namespace
