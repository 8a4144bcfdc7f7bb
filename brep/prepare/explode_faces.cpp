// A solid taken apart into one open solid per face, each face with edges,
// edge curves and vertices of its own, so that sewing can rebuild the
// topology from scratch. During the work every record's tg_id links forward
// to the record made for it (-1: none yet).
#include "brep/prepare/prepare.h"

#include "brep/solid_checks.h"
#include "gco/gco.h"
#include "gco/topology.h"
#include "runtime/options.h"
#include "runtime/progress.h"

#include <cstdlib>
#include <vector>

namespace {

// Gives 0 for an id outside the block and for a record lacking its header or entity, so callers
// test range, presence and type in one comparison.
int type_of(const GCO_block_struct *block, int id)
{
    if (id < 0 || id >= block->num_ents) return 0;
    const Gco_data &r = block->gco_data[id];
    return r.header && r.entity ? r.header->entity_type : 0;
}

template <typename T> T *data_of(GCO_block_struct *block, int id)
{
    return static_cast<T *>(block->gco_data[id].entity);
}

// The loops of a face lie one after another in edgeptr, direction and the other slot arrays, so
// this sum bounds a flat walk over them. A null nedges counts as no slots.
int slot_count(const Gco_face *f)
{
    int n = 0;
    for (int d = 0; d < f->ndom; ++d) n += f->nedges ? f->nedges[d] : 0;
    return n;
}

// Index into vertid of the vertex where the loop enters the edge; 1 minus it is where the loop
// leaves. A reversed edge is entered at vertid[1].
int loop_start_index(int direction) { return direction >= 0 ? 0 : 1; }

// Every edge, curve and vertex id the faces reach lies inside the block and
// has its type, so the walks below never leave the block.
bool face_ids_in_block(GCO_block_struct *block, int face)
{
    if (type_of(block, face) != GCO_FACE) return false;
    const Gco_face *f = data_of<Gco_face>(block, face);
    if (f->ndom > 0 && (!f->nedges || !f->edgeptr || !f->direction)) return false;
    for (int d = 0; d < f->ndom; ++d)
        if (f->nedges[d] < 0) return false;
    for (int s = 0, n = slot_count(f); s < n; ++s) {
        const int e = f->edgeptr[s];
        // A slot of zero or less names no edge, here and in all later walks.
        if (e <= 0) continue;
        if (type_of(block, e) != GCO_EDGE) return false;
        const Gco_edge *edge = data_of<Gco_edge>(block, e);
        if (type_of(block, edge->curvid) == 0) return false;
        for (int m = 0; m < 2; ++m) {
            const int v = edge->vertid[m];
            if (type_of(block, v) != GCO_VERTEX) return false;
            const Gco_vertex *vx = data_of<Gco_vertex>(block, v);
            if (vx->ncurves > 0 && !vx->edgelist) return false;
            // The explosion reads nface from every edge a vertex lists, including edges that none
            // of these faces use, so the whole list has to hold edges.
            for (int j = 0; j < vx->ncurves; ++j)
                if (type_of(block, vx->edgelist[j]) != GCO_EDGE) return false;
        }
    }
    return true;
}

// The next record to append; -3 when the reserve ran out and the block
// cannot grow.
int next_record(GCO_block_struct *block)
{
    // Growing may replace the record array, so callers fetch block->gco_data again after each call
    // instead of keeping an older pointer.
    if (block->num_ents >= block->nalloc && grow_gco_data(block, 1) != 0) {
        print_progress_error("Error in processing - insufficient memory\n");
        return -3;
    }
    return block->num_ents++;
}

// Takes the last vertex of the chain not handed out yet; the vertex itself
// once its copies are used up.
int take_vertex_copy(GCO_block_struct *block, int vertex)
{
    // Walks the tg_id links to the end and cuts off the last record. With vertex 7 linked to 20
    // and 20 to 21, the calls give 21, then 20, then 7 from there on. The guard ends the walk even
    // if the links form a ring.
    int before = -1, at = vertex;
    for (int guard = 0; guard < block->num_ents; ++guard) {
        const int next = block->gco_data[at].tg_id;
        if (next < 0 || next >= block->num_ents) break;
        before = at;
        at = next;
    }
    if (before >= 0) block->gco_data[before].tg_id = -1;
    return at;
}

}  // namespace

