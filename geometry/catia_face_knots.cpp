// The knot services of the CATIA V4 write leg's face preparation: copies of
// a knot beyond the degree removed from a psurface where the control points
// they separate coincide, and single knot values inserted (the writer splits
// rational surfaces where their weights drop). The B-spline fit error of the
// fillet rebuild is here too, as it is a plain curve measure.
#include "geometry/catia_geometry.h"

#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/convert.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Removes count control lines starting at first: columns (along_u) from
// every row, or rows. The net stays one block with the rows re-pointed.
void remove_psurface_lines(Gco_psurface *ps, bool along_u, int first, int count)
{
    double *block = ps->rows[0];
    const int nc = ps->ncols, nr = ps->nrows;
    if (along_u) {
        const int keep = nc - count;
        for (int r = 0; r < nr; ++r) {
            const double *row = ps->rows[r];
            double *to = block + 4L * r * keep;
            int k = 0;
            for (int c = 0; c < nc; ++c) {
                if (c >= first && c < first + count) continue;
                std::memmove(to + 4 * k++, row + 4 * c, sizeof(double) * 4);
            }
        }
        ps->ncols = static_cast<short>(keep);
    } else {
        std::memmove(block + 4L * first * nc, block + 4L * (first + count) * nc,
                     sizeof(double) * 4 * static_cast<size_t>(nr - first - count) * nc);
        ps->nrows = static_cast<short>(nr - count);
    }
    for (int r = 0; r < ps->nrows; ++r) ps->rows[r] = block + 4L * r * ps->ncols;
}

// Point i of line l in the direction: column i of row l (along u) or row i
// of column l.
const double *line_point(const Gco_psurface *ps, bool along_u, int i, int l)
{
    return along_u ? ps->rows[l] + 4 * i : ps->rows[i] + 4 * l;
}

// True when point a and point b of every line across lie within tol.
bool lines_coincide(const Gco_psurface *ps, bool along_u, int a, int b, double tol)
{
    const int across = along_u ? ps->nrows : ps->ncols;
    for (int l = 0; l < across; ++l) {
        const double *p = line_point(ps, along_u, a, l), *q = line_point(ps, along_u, b, l);
        // The distance is needed only where a coordinate differs noticeably
        // (0.575 sqrt(3) < 1).
        if (std::fabs(p[0] - q[0]) > 0.575 * tol || std::fabs(p[1] - q[1]) > 0.575 * tol ||
            std::fabs(p[2] - q[2]) > 0.575 * tol) {
            const double d = std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                                       (p[2] - q[2]) * (p[2] - q[2]));
            if (d > tol) return false;
        }
    }
    return true;
}

int remove_excess_knots_dir(Gco_psurface *ps, bool along_u, double tol)
{
    const int p = along_u ? ps->degree_u : ps->degree_v;
    double *knots = along_u ? ps->uknots : ps->vknots;
    const int n = along_u ? ps->ncols : ps->nrows;
    const int m = n + p - 1;
    if (!knots || p < 1 || n < p + 1) return 0;
    int nd = 0;
    double *values = nullptr;
    int *mults = nullptr;
    compress_knot_vector_fixed_tol(knots, m, &nd, &values, &mults);
    std::vector<int> mult(mults, mults + nd);
    std::free(values);
    std::free(mults);
    int c = 0;
    for (int g = 0; g < nd; ++g) {
        const int mg = mult[g];
        const int excess = mg - p;
        if (excess <= 0) {
            c += mg;
            continue;
        }
        const bool last = g == nd - 1;
        for (int j = 1; j <= excess; ++j) {
            const int a = last ? c + j - 1 : c + j, b = last ? c + excess : c;
            if (!lines_coincide(ps, along_u, a, b, tol)) return -1;
        }
        const int count = along_u ? ps->ncols + p - 1 : ps->nrows + p - 1;
        std::memmove(knots + c + p, knots + c + mg, sizeof(double) * static_cast<size_t>(count - c - mg));
        // The last value keeps its final point, which moves to position c.
        remove_psurface_lines(ps, along_u, last ? c : c + 1, excess);
        c += p;
    }
    return 0;
}

}  // namespace

