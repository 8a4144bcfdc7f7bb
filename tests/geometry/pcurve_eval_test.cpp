// Pcurve evaluation by kind: exact conics as rational quadratics, the origin
// rule, normalised parameters, trims, the rational flag, malformed curves,
// evaluation on known spans and the projection refinement in one segment.
#include "gco/gco.h"
#include "geometry/bspline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Doubles = std::vector<double>;
// Middle weight that makes a rational quadratic an exact 90 degree arc. At t = 0.5 each coordinate
// is (0.25 r + 0.5 w r) / (0.5 + 0.5 w) = 0.60355 r / 0.85355 = 0.70711 r, so the point lies at
// distance r.
const double SQRT_HALF = std::sqrt(0.5);

// Quarter circle of radius r about the origin from (r, 0) to (0, r), relative
// to origin o, knots 0 .. 1.
Gco_pcurve *quarter_circle(double r, const double *o)
{
    // Records are x, y, z, w with the coordinates not multiplied by the weight: the corner pole is
    // stored as (r, r), not (r w, r w).
    const double points[12] = {r, 0, 0, 1, r, r, 0, SQRT_HALF, 0, r, 0, 1};
    // Each end knot is repeated degree times, not degree + 1, so the array holds npoints + degree
    // - 1 = 4 values.
    const double knots[4] = {0, 0, 1, 1};
    const double extents[2] = {0, 0};
    // The 0 before the extents is the trim flag, so the pair {0, 0} does not limit the curve. The
    // 1 two places after the extents is the rational flag, without which the middle weight would
    // not count.
    return create_pcurve(GCO_CREATE_PCURVE_N, 2, 3, points, knots, o, 0, extents, 0, 1, 0, 0, 0);
}

// free_pcurve takes the address of a pointer. The deleter gets its pointer by value, so that
// address is of a local copy and the unique_ptr itself is not touched.
struct Pcurve_deleter {
    void operator()(Gco_pcurve *p) const { free_pcurve(&p); }
};
using Pcurve_ptr = std::unique_ptr<Gco_pcurve, Pcurve_deleter>;

TEST(PcurveEval, NurbsQuarterCircleIsExactWithItsOrigin)
{
    const double origin[3] = {10, -20, 30}, r = 5;
    Pcurve_ptr pc(quarter_circle(r, origin));
    ASSERT_TRUE(pc);
    std::vector<double> params(1000), points(3000), derivs(6000);
    // Dividing by 999 makes the first and last of the 1000 parameters exactly 0 and 1, so both
    // ends are tested.
    for (int i = 0; i < 1000; ++i) params[i] = i / 999.0;
    ASSERT_EQ(eval_pcurve_points(pc.get(), 1000, params.data(), 0, points.data()), 0);
    ASSERT_EQ(eval_pcurve_derivs(pc.get(), 1000, params.data(), 0, derivs.data()), 0);
    const double h = 1e-6;
    for (int i = 0; i < 1000; ++i) {
        const double *p = &points[3 * i];
        const double d = std::sqrt((p[0] - origin[0]) * (p[0] - origin[0]) + (p[1] - origin[1]) * (p[1] - origin[1]));
        EXPECT_NEAR(d, r, 1e-12 * r) << params[i];
        // The z of every pole is 0, so the weighted mean stays 0 and only the origin's z remains.
        EXPECT_DOUBLE_EQ(p[2], origin[2]);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(derivs[6 * i + c], p[c], 1e-12);
        // First derivative against central differences of the points.
        const double t[2] = {params[i] + h, params[i] - h};
        // At the first and last parameter one of the two steps falls 1e-6 outside 0 .. 1. The
        // evaluator has to accept that and continue the end span, or the assertion below fails.
        double around[6];
        ASSERT_EQ(eval_pcurve_points(pc.get(), 2, t, 0, around), 0);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(derivs[6 * i + 3 + c], (around[c] - around[3 + c]) / (2 * h), 1e-6) << params[i];
    }
    EXPECT_EQ(pc->rational, 1);  // unequal weights keep the flag
}

