// PENDING: stand-ins for the B-rep analysis and simplification until that
// subsystem lands; they check nothing and simplify nothing.
#include "brep/analysis.h"
#include "brep/face_edge.h"
#include "brep/brep_transform.h"

int analyse_solids(GCO_block_struct *, double, int)
{
    // PENDING: the topology and tolerance checks with their #AMSG messages.
    return -1;
}

int simplify_solids(Gco_data *, int, double, double)
{
    // PENDING: surfaces and curves replaced by analytic forms.
    return 0;
}


int snap_srev_generator_to_axis(Gco_data *, int, double, int *ucode, int *vcode, double *)
{
    // PENDING: the generator's ends moved onto the axis where they lie
    // within the tolerance of it, with the u code of the ends on the axis.
    // Until then nothing is moved and the codes stay as the caller had them.
    (void)ucode;
    if (vcode) *vcode = 0;
    return -1;
}
