// The kernel's conversions for CATIA V4 elements: the arc degree table and
// arc fits, rational pcurves made polynomial, power-basis segments and
// patches checked against the B-splines they come from, and flat psurfaces
// as planes.
#include "geometry/catia_geometry.h"

#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/curves.h"
#include "geometry/surface_eval.h"
#include "runtime/options.h"
#include "tests/support/curve_builders.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/surface_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr double CV_PI = 3.14159265358979323846;
const double CV_IDENTITY[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const double CV_ORIGIN[3] = {0, 0, 0};

// Owns one array that the kernel allocated with malloc. It holds a copy of the pointer's value, so
// it must be declared after the call that fills the pointer. Reusing that pointer for another call
// afterwards would leave the owner with the old array and the new one with no owner. A null
// pointer is harmless, since free ignores it.
struct Cv_malloced {
    void *p;
    ~Cv_malloced() { std::free(p); }
};

// The point of a power-basis segment of the degree at local t.
void power_point(const double *a, int degree, int dim, double t, double *out)
{
    // Horner's rule from the highest power down. Coefficients are stored by rising power with dim
    // values for each, so power i of coordinate c is a[i * dim + c]. With x coefficients 0, 3, 0,
    // 0 and t = 0.5 the steps give 0, 0, 3, 1.5.
    for (int c = 0; c < dim; ++c) {
        out[c] = 0.0;
        for (int i = degree; i >= 0; --i) out[c] = out[c] * t + a[i * dim + c];
    }
}

// The point of a power-basis patch of du x dv at local (u, v).
void patch_point(const double *a, int du, int dv, double u, double v, double *out)
{
    // The u power runs fastest in the coefficient array: the term u^i v^k starts at 3 * (k * (du +
    // 1) + i). For du = 3 the term u^2 v starts at 3 * (1 * 4 + 2) = 18.
    for (int c = 0; c < 3; ++c) out[c] = 0.0;
    double vk = 1.0;
    // vk and ui hold the current powers of v and u. They are multiplied up in the loop headers
    // after the body has run, so the first pass uses 1 and the constant term counts fully even at
    // u = v = 0.
    for (int k = 0; k <= dv; ++k, vk *= v) {
        double ui = 1.0;
        for (int i = 0; i <= du; ++i, ui *= u)
            for (int c = 0; c < 3; ++c) out[c] += a[3 * (k * (du + 1) + i) + c] * ui * vk;
    }
}

double cv_dist3(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The psurface's control net as plain arrays (relative to its origin).
struct Plain_net {
    // Poles go row after row with the column running fastest, three numbers each in xyz and one
    // weight each in w. That order is the one the patch conversions below take as their net.
    std::vector<double> xyz, w, u, v;
    int ncols, nrows, p, q;
    // The knot arrays hold poles + degree - 1 values, without the extra knot at either end that
    // some libraries keep: 7 columns of degree 3 have 9 knots. The sizes are read from s and not
    // from ncols or p, because u and v are declared first and are therefore initialised before
    // those members are set.
    explicit Plain_net(const Gco_psurface *s)
        : u(s->uknots, s->uknots + s->ncols + s->degree_u - 1), v(s->vknots, s->vknots + s->nrows + s->degree_v - 1),
          ncols(s->ncols), nrows(s->nrows), p(s->degree_u), q(s->degree_v)
    {
        for (int r = 0; r < nrows; ++r)
            for (int c = 0; c < ncols; ++c) {
                // Each pole of a row takes four doubles, the weight being the fourth. The first
                // three are copied as they stand, with no division or multiplication by the
                // weight.
                xyz.insert(xyz.end(), s->rows[r] + 4 * c, s->rows[r] + 4 * c + 3);
                w.push_back(s->rows[r][4 * c + 3]);
            }
    }
};

// Largest distance between the patch grid and the surface at 20 x 20
// parameters per patch.
double patch_grid_error(Gco_psurface *s, const double *coefs, const double *ub, const double *vb, int npu, int npv,
                        int du, int dv)
{
    double worst = 0.0;
    for (int i = 0; i < npu; ++i)
        for (int j = 0; j < npv; ++j)
            for (int a = 0; a <= 20; ++a)
                for (int b = 0; b <= 20; ++b) {
                    // Twenty steps give 21 values from 0 to 1 inclusive, so a border shared by two
                    // patches is measured from both sides. The local value is mapped linearly onto
                    // the patch's own interval in ub or vb, whatever its length.
                    const double lu = a / 20.0, lv = b / 20.0;
                    const double uv[2] = {ub[i] + lu * (ub[i + 1] - ub[i]), vb[j] + lv * (vb[j + 1] - vb[j])};
                    double want[3], got[3];
                    // EXPECT and not ASSERT, because a fatal assertion returns without a value and
                    // so does not compile in a function that returns double.
                    EXPECT_EQ(eval_psurface_points(s, 1, uv, want), 0);
                    // Patches are ordered with the v index running fastest, and each takes 3 * (du
                    // + 1) * (dv + 1) numbers. With npv = 4, patch (2, 1) is number 2 * 4 + 1 = 9.
                    patch_point(coefs + 3L * (i * npv + j) * (du + 1) * (dv + 1), du, dv, lu, lv, got);
                    // The patches were converted from the net relative to the psurface's origin,
                    // while the evaluator returns points with the origin included. It has to be
                    // added back before the two can be compared.
                    for (int c = 0; c < 3; ++c) got[c] += s->origin[c];
                    worst = std::max(worst, cv_dist3(want, got));
                }
    return worst;
}

// A rational surface of degrees p x q over a net of ncols x nrows, knots
// uniform, points on a bumpy sheet, weights varying.
Gco_psurface *make_rational_sheet(int p, int q, int ncols, int nrows)
{
    std::vector<double> pts;
    // The sines and cosines keep each weight between 0.75 and 1.25, so the weights stay positive
    // and the denominator of the surface cannot vanish. They also vary in both directions, which
    // makes the sheet truly rational in u and in v.
    for (int r = 0; r < nrows; ++r)
        for (int c = 0; c < ncols; ++c)
            pts.insert(pts.end(), {double(c), double(r), 0.5 * std::sin(0.7 * c + 0.4 * r),
                                   1.0 + 0.25 * std::sin(0.9 * c) * std::cos(0.6 * r)});
    std::vector<double> uk(ncols + p - 1), vk(nrows + q - 1);
    make_uniform_knots(p, static_cast<int>(uk.size()), uk.data());
    make_uniform_knots(q, static_cast<int>(vk.size()), vk.data());
    return create_psurface(GCO_CREATE_PSURFACE_N, p, q, ncols, nrows, pts.data(), 0.0, uk.data(), vk.data(), CV_ORIGIN, 0,
                           0, 1);
}

}  // namespace

// ---- arcs ------------------------------------------------------------------------------------------

TEST(CatiaArcTable, DegreeAndSegmentsByRatioAndSweep)
{
    Units_scope units;
    // The sweeps named in the case notes fit columns 15 degrees wide: 90, 135 and 180 degrees are
    // columns 5, 8 and 11. When an arc is divided, the column is that of one part, so 270 degrees
    // in two segments is looked up as 135.
    struct Case {
        double radius, sweep, tol;
        int degree, segs;
    } cases[] = {
        {1.0, CV_PI / 2, 1e-7, 7, 1},              // ratio 10: row 8, column 5
        {1.0, CV_PI, 1e-7, 9, 1},                  // a half turn is column 11
        {1.0, 1.5 * CV_PI, 1e-7, 9, 2},            // two halves of 135 degrees: column 8
        {100.0, 170.0 * CV_PI / 180.0, 1e-12, 10, 3},  // row 24 runs out at column 5
        {1.0, CV_PI / 2, 1.0, 5, 1},               // ratio below 0.01: row 0
        {1.0, 2.0 * CV_PI, 1.0, 7, 2},             // a full circle in two halves
    };
    for (const Case &c : cases) {
        // Both outputs start at 0 in each case, so a call that left them unset could not pass on
        // the values of the case before.
        int degree = 0, segs = 0;
        EXPECT_EQ(arc_poly_degree_and_segments(c.radius, c.sweep, c.tol, &degree, &segs), 0);
        EXPECT_EQ(degree, c.degree) << c.radius << " " << c.sweep;
        EXPECT_EQ(segs, c.segs) << c.radius << " " << c.sweep;
    }
}

TEST(CatiaArcFit, LayoutAndAccuracyOfTheQuarterCircle)
{
    Units_scope units;
    const double centre[3] = {0, 0, 0};
    Conic_owner arc(create_arc(centre, 1.0, 0.0, CV_PI / 2, CV_IDENTITY));
    // Two segments of degree 6: 2 x 5 + 2 points, C1 knots.
    Gco_pcurve *pc = nullptr;
    ASSERT_EQ(arc_to_poly_pcurve_fit(arc.c, 6, 2, &pc), 0);
    Pcurve_owner own(pc);
    // Each segment adds degree - 1 poles and the whole curve two more, since C1 joins take up the
    // rest. The knots then number 12 + 6 - 1 = 17, the length of the array compared below.
    ASSERT_EQ(pc->npoints, 12);
    EXPECT_EQ(pc->degree, 6);
    EXPECT_EQ(pc->rational, 0);
    // Poles are stored relative to the curve's origin, which is the start of the arc: pole (0, 0)
    // with origin x = 1 is the point (1, 0). Even a polynomial curve keeps four numbers for a
    // pole, so points[3] is the first pole's weight and must be 1.
    EXPECT_DOUBLE_EQ(pc->points[0], 0.0);
    EXPECT_DOUBLE_EQ(pc->points[1], 0.0);
    EXPECT_DOUBLE_EQ(pc->points[3], 1.0);
    EXPECT_DOUBLE_EQ(pc->origin[0], 1.0);
    // The end knots are repeated degree times, 6 here. The inner knot at the middle of the sweep
    // is repeated degree - 1 = 5 times, which leaves one continuous derivative across the join.
    const double knots[17] = {0, 0, 0, 0, 0, 0, CV_PI / 4, CV_PI / 4, CV_PI / 4, CV_PI / 4, CV_PI / 4, CV_PI / 2, CV_PI / 2, CV_PI / 2, CV_PI / 2, CV_PI / 2, CV_PI / 2};
    for (int i = 0; i < 17; ++i) EXPECT_NEAR(pc->knots[i], knots[i], 1e-15) << i;

    // The table's choice for 1e-7 holds the circle within it.
    Gco_pcurve *fit = nullptr;
    ASSERT_EQ(arc_to_poly_pcurve(arc.c, 1e-7, &fit), 0);
    Pcurve_owner own_fit(fit);
    EXPECT_EQ(fit->degree, 7);
    EXPECT_EQ(fit->npoints, 8);
    for (int i = 0; i <= 100; ++i) {
        // The parameter is the angle itself, and the fit is compared with cos t and sin t at that
        // same t. This holds the parametrization to the tolerance as well as the shape: a point on
        // the circle but at the wrong angle would fail.
        const double t = CV_PI / 2 * i / 100.0;
        double p[3];
        ASSERT_EQ(eval_pcurve_points(fit, 1, &t, 0, p), 0);
        EXPECT_NEAR(p[0], std::cos(t), 1e-7);
        EXPECT_NEAR(p[1], std::sin(t), 1e-7);
    }

    double e[3] = {0, 0, 0};
    Conic_owner ellipse(make_test_conic('e', e, 0.0, 2.0, 1.0, 0.0, 1.0, CV_IDENTITY));
    // Only circular arcs have this fit; a conic with unequal radii is refused with -1.
    EXPECT_EQ(arc_to_poly_pcurve(ellipse.c, 1e-6, &fit), -1);
    EXPECT_EQ(arc_to_poly_pcurve_fit(arc.c, 2, 1, &fit), -1);  // below the fits' order
}

TEST(CatiaRationalPcurve, PolynomialWithinToleranceOnTheSameBreaks)
{
    const double centre[3] = {1, 2, 3};
    Conic_owner arc(create_arc(centre, 5.0, 0.2, 2.9, CV_IDENTITY));
    Gco_pcurve *exact = nullptr;
    ASSERT_EQ(conic_to_pcurve(arc.c, &exact), 0);
    Pcurve_owner own_exact(exact);
    // The conversion below has something to do only when its input is rational, so the test stops
    // here if the exact arc is not.
    ASSERT_EQ(exact->rational, 1);
    struct Case {
        double tol;
    } cases[] = {{1e-3}, {1e-7}};
    for (const Case &c : cases) {
        Gco_pcurve *poly = nullptr;
        ASSERT_EQ(rational_pcurve_to_poly_tol(exact, c.tol, &poly), 0);
        Pcurve_owner own(poly);
        EXPECT_EQ(poly->rational, 0);
        EXPECT_GE(poly->degree, 3);
        EXPECT_LE(poly->degree, 9);
        EXPECT_DOUBLE_EQ(poly->knots[0], exact->knots[0]);
        // With degree + npoints - 1 knots in the array, the last one is at degree + npoints - 2.
        // The two curves may differ in degree and pole count, so each needs its own index.
        EXPECT_DOUBLE_EQ(poly->knots[poly->degree + poly->npoints - 2], exact->knots[exact->degree + exact->npoints - 2]);
        for (int i = 0; i <= 200; ++i) {
            // Both curves are evaluated at the same parameter, so the tolerance covers the
            // parametrization too and not only the distance between the two shapes.
            const double t = exact->knots[0] + (exact->knots[exact->degree + exact->npoints - 2] - exact->knots[0]) * i / 200;
            double a[3], b[3];
            ASSERT_EQ(eval_pcurve_points(exact, 1, &t, 0, a), 0);
            ASSERT_EQ(eval_pcurve_points(poly, 1, &t, 0, b), 0);
            EXPECT_LT(cv_dist3(a, b), c.tol) << t;
        }
    }
    Gco_pcurve *fixed = nullptr;
    ASSERT_EQ(pcurve_to_poly_degree(exact, 5, &fixed), 0);
    Pcurve_owner own_fixed(fixed);
    int nb = 0;
    double *b = nullptr;
    get_knot_breakpoints(exact->knots, exact->degree + exact->npoints - 1, exact->degree, &nb, &b);
    Cv_malloced own_b{b};
    // The same count as for the arc fits: nb breakpoints bound nb - 1 spans, and each span of
    // degree 5 adds 4 poles to the two extra ones. Two spans would give 10 poles.
    EXPECT_EQ(fixed->npoints, (nb - 1) * 4 + 2);
}

// ---- power-basis segments ------------------------------------------------------------------------------

TEST(CatiaPowerSegments, CubicBezierLineHasLinearCoefficientsOnly)
{
    // Evenly spaced poles make a cubic Bezier run at constant speed. In x the linear coefficient
    // is 3 * (1 - 0) = 3, the quadratic 3 * (2 - 2 + 0) = 0 and the cubic 3 - 6 + 3 - 0 = 0.
    const double pts[12] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0};
    const double knots[6] = {0, 0, 0, 1, 1, 1};
    double *coefs = nullptr, *breaks = nullptr;
    int nseg = 0, degree = 0;
    ASSERT_EQ(bspline_to_power_segments(pts, 4, 3, knots, 0, nullptr, 3, &coefs, &breaks, &nseg, &degree), 0);
    Cv_malloced own_c{coefs}, own_b{breaks};
    ASSERT_EQ(nseg, 1);
    ASSERT_EQ(degree, 3);
    const double want[12] = {0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(coefs[i], want[i], 1e-14) << i;
}

TEST(CatiaPowerSegments, SegmentsReproduceTheBspline)
{
    // Knots 0, 0, 0, 1, 2, 2, 2 of degree 3: two spans.
    const double pts[15] = {0, 0, 0, 1, 2, 0, 3, 3, 1, 5, 1, 2, 6, 0, 0};
    const double knots[7] = {0, 0, 0, 1, 2, 2, 2};
    // These are passed in the polynomial case too. A curve that used them would not be a cubic
    // polynomial, so the 1e-12 bound at degree 3 also shows that the weights are ignored when the
    // flag is 0.
    const double weights[5] = {1, 0.8, 1.3, 0.9, 1};
    int nb = 0;
    double *values = nullptr;
    int *idx = nullptr;
    get_knot_breakpoints_indexed(knots, 7, 3, &nb, &values, &idx);
    Cv_malloced own_v{values}, own_i{idx};
    ASSERT_EQ(nb, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(values[i], i);
        // The index is not a position in the knot array: the value 1 stands at position 3 there,
        // yet its index is 1.
        EXPECT_EQ(idx[i], i);
    }
    struct Case {
        int rational;
        double tol;
    } cases[] = {{0, 1e-12}, {1, 1e-4}};
    for (const Case &c : cases) {
        double *coefs = nullptr, *breaks = nullptr;
        int nseg = 0, degree = 0;
        ASSERT_EQ(bspline_to_power_segments(pts, 5, 3, knots, c.rational, weights, 3, &coefs, &breaks, &nseg, &degree),
                  0);
        Cv_malloced own_c{coefs}, own_b{breaks};
        ASSERT_EQ(nseg, 2);
        // A polynomial span is rewritten exactly and keeps its degree. A rational one has no
        // finite power form in general and is fitted, at degree 11 for a cubic, hence the much
        // wider tolerance of that case.
        EXPECT_EQ(degree, c.rational ? 11 : 3);
        for (int k = 0; k <= 2; ++k) EXPECT_DOUBLE_EQ(breaks[k], k);
        for (int s = 0; s < nseg; ++s)
            for (int i = 0; i <= 20; ++i) {
                const double t = i / 20.0;
                double want[6], got[3];
                // breaks[s] + t is the curve's parameter only because both spans have length 1.
                // Local t runs from 0 to 1 on a segment of any length, so longer spans would need
                // t scaled by breaks[s + 1] - breaks[s].
                ASSERT_EQ(eval_bspline_curve_derivs(pts, 5, 3, knots, c.rational, weights, 3, 0, breaks[s] + t, want), 0);
                power_point(coefs + s * (degree + 1) * 3, degree, 3, t, got);
                EXPECT_LT(cv_dist3(want, got), c.tol) << s << " " << t;
            }
    }
}

TEST(CatiaPowerSegments, RationalArcDegreesByVariant)
{
    const double centre[3] = {0, 0, 0};
    Conic_owner arc(create_arc(centre, 2.0, 0.0, 1.2, CV_IDENTITY));
    Gco_pcurve *pc = nullptr;
    ASSERT_EQ(conic_to_pcurve(arc.c, &pc), 0);
    Pcurve_owner own(pc);
    ASSERT_EQ(pc->degree, 2);
    std::vector<double> pts, w;
    for (int i = 0; i < pc->npoints; ++i) {
        // Splits the stored four numbers into the separate pole and weight arrays that the
        // conversion takes. The curve's origin is left out, which does not matter here: a shift
        // changes neither the degrees nor whether the segments join.
        pts.insert(pts.end(), pc->points + 4 * i, pc->points + 4 * i + 3);
        w.push_back(pc->points[4 * i + 3]);
    }
    double *coefs = nullptr, *breaks = nullptr;
    int nseg = 0, degree = 0;
    ASSERT_EQ(bspline_to_power_segments(pts.data(), pc->npoints, 2, pc->knots, 1, w.data(), 3, &coefs, &breaks, &nseg,
                                        &degree),
              0);
    // Each call allocates new arrays into the same two pointers, so the old ones are freed by hand
    // first. The owners are declared only after the last call.
    std::free(coefs);
    std::free(breaks);
    // Without a tolerance, a rational curve of degree 2 gets the fixed degree 9. The variant with
    // a tolerance picks a lower degree when that is enough: 3 for the coarse 0.1, something above
    // 3 for 1e-9.
    EXPECT_EQ(degree, 9);
    ASSERT_EQ(bspline_to_power_segments_tol(pts.data(), pc->npoints, 2, pc->knots, 1, w.data(), 3, 0.1, &coefs, &breaks,
                                            &nseg, &degree),
              0);
    std::free(coefs);
    std::free(breaks);
    EXPECT_EQ(degree, 3);
    ASSERT_EQ(bspline_to_power_segments_tol(pts.data(), pc->npoints, 2, pc->knots, 1, w.data(), 3, 1e-9, &coefs, &breaks,
                                            &nseg, &degree),
              0);
    Cv_malloced own_c{coefs}, own_b{breaks};
    EXPECT_GT(degree, 3);
    EXPECT_LE(degree, 9);
    // Every segment of the common degree ends where the next starts.
    for (int s = 0; s + 1 < nseg; ++s) {
        double end[3];
        // At local t = 1 the value is the sum of the segment's coefficients. It must match the
        // constant term of the next segment, which is that segment's start.
        power_point(coefs + s * (degree + 1) * 3, degree, 3, 1.0, end);
        EXPECT_LT(cv_dist3(end, coefs + (s + 1) * (degree + 1) * 3), 1e-9);
    }
}

TEST(CatiaPowerSegments, MalformedInputIsRefused)
{
    const double pts[6] = {0, 0, 0, 1, 0, 0};
    const double falling[2] = {1, 0};
    double *coefs = nullptr, *breaks = nullptr;
    // nseg starts at 7 so that the 0 expected after the refusal can only have been written by the
    // call.
    int nseg = 7, degree = 0;
    EXPECT_EQ(bspline_to_power_segments(pts, 2, 1, falling, 0, nullptr, 3, &coefs, &breaks, &nseg, &degree), -1);
    EXPECT_EQ(nseg, 0);
    EXPECT_EQ(coefs, nullptr);
    const double knots[2] = {0, 1};
    // One pole is too few, since a curve of degree 1 needs two.
    EXPECT_EQ(bspline_to_power_segments(pts, 1, 1, knots, 0, nullptr, 3, &coefs, &breaks, &nseg, &degree), -1);
    // The rational flag is set but there is no weight array to go with it.
    EXPECT_EQ(bspline_to_power_segments(pts, 2, 1, knots, 1, nullptr, 3, &coefs, &breaks, &nseg, &degree), -1);
}

TEST(CatiaPowerSegments, DegenerateSegmentsFoldIntoTheirNeighbours)
{
    // Three linear segments (0,0,0) -> (1,0,0) -> (1,0,0) -> (2,0,0).
    double coefs[18] = {0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0};
    double breaks[4] = {0, 1, 2, 3};
    int nseg = 3;
    remove_degenerate_segments(coefs, breaks, &nseg, 1, 3, 1e-7);
    ASSERT_EQ(nseg, 2);
    EXPECT_DOUBLE_EQ(breaks[1], 2.0);
    EXPECT_DOUBLE_EQ(breaks[2], 3.0);
    // A degenerate first segment: the next takes its place from its start.
    double first[12] = {5, 5, 5, 0, 0, 0, 5, 5, 5, 1, 1, 1};
    double fb[3] = {0, 1, 2};
    nseg = 2;
    remove_degenerate_segments(first, fb, &nseg, 1, 3, 1e-7);
    ASSERT_EQ(nseg, 1);
    EXPECT_DOUBLE_EQ(fb[1], 2.0);
    // The arrays are edited in place: the direction (1, 1, 1) of the second segment has moved down
    // into the first one's slot, and the segment now covers 0 to 2.
    EXPECT_DOUBLE_EQ(first[3], 1.0);
    // The only segment, degenerate: nothing remains.
    double single[6] = {1, 1, 1, 0, 0, 0};
    double sb[2] = {0, 1};
    nseg = 1;
    remove_degenerate_segments(single, sb, &nseg, 1, 3, 1e-7);
    EXPECT_EQ(nseg, 0);

    // uv: a degenerate first segment whose neighbour starts in its unit cell
    // is merged into it; one whose neighbour starts in the next cell is dropped.
    double merged[8] = {1.5 - 1e-9, 0.5, 1e-9, 0, 1.5, 0.5, 0.5, 0};
    double mb[3] = {0, 1, 2};
    nseg = 2;
    remove_degenerate_uv_segments(merged, mb, &nseg, 1, 1e-6);
    ASSERT_EQ(nseg, 1);
    EXPECT_DOUBLE_EQ(mb[0], 0.0);
    EXPECT_DOUBLE_EQ(mb[1], 2.0);
    EXPECT_DOUBLE_EQ(merged[0], 1.5 - 1e-9);
    // The starts 0.9999999 and 1.0 lie in cells 0 and 1. Joining them would stretch one segment
    // across the cell border, so the short one goes together with its interval and the range now
    // begins at 1.
    double dropped[8] = {0.9999999, 0.5, 1e-7, 0, 1.0, 0.5, 0.5, 0};
    double db[3] = {0, 1, 2};
    nseg = 2;
    remove_degenerate_uv_segments(dropped, db, &nseg, 1, 1e-6);
    ASSERT_EQ(nseg, 1);
    EXPECT_DOUBLE_EQ(db[0], 1.0);
    EXPECT_DOUBLE_EQ(dropped[0], 1.0);
    // A degenerate last uv segment is dropped, the previous kept as it was.
    double last[8] = {0.2, 0.2, 0.5, 0, 0.7, 0.2, 1e-8, 0};
    double lb[3] = {0, 1, 2};
    nseg = 2;
    remove_degenerate_uv_segments(last, lb, &nseg, 1, 1e-6);
    ASSERT_EQ(nseg, 1);
    EXPECT_DOUBLE_EQ(last[2], 0.5);
}

TEST(CatiaPowerSegments, TurningUvSpanIsSplit)
{
    // A quadratic uv curve that runs out to (2, 1) and back in its one span.
    const double pts[6] = {0, 0, 2, 1, 0, 0.01};
    const double knots[4] = {0, 0, 1, 1};
    int count = 0;
    double *params = nullptr;
    ASSERT_EQ(split_turning_uv_spans(pts, 3, 2, knots, 0, nullptr, 2, &count, &params), 0);
    Cv_malloced own{params};
    ASSERT_EQ(count, 1);
    EXPECT_DOUBLE_EQ(params[0], 0.5);
    double *coefs = nullptr, *breaks = nullptr;
    int nseg = 0, degree = 0;
    ASSERT_EQ(uv_bspline_to_power_segments(pts, 3, 2, knots, 0, nullptr, 2, &coefs, &breaks, &nseg, &degree), 0);
    Cv_malloced own_c{coefs}, own_b{breaks};
    ASSERT_EQ(nseg, 2);
    EXPECT_DOUBLE_EQ(breaks[1], 0.5);
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i <= 20; ++i) {
            double want[4], got[2];
            // The single span has been cut into two segments of length 0.5, so local i / 20 on
            // segment s is the curve parameter 0.5 * s + 0.5 * i / 20.
            ASSERT_EQ(eval_bspline_curve_derivs(pts, 3, 2, knots, 0, nullptr, 2, 0, 0.5 * s + 0.5 * i / 20.0, want), 0);
            power_point(coefs + s * 3 * 2, 2, 2, i / 20.0, got);
            EXPECT_NEAR(want[0], got[0], 1e-12);
            EXPECT_NEAR(want[1], got[1], 1e-12);
        }
}