TEST(PcurveEval, RationalBezierAgreesWithTheNurbsForm)
{
    const double zero[3] = {0, 0, 0};
    Pcurve_ptr nurbs(quarter_circle(2, zero));
    const double points[12] = {2, 0, 0, 1, 2, 2, 0, SQRT_HALF, 0, 2, 0, 1};
    // The 'z' form takes poles alone and runs over 0 .. 1, the same range as the knots of the
    // NURBS quarter circle, so equal parameters must give equal points and derivatives.
    Pcurve_ptr bezier(create_pcurve(GCO_CREATE_PCURVE_Z, 2, 3, points));
    ASSERT_TRUE(nurbs && bezier);
    bezier->rational = 1;  // the creator leaves flags of 'z' curves at 0
    const double params[5] = {0, 0.25, 0.5, 0.96, 1};
    double a[30], b[30];
    ASSERT_EQ(eval_pcurve_derivs_by_kind(nurbs.get(), 5, params, 0, a), 0);
    ASSERT_EQ(eval_pcurve_derivs_by_kind(bezier.get(), 5, params, 0, b), 0);
    for (int i = 0; i < 30; ++i) EXPECT_NEAR(a[i], b[i], 1e-12) << i;
    double pa[15], pb[15];
    ASSERT_EQ(eval_pcurve_points(nurbs.get(), 5, params, 0, pa), 0);
    ASSERT_EQ(eval_pcurve_points(bezier.get(), 5, params, 0, pb), 0);
    for (int i = 0; i < 15; ++i) EXPECT_NEAR(pa[i], pb[i], 1e-12) << i;
}

TEST(PcurveEval, KindsOriginsAndNormalisedRanges)
{
    // A straight cubic with unit-spaced poles: the 'z' curve is (3t, 0, 0).
    const double line[16] = {0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1};
    Pcurve_ptr z(create_pcurve(GCO_CREATE_PCURVE_Z, 3, 4, line));
    ASSERT_TRUE(z);
    z->origin[0] = 100;  // not added to 'z' curves
    for (double t : {0.0, 0.3, 0.95, 0.999, 1.0}) {
        double out[6];
        ASSERT_EQ(eval_pcurve_derivs_by_kind(z.get(), 1, &t, 0, out), 0);
        EXPECT_NEAR(out[0], 3 * t, 1e-14);
        EXPECT_NEAR(out[3], 3.0, 1e-12) << t;
        EXPECT_NEAR(out[4], 0.0, 1e-12);
    }

    // An 's' curve: normalised 1 is the parameter npoints - degree, the last pole.
    const double poles[20] = {0, 0, 0, 1, 1, 2, 0, 1, 2, -1, 0, 1, 3, 1, 0, 1, 4, 0, 0, 1};
    Pcurve_ptr s(create_pcurve(GCO_CREATE_PCURVE_S, 3, 5, poles));
    ASSERT_TRUE(s);
    s->origin[1] = 50;  // not added to 's' curves
    const double ends[2] = {0, 1};
    double out[6];
    // The fourth argument 1 marks the parameters as normalised. With 5 poles of degree 3 the range
    // is 0 .. 2, so 1 maps to 2 and x must be 4, the last pole.
    ASSERT_EQ(eval_pcurve_points(s.get(), 2, ends, 1, out), 0);
    EXPECT_NEAR(out[0], 0, 1e-14);
    EXPECT_NEAR(out[3], 4, 1e-14);
    EXPECT_NEAR(out[4], 0, 1e-14);
    const double two = 2.0;
    double direct[3];
    // The same end point, now reached with the flag at 0 and the true parameter 2.
    ASSERT_EQ(eval_pcurve_points(s.get(), 1, &two, 0, direct), 0);
    EXPECT_NEAR(direct[0], 4, 1e-14);

    // The same poles as an 'n' curve on the same knots, with an origin.
    const double knots[7] = {0, 0, 0, 1, 2, 2, 2};
    const double origin[3] = {1, 2, 3}, noext[2] = {0, 0};
    Pcurve_ptr n(create_pcurve(GCO_CREATE_PCURVE_N, 3, 5, poles, knots, origin, 0, noext, 0, 0, 0, 0, 0));
    ASSERT_TRUE(n);
    const double t = 0.7;
    double pn[6], ps[6], rel[6];
    ASSERT_EQ(eval_pcurve_derivs(n.get(), 1, &t, 0, pn), 0);
    ASSERT_EQ(eval_pcurve_derivs_by_kind(s.get(), 1, &t, 0, ps), 0);
    // The relative form leaves the origin out, so it must equal the 's' curve, while the plain
    // form differs from it by the origin. Derivatives are the same either way, since a constant
    // shift drops out.
    ASSERT_EQ(eval_pcurve_derivs_relative(n.get(), 1, &t, 0, rel), 0);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(pn[c], ps[c] + origin[c], 1e-13);
        EXPECT_NEAR(rel[c], ps[c], 1e-13);
        EXPECT_NEAR(pn[3 + c], ps[3 + c], 1e-13);
    }

    // Trimmed: normalised 0 and 1 are the extents, not the knot ends.
    const double trim[2] = {0.5, 1.5};
    Pcurve_ptr tn(create_pcurve(GCO_CREATE_PCURVE_N, 3, 5, poles, knots, origin, 1, trim, 0, 0, 0, 0, 0));
    ASSERT_TRUE(tn);
    double te[6], tx[6];
    ASSERT_EQ(eval_pcurve_points(tn.get(), 2, ends, 1, te), 0);
    // The extents are passed here as true parameters, 0.5 and 1.5, to give the points that
    // normalised 0 and 1 must reach.
    ASSERT_EQ(eval_pcurve_points(tn.get(), 2, trim, 0, tx), 0);
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(te[i], tx[i]);
}

