// Stand-ins for the detail entity dispatch until it is built: no entity is
// written, so a model holds its initial records only, and no detail opens.
#include "catia4/write/elements/detail_dispatch.h"

// PENDING: replaced by the entity dispatch of the detail writer; writes
// nothing for now.
int write_detail_entities(int, GCO_block_struct *, int, int, int, int, int, int, int, int, const int *, const int *,
                          int *written, int *errors)
{
    *written = 0;
    *errors = 0;
    return 0;
}

// PENDING: replaced by the opening of a detail's DET, *AXS and *SET records.
int open_detail_records(int, char *, int *det_address, int *axis_address, int *set_address, long *patch_position)
{
    *det_address = *axis_address = *set_address = 0;
    *patch_position = 0;
    return -1;
}

// PENDING: replaced by the CATIA V4 detail name rules.
void normalise_detail_name(char *) {}
// PENDING: replaced by the view fit of a detail.
void fit_detail_view(Gco_data *, int, double box[6], double view[4])
{
    for (int k = 0; k < 6; ++k) box[k] = 0;
    for (int k = 0; k < 4; ++k) view[k] = 0;
}
// PENDING: replaced by the ditto name check of the detail writer.
void make_ditto_names_unique(Gco_data *, int) {}
