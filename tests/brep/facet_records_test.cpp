// The facetting records and their attributes, the segment counts and
// distributions of curves, and the triangulation of (u,v) polygons: values
// derived by hand, attributes written on a small solid and read back.
#include "brep/brep.h"
#include "brep/facet.h"
#include "gco/gco.h"
#include "tests/support/brep_builders.h"
#include "tests/support/curve_builders.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/surface_builders.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// ---- OGL attributes ------------------------------------------------------------------------------------

// A square plane face of four string edges in one open solid.
struct Square_face {
    Test_block b;
    int face = -1, solid = -1;
    std::vector<int> edges;
    Square_face()
    {
        const double o[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
        const int plane = add_plane_surface(b, o, u, v);
        const double corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        int vertex[4];
        for (int k = 0; k < 4; ++k) vertex[k] = add_vertex(b, corners[k]);
        std::vector<Slot> loop;
        for (int k = 0; k < 4; ++k) {
            const double *p = corners[k], *q = corners[(k + 1) % 4];
            const int curve = add_string_curve(b, {p[0], p[1], p[2], q[0], q[1], q[2]});
            edges.push_back(add_edge(b, curve, vertex[k], vertex[(k + 1) % 4]));
            loop.push_back({edges.back(), 1});
        }
        face = add_face(b, plane, {loop});
        solid = add_solid(b, {face});
    }
    int attribute_count(int id, int code)
    {
        const Gco_attributes *a = b.data()[id].attributes;
        int n = 0;
        for (int k = 0; a && k < a->count; ++k) n += a->records[k].code == code;
        return n;
    }
};

// Edge record k of the square: 3 points, distinct values in every field.
Ogl_edge_record square_edge(int k)
{
    Ogl_edge_record e{};
    e.npoints = 3;
    e.requested = 3 + k;
    e.params = static_cast<double *>(std::malloc(3 * sizeof(double)));
    e.uv = static_cast<double *>(std::malloc(12 * sizeof(double)));
    e.point_ids = static_cast<int *>(std::malloc(3 * sizeof(int)));
    for (int i = 0; i < 3; ++i) {
        e.params[i] = 0.5 * i + k;
        e.point_ids[i] = 10 * k + i;
    }
    for (int i = 0; i < 12; ++i) e.uv[i] = 0.125 * i - k;
    e.face_pos[0] = k;
    e.face_pos[1] = -7;
    e.block[0] = 0;
    e.block[1] = -1;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) e.range[i][j] = k + 0.1 * (2 * i + j);
    for (int c = 0; c < 3; ++c) {
        e.start[c] = k + c;
        e.end[c] = -k - c;
    }
    return e;
}

TEST(OglAttributes, WrittenTwiceAndReadBackGiveEveryValue)
{
    Square_face s;
    std::vector<Ogl_edge_record> written;
    for (int k = 0; k < 4; ++k) written.push_back(square_edge(k));
    int nedges[1] = {4};
    std::vector<int> list = {s.edges[0], s.edges[1], s.edges[2], s.edges[3], 0, 1, 2, 3};
    Ogl_surface_block block{};
    block.nloops = 1;
    block.loop_edges = nedges;
    block.edges = list.data();
    const int faces[1] = {s.face};
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(write_ogl_solid_attributes(s.b.data(), s.solid, 1, 4, s.edges.data()), 0);
        ASSERT_EQ(write_ogl_face_attributes(s.b.data(), faces, &block, 1), 0);
        ASSERT_EQ(write_ogl_edge_attributes(s.b.data(), s.edges.data(), written.data(), 4), 0);
    }
    for (int code : {OGL_ATTR_SOLID_HEADER, OGL_ATTR_SOLID_EDGES}) EXPECT_EQ(s.attribute_count(s.solid, code), 1);
    for (int code : {OGL_ATTR_FACE_NEDGES, OGL_ATTR_FACE_EDGES}) EXPECT_EQ(s.attribute_count(s.face, code), 1);
    for (int e : s.edges)
        for (int code = OGL_ATTR_EDGE_DATA; code <= OGL_ATTR_EDGE_IPTS; ++code) EXPECT_EQ(s.attribute_count(e, code), 1);

    int nf = 0, ne = 0, *ids = nullptr;
    ASSERT_EQ(read_ogl_solid_attributes(s.b.data(), s.solid, &nf, &ne, &ids), 0);
    EXPECT_EQ(nf, 1);
    ASSERT_EQ(ne, 4);
    EXPECT_EQ(std::vector<int>(ids, ids + 4), s.edges);

    Ogl_surface_block *blocks = static_cast<Ogl_surface_block *>(std::calloc(1, sizeof(Ogl_surface_block)));
    Ogl_edge_record *read = static_cast<Ogl_edge_record *>(std::calloc(4, sizeof(Ogl_edge_record)));
    ASSERT_EQ(read_ogl_face_attributes(s.b.data(), 1, faces, blocks), 0);
    ASSERT_EQ(read_ogl_edge_attributes(s.b.data(), 4, ids, read), 0);
    std::free(ids);
    EXPECT_EQ(blocks[0].nloops, 1);
    EXPECT_EQ(blocks[0].loop_edges[0], 4);
    EXPECT_EQ(std::vector<int>(blocks[0].edges, blocks[0].edges + 8), list);
    EXPECT_EQ(blocks[0].surface_type, GCO_PLANE);
    EXPECT_EQ(blocks[0].nu, 0);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const Ogl_edge_record &w = written[k], &r = read[k];
        EXPECT_EQ(r.npoints, 3);
        EXPECT_EQ(r.requested, w.requested);
        EXPECT_EQ(r.face_pos[0], w.face_pos[0]);
        EXPECT_EQ(r.face_pos[1], w.face_pos[1]);
        // One face: face 1 and block 1 are absent.
        EXPECT_EQ(r.face[0], s.face);
        EXPECT_EQ(r.face[1], -1);
        EXPECT_EQ(r.block[0], 0);
        EXPECT_EQ(r.block[1], -1);
        EXPECT_EQ(std::memcmp(r.params, w.params, 3 * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(r.uv, w.uv, 12 * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(r.point_ids, w.point_ids, 3 * sizeof(int)), 0);
        EXPECT_EQ(std::memcmp(r.range, w.range, sizeof(w.range)), 0);
        EXPECT_EQ(std::memcmp(r.start, w.start, sizeof(w.start)), 0);
        EXPECT_EQ(std::memcmp(r.end, w.end, sizeof(w.end)), 0);
    }
    free_ogl_fsurf(&blocks, &read, 1, 4);
    free_ogl_fsurf(&blocks, &read, 1, 4);   // a second call finds nothing to free
    EXPECT_EQ(blocks, nullptr);
    for (Ogl_edge_record &e : written) {
        std::free(e.params);
        std::free(e.uv);
        std::free(e.point_ids);
    }
}

