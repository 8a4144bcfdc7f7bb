// The model preparation of the CATIA V4 write leg: the layer, curve and
// surface rules of the steps checked on small records, the pieces of the
// uv edge-curve fixing against hand-derived values, and whole solids (a
// box on bilinear psurfaces, a cylinder, a sphere, a torus and a face on a
// bicubic psurface of 4 x 4 patches) taken through the driver's order of
// steps and checked for what a CATIA V4 face element takes.
#include "catia4/write/driver/catia_prepare.h"

#include "brep/face_edge.h"
#include "brep/solid_checks.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/write_options.h"
#include "gco/dumps.h"
#include "gco/gco.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/surface_eval.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "tests/catia4/write/solid_facets/solid_facet_driver.h"
#include "tests/support/brep_builders.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/surface_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace catia_prepare_test {

class Prep : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        set_default_switches();
        gco_progress_globals.write_ents = 1;
        open_progress("prepare.txt", false);
        set_catia_write_option_defaults();
        translator_options.units = 1.0;
        catia_writer.model_size = 10000.0;
        entmask[MASK_BREP] = 1;
        entmask[MASK_FACE] = 1;
        entmask[MASK_SOLID] = 1;
    }
    bool said(const std::string &text) const { return progress_text().find(text) != std::string::npos; }
};

template <typename T> T *at(Test_block &b, int id) { return static_cast<T *>(b.data()[id].entity); }

// A kind 'n' pcurve from (x, y, z) points.
int add_pcurve(Test_block &b, int degree, const std::vector<double> &xyz, const std::vector<double> &knots)
{
    std::vector<double> p;
    for (size_t i = 0; i < xyz.size(); i += 3) p.insert(p.end(), {xyz[i], xyz[i + 1], xyz[i + 2], 1.0});
    const double o[3] = {0, 0, 0}, ext[2] = {knots.front(), knots.back()};
    return b.add(GCO_PCURVE, create_pcurve(GCO_CREATE_PCURVE_N, degree, int(xyz.size() / 3), p.data(), knots.data(), o,
                                           0, ext));
}

// A uv curve (u, v pairs) of the degree on the knots.
Gco_pcurve *uv_curve(int degree, const std::vector<double> &uv, const std::vector<double> &knots)
{
    std::vector<double> p;
    for (size_t i = 0; i < uv.size(); i += 2) p.insert(p.end(), {uv[i], uv[i + 1], 0.0, 1.0});
    const double o[3] = {0, 0, 0}, ext[2] = {knots.front(), knots.back()};
    return create_pcurve(GCO_CREATE_PCURVE_N, degree, int(uv.size() / 2), p.data(), knots.data(), o, 0, ext);
}

// ---- layers and curves ------------------------------------------------------------------------------
TEST_F(Prep, LayersComeIntoTheCatiaRange)
{
    struct Case {
        int base, cycle, expected;
    } cases[] = {{-1, 0, 254}, {5, 0, 5}, {-1, 1, 45}, {300, 0, 254}};
    for (const Case &c : cases) {
        Test_block b;
        const int p = b.add(GCO_POINT, create_point_xyz(0, 0, 0));
        b.data()[p].header->layer_number = 300;
        translator_options.base_layer = c.base;
        translator_options.cycle_layer = c.cycle;
        prep_layers(&b.block);
        EXPECT_EQ(b.data()[p].header->layer_number, c.expected) << c.base << " " << c.cycle;
        EXPECT_EQ(translator_options.base_layer, c.base);
    }
    EXPECT_TRUE(said("base_layer 300"));
}

TEST_F(Prep, DegreeOnePcurvesGetChordKnotsOrBecomeLines)
{
    Test_block b;
    const int bent = add_pcurve(b, 1, {0, 0, 0, 1, 0, 0, 1, 3, 0}, {0, 1, 2});
    const int straight = add_pcurve(b, 1, {0, 0, 0, 1, 0, 0, 3, 0, 0}, {0, 1, 2});
    const int still = add_pcurve(b, 1, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 1, 2});
    int failures = 0;
    ASSERT_EQ(prep_curves_and_tolerances(&b.block, &failures), 0);
    ASSERT_EQ(b.data()[bent].header->entity_type, GCO_PCURVE);
    const Gco_pcurve *c = at<Gco_pcurve>(b, bent);
    EXPECT_DOUBLE_EQ(c->knots[0], 0.0);
    EXPECT_DOUBLE_EQ(c->knots[1], 0.5);
    EXPECT_DOUBLE_EQ(c->knots[2], 2.0);
    ASSERT_EQ(b.data()[straight].header->entity_type, GCO_STRING);
    EXPECT_EQ(at<Gco_string>(b, straight)->sections[0].npoints, 2);
    // A polygon without length keeps its knots (or is a point-line).
    if (b.data()[still].header->entity_type == GCO_PCURVE) {
        EXPECT_DOUBLE_EQ(at<Gco_pcurve>(b, still)->knots[1], 1.0);
    }
    EXPECT_EQ(failures, 0);
}

TEST_F(Prep, SurplusKnotsOfACubicPcurveGo)
{
    // Degree 3: a run of four equal inner knots loses one knot and one
    // control point, a run of three is kept.
    std::vector<double> pts;
    for (int i = 0; i < 8; ++i) pts.insert(pts.end(), {double(i), std::sin(double(i)), 0.0});
    struct Case {
        std::vector<double> knots;
        int points;
    } cases[] = {{{0, 0, 0, 1, 1, 1, 1, 2, 2, 2}, 7}, {{0, 0, 0, 1, 1, 1, 2, 2, 2}, 7}};
    for (const Case &c : cases) {
        Test_block b;
        const int n = int(c.knots.size()) - 2;
        const int id = add_pcurve(b, 3, std::vector<double>(pts.begin(), pts.begin() + 3 * n), c.knots);
        int failures = 0;
        setenv("KS_DONT_CONVERT_PCURVES_TO_ARCS", "1", 1);
        read_catia_write_environment();
        prep_curves_and_tolerances(&b.block, &failures);
        unsetenv("KS_DONT_CONVERT_PCURVES_TO_ARCS");
        read_catia_write_environment();
        ASSERT_EQ(b.data()[id].header->entity_type, GCO_PCURVE);
        EXPECT_EQ(at<Gco_pcurve>(b, id)->npoints, c.points);
    }
}

