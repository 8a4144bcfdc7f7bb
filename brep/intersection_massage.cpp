// Pulling geometry onto the intersection of two surfaces: a point by a
// damped Newton-like walk along the first surface across the intersection
// line, and a B-spline curve by moving its control points (with knots added
// where it still misses) until it runs on the intersection, or on one
// surface, within a tolerance. Both only read the surfaces.
#include "brep/analysis.h"
#include "brep/edge_uv.h"
#include "brep/edge_uv_internal.h"
#include "brep/sew/massage_scheme.h"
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
    // The frame holds the foot in entries 0 to 2 and the two partials in 3 to 5 and 6 to 8. At a
    // sphere's pole one partial vanishes and the cross product has no direction, so the surface's
    // own routine has to answer.
    if (vec3_unit_cross(frame + 3, frame + 6, normal, tol) == 0) return true;
    return get_surface_normal(gco_data, surface, uv, normal) == 0;
}

} // namespace

// Each round projects the point onto A, projects that foot onto B, and steps within A's tangent
// plane towards B. With start set, uv_a and uv_b must hold usable start values on entry. On 0 they
// belong to the last two feet. On -1 the point may have been moved, so a caller that needs the
// original keeps a copy.
int move_point_to_surface_intersection(Gco_data *gco_data, int surface_a, int surface_b, double x, double *point,
                                       double *normal_a, double *normal_b, double *uv_a, double *uv_b, int start)
{
    // Projections run a hundred times tighter than x, so their error stays small beside the gap
    // being measured.
    const double ptol = 0.01 * x;
    double scale = 1.0, prev_gap = 100000.0, best_gap = 100000.0, g = 0.0;
    int clean = 0, corrected = 0;
    double best_p[3] = {point[0], point[1], point[2]}, best_uva[2] = {uv_a[0], uv_a[1]},
           best_uvb[2] = {uv_b[0], uv_b[1]};
    double saved_b[3] = {point[0], point[1], point[2]}, saved_v[3] = {0, 0, 0};
    int i = 0;
    // Retries inside the round also raise i, so the limit covers projection rounds, not just
    // accepted steps.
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
            // For unit normals this length is the sine of the angle between the surfaces. It is
            // also the rate at which moving along dir closes the distance to B's tangent plane.
            cl = std::sqrt(dot3(c, c));
            if (vec3_unit_cross(c, normal_a, dir, 1e-12) != 0) {
                // Tangent surfaces: no direction across an intersection line.
                if (distance3(fb, fa) < x) {
                    // The uv pairs still describe the two feet, while the returned point lies
                    // halfway between them.
                    for (int k = 0; k < 3; ++k) point[k] = 0.5 * (fa[k] + fb[k]);
                    return 0;
                }
                return -1;
            }
            const double ab[3] = {fb[0] - fa[0], fb[1] - fa[1], fb[2] - fa[2]};
            d = dot3(ab, normal_b);
            // The gap grew, so the step went too far. The walk goes back to the best foot so far
            // and tries a fifth of the step, at most four times: 1.0 becomes 0.2, 0.04, 0.008,
            // 0.0016. After that the larger gap is accepted and the walk goes on from there.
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
        // Three rounds in a row that needed retries cut the scale to a fifth, and six clean ones
        // double it while it is under 0.5. From 1.0 it drops to 0.2, then recovers through 0.4 to
        // 0.8 and stays there.
        if (corrected > 2) {
            scale *= 0.2;
            corrected = 0;
        } else if (clean > 5 && scale < 0.5) {
            scale *= 2.0;
            clean = 0;
        }
        // Dividing by the sine gives the step that reaches B's tangent plane: a gap of 0.3 at a
        // sine of 0.5 needs 0.6 along dir.
        g = d / cl;
        // Nearly tangent surfaces make that quotient huge, so early steps are cut down, as are the
        // last ones before the limit. The acceptance test below reads the reduced g, so changing
        // these factors also changes when the walk stops.
        if ((cl < 0.001 && i < 20) || i > 50) g *= 0.01;
        else if ((cl < 0.01 && i < 20) || i > 45) g *= 0.1;
        // At least one step is taken before a point is accepted. The result is the foot on A, so
        // it lies on A to projection accuracy and on B only within the gap.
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
    // The call still fails, but the uvs of the smallest gap are handed back. image_of passes them
    // on to common_surface_point as its fallback.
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
    // Borrowed, so the array must outlive the curve. The count leaves out the outermost knot at
    // each end: a cubic with 4 points has 6 knots, not the textbook 8.
    const double *knots;
    std::vector<double> points, weights;
    int nknots() const { return n + degree - 1; }
};

