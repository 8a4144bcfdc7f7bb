// Cutting an open file back to a length, for a writer that rewinds over
// text it no longer wants (a progress file that a reader wrote into).
#include "platform/platform.h"

#include <unistd.h>

int plat_truncate_file(FILE *file, long long length)
{
    if (!file || length < 0 || std::fflush(file) != 0) return -1;
    return ftruncate(plat_stream_descriptor(file), static_cast<off_t>(length)) == 0 ? 0 : -1;
}
