// The free-form decoders of CATIA V4 elements: polynomial curves (with and
// without continuity optimisation, limits, B-spline blocks), draw curves,
// face edges, planes, constraints, surfaces with their closure and partial
// degeneracy, and NURBS elements; arrays and models built by the test
// builder in both part kinds, damaged counts and sizes refused.
#include <cmath>
#include <string>

#include "catia4/read/cat_freeform.h"
#include "geometry/bspline.h"
#include "geometry/surface_eval.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "tests/catia4/read/cat_element_test_util.h"

namespace {

// Knot span expected for curves decoded with the continuity switch off: the first piece of the
// cubic used throughout runs from (0,0) to (1,1), a chord of sqrt(2). The second piece leaves the
// joint at the speed the first arrives with, so its span is sqrt(2) again and the last knot is 2 *
// R2.
const double R2 = std::sqrt(2.0);

// The option values and masks the decoders read, restored on exit.
struct Decoder_options {
    // Copied by the member initialiser, so the old values are taken before the constructor body
    // changes anything. A test may then change further options by hand, such as cont_tol or
    // read_errors, and the destructor still undoes it. Guards may be nested: the inner one gives
    // back the values of the outer one.
    Translator_options saved = translator_options;
    int saved_entmask[ENTMASK_SIZE];
    explicit Decoder_options(int cont = 0)
    {
        // The size is that of the whole local array, so entmask must hold at least ENTMASK_SIZE
        // ints. Tests that switch an entity class off write to entmask directly and rely on this
        // copy.
        std::memcpy(saved_entmask, entmask, sizeof saved_entmask);
        translator_options.cont = cont;
        translator_options.cont_tol = 0.025;
        translator_options.units = 1.0;
        translator_options.pdegen = 0;
        translator_options.read_errors = 0;
    }
    ~Decoder_options()
    {
        translator_options = saved;
        std::memcpy(entmask, saved_entmask, sizeof saved_entmask);
    }
};

// A data array from sub-record data as the description-block readers lay
// it out: the limits' first three doubles, then the table.
std::vector<double> chain_array(const Cat_segment_chain &chain, int kind, int mvs)
{
    Cat_bytes bytes = cat_chain_limits_subrecord(chain, mvs).data;
    // Cuts or zero-fills the limits to exactly three doubles, so the table begins at double 3,
    // which is half word 12. The tests that damage single half words count on this: 0 and 1 are
    // the first and last segment, 12 the segment count, 16 and 17 the size and order of the first
    // segment.
    bytes.resize(24, 0);
    const Cat_bytes table = cat_chain_table_subrecord(chain, kind, mvs).data;
    bytes.insert(bytes.end(), table.begin(), table.end());
    // The decoders take a length in doubles, so a tail that is not a multiple of 8 bytes is filled
    // with zeros; 50 bytes become 56, or 7 doubles.
    bytes.resize((bytes.size() + 7) / 8 * 8, 0);
    std::vector<double> array(bytes.size() / 8);
    // The bytes are copied without conversion, so the array holds the numbers in the stored form
    // of the part kind, not necessarily as native doubles. The decoders do the converting.
    std::memcpy(array.data(), bytes.data(), bytes.size());
    return array;
}

// Pads a sub-record to whole doubles for the tables that have no limits in front, such as surfaces
// and constraints; half word 0 is then the start of the sub-record itself.
std::vector<double> bytes_array(Cat_bytes bytes)
{
    bytes.resize((bytes.size() + 7) / 8 * 8, 0);
    std::vector<double> array(bytes.size() / 8);
    // An empty vector may give a null data pointer, which memcpy must not be handed even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(array.data(), bytes.data(), bytes.size());
    return array;
}

// The whole chain of the segments, then limited as given.
Cat_segment_chain limited_chain(const std::vector<Cat_poly_segment> &segments, int first, int last, double t0,
                                double t1)
{
    // Segment numbers count from 1 and are stored as given, without a check. Tests use this to ask
    // for ranges that run past the last segment or end exactly on a joint.
    Cat_segment_chain chain = cat_whole_chain(segments);
    chain.first = first;
    chain.last = last;
    chain.t0 = t0;
    chain.t1 = t1;
    return chain;
}

// Each list holds power-basis coefficients from the constant upwards, in the segment's own
// parameter 0 .. 1. The three lists need the same length, since a segment has one order.
Cat_poly_segment segment3(std::vector<double> x, std::vector<double> y, std::vector<double> z)
{
    Cat_poly_segment s;
    s.coefficients = {std::move(x), std::move(y), std::move(z)};
    return s;
}

// x = t, y = t^3 over 0 .. 2, split at t = 1.
std::vector<Cat_poly_segment> cubic_t3()
{
    // The second piece is written in u = t - 1: x = 1 + u and y = (1 + u)^3 = 1 + 3u + 3u^2 + u^3.
    // Position and derivatives agree at the joint, so a decoder that looks for continuity can
    // reduce the joint to a single knot.
    return {segment3({0, 1, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}), segment3({1, 1, 0, 0}, {1, 3, 3, 1}, {0, 0, 0, 0})};
}

// Owns a decoded curve so that a failed ASSERT, which returns from the test at once, does not leak
// it. The pointer stays null when decoding is refused, and then nothing is freed.
struct Pcurve_holder {
    Gco_pcurve *p = nullptr;
    ~Pcurve_holder()
    {
        if (p) free_pcurve(&p);
    }
};

// Points are stored as four doubles each, the fourth being the weight, and relative to the curve's
// origin; the origin is added back before comparing, so a test can state absolute coordinates.
void expect_points(const Gco_pcurve *c, const std::vector<std::array<double, 3>> &expect, double tol = 1e-12)
{
    // Stops before the loop could read past a shorter point array. An ASSERT in a helper leaves
    // only the helper, so the calling test goes on with its other checks.
    ASSERT_EQ(c->npoints, static_cast<int>(expect.size()));
    for (size_t i = 0; i < expect.size(); ++i)
        for (int d = 0; d < 3; ++d)
            EXPECT_NEAR(c->points[4 * i + d] + c->origin[d], expect[i][d], tol) << "point " << i << " coordinate " << d;
}

// Only a bare pointer is passed, so the caller must not expect more knots than exist. The decoded
// form has npoints + degree - 1 knots, one fewer at each end than the textbook vector: 5 points of
// degree 3 have 7 knots, with each end value three times.
void expect_knots(const double *knots, const std::vector<double> &expect, double tol = 1e-12)
{
    for (size_t i = 0; i < expect.size(); ++i) EXPECT_NEAR(knots[i], expect[i], tol) << "knot " << i;
}

// The curve at parameters spread over its extents against f.
template <class F> void expect_curve_follows(Gco_pcurve *c, F f, int n = 9)
{
    // Takes n + 1 samples, both ends included. f receives the fraction of the way along the
    // extents and not the curve parameter, so one formula serves curves whose knots run to 2 and
    // to 2 * sqrt(2).
    for (int i = 0; i <= n; ++i) {
        const double s = static_cast<double>(i) / n;
        const double t = c->extents[0] + s * (c->extents[1] - c->extents[0]);
        double p[3];
        ASSERT_EQ(eval_nurbs_pcurve_points(c, 1, &t, 0, p), 0);
        const std::array<double, 3> want = f(s);
        // The tolerance grows with the size of the value: at y = 8 it is 9e-9, near zero it is
        // 1e-9.
        for (int d = 0; d < 3; ++d) EXPECT_NEAR(p[d], want[d], 1e-9 * (1 + std::fabs(want[d]))) << "at " << s;
    }
}

}  // namespace

// ---- curves ------------------------------------------------------------------------------------------

class CurveDecoder : public ::testing::TestWithParam<int> {};

TEST_P(CurveDecoder, CubicChainWithAndWithoutContinuity)
{
    // Sets the part kind for the duration of the test; it has to be the same kind the array below
    // is built in, or the numbers would be read in the wrong form.
    Part_kind kind(GetParam());
    const std::vector<double> xmat = chain_array(cat_whole_chain(cubic_t3()), CAT_CHAIN_CURVE, GetParam());
    const int lmat = static_cast<int>(xmat.size());
    {
        Decoder_options options(1);
        Pcurve_holder c;
        ASSERT_EQ(dr_cat_crv(0, 0, xmat.data(), lmat, &c.p), 0);
        EXPECT_EQ(c.p->degree, 3);
        // With a single joint knot each pole belongs to three successive knots: its x is their
        // mean and, for y = t^3, its y is their product. Knots 0, 1, 2 give (1, 0) and knots 1, 2,
        // 2 give (5/3, 4).
        expect_points(c.p, {{0, 0, 0}, {1.0 / 3, 0, 0}, {1, 0, 0}, {5.0 / 3, 4, 0}, {2, 8, 0}});
        expect_knots(c.p->knots, {0, 0, 0, 1, 2, 2, 2});
        EXPECT_EQ(c.p->trim, 0);
        EXPECT_NEAR(c.p->extents[0], 0.0, 1e-12);
        EXPECT_NEAR(c.p->extents[1], 2.0, 1e-12);
        expect_curve_follows(c.p, [](double s) { return std::array<double, 3>{2 * s, 8 * s * s * s, 0}; });
    }
    {
        Decoder_options options(0);
        Pcurve_holder c;
        ASSERT_EQ(dr_cat_crv(0, 0, xmat.data(), lmat, &c.p), 0);
        // The Bezier form keeps each piece's own polygon and shares only the joint: 2 * 3 + 1 = 7
        // points. By the same rule of means and products in t, the second piece has the triples
        // 1,1,2 and 1,2,2, hence (4/3, 2) and (5/3, 4).
        expect_points(c.p, {{0, 0, 0}, {1.0 / 3, 0, 0}, {2.0 / 3, 0, 0}, {1, 1, 0}, {4.0 / 3, 2, 0}, {5.0 / 3, 4, 0},
                            {2, 8, 0}});
        // The joint knot is repeated degree times. The first span equals the chord from (0,0) to
        // (1,1); the derivatives at the joint are (1, 3) on both sides, a ratio of 1, so the
        // second span is as long.
        expect_knots(c.p->knots, {0, 0, 0, R2, R2, R2, 2 * R2, 2 * R2, 2 * R2});
        EXPECT_EQ(c.p->trim, 0);
        EXPECT_NEAR(c.p->extents[1], 2 * R2, 1e-12);
        // The same law as for the shorter form above: the choice of method changes poles and
        // knots, not the shape of the curve.
        expect_curve_follows(c.p, [](double s) { return std::array<double, 3>{2 * s, 8 * s * s * s, 0}; });
    }
}