TEST_F(Prep, PcurvesBecomeArcsOnlyOfAWritableRadius)
{
    // A cubic Bezier through an arc of 20 units about the origin: radius
    // 100 becomes a conic; 10 x D (1e5) and above stays a pcurve.
    struct Case {
        double radius;
        int type;
    } cases[] = {{100.0, GCO_CONIC}, {1e5, GCO_PCURVE}, {2e5, GCO_PCURVE}};
    for (const Case &c : cases) {
        Test_block b;
        const double theta = 20.0 / c.radius, k = 4.0 / 3.0 * std::tan(theta / 4.0) * c.radius;
        const double p0[2] = {c.radius, 0}, p3[2] = {c.radius * std::cos(theta), c.radius * std::sin(theta)};
        const double t3[2] = {-std::sin(theta), std::cos(theta)};
        const int id = add_pcurve(b, 3,
                                  {p0[0], p0[1], 0, p0[0], p0[1] + k, 0, p3[0] - k * t3[0], p3[1] - k * t3[1], 0,
                                   p3[0], p3[1], 0},
                                  {0, 0, 0, 1, 1, 1});
        b.data()[id].header->realm = 'm';
        int failures = 0;
        prep_curves_and_tolerances(&b.block, &failures);
        EXPECT_EQ(b.data()[id].header->entity_type, c.type) << c.radius;
    }
}

TEST_F(Prep, AVertexWithANegativeEdgeIdIsReported)
{
    Test_block b;
    const double p[3] = {0, 0, 0};
    const int v = add_vertex(b, p);
    Gco_vertex *vx = at<Gco_vertex>(b, v);
    vx->solid = -1;
    vx->edgelist = static_cast<int *>(realloc(vx->edgelist, 2 * sizeof(int)));
    vx->edgelist[0] = -4;
    vx->edgelist[1] = -5;
    vx->ncurves = 2;
    int failures = 0;
    prep_curves_and_tolerances(&b.block, &failures);
    EXPECT_TRUE(said("Error: Vertex gco id 0 has invalid edge pointer"));
    EXPECT_EQ(vx->ncurves, 0);
}

// ---- surfaces --------------------------------------------------------------------------------------
// A flat 3 x 3 degree-1 psurface in the xy plane over u in 0 .. range.
Gco_psurface *flat_psurface(double urange, double first_row_length, double other_rows_length = 10.0)
{
    std::vector<double> xyz;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            xyz.insert(xyz.end(), {c * (r == 0 ? first_row_length : other_rows_length) / 2, double(r), 0});
    Gco_psurface *s = make_polynomial_psurface(1, 1, 3, 3, xyz);
    for (int i = 0; i < 3; ++i) s->uknots[i] = s->uknots[i] / 2.0 * urange;
    return s;
}

TEST_F(Prep, NearlyFlatParameterRangesTakeTheirLength)
{
    // Rows without length keep their knots (all would become one value).
    struct Case {
        double range, length;
        double last_knot;
    } cases[] = {{0.005, 50.0, 50.0}, {0.0, 50.0, 0.0}, {0.01, 50.0, 0.01}, {0.005, 0.0, 0.005}};
    for (const Case &c : cases) {
        Test_block b;
        const int s = b.add(GCO_PSURFACE, flat_psurface(c.range, c.length, c.length > 0 ? 10.0 : 0.0));
        rescale_flat_psurface(b.data(), -1, s);
        EXPECT_NEAR(at<Gco_psurface>(b, s)->uknots[2], c.last_knot, 1e-9) << c.range;
    }
}

TEST_F(Prep, HeavyRationalPatchesStayWhole)
{
    Gco_psurface *s = make_reference_psurface(1);
    for (int r = 0; r < s->nrows; ++r)
        for (int c = 0; c < s->ncols; ++c) s->rows[r][4 * c + 3] = std::max(s->rows[r][4 * c + 3], 0.66666);
    Gco_psurface *before = s;
    const int cols = s->ncols;
    EXPECT_EQ(split_rational_psurface(&s), 0);
    EXPECT_EQ(s, before);
    EXPECT_EQ(s->ncols, cols);
    free_psurface(&s);
}

// A weight below 0.66666 inside a patch's boundary row splits it at the
// middle of its span by one knot: a biquadratic patch light in the middle
// of its first row gains one column, and keeps its shape.
TEST_F(Prep, LightRationalPatchGainsOneKnotAtItsMiddle)
{
    std::vector<double> xyz;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) xyz.insert(xyz.end(), {double(c), double(r), 0.2 * c * r});
    Gco_psurface *s = make_polynomial_psurface(2, 2, 3, 3, xyz);
    s->rational = 1;
    s->rows[0][4 * 1 + 3] = 0.5;
    Psurface_owner before(copy_psurface(&s));
    ASSERT_EQ(split_rational_psurface(&s), 0);
    Psurface_owner after(s);
    EXPECT_EQ(s->ncols, 4);
    EXPECT_EQ(s->nrows, 3);
    const double expect[4] = {0, 0, 0.5, 1};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(s->uknots[i], expect[i], 1e-12) << i;
    for (double u : {0.1, 0.5, 0.8})
        for (double v : {0.0, 0.3, 1.0}) {
            const double uv[2] = {u, v};
            double p[3], q[3];
            ASSERT_EQ(eval_psurface_points(before.s, 1, uv, p), 0);
            ASSERT_EQ(eval_psurface_points(s, 1, uv, q), 0);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], q[k], 1e-12);
        }
}

// A bicubic Bezier-form psurface of three patches in u (0..1, 1..2, 2..3)
// whose middle patch has all its points within 1e-4 of its first column.
Gco_psurface *three_patch_psurface()
{
    std::vector<double> xyz;
    const double x[10] = {0, 1, 2, 3, 3.00001, 3.00002, 3.00003, 4, 5, 6};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 10; ++c) xyz.insert(xyz.end(), {x[c], double(r), 0.1 * r * r});
    Gco_psurface *s = make_polynomial_psurface(3, 3, 10, 4, xyz);
    const double uk[12] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
    for (int i = 0; i < 12; ++i) s->uknots[i] = uk[i];
    return s;
}

