// Face shape checks: the width of sliver faces near their sharpest corner
// and the width of spikes where two edges of a face run along each other.
#include "brep/analysis.h"
#include "brep/face_edge.h"
#include "brep/face_edge_internal.h"
#include "brep/output_prep.h"
#include "brep/solid_checks.h"

#include "gco/attributes.h"
#include "gco/freeform.h"
#include "gco/gco.h"
#include "gco/topology.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/curves.h"
#include "geometry/surface_query.h"
#include "runtime/utils.h"
#include "platform/math_constants.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using edge_uv::record_type;
using face_edge::edge_range;
using face_edge::edge_record;
using face_edge::face_record;
using face_edge::vertex_record;

// Sample counts stay below this whatever the range, so that a huge or
// non-finite range fails instead of allocating without bound.
constexpr double MAX_SHAPE_SAMPLES = 10000.0;

bool usable_face(const Gco_face *face)
{
    return face && face->ndom >= 1 && face->nedges && face->edgeptr && face->direction;
}

// Samples of the slot's edge in loop order, kept off its ends by a
// thousandth of its range; conic counts from the angle range by the
// caller's rule. False when the range or the points cannot be had.
bool sample_slot_edge(Gco_data *gco_data, int edge_id, int direction, bool sliver, std::vector<double> &points)
{
    // The curve range is turned round for a slot that runs against its edge. The span is then
    // negative, and delta with it, so the same formula below walks backwards.
    const Gco_edge *edge = edge_record(gco_data, edge_id);
    double r[2];
    if (!edge || get_edge_param_range(gco_data, edge_id, r) != 0) return false;
    if (direction < 1) std::swap(r[0], r[1]);
    const double span = r[1] - r[0];
    if (!std::isfinite(span)) return false;
    double m = 10.0;
    switch (record_type(gco_data, edge->curvid)) {
    // A half circle gets about 20 samples in the sliver check (5 + 15.7) and about 33 in the other
    // (31.4 + 2), so the density follows the angle and not the size.
    case GCO_CONIC: m = sliver ? 5.0 + 5.0 * std::fabs(span) : std::max(5.0, 10.0 * std::fabs(span) + 2.0); break;
    case GCO_STRING: m = 5.0; break;
    case GCO_PCURVE:
        m = std::min(static_cast<const Gco_pcurve *>(gco_data[edge->curvid].entity)->npoints + 3, 100);
        break;
    default: break;
    }
    // The negated form also refuses a NaN count.
    if (!(m < MAX_SHAPE_SAMPLES)) return false;
    // At least two samples are needed, as the step below divides by n - 1.
    const int n = clamped_int(m, 2, INT_MAX);
    std::vector<double> params(n);
    const double delta = 0.001 * span;
    // For a range of 0 to 1 and five samples this gives 0.001, 0.2505, 0.5, 0.7495 and 0.999.
    // Keeping off the ends avoids measuring at the vertices, where the distance to a neighbouring
    // edge is zero anyway.
    for (int k = 0; k < n; ++k) params[k] = r[0] + delta + k * (span - 2.0 * delta) / (n - 1);
    points.resize(3 * static_cast<size_t>(n));
    return eval_curve_points(gco_data, edge->curvid, n, params.data(), 0, points.data()) == 0;
}

// Both bounds are inclusive; a loop without slots gets a last slot one below its first.
void loop_bounds(const Gco_face *face, int loop, int *first, int *last)
{
    *first = face_edge::loop_first_slot(face, loop);
    *last = *first + face->nedges[loop] - 1;
}

} // namespace

