// Removal of edge spikes: places where a face's boundary runs out along one
// edge and straight back along the next, so that the face has no width
// there. The spike edge is sampled to find the neighbour it runs along;
// when both end together the pair leaves the face, otherwise the neighbour
// is cut back to the spike's far end. The measurement of the widths is the
// analysis' own (get_edge_edge_width); this file only repairs.
#include "brep/prepare/prepare.h"

#include "brep/analysis.h"
#include "brep/face_edge.h"
#include "brep/face_edge_internal.h"
#include "brep/output_prep.h"
#include "brep/solid_checks.h"
#include "gco/attributes.h"
#include "gco/gco.h"
#include "gco/topology.h"
#include "gco/vector.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

namespace {

using face_edge::edge_record;
using face_edge::face_record;
using face_edge::total_slots;
using face_edge::vertex_record;

// The id that marks the piece of a split neighbour lying along the spike
// until it leaves the face; no edge of a model block gets that far.
constexpr int SPIKE_TEMP_ID = 50000;

double distance3(const double *a, const double *b)
{
    double d = 0.0;
    vec3_distance(a, b, &d);
    return d;
}

// The bound of two matches the two entries read here, so a larger nface cannot carry the loop past
// them.
bool uses_face(const Gco_edge *e, int face)
{
    for (int k = 0; k < std::min(e->nface, 2); ++k)
        if (e->faceid[k] == face) return true;
    return false;
}

// The edge's face other than face, or -1.
int other_face_of(const Gco_edge *e, int face)
{
    // An edge that names this face in both entries gives -1, just like an edge with one face, so
    // callers treat a seam as having nothing on its far side.
    for (int k = 0; k < std::min(e->nface, 2); ++k)
        if (e->faceid[k] >= 0 && e->faceid[k] != face) return e->faceid[k];
    return -1;
}

// Edge (or vertex) id held by no slot of the face: 50000 unless taken.
int free_slot_id(const Gco_face *f)
{
    // The search ends because a face has finitely many slots. With 50000 and 50001 taken, the
    // answer is 50002.
    const int n = total_slots(f);
    for (int id = SPIKE_TEMP_ID;; ++id) {
        bool held = false;
        for (int s = 0; s < n && !held; ++s) held = f->edgeptr[s] == id;
        if (!held) return id;
    }
}

// The edge ids trade places while the direction and uv curve entries stay with their slots, so
// this suits the two pieces of one split edge.
void swap_slot_ids(Gco_face *f, int a, int b) { std::swap(f->edgeptr[a], f->edgeptr[b]); }

// Whether a slot of the given direction reaches the edge's shared_end
// vertex last in its loop.
bool tip_at_loop_end(int direction, int shared_end) { return (shared_end == 1) == (direction > 0); }

// Deletes the vertex when it names no edge any more.
void drop_vertex_if_unused(Gco_data *gco_data, int vertex)
{
    // Call this after the edge has been taken off the vertex, since the decision rests on the
    // count left there.
    const Gco_vertex *v = vertex_record(gco_data, vertex);
    if (v && v->ncurves == 0) clear_entity(gco_data, vertex);
}

// How the spike's samples lie on a neighbour's curve.
struct Along {
    // holds means that each sample projected within tolerance and range. inside means that at
    // least one foot fell within the true range rather than in the margin past it. Read inside
    // together with holds, because a failed projection can leave inside set while holds is false.
    bool holds = false, inside = false, beyond = false;
};

// Projects the samples onto the neighbour's curve and accepts the neighbour if none of them
// strays. With a range of 0 to 10 the margin is 0.01, so a foot at 10.005 is accepted but does not
// count as inside, while one at 10.02 rejects the neighbour.
Along test_neighbour(Gco_data *gco_data, int neighbour, int n, const double *samples, double tol)
{
    Along a;
    const Gco_edge *e = edge_record(gco_data, neighbour);
    double r[2];
    if (!e || get_edge_param_range(gco_data, neighbour, r) != 0) return a;
    const double lo = std::min(r[0], r[1]), hi = std::max(r[0], r[1]);
    const double margin = (hi - lo) * 0.001;
    for (int i = 0; i < n; ++i) {
        double foot[3], t = 0.0, d = 0.0;
        if (project_point_to_curve_fixed_tol(gco_data, e->curvid, samples + 3 * i, foot, &t, &d) != 0) return a;
        // One stray sample settles the matter, and a blank result is returned so that no earlier
        // inside mark survives.
        if (t < lo - margin || t > hi + margin || d > tol) return Along{};
        if (t >= lo && t <= hi) a.inside = true;
        else a.beyond = true;
    }
    a.holds = true;
    return a;
}

// Samples of a slot's edge in loop order, kept 0.1% of its range away
// from its ends; arcs get conic_steps samples per radian plus two.
struct Slot_samples {
    // points holds count triples of x, y and z, and direction is 1 or -1 as the slot runs along
    // its edge.
    int edge = -1, direction = 1, count = 0;
    std::vector<double> points;
};

// Fills the samples for the neighbour tests. It fails on an empty slot, an unknown edge or a curve
// that cannot be evaluated; edge and direction may already be set by then, so use the result only
// after a 0.
int sample_slot_edge(Gco_data *gco_data, int face, int slot, double conic_steps, int least, Slot_samples *out)
{
    const Gco_face *f = face_record(gco_data, face);
    if (!f || slot < 0 || slot >= total_slots(f) || f->edgeptr[slot] <= 0) return -1;
    const Gco_edge *e = edge_record(gco_data, f->edgeptr[slot]);
    if (!e) return -1;
    out->edge = f->edgeptr[slot];
    out->direction = f->direction[slot] >= 0 ? 1 : -1;
    double range[2];
    if (get_edge_param_range(gco_data, out->edge, range) != 0) return -1;
    // For a reversed slot the range is turned round, so the step below becomes negative and the
    // samples still follow the loop.
    if (out->direction < 0) std::swap(range[0], range[1]);
    const double t0 = range[0], t1 = range[1];
    const Gco_data &r = gco_data[e->curvid];
    const int type = r.header && r.entity ? r.header->entity_type : 0;
    int n = 10;
    // Multiplying by the direction makes the span positive again for reversed slots. A half circle
    // at 5 steps per radian gives 3.14 * 5 + 2, about 17.7, before conversion to an integer.
    if (type == GCO_CONIC) n = clamped_int((t1 - t0) * out->direction * conic_steps + 2.0, INT_MIN, INT_MAX);
    else if (type == GCO_STRING) n = 5;
    else if (type == GCO_PCURVE) n = static_cast<const Gco_pcurve *>(r.entity)->npoints + 3;
    // The spacing divides by n - 1, so callers must ask for at least 2.
    n = std::max(n, least);
    // A range of 0 to 10 with five samples gives 0.01, 2.505, 5, 7.495 and 9.99. Reversed, both d
    // and g are negative and the same values come out from 9.99 down.
    const double d = t1 - t0, g = d * 0.001;
    std::vector<double> params(n);
    for (int i = 0; i < n; ++i) params[i] = t0 + g + i * (d - 2.0 * g) / (n - 1);
    out->points.resize(3 * static_cast<size_t>(n));
    out->count = n;
    return eval_curve_points(gco_data, e->curvid, n, params.data(), 0, out->points.data()) == 0 ? 0 : -1;
}

// The far end of the spike edge: its loop end when the neighbour precedes
// it, its loop start when the neighbour follows.
int spike_far_vertex(const Gco_edge *s, int direction, bool previous)
{
    // A forward edge ends its loop run at vertid[1] and a reversed one at vertid[0]. A reversed
    // spike whose neighbour follows it therefore has its far end at vertid[1].
    const bool forwards = direction > 0;
    return previous == forwards ? s->vertid[1] : s->vertid[0];
}

}  // namespace

