// Definition data of splines and conics: knots in distinct form with the
// outer knots added, the Bezier conversion of single-span curves, absolute
// poles, ellipse arguments, and the range of an edge's 3D curve agreeing
// with the curve's definition data.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "rerere/writer.h"
#include "tests/rerere/rerere_fixture.h"

namespace {

const double SPLINE_TWO_PI = 8.0 * std::atan(1.0);
// Four poles of degree 3 make exactly one span, the condition for the Bezier conversion in the
// tests below. Such a curve stores six knots.
const std::vector<double> kCubicPoints = {0, 0, 0, 1, 2, 0, 3, 2, 0, 4, 0, 0};

// Copies the arrays into vectors so that a whole array is compared at once, length included. Both
// helpers use n_knots, since each distinct knot has one multiplicity.
std::vector<double> knots_of(const DbasisDefDataSplCurve &r) { return {r.knots, r.knots + r.n_knots}; }
std::vector<int> mults_of(const DbasisDefDataSplCurve &r) { return {r.multiplicities, r.multiplicities + r.n_knots}; }

}  // namespace

using Spline_data = Rerere_fixture;

TEST_F(Spline_data, SingleSpanCubicBecomesBezierUnlessSwitchedOff)
{
    // The values 1 and 3 of ensure_bezier convert the curve and 0 and 2 leave it alone. Converted,
    // the range 0 to 2 becomes 0 to 1 and the model curve's type changes from 'n' to 'z'.
    struct Case {
        int ensure_bezier;
        std::vector<double> knots;
        bool bezier;
        char model_type;
    } cases[] = {{1, {0, 1}, true, 'z'}, {3, {0, 1}, true, 'z'}, {0, {0, 2}, false, 'n'}, {2, {0, 2}, false, 'n'}};
    for (const Case &c : cases) {
        translator_options.ensure_bezier = c.ensure_bezier;
        // The stored knots hold each end three times. The definition data adds the outer knot at
        // both ends, hence the multiplicities 4 and 4.
        int id = add_pcurve(model, 3, kCubicPoints, {0, 0, 0, 2, 2, 2});
        Gco_pcurve *pc = static_cast<Gco_pcurve *>(model.data()[id].entity);
        DbasisDefDataSplCurve record;
        ASSERT_EQ(get_pcurve_spline_data(&pc, 3, &record), 0);
        // The call takes the address of pc and may change which curve it points to, so the result
        // is stored back in the model record.
        model.data()[id].entity = pc;
        EXPECT_EQ(knots_of(record), c.knots) << c.ensure_bezier;
        EXPECT_EQ(mults_of(record), (std::vector<int>{4, 4}));
        EXPECT_EQ(record.bezier, c.bezier);
        EXPECT_EQ(record.degree, 3);
        EXPECT_EQ(record.n_poles, 4);
        EXPECT_EQ(record.weights, nullptr);
        // The conversion stays in the model.
        EXPECT_EQ(pc->type, c.model_type);
        // Index 5 is the last stored knot: 1 after the conversion, 2 without it.
        EXPECT_EQ(pc->knots[5], c.knots[1]);
    }
}

