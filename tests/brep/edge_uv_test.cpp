// The uv curves of edge curves on face surfaces: the sample operations and
// fits on hand-made samples, then whole edges through the public
// generators on the B-rep fixtures, each uv curve mapped back through its
// surface and measured against its 3D edge curve.
#include "brep/brep.h"
#include "brep/edge_uv.h"

#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "runtime/options.h"
#include "tests/support/brep_builders.h"
#include "tests/support/curve_builders.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const double O[3] = {0.0, 0.0, 0.0};
const double X[3] = {1.0, 0.0, 0.0};
const double Y[3] = {0.0, 1.0, 0.0};

struct Uv_owner {
    Gco_pcurve *p = nullptr;
    ~Uv_owner()
    {
        if (p) free_pcurve(&p);
    }
};

// Largest distance between the 3D edge curve and the surface points of the
// uv curve at m evenly spaced parameters of its range.
double uv_curve_deviation(Gco_data *d, int surface, int curve, Gco_pcurve *uv, int m)
{
    double s, e, worst = 0.0;
    EXPECT_EQ(get_pcurve_extents(uv, &s, &e), 0);
    for (int i = 0; i < m; ++i) {
        const double t = s + (e - s) * i / (m - 1);
        double w[3], p[3], foot[3], param, dist;
        EXPECT_EQ(eval_pcurve_points(uv, 1, &t, 0, w), 0);
        EXPECT_EQ(eval_surface_points(d, surface, 1, w, p), 0);
        EXPECT_EQ(project_point_to_curve(d, curve, p, 1e-9, foot, &param, &dist), 0);
        worst = std::max(worst, dist);
    }
    return worst;
}

void uv_at(Gco_pcurve *c, double t, double *uv)
{
    double w[3];
    ASSERT_EQ(eval_pcurve_points(c, 1, &t, 0, w), 0);
    uv[0] = w[0];
    uv[1] = w[1];
}

void curve_ends(Gco_data *d, int curve, double *ends)
{
    double s, e;
    ASSERT_EQ(get_curve_extents(d, curve, &s, &e), 0);
    const double t[2] = {0.0, 1.0};
    ASSERT_EQ(eval_curve_points(d, curve, 2, t, 1, ends), 0);
}

// The dump switch is read once per run: a test that changes it starts and
// ends a run of its own.
struct Dump_switch_read_afresh {
    Dump_switch_read_afresh() { reset_brep_state(); }
    ~Dump_switch_read_afresh() { reset_brep_state(); }
};

class Forcing_guard {
public:
    Forcing_guard() : option(translator_options.make_face_force), sw(translator_options.edge_fit_forcing) {}
    ~Forcing_guard()
    {
        translator_options.make_face_force = option;
        translator_options.edge_fit_forcing = sw;
    }

private:
    int option, sw;
};

}  // namespace

// ---- sample operations -------------------------------------------------------------------------

TEST(EdgeUvSamples, ClipParamsToExtent)
{
    struct Case {
        std::vector<double> in;
        double a, b;
        std::vector<double> out;
    } cases[] = {
        {{0, 1, 2, 3}, 0.5, 2.5, {0.5, 1, 2, 2.5}},
        {{0, 0.1, 0.2, 1}, 0.5, 1, {0.5, 1}},
        {{0, 1, 2, 3}, -1, 4, {0, 1, 2, 3}},
        {{0, 1, 2, 3}, 0, 1.5, {0, 1, 1.5}},
    };
    for (const Case &c : cases) {
        std::vector<double> p = c.in;
        int n = static_cast<int>(p.size());
        const double extent[2] = {c.a, c.b};
        clip_params_to_extent(extent, &n, p.data());
        p.resize(n);
        EXPECT_EQ(p, c.out) << "clip to " << c.a << " .. " << c.b;
    }
}

TEST(EdgeUvSamples, UnwrapAcrossSeamThenRecentre)
{
    const double domain[4] = {-10000.0, 0.0, 10000.0, 2 * PI};
    // v crosses the seam upwards between samples 1 and 2; unwrapped the run
    // ends above 2 pi on average and is lowered by one period.
    std::vector<double> uv = {1, 6.0, 1, 6.2, 1, 0.1, 1, 0.3};
    unwrap_uv_points_across_seam(uv.data(), 4, 0, 1, domain);
    const double expect[4] = {6.0 - 2 * PI, 6.2 - 2 * PI, 0.1, 0.3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(uv[2 * i + 1], expect[i], 1e-12) << i;
        EXPECT_EQ(uv[2 * i], 1.0);
    }
    // A lone spike of one period is brought back alone.
    std::vector<double> spike = {0, 1.0, 0, 1.1 + 2 * PI, 0, 1.2, 0, 1.3};
    unwrap_uv_points_across_seam(spike.data(), 4, 0, 1, domain);
    EXPECT_NEAR(spike[3], 1.1, 1e-12);
    EXPECT_NEAR(spike[5], 1.2, 1e-12);
}

TEST(EdgeUvSamples, SampledPoleEndTakesNeighbourCoordinate)
{
    // A cone's apex at u = -2 (u code 1): the end sample there takes the v of
    // its neighbour; the far end stays.
    const double domain[4] = {-2.0, 0.0, 10000.0, 2 * PI};
    std::vector<double> uv = {-2.0, 5.0, -1.5, 1.0, -1.0, 1.0, -0.5, 1.0};
    EXPECT_EQ(fix_sampled_uv_pole_ends(uv.data(), 4, 1, 0, domain), 0);
    EXPECT_EQ(uv[1], 1.0);
    EXPECT_EQ(uv[0], -2.0);
    EXPECT_EQ(uv[6], -0.5);
}

TEST(EdgeUvSamples, KnotLinesOfSurfaces)
{
    Test_block b;
    const int ps = add_creased_psurface(b);
    const int cyl = add_cylinder_surface(b, 1.0);
    Surface_knot_lines lines;
    EXPECT_EQ(collect_surface_c0_knot_lines(b.data(), ps, &lines), 0);
    ASSERT_EQ(lines.nu, 2);
    EXPECT_EQ(lines.uknots[0], 0.0);
    EXPECT_EQ(lines.uknots[1], 1.0);
    EXPECT_EQ(lines.uknots[2], 2.0);
    EXPECT_EQ(lines.nv, 0);
    free_surface_knot_lines(&lines);
    EXPECT_EQ(collect_surface_c0_knot_lines(b.data(), cyl, &lines), 0);
    EXPECT_EQ(lines.nu, 0);
    EXPECT_EQ(lines.vclosed, 1);
    free_surface_knot_lines(&lines);
}

// ---- fitting ---------------------------------------------------------------------------------------

namespace {

// n samples of uv(t) = (t, t^2 + bump at sample 2) on the xy plane (unit
// derivatives), t_i = i / (n - 1).
struct Plane_samples {
    std::vector<double> t, uv, T, surf, curve;
    explicit Plane_samples(int n, double bump = 0.0, bool straight = false)
    {
        for (int i = 0; i < n; ++i) {
            const double x = static_cast<double>(i) / (n - 1);
            const double y = straight ? 0.5 * x : x * x + (i == 2 ? bump : 0.0);
            t.push_back(x);
            uv.insert(uv.end(), {x, y});
            T.insert(T.end(), {1.0, straight ? 0.5 : 2.0 * x});
            surf.insert(surf.end(), {x, y, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0});
            curve.insert(curve.end(), {x, y, 0.0, 1.0, 2.0 * x, 0.0});
        }
    }
};

}  // namespace

