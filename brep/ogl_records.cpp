// The facetting records' storage (work point sets, facetted surfaces,
// surface blocks and edge records) and the OGL facet attributes that carry
// a prepared solid's edges and faces from the initialisation to the facet
// generation. The attributes are ordinary unknown-flag GCO attributes on
// the work block's own entities; nothing here touches the caller's model.
#include "brep/facet.h"

#include "gco/gco.h"
#include "runtime/progress.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// ---- attribute helpers -------------------------------------------------------------------------------

// The attribute counts are 16-bit: a longer array would be cut short.
bool storable(int n) { return n >= 0 && n <= SHRT_MAX; }

// Removes the entity's attribute of code when it has one. 0, or -1 when
// the removal failed.
int drop_attribute(Gco_data *gco_data, int id, int code)
{
    // A failed lookup counts as success: with nothing stored under the code there is nothing to
    // remove. The writers call this before they add, so that an entity does not end up with two
    // attributes of one code and leave the readers to find the older one.
    int position = -1;
    if (find_attribute(gco_data, id, code, &position) != 0) return 0;
    return delete_attribute(gco_data, id, position);
}

// Stores one fresh attribute made by create_attributes.
int add_made(Gco_data *gco_data, int id, Gco_attributes *made)
{
    // A null here means create_attributes failed, so callers can pass its result straight in
    // without a test of their own. The made attribute is freed whether or not the add succeeded.
    if (!made) return -1;
    const int status = add_entity_attributes(gco_data, id, made);
    free_attributes(&made);
    return status == 0 ? 0 : -1;
}

// Replaces the entity's int array attribute of code. The length is tested before the old attribute
// is dropped, so an array that is too long returns -1 and leaves the stored one alone. An empty
// array still goes through create_attributes, because the readers treat an absent attribute as a
// failure, not as an empty list.
int write_int_array(Gco_data *gco_data, int id, int code, const char *name, int n, const int *values)
{
    if (!storable(n) || drop_attribute(gco_data, id, code) != 0) return -1;
    return add_made(gco_data, id, create_attributes(1902, 1, code, ATTR_UNKNOWN, name, 'i', n, values));
}

// The double counterpart of write_int_array, with the same order of test, drop and add. Only the
// 'd' type letter and the pointer type differ, and the two must agree.
int write_double_array(Gco_data *gco_data, int id, int code, const char *name, int n, const double *values)
{
    if (!storable(n) || drop_attribute(gco_data, id, code) != 0) return -1;
    return add_made(gco_data, id, create_attributes(1902, 1, code, ATTR_UNKNOWN, name, 'd', n, values));
}

// Reads at most n values of the attribute of code; fewer stored leave the
// rest as they were.
int read_ints(Gco_data *gco_data, int id, int code, int n, int *values)
{
    // count goes in as the room in values, and what comes back in it is not handed on. A caller
    // cannot tell a short attribute from a full one by the result, which is why the readers below
    // zero or preset their arrays first.
    int position = -1, count = n;
    if (find_attribute(gco_data, id, code, &position) != 0) return -1;
    return get_int_attribute_values(gco_data, id, position, &count, values) == 0 ? 0 : -1;
}

// Follows read_ints, for attributes stored with 'd'. An absent attribute gives -1 and leaves
// values untouched.
int read_doubles(Gco_data *gco_data, int id, int code, int n, double *values)
{
    int position = -1, count = n;
    if (find_attribute(gco_data, id, code, &position) != 0) return -1;
    return get_double_attribute_values(gco_data, id, position, &count, values) == 0 ? 0 : -1;
}

// The entity at id when it is of type and has data, else null.
void *entity_of(Gco_data *gco_data, int id, int type)
{
    // The type test is what makes the callers' static_cast of the returned pointer valid. Only a
    // negative id can be rejected here, since the length of gco_data is not known; ids must lie
    // within the work block.
    if (!gco_data || id < 0 || !gco_data[id].header || gco_data[id].header->entity_type != type) return nullptr;
    return gco_data[id].entity;
}