TEST_F(Spline_data, NearKnotsMergeAndPolesAreAbsolute)
{
    const double origin[3] = {10, 0, 0};
    // Quadratic with an interior knot given twice, 1e-9 of the range apart.
    int id = add_pcurve(model, 2, {1, 2, 3, 2, 2, 0, 3, 0, 0, 4, 1, 0, 5, 5, 5}, {0, 0, 1, 1 + 1e-9, 2, 2}, origin);
    Gco_pcurve *pc = static_cast<Gco_pcurve *>(model.data()[id].entity);
    pc->points[3] = 7.0;  // a weight that is ignored: the curve is not rational

    DbasisDefDataSplCurve space;
    ASSERT_EQ(get_pcurve_spline_data(&pc, 3, &space), 0);
    // The knots 1 and 1 + 1e-9 merge into exactly 1, the first of the pair, with multiplicity 2.
    // With the outer knots added, 3 + 2 + 3 = 8 matches five poles of degree 2: 5 + 2 + 1.
    EXPECT_EQ(knots_of(space), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(mults_of(space), (std::vector<int>{3, 2, 3}));
    // The first pole is stored as x = 1 relative to the origin's 10, so it is written as 11.
    EXPECT_EQ(std::vector<double>(space.poles, space.poles + 3), (std::vector<double>{11, 2, 3}));
    EXPECT_EQ(space.weights, nullptr);
    EXPECT_FALSE(space.bezier);

    DbasisDefDataSplCurve plane;
    ASSERT_EQ(get_pcurve_spline_data(&pc, 2, &plane), 0);
    EXPECT_EQ(plane.dimension, 2);
    // In dimension 2 the poles are packed two doubles apart with z dropped, so the second pole
    // starts at index 2: (2 + 10, 2).
    EXPECT_EQ(std::vector<double>(plane.poles, plane.poles + 4), (std::vector<double>{11, 2, 12, 2}));
}

TEST_F(Spline_data, RationalCurveCarriesItsWeights)
{
    int id = add_pcurve(model, 2, {1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 0, 1, 1});
    Gco_pcurve *pc = static_cast<Gco_pcurve *>(model.data()[id].entity);
    pc->rational = 1;
    // Index 7 is the weight of the second pole, 4 * 1 + 3. With the weights 1, sqrt(0.5), 1 these
    // poles describe a quarter of the unit circle.
    pc->points[7] = std::sqrt(0.5);
    DbasisDefDataSplCurve record;
    ASSERT_EQ(get_pcurve_spline_data(&pc, 3, &record), 0);
    ASSERT_NE(record.weights, nullptr);
    EXPECT_EQ(std::vector<double>(record.weights, record.weights + 3), (std::vector<double>{1, std::sqrt(0.5), 1}));
}

TEST_F(Spline_data, PsurfacePolesRowByRowWithOriginAndKnots)
{
    // Two rows of three columns, quadratic in u, linear in v.
    const double points[24] = {0, 0, 0, 1, 1, 0, 1, 2, 2, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 1, 2, 1, 0, 1};
    // The stored counts follow degree + points - 1 in each direction: 2 + 3 - 1 = 4 for u and 1 +
    // 2 - 1 = 2 for v.
    const double uknots[4] = {0, 0, 3, 3}, vknots[2] = {0, 5}, origin[3] = {0, 0, 100};
    int id = model.add(GCO_PSURFACE,
                       create_psurface(GCO_CREATE_PSURFACE_N, 2, 1, 3, 2, points, 0.0, uknots, vknots, origin, 0, 0, 1));
    const Gco_psurface *ps = static_cast<const Gco_psurface *>(model.data()[id].entity);
    DbasisDefDataSplSurface record;
    ASSERT_EQ(get_psurface_spline_data(ps, &record), 0);
    EXPECT_EQ(record.n_poles_u, 3);
    EXPECT_EQ(record.n_poles_v, 2);
    // u collapses to 0 and 3, each with multiplicity degree + 1 = 3, and v likewise gets 2 at each
    // end. The range stays 0 to 3, and bezier is false although both directions have a single
    // span.
    EXPECT_EQ(std::vector<double>(record.knots_u, record.knots_u + record.n_knots_u), (std::vector<double>{0, 3}));
    EXPECT_EQ(std::vector<int>(record.multiplicities_u, record.multiplicities_u + record.n_knots_u),
              (std::vector<int>{3, 3}));
    EXPECT_EQ(std::vector<int>(record.multiplicities_v, record.multiplicities_v + record.n_knots_v),
              (std::vector<int>{2, 2}));
    // Pole 4 is row 1, column 1.
    EXPECT_EQ(std::vector<double>(record.poles + 12, record.poles + 15), (std::vector<double>{1, 1, 101}));
    // Poles are packed three doubles apart with the weights in an array of their own. Weight 1
    // belongs to row 0, column 1, the one point given a weight of 2.
    ASSERT_NE(record.weights, nullptr);
    EXPECT_EQ(record.weights[1], 2.0);
    EXPECT_FALSE(record.bezier);
}

TEST_F(Spline_data, UniformPsurfaceStandsOnItsGeneratedKnots)
{
    // A uniform surface stores no knots of its own: 4 columns of degree 2
    // stand on 0, 0, 1, 2, 2.
    std::vector<double> points;
    for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 4; ++k) points.insert(points.end(), {double(k), double(j), 0, 1});
    int id = model.add(GCO_PSURFACE, create_psurface(GCO_CREATE_PSURFACE_S, 2, 1, 4, 2, points.data()));
    DbasisDefDataSplSurface record;
    ASSERT_EQ(get_psurface_spline_data(static_cast<Gco_psurface *>(model.data()[id].entity), &record), 0);
    // With the outer knots added the vector is 0, 0, 0, 1, 2, 2, 2, which is 4 + 2 + 1 = 7 knots:
    // three distinct values with multiplicities 3, 1, 3.
    EXPECT_EQ(std::vector<double>(record.knots_u, record.knots_u + record.n_knots_u), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(std::vector<int>(record.multiplicities_u, record.multiplicities_u + record.n_knots_u),
              (std::vector<int>{3, 1, 3}));
}

TEST_F(Spline_data, EllipseArguments)
{
    // The arc runs from 5 to 1, so its end is raised by a full turn to stay above the start, about
    // 7.28. The ellipse's end is already above its start and is kept, and its ratio is 2 / 4 =
    // 0.5.
    struct Case {
        char kind;
        double hmajor, hminor, start, end;
        double ratio, minor_length, end_written;
    } cases[] = {
        {'a', 10, 3, 5.0, 1.0, 1.0, 10, 1.0 + SPLINE_TWO_PI},  // a circle ignores hminor
        {'e', 4, 2, 0.5, 2.0, 0.5, 2, 2.0},
    };
    for (const Case &c : cases) {
        int id = add_conic(model, c.kind, c.hmajor, c.hminor, c.start, c.end);
        double centre[3], major[3], minor[3], ratio, angles[2];
        ASSERT_EQ(get_conic_ellipse_data(model.data(), id, centre, major, minor, &ratio, angles), 0);
        EXPECT_DOUBLE_EQ(ratio, c.ratio);
        // The axes come back as vectors from the centre, and their lengths are the half axes; for
        // the circle both are 10.
        EXPECT_DOUBLE_EQ(std::sqrt(major[0] * major[0] + major[1] * major[1] + major[2] * major[2]), c.hmajor);
        EXPECT_DOUBLE_EQ(std::sqrt(minor[0] * minor[0] + minor[1] * minor[1] + minor[2] * minor[2]), c.minor_length);
        EXPECT_EQ(angles[0], c.start);
        EXPECT_EQ(angles[1], c.end_written);
    }
}

TEST_F(Spline_data, RotatedFramePlacesCentreAndAxes)
{
    // Frame columns X = (0,1,0), Y = (-1,0,0), Z = (0,0,1); theta 90 degrees.
    const double vertex[3] = {1, 2, 3};
    // The matrix is written row by row, so the frame axes are read down its columns.
    const double orient[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    int id = model.add(GCO_CONIC, create_conic(GCO_CREATE_ELLIPSE, vertex, SPLINE_TWO_PI / 4, 2.0, 1.0, 0.0, 1.0, orient));
    double centre[3], major[3], minor[3], ratio, angles[2];
    ASSERT_EQ(get_conic_ellipse_data(model.data(), id, centre, major, minor, &ratio, angles), 0);
    // The centre is the frame times the vertex: x = -2, y = 1, z = 3. Turning by 90 degrees takes
    // the major axis from X to Y, 2 * (-1, 0, 0), and the minor axis from Y to -X, (0, -1, 0).
    const double expect_centre[3] = {-2, 1, 3}, expect_major[3] = {-2, 0, 0}, expect_minor[3] = {0, -1, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(centre[i], expect_centre[i], 1e-12);
        EXPECT_NEAR(major[i], expect_major[i], 1e-12);
        EXPECT_NEAR(minor[i], expect_minor[i], 1e-12);
    }
}

TEST_F(Spline_data, HyperbolaAndParabolaAreRefused)
{
    for (char kind : {'h', 'p'}) {
        // Cleared in each pass, so that the second kind has to raise the flag itself.
        rerere_error_flag = 0;
        int id = add_conic(model, kind, 2, 1, 0.0, 1.0);
        double centre[3], major[3], minor[3], ratio, angles[2];
        EXPECT_EQ(get_conic_ellipse_data(model.data(), id, centre, major, minor, &ratio, angles), -1);
        EXPECT_EQ(rerere_error_flag, 1);
        // The message carries the id, which differs in each pass, so the line of the first conic
        // cannot satisfy the second check.
        EXPECT_NE(progress().find("Error: Conic gco " + std::to_string(id) + " is Hyperbola or Parabola\n"),
                  std::string::npos);
    }
}

TEST_F(Spline_data, EdgeCurveRangeAgreesWithTheDefinitionData)
{
    // Five poles of degree 3 with the stored knots 0, 0, 0, 1, 2, 2, 2 give two spans that meet at
    // 1.
    const std::vector<double> two_span_cubic = {0, 0, 0, 1, 1, 0, 2, 0, 0, 3, 1, 0, 4, 0, 0};
    struct Case {
        const char *what;
        int ensure_bezier;
        int degree;
        std::vector<double> points, knots;
        bool trim;
        double extents[2];
        double start, end;
    } cases[] = {
        // A single span is rescaled to 0 .. 1 by the Bezier conversion; its
        // range follows.
        {"single span", 1, 3, kCubicPoints, {0, 0, 0, 2, 2, 2}, false, {0, 0}, 0, 1},
        {"single span kept", 0, 3, kCubicPoints, {0, 0, 0, 2, 2, 2}, false, {0, 0}, 0, 2},
        {"two spans", 1, 2, {0, 0, 0, 1, 1, 0, 2, 0, 0, 3, 1, 0}, {0, 0, 1, 3, 3}, false, {0, 0}, 0, 3},
        // A trim made explicit starts the curve at 0; trimmed within one
        // span, the curve becomes a single span and a Bezier too.
        {"trimmed to one span", 1, 3, two_span_cubic, {0, 0, 0, 1, 2, 2, 2}, true, {0.2, 0.8}, 0, 1},
        {"trimmed across spans", 1, 3, two_span_cubic, {0, 0, 0, 1, 2, 2, 2}, true, {0.5, 1.5}, 0, 1},
        {"extent past the end", 1, 3, two_span_cubic, {0, 0, 0, 1, 2, 2, 2}, true, {0.5, 2 + 1e-10}, 0, 1.5},
    };
    for (const Case &c : cases) {
        translator_options.ensure_bezier = c.ensure_bezier;
        int id = add_pcurve(model, c.degree, c.points, c.knots);
        Gco_pcurve *pc = static_cast<Gco_pcurve *>(model.data()[id].entity);
        // The extents in the table are used only when trim is set; the 0, 0 of the other rows
        // never reaches the curve.
        if (c.trim) {
            pc->trim = 1;
            pc->extents[0] = c.extents[0];
            pc->extents[1] = c.extents[1];
        }
        double range[2] = {-1, -1};
        ASSERT_EQ(get_edge_curve_range(model.data(), id, range), 0) << c.what;
        // A trim from 0.2 to 0.8 lies within one span and ends as 0 to 1 by conversion, while 0.5
        // to 1.5 crosses the knot at 1 and is only shifted, its length also being 1. In the last
        // case the end is cut back to 2, giving 2 - 0.5 = 1.5; the tolerance of 1e-12 would show
        // the extra 1e-10.
        EXPECT_NEAR(range[0], c.start, 1e-12) << c.what;
        EXPECT_NEAR(range[1], c.end, 1e-12) << c.what;

        // The pointer is read from the model again, because the range call works on the record and
        // may have left another curve there.
        pc = static_cast<Gco_pcurve *>(model.data()[id].entity);
        DbasisDefDataSplCurve record;
        ASSERT_EQ(get_pcurve_spline_data(&pc, 3, &record), 0) << c.what;
        model.data()[id].entity = pc;
        // Compared exactly and not within a tolerance: the edge range must be the same numbers as
        // the first and last knots of the written curve.
        EXPECT_EQ(record.knots[0], range[0]) << c.what;
        EXPECT_EQ(record.knots[record.n_knots - 1], range[1]) << c.what;
    }
}

TEST_F(Spline_data, EdgeCurveRangeOfOtherCurves)
{
    int arc = add_conic(model, 'a', 1, 1, 4.0, 1.0);
    int line = add_string(model, {0, 0, 0, 1, 0, 0, 2, 0, 0});
    int point = model.add(GCO_POINT, create_point(GCO_CREATE_POINT, 0.0, 0.0, 0.0));
    int parabola = add_conic(model, 'p', 1, 0, 0.0, 1.0);
    double range[2];
    ASSERT_EQ(get_edge_curve_range(model.data(), arc, range), 0);
    EXPECT_EQ(range[0], 4.0);
    // The arc's end lies below its start of 4, so it gains a full turn, as in the ellipse
    // arguments.
    EXPECT_EQ(range[1], 1.0 + SPLINE_TWO_PI);
    ASSERT_EQ(get_edge_curve_range(model.data(), line, range), 0);
    // A string's range is 0 to 1, here for three points, and does not grow with the number of
    // segments.
    EXPECT_EQ(range[0], 0.0);
    EXPECT_EQ(range[1], 1.0);
    EXPECT_EQ(get_edge_curve_range(model.data(), point, range), -1);
    EXPECT_EQ(get_edge_curve_range(model.data(), parabola, range), -1);
    // Taken after both failing calls, so one copy of the text holds both messages. The parabola
    // gets a message about its conic data, not the one for an unrecognised curve type.
    const std::string text = progress();
    EXPECT_NE(text.find("Error: Unrecognised 3D edge curve type for curve gco id " + std::to_string(point)),
              std::string::npos);
    EXPECT_NE(text.find("Error: Unable to obtain data for 3D Conic edge curve gco id " + std::to_string(parabola)),
              std::string::npos);
}
