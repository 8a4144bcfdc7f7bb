// The face side of the feature readers: the parent faces a draft, shell,
// thickness or until picks, read into the block and listed in the
// feature's info; the thickness and shell readers that make their feature
// primitives; and the element a skin primitive stands for.
//
// A thickness record has no count of its own: its offsets and texts are
// copied and freed by its info's parent count, so every change of that
// count here changes the offsets with it.
#include "catia4/read/cat_features.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "catia4/read/cat_exact_solids.h"
#include "catia4/read/cat_faces.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_solids.h"
#include "gco/features.h"
#include "gco/topology.h"
#include "runtime/progress.h"

namespace {

// Free slots a face read needs at the least, and the step the block grows by.
constexpr int FACE_SLOT_MARGIN = 500;
// The least growth step. It exceeds the usual need so that several faces fit before the block has
// to grow again.
constexpr int FACE_SLOT_GROWTH = 2500;
// The kind get_skin_prim_ref reports when the primitive leads to no element.
constexpr int SKIN_WITHOUT_ELEMENT = 35;

bool tracing()
{
    return cat_debug_level == 21;
}

// Null for every solid that is not a thickness, so callers also use it to ask whether the offset
// lists have to follow a change of the parent count.
Gco_pthck *thickness_record(Gco_data *gco_data, int feature)
{
    if (feature < 0 || !gco_data[feature].header || gco_data[feature].header->entity_type != GCO_PSOL) return nullptr;
    auto *psol = static_cast<Gco_psol *>(gco_data[feature].entity);
    return psol && psol->kind == PSOL_THICKNESS ? static_cast<Gco_pthck *>(psol->data) : nullptr;
}

// Resizes a list to n elements. On failure the old list stays valid and in place; on success an
// added element is uninitialised and the caller must fill it. The elements are moved by realloc,
// so T must be a plain type such as int, double or a pointer.
template <typename T>
bool grow_list(T **list, int n)
{
    auto *grown = static_cast<T *>(std::realloc(*list, sizeof(T) * static_cast<size_t>(n)));
    if (!grown) return false;
    *list = grown;
    return true;
}

// Room for one face's worst case in the block.
bool make_face_room(GCO_block_struct *block, int model, int face, int type)
{
    // Edges are counted for a relimited face alone; other types, and a failed count below zero, go
    // on with 0 edges and so at least the margin.
    const int edges = type == RELIM_FACE ? std::max(count_face_edges(model, face), 0) : 0;
    const long long need = std::max<long long>(FACE_SLOT_MARGIN, face_slots_needed(edges, false));
    // The sums are made in long long so a large need cannot overflow. With 2800 of 3000 slots used
    // and 500 needed, 3300 does not fit and the block grows by 2500.
    if (block->num_ents + need <= block->nalloc) return true;
    const int by = static_cast<int>(std::max<long long>(FACE_SLOT_GROWTH, need));
    return grow_gco_data(block, by) == 0 && block->num_ents + need <= block->nalloc;
}

void list_found_faces(int count, const int *faces)
{
    print_progress_info("<FEAT> : Found %d faces ", count);
    for (int k = 0; k < count; ++k) {
        print_progress_continue("%d ", faces[k]);
        // Breaks the line after every eighth face, at k = 7, 15 and so on.
        if (k % 8 == 7) print_progress_continue("\n");
    }
    print_progress_continue("\n\n");
}

// Tells read_feature_faces how to go on: after made comes the next face, failed gives up the rest
// of the current pick, and stop ends all picks. A read that succeeded without producing a face
// also counts as made.
enum class Face_read { made, failed, stop };

// One picked face or surface into the block and the feature's parents.
Face_read read_parent_face(int model, int face, int feature, int *gco_ids, GCO_block_struct *block, double sum[5],
                           int *ier)
{
    int type = 0, stype = 0, lmat = 0, layer = 0, show = 0, colour = 0, colour_default = 0;
    if (entity_info(model, face, &type, &stype, &lmat, &layer, &show, &colour, &colour_default) != 0) {
        *ier = -1;
        print_progress_error("ERROR  : whilst reading info for face %d \n", face);
        return Face_read::stop;
    }
    if (!make_face_room(block, model, face, type)) {
        *ier = -1;
        print_progress_error("ERROR  : unable to extend storage - no memory\n");
        return Face_read::stop;
    }
    // Taken after room was made, since growing may move the array.
    Gco_data *gco_data = block->gco_data;
    int ngco = block->num_ents;
    const int start = ngco;
    int parent = -1;
    if (type == RELIM_FACE) {
        // The picked face is an item of its own: its curves are read anew
        // into the temporary slots, then the caller's item goes on.
        const int kept_start = item_start;
        item_start = start;
        const int r = RD_face_CATIA(model, face, lmat, layer, 0, gco_ids, gco_data, &ngco, sum);
        // Restored before the result is looked at, so the early return below cannot leave the
        // shared item start on the temporary slots.
        item_start = kept_start;
        // With other results the count stays at start, so whatever the read left behind it is not
        // part of the block and the next read begins there again.
        if (r == 0 || r == FACE_READ_DROPPED) block->num_ents = ngco;
        if (r < 0) {
            *ier = r;
            print_progress_error("ERROR  : whilst reading face %d\n", face);
            return Face_read::failed;
        }
        // The face is not assumed to sit at a fixed place among the new slots: the first one with
        // a face header is the parent.
        for (int s = start; s < ngco && parent < 0; ++s)
            if (gco_data[s].header && gco_data[s].header->entity_type == GCO_FACE) parent = s;
    } else {
        // Goes in as the number of the CATIA surface and comes back as the id listed as the
        // parent, so the picked number needs its own copy for the message.
        int support = face;
        const int r = util_face_srf(model, &support, layer, gco_ids, gco_data, &ngco);
        if (r != 0) {
            *ier = r;
            print_progress_error("ERROR  : whilst reading surface %d\n", face);
            return Face_read::failed;
        }
        block->num_ents = ngco;
        parent = support;
    }
    // A read that made no face has nothing to list as a parent.
    if (parent >= 0 && !append_feature_parent(block->gco_data, feature, parent)) {
        *ier = -1;
        return Face_read::stop;
    }
    return Face_read::made;
}

}  // namespace

