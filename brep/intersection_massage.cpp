// Pulling geometry onto the intersection of two surfaces: a point by a
// damped Newton-like walk along the first surface across the intersection
// line, and a B-spline curve by moving its control points (with knots added
// where it still misses) until it runs on the intersection, or on one
// surface, within a tolerance. Both only read the surfaces.
#include "brep/analysis.h"
#include "brep/edge_uv.h"
#include "brep/edge_uv_internal.h"
#include "gco/gco.h"
#include "gco/library.h"
#include "gco/vector.h"
#include "geometry/bspline.h"
#include "geometry/convert.h"
#include "geometry/curve_query.h"
#include "geometry/surface_query.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using edge_uv::dot3;

double distance3(const double *a, const double *b) { return std::sqrt(edge_uv::dist2_3(a, b)); }

// Unit normal at the foot of a projection: the cross product of its two
// partial derivatives, else the surface's own normal routine.
bool foot_normal(Gco_data *gco_data, int surface, const double *frame, const double *uv, double tol, double *normal)
{
    if (vec3_unit_cross(frame + 3, frame + 6, normal, tol) == 0) return true;
    return get_surface_normal(gco_data, surface, uv, normal) == 0;
}

} // namespace

int move_point_to_surface_intersection(Gco_data *gco_data, int surface_a, int surface_b, double x, double *point,
                                       double *normal_a, double *normal_b, double *uv_a, double *uv_b, int start)
{
    const double ptol = 0.01 * x;
    double scale = 1.0, prev_gap = 100000.0, best_gap = 100000.0, g = 0.0;
    int clean = 0, corrected = 0;
    double best_p[3] = {point[0], point[1], point[2]}, best_uva[2] = {uv_a[0], uv_a[1]},
           best_uvb[2] = {uv_b[0], uv_b[1]};
    double saved_b[3] = {point[0], point[1], point[2]}, saved_v[3] = {0, 0, 0};
    int i = 0;
    while (i < 55) {
        double fa[9], fb[9], c[3], dir[3], d = 0.0, cl = 0.0;
        int retries = 0;
        for (;;) {
            if (project_point_to_surface(point, gco_data, surface_a, ptol, start, 1, fa, uv_a) != 0) return -1;
            if (project_point_to_surface(fa, gco_data, surface_b, ptol, start, 1, fb, uv_b) != 0) return -1;
            if (!foot_normal(gco_data, surface_a, fa, uv_a, x, normal_a) ||
                !foot_normal(gco_data, surface_b, fb, uv_b, x, normal_b))
                return -1;
            vec3_cross(normal_a, normal_b, c);
            cl = std::sqrt(dot3(c, c));
            if (vec3_unit_cross(c, normal_a, dir, 1e-12) != 0) {
                // Tangent surfaces: no direction across an intersection line.
                if (distance3(fb, fa) < x) {
                    for (int k = 0; k < 3; ++k) point[k] = 0.5 * (fa[k] + fb[k]);
                    return 0;
                }
                return -1;
            }
            const double ab[3] = {fb[0] - fa[0], fb[1] - fa[1], fb[2] - fa[2]};
            d = dot3(ab, normal_b);
            if (std::fabs(d) > prev_gap && retries < 4) {
                g *= 0.2;
                for (int k = 0; k < 3; ++k) point[k] = saved_b[k] + g * saved_v[k];
                ++i;
                ++retries;
                continue;
            }
            if (retries == 0) {
                ++clean;
                corrected = 0;
            } else {
                ++corrected;
                clean = 0;
            }
            break;
        }
        if (corrected > 2) {
            scale *= 0.2;
            corrected = 0;
        } else if (clean > 5 && scale < 0.5) {
            scale *= 2.0;
            clean = 0;
        }
        g = d / cl;
        if ((cl < 0.001 && i < 20) || i > 50) g *= 0.01;
        else if ((cl < 0.01 && i < 20) || i > 45) g *= 0.1;
        if (i >= 1 && (std::fabs(d) < 0.01 * x || std::fabs(g) < x)) {
            for (int k = 0; k < 3; ++k) point[k] = fa[k];
            return 0;
        }
        for (int k = 0; k < 3; ++k) point[k] = fa[k] + g * scale * dir[k];
        if (std::fabs(d) < best_gap) {
            std::copy(point, point + 3, best_p);
            std::copy(uv_a, uv_a + 2, best_uva);
            std::copy(uv_b, uv_b + 2, best_uvb);
            std::copy(fa, fa + 3, saved_b);
            std::copy(dir, dir + 3, saved_v);
            best_gap = std::fabs(d);
        }
        prev_gap = std::fabs(d);
        ++i;
        start = 1;
    }
    if (best_gap < 10000.0) {
        std::copy(best_p, best_p + 3, point);
        std::copy(best_uva, best_uva + 2, uv_a);
        std::copy(best_uvb, best_uvb + 2, uv_b);
    }
    return -1;
}

