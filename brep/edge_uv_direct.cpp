// uv curves made without fitting: the exact image of an edge on a plane,
// the straight iso line of an edge that starts or ends at a pole, and the
// test whether the conditioned uv samples of an edge form one straight line
// at constant u or v. Each answers 0 with the curve made or -1, and the
// generators then go on with their sampling road.
#include "brep/edge_uv.h"
#include "brep/edge_uv_internal.h"

#include "geometry/convert.h"
#include "geometry/curve_ops.h"
#include "geometry/curves.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "gco/vector.h"
#include "runtime/options.h"
#include "runtime/progress.h"

#include <cmath>
#include <utility>

using namespace edge_uv;

// ---- plane ---------------------------------------------------------------------------------------------

int pcurve_to_plane_uv(const Gco_plane *plane, Gco_pcurve *pcurve, double *end_points, Gco_pcurve **uv_curve)
{
    // Answers -1 on a null plane or curve, on a failed copy or trim, or when no control point is
    // left; *uv_curve and end_points are written only once the whole curve has been mapped.
    if (!plane || !pcurve) return -1;
    // The mapping overwrites control points in place, and the curve passed in may be the model's
    // own entity, so it works on a private copy.
    Gco_pcurve *c = copy_pcurve(&pcurve);
    if (!c) return -1;
    // Trimming comes before the mapping because the first and last control points are later taken
    // as the ends of the edge.
    if (trim_pcurve(&c) != 0 || c->npoints < 1 || !c->points) {
        free_pcurve(&c);
        return -1;
    }
    // Coordinates in the plane's frame. With org (1,0,0), uvec (1,0,0) and vvec (0,1,0), the point
    // (4,2,7) gives u = 3 and v = 2; its height of 7 above the plane is dropped.
    auto map = [&](const double *p, double *u, double *v) {
        const double d[3] = {p[0] - plane->org[0], p[1] - plane->org[1], p[2] - plane->org[2]};
        *u = dot3(d, plane->uvec);
        *v = dot3(d, plane->vvec);
    };
    // Only NURBS control points are stored relative to the origin; the other
    // kinds are absolute and keep a zero uv origin.
    double O[3] = {0.0, 0.0, 0.0};
    if (c->type == 'n')
        for (int k = 0; k < 3; ++k) O[k] = c->origin[k];
    // The uv image of the 3D origin becomes the origin of the uv curve. With the plane at zero and
    // axes x and y, an origin of (10,0,0) and a stored point (2,1,0) give u = 12, stored as 2
    // beside a uv origin of 10.
    double uo = 0.0, vo = 0.0;
    if (c->type == 'n') map(O, &uo, &vo);
    double first[2] = {0.0, 0.0}, last[2] = {0.0, 0.0};
    // The map is affine, so moving the control points moves the curve exactly. The stride is 4 and
    // the fourth value, the weight, stays as it is.
    for (int i = 0; i < c->npoints; ++i) {
        double *p = c->points + 4 * i;
        const double a[3] = {p[0] + O[0], p[1] + O[1], p[2] + O[2]};
        double u, v;
        map(a, &u, &v);
        // The ends are noted as absolute uv, before uo and vo are taken off, because the 3D end
        // points are rebuilt from them below.
        if (i == 0) first[0] = u, first[1] = v;
        last[0] = u;
        last[1] = v;
        p[0] = u - uo;
        p[1] = v - vo;
        p[2] = 0.0;
    }
    if (c->type == 'n') {
        c->origin[0] = uo;
        c->origin[1] = vo;
        c->origin[2] = 0.0;
    } else {
        c->origin[0] = c->origin[1] = c->origin[2] = 0.0;
    }
    // The segment data came along with the copy of the 3D curve and would no longer match the
    // points just rewritten.
    free_pcurve_segment_data(&c->segment_data);
    const double *ends[2] = {first, last};
    // The end points are rebuilt from uv, so they lie on the plane even where the edge itself is
    // slightly off it. Going back this way inverts the map only for perpendicular unit axes.
    for (int e = 0; e < 2; ++e)
        for (int k = 0; k < 3; ++k)
            end_points[3 * e + k] = plane->org[k] + ends[e][0] * plane->uvec[k] + ends[e][1] * plane->vvec[k];
    *uv_curve = c;
    return 0;
}