INSTANTIATE_TEST_SUITE_P(AixAndMvs, CurveDecoder, ::testing::Values(0, 1));

TEST(CurveDecoderTools, KnotDescriptionsToGcoKnots)
{
    double out[12] = {};
    // Without stored knots the range is divided evenly: 6 poles of degree 3 make 3 spans, so the
    // inner knots are 1/3 and 2/3 and the result has 6 + 3 - 1 = 8 values.
    ASSERT_EQ(cat_knots_to_gco(3, 6, 0.0, 1.0, nullptr, out), 0);
    expect_knots(out, {0, 0, 0, 1.0 / 3, 2.0 / 3, 1, 1, 1});
    // A full stored vector of 5 + 3 + 1 = 9 knots, each end repeated degree + 1 times. The
    // conversion drops the first and the last and leaves 7.
    const double clamped[] = {0, 0, 0, 0, 0.5, 2, 2, 2, 2};
    ASSERT_EQ(cat_knots_to_gco(3, 5, 0.0, 2.0, clamped, out), 0);
    expect_knots(out, {0, 0, 0, 0.5, 2, 2, 2});
    struct Case {
        int p, npt;
        std::vector<double> stored;
    } refused[] = {
        {3, 5, {0, 0, 0, 0.1, 0.5, 2, 2, 2, 2}},   // start not clamped
        {3, 5, {0, 0, 0, 0, 0.5, 1.9, 2, 2, 2}},   // end not clamped
        {3, 3, {}},                                // fewer poles than order
        {0, 3, {}},                                // no degree
    };
    for (const Case &c : refused) {
        // A marker value: a refused description must leave the output as it was, because callers
        // may go on with the knots they already have.
        out[0] = 42.0;
        // An empty list stands for no stored knots and is passed as null, so the last two cases
        // take the evenly spaced route and fail on pole count and degree alone.
        EXPECT_EQ(cat_knots_to_gco(c.p, c.npt, 0, 1, c.stored.empty() ? nullptr : c.stored.data(), out), -1);
        EXPECT_EQ(out[0], 42.0);
    }
}