// ---- power-basis patches -----------------------------------------------------------------------------

TEST(CatiaPowerPatches, BilinearPatchCoefficients)
{
    // Rows along v: P00, P10 (u), then P01, P11.
    const double net[12] = {1, 2, 3, 4, 2, 3, 1, 6, 4, 5, 7, 9};
    double a[12];
    bezier_patch_to_power_basis(net, 1, 1, a);
    const double *P00 = net, *P10 = net + 3, *P01 = net + 6, *P11 = net + 9;
    for (int c = 0; c < 3; ++c) {
        EXPECT_DOUBLE_EQ(a[c], P00[c]);
        EXPECT_DOUBLE_EQ(a[3 + c], P10[c] - P00[c]);
        EXPECT_DOUBLE_EQ(a[6 + c], P01[c] - P00[c]);
        // The mixed term is what the patch has beyond its two edge directions. For x the corners
        // 1, 4, 1, 5 give the coefficients 1, 3, 0 and 5 - 4 - 1 + 1 = 1.
        EXPECT_DOUBLE_EQ(a[9 + c], P11[c] - P10[c] - P01[c] + P00[c]);
    }
}

TEST(CatiaPowerPatches, PolynomialSurfaceIsExactPerPatch)
{
    std::vector<double> xyz;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 7; ++c) xyz.insert(xyz.end(), {c * 1.0, r * 1.5, std::sin(c + 0.5 * r)});
    Psurface_owner s(make_polynomial_psurface(3, 2, 7, 6, xyz));
    Plain_net n(s.s);
    double *coefs, *ub, *vb;
    // p and q go in as the degrees of the surface and come back as the degrees of the patches.
    // They therefore have to be set again before each conversion, and the coefficients must be
    // read with the returned values.
    int npu, npv, p = 3, q = 2;
    ASSERT_EQ(bspline_surface_to_power_patches(n.xyz.data(), 7, 6, &p, &q, n.u.data(), n.v.data(), 0, n.w.data(),
                                               &coefs, &ub, &vb, &npu, &npv),
              0);
    Cv_malloced oc{coefs}, ou{ub}, ov{vb};
    EXPECT_EQ(p, 3);
    EXPECT_EQ(q, 2);
    // With single inner knots the spans number poles minus degree: 7 - 3 = 4 in u and 6 - 2 = 4 in
    // v.
    EXPECT_EQ(npu, 4);
    EXPECT_EQ(npv, 4);
    EXPECT_LT(patch_grid_error(s.s, coefs, ub, vb, npu, npv, p, q), 1e-12);
}

