// The pieces of the inversion on tabulated cylinders and ruled surfaces,
// against values worked out by hand: the surface frame and knot span at
// (u, v), the damped step with its wraps, span limits, crossing flag and
// pole clamps, the stop at a knot line, the start searches and the
// projection onto a generator, and the refusals of bad directrices and
// generators with their messages.
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/surface_query.h"
#include "runtime/progress.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/surface_builders.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// A tabulated cylinder swept along the directrix d0 .. d1 over low .. high;
// the generator curve is copied into the surface and freed.
Gco_tcylinder *tcyl_along(const double *d0, const double *d1, double low, double high, int gen_type, void *curve)
{
    Gco_string *dir = make_line_string(d0, d1);
    Gco_tcylinder *tc = create_tcylinder(GCO_CREATE_TCYLINDER, low, high, GCO_STRING, &dir, gen_type, &curve);
    free_string(&dir);
    free_generator_curve(gen_type, &curve);
    return tc;
}

const double TC_D0[3] = {0, 0, 0}, TC_D1[3] = {0, 0, 10};

// The cubic on the knots 0 0 0 1 2 3 4 5 5 5 (eight poles, stored knots).
Gco_pcurve *tc_cubic()
{
    double poles[8 * 4];
    for (int i = 0; i < 8; ++i) {
        const double p[4] = {5.0 + i, 0.3 * i * i, 0.0, 1.0};
        for (int c = 0; c < 4; ++c) poles[4 * i + c] = p[c];
    }
    const double knots[10] = {0, 0, 0, 1, 2, 3, 4, 5, 5, 5}, origin[3] = {0, 0, 0}, extents[2] = {0, 5};
    return create_pcurve(GCO_CREATE_PCURVE_N, 3, 8, poles, knots, origin, 0, extents);
}

