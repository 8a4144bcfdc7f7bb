// PENDING: the second-form annotations and the datum positions of distance
// dimensions; the reader of second-form annotations replaces both. Until
// then a second-form annotation is not converted (a failure the annotation
// pass reports) and no datum position is known (the datum is dropped).
#include "catia4/read/cat_dim2.h"

// PENDING: second-form annotation reader; nothing converted until built.
int dr_cat_dim_v4(int, int, int, int, char, int, int, int *, Gco_data *)
{
    return -1;
}

// PENDING: datum position of a distance dimension; unknown until built.
int check_datum_dim_catia(int, int, int, Gco_data *, int, int, Gco_dimension2 *)
{
    return -1;
}
