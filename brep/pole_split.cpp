// Edges through a surface pole cut in two at the pole, with a new vertex
// there, in the face and in the neighbour that shares the edge; and the
// reusable operations the cut is made of, which other splits call with ids
// of their own: a curve entity split at a parameter, the uv-curve parameter
// nearest a 3D point, the other use of a slot's edge, a slot split with its
// uv curve (or a new slot without one) and the new edge and vertex.
#include "brep/face_edge.h"
#include "brep/face_edge_internal.h"
#include "brep/output_prep.h"

#include "gco/attributes.h"
#include "gco/freeform.h"
#include "gco/library.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace face_edge;
using edge_uv::model_tol;
using edge_uv::record_type;

// ---- curve and slot splits ---------------------------------------------------------------------------

int split_curve_entity_at_param(Gco_data *gco_data, int curve_id, int new_index, double t)
{
    // The new index must differ from the curve's own, and a failing kind-specific split is folded
    // into a plain -1, so callers only need to test for nonzero.
    if (new_index < 0 || new_index == curve_id) return -1;
    switch (record_type(gco_data, curve_id)) {
    case GCO_CONIC: return split_conic_entity(gco_data, curve_id, new_index, t) == 0 ? 0 : -1;
    case GCO_STRING: return split_string_entity(gco_data, curve_id, new_index, t) == 0 ? 0 : -1;
    case GCO_PCURVE: return split_pcurve_entity(gco_data, curve_id, new_index, t) == 0 ? 0 : -1;
    // A missing record or any other kind of curve ends here, before anything is changed.
    default: return -1;
    }
}

// Makes room after the slot and shares the old and the new edge id between the two slots. The slot
// is an absolute index over all loops, and the loop argument serves to check it and to open the
// gap. Uv curves are not touched by the assignments here, so a caller that has them must set both
// slots itself.
int insert_face_edge_slot(Gco_face *face, int loop, int slot, int new_edge)
{
    if (!face || !face->nedges || loop < 0 || loop >= face->ndom) return -1;
    const int first = loop_first_slot(face, loop);
    if (slot < first || slot >= first + face->nedges[loop]) return -1;
    if (open_face_slot_after(face, loop, slot) != 0) return -1;
    // Both pieces are run through in the same sense as the whole edge was.
    face->direction[slot + 1] = face->direction[slot];
    // The new edge holds the curve beyond the split, so it follows the slot
    // only when the slot runs along its edge: a reversed slot meets the
    // curve's second half first, and the new edge goes before it. The spike
    // repair's exchange of the two pieces relies on this placement.
    if (face->direction[slot] < 1) {
        // With edge 7 in a reversed slot and new edge 12, the loop reads 12, 7 afterwards; a
        // forward slot gives 7, 12. The old id has to be moved up before its place is overwritten.
        face->edgeptr[slot + 1] = face->edgeptr[slot];
        face->edgeptr[slot] = new_edge;
    } else {
        face->edgeptr[slot + 1] = new_edge;
    }
    return 0;
}

// Parts the slot's uv curve at s by trimming two copies, one to [lo, s] and one to [s, hi], and
// inserts the new slot between copying and storing. Returning -1 leaves the slot with its own
// curve. The edge and vertex records are not handled here; create_split_edge_and_vertex does that.
int split_face_edge_slot(Gco_data *gco_data, int face_id, int loop, int slot, double s, int new_edge)
{
    Gco_face *f = face_record(gco_data, face_id);
    if (!f || !f->nedges || loop < 0 || loop >= f->ndom) return -1;
    const int first = loop_first_slot(f, loop);
    if (slot < first || slot >= first + f->nedges[loop]) return -1;
    Gco_pcurve *second = nullptr;
    // A slot without a uv curve is legal: s is then unused and only the edge ids and directions
    // are split.
    if (f->edgecurve[slot]) {
        Gco_pcurve *kept = copy_pcurve(&f->edgecurve[slot]);
        second = copy_pcurve(&f->edgecurve[slot]);
        bool ok = kept && second;
        if (ok) {
            double lo, hi;
            // The full extents are read before either copy is cut, because both halves need an
            // outer end from them.
            get_pcurve_extents(kept, &lo, &hi);
            kept->trim = second->trim = 1;
            kept->extents[0] = lo, kept->extents[1] = s;
            second->extents[0] = s, second->extents[1] = hi;
            // Both trims must succeed before the face is touched, since a loop with only one valid
            // half could not be put back together.
            ok = trim_pcurve(&kept) == 0 && trim_pcurve(&second) == 0;
        }
        if (!ok) {
            print_progress_error("Error in evaluation of face edge split curve\n");
            release_uv_curve(&kept);
            release_uv_curve(&second);
            return -1;
        }
        // The slot keeps its own curve until the split can no longer fail.
        if (insert_face_edge_slot(f, loop, slot, new_edge) != 0) {
            release_uv_curve(&kept);
            release_uv_curve(&second);
            return -1;
        }
        release_uv_curve(&f->edgecurve[slot]);
        // The first part goes to the slot and the second to the one after it whatever the
        // direction, unlike the edge ids, which change places on a reversed slot. The array is
        // reached through f again, so this holds even if opening the slot moved it.
        f->edgecurve[slot] = kept;
        f->edgecurve[slot + 1] = second;
        return 0;
    }
    return insert_face_edge_slot(f, loop, slot, new_edge);
}