// Projects as the general routine does, but for a conic of type 'a' whose foot falls outside the
// angle range it also tries the parameter half a turn away. Success does not mean that the foot is
// on the edge: callers still compare the parameter with the range.
int project_point_to_edge_curve(Gco_data *gco_data, int curve_id, const double *point, double *foot, double *param,
                                double *distance)
{
    const int result = project_point_to_curve_fixed_tol(gco_data, curve_id, point, foot, param, distance);
    if (result != 0 || record_type(gco_data, curve_id) != GCO_CONIC) return result;
    Gco_conic *conic = static_cast<Gco_conic *>(gco_data[curve_id].entity);
    if (conic->type != 'a') return 0;
    double other;
    // With a range of 0 to 2, a parameter of 3.5 becomes about 0.358, which lies on the arc.
    if (*param > conic->end_angle)
        other = *param - PI;
    else if (*param < conic->start_angle)
        other = *param + PI;
    else
        return 0;
    // Neither parameter is on the arc, so the first result stays as it was.
    if (other < conic->start_angle || other > conic->end_angle) return 0;
    double d[6];
    if (eval_conic_derivs(conic, 1, &other, 0, d) != 0) return 0;
    *param = other;
    // Foot, parameter and distance are replaced together so that they describe one point. The new
    // distance may be larger than the first.
    std::copy(d, d + 3, foot);
    *distance = std::sqrt(edge_uv::dist2_3(point, foot));
    return 0;
}

// Walks the loop backwards from the slot before start_slot and keeps the nearest edge. best is
// input as well as output: an edge has to beat the value passed in, and without one best and slot
// stay untouched and 0 is returned.
int find_nearer_loop_edge(Gco_data *gco_data, int face_id, int sampled_slot, int loop, int start_slot,
                          const double *point, const int *short_flags, double tol, double *best, int *slot)
{
    const Gco_face *face = face_record(gco_data, face_id);
    if (!usable_face(face) || loop < 0 || loop >= face->ndom) return 0;
    const Gco_edge *sampled = edge_record(gco_data, face->edgeptr[sampled_slot]);
    const int ce = sampled ? sampled->curvid : -1;
    int first, last;
    loop_bounds(face, loop, &first, &last);
    int found = 0, s = start_slot;
    for (int i = 0; i <= last - first; ++i) {
        if (prev_loop_edge(face, s, loop, first, last, &s) != 0) break;
        if (short_flags[s]) continue;
        const Gco_edge *edge = edge_record(gco_data, face->edgeptr[s]);
        // Skipped by curve and not by slot, so another edge on the sampled curve is not taken as
        // the opposite side either.
        if (!edge || edge->curvid == ce) continue;
        double lo, hi, foot[3], t, d;
        if (!edge_range(gco_data, face->edgeptr[s], &lo, &hi) ||
            project_point_to_edge_curve(gco_data, edge->curvid, point, foot, &t, &d) != 0)
            continue;
        // The foot must lie strictly inside the edge; otherwise a corner of the loop would pass
        // for an opposite side.
        if (t > lo && t < hi && d < *best) {
            *best = d;
            *slot = s;
            found = 1;
            // Under tol the search ends, even if a later edge would be nearer still.
            if (*best < tol) break;
        }
    }
    return found;
}

// Finds the neighbour from the direction in which the loop runs through the edge. The first slot
// that holds the edge decides, so an edge used twice is answered for its first use.
int get_adjacent_loop_edge(Gco_data *gco_data, int face_id, int edge_id, int vertex_id, int *adjacent)
{
    const Gco_face *face = face_record(gco_data, face_id);
    const Gco_edge *edge = edge_record(gco_data, edge_id);
    if (!usable_face(face) || !edge || (edge->vertid[0] != vertex_id && edge->vertid[1] != vertex_id)) return -1;
    int first = 0;
    for (int loop = 0; loop < face->ndom; first += face->nedges[loop], ++loop) {
        const int n = face->nedges[loop];
        if (n <= 0) return -1;
        for (int k = 0; k < n; ++k) {
            const int s = first + k;
            if (face->edgeptr[s] != edge_id) continue;
            // The edge closes on itself and is its own neighbour; get_edge_edge_width checks for
            // this answer.
            if (n == 1) {
                *adjacent = edge_id;
                return 0;
            }
            const bool forward = face->direction[s] > 0;
            // An edge from vertex 7 to 9 taken forwards begins at 7, so the neighbour there is the
            // previous slot, and at 9 it is the next one. Taken backwards the two change places.
            const bool begins = (edge->vertid[0] == vertex_id && forward) || (edge->vertid[1] == vertex_id && !forward);
            const int step = begins ? -1 : 1;
            // Adding n keeps the remainder from going negative: slot 0 of 4 with step -1 gives 3.
            int j = (k + step + n) % n;
            // One slot holding 0 is stepped over. A second one in a row, or a negative entry, has
            // no edge to offer and fails.
            if (face->edgeptr[first + j] == 0) j = (j + step + n) % n;
            if (face->edgeptr[first + j] <= 0) return -1;
            *adjacent = face->edgeptr[first + j];
            return 0;
        }
    }
    return -1;
}

