// The facet generation of one surface block: its boundary polygon (chaining,
// orientation, self-crossings), the grid evaluation with the boundary/grid
// crossings and the node states, and the final triangles with their surface
// points and normals, on planes and on a creased psurface.
#include "brep/facet.h"
#include "gco/gco.h"
#include "tests/support/brep_builders.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Edge records of straight (u,v) edges on face 0 of block 0.
struct Uv_edge_set {
    std::vector<Ogl_edge_record> edges;
    ~Uv_edge_set()
    {
        for (auto &e : edges) {
            std::free(e.params);
            std::free(e.point_ids);
            std::free(e.uv);
        }
    }
    // Points ids with their (u,v); the face-0 parameters run from r0 to r1.
    void add(const std::vector<int> &ids, const std::vector<double> &uv, double r0 = 0, double r1 = 1, int curve = 0)
    {
        Ogl_edge_record e{};
        const int n = static_cast<int>(ids.size());
        e.curve = curve;
        e.npoints = e.requested = n;
        e.params = static_cast<double *>(std::calloc(n, sizeof(double)));
        e.point_ids = static_cast<int *>(std::malloc(n * sizeof(int)));
        e.uv = static_cast<double *>(std::calloc(4 * n, sizeof(double)));
        std::memcpy(e.point_ids, ids.data(), n * sizeof(int));
        std::memcpy(e.uv, uv.data(), 2 * n * sizeof(double));
        e.face[0] = 1;
        e.face[1] = -1;
        e.block[0] = 0;
        e.block[1] = -1;
        e.range[0][0] = r0;
        e.range[0][1] = r1;
        edges.push_back(e);
    }
};

// A one-loop block of the edges 0 .. n - 1 on the surface.
struct Uv_block {
    std::vector<int> loop_edges, list;
    std::vector<double> u, v;
    Ogl_surface_block b{};
    Uv_block(int surface, int type, const std::vector<int> &loops, std::vector<double> uvals = {},
          std::vector<double> vvals = {})
        : loop_edges(loops), u(std::move(uvals)), v(std::move(vvals))
    {
        int n = 0;
        for (int l : loops) n += l;
        for (int k = 0; k < n; ++k) list.push_back(100 + k);
        for (int k = 0; k < n; ++k) list.push_back(k);
        b.surface = surface;
        b.surface_type = type;
        b.direction = 1;
        b.nloops = static_cast<int>(loops.size());
        b.loop_edges = loop_edges.data();
        b.edges = list.data();
        b.nu = static_cast<int>(u.size());
        b.nv = static_cast<int>(v.size());
        b.u_values = u.empty() ? nullptr : u.data();
        b.v_values = v.empty() ? nullptr : v.data();
    }
};

struct Boundary_owner {
    Block_boundary b{};
    ~Boundary_owner() { free_block_boundary(&b); }
};

std::vector<double> boundary_points(const Block_boundary &b)
{
    return std::vector<double>(b.points, b.points + 2 * b.npoints);
}

// ---- boundary polygon -------------------------------------------------------------------------------

class BlockBoundary : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("boundary.txt", false);
    }
};