TEST_F(Prep, ASmallMiddlePatchGoesAndTheUvCurvesFollow)
{
    Test_block b;
    const int s = b.add(GCO_PSURFACE, three_patch_psurface());
    const double o[3] = {0, 0, 0};
    const int face = add_face(b, s, {{{0, 0}}});
    Gco_face *f = at<Gco_face>(b, face);
    f->edgecurve[0] = uv_curve(1, {0.5, 1.0, 1.5, 1.0, 2.5, 1.0}, {0, 1, 2});
    (void)o;
    reduce_small_patches(at<Gco_psurface>(b, s), b.data(), face, 1e-3);
    const Gco_psurface *p = at<Gco_psurface>(b, s);
    EXPECT_EQ(p->ncols, 7);
    EXPECT_DOUBLE_EQ(p->uknots[p->ncols + 1], 2.0);
    const Gco_pcurve *c = f->edgecurve[0];
    EXPECT_DOUBLE_EQ(c->points[0], 0.5);
    EXPECT_DOUBLE_EQ(c->points[4], 1.0);  // inside the removed span: its start
    EXPECT_DOUBLE_EQ(c->points[8], 1.5);  // beyond it: down by the span
    // The kept patches still join: the rows are packed to the new width.
    EXPECT_DOUBLE_EQ(p->rows[3][0], 0.0);
    EXPECT_NEAR(p->rows[3][4 * 6], 6.0, 1e-12);
}

TEST_F(Prep, BreakpointsScaleWithTheSurfaceLength)
{
    std::vector<double> xyz;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) xyz.insert(xyz.end(), {500.0 * c, double(r), 0});
    Gco_psurface *s = make_polynomial_psurface(1, 1, 2, 2, xyz);
    double u[2] = {0, 1}, v[2] = {0, 1};
    EXPECT_EQ(rescale_psurface_params(s, nullptr, -1, 2, u, 2, v), 0);
    EXPECT_DOUBLE_EQ(u[1], 100.0);
    EXPECT_DOUBLE_EQ(v[1], 1.0);
    double flat[2] = {0, 1e-7};
    EXPECT_EQ(rescale_psurface_params(s, nullptr, -1, 2, flat, 2, v), -1);
    free_psurface(&s);
}

TEST_F(Prep, BreakpointsOfBsplineAndBezierPsurfaces)
{
    std::vector<double> xyz;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 7; ++c) xyz.insert(xyz.end(), {double(c), double(r), 0});
    Gco_psurface *bs = make_polynomial_psurface(3, 3, 7, 4, xyz, 's');
    int nu = 0, nv = 0;
    double *u = nullptr, *up = nullptr, *v = nullptr, *vp = nullptr;
    ASSERT_EQ(psurface_breakpoints(bs, &nu, &u, &up, &nv, &v, &vp), 0);
    ASSERT_EQ(nu, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(u[i], i);
        EXPECT_EQ(up[i], i);
    }
    EXPECT_EQ(nv, 2);
    free(u), free(up), free(v), free(vp);
    free_psurface(&bs);
    Gco_psurface *bz = make_polynomial_psurface(3, 3, 4, 4, std::vector<double>(xyz.begin(), xyz.begin() + 48), 'z');
    ASSERT_EQ(psurface_breakpoints(bz, &nu, &u, &up, &nv, &v, &vp), 0);
    EXPECT_EQ(nu, 2);
    EXPECT_EQ(u[1], 1.0);
    free(u), free(up), free(v), free(vp);
    free_psurface(&bz);
}

TEST_F(Prep, SurfacesBecomePsurfacesOrAreRefused)
{
    Test_block b;
    const int sphere = add_sphere_surface(b, 5.0);
    const int point = b.add(GCO_POINT, create_point_xyz(0, 0, 0));
    EXPECT_EQ(surface_to_psurface(b.data(), sphere, 0), 0);
    EXPECT_EQ(b.data()[sphere].header->entity_type, GCO_PSURFACE);
    EXPECT_EQ(surface_to_psurface(b.data(), point, 1), 0);
    EXPECT_EQ(b.data()[point].he_id, point);
    EXPECT_EQ(surface_to_psurface(b.data(), point, 0), 0);
    EXPECT_EQ(b.data()[point].he_id, -1);
    EXPECT_TRUE(said("Error: surface type 1 not supported - gco id 1"));
}

// The walk offers prep_convert_surfaces only the types converts_to_psurface
// names, so every other type must be one the conversion leaves alone: a type
// the conversion gains without the predicate would be skipped in blocks
// without topology.
TEST_F(Prep, OnlyTheWalkedSurfaceTypesAreConverted)
{
    alignas(double) unsigned char zeroed[1024] = {};
    for (int type = 1; type <= GCO_MATERIAL; ++type) {
        if (converts_to_psurface(type)) continue;
        Gco_entity_header header{};
        header.entity_type = static_cast<signed char>(type);
        Gco_data record{};
        record.he_id = 0;
        record.header = &header;
        record.entity = zeroed;
        EXPECT_EQ(surface_to_psurface(&record, 0, 1), 0) << "type " << type;
        EXPECT_EQ(header.entity_type, type);
        EXPECT_EQ(record.entity, static_cast<void *>(zeroed));
        EXPECT_EQ(record.he_id, 0);
    }
    EXPECT_FALSE(said("Error"));
}

// ---- faces and solids -----------------------------------------------------------------------------------
TEST_F(Prep, AClosedCircleIsNoDegenerateEdge)
{
    Test_block b;
    const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, P[3] = {1, 0, 0};
    const int v = add_vertex(b, P);
    const int circle = add_edge(b, add_arc_curve(b, O, X, Y, 1.0, 0.0, 2 * M_PI), v, v);
    const int dot = add_edge(b, add_string_curve(b, {1, 0, 0, 1, 0, 1e-9}), v, v);
    EXPECT_EQ(is_degenerate_edge(b.data(), circle, 1e-3), 0);
    EXPECT_EQ(is_degenerate_edge(b.data(), dot, 1e-3), -1);
    EXPECT_EQ(is_degenerate_edge(b.data(), 0, 1e-3), 0);
}

TEST_F(Prep, AFaceWithoutEdgesLeavesItsSolid)
{
    Test_block b;
    const Brep_model m = build_box(b);
    Gco_face *f = at<Gco_face>(b, m.faces[2]);
    for (int k = 0; k < f->nedges[0]; ++k) f->edgeptr[k] = 0;
    fix_solide_catia(&b.block);
    const Gco_brep *s = at<Gco_brep>(b, m.solid);
    EXPECT_EQ(s->nfaces[0], 5);
    for (int k = 0; k < 5; ++k) EXPECT_NE(s->faceid[k], m.faces[2]);
    EXPECT_EQ(b.data()[m.faces[0]].header->usage, 'g');
}