// Starts at the sharpest corner with the two edges that meet there, b leading forwards and o
// backwards. Samples of b are measured against o, or against a nearer edge, and the largest
// distance is the width. The first distance above tol settles that the face is no sliver, which is
// reported as 2 * tol with return value 0.
int get_face_sliver_width(Gco_data *gco_data, int face_id, int corner, double tol, double *width)
{
    *width = 0.0;
    // A failure after part of the walk leaves no partial width behind.
    auto fail = [width]() {
        *width = 0.0;
        return -1;
    };
    const Gco_face *face = face_record(gco_data, face_id);
    if (!usable_face(face)) return -1;
    const int total = face_edge::total_slots(face), nfirst = face->nedges[0];
    if (total < 1 || nfirst < 1) return -1;

    std::vector<int> flags(total);
    bool all_short = true;
    for (int s = 0; s < total; ++s) {
        const int ptr = face->edgeptr[s];
        const int short_edge = ptr > 0 ? is_short_edge(gco_data, ptr, tol) : -1;
        // Marks slots without an edge, short edges and edges whose length test failed; the walk
        // passes over all of them.
        flags[s] = ptr <= 0 || short_edge != 0;
        all_short = all_short && ptr > 0 && short_edge == 1;
    }
    // With nothing but short edges the flags would leave the walk no edge to measure, so they are
    // dropped.
    if (all_short) std::fill(flags.begin(), flags.end(), 0);

    int b = corner;
    // A slot past the first loop names no corner of it (for a face of one
    // loop, no slot at all): the corner is then found here.
    if (b >= nfirst) b = -1;
    if (b >= 0 && face->edgeptr[b] <= 0) return -1;
    if (b < 0) {
        // Just under a right angle: only a sharper corner is taken as the tip. A slot whose angle
        // cannot be had is passed over.
        double smallest = 1.57;
        for (int k = 0; k < nfirst; ++k) {
            if (flags[k]) continue;
            double angle;
            int wide = 0;
            if (get_loop_vertex_angle(gco_data, face_id, k, tol, &angle, &wide) != 0) continue;
            if (wide == 1) {
                *width = 2.0 * tol;
                return 0;
            }
            if (angle < smallest) {
                smallest = angle;
                b = k;
            }
        }
        // No corner is sharp enough, so the walk starts at the first slot, or at the second when
        // the first holds no edge.
        if (b < 0) b = face->edgeptr[0] > 0 ? 0 : 1;
    }
    // A face whose only loop is a single slot has no other side, whatever
    // that slot holds.
    if (nfirst == 1 && face->ndom == 1) {
        *width = 2.0 * tol;
        return 0;
    }
    // A corner found past a first loop of one edgeless slot would lie in
    // the second loop, where its edge would be measured against itself.
    if (b >= nfirst || face->edgeptr[b] <= 0) return -1;

    // The slot before b holds the other edge of the corner.
    int o = -1;
    if (prev_loop_edge(face, b, 0, 0, nfirst - 1, &o) != 0) o = -1;
    // Short edges at the tip are stepped over, b forwards and o backwards, so that the measuring
    // begins on the two long sides. With one or two slots there is nothing to step to.
    if (total > 2) {
        if (flags[b] && next_loop_edge(face, b, 0, 0, nfirst - 1, &b) != 0) return -1;
        if (o >= 0 && flags[o] && prev_loop_edge(face, o, 0, 0, nfirst - 1, &o) != 0) return -1;
    }

    int walk_loop = 0;
    // A first loop of one slot has its opposite side in the second loop, which starts at slot 1.
    // The nearer-edge search has to look in that loop too.
    if (nfirst == 1) {
        walk_loop = 1;
        const int second = face->edgeptr[1];
        if (second > 0) {
            o = 1;
        } else if (second == 0) {
            if (face->nedges[1] < 2 || face->edgeptr[2] <= 0) return -1;
            o = 2;
        } else {
            // A negative entry is a vertex number with its sign changed: the inner loop is a
            // single point, and its distance from the edge is the width. The bound keeps the
            // negation inside the range of int.
            const Gco_vertex *v = second > -2147483647 ? vertex_record(gco_data, -second) : nullptr;
            const Gco_edge *edge = edge_record(gco_data, face->edgeptr[b]);
            if (!v || !edge) return -1;
            double foot[3], t, d;
            *width = project_point_to_edge_curve(gco_data, edge->curvid, v->org, foot, &t, &d) == 0 ? d : 2.0 * tol;
            return 0;
        }
    }
    if (o < 0) return -1;

    std::vector<double> points;
    bool measured = false;
    // Each round samples one edge of the first loop, so nfirst rounds are enough to go round it
    // once.
    for (int step = 0; step < nfirst; ++step) {
        const Gco_edge *other = edge_record(gco_data, face->edgeptr[o]);
        double olo, ohi;
        if (!other || !edge_range(gco_data, face->edgeptr[o], &olo, &ohi)) return fail();
        if (!sample_slot_edge(gco_data, face->edgeptr[b], face->direction[b], true, points)) return fail();
        const int n = static_cast<int>(points.size() / 3);
        for (int i = 0; i < n; ++i) {
            const double *p = points.data() + 3 * i;
            double foot[3], t, d;
            const bool on_other = project_point_to_edge_curve(gco_data, other->curvid, p, foot, &t, &d) == 0 &&
                                  t > olo && t < ohi;
            if (on_other) {
                int nearer = -1;
                // Before a distance above tol ends the check, other edges of the loop are tried,
                // since the opposite side may have passed on to the next edge. d goes in as the
                // value to beat, and o moves to the winner for the samples that follow.
                if (d > tol && find_nearer_loop_edge(gco_data, face_id, b, walk_loop, o, p, flags.data(), tol, &d,
                                                     &nearer) == 1) {
                    o = nearer;
                    other = edge_record(gco_data, face->edgeptr[o]);
                    if (!edge_range(gco_data, face->edgeptr[o], &olo, &ohi)) return fail();
                }
                *width = std::max(*width, d);
                if (d > tol) {
                    *width = 2.0 * tol;
                    return 0;
                }
                measured = true;
            } else {
                // The sample has no foot inside o, so any edge of the loop may serve, and the
                // bound is merely a large start value. A sample that finds none is left out of the
                // width.
                double best = 100000.0;
                int nearer = -1;
                if (find_nearer_loop_edge(gco_data, face_id, b, walk_loop, o, p, flags.data(), tol, &best, &nearer) ==
                    1) {
                    *width = std::max(*width, best);
                    if (best > tol) {
                        *width = 2.0 * tol;
                        return 0;
                    }
                    o = nearer;
                    other = edge_record(gco_data, face->edgeptr[o]);
                    if (!edge_range(gco_data, face->edgeptr[o], &olo, &ohi)) return fail();
                    measured = true;
                }
            }
        }
        // Moves b on to the next slot without a flag. Passing o on the way means that the two
        // sides have met and the whole sliver has been measured.
        bool reached = false, moved = false;
        for (int i = 0; i < nfirst; ++i) {
            if (next_loop_edge(face, b, 0, 0, nfirst - 1, &b) != 0) break;
            moved = true;
            reached = reached || b == o;
            if (!flags[b]) break;
        }
        if (reached || !moved) break;
    }
    // Without one usable sample the width would still be 0 and read as the thinnest sliver, so the
    // value for no sliver is given instead.
    if (!measured) *width = 2.0 * tol;
    return 0;
}

