// Conic builders of the curve tests.
#include "tests/support/curve_builders.h"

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
