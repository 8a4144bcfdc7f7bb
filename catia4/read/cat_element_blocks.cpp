// The description-block readers: one per element type, each copying the
// stored words of the element's sub-records (and those of its continuation
// elements) into the data array in the layout its decoder expects, plus the
// synthetic element through which a composite-curve member is read. The
// words are copied as stored; the decoders convert them.
//
// Every copy is bounded twice: by the caller's array (lmat slots) and by the
// DATA block; a sub-record shorter than the words its type needs is a damaged
// element. The faceted-solid reader lives with the fsol decoders.
#include "catia4/read/cat_elements.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_record_layout.h"

namespace {

using cat_record::DA_SUBRECORD_COUNT;
using cat_record::DA_FIRST_HEAD;
using cat_record::HEAD_KIND;
using cat_record::HEAD_LENGTH;

constexpr int LINK_CONTINUATION = 11;
constexpr int LINK_SUPPORT_PLANE = 14;

// One sub-record a loop reader needs and where its data goes.
struct Desc_need {
    int kind;
    int slot;      // first slot written
    int first;     // first data double copied
    int count;     // data doubles copied; -1 all (16-bit length), -2 all (32-bit length)
    bool found;
    int status;    // a copy failure
    int record;    // DATA byte address of the record that held it
};

struct Desc_copy {
    double *xmat;
    int lmat;
    Desc_need *needs;
    int nneeds;
    int remaining;
};

// Copies `count` data doubles from byte address `from` into slots from
// `slot`, never past lmat. 0, or 1992 when the DATA block does not hold them.
int copy_doubles(int from, int count, double *xmat, int slot, int lmat)
{
    if (slot >= lmat || count <= 0) return 0;
    if (count > lmat - slot) count = lmat - slot;
    if (get_block_items(CAT_BLOCK_DATA, 1, from, 8 * count, xmat + slot) != 0) return CAT_IER_BROKEN;
    return 0;
}

// Data doubles a head announces; the 32-bit form for the full-length types.
long long head_data_doubles(const Cat_desc_head *head, bool full_length)
{
    return (full_length ? head->length32 : head->length) - 1;
}

int copy_need(const Cat_desc_head *head, Desc_need *need, double *xmat, int lmat)
{
    const long long have = head_data_doubles(head, need->count == -2);
    long long count = need->count < 0 ? have : need->count;
    // A sub-record shorter than the words its type places, or one whose
    // length runs past the DATA block, is damaged.
    if (have < need->first + count || count < 0) return CAT_IER_BROKEN;
    if (head->address + 8 * (have + 1) > get_block_size(CAT_BLOCK_DATA)) return CAT_IER_BROKEN;
    if (count > INT_MAX / 8) count = INT_MAX / 8;
    return copy_doubles(desc_data_address(head->address, need->first), static_cast<int>(count), xmat, need->slot,
                        lmat);
}

// The visitor of the loop readers: copies the first sub-record of each
// needed kind as it is met.
int visit_needs(const Cat_desc_head *head, void *context)
{
    auto *c = static_cast<Desc_copy *>(context);
    for (int k = 0; k < c->nneeds; ++k) {
        Desc_need *need = &c->needs[k];
        if (need->found || need->kind != head->kind) continue;
        need->found = true;
        need->status = copy_need(head, need, c->xmat, c->lmat);
        need->record = head->record;
        if (need->status != 0) return 1;
        --c->remaining;
        break;
    }
    return c->remaining == 0 ? 1 : 0;
}

// The search of the loop readers: the needs copied from the element and its
// continuations. 0, or the walk's status (1992 when something is missing).
int read_needs(int w, int flags, double *xmat, int lmat, Desc_need *needs, int nneeds)
{
    Desc_copy copy{xmat, lmat, needs, nneeds, nneeds};
    const int status = walk_element_subrecords(w, flags, visit_needs, &copy);
    for (int k = 0; k < nneeds; ++k)
        if (needs[k].found && needs[k].status != 0) return needs[k].status;
    if (status == CAT_WALK_CHAIN_END) return CAT_IER_BROKEN;
    return status;
}

void read_one_need(int w, int flags, int kind, int first, int count, double *xmat, int lmat, int *ier)
{
    Desc_need need{kind, 0, first, count, false, 0, -1};
    *ier = read_needs(w, flags, xmat, lmat, &need, 1);
}

// The DATA record's back pointer as the INDEX word index of its element.
int record_owner(int record)
{
    int word = 0;
    if (read_block_word(CAT_BLOCK_DATA, record, &word) != 0) return -1;
    return pointer_word_index(static_cast<unsigned>(word) & 0x00FFFFFFu);
}

// The first sub-record of a kind through find_elem_subrecord, its data read
// into the slots from `slot` (at most `max_bytes` of it, and never past lmat).
// 0, -2 missing, -3 unreadable.
int read_drafting_subrecord(int b, int kind, double *xmat, int slot, int lmat, int max_bytes, int *length)
{
    int address = 0, size = 0;
    if (find_elem_subrecord(b, kind, 1, &address, &size) != 0) return -2;
    *length = size;
    long long bytes = size;
    if (max_bytes >= 0 && bytes > max_bytes) bytes = max_bytes;
    const long long room = 8LL * (lmat - slot);
    if (bytes > room) bytes = room;
    if (bytes <= 0) return 0;
    if (read_data_bytes(address, static_cast<int>(bytes), reinterpret_cast<unsigned char *>(xmat + slot)) != 0)
        return -3;
    return 0;
}

// A malloc'ed copy of sub-record `kind` with at least `need` bytes; null with
// the lookup's status (1992 for one that is too short).
unsigned char *get_sized_subrecord(int b, int kind, long long need, int *length, int *status)
{
    unsigned char *data = get_elem_subrecord(b, kind, 1, length, status);
    if (data && *length < need) {
        std::free(data);
        *status = CAT_IER_BROKEN;
        return nullptr;
    }
    return data;
}

// Writes words (values) into a cached block at a word index in the block's
// big-endian form (put_block_items stores the host's byte order). Word by
// word, so that a record straddling the block's end grows the block when
// its first word past the end is written.
int put_stored_words(int kind, int index, const int *words, int count)
{
    for (int k = 0; k < count; ++k) {
        const int word = swap_int4(words[k]);
        const int status = put_block_items(kind, 4, index + k, 1, &word);
        if (status != 0) return status;
    }
    return 0;
}

}  // namespace

