// Parts of the second-form annotation reader not built yet: the datum check
// of first-form distance dimensions, the values, lines, symbols, graphics
// and parents steps, and the readers of dimension texts, frames, scores and
// extension lines. Until they are built an annotation gets no values, lines,
// symbols, graphics or datums, a dimension's texts are not laid out (so a
// dimension annotation ends with no content), and no text gets a frame.
#include "catia4/read/cat_dim2.h"
#include "catia4/read/cat_dim2_internal.h"

// PENDING: datum position of a distance dimension; unknown until built.
int check_datum_dim_catia(int, int, int, Gco_data *, int, int, Gco_dimension2 *)
{
    return -1;
}

// PENDING: the values, tolerances and display formats step; nothing read.
void dr_cat_dim_values_v4(int, int, Gco_dimension2 *) {}

// PENDING: the dimension, extension and leader lines step; no lines.
void dr_cat_dim_lines_v4(int, int, int, int, int, int, Gco_dimension2 *, int, int) {}

// PENDING: the terminator symbols step; no symbol placed.
int dr_cat_dim_symbols_v4(int, int, int, int, int, int, Gco_dimension2 *, int)
{
    return 0;
}

// PENDING: the graphic components step; no graphics.
void dr_cat_dim_graphics_v4(int, int, int, Gco_dimension2 *, int) {}

// PENDING: the parents step; no parents, as the count query reports none.
int dr_cat_dim_par_v4(int, int, int, int, Gco_data *, Gco_dimension2 *)
{
    return 1;
}

// PENDING: the number of texts of a dimension; none until the value texts
// and the text layout are built.
int util_dim_text_count(int, int *count)
{
    *count = 0;
    return 0;
}

// PENDING: the extension and leader line count; none until built.
int util_dim_ext_line_count(int, int *count)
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

// PENDING: the layout of a dimension's texts; no text placed until built.
int util_dim_build_text_layout(int, int, Dim2_text_info *, int *)
{
    return -1;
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
