// Parts of the second-form annotation reader not built yet: the lines and
// symbols steps, the component rebuilders and the mask box. Until they are
// built an annotation gets no lines, no terminator symbols and no mask.
#include "catia4/read/cat_dim2.h"
#include "catia4/read/cat_dim2_internal.h"

// PENDING: the dimension, extension and leader lines step; no lines.
void dr_cat_dim_lines_v4(int, int, int, int, int, int, Gco_dimension2 *, int, int) {}

// PENDING: the terminator symbols step; no symbol placed.
int dr_cat_dim_symbols_v4(int, int, int, int, int, int, Gco_dimension2 *, int)
{
    return 0;
}

// PENDING: the extension and leader line count; none until built.
int util_dim_ext_line_count(int, int *count)
{
    *count = 0;
    return 0;
}

// PENDING: the rebuilt dimension line component; fails until built.
int util_dim_build_dim_comp(int, int, int, int *, double *, int *, int *, int *, double *)
{
    return -1;
}

// PENDING: the rebuilt extension or leader line component; fails until built.
int util_dim_build_ext_comp(int, int, int *, double *, int *, int *, int *, double *)
{
    return -1;
}

// PENDING: the mask box of an annotation's texts; fails until built. The
// per-line boxes are the box rule of the text boxes (dim2_read_box_texts,
// Dim2_box, dim2_box_add, dim2_box_finish in cat_dim2_boxes.cpp): one rule.
int util_dim_build_mask_box(int, double *, double *)
{
    return -1;
}

// PENDING: the chain mode of an annotation; fails until built.
int util_dim_chain_mode(int, int *)
{
    return -1;
}

// PENDING: the parameters of an extension or leader line; fail until built.
int util_dim_ext_line_params(int, int, double *, double *, double *, double *, double *, int *, int *)
{
    return -1;
}

// PENDING: a box grown by a margin; left as it was until built.
int util_dim_grow_box(double, const double *, int, double *)
{
    return 0;
}