// The image of p on the target: its projection onto a, or its place on the
// intersection of a and b. uvs in/out (start values when start is set).
bool image_of(Gco_data *gco_data, int a, int b, const double *p, double t, bool start, double *uva, double *uvb,
              double *image)
{
    // The walk divides its tolerance by 100 again, so with t = 0.01 it gets 0.0001 and projects at
    // 0.000001.
    const double g = 0.01 * t;
    // A negative b means there is no second surface, and uvb is left untouched.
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

// The target of the shared massage level: the intersection of a and b (or
// surface a), with the uv pairs of every control point's image kept as
// start values for the next pass.
struct Intersection_target {
    Gco_data *gco_data;
    int a, b, n;
    double t;
    std::vector<double> uva, uvb;
    int ua = 0, va = 0, ub = 0, vb = 0;
    double doma[4] = {0, 0, 1, 1}, domb[4] = {0, 0, 1, 1};
};

// Joint queries search from scratch and later passes start from the uvs stored for the same point.
// Both write their result back into the context.
bool intersection_image(void *context, const double *p, massage::Query query, int j, int pass, double *out)
{
    Intersection_target &c = *static_cast<Intersection_target *>(context);
    if (query == massage::Query::joint)
        return image_of(c.gco_data, c.a, c.b, p, c.t, false, &c.uva[2 * j], &c.uvb[2 * j], out);
    if (query == massage::Query::pass) {
        bool start = pass > 0;
        // On long curves the first pass starts from the previous point's uvs, which relies on the
        // points being asked for in ascending j.
        if (pass == 0 && c.n > 20 && j > 0) {
            c.uva[2 * j] = c.uva[2 * j - 2], c.uva[2 * j + 1] = c.uva[2 * j - 1];
            c.uvb[2 * j] = c.uvb[2 * j - 2], c.uvb[2 * j + 1] = c.uvb[2 * j - 1];
            start = true;
        }
        return image_of(c.gco_data, c.a, c.b, p, c.t, start, &c.uva[2 * j], &c.uvb[2 * j], out);
    }
    // Half way: the neighbours' mean uvs start the search.
    double sa[2] = {0.5 * (c.uva[2 * j - 2] + c.uva[2 * j]), 0.5 * (c.uva[2 * j - 1] + c.uva[2 * j + 1])};
    // The means go into local arrays, so the stored control point uvs survive the search. This
    // query needs j of at least 1.
    double sb[2] = {0.5 * (c.uvb[2 * j - 2] + c.uvb[2 * j]), 0.5 * (c.uvb[2 * j - 1] + c.uvb[2 * j + 1])};
    return image_of(c.gco_data, c.a, c.b, p, c.t, true, sa, sb, out);
}

// Keeps neighbouring uvs on the same side of a seam, which the half-way means depend on. With
// period 1, 0.95 and 0.05 would average to 0.5, across the surface, while 0.95 and 1.05 give 1.0.
void unwrap_intersection_uvs(void *context)
{
    Intersection_target &c = *static_cast<Intersection_target *>(context);
    if (c.ua || c.va) unwrap_uv_points_across_seam(c.uva.data(), c.n, c.ua, c.va, c.doma);
    if (c.b >= 0 && (c.ub || c.vb)) unwrap_uv_points_across_seam(c.uvb.data(), c.n, c.ub, c.vb, c.domb);
}

const massage::Settings ONTO_INTERSECTION{{1000, 100, 10, 4}, true, true, true, true, false};

int massage_level(Gco_data *gco_data, int a, int b, Gco_pcurve *target, double t, Loose_curve &c, int level);

} // namespace

