// PENDING: stand-in for the face maker that the face copy and the readers
// call, until the face constructor lands.
#include "gco/gco.h"

Gco_face *create_face(int, ...)
{
    // PENDING: the face constructor (empty face, or mode 2100 with its
    // arrays) replaces this; until then no face can be made or copied.
    return nullptr;
}
