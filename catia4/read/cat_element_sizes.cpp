// The data-array sizes of the element types whose description block depends
// on their stored sub-records: the routines `cirsiz` calls before a caller
// allocates the array. Each answers exactly the number of slots that the
// type's description-block reader fills, so that array and reader agree.
//
// A size is what a caller allocates, so no size is taken from a length field
// that the DATA block does not back: a sub-record that runs past the block is
// a damaged element and sizes to 0 (or -1 where the routine answers -1 for a
// missing sub-record).
#include "catia4/read/cat_elements.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "catia4/read/cat_model.h"

namespace {

struct Size_search {
    int kind;
    bool full_length;  // the 32-bit length field instead of its low 16 bits
    bool last;         // the last sub-record of the kind instead of the first
    long long length;  // -1 until found
};

// The sub-record lies inside the DATA block with the length used.
bool head_in_block(const Cat_desc_head *head, long long length)
{
    return length >= 1 && head->address + 8 * length <= get_block_size(CAT_BLOCK_DATA);
}

int visit_size(const Cat_desc_head *head, void *context)
{
    auto *search = static_cast<Size_search *>(context);
    if (head->kind != search->kind) return 0;
    const long long length = search->full_length ? head->length32 : head->length;
    search->length = head_in_block(head, length) ? length : 0;
    return search->last ? 0 : 1;
}

// Length in double words of the first (or last) sub-record of a kind over
// the element and its continuations; 0 when it is missing or the chain is
// damaged.
long long chained_length(int w, int kind, int flags, bool full_length, bool last)
{
    Size_search search{kind, full_length, last, -1};
    const int status = walk_element_subrecords(w, flags, visit_size, &search);
    if (last ? status != CAT_WALK_CHAIN_END : status != 0) return 0;
    return search.length < 0 ? 0 : search.length;
}

int size_from(long long value)
{
    if (value <= 0) return 0;
    return value > INT_MAX ? 0 : static_cast<int>(value);
}

// Data bytes of the first sub-record of a kind found by the lookup (the
// element and one continuation); -1 when it is missing.
long long subrecord_bytes(int b, int kind)
{
    int address = 0, length = 0;
    if (find_elem_subrecord(b, kind, 1, &address, &length) != 0) return -1;
    return length;
}

}  // namespace

int cirsiz_curve(int w)
{
    const long long l = chained_length(w, 2, CAT_WALK_EMPTY_CONTINUES, false, false);
    return l > 0 ? size_from(l + 2) : 0;
}

int cirsiz_surface(int w)
{
    return size_from(chained_length(w, 2, 0, true, false) - 1);
}

// One routine for faces and volumes.
int cirsiz_face(int w)
{
    return size_from(chained_length(w, 2, 0, false, false) - 1);
}

int cirsiz_volume(int w)
{
    return cirsiz_face(w);
}

int cirsiz_type_neg2(int w)
{
    return size_from(chained_length(w, 59, 0, false, false) - 1);
}

int cirsiz_fsol(int w)
{
    return size_from(chained_length(w, 2, CAT_WALK_FSOL_CHAIN, true, true) - 1);
}

int cirsiz_edge(int w)
{
    const long long bytes = w < 0 || w > INT_MAX / 4 ? -1 : subrecord_bytes(4 * w, 2);
    return bytes < 0 ? 0 : size_from(bytes / 8 + 3);
}

int cirsiz_constraint(int w)
{
    const long long bytes = w < 0 || w > INT_MAX / 4 ? -1 : subrecord_bytes(4 * w, 2);
    return bytes < 0 ? 0 : size_from(bytes / 8);
}

int cirsiz_dcurve(int b)
{
    const long long bytes = subrecord_bytes(b, 2);
    return bytes < 0 ? -1 : size_from(bytes / 8 + 3);
}

int cirsiz_type94(int b)
{
    const long long bytes = subrecord_bytes(b, 49);
    return bytes < 0 ? -1 : size_from(bytes / 8);
}

int cirsiz_darrow(int b)
{
    const long long bytes = subrecord_bytes(b, 2);
    if (bytes < 0) return -1;
    const long long arrow = subrecord_bytes(b, 194);
    return arrow < 0 ? size_from(bytes / 8 + 1) : size_from((bytes + arrow) / 8);
}

int cirsiz_dshape(int b)
{
    const long long bytes = subrecord_bytes(b, 2);
    return bytes < 0 ? -1 : size_from(bytes / 8 + 1);
}

// 2n + 14 for the n members that sub-record 41 counts in its bytes 32-33.
int cirsiz_str(int w)
{
    if (w < 0 || w > INT_MAX / 4) return 0;
    int length = 0, status = 0;
    unsigned char *data = get_elem_subrecord(4 * w, 41, 1, &length, &status);
    if (!data) return 0;
    const int n = length >= 34 ? static_cast<int16_t>(static_cast<uint16_t>((data[32] << 8) | data[33])) : -1;
    std::free(data);
    // A negative count would size the array below the 14 slots always read.
    return n < 0 ? 0 : 2 * n + 14;
}

int cirsiz_type165(int w)
{
    (void)w;
    return 14;
}

// 4 slots per segment header and one for the counts, then each segment's
// own geometry block.
int cirsiz_pipe(int w)
{
    const int model = 1;
    const int pipe = w / 2 + 1;
    int nseg = 0, ier = 0;
    count_pipe_segments(&model, &pipe, &nseg, &ier);
    if (ier != 0 || nseg < 0 || nseg > (INT_MAX - 1) / 4) return 0;
    long long size = 4LL * nseg + 1;
    const int i = get_elem_index_word(pipe);
    if (i >= 0 && get_elem_type(i) == 164) {
        int own = 0;
        pipe_seg_desc_size(pipe, pipe, &own, &ier);
        if (ier == 0 && own > 0) size += own;
        return size_from(size);
    }
    int previous = 0;
    for (int k = 0; k < nseg; ++k) {
        int segment = 0, bend = 0, subtype = 0, end = 0, seg_size = 0;
        next_pipe_segment(&model, &pipe, &previous, &segment, &bend, &subtype, &end, &ier);
        if (ier != 0 || end) return 0;
        pipe_seg_desc_size(pipe, segment, &seg_size, &ier);
        if (ier != 0 || seg_size < 0) return 0;
        size += seg_size;
        if (size > INT_MAX) return 0;
        previous = segment;
    }
    return size_from(size);
}
