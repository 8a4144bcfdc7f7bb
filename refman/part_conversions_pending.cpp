// Stand-in for the per-part conversion runs until they are built: no part
// is converted, so every part detail stays without members.
#include "refman/refman.h"

namespace refman {

int conversion_result = 0;

// PENDING: replaced by the runs that convert each referenced part through
// the installation's launcher scripts and merge the results; runs nothing,
// lists no detail.
int run_part_conversions(const char *, const char *, int, const char *, const char *, const char *, const char *,
                         const char *, const char *, GCO_block_struct *, const Refman_settings *, int, int **pending,
                         int **statuses, int *all_fresh, int *pending_count)
{
    if (pending_count) *pending_count = 0;
    if (pending) *pending = nullptr;
    if (statuses) *statuses = nullptr;
    if (all_fresh) *all_fresh = 0;
    return 0;
}

}  // namespace refman
