// PENDING: stand-ins for the B-rep repair services that the entity library
// calls, until the face constructor and the repair code land.
#include "brep/brep.h"

int repair_status = 0;

Gco_face *create_face(int, ...)
{
    // PENDING: the face constructor (empty face, or mode 2100 with its
    // arrays) replaces this; until then no face can be made or copied.
    return nullptr;
}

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
