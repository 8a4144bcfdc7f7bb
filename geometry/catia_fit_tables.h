// Normal matrices and power tables of the Bezier fits on the 15 sample
// parameters i / 14 at which the rational segment and patch conversions
// sample, one set per order, made on first use and kept for the program's
// life (constant data, no run state). Not for use outside geometry/.
#pragma once

constexpr int CATIA_FIT_SAMPLES = 15;

struct Catia_fit_tables {
    bool made = false;
    double ends[CATIA_FIT_SAMPLES * CATIA_FIT_SAMPLES];      // end points held
    double tangents[CATIA_FIT_SAMPLES * CATIA_FIT_SAMPLES];  // end points and tangents held (order >= 4)
    double T[CATIA_FIT_SAMPLES * CATIA_FIT_SAMPLES];
    double S[CATIA_FIT_SAMPLES * CATIA_FIT_SAMPLES];
};

// The parameters i / 14.
const double *catia_fit_params();
// The tables of the order (2 .. 15).
const Catia_fit_tables &catia_fit_tables(int order);