TEST(CurveDecoderTools, ContinuityDecidesJointKnots)
{
    // With continuity on, the number of points shows how many joint knots went: two cubics have 7
    // points in Bezier form, and each knot taken from the joint takes one point with it.
    Decoder_options options(1);
    struct Case {
        const char *name;
        std::vector<Cat_poly_segment> segments;
        int npoints;
        std::vector<double> knots;
    } cases[] = {
        // A kink keeps the Bezier polygon and a triple joint knot.
        {"kink", {segment3({0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}), segment3({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0})},
         7, {0, 0, 0, 1, 1, 1, 2, 2, 2}},
        // Same direction, the second twice as fast: spans 1 and 2, C1 only
        // (the second derivatives do not agree).
        {"speeds", {segment3({0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}), segment3({1, 2, 0, 0}, {1, 4, 0, 0}, {0, 0, 0, 0})},
         6, {0, 0, 0, 1, 1, 3, 3, 3}},
        // One segment: its Bezier polygon.
        {"single", {segment3({0, 1, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0})}, 4, {0, 0, 0, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> xmat = chain_array(cat_whole_chain(c.segments), CAT_CHAIN_CURVE, 0);
        Pcurve_holder pc;
        ASSERT_EQ(dr_cat_crv(0, 0, xmat.data(), static_cast<int>(xmat.size()), &pc.p), 0);
        EXPECT_EQ(pc.p->npoints, c.npoints);
        // In the speeds case the first piece ends with derivative (1, 2) and the second starts
        // with (2, 4). The ratio 2 makes the second span 2, from 1 to 3, and the joint keeps two
        // knots: 6 points, 8 knots.
        expect_knots(pc.p->knots, c.knots);
    }
}

// A pole whose fit weights add up to less than the continuity tolerance is
// undefined: the continuity method gives up with its message and the chain
// is converted by the Bezier method, as with the continuity switch off.
TEST(CurveDecoderTools, UndefinedPoleFallsBackOnTheBezierPolygon)
{
    const std::vector<double> xmat = chain_array(
        cat_whole_chain({segment3({0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}),
                         segment3({1, 2, 0, 0}, {1, 4, 0, 0}, {0, 0, 0, 0})}),
        CAT_CHAIN_CURVE, 0);
    // Declared outside the inner block because the curve is compared after the options that
    // produced it are gone.
    Pcurve_holder bezier;
    {
        Decoder_options options(0);
        ASSERT_EQ(dr_cat_crv(0, 0, xmat.data(), static_cast<int>(xmat.size()), &bezier.p), 0);
    }
    Decoder_options options(1);
    // No sum of fit weights comes near a million, so the first pole examined already counts as
    // undefined.
    translator_options.cont_tol = 1e6;
    Progress_capture capture("undefined_pole");
    Pcurve_holder pc;
    ASSERT_EQ(dr_cat_crv(0, 0, xmat.data(), static_cast<int>(xmat.size()), &pc.p), 0);
    // The whole text is compared, so the message has to appear once and for pole 0: the method
    // stops at its first undefined pole and does not list the rest.
    EXPECT_EQ(capture.text(), "Pole not defined 0\n");
    // The loop below indexes both point arrays with one count, so differing lengths must end the
    // test here.
    ASSERT_EQ(pc.p->npoints, bezier.p->npoints);
    EXPECT_EQ(pc.p->npoints, 7);
    // Compares four doubles for each point, so the weights have to agree as well as the
    // coordinates.
    for (int i = 0; i < 4 * pc.p->npoints; ++i) EXPECT_DOUBLE_EQ(pc.p->points[i], bezier.p->points[i]) << i;
}

TEST(CurveDecoderTools, LimitsDropSliversAndWrapOverTheSeam)
{
    Decoder_options options(0);
    // Four straight unit legs round a square, each x, y; the whole chain is
    // converted, the limits give the extents.
    auto leg = [](double x0, double y0, double dx, double dy) { return segment3({x0, dx}, {y0, dy}, {0, 0}); };
    // The legs are numbered 1 to 4 and the last ends where the first begins, which is what gives a
    // range past the last leg a meaning. Each is of order 2, so a chain of n legs decodes to n + 1
    // points.
    const std::vector<Cat_poly_segment> square = {leg(0, 0, 1, 0), leg(1, 0, 0, 1), leg(1, 1, -1, 0), leg(0, 1, 0, -1)};
    struct Case {
        const char *name;
        int first, last;
        double t0, t1;
        double x0, y0, x1, y1;   // expected end points
        int npoints;
    } cases[] = {
        {"middle of one leg", 2, 2, 0.25, 0.75, 1, 0.25, 1, 0.75, 5},
        {"sliver at the start dropped", 1, 3, 0.9995, 0.5, 1, 0, 0.5, 1, 5},
        {"sliver at the end dropped", 1, 3, 0.5, 0.0005, 0.5, 0, 1, 1, 5},
        // Segment 1 appended as segment 5; the curve is cut at its extents.
        {"over the seam", 3, 5, 0.5, 0.5, 0.5, 1, 0.5, 0, 4},
        // Ends at the very start of a wrapped segment: the sliver test reads
        // the wrapped copy, and only that segment goes.
        {"over the seam to the start of the first leg", 3, 5, 0.5, 0.0, 0.5, 1, 0, 0, 5},
        {"over the seam to the start of the second leg", 3, 6, 0.5, 0.0, 0.5, 1, 1, 0, 4},
    };
    // With t0 = 0.9995 on leg 1 only 0.0005 of that leg is left, so the curve starts at leg 2, at
    // (1,0). All four legs are still converted, hence 5 points. In the seam case legs 3, 4 and the
    // copy of leg 1 are converted, hence 4.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> xmat =
            chain_array(limited_chain(square, c.first, c.last, c.t0, c.t1), CAT_CHAIN_CURVE, 0);
        Pcurve_holder pc;
        ASSERT_EQ(dr_cat_crv(0, 0, xmat.data(), static_cast<int>(xmat.size()), &pc.p), 0);
        double ends[6];
        // Evaluated at the extents rather than read from the first and last poles, since the poles
        // may lie beyond the limits.
        ASSERT_EQ(eval_nurbs_pcurve_points(pc.p, 1, &pc.p->extents[0], 0, ends), 0);
        ASSERT_EQ(eval_nurbs_pcurve_points(pc.p, 1, &pc.p->extents[1], 0, ends + 3), 0);
        EXPECT_NEAR(ends[0], c.x0, 1e-12);
        EXPECT_NEAR(ends[1], c.y0, 1e-12);
        EXPECT_NEAR(ends[3], c.x1, 1e-12);
        EXPECT_NEAR(ends[4], c.y1, 1e-12);
        EXPECT_EQ(pc.p->npoints, c.npoints);
    }
}

TEST(CurveDecoderTools, LimitWalkEndingPastTheTableReadsNoCoefficients)
{
    // A range over the seam whose tiny end lies on the segment after the
    // last: the head just past the table is inside the array but holds no
    // segment, so its order word must not lead the chord test past the end.
    Decoder_options options(0);
    auto leg = [](double x0, double y0, double dx, double dy) { return segment3({x0, dx}, {y0, dy}, {0, 0}); };
    Cat_segment_chain chain =
        cat_whole_chain({leg(0, 0, 1, 0), leg(1, 0, 0, 1), leg(1, 1, -1, 0), leg(0, 1, 0, -1)});
    chain.first = 3;
    chain.last = 5;
    chain.t0 = 0.5;
    chain.t1 = 0.0;
    std::vector<double> xmat = chain_array(chain, CAT_CHAIN_CURVE, 0);
    // Taken before the extra double is added, so it is the index of the first double after the
    // table, where the head of a fifth segment would stand.
    const int table_end = static_cast<int>(xmat.size());
    // The added double lies within the length passed on, so a bounds check on the head alone would
    // let it be read.
    xmat.push_back(0.0);
    // There are four half words to a double, and the second one of a segment head holds its order.
    set_xmat_half(xmat.data(), 4 * table_end + 1, 0x7FFF);   // an order word far past the array
    int first = 0, last = 0;
    double t0 = 0, t1 = 0;
    EXPECT_EQ(get_crv_seg_limits(xmat.data(), static_cast<int>(xmat.size()), 4, &first, &last, &t0, &t1), 1);
    // The range 3 .. 5 ending at 0.0 is moved back to the end of segment 4, the same place in
    // space, so t1 becomes 1.0.
    EXPECT_EQ(last, 4);
    EXPECT_EQ(t1, 1.0);
}

// A later segment that starts at rest (no first leg) carries no speed ratio
// over its joint: it takes the span of the segment before it, where the
// ratio would give it none and repeat the joint knot 2n times.
TEST(CurveDecoderTools, SegmentStartingAtRestKeepsAKnotSpan)
{
    Decoder_options options(0);
    // x = u, then x = 1 + u^2, y = u^3: the second segment ends at (2, 1).
    const std::vector<double> curve = chain_array(
        cat_whole_chain({segment3({0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}),
                         segment3({1, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 0})}),
        CAT_CHAIN_CURVE, 0);
    // The same in a face's patch space: patches (1,1) and (2,1).
    auto edge_seg = [](int pu, std::vector<double> u, std::vector<double> v) {
        // An edge segment has u and v only, and both are local to the patch it names. In patch 2 a
        // local u of 0 means 1 in the face's parameter space, so this edge traces the same path as
        // the curve above.
        Cat_poly_segment s;
        s.coefficients = {std::move(u), std::move(v)};
        s.patch_u = pu;
        s.patch_v = 1;
        return s;
    };
    const std::vector<double> edge = chain_array(
        cat_whole_chain({edge_seg(1, {0, 1, 0, 0}, {0, 0, 0, 0}), edge_seg(2, {0, 0, 1, 0}, {0, 0, 0, 1})}),
        CAT_CHAIN_EDGE, 0);
    for (bool is_edge : {false, true}) {
        SCOPED_TRACE(is_edge ? "face edge" : "curve");
        const std::vector<double> &xmat = is_edge ? edge : curve;
        Pcurve_holder pc;
        if (is_edge) {
            void *entity = nullptr;
            ASSERT_EQ(dr_cat_edge(xmat.data(), static_cast<int>(xmat.size()), &entity), 0);
            // The decoder hands out an untyped pointer and the caller owns the result; putting it
            // in the holder at once covers the ASSERTs that follow.
            pc.p = static_cast<Gco_pcurve *>(entity);
        } else {
            ASSERT_EQ(dr_cat_crv(0, 0, xmat.data(), static_cast<int>(xmat.size()), &pc.p), 0);
        }
        ASSERT_EQ(pc.p->npoints, 7);
        // The first span is the chord 1 of the straight piece and the second takes it over, giving
        // knots 0, 1 and 2. A span of zero would instead put both ends of the second piece on one
        // knot.
        expect_knots(pc.p->knots, {0, 0, 0, 1, 1, 1, 2, 2, 2});
        EXPECT_NEAR(pc.p->extents[1], 2.0, 1e-12);
        // 1.5 is half way through the second span, u = 0.5 there: x = 1 + 0.25 and y = 0.125. This
        // shows that the borrowed span still maps linearly onto the segment's own parameter.
        const double t[2] = {1.5, 2.0};
        double p[6];
        ASSERT_EQ(eval_nurbs_pcurve_points(pc.p, 2, t, 0, p), 0);
        EXPECT_NEAR(p[0], 1.25, 1e-12);
        EXPECT_NEAR(p[1], 0.125, 1e-12);
        EXPECT_NEAR(p[3], 2.0, 1e-12);
        EXPECT_NEAR(p[4], 1.0, 1e-12);
    }
}

TEST(CurveDecoderTools, MixedOrdersAndTinySegments)
{
    Decoder_options options(0);
    // Orders 3 and 4: degree 3, the quadratic exact.
    const std::vector<Cat_poly_segment> mixed = {segment3({0, 2, 1}, {0, 0, 1}, {0, 0, 0}),
                                                 segment3({3, 4, 0, 1}, {1, 2, 0, 0}, {0, 0, 0, 0})};
    const std::vector<double> xmat = chain_array(cat_whole_chain(mixed), CAT_CHAIN_CURVE, 0);
    Pcurve_holder pc;
    ASSERT_EQ(dr_cat_crv(0, 0, xmat.data(), static_cast<int>(xmat.size()), &pc.p), 0);
    EXPECT_EQ(pc.p->degree, 3);
    double p[3];
    // With degree 3 the first three knots are the start value, so knots[3] is the end of the first
    // span. At half of it u = 0.5, giving x = 1 + 0.25 and y = 0.25.
    const double mid = pc.p->knots[3] / 2;   // half way along the first segment
    ASSERT_EQ(eval_nurbs_pcurve_points(pc.p, 1, &mid, 0, p), 0);
    EXPECT_NEAR(p[0], 1.25, 1e-12);
    EXPECT_NEAR(p[1], 0.25, 1e-12);

    // A tiny straight piece after a long leg goes; bent, it stays.
    for (bool bent : {false, true}) {
        // The third piece begins exactly where the tiny one ends in both variants, so the chain
        // itself has no gap. Three cubics make 3 * 3 + 1 = 10 points; with the tiny one dropped, 2
        // * 3 + 1 = 7 remain.
        const std::vector<Cat_poly_segment> chain = {
            segment3({0, 10, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}),
            segment3({10, 1e-4, 0, 0}, {0, bent ? 2e-3 : 0, 0, 0}, {0, 0, 0, 0}),
            segment3({10 + 1e-4, 10, 0, 0}, {bent ? 2e-3 : 0, 0, 0, 0}, {0, 0, 0, 0})};
        const std::vector<double> a = chain_array(cat_whole_chain(chain), CAT_CHAIN_CURVE, 0);
        Pcurve_holder c;
        ASSERT_EQ(dr_cat_crv(0, 0, a.data(), static_cast<int>(a.size()), &c.p), 0);
        EXPECT_EQ(c.p->npoints, bent ? 10 : 7) << bent;
    }
}

TEST(CurveDecoderTools, DamagedTablesFailAlone)
{
    Decoder_options options(0);
    const std::vector<double> good = chain_array(cat_whole_chain(cubic_t3()), CAT_CHAIN_CURVE, 0);
    const int lmat = static_cast<int>(good.size());
    // Each case changes one half word or shortens the stated length, starting from an array that
    // is otherwise sound, so a refusal can be put down to that one change. The numbers rest on the
    // layout chain_array builds, with two segments in the table.
    struct Case {
        const char *name;
        int half;       // half word to change (-1 none)
        int value;
        int lmat;
    } cases[] = {
        {"no segments", 12, 0, lmat},
        {"more segments than stored", 12, 3, lmat},
        {"order 0", 17, 0, lmat},
        {"order past the array", 17, 200, lmat},
        {"size shorter than the coefficients", 16, 3, lmat},
        {"coefficients cut off", -1, 0, lmat - 1},
        {"first segment beyond the chain", 0, 5, lmat},
        {"last segment past one turn", 1, 5, lmat},
        {"array without a table", -1, 0, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy for each case, so that damage does not pile up from one case to the next.
        std::vector<double> xmat = good;
        if (c.half >= 0) set_xmat_half(xmat.data(), c.half, c.value);
        Pcurve_holder pc;
        EXPECT_EQ(dr_cat_crv(0, 0, xmat.data(), c.lmat, &pc.p), -1);
        // On failure the output pointer must stay null: the caller has nothing to free and must
        // not be left with a half-built curve.
        EXPECT_EQ(pc.p, nullptr);
    }
}

// ---- curves with B-spline blocks, read from models ----------------------------------------------------------

class BsplineCurveModel : public ::testing::TestWithParam<int> {};

TEST_P(BsplineCurveModel, StoredBlockGivesKnotsAndTrim)
{
    const int mvs = GetParam();
    Decoder_options options(0);
    Cat_model_image m = cat_new_model("BSPLINE CURVES", mvs);
    // The block states 5 points of degree 3. The chain of two smooth cubics comes down to just
    // that with one joint knot, so the counts match and the block's knots can replace the computed
    // ones.
    Cat_bspline_part uniform;
    uniform.npt = 5;
    uniform.ndeg = 3;
    uniform.end = 10.0;
    Cat_bspline_part stored = uniform;
    stored.itype = 2;
    stored.knots = {0, 0, 0, 0, 4, 10, 10, 10, 10};
    Cat_bspline_part unclamped = stored;
    // The first value appears three times where degree 3 needs four, so the block's knots are
    // refused and the curve keeps the computed ones, 0, 1, 2.
    unclamped.knots = {0, 0, 0, 1, 4, 10, 10, 10, 10};
    // The knots are valid for 6 points, but the converted curve has 5. Using them would leave more
    // knots than the poles allow, so the computed sequence stays, with a different warning.
    Cat_bspline_part other_count = uniform;
    other_count.npt = 6;
    other_count.itype = 2;
    other_count.knots = {0, 0, 0, 0, 2, 4, 10, 10, 10, 10};
    const Cat_segment_chain chain = cat_whole_chain(cubic_t3());
    const int e_uniform = cat_add_curve_element(m, chain, "U", {uniform}).element;
    const int e_stored = cat_add_curve_element(m, chain, "S", {stored}).element;
    const int e_unclamped = cat_add_curve_element(m, chain, "N", {unclamped}).element;
    const int e_count = cat_add_curve_element(m, chain, "C", {other_count}).element;
    Cat_subrecord swapped = cat_bspline_block_subrecord({uniform}, mvs, true);
    const int e_swapped = cat_add_element(m, 3, 0, 0,
                                          {cat_chain_limits_subrecord(chain, mvs),
                                           cat_chain_table_subrecord(chain, CAT_CHAIN_CURVE, mvs), swapped})
                              .element;
    Cat_subrecord overlong = cat_bspline_block_subrecord({uniform}, mvs);
    // Overwrites the leading 16-bit value of the block with 40, more than the sub-record holds.
    // The element is then read as a plain curve, without a warning.
    cat_put_be16(overlong.data, 0, 40);
    const int e_overlong = cat_add_element(m, 3, 0, 0,
                                           {cat_chain_limits_subrecord(chain, mvs),
                                            cat_chain_table_subrecord(chain, CAT_CHAIN_CURVE, mvs), overlong})
                               .element;
    cat_set_master_workspace(m, cat_add_workspace(m, {}));
    Open_model_file file("bspline_curves", m);
    ASSERT_EQ(file.select(1), 0);

    // stype is what the test passes to the decoder, not what the model reports: 2 looks for a
    // B-spline block, while 1 decodes the same element as a plain chain with triple joint knots.
    // Subtype 2 gives the single joint knot although the continuity switch is off here.
    struct Case {
        const char *name;
        int element;
        int stype;
        std::vector<double> knots;
        int trim;
        double end;
        const char *warning;
    } cases[] = {
        {"uniform", e_uniform, 2, {0, 0, 0, 5, 10, 10, 10}, 1, 10, nullptr},
        {"stored", e_stored, 2, {0, 0, 0, 4, 10, 10, 10}, 1, 10, nullptr},
        {"not clamped", e_unclamped, 2, {0, 0, 0, 1, 2, 2, 2}, 0, 2,
         "Warning: Non standard knot sequence found for bspline curve"},
        {"other count", e_count, 2, {0, 0, 0, 1, 2, 2, 2}, 0, 2, "Warning: Using optimised knot sequence"},
        {"swapped small integers", e_swapped, 2, {0, 0, 0, 5, 10, 10, 10}, 1, 10, nullptr},
        {"block without its bytes", e_overlong, 1, {0, 0, 0, R2, R2, R2, 2 * R2, 2 * R2, 2 * R2}, 0, 2 * R2, nullptr},
        {"read as plain curve", e_uniform, 1, {0, 0, 0, R2, R2, R2, 2 * R2, 2 * R2, 2 * R2}, 0, 2 * R2, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Progress_capture capture("bspline_curves");
        int type = 0, stype = 0, spare = 0, ier = 0, model = 1;
        cirtps(&model, &c.element, &type, &stype, &spare, &ier);
        EXPECT_EQ(type, 3);
        // The damaged block is left out of this check; for that element only the decoded result is
        // tested.
        if (c.element != e_overlong) {
            EXPECT_EQ(stype, 2);
        }
        std::vector<double> xmat(64);
        int lmat = 64;
        read_cat_ent_data(&model, &c.element, &lmat, xmat.data(), &ier);
        ASSERT_EQ(ier, 0);
        Test_block block;
        const int slot = block.add_slot();
        ASSERT_EQ(dr_cat_ent(1, c.element, xmat.data(), lmat, 3, c.stype, 0, 'n', &block.data()[slot]), 0);
        const Gco_pcurve *pc = static_cast<Gco_pcurve *>(block.data()[slot].entity);
        expect_knots(pc->knots, c.knots);
        // The curve counts as trimmed where the block's knots and range were taken over, with
        // extents up to 10, and as untrimmed where the decoder fell back on its own knots.
        EXPECT_EQ(pc->trim, c.trim);
        EXPECT_NEAR(pc->extents[1], c.end, 1e-12);
        const std::string text = capture.text();
        if (c.warning) {
            EXPECT_NE(text.find(c.warning), std::string::npos) << text;
        } else {
            EXPECT_EQ(text.find("Warning"), std::string::npos) << text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AixAndMvs, BsplineCurveModel, ::testing::Values(0, 1));

TEST(BsplineSurfaceModel, BlockKnotProblemsWarnAndKeepTheSurface)
{
    Decoder_options options(0);
    Cat_model_image m = cat_new_model("BSPLINE SURFACES", 0);
    // One bilinear patch: two control points and degree 1 each way.
    const Cat_patch_grid grid{1, 1, {Cat_patch{2, 2, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}};
    Cat_bspline_part good;
    good.npt = 2;
    good.ndeg = 1;
    Cat_bspline_part unclamped = good;
    unclamped.itype = 2;
    // Degree 1 needs its first two knots equal; 0 and 0.5 are not, though the end is properly
    // repeated.
    unclamped.knots = {0, 0.5, 1, 1};
    Cat_bspline_part miscount = good;
    miscount.npt = 3;
    struct Case {
        const char *name;
        Cat_bspline_part u, v;
        const char *warnings;   // all the progress text of the decoding
    };
    const Case cases[] = {
        {"as stored", good, good, ""},
        {"U not clamped", unclamped, good, "Warning: : Non standard knot sequence found for U bspline\n"},
        {"U counts differ", miscount, good,
         "Warning: Unable to calculate correct U control polygon\n         to use the associated knot sequence\n"},
        {"V counts differ", good, miscount,
         "Warning: Unable to calculate correct V control polygon\n         and use the associated knot sequence\n"},
        {"V not clamped", good, unclamped, "Warning: : Non standard knot sequence found for V bspline\n"},
    };
    std::vector<int> elements;
    // The elements are added in the order of the cases, so one index serves both lists in the loop
    // below.
    for (const Case &c : cases) elements.push_back(cat_add_surface_element(m, grid, "", {c.u, c.v}).element);
    cat_set_master_workspace(m, cat_add_workspace(m, {}));
    Open_model_file file("bspline_surfaces", m);
    ASSERT_EQ(file.select(1), 0);
    for (size_t k = 0; k < elements.size(); ++k) {
        const Case &c = cases[k];
        SCOPED_TRACE(c.name);
        Progress_capture capture("bspline_surfaces");
        int type = 0, stype = 0, spare = 0, ier = 0, model = 1;
        cirtps(&model, &elements[k], &type, &stype, &spare, &ier);
        EXPECT_EQ(type, 5);
        EXPECT_EQ(stype, 2);
        std::vector<double> xmat(64);
        int lmat = 64;
        read_cat_ent_data(&model, &elements[k], &lmat, xmat.data(), &ier);
        ASSERT_EQ(ier, 0);
        Test_block block;
        const int slot = block.add_slot();
        ASSERT_EQ(dr_cat_ent(1, elements[k], xmat.data(), lmat, 5, stype, 0, 'n', &block.data()[slot]), 0);
        // A block that cannot be used costs only its knots; the surface itself must still be
        // there.
        EXPECT_NE(block.data()[slot].entity, nullptr);
        // Exact comparison: a problem in one direction must give its own message alone, and a
        // sound pair of blocks must give no text at all.
        EXPECT_EQ(capture.text(), c.warnings);
    }
}

// ---- draw curves ----------------------------------------------------------------------------------------

TEST(DrawCurveDecoder, PlaneChainsAndClampedLimits)
{
    Decoder_options options(0);
    auto seg2 = [](std::vector<double> x, std::vector<double> y) {
        Cat_poly_segment s;
        s.coefficients = {std::move(x), std::move(y)};
        return s;
    };
    // A straight order-2 leg, then a cubic: degree 3, the leg's points on its line.
    const std::vector<Cat_poly_segment> chain = {seg2({0, 3}, {0, 0}), seg2({3, 0, 0, 1}, {0, 1, 0, 0})};
    const std::vector<double> whole = chain_array(cat_whole_chain(chain), CAT_CHAIN_DCURVE, 0);
    Pcurve_holder pc;
    ASSERT_EQ(dr_cat_dcrv(whole.data(), static_cast<int>(whole.size()), &pc.p), 0);
    EXPECT_EQ(pc.p->degree, 3);
    EXPECT_EQ(pc.p->trim, 0);
    // The straight leg, raised from degree 1 to 3, gets two more points at thirds of its length.
    // For the cubic x = 3 + u^3, y = u the poles keep x = 3 until the last, while y rises in
    // thirds. The third coordinate is 0 as the segments have only two.
    expect_points(pc.p, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1.0 / 3, 0}, {3, 2.0 / 3, 0}, {4, 1, 0}});

    // t0 = 0.9999 starts at the next segment whatever its size; t1 = 0.0005
    // ends at the previous one.
    Cat_segment_chain limited = cat_whole_chain({seg2({0, 3}, {0, 0}), seg2({3, 1}, {0, 0}), seg2({4, 1}, {0, 0})});
    limited.first = 1;
    limited.last = 3;
    limited.t0 = 0.9999;
    limited.t1 = 0.0005;
    const std::vector<double> cut = chain_array(limited, CAT_CHAIN_DCURVE, 0);
    Pcurve_holder c2;
    ASSERT_EQ(dr_cat_dcrv(cut.data(), static_cast<int>(cut.size()), &c2.p), 0);
    EXPECT_EQ(c2.p->trim, 1);
    // The legs end at 3, 4 and 5, and each span equals its leg's length since the spans follow the
    // speed ratios. Starting at segment 2 and ending at segment 2 leaves 3 .. 4; the chain is
    // converted whole and only the extents are cut, hence trim 1.
    EXPECT_NEAR(c2.p->extents[0], 3.0, 1e-12);
    EXPECT_NEAR(c2.p->extents[1], 4.0, 1e-12);
}

TEST(DrawCurveDecoder, LimitsPastTheLastSegment)
{
    Decoder_options options(0);
    // Two straight 10 mm segments: knots 0, 10, 20.
    Cat_poly_segment leg;
    // Both legs run 10 units, so parameter and x agree and the extents show directly which segment
    // a limit landed on: 15 is the middle of the second, 5 the middle of the first.
    leg.coefficients = {{0, 10}, {0, 0}};
    Cat_poly_segment next;
    next.coefficients = {{10, 10}, {0, 0}};
    struct Case {
        const char *name;
        int first, last;
        double t0, t1;
        int result;
        double e0, e1;
    };
    const Case cases[] = {
        {"last past the end clamps onto the last segment", 1, 3, 0.0, 0.5, 0, 0.0, 15.0},
        {"a later first moves onto the first segment", 2, 3, 0.5, 0.5, 0, 5.0, 15.0},
        {"a start dropped past the last segment", 2, 2, 0.9999, 1.0, -1, 0, 0},
        {"an end dropped before the first segment", 1, 1, 0.5, 0.0005, -1, 0, 0},
    };
    // A draw curve does not wrap over its seam as a space curve does: last = 3 at 0.5 gives 15, on
    // segment 2, and not 5 on segment 1. Dropping a sliver is refused when it would move the start
    // past segment 2 or the end before segment 1.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> array =
            chain_array(limited_chain({leg, next}, c.first, c.last, c.t0, c.t1), CAT_CHAIN_DCURVE, 0);
        Pcurve_holder pc;
        ASSERT_EQ(dr_cat_dcrv(array.data(), static_cast<int>(array.size()), &pc.p), c.result);
        if (c.result != 0) {
            EXPECT_EQ(pc.p, nullptr);
            continue;
        }
        EXPECT_EQ(pc.p->trim, 1);
        EXPECT_NEAR(pc.p->extents[0], c.e0, 1e-12);
        EXPECT_NEAR(pc.p->extents[1], c.e1, 1e-12);
        // The last knot has index npoints + degree - 2, here 3 + 1 - 2 = 2. It stays at 20
        // although the extents end at 15, so the limits do not shorten the curve's own data.
        EXPECT_NEAR(pc.p->knots[pc.p->npoints + pc.p->degree - 2], 20.0, 1e-12);
    }
}

// ---- face edges -------------------------------------------------------------------------------------------

TEST(FaceEdgeDecoder, SegmentsInPatchSpace)
{
    Decoder_options options(0);
    // Builds a segment in the local coordinates of patch (pu, pv), counted from 1. The decoder
    // adds pu - 1 and pv - 1, so u = s in patch 3 covers 2 .. 3 of the face.
    auto edge_seg = [](int pu, int pv, std::vector<double> u, std::vector<double> v) {
        Cat_poly_segment s;
        s.coefficients = {std::move(u), std::move(v)};
        s.patch_u = pu;
        s.patch_v = pv;
        return s;
    };
    // One order-2 segment from (0,0) to (1,0) in patch (1,1), cut to 0.25 .. 0.75.
    Cat_segment_chain one = cat_whole_chain({edge_seg(1, 1, {0, 1}, {0, 0})});
    one.t0 = 0.25;
    one.t1 = 0.75;
    std::vector<double> xmat = chain_array(one, CAT_CHAIN_EDGE, 0);
    void *entity = nullptr;
    ASSERT_EQ(dr_cat_edge(xmat.data(), static_cast<int>(xmat.size()), &entity), 0);
    {
        Pcurve_holder pc;
        pc.p = static_cast<Gco_pcurve *>(entity);
        // An edge is cut in its points as well: the polygon itself runs from 0.25 to 0.75, where a
        // curve or draw curve keeps the full polygon and only narrows its extents.
        expect_points(pc.p, {{0.25, 0, 0}, {0.75, 0, 0}});
        for (double o : pc.p->origin) EXPECT_EQ(o, 0.0);
        // The span is the remaining length 0.5 and starts again at 0. Two points of degree 1 have
        // 2 + 1 - 1 = 2 knots.
        expect_knots(pc.p->knots, {0, 0.5});
        EXPECT_EQ(pc.p->trim, 1);
        EXPECT_NEAR(pc.p->extents[0], 0.0, 1e-15);
        EXPECT_NEAR(pc.p->extents[1], 0.5, 1e-15);
    }

    // Three cubic segments across patches (1,1), (2,1), (3,1) along u = s
    // (tangent-continuous joints): 10 points with triple joint knots; with
    // "cont" each joint loses one point and one knot.
    const std::vector<Cat_poly_segment> three = {edge_seg(1, 1, {0, 1, 0, 0}, {0.5, 0, 0, 0}),
                                                 edge_seg(2, 1, {0, 1, 0, 0}, {0.5, 0, 0, 0}),
                                                 edge_seg(3, 1, {0, 1, 0, 0}, {0.5, 0, 0, 0})};
    xmat = chain_array(cat_whole_chain(three), CAT_CHAIN_EDGE, 0);
    for (int cont : {0, 1}) {
        // An inner guard over the one at the top of the test: the continuity setting lasts for one
        // pass, and the later checks run with it off again.
        Decoder_options with(cont);
        entity = nullptr;
        ASSERT_EQ(dr_cat_edge(xmat.data(), static_cast<int>(xmat.size()), &entity), 0);
        Pcurve_holder pc;
        pc.p = static_cast<Gco_pcurve *>(entity);
        EXPECT_EQ(pc.p->origin[1], 0.5);
        if (cont)
            expect_knots(pc.p->knots, {0, 0, 0, 1, 1, 2, 2, 3, 3, 3});
        else
            expect_knots(pc.p->knots, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3});
        // Three cubics give 3 * 3 + 1 = 10 points and 12 knots; the two inner joints each give up
        // a point and a knot, leaving 8 and 10.
        EXPECT_EQ(pc.p->npoints, cont ? 8 : 10);
        expect_curve_follows(pc.p, [](double s) { return std::array<double, 3>{3 * s, 0.5, 0}; });
    }

    // Limits over the seam: one segment past the end wraps to the first
    // record; more is refused.
    Cat_segment_chain seam = cat_whole_chain(three);
    // Segment 4 of a table of three is its first record again. Half of segment 3 and half of that
    // record remain, two cubics with 7 points.
    seam.first = 3;
    seam.last = 4;
    seam.t0 = 0.5;
    seam.t1 = 0.5;
    xmat = chain_array(seam, CAT_CHAIN_EDGE, 0);
    entity = nullptr;
    ASSERT_EQ(dr_cat_edge(xmat.data(), static_cast<int>(xmat.size()), &entity), 0);
    {
        Pcurve_holder pc;
        pc.p = static_cast<Gco_pcurve *>(entity);
        EXPECT_EQ(pc.p->npoints, 7);
    }
    // Half word 1 is the last segment of the limits. With three records, 5 lies two beyond the
    // end, where only one is allowed.
    set_xmat_half(xmat.data(), 1, 5);
    entity = nullptr;
    EXPECT_EQ(dr_cat_edge(xmat.data(), static_cast<int>(xmat.size()), &entity), -1);
    EXPECT_EQ(entity, nullptr);
    // Limits that end at the very start of the wrapped record drop only that
    // record: the edge ends where the table does, at u = 3.
    seam.t1 = 0.0;
    xmat = chain_array(seam, CAT_CHAIN_EDGE, 0);
    entity = nullptr;
    ASSERT_EQ(dr_cat_edge(xmat.data(), static_cast<int>(xmat.size()), &entity), 0);
    {
        Pcurve_holder pc;
        pc.p = static_cast<Gco_pcurve *>(entity);
        // Half of the third segment is left, u from 2.5 to 3, so the inner points lie 0.5 / 3 =
        // 1/6 apart. A decoder that dropped the wrong record would end elsewhere or return more
        // than 4 points.
        expect_points(pc.p, {{2.5, 0.5, 0}, {2.5 + 1.0 / 6, 0.5, 0}, {2.5 + 2.0 / 6, 0.5, 0}, {3, 0.5, 0}});
    }

    // Order 1 everywhere: no degree.
    xmat = chain_array(cat_whole_chain({edge_seg(1, 1, {0}, {0})}), CAT_CHAIN_EDGE, 0);
    EXPECT_EQ(dr_cat_edge(xmat.data(), static_cast<int>(xmat.size()), &entity), -1);
}

// Face edges and draw curves read from a model as the entity decoder reads
// them: the face edge a pcurve under an edge header, the draw curve a pcurve.
TEST(FaceEdgeDecoder, EdgesAndDrawCurvesThroughTheEntityDecoder)
{
    Decoder_options options(0);
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs);
        Cat_model_image m = cat_new_model("EDGES", mvs);
        Cat_poly_segment uv;
        uv.coefficients = {{0, 1}, {0, 0}};
        Cat_segment_chain edge = cat_whole_chain({uv});
        // The cut shows up in the extents, which end at 0.75 - 0.25 = 0.5, while the uncut draw
        // curve made from the same segment ends at 1.
        edge.t0 = 0.25;
        edge.t1 = 0.75;
        const Cat_elem_ref e = cat_add_edge_element(m, edge);
        const Cat_elem_ref d = cat_add_dcurve_element(m, cat_whole_chain({uv}));
        cat_set_master_workspace(m, cat_add_workspace(m, {}));
        Open_model_file file("edges_model", m);
        ASSERT_EQ(file.select(1), 0);
        struct Case {
            int element, type, header_type;
            double end;
        } cases[] = {{e.element, 12, GCO_EDGE, 0.5}, {d.element, 89, GCO_PCURVE, 1.0}};
        for (const Case &c : cases) {
            const int model = 1;
            int lmat = 0, ier = 0;
            std::vector<double> xmat(32);
            read_cat_ent_data(&model, &c.element, &lmat, xmat.data(), &ier);
            ASSERT_EQ(ier, 0) << c.type;
            Test_block block;
            const int slot = block.add_slot();
            Gco_data &record = block.data()[slot];
            ASSERT_EQ(dr_cat_ent(1, c.element, xmat.data(), lmat, c.type, 1, 0, 'g', &record), 0) << c.type;
            EXPECT_EQ(record.header->entity_type, c.header_type);
            EXPECT_EQ(record.header->usage, 'g');
            Gco_pcurve *pc = static_cast<Gco_pcurve *>(record.entity);
            EXPECT_EQ(pc->gco_type, GCO_PCURVE);
            EXPECT_NEAR(pc->extents[1], c.end, 1e-15);
            // The face reader takes the edge's pcurve over; here it is released.
            free_pcurve(&pc);
            // free_pcurve clears at most the local pointer it is given, so the record has to be
            // cleared separately or it would go on pointing at released memory.
            record.entity = nullptr;
        }
    }
}