TEST_F(BlockBoundary, SquareLoopsChainOrientAndReverse)
{
    struct Case {
        const char *name;
        std::vector<double> corners;   // four (u,v) corners in loop order
        int orientation;
        std::vector<double> expected;
    } cases[] = {
        {"anticlockwise", {0.5, 0.5, 1.5, 0.5, 1.5, 1.5, 0.5, 1.5}, 1, {0.5, 0.5, 1.5, 0.5, 1.5, 1.5, 0.5, 1.5}},
        // Reversed, its first point kept first.
        {"clockwise", {0.5, 0.5, 0.5, 1.5, 1.5, 1.5, 1.5, 0.5}, -1, {0.5, 0.5, 1.5, 0.5, 1.5, 1.5, 0.5, 1.5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Uv_edge_set es;
        for (int k = 0; k < 4; ++k) {
            const int q = (k + 1) % 4;
            es.add({k, q}, {c.corners[2 * k], c.corners[2 * k + 1], c.corners[2 * q], c.corners[2 * q + 1]});
        }
        Uv_block blk(0, GCO_PLANE, {4});
        Boundary_owner bo;
        ASSERT_EQ(build_block_boundary(&blk.b, 0, es.edges.data(), &bo.b), 0);
        ASSERT_EQ(bo.b.npoints, 4);
        EXPECT_EQ(std::vector<int>(bo.b.edge_starts, bo.b.edge_starts + 4), (std::vector<int>{0, 1, 2, 3}));
        EXPECT_EQ(bo.b.loop_starts[0], -1);
        EXPECT_DOUBLE_EQ(std::fabs(bo.b.area), 2.0);   // twice the unit square
        EXPECT_EQ(orient_block_boundary(&bo.b), c.orientation);
        EXPECT_EQ(boundary_points(bo.b), c.expected);
        if (c.orientation < 0) {
            // The slots now run backwards: slot 1 starts at the old point 3,
            // now at 1, and belongs to the loop's last edge.
            EXPECT_EQ(std::vector<int>(bo.b.edge_starts, bo.b.edge_starts + 4), (std::vector<int>{0, 1, 2, 3}));
            EXPECT_EQ(boundary_slot_edge(&bo.b, 0), 3);
            EXPECT_EQ(boundary_slot_edge(&bo.b, 3), 0);
        } else {
            EXPECT_EQ(boundary_slot_edge(&bo.b, 1), 1);
        }
    }
}

TEST_F(BlockBoundary, BrokenChainsAndIsoEdges)
{
    {
        // Three edges; the third shares no point with the second.
        Uv_edge_set es;
        es.add({0, 1}, {0, 0, 1, 0});
        es.add({1, 2}, {1, 0, 1, 1});
        es.add({5, 6}, {1, 1, 0, 0});
        Uv_block blk(7, GCO_PSURFACE, {3});
        Boundary_owner bo;
        EXPECT_EQ(build_block_boundary(&blk.b, 0, es.edges.data(), &bo.b), -1);
        EXPECT_EQ(bo.b.points, nullptr);
        const std::string text = progress_text();
        EXPECT_NE(text.find("  Error on boundary of surface with gco id 7 "), std::string::npos);
        EXPECT_NE(text.find(" - constituent edges non-continuous\n"), std::string::npos);
        int d1 = -1, d2 = 0;
        EXPECT_EQ(match_face_edge_list_ends(es.edges.data(), 1, 2, &d1, &d2), -1);
    }
    {
        // A triangle whose third edge is stored backwards on the face but
        // chains forwards; its first edge lies on u = 0 with 5 points.
        Uv_edge_set es;
        es.add({0, 10, 11, 12, 1}, {0, 0, 0, 0.25, 0, 0.5, 0, 0.75, 0, 1});
        es.add({1, 2}, {0, 1, 1, 0});
        es.add({2, 0}, {1, 0, 0, 0}, 1.0, 0.0, 33);
        Uv_block blk(7, GCO_PSURFACE, {3}, {0, 1}, {0, 1});
        Boundary_owner bo;
        ASSERT_EQ(build_block_boundary(&blk.b, 0, es.edges.data(), &bo.b), 0);
        EXPECT_EQ(boundary_points(bo.b), (std::vector<double>{0, 0, 0, 1, 1, 0}));
        EXPECT_NE(progress_text().find("it discrepancy curve 33 face 0\n"), std::string::npos);
    }
}

TEST(BlockBoundaryNumerics, SelfCrossingsAndLineCrossings)
{
    const double bow[8] = {0, 0, 1, 1, 1, 0, 0, 1};
    int i = -1, j = -1;
    EXPECT_EQ(check_polygon_self_intersection(bow, 4, &i, &j), -1);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(j, 2);
    const double square[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    EXPECT_EQ(check_polygon_self_intersection(square, 4, &i, &j), 0);

    double s = 0, t = 0, X[2];
    const double a[2] = {0, 0}, b[2] = {2, 2}, c[2] = {0, 2}, d[2] = {2, 0};
    ASSERT_EQ(intersect_2d_lines_by_points(a, b, c, d, &s, &t, X), 1);
    EXPECT_DOUBLE_EQ(s, 0.5);
    EXPECT_DOUBLE_EQ(X[0], 1.0);
    const double e[2] = {0, 1}, f[2] = {2, 3};
    EXPECT_EQ(intersect_2d_lines_by_points(a, b, e, f, &s, &t, X), 0);

    // A figure eight keeps the lobe of its first point and gains the crossing.
    std::vector<double> eight = {0, 0, 2, 2, 2, 0, 0, 2};
    std::vector<int> starts = {-1, 1, 1, 1};
    int edge_starts[4] = {0, 1, 2, 3}, list[8] = {10, 11, 12, 13, 0, 1, 2, 3};
    std::vector<int> codes(9);
    Block_boundary bb{};
    eight.resize(16);
    bb.points = eight.data();
    bb.loop_starts = starts.data();
    bb.codes = codes.data();
    bb.edge_starts = edge_starts;
    bb.nedges = 4;
    bb.npoints = 4;
    bb.capacity = 4;
    remove_boundary_self_intersections(&bb, list, 1);
    ASSERT_EQ(bb.npoints, 3);
    EXPECT_EQ(std::vector<double>(eight.begin(), eight.begin() + 6), (std::vector<double>{0, 0, 1, 1, 0, 2}));
    ASSERT_EQ(bb.nedges, 3);
    EXPECT_EQ(std::vector<int>(edge_starts, edge_starts + 3), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(std::vector<int>(list, list + 6), (std::vector<int>{10, 11, 13, 0, 1, 3}));
}

TEST(BezierTangent, BothEndsOfTheReduction)
{
    // C(t) = (2t, 4t(1 - t), 1), C'(t) = (2, 4 - 8t, 0).
    const double ctrl[9] = {0, 0, 1, 1, 2, 1, 2, 0, 1};
    for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        double out[6];
        eval_bezier3_deriv(ctrl, 2, t, out);
        EXPECT_NEAR(out[0], 2 * t, 1e-14) << t;
        EXPECT_NEAR(out[1], 4 * t * (1 - t), 1e-14) << t;
        EXPECT_NEAR(out[2], 1.0, 1e-14) << t;
        EXPECT_NEAR(out[3], 2.0, 1e-13) << t;
        EXPECT_NEAR(out[4], 4 - 8 * t, 1e-13) << t;
    }
}

// ---- grid, crossings and node states ------------------------------------------------------------

TEST(BlockGrid, SquareOnAPlaneCrossesTheGridAndMarksItsInnerNode)
{
    Test_block tb;
    const double o[3] = {0, 0, 5}, uvec[3] = {1, 0, 0}, vvec[3] = {0, 1, 0};
    const int plane = add_plane_surface(tb, o, uvec, vvec);
    Uv_edge_set es;
    const double c[8] = {0.5, 0.5, 1.5, 0.5, 1.5, 1.5, 0.5, 1.5};
    for (int k = 0; k < 4; ++k) {
        const int q = (k + 1) % 4;
        es.add({k, q}, {c[2 * k], c[2 * k + 1], c[2 * q], c[2 * q + 1]});
    }
    Uv_block blk(plane, GCO_PLANE, {4}, {0, 1, 2}, {0, 1, 2});
    Boundary_owner bo;
    ASSERT_EQ(build_block_boundary(&blk.b, 0, es.edges.data(), &bo.b), 0);
    remove_boundary_self_intersections(&bo.b, blk.list.data(), 1);
    ASSERT_EQ(orient_block_boundary(&bo.b), 1);
    ASSERT_EQ(refine_boundary_at_grid_lines(tb.data(), &blk.b, es.edges.data(), 0.01, &bo.b), 0);
    const int n = bo.b.npoints;
    ASSERT_EQ(n, 4);

    std::vector<double> nodes(5 * 9);
    std::vector<Grid_cell> cells(4);
    ASSERT_EQ(eval_grid_nodes_and_cells(tb.data(), &blk.b, nodes.data(), cells.data()), 0);
    EXPECT_EQ(nodes[5 * 5 + 2], 1.0);   // node (1, 2): x = 1, y = 2, z = 5
    EXPECT_EQ(nodes[5 * 5 + 3], 2.0);
    EXPECT_EQ(nodes[5 * 5 + 4], 5.0);
    for (const Grid_cell &cell : cells)
        for (const double *nrm : {cell.n1, cell.n2}) {
            EXPECT_NEAR(nrm[0], 0.0, 1e-15);
            EXPECT_NEAR(nrm[1], 0.0, 1e-15);
            EXPECT_NEAR(nrm[2], 1.0, 1e-15);
        }

    double *snapped = bo.b.points + 2 * n;
    std::memcpy(snapped, bo.b.points, sizeof(double) * 2 * n);
    // The snap tolerances of a 2 x 2 grid over [0, 2]: min(0.02, 0.01 x 2 / 2).
    std::vector<Grid_intersection> recs(n + 4 * n + 10 * 6);
    int nsnapped = 0, nrecs = 0;
    ASSERT_EQ(intersect_boundary_with_grid(&blk.b, snapped, n, bo.b.loop_starts, 0.01, 0.01, 0, recs.data(),
                                           static_cast<int>(recs.size()), &nsnapped, &nrecs),
              0);
    ASSERT_EQ(nsnapped, 4);
    ASSERT_EQ(nrecs, 8);
    struct Want {
        int line, point;
        double u, v;
    } want[8] = {
        // Corners on the diagonals of cells (0,0), (1,0), (1,1), (0,1).
        {2, 0, 0.5, 0.5}, {11, 1, 1.5, 0.5}, {14, 2, 1.5, 1.5}, {5, 3, 0.5, 1.5},
        // Crossings: u line 1 in cell (1,0), v line 1 in cell (1,1), u line 1
        // in cell (1,1), v line 1 in cell (0,1).
        {9, 0, 1.0, 0.5}, {13, 1, 1.5, 1.0}, {12, 2, 1.0, 1.5}, {4, 3, 0.5, 1.0},
    };
    for (int r = 0; r < 8; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(recs[r].line, want[r].line);
        EXPECT_EQ(recs[r].point, want[r].point);
        EXPECT_DOUBLE_EQ(recs[r].u, want[r].u);
        EXPECT_DOUBLE_EQ(recs[r].v, want[r].v);
        EXPECT_EQ(recs[r].catid, -1);
    }
    EXPECT_DOUBLE_EQ(recs[4].seg_param, 0.5);
    EXPECT_DOUBLE_EQ(recs[4].line_param, 0.5);
    // The corner's record points on to the crossing after it.
    EXPECT_DOUBLE_EQ(recs[0].to_next[0], 0.5);
    EXPECT_DOUBLE_EQ(recs[1].from_prev[0], 0.5);

    std::vector<Grid_node_state> states(9);
    ASSERT_EQ(classify_grid_nodes(&blk.b, snapped, bo.b.loop_starts, n, recs.data(), nrecs, states.data()), 0);
    for (int node = 0; node < 9; ++node) {
        EXPECT_EQ(states[node].state, node == 4 ? -1 : -2) << node;
        EXPECT_EQ(states[node].catid, -1);
    }
}

TEST(BlockGrid, CrossingDirectionsAndNodeRecords)
{
    // Square (0,0), (2,0), (2,2), (0,2), anticlockwise.
    const double P[8] = {0, 0, 2, 0, 2, 2, 0, 2};
    const int starts[4] = {-1, 1, 1, 1};
    struct Case {
        int point;
        double s;
        int above, below;
    } cases[] = {
        {0, 0.5, -1, 1},   // bottom, running to increasing u
        {2, 0.5, 1, -1},   // top, running back
        {1, 0.5, 0, 0},    // right side, along the u line
        {1, 0.0, -1, 0},   // corner (2,0): arriving to increasing u, leaving up
        {3, 0.0, 0, -1},   // corner (0,2): arriving to decreasing u, leaving down
    };
    for (const Case &c : cases) {
        int a = 9, b = 9;
        boundary_crossing_direction(P, starts, 4, c.point, c.s, &a, &b);
        EXPECT_EQ(a, c.above) << c.point << " " << c.s;
        EXPECT_EQ(b, c.below) << c.point << " " << c.s;
    }
    // A record on the node decides it, in either node form.
    Grid_intersection r[2] = {};
    r[0].line = -12;   // node 4 of a 3 x 3 grid
    r[1].line = -13;
    const int column[1] = {0};
    int direction = 9, record = 9;
    ASSERT_EQ(classify_grid_node(r, column, 1, 12, 3, P, starts, 4, &direction, &record), 0);
    EXPECT_EQ(direction, 0);
    EXPECT_EQ(record, 0);
    // A node with no crossing on its u line is outside.
    ASSERT_EQ(classify_grid_node(r, column, 0, 12, 3, P, starts, 4, &direction, &record), 0);
    EXPECT_EQ(direction, -1);
    EXPECT_EQ(record, -1);
}

// ---- triangles, points and normals -----------------------------------------------------------------

// An fsurf of the (u,v) points (x, y, z zero) with one group per polygon.
Ogl_fsurf uv_polygon_fsurf(const std::vector<double> &uv, const std::vector<std::vector<int>> &groups)
{
    Ogl_fsurf f{};
    const int n = static_cast<int>(uv.size() / 2);
    EXPECT_EQ(grow_ogl_fsurf_points(&f, n, static_cast<int>(groups.size())), 0);
    std::memcpy(f.uv, uv.data(), uv.size() * sizeof(double));
    std::memset(f.points, 0, 3 * n * sizeof(double));
    f.npoints = n;
    for (const auto &g : groups) {
        Ogl_facet_group &grp = f.groups[f.ngroups++];
        grp = Ogl_facet_group{};
        grp.nloops = 1;
        grp.loops = static_cast<int *>(std::malloc((g.size() + 1) * sizeof(int)));
        grp.loops[0] = static_cast<int>(g.size());
        std::memcpy(grp.loops + 1, g.data(), g.size() * sizeof(int));
        grp.normal[2] = 1.0;
    }
    return f;
}

TEST(FsurfTriangles, PlaneVerticesLieAtTheirOwnUvWithOneNormal)
{
    Test_block tb;
    const double o[3] = {1, 2, 3}, uvec[3] = {0, 1, 0}, vvec[3] = {0, 0, 1};
    const int plane = add_plane_surface(tb, o, uvec, vvec);
    Ogl_fsurf f = uv_polygon_fsurf({0, 0, 2, 0, 2, 1, 1, 2, 0, 1}, {{0, 1, 2, 3, 4}});
    ASSERT_EQ(triangulate_fsurf_groups(&f), 0);
    ASSERT_EQ(f.ngroups, 3);
    ASSERT_EQ(eval_fsurf_points_and_normals(&f, tb.data(), plane), 0);
    update_fsurf_bbox(&f);
    for (int p = 0; p < f.npoints; ++p) {
        EXPECT_DOUBLE_EQ(f.points[3 * p], 1.0);
        EXPECT_DOUBLE_EQ(f.points[3 * p + 1], 2.0 + f.uv[2 * p]);
        EXPECT_DOUBLE_EQ(f.points[3 * p + 2], 3.0 + f.uv[2 * p + 1]);
    }
    for (int g = 0; g < f.ngroups; ++g) {
        const Ogl_facet_group &grp = f.groups[g];
        EXPECT_EQ(grp.surface, plane);
        ASSERT_EQ(grp.loops[0], 3);
        for (int k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(grp.point_normals[3 * k], 1.0);
            EXPECT_DOUBLE_EQ(grp.point_normals[3 * k + 1], 0.0);
        }
    }
    EXPECT_DOUBLE_EQ(f.bbox[1], 2.0);
    EXPECT_DOUBLE_EQ(f.bbox[4], 4.0);
    EXPECT_DOUBLE_EQ(f.bbox[5], 5.0);
    free_ogl_facets(&f);
}

TEST(FsurfTriangles, CreaseVertexIsTheMeanOfItsTwoSides)
{
    Test_block tb;
    const int s = add_creased_psurface(tb);
    int flag = -1;
    ASSERT_EQ(surface_is_smooth(tb.data(), s, &flag), 0);
    EXPECT_EQ(flag, 0);
    // Point 1 lies on the crease u = 1, shared by a triangle on each side.
    Ogl_fsurf f = uv_polygon_fsurf({0.5, 0.25, 1.0, 0.5, 0.5, 0.75, 1.5, 0.25, 1.5, 0.75}, {{0, 1, 2}, {1, 3, 4}});
    ASSERT_EQ(triangulate_fsurf_groups(&f), 0);
    ASSERT_EQ(f.ngroups, 2);
    ASSERT_EQ(eval_fsurf_points_and_normals(&f, tb.data(), s), 0);
    EXPECT_NEAR(f.points[3], 1.0, 1e-9);
    EXPECT_NEAR(f.points[4], 0.5, 1e-9);
    EXPECT_NEAR(f.points[5], creased_psurface_height(1.0, 0.5), 1e-9);
    // Each side's normal follows that side's slope at the crease.
    const double h = 1e-6, z = creased_psurface_height(1.0, 0.5);
    const double left = (z - creased_psurface_height(1.0 - h, 0.5)) / h;
    const double right = (creased_psurface_height(1.0 + h, 0.5) - z) / h;
    const double kv = (creased_psurface_height(1.0, 0.5 + h) - creased_psurface_height(1.0, 0.5 - h)) / (2 * h);
    const double *n0 = f.groups[0].point_normals + 3, *n1 = f.groups[1].point_normals;
    ASSERT_EQ(f.groups[0].loops[2], 1);
    ASSERT_EQ(f.groups[1].loops[1], 1);
    for (const auto &[n, slope] : {std::pair{n0, left}, std::pair{n1, right}}) {
        const double len = std::sqrt(slope * slope + kv * kv + 1);
        EXPECT_NEAR(n[0], -slope / len, 1e-4);
        EXPECT_NEAR(n[1], -kv / len, 1e-4);
        EXPECT_NEAR(n[2], 1 / len, 1e-4);
    }
    EXPECT_GT(std::fabs(n0[0] - n1[0]), 1e-3);
    free_ogl_facets(&f);
}

TEST(FsurfTriangles, SmoothnessOfSurfacesAndCurves)
{
    Test_block tb;
    const double o[3] = {0, 0, 0}, uvec[3] = {1, 0, 0}, vvec[3] = {0, 1, 0};
    const int plane = add_plane_surface(tb, o, uvec, vvec);
    const int cyl = add_cylinder_surface(tb, 2.0);
    int flag = -1;
    EXPECT_EQ(surface_is_smooth(tb.data(), plane, &flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(surface_is_smooth(tb.data(), cyl, &flag), 0);
    EXPECT_EQ(flag, 1);
    const int curve = add_string_curve(tb, {0, 0, 0, 1, 0, 0});
    EXPECT_EQ(surface_is_smooth(tb.data(), curve, &flag), -1);
    // A cubic with a double interior knot is smooth; a triple one is a crease.
    const double pts[24] = {0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1, 3, 1, 0, 1, 4, 0, 0, 1, 5, 1, 0, 1};
    const double origin[3] = {0, 0, 0}, ext[2] = {0, 2};
    for (const auto &[knots, smooth] : {std::pair{std::vector<double>{0, 0, 0, 1, 1, 2, 2, 2}, 1},
                                        std::pair{std::vector<double>{0, 0, 1, 1, 1, 2, 2, 2}, 0}}) {
        Gco_pcurve *pc = create_pcurve(GCO_CREATE_PCURVE_N, 3, 6, pts, knots.data(), origin, 0, ext);
        ASSERT_NE(pc, nullptr);
        EXPECT_EQ(pcurve_is_smooth(pc, &flag), 0);
        EXPECT_EQ(flag, smooth);
        free_pcurve(&pc);
    }
    double line[6] = {1, 1, 1, 3, 5, 1};
    Gco_string_section sec{2, line};
    Gco_string str{};
    str.nsections = 1;
    str.sections = &sec;
    const double t[2] = {0.5, 2.0};
    double out[6];
    ASSERT_EQ(eval_line_points(&str, 2, t, out), 0);
    EXPECT_EQ(std::vector<double>(out, out + 6), (std::vector<double>{2, 3, 1, 5, 9, 1}));
}

TEST(FsurfTriangles, GroupsThatCannotBeJoinedRaiseTheFailureScore)
{
    // Ten groups of an empty loop list each add 5 to the score: the block fails.
    Ogl_fsurf f = uv_polygon_fsurf({0, 0, 1, 0, 0, 1}, std::vector<std::vector<int>>(12, std::vector<int>{0, 1, 2}));
    for (int g = 0; g < 12; ++g) f.groups[g].nloops = 0;
    f.groups[11].nloops = 1;
    EXPECT_EQ(triangulate_fsurf_groups(&f), -1);
    EXPECT_EQ(f.ngroups, 0);
    free_ogl_facets(&f);
}

}  // namespace

namespace {

TEST(BlockBoundaryRefinement, PointsAtTheGridLinesACurvedChordCrosses)
{
    // On the creased psurface (height h(u) + k(v)) a straight (u,v) edge
    // across the interior u lines 0.5, 1 and 1.5 strays from its 3D chord.
    Test_block tb;
    const int s = add_creased_psurface(tb);
    Uv_edge_set es;
    es.add({0, 1}, {0.1, 0.2, 1.9, 0.6});
    es.add({1, 2}, {1.9, 0.6, 1.0, 0.95});
    es.add({2, 0}, {1.0, 0.95, 0.1, 0.2});
    Uv_block blk(s, GCO_PSURFACE, {3}, {0, 0.5, 1, 1.5, 2}, {0, 1});
    Boundary_owner bo;
    ASSERT_EQ(build_block_boundary(&blk.b, 0, es.edges.data(), &bo.b), 0);
    ASSERT_EQ(bo.b.npoints, 3);
    ASSERT_EQ(refine_boundary_at_grid_lines(tb.data(), &blk.b, es.edges.data(), 1e-4, &bo.b), 0);
    // The first edge gains one point on each of the three lines, in order;
    // the later edges cross 1.5 and 1 on the way back and 0.5.
    ASSERT_GE(bo.b.npoints, 6);
    EXPECT_DOUBLE_EQ(bo.b.points[2], 0.5);
    EXPECT_DOUBLE_EQ(bo.b.points[4], 1.0);
    EXPECT_DOUBLE_EQ(bo.b.points[6], 1.5);
    EXPECT_DOUBLE_EQ(bo.b.points[8], 1.9);
    EXPECT_EQ(bo.b.edge_starts[1], 4);
    for (int k = 1; k < bo.b.npoints; ++k) EXPECT_EQ(bo.b.loop_starts[k], 1);
    // A segment along a grid line is never refined.
    Uv_edge_set flat;
    flat.add({0, 1}, {0.0, 0.5, 2.0, 0.5});
    flat.add({1, 2}, {2.0, 0.5, 2.0, 0.9});
    flat.add({2, 0}, {2.0, 0.9, 0.0, 0.5});
    Uv_block blk2(s, GCO_PSURFACE, {3}, {0, 0.5, 1, 1.5, 2}, {0, 0.5, 1});
    Boundary_owner b2;
    ASSERT_EQ(build_block_boundary(&blk2.b, 0, flat.edges.data(), &b2.b), 0);
    ASSERT_EQ(refine_boundary_at_grid_lines(tb.data(), &blk2.b, flat.edges.data(), 1e-4, &b2.b), 0);
    EXPECT_EQ(b2.b.points[2], 2.0);
}

}  // namespace

namespace {

TEST_F(BlockBoundary, GridNodesOfASurfaceThatCannotBeEvaluated)
{
    Test_block tb;
    const int curve = add_string_curve(tb, {0, 0, 0, 1, 0, 0});
    tb.data()[curve].he_id = 77;
    Uv_block blk(curve, GCO_PSURFACE, {0}, {0, 1}, {0, 1});
    std::vector<double> nodes(20);
    std::vector<Grid_cell> cells(1);
    EXPECT_EQ(eval_grid_nodes_and_cells(tb.data(), &blk.b, nodes.data(), cells.data()), -1);
    EXPECT_NE(progress_text().find(" 77 for facet points\n"), std::string::npos);
}

TEST(BlockGrid, CloseBoundaryPointsNarrowTheSnapTolerances)
{
    // Points 0.01 apart in u (0.001 in v) under snap tolerances of 0.02:
    // su drops to 0.45 x 0.01, and sv by the same factor.
    std::vector<double> pts = {0, 0, 0.01, 0.001, 1, 1.5};
    const int starts[3] = {-1, 1, 1};
    Uv_block blk(0, GCO_PLANE, {0}, {0, 1, 2}, {0, 1, 2});
    std::vector<Grid_intersection> recs(3);
    double su = 0.02, sv = 0.02;
    int count = 0;
    ASSERT_EQ(snap_boundary_points_to_grid(&blk.b, pts.data(), 3, starts, &su, &sv, 0, recs.data(), 3, &count), 0);
    EXPECT_NEAR(su, 0.0045, 1e-15);
    EXPECT_NEAR(sv, 0.0045, 1e-15);
    // The second point's v is within the new sv of the line v = 0.
    EXPECT_EQ(pts[3], 0.0);
    ASSERT_GE(count, 2);
    EXPECT_EQ(recs[0].line, 0);   // the node (0, 0)
    EXPECT_EQ(recs[1].line, 1);   // the bottom of cell (0, 0)
    EXPECT_DOUBLE_EQ(recs[1].line_param, 0.01);
}

}  // namespace
