// The seam face split of one face: whether its uv domain wraps around or
// crosses the seam of its closed surface, and the loop bookkeeping before
// and after the cut (outer loop first, loops of a single edge split in two,
// vertex loops made redundant by a pole line, loops brought back into the
// period). The cut of the edges and the sorting of the cut curves into new
// faces live in seam_edge_split.cpp and seam_face_assembly.cpp.
#include "brep/seam_split.h"
#include "brep/seam_split_internal.h"

#include "brep/analysis.h"
#include "brep/face_edge.h"
#include "brep/face_edge_internal.h"
#include "brep/face_geometry.h"
#include "brep/output_prep.h"
#include "gco/attributes.h"
#include "gco/freeform.h"
#include "gco/gco.h"
#include "gco/topology.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace face_edge;

// ---- shared helpers ----------------------------------------------------------------------------------------

namespace seam {

// k is 0 for u and 1 for v. Callers pass -1 as the index for the last control point.
double control_coord(const Gco_pcurve *c, int i, int k)
{
    double uv[2];
    uv_control_point(c, i, uv);
    return uv[k];
}

// Each control point takes four values, of which only the chosen coordinate changes. Adding the
// same amount to all points keeps the shape and the parameters of the curve; direction 2 is v, any
// other value u.
void move_uv_curve(Gco_pcurve *uv_curve, int direction, double delta)
{
    if (!uv_curve || !uv_curve->points || delta == 0.0) return;
    const int k = direction == 2 ? 1 : 0;
    for (int i = 0; i < uv_curve->npoints; ++i) uv_curve->points[4 * i + k] += delta;
    // The stored segment data describes the curve at its old place, so it is dropped after the
    // move.
    free_pcurve_segment_data(&uv_curve->segment_data);
}

// Adds the area terms of the curves and of the gaps between them, so a loop whose curves do not
// quite meet still has a sense. A negative sum means counter-clockwise. On false a curve was
// missing and the sum is not to be used.
bool loop_area_sum(Gco_face *face, int loop, double *sum)
{
    *sum = 0.0;
    const int first = loop_first_slot(face, loop), n = face->nedges[loop];
    if (n < 1 || !face->edgecurve[first + n - 1]) return false;
    double prev[2];
    uv_end(face->edgecurve[first + n - 1], prev);
    for (int s = first; s < first + n; ++s) {
        Gco_pcurve *c = face->edgecurve[s];
        if (!c) return false;
        double a[2], term = 0.0;
        uv_start(c, a);
        *sum += gap_area_term(prev, a);
        // A term that cannot be evaluated adds nothing: the control polygon
        // of every other curve still decides the sense.
        if (uv_curve_area_term(c, &term) == 0) *sum += term;
        uv_end(c, prev);
    }
    return true;
}

// The other loops keep their order: counts 1, 4, 2 with loop 1 moved become 4, 1, 2. Edges,
// directions and curves are stored per slot and must move together with the counts. An index of
// zero or out of range changes nothing and is still a success.
bool move_loop_to_front(Gco_face *face, int loop)
{
    if (loop <= 0 || loop >= face->ndom) return true;
    const int n = total_slots(face);
    // Everything is collected before anything is written back, because the first slot of a loop is
    // worked out from the counts that are about to change.
    std::vector<int> edges, dirs, counts;
    std::vector<Gco_pcurve *> curves;
    edges.reserve(n), dirs.reserve(n), curves.reserve(n), counts.reserve(face->ndom);
    auto take = [&](int l) {
        const int first = loop_first_slot(face, l);
        for (int s = first; s < first + face->nedges[l]; ++s) {
            edges.push_back(face->edgeptr[s]);
            dirs.push_back(face->direction[s]);
            curves.push_back(face->edgecurve[s]);
        }
        counts.push_back(face->nedges[l]);
    };
    take(loop);
    for (int l = 0; l < face->ndom; ++l)
        if (l != loop) take(l);
    std::copy(edges.begin(), edges.end(), face->edgeptr);
    std::copy(dirs.begin(), dirs.end(), face->direction);
    std::copy(curves.begin(), curves.end(), face->edgecurve);
    std::copy(counts.begin(), counts.end(), face->nedges);
    return true;
}

}  // namespace seam

