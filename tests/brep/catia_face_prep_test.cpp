// The CATIA V4 write leg's face preparation: excess knots, single knot
// insertion, uv loops closed across the seam, psurfaces refitted into
// piecewise Bezier form on unit breakpoints with the narrow-span merge, edge
// points moved onto knot lines and fillet faces recognised and rebuilt.
#include "brep/catia_conversions.h"

#include "brep/brep_state.h"
#include "brep/face_edge.h"
#include "gco/gco.h"
#include "geometry/curve_ops.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "runtime/options.h"
#include "tests/support/brep_builders.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/surface_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double FP_PI = 3.14159265358979323846;

struct Fp_arrays {
    double *a[4] = {nullptr, nullptr, nullptr, nullptr};
    ~Fp_arrays()
    {
        for (double *x : a) std::free(x);
    }
};

double fp_dist(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// A psurface from rows of (x, y, z, w) points and knots.
Gco_psurface *fp_surface(int p, int q, int ncols, int nrows, const std::vector<double> &pts,
                         const std::vector<double> &uk, const std::vector<double> &vk, int rational = 0)
{
    const double origin[3] = {0, 0, 0};
    return create_psurface(GCO_CREATE_PSURFACE_N, p, q, ncols, nrows, pts.data(), 0.0, uk.data(), vk.data(), origin, 0,
                           0, rational);
}

// A wavy polynomial net of ncols x nrows on the given knots.
Gco_psurface *fp_wavy(int p, int q, const std::vector<double> &uk, const std::vector<double> &vk)
{
    const int ncols = static_cast<int>(uk.size()) - p + 1, nrows = static_cast<int>(vk.size()) - q + 1;
    std::vector<double> pts;
    for (int r = 0; r < nrows; ++r)
        for (int c = 0; c < ncols; ++c) pts.insert(pts.end(), {c * 1.0, r * 1.0, 0.3 * std::sin(1.3 * c + 0.7 * r), 1.0});
    return fp_surface(p, q, ncols, nrows, pts, uk, vk);
}

double fp_surface_gap(Gco_psurface *a, const double *uva, Gco_psurface *b, const double *uvb)
{
    double pa[3], pb[3];
    EXPECT_EQ(eval_psurface_points(a, 1, uva, pa), 0);
    EXPECT_EQ(eval_psurface_points(b, 1, uvb, pb), 0);
    return fp_dist(pa, pb);
}

}  // namespace

// ---- knots ---------------------------------------------------------------------------------------------

TEST(CatiaFaceKnots, ExcessKnotGoesWhereItsColumnsCoincide)
{
    const std::vector<double> uk = {0, 0, 1, 1, 1, 2, 2}, vk = {0, 1};
    for (double offset : {0.0, 0.01}) {
        std::vector<double> pts;
        const double xs[6] = {0, 0.5, 1, 1 + offset, 1.5, 2};
        for (int r = 0; r < 2; ++r)
            for (double x : xs) pts.insert(pts.end(), {x, double(r), x * x, 1.0});
        Psurface_owner s(fp_surface(2, 1, 6, 2, pts, uk, vk));
        Psurface_owner before(copy_psurface(&s.s));
        const int result = remove_excess_psurface_knots(s.s, 1e-3);
        if (offset == 0.0) {
            ASSERT_EQ(result, 0);
            EXPECT_EQ(s.s->ncols, 5);
            const double want[6] = {0, 0, 1, 1, 2, 2};
            for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(s.s->uknots[i], want[i]);
            for (double u : {0.2, 0.9, 1.0, 1.4, 2.0}) {
                const double uv[2] = {u, 0.5};
                EXPECT_LT(fp_surface_gap(s.s, uv, before.s, uv), 1e-12) << u;
            }
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(s.s->ncols, 6);
        }
    }
}

