// The edges of a face cut where they cross an iso line of its surface: the
// filter that keeps a stretch along the line in one piece, the split of one
// edge slot at uv parameters (uv curve, edge, geometry curve, the other use
// of the edge, a new vertex per crossing) with the absorption of crossings
// at existing joints, the pull-back of uv pieces to their side, and the
// degenerate-piece tests of the partial-degeneracy repair. A failed split
// puts back everything it changed, so the caller can give up on the face
// and go on with the model as it was.
#include "brep/face_edge.h"
#include "brep/face_edge_internal.h"
#include "brep/face_split.h"
#include "brep/output_prep.h"

#include "gco/freeform.h"
#include "gco/vector.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/surface_eval.h"
#include "runtime/options.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace face_edge;
using edge_uv::record_type;


namespace {

// Index of the line's coordinate in a uv point and of the other one.
inline int line_coord(int direction) { return direction == 2 ? 1 : 0; }
inline int other_coord(int direction) { return direction == 2 ? 0 : 1; }

double distance3(const double *a, const double *b) { return std::sqrt(edge_uv::dist2_3(a, b)); }

// Surface point of the uv curve at raw parameter t. false on failure.
bool uv_surface_point(Gco_data *gco_data, int surface, Gco_pcurve *uv, double t, double *uvp, double *P)
{
    if (eval_pcurve_points(uv, 1, &t, 0, uvp) != 0) return false;
    return eval_surface_points(gco_data, surface, 1, uvp, P) == 0;
}

// First and last stored knot of a curve (its whole knot range).
double knot_range(const Gco_pcurve *c)
{
    if (!c->knots || c->npoints < 1 || c->degree < 1) return 0.0;
    return c->knots[c->npoints + c->degree - 2] - c->knots[0];
}

}  // namespace

// ---- crossings filter and pull-back ----------------------------------------------------------------

int filter_iso_split_params(GCO_block_struct *block, int face_id, int slot, int direction, double c, double tol,
                            int *count, double *params)
{
    if (!block || !count || *count <= 1) return 0;
    Gco_data *gco_data = block->gco_data;
    Gco_face *f = face_record(gco_data, face_id);
    if (!f || !params || slot < 0 || slot >= total_slots(f)) return -1;
    if (f->edgeptr[slot] <= 0) return 0;
    const Gco_edge *e = edge_record(gco_data, f->edgeptr[slot]);
    Gco_pcurve *uv = f->edgecurve[slot];
    if (!e || !uv) return -1;
    const int curve = e->curvid, surface = f->surfid;
    const int a = line_coord(direction), b = other_coord(direction);
    std::vector<double> p(params, params + *count);

    auto gap_at = [&](double t, double *gap) {
        double w[3], P[3], foot[3], s;
        return uv_surface_point(gco_data, surface, uv, t, w, P) &&
               project_point_to_curve(gco_data, curve, P, 1e-6, foot, &s, gap) == 0;
    };
    double prev_gap = 0.0;
    if (!gap_at(p[0], &prev_gap)) return -1;
    double ends[6];
    if (get_pcurve_end_points(uv, ends) != 0) return -1;
    const int side = ends[a] < c - tol ? -1 : ends[a] > c + tol ? 1 : 0;

    for (size_t i = 1; i < p.size();) {
        double gap = 0.0;
        if (!gap_at(p[i], &gap)) return -1;
        bool real = false;
        double quarter[3][3];
        for (int k = 1; k <= 3; ++k) {
            const double t = p[i - 1] + k * (p[i] - p[i - 1]) / 4.0;
            double *w = quarter[k - 1], A[3], B[3];
            if (!uv_surface_point(gco_data, surface, uv, t, w, A)) return -1;
            double on[3] = {w[0], w[1], 0.0};
            on[a] = c;
            if (eval_surface_points(gco_data, surface, 1, on, B) != 0) return -1;
            double foot[3], s, ek;
            if (project_point_to_curve(gco_data, curve, A, std::max(1e-6, 0.05 * (gap + prev_gap)), foot, &s, &ek) !=
                0)
                return -1;
            const double ab = distance3(A, B);
            if (ab > ek && ab > 1e-5 && std::fabs(w[a] - c) > tol) real = true;
        }
        bool keep = real;
        if (!real && side != 0) {
            // Along the line: the closing crossing stays when the curve runs
            // along it in the sense that leaves it on its own side.
            const int w = quarter[2][b] > quarter[0][b] ? 1 : -1;
            keep = direction == 2 ? w == -side : w == side;
        }
        if (keep) ++i;
        else p.erase(p.begin() + static_cast<long>(i));
        prev_gap = gap;
    }
    std::copy(p.begin(), p.end(), params);
    *count = static_cast<int>(p.size());
    return 0;
}

