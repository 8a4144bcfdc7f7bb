// Trims of generated surfaces through their defining data (generator
// curves, ruled-surface rails, angles of revolution, the straight directrix
// of a tabulated cylinder), the join of two pcurves, and the analytic
// surfaces rebuilt whole as surfaces of revolution.
#include "brep/conversion_services.h"
#include "brep/face_geometry.h"
#include "gco/gco.h"
#include "geometry/convert.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "tests/support/curve_builders.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/surface_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// Named, so that the unity build of the test folder keeps its helpers apart.
namespace generated_trims_test {

namespace {

const double PI = 4.0 * std::atan(1.0);

// The tolerance is absolute and applies to each coordinate on its own. The checks are EXPECT, so a
// wrong x still lets y and z be reported. p must point at three consecutive doubles; the calls
// that pass the address of an x member rely on y and z following it.
void expect_point(const double *p, double x, double y, double z, double tol = 1e-12)
{
    EXPECT_NEAR(p[0], x, tol);
    EXPECT_NEAR(p[1], y, tol);
    EXPECT_NEAR(p[2], z, tol);
}

const double IDENTITY[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The directrix comes as x, y, z triples and the generator is fixed as the segment from the origin
// to (3, 4, 0). Both strings are freed before returning while the tests go on reading
// t->directrix, so the cylinder has to hold copies of its own. The caller frees the cylinder.
Gco_tcylinder *make_tcylinder(const std::vector<double> &directrix_points, double low, double high)
{
    Gco_string *directrix = create_polyline_string(static_cast<int>(directrix_points.size() / 3),
                                                   directrix_points.data());
    const double p0[3] = {0, 0, 0}, p1[3] = {3, 4, 0};
    Gco_string *generator = make_line_string(p0, p1);
    Gco_tcylinder *t = create_tcylinder(GCO_CREATE_TCYLINDER, low, high, GCO_STRING, &directrix, GCO_STRING,
                                        &generator);
    free_string(&directrix);
    free_string(&generator);
    return t;
}

// The cast is unchecked, so g must hold a GCO_STRING curve. The pointer looks into the generator's
// own point array, packed as x, y, z: adding 3 reaches the second point. Fetch it again after a
// trim, which may replace the array.
const double *first_points(const Gco_generator *g)
{
    return static_cast<const Gco_string *>(g->curve)->sections[0].points;
}

}  // namespace

// ---- generator curves --------------------------------------------------------------------------

TEST(GeneratorTrim, EachCurveKindTakesTheRange)
{
    // An arc keeps its centre and radius and takes the range as its angles.
    double centre[3] = {1, 2, 3};
    Gco_conic *arc = create_arc(centre, 2.0, 0.0, 2 * PI, IDENTITY);
    Gco_generator *g = make_generator(GCO_CONIC, arc);
    ASSERT_EQ(trim_generator_curve(g, 0.25, 0.5), 0);
    const Gco_conic *c = static_cast<const Gco_conic *>(g->curve);
    // 0.25 and 0.5 are exact in binary and the range is taken over without arithmetic, so exact
    // comparison holds here.
    EXPECT_EQ(c->start_angle, 0.25);
    EXPECT_EQ(c->end_angle, 0.5);
    EXPECT_EQ(c->hmajor, 2.0);
    expect_point(&c->vertex.x, 1, 2, 3);
    free_generator(&g);

    // A two-point line becomes the segment between its points at 20% and 70%.
    const double a[3] = {0, 0, 0}, b[3] = {10, 20, 0};
    g = make_generator(GCO_STRING, make_line_string(a, b));
    ASSERT_EQ(trim_generator_curve(g, 0.2, 0.7), 0);
    const Gco_string *s = static_cast<const Gco_string *>(g->curve);
    ASSERT_EQ(s->sections[0].npoints, 2);
    // The segment runs by (10, 20, 0): 0.2 of that is (2, 4, 0) and 0.7 is (7, 14, 0).
    expect_point(s->sections[0].points, 2, 4, 0);
    expect_point(s->sections[0].points + 3, 7, 14, 0);
    free_generator(&g);

    // A polyline is cut along all its points: the points outside the range
    // go and the ends move onto it, so the curve stays the same shape.
    const double poly[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    g = make_generator(GCO_STRING, create_polyline_string(4, poly));
    // Each of the three unit legs takes a third of the range. 0.5/3 is therefore the middle of the
    // first leg, (0.5, 0, 0), and 2.5/3 the middle of the last, (0.5, 1, 0). Both corners lie
    // between them and stay, which gives four points again.
    ASSERT_EQ(trim_generator_curve(g, 0.5 / 3.0, 2.5 / 3.0), 0);
    s = static_cast<const Gco_string *>(g->curve);
    ASSERT_EQ(s->sections[0].npoints, 4);
    expect_point(s->sections[0].points, 0.5, 0, 0);
    expect_point(s->sections[0].points + 3, 1, 0, 0);
    expect_point(s->sections[0].points + 6, 1, 1, 0);
    expect_point(s->sections[0].points + 9, 0.5, 1, 0);
    free_generator(&g);

    // A pcurve is cut to the range, which becomes its knot range.
    const double pts[8] = {0, 0, 0, 1, 10, 0, 0, 1};
    const double knots[2] = {0, 10}, ext[2] = {0, 10}, origin[3] = {0, 0, 0};
    Gco_pcurve *line = create_pcurve(GCO_CREATE_PCURVE_N, 1, 2, pts, knots, origin, 0, ext);
    g = make_generator(GCO_PCURVE, line);
    ASSERT_EQ(trim_generator_curve(g, 2.5, 7.5), 0);
    const Gco_pcurve *pc = static_cast<const Gco_pcurve *>(g->curve);
    EXPECT_NEAR(pc->knots[0], 2.5, 1e-12);
    // A pcurve has npoints + degree - 1 knots, so its last one sits at npoints + degree - 2. For
    // this line that is 2 + 1 - 2 = 1.
    EXPECT_NEAR(pc->knots[pc->npoints + pc->degree - 2], 7.5, 1e-12);
    // Control points are stored relative to the origin, and a trim may divide the position between
    // the two in any way; the sum is what has to be 2.5.
    EXPECT_NEAR(pc->points[0] + pc->origin[0], 2.5, 1e-12);
    free_generator(&g);

    // Another kind is refused and left alone.
    Gco_point *point = create_point_xyz(1, 2, 3);
    g = make_generator(GCO_POINT, point);
    EXPECT_EQ(trim_generator_curve(g, 0.1, 0.2), -1);
    expect_point(&static_cast<const Gco_point *>(g->curve)->x, 1, 2, 3);
    free_generator(&g);
    EXPECT_EQ(trim_generator_curve(nullptr, 0.1, 0.2), -1);
}

// ---- generated surfaces --------------------------------------------------------------------------

class GeneratedTrim : public Progress_fixture {};

TEST_F(GeneratedTrim, TabulatedCylinderMovesItsDirectrix)
{
    // The directrix covers z 0 to 100 over the bounds 0 to 10, which is 10 units of z per unit of
    // v. Bounds 2 and 5 must therefore move its ends to z 20 and 50.
    Gco_tcylinder *t = make_tcylinder({0, 0, 0, 0, 0, 100}, 0.0, 10.0);
    // Evaluate once so that the cache exists and must be dropped.
    Surface_record rec(GCO_TCYLINDER, t);
    // v = 3 lies inside both the old bounds 0 to 10 and the new ones 2 to 5, so the same
    // parameters can be evaluated before and after the trim.
    double uv[2] = {0.5, 3.0}, before[3];
    ASSERT_EQ(eval_surface_points(&rec.data, 0, 1, uv, before), 0);
    ASSERT_EQ(trim_tcyl_v(t, 2.0, 5.0), 0);
    expect_point(first_points(t->directrix), 0, 0, 20);
    expect_point(first_points(t->directrix) + 3, 0, 0, 50);
    EXPECT_EQ(t->low_bound, 2.0);
    EXPECT_EQ(t->high_bound, 5.0);
    // The cached segments describe the directrix before the cut. Left in place, they would no
    // longer match the new points and bounds.
    EXPECT_EQ(t->segment_data, nullptr);
    // The surface keeps its points at the same parameters.
    double after[3];
    ASSERT_EQ(eval_surface_points(&rec.data, 0, 1, uv, after), 0);
    expect_point(after, before[0], before[1], before[2], 1e-9);
    free_tcylinder(&t);
}

TEST_F(GeneratedTrim, TabulatedCylinderRefusals)
{
    open_progress("tcyl.txt", false);
    // The third point is off the line of the first two. With a bend, moving two end points could
    // not reproduce the part between the new bounds, so the trim must refuse before it touches
    // bounds or points.
    Gco_tcylinder *bent = make_tcylinder({0, 0, 0, 0, 0, 50, 0, 10, 100}, 0.0, 10.0);
    EXPECT_EQ(trim_tcyl_v(bent, 2.0, 5.0), -1);
    EXPECT_NE(progress_text().find("  Tcyl unsupported directrix definition nsegs 1 nlocs 3\n"), std::string::npos);
    EXPECT_EQ(bent->low_bound, 0.0);
    EXPECT_EQ(bent->high_bound, 10.0);
    expect_point(first_points(bent->directrix) + 3, 0, 0, 50);
    free_tcylinder(&bent);

    // Equal bounds give the directrix no scale: refused, nothing changes.
    Gco_tcylinder *flat = make_tcylinder({0, 0, 0, 0, 0, 100}, 4.0, 4.0);
    EXPECT_EQ(trim_tcyl_v(flat, 2.0, 5.0), -1);
    EXPECT_EQ(flat->low_bound, 4.0);
    expect_point(first_points(flat->directrix) + 3, 0, 0, 100);
    free_tcylinder(&flat);
}

// The two rails are of different kinds with different parameter ranges: the string runs over 0 to
// 1 and the pcurve over 0 to 10. The fractions 0.25 and 0.75 must be scaled to each rail's own
// range, or the rulings would join points that do not belong together.
TEST_F(GeneratedTrim, RuledSurfaceCutsBothRailsAtTheSameFractions)
{
    const double a[3] = {0, 0, 0}, b[3] = {10, 0, 0};
    Gco_generator *rail0 = make_generator(GCO_STRING, make_line_string(a, b));
    const double pts[8] = {0, 5, 0, 1, 10, 5, 0, 1};
    const double knots[2] = {0, 10}, ext[2] = {0, 10}, origin[3] = {0, 0, 0};
    Gco_generator *rail1 = make_generator(GCO_PCURVE,
                                          create_pcurve(GCO_CREATE_PCURVE_N, 1, 2, pts, knots, origin, 0, ext));
    const double ref_ends[6] = {0, 0, 0, 0, 5, 0};
    Gco_string *ref = create_line_string(ref_ends);
    Gco_rsurface *rs = create_rsurface(GCO_CREATE_RSURFACE, 0, 0, 0.0, 1.0, &ref, &rail0, &rail1);
    free_string(&ref);
    free_generator(&rail0);
    free_generator(&rail1);
    ASSERT_NE(rs, nullptr);
    // Through the per-type dispatch, as the face trims reach it.
    Surface_record rec(GCO_RSURFACE, rs);
    ASSERT_EQ(trim_surface_u(&rec.data, 0, 0.25, 0.75), 0);
    double s = 0, e = 0;
    ASSERT_EQ(get_generator_extents(rs->generators[0], &s, &e), 0);
    // The string still reports 0 to 1 after the cut because its points moved instead, to x 2.5 and
    // 7.5. The pcurve keeps its parametrisation, so its extents shrink to 2.5 and 7.5.
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(e, 1.0);
    expect_point(first_points(rs->generators[0]), 2.5, 0, 0);
    expect_point(first_points(rs->generators[0]) + 3, 7.5, 0, 0);
    ASSERT_EQ(get_generator_extents(rs->generators[1], &s, &e), 0);
    EXPECT_NEAR(s, 2.5, 1e-12);
    EXPECT_NEAR(e, 7.5, 1e-12);
    // The rails bound the surface in v and nothing in its data can be cut for that direction, so
    // the dispatch answers -1.
    EXPECT_EQ(trim_surface_v(&rec.data, 0, 0.25, 0.75), -1);

    // A rail whose range cannot be read leaves the other rail whole.
    Gco_generator *bad = make_generator(GCO_POINT, create_point_xyz(0, 0, 0));
    std::swap(rs->generators[1], bad);
    // Rail 0 could be cut here and rail 1 cannot. Both ranges have to be read before the first
    // cut; otherwise rail 0 would start at x 5 instead of the 2.5 left by the earlier trim.
    EXPECT_EQ(trim_rsurf_u(rs, 0.5, 1.0), -1);
    expect_point(first_points(rs->generators[0]), 2.5, 0, 0);
    // Swapping back restores ownership: bad holds the point again and is freed alone, while the
    // surface frees its own pcurve rail.
    std::swap(rs->generators[1], bad);
    free_generator(&bad);
    free_rsurface(&rs);
}

// Trimmed to a part of its u range, a ruled surface is that part of itself,
// also when its first rail runs against u (jdir 1): every ruling stays.
TEST_F(GeneratedTrim, RuledSurfaceTrimKeepsItsRulingsWhicheverWayItsRailRuns)
{
    for (int jdir : {0, 1}) {
        SCOPED_TRACE(jdir);
        // The rails differ in length and slope, so a ruling that joins the wrong pair of points
        // gives a visibly different position.
        const double a[3] = {0, 0, 0}, b[3] = {10, 0, 0}, c[3] = {0, 5, 2}, d[3] = {8, 5, 0};
        Gco_rsurface *rs = make_rsurface(jdir, make_generator(GCO_STRING, make_line_string(a, b)),
                                         make_generator(GCO_STRING, make_line_string(c, d)));
        // The copy is taken before the trim and serves as the reference surface; its owner
        // releases it at the end of each pass.
        Rsurface_owner whole(copy_rsurface(&rs));
        ASSERT_EQ(trim_rsurf_u(rs, 0.25, 0.5), 0);
        for (double u : {0.0, 0.4, 1.0})
            for (double v : {0.0, 0.5, 1.0}) {
                // After the trim u runs over 0 to 1 again and covers the old 0.25 to 0.5, so u =
                // 0.4 was 0.25 + 0.25 * 0.4 = 0.35. With jdir 1 the part of the first rail to keep
                // is 0.5 to 0.75 in the rail's own direction.
                const double at[2] = {u, v}, was[2] = {0.25 + 0.25 * u, v};
                double p[3], q[3];
                ASSERT_EQ(eval_rsurface_points(rs, 1, at, p), 0);
                ASSERT_EQ(eval_rsurface_points(whole.s, 1, was, q), 0);
                expect_point(p, q[0], q[1], q[2]);
            }
        free_rsurface(&rs);
    }
}

TEST_F(GeneratedTrim, RevolutionTakesNewAnglesAndDropsItsCache)
{
    const double a[3] = {2, 0, 0}, b[3] = {2, 0, 5};
    Gco_string *generator_line = make_line_string(a, b);
    Gco_generator *generator = make_generator(GCO_STRING, generator_line);
    const double axis_ends[6] = {0, 0, 0, 0, 0, 1};
    Gco_string *axis = create_line_string(axis_ends);
    Gco_srevolution *sr = create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, 2 * PI, &axis, &generator);
    free_string(&axis);
    free_generator(&generator);
    Surface_record rec(GCO_SREVOLUTION, sr);
    // The angle PI/2 lies within the new range 0 to PI, and this first evaluation fills the cache
    // that the trim has to drop.
    double uv[2] = {0.5, PI / 2}, p[3];
    ASSERT_EQ(eval_surface_points(&rec.data, 0, 1, uv, p), 0);
    ASSERT_EQ(trim_surface_v(&rec.data, 0, 0.0, PI), 0);
    EXPECT_EQ(sr->start_angle, 0.0);
    EXPECT_EQ(sr->end_angle, PI);
    EXPECT_EQ(sr->segment_data, nullptr);
    double q[3];
    ASSERT_EQ(eval_surface_points(&rec.data, 0, 1, uv, q), 0);
    expect_point(q, p[0], p[1], p[2], 1e-9);
    free_srevolution(&sr);
}

// ---- joining pcurves --------------------------------------------------------------------------------

namespace {

// A pcurve of degree p over the points (x, y, 0, w = 1) and GCO knots.
Gco_pcurve *make_pcurve(int p, const std::vector<double> &xy, const std::vector<double> &knots,
                        const double origin[3] = nullptr, int rational = 0)
{
    std::vector<double> pts;
    for (size_t i = 0; i < xy.size(); i += 2) pts.insert(pts.end(), {xy[i], xy[i + 1], 0.0, 1.0});
    const double zero[3] = {0, 0, 0};
    // The knot list follows the GCO count of points + degree - 1, with each end value repeated
    // degree times: four cubic points take six knots. The first and last knots therefore give the
    // parameter range directly.
    const double ext[2] = {knots.front(), knots.back()};
    return create_pcurve(GCO_CREATE_PCURVE_N, p, static_cast<int>(xy.size() / 2), pts.data(), knots.data(),
                         origin ? origin : zero, 0, ext, 0, rational);
}

}  // namespace

TEST(JoinPcurves, CubicsMeetingEndToStart)
{
    Pcurve_owner a(make_pcurve(3, {0, 0, 1, 1, 2, 1, 3, 0}, {0, 0, 0, 1, 1, 1}));
    Pcurve_owner b(make_pcurve(3, {3, 0, 4, -1, 5, -1, 6, 0}, {0, 0, 0, 2, 2, 2}, nullptr, 1));
    Gco_pcurve *joined = nullptr;
    ASSERT_EQ(join_pcurves(a.p, b.p, &joined), 0);
    Pcurve_owner j(joined);
    // The end of a and the start of b are the same point and are stored once: 4 + 4 - 1 = 7.
    ASSERT_EQ(joined->npoints, 7);
    EXPECT_EQ(joined->degree, 3);
    // The second curve's knots 0 to 2 are shifted by the first curve's end, 1, and become 1 to 3.
    // The joint knot 1 appears three times, as often as the degree, so each cubic keeps its shape.
    const double knots[9] = {0, 0, 0, 1, 1, 1, 3, 3, 3};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(joined->knots[i], knots[i]) << i;
    EXPECT_EQ(joined->extents[0], 0.0);
    EXPECT_EQ(joined->extents[1], 3.0);
    // The flag was set on b alone; one rational input is enough to make the result rational.
    EXPECT_EQ(joined->rational, 1);
    EXPECT_EQ(joined->trim, 0);
    // Points take four doubles each (x, y, z, w), so index 3 is the joint and index 6 the far end
    // of b.
    expect_point(joined->points + 4 * 3, 3, 0, 0);
    expect_point(joined->points + 4 * 6, 6, 0, 0);
    // The inputs are left as they were.
    EXPECT_EQ(a.p->npoints, 4);
    EXPECT_EQ(b.p->knots[3], 2.0);
}

TEST(JoinPcurves, RefusalsMakeNothing)
{
    struct Case {
        const char *name;
        int degree_b;
        double gap;
    } cases[] = {
        {"ends 2e-4 apart", 3, 2e-4},
        {"quadratic and cubic", 2, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pcurve_owner a(make_pcurve(3, {0, 0, 1, 1, 2, 1, 3, 0}, {0, 0, 0, 1, 1, 1}));
        // Each case breaks one condition: the first shifts the start by the gap with equal
        // degrees, the second meets exactly at (3, 0) but is quadratic.
        Pcurve_owner b(c.degree_b == 3 ? make_pcurve(3, {3 + c.gap, 0, 4, 1, 5, 1, 6, 0}, {0, 0, 0, 2, 2, 2})
                                       : make_pcurve(2, {3, 0, 4, 1, 5, 0}, {0, 0, 1, 1}));
        // A non-null start value shows that a refusal clears the output itself. The address is
        // compared but not dereferenced.
        Gco_pcurve *joined = reinterpret_cast<Gco_pcurve *>(&a);
        EXPECT_EQ(join_pcurves(a.p, b.p, &joined), -1);
        EXPECT_EQ(joined, nullptr);
    }
}

TEST(JoinPcurves, SecondCurveMovesIntoTheFirstCurvesFrame)
{
    const double origin_b[3] = {10, 0, 0};
    Pcurve_owner a(make_pcurve(1, {0, 0, 10, 0}, {0, 1}));
    Pcurve_owner b(make_pcurve(1, {0, 0, 5, 5}, {0, 1}, origin_b));
    Gco_pcurve *joined = nullptr;
    ASSERT_EQ(join_pcurves(a.p, b.p, &joined), 0);
    Pcurve_owner j(joined);
    ASSERT_EQ(joined->npoints, 3);
    // The last point of b is (5, 5) relative to its origin (10, 0, 0), which is (15, 5) in the
    // frame of a.
    expect_point(joined->points + 8, 15, 5, 0);
    EXPECT_EQ(joined->knots[2], 2.0);
}

// ---- analytic surfaces as surfaces of revolution -----------------------------------------------------

namespace {

// Every point of the surface of revolution at a grid over its domain,
// handed to check.
template <typename F> void sample_srevolution(Gco_srevolution *sr, F check)
{
    double domain[4];
    get_srevolution_extents(sr, domain);
    Surface_record rec(GCO_SREVOLUTION, sr);
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j) {
            // The domain is ordered low u, low v, high u, high v. Nine steps per direction include
            // both ends, so the poles, apexes and seams are sampled too.
            const double uv[2] = {domain[0] + (domain[2] - domain[0]) * i / 8.0,
                                  domain[1] + (domain[3] - domain[1]) * j / 8.0};
            double p[3];
            ASSERT_EQ(eval_surface_points(&rec.data, 0, 1, uv, p), 0);
            check(p);
        }
}

// Height along the unit axis a through c and distance from it.
void axial(const double *p, const double *c, const double *a, double *h, double *rho)
{
    double d[3];
    for (int k = 0; k < 3; ++k) d[k] = p[k] - c[k];
    *h = d[0] * a[0] + d[1] * a[1] + d[2] * a[2];
    double r2 = 0;
    // What remains of d once its part along a is taken out is perpendicular to the axis, and its
    // length is the distance. With an a that is not of unit length both results would be wrong.
    for (int k = 0; k < 3; ++k) r2 += (d[k] - *h * a[k]) * (d[k] - *h * a[k]);
    *rho = std::sqrt(r2);
}

double slant_length(const Gco_srevolution *sr)
{
    const double *p = first_points(sr->generator);
    return std::sqrt((p[3] - p[0]) * (p[3] - p[0]) + (p[4] - p[1]) * (p[4] - p[1]) + (p[5] - p[2]) * (p[5] - p[2]));
}

}  // namespace

TEST(AnalyticRevolution, ConeGeneratorLengthAndApex)
{
    // The generator is 5 long unless the apex comes sooner. The apex lies |radius| / sin|angle|
    // along the slant: 20 / sin 0.5 = 41.7 leaves 5, while 2 / sin 1.5 = 2.005 cuts it short.
    struct Case {
        double radius, angle, length;
    } cases[] = {
        {20.0, -0.5, 5.0},                         // the apex lies 41.7 away
        {2.0, -1.5, 2.0 / std::sin(1.5)},          // 2.005: cut at the apex
        {3.0, 0.3, 5.0},                           // widening
        {-2.0, -0.5, 2.0 / std::sin(0.5)},         // 4.17 down to the apex below the centre
    };
    const double C[3] = {1, 2, 3}, A[3] = {0, 0, 1};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.angle);
        Gco_cone cone{GCO_CONE, c.radius, c.angle, {C[0], C[1], C[2]}, {1, 0, 0}, {A[0], A[1], A[2]}};
        Gco_srevolution *sr = nullptr;
        ASSERT_EQ(cone_to_srevolution(&cone, nullptr, &sr), 0);
        EXPECT_NEAR(slant_length(sr), c.length, 1e-12);
        EXPECT_EQ(sr->start_angle, 0.0);
        EXPECT_NEAR(sr->end_angle, 2 * PI, 1e-15);
        expect_point(sr->axis->sections[0].points, 1, 2, 3);
        sample_srevolution(sr, [&](const double *p) {
            double h, rho;
            axial(p, C, A, &h, &rho);
            // At height h the signed radius is radius + h * tan(angle). It is negative for the
            // case of radius -2, whereas rho is a distance, hence the absolute value.
            EXPECT_NEAR(rho, std::fabs(c.radius + h * std::tan(c.angle)), 1e-9);
        });
        // From the reference circle, the axis from the centre.
        expect_point(first_points(sr->generator), C[0] + c.radius, C[1], C[2]);
        expect_point(sr->axis->sections[0].points + 3, C[0] + A[0], C[1] + A[1], C[2] + A[2]);
        free_srevolution(&sr);
    }

