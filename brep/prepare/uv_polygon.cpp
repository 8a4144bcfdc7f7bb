// Inside test of a uv point against a sampled loop, used to tell on which
// side of a pinch a hole lies.
#include "brep/prepare/prepare.h"

#include "brep/seam_split.h"

int point_in_uv_polygon(int count, const double *points, const double *point)
{
    if (count < 3 || !points || !point) return -1;
    // The surface-check points' test of the same loops: the nearest
    // crossings above and below on a line in v and the directions of their
    // sides. A point on the boundary (1 there) is not inside.
    return point_in_uv_polygon(count, points, point[0], point[1]) == 0 ? 0 : -1;
}
