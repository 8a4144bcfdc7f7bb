// The level of the B-spline massage shared by every routine that pulls a
// curve onto a target: control point parameters at peak basis values,
// joints fixed on their targets, correction passes, the mid-parameter check
// and the knots it asks for. What the curve is pulled towards (with any
// start values the target keeps per point), the thresholds of the knot
// requests and what a routine does with the level's result are the
// caller's.
#pragma once

#include <vector>

namespace massage {

// Which point a target is asked for: a joint fixed on the target, a control
// point's curve point in a correction pass, or the curve point half way
// between control points index - 1 and index.
enum class Query { joint, pass, mid };

struct Target {
    // The target point of point; false when none can be found.
    bool (*image)(void *context, const double *point, Query query, int index, int pass, double *out);
    // Called once after the correction passes (null: nothing to do).
    void (*after_passes)(void *context);
    void *context;
};

struct Settings {
    // Errors above these multiples of the tolerance ask for 10, 5, 3 or 2
    // knots in their span; any error above the tolerance asks for one.
    double thresholds[4];
    // Spans may not be cut finer than 1e-6 of the knot range.
    bool spacing_limit;
    // The correction never moves the first (last) control point from a
    // sample in the first (last) span.
    bool keep_end_points;
    // A sample whose basis cannot be evaluated is passed over instead of
    // failing the level.
    bool skip_failed_samples;
    // Every miss marks the neighbouring spans, not only one that raises
    // its own span's request.
    bool mark_neighbours_always;
    // Levels 6 to 9 refine while the new knots number less than half the
    // distinct knots, that half taken as a whole number (else exactly).
    bool whole_number_half;
};

struct Level {
    int distinct = 0;              // distinct knot values
    int mid_result = 0;            // -1 when a mid-parameter error exceeded the tolerance
    std::vector<double> new_knots; // ascending
};

// One level on npts control points (3 doubles each, corrected in place)
// with npts + p - 1 knots. 0, or -1 when a basis or a target fails.
int run_level(const Settings &settings, const Target &target, double tol, int npts, int p, const double *knots,
              double *points, const double *weights, int rational, Level &out);
// Whether level number level_number (1 for the first) may go deeper:
// always below 6, below 10 while the new knots number less than half the
// distinct ones.
bool may_refine(const Settings &settings, const Level &level, int level_number);
// The arrays of the next level with every new knot inserted once: 0, or
// the non-zero sum of the insertion results.
int refine(const Level &level, int npts, int p, const double *knots, const double *points, const double *weights,
           int rational, std::vector<double> &new_points, std::vector<double> &new_weights,
           std::vector<double> &new_knots, int *new_count);

} // namespace massage
