// Surface evaluation of every type: hand values of the analytic surfaces,
// psurface corners, closure and basis failures, the generated surfaces'
// parameterisations, and the derivatives of every type against central
// differences of its points through the dispatchers.
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/surface_eval.h"
#include "tests/support/surface_builders.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Evaluates points and first derivatives of every surface type used here and compares them with
// hand values, with reference curves and with central differences of the points. A derivative call
// fills nine doubles for each (u, v) pair, the point, d/du and d/dv, while a point call fills
// three. Analytic surfaces are plain structs reached through Surface_record, psurfaces are held by
// a smart pointer, and a fixture builds the three generated surfaces anew for each test. Failures
// are checked by their return value and, where a progress file is open, by the text written to it.
// The helper compares only as many components as the expected vector has.
void expect_surface_vec(const double *actual, const std::vector<double> &expected, double tol, const std::string &what)
{
    for (size_t c = 0; c < expected.size(); ++c) EXPECT_NEAR(actual[c], expected[c], tol) << what << " [" << c << "]";
}

TEST(AnalyticSurfaces, PointsAndDerivativesAtHandValues)
{
    // The last two vectors are the direction of v = 0 and the axis. At u = 3, v = pi / 2 the point
    // is the centre (1, 2, 3) plus 2 along y plus 3 along z, which is (1, 4, 6), and d/dv is 2
    // along -x.
    Gco_cylinder cylinder{GCO_CYLINDER, 2.0, {1, 2, 3}, {1, 0, 0}, {0, 0, 1}};
    // At (0, 0) the distance from the axis is 5 + 1 = 6. That gives x = -1 + 6 = 5 and a d/dv of
    // length 6.
    Gco_torus torus{GCO_TORUS, 5.0, 1.0, {-1, 0, 4}, {1, 0, 0}, {0, 0, 1}};
    // At the pole the circle of latitude has shrunk to nothing, so d/dv is zero, while d/du still
    // depends on v.
    Gco_cylinder sphere{GCO_SPHERE, 1.0, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    // With angle 0 the radius does not change along u, so the expected row is that of the cylinder
    // with the same frame.
    Gco_cone flat_cone{GCO_CONE, 2.0, 0.0, {1, 2, 3}, {1, 0, 0}, {0, 0, 1}};
    // u is measured along the slant: at u = sqrt(2) and 45 degrees the radius is 1 + sqrt(2)
    // sin(pi / 4) = 2 and the height sqrt(2) cos(pi / 4) = 1.
    Gco_cone cone{GCO_CONE, 1.0, PI / 4, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    // The second axis has length 2 and is used unscaled: v = 3 gives y = 1 + 3 * 2 = 7, and d/dv
    // is (0, 2, 0).
    Gco_plane plane{GCO_PLANE, 0, 0, 1, 0, {1, 1, 1}, {1, 0, 0}, {0, 2, 0}};
    struct Case {
        const char *name;
        Surface_record record;
        double u, v;
        std::vector<double> expected;  // point, d/du, d/dv
    } cases[] = {
        {"cylinder", {GCO_CYLINDER, &cylinder}, 3, PI / 2, {1, 4, 6, 0, 0, 1, -2, 0, 0}},
        {"torus", {GCO_TORUS, &torus}, 0, 0, {5, 0, 4, 0, 0, 1, 0, 6, 0}},
        {"sphere pole", {GCO_SPHERE, &sphere}, PI / 2, 1.3, {0, 0, 1, -std::cos(1.3), -std::sin(1.3), 0, 0, 0, 0}},
        {"cone of angle 0", {GCO_CONE, &flat_cone}, 3, PI / 2, {1, 4, 6, 0, 0, 1, -2, 0, 0}},
        {"cone", {GCO_CONE, &cone}, std::sqrt(2.0), 0, {2, 0, 1, std::sqrt(0.5), 0, std::sqrt(0.5), 0, 2, 0}},
        {"plane", {GCO_PLANE, &plane}, 2, 3, {3, 7, 1, 1, 0, 0, 0, 2, 0}},
    };
    for (Case &c : cases) {
        const double uv[2] = {c.u, c.v};
        double derivs[9], points[3];
        ASSERT_EQ(eval_surface_derivs(&c.record.data, 0, 1, uv, derivs), 0) << c.name;
        ASSERT_EQ(eval_surface_points(&c.record.data, 0, 1, uv, points), 0) << c.name;
        expect_surface_vec(derivs, c.expected, 1e-12, c.name);
        // The point evaluator is a separate call and has to give the same first three values as
        // the derivatives.
        expect_surface_vec(points, {c.expected[0], c.expected[1], c.expected[2]}, 1e-12, c.name);
    }
}

TEST(AnalyticSurfaces, DegenerateFrameFailsWithoutOutput)
{
    // The reference direction runs along the axis, so no second direction can be built from the
    // two.
    Gco_cylinder parallel{GCO_CYLINDER, 1.0, {0, 0, 0}, {0, 0, 2}, {0, 0, 1}};
    // Here the directions are perpendicular, but the reference vector is only 1e-7 long, too short
    // to give a direction.
    Gco_torus tiny{GCO_TORUS, 1.0, 0.1, {0, 0, 0}, {1e-7, 0, 0}, {0, 0, 1}};
    const double uv[2] = {0.5, 0.5};
    double out[9] = {42, 42, 42, 42, 42, 42, 42, 42, 42};
    EXPECT_EQ(eval_cylinder_derivs(&parallel, 1, uv, out), -1);
    EXPECT_EQ(eval_torus_points(&tiny, 1, uv, out), -1);
    // Both calls share the buffer, so one check at the end shows that neither wrote a partial
    // result before it failed.
    for (double x : out) EXPECT_EQ(x, 42);
}

TEST(SurfaceDispatch, OtherTypesAndEmptyCallsAreRefusedOrTrivial)
{
    Gco_point point{GCO_POINT, 1, 2, 3};
    Surface_record record(GCO_POINT, &point);
    const double uv[2] = {0, 0};
    double out[9];
    EXPECT_EQ(eval_surface_points(&record.data, 0, 1, uv, out), -1);
    EXPECT_EQ(eval_surface_derivs(&record.data, 0, 1, uv, out), -1);
    Gco_plane plane{GCO_PLANE, 0, 0, 1, 0, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    Surface_record plane_record(GCO_PLANE, &plane);
    // With a count of zero nothing is read or written, so null arrays are accepted and the call
    // succeeds.
    EXPECT_EQ(eval_surface_points(&plane_record.data, 0, 0, nullptr, nullptr), 0);
    // The type still says plane, so this refusal comes from the missing entity and not from the
    // dispatch on the type.
    plane_record.data.entity = nullptr;
    EXPECT_EQ(eval_surface_points(&plane_record.data, 0, 1, uv, out), -1);
}

// ---- psurfaces --------------------------------------------------------------------------------

struct Psurface_deleter {
    // free_psurface takes the address of a pointer. It gets that of the by-value parameter, which
    // is enough because the smart pointer drops its own copy anyway.
    void operator()(Gco_psurface *p) const { free_psurface(&p); }
};
using Psurface_ptr = std::unique_ptr<Gco_psurface, Psurface_deleter>;

// A wavy net of ncols x nrows poles with weights w(i, j).
std::vector<double> wavy_net(int ncols, int nrows, bool weighted)
{
    std::vector<double> net;
    // The column index runs fastest, so pole (i, j) starts at 4 * (j * ncols + i). The corner
    // indices in the tests rely on this order.
    for (int j = 0; j < nrows; ++j)
        for (int i = 0; i < ncols; ++i) {
            net.push_back(i + 0.1 * j);
            net.push_back(j + 0.2 * std::sin(i));
            net.push_back(std::cos(0.7 * i) * std::sin(0.5 * j));
            // The weights cycle through 1.0, 1.3 and 1.6 along the diagonals, so neighbouring
            // poles differ in both directions.
            net.push_back(weighted ? 1.0 + 0.3 * ((i + j) % 3) : 1.0);
        }
    return net;
}

TEST(PsurfaceEval, BezierCornersAreTheCornerPolesPlusTheOrigin)
{
    const std::vector<double> net = wavy_net(4, 4, false);
    Psurface_ptr ps(create_psurface(GCO_CREATE_PSURFACE_Z, 3, 3, 4, 4, net.data()));
    ASSERT_TRUE(ps);
    // The origin is set after creation and stays out of the net; the evaluator adds it to each
    // point.
    ps->origin[0] = 10;
    ps->origin[1] = 20;
    ps->origin[2] = 30;
    const double uv[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    // Pole numbers of the corners in the order of the pairs above: (0, 0), (3, 0), (0, 3) and (3,
    // 3) in a net of four columns, the last one being 3 * 4 + 3 = 15.
    const int corner[4] = {0, 3, 12, 15};
    double out[12];
    ASSERT_EQ(eval_psurface_points(ps.get(), 4, uv, out), 0);
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[3 * k + c], net[4 * corner[k] + c] + ps->origin[c], 1e-13);
}

TEST(PsurfaceEval, UnitWeightsGiveThePolynomialSurface)
{
    const std::vector<double> net = wavy_net(5, 4, false);
    // A direction has poles + degree - 1 knots: 5 + 3 - 1 = 7 in u and 4 + 2 - 1 = 5 in v. The end
    // knots are repeated degree times.
    const double uk[7] = {0, 0, 0, 0.4, 1, 1, 1}, vk[5] = {0, 0, 1, 2, 2}, origin[3] = {1, 2, 3};
    Psurface_ptr rational(create_psurface(GCO_CREATE_PSURFACE_N, 3, 2, 5, 4, net.data(), 0, uk, vk, origin, 0, 0, 1));
    // Only the last argument differs from the call before. Both surfaces read four values per
    // pole, and since the weights are all 1 the rational and the plain path must agree.
    Psurface_ptr plain(create_psurface(GCO_CREATE_PSURFACE_N, 3, 2, 5, 4, net.data(), 0, uk, vk, origin, 0, 0, 0));
    ASSERT_TRUE(rational && plain);
    // The second pair lies on the inner knots of both directions, u = 0.4 and v = 1.0.
    const double uv[6] = {0.1, 0.3, 0.4, 1.0, 0.77, 1.9};
    double a[27], b[27];
    ASSERT_EQ(eval_psurface_derivs(rational.get(), 3, uv, a), 0);
    ASSERT_EQ(eval_psurface_derivs(plain.get(), 3, uv, b), 0);
    for (int i = 0; i < 27; ++i) EXPECT_NEAR(a[i], b[i], 1e-12) << i;
}

TEST(PsurfaceEval, ClosedDirectionWrapsAndOpenOneExtends)
{
    const std::vector<double> net = wavy_net(7, 4, false);
    Psurface_ptr ps(create_psurface(GCO_CREATE_PSURFACE_S, 3, 3, 7, 4, net.data()));  // U range 0 .. 4
    ASSERT_TRUE(ps);
    // Seven poles of degree 3 make four spans, so the period is 4 and u = 5 wraps to 5 - 4 = 1,
    // the u of the second pair.
    const double uv[4] = {5, 0.5, 1, 0.5};
    double open[6], closed[6];
    ASSERT_EQ(eval_psurface_points(ps.get(), 2, uv, open), 0);
    // Wrapping follows this flag alone: the net is the same open one as before.
    ps->uclosed = 1;
    ASSERT_EQ(eval_psurface_points(ps.get(), 2, uv, closed), 0);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(closed[c], closed[3 + c], 1e-12);
        // Inside the range the flag must not change the point.
        EXPECT_NEAR(open[3 + c], closed[3 + c], 1e-12);
    }
    EXPECT_GT(std::fabs(open[0] - open[3]), 0.5);  // extended past the end, not wrapped
}

class PsurfaceFailure : public Progress_fixture {};

TEST_F(PsurfaceFailure, FarParametersAndUnknownKindsAreReported)
{
    // The progress file has to be open before the failing calls, as their messages are read back
    // from it.
    open_progress("progress.txt", false);
    const std::vector<double> net = wavy_net(4, 4, false);
    Psurface_ptr ps(create_psurface(GCO_CREATE_PSURFACE_Z, 3, 3, 4, 4, net.data()));
    ASSERT_TRUE(ps);
    // The second u lies two and a half ranges beyond 0 .. 1 and is refused, whereas u = 5 on a
    // range of 0 .. 4 was still extended in the test above.
    const double uv[4] = {0.5, 0.5, 3.5, 0.25};
    // Different start values for the two pairs tell a written result from an untouched one.
    double out[6] = {0, 0, 0, -5, -5, -5};
    EXPECT_EQ(eval_psurface_points(ps.get(), 2, uv, out), -1);
    EXPECT_NE(out[0], 0.0);   // the first pair stays written
    EXPECT_EQ(out[3], -5.0);  // the failing one is not
    ps->type = 'x';
    EXPECT_EQ(eval_psurface_derivs(ps.get(), 1, uv, out), -1);
    const std::string text = progress_text();
    EXPECT_NE(text.find("  Failure to evaluate u basis values for u = 3.500000, v = 0.250000 on nsurface\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  u limits for surface are 0.000000, 1.000000\n"), std::string::npos);
    EXPECT_NE(text.find("  Unsupported surface\n"), std::string::npos);
}

// ---- generated surfaces ------------------------------------------------------------------------

// A degree-1 'n' pcurve through two points.
Gco_pcurve *line_pcurve(const double *a, const double *b)
{
    // Four values per pole, the last being the weight. Two poles of degree 1 need 2 + 1 - 1 = 2
    // knots.
    const double points[8] = {a[0], a[1], a[2], 1, b[0], b[1], b[2], 1};
    const double knots[2] = {0, 1}, origin[3] = {0, 0, 0}, ext[2] = {0, 1};
    return create_pcurve(GCO_CREATE_PCURVE_N, 1, 2, points, knots, origin, 0, ext, 0, 0, 0, 0, 0);
}

// A wavy cubic 'n' pcurve on 0 .. 2.
Gco_pcurve *wavy_pcurve(double lift)
{
    // The weights 1, 1.5, 1, 0.8 and 1 make the curve truly rational, and the third pole is raised
    // by 1 to take it out of its plane.
    const double points[20] = {0, 0, lift, 1, 1, 2, lift, 1.5, 2, -1, lift + 1, 1, 3, 1, lift, 0.8, 4, 0, lift, 1};
    const double knots[7] = {0, 0, 0, 1, 2, 2, 2}, origin[3] = {0.5, 0, 0}, ext[2] = {0, 2};
    return create_pcurve(GCO_CREATE_PCURVE_N, 3, 5, points, knots, origin, 0, ext, 0, 1, 0, 0, 0);
}

struct Generated_surfaces : public Progress_fixture {
    // The pointers start as null so that TearDown, which also runs when SetUp stops early, never
    // reads an uninitialised one.
    Gco_tcylinder *tcyl = nullptr;
    Gco_srevolution *srev = nullptr;
    Gco_rsurface *rsurf = nullptr;

    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("progress.txt", false);
        // The directrix runs from (1, 1, 1) to (1, 1, 11). Its length of 10 matches the v range 0
        // .. 10 used below, so one unit of v is one unit in z.
        const double d[6] = {1, 1, 1, 1, 1, 11};
        Gco_string *directrix = create_string(303, d, 304);
        Gco_pcurve *curve = wavy_pcurve(0);
        tcyl = create_tcylinder(GCO_CREATE_TCYLINDER, 0.0, 10.0, GCO_STRING, &directrix, GCO_PCURVE, &curve);
        free_string(&directrix);

        const double axis_line[6] = {0, 0, 0, 0, 0, 2};
        Gco_string *axis = create_string(303, axis_line, 304);
        // The same curve feeds the tabulated cylinder and the surface of revolution, so it is
        // released only after both have been built.
        Gco_generator *gen = create_generator(GCO_CREATE_GENERATOR, GCO_PCURVE, &curve);
        srev = create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, 2 * PI, &axis, &gen);
        free_string(&axis);
        free_generator(&gen);
        free_pcurve(&curve);

        const double a0[3] = {0, 0, 0}, a1[3] = {1, 0, 0}, b0[3] = {0, 1, 0}, b1[3] = {2, 1, 0};
        Gco_pcurve *c1 = line_pcurve(a0, a1), *c2 = line_pcurve(b0, b1);
        Gco_generator *g1 = create_generator(GCO_CREATE_GENERATOR, GCO_PCURVE, &c1);
        Gco_generator *g2 = create_generator(GCO_CREATE_GENERATOR, GCO_PCURVE, &c2);
        // The reference points follow the rulings: start of curve 1, start of curve 2, end of
        // curve 1, end of curve 2.
        const double corners[12] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 1, 0};
        Gco_string *ref = create_string(301, 4, corners, 304);
        rsurf = create_rsurface(GCO_CREATE_RSURFACE, 0, 0, 0.0, 1.0, &ref, &g1, &g2);
        free_string(&ref);
        free_generator(&g1);
        free_generator(&g2);
        free_pcurve(&c1);
        free_pcurve(&c2);
        // A fatal failure here keeps the test body from running, so the tests can use all three
        // surfaces without checking them.
        ASSERT_TRUE(tcyl && srev && rsurf);
    }
    void TearDown() override
    {
        free_tcylinder(&tcyl);
        free_srevolution(&srev);
        free_rsurface(&rsurf);
        Progress_fixture::TearDown();
    }
};

