// PENDING: stand-ins for the edge services of brep/facet.h until the edge
// refinement on faces lands. Each reports failure, so that the facet
// preparation of a solid stops with an error for the edge concerned.
#include "brep/facet.h"

int refine_edge_nsegs_on_surface(Gco_data *, Ogl_edge_record *, double, int, double *, double *)
{
    // PENDING: the mid-point deviation test of the edge's segments on its
    // first face's surface.
    return -1;
}

int eval_edge_uv_points(Gco_data *, Ogl_edge_record *, const double *, Facet_point_set *)
{
    // PENDING: the (u,v) points of every edge point on both faces.
    return -1;
}