TEST(CatiaPowerPatches, BicubicWithSingleInteriorKnotsByHand)
{
    // Knots 0 0 0 1 2 2 2 in both directions (5 x 5 poles): x = s, y = t and
    // z = s^2 t. x and y take the Greville abscissae 0, 1/3, 1, 5/3, 2; s^2
    // takes its blossom at the knot triples, 0, 0, 2/3, 8/3, 4, and z the
    // products. Patch (i, j) at local u = s - i, v = t - j is then
    // z = (i + u)^2 (j + v): a00 = i^2 j, a10 = 2 i j, a20 = j, a01 = i^2,
    // a11 = 2 i, a21 = 1, every other coefficient 0. A rational flag with
    // weights all 1 is still a rational surface: the fixed fit of degree 9 x
    // 9, which follows the same polynomial (its coefficients only roughly:
    // the fit's normal equations of degree 9 are poorly conditioned).
    const double greville[5] = {0, 1.0 / 3, 1, 5.0 / 3, 2}, square[5] = {0, 0, 2.0 / 3, 8.0 / 3, 4};
    std::vector<double> xyz, w(25, 1.0);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) xyz.insert(xyz.end(), {greville[c], greville[r], square[c] * greville[r]});
    const double knots[7] = {0, 0, 0, 1, 2, 2, 2};
    struct Case {
        int rational, degree;
        double tol;
    } cases[] = {{0, 3, 1e-12}, {1, 9, 1e-9}};  // coefficients, then points
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rational);
        double *coefs, *ub, *vb;
        int npu, npv, p = 3, q = 3;
        ASSERT_EQ(bspline_surface_to_power_patches(xyz.data(), 5, 5, &p, &q, knots, knots, c.rational, w.data(),
                                                   &coefs, &ub, &vb, &npu, &npv),
                  0);
        Cv_malloced oc{coefs}, ou{ub}, ov{vb};
        EXPECT_EQ(p, c.degree);
        EXPECT_EQ(q, c.degree);
        ASSERT_EQ(npu, 2);
        ASSERT_EQ(npv, 2);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(ub[k], k);
            EXPECT_EQ(vb[k], k);
        }
        const int n = p + 1;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                const double *a = coefs + 3L * (i * 2 + j) * n * n;
                // The rational fit is judged by points on the patch, because its individual
                // coefficients may drift while the surface still agrees. The comparison by
                // coefficient below is for the exact case only.
                if (c.rational) {
                    double worst = 0.0;
                    for (int e = 0; e <= 20; ++e)
                        for (int f = 0; f <= 20; ++f) {
                            const double u = e / 20.0, v = f / 20.0, s = i + u, t = j + v;
                            const double want[3] = {s, t, s * s * t};
                            double got[3];
                            patch_point(a, p, q, u, v, got);
                            worst = std::max(worst, cv_dist3(want, got));
                        }
                    EXPECT_LT(worst, c.tol) << "patch " << i << j;
                    continue;
                }
                for (int kv = 0; kv < n; ++kv)
                    for (int ku = 0; ku < n; ++ku) {
                        double want[3] = {0, 0, 0};
                        if (kv == 0 && ku == 0) want[0] = i;
                        if (kv == 0 && ku == 1) want[0] = 1;
                        if (kv == 0 && ku == 0) want[1] = j;
                        if (kv == 1 && ku == 0) want[1] = 1;
                        // Indexed by v power and then u power. For patch (1, 1) both rows are 1,
                        // 2, 1, which is (1 + u)^2 (1 + v) multiplied out.
                        const double z[2][3] = {{double(i * i * j), 2.0 * i * j, double(j)}, {double(i * i), 2.0 * i, 1}};
                        if (kv < 2 && ku < 3) want[2] = z[kv][ku];
                        for (int x = 0; x < 3; ++x)
                            EXPECT_NEAR(a[3 * (kv * n + ku) + x], want[x], c.tol)
                                << "patch " << i << j << " u^" << ku << " v^" << kv << " coordinate " << x;
                    }
            }
    }
}