namespace {

// Copies of the header, relations and attributes of one record into an
// empty one, with its he_id; lists only when the source holds valid ones.
void copy_record_lists(Gco_data *gco_data, int from, int to)
{
    Gco_data &s = gco_data[from], &t = gco_data[to];
    if (s.header) t.header = copy_entity_header(&s.header);
    // Relations and attributes are copied only when their structure check returns 0; otherwise the
    // target's fields stay as they were.
    if (check_gco_structure(GCO_KIND_RELATIONS, &s.relations) == 0) t.relations = copy_relations(&s.relations);
    if (check_gco_structure(GCO_KIND_ATTRIBUTES, &s.attributes) == 0) t.attributes = copy_attributes(&s.attributes);
    t.he_id = s.he_id;
}

}  // namespace

// Shortens the old edge to end at the new vertex and lets the new edge run from there to the old
// end. For edge 10 from vertex 4 to 5, with new edge 20 and new vertex 21: edge 10 becomes 4 to
// 21, edge 20 is 21 to 5, and in the list of vertex 5 the id 10 gives way to 20. The curve of the
// old edge must already be split, with its second part at the id passed as curve.
void create_split_edge_and_vertex(Gco_data *gco_data, int edge, int curve, const double point[3], int new_edge,
                                  int new_vertex)
{
    Gco_edge *e = edge_record(gco_data, edge);
    if (!e || new_edge < 0 || new_vertex < 0 || new_edge == new_vertex) return;
    // Both ends are kept now, because the old edge's end is overwritten below while its former end
    // vertex still has to be updated.
    const int start = e->vertid[0], end = e->vertid[1];
    Gco_vertex *v0 = vertex_record(gco_data, start);
    // The new edge starts as a copy of the old one's faces and vertices, and its start is replaced
    // later. The face count is clamped to 0..2 to match the two face ids an edge holds.
    Gco_edge *e2 = create_edge(GCO_CREATE_EDGE, curve, std::min(std::max(e->nface, 0), 2), e->faceid, e->vertid);
    if (!e2) return;
    const int edges[2] = {edge, new_edge};
    // Edge and vertex are both created before any record is written, so a failure of either leaves
    // the data as it was. The function returns nothing, so the caller gets no sign of it.
    Gco_vertex *vx = create_vertex(GCO_CREATE_VERTEX, point, v0 ? v0->solid : 0, 2, edges);
    if (!vx) {
        free_edge(&e2);
        return;
    }
    e2->vertid[0] = new_vertex;
    gco_data[new_edge].entity = e2;
    copy_record_lists(gco_data, edge, new_edge);
    e->vertid[1] = new_vertex;
    gco_data[new_vertex].entity = vx;
    // The new vertex takes header, relations and attributes from the start vertex; without one it
    // gets a fresh header instead.
    if (v0) {
        copy_record_lists(gco_data, start, new_vertex);
        if (gco_data[new_vertex].header) gco_data[new_vertex].header->entity_type = GCO_VERTEX;
    } else {
        gco_data[new_vertex].header = create_entity_header(601, GCO_VERTEX);
    }
    Gco_vertex *v1 = vertex_record(gco_data, end);
    if (!v1) return;
    // The uses are counted before the list changes, because a closed edge may stand in its
    // vertex's list once or twice and the two cases need different updates.
    const int uses = static_cast<int>(std::count(v1->edgelist, v1->edgelist + std::max(v1->ncurves, 0), edge));
    // A closed edge listed once at its one vertex still starts there: the
    // new edge joins the list instead of taking the old one's place.
    if (end == start && uses < 2) {
        // For a closed edge 10 at vertex 4 listed as [10], the list becomes [10, 20]: edge 10
        // still starts there and edge 20 now ends there.
        add_vertex_edge_id(gco_data, end, new_edge);
        return;
    }
    // Only the first entry is exchanged, so a closed edge listed twice, [10, 10], becomes [20, 10]
    // and keeps its start entry.
    for (int i = 0; i < v1->ncurves; ++i)
        if (v1->edgelist[i] == edge) {
            v1->edgelist[i] = new_edge;
            break;
        }
}