// Measures whether the edge runs along its neighbour at either vertex, and returns the smaller of
// the two widths. The value 2 * tol stands for a side without a spike; a negative slot gives 0 and
// succeeds.
int get_edge_edge_width(Gco_data *gco_data, int face_id, int slot, double tol, double *width)
{
    if (slot < 0) {
        *width = 0.0;
        return 0;
    }
    const Gco_face *face = face_record(gco_data, face_id);
    if (!usable_face(face) || slot >= face_edge::total_slots(face) || face->edgeptr[slot] <= 0) return -1;
    const int edge_id = face->edgeptr[slot];
    const Gco_edge *edge = edge_record(gco_data, edge_id);
    std::vector<double> points;
    if (!edge || !sample_slot_edge(gco_data, edge_id, face->direction[slot], false, points)) return -1;
    const int n = static_cast<int>(points.size() / 3), total = face_edge::total_slots(face);
    // Per sample: the foot parameter and distance on the adjacent edge.
    std::vector<double> on_a(2 * static_cast<size_t>(n));
    double ends[2];
    for (int k = 0; k < 2; ++k) {
        ends[k] = 2.0 * tol;
        int a = -1;
        double lo, hi;
        // A vertex without a usable neighbour, or where the edge meets itself, keeps 2 * tol.
        if (get_adjacent_loop_edge(gco_data, face_id, edge_id, edge->vertid[k], &a) != 0 || a == edge_id ||
            !edge_range(gco_data, a, &lo, &hi))
            continue;
        const int a_curve = edge_record(gco_data, a)->curvid;
        // Allows feet a thousandth of the length outside the neighbour, so that samples close to
        // the tip are not refused.
        const double margin = 0.001 * (hi - lo);
        bool fits = true, inside = false;
        double largest = 0.0;
        for (int i = 0; i < n && fits; ++i) {
            double foot[3];
            double &t = on_a[2 * i], &d = on_a[2 * i + 1];
            // Every sample has to be within tol of the neighbour; the first that is not ends the
            // loop and leaves no spike at this vertex.
            fits = project_point_to_curve_fixed_tol(gco_data, a_curve, points.data() + 3 * i, foot, &t, &d) == 0 &&
                   d <= tol && t >= lo - margin && t <= hi + margin;
            // At least one foot must be strictly inside, otherwise the samples merely gather at
            // the neighbour's end.
            inside = inside || (t > lo && t < hi);
            largest = std::max(largest, d);
        }
        if (!fits || !inside) continue;
        ends[k] = largest;
        if (!(ends[k] < tol)) continue;
        // A third edge nearer to the samples than the neighbour means the
        // neighbour is not what the edge runs along.
        bool nearer = false;
        for (int s = 0; s < total && !nearer; ++s) {
            const int g = face->edgeptr[s];
            if (g <= 0 || s == slot || g == a) continue;
            const Gco_edge *ge = edge_record(gco_data, g);
            double glo, ghi;
            if (!ge || !edge_range(gco_data, g, &glo, &ghi)) continue;
            for (int i = 0; i < n && !nearer; ++i) {
                double foot[3], t, d;
                if (project_point_to_curve_fixed_tol(gco_data, ge->curvid, points.data() + 3 * i, foot, &t, &d) != 0 ||
                    t < glo || t > ghi)
                    continue;
                double a_foot[3];
                if (eval_curve_points(gco_data, a_curve, 1, &on_a[2 * i], 0, a_foot) != 0) continue;
                const double da = on_a[2 * i + 1];
                // The third edge has to be nearer than the neighbour and also lie on its side.
                // With the neighbour at 0.008 and the third edge at 0.005, the feet are about
                // 0.003 apart when it lies between them, but 0.013 when it lies on the opposite
                // side, which does not count.
                if (da > d && std::sqrt(edge_uv::dist2_3(foot, a_foot)) < da) nearer = true;
            }
        }
        if (nearer) ends[k] = 2.0 * tol;
    }
    *width = std::min(ends[0], ends[1]);
    return 0;
}

