// Faces of a solid cut at the seams of their closed surfaces, since CATIA V4
// faces must not run across a seam. The pieces of each split follow the old
// faces of their shell, which later steps rely on.
#include "brep/prepare/prepare.h"

#include "brep/brep.h"
#include "brep/seam_split.h"
#include "gco/block_ops.h"
#include "gco/gco.h"
#include "gco/topology.h"
#include "geometry/surface_query.h"
#include "runtime/options.h"
#include "runtime/progress.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Gives 0 for an id outside 1 to count - 1 and for a record lacking header or data, so one
// comparison with a type also proves that the record can be read. Id 0 counts as no entity here.
int type_in(Gco_data *gco_data, int count, int id)
{
    if (id <= 0 || id >= count) return 0;
    const Gco_data &r = gco_data[id];
    return r.header && r.entity ? r.header->entity_type : 0;
}

// Does its own range test instead of using type_in because a body may sit at index 0. It is called
// again after operations that edit the topology, so that no old pointer to the body is used.
Gco_brep *solid_of(Gco_data *gco_data, int count, int solid)
{
    const int t = solid >= 0 && solid < count && gco_data[solid].header && gco_data[solid].entity
                      ? gco_data[solid].header->entity_type
                      : 0;
    return t == GCO_BSOLID || t == GCO_OPEN_SOLID ? static_cast<Gco_brep *>(gco_data[solid].entity) : nullptr;
}

// Sums the sizes of the shells before this one: with sizes 4, 3, 5, shell 2 starts at 7. Passing
// nshells gives the length of the whole list, 12.
int shell_start(const Gco_brep *b, int shell)
{
    int s = 0;
    for (int k = 0; k < shell; ++k) s += b->nfaces[k];
    return s;
}

// Closure in one direction is enough. A failed closure check counts as not closed, and the face is
// then left alone by the first pass.
bool on_closed_surface(Gco_data *gco_data, int count, int face)
{
    if (type_in(gco_data, count, face) != GCO_FACE) return false;
    const Gco_face *f = static_cast<const Gco_face *>(gco_data[face].entity);
    if (type_in(gco_data, count, f->surfid) == 0) return false;
    int uc = 0, vc = 0;
    double domain[4];
    return check_surface_closed(gco_data, f->surfid, &uc, &vc, domain) == 0 && (uc == 1 || vc == 1);
}

// Drops the -1 entries of the face list and the shells left empty.
void compact_face_list(Gco_brep *b)
{
    // Reading and writing share the same arrays, which works because out never overtakes in and
    // shells never overtakes k. Sizes 2, 1 with faces 5, -1, -1 end as one shell holding face 5.
    int out = 0, shells = 0, in = 0;
    for (int k = 0; k < b->nshells; ++k) {
        int kept = 0;
        for (int j = 0; j < b->nfaces[k]; ++j, ++in)
            if (b->faceid[in] != -1) b->faceid[out++] = b->faceid[in], ++kept;
        if (kept > 0) b->nfaces[shells++] = kept;
    }
    b->nshells = shells;
}

}  // namespace

