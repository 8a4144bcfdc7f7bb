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

// ---- tracing of grid facets -------------------------------------------------------------------------

TEST(GridTrace, SidesOfTheGridFacets)
{
    // 3 x 3 grid; cell (i, j) has du = 1 + i, dv = 10 + j so that the cell
    // behind every side shows in its travel vector. Cell (1, 1): P00 is
    // line 12, P10 21, P11 24, P01 15.
    std::vector<Grid_cell> cells(4);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) cells[i * 2 + j].du = 1 + i, cells[i * 2 + j].dv = 10 + j;
    struct Case {
        int corner, code, line, direction, end;
        double du, dv;
    } cases[] = {
        {12, 1, 13, 1, 21, 2, 0},   {12, 2, 14, 1, 24, 2, 11},   {21, 3, 21, 1, 24, 0, 11},
        {24, -1, 16, -1, 15, -2, 0}, {24, -2, 14, -1, 12, -2, -11}, {15, -3, 12, -1, 12, 0, -11},
        {0, 1, 1, 1, 9, 1, 0},      {9, 3, 9, 1, 12, 0, 10},
    };
    for (const Case &c : cases) {
        Facet_side s{};
        facet_side(c.corner, c.code, 3, cells.data(), &s);
        EXPECT_EQ(s.line, c.line) << c.corner << " " << c.code;
        EXPECT_EQ(s.direction, c.direction) << c.code;
        EXPECT_EQ(s.end, c.end) << c.code;
        EXPECT_EQ(s.type, std::abs(c.code));
        EXPECT_EQ(s.travel[0], c.du) << c.code;
        EXPECT_EQ(s.travel[1], c.dv) << c.code;
    }
    Facet_side s{};
    s.travel[0] = 7.0;
    facet_side(12, 0, 3, cells.data(), &s);
    EXPECT_EQ(s.line, 0);
    EXPECT_EQ(s.travel[0], 7.0);
}

TEST(GridTrace, WhichWayTheWalkCrossesTheBoundary)
{
    // The face lies left of the boundary, the grid facet left of the walk.
    struct Case {
        const char *name;
        double s[2], f[2], t[2];
        int result;
    } cases[] = {
        {"boundary up across the bottom: leaving", {1, 0}, {0, 1}, {0, 1}, -1},
        {"boundary down across the bottom: entering", {1, 0}, {0, -1}, {0, -1}, 1},
        {"boundary ahead along the side", {1, 0}, {1, 0}, {1, 0}, 1},
        {"boundary against the walk along the side", {1, 0}, {-1, 0}, {-1, 0}, -1},
        {"leaving down after running along", {1, 0}, {1, 0}, {0, -1}, 1},
        {"notch touching from inside the facet", {1, 0}, {-1, -1}, {-1, 1}, 2},
        {"notch touching from outside the face", {1, 0}, {1, -1}, {1, 1}, -1},
    };
    for (const Case &c : cases) EXPECT_EQ(line_inout_check(c.s, c.f, c.t), c.result) << c.name;
}