int clamp_split_curves_to_iso_line(GCO_block_struct *block, int face_id, int first_slot, int n, int direction,
                                   double c, double tol)
{
    if (!block) return 0;
    Gco_face *f = face_record(block->gco_data, face_id);
    if (!f) return 0;
    const int a = line_coord(direction), total = total_slots(f);
    for (int s = std::max(first_slot, 0); s <= first_slot + n && s < total; ++s) {
        Gco_pcurve *cv = f->edgecurve[s];
        if (!cv || !cv->points) continue;
        const double o = cv->origin[a];
        double low = 0.0, high = 0.0;
        for (int k = 0; k < cv->npoints; ++k) {
            low = std::min(low, o + cv->points[4 * k + a] - c);
            high = std::max(high, o + cv->points[4 * k + a] - c);
        }
        // A stray point is pulled back to 0.9 tol across the line, not onto
        // the piece's side: within tol it counts as on the line, as the
        // points left alone do, and the curve's shape changes least.
        bool changed = false;
        for (int k = 0; k < cv->npoints; ++k) {
            double &x = cv->points[4 * k + a];
            if (high < std::fabs(low) && o + x - c > tol) x = c + 0.9 * tol - o, changed = true;
            else if (high >= std::fabs(low) && c - x - o > tol) x = c - 0.9 * tol - o, changed = true;
        }
        if (changed) free_pcurve_segment_data(&cv->segment_data);
    }
    return 0;
}

// ---- degenerate uv pieces -------------------------------------------------------------------------------

int is_uv_curve_part_degenerate(GCO_block_struct *block, int surface_id, Gco_pcurve *uv_curve, double t0, double t1,
                                double tol)
{
    if (!block || !uv_curve) return -1;
    double t[5], w[15], P[15];
    for (int i = 0; i < 5; ++i) t[i] = t0 + i * (t1 - t0) / 4.0;
    if (eval_pcurve_points(uv_curve, 5, t, 0, w) != 0) return -1;
    double uv[10];   // the surface takes (u, v) pairs
    for (int i = 0; i < 5; ++i) uv[2 * i] = w[3 * i], uv[2 * i + 1] = w[3 * i + 1];
    if (eval_surface_points(block->gco_data, surface_id, 5, uv, P) != 0) return -1;
    for (int i = 4; i >= 1; --i)
        if (distance3(P + 3 * i, P) > tol) return 0;
    return 1;
}

int is_uv_curve_degenerate(GCO_block_struct *block, int surface_id, Gco_pcurve *uv_curve, double tol)
{
    double t0, t1;
    if (!uv_curve || get_pcurve_extents(uv_curve, &t0, &t1) != 0) return -1;
    return is_uv_curve_part_degenerate(block, surface_id, uv_curve, t0, t1, tol);
}

// ---- split parameter check ---------------------------------------------------------------------------------