// ---- shared steps of the readers ---------------------------------------------------------------

int store_feature_psol(GCO_block_struct *block, Gco_psol *psol, int he_id, int usage)
{
    // Takes over psol whatever happens: before each return of -1 it goes to free_psol, so the
    // caller must not use it again. A null solid or one without data is turned down here, which
    // lets the readers pass on a failed creation without testing it.
    if (!psol || !psol->data || !reserve_block_slots(block, 1)) {
        free_psol(&psol);
        return -1;
    }
    const int slot = block->num_ents;
    if (!store_solid_entity(block->gco_data, slot, psol, GCO_PSOL, 1, he_id)) {
        free_psol(&psol);
        return -1;
    }
    block->gco_data[slot].header->usage = static_cast<char>(usage);
    // Counted after the solid is fully stored. The slot number returned stays valid when the block
    // grows, while a pointer to the slot may not.
    ++block->num_ents;
    return slot;
}

// Adds one parent at the end of the feature's lists. The lists are lengthened first and the count
// is raised last, so after a failed step the count still covers just the entries that were filled.
bool append_feature_parent(Gco_data *gco_data, int feature, int parent)
{
    Gco_feature_info *info = feature_info_of(gco_data, feature);
    if (!info) return false;
    const int n = info->nfaces + 1;
    Gco_pthck *thick = thickness_record(gco_data, feature);
    if (!grow_list(&info->faces, n)) return false;
    if (info->face_values && !grow_list(&info->face_values, n)) return false;
    if (thick) {
        // A new parent of a thickness inherits the first offset, or 0 when there is none yet. With
        // offsets 2 and 3 a third parent starts at 2. The text is made from the same number so the
        // two agree.
        const double first = thick->values && info->nfaces > 0 ? thick->values[0] : 0.0;
        const Value_text text = format_value(first);
        char *copy = gco_strdup(text.text);
        if (!copy || !grow_list(&thick->values, n) || !grow_list(&thick->texts, n)) {
            std::free(copy);
            return false;
        }
        thick->values[n - 1] = first;
        thick->texts[n - 1] = copy;
    }
    if (!info->face_values) {
        // Made for all n faces at once, so earlier parents without a value get 0 too.
        info->face_values = static_cast<int *>(std::calloc(static_cast<size_t>(n), sizeof(int)));
        if (!info->face_values) return false;
    }
    info->faces[n - 1] = parent;
    info->face_values[n - 1] = 0;
    info->nfaces = n;
    return true;
}

