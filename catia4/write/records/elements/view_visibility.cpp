// What the drawing writers ask of GCO views and drawings. The masks come
// from the read leg: a mask is read only inside the size it declares, and a
// visibility attribute without its mask or with a negative size is passed
// over like an attribute of another code.
#include "catia4/write/records/elements/view_visibility.h"

#include <cstdint>

#include "brep/sew/bbox.h"
#include "gco/gco.h"
#include "runtime/progress.h"

namespace {

// Bit k of a mask, the most significant bit of the first byte first.
int mask_bit(const unsigned char *mask, int k) { return (mask[k / 8] & (0x80 >> (k % 8))) != 0; }

}  // namespace

int is_layer_visible_in_view(const Gco_data *gco_data, int index, int layer)
{
    const Gco_data &r = gco_data[index];
    const int type = r.header ? r.header->entity_type : 0;
    int count = 0;
    const uint16_t *mask = nullptr;
    if (type == 15 && r.entity) {
        const Gco_view *v = static_cast<const Gco_view *>(r.entity);
        count = v->layer_mask_count;
        mask = v->layer_mask;
    } else if (type == 14 && r.entity) {
        const Gco_drawing *d = static_cast<const Gco_drawing *>(r.entity);
        count = d->layer_mask_count;
        mask = d->layer_mask;
    } else {
        print_progress_error("Error - wrong GCO type for layer visibility check\n");
        return -1;
    }
    if (!mask || layer < 0 || layer >= count) return 1;
    // The mask is kept in 16-bit words but numbered byte by byte in memory.
    return mask_bit(reinterpret_cast<const unsigned char *>(mask), layer);
}

int is_ent_erased_in_view(const Gco_attributes *attributes, int entity)
{
    if (!attributes || !attributes->records) return 0;
    int erased = 0;
    for (int k = 0; k < attributes->count; ++k) {
        const Gco_attribute &a = attributes->records[k];
        if (a.code != ATTR_VIEW_VISIBILITY || a.count < 2 || !a.values || !a.values[1].mask) continue;
        const int nbits = a.values[0].i;
        if (nbits < 0) continue;
        // An entity beyond the mask stays judged by its spare last bit.
        if (entity > nbits) entity = nbits;
        erased = entity >= 0 && !mask_bit(a.values[1].mask, entity);
    }
    return erased;
}

void bbox_of_curve_entity(Gco_data entry, double box[6]) { bbox_of_curve(&entry, box, bbox_add_pcurve_sampled); }

int model_point_to_view(const Gco_data *gco_data, int count, int view_number, double point[3])
{
    for (int k = 0; k < count; ++k) {
        const Gco_data &r = gco_data[k];
        if (!r.header || r.header->entity_type != 15 || !r.entity) continue;
        const Gco_view *v = static_cast<const Gco_view *>(r.entity);
        if (v->number != view_number) continue;
        double q[3];
        mat3_mul_vec3(v->model_to_draw, point, q);
        point[0] = q[0] * v->scale.x + v->model_origin.x;
        point[1] = q[1] * v->scale.x + v->model_origin.y;
        point[2] = q[2];
        return 0;
    }
    return -1;
}