// ---- curve massage ----------------------------------------------------------------------------------------------

namespace {

// The curve of loose arrays: n points (3 doubles), weights, GCO knots.
struct Loose_curve {
    int n, degree, rational;
    const double *knots;
    std::vector<double> points, weights;
    int nknots() const { return n + degree - 1; }
};

// Basis functions at t: degree + 1 values and the first control point.
bool basis_at(const Loose_curve &c, double t, double *values, int *first)
{
    return eval_bspline_basis_derivs(c.nknots(), c.degree, c.knots, t, 0, values, first) == 0;
}

void curve_point(const Loose_curve &c, const double *basis, int first, double *out)
{
    double w = 0.0;
    out[0] = out[1] = out[2] = 0.0;
    for (int j = 0; j <= c.degree; ++j) {
        const int k = first + j;
        if (k < 0 || k >= c.n) continue;
        const double b = basis[j] * (c.rational ? c.weights[k] : 1.0);
        for (int a = 0; a < 3; ++a) out[a] += b * c.points[3 * k + a];
        w += b;
    }
    if (w != 0.0)
        for (int a = 0; a < 3; ++a) out[a] /= w;
}

// The image of p on the target: its projection onto a, or its place on the
// intersection of a and b. uvs in/out (start values when start is set).
bool image_of(Gco_data *gco_data, int a, int b, const double *p, double t, bool start, double *uva, double *uvb,
              double *image)
{
    const double g = 0.01 * t;
    if (b < 0) {
        double frame[9];
        if (project_point_to_surface(p, gco_data, a, g, start ? 1 : 0, 1, frame, uva) != 0) return false;
        std::copy(frame, frame + 3, image);
        return true;
    }
    double q[3] = {p[0], p[1], p[2]}, na[3], nb[3];
    if (move_point_to_surface_intersection(gco_data, a, b, g, q, na, nb, uva, uvb, start ? 1 : 0) == 0) {
        std::copy(q, q + 3, image);
        return true;
    }
    return common_surface_point(gco_data, a, b, uva, uvb, t, image) == 0;
}

int massage_level(Gco_data *gco_data, int a, int b, Gco_pcurve *target, double t, Loose_curve &c, int level);

} // namespace

int massage_bspline_onto_intersection(Gco_data *gco_data, int surface_a, int surface_b, Gco_pcurve *target, double t,
                                      int n, int degree, const double *knots, const double *points,
                                      const double *weights, int rational, int level)
{
    if (!gco_data || !target || !knots || !points || !weights || n < 2 || degree < 1 || n < degree + 1) return -1;
    Loose_curve c{n, degree, rational, knots, std::vector<double>(points, points + 3 * n),
                  std::vector<double>(weights, weights + n)};
    return massage_level(gco_data, surface_a, surface_b, target, t, c, level);
}

