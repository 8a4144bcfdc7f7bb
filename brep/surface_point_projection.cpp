// Projection of an ordered list of 3D points (the samples of an edge) onto a
// surface, marching along the list: each point starts from a (u,v)
// extrapolated from its predecessors, and a foot whose distance jumps or
// whose normal flips is taken as suspect and searched afresh. This keeps
// consecutive samples on one side of a seam and off the far side of a fold,
// where independent projections would wander. Nothing here allocates; the
// caller owns every array.
#include "brep/edge_uv.h"
#include "brep/edge_uv_internal.h"

#include "geometry/surface_query.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace edge_uv;

namespace {

// Multiplies a reference distance to fake a bad foot. The factor has to stay above the 1e4 ratio
// in distance_jumps, otherwise a flipped normal would no longer force a fresh search.
constexpr double PENALTY = 1e5;

void report_point_failure(const char *head, const double *point)
{
    print_progress_error("%s", head);
    print_progress_error("  at location %.9f %.9f %.9f\n", point[0], point[1], point[2]);
}

// With start 1, uv is read as the start value and then overwritten by the foot; with start 0 the
// search is fresh. Any non-zero result becomes -1, so callers need test one failure code.
int project_one(const double *point, Gco_data *gco_data, int surface_id, double tol, int start, double *surf,
                double *uv)
{
    return project_point_to_surface(point, gco_data, surface_id, tol, start, 1, surf, uv) == 0 ? 0 : -1;
}

// Each surf record is nine doubles: the point, then the u derivative at 3 and the v derivative at
// 6. The callers here use just the sign of a dot product, so the length of the normal does not
// matter.
void normal_of(const double *surf, double *normal) { surface_normal_from_derivs(surf + 3, surf + 6, normal); }

// 1e5 times the reference distance, or 1 when that is negligible.
double penalised(double reference) { return reference <= 1e-9 ? 1.0 : PENALTY * reference; }

// Each ratio has its own floor so that noise around a nearly exact foot is not taken as a jump.
// With reference 1e-5, q = 0.005 passes although it is 500 times larger, because it is under 0.01;
// q = 0.02 is a jump. With reference 0, anything above 1e-6 is one.
bool distance_jumps(double q, double reference)
{
    return (q > 1e4 * reference && q > 1e-6) || (q > 100.0 * reference && q > 0.01);
}

// Start value of point i (i >= 2) from the two before it.
void extrapolate_start_uv(const double *points, const double *uv, int i, const double *domain, double *out)
{
    const double *p0 = points + 3 * (i - 2), *p1 = points + 3 * (i - 1), *p2 = points + 3 * i;
    const double a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const double b[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    const double den = dot3(a, a);
    // Length of the new step along the previous one. A step of 1 after a step of 2 in the same
    // direction gives r = 0.5, so u going 0.2, 0.3 is continued to 0.35. Coincident predecessors
    // give 0, which repeats the last value and avoids dividing by zero; a step that turns back
    // gives a negative r.
    double r = den > 1e-7 ? dot3(a, b) / den : 0.0;
    if (r > 2.0) r = 2.0;
    for (int c = 0; c < 2; ++c) {
        const double x0 = uv[2 * (i - 2) + c], x1 = uv[2 * (i - 1) + c];
        const double lo = domain[c], hi = domain[c + 2];
        // A parameter change of a quarter of the domain or more is read as a jump, for example
        // across a seam, and is not continued; the last value is used as it is.
        double x = std::fabs(x1 - x0) < 0.25 * (hi - lo) ? x1 + r * (x1 - x0) : x1;
        // The start value is pulled back to the bound just when its predecessor was inside. A
        // march already running beyond the bound is left there, so the start stays near its
        // neighbour.
        if (x > hi && !(x1 > hi)) x = hi;
        if (x < lo && !(x1 < lo)) x = lo;
        out[c] = x;
    }
}

// Leaving the extended domain between two consecutive points.
bool leaves_domain(const double *prev, const double *cur, const double *ext)
{
    for (int c = 0; c < 2; ++c) {
        const double lo = ext[c], hi = ext[c + 2];
        // Only the crossing counts: a predecessor already outside, or exactly on the bound, does
        // not trigger it. Later points of a march that stays outside are therefore not searched
        // afresh one after another.
        if ((cur[c] < lo && prev[c] > lo) || (cur[c] > hi && prev[c] < hi)) return true;
    }
    return false;
}

// Points from first on, each from the extrapolated start and tested as a
// march tests them; domain_test adds the test of leaving the extended domain.
// prev_normal holds the normal of point first - 1 and reference its distance.
int march_rest(double *points, int n, int first, Gco_data *gco_data, int surface_id, double tol, double *surf,
               double *uv, double *prev_normal, double reference, bool domain_test, const double *domain,
               const double *ext)
{
    for (int i = first; i < n; ++i) {
        const double *p = points + 3 * i;
        double *s = surf + 9 * i, *w = uv + 2 * i;
        // Extrapolation needs two predecessors, so point 1 starts from the parameters of point 0.
        // The caller must have filled uv for all points before first.
        if (i >= 2) extrapolate_start_uv(points, uv, i, domain, w);
        else {
            w[0] = uv[0];
            w[1] = uv[1];
        }
        if (project_one(p, gco_data, surface_id, tol, 1, s, w) != 0) {
            if (i == 1) report_point_failure("Error in defining normal of second point of list\n", p);
            else {
                print_progress_error("Error in defining normal of point %d of list\n", i);
                print_progress_error("  at location %.9f %.9f %.9f\n", p[0], p[1], p[2]);
            }
            return -1;
        }
        double q = dist2_3(p, s);
        double nrm[3];
        normal_of(s, nrm);
        const bool suspect = (domain_test && leaves_domain(w - 2, w, ext)) || dot3(nrm, prev_normal) < 0.0;
        // A penalised value passes distance_jumps for every reference: the smallest, just above
        // 1e-9, gives about 1e-4, over the 1e-6 floor. It also becomes the bar for the fresh
        // search, so a foot on the right side may replace this one even when it lies farther away.
        if (suspect) q = penalised(reference);
        if (distance_jumps(q, reference)) {
            // On success q holds the true distance of the new foot, which becomes the reference.
            // On failure the suspect foot is kept but the old reference stays, so one bad point
            // does not loosen the test for the points after it.
            if (surface_normal_if_nearer(p, gco_data, surface_id, tol, &q, s, w) == 0) {
                reference = q;
                normal_of(s, nrm);
            }
        } else {
            reference = q;
        }
        // The normal is carried on even when a suspect foot was kept, so the next point is
        // compared with its direct neighbour.
        for (int c = 0; c < 3; ++c) prev_normal[c] = nrm[c];
    }
    return 0;
}

// Works in place and undoes itself when applied twice, which the callers rely on to restore the
// point list. Zero or one block is left as it is.
void reverse_blocks(double *a, int n, int stride)
{
    for (int i = 0, j = n - 1; i < j; ++i, --j)
        for (int c = 0; c < stride; ++c) std::swap(a[stride * i + c], a[stride * j + c]);
}

}  // namespace

// ---- single points -----------------------------------------------------------------------------------

void surface_normal_from_derivs(const double *su, const double *sv, double *normal) { cross3(su, sv, normal); }

// Searches without a start value and takes the result only when it is strictly nearer than *best.
// The search writes to local arrays, so on -1 the caller's data, uv and best are unchanged and the
// earlier foot remains usable.
int surface_normal_if_nearer(const double *point, Gco_data *gco_data, int surface_id, double tol, double *best,
                             double *data, double *uv)
{
    double s[9], w[2] = {0.0, 0.0};
    if (project_one(point, gco_data, surface_id, tol, 0, s, w) != 0) return -1;
    const double q = dist2_3(point, s);
    if (!(q < *best)) return -1;
    for (int c = 0; c < 9; ++c) data[c] = s[c];
    uv[0] = w[0];
    uv[1] = w[1];
    *best = q;
    return 0;
}

// ---- marches -------------------------------------------------------------------------------------------

int march_points_from_start_uv(double *points, int n, Gco_data *gco_data, int surface_id, double tol,
                               const double *reference_normal, double *surf, double *uv)
{
    if (n < 1) return 0;
    double domain[4] = {0.0, 0.0, 1.0, 1.0};
    get_surface_uv_range(gco_data, surface_id, domain);
    double ext[4];
    // The extended domain adds 5 percent of the range on each side: 0 to 2 becomes -0.1 to 2.1.
    // Small overshoots of an edge are thus not taken for a lost foot.
    for (int c = 0; c < 2; ++c) {
        const double m = 0.05 * (domain[c + 2] - domain[c]);
        ext[c] = domain[c] - m;
        ext[c + 2] = domain[c + 2] + m;
    }
    // Remembers in which direction the caller's start value had to be clamped. There the test for
    // a foot outside the extended domain is skipped, since the edge was already running outside.
    bool clamped[2];
    for (int c = 0; c < 2; ++c) {
        const double x = uv[c];
        uv[c] = std::clamp(x, domain[c], domain[c + 2]);
        clamped[c] = uv[c] != x;
    }
    // The projection overwrites uv, so the clamped start value is saved for the retry after a
    // failed fresh search.
    const double start[2] = {uv[0], uv[1]};
    const double *p0 = points;
    if (project_one(p0, gco_data, surface_id, tol, 1, surf, uv) != 0) {
        report_point_failure("Error in defining normal of start point of list\n", p0);
        return -1;
    }
    if (n == 1) return 0;
    double q = dist2_3(p0, surf);
    const double chord = dist2_3(p0, points + 3);
    // The first foot may be off by one percent of the distance to the next point, and by 0.01 at
    // most: a chord of 0.25 allows 0.0025, a chord of 4 allows 0.01.
    const double threshold = chord < 1.0 ? 0.01 * chord : 0.01;
    const bool outside = (!clamped[0] && (uv[0] < ext[0] || uv[0] > ext[2])) ||
                         (!clamped[1] && (uv[1] < ext[1] || uv[1] > ext[3]));
    if (outside || q > threshold) {
        // A fresh search; should it fail, the start value's answer stands.
        if (project_one(p0, gco_data, surface_id, tol, 0, surf, uv) != 0) {
            uv[0] = start[0];
            uv[1] = start[1];
            if (project_one(p0, gco_data, surface_id, tol, 1, surf, uv) != 0) {
                report_point_failure("Error in defining normal of start point of list\n", p0);
                return -1;
            }
        }
        q = dist2_3(p0, surf);
    }
    double nrm[3];
    normal_of(surf, nrm);
    // A foot facing against the reference normal lies on the wrong side of a fold. Raising its
    // distance lets the fresh search win with a foot that is farther away than the present one.
    if (dot3(nrm, reference_normal) < 0.0) {
        q = q <= 1e-9 ? 1.0 : PENALTY * q;
        if (surface_normal_if_nearer(p0, gco_data, surface_id, tol, &q, surf, uv) == 0) normal_of(surf, nrm);
    }
    return march_rest(points, n, 1, gco_data, surface_id, tol, surf, uv, nrm, q, true, domain, ext);
}

int march_points_onto_surface_uv(double *points, int n, Gco_data *gco_data, int surface_id, double tol,
                                 double *surf, double *uv)
{
    if (n < 1) return 0;
    if (n == 1) {
        if (project_one(points, gco_data, surface_id, tol, 0, surf, uv) != 0) {
            report_point_failure("Error in defining normal of only point of list\n", points);
            return -1;
        }
        return 0;
    }
    double domain[4] = {0.0, 0.0, 1.0, 1.0};
    get_surface_uv_range(gco_data, surface_id, domain);
    const double *p1 = points + 3;
    // The second point is searched first and the end point then starts from its parameters, so
    // that the end, which may lie on a seam or pole, is settled by a neighbour.
    if (project_one(p1, gco_data, surface_id, tol, 0, surf + 9, uv + 2) != 0) {
        report_point_failure("Error in defining normal of first point of list\n", p1);
        return -1;
    }
    const double q1 = dist2_3(p1, surf + 9);
    double n1[3];
    normal_of(surf + 9, n1);
    uv[0] = uv[2];
    uv[1] = uv[3];
    if (project_one(points, gco_data, surface_id, tol, 1, surf, uv) != 0) {
        report_point_failure("Error in defining normal of 1st point of list\n", points);
        return -1;
    }
    double q0 = dist2_3(points, surf);
    double n0[3];
    normal_of(surf, n0);
    // The two normals disagree, so the end's distance is replaced by a value that is certain to
    // count as a jump from q1, and the end is searched again below.
    if (dot3(n0, n1) < 0.0) q0 = penalised(q1);
    double reference;
    if (distance_jumps(q0, q1))
        reference = surface_normal_if_nearer(points, gco_data, surface_id, tol, &q0, surf, uv) == 0 ? q0 : q1;
    else
        reference = q0;
    // Marching resumes at point 2 with the normal of point 1. The domain test is off, so the last
    // argument is not read and domain merely fills the place.
    return march_rest(points, n, 2, gco_data, surface_id, tol, surf, uv, n1, reference, false, domain, domain);
}

// ---- the entry -----------------------------------------------------------------------------------------

int project_points_on_open_nurbs_patch(double *points, int n, Gco_data *gco_data, int surface_id, double tol,
                                       double *surf, double *uv)
{
    // Each refusal here returns -1, which project_points_to_surface_uv answers by marching from
    // the middle of the list instead. Closed and degenerate patches are refused because an end
    // foot there can have more than one parameter pair.
    if (n < 2 || record_type(gco_data, surface_id) != GCO_PSURFACE) return -1;
    Gco_psurface *ps = static_cast<Gco_psurface *>(gco_data[surface_id].entity);
    if (ps->type != 'n') return -1;
    int uc = 0, vc = 0, ud = 0, vd = 0;
    double domain[4] = {0.0, 0.0, 1.0, 1.0};
    check_psurface_closed_fixed_tol(ps, &uc, &vc, domain);
    if (uc == 1 || vc == 1) return -1;
    check_psurface_degenerate_fixed_tol(ps, &ud, &vd, domain);
    if (ud != 0 || vd != 0) return -1;

    // Points count as distinct when one coordinate differs by more than 100 tol; an end that
    // nearly repeats its neighbour is not used to start the march.
    auto differ = [&](const double *a, const double *b) {
        const double lim = 100.0 * tol;
        return std::fabs(a[0] - b[0]) > lim || std::fabs(a[1] - b[1]) > lim || std::fabs(a[2] - b[2]) > lim;
    };
    // The inversion context is held only for the single end projection.
    auto project_end = [&](const double *p, double *s, double *w) {
        if (install_psurface_inversion_context(ps) != 0) return -1;
        w[0] = w[1] = 0.0;
        const int r = project_point_to_psurface(p, ps, 10.0 * tol, 0, 0, 0, 0, 0, domain, s, w);
        // Released before the result is looked at, so a failed projection does not leave the
        // context installed.
        release_psurface_inversion_context();
        return r == 0 ? 0 : -1;
    };
    double nrm[3];
    // The end's foot fills record 0 and seeds record 1, and the march covers the remaining n - 1
    // points. If the end cannot be projected, the other end is tried; if the march itself fails,
    // its result is returned at once.
    if (differ(points, points + 3) && project_end(points, surf, uv) == 0) {
        normal_of(surf, nrm);
        uv[2] = uv[0];
        uv[3] = uv[1];
        return march_points_from_start_uv(points + 3, n - 1, gco_data, surface_id, tol, nrm, surf + 9, uv + 2);
    }
    const double *last = points + 3 * (n - 1);
    if (differ(last, last - 3)) {
        double s[9], w[2];
        if (project_end(last, s, w) != 0) return -1;
        // The list is turned round so that the same forward march can run from the last point.
        // Points are restored whatever the march returns, but surf and uv are turned back just on
        // success, so that record i again belongs to point i.
        reverse_blocks(points, n, 3);
        for (int c = 0; c < 9; ++c) surf[c] = s[c];
        uv[0] = uv[2] = w[0];
        uv[1] = uv[3] = w[1];
        normal_of(s, nrm);
        const int r = march_points_from_start_uv(points + 3, n - 1, gco_data, surface_id, tol, nrm, surf + 9,
                                                 uv + 2);
        reverse_blocks(points, n, 3);
        if (r != 0) return -1;
        reverse_blocks(surf, n, 9);
        reverse_blocks(uv, n, 2);
        return 0;
    }
    return -1;
}

int project_points_to_surface_uv(double *points, int n, Gco_data *gco_data, int surface_id, double tol,
                                 double *surf, double *uv)
{
    if (n < 1) return -1;
    if (project_points_on_open_nurbs_patch(points, n, gco_data, surface_id, tol, surf, uv) == 0) return 0;
    // Both halves are marched outwards from the middle. With n = 5, b is 2: points 2, 3, 4 go
    // forward, then 1 and 0 backward. With n = 1, b is 0 and the first march does everything.
    const int b = n / 2;
    if (march_points_onto_surface_uv(points + 3 * b, n - b, gco_data, surface_id, tol, surf + 9 * b,
                                     uv + 2 * b) != 0)
        return -1;
    if (b == 0) return 0;
    double domain[4] = {0.0, 0.0, 1.0, 1.0};
    get_surface_uv_range(gco_data, surface_id, domain);
    // Start of the first half: extrapolated backwards from the middle.
    double start[2] = {uv[2 * b], uv[2 * b + 1]};
    if (n - b >= 2) {
        const double *pb = points + 3 * b;
        const double s = dist2_3(pb, pb + 3), c = dist2_3(pb, pb - 3);
        // The backward step is measured against the forward one and limited to half of it: c = 1
        // with s = 4 gives 0.25, c = 3 gives 0.5. A tiny s also gives 0.5, avoiding a division by
        // almost nothing.
        const double ratio = (c > 0.5 * s || s < 1e-4) ? 0.5 : c / s;
        for (int k = 0; k < 2; ++k) {
            const double xb = uv[2 * b + k], xn = uv[2 * (b + 1) + k];
            const double lo = domain[k], hi = domain[k + 2];
            double x = std::fabs(xb - xn) < 0.25 * (hi - lo) ? xb + ratio * (xb - xn) : xb;
            // A middle foot inside the domain limits the start to the bound; one already outside
            // keeps the start from moving farther out than itself.
            if (x < lo) {
                if (!(xb < lo)) x = lo;
                else if (xb > x) x = xb;
            } else if (x > hi) {
                if (!(xb > hi)) x = hi;
                else if (xb < x) x = xb;
            }
            start[k] = x;
        }
    }
    double nrm[3];
    normal_of(surf + 9 * b, nrm);
    // Reversed, the first half begins with the point next to the middle, which is the one that the
    // start value and the middle's normal belong to.
    reverse_blocks(points, b, 3);
    uv[0] = start[0];
    uv[1] = start[1];
    const int r = march_points_from_start_uv(points, b, gco_data, surface_id, tol, nrm, surf, uv);
    // The caller's list comes back in its own order whatever the march did.
    reverse_blocks(points, b, 3);
    if (r != 0) return -1;
    reverse_blocks(surf, b, 9);
    reverse_blocks(uv, b, 2);
    return 0;
}
