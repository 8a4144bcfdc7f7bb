// Contour domains made clean loops: one-curve domains split in two, curves
// brought into one form, placed, ordered head to tail, joined across small
// gaps, fitted into the contour plane and given their sense.
//
// Ordering compares every remaining curve with the chain end, so a domain of
// n curves costs O(n^2) at most, whatever the size of the model.
#include "catia4/read/cat_solids.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <vector>

#include "catia4/read/cat_model.h"
#include "gco/entities.h"
#include "gco/freeform.h"
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "brep/brep_transform.h"
#include "geometry/transform.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// The trace below is printed only when cat_debug_level equals this value exactly; a higher level
// does not switch it on.
constexpr int DEBUG_CONTOUR = 21;

// Squared distance, which saves the root in the ordering loops. The ordering limits are squared
// too: 1e-6 there stands for a distance of 0.001.
double dist2(const double *a, const double *b)
{
    const double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

// Type code of a record, or 0 when its header or entity is missing. Callers test the code before
// they use the entity pointer, cast as a conic for 2, a string for 3 and a pcurve for 6, so an
// empty record matches no branch.
int entity_type(const Gco_data &record)
{
    return record.header && record.entity ? record.header->entity_type : 0;
}

// Curve k of a domain moved to position j, its end-point row with it.
void swap_curves(int *ids, double *ends, int *sense, int j, int k)
{
    if (j == k) return;
    std::swap(ids[j], ids[k]);
    // The end-point table is indexed by position and not by curve id, so its row must move
    // together with the id or later distance tests would read another curve's points.
    for (int c = 0; c < 6; ++c) std::swap(ends[6 * j + c], ends[6 * k + c]);
    if (sense) std::swap(sense[j], sense[k]);
}

// The curve from `from` on whose start or end lies nearest to p, counting
// only distances below `limit`; its index (-1 for none) and whether its end
// is the near one.
int nearest_curve(const double *ends, int from, int n, const double *p, double limit, bool *near_end,
                  double *best)
{
    int found = -1;
    *best = limit;
    // Both tests are strict, so an equal distance keeps the earlier curve, and its start rather
    // than its end. When nothing beats the limit, near_end is left as the caller set it.
    for (int i = from; i < n; ++i) {
        const double ds = dist2(p, &ends[6 * i]), de = dist2(p, &ends[6 * i + 3]);
        if (ds < *best) {
            *best = ds;
            found = i;
            *near_end = false;
        }
        if (de < *best) {
            *best = de;
            found = i;
            *near_end = true;
        }
    }
    return found;
}

// Rewrites a trimmed two-pole line as a full one over the same parameter range. The poles are
// relative to the origin, so the origin moves to the trimmed start, pole 0 becomes zero and pole 1
// the difference of the ends. The knots take the old extents, and the weights in points[3] and
// points[7] are not touched.
void to_untrimmed_segment(Gco_pcurve *p, const double ends[6])
{
    const double e0 = p->extents[0], e1 = p->extents[1];
    for (int k = 0; k < 3; ++k) {
        p->origin[k] = ends[k];
        p->points[k] = 0;
        p->points[4 + k] = ends[3 + k] - ends[k];
    }
    p->knots[0] = e0;
    p->knots[1] = e1;
    p->trim = 0;
}

// Each pcurve untrimmed; false when one cannot be.
bool untrim_pcurves(Gco_data *gco_data, const int *ids, int n)
{
    for (int i = 0; i < n; ++i) {
        Gco_data &r = gco_data[ids[i]];
        if (entity_type(r) != 6) continue;
        auto *p = static_cast<Gco_pcurve *>(r.entity);
        if (!p->trim) continue;
        double ends[6];
        // A straight segment needs no general trimming: its two end points define it completely.
        // Other pcurves, and lines whose end points cannot be found, go through trim_pcurve.
        if (p->degree == 1 && p->npoints == 2 && p->knots && p->points && get_pcurve_end_points(p, ends) == 0) {
            to_untrimmed_segment(p, ends);
            continue;
        }
        // trim_pcurve takes the address of the pointer and may change it, so the record is given
        // the pointer that comes back.
        if (trim_pcurve(&p) != 0) return false;
        r.entity = p;
    }
    return true;
}

// Drops p along the plane normal. The plane is twelve numbers: origin, u, v and normal, three
// each. The normal must have unit length, or the step of d times the normal would not end on the
// plane.
void project_onto_plane(const double plane[12], double *p)
{
    const double *o = plane, *nrm = plane + 9;
    const double d = (p[0] - o[0]) * nrm[0] + (p[1] - o[1]) * nrm[1] + (p[2] - o[2]) * nrm[2];
    for (int k = 0; k < 3; ++k) p[k] -= d * nrm[k];
}

// The gap between two chain points joined at its midpoint; false (after the
// message) when it is wider than the tolerance.
bool join_gap(int index, double *a, double *b, double tolerance)
{
    const double d = dist2(a, b);
    if (cat_debug_level == DEBUG_CONTOUR) print_progress_debug("<FEAT> : %3d %8g", index, d);
    if (d > tolerance) {
        if (cat_debug_level == DEBUG_CONTOUR) print_progress_continue("\n");
        print_progress_error("Error: gap in contour - non joined elements\n");
        return false;
    }
    // Both table entries receive the same midpoint, so the two neighbouring curves are later
    // fitted to identical coordinates and no rounding gap remains between them.
    for (int k = 0; k < 3; ++k) a[k] = b[k] = 0.5 * (a[k] + b[k]);
    if (cat_debug_level == DEBUG_CONTOUR) print_progress_continue(" %8g %10g %10g\n", a[0], a[1], a[2]);
    return true;
}

// Spreads a twelve-number placement into the four rows of three that the transform calls take, in
// stored order and without transposing.
void place_curve_frame(const double placement[12], double m[4][3])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = placement[3 * r + c];
}

