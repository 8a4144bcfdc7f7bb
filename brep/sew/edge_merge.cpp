// Merging of coincident free edges after the sewing has matched their
// vertices: closed edges at one vertex, pairs, and groups of three or more
// paired by the sides their faces lie on. Every merge keeps the first edge
// of a pair, gives it the second one's face, and gives it a curve on both
// faces: the simpler of the two when they lie within a tenth of the
// tolerance, else a refitted one.
#include "brep/face_edge.h"
#include "brep/sew/sew.h"
#include "brep/sew/sew_internal.h"
#include "brep/solid_checks.h"
#include "gco/gco.h"
#include "gco/vector.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/curves.h"
#include "geometry/surface_query.h"
#include "runtime/progress.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

using namespace sew;

namespace {

double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void negate3(double *a)
{
    for (int k = 0; k < 3; ++k) a[k] = -a[k];
}

// Point and tangent at both ends of the edge's curve: start point, start
// tangent, end point, end tangent.
int end_data(Gco_data *g, int e, double *out)
{
    const Gco_edge *ed = edge(g, e);
    // The flag 1 in the call takes these as fractions of the curve's extent, so 0 and 1 are its
    // two ends. Calls that pass 0 there use the curve's own parameters, such as those a projection
    // returns.
    const double params[2] = {0.0, 1.0};
    if (!ed || eval_curve_derivs(g, ed->curvid, 2, params, 1, out) != 0) return SEW_CURVE_FAILED;
    return 0;
}

int curve_of(Gco_data *g, int e)
{
    const Gco_edge *ed = edge(g, e);
    return ed ? ed->curvid : -1;
}

// The sampled first curve's largest distance from the second curve.
int sampled_distance(Gco_data *g, int from_curve, int to_curve, double tol, double *distance)
{
    double *samples = nullptr;
    int n = 0;
    const int r = sample_curve_points(g, from_curve, &samples, &n);
    // Nothing has to be released here: sample_curve hands out an array only on success and leaves
    // the pointer null otherwise.
    if (r != 0) return r;
    max_distance_to_curve(samples, n, g, to_curve, tol, distance);
    std::free(samples);
    return 0;
}

// Takes the first occurrence of edge out of the vertex's list; false when
// the vertex has no edges or does not list it.
bool drop_first_occurrence(Gco_vertex *v, int e)
{
    if (!v || v->ncurves <= 0 || !v->edgelist) return false;
    for (int i = 0; i < v->ncurves; ++i)
        if (v->edgelist[i] == e) {
            // The later entries move down one place, so their order stays. An edge that is listed
            // twice loses its first entry and keeps the second.
            for (int k = i; k + 1 < v->ncurves; ++k) v->edgelist[k] = v->edgelist[k + 1];
            --v->ncurves;
            return true;
        }
    return false;
}

// A reversed copy of curve data of the type, in place.
void reverse_curve_data(void *data, int type)
{
    // Types other than 2, 3 and 6 pass through unchanged.
    if (!data) return;
    if (type == 2) reverse_conic(static_cast<Gco_conic *>(data));
    else if (type == 3) reverse_string(static_cast<Gco_string *>(data));
    else if (type == 6) {
        Gco_pcurve *p = static_cast<Gco_pcurve *>(data);
        reverse_pcurve(&p);
    }
}

// Replaces the curve record's data by data of the type.
void install_curve(Gco_data *g, int curve, void *data, int type)
{
    // Null data leaves the record with the curve it had, so a failed copy or refit costs the edge
    // nothing. Otherwise the record takes ownership of data, which must be a separate copy because
    // the old data is freed first. The record's number does not change, so edges that refer to it
    // stay valid.
    if (!data) return;
    free_entity_data(g, curve);
    g[curve].entity = data;
    g[curve].header->entity_type = static_cast<signed char>(type);
}

} // namespace

