// What finished child processes used: their peak memory, processor time and
// page faults, as the operating system accounts them.
//
// The programs ask for no huge pages and leave the C heap's shape alone. A
// huge page must come whole from memory that lay unused for a while, which
// a virtual machine that hands idle memory back to its host has to fetch
// again. Measured on such a machine, the first touch of 600 MB took 0.06 s
// in huge pages just after another run had freed as much, but 1.7 to 2.1 s
// after a few seconds' rest; in ordinary pages 0.4 to 0.7 s either way. So
// a large conversion on huge pages spent more and more varied system time
// than a small one (morvelt at a million entities: 1.5 to 2.2 s against 0.7
// to 1.3 s in ordinary pages), while its user time gained little.
#include "platform/platform.h"

#include <sys/resource.h>

long plat_children_peak_memory_kb(void)
{
    struct rusage usage {};
    if (getrusage(RUSAGE_CHILDREN, &usage) != 0) return -1;
    return usage.ru_maxrss;   // kilobytes on Linux
}

long plat_children_minor_faults(void)
{
    struct rusage usage {};
    if (getrusage(RUSAGE_CHILDREN, &usage) != 0) return -1;
    return usage.ru_minflt;
}

namespace {

double seconds_of(const timeval &t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); }

}  // namespace

double plat_children_cpu_seconds(void)
{
    struct rusage usage {};
    if (getrusage(RUSAGE_CHILDREN, &usage) != 0) return -1.0;
    return seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
}

double plat_children_system_seconds(void)
{
    struct rusage usage {};
    if (getrusage(RUSAGE_CHILDREN, &usage) != 0) return -1.0;
    return seconds_of(usage.ru_stime);
}
