// PENDING: stand-ins for the B-rep services of brep/output_prep.h until the
// B-rep validation, repair and face-splitting subsystem (and the sliver
// measurement of the B-rep analysis) land. Each fails or does nothing, so that the RERERE model
// preparation reports the solids it cannot prepare and writes the rest.
#include "brep/output_prep.h"

int validate_gco_solid(GCO_block_struct *, int)
{
    // PENDING: seam cleaning and seam face splitting of every face.
    return -1;
}

int check_face_uv_domains(Gco_data *, int)
{
    // PENDING: the uv gap closing between consecutive edge curves.
    return 0;
}

int fix_face_periodic_seam(Gco_data *, int)
{
    // PENDING: degenerate slots inserted along collapsed boundaries.
    return -1;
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