namespace {

int massage_level(Gco_data *gco_data, int a, int b, Gco_pcurve *target, double t, Loose_curve &c, int level_in)
{
    const int level = level_in + 1;
    const int n = c.n, p = c.degree, m = c.nknots();
    int nd = 0;
    double *dv = nullptr;
    int *dm = nullptr;
    compress_knot_vector_fixed_tol(c.knots, m, &nd, &dv, &dm);
    std::vector<double> distinct(dv, dv + (dv ? nd : 0));
    std::vector<int> mults(dm, dm + (dm ? nd : 0));
    std::free(dv);
    std::free(dm);
    if (nd < 2) return -1;
    const double eps = 1e-7 * (distinct[nd - 1] - distinct[0]);

    // Each control point is sampled where its basis function peaks.
    std::vector<double> param(n, distinct[0]), peak(n, 0.0);
    std::vector<double> basis(p + 1);
    for (int s = 0; s + 1 < nd; ++s) {
        const double len = distinct[s + 1] - distinct[s];
        for (int k = 1; k <= 9; ++k) {
            const double u = distinct[s] + k * len / 10.0;
            int first = 0;
            if (!basis_at(c, u, basis.data(), &first)) continue;
            for (int j = 0; j <= p; ++j) {
                const int cp = first + j;
                if (cp >= 0 && cp < n && basis[j] > peak[cp]) {
                    peak[cp] = basis[j];
                    param[cp] = u;
                }
            }
        }
    }
    std::vector<double> uva(2 * n, 0.0), uvb(2 * n, 0.0);
    // Joints where the curve passes through a control point stay on the target.
    int position = 0;
    for (int s = 0; s < nd; ++s) {
        if (mults[s] == p && position < n) {
            const int cp = position;
            peak[cp] = 1.0;
            param[cp] = distinct[s];
            double image[3];
            if (!image_of(gco_data, a, b, &c.points[3 * cp], t, false, &uva[2 * cp], &uvb[2 * cp], image)) return -1;
            std::copy(image, image + 3, &c.points[3 * cp]);
        }
        position += mults[s];
    }
    int ua = 0, va = 0, ub = 0, vb = 0;
    double doma[4] = {0, 0, 1, 1}, domb[4] = {0, 0, 1, 1};
    check_surface_closed(gco_data, a, &ua, &va, doma);
    if (b >= 0) check_surface_closed(gco_data, b, &ub, &vb, domb);

    std::vector<double> table((p + 1) * n);
    std::vector<int> firsts(n, 0);
    for (int j = 0; j < n; ++j)
        if (!basis_at(c, param[j], &table[(p + 1) * j], &firsts[j])) return -1;

    std::vector<double> err(n), dir(3 * n), image(3 * n), moved(n, 0.0);
    bool again = true;
    for (int pass = 0; pass < 100 && again; ++pass) {
        again = false;
        for (int j = 0; j < n; ++j) {
            double cpt[3];
            curve_point(c, &table[(p + 1) * j], firsts[j], cpt);
            bool start = pass > 0;
            if (pass == 0 && n > 20 && j > 0) {
                uva[2 * j] = uva[2 * j - 2], uva[2 * j + 1] = uva[2 * j - 1];
                uvb[2 * j] = uvb[2 * j - 2], uvb[2 * j + 1] = uvb[2 * j - 1];
                start = true;
            }
            if (!image_of(gco_data, a, b, cpt, t, start, &uva[2 * j], &uvb[2 * j], &image[3 * j])) return -1;
            double diff[3];
            for (int k = 0; k < 3; ++k) diff[k] = cpt[k] - image[3 * j + k];
            err[j] = std::sqrt(dot3(diff, diff));
            for (int k = 0; k < 3; ++k) dir[3 * j + k] = err[j] > 0.001 * t ? diff[k] / err[j] : diff[k];
        }
        for (int j = 0; j < n; ++j) {
            if (!(peak[j] > 1e-4 && peak[j] < 0.9999) || !(err[j] > 1e-4 * t)) continue;
            const double *bj = &table[(p + 1) * j];
            const int first = firsts[j];
            int pick = -1;
            double best = 0.0;
            for (int k = 0; k <= p; ++k) {
                const int cp = first + k;
                if (cp < 0 || cp >= n) continue;
                // The curve's end points are fixed on the target.
                if ((cp == 0 && first == 0) || (cp == n - 1 && first + p == n - 1)) continue;
                if (pick < 0 || bj[k] > best) {
                    best = bj[k];
                    pick = cp;
                }
            }
            if (pick < 0 || best <= 0.0) continue;
            double bsum = best;
            if (pick > 0 && j > 0 && dot3(&dir[3 * (j - 1)], &dir[3 * j]) > 0.1 && pick - 1 >= first)
                bsum += (err[j - 1] / err[j]) * bj[pick - 1 - first];
            if (pick < n - 1 && j + 1 < n && dot3(&dir[3 * j], &dir[3 * (j + 1)]) > 0.1 && pick + 1 <= first + p)
                bsum += (err[j + 1] / err[j]) * bj[pick + 1 - first];
            const double step = err[j] / bsum;
            for (int k = 0; k < 3; ++k) c.points[3 * pick + k] -= step * dir[3 * j + k];
            moved[j] += step;
            if (step > 0.1 * t) again = true;
        }
    }
    if (ua || va) unwrap_uv_points_across_seam(uva.data(), n, ua, va, doma);
    if (b >= 0 && (ub || vb)) unwrap_uv_points_across_seam(uvb.data(), n, ub, vb, domb);

    // Between the samples: spans that still miss ask for knots by the size
    // of the miss.
    int result = 0;
    std::vector<int> request(nd, 0);
    auto span_of = [&](double u) {
        int s = 0;
        while (s + 2 < nd && u >= distinct[s + 1]) ++s;
        return s;
    };
    for (int j = 0; j + 1 < n; ++j) {
        const double tm = 0.5 * (param[j] + param[j + 1]);
        int first = 0;
        if (!basis_at(c, tm, basis.data(), &first)) return -1;
        double cpt[3], img[3];
        curve_point(c, basis.data(), first, cpt);
        double sa[2] = {0.5 * (uva[2 * j] + uva[2 * j + 2]), 0.5 * (uva[2 * j + 1] + uva[2 * j + 3])};
        double sb[2] = {0.5 * (uvb[2 * j] + uvb[2 * j + 2]), 0.5 * (uvb[2 * j + 1] + uvb[2 * j + 3])};
        if (!image_of(gco_data, a, b, cpt, t, true, sa, sb, img)) return -1;
        const double w = distance3(cpt, img);
        if (!(w > t)) continue;
        result = -1;
        const int r = w > 1000 * t ? 10 : w > 100 * t ? 5 : w > 10 * t ? 3 : w > 4 * t ? 2 : 1;
        const int s = span_of(tm);
        request[s] = std::max(request[s], r);
        const int last_span = nd - 2;
        if (s > 0 && s - 1 != 0) request[s - 1] = std::max(request[s - 1], 1);
        if (s < last_span && s + 1 != last_span) request[s + 1] = std::max(request[s + 1], 1);
    }
    std::vector<double> fresh;
    for (int s = 0; s + 1 < nd; ++s) {
        int r = request[s];
        if (r <= 0) continue;
        const double len = distinct[s + 1] - distinct[s];
        if (len / (r + 1) < 10.0 * eps) r = len > 10.0 * eps ? static_cast<int>(len / (10.0 * eps)) : 0;
        for (int k = 1; k <= r; ++k) fresh.push_back(distinct[s] + k * len / (r + 1));
    }
    if (!fresh.empty()) {
        if (!(level < 6 || (level < 10 && static_cast<int>(fresh.size()) * 2 < nd))) return -1;
        const int extra = static_cast<int>(fresh.size());
        std::vector<double> pts(3 * (n + extra)), wts(n + extra), kts(m + extra);
        std::copy(c.points.begin(), c.points.end(), pts.begin());
        for (int k = 0; k < n; ++k) wts[k] = c.rational ? c.weights[k] : 1.0;
        std::copy(c.knots, c.knots + m, kts.begin());
        int count = n;
        for (double u : fresh)
            if (insert_bspline_knot(pts.data(), &count, p, kts.data(), c.rational, wts.data(), 3, u, 1) != 0) return -1;
        Loose_curve refined{count, p, c.rational, kts.data(), std::vector<double>(pts.begin(), pts.begin() + 3 * count),
                            std::vector<double>(wts.begin(), wts.begin() + count)};
        return massage_level(gco_data, a, b, target, t, refined, level);
    }

    // Written into the target only now, so that every failure above leaves it as it was.
    double *new_points = static_cast<double *>(gco_malloc(sizeof(double) * 4 * n));
    double *new_knots = static_cast<double *>(gco_malloc(sizeof(double) * m));
    if (!new_points || !new_knots) {
        std::free(new_points);
        std::free(new_knots);
        return -1;
    }
    for (int k = 0; k < n; ++k) {
        for (int a3 = 0; a3 < 3; ++a3) new_points[4 * k + a3] = c.points[3 * k + a3] - target->origin[a3];
        new_points[4 * k + 3] = c.rational ? c.weights[k] : 1.0;
    }
    std::copy(c.knots, c.knots + m, new_knots);
    std::free(target->points);
    std::free(target->knots);
    target->points = new_points;
    target->knots = new_knots;
    target->npoints = static_cast<short>(n);
    target->degree = static_cast<short>(p);
    target->rational = static_cast<short>(c.rational ? 1 : 0);
    target->type = 'n';
    free_pcurve_segment_data(&target->segment_data);
    return result;
}

} // namespace