// Points whose shoelace terms give a curve's share of the loop area.
void area_points(Gco_data &r, std::vector<double> &points)
{
    // The vector is reused from curve to curve, so it is emptied first. A record of another type,
    // or one without usable points, then adds nothing to the area.
    points.clear();
    const int type = entity_type(r);
    if (type == 3) {
        const auto *s = static_cast<const Gco_string *>(r.entity);
        if (s->nsections < 1 || !s->sections || s->sections[0].npoints < 1 || !s->sections[0].points) return;
        points.assign(s->sections[0].points, s->sections[0].points + 3 * s->sections[0].npoints);
        return;
    }
    if (type != 6) return;
    auto *p = static_cast<Gco_pcurve *>(r.entity);
    if (p->npoints < 1 || !p->points) return;
    // The control polygon stands for the curve only when it is polynomial and has enough poles.
    // Otherwise points are sampled evenly: a quadratic with 3 poles has 3 < 4, so 5 points are
    // taken at 0, 1/4, 1/2, 3/4 and 1 of its range.
    if (p->rational || p->npoints < p->degree + 2) {
        double t0 = 0, t1 = 0;
        if (get_pcurve_extents(p, &t0, &t1) != 0) return;
        const int m = p->degree + p->npoints;
        std::vector<double> params(static_cast<size_t>(m));
        for (int k = 0; k < m; ++k) params[static_cast<size_t>(k)] = m > 1 ? t0 + (t1 - t0) * k / (m - 1) : t0;
        points.resize(3 * static_cast<size_t>(m));
        if (eval_nurbs_pcurve_points(p, m, params.data(), 0, points.data()) != 0) points.clear();
        return;
    }
    points.resize(3 * static_cast<size_t>(p->npoints));
    // Poles are stored four numbers apart and relative to the pcurve origin; adding the origin
    // puts all curves of the loop into the same coordinates.
    for (int k = 0; k < p->npoints; ++k)
        for (int c = 0; c < 3; ++c) points[3 * static_cast<size_t>(k) + c] = p->points[4 * k + c] + p->origin[c];
}

// Every curve placed by traspa, then by trasfc.
bool place_curves(Gco_data *gco_data, const int *ids, int n, const double traspa[12], const double trasfc[12])
{
    double ma[4][3], mc[4][3];
    place_curve_frame(traspa, ma);
    place_curve_frame(trasfc, mc);
    // The two placements do not commute in general, so traspa must be applied before trasfc. A
    // failure returns at once and leaves the curves already handled in their moved state.
    for (int i = 0; i < n; ++i)
        if (transform_curve_entity(ma, &gco_data[ids[i]]) != 0) return false;
    for (int i = 0; i < n; ++i)
        if (transform_curve_entity(mc, &gco_data[ids[i]]) != 0) return false;
    return true;
}