// ---- sampling and measures ------------------------------------------------------------------------------------
int tangents_parallel(const double *a, const double *b)
{
    // With d = |a||b|cos, the test amounts to sin squared below 0.008, an angle under about 5.1
    // degrees, whatever the lengths. Tangents 5 degrees apart give 0.0076 and pass, 6 degrees give
    // 0.0109 and fail. The sign of d refuses opposite directions, and a zero tangent fails because
    // d is then 0.
    const double d = dot3(a, b);
    const double aa = dot3(a, a), bb = dot3(b, b);
    return d > 0.0 && 0.008 * aa * bb > std::fabs(d * d - aa * bb) ? 1 : 0;
}

// Measures one way only, from the samples to the curve, so swapping the two curves can give
// another value. Each sample takes six doubles, of which the projection is handed the address of
// the first, the point. Samples whose projection fails add nothing, and a count of 0 gives a
// distance of 0.
int max_distance_to_curve(const double *samples, int count, Gco_data *gco_data, int curve, double tolerance,
                          double *distance)
{
    double best = 0.0;
    for (int i = 0; i < count; ++i) {
        double foot[3], t = 0.0, d = 0.0;
        if (project_point_to_curve(gco_data, curve, samples + 6 * i, 0.01 * tolerance, foot, &t, &d) != 0) continue;
        if (d > best) best = d;
    }
    *distance = best;
    return 0;
}

int sample_curve_points(Gco_data *gco_data, int curve, double **samples, int *count)
{
    return sew::sample_curve(gco_data, curve, 1, true, samples, count);
}

namespace sew {

int sample_curve(Gco_data *gco_data, int curve, int pcurve_extra, bool conic_by_sweep, double **samples, int *count)
{
    *samples = nullptr;
    *count = 0;
    // A type 6 curve is sampled span by span between its knot breakpoints. Other types count as
    // one span between their extents, cut into 10 steps unless the conic rule below sets another
    // number.
    const int type = type_of(gco_data, curve);
    std::vector<double> breaks;
    int a = 10;
    try {
        if (type == 6) {
            Gco_pcurve *p = static_cast<Gco_pcurve *>(gco_data[curve].entity);
            if (!p || !p->knots) return SEW_CURVE_FAILED;
            int nb = 0;
            double *b = nullptr;
            if (get_knot_breakpoints(p->knots, p->npoints + p->degree - 1, p->degree, &nb, &b) != 0 || !b) {
                std::free(b);
                return SEW_NO_MEMORY;
            }
            breaks.assign(b, b + nb);
            std::free(b);
            // The steps per span grow with the degree: a cubic sampled with pcurve_extra 1 gets 4
            // steps in each span.
            a = p->degree + pcurve_extra;
        } else {
            double s = 0.0, e = 0.0;
            if (get_curve_extents(gco_data, curve, &s, &e) != 0) return SEW_CURVE_FAILED;
            breaks = {s, e};
            if (type == 2 && conic_by_sweep) {
                // The sweep comes from the file: a huge or undefined one must
                // fail before the conversion to int, which it would overflow.
                const double steps = (e - s) * 20.0 / 3.0;
                if (!(steps > -1.0 && steps < 100000.0)) return SEW_CURVE_FAILED;
                // About one step for each 0.15 of sweep: a quarter turn gives 10.47 and so 11
                // steps, a full turn 41.89 and so 42.
                a = static_cast<int>(steps) + 1;
            }
        }
        const int n = static_cast<int>(breaks.size()) - 1;
        // At least one span and one step are needed below, where breaks[1] is read and h is
        // divided by a. The upper limit bounds the memory asked for.
        if (n < 1 || a < 1 || a > 100000) return SEW_CURVE_FAILED;
        std::vector<double> params;
        params.reserve(static_cast<size_t>(a) * n + 3);
        // The first sample lies a ten-thousandth of the first span inside the curve, and the last
        // one mirrors this at the other end, so the exact ends are not evaluated. For a span from
        // 0 to 1 with 10 steps the list begins 0.0001, 0.0334, 0.1334.
        const double p0 = 0.9999 * breaks[0] + 0.0001 * breaks[1];
        params.push_back(p0);
        params.push_back(p0 + (breaks[1] - p0) / (3.0 * a));
        double h = 0.0;
        for (int i = 1; i <= n; ++i) {
            const double c = i == 1 ? p0 : breaks[i - 1];
            h = (breaks[i] - c) / a;
            for (int j = 1; j < a; ++j) params.push_back(params.back() + h);
            // Pushing the break itself restarts the next span from an exact value, so rounding
            // from the repeated additions does not carry over. On the last span this entry is
            // replaced after the loop.
            params.push_back(breaks[i]);
        }
        params.back() = params[params.size() - 2] + 0.666 * h;
        params.push_back(0.9999 * breaks[n] + 0.0001 * breaks[n - 1]);
        const int m = static_cast<int>(params.size());
        // Six doubles per parameter, point and then tangent. The array comes from malloc because
        // callers release it with std::free.
        double *out = static_cast<double *>(std::malloc(sizeof(double) * 6 * static_cast<size_t>(m)));
        if (!out) return SEW_NO_MEMORY;
        if (eval_curve_derivs(gco_data, curve, m, params.data(), 0, out) != 0) {
            std::free(out);
            return SEW_CURVE_FAILED;
        }
        *samples = out;
        *count = m;
        return 0;
    } catch (const std::bad_alloc &) {
        return SEW_NO_MEMORY;
    }
}

} // namespace sew

