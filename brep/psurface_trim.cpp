// Parametric trims of surfaces: a psurface cut down to (or lengthened to) a
// range [a, b] of u or v in place, by knot insertion to full multiplicity
// at each end and keeping the part of the net inside, so that parameter
// values and the faces' (u,v) curves stay valid; the re-basing variants
// also move the trimmed direction to start at 0. The per-type entry points
// hand generated surfaces to the B-rep trims, and a small test tells a
// (u,v) line of constant u or v.
#include "brep/face_geometry.h"

#include "brep/conversion_services.h"
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/convert.h"
#include "geometry/surface_query.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// ---- cutting the net at a parameter --------------------------------------------------------------------

namespace {

enum Cut_direction { CUT_U, CUT_V };

// Cuts the working net in one direction at t, keeping the part before
// (keep 1) or after (keep 2) it. n points in the direction, nother across.
int cut_net(Cut_direction dir, double *net, int *count, int nother, int degree, double *knots, int rational,
            double *weights, double t, int keep)
{
    const int n = *count, p = degree;
    const int m = n + p - 1;
    if (n < p + 1 || p < 1 || nother < 1) return -1;
    const double tol = 1e-7 * (knots[m - 1] - knots[0]);

    // An interior knot within tol of t takes the cut, with the offset to
    // the requested parameter remembered for the end correction.
    int j = 0, k = 0;
    const double t_req = t;
    double offset = 0.0;
    for (int i = p; i <= n - 2 && knots[i] < t + tol; ++i) {
        if (std::fabs(knots[i] - t) < tol) {
            for (int q = i; q < m && knots[q] < t + tol; ++q) ++k;
            offset = t_req - knots[i];
            t = knots[i];
            break;
        }
        ++j;
    }
    k = std::min(k, p);

    // Own copies with room for p more points in the direction.
    const long room = static_cast<long>(n + p) * nother;
    std::vector<double> P(3 * room), W(room), K(static_cast<size_t>(m + p));
    std::copy(net, net + 3L * n * nother, P.begin());
    std::copy(weights, weights + static_cast<long>(n) * nother, W.begin());
    std::copy(knots, knots + m, K.begin());
    int nins = n;
    if (p - k > 0) {
        if (dir == CUT_U)
            insert_psurface_knot_u(P.data(), &nins, nother, p, K.data(), rational, W.data(), t, p - k);
        else
            insert_psurface_knot_v(P.data(), nother, &nins, p, K.data(), rational, W.data(), t, p - k);
    }

    int first, kept;
    if (keep == 1) {
        first = 0;
        kept = j + p + 1;
    } else {
        kept = nins - j - p;
        first = nins - kept;
    }
    if (kept < 1 || kept > n || first < 0 || first + kept > nins) return -1;
    double *Kn = K.data() + (keep == 1 ? 0 : first);
    const int nk = kept + p - 1;

    // Point i along the direction, line l across, in the inserted net.
    auto point = [&](int i, int l) {
        return dir == CUT_U ? P.data() + 3 * (static_cast<long>(l) * nins + i)
                            : P.data() + 3 * (static_cast<long>(i) * nother + l);
    };
    auto weight = [&](int i, int l) {
        return dir == CUT_U ? W[static_cast<long>(l) * nins + i] : W[static_cast<long>(i) * nother + l];
    };
    if (k > 0 && kept >= 2) {
        // The cut was made on the knot: move the new end to the requested
        // parameter to first order along the end tangent.
        const int end = keep == 1 ? first + kept - 1 : first;
        const int next = keep == 1 ? end - 1 : end + 1;
        const double span = keep == 1 ? Kn[nk - 1] - Kn[nk - 1 - p] : Kn[p] - Kn[0];
        if (span != 0.0) {
            const double f = p * offset / span;
            for (int l = 0; l < nother; ++l) {
                double *e = point(end, l);
                const double *q = point(next, l);
                for (int c = 0; c < 3; ++c) e[c] += (keep == 1 ? (e[c] - q[c]) : (q[c] - e[c])) * f;
            }
        }
        if (keep == 1)
            for (int i = nk - p; i < nk; ++i) Kn[i] = t_req;
        else
            for (int i = 0; i < p; ++i) Kn[i] = t_req;
    }

    // Back into the caller's arrays, which never need more room than they had.
    for (int i = 0; i < kept; ++i)
        for (int l = 0; l < nother; ++l) {
            const long at = dir == CUT_U ? static_cast<long>(l) * kept + i : static_cast<long>(i) * nother + l;
            std::memcpy(net + 3 * at, point(first + i, l), sizeof(double) * 3);
            weights[at] = weight(first + i, l);
        }
    std::memmove(knots, Kn, sizeof(double) * nk);
    *count = kept;
    return 0;
}

}  // namespace

int cut_psurface_net_u(double *net, int *ncols, int nrows, int degree, double *knots, int rational,
                       double *weights, double t, int keep)
{
    return cut_net(CUT_U, net, ncols, nrows, degree, knots, rational, weights, t, keep);
}

