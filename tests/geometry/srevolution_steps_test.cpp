// The step machinery of the inversion on surfaces of revolution: damping of
// reversed steps, the wrap of closed generators and angle ranges, the span
// and range limits of pcurve generators, the crossing of a pole through the
// axis, the start value of straight-line generators and the refusal of an
// axis that is not a line.
#include "gco/gco.h"
#include "geometry/surface_query.h"
#include "runtime/progress.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/surface_builders.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

const double SREV_A0[3] = {0, 0, 0}, SREV_A1[3] = {0, 0, 1};

// A surface of revolution about the z axis over the angles 0 .. end; the
// curve is handed over to the surface.
Gco_srevolution *srev_about_z(int gen_type, void *curve, double end = 2 * PI)
{
    Gco_string *axis = make_line_string(SREV_A0, SREV_A1);
    Gco_generator *g = make_generator(gen_type, curve);
    Gco_srevolution *sr = create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, end, &axis, &g);
    free_string(&axis);
    free_generator(&g);
    return sr;
}

// The eight poles of the cubic on the knots 0 0 0 1 2 3 4 5 5 5 that the
// pcurve generators share: (5 + i, 0, 0.5 i), weight 1.
void cubic_generator_poles(double *poles)
{
    for (int i = 0; i < 8; ++i) {
        const double p[4] = {5.0 + i, 0.0, 0.5 * i, 1.0};
        for (int c = 0; c < 4; ++c) poles[4 * i + c] = p[c];
    }
}

// A line generator from p0 to p1.
Gco_srevolution *srev_of_line(const double *p0, const double *p1)
{
    return srev_about_z(GCO_STRING, make_line_string(p0, p1));
}

