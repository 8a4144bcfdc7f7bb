// The split of a face along the knot lines of its B-spline surface, used
// when a face needs its seam twice: the face is cut wherever the surface
// is joined with little continuity, across u first, then across v, so that
// no piece holds the seam twice.
#include "rerere/read/rerere_read.h"
#include "rerere/read/read_support.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "brep/output_prep.h"
#include "brep/seam_split.h"
#include "geometry/bspline.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// Finds the B-spline surface record under a face. Null stands for every way this can fail: an id
// out of range, a record without header or entity, or a face lying on another kind of surface. The
// callers below use it as the test of whether a face can be cut at all.
Gco_psurface *face_psurface(GCO_block_struct *block, int face)
{
    if (face < 0 || face >= block->num_ents) return nullptr;
    const Gco_data &f = block->gco_data[face];
    if (!f.header || f.header->entity_type != GCO_FACE || !f.entity) return nullptr;
    const int s = static_cast<const Gco_face *>(f.entity)->surfid;
    if (s < 0 || s >= block->num_ents) return nullptr;
    const Gco_data &r = block->gco_data[s];
    if (!r.header || r.header->entity_type != GCO_PSURFACE || !r.entity) return nullptr;
    return static_cast<Gco_psurface *>(r.entity);
}

}  // namespace

// Cuts the face at the first knot line that yields a new face, then calls itself on what is left
// of the face and on each new one. Direction 1 is u, any other value is v. The original id stays
// in use as one of the pieces, so ids receives just the additional faces. A face with nothing to
// cut gives 0.
int split_face_at_knot_lines(GCO_block_struct *block, int face, int allowance, int direction, std::vector<int> &ids)
{
    Gco_psurface *s = face_psurface(block, face);
    if (!s) return -1;
    const int degree = direction == 1 ? s->degree_u : s->degree_v;
    // The knot vector is stored without the extra knot at either end: a cubic with 7 columns has 3
    // + 7 - 1 = 9 knots here, not 11.
    const int count = degree + (direction == 1 ? s->ncols : s->nrows) - 1;
    const double *knots = direction == 1 ? s->uknots : s->vknots;
    if (!knots || count < 2) return 0;
    int nd = 0;
    double *values = nullptr;
    int *mults = nullptr;
    compress_knot_vector_fixed_tol(knots, count, &nd, &values, &mults);
    std::vector<double> cuts;
    // The first and last distinct knots bound the surface, so they are no cuts. A knot of
    // multiplicity m leaves continuity degree - m, so the test picks knots where that is below
    // allowance. Degree 3 with allowance 1 needs multiplicity 3: in 0 0 0 1 1 1 2 2 2 the one cut
    // is at 1.
    for (int i = 1; i < nd - 1; ++i)
        if (mults[i] >= degree - allowance + 1) cuts.push_back(values[i]);
    std::free(values);
    std::free(mults);
    for (double x : cuts) {
        const int h = estimate_iso_split_entities(block->gco_data, face, direction, x);
        // Room is made before the cut from its own estimate. The growth can move gco_data, so no
        // reference into the array is held across it.
        if (h > 0 && block->nalloc - block->num_ents < h && grow_gco_data(block, h) != 0) return -1;
        // Ten free records are kept even when the estimate is zero or negative.
        if (block->nalloc - block->num_ents < 10 && grow_gco_data(block, 10) != 0) return -1;
        int next = block->num_ents, k = 0, *added = nullptr;
        if (split_face_at_iso_line(block, face, direction, x, &next, &k, &added) != 0) {
            std::free(added);
            return -1;
        }
        // The count must take in the new records before the recursion, because face_psurface
        // refuses any id not below num_ents.
        if (block->num_ents < next) block->num_ents = next;
        // A copy lets the allocated array be freed at once, ahead of the several exits below.
        std::vector<int> fresh(added, added + (k > 0 ? k : 0));
        std::free(added);
        // This line made no new face, so the next knot value is tried.
        if (k < 1) continue;
        ids.insert(ids.end(), fresh.begin(), fresh.end());
        // The pieces are cut further by the same rule, each on its own.
        if (split_face_at_knot_lines(block, face, allowance, direction, ids) != 0) return -1;
        for (int f : fresh)
            if (split_face_at_knot_lines(block, f, allowance, direction, ids) != 0) return -1;
        // The remaining values are left alone here, since each recursive call has worked out its
        // own cuts.
        return 0;
    }
    return 0;
}