// Weaker than entity_of: the type and the entity data are not looked at, which is enough for
// hanging attributes on an entity.
bool has_header(Gco_data *gco_data, int id) { return gco_data && id >= 0 && gco_data[id].header; }

}  // namespace

// ---- writers -----------------------------------------------------------------------------------------

int write_ogl_solid_attributes(Gco_data *gco_data, int solid, int nfaces, int nedges, const int *edge_ids)
{
    // The checks come before the first change, so bad arguments leave the solid as it was. Later
    // failures are not rolled back: the header may already be replaced when the edge list fails.
    if (!has_header(gco_data, solid) || nedges < 0 || (nedges > 0 && !edge_ids)) return -1;
    if (drop_attribute(gco_data, solid, OGL_ATTR_SOLID_HEADER) != 0) return -1;
    if (add_made(gco_data, solid,
                 create_attributes(1900, 1, OGL_ATTR_SOLID_HEADER, ATTR_UNKNOWN, "BREP_SOL_OGL_DATA_HEADER", 'i', 2,
                                   nfaces, nedges)) != 0)
        return -1;
    // nedges is stored twice in effect, as the second header value and as the length of this list.
    // The reader sizes its array from the header, so both must come from the same count.
    return write_int_array(gco_data, solid, OGL_ATTR_SOLID_EDGES, "BREP_SOL_OGL_EDGE_LIST", nedges, edge_ids);
}

// face_ids and blocks run in parallel: blocks[i] is stored on face_ids[i]. A failure returns at
// once, with the faces before it already written.
int write_ogl_face_attributes(Gco_data *gco_data, const int *face_ids, const Ogl_surface_block *blocks, int nfaces)
{
    for (int i = 0; i < nfaces; ++i) {
        const Ogl_surface_block &b = blocks[i];
        const int id = face_ids[i];
        if (!has_header(gco_data, id) || b.nloops < 0 || (b.nloops > 0 && !b.loop_edges)) return -1;
        // loop_edges holds one count per loop and edges holds two ints per loop edge, all loops in
        // one run. Loops of 4 and 1 edges give a total of 5 and an edge list of 10 ints. The
        // reader rebuilds this length from the loop counts.
        int total = 0;
        for (int l = 0; l < b.nloops; ++l) total += b.loop_edges[l];
        if (total < 0 || (total > 0 && !b.edges)) return -1;
        if (write_int_array(gco_data, id, OGL_ATTR_FACE_NEDGES, "BREP_FACE_OGL_NEDGES_LIST", b.nloops,
                            b.loop_edges) != 0 ||
            write_int_array(gco_data, id, OGL_ATTR_FACE_EDGES, "BREP_FACE_OGL_EDGE_LIST", 2 * total, b.edges) != 0)
            return -1;
    }
    return 0;
}

// Stores each edge record as five attributes on its edge entity, edge_ids[i] taking edges[i]. The
// record's curve, vertices and faces are not stored, because read_ogl_edge_attributes takes them
// from the edge entity itself.
int write_ogl_edge_attributes(Gco_data *gco_data, const int *edge_ids, const Ogl_edge_record *edges, int nedges)
{
    for (int i = 0; i < nedges; ++i) {
        const Ogl_edge_record &e = edges[i];
        const int id = edge_ids[i];
        const int n = e.npoints;
        // The uv array is the longest, with four doubles per point, so it sets the limit for the
        // whole record. With 16-bit counts that is 8191 points (32764 values); 8192 would need
        // 32768 and is refused before anything on this edge changes.
        if (!has_header(gco_data, id) || n < 0 || (n > 0 && (!e.params || !e.uv || !e.point_ids)) ||
            !storable(4 * static_cast<long>(n) > INT_MAX ? -1 : 4 * n))
            return -1;
        // The order of these six ints is the layout the reader unpacks from data[0] to data[5].
        // The point count must stay first, as it sizes the other arrays.
        if (drop_attribute(gco_data, id, OGL_ATTR_EDGE_DATA) != 0 ||
            add_made(gco_data, id,
                     create_attributes(1900, 1, OGL_ATTR_EDGE_DATA, ATTR_UNKNOWN, "BREP_EDGE_OGL_DATA", 'i', 6, n,
                                       e.requested, e.face_pos[0], e.face_pos[1], e.block[0], e.block[1])) != 0)
            return -1;
        if (write_double_array(gco_data, id, OGL_ATTR_EDGE_T, "BREP_FACE_OGL_EDGE_CURVE_T", n, e.params) != 0 ||
            write_double_array(gco_data, id, OGL_ATTR_EDGE_UV, "BREP_FACE_OGL_EDGE_UV", 4 * n, e.uv) != 0)
            return -1;
        // Ten doubles in fixed places: 0 to 3 hold the two ranges, 4 to 6 the start and 7 to 9 the
        // end. The reader's offsets depend on this order.
        if (drop_attribute(gco_data, id, OGL_ATTR_EDGE_TPT) != 0 ||
            add_made(gco_data, id,
                     create_attributes(1900, 1, OGL_ATTR_EDGE_TPT, ATTR_UNKNOWN, "BREP_FACE_OGL_EDGE_TPT", 'd', 10,
                                       e.range[0][0], e.range[0][1], e.range[1][0], e.range[1][1], e.start[0],
                                       e.start[1], e.start[2], e.end[0], e.end[1], e.end[2])) != 0)
            return -1;
        if (write_int_array(gco_data, id, OGL_ATTR_EDGE_IPTS, "BREP_FACE_OGL_EDGE_IPTS", n, e.point_ids) != 0)
            return -1;
    }
    return 0;
}