// Brings the edge curve to pcurve form, maps it with pcurve_to_plane_uv and turns the result to
// the wanted direction. Outputs are written last, so a failure leaves them untouched.
int make_plane_edge_uv_curve(Gco_data *gco_data, int plane_id, int curve_id, int direction, double *end_points,
                             Gco_pcurve **uv_curve)
{
    if (record_type(gco_data, plane_id) != GCO_PLANE) return -1;
    const int type = record_type(gco_data, curve_id);
    Gco_pcurve *made = nullptr;
    Gco_pcurve *pcurve = nullptr;
    switch (type) {
    // A conic or a string needs a converted temporary, held in made; a pcurve entity is used
    // directly and made stays null. A conversion that leaves made null ends at the null check
    // after the switch.
    case GCO_CONIC:
        if (conic_to_pcurve(static_cast<Gco_conic *>(gco_data[curve_id].entity), &made) != 0) made = nullptr;
        pcurve = made;
        break;
    case GCO_STRING:
        string_to_pcurve(static_cast<const Gco_string *>(gco_data[curve_id].entity), &made);
        pcurve = made;
        break;
    case GCO_PCURVE: pcurve = static_cast<Gco_pcurve *>(gco_data[curve_id].entity); break;
    default:
        print_progress_error("Error in creation of edge curve ");
        print_progress_error("- unsupported curve type %d\n", type);
        return -1;
    }
    if (!pcurve) return -1;
    double ends[6];
    Gco_pcurve *uv = nullptr;
    const int r = pcurve_to_plane_uv(static_cast<const Gco_plane *>(gco_data[plane_id].entity), pcurve, ends, &uv);
    // Only the converted temporary is released; when the edge was already a pcurve, the curve
    // still belongs to gco_data.
    if (made) free_pcurve(&made);
    if (r != 0) return -1;
    // A direction below 1 runs the edge backwards, and the end points have to change places
    // together with the curve.
    if (direction < 1) {
        reverse_pcurve(&uv);
        for (int k = 0; k < 3; ++k) std::swap(ends[k], ends[3 + k]);
    }
    for (int k = 0; k < 6; ++k) end_points[k] = ends[k];
    *uv_curve = uv;
    return 0;
}

// ---- pole lines -------------------------------------------------------------------------------------

int find_edge_param_range_at_poles(Gco_data *gco_data, int surface_id, int curve_id, int ucode, int vcode,
                                   double tol, int *count, double *range)
{
    *count = 0;
    // A second, looser distance limit of 0.1 scaled by the units: 0.1 for units of 1, about 0.0039
    // for 25.4. Units outside the accepted range fall back to tol.
    const double f = translator_options.units;
    const double t = (f > 1e-4 && f < 10000.0) ? 0.1 / f : tol;
    double s, e;
    if (!is_edge_curve_type(record_type(gco_data, curve_id)) || get_curve_extents(gco_data, curve_id, &s, &e) != 0)
        return -1;
    const double params[3] = {s, 0.5 * (s + e), e};
    double pts[9];
    if (eval_edge_curve_points(gco_data, curve_id, 3, params, pts) != 0) return -1;
    // Two chords through the middle point estimate the edge's length; a single chord would give
    // nearly zero for a closed edge.
    const double L = std::sqrt(dist2_3(pts, pts + 3)) + std::sqrt(dist2_3(pts + 3, pts + 6));
    double domain[4];
    get_surface_uv_range(gco_data, surface_id, domain);
    // The low and the high corner of the domain. Where a side of the domain collapses to a pole,
    // any point of that side, so also its corner, evaluates to the pole.
    const double corners_uv[4] = {domain[0], domain[1], domain[2], domain[3]};
    double corners[6];
    if (eval_surface_points(gco_data, surface_id, 2, corners_uv, corners) != 0) return -1;
    // Code 1 means a pole at the low end of the coordinate, 2 at the high end and 3 at both.
    const bool low = ucode == 1 || ucode == 3 || vcode == 1 || vcode == 3;
    const bool high = ucode == 2 || ucode == 3 || vcode == 2 || vcode == 3;
    for (int k = 0; k < 2; ++k) {
        if (!(k == 0 ? low : high)) continue;
        double foot[3], p, d;
        // A failed projection skips this pole only; the other one may still shorten the range.
        if (project_point_to_edge_curve(gco_data, curve_id, corners + 3 * k, tol, foot, &p, &d) != 0) continue;
        // The pole has to lie strictly inside the range and on the edge: within tol, or within the
        // looser t if the edge is long against t or against the distance itself.
        if (!(s < p && p < e) || !(d < tol || (d < t && (L > 10.0 * t || L > 100.0 * d)))) continue;
        // Only a pole within the outer sixth of the range cuts it. For s = 0 and e = 12, a pole at
        // 1 moves s to 1, one at 11 moves e to 11, and one at 5 changes nothing. The second pole
        // is judged against the range already cut.
        if (0.2 * (e - p) > p - s) {
            s = p;
            *count = 1;
        } else if (e - p < 0.2 * (p - s)) {
            e = p;
            *count = 1;
        }
    }
    // range is filled only when something was cut; with a count of 0 the caller keeps its own
    // extents.
    if (*count == 1) {
        range[0] = s;
        range[1] = e;
    }
    return 0;
}