// ---- merge of one pair ----------------------------------------------------------------------------------------
void keep_simpler_curve(Gco_data *gco_data, const int *pair, const int *directions)
{
    // Simplicity ranks type 3 first, then type 2, then type 6 curves by degree and point count.
    // The kept edge's curve stays on a tie, which also covers two edges that share one curve
    // record. Other combinations leave the kept curve alone.
    const int kc = curve_of(gco_data, pair[0]), rc = curve_of(gco_data, pair[1]);
    if (kc < 0 || rc < 0) return;
    const int kt = type_of(gco_data, kc), rt = type_of(gco_data, rc);
    const bool reverse = directions[0] != directions[1];
    auto take_removed = [&]() {
        // A copy is needed because merge_edge_pair deletes the removed edge's curve record right
        // afterwards. It is reversed when the two edges run opposite ways, so that it still runs
        // from the kept edge's start to its end.
        void *copy = nullptr;
        copy_curve(&gco_data[rc], rt, &copy);
        if (!copy) return;
        if (reverse) reverse_curve_data(copy, rt);
        install_curve(gco_data, kc, copy, rt);
    };
    if (kt == 3) return;
    if (rt == 3) {
        take_removed();
        return;
    }
    if (kt == 2) return;
    if (rt == 2) {
        take_removed();
        return;
    }
    if (kt == 6 && rt == 6) {
        const Gco_pcurve *k = static_cast<const Gco_pcurve *>(gco_data[kc].entity);
        const Gco_pcurve *r = static_cast<const Gco_pcurve *>(gco_data[rc].entity);
        // Degree counts before the number of points: degree 2 with 50 points replaces degree 3
        // with 5, while at equal degree 12 points replace 20.
        if (k && r && (r->degree < k->degree || (r->degree == k->degree && r->npoints < k->npoints))) take_removed();
    }
}

