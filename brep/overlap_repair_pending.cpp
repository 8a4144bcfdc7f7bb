// PENDING: stand-ins for the boundary overlap pieces of brep/overlap_repair_pending.h
// until the facetting of faces lands; each fails or finds nothing, so the
// repair driver reports a face it could not clean.
#include "brep/overlap_repair_pending.h"

int build_face_boundary_polygon(Ogl_surface_block *, int, Ogl_edge_record *, double **points, int **codes,
                                int **indices, int **starts, int *n, int *e, double *)
{
    // PENDING: the polygon through the edges' facet points in loop order.
    *points = nullptr;
    *codes = *indices = *starts = nullptr;
    *n = *e = 0;
    return -1;
}

int add_edge_points_from_touching_edges(Gco_data *, Ogl_surface_block *, int, int, Ogl_edge_record *, int,
                                        Facet_point_set *)
{
    // PENDING: facet points of touching edges shared.
    return -1;
}

int refine_crossing_edges_limited(Gco_data *, Ogl_surface_block *, int, int *, int, int, const int *, int,
                                  Ogl_edge_record *, int, Facet_point_set *)
{
    // PENDING: the crossing edges refined at most twice each.
    return -1;
}

int is_boundary_anticlockwise(const double *, int)
{
    // PENDING: the trapezoid sum of the polygon.
    return 0;
}

int find_polygons_crossing(const double *, int, const double *, int, int *, int *)
{
    // PENDING: the crossing test between two loops.
    return 0;
}

int segment_crossing_point(const double *p0, const double *, const double *, const double *, double *point)
{
    // PENDING: the nearest point of the first segment to the second.
    for (int k = 0; k < 3; ++k) point[k] = p0[k];
    return -1;
}
