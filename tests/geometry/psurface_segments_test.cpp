// Start values of the surface inversions: the psurface segment table (iso
// parameters, which curves are made), the control-net estimate, the
// generated surfaces' tables and start searches, collapsed boundaries of
// generated surfaces, and the segment trees' ownership.
#include "gco/gco.h"
#include "brep/segment_tree.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/surface_builders.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {


std::vector<double> grid_net(int ncols, int nrows)
{
    std::vector<double> net;
    for (int j = 0; j < nrows; ++j)
        for (int i = 0; i < ncols; ++i) net.insert(net.end(), {1.0 * i, 1.0 * j, 0.1 * std::sin(1.0 * i + j)});
    return net;
}

int made(Gco_pcurve *const *curves, int count)
{
    int n = 0;
    for (int i = 0; i < count; ++i) n += curves[i] != nullptr;
    return n;
}

TEST(PsurfaceSegmentTable, IsoParametersAndCurvesMade)
{
    // A single bicubic patch: two curves per direction, 0.1 % inside the ends.
    Gco_psurface *patch = make_polynomial_psurface(3, 3, 4, 4, grid_net(4, 4));
    ASSERT_EQ(make_psurface_segment_data(patch), 0);
    Gco_psurface_segment_data *sd = patch->segment_data;
    EXPECT_EQ(sd->nu, 2);
    ASSERT_EQ(sd->u_iso_count, 2);
    EXPECT_NEAR(sd->u_iso_params[0], 0.001, 1e-15);
    EXPECT_NEAR(sd->u_iso_params[1], 0.999, 1e-15);
    EXPECT_EQ(made(sd->u_iso_curves, 2), 2);
    EXPECT_EQ(made(sd->v_iso_curves, 2), 2);
    free_psurface(&patch);

    // Degree 4 in u on a single span: midpoints in both directions.
    Gco_psurface *quartic = make_polynomial_psurface(4, 3, 5, 4, grid_net(5, 4));
    ASSERT_EQ(make_psurface_segment_data(quartic), 0);
    EXPECT_EQ(quartic->segment_data->u_iso_count, 3);
    EXPECT_EQ(quartic->segment_data->v_iso_count, 3);
    EXPECT_NEAR(quartic->segment_data->u_iso_params[1], 0.5, 1e-15);
    free_psurface(&quartic);

    // 25 distinct u knots with flat iso curves: every fourth constant-u curve and the last.
    Gco_psurface *wide = make_polynomial_psurface(3, 1, 27, 2, grid_net(27, 2));
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 27; ++i) wide->rows[j][4 * i + 2] = 0.0;
    ASSERT_EQ(make_psurface_segment_data(wide), 0);
    sd = wide->segment_data;
    ASSERT_EQ(sd->u_iso_count, 25);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(sd->u_iso_curves[i] != nullptr, i % 4 == 0 || i == 24) << i;
    // Rebuilding replaces the table.
    ASSERT_EQ(make_psurface_segment_data(wide), 0);
    free_psurface(&wide);
}

TEST(PsurfaceSegmentTable, CurvesThatNeedExtraSamplesBringEveryIsoCurve)
{
    // 14 bicubic columns (12 distinct u knots, step 3) zig-zagging in z:
    // the constant-v curves need samples between their knots, so every
    // constant-u curve is made, not only every third one.
    std::vector<double> net;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 14; ++i) net.insert(net.end(), {1.0 * i, 1.0 * j, i % 2 ? 1.0 : -1.0});
    Psurface_owner zigzag(make_polynomial_psurface(3, 3, 14, 4, net));
    ASSERT_EQ(make_psurface_segment_data(zigzag.s), 0);
    const Gco_psurface_segment_data *sd = zigzag.s->segment_data;
    ASSERT_EQ(sd->u_iso_count, 12);
    EXPECT_EQ(made(sd->u_iso_curves, 12), 12);
    EXPECT_EQ(made(sd->v_iso_curves, sd->v_iso_count), sd->v_iso_count);
}

