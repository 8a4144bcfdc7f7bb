// Stand-ins for the CATIA V4 conversions on faces and generated surfaces
// that are not built yet; each gives the neutral failure its declaration
// allows.
#include "brep/catia_conversions.h"

// PENDING: replaced by the face loop closure.
int close_face_uv_loops(Gco_data *, int) { return 0; }
int edge_tangent_angle_at_vertex(Gco_data *, int, int, int, double *) { return -1; }
// PENDING: replaced by the fillet recognition and rebuild.
int recognise_fillet_face(Gco_data *, int, double) { return 0; }
int check_fillet_psurface(Gco_psurface *, double, int *type, double *radius, int *trend)
{
    *type = 0;
    *radius = 0.0;
    *trend = 0;
    return 1;
}
int convert_fillet_psurface(Gco_psurface *, int, int, double, Gco_psurface **) { return -1; }
int fit_bezier_rows(const double *, int, int, const double *, double, int, int *, int *, double *) { return -1; }
int fit_bspline_rows(const double *, int, int, double *, double, int, int, const double *, int *, double *)
{
    return -1;
}
int fillet_psurface_linear(const double *, int, int, int, Gco_psurface **) { return -1; }
int fillet_psurface_bezier(const double *, int, int, int, int, Gco_psurface **) { return -1; }
int fillet_psurface_bspline(const double *, int, int, int, int, const double *, int, Gco_psurface **) { return -1; }
int free_fillet_work(double **, double **, Gco_conic ***, int) { return -1; }
// PENDING: replaced by the edge point refinement.
int refine_edge_point_on_surface(Gco_data *, int, int, double *, double, double *, double *, double *) { return -1; }
int edge_point_on_knot_line(Gco_data *, int, int, int, double *, double *, double, double *) { return -1; }
int snap_point_to_iso_line(void *, int, Gco_data *, int, int, double *, double *, double, double *) { return -1; }
