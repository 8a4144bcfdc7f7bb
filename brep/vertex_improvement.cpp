// Moving a vertex to the best common point of the curves of its edges, and
// cutting those curves so that they end at the vertex.
#include "brep/analysis.h"
#include "brep/face_edge_internal.h"
#include "brep/segment_tree.h"
#include "brep/solid_checks.h"

#include "gco/attributes.h"
#include "gco/gco.h"
#include "gco/topology.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using edge_uv::record_type;
using face_edge::edge_record;
using face_edge::vertex_record;

// One entry per distinct edge at the vertex. t, d and foot come from projecting the vertex's
// position before any move: the curve parameter, the distance and the nearest point. For a closed
// edge at_start is true as well.
struct Vertex_edge {
    int edge_id;
    int curve_id;
    bool closed;      // both ends at the vertex
    bool at_start;    // the vertex is the edge's start
    double t, d, foot[3];
};

// The foot of point on the edge's curve; a pcurve that the point does not
// project onto is extended to it.
bool foot_on_curve(Gco_data *gco_data, int curve_id, const double *point, double *t, double *d, double *foot)
{
    // Extension is tried only after the plain projection fails, and only for a pcurve. It changes
    // the stored curve, so foot is evaluated afterwards at the parameter the extension returned.
    if (project_point_to_curve_fixed_tol(gco_data, curve_id, point, foot, t, d) == 0) return true;
    if (record_type(gco_data, curve_id) != GCO_PCURVE) return false;
    if (extend_pcurve_to_point(gco_data, curve_id, point, t, d) != 0) return false;
    return eval_curve_points(gco_data, curve_id, 1, t, 0, foot) == 0;
}

// Centre of the bounding box, not the mean, so a cluster of near-equal points does not pull it: 0,
// 0 and 3 on one axis give 1.5, not 1. points must not be empty, as the first one seeds the box.
void box_centre(const std::vector<const double *> &points, double *centre)
{
    double lo[3], hi[3];
    for (int c = 0; c < 3; ++c) lo[c] = hi[c] = points[0][c];
    for (const double *p : points)
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], p[c]);
            hi[c] = std::max(hi[c], p[c]);
        }
    for (int c = 0; c < 3; ++c) centre[c] = 0.5 * (lo[c] + hi[c]);
}

void midpoint(const double *a, const double *b, double *m)
{
    for (int c = 0; c < 3; ++c) m[c] = 0.5 * (a[c] + b[c]);
}

// The middle of the curve's extents; false when they cannot be had.
bool curve_middle(Gco_data *gco_data, int curve_id, double *middle, double *lo, double *hi)
{
    if (get_curve_extents(gco_data, curve_id, lo, hi) != 0) return false;
    *middle = 0.5 * (*lo + *hi);
    return true;
}