// Runs the u pass, then the v pass over every face the u pass left. The caller receives an
// allocated array of the new ids, which it must free, or null when nothing was cut.
int split_face_surface(GCO_block_struct *block, int face, int allowance, int *nadded, int **added)
{
    if (!face_psurface(block, face)) return -1;
    std::vector<int> ids;
    if (split_face_at_knot_lines(block, face, allowance, 1, ids) != 0) return -1;
    // The v pass appends to ids as well, so the count after the u pass is kept. If u gave A, and v
    // then adds B from the face and C from A, the loop stops after A: B and C were already handled
    // by the recursion.
    const size_t c = ids.size();
    if (split_face_at_knot_lines(block, face, allowance, 2, ids) != 0) return -1;
    for (size_t i = 0; i < c; ++i)
        if (split_face_at_knot_lines(block, ids[i], allowance, 2, ids) != 0) return -1;
    if (nadded) *nadded = static_cast<int>(ids.size());
    if (added) {
        *added = nullptr;
        if (!ids.empty()) {
            *added = static_cast<int *>(std::malloc(ids.size() * sizeof(int)));
            if (!*added) return -1;
            std::memcpy(*added, ids.data(), ids.size() * sizeof(int));
        }
    }
    return 0;
}

// Cuts every B-spline face of a solid and puts the pieces into the shell of the face they came
// from. An id that is no solid gives 0, and a face that fails is reported and passed over.
int split_solid_face_surfaces(GCO_block_struct *block, int solid, int allowance)
{
    if (solid < 0 || solid >= block->num_ents || !block->gco_data[solid].header || !block->gco_data[solid].entity)
        return 0;
    const int type = block->gco_data[solid].header->entity_type;
    if (type != GCO_BSOLID && type != GCO_OPEN_SOLID) return 0;
    Gco_brep *b = static_cast<Gco_brep *>(block->gco_data[solid].entity);
    int offset = 0;
    for (int shell = 0; shell < b->nshells; ++shell) {
        // The bound is read afresh on each turn, so pieces appended to this shell are visited too.
        for (int pos = 0; pos < b->nfaces[shell]; ++pos) {
            const int face = b->faceid[offset + pos];
            if (!face_psurface(block, face)) continue;
            // Surface-check points of the face must follow its pieces: they
            // are placed by the surface as it was before the cut.
            Scratch_block surface_copy;
            if (translator_options.surf_check && update_surface_check_uv(block->gco_data, face) == 0) {
                const int surface = static_cast<const Gco_face *>(block->gco_data[face].entity)->surfid;
                if (copy_entity_list(block->gco_data, &surface, 1, &surface_copy.b) != 0 ||
                    surface_copy.b.num_ents < 1) {
                    print_progress_error("Memory allocation error in surface split process for face %d\n", face);
                    return -1;
                }
            }
            int k = 0, *added = nullptr;
            if (split_face_surface(block, face, allowance, &k, &added) != 0) {
                print_progress_error("Error in face %d surface split\n", face);
                continue;
            }
            b = static_cast<Gco_brep *>(block->gco_data[solid].entity);
            if (k > 0) {
                if (surface_copy.b.gco_data) {
                    std::vector<int> pieces;
                    try {
                        pieces.reserve(static_cast<size_t>(k) + 1);
                        // The original face goes first, as it still holds a part of the old
                        // surface; hence k + 1 pieces.
                        pieces.push_back(face);
                        pieces.insert(pieces.end(), added, added + k);
                    } catch (...) {
                        std::free(added);
                        print_progress_error("Memory allocation error in surface split process for face %d\n", face);
                        return -1;
                    }
                    apportion_surface_check_data(block->gco_data, pieces.data(), k + 1, surface_copy.b.gco_data, 0);
                }
                int total = 0;
                for (int s = 0; s < b->nshells; ++s) total += b->nfaces[s];
                int *list = static_cast<int *>(std::malloc(static_cast<size_t>(total + k) * sizeof(int)));
                if (!list) {
                    std::free(added);
                    print_screen_message("Malloc error in face split process\n");
                    print_progress_error("Malloc error in face split process\n");
                    return -1;
                }
                // The pieces go in at the end of their shell. With shells of 2 and 3 faces and k =
                // 2 in the first, upto is 2: two old ids, two new ones, then the three of the
                // second shell.
                const int upto = offset + b->nfaces[shell];
                std::memcpy(list, b->faceid, static_cast<size_t>(upto) * sizeof(int));
                std::memcpy(list + upto, added, static_cast<size_t>(k) * sizeof(int));
                std::memcpy(list + upto + k, b->faceid + upto, static_cast<size_t>(total - upto) * sizeof(int));
                std::free(b->faceid);
                b->faceid = list;
                // The shell count is raised last, because upto and total are built from the old
                // one.
                b->nfaces[shell] += k;
            }
            std::free(added);
        }
        // The grown count is the right step, since the pieces now stand before the next shell's
        // faces.
        offset += b->nfaces[shell];
    }
    int total = 0;
    for (int s = 0; s < b->nshells; ++s) total += b->nfaces[s];
    // New pieces need their link to the solid, so it is set again on every listed face record.
    for (int i = 0; i < total; ++i) {
        const int f = b->faceid[i];
        if (f >= 0 && f < block->num_ents && block->gco_data[f].header &&
            block->gco_data[f].header->entity_type == GCO_FACE)
            static_cast<Gco_face *>(block->gco_data[f].entity)->solid = solid;
    }
    return 0;
}