TEST(CatiaFaceKnots, SingleKnotInsertionKeepsTheShape)
{
    Psurface_owner s(fp_wavy(3, 2, {0, 0, 0, 1, 2, 2, 2}, {0, 0, 1, 1}));
    Psurface_owner before(copy_psurface(&s.s));
    ASSERT_EQ(add_psurface_knot_u(&s.s, 0.5, 1), 0);
    EXPECT_EQ(s.s->ncols, before.s->ncols + 1);
    ASSERT_EQ(add_psurface_knot_v(&s.s, 0.25, 2), 0);
    EXPECT_EQ(s.s->nrows, before.s->nrows + 2);
    for (double u : {0.0, 0.3, 0.5, 1.7, 2.0})
        for (double v : {0.0, 0.25, 0.9}) {
            const double uv[2] = {u, v};
            EXPECT_LT(fp_surface_gap(s.s, uv, before.s, uv), 1e-12);
        }
    Gco_psurface *kept = s.s;
    EXPECT_EQ(add_psurface_knot_u(&s.s, 3.0, 1), -1);  // outside the knots
    EXPECT_EQ(add_psurface_knot_v(&s.s, 0.5, 3), -1);  // above the degree
    EXPECT_EQ(s.s, kept);
}

// ---- uv loops ----------------------------------------------------------------------------------------

TEST(CatiaFaceLoops, JunctionAcrossTheVSeam)
{
    // A cylinder whose circle runs along v over [0, 2 pi].
    const double a = FP_PI / 2, w = std::sqrt(0.5);
    const double circle[9][3] = {{1, 0, w}, {1, 1, w}, {0, 1, 1}, {-1, 1, w}, {-1, 0, 1}, {-1, -1, w}, {0, -1, 1}, {1, -1, w}, {1, 0, 1}};
    std::vector<double> pts;
    for (int r = 0; r < 9; ++r) {
        const double x = r == 0 ? 1 : circle[r][0], y = r == 0 ? 0 : circle[r][1], wt = r == 0 ? 1 : circle[r][2];
        for (int c = 0; c < 2; ++c) pts.insert(pts.end(), {x, y, double(c), wt});
    }
    Test_block b;
    b.add_slot();
    const int surface = b.add(GCO_PSURFACE, fp_surface(1, 2, 2, 9, pts, {0, 1}, {0, 0, a, a, 2 * a, 2 * a, 3 * a, 3 * a, 4 * a, 4 * a}, 1));
    const int face = add_face(b, surface, {{{0, 1}, {0, 1}}});
    Gco_face *f = static_cast<Gco_face *>(b.data()[face].entity);
    const double two_pi = 2 * FP_PI;
    create_uv_line_pcurve(1, two_pi - 1e-5, 0, 3, &f->edgecurve[0]);
    create_uv_line_pcurve(0, 3, 1, 0, &f->edgecurve[1]);
    ASSERT_EQ(close_face_uv_loops(b.data(), face), 0);
    double ends[6];
    ASSERT_EQ(get_pcurve_end_points(f->edgecurve[1], ends), 0);
    EXPECT_NEAR(ends[4], -5e-6, 1e-12);
    ASSERT_EQ(get_pcurve_end_points(f->edgecurve[0], ends), 0);
    EXPECT_NEAR(ends[1], two_pi - 5e-6, 1e-12);
    EXPECT_NEAR(ends[0], 1.0, 1e-15);
}

// A loop of one uv curve: its one junction is the curve's end with its own
// start, and the gap there is merged like any other.
TEST(CatiaFaceLoops, OneCurveLoopClosesOnItself)
{
    Test_block b;
    b.add_slot();
    const int surface = b.add(GCO_PSURFACE, fp_surface(1, 1, 2, 2, {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1},
                                                       {0, 1}, {0, 1}));
    const int face = add_face(b, surface, {{{0, 1}}});
    Gco_face *f = static_cast<Gco_face *>(b.data()[face].entity);
    // Round the square, ending 0.0005 short of its start in v.
    const double uv[5][2] = {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}, {0.1, 0.1005}};
    std::vector<double> points;
    for (const auto &p : uv) points.insert(points.end(), {p[0], p[1], 0.0, 1.0});
    f->edgecurve[0] = create_pcurve(GCO_CREATE_PCURVE_S, 1, 5, points.data());
    ASSERT_NE(f->edgecurve[0], nullptr);
    ASSERT_EQ(close_face_uv_loops(b.data(), face), 0);
    double ends[6];
    ASSERT_EQ(get_pcurve_end_points(f->edgecurve[0], ends), 0);
    // Both ends iso in u keep it; the v gap closes at its middle.
    EXPECT_NEAR(ends[0], 0.1, 1e-15);
    EXPECT_NEAR(ends[1], 0.10025, 1e-15);
    EXPECT_NEAR(ends[3], 0.1, 1e-15);
    EXPECT_NEAR(ends[4], 0.10025, 1e-15);
}