// Goes through the picks of a primitive, finds the faces of each and reads them in as parents. A
// feature without information is left alone with ier at 0. A later error overwrites an earlier one
// in ier, and parents listed before an error stay.
void read_feature_faces(int model, int code, int primitive, int feature, int *gco_ids, GCO_block_struct *block,
                        int *ier)
{
    *ier = 0;
    if (!feature_info_of(block->gco_data, feature)) return;
    int npicks = 0, pick_ier = 0;
    Feature_pick **picks = read_feature_face_picks(primitive, &npicks, &pick_ier);
    if (!picks || npicks == 0) {
        // Having no picks is not an error in itself; the code is passed on just when the pick
        // reader reported one.
        if (pick_ier != 0) *ier = pick_ier;
        free_feature_picks(picks, npicks);
        return;
    }
    double sum[5] = {0, 0, 0, 0, 0};
    bool stop = false;
    for (int p = 0; p < npicks && !stop; ++p) {
        const Feature_pick *pick = picks[p];
        int count = 0;
        int *faces = nullptr;
        if (code == FEAT_UNTIL) {
            if (pick->face1.nfaces > 0) {
                // An until pick names its face directly, so no search is made and its first face
                // is enough. It is put in a malloc list of its own so that the one free below
                // serves both branches and the pick keeps its own list.
                faces = static_cast<int *>(std::malloc(sizeof(int)));
                if (faces) {
                    faces[0] = pick->face1.faces[0];
                    count = 1;
                }
            }
        } else {
            int find_ier = 0;
            faces = find_pick_faces(model, code, pick, gco_ids, block, &count, &find_ier);
            if (faces && tracing()) list_found_faces(count, faces);
        }
        // A pick that leads to no faces is noted as -10, but the remaining picks are still read.
        if (!faces) {
            *ier = -10;
            continue;
        }
        for (int k = 0; k < count; ++k) {
            const Face_read r = read_parent_face(model, faces[k], feature, gco_ids, block, sum, ier);
            if (r == Face_read::failed) break;
            if (r == Face_read::stop) {
                stop = true;
                break;
            }
        }
        std::free(faces);
    }
    free_feature_picks(picks, npicks);
}

// ---- thickness and shell -----------------------------------------------------------------------

void read_feat_thickness(int model, int solid, int primitive, const double *trasfc, const double *traspa,
                         int *gco_ids, GCO_block_struct *block, int *num_ents, int *gco_id, int *ier)
{
    (void)solid;
    (void)trasfc;
    (void)traspa;
    // The solid goes into the next free slot and its faces behind it, so the id can be given out
    // now: with 120 entities in the block the solid becomes 120 and its faces start at 121.
    block->num_ents = *num_ents;
    *gco_id = block->num_ents;
    *ier = 0;
    // The first call gives the number of constraints, which sizes the lists the second call fills.
    int n = 0;
    girsec(&model, &primitive, &n, ier);
    if (*ier != 0) {
        print_progress_error("ERROR  : %d (girsec) - reading thickness %d\n", *ier, primitive);
        return;
    }
    if (tracing()) print_progress_debug("<FEAT> : Thickness %d nbcst = %d \n", primitive, n);
    std::vector<double> offsets(static_cast<size_t>(n));
    std::vector<int> stacks(static_cast<size_t>(n));
    int propagation = 0;
    girseg(&model, &primitive, &n, &propagation, offsets.data(), stacks.data(), ier);
    if (*ier != 0) {
        print_progress_error("ERROR  : %d (girseg) - reading thickness constraints\n", *ier);
        return;
    }
    if (tracing()) {
        print_progress_debug("<FEAT> : Thickness %d : propag %d : Offsets : ", primitive, propagation);
        for (const double o : offsets) print_progress_continue("%f ", o);
        print_progress_continue("\n");
        print_progress_debug("<FEAT> :                            Stacks  : ");
        for (const int s : stacks) print_progress_continue("%d ", s);
        print_progress_continue("\n");
    }
    std::vector<Value_text> texts;
    std::vector<const char *> text_ptrs;
    for (const double o : offsets) texts.push_back(format_value(o));
    // The pointers are collected after texts has stopped growing, because growth would move the
    // elements they come from.
    for (const Value_text &t : texts) text_ptrs.push_back(t.text);
    const std::vector<int> zeros(static_cast<size_t>(n), 0);
    Gco_feature_info *info = create_feature_info(0);
    if (info) {
        // The record copies as many offsets and texts as its info has parents, so the info must
        // claim n faces while it is being created. The zeros stand in for faces not yet read.
        info->nfaces = n;
        info->faces = const_cast<int *>(zeros.data());
        info->face_values = const_cast<int *>(zeros.data());
    }
    Gco_psol *psol = info ? create_psol(GCO_CREATE_PSOL, PSOL_THICKNESS) : nullptr;
    // If this yields null, data stays null and store_feature_psol turns the solid down.
    if (psol) psol->data = create_pthck(GCO_CREATE_PSOL, info, offsets.data(), text_ptrs.data());
    if (info) {
        // The lists were lent for the copy; the local record gives them back.
        info->faces = info->face_values = nullptr;
        // The count goes to zero along with the lent lists, so freeing the info does not reach
        // into vectors it does not own.
        info->nfaces = 0;
        free_feature_info(&info);
    }
    const int slot = store_feature_psol(block, psol, primitive, 'n');
    if (slot >= 0) {
        // Parents are the faces read next; the offsets follow them.
        Gco_pthck *thick = thickness_record(block->gco_data, slot);
        Gco_feature_info *own = thick->finfo;
        // The texts are freed by the parent count, so this must come before the count is set to
        // zero. Afterwards the record has no parents and no offsets, and append_feature_parent can
        // build both up from empty in step.
        for (int k = 0; k < own->nfaces; ++k) std::free(thick->texts[k]);
        std::free(thick->texts);
        std::free(thick->values);
        thick->texts = nullptr;
        thick->values = nullptr;
        std::free(own->faces);
        std::free(own->face_values);
        own->faces = own->face_values = nullptr;
        own->nfaces = 0;
        // Kept apart from the caller's ier: a thickness whose faces could not all be read still
        // counts as made.
        int faces_ier = 0;
        read_feature_faces(model, FEAT_THICKNESS, primitive, slot, gco_ids, block, &faces_ier);
        // Face k takes the offset of constraint k; faces past the last
        // constraint take the feature's own, the first.
        thick = thickness_record(block->gco_data, slot);
        // With offsets 2 and 3 and four faces, the faces get 2, 3, 2 and 2. Without constraints
        // the loop does not run, as there would be no first offset to fall back on.
        for (int k = 0; thick && k < thick->finfo->nfaces && n > 0; ++k) {
            const double o = offsets[static_cast<size_t>(k < n ? k : 0)];
            char *text = gco_strdup(format_value(o).text);
            // When the copy fails, the face keeps both the text and the value it was appended
            // with, so the two never disagree.
            if (!text) continue;
            std::free(thick->texts[k]);
            thick->texts[k] = text;
            thick->values[k] = o;
        }
    } else {
        *ier = -1;
    }
    // The stacks are not needed for the solid and are deleted whether or not it was stored;
    // numbers of zero or less name none.
    for (const int s : stacks)
        if (s > 0) {
            int status = 0;
            cat_stack_delete(&s, &status);
        }
    *num_ents = block->num_ents;
}