// ---- all spikes of a face -------------------------------------------------------------------------------

int fix_face_all_edge_edge_width(Gco_data *gco_data, int face, int slot_count, double *widths, double tol)
{
    // Repairs one spike at a time and measures the face again after it, because a repair renumbers
    // the slots. The return value is 0 in every case; what is still narrow shows in widths and in
    // the face's attribute.
    const Gco_face *f = face_record(gco_data, face);
    if (!f || !widths) return 0;
    const int solid = f->solid;
    // The caller's array holds slot_count values: no more are written.
    const int capacity = slot_count;
    // s is the number of slots whose widths are current. It follows the face as slots disappear
    // but stays within the caller's array.
    int s = slot_count;
    bool remains = false;
    for (int pass = 0; s >= 1;) {
        bool fixed = false;
        for (int slot = 0; slot < s; ++slot) {
            const double w = widths[slot];
            // The negated form also skips a NaN width, and negative values count as not measured.
            // The limit is 0.1% wider than the tolerance.
            if (!(w >= 0.0 && w < tol * 1.001)) continue;
            f = face_record(gco_data, face);
            if (!f || slot >= total_slots(f)) break;
            const int edge = f->edgeptr[slot];
            print_progress_info("#AMSG00 Face %d edge %d has edge-edge width value %f\n", face, edge, w);
            if (fix_edge_spike(gco_data, face, slot, tol) != 0) continue;
            print_progress_info("#AMSG00 Solid %d Face %d Edge %d Edge Spike FIXED\n", solid, face, edge);
            fixed = true;
            f = face_record(gco_data, face);
            // The slot numbers have shifted, so the remaining widths no longer match their edges.
            // The scan is left here and the widths are taken afresh below.
            s = f ? std::min(total_slots(f), capacity) : 0;
            break;
        }
        remains = false;
        f = face_record(gco_data, face);
        if (!f) break;
        // A face with a single slot has no second edge to be close to, so it is not measured and
        // nothing is reported as remaining.
        if (s != 1) {
            for (int i = 0; i < s; ++i) {
                // Twice the tolerance stands for wide enough. It stays in place when the slot is
                // empty, the measurement fails or the width is not below the tolerance.
                widths[i] = 2.0 * tol;
                double w = 0.0;
                if (f->edgeptr[i] > 0 && get_edge_edge_width(gco_data, face, i, tol, &w) == 0 && w < tol) {
                    widths[i] = w;
                    remains = true;
                }
            }
        }
        ++pass;
        // Another pass needs both a repair in this one and a narrow width still present. The pass
        // count, held against the slot count, bounds the work: four slots allow at most four
        // passes.
        if (!fixed || !remains || pass >= s) break;
    }
    if (!face_record(gco_data, face)) return 0;
    // The old attribute goes first, so a repaired face keeps none and a face still narrow carries
    // just the fresh values.
    remove_attributes_by_code(gco_data, face, FACE_EDGE_EDGE_WIDTH);
    if (remains) {
        print_progress_info("FACE_EDGE_EDGE_WIDTH added to face %d\n", face);
        f = face_record(gco_data, face);
        for (int i = 0; i < s; ++i)
            if (widths[i] < tol) print_progress_info("  width %f located on edge %d edge id %d\n", widths[i], i, f->edgeptr[i]);
        add_double_arr_attribute(gco_data, face, FACE_EDGE_EDGE_WIDTH, "FACE_EDGE_EDGE_WIDTH", s, widths);
    }
    return 0;
}