TEST(PcurveEval, RationalFlagIsDroppedWhenTheWeightsAreEqual)
{
    // All weights are 2. The common factor cancels between numerator and denominator, so the curve
    // equals the polynomial one through the same poles.
    const double poles[16] = {0, 0, 0, 2, 1, 3, 0, 2, 2, -1, 1, 2, 3, 0, 0, 2};
    const double knots[6] = {0, 0, 0, 1, 1, 1}, origin[3] = {0, 0, 0}, ext[2] = {0, 1};
    Pcurve_ptr rational(create_pcurve(GCO_CREATE_PCURVE_N, 3, 4, poles, knots, origin, 0, ext, 0, 1, 0, 0, 0));
    Pcurve_ptr plain(create_pcurve(GCO_CREATE_PCURVE_N, 3, 4, poles, knots, origin, 0, ext, 0, 0, 0, 0, 0));
    ASSERT_TRUE(rational && plain);
    const double params[3] = {0.1, 0.5, 0.8};
    double a[18], b[18];
    ASSERT_EQ(eval_pcurve_derivs(rational.get(), 3, params, 0, a), 0);
    // Evaluation writes to the curve: the flag was created as 1 and is cleared by the call above,
    // so this check must come after it.
    EXPECT_EQ(rational->rational, 0);
    ASSERT_EQ(eval_pcurve_derivs(plain.get(), 3, params, 0, b), 0);
    for (int i = 0; i < 18; ++i) EXPECT_NEAR(a[i], b[i], 1e-13);
}

// Poles may be edited in place between evaluations without telling the evaluator, so it must not
// answer from values kept from an earlier call.
TEST(PcurveEval, NewPolesAreSeenByTheNextEvaluation)
{
    const double zero[3] = {0, 0, 0};
    Pcurve_ptr pc(quarter_circle(1, zero));
    ASSERT_TRUE(pc);
    const double t = 0.5;
    double before[3], after[3];
    ASSERT_EQ(eval_pcurve_points(pc.get(), 1, &t, 0, before), 0);
    // Only z changes. With every pole at z = 7 the weighted mean is 7 whatever the weights, and x
    // and y must stay as before.
    for (int i = 0; i < 3; ++i) pc->points[4 * i + 2] = 7.0;  // lift the curve
    ASSERT_EQ(eval_pcurve_points(pc.get(), 1, &t, 0, after), 0);
    EXPECT_DOUBLE_EQ(after[0], before[0]);
    EXPECT_DOUBLE_EQ(after[2], 7.0);
}

TEST(PcurveEval, MalformedCurvesAndParametersFailCleanly)
{
    const double poles[16] = {0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1};
    const double t = 0.5, far = 50.0;
    double out[12];
    Pcurve_ptr pc(create_pcurve(GCO_CREATE_PCURVE_S, 3, 4, poles));
    ASSERT_TRUE(pc);
    // A parameter beyond twice the range stops the call there.
    const double params[2] = {t, far};
    EXPECT_EQ(eval_pcurve_points(pc.get(), 2, params, 0, out), -1);
    // Points before the bad parameter are already written when the call fails: x = 3 * 0.5 = 1.5.
    // A caller cannot take -1 to mean that the output is unchanged.
    EXPECT_NEAR(out[0], 1.5, 1e-14);
    // Too few poles for the degree, a missing pole array, an unknown kind.
    pc->npoints = 3;
    EXPECT_EQ(eval_pcurve_points(pc.get(), 1, &t, 0, out), -1);
    EXPECT_EQ(eval_pcurve_derivs_by_kind(pc.get(), 1, &t, 0, out), -1);
    // The valid count is put back so that the next failures can come only from the kind.
    pc->npoints = 4;
    pc->type = 'q';
    EXPECT_EQ(eval_pcurve_points(pc.get(), 1, &t, 0, out), -1);
    EXPECT_EQ(eval_pcurve_derivs_by_kind(pc.get(), 1, &t, 0, out), -1);
    Pcurve_ptr empty(create_pcurve(GCO_CREATE_EMPTY));
    // Kind, degree and count are made plausible by hand, so the earlier checks on them pass and
    // the absent arrays are what must be caught.
    empty->type = 'n';
    empty->degree = 3;
    empty->npoints = 4;
    EXPECT_EQ(eval_pcurve_points(empty.get(), 1, &t, 0, out), -1);
    EXPECT_EQ(eval_pcurve_derivs(empty.get(), 1, &t, 0, out), -1);
    EXPECT_EQ(eval_pcurve_points(nullptr, 1, &t, 0, out), -1);
}

