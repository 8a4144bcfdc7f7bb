// PENDING: stand-in for the composite-curve length of the face uv-edge
// generation until that subsystem lands; it measures nothing and fails, so
// the length of a composite curve is reported as unknown.
#include "brep/uv_edges.h"

int get_comp_crv_length(Gco_data *, int, double *)
{
    // PENDING: the sum of the member curves' lengths (get_curve_length per
    // member) replaces this.
    return -1;
}
