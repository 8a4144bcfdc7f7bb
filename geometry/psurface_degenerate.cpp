// Tidying of a psurface's control net after it was read or changed: whether
// it closes on itself in u or v, making a nearly closed net exactly closed,
// collapsing boundary rows or columns that shrank to a point, and keeping
// the flags of sides that are real, merely short boundaries out of that
// collapse. Only x, y, z of the control points change; weights never do.
#include "geometry/patches.h"

#include "gco/gco.h"
#include "geometry/surface_query.h"

#include <cmath>

namespace {

// Control point P(i, j): row i (constant v), column j (constant u).
inline double *net_point(Gco_psurface *ps, int i, int j) { return ps->rows[i] + 4 * j; }

double manhattan(const double *a, const double *b)
{
    return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}

// Closure of one direction: lines of n points, point k of line j at at(j, k).
template <typename At>
int direction_closed(int nlines, int n, double tol, At at)
{
    if (n < 3) return 0;
    for (int j = 0; j < nlines; ++j) {
        const double *a = at(j, 0), *b = at(j, n - 1);
        for (int c = 0; c < 3; ++c)
            if (std::fabs(a[c] - b[c]) > tol) return 0;
    }
    // A line that shrank to its end gap does not make a seam.
    for (int j = 0; j < nlines; ++j) {
        const double *a = at(j, 0);
        const double gap = manhattan(at(j, n - 1), a);
        for (int k = 1; k <= n - 2; ++k)
            if (manhattan(at(j, k), a) > 10.0 * gap) return 1;
    }
    return 0;
}

// Every point of a line made equal to the line's centroid.
template <typename At>
void collapse_line(int n, At at)
{
    double c[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < n; ++k)
        for (int a = 0; a < 3; ++a) c[a] += at(k)[a];
    for (int k = 0; k < n; ++k)
        for (int a = 0; a < 3; ++a) at(k)[a] = c[a] / n;
}

// 1 when a side (line at(k)) advances with its neighbour (next(k)) and
// never folds back on itself, so its flag belongs to a real short boundary.
template <typename At, typename Next>
bool side_runs_with_neighbour(int n, At at, Next next)
{
    if (n < 2) return false;
    double A[3], B[3];
    for (int a = 0; a < 3; ++a) {
        A[a] = at(n - 1)[a] - at(0)[a];
        B[a] = next(n - 1)[a] - next(0)[a];
    }
    if (A[0] * B[0] + A[1] * B[1] + A[2] * B[2] <= 0.0) return false;
    double prev[3];
    for (int a = 0; a < 3; ++a) prev[a] = at(1)[a] - at(0)[a];
    for (int i = 2; i < n; ++i) {
        double d[3];
        for (int a = 0; a < 3; ++a) d[a] = at(i)[a] - at(i - 1)[a];
        if (d[0] * prev[0] + d[1] * prev[1] + d[2] * prev[2] < 0.0) return false;
        for (int a = 0; a < 3; ++a) prev[a] = d[a];
    }
    return true;
}

}  // namespace

void check_psurface_closed(Gco_psurface *ps, double tol, int *uclosed, int *vclosed, double *box)
{
    get_psurface_extents(ps, box);
    if (ps->uclosed + ps->vclosed > 0 || !ps->rows) {
        *uclosed = ps->uclosed;
        *vclosed = ps->vclosed;
        return;
    }
    *uclosed = direction_closed(ps->nrows, ps->ncols, tol, [ps](int i, int j) { return net_point(ps, i, j); });
    *vclosed = direction_closed(ps->ncols, ps->nrows, tol, [ps](int j, int i) { return net_point(ps, i, j); });
    ps->uclosed = static_cast<short>(*uclosed);
    ps->vclosed = static_cast<short>(*vclosed);
}

