// Vertex and edge entities: their makers, copies and frees.
#include "gco/gco.h"
#include "gco/record_copy.h"

#include <cstdlib>
#include <cstring>

// ---- vertex ----------------------------------------------------------------------------------

Gco_vertex *create_vertex(int mode, const double *org, int solid, int ncurves, const int *edgelist)
{
    Gco_vertex *v = gco_new_record<Gco_vertex>("create_vertex");
    if (!v) return nullptr;
    v->gco_type = GCO_VERTEX;
    // Modes 0 and -1 ask for a bare record: only the type is set here and the other arguments are
    // ignored, so they may be null.
    if (mode == 0 || mode == -1) return v;
    if (mode != GCO_CREATE_VERTEX) {
        print_gco_error(GCO_ERR_BAD_CREATE, "create_vertex");
        // An unknown mode is reported but still yields the bare record, so a non-null result alone
        // does not prove that the vertex was filled in.
        return v;
    }
    // A null edgelist is accepted as long as ncurves is not positive.
    if (!org || (ncurves > 0 && !edgelist)) {
        print_gco_error(GCO_ERR_NULL_POINTER, "create_vertex");
        std::free(v);
        return nullptr;
    }
    std::memcpy(v->org, org, sizeof v->org);
    v->solid = solid;
    v->ncurves = ncurves;
    if (ncurves > 0) {
        // The vertex gets an array of its own, so the caller keeps ownership of edgelist and may
        // free it at once.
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
    // Going through create_vertex duplicates the edge list too, so the original and the copy can
    // be freed independently.
    return create_vertex(GCO_CREATE_VERTEX, s->org, s->solid, s->ncurves, s->edgelist);
}

void free_vertex(Gco_vertex **vertex)
{
    if (!vertex || !*vertex) return;
    // The list goes first, as it can only be reached through the record. Clearing the caller's
    // pointer afterwards makes a repeated call do nothing.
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
    // Set before the mode is looked at, so slots without a face hold -1 in every record returned:
    // one face, 7, gives 7 and -1.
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
    // Both vertex ids are needed in each filled edge, while the face list may be null when nface
    // is 0.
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
    // One free is enough, because create_edge stores the face and vertex ids inside the record
    // itself.
    std::free(*edge);
    *edge = nullptr;
}
