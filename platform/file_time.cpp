// The modification time of a file, from its status.
#include "platform/platform.h"

#include <sys/stat.h>

int plat_file_mtime(const char *path, long long *seconds)
{
    struct stat st;
    if (!path || !seconds || stat(path, &st) != 0) return -1;
    *seconds = static_cast<long long>(st.st_mtime);
    return 0;
}
