// The level of the B-spline massage that the curve refits share: control
// point parameters at peak basis values, fixed joints on their targets,
// correction passes, the mid-parameter check and the knots it asks for.
// What the curve is pulled towards, the thresholds of the knot requests and
// what a routine does with the level's result are the caller's.
#pragma once

#include <vector>

namespace massage {

// The target point of a point; false when none can be found.
struct Target {
    bool (*image)(void *context, const double *point, double *out);
    void *context;
};

struct Settings {
    // Errors above these multiples of the tolerance ask for 10, 5, 3 or 2
    // knots in their span; any error above the tolerance asks for one.
    double thresholds[4];
    // Spans may not be cut finer than 1e-6 of the knot range.
    bool spacing_limit;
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
bool may_refine(const Level &level, int level_number);
// The arrays of the next level with every new knot inserted once: 0, or
// the non-zero sum of the insertion results.
int refine(const Level &level, int npts, int p, const double *knots, const double *points,
           const double *weights, int rational, std::vector<double> &new_points, std::vector<double> &new_weights,
           std::vector<double> &new_knots, int *new_count);

} // namespace massage
