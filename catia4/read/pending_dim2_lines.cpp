// The part of the second-form annotation line readers not built yet: the
// mask box around an annotation's texts. Until it is built no line is cut
// at a mask.
#include "catia4/read/cat_dim2.h"
#include "catia4/read/cat_dim2_internal.h"

// PENDING: the mask box of an annotation's texts; fails until built. The
// per-line boxes are the box rule of the text boxes (dim2_read_box_texts,
// Dim2_box, dim2_box_add, dim2_box_finish in cat_dim2_boxes.cpp): one rule.
int util_dim_build_mask_box(int, double *, double *)
{
    return -1;
}