TEST(PsurfaceSegmentTable, RationalSurfaceGetsMidSpanCurves)
{
    // The sphere: 4 distinct u knots and 3 distinct v knots, rational.
    Gco_psurface *ps = make_sphere_psurface(1.0);
    ASSERT_EQ(make_psurface_segment_data(ps), 0);
    Gco_psurface_segment_data *sd = ps->segment_data;
    EXPECT_EQ(sd->nu, 5);
    EXPECT_EQ(sd->u_iso_count, 5);   // five distinct knots: no midpoints
    EXPECT_EQ(sd->nv, 3);
    ASSERT_EQ(sd->v_iso_count, 5);
    EXPECT_NEAR(sd->v_iso_params[1], 0.5 * (0.001 + 1.0), 1e-15);
    EXPECT_EQ(made(sd->v_iso_curves, 5), 5);
    free_psurface(&ps);
}

TEST(PsurfaceStartValues, IsoCurveSearchRestartAndFallback)
{
    Gco_psurface *ps = make_polynomial_psurface(3, 3, 8, 8, grid_net(8, 8));
    Surface_record r{GCO_PSURFACE, ps};
    const double uv0[2] = {2.3, 3.6};
    double f[9];
    ASSERT_EQ(eval_psurface_derivs(ps, 1, uv0, f), 0);
    const double P[3] = {f[0], f[1], f[2] + 0.01};
    double u = -1, v = -1, d = -1;
    ASSERT_EQ(estimate_psurface_uv_from_iso_curves(P, ps, &u, &v, &d), 0);
    EXPECT_NEAR(u, 2.3, 0.05);
    EXPECT_NEAR(v, 3.6, 0.05);
    EXPECT_LT(d, 0.05);
    ASSERT_NE(ps->segment_data, nullptr);
    double uv[2] = {0, 0};
    ASSERT_EQ(restart_psurface_uv_from_iso_curves(P, ps, uv), 0);
    EXPECT_NEAR(uv[0], 2.3, 0.1);
    EXPECT_NEAR(uv[1], 3.6, 0.1);
    // The alternating iso-curve projections from a rough start.
    double out[9], start[2] = {1.0, 4.5};
    ASSERT_EQ(normal_project_by_iso_curves(P, &r.data, 0, 1e-6, 1, out, start), 0);
    EXPECT_NEAR(start[0], 2.3, 1e-3);
    EXPECT_NEAR(start[1], 3.6, 1e-3);
    free_psurface(&ps);

    // Cold on a closed cylinder just across its seam.
    Gco_psurface *cyl = make_cylinder_psurface(2.0, 5.0);
    Surface_record rc{GCO_PSURFACE, cyl};
    const double Q[3] = {3, -1e-3, 4};
    double cuv[2] = {0, 0};
    ASSERT_EQ(project_point_to_surface(Q, &rc.data, 0, 1e-7, 0, 1, out, cuv), 0);
    EXPECT_NEAR(out[0], 2 * 3 / std::sqrt(9 + 1e-6), 1e-6);
    EXPECT_NEAR(out[1], 2 * -1e-3 / std::sqrt(9 + 1e-6), 1e-6);
    free_psurface(&cyl);
}

