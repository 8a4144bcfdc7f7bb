// The INDEX and DATA records of the elements of the current model, read out
// of the cached Index and Data blocks: record fields, links, rings,
// continuation elements and sub-records. Every field read is bounded by the
// block holding it and every pointer is checked before it is followed; a
// negative answer means "no such element", never an access outside a block.
// What the fields mean to an element decoder is the decoders' business.
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_read_state.h"
#include "catia4/read/cat_record_layout.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

// ---- addresses and pointers ----------------------------------------------------------

namespace {

using cat_record::POINTER_MASK;
using cat_record::IX_LENGTH;
using cat_record::IX_TYPE;
using cat_record::IX_SUBTYPE;
using cat_record::IX_NUMBER;
using cat_record::IX_DATA;
using cat_record::IX_WORD6;
using cat_record::IX_RING;
using cat_record::IX_LINK_COUNT;
using cat_record::DA_SUBRECORD_COUNT;
using cat_record::DA_FIRST_HEAD;
using cat_record::HEAD_KIND;
using cat_record::HEAD_LENGTH;
using cat_record::HEAD_SIZE;

// Turns pointers of the INDEX and DATA records into byte addresses or word indexes and reads the
// fields found there. An element number gives a DATA address, the first word of that record points
// to its INDEX record, and the INDEX record leads back to the data and on to its links. Two
// searches build on this: one looks in an element and at most one continuation, the other follows
// a chain of continuations up to a bound. Sub-record copies come from the Data block unless a type
// 98 element is preloaded in the shared state.
Cat_preloaded_elem &preloaded_elem = cat_read_state.model.preloaded_elem;

bool full_data_pointers()
{
    return cat_read_state.env.full_dra.set;
}

// Address of a field of a record, -1 when it lies outside any block.
int field_address(int base, int offset)
{
    if (base < 0 || base > INT_MAX - offset) return -1;
    return base + offset;
}

int index_field_word(int b, int offset, int *value)
{
    const int a = field_address(b, offset);
    return a < 0 ? -2 : read_block_word(CAT_BLOCK_INDEX, a, value);
}

int index_field_half(int b, int offset, int *value)
{
    const int a = field_address(b, offset);
    return a < 0 ? -2 : read_block_half(CAT_BLOCK_INDEX, a, value);
}

int index_field_byte(int b, int offset, int *value)
{
    const int a = field_address(b, offset);
    return a < 0 ? -2 : read_block_byte(CAT_BLOCK_INDEX, a, value);
}

int data_field_word(int a, int offset, int *value)
{
    const int f = field_address(a, offset);
    return f < 0 ? -2 : read_block_word(CAT_BLOCK_DATA, f, value);
}

int data_field_half(int a, int offset, int *value)
{
    const int f = field_address(a, offset);
    return f < 0 ? -2 : read_block_half(CAT_BLOCK_DATA, f, value);
}

// The word-index form of the record at a word index, as a byte address.
int word_to_address(int i)
{
    return (i < 0 || i > INT_MAX / 4) ? -1 : 4 * i;
}

// Word k of the record at word index i (raw value); false when unreadable.
bool index_word(int i, int k, int *value)
{
    const long long w = static_cast<long long>(i) + k;
    // The sum is taken in 64 bits and limited to INT_MAX / 4, so that the byte address 4 * w still
    // fits an int.
    if (i < 0 || k < 0 || w > INT_MAX / 4) return false;
    return read_block_word(CAT_BLOCK_INDEX, static_cast<int>(4 * w), value) == 0;
}

// Without the full-pointer setting a flag byte stays part of the number and the later range tests
// see it; with the setting it is masked off first.
unsigned data_pointer_of(int word)
{
    const unsigned raw = static_cast<unsigned>(word);
    return full_data_pointers() ? (raw & POINTER_MASK) : raw;
}

}  // namespace

// Pointers count double words from 1, so pointer 3 gives byte address 16. A zero pointer comes out
// as -8, which keeps it apart from the -2 of a pointer out of range; a test for less than zero
// catches both.
int pointer_address(long long p)
{
    const long long address = 8 * (p - 1);
    if (address < -8 || address > INT_MAX) return -2;
    return static_cast<int>(address);
}