TEST_F(Generated_surfaces, ParameterisationsByHand)
{
    // Tabulated cylinder: v = 5 of 0 .. 10 lies halfway along the directrix.
    Gco_pcurve *curve = static_cast<Gco_pcurve *>(tcyl->generator->curve);
    const double u = 0.8;
    double g[3];
    // The generator's own point serves as the reference for the tabulated cylinder and for the
    // surface of revolution.
    ASSERT_EQ(eval_pcurve_points(curve, 1, &u, 0, g), 0);
    const double uv_t[2] = {u, 5};
    double t[9];
    ASSERT_EQ(eval_tcylinder_derivs(tcyl, 1, uv_t, t), 0);
    // The directrix start (1, 1, 1) plus half of (0, 0, 10) is (1, 1, 6), which is added to the
    // generator point.
    expect_surface_vec(t, {g[0] + 1, g[1] + 1, g[2] + 6}, 1e-12, "tcylinder point");
    // The last three values are d/dv: the directrix vector (0, 0, 10) divided by the v range of
    // 10.
    expect_surface_vec(t + 6, {0, 0, 1}, 1e-15, "tcylinder d/dv");

    // Surface of revolution: a quarter turn about z takes (x, y, z) to (-y, x, z).
    const double uv_s[2] = {u, PI / 2};
    double s[3];
    ASSERT_EQ(eval_srevolution_points(srev, 1, uv_s, s), 0);
    expect_surface_vec(s, {-g[1], g[0], g[2]}, 1e-12, "srevolution point");

    // Ruled surface: jdir 1 joins the start of curve 1 to the end of curve 2.
    const double corners[4] = {0, 0, 0, 1};
    double r[6];
    ASSERT_EQ(eval_rsurface_points(rsurf, 2, corners, r), 0);
    expect_surface_vec(r, {0, 0, 0, 0, 1, 0}, 1e-15, "rsurface jdir 0");
    // The first generator is now run backwards, so u = 0 starts at its end (1, 0, 0) while the
    // second curve still starts at (0, 1, 0). The change needs no undoing, since the fixture
    // belongs to this test alone.
    rsurf->jdir = 1;
    ASSERT_EQ(eval_rsurface_points(rsurf, 2, corners, r), 0);
    expect_surface_vec(r, {1, 0, 0, 0, 1, 0}, 1e-15, "rsurface jdir 1");
}

