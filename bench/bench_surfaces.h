// Shared benchmark surfaces, so that evaluation and inversion are measured
// on the same net.
#pragma once

#include <cmath>
#include <vector>

#include "gco/gco.h"
#include "geometry/bspline.h"

// A bicubic 50 x 50 NURBS net over a wavy height field.
inline Gco_psurface *make_bench_psurface()
{
    const int n = 50, p = 3;
    std::vector<double> net;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) net.insert(net.end(), {double(i), double(j), std::sin(0.3 * i) * std::cos(0.2 * j), 1.0});
    std::vector<double> knots(n + p - 1);
    make_uniform_knots(p, n + p - 1, knots.data());
    const double origin[3] = {0, 0, 0};
    return create_psurface(GCO_CREATE_PSURFACE_N, p, p, n, n, net.data(), 0.0, knots.data(), knots.data(), origin);
}