// ---- refit --------------------------------------------------------------------------------------------

TEST(CatiaRefit, PiecewiseBezierOnUnitBreakpoints)
{
    // Single interior knots, one pair closer than 1e-7 of the range.
    Psurface_owner s(fp_wavy(3, 2, {0, 0, 0, 0.7, 1.9, 1.9 + 1e-9, 4, 4, 4}, {0, 0, 1.5, 3, 3}));
    Gco_psurface *refit = nullptr;
    ASSERT_EQ(refit_nurbs_psurface(s.s, &refit), 0);
    Psurface_owner own_refit(refit);
    EXPECT_EQ(refit->ncols, 3 * 3 + 1);
    EXPECT_EQ(refit->nrows, 2 * 2 + 1);
    for (double u : {0.1, 0.7, 1.5, 3.9})
        for (double v : {0.2, 2.9}) {
            const double uv[2] = {u, v};
            EXPECT_LT(fp_surface_gap(refit, uv, s.s, uv), 1e-9);
        }

    Fp_arrays maps;
    int nbu = 0, nbv = 0;
    Gco_psurface *conv = nullptr;
    ASSERT_EQ(convert_psurface_for_catia(s.s, 0.0, &nbu, &maps.a[0], &maps.a[1], &nbv, &maps.a[2], &maps.a[3], &conv), 0);
    Psurface_owner own_conv(conv);
    ASSERT_EQ(nbu, 4);
    ASSERT_EQ(nbv, 3);
    const double old_u[4] = {0, 0.7, 1.9, 4};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(maps.a[0][k], old_u[k], 1e-8);
        EXPECT_DOUBLE_EQ(maps.a[1][k], k);
    }
    // The converted surface at k + f is the old one at the mapped parameter.
    for (int k = 0; k < 3; ++k)
        for (double f : {0.0, 0.35, 1.0})
            for (double g : {0.0, 0.6}) {
                const double uvn[2] = {k + f, 1 + g};
                const double uvo[2] = {maps.a[0][k] + f * (maps.a[0][k + 1] - maps.a[0][k]),
                                       maps.a[2][1] + g * (maps.a[2][2] - maps.a[2][1])};
                EXPECT_LT(fp_surface_gap(conv, uvn, s.s, uvo), 1e-9);
            }
}

TEST(CatiaRefit, SurplusKnotRemovedOrMovedAndCompleted)
{
    // Degree 2 in u, knot 1 three times; columns 2 and 3 coincide or not.
    for (double offset : {0.0, 0.05}) {
        std::vector<double> pts;
        const double xs[6] = {0, 0.5, 1, 1 + offset, 1.5, 2};
        for (int r = 0; r < 3; ++r)
            for (double x : xs) pts.insert(pts.end(), {x, double(r), 0.1 * x * r, 1.0});
        Psurface_owner s(fp_surface(2, 2, 6, 3, pts, {0, 0, 1, 1, 1, 2, 2}, {0, 0, 1, 1}));
        Gco_psurface *refit = nullptr;
        ASSERT_EQ(refit_nurbs_psurface(s.s, &refit), 0);
        Psurface_owner own(refit);
        // Every inner knot exactly twice: the form the face records need.
        const int m = refit->ncols + 1;
        EXPECT_EQ((refit->ncols - 1) % 2, 0);
        for (int i = 2; i + 1 < m - 2; i += 2) {
            EXPECT_DOUBLE_EQ(refit->uknots[i], refit->uknots[i + 1]) << i;
            EXPECT_LT(refit->uknots[i + 1], refit->uknots[i + 2]) << i;
        }
        if (offset == 0.0) {
            EXPECT_EQ(refit->ncols, 5);
        } else {
            // The surplus copy moved 1 % towards the next knot value.
            EXPECT_EQ(refit->ncols, 7);
            EXPECT_NEAR(refit->uknots[4], 1.01, 1e-12);
        }
    }
}

