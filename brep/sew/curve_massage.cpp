// Massage of a B-spline onto a target: every control point gets the
// parameter where its basis function peaks; the curve point there is
// compared with its target and the control point that dominates it is
// moved by the error over its basis value, pass after pass. Then the curve
// is tested half way between those parameters, knots go into the spans
// that still miss, and the next level starts on the refined curve. The
// same level serves the massage towards an edge's former curve and towards
// the intersection (or mean) of two surfaces; each routine keeps its own
// target, thresholds and hand-over.
#include "brep/analysis.h"
#include "brep/sew/massage_scheme.h"
#include "brep/sew/sew.h"
#include "brep/sew/sew_internal.h"
#include "gco/gco.h"
#include "gco/vector.h"
#include "geometry/bspline.h"
#include "geometry/convert.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/surface_query.h"
#include "runtime/utils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace massage {

namespace {

double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The curve point from the p + 1 basis values starting at control point s.
void curve_point(const double *points, const double *weights, int rational, int npts, int p, const double *basis,
                 int s, double *out)
{
    // Indices outside the control points are left out of both sums. In the rational case the
    // weighted sum is divided by the summed weights, so the points must be passed unweighted.
    double w = 0.0;
    out[0] = out[1] = out[2] = 0.0;
    for (int i = 0; i <= p; ++i) {
        const int k = s + i;
        if (k < 0 || k >= npts) continue;
        const double b = basis[i] * (rational == 1 ? weights[k] : 1.0);
        for (int c = 0; c < 3; ++c) out[c] += b * points[3 * k + c];
        w += b;
    }
    if (rational == 1 && w != 0.0)
        for (int c = 0; c < 3; ++c) out[c] /= w;
}

} // namespace