// Finds which ends of the edge sit on a pole, derives from that an iso line in uv, then checks the
// line against the edge in 3D before making it. Any doubt answers -1.
int make_pole_edge_uv_line(Gco_data *gco_data, int surface_id, int curve_id, int ucode, int vcode, double tol,
                           int direction, double *end_points, Gco_pcurve **uv_curve)
{
    double s, e;
    if (!is_edge_curve_type(record_type(gco_data, curve_id)) || !is_surface_type(record_type(gco_data, surface_id)))
        return -1;
    if (get_curve_extents(gco_data, curve_id, &s, &e) != 0) return -1;
    const double mid = 0.5 * (s + e);
    int count = 0;
    double range[2];
    if (find_edge_param_range_at_poles(gco_data, surface_id, curve_id, ucode, vcode, tol, &count, range) != 0)
        return -1;
    if (count == 1) {
        s = range[0];
        e = range[1];
    }
    // Evaluated in the order start, end, middle, which become A, B and M.
    const double ends_t[3] = {s, e, mid};
    double AB[9];
    if (eval_edge_curve_points(gco_data, curve_id, 3, ends_t, AB) != 0) return -1;
    const double *A = AB, *B = AB + 3, *M = AB + 6;
    double domain[4];
    get_surface_uv_range(gco_data, surface_id, domain);
    double P[6];
    // The domain is read as two uv pairs, so P holds the low corner first and the high corner
    // after it.
    if (eval_surface_points(gco_data, surface_id, 2, domain, P) != 0) return -1;
    const double t2 = tol * tol;
    // p1 is the low pole and p2 the high one; a and b tell which end of the edge lies on it.
    const bool p1a = dist2_3(P, A) < t2, p1b = dist2_3(P, B) < t2;
    const bool p2a = dist2_3(P + 3, A) < t2, p2b = dist2_3(P + 3, B) < t2;
    if (!p1a && !p1b && !p2a && !p2b) return -1;

    // The line runs along coordinate x (u, or v when u has no pole) at a
    // constant y; uv of A, B and M are projected only when a rule needs them.
    const int x = (ucode >= 1 && ucode <= 3) ? 0 : 1;
    const int code = x == 0 ? ucode : vcode;
    const double lo = domain[x], hi = domain[x + 2];
    double uvA[2], uvB[2], uvM[2], frame[9];
    auto project = [&](const double *p, double *w) {
        return project_point_to_surface(p, gco_data, surface_id, 0.01 * tol, 0, 1, frame, w) == 0;
    };
    double from, to, y;
    // At a pole the constant coordinate is undefined, so y is taken from the end that is not on
    // the pole; here A is on the pole and B supplies it.
    auto line_to_b = [&](double start) {
        if (!project(B, uvB)) return false;
        from = start;
        to = uvB[x];
        y = uvB[1 - x];
        return true;
    };
    auto line_from_a = [&](double end) {
        if (!project(A, uvA)) return false;
        from = uvA[x];
        to = end;
        y = uvA[1 - x];
        return true;
    };
    // With both ends on poles neither gives a usable y, and the middle of the edge has to supply
    // it.
    auto across = [&](double a, double b) {
        if (!project(M, uvM)) return false;
        from = a;
        to = b;
        y = uvM[1 - x];
        return true;
    };
    bool ok;
    // With one pole exactly one end may touch it; an edge that starts and ends there is no single
    // iso line and is refused.
    if (code == 1) {
        if (p1a) ok = !p1b && line_to_b(lo);
        else ok = p1b && line_from_a(lo);
    } else if (code == 2) {
        if (p2a) ok = !p2b && line_to_b(hi);
        else ok = p2b && line_from_a(hi);
    } else if (code == 3) {
        if (p1a && p2b) {
            ok = across(lo, hi);
        } else if (p1a) {
            ok = !p1b && line_to_b(lo);
            // A touches both poles, so the two coincide in space and the middle decides. If B is
            // at 0.4 and M at 0.7, the edge comes down from the high side, so from becomes hi.
            if (ok && p2a) {
                if (!project(M, uvM)) return -1;
                if (uvM[x] > uvB[x]) from = hi;
            }
        } else if (p1b) {
            if (p2a) {
                ok = across(hi, lo);
            } else {
                ok = line_from_a(lo);
                // The same choice with the ends exchanged: here B lies on both poles and M is
                // compared with A.
                if (ok && p2b) {
                    if (!project(M, uvM)) return -1;
                    if (uvM[x] > uvA[x]) to = hi;
                }
            }
        } else if (p2a && p2b) {
            ok = false;
        } else if (p2a) {
            ok = line_to_b(hi);
        } else {
            ok = line_from_a(hi);
        }
    } else {
        ok = false;
    }
    if (!ok) return -1;

    // The line must follow the edge: eleven of its points, the end ones
    // pulled in a little, lie on the curve.
    const double h = (to - from) / 10.0;
    double prev_param = 0.0;
    bool decreasing = true;
    for (int i = 0; i <= 10; ++i) {
        double xi = from + i * h;
        if (i == 0) xi = from + 0.2 * h;
        if (i == 10) xi = to - 0.2 * h;
        double w[2];
        w[x] = xi;
        w[1 - x] = y;
        double sp[3], foot[3], param, dist;
        if (eval_surface_points(gco_data, surface_id, 1, w, sp) != 0) return -1;
        if (project_point_to_edge_curve(gco_data, curve_id, sp, -1.0, foot, &param, &dist) != 0 || dist > tol)
            return -1;
        // One step without a strictly falling parameter is enough to clear the flag.
        if (i > 0 && !(param < prev_param)) decreasing = false;
        prev_param = param;
    }
    // On a closed curve the position of the ends does not tell which way round the line goes. If
    // the curve parameter fell all along the line, its ends are swapped so that it runs with the
    // curve; direction is applied afterwards.
    if (decreasing) {
        int closed = 0;
        double crange[2];
        if (check_curve_closed(&gco_data[curve_id], &closed, crange) == 0 && closed == 1) std::swap(from, to);
    }
    double a[2], b[2];
    a[x] = from;
    a[1 - x] = y;
    b[x] = to;
    b[1 - x] = y;
    Gco_pcurve *line = nullptr;
    // Unlike most calls here, this one answers nonzero on success.
    if (!create_uv_line_pcurve(a[0], a[1], b[0], b[1], &line) || !line) return -1;
    const bool reversed = direction < 1;
    if (reversed) reverse_pcurve(&line);
    // The end points are points of the edge curve at the possibly shortened range, not surface
    // points, and they follow the reversal.
    for (int k = 0; k < 3; ++k) {
        end_points[k] = reversed ? B[k] : A[k];
        end_points[3 + k] = reversed ? A[k] : B[k];
    }
    *uv_curve = line;
    return 0;
}

