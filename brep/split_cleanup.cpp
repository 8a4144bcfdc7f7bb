// The tidying after a quadrant split: tiny closed edges that the split made
// and that only one face uses are deleted, and where two consecutive edges
// of a new face end at different but nearly coincident vertices the gap is
// closed (the short edge between them removed, or the vertices merged).
#include "brep/quadrant_split.h"

#include "brep/face_edge.h"
#include "brep/face_edge_internal.h"
#include "brep/solid_checks.h"
#include "gco/gco.h"
#include "gco/vector.h"
#include "geometry/curve_ops.h"
#include "runtime/options.h"

#include <algorithm>
#include <vector>

using face_edge::edge_record;
using face_edge::face_record;
using face_edge::vertex_record;

void remove_small_split_edges(Grid_edge_table *grid_edges, Gco_data *gco_data)
{
    if (!grid_edges || !gco_data) return;
    const double units = translator_options.units;
    // 0.01 mm in model units.
    const double tol = units > 0.0 ? 0.01 / units : 0.1;
    for (const Grid_edge &g : *grid_edges) {
        if (g.direction == 0 || g.edge_id <= 0) continue;
        const Gco_edge *edge = edge_record(gco_data, g.edge_id);
        if (!edge || edge->vertid[0] != edge->vertid[1]) continue;
        double length = 0.0;
        if (get_curve_length(gco_data, edge->curvid, &length) != 0 || !(length < tol)) continue;
        delete_short_edge(gco_data, g.edge_id, tol);
    }
}

namespace {

// Start (end -1) or end (+1) vertex of the edge use in slot.
int use_vertex(const Gco_face *face, const Gco_edge *edge, int slot, int end)
{
    const bool forward = face->direction[slot] > 0;
    return edge->vertid[(end < 0) == forward ? 0 : 1];
}

}  // namespace

int close_split_face_vertex_gaps(Gco_data *gco_data, int face_id, double tolerance)
{
    Gco_face *face = face_record(gco_data, face_id);
    if (!face) return -1;
    int first = 0;
    for (int loop = 0; loop < face->ndom; first += face->nedges[loop], ++loop) {
        const int n = face->nedges[loop];
        if (n < 1) continue;
        // The vertex the loop closes at: the end of its last edge use.
        int b = -1;
        for (int back = 1; back <= 2 && back <= n && b < 0; ++back) {
            const int s = first + n - back;
            if (face->edgeptr[s] <= 0) continue;
            const Gco_edge *edge = edge_record(gco_data, face->edgeptr[s]);
            if (!edge) return -1;
            b = use_vertex(face, edge, s, 1);
        }
        // The removal of an edge may shorten the loop: its count is read anew.
        for (int s = first; s < first + face->nedges[loop]; ++s) {
            if (face->edgeptr[s] <= 0) continue;
            const Gco_edge *edge = edge_record(gco_data, face->edgeptr[s]);
            if (!edge) return -1;
            int start = use_vertex(face, edge, s, -1);
            if (b > 0 && start != b) {
                const Gco_vertex *vs = vertex_record(gco_data, start), *vb = vertex_record(gco_data, b);
                double d = 0.0;
                if (vs && vb && (vec3_distance(vs->org, vb->org, &d), d < tolerance)) {
                    // A short edge between the two goes, keeping b.
                    const std::vector<int> listed(vs->edgelist, vs->edgelist + std::max(vs->ncurves, 0));
                    bool removed = false;
                    for (int other : listed) {
                        // A listed id that names no edge, and this slot's own edge,
                        // are no gap between the two vertices.
                        const Gco_edge *o = edge_record(gco_data, other);
                        if (!o || other == face->edgeptr[s]) continue;
                        const int far = o->vertid[0] == start ? o->vertid[1] : o->vertid[0];
                        if (far != b || is_short_edge(gco_data, other, tolerance) != 1) continue;
                        if (remove_edge_from_topology(gco_data, other, start) != 0) return -1;
                        removed = true;
                    }
                    if (removed) start = b;
                    if (b != start && merge_vertices(gco_data, start, b, tolerance) != 0) return -1;
                    // The face's slots may have moved with the removal.
                    face = face_record(gco_data, face_id);
                    if (!face) return -1;
                }
            }
            edge = edge_record(gco_data, face->edgeptr[s]);
            if (!edge) return -1;
            b = use_vertex(face, edge, s, 1);
        }
    }
    return 0;
}