TEST(GridTrace, CrossingsAlongASideAndAlongTheBoundary)
{
    // Line 13 holds crossings at 0.2 and 0.7 (and one removed at 5); node
    // 7 (line -21) ends the side. Records 3 and 4 lie on other lines.
    std::vector<Grid_intersection> r(6);
    const int lines[6] = {13, -21, 13, 16, 14, 13};
    const double params[6] = {0.7, 0.0, 0.2, 0.5, 0.5, 5.0};
    for (int k = 0; k < 6; ++k) r[k].line = lines[k], r[k].line_param = params[k];
    int index[6];
    sort_grid_intersections(r.data(), 6, index);
    const int sorted[6] = {1, 0, 2, 5, 4, 3};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(index[k], sorted[k]);
    struct Case {
        int direction;
        double from;
        int record;
        double fraction;
    } cases[] = {
        {1, 0.0, 2, 0.2}, {1, 0.2, 0, 0.7}, {1, 0.7, 1, 1.0},          // forward, then the end node
        {-1, 0.0, 0, 0.3}, {-1, 0.3, 2, 0.8}, {-1, 0.8, 1, 1.0},       // backward
        {1, 0.2 - 5e-7, 0, 0.7},                                       // a crossing within 1e-6 is passed
    };
    for (const Case &c : cases)
        for (const int *idx : {static_cast<const int *>(index), static_cast<const int *>(nullptr)}) {
            double f = -1.0;
            EXPECT_EQ(next_side_intersection(13, c.direction, c.from, 21, r.data(), 6, idx, &f), c.record)
                << c.direction << " " << c.from << (idx ? " indexed" : " scanned");
            EXPECT_NEAR(f, c.fraction, 1e-12);
        }
    double f = 0.0;
    EXPECT_EQ(next_side_intersection(13, 1, 0.7, 24, r.data(), 6, index, &f), -1);   // no node at the end

    // Node 0 is coded 0 like the first grid line: only a record at that
    // line's very start is the node.
    std::vector<Grid_intersection> z(2);
    z[0].line = 0, z[0].line_param = 0.5;   // a crossing of line 0
    z[1].line = 0, z[1].line_param = 0.0;   // node 0
    int zindex[2];
    sort_grid_intersections(z.data(), 2, zindex);
    for (const int *idx : {static_cast<const int *>(zindex), static_cast<const int *>(nullptr)}) {
        EXPECT_EQ(next_side_intersection(2, -1, 0.0, 0, z.data(), 2, idx, &f), 1);
        EXPECT_EQ(f, 1.0);
    }

    // Two loops: points 0..3 and 4..6. Record 2 lies within 1e-6 behind
    // record 0 on one segment and is passed over by it.
    std::vector<Grid_intersection> b(5);
    const int points[5] = {2, 0, 2, 5, 3};
    const double segs[5] = {0.5, 0.3, 0.5000005, 0.0, 0.1};
    for (int k = 0; k < 5; ++k) b[k].point = points[k], b[k].seg_param = segs[k], b[k].catid = 20 + k;
    const int starts[7] = {-1, 1, 1, 1, -1, 1, 1};
    const int next[5] = {4, 0, 4, 3, 1};
    int order[5], along[5];
    link_boundary_intersections(b.data(), 5, starts, 7, order, along);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(next_boundary_intersection(b.data(), 5, k, starts, 7), next[k]) << k;
        EXPECT_EQ(along[k], next[k]) << k;
        EXPECT_EQ(next_boundary_intersection(b.data(), 5, k, starts, 7, along), next[k]) << k;
    }

    // The boundary between crossings: forward, on one segment, round the loop.
    int codes[7];
    for (int k = 0; k < 7; ++k) codes[k] = 100 + k;
    Trace_state state{};
    state.n = 7;
    state.room = 8;
    struct Span {
        int from, to;
        std::vector<int> catids;
    } spans[] = {
        {1, 0, {101, 102, 20}},                      // points 1, 2, then the crossing inside segment 2
        {0, 2, {22}},                                // a later crossing of the same segment
        {2, 0, {103, 100, 101, 102, 20}},            // behind it on its segment: round the loop
        {4, 1, {100, 21}},                           // past the loop's end
        {3, 3, {106, 104, 105}},                     // the loop's only crossing: the whole loop
    };
    for (const Span &sp : spans) {
        int v[8], count = 0;
        append_boundary_catids(sp.from, sp.to, &state, starts, codes, b.data(), v, &count);
        ASSERT_EQ(count, static_cast<int>(sp.catids.size())) << sp.from << " " << sp.to;
        for (int k = 0; k < count; ++k) EXPECT_EQ(v[k], sp.catids[k]) << sp.from << " " << sp.to;
    }
    // Entries beyond the list's room are counted, not written.
    state.room = 2;
    int v[3] = {-7, -7, -7}, count = 0;
    append_boundary_catids(2, 0, &state, starts, codes, b.data(), v, &count);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(v[2], -7);
}