// Runs one level on a fixed knot vector: finds the parameters, moves the points in place, then
// lists the knots the curve still needs. 0 means the level ran, not that the curve fits; a
// remaining miss is told by out.mid_result and out.new_knots. After -1 the points may already have
// been moved.
int run_level(const Settings &settings, const Target &target, double tol, int npts, int p, const double *knots,
              double *points, const double *weights, int rational, Level &out)
{
    out.new_knots.clear();
    out.mid_result = 0;
    if (npts < 2 || p < 1 || !knots || !points) return -1;
    // The knot vector has no extra knot at either end: a cubic with 4 points has 6 knots, and a
    // clamped end has multiplicity p rather than p + 1.
    const int nknots = npts + p - 1;
    int m = 0;
    double *dv = nullptr;
    int *dm = nullptr;
    compress_knot_vector_fixed_tol(knots, nknots, &m, &dv, &dm);
    // The arrays are copied into vectors and freed at once, so the early returns below leak
    // nothing. A missing array fails the size test.
    std::vector<double> u(dv, dv + (dv ? m : 0));
    std::vector<int> mult(dm, dm + (dm ? m : 0));
    std::free(dv);
    std::free(dm);
    if (m < 2 || static_cast<int>(u.size()) != m) return -1;
    out.distinct = m;

    // Control point parameters at their peak basis values, the knots not sampled.
    std::vector<double> beta(npts, 0.0), pi(npts, u[0]), basis(p + 1);
    // Nine samples inside each span, at tenths of its length. The strict comparison keeps the
    // first parameter when two samples give the same basis value.
    for (int l = 1; l < m; ++l)
        for (int j = 1; j <= 9; ++j) {
            const double t = u[l - 1] + j * (u[l] - u[l - 1]) / 10.0;
            int s = 0;
            if (eval_bspline_basis_derivs(nknots, p, knots, t, 0, basis.data(), &s) != 0) {
                if (settings.skip_failed_samples) continue;
                return -1;
            }
            for (int i = 0; i <= p; ++i) {
                const int k = s + i;
                if (k >= 0 && k < npts && basis[i] > beta[k]) {
                    beta[k] = basis[i];
                    pi[k] = t;
                }
            }
        }
    // Control points the curve passes through sit on their targets.
    for (int d = 0, w = 0; d < m; w += mult[d], ++d) {
        // At a knot of multiplicity p the curve meets control point w, the sum of the
        // multiplicities before it. For p = 3 and knots {0, 0, 0, 0.5, 1, 1, 1} these are point 0
        // at 0 and point 4 at 1; the single knot 0.5 is passed over.
        if (mult[d] != p || w >= npts) continue;
        // The value 1 also takes the point out of the correction passes, which skip a beta of
        // 0.9999 or more, so it isn't corrected there from its own error.
        beta[w] = 1.0;
        pi[w] = u[d];
        double image[3];
        if (!target.image(target.context, points + 3 * w, Query::joint, w, 0, image)) return -1;
        std::copy(image, image + 3, points + 3 * w);
    }
    // Parameters and knots don't change during the passes, so the basis values are computed once
    // and reused.
    std::vector<double> table(static_cast<size_t>(p + 1) * npts);
    std::vector<int> span(npts);
    for (int k = 0; k < npts; ++k)
        if (eval_bspline_basis_derivs(nknots, p, knots, pi[k], 0, &table[(p + 1) * k], &span[k]) != 0) return -1;

    // Correction passes.
    std::vector<double> err(npts), vec(static_cast<size_t>(3) * npts);
    for (int pass = 0; pass < 100; ++pass) {
        // Errors are measured for the whole curve before a point moves, so the corrections of one
        // pass start from the same state and can look at both neighbours' errors.
        for (int k = 0; k < npts; ++k) {
            double c[3], t[3];
            curve_point(points, weights, rational, npts, p, &table[(p + 1) * k], span[k], c);
            if (!target.image(target.context, c, Query::pass, k, pass, t)) return -1;
            double diff[3] = {c[0] - t[0], c[1] - t[1], c[2] - t[2]};
            err[k] = std::sqrt(dot3(diff, diff));
            // Above a thousandth of the tolerance vec is a unit direction; below it the raw
            // difference is kept, which avoids dividing by a length near zero.
            for (int q = 0; q < 3; ++q) vec[3 * k + q] = err[k] > tol * 0.001 ? diff[q] / err[k] : diff[q];
        }
        bool again = false;
        for (int k = 0; k < npts; ++k) {
            if (!(beta[k] > 1e-4 && beta[k] < 0.9999) || !(err[k] > tol * 1e-4)) continue;
            // E is the offset in the span of the control point with the largest basis value at
            // this parameter. With keep_end_points the first and last control points can't be
            // chosen, and the largest of the others is taken.
            const double *N = &table[(p + 1) * k];
            int E = -1;
            for (int i = 0; i <= p; ++i) {
                const int cp = span[k] + i;
                if (settings.keep_end_points && ((cp == 0 && span[k] == 0) || (cp == npts - 1 && span[k] + p == npts - 1)))
                    continue;
                if (E < 0 || N[i] > N[E]) E = i;
            }
            if (E < 0) continue;
            // Neighbours whose errors point roughly the same way will push this curve point too,
            // so their share enlarges the divisor and prevents overshoot. With N[E] = 0.6, both
            // neighbours at 0.2 and equal errors, F is 1.0 and the step equals the error, instead
            // of 1.67 times it.
            double F = N[E];
            if (E > 0 && k > 0 && dot3(&vec[3 * (k - 1)], &vec[3 * k]) > 0.1) F += (err[k - 1] / err[k]) * N[E - 1];
            if (E < p && k + 1 < npts && dot3(&vec[3 * (k + 1)], &vec[3 * k]) > 0.1)
                F += (err[k + 1] / err[k]) * N[E + 1];
            const int moved = span[k] + E;
            if (!(F > 0.0) || moved < 0 || moved >= npts) continue;
            // Moving a control point by delta shifts the curve by delta times its basis value,
            // hence the division. vec points from target to curve, hence the subtraction.
            const double delta = err[k] / F;
            for (int q = 0; q < 3; ++q) points[3 * moved + q] -= delta * vec[3 * k + q];
            // Another pass is worthwhile only while some step is larger than a tenth of the
            // tolerance.
            if (delta > tol * 0.1) again = true;
        }
        if (!again) break;
    }
    if (target.after_passes) target.after_passes(target.context);

    // Half way between the control point parameters.
    std::vector<int> nadd(m, 0);
    for (int k = 1; k < npts; ++k) {
        const double mid = 0.5 * (pi[k - 1] + pi[k]);
        int s = 0;
        if (eval_bspline_basis_derivs(nknots, p, knots, mid, 0, basis.data(), &s) != 0) return -1;
        double c[3], t[3];
        curve_point(points, weights, rational, npts, p, basis.data(), s, c);
        if (!target.image(target.context, c, Query::mid, k, 0, t)) return -1;
        double diff[3] = {c[0] - t[0], c[1] - t[1], c[2] - t[2]};
        const double e = std::sqrt(dot3(diff, diff));
        if (!(e > tol)) continue;
        out.mid_result = -1;
        // The worse the miss, the more knots. With thresholds {5000, 500, 25, 5} an error of 30
        // tolerances asks for 3 knots, 6 tolerances for 2, and 2 tolerances for 1.
        const int X = e > settings.thresholds[0] * tol   ? 10
                      : e > settings.thresholds[1] * tol ? 5
                      : e > settings.thresholds[2] * tol ? 3
                      : e > settings.thresholds[3] * tol ? 2
                                                         : 1;
        // Finds the span with u[D - 1] <= mid < u[D]; the bound on D keeps the search within the
        // last span.
        int D = 1;
        while (D < m - 1 && !(u[D] > mid)) ++D;
        if (nadd[D] < X || settings.mark_neighbours_always) {
            nadd[D] = std::max(nadd[D], X);
            // Adjacent spans get one knot if they have none yet. The bounds leave out the first
            // and last spans, which gain knots only from misses of their own.
            if (D > 2 && nadd[D - 1] == 0) nadd[D - 1] = 1;
            if (D < m - 2 && nadd[D + 1] == 0) nadd[D + 1] = 1;
        }
    }
    // Smallest useful knot distance, a millionth of the parameter range.
    const double L = 1e-6 * (u[m - 1] - u[0]);
    for (int D = 1; D < m; ++D) {
        int n = nadd[D];
        if (n <= 0) continue;
        const double span_length = u[D] - u[D - 1];
        // Where the requested knots would lie closer than L, their number is cut to the whole part
        // of span_length / L: a span of 2.5 L gets 2 instead of 10, and one no longer than L gets
        // none.
        if (settings.spacing_limit && span_length / (n + 1) < L) n = span_length > L ? clamped_int(span_length / L, 0, INT_MAX) : 0;
        // The knots divide the span evenly: 3 knots between 0 and 1 fall at 0.25, 0.5 and 0.75.
        for (int i = 1; i <= n; ++i) out.new_knots.push_back(u[D - 1] + i * span_length / (n + 1));
    }
    return 0;
}