TEST(FaceEdgeDecoder, BezierCutAndJoinMerge)
{
    // The middle third of y = x^2 on 0 .. 1 as a quadratic Bezier.
    double points[15] = {0, 0, 0, 0.5, 0, 0, 1, 1, 0};
    bezier_subsegment(1.0 / 3, 2.0 / 3, 2, points);
    // The middle pole of a quadratic piece over a .. b has x = (a + b) / 2 and, for y = x^2, y = a
    // b. With 1/3 and 2/3 that is (1/2, 2/9), and the end points lie on the curve at 1/9 and 4/9.
    const double expect[9] = {1.0 / 3, 1.0 / 9, 0, 0.5, 2.0 / 9, 0, 2.0 / 3, 4.0 / 9, 0};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(points[i], expect[i], 1e-15) << i;

    // A quadratic pair joined smoothly loses its joint; a kinked one keeps it.
    for (bool kinked : {false, true}) {
        double p[15] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, kinked ? 1.0 : 0.0, 0, 4, 0, 0};
        // Five points of degree 2 have 5 + 2 - 1 = 6 knots, the joint being at parameter 1 and at
        // point 2.
        double knots[6] = {0, 0, 1, 1, 2, 2};
        int n = 5;
        merge_bezier_joins(&n, p, 2, knots, 0.025);
        EXPECT_EQ(n, kinked ? 5 : 4);
        if (!kinked) {
            EXPECT_EQ(knots[2], 1.0);
            EXPECT_EQ(knots[3], 2.0);
            // The points after the joint move down by one: point 2 was (2, 0) and is now the
            // former point 3, at x = 3. One of the two knots at 1 goes with it, so knots[3] is
            // already 2.
            EXPECT_EQ(p[6], 3.0);
        }
    }
}