void read_feat_shell(int model, int solid, int primitive, const double *trasfc, const double *traspa, int *gco_ids,
                     GCO_block_struct *block, int *num_ents, int *gco_id, int *ier)
{
    (void)trasfc;
    (void)traspa;
    // As for a thickness, the shell takes the next free slot and its faces come after it. The
    // caller's num_ents moves only when the shell was stored.
    block->num_ents = *num_ents;
    *gco_id = block->num_ents;
    *ier = 0;
    double offset1 = 0.0, offset2 = 0.0;
    int value = 0;
    read_shell_offsets(&model, &primitive, &offset1, &offset2, &value, ier);
    if (*ier != 0) {
        print_progress_error("Error %d - reading shell %d\n", *ier, primitive);
        return;
    }
    // The second offset is stored in the shell all the same. Written as a negated comparison, the
    // test also warns about a value that is not a number.
    if (!(offset2 == 0.0)) print_progress_warn("WARNING : shell %d unsupported non-zero offset2 (%f)\n", primitive, offset2);
    if (value > 0) {
        int status = 0;
        cat_stack_delete(&value, &status);
    }
    const Value_text text1 = format_value(offset1), text2 = format_value(offset2);
    // The shell starts with an empty info; its faces are appended to the info of the stored
    // record, not to this local one, which is freed once the record exists.
    Gco_feature_info *info = create_feature_info(0);
    Gco_psol *psol = info ? create_psol(GCO_CREATE_PSOL, PSOL_SHELL) : nullptr;
    if (psol) psol->data = create_pshll(GCO_CREATE_PSOL, info, offset1, text1.text, offset2, text2.text, 0, nullptr);
    free_feature_info(&info);
    // The shell is stored under the number of the solid, whereas a thickness is stored under that
    // of its primitive.
    const int slot = store_feature_psol(block, psol, solid, 'n');
    if (slot < 0) {
        *ier = -1;
        return;
    }
    // An error in the faces is not passed on; the shell stays with the parents that were read.
    int faces_ier = 0;
    read_feature_faces(model, FEAT_SHELL, primitive, slot, gco_ids, block, &faces_ier);
    *num_ents = block->num_ents;
}

// ---- skin primitives -----------------------------------------------------------------------------

void get_skin_prim_ref(int model, int solid, int primitive, int *skin, int *kind, int *further, int *ier)
{
    (void)model;
    (void)solid;
    *further = 0;
    *ier = 0;
    *skin = 0;
    *kind = SKIN_WITHOUT_ELEMENT;
    const int index = relim_index_address(primitive);
    // Link 1 is read next, so the index must exist and have at least one link.
    if (index <= 0 || get_index_link_count(index) < 1) return;
    const int target = get_index_link_addr(index, 1);
    const int element = relim_elem_number(target);
    // A link that leads to no element names no skin either.
    if (target <= 0 || element <= 0) return;
    *kind = get_elem_type_at(target);
    *skin = element;
}
