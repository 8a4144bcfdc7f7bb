// Edge points of CATIA V4 face boundaries moved onto the knot lines of the
// face's surface: the point is slid along its edge curve until its surface
// parameter in one direction reaches the knot value (a safeguarded secant
// search with a bracket), or snapped onto the iso line through it; and a uv
// point and its edge-curve point refined until the curve point's foot on the
// surface is the uv point's surface point.
#include "brep/catia_conversions.h"

#include "brep/segment_tree.h"
#include "gco/gco.h"
#include "geometry/curve_ops.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The record's data and type code, taken straight from the array. There is no count to test
// against, so the id must already lie within the array; a null array, a negative id or a record
// without header or data gives false with the outputs untouched.
bool curve_of(Gco_data *gco_data, int id, void **curve, int *type)
{
    if (!gco_data || id < 0) return false;
    const Gco_data &r = gco_data[id];
    if (!r.header || !r.entity) return false;
    *curve = r.entity;
    *type = r.header->entity_type;
    return true;
}

double squared_distance(const double *a, const double *b)
{
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

// The surface parameters of a 3D point, projected from the given uv.
int uv_of_point(Gco_data *gco_data, int surface_id, const double *point, double tol, const double *from, double *uv)
{
    // Filled by the projection but not used; the callers want only the uv.
    double frame[9];
    uv[0] = from[0];
    uv[1] = from[1];
    return project_point_to_surface(point, gco_data, surface_id, tol, 1, 0, frame, uv);
}

}  // namespace

// Alternates between surface and curve: the point is projected, the held parameter put back, and
// the curve met with the tangent line of the iso line there. The curve's meeting point starts the
// next pass. It ends once a pass moves the point by less than tol, or after five passes with the
// last point kept and 0 returned. uv and point are working values and may have changed when -1
// comes back.
int snap_point_to_iso_line(void *curve, int curve_type, Gco_data *gco_data, int surface_id, int index, double *uv,
                           double *point, double tol, double *param)
{
    if (!curve || !uv || !point || !param || (index != 1 && index != 2)) return -1;
    const int i = index - 1;
    const double held = uv[i];
    for (int pass = 0; pass < 5; ++pass) {
        double frame[9];
        // A hundredth of tol, so that the projection's own error stays small beside the tol test
        // that ends the passes.
        if (project_point_to_surface(point, gco_data, surface_id, 0.01 * tol, 1, 0, frame, uv) != 0) return -1;
        // The projection is free to change both parameters; without this the point would drift off
        // the knot line.
        uv[i] = held;
        if (eval_surface_derivs(gco_data, surface_id, 1, uv, frame) != 0) return -1;
        // The iso line's tangent is the derivative in the other parameter.
        const double *direction = index == 1 ? frame + 6 : frame + 3;
        double next[3] = {point[0], point[1], point[2]};
        if (intersect_curve_with_line(curve, curve_type, frame, direction, next, tol, param) != 0) return -1;
        const double moved = squared_distance(next, point);
        std::memcpy(point, next, sizeof next);
        if (moved < tol * tol) break;
    }
    return 0;
}

