// PENDING: stand-ins for the single-curve operations (pcurve end points,
// explicit trim, reversal of pcurves, strings and conics) until the curve
// dispatchers and curve operations land. Each fails or leaves the curve as
// it is, so callers see a failed step rather than a wrong curve.
#include "geometry/curve_ops.h"

int get_pcurve_end_points(Gco_pcurve *, double *)
{
    // PENDING: trimmed NURBS evaluated at the extents, else first and last
    // control point plus the origin.
    return -1;
}

int trim_pcurve(Gco_pcurve **)
{
    // PENDING: knot insertion at both extents and the cut replace this.
    return -1;
}

void reverse_pcurve(Gco_pcurve **)
{
    // PENDING: reversal of points, weights and knots with the cache.
}

void reverse_string(Gco_string *)
{
    // PENDING: reversal of the first section's points.
}

void reverse_conic(Gco_conic *)
{
    // PENDING: negated orient columns, vertex y and z, theta and angles.
}