TEST_F(Prep, AFaceWhoseSignedEdgeIdsCancelKeepsItsPlace)
{
    // A face bounded by two edges, with a second loop collapsed to a vertex
    // (minus the vertex id) whose id is the sum of the two edge ids: its ids
    // add up to 0, yet it has edges and stays in its solid.
    Test_block b;
    const double org[3] = {0, 0, 0}, uvec[3] = {1, 0, 0}, vvec[3] = {0, 1, 0};
    const int plane = add_plane_surface(b, org, uvec, vvec);
    const double p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0};
    const int v0 = add_vertex(b, p0), v1 = add_vertex(b, p1);
    const int lower = add_string_curve(b, {0, 0, 0, 1, 0, 0});
    const int upper = add_string_curve(b, {1, 0, 0, 0.5, 1, 0, 0, 0, 0});
    const int e1 = add_edge(b, lower, v0, v1), e2 = add_edge(b, upper, v1, v0);
    while (b.block.num_ents < e1 + e2) add_point(b, 0, 0, 0, 'g');
    const double tip[3] = {0.5, 0.5, 0};
    const int pole = add_vertex(b, tip);
    ASSERT_EQ(pole, e1 + e2);
    const int face = add_face(b, plane, {{{e1, 1}, {e2, 1}}, {{-pole, 1}}});
    const int solid = add_solid(b, {face});
    fix_solide_catia(&b.block);
    const Gco_brep *s = at<Gco_brep>(b, solid);
    ASSERT_EQ(s->nfaces[0], 1);
    EXPECT_EQ(s->faceid[0], face);
}

TEST_F(Prep, SolidsAsFacettedSolids)
{
    struct Case {
        const char *solid_face;
        bool faces_stay;
    } cases[] = {{nullptr, false}, {"ON", true}, {"on", false}};
    for (const Case &c : cases) {
        Test_block b;
        b.add_slot();
        const Brep_model m = build_box(b);
        ASSERT_EQ(prepare_solid_for_facets(&b.block, m.solid, 0.25), 0);
        Scoped_env env("KS_SOLID_FACE", c.solid_face);
        read_catia_write_environment();
        catia_write_options.soltol = 0.25;
        int failures = 0;
        ASSERT_EQ(prep_solids_to_facets(&b.block, &failures), 0);
        EXPECT_EQ(failures, 0);
        ASSERT_EQ(b.data()[m.solid].header->entity_type, GCO_FSOL);
        const Gco_fsol *fs = at<Gco_fsol>(b, m.solid);
        EXPECT_EQ(fs->npts, 8);
        EXPECT_EQ(fs->nfac, 6);
        EXPECT_EQ(b.data()[m.faces[0]].he_id >= 0, c.faces_stay) << (c.solid_face ? c.solid_face : "unset");
    }
    EXPECT_TRUE(said("Solid conversion - brep solid"));
}

// A solid whose facets would be too many is tried again at a greater
// tolerance, up to the maximum; without a maximum it is too big at once.
TEST_F(Prep, TooManyFacetsRaiseTheTolerance)
{
    const auto count = [](const std::string &text, const std::string &line) {
        int n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
        return n;
    };
    // 0.25 and 1 in millionths: 1.25 passes 0.95 of the maximum and is
    // capped at it; the side of the cylinder is still too fine there.
    struct Case {
        double max_tol;
        int raised;
    } cases[] = {{-1.0, 0}, {1e-6, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.max_tol);
        Test_block b;
        const Brep_model m = build_cylinder_of_size(b, 1000.0, 500.0);
        ASSERT_EQ(prepare_solid_for_facets(&b.block, m.solid, 1e-6), 0);
        const size_t from = progress_text().size();
        EXPECT_EQ(brep_to_fsol(b.data(), m.solid, 2.5e-7, c.max_tol), -1);
        EXPECT_EQ(b.data()[m.solid].header->entity_type, GCO_BSOLID);
        const std::string said_now = progress_text().substr(from);
        EXPECT_EQ(count(said_now, "Error in facetted model size - model too big\n"), 1) << said_now;
        EXPECT_EQ(count(said_now, "  sol_tol increased to 0.000001\n"), c.raised) << said_now;
    }
}

TEST_F(Prep, PlanarSolidFixOnlyWithOn)
{
    Test_block b;
    const Brep_model m = build_box(b);
    Scoped_env env("KSC_PLANAR_SOLID_FIX", "on");
    read_catia_write_environment();
    int failures = 0;
    EXPECT_EQ(prep_planar_solids(&b.block, &failures), 0);
    EXPECT_EQ(b.data()[m.solid].header->entity_type, GCO_BSOLID);
}

TEST_F(Prep, StandaloneRevolutionPsurfacesAreSimplified)
{
    Test_block b;
    const int revolution = b.add(GCO_PSURFACE, make_revolution_psurface(6, 6));
    const int wavy = b.add(GCO_PSURFACE, make_reference_psurface(0));
    EXPECT_EQ(prep_simplify_surfaces(b.data(), b.block.num_ents, 0.01), 0);
    const int type = b.data()[revolution].header->entity_type;
    EXPECT_TRUE(type == GCO_SREVOLUTION || (type >= GCO_CYLINDER && type <= GCO_TORUS)) << type;
    EXPECT_EQ(b.data()[wavy].header->entity_type, GCO_PSURFACE);
}

TEST_F(Prep, ASoundBoxNeedsNoSewing)
{
    Test_block b;
    b.add_slot();
    const Brep_model m = build_box_of_size(b, 10.0);
    const int before = b.block.num_ents;
    EXPECT_EQ(sew_check_edges(&b.block, m.solid, 1e-3), 0);
    EXPECT_EQ(prep_sew_check(&b.block, m.solid, 1e-3), 0);
    EXPECT_EQ(b.block.num_ents, before);
    EXPECT_EQ(sew_check_edges(&b.block, m.faces[0], 1e-3), -1);
}

// ---- uv edge curves ------------------------------------------------------------------------------------
TEST_F(Prep, BreakTolerances)
{
    const double X[3] = {0, 1, 3};
    struct Case {
        const char *ptol;
        double t[3];
    } cases[] = {{nullptr, {0.01, 0.011, 0.02}},
                 {"0.005", {0.005, 0.005, 0.005}},
                 {"1e-4", {0.01, 0.011, 0.02}},
                 {"1", {0.01, 0.011, 0.02}}};
    for (const Case &c : cases) {
        Scoped_env env("KSC_CAT_PTOL", c.ptol);
        read_catia_write_environment();
        double t[3];
        break_tolerances(X, 2, 0.01, t);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(t[k], c.t[k], 1e-15) << (c.ptol ? c.ptol : "unset") << " " << k;
    }
}

