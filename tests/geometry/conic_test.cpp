// Conics: points and tangents of every kind against values worked out by
// hand in a turned frame, derivatives against central differences, reversal,
// closure, frames, the arc through three points and the intersection of two
// lines.
#include "gco/gco.h"
#include "geometry/curves.h"
#include "tests/support/curve_builders.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {


// A frame whose x axis is the model y axis, y axis the model z axis and z
// axis the model x axis (rows of orient: model x, y, z).
const double TURNED[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};

// Model point of a local point in the TURNED frame: (lx, ly, lz) -> (lz, lx, ly).
std::vector<double> turned(double lx, double ly, double lz) { return {lz, lx, ly}; }

Gco_conic *conic_record(char kind, const double *vertex, double theta, double a, double b, double s, double e,
                      const double *orient = TURNED)
{
    return make_test_conic(kind, vertex, theta, a, b, s, e, orient);
}

void expect_near(const double *actual, const std::vector<double> &expected, double tol, const std::string &what)
{
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tol) << what << " [" << i << "]";
}

TEST(ConicEvaluation, PointsAndTangentsAtHandValues)
{
    // Vertex (1, 2, 3) in the frame; theta pi/2 for the kinds that read it,
    // so that the in-plane offset (x, y) turns into (-y, x).
    const double v[3] = {1, 2, 3};
    const double r2 = std::sqrt(2.0);
    struct Case {
        char kind;
        double a, b, t;
        std::vector<double> offset, tangent;  // local, in the conic's plane
    } cases[] = {
        // Arcs ignore theta: a (cos t, sin t), a (-sin t, cos t).
        {'a', 2, 0, PI / 2, {0, 2}, {-2, 0}},
        {'a', 2, 0, PI / 4, {r2, r2}, {-r2, r2}},
        // Ellipse (3 cos t, 1 sin t) turned by pi/2: (-sin t, 3 cos t).
        {'e', 3, 1, 0, {0, 3}, {-1, 0}},
        {'e', 3, 1, PI / 2, {-1, 0}, {0, -3}},
        // Hyperbola (2 / cos t, tan t) turned: (-tan t, 2 / cos t);
        // at t = pi/4: (-1, 2 r2), tangent (-2, 2 r2) before the turn is
        // (2 sin t / cos^2 t, 1 / cos^2 t) = (2 r2, 2) -> (-2, 2 r2).
        {'h', 2, 1, 0, {0, 2}, {-1, 0}},
        {'h', 2, 1, PI / 4, {-1, 2 * r2}, {-2, 2 * r2}},
        // Parabola (t^2 / 4, t) turned: (-t, t^2 / 4), tangent (-1, t / 2).
        {'p', 4, 0, 2, {-2, 1}, {-1, 1}},
        {'p', 4, 0, -1, {1, 0.25}, {-1, -0.5}},
    };
    for (const Case &c : cases) {
        Conic_owner k(conic_record(c.kind, v, PI / 2, c.a, c.b, -1.0, 1.0));
        ASSERT_NE(k.c, nullptr);
        double pd[6], p[3];
        ASSERT_EQ(eval_conic_derivs(k.c, 1, &c.t, 0, pd), 0);
        ASSERT_EQ(eval_conic_points(k.c, 1, &c.t, 0, p), 0);
        const std::string what = std::string(1, c.kind) + " t=" + std::to_string(c.t);
        const std::vector<double> point = turned(v[0] + c.offset[0], v[1] + c.offset[1], v[2]);
        const std::vector<double> tangent = turned(c.tangent[0], c.tangent[1], 0);
        expect_near(pd, point, 1e-12, what + " point");
        expect_near(pd + 3, tangent, 1e-12, what + " tangent");
        expect_near(p, point, 1e-12, what + " point only");

        // The in-plane evaluator of the kind: centre plus the turned offset,
        // two coordinates at stride 2, the third at stride 3; any non-zero
        // flag normalises over start .. end (here -1 .. 1).
        const double u = (c.t + 1.0) / 2.0;
        double flat[4] = {9, 9, 9, 9}, full[3];
        switch (c.kind) {
        case 'a':
            eval_arc_plane_points(v, c.a, -1.0, 1.0, 1, &u, 2, 2, flat);
            eval_arc_plane_points(v, c.a, -1.0, 1.0, 1, &c.t, 3, 0, full);
            break;
        case 'e':
            eval_ellipse_plane_points(v, c.a, c.b, -1.0, 1.0, PI / 2, 1, &u, 2, 2, flat);
            eval_ellipse_plane_points(v, c.a, c.b, -1.0, 1.0, PI / 2, 1, &c.t, 3, 0, full);
            break;
        case 'h':
            eval_hyperbola_plane_points(v, c.a, c.b, -1.0, 1.0, PI / 2, 1, &u, 2, 2, flat);
            eval_hyperbola_plane_points(v, c.a, c.b, -1.0, 1.0, PI / 2, 1, &c.t, 3, 0, full);
            break;
        default:
            eval_parabola_plane_points(v, c.a, -1.0, 1.0, PI / 2, 1, &u, 2, 2, flat);
            eval_parabola_plane_points(v, c.a, -1.0, 1.0, PI / 2, 1, &c.t, 3, 0, full);
            break;
        }
        const std::vector<double> in_plane = {v[0] + c.offset[0], v[1] + c.offset[1], v[2]};
        expect_near(flat, {in_plane[0], in_plane[1], 9, 9}, 1e-12, what + " in plane, stride 2");
        expect_near(full, in_plane, 1e-12, what + " in plane, stride 3");
    }
}

