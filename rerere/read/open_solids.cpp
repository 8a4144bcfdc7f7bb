// One-face open solids on the read side: every face of a block wrapped into
// an open solid of its own, so that the write legs find faces as solids, and
// free Bezier patches faced into open solids when auto_face asks for it.
#include "rerere/read/rerere_read.h"

#include <cmath>

#include "brep/face_geometry.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// Records one facing appends at most.
constexpr int kFacingRecords = 15;

// A record counts as in use when its id is not negative and both pointers are set; callers test
// this before they read the header or entity.
bool live(const Gco_data &r) { return r.he_id >= 0 && r.header != nullptr && r.entity != nullptr; }

bool near(double a, double b) { return std::fabs(a - b) <= 1e-6; }

// A single polynomial patch on [0, 1] x [0, 1].
bool is_bezier_patch(const Gco_data &r)
{
    if (!live(r) || r.header->entity_type != GCO_PSURFACE) return false;
    const Gco_psurface *s = static_cast<const Gco_psurface *>(r.entity);
    // A single span has one more pole than its degree in each direction: a bicubic patch must be 4
    // by 4.
    if (s->degree_u + 1 != s->ncols || s->degree_v + 1 != s->nrows) return false;
    // With the short knot vectors used here a single cubic span is 0 0 0 1 1 1, so index 0 must
    // hold 0 and index 3 must hold 1. A surface without a knot array passes this test.
    if (s->uknots && (!near(s->uknots[0], 0.0) || !near(s->uknots[s->degree_u], 1.0))) return false;
    if (s->vknots && (!near(s->vknots[0], 0.0) || !near(s->vknots[s->degree_v], 1.0))) return false;
    return true;
}

// Must run before face_patch, which hands the bare array on and so has no means of growing it.
// Growth may move the records, so pointers into gco_data have to be fetched again afterwards.
int grow_for_facing(GCO_block_struct *block)
{
    if (block->nalloc - block->num_ents >= kFacingRecords) return 0;
    return grow_gco_data(block, kFacingRecords) == 0 && block->nalloc - block->num_ents >= kFacingRecords ? 0 : -1;
}

// Faces the patch into an open solid appended at the end of the block; on
// failure nothing it appended is left behind.
int face_patch(GCO_block_struct *block, int patch, int *solid)
{
    // The old end is remembered so that a failure can delete exactly the records appended since.
    // The block's count moves forward on success alone.
    const int start = block->num_ents;
    int next = start;
    if (create_open_solid_from_surface(block->gco_data, patch, solid, &next) != 0) {
        for (int id = start; id < next && id < block->nalloc; ++id)
            if (block->gco_data[id].header) delete_gco_entity(block->gco_data, id);
        block->num_ents = start;
        return -1;
    }
    block->num_ents = next;
    return 0;
}

// The first face of an open solid, for the message.
int first_face(const Gco_data *gco_data, int solid)
{
    // An open solid without shells or faces gives -1.
    const Gco_brep *b = static_cast<const Gco_brep *>(gco_data[solid].entity);
    return b && b->nshells > 0 && b->nfaces[0] > 0 ? b->faceid[0] : -1;
}

}  // namespace

// Counts the faces first, makes room once, and then appends one solid per face in the order of
// their ids. A block without faces is left as it is and gives 0.
int make_face_open_solids(GCO_block_struct *gco_block)
{
    // The walk ends at the old count, so the solids appended below are not walked themselves.
    const int end = gco_block->num_ents;
    int faces = 0;
    for (int id = 0; id < end; ++id)
        if (live(gco_block->gco_data[id]) && gco_block->gco_data[id].header->entity_type == GCO_FACE) ++faces;
    if (faces == 0) return 0;
    // Growth is by twice the number of faces, though one record each is enough: a full block of
    // 100 records with 40 faces grows by 80.
    if (gco_block->nalloc < end + faces && (grow_gco_data(gco_block, 2 * faces) != 0 || gco_block->nalloc < end + faces))
        return -1;
    // Taken after the growth, which may move the array. Nothing in the loop grows the block, so
    // the pointer holds to the end.
    Gco_data *d = gco_block->gco_data;
    int next = end;
    for (int id = 0; id < end; ++id) {
        if (!live(d[id]) || d[id].header->entity_type != GCO_FACE) continue;
        Gco_face *face = static_cast<Gco_face *>(d[id].entity);
        const int nfaces[1] = {1}, faceid[1] = {id};
        // The body record keeps its own code 26; the header makes it an open solid.
        Gco_brep *brep = create_bsolid(GCO_CREATE_BSOLID, 1, 1, nfaces, faceid);
        Gco_entity_header *h = brep ? create_entity_header(600, GCO_OPEN_SOLID,
                                                           rerere_read_layer(d[id].header->layer_number), 'm', 'y',
                                                           'y', 'n')
                                    : nullptr;
        // Solids finished before the failure stay in the block, and the count is set to include
        // them.
        if (!h) {
            free_bsolid(&brep);
            gco_block->num_ents = next;
            print_progress_error("Memory allocation error\n");
            return -1;
        }
        d[next].header = h;
        d[next].entity = brep;
        // The solid takes over the id of its face, so both lead back to the same source entity.
        d[next].he_id = d[id].he_id;
        face->solid = next;
        // The edges of all loops lie in one flat list: loops of 4 and 1 edges give 5 entries.
        int total = 0;
        for (int k = 0; k < face->ndom; ++k) total += face->nedges[k];
        for (int k = 0; k < total; ++k) {
            // An edge used reversed is listed by its negative id: its vertices bound the face too.
            const int e = face->edgeptr[k] < 0 ? -face->edgeptr[k] : face->edgeptr[k];
            // Zero, an id past the old end, and a record that is not an edge are all passed over.
            if (e <= 0 || e >= end || !live(d[e]) || d[e].header->entity_type != GCO_EDGE) continue;
            const Gco_edge *edge = static_cast<const Gco_edge *>(d[e].entity);
            // A vertex shared by several faces ends up naming the solid of the face walked last.
            for (int v : edge->vertid)
                if (v >= 0 && v < end && live(d[v]) && d[v].header->entity_type == GCO_VERTEX)
                    static_cast<Gco_vertex *>(d[v].entity)->solid = next;
        }
        ++next;
    }
    gco_block->num_ents = next;
    return 0;
}

