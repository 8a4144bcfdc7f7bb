// Stand-ins for the detail services that later steps build.
#include "catia4/write/elements/detail_dispatch.h"

// PENDING: replaced by the opening of a detail's DET, *AXS and *SET records.
int open_detail_records(int, char *, int *det_address, int *axis_address, int *set_address, long *patch_position)
{
    *det_address = *axis_address = *set_address = 0;
    *patch_position = 0;
    return -1;
}

// PENDING: replaced by the re-seating of the record pointer lists for a
// detail; until then no detail's members can be written.
int begin_detail_pointer_lists(int, int, int) { return -1; }
// PENDING: replaced by the close of a detail write.
int close_detail_write(long) { return 0; }
// PENDING: replaced by the solide chain header writer; no solide is
// written before it lands, so there is no chain to head.
int write_solide_chain_header(int, int, int) { return 0; }