// Levels 1 to 5 may refine freely, levels 6 to 9 only if the new knots number less than half the
// distinct ones, and from level 10 on refinement stops. This bounds the recursion. The two ways of
// halving differ for odd counts: with 7 distinct knots, 3 new ones pass 2 * J < 7 but not J < 7 /
// 2, which is 3.
bool may_refine(const Settings &settings, const Level &level, int level_number)
{
    const int J = static_cast<int>(level.new_knots.size());
    const bool few = settings.whole_number_half ? J < level.distinct / 2 : 2 * J < level.distinct;
    return level_number < 6 || (few && level_number < 10);
}

// Inserts the level's knots into copies of the curve's arrays, so the caller's arrays stay
// unchanged. The codes of the insertions are summed, and the caller treats a nonzero sum as
// failure.
int refine(const Level &level, int npts, int p, const double *knots, const double *points,
           const double *weights, int rational, std::vector<double> &new_points, std::vector<double> &new_weights,
           std::vector<double> &new_knots, int *new_count)
{
    const int J = static_cast<int>(level.new_knots.size());
    const int nknots = npts + p - 1;
    // Room for J more points, weights and knots is made beforehand, because the insertion works on
    // plain arrays and can't grow them.
    new_points.assign(points, points + 3 * npts);
    new_points.resize(static_cast<size_t>(3) * (npts + J));
    // A curve that isn't rational gets unit weights, so the next level receives a full weight
    // array in both cases.
    new_weights.assign(static_cast<size_t>(npts + J), 1.0);
    if (rational == 1) std::copy(weights, weights + npts, new_weights.begin());
    new_knots.assign(knots, knots + nknots);
    new_knots.resize(static_cast<size_t>(nknots + J));
    int count = npts, sum = 0;
    for (double t : level.new_knots)
        sum += insert_bspline_knot(new_points.data(), &count, p, new_knots.data(), rational == 1 ? 1 : 0,
                                   new_weights.data(), 3, t, 1);
    *new_count = count;
    return sum;
}

} // namespace massage

using namespace sew;