// The same pointer as an index of 4-byte words: pointer 3 gives word 4, which is byte 16. A zero
// pointer gives -1 here, not a value of its own as in pointer_address.
int pointer_word_index(long long p)
{
    if (p < 1) return -1;
    const long long w = 2 * (p - 1);
    return w > INT_MAX / 4 ? -1 : static_cast<int>(w);
}

// An element number is itself a DATA pointer: element 17 starts at byte 128.
int get_elem_data_addr(int e)
{
    if (e < 1 || e > INT_MAX / 8) return -1;
    return 8 * (e - 1);
}

int index_addr_to_word(int index_address)
{
    return (index_address < 0 || index_address % 4 != 0) ? -1 : index_address / 4;
}

int get_elem_index_word(int e)
{
    const int a = get_elem_data_addr(e);
    if (a < 0) return -1;
    return index_addr_to_word(get_elem_index_addr(a));
}

Cat_elem_lookup cat_elem_lookup(int element)
{
    return Cat_elem_lookup{element, get_elem_index_word(element), CAT_TYPE_NONE, false};
}

// ---- byte-address accessors ----------------------------------------------------------

int get_elem_index_addr(int data_address)
{
    int word = 0;
    if (read_block_word(CAT_BLOCK_DATA, data_address, &word) != 0) return -2;
    return pointer_address(static_cast<unsigned>(word) & POINTER_MASK);
}

int get_index_data_addr(int index_address)
{
    int word = 0;
    if (index_field_word(index_address, IX_DATA, &word) != 0) return -2;
    const unsigned p = data_pointer_of(word);
    // A record without data answers 0, which is also the byte address of pointer 1, so a caller
    // that needs real data has to ask for a result above 0, as get_continuation_data_addr does.
    if (p == 0) return 0;
    return pointer_address(p);
}

int get_index_type_info(int index_address, int *type, int *subtype, int *number)
{
    // The reads stop at the first failure, so on a nonzero status the later outputs may not have
    // been set.
    int status = index_field_byte(index_address, IX_TYPE, type);
    if (status == 0) status = index_field_byte(index_address, IX_SUBTYPE, subtype);
    if (status == 0) status = index_field_half(index_address, IX_NUMBER, number);
    return status;
}

int get_next_index_in_ring(int index_address)
{
    int word = 0;
    if (index_field_word(index_address, IX_RING, &word) != 0) return -2;
    return pointer_address(static_cast<unsigned>(word) & POINTER_MASK);
}

int get_index_link_count(int index_address)
{
    int count = 0;
    if (index_field_half(index_address, IX_LINK_COUNT, &count) != 0) return -2;
    return count;
}

int get_index_link_addr(int index_address, int link)
{
    const int count = get_index_link_count(index_address);
    if (count == -2) return -2;
    // Links are numbered from 1 to the record's link count. A number outside that range gives -1,
    // an empty link 0, and a failed read or an oversized pointer -2.
    if (link < 1 || link > count) return -1;
    int word = 0;
    if (index_field_word(index_address, cat_record::IX_FIRST_LINK - 4 + 4 * link, &word) != 0) return -2;
    const unsigned p = static_cast<unsigned>(word) & POINTER_MASK;
    if (p == 0) return 0;
    return pointer_address(p);
}

int get_index_link_kind(int index_address, int link, int *kind)
{
    int length = 0;
    if (index_field_half(index_address, IX_LENGTH, &length) != 0) {
        *kind = -1;
        return -999;
    }
    // Link n is word 9 + n of the record, and the limit here is the record length in double words,
    // not the link count. A length of 8 gives 16 words and so links 1 to 6. Past the end *kind is
    // left as it was.
    if (link < 1 || 9 + link >= 2 * length) return -1;
    int word = 0;
    if (index_field_word(index_address, cat_record::IX_FIRST_LINK - 4 + 4 * link, &word) != 0) {
        *kind = -1;
        return -999;
    }
    // The top byte of a link word is its kind, read as signed, so 0xFF there means kind -1.
    const unsigned p = static_cast<unsigned>(word) & POINTER_MASK;
    *kind = static_cast<signed char>(static_cast<unsigned>(word) >> 24);
    if (p == 0) return -1;
    return pointer_address(p);
}