// Joins pair[1] into pair[0]. The directions are +1 or -1 and matter only relative to each other.
// Both edges must already share their vertices, since the removed edge is looked up at the kept
// edge's ends. On success the record of pair[1] is gone, so callers must not use that number
// again.
int merge_edge_pair(Gco_data *gco_data, const int *pair, const int *directions, double offset, double tolerance)
{
    Gco_edge *kept = edge(gco_data, pair[0]);
    Gco_edge *gone = edge(gco_data, pair[1]);
    // Every check comes before the first change, so that a refused pair
    // (1008) is left as it was.
    if (!kept || !gone || pair[0] == pair[1] || gone->nface < 1) return SEW_TOPOLOGY;
    const int f = gone->faceid[0];
    Gco_face *fc = face(gco_data, f);
    int dom = 0, pos = 0, idx = 0;
    if (!fc || fc->ndom <= 0 || find_face_edge(fc, pair[1], &dom, &pos, &idx) != 0) return SEW_TOPOLOGY;
    // This has to precede the refit below, which takes its second surface from the kept edge's
    // second face.
    kept->faceid[1] = f;
    kept->nface = 2;
    fc->edgeptr[idx] = pair[0];
    // The face must still run through this edge the same way in space. With directions 1 and -1
    // the product is -1, so a face that used the removed edge forwards now uses the kept one
    // backwards.
    fc->direction[idx] *= directions[0] * directions[1];
    if (debug_on())
        print_progress_info("Merge edge %d with edge %d between vertices %d & %d, faces %d & %d\n", pair[0], pair[1],
                            kept->vertid[0], kept->vertid[1], kept->faceid[0], f);

    // With a tolerance of 0.01, an offset of 0.0005 keeps one of the two curves, while 0.004 leads
    // to a refit. Both ways read the removed edge and its curve, so they must come before the
    // deletions.
    if (offset < 0.1 * tolerance) {
        keep_simpler_curve(gco_data, pair, directions);
    } else {
        void *curve = nullptr;
        int type = 0;
        refit_merged_edge_curve(gco_data, pair, tolerance, &curve, &type);
        install_curve(gco_data, kept->curvid, curve, type);
    }

    // Read before the edge's record is deleted, as is the comparison with the kept edge's curve.
    const int removed_curve = gone->curvid;
    // Two edges on one curve record: the kept edge still needs it.
    if (removed_curve != kept->curvid) delete_record(gco_data, removed_curve);
    delete_record(gco_data, pair[1]);

    const double t = 0.05 * tolerance;
    // A closed edge has the same vertex at both ends. The loop below would adjust that vertex
    // twice, and would fail on its second pass if the removed edge were listed there just once.
    if (kept->vertid[0] == kept->vertid[1]) {
        remove_vertex_edge(gco_data, kept->vertid[0], pair[1]);
        improve_vertex_position(gco_data, kept->vertid[0], t);
        return 0;
    }
    for (int k = 0; k < 2; ++k) {
        const int v = kept->vertid[k];
        if (!drop_first_occurrence(vertex(gco_data, v), pair[1])) return SEW_TOPOLOGY;
        improve_vertex_position(gco_data, v, t);
    }
    return 0;
}

