// The closing summary of the write and the start-part directory test.
#include "brep/prepare/prepare.h"

#include <sys/stat.h>

void print_solid_processing_summary()
{
    // The driver empties the per-solid result records at the start of the
    // write and no step records into them, so there is never a line to write.
}

int is_directory_mode(unsigned int mode)
{
    // The file-type field, not bit 0x4000 alone: block devices (0060000) and
    // sockets (0140000) carry that bit too.
    return (mode & 0170000u) == 0040000u ? 1 : 0;
}