int check_edge_split_param(GCO_block_struct *block, int face_id, int loop, int slot, double t, int curve_id, double s,
                           double gap, const double *uv)
{
    if (!block || !uv) return -1;
    Gco_data *gco_data = block->gco_data;
    Gco_face *f = face_record(gco_data, face_id);
    if (!f || !f->nedges || loop < 0 || loop >= f->ndom) return -1;
    const int first = loop_first_slot(f, loop), n = f->nedges[loop];
    if (slot < first || slot >= first + n) return -1;

    int result = 1, end = -1;   // end: the geometry curve end (0 start, 1 end) to settle in 3D
    double f0 = 0.0, f1 = 0.0;
    if (curve_id >= 0) {
        const int type = record_type(gco_data, curve_id);
        if (type == GCO_PCURVE) {
            auto *pc = static_cast<Gco_pcurve *>(gco_data[curve_id].entity);
            if (get_pcurve_extents(pc, &f0, &f1) != 0) return -1;
            const double ct = 1e-6 * knot_range(pc);
            // A projection onto the curve's end may land a rounding error
            // beyond it: within the end tolerance that is the end itself.
            if (s < f0 - ct || s > f1 + ct) return -1;
            if (std::fabs(s - f0) < ct || std::fabs(s - f1) < ct) result = 0;
            else if (std::fabs(s - f0) < 100.0 * ct) result = 2, end = 0;
            else if (std::fabs(s - f1) < 100.0 * ct) result = 2, end = 1;
        } else {
            if (get_curve_extents(gco_data, curve_id, &f0, &f1) != 0) return -1;
            if (s < std::min(f0, f1) || s > std::max(f0, f1)) return -1;
        }
    }
    Gco_pcurve *c = f->edgecurve[slot];
    const bool forward = f->direction[slot] >= 1;
    double a0 = 0.0, a1 = 0.0, ut = 0.0;
    if (c) {
        if (get_pcurve_extents(c, &a0, &a1) != 0) return -1;
        ut = 1e-6 * knot_range(c);
        // A split already at the geometry curve's end stays absorbed: the
        // near-end test below would only weigh it again and could cut off a
        // piece of no length.
        if (std::fabs(t - a0) < ut || std::fabs(t - a1) < ut) {
            result = 0;
        } else if (result != 0 && std::fabs(t - a0) < 100.0 * ut) {
            if (curve_id >= 0) result = 2, end = forward ? 0 : 1;
        } else if (result != 0 && std::fabs(t - a1) < 100.0 * ut) {
            if (curve_id >= 0) result = 2, end = forward ? 1 : 0;
        }
    }
    if (result == 2) {
        const double at[2] = {end == 0 ? f0 : f1, s};
        double pts[6];
        if (eval_curve_points(gco_data, curve_id, 2, at, 0, pts) != 0) return -1;
        result = distance3(pts, pts + 3) >= 2.2 * gap ? 1 : 0;
    }
    if (result != 0) return result;
    if (!c) return 0;

    // The uv end nearer the split in 3D: from the geometry curve end nearer
    // s and the slot's sense, or the nearer uv end without a curve.
    bool near_start;
    if (curve_id >= 0) {
        const bool curve_start = std::fabs(s - f0) <= std::fabs(s - f1);
        near_start = curve_start == forward;
    } else {
        near_start = std::fabs(t - a0) <= std::fabs(t - a1);
    }
    if (brep_state.degenerate_split_active == 1) {
        const double units = translator_options.units;
        const double dtol = units > 1e-4 ? 0.01 / units : 0.01;
        const int d = is_uv_curve_part_degenerate(block, f->surfid, c, near_start ? a0 : t, near_start ? t : a1, dtol);
        if (d == 1) return 1;
    }

    // Absorb: the slot's nearer joint moves onto the split point.
    near_start = std::fabs(t - a0) <= std::fabs(t - a1);
    const int p = slot - first;
    const int neighbour = first + (near_start ? (p + n - 1) % n : (p + 1) % n);
    // In a loop of one slot the neighbour is the slot itself. Its far end
    // follows the joint only when the two ends met there (no farther apart
    // than the joint moves): a closed loop stays closed, while an open one
    // (a pole line, a loop once around the period) keeps its far end rather
    // than being folded onto the joint.
    bool neighbour_follows = true;
    if (neighbour == slot) {
        double joint[2], far_end[2];
        uv_control_point(c, near_start ? 0 : -1, joint);
        uv_control_point(c, near_start ? -1 : 0, far_end);
        neighbour_follows = std::hypot(far_end[0] - joint[0], far_end[1] - joint[1]) <=
                            std::hypot(uv[0] - joint[0], uv[1] - joint[1]);
    }
    if (std::fabs(t - (near_start ? a0 : a1)) > ut) {
        c->trim = 1;
        c->extents[0] = near_start ? t : a0;
        c->extents[1] = near_start ? a1 : t;
        if (trim_pcurve_extent(&f->edgecurve[slot]) != 0) return -1;
        c = f->edgecurve[slot];
    }
    const double point[3] = {uv[0], uv[1], 0.0};
    if (set_uv_curve_end(c, near_start ? 0 : 1, point) != 0) return -1;
    Gco_pcurve *nc = neighbour_follows ? f->edgecurve[neighbour] : nullptr;
    if (nc) {
        const int join = near_start ? 1 : 0;   // the neighbour's end at the joint
        double b0, b1, foot[3], q, dist;
        if (get_pcurve_extents(nc, &b0, &b1) == 0) {
            const double range = knot_range(nc);
            const double jt = join ? b1 : b0, ot = join ? b0 : b1;
            if (project_point_to_pcurve(nc, point, 1e-8 * range, foot, &q, &dist) == 0 &&
                std::fabs(q - jt) > 1e-6 * range && std::fabs(q - jt) < 0.1 * std::fabs(q - ot)) {
                nc->trim = 1;
                nc->extents[0] = join ? b0 : q;
                nc->extents[1] = join ? q : b1;
                if (trim_pcurve_extent(&f->edgecurve[neighbour]) != 0) return -1;
                nc = f->edgecurve[neighbour];
            }
        }
        if (set_uv_curve_end(nc, join, point) != 0) return -1;
    }
    return 0;
}