// ---- the sub-record walk ------------------------------------------------------------------

int walk_element_subrecords(int w, int flags, Cat_desc_visitor visit, void *context)
{
    if (w < 0 || w > INT_MAX / 4) return CAT_IER_BROKEN;
    int record = 4 * w;
    for (int links = 1; links < cat_model_state.max_index_records; ++links) {
        int count = 0;
        if (read_block_half(CAT_BLOCK_DATA, record + DA_SUBRECORD_COUNT, &count) != 0 || count < 0)
            return CAT_IER_BROKEN;
        if (count == 0 && !(flags & CAT_WALK_EMPTY_CONTINUES)) return CAT_IER_BROKEN;
        long long head = static_cast<long long>(record) + DA_FIRST_HEAD;
        for (int s = 0; s < count; ++s) {
            Cat_desc_head h{};
            int kind = 0, length = 0;
            if (head > INT_MAX - 8 || read_block_half(CAT_BLOCK_DATA, static_cast<int>(head) + HEAD_KIND, &kind) != 0 ||
                read_block_word(CAT_BLOCK_DATA, static_cast<int>(head) + HEAD_LENGTH, &length) != 0)
                return CAT_IER_BROKEN;
            h.address = static_cast<int>(head);
            h.kind = kind & 0xFFFF;
            h.length = length & 0xFFFF;
            h.length32 = length;
            h.record = record;
            if (visit(&h, context)) return 0;
            // A head must cover itself, or the walk would stand still.
            if (h.length < 1) return CAT_IER_BROKEN;
            head += 8LL * h.length;
        }
        // The continuation: INDEX link 11 of the record's element, when it
        // leads to an element of negative type.
        const int owner = record_owner(record);
        const int next = owner < 0 ? -1 : get_index_ptr(owner, LINK_CONTINUATION);
        if (next < 0) return CAT_WALK_CHAIN_END;
        const int type = get_elem_type(next);
        if (type == CAT_TYPE_NONE || type >= 0) return CAT_WALK_CHAIN_END;
        if ((flags & CAT_WALK_FSOL_CHAIN) && type == -99) return CAT_WALK_CHAIN_END;
        const int data = get_index_ptr(next, 5);
        if (data < 0 || data > INT_MAX / 4) return CAT_IER_NOT_FOUND;
        record = 4 * data;
    }
    return CAT_IER_BOUND;
}

