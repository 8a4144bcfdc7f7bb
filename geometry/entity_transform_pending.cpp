// PENDING: stand-ins for the entity transformations and the appearance
// setters of the detail explosion until the transformations land; each
// fails and changes nothing.
#include "geometry/transform.h"

int transform_block_entity(Gco_data *, int, const double *, const double *, double, double)
{
    // PENDING: the record's data transformed by type, its mass properties updated.
    return -1;
}

int set_group_member_usage(Gco_data *, int, char)
{
    // PENDING: the usage set on the group's members, member groups recursively.
    return -1;
}

int compose_placement(const double *, const double *, double *)
{
    // PENDING: the placement applied first, then the transformation.
    return -1;
}

int transform_group(Gco_data *, int, const double *)
{
    // PENDING: the unmarked members transformed and marked 't'.
    return -1;
}

int reset_group_marks(Gco_data *, int)
{
    // PENDING: members marked 't' set back to 'g'.
    return -1;
}

int apply_solid_colour(Gco_data *, int, int, int)
{
    // PENDING: the colour given to the body's faces, surfaces, edges and curves.
    return -1;
}

int set_material_parameter(Gco_data *, int, int, double, int)
{
    // PENDING: the material parameter attribute set or added.
    return -1;
}
