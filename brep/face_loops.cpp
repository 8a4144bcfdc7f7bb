// Loops on closed and degenerate surfaces: the uv line of a vertex loop at a
// pole, the uv line of a degenerate slot between its neighbours, the
// alignment of a face's uv curves across seams by whole periods, and the
// tests whether a loop wraps once around a closed surface. Lines along a
// collapsed boundary run counter-clockwise round the uv domain rectangle.
#include "brep/face_edge.h"
#include "brep/face_edge_internal.h"

#include "gco/freeform.h"
#include "geometry/curve_ops.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>

using namespace face_edge;

namespace {

bool near_point(const double *a, const double *b, double tol)
{
    return std::fabs(a[0] - b[0]) < tol && std::fabs(a[1] - b[1]) < tol && std::fabs(a[2] - b[2]) < tol;
}

double period(const double *domain, int c) { return domain[2 + c] - domain[c]; }

// Index of the previous and next slot of position p in a loop of n slots
// starting at first.
int prev_in_loop(int first, int n, int p) { return first + (p == 0 ? n - 1 : p - 1); }
int next_in_loop(int first, int n, int p) { return first + (p == n - 1 ? 0 : p + 1); }

}  // namespace

// ---- vertex loops -----------------------------------------------------------------------------------

int make_vertex_loop_uv_line(Gco_data *gco_data, int surface_id, int vertex_id, Gco_pcurve **uv_curve)
{
    Gco_vertex *vx = vertex_record(gco_data, vertex_id);
    if (!vx || !edge_uv::is_surface_type(edge_uv::record_type(gco_data, surface_id))) return -1;
    int ucode = 0, vcode = 0;
    double d[4] = {0.0, 0.0, 1.0, 1.0};
    get_surface_extents_fixed_tol(gco_data, surface_id, &ucode, &vcode, d);
    if (ucode == 0 && vcode == 0) {
        print_progress_error("Error in definition of vertex loop for non-degenerate surface\n");
        return -1;
    }
    if (ucode != 0 && vcode != 0) {
        print_progress_error("Error in definition of vertex loop for doubly--degenerate surface\n");
        return -1;
    }
    const double umin = d[0], vmin = d[1], umax = d[2], vmax = d[3];
    double line[4];
    bool found = false;
    const int code = ucode ? ucode : vcode;
    // Low and high boundary lines of the degenerate direction, counter-clockwise.
    const double low[4] = {ucode ? umin : umin, ucode ? vmax : vmin, ucode ? umin : umax, ucode ? vmin : vmin};
    const double high[4] = {ucode ? umax : umax, ucode ? vmin : vmax, ucode ? umax : umin, ucode ? vmax : vmax};
    if (code == 1 || code == 2) {
        const double *l = code == 1 ? low : high;
        double p[3];
        if (eval_surface_points(gco_data, surface_id, 1, l, p) != 0) {
            print_progress_error("Error in evaluation of surface point\n");
            return -1;
        }
        if (near_point(vx->org, p, 0.001)) {
            std::copy(l, l + 4, line);
            found = true;
        }
    } else {
        const double corners[4] = {umin, vmin, umax, vmax};
        double p[6];
        if (eval_surface_points(gco_data, surface_id, 2, corners, p) != 0) {
            print_progress_error("Error in evaluation of surface point\n");
            return -1;
        }
        if (near_point(vx->org, p, 0.001)) {
            std::copy(low, low + 4, line);
            found = true;
        } else if (near_point(vx->org, p + 3, 0.001)) {
            std::copy(high, high + 4, line);
            found = true;
        }
    }
    if (!found) {
        print_progress_error("Error in position of vertex on degenerate surface\n");
        return -1;
    }
    Gco_pcurve *c = nullptr;
    if (!create_uv_line_pcurve(line[0], line[1], line[2], line[3], &c)) return -1;
    *uv_curve = c;
    return 0;
}