class CatiaTarnwick : public Progress_fixture {};

TEST_F(CatiaTarnwick, NarrowSpansOfAStripMerge)
{
    open_progress("tarnwick.txt", false);
    // Two columns (x = 0 and x = 1), cubic spans along y of widths
    // 2, 2, 0.1, 0.1, 0.1, 2.
    const double widths[6] = {2, 2, 0.1, 0.1, 0.1, 2};
    std::vector<double> ys = {0};
    for (double wdt : widths)
        for (int j = 1; j <= 3; ++j) ys.push_back(ys.back() + wdt / 3);
    std::vector<double> pts, vk = {0, 0, 0};
    for (double y : ys)
        for (int c = 0; c < 2; ++c) pts.insert(pts.end(), {double(c), y, 0.0, 1.0});
    for (int k = 1; k <= 6; ++k)
        for (int j = 0; j < 3; ++j) vk.push_back(k);
    Psurface_owner strip(fp_surface(1, 3, 2, 19, pts, {0, 1}, vk));
    Fp_arrays maps;
    int nbu = 0, nbv = 0;
    Gco_psurface *conv = nullptr;
    ASSERT_EQ(convert_psurface_for_catia(strip.s, 1.0, &nbu, &maps.a[0], &maps.a[1], &nbv, &maps.a[2], &maps.a[3], &conv), 0);
    Psurface_owner own(conv);
    EXPECT_EQ(nbv, 5);  // the three narrow spans became one
    EXPECT_EQ(conv->nrows, 4 * 3 + 1);
    EXPECT_NEAR(maps.a[2][3], 5.0, 1e-12);
    EXPECT_NE(progress_text().find("Tarnwick surface approximation has taken place - max error "), std::string::npos);
    for (int i = 0; i <= 40; ++i) {
        const double uv[2] = {0.5, 4.0 * i / 40};
        double p[3];
        ASSERT_EQ(eval_psurface_points(conv, 1, uv, p), 0);
        EXPECT_NEAR(p[2], 0.0, 1e-12);
        EXPECT_NEAR(p[0], 0.5, 1e-12);
    }

    // No narrow span: unchanged and silent.
    const std::string before = progress_text();
    Psurface_owner wide(fp_surface(1, 3, 2, 19, pts, {0, 1}, vk));
    Gco_psurface *same = nullptr;
    Fp_arrays maps2;
    ASSERT_EQ(convert_psurface_for_catia(wide.s, 0.05, &nbu, &maps2.a[0], &maps2.a[1], &nbv, &maps2.a[2], &maps2.a[3], &same), 0);
    Psurface_owner own_same(same);
    EXPECT_EQ(nbv, 7);
    EXPECT_EQ(progress_text(), before);
}

TEST(CatiaRefit, PlaneBreakpoints)
{
    const double org[3] = {0, 0, 0}, u[3] = {2, 0, 0}, v[3] = {0, 0.5, 0};
    Gco_plane *plane = create_plane(2500, 0, 0, 1, 0, org, u, v);
    // create_plane makes the axes unit vectors; the maps follow the stored ones.
    plane->uvec[0] = 2;
    plane->vvec[1] = 0.5;
    Fp_arrays maps;
    int nbu = 0, nbv = 0;
    ASSERT_EQ(plane_breakpoint_maps(plane, &nbu, &maps.a[0], &maps.a[1], &nbv, &maps.a[2], &maps.a[3]), 0);
    EXPECT_EQ(nbu, 2);
    EXPECT_DOUBLE_EQ(maps.a[0][1], 0.5);
    EXPECT_DOUBLE_EQ(maps.a[2][1], 2.0);
    EXPECT_DOUBLE_EQ(maps.a[1][1], 1.0);
    free_plane(&plane);
}

