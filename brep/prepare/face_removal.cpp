// Removal of what a repair has emptied: a face left without edges, and the
// measurement attributes that no longer hold after a change.
#include "brep/prepare/prepare.h"

#include "gco/attributes.h"
#include "gco/gco.h"
#include "gco/topology.h"
#include "runtime/progress.h"

int remove_attributes_by_code(Gco_data *gco_data, int entity, int code)
{
    if (!gco_data || entity < 0 || !gco_data[entity].attributes) return 0;
    // Each deletion moves the later attributes down, so the search starts over.
    int position = -1;
    // The count is read once, before deletions change it. It allows one pass more than there are
    // attributes: with three, three deletions and a last search that finds nothing.
    for (int guard = gco_data[entity].attributes->count; guard >= 0; --guard) {
        if (find_attribute(gco_data, entity, code, &position) != 0) break;
        if (delete_attribute(gco_data, entity, position) != 0) break;
    }
    return 0;
}

int delete_face_from_solid(Gco_data *gco_data, int face_index)
{
    if (!gco_data || face_index < 0) return -1;
    Gco_data &r = gco_data[face_index];
    if (!r.header || !r.entity || r.header->entity_type != GCO_FACE) return -1;
    Gco_face *f = static_cast<Gco_face *>(r.entity);
    // A face that still has loops is refused, so the caller has to empty it first.
    if (f->ndom > 0 || (f->nedges && f->nedges[0] > 0)) return -1;
    const int solid = f->solid;
    if (f->ndom == 0) print_progress_info("INFO  : deleting face %d from solid %d\n", face_index, solid);

    Gco_data *s = solid >= 0 ? &gco_data[solid] : nullptr;
    const bool is_solid = s && s->header && s->entity &&
                          (s->header->entity_type == GCO_BSOLID || s->header->entity_type == GCO_OPEN_SOLID);
    if (is_solid) {
        Gco_brep *b = static_cast<Gco_brep *>(s->entity);
        int total = 0;
        for (int k = 0; k < b->nshells && b->nfaces; ++k) total += b->nfaces[k];
        // The position runs on from shell to shell, since all shells share one flat list.
        for (int k = 0, at = 0; k < b->nshells && b->nfaces && b->faceid; ++k) {
            const int end = at + b->nfaces[k];
            for (; at < end && b->faceid[at] != face_index; ++at) {
            }
            if (at < end) {
                // Closes the gap through the later shells as well. With shells of 2 and 3 faces,
                // removing position 1 moves positions 2 to 4 down by one and leaves counts of 1
                // and 3.
                for (int i = at; i + 1 < total; ++i) b->faceid[i] = b->faceid[i + 1];
                --b->nfaces[k];
                break;
            }
        }
    }
    // Read before the face is cleared; f is not used after that.
    const int surface = f->surfid;
    if (surface >= 0 && gco_data[surface].header) clear_entity(gco_data, surface);
    clear_entity(gco_data, face_index);
    if (is_solid) {
        const Gco_brep *b = static_cast<const Gco_brep *>(s->entity);
        // Only a solid with a single shell is cleared once that shell is empty; with several
        // shells it stays.
        if (b->nshells == 1 && b->nfaces && b->nfaces[0] == 0) clear_entity(gco_data, solid);
    }
    return 0;
}