int auto_face_free_bezier_patches(GCO_block_struct *gco_block)
{
    // The count is read on each turn, so records appended by a facing are walked as well; the
    // usage test decides whether they are taken.
    for (int id = 0; id < gco_block->num_ents; ++id) {
        if (!is_bezier_patch(gco_block->gco_data[id]) || gco_block->gco_data[id].header->usage != 'n') continue;
        if (grow_for_facing(gco_block) != 0) return -1;
        int solid = -1;
        // The first patch that fails ends the walk, whereas the group walk below goes on to the
        // next member.
        if (face_patch(gco_block, id, &solid) != 0) return -1;
        if (translator_options.ent_messages)
            print_progress_info("Bezier patch gco id %d has been faced, face id %d\n", id,
                                first_face(gco_block->gco_data, solid));
    }
    return 0;
}

// Faces the patches of a group and of the groups nested in it, putting each new solid in the
// patch's own slot. The member count therefore does not change during the loop.
int auto_face_group_bezier_patches(GCO_block_struct *gco_block, int group)
{
    if (group < 0 || group >= gco_block->num_ents || !gco_block->gco_data[group].header ||
        gco_block->gco_data[group].header->entity_type != GCO_GROUP || !gco_block->gco_data[group].entity)
        return -1;
    const int count = static_cast<Gco_detail *>(gco_block->gco_data[group].entity)->num_ents;
    for (int m = 0; m < count; ++m) {
        // The block may move while patches are faced: the group is looked up afresh.
        Gco_detail *g = static_cast<Gco_detail *>(gco_block->gco_data[group].entity);
        const int id = g->gco_ids[m];
        // A group that lists itself is skipped, as the recursion would otherwise never end.
        if (id < 0 || id >= gco_block->num_ents || id == group) continue;
        // This reference points into the array and goes stale once the block grows, so it is not
        // used after grow_for_facing or the nested call.
        const Gco_data &r = gco_block->gco_data[id];
        if (!r.header || r.he_id < 0) continue;
        if (r.header->entity_type == GCO_PSURFACE) {
            if (!is_bezier_patch(r)) continue;
            if (grow_for_facing(gco_block) != 0) {
                print_progress_error("Memory allocation error\n");
                return -1;
            }
            int solid = -1;
            // A patch that cannot be faced keeps its place in the group, and face_patch has
            // already taken back its records.
            if (face_patch(gco_block, id, &solid) != 0) {
                print_progress_error("Failure to face Bezier patch gco id %d\n", id);
                continue;
            }
            static_cast<Gco_detail *>(gco_block->gco_data[group].entity)->gco_ids[m] = solid;
            gco_block->gco_data[solid].header->usage = 'g';
            if (translator_options.ent_messages)
                print_progress_info("Bezier patch gco id %d has been faced, face id %d\n", id,
                                    first_face(gco_block->gco_data, solid));
        } else if (r.header->entity_type == GCO_GROUP) {
            if (auto_face_group_bezier_patches(gco_block, id) != 0) return -1;
        }
    }
    return 0;
}

// With groups switched on, the walk starts at groups and reaches patches through their members, so
// a patch outside every group is not faced. With groups off, the free patches are taken directly.
int auto_face_bezier_patches(GCO_block_struct *gco_block)
{
    if (!translator_options.groups) {
        auto_face_free_bezier_patches(gco_block);
        return 0;
    }
    // Facing appends records, and the fixed end keeps those out of this walk.
    const int end = gco_block->num_ents;
    int result = 0;
    for (int id = 0; id < end; ++id) {
        const Gco_data &r = gco_block->gco_data[id];
        // A group whose usage is not 'n' is not started from here; a nested one is reached through
        // the group that lists it.
        if (!live(r) || r.header->entity_type != GCO_GROUP || r.header->usage != 'n') continue;
        // One failing group marks the read as having errors, but the groups after it are still
        // tried.
        if (auto_face_group_bezier_patches(gco_block, id) != 0) {
            translator_options.read_errors = 1;
            print_progress_error("Error whilst auto_facing Group gco id %d\n", id);
            result = -1;
        }
    }
    return result;
}
