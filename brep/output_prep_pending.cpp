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

int fix_face_periodic_seam(Gco_data *, int)
{
    // PENDING: degenerate slots inserted along collapsed boundaries.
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
