// Stand-ins for the Bezier pieces and split-point snapping while they are
// being built: each gives the neutral failure result.
#include "geometry/bezier_split.h"

// PENDING: Bezier segments of a B-spline curve.
int bspline_to_bezier_segments(const double *, int, int, const double *, int, const double *, double,
                               double **segment_points, double **breakpoints, int *nsegments, int *segment_degree)
{
    *segment_points = nullptr;
    *breakpoints = nullptr;
    *nsegments = 0;
    *segment_degree = 0;
    return -1;
}
// PENDING: polynomial fits of rational Bezier segments.
int approximate_rational_bezier(const double *, const double *, int, double, int, int, int *, double *) { return -1; }
int refit_rational_bezier(const double *, const double *, int, int, int, double *) { return -1; }
// PENDING: de Casteljau split.
int split_bezier_at_param(const double *, const double *, int, int, int, double, double *, double *, double *,
                          double *)
{
    return -1;
}
// PENDING: split point snapping.
void snap_split_point_newton(Gco_pcurve *, double *, double *, int, const double *) {}
void snap_split_point(double *, int, const double *) {}