namespace {

double coord(const double *uv, int direction) { return uv[direction == 2 ? 1 : 0]; }

// A negative entry in edgeptr marks a vertex loop, while real edges have positive ids. An empty
// loop is not a vertex loop.
bool is_vertex_loop_start(const Gco_face *f, int loop)
{
    return f->nedges[loop] >= 1 && f->edgeptr[loop_first_slot(f, loop)] < 0;
}

// Releases the curves slot by slot but keeps the array, so the face can be given curves again
// later.
void free_face_uv_curves(Gco_face *f)
{
    if (!f || !f->edgecurve) return;
    const int n = total_slots(f);
    for (int s = 0; s < n; ++s) release_uv_curve(&f->edgecurve[s]);
}

void reverse_face_record(Gco_data *gco_data, int face_id)
{
    Gco_face *f = face_record(gco_data, face_id);
    if (f) reverse_face(&f);
}

// First slot of the other face that holds the edge, skipping loop skip of
// that face; -1 with *loop -1 when none.
int find_edge_slot(const Gco_face *f, int edge, int skip, int *loop)
{
    *loop = -1;
    for (int l = 0, first = 0; l < f->ndom; first += f->nedges[l], ++l) {
        if (l == skip) continue;
        for (int s = first; s < first + f->nedges[l]; ++s)
            if (f->edgeptr[s] == edge) {
                *loop = l;
                return s;
            }
    }
    return -1;
}

// The uv curve's parameter at the middle of its range.
double uv_curve_middle(const Gco_pcurve *c)
{
    double lo = 0.0, hi = 1.0;
    if (get_pcurve_extents(c, &lo, &hi) != 0) return 0.5;
    return 0.5 * (lo + hi);
}

}  // namespace

// ---- loops of a single edge -----------------------------------------------------------------------------

void free_split_entity_slots(Gco_data *gco_data, int first)
{
    // The three ids are those one edge split takes: the second half of the curve, the new edge and
    // the new vertex. Clearing them lets the same ids be used again, since next_id only advances
    // after a complete split.
    if (!gco_data || first < 0) return;
    for (int id = first; id < first + 3; ++id) {
        Gco_data &r = gco_data[id];
        // The entity data goes first, while the header that belongs to it still exists.
        if (r.entity && r.header) free_entity_data(gco_data, id);
        r.entity = nullptr;
        free_entity_header(&r.header);
        free_attributes(&r.attributes);
        free_relations(&r.relations);
        r.header = nullptr;
        r.attributes = nullptr;
        r.relations = nullptr;
    }
}