// Takes points in absolute coordinates and works on copies of points and weights. The weights
// array is required even for a non-rational curve. A negative surface_b asks for surface_a alone.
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

// Runs one level of the shared massage. If that asks for new knots, the refined curve goes through
// a further level; otherwise the points are written to the target.
int massage_level(Gco_data *gco_data, int a, int b, Gco_pcurve *target, double t, Loose_curve &c, int level_in)
{
    const int level = level_in + 1;
    const int n = c.n, p = c.degree, m = c.nknots();
    // The uv arrays are sized by n, so every level builds its own and starts without stored uvs.
    Intersection_target context{gco_data, a, b, n, t, std::vector<double>(2 * n, 0.0), std::vector<double>(2 * n, 0.0)};
    check_surface_closed(gco_data, a, &context.ua, &context.va, context.doma);
    if (b >= 0) check_surface_closed(gco_data, b, &context.ub, &context.vb, context.domb);
    const massage::Target onto{intersection_image, unwrap_intersection_uvs, &context};
    massage::Level result;
    if (massage::run_level(ONTO_INTERSECTION, onto, t, n, p, c.knots, c.points.data(), c.weights.data(), c.rational,
                           result) != 0)
        return -1;

    if (!result.new_knots.empty()) {
        if (!massage::may_refine(ONTO_INTERSECTION, result, level)) return -1;
        std::vector<double> pts, wts, kts;
        int count = 0;
        if (massage::refine(result, n, p, c.knots, c.points.data(), c.weights.data(), c.rational, pts, wts, kts,
                            &count) != 0)
            return -1;
        // Only the first count entries are taken from the refined arrays. The knots are not
        // copied: kts stays alive in this frame until the recursive call returns.
        Loose_curve refined{count, p, c.rational, kts.data(), std::vector<double>(pts.begin(), pts.begin() + 3 * count),
                            std::vector<double>(wts.begin(), wts.begin() + count)};
        return massage_level(gco_data, a, b, target, t, refined, level);
    }

    // Written into the target only now, so that every failure above leaves it as it was.
    double *new_points = static_cast<double *>(gco_malloc(sizeof(double) * 4 * n));
    double *new_knots = static_cast<double *>(gco_malloc(sizeof(double) * m));
    // Freeing a null pointer does nothing, so one branch covers either allocation failing.
    if (!new_points || !new_knots) {
        std::free(new_points);
        std::free(new_knots);
        return -1;
    }
    for (int k = 0; k < n; ++k) {
        // The target stores points relative to its origin: 5 with an origin of 2 becomes 3.
        for (int a3 = 0; a3 < 3; ++a3) new_points[4 * k + a3] = c.points[3 * k + a3] - target->origin[a3];
        new_points[4 * k + 3] = c.rational ? c.weights[k] : 1.0;
    }
    std::copy(c.knots, c.knots + m, new_knots);
    // The old arrays go only after the knots are copied, since c.knots could be the target's own
    // array.
    std::free(target->points);
    std::free(target->knots);
    target->points = new_points;
    target->knots = new_knots;
    target->npoints = static_cast<short>(n);
    target->degree = static_cast<short>(p);
    target->rational = static_cast<short>(c.rational ? 1 : 0);
    target->type = 'n';
    free_pcurve_segment_data(&target->segment_data);
    // The target has been replaced by now, whatever value this returns.
    return result.mid_result;
}

} // namespace