// ---- edge points --------------------------------------------------------------------------------------

TEST(CatiaEdgePoints, PointSlidesOntoTheKnotLine)
{
    Test_block b;
    b.add_slot();
    // S(u, v) = (u, v, 0) with a knot line at u = 1.
    std::vector<double> pts;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) pts.insert(pts.end(), {double(c), double(r), 0.0, 1.0});
    const int surface = b.add(GCO_PSURFACE, fp_surface(1, 1, 3, 2, pts, {0, 1, 2}, {0, 1}));
    const int curve = add_string_curve(b, {0.2, 0.3, 0.0, 1.8, 0.7, 0.0});
    double point[3] = {0.84, 0.46, 0.0}, uv[2] = {1.0, 0.46}, param = 0.4;
    ASSERT_EQ(edge_point_on_knot_line(b.data(), surface, curve, 1, uv, point, 1e-6, &param), 0);
    EXPECT_NEAR(uv[0], 1.0, 1e-7);
    EXPECT_NEAR(point[0], 1.0, 1e-6);
    EXPECT_NEAR(point[1], 0.5, 1e-6);
    EXPECT_NEAR(param, 0.5, 1e-6);

    // A curve just above the surface: the uv point and the curve point agree.
    const int above = add_string_curve(b, {0.2, 0.5, 0.001, 1.8, 0.5, 0.001});
    double uv2[2] = {1.0, 0.5}, p = 0.0, cp[3], sp[9];
    ASSERT_EQ(refine_edge_point_on_surface(b.data(), surface, above, uv2, 1e-6, &p, cp, sp), 0);
    EXPECT_NEAR(cp[0], 1.0, 1e-9);
    EXPECT_NEAR(cp[2], 0.001, 1e-12);
    EXPECT_NEAR(sp[0], 1.0, 1e-9);
    EXPECT_NEAR(uv2[0], 1.0, 1e-9);
}

// ---- fillets ---------------------------------------------------------------------------------------------

namespace {

// A rational fillet: along u a cubic spine (ncols points, straight or wavy,
// no arc), along v quarter circles of radius r about it (3 rows, rational
// quadratic).
Gco_psurface *fp_fillet(int ncols, double r, bool wavy = false)
{
    const double w = std::sqrt(0.5);
    std::vector<double> pts;
    // Rows: the circle's start (spine + r y), its corner, its end (spine + r z).
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < ncols; ++c) {
            const double x = 3.0 * c, y = (wavy ? (c % 2 ? 0.8 : -0.8) : 0.0) + 0.1 * c;
            pts.insert(pts.end(), {x, row == 2 ? y : y + r, row == 0 ? 0.0 : r, row == 1 ? w : 1.0});
        }
    std::vector<double> uk(ncols + 2);
    make_uniform_knots(3, ncols + 2, uk.data());
    return fp_surface(3, 2, ncols, 3, pts, uk, {0, 0, 1, 1}, 1);
}

}  // namespace

