// PENDING: stand-ins for the facetted-solid rotations and translation until
// the entity transformations land; each fails and changes nothing.
#include "geometry/transform.h"

int rotate_fsol(const double (*)[3], Gco_fsol **)
{
    // PENDING: every point and facet normal times the matrix.
    return -1;
}

int rotate_fsol_textured(const double (*)[3], Gco_fsol **)
{
    // PENDING: positions, normals and facet normals times the matrix.
    return -1;
}

int translate_fsol_points(int, const double *, Gco_fsol **)
{
    // PENDING: the position points moved by the vector.
    return -1;
}