// ---- single sub-record readers --------------------------------------------------------------

void read_desc_point(int w, double *xmat, int lmat, int *ier)
{
    read_one_need(w, 0, 2, 0, 3, xmat, lmat, ier);
}

void read_desc_plane(int w, double *xmat, int lmat, int *ier)
{
    read_one_need(w, 0, 2, 0, 9, xmat, lmat, ier);
}

void read_desc_surface(int w, double *xmat, int lmat, int *ier)
{
    read_one_need(w, 0, 2, 0, -2, xmat, lmat, ier);
}

// Faces and volumes alike.
void read_desc_face(int w, double *xmat, int lmat, int *ier)
{
    read_one_need(w, 0, 2, 0, -1, xmat, lmat, ier);
}

void read_desc_axis(int w, double *xmat, int lmat, int *ier)
{
    read_one_need(w, 0, 2, 0, 12, xmat, lmat, ier);
}

void read_desc_neg2(int w, double *xmat, int lmat, int *ier)
{
    read_one_need(w, 0, 59, 0, -1, xmat, lmat, ier);
}

// ---- two sub-record readers: parameters (3) and geometry (2) ---------------------------------

void read_desc_line(int w, double *xmat, int lmat, int *ier)
{
    Desc_need needs[2] = {{3, 0, 0, 2, false, 0, -1}, {2, 2, 0, 6, false, 0, -1}};
    *ier = read_needs(w, CAT_WALK_EMPTY_CONTINUES, xmat, lmat, needs, 2);
}

void read_desc_curve(int w, double *xmat, int lmat, int *ier)
{
    Desc_need needs[2] = {{3, 0, 0, 3, false, 0, -1}, {2, 3, 0, -1, false, 0, -1}};
    *ier = read_needs(w, CAT_WALK_EMPTY_CONTINUES, xmat, lmat, needs, 2);
}

void read_desc_edge(int w, double *xmat, int lmat, int *ier)
{
    Desc_need needs[2] = {{3, 0, 0, 3, false, 0, -1}, {2, 3, 0, -1, false, 0, -1}};
    *ier = read_needs(w, 0, xmat, lmat, needs, 2);
}

// The conic's own seven doubles go to slots 9-15; its support plane, the
// element that INDEX link 14 of the record holding them names, fills 0-8.
void read_desc_conic(int w, double *xmat, int lmat, int *ier)
{
    Desc_need need{2, 9, 0, 7, false, 0, -1};
    *ier = read_needs(w, CAT_WALK_EMPTY_CONTINUES, xmat, lmat, &need, 1);
    if (*ier != 0) return;
    const int owner = record_owner(need.record);
    const int plane = owner < 0 ? -1 : get_index_ptr(owner, LINK_SUPPORT_PLANE);
    if (plane < 0) {
        *ier = CAT_IER_BROKEN;
        return;
    }
    const int data = get_index_ptr(plane, 5);
    if (data < 0) {
        *ier = CAT_IER_NOT_FOUND;
        return;
    }
    read_desc_plane(data, xmat, lmat < 9 ? lmat : 9, ier);
}

