// PENDING: stand-in for the straight-pcurve recognition of the B-rep
// analysis until it lands: no pcurve is taken as a line.
#include "brep/face_segments.h"

int simplify_pcurve_to_line(Gco_pcurve *, double, Gco_string **)
{
    // PENDING: the chord test of the control points.
    return -1;
}