TEST(EdgeUvFit, TwoSmoothSpansGiveSixPointsAndDoubleJointKnot)
{
    Plane_samples s(9);
    Uv_owner c;
    int flags[2] = {7, 7};
    ASSERT_EQ(fit_uv_cubic_segments(s.uv.data(), s.T.data(), s.surf.data(), s.curve.data(), s.t.data(), 9, 4, 1e-6,
                                    0, 0, &c.p, flags),
              0);
    ASSERT_EQ(c.p->npoints, 6);
    EXPECT_EQ(c.p->degree, 3);
    const double expect[8] = {s.t[0], s.t[0], s.t[0], s.t[4], s.t[4], s.t[8], s.t[8], s.t[8]};
    for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(c.p->knots[i], expect[i]) << i;
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(flags[1], 0);
    // The parabola is reproduced: the joint and a mid-span point.
    for (double t : {0.3, 0.5, 0.8}) {
        double w[2];
        uv_at(c.p, t, w);
        EXPECT_NEAR(w[0], t, 1e-12);
        EXPECT_NEAR(w[1], t * t, 1e-12);
    }
}

TEST(EdgeUvFit, CollinearSamplesGiveLineWhateverTheTolerance)
{
    Plane_samples s(9, 0.0, true);
    Uv_owner c;
    int flags[2];
    ASSERT_EQ(fit_uv_cubic_segments(s.uv.data(), s.T.data(), s.surf.data(), s.curve.data(), s.t.data(), 9, 4, 0.0,
                                    0, 0, &c.p, flags),
              0);
    ASSERT_EQ(c.p->npoints, 2);
    EXPECT_EQ(c.p->degree, 1);
    EXPECT_EQ(c.p->knots[0], 0.0);
    EXPECT_EQ(c.p->knots[1], 1.0);
    EXPECT_EQ(c.p->points[4], 1.0);
    EXPECT_EQ(c.p->points[5], 0.5);
}

TEST(EdgeUvFit, FailedSpanIsFlaggedUnlessTheFitIsForced)
{
    Forcing_guard guard;
    Plane_samples s(9, 0.05);
    int flags[2];
    Uv_owner c;
    EXPECT_EQ(fit_uv_cubic_segments(s.uv.data(), s.T.data(), s.surf.data(), s.curve.data(), s.t.data(), 9, 4, 1e-4, 0,
                                    0, &c.p, flags),
              -1);
    EXPECT_EQ(c.p, nullptr);
    EXPECT_EQ(flags[0], -1);
    EXPECT_EQ(flags[1], 0);
    // The switch alone does not force; with the option it does.
    translator_options.make_face_force = 0;
    translator_options.edge_fit_forcing = 1;
    EXPECT_EQ(fit_uv_cubic_segments(s.uv.data(), s.T.data(), s.surf.data(), s.curve.data(), s.t.data(), 9, 4, 1e-4, 0,
                                    0, &c.p, flags),
              -1);
    translator_options.make_face_force = 1;
    EXPECT_EQ(fit_uv_cubic_segments(s.uv.data(), s.T.data(), s.surf.data(), s.curve.data(), s.t.data(), 9, 4, 1e-4, 0,
                                    0, &c.p, flags),
              0);
    EXPECT_NE(c.p, nullptr);
}

namespace {

// Thirteen samples (three spans of four) on the xy plane along an L: along
// u to the corner at sample 4 (t = 1/3), then up in v. corner is the uv
// tangent given to the corner sample.
struct Corner_samples {
    std::vector<double> t, uv, T, surf, curve;
    Corner_samples(double cu, double cv)
    {
        for (int i = 0; i <= 12; ++i) {
            const double x = i / 12.0, c = 1.0 / 3.0;
            const double u = std::min(x, c), v = std::max(x - c, 0.0);
            t.push_back(x);
            uv.insert(uv.end(), {u, v});
            if (i < 4) T.insert(T.end(), {1.0, 0.0});
            else if (i == 4) T.insert(T.end(), {cu, cv});
            else T.insert(T.end(), {0.0, 1.0});
            surf.insert(surf.end(), {u, v, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0});
            curve.insert(curve.end(), {u, v, 0.0, 0.0, 0.0, 0.0});
        }
    }
};

}  // namespace

TEST(EdgeUvFit, TangentJumpAtASpanEnd)
{
    // Both spans at the corner see its tangent jump and extrapolate theirs
    // from the next two samples. A turn of 90 degrees makes a triple knot
    // with the corner point stored. In the first two attempts a jumping
    // tangent of half the size of that two samples on fails its span and
    // the neighbour beyond the corner; later attempts take the turn.
    const struct Case {
        double cu, cv;
        int attempt, result;
        int flags[3];
    } cases[] = {
        {0.5, 0.5, 0, 0, {0, 0, 0}},
        {0.2, 0.2, 0, -1, {-1, -1, 0}},
        {0.2, 0.2, 1, -1, {-1, -1, 0}},
        {0.2, 0.2, 2, 0, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attempt);
        Corner_samples s(c.cu, c.cv);
        Uv_owner fit;
        int flags[3] = {7, 7, 7};
        ASSERT_EQ(fit_uv_cubic_segments(s.uv.data(), s.T.data(), s.surf.data(), s.curve.data(), s.t.data(), 13, 4,
                                        1e-6, 0, c.attempt, &fit.p, flags),
                  c.result);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(flags[k], c.flags[k]) << k;
        if (c.result != 0) {
            EXPECT_EQ(fit.p, nullptr);
            continue;
        }
        ASSERT_EQ(fit.p->npoints, 9);
        const double third = s.t[4], two_thirds = s.t[8];
        const double knots[11] = {0, 0, 0, third, third, third, two_thirds, two_thirds, 1, 1, 1};
        for (int i = 0; i < 11; ++i) EXPECT_DOUBLE_EQ(fit.p->knots[i], knots[i]) << i;
        // The corner itself is a control point, and the curve runs through it.
        EXPECT_NEAR(fit.p->points[4 * 3], 1.0 / 3.0, 1e-12);
        EXPECT_NEAR(fit.p->points[4 * 3 + 1], 0.0, 1e-12);
        double w[2];
        uv_at(fit.p, third, w);
        EXPECT_NEAR(w[0], 1.0 / 3.0, 1e-12);
        EXPECT_NEAR(w[1], 0.0, 1e-12);
    }
}

// ---- plane ------------------------------------------------------------------------------------------

class EdgeUvMessages : public Progress_fixture {};

