// What finished child processes used: their peak memory, as the operating
// system accounts it; and how the process's own large arrays and heap are
// paged.
#include "platform/platform.h"

#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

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

int plat_prepare_heap(size_t bytes)
{
#if defined(__GLIBC__) && defined(M_TOP_PAD) && defined(M_TRIM_THRESHOLD) && defined(MADV_HUGEPAGE) && \
    !defined(__SANITIZE_ADDRESS__)
    constexpr size_t huge = size_t{2} << 20;
    constexpr int usual_top_pad = 128 << 10;   // the C library's own default
    // Under the threshold at which the C library maps a request on its own,
    // so that each block comes from the heap's free room.
    constexpr size_t probe = size_t{64} << 10;
    constexpr int most_probes = 64;
    if (bytes < 2 * huge || bytes > (size_t{1} << 30)) return 0;
    bytes = (bytes + huge - 1) & ~(huge - 1);
    const char *const failed = reinterpret_cast<const char *>(-1);
    const char *const start_end = static_cast<const char *>(sbrk(0));
    if (start_end == failed || mallopt(M_TOP_PAD, static_cast<int>(bytes)) == 0) return 0;
    // Blocks taken until the heap has grown once: with the pad set, that
    // growth adds bytes of room beyond them, and their release joins them
    // to it. The room is not handed back while the run lasts.
    void *taken[most_probes];
    int n = 0;
    while (n < most_probes && static_cast<const char *>(sbrk(0)) == start_end) {
        taken[n] = std::malloc(probe);
        if (!taken[n]) break;
        ++n;
    }
    mallopt(M_TRIM_THRESHOLD, INT32_MAX);
    for (int i = n - 1; i >= 0; --i) std::free(taken[i]);
    mallopt(M_TOP_PAD, usual_top_pad);
    const char *const end = static_cast<const char *>(sbrk(0));
    if (end == failed || end == start_end || static_cast<size_t>(end - start_end) < bytes) return 0;
    plat_advise_bulk_memory(const_cast<char *>(end) - bytes, bytes);
    return 1;
#else
    (void)bytes;
    return 0;
#endif
}
