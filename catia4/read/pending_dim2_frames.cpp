// Parts of the second-form annotation reader not built yet: frames. Until
// they are built no text gets a frame.
#include "catia4/read/cat_dim2.h"
#include "catia4/read/cat_dim2_internal.h"

// PENDING: the frame of a text or text block; none until built.
Gco_dim2_frame *util_dim_frame(int, int, int, int, Gco_dimension2 *, int)
{
    return nullptr;
}

// PENDING: the frame attributes; not read until built.
int util_dim_frame_attrs(int, int *, int *, int *, int *, double *, int *, int *)
{
    return -1;
}