TEST_F(EdgeUvMessages, StringOnPlaneMapsIntoPlaneAxes)
{
    Test_block b;
    const double org[3] = {1.0, 1.0, 0.0};
    const int plane = add_plane_surface(b, org, X, Y);
    const int line = add_string_curve(b, {0, 0, 0, 3, 4, 0});
    for (int direction : {1, -1}) {
        Uv_owner c;
        double ends[6];
        ASSERT_EQ(make_edge_uv_curve_fixed_tol(b.data(), plane, line, direction, ends, &c.p), 0);
        double a[2], e[2], s0, s1;
        ASSERT_EQ(get_pcurve_extents(c.p, &s0, &s1), 0);
        uv_at(c.p, s0, a);
        uv_at(c.p, s1, e);
        const double from[2] = {-1, -1}, to[2] = {2, 3};
        const double *first = direction == 1 ? from : to, *last = direction == 1 ? to : from;
        EXPECT_NEAR(a[0], first[0], 1e-12);
        EXPECT_NEAR(a[1], first[1], 1e-12);
        EXPECT_NEAR(e[0], last[0], 1e-12);
        EXPECT_NEAR(e[1], last[1], 1e-12);
        const double p0[3] = {0, 0, 0}, p1[3] = {3, 4, 0};
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(ends[k], (direction == 1 ? p0 : p1)[k], 1e-12);
            EXPECT_NEAR(ends[3 + k], (direction == 1 ? p1 : p0)[k], 1e-12);
        }
    }
}

TEST_F(EdgeUvMessages, UnsupportedCurveOnPlaneIsReportedAndSlotKept)
{
    open_progress("uv.txt", false);
    Test_block b;
    const double org[3] = {1.0, 1.0, 0.0};
    const int plane = add_plane_surface(b, org, X, Y);
    const int point = b.add(GCO_POINT, create_point(100, 1.0, 2.0, 3.0));
    Gco_pcurve *slot = reinterpret_cast<Gco_pcurve *>(0x1);
    double ends[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(make_edge_uv_curve_fixed_tol(b.data(), plane, point, 1, ends, &slot), -1);
    EXPECT_EQ(slot, reinterpret_cast<Gco_pcurve *>(0x1));
    EXPECT_EQ(ends[0], 9.0);
    const std::string text = progress_text();
    EXPECT_NE(text.find("Error in creation of edge curve "), std::string::npos) << text;
    EXPECT_NE(text.find("- unsupported curve type 1"), std::string::npos) << text;
}

TEST_F(EdgeUvMessages, DebugDumpOnlyUnlessExactlyOff)
{
    open_progress("dump.txt", false);
    Test_block b;
    const int cyl = add_cylinder_surface(b, 1.0);
    const int line = add_string_curve(b, {1, 0, 0, 1, 0, 1});
    const double pts[6] = {1, 0, 0, 1, 0, 1}, uv[4] = {0, 0, 1, 0};
    {
        Scoped_env env("DEBUG_FIX_SOLID", "OFF");
        Dump_switch_read_afresh fresh;
        debug_dump_edge_uv_data(b.data(), cyl, line, pts, pts, uv, 2);
    }
    {
        Scoped_env env("DEBUG_FIX_SOLID", nullptr);
        Dump_switch_read_afresh fresh;
        debug_dump_edge_uv_data(b.data(), cyl, line, pts, pts, uv, 2);
    }
    EXPECT_EQ(progress_text().find("UV"), std::string::npos);
    {
        Scoped_env env("DEBUG_FIX_SOLID", "off");
        Dump_switch_read_afresh fresh;
        debug_dump_edge_uv_data(b.data(), cyl, line, pts, pts, uv, 2);
    }
    const std::string text = progress_text();
    EXPECT_NE(text.find("UV"), std::string::npos);
    EXPECT_NE(text.find("X 1.000000 Y 0.000000,"), std::string::npos) << text;
    EXPECT_NE(text.find("Curve and surface normal points relative to surface origin"), std::string::npos);
    EXPECT_NE(text.find("Surface 0"), std::string::npos);
    EXPECT_NE(text.find("Curve 1"), std::string::npos);
}

// ---- the sampling method ------------------------------------------------------------------------

TEST(EdgeUvSampling, PolylineOfFourSamplesPerUnitSpan)
{
    Test_block b;
    const int cyl = add_cylinder_surface(b, 1.0);
    const double centre[3] = {0.0, 0.0, 0.5};
    const int circle = add_arc_curve(b, centre, X, Y, 1.0, 0.0, 2 * PI);
    const int line = add_string_curve(b, {std::cos(0.5), std::sin(0.5), 0, std::cos(0.5), std::sin(0.5), 2});
    struct Case {
        int curve;
        int points;
    } cases[] = {{circle, 29}, {line, 5}};
    for (const Case &k : cases) {
        Uv_owner fwd, rev;
        double ef[6], er[6];
        ASSERT_EQ(edge_uv_curve_by_sampling(b.data(), cyl, k.curve, 1, ef, &fwd.p), 0);
        ASSERT_EQ(edge_uv_curve_by_sampling(b.data(), cyl, k.curve, -1, er, &rev.p), 0);
        ASSERT_EQ(fwd.p->npoints, k.points);
        EXPECT_EQ(fwd.p->degree, 1);
        for (int i = 0; i < k.points; ++i) EXPECT_EQ(fwd.p->knots[i], i);
        EXPECT_LT(uv_curve_deviation(b.data(), cyl, k.curve, fwd.p, 41), 1e-3);
        // Reversed: the same polyline backwards, its ends exchanged.
        ASSERT_EQ(rev.p->npoints, k.points);
        for (int i = 0; i < k.points; ++i)
            for (int c = 0; c < 2; ++c)
                EXPECT_NEAR(rev.p->points[4 * i + c], fwd.p->points[4 * (k.points - 1 - i) + c], 1e-12);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(er[c], ef[3 + c]);
            EXPECT_EQ(er[3 + c], ef[c]);
        }
    }
}

// One span per unit of parameter whatever the length (a parabola's
// parameter is a length: 6402 spans here), up to the room of the work
// arrays; an extent beyond it is refused with the memory message.
TEST_F(EdgeUvMessages, SampledPolylineIsLimitedOnlyByItsWorkRoom)
{
    open_progress("polyline.txt", false);
    Test_block b;
    const int plane = add_plane_surface(b, O, X, Y);
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const int parabola = b.add(GCO_CONIC, make_test_conic('p', O, 0.0, 1000.0, 0.0, -3201.0, 3201.0, I));
    Uv_owner uv;
    double ends[6];
    ASSERT_EQ(edge_uv_curve_by_sampling(b.data(), plane, parabola, 1, ends, &uv.p), 0);
    const int n = 4 * 6402 + 1;
    ASSERT_EQ(uv.p->npoints, n);
    EXPECT_EQ(uv.p->knots[n - 1], n - 1);
    double lo, hi;
    ASSERT_EQ(get_pcurve_extents(uv.p, &lo, &hi), 0);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, n - 1);

    const int long_arc = add_arc_curve(b, O, X, Y, 1.0, 0.0, 1e12);
    Gco_pcurve *slot = nullptr;
    EXPECT_EQ(edge_uv_curve_by_sampling(b.data(), plane, long_arc, 1, ends, &slot), -1);
    EXPECT_EQ(slot, nullptr);
    EXPECT_NE(progress_text().find("could not allocate enough memory\n"), std::string::npos);
}

// ---- the general method on whole edges ---------------------------------------------------------------

TEST(EdgeUvGeneral, EllipseOfInclinedPlaneOnCylinder)
{
    Test_block b;
    const int cyl = add_cylinder_surface(b, 1.0);
    const double major[3] = {1 / std::sqrt(2.0), 0.0, 1 / std::sqrt(2.0)};
    const int ellipse = add_ellipse_curve(b, O, major, Y, std::sqrt(2.0), 1.0, 0.0, 2 * PI);
    Uv_owner c;
    double ends[6];
    ASSERT_EQ(make_edge_uv_curve_fixed_tol(b.data(), cyl, ellipse, 1, ends, &c.p), 0);
    EXPECT_EQ(c.p->degree, 3);
    EXPECT_LT(uv_curve_deviation(b.data(), cyl, ellipse, c.p, 21), 1e-4);
    EXPECT_NEAR(ends[0], 1.0, 1e-9);
    EXPECT_NEAR(ends[2], 1.0, 1e-9);
}

