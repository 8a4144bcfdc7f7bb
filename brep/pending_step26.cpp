// PENDING: stand-ins for the face-splitting services of brep/pending_step26.h
// until the iso-line face splitting lands. Each fails or does nothing, so
// that a face that needs a seam cut fails its validation instead of being
// cut wrongly.
#include "brep/pending_step26.h"

#include <cstddef>

void bspline_to_bezier_segments(const double *, int, int, const double *, int, const double *, double,
                                double **segment_points, double **breakpoints, int *nsegments, int *degree)
{
    // PENDING: knot insertion at the distinct knots, rational pieces refitted.
    if (segment_points) *segment_points = nullptr;
    if (breakpoints) *breakpoints = nullptr;
    if (nsegments) *nsegments = 0;
    if (degree) *degree = 0;
}

int split_bezier_at_param(const double *, const double *, int, int, int, double, double *, double *, double *,
                          double *)
{
    // PENDING: de Casteljau subdivision.
    return -1;
}

void snap_split_point(double *, int, const double *)
{
    // PENDING: the split point's coordinate set onto the low, middle or high line.
}

void snap_split_point_newton(Gco_pcurve *, double *, double *, int, const double *)
{
    // PENDING: the snap with Newton steps along a rational uv curve.
}

int set_uv_curve_end(Gco_pcurve *, int, const double *)
{
    // PENDING: forwards to the pcurve end move.
    return -1;
}

int shift_split_curves_into_period(Gco_data *, int, int)
{
    // PENDING: the other face's split uv curves moved into the domain.
    return -1;
}

int set_vertex_loop_domain_lines(Gco_data *, Gco_face *, const double *, int)
{
    // PENDING: vertex loops given the pole line nearest their vertex.
    return -1;
}

int face_domain_area_u(Gco_face *, int, double *area)
{
    // PENDING: the signed area terms of a loop's uv curves.
    if (area) *area = 0.0;
    return -1;
}

int face_domain_area_v(Gco_face *, int, double *area)
{
    // PENDING: the signed area terms of a loop's uv curves, integrated along v.
    if (area) *area = 0.0;
    return -1;
}

int close_seam_domain(Gco_face *, const double *)
{
    // PENDING: limit-line slots of a face bounded by the two uses of a seam edge.
    return -1;
}

int assemble_internal_domain(Gco_data *, const int *, const int *, int, Gco_face *, const int *, int *, int, int,
                             int *)
{
    // PENDING: a hole of a split face added to the new face around it.
    return -1;
}

int classify_curve_to_iso_line(Gco_pcurve *, int, double, double, int *, int *)
{
    // PENDING: the control-point classes against the line.
    return -1;
}

int filter_iso_split_params(Gco_data *, int, int, int, double, double, int *, double *)
{
    // PENDING: stretches along the line kept whole.
    return -1;
}

int clamp_split_curves_to_iso_line(Gco_data *, int, int, int, int, double, double)
{
    // PENDING: stray control points set 0.9 tol on their side.
    return 0;
}

int split_face_edge_at_params(Gco_data *, int, int *, int, const double *, int, int, int, double)
{
    // PENDING: the edge, its curves and the neighbour's use split with rollback.
    return -1;
}

int create_iso_split_faces(Gco_data *, int, int *, int, const int *, const int *, const double *, int, double,
                           int *nnew, int **ids)
{
    // PENDING: the new faces traced along the line.
    if (nnew) *nnew = 0;
    if (ids) *ids = nullptr;
    return -1;
}