namespace {

// The area and first edge of one of the two parts into which find_face_split_domain cuts the loop.
struct Loop_part {
    int first_edge = 0;  // 0 while the part has no uv curve
    double sum = 0.0;
    bool wraps = false;
};

// Twice the signed uv area of the slots [from, to) of the first loop (taken
// modulo its length), closed unless the part wraps round the surface.
Loop_part sum_loop_part(const Gco_face *face, int from, int count, int n, int dir, double sign, const int *closed,
                        const double *period)
{
    Loop_part part;
    double x0 = 0, y0 = 0, xe = 0, ye = 0;
    for (int k = 0; k < count; ++k) {
        const int slot = (from + k) % n;
        Gco_pcurve *c = face->edgecurve[slot];
        // A slot without a uv curve adds nothing; the joint term of the next curve bridges the gap
        // from the last known end.
        if (!c) continue;
        double term = 0.0, start[2], end[2];
        if (pcurve_signed_area_dir(c, dir, &term) == 0) part.sum += term * sign;
        face_edge::uv_start(c, start);
        face_edge::uv_control_point(c, -1, end);
        if (part.first_edge == 0) {
            part.first_edge = face->edgeptr[slot];
            x0 = start[0];
            y0 = start[1];
        } else {
            // Twice the area under the straight joint between two curves: from (0,1) to (2,1) in
            // direction 1 it is 2 * 2 = 4. Where the curves meet exactly the term is zero.
            part.sum += sign * (dir == 2 ? (start[1] - ye) * (start[0] + xe) : (start[0] - xe) * (start[1] + ye));
        }
        xe = end[0];
        ye = end[1];
    }
    if (part.first_edge == 0) return part;
    // Ends more than half a period apart in a closed direction mean that the part goes round the
    // surface: with a period of 6.28, ends at 0.1 and 6.2 are 6.1 apart. A closing line would cut
    // across the whole domain, so such a part stays open.
    part.wraps = (closed[0] && std::fabs(x0 - xe) > 0.5 * period[0]) || (closed[1] && std::fabs(y0 - ye) > 0.5 * period[1]);
    if (!part.wraps) part.sum += sign * (dir == 2 ? (y0 - ye) * (x0 + xe) : (x0 - xe) * (y0 + ye));
    return part;
}

} // namespace