TEST_F(Prep, IsoCrossingsOfABezierSegment)
{
    // A quadratic from (0, 0) over (1, 2) to (2, 0) meets v = 0.5 twice, at
    // t = (1 -+ sqrt(0.5)) / 2; it only touches v = 1 and misses v = 2.
    const double q[6] = {0, 0, 1, 2, 2, 0}, w[3] = {1, 1, 1};
    double t[8];
    int n = 0;
    ASSERT_EQ(bezier_iso_crossings(q, w, 2, 0, 0.5, 1e-9, 0, 2, 8, &n, t), 0);
    ASSERT_EQ(n, 2);
    if (t[0] > t[1]) std::swap(t[0], t[1]);
    EXPECT_NEAR(t[0], (1 - std::sqrt(0.5)) / 2, 1e-8);
    EXPECT_NEAR(t[1], (1 + std::sqrt(0.5)) / 2, 1e-8);
    ASSERT_EQ(bezier_iso_crossings(q, w, 2, 0, 2.0, 1e-9, 0, 2, 8, &n, t), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(bezier_iso_crossings(q, w, 2, 0, 0.5, 1e-12, 0, 2, 8, &n, t), -1);
    EXPECT_EQ(bezier_iso_crossings(q, w, 2, 0, 0.5, 1e-9, 21, 2, 8, &n, t), -1);
}

TEST_F(Prep, ASegmentTouchingABreakAtItsEndIsNotSplitThere)
{
    const double Bu[3] = {0, 1, 2}, Bv[2] = {0, 1};
    // Monotone in u from 0 to 1: the break u = 1 lies at its end only.
    const double q[8] = {0, 0.5, 0.3, 0.5, 0.6, 0.5, 1.0, 0.5}, w[4] = {1, 1, 1, 1};
    double values[8];
    int n = 0;
    find_patch_crossings(q, w, 0.0, 1.0, 3, 0, 2, 1, Bu, Bv, 0, 0, 8, &n, values);
    EXPECT_EQ(n, 0);
    const double across[8] = {0.2, 0.5, 0.8, 0.5, 1.2, 0.5, 1.8, 0.5};
    find_patch_crossings(across, w, 0.0, 3.0, 3, 0, 2, 1, Bu, Bv, 0, 0, 8, &n, values);
    ASSERT_EQ(n, 1);
    EXPECT_NEAR(values[0], 1.5, 1e-6);
}

TEST_F(Prep, PatchCoordinatesByTheTable)
{
    const double values[3] = {0, 10, 30}, coords[3] = {0, 1, 2};
    const Patch_table t{3, values, coords};
    double p[6] = {5, 20, 20, 0, 30, 30};
    map_uv_to_patch_coords(p, 3, &t, &t);
    const double expected[6] = {0.5, 1.5, 1.5, 0, 2, 2};
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(p[i], expected[i]);
}

// A plane face of 20 x 20 in patch tables of one patch each way.
struct Plane_patch {
    Test_block b;
    int plane;
    double uv[2] = {0, 20}, c[2] = {0, 1};
    Patch_table t{2, uv, c};
    Plane_patch()
    {
        const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
        plane = add_plane_surface(b, o, x, y);
    }
};

TEST_F(Prep, AUvCurveInsideOnePatchIsOnlyPutInPatchForm)
{
    Plane_patch pp;
    Gco_pcurve *uv = uv_curve(3, {2, 2, 4, 3, 6, 5, 8, 4, 10, 6}, {0, 0, 0, 1, 2, 2, 2});
    Gco_pcurve *out = nullptr;
    ASSERT_EQ(fix_uv_curve_segments(uv, &pp.t, &pp.t, 0, &pp.b.data()[pp.plane], 1e-3, 0, 0, &out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->npoints, 7);  // two cubic Bezier segments
    EXPECT_DOUBLE_EQ(out->knots[3], 1.0);
    EXPECT_DOUBLE_EQ(out->knots[4], 1.0);
    EXPECT_DOUBLE_EQ(out->knots[5], 1.0);
    EXPECT_DOUBLE_EQ(out->points[0], 0.1);
    EXPECT_DOUBLE_EQ(out->points[1], 0.1);
    EXPECT_DOUBLE_EQ(out->points[4 * 6], 0.5);
    EXPECT_DOUBLE_EQ(out->points[4 * 6 + 1], 0.3);
    free_pcurve(&out);
    free_pcurve(&uv);
}

TEST_F(Prep, SmallSegmentsAtTheEndsOfAnEdge)
{
    // A bilinear psurface of two patches in u (x = u, y = v), so that the
    // 3D chord of a segment is its uv length; each short segment (1e-4, the
    // point tolerance 1e-3) lies in another patch than its neighbour.
    const std::vector<double> start = {0.999, 0.5, 0.9991, 0.5, 1.5, 0.5, 1.9, 0.5};
    const std::vector<double> end = {0.2, 0.5, 0.6, 0.5, 1.0005, 0.5, 1.0006, 0.5};
    struct Case {
        const std::vector<double> *uv;
        int tarnwick;
        double units;
        int result;
        int npoints;
        double first_u;
    } cases[] = {
        {&start, 0, 1.0, -1, 4, 0.999},   // the start goes only with tarnwick_min
        {&start, 1, 1.0, 0, 3, 0.9991},
        {&end, 0, 1.0, 0, 3, 0.2},        // the end also when shorter than 0.01 mm
        {&end, 0, 1000.0, -1, 4, 0.2},    // ... which is 1e-5 in metres
    };
    for (const Case &c : cases) {
        Test_block b;
        Gco_psurface *ps = make_polynomial_psurface(1, 1, 3, 2, {0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0});
        const int surface = b.add(GCO_PSURFACE, ps);
        catia_write_options.tarnwick_min = c.tarnwick;
        translator_options.units = c.units;
        std::vector<double> pts = *c.uv, w(4, 1.0), k = {0, 1, 2, 3};
        int n = 4;
        EXPECT_EQ(remove_small_segments(pts.data(), w.data(), &n, k.data(), 1, 0, &b.data()[surface], 1e-3), c.result);
        EXPECT_EQ(n, c.npoints);
        EXPECT_DOUBLE_EQ(pts[0], c.first_u);
    }
    EXPECT_TRUE(said("Edge curve segment too small"));
}

TEST_F(Prep, OneTooSmallSegmentIsReportedToTheCaller)
{
    Plane_patch pp;
    Gco_pcurve *uv = uv_curve(1, {2, 2, 2.00001, 2}, {0, 1});
    Gco_pcurve *out = nullptr;
    EXPECT_EQ(fix_uv_curve_segments(uv, &pp.t, &pp.t, 1, &pp.b.data()[pp.plane], 1e-3, 0, 0, &out), -2);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->npoints, 2);
    free_pcurve(&out);
    free_pcurve(&uv);
}

TEST_F(Prep, UnusableUvCurvesAreRefused)
{
    Plane_patch pp;
    Gco_pcurve *out = nullptr;
    Gco_pcurve *backwards = uv_curve(1, {2, 2, 3, 3, 4, 4}, {0, 2, 1});
    EXPECT_EQ(fix_uv_curve_segments(backwards, &pp.t, &pp.t, 0, &pp.b.data()[pp.plane], 1e-3, 0, 0, &out), -1);
    EXPECT_EQ(out, nullptr);
    Gco_pcurve *single = uv_curve(1, {2, 2, 3, 3}, {0, 1});
    single->npoints = 1;
    EXPECT_EQ(fix_uv_curve_segments(single, &pp.t, &pp.t, 0, &pp.b.data()[pp.plane], 1e-3, 0, 0, &out), -1);
    single->npoints = 2;
    free_pcurve(&backwards);
    free_pcurve(&single);
}

// ---- whole solids ------------------------------------------------------------------------------------
// The box of side 10 with every plane replaced by a bilinear psurface over it.
Brep_model build_psurface_box(Test_block &b)
{
    b.add_slot();  // gco id 0 names no entity
    Brep_model m = build_box_of_size(b, 10.0);
    for (int s : m.surfaces) {
        const Gco_plane *pl = at<Gco_plane>(b, s);
        std::vector<double> xyz;
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < 3; ++k) xyz.push_back(pl->org[k] + 10.0 * (c * pl->uvec[k] + r * pl->vvec[k]));
        free_entity_data(b.data(), s);
        b.data()[s].entity = make_polynomial_psurface(1, 1, 2, 2, xyz);
        b.data()[s].header->entity_type = GCO_PSURFACE;
    }
    return m;
}