TEST(EdgeUvGeneral, CircleAtConstantHeightIsOnePeriodStraightLine)
{
    Test_block b;
    const int cyl = add_cylinder_surface(b, 2.0);
    const double centre[3] = {0.0, 0.0, 0.75};
    const int circle = add_arc_curve(b, centre, X, Y, 2.0, 0.0, 2 * PI);
    Uv_owner c;
    double ends[6];
    ASSERT_EQ(make_edge_uv_curve_fixed_tol(b.data(), cyl, circle, 1, ends, &c.p), 0);
    ASSERT_EQ(c.p->npoints, 2);
    EXPECT_EQ(c.p->degree, 1);
    double a[2], e[2];
    uv_at(c.p, 0.0, a);
    uv_at(c.p, 1.0, e);
    EXPECT_NEAR(a[0], 0.75, 1e-9);
    EXPECT_NEAR(e[0], 0.75, 1e-9);
    EXPECT_NEAR(std::fabs(e[1] - a[1]), 2 * PI, 1e-6);
}

TEST(EdgeUvGeneral, EveryEdgeMapsBackOntoItsCurve)
{
    Test_block b;
    const int cyl = add_cylinder_surface(b, 1.0);
    const int cone = add_cone_surface(b, 1.0, PI / 6);
    const int sphere = add_sphere_surface(b, 2.0);
    const int torus = add_torus_surface(b, 3.0, 1.0);
    const int patch = add_creased_psurface(b);
    const double z0[3] = {0.0, 0.0, 0.3};
    const double major[3] = {1 / std::sqrt(2.0), 0.0, 1 / std::sqrt(2.0)};
    const double tilted[3] = {std::cos(0.4), 0.0, std::sin(0.4)};
    // A circle of the cone at u = 1: radius 1 + sin(pi/6), height cos(pi/6).
    const double cone_c[3] = {0.0, 0.0, std::cos(PI / 6)};
    // Latitude 0.5 of the sphere; the outer equator of the torus.
    const double lat_c[3] = {0.0, 0.0, 2.0 * std::sin(0.5)};
    const double uv0[2] = {0.2, 0.1}, uv1[2] = {1.8, 0.9}, uv2[2] = {0.1, 0.8}, uv3[2] = {0.9, 0.2};
    const int arc = add_arc_curve(b, z0, X, Y, 1.0, 0.5, 2.5);
    const int half_ellipse = add_ellipse_curve(b, O, major, Y, std::sqrt(2.0), 1.0, -PI / 2, PI / 2);
    const int helix_like = add_ellipse_curve(b, O, tilted, Y, 1.0 / std::cos(0.4), 1.0, 0.3, 5.9);
    const int cone_circle = add_arc_curve(b, cone_c, X, Y, 1.5, 0.0, 2 * PI);
    const int latitude = add_arc_curve(b, lat_c, X, Y, 2.0 * std::cos(0.5), 1.0, 4.0);
    const int equator = add_arc_curve(b, O, X, Y, 4.0, 0.0, 2 * PI);
    const int across_crease = add_pcurve_on_creased_psurface(b, uv0, uv1, 20);
    const int one_side = add_pcurve_on_creased_psurface(b, uv2, uv3, 6);
    struct Case {
        const char *name;
        int surface, curve;
        bool pcurve;
        double limit;
    } cases[] = {
        {"arc on cylinder", cyl, arc, false, 1e-4},
        {"half ellipse across the seam", cyl, half_ellipse, false, 1e-4},
        {"inclined ellipse", cyl, helix_like, false, 1e-4},
        {"circle on cone", cone, cone_circle, false, 1e-4},
        {"latitude on sphere", sphere, latitude, false, 1e-4},
        {"equator of torus", torus, equator, false, 1e-4},
        {"pcurve across crease", patch, across_crease, true, 2e-4},
        {"pcurve on one side", patch, one_side, true, 2e-4},
    };
    // Each edge through its fixed-tolerance member and through the member
    // that takes a tolerance, asked for the same 5e-5.
    for (const Case &k : cases) {
        for (int run = 0; run < 4; ++run) {
            const int direction = run % 2 ? -1 : 1;
            const bool given = run >= 2;
            Uv_owner c;
            double ends[6];
            int r;
            if (given) r = make_edge_uv_curve(b.data(), k.surface, k.curve, direction, 5e-5, ends, &c.p);
            else if (k.pcurve) r = make_pcurve_edge_uv_curve(b.data(), k.surface, k.curve, direction, ends, &c.p);
            else r = make_edge_uv_curve_fixed_tol(b.data(), k.surface, k.curve, direction, ends, &c.p);
            ASSERT_EQ(r, 0) << k.name << " run " << run;
            EXPECT_LT(uv_curve_deviation(b.data(), k.surface, k.curve, c.p, 51), k.limit) << k.name;
            double ce[6];
            curve_ends(b.data(), k.curve, ce);
            const double *first = direction == 1 ? ce : ce + 3, *last = direction == 1 ? ce + 3 : ce;
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(ends[i], first[i], 1e-9) << k.name;
                EXPECT_NEAR(ends[3 + i], last[i], 1e-9) << k.name;
            }
            // The uv curve starts where the loop enters the edge.
            double s, e, w[2], p[3];
            ASSERT_EQ(get_pcurve_extents(c.p, &s, &e), 0);
            uv_at(c.p, s, w);
            ASSERT_EQ(eval_surface_points(b.data(), k.surface, 1, w, p), 0);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], first[i], 2e-4) << k.name;
        }
    }
}

TEST(EdgeUvGeneral, PoleEdgesGetStraightIsoLines)
{
    Test_block b;
    const int sphere = add_sphere_surface(b, 1.0);
    const int cone = add_cone_surface(b, 1.0, PI / 6);
    // A meridian from the south to the north pole at longitude 1.
    const double mer_x[3] = {std::cos(1.0), std::sin(1.0), 0.0};
    const double north[3] = {0.0, 0.0, 1.0};
    const int meridian = add_arc_curve(b, O, mer_x, north, 1.0, -PI / 2, PI / 2);
    // A generator line of the cone from its apex (u = -2) to u = 1 at v = 0.5.
    const double apex[3] = {0.0, 0.0, -2.0 * std::cos(PI / 6)};
    const double r1 = 1.0 + std::sin(PI / 6), z1 = std::cos(PI / 6);
    const int from_apex = add_string_curve(b, {apex[0], apex[1], apex[2], r1 * std::cos(0.5), r1 * std::sin(0.5), z1});
    struct Case {
        int surface, curve;
        double from[2], to[2];
    } cases[] = {
        {sphere, meridian, {-PI / 2, 1.0}, {PI / 2, 1.0}},
        {cone, from_apex, {-2.0, 0.5}, {1.0, 0.5}},
    };
    for (const Case &k : cases) {
        for (int direction : {1, -1}) {
            Uv_owner c;
            double ends[6];
            ASSERT_EQ(make_edge_uv_curve_fixed_tol(b.data(), k.surface, k.curve, direction, ends, &c.p), 0);
            ASSERT_EQ(c.p->npoints, 2);
            double a[2], e[2];
            uv_at(c.p, 0.0, a);
            uv_at(c.p, 1.0, e);
            const double *first = direction == 1 ? k.from : k.to, *last = direction == 1 ? k.to : k.from;
            EXPECT_NEAR(a[0], first[0], 1e-6);
            EXPECT_NEAR(a[1], first[1], 1e-6);
            EXPECT_NEAR(e[0], last[0], 1e-6);
            EXPECT_NEAR(e[1], last[1], 1e-6);
        }
    }
}