// ---- planes and constraints -------------------------------------------------------------------------------

TEST(PlaneDecoder, FrameToPlaneAndShortArrays)
{
    for (int mvs : {0, 1}) {
        Part_kind kind(mvs);
        // The nine numbers are three rows for x, y and z, each with the origin, the first axis and
        // the second axis: origin (1, 2, 3), axes (2, 0, 0) and (0, 3, 0). The axes come out as
        // unit vectors, and d is minus the normal times the origin, -3.
        const std::vector<double> xmat = stored_array({1, 2, 0, 2, 0, 3, 3, 0, 0}, mvs);
        void *entity = nullptr;
        ASSERT_EQ(dr_cat_plane(xmat.data(), 9, &entity), 0);
        Gco_plane *plane = static_cast<Gco_plane *>(entity);
        EXPECT_EQ(plane->a, 0.0);
        EXPECT_EQ(plane->b, 0.0);
        EXPECT_EQ(plane->c, 1.0);
        EXPECT_EQ(plane->d, -3.0);
        EXPECT_EQ(plane->uvec[0], 1.0);
        EXPECT_EQ(plane->vvec[1], 1.0);
        EXPECT_EQ(plane->org[2], 3.0);
        free_plane(&plane);
    }
    // Axes 45 degrees apart: a normal of length sin 45.
    const std::vector<double> oblique = stored_array({0, 1, 1, 0, 0, 1, 0, 0, 0}, 0);
    void *entity = nullptr;
    ASSERT_EQ(dr_cat_plane(oblique.data(), 9, &entity), 0);
    Gco_plane *plane = static_cast<Gco_plane *>(entity);
    // The normal is the cross product of the two unit axes and is not scaled to length 1
    // afterwards, so code that uses a, b, c and d must not take them as normalised when the axes
    // are oblique.
    EXPECT_NEAR(std::sqrt(plane->a * plane->a + plane->b * plane->b + plane->c * plane->c), std::sqrt(0.5), 1e-15);
    free_plane(&plane);

    // Started once for both failures below, so the text at the end holds the messages of the short
    // array followed by those of the zero axis.
    Progress_capture capture("plane_decoder");
    Test_block block;
    const int slot = block.add_slot();
    const std::vector<double> short_array = stored_array({1, 2, 0, 2, 0, 3, 3, 0}, 0);
    EXPECT_EQ(dr_cat_ent(1, 1, const_cast<double *>(short_array.data()), 8, 4, 1, 0, 'n', &block.data()[slot]), -1);
    // The second axis has no length and so cannot be made a unit vector.
    const std::vector<double> flat = stored_array({0, 1, 0, 0, 0, 0, 0, 0, 0}, 0);
    EXPECT_EQ(dr_cat_ent(1, 1, const_cast<double *>(flat.data()), 9, 4, 1, 0, 'n', &block.data()[slot]), -1);
    EXPECT_EQ(block.data()[slot].entity, nullptr);
    // The 64 in the first message is the length in bytes, 8 doubles where 9 are needed. The
    // decoder's own line and the entity reader's line follow one another in each case.
    EXPECT_EQ(capture.text(), "Error: Insufficient data for plane 64\nError: in reading plane data\n"
                              "Plane data invalid vector definition\n"
                              "Plane origin  0.000000 0.000000 0.000000\n"
                              "Plane vectors 1.000000 0.000000 0.000000\n"
                              "              0.000000 0.000000 0.000000\n"
                              "Error: in reading plane data\n");
}