void make_psurface_closed(Gco_psurface *ps, int uclosed, int vclosed)
{
    if (!ps || !ps->rows) return;
    if (uclosed == 1)
        for (int i = 0; i < ps->nrows; ++i)
            for (int a = 0; a < 3; ++a) net_point(ps, i, ps->ncols - 1)[a] = net_point(ps, i, 0)[a];
    if (vclosed == 1)
        for (int j = 0; j < ps->ncols; ++j)
            for (int a = 0; a < 3; ++a) net_point(ps, ps->nrows - 1, j)[a] = net_point(ps, 0, j)[a];
}

void collapse_degenerate_psurface_edges(Gco_psurface *ps, int ucode, int vcode)
{
    if (!ps || !ps->rows || ps->nrows < 1 || ps->ncols < 1) return;
    const int nr = ps->nrows, nc = ps->ncols;
    // Collapsing both opposite sides of a single-span linear direction would
    // collapse the whole surface.
    if ((ucode == 3 && ps->degree_u == 1 && nc == 2) || (vcode == 3 && ps->degree_v == 1 && nr == 2)) return;
    if (ucode == 0 || vcode == 0) {
        if (ucode == 1 || ucode == 3) collapse_line(nr, [ps](int k) { return net_point(ps, k, 0); });
        if (ucode == 2 || ucode == 3) collapse_line(nr, [ps, nc](int k) { return net_point(ps, k, nc - 1); });
        if (vcode == 1 || vcode == 3) collapse_line(nc, [ps](int k) { return net_point(ps, 0, k); });
        if (vcode == 2 || vcode == 3) collapse_line(nc, [ps, nr](int k) { return net_point(ps, nr - 1, k); });
        return;
    }
    // A flagged column and a flagged row that meet at a corner become one
    // point together; the corner counts twice in the average.
    if (ucode == 3 || vcode == 3) return;
    const int col = ucode == 1 ? 0 : nc - 1;
    const int row = vcode == 1 ? 0 : nr - 1;
    double c[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < nr; ++i)
        for (int a = 0; a < 3; ++a) c[a] += net_point(ps, i, col)[a];
    for (int j = 0; j < nc; ++j)
        for (int a = 0; a < 3; ++a) c[a] += net_point(ps, row, j)[a];
    for (int a = 0; a < 3; ++a) c[a] /= (nr + nc);
    for (int i = 0; i < nr; ++i)
        for (int a = 0; a < 3; ++a) net_point(ps, i, col)[a] = c[a];
    for (int j = 0; j < nc; ++j)
        for (int a = 0; a < 3; ++a) net_point(ps, row, j)[a] = c[a];
}

void filter_degenerate_psurface_edges(Gco_psurface *ps, int *ucode, int *vcode)
{
    if (!ps || !ps->rows || ps->nrows < 2 || ps->ncols < 2) return;
    const int nr = ps->nrows, nc = ps->ncols;
    if (*ucode == 1 || *ucode == 3) {
        if (side_runs_with_neighbour(nr, [ps](int k) { return net_point(ps, k, 0); },
                                     [ps](int k) { return net_point(ps, k, 1); }))
            *ucode -= 1;
    }
    if (*ucode == 2 || *ucode == 3) {
        if (side_runs_with_neighbour(nr, [ps, nc](int k) { return net_point(ps, k, nc - 1); },
                                     [ps, nc](int k) { return net_point(ps, k, nc - 2); }))
            *ucode -= 2;
    }
    if (*vcode == 1 || *vcode == 3) {
        if (side_runs_with_neighbour(nc, [ps](int k) { return net_point(ps, 0, k); },
                                     [ps](int k) { return net_point(ps, 1, k); }))
            *vcode -= 1;
    }
    if (*vcode == 2 || *vcode == 3) {
        if (side_runs_with_neighbour(nc, [ps, nr](int k) { return net_point(ps, nr - 1, k); },
                                     [ps, nr](int k) { return net_point(ps, nr - 2, k); }))
            *vcode -= 2;
    }
}
