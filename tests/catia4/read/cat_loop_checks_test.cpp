// Loop direction checks, uv ids, single-loop closure, surface degeneracy
// repairs and the surface-check points of faces, on fixtures built in code.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "brep/facet.h"
#include "brep/seam_split.h"
#include "catia4/read/cat_faces.h"
#include "gco/attributes.h"
#include "gco/freeform.h"
#include "gco/topology.h"
#include "runtime/options.h"
#include "tests/support/cat_env.h"
#include "tests/support/brep_builders.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

namespace {

// Three rows of three columns, degree 1 in v: the first two rows coincide
// everywhere (a collapsed band) with whole_band, else only in column 0.
Gco_psurface *banded_surface(bool whole_band)
{
    std::vector<double> pts;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const double y = r == 0 ? 1.0 : r;
            const double x = (r == 0 && !whole_band && c > 0) ? c + 0.5 : c;
            pts.insert(pts.end(), {x, y, 0.0, 1.0});
        }
    const double uk[3] = {0, 1, 2}, vk[3] = {0, 1, 2}, origin[3] = {0, 0, 0};
    return create_psurface(802, 1, 1, 3, 3, pts.data(), 0.0, uk, vk, origin);
}

Gco_pcurve *uv_line(double u0, double v0, double u1, double v1, int surface, int curve)
{
    const double poles[8] = {u0, v0, 0, 1, u1, v1, 0, 1}, knots[2] = {0, 1}, extents[2] = {0, 1}, origin[3] = {0, 0, 0};
    Gco_pcurve *c = create_pcurve(GCO_CREATE_PCURVE_N, 1, 2, poles, knots, origin, 0, extents);
    set_edge_uv_id(c, 1, surface);
    set_edge_uv_id(c, 2, curve);
    return c;
}

// One loop entry: its uv line and the 3D line (x0, y0, z0, x1, y1, z1) of
// its curve.
struct Loop_entry {
    double u0, v0, u1, v1;
    std::vector<double> line;
};

// A face on the surface whose one loop holds the entries, edge pointers
// from first_edgeptr, room for capacity entries.
Gco_face *loop_face(Test_block &b, int surface, const std::vector<Loop_entry> &entries, int first_edgeptr,
                    int capacity)
{
    Gco_face *face = create_face(2100, 0, surface, 1, capacity, 1);
    face->nedges[0] = static_cast<int>(entries.size());
    for (size_t k = 0; k < entries.size(); ++k) {
        const Loop_entry &e = entries[k];
        face->edgeptr[k] = first_edgeptr + static_cast<int>(k);
        face->edgecurve[k] = uv_line(e.u0, e.v0, e.u1, e.v1, surface, add_string_curve(b, e.line));
    }
    return face;
}

void uv_ends(Gco_pcurve *c, double *out)
{
    out[0] = c->points[0] + c->origin[0];
    out[1] = c->points[1] + c->origin[1];
    out[2] = c->points[4 * (c->npoints - 1)] + c->origin[0];
    out[3] = c->points[4 * (c->npoints - 1) + 1] + c->origin[1];
}

class CatLoopChecks : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("loops.txt", false);
        b.add_slot();
        translator_options.units = 1.0;
    }
    Test_block b;
};

}  // namespace

TEST_F(CatLoopChecks, ClockwiseOuterRectangleIsTurnedRound)
{
    const double org[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    const int plane = add_plane_surface(b, org, X, Y);
    // Clockwise in uv: (0,0) -> (0,1) -> (2,1) -> (2,0) -> (0,0), each 3D line
    // running with its uv line.
    const double corners[5][2] = {{0, 0}, {0, 1}, {2, 1}, {2, 0}, {0, 0}};
    Gco_face *face = create_face(2100, 0, plane, 1, 8, 1);
    face->nedges[0] = 4;
    for (int k = 0; k < 4; ++k) {
        const double *a = corners[k], *c = corners[k + 1];
        const int line = add_string_curve(b, {a[0], a[1], 0, c[0], c[1], 0});
        face->edgeptr[k] = 100 + k;
        face->edgecurve[k] = uv_line(a[0], a[1], c[0], c[1], plane, line);
    }
    ASSERT_EQ(check_face_loop_directions(face, b.data()), 0) << progress_text();
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(face->direction[k], -1);
        EXPECT_EQ(face->edgeptr[k], 103 - k);
        // Entry k is old entry 3 - k, its uv curve reversed.
        double e[4];
        uv_ends(face->edgecurve[k], e);
        const double *old_start = corners[3 - k], *old_end = corners[4 - k];
        EXPECT_NEAR(e[0], old_end[0], 1e-12);
        EXPECT_NEAR(e[1], old_end[1], 1e-12);
        EXPECT_NEAR(e[2], old_start[0], 1e-12);
        EXPECT_NEAR(e[3], old_start[1], 1e-12);
    }
    free_face(&face);
}