TEST(CatiaPowerPatches, RationalDegreesWithoutSurfopt)
{
    // Degrees 3 x 2, 4 columns, 3 rows: a cross-section closed in the first
    // and third rows keeps u degree 3.
    struct Case {
        bool closed;
        int du, dv;
    } cases[] = {{true, 3, 9}, {false, 9, 9}};
    for (const Case &c : cases) {
        std::vector<double> pts;
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 4; ++k) {
                // Steps of 120 degrees bring the fourth column back to the first, while steps of
                // 90 stop at 270 and leave the section open. The closed ends meet only up to
                // rounding, as the sine of 2 pi computes to about -2.4e-16 and not 0. Both end
                // columns have weight 1, so the weights agree as well.
                const double a = k * 2.0 * CV_PI / (c.closed ? 3.0 : 4.0);
                pts.insert(pts.end(), {std::cos(a), std::sin(a), double(r), k == 1 || k == 2 ? 0.7 : 1.0});
            }
        const double uk[6] = {0, 0, 0, 1, 1, 1}, vk[4] = {0, 0, 1, 1};
        Psurface_owner s(create_psurface(GCO_CREATE_PSURFACE_N, 3, 2, 4, 3, pts.data(), 0.0, uk, vk, CV_ORIGIN, 0, 0, 1));
        Plain_net n(s.s);
        double *coefs, *ub, *vb;
        int npu, npv, p = 3, q = 2;
        ASSERT_EQ(bspline_surface_to_power_patches(n.xyz.data(), 4, 3, &p, &q, n.u.data(), n.v.data(), 1, n.w.data(),
                                                   &coefs, &ub, &vb, &npu, &npv),
                  0);
        Cv_malloced oc{coefs}, ou{ub}, ov{vb};
        EXPECT_EQ(p, c.du);
        EXPECT_EQ(q, c.dv);
        if (!c.closed) {
            EXPECT_LT(patch_grid_error(s.s, coefs, ub, vb, npu, npv, p, q), 1e-4);
        }
    }
    // Degree 10 in u gets 11.
    Psurface_owner s10(make_rational_sheet(10, 2, 11, 3));
    Plain_net n(s10.s);
    double *coefs, *ub, *vb;
    int npu, npv, p = 10, q = 2;
    ASSERT_EQ(bspline_surface_to_power_patches(n.xyz.data(), 11, 3, &p, &q, n.u.data(), n.v.data(), 1, n.w.data(),
                                               &coefs, &ub, &vb, &npu, &npv),
              0);
    Cv_malloced oc{coefs}, ou{ub}, ov{vb};
    EXPECT_EQ(p, 11);
    EXPECT_EQ(q, 9);
}

