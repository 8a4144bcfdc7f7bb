// Copy of one B-rep body into a compact block of its own: the body at
// record 0, its members (faces with data, their surfaces, the edges of
// their loops and, through edges used forwards, curves and vertices) at 1,
// 2, ... in the order of their old ids, every held id renumbered through
// one map over the body's id range.
#include "brep/prepare/brep_copy.h"
#include "gco/entity_table.h"
#include "gco/gco.h"
#include "runtime/progress.h"

#include <cstdlib>
#include <vector>

namespace {

// Gives null for a negative id, a missing header, another entity type and a face record without
// data, so callers need one test before they read members. The id has no upper check here; it must
// lie within the array.
const Gco_face *face_data(Gco_data *gco_data, int id)
{
    if (id < 0 || !gco_data[id].header || gco_data[id].header->entity_type != 25) return nullptr;
    return static_cast<const Gco_face *>(gco_data[id].entity);
}

// Same contract as face_data, for edges: null covers a wrong type as well as missing data.
const Gco_edge *edge_data(Gco_data *gco_data, int id)
{
    if (id < 0 || !gco_data[id].header || gco_data[id].header->entity_type != 24) return nullptr;
    return static_cast<const Gco_edge *>(gco_data[id].entity);
}

// Both bounds start at the body's own id, so a member may lie on either side of it and move one
// bound without the other.
void widen(int id, int *lo, int *hi)
{
    if (id < *lo) *lo = id;
    if (id > *hi) *hi = id;
}

// The smallest and largest id over the body and the members it reaches, by
// the same walk as the member marking. 0; -1 when the smallest is negative.
int get_brep_id_range(Gco_data *gco_data, int solid, int *lo, int *hi)
{
    *lo = *hi = solid;
    const Gco_brep *body = static_cast<const Gco_brep *>(gco_data[solid].entity);
    // A body without a face list leaves both bounds at its own id, which makes a range of one.
    if (body && body->nfaces && body->faceid) {
        int k = 0;
        for (int s = 0; s < body->nshells; ++s) {
            for (int j = 0; j < body->nfaces[s]; ++j) {
                // The face list is flat across shells, so k runs on from one shell to the next and
                // must advance even for faces that are skipped.
                const int f = body->faceid[k++];
                const Gco_face *face = face_data(gco_data, f);
                // A face without data names no members, and the copy leaves it behind.
                if (!face) continue;
                widen(f, lo, hi);
                widen(face->surfid, lo, hi);
                if (!face->nedges || !face->edgeptr) continue;
                int slot = 0;
                for (int d = 0; d < face->ndom; ++d) {
                    for (int i = 0; i < face->nedges[d]; ++i) {
                        const int e = face->edgeptr[slot++];
                        if (e == 0) continue;
                        // A negative entry counts by its magnitude: -12 widens the range to 12.
                        // Its curve and vertices are not looked up, as only positive entries go on
                        // to edge_data.
                        widen(e < 0 ? -e : e, lo, hi);
                        const Gco_edge *edge = e > 0 ? edge_data(gco_data, e) : nullptr;
                        if (!edge) continue;
                        widen(edge->curvid, lo, hi);
                        widen(edge->vertid[0], lo, hi);
                        widen(edge->vertid[1], lo, hi);
                    }
                }
            }
        }
    }
    return *lo < 0 ? -1 : 0;
}

// The new id of an old one: -1 for an id outside the range (an entity of
// another body) as for one of the range that is no member.
struct Id_map {
    int lo = 0;
    std::vector<int> ids;
    int operator()(int old) const
    {
        // With lo 40 and five slots, 39 and 45 give -1, while 44 reads the last slot. The test
        // must come before the indexing, since held ids may point outside the body.
        if (old < lo || old - lo >= static_cast<int>(ids.size())) return -1;
        return ids[old - lo];
    }
};

// The header is copied in any case; relations and attributes are copied once their structure check
// returns 0. A list that fails the check stays null in the target, because the record block starts
// out zeroed.
void copy_record_lists(Gco_data &from, Gco_data &to)
{
    to.header = copy_entity_header(&from.header);
    if (from.relations && check_gco_structure(18, from.relations) == 0) to.relations = copy_relations(&from.relations);
    if (from.attributes && check_gco_structure(19, from.attributes) == 0)
        to.attributes = copy_attributes(&from.attributes);
}

// Types that hold ids of other records (vertex, edge, face) are rebuilt or patched here through
// the map; the rest go through the copy routine registered for their type. Null means there was no
// data to copy or no copy came back, and the caller stores it as it is.
void *copy_member_data(Gco_data &from, int type, const Id_map &map)
{
    switch (type) {
    case 2: case 3: case 6: case 7: case 8: case 9: case 10: case 22: case 31: case 32: case 33: case 34: {
        const Gco_entity_routines *r = find_entity_routines(type);
        return r && r->copy_data && from.entity ? r->copy_data(&from.entity) : nullptr;
    }
    case 23: {
        const Gco_vertex *v = static_cast<const Gco_vertex *>(from.entity);
        if (!v) return nullptr;
        std::vector<int> kept;
        for (int i = 0; v->edgelist && i < v->ncurves; ++i) {
            const int e = v->edgelist[i];
            // Edges outside the body's id range are dropped from the list, while an id inside the
            // range that is no member stays as -1. With lo 40, five slots and 42 mapped to 2, the
            // list 38, 42, 43 becomes 2, -1 when 43 is no member.
            if (e < map.lo || e - map.lo >= static_cast<int>(map.ids.size())) continue;
            kept.push_back(map(e));
        }
        return create_vertex(GCO_CREATE_VERTEX, v->org, 0, static_cast<int>(kept.size()), kept.data());
    }
    case 24: {
        const Gco_edge *e = static_cast<const Gco_edge *>(from.entity);
        if (!e) return nullptr;
        // The new edge is created with the old ids and then overwritten from the source edge, so
        // each id passes through the map once.
        Gco_edge *n = create_edge(GCO_CREATE_EDGE, e->curvid, e->nface, e->faceid, e->vertid);
        if (!n) return nullptr;
        n->curvid = map(e->curvid);
        for (int i = 0; i < n->nface && i < 2; ++i) n->faceid[i] = map(e->faceid[i]);
        n->vertid[0] = map(e->vertid[0]);
        n->vertid[1] = map(e->vertid[1]);
        return n;
    }
    case 25: {
        Gco_face *f = copy_face(reinterpret_cast<Gco_face **>(&from.entity));
        if (!f) return nullptr;
        // The body sits at record 0 of the new block, so that is the owner id.
        f->solid = 0;
        f->surfid = map(f->surfid);
        int total = 0;
        for (int d = 0; f->nedges && d < f->ndom; ++d) total += f->nedges[d];
        for (int i = 0; f->edgeptr && i < total; ++i) {
            const int e = f->edgeptr[i];
            // The map knows positive ids, so the sign is taken off for the lookup and put back:
            // with 42 mapped to 2, -42 becomes -2. A 0 entry stays 0.
            f->edgeptr[i] = e > 0 ? map(e) : e < 0 ? -map(-e) : 0;
        }
        return f;
    }
    default: return nullptr;
    }
}

// May run on a half-filled block: records not reached yet are still all null from calloc and are
// skipped. The array itself is freed last, since the deletions read from it.
void release_records(Gco_data *records, int count)
{
    for (int i = 0; i < count; ++i)
        if (records[i].header || records[i].entity || records[i].relations || records[i].attributes)
            delete_gco_entity(records, i);
    std::free(records);
}

} // namespace

