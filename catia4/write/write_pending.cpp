// Stand-ins for the CATIA V4 write leg's driver routines until they are
// built.
#include "catia4/write/catia_write.h"

// PENDING: replaced by the CATIA V4 write driver (preparation of the model,
// session and model files, element records); until then nothing is written.
int put_catia_gco_block(const char *output_path, const char *title, GCO_block_struct *gco_block)
{
    (void)output_path;
    (void)title;
    (void)gco_block;
    return CATIA_WRITE_NOTHING_WRITTEN;
}

// PENDING: replaced by the start part reader (header and platform check);
// until then no start part can be opened.
int stp_open(const char *path)
{
    (void)path;
    return STARTPART_OPEN_FAILED;
}

// PENDING: replaced with stp_open; nothing is ever open until then.
int stp_close(void) { return 1; }