// ---- degenerate edges ---------------------------------------------------------------------------------

int make_degenerate_edge_uv_line(Gco_data *gco_data, int face_id, int loop, int position, int slot)
{
    Gco_face *f = face_record(gco_data, face_id);
    if (!f || !f->nedges || loop < 0 || loop >= f->ndom) return -1;
    const int first = loop_first_slot(f, loop), n = f->nedges[loop];
    if (position < 0 || position >= n || slot != first + position) return -1;
    int prev = prev_in_loop(first, n, position), next = next_in_loop(first, n, position);
    const bool single = n == 1;
    if (single && loop == 0 && slot == 0 && f->ndom > 1 && f->nedges[1] > 0) {
        const int f1 = loop_first_slot(f, 1);
        prev = f1 + f->nedges[1] - 1;
        next = f1;
    }
    Gco_pcurve *pc = f->edgecurve[prev], *nc = f->edgecurve[next];
    double pe[6], ns[6];
    if (!pc || !nc || get_pcurve_end_points(pc, pe) != 0 || get_pcurve_end_points(nc, ns) != 0) return -1;
    double ue = pe[3], ve = pe[4];
    const double us = ns[0], vs = ns[1];

    const int sid = f->surfid;
    int ucode = 0, vcode = 0;
    double d[4] = {0.0, 0.0, 1.0, 1.0};
    get_surface_extents_fixed_tol(gco_data, sid, &ucode, &vcode, d);
    if ((ucode != 0) == (vcode != 0)) return -1;
    int uclosed = 0, vclosed = 0;
    double cd[4];
    if (check_surface_closed(gco_data, sid, &uclosed, &vclosed, cd) != 0) return -1;
    const double umin = d[0], vmin = d[1], umax = d[2], vmax = d[3];

    // Moves the arriving end by whole periods so that the run along the
    // boundary is counter-clockwise and shorter than about one period.
    auto order = [](double a) {
        if (a <= 0.0) return std::trunc(a - 1.0);
        if (a > 1.01) return std::trunc(a);
        return 0.0;
    };
    double line[4] = {0.0, 0.0, 0.0, 0.0};
    bool chosen = false;
    if (ucode != 0) {
        const double pv = period(d, 1);
        const bool adjust = vclosed == 1 && pv > 0.0;
        if (ucode == 1 || ucode == 3) {
            if (std::fabs(ue - umin) < 0.001 && std::fabs(us - umin) < 0.001) {
                if (adjust) ve -= order((ve - vs) / pv) * pv;
                line[0] = ue, line[1] = ve, line[2] = us, line[3] = vs;
                chosen = true;
            } else if (single) {
                line[0] = umin, line[1] = vmax, line[2] = umin, line[3] = vmin;
            }
        }
        if (!chosen && (ucode == 2 || ucode == 3)) {
            if (std::fabs(ue - umax) < 0.001 && std::fabs(us - umax) < 0.001) {
                if (adjust) ve += order((vs - ve) / pv) * pv;
                line[0] = ue, line[1] = ve, line[2] = us, line[3] = vs;
                chosen = true;
            } else if (single && ucode == 2) {
                line[0] = umax, line[1] = vmin, line[2] = umax, line[3] = vmax;
            }
        }
    } else {
        const double pu = period(d, 0);
        const bool adjust = uclosed == 1 && pu > 0.0;
        if (vcode == 1 || vcode == 3) {
            if (std::fabs(ve - vmin) < 0.001 && std::fabs(vs - vmin) < 0.001) {
                if (adjust) ue += order((us - ue) / pu) * pu;
                line[0] = ue, line[1] = ve, line[2] = us, line[3] = vs;
                chosen = true;
            } else if (single) {
                line[0] = umin, line[1] = vmin, line[2] = umax, line[3] = vmin;
            }
        }
        if (!chosen && (vcode == 2 || vcode == 3)) {
            if (std::fabs(ve - vmax) < 0.001 && std::fabs(vs - vmax) < 0.001) {
                if (adjust) ue -= order((ue - us) / pu) * pu;
                line[0] = ue, line[1] = ve, line[2] = us, line[3] = vs;
                chosen = true;
            } else if (single && vcode == 2) {
                line[0] = umax, line[1] = vmax, line[2] = umin, line[3] = vmax;
            }
        }
    }
    const bool defaulted = !chosen && single;
    if (!chosen && !single) return -1;
    if (defaulted && (ucode == 3 || vcode == 3)) {
        // Both boundaries collapse: the sense in which another loop wraps
        // tells which pole this loop runs along. The neighbours' curves
        // exist, so the face has curves and the question builds none: it
        // cannot run a driver that comes back to this slot.
        for (int other = 0; other < f->ndom; ++other) {
            if (other == loop) continue;
            const int w = get_loop_wrap_direction(gco_data, face_id, other);
            if (w == 0) continue;
            if (ucode == 3 && vclosed == 1 && w == -2) line[0] = umax, line[1] = vmin, line[2] = umax, line[3] = vmax;
            if (vcode == 3 && uclosed == 1 && w == 1) line[0] = umax, line[1] = vmax, line[2] = umin, line[3] = vmax;
            break;
        }
        f = face_record(gco_data, face_id);
    }
    if (std::fabs(line[2] - line[0]) + std::fabs(line[3] - line[1]) > 1e-7) {
        Gco_pcurve *c = nullptr;
        if (!create_uv_line_pcurve(line[0], line[1], line[2], line[3], &c)) return -1;
        release_uv_curve(&f->edgecurve[slot]);
        f->edgecurve[slot] = c;
        return 0;
    }
    remove_face_slot(f, loop, slot);
    return 0;
}

