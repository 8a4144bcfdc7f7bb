// Segment trees of curves and the face self-intersection test built on
// them: the tree is made by the per-type builders of the B-rep analysis and
// freed here with its child trees and records; the pairwise test of a
// face's edges keeps the meeting at a shared vertex from being reported as
// a crossing by shrinking the ranges at that vertex.
#include "brep/segment_tree.h"

#include "brep/face_segments.h"
#include "gco/gco.h"
#include "geometry/curve_query.h"

#include <cstdlib>

int build_curve_segment_tree(void *curve, int type, Curve_segment_tree **tree)
{
    if (!curve || (type != GCO_CONIC && type != GCO_STRING && type != GCO_PCURVE)) return -1;
    Curve_segment_tree *t = static_cast<Curve_segment_tree *>(std::calloc(1, sizeof(Curve_segment_tree)));
    if (!t) return -1;
    t->curve = curve;
    t->type = type;
    int status;
    switch (type) {
    case GCO_CONIC: status = build_conic_segments(static_cast<Gco_conic *>(curve), t); break;
    case GCO_STRING: status = build_string_segments(static_cast<Gco_string *>(curve), t); break;
    default: status = build_pcurve_segments(static_cast<Gco_pcurve *>(curve), t); break;
    }
    if (status != 0) {
        free_curve_segment_tree(t);
        return -1;
    }
    *tree = t;
    return 0;
}

int free_curve_segment_tree(Curve_segment_tree *tree)
{
    if (!tree) return 0;
    for (int i = 0; tree->segments && i < tree->count; ++i) {
        free_curve_segment_tree(tree->segments[i].sub);
        std::free(tree->segments[i].hit);
    }
    std::free(tree->segments);
    std::free(tree);
    return 0;
}

int intersect_segment_trees(Curve_segment_tree *a, Curve_segment_tree *b, const double *range_a,
                            const double *range_b, double tol)
{
    int result = 0;
    for (int i = 0; i < a->count; ++i)
        if (!a->segments[i].hit) result = intersect_segment_with_tree(a, i, b, range_a, range_b, tol);
    return result;
}

// ---- face self-intersection ---------------------------------------------------------------------

namespace {

struct Face_edge {
    int id;
    const Gco_edge *edge;
    Curve_segment_tree *tree;
};

// The edge's parameter range: its tree's ends, replaced by the parameters of
// its vertices projected onto its curve where that succeeds.
void edge_range(Gco_data *gco_data, const Face_edge &e, double *range)
{
    const Curve_segment_tree *t = e.tree;
    range[0] = t->segments[0].t0;
    range[1] = t->segments[t->count - 1].t1;
    for (int end = 0; end < 2; ++end) {
        const int vid = e.edge->vertid[end];
        if (vid < 0 || !gco_data[vid].entity || !gco_data[vid].header ||
            gco_data[vid].header->entity_type != GCO_VERTEX)
            continue;
        const Gco_vertex *v = static_cast<const Gco_vertex *>(gco_data[vid].entity);
        double foot[3], param, dist;
        if (project_point_to_curve_fixed_tol(gco_data, e.edge->curvid, v->org, foot, &param, &dist) == 0)
            range[end] = param;
    }
}

// One comparison at a shared vertex: the ends of a and b (1 start, -1 end).
// Returns the state: 2 with the parting parameters written into the
// ranges' ends, 3 the curves run together, 0 no answer.
int compare_at_vertex(const Face_edge &a, const Face_edge &b, int end_a, int end_b, double tol, double *ra,
                      double *rb)
{
    double pa = 0.0, pb = 0.0;
    int state = 0;
    if (segment_end_angle(a.tree, b.tree, end_a, end_b, tol, ra, rb, &pa, &pb, &state) != 0) return 0;
    if (state == 2) {
        ra[end_a == 1 ? 0 : 1] = pa;
        rb[end_b == 1 ? 0 : 1] = pb;
    }
    return state == 2 || state == 3 ? state : 0;
}

}  // namespace

int check_face_self_intersect(Gco_data *gco_data, int face_id, Curve_segment_tree **trees, double tol)
{
    if (!gco_data || face_id < 0 || !gco_data[face_id].entity || !trees) return 0;
    const Gco_face *face = static_cast<const Gco_face *>(gco_data[face_id].entity);
    int total = 0;
    for (int d = 0; face->nedges && d < face->ndom; ++d) total += face->nedges[d];
    // The edges with a positive id, in loop order, each with its tree.
    Face_edge *edges = static_cast<Face_edge *>(std::calloc(total > 0 ? total : 1, sizeof(Face_edge)));
    if (!edges) return 0;
    int n = 0;
    for (int k = 0; face->edgeptr && k < total; ++k) {
        const int id = face->edgeptr[k];
        if (id <= 0) continue;
        Curve_segment_tree *tree = trees[n];
        const Gco_data &r = gco_data[id];
        if (tree && tree->count > 0 && r.entity && r.header && r.header->entity_type == GCO_EDGE)
            edges[n] = {id, static_cast<const Gco_edge *>(r.entity), tree};
        ++n;
    }
    int result = 0;
    for (int i = 0; i + 1 < n; ++i) {
        const Face_edge &ei = edges[i];
        if (!ei.edge) continue;
        double ri[2];
        edge_range(gco_data, ei, ri);
        for (int j = i + 1; j < n; ++j) {
            const Face_edge &ej = edges[j];
            if (!ej.edge) continue;
            double rj[2];
            edge_range(gco_data, ej, rj);
            double Ri[2] = {ri[0], ri[1]}, Rj[2] = {rj[0], rj[1]};
            const double di = 0.05 * (ri[1] - ri[0]), dj = 0.05 * (rj[1] - rj[0]);
            const int si = ei.edge->vertid[0], ee_i = ei.edge->vertid[1];
            const int sj = ej.edge->vertid[0], ee_j = ej.edge->vertid[1];
            int a_start = 0, b_start = 0, a_end = 0, b_end = 0, state = 0;
            // A shared start of edge i.
            if (si == sj) {
                a_start = b_start = 1;
                state = compare_at_vertex(ei, ej, 1, 1, tol, Ri, Rj);
                if (state == 0) {
                    Ri[0] += di;
                    Rj[0] += dj;
                }
            } else if (si == ee_j) {
                a_start = b_end = 1;
                state = compare_at_vertex(ei, ej, 1, -1, tol, Ri, Rj);
                if (state == 0) {
                    Ri[0] += di;
                    Rj[1] -= dj;
                }
            }
            // A shared end of edge i.
            if (state != 3 && Rj[0] <= Rj[1]) {
                if (ee_i == ee_j) {
                    a_end = b_end = 1;
                    state = compare_at_vertex(ei, ej, -1, -1, tol, Ri, Rj);
                    if (state == 0) {
                        Ri[1] -= di;
                        Rj[1] -= dj;
                    }
                } else if (ee_i == sj) {
                    a_end = b_start = 1;
                    Ri[1] -= di;
                    Rj[0] += dj;
                    state = compare_at_vertex(ei, ej, -1, 1, tol, Ri, Rj);
                    if (state == 0) {
                        Ri[1] -= di;
                        Rj[0] += dj;
                    }
                }
            }
            if (state == 3 || Rj[0] > Rj[1]) continue;
            intersect_segment_trees(ei.tree, ej.tree, Ri, Rj, tol);
            result = check_face_segment_self_intersection(ei.tree, a_start, b_start, a_end, b_end, Ri, Rj, gco_data,
                                                          face_id, ei.edge->curvid, ej.edge->curvid, tol);
        }
    }
    std::free(edges);
    return result;
}