// The start and end point of every curve (six doubles each).
bool curve_ends(Gco_data *gco_data, const int *ids, int n, double *ends)
{
    const double params[2] = {0, 1};
    for (int i = 0; i < n; ++i)
        if (eval_curve_points(gco_data, ids[i], 2, params, 1, ends + 6 * static_cast<size_t>(i)) != 0) return false;
    return true;
}

// The curves ordered head to tail, each running the way the order asks.
void order_and_turn(Gco_data *gco_data, int *ids, int n, double *ends)
{
    if (n < 2) return;
    std::vector<int> sense(static_cast<size_t>(n));
    // Ordering permutes ids and ends together but changes no geometry. It only reports in sense
    // which curves run backwards, and the loop below then reverses those entities.
    order_contour_curves(ends, ids, n, sense.data());
    for (int i = 0; i < n; ++i) {
        if (sense[static_cast<size_t>(i)] != -1) continue;
        reverse_contour_curve(&gco_data[ids[i]]);
        double *e = ends + 6 * static_cast<size_t>(i);
        // The row is swapped along with the entity, so from here on row i holds the start and then
        // the end in chain direction. The joining and fitting steps depend on that.
        for (int k = 0; k < 3; ++k) std::swap(e[k], e[3 + k]);
    }
}

}  // namespace

// Halves the curve in slot at the middle of its parameter range and puts the second half in
// new_slot, which must exist in the array and be free. Conics and pcurves can be split; another
// type is reported and gives -1.
int split_curve_in_two(Gco_data *gco_data, int slot, int new_slot)
{
    Gco_data &r = gco_data[slot];
    Gco_data &half = gco_data[new_slot];
    const int type = entity_type(r);
    void *copy = nullptr;
    if (type == 2) {
        auto *c = static_cast<Gco_conic *>(r.entity);
        Gco_conic *second = copy_conic(&c);
        if (!second) return -1;
        // The first half ends at the angle where the second begins, so they meet exactly. An arc
        // from 0 to 2 pi becomes 0 to pi and pi to 2 pi.
        const double mid = 0.5 * (c->start_angle + c->end_angle);
        second->start_angle = mid;
        c->end_angle = mid;
        copy = second;
    } else if (type == 6) {
        auto *p = static_cast<Gco_pcurve *>(r.entity);
        double t0 = 0, t1 = 0;
        if (get_pcurve_extents(p, &t0, &t1) != 0) return -1;
        Gco_pcurve *second = copy_pcurve(&p);
        if (!second) return -1;
        const double mid = 0.5 * (t0 + t1);
        // Both halves keep the full set of poles and knots and differ only in their extents, so
        // the trim flag must be set on each for the extents to count.
        p->trim = second->trim = 1;
        p->extents[0] = t0;
        p->extents[1] = mid;
        second->extents[0] = mid;
        second->extents[1] = t1;
        copy = second;
    } else {
        print_progress_info("Split curve for unsupported curve - type %d\n", type);
        return -1;
    }
    // The new slot does not own the copy yet, so when the header cannot be copied the second half
    // has to be freed here, by the routine that fits its type.
    Gco_entity_header *header = copy_entity_header(&r.header);
    if (!header) {
        if (type == 2) {
            auto *c = static_cast<Gco_conic *>(copy);
            free_conic(&c);
        } else {
            auto *p = static_cast<Gco_pcurve *>(copy);
            free_pcurve(&p);
        }
        return -1;
    }
    half.header = header;
    half.he_id = r.he_id;
    half.entity = copy;
    return 0;
}

