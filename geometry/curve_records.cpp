// Operations on the curve records of one gco_data array that the topology
// code shares: splitting a string, pcurve or conic record in two, reversing
// a curve record in place, and the end points of any curve record, composite
// curves included.
#include "geometry/curve_ops.h"

#include "gco/gco.h"
#include "gco/record_copy.h"
#include "geometry/bspline.h"
#include "geometry/curves.h"
#include "geometry/geometry_state.h"

#include <cstdlib>
#include <cstring>

// ---- splitting curve records ---------------------------------------------------------------------

// Gives the target record the copied data and copies of the source's header,
// relations and attributes, and its he_id; tg_id stays.
static void fill_split_target(Gco_data *gco_data, int source, int target, void *data)
{
    Gco_data &s = gco_data[source];
    Gco_data &t = gco_data[target];
    t.entity = data;
    t.header = copy_entity_header(&s.header);
    t.relations = (check_gco_structure(GCO_KIND_RELATIONS, &s.relations) == 0)
                      ? copy_relations(&s.relations)
                      : nullptr;
    t.attributes = (check_gco_structure(GCO_KIND_ATTRIBUTES, &s.attributes) == 0)
                       ? copy_attributes(&s.attributes)
                       : nullptr;
    t.he_id = s.he_id;
}

int split_string_entity(Gco_data *gco_data, int source, int target, double t)
{
    Gco_string *s = static_cast<Gco_string *>(gco_data[source].entity);
    // Only a straight line can be cut by interpolation: one section of two
    // points (a single point has no second point to read).
    if (!s || s->nsections != 1 || !s->sections || s->sections[0].npoints != 2 ||
        !s->sections[0].points)
        return -1;
    Gco_string *copy = copy_string(&s);
    if (!copy) return -1;
    fill_split_target(gco_data, source, target, copy);
    double *p = s->sections[0].points;
    double split[3];
    for (int k = 0; k < 3; ++k) split[k] = (1.0 - t) * p[k] + t * p[3 + k];
    std::memcpy(p + 3, split, sizeof split);
    std::memcpy(copy->sections[0].points, split, sizeof split);
    return 0;
}

int split_pcurve_entity(Gco_data *gco_data, int source, int target, double t)
{
    Gco_pcurve *s = static_cast<Gco_pcurve *>(gco_data[source].entity);
    if (!s) return -1;
    Gco_pcurve *copy = copy_pcurve(&s);
    if (!copy) return -1;
    fill_split_target(gco_data, source, target, copy);
    s->trim = 1;
    s->extents[1] = t;
    copy->trim = 1;
    copy->extents[0] = t;
    int result = trim_pcurve(&s);
    gco_data[source].entity = s;
    if (result != 0) return -1;
    result = trim_pcurve(&copy);
    gco_data[target].entity = copy;
    return result == 0 ? 0 : -1;
}

int split_conic_entity(Gco_data *gco_data, int source, int target, double t)
{
    Gco_conic *s = static_cast<Gco_conic *>(gco_data[source].entity);
    if (!s) return -1;
    Gco_conic *copy = copy_conic(&s);
    // A failed copy leaves nothing to split into; saying 0 would hand the
    // caller an empty target.
    if (!copy) return -1;
    fill_split_target(gco_data, source, target, copy);
    s->end_angle = t;
    copy->start_angle = t;
    return 0;
}

// ---- reversal and end points -------------------------------------------------------------------------

void reverse_curve(Gco_data *record)
{
    if (!record || !record->header || !record->entity) return;
    switch (record->header->entity_type) {
    case GCO_CONIC: reverse_conic(static_cast<Gco_conic *>(record->entity)); break;
    case GCO_STRING: reverse_string(static_cast<Gco_string *>(record->entity)); break;
    case GCO_PCURVE: {
        Gco_pcurve *pc = static_cast<Gco_pcurve *>(record->entity);
        reverse_pcurve(&pc);
        record->entity = pc;
        break;
    }
    default: break;
    }
}

int get_curve_end_points(Gco_data *gco_data, int id, double *out)
{
    if (!gco_data || id < 0 || !out) return -1;
    const Gco_data &r = gco_data[id];
    if (!r.header || !r.entity) return -1;
    static const double ends[2] = {0.0, 1.0};
    switch (r.header->entity_type) {
    case GCO_CONIC:
        return eval_conic_points(static_cast<Gco_conic *>(r.entity), 2, ends, 1, out) == 0 ? 0 : -1;
    case GCO_STRING:
        return eval_string_points(static_cast<Gco_string *>(r.entity), 2, ends, 1, out) == 0 ? 0
                                                                                            : -1;
    case GCO_PCURVE: return get_pcurve_end_points(static_cast<Gco_pcurve *>(r.entity), out);
    case GCO_COMP_CRV: return get_comp_crv_end_points(gco_data, id, out);
    default: return -1;
    }
}

// ---- composite curve end points -----------------------------------------------------------------------

// A composite curve may hold composite curves; a damaged file can make one
// hold itself. Deeper nesting than this is refused instead of recursing
// without end.
constexpr int MAX_COMP_CRV_NESTING = 64;

int get_comp_crv_end_points(Gco_data *gco_data, int index, double *out)
{
    if (!gco_data || index < 0 || !out) return -1;
    const Gco_data &r = gco_data[index];
    if (r.header && r.header->entity_type != GCO_COMP_CRV) return -1;
    const Gco_comp_crv *c = static_cast<const Gco_comp_crv *>(r.entity);
    if (!c || c->ncurves <= 0 || !c->curve_ids || !c->directions) return -1;
    int &nesting = geometry_state.comp_crv_nesting;
    if (nesting >= MAX_COMP_CRV_NESTING) return -1;
    ++nesting;
    double first[6], last[6];
    const int n = c->ncurves;
    int result = get_curve_end_points(gco_data, c->curve_ids[0], first);
    if (result == 0) result = get_curve_end_points(gco_data, c->curve_ids[n - 1], last);
    --nesting;
    if (result != 0) return -1;
    std::memcpy(out, c->directions[0] == -1 ? first + 3 : first, 3 * sizeof(double));
    std::memcpy(out + 3, c->directions[n - 1] == -1 ? last : last + 3, 3 * sizeof(double));
    return 0;
}