TEST(PcurveEval, KnownSpansGiveTheSameAnswerAndBadSpansAreRefused)
{
    const double poles[20] = {0, 0, 0, 1, 1, 2, 0, 2, 2, -1, 0, 1, 3, 1, 1, 3, 4, 0, 0, 1};
    const double knots[7] = {0, 0, 0, 1, 2, 2, 2}, origin[3] = {5, 6, 7}, ext[2] = {0, 2};
    Pcurve_ptr pc(create_pcurve(GCO_CREATE_PCURVE_N, 3, 5, poles, knots, origin, 0, ext, 0, 1, 0, 0, 0));
    ASSERT_TRUE(pc);
    const double params[3] = {0.25, 1.0, 1.75};
    // Spans count from 0: span 0 covers 0 .. 1 with poles 0 .. 3, span 1 covers 1 .. 2 with poles
    // 1 .. 4. Parameter 1.0 is the shared knot; the knot is simple, so point and first derivative
    // are the same from either side.
    const int spans[3] = {0, 0, 1};
    double a[18], b[18];
    ASSERT_EQ(eval_pcurve_span_derivs(pc.get(), 3, params, 0, spans, 1, a), 0);
    ASSERT_EQ(eval_pcurve_derivs(pc.get(), 3, params, 0, b), 0);
    for (int i = 0; i < 18; ++i) EXPECT_NEAR(a[i], b[i], 1e-12) << i;
    const int bad[1] = {2};  // would need poles 2 .. 5 of 5
    EXPECT_EQ(eval_pcurve_span_derivs(pc.get(), 1, params, 0, bad, 1, a), -1);
    const int negative[1] = {-1};
    EXPECT_EQ(eval_pcurve_span_derivs(pc.get(), 1, params, 0, negative, 1, a), -1);
}

TEST(PcurveProjection, RefinesTheFootInsideOneCachedSegment)
{
    const double zero[3] = {0, 0, 0};
    Pcurve_ptr pc(quarter_circle(1, zero));
    ASSERT_TRUE(pc);
    // A cache of three samples, built by hand as the segment builder would.
    const double sample_t[3] = {0, 0.5, 1};
    double samples[18];
    ASSERT_EQ(eval_pcurve_derivs(pc.get(), 3, sample_t, 0, samples), 0);
    // calloc leaves the fields that are not set below at zero, so this cache has samples but no
    // breakpoints.
    auto *sd = static_cast<Gco_pcurve_segment_data *>(std::calloc(1, sizeof(Gco_pcurve_segment_data)));
    sd->nsamples = 3;
    sd->sample_params = static_cast<double *>(std::malloc(sizeof sample_t));
    std::memcpy(sd->sample_params, sample_t, sizeof sample_t);
    sd->samples = static_cast<double *>(std::malloc(sizeof samples));
    std::memcpy(sd->samples, samples, sizeof samples);
    // The curve holds the cache from here on; the test does not free it.
    pc->segment_data = sd;

    const double angle = 0.3, reach = 2.5;
    const double point[3] = {reach * std::cos(angle), reach * std::sin(angle), 0};
    // The distance is both input and output. It enters as the value to beat, 10, and the true
    // distance of 1.5 is smaller, so foot, parameter and distance are all written.
    double foot[3] = {9, 9, 9}, param = -1, distance = 10.0;
    // Segment 1 lies between the first two samples, parameters 0 .. 0.5. Parameter 0.5 is at 45
    // degrees, about 0.785 rad, so the foot at 0.3 rad falls inside it.
    ASSERT_EQ(project_point_to_pcurve_segment(pc.get(), point, 1, foot, &param, &distance), 0);
    EXPECT_NEAR(foot[0], std::cos(angle), 1e-6);
    EXPECT_NEAR(foot[1], std::sin(angle), 1e-6);
    EXPECT_NEAR(distance, reach - 1, 1e-6);
    EXPECT_GT(param, 0.0);
    EXPECT_LT(param, 0.5);

    // Not closer than the distance to beat: nothing written.
    double untouched = 0.5;
    foot[0] = 9;
    // The foot is 1.5 away and cannot beat 0.5. That is no error: the call returns 0, and the
    // markers 9 and 0.5 show that the outputs were left alone.
    EXPECT_EQ(project_point_to_pcurve_segment(pc.get(), point, 1, foot, &param, &untouched), 0);
    EXPECT_EQ(foot[0], 9);
    EXPECT_EQ(untouched, 0.5);
    // Segments outside the cache are refused.
    EXPECT_EQ(project_point_to_pcurve_segment(pc.get(), point, 3, foot, &param, &distance), -1);
    // Segments are numbered from 1, and three samples bound two of them, so 0 and 3 are the
    // nearest numbers outside the range.
    EXPECT_EQ(project_point_to_pcurve_segment(pc.get(), point, 0, foot, &param, &distance), -1);
}

}  // namespace