// A bicubic psurface of 4 x 4 patches (knots 0 .. 4 both ways), gently curved.
Gco_psurface *four_by_four_psurface()
{
    std::vector<double> xyz;
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 7; ++c) xyz.insert(xyz.end(), {5.0 * c, 5.0 * r, std::sin(0.5 * c) * std::cos(0.4 * r)});
    return make_polynomial_psurface(3, 3, 7, 7, xyz);
}

class Prep_solid : public Prep {
protected:
    // The driver's steps 3, 4, 6, 7, 8, 9 and 10 with the default options.
    void prepare(Test_block &b)
    {
        int failures = 0;
        ASSERT_EQ(prep_faces_initial(&b.block, &failures), 0) << progress_text();
        ASSERT_EQ(prep_curves_and_tolerances(&b.block, &failures), 0);
        ASSERT_EQ(prep_faces_catia(&b.block, &failures), 0) << progress_text();
        ASSERT_EQ(prep_planar_solids(&b.block, &failures), 0);
        fix_solide_catia(&b.block);
        ASSERT_EQ(prep_convert_surfaces(&b.block, &failures), 0);
        prep_layers(&b.block);
        EXPECT_EQ(failures, 0) << progress_text();
    }

    // What a CATIA V4 face element takes, for every face of the solid.
    void expect_catia_faces(Test_block &b, int solid, size_t face_count)
    {
        Gco_data *g = b.data();
        ASSERT_GE(g[solid].he_id, 0);
        EXPECT_EQ(check_solid_topology(g, solid), 0) << progress_text();
        const Gco_brep *s = at<Gco_brep>(b, solid);
        int total = 0;
        for (int k = 0; k < s->nshells; ++k) total += s->nfaces[k];
        EXPECT_GE(size_t(total), face_count);
        for (int i = 0; i < total; ++i) {
            const int face = s->faceid[i];
            SCOPED_TRACE("face " + std::to_string(face));
            ASSERT_GE(g[face].he_id, 0);
            const Gco_face *f = at<Gco_face>(b, face);
            const int type = g[f->surfid].header->entity_type;
            ASSERT_TRUE(type == GCO_PSURFACE || type == GCO_PLANE) << type;
            int pu = 1, pv = 1;
            if (type == GCO_PSURFACE) {
                const Gco_psurface *ps = at<Gco_psurface>(b, f->surfid);
                ASSERT_EQ(ps->type, 'n');
                expect_unit_bezier_knots(ps->uknots, ps->ncols, ps->degree_u);
                expect_unit_bezier_knots(ps->vknots, ps->nrows, ps->degree_v);
                pu = int(std::lround(ps->uknots[ps->ncols + ps->degree_u - 2]));
                pv = int(std::lround(ps->vknots[ps->nrows + ps->degree_v - 2]));
            }
            int slots = 0;
            for (int k = 0; k < f->ndom; ++k) slots += f->nedges[k];
            for (int k = 0; k < slots; ++k) {
                const Gco_pcurve *c = f->edgecurve ? f->edgecurve[k] : nullptr;
                // An empty slot's uv curve too: a degenerate edge leaves its
                // slot, not the surface's parameters.
                if (!c) continue;
                expect_patch_segments(c, type == GCO_PLANE ? 0 : pu, type == GCO_PLANE ? 0 : pv);
            }
        }
    }

    static void expect_unit_bezier_knots(const double *k, int n, int d)
    {
        const int m = n + d - 1;
        for (int i = 0; i < m; ++i) EXPECT_NEAR(k[i], std::round(k[i]), 1e-9) << "knot " << i;
        for (int i = 0; i + d <= m; i += d)
            for (int j = 1; j < d; ++j) EXPECT_DOUBLE_EQ(k[i + j], k[i]) << "knot run at " << i;
    }

    // A NURBS pcurve whose junctions hold knots of multiplicity d and whose
    // segments each lie in one patch of the pu x pv patch coordinates (a
    // plane, pu = pv = 0, is one unbounded patch).
    static void expect_patch_segments(const Gco_pcurve *c, int pu, int pv)
    {
        ASSERT_EQ(c->type, 'n');
        const int d = c->degree, n = c->npoints;
        ASSERT_EQ((n - 1) % d, 0) << "points " << n << " degree " << d;
        for (int i = 0; i + d <= n + d - 1; i += d)
            for (int j = 1; j < d; ++j) EXPECT_DOUBLE_EQ(c->knots[i + j], c->knots[i]);
        for (int s = 0; pu > 0 && s * d + d < n; ++s)
            for (int x = 0; x < 2; ++x) {
                double lo = 1e300, hi = -1e300;
                for (int q = s * d; q <= s * d + d; ++q) {
                    lo = std::min(lo, c->points[4 * q + x] + c->origin[x]);
                    hi = std::max(hi, c->points[4 * q + x] + c->origin[x]);
                }
                const double cell = std::floor(lo + 1e-6);
                EXPECT_LE(hi, cell + 1.0 + 1e-6) << "segment " << s << " coordinate " << x << " " << lo << " " << hi;
                EXPECT_GE(lo, -1e-6);
                EXPECT_LE(hi, (x == 0 ? pu : pv) + 1e-6);
            }
    }
};

