// The copy of a face's data structure with the (u,v) edge curves it owns, and
// the marking of every entity a B-rep body needs, so that block copies and
// moves never take a body without its topology.
#include "gco/gco.h"

// ---- face copy ------------------------------------------------------------------------------------

Gco_face *copy_face(Gco_face **face)
{
    if (!face || !*face) return nullptr;
    const Gco_face *s = *face;
    long long total = 0;
    if (s->nedges)
        for (int d = 0; d < s->ndom; ++d) total += s->nedges[d];
    Gco_face *c = create_face(GCO_CREATE_FACE, s->solid, s->surfid, s->ndom, static_cast<int>(total),
                              s->dirn);
    if (!c) return nullptr;
    int k = 0;
    for (int d = 0; d < s->ndom && s->nedges; ++d) {
        c->nedges[d] = s->nedges[d];
        for (int j = 0; j < s->nedges[d]; ++j, ++k) {
            c->edgeptr[k] = s->edgeptr[k];
            if (s->direction) c->direction[k] = s->direction[k];
            if (s->edgecurve && s->edgecurve[k]) c->edgecurve[k] = copy_pcurve(&s->edgecurve[k]);
        }
    }
    return c;
}

// ---- body members ------------------------------------------------------------------------------------

namespace {

void mark_id(int *table, int base, int id)
{
    // Ids below the table's base (a missing vertex, a damaged link) have no slot.
    if (id >= base) table[id - base] = 1;
}

// The record's data when it holds an entity of the given type. A link read
// from a file may name a record of another type; reading it as this type
// would run past its storage.
const void *typed_data(const Gco_data *gco_data, int id, int type)
{
    if (id < 0) return nullptr;
    const Gco_data &r = gco_data[id];
    if (!r.entity || !r.header || r.header->entity_type != type) return nullptr;
    return r.entity;
}

}  // namespace

int mark_brep_members(Gco_data *gco_data, int index, int base, int *table)
{
    const Gco_brep *body = static_cast<const Gco_brep *>(gco_data[index].entity);
    if (!body || !body->nfaces || !body->faceid) return 0;
    int k = 0;
    for (int s = 0; s < body->nshells; ++s) {
        for (int j = 0; j < body->nfaces[s]; ++j) {
            const int f = body->faceid[k++];
            const Gco_face *face = static_cast<const Gco_face *>(typed_data(gco_data, f, GCO_FACE));
            if (!face) continue;
            mark_id(table, base, f);
            mark_id(table, base, face->surfid);
            if (!face->nedges || !face->edgeptr) continue;
            int slot = 0;
            for (int d = 0; d < face->ndom; ++d) {
                for (int i = 0; i < face->nedges[d]; ++i) {
                    const int e = face->edgeptr[slot++];
                    if (e < 0) {
                        mark_id(table, base, -e);   // used reversed: the edge alone
                    } else if (e > 0) {
                        mark_id(table, base, e);
                        // An edge without data names no curve or vertices to carry.
                        const Gco_edge *edge =
                            static_cast<const Gco_edge *>(typed_data(gco_data, e, GCO_EDGE));
                        if (!edge) continue;
                        mark_id(table, base, edge->curvid);
                        mark_id(table, base, edge->vertid[0]);
                        mark_id(table, base, edge->vertid[1]);
                    }
                }
            }
        }
    }
    return 0;
}