TEST(PsurfaceStartValues, RestartGridKeptWithTheSurface)
{
    // Restarts on one surface, one after another, give what each gives on a
    // surface of its own, and the second finds the six grid curves the
    // first made (the same records, their sample caches built).
    for (int rational : {0, 1}) {
        Gco_psurface *shared = make_reference_psurface(rational);
        Gco_pcurve *kept[6] = {};
        const double points[][2] = {{3.7, 40.2}, {23.5, 0.4}, {46.1, 12.9}, {12.0, 31.0}};
        for (const auto &at : points) {
            double f[9];
            ASSERT_EQ(eval_psurface_derivs(shared, 1, at, f), 0);
            const double P[3] = {f[0] + 0.02, f[1] - 0.01, f[2] + 0.05};
            Gco_psurface *fresh = make_reference_psurface(rational);
            double alone[2] = {0, 0}, after[2] = {0, 0};
            ASSERT_EQ(restart_psurface_uv_from_iso_curves(P, fresh, alone), 0) << rational << " " << at[0];
            ASSERT_EQ(restart_psurface_uv_from_iso_curves(P, shared, after), 0) << rational << " " << at[0];
            EXPECT_EQ(after[0], alone[0]) << rational << " " << at[0];
            EXPECT_EQ(after[1], alone[1]) << rational << " " << at[0];
            free_psurface(&fresh);
            ASSERT_NE(shared->segment_data, nullptr);
            for (int i = 0; i < 6; ++i) {
                Gco_pcurve *c = shared->segment_data->restart_curves[i];
                ASSERT_NE(c, nullptr) << i;
                EXPECT_NE(c->segment_data, nullptr) << i;
                if (kept[i]) {
                    EXPECT_EQ(c, kept[i]) << i;
                }
                kept[i] = c;
            }
        }
        free_psurface(&shared);
    }
}

TEST(PsurfaceStartValues, ControlNetEstimate)
{
    std::vector<double> flat = {0, 0, 0, 10, 0, 0, 0, 10, 0, 10, 10, 0};
    Gco_psurface *ps = make_polynomial_psurface(1, 1, 2, 2, flat);
    ASSERT_EQ(install_psurface_inversion_context(ps), 0);
    struct Case {
        double point[3];
        int result;
        double u, v;
    } cases[] = {
        {{3, 7, 5}, 0, 0.3, 0.7},          // a cell
        {{-2, 4, 0}, 0, 0.0, 0.4},         // beyond the first column
        {{4000, 0, 0}, -1, 0, 0},          // farther than 1000 from the net
    };
    for (const Case &c : cases) {
        double u = -9, v = -9;
        EXPECT_EQ(estimate_psurface_uv_from_net(c.point, ps, &u, &v), c.result) << c.point[0];
        if (c.result != 0) continue;
        EXPECT_NEAR(u, c.u, 1e-12) << c.point[0];
        EXPECT_NEAR(v, c.v, 1e-12) << c.point[0];
    }
    release_psurface_inversion_context();
    free_psurface(&ps);
}

TEST(GeneratedStartValues, TablesOfRevolvedAndSweptArcs)
{
    const double orient[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    const double vertex[3] = {5, 0, 0};
    const double a0[3] = {0, 0, 0}, a1[3] = {0, 0, 1};
    Gco_string *axis = make_line_string(a0, a1);
    Gco_generator *g = make_generator(GCO_CONIC, create_conic(200, vertex, 1.0, 0.0, 3.5, orient));
    Gco_srevolution *sr = create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, 2 * PI, &axis, &g);
    free_generator(&g);
    ASSERT_EQ(make_srevolution_segment_data(sr), 0);
    ASSERT_EQ(sr->segment_data->count, 5);
    EXPECT_NEAR(sr->segment_data->params[0], 0.0035, 1e-12);
    EXPECT_NEAR(sr->segment_data->params[4], 3.4965, 1e-12);
    EXPECT_NE(sr->segment_data->circles[4], nullptr);
    free_srevolution(&sr);

    const double d1[3] = {0, 0, 4};
    Gco_string *dir = make_line_string(a0, d1);
    Gco_conic *arc = create_conic(200, vertex, 1.0, 0.0, PI, orient);
    Gco_tcylinder *tc = create_tcylinder(GCO_CREATE_TCYLINDER, 0.0, 1.0, GCO_STRING, &dir, GCO_CONIC, &arc);
    free_conic(&arc);
    ASSERT_EQ(make_tcylinder_segment_data(tc), 0);
    ASSERT_EQ(tc->segment_data->count, 5);   // trunc(1 + pi) segments
    EXPECT_NEAR(tc->segment_data->params[1], PI / 4, 1e-12);
    EXPECT_NEAR(tc->segment_data->params[4], PI, 1e-12);
    free_tcylinder(&tc);

    // A polyline generator: its first segment only.
    const double pts[9] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    Gco_string *poly = create_string(301, 3, pts, 304);
    Gco_tcylinder *tp = create_tcylinder(GCO_CREATE_TCYLINDER, 0.0, 1.0, GCO_STRING, &dir, GCO_STRING, &poly);
    free_string(&poly);
    ASSERT_EQ(make_tcylinder_segment_data(tp), 0);
    EXPECT_EQ(tp->segment_data->count, 2);
    double uv[2];
    const double P[3] = {0.25, 3, 2};
    ASSERT_EQ(estimate_tcylinder_uv(P, tp, uv), 0);
    EXPECT_NEAR(uv[0], 0.25, 1e-12);
    EXPECT_NEAR(uv[1], 0.5, 1e-12);
    free_tcylinder(&tp);
    free_string(&dir);
    free_string(&axis);
}