// ---- readers through the sub-record lookup ----------------------------------------------------

void read_desc_constraint(int w, double *xmat, int lmat, int *ier)
{
    *ier = 0;
    int length = 0;
    const int status = read_drafting_subrecord(4 * w, 2, xmat, 0, lmat, -1, &length);
    if (status == -2) *ier = CAT_IER_NO_MEMORY;
    if (status == -3) *ier = CAT_IER_NOT_FOUND;
}

// Word 0 the member count n as a native int; slots 1-13 from sub-record 2;
// slots 14 on the n member pairs of sub-record 41.
void read_desc_str(int w, double *xmat, int lmat, int *ier)
{
    const int b = 4 * w;
    int length2 = 0, length41 = 0;
    unsigned char *geometry = get_sized_subrecord(b, 2, 21 * 8, &length2, ier);
    if (!geometry) return;
    unsigned char *members = get_sized_subrecord(b, 41, 34, &length41, ier);
    if (!members) {
        std::free(geometry);
        return;
    }
    const int n = static_cast<int16_t>(static_cast<uint16_t>((members[32] << 8) | members[33]));
    const long long member_bytes = 8LL * (5 + 2LL * n);
    if (n < 0 || length41 < member_bytes || lmat < 14 + 2LL * n) {
        std::free(geometry);
        std::free(members);
        *ier = CAT_IER_BROKEN;
        return;
    }
    auto *bytes = reinterpret_cast<unsigned char *>(xmat);
    std::memcpy(bytes, &n, sizeof n);
    std::memcpy(bytes + 8, geometry + 8 * 6, 8 * 9);
    std::memcpy(bytes + 8 * 10, geometry + 8 * 17, 8 * 4);
    if (n > 0) std::memcpy(bytes + 8 * 14, members + 8 * 5, 16 * static_cast<size_t>(n));
    std::free(geometry);
    std::free(members);
    *ier = 0;
}

// Slot 0 tells which of the two records was found (1: 11886, 2: 11915).
void read_desc_gpr(int w, double *xmat, int lmat, int *ier)
{
    const int b = 4 * w;
    int length = 0;
    int form = 1;
    unsigned char *data = get_sized_subrecord(b, 11886, 14 * 8, &length, ier);
    if (!data) {
        form = 2;
        data = get_sized_subrecord(b, 11915, 15 * 8, &length, ier);
    }
    if (!data) return;
    if (lmat < 14) {
        std::free(data);
        *ier = CAT_IER_ARRAY_TOO_SMALL;
        return;
    }
    auto *bytes = reinterpret_cast<unsigned char *>(xmat);
    const unsigned char head[8] = {0, 0, 0, static_cast<unsigned char>(form), 0, 0, 0, 0};
    std::memcpy(bytes, head, 8);
    std::memcpy(bytes + 8, data + 8 * 2, 8 * 12);
    if (form == 2)
        std::memcpy(bytes + 8 * 13, data + 8 * 14, 8);
    else
        std::memset(bytes + 8 * 13, 0, 8);
    std::free(data);
    *ier = 0;
}

// ---- drafting readers ------------------------------------------------------------------------

int read_desc_draw(int b, double *xmat, int lmat)
{
    int length = 0;
    return read_drafting_subrecord(b, 2, xmat, 0, lmat, -1, &length);
}

// Slots 0-3 = data doubles 1-4, slot 4 = double 6, slot 5 = double 5.
int read_desc_dparabola(int b, double *xmat, int lmat)
{
    double stored[7] = {};
    int length = 0;
    const int status = read_drafting_subrecord(b, 2, stored, 0, 7, 7 * 8, &length);
    if (status != 0) return status;
    const int order[6] = {1, 2, 3, 4, 6, 5};
    for (int k = 0; k < 6 && k < lmat; ++k) std::memcpy(xmat + k, stored + order[k], 8);
    return 0;
}

