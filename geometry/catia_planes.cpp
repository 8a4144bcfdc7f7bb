// Flat psurfaces as exact planes for the CATIA V4 write leg: a bilinear
// patch through its first corner with its first row as the u axis, any
// other net by the least-squares plane of its control points or, failing
// that, by a plane through three of its corners. A net that is not flat
// within the tolerance keeps its psurface (-1).
#include "geometry/catia_geometry.h"

#include "gco/gco.h"
#include "geometry/curve_query.h"

#include <algorithm>
#include <cmath>

namespace {

// Control point of row r, column c (relative to the psurface origin).
const double *net_point(const Gco_psurface *ps, int r, int c) { return ps->rows[r] + 4 * c; }

// The 2 x 2 minimum is what lets the routines below index row 1, column 1 and column nc / 2 - 1
// without further checks.
bool net_ok(const Gco_psurface *ps)
{
    return ps && ps->rows && ps->ncols >= 2 && ps->nrows >= 2;
}

void diff(const double *a, const double *b, double *out)
{
    for (int c = 0; c < 3; ++c) out[c] = a[c] - b[c];
}

double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// n must be unit length, and origin must already include the psurface origin. The fourth
// coefficient makes n . x + d vanish at origin: n = (0, 0, 1) through z = 5 gives d = -5. When
// creation fails, *plane has been overwritten with null.
int make_plane(const double *n, const double *origin, const double *u, const double *v, Gco_plane **plane)
{
    *plane = create_plane(2500, n[0], n[1], n[2], -dot3(n, origin), origin, u, v);
    return *plane ? 0 : -1;
}

}  // namespace

int bilinear_psurface_to_plane(Gco_psurface *psurface, Gco_plane **plane, double tol)
{
    if (!plane || !net_ok(psurface)) return -1;
    // Past this test the net is exactly 2 x 2, so four corners describe it fully.
    if (psurface->degree_u > 1 || psurface->degree_v > 1 || psurface->ncols > 2 || psurface->nrows > 2)
        return psurface_to_plane(psurface, plane, tol);
    const double *P00 = net_point(psurface, 0, 0), *P01 = net_point(psurface, 0, 1), *P10 = net_point(psurface, 1, 0),
                 *P11 = net_point(psurface, 1, 1);
    // A and B run along the first and second rows, C and D along the first and second columns.
    double A[3], B[3], C[3], D[3];
    diff(P01, P00, A);
    diff(P11, P10, B);
    diff(P10, P00, C);
    diff(P11, P01, D);
    // Compared with squared lengths: an edge counts as collapsed below about 0.32 tol, so tol =
    // 0.01 gives 1e-5, a length of 0.0032.
    const double small = 0.1 * tol * tol;
    const int collapsed = (dot3(A, A) < small) + (dot3(B, B) < small) + (dot3(C, C) < small) + (dot3(D, D) < small);
    // One collapsed edge still leaves a triangle; two reduce the patch to a segment or a point,
    // which fixes no plane.
    if (collapsed >= 2) return -1;
    double P[3];
    for (int c = 0; c < 3; ++c) P[c] = psurface->origin[c] + P00[c];
    auto zero = [](const double *x) { return x[0] == 0.0 && x[1] == 0.0 && x[2] == 0.0; };
    double n[3], u[3], v[3];
    if (zero(A)) {
        // The first row collapsed: the plane of the second row and first column.
        if (vec3_unit_cross(B, C, n, tol) != 0 || vec3_unit_cross(C, n, u, tol) != 0) return -1;
        // With u = C x n and v = C, u x v points along n, the same handedness as in the other
        // branches.
        std::copy(C, C + 3, v);
    } else if (zero(C)) {
        // The first column collapsed, so the first row and the second column span the triangle.
        if (vec3_unit_cross(A, D, n, tol) != 0) return -1;
        std::copy(A, A + 3, u);
        if (vec3_unit_cross(n, A, v, tol) != 0) return -1;
    } else {
        if (vec3_unit_cross(A, C, n, tol) != 0) return -1;
        // If B or D is zero, the fourth corner coincides with one already on the plane. Otherwise
        // its distance is tested: corners (0,0,0), (1,0,0), (0,1,0), (1,1,0.02) with tol 0.01 give
        // 0.02 and are refused.
        if (!zero(B) && !zero(D)) {
            double Q[3];
            diff(P11, P00, Q);
            if (std::fabs(dot3(n, Q)) > tol) return -1;
        }
        std::copy(A, A + 3, u);
        if (vec3_unit_cross(n, A, v, tol) != 0) return -1;
    }
    return make_plane(n, P, u, v, plane);
}