TEST_F(Prep_solid, BoxOnBilinearPsurfacesEndsOnPlanes)
{
    Test_block b;
    const Brep_model m = build_psurface_box(b);
    prepare(b);
    expect_catia_faces(b, m.solid, 6);
    for (int s : m.surfaces) EXPECT_EQ(b.data()[s].header->entity_type, GCO_PLANE);
}

TEST_F(Prep_solid, BoxKeepsItsPsurfacesWithoutPlaneCreation)
{
    Test_block b;
    const Brep_model m = build_psurface_box(b);
    catia_write_options.plane_create = 0;
    prepare(b);
    expect_catia_faces(b, m.solid, 6);
    for (int s : m.surfaces) EXPECT_EQ(b.data()[s].header->entity_type, GCO_PSURFACE);
}

TEST_F(Prep_solid, CurvedSolidsAndAFaceOverManyPatches)
{
    // A cylinder whose side runs over its seam, a sphere with its poles
    // (both hemispheres on one sphere record), a torus over both seams, and
    // a sheet face over 4 x 4 patches.
    struct Case {
        const char *name;
        Brep_model (*build)(Test_block &);
        size_t faces;
    } cases[] = {
        {"cylinder", [](Test_block &b) { return build_cylinder_of_size(b, 5.0, 10.0); }, 3},
        {"sphere", [](Test_block &b) { return build_closed_sphere(b, 5.0); }, 2},
        {"torus", [](Test_block &b) { return build_closed_torus(b, 3.0, 1.0); }, 1},
        {"4 x 4 patches",
         [](Test_block &b) {
             Brep_model m = build_psurface_boundary_face(b, four_by_four_psurface());
             b.data()[m.solid].header->entity_type = GCO_OPEN_SOLID;  // a sheet of one face
             return m;
         },
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Test_block b;
        b.add_slot();
        const Brep_model m = c.build(b);
        prepare(b);
        expect_catia_faces(b, m.solid, c.faces);
    }
}

// A face whose top boundary collapses to a point, on one patch over 0 .. 3
// both ways: the surface goes on unit breakpoints, so every uv curve is
// refitted to 0 .. 1, also the one of the slot that loses its degenerate
// edge on the way.
TEST_F(Prep_solid, SlotOfADegenerateEdgeKeepsItsUvCurveOnTheNewParameters)
{
    std::vector<double> pts;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const double x = r == 3 ? 15.0 : 10.0 * c, y = r == 3 ? 30.0 : 10.0 * r;
            pts.insert(pts.end(), {x, y, r == 3 ? 0.0 : 0.5 * std::sin(0.7 * c + 0.4 * r), 1.0});
        }
    const double origin[3] = {0, 0, 0}, uk[6] = {0, 0, 0, 3, 3, 3}, vk[6] = {0, 0, 0, 3, 3, 3};
    Gco_psurface *ps = create_psurface(GCO_CREATE_PSURFACE_N, 3, 3, 4, 4, pts.data(), 0.0, uk, vk, origin, 0, 0, 0);
    ASSERT_NE(ps, nullptr);
    Test_block b;
    b.add_slot();
    const Brep_model m = build_psurface_boundary_face(b, ps);
    b.data()[m.solid].header->entity_type = GCO_OPEN_SOLID;
    int failures = 0;
    ASSERT_EQ(prep_faces_initial(&b.block, &failures), 0) << progress_text();
    ASSERT_EQ(prep_faces_catia(&b.block, &failures), 0) << progress_text();
    const int face = m.faces[0];
    ASSERT_GE(b.data()[face].he_id, 0) << progress_text();
    const Gco_face *f = at<Gco_face>(b, face);
    ASSERT_EQ(b.data()[f->surfid].header->entity_type, GCO_PSURFACE);
    int empty = 0;
    for (int k = 0; k < f->nedges[0]; ++k) {
        SCOPED_TRACE(k);
        if (f->edgeptr[k] == 0) ++empty;
        ASSERT_NE(f->edgecurve[k], nullptr);
        expect_patch_segments(f->edgecurve[k], 1, 1);
    }
    EXPECT_GE(empty, 1);
}

// Without room for the count of faces per surface the initial face step
// goes on, trimming no surface, and does not fail the write leg.
TEST_F(Prep_solid, InitialFaceStepGoesOnWithoutItsFaceList)
{
    Test_block b;
    const Brep_model m = build_psurface_box(b);
    int failures = 0;
    gco_alloc_fail_countdown = 1;
    const int result = prep_faces_initial(&b.block, &failures);
    const long left = gco_alloc_fail_countdown;
    gco_alloc_fail_countdown = 0;
    EXPECT_EQ(left, 0);  // the list was the step's first request
    EXPECT_EQ(result, 0);
    EXPECT_EQ(failures, 0) << progress_text();
    for (int face : m.faces) EXPECT_GE(b.data()[face].he_id, 0) << face;
}

TEST_F(Prep_solid, CreasedFaceIsFittedToItsEdgeCurves)
{
    // The crease makes the surface not smooth: the uv curves are fitted to
    // the 3D edge curves, and their junctions lie on the edges.
    Test_block b;
    b.add_slot();
    const Brep_model m = build_psurface_face(b, 3);
    b.data()[m.solid].header->entity_type = GCO_OPEN_SOLID;  // a sheet of one face
    prepare(b);
    expect_catia_faces(b, m.solid, 1);
    Gco_data *g = b.data();
    const Gco_face *f = at<Gco_face>(b, m.faces[0]);
    for (int k = 0; k < f->nedges[0]; ++k) {
        const Gco_pcurve *c = f->edgecurve[k];
        const int curve = at<Gco_edge>(b, std::abs(f->edgeptr[k]))->curvid;
        for (int q = 0; q < c->npoints; q += c->degree) {
            double p[3], foot[3], t = 0, dist = 0;
            ASSERT_EQ(eval_surface_points(g, f->surfid, 1, c->points + 4 * q, p), 0);
            ASSERT_EQ(project_point_to_curve_fixed_tol(g, curve, p, foot, &t, &dist), 0);
            EXPECT_LT(dist, 1e-3) << "slot " << k << " junction " << q;
        }
    }
}

