// The loop linkage test that the explosion runs before it changes anything:
// every edge of a face must list the face, its vertices must list the edge,
// and each edge must start where the one before it ended.
#include "brep/prepare/prepare.h"

#include "gco/gco.h"
#include "gco/topology.h"
#include "runtime/progress.h"

namespace {

// The id is not checked against the size of the array, so it must be a valid index. Null stands
// for a missing header or entity as well as for a wrong type.
const Gco_data *record_of_type(const Gco_data *gco_data, int id, int type)
{
    const Gco_data &r = gco_data[id];
    if (!r.header || !r.entity || r.header->entity_type != type) return nullptr;
    return &r;
}

// Direction zero counts as forward, as it does in the explosion, so both agree on which vertex
// starts an edge.
int loop_end(const Gco_edge *edge, int direction) { return direction >= 0 ? edge->vertid[1] : edge->vertid[0]; }
int loop_start(const Gco_edge *edge, int direction) { return direction >= 0 ? edge->vertid[0] : edge->vertid[1]; }

}  // namespace

// Changes nothing and returns 0 when every link holds, -1 otherwise. After a bad link it goes on,
// so one run reports all the problems it meets in the face. A face without domains passes.
int check_face_linkage(Gco_data *gco_data, int face)
{
    if (!gco_data || face < 0 || !record_of_type(gco_data, face, GCO_FACE)) return -1;
    const Gco_face *f = static_cast<const Gco_face *>(gco_data[face].entity);
    if (f->ndom <= 0) return 0;
    if (!f->nedges || !f->edgeptr) return -1;

    int result = 0;
    int first = 0;
    for (int d = 0; d < f->ndom; ++d) {
        const int count = f->nedges[d];
        if (count <= 0) continue;
        // The previous vertex comes from the domain's last edge, or the one
        // before it when the last slot is a pole side; with neither there is
        // nothing to compare the first edge with.
        int previous = -1;
        int last = first + count - 1;
        if (f->edgeptr[last] <= 0 && count > 1) --last;
        if (f->edgeptr[last] > 0) {
            const Gco_data *r = record_of_type(gco_data, f->edgeptr[last], GCO_EDGE);
            if (r) previous = loop_end(static_cast<const Gco_edge *>(r->entity), f->direction[last]);
        }
        for (int k = first; k < first + count; ++k) {
            const int id = f->edgeptr[k];
            // A slot without an edge leaves previous as it was, so the next edge is compared with
            // the last one before the gap.
            if (id <= 0) continue;
            const Gco_data *r = record_of_type(gco_data, id, GCO_EDGE);
            if (!r) {
                print_progress_error("Error in face edge entity type\n");
                result = -1;
                continue;
            }
            const Gco_edge *e = static_cast<const Gco_edge *>(r->entity);
            bool listed = false;
            // Looks at no more than two faceid entries, whatever nface says.
            for (int j = 0; j < e->nface && j < 2; ++j) listed = listed || e->faceid[j] == face;
            if (!listed) {
                print_progress_error("Error - face id %d  edge %d (id %d) does not link to face\n", face, k, id);
                result = -1;
            }
            for (int m = 0; m < 2; ++m) {
                const int v = e->vertid[m];
                // Tested before the lookup, which would index the array with a negative id.
                if (v < 1) {
                    print_progress_error("Error - face id %d edge %d (id %d) vertex %d (id %d) invalid\n", face, k,
                                         id, m, v);
                    result = -1;
                    continue;
                }
                const Gco_data *vr = record_of_type(gco_data, v, GCO_VERTEX);
                if (!vr) {
                    print_progress_error("Error - face id %d edge %d (id %d) vertex %d invalid\n", face, k, id, v);
                    result = -1;
                    continue;
                }
                const Gco_vertex *vx = static_cast<const Gco_vertex *>(vr->entity);
                bool back = false;
                // A vertex without an edge list counts as not linking back.
                for (int j = 0; j < vx->ncurves && vx->edgelist; ++j) back = back || vx->edgelist[j] == id;
                if (!back) {
                    print_progress_error("Error - face id %d edge %d (id %d) vertex %d does not link to edge\n", face,
                                         k, id, v);
                    result = -1;
                }
            }
            // With a forward edge {3, 5} followed by a reversed edge {8, 5}, previous is 5 and the
            // reversed edge starts at its vertid[1], also 5, so they join. The next edge must then
            // start at 8.
            if (previous >= 0 && loop_start(e, f->direction[k]) != previous) {
                print_progress_error("Error - face id %d edge (id %d) to previous edge vertex linkage error\n", face,
                                     id);
                result = -1;
            }
            // Taken from this edge even after a mismatch, so one break is reported once and not
            // again for each edge that follows.
            previous = loop_end(e, f->direction[k]);
        }
        first += count;
    }
    return result;
}