TEST(CatiaFillet, RecognisedAndRebuiltWithinTolerance)
{
    Psurface_owner s(fp_fillet(4, 5.0, true));
    int type = -1, trend = -1;
    double radius = 0.0;
    ASSERT_EQ(check_fillet_psurface(s.s, 0.01, &type, &radius, &trend), 0);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(trend, 1);
    EXPECT_NEAR(radius, 5.0, 0.01);

    Gco_psurface *rebuilt = nullptr;
    ASSERT_EQ(convert_fillet_psurface(s.s, type, 1, 0.01, &rebuilt), 0);
    Psurface_owner own(rebuilt);
    EXPECT_EQ(rebuilt->rational, 0);
    // Every point of the rebuilt surface lies on the fillet.
    Surface_record rec(GCO_PSURFACE, s.s);
    for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 10; ++j) {
            const double uv[2] = {rebuilt->uknots[0] + (rebuilt->uknots[rebuilt->ncols + rebuilt->degree_u - 2] - rebuilt->uknots[0]) * i / 10,
                                  rebuilt->vknots[0] + (rebuilt->vknots[rebuilt->nrows + rebuilt->degree_v - 2] - rebuilt->vknots[0]) * j / 10};
            double p[3], frame[9], fuv[2] = {0.5, 0.5};
            ASSERT_EQ(eval_psurface_points(rebuilt, 1, uv, p), 0);
            ASSERT_EQ(project_point_to_surface(p, &rec.data, 0, 1e-7, 0, 0, frame, fuv), 0);
            EXPECT_LT(fp_dist(p, frame), 0.05);
        }

    // A sheet whose iso curves are S-shaped is no fillet.
    std::vector<double> pts;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) pts.insert(pts.end(), {double(c), double(r), (c % 2 ? 1.0 : -1.0) * (r % 2 ? 1.0 : -1.0), 1.0});
    Psurface_owner flat(fp_surface(3, 3, 4, 4, pts, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, 1));
    EXPECT_EQ(check_fillet_psurface(flat.s, 0.01, &type, &radius, &trend), 1);
}

class CatiaFilletTrace : public Progress_fixture {};

// The trace of a U check that passes names the radius, the trend output (1:
// constant) and how many radii went into the mean: the first and one per
// sample, 8 spans of 5 samples on a constant radius.
TEST_F(CatiaFilletTrace, FilletLineCountsTheRadii)
{
    open_progress("fillet.txt", false);
    gco_progress_globals.debug = 1;
    brep_state.fillet_debug = true;
    Psurface_owner s(fp_fillet(12, 5.0));
    int type = -1, trend = -1;
    double radius = 0.0;
    ASSERT_EQ(check_fillet_psurface(s.s, 0.01, &type, &radius, &trend), 0);
    brep_state.fillet_debug = false;
    EXPECT_EQ(type, 2);
    EXPECT_NE(progress_text().find("Set general v fillet 5.000000 type 1 num_radii 41\n"), std::string::npos)
        << progress_text();
}

TEST(CatiaFillet, FaceKeepsTheRebuiltSurfaceOnlyWhenSmallerAndUsable)
{
    // Straight spines rebuild small; the wavy one of a single span needs a
    // spine of degree 7 and 8 x 6 coefficients, above the measure of 40.
    struct Case {
        int ncols;
        bool wavy;
        int result;  // 1 replaced
    } cases[] = {{4, false, 1}, {12, false, 1}, {4, true, 0}};
    for (const Case &c : cases) {
        Test_block b;
        const Brep_model m = build_psurface_boundary_face(b, fp_fillet(c.ncols, 5.0, c.wavy));
        Gco_psurface *old = static_cast<Gco_psurface *>(b.data()[m.surfaces[0]].entity);
        const long old_measure = static_cast<long>(c.ncols - 3) * 1 * (c.ncols == 4 ? 40 : 60);
        ASSERT_EQ(recognise_fillet_face(b.data(), m.faces[0], 0.01), c.result) << c.ncols;
        Gco_psurface *now = static_cast<Gco_psurface *>(b.data()[m.surfaces[0]].entity);
        if (c.result == 0) {
            EXPECT_EQ(now, old);
            continue;
        }
        EXPECT_NE(now, old);
        EXPECT_EQ(now->rational, 0);
        auto segments = [](int count, int degree) { return degree >= 2 ? (count - 2) / (degree - 1) : count - 1; };
        const long measure = static_cast<long>(now->degree_u + 1) * (now->degree_v + 1) * segments(now->ncols, now->degree_u) *
                             segments(now->nrows, now->degree_v);
        EXPECT_LT(measure, old_measure);
        const Gco_face *face = static_cast<Gco_face *>(b.data()[m.faces[0]].entity);
        for (int e = 0; e < 4; ++e) EXPECT_NE(face->edgecurve[e], nullptr) << e;
    }

    // Edge data that cannot be made on the rebuilt surface: all stays.
    Test_block b;
    const Brep_model m = build_psurface_boundary_face(b, fp_fillet(4, 5.0));
    Gco_psurface *old = static_cast<Gco_psurface *>(b.data()[m.surfaces[0]].entity);
    static_cast<Gco_edge *>(b.data()[m.edges[1]].entity)->curvid = m.vertices[0];
    const int he_id = b.data()[m.faces[0]].he_id;
    EXPECT_EQ(recognise_fillet_face(b.data(), m.faces[0], 0.01), 0);
    EXPECT_EQ(b.data()[m.surfaces[0]].entity, old);
    EXPECT_EQ(b.data()[m.faces[0]].he_id, he_id);
}