TEST(SrevolutionStep, DampingWrapsAndGeneratorLimits)
{
    // A full circle of radius 1 about (5, 0, 0) in the xz plane.
    const double orient[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    const double centre[3] = {5, 0, 0};
    Srevolution_owner circle(srev_about_z(GCO_CONIC, create_conic(200, centre, 1.0, 0.0, 2 * PI, orient)));
    // A cubic on the knots 0 0 0 1 2 3 4 5 5 5 (eight poles).
    double poles[8 * 4];
    cubic_generator_poles(poles);
    const double knots[10] = {0, 0, 0, 1, 2, 3, 4, 5, 5, 5}, origin[3] = {0, 0, 0}, extents[2] = {0, 5};
    Srevolution_owner cubic(
        srev_about_z(GCO_PCURVE, create_pcurve(GCO_CREATE_PCURVE_N, 3, 8, poles, knots, origin, 0, extents)));
    const double turn[4] = {0, 0, 2 * PI, 2 * PI}, knot_range[4] = {0, 0, 5, 2 * PI};
    struct Case {
        const char *what;
        Gco_srevolution *surface;
        double u, v, du, dv, du_prev, dv_prev;
        int uclosed, vclosed, span;
        double u_after, v_after;
    } cases[] = {
        {"closed circle past its end goes on from its start", circle.s, 6.0, 1, 0.5, 0, 0, 0, 1, 0, -1, 0.0, 1},
        {"open circle is not wrapped", circle.s, 6.0, 1, 0.5, 0, 0, 0, 0, 0, -1, 6.5, 1},
        {"closed circle below its start goes on from its end", circle.s, 0.2, 1, -0.5, 0, 0, 0, 1, 0, -1, 2 * PI, 1},
        // g = du du_prev + dv dv_prev against c = du_prev^2 + dv_prev^2 = 1.
        {"full reversal damped by -0.5 c / g", circle.s, 1, 1, -2, 0, 1, 0, 0, 0, -1, 0.5, 1},
        {"half reversal damped by 0.5", circle.s, 1, 1, -0.8, 0, 1, 0, 0, 0, -1, 0.6, 1},
        {"slight reversal damped by 0.8", circle.s, 1, 1, -0.4, 0, 1, 0, 0, 0, -1, 0.68, 1},
        {"a tiny previous step damps nothing", circle.s, 1, 1, -0.4, 0, 1e-6, 0, 0, 0, -1, 0.6, 1},
        {"angle past the end from inside goes to the start", circle.s, 1, 6.0, 0, 0.5, 0, 0, 0, 1, -1, 1, 0.0},
        {"angle past the end from outside loses a turn", circle.s, 1, 6.4, 0, 0.1, 0, 0, 0, 1, -1, 1, 6.5 - 2 * PI},
        {"angle below the start from inside goes to the end", circle.s, 1, 0.2, 0, -0.5, 0, 0, 0, 1, -1, 1, 2 * PI},
        {"open angle range is not wrapped", circle.s, 1, 6.0, 0, 0.5, 0, 0, 0, 0, -1, 1, 6.5},
        // Span index 3 (u in 1 .. 2): a step may go 1 % of the next knot
        // interval beyond K[6] = 4, or no lower than K[1] = 0.
        {"pcurve step beyond its span window", cubic.s, 1.5, 1, 3.0, 0, 0, 0, 0, 0, 3, 0.99 * 4 + 0.01 * 5, 1},
        {"pcurve step within its span window", cubic.s, 1.5, 1, 2.0, 0, 0, 0, 0, 0, 3, 3.5, 1},
        {"pcurve step below its span window", cubic.s, 1.5, 1, -2.0, 0, 0, 0, 0, 0, 3, 0.0, 1},
        {"pcurve long step past the last knot stops 0.9 range out", cubic.s, 4.0, 1, 6.0, 0, 0, 0, 0, 0, -1, 9.5, 1},
        {"pcurve long step before the first knot stops 0.9 range out", cubic.s, 1.0, 1, -6.0, 0, 0, 0, 0, 0, -1, -4.5, 1},
        {"pcurve short step past the last knot is kept", cubic.s, 4.9, 1, 0.3, 0, 0, 0, 0, 0, -1, 5.2, 1},
        {"closed pcurve past its last knot goes to the first", cubic.s, 4.9, 1, 0.3, 0, 0, 0, 1, 0, -1, 0.0, 1},
        {"closed pcurve before its first knot goes to the last", cubic.s, 0.1, 1, -0.3, 0, 0, 0, 1, 0, -1, 5.0, 1},
    };
    for (const Case &c : cases) {
        double uv[2] = {c.u, c.v};
        const double *domain = c.surface == circle.s ? turn : knot_range;
        ASSERT_EQ(apply_srevolution_newton_step(uv, c.du, c.dv, c.du_prev, c.dv_prev, c.uclosed, c.vclosed, 0, domain,
                                                c.span, c.surface),
                  0)
            << c.what;
        EXPECT_NEAR(uv[0], c.u_after, 1e-12) << c.what;
        EXPECT_NEAR(uv[1], c.v_after, 1e-12) << c.what;
    }
}

// Pcurve generators of every kind carry their knots ('s' and 'z' the
// uniform ones they are made with): the span index, the span window, the
// wrap past the last knot and the retry at the span ends read them alike.
TEST(SrevolutionStep, PcurveGeneratorsOfEveryKindReadTheirKnots)
{
    double poles[8 * 4];
    cubic_generator_poles(poles);
    const double knots[10] = {0, 0, 0, 1, 2, 3, 4, 5, 5, 5}, origin[3] = {0, 0, 0}, extents[2] = {0, 5};
    Srevolution_owner nurbs(
        srev_about_z(GCO_PCURVE, create_pcurve(GCO_CREATE_PCURVE_N, 3, 8, poles, knots, origin, 0, extents)));
    Srevolution_owner uniform(srev_about_z(GCO_PCURVE, create_pcurve(GCO_CREATE_PCURVE_S, 3, 8, poles)));
    const double domain[4] = {0, 0, 5, 2 * PI};
    for (Gco_srevolution *sr : {nurbs.s, uniform.s}) {
        const char *kind = sr == nurbs.s ? "'n'" : "'s'";
        // The frame and span at u = 4.5, then a step from there.
        double uv[2] = {4.5, 1.0}, frame[9];
        int span = -7;
        ASSERT_EQ(eval_srevolution_uv_derivs(uv, sr, frame, &span), 0);
        EXPECT_EQ(span, 6) << kind;
        apply_srevolution_newton_step(uv, 1.0, 0.0, 0.0, 0.0, 1, 0, 0, domain, span, sr);
        EXPECT_EQ(uv[0], 0.0) << kind << ": past the last knot of a closed generator";
        uv[0] = 1.5;
        apply_srevolution_newton_step(uv, 3.0, 0.0, 0.0, 0.0, 0, 0, 0, domain, 3, sr);
        EXPECT_NEAR(uv[0], 0.99 * 4 + 0.01 * 5, 1e-12) << kind << ": beyond the span window";
        // The span's end knot 4 is the surface point itself.
        double P[9];
        const double on_knot[2] = {4.0, 1.0};
        int s = -1;
        ASSERT_EQ(eval_srevolution_uv_derivs(on_knot, sr, P, &s), 0);
        double again[2] = {4.5, 1.0};
        EXPECT_EQ(retry_srevolution_at_span_ends(sr, again, P, frame, 6), 0) << kind;
        EXPECT_EQ(again[0], 4.0) << kind;
    }
}

TEST(SrevolutionStep, PoleCrossingThroughTheAxis)
{
    // A disc: lines square to the axis from a point on it, outwards or
    // inwards. A cone: a slanted line from its apex on the axis.
    const double on_axis[3] = {0, 0, 2}, rim[3] = {3, 0, 2}, apex[3] = {0, 0, 0}, slant[3] = {3, 0, 3};
    Srevolution_owner disc_out(srev_of_line(on_axis, rim)), disc_in(srev_of_line(rim, on_axis));
    Srevolution_owner cone(srev_of_line(apex, slant));
    const double domain[4] = {0, 0, 1, 2 * PI};
    struct Case {
        const char *what;
        Gco_srevolution *surface;
        int poles;
        double u, v, du;
        double u_after, v_after;
    } cases[] = {
        {"disc, below its pole at the start: mirrored, half a turn on", disc_out.s, 1, 0.1, 1.0, -0.3, 0.2, 1.0 + PI},
        {"disc, above its pole at the end: mirrored, half a turn back", disc_in.s, 2, 0.9, 5.0, 0.3, 0.8, 5.0 - PI},
        {"disc, both ends flagged, below the start", disc_out.s, 3, 0.1, 1.0, -0.3, 0.2, 1.0 + PI},
        {"disc without a pole flag stays outside", disc_out.s, 0, 0.1, 1.0, -0.3, -0.2, 1.0},
        {"disc, pole at the start, step beyond the far end", disc_out.s, 1, 0.9, 1.0, 0.3, 1.2, 1.0},
        {"cone apex: a slanted line is not mirrored", cone.s, 1, 0.1, 1.0, -0.3, -0.2, 1.0},
    };
    for (const Case &c : cases) {
        double uv[2] = {c.u, c.v};
        ASSERT_EQ(apply_srevolution_newton_step(uv, c.du, 0.0, 0.0, 0.0, 0, 0, c.poles, domain, -1, c.surface), 0)
            << c.what;
        EXPECT_NEAR(uv[0], c.u_after, 1e-12) << c.what;
        EXPECT_NEAR(uv[1], c.v_after, 1e-12) << c.what;
    }
}

TEST(SrevolutionStart, LineGenerators)
{
    // A cylinder of radius 5 from z = 0 to z = 10; P at height 4, radius 7,
    // a quarter turn round: u from the axial positions (4 - 0) / (10 - 0).
    const double g0[3] = {5, 0, 0}, g1[3] = {5, 0, 10};
    const double P[3] = {0, 7, 4};
    {
        // Without a table: the circle at u gives the angle.
        Srevolution_owner cylinder(srev_of_line(g0, g1));
        double uv[2] = {-1, -1};
        ASSERT_EQ(estimate_srevolution_uv_line_generator(P, cylinder.s, uv), 0);
        EXPECT_NEAR(uv[0], 0.4, 1e-12);
        EXPECT_NEAR(uv[1], PI / 2, 1e-6);
    }
    {
        // With a table of equally oriented circles: the angle of P about the
        // axis in the first circle's frame; a point on the axis has none.
        Srevolution_owner cylinder(srev_of_line(g0, g1));
        ASSERT_EQ(make_srevolution_segment_data(cylinder.s), 0);
        double uv[2] = {-1, -1};
        ASSERT_EQ(estimate_srevolution_uv_line_generator(P, cylinder.s, uv), 0);
        EXPECT_NEAR(uv[0], 0.4, 1e-12);
        EXPECT_NEAR(uv[1], PI / 2, 1e-12);
        const double behind[3] = {0, -7, 4};
        ASSERT_EQ(estimate_srevolution_uv_line_generator(behind, cylinder.s, uv), 0);
        EXPECT_NEAR(uv[1], -PI / 2, 1e-12);
        const double on_axis[3] = {0, 0, 4};
        uv[0] = uv[1] = -1;
        EXPECT_EQ(estimate_srevolution_uv_line_generator(on_axis, cylinder.s, uv), -1);
        EXPECT_EQ(uv[0], -1);
        // The start search then falls back on the table of circles.
        ASSERT_EQ(estimate_srevolution_uv(on_axis, cylinder.s, uv), 0);
        EXPECT_NEAR(uv[0], 0.4, 1e-3);
    }
    {
        // A generator square to the axis gives no axial position.
        const double d0[3] = {1, 0, 2}, d1[3] = {4, 0, 2};
        Srevolution_owner disc(srev_of_line(d0, d1));
        double uv[2] = {-1, -1};
        EXPECT_EQ(estimate_srevolution_uv_line_generator(P, disc.s, uv), -1);
        EXPECT_EQ(uv[0], -1);
    }
}

class SrevolutionAxis : public Progress_fixture {};

TEST_F(SrevolutionAxis, AxisOfThreePointsIsRefusedOnTheScreen)
{
    gco_progress_globals.screen_print = 1;
    const double g0[3] = {5, 0, 0}, g1[3] = {5, 0, 10};
    const double pts[9] = {0, 0, 0, 0, 0, 1, 0, 0, 2};
    Gco_string *axis = create_polyline_string(3, pts);
    Gco_generator *g = make_generator(GCO_STRING, make_line_string(g0, g1));
    Srevolution_owner sr(create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, 2 * PI, &axis, &g));
    free_string(&axis);
    free_generator(&g);
    const double uv[2] = {0.5, 1.0};
    double frame[9];
    for (double &x : frame) x = 7.0;
    int span = -1;
    const std::string out =
        capture_stdout([&] { EXPECT_EQ(eval_srevolution_uv_derivs(uv, sr.s, frame, &span), -1); });
    EXPECT_NE(out.find("  Srev evaluation - unsupported axis definition\n"), std::string::npos) << out;
    EXPECT_EQ(frame[0], 7.0);
    // Off the screen, the refusal stays silent there.
    gco_progress_globals.screen_print = 0;
    const std::string quiet =
        capture_stdout([&] { EXPECT_EQ(eval_srevolution_uv_derivs(uv, sr.s, frame, &span), -1); });
    EXPECT_EQ(quiet.find("Srev evaluation"), std::string::npos) << quiet;
}