// ---- the other use of an edge -------------------------------------------------------------------------

int find_edge_other_face_slot(Gco_data *gco_data, int face_id, int slot, int *other_face, int *other_slot,
                              int *other_loop)
{
    // Fails for a slot without an edge and for an edge not used by exactly two faces. A result of
    // 0 promises only the other face's id: the other slot stays -1 when that face has no record or
    // does not hold the edge, so callers must test it separately.
    Gco_face *f = face_record(gco_data, face_id);
    if (!f || slot < 0 || slot >= total_slots(f) || f->edgeptr[slot] <= 0) return -1;
    const int edge_id = f->edgeptr[slot];
    Gco_edge *e = edge_record(gco_data, edge_id);
    if (!e || e->nface != 2) return -1;
    // On a seam both face ids are this face, so the other face comes out as the face itself.
    const int other = e->faceid[0] == face_id ? e->faceid[1] : e->faceid[0];
    *other_face = other;
    *other_slot = -1;
    *other_loop = -1;
    Gco_face *g = face_record(gco_data, other);
    if (!g) return 0;
    // A seam edge lies twice in the same face, so the search must pass over the slot it started
    // from or it would return that one.
    const bool seam = e->faceid[0] == face_id && e->faceid[1] == face_id;
    for (int s = 0, n = total_slots(g); s < n; ++s) {
        if (g->edgeptr[s] != edge_id || (seam && s == slot)) continue;
        *other_slot = s;
        *other_loop = slot_loop(g, s, nullptr);
        break;
    }
    return 0;
}

// ---- uv parameter nearest a point ------------------------------------------------------------------------

namespace {

// Carries a uv parameter to the point in space on the surface. It only borrows its pointers, so it
// must not outlive the curve or a move of the record array.
struct Uv_probe {
    Gco_data *gco_data;
    int surface_id;
    Gco_pcurve *curve;
    // Surface point of the uv curve at s. 0, or -1 after its error line.
    int at(double s, double *p) const
    {
        double w[3];
        if (eval_pcurve_points(curve, 1, &s, 0, w) != 0) {
            print_progress_error("Error in evaluation of face edge curve points\n");
            return -1;
        }
        if (eval_surface_points(gco_data, surface_id, 1, w, p) != 0) {
            print_progress_error("Error in evaluation of surface points for face edge\n");
            return -1;
        }
        return 0;
    }
};

// Divided by the squared length of c - b this gives the fraction of that chord at which x
// projects, measured from a; the search below steps by it.
double dot_diff(const double *x, const double *a, const double *b, const double *c)
{
    // (x - a) . (c - b)
    return (x[0] - a[0]) * (c[0] - b[0]) + (x[1] - a[1]) * (c[1] - b[1]) + (x[2] - a[2]) * (c[2] - b[2]);
}

}  // namespace