// ---- rollback of an edge split ----------------------------------------------------------------------------

namespace {

// Copies of the entity data of the records a split changes, and the first
// id it may fill; restore() puts the model back as it was. Everything goes
// back, not only the two faces: by a failure the edge's geometry curve may
// already be cut, and faces put back alone would name an edge cut short.
class Split_rollback {
public:
    Split_rollback(GCO_block_struct *block, int first_new)
        : block_(block), first_new_(first_new), num_ents_(block->num_ents)
    {
    }
    ~Split_rollback()
    {
        for (auto &s : saved_) delete_gco_entity(&s.copy, 0);
    }
    Split_rollback(const Split_rollback &) = delete;
    Split_rollback &operator=(const Split_rollback &) = delete;

    // false when the copy cannot be made.
    bool save(int id)
    {
        if (id < 0 || id >= block_->num_ents) return true;
        for (const auto &s : saved_)
            if (s.id == id) return true;
        if (!block_->gco_data[id].entity) return true;
        saved_.push_back(Saved{id, Gco_data{GCO_ID_VACANT, GCO_ID_VACANT, nullptr, nullptr, nullptr, nullptr}});
        if (copy_gco_data_entity(block_->gco_data, id, &saved_.back().copy, 0) != 0 || !saved_.back().copy.entity) {
            delete_gco_entity(&saved_.back().copy, 0);
            saved_.pop_back();
            return false;
        }
        return true;
    }
    // Puts the saved data back and empties the records from the first new
    // id up to next.
    void restore(int next)
    {
        Gco_data *d = block_->gco_data;
        for (auto &s : saved_) {
            free_entity_data(d, s.id);
            d[s.id].entity = s.copy.entity;
            s.copy.entity = nullptr;
        }
        for (int id = first_new_; id < next; ++id) {
            delete_gco_entity(d, id);
            d[id].he_id = d[id].tg_id = GCO_ID_VACANT;
        }
        block_->num_ents = num_ents_;
    }

private:
    struct Saved {
        int id;
        Gco_data copy;
    };
    GCO_block_struct *block_;
    int first_new_, num_ents_;
    std::vector<Saved> saved_;
};

// Puts the uv point on the line: the other coordinate follows the curve's
// slope unless the curve runs nearly along the line.
void put_on_line(double *uv, const double *deriv, int direction, double value)
{
    const int a = line_coord(direction), b = other_coord(direction);
    const double d = deriv[a], e = deriv[b];
    if (100.0 * std::fabs(d) > std::fabs(e)) uv[b] += (value - uv[a]) * e / d;
    uv[a] = value;
}

// On a psurface a split point off the geometry curve slides along the iso
// line towards it when that brings it nearer.
void refine_split_point(Gco_data *gco_data, int surface, int curve, int direction, double *uv, double *P, double *s,
                        double *gap)
{
    double fr[9], N[3];
    if (eval_surface_derivs(gco_data, surface, 1, uv, fr) != 0) return;
    if (vec3_unit_cross(fr + 3, fr + 6, N, 1e-7) != 0) return;
    const double *T = direction == 1 ? fr + 6 : fr + 3;
    double foot[3], s0, g0;
    if (project_point_to_curve(gco_data, curve, P, 1e-9, foot, &s0, &g0) != 0) return;
    double D[3] = {foot[0] - P[0], foot[1] - P[1], foot[2] - P[2]};
    const double dn = edge_uv::dot3(N, D);
    for (int k = 0; k < 3; ++k) D[k] -= N[k] * dn;
    const double tt = edge_uv::dot3(T, T), dt = edge_uv::dot3(D, T);
    const double step = std::fabs(tt) < 1e-11 || std::fabs(tt) < 0.1 * std::fabs(dt) ? 0.0 : dt / tt;
    const double Q[3] = {P[0] + step * T[0], P[1] + step * T[1], P[2] + step * T[2]};
    double sq, gq;
    if (project_point_to_curve(gco_data, curve, Q, 1e-9, foot, &sq, &gq) == 0 && gq < *gap) {
        std::copy(Q, Q + 3, P);
        *s = sq;
        *gap = gq;
        uv[other_coord(direction)] += step;
    }
}

}  // namespace

