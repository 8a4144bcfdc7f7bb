// Helpers shared by the transformation files: checked access to records of
// a gco_data array and the walk over a solid's faces. Not for use outside
// the transformation files of geometry/ and brep/.
#pragma once

#include "gco/gco.h"

// A record that can be looked at: in range, with header and data; else null.
inline Gco_data *live_record(Gco_data *gco_data, int count, int id)
{
    if (!gco_data || id < 0 || id >= count) return nullptr;
    Gco_data *r = &gco_data[id];
    return r->header && r->entity ? r : nullptr;
}

// As live_record, and of the given entity type.
inline Gco_data *record_of_type(Gco_data *gco_data, int count, int id, int type)
{
    Gco_data *r = live_record(gco_data, count, id);
    return r && r->header->entity_type == type ? r : nullptr;
}

// The entity type of a live record, 0 otherwise.
inline int type_of(Gco_data *gco_data, int count, int id)
{
    const Gco_data *r = live_record(gco_data, count, id);
    return r ? r->header->entity_type : 0;
}

inline bool is_analytic_surface(int type)
{
    return type == GCO_CYLINDER || type == GCO_CONE || type == GCO_SPHERE || type == GCO_TORUS;
}

// The body of a brep or open solid record, else null.
inline Gco_brep *solid_body(Gco_data *gco_data, int count, int id)
{
    Gco_data *r = live_record(gco_data, count, id);
    if (!r || (r->header->entity_type != GCO_BSOLID && r->header->entity_type != GCO_OPEN_SOLID)) return nullptr;
    return static_cast<Gco_brep *>(r->entity);
}

// Visits every face id of the body in shell order.
template <typename F> void for_each_solid_face(const Gco_brep *b, F visit)
{
    long k = 0;
    for (int sh = 0; b && b->nfaces && b->faceid && sh < b->nshells; ++sh)
        for (int f = 0; f < b->nfaces[sh]; ++f, ++k) visit(b->faceid[k]);
}

// Visits every face of the body that is a live face record: (id, face).
template <typename F> void for_each_live_face(Gco_data *gco_data, int count, const Gco_brep *b, F visit)
{
    for_each_solid_face(b, [&](int id) {
        if (Gco_data *r = record_of_type(gco_data, count, id, GCO_FACE)) visit(id, static_cast<Gco_face *>(r->entity));
    });
}

// Visits the value of every edge slot of the face, loop after loop: an edge
// id above 0, minus a vertex id for a vertex loop.
template <typename F> void for_each_edge_slot(const Gco_face *face, F visit)
{
    long slot = 0;
    for (int d = 0; face->nedges && face->edgeptr && d < face->ndom; ++d)
        for (int k = 0; k < face->nedges[d]; ++k, ++slot) visit(face->edgeptr[slot]);
}