TEST_F(Prep_solid, PlaneFarFromTheOriginMovesOntoItsFace)
{
    Test_block b;
    b.add_slot();
    const Brep_model m = build_box_of_size(b, 10.0);
    Gco_plane *p = at<Gco_plane>(b, m.surfaces[0]);
    // The same plane, its origin 2 x D along the plane's u axis.
    for (int k = 0; k < 3; ++k) p->org[k] -= 20000.0 * p->uvec[k];
    prepare(b);
    EXPECT_TRUE(said("Found face gco id"));
    EXPECT_TRUE(said("Moving plane to face"));
    p = at<Gco_plane>(b, m.surfaces[0]);
    for (int k = 0; k < 3; ++k) EXPECT_LE(std::fabs(p->org[k]), 10000.0);
    expect_catia_faces(b, m.solid, 6);
}


// ---- the records the steps walk ------------------------------------------------------------------------
// Points, lines, a straight and a curved pcurve, a sphere and a dropped
// record; with topology, the box on bilinear psurfaces after them.
void build_mixed_block(Test_block &b, bool with_box)
{
    b.add(GCO_POINT, create_point_xyz(1, 2, 3));
    const double ends[6] = {0, 0, 0, 4, 5, 6};
    b.add(GCO_STRING, create_line_string(ends));
    add_pcurve(b, 1, {0, 0, 0, 1, 0, 0, 3, 0, 0}, {0, 1, 2});
    const int dropped = b.add(GCO_POINT, create_point_xyz(0, 0, 0));
    b.data()[dropped].he_id = -999;
    add_pcurve(b, 3, {0, 0, 0, 1, 2, 0, 3, 2, 0, 4, 0, 1}, {0, 0, 0, 1, 1, 1});
    add_sphere_surface(b, 5.0);
    b.add(GCO_POINT, create_point_xyz(7, 8, 9));
    if (with_box) build_psurface_box(b);
}

TEST_F(Prep_solid, TheWalkIndexLeavesTheStepsTheirRecords)
{
    // The driver's steps on one block with the walk index and on its twin
    // without: the blocks end alike, record for record, and so do the
    // messages and failure counts.
    for (bool with_box : {false, true}) {
        SCOPED_TRACE(with_box ? "with a box" : "without topology");
        Test_block indexed, plain;
        build_mixed_block(indexed, with_box);
        build_mixed_block(plain, with_box);
        int failures[2] = {0, 0};
        std::string said_by[2];
        for (int k = 0; k < 2; ++k) {
            Test_block &b = k == 0 ? indexed : plain;
            const size_t before = progress_text().size();
            if (k == 0) begin_prep_walks(&b.block);
            ASSERT_EQ(prep_faces_initial(&b.block, &failures[k]), 0);
            ASSERT_EQ(prep_curves_and_tolerances(&b.block, &failures[k]), 0);
            ASSERT_EQ(prep_faces_catia(&b.block, &failures[k]), 0);
            ASSERT_EQ(prep_planar_solids(&b.block, &failures[k]), 0);
            fix_solide_catia(&b.block);
            ASSERT_EQ(prep_convert_surfaces(&b.block, &failures[k]), 0);
            prep_layers(&b.block);
            end_prep_walks();
            said_by[k] = progress_text().substr(before);
        }
        EXPECT_EQ(failures[0], failures[1]);
        EXPECT_EQ(said_by[0], said_by[1]);
        ASSERT_EQ(indexed.block.num_ents, plain.block.num_ents);
        // Record by record through the dump, which shows every type's data.
        gco_progress_globals.info = 1;
        for (int i = 0; i < plain.block.num_ents; ++i) {
            std::string dumps[2];
            for (int k = 0; k < 2; ++k) {
                const size_t before = progress_text().size();
                print_gco_data(&(k == 0 ? indexed : plain).data()[i]);
                dumps[k] = progress_text().substr(before);
            }
            EXPECT_EQ(dumps[0], dumps[1]) << "record " << i;
            EXPECT_NE(dumps[0].find("he_id"), std::string::npos);
        }
        // The walk did its work: the straight pcurve became a line and the
        // sphere a psurface.
        EXPECT_EQ(indexed.data()[2].header->entity_type, GCO_STRING);
        EXPECT_EQ(indexed.data()[5].header->entity_type, GCO_PSURFACE);
    }
}

TEST_F(Prep, AWalkMeetsRecordsAddedAfterTheIndex)
{
    Test_block b, other;
    b.add(GCO_POINT, create_point_xyz(0, 0, 0));
    const int curve = add_pcurve(b, 1, {0, 0, 0, 1, 0, 0, 3, 0, 0}, {0, 1, 2});
    b.add(GCO_POINT, create_point_xyz(1, 0, 0));
    other.add(GCO_POINT, create_point_xyz(0, 0, 0));
    begin_prep_walks(&b.block);
    EXPECT_EQ(next_prep_record(&b.block, PREP_WALK_TOPOLOGY, 0), b.block.num_ents);
    EXPECT_EQ(next_prep_record(&b.block, PREP_WALK_CURVES_SURFACES, 0), curve);
    EXPECT_EQ(next_prep_record(&b.block, PREP_WALK_CURVES_SURFACES, curve + 1), b.block.num_ents);
    // Another block is walked whole.
    EXPECT_EQ(next_prep_record(&other.block, PREP_WALK_TOPOLOGY, 0), 0);
    // A whole record added later is taken in as the walk reaches it.
    const int added = add_pcurve(b, 1, {0, 0, 0, 0, 1, 0, 0, 3, 0}, {0, 1, 2});
    EXPECT_EQ(next_prep_record(&b.block, PREP_WALK_CURVES_SURFACES, curve + 1), added);
    EXPECT_EQ(next_prep_record(&b.block, PREP_WALK_TOPOLOGY, 0), b.block.num_ents);
    // A record still being made could become anything: every record again.
    b.add_slot();
    EXPECT_EQ(next_prep_record(&b.block, PREP_WALK_TOPOLOGY, 1), 1);
    EXPECT_EQ(next_prep_record(&b.block, PREP_WALK_CURVES_SURFACES, 2), 2);
    end_prep_walks();
    // Topology in the block at the start: every record from the first on.
    Test_block solid;
    solid.add(GCO_POINT, create_point_xyz(0, 0, 0));
    build_box_of_size(solid, 10.0);
    begin_prep_walks(&solid.block);
    EXPECT_EQ(next_prep_record(&solid.block, PREP_WALK_CURVES_SURFACES, 0), 0);
    end_prep_walks();
    EXPECT_EQ(next_prep_record(&b.block, PREP_WALK_TOPOLOGY, 0), 0);
}

}  // namespace catia_prepare_test