// ---- members --------------------------------------------------------------------------------------

TEST(EdgeUvMembers, PcurveMemberSamplesOnlyTheTrimmedPart)
{
    Test_block b;
    const int patch = add_creased_psurface(b);
    const double uv0[2] = {0.1, 0.2}, uv1[2] = {1.9, 0.7};
    const int pc = add_pcurve_on_creased_psurface(b, uv0, uv1, 9);
    Gco_pcurve *p = static_cast<Gco_pcurve *>(b.data()[pc].entity);
    p->trim = 1;
    p->extents[0] = 3.0;
    p->extents[1] = 6.0;
    Uv_owner trimmed, whole;
    double ends[6];
    ASSERT_EQ(make_pcurve_edge_uv_curve(b.data(), patch, pc, 1, ends, &trimmed.p), 0);
    ASSERT_EQ(make_edge_uv_curve_fixed_tol(b.data(), patch, pc, 1, ends, &whole.p), 0);
    double s, e;
    ASSERT_EQ(get_pcurve_extents(trimmed.p, &s, &e), 0);
    EXPECT_DOUBLE_EQ(s, 3.0);
    EXPECT_DOUBLE_EQ(e, 6.0);
    ASSERT_EQ(get_pcurve_extents(whole.p, &s, &e), 0);
    EXPECT_DOUBLE_EQ(s, 0.0);
    EXPECT_DOUBLE_EQ(e, 9.0);
}

TEST(EdgeUvMembers, GivenToleranceSetsTheFit)
{
    // The same inclined ellipse fitted at 1e-2 needs fewer control points
    // than at the fixed 5e-5, and still stays within its tolerance.
    Test_block b;
    const int cyl = add_cylinder_surface(b, 1.0);
    const double major[3] = {std::cos(0.6), 0.0, std::sin(0.6)};
    const int ellipse = add_ellipse_curve(b, O, major, Y, 1.0 / std::cos(0.6), 1.0, 0.2, 5.0);
    Uv_owner fine, coarse;
    double ends[6];
    ASSERT_EQ(make_edge_uv_curve_fixed_tol(b.data(), cyl, ellipse, 1, ends, &fine.p), 0);
    ASSERT_EQ(make_edge_uv_curve(b.data(), cyl, ellipse, 1, 1e-2, ends, &coarse.p), 0);
    EXPECT_LT(coarse.p->npoints, fine.p->npoints);
    EXPECT_LT(uv_curve_deviation(b.data(), cyl, ellipse, coarse.p, 41), 1e-2);
    EXPECT_LT(uv_curve_deviation(b.data(), cyl, ellipse, fine.p, 41), 1e-4);
}

TEST(EdgeUvMembers, GivenToleranceIsCappedForArcs)
{
    // An arc of radius 1 asked at 0.5 is fitted at 0.1: the uv curve still
    // follows the arc far closer than the requested tolerance.
    Test_block b;
    const int cone = add_cone_surface(b, 1.0, PI / 6);
    const double c[3] = {0.0, 0.0, std::cos(PI / 6)};
    const int arc = add_arc_curve(b, c, X, Y, 1.5, 0.2, 3.0);
    Uv_owner uv;
    double ends[6];
    ASSERT_EQ(make_edge_uv_curve(b.data(), cone, arc, 1, 0.5, ends, &uv.p), 0);
    EXPECT_LT(uv_curve_deviation(b.data(), cone, arc, uv.p, 31), 0.1);
}

// ---- bad input ---------------------------------------------------------------------------------------

TEST(EdgeUvBadInput, IdsThatNameNoSurfaceOrCurveLeaveTheSlot)
{
    Test_block b;
    const int cyl = add_cylinder_surface(b, 1.0);
    const int arc = add_arc_curve(b, O, X, Y, 1.0, 0.0, 1.0);
    const int vacant = b.add_slot();
    Gco_pcurve *keep = reinterpret_cast<Gco_pcurve *>(0x10);
    struct Case {
        int surface, curve;
    } cases[] = {{arc, arc}, {cyl, cyl}, {-1, arc}, {cyl, -3}, {vacant, arc}, {cyl, vacant}};
    for (const Case &k : cases) {
        double ends[6] = {};
        Gco_pcurve *slot = keep;
        EXPECT_EQ(make_edge_uv_curve_fixed_tol(b.data(), k.surface, k.curve, 1, ends, &slot), -1);
        EXPECT_EQ(make_pcurve_edge_uv_curve(b.data(), k.surface, k.curve, 1, ends, &slot), -1);
        EXPECT_EQ(make_edge_uv_curve(b.data(), k.surface, k.curve, 1, 0.01, ends, &slot), -1);
        EXPECT_EQ(edge_uv_curve_by_sampling(b.data(), k.surface, k.curve, 1, ends, &slot), -1);
        EXPECT_EQ(make_edge_uv_curve_at_poles(b.data(), k.surface, k.curve, 1, 0.001, 0.01, ends, &slot), -1);
        EXPECT_EQ(slot, keep);
    }
}

TEST(EdgeUvBadInput, NonFiniteOrHugeCurvesEndWithFailure)
{
    Test_block b;
    const int cyl = add_cylinder_surface(b, 1.0);
    const int nan_arc = add_arc_curve(b, O, X, Y, 1.0, 0.0, 1.0);
    static_cast<Gco_conic *>(b.data()[nan_arc].entity)->end_angle = std::nan("");
    const int long_arc = add_arc_curve(b, O, X, Y, 1.0, 0.0, 1e12);
    Gco_pcurve *keep = reinterpret_cast<Gco_pcurve *>(0x10);
    double ends[6];
    Gco_pcurve *slot = keep;
    EXPECT_EQ(make_edge_uv_curve_fixed_tol(b.data(), cyl, nan_arc, 1, ends, &slot), -1);
    EXPECT_EQ(edge_uv_curve_by_sampling(b.data(), cyl, nan_arc, 1, ends, &slot), -1);
    // One span per radian would be 1e12 spans: refused, not attempted.
    EXPECT_EQ(edge_uv_curve_by_sampling(b.data(), cyl, long_arc, 1, ends, &slot), -1);
    EXPECT_EQ(slot, keep);
}

// ---- projection of point lists -----------------------------------------------------------------