int psurface_to_plane(Gco_psurface *psurface, Gco_plane **plane, double tol)
{
    if (!plane || !net_ok(psurface)) return -1;
    // The fit's constraint cannot be met by a normal whose components sum to zero, such as that of
    // the plane x = y; the construction below covers such nets.
    if (fit_plane_to_psurface(psurface, plane, tol) == 0) return 0;
    const double t6 = 1e-6 * tol;
    const int nc = psurface->ncols, nr = psurface->nrows;
    const double *P00 = net_point(psurface, 0, 0);
    double A[3], B[3], n[3], v[3];
    diff(net_point(psurface, 1, nc / 2), P00, A);
    if (vec3_make_unit(A) != 0) return -1;
    diff(net_point(psurface, nr / 2, 1), P00, B);
    // In a 4 x 4 net, A leads to row 1, column 2 and B to row 2, column 1. If these give no
    // normal, B is retried towards row 3, column 2.
    if (vec3_unit_cross(A, B, n, t6) != 0) {
        diff(net_point(psurface, nr - 1, nc / 2), P00, B);
        if (vec3_unit_cross(A, B, n, t6) != 0) return -1;
    }
    if (vec3_unit_cross(n, A, v, t6) != 0) return -1;
    // With positive weights the surface stays within the convex hull of its control points, so
    // testing the net bounds the surface too.
    for (int r = 0; r < nr; ++r)
        for (int c = 0; c < nc; ++c) {
            double Q[3];
            diff(net_point(psurface, r, c), P00, Q);
            if (std::fabs(dot3(n, Q)) > tol) return -1;
        }
    double P[3];
    for (int c = 0; c < 3; ++c) P[c] = psurface->origin[c] + P00[c];
    return make_plane(n, P, A, v, plane);
}

// Works relative to the psurface origin until the plane point O is formed. The normal comes from
// the scatter of the points about their centroid, and the plane is then shifted along it to the
// middle of the net's thickness.
int fit_plane_to_psurface(Gco_psurface *psurface, Gco_plane **plane, double tol)
{
    if (!plane || !net_ok(psurface)) return -1;
    const int nc = psurface->ncols, nr = psurface->nrows;
    const double count = static_cast<double>(nc) * nr;
    double c0[3] = {0, 0, 0};
    for (int r = 0; r < nr; ++r)
        for (int c = 0; c < nc; ++c)
            for (int k = 0; k < 3; ++k) c0[k] += net_point(psurface, r, c)[k] / count;
    double S[3][3] = {};
    for (int r = 0; r < nr; ++r)
        for (int c = 0; c < nc; ++c) {
            double d[3];
            diff(net_point(psurface, r, c), c0, d);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) S[i][j] += d[i] * d[j];
        }
    // Least-squares normal under nx + ny + nz = 1.
    double m[12] = {S[0][0] + 1, S[0][1] + 1, S[0][2] + 1, 1, S[0][1], S[1][1], S[1][2], 0,
                    S[0][2],     S[1][2],     S[2][2],     0};
    double n[3];
    // The solution's components sum to 1, not its length; it is made unit so that the dot products
    // below are distances.
    if (solve_linear_system(m, 3, n) < 0 || vec3_make_unit(n) != 0) return -1;
    double hi = 0.0, lo = 0.0;
    for (int r = 0; r < nr; ++r)
        for (int c = 0; c < nc; ++c) {
            double d[3];
            diff(net_point(psurface, r, c), c0, d);
            const double s = dot3(d, n);
            hi = std::max(hi, s);
            lo = std::min(lo, s);
            // A band thicker than 2 tol leaves no parallel plane within tol of both extremes.
            if (hi - lo > 2.0 * tol) return -1;
        }
    double O[3];
    // Centring evens out the error: hi = 0.03 and lo = -0.01 shift the plane by 0.01, leaving both
    // extremes 0.02 away.
    for (int k = 0; k < 3; ++k) O[k] = psurface->origin[k] + c0[k] + n[k] * (hi + lo) / 2.0;
    const double *P00 = net_point(psurface, 0, 0);
    double E[3];
    diff(net_point(psurface, nr - 1, nc / 2), P00, E);
    // The last row's middle point can coincide with the first corner, as on a closed net; its left
    // neighbour then gives the direction. Column nc / 2 - 1 exists because nc is at least 2.
    if (std::fabs(E[0]) + std::fabs(E[1]) + std::fabs(E[2]) < 1e-4) diff(net_point(psurface, nr - 1, nc / 2 - 1), P00, E);
    const double t6 = 1e-6 * tol;
    double u[3], v[3];
    // E may lean out of the plane. n x E discards its part along n, and v x n then gives E's
    // in-plane direction as u.
    if (vec3_unit_cross(n, E, v, t6) != 0 || vec3_unit_cross(v, n, u, t6) != 0) return -1;
    return make_plane(n, O, u, v, plane);
}
