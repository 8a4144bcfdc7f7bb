// The quadrant split of faces on closed surfaces: the line, corner and side
// tables of the grid row by row, the record allocator, the loop tracing of
// a quadrant, a whole torus face cut into four quadrant faces over shared
// grid edges, the trimmed surface copies of the quadrants, and the clean-up
// of small edges and vertex gaps.
#include "brep/quadrant_split.h"

#include "brep/solid_checks.h"
#include "gco/gco.h"
#include "geometry/curve_ops.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "runtime/options.h"
#include "tests/support/brep_builders.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

// Named, so that the unity build of the test folder keeps its helpers apart.
namespace quadrant_split_test {

// umin, vmin, umid, vmid, umax, vmax: every value distinct, so a row's
// parameter tells which limit it is.
const double RANGE[6] = {0.0, 10.0, 1.0, 11.0, 2.0, 12.0};

// ---- tables --------------------------------------------------------------------------------------------

TEST(QuadrantGrid, CornerLineCodesRowByRow)
{
    // Rows: end, corner u index, corner v index, then per quadrant the line
    // and the range index of its parameter (0 0 for an impossible case).
    struct Row {
        int end, u, v;
        int q[4][2];
    } const rows[] = {
        {1, 0, 1, {{1, 1}, {1, 1}, {1, 1}, {1, 1}}}, {1, 0, 3, {{4, 0}, {0, 0}, {1, 3}, {0, 0}}},
        {1, 0, 5, {{6, 0}, {6, 0}, {6, 0}, {6, 0}}}, {1, 2, 1, {{2, 2}, {3, 1}, {0, 0}, {0, 0}}},
        {1, 2, 3, {{3, 3}, {4, 2}, {4, 2}, {3, 3}}}, {1, 2, 5, {{0, 0}, {0, 0}, {3, 5}, {6, 2}}},
        {1, 4, 1, {{2, 4}, {2, 4}, {2, 4}, {2, 4}}}, {1, 4, 3, {{0, 0}, {5, 3}, {0, 0}, {4, 4}}},
        {1, 4, 5, {{5, 5}, {5, 5}, {5, 5}, {5, 5}}}, {2, 0, 1, {{2, 0}, {2, 0}, {2, 0}, {2, 0}}},
        {2, 0, 3, {{1, 3}, {0, 0}, {4, 0}, {0, 0}}}, {2, 0, 5, {{1, 5}, {1, 5}, {1, 5}, {1, 5}}},
        {2, 2, 1, {{3, 1}, {2, 2}, {0, 0}, {0, 0}}}, {2, 2, 3, {{4, 2}, {3, 3}, {3, 3}, {4, 2}}},
        {2, 2, 5, {{0, 0}, {0, 0}, {6, 2}, {3, 5}}}, {2, 4, 1, {{5, 1}, {5, 1}, {5, 1}, {5, 1}}},
        {2, 4, 3, {{0, 0}, {4, 4}, {0, 0}, {5, 3}}}, {2, 4, 5, {{6, 4}, {6, 4}, {6, 4}, {6, 4}}},
    };
    for (const Row &r : rows)
        for (int q = 1; q <= 4; ++q) {
            SCOPED_TRACE(testing::Message() << "end " << r.end << " corner " << r.u << "," << r.v << " q" << q);
            int line = -7;
            double param = -7.0;
            const int status = corner_line_code(RANGE, r.u, r.v, q, r.end, &line, &param);
            if (r.q[q - 1][0] == 0) {
                EXPECT_EQ(status, -1);
                continue;
            }
            ASSERT_EQ(status, 0);
            EXPECT_EQ(line, r.q[q - 1][0]);
            EXPECT_EQ(param, RANGE[r.q[q - 1][1]]);
        }
    int line = 0;
    double param = 0.0;
    EXPECT_EQ(corner_line_code(RANGE, 1, 1, 1, 1, &line, &param), -1);   // not a corner
    EXPECT_EQ(corner_line_code(RANGE, 0, 1, 5, 1, &line, &param), -1);   // no such quadrant
    EXPECT_EQ(corner_line_code(RANGE, 0, 1, 1, 3, &line, &param), -1);   // no such end
}

TEST(QuadrantGrid, NextCornerRowByRow)
{
    // line, quadrant, next line, corner, range index on this line, on the next.
    struct Row {
        int line, q, next, corner, here, there;
    } const rows[] = {
        {1, 1, 2, 0, 1, 0}, {1, 2, 4, 2, 3, 0}, {1, 3, 4, 2, 3, 0}, {1, 4, 4, 2, 3, 0},
        {2, 1, 3, 1, 2, 1}, {2, 2, 5, 0, 4, 1}, {2, 3, 5, 0, 4, 1}, {2, 4, 5, 0, 4, 1},
        {3, 1, 4, 3, 3, 2}, {3, 2, 2, 1, 1, 2}, {3, 3, 6, 1, 5, 2}, {3, 4, 4, 3, 3, 2},
        {4, 1, 1, 2, 0, 3}, {4, 2, 3, 3, 2, 3}, {4, 3, 3, 3, 2, 3}, {4, 4, 5, 2, 4, 3},
        {5, 1, 6, 0, 5, 4}, {5, 2, 4, 2, 3, 4}, {5, 3, 6, 0, 5, 4}, {5, 4, 6, 0, 5, 4},
        {6, 1, 3, 1, 2, 5}, {6, 2, 3, 1, 2, 5}, {6, 3, 1, 0, 0, 5}, {6, 4, 3, 1, 2, 5},
        {9, 3, 1, 0, 0, 5}, {0, 1, 3, 1, 2, 5},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << "line " << r.line << " q" << r.q);
        int next = -1, corner = -1, here = -1, there = -1;
        next_grid_corner(r.line, r.q, &next, &corner, &here, &there);
        EXPECT_EQ(next, r.next);
        EXPECT_EQ(corner, r.corner);
        EXPECT_EQ(here, r.here);
        EXPECT_EQ(there, r.there);
    }
}