TEST(GridTrace, PointInAPolygonInTheCellFrame)
{
    // Frame: P00 = (1, 1, 0), u edge (2, 0, 0), v edge (0, 3, 0): frame
    // coordinates are 2 (x - 1) and 3 (y - 1).
    Facet_point_set set{};
    ASSERT_EQ(alloc_facet_points(&set, 8, 1, 8), 0);
    const double xyz[7][3] = {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}, {1.5, 1.5, 0}, {3, 1.5, 0}, {1.5, 1, 0}};
    for (int k = 0; k < 7; ++k) std::memcpy(set.points[k].xyz, xyz[k], sizeof(xyz[k]));
    set.npoints = 7;
    const double p00[3] = {1, 1, 0}, ue[3] = {2, 0, 0}, ve[3] = {0, 3, 0};
    const int square[4] = {0, 1, 2, 3};
    double frame[8];
    project_to_cell_frame(&set, square, 4, p00, ue, ve, frame);
    const double want[8] = {0, 0, 2, 0, 2, 3, 0, 3};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(frame[k], want[k]);
    EXPECT_EQ(point_in_cell_polygon(frame, 4, &set, p00, ue, ve, 4), 1);   // centre
    EXPECT_EQ(point_in_cell_polygon(frame, 4, &set, p00, ue, ve, 5), 0);   // beyond the right side
    EXPECT_EQ(point_in_cell_polygon(frame, 4, &set, p00, ue, ve, 6), 0);   // level with the bottom
    free_facet_point_set(&set);
}

TEST(GridTrace, DuplicateSnappedRecordsShareAPointOrGo)
{
    // Two snapped records at the middle of the constant-u line 0 of a
    // 2 x 2 grid (direction (0, 1)).
    Grid_cell cell{};
    cell.du = cell.dv = 1.0;
    auto pair = [](double tA0, double tA1, double fA0, double fA1, double tB0, double tB1, double fB0, double fB1) {
        std::vector<Grid_intersection> r(3);
        for (int k = 0; k < 2; ++k) r[k].line = 3, r[k].line_param = 0.5, r[k].catid = 10 + k;
        r[0].to_next[0] = tA0, r[0].to_next[1] = tA1, r[0].from_prev[0] = fA0, r[0].from_prev[1] = fA1;
        r[1].to_next[0] = tB0, r[1].to_next[1] = tB1, r[1].from_prev[0] = fB0, r[1].from_prev[1] = fB1;
        r[2].line = -6;   // node 2, a crossing after the snapped ones
        return r;
    };
    // A touches the line from the right and turns back, B from the left:
    // B goes first, 1.5e-6 lower, and takes A's facet point.
    auto r = pair(1, 0, -1, 0, -1, 0, 1, 0);
    int nsnapped = 2, nrecords = 3;
    resolve_duplicate_intersections(r.data(), &nsnapped, &nrecords, &cell, 2);
    EXPECT_EQ(nrecords, 3);
    EXPECT_EQ(r[0].line_param, 0.5);
    EXPECT_NEAR(r[1].line_param, 0.5 - 1.5e-6, 1e-15);
    EXPECT_EQ(r[1].catid, 10);
    EXPECT_EQ(r[0].catid, 10);

    // The same boundary twice along the line: A goes, later records and
    // the node state on the crossing after them move up.
    r = pair(0, 1, 0, 1, 0, 1, 0, 1);
    nsnapped = 2, nrecords = 3;
    Grid_node_state states[3] = {{-2, -1}, {-1, 5}, {2, 6}};
    resolve_duplicate_intersections(r.data(), &nsnapped, &nrecords, &cell, 2, states);
    EXPECT_EQ(nsnapped, 1);
    EXPECT_EQ(nrecords, 2);
    EXPECT_EQ(r[0].catid, 11);
    EXPECT_EQ(r[1].line, -6);
    EXPECT_EQ(states[2].state, 1);
    EXPECT_EQ(states[1].state, -1);

}