// The axis and a line generator meet where their lines cross, as fractions
// of each line's length; a line of no length is refused by the line reader,
// which says so.
TEST_F(SrevolutionAxis, AxisAndGeneratorLinesMeetOrALineOfNoLengthIsReported)
{
    open_progress("lines.txt", false);
    const double a0[3] = {0, 0, 0}, a1[3] = {0, 0, 1}, g0[3] = {1, 0, 0.5}, g1[3] = {3, 0, 0.5};
    Gco_string *axis = make_line_string(a0, a1);
    Gco_string *line = make_line_string(g0, g1);
    Gco_string *dot = make_line_string(g0, g0);
    double on_axis = -1, on_line = -1, point[3];
    ASSERT_EQ(intersect_axis_and_generator_line(axis, line, &on_axis, &on_line, point), 0);
    EXPECT_NEAR(on_axis, 0.5, 1e-12);
    EXPECT_NEAR(on_line, 0.5, 1e-12);
    EXPECT_NEAR(point[2], 0.5, 1e-12);
    EXPECT_EQ(progress_text(), "");
    EXPECT_EQ(intersect_axis_and_generator_line(axis, dot, &on_axis, &on_line, point), -1);
    EXPECT_EQ(progress_text(), "ERROR: string length too small (< 0. 0000000001) - not processed\n");
    free_string(&axis);
    free_string(&line);
    free_string(&dot);
}