class FreeEdgeTables : public Progress_fixture {};

TEST_F(FreeEdgeTables, CornerTurnsAndSidesRowByRow)
{
    open_progress("free_edge_tables.txt", false);
    // c, from, to: next corner, direction, quadrant, line.
    struct Turn {
        int c, a, b, next, dir, q, line;
    } const turns[] = {
        {1, 0, 1, 3, 1, 1, 3},   {1, 0, 2, 3, -1, 2, 4},  {1, 1, 0, 2, 1, 2, 5},   {1, 1, 3, 2, -1, 1, 4},
        {1, 2, 0, 1, -1, 4, 6},  {1, 2, 3, 1, 1, 3, 3},   {1, 3, 1, 0, -1, 3, 6},  {1, 3, 2, 0, 1, 4, 5},
        {-1, 0, 1, 3, -1, 4, 3}, {-1, 0, 2, 3, 1, 3, 4},  {-1, 1, 0, 2, -1, 3, 1}, {-1, 1, 3, 2, 1, 4, 4},
        {-1, 2, 0, 1, 1, 1, 2},  {-1, 2, 3, 1, -1, 2, 3}, {-1, 3, 1, 0, 1, 2, 2},  {-1, 3, 2, 0, -1, 1, 1},
    };
    for (const Turn &t : turns) {
        SCOPED_TRACE(testing::Message() << t.c << ": " << t.a << " to " << t.b);
        int next = -1, dir = 0, q = 0, line = 0;
        ASSERT_EQ(next_free_edge_corner(t.a, t.b, t.c, &next, &dir, &q, &line), 0);
        EXPECT_EQ(next, t.next);
        EXPECT_EQ(dir, t.dir);
        EXPECT_EQ(q, t.q);
        EXPECT_EQ(line, t.line);
    }
    int next, dir, q, line;
    EXPECT_EQ(next_free_edge_corner(0, 3, 1, &next, &dir, &q, &line), -1);   // corners on a diagonal
    EXPECT_NE(progress_text().find("Error in corner trace for free edge\n"), std::string::npos);

    // Corner vertices 21..24; flag, from corner, to corner: from, to (range
    // indices) and line.
    const int corners[4] = {21, 22, 23, 24};
    struct Side {
        int flag, a, b, from, to, line;
    } const sides[] = {
        {1, 0, 1, 0, 2, 2},  {1, 0, 2, 1, 3, 5},  {1, 1, 0, 2, 4, 2},  {1, 1, 3, 1, 3, 3},
        {1, 2, 0, 3, 5, 5},  {1, 2, 3, 0, 2, 4},  {1, 3, 1, 3, 5, 3},  {1, 3, 2, 2, 4, 4},
        {-1, 0, 1, 4, 2, 6}, {-1, 0, 2, 5, 3, 1}, {-1, 1, 0, 2, 0, 6}, {-1, 1, 3, 5, 3, 3},
        {-1, 2, 0, 3, 1, 1}, {-1, 2, 3, 4, 2, 4}, {-1, 3, 1, 3, 1, 3}, {-1, 3, 2, 2, 0, 4},
    };
    for (const Side &s : sides) {
        SCOPED_TRACE(testing::Message() << s.flag << ": " << s.a << " to " << s.b);
        double from = -1, to = -1;
        int l = 0;
        ASSERT_EQ(free_edge_side_range(corners, corners[s.a], corners[s.b], s.flag, RANGE, &from, &to, &l), 0);
        EXPECT_EQ(from, RANGE[s.from]);
        EXPECT_EQ(to, RANGE[s.to]);
        EXPECT_EQ(l, s.line);
    }
    double from, to;
    int l;
    EXPECT_EQ(free_edge_side_range(corners, 21, 99, 1, RANGE, &from, &to, &l), -1);
    EXPECT_NE(progress_text().find("Error in definition of free edge\n"), std::string::npos);
    EXPECT_EQ(free_edge_side_range(corners, 21, 24, 1, RANGE, &from, &to, &l), -1);
    EXPECT_NE(progress_text().find("Error in edge location for free edge\n"), std::string::npos);
}

// ---- records ---------------------------------------------------------------------------------------------

TEST(QuadrantGrid, DeletedRecordsAreReusedBeforeNewOnes)
{
    Test_block b;
    const double p[3] = {0, 0, 0};
    const int a = add_vertex(b, p), c = add_vertex(b, p), d = add_vertex(b, p);
    (void)a;
    ASSERT_EQ(delete_gco_entity(b.data(), c), 0);         // no header left
    ASSERT_EQ(clear_entity(b.data(), d), 0);              // header of type 0, no data
    ASSERT_EQ(grow_gco_data(&b.block, 10), 0);
    int search = 0, next = b.block.num_ents;
    EXPECT_EQ(alloc_split_slot(b.data(), &search, &next), c);
    search = c + 1;
    EXPECT_EQ(alloc_split_slot(b.data(), &search, &next), d);
    search = next;
    const int fresh = alloc_split_slot(b.data(), &search, &next);
    EXPECT_EQ(fresh, b.block.num_ents);
    EXPECT_EQ(next, b.block.num_ents + 1);
}

// ---- loops of a quadrant ------------------------------------------------------------------------------------

