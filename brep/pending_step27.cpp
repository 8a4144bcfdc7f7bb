// PENDING: stand-ins for the generated-surface services of
// brep/pending_step27.h until the generator trims land; each fails, so the
// trim or replacement that calls it fails without a change.
#include "brep/pending_step27.h"

int trim_generator_curve(Gco_generator *, double, double)
{
    // PENDING: conic angles, string cut or pcurve extents set to the range.
    return -1;
}

int snap_cone_generator_to_axis(Gco_srevolution *)
{
    // PENDING: the generator line's end moved to the axis.
    return -1;
}