int find_index_link_of_kind(int index_address, int kind, int count)
{
    if (count < 1) return -1;
    int found = 0;
    // The record length (at most 32767 double words) ends the scan.
    for (int link = 1;; ++link) {
        int link_kind = 0;
        const int target = get_index_link_kind(index_address, link, &link_kind);
        // An empty link also answers negative and ends the scan, so a match behind it is not
        // reached. find_index_link_word differs in this: it steps over zero words.
        if (target < 0) return target;
        if (link_kind == kind && ++found == count) return target;
    }
}

int get_elem_type_at(int index_address)
{
    const int i = index_addr_to_word(index_address);
    return i < 0 ? CAT_TYPE_NONE : get_elem_type(i);
}

int get_elem_subtype_at(int index_address)
{
    int subtype = 0;
    if (index_address < 0 || index_field_byte(index_address, IX_SUBTYPE, &subtype) != 0) return -9999;
    return subtype;
}

int get_index_owner_num(int index_address)
{
    int number = 0;
    if (index_field_half(index_address, IX_NUMBER, &number) != 0) return -1;
    return number;
}

int get_index_word6_addr(int index_address)
{
    int word = 0;
    if (index_field_word(index_address, IX_WORD6, &word) != 0) return -2;
    return pointer_address(static_cast<unsigned>(word) & POINTER_MASK);
}

// ---- word-index accessors --------------------------------------------------------------

int get_index_word(int i, int k)
{
    int value = 0;
    // An unreadable word gives 0, the same as a stored zero; where the difference matters,
    // index_word is called directly.
    return index_word(i, k, &value) ? value : 0;
}

int get_index_record_length(int i)
{
    int length = 0;
    const int a = word_to_address(i);
    // The first half word of an INDEX record is its length in double words, hence the limit of 2 *
    // length on word numbers elsewhere.
    if (a < 0 || read_block_half(CAT_BLOCK_INDEX, a, &length) != 0) return -1;
    return length;
}

int get_index_elem_number_at(int i)
{
    // Word 5 holds the DATA pointer, and since element e starts at double word e, that pointer is
    // the element number. It is returned raw, with no flag byte masked.
    return get_index_word(i, 5);
}

int get_index_ptr(int i, int k)
{
    const int length = get_index_record_length(i);
    if (length < 0 || k < 0 || k >= 2 * length) return -1;
    int word = 0;
    if (!index_word(i, k, &word)) return -1;
    long long p;
    // Word 5 follows the full-pointer setting, while the other words have their flag byte masked
    // in both settings.
    if (k == 5) {
        unsigned pointer = data_pointer_of(word);
        // An element without data of its own borrows its partner's pointer, which arrives raw and
        // so needs the same masking.
        if (pointer == 0) pointer = data_pointer_of(get_linked_data_ptr(i));
        p = static_cast<int>(pointer);  // a set top bit makes it negative
    } else {
        p = static_cast<unsigned>(word) & POINTER_MASK;
    }
    if (p <= 0 || p > cat_model_state.data_end) return -1;
    return pointer_word_index(p);
}

int get_elem_subtype(int i)
{
    int word = 0;
    if (!index_word(i, 1, &word)) return -9999;
    // The subtype is the second byte of word 1: a word of 0x03120007 gives 0x12, which is 18.
    return static_cast<int>((static_cast<unsigned>(word) >> 16) & 0xFF);
}

int find_index_link_word(int i, int kind, int count)
{
    const int length = get_index_record_length(i);
    if (length < 0 || count < 1) return -1;
    int found = 0;
    for (int k = 10; k < 2 * length; ++k) {
        int word = 0;
        if (!index_word(i, k, &word)) return -1;
        if (word == 0) continue;
        if (static_cast<signed char>(static_cast<unsigned>(word) >> 24) != kind) continue;
        // With count 2 the first link of this kind is passed over. A match whose pointer is zero
        // or beyond the INDEX records still ends the search, with -1.
        if (++found < count) continue;
        const long long p = static_cast<unsigned>(word) & POINTER_MASK;
        if (p <= 0 || p > cat_model_state.index_end) return -1;
        return pointer_word_index(p);
    }
    return -1;
}