TEST(ConstraintDecoder, CodesValuesAndInverseDirection)
{
    Decoder_options options(0);
    const Cat_cst_block with_items{3, {1, 2, 3}, {Cat_cst_item{2, {0, 0, 1}}, Cat_cst_item{5, {0.5}}}};
    const Cat_cst_block plain{1, {4, 5, 6}, {}};
    struct Case {
        const char *name;
        std::vector<Cat_cst_block> blocks;
        // The order of the two blocks decides the direction flag: it is set when the block
        // carrying the items comes second.
        int inv_dir;
    } cases[] = {{"items last", {plain, with_items}, 1}, {"items first", {with_items, plain}, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> xmat = bytes_array(cat_constraint_subrecord(c.blocks, 0).data);
        void *entity = nullptr;
        ASSERT_EQ(dr_cat_cst(xmat.data(), static_cast<int>(xmat.size()), &entity), 0);
        Gco_cst *cst = static_cast<Gco_cst *>(entity);
        EXPECT_EQ(cst->num_points, 2);
        EXPECT_EQ(cst->inv_dir, c.inv_dir);
        // The blocks keep their stored order, so the one with the items is at index 1 when the
        // flag is set and at index 0 otherwise; the plain one is at the other index.
        const Gco_cst_point &items = cst->cst_pt_blk[c.inv_dir ? 1 : 0];
        EXPECT_EQ(items.constraints, 101);
        EXPECT_EQ(items.pt_lock_con, 3);
        EXPECT_EQ(items.cst_pt[2], 3.0);
        ASSERT_NE(items.cst_vec, nullptr);
        EXPECT_EQ(items.cst_vec[0].k, 1.0);
        ASSERT_NE(items.cst_crv, nullptr);
        EXPECT_EQ(items.cst_crv[0], 0.5);
        EXPECT_EQ(cst->cst_pt_blk[c.inv_dir ? 0 : 1].constraints, 0);
        free_cst(&cst);

        // Blocks beyond the array fail alone.
        for (int cut : {3, static_cast<int>(xmat.size()) - 2}) {
            // Three doubles end inside the first block, two fewer than the whole end inside the
            // last, so both an early and a late overrun are tried.
            entity = nullptr;
            EXPECT_EQ(dr_cat_cst(xmat.data(), cut, &entity), -1) << cut;
            EXPECT_EQ(entity, nullptr);
        }
        set_xmat_half(xmat.data(), 1, 300);
        EXPECT_EQ(dr_cat_cst(xmat.data(), static_cast<int>(xmat.size()), &entity), -1);
    }

    // Each allocation failing in turn: no cst is left behind.
    std::vector<double> xmat = bytes_array(cat_constraint_subrecord({plain, with_items}, 0).data);
    // The limit n rises until a run gets through without reaching the failing allocation, so the
    // number of allocations need not be known and the loop still covers them if it changes.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        void *entity = nullptr;
        gco_alloc_fail_countdown = n;
        const int r = dr_cat_cst(xmat.data(), static_cast<int>(xmat.size()), &entity);
        // The countdown stands at 0 only if the n-th allocation was asked for. It must be read
        // before the next line resets it.
        const bool hit = gco_alloc_fail_countdown == 0;
        gco_alloc_fail_countdown = 0;
        if (!hit) {
            ASSERT_EQ(r, 0);
            Gco_cst *cst = static_cast<Gco_cst *>(entity);
            free_cst(&cst);
            // The first clean run must come at n = 3 or later, so at least two allocations were
            // made to fail; otherwise the loop would have proved very little.
            EXPECT_GT(n, 2);
            break;
        }
        EXPECT_EQ(r, -1);
        EXPECT_EQ(entity, nullptr);
    }
}

// ---- surfaces -------------------------------------------------------------------------------------------

namespace {

// Does for surfaces what Pcurve_holder does for curves: frees the result on leaving the scope, and
// nothing when decoding was refused.
struct Psurface_holder {
    Gco_psurface *p = nullptr;
    ~Psurface_holder()
    {
        if (p) free_psurface(&p);
    }
};

// A bicubic patch of z = f with x = x0 + u, y = y0 + v (dx, dy scale).
Cat_patch plane_patch(double x0, double y0, double dx, double dy, int ku = 4, int kv = 4)
{
    Cat_patch p;
    p.ku = ku;
    p.kv = kv;
    // One coefficient for each pair of powers: index ku * b + a belongs to u^a v^b. In a patch of
    // order 4, index 5 is u v and index 12 is v^3. ku must be at least 2, as x[1] is written
    // without a check.
    p.x.assign(static_cast<size_t>(ku * kv), 0.0);
    p.y = p.x;
    p.z = p.x;
    p.x[0] = x0;
    p.x[1] = dx;
    p.y[0] = y0;
    // With kv = 1 there is no coefficient for v, and index ku would lie just past the end of the
    // list.
    if (kv > 1) p.y[ku] = dy;
    return p;
}

// A surface has no limits in front, so its patch counts begin at half word 0, where a curve array
// has its first segment number.
std::vector<double> surface_array(const Cat_patch_grid &grid, int mvs)
{
    return bytes_array(cat_surface_subrecord(grid, mvs).data);
}

}  // namespace

// The parameter is the part kind: 0 and 1 build and read the same grids in the two stored forms.
class SurfaceDecoder : public ::testing::TestWithParam<int> {};

TEST_P(SurfaceDecoder, PatchGridsToNets)
{
    Part_kind kind(GetParam());
    for (int cont : {0, 1}) {
        SCOPED_TRACE(cont);
        Decoder_options options(cont);
        // x = 5 + 10 u, y = 10 v, z = u^2 + 2 u v + v^3.
        Cat_patch one = plane_patch(5, 0, 10, 10);
        one.z[2] = 1;
        one.z[5] = 2;
        one.z[12] = 1;
        std::vector<double> xmat = surface_array(Cat_patch_grid{1, 1, {one}}, GetParam());
        Psurface_holder s;
        ASSERT_EQ(dr_cat_srf(0, 0, xmat.data(), static_cast<int>(xmat.size()), &s.p), 0);
        EXPECT_EQ(s.p->ncols, 4);
        EXPECT_EQ(s.p->nrows, 4);
        expect_knots(s.p->uknots, {0, 0, 0, 1, 1, 1});
        expect_knots(s.p->vknots, {0, 0, 0, 1, 1, 1});
        // Samples the corners and inside points against the formula. The terms u^2, u v and v^3
        // differ in their powers, so swapped directions or a wrong coefficient index would show.
        for (double u : {0.0, 0.3, 1.0})
            for (double v : {0.0, 0.6, 1.0}) {
                const double uv[2] = {u, v};
                double p[3];
                ASSERT_EQ(eval_psurface_points(s.p, 1, uv, p), 0);
                EXPECT_NEAR(p[0], 5 + 10 * u, 1e-12);
                EXPECT_NEAR(p[1], 10 * v, 1e-12);
                EXPECT_NEAR(p[2], u * u + 2 * u * v + v * v * v, 1e-12);
            }

        // A 2 x 1 grid with a kink between its patches: 7 columns by 4 rows;
        // the shared column is the second patch's first.
        Cat_patch a = plane_patch(0, 0, 1, 1), b = plane_patch(1, 0, 1, 1);
        // A slope of 1 in z that starts at the joint: the first patch is flat there, so even with
        // continuity on the joint keeps its knots and 2 * 3 + 1 = 7 columns.
        b.z[1] = 1;
        xmat = surface_array(Cat_patch_grid{2, 1, {a, b}}, GetParam());
        Psurface_holder two;
        ASSERT_EQ(dr_cat_srf(0, 0, xmat.data(), static_cast<int>(xmat.size()), &two.p), 0);
        EXPECT_EQ(two.p->ncols, 7);
        EXPECT_EQ(two.p->nrows, 4);

        // Orders (4, 2) and (3, 2): degrees 3 and 1, the lower one exact.
        Cat_patch c = plane_patch(0, 0, 1, 1, 4, 2), d = plane_patch(1, 0, 1, 1, 3, 2);
        // Order 3 along u puts u^2 at index 2. The patch is raised to degree 3 to match its
        // neighbour and must keep this parabola exactly.
        d.z[2] = 1;   // z = u^2 on the second patch
        c.z[3] = 0;
        xmat = surface_array(Cat_patch_grid{2, 1, {c, d}}, GetParam());
        Psurface_holder mixed;
        ASSERT_EQ(dr_cat_srf(0, 0, xmat.data(), static_cast<int>(xmat.size()), &mixed.p), 0);
        EXPECT_EQ(mixed.p->degree_u, 3);
        EXPECT_EQ(mixed.p->degree_v, 1);
        // The last knot has index ncols + degree - 2, with degree 3 ncols + 1. Written this way it
        // holds whether or not the continuity pass has removed a column at the joint.
        const double last = mixed.p->uknots[mixed.p->ncols + 1];
        const double first = mixed.p->uknots[3];   // the second patch's start
        const double uv[2] = {first + 0.5 * (last - first), 0.5};
        double p[3];
        ASSERT_EQ(eval_psurface_points(mixed.p, 1, uv, p), 0);
        // Half way through the second patch u = 0.5, so z = u^2 = 0.25.
        EXPECT_NEAR(p[2], 0.25, 1e-12);
    }
}