// ---- straight uv lines --------------------------------------------------------------------------------

namespace {

// Two uv values closer than this count as the same coordinate; it is measured in uv, not in model
// units.
constexpr double AGREE = 1e-5;

bool agree(double a, double b) { return std::fabs(a - b) < AGREE; }

// The straight line a -> b into *uv_curve, which stays untouched on failure.
int store_line(const double *a, const double *b, Gco_pcurve **uv_curve)
{
    Gco_pcurve *line = nullptr;
    if (!create_uv_line_pcurve(a[0], a[1], b[0], b[1], &line)) return -1;
    *uv_curve = line;
    return 0;
}

// Samples at a constant coordinate c (0 u, 1 v) equal to sample 0's; the
// other coordinate kept. skip_last leaves the last sample out of the check.
int const_line(Gco_data *gco_data, int surface_id, int curve_id, const double *foot, const double *uv, int n,
               double tol, int c, bool skip_last, Gco_pcurve **uv_curve)
{
    const double x0 = uv[c];
    // The ends must agree to 1e-5, while samples between them may stray by 0.01, since the 3D test
    // below decides whether that matters.
    if (!agree(x0, uv[2 * (n - 1) + c])) return -1;
    for (int i = 0; i < n; ++i)
        if (std::fabs(uv[2 * i + c] - x0) > 0.01) return -1;
    const int last = skip_last ? n - 1 : n;
    // Sample 0 needs no test because x0 is its own coordinate.
    for (int i = 1; i < last; ++i) {
        double w[2] = {uv[2 * i], uv[2 * i + 1]}, sp[3];
        w[c] = x0;
        if (eval_surface_points(gco_data, surface_id, 1, w, sp) != 0) return -1;
        // Two chances: the moved point is near the sample's own foot point, or, having slid along
        // the edge, it still lies within tol of the edge curve.
        if (std::sqrt(dist2_3(foot + 3 * i, sp)) <= tol) continue;
        double cf[3], param, dist;
        if (project_point_to_edge_curve(gco_data, curve_id, sp, -1.0, cf, &param, &dist) != 0 || dist > tol)
            return -1;
    }
    double a[2] = {uv[0], uv[1]}, b[2] = {uv[2 * (n - 1)], uv[2 * (n - 1) + 1]};
    // Removes the last difference below 1e-5, so the line is exactly constant in c.
    b[c] = x0;
    return store_line(a, b, uv_curve);
}

}  // namespace