// The DATA pointer of an element whose own one is zero, taken from its
// link-2 partner. The records are only read: a pointer answer is all the
// callers need, and the model blocks stay as the file has them.
int get_linked_data_ptr(int i)
{
    const int a = get_elem_type(i);
    // Word 11 is read below, so the record needs at least 6 double words, which are words 0 to 11.
    if (get_index_record_length(i) <= 5) return 0;
    if (a <= 200 && a != -99) return 0;
    int link = 0;
    if (!index_word(i, 11, &link)) return 0;
    const int target = pointer_word_index(static_cast<unsigned>(link) & POINTER_MASK);
    if (target < 0) return 0;
    const int b = get_elem_type(target);
    // The two must be of opposite sorts: a type above 200 needs a partner with a negative type,
    // and type -99 needs one above 200.
    const bool partner = a > 200 ? b < 0 : b > 200;
    if (!partner || b == CAT_TYPE_NONE) return 0;
    int word = 0;
    return index_word(target, 5, &word) ? word : 0;
}

// ---- sub-records ---------------------------------------------------------------------------

int get_continuation_data_addr(int data_address)
{
    // The way leads from the DATA record to its INDEX record, from there to the second link of
    // kind 122, and on to that record's data. An answer of -3 means the INDEX record was not
    // reached, -9 that there is no continuation to use.
    const int b = get_elem_index_addr(data_address);
    if (b <= 0) return -3;
    const int c = find_index_link_of_kind(b, 122, 2);
    if (c < 0) return -9;
    const int tb = get_elem_type_at(b);
    const int tc = get_elem_type_at(c);
    // The continuation's type must pair with the type of the element it extends; an element of
    // type 3, for example, takes one of type -9.
    const bool accepted = (tb == 2 && tc == -10) || (tb == 3 && tc == -9) || (tb == 103 && tc == -8) ||
                          (tb == 117 && tc == -2) || (tb == 317 && tc == -2);
    if (!accepted) return -9;
    // A continuation without data is none: byte address 0 would send the
    // sub-record search through the Data block's first bytes as an element.
    const int d = get_index_data_addr(c);
    return d > 0 ? d : -9;
}

// Steps from head to head until the n-th one of the wanted type. The answer is 0 with the place of
// the payload, -2 for an unreadable or damaged record, -3 or -4 for bad arguments, -5 when no
// sub-record has the type, and -6 when some do but fewer than n.
int find_elem_subrecord(int data_address, int type, int n, int *address, int *length)
{
    if (data_address < 0) return -3;
    if (n < 1) return -4;
    const long long block_size = get_block_size(CAT_BLOCK_DATA);
    // The tally carries over into the continuation, so n counts through both records.
    int found = 0;
    int record = data_address;
    // The element itself, then at most one continuation element.
    for (int pass = 0; pass < 2; ++pass) {
        int count = 0;
        if (data_field_half(record, DA_SUBRECORD_COUNT, &count) != 0) return -2;
        // A count above 32767 that arrives sign-extended is restored by the mask: -1 becomes
        // 65535.
        count &= 0xFFFF;
        long long head = static_cast<long long>(record) + DA_FIRST_HEAD;
        for (int s = 0; s < count; ++s) {
            if (head > INT_MAX) return -2;
            int head_type = 0, head_length = 0;
            if (data_field_half(static_cast<int>(head), HEAD_KIND, &head_type) != 0 ||
                data_field_word(static_cast<int>(head), HEAD_LENGTH, &head_length) != 0)
                return -2;
            // A head must cover itself; a shorter length would stall the walk.
            if (head_length < 1) return -2;
            // Lengths are in double words and include the head: a head at 1000 with length 5 ends
            // at 1040, where the next head begins.
            const long long end = head + 8LL * head_length;
            if (head_type == type && ++found == n) {
                if (end > block_size) return -2;
                *address = static_cast<int>(head + HEAD_SIZE);
                *length = static_cast<int>(8LL * head_length - HEAD_SIZE);
                return 0;
            }
            head = end;
        }
        if (pass == 1) break;
        const int continuation = get_continuation_data_addr(data_address);
        // A missing or refused continuation is no error of its own; the search ends with -5 or -6
        // from the first record's tally.
        if (continuation < 0) break;
        record = continuation;
    }
    return found == 0 ? -5 : -6;
}

void clear_preloaded_elem(void)
{
    preloaded_elem = Cat_preloaded_elem{0, 0, 0, nullptr};
}