// ---- period alignment ----------------------------------------------------------------------------------

namespace {

// One closed direction c (0 u, 1 v) of a surface with its poles on the
// other direction's boundaries.
struct Closed_dir {
    int c;              // coordinate that is periodic
    double p;           // period, at least 1e-9
    double tol;         // whole-period tolerance
    int pole_code;      // degeneracy code of the other direction
    double low, high;   // the other direction's boundaries
    double cmin, cmax;  // the periodic direction's boundaries
    // Counter-clockwise sense along the low and high pole line, in c.
    int sense(int side) const { return (c == 0) == (side == 0) ? 1 : -1; }
};

Closed_dir closed_dir(int c, const double *d, int ucode, int vcode, double fraction)
{
    Closed_dir k;
    k.c = c;
    const double p = d[2 + c] - d[c];
    k.tol = p < 1e-4 ? 1e-5 : fraction * p;
    k.p = std::max(p, 1e-9);
    k.pole_code = c == 0 ? vcode : ucode;
    k.low = d[1 - c];
    k.high = d[3 - c];
    k.cmin = d[c];
    k.cmax = d[2 + c];
    return k;
}

bool has_pole(const Closed_dir &k, int side)
{
    return side == 0 ? (k.pole_code == 1 || k.pole_code == 3) : (k.pole_code == 2 || k.pole_code == 3);
}

// The pole case of the alignment: both ends at the pole line of side, both
// slots edge slots, the previous curve arriving at the pole and this one
// leaving it.
bool pole_case(const Closed_dir &k, int side, const Gco_face *f, int prev, int slot, const double *ref_end,
               const double *start)
{
    if (!has_pole(k, side)) return false;
    const int o = 1 - k.c;
    const double line = side == 0 ? k.low : k.high;
    if (std::fabs(start[o] - line) >= 0.01 || std::fabs(ref_end[o] - line) >= 0.01) return false;
    if (f->edgeptr[prev] <= 0 || f->edgeptr[slot] <= 0) return false;
    double lb[2], second[2];
    uv_control_point(f->edgecurve[prev], -2, lb);
    uv_control_point(f->edgecurve[slot], 1, second);
    if (side == 0) return ref_end[o] < lb[o] && start[o] < second[o];
    return ref_end[o] > lb[o] && start[o] > second[o];
}

// Whether this curve's second control point follows the previous curve's
// last-but-one one counter-clockwise along the pole line.
bool follows_ccw(const Closed_dir &k, int side, const Gco_face *f, int prev, int slot)
{
    double lb[2], second[2];
    uv_control_point(f->edgecurve[prev], -2, lb);
    uv_control_point(f->edgecurve[slot], 1, second);
    return k.sense(side) * (second[k.c] - lb[k.c]) > 0.0;
}

void shift(Gco_pcurve *c, int coordinate, double by) { c->origin[coordinate] += by; }

// Step of the alignment for one curve in one closed direction; returns 1
// when the pole case undid a shift.
int align_curve(const Closed_dir &k, Gco_face *f, int prev, int slot, bool first_of_loop, const double *ref_end)
{
    Gco_pcurve *c = f->edgecurve[slot];
    double start[2];
    uv_start(c, start);
    const double gap = ref_end[k.c] - start[k.c];
    const double ag = std::fabs(gap);
    const double m = ag > 1.5 * k.p ? std::trunc((0.1 * k.p + ag) / k.p) : 1.0;
    if (std::fabs(ag - m * k.p) < k.tol) {
        shift(c, k.c, gap);
        double moved[2];
        uv_start(c, moved);
        for (int side = 0; side < 2; ++side) {
            if (!pole_case(k, side, f, prev, slot, ref_end, moved)) continue;
            if (!follows_ccw(k, side, f, prev, slot)) {
                shift(c, k.c, -gap);
                return 1;
            }
            return 0;
        }
        // A loop that starts on the seam keeps its start.
        if (first_of_loop) {
            const double s0 = start[k.c], r = ref_end[k.c];
            const bool at_low = std::fabs(s0 - k.cmin) < k.tol && std::fabs(s0 - k.cmin) < std::fabs(r - k.cmin);
            const bool at_high = std::fabs(s0 - k.cmax) < k.tol && std::fabs(s0 - k.cmax) < std::fabs(r - k.cmax);
            if (at_low || at_high) shift(c, k.c, -gap);
        }
        return 0;
    }
    if (ag <= 0.001) return 0;
    for (int side = 0; side < 2; ++side) {
        if (!pole_case(k, side, f, prev, slot, ref_end, start)) continue;
        const int s = k.sense(side);
        double by;
        if (s * gap > 0.0) by = s * std::trunc(s * gap / k.p + 1.0) * k.p;
        else by = -s * std::trunc(-s * gap / k.p) * k.p;
        shift(c, k.c, by);
        return 0;
    }
    return 0;
}

}  // namespace