TEST(EdgeUvProjection, MiddleOutMarchKeepsFeetOnTheSurfaceInListOrder)
{
    Test_block b;
    const int cyl = add_cylinder_surface(b, 1.0);
    // Points around the seam at v = 0, a little off the surface.
    std::vector<double> pts;
    for (int i = 0; i < 9; ++i) {
        const double a = -0.8 + 0.2 * i;
        pts.insert(pts.end(), {1.1 * std::cos(a), 1.1 * std::sin(a), 0.1 * i});
    }
    const std::vector<double> before = pts;
    std::vector<double> surf(9 * 9), uv(2 * 9);
    ASSERT_EQ(project_points_to_surface_uv(pts.data(), 9, b.data(), cyl, 1e-8, surf.data(), uv.data()), 0);
    EXPECT_EQ(pts, before);
    for (int i = 0; i < 9; ++i) {
        const double a = -0.8 + 0.2 * i;
        EXPECT_NEAR(surf[9 * i], std::cos(a), 1e-9) << i;
        EXPECT_NEAR(surf[9 * i + 1], std::sin(a), 1e-9) << i;
        EXPECT_NEAR(uv[2 * i], 0.1 * i, 1e-9) << i;
        // The angle stays on one side of the seam: one period for all.
        EXPECT_NEAR(std::remainder(uv[2 * i + 1] - a, 2 * PI), 0.0, 1e-9) << i;
    }
    // Points along the seam line itself: every foot on the same side of it.
    std::vector<double> seam;
    for (int i = 0; i < 9; ++i) seam.insert(seam.end(), {1.1, 0.0, 0.1 * i});
    ASSERT_EQ(project_points_to_surface_uv(seam.data(), 9, b.data(), cyl, 1e-8, surf.data(), uv.data()), 0);
    EXPECT_NEAR(std::remainder(uv[1], 2 * PI), 0.0, 1e-9);
    for (int i = 1; i < 9; ++i) {
        EXPECT_NEAR(uv[2 * i], 0.1 * i, 1e-9) << i;
        EXPECT_EQ(uv[2 * i + 1], uv[1]) << i;
    }
}

namespace {

// Points of the creased patch S(u, v) = (u, v, h(u) + k(v)) at the given uv.
std::vector<double> creased_patch_points(const std::vector<double> &uv)
{
    std::vector<double> p;
    for (size_t i = 0; i + 1 < uv.size(); i += 2)
        p.insert(p.end(), {uv[i], uv[i + 1], creased_psurface_height(uv[i], uv[i + 1])});
    return p;
}

// A thin fold: degree 1 in u along y (0 .. 10), a cubic hairpin in v in the
// xz plane: the lower sheet for v below 0.5 runs out along x to the tip at
// x = 1.5, the upper sheet comes back 0.1 above it, its normal the other
// way.
int add_folded_psurface(Test_block &b)
{
    const double xz[4][2] = {{0, 0}, {2, 0}, {2, 0.1}, {0, 0.1}};
    std::vector<double> net;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 2; ++i) net.insert(net.end(), {xz[j][0], 10.0 * i, xz[j][1], 1.0});
    const double uknots[2] = {0, 1}, vknots[6] = {0, 0, 0, 1, 1, 1};
    return b.add(GCO_PSURFACE, create_psurface(GCO_CREATE_PSURFACE_N, 1, 3, 2, 4, net.data(), 0.0, uknots, vknots, O));
}

// Folded surface points 0.002 above the upper sheet, at the given uv.
std::vector<double> above_fold(Test_block &b, int surface, const std::vector<double> &uv)
{
    std::vector<double> p(3 * (uv.size() / 2));
    EXPECT_EQ(eval_surface_points(b.data(), surface, static_cast<int>(uv.size() / 2), uv.data(), p.data()), 0);
    for (size_t i = 2; i < p.size(); i += 3) p[i] += 0.002;
    return p;
}

}  // namespace

TEST(EdgeUvProjection, OpenPatchMarchesFromTheEndThatMoves)
{
    // The march on an open NURBS patch starts at the first point, or at the
    // last when the first two coincide, wherever that end inverts directly
    // (a corner of the patch); otherwise the list is left to the
    // middle-out march.
    Test_block b;
    const int patch = add_creased_psurface(b);
    const struct Case {
        std::vector<double> uv;
        int open_patch;
    } cases[] = {
        {{0.0, 0.0, 0.5, 0.3, 0.9, 0.4, 1.4, 0.6, 1.8, 0.9}, 0},
        {{0.2, 0.1, 0.2, 0.1, 0.9, 0.4, 1.4, 0.6, 2.0, 1.0}, 0},
        {{0.0, 0.0, 0.0, 0.0, 0.9, 0.4, 2.0, 1.0, 2.0, 1.0}, -1},
        {{0.2, 0.1, 0.5, 0.3, 0.9, 0.4, 1.4, 0.6, 1.8, 0.9}, -1},
    };
    for (const Case &c : cases) {
        std::vector<double> pts = creased_patch_points(c.uv);
        const std::vector<double> before = pts;
        const int n = static_cast<int>(pts.size() / 3);
        std::vector<double> surf(9 * n), uv(2 * n);
        EXPECT_EQ(project_points_on_open_nurbs_patch(pts.data(), n, b.data(), patch, 1e-8, surf.data(), uv.data()),
                  c.open_patch);
        EXPECT_EQ(pts, before);
        ASSERT_EQ(project_points_to_surface_uv(pts.data(), n, b.data(), patch, 1e-8, surf.data(), uv.data()), 0);
        EXPECT_EQ(pts, before);
        for (int i = 0; i < 2 * n; ++i) EXPECT_NEAR(uv[i], c.uv[i], 1e-6) << c.open_patch << " " << i;
    }
}

TEST(EdgeUvProjection, FootOnTheFarSideOfAFoldIsSearchedAgain)
{
    Test_block b;
    const int fold = add_folded_psurface(b);
    // The trap: from a start on the lower sheet the projection of a point
    // above the upper sheet stays on the lower one.
    std::vector<double> pts = above_fold(b, fold, {0.1, 0.75, 0.2, 0.64, 0.4, 0.64});
    double frame[9], trap[2] = {0.39, 0.43};
    ASSERT_EQ(project_point_to_surface(&pts[6], b.data(), fold, 1e-8, 1, 1, frame, trap), 0);
    ASSERT_LT(trap[1], 0.5);

    // The march: its start for the third point is extrapolated onto the
    // lower sheet (the second point's step runs on down in v), the foot's
    // normal flips against the second point's, and the fresh search finds
    // the nearer foot above.
    std::vector<double> surf(27), uv(6);
    ASSERT_EQ(march_points_onto_surface_uv(pts.data(), 3, b.data(), fold, 1e-8, surf.data(), uv.data()), 0);
    const double expect[6] = {0.1, 0.75, 0.2, 0.64, 0.4, 0.64};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(uv[i], expect[i], 1e-3) << i;

    // A march from a given start on the lower sheet: the first foot's normal
    // points against the reference, and the nearer foot above replaces it.
    std::vector<double> far = above_fold(b, fold, {0.1, 0.8, 0.3, 0.8});
    double start_uv[4] = {0.1, 0.2, 0.0, 0.0};
    const double up[3] = {0.0, 0.0, 1.0};
    ASSERT_EQ(march_points_from_start_uv(far.data(), 2, b.data(), fold, 1e-8, up, surf.data(), start_uv), 0);
    EXPECT_NEAR(start_uv[1], 0.8, 1e-3);
    EXPECT_NEAR(start_uv[3], 0.8, 1e-3);
}

