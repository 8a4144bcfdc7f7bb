// Edge facet points and the vertex and edge corrections of a facetted
// solid: segment points of conics and polylines, the fitting of a segment
// distribution to a count, the point store's growth, the start vertex of an
// edge, (u,v) and surface points with the plane fix, vertices moved onto
// their planes, densified edges of a straying face, the boundary polygon
// and its area sum.
#include "brep/facet.h"
#include "brep/face_geometry.h"
#include "gco/gco.h"
#include "geometry/curves.h"
#include "geometry/patches.h"
#include "tests/support/block_builder.h"
#include "tests/support/brep_builders.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {


// A point store and edge records whose arrays are released at the end.
struct Facet_fixture {
    Facet_point_set store{};
    std::vector<Ogl_edge_record> edges;
    ~Facet_fixture()
    {
        std::free(store.points);
        for (auto &e : edges) {
            std::free(e.params);
            std::free(e.point_ids);
            std::free(e.uv);
        }
    }
    int add_point(double x, double y, double z)
    {
        grow_facet_points(&store, 1);
        double *p = store.points[store.npoints].xyz;
        p[0] = x, p[1] = y, p[2] = z;
        return store.npoints++;
    }
    // An edge of curve on face (or none) with the given point numbers,
    // parameters and face-0 (u,v) pairs.
    Ogl_edge_record &add_edge(int curve, int face, int pos, const std::vector<int> &ids,
                                const std::vector<double> &params, const std::vector<double> &uv = {})
    {
        Ogl_edge_record e{};
        const int n = static_cast<int>(ids.size());
        e.curve = curve;
        e.npoints = n;
        e.params = static_cast<double *>(std::calloc(n, sizeof(double)));
        e.point_ids = static_cast<int *>(std::calloc(n, sizeof(int)));
        e.uv = static_cast<double *>(std::calloc(4 * n, sizeof(double)));
        std::copy(ids.begin(), ids.end(), e.point_ids);
        std::copy(params.begin(), params.end(), e.params);
        std::copy(uv.begin(), uv.end(), e.uv);
        e.face[0] = face;
        e.face[1] = -1;
        e.face_pos[0] = pos;
        e.block[0] = 0;
        e.block[1] = -1;
        e.range[0][1] = 1.0;
        edges.push_back(e);
        return edges.back();
    }
};

Gco_conic *make_arc(double r, double a, double b)
{
    const double vertex[3] = {0, 0, 0}, orient[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    return create_conic(GCO_CREATE_ARC, vertex, r, a, b, orient);
}

// A cylinder of radius r about z, one unit high, as a surface of
// revolution: u along its generator from z = 0, v the angle.
int add_srev_cylinder(Test_block &b, double r)
{
    Gco_string *axis = create_string(302, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 304);
    Gco_string *line = create_string(302, r, 0.0, 0.0, r, 0.0, 1.0, 304);
    Gco_generator *g = create_generator(GCO_CREATE_GENERATOR, GCO_STRING, &line);
    Gco_srevolution *sr = create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, 2 * PI, &axis, &g);
    free_string(&axis);
    free_string(&line);
    free_generator(&g);
    return b.add(GCO_SREVOLUTION, sr);
}

// The facet block of a face on a surface of revolution with one loop: its
// edge count, then the edges' gco ids and their edge record indices.
Ogl_surface_block one_loop_block(int surface, int *loop_edges, int *edge_list)
{
    Ogl_surface_block block{};
    block.surface = surface;
    block.surface_type = GCO_SREVOLUTION;
    block.nloops = 1;
    block.loop_edges = loop_edges;
    block.edges = edge_list;
    return block;
}

// A straight (u,v) line pcurve from (u0, v0) to (u1, v1) over 0 .. 1.
Gco_pcurve *uv_line(double u0, double v0, double u1, double v1)
{
    const double pts[8] = {u0, v0, 0, 1, u1, v1, 0, 1}, knots[2] = {0, 1}, origin[3] = {0, 0, 0}, ext[2] = {0, 1};
    return create_pcurve(GCO_CREATE_PCURVE_N, 1, 2, pts, knots, origin, 0, ext);
}