namespace {

// Context for curve_image; it lives on the stack of massage_at for the duration of one level.
struct Curve_target {
    Gco_data *gco_data;
    int curve;
    double tol;
};

// Target is the projection onto the curve, found a hundred times finer than the massage tolerance
// so that its own error hardly counts. The kind of query makes no difference; false ends the level
// with -1.
bool curve_image(void *context, const double *x, massage::Query, int, int, double *out)
{
    const Curve_target *t = static_cast<const Curve_target *>(context);
    double param = 0.0, dist = 0.0;
    return project_point_to_curve(t->gco_data, t->curve, x, 0.01 * t->tol, out, &param, &dist) == 0;
}

struct Surface_target {
    Gco_data *gco_data;
    // A negative b means a single surface, and points are then projected onto a alone.
    int a, b;
    double tol;
    int mode;
};

bool surface_image(void *context, const double *x, massage::Query, int, int, double *out)
{
    const Surface_target *t = static_cast<const Surface_target *>(context);
    // The two-surface routines overwrite the point they are given, so they get a copy of x.
    double q[3] = {x[0], x[1], x[2]}, na[3], nb[3], uva[2] = {0, 0}, uvb[2] = {0, 0};
    if (t->b < 0) {
        double frame[9];
        if (project_point_to_surface(x, t->gco_data, t->a, 0.01 * t->tol, 0, 1, frame, uva) != 0) return false;
        std::copy(frame, frame + 3, out);
        return true;
    }
    // Mode 1 aims at the intersection; where that can't be found, and in other modes, the mean of
    // the two projections serves as target.
    if (t->mode == 1 &&
        move_point_to_surface_intersection(t->gco_data, t->a, t->b, 0.01 * t->tol, q, na, nb, uva, uvb, 0) == 0) {
        std::copy(q, q + 3, out);
        return true;
    }
    if (mean_point_on_surfaces(t->gco_data, t->a, t->b, 0.01 * t->tol, q, na, nb, uva, uvb, 0) != 0) return false;
    std::copy(q, q + 3, out);
    return true;
}

// Writes the level's curve into the pcurve: new arrays when it has fewer
// points, else the first npts coordinates. 0, or -1 when memory runs out.
int write_pcurve(Gco_pcurve *pc, int npts, int p, const double *knots, const double *points, const double *weights,
                 bool set_origin)
{
    if (pc->npoints < npts) {
        // Both new arrays are obtained before the old ones are freed, so running out of memory
        // leaves the pcurve as it was.
        double *pts = static_cast<double *>(std::malloc(sizeof(double) * 4 * npts));
        double *kts = static_cast<double *>(std::malloc(sizeof(double) * (npts + p - 1)));
        if (!pts || !kts) {
            std::free(pts);
            std::free(kts);
            return -1;
        }
        // Stored points are relative to the origin, so the origin has to be set before the loop
        // subtracts it; the first point then becomes (0, 0, 0).
        if (set_origin) std::copy(points, points + 3, pc->origin);
        for (int k = 0; k < npts; ++k) {
            for (int c = 0; c < 3; ++c) pts[4 * k + c] = points[3 * k + c] - pc->origin[c];
            pts[4 * k + 3] = weights[k];
        }
        std::copy(knots, knots + npts + p - 1, kts);
        std::free(pc->points);
        std::free(pc->knots);
        pc->points = pts;
        pc->knots = kts;
        pc->npoints = static_cast<short>(npts);
    } else {
        // Knots and weights are left alone here, so the level must have run on the pcurve's own
        // ones.
        for (int k = 0; k < npts; ++k)
            for (int c = 0; c < 3; ++c) pc->points[4 * k + c] = points[3 * k + c] - pc->origin[c];
    }
    free_pcurve_segment_data(&pc->segment_data);
    return 0;
}

enum class Routine { edge, curve, intersection };

// The same error asks for different refinement: 200 tolerances give 3 knots per span with the
// curve settings and 5 with the intersection settings.
const massage::Settings CURVE_SETTINGS{{5000, 500, 25, 5}, false, false, false, false, true};
const massage::Settings INTERSECTION_SETTINGS{{1000, 100, 10, 4}, true, false, false, false, true};

// Runs one level and then goes one of three ways: to a finer level if knots are wanted, on to the
// intersection massage for the edge routine, or into the pcurve. The pcurve's points are written
// in that last step alone, so giving up earlier leaves them unwritten.
int massage_at(Routine routine, Gco_data *g, int curve, int sa, int sb, Gco_pcurve *pc, double tol, int npts, int p,
               double *knots, double *points, double *weights, int rational, int depth, int mode)
{
    if (!g || !pc) return -1;
    // The vectors used here and in the level can throw; running out of memory is turned into the
    // -1 that callers expect.
    try {
        if (routine != Routine::intersection && pc->trim == 1 && trim_pcurve(&pc) != 0) return -1;
        Curve_target ct{g, curve, tol};
        Surface_target st{g, sa, sb, tol, mode};
        const massage::Target target = routine == Routine::intersection
                                           ? massage::Target{surface_image, nullptr, &st}
                                           : massage::Target{curve_image, nullptr, &ct};
        const massage::Settings &settings =
            routine == Routine::intersection ? INTERSECTION_SETTINGS : CURVE_SETTINGS;
        // depth counts the levels already run, so a call with 0 runs level 1.
        const int level = depth + 1;
        massage::Level result;
        if (massage::run_level(settings, target, tol, npts, p, knots, points, weights, rational, result) != 0)
            return -1;
        if (!result.new_knots.empty()) {
            // These arrays hold the refined curve for the nested call and must outlive it, which
            // is why its result is returned from inside this block.
            std::vector<double> rp, rw, rk;
            int count = 0;
            if (!massage::may_refine(settings, result, level)) return -1;
            const int r = massage::refine(result, npts, p, knots, points, weights, rational, rp, rw, rk, &count);
            if (r != 0) return r;
            if (routine == Routine::intersection)
                return massage_pcurve_to_intersection(g, sa, sb, pc, tol, count, p, rk.data(), rp.data(), rw.data(),
                                                      rational, level, mode);
            // The edge routine also continues here, as the curve routine, so it reaches the
            // intersection step below only when its own level asks for no knots.
            return massage_pcurve_to_curve(g, curve, pc, tol, count, p, rk.data(), rp.data(), rw.data(), rational,
                                           level);
        }
        // Nothing is written yet: the corrected points are the start of the intersection massage.
        // Passing level keeps the count going, so that massage begins at level 2 if this was level
        // 1.
        if (routine == Routine::edge)
            return massage_pcurve_to_intersection(g, sa, sb, pc, tol, npts, p, knots, points, weights, rational, level,
                                                  mode);
        std::vector<double> w(weights, weights + npts);
        if (rational != 1) std::fill(w.begin(), w.end(), 1.0);
        if (write_pcurve(pc, npts, p, knots, points, w.data(), routine == Routine::curve) != 0) return -1;
        // Can be -1 without new knots, when the spacing limit has dropped them; the curve has been
        // written all the same.
        return result.mid_result;
    } catch (const std::bad_alloc &) {
        return -1;
    }
}

} // namespace