TEST(EdgeUvProjection, FailedMarchLeavesThePointListInItsOrder)
{
    // The first half cannot be projected: its march fails after the list
    // was reversed for it, and the caller still gets the list as it was.
    Test_block b;
    const int patch = add_creased_psurface(b);
    std::vector<double> pts = {-50, 0.5, 0.3, -50, 0.5, 0.3, 0.5, 0.5, 0.4, 0.7, 0.5, 0.4, 0.9, 0.5, 0.4, 0.9, 0.5, 0.4};
    const std::vector<double> before = pts;
    std::vector<double> surf(9 * 6), uv(2 * 6);
    EXPECT_EQ(project_points_to_surface_uv(pts.data(), 6, b.data(), patch, 1e-6, surf.data(), uv.data()), -1);
    EXPECT_EQ(pts, before);
}

// ---- passes exhausted ---------------------------------------------------------------------------------

TEST_F(EdgeUvMessages, ExhaustedPassesDumpOrForceByMember)
{
    // A parabola in the plane y = 0 through the cylinder's axis twice: its
    // uv image jumps by pi at both crossings and no cubic can follow it.
    open_progress("exhausted.txt", false);
    Forcing_guard guard;
    Test_block b;
    const int cyl = add_cylinder_surface(b, 1.0);
    const int parabola = add_pcurve_curve(b, 2, {0.75, 0, -1, -1.25, 0, 0, 0.75, 0, 1}, {0, 0, 1, 1});
    Scoped_env env("DEBUG_FIX_SOLID", "ON");
    Dump_switch_read_afresh fresh;
    Gco_pcurve *keep = reinterpret_cast<Gco_pcurve *>(0x10), *slot = keep;
    double ends[6];
    EXPECT_EQ(make_edge_uv_curve_fixed_tol(b.data(), cyl, parabola, 1, ends, &slot), -1);
    EXPECT_EQ(slot, keep);
    std::string text = progress_text();
    EXPECT_NE(text.find("Curve and surface normal points relative to surface origin"), std::string::npos);
    EXPECT_EQ(text.find("dist to curve"), std::string::npos);
    EXPECT_EQ(translator_options.edge_fit_forcing, 0);
    EXPECT_EQ(translator_options.make_face_force, 0);

    Uv_owner forced;
    EXPECT_EQ(make_pcurve_edge_uv_curve(b.data(), cyl, parabola, 1, ends, &forced.p), 0);
    ASSERT_NE(forced.p, nullptr);
    EXPECT_EQ(forced.p->degree, 3);
    text = progress_text();
    EXPECT_NE(text.find("dist to curve "), std::string::npos);
    EXPECT_NE(text.find("      at "), std::string::npos);
    EXPECT_EQ(translator_options.edge_fit_forcing, 0);
    EXPECT_EQ(translator_options.make_face_force, 0);
}

// ---- knot-line crossings ------------------------------------------------------------------------------

namespace {

// The creased patch, a pcurve of parameters 0 .. 8 across its crease u = 1
// at t = 4, and the patch's knot lines.
struct Crease_crossing {
    Test_block b;
    int patch = 0, pc = 0;
    Surface_knot_lines lines{};
    Crease_crossing()
    {
        patch = add_creased_psurface(b);
        const double uv0[2] = {0.2, 0.3}, uv1[2] = {1.8, 0.6};
        pc = add_pcurve_on_creased_psurface(b, uv0, uv1, 8);
        collect_surface_c0_knot_lines(b.data(), patch, &lines);
    }
    ~Crease_crossing() { free_surface_knot_lines(&lines); }
};

}  // namespace

TEST(EdgeUvRefine, CrossingOfTheCreaseIsFoundOnTheKnotLine)
{
    Crease_crossing x;
    Test_block &b = x.b;
    const int patch = x.patch, pc = x.pc;
    Surface_knot_lines &lines = x.lines;
    // Samples at t = 3 and t = 5 lie either side of u = 1 (t = 4 on the path).
    const double t12[2] = {3.0, 5.0};
    double pts[12], uv12[4], frame[9];
    ASSERT_EQ(eval_curve_points(b.data(), pc, 2, t12, 0, pts), 0);
    for (int k = 0; k < 2; ++k) {
        uv12[2 * k] = uv12[2 * k + 1] = 0.5;
        ASSERT_EQ(project_point_to_surface(pts + 3 * k, b.data(), patch, 1e-9, 0, 1, frame, uv12 + 2 * k), 0);
    }
    double t, uv[2];
    ASSERT_EQ(find_edge_knot_line_crossing(b.data(), patch, pc, uv12, t12, &lines, &t, uv), 1);
    EXPECT_NEAR(uv[0], 1.0, 1e-6);
    EXPECT_NEAR(t, 4.0, 1e-3);
    // Both samples on one side: no crossing.
    const double same_side[4] = {uv12[0], uv12[1], 0.9, uv12[3]};
    EXPECT_EQ(find_edge_knot_line_crossing(b.data(), patch, pc, same_side, t12, &lines, &t, uv), 0);

    // The path's uv at t: u = 0.2 + 0.2 t, v bowed (the fixture's pcurve).
    auto path_uv = [](double t, double *w) {
        const double f = t / 8.0;
        w[0] = 0.2 + 0.2 * t;
        w[1] = 0.3 + 0.3 * f + 0.1 * std::sin(PI * f);
    };
    // A sample lying on the line within its tolerance (1e-7 here), just below
    // or just above it, does not cross it.
    for (double off : {-5e-8, 5e-8}) {
        const double on_line[2] = {(0.8 + off) / 0.2, 6.5};
        double w[4];
        path_uv(on_line[0], w);
        path_uv(on_line[1], w + 2);
        EXPECT_EQ(find_edge_knot_line_crossing(b.data(), patch, pc, w, on_line, &lines, &t, uv), 0) << off;
    }
    // With a second line at u = 1.5, an interval that leaves the first line
    // from just below it crosses the second.
    double two_lines[4] = {0.0, 1.0, 1.5, 2.0};
    Surface_knot_lines more = lines;
    more.nu = 3;
    more.uknots = two_lines;
    const double leaving[2] = {(0.8 - 5e-8) / 0.2, 7.5};
    double w[4];
    path_uv(leaving[0], w);
    path_uv(leaving[1], w + 2);
    ASSERT_EQ(find_edge_knot_line_crossing(b.data(), patch, pc, w, leaving, &more, &t, uv), 1);
    EXPECT_NEAR(uv[0], 1.5, 1e-6);
    EXPECT_NEAR(t, 6.5, 1e-3);
}