// Works in passes whose order matters: check and reserve, reset the links, append all copies while
// the old topology is still intact, then rewire faces and edges, and last give each loop corner
// its own vertex. Returns 0 on success, -1 when there is no solid with faces, -2 when a face fails
// its checks, -3 when memory runs out and -4 when a curve cannot be copied. The results -1 and -2
// come before any record is changed.
int explode_solid_into_faces(GCO_block_struct *block, int solid)
{
    if (!block || !block->gco_data) return -1;
    const int stype = type_of(block, solid);
    if (stype != GCO_BSOLID && stype != GCO_OPEN_SOLID) return -1;
    const Gco_brep *b = data_of<Gco_brep>(block, solid);
    std::vector<int> faces;
    // The face ids of all shells form one flat list, so the number collected so far is also the
    // index of the next id.
    for (int k = 0; k < b->nshells && b->nfaces && b->faceid; ++k)
        for (int j = 0; j < b->nfaces[k]; ++j) faces.push_back(b->faceid[faces.size()]);
    // A solid without faces has nothing to explode into.
    if (faces.empty()) return -1;

    long long need = 0;
    for (int face : faces) {
        // The id test has to come first, because the linkage check indexes records without knowing
        // the size of the block.
        if (!face_ids_in_block(block, face) || check_face_linkage(block->gco_data, face) != 0) return -2;
        const Gco_face *f = data_of<Gco_face>(block, face);
        need += 1;
        // A slot with an edge reserves three records: edge copy, curve copy and one vertex copy. A
        // cube reserves 6 * (1 + 4 * 3) = 78 and uses 45: 5 solids, 12 edges, 12 curves and 16
        // vertices.
        for (int s = 0, n = slot_count(f); s < n; ++s) need += (f->edgeptr[s] != 0) + 2 * (f->edgeptr[s] > 0);
    }
    if (block->num_ents + need > block->nalloc) {
        if (need > INT32_MAX || grow_gco_data(block, static_cast<int>(need)) != 0) {
            print_progress_error("Error in processing - insufficient memory\n");
            return -3;
        }
    }

    // The copying below takes -1 to mean "not copied yet", so links left from earlier work would
    // make it skip records or follow stale ids.
    Gco_data *g = block->gco_data;
    for (int face : faces) {
        g[face].tg_id = -1;
        const Gco_face *f = data_of<Gco_face>(block, face);
        for (int s = 0, n = slot_count(f); s < n; ++s) {
            const int e = f->edgeptr[s];
            if (e <= 0) continue;
            const Gco_edge *edge = data_of<Gco_edge>(block, e);
            g[e].tg_id = g[edge->curvid].tg_id = g[edge->vertid[0]].tg_id = g[edge->vertid[1]].tg_id = -1;
        }
    }

    const int layer = g[solid].header->layer_number;
    for (size_t i = 0; i < faces.size(); ++i) {
        const int face = faces[i];
        // The first face stays with the solid's own record, so n faces need only n - 1 new solids.
        // From here a face's tg_id names the solid that will own it.
        if (i == 0) block->gco_data[face].tg_id = solid;
        else {
            const int at = next_record(block);
            if (at < 0) return at;
            Gco_data &r = block->gco_data[at];
            const int one = 1;
            r.entity = create_bsolid(2400, 1, 1, &one, &face);
            r.header = create_entity_header(600, GCO_OPEN_SOLID, layer, 'm', 'y', 'y', 'n');
            if (!r.entity || !r.header) return -3;
            r.he_id = block->gco_data[face].he_id;
            r.tg_id = -1;
            block->gco_data[face].tg_id = at;
        }
        const int n = slot_count(data_of<Gco_face>(block, face));
        for (int s = 0; s < n; ++s) {
            const int e = data_of<Gco_face>(block, face)->edgeptr[s];
            // Only an edge used twice needs a copy. Once its tg_id is set, the second use skips
            // it, so each shared edge is copied once and the other use keeps the original.
            if (e <= 0 || data_of<Gco_edge>(block, e)->nface != 2 || block->gco_data[e].tg_id != -1) continue;
            const int dup = next_record(block);
            if (dup < 0) return dup;
            const int copy = next_record(block);
            if (copy < 0) return copy;
            // Fetched only after both records are appended, since either append may have replaced
            // the array.
            Gco_data *gd = block->gco_data;
            Gco_edge *source = data_of<Gco_edge>(block, e);
            Gco_edge *d = copy_edge(&source);
            if (!d) return -3;
            // Stored before the header is made, so that the record already owns the edge copy if a
            // later step fails and the cleanup deletes it.
            gd[dup].entity = d;
            d->curvid = copy;
            d->nface = 1;
            d->faceid[0] = face;
            d->faceid[1] = -1;
            gd[dup].header = copy_entity_header(&gd[e].header);
            if (!gd[dup].header) return -3;
            gd[dup].he_id = gd[e].he_id;
            gd[dup].tg_id = -1;
            const int curve = source->curvid;
            if (copy_gco_data_entity(gd, curve, gd, copy) != 0) return -4;
            gd[copy].he_id = gd[curve].he_id;
            // Several edges may lie on one curve. The new copy is put in front of the earlier
            // ones, so the curve's links lead through all its copies, newest first.
            gd[copy].tg_id = gd[curve].tg_id;
            gd[e].tg_id = dup;
            gd[curve].tg_id = copy;
        }
        for (int s = 0; s < n; ++s) {
            const int e = data_of<Gco_face>(block, face)->edgeptr[s];
            if (e <= 0) continue;
            for (int m = 0; m < 2; ++m) {
                const int v = data_of<Gco_edge>(block, e)->vertid[m];
                if (block->gco_data[v].tg_id != -1) continue;
                const Gco_vertex *vx = data_of<Gco_vertex>(block, v);
                int t = 0;
                // Sums the uses of the vertex by edges and faces. Two uses meet in each face
                // corner, and the original vertex serves one corner, leaving t / 2 - 1 copies. At
                // a cube corner three edges with two faces each give t = 6, so two copies. This
                // relies on nface still having its old values, which is why edges are detached
                // only in a later pass.
                for (int j = 0; j < vx->ncurves; ++j) t += data_of<Gco_edge>(block, vx->edgelist[j])->nface;
                int link = v;
                for (int c = 0; c < t / 2 - 1; ++c) {
                    const int at = next_record(block);
                    if (at < 0) return at;
                    Gco_data *gd = block->gco_data;
                    Gco_vertex *source = data_of<Gco_vertex>(block, v);
                    gd[at].entity = copy_vertex(&source);
                    gd[at].header = copy_entity_header(&gd[v].header);
                    if (!gd[at].entity || !gd[at].header) return -3;
                    gd[at].he_id = gd[v].he_id;
                    gd[at].tg_id = -1;
                    gd[link].tg_id = at;
                    link = at;
                }
            }
        }
    }

    {
        // The steps above write only to appended records and tg_id links; from here on the
        // original topology is changed. The new data is created before the old is freed, so a
        // failed creation leaves the solid's data in place.
        Gco_data &r = block->gco_data[solid];
        const int one = 1;
        Gco_brep *own = create_bsolid(2400, 1, 1, &one, &faces[0]);
        if (!own) return -3;
        free_entity_data(block->gco_data, solid);
        r.entity = own;
        r.header->entity_type = GCO_OPEN_SOLID;
    }

    for (int face : faces) {
        Gco_face *f = data_of<Gco_face>(block, face);
        f->solid = block->gco_data[face].tg_id;
        for (int s = 0, n = slot_count(f); s < n; ++s) {
            const int e = f->edgeptr[s];
            if (e <= 0) continue;
            Gco_edge *edge = data_of<Gco_edge>(block, e);
            // The first use met takes the copy and sets nface to 1, so the second use stops here
            // and keeps the original edge. An edge that had one face from the start is left alone
            // too.
            if (edge->nface != 2) continue;
            f->edgeptr[s] = block->gco_data[e].tg_id;
            // The original must name the face that keeps it. If faces 4 and 9 share the edge and 4
            // is met first, faceid becomes {9, -1}.
            if (edge->faceid[0] == face) edge->faceid[0] = edge->faceid[1];
            edge->faceid[1] = -1;
            edge->nface = 1;
        }
    }

    const double units = translator_options.units > 0.0 ? translator_options.units : 1.0;
    for (int face : faces) {
        const Gco_face *f = data_of<Gco_face>(block, face);
        int first = 0;
        for (int d = 0; d < f->ndom; ++d) {
            const int count = f->nedges[d];
            if (count <= 0) continue;
            int last = first + count - 1;
            // Steps back over a closing slot without an edge, so that the first edge is joined to
            // the last real one.
            if (f->edgeptr[last] <= 0 && count > 1) --last;
            int previous = f->edgeptr[last] > 0 ? last : (count == 1 && f->edgeptr[first] > 0 ? first : -1);
            for (int s = first; s < first + count; ++s) {
                const int e = f->edgeptr[s];
                if (e <= 0) continue;
                if (previous < 0) previous = s;
                Gco_edge *cur = data_of<Gco_edge>(block, e);
                Gco_edge *prev = data_of<Gco_edge>(block, f->edgeptr[previous]);
                // The start of an edge still names the old shared vertex here, because a start is
                // written only in the edge's own turn. The vertex taken becomes both this start
                // and the end of the previous edge, which closes the corner.
                const int v = take_vertex_copy(block, cur->vertid[loop_start_index(f->direction[s])]);
                cur->vertid[loop_start_index(f->direction[s])] = v;
                prev->vertid[1 - loop_start_index(f->direction[previous])] = v;
                Gco_vertex *vx = data_of<Gco_vertex>(block, v);
                // Allocated before the old list is freed, so a failure leaves the vertex with a
                // valid list. The new list holds just the two edges meeting in this corner.
                int *list = static_cast<int *>(std::malloc(2 * sizeof(int)));
                if (!list) return -3;
                std::free(vx->edgelist);
                list[0] = f->edgeptr[previous];
                list[1] = e;
                vx->edgelist = list;
                vx->ncurves = 2;
                vx->solid = f->solid;
                improve_vertex_position(block->gco_data, v, 1e-4 / units);
                previous = s;
            }
            first += count;
        }
    }
    return 0;
}

// Undoes the growth of a failed explosion. New records are only ever appended, so everything from
// the old count onward belongs to the failed run; it is deleted before the count is set back.
int explode_solid(GCO_block_struct *block, int solid)
{
    if (!block) return -1;
    const int before = block->num_ents;
    const int result = explode_solid_into_faces(block, solid);
    if (result != 0) {
        for (int i = before; i < block->num_ents; ++i) delete_gco_entity(block->gco_data, i);
        block->num_ents = before;
    }
    return result;
}
