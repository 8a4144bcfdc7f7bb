// PENDING: stand-ins for the B-rep services of brep/conversion_services.h
// until the B-rep validation, repair and face-splitting subsystem lands.
// Each fails without a change, so the conversion that calls it reports
// failure (or falls back, where it has a fallback).
#include "brep/conversion_services.h"

int create_open_solid_face(Gco_data *, int, int, const int *, const int *, double, double, double, double, int *)
{
    // PENDING: the face with its four straight (u,v) boundary lines.
    return -1;
}

int create_open_solid_from_closed_surface(Gco_data *, int, int, int, const double *, int *, int *)
{
    // PENDING: the one-face open solid with seam edges.
    return -1;
}

int fit_edge_curve_from_uv(Gco_pcurve *, Gco_data *, double, Gco_pcurve **curve)
{
    // PENDING: the sampled and fitted cubic edge curve.
    if (curve) *curve = nullptr;
    return -1;
}

int trim_tcyl_u(Gco_tcylinder *, double, double)
{
    // PENDING: the generator's range set to [a, b].
    return -1;
}

int trim_srev_u(Gco_srevolution *, double, double)
{
    // PENDING: the generator's range set to [a, b].
    return -1;
}