// Looks for a vertex at which two slots of the first loop begin, cuts the loop there into two
// parts and decides from their uv areas whether each bounds a region of its own. Returns 1 with
// the outputs set, 0 when there is no such vertex, and -1 on failure.
int find_face_split_domain(Gco_data *gco_data, int face_id, int *second_first_edge, int *first_first_edge,
                           int *vertex_id)
{
    Gco_face *face = face_record(gco_data, face_id);
    if (!usable_face(face) || face->nedges[0] < 2) return 0;
    const int n = face->nedges[0];
    std::vector<int> slots, starts;
    for (int s = 0; s < n; ++s) {
        const Gco_edge *edge = face->edgeptr[s] > 0 ? edge_record(gco_data, face->edgeptr[s]) : nullptr;
        if (!edge) continue;
        slots.push_back(s);
        // The vertex at which the loop enters the edge, so the direction decides which end is
        // taken.
        starts.push_back(face->direction[s] > 0 ? edge->vertid[0] : edge->vertid[1]);
    }
    const int listed = static_cast<int>(slots.size());
    if (listed < 2) return 0;
    int generated = 0, found = 0, dir = 1, closed[2] = {0, 0};
    double sign = 1.0, period[2] = {0.0, 0.0};
    bool prepared = false;
    // Works round the end of the list; l - 1 may be -1, which the added length turns into the last
    // entry.
    auto edge_at = [&](int i) { return face->edgeptr[slots[(i + listed) % listed]]; };
    for (int c = 1; c < listed && !found; ++c) {
        for (int l = 0; l < c && !found; ++l) {
            if (starts[l] != starts[c]) continue;
            const int lp = edge_at(l - 1), cp = edge_at(c - 1), le = edge_at(l), ce = edge_at(c);
            // One edge appears twice at the vertex: a part begins and ends with the same edge, or
            // both parts begin or both end with it. Such a place does not separate two regions.
            if (cp == lp || cp == le || lp == ce || le == ce) continue;
            // Done once, at the first candidate, so a face without a repeated vertex never has uv
            // curves made for it.
            if (!prepared) {
                if (!face->edgecurve || !face->edgecurve[0]) {
                    if (generate_face_edge_data_by_sampling(gco_data, face_id) != 0) {
                        release_split_domain_work(nullptr, face, 1);
                        return -1;
                    }
                    // Remembered so that the curves made here are released at the end, while
                    // curves the face already had are left alone.
                    generated = 1;
                    face = face_record(gco_data, face_id);
                    if (!usable_face(face) || !face->edgecurve) return -1;
                }
                double cd[4];
                if (check_surface_closed(gco_data, face->surfid, &closed[0], &closed[1], cd) != 0) {
                    release_split_domain_work(nullptr, face, generated);
                    return -1;
                }
                int ucode = 0, vcode = 0;
                double domain[4];
                get_surface_extents_fixed_tol(gco_data, face->surfid, &ucode, &vcode, domain);
                period[0] = domain[2] - domain[0];
                period[1] = domain[3] - domain[1];
                prepared = true;
            }
            if ((closed[0] || closed[1])) {
                int ucode = 0, vcode = 0;
                double domain[4];
                get_surface_extents_fixed_tol(gco_data, face->surfid, &ucode, &vcode, domain);
                if (classify_loop_uv_wrap(face, 0, closed[0], closed[1], ucode, vcode, domain) == 2) {
                    // Direction 2 sums x dy where direction 1 sums y dx. For the same closed loop
                    // these have opposite signs (a unit square run counterclockwise gives +1 and
                    // -1), so the sign is turned to keep the tests below valid.
                    dir = 2;
                    sign = -1.0;
                }
            }
            const int sl = slots[l], sc = slots[c];
            // The parts share no slot and together cover the loop: with n = 6, sl = 1 and sc = 4,
            // part a takes slots 1, 2, 3 and part b takes 4, 5, 0.
            const Loop_part a = sum_loop_part(face, sl, sc - sl, n, dir, sign, closed, period);
            const Loop_part b = sum_loop_part(face, sc, n - sc + sl, n, dir, sign, closed, period);
            if (a.first_edge == 0 || b.first_edge == 0) continue;
            // Two closed parts with areas of the same sign are separate regions touching at a
            // vertex. Opposite signs mean that one is a hole reaching the boundary, and the face
            // stays whole. Where one part wraps round the surface, the sign of the other alone
            // decides.
            const bool split = (b.wraps && a.sum < 0.0) || (a.wraps && b.sum < 0.0) ||
                               (!a.wraps && !b.wraps && a.sum * b.sum > 0.0);
            if (!split) continue;
            *second_first_edge = b.first_edge;
            *first_first_edge = a.first_edge;
            *vertex_id = starts[c];
            found = 1;
        }
    }
    release_split_domain_work(nullptr, face, generated);
    return found;
}

