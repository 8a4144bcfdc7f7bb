// Conic builders of the curve tests.
#include "tests/support/curve_builders.h"

#include "geometry/bspline.h"

#include <cmath>
#include <vector>

// Turns a kind letter or a flag into a finished curve for the curve tests. Conics take one switch
// to create_conic; the reference spline is sampled into poles and handed with its knots to
// create_pcurve. The caller owns the result.
Gco_conic *make_test_conic(char kind, const double *vertex, double theta, double a, double b, double start,
                           double end, const double *orient)
{
    switch (kind) {
    case 'a': return create_conic(GCO_CREATE_ARC, vertex, a, start, end, orient);
    case 'e': return create_conic(GCO_CREATE_ELLIPSE, vertex, theta, a, b, start, end, orient);
    case 'h': return create_conic(GCO_CREATE_HYPERBOLA, vertex, theta, a, b, start, end, orient);
    default: return create_conic(GCO_CREATE_PARABOLA, vertex, theta, a, start, end, orient);
    }
}

Gco_pcurve *make_reference_pcurve(int rational)
{
    const int n = 100, p = 3;
    std::vector<double> poles;
    // Four values per pole even when rational is 0: the weight is then 1.0, so the stride stays
    // the same.
    for (int i = 0; i < n; ++i)
        poles.insert(poles.end(), {double(i), 10.0 * std::sin(0.3 * i), 5.0 * std::cos(0.17 * i),
                                   rational ? 1.0 + 0.3 * std::sin(0.5 * i) : 1.0});
    // 100 poles of degree 3 take 102 knots: 0 and 97 three times each, 1 to 96 once.
    std::vector<double> knots(n + p - 1);
    make_uniform_knots(p, n + p - 1, knots.data());
    const double origin[3] = {0, 0, 0}, ext[2] = {0, 0};
    return create_pcurve(GCO_CREATE_PCURVE_N, p, n, poles.data(), knots.data(), origin, 0, ext, 0, rational, 0, 0,
                         0);
}