// Cuts the edge of every loop that consists of one real edge into two, on this face and on the
// other face sharing the edge. Vertex loops, with their negative entry, and edges without a record
// are passed over. Each split takes three ids from next_id.
int split_single_edge_domains(Gco_data *gco_data, int face_id, int *next_id)
{
    Gco_face *f = face_record(gco_data, face_id);
    if (!f || !f->nedges) return -1;
    for (int l = 0; l < f->ndom; ++l) {
        // The record is fetched again in each round, since splitting a slot changes the face's
        // arrays.
        f = face_record(gco_data, face_id);
        const int slot = loop_first_slot(f, l);
        if (f->nedges[l] != 1 || f->edgeptr[slot] <= 0) continue;
        const int e = f->edgeptr[slot];
        Gco_edge *edge = edge_record(gco_data, e);
        if (!edge) continue;
        const int n = *next_id, c = edge->curvid;
        if (split_curve_at_middle(gco_data, c, n) != 0) {
            print_progress_error("Error in curve division for single edge domain");
            return -1;
        }
        // After the split, curve c is the first half and ends where the second begins, so its
        // value at parameter 1 is the split point.
        double one = 1.0, point[3];
        if (eval_curve_points(gco_data, c, 1, &one, 1, point) != 0) {
            print_progress_error("Error in evaluation of single edge curve \n");
            free_split_entity_slots(gco_data, n);
            return -1;
        }
        f = face_record(gco_data, face_id);
        // Used as it stands only when the slot has no uv curve. Otherwise the parameter is
        // searched for near the split point, so that the edge and its uv curve are cut at the same
        // place.
        double t = 0.5;
        if (Gco_pcurve *w = f->edgecurve[slot]) {
            if (find_uv_curve_param_near_point(gco_data, f->surfid, w, point, &t) != 0) {
                // The middle of the uv curve serves when it maps onto the split
                // point. The split is made at that middle of its extents, the
                // point just checked, not at a raw 0.5, which is the middle
                // only of a curve running over [0, 1].
                double mid = 0.5, uv[3], xyz[3];
                t = uv_curve_middle(w);
                const bool near = eval_pcurve_points(w, 1, &mid, 1, uv) == 0 &&
                                  eval_surface_points(gco_data, f->surfid, 1, uv, xyz) == 0 &&
                                  std::hypot(xyz[0] - point[0], xyz[1] - point[1], xyz[2] - point[2]) < 1e-5;
                if (!near) {
                    print_progress_error("Error in evaluation of single edge split point\n");
                    free_split_entity_slots(gco_data, n);
                    return -1;
                }
            }
        }
        if (split_face_edge_slot(gco_data, face_id, l, slot, t, n + 1) != 0) {
            print_progress_error("Failure in splitting of face single edge\n");
            free_split_entity_slots(gco_data, n);
            return -1;
        }
        edge = edge_record(gco_data, e);
        if (edge->nface == 2) {
            // When both sides of the edge are this same face, the other use is looked for outside
            // loop l, which has just been split. A second loop split here then has two edges and
            // is skipped when its turn comes.
            const int other_id = edge->faceid[0] == face_id ? edge->faceid[1] : edge->faceid[0];
            Gco_face *o = face_record(gco_data, other_id);
            int other_loop = -1;
            const int other_slot = o ? find_edge_slot(o, e, other_id == face_id ? l : -1, &other_loop) : -1;
            if (other_slot >= 0) {
                double t2 = 0.0;
                if (Gco_pcurve *w = o->edgecurve[other_slot]) {
                    if (find_uv_curve_param_near_point(gco_data, o->surfid, w, point, &t2) != 0) {
                        print_progress_error("Error in evaluation of single edge split point");
                        free_split_entity_slots(gco_data, n);
                        return -1;
                    }
                    const int last = w->npoints + w->degree - 2;
                    if (w->knots && last > 0) {
                        const double k0 = w->knots[0], k1 = w->knots[last];
                        // The search may return a parameter just outside the range of a closed
                        // curve, and one range length brings it back: over 0 to 1, a value of 1.2
                        // becomes 0.2 and -0.25 becomes 0.75.
                        if (t2 < k0) t2 += k1 - k0;
                        else if (t2 > k1) t2 -= k1 - k0;
                    }
                }
                // Both faces get the same new edge id, n + 1, so that they stay joined along both
                // halves.
                if (split_face_edge_slot(gco_data, other_id, other_loop, other_slot, t2, n + 1) != 0) {
                    print_progress_error("Failure in splitting of single edge face\n");
                    free_split_entity_slots(gco_data, n);
                    return -1;
                }
            }
        }
        // The new edge and vertex are made last, once every face using the edge has been split
        // without error.
        create_split_edge_and_vertex(gco_data, e, n, point, n + 1, n + 2);
        *next_id += 3;
    }
    return 0;
}

// The halves made by the split can lie beyond the period, so after a split all uv curves of the
// face are shifted back into it, in the closed directions only.
int split_single_edge_domains_in_period(Gco_data *gco_data, int face_id, int *next_id, int uclosed, int vclosed,
                                        const double *domain)
{
    Gco_face *f = face_record(gco_data, face_id);
    if (!f) return -1;
    const int before = total_slots(f);
    if (split_single_edge_domains(gco_data, face_id, next_id) != 0) return -1;
    f = face_record(gco_data, face_id);
    const int n = total_slots(f);
    // Each split adds a slot, so an unchanged count means that nothing was split and no curve
    // needs shifting.
    if (n == before) return 0;
    const double pu = domain[2] - domain[0], pv = domain[3] - domain[1];
    for (int s = 0; s < n; ++s) {
        if (!f->edgecurve[s]) continue;
        if (uclosed == 1) shift_uv_curve_into_period(f->edgecurve[s], domain[0], domain[2], 5e-6 * pu, 1);
        if (vclosed == 1) shift_uv_curve_into_period(f->edgecurve[s], domain[1], domain[3], 5e-6 * pv, 2);
    }
    return 0;
}

