// PENDING: stand-ins for the seam-split and surface-check services of
// brep/pending_step24.h until the seam face splitting lands; each fails or
// finds nothing, so the callers report the face they could not prepare.
#include "brep/pending_step24.h"

int make_edge_uv_curve_by_type(Gco_data *, int, int, int, double, double *, Gco_pcurve **uv_curve)
{
    // PENDING: conic, string and pcurve edge uv curves at the given tolerance.
    if (uv_curve) *uv_curve = nullptr;
    return -1;
}

void snap_uv_curve_to_iso_line(Gco_pcurve *, double, double, int)
{
    // PENDING: control point runs snapped onto the line.
}

void uv_curve_reaches_iso_line(Gco_pcurve *, double, int, int *flag)
{
    // PENDING: the control polygon test against the line.
    if (flag) *flag = 0;
}

int get_uv_curve_bezier_segments(Gco_pcurve *, double **points, double **params, int *count, int *degree)
{
    // PENDING: knot insertion into Bezier segments.
    if (points) *points = nullptr;
    if (params) *params = nullptr;
    if (count) *count = 0;
    if (degree) *degree = 0;
    return -1;
}

void find_bezier_iso_crossings(const double *, const double *, int, int, double, double, int, int *count, double *)
{
    // PENDING: the recursive crossing search of one segment.
    if (count) *count = 0;
}

int filter_seam_split_params(double *, int *count, double, double, int, double, Gco_pcurve *, Gco_pcurve *,
                             Gco_pcurve *)
{
    // PENDING: parameters at the curve ends trimmed away.
    return count ? *count : 0;
}

int update_surface_check_uv(Gco_data *, int)
{
    // PENDING: the uv of the face's surface-check points.
    return -1;
}

int apportion_surface_check_data(Gco_data *, const int *, int, Gco_data *, int)
{
    // PENDING: check points handed to the faces that contain them.
    return -1;
}
