// Vertex and edge entities, and the small operations on curve entities that
// topology code shares: splitting a string, pcurve or conic record in two,
// reversing a curve record in place and taking the end points of any curve
// record.
#include "gco/gco.h"
#include "gco/record_copy.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/curves.h"

#include <cstdlib>
#include <cstring>

// ---- vertex ----------------------------------------------------------------------------------

Gco_vertex *create_vertex(int mode, const double *org, int solid, int ncurves, const int *edgelist)
{
    Gco_vertex *v = gco_new_record<Gco_vertex>("create_vertex");
    if (!v) return nullptr;
    v->gco_type = GCO_VERTEX;
    if (mode == 0 || mode == -1) return v;
    if (mode != GCO_CREATE_VERTEX) {
        print_gco_error(GCO_ERR_BAD_CREATE, "create_vertex");
        return v;
    }
    if (!org || (ncurves > 0 && !edgelist)) {
        print_gco_error(GCO_ERR_NULL_POINTER, "create_vertex");
        std::free(v);
        return nullptr;
    }
    std::memcpy(v->org, org, sizeof v->org);
    v->solid = solid;
    v->ncurves = ncurves;
    if (ncurves > 0) {
        v->edgelist = gco_copy_array(edgelist, ncurves);
        if (!v->edgelist) {
            print_gco_error(GCO_ERR_MALLOC, "create_vertex");
            std::free(v);
            return nullptr;
        }
    }
    return v;
}

Gco_vertex *copy_vertex(Gco_vertex **vertex)
{
    if (!vertex || !*vertex || (*vertex)->gco_type != GCO_VERTEX) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_vertex");
        return nullptr;
    }
    const Gco_vertex *s = *vertex;
    return create_vertex(GCO_CREATE_VERTEX, s->org, s->solid, s->ncurves, s->edgelist);
}

void free_vertex(Gco_vertex **vertex)
{
    if (!vertex || !*vertex) return;
    std::free((*vertex)->edgelist);
    std::free(*vertex);
    *vertex = nullptr;
}

// ---- edge -------------------------------------------------------------------------------------

Gco_edge *create_edge(int mode, int curvid, int nface, const int *faceid, const int *vertid)
{
    Gco_edge *e = gco_new_record<Gco_edge>("create_edge");
    if (!e) return nullptr;
    e->gco_type = GCO_EDGE;
    e->faceid[0] = e->faceid[1] = -1;
    if (mode == 0 || mode == -1) return e;
    if (mode != GCO_CREATE_EDGE) {
        print_gco_error(GCO_ERR_BAD_CREATE, "create_edge");
        return e;
    }
    // The face list holds two entries: a third face would be written past it.
    if (nface < 0 || nface > 2) {
        print_gco_error(GCO_ERR_BAD_CREATE, "create_edge");
        std::free(e);
        return nullptr;
    }
    if ((nface > 0 && !faceid) || !vertid) {
        print_gco_error(GCO_ERR_NULL_POINTER, "create_edge");
        std::free(e);
        return nullptr;
    }
    e->curvid = curvid;
    e->nface = nface;
    for (int i = 0; i < nface; ++i) e->faceid[i] = faceid[i];
    e->vertid[0] = vertid[0];
    e->vertid[1] = vertid[1];
    return e;
}

Gco_edge *copy_edge(Gco_edge **edge)
{
    if (!edge || !*edge || (*edge)->gco_type != GCO_EDGE) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_edge");
        return nullptr;
    }
    const Gco_edge *s = *edge;
    return create_edge(GCO_CREATE_EDGE, s->curvid, s->nface, s->faceid, s->vertid);
}

void free_edge(Gco_edge **edge)
{
    if (!edge || !*edge) return;
    std::free(*edge);
    *edge = nullptr;
}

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