namespace {

// Rotates the slots of a loop left by n positions.
void rotate_loop(Gco_face *f, int first, int count, int n)
{
    std::rotate(f->edgeptr + first, f->edgeptr + first + n, f->edgeptr + first + count);
    std::rotate(f->direction + first, f->direction + first + n, f->direction + first + count);
    std::rotate(f->edgecurve + first, f->edgecurve + first + n, f->edgecurve + first + count);
}

// Moves loops that lie wholly outside the domain in direction c back by one
// period; stops at the first loop that reaches inside.
void recentre(Gco_face *f, const Closed_dir &k)
{
    const double h = 0.001 * k.p;
    for (int d = 0; d < f->ndom; ++d) {
        const int first = loop_first_slot(f, d), n = f->nedges[d];
        if (n < 1 || f->edgeptr[first] < 0) continue;
        int cls = 0;  // -1 below, +1 above
        bool inside = false;
        for (int s = first; s < first + n && !inside; ++s) {
            Gco_pcurve *c = f->edgecurve[s];
            if (!c) continue;
            double a[2], b[2];
            uv_start(c, a);
            uv_end(c, b);
            const double pts[3] = {a[k.c], b[k.c], 0.5 * (a[k.c] + b[k.c])};
            for (double x : pts)
                if (x > k.cmin + h && x < k.cmax - h) inside = true;
            if (inside) break;
            for (double x : pts) {
                if (x > k.cmax + h) { cls = 1; break; }
                if (x < k.cmin - h) { cls = -1; break; }
            }
        }
        if (inside) return;
        if (cls == 0) continue;
        for (int s = first; s < first + n; ++s)
            if (f->edgeptr[s] >= 0 && f->edgecurve[s]) shift(f->edgecurve[s], k.c, -cls * (k.cmax - k.cmin));
    }
}

}  // namespace