// Returns 1 when the pair may merge, 0 when the curves lie too far apart, and an error code
// otherwise. The offset starts at 100 times the tolerance, so a pair refused before the sampling
// never looks close.
int measure_edge_pair_offset(Gco_data *gco_data, const int *pair, double tolerance, double *offset)
{
    *offset = 100.0 * tolerance;
    const Gco_edge *a = edge(gco_data, pair[0]), *b = edge(gco_data, pair[1]);
    if (!a || !b) return SEW_TOPOLOGY;
    // The edges must join the same two vertices, in the same order (1) or in the opposite one
    // (-1). Closed edges at one common vertex match the first test and get 1.
    int sense = 0;
    if (b->vertid[0] == a->vertid[0] && b->vertid[1] == a->vertid[1]) sense = 1;
    else if (b->vertid[0] == a->vertid[1] && b->vertid[1] == a->vertid[0]) sense = -1;
    else return SEW_TOPOLOGY;
    for (int k = 0; k < 2; ++k) {
        const Gco_vertex *v = vertex(gco_data, a->vertid[k]);
        if (!v) return SEW_TOPOLOGY;
        double foot[3], ta = 0.0, tb = 0.0, d = 0.0, da[6], db[6];
        if (project_point_to_curve(gco_data, a->curvid, v->org, 0.05 * tolerance, foot, &ta, &d) != 0 ||
            project_point_to_curve(gco_data, b->curvid, v->org, 0.05 * tolerance, foot, &tb, &d) != 0 ||
            eval_curve_derivs(gco_data, a->curvid, 1, &ta, 0, da) != 0 ||
            eval_curve_derivs(gco_data, b->curvid, 1, &tb, 0, db) != 0)
            return SEW_CURVE_FAILED;
        // The second tangent is turned to the first edge's sense, which makes the sign test below
        // valid for opposite edges too.
        if (sense == -1) negate3(db + 3);
        const double gap = distance3(da, db);
        if (gap > tolerance) {
            if (debug_on() && gap < 5.0 * tolerance)
                print_progress_info("Merge offset distance %f for edges %d, %d\n", gap, pair[0], pair[1]);
            return SEW_TOPOLOGY;
        }
        // Shared vertices do not make edges coincident: the two halves of a circle join the same
        // points, but leave them with tangents such as (0,1,0) and (0,-1,0), whose product of -1
        // refuses the pair.
        if (dot3(da + 3, db + 3) < 0.0) return SEW_TOPOLOGY;
    }
    const int r = sampled_distance(gco_data, a->curvid, b->curvid, tolerance, offset);
    if (r != 0) return r;
    if (*offset < tolerance) return 1;
    if (debug_on() && *offset < 5.0 * tolerance)
        print_progress_info("Merge offset distance %f for edges %d, %d\n", *offset, pair[0], pair[1]);
    return 0;
}

// ---- groups -----------------------------------------------------------------------------------------------
namespace {

// The unused later edges of the group that run along edge j: their end
// tangents pass the group's test (direction +1 or -1, 0 for none) and j's
// samples lie within the tolerance of their curves. They join list and
// dirs (which start with j) and are marked used; *offset is the distance
// of the last one taken.
template <class Sense>
int gather_along(Gco_data *g, const int *edges, int count, int j, double tol, Sense sense, std::vector<char> &used,
                 std::vector<int> &list, std::vector<int> &dirs, double *offset)
{
    double *samples = nullptr;
    int ns = 0;
    // Edge j is sampled once and the same samples serve for every candidate.
    const int r = sample_curve_points(g, curve_of(g, edges[j]), &samples, &ns);
    if (r != 0) return r;
    // Starting after j is enough, because earlier edges have already had their own turn at
    // gathering.
    for (int k = j + 1; k < count; ++k) {
        if (used[k]) continue;
        const int dir = sense(k);
        if (dir == 0) continue;
        double d = 0.0;
        max_distance_to_curve(samples, ns, g, curve_of(g, edges[k]), tol, &d);
        if (d < tol) {
            list.push_back(edges[k]);
            dirs.push_back(dir);
            used[k] = 1;
            *offset = d;
        }
    }
    std::free(samples);
    return 0;
}

} // namespace