int split_closed_surface_faces(Gco_data *gco_data, int solid, int *pass_value, int *entity_count, int draw_lines)
{
    if (solid_validation_switched_off()) return 0;
    if (!gco_data || !entity_count) return -1;
    Gco_brep *b = solid_of(gco_data, *entity_count, solid);
    if (!b || b->nshells <= 0 || !b->nfaces || !b->faceid || shell_start(b, b->nshells) <= 0) return -1;

    // First pass: double edges are removed from faces on closed surfaces before the seam splitting
    // starts.
    for (int k = 0; k < b->nshells; ++k) {
        for (int j = 0; j < b->nfaces[k];) {
            const int face = b->faceid[shell_start(b, k) + j];
            const int before = b->nfaces[k];
            if (on_closed_surface(gco_data, *entity_count, face)) {
                remove_face_double_edges(gco_data, face);
                b = solid_of(gco_data, *entity_count, solid);
                if (!b) return -1;
                if (b->nfaces[k] == 0) return 0;
                // A face that vanished from the shell has its successor moved into slot j, so j
                // must stay. With faces 7, 8, 9 and 8 removed at j = 1, the next round reads 9
                // there.
                if (b->nfaces[k] < before) continue;
            }
            ++j;
        }
    }

    // New faces gather in one flat list in shell order, and shell_new says how many belong to each
    // shell. The body's own list is rebuilt from both after the loop.
    std::vector<int> new_faces, shell_new(b->nshells, 0);
    // The factor 20 just avoids regrowth; the vector can still grow beyond it.
    new_faces.reserve(static_cast<size_t>(shell_start(b, b->nshells)) * 20);
    int added = 0, result = 0;
    for (int k = 0; k < b->nshells && result == 0; ++k) {
        for (int j = 0; j < b->nfaces[k]; ++j) {
            const int at = shell_start(b, k) + j;
            const int face = b->faceid[at];
            if (type_in(gco_data, *entity_count, face) != GCO_FACE) continue;
            GCO_block_struct scratch{nullptr, 0, 0, -1};
            bool carry = false;
            // Read before the split, which may put the face on another surface; the comparison
            // further down needs the old id.
            const int old_surface = static_cast<Gco_face *>(gco_data[face].entity)->surfid;
            if (translator_options.surf_check && update_surface_check_uv(gco_data, face) == 0) {
                // The surface is copied while it is still whole, because its check data is shared
                // out among the pieces after the split.
                if (copy_entity_list(gco_data, &old_surface, 1, &scratch) != 0 || scratch.num_ents < 1) {
                    free_gco_block(&scratch);
                    return -1;
                }
                carry = true;
            }
            // Marks where this face's pieces begin in the common list, both for sharing out the
            // check data and for undoing a failure.
            const size_t first_new = new_faces.size();
            int count = 0;
            const int r = split_seam_face(gco_data, face, pass_value, entity_count, &count, &new_faces);
            b = solid_of(gco_data, *entity_count, solid);
            if (r != 0 || !b) {
                print_progress_error("\nError - processing gco face %d (he_id = %d) - invalidating face\n", face,
                                     gco_data[face].he_id);
                // A failed face is marked by he_id -1 and its list entry by -1, which
                // compact_face_list takes out later. The pieces added for it are marked too, after
                // a bounds test on their ids.
                gco_data[face].he_id = -1;
                if (b) b->faceid[at] = -1;
                for (size_t i = first_new; i < new_faces.size(); ++i)
                    if (new_faces[i] > 0 && new_faces[i] < *entity_count) gco_data[new_faces[i]].he_id = -1;
                free_gco_block(&scratch);
                // A body that can no longer be found counts as a failure even when the split
                // itself returned 0.
                result = r != 0 ? r : -1;
                break;
            }
            if (count > 0) {
                // The old surface is retired when the split has moved the face to another one.
                if (static_cast<Gco_face *>(gco_data[face].entity)->surfid != old_surface)
                    gco_data[old_surface].he_id = -1;
                if (carry) {
                    // The original face id stays in use as the first piece, followed by the faces
                    // added in this round.
                    std::vector<int> pieces{face};
                    pieces.insert(pieces.end(), new_faces.begin() + first_new, new_faces.end());
                    apportion_surface_check_data(gco_data, pieces.data(), static_cast<int>(pieces.size()),
                                                 scratch.gco_data, 0);
                }
            }
            free_gco_block(&scratch);
            shell_new[k] += static_cast<int>(new_faces.size() - first_new);
            added += static_cast<int>(new_faces.size() - first_new);
        }
    }
    if (result != 0) {
        if (b) compact_face_list(b);
        return result;
    }
    // Without new faces the list and the owner links need no rebuilding.
    if (added == 0) return 0;

    if (rebuild_solid_face_list(gco_data, *entity_count, b, new_faces, shell_new) != 0) return -1;
    const int total = shell_start(b, b->nshells);
    const std::vector<int> ids(b->faceid, b->faceid + total);
    for (int face : ids) {
        if (type_in(gco_data, *entity_count, face) != GCO_FACE) continue;
        Gco_face *f = static_cast<Gco_face *>(gco_data[face].entity);
        // Pieces and their vertices get the owning body set here, after the list is final.
        f->solid = solid;
        int slots = 0;
        for (int d = 0; d < f->ndom && f->nedges; ++d) slots += f->nedges[d];
        for (int s = 0; s < slots && f->edgeptr; ++s) {
            const int e = f->edgeptr[s];
            if (type_in(gco_data, *entity_count, e) == GCO_EDGE) {
                const Gco_edge *edge = static_cast<const Gco_edge *>(gco_data[e].entity);
                for (int v : edge->vertid)
                    if (type_in(gco_data, *entity_count, v) == GCO_VERTEX)
                        static_cast<Gco_vertex *>(gco_data[v].entity)->solid = solid;
                // Curves are marked only with draw_lines 0, whereas the surfaces below are marked
                // in either case.
                if (draw_lines == 0 && type_in(gco_data, *entity_count, edge->curvid) != 0)
                    gco_data[edge->curvid].header->usage = 'g';
            } else if (e < 0 && type_in(gco_data, *entity_count, -e) == GCO_VERTEX) {
                // A negative entry may name a vertex instead of an edge. The vertex is invalidated
                // and the slot set to 0 rather than removed, so the loop sizes in nedges still
                // fit.
                gco_data[-e].he_id = -1;
                f->edgeptr[s] = 0;
            }
        }
        if (type_in(gco_data, *entity_count, f->surfid) != 0) gco_data[f->surfid].header->usage = 'g';
    }
    return 0;
}