TEST(GeneratedExtents, PolesOfRevolvedAndRuledSurfaces)
{
    // A line from the axis outwards, turned about z: a disc with its pole at u = 0.
    const double a0[3] = {0, 0, 0}, a1[3] = {0, 0, 1}, g0[3] = {0, 0, 2}, g1[3] = {3, 0, 2};
    Gco_string *axis = make_line_string(a0, a1);
    Gco_generator *g = make_generator(GCO_STRING, make_line_string(g0, g1));
    Gco_srevolution *sr = create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, 2 * PI, &axis, &g);
    free_string(&axis);
    free_generator(&g);
    Surface_record r{GCO_SREVOLUTION, sr};
    int u = -1, v = -1;
    double d[4];
    get_surface_extents(&r.data, 0, 0.001, &u, &v, d);
    EXPECT_EQ(u, 1);
    EXPECT_EQ(v, 0);
    int type = 0;
    void *curve = nullptr;
    EXPECT_EQ(get_srevolution_iso_curve(sr, 1, 0.0, 0, &type, &curve), -1);   // a circle of no radius
    free_srevolution(&sr);

    // A ruled surface whose first generator is shorter than the tolerance:
    // the boundary v = 0 collapses.
    const double q0[3] = {0, 0, 0}, q1[3] = {1e-5, 0, 0}, h0[3] = {0, 5, 0}, h1[3] = {4, 5, 0};
    Gco_rsurface *rs = make_rsurface(0, make_generator(GCO_STRING, make_line_string(q0, q1)),
                                     make_generator(GCO_STRING, make_line_string(h0, h1)));
    Surface_record rr{GCO_RSURFACE, rs};
    int first = -1, second = -1;
    check_rsurface_degenerate(rs, 0.001, &first, &second, d);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    get_surface_extents(&rr.data, 0, 0.001, &u, &v, d);
    EXPECT_EQ(u, 0);
    EXPECT_EQ(v, 1);
    get_surface_extents_fixed_tol(&rr.data, 0, &u, &v, d);
    EXPECT_EQ(u, 0);
    EXPECT_EQ(v, 1);
    free_rsurface(&rs);
}

class Generated_extent_reports : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("progress.log", false);
    }
};

// A surface of revolution's axis line runs through the first two points of
// the axis's first section, in both forms of the query, and the query adds
// no report of an axis the surface evaluator would refuse.
TEST_F(Generated_extent_reports, AxisLineFromTheFirstTwoPointsOfAThreePointAxis)
{
    const double axis_points[9] = {0, 0, 0, 0, 0, 1, 0, 0, 2};
    Gco_string *axis = create_string(301, 3, axis_points, 304);
    const double g0[3] = {0, 0, 2}, g1[3] = {3, 0, 2};
    Gco_generator *g = make_generator(GCO_STRING, make_line_string(g0, g1));
    Gco_srevolution *sr = create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, 2 * PI, &axis, &g);
    free_string(&axis);
    free_generator(&g);
    Surface_record r{GCO_SREVOLUTION, sr};
    for (bool fixed : {false, true}) {
        int u = -1, v = -1;
        double d[4];
        if (fixed) get_surface_extents_fixed_tol(&r.data, 0, &u, &v, d);
        else get_surface_extents(&r.data, 0, 0.001, &u, &v, d);
        EXPECT_EQ(u, 1) << (fixed ? "fixed" : "with a tolerance");
        EXPECT_EQ(v, 0);
    }
    EXPECT_EQ(progress_text(), "");
    free_srevolution(&sr);
}