// ---- readers -----------------------------------------------------------------------------------------

int read_ogl_solid_attributes(Gco_data *gco_data, int solid, int *nfaces, int *nedges, int **edge_ids)
{
    *edge_ids = nullptr;
    // The zeros stand in for values a short header does not supply. Apart from *edge_ids, which is
    // nulled at once, the outputs are set only after both reads succeed; the caller then owns the
    // list and releases it with free.
    int header[2] = {0, 0};
    if (!has_header(gco_data, solid) || read_ints(gco_data, solid, OGL_ATTR_SOLID_HEADER, 2, header) != 0 ||
        header[0] < 0 || header[1] < 0)
        return -1;
    // At least one element is requested, so a null result means failure even for a solid without
    // edges.
    int *ids = static_cast<int *>(gco_calloc(header[1] > 0 ? header[1] : 1, sizeof(int)));
    if (!ids) return -1;
    if (read_ints(gco_data, solid, OGL_ATTR_SOLID_EDGES, header[1], ids) != 0) {
        std::free(ids);
        return -1;
    }
    *nfaces = header[0];
    *nedges = header[1];
    *edge_ids = ids;
    return 0;
}

// Fills edges[i] from the entity edge_ids[i] and its attributes. A failure returns with the arrays
// made so far still in the records, for the caller to release through free_ogl_fsurf. That routine
// frees the pointers of every record it is told of, so the records should start out zeroed.
int read_ogl_edge_attributes(Gco_data *gco_data, int nedges, const int *edge_ids, Ogl_edge_record *edges)
{
    for (int i = 0; i < nedges; ++i) {
        Ogl_edge_record &e = edges[i];
        const int id = edge_ids[i];
        const Gco_edge *edge = static_cast<const Gco_edge *>(entity_of(gco_data, id, GCO_EDGE));
        if (!edge) return -1;
        e.curve = edge->curvid;
        e.vertex[0] = edge->vertid[0];
        e.vertex[1] = edge->vertid[1];
        // Edges with fewer than two faces get -1 in the unused places; with nface 1, face[1] is -1
        // and faceid[1] is not read.
        for (int f = 0; f < 2; ++f) e.face[f] = f < edge->nface ? edge->faceid[f] : -1;
        // The block indices start as -1, not 0, so that a shorter attribute does not point at
        // block 0.
        int data[6] = {0, 0, 0, 0, -1, -1};
        if (read_ints(gco_data, id, OGL_ATTR_EDGE_DATA, 6, data) != 0) return -1;
        const int n = data[0];
        // The same 8191 point limit as in the writer. It also keeps 4 * n below within the range
        // of a 16-bit count.
        if (n < 0 || n > SHRT_MAX / 4) return -1;
        e.npoints = n;
        e.requested = data[1];
        e.face_pos[0] = data[2];
        e.face_pos[1] = data[3];
        e.block[0] = data[4];
        e.block[1] = data[5];
        const size_t slots = n > 0 ? static_cast<size_t>(n) : 1;
        e.params = static_cast<double *>(gco_calloc(slots, sizeof(double)));
        e.uv = static_cast<double *>(gco_calloc(4 * slots, sizeof(double)));
        e.point_ids = static_cast<int *>(gco_calloc(slots, sizeof(int)));
        if (!e.params || !e.uv || !e.point_ids) return -1;
        double ends[10] = {};
        if (read_doubles(gco_data, id, OGL_ATTR_EDGE_T, n, e.params) != 0 ||
            read_doubles(gco_data, id, OGL_ATTR_EDGE_UV, 4 * n, e.uv) != 0 ||
            read_doubles(gco_data, id, OGL_ATTR_EDGE_TPT, 10, ends) != 0 ||
            read_ints(gco_data, id, OGL_ATTR_EDGE_IPTS, n, e.point_ids) != 0)
            return -1;
        e.range[0][0] = ends[0];
        e.range[0][1] = ends[1];
        e.range[1][0] = ends[2];
        e.range[1][1] = ends[3];
        std::memcpy(e.start, ends + 4, sizeof(e.start));
        std::memcpy(e.end, ends + 7, sizeof(e.end));
    }
    return 0;
}