// Frees the work block in any case, which may be null, but the uv curves only when generated is 1.
// The array that holds them stays with the face.
void release_split_domain_work(void *work, Gco_face *face, int generated)
{
    std::free(work);
    if (generated != 1 || !face || !face->edgecurve) return;
    const int total = face_edge::total_slots(face);
    for (int s = 0; s < total; ++s) face_edge::release_uv_curve(&face->edgecurve[s]);
}

namespace {

// All double values of the first attribute of code on the record; false
// when it has none.
bool read_doubles(Gco_data *gco_data, int id, int code, std::vector<double> &values)
{
    int position = -1, type = 0, count = 0, c = 0;
    if (find_attribute(gco_data, id, code, &position) != 0) return false;
    // An attribute of another type, or without values, is treated like a missing one.
    if (get_attribute_info(gco_data, id, position, &c, &type, &count) != 0 || type != 'd' || count < 1) return false;
    values.resize(count);
    int n = count;
    return get_double_attribute_values(gco_data, id, position, &n, values.data()) == 0;
}

bool delete_first(Gco_data *gco_data, int id, int code)
{
    // False both when there is no such attribute and when deleting fails, so a loop that runs
    // while something was deleted comes to an end.
    int position = -1;
    return find_attribute(gco_data, id, code, &position) == 0 && delete_attribute(gco_data, id, position) == 0;
}

// Deletes the face's first attribute of code when its first two values name
// one of the curves.
bool delete_first_naming(Gco_data *gco_data, int face_id, int code, const std::vector<int> &curves)
{
    // Judges the first attribute of the code alone. Its first two values are the curve numbers
    // that record_intersection wrote, and one of them in the list is enough; an empty list matches
    // nothing.
    std::vector<double> v;
    if (!read_doubles(gco_data, face_id, code, v) || v.size() < 2) return false;
    int a = 0, b = 0;
    if (double_to_int(v[0], &a) != 0 || double_to_int(v[1], &b) != 0) return false;
    if (std::find(curves.begin(), curves.end(), a) == curves.end() &&
        std::find(curves.begin(), curves.end(), b) == curves.end())
        return false;
    return delete_first(gco_data, face_id, code);
}

} // namespace

