// Stand-ins for the write leg's routines of later steps.
#include "catia4/write/driver/model_file.h"
#include "catia4/write/driver/write_driver.h"

#include <cstdio>

// PENDING: replaced by the sub-part naming; until then no sub-part is
// named, so none is written.
int name_subpart_file(const char *, Gco_data *, int, int, double, char *file_name, Subpart_node **)
{
    snprintf(file_name, SUBPART_FILE_NAME_SIZE + 8, "%s", ".model");
    return 0;
}

// PENDING: replaced by the session procedure writer.
int write_session_procedure(const char *, GCO_block_struct *, Subpart_node *, int, char *, int, int) { return 1; }

// PENDING: replaced by the draft writer.
int put_drafts(GCO_block_struct *, int *) { return 10001; }
// PENDING: replaced by the drawing writer.
int put_draft_contents(GCO_block_struct *, int *) { return 10001; }
