// Stand-ins for the iso-line face split while it is being built: each gives
// the neutral failure result, so that callers can be written against the
// final names now.
#include "brep/face_split.h"

// degenerate_split_active is defined with the partial-degeneracy split that sets it.

// PENDING: crossing filter of the iso-line split.
int filter_iso_split_params(GCO_block_struct *, int, int, int, double, double, int *, double *) { return -1; }
// PENDING: pull-back of split uv curves to their side of the line.
int clamp_split_curves_to_iso_line(GCO_block_struct *, int, int, int, int, double, double) { return 0; }
// PENDING: edge split at uv parameters.
int split_face_edge_at_params(GCO_block_struct *, int, int *, int, double *, int, int, int, double) { return -1; }
// PENDING: split parameter check.
int check_edge_split_param(GCO_block_struct *, int, int, int, double, int, double, double, const double *)
{
    return -1;
}
// PENDING: degenerate uv curve tests.
int is_uv_curve_degenerate(GCO_block_struct *, int, Gco_pcurve *, double) { return -1; }
int is_uv_curve_part_degenerate(GCO_block_struct *, int, Gco_pcurve *, double, double, double) { return -1; }
// PENDING: uv curve end move.
int set_uv_curve_end(Gco_pcurve *, int, const double *) { return -1; }
// PENDING: period shift of split curves.
int shift_split_curves_into_period(GCO_block_struct *, int, int) { return -1; }
// PENDING: vertex-loop pole lines.
int set_vertex_loop_domain_lines(GCO_block_struct *, Gco_face *, const double *, int) { return -1; }
// PENDING: domain signed areas.
int face_domain_area_v(Gco_face *, int, double *) { return -1; }
int face_domain_area_u(Gco_face *, int, double *) { return -1; }
int pcurve_signed_area_v(Gco_pcurve *, double *) { return -1; }
// PENDING: seam domain closing lines.
int close_seam_domain(Gco_face *, const double *) { return -1; }
// PENDING: iso-line split faces.
int classify_curve_to_iso_line(const Gco_pcurve *, int, double, double, int *, int *) { return -1; }
int create_iso_split_faces(GCO_block_struct *, int, int *, int, const int *, const int *, const double *, int, double,
                           int *nfaces, int **face_ids)
{
    if (nfaces) *nfaces = 0;
    if (face_ids) *face_ids = nullptr;
    return -1;
}
int trace_split_domain(int, const int *, const int *, const double *, int, int, int *, int *, int *, int *)
{
    return -1;
}
int find_next_iso_boundary_curve(int, const int *, const int *, const double *, int, double, int) { return -1; }
int create_split_surface(GCO_block_struct *, int, int, int, double, int *, int *, double *) { return -1; }
// PENDING: internal domains of split faces.
int assemble_internal_domain(GCO_block_struct *, const int *, const int *, int, Gco_face *, const int *, int *, int,
                             int, const int *)
{
    return -1;
}
// PENDING: partial psurface copy.
Gco_psurface *copy_partial_psurface(Gco_psurface *, double, double, double, double) { return nullptr; }