// A ruled surface's generators are evaluated on their own, so one of no
// curve type leaves both codes 0 without a report.
TEST_F(Generated_extent_reports, RuledSurfaceWithAGeneratorOfNoCurveIsSilent)
{
    const double q0[3] = {0, 0, 0}, q1[3] = {1, 0, 0}, h0[3] = {0, 5, 0}, h1[3] = {4, 5, 0};
    Gco_rsurface *rs = make_rsurface(0, make_generator(GCO_STRING, make_line_string(q0, q1)),
                                     make_generator(GCO_STRING, make_line_string(h0, h1)));
    free_generator(&rs->generators[1]);
    rs->generators[1] = create_generator(GCO_CREATE_DEFAULT);   // a point
    Surface_record rr{GCO_RSURFACE, rs};
    int u = -1, v = -1;
    double d[4];
    get_surface_extents_fixed_tol(&rr.data, 0, &u, &v, d);
    EXPECT_EQ(u, 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(progress_text(), "");
    free_rsurface(&rs);
}

TEST(SegmentTrees, OwnershipAndTrivialFaces)
{
    Gco_point point{};
    Curve_segment_tree *tree = nullptr;
    EXPECT_EQ(build_curve_segment_tree(&point, GCO_POINT, &tree), -1);
    EXPECT_EQ(tree, nullptr);
    // A tree with a subdivided piece and records at both levels is freed whole.
    auto new_tree = [](int count, int level) {
        Curve_segment_tree *t = static_cast<Curve_segment_tree *>(std::calloc(1, sizeof(Curve_segment_tree)));
        t->count = count;
        t->segments = static_cast<Curve_segment *>(std::calloc(count, sizeof(Curve_segment)));
        for (int i = 0; i < count; ++i) t->segments[i].level = level;
        return t;
    };
    Curve_segment_tree *t = new_tree(2, 1);
    t->segments[0].sub = new_tree(5, 2);
    t->segments[0].sub->segments[3].hit = static_cast<Segment_intersection *>(std::calloc(1, sizeof(Segment_intersection)));
    t->segments[1].hit = static_cast<Segment_intersection *>(std::calloc(1, sizeof(Segment_intersection)));
    EXPECT_EQ(free_curve_segment_tree(t), 0);
    // Pieces that already hold a record are not searched again.
    const double range[2] = {0, 1};
    Curve_segment_tree *a = new_tree(1, 1), *b = new_tree(1, 1);
    a->segments[0].hit = static_cast<Segment_intersection *>(std::calloc(1, sizeof(Segment_intersection)));
    EXPECT_EQ(intersect_segment_trees(a, b, range, range, 0.1), 0);
    free_curve_segment_tree(a);
    free_curve_segment_tree(b);
    // A face with one edge has no pairs.
    Gco_edge edge{GCO_EDGE, 0, 1, {2, -1}, {-1, -1}, {0, 0, 0, 0}};
    int nedges = 1, edgeptr = 1, direction = 1;
    Gco_face face{GCO_FACE, 0, 0, 1, &nedges, &edgeptr, &direction, nullptr, 1};
    Surface_record rf{GCO_FACE, &face}, re{GCO_EDGE, &edge};
    Gco_data records[2] = {rf.data, re.data};
    Curve_segment_tree *one = new_tree(1, 1);
    EXPECT_EQ(check_face_self_intersect(records, 0, &one, 0.01), 0);
    free_curve_segment_tree(one);
}

}  // namespace