int try_const_v_uv_line(Gco_data *gco_data, int surface_id, int curve_id, const double *foot_points,
                        const double *uv, int n, double tol, Gco_pcurve **uv_curve)
{
    if (n < 2) return -1;
    int ucode = 0, vcode = 0;
    double domain[4] = {0.0, 0.0, 1.0, 1.0};
    get_surface_extents_fixed_tol(gco_data, surface_id, &ucode, &vcode, domain);
    // Near a u pole the last sample's surface point is the pole itself.
    const double ul = uv[2 * (n - 1)];
    // With a pole at the high end of u and a domain reaching 1, a last sample at u = 0.99995 is
    // skipped and one at 0.999 is checked.
    const bool skip = ((ucode == 1 || ucode == 3) && std::fabs(ul - domain[0]) < 1e-4) ||
                      ((ucode == 2 || ucode == 3) && std::fabs(ul - domain[2]) < 1e-4);
    return const_line(gco_data, surface_id, curve_id, foot_points, uv, n, tol, 1, skip, uv_curve);
}

int try_const_u_uv_line(Gco_data *gco_data, int surface_id, int curve_id, const double *foot_points,
                        const double *uv, int n, double tol, Gco_pcurve **uv_curve)
{
    if (n < 2) return -1;
    return const_line(gco_data, surface_id, curve_id, foot_points, uv, n, tol, 0, false, uv_curve);
}

// Moves one coordinate of the samples to value (u for coordinate 1, otherwise v) and accepts the
// line if the moved points stay within tol of the foot points. Unlike const_line, it never
// consults the edge curve.
int try_snapped_uv_line(Gco_data *gco_data, int surface_id, const double *foot_points, const double *uv, int n,
                        int coordinate, double value, double tol, Gco_pcurve **uv_curve, double *max_deviation)
{
    *max_deviation = 0.0;
    if (n < 2) return -1;
    const int c = coordinate == 1 ? 0 : 1;
    // Only interior samples are held to 0.1; an end sample may sit further away, as its coordinate
    // can jump near a pole.
    for (int i = 1; i < n - 1; ++i)
        if (std::fabs(uv[2 * i + c] - value) > 0.1) return -1;
    double prev[3];
    for (int i = 0; i < n; ++i) {
        double w[2] = {uv[2 * i], uv[2 * i + 1]}, sp[3];
        w[c] = value;
        if (eval_surface_points(gco_data, surface_id, 1, w, sp) != 0) return -1;
        if (i > 0) {
            const double *f = foot_points + 3 * i;
            double d = std::sqrt(dist2_3(f, sp));
            // A foot point may be off only because the moved point slid along the line, so the
            // distance to the line through the last two moved points counts instead. That needs a
            // previous point, so sample 0 is evaluated but not measured.
            if (d > tol) {
                double lf[3], t;
                project_point_to_line(prev, sp, f, 3, lf, &t, &d);
                if (d > tol) return -1;
            }
            if (d > *max_deviation) *max_deviation = d;
        }
        for (int k = 0; k < 3; ++k) prev[k] = sp[k];
    }
    double a[2] = {uv[0], uv[1]}, b[2] = {uv[2 * (n - 1)], uv[2 * (n - 1) + 1]};
    a[c] = value;
    b[c] = value;
    return store_line(a, b, uv_curve);
}

