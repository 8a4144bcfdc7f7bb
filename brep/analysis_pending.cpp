// PENDING: stand-ins for the B-rep analysis and simplification routines that
// are not built yet; they check nothing and simplify nothing.
#include "brep/analysis.h"

int simplify_psurface_to_srev(Gco_psurface *, Gco_srevolution **, double)
{
    // PENDING: the surface of revolution recogniser.
    return -1;
}

int simplify_psurface_to_tcylinder(Gco_psurface *, Gco_tcylinder **, double)
{
    // PENDING: the tabulated cylinder recogniser.
    return -1;
}

int simplify_tcylinder_to_plane(Gco_tcylinder *, Gco_plane **)
{
    // PENDING: the plane recogniser.
    return -1;
}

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

int analyse_solids(GCO_block_struct *, double)
{
    // PENDING: the topology and tolerance checks with their #AMSG messages.
    return 0;
}

int simplify_solids(Gco_data *, int, double, double)
{
    // PENDING: surfaces and curves replaced by analytic forms.
    return 0;
}