int merge_closed_edge_group(Gco_data *gco_data, const int *edges, int count, double tolerance)
{
    try {
        // Twelve doubles per edge: start point, start tangent at 3, end point, end tangent at 9.
        // They are read for the whole group before the first merge, which deletes records and may
        // replace curves.
        std::vector<double> ends(static_cast<size_t>(12) * count);
        for (int i = 0; i < count; ++i)
            if (end_data(gco_data, edges[i], &ends[12 * i]) != 0) return SEW_CURVE_FAILED;
        std::vector<char> used(static_cast<size_t>(count), 0);
        std::vector<int> list, dirs;
        double offset = 0.0;
        for (int j = 0; j < count; ++j) {
            if (used[j]) continue;
            list.assign(1, edges[j]);
            // The first edge sets the sense, and the others get +1 or -1 relative to it.
            dirs.assign(1, 1);
            const double *ej = &ends[12 * j];
            auto sense = [&](int k) {
                const double *ek = &ends[12 * k];
                // An edge that runs the other way starts where this one ends, so its end tangent
                // is negated and compared with this one's start. A circle leaving along (0,1,0)
                // and its reverse arriving along (0,-1,0) agree after the negation.
                const double neg_end[3] = {-ek[9], -ek[10], -ek[11]}, neg_start[3] = {-ek[3], -ek[4], -ek[5]};
                if (tangents_parallel(ej + 3, ek + 3) && tangents_parallel(ej + 9, ek + 9)) return 1;
                if (tangents_parallel(ej + 3, neg_end) && tangents_parallel(ej + 9, neg_start)) return -1;
                return 0;
            };
            const int r = gather_along(gco_data, edges, count, j, tolerance, sense, used, list, dirs, &offset);
            if (r != 0) return r;
            if (list.size() == 2) {
                const int m = merge_edge_pair(gco_data, list.data(), dirs.data(), offset, tolerance);
                if (m != 0) return m;
                used[j] = 1;
            } else if (list.size() >= 3) {
                // Three or more closed edges along each other are refused, not paired by side as
                // open edges are. Pairs merged earlier in the loop stay merged.
                return SEW_TOPOLOGY;
            }
        }
        return 0;
    } catch (const std::bad_alloc &) {
        return SEW_NO_MEMORY;
    }
}

int merge_edge_group(Gco_data *gco_data, const int *edges, const int *directions, int count, double tolerance)
{
    try {
        std::vector<double> ends(static_cast<size_t>(12) * count);
        for (int i = 0; i < count; ++i) {
            double *e = &ends[12 * i];
            if (end_data(gco_data, edges[i], e) != 0) return SEW_CURVE_FAILED;
            // Afterwards the tangents of all edges point along the group's common sense. Start and
            // end keep their places, however, which is why the test below crosses them for edges
            // of different direction.
            if (directions[i] == -1) {
                negate3(e + 3);
                negate3(e + 9);
            }
        }
        std::vector<char> used(static_cast<size_t>(count), 0);
        std::vector<int> list, dirs;
        double offset = 0.0;
        for (int i = 0; i < count; ++i) {
            if (used[i]) continue;
            list.assign(1, edges[i]);
            dirs.assign(1, directions[i]);
            const double *ei = &ends[12 * i];
            auto sense = [&](int k) {
                const double *ek = &ends[12 * k];
                // If edge i runs from A to B and edge k from B to A, the end of i lies at the
                // start of k, so 9 is compared with 3 and 3 with 9.
                const bool parallel = directions[i] != directions[k]
                                          ? tangents_parallel(ei + 9, ek + 3) && tangents_parallel(ei + 3, ek + 9)
                                          : tangents_parallel(ei + 9, ek + 9) && tangents_parallel(ei + 3, ek + 3);
                return parallel ? directions[k] : 0;
            };
            const int r = gather_along(gco_data, edges, count, i, tolerance, sense, used, list, dirs, &offset);
            if (r != 0) return r;
            if (list.size() == 2) {
                const int m = merge_edge_pair(gco_data, list.data(), dirs.data(), offset, tolerance);
                if (m != 0) return m;
                used[i] = 1;
            } else if (list.size() >= 3) {
                // The gathered offset belongs to the last edge taken and says nothing about the
                // other pairs, so it is not passed on. The distance is measured anew for each pair
                // there.
                return pair_coincident_edges(gco_data, list.data(), dirs.data(), static_cast<int>(list.size()),
                                             tolerance);
            }
        }
        return 0;
    } catch (const std::bad_alloc &) {
        return SEW_NO_MEMORY;
    }
}

