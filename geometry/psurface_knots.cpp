// Knot insertion into psurface control nets: Boehm insertion of a value
// along u (every row a curve of its own) or along v (rows taken as whole
// control points), on the plain working arrays that the trims, the face
// preparation and the patch conversions share. The insertion itself is the
// curve's (insert_bspline_knot): its span is the first knot not below the
// value, so a value just above a knot goes after it and the knots stay in
// order.
#include "geometry/convert.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Rows of the working net are whole control points of the v direction, so
// the v insertion runs the curve insertion once over rows of 3 ncols
// homogeneous coordinates and once over the rows of weights.
int insert_psurface_knot_v(double *net, int ncols, int *nrows, int degree, double *knots, int rational,
                           double *weights, double t, int times)
{
    const int n = *nrows, p = degree;
    if (times < 1 || n < 1 || ncols < 1) return 0;
    const long npts = static_cast<long>(n) * ncols;
    if (rational)
        for (long i = 0; i < npts; ++i)
            for (int c = 0; c < 3; ++c) net[3 * i + c] *= weights[i];
    std::vector<double> k(knots, knots + (n + p - 1));
    k.resize(static_cast<size_t>(n + p - 1 + times));
    int n_points = n, n_weights = n;
    insert_bspline_knot(net, &n_points, p, k.data(), 0, nullptr, 3 * ncols, t, times);
    insert_bspline_knot(weights, &n_weights, p, knots, 0, nullptr, ncols, t, times);
    if (rational)
        for (long i = 0; i < static_cast<long>(n_points) * ncols; ++i)
            if (weights[i] != 0.0)
                for (int c = 0; c < 3; ++c) net[3 * i + c] /= weights[i];
    *nrows = n_points;
    return 0;
}

// Each row is a curve of its own in u: the rows are re-laid with the longer
// row length (last row first), then every row takes the insertion on the
// same knot vector.
int insert_psurface_knot_u(double *net, int *ncols, int nrows, int degree, double *knots, int rational,
                           double *weights, double t, int times)
{
    const int n = *ncols, p = degree;
    if (times < 1 || n < 1 || nrows < 1) return 0;
    const int longer = n + times;
    for (int r = nrows - 1; r >= 1; --r) {
        std::memmove(net + 3L * r * longer, net + 3L * r * n, sizeof(double) * 3 * n);
        std::memmove(weights + static_cast<long>(r) * longer, weights + static_cast<long>(r) * n, sizeof(double) * n);
    }
    std::vector<double> k(static_cast<size_t>(n + p - 1 + times));
    int count = n;
    for (int r = 0; r < nrows; ++r) {
        std::copy(knots, knots + (n + p - 1), k.begin());
        count = n;
        insert_bspline_knot(net + 3L * r * longer, &count, p, k.data(), rational, weights + static_cast<long>(r) * longer,
                            3, t, times);
    }
    std::copy(k.begin(), k.begin() + (count + p - 1), knots);
    *ncols = count;
    return 0;
}
