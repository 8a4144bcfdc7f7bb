// Normal matrices and power tables of the Bezier fits on the 15 sample
// parameters i / 14 at which the rational segment and patch conversions
// sample, one set per order, made on first use and kept in the geometry
// state as a cache; and the work record of the patch fits. Not for use
// outside geometry/.
#pragma once

#include "geometry/curve_query.h"

#include <vector>

constexpr int CATIA_FIT_SAMPLES = 15;

struct Catia_fit_tables {
    bool made = false;
    double ends[CATIA_FIT_SAMPLES * CATIA_FIT_SAMPLES];      // end points held
    double tangents[CATIA_FIT_SAMPLES * CATIA_FIT_SAMPLES];  // end points and tangents held (order >= 4)
    double T[CATIA_FIT_SAMPLES * CATIA_FIT_SAMPLES];
    double S[CATIA_FIT_SAMPLES * CATIA_FIT_SAMPLES];
    // The two matrices eliminated once: every patch and segment fit of the
    // order solves against the same ones.
    Fit_factors ends_factors, tangent_factors;
};
static_assert(CATIA_FIT_SAMPLES <= FIT_FACTOR_MAX, "the fits' eliminations are kept for every order");

// Highest degree of a patch the fits take (de Casteljau work in place).
constexpr int CATIA_PATCH_MAX_INPUT_DEGREE = 31;

// Work of the patch fits, sized once for any patch.
struct Catia_patch_work {
    double H[(CATIA_PATCH_MAX_INPUT_DEGREE + 1) * (CATIA_PATCH_MAX_INPUT_DEGREE + 1) * 4];  // homogeneous net
    double col[(CATIA_PATCH_MAX_INPUT_DEGREE + 1) * 4];  // one u sample's v curve
    double samples[CATIA_FIT_SAMPLES * 3];
    double vctrl[CATIA_FIT_SAMPLES][CATIA_FIT_SAMPLES * 3];  // v fit of each u sample
    double line[CATIA_FIT_SAMPLES * 3];
    double uctrl[CATIA_FIT_SAMPLES * 3];
    double params[CATIA_FIT_SAMPLES];
    double matrix[CATIA_FIT_SAMPLES * CATIA_FIT_SAMPLES];
    double T[CATIA_FIT_SAMPLES * CATIA_FIT_SAMPLES];
    double S[CATIA_FIT_SAMPLES * CATIA_FIT_SAMPLES];
    // The fits at fixed degrees, solved together: the samples (or points)
    // of all fits of a stage side by side, their end tangents and control
    // points.
    double batch_samples[CATIA_FIT_SAMPLES * 3 * CATIA_FIT_SAMPLES];
    double batch_d0[3 * CATIA_FIT_SAMPLES], batch_d1[3 * CATIA_FIT_SAMPLES];
    double batch_control[CATIA_FIT_SAMPLES * 3 * CATIA_FIT_SAMPLES];
};

// A curve in piecewise Bezier form for its power-basis segments: segment
// k's control points (and weights) start at first + k p in the arrays,
// breakpoint k is breaks[k]; copies counts each breakpoint's knots while
// they are grouped, segments holds the converted segments. Kept in the
// geometry state: its arrays keep their room from one curve to the next.
struct Catia_chain_work {
    std::vector<double> points, weights, knots, breaks, segments;
    // The lent outputs of bspline_to_power_segments_lent.
    std::vector<double> lent_coefs, lent_breaks;
    std::vector<int> copies;
    int npoints = 0;
    int first = 0;
    int nseg = 0;
};

// A surface's net in piecewise Bezier form for its power-basis patches, in
// the same way: points, weights, knots and breakpoints of both directions,
// the knot copies per breakpoint, and the converted patches with one
// patch's work.
struct Catia_net_work {
    std::vector<double> P, W, U, V, ubreaks, vbreaks;
    std::vector<int> ucopies, vcopies;
    std::vector<double> patches, patch_net, patch_weights;
    int ncols = 0, nrows = 0;
};

// The parameters i / 14.
const double *catia_fit_params();
// The tables of the order (2 .. 15).
const Catia_fit_tables &catia_fit_tables(int order);