INSTANTIATE_TEST_SUITE_P(AixAndMvs, SurfaceDecoder, ::testing::Values(0, 1));

TEST(SurfaceDecoderChecks, ClosureCollapseAndPartialDegeneracy)
{
    Decoder_options options(0);
    // A half cylinder closed into a full turn by two patches of quadratic
    // arcs approximated by cubics: the first and last columns agree within
    // 0.01 mm, so they are made equal.
    Cat_patch left = plane_patch(0, 0, 1, 1), right = plane_patch(1, 0, -1, 1);
    left.z[1] = 4;
    left.z[2] = -4;
    right.x[0] = 1;
    // x runs from 1 down to 1 - 0.996 = 0.004, while z returns to 0 and y is v on both sides. The
    // gap between the first and last column is therefore 0.004 along the whole side, under the
    // 0.01 limit.
    right.x[1] = -1 + 0.004;   // ends 0.004 from the start
    right.z[1] = -4;
    right.z[2] = 4;
    std::vector<double> xmat = surface_array(Cat_patch_grid{2, 1, {left, right}}, 0);
    Psurface_holder closed;
    ASSERT_EQ(dr_cat_srf(0, 0, xmat.data(), static_cast<int>(xmat.size()), &closed.p), 0);
    EXPECT_EQ(closed.p->uclosed, 1);
    // Compared for exact equality, not within a tolerance: after closing, both columns must hold
    // the same stored numbers, so later comparisons see no gap.
    for (int r = 0; r < closed.p->nrows; ++r)
        for (int d = 0; d < 3; ++d) EXPECT_EQ(closed.p->rows[r][d], closed.p->rows[r][4 * (closed.p->ncols - 1) + d]);

    // 1 x 3 patches, x = u and y = u v, then u + v, then u + 1 + v: the
    // first dv + 1 points of column 0 coincide, the other columns do not:
    // pdegen 6, reported, a read error.
    Cat_patch p0 = plane_patch(0, 0, 1, 0), p1 = plane_patch(0, 0, 1, 1), p2 = plane_patch(0, 1, 1, 1);
    // Adds the u v term to a patch whose y was 0, so its side u = 0 stays at one point while u > 0
    // opens out. At v = 1 it gives y = u, where the next patch begins, and that one ends at y = u
    // + 1, where the third begins.
    p0.y[5] = 1;
    p1.y[1] = 1;
    p2.y[1] = 1;
    xmat = surface_array(Cat_patch_grid{1, 3, {p0, p1, p2}}, 0);
    for (int pdegen : {0, 1}) {
        SCOPED_TRACE(pdegen);
        translator_options.pdegen = pdegen;
        // The count of read errors only goes up during decoding, so each pass starts it again from
        // zero.
        translator_options.read_errors = 0;
        Progress_capture capture("pdegen");
        Test_block block;
        const int slot = block.add_slot();
        ASSERT_EQ(dr_cat_ent(1, 1, xmat.data(), static_cast<int>(xmat.size()), 5, 1, 0, 'n', &block.data()[slot]), 0);
        const Gco_psurface *ps = static_cast<Gco_psurface *>(block.data()[slot].entity);
        EXPECT_EQ(ps->nrows, 10);
        // The code is not left on the surface: it is 0 there in both passes, and with the option
        // off the value 6 is found in the attribute instead.
        EXPECT_EQ(ps->pdegen, 0);
        int position = -1;
        const std::string text = capture.text();
        if (pdegen) {
            // find_attribute returns 0 when it finds the code, so a non-zero result is the wanted
            // one here.
            EXPECT_NE(find_attribute(block.data(), slot, 200108, &position), 0);
            EXPECT_EQ(translator_options.read_errors, 0);
            EXPECT_EQ(text.find("partial degeneracy"), std::string::npos);
        } else {
            ASSERT_EQ(find_attribute(block.data(), slot, 200108, &position), 0);
            int n = 1, value = 0;
            ASSERT_EQ(get_int_attribute_values(block.data(), slot, position, &n, &value), 0);
            EXPECT_EQ(value, 6);
            EXPECT_EQ(translator_options.read_errors, 1);
            EXPECT_NE(text.find("Surface partial degeneracy Error\n"), std::string::npos) << text;
            // A second surface decoded into the same slot adds no second mark.
            Gco_data &d = block.data()[slot];
            // The first surface is set aside and freed at the end, because the record's pointer is
            // about to be overwritten. The attributes are left in place on purpose: the second
            // decoding must notice the mark that is already there.
            Gco_psurface *kept = static_cast<Gco_psurface *>(d.entity);
            free_entity_header(&d.header);
            d.entity = nullptr;
            ASSERT_EQ(dr_cat_ent(1, 1, xmat.data(), static_cast<int>(xmat.size()), 5, 1, 0, 'n', &d), 0);
            int count = 0;
            for (int a = 0; a < d.attributes->count; ++a) count += d.attributes->records[a].code == 200108;
            EXPECT_EQ(count, 1);
            free_psurface(&kept);
        }
    }
}

