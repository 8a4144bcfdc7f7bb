// PENDING: stand-ins for the facetting of one face (brep/facet.h) until the
// face entry, its initialisation and the block facet generation land. Each
// reports failure, so callers treat the face as not facetted.
#include "brep/facet.h"

int facet_face(GCO_block_struct *, int, Ogl_fsurf *)
{
    // PENDING: copy to a work block, prepare, initialise, facet every block.
    return -1;
}

int copy_face_to_work_block(Gco_data *, int, int, GCO_block_struct *, int *solid)
{
    // PENDING: the one-face open solid in the work block.
    *solid = -1;
    return -1;
}

int prepare_face_block_for_facets(GCO_block_struct *, int)
{
    // PENDING: the surface and edge repairs before facetting.
    return -1;
}

int init_ogl_fsurf(Gco_data *, int)
{
    // PENDING: the edge points, blocks and attributes of the solid.
    return -1;
}

int reinit_ogl_fsurf(Gco_data *, int, Ogl_surface_block **blocks, Ogl_edge_record **edges, int *nblocks,
                     int *nedges)
{
    // PENDING: the records read back from the attributes.
    *blocks = nullptr;
    *edges = nullptr;
    *nblocks = *nedges = 0;
    return -1;
}

int facet_surface_block(Gco_data *, const Ogl_surface_block *, int, Ogl_edge_record *, Ogl_fsurf *)
{
    // PENDING: the trimmed-grid facets of the block.
    return -1;
}