int massage_edge_pcurve(Gco_data *gco_data, int curve, int surface_a, int surface_b, Gco_pcurve *pcurve,
                        double tolerance, int npts, int degree, double *knots, double *points, double *weights,
                        int rational, int depth, int mode)
{
    return massage_at(Routine::edge, gco_data, curve, surface_a, surface_b, pcurve, tolerance, npts, degree, knots,
                      points, weights, rational, depth, mode);
}

// The surface ids and the mode are placeholders, since the curve target doesn't read them.
int massage_pcurve_to_curve(Gco_data *gco_data, int curve, Gco_pcurve *pcurve, double tolerance, int npts,
                            int degree, double *knots, double *points, double *weights, int rational, int depth)
{
    return massage_at(Routine::curve, gco_data, curve, -1, -1, pcurve, tolerance, npts, degree, knots, points, weights,
                      rational, depth, 1);
}

int massage_pcurve_to_intersection(Gco_data *gco_data, int surface_a, int surface_b, Gco_pcurve *pcurve,
                                   double tolerance, int npts, int degree, double *knots, double *points,
                                   double *weights, int rational, int depth, int mode)
{
    return massage_at(Routine::intersection, gco_data, -1, surface_a, surface_b, pcurve, tolerance, npts, degree,
                      knots, points, weights, rational, depth, mode);
}

int mean_point_on_surfaces(Gco_data *gco_data, int surface_a, int surface_b, double tolerance, double *point,
                           double *normal_a, double *normal_b, double *uv_a, double *uv_b, int use_start)
{
    // Nine values: the foot point, then the two surface derivatives whose cross product gives the
    // normal.
    double fa[9], fb[9];
    if (project_point_to_surface(point, gco_data, surface_a, 0.01 * tolerance, use_start, 1, fa, uv_a) != 0 ||
        project_point_to_surface(point, gco_data, surface_b, 0.01 * tolerance, use_start, 1, fb, uv_b) != 0)
        return -1;
    // The point is replaced after both projections, which have to start from the same position.
    // Feet at z = 0.2 and z = 0 give z = 0.1. If a normal fails afterwards, the point has already
    // changed.
    for (int k = 0; k < 3; ++k) point[k] = 0.5 * (fa[k] + fb[k]);
    // Where the derivatives give no usable cross product, the normal is asked from the surface at
    // the projected uv.
    if (vec3_unit_cross(fa + 3, fa + 6, normal_a, tolerance) != 0 &&
        get_surface_normal(gco_data, surface_a, uv_a, normal_a) != 0)
        return -1;
    if (vec3_unit_cross(fb + 3, fb + 6, normal_b, tolerance) != 0 &&
        get_surface_normal(gco_data, surface_b, uv_b, normal_b) != 0)
        return -1;
    return 0;
}