// ---- edge split at uv parameters ---------------------------------------------------------------------------

int split_face_edge_at_params(GCO_block_struct *block, int face_id, int *next_id, int count, double *params, int loop,
                              int slot, int direction, double value)
{
    if (!block || !next_id || count < 0 || (count > 0 && !params)) return -1;
    Gco_face *f = face_record(block->gco_data, face_id);
    if (!f || !f->nedges || loop < 0 || loop >= f->ndom || *next_id < 0) return -1;
    const int first = loop_first_slot(f, loop);
    if (slot < first || slot >= first + f->nedges[loop]) return -1;
    if (count == 0) return 0;
    if (!f->edgecurve[slot]) {
        print_progress_error("Error in evaluation of edge curve split point\n");
        return -1;
    }
    const int edge0 = f->edgeptr[slot];
    if (edge0 > 0 && (!edge_record(block->gco_data, edge0) ||
                      !edge_uv::is_edge_curve_type(record_type(block->gco_data,
                                                               edge_record(block->gco_data, edge0)->curvid)))) {
        print_progress_error("Failure in splitting of face edge\n");
        return -1;
    }

    // Room for every record the splits can make, before anything changes.
    const int start_id = *next_id;
    const long long need = static_cast<long long>(start_id) + 3LL * count;
    if (need > INT32_MAX) return -1;
    if (need > block->nalloc && grow_gco_data(block, static_cast<int>(need - block->nalloc)) != 0) {
        print_progress_error("Failure in splitting of face edge\n");
        return -1;
    }
    Gco_data *gco_data = block->gco_data;
    for (int id = start_id; id < need; ++id)
        if (gco_data[id].header || gco_data[id].entity) {
            print_progress_error("Failure in splitting of face edge\n");
            return -1;
        }

    Split_rollback rollback(block, start_id);
    bool saved = rollback.save(face_id);
    if (edge0 > 0) {
        const Gco_edge *e = edge_record(gco_data, edge0);
        saved = saved && rollback.save(edge0) && rollback.save(e->curvid) && rollback.save(e->vertid[0]) &&
                rollback.save(e->vertid[1]);
        for (int k = 0; k < std::min(e->nface, 2); ++k) saved = saved && rollback.save(e->faceid[k]);
    }
    if (!saved) {
        print_progress_error("Failure in splitting of face edge\n");
        return -1;
    }
    int next = start_id;
    auto fail = [&](const char *message) {
        if (message) print_progress_error("%s", message);
        rollback.restore(next);
        return -1;
    };

    // Every split after the first works on a piece whose knots were re-based
    // to start at 0.
    std::vector<double> t_list(params, params + count);
    const double k0 = f->edgecurve[slot]->knots ? f->edgecurve[slot]->knots[0] : 0.0;
    if (std::fabs(k0) > 1e-6 && count > 1)
        for (int i = 0; i < count - 1; ++i) t_list[i] -= k0;

    for (int i = count - 1; i >= 0; --i) {
        gco_data = block->gco_data;
        f = face_record(gco_data, face_id);
        const double t = t_list[i];
        Gco_pcurve *uvc = f->edgecurve[slot];
        double ev[6];
        if (!uvc || eval_pcurve_derivs(uvc, 1, &t, 0, ev) != 0) return fail("Error in evaluation of edge curve split point\n");
        double uv[3] = {ev[0], ev[1], 0.0};
        put_on_line(uv, ev + 3, direction, value);

        const int edge = f->edgeptr[slot];
        Gco_edge *e = edge > 0 ? edge_record(gco_data, edge) : nullptr;
        if (edge > 0 && !e) return fail("Failure in splitting of face edge\n");
        const int curve = e ? e->curvid : -1;
        double P[3] = {0.0, 0.0, 0.0}, s = 0.0, gap = 0.0;
        if (e) {
            if (eval_surface_points(gco_data, f->surfid, 1, uv, P) != 0)
                return fail("Error in evaluation of edge curve surface point\n");
            double foot[3];
            if (project_point_to_curve(gco_data, curve, P, 1e-9, foot, &s, &gap) != 0)
                return fail("Error in evaluation of geometry curve split point\n");
            if (gap > 1e-9 && record_type(gco_data, f->surfid) == GCO_PSURFACE)
                refine_split_point(gco_data, f->surfid, curve, direction, uv, P, &s, &gap);
        }
        const int check = check_edge_split_param(block, face_id, loop, slot, t, curve, s, gap, uv);
        if (check < 0) return fail("Failure in edge split parameter check\n");
        if (check == 0) continue;

        // Degenerate-surface split: a crossing at the very end of the
        // geometry curve leaves the collapsed uv piece there without an edge.
        const bool forward = f->direction[slot] >= 1;
        int bare_piece = -1;   // 0: the slot's piece, 1: the new slot's piece
        if (e && brep_state.degenerate_split_active == 1) {
            double s0, s1;
            if (get_curve_extents(gco_data, curve, &s0, &s1) == 0) {
                const double ct = 1e-6 * (s1 - s0);
                if (s < s0 + ct || s > s1 - ct) {
                    const bool at_start = s < s0 + ct;
                    const int piece = at_start == forward ? 0 : 1;
                    double a0, a1;
                    get_pcurve_extents(f->edgecurve[slot], &a0, &a1);
                    const int d = is_uv_curve_part_degenerate(block, f->surfid, f->edgecurve[slot],
                                                              piece == 0 ? a0 : t, piece == 0 ? t : a1, 0.01);
                    // Without a verdict the crossing is left unsplit: a split
                    // of the uv curve alone would name an edge never made.
                    if (d < 0) continue;
                    if (d == 1) bare_piece = piece;
                }
            }
        }

        // The other use of the edge, found while the slot still holds it.
        int other_face = -1, other_slot = -1, other_loop = -1;
        if (e && bare_piece < 0 && e->nface == 2) {
            if (find_edge_other_face_slot(gco_data, face_id, slot, &other_face, &other_slot, &other_loop) != 0 ||
                other_slot < 0 || !face_record(gco_data, other_face))
                return fail("Failure in splitting of seam edge next edge\n");
        }

        const int n = next;
        if (split_face_edge_slot(gco_data, face_id, loop, slot, t, e ? n : edge) != 0)
            return fail("Failure in splitting of face edge\n");
        f = face_record(gco_data, face_id);
        if (set_uv_curve_end(f->edgecurve[slot], 1, uv) != 0 || set_uv_curve_end(f->edgecurve[slot + 1], 0, uv) != 0)
            return fail("Failure in splitting of face edge\n");
        if (!e) continue;
        if (bare_piece >= 0) {
            f->edgeptr[slot + bare_piece] = 0;
            f->edgeptr[slot + 1 - bare_piece] = edge;
            continue;
        }

        next = n + 3;
        if (split_curve_entity_at_param(gco_data, curve, n + 2, s) != 0)
            return fail("Failure in splitting of edge geometry curve\n");
        if (record_type(gco_data, curve) == GCO_PCURVE && record_type(gco_data, n + 2) == GCO_PCURVE) {
            auto *c1 = static_cast<Gco_pcurve *>(gco_data[curve].entity);
            auto *c2 = static_cast<Gco_pcurve *>(gco_data[n + 2].entity);
            c1->closed = c2->closed = 0;
            set_pcurve_end_point(c1, P, 1);
            set_pcurve_end_point(c2, P, 0);
        }
        if (other_slot >= 0) {
            if (other_face == face_id && other_slot > slot) ++other_slot;
            Gco_face *g = face_record(gco_data, other_face);
            double q = 0.0;
            if (g->edgecurve[other_slot] &&
                find_uv_curve_param_near_point(gco_data, g->surfid, g->edgecurve[other_slot], P, &q) != 0)
                return fail("Failure in splitting of seam edge next edge\n");
            if (split_face_edge_slot(gco_data, other_face, other_loop, other_slot, q, n) != 0)
                return fail("Failure in splitting of seam edge face\n");
            if (shift_split_curves_into_period(block, other_face, other_slot) != 0) return fail(nullptr);
        }
        create_split_edge_and_vertex(gco_data, edge, n + 2, P, n, n + 1);
        if (!gco_data[n].entity || !gco_data[n + 1].entity) return fail("Failure in splitting of face edge\n");
        block->num_ents = std::max(block->num_ents, next);
    }
    *next_id = next;
    block->num_ents = std::max(block->num_ents, next);
    return 0;
}