TEST_F(CatLoopChecks, ScrambledLoopChainsAndSmallGapsAreSnapped)
{
    const double org[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    const int plane = add_plane_surface(b, org, X, Y);
    // Counter-clockwise square whose second uv curve runs backwards (its 3D
    // line too) and whose third starts 0.005 away from the second's end.
    struct Entry {
        double u0, v0, u1, v1;
    };
    const Entry entries[4] = {{0, 0, 1, 0}, {1, 1, 1, 0}, {1.005, 1, 0, 1}, {0, 1, 0, 0}};
    Gco_face *face = create_face(2100, 0, plane, 1, 8, 1);
    face->nedges[0] = 4;
    for (int k = 0; k < 4; ++k) {
        const Entry &e = entries[k];
        const int line = add_string_curve(b, {e.u0, e.v0, 0, e.u1, e.v1, 0});
        face->edgeptr[k] = 10 + k;
        face->edgecurve[k] = uv_line(e.u0, e.v0, e.u1, e.v1, plane, line);
    }
    ASSERT_EQ(check_face_loop_directions(face, b.data()), 0) << progress_text();
    const int want[4] = {1, -1, 1, 1};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(face->direction[k], want[k]) << k;
    // Every uv curve now runs in loop direction and meets the next exactly.
    for (int k = 0; k < 4; ++k) {
        double a[4], c[4];
        uv_ends(face->edgecurve[k], a);
        uv_ends(face->edgecurve[(k + 1) % 4], c);
        EXPECT_NEAR(a[2], c[0], 1e-12) << k;
        EXPECT_NEAR(a[3], c[1], 1e-12) << k;
    }
    free_face(&face);
}

TEST_F(CatLoopChecks, FailedEndClosureKeepsWhatItDid)
{
    const double org[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    const int plane = add_plane_surface(b, org, X, Y);
    // Three entries chain in uv from (0,0) round to (0,1), a gap of 1 to the
    // start; the last one's 3D curve ends where the first one's ends, so
    // the gap closure turns the first entry round, which fails the loop.
    Gco_face *face = loop_face(b, plane,
                               {{0, 0, 1, 0, {0, 0, 0, 1, 0, 0}},
                                {1, 0, 1, 1, {1, 0, 0, 1, 1, 0}},
                                {1, 1, 0, 1, {1, 1, 0, 1, 0, 0}}},
                               10, 8);
    EXPECT_EQ(check_face_loop_directions(face, b.data()), -1);
    const std::string text = progress_text();
    EXPECT_TRUE(contains(text, "Error: in contour at end - failure to close\n")) << text;
    // The direction the closure gave the first entry stays, as the junction
    // poles it moved do: a face kept after the failure has its arrays as
    // the checks left them.
    EXPECT_EQ(face->direction[0], -1);
    EXPECT_EQ(face->direction[1], 1);
    EXPECT_EQ(face->direction[2], 1);
    free_face(&face);
}

TEST_F(CatLoopChecks, AreaTermsOfUvCurves)
{
    auto curve = [](int degree, std::vector<double> xy, int trim, double e0, double e1, double origin_y = 0.0) {
        const int n = static_cast<int>(xy.size()) / 2;
        std::vector<double> poles;
        for (int i = 0; i < n; ++i) poles.insert(poles.end(), {xy[2 * i], xy[2 * i + 1], 0, 1});
        // Clamped knots in GCO form over 0 .. 1, interior ones evenly spread.
        std::vector<double> knots;
        for (int i = 0; i < degree; ++i) knots.push_back(0.0);
        for (int i = 1; i < n - degree; ++i) knots.push_back(static_cast<double>(i) / (n - degree));
        for (int i = 0; i < degree; ++i) knots.push_back(1.0);
        const double extents[2] = {e0, e1}, origin[3] = {0, origin_y, 0};
        return create_pcurve(GCO_CREATE_PCURVE_N, degree, n, poles.data(), knots.data(), origin, trim, extents);
    };
    struct Case {
        const char *name;
        Gco_pcurve *c;
        double term;
    };
    const Case cases[] = {
        // Poles (0,0) (0,1) (1,1) (1,0) give 2; the curve evaluated over four
        // intervals gives 1.078125.
        {"untrimmed cubic is evaluated", curve(3, {0, 0, 0, 1, 1, 1, 1, 0}, 0, 0, 1), 1.078125},
        {"untrimmed polyline uses its poles, origin added", curve(1, {0, 0, 1, 0, 1, 1}, 0, 0, 1, 2.0), 4.0},
        {"a trim flag on the whole range is no trim", curve(1, {0, 0, 1, 0, 1, 1}, 1, 0, 1), 0.0},
        // Trimmed to its first leg, (0,1) to (2,1): 2 x (1 + 1); its poles
        // would give 4 + 0.
        {"trimmed polyline is evaluated over its extents", curve(1, {0, 1, 2, 1, 2, 3}, 1, 0, 0.5), 4.0},
        {"trimmed polyline to its second leg", curve(1, {0, 1, 2, 1, 2, 3}, 1, 0.5, 1), 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double term = -99.0;
        ASSERT_EQ(cat_faces::uv_curve_area_term(c.c, &term), 0);
        EXPECT_NEAR(term, c.term, 1e-12);
        Gco_pcurve *p = c.c;
        free_pcurve(&p);
    }
}

TEST_F(CatLoopChecks, UnevaluableGapReportsZeroEnds)
{
    const double org[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    const int plane = add_plane_surface(b, org, X, Y);
    // Two entries that meet neither in uv nor through a 3D curve: the second
    // has none to evaluate.
    Gco_face *face = create_face(2100, 0, plane, 1, 8, 1);
    face->nedges[0] = 2;
    face->edgeptr[0] = 10;
    face->edgecurve[0] = uv_line(0, 0, 1, 0, plane, add_string_curve(b, {0, 0, 0, 1, 0, 0}));
    face->edgeptr[1] = 11;
    face->edgecurve[1] = uv_line(1, 0.5, 0, 0.5, plane, 0);
    EXPECT_EQ(check_face_loop_directions(face, b.data()), -1);
    const std::string text = progress_text();
    EXPECT_TRUE(contains(text, "  Face edge curves 1 & 2 do not match\n")) << text;
    EXPECT_TRUE(contains(text, " 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000\n")) << text;
    EXPECT_TRUE(contains(text, " 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000\n")) << text;
    free_face(&face);
}

TEST_F(CatLoopChecks, PoleArraysIdsAndMatches)
{
    const double poles[12] = {0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1}, knots[4] = {0, 0, 1, 3}, extents[2] = {0, 3},
                 origin[3] = {0, 0, 0};
    Gco_pcurve *c = create_pcurve(GCO_CREATE_PCURVE_N, 2, 3, poles, knots, origin, 0, extents);
    reverse_pole_array(&c);
    const double want[4] = {0, 2, 3, 3};
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(c->knots[k], want[k]);
    EXPECT_DOUBLE_EQ(c->points[0], 2.0);
    EXPECT_DOUBLE_EQ(c->points[8], 0.0);

    set_edge_uv_id(c, 1, 70000);
    set_edge_uv_id(c, 2, 42);
    EXPECT_EQ(c->uv_ids[0], 4464);
    EXPECT_EQ(c->uv_ids[2], 1);
    Gco_pcurve *copy = copy_pcurve(&c);
    int surface = 0, curve = 0;
    get_edge_uv_ids(copy, &surface, &curve);
    EXPECT_EQ(surface, 70000);
    EXPECT_EQ(curve, 42);
    set_edge_uv_id(nullptr, 1, 5);   // nothing to write to
    free_pcurve(&copy);
    free_pcurve(&c);

    struct Case {
        double a[6], b[6];
        int result, da, db;
    };
    const Case cases[] = {
        {{0, 0, 0, 1, 0, 0}, {1, 0, 0, 2, 0, 0}, 0, 1, 1},
        {{0, 0, 0, 1, 0, 0}, {2, 0, 0, 1.005, 0, 0}, 0, 1, -1},
        {{0, 0, 0, 1, 0, 0}, {0, 0, 0, -1, 0, 0}, 0, -1, 1},
        {{0, 0, 0, 1, 0, 0}, {-1, 0, 0, 0, 0.009, 0}, 0, -1, -1},
        {{0, 0, 0, 1, 0, 0}, {1.02, 0, 0, 2, 0, 0}, -1, 0, 0},
    };
    for (const Case &k : cases) {
        int da = 0, db = 0;
        EXPECT_EQ(match_curve_ends(k.a, k.b, 0.01, &da, &db), k.result);
        if (k.result == 0) {
            EXPECT_EQ(da, k.da);
            EXPECT_EQ(db, k.db);
        }
    }
}

TEST_F(CatLoopChecks, SingleLoopGapsPassWarnOrFail)
{
    struct Case {
        double gap;
        int result;
        bool warned;
    };
    const Case cases[] = {{0.01, 0, false}, {0.05, 0, true}, {0.2, -1, false}};
    for (const Case &k : cases) {
        const int curve = add_string_curve(b, {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 0, k.gap, 0});
        const size_t before = progress_text().size();
        EXPECT_EQ(check_single_loop_closure(b.data(), curve), k.result) << k.gap;
        const std::string added = progress_text().substr(before);
        EXPECT_EQ(added.find("Warning: single loop curve gap 0.050000 - continuing") != std::string::npos, k.warned)
            << added;
    }
}

TEST_F(CatLoopChecks, DegenerateSurfaceBandsAreTrimmedOrMarked)
{
    Gco_psurface *band = banded_surface(true);
    remove_degenerate_psurface_bands(band, 1e-4);
    EXPECT_EQ(band->nrows, 2);
    EXPECT_EQ(band->pdegen, 0);
    free_psurface(&band);
    Gco_psurface *corner = banded_surface(false);
    const int flag = translator_options.read_errors;
    remove_degenerate_psurface_bands(corner, 1e-4);
    EXPECT_EQ(corner->nrows, 3);
    EXPECT_EQ(corner->pdegen, 6);
    EXPECT_NE(progress_text().find("Surface partial degeneracy located"), std::string::npos);
    translator_options.read_errors = flag;
    free_psurface(&corner);
}

// A face's B-spline surface with a collapsed row band loses the band; one
// that is degenerate in one corner only is marked for the repair of partial
// degeneracy (PDEGEN 6, once), with its own code cleared again.
TEST_F(CatLoopChecks, FaceSurfaceDegeneracyIsRemovedOrMarkedForRepair)
{
    const int flag = translator_options.read_errors;
    for (const bool whole_band : {true, false}) {
        SCOPED_TRACE(whole_band);
        const size_t from = progress_text().size();
        const int s = b.add(GCO_PSURFACE, banded_surface(whole_band));
        const int f = b.add(GCO_FACE, create_face(2100, 0, s, 1, 1, 1));
        fix_face_surface_degeneracy(b.data(), f, 1e-4);
        fix_face_surface_degeneracy(b.data(), f, 1e-4);
        const Gco_psurface *ps = static_cast<const Gco_psurface *>(b.data()[s].entity);
        EXPECT_EQ(ps->pdegen, 0);
        const std::string out = progress_text().substr(from);
        int attributes = 0;
        for (int k = 0; b.data()[s].attributes && k < b.data()[s].attributes->count; ++k) {
            const Gco_attribute &a = b.data()[s].attributes->records[k];
            if (a.code != 200108) continue;
            ++attributes;
            EXPECT_STREQ(a.name, "PDEGEN");
            EXPECT_EQ(a.values[0].i, 6);
        }
        if (whole_band) {
            EXPECT_EQ(ps->nrows, 2);
            EXPECT_EQ(attributes, 0);
            EXPECT_TRUE(contains(out, "Surface degenerate rows have been removed\n")) << out;
        } else {
            EXPECT_EQ(ps->nrows, 3);
            EXPECT_EQ(attributes, 1);
            EXPECT_FALSE(contains(out, "have been removed")) << out;
        }
    }
    translator_options.read_errors = flag;
}

TEST_F(CatLoopChecks, FacetSamplesSpreadOverTheFacetList)
{
    const double org[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    const int plane = add_plane_surface(b, org, X, Y);
    Gco_face *face = create_face(2100, 0, plane, 1, 1, 1);
    const int f = b.add(GCO_FACE, face);
    // Ten facets, facet d a triangle round (d, 0.5, 0.1): its centre lies
    // 0.1 above the plane and is put onto it.
    Ogl_fsurf facets{};
    facets.npoints = 30;
    facets.ngroups = 10;
    facets.points = static_cast<double *>(std::calloc(90, sizeof(double)));
    facets.groups = static_cast<Ogl_facet_group *>(std::calloc(10, sizeof(Ogl_facet_group)));
    for (int d = 0; d < 10; ++d) {
        const double p[3][3] = {{d - 0.5, 0, 0.1}, {d + 0.5, 0, 0.1}, {double(d), 1.5, 0.1}};
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) facets.points[3 * (3 * d + c) + k] = p[c][k];
        Ogl_facet_group &g = facets.groups[d];
        g.nloops = 1;
        g.loops = static_cast<int *>(std::calloc(4, sizeof(int)));
        g.loops[0] = 3;
        for (int c = 0; c < 3; ++c) g.loops[1 + c] = 3 * d + c;
    }
    {
        Scoped_cat_env limit("KSL_MAX_FACETS", "4");
        EXPECT_EQ(check_face_facet_points(0, b.data(), f, &facets), 0);
    }
    std::vector<double> xs;
    int position = -1;
    for (int found = find_attribute(b.data(), f, FACET_POINT_CODE, &position); found == 0;
         found = find_next_attribute(b.data(), f, FACET_POINT_CODE, &position)) {
        double v[5];
        int n = 5;
        ASSERT_EQ(get_double_attribute_values(b.data(), f, position, &n, v), 0);
        xs.push_back(v[0]);
        EXPECT_NEAR(v[2], 0.0, 1e-9);   // on the plane
        EXPECT_NEAR(v[3], v[0], 1e-9);  // u of the plane is x
    }
    EXPECT_EQ(xs, (std::vector<double>{0, 2, 5, 7}));
    {
        // A limit of 0 counts as none: every facet is sampled.
        Scoped_cat_env limit("KSL_MAX_FACETS", "0");
        EXPECT_EQ(check_face_facet_points(0, b.data(), f, &facets), 0);
    }
    free_ogl_facets(&facets);
}

TEST_F(CatLoopChecks, FacetToleranceIsFixedOnceARun)
{
    Brep_model box = build_box(b);
    facet_tolerance = -1.0;
    surf_check_face(0, b.data(), box.faces[0]);
    surf_check_face(0, b.data(), box.faces[1]);
    const std::string text = progress_text();
    const std::string first = "<INFO> - facet tol 0.000000 too small, using default '0.01/units'";
    const std::string set = "<SURF_CHCK> - Facetting tol set to '0.010000'";
    ASSERT_NE(text.find(first), std::string::npos) << text;
    EXPECT_EQ(text.find(first, text.find(first) + 1), std::string::npos);
    ASSERT_NE(text.find(set), std::string::npos);
    EXPECT_EQ(text.find(set, text.find(set) + 1), std::string::npos);
    // When the facetting works, the face carries points on its plane.
    int position = -1;
    for (int found = find_attribute(b.data(), box.faces[0], FACET_POINT_CODE, &position); found == 0;
         found = find_next_attribute(b.data(), box.faces[0], FACET_POINT_CODE, &position)) {
        double v[5];
        int n = 5;
        ASSERT_EQ(get_double_attribute_values(b.data(), box.faces[0], position, &n, v), 0);
        EXPECT_NEAR(v[2], 0.0, 1e-6);
    }
    facet_tolerance = -1.0;
}

TEST_F(CatLoopChecks, LoopThroughASurfacePoleGetsADegenerateEntry)
{
    // A triangular patch whose second row collapses to the pole (0, 0, 1):
    // S(u, v) = (1 - v) ((1 - u) X + u Y) + v Z.
    const double pts[16] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1};
    const double uk[2] = {0, 1}, vk[2] = {0, 1}, origin[3] = {0, 0, 0};
    const int surface = b.add(GCO_PSURFACE, create_psurface(802, 1, 1, 2, 2, pts, 0.0, uk, vk, origin));
    // Round the base, up to the pole along u = 1, down from it along u = 0:
    // in uv the loop jumps along the collapsed side from (1, 1) to (0, 1).
    Gco_face *face = loop_face(b, surface,
                               {{0, 0, 1, 0, {1, 0, 0, 0, 1, 0}},
                                {1, 0, 1, 1, {0, 1, 0, 0, 0, 1}},
                                {0, 1, 0, 0, {0, 0, 1, 1, 0, 0}}},
                               20, 6);
    ASSERT_EQ(check_face_loop_directions(face, b.data()), 0) << progress_text();
    ASSERT_EQ(face->nedges[0], 4);
    const int want[4] = {20, 21, 0, 22};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(face->edgeptr[k], want[k]);
        EXPECT_EQ(face->direction[k], 1);
    }
    double e[4];
    uv_ends(face->edgecurve[2], e);
    EXPECT_EQ(face->edgecurve[2]->degree, 1);
    EXPECT_NEAR(e[0], 1.0, 1e-12);
    EXPECT_NEAR(e[1], 1.0, 1e-12);
    EXPECT_NEAR(e[2], 0.0, 1e-12);
    EXPECT_NEAR(e[3], 1.0, 1e-12);
    int surface_id = 0, curve_id = -1;
    get_edge_uv_ids(face->edgecurve[2], &surface_id, &curve_id);
    EXPECT_EQ(surface_id, surface);
    EXPECT_EQ(curve_id, 0);
    free_face(&face);
}

TEST_F(CatLoopChecks, SingleEdgeLoopOfAFaceOnItsOwnIsSplitInTwo)
{
    const double org[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    const int plane = add_plane_surface(b, org, X, Y);
    // A closed square polyline as the loop's only edge, its uv curve the
    // same square in the plane's parameters.
    const int curve = add_pcurve_curve(b, 1, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0}, {0, 1, 2, 3, 4});
    const int v = add_vertex(b, org);
    const int vid[2] = {v, v};
    const int edge = b.add(GCO_EDGE, create_edge(2200, curve, 0, nullptr, vid));
    Gco_face *face = create_face(2100, 0, plane, 1, 1, 1);
    const int f = b.add(GCO_FACE, face);
    auto *e = static_cast<Gco_edge *>(b.data()[edge].entity);
    e->nface = 1;
    e->faceid[0] = f;
    auto *vertex = static_cast<Gco_vertex *>(b.data()[v].entity);
    vertex->ncurves = 2;
    vertex->edgelist = static_cast<int *>(std::malloc(2 * sizeof(int)));
    vertex->edgelist[0] = vertex->edgelist[1] = edge;
    const double poles[20] = {0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1};
    const double knots[5] = {0, 1, 2, 3, 4}, extents[2] = {0, 4}, origin[3] = {0, 0, 0};
    face->nedges[0] = 1;
    face->edgeptr[0] = edge;
    face->direction[0] = 1;
    face->edgecurve[0] = create_pcurve(GCO_CREATE_PCURVE_N, 1, 5, poles, knots, origin, 0, extents);
    set_edge_uv_id(face->edgecurve[0], 1, plane);
    set_edge_uv_id(face->edgecurve[0], 2, curve);
    int ngco = b.block.num_ents;
    for (int k = 0; k < 3; ++k) b.add_slot();
    ASSERT_EQ(split_single_edge_loops(f, b.data(), &ngco), 0) << progress_text();
    EXPECT_EQ(ngco, b.block.num_ents);
    face = static_cast<Gco_face *>(b.data()[f].entity);
    ASSERT_EQ(face->nedges[0], 2);
    EXPECT_EQ(face->edgeptr[0], edge);
    const int second = face->edgeptr[1];
    ASSERT_GT(second, edge);
    ASSERT_NE(b.data()[second].header, nullptr);
    EXPECT_EQ(b.data()[second].header->entity_type, GCO_EDGE);
    // The two halves meet at a new vertex half way round the square.
    const auto *first_half = static_cast<Gco_edge *>(b.data()[edge].entity);
    const auto *second_half = static_cast<Gco_edge *>(b.data()[second].entity);
    EXPECT_EQ(first_half->vertid[1], second_half->vertid[0]);
    const auto *middle = static_cast<Gco_vertex *>(b.data()[second_half->vertid[0]].entity);
    EXPECT_NEAR(middle->org[0], 1.0, 1e-9);
    EXPECT_NEAR(middle->org[1], 1.0, 1e-9);
}
