// PENDING: the readers of later primitive kinds and the feature services
// that the CSG primitive dispatch calls: the skin primitive's reference,
// and the feature readers with their post-processing.
// Each fails in the neutral way the dispatch reports as a primitive not
// read, so that the solid holding it is dropped; the post-processing steps
// change nothing.
#include "catia4/read/cat_solids.h"

namespace {

void not_read(int *ier)
{
    *ier = -1;
}

}  // namespace

// PENDING: the skin primitive's reference; a skin primitive without a skin
// element (kind 35) until built.
void get_skin_prim_ref(int, int, int, int *skin, int *kind, int *further, int *ier)
{
    *skin = 0;
    *kind = 35;
    *further = 0;
    *ier = 0;
}
// PENDING: the feature readers.
void read_feat_fillet(int, int, int, const double *, const double *, int *, GCO_block_struct *, int *, int *,
                      int *ier)
{
    not_read(ier);
}
void read_feat_var_fillet(int, int, int, const double *, const double *, int *, GCO_block_struct *, int *, int *,
                          int *ier)
{
    not_read(ier);
}
void read_feat_draft(int, int, int, const double *, const double *, int *, GCO_block_struct *, int *, int *, int *ier)
{
    not_read(ier);
}
void read_feat_chamfer(int, int, int, const double *, const double *, int *, GCO_block_struct *, int *, int *,
                       int *ier)
{
    not_read(ier);
}
void read_feat_shell(int, int, int, const double *, const double *, int *, GCO_block_struct *, int *, int *, int *ier)
{
    not_read(ier);
}
void read_feat_thickness(int, int, int, const double *, const double *, int *, GCO_block_struct *, int *, int *,
                         int *ier)
{
    not_read(ier);
}
void read_feat_transform(int, int, int, const double *, const double *, int *, Gco_data *, int *, int *ier)
{
    not_read(ier);
}
void read_feat_until(int, int, int, const double *, const double *, int *, Gco_data *, int *, int *ier)
{
    not_read(ier);
}
void read_feat_until_parents(int, int, int, const double *, const double *, int *, GCO_block_struct *, int,
                             int *ier)
{
    not_read(ier);
}
// PENDING: the fillet, chamfer and thickness post-processing; nothing to
// rewrite until the feature readers gather records.
void post_process_fillets_chamfers(GCO_block_struct *, int, int *ier)
{
    *ier = 0;
}
void post_process_thickness(GCO_block_struct *, int, int *ier)
{
    *ier = 0;
}