TEST(ConicEvaluation, NormalisedParametersAndDerivativesMatchDifferences)
{
    const double v[3] = {0.5, -1, 2};
    const double oblique[9] = {0.36, 0.48, -0.8, -0.8, 0.6, 0, 0.48, 0.64, 0.6};
    struct Case {
        char kind;
        double a, b, s, e;
    } cases[] = {{'a', 2, 0, 0.3, 2.5}, {'e', 3, 1.5, -1, 4}, {'h', 1, 2, -1.2, 1.1}, {'p', 0.7, 0, -2, 3}};
    for (const Case &c : cases) {
        Conic_owner k(conic_record(c.kind, v, 0.4, c.a, c.b, c.s, c.e, oblique));
        ASSERT_NE(k.c, nullptr);
        const double u[3] = {0.0, 0.25, 1.0};
        const double t[3] = {c.s, 0.75 * c.s + 0.25 * c.e, c.e};
        double pu[18], pt[18];
        ASSERT_EQ(eval_conic_derivs(k.c, 3, u, 1, pu), 0);
        ASSERT_EQ(eval_conic_derivs(k.c, 3, t, 0, pt), 0);
        // The derivative stays with respect to t, not scaled by the range.
        for (int i = 0; i < 18; ++i) EXPECT_NEAR(pu[i], pt[i], 1e-12) << c.kind << " " << i;
        const double h = 1e-6, tm = 0.5 * (c.s + c.e), around[2] = {tm - h, tm + h};
        double pts[6], d[6];
        eval_conic_points(k.c, 2, around, 0, pts);
        eval_conic_derivs(k.c, 1, &tm, 0, d);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(d[3 + i], (pts[3 + i] - pts[i]) / (2 * h), 1e-6) << c.kind;
    }
}

TEST(ConicEvaluation, UnknownKindWritesNothingAndFails)
{
    const double v[3] = {0, 0, 0};
    Conic_owner k(conic_record('a', v, 0, 1, 0, 0, 1));
    k.c->type = 'x';
    double out[6] = {7, 7, 7, 7, 7, 7};
    const double t = 0.5;
    EXPECT_EQ(eval_conic_points(k.c, 1, &t, 0, out), -1);
    EXPECT_EQ(eval_conic_derivs(k.c, 1, &t, 0, out), -1);
    for (double x : out) EXPECT_EQ(x, 7.0);
}

