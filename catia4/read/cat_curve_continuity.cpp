// Continuity-optimised B-spline conversion of polynomial segment chains: the
// continuity order and parametric speed measured at every joint, knots only
// as multiple as that order needs, and control points fitted segment by
// segment (one small collocation matrix each, no global system) and averaged
// where segments share them. The curve decoders fall back on the piecewise
// Bezier conversion when this fails.
#include "catia4/read/cat_freeform.h"

#include <cmath>
#include <vector>

#include "geometry/patches.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

namespace {

double dot(const double *a, const double *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Coefficient i of segment s as a 3-vector.
void coefficient(const double *X, const double *Y, const double *Z, int k, int s, int i, double *out)
{
    const size_t at = static_cast<size_t>(s) * k + i;
    out[0] = X[at];
    out[1] = Y[at];
    out[2] = Z[at];
}

}  // namespace

void eval_poly_segs(int count, const double *params, int nseg, int k, const double *X, const double *Y,
                    const double *Z, double *points)
{
    for (int p = 0; p < count; ++p) {
        const double v = params[p];
        // Held in range before the cast: a damaged parameter (NaN, 1e30)
        // never becomes an int.
        int s = clamped_int(std::floor(v), 0, nseg - 1);
        if (s < 0) s = 0;
        const double u = v - s;
        const size_t base = static_cast<size_t>(s) * k;
        double x = 0.0, y = 0.0, z = 0.0;
        for (int i = k - 1; i >= 0; --i) {   // Horner
            x = x * u + X[base + i];
            y = y * u + Y[base + i];
            z = z * u + Z[base + i];
        }
        points[3 * p] = x;
        points[3 * p + 1] = y;
        points[3 * p + 2] = z;
    }
}

int measure_seg_continuity(int nseg, int n, const double *X, const double *Y, const double *Z, double tol,
                           double *T, int *c)
{
    const int k = n + 1;
    const double tol2 = tol * tol;
    const int njoints = nseg > 1 ? nseg - 1 : 0;
    std::vector<double> G(3 * static_cast<size_t>(njoints) + 3), lambda(static_cast<size_t>(njoints) + 1, 1.0);
    T[0] = 0.0;
    if (nseg >= 1) T[1] = 1.0;
    for (int j = 0; j < njoints; ++j) {
        double end[3] = {0.0, 0.0, 0.0}, start[3], a[3];
        for (int i = 0; i <= n; ++i) {
            coefficient(X, Y, Z, k, j, i, a);
            for (int d = 0; d < 3; ++d) end[d] += a[d];
        }
        coefficient(X, Y, Z, k, j + 1, 0, start);
        for (int d = 0; d < 3; ++d) G[3 * j + d] = end[d] - start[d];
        c[j] = 0;
    }

    // Tangent continuity and the ratio of parametric speeds.
    for (int j = 0; j < njoints; ++j) {
        double D[3] = {0.0, 0.0, 0.0}, E[3], a[3];
        for (int i = 1; i <= n; ++i) {
            coefficient(X, Y, Z, k, j, i, a);
            for (int d = 0; d < 3; ++d) D[d] += i * a[d];
        }
        coefficient(X, Y, Z, k, j + 1, 1, E);
        const double dd = dot(D, D);
        double l = dd > 0.0 ? dot(D, E) / dd : 0.0;
        double R[3];
        for (int d = 0; d < 3; ++d) R[d] = E[d] - l * D[d];
        bool tangent = n >= 2 && l > 0.0 && std::isfinite(l);
        for (int q = j; q < njoints && tangent; ++q) {
            double e[3];
            for (int d = 0; d < 3; ++d) e[d] = R[d] + G[3 * q + d];
            if (dot(e, e) > tol2) tangent = false;
        }
        if (tangent) {
            for (int q = j; q < njoints; ++q)
                for (int d = 0; d < 3; ++d) G[3 * q + d] += R[d];
            c[j] = 1;
        } else {
            c[j] = 0;
            l = dd > 0.0 ? std::sqrt(dot(E, E) / dd) : 0.0;
        }
        // A segment without end speed, or a next one without start speed,
        // gives no ratio: the spans stay equal so the fit keeps a matrix.
        if (!(l > 0.0) || !std::isfinite(l)) l = 1.0;
        lambda[j] = l;
        T[j + 2] = T[j + 1] + l * (T[j + 1] - T[j]);
    }

    // Higher orders, one at a time, on joints that reached the previous one.
    double factorial = 1.0;
    for (int i = 2; i <= n - 1; ++i) {
        factorial *= i;
        for (int j = 0; j < njoints; ++j) {
            if (c[j] != i - 1) continue;
            double Di[3] = {0.0, 0.0, 0.0}, E[3], a[3];
            for (int kk = i; kk <= n; ++kk) {
                double f = 1.0;   // kk! / (kk - i)!
                for (int m = 0; m < i; ++m) f *= kk - m;
                coefficient(X, Y, Z, k, j, kk, a);
                for (int d = 0; d < 3; ++d) Di[d] += f * a[d];
            }
            coefficient(X, Y, Z, k, j + 1, i, E);
            const double li = std::pow(lambda[j], i);
            double R[3];
            for (int d = 0; d < 3; ++d) R[d] = E[d] - Di[d] * li / factorial;
            bool reached = true;
            double S = 1.0, product = 1.0, s = 1.0;
            for (int q = j; q < njoints && reached; ++q) {
                double e[3];
                for (int d = 0; d < 3; ++d) e[d] = R[d] * s + G[3 * q + d];
                if (dot(e, e) > tol2) reached = false;
                product *= lambda[q];
                S += product;
                s = std::pow(S, i + 1);
            }
            if (reached) {
                for (int q = j; q < njoints; ++q)
                    for (int d = 0; d < 3; ++d) G[3 * q + d] += R[d];
                c[j] += 1;
            }
        }
    }
    return 0;
}

int poly_segs_to_bspline(int nseg, int n, const double *X, const double *Y, const double *Z, double *t0,
                         double *t1, int first, int last, double tol, int *npoints, double *points, double *origin,
                         double *knots)
{
    if (nseg < 1 || n < 1) return -1;
    const int k = n + 1;
    origin[0] = X[0];
    origin[1] = Y[0];
    origin[2] = Z[0];
    const size_t nsamples = static_cast<size_t>(nseg) * k;
    std::vector<double> T(static_cast<size_t>(nseg) + 1);
    std::vector<int> c(static_cast<size_t>(nseg));
    std::vector<double> local(nsamples), params(nsamples), samples(3 * nsamples);
    std::vector<double> inverses(nsamples * k), weights(nsamples), sums;
    std::vector<int> first_point(static_cast<size_t>(nseg));
    measure_seg_continuity(nseg, n, X, Y, Z, tol, T.data(), c.data());
    int m = 0;
    make_knots_from_continuity(nseg, n, c.data(), T.data(), knots, &m, local.data(), params.data());
    eval_poly_segs(static_cast<int>(nsamples), local.data(), nseg, k, X, Y, Z, samples.data());
    if (make_patch_collocation_inverses(nseg, n, m, knots, params.data(), inverses.data(), weights.data(),
                                        first_point.data()) != 0)
        return -1;

    const int count = m - n + 1;
    sums.assign(static_cast<size_t>(count), 0.0);
    for (int i = 0; i < 3 * count; ++i) points[i] = 0.0;
    for (int s = 0; s < nseg; ++s) {
        const double *inverse = inverses.data() + static_cast<size_t>(s) * k * k;
        for (int j = 0; j < k; ++j) {
            const int cp = first_point[s] + j;
            if (cp < 0 || cp >= count) continue;
            double local_point[3] = {0.0, 0.0, 0.0};
            for (int q = 0; q < k; ++q) {
                const double f = inverse[j * k + q];
                const double *sample = samples.data() + 3 * (static_cast<size_t>(s) * k + q);
                for (int d = 0; d < 3; ++d) local_point[d] += f * sample[d];
            }
            const double w = weights[static_cast<size_t>(s) * k + j];
            for (int d = 0; d < 3; ++d) points[3 * cp + d] += w * local_point[d];
            sums[cp] += w;
        }
    }
    for (int j = 0; j < count; ++j) {
        if (sums[j] < tol) {
            print_progress_error("Pole not defined %d\n", j);
            return -1;
        }
        for (int d = 0; d < 3; ++d) points[3 * j + d] = points[3 * j + d] / sums[j] - origin[d];
    }
    *npoints = count;
    // A limit outside the chain is left as it came, as the Bezier method leaves it.
    if (first >= 0 && first < nseg) *t0 = T[first] + *t0 * (T[first + 1] - T[first]);
    if (last >= 0 && last < nseg) *t1 = T[last] + *t1 * (T[last + 1] - T[last]);
    return 0;
}