// An empty subclass, there to give these tests their own suite name while they use the fixture's
// progress text.
class CatiaSurfopt : public Progress_fixture {};

TEST_F(CatiaSurfopt, RationalSurfaceToleranceAndMessages)
{
    // Opened before the first conversion, so that the messages searched for below are captured.
    open_progress("surfopt.txt", false);
    struct Case {
        int p, q;
        double tol;
        bool loose;
    } cases[] = {{2, 2, 1.0, true}, {3, 3, 1e-5, false}};
    for (const Case &c : cases) {
        Psurface_owner s(make_rational_sheet(c.p, c.q, 6, 5));
        Plain_net n(s.s);
        double *coefs, *ub, *vb;
        int npu, npv, p = c.p, q = c.q;
        // The number before the tolerance is the highest degree the fit may use. It is 11 here and
        // 5 in the tight case below, where p and q both come back as 5.
        ASSERT_EQ(rational_surface_to_power_patches_tol(n.xyz.data(), 6, 5, &p, &q, n.u.data(), n.v.data(), 1,
                                                        n.w.data(), 11, c.tol, &coefs, &ub, &vb, &npu, &npv),
                  0);
        Cv_malloced oc{coefs}, ou{ub}, ov{vb};
        // A tolerance of 1.0 is met by the lowest fit, so a 2 x 2 surface comes back as 3 x 3. The
        // progress message checked below names the same degrees.
        if (c.loose) {
            EXPECT_EQ(p, 3);
            EXPECT_EQ(q, 3);
        }
        // The fits meet the tolerance at their 15 x 15 samples; between them
        // the error may rise a little above it.
        EXPECT_LT(patch_grid_error(s.s, coefs, ub, vb, npu, npv, p, q), c.loose ? 1.0 : 3 * c.tol);
    }
    const std::string text = progress_text();
    EXPECT_NE(text.find("Rational surface converted to non-rational degree 3 x degree 3 surface"), std::string::npos);
    // This has to be checked before the tight conversion that follows, which writes the very
    // message that must be absent here. The string is a copy taken earlier, so the last check
    // reads the progress text again.
    EXPECT_EQ(text.find("Error in conversion of rational surface"), std::string::npos);

    // Too tight even for the highest degree: the error is reported.
    Psurface_owner s(make_rational_sheet(3, 3, 5, 5));
    Plain_net n(s.s);
    double *coefs, *ub, *vb;
    int npu, npv, p = 3, q = 3;
    // Missing the tolerance is not a failure of the call: it still returns 0 and hands over
    // patches of the highest allowed degree, and only the message tells the user.
    ASSERT_EQ(rational_surface_to_power_patches_tol(n.xyz.data(), 5, 5, &p, &q, n.u.data(), n.v.data(), 1, n.w.data(),
                                                    5, 1e-14, &coefs, &ub, &vb, &npu, &npv),
              0);
    Cv_malloced oc{coefs}, ou{ub}, ov{vb};
    EXPECT_EQ(p, 5);
    EXPECT_EQ(q, 5);
    EXPECT_NE(progress_text().find("Error in conversion of rational surface - maximum error "), std::string::npos);
}