// ---- one spike -----------------------------------------------------------------------------------------

int fix_edge_spike(Gco_data *gco_data, int face, int slot, double tol)
{
    // Repairs the spike at one slot by finding which neighbour it lies on, then choosing between
    // merging the pair and trimming the neighbour. A too short spike is deleted as an edge
    // instead.
    Gco_face *f = face_record(gco_data, face);
    if (!f || slot < 0 || slot >= total_slots(f) || f->edgeptr[slot] <= 0) return -1;
    const int edge = f->edgeptr[slot];
    const Gco_edge *s = edge_record(gco_data, edge);
    if (!s) return -1;
    const int direction = f->direction[slot] >= 0 ? 1 : -1;
    int previous = -1, next = -1;
    if (get_adjacent_loop_edge(gco_data, face, edge, s->vertid[0], &previous) != 0 ||
        get_adjacent_loop_edge(gco_data, face, edge, s->vertid[1], &next) != 0)
        return -1;
    // The two lookups follow the edge's own ends. For a reversed slot these are the wrong way
    // round for the loop, so they are exchanged.
    if (direction < 0) std::swap(previous, next);

    Slot_samples sampled;
    // At least 2 samples: their spacing divides by one less than their count.
    if (sample_slot_edge(gco_data, face, slot, 5.0, 2, &sampled) != 0) return -1;
    const int n = sampled.count;
    const std::vector<double> &samples = sampled.points;

    double length = 0.0;
    // The sum of chords between samples stands for the edge length. It comes out slightly low,
    // since the samples stop short of both ends.
    for (int i = 1; i < n; ++i) length += distance3(&samples[3 * (i - 1)], &samples[3 * i]);
    if (length < tol) return delete_short_edge(gco_data, edge, tol);

    // Samples just beyond the previous neighbour's end prove less than
    // samples inside the next one.
    const Along before = test_neighbour(gco_data, previous, n, samples.data(), tol);
    Along after;
    // The next neighbour is projected on only when the previous one has not settled the choice;
    // otherwise after keeps its false values.
    if (!before.holds || !before.inside) after = test_neighbour(gco_data, next, n, samples.data(), tol);
    bool use_previous;
    // A neighbour with samples inside its range wins, the previous one first. A neighbour touched
    // just in its margin is taken when the other does not hold.
    if (before.holds && before.inside) use_previous = true;
    else if (before.holds && !after.holds) use_previous = true;
    else if (after.holds && after.inside) use_previous = false;
    else if (!before.holds && after.holds) use_previous = false;
    else return 0;

    const int neighbour = use_previous ? previous : next;
    int domain = -1, position = -1, neighbour_slot = -1;
    if (find_face_edge(f, neighbour, &domain, &position, &neighbour_slot) != 0) return -1;
    const Gco_edge *ne = edge_record(gco_data, neighbour);
    if (!ne) return -1;
    const bool forwards = f->direction[neighbour_slot] > 0;
    // This is the index in the neighbour's vertid of the vertex it shares with the spike. A
    // forward previous neighbour ends there, giving 1, and a forward next neighbour starts there,
    // giving 0; reversed slots give the opposite.
    const int shared_end = use_previous == forwards ? 1 : 0;
    const Gco_vertex *spike_far = vertex_record(gco_data, spike_far_vertex(s, direction, use_previous));
    const Gco_vertex *neighbour_far = vertex_record(gco_data, ne->vertid[1 - shared_end]);
    if (!spike_far || !neighbour_far) return -1;
    const double k = distance3(spike_far->org, neighbour_far->org);
    bool merge = k < tol;
    // Between one and two tolerances the gap may be mostly sideways, so the distance along the
    // neighbour decides. With a tolerance of 0.01, a gap of 0.012 and a sideways offset of 0.008,
    // the foot lies about 0.009 from the neighbour's end and the pair is merged.
    if (!merge && k < 2.0 * tol) {
        double foot[3], t = 0.0, dist = 0.0;
        merge = project_point_to_curve_fixed_tol(gco_data, ne->curvid, spike_far->org, foot, &t, &dist) == 0 &&
                distance3(foot, neighbour_far->org) < tol;
    }
    if (merge) return merge_spike_with_neighbour(gco_data, face, slot, neighbour, neighbour_slot, shared_end);
    // The samples run in loop order, so the one nearest the spike's far end is the last when the
    // neighbour comes before the spike and the first when it comes after.
    return trim_spike_neighbour(gco_data, face, slot, neighbour, use_previous ? -1 : 1, domain, neighbour_slot,
                                shared_end, use_previous ? n - 1 : 0, samples.data());
}