// Needs at least one edge, as the first supplies the reference point. An odd count leaves one edge
// unmerged.
int pair_coincident_edges(Gco_data *gco_data, const int *edges, const int *directions, int count, double tolerance)
{
    try {
        std::vector<double> pts(static_cast<size_t>(6) * count), side(static_cast<size_t>(3) * count);
        const double half = 0.5;
        // The middle of the first edge is the common place of comparison. The other edges are
        // evaluated at its foot on their curves, so the side vectors belong to nearly the same
        // point.
        if (eval_curve_derivs(gco_data, curve_of(gco_data, edges[0]), 1, &half, 1, &pts[0]) != 0)
            return SEW_CURVE_FAILED;
        for (int i = 1; i < count; ++i) {
            double foot[3], t = 0.0, d = 0.0;
            const int c = curve_of(gco_data, edges[i]);
            if (project_point_to_curve(gco_data, c, &pts[0], tolerance, foot, &t, &d) != 0 ||
                eval_curve_derivs(gco_data, c, 1, &t, 0, &pts[6 * i]) != 0)
                return SEW_CURVE_FAILED;
        }
        for (int i = 0; i < count; ++i) {
            const Gco_edge *e = edge(gco_data, edges[i]);
            const Gco_face *f = e && e->nface > 0 ? face(gco_data, e->faceid[0]) : nullptr;
            if (!f) return SEW_BODY_COUNT;
            double *tangent = &pts[6 * i + 3];
            int dom = 0, pos = 0, idx = 0;
            // The tangent has to follow the face's own use of the edge. Otherwise the side vector
            // would depend on how the curve happens to run.
            if (find_face_edge(f, edges[i], &dom, &pos, &idx) == 0 && f->direction[idx] == -1) negate3(tangent);
            double frame[9], uv[2] = {0, 0}, normal[3];
            // The frame holds the point and the two surface derivatives, whose cross product is
            // the normal. Normal cross tangent then lies in the surface's tangent plane, square to
            // the edge: normal (0,0,1) and tangent (1,0,0) give side (0,1,0). A vanishing cross
            // product ends the pairing before anything is merged.
            if (project_point_to_surface(&pts[6 * i], gco_data, f->surfid, tolerance, 0, 1, frame, uv) != 0 ||
                vec3_unit_cross(frame + 3, frame + 6, normal, 1e-12) != 0 ||
                vec3_unit_cross(normal, tangent, &side[3 * i], 1e-12) != 0)
                return SEW_BODY_COUNT;
        }
        std::vector<int> left(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) left[i] = i;
        while (left.size() > 1) {
            const int a = left[0];
            size_t best = 1;
            // The largest product means the smallest angle between two sides. With sides at 0, 10,
            // 180 and 190 degrees the first takes the second, at 0.985, and the other two are left
            // for each other. On a tie the earlier edge wins.
            double best_dot = dot3(&side[3 * a], &side[3 * left[1]]);
            for (size_t k = 2; k < left.size(); ++k) {
                const double d = dot3(&side[3 * a], &side[3 * left[k]]);
                if (d > best_dot) {
                    best_dot = d;
                    best = k;
                }
            }
            const int b = left[best];
            const int pair[2] = {edges[a], edges[b]};
            const int dirs[2] = {directions[a], directions[b]};
            double offset = 0.0;
            const int r = sampled_distance(gco_data, curve_of(gco_data, edges[a]), curve_of(gco_data, edges[b]),
                                           tolerance, &offset);
            if (r != 0) return r;
            const int m = merge_edge_pair(gco_data, pair, dirs, offset, tolerance);
            if (m != 0) return m;
            // The later position goes first, because erasing the front would shift it. Both edges
            // leave the list, so the deleted one is not looked up again.
            left.erase(left.begin() + static_cast<long>(best));
            left.erase(left.begin());
        }
        return 0;
    } catch (const std::bad_alloc &) {
        return SEW_NO_MEMORY;
    }
}