// A full circle of radius r about the origin in the xy plane.
Gco_conic *tc_circle(double r, double end = 2 * PI)
{
    const double centre[3] = {0, 0, 0}, orient[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    return create_conic(GCO_CREATE_ARC, centre, r, 0.0, end, orient);
}

// ---- tabulated cylinders ---------------------------------------------------------------------------------

TEST(TcylinderStep, DampingWrapsSpanLimitsAndCrossing)
{
    Tcylinder_owner circle(tcyl_along(TC_D0, TC_D1, 0.0, 10.0, GCO_CONIC, tc_circle(1.0)));
    Tcylinder_owner cubic(tcyl_along(TC_D0, TC_D1, 0.0, 10.0, GCO_PCURVE, tc_cubic()));
    struct Case {
        const char *what;
        Gco_tcylinder *surface;
        double u, v, du, dv, du_prev, dv_prev;
        int uclosed, span;
        double u_after, v_after;
        int crossing;
    } cases[] = {
        {"closed circle past its end goes on from its start", circle.s, 6.0, 1, 0.5, 0, 0, 0, 1, -1, 0.0, 1, 0},
        {"open circle is not wrapped", circle.s, 6.0, 1, 0.5, 0, 0, 0, 0, -1, 6.5, 1, 0},
        {"closed circle below its start goes on from its end", circle.s, 0.2, 1, -0.5, 0, 0, 0, 1, -1, 2 * PI, 1, 0},
        // g = du du_prev + dv dv_prev against c = du_prev^2 + dv_prev^2 = 1;
        // both components take the factor.
        {"full reversal damped by -0.5 c / g", circle.s, 1, 1, -2, 1, 1, 0, 0, -1, 0.5, 1.25, 0},
        {"half reversal damped by 0.5", circle.s, 1, 1, -0.8, 2, 1, 0, 0, -1, 0.6, 2, 0},
        {"slight reversal damped by 0.8", circle.s, 1, 1, -0.4, 0, 1, 0, 0, -1, 0.68, 1, 0},
        {"a previous step of 1e-6 damps nothing", circle.s, 1, 1, -0.4, 0, 1e-6, 0, 0, -1, 0.6, 1, 0},
        {"v is neither wrapped nor clamped", circle.s, 1, 9.5, 0, 3, 0, 0, 1, -1, 1, 12.5, 0},
        // Span 3 (u in 1 .. 2): u may go to 1 % of the next interval beyond
        // K[6] = 4, and no lower than K[1] = 0; leaving K[6] or K[1] behind
        // from within the span's own knots is a crossing.
        {"step beyond the span window stops and crosses", cubic.s, 1.5, 1, 3.0, 0.5, 0, 0, 0, 3, 0.99 * 4 + 0.01 * 5, 1.5, 1},
        {"step within the window", cubic.s, 1.5, 1, 2.0, 0, 0, 0, 0, 3, 3.5, 1, 0},
        {"step below the window stops and crosses", cubic.s, 1.5, 1, -2.0, 0, 0, 0, 0, 3, 0.0, 1, 1},
        {"short step back", cubic.s, 1.5, 1, -0.4, 0, 0, 0, 0, 3, 1.1, 1, 0},
        {"the crossing is judged on the undamped step", cubic.s, 1.5, 1, 3.0, 0, -1, 0, 0, 3, 2.0, 1, 1},
        // Span 6 (u in 4 .. 5) has no upper window; span 2 no lower one.
        {"open pcurve past its last knot", cubic.s, 4.9, 1, 0.3, 0, 0, 0, 0, 6, 5.2, 1, 1},
        {"closed pcurve past its last knot goes to the first", cubic.s, 4.9, 1, 0.3, 0, 0, 0, 1, 6, 0.0, 1, 1},
        {"closed pcurve before its first knot goes to the last", cubic.s, 0.1, 1, -0.3, 0, 0, 0, 1, 2, 5.0, 1, 1},
    };
    for (const Case &c : cases) {
        double uv[2] = {c.u, c.v};
        int crossing = -7;
        ASSERT_EQ(apply_tcylinder_newton_step(uv, c.du, c.dv, c.du_prev, c.dv_prev, c.uclosed, c.span, c.surface,
                                              &crossing),
                  0)
            << c.what;
        EXPECT_NEAR(uv[0], c.u_after, 1e-12) << c.what;
        EXPECT_NEAR(uv[1], c.v_after, 1e-12) << c.what;
        EXPECT_EQ(crossing, c.crossing) << c.what;
    }
}

// A pcurve generator of kind 's' carries the uniform knots it was made with:
// its span index, span window, crossing flag and stop at a knot line are
// those of the 'n' curve on the same knots.
TEST(TcylinderStep, UniformPcurveGeneratorReadsItsKnots)
{
    Gco_pcurve *n = tc_cubic();
    Tcylinder_owner uniform(
        tcyl_along(TC_D0, TC_D1, 0.0, 10.0, GCO_PCURVE, create_pcurve(GCO_CREATE_PCURVE_S, 3, 8, n->points)));
    Tcylinder_owner nurbs(tcyl_along(TC_D0, TC_D1, 0.0, 10.0, GCO_PCURVE, n));
    for (Gco_tcylinder *tc : {nurbs.s, uniform.s}) {
        const char *kind = tc == nurbs.s ? "'n'" : "'s'";
        double uv[2] = {1.5, 1.0};
        int crossing = -7;
        apply_tcylinder_newton_step(uv, 3.0, 0.0, 0.0, 0.0, 0, 3, tc, &crossing);
        EXPECT_NEAR(uv[0], 0.99 * 4 + 0.01 * 5, 1e-12) << kind;
        EXPECT_EQ(crossing, 1) << kind;
        const double at[2] = {4.5, 1.0};
        double frame[9];
        int span = -7;
        ASSERT_EQ(eval_tcylinder_uv_derivs(at, tc, frame, &span), 0);
        EXPECT_EQ(span, 6) << kind;
        double back[2] = {2.3, 3.0};
        EXPECT_EQ(stop_tcylinder_at_knot(back, 0.5, 1.0, 3, tc, frame), 0) << kind;
        EXPECT_EQ(back[0], 2.0) << kind;
        EXPECT_NEAR(back[1], 2.4, 1e-12) << kind;
    }
}

TEST(TcylinderStep, StopAtAKnotLineGoesBackAlongTheStep)
{
    Tcylinder_owner cubic(tcyl_along(TC_D0, TC_D1, 0.0, 10.0, GCO_PCURVE, tc_cubic()));
    struct Case {
        const char *what;
        double u, v, du, dv;   // the pair after the step, and the step
        double u_stop, v_stop;
    } cases[] = {
        // From (1.5, 1) by (1, 2) to (2.5, 3): the knot u = K[4] = 2 is met
        // half way, at v = 2.
        {"forwards onto K[span + 1]", 2.5, 3.0, 1.0, 2.0, 2.0, 2.0},
        // From (1.5, 4) by (-1, -2) to (0.5, 2): u = K[3] = 1 at v = 3.
        {"backwards onto K[span]", 0.5, 2.0, -1.0, -2.0, 1.0, 3.0},
        {"no move in u moves nothing", 1.7, 2.0, 0.0, 1.0, 1.7, 2.0},
    };
    for (const Case &c : cases) {
        double uv[2] = {c.u, c.v}, frame[9];
        ASSERT_EQ(stop_tcylinder_at_knot(uv, c.du, c.dv, 3, cubic.s, frame), 0) << c.what;
        EXPECT_NEAR(uv[0], c.u_stop, 1e-12) << c.what;
        EXPECT_NEAR(uv[1], c.v_stop, 1e-12) << c.what;
        // The frame is the surface's there: G(u) + (0, 0, v).
        double g[3];
        ASSERT_EQ(eval_pcurve_points(static_cast<Gco_pcurve *>(cubic.s->generator->curve), 1, &c.u_stop, 0, g), 0);
        EXPECT_NEAR(frame[0], g[0], 1e-12) << c.what;
        EXPECT_NEAR(frame[1], g[1], 1e-12) << c.what;
        EXPECT_NEAR(frame[2], c.v_stop, 1e-12) << c.what;
        EXPECT_NEAR(frame[8], 1.0, 1e-12) << c.what;
    }
    // Only pcurve generators have knot lines.
    Tcylinder_owner circle(tcyl_along(TC_D0, TC_D1, 0.0, 10.0, GCO_CONIC, tc_circle(1.0)));
    double uv[2] = {1.0, 1.0}, frame[9];
    EXPECT_EQ(stop_tcylinder_at_knot(uv, 0.5, 0.5, 0, circle.s, frame), -1);
    EXPECT_EQ(uv[0], 1.0);
}

class TcylinderFrame : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("frames.txt", false);
        gco_progress_globals.screen_print = 0;
    }
};

