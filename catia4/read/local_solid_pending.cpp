// PENDING: the local-solid lookup of the feature history reader replaces
// this stand-in. Until then no primitive has a local solid, so import
// primitives fail as primitives not read.
#include "catia4/read/cat_solids.h"

// PENDING: find_local_solid_index of the feature history; 0 (none).
int find_local_solid_index(int element, int *partner, int *result, int *link_type)
{
    (void)element;
    *partner = 0;
    *result = 0;
    *link_type = 0;
    return 0;
}
