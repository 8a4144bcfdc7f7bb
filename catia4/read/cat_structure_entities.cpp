// The GCO structure that assembly and session reads build: the detail that
// stands for a file or model, the ditto that places it, and the lookup of a
// detail already made under a name, so that a product used several times is
// read once.
#include "catia4/read/cat_assembly.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/progress.h"

namespace {

constexpr int GROW_SLOTS = 1000;

// The index of a new slot at the end of the block, grown when full; -1 when
// it cannot grow.
int next_free_slot(GCO_block_struct *block)
{
    if (block->num_ents >= block->nalloc && grow_gco_data(block, GROW_SLOTS) != 0) return -1;
    return block->num_ents;
}

int append_entity(GCO_block_struct *block, Gco_entity_header *header, void *entity, int he_id)
{
    const int index = header && entity ? next_free_slot(block) : -1;
    if (index < 0) {
        free_entity_header(&header);
        return -1;
    }
    Gco_data &slot = block->gco_data[index];
    slot.he_id = he_id;
    slot.header = header;
    slot.entity = entity;
    ++block->num_ents;
    return index;
}

}  // namespace

int append_detail_entity(GCO_block_struct *block, const std::vector<int> &members, int he_id)
{
    Gco_detail *detail =
        create_detail(2700, static_cast<int>(members.size()), members.empty() ? nullptr : members.data());
    Gco_entity_header *header = create_entity_header(600, GCO_DETAIL, 0, 'm', 'y', 'y', 'g');
    const int index = append_entity(block, header, detail, he_id);
    if (index < 0) free_detail(&detail);
    return index;
}

int append_ditto_entity(GCO_block_struct *block, int detail, const double transform[12], char usage, int he_id)
{
    // The placement's first axis carries the scale; a zero or broken axis
    // cannot be divided out.
    const double s = std::sqrt(transform[0] * transform[0] + transform[1] * transform[1] + transform[2] * transform[2]);
    if (!(s > 0.0) || !std::isfinite(s)) return -1;
    double twelve[12];
    for (int k = 0; k < 9; ++k) twelve[k] = transform[k] / s;
    for (int k = 9; k < 12; ++k) twelve[k] = transform[k];
    Gco_ditto *ditto = create_ditto(2710, detail, s, twelve);
    Gco_entity_header *header = create_entity_header(600, GCO_DITTO, 0, 'm', 'y', 'y', usage);
    const int index = append_entity(block, header, ditto, he_id);
    if (index < 0) free_ditto(&ditto);
    return index;
}

int find_detail_by_tag(GCO_block_struct *block, const char *name)
{
    if (!block || !block->gco_data || !name) return -1;
    for (int i = 0; i < block->num_ents; ++i) {
        const Gco_data &r = block->gco_data[i];
        if (!r.header || r.header->entity_type != GCO_DETAIL || r.he_id == GCO_ID_VACANT || r.he_id == GCO_ID_DELETED)
            continue;
        char *tag = get_tag_attribute(block->gco_data, i);
        const bool same = tag && std::strcmp(tag, name) == 0;
        std::free(tag);
        if (same) return i;
    }
    return -1;
}

void print_component_transform(const double transform[12])
{
    for (int row = 0; row < 4; ++row)
        print_progress_debug("%lf %lf %lf\n", transform[3 * row], transform[3 * row + 1], transform[3 * row + 2]);
}
