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

