// Stand-ins for the write leg's routines of later steps.
#include "catia4/write/driver/model_file.h"
#include "catia4/write/driver/write_driver.h"

#include <cstdio>

// PENDING: replaced by the draft writer.
int put_drafts(GCO_block_struct *, int *) { return 10001; }
// PENDING: replaced by the drawing writer.
int put_draft_contents(GCO_block_struct *, int *) { return 10001; }
