// Stand-ins for the CATIA V4 conversions of the kernel that are not built
// yet; each gives the neutral failure its declaration allows.
#include "geometry/catia_geometry.h"

// PENDING: replaced by the B-spline fit error of the fillet rebuild.
int bspline_fit_max_sq_error(const double *, int, const double *, int, int, int, const double *, int,
                             const double *, const double *, double *)
{
    return -1;
}
// PENDING: replaced by the face surface knot services.
int remove_excess_psurface_knots(Gco_psurface *, double) { return 0; }
int add_psurface_knot_u(Gco_psurface **, double, int) { return -1; }
int add_psurface_knot_v(Gco_psurface **, double, int) { return -1; }
// PENDING: replaced by the psurface refit for CATIA V4 faces.
int refit_nurbs_psurface(Gco_psurface *, Gco_psurface **) { return -1; }
int convert_psurface_for_catia(Gco_psurface *, double, int *, double **, double **, int *, double **, double **,
                               Gco_psurface **)
{
    return -1;
}
int convert_psurface_for_catia_plain(Gco_psurface *, int *, double **, double **, int *, double **, double **,
                                     Gco_psurface **)
{
    return -1;
}
int plane_breakpoint_maps(const Gco_plane *, int *, double **, double **, int *, double **, double **)
{
    return -1;
}
int psurface_to_bezier_form(double *, int *, int *, int, int, double *, double *, double *, int, int, int)
{
    return -1;
}
void reduce_knot_multiplicity_u(double *, int *, int *, int, double *, int, double *, double, int, double) {}
void reduce_knot_multiplicity_v(double *, int *, int *, int, double *, int, double *, double, int, double) {}
int approximate_narrow_patches(double *, int *, int *, int, int, double *, double *, double *, int, double)
{
    return -1;
}
int approximate_narrow_patches_v(double *, int *, int *, int, int, double *, double *, double *, int, double)
{
    return -1;
}
int approximate_narrow_patches_u(double *, int *, int *, int, int, double *, double *, double *, int, double)
{
    return -1;
}
int bezier_fit_error_newton(const double *, int, const double *, int, int, const double *, double, double *error)
{
    *error = 0.0;
    return 0;
}