TEST(OglAttributes, ReadersRefuseWhatTheyCannotTrust)
{
    Square_face s;
    int nf = 0, ne = 0, *ids = nullptr;
    // Nothing written yet.
    EXPECT_EQ(read_ogl_solid_attributes(s.b.data(), s.solid, &nf, &ne, &ids), -1);
    EXPECT_EQ(ids, nullptr);
    // A header whose edge count is below the stored list.
    ASSERT_EQ(write_ogl_solid_attributes(s.b.data(), s.solid, 1, 4, s.edges.data()), 0);
    int pos = -1;
    ASSERT_EQ(find_attribute(s.b.data(), s.solid, OGL_ATTR_SOLID_HEADER, &pos), 0);
    s.b.data()[s.solid].attributes->records[pos].values[1].i = 2;
    EXPECT_EQ(read_ogl_solid_attributes(s.b.data(), s.solid, &nf, &ne, &ids), -1);
    EXPECT_EQ(ids, nullptr);
    // The list stored as doubles.
    s.b.data()[s.solid].attributes->records[pos].values[1].i = 4;
    ASSERT_EQ(find_attribute(s.b.data(), s.solid, OGL_ATTR_SOLID_EDGES, &pos), 0);
    s.b.data()[s.solid].attributes->records[pos].value_type = 'd';
    EXPECT_EQ(read_ogl_solid_attributes(s.b.data(), s.solid, &nf, &ne, &ids), -1);
    // An edge without its attributes.
    Ogl_edge_record e{};
    EXPECT_EQ(read_ogl_edge_attributes(s.b.data(), 1, &s.edges[0], &e), -1);
    std::free(e.params);
    std::free(e.uv);
    std::free(e.point_ids);
}

// ---- facetted surfaces -----------------------------------------------------------------------------

// A block fsurf of n points (x = offset + k) with one triangle 0, 1, 2.
Ogl_fsurf triangle_block(int n, double offset)
{
    Ogl_fsurf f{};
    EXPECT_EQ(grow_ogl_fsurf_points(&f, n, 1), 0);
    for (int k = 0; k < n; ++k) {
        f.points[3 * k] = offset + k;
        f.points[3 * k + 1] = f.points[3 * k + 2] = 0.0;
        f.uv[2 * k] = offset + k;
        f.uv[2 * k + 1] = 0.0;
    }
    f.npoints = n;
    Ogl_facet_group &g = f.groups[0];
    g = Ogl_facet_group{};
    g.nloops = 1;
    g.loops = static_cast<int *>(std::malloc(4 * sizeof(int)));
    g.loops[0] = 3;
    g.loops[1] = 0;
    g.loops[2] = 1;
    g.loops[3] = n - 1;
    g.surface = 5;
    f.ngroups = 1;
    return f;
}