// Combines the face entity, which supplies the surface, direction and loop count, with the stored
// edge lists. The loop count comes from ndom and not from the attribute, so a face must keep its
// loops between writing and reading. Arrays made before a failure stay in the blocks, as with the
// edge records.
int read_ogl_face_attributes(Gco_data *gco_data, int nfaces, const int *face_ids, Ogl_surface_block *blocks)
{
    for (int i = 0; i < nfaces; ++i) {
        Ogl_surface_block &b = blocks[i];
        const int id = face_ids[i];
        const Gco_face *face = static_cast<const Gco_face *>(entity_of(gco_data, id, GCO_FACE));
        if (!face || face->ndom < 0 || face->ndom > SHRT_MAX) return -1;
        b.surface = face->surfid;
        // A type of 0 marks a face whose surface id leads to no header; that alone does not fail
        // the read.
        b.surface_type = has_header(gco_data, face->surfid) ? gco_data[face->surfid].header->entity_type : 0;
        b.direction = face->dirn;
        b.nloops = face->ndom;
        // The grid values are not stored as attributes. They are nulled here so that
        // free_ogl_fsurf can run on a block whose grid was never made.
        b.nu = b.nv = 0;
        b.u_values = b.v_values = nullptr;
        b.loop_edges = static_cast<int *>(gco_calloc(b.nloops > 0 ? b.nloops : 1, sizeof(int)));
        if (!b.loop_edges || read_ints(gco_data, id, OGL_ATTR_FACE_NEDGES, b.nloops, b.loop_edges) != 0) return -1;
        long total = 0;
        for (int l = 0; l < b.nloops; ++l) {
            // Each count is tested on its own, since a negative one could be hidden in the sum by
            // a larger positive one.
            if (b.loop_edges[l] < 0) return -1;
            total += b.loop_edges[l];
        }
        // Two ints per edge must fit the 16-bit count: 16383 edges give 32766 and pass, 16384 give
        // 32768 and fail.
        if (2 * total > SHRT_MAX) return -1;
        b.edges = static_cast<int *>(gco_calloc(total > 0 ? 2 * total : 1, sizeof(int)));
        if (!b.edges || read_ints(gco_data, id, OGL_ATTR_FACE_EDGES, static_cast<int>(2 * total), b.edges) != 0)
            return -1;
    }
    return 0;
}

// ---- work point sets ---------------------------------------------------------------------------------