void set_preloaded_elem(int type, int ident, int length, const unsigned char *data)
{
    // The pointer is kept, not the bytes, so the data must stay alive until it is cleared or
    // replaced. The length is in double words.
    preloaded_elem = Cat_preloaded_elem{type, ident, length, data};
}

void get_preloaded_elem(Cat_preloaded_elem *elem)
{
    *elem = preloaded_elem;
}

namespace {

// Cuts sub-record t out of the preloaded annotation: sub-records 160-166
// follow a table of 8 double words whose odd words hold their lengths.
unsigned char *preloaded_subrecord(int type, int *length, int *status)
{
    const long long size = 8LL * preloaded_elem.length;
    long long start = 0, count = size;
    if (preloaded_elem.length < 0) {
        *status = -2;
        return nullptr;
    }
    if (type >= 160 && type <= 166) {
        if (size < 64) {
            *status = -2;
            return nullptr;
        }
        // Reading byte by byte, high byte first, makes the result independent of the host's byte
        // order and of alignment.
        auto table_word = [](int w) {
            const unsigned char *p = preloaded_elem.data + 4 * w;
            return static_cast<int>((static_cast<unsigned>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
        };
        // The start is the sum of the lengths in front. For type 162 these are in table words 1
        // and 3 and its own is in word 5; lengths of 3 and 4 double words in front give a start at
        // byte 64 + 8 * 7 = 120.
        long long before = 0;
        for (int k = 160; k < type; ++k) {
            const int l = table_word(2 * (k - 160) + 1);
            if (l < 0) {
                *status = -2;
                return nullptr;
            }
            before += l;
        }
        const int own = table_word(2 * (type - 160) + 1);
        if (own < 0) {
            *status = -2;
            return nullptr;
        }
        start = 64 + 8 * before;
        count = 8LL * own;
        if (start + count > size) {
            *status = -2;
            return nullptr;
        }
    }
    // An empty sub-record still gets one byte, because malloc(0) may return null, and null means
    // failure here.
    auto *copy = static_cast<unsigned char *>(std::malloc(count > 0 ? static_cast<size_t>(count) : 1));
    if (!copy) {
        *status = -9999;
        return nullptr;
    }
    if (count > 0) std::memcpy(copy, preloaded_elem.data + start, static_cast<size_t>(count));
    *length = static_cast<int>(count);
    *status = 0;
    return copy;
}

}  // namespace

// While a type 98 element is preloaded, data_address and n play no part, and types other than 160
// to 166 give the whole preloaded block. In both cases the result is a malloc buffer that the
// caller frees.
unsigned char *get_elem_subrecord(int data_address, int type, int n, int *length, int *status)
{
    if (preloaded_elem.type == 98 && preloaded_elem.data) return preloaded_subrecord(type, length, status);
    int address = 0, size = 0;
    *status = find_elem_subrecord(data_address, type, n, &address, &size);
    if (*status != 0) return nullptr;
    auto *copy = static_cast<unsigned char *>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
    if (!copy) {
        *status = -9999;
        return nullptr;
    }
    *status = read_data_bytes(address, size, copy);
    if (*status != 0) {
        std::free(copy);
        return nullptr;
    }
    *length = size;
    return copy;
}

void read_elem_subrecord_bytes(int data_address, int type, void *destination, int capacity, int *status)
{
    int address = 0, size = 0;
    *status = find_elem_subrecord(data_address, type, 1, &address, &size);
    if (*status != 0) return;
    // A longer sub-record is cut to the capacity without a sign in the status.
    if (size > capacity) size = capacity;
    *status = read_data_bytes(address, size < 0 ? 0 : size, destination);
}

void read_ent_ident(const int *element, int *length, char *buffer, int capacity, int *status)
{
    *length = 0;
    *status = 0;
    const int a = get_elem_data_addr(*element);
    if (a < 0) {
        *status = CAT_IER_BROKEN;
        return;
    }
    int address = 0, size = 0;
    const int found = find_elem_subrecord(a, 1, 1, &address, &size);
    // An element may lack sub-record 1; it then has an empty identifier, with length 0 and status
    // 0.
    if (found == -5) return;
    if (found != 0) {
        *status = CAT_IER_BROKEN;
        return;
    }
    // No terminator is added after the text, so its end is known from *length alone.
    if (size > capacity) size = capacity;
    if (size > 0 && read_data_bytes(address, size, buffer) != 0) {
        *status = CAT_IER_BROKEN;
        return;
    }
    *length = size;
}

void get_bspline_block_len(const int *element, int *length, int *status)
{
    int size = 0;
    unsigned char *data = get_elem_subrecord(get_elem_data_addr(*element), 75, 1, &size, status);
    if (!data) return;
    if (size < 2) {
        std::free(data);
        *status = -2;
        return;
    }
    int value = static_cast<int16_t>(static_cast<uint16_t>((data[0] << 8) | data[1]));
    // The field is written in either byte order; the one that fits is taken.
    if (size < 8LL * value) value = static_cast<int16_t>(static_cast<uint16_t>((data[1] << 8) | data[0]));
    std::free(data);
    *length = value;
    *status = 0;
}

// ---- the sub-record chain walk -----------------------------------------------------------

int walk_subrecord_chain(int data_address, const int *types, int ntypes, int continuation_below, int bound,
                         Cat_subrecord_head *head)
{
    int record = data_address;
    // The bound limits the records visited, so a chain that loops back on itself ends with
    // CAT_IER_BOUND.
    for (int visited = 0; visited < bound; ++visited) {
        int count = 0;
        if (data_field_half(record, DA_SUBRECORD_COUNT, &count) != 0) return CAT_IER_BROKEN;
        count &= 0xFFFF;
        long long h = static_cast<long long>(record) + DA_FIRST_HEAD;
        for (int s = 0; s < count; ++s) {
            int head_type = 0, head_length = 0;
            if (h > INT_MAX || data_field_half(static_cast<int>(h), HEAD_KIND, &head_type) != 0 ||
                data_field_half(static_cast<int>(h), HEAD_LENGTH + 2, &head_length) != 0)
                return CAT_IER_BROKEN;
            // The low half of the length word is used here, whereas find_elem_subrecord takes the
            // whole word.
            head_length &= 0xFFFF;
            // The type is compared before the length is tested, so a match is reported even when
            // its length is 0. The caller gets the address of the head, not of the payload.
            for (int t = 0; t < ntypes; ++t) {
                if (head_type == types[t]) {
                    head->address = static_cast<int>(h);
                    head->type = head_type;
                    head->length = head_length;
                    return 0;
                }
            }
            if (head_length < 1) return CAT_IER_BROKEN;
            h += 8LL * head_length;
        }
        // Not in this record: its continuation is the link-2 target of its
        // INDEX record when that target's type code says so.
        int word = 0;
        if (read_block_word(CAT_BLOCK_DATA, record, &word) != 0) return CAT_IER_BROKEN;
        const int owner = pointer_word_index(static_cast<unsigned>(word) & POINTER_MASK);
        // Word 11 is link 2. get_index_ptr tests it against the record length, so a short INDEX
        // record gives -1 and ends the walk.
        const int target = owner < 0 ? -1 : get_index_ptr(owner, 11);
        if (target < 0) return CAT_IER_BROKEN;
        const int type = get_elem_type(target);
        // The limit is exclusive: with -1, a target of type -2 is followed and one of type -1 ends
        // the walk as broken.
        if (type == CAT_TYPE_NONE || type >= continuation_below) return CAT_IER_BROKEN;
        const int data = get_index_ptr(target, 5);
        if (data < 0) return CAT_IER_NOT_FOUND;
        record = 4 * data;
    }
    return CAT_IER_BOUND;
}

int find_chained_subrecord(int e, int type, int continuation_below, Cat_subrecord_head *head)
{
    const int a = get_elem_data_addr(e);
    if (a < 0) return CAT_IER_BROKEN;
    return walk_subrecord_chain(a, &type, 1, continuation_below, cat_model_state.max_index_records, head);
}

// Follows the chain to sub-record 14 and takes the first half word behind its head: 1 gives kind
// 4, other values kind 5. On failure *kind stays as it was.
void get_elem_flag14_kind(const int *element, int *kind, int *status)
{
    Cat_subrecord_head head{};
    *status = find_chained_subrecord(*element, 14, -1, &head);
    if (*status != 0) return;
    int value = 0;
    if (data_field_half(head.address, HEAD_SIZE, &value) != 0) {
        *status = CAT_IER_BROKEN;
        return;
    }
    *kind = value == 1 ? 4 : 5;
}
