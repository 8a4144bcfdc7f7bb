// The CSG primitives that carry no geometry of their own but name other
// elements: a volume primitive reads a volume element, an import primitive
// the volume of another (local) solid, and a macro primitive instantiates a
// detail as a ditto whose CSG solids become the operand. Also the stand-in
// for the interface call that deletes an element, which the reader never
// carries out.
//
// A primitive whose named element is missing or of the wrong kind, whose
// volume cannot be read, or whose macro yields no CSG solid fails as a
// primitive not read, so that the solid holding it is dropped rather than
// referring to nothing.
#include <vector>

#include "brep/brep_transform.h"
#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_exact_internal.h"
#include "catia4/read/cat_exact_solids.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_solids.h"
#include "catia4/read/cat_traverse.h"
#include "gco/topology.h"
#include "runtime/options.h"
#include "runtime/progress.h"

using namespace cat_exact;

namespace {

constexpr int DEFINITION_SUBRECORD = 14;
constexpr int VOLUME_LINK_WORD = 10;
constexpr int IMPORT_LINK_WORD = 12;

const double (*as_matrix(const double *placement))[3]
{
    return reinterpret_cast<const double (*)[3]>(placement);
}

}  // namespace

void catia_call_unavailable(const int *model, const int *element, int *ier)
{
    (void)model;
    (void)element;
    *ier = -1;
}

void get_volume_primitive_data(int model, int solid, int primitive, int *volume, int *ier)
{
    (void)model;
    (void)solid;
    *volume = 0;
    Cat_subrecord_head head{};
    int owner = 0;
    *ier = find_primitive_subrecord(primitive, DEFINITION_SUBRECORD, &head, &owner);
    if (*ier != 0) return;
    const int i = get_elem_index_word(primitive);
    const int target = i < 0 ? -1 : get_index_ptr(i, VOLUME_LINK_WORD);
    const int type = target < 0 ? 0 : get_elem_type(target);
    if (type != 4 && type != 6 && type != 7) {
        *ier = CAT_IER_UNSUPPORTED_PRIMITIVE;
        return;
    }
    // Read as the surface primitives read their base: the DATA pointer
    // through the pointer reader, flag byte masked under KS_QRN_FULL_DRA.
    const int w = get_index_ptr(target, 5);
    *volume = w < 0 ? 0 : (w + 2) / 2;
    if (*volume <= 0) *ier = CAT_IER_UNSUPPORTED_PRIMITIVE;
}

void RD_volume_primitive_CATIA(int model, int solid, int volume, const double *trasfc, const double *traspa,
                               int mode, int *gco_ids, Gco_data *gco_data, int *num_ents, int *ier)
{
    *ier = -1;
    const int before = *num_ents;
    if (RD_volume_CATIA(model, volume, gco_ids, 0, gco_data, num_ents) < 0) return;
    const int b = map_get(gco_ids, volume);
    if (b < before || b >= *num_ents || !gco_data[b].header) return;
    gco_data[b].header->usage = 'g';
    const int layer = gco_data[b].header->layer_number;
    if (mode == 1 && (transform_brep_solid(gco_data, *num_ents, *num_ents, as_matrix(traspa), b) == -1 ||
                      transform_brep_solid(gco_data, *num_ents, *num_ents, as_matrix(trasfc), b) == -1))
        return;
    // The psol goes behind the volume's entities: never past the block.
    if (*num_ents >= exact_read_room(gco_data)) {
        print_progress_error("Error: no room in the block for volume primitive of solid %d\n", solid);
        return;
    }
    Gco_psol *psol = create_psol(GCO_CREATE_PSOL, PSOL_VOLUME);
    if (!psol) return;
    psol->id = b;
    Gco_data &slot = gco_data[*num_ents];
    slot.entity = psol;
    slot.header = create_entity_header(600, GCO_PSOL, layer, static_cast<int>('m'), static_cast<int>('y'),
                                       static_cast<int>('y'), static_cast<int>('n'));
    slot.relations = nullptr;
    slot.attributes = nullptr;
    slot.he_id = solid;
    slot.tg_id = 0;
    ++*num_ents;
    *ier = 0;
}