// For callers with no use for the deviation.
int try_snapped_uv_line_nomax(Gco_data *gco_data, int surface_id, const double *foot_points, const double *uv,
                              int n, int coordinate, double value, double tol, Gco_pcurve **uv_curve)
{
    double deviation;
    return try_snapped_uv_line(gco_data, surface_id, foot_points, uv, n, coordinate, value, tol, uv_curve,
                               &deviation);
}

// Tries constant u or v in order of likelihood: first where both ends agree, then where only two
// neighbouring samples at one end agree and the other end is snapped to their value.
int try_straight_uv_line(Gco_data *gco_data, int surface_id, int curve_id, const double *foot_points,
                         const double *uv, int n, double tol, Gco_pcurve **uv_curve)
{
    if (n < 2) return -1;
    const double u0 = uv[0], v0 = uv[1], u1 = uv[2], v1 = uv[3];
    const double un = uv[2 * (n - 1)], vn = uv[2 * (n - 1) + 1];
    const double um = uv[2 * (n - 2)], vm = uv[2 * (n - 2) + 1];
    if (agree(u0, un)) {
        bool v_failed = false;
        // Reached with u equal at both ends; if v differs even less, the edge is almost closed in
        // uv and constant v is tried first. When both tries fail there is nothing left to test.
        if (std::fabs(v0 - vn) < std::fabs(u0 - un)) {
            if (try_const_v_uv_line(gco_data, surface_id, curve_id, foot_points, uv, n, tol, uv_curve) == 0) return 0;
            v_failed = true;
        }
        if (try_const_u_uv_line(gco_data, surface_id, curve_id, foot_points, uv, n, tol, uv_curve) == 0) return 0;
        if (v_failed) return -1;
    } else {
        double value = 0.0;
        bool have = true;
        // For u samples 0, 0.5, 0.5, 0.5 the first pair differs, the last pair agrees, and value
        // becomes 0.5; the stray first sample is then snapped onto the line.
        if (agree(u0, u1)) value = u1;
        else if (agree(um, un)) value = um;
        else have = false;
        Gco_pcurve *line = nullptr;
        double dev = 0.0;
        if (have && try_snapped_uv_line(gco_data, surface_id, foot_points, uv, n, 1, value, tol, &line, &dev) == 0) {
            // The ends differ more in u than in v, so a constant v line may suit better. Both are
            // made, the one with the smaller deviation ends up in line, and the loser is freed.
            if (std::fabs(u0 - un) > std::fabs(v0 - vn)) {
                Gco_pcurve *other = nullptr;
                double dev2 = 0.0;
                if (try_snapped_uv_line(gco_data, surface_id, foot_points, uv, n, 2, v0, tol, &other, &dev2) == 0) {
                    if (dev2 < dev) std::swap(line, other);
                    free_pcurve(&other);
                }
            }
            *uv_curve = line;
            return 0;
        }
    }
    // Reached when no constant u line was made; the same two steps follow for v.
    if (agree(v0, vn)) return try_const_v_uv_line(gco_data, surface_id, curve_id, foot_points, uv, n, tol, uv_curve);
    double value;
    if (agree(v0, v1)) value = v1;
    else if (agree(vm, vn)) value = vm;
    else return -1;
    return try_snapped_uv_line_nomax(gco_data, surface_id, foot_points, uv, n, 2, value, tol, uv_curve);
}
