// Inside test of a uv point against a sampled loop, used to tell on which
// side of a pinch a hole lies.
#include "brep/prepare/prepare.h"

int point_in_uv_polygon(int count, const double *points, const double *point)
{
    if (count < 3 || !points || !point) return -1;
    // Crossing count of a ray in +u; a point on a vertex's level counts the
    // edge once through the half-open comparison.
    bool inside = false;
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const double ui = points[2 * i], vi = points[2 * i + 1];
        const double uj = points[2 * j], vj = points[2 * j + 1];
        if ((vi > point[1]) != (vj > point[1])) {
            const double u = uj + (point[1] - vj) * (ui - uj) / (vi - vj);
            if (point[0] < u) inside = !inside;
        }
    }
    return inside ? 0 : -1;
}
