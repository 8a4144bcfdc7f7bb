// What finished child processes used: their peak memory, as the operating
// system accounts it; and how the process's own large arrays are paged.
#include "platform/platform.h"

#include <cstdint>

#include <sys/mman.h>
#include <sys/resource.h>

long plat_children_peak_memory_kb(void)
{
    struct rusage usage {};
    if (getrusage(RUSAGE_CHILDREN, &usage) != 0) return -1;
    return usage.ru_maxrss;   // kilobytes on Linux
}

void plat_advise_bulk_memory(void *start, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t huge = uintptr_t{2} << 20;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(start) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(huge - 1);
    if (!start || end <= first) return;
    (void)madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}