TEST(EdgeFacets, SegmentPointsOfConicsAndPolylines)
{
    Gco_conic *arc = make_arc(2.0, 0.0, PI);
    double points[15], params[5];
    ASSERT_EQ(uniform_params(arc, 4, points, params), 0);
    for (int i = 0; i <= 4; ++i) {
        EXPECT_DOUBLE_EQ(params[i], 0.25 * i);
        EXPECT_NEAR(points[3 * i], 2.0 * std::cos(PI * i / 4), 1e-12);
    }
    free_conic(&arc);

    // Every leg of a polyline gets its share, so that each corner is a point.
    const double corners[15] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 2, 1, 0, 2, 3, 0};
    Gco_string *polyline = create_string(GCO_STRING_ARRAY, 5, corners, GCO_STRING_END);
    struct Case {
        int count;
        std::vector<double> params;
    } cases[] = {
        {4, {0, 0.25, 0.5, 0.75, 1}},
        {8, {0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1}},
        {6, {0, 0.25, 0.375, 0.5, 0.75, 0.875, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<double> pts(3 * (c.count + 1)), par(c.count + 1);
        ASSERT_EQ(uniform_params_string(polyline, c.count, pts.data(), par.data()), 0);
        for (int i = 0; i <= c.count; ++i) EXPECT_NEAR(par[i], c.params[i], 1e-15) << i;
        // The corners are among the points.
        for (int k = 0; k < 5; ++k) {
            bool found = false;
            for (int i = 0; i <= c.count; ++i)
                found = found || (pts[3 * i] == corners[3 * k] && pts[3 * i + 1] == corners[3 * k + 1]);
            EXPECT_TRUE(found) << k;
        }
    }
    // Fewer segments than legs: the points are corners, from the first to
    // the last, nearest to an even split.
    const Case few[] = {{1, {0, 1}}, {2, {0, 0.5, 1}}, {3, {0, 0.25, 0.75, 1}}};
    for (const Case &c : few) {
        SCOPED_TRACE(c.count);
        std::vector<double> pts(3 * (c.count + 1)), par(c.count + 1);
        ASSERT_EQ(uniform_params_string(polyline, c.count, pts.data(), par.data()), 0);
        for (int i = 0; i <= c.count; ++i) {
            EXPECT_NEAR(par[i], c.params[i], 1e-15) << i;
            const int corner = static_cast<int>(std::lround(4 * c.params[i]));
            EXPECT_EQ(pts[3 * i], corners[3 * corner]) << i;
            EXPECT_EQ(pts[3 * i + 1], corners[3 * corner + 1]) << i;
        }
    }
    free_string(&polyline);
}

TEST(EdgeFacets, SegmentPointsOfEllipsesParabolasAndHyperbolas)
{
    // Parameters i / count over each conic's range, the points from the
    // local formulas (vertex (1, 2, 0.5), frame the identity):
    //   ellipse (a cos t c - b sin t s, a cos t s + b sin t c),
    //   parabola (t^2 / a c - t s, t^2 / a s + t c),
    //   hyperbola (a / cos t c - b tan t s, a / cos t s + b tan t c).
    const double vertex[3] = {1, 2, 0.5}, frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double r2 = std::sqrt(2.0), h = std::sqrt(0.5);
    using Member = int (*)(Gco_conic *, int, double *, double *);
    struct Case {
        const char *what;
        Gco_conic *conic;
        Member member;
        std::vector<double> offsets;   // (x, y) per point
    } cases[] = {
        // a = 3, b = 1 over 0 .. pi: t = 0, pi/4, pi/2, 3pi/4, pi.
        {"ellipse", create_ellipse(vertex, 0.0, 3.0, 1.0, 0.0, PI, frame), uniform_params_ellipse,
         {3, 0, 3 * h, h, 0, 1, -3 * h, h, -3, 0}},
        // The same turned by theta = pi / 2: (-b sin t, a cos t).
        {"turned ellipse", create_ellipse(vertex, PI / 2, 3.0, 1.0, 0.0, PI, frame), uniform_params_ellipse,
         {0, 3, -h, 3 * h, -1, 0, -h, -3 * h, 0, -3}},
        // a = 2 over -1 .. 3: t = -1, 0, 1, 2, 3.
        {"parabola", create_parabola(vertex, 0.0, 2.0, -1.0, 3.0, frame), uniform_params_parabola,
         {0.5, -1, 0, 0, 0.5, 1, 2, 2, 4.5, 3}},
        // a = 1, b = 2 over -pi/4 .. pi/4: t = -pi/4, -pi/8, 0, pi/8, pi/4.
        {"hyperbola", create_hyperbola(vertex, 0.0, 1.0, 2.0, -PI / 4, PI / 4, frame), uniform_params_hyperbola,
         {r2, -2, 1 / std::cos(PI / 8), -2 * std::tan(PI / 8), 1, 0, 1 / std::cos(PI / 8), 2 * std::tan(PI / 8), r2,
          2}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        double points[15], params[5], dispatched[15], dispatched_params[5];
        ASSERT_EQ(c.member(c.conic, 4, points, params), 0);
        ASSERT_EQ(eval_curve_seg_points(c.conic, GCO_CONIC, 4, dispatched, dispatched_params), 0);
        for (int i = 0; i <= 4; ++i) {
            EXPECT_DOUBLE_EQ(params[i], 0.25 * i) << i;
            EXPECT_NEAR(points[3 * i], vertex[0] + c.offsets[2 * i], 1e-12) << i;
            EXPECT_NEAR(points[3 * i + 1], vertex[1] + c.offsets[2 * i + 1], 1e-12) << i;
            EXPECT_EQ(points[3 * i + 2], 0.5) << i;
            for (int k = 0; k < 3; ++k) EXPECT_EQ(dispatched[3 * i + k], points[3 * i + k]) << i;
            EXPECT_EQ(dispatched_params[i], params[i]) << i;
        }
        free_conic(&c.conic);
    }
}

TEST(EdgeFacets, FittingADistributionToACount)
{
    // One span (no span end is raised): everything scales to the target.
    std::vector<double> c{0, 1, 2, 3, 4}, t{0, 0.25, 0.5, 0.75, 1};
    const int flags[5] = {0, 0, 0, 0, 0};
    fit_segment_distribution_to_count(1, 10, c.data(), t.data(), 2, flags, 2);
    for (int k = 0; k <= 4; ++k) EXPECT_DOUBLE_EQ(c[k], 2.5 * k);

    // Two spans growing: the unflagged end of the first lands on a whole
    // count, the table still ends at the target.
    std::vector<double> c2{0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4}, t2(9);
    const int flags2[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    fit_segment_distribution_to_count(2, 7, c2.data(), t2.data(), 2, flags2, 2);
    EXPECT_DOUBLE_EQ(c2[4], std::floor(c2[4]));
    EXPECT_DOUBLE_EQ(c2[8], 7.0);
    for (int k = 1; k <= 8; ++k) EXPECT_GE(c2[k], c2[k - 1]);
}

TEST(EdgeFacets, PointStoreGrowth)
{
    struct Case {
        int n, capacity;
    } cases[] = {{10, 150}, {60, 210}, {0, 100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        Facet_point_set store{};
        store.points = static_cast<Facet_point *>(std::calloc(100, sizeof(Facet_point)));
        store.npoints = store.points_allocated = 100;
        store.growth = 50;
        ASSERT_EQ(grow_facet_points(&store, c.n), 0);
        EXPECT_EQ(store.points_allocated, c.capacity);
        std::free(store.points);
    }
}

class FacetMessages : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("facets.txt", false);
    }
};

TEST_F(FacetMessages, CurvePointsOfAnUnknownConicKind)
{
    // A conic kind without segment points is reported for the curve and the
    // store is left alone.
    Test_block b;
    const int arc = b.add(GCO_CONIC, make_arc(1.0, 0.0, PI));
    static_cast<Gco_conic *>(b.data()[arc].entity)->type = 'x';
    b.data()[arc].he_id = 42;
    Facet_fixture f;
    Ogl_edge_record &e = f.add_edge(arc, -1, 0, {0, 0}, {0, 1});
    double points[15], params[5];
    EXPECT_EQ(compute_edge_curve_facet_points(b.data(), 4, points, params, &e, &f.store), -1);
    const std::string text = progress_text();
    EXPECT_NE(text.find("Error in calculating points on curve"), std::string::npos);
    EXPECT_NE(text.find(" 42\n"), std::string::npos);
    EXPECT_EQ(f.store.npoints, 0);
}

TEST_F(FacetMessages, SrevGridNeedsTheGeneratorSegments)
{
    // A generator conic of a kind without a segment rule has no grid.
    Test_block b;
    Gco_string *axis = create_string(302, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 304);
    Gco_conic *arc = make_arc(1.0, 0.0, PI / 2);
    Gco_generator *g = create_generator(GCO_CREATE_GENERATOR, GCO_CONIC, &arc);
    Gco_srevolution *sr = create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, PI, &axis, &g);
    ASSERT_NE(sr->generator->curve, nullptr);
    static_cast<Gco_conic *>(sr->generator->curve)->type = 'x';
    const int surface = b.add(GCO_SREVOLUTION, sr);
    free_string(&axis);
    free_conic(&arc);
    free_generator(&g);
    Ogl_surface_block block{};
    block.surface = surface;
    EXPECT_EQ(get_srev_facet_grid(b.data(), 0, &block, 0.01), -1);
    EXPECT_EQ(block.nu, 0);
    EXPECT_NE(progress_text().find("Failure to evaluate nsegs for generator curve of srev"), std::string::npos);
}

TEST(EdgeFacets, OverlapCorrectionMergesNewPoints)
{
    // An arc edge of three points; new points at a quarter of the way and
    // 1e-5 after the middle (too close to it: dropped). The edge has no
    // face, so no (u,v) point and no grid is made again.
    Test_block b;
    const int arc = b.add(GCO_CONIC, make_arc(1.0, 0.0, PI));
    Facet_fixture f;
    f.add_point(1, 0, 0);
    f.add_point(0, 1, 0);
    f.add_point(-1, 0, 0);
    f.add_edge(arc, -1, 0, {0, 1, 2}, {0, 0.5, 1});
    Ogl_surface_block block{};
    const double t[2] = {0.25 * PI, 0.50001 * PI};
    EXPECT_EQ(add_overlap_correction_points(b.data(), &block, 0, f.edges.data(), 0, 2, t, &f.store), 0);
    const Ogl_edge_record &e = f.edges[0];
    ASSERT_EQ(e.npoints, 4);
    const double want[4] = {0, 0.25, 0.5, 1};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(e.params[i], want[i], 1e-15) << i;
    EXPECT_EQ(e.point_ids[1], 3);
    EXPECT_EQ(e.point_ids[2], 1);
    EXPECT_NEAR(f.store.points[3].xyz[0], std::cos(0.25 * PI), 1e-12);
}

TEST(EdgeFacets, StartVertexByDistanceOrLoopOrder)
{
    // Face 10 has one loop of three edges at positions 0, 1, 2; the edge
    // under test sits at position 1, edge record 1 at 0, record 2 at 2.
    Test_block b;
    for (int i = 0; i < 3; ++i) b.add_slot();
    const int face = b.add(GCO_FACE, make_face(0, 0, {{1, 2, 3}}));
    Gco_face *fa = static_cast<Gco_face *>(b.data()[face].entity);
    fa->edgecurve[1] = uv_line(0, 0, 1, 0);
    fa->direction[1] = -1;
    struct Case {
        const char *name;
        double d1, d2;          // squared distances of the start from V1 and V2
        int v1_neighbour_pos;   // the other edge of V1 in the face
        int first, last;        // point numbers of the edge's ends
    } cases[] = {
        {"nearer vertex", 1.0, 2.0, 0, 100, 200},
        {"nearer vertex second", 2.0, 1.0, 0, 200, 100},
        {"ratio above 0.8, V1 before", 1.0, 1.2, 0, 100, 200},
        {"ratio above 0.8, V1 after", 1.0, 1.2, 2, 200, 100},
        {"closed edge, V1 before", 0.0, 0.0, 0, 100, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Facet_fixture f;
        f.add_edge(0, face, 1, {-1, -1, -1}, {0, 0.5, 1});
        f.add_edge(0, face, c.v1_neighbour_pos, {0, 0}, {0, 1});
        Ogl_edge_record *edges = f.edges.data();
        edges[0].vertex[0] = 0;
        edges[0].vertex[1] = 1;
        Ogl_vertex_record v[2]{};
        int v1_edges[2] = {0, 1}, v2_edges[1] = {0};
        v[0].point_id = 100;
        v[0].point[0] = std::sqrt(c.d1);
        v[0].nedges = 2;
        v[0].edges = v1_edges;
        v[1].point_id = 200;
        v[1].point[1] = std::sqrt(c.d2);
        v[1].nedges = 1;
        v[1].edges = v2_edges;
        ASSERT_EQ(link_edge_facet_vertices(b.data(), v, edges, 0), 0);
        EXPECT_EQ(edges[0].point_ids[0], c.first);
        EXPECT_EQ(edges[0].point_ids[2], c.last);
        // Used reversed in the face: the face's range runs from its last knot.
        EXPECT_DOUBLE_EQ(edges[0].range[0][0], 1.0);
        EXPECT_DOUBLE_EQ(edges[0].range[0][1], 0.0);
    }
}

TEST(EdgeFacets, SurfacePointsAndThePlaneFix)
{
    Test_block b;
    Gco_plane *plane = static_cast<Gco_plane *>(gco_calloc(1, sizeof(Gco_plane)));
    *plane = Gco_plane{GCO_PLANE, 0, 0, 1, 0, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const int surface = b.add(GCO_PLANE, plane);
    const int face = b.add(GCO_FACE, make_face(0, surface, {{1}}));
    static_cast<Gco_face *>(b.data()[face].entity)->edgecurve[0] = uv_line(0, 0, 4, 0);
    struct Case {
        const char *name;
        double off;    // of the inner points from the plane
        double after;
    } cases[] = {{"moved onto the plane", 1e-5, 0.0}, {"close enough", 4e-6, 4e-6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Facet_fixture f;
        const int a = f.add_point(0, 0, 0), m1 = f.add_point(1, 0, c.off), m2 = f.add_point(3, 0, -c.off),
                  z = f.add_point(4, 0, 0);
        Ogl_edge_record &e = f.add_edge(-1, face, 0, {a, m1, m2, z}, {0, 0.25, 0.75, 1});
        double work[4], surf[12];
        ASSERT_EQ(compute_edge_surface_points(b.data(), &e, work, surf, &f.store), 0);
        EXPECT_NEAR(f.store.points[m1].xyz[2], c.after, 1e-15);
        EXPECT_NEAR(f.store.points[m2].xyz[2], -c.after, 1e-15);
        const double uv[8] = {0, 0, 1, 0, 3, 0, 4, 0};
        for (int k = 0; k < 8; ++k) EXPECT_NEAR(e.uv[k], uv[k], 1e-12);
        // Surface points that follow the edge need no move; two points never do.
        EXPECT_EQ(adjust_edge_uv_params(&f.store, &e, surf, work), 0);
        e.npoints = 2;
        EXPECT_EQ(adjust_edge_uv_params(&f.store, &e, surf, work), 0);
    }
}

TEST(EdgeFacets, AdjustPullsParametersTowardTheEdge)
{
    // The inner facet point lies a quarter of the way along, the surface
    // point half way: the parameter moves back toward the previous one.
    Facet_fixture f;
    f.add_point(0, 0, 0);
    const int m = f.add_point(1, 0, 0);
    f.add_point(4, 0, 0);
    Ogl_edge_record &e = f.add_edge(-1, -1, 0, {0, m, 2}, {0, 0.5, 1});
    const double surf[9] = {0, 0, 0, 2, 0, 0, 4, 0, 0};
    double w[3] = {0.0, 0.5, 1.0};
    ASSERT_EQ(adjust_edge_uv_params(&f.store, &e, surf, w), 1);
    // s = 0.5: g = 0.9 * 0.5 + 0.1 = 0.55.
    EXPECT_NEAR(w[1], 0.275, 1e-12);
}

TEST(VertexPlanes, VerticesMoveOntoTheirPlanes)
{
    Test_block b;
    Gco_plane *plane = static_cast<Gco_plane *>(gco_calloc(1, sizeof(Gco_plane)));
    *plane = Gco_plane{GCO_PLANE, 0, 0, 1, 0, {0, 0, 5}, {1, 0, 0}, {0, 1, 0}};
    const int surface = b.add(GCO_PLANE, plane);
    const int face = b.add(GCO_FACE, make_face(0, surface, {{1}}));
    struct Case {
        double off, z;
    } cases[] = {{2e-4, 5.0}, {1e-4, 5.0 + 1e-4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.off);
        Facet_fixture f;
        f.add_edge(0, face, 0, {0, 1}, {0, 1});
        int edges[1] = {0};
        Ogl_vertex_record v{};
        v.point[0] = 1.0;
        v.point[2] = 5.0 + c.off;
        v.nedges = 1;
        v.edges = edges;
        ASSERT_EQ(fix_vertices_to_planes(b.data(), f.edges.data(), 1, &v), 0);
        EXPECT_NEAR(v.point[2], c.z, 1e-15);
        EXPECT_DOUBLE_EQ(v.point[0], 1.0);
    }
    // A negative edge reference is refused.
    int bad[1] = {-1};
    Ogl_vertex_record v{};
    v.nedges = 1;
    v.edges = bad;
    EXPECT_EQ(fix_vertices_to_planes(b.data(), nullptr, 1, &v), -1);
}

TEST_F(FacetMessages, MergedAndIntersectingPlanes)
{
    struct Case {
        const char *name;
        std::vector<double> normals, dists;
        bool warned;
        double moved[3];   // the vertex from the origin afterwards
    } cases[] = {
        {"coplanar, close", {0, 0, 1, 0, 0, 1}, {1e-4, 3e-4}, false, {0, 0, -2e-4}},
        {"coplanar, apart", {0, 0, 1, 0, 0, 1}, {1e-4, 8e-4}, true, {0, 0, -4.5e-4}},
        // One plane seen with opposite normals: its distances have opposite signs.
        {"antiparallel, one plane", {0, 0, 1, 0, 0, -1}, {3e-4, -3e-4}, false, {0, 0, -3e-4}},
        {"antiparallel, apart", {0, 0, 1, 0, 0, -1}, {1e-4, -8e-4}, true, {0, 0, -4.5e-4}},
        {"perpendicular", {1, 0, 0, 0, 1, 0}, {0.01, 0.02}, false, {-0.01, -0.02, 0}},
        {"three planes", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0.01, 0.02, 0.03}, false, {-0.01, -0.02, -0.03}},
        // A pivot under 1e-6: the vertex stays.
        {"dependent normals", {1, 0, 0, 0, 1, 0, std::sqrt(0.5), std::sqrt(0.5), 0}, {0.01, 0.02, 0.03}, false,
         {0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = progress_text().size();
        double p[3] = {0, 0, 0};
        std::vector<double> n = c.normals, d = c.dists;
        fix_vertex_to_planes(p, static_cast<int>(d.size()), d.data(), n.data());
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], c.moved[k], 1e-15) << k;
        EXPECT_EQ(progress_text().find("incorrect for > 1 plane", before) != std::string::npos, c.warned);
    }
    double x[3];
    const double n0[3] = {0, 1, 0}, n1[3] = {1, 0, 0}, n2[3] = {0, 0, 1};
    ASSERT_EQ(solve_plane_offsets(n0, n1, n2, 1, 2, 3, x), 0);
    EXPECT_DOUBLE_EQ(x[0], 2);
    EXPECT_DOUBLE_EQ(x[1], 1);
    EXPECT_DOUBLE_EQ(x[2], 3);
}

TEST_F(FacetMessages, VertexWithAnEdgeOutsideTheSolidIsReported)
{
    Test_block b;
    int bad[1] = {-1};
    Ogl_vertex_record v{};
    v.point[0] = 1.5;
    v.nedges = 1;
    v.edges = bad;
    EXPECT_EQ(fix_vertices_to_planes(b.data(), nullptr, 1, &v), -1);
    EXPECT_NE(progress_text().find("Error - vertex at 1.500000 0.000000 0.000000 lists an edge that no face of "
                                   "the solid uses\n"),
              std::string::npos)
        << progress_text();
}

TEST(EdgeRefinement, DensifiedEdgesOfAStrayingSrevFace)
{
    // A cylinder of radius 10 about z as a surface of revolution; the face's
    // edge is a quarter circle in three points, whose chords stray by 0.76.
    Test_block b;
    const int surface = add_srev_cylinder(b, 10.0);
    const int arc = b.add(GCO_CONIC, make_arc(10.0, 0.0, PI / 2));
    const int bent = b.add(GCO_STRING, create_string(302, 10.0, 0.0, 0.0, 0.0, 10.0, 0.0, 304));
    Facet_fixture f;
    f.store.growth = 8;
    const double r = 10.0 / std::sqrt(2.0);
    f.add_point(10, 0, 0);
    f.add_point(r, r, 0);
    f.add_point(0, 10, 0);
    f.add_edge(arc, -1, 0, {0, 1, 2}, {0, 0.5, 1}, {0, 0, 0, PI / 4, 0, PI / 2});
    f.add_edge(bent, -1, 0, {0, 2}, {0, 1}, {0, 0, 0, PI / 2});
    int loop_edges[1] = {2};
    int edge_list[4] = {arc, bent, 0, 1};
    Ogl_surface_block block = one_loop_block(surface, loop_edges, edge_list);
    check_srev_edge_chords(b.data(), &block, 0, f.edges.data(), &f.store);
    const Ogl_edge_record &e = f.edges[0];
    ASSERT_EQ(e.npoints, 13);   // 3 points: 5 more in each of 2 intervals
    EXPECT_EQ(e.requested, 13);
    EXPECT_EQ(e.point_ids[0], 0);
    EXPECT_EQ(e.point_ids[6], 1);
    EXPECT_EQ(e.point_ids[12], 2);
    EXPECT_EQ(f.store.npoints, 13);
    for (int i = 0; i < 13; ++i) {
        const double *p = f.store.points[e.point_ids[i]].xyz;
        EXPECT_NEAR(std::hypot(p[0], p[1]), 10.0, 1e-12) << i;
        EXPECT_NEAR(e.params[i], i / 12.0, 1e-15) << i;
    }
    EXPECT_EQ(f.edges[1].npoints, 2);   // a string edge is left as it is
    // The face's own grid: the string generator in one segment, the full
    // turn in steps of 2 acos(1 - tol / 10).
    EXPECT_EQ(block.nu, 2);
    const double step = 2.0 * std::acos(1.0 - current_facet_tolerance() / 10.0);
    EXPECT_EQ(block.nv, static_cast<int>(std::ceil(2.0 * PI / step)) + 1);
    std::free(block.u_values);
    std::free(block.v_values);
}

// A damaged edge curve far off its face's plane (a coordinate of 1e20):
// each chord strays from the face by more segments than an int holds. The
// count is refused as the plain count of a broken curve is, never wrapped.
TEST(EdgeRefinement, ACountBeyondAnyRealCurveIsRefused)
{
    Test_block b;
    const double org[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    const int plane = add_plane_surface(b, org, u, v);
    const double p0[3] = {0, 0, 1e20}, p1[3] = {1e20, 0, 1e20};
    const int curve = add_pcurve_curve(b, 1, {p0[0], p0[1], p0[2], p1[0], p1[1], p1[2]}, {0, 1});
    const int edge = add_edge(b, curve, add_vertex(b, p0), add_vertex(b, p1));
    const int face = add_face(b, plane, {{{edge, 1}}});
    Ogl_edge_record e{};
    e.curve = curve;
    e.face[0] = face;
    e.face[1] = -1;
    e.face_pos[0] = 0;
    EXPECT_EQ(eval_edge_pcurve_nsegs(b.data(), &e, 0.01), 0);
}

// Each edge of a damaged solid may need close to the most segments a real
// curve can (a circle of radius 1e11 at 0.01 mm: some 7 million); their sum
// over 400 edges is more than an int holds and is refused, never wrapped.
TEST(EdgeRefinement, ASumOfCountsBeyondAnIntIsRefused)
{
    Test_block b;
    const double centre[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    const int arc = add_arc_curve(b, centre, x, y, 1e11, 0.0, 2 * PI);
    int largest = 0, total = 0;
    std::vector<Ogl_edge_record> one(1);
    one[0].curve = arc;
    one[0].face[0] = one[0].face[1] = -1;
    ASSERT_EQ(eval_edge_curve_nsegs(b.data(), 1, &largest, &total, one.data()), 0);
    ASSERT_GT(total, 5000000);   // the case needs counts this large
    std::vector<Ogl_edge_record> edges(400, one[0]);
    EXPECT_EQ(eval_edge_curve_nsegs(b.data(), 400, &largest, &total, edges.data()), -1);
}

// An edge corrected for an overlap keeps its refined count with its point
// count, so that a later chord check reads all its points and its own half
// of the (u,v) points. The edge: an arc of radius 10 on a cylinder (a
// surface of revolution about z), in ten points 0.09 rad apart whose chords
// lie within the tolerance, on its face 1; one point is added half way
// along the first interval. Read with the count it had before, the check
// would pair the points with (u,v) points one place too early, find chords
// that stray and refine the edge.
TEST(EdgeRefinement, OverlapCorrectedEdgeIsCheckedWhole)
{
    Test_block b;
    const int surface = add_srev_cylinder(b, 10.0);
    const double step = 0.09;
    const int n = 10;
    const int arc = b.add(GCO_CONIC, make_arc(10.0, 0.0, (n - 1) * step));
    const int face = b.add(GCO_FACE, make_face(0, surface, {{arc}}));
    static_cast<Gco_face *>(b.data()[face].entity)->edgecurve[0] = uv_line(0, 0, 0, (n - 1) * step);
    Facet_fixture f;
    std::vector<int> ids;
    std::vector<double> params, uv(2 * n, 0.0);
    for (int i = 0; i < n; ++i) {
        ids.push_back(f.add_point(10 * std::cos(i * step), 10 * std::sin(i * step), 0));
        params.push_back(double(i) / (n - 1));
        uv.insert(uv.end(), {0.0, i * step});
    }
    Ogl_edge_record &e = f.add_edge(arc, -1, 0, ids, params, uv);
    e.face[0] = -1;
    e.face[1] = face;
    e.face_pos[1] = 0;
    e.block[0] = -1;
    e.block[1] = 0;
    e.range[1][1] = 1.0;
    e.requested = n;   // as the facetting leaves every edge before its corrections
    int loop_edges[1] = {1};
    int edge_list[2] = {arc, 0};
    Ogl_surface_block block = one_loop_block(surface, loop_edges, edge_list);
    const double t[1] = {0.5 * step};
    ASSERT_EQ(add_overlap_correction_points(b.data(), &block, 0, f.edges.data(), 0, 1, t, &f.store), 0);
    EXPECT_EQ(f.edges[0].npoints, n + 1);
    EXPECT_EQ(f.edges[0].requested, n + 1);
    ASSERT_EQ(check_srev_edge_chords(b.data(), &block, 0, f.edges.data(), &f.store), 0);
    EXPECT_EQ(f.edges[0].npoints, n + 1);   // nothing strays: nothing refined
    EXPECT_EQ(f.store.npoints, n + 1);
    std::free(block.u_values);
    std::free(block.v_values);
}

TEST(FaceBoundary, PolygonAndAreaSum)
{
    // The unit square walked counter-clockwise by four two-point edges; the
    // third is stored the other way round and walked backwards. A second
    // loop, a small clockwise square, marks its first point.
    Facet_fixture f;
    f.add_edge(0, -1, 0, {0, 1}, {0, 1}, {0, 0, 1, 0});
    f.add_edge(0, -1, 0, {1, 2}, {0, 1}, {1, 0, 1, 1});
    f.add_edge(0, -1, 0, {3, 2}, {0, 1}, {0, 1, 1, 1});
    f.add_edge(0, -1, 0, {3, 0}, {0, 1}, {0, 1, 0, 0});
    f.add_edge(0, -1, 0, {4, 5, 6, 7, 4}, {0, 0.25, 0.5, 0.75, 1},
               {0.2, 0.2, 0.2, 0.4, 0.4, 0.4, 0.4, 0.2, 0.2, 0.2});
    int loop_edges[2] = {4, 1};
    Ogl_surface_block block{};
    block.nloops = 2;
    block.loop_edges = loop_edges;
    const int records[5] = {0, 1, 2, 3, 4}, offsets[5] = {0, 0, 0, 0, 0};
    const int steps[5] = {1, 1, -1, 1, 1}, starts[5] = {0, 0, 1, 0, 0};
    double uv[16], area = 0;
    int flags[8], ids[8], marks[5], n = 0;
    build_face_uv_boundary(&block, f.edges.data(), records, offsets, steps, starts, uv, flags, ids, marks, &n, &area);
    ASSERT_EQ(n, 8);
    const int want_ids[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    const int want_flags[8] = {1, 1, 1, 1, -1, 1, 1, 1};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(ids[i], want_ids[i]) << i;
        EXPECT_EQ(flags[i], want_flags[i]) << i;
    }
    const int want_marks[5] = {0, 1, 2, 3, -4};
    for (int q = 0; q < 5; ++q) EXPECT_EQ(marks[q], want_marks[q]) << q;
    // -2 for the outer loop, +2 x 0.04 for the clockwise hole.
    EXPECT_NEAR(area, -2.0 + 0.08, 1e-12);
}

}  // namespace