TEST_F(Generated_surfaces, BadAxesDirectricesAndGeneratorsAreReported)
{
    const double uv[2] = {0.5, 0.5};
    double out[9];
    // An axis of one section with three points.
    const double three[9] = {0, 0, 0, 0, 0, 1, 0, 0, 2};
    Gco_string *axis3 = create_string(301, 3, three, 304);
    // The faulty part is swapped in and, after the calls, swapped out again. It must go back
    // before the release, or free_string would take the surface's real axis and TearDown would
    // release the other.
    std::swap(axis3, srev->axis);
    EXPECT_EQ(eval_srevolution_points(srev, 1, uv, out), -1);
    EXPECT_EQ(eval_srevolution_derivs(srev, 1, uv, out), -1);
    std::swap(axis3, srev->axis);
    free_string(&axis3);
    // A directrix that is not a string is not read as one.
    Gco_generator *conic = create_generator(GCO_CREATE_DEFAULT);
    // A default generator holds no string, so the message reports 0 segments and 0 points instead
    // of counts read from another kind of curve.
    std::swap(conic, tcyl->directrix);
    EXPECT_EQ(eval_tcylinder_points(tcyl, 1, uv, out), -1);
    std::swap(conic, tcyl->directrix);
    free_generator(&conic);
    // A generator of a kind that cannot be evaluated.
    Gco_generator *point = create_generator(GCO_CREATE_DEFAULT);
    std::swap(point, rsurf->generators[1]);
    EXPECT_EQ(eval_rsurface_derivs(rsurf, 1, uv, out), -1);
    std::swap(point, rsurf->generators[1]);
    free_generator(&point);
    // A generator parameter outside its curve's range fails the surface.
    const double far[2] = {50, 0.5};
    // The generator curve runs over 0 .. 2, so u = 50 is far outside while v is acceptable.
    EXPECT_EQ(eval_tcylinder_points(tcyl, 1, far, out), -1);

    const std::string text = progress_text();
    for (const char *message : {"  Srev unsupported axis definition nsegs 1 nlocs 3\n",
                                "  Tcyl unsupported directrix definition nsegs 0 nlocs 0\n",
                                "  Unsupported Rsurface generator\n"})
        EXPECT_NE(text.find(message), std::string::npos) << message << "\n" << text;
}

