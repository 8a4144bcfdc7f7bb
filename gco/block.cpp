// The block's entity array: growth, the release and clearing of single
// records, and the copies of records into another array.
#include "gco/gco.h"

#include <cstdlib>

#include "gco/entity_table.h"
#include "runtime/progress.h"

// ---- growth ---------------------------------------------------------------------------

int grow_gco_data(GCO_block_struct *block, int n)
{
    if (!block || n < 0 || block->nalloc < 0) return -1;
    // Grow by a fifth, or by twice the request when that is not less.
    long long a = block->nalloc;
    long long grown = (n < a / 5) ? a + a / 5 : a + 2LL * n;
    if (grown > INT32_MAX || grown <= 0) return -1;
    bool moved = a > 0 && block->gco_data;
    Gco_data *array = static_cast<Gco_data *>(moved ? gco_realloc(block->gco_data, sizeof(Gco_data) * grown)
                                                    : gco_malloc(sizeof(Gco_data) * grown));
    if (!array) return -1;
    if (!moved) std::free(block->gco_data);
    for (long long i = moved ? a : 0; i < grown; ++i)
        array[i] = Gco_data{GCO_ID_VACANT, GCO_ID_VACANT, nullptr, nullptr, nullptr, nullptr};
    block->gco_data = array;
    block->nalloc = static_cast<int32_t>(grown);
    return 0;
}

// ---- releasing single records ------------------------------------------------------------

void free_entity_data(Gco_data *gco_data, int index)
{
    if (!gco_data || index < 0) return;
    Gco_data &r = gco_data[index];
    if (!r.header || !r.entity) return;
    // Types without data routines keep their data.
    const Gco_entity_routines *routines = find_entity_routines(r.header->entity_type);
    if (routines && routines->free_data) routines->free_data(&r.entity);
}

// Releases the record's attribute and relation lists.
static void free_record_lists(Gco_data &r)
{
    if (r.attributes) free_attributes(&r.attributes);
    if (r.relations) free_relations(&r.relations);
}

int clear_entity(Gco_data *gco_data, int index)
{
    if (!gco_data || index < 0) return -1;
    free_entity_data(gco_data, index);
    Gco_data &r = gco_data[index];
    free_record_lists(r);
    if (r.header) r.header->entity_type = 0;
    r.he_id = GCO_ID_VACANT;
    r.tg_id = GCO_ID_DELETED;
    return 0;
}

int delete_gco_entity(Gco_data *gco_data, int index)
{
    if (!gco_data || index < 0) return -1;
    free_entity_data(gco_data, index);
    Gco_data &r = gco_data[index];
    gco_small_free(r.header);
    r.header = nullptr;
    free_record_lists(r);
    r.he_id = GCO_ID_DELETED;
    r.tg_id = GCO_ID_DELETED;
    return 0;
}

// ---- copies of records ---------------------------------------------------------------------

// Writes the ids and copies of the header, relations and attributes of
// source into target. A part whose copy fails is left null (reported by its
// copy routine).
static void copy_record_parts(Gco_data *source, Gco_data *target)
{
    target->he_id = source->he_id;
    target->tg_id = source->tg_id;
    target->header = copy_entity_header(&source->header);
    target->relations = source->relations ? copy_relations(&source->relations) : nullptr;
    target->attributes = source->attributes ? copy_attributes(&source->attributes) : nullptr;
}

static int record_type(const Gco_data &r)
{
    return r.header ? r.header->entity_type : 0;
}

int copy_entity_list(Gco_data *source, const int *ids, int count, GCO_block_struct *target)
{
    if (!target || count <= 0) return 0;
    if (!source || !ids) return -1;
    if (target->num_ents + static_cast<long long>(count) > target->nalloc &&
        grow_gco_data(target, count) != 0) {
        print_progress_error("Error - Out of Memory for gco block processing\n");
        return -1;
    }
    for (int k = 0; k < count; ++k) {
        int id = ids[k];
        int type = id >= 0 ? record_type(source[id]) : 0;
        const Gco_entity_routines *routines = find_entity_routines(type);
        if (id < 0 || !routines || !routines->in_copy_entity_list || !routines->copy_data) {
            print_progress_error("Error in copy entity list - unsupported type %d for this option\n", type);
            continue;
        }
        Gco_data *slot = &target->gco_data[target->num_ents];
        copy_record_parts(&source[id], slot);
        // Data without a header could never be released by its type.
        if (slot->header) slot->entity = routines->copy_data(&source[id].entity);
        target->num_ents++;
    }
    return 0;
}

int copy_gco_data_entity(Gco_data *source, int source_index, Gco_data *target, int target_index)
{
    if (!source || !target || source_index < 0 || target_index < 0) return -1;
    Gco_data *from = &source[source_index];
    Gco_data *slot = &target[target_index];
    copy_record_parts(from, slot);
    // Data without a header could never be released by its type.
    if (!slot->header) return -1;
    int type = record_type(*from);
    const Gco_entity_routines *routines = find_entity_routines(type);
    if (routines && routines->in_copy_gco_data_entity && routines->copy_into_slot)
        return routines->copy_into_slot(target, target_index, &from->entity);
    if (!routines || !routines->in_copy_gco_data_entity || !routines->copy_data) {
        print_progress_error("Error in copy gco_data entity - unsupported type %d\n", type);
        return -1;
    }
    slot->entity = routines->copy_data(&from->entity);
    return 0;
}