int find_import_volume(int model, int solid, int primitive, int *volume)
{
    (void)model;
    (void)solid;
    *volume = 0;
    int partner = 0, result = 0, link_type = 0;
    const int local = find_local_solid_index(primitive, &partner, &result, &link_type);
    if (local <= 0) return -1;
    const int i = get_elem_index_word(local);
    const int target = i < 0 ? -1 : get_index_ptr(i, IMPORT_LINK_WORD);
    if (target < 0) return -1;
    // The volume's DATA pointer read as the volume primitive reads it.
    const int w = get_index_ptr(target, 5);
    *volume = w < 0 ? 0 : (w + 2) / 2;
    return *volume > 0 ? 0 : -1;
}

void RD_import_primitive_CATIA(int model, int solid, int primitive, const double *trasfc, const double *traspa,
                               int mode, int *gco_ids, GCO_block_struct *block, int *num_ents, int *gco_id, int *ier)
{
    int volume = 0;
    if (find_import_volume(model, solid, primitive, &volume) != 0) {
        *ier = -1;
        return;
    }
    int highest = 0;
    const int count = count_ents_catia(model, &highest);
    if (cat_debug_level == 21)
        print_progress_debug("<FEAT>: increasing gco_block by %d for primitive - solid %d\n", count, solid);
    block->num_ents = *num_ents;
    reserve_block_slots(block, count > 0 ? count : 0);
    Exact_block_scope scope(block);
    RD_volume_primitive_CATIA(model, solid, volume, trasfc, traspa, mode, gco_ids, block->gco_data, num_ents, ier);
    *gco_id = *num_ents - 1;
}

void RD_macro_primitive_CATIA(int model, int primitive, int solid, int detail, int *context, const double *trasfc,
                              int *gco_ids, GCO_block_struct *block, int *num_ents, int *gco_id, int *ier)
{
    (void)solid;
    if (cat_debug_level == 21) print_progress_debug("<FEAT> : macro start \n");
    const int start = *num_ents;
    block->num_ents = *num_ents;
    const int r = RD_ditto_CATIA(model, primitive, detail, context, block, gco_ids, num_ents, 0, nullptr);
    block->num_ents = *num_ents;
    // Without a CSG solid to stand for it, the macro is a primitive not
    // read: a slot of -1 would read as a reference to step 0.
    *gco_id = -1;
    Gco_data *gco_data = block->gco_data;
    if (translator_options.ditto_structure != 1) {
        std::vector<int> csols;
        for (int id = start; r == 0 && id < *num_ents; ++id)
            if (record_type(gco_data, id) == GCO_CSOL && gco_data[id].he_id > 0 && gco_data[id].entity)
                csols.push_back(id);
        // The ditto read has already moved them by the macro's placement:
        // trasfc is the ditto's own transform (the element's one sub-record
        // 2), so moving them by it again would place them twice.
        (void)trasfc;
        for (int c : csols) gco_data[c].header->usage = 'g';
        if (csols.size() == 1) {
            *gco_id = csols[0];
        } else if (csols.size() > 1 && reserve_block_slots(block, 1)) {
            gco_data = block->gco_data;
            const int steps = static_cast<int>(csols.size()) - 1;
            std::vector<int> nodes(3 * static_cast<size_t>(steps)), values(static_cast<size_t>(steps), 1);
            for (int k = 0; k < steps; ++k) {
                nodes[3 * k] = 1;
                nodes[3 * k + 1] = k == 0 ? csols[0] : -k;
                nodes[3 * k + 2] = csols[static_cast<size_t>(k) + 1];
            }
            Gco_csol *csol = create_csol(GCO_CREATE_CSOL, steps, nodes.data(), values.data());
            if (csol) {
                const int slot = *num_ents;
                gco_data[slot].entity = csol;
                gco_data[slot].header =
                    create_entity_header(600, GCO_CSOL, gco_data[csols[0]].header->layer_number, static_cast<int>('m'),
                                         static_cast<int>('y'), static_cast<int>('y'), static_cast<int>('g'));
                gco_data[slot].relations = nullptr;
                gco_data[slot].attributes = nullptr;
                gco_data[slot].he_id = primitive;
                gco_data[slot].tg_id = 0;
                ++*num_ents;
                block->num_ents = *num_ents;
                *gco_id = slot;
            }
        }
    } else if (r == 0 && *num_ents > start) {
        // The ditto entity carries the same transform: it is placed as read.
        *gco_id = *num_ents - 1;
    }
    if (cat_debug_level == 21) print_progress_debug("<FEAT> : macro complete \n");
    *ier = *gco_id >= 0 ? 0 : -1;
}