TEST(CatiaPowerPatches, SurplusKnotGoesWithItsColumnInBothDirections)
{
    // A bilinear sheet whose u knot 1 and v knot 1 appear twice (degree 1):
    // the twin columns and rows coincide, so the surface is the same after
    // dropping them.
    std::vector<double> pts;
    // The last v position is 3 although the last v knot is 2, so the second v span climbs twice as
    // fast as the first. The two directions differ, and swapping them would show in the grid
    // error.
    const double us[4] = {0, 1, 1, 2}, vs[4] = {0, 1, 1, 3};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) pts.insert(pts.end(), {us[c], vs[r], us[c] * vs[r], 1.0});
    const double uk[4] = {0, 1, 1, 2}, vk[4] = {0, 1, 1, 2};
    Psurface_owner s(create_psurface(GCO_CREATE_PSURFACE_N, 1, 1, 4, 4, pts.data(), 0.0, uk, vk, CV_ORIGIN));
    Plain_net n(s.s);
    double *coefs, *ub, *vb;
    int npu, npv, p = 1, q = 1;
    ASSERT_EQ(bspline_surface_to_power_patches(n.xyz.data(), 4, 4, &p, &q, n.u.data(), n.v.data(), 0, n.w.data(),
                                               &coefs, &ub, &vb, &npu, &npv),
              0);
    Cv_malloced oc{coefs}, ou{ub}, ov{vb};
    // Only the spans 0 to 1 and 1 to 2 give patches; the empty span between the twin knots gives
    // none.
    EXPECT_EQ(npu, 2);
    EXPECT_EQ(npv, 2);
    EXPECT_LT(patch_grid_error(s.s, coefs, ub, vb, npu, npv, p, q), 1e-12);
}

