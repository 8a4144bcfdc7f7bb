// PENDING: the readers of later steps that the workspace traversal hands
// elements to: the drafts, planes, view visibility, annotations, draw
// dittos and symbols, grids and sets (drawings). Each gives the neutral result its caller already handles: no
// entity made, an element failure, or a pass with nothing to read.
#include "catia4/read/cat_decode.h"

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_solids.h"


// ---- drawings -----------------------------------------------------------------------------

// PENDING: the draft pass; no drawings or views until built.
int read_draft_gco(int, int, int *, Gco_data *, int *, int *nviews, int **views)
{
    *nviews = 0;
    *views = nullptr;
    return 0;
}
// PENDING: the block growth with view masks; the block stays as it is, which
// the traversal reports as a failed growth.
void realloc_gco_data(GCO_block_struct *, int, int, int *) {}
// PENDING: view visibility; with no views there is nothing to record.
int set_entity_view_visibility(int, Gco_data *, int, int, int, double *, int, int, int, int *) { return 0; }
// PENDING: the face pass of the main workspace; reads nothing until built.
int read_fac_gco_block(int, int *, GCO_block_struct *, int, int *) { return 0; }
// PENDING: background planes; no plane is known.
int entity_bpln(int, int, int, int, int *plane)
{
    *plane = 0;
    return 1;
}
int bpln_in_drawing(int, Gco_data *, int) { return 0; }
int is_draw_bpln(Gco_data *, int, int) { return 0; }
int get_bpln_transform(int, int, double transform[4][3])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) transform[r][c] = (r == c) ? 1.0 : 0.0;
    return CAT_IER_NO_DATA;
}
// PENDING: the annotation pass; reads nothing until built.
int read_all_ann_gco(int, int, int *, Gco_data *, int *) { return 0; }
// PENDING: draw dittos, draw symbols and grids; a failure until built.
int RD_dditto_CATIA(int, int, int, int, GCO_block_struct *, int *, int, int *, int, int *) { return -1; }
int RD_dsymbol_CATIA(int, int, int *, int, int, int, GCO_block_struct *, int *, int, int *, int, int *)
{
    return -1;
}
int dr_cat_dpg(int, int, int, double *, int, GCO_block_struct *, int, int *) { return -1; }
int dr_cat_dlg(int, int, int, double *, int, GCO_block_struct *, int, int *) { return -1; }
// PENDING: the set rings; no sets until built.
void next_workspace_set(const int *, const int *, int *next, int *end, int *ier)
{
    *next = 0;
    *end = 1;
    *ier = 0;
}
void next_set_member(const int *, const int *, const int *, int *next, int *end, int *ier)
{
    *next = 0;
    *end = 1;
    *ier = 0;
}
// PENDING: the set attribute; nothing is added until built.
int add_set_attribute(Gco_data *, int, const char *) { return -1; }