// Gives each one-curve domain a second curve, because ordering and joining need two curves to tell
// a loop's direction. With counts {1, 4}, curves {7, 8, 9, 10, 11} and *num_ents 20, the list
// becomes {7, 20, 8, 9, 10, 11}, counts {2, 4} and *num_ents 21. gco_data must have room for one
// more record per one-curve domain.
int split_single_curve_domains(int, int nbdom, int *counts, int **curves, Gco_data *gco_data, int *num_ents)
{
    int single = 0, total = 0;
    for (int d = 0; d < nbdom; ++d) {
        if (counts[d] == 1) ++single;
        total += counts[d];
    }
    if (single == 0) return 0;
    std::vector<int> list;
    list.reserve(static_cast<size_t>(total + single));
    const int *old = *curves;
    int at = 0;
    for (int d = 0; d < nbdom; ++d) {
        for (int k = 0; k < counts[d]; ++k) list.push_back(old[at + k]);
        if (counts[d] == 1) {
            // A curve that cannot be split leaves a loop that closes on itself.
            if (split_curve_in_two(gco_data, old[at], *num_ents) != 0) return -1;
            // The new half directly follows the curve it came from, so every domain stays one
            // contiguous run in the list.
            list.push_back(*num_ents);
            ++*num_ents;
        }
        at += counts[d];
    }
    // The caller's array is released with free, so its replacement has to come from malloc. The
    // old array is given up only after the new one is filled.
    auto *replaced = static_cast<int *>(std::malloc(sizeof(int) * list.size()));
    if (!replaced) return -1;
    std::copy(list.begin(), list.end(), replaced);
    std::free(*curves);
    *curves = replaced;
    // The counts change last because the loop above still needs the old values to step through the
    // old list.
    for (int d = 0; d < nbdom; ++d)
        if (counts[d] == 1) counts[d] = 2;
    return 0;
}

void reverse_contour_curve(Gco_data *record)
{
    const int type = entity_type(*record);
    if (type == 3) {
        auto *s = static_cast<Gco_string *>(record->entity);
        if (s->nsections < 1 || !s->sections || !s->sections[0].points) return;
        double *p = s->sections[0].points;
        // Whole points are exchanged from both ends towards the middle; with an odd number the
        // middle point stays where it is.
        for (int i = 0, j = s->sections[0].npoints - 1; i < j; ++i, --j)
            for (int c = 0; c < 3; ++c) std::swap(p[3 * i + c], p[3 * j + c]);
    } else if (type == 6) {
        auto *p = static_cast<Gco_pcurve *>(record->entity);
        reverse_pcurve(&p);
    }
}

int string_to_line_pcurve(Gco_data *record)
{
    auto *s = static_cast<Gco_string *>(record->entity);
    // The type test comes first: a record without an entity has type 0 and returns before s is
    // read. Type 3 also proves that a header exists, so it is written below without a check.
    if (entity_type(*record) != 3 || s->nsections < 1 || !s->sections || s->sections[0].npoints < 2 ||
        !s->sections[0].points)
        return -1;
    const double *a = s->sections[0].points, *b = a + 3;
    // The first point becomes the pcurve origin, so pole 0 is zero and pole 1 is the difference b
    // - a, both with weight 1.
    const double points[8] = {0, 0, 0, 1, b[0] - a[0], b[1] - a[1], b[2] - a[2], 1};
    const double knots[2] = {0, 1}, extents[2] = {0, 1};
    Gco_pcurve *line = create_pcurve(GCO_CREATE_PCURVE_N, 1, 2, points, knots, a, 0, extents, 1, 0, 0, 1, 0);
    if (!line) return -1;
    // The points a and b lie inside the string, so it can be freed only after the pcurve is built.
    // If creation fails, the record still holds its string.
    free_string(&s);
    record->entity = line;
    record->header->entity_type = 6;
    return 0;
}

