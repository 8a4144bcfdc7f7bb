// PENDING: the readers of later steps that the workspace traversal hands
// elements to: the drafts, planes, view visibility, annotations, draw
// dittos and symbols, grids and sets (drawings). Each gives the neutral result its caller already handles: no
// entity made, an element failure, or a pass with nothing to read.
#include "catia4/read/cat_decode.h"

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_solids.h"


// ---- drawings -----------------------------------------------------------------------------

// PENDING: the annotation pass; reads nothing until built.
int read_all_ann_gco(int, int, int *, Gco_data *, int *) { return 0; }
// PENDING: draw dittos and draw symbols; a failure until built.
int RD_dditto_CATIA(int, int, int, int, GCO_block_struct *, int *, int, int *, int, int *) { return -1; }
int RD_dsymbol_CATIA(int, int, int *, int, int, int, GCO_block_struct *, int *, int, int *, int, int *)
{
    return -1;
}