namespace {

// One unit cell (a 2 x 2 grid of nodes at u, v = 0, 1 on the plane z = 0)
// with node catids 0 .. 3 = node numbers (P00, P01, P10, P11) and whatever
// boundary a test gives it.
struct Trace_cell {
    std::vector<double> u{0, 1}, v{0, 1};
    Ogl_surface_block block{};
    Grid_cell cell{};
    Grid_node_state states[4] = {{-1, 0}, {-1, 1}, {-1, 2}, {-1, 3}};
    std::vector<Grid_intersection> records;
    std::vector<int> starts, codes;
    Facet_point_set set{};
    Trace_cell()
    {
        block.nu = block.nv = 2;
        block.u_values = u.data();
        block.v_values = v.data();
        block.direction = 1;
        cell.du = cell.dv = 1.0;
        cell.p10_p00[0] = 1.0;
        cell.p11_p10[1] = 1.0;
        cell.n1[2] = cell.n2[2] = 1.0;
        EXPECT_EQ(alloc_facet_points(&set, 16, 4, 4), 0);
        const double xyz[4][3] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}};
        for (int k = 0; k < 4; ++k) std::memcpy(set.points[k].xyz, xyz[k], sizeof(xyz[k]));
        set.npoints = 4;
    }
    ~Trace_cell() { free_facet_point_set(&set); }
    // A boundary point with its catid (a new point of the set) and location code.
    void add_point(double x, double y, int location, bool loop_start)
    {
        starts.push_back(loop_start ? -1 : 1);
        codes.push_back(set.npoints);
        set.points[set.npoints].xyz[0] = x;
        set.points[set.npoints].xyz[1] = y;
        set.points[set.npoints++].xyz[2] = 0.0;
        locations.push_back(location);
    }
    // A crossing of segment point with its own new catid; direction (du, dv)
    // both before and after it.
    int add_crossing(int line, double line_param, int point, double seg, double du, double dv)
    {
        Grid_intersection r{};
        r.line = line;
        r.line_param = line_param;
        r.point = point;
        r.seg_param = seg;
        r.catid = set.npoints++;
        r.to_next[0] = r.from_prev[0] = du;
        r.to_next[1] = r.from_prev[1] = dv;
        records.push_back(r);
        return r.catid;
    }
    std::vector<int> locations;
    int trace(int flag, int nsnapped = 0, int quad = 0)
    {
        const int n = static_cast<int>(starts.size());
        std::vector<int> all(codes);
        all.insert(all.end(), locations.begin(), locations.end());
        all.push_back(flag);
        int nrecords = static_cast<int>(records.size());
        return trace_grid_facets(&block, n, starts.data(), all.data(), quad, records.data(), &nrecords, &nsnapped,
                                 states, &cell, &set);
    }
    std::vector<int> loops(int f) const
    {
        const Facet_record &r = set.facets[f];
        int length = 0;
        for (int l = 0; l < r.nloops; ++l) length += r.loops[length] + 1;
        return std::vector<int>(r.loops, r.loops + length);
    }
};

}  // namespace

TEST(GridTrace, CellInsideGivesItsTwoTriangles)
{
    Trace_cell c;
    // The outer loop lies far away: its points sit in no grid facet of this cell.
    for (int k = 0; k < 3; ++k) c.add_point(5 + k, 5 + (k == 2), 99, k == 0);
    ASSERT_EQ(c.trace(0), 0);
    ASSERT_EQ(c.set.nfacets, 2);
    EXPECT_EQ(c.loops(0), (std::vector<int>{3, 0, 2, 3}));
    EXPECT_EQ(c.loops(1), (std::vector<int>{3, 0, 3, 1}));
    EXPECT_EQ(c.set.facets[0].normal[2], 1.0);

    // Reversed: every loop turned and every normal negated.
    Trace_cell r;
    r.block.direction = -1;
    for (int k = 0; k < 3; ++k) r.add_point(5 + k, 5 + (k == 2), 99, k == 0);
    ASSERT_EQ(r.trace(0), 0);
    ASSERT_EQ(r.set.nfacets, 2);
    EXPECT_EQ(r.loops(0), (std::vector<int>{3, 3, 2, 0}));
    EXPECT_EQ(r.set.facets[1].normal[2], -1.0);

    // In quadrilateral mode the cell is one facet.
    Trace_cell q;
    for (int k = 0; k < 3; ++k) q.add_point(5 + k, 5 + (k == 2), 99, k == 0);
    ASSERT_EQ(q.trace(0, 0, 1), 0);
    ASSERT_EQ(q.set.nfacets, 1);
    EXPECT_EQ(q.loops(0), (std::vector<int>{4, 0, 2, 3, 1}));

    // Every corner outside: nothing.
    Trace_cell o;
    for (auto &s : o.states) s = {-2, -1};
    for (int k = 0; k < 3; ++k) o.add_point(5 + k, 5 + (k == 2), 99, k == 0);
    ASSERT_EQ(o.trace(0), 0);
    EXPECT_EQ(o.set.nfacets, 0);
}