// Does nothing and returns 0 unless every slot has its uv curve. Callers take any other total than
// 0 as a failure.
int split_face_degenerate_sides(Gco_face *face_data, int du, int dv, Gco_data *gco_data, int *next_id)
{
    if (!face_data || !face_data->edgecurve) return 0;
    const int n = total_slots(face_data);
    for (int s = 0; s < n; ++s)
        if (!face_data->edgecurve[s]) return 0;
    int sum = 0;
    if (du) sum += process_degenerate_u_sides(du, face_data, gco_data, next_id);
    if (dv) sum += process_degenerate_v_sides(dv, face_data, gco_data, next_id);
    return sum;
}

// ---- loop tests ----------------------------------------------------------------------------------------------

int check_face_seam_crossing(Gco_face *f, int uclosed, int vclosed, int du, int dv, const double *dom,
                             int *crossing)
{
    *crossing = 1;
    // The face counts as crossing until its first loop proves to be plainly closed and
    // counter-clockwise, and the range tests further down can still overrule that. Along the way
    // the loop taken as the outer one is found and moved to the front.
    if (!f || !f->nedges) return 0;
    const double pu = dom[2] - dom[0], pv = dom[3] - dom[1];
    // The range starts inside out, low at the top of the domain and high at the bottom, so the
    // first point met sets it. It is built from curve ends only, not from the points between.
    double lo[2] = {dom[2], dom[3]}, hi[2] = {dom[0], dom[1]};
    auto meet = [&](const double *p) {
        for (int k = 0; k < 2; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
    };
    int chosen = -1;
    bool by_sum = false;
    for (int l = 0; l < f->ndom && chosen < 0; ++l) {
        const int first = loop_first_slot(f, l), n = f->nedges[l];
        if (n < 1) continue;
        // A vertex loop is taken as the outer loop at once, without an area, and leaves the face
        // marked as crossing.
        if (is_vertex_loop_start(f, l)) {
            chosen = l;
            break;
        }
        if (!f->edgecurve[first + n - 1]) continue;
        double prev[2], sum = 0.0;
        uv_end(f->edgecurve[first + n - 1], prev);
        bool missing = false;
        for (int s = first; s < first + n; ++s) {
            Gco_pcurve *c = f->edgecurve[s];
            if (!c) {
                missing = true;
                break;
            }
            double a[2], term = 0.0;
            uv_start(c, a);
            meet(a);
            meet(prev);
            // A jump of more than a tenth of the period between neighbouring curves shows a loop
            // that passes the seam. With period 1, an end at 0.98 followed by a start at 0.02
            // differs by 0.96.
            if ((uclosed == 1 && std::fabs(a[0] - prev[0]) > 0.1 * pu) ||
                (vclosed == 1 && std::fabs(a[1] - prev[1]) > 0.1 * pv)) {
                chosen = l;
                break;
            }
            sum += seam::gap_area_term(prev, a);
            if (uv_curve_area_term(c, &term) == 0) sum += term;
            uv_end(c, prev);
        }
        if (chosen < 0 && !missing && sum < 0.0) chosen = l, by_sum = true;
    }
    // Only the first loop, chosen by its area and without any jump, clears the mark.
    if (chosen == 0 && by_sum) *crossing = 0;
    if (chosen < 0 && uclosed > 0 && vclosed > 0) {
        for (int l = 0; l < f->ndom && chosen < 0; ++l)
            if (f->nedges[l] == 0) chosen = l;
        if (chosen < 0) {
            // Every loop is a hole of a face covering the whole closed
            // surface: an empty outer loop stands for the period box.
            int *grown = static_cast<int *>(std::realloc(f->nedges, sizeof(int) * (f->ndom + 1)));
            if (grown) {
                f->nedges = grown;
                // The counts move up from the last one down so that none is overwritten: 2, 3
                // becomes 0, 2, 3. The slot arrays need no change, since an empty loop has no
                // slots.
                for (int l = f->ndom; l > 0; --l) f->nedges[l] = f->nedges[l - 1];
                f->nedges[0] = 0;
                ++f->ndom;
                chosen = 0;
            }
        }
    }
    auto straddles = [](double low, double high, double line) { return low < line - 0.01 && high > line + 0.01; };
    // The pole flags are 1 for the low side, 2 for the high side and 3 for both. Reaching past
    // such a side counts as crossing.
    if (((du == 1 || du == 3) && lo[0] < dom[0]) || ((du == 2 || du == 3) && hi[0] > dom[2]) ||
        ((dv == 1 || dv == 3) && lo[1] < dom[1]) || ((dv == 2 || dv == 3) && hi[1] > dom[3]))
        *crossing = 1;
    // The last test catches a loop that spans the whole period exactly, from one seam line to the
    // other, and so passes neither of them.
    if (uclosed == 1 &&
        (straddles(lo[0], hi[0], dom[0]) || straddles(lo[0], hi[0], dom[2]) || hi[0] - lo[0] > 0.9999 * pu))
        *crossing = 1;
    if (vclosed == 1 &&
        (straddles(lo[1], hi[1], dom[1]) || straddles(lo[1], hi[1], dom[3]) || hi[1] - lo[1] > 0.9999 * pv))
        *crossing = 1;
    if (f->ndom > 1 && chosen > 0) seam::move_loop_to_front(f, chosen);
    return 0;
}

// Picks the loop with the most negative area sum, the largest counter-clockwise one: sums of -0.2,
// 0.1 and -0.8 choose loop 2. A vertex loop wins at once, and if no loop qualifies the order
// stays.
int move_outer_domain_first(Gco_face *f, int, int, const double *)
{
    if (!f || !f->nedges) return 0;
    int chosen = -1;
    double best = 0.0;
    for (int l = 0; l < f->ndom; ++l) {
        if (f->nedges[l] < 1) continue;
        if (is_vertex_loop_start(f, l)) {
            chosen = l;
            break;
        }
        double sum = 0.0;
        if (seam::loop_area_sum(f, l, &sum) && sum < 0.0 && sum < best) best = sum, chosen = l;
    }
    if (chosen > 0) seam::move_loop_to_front(f, chosen);
    return 0;
}

int remove_redundant_vertex_loops(Gco_face *f, const double *dom, int du, int dv, Gco_data *gco_data)
{
    if (!f || !f->nedges) return 0;
    // Another loop reaching the pole line at that position makes the vertex
    // loop a second boundary along the same line.
    auto reached = [f](int self, int k, double value) {
        for (int l = 0, first = 0; l < f->ndom; first += f->nedges[l], ++l) {
            if (l == self) continue;
            for (int s = first; s < first + f->nedges[l]; ++s) {
                // Vertex slots do not count as reaching the line, so two vertex loops on one pole
                // line do not remove each other.
                if (f->edgeptr[s] <= 0 || !f->edgecurve[s]) continue;
                double a[2], b[2];
                uv_start(f->edgecurve[s], a);
                uv_end(f->edgecurve[s], b);
                if (std::fabs(a[k] - value) < 0.001 || std::fabs(b[k] - value) < 0.001) return true;
            }
        }
        return false;
    };
    for (int l = 0; l < f->ndom;) {
        const int first = loop_first_slot(f, l);
        // Only a loop of a single vertex slot with a uv curve can be tested, because its place on
        // the pole line is read from that curve.
        if (f->nedges[l] != 1 || f->edgeptr[first] >= 0 || !f->edgecurve[first]) {
            ++l;
            continue;
        }
        double p[2];
        uv_start(f->edgecurve[first], p);
        bool remove = false;
        if (((du == 1 || du == 3) && std::fabs(p[0] - dom[0]) < 0.001) ||
            ((du == 2 || du == 3) && std::fabs(p[0] - dom[2]) < 0.001))
            remove = reached(l, 0, p[0]);
        // A loop at a corner of two pole lines that no curve reaches along u
        // may still be reached along v.
        if (!remove && (((dv == 1 || dv == 3) && std::fabs(p[1] - dom[1]) < 0.001) ||
                        ((dv == 2 || dv == 3) && std::fabs(p[1] - dom[3]) < 0.001)))
            remove = reached(l, 1, p[1]);
        if (!remove) {
            ++l;
            continue;
        }
        // l is not advanced, because the next loop moves down into the place of the removed one.
        if (remove_face_domain(l, &f, gco_data) != 0) return -1;
    }
    return 0;
}

// Chains the curves of each loop end to start again after the cut has put some of them on opposite
// seam lines. Loops with a missing uv curve are left alone, and u and v are handled one after the
// other.
int align_face_loops_to_period(Gco_face *f, int uclosed, int vclosed, const double *dom)
{
    if (!f || !f->nedges) return 0;
    for (int d = 1; d <= 2; ++d) {
        if ((d == 1 ? uclosed : vclosed) != 1) continue;
        const double low = d == 1 ? dom[0] : dom[1], high = d == 1 ? dom[2] : dom[3], period = high - low;
        for (int l = 0, first = 0; l < f->ndom; first += f->nedges[l], ++l) {
            const int n = f->nedges[l];
            if (n < 1) continue;
            bool missing = false;
            for (int s = first; s < first + n; ++s) missing = missing || !f->edgecurve[s];
            if (missing) continue;
            double uv[2];
            uv_end(f->edgecurve[first], uv);
            double prev = coord(uv, d), sum = 0.0;
            bool moved = false;
            for (int s = first + 1; s < first + n; ++s) {
                Gco_pcurve *c = f->edgecurve[s];
                uv_start(c, uv);
                const double start = coord(uv, d);
                if (std::fabs(std::fabs(start - prev) - period) < 0.001) {
                    // The curve is moved to start exactly where the one before it ends: with
                    // period 1, a start at 0.0 after an end at 1.0 moves by 1. Its end is read
                    // after the move, so the shift carries on along the loop.
                    seam::move_uv_curve(c, d, prev - start);
                    moved = true;
                }
                uv_end(c, uv);
                sum += 0.5 * (coord(uv, d) + prev);
                prev = coord(uv, d);
            }
            uv_start(f->edgecurve[first], uv);
            // If the last end is still a period away from the first start, the loop runs round the
            // surface and no shift can close it.
            if (std::fabs(std::fabs(coord(uv, d) - prev) - period) < 0.001) {
                print_progress_error("Error - disconnected face edges\n");
                return -1;
            }
            if (!moved) continue;
            const double mean = sum / n;
            const double by = mean < low ? period : mean > high ? -period : 0.0;
            // The whole loop moves by one period, which keeps its curves joined.
            if (by != 0.0)
                for (int s = first; s < first + n; ++s) seam::move_uv_curve(f->edgecurve[s], d, by);
        }
    }
    return 0;
}

// ---- the split of one face ----------------------------------------------------------------------------------

int split_seam_face(Gco_data *gco_data, int face_id, int *lowest_id, int *next_id, int *count,
                    std::vector<int> *new_faces)
{
    *count = 0;
    Gco_face *f = face_record(gco_data, face_id);
    if (!f || !f->nedges) return -1;
    const int surface = f->surfid;
    int uclosed = 0, vclosed = 0, du = 0, dv = 0;
    double dom[4] = {0.0, 0.0, 1.0, 1.0}, closed_dom[4];
    // A failed closure test is treated as a surface open in both directions, so nothing is cut at
    // a seam.
    if (check_surface_closed(gco_data, surface, &uclosed, &vclosed, closed_dom) != 0) uclosed = vclosed = 0;
    get_surface_extents_fixed_tol(gco_data, surface, &du, &dv, dom);

    // Clockwise faces are worked on counter-clockwise, so that every loop
    // test below reads one sense.
    double area = 0.0;
    const int r = compute_face_uv_area(gco_data, face_id, &area);
    // The sense is changed only for the work below. A return after this point has to turn the face
    // back, and at the end the new faces as well.
    const bool reversed = r == 0 && area > 0.0;
    if (reversed) reverse_face_record(gco_data, face_id);
    f = face_record(gco_data, face_id);
    int result = r;

    // Without a seam there is nothing to cut; what remains is to split pole sides and single edge
    // loops and to put the outer loop first.
    if (uclosed == 0 && vclosed == 0) {
        bool degenerate_ok = false;
        if (r == 0) {
            if (du || dv) degenerate_ok = split_face_degenerate_sides(f, du, dv, gco_data, next_id) == 0;
            if (split_single_edge_domains(gco_data, face_id, next_id) == -1) result = -1;
        }
        if (reversed) reverse_face_record(gco_data, face_id);
        if (result != 0 && !degenerate_ok) return result;
        f = face_record(gco_data, face_id);
        if (f->ndom > 1) {
            bool made = false;
            // Curves made here serve only the loop test and are freed again right after it. An
            // empty first slot is taken to mean that the face has no uv curves.
            if (total_slots(f) > 0 && !f->edgecurve[0]) {
                if (generate_face_edge_data_by_sampling(gco_data, face_id) != 0) return result;
                made = true;
                f = face_record(gco_data, face_id);
            }
            move_outer_domain_first(f, uclosed, vclosed, dom);
            if (made) free_face_uv_curves(f);
        }
        return result;
    }

    bool made = false;
    if (total_slots(f) > 0 && !f->edgecurve[0]) {
        if (generate_face_edge_data_by_sampling(gco_data, face_id) != 0) {
            print_progress_error("Error in creating 2D edges for face %d\n", face_id);
            if (reversed) reverse_face_record(gco_data, face_id);
            return -1;
        }
        made = true;
        f = face_record(gco_data, face_id);
    }
    // Stays 0 when the area could not be computed, so such a face leaves by the branch below with
    // the error code r and is not cut.
    int crossing = 0;
    if (r == 0) {
        align_face_uv_periods(f, gco_data);
        check_face_seam_crossing(f, uclosed, vclosed, du, dv, dom, &crossing);
    }
    if (!crossing) {
        const int split = split_single_edge_domains(gco_data, face_id, next_id);
        if (reversed) reverse_face_record(gco_data, face_id);
        return split == -1 ? -1 : r;
    }
    // A failure is reported but does not stop the split.
    if (remove_redundant_vertex_loops(f, dom, du, dv, gco_data) != 0)
        print_progress_error("Error in processing for vertex loops face %d\n", face_id);

    bool cut = r == 0 && (uclosed == 1 || vclosed == 1);
    // Pole sides are split before the seam cut. If that fails, the code becomes the result and the
    // cut is given up, though single edge loops are still split.
    if (r == 0 && (du || dv)) {
        const int degenerate = split_face_degenerate_sides(face_record(gco_data, face_id), du, dv, gco_data, next_id);
        if (degenerate != 0) result = degenerate, cut = false;
    }
    if (!cut) {
        if (split_single_edge_domains(gco_data, face_id, next_id) == -1) result = -1;
    } else {
        // The order matters: edges are cut at the u lines, then at the v lines, then single edge
        // loops are split, and only then are the pieces sorted into faces. Sorting needs curves
        // that end on the seam lines, so any earlier failure skips it.
        if (uclosed == 1 && split_face_edges_at_seam_lines(gco_data, face_id, next_id, 1, dom) == -1) result = -1;
        if (vclosed == 1 && split_face_edges_at_seam_lines(gco_data, face_id, next_id, 2, dom) == -1) result = -1;
        if (split_single_edge_domains_in_period(gco_data, face_id, next_id, uclosed, vclosed, dom) == -1) result = -1;
        if (result == 0) {
            int a = assemble_split_seam_faces(gco_data, face_id, lowest_id, next_id, uclosed, vclosed, dom, count,
                                              new_faces);
            if (a == 0) a = align_face_loops_to_period(face_record(gco_data, face_id), uclosed, vclosed, dom);
            if (a == -1) result = -1;
        }
    }
    if (made) free_face_uv_curves(face_record(gco_data, face_id));
    if (reversed) {
        reverse_face_record(gco_data, face_id);
        const size_t n = new_faces->size();
        // new_faces may already hold faces from earlier calls, so only the last count entries are
        // turned back: with 7 entries and a count of 2, those at 5 and 6.
        for (size_t i = n - static_cast<size_t>(std::min<size_t>(n, static_cast<size_t>(std::max(0, *count))));
             i < n; ++i)
            reverse_face_record(gco_data, (*new_faces)[i]);
    }
    return result;
}
