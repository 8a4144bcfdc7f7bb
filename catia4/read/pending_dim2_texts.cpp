// Parts of the second-form annotation reader not built yet: the values step
// and the readers and layout of dimension texts. Until they are built an
// annotation gets no values and a dimension's texts are not laid out (so a
// dimension annotation ends with no text).
#include "catia4/read/cat_dim2.h"
#include "catia4/read/cat_dim2_internal.h"

// PENDING: the values, tolerances and display formats step; nothing read.
void dr_cat_dim_values_v4(int, int, Gco_dimension2 *) {}

// PENDING: the number of texts of a dimension; none until the value texts
// and the text layout are built.
int util_dim_text_count(int, int *count)
{
    *count = 0;
    return 0;
}

// PENDING: the dual line layout; no separator until built.
int util_dim_dual_layout(int, int *flag, double *thickness, int *colour, int *)
{
    *flag = 0;
    *thickness = 0;
    *colour = 0;
    return 0;
}

// PENDING: the layout of a dimension's texts; no text placed until built.
int util_dim_build_text_layout(int, int, Dim2_text_info *, int *)
{
    return -1;
}

// PENDING: the colour, thickness and texture of the texts; not read until built.
int util_dim_text_attributes(int, int *, double *, int *)
{
    return -1;
}

// PENDING: the distances of the text from its line; not read until built.
int util_dim_text_distances(int, float *, float *, float *, int *)
{
    return -1;
}

// PENDING: the angles of the carrying line and of the text; not read until built.
int util_dim_text_angle(int, double *, double *)
{
    return -1;
}

// PENDING: the text position of a chained annotation; not read until built.
int util_dim_chain_text_pos(int, int *, double *, double *, double *)
{
    return -1;
}

// PENDING: the size of the whole text block; not known until built.
int util_dim_text_block_size(int, double *, double *)
{
    return -1;
}

// PENDING: the count query of values and parents; reports none until built.
void util_dim_counts(const int *, const int *, int *count_1, int *count_2, int *values, int *count_4, int *parents,
                     int *status)
{
    *count_1 = *count_2 = *values = *count_4 = *parents = 0;
    *status = 1;
}