TEST(GridTrace, StraightBoundaryCutsBothTriangles)
{
    // The square (0.5, -1), (2, -1), (2, 2), (0.5, 2): the face is u > 0.5.
    // Its closing segment runs down u = 0.5 across the cell's top (line 4),
    // its diagonal (line 2) and its bottom (line 1).
    Trace_cell c;
    c.states[0] = c.states[1] = {-2, -1};
    const double square[4][2] = {{0.5, -1}, {2, -1}, {2, 2}, {0.5, 2}};
    for (int k = 0; k < 4; ++k) c.add_point(square[k][0], square[k][1], 99, k == 0);
    const int top = c.add_crossing(4, 0.5, 3, 1.0 / 3, 0, -1);
    const int diagonal = c.add_crossing(2, 0.5, 3, 0.5, 0, -1);
    const int bottom = c.add_crossing(1, 0.5, 3, 2.0 / 3, 0, -1);
    ASSERT_EQ(c.trace(0), 0);
    ASSERT_EQ(c.set.nfacets, 2);
    // Lower triangle: entered at the bottom crossing, P10, P11, left at the
    // diagonal and closed along the boundary.
    EXPECT_EQ(c.loops(0), (std::vector<int>{4, bottom, 2, 3, diagonal}));
    EXPECT_EQ(c.loops(1), (std::vector<int>{3, diagonal, 3, top}));

    // The same cut in quadrilateral mode, where the cell has no diagonal.
    Trace_cell q;
    q.states[0] = q.states[1] = {-2, -1};
    for (int k = 0; k < 4; ++k) q.add_point(square[k][0], square[k][1], 99, k == 0);
    const int qtop = q.add_crossing(4, 0.5, 3, 1.0 / 3, 0, -1);
    const int qbottom = q.add_crossing(1, 0.5, 3, 2.0 / 3, 0, -1);
    ASSERT_EQ(q.trace(0, 0, 1), 0);
    ASSERT_EQ(q.set.nfacets, 1);
    EXPECT_EQ(q.loops(0), (std::vector<int>{4, qbottom, 2, 3, qtop}));
}

TEST(GridTrace, BoundaryThroughTwoSidesCutsOffACorner)
{
    // The loop (-1, -1), (0.5, -1), (0.8, 0.2), (3, 0.5), (3, 3), (-1, 3)
    // enters the lower triangle through the bottom at u = 0.75, turns at
    // (0.8, 0.2) and leaves through the right side at v = 0.2 + 0.3 / 11;
    // P10 is cut off and walked outside.
    Trace_cell c;
    c.states[2] = {-2, -1};   // P10
    const double loop[6][3] = {{-1, -1, 99}, {0.5, -1, 99}, {0.8, 0.2, 0}, {3, 0.5, 99}, {3, 3, 99}, {-1, 3, 99}};
    for (int k = 0; k < 6; ++k) c.add_point(loop[k][0], loop[k][1], static_cast<int>(loop[k][2]), k == 0);
    const double v_right = 0.2 + 0.3 / 11.0;
    const int b = c.add_crossing(1, 0.75, 1, 1.0 / 1.2, 0.25, 1.0);
    const int r = c.add_crossing(6, v_right, 2, 1.0 / 11.0, 0.2, v_right - 0.2);
    c.records[0].to_next[0] = 0.05, c.records[0].to_next[1] = 0.2;
    c.records[1].to_next[0] = 2.0, c.records[1].to_next[1] = 0.5 - v_right;
    ASSERT_EQ(c.trace(0), 0);
    ASSERT_EQ(c.set.nfacets, 2);
    // Lower: P00, the bottom crossing, along the boundary through point 2
    // to the right-side crossing, then P11.
    EXPECT_EQ(c.loops(0), (std::vector<int>{5, 0, b, c.codes[2], r, 3}));
    EXPECT_EQ(c.loops(1), (std::vector<int>{3, 0, 3, 1}));
}