TEST(CatiaFillet, RadiusTrend)
{
    // Radii growing, then shrinking, along a spine of four spans (the last
    // span is not sampled).
    const double w = std::sqrt(0.5);
    struct Case {
        double radii[7];
        int trend;
    } cases[] = {{{4, 5, 6, 7, 8, 9, 10}, 2}, {{9, 8, 7, 6, 5, 4, 3}, 3}, {{4, 6, 8, 6, 4, 4, 4}, 0}};
    for (const Case &c : cases) {
        std::vector<double> pts;
        for (int row = 0; row < 3; ++row)
            for (int k = 0; k < 7; ++k) {
                const double r = c.radii[k], x = 3.0 * k, y = 0.1 * k;
                pts.insert(pts.end(), {x, row == 2 ? y : y + r, row == 0 ? 0.0 : r, row == 1 ? w : 1.0});
            }
        Psurface_owner s(fp_surface(3, 2, 7, 3, pts, {0, 0, 0, 1, 2, 3, 4, 4, 4}, {0, 0, 1, 1}, 1));
        int type = 0, trend = -1;
        double radius = 0.0;
        ASSERT_EQ(check_fillet_psurface(s.s, 0.01, &type, &radius, &trend), 0);
        EXPECT_EQ(type, 2);
        EXPECT_EQ(trend, c.trend);
    }
}

namespace {

// An eighth of the sphere of radius r about the origin as a rational
// biquadratic patch: the meridian from the equator to the north pole along
// v (along u when meridian_in_u), the pole at the meridian's end, or at its
// start when pole_first; the quarter of the equator the other way. Both
// families of iso curves are circles.
Gco_psurface *fp_octant(double r, bool meridian_in_u, bool pole_first)
{
    const double w = std::sqrt(0.5);
    const double radial[3] = {r, r, 0}, height[3] = {0, r, r}, mw[3] = {1, w, 1};
    const double a[3] = {1, 1, 0}, b[3] = {0, 1, 1}, lw[3] = {1, w, 1};
    std::vector<double> pts;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            int m = meridian_in_u ? col : row;
            const int l = meridian_in_u ? row : col;
            if (pole_first) m = 2 - m;
            pts.insert(pts.end(), {radial[m] * a[l], radial[m] * b[l], height[m], mw[m] * lw[l]});
        }
    return fp_surface(2, 2, 3, 3, pts, {0, 0, 1, 1}, {0, 0, 1, 1}, 1);
}

}  // namespace

// The recognition samples both families of a sphere patch; a knot next to
// its pole puts a control point 1e-4 of the meridian from it, so the margin
// kept off the pole takes the last sample of that direction outside the
// surface and its iso curve cannot be made. A failure in one direction
// leaves the other's result standing.
TEST(CatiaFillet, FailedDirectionLeavesTheOtherStanding)
{
    struct Case {
        bool meridian_in_u;
        int type;  // the family that was checked whole
    } cases[] = {{false, 2}, {true, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.meridian_in_u);
        Psurface_owner s(fp_octant(5.0, c.meridian_in_u, false));
        ASSERT_EQ(c.meridian_in_u ? add_psurface_knot_u(&s.s, 0.9999, 1) : add_psurface_knot_v(&s.s, 0.9999, 1), 0);
        int type = -1, trend = -1;
        double radius = 0.0;
        EXPECT_EQ(check_fillet_psurface(s.s, 0.01, &type, &radius, &trend), 0);
        EXPECT_EQ(type, c.type);
        EXPECT_NEAR(radius, 5.0, 0.01);
    }
}