int alloc_facet_points(Facet_point_set *set, int point_capacity, int facet_capacity, int growth)
{
    // The set is treated as uninitialised: old pointers are overwritten, not freed, so a set in
    // use must go through free_facet_point_set first.
    set->points = nullptr;
    set->facets = nullptr;
    set->npoints = set->nfacets = 0;
    set->growth = growth;
    // Up to three attempts, each with four fifths of the previous capacities: 1000 points become
    // 800, then 640. Success may therefore mean less room than was asked for, and callers must go
    // by points_allocated and facets_allocated. A negative capacity ends the loop at once and
    // returns -1.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (point_capacity < 0 || facet_capacity < 0) break;
        set->points_allocated = point_capacity;
        set->facets_allocated = facet_capacity;
        set->points = static_cast<Facet_point *>(
            gco_malloc(sizeof(Facet_point) * static_cast<size_t>(point_capacity > 0 ? point_capacity : 1)));
        // Facet records are zeroed, so their loops pointers start out null; the points are left
        // uninitialised.
        set->facets = static_cast<Facet_record *>(
            gco_calloc(static_cast<size_t>(facet_capacity > 0 ? facet_capacity : 1), sizeof(Facet_record)));
        if (set->points && set->facets) return 0;
        // One of the two may have succeeded. Both are released so that the smaller attempt can use
        // that memory too.
        std::free(set->points);
        std::free(set->facets);
        set->points = nullptr;
        set->facets = nullptr;
        if (attempt == 2) break;
        print_progress_error("Failure to allocate memory for points array\n");
        print_progress_error("Continuing with reduced points allocation");
        point_capacity = static_cast<int>(point_capacity * 0.8);
        facet_capacity = static_cast<int>(facet_capacity * 0.8);
    }
    set->points_allocated = set->facets_allocated = 0;
    print_progress_error("Memory unavailable for reduced number - terminating\n");
    return -1;
}

// Frees the loops of the first nfacets records only, so a record that owns loops must already be
// counted. The set itself belongs to the caller, and growth keeps its value.
void free_facet_point_set(Facet_point_set *set)
{
    if (!set) return;
    for (int k = 0; set->facets && k < set->nfacets; ++k) std::free(set->facets[k].loops);
    std::free(set->facets);
    std::free(set->points);
    set->facets = nullptr;
    set->points = nullptr;
    set->npoints = set->nfacets = 0;
    set->points_allocated = set->facets_allocated = 0;
}

// ---- facetted surfaces -------------------------------------------------------------------------------

int grow_ogl_fsurf_points(Ogl_fsurf *fsurf, int extra_points, int extra_groups)
{
    // A negative count would shrink the arrays under the entries they hold.
    if (extra_points < 0 || extra_groups < 0) return -1;
    // The extras are added to the allocated capacity, not to the counts in use. npoints and
    // ngroups stay as they are, and new entries are uninitialised until the caller fills and
    // counts them.
    const int points = fsurf->points_allocated + extra_points, groups = fsurf->groups_allocated + extra_groups;
    auto fail = []() {
        print_progress_error("Memory allocation error - cannot allocate additional memory");
        print_progress_error(" for ogl facetted surface points update\n");
        return -1;
    };
    // Each reallocation is tested on its own result: a failed one leaves the
    // old array in place, which a test of the array for null would not see.
    // An array that was not asked to grow may stay null (an empty fsurf
    // grown by points alone keeps no groups): nothing failed, so that
    // growth succeeds.
    if (extra_points > 0) {
        double *xyz = static_cast<double *>(gco_realloc(fsurf->points, sizeof(double) * 3 * static_cast<size_t>(points)));
        if (xyz) fsurf->points = xyz;
        double *uv = static_cast<double *>(gco_realloc(fsurf->uv, sizeof(double) * 2 * static_cast<size_t>(points)));
        if (uv) fsurf->uv = uv;
        // The capacity stays that of the smaller array when one failed.
        if (!xyz || !uv) return fail();
        fsurf->points_allocated = points;
    }
    // Points come first and their new capacity is already recorded, so a failure here returns -1
    // but keeps the larger point arrays in a consistent state.
    if (extra_groups > 0) {
        Ogl_facet_group *g = static_cast<Ogl_facet_group *>(
            gco_realloc(fsurf->groups, sizeof(Ogl_facet_group) * static_cast<size_t>(groups)));
        if (!g) return fail();
        fsurf->groups = g;
        fsurf->groups_allocated = groups;
    }
    return 0;
}

