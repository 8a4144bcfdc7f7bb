// Stand-ins for the sewing routines until they are built: each gives its
// neutral failure so that callers can be written and linked now.
#include "brep/sew/sew.h"
#include "brep/sew/bbox.h"
#include "brep/prepare/brep_copy.h"
#include "gco/gco.h"

#include <cfloat>

// PENDING: replaced by the merged-edge curve refit.
int refit_merged_edge_curve(Gco_data *, const int *, double, void **curve, int *type)
{
    *curve = nullptr;
    *type = 0;
    return 0;
}
// PENDING: replaced by the merged-edge curve refit.
void copy_curve(Gco_data *, int, void **out) { *out = nullptr; }
// PENDING: replaced by the merged-edge curve refit.
int fit_pcurve_to_edge_curve(Gco_data *, int, int, int, int, int, double, Gco_pcurve **out)
{
    *out = nullptr;
    return -1;
}
// PENDING: replaced by the curve massage.
int massage_edge_pcurve(Gco_data *, int, int, int, Gco_pcurve *, double, int, int, double *, double *, double *, int,
                        int, int)
{
    return -1;
}
// PENDING: replaced by the curve massage.
int massage_pcurve_to_curve(Gco_data *, int, Gco_pcurve *, double, int, int, double *, double *, double *, int, int)
{
    return -1;
}
// PENDING: replaced by the curve massage.
int massage_pcurve_to_intersection(Gco_data *, int, int, Gco_pcurve *, double, int, int, double *, double *,
                                   double *, int, int, int)
{
    return -1;
}
// PENDING: replaced by the curve massage.
int mean_point_on_surfaces(Gco_data *, int, int, double, double *, double *, double *, double *, double *, int)
{
    return -1;
}
// PENDING: replaced by the plane section of a cylinder or cone.
int srev_plane_section_conic(Gco_srevolution *, Gco_plane *, Gco_conic **conic)
{
    *conic = nullptr;
    return -1;
}