// The snap gives the starting parameter; then each round probes the curve a step to either side
// and compares the surface parameters found there with the target. Until the target lies between
// two probes the search walks towards it, afterwards it interpolates within a shrinking bracket.
// After 20 rounds the last param and point are kept and 0 is returned.
int edge_point_on_knot_line(Gco_data *gco_data, int surface_id, int curve_id, int index, double *uv, double *point,
                            double tol, double *param)
{
    void *curve = nullptr;
    int type = 0;
    if (!uv || !point || !param || (index != 1 && index != 2) || !curve_of(gco_data, curve_id, &curve, &type))
        return -1;
    const int i = index - 1;
    // Read before the snap and the projections, which overwrite uv.
    const double target = uv[i];
    if (snap_point_to_iso_line(curve, type, gco_data, surface_id, index, uv, point, tol, param) != 0) return -1;
    double start = 0.0, end = 1.0;
    if (get_curve_extents(gco_data, curve_id, &start, &end) != 0) return -1;
    const double range = end - start;
    // Signed like the range: a range of 0.2 gives 0.02, one of -0.2 gives -0.02, and 0.5 or more
    // gives 0.05.
    double step = std::fabs(range) < 0.5 ? 0.1 * range : 0.05;
    double p = *param;
    bool bracketed = false, have_secant = false;
    double lo = 0.0, hi = 0.0, secant_p = 0.0, secant_point[3] = {0, 0, 0};
    const double ptol = 0.01 * tol;

    for (int it = 0; it < 20; ++it) {
        double here[2];
        if (uv_of_point(gco_data, surface_id, point, ptol, uv, here) != 0) return -1;
        uv[0] = here[0];
        uv[1] = here[1];
        // Two candidates come out of a bracketed round, the damped step in point and the secant
        // estimate; the one nearer the target goes on.
        if (bracketed && have_secant) {
            double s_uv[2];
            if (uv_of_point(gco_data, surface_id, secant_point, ptol, uv, s_uv) == 0 &&
                std::fabs(s_uv[i] - target) < std::fabs(uv[i] - target)) {
                std::memcpy(point, secant_point, sizeof secant_point);
                uv[0] = s_uv[0];
                uv[1] = s_uv[1];
                p = secant_p;
            }
        }
        // Measured in the surface parameter, not as a distance, so tol plays no part.
        if (std::fabs(uv[i] - target) < 1e-7) {
            *param = p;
            return 0;
        }
        double pp = p + step, pm = p - step;
        if (bracketed) {
            // A probe past the bracket is pulled back to nine tenths of the way from p to its end:
            // p 0.5 and hi 1.0 give 0.95.
            if (pp > hi) pp = 0.9 * hi + 0.1 * p;
            if (pm < lo) pm = 0.9 * lo + 0.1 * p;
        }
        double xp[3], xm[3], uvp[2], uvm[2];
        if (eval_curve_points(gco_data, curve_id, 1, &pp, 0, xp) != 0 ||
            eval_curve_points(gco_data, curve_id, 1, &pm, 0, xm) != 0)
            return -1;
        if (uv_of_point(gco_data, surface_id, xp, ptol, uv, uvp) != 0 ||
            uv_of_point(gco_data, surface_id, xm, ptol, uv, uvm) != 0)
            return -1;
        const double v0 = uv[i], vp = uvp[i], vm = uvm[i];
        const double need = target - v0;
        // True also when the target equals one of the values.
        auto between = [&](double a, double b) { return (target - a) * (target - b) <= 0.0; };
        have_secant = false;
        if (between(v0, vp) || between(v0, vm)) {
            const bool ahead = between(v0, vp);
            const double vside = ahead ? vp : vm, vother = ahead ? vm : vp;
            const double pside = ahead ? pp : pm;
            // The first bracket spans p and the probe across the target; later ones only move the
            // end that p has passed.
            if (!bracketed) {
                lo = std::min(p, pside);
                hi = std::max(p, pside);
            } else if (pside > p) {
                lo = p;
            } else {
                hi = p;
            }
            // Linear interpolation, but at least a fifth of the step. With v0 0.2, vside 0.6 and
            // target 0.3 it is 0.25; with target 0.22 the ratio 0.05 becomes 0.2. The divisor is
            // not zero, since v0 failed the 1e-7 test and the target lies between the two values.
            const double f = std::max(0.2, need / (vside - v0));
            // The line through the values at the other side and at p,
            // extended to the target.
            const double sign = ahead ? 1.0 : -1.0;
            // A nearly flat far side would throw the secant far away, so a hundredth of the step
            // is taken instead.
            if (std::fabs(v0 - vother) <= 0.01 * std::fabs(need))
                secant_p = p + sign * 0.01 * step;
            else
                secant_p = p + sign * (need / (v0 - vother)) * step;
            p += sign * f * step;
            // Only after both candidates are computed, as they use the step the probes were made
            // with.
            step *= 0.25;
            bracketed = true;
            // The extents may run downwards, hence min and max; an estimate off the curve is
            // dropped.
            have_secant = secant_p >= std::min(start, end) && secant_p <= std::max(start, end);
        } else {
            const bool ahead = std::fabs(vp - target) < std::fabs(vm - target);
            const double vside = ahead ? vp : vm, pside = ahead ? pp : pm;
            const double remaining = std::fabs(vside - target), change = std::fabs(vside - v0);
            if (remaining < change) {
                p = pside;
                step *= 0.5;
            } else {
                // Far from the target the step grows. From 0 with a probe at 0.1 and target 1,
                // step 0.05 becomes 0.125 and p lands 0.1875 beyond the probe.
                if (!bracketed && change < 5.0 * remaining) step *= 2.5;
                p = pside + (ahead ? 1.5 : -1.5) * step;
            }
        }
        if (eval_curve_points(gco_data, curve_id, 1, &p, 0, point) != 0) return -1;
        // Failure here only loses the second candidate; the point at p still carries the search.
        if (have_secant && eval_curve_points(gco_data, curve_id, 1, &secant_p, 0, secant_point) != 0)
            have_secant = false;
    }
    *param = p;
    return 0;
}

