// The merge of a converted part's model into the assembly: every live
// entity of the part's block moves to the end of the assembly block, the
// part's standalone entities become the members of the part's detail, and
// the part's design gives its attributes to the detail and is dropped.
// Attributes are copied deeply, mask bytes included, so that freeing the
// part's block afterwards frees nothing the assembly keeps.
#include "refman/refman.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/progress.h"

namespace refman {

namespace {

constexpr int FREE_NAME_CODE = 44444;
constexpr int DETAIL_FREE_NAME_CODE = 46666;

bool is_type(const GCO_block_struct *block, int index, int type)
{
    if (!block || !block->gco_data || index < 0 || index >= block->num_ents) return false;
    const Gco_data &r = block->gco_data[index];
    return r.header && r.header->entity_type == type && r.entity;
}

}  // namespace

int merge_attributes(Gco_attributes **destination, Gco_attributes **source)
{
    if (!destination || !source || !*destination || !*source) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "merge_attributes");
        return -1;
    }
    Gco_attributes *dst = *destination;
    const Gco_attributes *src = *source;
    const int added = src->records && src->count > 0 ? src->count : 0;
    if (added == 0) return 0;
    const int old = dst->records && dst->count > 0 ? dst->count : 0;
    if (old + added > SHRT_MAX) {
        print_gco_error(GCO_ERR_MALLOC, "merge_attributes");
        return -1;
    }
    Gco_attribute *records = static_cast<Gco_attribute *>(
        dst->records ? std::realloc(dst->records, sizeof(Gco_attribute) * static_cast<size_t>(old + added))
                     : std::malloc(sizeof(Gco_attribute) * static_cast<size_t>(old + added)));
    if (!records) {
        print_gco_error(GCO_ERR_MALLOC, "merge_attributes");
        return -1;
    }
    std::memset(static_cast<void *>(records + old), 0, sizeof(Gco_attribute) * static_cast<size_t>(added));
    dst->records = records;
    dst->capacity = static_cast<int16_t>(old + added);

    int used = old;
    for (int k = 0; k < added; ++k) {
        const Gco_attribute &a = src->records[k];
        // Only the attributes the destination had before are replaced: two
        // source attributes of one name both stay.
        Gco_attribute *slot = nullptr;
        for (int i = 0; i < old && !slot; ++i)
            if (records[i].code == a.code && std::strncmp(records[i].name, a.name, GCO_ATTR_NAME_SIZE) == 0)
                slot = &records[i];
        if (slot) free_attribute(slot);
        else slot = &records[used++];
        copy_attribute(slot, &a, "merge_attributes");
    }
    dst->count = static_cast<int16_t>(used);
    return 0;
}

void move_design_attributes(GCO_block_struct *assembly, int design, int detail)
{
    if (!is_type(assembly, design, GCO_DESIGN) || !is_type(assembly, detail, GCO_DETAIL)) return;
    Gco_data *data = assembly->gco_data;
    Gco_attributes *from = data[design].attributes;
    Gco_attributes *to = data[detail].attributes;
    if (!from || from->count < 1 || !from->records || !to) return;
    // The detail's own freely named attributes step aside, so that the
    // part's of the same names stand beside them rather than over them.
    for (int i = 0; i < to->count && to->records; ++i)
        if (to->records[i].code == FREE_NAME_CODE) to->records[i].code = DETAIL_FREE_NAME_CODE;
    merge_attributes(&data[detail].attributes, &data[design].attributes);
    for (int i = from->count - 1; i >= 0; --i) delete_attribute(data, design, i);
}

int merge_part_block(int detail, const char *part_name, GCO_block_struct *assembly, GCO_block_struct *part)
{
    if (!is_type(assembly, detail, GCO_DETAIL) || !part) return 0;
    const char *name = part_name ? part_name : "";
    const int first = assembly->num_ents;
    // The block move (move_gco_block): the part's live entities go to the
    // end of the assembly block, their references renumbered; the library's
    // copy_move_block_gco_block is that routine.
    if (copy_move_block_gco_block(part, assembly) != 0) return 0;
    Gco_data *data = assembly->gco_data;

    int count = 0;
    for (int i = first; i < assembly->num_ents; ++i) {
        const Gco_entity_header *h = data[i].header;
        if (!h || h->usage != 'n') continue;
        print_progress_debug("DETAIL : REFASSYNAME %s : Usage Normal Entity %d type %d \n", name, i, h->entity_type);
        if (h->entity_type == GCO_DESIGN) {
            print_progress_debug("Debug: Moving design %d attrs to detail %d\n", i, detail);
            move_design_attributes(assembly, i, detail);
            print_progress_debug("Debug: Moved design %d attrs to detail %d\n", i, detail);
        } else {
            ++count;
        }
    }

    std::vector<int> members;
    members.reserve(static_cast<size_t>(count));
    print_progress_debug("Debug: Locate usage normal entities to add into the detail %d\n", detail);
    for (int i = first; i < assembly->num_ents; ++i) {
        Gco_entity_header *h = data[i].header;
        if (!h || h->usage != 'n') continue;
        h->usage = 'g';
        if (h->entity_type == GCO_DESIGN) {
            data[i].he_id = GCO_ID_VACANT;
            print_progress_debug("Debug: Invalidated design %d\n", i);
        } else {
            members.push_back(i);
            print_progress_debug("Debug: Moved %d\n", i);
        }
    }

    Gco_detail *d = static_cast<Gco_detail *>(data[detail].entity);
    print_progress_debug("Debug: Set num ents to %d on detail %d\n", count, detail);
    int *ids = nullptr;
    if (!members.empty()) {
        ids = static_cast<int *>(std::malloc(sizeof(int) * members.size()));
        if (!ids) {
            print_gco_error(GCO_ERR_MALLOC, "merge_part_block");
            return 0;
        }
        std::memcpy(ids, members.data(), sizeof(int) * members.size());
    }
    if (d->gco_ids) {
        print_progress_debug("Debug: free detail gco ids\n");
        std::free(d->gco_ids);
    }
    print_progress_debug("Debug: Copy detail gco ids\n");
    d->gco_ids = ids;
    d->num_ents = static_cast<int>(members.size());
    print_progress_debug("Debug: Copyed detail block\n");
    return 0;
}

}  // namespace refman
