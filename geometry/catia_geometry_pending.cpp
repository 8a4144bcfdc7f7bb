// Stand-ins for the CATIA V4 conversions of the kernel that are not built
// yet; each gives the neutral failure its declaration allows.
#include "geometry/catia_geometry.h"

// PENDING: replaced by the arc degree table lookup.
int arc_poly_degree_and_segments(double, double, double, int *degree, int *nsegs)
{
    *degree = 11;
    *nsegs = 1;
    return 0;
}
// PENDING: replaced by the segment-wise arc fit.
int arc_to_poly_pcurve_fit(Gco_conic *, int, int, Gco_pcurve **) { return -1; }
// PENDING: replaced by the table-driven arc fit.
int arc_to_poly_pcurve(Gco_conic *, double, Gco_pcurve **) { return -1; }
// PENDING: replaced by the span-wise fit within a tolerance.
int rational_pcurve_to_poly_tol(Gco_pcurve *, double, Gco_pcurve **) { return -1; }
// PENDING: replaced by the span-wise fit at a degree.
int pcurve_to_poly_degree(Gco_pcurve *, int, Gco_pcurve **) { return -1; }
// PENDING: replaced by the power-basis decomposition of curves.
int bspline_to_power_segments(const double *, int, int, const double *, int, const double *, int, double **coefs,
                              double **breaks, int *nseg, int *)
{
    *coefs = nullptr;
    *breaks = nullptr;
    *nseg = 0;
    return -1;
}
// PENDING: replaced by the power-basis decomposition within a tolerance.
int bspline_to_power_segments_tol(const double *, int, int, const double *, int, const double *, int, double,
                                  double **coefs, double **breaks, int *nseg, int *)
{
    *coefs = nullptr;
    *breaks = nullptr;
    *nseg = 0;
    return -1;
}
// PENDING: replaced by the uv decomposition with turning spans split.
int uv_bspline_to_power_segments(const double *, int, int, const double *, int, const double *, int,
                                 double **coefs, double **breaks, int *nseg, int *)
{
    *coefs = nullptr;
    *breaks = nullptr;
    *nseg = 0;
    return -1;
}
// PENDING: replaced by the turning span search.
int split_turning_uv_spans(const double *, int, int, const double *, int, const double *, int, int *count,
                           double **params)
{
    *count = 0;
    *params = nullptr;
    return -1;
}
// PENDING: replaced by the rational Bezier fits.
int rational_bezier_to_poly(const double *, const double *, int, int, int, double *) { return -1; }
int rational_bezier_to_poly_tol(const double *, const double *, int, int, int *, double, double *) { return -1; }
// PENDING: replaced by the degenerate segment removal.
void remove_degenerate_segments(double *, double *, int *, int, int, double) {}
void remove_degenerate_uv_segments(double *, double *, int *, int, double) {}
// PENDING: replaced by the indexed knot breakpoints.
void get_knot_breakpoints_indexed(const double *, int, int, int *nbreaks, double **values, int **indices)
{
    *nbreaks = 0;
    *values = nullptr;
    *indices = nullptr;
}
// PENDING: replaced by the power-basis patch conversion.
void bezier_patch_to_power_basis(const double *, int, int, double *) {}
int bspline_surface_to_power_patches(const double *, int, int, int *, int *, const double *, const double *, int,
                                     const double *, double **coefs, double **ubreaks, double **vbreaks, int *npu,
                                     int *npv)
{
    *coefs = *ubreaks = *vbreaks = nullptr;
    *npu = *npv = 0;
    return -1;
}
int rational_surface_to_power_patches_tol(const double *, int, int, int *, int *, const double *, const double *,
                                          int, const double *, int, double, double **coefs, double **ubreaks,
                                          double **vbreaks, int *npu, int *npv)
{
    *coefs = *ubreaks = *vbreaks = nullptr;
    *npu = *npv = 0;
    return -1;
}
int rational_patch_to_poly(double *, const double *, int, int, int, int) { return -1; }
int rational_patch_to_poly_tol(double *, const double *, int, int, int, double, int *, int *, double *)
{
    return -1;
}
int fit_bezier_end_tangents_premat(const double *, int, const double *, const double *, const double *, int, int,
                                   const double *, const double *, const double *, double *)
{
    return -1;
}
int fit_bezier_ends_premat(const double *, int, const double *, int, int, const double *, const double *,
                           const double *, double *)
{
    return -1;
}
int bezier_fit_error_corrected(const double *, int, const double *, int, int, const double *, double,
                               double *error)
{
    *error = 0.0;
    return 0;
}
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
// PENDING: replaced by the plane recognition of psurfaces.
int bilinear_psurface_to_plane(Gco_psurface *, Gco_plane **, double) { return -1; }
int psurface_to_plane(Gco_psurface *, Gco_plane **, double) { return -1; }
int fit_plane_to_psurface(Gco_psurface *, Gco_plane **, double) { return -1; }