    // A radius below 1e-4 closing upwards: the apex is the centre, the axis reversed.
    Gco_cone tip{GCO_CONE, 1e-5, -0.4, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    Gco_srevolution *sr = nullptr;
    ASSERT_EQ(cone_to_srevolution(&tip, nullptr, &sr), 0);
    // The conversion writes the snapped radius back into the caller's cone, so the input is not
    // left as it was.
    EXPECT_EQ(tip.radius, 0.0);
    expect_point(sr->axis->sections[0].points, 0, 0, 1);
    expect_point(sr->axis->sections[0].points + 3, 0, 0, 0);
    expect_point(first_points(sr->generator), 0, 0, 0);
    EXPECT_NEAR(slant_length(sr), 5.0, 1e-12);
    free_srevolution(&sr);
}

TEST(AnalyticRevolution, MoveConeGeneratorEndOntoTheAxis)
{
    Gco_cone cone{GCO_CONE, 2.0, -1.5, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    Gco_srevolution *sr = nullptr;
    ASSERT_EQ(cone_to_srevolution(&cone, nullptr, &sr), 0);
    // Push the far end off the apex a little, then snap it back.
    double *p = static_cast<Gco_string *>(sr->generator->curve)->sections[0].points;
    const double apex_h = 2.0 / std::tan(1.5);
    // The end is pulled back along the cone's own slant: at radius 0.01 it sits 0.01 / tan(1.5)
    // below the apex. The line through both points still meets the axis at apex_h, so the snap
    // must return exactly there and leave the start point alone.
    p[3] = 0.01;
    p[5] = apex_h - 0.01 / std::tan(1.5);
    ASSERT_EQ(snap_cone_generator_to_axis(sr), 0);
    expect_point(p + 3, 0, 0, apex_h, 1e-12);
    expect_point(p, 2, 0, 0);
    free_srevolution(&sr);

    // A generator parallel to the axis never meets it.
    Gco_cylinder cylinder{GCO_CYLINDER, 2.0, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    ASSERT_EQ(cylinder_to_srevolution(&cylinder, nullptr, &sr), 0);
    EXPECT_EQ(snap_cone_generator_to_axis(sr), -1);
    free_srevolution(&sr);
}

TEST(AnalyticRevolution, CylinderSphereAndTorusLieOnTheirSurfaces)
{
    const double C[3] = {1, -2, 0.5}, A[3] = {0, 0, 1};
    Gco_cylinder cylinder{GCO_CYLINDER, 2.0, {C[0], C[1], C[2]}, {0, 1, 0}, {0, 0, 1}};
    Gco_srevolution *sr = nullptr;
    ASSERT_EQ(cylinder_to_srevolution(&cylinder, nullptr, &sr), 0);
    EXPECT_NEAR(slant_length(sr), 10.0, 1e-12);
    // The generator starts at the centre plus radius times the reference direction: (1, -2, 0.5) +
    // 2 * (0, 1, 0) = (1, 0, 0.5).
    expect_point(first_points(sr->generator), 1, 0, 0.5);
    sample_srevolution(sr, [&](const double *p) {
        double h, rho;
        axial(p, C, A, &h, &rho);
        EXPECT_NEAR(rho, 2.0, 1e-9);
    });
    free_srevolution(&sr);

    Gco_cylinder sphere{GCO_SPHERE, 3.0, {C[0], C[1], C[2]}, {0, 1, 0}, {0, 0, 1}};
    ASSERT_EQ(sphere_to_srevolution(&sphere, nullptr, &sr), 0);
    const Gco_conic *arc = static_cast<const Gco_conic *>(sr->generator->curve);
    // The half circle from pole to pole is enough, since the turn about the axis sweeps out the
    // rest.
    EXPECT_NEAR(arc->start_angle, -PI / 2, 1e-15);
    EXPECT_NEAR(arc->end_angle, PI / 2, 1e-15);
    sample_srevolution(sr, [&](const double *p) {
        double h, rho;
        axial(p, C, A, &h, &rho);
        EXPECT_NEAR(std::hypot(h, rho), 3.0, 1e-9);
    });
    free_srevolution(&sr);

    // The reference direction is parallel to the axis, so the two span no plane in which the
    // generator arc could lie.
    Gco_cylinder flat{GCO_SPHERE, 1.0, {0, 0, 0}, {0, 0, 1}, {0, 0, 2}};
    sr = nullptr;
    EXPECT_EQ(sphere_to_srevolution(&flat, nullptr, &sr), -1);
    EXPECT_EQ(sr, nullptr);

    // The tube meets the axis where major + minor * cos(t) = 0. For 1 and 2 that is cos(t) = -0.5,
    // so the arc stops at t = 2.094 either side of the outer equator. At 2.0001 against 2 the tube
    // nearly touches the axis, and the full circle begins at -PI, on the inner side, instead of 0.
    struct Case {
        double major, minor, start, end;
    } tori[] = {
        {10.0, 2.0, 0.0, 2 * PI},
        {2.0001, 2.0, -PI, PI},
        {1.0, 2.0, -(PI - std::acos(0.5)), PI - std::acos(0.5)},
    };
    for (const Case &c : tori) {
        SCOPED_TRACE(c.major);
        Gco_torus torus{GCO_TORUS, c.major, c.minor, {C[0], C[1], C[2]}, {0, 1, 0}, {0, 0, 1}};
        ASSERT_EQ(torus_to_srevolution(&torus, nullptr, &sr), 0);
        arc = static_cast<const Gco_conic *>(sr->generator->curve);
        EXPECT_NEAR(arc->start_angle, c.start, 1e-12);
        EXPECT_NEAR(arc->end_angle, c.end, 1e-12);
        sample_srevolution(sr, [&](const double *p) {
            double h, rho;
            axial(p, C, A, &h, &rho);
            // rho cannot be negative, so this holds for the third torus because its arc ends at
            // the axis; points beyond it would come out mirrored and fail.
            EXPECT_NEAR(std::hypot(rho - c.major, h), c.minor, 1e-9);
        });
        free_srevolution(&sr);
    }
    EXPECT_NEAR(PI - std::acos(0.5), 2.094, 1e-3);
}

}  // namespace generated_trims_test
