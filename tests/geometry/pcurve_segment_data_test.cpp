// The pcurve evaluation cache: breakpoints at distinct knots with their
// spans, the pair of breakpoints around a full-multiplicity knot, the
// subdivision of spans (rational curves, turning curves, few spans), the
// limit beyond which nothing is subdivided, and every sample against a
// fresh evaluation.
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "tests/support/curve_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Doubles = std::vector<double>;

Gco_pcurve *segment_nurbs(int degree, const Doubles &points, const Doubles &knots, int rational = 0)
{
    const double origin[3] = {1, -1, 2}, extents[2] = {knots.front(), knots.back()};
    return create_pcurve(GCO_CREATE_PCURVE_N, degree, static_cast<int>(points.size() / 4), points.data(),
                         knots.data(), origin, 0, extents, 0, rational, 0, 0, 0);
}

// n control points along a gentle arc in the xy plane, weights w.
Doubles arc_points(int n, double w = 1.0)
{
    Doubles p;
    for (int i = 0; i < n; ++i) p.insert(p.end(), {double(i), 0.1 * i * i, 0.0, i % 2 ? w : 1.0});
    return p;
}

// Samples increase and each is the curve's point (origin added) and first
// derivative at its parameter; the breakpoints are among them.
void expect_samples_on_curve(Gco_pcurve *pc)
{
    const Gco_pcurve_segment_data *sd = pc->segment_data;
    ASSERT_NE(sd, nullptr);
    for (int i = 0; i < sd->nsamples; ++i) {
        if (i > 0) {
            EXPECT_LT(sd->sample_params[i - 1], sd->sample_params[i]);
        }
        double fresh[6];
        ASSERT_EQ(eval_pcurve_derivs(pc, 1, &sd->sample_params[i], 0, fresh), 0);
        for (int c = 0; c < 6; ++c) EXPECT_NEAR(sd->samples[6 * i + c], fresh[c], 1e-10) << i << " " << c;
    }
    int found = 0;
    for (int b = 0; b < sd->nbreaks; ++b)
        for (int i = 0; i < sd->nsamples; ++i) found += sd->sample_params[i] == sd->break_params[b];
    EXPECT_EQ(found, sd->nbreaks);
}

TEST(PcurveSegmentData, BreakpointsAtDistinctKnotsWithTheirSpans)
{
    Pcurve_owner pc(segment_nurbs(3, arc_points(6), {0, 0, 0, 1, 2, 3, 3, 3}));
    ASSERT_EQ(make_pcurve_segment_data(pc.p), 0);
    const Gco_pcurve_segment_data *sd = pc.p->segment_data;
    ASSERT_EQ(sd->nbreaks, 4);
    EXPECT_EQ(Doubles(sd->break_params, sd->break_params + 4), (Doubles{0, 1, 2, 3}));
    EXPECT_EQ(std::vector<int>(sd->break_index, sd->break_index + 4), (std::vector<int>{0, 1, 2, 2}));
    expect_samples_on_curve(pc.p);
    // A rebuild replaces the cache.
    ASSERT_EQ(make_pcurve_segment_data(pc.p), 0);
    expect_samples_on_curve(pc.p);
}

TEST(PcurveSegmentData, FullMultiplicityKnotIsSampledEitherSide)
{
    // Two cubic Bezier pieces joined at knot 1 (intervals 1 and 2).
    Pcurve_owner pc(segment_nurbs(3, arc_points(7), {0, 0, 0, 1, 1, 1, 3, 3, 3}));
    ASSERT_EQ(make_pcurve_segment_data(pc.p), 0);
    const Gco_pcurve_segment_data *sd = pc.p->segment_data;
    ASSERT_EQ(sd->nbreaks, 4);
    EXPECT_NEAR(sd->break_params[1], 0.999, 1e-15);
    EXPECT_NEAR(sd->break_params[2], 1.001, 1e-15);
    EXPECT_EQ(std::vector<int>(sd->break_index, sd->break_index + 4), (std::vector<int>{0, 0, 3, 3}));
    expect_samples_on_curve(pc.p);
    // The segment across the knot is never subdivided.
    for (int i = 0; i < sd->nsamples; ++i)
        EXPECT_FALSE(sd->sample_params[i] > 0.999 + 1e-12 && sd->sample_params[i] < 1.001 - 1e-12);
}