TEST_F(Generated_surfaces, EveryTypeHasDerivativesOfItsPoints)
{
    const std::vector<double> net = wavy_net(5, 4, true);
    const double uk[7] = {0, 0, 0, 0.4, 1, 1, 1}, vk[5] = {0, 0, 1, 2, 2}, origin[3] = {1, 2, 3};
    Psurface_ptr ps(create_psurface(GCO_CREATE_PSURFACE_N, 3, 2, 5, 4, net.data(), 0, uk, vk, origin, 0, 0, 1));
    // The net is a temporary that is gone after this statement, so the surface has to hold its own
    // copy of the poles.
    Psurface_ptr bezier(create_psurface(GCO_CREATE_PSURFACE_Z, 3, 3, 4, 4, wavy_net(4, 4, false).data()));
    // The axis (1, 0, 1) is not of unit length, and the plane below has axes that are not
    // perpendicular. Points and derivatives must treat such frames in the same way.
    Gco_cylinder cylinder{GCO_CYLINDER, 2.0, {1, 2, 3}, {0, 1, 0}, {1, 0, 1}};
    Gco_cone cone{GCO_CONE, 1.5, 0.4, {0, 1, 0}, {1, 0, 0}, {0, 0.6, 0.8}};
    Gco_cylinder sphere{GCO_SPHERE, 3.0, {0, 0, 1}, {1, 0, 0}, {0, 0, 1}};
    Gco_torus torus{GCO_TORUS, 5.0, 1.0, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    Gco_plane plane{GCO_PLANE, 0, 0, 1, 0, {1, 1, 1}, {1, 0, 0}, {0.6, 0.8, 0}};
    struct Case {
        const char *name;
        Surface_record record;
        // The boxes leave a margin at ends that are limits or poles, such as 1.4 against pi / 2 on
        // the sphere, so the steps of h to either side do not cross them.
        double u0, u1, v0, v1;  // a box inside the domain
    } cases[] = {
        {"psurface", {GCO_PSURFACE, ps.get()}, 0.05, 0.95, 0.1, 1.9},
        {"bezier psurface", {GCO_PSURFACE, bezier.get()}, 0.05, 0.95, 0.05, 0.95},
        {"tcylinder", {GCO_TCYLINDER, tcyl}, 0.1, 1.9, 1, 9},
        {"srevolution", {GCO_SREVOLUTION, srev}, 0.1, 1.9, 0.3, 5},
        {"rsurface", {GCO_RSURFACE, rsurf}, 0.1, 0.9, 0.1, 0.9},
        {"cylinder", {GCO_CYLINDER, &cylinder}, -2, 2, 0, 6},
        {"cone", {GCO_CONE, &cone}, -1, 3, 0, 6},
        {"sphere", {GCO_SPHERE, &sphere}, -1.4, 1.4, 0, 6},
        {"torus", {GCO_TORUS, &torus}, 0, 6, 0, 6},
        {"plane", {GCO_PLANE, &plane}, -5, 5, -5, 5},
    };
    ASSERT_TRUE(ps && bezier);
    // The rounding error of the differences stays far below the 2e-6 allowed. The psurface grid
    // hits v = 0.1 + 1.8 * 2 / 4 = 1.0, an inner knot of a degree 2 direction, where the second
    // derivative can jump and leave an error of the order of h.
    const double h = 1e-6;
    for (Case &c : cases) {
        // A 7 x 5 grid listed row by row, as the callers list it.
        std::vector<double> uv;
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 7; ++i) {
                uv.push_back(c.u0 + (c.u1 - c.u0) * i / 6);
                uv.push_back(c.v0 + (c.v1 - c.v0) * j / 4);
            }
        const int n = static_cast<int>(uv.size() / 2);
        // All 35 pairs go through one call, so the checks also cover a long list whose u changes
        // at each step and whose v changes by rows.
        std::vector<double> d(9 * n), p(3 * n);
        ASSERT_EQ(eval_surface_derivs(&c.record.data, 0, n, uv.data(), d.data()), 0) << c.name;
        ASSERT_EQ(eval_surface_points(&c.record.data, 0, n, uv.data(), p.data()), 0) << c.name;
        for (int k = 0; k < n; ++k) {
            const double u = uv[2 * k], v = uv[2 * k + 1];
            // The neighbours are listed as u + h, u - h, v + h, v - h, so q holds them from 0, 3,
            // 6 and 9 on, and the differences below pair the first two for d/du and the last two
            // for d/dv.
            const double around[8] = {u + h, v, u - h, v, u, v + h, u, v - h};
            double q[12];
            ASSERT_EQ(eval_surface_points(&c.record.data, 0, 4, around, q), 0) << c.name;
            for (int a = 0; a < 3; ++a) {
                EXPECT_NEAR(d[9 * k + a], p[3 * k + a], 1e-12) << c.name;
                EXPECT_NEAR(d[9 * k + 3 + a], (q[a] - q[3 + a]) / (2 * h), 2e-6) << c.name << " d/du at " << u << "," << v;
                EXPECT_NEAR(d[9 * k + 6 + a], (q[6 + a] - q[9 + a]) / (2 * h), 2e-6) << c.name << " d/dv at " << u << "," << v;
            }
        }
    }
}

}  // namespace