TEST_F(TcylinderFrame, PointDerivativesSpanAndRefusals)
{
    // A circle of radius 2 swept from D0 = (1, 2, 3) to (1, 2, 13) over
    // v = -5 .. 5: at (pi / 2, 0) the generator point (0, 2, 0) plus D0 plus
    // half the directrix: (1, 4, 8); Su = (-2, 0, 0); Sv = (0, 0, 10) / 10.
    const double d0[3] = {1, 2, 3}, d1[3] = {1, 2, 13};
    Tcylinder_owner circle(tcyl_along(d0, d1, -5.0, 5.0, GCO_CONIC, tc_circle(2.0)));
    const double at[2] = {PI / 2, 0.0};
    double frame[9];
    int span = -7;
    ASSERT_EQ(eval_tcylinder_uv_derivs(at, circle.s, frame, &span), 0);
    const double want[9] = {1, 4, 8, -2, 0, 0, 0, 0, 1};
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(frame[k], want[k], 1e-12) << k;
    EXPECT_EQ(span, -7);   // no knot span for a conic

    // The span of a pcurve generator: the one to the left of an inner knot,
    // the last one beyond the range.
    Tcylinder_owner cubic(tcyl_along(TC_D0, TC_D1, 0.0, 10.0, GCO_PCURVE, tc_cubic()));
    struct Span_case {
        double u;
        int span;
    } spans[] = {{1.5, 3}, {1.0, 2}, {0.0, 2}, {4.5, 6}, {6.0, 6}};
    for (const Span_case &s : spans) {
        const double uv[2] = {s.u, 1.0};
        ASSERT_EQ(eval_tcylinder_uv_derivs(uv, cubic.s, frame, &span), 0) << s.u;
        EXPECT_EQ(span, s.span) << s.u;
    }
    EXPECT_EQ(progress_text(), "");

    // Each refusal names its cause once and answers -1.
    const double pts[9] = {0, 0, 0, 0, 0, 5, 0, 0, 10};
    Gco_string *bent = create_polyline_string(3, pts);
    Gco_conic *arc = tc_circle(1.0);
    Tcylinder_owner three_points(
        create_tcylinder(GCO_CREATE_TCYLINDER, 0.0, 1.0, GCO_STRING, &bent, GCO_CONIC, &arc));
    free_string(&bent);
    free_conic(&arc);
    Tcylinder_owner point_generator(
        tcyl_along(TC_D0, TC_D1, 0.0, 10.0, GCO_POINT, create_point(GCO_CREATE_POINT, 1.0, 2.0, 3.0)));
    struct Refusal {
        const char *what;
        Gco_tcylinder *surface;
        double u;
        const char *message;
    } refusals[] = {
        {"directrix of three points", three_points.s, 1.0, "  Tcyl unsupported directrix definition nsegs 1 nlocs 3\n"},
        {"generator that is no curve", point_generator.s, 1.0, "  Unsupported Tcylinder generator\n"},
        {"pcurve far outside its range", cubic.s, 100.0, "Error in evaluation of tcyl generator pcurve\n"},
    };
    for (const Refusal &r : refusals) {
        open_progress(std::string(r.what) + ".txt", false);
        const double uv[2] = {r.u, 1.0};
        EXPECT_EQ(eval_tcylinder_uv_derivs(uv, r.surface, frame, &span), -1) << r.what;
        EXPECT_EQ(progress_text(), r.message) << r.what;
    }
}

