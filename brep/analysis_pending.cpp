// PENDING: stand-ins for the B-rep analysis and simplification routines that
// are not built yet; they check nothing and simplify nothing.
#include "brep/analysis.h"

int move_point_to_surface_intersection(Gco_data *, int, int, double, double *, double *, double *, double *,
                                       double *, int)
{
    // PENDING: the damped Newton walk onto the intersection.
    return -1;
}

int massage_bspline_onto_intersection(Gco_data *, int, int, Gco_pcurve *, double, int, int, const double *,
                                      const double *, const double *, int, int)
{
    // PENDING: the control point correction with knot refinement.
    return -1;
}