// One pair's contribution to the first candidate; false when it gives none.
bool pair_point(Gco_data *gco_data, const Vertex_edge &ei, const Vertex_edge &ek, double x, double *out)
{
    // Tries to intersect the two curves and falls back to the midpoint of the two feet. The curves
    // are not treated alike: a crossing in the wrong half of ei's curve drops the pair, while one
    // in the wrong half of ek's keeps the midpoint.
    double di[6], dk[6], m[3];
    midpoint(ei.foot, ek.foot, m);
    if (eval_curve_derivs(gco_data, ei.curve_id, 1, &ei.t, 0, di) != 0 ||
        eval_curve_derivs(gco_data, ek.curve_id, 1, &ek.t, 0, dk) != 0) {
        std::copy(m, m + 3, out);
        return true;
    }
    const double *a = di + 3, *b = dk + 3;
    const double aa = a[0] * a[0] + a[1] * a[1] + a[2] * a[2], bb = b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
    // A vanishing tangent has no direction, so it counts as parallel. Tangents within about 2.6
    // degrees of parallel (cosine 0.999) keep the midpoint, since their crossing would be poorly
    // defined.
    const double cosine = aa * bb <= 1e-13 ? 1.0 : (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / std::sqrt(aa * bb);
    std::copy(m, m + 3, out);
    if (std::fabs(cosine) >= 0.999) return true;

    // The intersection call is given the midpoint in X. out already holds that midpoint, so a
    // failed intersection can simply return true.
    double X[3] = {m[0], m[1], m[2]}, s = 0.0;
    if (intersect_curve_with_curve(gco_data[ei.curve_id].entity, record_type(gco_data, ei.curve_id),
                                   gco_data[ek.curve_id].entity, record_type(gco_data, ek.curve_id), X, x, &s) != 0)
        return true;
    double mid, lo, hi;
    if (curve_middle(gco_data, ei.curve_id, &mid, &lo, &hi)) {
        const double end = ei.at_start ? lo : hi;
        // The crossing must lie in the same half of the curve as the vertex's end. With extents 0
        // to 10 and the vertex at the start, s = 7 gives (0 - 5) * (7 - 5) = -10 and is refused; s
        // = -1 gives 30 and passes, so a crossing beyond the end is allowed.
        if ((end - mid) * (s - mid) < 0.0) return false;
    }
    double foot[3], t, d;
    if (project_point_to_curve_fixed_tol(gco_data, ek.curve_id, X, foot, &t, &d) != 0) {
        std::copy(X, X + 3, out);
        return true;
    }
    if (curve_middle(gco_data, ek.curve_id, &mid, &lo, &hi)) {
        const double end = ek.at_start ? lo : hi;
        if ((end - mid) * (t - mid) < 0.0) return true;
    }
    midpoint(X, foot, out);
    return true;
}

// An open curve is cut at the end that meets the vertex. A closed one keeps its full parameter
// length and has its seam moved to t, because both its ends must stay at the vertex.
int cut_edge_curve(Gco_data *gco_data, const Vertex_edge &e, double t)
{
    if (!e.closed) return cut_curve_at_param(gco_data, e.curve_id, t, e.at_start ? 0 : 1);
    double a, b;
    if (get_curve_extents(gco_data, e.curve_id, &a, &b) != 0) return -1;
    // With extents 0 to 10, t = 7 gives the range -3 to 7 and t = 3 gives 3 to 13. Either way one
    // end is t and the length stays 10.
    const double lo = t > 0.5 * (a + b) ? t - (b - a) : t, hi = lo + (b - a);
    if (record_type(gco_data, e.curve_id) == GCO_CONIC) {
        Gco_conic *conic = static_cast<Gco_conic *>(gco_data[e.curve_id].entity);
        conic->start_angle = lo;
        conic->end_angle = hi;
        return 0;
    }
    return trim_curve_to_range(gco_data, e.curve_id, lo, hi);
}

// A trial vertex position. t, d and ok run parallel to the edge list, and t and d mean something
// only where ok is set.
struct Candidate {
    double point[3];
    std::vector<double> t, d;
    std::vector<char> ok;
    double largest = 0.0;
};

// Projects the candidate onto each edge's curve without extending pcurves, so trying a candidate
// leaves the curves as they are. A failed projection keeps ok at 0 and does not count in largest.
void measure(Gco_data *gco_data, const std::vector<Vertex_edge> &edges, Candidate &c)
{
    const size_t n = edges.size();
    c.t.assign(n, 0.0);
    c.d.assign(n, 0.0);
    c.ok.assign(n, 0);
    c.largest = 0.0;
    for (size_t k = 0; k < n; ++k) {
        double foot[3];
        if (project_point_to_curve_fixed_tol(gco_data, edges[k].curve_id, c.point, foot, &c.t[k], &c.d[k]) != 0)
            continue;
        c.ok[k] = 1;
        c.largest = std::max(c.largest, c.d[k]);
    }
}

// A distance equal to the limit still passes; edges without a projection are passed over.
bool none_above(const Candidate &c, double limit)
{
    for (size_t k = 0; k < c.d.size(); ++k)
        if (c.ok[k] && c.d[k] > limit) return false;
    return true;
}

// Raises the first value of each VERTEX_TOL attribute to gap where it is smaller. It never lowers
// a value nor adds an attribute, and the remaining values are written back as read.
void raise_vertex_tol(Gco_data *gco_data, int vertex_id, double gap)
{
    int position = -1;
    for (int found = find_attribute(gco_data, vertex_id, VERTEX_TOL, &position); found == 0;
         found = find_next_attribute(gco_data, vertex_id, VERTEX_TOL, &position)) {
        int code = 0, type = 0, count = 0;
        if (get_attribute_info(gco_data, vertex_id, position, &code, &type, &count) != 0 || type != 'd' || count < 1)
            continue;
        std::vector<double> values(count);
        int n = count;
        if (get_double_attribute_values(gco_data, vertex_id, position, &n, values.data()) != 0) continue;
        if (values[0] < gap) {
            values[0] = gap;
            set_double_attribute_values(gco_data, vertex_id, position, n, values.data());
        }
    }
}

} // namespace