// Sides that collapse within 0.01 mm but not within 0.001 mm in both
// directions at once go through the side filter as a single such side does:
// a side that folds back is collapsed, one that runs on with its neighbour
// stays as it is.
TEST(SurfaceDecoderChecks, CoarselyCollapsedSidesInBothDirectionsAreFiltered)
{
    Decoder_options options(0);
    // One bicubic patch from its Bezier net P[row][column] = (10 c, 10 r, 0),
    // with the first column within 0.004 of (0, 0) folding back and forth,
    // and the first row within 0.004 of it folding too, or running on.
    const double bernstein[4][4] = {{1, 0, 0, 0}, {-3, 3, 0, 0}, {3, -6, 3, 0}, {-1, 3, -3, 1}};
    // Goes forth and back twice within 0.004, under the coarse limit of 0.01 but above the fine
    // one of 0.001. Its mean is 0.002.
    const double fold[4] = {0, 0.004, 0, 0.004};
    struct Case {
        const char *name;
        bool row_runs_on;
        std::array<double, 3> column;            // every point of the first column after
        std::array<double, 3> row_end;           // the first row's last point after
    } cases[] = {
        {"both fold back: one corner point", false, {0.001, 0.001, 0}, {0.001, 0.001, 0}},
        {"the row runs on: the column alone", true, {0, 0.002, 0}, {0.004, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double net[3][4][4];
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col) {
                net[0][r][col] = col == 0 ? 0 : r == 0 ? (c.row_runs_on ? 0.004 * col / 3 : fold[col]) : 10.0 * col;
                net[1][r][col] = col == 0 ? fold[r] : r == 0 ? 0 : 10.0 * r;
                net[2][r][col] = 0;
            }
        Cat_patch patch;
        patch.ku = patch.kv = 4;
        std::vector<double> *out[3] = {&patch.x, &patch.y, &patch.z};
        for (int d = 0; d < 3; ++d) {
            out[d]->assign(16, 0.0);
            for (int a = 0; a < 4; ++a)
                for (int b = 0; b < 4; ++b)
                    for (int col = 0; col < 4; ++col)
                        for (int r = 0; r < 4; ++r)
                            (*out[d])[4 * b + a] += bernstein[a][col] * bernstein[b][r] * net[d][r][col];
        }
        const std::vector<double> xmat = surface_array(Cat_patch_grid{1, 1, {patch}}, 0);
        Psurface_holder s;
        ASSERT_EQ(dr_cat_srf(0, 0, xmat.data(), static_cast<int>(xmat.size()), &s.p), 0);
        ASSERT_EQ(s.p->ncols, 4);
        ASSERT_EQ(s.p->nrows, 4);
        // Rows are stored relative to the surface's origin, four doubles to a column, so the
        // origin is added for absolute coordinates.
        auto point = [&](int r, int col, int d) { return s.p->rows[r][4 * col + d] + s.p->origin[d]; };
        for (int d = 0; d < 3; ++d) {
            for (int r = 0; r < 4; ++r) EXPECT_NEAR(point(r, 0, d), c.column[d], 1e-12) << "row " << r;
            EXPECT_NEAR(point(0, 3, d), c.row_end[d], 1e-12);
            // The corner opposite both collapsed sides must stay at (30, 30, 0): the filter may
            // move only the points of the sides it collapses.
            EXPECT_NEAR(point(3, 3, d), d == 2 ? 0.0 : 30.0, 1e-12);
        }
        EXPECT_EQ(s.p->pdegen, 0);
    }
}

TEST(SurfaceDecoderChecks, WholeStripCollapsedIsMarkedFive)
{
    Decoder_options options(0);
    // y = 0 over the first patch, then y = v, then y = 1 + v: every column's
    // first dv + 1 points coincide.
    Cat_patch p0 = plane_patch(0, 0, 1, 0), p1 = plane_patch(0, 0, 1, 1), p2 = plane_patch(0, 1, 1, 1);
    const std::vector<double> xmat = surface_array(Cat_patch_grid{1, 3, {p0, p1, p2}}, 0);
    Progress_capture capture("pdegen_strip");
    Psurface_holder s;
    ASSERT_EQ(dr_cat_srf(0, 0, xmat.data(), static_cast<int>(xmat.size()), &s.p), 0);
    // Here the whole first strip has no area, not just its end at one column, and the code 5 is
    // left on the surface itself. The surface is still returned, and the fault is counted and
    // reported.
    EXPECT_EQ(s.p->pdegen, 5);
    EXPECT_EQ(translator_options.read_errors, 1);
    EXPECT_NE(capture.text().find("Surface partial degeneracy Error\n"), std::string::npos);
}

TEST(SurfaceDecoderChecks, DamagedGridsFailAlone)
{
    Decoder_options options(0);
    const std::vector<double> good = surface_array(Cat_patch_grid{2, 1, {plane_patch(0, 0, 1, 1), plane_patch(1, 0, 1, 1)}}, 0);
    const int lmat = static_cast<int>(good.size());
    struct Case {
        // half is the half word to change; -1 changes none and only shortens the array, and -2
        // uses a separately built grid with its own length, so the value and length given for that
        // case are not used.
        const char *name;
        int half, value, lmat;
    } cases[] = {
        {"no patches", 0, 0, lmat},          {"more patches than stored", 0, 3, lmat},
        {"order 0", 17, 0, lmat},            {"order past the array", 18, 40, lmat},
        {"size too short", 16, 10, lmat},    {"coefficients cut off", -1, 0, lmat - 1},
        {"degree 0 along v", -2, 1, lmat},   {"array without patches", -1, 0, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> xmat = good;
        if (c.half >= 0) set_xmat_half(xmat.data(), c.half, c.value);
        // One patch of order 4 along u and 1 along v: it is constant in v, so no surface degree
        // can be made in that direction.
        if (c.half == -2) xmat = surface_array(Cat_patch_grid{1, 1, {plane_patch(0, 0, 1, 1, 4, 1)}}, 0);
        Psurface_holder s;
        EXPECT_EQ(dr_cat_srf(0, 0, xmat.data(), c.half == -2 ? static_cast<int>(xmat.size()) : c.lmat, &s.p), -1);
        EXPECT_EQ(s.p, nullptr);
    }
}

// ---- NURBS elements ------------------------------------------------------------------------------------

namespace {

// Four poles of degree 3 need 4 + 3 + 1 = 8 knots, so the multiplicities must add up to 8 and
// begin and end with 4. {4, 4} does; {3, 5} has the right sum but a loose start, and {4, 5} adds
// up to 9.
Cat_nurbs_curve cubic_nurbs(std::vector<int> mults)
{
    Cat_nurbs_curve c;
    c.degree = 3;
    c.poles = {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}};
    c.weights = {1, 2, 2, 1};
    c.mults = std::move(mults);
    c.knots = {0, 1};
    // The curve uses only the middle half of its knot range, so the decoded extents must be 0.25
    // .. 0.75 with the trim flag set.
    c.start = 0.25;
    c.end = 0.75;
    return c;
}

}  // namespace

// Runs the same NURBS elements in both part kinds, through the decoders that claim a slot in the
// block themselves.
class NurbsElements : public ::testing::TestWithParam<int> {};

TEST_P(NurbsElements, CurvesAndSurfacesIntoTheBlock)
{
    const int mvs = GetParam();
    Decoder_options options(0);
    // Needed before decoding: the mask for curves governs the NURBS surfaces here too, as the end
    // of the test shows by changing this one entry.
    entmask[MASK_CURVE] = 1;
    Cat_model_image m = cat_new_model("NURBS", mvs);
    const Cat_elem_ref curve = cat_add_nurbs_curve_element(m, cubic_nurbs({4, 4}), "NC.1");
    const Cat_elem_ref unclamped = cat_add_nurbs_curve_element(m, cubic_nurbs({3, 5}));
    const Cat_elem_ref too_many = cat_add_nurbs_curve_element(m, cubic_nurbs({4, 5}));
    const Cat_elem_ref surface = cat_add_nurbs_surface_element(m, cat_bilinear_nurbs_surface());
    Cat_nurbs_surface flat = cat_bilinear_nurbs_surface();
    flat.degree_u = flat.degree_v = 0;
    const Cat_elem_ref no_degree = cat_add_nurbs_surface_element(m, flat);
    Cat_nurbs_surface half_flat = cat_bilinear_nurbs_surface();
    half_flat.degree_v = 0;
    half_flat.vmults = {1, 1};
    const Cat_elem_ref one_degree = cat_add_nurbs_surface_element(m, half_flat);
    Cat_nurbs_surface bad_v = cat_bilinear_nurbs_surface();
    // Two poles of degree 1 need 2 + 1 + 1 = 4 knots, and these multiplicities give 3. The same
    // shortage is set up along u below, so that each direction shows its own message.
    bad_v.vmults = {2, 1};
    const Cat_elem_ref v_knots = cat_add_nurbs_surface_element(m, bad_v);
    Cat_nurbs_surface bad_u = cat_bilinear_nurbs_surface();
    bad_u.umults = {2, 1};
    const Cat_elem_ref u_knots = cat_add_nurbs_surface_element(m, bad_u);
    Cat_nurbs_curve cut = cubic_nurbs({4, 4});
    cut.weights.pop_back();   // the sub-record ends before the last weight
    const Cat_elem_ref short_record = cat_add_nurbs_curve_element(m, cut);
    cat_set_master_workspace(m, cat_add_workspace(m, {}));
    Open_model_file file("nurbs_elements", m);
    ASSERT_EQ(file.select(1), 0);

    Test_block block;
    // The last two slots are never filled for good: slot n is looked at after a failure, and it
    // must exist even when both good elements are in.
    for (int k = 0; k < 4; ++k) block.add_slot();
    Gco_data *gco_data = block.data();
    std::vector<int> gco_ids(static_cast<size_t>(m.data.size() / 8 + 2), -1);
    // Entry 0 holds the highest usable index, negated; the other entries are addressed by element
    // number and start at -1.
    gco_ids[0] = -static_cast<int>(gco_ids.size() - 1);

    struct Case {
        const char *name;
        int element;
        bool surface;
        int result;
        const char *message;
    } cases[] = {
        {"cubic curve", curve.element, false, 0, nullptr},
        {"start not clamped", unclamped.element, false, -1, "Error: Non standard knot sequence found for NURBS curve\n"},
        {"multiplicities past the knots", too_many.element, false, -1,
         "Error: Non standard knot sequence found for NURBS curve\n"},
        {"bilinear surface", surface.element, true, 0, nullptr},
        {"no degree", no_degree.element, true, -1, "Error: Invalid mathematical description\n"},
        {"no degree along v", one_degree.element, true, -1, "Error: Invalid mathematical description\n"},
        {"v multiplicities short", v_knots.element, true, -1, "Error: Non standard knot sequence found for V NURB\n"},
        {"u multiplicities short", u_knots.element, true, -1, "Error: Non standard knot sequence found for U NURB\n"},
        {"sub-record too short", short_record.element, false, -1, nullptr},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Progress_capture capture("nurbs");
        const int before = n;
        const int r = c.surface ? dr_cat_nurbs_srf(1, c.element, 47, 7, 5, 1, gco_ids.data(), &n, gco_data)
                                : dr_cat_nurbs_crv(1, c.element, 46, 7, 5, 1, gco_ids.data(), &n, gco_data);
        EXPECT_EQ(r, c.result);
        // n moves on only after a success. A refused element leaves its slot free, so the next
        // good one takes it: the surface lands in slot 1 although two curves failed before it.
        EXPECT_EQ(n, before + (c.result == 0 ? 1 : 0));
        const std::string text = capture.text();
        if (c.message) {
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
        } else {
            EXPECT_EQ(text.find("Error"), std::string::npos) << text;
        }
        if (c.result != 0) {
            // A slot that is not claimed must not keep an entity, or the next element decoded into
            // it would overwrite the pointer.
            EXPECT_EQ(gco_data[n].entity, nullptr);
        }
    }
    ASSERT_EQ(n, 2);
    const Gco_pcurve *pc = static_cast<Gco_pcurve *>(gco_data[0].entity);
    EXPECT_EQ(gco_data[0].header->entity_type, GCO_PCURVE);
    EXPECT_EQ(gco_data[0].he_id, curve.element);
    // The table leads from the element number to the slot, 0 for the curve, while he_id in the
    // slot leads back to the element.
    EXPECT_EQ(gco_ids[curve.element], 0);
    EXPECT_EQ(pc->rational, 1);
    EXPECT_EQ(pc->trim, 1);
    EXPECT_EQ(pc->extents[0], 0.25);
    EXPECT_EQ(pc->extents[1], 0.75);
    // The stored multiplicity 4 becomes 3 at each end, as the decoded form leaves out the first
    // and last knot. The knots still cover 0 .. 1; the limits are held in the extents.
    expect_knots(pc->knots, {0, 0, 0, 1, 1, 1});
    // The fourth value of point 1 is its weight, 2 as stored; the first value of point 3 is the x
    // of the last pole.
    EXPECT_EQ(pc->points[4 * 1 + 3], 2.0);
    EXPECT_EQ(pc->points[4 * 3 + 0], 4.0);
    const Gco_psurface *ps = static_cast<Gco_psurface *>(gco_data[1].entity);
    EXPECT_EQ(gco_data[1].header->entity_type, GCO_PSURFACE);
    EXPECT_EQ(ps->rows[1][4 + 2], 1.0);   // pole (u 1, v 1) of the stored order
    expect_knots(ps->uknots, {0, 1});
    int position = 0, first = 0, packed = 0;
    EXPECT_EQ(find_attribute(gco_data, 0, 1002, &position), 0);
    EXPECT_EQ(get_colour_attribute(gco_data, 0, &first, &packed), 0);
    EXPECT_EQ(first, 100);

    // Curves switched off: NURBS elements are passed over without an entity.
    entmask[MASK_CURVE] = 4;
    EXPECT_EQ(dr_cat_nurbs_crv(1, curve.element, 46, 7, 5, 1, gco_ids.data(), &n, gco_data), 0);
    EXPECT_EQ(dr_cat_nurbs_srf(1, surface.element, 47, 7, 5, 1, gco_ids.data(), &n, gco_data), 0);
    // Passing over is not a failure: the calls return 0, but n stays where it was, so a caller
    // must look at n and not at the result to learn whether an entity was added.
    EXPECT_EQ(n, 2);
}

INSTANTIATE_TEST_SUITE_P(AixAndMvs, NurbsElements, ::testing::Values(0, 1));
