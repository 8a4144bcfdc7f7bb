// Parts of the second-form annotation reader not built yet: the datum check
// of first-form distance dimensions, the graphics and parents steps, frames
// and scores. Until they are built no text gets a frame or score and a
// first-form distance dimension keeps no datum.
#include "catia4/read/cat_dim2.h"
#include "catia4/read/cat_dim2_internal.h"

// PENDING: datum position of a distance dimension; unknown until built.
int check_datum_dim_catia(int, int, int, Gco_data *, int, int, Gco_dimension2 *)
{
    return -1;
}

// PENDING: the graphic components step; no graphics.
void dr_cat_dim_graphics_v4(int, int, int, Gco_dimension2 *, int) {}

// PENDING: the parents step; no parents, as the count query reports none.
int dr_cat_dim_par_v4(int, int, int, int, Gco_data *, Gco_dimension2 *)
{
    return 1;
}

// PENDING: the score count; none until built.
int util_dim_score_count(int, int *count)
{
    *count = 0;
    return 0;
}

// PENDING: the arc-length symbol flag; none until built.
int util_dim_arc_symbol_flag(int, int *flag)
{
    *flag = 0;
    return 0;
}

// PENDING: the fraction bar count; none until built.
int util_dim_fraction_bar_count(int, int *count)
{
    *count = 0;
    return 0;
}

// PENDING: the frame of a text or text block; none until built.
Gco_dim2_frame *util_dim_frame(int, int, int, int, Gco_dimension2 *, int)
{
    return nullptr;
}

// PENDING: the frame attributes; not read until built.
int util_dim_frame_attrs(int, const int *, int *, int *, int *, double *, int *, int *)
{
    return -1;
}

// PENDING: the score parameters; not read until built.
int util_dim_score_params(int, int *, int *, int *, double *, int *, double *, double *, double *)
{
    return -1;
}