// Returns -1 for a bad vertex or edge record or when a foot cannot be found, 0 when there is
// nothing to do, and otherwise the sum of the cuts' results, so nonzero means that some cut
// failed.
int improve_vertex_position(Gco_data *gco_data, int vertex_id, double x)
{
    Gco_vertex *vertex = vertex_record(gco_data, vertex_id);
    if (!vertex) return -1;
    std::vector<Vertex_edge> edges;
    for (int k = 0; k < vertex->ncurves && vertex->edgelist; ++k) {
        const int id = vertex->edgelist[k];
        if (id < 0) return -1;
        const Gco_edge *edge = edge_record(gco_data, id);
        if (!edge || record_type(gco_data, edge->curvid) == 0) return -1;
        // An edge closed at this vertex is listed twice but handled once.
        if (std::any_of(edges.begin(), edges.end(), [&](const Vertex_edge &e) { return e.edge_id == id; })) continue;
        Vertex_edge e{};
        e.edge_id = id;
        e.curve_id = edge->curvid;
        e.closed = edge->vertid[0] == vertex_id && edge->vertid[1] == vertex_id;
        e.at_start = edge->vertid[0] == vertex_id;
        if (!foot_on_curve(gco_data, e.curve_id, vertex->org, &e.t, &e.d, e.foot)) return -1;
        edges.push_back(e);
    }
    if (edges.empty()) return 0;
    double W = 0.0;
    for (const Vertex_edge &e : edges) W = std::max(W, e.d);

    auto cut_all_at_feet = [&]() {
        int sum = 0;
        for (const Vertex_edge &e : edges) sum += cut_edge_curve(gco_data, e, e.t);
        return sum;
    };
    // Feet already within 0.9 * x leave the vertex and its tolerance alone. For x = 0.01, a
    // largest distance of 0.008 stops here, while 0.0095 goes on to the candidates.
    if (!(W > 0.9 * x)) return cut_all_at_feet();

    // p0 is the box centre of the present feet, p1 the mean of the pair points, and p2 the box
    // centre of the feet of p1.
    Candidate p0, p1, p2;
    std::vector<const double *> feet;
    for (const Vertex_edge &e : edges) feet.push_back(e.foot);
    box_centre(feet, p0.point);

    double sum[3] = {0.0, 0.0, 0.0};
    int contributions = 0;
    for (size_t i = 0; i < edges.size(); ++i) {
        const Gco_edge *ei = edge_record(gco_data, edges[i].edge_id);
        for (size_t k = i + 1; k < edges.size(); ++k) {
            const Gco_edge *ek = edge_record(gco_data, edges[k].edge_id);
            // A pair contributes once for each face its edges share, so two edges with both faces
            // in common weigh double in the mean.
            for (int f = 0; f < std::min(ei->nface, 2); ++f) {
                if (ei->faceid[f] <= 0) continue;
                if (ek->faceid[0] != ei->faceid[f] && !(ek->nface > 1 && ek->faceid[1] == ei->faceid[f])) continue;
                double q[3];
                if (!pair_point(gco_data, edges[i], edges[k], x, q)) continue;
                for (int c = 0; c < 3; ++c) sum[c] += q[c];
                ++contributions;
            }
        }
    }
    if (contributions == 0) return 0;
    for (int c = 0; c < 3; ++c) p1.point[c] = sum[c] / contributions;

    measure(gco_data, edges, p1);
    // Sized before the loop, since feet keeps pointers into these inner vectors.
    std::vector<std::vector<double>> p1_feet(edges.size(), std::vector<double>(3));
    feet.clear();
    for (size_t k = 0; k < edges.size(); ++k) {
        double t, d;
        if (project_point_to_curve_fixed_tol(gco_data, edges[k].curve_id, p1.point, p1_feet[k].data(), &t, &d) == 0)
            feet.push_back(p1_feet[k].data());
    }
    // Keeps box_centre's precondition; p2 then coincides with p1.
    if (feet.empty()) feet.push_back(p1.point);
    box_centre(feet, p2.point);
    measure(gco_data, edges, p2);
    measure(gco_data, edges, p0);
    const double F = p1.largest, G = p2.largest, T = p0.largest;

    const Candidate *chosen = nullptr;
    double gap = W;
    // Ties go to the earlier test. With W = 0.05, F = 0.03, G = 0.02 and T = 0.04, p0 fails
    // against 0.02, then p2 passes against 0.03 and gap becomes 0.02. No candidate is taken that
    // lies farther from a measured curve than W.
    if (none_above(p0, std::min({F, G, W}))) {
        chosen = &p0;
        gap = T;
    } else if (none_above(p2, std::min(F, W))) {
        chosen = &p2;
        gap = G;
    } else if (none_above(p1, W)) {
        chosen = &p1;
        gap = F;
    }
    int result = 0;
    // The vertex stays where it is, and gap is still W, the distance its curves really have from
    // it.
    if (!chosen) {
        result = cut_all_at_feet();
    } else {
        std::copy(chosen->point, chosen->point + 3, vertex->org);
        // The parameters were all measured before the first cut. An edge that did not project has
        // no valid t and is left uncut.
        for (size_t k = 0; k < edges.size(); ++k)
            if (chosen->ok[k]) result += cut_edge_curve(gco_data, edges[k], chosen->t[k]);
    }
    raise_vertex_tol(gco_data, vertex_id, gap);
    return result;
}