// ---- merge of a spike with a neighbour ending at the same point -------------------------------------------

int merge_spike_with_neighbour(Gco_data *gco_data, int face, int slot, int neighbour, int neighbour_slot,
                               int shared_end)
{
    // Takes the spike and its neighbour out of the face and lets the spike stand in for the
    // neighbour where another face still needs that boundary. The lookups and checks come before
    // the first edit, so a failure among them leaves the model unchanged.
    Gco_face *f = face_record(gco_data, face);
    if (!f || slot < 0 || slot >= total_slots(f) || neighbour_slot < 0 || neighbour_slot >= total_slots(f) ||
        shared_end < 0 || shared_end > 1)
        return -1;
    const int spike = f->edgeptr[slot];
    Gco_edge *s = edge_record(gco_data, spike);
    Gco_edge *nb = edge_record(gco_data, neighbour);
    if (!s || !nb || spike == neighbour || !uses_face(s, face) || !uses_face(nb, face)) return -1;
    const int other = other_face_of(nb, face);
    Gco_face *of = other >= 0 ? face_record(gco_data, other) : nullptr;
    int other_slot = -1;
    if (other >= 0) {
        int dom, pos;
        if (!of || find_face_edge(of, neighbour, &dom, &pos, &other_slot) != 0) return -1;
    }
    const int shared = nb->vertid[shared_end];
    const int neighbour_far = nb->vertid[1 - shared_end];
    const int spike_far = s->vertid[0] == shared ? s->vertid[1] : s->vertid[0];
    if (!vertex_record(gco_data, shared) || !vertex_record(gco_data, neighbour_far) ||
        !vertex_record(gco_data, spike_far))
        return -1;
    // The directions are copied now because removing the edges below changes the face's slots.
    const int spike_dir = f->direction[slot], neighbour_dir = f->direction[neighbour_slot];

    remove_vertex_edge(gco_data, shared, neighbour);
    bool shared_gone = false;
    // Once the neighbour is off the list, a count of one means that the spike alone still meets
    // this vertex. The tip then has no further use and is cleared along with the pair.
    if (vertex_record(gco_data, shared)->ncurves == 1) {
        remove_vertex_edge(gco_data, shared, spike);
        clear_entity(gco_data, shared);
        shared_gone = true;
    }
    remove_vertex_edge(gco_data, neighbour_far, neighbour);
    if (shared_gone) remove_vertex_edge(gco_data, spike_far, spike);

    // The two far ends become one vertex. The neighbour's end keeps its position, and the edges
    // that met the spike's end are redirected to it.
    if (neighbour_far != spike_far) {
        Gco_vertex *drop = vertex_record(gco_data, spike_far);
        // The list is copied so that the walk does not depend on a vertex record while vertex
        // lists are being changed.
        const std::vector<int> taken(drop->edgelist, drop->edgelist + drop->ncurves);
        for (int e : taken) {
            // Both ends are compared, so an edge that starts and ends at the dropped vertex is
            // moved at both.
            if (Gco_edge *moved = edge_record(gco_data, e))
                for (int &v : moved->vertid)
                    if (v == spike_far) v = neighbour_far;
            add_vertex_edge_id(gco_data, neighbour_far, e);
        }
        clear_entity(gco_data, spike_far);
    }

    // Removal goes by edge id rather than slot number, so the shift caused by the first removal
    // does not affect the second.
    if (remove_face_edge(f, spike) != 0 || remove_face_edge(f, neighbour) != 0) return -1;

    bool spike_deleted = false;
    if (shared_gone) {
        // The tip named only the pair, so a face on the other side of the
        // neighbour runs round the same tip along the spike as well.
        if (of && other_face_of(s, face) == other &&
            (remove_face_edge(of, spike) != 0 || remove_face_edge(of, neighbour) != 0))
            return -1;
        spike_deleted = true;
    } else if (other < 0) {
        // Nothing lies beyond the neighbour, so the spike loses this face without gaining another.
        // If it had a second face it stays as that face's edge, with the remaining id moved to the
        // first entry; otherwise it is deleted.
        if (s->nface == 2) {
            const int keep = s->faceid[0] == face ? s->faceid[1] : s->faceid[0];
            s->faceid[0] = keep;
            s->faceid[1] = -1;
            s->nface = 1;
        } else {
            spike_deleted = true;
        }
    } else {
        // The spike takes over the neighbour's slot in the other face. Equal signs in this loop
        // mean that the two curves run opposite ways, so the direction there is flipped: with both
        // +1 here and the neighbour at -1 there, the spike gets +1.
        of->edgeptr[other_slot] = spike;
        if ((spike_dir > 0) == (neighbour_dir > 0)) of->direction[other_slot] = -of->direction[other_slot];
        for (int k = 0; k < std::min(s->nface, 2); ++k)
            if (s->faceid[k] == face) s->faceid[k] = other;
    }
    if (spike_deleted) {
        // A deleted edge leaves no vertex naming it.
        for (int v : s->vertid)
            if (vertex_record(gco_data, v)) {
                // The edge must leave the list before the vertex is tested, or the count would
                // still include it. Ends without a record are passed over.
                remove_vertex_edge(gco_data, v, spike);
                drop_vertex_if_unused(gco_data, v);
            }
        clear_entity(gco_data, spike);
    }
    clear_entity(gco_data, neighbour);
    return 0;
}