TEST(ConicReversal, TracesTheSamePointsBackwards)
{
    const double v[3] = {1, -2, 0.5};
    const double oblique[9] = {0.36, 0.48, -0.8, -0.8, 0.6, 0, 0.48, 0.64, 0.6};
    for (char kind : {'a', 'e', 'h', 'p'}) {
        Conic_owner k(conic_record(kind, v, 0.7, 2, 1, -0.5, 1.2, oblique));
        const double t[3] = {-0.5, 0.3, 1.2};
        double before[9], after[9];
        eval_conic_points(k.c, 3, t, 0, before);
        reverse_conic(k.c);
        EXPECT_DOUBLE_EQ(k.c->start_angle, -1.2);
        EXPECT_DOUBLE_EQ(k.c->end_angle, 0.5);
        const double minus_t[3] = {0.5, -0.3, -1.2};
        eval_conic_points(k.c, 3, minus_t, 0, after);
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(after[i], before[i], 1e-12) << kind << " " << i;
        // Normalised 0 is now the old end.
        double start[3];
        const double zero = 0.0;
        eval_conic_points(k.c, 1, &zero, 1, start);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(start[i], before[6 + i], 1e-12) << kind;
    }
    // A quarter arc 0 .. pi/2 becomes -pi/2 .. 0, traversed the other way.
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Conic_owner arc(conic_record('a', v, 0, 1, 0, 0, PI / 2, identity));
    reverse_conic(arc.c);
    EXPECT_DOUBLE_EQ(arc.c->start_angle, -PI / 2);
    EXPECT_DOUBLE_EQ(arc.c->end_angle, 0.0);
    double d[6];
    const double at = -PI / 2;
    eval_conic_derivs(arc.c, 1, &at, 0, d);
    expect_near(d, {1, -1, 0.5}, 1e-12, "reversed arc start");
    expect_near(d + 3, {1, 0, 0}, 1e-12, "reversed arc tangent");
}

TEST(ConicClosure, FullArcsAndEllipsesOnly)
{
    const double v[3] = {0, 0, 0};
    struct Case {
        char kind;
        double s, e;
        int closed;
    } cases[] = {
        {'a', 0, 2 * PI, 1},       {'e', 0, 6.28318, 1},      {'a', 1, 1 - 2 * PI, 1},
        {'a', 0, PI, 0},           {'e', 0, 2 * PI + 2e-5, 0}, {'h', -PI, PI, 0},
    };
    for (const Case &c : cases) {
        Conic_owner k(conic_record(c.kind, v, 0, 2, 1, c.s, c.e));
        int closed = -1;
        double range[2];
        EXPECT_EQ(check_conic_closed(k.c, &closed, range), 0);
        EXPECT_EQ(closed, c.closed) << c.kind << " " << c.s << " .. " << c.e;
        EXPECT_EQ(range[0], c.s);
        EXPECT_EQ(range[1], c.e);
    }
}

TEST(ConicFrames, OrientFromTwoDirectionsAndAxesBack)
{
    const double centre[3] = {1, 2, 3};
    double x[3] = {2, 0, 0}, second[3] = {1, 5, 0}, vertex[3], orient[3][3];
    ASSERT_EQ(make_conic_orient(centre, x, second, vertex, orient), 0);
    expect_near(x, {1, 0, 0}, 1e-15, "x made unit");
    expect_near(second, {0, 1, 0}, 1e-15, "second replaced by y");
    expect_near(vertex, {1, 2, 3}, 1e-15, "vertex");
    double c[3], ax[3], ay[3], az[3];
    get_conic_axes(vertex, orient, c, ax, ay, az);
    expect_near(c, {1, 2, 3}, 1e-15, "centre");
    expect_near(az, {0, 0, 1}, 1e-15, "z axis");

    // A frame turned about z: the vertex is the centre in that frame.
    double x2[3] = {0, 1, 0}, s2[3] = {-1, 0, 0};
    ASSERT_EQ(make_conic_orient(centre, x2, s2, vertex, orient), 0);
    expect_near(vertex, {2, -1, 3}, 1e-15, "turned vertex");
    get_conic_axes(vertex, orient, c, ax, ay, az);
    expect_near(c, {1, 2, 3}, 1e-15, "turned centre");

    double tiny[3] = {1e-6, 0, 0}, any[3] = {0, 1, 0};
    EXPECT_EQ(make_conic_orient(centre, tiny, any, vertex, orient), -1);
    double along[3] = {1, 0, 0}, parallel[3] = {3, 0, 0};
    EXPECT_EQ(make_conic_orient(centre, along, parallel, vertex, orient), -1);
}

