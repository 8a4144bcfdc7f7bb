// The part of the second-form annotation line readers not built yet: the
// mask box around an annotation's texts. Until it is built no line is cut
// at a mask.
#include "catia4/read/cat_dim2.h"
#include "catia4/read/cat_dim2_internal.h"

// PENDING: the mask box of an annotation's texts; fails until built.
int util_dim_build_mask_box(int, double *, double *)
{
    return -1;
}
