// Decoders of the drafting points, lines and conics. A drafting element lies
// in the plane of its view: the entities made here lie in the plane z = 0
// with the identity frame, and the drawing reader places them in the drawing.
// Angles are radians as stored.
#include "catia4/read/cat_elements.h"

#include <cmath>

namespace {

constexpr int DPOINT_LMAT = 2;
constexpr int DLINE_LMAT = 5;
constexpr int DCIRCLE_LMAT = 5;
constexpr int DELLIPSE_LMAT = 7;
constexpr int DPARABOLA_LMAT = 6;
constexpr int DHYPERBOLA_LMAT = 7;

constexpr double IDENTITY[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

int store_conic(Gco_conic *conic, void **entity)
{
    if (!conic) return -1;
    *entity = conic;
    return 0;
}

}  // namespace

int dr_cat_dpoint(const double *xmat, int lmat, void **entity)
{
    if (lmat < DPOINT_LMAT) return -1;
    Gco_point *point = create_point_xyz(xmat_real(xmat, 0), xmat_real(xmat, 1), 0.0);
    if (!point) return -1;
    *entity = point;
    return 0;
}

// Normal (nx, ny) as stored, distance d: the point at parameter t is the foot
// d (nx, ny) moved by t along (ny, -nx).
int dr_cat_dline(const double *xmat, int lmat, void **entity)
{
    if (lmat < DLINE_LMAT) return -1;
    const double nx = xmat_real(xmat, 0), ny = xmat_real(xmat, 1), d = xmat_real(xmat, 2);
    double points[6] = {};
    for (int p = 0; p < 2; ++p) {
        const double t = xmat_real(xmat, 3 + p);
        points[3 * p] = t * ny + nx * d;
        points[3 * p + 1] = -t * nx + ny * d;
    }
    Gco_string *string = create_line_string(static_cast<const double *>(points));
    if (!string) return -1;
    *entity = string;
    return 0;
}

int dr_cat_dcircle(const double *xmat, int lmat, void **entity)
{
    if (lmat < DCIRCLE_LMAT) return -1;
    const double vertex[3] = {xmat_real(xmat, 0), xmat_real(xmat, 1), 0.0};
    return store_conic(create_arc(vertex, xmat_real(xmat, 2), xmat_real(xmat, 3), xmat_real(xmat, 4), IDENTITY),
                       entity);
}

// An eccentricity outside the ellipse range would give a minor axis that is
// not a number: such an element is unusable geometry, not an ellipse.
int dr_cat_dellipse(const double *xmat, int lmat, void **entity)
{
    if (lmat < DELLIPSE_LMAT) return -1;
    const double e = xmat_real(xmat, 0), a = xmat_real(xmat, 3);
    const double b = std::sqrt(a * a * (1.0 - e * e));
    if (std::isnan(b)) return -1;
    const double vertex[3] = {xmat_real(xmat, 1), xmat_real(xmat, 2), 0.0};
    return store_conic(create_ellipse(vertex, xmat_real(xmat, 4), a, b, xmat_real(xmat, 5), xmat_real(xmat, 6), IDENTITY),
                       entity);
}

// Slot 4 holds the end and slot 5 the start parameter, both scaled by p.
int dr_cat_dparabola(const double *xmat, int lmat, void **entity)
{
    if (lmat < DPARABOLA_LMAT) return -1;
    const double p = xmat_real(xmat, 2);
    const double vertex[3] = {xmat_real(xmat, 0), xmat_real(xmat, 1), 0.0};
    return store_conic(create_parabola(vertex, xmat_real(xmat, 3), p, xmat_real(xmat, 5) * p, xmat_real(xmat, 4) * p, IDENTITY),
                       entity);
}

// The minor axis keeps the sign of a as stored; an eccentricity below 1
// would make it not a number and fails like the ellipse's.
int dr_cat_dhyperbola(const double *xmat, int lmat, void **entity)
{
    if (lmat < DHYPERBOLA_LMAT) return -1;
    const double e = xmat_real(xmat, 0), a = xmat_real(xmat, 3);
    const double b = std::sqrt(e * e - 1.0) * a;
    if (std::isnan(b)) return -1;
    const double vertex[3] = {xmat_real(xmat, 1), xmat_real(xmat, 2), 0.0};
    return store_conic(create_hyperbola(vertex, xmat_real(xmat, 4), a, b, hyperbolic_param_angle(xmat_real(xmat, 5)), hyperbolic_param_angle(xmat_real(xmat, 6)), IDENTITY),
                       entity);
}