// ---- trim of a longer neighbour back to the spike's far end -------------------------------------------------

int trim_spike_neighbour(Gco_data *gco_data, int face, int slot, int neighbour, int side,
                         int neighbour_domain_position, int neighbour_slot, int shared_end, int sample_index,
                         const double *samples)
{
    // Splits the neighbour at the spike's far end, drops the piece beside the spike from this face
    // and gives that stretch to the spike in the other face. samples must reach as far as
    // sample_index, because its upper bound cannot be checked here.
    Gco_face *f = face_record(gco_data, face);
    if (!f || !samples || slot < 0 || slot >= total_slots(f) || neighbour_slot < 0 ||
        neighbour_slot >= total_slots(f) || shared_end < 0 || shared_end > 1 || sample_index < 0)
        return -1;
    const int spike = f->edgeptr[slot];
    Gco_edge *s = edge_record(gco_data, spike);
    Gco_edge *nb = edge_record(gco_data, neighbour);
    if (!s || !nb || spike == neighbour || f->edgeptr[neighbour_slot] != neighbour || !uses_face(s, face) ||
        !uses_face(nb, face))
        return -1;
    const int other = other_face_of(nb, face);
    const double *far_point = samples + 3 * sample_index;

    // u1 and u2 mark the same point on two different uv curves, one for each face. Both are found
    // before any edit, so a failed search leaves the model as it was.
    double u1 = 0.0, u2 = 0.0;
    if (find_uv_curve_param_near_point(gco_data, f->surfid, f->edgecurve[neighbour_slot], far_point, &u1) != 0)
        return -1;
    Gco_face *of = nullptr;
    int other_domain = -1, other_slot = -1;
    if (other >= 0) {
        of = face_record(gco_data, other);
        int pos;
        if (!of || find_face_edge(of, neighbour, &other_domain, &pos, &other_slot) != 0 ||
            find_uv_curve_param_near_point(gco_data, of->surfid, of->edgecurve[other_slot], far_point, &u2) != 0)
            return -1;
    }
    const int shared = nb->vertid[shared_end];
    const int spike_far = s->vertid[0] == shared ? s->vertid[1] : s->vertid[0];
    if (!vertex_record(gco_data, shared) || !vertex_record(gco_data, spike_far)) return -1;
    const int spike_dir = f->direction[slot], neighbour_dir = f->direction[neighbour_slot];

    // The split gives the new id to the piece a forward slot meets second
    // and a reversed slot first; the temporary id belongs on the piece by
    // the tip, which comes second when the neighbour precedes the spike.
    const int temp = free_slot_id(f);
    if (split_face_edge_slot(gco_data, face, neighbour_domain_position, neighbour_slot, u1, temp) != 0) return -1;
    f = face_record(gco_data, face);
    // A forward previous neighbour already has the new id on its second piece, by the tip, and
    // needs no swap. If it is reversed, the new id is on the first piece and the two are
    // exchanged; for a following neighbour the cases are the other way round.
    if ((side < 0) != (neighbour_dir > 0)) swap_slot_ids(f, neighbour_slot, neighbour_slot + 1);

    remove_vertex_edge(gco_data, shared, neighbour);
    // The neighbour now stops at the spike's far vertex. If it ran from A to the tip T and the
    // spike ran from T to S, it now runs from A to S; the end is changed before the curve is
    // trimmed to its vertices.
    nb->vertid[shared_end] = spike_far;
    add_vertex_edge_id(gco_data, spike_far, neighbour);
    trim_edge_curve_to_vertices(gco_data, neighbour);

    // The temporary id names one slot of this face, because it was chosen as unheld, so this
    // removes just the piece beside the spike.
    if (remove_face_edge(f, spike) != 0 || remove_face_edge(f, temp) != 0) return -1;

    const int face_entry = s->faceid[0] == face ? 0 : 1;
    // The spike gives up this face and takes the neighbour's other face in its place, if there is
    // one. With neither a second face nor a replacement it borders nothing and is deleted.
    if (s->nface == 2) {
        if (other < 0) {
            s->faceid[0] = s->faceid[1 - face_entry];
            s->faceid[1] = -1;
            s->nface = 1;
        } else {
            s->faceid[face_entry] = other;
        }
    } else if (other < 0) {
        for (int v : s->vertid)
            if (vertex_record(gco_data, v)) {
                // The spike's far vertex survives this, since the shortened neighbour was added to
                // it above.
                remove_vertex_edge(gco_data, v, spike);
                drop_vertex_if_unused(gco_data, v);
            }
        clear_entity(gco_data, spike);
    } else {
        s->faceid[0] = other;
    }

    // The other face ran along the whole neighbour, so its slot is split too, and the spike's id
    // goes to the new piece.
    if (of && split_face_edge_slot(gco_data, other, other_domain, other_slot, u2, spike) == 0) {
        of = face_record(gco_data, other);
        const int direction_there = of->direction[other_slot];
        // The new id lands second in a forward slot and first in a reversed one, while the spike
        // belongs on the piece by the tip. Worked through for both directions, the two places
        // differ exactly when shared_end is 0.
        const int new_at = direction_there > 0 ? other_slot + 1 : other_slot;
        const int tip_at = tip_at_loop_end(direction_there, shared_end) ? other_slot + 1 : other_slot;
        if (new_at != tip_at) swap_slot_ids(of, other_slot, other_slot + 1);
        const int spike_slot = of->edgeptr[other_slot] == spike ? other_slot : other_slot + 1;
        // Like signs in the first face mean opposite curve directions, so the spike cannot keep
        // the direction of the neighbour it replaces.
        if (neighbour_dir * spike_dir > 0) of->direction[spike_slot] = -of->direction[spike_slot];
    }
    return 0;
}