// Removes attributes that report one defect twice. The sliver width makes crossings, narrow places
// and spike widths redundant, and a spike width does the same for crossings and narrow places on
// the curves beside it.
int tidy_face_shape_attributes(Gco_data *gco_data, int face_id, double tol)
{
    const Gco_face *face = face_record(gco_data, face_id);
    if (!usable_face(face)) return 0;
    int position = -1;
    if (find_attribute(gco_data, face_id, FACE_SLIVER_WIDTH, &position) == 0) {
        bool deleted = true;
        // A pass deletes at most one attribute of each code, so this clears up to a hundred of
        // each.
        for (int pass = 0; pass < 100 && deleted; ++pass) {
            deleted = false;
            for (int code : {FACE_SELF_INTERSECT, FACE_MIN_WIDTH, FACE_EDGE_EDGE_WIDTH})
                if (delete_first(gco_data, face_id, code)) deleted = true;
        }
    }
    const int total = face_edge::total_slots(face);
    // For tol 0.01 the window runs from 0.0000001 to 0.0101. A width of zero and the 2 * tol that
    // stands for no spike both fall outside it.
    auto in_window = [&](double w) { return w > 1e-5 * tol && w < 1.01 * tol; };
    std::vector<double> widths;
    bool deleted = true;
    // Each deletion ends the pass, and the next one reads the widths again and starts from the
    // first slot. The pass limit bounds the work.
    for (int pass = 0; pass < 50 && deleted; ++pass) {
        deleted = false;
        if (!read_doubles(gco_data, face_id, FACE_EDGE_EDGE_WIDTH, widths)) break;
        // The widths are stored one per slot; the smaller count guards against an attribute that
        // does not match the face's present slots.
        const int n = std::min(static_cast<int>(widths.size()), total);
        for (int k = 0; k < n && !deleted; ++k) {
            if (!in_window(widths[k])) continue;
            std::vector<int> curves;
            const int edge_id = face->edgeptr[k];
            const Gco_edge *edge = edge_id > 0 ? edge_record(gco_data, edge_id) : nullptr;
            if (edge) {
                // A crossing at a spike may name the edge itself or the edge it runs along, so the
                // curves of both neighbours are listed too.
                curves.push_back(edge->curvid);
                for (int v = 0; v < 2; ++v) {
                    int adjacent = -1;
                    if (get_adjacent_loop_edge(gco_data, face_id, edge_id, edge->vertid[v], &adjacent) == 0)
                        if (const Gco_edge *a = edge_record(gco_data, adjacent)) curves.push_back(a->curvid);
                }
            }
            bool matched = delete_first_naming(gco_data, face_id, FACE_MIN_WIDTH, curves);
            // A crossing is removed only when no narrow place was, so one look at a slot takes
            // away at most one of the two.
            if (!matched) matched = delete_first_naming(gco_data, face_id, FACE_SELF_INTERSECT, curves);
            std::vector<double> length;
            // An edge hardly longer than tol is close to its neighbours by its size alone, so its
            // width is no spike. It is overwritten with 10 * tol, outside the window.
            if (edge && read_doubles(gco_data, edge_id, EDGE_CURVE_LENGTH, length) && length[0] < 1.01 * tol) {
                widths[k] = 10.0 * tol;
                bool any = false;
                for (int i = 0; i < n; ++i) any = any || in_window(widths[i]);
                // With no width left in the window the whole attribute goes; otherwise it is
                // written back in full length, including values beyond the slots looked at.
                if (!any) {
                    deleted = delete_first(gco_data, face_id, FACE_EDGE_EDGE_WIDTH);
                } else if (find_attribute(gco_data, face_id, FACE_EDGE_EDGE_WIDTH, &position) == 0) {
                    set_double_attribute_values(gco_data, face_id, position, static_cast<int>(widths.size()),
                                                widths.data());
                }
            }
            // Ends the slot loop after a deletion of either kind, since the widths in hand may no
            // longer be those on the face.
            deleted = deleted || matched;
        }
    }
    return 0;
}