TEST(EdgeUvRefine, FailedSpansAreSplitIntoQuartersOrHalved)
{
    // A pcurve across the crease of the patch at t = 4; breakpoints 0, 6, 8
    // (two spans of four samples), the first span failed.
    Crease_crossing x;
    Test_block &b = x.b;
    const int patch = x.patch, pc = x.pc;
    const Surface_knot_lines &lines = x.lines;
    const int flags[2] = {-1, 0};
    const struct Case {
        int attempt, factor;
        std::vector<double> breaks, params;
    } cases[] = {
        // Early attempts with room: every interval of the span is a span.
        {0, 4, {0, 1.5, 3, 4.5, 6, 8},
         {0, 0.375, 0.75, 1.125, 1.5, 1.875, 2.25, 2.625, 3, 3.375, 3.75, 4.125, 4.5, 4.875, 5.25, 5.625, 6, 6.5, 7,
          7.5, 8}},
        // Halved: one new sample per interval, at its middle, or on the
        // knot line the interval crosses.
        {3, 4, {0, 3, 6, 8}, {0, 0.75, 1.5, 2.25, 3, 4, 4.5, 5.25, 6, 6.5, 7, 7.5, 8}},
        {0, 1, {0, 3, 6, 8}, {0, 0.75, 1.5, 2.25, 3, 4, 4.5, 5.25, 6, 6.5, 7, 7.5, 8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attempt * 10 + c.factor);
        const int room = 32;
        std::vector<double> breaks(room), t(room), curve(6 * room), surf(9 * room), uv(2 * room);
        std::vector<double> wb(room), wt(room), wc(6 * room), ws(9 * room), wuv(2 * room);
        const double first[3] = {0, 6, 8};
        std::copy(first, first + 3, breaks.begin());
        for (int i = 0; i < 9; ++i) t[i] = i < 4 ? 1.5 * i : 6.0 + 0.5 * (i - 4);
        t[4] = 6.0;
        ASSERT_EQ(eval_curve_derivs(b.data(), pc, 9, t.data(), 0, curve.data()), 0);
        for (int i = 0; i < 9; ++i) {
            uv[2 * i] = uv[2 * i + 1] = 0.5;
            ASSERT_EQ(project_point_to_surface(&curve[6 * i], b.data(), patch, 1e-9, 0, 1, &surf[9 * i], &uv[2 * i]),
                      0);
        }
        const std::vector<double> kept(surf.begin() + 9 * 4, surf.begin() + 9 * 9);
        int nb = 3;
        ASSERT_EQ(refine_edge_uv_samples(b.data(), patch, pc, c.attempt, c.factor, &nb, 4, flags, breaks.data(),
                                         t.data(), curve.data(), surf.data(), uv.data(), &lines, wb.data(), wt.data(),
                                         wc.data(), ws.data(), wuv.data()),
                  0);
        ASSERT_EQ(nb, static_cast<int>(c.breaks.size()));
        for (int i = 0; i < nb; ++i) EXPECT_DOUBLE_EQ(breaks[i], c.breaks[i]) << i;
        const int n = 4 * (nb - 1) + 1;
        ASSERT_EQ(n, static_cast<int>(c.params.size()));
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(t[i], c.params[i], 1e-3) << i;
            // Every sample is a point of the edge with its foot on the patch.
            double p[6];
            ASSERT_EQ(eval_curve_derivs(b.data(), pc, 1, &t[i], 0, p), 0);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(curve[6 * i + k], p[k], 1e-9) << i;
            EXPECT_NEAR(surf[9 * i], uv[2 * i], 1e-6) << i;
            EXPECT_NEAR(surf[9 * i + 1], uv[2 * i + 1], 1e-6) << i;
        }
        // The crossing sample lies on the knot line; the unflagged span's
        // samples come back as they were.
        if (c.breaks.size() == 4) {
            EXPECT_NEAR(uv[2 * 5], 1.0, 1e-6);
        }
        for (size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(surf[9 * (n - 5) + k], kept[k]) << k;
    }
}

// ---- conditioning --------------------------------------------------------------------------------------

TEST(EdgeUvConditioning, TangentsFromDerivativesAndVanishingSv)
{
    // Three samples on the unit square patch S = (u, v, 0); C' = (2, 3, 0).
    std::vector<double> curve, surf;
    const std::vector<double> uv = {0.1, 0.2, 0.3, 0.5, 0.5, 0.8}, t = {0.0, 0.1, 0.2};
    for (int i = 0; i < 3; ++i) {
        curve.insert(curve.end(), {uv[2 * i], uv[2 * i + 1], 0, 2, 3, 0});
        surf.insert(surf.end(), {uv[2 * i], uv[2 * i + 1], 0, 1, 0, 0, 0, 1, 0});
    }
    const double domain[4] = {0, 0, 1, 1};
    std::vector<double> T(6);
    ASSERT_EQ(compute_edge_uv_tangents(curve.data(), surf.data(), uv.data(), t.data(), 3, 0, 0, domain, T.data()), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(T[2 * i], 2.0, 1e-12);
        EXPECT_NEAR(T[2 * i + 1], 3.0, 1e-12);
    }
    // Sv vanishing at the first sample: a tangent along u, |C'| / |Su|.
    std::vector<double> s0 = surf;
    s0[6] = s0[7] = s0[8] = 0.0;
    ASSERT_EQ(compute_edge_uv_tangents(curve.data(), s0.data(), uv.data(), t.data(), 3, 0, 0, domain, T.data()), 0);
    EXPECT_NEAR(T[0], std::sqrt(13.0), 1e-12);
    EXPECT_EQ(T[1], 0.0);
    // ... and in the middle of the edge: no tangent.
    std::vector<double> s1 = surf;
    s1[9 + 6] = s1[9 + 7] = s1[9 + 8] = 0.0;
    EXPECT_EQ(compute_edge_uv_tangents(curve.data(), s1.data(), uv.data(), t.data(), 3, 0, 0, domain, T.data()), -1);
}

TEST(EdgeUvConditioning, PoleEndExtrapolatedAndClampedIntoTheDomain)
{
    // u code 1: the first sample sits on the pole u = 0 where v is
    // undefined; fewer than ten samples, so v is extrapolated from the next
    // three (3 v1 - 3 v2 + v3) and clamped to vmax, its neighbour being inside.
    const double domain[4] = {0, 0, 1, 1};
    std::vector<double> uv = {0.0, 0.2, 0.1, 0.9, 0.2, 0.6, 0.3, 0.2, 0.4, 0.1};
    std::vector<double> T(10, 1.0);
    fix_degenerate_uv_ends(uv.data(), T.data(), 5, 1e-5, 1, 0, domain);
    EXPECT_EQ(uv[1], 1.0);  // 3 (0.9) - 3 (0.6) + 0.2 = 1.1 -> 1
    EXPECT_EQ(uv[0], 0.0);
    EXPECT_EQ(uv[9], 0.1);  // the other end is on no pole
    uv = {0.0, 0.2, 0.1, 0.5, 0.2, 0.45, 0.3, 0.42, 0.4, 0.1};
    fix_degenerate_uv_ends(uv.data(), T.data(), 5, 1e-5, 1, 0, domain);
    EXPECT_NEAR(uv[1], 3 * 0.5 - 3 * 0.45 + 0.42, 1e-12);
}

TEST(EdgeUvConditioning, SamplesAlongADomainSideAreSnappedOntoIt)
{
    // An edge running in v along u = 0 with samples up to 1e-7 off it;
    // |Su| = 1, so the parameter tolerance is the 3D tolerance 1e-6.
    const double domain[4] = {0, 0, 1, 1};
    std::vector<double> uv = {3e-7, 0.0, -2e-7, 0.25, 5e-7, 0.5, 1e-7, 0.75, 2e-7, 1.0 - 4e-7};
    std::vector<double> surf;
    for (int i = 0; i < 5; ++i) surf.insert(surf.end(), {0, 0, 0, 1, 0, 0, 0, 1, 0});
    snap_uv_ends_to_domain(uv.data(), surf.data(), 5, 1e-6, domain);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(uv[2 * i], 0.0) << i;
    EXPECT_EQ(uv[9], 1.0);
    EXPECT_EQ(uv[3], 0.25);
}