// Starts where the surface normal at uv meets the curve, then moves the curve parameter until the
// curve point's foot on the surface stops moving. The outputs are written whenever a smaller
// movement is found, so they hold the best state, not necessarily the last, even when a later step
// returns -1.
int refine_edge_point_on_surface(Gco_data *gco_data, int surface_id, int curve_id, double *uv, double tol,
                                 double *param, double *curve_point, double *surface_point)
{
    void *curve = nullptr;
    int type = 0;
    if (!uv || !param || !curve_point || !surface_point || !curve_of(gco_data, curve_id, &curve, &type)) return -1;
    double normal[3], S[3];
    if (get_surface_normal(gco_data, surface_id, uv, normal) != 0) return -1;
    if (eval_surface_points(gco_data, surface_id, 1, uv, S) != 0) return -1;
    double point[3] = {S[0], S[1], S[2]}, p = 0.0;
    if (intersect_curve_with_line(curve, type, S, normal, point, tol, &p) != 0) return -1;
    double CT[6];
    if (eval_curve_derivs(gco_data, curve_id, 1, &p, 0, CT) != 0) return -1;
    double foot[9], fuv[2] = {uv[0], uv[1]};
    if (project_point_to_surface(CT, gco_data, surface_id, tol, 1, 0, foot, fuv) != 0) return -1;
    // Keeps the four outputs from one and the same state; f must hold nine doubles, the point and
    // its derivatives.
    auto take = [&](const double *f, const double *c, const double *u, double t) {
        *param = t;
        std::memcpy(curve_point, c, sizeof(double) * 3);
        std::memcpy(surface_point, f, sizeof(double) * 9);
        uv[0] = u[0];
        uv[1] = u[1];
    };
    double best = squared_distance(foot, S);
    take(foot, CT, fuv, p);
    if (best < tol * tol) return 0;
    double last_foot[3] = {S[0], S[1], S[2]}, D = 0.0;
    for (int it = 0; it < 100; ++it) {
        const double moved = squared_distance(foot, last_foot);
        if (moved < best) {
            best = moved;
            take(foot, CT, fuv, p);
            if (best < tol * tol) return 0;
        }
        const double *T = CT + 3;
        const double tt = T[0] * T[0] + T[1] * T[1] + T[2] * T[2];
        // The parameter step divides by this squared tangent length.
        if (tt < 1e-7) return -1;
        // The foot's displacement along the tangent, turned into a parameter change: displacement
        // (0.2, 0, 0) with tangent (2, 0, 0) gives 0.4 / 4 = 0.1.
        double move = ((foot[0] - last_foot[0]) * T[0] + (foot[1] - last_foot[1]) * T[1] + (foot[2] - last_foot[2]) * T[2]) / tt;
        // After a step of 0.4, a move of -0.1 becomes -0.075 and one of -0.3 becomes -0.15.
        if (D != 0.0 && move * D < 0.0) {
            // A reversal: the step shrinks so that the search settles.
            if (std::fabs(move) < 0.5 * std::fabs(D))
                move *= 0.75;
            else
                move = (move < 0.0 ? -0.5 : 0.5) * std::min(std::fabs(move), std::fabs(D));
        }
        D = move;
        p += move;
        std::memcpy(last_foot, foot, sizeof last_foot);
        if (eval_curve_derivs(gco_data, curve_id, 1, &p, 0, CT) != 0) return -1;
        // fuv carries over from the previous foot, so each projection starts close to its answer.
        if (project_point_to_surface(CT, gco_data, surface_id, tol, 1, 0, foot, fuv) != 0) return -1;
    }
    return 0;
}
