// A detail's workspace in the model file: its four opening record pairs,
// the pointer lists that gather its elements into its own rings while its
// members are written, and the close that links those rings and gives the
// master workspace its lists back.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/detail_dispatch.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/elements/element_writers.h"
#include "catia4/write/records/model_records.h"

namespace {

// Error bases of the four pairs; a step adds its own offset and code.
constexpr int DETAIL_BASE = 100;
constexpr int SET_BASE = 300;
constexpr int AXIS_BASE = 200;
constexpr int STEP_DATA = 10, STEP_INDEX = 20, STEP_APPEND_DATA = 30, STEP_APPEND_INDEX = 40;

// Appends one built pair and frees it; 0 or the failing step's code plus
// base (the builders' and appenders' own codes added).
int append_pair(int base, int status_data, uint8_t *data, int data_size, int status_index, uint8_t *index)
{
    int code = 0;
    if (status_data != 0) {
        code = base + STEP_DATA + status_data;
    } else if (status_index != 0) {
        code = base + STEP_INDEX + status_index;
    } else if (int s = write_data_record(data_stream(), data, data_size)) {
        code = base + STEP_APPEND_DATA + s;
    } else if (int s2 = write_index_record(index_stream(), index, (index[0] << 8 | index[1]) * 8)) {
        code = base + STEP_APPEND_INDEX + s2;
    }
    free(data);
    free(index);
    return code;
}

bool copy_list(Record_pointer_list &to, const Record_pointer_list &from)
{
    const int n = from.last + 1;
    if (to.capacity < n || !to.values) {
        int capacity = to.capacity > 0 ? to.capacity : 10;
        while (capacity < n) capacity *= 2;
        auto *grown = static_cast<int32_t *>(realloc(to.values, sizeof(int32_t) * size_t(capacity)));
        if (!grown) return false;
        to.values = grown;
        to.capacity = capacity;
    }
    if (n > 0) memcpy(to.values, from.values, sizeof(int32_t) * size_t(n));
    to.last = from.last;
    to.cursor = 0;
    to.ring_first = to.ring_last = -1;
    return true;
}

void restart_list(Record_pointer_list &l, int last)
{
    l.last = last;
    l.cursor = 0;
    l.ring_first = l.ring_last = -1;
}

// The first block from `from` on that holds the ring words of an entry
// not yet linked in lists 0, 1 or 4; 0 when none does.
long next_ring_block(long from)
{
    long best = 0;
    for (int list : {0, 1, 4}) {
        const Record_pointer_list &l = catia_writer.lists[list];
        for (int i = l.cursor; l.values && i <= l.last; ++i) {
            const long p = std::labs(long(l.values[i]));
            if (p < 1) continue;
            const long k = (2 * p + 5) / 20 + 1;
            if (k < from) continue;
            if (best == 0 || k < best) best = k;
            break;
        }
    }
    return best;
}

}  // namespace

int open_detail_records(int, char *name, int *det_address, int *axis_address, int *set_address,
                        long *patch_position)
{
    *det_address = *axis_address = *set_address = 0;
    *patch_position = 0;
    FILE *data = data_stream();
    if (!data) return DETAIL_BASE + STEP_APPEND_DATA + 4;
    uint8_t *r = nullptr, *x = nullptr;
    int size = 0, offset = 0;
    const long end = seek_file_end(data);
    const long before = end > 0 ? end : 0;
    int s = make_detail_record(name, &r, &size, &offset);
    int t = s == 0 ? make_detail_index_record(&x, size, det_address) : 0;
    if (int code = append_pair(DETAIL_BASE, s, r, size, t, x)) return code;
    *patch_position = before + offset;

    s = make_set_record(&r, &size);
    t = s == 0 ? make_set_index_record(&x, size, set_address) : 0;
    if (int code = append_pair(SET_BASE, s, r, size, t, x)) return code;

    s = make_axis_system_record(&r, &size);
    t = s == 0 ? make_axis_system_index_record(&x, size, axis_address) : 0;
    if (int code = append_pair(AXIS_BASE, s, r, size, t, x)) return code;

    s = make_detail_descriptor_record(&r, &size);
    t = s == 0 ? make_detail_descriptor_index_record(&x, size) : 0;
    return append_pair(AXIS_BASE, s, r, size, t, x);
}

int begin_detail_pointer_lists(int det_address, int set_address, int axis_address)
{
    Catia_writer &w = catia_writer;
    if (!w.master_lists_saved) {
        for (int k = 0; k < 2; ++k)
            if (!copy_list(w.saved_lists[k], w.lists[k])) return 4;
        w.master_lists_saved = 1;
    }
    for (int list : {0, 1})
        if (w.lists[list].capacity < 2 && !grow_record_pointer_list(list)) return 4;
    w.lists[0].values[0] = det_address;
    w.lists[0].values[1] = axis_address;
    restart_list(w.lists[0], 1);
    w.lists[1].values[0] = set_address;
    restart_list(w.lists[1], 0);
    restart_list(w.lists[4], -1);
    return 0;
}

int close_detail_write(long patch_position)
{
    Catia_writer &w = catia_writer;
    FILE *data = data_stream(), *index = index_stream();
    // The detail's next free sequence number.
    uint8_t word[4];
    const uint32_t sequence = uint32_t(w.sequence_number);
    for (int k = 0; k < 4; ++k) word[k] = uint8_t(sequence >> (24 - 8 * k));
    if (patch_position > 0 && write_file_words(data, nullptr, patch_position / 4 + 1, 1, word) != 0) return -50;

    // The detail's rings, linked in place block by block; the lists'
    // entries rise with the stream, as patch_chain_links expects.
    if (!index) return -4;
    for (int list : {0, 1, 4}) restart_list(w.lists[list], w.lists[list].last);
    const long bytes = (long(w.index_words) - 1) * 8;
    // Only the blocks that hold ring words of the lists are read and
    // written back: the others would come back as they were.
    uint32_t block[20];
    for (long k = next_ring_block(1); k > 0 && 80 * (k - 1) < bytes; k = next_ring_block(k + 1)) {
        const long at = 80 * (k - 1);
        // Whole words: the stream's records are whole units.
        const int words = int((bytes - at < 80 ? bytes - at : 80) / 4);
        memset(block, 0, sizeof block);
        if (read_file_words(index, nullptr, at / 4 + 1, words, block) != 0) return -10;
        for (int list : {0, 1, 4})
            if (patch_chain_links(block, int(k), list) != 0) return -20;
        if (write_file_words(index, nullptr, at / 4 + 1, words, block) != 0) return -30;
    }
    if (seek_file_end(index) < 0) return -30;

    if (w.master_lists_saved)
        for (int k = 0; k < 2; ++k)
            if (!copy_list(w.lists[k], w.saved_lists[k])) return -1;
    restart_list(w.lists[4], -1);
    return 0;
}