// ---- an edge running back along its successor ---------------------------------------------------------------

int edge_runs_along_next(Gco_data *gco_data, int face, int slot, double tol)
{
    // Answers 1 when more than half of the samples lie on the following edge. A failed lookup
    // counts as no, so 0 does not prove that the edges are apart.
    Slot_samples sampled;
    if (sample_slot_edge(gco_data, face, slot, 10.0, 5, &sampled) != 0) return 0;
    const Gco_edge *e = edge_record(gco_data, sampled.edge);
    int next = -1;
    const int loop_end = sampled.direction > 0 ? e->vertid[1] : e->vertid[0];
    if (get_adjacent_loop_edge(gco_data, face, sampled.edge, loop_end, &next) != 0) return 0;
    const Gco_edge *ne = edge_record(gco_data, next);
    double r[2];
    if (!ne || get_edge_param_range(gco_data, next, r) != 0) return 0;
    const double lo = std::min(r[0], r[1]), hi = std::max(r[0], r[1]);
    // This margin is a tenth of the one used when a spike is repaired.
    const double margin = (hi - lo) * 1e-4;
    int counted = 0;
    double largest = 0.0;
    for (int i = 0; i < sampled.count; ++i) {
        double foot[3], t = 0.0, d = 0.0;
        if (project_point_to_curve_fixed_tol(gco_data, ne->curvid, &sampled.points[3 * i], foot, &t, &d) != 0)
            continue;
        // Samples come from the loop start towards the shared vertex, so an edge whose first
        // sample is too far away ends with a count of zero. The distance is tested before the
        // range, so a close sample past the end is merely not counted.
        if (d > tol) break;
        if (t < lo - margin || t > hi + margin) continue;
        ++counted;
        largest = std::max(largest, d);
    }
    // Skipped samples still weigh in the total: of 10 samples, 6 must count and 5 are not enough.
    // A distance equal to the tolerance passes the loop but fails here.
    return 2 * counted > sampled.count && largest < tol ? 1 : 0;
}
