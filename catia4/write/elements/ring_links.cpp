// Ring links of the pointer lists, written into the index stream's physical
// records while the model file is assembled, in one forward pass.
#include <cstdlib>

#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"

namespace {

void put_link(unsigned char *word, int32_t position)
{
    // The top byte belongs to the record's builder; only the position changes.
    const uint32_t p = uint32_t(position) & 0xFFFFFFu;
    word[1] = uint8_t(p >> 16);
    word[2] = uint8_t(p >> 8);
    word[3] = uint8_t(p);
}

// The bounds of the ring holding entry i: the whole list without groups,
// else from the nearest negative entry at or before i to the entry before
// the next negative one. Kept on the list, since its cursor only moves on.
void ring_bounds(Record_pointer_list &l, int i, int *first, int *last)
{
    if (l.values[0] >= 0) {
        *first = 0;
        *last = l.last;
        return;
    }
    if (l.ring_last < i || l.ring_first > i) {
        int f = i;
        while (f > 0 && l.values[f] >= 0) --f;
        int e = i;
        while (e < l.last && l.values[e + 1] >= 0) ++e;
        l.ring_first = f;
        l.ring_last = e;
    }
    *first = l.ring_first;
    *last = l.ring_last;
}

}  // namespace

int patch_chain_links(uint32_t *block, int block_number, int list)
{
    if (list < 0 || list >= RECORD_POINTER_LISTS) return -2;
    Record_pointer_list &l = catia_writer.lists[list];
    if (!l.values || !block) return 0;
    auto *bytes = reinterpret_cast<unsigned char *>(block);
    while (l.cursor <= l.last) {
        const int i = l.cursor;
        const long p = std::labs(long(l.values[i]));
        const long next_word = 2 * p + 5;
        const long in_block = next_word / 20 + 1;
        if (p < 1 || in_block < block_number) {
            // An empty head slot, or a block already passed: nothing to link.
            ++l.cursor;
            continue;
        }
        if (in_block > block_number) break;
        int first = 0, last = 0;
        ring_bounds(l, i, &first, &last);
        const int prev = i == first ? last : i - 1;
        const int next = i == last ? first : i + 1;
        const int at = int(next_word % 20);
        put_link(bytes + 4 * (at - 1), std::abs(l.values[prev]));
        put_link(bytes + 4 * at, std::abs(l.values[next]));
        ++l.cursor;
    }
    return 0;
}