int cut_psurface_net_v(double *net, int ncols, int *nrows, int degree, double *knots, int rational,
                       double *weights, double t, int keep)
{
    return cut_net(CUT_V, net, nrows, ncols, degree, knots, rational, weights, t, keep);
}

// ---- trims of a psurface ---------------------------------------------------------------------------------

// Kinds 's' and 'z' store no knots and are evaluated on generated uniform
// ones; storing those makes the surface an 'n' of the same shape, whose
// trimmed net then keeps the parameters of the cut.
int make_psurface_nurbs(Gco_psurface *ps)
{
    if (ps->type == 'n') return 0;
    const int mu = ps->ncols + ps->degree_u - 1, mv = ps->nrows + ps->degree_v - 1;
    double *uk = static_cast<double *>(gco_malloc(sizeof(double) * mu));
    double *vk = static_cast<double *>(gco_malloc(sizeof(double) * mv));
    if (!uk || !vk || make_uniform_knots(ps->degree_u, mu, uk) != 0 || make_uniform_knots(ps->degree_v, mv, vk) != 0) {
        std::free(uk);
        std::free(vk);
        return -1;
    }
    std::free(ps->uknots);
    std::free(ps->vknots);
    ps->uknots = uk;
    ps->vknots = vk;
    ps->type = 'n';
    return 0;
}

namespace {

int trim_psurface_dir(Gco_psurface *ps, Cut_direction dir, double a, double b, bool rebase)
{
    if (!ps || !ps->rows || ps->ncols < 1 || ps->nrows < 1) return -1;
    if (ps->type != 'n' && ps->type != 's' && ps->type != 'z') return -1;
    const int p = dir == CUT_U ? ps->degree_u : ps->degree_v;
    const int n = dir == CUT_U ? ps->ncols : ps->nrows;
    if (p < 1 || n < p + 1) return -1;
    if (!rebase) {
        int ucode = 0, vcode = 0;
        double domain[4];
        check_psurface_degenerate_fixed_tol(ps, &ucode, &vcode, domain);
        const int code = dir == CUT_U ? ucode : vcode;
        if (code == 1 || code == 3) a = std::max(a, dir == CUT_U ? domain[0] : domain[1]);
        if (code == 2 || code == 3) b = std::min(b, dir == CUT_U ? domain[2] : domain[3]);
    }
    const int m = n + p - 1;
    std::vector<double> generated;
    const double *K = dir == CUT_U ? ps->uknots : ps->vknots;
    if (ps->type != 'n' || !K) {
        if (ps->type == 'n') return -1;
        generated.resize(m);
        make_uniform_knots(p, m, generated.data());
        K = generated.data();
    }
    const double k0 = K[0], k1 = K[m - 1], R = k1 - k0;
    if (b < a + 1000.0 * 1e-7 * R) return -1;
    if (std::fabs(a - k0) < 0.1 * 1e-7 * R && std::fabs(b - k1) < 0.1 * 1e-7 * R) return 0;

    // Implicit knots are made explicit before the cut, not after it: the
    // cut works on stored knots, and either order gives the same surface.
    if (make_psurface_nurbs(ps) != 0) {
        print_progress_error("Error in parametric trimming of surface\n");
        return -1;
    }
    free_psurface_segment_data(&ps->segment_data);
    double *knots = dir == CUT_U ? ps->uknots : ps->vknots;
    const int nc = ps->ncols, nr = ps->nrows;
    std::vector<double> net(3L * nc * nr), w(static_cast<size_t>(nc) * nr);
    for (int r = 0; r < nr; ++r)
        for (int c = 0; c < nc; ++c) {
            const double *q = ps->rows[r] + 4 * c;
            std::memcpy(&net[3 * (static_cast<long>(r) * nc + c)], q, sizeof(double) * 3);
            w[static_cast<long>(r) * nc + c] = q[3];
        }
    std::vector<double> kw(knots, knots + m);
    int cols = nc, rows = nr;
    int *count = dir == CUT_U ? &cols : &rows;
    const int nother = dir == CUT_U ? nr : nc;
    int status = 0;
    if (std::fabs(a - k0) > 1e-7 * R)
        status = cut_net(dir, net.data(), count, nother, p, kw.data(), ps->rational, w.data(), a, 2);
    if (status == 0 && std::fabs(b - k1) > 1e-7 * R)
        status = cut_net(dir, net.data(), count, nother, p, kw.data(), ps->rational, w.data(), b, 1);
    if (status != 0) {
        print_progress_error("Error in parametric trimming of surface\n");
        return -1;
    }

    // The trimmed net goes into the first columns (rows) of the existing arrays.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            double *q = ps->rows[r] + 4 * c;
            std::memcpy(q, &net[3 * (static_cast<long>(r) * cols + c)], sizeof(double) * 3);
            q[3] = w[static_cast<long>(r) * cols + c];
        }
    const int nk = *count + p - 1;
    const double shift = rebase ? kw[0] : 0.0;
    for (int i = 0; i < nk; ++i) knots[i] = kw[i] - shift;
    if (dir == CUT_U) {
        ps->ncols = static_cast<short>(cols);
        ps->uclosed = 0;
    } else {
        ps->nrows = static_cast<short>(rows);
        ps->vclosed = 0;
    }
    ps->degenerate_codes = 0;
    return 0;
}

}  // namespace