namespace {

// The curve nearest to either end of the first moved to position 1, the
// first reversed when that curve lies off its start.
void find_second_curve(double *ends, int *ids, int n, int *sense)
{
    const double *s0 = &ends[0], *e0 = &ends[3], *s1 = &ends[6];
    bool near_end_s = false, near_end_e = false;
    double ds = 0, de = 0;
    // The distances to the start of curve 1 serve as the limits. If no end point lies nearer,
    // curve 1 is taken forwards at that distance, so a second curve is always chosen.
    const double start_s = dist2(s0, s1), start_e = dist2(e0, s1);
    int is = nearest_curve(ends, 1, n, s0, start_s, &near_end_s, &ds);
    int ie = nearest_curve(ends, 1, n, e0, start_e, &near_end_e, &de);
    if (is < 0) is = 1, ds = start_s, near_end_s = false;
    if (ie < 0) ie = 1, de = start_e, near_end_e = false;
    int chosen = 0;
    bool near_end = false;
    // The side of the first curve with the smaller gap wins. On a tie it keeps its direction, and
    // sense[0] stays at the 1 set by the caller.
    if (de > ds) {
        sense[0] = -1;
        chosen = is;
        near_end = near_end_s;
    } else {
        chosen = ie;
        near_end = near_end_e;
    }
    swap_curves(ids, ends, nullptr, 1, chosen);
    sense[1] = near_end ? -1 : 1;
}

// The curve from k on nearest to the chain end p moved to position k; the
// gap that remains.
double find_next_curve(double *ends, int *ids, int k, int n, const double *p, int *sense)
{
    // The start of the curve already at k sets the limit, so another curve replaces it only when
    // strictly nearer. Its own end is also searched and may win, which turns it round in place.
    const double ds = dist2(p, &ends[6 * k]);
    bool near_end = false;
    double gap = 0;
    int next = nearest_curve(ends, k, n, p, ds, &near_end, &gap);
    if (next < 0) next = k, gap = ds, near_end = false;
    swap_curves(ids, ends, nullptr, k, next);
    sense[k] = near_end ? -1 : 1;
    return gap;
}

// A curve from k on that lies nearer than the gap to the first curve's
// stored start goes to position k, and the chain so far is turned round so
// that it goes on from there.
void attach_at_chain_start(double *ends, int *ids, int k, int n, double gap, int *sense)
{
    // The search is limited to less than the gap left at the chain end, so the chain is turned
    // only when its other side offers a closer match.
    bool near_end = false;
    double found_gap = 0;
    const int back = nearest_curve(ends, k, n, &ends[0], gap, &near_end, &found_gap);
    if (back < 0) return;
    swap_curves(ids, ends, nullptr, k, back);
    sense[k] = near_end ? -1 : 1;
    // Turning the chain means reversing the order and also each curve's sense. A, B with senses 1,
    // 1 and a curve C at the start of A become B, A, C with senses -1, -1 and the sense found for
    // C.
    for (int i = 0, j = k - 1; i < j; ++i, --j) swap_curves(ids, ends, sense, i, j);
    for (int i = 0; i < k; ++i) sense[i] = -sense[i];
}

}  // namespace

