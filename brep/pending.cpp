// PENDING: stand-ins for the B-rep repair services, until the repair code
// lands.
#include "brep/brep.h"

int regenerate_face_edge_data(Gco_data *, int, double, int)
{
    // PENDING: the face's (u,v) edge curves, vertex loops and degenerate
    // edges rebuilt from its 3D edges; until then nothing is rebuilt.
    return -1;
}

void fix_partial_degeneracies(GCO_block_struct *, int *count)
{
    // PENDING: the partial-degeneracy repair of face edges replaces this;
    // until then nothing is fixed.
    *count = 0;
}
