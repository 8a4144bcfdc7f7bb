// Stand-ins for the part-structure outputs of ps_assy mode: until they are
// built the assembly is reported as not written.
#include "catia4/write/driver/assembly_outputs.h"

// PENDING: replaced by the detail table of the assembly structure outputs.
int build_detail_table(GCO_block_struct *, Ps_detail_entry *, int *count)
{
    *count = 0;
    return -1;
}

// PENDING: replaced by the writer of the _ps file.
int write_assembly_structure(const char *, GCO_block_struct *, Ps_detail_entry *, int, int, char *root_model_name,
                             int)
{
    if (root_model_name) root_model_name[0] = '\0';
    return -1;
}
