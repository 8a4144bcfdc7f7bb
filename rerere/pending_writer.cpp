// PENDING: the RERERE writer (database layer, entity writers, write driver
// and model preparation) replaces these stand-ins.
#include "rerere/rerere.h"

int write_rerere(GCO_block_struct *block, const char *output_path)
{
    // PENDING: writes the block to a new database; until then nothing is written.
    (void)block;
    (void)output_path;
    return 2;
}

int unlink_face_edges(GCO_block_struct *block)
{
    // PENDING: copies shared face-edge curves into entities of their own.
    (void)block;
    return -1;
}

void fix_rerere_partial_degeneracies(GCO_block_struct *block, int *errors)
{
    // PENDING: repairs partially degenerate face surfaces before the write.
    (void)block;
    (void)errors;
}
