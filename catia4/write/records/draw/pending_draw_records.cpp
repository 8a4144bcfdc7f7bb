// Stand-ins for the drawing records still to be built.
#include "catia4/write/records/draw/symbol_records.h"

// PENDING: the dimension text layout; no figure until built.
int prepare_dimension2_texts(Gco_data *, int) { return 0; }
// PENDING: the dimension text layout; no figure until built.
int append_dimension_text_figures(Gco_data *, int, int *, double, double *, double *, double *, int *, uint8_t **)
{
    return 0;
}
