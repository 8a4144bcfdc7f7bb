// PENDING: stand-ins for the facetting services of brep/facet.h until the
// facetting subsystem lands. Each reports failure (or nothing to do), so
// that the facet preparation of a solid stops with an error for the face or
// edge concerned.
#include "brep/facet.h"

int eval_curve_nsegs(void *, int, double)
{
    // PENDING: the chordal segment count by curve type (strings one segment
    // per leg of the first section, pcurves by their span distribution,
    // conics by kind).
    return 0;
}

int eval_curve_seg_points(void *, int, int, double *, double *)
{
    // PENDING: the dispatch to uniform_params*, uniform_params_string and
    // pcurve_seg_points by curve type and conic kind.
    return -1;
}

int pcurve_segment_distribution(Gco_pcurve *, double *, double *, int *, int *n)
{
    // PENDING: the four-entries-per-span table of segment counts.
    if (n) *n = 0;
    return -1;
}

void distribute_params_by_segments(int n, const double *, const double *params, int count, double *out)
{
    // PENDING: the parameters at whole cumulative counts; until then the
    // end parameters are spread evenly.
    for (int i = 0; i <= count; ++i)
        out[i] = count > 0 ? params[0] + (params[n] - params[0]) * i / count : params[0];
}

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

int get_surface_facet_grid(Gco_data *, int, Ogl_surface_block *, double)
{
    // PENDING: surface preparation and the grid by surface type.
    return -1;
}