// Moves a block's facet groups onto the end of the face's and copies its points. The loops and
// normals change owner, while the block keeps its point arrays and must still be released with
// free_ogl_facets. A block without groups adds nothing, not even its points.
int append_ogl_facets(Ogl_fsurf *block, Ogl_fsurf *face)
{
    if (block->ngroups <= 0) return 0;
    const int old = face->npoints;
    // When room is short the growth is the block's full count, not the shortfall. With 100
    // allocated, 90 used and 20 to add, the capacity becomes 120 and 110 are used.
    const int need_points = face->points_allocated >= old + block->npoints ? 0 : block->npoints;
    const int need_groups = face->groups_allocated >= face->ngroups + block->ngroups ? 0 : block->ngroups;
    if ((need_points > 0 || need_groups > 0) && grow_ogl_fsurf_points(face, need_points, need_groups) != 0)
        return -1;
    if (block->npoints > 0) {
        std::memcpy(face->points + 3 * static_cast<size_t>(old), block->points,
                    sizeof(double) * 3 * static_cast<size_t>(block->npoints));
        std::memcpy(face->uv + 2 * static_cast<size_t>(old), block->uv,
                    sizeof(double) * 2 * static_cast<size_t>(block->npoints));
    }
    face->npoints += block->npoints;
    // Point numbers in a block start from its own first point, so they are shifted by the face's
    // earlier point count. loops[0] is the length and stays: with old at 90, {3, 0, 1, 2} becomes
    // {3, 90, 91, 92}.
    for (int g = 0; g < block->ngroups; ++g) {
        Ogl_facet_group &from = block->groups[g];
        Ogl_facet_group &to = face->groups[face->ngroups + g];
        to = from;
        // Triangles carry a single loop: only the first is renumbered.
        if (to.loops && to.nloops > 0)
            for (int k = 1; k <= to.loops[0]; ++k) to.loops[k] += old;
        // Both structures now hold the same pointers. Clearing the block's copies prevents a
        // double free when the block and the face are each released.
        from.loops = nullptr;
        from.point_normals = nullptr;
    }
    face->ngroups += block->ngroups;
    return 0;
}

// Releases what the fsurf holds but not the structure itself. With the pointers and counts reset,
// it can be filled again through grow_ogl_fsurf_points, where reallocating a null array acts as a
// first allocation.
void free_ogl_facets(Ogl_fsurf *fsurf)
{
    if (!fsurf) return;
    for (int g = 0; fsurf->groups && g < fsurf->ngroups; ++g) {
        std::free(fsurf->groups[g].loops);
        std::free(fsurf->groups[g].point_normals);
    }
    std::free(fsurf->groups);
    std::free(fsurf->points);
    std::free(fsurf->uv);
    fsurf->groups = nullptr;
    fsurf->points = nullptr;
    fsurf->uv = nullptr;
    fsurf->npoints = fsurf->ngroups = 0;
    fsurf->points_allocated = fsurf->groups_allocated = 0;
}

// Releases the surface block and edge record arrays with everything they own, and nulls the
// caller's pointers; facetted surfaces go through free_ogl_facets instead. Either argument may be
// null. The counts must match the allocated arrays, and records never filled must hold null
// pointers.
void free_ogl_fsurf(Ogl_surface_block **blocks, Ogl_edge_record **edges, int nblocks, int nedges)
{
    if (edges && *edges) {
        for (int i = 0; i < nedges; ++i) {
            std::free((*edges)[i].params);
            std::free((*edges)[i].point_ids);
            std::free((*edges)[i].uv);
        }
        std::free(*edges);
        *edges = nullptr;
    }
    if (blocks && *blocks) {
        for (int i = 0; i < nblocks; ++i) {
            Ogl_surface_block &b = (*blocks)[i];
            std::free(b.loop_edges);
            std::free(b.edges);
            // A grid step that failed half way leaves values with a zero
            // count: the arrays go whenever they exist.
            std::free(b.u_values);
            std::free(b.v_values);
        }
        std::free(*blocks);
        *blocks = nullptr;
    }
}
