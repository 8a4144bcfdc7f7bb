// PENDING: stand-ins for the material parameter and fillet record makers
// until the fillet and material parameter records land. Each makes nothing,
// so a material or variable fillet that holds such records cannot be copied
// yet; the callers report the failure.
#include "geometry/param_records.h"

Gco_material_parameter *create_material_parameter(int, ...)
{
    // PENDING: the empty, filled (3601) and copied (3602) parameter.
    return nullptr;
}

Gco_fillet_edge *create_fillet_edge(int, int, int, int, double, const char *, double, const char *,
                                    int, Gco_fillet_point *const *)
{
    // PENDING: the fillet edge with copies of its texts and points.
    return nullptr;
}

Gco_fillet_point *create_fillet_point(int, double, const char *, double, int, double)
{
    // PENDING: the fillet point with a copy of its text.
    return nullptr;
}