TEST_F(SrevolutionAxis, ExtentsTakeThePolesFromTheGeneratorsEndsWithoutAMessage)
{
    // The poles come from the generator's end points measured against the
    // axis line, without evaluating the surface: an axis of no length (which
    // the surface evaluator refuses with a message) adds nothing to the
    // progress file or the screen.
    open_progress("extents.txt", false);
    const double on_axis[3] = {0, 0, 2}, rim[3] = {3, 0, 2};
    struct Case {
        const char *what;
        double a1[3];
        const double *g0, *g1;
        int ucode;
    } cases[] = {
        {"axis of no length through the generator's start", {0, 0, 2}, on_axis, rim, 1},
        {"axis of no length through the generator's end", {0, 0, 2}, rim, on_axis, 2},
        {"z axis, generator ending on it", {0, 0, 5}, rim, on_axis, 2},
    };
    for (const Case &c : cases) {
        Gco_string *axis = make_line_string(on_axis, c.a1);
        Gco_generator *g = make_generator(GCO_STRING, make_line_string(c.g0, c.g1));
        Srevolution_owner sr(create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, PI, &axis, &g));
        free_string(&axis);
        free_generator(&g);
        Surface_record r{GCO_SREVOLUTION, sr.s};
        int u = -1, v = -1;
        double d[4];
        const std::string screen = capture_stdout([&] {
            get_surface_extents(&r.data, 0, 0.001, &u, &v, d);
            EXPECT_EQ(u, c.ucode) << c.what;
            EXPECT_EQ(v, 0) << c.what;
            u = v = -1;
            get_surface_extents_fixed_tol(&r.data, 0, &u, &v, d);
            EXPECT_EQ(u, c.ucode) << c.what << " (fixed tolerance)";
        });
        EXPECT_EQ(screen, "") << c.what;
        EXPECT_EQ(d[0], 0.0) << c.what;
        EXPECT_EQ(d[2], 1.0) << c.what;
        EXPECT_EQ(d[3], PI) << c.what;
    }
    EXPECT_EQ(progress_text(), "");
}

}  // namespace
