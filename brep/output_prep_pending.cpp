// PENDING: stand-ins for the B-rep services of brep/output_prep.h until the
// B-rep validation, repair and face-splitting subsystem (and the sliver
// measurement of the B-rep analysis) land. Each fails or does nothing, so that the RERERE model
// preparation reports the solids it cannot prepare and writes the rest.
#include "brep/output_prep.h"

int degenerate_split_active = 0;

int check_face_uv_domains(Gco_data *, int)
{
    // PENDING: the uv gap closing between consecutive edge curves.
    return 0;
}

int convert_face_analytic_surface(Gco_data *, int, Gco_psurface **psurface)
{
    // PENDING: the NURBS form of plane, cylinder, cone, sphere, torus and
    // generated surfaces of a face.
    if (psurface) *psurface = nullptr;
    return -1;
}

int trim_face_surface_to_domain(Gco_data *, int)
{
    // PENDING: the base surface cut to the face's uv extents plus a margin.
    return -1;
}

int split_merge_face_edges(GCO_block_struct *, int, int, double)
{
    // PENDING: the sliver removal by edge split and merge.
    return -1;
}

int split_degenerate_face(GCO_block_struct *, int, double)
{
    // PENDING: the split of a face on a partially degenerate psurface.
    return -1;
}

void print_face_data(Gco_data *, int)
{
    // PENDING: "Data for Face: %s, gco id %d" and the face's loop points.
}

int update_rational_flag(Gco_data *, int)
{
    // PENDING: the rational flag of pcurves and psurfaces from their weights.
    return 0;
}

int get_sewing_tolerance_attribute(Gco_data *, int, double *)
{
    // PENDING: the first SEWING_TOLERANCE value of the solid.
    return 0;
}

int trim_face_surface(Gco_data *, int, double)
{
    // PENDING: the per-direction cut with the margin.
    return -1;
}

int remap_face_uv_curves(Gco_face *, int, const double *, const double *)
{
    // PENDING: uv curves mapped between boxes.
    return -1;
}

int split_edge_at_point(GCO_block_struct *, int, const double *, double)
{
    // PENDING: the edge split at a foot point.
    return -1;
}

int merge_adjacent_edges(Gco_data *, int, int, int, double)
{
    // PENDING: two edges of a corner sewn into one.
    return -1;
}

int split_face_at_degenerate_v_spans(GCO_block_struct *, int, double, int *, int *, int **)
{
    // PENDING: the collapsed v span search.
    return -1;
}

int split_face_at_degenerate_u_spans(GCO_block_struct *, int, double, int *, int *, int **)
{
    // PENDING: the collapsed u span search.
    return -1;
}

int estimate_iso_split_entities(Gco_data *, int, int, double)
{
    // PENDING: five records per crossing.
    return -1;
}

int split_face_at_iso_line(Gco_data *, int, int, double, int *, int *nnew, int **ids)
{
    // PENDING: the face cut along an iso line.
    if (nnew) *nnew = 0;
    if (ids) *ids = nullptr;
    return -1;
}

int split_face_edges_at_iso_line(Gco_data *, int, int *, int, double, double)
{
    // PENDING: the edges cut at the line.
    return -1;
}

int build_iso_split_faces(Gco_data *, int, int *, int, double, double, int *nnew, int **ids)
{
    // PENDING: the faces of the pieces.
    if (nnew) *nnew = 0;
    if (ids) *ids = nullptr;
    return -1;
}

int report_solid_feature_attributes(Gco_data *, int count, int)
{
    // PENDING: the per-feature report.
    return count;
}

int get_attribute_value_count(Gco_data *, int, int, int *)
{
    // PENDING: the attribute's value count.
    return -1;
}

int generate_face_simple_edge_data(Gco_data *, int)
{
    // PENDING: empty uv slots filled by sampling.
    return -1;
}

int convert_cone_face_to_srev(Gco_data *, int, int)
{
    // PENDING: the cone replaced by a fitted surface of revolution.
    return -1;
}

int convert_cylinder_face_to_srev(Gco_data *, int, int)
{
    // PENDING: the cylinder replaced by a fitted surface of revolution.
    return -1;
}

int convert_sphere_face_to_srev(Gco_data *, int, int)
{
    // PENDING: the sphere replaced by a fitted surface of revolution.
    return -1;
}

int convert_torus_face_to_srev(Gco_data *, int, int)
{
    // PENDING: the torus replaced by a fitted surface of revolution.
    return -1;
}

int convert_rsurface_face_to_psurface(Gco_data *, int, int)
{
    // PENDING: the ruled surface replaced by a psurface.
    return -1;
}

int report_polygon_self_intersections(const double *, int, int *, int *, int *count, double *)
{
    // PENDING: the crossings of a uv polygon.
    if (count) *count = 0;
    return 0;
}
