// Stand-in for the RERERE read leg until it is built.
#include "rerere/read/rerere_read.h"

// PENDING: replaced by the RERERE reader driver (database open, group walk,
// entity readers); until then no database is read and the block stays empty.
int read_rerere_gco(const char *path, GCO_block_struct *gco_block)
{
    (void)path;
    (void)gco_block;
    return -1;
}
