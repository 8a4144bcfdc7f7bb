// The isometric views that fit a model's and a detail's contents, which the
// master workspace and detail records take.
#include "catia4/write/driver/model_file.h"
#include "catia4/write/elements/detail_dispatch.h"

#include "brep/sew/bbox.h"
#include "catia4/write/catia_writer.h"
#include "gco/entities.h"
#include "runtime/masks.h"
#include "runtime/options.h"

namespace {

constexpr double EMPTY_BOX_LIMIT = 100000.0;

void start_box(double box[6])
{
    for (int k = 0; k < 3; ++k) {
        box[k] = EMPTY_BOX_LIMIT;
        box[k + 3] = -EMPTY_BOX_LIMIT;
    }
}

// Extends the box by one entity of a kind the views take in (faces only
// in the model's view); false for a kind they do not look at.
bool add_entity_box(Gco_data *gco_data, int id, bool faces, double box[6])
{
    Gco_data *r = &gco_data[id];
    switch (r->header->entity_type) {
    case GCO_POINT: bbox_add_point_entity(r, box); return true;
    case GCO_CONIC: bbox_add_conic(r, box); return true;
    case GCO_STRING: bbox_add_string(r, box); return true;
    case GCO_PCURVE: bbox_add_pcurve(r, box); return true;
    case 7: bbox_add_psurface(r, box); return true;
    case 25:
        if (!faces) return false;
        bbox_add_face(gco_data, id, box);
        return true;
    case 26: case 27: bbox_add_solid(gco_data, id, box); return true;
    case 28: bbox_add_fsol(r, box); return true;
    case GCO_DITTO: bbox_add_ditto_placed(gco_data, id, 0, box); return true;
    default: return false;
    }
}

// Scale and centre of the view over the box (widened to the origin when
// all of it lies near one); the box may be changed.
void fit_view_to_box(double box[6], double units, double view[4])
{
    const double near = 1000.0 / units;
    bool small = true;
    for (int k = 0; k < 6; ++k) small = small && box[k] >= -near && box[k] <= near;
    if (small)
        for (int k = 0; k < 3; ++k) {
            if (box[k] > 0) box[k] = 0;
            if (box[k + 3] < 0) box[k + 3] = 0;
        }
    const double dx = box[3] - box[0], dy = box[4] - box[1], dz = box[5] - box[2];
    double w = 0.866 * (dx + dy);
    if (w < 10) w = 10;
    const double h = dz + 0.5 * (dx + dy);
    view[0] = 250.0 / ((w > h ? w : h) * units);
    for (int k = 0; k < 3; ++k) view[k + 1] = 0.5 * (box[k] + box[k + 3]);
    catia_writer.view_scale = view[0];
    for (int k = 0; k < 3; ++k) catia_writer.view_centre[k] = view[k + 1];
}

double units_factor() { return translator_options.units > 0 ? translator_options.units : 1.0; }

}  // namespace

void fit_model_view(Gco_data *gco_data, int num_ents, double box[6])
{
    double view[4];
    start_box(box);
    int drawings = 0;
    for (int i = 0; i < num_ents; ++i) {
        Gco_data &r = gco_data[i];
        if (r.he_id < 0 || !r.header || r.header->usage != 'n') continue;
        if (r.header->entity_type == 14) ++drawings;
        else if (r.entity) add_entity_box(gco_data, i, true, box);
    }
    if (entmask[MASK_DRAFT] > 0 && drawings == 0) entmask[MASK_DRAFT] = 0;
    bool unusable = box[0] > box[3];
    for (int k = 0; k < 3; ++k) unusable = unusable || box[k] < -EMPTY_BOX_LIMIT || box[k + 3] > EMPTY_BOX_LIMIT;
    if (unusable)
        for (int k = 0; k < 3; ++k) {
            box[k] = -1000;
            box[k + 3] = 1000;
        }
    fit_view_to_box(box, units_factor(), view);
}

void fit_detail_view(Gco_data *gco_data, int detail_id, double box[6], double view[4])
{
    start_box(box);
    const Gco_data &d = gco_data[detail_id];
    if (d.header && d.header->entity_type == GCO_DETAIL && d.entity) {
        const Gco_detail *detail = static_cast<const Gco_detail *>(d.entity);
        for (int k = 0; k < detail->num_ents && detail->gco_ids; ++k) {
            const int id = detail->gco_ids[k];
            if (id < 0 || !gco_data[id].header || !gco_data[id].entity || gco_data[id].he_id < 0) continue;
            add_entity_box(gco_data, id, false, box);
        }
    }
    if (box[0] > box[3])
        for (int k = 0; k < 3; ++k) {
            box[k] = -10;
            box[k + 3] = 10;
        }
    fit_view_to_box(box, units_factor(), view);
}
