// Plane-polygon numerics of the facetting: self-crossings of a closed (u,v)
// polygon, the crossing of two lines through point pairs, and a Bezier
// curve's point and tangent. They hold no state and allocate nothing.
#include "brep/facet.h"

#include <cmath>

bool uv_segments_cross(const double *a, const double *b, const double *c, const double *d)
{
    const double d1[2] = {b[0] - a[0], b[1] - a[1]}, d2[2] = {d[0] - c[0], d[1] - c[1]};
    const double cr = d1[0] * d2[1] - d1[1] * d2[0];
    const double l1 = d1[0] * d1[0] + d1[1] * d1[1], l2 = d2[0] * d2[0] + d2[1] * d2[1];
    if (cr * cr <= 1e-10 * l1 * l2) return false;
    const double w[2] = {c[0] - a[0], c[1] - a[1]};
    const double s = (w[0] * d2[1] - w[1] * d2[0]) / cr;
    const double t = (w[0] * d1[1] - w[1] * d1[0]) / cr;
    if (t < 0.0 || t > 1.0) return false;
    if (s > 1e-6 && s < 0.999999) return true;
    return s >= 0.0 && s <= 1.0 && t > 1e-6 && t < 0.999999;
}

int check_polygon_self_intersection(const double *points, int count, int *i_out, int *j_out)
{
    // Segment k joins point k and k + 1; the last one closes the loop.
    auto crosses = [points, count](int i, int j) {
        return uv_segments_cross(points + 2 * i, points + 2 * ((i + 1) % count), points + 2 * j,
                                 points + 2 * ((j + 1) % count));
    };
    for (int i = 0; i <= count - 3; ++i) {
        // Segments that share a point with segment i are never tested.
        const int first = i == 0 ? count - 2 : count - 1;
        const int last = i == 0 ? count - 3 : count - 2;
        if (first >= i + 2 && crosses(i, first)) {
            *i_out = i;
            *j_out = first;
            return -1;
        }
        for (int j = i + 2; j <= last; ++j)
            if (crosses(i, j)) {
                *i_out = i;
                *j_out = j;
                return -1;
            }
    }
    return 0;
}

int intersect_2d_lines_by_points(const double *a, const double *b, const double *c, const double *d, double *s,
                                 double *t, double *point)
{
    const double d1[2] = {b[0] - a[0], b[1] - a[1]}, d2[2] = {d[0] - c[0], d[1] - c[1]};
    const double l1 = std::sqrt(d1[0] * d1[0] + d1[1] * d1[1]), l2 = std::sqrt(d2[0] * d2[0] + d2[1] * d2[1]);
    if (l1 < 1e-5 || l2 < 1e-5) return 0;
    const double cr = d1[0] * d2[1] - d1[1] * d2[0];
    if (std::fabs(cr) / (l1 * l2) < 0.001) return 0;
    const double w[2] = {c[0] - a[0], c[1] - a[1]};
    *s = (w[0] * d2[1] - w[1] * d2[0]) / cr;
    *t = (w[0] * d1[1] - w[1] * d1[0]) / cr;
    point[0] = a[0] + *s * d1[0];
    point[1] = a[1] + *s * d1[1];
    return 1;
}

// de Casteljau, reduced in place from the end nearer t so that the
// division by t or 1 - t stays above 0.5. The work polygon lives on the
// stack; degrees above 63 (no stored curve has them) give zeros.
void eval_bezier3_deriv(const double *control, int n, double t, double *out)
{
    for (int k = 0; k < 6; ++k) out[k] = 0.0;
    constexpr int MAX_DEGREE = 63;
    if (!control || n < 0 || n > MAX_DEGREE) return;
    if (n == 0) {
        for (int c = 0; c < 3; ++c) out[c] = control[c];
        return;
    }
    double w[3 * (MAX_DEGREE + 1)];
    for (int k = 0; k < 3 * (n + 1); ++k) w[k] = control[k];
    if (t < 0.5) {
        for (int level = n; level >= 1; --level)
            for (int j = 0; j < level; ++j)
                for (int c = 0; c < 3; ++c) w[3 * j + c] += t * (w[3 * (j + 1) + c] - w[3 * j + c]);
        for (int c = 0; c < 3; ++c) {
            out[c] = w[c];
            out[3 + c] = n * (w[3 + c] - w[c]) / (1.0 - t);
        }
    } else {
        const double r = 1.0 - t;
        for (int level = n; level >= 1; --level)
            for (int j = n; j > n - level; --j)
                for (int c = 0; c < 3; ++c) w[3 * j + c] += r * (w[3 * (j - 1) + c] - w[3 * j + c]);
        for (int c = 0; c < 3; ++c) {
            out[c] = w[3 * n + c];
            out[3 + c] = n * (w[3 * n + c] - w[3 * (n - 1) + c]) / t;
        }
    }
}