// Sorts ids and ends into a chain and fills sense with 1 for a curve that runs as stored and -1
// for one to be reversed. The first pair fixes the direction; each later curve is then matched to
// the free end of the one before it.
void order_contour_curves(double *ends, int *ids, int n, int *sense)
{
    for (int i = 0; i < n; ++i) sense[i] = 1;
    if (n < 2) return;
    const double *s0 = &ends[0], *e0 = &ends[3], *s1 = &ends[6], *e1 = &ends[9];
    // The index of the smallest distance selects the senses. With curve 0 from x = 0 to 1 and
    // curve 1 from x = 2 to 1, the values are 4, 1, 1, 0, so index 3 gives {1, -1}. Two halves of
    // a closed loop tie at indices 1 and 2; the lower one wins and both are reversed.
    const double pairs[4] = {dist2(s0, s1), dist2(s0, e1), dist2(e0, s1), dist2(e0, e1)};
    int best = 0;
    for (int k = 1; k < 4; ++k)
        if (pairs[k] < pairs[best]) best = k;
    if (pairs[best] <= 1e-5) {
        const int senses[4][2] = {{-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
        sense[0] = senses[best][0];
        sense[1] = senses[best][1];
    } else {
        find_second_curve(ends, ids, n, sense);
    }
    for (int k = 2; k < n; ++k) {
        const double *prev = &ends[6 * (k - 1)];
        // The free end of the chain is the stored end of the previous curve, or its stored start
        // when that curve runs backwards.
        const double *p = sense[k - 1] == 1 ? prev + 3 : prev;
        const double ds = dist2(p, &ends[6 * k]), de = dist2(p, &ends[6 * k + 3]);
        // A curve that already touches the chain stays in place, so a list stored in order is
        // passed through without any searching.
        if (std::min(ds, de) <= 1e-6) {
            sense[k] = de > ds ? 1 : -1;
            continue;
        }
        const double gap = find_next_curve(ends, ids, k, n, p, sense);
        if (gap > 1e-6) attach_at_chain_start(ends, ids, k, n, gap, sense);
    }
}

int fit_string_to_contour(Gco_data *record, const double joined[6], const double plane[12])
{
    auto *s = static_cast<Gco_string *>(record->entity);
    if (s->nsections != 1 || !s->sections || s->sections[0].npoints < 1 || !s->sections[0].points) return -1;
    double *p = s->sections[0].points;
    const int n = s->sections[0].npoints;
    // The joined ends are written before the projection loop, so they are brought into the plane
    // with all the other points.
    for (int k = 0; k < 3; ++k) {
        p[k] = joined[k];
        p[3 * (n - 1) + k] = joined[3 + k];
    }
    double worst = 0;
    for (int i = 0; i < n; ++i) {
        double *q = &p[3 * i];
        const double d = (q[0] - plane[0]) * plane[9] + (q[1] - plane[1]) * plane[10] + (q[2] - plane[2]) * plane[11];
        // The signed distance of largest size is kept for the message. Being off the plane only
        // gives a warning; the points are flattened all the same.
        if (std::fabs(d) > std::fabs(worst)) worst = d;
        for (int k = 0; k < 3; ++k) q[k] -= d * plane[9 + k];
    }
    if (std::fabs(worst) > 0.1) print_progress_warn("Warning: contour curve not in defined plane- error %f\n", worst);
    return 0;
}

// Moves the pcurve to the joined ends and into the plane by rebasing its poles on a new origin,
// the projected joined start. For the plane z = 0, old origin 0 and joined ends (0.01, 0, 0.02)
// and (5, 0, 0), the origin becomes (0.01, 0, 0) and the last pole (4.99, 0, 0).
int fit_pcurve_to_contour(Gco_data *record, const double joined[6], const double plane[12])
{
    auto *p = static_cast<Gco_pcurve *>(record->entity);
    if (p->npoints < 1 || !p->points) return -1;
    double origin[3] = {joined[0], joined[1], joined[2]};
    project_onto_plane(plane, origin);
    const double old[3] = {p->origin[0], p->origin[1], p->origin[2]};
    const int last = p->npoints - 1;
    // The last pole is set relative to the old origin because the loop below adds that origin back
    // to each pole, projects it and subtracts the new one.
    for (int k = 0; k < 3; ++k) p->points[4 * last + k] = joined[3 + k] - old[k];
    for (int i = 1; i < p->npoints; ++i) {
        double *q = &p->points[4 * i];
        double a[3] = {q[0] + old[0], q[1] + old[1], q[2] + old[2]};
        project_onto_plane(plane, a);
        for (int k = 0; k < 3; ++k) q[k] = a[k] - origin[k];
    }
    for (int k = 0; k < 3; ++k) {
        p->points[k] = 0;
        p->origin[k] = origin[k];
    }
    return 0;
}

// Prepares one contour domain: converts, places, drops tiny curves, orders, joins and finally
// fits. On success *count holds the number of curves kept, ids lists them in chain order and plane
// receives the placed contour plane. Any -1 can leave records already converted or moved.
int chain_contour_curves(Gco_data *gco_data, int *ids, int *count, int iclos, const double frame[9],
                         const double traspa[12], const double trasfc[12], double plane[12])
{
    int n = *count;
    const bool keep = translator_options.keep_cntr_form == 1;
    const double f = translator_options.units;
    // A tenth of a unit scaled by the units option: 0.1 for a factor of 1, about 0.0039 for 25.4.
    // Factors of 0.1 or less, zero included, use 0.1 and so avoid the division.
    const double tolerance = f > 0.1 ? 0.1 / f : 0.1;
    if (!keep)
        for (int i = 0; i < n; ++i)
            if (entity_type(gco_data[ids[i]]) == 2 && conic_to_nurbs_pcurve(&gco_data[ids[i]]) != 0) return -1;
    // Fitting later writes the first and last poles, and a trimmed curve does not end at those, so
    // the trims must be removed first.
    if (!untrim_pcurves(gco_data, ids, n)) return -1;
    if (!keep)
        for (int i = 0; i < n; ++i)
            if (entity_type(gco_data[ids[i]]) == 3 && string_to_line_pcurve(&gco_data[ids[i]]) != 0) return -1;
    double contour[12];
    if (make_plane_frame(frame, contour) != 0) return -1;
    if (!place_curves(gco_data, ids, n, traspa, trasfc)) return -1;
    // The frame passes through trasfc alone while the curves pass through traspa as well, so it
    // must already be given in the space that traspa moves the curves into.
    if (transform_plane_frame(trasfc, contour, plane) != 0) return -1;

    std::vector<double> ends(6 * static_cast<size_t>(n));
    if (!curve_ends(gco_data, ids, n, ends.data())) return -1;
    for (int i = 0; i < n; ++i) {
        if (cat_debug_level == DEBUG_CONTOUR) {
            const double *e = &ends[6 * static_cast<size_t>(i)];
            print_progress_debug("<FEAT> : %3d - %8g %8g %8g   %8g %10g %10g\n", i, e[0], e[1], e[2], e[3], e[4], e[5]);
        }
    }
    if (n > 1) {
        int kept = 0;
        for (int i = 0; i < n; ++i) {
            const double *e = &ends[6 * static_cast<size_t>(i)];
            const double d = dist2(e, e + 3);
            // Both sides are squared, so this drops curves whose ends lie closer than a tenth of
            // the tolerance: 0.01 apart for a tolerance of 0.1. A lone curve is never tested,
            // since a closed one would be dropped.
            const bool small = d < 0.01 * tolerance * tolerance;
            if (cat_debug_level == DEBUG_CONTOUR) {
                print_progress_debug("<FEAT> : %3d length %8g", i, d);
                print_progress_continue(small ? "- insignificant\n" : "\n");
            }
            if (small) continue;
            // Kept entries move down over the dropped ones in ids and ends alike. The dropped
            // record itself stays in gco_data; only the list forgets it.
            ids[kept] = ids[i];
            std::copy(e, e + 6, &ends[6 * static_cast<size_t>(kept)]);
            ++kept;
        }
        n = kept;
    }
    *count = n;
    order_and_turn(gco_data, ids, n, ends.data());
    for (int i = 1; i < n; ++i)
        if (!join_gap(i, &ends[6 * static_cast<size_t>(i - 1) + 3], &ends[6 * static_cast<size_t>(i)], tolerance))
            return -1;
    if (iclos == 1 && n > 0 && !join_gap(0, &ends[6 * static_cast<size_t>(n - 1) + 3], &ends[0], tolerance))
        return -1;
    // Joining has changed only the table of ends. This step carries the shared points into the
    // strings and pcurves themselves.
    for (int i = 0; i < n; ++i) {
        Gco_data &r = gco_data[ids[i]];
        const double *e = &ends[6 * static_cast<size_t>(i)];
        if (entity_type(r) == 3)
            fit_string_to_contour(&r, e, plane);
        else if (entity_type(r) == 6)
            fit_pcurve_to_contour(&r, e, plane);
    }
    return 0;
}

// Gives the loop the direction asked for by sense, from the integral of y dx in plane coordinates.
// A unit square run from u towards v sums to -1, so sense 1 leaves it and sense -1 reverses it. A
// zero area or a zero sense changes nothing.
void orient_contour_loop(Gco_data *gco_data, int *ids, int n, int iclos, const double closing[12],
                         const double plane[12], int sense)
{
    const double *o = plane, *u = plane + 3, *v = plane + 6;
    auto X = [&](const double *p) { return (p[0] - o[0]) * u[0] + (p[1] - o[1]) * u[1] + (p[2] - o[2]) * u[2]; };
    auto Y = [&](const double *p) { return (p[0] - o[0]) * v[0] + (p[1] - o[1]) * v[1] + (p[2] - o[2]) * v[2]; };
    auto add_path = [&](const double *points, int m, double *sum) {
        for (int k = 1; k < m; ++k) {
            const double *a = &points[3 * (k - 1)], *b = &points[3 * k];
            *sum += 0.5 * (Y(a) + Y(b)) * (X(b) - X(a));
        }
    };
    double sum = 0;
    std::vector<double> points;
    for (int i = 0; i < n; ++i) {
        area_points(gco_data[ids[i]], points);
        add_path(points.data(), static_cast<int>(points.size() / 3), &sum);
    }
    // The integral of an open path depends on where the plane origin lies, so the four closing
    // points, taken as third, fourth, second, first, supply the missing side.
    if (iclos == 0) {
        const double path[12] = {closing[6], closing[7], closing[8], closing[9], closing[10], closing[11],
                                 closing[3], closing[4], closing[5], closing[0], closing[1], closing[2]};
        add_path(path, 4, &sum);
    }
    if (sum * sense <= 0) return;
    // Reversing the list alone would break the head-to-tail order; each curve has to be turned as
    // well.
    std::reverse(ids, ids + n);
    for (int i = 0; i < n; ++i) reverse_contour_curve(&gco_data[ids[i]]);
}

int chain_pipe_path(Gco_data *gco_data, int *ids, int n, int iclos, const double traspa[12], const double trasfc[12])
{
    // A centre line is a space curve: every piece becomes a pcurve whatever
    // keep_cntr_form says, and its ends are joined however far apart.
    for (int i = 0; i < n; ++i)
        if (entity_type(gco_data[ids[i]]) == 2 && conic_to_nurbs_pcurve(&gco_data[ids[i]]) != 0) return -1;
    for (int i = 0; i < n; ++i)
        if (entity_type(gco_data[ids[i]]) == 3 && string_to_line_pcurve(&gco_data[ids[i]]) != 0) return -1;
    if (!place_curves(gco_data, ids, n, traspa, trasfc)) return -1;
    std::vector<double> ends(6 * static_cast<size_t>(n));
    if (!curve_ends(gco_data, ids, n, ends.data())) return -1;
    order_and_turn(gco_data, ids, n, ends.data());
    auto join = [](double *a, double *b) {
        for (int k = 0; k < 3; ++k) a[k] = b[k] = (a[k] + b[k]) / 2;
    };
    for (int i = 1; i < n; ++i) join(&ends[6 * static_cast<size_t>(i - 1) + 3], &ends[6 * static_cast<size_t>(i)]);
    if (iclos == 1 && n > 0) join(&ends[6 * static_cast<size_t>(n - 1) + 3], &ends[0]);
    for (int i = 0; i < n; ++i) {
        if (entity_type(gco_data[ids[i]]) != 6) return -1;
        auto *p = static_cast<Gco_pcurve *>(gco_data[ids[i]].entity);
        if (p->npoints < 1 || !p->points) return -1;
        const double *e = &ends[6 * static_cast<size_t>(i)];
        const int last = p->npoints - 1;
        for (int k = 0; k < 3; ++k) {
            // Each pcurve keeps its own origin here, so the joined points are stored relative to
            // it. Nothing is projected, and the inner poles stay as placed.
            p->points[k] = e[k] - p->origin[k];
            p->points[4 * last + k] = e[3 + k] - p->origin[k];
        }
    }
    return 0;
}

int place_sweep_curves(Gco_data *gco_data, const int *ids, int n, const double frame[9], const double traspa[12],
                       const double trasfc[12], double plane[12])
{
    // Moved as whole entities, as the reference plane and axis are: a
    // profile or spine conic keeps its shape under a scaling or mirroring
    // placement, where the curve transform moves it only rigidly.
    for (const double *placement : {traspa, trasfc})
        for (int i = 0; i < n; ++i)
            if (place_sweep_entity(&gco_data[ids[i]], placement) != 0) return -1;
    double contour[12];
    if (make_plane_frame(frame, contour) != 0 || transform_plane_frame(trasfc, contour, plane) != 0) return -1;
    return 0;
}

// Applies a single placement to one record of the sweep; place_sweep_curves calls it for all
// curves with traspa before any with trasfc.
int place_sweep_entity(Gco_data *record, const double placement[12])
{
    double m[4][3];
    place_curve_frame(placement, m);
    return transform_entity(record, m);
}