TEST(QuadrantLoop, HalfOfACylinderClosedInU)
{
    // Four curves of a face closed in u on [0, 2] x [10, 12], cut at u = 1:
    // bottom left (q1), bottom right (q2), top right (q2), top left (q1).
    // Ends on the lines u = 0 (1), u = 1 (3) and u = 2 (5).
    int quadrant[4] = {1, 2, 2, 1};
    int codes[8] = {1, 3, 3, 5, 5, 3, 3, 1};
    double params[8] = {10, 10, 10, 10, 12, 12, 12, 12};
    Split_curve_tables t{4, quadrant, codes, params};
    int used[4] = {0, 0, 0, 0}, loop[4], n = 0, pieces = 0;
    ASSERT_EQ(trace_quadrant_domain(0, &t, SPLIT_MODE_U, RANGE, used, loop, &n, &pieces), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(loop[0], 0);
    EXPECT_EQ(loop[1], 3);
    EXPECT_EQ(pieces, 2);   // one piece along u = 1, one along the seam u = 0
    EXPECT_EQ(used[0] + used[3], 2);
    EXPECT_EQ(used[1] + used[2], 0);
    ASSERT_EQ(trace_quadrant_domain(1, &t, SPLIT_MODE_U, RANGE, used, loop, &n, &pieces), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(loop[1], 2);
    EXPECT_EQ(pieces, 2);
}

TEST(QuadrantLoop, CurvesMeetingOnALine)
{
    // Curve 0 ends on u = 1 at v = 10.5 exactly where curve 1 starts, and
    // curve 1 ends at curve 0's start. In a half they are linked directly.
    // In a quadrant the pair is a hole touching the line (the sorting links
    // ends where the loop turns left): the loop runs round all four sides,
    // the side on u = 1 in two pieces.
    struct Case {
        int mode, pieces;
        bool linked;
    } const cases[] = {{SPLIT_MODE_U, 0, true}, {SPLIT_MODE_UV, 5, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        int quadrant[2] = {1, 1};
        int codes[4] = {-1, 3, 3, 0};
        double params[4] = {0, 10.5, 10.5, 0};
        Split_curve_tables t{2, quadrant, codes, params};
        int used[2] = {0, 0}, loop[2], n = 0, pieces = -1;
        ASSERT_EQ(trace_quadrant_domain(0, &t, c.mode, RANGE, used, loop, &n, &pieces), 0);
        EXPECT_EQ(n, 2);
        EXPECT_EQ(loop[1], 1);
        EXPECT_EQ(pieces, c.pieces);
        // A direct link is kept for later passes.
        EXPECT_EQ(codes[1], c.linked ? -1 : 3);
        EXPECT_EQ(codes[2], c.linked ? 0 : 3);
    }
}

class QuadrantLoopErrors : public Progress_fixture {};

TEST_F(QuadrantLoopErrors, GapsThatLeadNowhere)
{
    open_progress("loops.txt", false);
    // Mode 1: the curve's end on u = 1 finds no curve of its half on that line.
    int quadrant[2] = {1, 2};
    int codes[4] = {1, 3, 3, 5};
    double params[4] = {10, 10, 10, 10};
    Split_curve_tables t{2, quadrant, codes, params};
    int used[2] = {0, 0}, loop[2], n = 0, pieces = 0;
    EXPECT_EQ(trace_quadrant_domain(0, &t, SPLIT_MODE_U, RANGE, used, loop, &n, &pieces), -1);
    EXPECT_NE(progress_text().find("Error in split face assembly - unlinked gap in boundary\n"), std::string::npos);
    // Links that run round without coming back to the start.
    int q2[3] = {1, 1, 1};
    int c2[6] = {0, -1, -0, -2, -1, -1};
    double p2[6] = {};
    Split_curve_tables u{3, q2, c2, p2};
    int used2[3] = {0, 0, 0}, loop2[3];
    EXPECT_EQ(trace_quadrant_domain(0, &u, SPLIT_MODE_UV, RANGE, used2, loop2, &n, &pieces), -1);
    EXPECT_NE(progress_text().find("Error in split face assembly - face not closed\n"), std::string::npos);
}

// ---- a whole torus face ------------------------------------------------------------------------------------

namespace {

struct Torus_split {
    Test_block b;
    int face = -1, surface = -1, hole = -1;
    double range[6];
    int search = 0, next = 0;
    int corners[4] = {-1, -1, -1, -1};
    Grid_edge_table edges;
    std::vector<int> faces, quadrants;
    std::vector<double> offsets;
    Gco_face *parent = nullptr;

    Torus_split()
    {
        surface = add_torus_surface(b, 10.0, 2.0);
        double domain[4];
        get_surface_uv_range(b.data(), surface, domain);
        const double r[6] = {domain[0], domain[1], 0.5 * (domain[0] + domain[2]), 0.5 * (domain[1] + domain[3]),
                             domain[2], domain[3]};
        for (int k = 0; k < 6; ++k) range[k] = r[k];
        // A hole near the middle of quadrant 1: a vertex loop touches no line.
        const double p[3] = {12, 0, 0};
        hole = add_vertex(b, p);
        face = add_face(b, surface, {{{-hole, 1}}});
        add_solid(b, {face});
        EXPECT_EQ(grow_gco_data(&b.block, 300), 0);
        next = b.block.num_ents;
        parent = static_cast<Gco_face *>(b.data()[face].entity);
    }
    ~Torus_split()
    {
        // The record holds the new face; the old one is the caller's.
        if (b.data()[face].entity != parent) free_face(&parent);
        b.block.num_ents = next;
    }
    Gco_face *face_at(int id) { return static_cast<Gco_face *>(b.data()[id].entity); }
    Gco_edge *edge_at(int id) { return static_cast<Gco_edge *>(b.data()[id].entity); }
    // A new vertex at the surface point (u, v).
    int vertex_at(double u, double v)
    {
        const double uv[2] = {u, v};
        double p[3];
        EXPECT_EQ(eval_surface_points(b.data(), surface, 1, uv, p), 0);
        return add_vertex(b, p);
    }
};

// (u, v) of the start (end 0) or end (1) of a uv curve.
void uv_point(const Gco_pcurve *c, int end, double *uv)
{
    const double *p = c->points + 4 * (end == 0 ? 0 : c->npoints - 1);
    uv[0] = c->origin[0] + p[0];
    uv[1] = c->origin[1] + p[1];
}

}  // namespace

TEST(TorusQuadrants, FourFacesOverEightSharedGridEdges)
{
    Torus_split s;
    double offset[2] = {-1, -1};
    ASSERT_EQ(create_first_quadrant_face(s.b.data(), &s.search, &s.next, s.range, s.corners, s.face, s.parent,
                                         nullptr, nullptr, nullptr, &s.edges, offset),
              0);
    EXPECT_EQ(offset[0], s.range[0]);
    EXPECT_EQ(offset[1], s.range[1]);
    ASSERT_EQ(s.edges.size(), 4u);
    s.faces = {s.face};
    s.quadrants = {1};
    s.offsets = {offset[0], offset[1]};
    ASSERT_EQ(create_free_edge_faces(&s.edges, s.corners, s.b.data(), s.face, s.surface, &s.search, &s.next, s.range,
                                     &s.offsets, &s.faces, &s.quadrants),
              0);
    ASSERT_EQ(s.faces.size(), 4u);
    EXPECT_EQ(std::set<int>(s.quadrants.begin(), s.quadrants.end()), (std::set<int>{1, 2, 3, 4}));
    ASSERT_EQ(s.offsets.size(), 8u);
    ASSERT_EQ(s.edges.size(), 8u);

    // The four corners are distinct vertices at the grid's corner points,
    // each on the four grid edges that meet there.
    const double corner_uv[8] = {s.range[0], s.range[1], s.range[2], s.range[1],
                                 s.range[0], s.range[3], s.range[2], s.range[3]};
    double expected[12];
    ASSERT_EQ(eval_surface_points(s.b.data(), s.surface, 4, corner_uv, expected), 0);
    EXPECT_EQ(std::set<int>(s.corners, s.corners + 4).size(), 4u);
    for (int c = 0; c < 4; ++c) {
        const Gco_vertex *v = static_cast<const Gco_vertex *>(s.b.data()[s.corners[c]].entity);
        ASSERT_NE(v, nullptr);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(v->org[k], expected[3 * c + k], 1e-9);
        EXPECT_EQ(v->ncurves, 4) << "corner " << c;
    }
    // Every grid edge is used by two faces with opposite senses, and its
    // curve runs between its vertices.
    for (const Grid_edge &g : s.edges) {
        EXPECT_EQ(g.direction, 0);
        const Gco_edge *e = s.edge_at(g.edge_id);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->nface, 2);
        EXPECT_NE(e->faceid[0], e->faceid[1]);
        EXPECT_EQ(check_edge_face_senses(s.b.data(), g.edge_id), 0);
        double ends[6];
        ASSERT_EQ(get_curve_end_points(s.b.data(), e->curvid, ends), 0);
        for (int k = 0; k < 2; ++k) {
            const Gco_vertex *v = static_cast<const Gco_vertex *>(s.b.data()[e->vertid[k]].entity);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(ends[3 * k + c], v->org[c], 1e-9);
        }
    }
    // Each face is a closed loop of four uv lines around its own quadrant,
    // and has a surface of its own.
    std::set<int> surfaces;
    for (size_t i = 0; i < s.faces.size(); ++i) {
        SCOPED_TRACE(s.quadrants[i]);
        const Gco_face *f = s.face_at(s.faces[i]);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->ndom, 1);
        ASSERT_EQ(f->nedges[0], 4);
        surfaces.insert(f->surfid);
        const int q = s.quadrants[i];
        const double u0 = (q == 2 || q == 4) ? s.range[2] : s.range[0], v0 = (q >= 3) ? s.range[3] : s.range[1];
        EXPECT_EQ(s.offsets[2 * i], u0);
        EXPECT_EQ(s.offsets[2 * i + 1], v0);
        double area = 0.0;
        for (int k = 0; k < 4; ++k) {
            double a[2], z[2], next[2];
            uv_point(f->edgecurve[k], 0, a);
            uv_point(f->edgecurve[k], 1, z);
            uv_point(f->edgecurve[(k + 1) % 4], 0, next);
            EXPECT_NEAR(z[0], next[0], 1e-12);
            EXPECT_NEAR(z[1], next[1], 1e-12);
            for (int c = 0; c < 2; ++c) {
                EXPECT_GE(a[c], (c == 0 ? u0 : v0) - 1e-12);
                EXPECT_LE(a[c], (c == 0 ? u0 + s.range[2] - s.range[0] : v0 + s.range[3] - s.range[1]) + 1e-12);
            }
            area += a[0] * z[1] - z[0] * a[1];
        }
        // Counter-clockwise: the quadrant's area, positive.
        EXPECT_NEAR(0.5 * area, (s.range[2] - s.range[0]) * (s.range[3] - s.range[1]), 1e-9);
    }
    EXPECT_EQ(surfaces.size(), 4u);
    EXPECT_EQ(surfaces.count(s.surface), 0u);
}

// Half 1 of a cylinder closed in u cut at u = 2: a bottom curve with an edge
// (on u = 0 to u = 2 at v = 0) and a top curve without one (u = 2 back to
// u = 0 at v = 1). The top curve's two ends take their vertices from the
// nearest slot with an edge: within the outer loop, the bottom edge's. A
// vertex loop listed before the loop is the nearest slot before the top
// curve and the assembly fails rather than take a vertex of another loop.
TEST(QuadrantFaces, EdgelessSlotBorrowsNoVertexAcrossAVertexLoop)
{
    for (bool vertex_loop_first : {false, true}) {
        SCOPED_TRACE(vertex_loop_first);
        Test_block b;
        const int surface = b.add(GCO_PSURFACE, make_cylinder_psurface(1.0, 2.0));
        const double p0[3] = {1, 0, 0}, p1[3] = {-1, 0, 0}, pole[3] = {0, 1, 1};
        const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
        const int v0 = add_vertex(b, p0), v1 = add_vertex(b, p1), lone = add_vertex(b, pole);
        const int bottom = add_edge(b, add_arc_curve(b, o, x, y, 1.0, 0.0, M_PI), v0, v1);
        std::vector<std::vector<Slot>> loops;
        if (vertex_loop_first) loops.push_back({{-lone, 1}});
        loops.push_back({{0, 1}, {bottom, 1}});
        const int face = add_face(b, surface, loops);
        ASSERT_EQ(grow_gco_data(&b.block, 300), 0);
        int search = 0, next = b.block.num_ents;
        Gco_face *parent = static_cast<Gco_face *>(b.data()[face].entity);
        const int top_slot = vertex_loop_first ? 1 : 0, bottom_slot = top_slot + 1, n = top_slot + 2;
        parent->edgecurve[top_slot] = nullptr;
        create_uv_line_pcurve(2, 1, 0, 1, &parent->edgecurve[top_slot]);
        create_uv_line_pcurve(0, 0, 2, 0, &parent->edgecurve[bottom_slot]);
        // Quadrants and end codes per slot; the vertex loop touches no line.
        std::vector<int> quadrant(n, 2), codes(2 * n, 0), used(n, 0);
        std::vector<double> params(2 * n, 0.0);
        quadrant[top_slot] = quadrant[bottom_slot] = 1;
        codes[2 * top_slot] = 3, codes[2 * top_slot + 1] = 1;
        params[2 * top_slot] = params[2 * top_slot + 1] = 1.0;
        codes[2 * bottom_slot] = 1, codes[2 * bottom_slot + 1] = 3;
        const double range[6] = {0, 0, 2, 0.5, 4, 1};
        int corners[4] = {-1, -1, -1, -1}, id = 0;
        Grid_edge_table grid;
        double offset[2] = {0, 0};
        const int r = assemble_quadrant_face(b.data(), face, &search, &next, n, quadrant.data(), codes.data(),
                                             params.data(), SPLIT_MODE_U, range, corners, bottom_slot, used.data(), &id,
                                             parent, &grid, offset);
        const bool replaced = b.data()[face].entity != parent;
        if (replaced) free_face(&parent);
        b.block.num_ents = next;
        if (vertex_loop_first) {
            EXPECT_EQ(r, -1);
            EXPECT_FALSE(replaced);  // the parent keeps its record
            continue;
        }
        ASSERT_EQ(r, 0);
        // Both grid pieces run from the bottom edge's ends.
        ASSERT_EQ(grid.size(), 2u);
        const Gco_face *f = static_cast<const Gco_face *>(b.data()[face].entity);
        ASSERT_EQ(f->nedges[0], 4);
    }
}

class QuadrantSurfaces : public Progress_fixture {};

TEST_F(QuadrantSurfaces, CopiesAreTrimmedToTheirQuadrant)
{
    open_progress("quadrant_surfaces.txt", false);
    Test_block b;
    // A surface of revolution: a line generator revolved the whole way round.
    const double line[6] = {3, 0, 0, 3, 0, 4}, axis_ends[6] = {0, 0, 0, 0, 0, 1};
    Gco_string *generator_line = create_line_string(line);
    Gco_generator *generator = create_generator(GCO_CREATE_GENERATOR, GCO_STRING, &generator_line);
    Gco_string *axis = create_line_string(axis_ends);
    const int srev = b.add(GCO_SREVOLUTION, create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, 2 * M_PI, &axis,
                                                                &generator));
    free_string(&generator_line);
    free_generator(&generator);
    free_string(&axis);
    const double org[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    const int plane = add_plane_surface(b, org, X, Y);
    ASSERT_EQ(grow_gco_data(&b.block, 20), 0);
    int search = 0, next = b.block.num_ents;

    const double range[6] = {0.0, 0.0, 0.5, M_PI, 1.0, 2 * M_PI};
    int surface = -1;
    double offset[2] = {-1, -1};
    ASSERT_EQ(create_quadrant_surface(3, SPLIT_MODE_V, range, b.data(), &search, &next, srev, &surface, offset), 0);
    const Gco_srevolution *copy = static_cast<const Gco_srevolution *>(b.data()[surface].entity);
    EXPECT_EQ(copy->start_angle, M_PI);
    EXPECT_EQ(copy->end_angle, 2 * M_PI);
    EXPECT_EQ(offset[0], 0.0);
    EXPECT_EQ(offset[1], M_PI);
    EXPECT_EQ(b.data()[surface].header->entity_type, GCO_SREVOLUTION);
    EXPECT_EQ(b.data()[surface].he_id, b.data()[srev].he_id);
    const Gco_srevolution *original = static_cast<const Gco_srevolution *>(b.data()[srev].entity);
    EXPECT_EQ(original->end_angle, 2 * M_PI);
    // The copy keeps the parameters: a point of the half is where it was.
    const double uv[2] = {0.25, 1.5 * M_PI};
    double p[3], q[3];
    ASSERT_EQ(eval_surface_points(b.data(), srev, 1, uv, p), 0);
    ASSERT_EQ(eval_surface_points(b.data(), surface, 1, uv, q), 0);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], q[k], 1e-12);

    EXPECT_EQ(create_quadrant_surface(1, SPLIT_MODE_V, range, b.data(), &search, &next, plane, &surface, offset), -1);
    EXPECT_NE(progress_text().find("Failure to copy surface " + std::to_string(plane) +
                                   " for split surface process (type 22)\n"),
              std::string::npos);
    b.block.num_ents = next;
}