TEST(OglFsurf, AppendingRenumbersTheSecondBlock)
{
    Ogl_fsurf face{}, a = triangle_block(3, 0.0), b = triangle_block(4, 10.0);
    ASSERT_EQ(append_ogl_facets(&a, &face), 0);
    ASSERT_EQ(append_ogl_facets(&b, &face), 0);
    ASSERT_EQ(face.npoints, 7);
    ASSERT_EQ(face.ngroups, 2);
    EXPECT_EQ(std::vector<int>(face.groups[0].loops, face.groups[0].loops + 4), (std::vector<int>{3, 0, 1, 2}));
    EXPECT_EQ(std::vector<int>(face.groups[1].loops, face.groups[1].loops + 4), (std::vector<int>{3, 3, 4, 6}));
    EXPECT_EQ(face.points[3 * 6], 13.0);
    EXPECT_EQ(face.uv[2 * 3], 10.0);
    // The groups changed owner: the blocks free only their points.
    EXPECT_EQ(a.groups[0].loops, nullptr);
    free_ogl_facets(&a);
    free_ogl_facets(&b);

    // Points without groups append nothing.
    Ogl_fsurf bare{};
    ASSERT_EQ(grow_ogl_fsurf_points(&bare, 5, 0), 0);
    bare.npoints = 5;
    ASSERT_EQ(append_ogl_facets(&bare, &face), 0);
    EXPECT_EQ(face.npoints, 7);
    free_ogl_facets(&bare);

    free_ogl_facets(&face);
    free_ogl_facets(&face);
    EXPECT_EQ(face.points, nullptr);
    EXPECT_EQ(face.groups_allocated, 0);
    // An emptied fsurf takes blocks again.
    Ogl_fsurf c = triangle_block(3, 0.0);
    ASSERT_EQ(append_ogl_facets(&c, &face), 0);
    EXPECT_EQ(face.npoints, 3);
    free_ogl_facets(&c);
    free_ogl_facets(&face);
}

TEST(FacetPointSet, AllocatesAndFreesTwice)
{
    Facet_point_set set{};
    ASSERT_EQ(alloc_facet_points(&set, 10, 4, 8), 0);
    EXPECT_EQ(set.points_allocated, 10);
    EXPECT_EQ(set.facets_allocated, 4);
    EXPECT_EQ(set.growth, 8);
    set.facets[0].loops = static_cast<int *>(std::malloc(4 * sizeof(int)));
    set.nfacets = 1;
    free_facet_point_set(&set);
    free_facet_point_set(&set);
    EXPECT_EQ(set.points, nullptr);
    EXPECT_EQ(set.nfacets, 0);
}

namespace {

class FacetStorage : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("facet_storage.txt", false);
    }
    void TearDown() override
    {
        gco_alloc_fail_countdown = 0;
        Progress_fixture::TearDown();
    }
};

}  // namespace

TEST_F(FacetStorage, APointSetThatCannotBeHadIsAskedForAgainSmaller)
{
    // Points or facets refused: both are asked for again at 80 %.
    for (int fail : {1, 2}) {
        SCOPED_TRACE(fail);
        Facet_point_set set{};
        const size_t before = progress_text().size();
        gco_alloc_fail_countdown = fail;
        ASSERT_EQ(alloc_facet_points(&set, 10, 4, 8), 0);
        gco_alloc_fail_countdown = 0;
        EXPECT_EQ(set.points_allocated, 8);
        EXPECT_EQ(set.facets_allocated, 3);
        EXPECT_EQ(progress_text().substr(before),
                  "Failure to allocate memory for points array\nContinuing with reduced points allocation");
        free_facet_point_set(&set);
    }
}

TEST_F(FacetStorage, AFailedFsurfGrowthIsReportedAndKeepsWhatItHad)
{
    // Reallocations 1 and 2 are the points' two arrays, 3 the groups': the
    // capacity of what failed stays, what grew before it keeps its growth.
    struct Case {
        int fail, points, groups;
    } cases[] = {{1, 2, 1}, {2, 2, 1}, {3, 7, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fail);
        Ogl_fsurf f{};
        ASSERT_EQ(grow_ogl_fsurf_points(&f, 2, 1), 0);
        f.points[0] = 42.0;
        const size_t before = progress_text().size();
        gco_alloc_fail_countdown = c.fail;
        EXPECT_EQ(grow_ogl_fsurf_points(&f, 5, 3), -1);
        gco_alloc_fail_countdown = 0;
        EXPECT_EQ(f.points_allocated, c.points);
        EXPECT_EQ(f.groups_allocated, c.groups);
        EXPECT_EQ(f.points[0], 42.0);
        EXPECT_EQ(progress_text().substr(before), "Memory allocation error - cannot allocate additional memory"
                                                  " for ogl facetted surface points update\n");
        free_ogl_facets(&f);
    }
}

// ---- segment counts ----------------------------------------------------------------------------------

struct Tolerance_guard {
    double saved = facet_tolerance;
    explicit Tolerance_guard(double t) { facet_tolerance = t; }
    ~Tolerance_guard() { facet_tolerance = saved; }
};