int align_face_uv_periods(Gco_face *face, Gco_data *gco_data)
{
    if (!face || !face->nedges || !face->edgeptr || !face->edgecurve) return 0;
    int ucode = 0, vcode = 0, uclosed = 0, vclosed = 0;
    double d[4] = {0.0, 0.0, 1.0, 1.0}, cd[4];
    get_surface_extents_fixed_tol(gco_data, face->surfid, &ucode, &vcode, d);
    if (!edge_uv::is_surface_type(edge_uv::record_type(gco_data, face->surfid)) ||
        check_surface_closed(gco_data, face->surfid, &uclosed, &vclosed, cd) != 0)
        return 0;
    if (uclosed != 1 && vclosed != 1) return 0;
    const Closed_dir ku = closed_dir(0, d, ucode, vcode, 0.1), kv = closed_dir(1, d, ucode, vcode, 0.1);

    for (int loop = 0; loop < face->ndom; ++loop) {
        const int first = loop_first_slot(face, loop), n = face->nedges[loop];
        if (n < 1 || face->edgeptr[first] < 0) continue;
        double ref[2];
        int last = -1;
        for (int s = first + n - 1; s >= first && last < 0; --s)
            if (face->edgecurve[s]) last = s;
        if (last < 0) continue;
        uv_end(face->edgecurve[last], ref);
        int undo_count = 0, undo_at = -1, prev = last;
        for (int p = 0; p < n; ++p) {
            const int s = first + p;
            if (!face->edgecurve[s]) continue;
            int undone = 0;
            if (uclosed == 1) undone += align_curve(ku, face, prev, s, p == 0, ref);
            if (vclosed == 1) undone += align_curve(kv, face, prev, s, p == 0, ref);
            if (undone) {
                ++undo_count;
                undo_at = p;
            }
            uv_end(face->edgecurve[s], ref);
            prev = s;
        }
        if (undo_count == 1 && undo_at > 0) rotate_loop(face, first, n, undo_at);
    }
    if (uclosed == 1) recentre(face, ku);
    if (vclosed == 1) recentre(face, kv);
    return 0;
}

// ---- loop wrap tests ----------------------------------------------------------------------------------------