// ---- clean-up ---------------------------------------------------------------------------------------------

class SplitCleanup : public Progress_fixture {};

TEST_F(SplitCleanup, SmallClosedSplitEdgesGo)
{
    open_progress("cleanup.txt", false);
    translator_options.units = 1.0;   // millimetres
    struct Case {
        double radius;
        bool deleted;
    } const cases[] = {
        {0.005 / (2 * M_PI), true},
        {0.02 / (2 * M_PI), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.radius);
        Test_block b;
        const double org[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
        const int plane = add_plane_surface(b, org, X, Y);
        const double corners[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        int v[4], e[4];
        for (int k = 0; k < 4; ++k) v[k] = add_vertex(b, corners[k]);
        for (int k = 0; k < 4; ++k) {
            const double *a = corners[k], *z = corners[(k + 1) % 4];
            e[k] = add_edge(b, add_string_curve(b, {a[0], a[1], a[2], z[0], z[1], z[2]}), v[k], v[(k + 1) % 4]);
        }
        const double at[3] = {c.radius, 0, 0};
        const int hv = add_vertex(b, at);
        const int circle = add_arc_curve(b, org, X, Y, c.radius, 0.0, 2 * M_PI);
        const int small = add_edge(b, circle, hv, hv);
        const int face = add_face(b, plane, {{{e[0], 1}, {e[1], 1}, {e[2], 1}, {e[3], 1}}, {{small, 1}}});
        add_solid(b, {face});
        Grid_edge_table table = {{hv, hv, 1, small, 4}};
        remove_small_split_edges(&table, b.data());
        const Gco_face *f = static_cast<const Gco_face *>(b.data()[face].entity);
        bool used = false;
        for (int k = 0, n = f->nedges[0] + (f->ndom > 1 ? f->nedges[1] : 0); k < n; ++k) used |= f->edgeptr[k] == small;
        EXPECT_EQ(!used, c.deleted);
    }
}

TEST_F(SplitCleanup, VertexGapsCloseByMergingOrRemoving)
{
    open_progress("gaps.txt", false);
    // A square loop whose second edge starts 1e-4 from where the first ends.
    Test_block b;
    const double org[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    const int plane = add_plane_surface(b, org, X, Y);
    const double pts[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1e-4, 0}, {1, 1, 0}, {0, 1, 0}};
    int v[5];
    for (int k = 0; k < 5; ++k) v[k] = add_vertex(b, pts[k]);
    auto edge = [&](int a, int z) {
        return add_edge(b, add_string_curve(b, {pts[a][0], pts[a][1], 0, pts[z][0], pts[z][1], 0}), v[a], v[z]);
    };
    const int e0 = edge(0, 1), e1 = edge(2, 3), e2 = edge(3, 4), e3 = edge(4, 0);
    const int face = add_face(b, plane, {{{e0, 1}, {e1, 1}, {e2, 1}, {e3, 1}}});
    const int solid = add_solid(b, {face});

    EXPECT_EQ(close_split_face_vertex_gaps(b.data(), face, 1e-3), 0);
    const Gco_edge *first = static_cast<const Gco_edge *>(b.data()[e0].entity);
    const Gco_edge *second = static_cast<const Gco_edge *>(b.data()[e1].entity);
    EXPECT_EQ(first->vertid[1], second->vertid[0]);
    EXPECT_EQ(b.data()[v[1]].entity == nullptr || b.data()[v[2]].entity == nullptr, true);
    (void)solid;

    // Too far apart for the tolerance: nothing moves.
    Test_block c;
    const int plane2 = add_plane_surface(c, org, X, Y);
    int w[5];
    for (int k = 0; k < 5; ++k) w[k] = add_vertex(c, pts[k]);
    auto edge2 = [&](int a, int z) {
        return add_edge(c, add_string_curve(c, {pts[a][0], pts[a][1], 0, pts[z][0], pts[z][1], 0}), w[a], w[z]);
    };
    const int f0 = edge2(0, 1), f1 = edge2(2, 3), f2 = edge2(3, 4), f3 = edge2(4, 0);
    const int face2 = add_face(c, plane2, {{{f0, 1}, {f1, 1}, {f2, 1}, {f3, 1}}});
    add_solid(c, {face2});
    EXPECT_EQ(close_split_face_vertex_gaps(c.data(), face2, 1e-5), 0);
    EXPECT_NE(static_cast<const Gco_edge *>(c.data()[f0].entity)->vertid[1],
              static_cast<const Gco_edge *>(c.data()[f1].entity)->vertid[0]);
    // Not a face.
    EXPECT_EQ(close_split_face_vertex_gaps(c.data(), f0, 1e-3), -1);
}

}  // namespace quadrant_split_test

namespace quadrant_split_test {

TEST(GridBoundary, NeighbourCurveCutsTheGapAndItsPiecesAreShared)
{
    Torus_split s;
    const double *r = s.range;
    // Parent curves: 0 (quadrant 1) and 1 (quadrant 3, starting on v = vmid
    // at u = t). Vertices A and B end the gap of quadrant 1's top side.
    const double t = r[0] + 0.5 * (r[2] - r[0]);
    const double g = r[0] + 0.8 * (r[2] - r[0]), h = r[0] + 0.2 * (r[2] - r[0]);
    const int A = s.vertex_at(g, r[3]), B = s.vertex_at(h, r[3]), T = s.vertex_at(t, r[3]), Q = s.vertex_at(t, r[5] - 0.5);
    const int e0 = add_edge(s.b, 0, B, A), e1 = add_edge(s.b, 0, T, Q);
    const int parent = add_face(s.b, s.surface, {{{e0, 1}, {e1, 1}}});
    s.next = s.b.block.num_ents;
    int quadrant[2] = {1, 3};
    int codes[4] = {0, 4, 4, 6};
    double params[4] = {0, g, t, t};
    const Split_curve_tables tables{2, quadrant, codes, params};
    const Gco_face *pf = s.face_at(parent);

    // Quadrant 1's top side runs from A back to B, cut at T.
    Gco_face *q1 = create_face(GCO_CREATE_FACE, 0, s.surface, 1, 2, 1);
    q1->nedges[0] = 2;
    int slot = 0;
    ASSERT_EQ(build_grid_boundary(4, g, A, 4, h, B, r, 1, SPLIT_MODE_UV, q1, &slot, s.surface, 90, pf, &tables,
                                  s.b.data(), &s.search, &s.next, s.corners, &s.edges),
              0);
    EXPECT_EQ(slot, 2);
    ASSERT_EQ(s.edges.size(), 2u);
    EXPECT_EQ(s.edges[0].start_vertex, A);
    EXPECT_EQ(s.edges[0].end_vertex, T);
    EXPECT_EQ(s.edges[1].start_vertex, T);
    EXPECT_EQ(s.edges[1].end_vertex, B);
    for (const Grid_edge &e : s.edges) {
        EXPECT_EQ(e.direction, -1);
        EXPECT_EQ(e.line_code, 4);
    }
    EXPECT_EQ(q1->edgeptr[0], s.edges[0].edge_id);
    EXPECT_EQ(q1->direction[0], 1);
    double uv[2];
    uv_point(q1->edgecurve[1], 1, uv);
    EXPECT_NEAR(uv[0], h, 1e-12);
    EXPECT_NEAR(uv[1], r[3], 1e-12);

    // Quadrant 3's bottom side, from B to where curve 1 starts, takes the
    // second piece reversed.
    Gco_face *q3 = create_face(GCO_CREATE_FACE, 0, s.surface, 1, 1, 1);
    q3->nedges[0] = 1;
    slot = 0;
    ASSERT_EQ(build_grid_boundary(4, h, B, 4, t, T, r, 3, SPLIT_MODE_UV, q3, &slot, s.surface, 91, pf, &tables,
                                  s.b.data(), &s.search, &s.next, s.corners, &s.edges),
              0);
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(s.edges.size(), 2u);
    EXPECT_EQ(q3->edgeptr[0], s.edges[1].edge_id);
    EXPECT_EQ(q3->direction[0], -1);
    EXPECT_EQ(s.edges[1].direction, 0);
    const Gco_edge *shared = s.edge_at(s.edges[1].edge_id);
    EXPECT_EQ(shared->nface, 2);
    EXPECT_EQ(shared->faceid[0], 90);
    EXPECT_EQ(shared->faceid[1], 91);
    // A face with no room for the pieces is refused rather than overrun.
    slot = 1;
    EXPECT_EQ(build_grid_boundary(4, h, B, 4, t, T, r, 3, SPLIT_MODE_UV, q3, &slot, s.surface, 91, pf, &tables,
                                  s.b.data(), &s.search, &s.next, s.corners, &s.edges),
              -1);
    free_face(&q1);
    free_face(&q3);
}

TEST(GridBoundary, CornerWalkCutsOnlyAtStartsNearerByMoreThanTheTolerance)
{
    // Quadrant 1's top side from A, round the corner onto its left side to
    // B. Two curves of quadrant 3 start on the top line: curve 0 at t0 and
    // curve 1 half a tolerance nearer to A. Along a side that turns a
    // corner a later start must be nearer by more than the tolerance, so
    // curve 0 cuts; curve 1's start then lies behind the walk.
    Torus_split s;
    const double *r = s.range;
    const double tol = 1e-5 * std::max(r[4] - r[0], r[5] - r[1]);
    int next_line = 0, corner = 0, pi = 0, npi = 0;
    next_grid_corner(4, 1, &next_line, &corner, &pi, &npi);
    ASSERT_EQ(next_line, 1);
    const double g = r[0] + 0.8 * (r[2] - r[0]), t0 = r[0] + 0.4 * (r[2] - r[0]), t1 = t0 + 0.5 * tol;
    const double h = r[1] + 0.5 * (r[3] - r[1]);
    const int A = s.vertex_at(g, r[3]), B = s.vertex_at(r[0], h), T0 = s.vertex_at(t0, r[3]), T1 = s.vertex_at(t1, r[3]);
    const int Q0 = s.vertex_at(t0, r[5] - 0.5), Q1 = s.vertex_at(t1, r[5] - 0.5);
    const int e0 = add_edge(s.b, 0, T0, Q0), e1 = add_edge(s.b, 0, T1, Q1);
    const int parent = add_face(s.b, s.surface, {{{e0, 1}, {e1, 1}}});
    s.next = s.b.block.num_ents;
    int quadrant[2] = {3, 3};
    int codes[4] = {4, 6, 4, 6};
    double params[4] = {t0, t0, t1, t1};
    const Split_curve_tables tables{2, quadrant, codes, params};

    Gco_face *q1 = create_face(GCO_CREATE_FACE, 0, s.surface, 1, 3, 1);
    q1->nedges[0] = 3;
    int slot = 0;
    ASSERT_EQ(build_grid_boundary(4, g, A, 1, h, B, r, 1, SPLIT_MODE_UV, q1, &slot, s.surface, 90, s.face_at(parent),
                                  &tables, s.b.data(), &s.search, &s.next, s.corners, &s.edges),
              0);
    EXPECT_EQ(slot, 3);
    ASSERT_EQ(s.edges.size(), 3u);
    EXPECT_EQ(s.edges[0].start_vertex, A);
    EXPECT_EQ(s.edges[0].end_vertex, T0);
    EXPECT_EQ(s.edges[1].start_vertex, T0);
    EXPECT_EQ(s.edges[1].end_vertex, s.corners[corner]);
    EXPECT_EQ(s.edges[2].end_vertex, B);
    free_face(&q1);
}

class FreeEdgeErrors : public Progress_fixture {};

TEST_F(FreeEdgeErrors, ChainsThatReachNoCorner)
{
    open_progress("free_edge_errors.txt", false);
    const int corners[4] = {21, 22, 23, 24};
    // 21 -> 30 -> 31, and 31 is no corner.
    Grid_edge_table table = {{21, 30, 1, 5, 2}, {30, 31, 1, 6, 2}};
    std::vector<int> chain;
    int E = -1, S = -1;
    EXPECT_EQ(trace_free_edge_chain(0, &table, corners, &chain, &E, &S), -1);
    EXPECT_NE(progress_text().find("Error in trace of free edge - no initial corner located\n"), std::string::npos);
    // 40 -> 22: nothing reaches 40 from a corner.
    table = {{40, 22, 1, 5, 2}};
    EXPECT_EQ(trace_free_edge_chain(0, &table, corners, &chain, &E, &S), -1);
    EXPECT_NE(progress_text().find("Error in trace of free edge - no final corner located\n"), std::string::npos);
    // A side that starts at a corner but stops short of the next one.
    table = {{30, 21, -1, 5, 2}};
    std::vector<int> side;
    EXPECT_EQ(collect_free_edge_side(0, 1, 1, 2, &table, corners, &side), -1);
    EXPECT_NE(progress_text().find("Error in trace of free edge - incomplete trace\n"), std::string::npos);
}

// ---- corner vertices ----------------------------------------------------------------------------------------

class CornerVertices : public Progress_fixture {};

TEST_F(CornerVertices, FromCurveEndsOnTheCornersOrMadeOnTheSurface)
{
    open_progress("corner_vertices.txt", false);
    Test_block b;
    const double org[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    const int plane = add_plane_surface(b, org, X, Y);
    const int v0 = add_vertex(b, org), v1 = add_vertex(b, org), v2 = add_vertex(b, org), v3 = add_vertex(b, org);
    const int v4 = add_vertex(b, org);
    const int e0 = add_edge(b, 0, v0, v1), e1 = add_edge(b, 0, v2, v3);
    // A forward edge, a reversed edge, a slot without an edge and a vertex loop.
    const int face = add_face(b, plane, {{{e0, 1}, {e1, -1}, {0, 1}, {-v4, 1}}});
    Gco_face *f = static_cast<Gco_face *>(b.data()[face].entity);
    // RANGE: umin 0, vmin 10, umid 1, vmid 11, umax 2, vmax 12. Per curve
    // the start and end codes and their line parameters.
    const int codes[8] = {3, 2, 4, 1, 6, 0, 6, 0};
    const double params[8] = {11, 0, 1, 11, 1, 0, 1, 0};
    int corners[4] = {7, 7, 7, 7};
    find_grid_corner_vertices(f, 4, RANGE, b.data(), codes, params, corners);
    // Curve 0 starts at (umid, vmid) and ends at (umin, vmin); curve 1 (used
    // reversed) ends at (umin, vmid); (umid, vmax) is corner 1 once the slot
    // without an edge has given nothing.
    EXPECT_EQ(corners[3], v0);
    EXPECT_EQ(corners[0], v1);
    EXPECT_EQ(corners[2], v2);
    EXPECT_EQ(corners[1], v4);
    const int only_bare[8] = {0, 0, 0, 0, 6, 0, 0, 0};
    find_grid_corner_vertices(f, 4, RANGE, b.data(), only_bare, params, corners);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(corners[c], -1) << c;

    // Made on the surface: (umin, vmin), (umid, vmin), (umin, vmid), (umid, vmid).
    ASSERT_EQ(grow_gco_data(&b.block, 10), 0);
    int search = b.block.num_ents, next = b.block.num_ents;
    ASSERT_EQ(create_grid_corner_vertices(RANGE, b.data(), &search, &next, plane, corners), 0);
    const double uv[4][2] = {{0, 10}, {1, 10}, {0, 11}, {1, 11}};
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        double P[3];
        ASSERT_EQ(eval_surface_points(b.data(), plane, 1, uv[c], P), 0);
        const Gco_vertex *v = static_cast<const Gco_vertex *>(b.data()[corners[c]].entity);
        ASSERT_NE(v, nullptr);
        for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(v->org[k], P[k]);
        EXPECT_EQ(v->ncurves, 0);
        EXPECT_EQ(b.data()[corners[c]].header->entity_type, GCO_VERTEX);
    }
    // A curve's start point, with the surface's he_id and the given solid.
    Gco_pcurve *line = nullptr;
    ASSERT_NE(create_uv_line_pcurve(1.5, 10.5, 0, 10, &line), nullptr);
    int vertex = -1;
    ASSERT_EQ(create_curve_start_vertex(b.data(), &search, &next, plane, 0, line, &vertex), 0);
    const double start_uv[2] = {1.5, 10.5};
    double S[3];
    ASSERT_EQ(eval_surface_points(b.data(), plane, 1, start_uv, S), 0);
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(static_cast<const Gco_vertex *>(b.data()[vertex].entity)->org[k], S[k]);
    EXPECT_EQ(b.data()[vertex].he_id, b.data()[plane].he_id);
    free_pcurve(&line);
    EXPECT_EQ(create_curve_start_vertex(b.data(), &search, &next, plane, 0, nullptr, &vertex), -1);

    // A surface that cannot be evaluated makes no corner.
    EXPECT_EQ(create_grid_corner_vertices(RANGE, b.data(), &search, &next, v0, corners), -1);
    EXPECT_NE(progress_text().find("Error in evaluation of surface for vertex definition\n"), std::string::npos);
    Gco_face *piece = create_face(GCO_CREATE_FACE, 0, 0, 1, 1, 1);
    piece->nedges[0] = 1;
    Grid_edge_table edges;
    int unknown[4] = {-1, -1, -1, -1};
    EXPECT_EQ(add_grid_edge(0, 1, 2, RANGE, v0, 1, unknown, b.data(), &search, &next, v0, face, &edges, piece, 0), -1);
    EXPECT_NE(progress_text().find("Error in evaluation of vertex coordinates\n"), std::string::npos);
    EXPECT_EQ(unknown[1], -1);
    EXPECT_TRUE(edges.empty());
    free_face(&piece);
    b.block.num_ents = next;
}

TEST_F(FreeEdgeErrors, QuadrantWithoutItsFarSide)
{
    open_progress("free_edge_far_side.txt", false);
    Test_block b;
    const double org[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    const int plane = add_plane_surface(b, org, X, Y);
    const int face = add_face(b, plane, {{{0, 1}}});
    const int corners[4] = {21, 22, 23, 24};
    int corner_ids[4] = {21, 22, 23, 24};
    // One free edge from corner 0 to corner 1 along v = vmin: the side from
    // corner 0 is made anew, but the side opposite the edge exists nowhere.
    Grid_edge_table table = {{corners[0], corners[1], 1, 5, 2}};
    int search = b.block.num_ents, next = b.block.num_ents;
    std::vector<double> offsets;
    std::vector<int> faces, quadrants;
    EXPECT_EQ(create_free_edge_faces(&table, corner_ids, b.data(), face, plane, &search, &next, RANGE, &offsets,
                                     &faces, &quadrants),
              -1);
    EXPECT_NE(progress_text().find("Failure to locate edges for free edge face\n"), std::string::npos);
    EXPECT_TRUE(faces.empty());
    EXPECT_EQ(next, b.block.num_ents);
}

}  // namespace quadrant_split_test