namespace {

// A quarter cylinder of radius 5 and length 10, its arcs along u (constant-v
// curves) or along v, its straight lines the other way.
Gco_psurface *fp_quarter_cylinder(bool arcs_in_u)
{
    const double w = std::sqrt(0.5);
    std::vector<double> pts;
    const int ncols = arcs_in_u ? 3 : 2, nrows = arcs_in_u ? 2 : 3;
    for (int row = 0; row < nrows; ++row)
        for (int col = 0; col < ncols; ++col) {
            const int k = arcs_in_u ? col : row, along = arcs_in_u ? row : col;
            pts.insert(pts.end(), {k == 2 ? 0.0 : 5.0, k == 0 ? 0.0 : 5.0, 10.0 * along, k == 1 ? w : 1.0});
        }
    return arcs_in_u ? fp_surface(2, 1, 3, 2, pts, {0, 0, 1, 1}, {0, 1}, 1)
                     : fp_surface(1, 2, 2, 3, pts, {0, 1}, {0, 0, 1, 1}, 1);
}

}  // namespace

// When both families are arcs, a start curve that is no arc is one
// collapsed into a pole, and the spine runs away from it, so that the pole
// becomes the zero-radius section at the spine's start: an eighth of a
// sphere with its pole at the start of u or v is rebuilt on the sphere. A
// quarter cylinder asked to be bidirectional is swept along its straight
// family by that rule, and the rebuild fails.
TEST(CatiaFillet, BidirectionalFilletRunsItsSpineAwayFromItsCollapsedStart)
{
    struct Case {
        Gco_psurface *surface;
        int result;
    } cases[] = {{fp_octant(5.0, false, true), 0},
                 {fp_octant(5.0, true, true), 0},
                 {fp_quarter_cylinder(true), -1},
                 {fp_quarter_cylinder(false), -1}};
    for (const Case &c : cases) {
        Psurface_owner s(c.surface);
        SCOPED_TRACE(s.s->ncols);
        Gco_psurface *rebuilt = nullptr;
        ASSERT_EQ(convert_fillet_psurface(s.s, 3, 1, 0.01, &rebuilt), c.result);
        Psurface_owner own(rebuilt);
        if (c.result != 0) {
            EXPECT_EQ(rebuilt, nullptr);
            continue;
        }
        for (int i = 0; i <= 8; ++i)
            for (int j = 0; j <= 8; ++j) {
                const double uv[2] = {rebuilt->uknots[0] + (rebuilt->uknots[rebuilt->ncols + rebuilt->degree_u - 2] - rebuilt->uknots[0]) * i / 8,
                                      rebuilt->vknots[0] + (rebuilt->vknots[rebuilt->nrows + rebuilt->degree_v - 2] - rebuilt->vknots[0]) * j / 8};
                double p[3];
                ASSERT_EQ(eval_psurface_points(rebuilt, 1, uv, p), 0);
                EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 5.0, 0.02);
            }
    }
}

// Asked to sweep along the family that is straight, the rebuild fails with
// no surface and releases only what it made; swept the way its arcs run,
// the same surface is rebuilt.
TEST(CatiaFillet, FailedRebuildLeavesNothingAndReportsNothing)
{
    Psurface_owner s(fp_quarter_cylinder(true));
    std::vector<double> scratch(1);
    Gco_psurface *rebuilt = reinterpret_cast<Gco_psurface *>(scratch.data());
    const std::string out = capture_stdout([&] { EXPECT_EQ(convert_fillet_psurface(s.s, 2, 1, 0.01, &rebuilt), -1); });
    EXPECT_EQ(rebuilt, nullptr);
    EXPECT_EQ(out, "");
    ASSERT_EQ(convert_fillet_psurface(s.s, 1, 1, 0.01, &rebuilt), 0);
    Psurface_owner own(rebuilt);
}