int classify_loop_uv_wrap(Gco_face *face, int loop, int uclosed, int vclosed, int udegen, int vdegen,
                          const double *domain)
{
    if (uclosed != 1 && vclosed != 1) return 0;
    if (!face || !face->nedges || loop < 0 || loop >= face->ndom) return -1;
    const int first = loop_first_slot(face, loop), n = face->nedges[loop];
    if (n < 1) return -1;
    if (face->edgeptr[first] < 0) return udegen > 0 ? 2 : (vdegen > 0 ? 1 : 0);
    if (!face->edgecurve[first]) return -1;
    const Closed_dir ku = closed_dir(0, domain, udegen, vdegen, 0.2), kv = closed_dir(1, domain, udegen, vdegen, 0.2);
    int prev = first, last = first;
    for (int p = 1; p < n; ++p) {
        const int s = first + p;
        Gco_pcurve *c = face->edgecurve[s];
        if (!c) continue;
        for (const Closed_dir *k : {&ku, &kv}) {
            if ((k->c == 0 ? uclosed : vclosed) != 1) continue;
            double ref[2], start[2];
            uv_end(face->edgecurve[prev], ref);
            uv_start(c, start);
            const int o = 1 - k->c;
            bool handled = false;
            for (int side = 0; side < 2 && !handled; ++side) {
                if (!has_pole(*k, side)) continue;
                const double line = side == 0 ? k->low : k->high;
                if (std::fabs(start[o] - line) >= 0.01 || std::fabs(ref[o] - line) >= 0.01) continue;
                if (face->edgeptr[prev] <= 0 || face->edgeptr[s] <= 0) continue;
                handled = true;
                // The curve is moved one period on when the pole line is
                // walked against its counter-clockwise sense.
                const int sense = k->sense(side);
                double lb[2], second[2];
                uv_control_point(face->edgecurve[prev], -2, lb);
                uv_control_point(c, 1, second);
                const double diff = sense * (ref[k->c] - start[k->c]);
                if (diff > 0.0 || (diff == 0.0 && !(sense * (second[k->c] - lb[k->c]) > 0.0)))
                    shift(c, k->c, sense * k->p);
            }
            if (handled) continue;
            const double gap = ref[k->c] - start[k->c], ag = std::fabs(gap);
            const double m = ag > 1.5 * k->p ? std::trunc((0.1 * k->p + ag) / k->p) : 1.0;
            if (std::fabs(ag - m * k->p) < k->tol) shift(c, k->c, gap > 0.0 ? m * k->p : -m * k->p);
        }
        prev = s;
        last = s;
    }
    double a[2], b[2];
    uv_start(face->edgecurve[first], a);
    uv_end(face->edgecurve[last], b);
    if (uclosed == 1 && std::fabs(std::fabs(a[0] - b[0]) - ku.p) < ku.tol) return 1;
    if (vclosed == 1 && std::fabs(std::fabs(a[1] - b[1]) - kv.p) < kv.tol) return 2;
    return 0;
}

int get_loop_wrap_direction(Gco_data *gco_data, int face_id, int loop)
{
    Gco_face *f = face_record(gco_data, face_id);
    if (!f || !f->nedges || loop < 0 || loop >= f->ndom || total_slots(f) < 1) return 0;
    int ucode = 0, vcode = 0, uclosed = 0, vclosed = 0;
    double d[4] = {0.0, 0.0, 1.0, 1.0}, cd[4];
    if (!edge_uv::is_surface_type(edge_uv::record_type(gco_data, f->surfid)) ||
        check_surface_closed(gco_data, f->surfid, &uclosed, &vclosed, cd) != 0)
        return 0;
    if (uclosed != 1 && vclosed != 1) return 0;
    get_surface_extents_fixed_tol(gco_data, f->surfid, &ucode, &vcode, d);
    // Curves are built only for a face that has none in any slot. A
    // degenerate slot asks the other loops for their sense while the face's
    // own driver is still running, with its own slot (often slot 0) empty:
    // a build there would run that driver again and reach the same slot
    // without end, and would replace curves the face already had and then
    // free them.
    Uv_curves_for_a_look look(gco_data, face_id);
    if (look.made() && generate_face_edge_data_by_sampling(gco_data, face_id) != 0) return 0;
    f = face_record(gco_data, face_id);
    if (!f) return 0;
    int result = 0;
    const int r = classify_loop_uv_wrap(f, loop, uclosed, vclosed, ucode, vcode, d);
    if (r == -1) result = -1;
    else if (r == 1 || r == 2) {
        const int first = loop_first_slot(f, loop), n = f->nedges[loop];
        const int c = r - 1;
        double a[2], b[2];
        uv_start(f->edgecurve[first], a);
        int last = first + n - 1;
        while (last > first && !f->edgecurve[last]) --last;
        uv_end(f->edgecurve[last], b);
        result = a[c] > b[c] ? -r : r;
    }
    return result;
}
