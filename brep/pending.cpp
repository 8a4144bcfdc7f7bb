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
