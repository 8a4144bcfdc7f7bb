// The hatch lines of a face's display: where its u and v lines lie in the
// (u, v) box of the boundary polygons, with no polygon point left on a
// line (a point on a line would make its crossings ambiguous), and the
// ordering and pairing of the crossings found along a line.
#include <cmath>

#include "catia4/write/records/elements/face_hatch.h"

namespace {

// Moves the coordinate c (0 u, 1 v) of point p off the line at value off
// it; pp and pn are the previous and next points. side: the sign rule of
// the point running along the line (u lines by the next point's v above,
// v lines by the point's v above the next one's). True when p took the
// previous point's coordinate.
bool move_off_line(double *p, const double *pp, const double *pn, int c, double line, double tolerance, double g,
                   double h)
{
    if (std::fabs(p[c] - line) >= tolerance) return false;
    const bool prev_off = std::fabs(pp[c] - line) > tolerance, next_off = std::fabs(pn[c] - line) > tolerance;
    if (prev_off && next_off) {
        p[c] = (pp[c] - line) * (pn[c] - line) > 0 || pp[c] < line ? line - g : line + g;
        return false;
    }
    if (prev_off) {
        const bool below = c == 0 ? pn[1] > p[1] : p[1] > pn[1];
        p[c] = below ? line - h : line + h;
        return false;
    }
    p[c] = pp[c];
    return true;
}

}  // namespace

void place_hatch_lines(int loops, const int *points_per_loop, double *uv, int nu, int nv, double tolerance,
                       double *u_lines, double *v_lines)
{
    long total = 0;
    for (int l = 0; l < loops; ++l) total += points_per_loop[l];
    if (total < 1) return;
    double lo[2] = {uv[0], uv[1]}, hi[2] = {uv[0], uv[1]};
    for (long k = 1; k < total; ++k)
        for (int c = 0; c < 2; ++c) {
            lo[c] = std::fmin(lo[c], uv[2 * k + c]);
            hi[c] = std::fmax(hi[c], uv[2 * k + c]);
        }
    for (int m = 0; m < nu; ++m) u_lines[m] = lo[0] + (hi[0] - lo[0]) / (nu + 1) * (m + 1);
    for (int m = 0; m < nv; ++m) v_lines[m] = lo[1] + (hi[1] - lo[1]) / (nv + 1) * (m + 1);
    const double g = tolerance / 2;
    double *loop = uv;
    for (int l = 0; l < loops; ++l) {
        const int n = points_per_loop[l];
        const double h = l == 0 ? g : -g;
        bool took[2] = {false, false};
        for (int i = 0; i + 1 < n; ++i) {
            double *p = loop + 2 * i;
            const double *pp = i == 0 ? loop + 2 * (n >= 2 ? n - 2 : 0) : loop + 2 * (i - 1);
            const double *pn = loop + 2 * (i + 1);
            for (int m = 0; m < nu; ++m)
                if (move_off_line(p, pp, pn, 0, u_lines[m], tolerance, g, h) && i == 0) took[0] = true;
            for (int m = 0; m < nv; ++m)
                if (move_off_line(p, pp, pn, 1, v_lines[m], tolerance, g, h) && i == 0) took[1] = true;
        }
        if (n >= 2) {
            for (int c = 0; c < 2; ++c)
                if (took[c]) loop[c] = loop[2 * (n - 2) + c];
            loop[2 * (n - 1)] = loop[0];
            loop[2 * (n - 1) + 1] = loop[1];
        }
        loop += 2 * n;
    }
}

void sort_crossings(double *values, int *directions, int count)
{
    // An exchange sort: crossings of one line are few and nearly ordered.
    for (int pass = 0; pass < count - 1; ++pass) {
        bool swapped = false;
        for (int j = 1; j < count; ++j) {
            if (values[j - 1] > values[j]) {
                const double v = values[j - 1];
                values[j - 1] = values[j];
                values[j] = v;
                const int d = directions[j - 1];
                directions[j - 1] = directions[j];
                directions[j] = d;
                swapped = true;
            }
        }
        if (!swapped) break;
    }
}

int pair_crossings(double *values, int *directions, int count, bool *misrun)
{
    if (count < 0) count = 0;
    sort_crossings(values, directions, count);
    if (count % 2) *misrun = true;
    const int pairs = count / 2;
    for (int k = 0; k < pairs; ++k)
        if (directions[2 * k] != 1 || directions[2 * k + 1] != -1) *misrun = true;
    return pairs;
}