TEST(PcurveSegmentData, RationalSpansAreSubdivided)
{
    // Unequal weights: every span in 4 (degree 3, no sharp turn), whether
    // the weights differ much or little.
    for (double weight : {3.0, 1.5}) {
        Pcurve_owner pc(segment_nurbs(3, arc_points(6, weight), {0, 0, 0, 1, 2, 3, 3, 3}, 1));
        ASSERT_EQ(make_pcurve_segment_data(pc.p), 0);
        EXPECT_EQ(pc.p->rational, 1);
        EXPECT_EQ(pc.p->segment_data->nsamples, 13) << weight;
        expect_samples_on_curve(pc.p);
    }

    // Equal weights lose the rational flag and a gentle curve with enough
    // spans is left as its breakpoints.
    Pcurve_owner flat(segment_nurbs(3, arc_points(6, 1.0), {0, 0, 0, 1, 2, 3, 3, 3}, 1));
    ASSERT_EQ(make_pcurve_segment_data(flat.p), 0);
    EXPECT_EQ(flat.p->rational, 0);
    expect_samples_on_curve(flat.p);

    // A rational span that turns by more than 90 degrees is split in 8.
    const Doubles hairpin = {0, 0, 0, 1, 2, 0, 0, 3, -1, 1, 0, 1, 0, 1, 0, 1};
    Pcurve_owner turn(segment_nurbs(2, hairpin, {0, 0, 1, 2, 2}, 1));
    ASSERT_EQ(make_pcurve_segment_data(turn.p), 0);
    EXPECT_EQ(turn.p->segment_data->nsamples, 3 + 2 * 7);
    expect_samples_on_curve(turn.p);

    // A single Bezier span (two breakpoints) is always subdivided: 4 parts.
    const double bezier[16] = {0, 0, 0, 1, 1, 1, 0, 1, 2, 1, 0, 1, 3, 0, 0, 1};
    Pcurve_owner z(create_pcurve(GCO_CREATE_PCURVE_Z, 3, 4, bezier));
    ASSERT_EQ(make_pcurve_segment_data(z.p), 0);
    EXPECT_EQ(z.p->segment_data->nbreaks, 2);
    EXPECT_EQ(z.p->segment_data->nsamples, 5);
}

TEST(PcurveSegmentData, RationalCubicSamplesOnEveryKindOfKnot)
{
    // Samples inside a segment come from the ends' sums where the segment is
    // one polynomial piece (single knots, unclamped ends), from its span where
    // a double knot lies under its upper end.
    const std::vector<Doubles> knot_vectors = {
        {0, 0, 0, 1, 2, 2, 3, 4, 4, 4},
        {0, 1, 2, 3, 4, 5, 6, 7},
        {0, 0, 0, 0.5, 2, 2.25, 3, 3, 3},
    };
    for (const Doubles &knots : knot_vectors) {
        const int n = static_cast<int>(knots.size()) - 2;
        Pcurve_owner pc(segment_nurbs(3, arc_points(n, 2.5), knots, 1));
        ASSERT_EQ(make_pcurve_segment_data(pc.p), 0);
        EXPECT_GT(pc.p->segment_data->nsamples, pc.p->segment_data->nbreaks) << knots.size();
        expect_samples_on_curve(pc.p);
    }
    Pcurve_owner reference(make_reference_pcurve(1));
    ASSERT_EQ(make_pcurve_segment_data(reference.p), 0);
    expect_samples_on_curve(reference.p);
}

TEST(PcurveSegmentData, ManyBreakpointsAreKeptAsTheyAre)
{
    // A cubic on the distinct knots 0 .. 500: 501 breakpoints.
    const int n = 503;
    Doubles points, knots = {0, 0};
    for (int i = 0; i < n; ++i) points.insert(points.end(), {double(i), std::sin(0.1 * i), 0.0, 1.0});
    for (int k = 0; k <= 500; ++k) knots.push_back(k);
    knots.insert(knots.end(), {500, 500});
    Pcurve_owner pc(segment_nurbs(3, points, knots));
    ASSERT_EQ(make_pcurve_segment_data(pc.p), 0);
    const Gco_pcurve_segment_data *sd = pc.p->segment_data;
    EXPECT_EQ(sd->nbreaks, 501);
    EXPECT_EQ(sd->nsamples, 501);
    EXPECT_EQ(sd->sample_params, sd->break_params);
}

TEST(PcurveSegmentData, MalformedCurveGetsNoCache)
{
    Pcurve_owner pc(segment_nurbs(3, arc_points(6), {0, 0, 0, 1, 2, 3, 3, 3}));
    ASSERT_EQ(make_pcurve_segment_data(pc.p), 0);
    double *knots = pc.p->knots;
    pc.p->knots = nullptr;
    EXPECT_EQ(make_pcurve_segment_data(pc.p), -1);
    EXPECT_EQ(pc.p->segment_data, nullptr);
    pc.p->knots = knots;
    // All knots equal: no span to sample.
    for (int i = 0; i < 8; ++i) knots[i] = 1.0;
    EXPECT_EQ(make_pcurve_segment_data(pc.p), -1);
    EXPECT_EQ(pc.p->segment_data, nullptr);
}

}  // namespace