TEST(GridTrace, LoopInsideOneTriangleIsAHoleOfIt)
{
    Trace_cell c;
    for (int k = 0; k < 3; ++k) c.add_point(5 + k, 5 + (k == 2), 99, k == 0);
    // A later loop wholly inside the lower triangle (facet 0), clockwise.
    c.add_point(0.6, 0.1, 0, true);
    c.add_point(0.9, 0.4, 0, false);
    c.add_point(0.9, 0.1, 0, false);
    ASSERT_EQ(c.trace(2), 0);
    ASSERT_EQ(c.set.nfacets, 2);
    EXPECT_EQ(c.loops(0), (std::vector<int>{3, 0, 2, 3, 3, c.codes[3], c.codes[4], c.codes[5]}));
    EXPECT_EQ(c.loops(1), (std::vector<int>{3, 0, 3, 1}));
}

class GridTraceErrors : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("trace.txt", false);
    }
};

TEST_F(GridTraceErrors, FailedFacetsAreReportedAndTheOthersKept)
{
    // A corner inside the walk without a facet point fails its grid facet;
    // the other grid facet is still traced.
    Trace_cell c;
    c.states[2].catid = -1;   // P10, a corner of the lower triangle only
    for (int k = 0; k < 3; ++k) c.add_point(5 + k, 5 + (k == 2), 99, k == 0);
    EXPECT_EQ(c.trace(0), -1);
    EXPECT_NE(progress_text().find("Tracing error 208\n"), std::string::npos);
    ASSERT_EQ(c.set.nfacets, 1);
    EXPECT_EQ(c.loops(0), (std::vector<int>{3, 0, 3, 1}));

    // A polygon that fills its list to the last slot is reported and stored.
    Trace_state state{};
    state.n = 1;
    state.nrecords = 1;
    state.nvvals = 2;
    state.sides[0] = 1, state.sides[1] = 3, state.sides[2] = -2;
    state.orientation = 1;
    const int vertices[6] = {0, 1, 2, 3, 0, 1};
    const int codes[3] = {0, 0, 0};
    const int before = c.set.nfacets;
    state.room = 6;
    EXPECT_EQ(store_traced_facet(&state, vertices, 6, &c.cell, codes, nullptr, &c.set), 0);
    EXPECT_NE(progress_text().find("#################### Error n catids used 7, malloced 6\n"), std::string::npos);
    ASSERT_EQ(c.set.nfacets, before + 1);
    EXPECT_EQ(c.loops(before), (std::vector<int>{6, 0, 1, 2, 3, 0, 1}));
}