int copy_brep_block(Gco_data *gco_data, int solid_index, GCO_block_struct *out_block)
{
    if (!gco_data || !out_block || solid_index < 0) return -1;
    // Only a body's data can be read as a face list.
    const Gco_entity_header *header = gco_data[solid_index].header;
    if (!header || (header->entity_type != 26 && header->entity_type != 27)) return -1;
    int lo = 0, hi = 0;
    if (get_brep_id_range(gco_data, solid_index, &lo, &hi) != 0) return -1;

    Id_map map;
    map.lo = lo;
    // One slot for each id from lo to hi, both included, all starting unmarked.
    map.ids.assign(static_cast<size_t>(hi - lo + 1), 0);
    mark_brep_entities(gco_data, solid_index, lo, map.ids.data());
    int members = 0;
    // Turns marks into new ids in place: marks 1, 0, 1 become 1, -1, 2. Counting starts at 1
    // because 0 is kept for the body.
    for (int &slot : map.ids) slot = slot ? ++members : -1;

    const int count = members + 1;
    // The zeroing matters: release_records and the skipped lists rely on null pointers in
    // untouched records. Twice the needed count leaves spare room, reported as nalloc below.
    Gco_data *records = static_cast<Gco_data *>(std::calloc(static_cast<size_t>(2 * count), sizeof(Gco_data)));
    if (!records) return -1;

    for (int old = lo; old <= hi; ++old) {
        const int id = map(old);
        if (id < 0) continue;
        Gco_data &from = gco_data[old];
        Gco_data &to = records[id];
        const int type = from.header ? from.header->entity_type : 0;
        // Must list the same types as the switch in copy_member_data. A type added here alone
        // would reach the default branch and lose its data; a record without a header has type 0
        // and is refused.
        const bool known = type == 2 || type == 3 || type == 6 || (type >= 7 && type <= 10) || type == 22 ||
                           (type >= 31 && type <= 34) || (type >= 23 && type <= 25);
        if (!known) {
            print_progress_error("Error in copy brep block - unsupported type %d\n", type);
            release_records(records, count);
            return -1;
        }
        to.he_id = from.he_id > 0 ? from.he_id : 0;
        to.tg_id = from.tg_id;
        copy_record_lists(from, to);
        to.entity = copy_member_data(from, type, map);
    }

    // The body is filled apart from the loop because its record 0 lies outside the numbering of
    // the map. Its he_id is taken over unchanged, where members have negative values raised to 0.
    Gco_data &from = gco_data[solid_index];
    Gco_data &to = records[0];
    to.he_id = from.he_id;
    to.tg_id = from.tg_id;
    copy_record_lists(from, to);
    const Gco_brep *body = static_cast<const Gco_brep *>(from.entity);
    if (body) {
        Gco_brep *n = create_bsolid(GCO_CREATE_BSOLID, body->complet, body->nshells, body->nfaces, body->faceid);
        if (n && n->nfaces && n->faceid) {
            int total = 0;
            for (int s = 0; s < n->nshells; ++s) total += n->nfaces[s];
            // The list was passed in with old ids; faces that were left behind turn into -1 here.
            for (int i = 0; i < total; ++i) n->faceid[i] = map(n->faceid[i]);
        }
        to.entity = n;
    }

    // The caller's block is written only now, after the last failing return, which keeps it
    // untouched on failure.
    out_block->gco_data = records;
    out_block->num_ents = count;
    out_block->nalloc = 2 * count;
    out_block->read_leg_code = -1;
    return 0;
}