// ---- planes ------------------------------------------------------------------------------------------

TEST(CatiaPlanes, BilinearPatchesAndFlatNets)
{
    const double tol = 1e-3;
    struct Case {
        double corners[12];  // P00, P01 (first row), P10, P11
        int result;
    } cases[] = {
        {{1, 1, 0, 3, 1, 0, 1, 4, 0, 3, 4, 0}, 0},             // coplanar
        {{1, 1, 0, 3, 1, 0, 1, 4, 0, 3, 4, 2 * tol}, -1},      // fourth corner off by 2 tol
        {{1, 1, 0, 1, 1, 0, 1, 4, 0, 3, 4, 0}, 0},             // first row collapsed: a triangle
        {{1, 1, 0, 1, 1, 0, 1, 1, 0, 3, 4, 0}, -1},            // two collapsed edges
    };
    for (const Case &c : cases) {
        std::vector<double> pts;
        for (int i = 0; i < 4; ++i) pts.insert(pts.end(), {c.corners[3 * i], c.corners[3 * i + 1], c.corners[3 * i + 2], 1.0});
        const double k[2] = {0, 1};
        // A nonzero origin shows that the plane comes back in full coordinates: the first corner
        // (1, 1, 0) must appear as (11, 21, 30).
        const double origin[3] = {10, 20, 30};
        Psurface_owner s(create_psurface(GCO_CREATE_PSURFACE_N, 1, 1, 2, 2, pts.data(), 0.0, k, k, origin));
        Gco_plane *plane = nullptr;
        ASSERT_EQ(bilinear_psurface_to_plane(s.s, &plane, tol), c.result);
        // A refused surface leaves plane at the null it was set to for this case, so there is
        // nothing to check or free.
        if (!plane) continue;
        EXPECT_NEAR(plane->org[0], 10 + c.corners[0], 1e-12);
        EXPECT_NEAR(plane->org[1], 20 + c.corners[1], 1e-12);
        // The normal may point either way along z, so only its size is compared.
        EXPECT_NEAR(std::fabs(plane->c), 1.0, 1e-12);
        EXPECT_NEAR(plane->a * plane->org[0] + plane->b * plane->org[1] + plane->c * plane->org[2] + plane->d, 0.0, 1e-9);
        // When the first row has collapsed to a point it gives no direction, so the u axis is
        // checked only where the first two corners differ.
        if (c.corners[3] != c.corners[0]) {
            EXPECT_NEAR(plane->uvec[0], 1.0, 1e-12);  // along the first row
            EXPECT_NEAR(plane->uvec[1], 0.0, 1e-12);
        }
        free_plane(&plane);
    }

    // Bigger nets: tilted and flat within tol, or bent.
    struct Net_case {
        // The term bend * k * r twists the sheet off its tilted plane. At bend 0.1 the far corner,
        // k = 4 and r = 3, is lifted by 1.2, far beyond the tolerance of 0.001.
        double bend;
        int result;
    } nets[] = {{0.0, 0}, {0.1, -1}};
    for (const Net_case &c : nets) {
        std::vector<double> xyz;
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 5; ++k) xyz.insert(xyz.end(), {double(k), double(r), 0.5 * k + 0.25 * r + c.bend * k * r});
        Psurface_owner s(make_polynomial_psurface(3, 2, 5, 4, xyz));
        Gco_plane *plane = nullptr;
        ASSERT_EQ(psurface_to_plane(s.s, &plane, tol), c.result);
        if (!plane) continue;
        // Testing the poles is enough for the whole sheet: with equal weights each surface point
        // is a weighted mean of the poles, so it lies no farther from the plane than the farthest
        // pole.
        for (size_t i = 0; i < xyz.size(); i += 3)
            EXPECT_NEAR(plane->a * xyz[i] + plane->b * xyz[i + 1] + plane->c * xyz[i + 2] + plane->d, 0.0, tol);
        free_plane(&plane);
    }
}