TEST(TcylinderStart, ChordsOfTheGeneratorTable)
{
    // The first segment (0, 0, 0) .. (1, 0, 0) of a polyline swept by
    // (0, 0, 4) over v = 0 .. 1. P = (x, 3, 2) lies 3 off the chord's plane
    // and 2 along the directrix (v = 0.5); x beyond the chord's end or
    // before its start gives that end's parameter.
    const double pts[9] = {0, 0, 0, 1, 0, 0, 1, 1, 0}, top[3] = {0, 0, 4};
    Tcylinder_owner poly(tcyl_along(TC_D0, top, 0.0, 1.0, GCO_STRING, create_polyline_string(3, pts)));
    struct Case {
        double x;
        double u, v;
    } cases[] = {{0.25, 0.25, 0.5}, {1.5, 1.0, 0.5}, {-0.5, 0.0, 0.5}};
    for (const Case &c : cases) {
        const double P[3] = {c.x, 3, 2};
        double uv[2] = {-9, -9};
        ASSERT_EQ(estimate_tcylinder_uv(P, poly.s, uv), 0) << c.x;
        EXPECT_NEAR(uv[0], c.u, 1e-12) << c.x;
        EXPECT_NEAR(uv[1], c.v, 1e-12) << c.x;
    }
    // A generator running along the directrix has no chord plane.
    const double up[3] = {0, 0, 3};
    Tcylinder_owner along(tcyl_along(TC_D0, top, 0.0, 1.0, GCO_STRING, make_line_string(TC_D0, up)));
    const double P[3] = {1, 1, 1};
    double uv[2] = {-9, -9};
    EXPECT_EQ(estimate_tcylinder_uv(P, along.s, uv), -1);
}

// ---- ruled surfaces ------------------------------------------------------------------------------------------