// Samples the curve on the surface, brackets the nearest sample by three parameters and then moves
// the estimate by repeated projection onto chords of the bracket. A direct projection through the
// surface competes with the outcome at the end. The parameter is written only on success.
int find_uv_curve_param_near_point(Gco_data *gco_data, int surface_id, Gco_pcurve *uv_curve, const double *point,
                                   double *param)
{
    if (!uv_curve || !uv_curve->knots || uv_curve->npoints < 2 || uv_curve->degree < 1) return -1;
    // The knot vector has no extra end knots: a cubic with 4 points has 4 + 3 - 1 = 6, so index nk
    // - 1 is the last one.
    const int nk = uv_curve->npoints + uv_curve->degree - 1;
    int nb = 0;
    double *b = nullptr;
    if (get_knot_breakpoints(uv_curve->knots, nk, uv_curve->degree, &nb, &b) != 0 || nb < 2) {
        std::free(b);
        return -1;
    }
    // Copying the breakpoints and freeing the array at once lets the many later returns leave
    // without cleaning up.
    const std::vector<double> knots(b, b + nb);
    std::free(b);
    const double range = knots[nb - 1] - knots[0];
    std::vector<double> s{knots[0]};
    // An extra sample sits close to each end. For breakpoints 0 and 1 the samples are 0, 0.001,
    // 0.2008, 0.4006, 0.6004, 0.8002, 0.999 and 1. The extra one is left out when the step is no
    // more than a millionth of the range.
    const double first_step = knots[0] + 0.001 * (knots[1] - knots[0]);
    if (first_step - knots[0] > 1e-6 * range) s.push_back(first_step);
    for (int k = 1; k < nb; ++k) {
        // Each span is divided from the last sample taken, so the first span starts at the extra
        // sample and not at the knot.
        const double from = s.back();
        for (int i = 1; i <= 5; ++i) s.push_back(from + (knots[k] - from) * i / 5.0);
    }
    const double last_step = 0.001 * (knots[nb - 1] - knots[nb - 2]);
    if (last_step > 1e-6 * range) {
        // The last sample is moved back a little and the end itself is appended after it, which
        // keeps the samples ascending.
        s.back() -= last_step;
        s.push_back(knots[nb - 1]);
    }
    // The parameter resolution: the search stops when a step is shorter than h, and the distances
    // kept from the curve's ends are multiples of it.
    const double h = 1e-8 * (uv_curve->knots[nk - 1] - uv_curve->knots[0]);
    const int n = static_cast<int>(s.size());
    const Uv_probe probe{gco_data, surface_id, uv_curve};
    std::vector<double> pts(3 * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        if (probe.at(s[i], &pts[3 * i]) != 0) return -1;

    // Nearest sample; the end samples are pulled a little inwards.
    int best = 0;
    // Moving each end sample one hundredth towards its neighbour makes the ends of a closed curve
    // differ although they coincide in space, so the side on which the point lies can decide
    // between them.
    double best_d = 0.0;
    for (int i = 0; i < n; ++i) {
        double q[3];
        for (int c = 0; c < 3; ++c) {
            q[c] = pts[3 * i + c];
            if (i == 0) q[c] = 0.99 * pts[c] + 0.01 * pts[3 + c];
            if (i == n - 1) q[c] = 0.99 * pts[3 * i + c] + 0.01 * pts[3 * (i - 1) + c];
        }
        const double d = edge_uv::dist2_3(q, point);
        if (i == 0 || d < best_d) best = i, best_d = d;
    }
    enum { START, MIDDLE, END } mode = best == 0 ? START : best == n - 1 ? END : MIDDLE;
    // Two breakpoints already give at least six samples, so this and the index clamps below are
    // only guards.
    if (n < 3) mode = START;
    int i0 = mode == START ? 0 : mode == END ? n - 3 : best - 1;
    if (i0 < 0) i0 = 0;
    // From here a, m and bb are the ascending bracket, and Pa, Pm and Pb are always the surface
    // points at those parameters; each update must change both together.
    double a = s[i0], m = s[std::min(i0 + 1, n - 1)], bb = s[std::min(i0 + 2, n - 1)];
    double Pa[3], Pm[3], Pb[3];
    std::copy(&pts[3 * i0], &pts[3 * i0] + 3, Pa);
    std::copy(&pts[3 * std::min(i0 + 1, n - 1)], &pts[3 * std::min(i0 + 1, n - 1)] + 3, Pm);
    std::copy(&pts[3 * std::min(i0 + 2, n - 1)], &pts[3 * std::min(i0 + 2, n - 1)] + 3, Pb);
    double sigma = m, result = m;
    for (int step = 1; step <= 15; ++step) {
        double w, d, next;
        if (mode == START) {
            // At the start the point is projected onto the chord from a to m, and the fraction is
            // kept at 0.001 or more so that the step does not fall before a.
            w = dot_diff(point, Pa, Pa, Pm);
            d = edge_uv::dist2_3(Pm, Pa);
            if (w < 0.001 * d) w = 0.001 * d;
        } else if (mode == END) {
            // The mirror case at the end uses the chord from m to bb and keeps the fraction at
            // 0.999 or less.
            w = dot_diff(point, Pm, Pm, Pb);
            d = edge_uv::dist2_3(Pb, Pm);
            if (w > 0.999 * d) w = 0.999 * d;
        } else {
            // In the middle w is the signed distance from Pm along the outer chord, scaled by its
            // length, so a negative value steps back towards a.
            w = dot_diff(point, Pm, Pa, Pb);
            d = edge_uv::dist2_3(Pb, Pa);
        }
        // Here d is a squared length, so 1e-13 means points about 3e-7 apart. Such a chord gives
        // no usable direction for these values of w.
        if (d < 1e-13 && (w == 0.0 || w > 2.0 * d)) {
            print_progress_error("Error in processing of coincident face edge curve points\n");
            return -1;
        }
        // Written as a negation so that a NaN distance is refused as well, before the division by
        // d.
        if (!(d > 0.0)) {
            print_progress_error("Error in processing of coincident face edge curve points\n");
            return -1;
        }
        if (mode == START) {
            // With a = 0, m = 0.2 and w / d = 0.25 the next estimate is 0.05.
            next = a + w / d * (m - a);
            // Close to the start there are two outcomes. A bracket already shorter than 31 h
            // settles on the end exactly, and setting sigma too makes the convergence test below
            // pass at once. A longer one probes 15 h inside, so that the bracket can shrink
            // further.
            if (next - a < 10.0 * h) {
                if (m - a < 31.0 * h) next = sigma = a;
                else next = a + 15.0 * h;
            }
        } else if (mode == END) {
            next = m + w / d * (bb - m);
            if (bb - next < 10.0 * h) {
                if (bb - m < 31.0 * h) next = sigma = bb;
                else next = bb - 15.0 * h;
            }
        } else {
            // The step is limited to 99 percent of either half: with a = 0, m = 1 and bb = 3 the
            // estimate stays within 0.01 and 2.98, so no two bracket parameters fall together.
            next = m + w / d * (bb - a);
            next = std::min(next, m + 0.99 * (bb - m));
            next = std::max(next, m - 0.99 * (m - a));
        }
        // The fifteenth step ends the search even without convergence, and the mean of the last
        // two estimates is taken.
        if (std::fabs(next - sigma) < h || step == 15) {
            result = 0.5 * (next + sigma);
            break;
        }
        sigma = next;
        double Ps[3];
        if (probe.at(sigma, Ps) != 0) return -1;
        // The bracket closes in around the new estimate. With a = 0, m = 0.4 and bb = 1, an
        // estimate of 0.1 gives 0, 0.1, 0.4; one of 0.8 gives 0.4, 0.8, 1; and 0.5 replaces only
        // the middle. The old middle must be handed on before it is overwritten.
        if (sigma < 0.5 * (a + m)) {
            bb = m, m = sigma;
            std::copy(Pm, Pm + 3, Pb);
            std::copy(Ps, Ps + 3, Pm);
        } else if (sigma > 0.5 * (m + bb)) {
            a = m, m = sigma;
            std::copy(Pm, Pm + 3, Pa);
            std::copy(Ps, Ps + 3, Pm);
        } else {
            m = sigma;
            std::copy(Ps, Ps + 3, Pm);
        }
        result = sigma;
    }
    // A projection through the surface wins when it lands nearer.
    double frame[9], uv[2];
    // The point is taken to uv on the surface and from there to the nearest place on the uv curve.
    // A failure here is no error, as the search result then stands.
    if (project_point_to_surface(point, gco_data, surface_id, 1e-7, 0, 1, frame, uv) == 0) {
        const double q[3] = {uv[0], uv[1], 0.0};
        double foot[3], t, dist, P[3], Pmid[3];
        const double lo = uv_curve->knots[0], hi = uv_curve->knots[nk - 1];
        // The candidate must lie strictly inside the knot range and be nearer in space than the
        // bracket's middle, the last parameter the search evaluated.
        if (project_point_to_pcurve_fixed_tol(uv_curve, q, foot, &t, &dist) == 0 && t > lo && t < hi &&
            probe.at(t, P) == 0 && probe.at(m, Pmid) == 0 &&
            edge_uv::dist2_3(P, point) < edge_uv::dist2_3(Pmid, point))
            result = t;
    }
    *param = result;
    return 0;
}

// ---- the split at poles ---------------------------------------------------------------------------------

int check_pole_split_sides(Gco_data *gco_data, int face_id, int slot, double t, const double *range, int ucode,
                           int vcode, const double *domain)
{
    // Takes one point of the edge curve on each side of t and projects it to the surface. 0 means
    // that both lie in the domain and off the degenerate boundaries, so the curve really leaves
    // the pole on both sides.
    Gco_face *f = face_record(gco_data, face_id);
    if (!f || slot < 0 || slot >= total_slots(f)) return -1;
    Gco_edge *e = edge_record(gco_data, f->edgeptr[slot]);
    if (!e) return -1;
    const double t0 = range[0], t1 = range[1], w = t1 - t0;
    // The points lie a tenth of the range away from t, or halfway to an end that is nearer than a
    // fifth of it: on 0 .. 1, t = 0.5 gives 0.4 and 0.6, while t = 0.1 gives 0.05 and 0.2.
    const double params[2] = {t - t0 < 0.2 * w ? 0.5 * (t0 + t) : t - 0.1 * w,
                              t1 - t < 0.2 * w ? 0.5 * (t1 + t) : t + 0.1 * w};
    // t and the range are in the curve's extents (a string's as 0 .. 1).
    double pts[6];
    if (edge_uv::eval_edge_curve_points(gco_data, e->curvid, 2, params, pts) != 0) return -1;
    const double du = 1e-6 * (domain[2] - domain[0]), dv = 1e-6 * (domain[3] - domain[1]);
    for (int k = 0; k < 2; ++k) {
        double frame[9], uv[2];
        if (project_point_to_surface(pts + 3 * k, gco_data, f->surfid, model_tol(1e-4), 0, 1, frame, uv) != 0)
            return -1;
        const double u = uv[0], v = uv[1];
        if (u < domain[0] - du || u > domain[2] + du || v < domain[1] - dv || v > domain[3] + dv) return -1;
        // In both codes 1 marks the low boundary as degenerate, 2 the high one and 3 both.
        if (((ucode == 1 || ucode == 3) && std::fabs(u - domain[0]) < du) ||
            ((ucode == 2 || ucode == 3) && std::fabs(u - domain[2]) < du) ||
            ((vcode == 1 || vcode == 3) && std::fabs(v - domain[1]) < dv) ||
            ((vcode == 2 || vcode == 3) && std::fabs(v - domain[3]) < dv))
            return -1;
    }
    return 0;
}

namespace {

// Whether the slot's end vertex at the given side (0 start, 1 end in the
// loop's direction) lies at least tol from P.
bool vertex_away_from(Gco_data *gco_data, const Gco_face *f, int slot, int side, const double *P, double tol)
{
    const Gco_edge *e = edge_record(gco_data, f->edgeptr[slot]);
    if (!e) return false;
    const bool forward = f->direction[slot] >= 1;
    // A forward slot starts at the edge's first vertex, a reversed one at its second.
    const int v = e->vertid[(side == 0) == forward ? 0 : 1];
    const Gco_vertex *vx = vertex_record(gco_data, v);
    // A missing vertex counts as not away, which makes the caller refuse the split.
    return vx && std::sqrt(edge_uv::dist2_3(vx->org, P)) >= tol;
}

// The uv curve's parameter nearest X with its extents [s0, s1]: 1 when it
// falls within a millionth of the range of either end, 0 inside, -1 when
// it cannot be found.
int uv_param_at_point(Gco_data *gco_data, int surface_id, Gco_pcurve *uv, const double *X, double *s, double *s0,
                      double *s1)
{
    if (find_uv_curve_param_near_point(gco_data, surface_id, uv, X, s) != 0) return -1;
    get_pcurve_extents(uv, s0, s1);
    const double tiny = 1e-6 * (*s1 - *s0);
    return std::fabs(*s - *s0) <= tiny || std::fabs(*s1 - *s) <= tiny ? 1 : 0;
}

// Everything a split needs, worked out before any change: t on the edge curve, s and s_other on
// the two uv curves, X the foot of the pole on the curve. It holds values and indices but no
// pointers, so it stays valid when the record array moves.
struct Split_plan {
    double t = 0.0, s = 0.0, s_other = 0.0, X[3] = {0.0, 0.0, 0.0};
    int other_face = -1, other_slot = -1, other_loop = -1;
    bool has_other = false;
};

// SKIP leaves this edge whole and goes on with the next; FAIL ends the work on the face.
enum Verdict { SPLIT, SKIP, FAIL };

// Decides without changing the model. Once the early tests are passed, a reason against the split
// is only noted in refused and the remaining checks still run, so an edge already refused can
// still end in FAIL.
Verdict plan_split(Gco_data *gco_data, int face_id, int loop, int slot, const double *P, int ucode, int vcode,
                   const double *domain, Split_plan *plan)
{
    Gco_face *f = face_record(gco_data, face_id);
    Gco_edge *e = edge_record(gco_data, f->edgeptr[slot]);
    if (!e) return SKIP;
    const int curve = e->curvid;
    double L = 0.0;
    if (get_curve_length(gco_data, curve, &L) != 0) {
        print_progress_error("Error in evaluation of curve %d length for edge split\n", curve);
        return FAIL;
    }
    // t in the units of the curve's extents: a string's projection counts
    // legs while its extents are the section as 0 .. 1, so a pole past the
    // first leg would look beyond the end and the edge be passed over.
    double dist = 0.0;
    // The pole must lie close to the edge curve; the negated comparison also turns away a NaN
    // distance.
    if (edge_uv::project_point_to_edge_curve(gco_data, curve, P, -1.0, plan->X, &plan->t, &dist) != 0 ||
        !(dist < model_tol(0.05)))
        return SKIP;
    double t0, t1;
    if (get_curve_extents(gco_data, curve, &t0, &t1) != 0 || !(t1 > t0)) return SKIP;
    const double t = plan->t;
    // A pole at an end of the curve needs no split. This also keeps the two pieces of an earlier
    // split from being cut again, since they meet at the pole.
    if (!(t - t0 > 1e-4 && t1 - t > 1e-4)) return SKIP;
    // The same margin in length, taking length as proportional to the parameter: on extents 0 .. 2
    // with length 10, t = 0.5 leaves 2.5 and 7.5.
    if (!((t - t0) * L / (t1 - t0) > model_tol(0.001) && (t1 - t) * L / (t1 - t0) > model_tol(0.001))) return SKIP;
    const double range[2] = {t0, t1};
    bool refused = check_pole_split_sides(gco_data, face_id, slot, t, range, ucode, vcode, domain) != 0;

    if (Gco_pcurve *uv = f->edgecurve[slot]) {
        double s0, s1;
        const int at_end = uv_param_at_point(gco_data, f->surfid, uv, plan->X, &plan->s, &s0, &s1);
        if (at_end < 0) {
            print_progress_error("Error in normal processing for edge split\n");
            return FAIL;
        }
        if (at_end) {
            const double r = (t - t0) / (t1 - t0);
            if (r < 0.02 || r > 0.99) refused = true;
            else plan->s = s0 + r * (s1 - s0);
        }
    }
    if (find_edge_other_face_slot(gco_data, face_id, slot, &plan->other_face, &plan->other_slot,
                                  &plan->other_loop) == 0) {
        plan->has_other = true;
        Gco_face *g = face_record(gco_data, plan->other_face);
        if (g && plan->other_slot >= 0 && g->edgecurve[plan->other_slot]) {
            Gco_pcurve *uv = g->edgecurve[plan->other_slot];
            double s0, s1;
            const int at_end = uv_param_at_point(gco_data, g->surfid, uv, plan->X, &plan->s_other, &s0, &s1);
            if (at_end < 0) {
                print_progress_error("Error in normal processing for edge2 split\n");
                return FAIL;
            }
            // On the neighbour's uv curve a parameter at an end always refuses the split.
            if (at_end) refused = true;
        }
    } else if (e->nface == 2) {
        refused = true;
    }
    // The neighbouring slots wrap around within the loop: of 4 slots, position 0 has position 3
    // before it and position 1 after it.
    const int first = loop_first_slot(f, loop), n = f->nedges[loop], p = slot - first;
    const int before = first + (p == 0 ? n - 1 : p - 1), after = first + (p == n - 1 ? 0 : p + 1);
    const bool both_poles = ucode == 3 || vcode == 3;
    // A slot with edge id 0 has no edge of its own. Next to one the split is refused, unless both
    // ends of a direction are degenerate and the vertex on that side is away from P, so that the
    // slot next to it does not belong to this pole.
    if (f->edgeptr[before] == 0 && !(both_poles && vertex_away_from(gco_data, f, slot, 0, P, model_tol(0.05))))
        refused = true;
    if (f->edgeptr[after] == 0 && !(both_poles && vertex_away_from(gco_data, f, slot, 1, P, model_tol(0.05))))
        refused = true;
    return refused ? SKIP : SPLIT;
}

}  // namespace

// Tries each pole against each edge of the face and carries out the splits that plan_split allows.
// The count is the number of records in use and grows by 3 per split: the new edge at n, the
// second half of the curve at n + 1 and the new vertex at n + 2. After -1, splits finished earlier
// remain.
int split_face_edges_at_poles(int face_id, GCO_block_struct *block, int *count)
{
    if (!block || !count || *count < 0 || *count > block->nalloc) return -1;
    Gco_data *gco_data = block->gco_data;
    Gco_face *f = face_record(gco_data, face_id);
    if (!f || !f->nedges) return -1;
    const int surface = f->surfid;
    int ucode = 0, vcode = 0;
    double d[4] = {0.0, 0.0, 1.0, 1.0};
    get_surface_extents_fixed_tol(gco_data, surface, &ucode, &vcode, d);
    // A surface without a degenerate boundary has no poles, so there is nothing to do.
    if (ucode == 0 && vcode == 0) return 0;
    std::vector<double> refs;
    // The low corner serves for a low pole in either direction, since a degenerate boundary is one
    // point in space. With vcode 3 on a domain of 0 .. 6 by -1 .. 1 the references are (0, -1) and
    // (6, 1).
    if (ucode == 1 || ucode == 3 || vcode == 1 || vcode == 3) refs.insert(refs.end(), {d[0], d[1]});
    // The second pole: the high u boundary, or else any point of v = vmax.
    if (ucode == 2 || ucode == 3) refs.insert(refs.end(), {d[2], d[1]});
    else if (vcode == 2 || vcode == 3) refs.insert(refs.end(), {d[2], d[3]});
    const int nref = static_cast<int>(refs.size() / 2);
    std::vector<double> poles(3 * static_cast<size_t>(nref));
    if (eval_surface_points(gco_data, surface, nref, refs.data(), poles.data()) != 0) {
        print_progress_error("Error in evaluation of degenerate surface %d for edge split\n", surface);
        return -1;
    }
    for (int r = 0; r < nref; ++r) {
        const double *P = &poles[3 * r];
        for (int loop = 0; loop < f->ndom; ++loop) {
            // The edge count is read afresh on each pass because a split raises it; the new slot
            // is then visited too and passed over, its end being at the pole.
            for (int p = 0; p < f->nedges[loop]; ++p) {
                const int slot = loop_first_slot(f, loop) + p;
                if (f->edgeptr[slot] <= 0) continue;
                Split_plan plan;
                const Verdict v = plan_split(gco_data, face_id, loop, slot, P, ucode, vcode, d, &plan);
                if (v == FAIL) return -1;
                if (v == SKIP) continue;

                // Room for the three new records before anything is changed;
                // the array may move, so every pointer is taken afresh.
                const int n = *count;
                if (n + 3 > block->nalloc && grow_gco_data(block, n + 3 - block->nalloc) != 0) return -1;
                gco_data = block->gco_data;
                f = face_record(gco_data, face_id);
                // The three records must be empty, because the steps below store into them without
                // releasing what they hold.
                for (int k = n; k < n + 3; ++k) {
                    const Gco_data &rec = gco_data[k];
                    if (rec.header || rec.entity || rec.relations || rec.attributes) return -1;
                }
                const int edge = f->edgeptr[slot];
                // Ids are read again from the current array; the plan keeps none for the edge or
                // its curve.
                const int curve = static_cast<Gco_edge *>(gco_data[edge].entity)->curvid;
                if (split_curve_entity_at_param(gco_data, curve, n + 1, plan.t) != 0) {
                    print_progress_error("Error in splitting of sphere edge curve\n");
                    return -1;
                }
                if (split_face_edge_slot(gco_data, face_id, loop, slot, plan.s, n) != 0) {
                    print_progress_error("Error in edge split process\n");
                    return -1;
                }
                // The edge keeps its face count and face ids through this call, so the test for a
                // second use below still sees the original sharing.
                create_split_edge_and_vertex(gco_data, edge, n + 1, plan.X, n, n + 2);
                const Gco_edge *e = edge_record(gco_data, edge);
                if (e && e->nface == 2) {
                    if (!plan.has_other || plan.other_slot < 0) {
                        print_progress_error("Normal at split %f %f %f\n", plan.X[0], plan.X[1], plan.X[2]);
                        print_progress_error("Error in processing for sphere edge split - cannot match edge %d\n",
                                             edge);
                    } else {
                        int other = plan.other_slot;
                        // On a seam the first insertion has moved every later slot of this face up
                        // by one: with slot 2 split, the other use planned at 5 is now at 6.
                        if (plan.other_face == face_id && other > slot) ++other;
                        // The neighbour gets the same new edge id, so both faces go on sharing
                        // both pieces.
                        if (split_face_edge_slot(gco_data, plan.other_face, plan.other_loop, other, plan.s_other, n) !=
                            0) {
                            print_progress_error("Error in edge split process\n");
                            return -1;
                        }
                    }
                }
                *count = n + 3;
            }
        }
    }
    return 0;
}