TEST(SegmentCounts, ConicsAndStrings)
{
    const double o[3] = {0, 0, 0}, frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double deg = PI / 180.0;
    struct Case {
        const char *name;
        char kind;
        double a, b, start, end, tol;
        int n;
    } cases[] = {
        // 2 acos(0.999) = 0.0894: ceil(1.5708 / 0.0894) = 18.
        {"quarter circle", 'a', 10, 10, 0, PI / 2, 0.01, 18},
        // Tolerance above the radius: the 30 degree step, at least 3 above 15 degrees.
        {"arc of 20 degrees", 'a', 1, 1, 0, 20 * deg, 5, 3},
        {"arc of 10 degrees", 'a', 1, 1, 0, 10 * deg, 5, 2},
        {"half circle, coarse", 'a', 1, 1, 0, PI, 5, 7},
        // Start and end of one sign away from pi: the radius at the end whose
        // cosine is larger, sqrt(4 + 0) at 0.1 rad is about 1.99; the step
        // 2 acos(1 - 0.01 / 1.99) = 0.2006 goes 4.49 times into 0.9.
        {"ellipse arc", 'e', 2, 1, 0.1, 1.0, 0.01, 5},
        // sqrt(8 x 0.01 / |2 / 4|) = 0.4: ceil(1.9 / 0.4) = 5.
        {"parabola", 'p', 4, 0, -0.95, 0.95, 0.01, 5},
        // Across 0: curvature measure hmajor = 1, step sqrt(0.08) = 0.2828.
        {"hyperbola", 'h', 1, 1, -0.5, 0.5, 0.01, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Conic_owner conic(make_test_conic(c.kind, o, 0.0, c.a, c.b, c.start, c.end, frame));
        ASSERT_NE(conic.c, nullptr);
        EXPECT_EQ(eval_curve_nsegs(conic.c, GCO_CONIC, c.tol), c.n);
    }
    Conic_owner odd(make_test_conic('a', o, 0.0, 1, 1, 0, 1, frame));
    odd.c->type = 'x';
    EXPECT_EQ(eval_curve_nsegs(odd.c, GCO_CONIC, 0.01), 0);
    double pts[6] = {0, 0, 0, 1, 1, 1};
    EXPECT_EQ(eval_curve_seg_points(odd.c, GCO_CONIC, 2, pts, pts), 1);
    Gco_string_section section{2, pts};
    Gco_string string{};
    string.gco_type = GCO_STRING;
    string.nsections = 1;
    string.sections = &section;
    EXPECT_EQ(eval_curve_nsegs(&string, GCO_STRING, 0.01), 1);
    EXPECT_EQ(eval_curve_nsegs(&string, GCO_POINT, 0.01), 0);
}

TEST(SegmentCounts, DistributeParamsOnATable)
{
    double counts[21], params[21], out[9];
    for (int k = 0; k <= 20; ++k) {
        counts[k] = 0.4 * k;
        params[k] = 0.05 * k;
    }
    distribute_params_by_segments(20, counts, params, 8, out);
    for (int i = 0; i <= 8; ++i) EXPECT_NEAR(out[i], i / 8.0, 1e-12) << i;
    // A table with a flat stretch keeps its values in it.
    const double c2[3] = {0, 2, 2}, p2[3] = {0, 1, 5};
    double o2[3];
    distribute_params_by_segments(2, c2, p2, 2, o2);
    EXPECT_DOUBLE_EQ(o2[1], 0.5);
    EXPECT_DOUBLE_EQ(o2[2], 5.0);
}

TEST(SegmentCounts, PolylinePcurveBreaksAtEveryKnot)
{
    // Degree 1 through (0,0), (1,0), (1,1): straight spans have no bend, so
    // each span counts one segment, in quarters, and breaks at its end.
    Tolerance_guard tol(0.01);
    const double points[12] = {0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1};
    const double knots[3] = {0, 1, 2}, origin[3] = {0, 0, 0}, extents[2] = {0, 2};
    Gco_pcurve *pc = create_pcurve(GCO_CREATE_PCURVE_N, 1, 3, points, knots, origin, 0, extents);
    ASSERT_NE(pc, nullptr);
    double counts[12], params[12];
    int flags[12], n = -1;
    ASSERT_EQ(pcurve_segment_distribution(pc, counts, params, flags, &n), 0);
    ASSERT_EQ(n, 8);
    for (int k = 0; k <= 8; ++k) {
        EXPECT_NEAR(counts[k], 0.25 * k, 1e-12) << k;
        EXPECT_NEAR(params[k], 0.25 * k, 1e-12) << k;
        EXPECT_EQ(flags[k], k % 4 == 0 ? 0 : 1) << k;
    }
    EXPECT_EQ(eval_curve_nsegs(pc, GCO_PCURVE, 0.01), 2);
    free_pcurve(&pc);
}

TEST(SegmentCounts, TrimInsideASpanIsNoBreak)
{
    // A cubic of knots 0 0 0 1 2 2 2 trimmed to [0, 0.7]: the trim ends the
    // first span, whose next knot is not its own, so the last sample stays
    // smooth and its count keeps its fraction; the segment count still
    // rounds it up.
    Tolerance_guard tol(0.001);
    const double points[20] = {0, 0, 0, 1, 1, 2, 0, 1, 2, -1, 0, 1, 3, 2, 0, 1, 4, 0, 0, 1};
    const double knots[7] = {0, 0, 0, 1, 2, 2, 2}, origin[3] = {0, 0, 0}, extents[2] = {0, 0.7};
    Gco_pcurve *pc = create_pcurve(GCO_CREATE_PCURVE_N, 3, 5, points, knots, origin, 1, extents);
    ASSERT_NE(pc, nullptr);
    double counts[28], params[28];
    int flags[28], n = -1;
    ASSERT_EQ(pcurve_segment_distribution(pc, counts, params, flags, &n), 0);
    ASSERT_EQ(n, 4);
    EXPECT_NEAR(params[4], 0.7, 1e-12);
    EXPECT_EQ(flags[4], 1);
    EXPECT_GT(counts[4] - std::floor(counts[4]), 0.0) << counts[4];
    EXPECT_EQ(eval_curve_nsegs(pc, GCO_PCURVE, 0.001), static_cast<int>(std::ceil(counts[4] - 0.01)));
    free_pcurve(&pc);
}

TEST(SegmentCounts, SpanSwitchCountsEveryKnotSpan)
{
    // Degree 1 with a span of 1e-9 between two of its knots: passed over
    // unless the span switch is on, when it adds its four quarters.
    Tolerance_guard tol(0.01);
    const double points[16] = {0, 0, 0, 1, 1, 0, 0, 1, 1, 1e-9, 0, 1, 1, 1, 0, 1};
    const double knots[4] = {0, 1, 1 + 1e-9, 2}, origin[3] = {0, 0, 0}, extents[2] = {0, 2};
    Gco_pcurve *pc = create_pcurve(GCO_CREATE_PCURVE_N, 1, 4, points, knots, origin, 0, extents);
    ASSERT_NE(pc, nullptr);
    double counts[16], params[16];
    int flags[16], n_off = -1, n_on = -1;
    ASSERT_EQ(pcurve_segment_distribution(pc, counts, params, flags, &n_off), 0);
    facet_span_switch = 1;
    const int r = pcurve_segment_distribution(pc, counts, params, flags, &n_on);
    reset_brep_state();
    ASSERT_EQ(r, 0);
    EXPECT_EQ(n_off, 8);
    EXPECT_EQ(n_on, 12);
    EXPECT_EQ(facet_span_switch, 0);
    free_pcurve(&pc);
}

// ---- triangulation ------------------------------------------------------------------------------------

// Triangles of a polygon given as (u, v) pairs with indices 0 .. n - 1.
std::vector<std::vector<int>> triangulate_points(const std::vector<double> &uv_in, int *status = nullptr)
{
    const int n = static_cast<int>(uv_in.size() / 2);
    std::vector<double> uv(uv_in);
    uv.resize(2 * (n + 2));
    std::vector<int> idx(n + 2);
    for (int k = 0; k < n; ++k) idx[k] = k;
    std::vector<int> slots(4 * (n + 2));
    int ntri = 0;
    const int r = triangulate_uv_polygon(slots.data(), &ntri, n, uv.data(), idx.data(), n + 2);
    if (status) *status = r;
    std::vector<std::vector<int>> out;
    for (int t = 0; t < ntri; ++t) out.push_back({slots[4 * t + 1], slots[4 * t + 2], slots[4 * t + 3]});
    return out;
}

double triangle_uv_area(const std::vector<double> &uv, const std::vector<int> &t)
{
    const double *a = &uv[2 * t[0]], *b = &uv[2 * t[1]], *c = &uv[2 * t[2]];
    return 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
}

TEST(UvTriangulation, SmallPolygons)
{
    Tolerance_guard tol(0.01);
    EXPECT_EQ(triangulate_points({0, 0, 1, 0, 0, 1}), (std::vector<std::vector<int>>{{0, 1, 2}}));
    EXPECT_TRUE(triangulate_points({0, 0, 1, 0}).empty());
    // Two points 1e-7 apart in a polygon of size 1 are one point.
    EXPECT_EQ(triangulate_points({0, 0, 1, 0, 1, 1e-7, 0, 1}).size(), 1u);
    // The square's diagonal runs from its first point to its third.
    const auto square = triangulate_points({0, 0, 1, 0, 1, 1, 0, 1});
    ASSERT_EQ(square.size(), 2u);
    EXPECT_EQ(square[0], (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(square[1], (std::vector<int>{2, 3, 0}));
    const std::vector<double> pentagon = {0, 0, 2, 0, 2.5, 1.5, 1, 2.5, -0.5, 1.5};
    const auto tris = triangulate_points(pentagon);
    ASSERT_EQ(tris.size(), 3u);
    double area = 0;
    for (const auto &t : tris) {
        EXPECT_GT(triangle_uv_area(pentagon, t), 0.0);
        area += triangle_uv_area(pentagon, t);
    }
    // Shoelace area of the pentagon.
    EXPECT_NEAR(area, 5.25, 1e-12);
}

TEST(UvTriangulation, SquareWithAHoleBecomesOnePolygon)
{
    Tolerance_guard tol(0.01);
    // Outer [0,4]^2 anticlockwise, hole [1,2]^2 clockwise.
    const std::vector<int> loops = {4, 0, 1, 2, 3, 4, 4, 5, 6, 7};
    std::vector<double> uv = {0, 0, 4, 0, 4, 4, 0, 4, 1, 1, 1, 2, 2, 2, 2, 1};
    uv.resize(2 * 12);
    std::vector<int> idx(12);
    int count = 12;
    ASSERT_EQ(merge_uv_polygon_holes(2, loops.data(), uv.data(), idx.data(), &count), 0);
    ASSERT_EQ(count, 10);
    // Too little room is refused rather than overrun.
    std::vector<double> uv2 = {0, 0, 4, 0, 4, 4, 0, 4, 1, 1, 1, 2, 2, 2, 2, 1};
    std::vector<int> idx2(9);
    int small = 9;
    EXPECT_EQ(merge_uv_polygon_holes(2, loops.data(), uv2.data(), idx2.data(), &small), -1);

    std::vector<int> slots(4 * 12);
    int ntri = 0;
    ASSERT_EQ(triangulate_uv_polygon(slots.data(), &ntri, count, uv.data(), idx.data(), 12), 0);
    ASSERT_EQ(ntri, 8);
    // Areas from the original points, by index.
    const std::vector<double> pts = {0, 0, 4, 0, 4, 4, 0, 4, 1, 1, 1, 2, 2, 2, 2, 1};
    double area = 0;
    for (int t = 0; t < ntri; ++t) {
        const double a = triangle_uv_area(pts, {slots[4 * t + 1], slots[4 * t + 2], slots[4 * t + 3]});
        EXPECT_GT(a, 0.0) << t;
        area += a;
    }
    EXPECT_NEAR(area, 15.0, 1e-12);
}

TEST(UvTriangulation, BridgeTiesGoToTheFirstCrossingUnlessOnBridgeCopies)
{
    // Outer loops anticlockwise (indices 0..), holes clockwise (10.., 20..).
    // A ray through an outer vertex ties on the two edges that meet there:
    // the first crossing wins. A ray through both copies of an earlier
    // bridge takes the copy that runs towards decreasing v (the second
    // here), whose start, the hole's point, becomes the bridge vertex; the
    // copies cross the ray at one point, even where interpolating along
    // each copy's own direction would round the two apart (the other copy
    // would fold a triangle over its neighbours). Every merged polygon
    // triangulates into positive triangles that cover the outer loop less
    // its holes.
    Tolerance_guard tol(0.01);
    struct Case {
        const char *what;
        int nloops;
        std::vector<int> loops;
        std::vector<double> uv;
        std::vector<int> merged;
        double area;
    } cases[] = {
        {"ray through an outer vertex", 2,
         {5, 0, 1, 2, 3, 4, 3, 10, 11, 12},
         {0, 0, 10, 0, 10, 10, 0, 10, 0, 5, 4, 5, 6, 6, 6, 4},
         {0, 1, 2, 3, 10, 11, 12, 10, 3, 4}, 98.0},
        {"ray through both copies of a bridge", 3,
         {5, 0, 1, 2, 3, 4, 3, 10, 11, 12, 3, 20, 21, 22},
         {0, 0, 10, 0, 10, 10, 4, 10, 0, 2, 3, 5, 4, 7, 4, 5.5, 5, 3.5, 6, 4, 6, 3},
         {0, 1, 2, 3, 4, 10, 11, 12, 10, 20, 21, 22, 20, 10, 4}, 82.75},
        {"bridge copies whose crossings round apart", 3,
         {5, 0, 1, 2, 3, 4, 3, 10, 11, 12, 3, 20, 21, 22},
         {0, 0, 10, 0, 10, 10, 4, 10, 0, 2, 1.5, 4.5, 2.5, 6.5, 2.5, 5, 3, 4, 4, 4.4, 4, 3.5},
         {0, 1, 2, 3, 4, 10, 11, 12, 10, 20, 21, 22, 20, 10, 4}, 82.8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> by_index(2 * 30);
        for (size_t pos = 0, k = 0; pos < c.loops.size(); pos += c.loops[pos] + 1)
            for (int j = 1; j <= c.loops[pos]; ++j, ++k) {
                by_index[2 * c.loops[pos + j]] = c.uv[2 * k];
                by_index[2 * c.loops[pos + j] + 1] = c.uv[2 * k + 1];
            }
        const int room = static_cast<int>(c.merged.size()) + 2;
        std::vector<double> uv = c.uv;
        uv.resize(2 * room);
        std::vector<int> idx(room);
        int count = room;
        ASSERT_EQ(merge_uv_polygon_holes(c.nloops, c.loops.data(), uv.data(), idx.data(), &count), 0);
        EXPECT_EQ(std::vector<int>(idx.begin(), idx.begin() + count), c.merged);

        std::vector<int> slots(4 * room);
        int ntri = 0;
        ASSERT_EQ(triangulate_uv_polygon(slots.data(), &ntri, count, uv.data(), idx.data(), room), 0);
        double area = 0;
        for (int t = 0; t < ntri; ++t) {
            const double a = triangle_uv_area(by_index, {slots[4 * t + 1], slots[4 * t + 2], slots[4 * t + 3]});
            EXPECT_GT(a, 0.0) << t;
            area += a;
        }
        EXPECT_NEAR(area, c.area, 1e-9);
    }
}

TEST(UvTriangulation, SpikesAndThinRemainders)
{
    Tolerance_guard tol(0.01);
    // A square with a zero-width spike out of its top edge.
    const std::vector<double> spiky = {0, 0, 2, 0, 2, 2, 1, 2, 1, 3, 1, 2, 0, 2};
    int status = -1;
    const auto tris = triangulate_points(spiky, &status);
    EXPECT_EQ(status, 0);
    double area = 0;
    for (const auto &t : tris) area += triangle_uv_area(spiky, t);
    EXPECT_NEAR(area, 4.0, 1e-12);
    // Collinear points have no area and give nothing, without an error.
    EXPECT_EQ(uv_polygon_has_area(4, std::vector<double>{0, 0, 1, 0, 2, 0, 3, 0}.data()), 0);
    EXPECT_EQ(uv_polygon_has_area(3, std::vector<double>{0, 0, 1, 0, 0, 1}.data()), 1);
    EXPECT_TRUE(triangulate_points({0, 0, 1, 0, 2, 0, 3, 0, 4, 0}).empty());
}

TEST(UvTriangulation, SpikeRemovalIsOneWalkRoundThePolygon)
{
    // With tolerance 0.01 a point within d = 1e-4 of its neighbours' line
    // goes. (2, -0.5d) goes; the walk goes on at (3, 0), so (1, 0.9d),
    // which only now lies within d of its new neighbours' line, stays.
    Tolerance_guard tol(0.01);
    const double d = 1e-4;
    std::vector<double> uv = {0, 0, 1, 0.9 * d, 2, -0.5 * d, 3, 0, 3, 3, 0, 3};
    std::vector<int> idx = {0, 1, 2, 3, 4, 5};
    int n = 6;
    EXPECT_EQ(remove_uv_polygon_spikes(&n, uv.data(), idx.data()), 1);
    ASSERT_EQ(n, 5);
    EXPECT_EQ(std::vector<int>(idx.begin(), idx.begin() + n), (std::vector<int>{0, 1, 3, 4, 5}));
    // A polygon with nothing near its neighbours' lines keeps every point.
    std::vector<double> square = {0, 0, 1, 0, 1, 1, 0, 1};
    std::vector<int> corners = {0, 1, 2, 3};
    n = 4;
    EXPECT_EQ(remove_uv_polygon_spikes(&n, square.data(), corners.data()), 0);
    EXPECT_EQ(n, 4);
}

TEST(UvTriangulation, BridgeFoldIsClearedOncePerCut)
{
    // A square with a pocket on a slit from its top edge: T (2, 4) down to
    // S (2, 3), round the pocket S P K, and back by S and T. Cutting the
    // pocket's ear at P leaves K between two copies of S: K and the second
    // S go, and no more; S (index 4) stays a corner of the fan that follows.
    Tolerance_guard tol(0.01);
    const std::vector<double> slit = {0, 0, 4, 0, 4, 4, 2, 4, 2, 3, 1.8, 2, 2.2, 2, 2, 3, 2, 4, 0, 4};
    int status = -1;
    const auto tris = triangulate_points(slit, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(tris.size(), 6u);
    double area = 0;
    int at_s = 0;
    for (const auto &t : tris) {
        area += triangle_uv_area(slit, t);
        at_s += std::count(t.begin(), t.end(), 4) > 0;
    }
    EXPECT_NEAR(area, 16.2, 1e-12);
    EXPECT_EQ(at_s, 6);
}

TEST(UvTriangulation, QuadChoosesTheDiagonalThroughItsFlattestCorner)
{
    // p2 lies almost on the line p1-p3: the diagonal through it, p0-p2.
    const int idx[4] = {0, 1, 2, 3};
    const double uv[8] = {0, 0, 2, 0, 1.5, 1.0, 1, 2};
    double dirs[8];
    for (int k = 0; k < 4; ++k) {
        const double du = uv[2 * ((k + 1) % 4)] - uv[2 * k], dv = uv[2 * ((k + 1) % 4) + 1] - uv[2 * k + 1];
        const double l = std::hypot(du, dv);
        dirs[2 * k] = du / l;
        dirs[2 * k + 1] = dv / l;
    }
    int slots[8], ntri = 0;
    ASSERT_EQ(triangulate_uv_quad(slots, &ntri, 4, idx, dirs), 0);
    ASSERT_EQ(ntri, 2);
    EXPECT_EQ(std::vector<int>(slots + 1, slots + 4), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(std::vector<int>(slots + 5, slots + 8), (std::vector<int>{2, 3, 0}));
    EXPECT_EQ(triangulate_uv_quad(slots, &ntri, 3, idx, dirs), -1);
}

}  // namespace

namespace {

TEST(FacetGrids, TcylinderRsurfaceAndPsurfaceGrids)
{
    Tolerance_guard tol(0.01);
    Test_block b;
    const double o[3] = {0, 0, 0}, frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double p0[3] = {0, 0, 0}, p1[3] = {0, 0, 3}, p2[3] = {5, 0, 0}, p3[3] = {5, 4, 0};
    {
        // Quarter circle of radius 10 swept along z: 18 even segments in u.
        Gco_conic *arc = make_test_conic('a', o, 0.0, 10, 10, 0, PI / 2, frame);
        Gco_string *dir = make_line_string(p0, p1);
        const int t = b.add(GCO_TCYLINDER, create_tcylinder(GCO_CREATE_TCYLINDER, -1.0, 2.0, GCO_STRING, &dir,
                                                            GCO_CONIC, &arc));
        free_conic(&arc);
        free_string(&dir);
        Ogl_surface_block blk{};
        blk.surface = t;
        blk.surface_type = GCO_TCYLINDER;
        ASSERT_EQ(get_surface_facet_grid(b.data(), 0, &blk, 0.01), 0);
        ASSERT_EQ(blk.nu, 19);
        for (int i = 0; i < 19; ++i) EXPECT_NEAR(blk.u_values[i], PI / 2 * i / 18, 1e-12) << i;
        ASSERT_EQ(blk.nv, 2);
        EXPECT_EQ(blk.v_values[0], -1.0);
        EXPECT_EQ(blk.v_values[1], 2.0);
        std::free(blk.u_values);
        std::free(blk.v_values);
    }
    {
        // Two straight rails: one segment over 0 .. 1.
        Gco_generator *g1 = make_generator(GCO_STRING, make_line_string(p0, p1));
        Gco_generator *g2 = make_generator(GCO_STRING, make_line_string(p2, p3));
        const int r = b.add(GCO_RSURFACE, create_rsurface(GCO_CREATE_RSURFACE, 1, 0, 0.25, 0.75, nullptr, &g1, &g2));
        free_generator(&g1);
        free_generator(&g2);
        Ogl_surface_block blk{};
        blk.surface = r;
        blk.surface_type = GCO_RSURFACE;
        ASSERT_EQ(get_surface_facet_grid(b.data(), 0, &blk, 0.01), 0);
        ASSERT_EQ(blk.nu, 2);
        EXPECT_EQ(blk.u_values[0], 0.0);
        EXPECT_EQ(blk.u_values[1], 1.0);
        ASSERT_EQ(blk.nv, 2);
        EXPECT_EQ(blk.v_values[1], 0.75);
        std::free(blk.u_values);
        std::free(blk.v_values);
    }
    {
        // A flat bilinear patch: its straight iso-curves need one segment each way.
        Gco_psurface *ps = make_polynomial_psurface(1, 1, 2, 2, {0, 0, 0, 4, 0, 0, 0, 3, 0, 4, 3, 0});
        const int s = b.add(GCO_PSURFACE, ps);
        Ogl_surface_block blk{};
        blk.surface = s;
        blk.surface_type = GCO_PSURFACE;
        ASSERT_EQ(get_surface_facet_grid(b.data(), 0, &blk, 0.01), 0);
        EXPECT_EQ(std::vector<double>(blk.u_values, blk.u_values + blk.nu), (std::vector<double>{0, 1}));
        EXPECT_EQ(std::vector<double>(blk.v_values, blk.v_values + blk.nv), (std::vector<double>{0, 1}));
        std::free(blk.u_values);
        std::free(blk.v_values);
    }
    // Planes get no grid here.
    Ogl_surface_block none{};
    none.surface_type = GCO_PLANE;
    EXPECT_EQ(get_surface_facet_grid(b.data(), 0, &none, 0.01), 0);
    EXPECT_EQ(none.nu, 0);
}

TEST(UvTriangulation, APolygonWithoutAValidCutFails)
{
    Tolerance_guard tol(0.01);
    // A pentagram walked point by point: every cut crosses another edge.
    std::vector<double> star;
    for (int k : {0, 2, 4, 1, 3}) {
        const double a = PI / 2 + 2 * PI * k / 5;
        star.insert(star.end(), {std::cos(a), std::sin(a)});
    }
    int status = 0;
    triangulate_points(star, &status);
    EXPECT_EQ(status, -1);
}

}  // namespace

namespace {

class UvTriangulationTrace : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("uv_triangulation.txt", false);
        reset_brep_state();
    }
    void TearDown() override
    {
        reset_brep_state();
        Progress_fixture::TearDown();
    }
};

TEST_F(UvTriangulationTrace, AFailedPolygonIsListedWhenDebugFixSolidIsSetAtAll)
{
    // The switch is read once per run: each case starts a run of its own.
    // Unlike the edge uv dump, "OFF" does not silence these lines.
    struct Case {
        const char *value;
        bool listed;
    } cases[] = {{nullptr, false}, {"1", true}, {"OFF", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        Scoped_env env("DEBUG_FIX_SOLID", c.value);
        reset_brep_state();
        Tolerance_guard tol(0.01);
        std::vector<double> star;
        for (int k : {0, 2, 4, 1, 3}) {
            const double a = PI / 2 + 2 * PI * k / 5;
            star.insert(star.end(), {std::cos(a), std::sin(a)});
        }
        const size_t before = progress_text().size();
        int status = 0;
        triangulate_points(star, &status);
        EXPECT_EQ(status, -1);
        const std::string text = progress_text().substr(before);
        EXPECT_NE(text.find("Error in triangulation - cannot find valid cut\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("INSERT LINE : X ") != std::string::npos, c.listed) << text;
    }
}

}  // namespace
