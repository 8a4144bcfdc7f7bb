// The stop of a Debug or sanitizer build at a broken invariant (see
// invariants.h); a Release build never calls it.
#include "runtime/invariants.h"

#include <cstdio>
#include <cstdlib>

void stop_on_broken_invariant(const char *check, const char *file, int line)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s:%d: broken invariant: %s\n", file, line, check);
    std::fflush(stderr);
    std::abort();
}