TEST_F(GridTraceErrors, BoundaryThatLeavesTheGridFacetWrongly)
{
    // The lower triangle's walk leaves the face at a crossing; the next
    // crossing along the boundary lies on no side of the grid facet (203),
    // or on a side the walk has already passed (205). The upper triangle
    // is traced all the same.
    struct Case {
        const char *name;
        int exit_line;          // line of the crossing where the walk leaves
        double exit_param;
        double exit_dir[2];     // boundary direction there
        int next_line;          // line of the next crossing along the boundary
        double next_dir[2];
        const char *message;
    } cases[] = {
        // Up across the bottom, then on to a line of another cell.
        {"next crossing off the grid facet", 1, 0.5, {0, 1}, 7, {0, 1}, "Tracing error 203\n"},
        // Leftwards across the right side, back to a crossing of the bottom
        // where the walk entered the face.
        {"next crossing behind the walk", 6, 0.5, {-1, 0}, 1, {0, -1}, "Tracing error 205\n"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Trace_cell c;
        for (int p = 0; p < 3; ++p) c.add_point(5 + p, 5 + (p == 2), 99, p == 0);
        c.add_crossing(k.exit_line, k.exit_param, 0, 0.25, k.exit_dir[0], k.exit_dir[1]);
        c.add_crossing(k.next_line, 0.5, 1, 0.5, k.next_dir[0], k.next_dir[1]);
        const size_t before = progress_text().size();
        EXPECT_EQ(c.trace(0), -1);
        EXPECT_NE(progress_text().find(k.message, before), std::string::npos) << progress_text().substr(before);
        ASSERT_EQ(c.set.nfacets, 1);
        EXPECT_EQ(c.loops(0), (std::vector<int>{3, 0, 3, 1}));
    }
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
    // su drops to 0.45 x 0.01; the viewer narrows sv by the same factor,
    // the CATIA rules leave it.
    struct Case {
        Grid_crossing_rules rules;
        double su, sv;
    } cases[] = {{Grid_crossing_rules::viewer, 0.0045, 0.0045}, {Grid_crossing_rules::catia, 0.0045, 0.02}};
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.rules));
        std::vector<double> pts = {0, 0, 0.01, 0.001, 1, 1.5};
        const int starts[3] = {-1, 1, 1};
        Uv_block blk(0, GCO_PLANE, {0}, {0, 1, 2}, {0, 1, 2});
        std::vector<Grid_intersection> recs(3);
        double su = 0.02, sv = 0.02;
        int count = 0;
        ASSERT_EQ(snap_boundary_points_to_grid(&blk.b, pts.data(), 3, starts, &su, &sv, 0, recs.data(), 3, &count,
                                               c.rules),
                  0);
        EXPECT_NEAR(su, c.su, 1e-15);
        EXPECT_NEAR(sv, c.sv, 1e-15);
        // The second point's v is within the new sv of the line v = 0.
        EXPECT_EQ(pts[3], 0.0);
        ASSERT_EQ(count, 3);
        EXPECT_EQ(recs[0].line, 0);   // the node (0, 0)
        EXPECT_EQ(recs[1].line, 1);   // the bottom of cell (0, 0)
        EXPECT_DOUBLE_EQ(recs[1].line_param, 0.01);
        EXPECT_EQ(recs[1].sign, 0);
        // The third point lies on the u line 1, half way up its cell row 1.
        EXPECT_EQ(recs[2].line, (1 * 3 + 1) * 3);
        EXPECT_DOUBLE_EQ(recs[2].line_param, 0.5);
    }
}

TEST(BlockGrid, DiagonalCrossingsNearASegmentEndAndTheirSide)
{
    // The diagonal of the unit cell from (0, 0) to (1, 1), v step 0.02: the
    // end windows are 0.01 both ways. A segment starting 0.005 above the
    // diagonal and ending on the grid line v = 0 is kept by the viewer only.
    struct Case {
        double seg[4];
        Grid_crossing_rules rules;
        int count, sign;
    } cases[] = {
        {{0.6, 0.605, 0.6, 0.0}, Grid_crossing_rules::viewer, 1, 1},
        {{0.6, 0.605, 0.6, 0.0}, Grid_crossing_rules::catia, 0, 0},
        {{0.6, 0.9, 0.6, 0.0}, Grid_crossing_rules::catia, 1, 1},
        {{0.6, 0.0, 0.6, 0.9}, Grid_crossing_rules::catia, 1, -1},
        {{0.9, 0.2, 0.2, 0.9}, Grid_crossing_rules::catia, 1, -1},
    };
    Uv_block blk(0, GCO_PLANE, {0}, {0, 1}, {0, 1});
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.seg[0] << " " << c.seg[1] << " " << static_cast<int>(c.rules));
        Grid_intersection rec{};
        int count = 0;
        Grid_segment_work w{};
        w.block = &blk.b;
        std::memcpy(w.seg, c.seg, sizeof(w.seg));
        w.point = 4;
        w.su = w.sv = 0.02;
        w.records = &rec;
        w.capacity = 1;
        w.count = &count;
        w.rules = c.rules;
        ASSERT_EQ(add_diagonal_intersection(&w, 0, 0), 0);
        ASSERT_EQ(count, c.count);
        if (count == 0) continue;
        EXPECT_EQ(rec.line, 2);
        EXPECT_EQ(rec.point, 4);
        EXPECT_EQ(rec.sign, c.sign);
    }
}

}  // namespace
