// The block's entity array: growth and the release of single records.
#include "gco/gco.h"

#include <cstdlib>

// ---- growth ---------------------------------------------------------------------------

int grow_gco_data(GCO_block_struct *block, int n)
{
    if (!block || n < 0 || block->nalloc < 0) return -1;
    // Grow by a fifth, or by twice the request when that is not less.
    long long a = block->nalloc;
    long long grown = (n < a / 5) ? a + a / 5 : a + 2LL * n;
    if (grown > INT32_MAX || grown <= 0) return -1;
    Gco_data *array;
    if (a > 0 && block->gco_data)
        array = static_cast<Gco_data *>(std::realloc(block->gco_data, sizeof(Gco_data) * grown));
    else
        array = static_cast<Gco_data *>(std::malloc(sizeof(Gco_data) * grown));
    if (!array) return -1;
    for (long long i = (block->gco_data ? a : 0); i < grown; ++i)
        array[i] = Gco_data{GCO_ID_VACANT, GCO_ID_VACANT, nullptr, nullptr, nullptr, nullptr};
    block->gco_data = array;
    block->nalloc = static_cast<int32_t>(grown);
    return 0;
}
