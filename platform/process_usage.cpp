// What finished child processes used: their peak memory, as the operating
// system accounts it.
#include "platform/platform.h"

#include <sys/resource.h>

long plat_children_peak_memory_kb(void)
{
    struct rusage usage {};
    if (getrusage(RUSAGE_CHILDREN, &usage) != 0) return -1;
    return usage.ru_maxrss;   // kilobytes on Linux
}