int read_desc_dcurve(int b, double *xmat, int lmat)
{
    int length = 0;
    const int status = read_drafting_subrecord(b, 3, xmat, 0, lmat < 3 ? lmat : 3, 24, &length);
    if (status != 0) return status;
    return read_drafting_subrecord(b, 2, xmat, 3, lmat, -1, &length);
}

int read_desc_type94(int b, double *xmat, int lmat)
{
    int length = 0;
    return read_drafting_subrecord(b, 49, xmat, 0, lmat, -1, &length);
}

// Sub-record 2, then sub-record 194 right after it (a zero word when the
// element has none: the array starts zeroed).
int read_desc_darrow(int b, double *xmat, int lmat)
{
    int length = 0;
    const int status = read_drafting_subrecord(b, 2, xmat, 0, lmat, -1, &length);
    if (status != 0) return status;
    int more = 0;
    const int slot = length / 8;
    const int extra = slot < lmat ? read_drafting_subrecord(b, 194, xmat, slot, lmat, -1, &more) : 0;
    return extra == -3 ? -5 : 0;
}

int read_desc_dshape(int b, double *xmat, int lmat)
{
    int length = 0;
    return read_drafting_subrecord(b, 2, xmat, 0, lmat, -1, &length);
}

// ---- the synthetic composite-curve member element ------------------------------------------------

int make_ccv_member_elem(int member, int *ier)
{
    *ier = 0;
    int data_end = 0, index_end = 0, limit = 0;
    get_model_data_end(&data_end);
    get_index_end(&index_end);
    get_max_index_records(&limit);
    const int d = data_end;
    const int i = index_end;
    if (d < 1 || i < 1 || d > INT_MAX / 2 - 4 || i > INT_MAX / 2 - 6) {
        *ier = CAT_IER_BROKEN;
        return 0;
    }
    const int data_record[8] = {i, 4, 0x00010001, 0, 0x00010001, 2, 0x20202020, 0x20202020};
    *ier = put_stored_words(CAT_BLOCK_DATA, 2 * d - 2, data_record, 8);
    if (*ier != 0) return 0;
    const int type = get_elem_type(member);
    if (type != -8 && type != -9 && type != -10) {
        *ier = CAT_IER_EMPTY;
        return 0;
    }
    if (type == -9) {
        const int member_data = get_index_data_addr(4 * member);
        int length = 0, status = 0;
        unsigned char *range = member_data > 0 ? get_elem_subrecord(member_data, 3, 1, &length, &status) : nullptr;
        const bool empty = !range || length < 4 || (range[0] == 0 && range[1] == 0 && range[2] == 0 && range[3] == 0);
        std::free(range);
        if (empty) {
            *ier = CAT_IER_NO_MEMORY;
            return 0;
        }
    }
    const int member_pointer = member / 2 + 1;
    const int word3 = get_index_word(member, 3);
    const int index_record[12] = {
        (6 << 16) | 191,
        type == -10 ? 0x02000000 : 0x030D0000,
        0,
        static_cast<int>((static_cast<unsigned>(word3) & 0xFFFF0000u) | 512u),
        (256 << 16) | 4,
        d,
        0,
        0,
        2 << 16,
        i,
        static_cast<int>(0x7A000000u | (static_cast<unsigned>(member_pointer) & 0x00FFFFFFu)),
        static_cast<int>(0x7A000000u | (static_cast<unsigned>(member_pointer) & 0x00FFFFFFu)),
    };
    *ier = put_stored_words(CAT_BLOCK_INDEX, 2 * i - 2, index_record, 12);
    if (*ier != 0) return 0;
    const int new_data_end = d + 4, new_index_end = i + 6, new_limit = limit + 1;
    set_model_data_end(&new_data_end);
    set_index_end(&new_index_end);
    set_max_index_records(&new_limit);
    return d;
}