int remove_excess_psurface_knots(Gco_psurface *psurface, double tol)
{
    if (!psurface || psurface->type != 'n' || !psurface->rows) return 0;
    const int ru = remove_excess_knots_dir(psurface, true, tol);
    free_psurface_segment_data(&psurface->segment_data);
    if (ru != 0) return -1;
    const int rv = remove_excess_knots_dir(psurface, false, tol);
    free_psurface_segment_data(&psurface->segment_data);
    return rv;
}

namespace {

int add_psurface_knot(Gco_psurface **holder, bool along_u, double value, int mult)
{
    if (!holder || !*holder) return -1;
    Gco_psurface *ps = *holder;
    const int p = along_u ? ps->degree_u : ps->degree_v;
    const int nc = ps->ncols, nr = ps->nrows;
    if (ps->type != 'n' || !ps->rows || !ps->uknots || !ps->vknots || mult < 1 || p < mult) return -1;
    const int n = along_u ? nc : nr;
    const double *K = along_u ? ps->uknots : ps->vknots;
    if (n < p + 1 || !(value >= K[0] && value <= K[n + p - 2])) return -1;
    const size_t room = static_cast<size_t>(along_u ? (nc + mult) * nr : nc * (nr + mult));
    std::vector<double> net(3 * room), w(room), knots(K, K + n + p - 1);
    knots.resize(static_cast<size_t>(n + p - 1 + mult));
    for (int r = 0; r < nr; ++r)
        for (int c = 0; c < nc; ++c) {
            std::memcpy(&net[3 * (static_cast<size_t>(r) * nc + c)], ps->rows[r] + 4 * c, sizeof(double) * 3);
            w[static_cast<size_t>(r) * nc + c] = ps->rows[r][4 * c + 3];
        }
    int cols = nc, rows = nr;
    if (along_u)
        insert_psurface_knot_u(net.data(), &cols, nr, p, knots.data(), ps->rational, w.data(), value, mult);
    else
        insert_psurface_knot_v(net.data(), nc, &rows, p, knots.data(), ps->rational, w.data(), value, mult);
    std::vector<double> pts(4 * static_cast<size_t>(cols) * rows);
    for (size_t i = 0; i < static_cast<size_t>(cols) * rows; ++i) {
        std::memcpy(&pts[4 * i], &net[3 * i], sizeof(double) * 3);
        pts[4 * i + 3] = ps->rational ? w[i] : 1.0;
    }
    Gco_psurface *fresh = create_psurface(GCO_CREATE_PSURFACE_N, ps->degree_u, ps->degree_v, cols, rows, pts.data(),
                                          ps->extra_value, along_u ? knots.data() : ps->uknots,
                                          along_u ? ps->vknots : knots.data(), ps->origin, ps->uniform_u,
                                          ps->uniform_v, ps->rational, ps->uclosed, ps->vclosed, ps->iges_type,
                                          ps->planar);
    if (!fresh) return -1;
    free_psurface(holder);
    *holder = fresh;
    return 0;
}

}  // namespace

int add_psurface_knot_u(Gco_psurface **holder, double value, int mult)
{
    return add_psurface_knot(holder, true, value, mult);
}

int add_psurface_knot_v(Gco_psurface **holder, double value, int mult)
{
    return add_psurface_knot(holder, false, value, mult);
}

int bspline_fit_max_sq_error(const double *points, int n, const double *params, int degree, int dim, int rational,
                             const double *knots, int ncontrol, const double *control, const double *weights,
                             double *value)
{
    if (!points || !params || !control || !knots || !value || dim < 1 || dim > 3) return -1;
    double worst = 0.0, out[3];
    for (int i = 0; i < n; ++i) {
        if (eval_bspline_curve_derivs(control, ncontrol, degree, knots, rational, weights, dim, 0, params[i], out) != 0)
            return -1;
        double d2 = 0.0;
        for (int c = 0; c < dim; ++c) d2 += (points[i * dim + c] - out[c]) * (points[i * dim + c] - out[c]);
        worst = std::max(worst, d2);
    }
    *value = worst;
    return 0;
}
