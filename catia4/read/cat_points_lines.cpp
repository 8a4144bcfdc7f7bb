// Decoders of the space point and line elements: a GCO point from the three
// coordinates of a point array, a GCO string of one two-point section from
// the parameter range, direction and origin of a line array.
#include "catia4/read/cat_elements.h"

namespace {

constexpr int POINT_LMAT = 3;
constexpr int LINE_LMAT = 8;

}  // namespace

int dr_cat_point(const double *xmat, int lmat, void **entity)
{
    if (lmat < POINT_LMAT) return -1;
    const double xyz[3] = {xmat_real(xmat, 0), xmat_real(xmat, 1), xmat_real(xmat, 2)};
    Gco_point *point = create_point_at(xyz);
    if (!point) return -1;
    *entity = point;
    return 0;
}

// Slots 0-1 the start and end parameter, 2-4 the direction D, 5-7 the
// origin O: the points O + t D at both parameters.
int dr_cat_line(const double *xmat, int lmat, void **entity)
{
    if (lmat < LINE_LMAT) return -1;
    const double t[2] = {xmat_real(xmat, 0), xmat_real(xmat, 1)};
    double points[6];
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < 3; ++i) points[3 * p + i] = t[p] * xmat_real(xmat, 2 + i) + xmat_real(xmat, 5 + i);
    Gco_string *string = create_line_string(static_cast<const double *>(points));
    if (!string) return -1;
    *entity = string;
    return 0;
}
