// PENDING: stand-ins for the B-rep repair services, until the repair code
// lands.
#include "brep/brep.h"

void fix_partial_degeneracies(GCO_block_struct *, int *count)
{
    // PENDING: the partial-degeneracy repair of face edges replaces this;
    // until then nothing is fixed.
    *count = 0;
}