TEST(RsurfaceStep, DampingWrapsAndPoleClamps)
{
    const double domain[4] = {0, 0, 1, 1};
    struct Case {
        const char *what;
        double u, v, du, dv, du_prev, dv_prev;
        int ucode, vcode, uclosed;
        double u_after, v_after;
    } cases[] = {
        {"closed u past umax from inside stops at umax", 0.9, 0.5, 0.3, 0, 0, 0, 0, 0, 1, 1.0, 0.5},
        {"closed u past umax from outside loses a period", 1.05, 0.5, 0.1, 0, 0, 0, 0, 0, 1, 0.15, 0.5},
        {"closed u below umin from inside stops at umin", 0.1, 0.5, -0.3, 0, 0, 0, 0, 0, 1, 0.0, 0.5},
        {"closed u below umin from outside gains a period", -0.05, 0.5, -0.1, 0, 0, 0, 0, 0, 1, 0.85, 0.5},
        {"open u without a pole leaves the range", 0.9, 0.5, 0.3, 0, 0, 0, 0, 0, 0, 1.2, 0.5},
        {"u pole at the end clamps", 0.9, 0.5, 0.3, 0, 0, 0, 2, 0, 0, 1.0, 0.5},
        {"u pole at the start clamps", 0.1, 0.5, -0.3, 0, 0, 0, 1, 0, 0, 0.0, 0.5},
        {"u pole at the start leaves the end open", 0.9, 0.5, 0.3, 0, 0, 0, 1, 0, 0, 1.2, 0.5},
        {"u poles at both ends", 0.9, 0.5, 0.3, 0, 0, 0, 3, 0, 0, 1.0, 0.5},
        {"v pole at the start clamps", 0.5, 0.1, 0, -0.3, 0, 0, 0, 1, 0, 0.5, 0.0},
        {"v pole at the end clamps", 0.5, 0.9, 0, 0.3, 0, 0, 0, 2, 0, 0.5, 1.0},
        {"open v leaves the range", 0.5, 0.9, 0, 0.3, 0, 0, 0, 0, 0, 0.5, 1.2},
        // g = -2 against c = 1: both components times 0.25.
        {"full reversal damped by -0.5 c / g", 0.6, 0.5, -2, 0.4, 1, 0, 0, 0, 0, 0.1, 0.6},
        {"slight reversal damped by 0.8", 0.6, 0.5, -0.25, 0, 1, 0, 0, 0, 0, 0.4, 0.5},
    };
    for (const Case &c : cases) {
        double uv[2] = {c.u, c.v};
        ASSERT_EQ(apply_rsurface_newton_step(uv, c.du, c.dv, c.du_prev, c.dv_prev, c.ucode, c.vcode, c.uclosed, domain),
                  0)
            << c.what;
        EXPECT_NEAR(uv[0], c.u_after, 1e-12) << c.what;
        EXPECT_NEAR(uv[1], c.v_after, 1e-12) << c.what;
    }
}

class RsurfaceFrame : public TcylinderFrame {};

