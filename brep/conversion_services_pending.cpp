// PENDING: stand-ins for the B-rep services of brep/conversion_services.h
// until the B-rep validation, repair and face-splitting subsystem lands.
// Each fails without a change, so the conversion that calls it reports
// failure (or falls back, where it has a fallback).
#include "brep/conversion_services.h"

int join_pcurves(Gco_pcurve *, Gco_pcurve *, Gco_pcurve **joined)
{
    // PENDING: the concatenation of two pcurves with shifted knots.
    if (joined) *joined = nullptr;
    return -1;
}

int trim_tcyl_v(Gco_tcylinder *, double, double)
{
    // PENDING: the directrix line moved to the bounds a and b.
    return -1;
}

int trim_srev_v(Gco_srevolution *, double, double)
{
    // PENDING: the start and end angles set to a and b.
    return -1;
}

int trim_rsurf_u(Gco_rsurface *, double, double)
{
    // PENDING: both rails cut to the same fraction of their ranges.
    return -1;
}