int trim_psurface_u(Gco_psurface *psurface, double a, double b)
{
    return trim_psurface_dir(psurface, CUT_U, a, b, false);
}

int trim_psurface_v(Gco_psurface *psurface, double a, double b)
{
    return trim_psurface_dir(psurface, CUT_V, a, b, false);
}

int trim_psurface_u_rebased(Gco_psurface *psurface, double a, double b)
{
    return trim_psurface_dir(psurface, CUT_U, a, b, true);
}

int trim_psurface_v_rebased(Gco_psurface *psurface, double a, double b)
{
    return trim_psurface_dir(psurface, CUT_V, a, b, true);
}

int cut_psurface_u(Gco_psurface *psurface, double a, double b) { return trim_psurface_u_rebased(psurface, a, b); }

int cut_psurface_v(Gco_psurface *psurface, double a, double b) { return trim_psurface_v_rebased(psurface, a, b); }

// ---- trims by surface type -------------------------------------------------------------------------------

// A psurface is trimmed with its parameter values kept (trim_psurface_u),
// as the trim routines themselves define it; the face-surface trim's
// account of a cut that re-bases the knots is not followed here. Every
// caller but the face-surface trim reads the values afterwards, and that
// one cuts and restores the values itself (face_surface_trim.cpp), which
// gives the same surface.
int trim_surface_u(Gco_data *gco_data, int id, double a, double b)
{
    if (!gco_data || id < 0 || !gco_data[id].header || !gco_data[id].entity) return -1;
    void *e = gco_data[id].entity;
    switch (gco_data[id].header->entity_type) {
    case GCO_PSURFACE: return trim_psurface_u(static_cast<Gco_psurface *>(e), a, b);
    case GCO_TCYLINDER: return trim_tcyl_u(static_cast<Gco_tcylinder *>(e), a, b);
    case GCO_SREVOLUTION: return trim_srev_u(static_cast<Gco_srevolution *>(e), a, b);
    case GCO_RSURFACE: return trim_rsurf_u(static_cast<Gco_rsurface *>(e), a, b);
    case GCO_PLANE:
    case GCO_CYLINDER:
    case GCO_CONE:
    case GCO_SPHERE:
    case GCO_TORUS: return 0;   // unbounded or angular: nothing to cut
    default: return -1;
    }
}

int trim_surface_v(Gco_data *gco_data, int id, double a, double b)
{
    if (!gco_data || id < 0 || !gco_data[id].header || !gco_data[id].entity) return -1;
    void *e = gco_data[id].entity;
    switch (gco_data[id].header->entity_type) {
    case GCO_PSURFACE: return trim_psurface_v(static_cast<Gco_psurface *>(e), a, b);
    case GCO_TCYLINDER: return trim_tcyl_v(static_cast<Gco_tcylinder *>(e), a, b);
    case GCO_SREVOLUTION: return trim_srev_v(static_cast<Gco_srevolution *>(e), a, b);
    case GCO_PLANE:
    case GCO_CYLINDER:
    case GCO_CONE:
    case GCO_SPHERE:
    case GCO_TORUS: return 0;
    default: return -1;   // a ruled surface's v runs between its rails and cannot be cut
    }
}

// ---- iso lines in the parameter plane ------------------------------------------------------------------------

int classify_uv_iso_pcurve(const Gco_pcurve *uv, int *kind, double *value, double *start, double *end)
{
    *kind = 0;
    if (!uv || !uv->points || uv->npoints < 1) return 0;
    const double *P = uv->points;
    const int last = uv->npoints - 1;
    bool const_u = true, const_v = true;
    for (int i = 1; i <= last; ++i) {
        if (std::fabs(P[4 * i] - P[0]) > 1e-5) const_u = false;
        if (std::fabs(P[4 * i + 1] - P[1]) > 1e-5) const_v = false;
    }
    if (const_u && const_v) {
        // A tiny curve: the larger movement of its last point decides.
        const double dx = std::fabs(P[4 * last] - P[0]), dy = std::fabs(P[4 * last + 1] - P[1]);
        const_u = const_v = false;
        if (dx > 100.0 * dy)
            const_v = true;
        else if (dy > 100.0 * dx)
            const_u = true;
    }
    if (const_u) {
        *kind = 1;
        *value = uv->origin[0] + P[0];
        *start = uv->origin[1] + P[1];
        *end = uv->origin[1] + P[4 * last + 1];
    } else if (const_v) {
        *kind = 2;
        *value = uv->origin[1] + P[1];
        *start = uv->origin[0] + P[0];
        *end = uv->origin[0] + P[4 * last];
    }
    return *kind;
}