TEST_F(RsurfaceFrame, DerivativesByTheRelativeParameter)
{
    // Generator 1: the line (0, 0, 0) .. (4, 0, 0), C1 = (4 t, 0, 0).
    // Generator 2: the quarter circle of radius 2 about (0, 0, 3) in z = 3,
    // angle (pi / 2) t. Derivatives by u take the ranges 1 and pi / 2, and
    // -1 for generator 1 when it runs backwards.
    const double o[3] = {0, 0, 0}, x4[3] = {4, 0, 0};
    const double centre[3] = {0, 0, 3}, orient[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double r2 = std::sqrt(2.0), h = PI / 2;
    struct Case {
        int jdir;
        double u, v;
        double frame[9];
    } cases[] = {
        // jdir 0, (0.5, 0.25): C1 = (2, 0, 0), C1' = (4, 0, 0);
        // C2 = (r2, r2, 3), C2' = h (-r2, r2, 0).
        {0, 0.5, 0.25,
         {2 + 0.25 * (r2 - 2), 0.25 * r2, 0.75, 4 + 0.25 * (-h * r2 - 4), 0.25 * h * r2, 0, r2 - 2, r2, 3}},
        // jdir 1, (0.25, 0.5): C1 at 0.75 = (3, 0, 0), C1' = (-4, 0, 0);
        // C2 at angle pi / 8.
        {1, 0.25, 0.5,
         {3 + 0.5 * (2 * std::cos(PI / 8) - 3), 0.5 * 2 * std::sin(PI / 8), 1.5,
          -4 + 0.5 * (-h * 2 * std::sin(PI / 8) + 4), 0.5 * h * 2 * std::cos(PI / 8), 0,
          2 * std::cos(PI / 8) - 3, 2 * std::sin(PI / 8), 3}},
    };
    for (const Case &c : cases) {
        Rsurface_owner rs(make_rsurface(c.jdir, make_generator(GCO_STRING, make_line_string(o, x4)),
                                      make_generator(GCO_CONIC, create_conic(GCO_CREATE_ARC, centre, 2.0, 0.0, h, orient))));
        const double uv[2] = {c.u, c.v};
        double frame[9];
        ASSERT_EQ(eval_rsurface_uv_derivs(uv, rs.s, frame), 0) << c.jdir;
        for (int k = 0; k < 9; ++k) EXPECT_NEAR(frame[k], c.frame[k], 1e-12) << c.jdir << " [" << k << "]";
    }
    EXPECT_EQ(progress_text(), "");
    // A generator that is no curve is refused with its message.
    Rsurface_owner odd(make_rsurface(0, make_generator(GCO_STRING, make_line_string(o, x4)),
                                   make_generator(GCO_POINT, create_point(GCO_CREATE_POINT, 1.0, 2.0, 3.0))));
    const double uv[2] = {0.5, 0.5};
    double frame[9];
    EXPECT_EQ(eval_rsurface_uv_derivs(uv, odd.s, frame), -1);
    EXPECT_EQ(progress_text(), "  Unsupported Rsurface generator\n");
    const double P[3] = {1, 1, 1};
    double start[2], d;
    EXPECT_EQ(estimate_rsurface_uv(P, odd.s, start, &d), -1);
}

TEST(RsurfaceStart, RulingsAndGenerators)
{
    // The flat square 0 .. 10 in x and y between the lines y = 0 and y = 10.
    const double p00[3] = {0, 0, 0}, p10[3] = {10, 0, 0}, p01[3] = {0, 10, 0}, p11[3] = {10, 10, 0};
    Rsurface_owner rs(make_rsurface(0, make_generator(GCO_STRING, make_line_string(p00, p10)),
                                  make_generator(GCO_STRING, make_line_string(p01, p11))));
    struct Case {
        const char *what;
        double P[3];
        double u, v, distance;
    } cases[] = {
        // Nearest ruling x = 3 at 7 along it.
        {"above a ruling", {3, 7, 5}, 0.3, 0.7, 5},
        // Beyond generator 2: the ruling x = 3 is nearer but its foot lies
        // outside 0 .. 1; generator 2 itself gives (0.305, 1) at 2.
        {"beyond the second generator", {3.05, 12, 0}, 0.305, 1, 2},
        // Everything more than 1e5 away: the middle.
        {"far away", {3, 7, 2e5}, 0.5, 0.5, 2e5},
    };
    for (const Case &c : cases) {
        double uv[2] = {-9, -9}, d = -1;
        ASSERT_EQ(estimate_rsurface_uv(c.P, rs.s, uv, &d), 0) << c.what;
        EXPECT_NEAR(uv[0], c.u, 1e-9) << c.what;
        EXPECT_NEAR(uv[1], c.v, 1e-9) << c.what;
        EXPECT_NEAR(d, c.distance, 1e-6 * c.distance) << c.what;
    }

    // The projection onto a generator by its curve's kind.
    Gco_generator *line = make_generator(GCO_STRING, make_line_string(p00, p10));
    const double centre[3] = {0, 0, 0}, orient[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Gco_generator *arc = make_generator(GCO_CONIC, create_conic(GCO_CREATE_ARC, centre, 5.0, 0.0, PI, orient));
    Gco_generator *point = make_generator(GCO_POINT, create_point(GCO_CREATE_POINT, 1.0, 2.0, 3.0));
    struct Projection {
        const char *what;
        Gco_generator *g;
        double P[3];
        int result;
        double foot[3], param, distance;
    } projections[] = {
        {"string", line, {3, 4, 0}, 0, {3, 0, 0}, 0.3, 4},
        {"arc", arc, {0, 10, 0}, 0, {0, 5, 0}, PI / 2, 5},
        // Refused: the outputs are left as they were.
        {"no curve", point, {0, 10, 0}, -1, {-9, -9, -9}, -9, -9},
    };
    for (const Projection &p : projections) {
        double foot[3] = {-9, -9, -9}, t = -9, d = -9;
        ASSERT_EQ(project_point_to_generator(p.g, p.P, foot, &t, &d), p.result) << p.what;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(foot[k], p.foot[k], 1e-9) << p.what << " [" << k << "]";
        EXPECT_NEAR(t, p.param, 1e-9) << p.what;
        EXPECT_NEAR(d, p.distance, 1e-9) << p.what;
    }
    free_generator(&line);
    free_generator(&arc);
    free_generator(&point);
}

}  // namespace