TEST(ThreePointArc, StartsAtFirstPassesSecondEndsAtThird)
{
    struct Case {
        std::vector<double> points;
        std::vector<double> centre;
        double radius, end;
    } cases[] = {
        // Counter-clockwise half circle about the origin.
        {{1, 0, 0, 0, 1, 0, -1, 0, 0}, {0, 0, 0}, 1, PI},
        // The same points the other way round the circle: still a half turn.
        {{1, 0, 0, 0, -1, 0, -1, 0, 0}, {0, 0, 0}, 1, PI},
        // Three quarters of a circle of radius 2 about (5, 5, 1) in a plane z = 1.
        {{7, 5, 1, 5, 7, 1, 5, 3, 1}, {5, 5, 1}, 2, 1.5 * PI},
    };
    for (const Case &c : cases) {
        Gco_conic *arc = nullptr;
        ASSERT_EQ(create_arc_from_3_points(c.points.data(), &arc), 0);
        Conic_owner owner(arc);
        EXPECT_EQ(arc->type, 'a');
        EXPECT_EQ(arc->start_angle, 0.0);
        EXPECT_NEAR(arc->end_angle, c.end, 1e-12);
        EXPECT_NEAR(arc->hmajor, c.radius, 1e-12);
        double ends[6];
        const double u[2] = {0, 1};
        eval_conic_points(arc, 2, u, 1, ends);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(ends[i], c.points[i], 1e-12);
            EXPECT_NEAR(ends[3 + i], c.points[6 + i], 1e-12);
        }
        // The middle point lies on the arc within its range: some parameter
        // of the sweep reaches it.
        double best = 1e9;
        for (int i = 0; i <= 2000; ++i) {
            const double t = arc->end_angle * i / 2000.0;
            double p[3];
            eval_conic_points(arc, 1, &t, 0, p);
            best = std::min(best, std::hypot(p[0] - c.points[3], p[1] - c.points[4], p[2] - c.points[5]));
        }
        EXPECT_LT(best, 0.01);
    }
    Gco_conic *arc = reinterpret_cast<Gco_conic *>(1);
    const double collinear[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    EXPECT_EQ(create_arc_from_3_points(collinear, &arc), -1);
    EXPECT_EQ(arc, nullptr);
    const double coincident[9] = {1, 1, 1, 1, 1, 1, 2, 0, 0};
    EXPECT_EQ(create_arc_from_3_points(coincident, &arc), -1);
}

TEST(LineIntersection, CrossingSkewParallelAndShortLines)
{
    double t0, t1, point[3];
    const double p0[3] = {0, 0, 0}, dx[3] = {1, 0, 0}, p1[3] = {2, -1, 0}, dy[3] = {0, 2, 0};
    ASSERT_EQ(intersect_lines(p0, dx, p1, dy, &t0, &t1, point), 1);
    EXPECT_NEAR(t0, 2, 1e-12);
    EXPECT_NEAR(t1, 0.5, 1e-12);
    expect_near(point, {2, 0, 0}, 1e-12, "crossing");

    // Skew lines: the parameters of the closest points, the point on the first.
    const double q1[3] = {3, 4, 5}, dz[3] = {0, 1, 0};
    ASSERT_EQ(intersect_lines(p0, dx, q1, dz, &t0, &t1, point), 1);
    EXPECT_NEAR(t0, 3, 1e-12);
    EXPECT_NEAR(t1, -4, 1e-12);
    expect_near(point, {3, 0, 0}, 1e-12, "skew");

    const double parallel[3] = {-2, 0, 0};
    EXPECT_EQ(intersect_lines(p0, dx, p1, parallel, &t0, &t1, point), 0);
    const double short_dir[3] = {1e-7, 0, 0};
    EXPECT_EQ(intersect_lines(p0, short_dir, p1, dy, &t0, &t1, point), 0);

    // Directions a little over 1e-6 are normalised, but their small cross
    // product counts as parallel.
    const double small0[3] = {2e-6, 0, 0}, small1[3] = {0, 3e-6, 0};
    EXPECT_EQ(intersect_lines(p0, small0, p1, small1, &t0, &t1, point), 0);

    // Nearly parallel lines (sine 1e-7) are met in the coordinate plane
    // normal to the largest component of the cross product.
    const double q2[3] = {0, 1, 0}, nearly[3] = {1, 1e-7, 0};
    ASSERT_EQ(intersect_lines(p0, dx, q2, nearly, &t0, &t1, point), 1);
    EXPECT_NEAR(t0, -1e7, 1e-3);
    EXPECT_NEAR(t1, -1e7, 1e-3);
    expect_near(point, {-1e7, 0, 0}, 1e-3, "nearly parallel");
}

}  // namespace
