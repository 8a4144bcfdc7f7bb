// Pipes: the pipe data array (a segment count, one header per segment and
// each segment's centre-line block in the layout of a line, conic or curve),
// the bend built from its two end nodes, and the pipe decoder that makes a
// centre curve and a Pipe primitive per segment, grouped in a detail when
// the pipeline options ask for it.
//
// The array's counts, sizes and positions are checked against lmat before
// anything is written or read, and every sub-record is checked against its
// own length, so a damaged pipe fails with its status instead of running
// past the array or a record.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_solids.h"
#include "catia4/read/cat_traverse.h"
#include "catia4/read/cat_walk_internal.h"
#include "gco/attributes.h"
#include "gco/entities.h"
#include "gco/features.h"
#include "gco/topology.h"
#include "gco/vector.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

namespace {

// The interface functions take the model number by address, hence the local copies named model
// further down.
constexpr int PIPE_MODEL = 1;
// A pipe of this type has separate segment elements; type 164 is its own single segment and
// carries the data itself.
constexpr int TYPE_PIPE = 163;
constexpr int TYPE_SINGLE_PIPE = 164;
// Group records share this type and are told from segments by subtype 4, see is_group_record.
constexpr int TYPE_SEGMENT = -24;
// A node holds the position and direction of a segment end in its sub-record of kind 2 and the
// diameter in that of kind 41.
constexpr int TYPE_NODE = -21;

// ---- array words ----

void put_word(double *xmat, int w, uint32_t value)
{
    // w counts 4-byte words, two to an array slot, so word 2 is the first half of slot 1. The
    // bytes go in high byte first whatever the host's order: 258 is stored as 0, 0, 1, 2.
    auto *b = reinterpret_cast<unsigned char *>(xmat) + 4 * static_cast<size_t>(w);
    b[0] = static_cast<unsigned char>(value >> 24);
    b[1] = static_cast<unsigned char>(value >> 16);
    b[2] = static_cast<unsigned char>(value >> 8);
    b[3] = static_cast<unsigned char>(value);
}

// Reverse of put_word. A set top bit gives a negative number, so counts and sizes read here must
// be tested for that before use.
int get_word(const double *xmat, int w)
{
    const auto *b = reinterpret_cast<const unsigned char *>(xmat) + 4 * static_cast<size_t>(w);
    return static_cast<int>((uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3]);
}

// Blocks hold reals in the model's stored form, so computed values are converted here to stand
// beside those that copy_doubles takes over unchanged.
void put_real(double *xmat, int slot, double value)
{
    get_model_double(&value, &xmat[slot]);
}

int type_of(int element)
{
    const int i = get_elem_index_word(element);
    return i < 0 ? CAT_TYPE_NONE : get_elem_type(i);
}

// The -1 for an unreadable element equals no subtype tested in this file, so such an element falls
// through to the callers' error statuses.
int subtype_of(int element)
{
    const int i = get_elem_index_word(element);
    return i < 0 ? -1 : get_elem_subtype(i);
}

// The element number of an INDEX record through its DATA pointer, read as
// every DATA pointer is (under the full-pointer switch too); 0 when the
// pointer names no DATA record.
int data_pointer_element(int i)
{
    // A DATA pointer counts words and an element number counts pairs of words from 1: pointer 0 is
    // element 1, pointer 6 is element 4. read_desc_pipe uses the same rule.
    const int w = i < 0 ? -1 : get_index_ptr(i, 5);
    return w < 0 ? 0 : w / 2 + 1;
}

// The element number behind a link word of an element's INDEX record and
// its type code; 0 when the link is missing (type none) or the linked
// record's DATA pointer cannot be read (type as found).
int linked_element(int element, int word, int *type)
{
    *type = CAT_TYPE_NONE;
    const int i = get_elem_index_word(element);
    const int target = i < 0 ? -1 : get_index_ptr(i, word);
    // type is still CAT_TYPE_NONE here, which lets read_pipe_diameter tell a missing link from a
    // link to the wrong type.
    if (target < 0) return 0;
    *type = get_elem_type(target);
    return data_pointer_element(target);
}

// The first sub-record of a kind in the element's own DATA record (no
// continuation search): 0 found, 1 the record has no sub-records, 2 none of
// that kind (also for a record that cannot be read).
int own_subrecord(int element, int kind, Cat_subrecord_head *head)
{
    // The record is walked by byte address: the number of sub-records is the half word at 10, and
    // the first sub-record starts at 16. In a sub-record the kind stands at 2 and the length at 4.
    const int a = get_elem_data_addr(element);
    if (a < 0) return 2;
    int count = 0;
    if (read_block_half(CAT_BLOCK_DATA, a + 10, &count) != 0 || count < 0) return 2;
    if (count == 0) return 1;
    // Kept in 64 bits because damaged lengths can add up beyond int; the test in the loop runs
    // before the address is narrowed.
    long long at = a + 16;
    for (int k = 0; k < count; ++k) {
        int type = 0, length = 0;
        if (at > INT32_MAX - 8 || read_block_half(CAT_BLOCK_DATA, static_cast<int>(at) + 2, &type) != 0 ||
            read_block_word(CAT_BLOCK_DATA, static_cast<int>(at) + 4, &length) != 0)
            return 2;
        const int l16 = length & 0xFFFF;
        // A length of 0 would keep the walk on the same sub-record, so the record counts as
        // unreadable.
        if (l16 < 1) return 2;
        if ((type & 0xFFFF) == kind) {
            head->address = static_cast<int>(at);
            head->type = kind;
            head->length = l16;
            return 0;
        }
        // Lengths count doubles and include the head, so a length of 4 moves the walk on by 32
        // bytes.
        at += 8LL * l16;
    }
    return 2;
}

// count data doubles of a sub-record from data double first, as stored.
bool copy_doubles(const Cat_subrecord_head &head, int first, int count, double *out)
{
    // One double of the length is the head: a sub-record of length 8 has 7 data doubles, numbered
    // 0 to 6.
    if (first < 0 || count < 0 || first + count > head.length - 1) return false;
    return count == 0 || read_data_bytes(head.address + 8 + 8 * first, 8 * count, out) == 0;
}

bool decode_doubles(const Cat_subrecord_head &head, int first, int count, double *out)
{
    // The buffer is sized before copy_doubles tests the range, so count must not be negative. out
    // is written after the whole read has succeeded.
    std::vector<double> stored(static_cast<size_t>(count));
    if (!copy_doubles(head, first, count, stored.data())) return false;
    for (int k = 0; k < count; ++k) out[k] = decode_model_double(&stored[static_cast<size_t>(k)]);
    return true;
}

// ---- segment blocks ----

int read_node_point(int node, int missing_subs, int missing_kind, double p[3])
{
    // The caller supplies both statuses, so that a failure names the node it came from: 2011 and
    // 2012 for the first, 2021 and 2022 for the second.
    Cat_subrecord_head head{};
    const int r = own_subrecord(node, 2, &head);
    if (r == 1) return missing_subs;
    if (r != 0 || !decode_doubles(head, 0, 3, p)) return missing_kind;
    return 0;
}

int end_nodes(int segment, int *first, int *second)
{
    // Links 12 and 13 of the segment's INDEX record lead to its start and end node; both must be
    // readable and of node type.
    int t1 = 0, t2 = 0;
    *first = linked_element(segment, 12, &t1);
    *second = linked_element(segment, 13, &t2);
    return (*first > 0 && *second > 0 && t1 == TYPE_NODE && t2 == TYPE_NODE) ? 0 : 2001;
}

int read_pipe_straight_desc(int segment, double *block, int capacity)
{
    int n1 = 0, n2 = 0;
    if (end_nodes(segment, &n1, &n2) != 0) return 2001;
    double a[3], b[3];
    int status = read_node_point(n1, 2011, 2012, a);
    if (status == 0) status = read_node_point(n2, 2021, 2022, b);
    if (status != 0) return status;
    // The eight slots are the two parameter limits, the direction and the start point that
    // line_desc_from_points writes.
    if (capacity < 8) return CAT_IER_ARRAY_TOO_SMALL;
    return line_desc_from_points(a, b, block) == 0 ? 0 : 2031;
}

// Fills slots 0 to 11: point and direction of the first node, then of the second. They stay in
// stored form, and calc_pipe_bend later turns them into an arc in the same block.
int read_pipe_bend_nodes(int segment, double *block)
{
    int n1 = 0, n2 = 0;
    if (end_nodes(segment, &n1, &n2) != 0) return 2001;
    const int nodes[2] = {n1, n2};
    for (int k = 0; k < 2; ++k) {
        Cat_subrecord_head head{};
        const int r = own_subrecord(nodes[k], 2, &head);
        // The first node fails with 1991 or 1992, the second with ten more.
        if (r == 1) return 1991 + 10 * k;
        if (r != 0 || !copy_doubles(head, 0, 6, &block[6 * k])) return 1992 + 10 * k;
    }
    return 0;
}

int read_pipe_bend_desc(int segment, double *block, int capacity, int *kind)
{
    // The full 16 slots are asked for even when the nodes will fill just 12, because
    // calc_pipe_bend expands the block in place.
    if (capacity < 16) return CAT_IER_ARRAY_TOO_SMALL;
    Cat_subrecord_head head{};
    // A segment with its own conic is copied. One that has sub-records but none of kind 2 is built
    // from its nodes, and one without sub-records fails with 2201.
    const int r = own_subrecord(segment, 2, &head);
    if (r == 1) return 2201;
    if (r == 0) {
        // The conic part comes first in the segment, the plane after it.
        if (!copy_doubles(head, 0, 7, &block[9]) || !copy_doubles(head, 7, 9, &block[0])) return 2202;
        return 0;
    }
    *kind = 4;
    // Kind 4 marks a block that holds raw node data; make_pipe_centre_curve must run
    // calc_pipe_bend on it before it can be decoded.
    return read_pipe_bend_nodes(segment, block);
}

int read_pipe_curve_desc(int segment, double *block, int capacity)
{
    Cat_subrecord_head head{};
    // Asked first so that a record without sub-records gets 2101, while a missing curve or limits
    // sub-record gets 2102.
    if (own_subrecord(segment, 2, &head) == 1) return 2101;
    Cat_subrecord_head limits{};
    if (own_subrecord(segment, 2, &head) != 0 || own_subrecord(segment, 3, &limits) != 0) return 2102;
    // Three limits and length - 1 curve doubles make length + 2 slots, the size pipe_seg_desc_size
    // reports; a length of 50 needs 52.
    if (3 + head.length - 1 > capacity) return CAT_IER_ARRAY_TOO_SMALL;
    if (!copy_doubles(limits, 0, 3, &block[0]) || !copy_doubles(head, 0, head.length - 1, &block[3])) return 2102;
    return 0;
}

bool is_group_record(int i)
{
    return i >= 0 && get_elem_type(i) == TYPE_SEGMENT && get_elem_subtype(i) == 4;
}

int links_of(int i)
{
    // The -1 for a missing record fails the link-count tests of pipe_colour_group, so a bad
    // pointer ends the walk there.
    return i < 0 ? -1 : get_index_link_count(4 * i);
}

// The colour walk from a segment's INDEX record through links 5 and 6 to
// the group element whose colour the segment takes: its INDEX record, or
// -1 for none. The walk is bounded by the model's max index records, and a
// damaged file that closes it into a loop ends it: the record kept at every
// power of two steps is met again once the walk goes round (Brent), so the
// walk neither grows a list nor searches one per step.
int pipe_colour_group(int segment)
{
    int f = get_elem_index_word(segment);
    int kept = -1;
    for (int step = 0; step < cat_model_state.max_index_records; ++step) {
        if (links_of(f) <= 4) return -1;
        // True for steps 0, 1, 2, 4, 8 and so on. In a loop of three records A, B, C, B is kept at
        // step 4 and met again as next at step 6, which ends the walk.
        if ((step & (step - 1)) == 0) kept = f;
        const int g = get_index_ptr(f, 14);
        if (is_group_record(g)) return g;
        const int h = get_index_ptr(f, 15);
        if (is_group_record(h)) return h;
        // A record that points to itself through both links ends the walk and is taken as the
        // colour source although it is no group record.
        if (g == f && h == f) return f;
        if (links_of(h) != 5) return -1;
        int next = get_index_ptr(h, 14);
        // The link count decides which word leads on: 13 for four or more links, 11 for two or
        // three; with any other count the record itself is the next stop.
        const int links = links_of(next);
        if (links >= 4)
            next = get_index_ptr(next, 13);
        else if (links == 2 || links == 3)
            next = get_index_ptr(next, 11);
        if (next < 0 || next == kept) return -1;
        f = next;
    }
    return -1;
}

// The segment's colour: its group element's when the colour walk (walk
// set) finds one.
int segment_colour(int segment, bool walk)
{
    // cirvis returns its values through pointers, so the unused ones need variables too; colour is
    // the one kept.
    int show = 0, pick = 0, colour = 0, blank = 0, thickness = 0, line_type = 0, ier = 0;
    const int model = PIPE_MODEL;
    // read_pipe_seg_desc asks for the walk with subtypes 1 to 3; subtype 103 and unknown ones take
    // the segment's own colour.
    const int found = walk ? pipe_colour_group(segment) : -1;
    const int group = found < 0 ? 0 : data_pointer_element(found);
    // A group element whose DATA pointer or record cannot be read has no
    // colour to give: the segment keeps its own, as when the walk finds no
    // group.
    const int element = group > 0 ? group : segment;
    cirvis(&model, &element, &show, &pick, &colour, &blank, &thickness, &line_type, &ier);
    if (ier != 0 && group > 0) cirvis(&model, &segment, &show, &pick, &colour, &blank, &thickness, &line_type, &ier);
    return colour;
}

}  // namespace

// ---- the description block ---------------------------------------------------------------------

int line_desc_from_points(const double a[3], const double b[3], double *block)
{
    // The block receives 0 and the length as limits, then the unit direction and the start point.
    // From (0,0,0) to (3,4,0) that is 0, 5, (0.6, 0.8, 0), (0,0,0).
    double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // dd is the squared distance, so points closer than 0.001 model units give no line; the test
    // also keeps the division by length away from zero.
    if (dd < 1e-6) return 1;
    const double length = std::sqrt(dd);
    put_real(block, 0, 0.0);
    put_real(block, 1, length);
    for (int i = 0; i < 3; ++i) {
        put_real(block, 2 + i, d[i] / length);
        put_real(block, 5 + i, a[i]);
    }
    return 0;
}

// Gives the slots a segment's block takes, before anything is read. It must agree with what
// read_pipe_seg_desc writes, since read_desc_pipe passes the size on as capacity and moves to the
// next block by it.
void pipe_seg_desc_size(int pipe, int segment, int *size, int *ier)
{
    *size = 0;
    *ier = 0;
    const int type = type_of(pipe);
    if (type != TYPE_PIPE && type != TYPE_SINGLE_PIPE) {
        *ier = 1101;
        return;
    }
    if (type == TYPE_PIPE && type_of(segment) != TYPE_SEGMENT) {
        *ier = 1102;
        return;
    }
    // A single pipe stands for its own segment, so its subtype and sub-records come from the pipe
    // element.
    const int owner = type == TYPE_PIPE ? segment : pipe;
    const int subtype = subtype_of(owner);
    if (subtype == 1) {
        *size = 8;
    } else if (subtype == 2) {
        *size = 16;
    } else if (subtype == 3 || subtype == 103) {
        // The size is the sub-record length plus 2: its head is dropped and three limits are
        // added, as read_pipe_curve_desc lays them out.
        Cat_subrecord_head head{};
        const int r = own_subrecord(owner, 2, &head);
        if (r != 0) {
            *ier = r == 1 ? 1104 : 1105;
            return;
        }
        *size = head.length + 2;
    } else {
        *ier = 1103;
    }
}

// diameter comes back in stored form, undecoded, and is left untouched on failure. Statuses here
// are negative, those of the other readers of this group positive.
void read_pipe_diameter(int pipe, int segment, double *diameter, int *ier)
{
    *ier = 0;
    // A single pipe is read from the same place twice, so its two values agree by themselves;
    // otherwise the two end nodes replace both entries.
    int places[2] = {pipe, pipe};
    const bool single = type_of(pipe) == TYPE_SINGLE_PIPE;
    if (!single) {
        if (type_of(segment) != TYPE_SEGMENT) {
            *ier = -1201;
            return;
        }
        int t1 = 0, t2 = 0;
        places[0] = linked_element(segment, 12, &t1);
        places[1] = linked_element(segment, 13, &t2);
        // The tests run from missing link to wrong type to unreadable record, so the status names
        // the first thing that went wrong.
        if (t1 == CAT_TYPE_NONE || t2 == CAT_TYPE_NONE) {
            *ier = -1202;
            return;
        }
        if (t1 != TYPE_NODE || t2 != TYPE_NODE) {
            *ier = -1203;
            return;
        }
        if (places[0] < 1 || places[1] < 1) {
            *ier = -1204;
            return;
        }
    }
    double values[2];
    for (int k = 0; k < 2; ++k) {
        Cat_subrecord_head head{};
        const int r = own_subrecord(places[k], 41, &head);
        if (r != 0) {
            *ier = r == 1 ? -1205 : -1206;
            return;
        }
        int which = 0;
        if (single) {
            // Data doubles are numbered from 0 to length - 2, so this is the last but one: with
            // length 6, number 3 of 0 to 4.
            which = head.length - 3;
        } else {
            unsigned char flag[8];
            if (!copy_doubles(head, 1, 1, reinterpret_cast<double *>(flag))) {
                *ier = -1206;
                return;
            }
            // The last two bytes of data double 1 form a signed 16-bit number, high byte first; a
            // positive one selects data double 3, zero or a negative one data double 2.
            const int half = static_cast<int16_t>(static_cast<uint16_t>((flag[6] << 8) | flag[7]));
            which = half > 0 ? 3 : 2;
        }
        if (!copy_doubles(head, which, 1, &values[k])) {
            *ier = -1206;
            return;
        }
    }
    // The two values agree when their first stored words, read as
    // little-endian integers, differ by at most one.
    uint32_t w[2];
    for (int k = 0; k < 2; ++k) {
        const auto *b = reinterpret_cast<const unsigned char *>(&values[k]);
        w[k] = uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
    }
    // Widened before subtracting, since unsigned words would wrap: 0 - 1 must give -1, not
    // 4294967295.
    const long long difference = static_cast<long long>(w[0]) - static_cast<long long>(w[1]);
    if (difference > 1 || difference < -1) {
        *ier = -1207;
        return;
    }
    *diameter = values[0];
}

// kind starts as the stored subtype and may come back as 4 for a bend built from its nodes. With
// status 1001 or 1002 neither kind nor colour has been set.
void read_pipe_seg_desc(int pipe, int segment, double *block, int capacity, int *kind, int *colour, int *ier)
{
    const int type = type_of(pipe);
    if (type != TYPE_PIPE && type != TYPE_SINGLE_PIPE) {
        *ier = 1001;
        return;
    }
    if (type == TYPE_PIPE && type_of(segment) != TYPE_SEGMENT) {
        *ier = 1002;
        return;
    }
    *kind = subtype_of(type == TYPE_PIPE ? segment : pipe);
    *colour = segment_colour(segment, *kind >= 1 && *kind <= 3);
    switch (*kind) {
    case 1: *ier = read_pipe_straight_desc(segment, block, capacity); break;
    case 2: *ier = read_pipe_bend_desc(segment, block, capacity, kind); break;
    case 3:
    case 103: *ier = read_pipe_curve_desc(type == TYPE_PIPE ? segment : pipe, block, capacity); break;
    default: *ier = 1003; break;
    }
}

// Array layout: word 0 holds the segment count, word 1 zero, then come four slots of header per
// segment and after them the blocks in the same order. With two segments the headers start at
// slots 1 and 5 and the blocks at slot 9.
void read_desc_pipe(int w, double *xmat, int lmat, int *ier)
{
    const int model = PIPE_MODEL;
    const int pipe = w / 2 + 1;
    int nseg = 0;
    count_pipe_segments(&model, &pipe, &nseg, ier);
    if (*ier != 0) return;
    // Worked out in 64 bits so that a huge count cannot wrap. Passing this test means that the
    // headers fit, and the loop below writes them without further checks.
    if (nseg < 1 || 1LL + 4LL * nseg > lmat) {
        *ier = CAT_IER_ARRAY_TOO_SMALL;
        return;
    }
    put_word(xmat, 0, static_cast<uint32_t>(nseg));
    put_word(xmat, 1, 0);
    int slot = 1 + 4 * nseg;
    // next_pipe_segment continues from the element handed in; 0 asks for the first segment.
    int previous = 0;
    for (int k = 0; k < nseg; ++k) {
        int segment = 0, group = 0, subtype = 0, end = 0;
        next_pipe_segment(&model, &pipe, &previous, &segment, &group, &subtype, &end, ier);
        if (*ier != 0) return;
        // The walk ended before the counted number of segments was reached, so the pipe's links
        // and its count disagree.
        if (end || segment <= 0) {
            *ier = CAT_IER_BROKEN;
            return;
        }
        int size = 0;
        pipe_seg_desc_size(pipe, segment, &size, ier);
        if (*ier != 0) return;
        // slot stays at or below lmat from the count test on, so the subtraction cannot go
        // negative. It must precede the read, which writes straight into the array.
        if (size > lmat - slot) {
            *ier = CAT_IER_ARRAY_TOO_SMALL;
            return;
        }
        double diameter = 0.0;
        read_pipe_diameter(pipe, segment, &diameter, ier);
        if (*ier != 0) return;
        int kind = 0, colour = 0;
        read_pipe_seg_desc(pipe, segment, &xmat[slot], size, &kind, &colour, ier);
        if (*ier != 0) return;
        int layer = 0;
        cirlay(&model, &segment, &layer, ier);
        if (*ier != 0) return;
        // A header has eight words: kind, colour, size, segment, group, layer and two for the
        // diameter. For k = 1 it starts at word 10 and the diameter is slot 8, which is words 16
        // and 17.
        const int h = 2 + 8 * k;
        // Kinds 3 and 103 have the same block layout, and make_pipe_centre_curve knows 3 alone.
        put_word(xmat, h, static_cast<uint32_t>(kind == 103 ? 3 : kind));
        put_word(xmat, h + 1, static_cast<uint32_t>(colour));
        put_word(xmat, h + 2, static_cast<uint32_t>(size));
        put_word(xmat, h + 3, static_cast<uint32_t>(segment));
        put_word(xmat, h + 4, static_cast<uint32_t>(group));
        put_word(xmat, h + 5, static_cast<uint32_t>(layer));
        // Copied bit for bit, as the value is still in stored form; read_segment decodes it.
        std::memcpy(&xmat[4 + 4 * k], &diameter, sizeof diameter);
        slot += size;
        previous = segment;
    }
    *ier = 0;
}

// ---- the bend ------------------------------------------------------------------------------------

int calc_pipe_bend(double *block)
{
    // The four vectors are the start point and direction and the end point and direction from
    // read_pipe_bend_nodes. The results overwrite the block only after the last check, so a return
    // of -1 leaves it unchanged.
    double a[3], da[3], b[3], db[3];
    for (int i = 0; i < 3; ++i) {
        a[i] = decode_model_double(&block[i]);
        da[i] = decode_model_double(&block[3 + i]);
        b[i] = decode_model_double(&block[6 + i]);
        db[i] = decode_model_double(&block[9 + i]);
    }
    // The start direction is turned round so that u points along the travel into the bend.
    double u[3] = {-da[0], -da[1], -da[2]};
    double c[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    if (vec3_make_unit(u) != 0 || vec3_make_unit(db) != 0 || vec3_make_unit(c) != 0) return -1;
    // When the end direction equals u the ends run parallel and there is no bend to build.
    if (std::fabs(1.0 - (u[0] * db[0] + u[1] * db[1] + u[2] * db[2])) < 1e-6) return -1;
    double n[3], w[3], m[3];
    // n is the normal of the bend plane, w lies in it across u, and m lies in it across the chord.
    // The products fail when the chord runs along u, because no plane is defined then.
    if (vec3_unit_cross(u, c, n, 1e-6) != 0 || vec3_unit_cross(u, n, w, 1e-6) != 0 ||
        vec3_unit_cross(n, c, m, 1e-6) != 0)
        return -1;
    const double h[3] = {(b[0] - a[0]) / 2, (b[1] - a[1]) / 2, (b[2] - a[2]) / 2};
    auto dot = [](const double *p, const double *q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
    const double mu = dot(m, u);
    // The division below needs this: with m square to u, the chord's bisector runs parallel to w
    // and gives no single centre.
    if (std::fabs(mu) < 1e-6) return -1;
    double hu = dot(h, u);
    const double hw = dot(h, w);
    // The centre lies on the line through a along w and on the chord's bisector; t is its signed
    // distance from a. For a = (0,0,0), u = (1,0,0), b = (1,1,0), w is (0,-1,0), t is -1 and the
    // centre is (0,1,0).
    const double t = hw - dot(m, w) * hu / mu;
    double centre[3];
    for (int i = 0; i < 3; ++i) centre[i] = a[i] + t * w[i];
    // A tiny negative value would give an angle just below zero, which the correction below would
    // turn into almost a full circle.
    if (std::fabs(hu) < 1e-10) hu = 0.0;
    // The two arguments are b seen from the centre along u and along w. w points away from the
    // chord, so the arc starts on the w axis at angle 0; in the example above atan2(1, 0) gives 90
    // degrees.
    double sweep = std::atan2(2 * hu, 2 * hw - t) * 180.0 / PI;
    if (sweep < 0) sweep += 360.0;
    // Same layout as a stored bend: the plane in slots 0 to 8, one row per coordinate with origin,
    // first and second axis, then the conic with centre, radius and the two angles.
    for (int i = 0; i < 3; ++i) {
        put_real(block, 3 * i, centre[i]);
        put_real(block, 3 * i + 1, w[i]);
        put_real(block, 3 * i + 2, u[i]);
        put_real(block, 9 + i, centre[i]);
    }
    put_real(block, 12, std::fabs(t));
    put_real(block, 13, 0.0);
    put_real(block, 14, sweep);
    return 0;
}

// ---- the pipe decoder ------------------------------------------------------------------------------

namespace {

bool naming_on(void)
{
    return use_ident_tags() && translator_options.write_names;
}

// The element's ident without trailing blanks; false when it cannot be
// read. An ident of blanks is read, and empty.
bool read_ident(int element, char *text)
{
    // Failure empties the text as well, so callers may test text[0] without looking at the result.
    int length = 0, ier = 0;
    text[0] = '\0';
    get_ent_ident(&element, &length, text, &ier);
    if (ier != 0 || length <= 0) {
        text[0] = '\0';
        return false;
    }
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
    return true;
}

// One header in host form: the diameter is decoded here, while the block in the array stays as
// stored.
struct Pipe_segment {
    int kind, colour, size, element, group, layer;
    double diameter;
    int block;   // first slot of the block
};

// Header k of the array; false when it does not fit.
bool read_segment(const double *xmat, int lmat, int k, int block, Pipe_segment *s)
{
    // The header's last word must lie inside the 2 * lmat words. Both decoders test 1 + 4 * nseg
    // against lmat first, so this holds for any k below nseg.
    if (2LL + 8LL * k + 8 > 2LL * lmat) return false;
    const int h = 2 + 8 * k;
    s->kind = get_word(xmat, h);
    s->colour = get_word(xmat, h + 1);
    s->size = get_word(xmat, h + 2);
    s->element = get_word(xmat, h + 3);
    s->group = get_word(xmat, h + 4);
    // With the pipeline_layer option the layer already in s is kept, so a caller that uses it must
    // set it before the call.
    s->layer = translator_options.pipeline_layer ? s->layer : get_word(xmat, h + 5);
    s->diameter = decode_model_double(&xmat[4 + 4 * k]);
    s->block = block;
    return true;
}

}  // namespace

// The centre curve of segment s in slot n: 0 made, 1 the segment fails
// alone (reported), -1 the decoder failed.
int make_pipe_centre_curve(double *xmat, int lmat, int element, int k, int nseg, Pipe_segment &s,
                           Gco_data *gco_data, int n)
{
    // Turns the segment kind into the type code under which dr_cat_ent decodes the block; an
    // unknown kind fails this segment alone.
    int type = 0;
    switch (s.kind) {
    case 1: type = 2; break;
    case 2: type = 103; break;
    case 3: type = 3; break;
    case 4: type = 20; break;
    default:
        print_progress_error("Error: processing segment %d of pipe with %d sections - type unrecognised\n", k + 1,
                             nseg);
        translator_options.read_errors = 1;
        return 1;
    }
    double *block = &xmat[s.block];
    // calc_pipe_bend writes up to slot 14 of the block, hence the size test. It converts in place,
    // so it may run once per block: a second run would take the finished arc for node data.
    if (s.kind == 4 && s.size >= 15 && calc_pipe_bend(block) != 0) {
        print_progress_error("Error: processing segment %d of pipe with %d sections\n", k + 1, nseg);
        translator_options.read_errors = 1;
        return 1;
    }
    (void)lmat;
    // A zero status without a header counts as a failure too, and the slot is released so that n
    // can be used again.
    if (dr_cat_ent(0, element, block, s.size, type, 0, s.layer, 'g', &gco_data[n]) != 0 || !gco_data[n].header) {
        release_gco_slot(gco_data, n);
        return -1;
    }
    gco_data[n].he_id = 1;
    gco_data[n].tg_id = 0;
    return 0;
}

// A Pipe primitive over the curves in slot n; false when it cannot be made.
bool make_pipe_primitive(const int *curves, int ncurves, double radius, int layer, int element, Gco_data *gco_data,
                         int n)
{
    // The primitive takes the radius as a number and as text; both come from the same value, so
    // 12.5 is passed with "12.5".
    char radius_text[40];
    std::snprintf(radius_text, sizeof radius_text, "%.15g", radius);
    Gco_feature_info *finfo = create_feature_info(0);
    Gco_ppipe *ppipe = create_ppipe(2600, finfo, ncurves, curves, radius, radius_text, 0.0, "0.0", 0.001);
    free_feature_info(&finfo);
    Gco_psol *psol = ppipe ? create_psol(2600, PSOL_PIPE) : nullptr;
    if (psol) psol->data = ppipe;
    // On failure the pipe is detached before the solid is freed, so free_psol cannot reach the
    // data that free_ppipe releases after it.
    if (!psol || !store_solid_entity(gco_data, n, psol, 29, layer, element)) {
        if (psol) psol->data = nullptr;
        free_psol(&psol);
        if (ppipe) free_ppipe(&ppipe);
        return false;
    }
    return true;
}

// The detail over the members and its ditto from slot n on; the count made.
int make_pipe_detail(const std::vector<int> &members, int layer, int element, const char *name, Gco_data *gco_data,
                     int n)
{
    // Needs slots n and n + 1 free. Returns 0 when there is no detail, 1 for a detail without its
    // ditto and 2 for both; the callers add the result to their entity count.
    Gco_detail *detail = create_detail(2700, static_cast<int>(members.size()), members.data());
    Gco_entity_header *header = detail ? create_entity_header(GCO_CREATE_HEADER, 35, layer, 'm', 'y', 'y', 'g')
                                       : nullptr;
    if (!header) {
        if (detail) free_detail(&detail);
        return 0;
    }
    place_gco_entity(&gco_data[n], detail, header, element);
    if (name[0]) add_tag_attribute(gco_data, n, name);
    // The members are marked after the detail is in place, so a detail that could not be made
    // leaves them as they were.
    for (int id : members)
        if (gco_data[id].header) gco_data[id].header->usage = 'g';
    // Three unit axes and a zero offset, with scale 1: the ditto shows the detail exactly where
    // its members lie.
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    Gco_ditto *ditto = create_ditto(2710, n, 1.0, identity);
    Gco_entity_header *dh = ditto ? create_entity_header(GCO_CREATE_HEADER, 36, layer, 'm', 'y', 'y', 'n') : nullptr;
    if (!dh) {
        if (ditto) free_ditto(&ditto);
        return 1;
    }
    place_gco_entity(&gco_data[n + 1], ditto, dh, element);
    add_tag_attribute(gco_data, n + 1, name);
    return 2;
}

// A good segment takes two slots, the centre curve and then the pipe over it. A segment that fails
// alone is skipped and reported through ier at the end, with the others kept; a damaged array or a
// failed curve decoder stops the loop at once.
void dr_cat_pipe(double *xmat, int lmat, int element, int layer, int colour, Gco_data *gco_data, int *num_ents,
                 int *ier)
{
    *ier = 0;
    const int mode = translator_options.pipelines;
    char name[96] = "";
    bool named = false;
    if (naming_on() || mode != 0) {
        if (read_ident(element, name)) print_progress_read("pipe line catia id %d ident %s\n", element, name);
        named = name[0] != '\0';
    }
    const int nseg = lmat >= 1 ? get_word(xmat, 0) : 0;
    // With this passed the headers lie inside the array, which is why the result of read_segment
    // is not tested below.
    if (nseg < 0 || 1LL + 4LL * nseg > lmat) {
        *ier = -1;
        return;
    }
    int block = 1 + 4 * nseg;
    bool failed = false;
    std::vector<int> pipes;
    for (int k = 0; k < nseg && block < lmat; ++k) {
        Pipe_segment s{};
        s.layer = layer;
        read_segment(xmat, lmat, k, block, &s);
        // A positive colour from the caller overrides the one stored for the segment.
        if (colour > 0) {
            print_progress_info("Colour %d %d\n", s.colour, colour);
            s.colour = colour;
        }
        // The size both bounds the block and moves the loop on, so it must be at least 1 and must
        // not reach past the array.
        if (s.size < 1 || s.size > lmat - block) {
            *ier = -1;
            return;
        }
        const int n = *num_ents;
        const int r = make_pipe_centre_curve(xmat, lmat, element, k, nseg, s, gco_data, n);
        if (r < 0) {
            *ier = -1;
            return;
        }
        if (r > 0) {
            failed = true;
            block += s.size;
            continue;
        }
        *num_ents = n + 1;
        // The centre curve is counted already, so it stays in the model even if the pipe over it
        // cannot be made.
        const int slot = n + 1;
        if (!make_pipe_primitive(&n, 1, 0.5 * s.diameter, s.layer, element, gco_data, slot)) {
            failed = true;
            block += s.size;
            continue;
        }
        *num_ents = slot + 1;
        // The pipes alone become members of the detail; their centre curves are reached through
        // them.
        pipes.push_back(slot);
        // With one segment the pipe entity stands for the whole element and takes its attributes;
        // with more, no single pipe does.
        if (nseg == 1) read_cat_attributes(PIPE_MODEL, element, 29, &gco_data[slot]);
        add_colour_attribute(gco_data, slot, 100, colour_as_rgb(PIPE_MODEL, s.colour));
        char seg_ident[96] = "";
        // A segment that is the pipe element itself has no ident of its own. For pipe P1 and
        // segment S2 the name is "P1 S2", or "S2" with the pipelines option on, and "P1" when the
        // segment has no ident.
        const bool own = s.element != element && read_ident(s.element, seg_ident) && seg_ident[0];
        char seg_name[200];
        if (!own) std::snprintf(seg_name, sizeof seg_name, "%s", name);
        else if (mode != 0) std::snprintf(seg_name, sizeof seg_name, "%s", seg_ident);
        else std::snprintf(seg_name, sizeof seg_name, "%s %s", name, seg_ident);
        if (named) {
            if (s.group != 0) {
                char group_ident[96] = "";
                if (read_ident(s.group, group_ident) && group_ident[0])
                    print_progress_read("pipe segment %d %s associated to pipe group %d %s\n", s.element, seg_name,
                                        s.group, group_ident);
            }
            add_tag_attribute(gco_data, slot, seg_name);
            // Keeps the pipe's name on the segment, since with the pipelines option the tag holds
            // the segment's ident alone.
            if (s.element != element) add_text_attribute_k_u(gco_data, slot, 21104, "PIPELINE", name, ATTR_UNKNOWN);
        }
        char label[40];
        std::snprintf(label, sizeof label, "pipe segment %d", k + 1);
        print_cat_ent_processed(PIPE_MODEL, s.element, s.layer, label, slot);
        block += s.size;
    }
    // A pipe of one segment gets no detail, as there is nothing to group.
    if (mode != 0 && nseg > 1) {
        if (cat_debug_level != 0) print_progress_debug("DEBUG: Created pipeline detail %d\n", *num_ents);
        const int detail = *num_ents;
        const int made = make_pipe_detail(pipes, layer, element, named ? name : "", gco_data, detail);
        if (made > 0) {
            print_progress_info("Add pipeline detail id %d %s\n", detail, name);
            print_progress_info("   containing %d entities\n", static_cast<int>(pipes.size()));
            print_progress_info("\n");
        }
        *num_ents += made;
    }
    // Set last, so the entities made so far are complete and counted although the status reports a
    // failure.
    if (failed) *ier = -1;
}

// Upper limit for the slots either decoder can fill. Per segment dr_cat_pipe_group may need four:
// curve, pipe, detail and ditto. Two ungrouped segments take up to 8 of the 12 given here.
int pipe_entity_bound(const double *xmat, int lmat)
{
    const int most = lmat > 1 ? (lmat - 1) / 4 : 0;
    int nseg = lmat >= 1 ? get_word(xmat, 0) : 0;
    // A count that cannot be true for this array is replaced by the largest number of headers lmat
    // has room for, for instance 6 with lmat 25.
    if (nseg < 0 || nseg > most) nseg = most;
    return 4 * nseg + 4;
}

// ---- pipe groups ---------------------------------------------------------------------------------

namespace {

// A table row stands either for a group with its number of segments or for one ungrouped segment;
// the field that does not apply is 0.
struct Pipe_group_entry {
    int group;     // group element, 0 for an ungrouped segment
    int count;
    int segment;   // the ungrouped segment's element
};

bool is_member(const Pipe_group_entry &g, const Pipe_segment &s)
{
    // The first test serves group rows, the second rows of ungrouped segments, which are matched
    // by their element.
    return (g.segment == 0 && s.group == g.group) || (g.group == 0 && s.element == g.segment);
}

// A centre conic becomes a polynomial pcurve; it stays a conic when the
// conversion fails, so that the entity keeps a valid curve.
void centre_conic_to_pcurve(Gco_data *gco_data, int id)
{
    Gco_data &r = gco_data[id];
    // Entity type 2 is a conic and 6 a pcurve; other curves pass through unchanged.
    if (!r.header || r.header->entity_type != 2) return;
    auto *conic = static_cast<Gco_conic *>(r.entity);
    Gco_pcurve *pcurve = nullptr;
    if (conic_to_poly_pcurve_tol(conic, 0.001, &pcurve) != 0 || !pcurve) return;
    // The conic is freed once its replacement exists, and the entity pointer and the type in the
    // header change together, as later code casts the pointer by that type.
    free_conic(&conic);
    r.entity = pcurve;
    r.header->entity_type = 6;
}

// Links count rows from 1 so that 0 can mean a free end; subtract 1 before using one as an index.
struct Chain_row {
    int curve, start_link, end_link;   // links: 1-based rows, 0 free
};

bool curve_end_points(Gco_data *gco_data, int id, double p0[3], double p1[3])
{
    // Parameters 0 and 1 are the two ends of the curve; both points come back from one call, three
    // coordinates after the other.
    const double t[2] = {0.0, 1.0};
    double p[6];
    if (eval_curve_points(gco_data, id, 2, t, 1, p) != 0) return false;
    std::memcpy(p0, p, 3 * sizeof(double));
    std::memcpy(p1, p + 3, 3 * sizeof(double));
    return true;
}

double distance(const double a[3], const double b[3])
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// At debug level 30 the chaining is traced on the screen.
bool tracing_chains(void)
{
    return cat_debug_level == 30;
}

// The connection table; placed rows show their curve id negated.
void trace_rows(const std::vector<Chain_row> &rows, const std::vector<bool> &placed)
{
    for (size_t r = 0; r < rows.size(); ++r)
        print_screen_message("%d %d %d %d\n", static_cast<int>(r) + 1, placed[r] ? -rows[r].curve : rows[r].curve,
                             rows[r].start_link, rows[r].end_link);
}

// The rows' ends that meet within tol are linked, each end once.
void link_rows(Gco_data *gco_data, std::vector<Chain_row> &rows, double tol)
{
    const size_t n = rows.size();
    std::vector<std::array<double, 6>> ends(n);
    std::vector<bool> known(n);
    for (size_t r = 0; r < n; ++r) {
        // A curve whose ends cannot be evaluated is left out of the linking and ends up as a chain
        // of its own.
        known[r] = curve_end_points(gco_data, rows[r].curve, &ends[r][0], &ends[r][3]);
        if (tracing_chains() && known[r]) {
            print_screen_message("%d\n", static_cast<int>(r) + 1);
            print_screen_message("%g, %g, %g\n", ends[r][0], ends[r][1], ends[r][2]);
            print_screen_message("%g, %g, %g\n", ends[r][3], ends[r][4], ends[r][5]);
        }
    }
    for (size_t r = 0; r < n; ++r) {
        if (!known[r] || (rows[r].start_link && rows[r].end_link)) continue;
        const double *p0 = &ends[r][0], *p1 = &ends[r][3];
        for (size_t p = r + 1; p < n; ++p) {
            if (!known[p] || (rows[p].start_link && rows[p].end_link)) continue;
            const double *q0 = &ends[p][0], *q1 = &ends[p][3];
            const int rr = static_cast<int>(r) + 1, pp = static_cast<int>(p) + 1;
            // The four tests pair start or end of r with start or end of p and look at r's link
            // again, as an earlier test may just have set it. If row 1 ends where row 2 starts,
            // row 1 gets end link 2 and row 2 start link 1.
            if (!rows[r].start_link && distance(p0, q0) < tol) {
                rows[r].start_link = pp;
                rows[p].start_link = rr;
            }
            if (!rows[r].start_link && distance(p0, q1) < tol) {
                rows[r].start_link = pp;
                rows[p].end_link = rr;
            }
            if (!rows[r].end_link && distance(p1, q0) < tol) {
                rows[r].end_link = pp;
                rows[p].start_link = rr;
            }
            if (!rows[r].end_link && distance(p1, q1) < tol) {
                rows[r].end_link = pp;
                rows[p].end_link = rr;
            }
        }
    }
}

// The rows as chains of curve ids in travel order (curves reversed where
// they run against it). Chains start at rows with one free end; rows left
// over (alone, or closing into a loop) start chains of their own.
std::vector<std::vector<int>> chain_rows(Gco_data *gco_data, std::vector<Chain_row> &rows, double tol)
{
    std::vector<std::vector<int>> chains;
    const int n = static_cast<int>(rows.size());
    std::vector<bool> placed(static_cast<size_t>(n), false);
    int left = n;
    // With one_free set this finds an unplaced row that has exactly one free end, which is the end
    // of an open chain; without it any unplaced row will do.
    auto start_row = [&](bool one_free) {
        for (int r = 0; r < n; ++r) {
            if (placed[static_cast<size_t>(r)]) continue;
            const bool s_free = rows[static_cast<size_t>(r)].start_link == 0;
            const bool e_free = rows[static_cast<size_t>(r)].end_link == 0;
            if (!one_free || s_free != e_free) return r;
        }
        return -1;
    };
    while (left > 0) {
        int r = start_row(true);
        // Open chains have to be used up first: starting in the middle of one would split it. What
        // remains is a lone row or a closed loop, where the start does not matter.
        if (r < 0) r = start_row(false);
        if (r < 0) break;
        std::vector<int> chain;
        if (tracing_chains()) {
            print_screen_message("List %d of connections\n", static_cast<int>(chains.size()));
            trace_rows(rows, placed);
        }
        // Placed forward unless only its end is free.
        bool forward = !(rows[static_cast<size_t>(r)].start_link != 0 && rows[static_cast<size_t>(r)].end_link == 0);
        for (int steps = 0; r >= 0 && steps < n; ++steps) {
            Chain_row &row = rows[static_cast<size_t>(r)];
            placed[static_cast<size_t>(r)] = true;
            --left;
            // The curve itself is reversed, not just marked, so that its end meets the start of
            // the next one in the list.
            if (!forward) reverse_curve(&gco_data[row.curve]);
            chain.push_back(row.curve);
            // The link at the end by which the chain leaves this row.
            const int far = forward ? row.end_link : row.start_link;
            if (tracing_chains()) print_screen_message("%d %d %d\n", r + 1, forward ? row.curve : -row.curve, far);
            const int next = far - 1;
            // A free end finishes an open chain, and a row already placed finishes a loop.
            if (far == 0 || placed[static_cast<size_t>(next)]) break;
            // If the next row's start links back to this one it is entered at its start and runs
            // forward; otherwise it is entered at its end and gets reversed.
            forward = rows[static_cast<size_t>(next)].start_link == r + 1;
            r = next;
        }
        if (tracing_chains()) {
            print_screen_message("Ordered list of curve ids\n");
            // The first number is the position of the chain's first curve in the whole order: with
            // five rows and a first chain of three, the second chain reports 5 - 0 - 2 + 1 = 4.
            print_screen_message("scurve %d mcurve %d\n", n - left - static_cast<int>(chain.size()) + 1,
                                 static_cast<int>(chain.size()));
            for (int id : chain) print_screen_message("%d ", id);
            print_screen_message("\n");
        }
        chains.push_back(chain);
        // Rows still unplaced mean that the curves do not form one run, so a further chain and
        // with it a further pipe will follow.
        if (left > 0) {
            if (tracing_chains()) print_screen_message("*****\n");
            print_progress_warn("Warn: Gap found in segment center curves > %g\n", tol);
        }
    }
    if (tracing_chains()) {
        print_screen_message("Final list of connections\n");
        trace_rows(rows, placed);
        print_screen_message("\n");
    }
    return chains;
}

}  // namespace

// Works in two passes: the headers are gathered into a table of groups, then for one table row at
// a time the member curves are made, joined into chains, covered by one pipe per chain and put
// into a detail.
void dr_cat_pipe_group(double *xmat, int lmat, int element, int layer, int colour, Gco_data *gco_data,
                       int *num_ents, int *ier)
{
    *ier = 0;
    const int nseg = lmat >= 1 ? get_word(xmat, 0) : 0;
    if (nseg < 0 || 1LL + 4LL * nseg > lmat) {
        *ier = -1;
        return;
    }
    std::vector<Pipe_group_entry> table;
    for (int k = 0; k < nseg; ++k) {
        Pipe_segment s{};
        // Just the group and the element are used in this pass, so the block position and the
        // layer are not filled in properly here.
        read_segment(xmat, lmat, k, 0, &s);
        bool found = false;
        for (Pipe_group_entry &g : table)
            if (s.group != 0 && g.group == s.group) {
                ++g.count;
                found = true;
            }
        // An ungrouped segment gets a row of its own. Segments with groups 7, 0, 7 give two rows:
        // group 7 with count 2, and the single segment.
        if (!found) table.push_back({s.group, 1, s.group == 0 ? s.element : 0});
    }
    // The tolerance is 0.001 mm expressed in model units: with 25.4 mm per unit it becomes about
    // 0.0000394.
    const double tol = 0.001 / (translator_options.units > 0 ? translator_options.units : 1.0);
    bool failed = false;
    for (const Pipe_group_entry &g : table) {
        char name[96] = "";
        if (read_ident(g.group != 0 ? g.group : g.segment, name))
            print_progress_info("pipe group catia id %d ident %s has %d entities\n",
                                g.group != 0 ? g.group : g.segment, name, g.count);
        std::vector<int> curves;
        double radius = 0.0;
        int pipe_colour = 0, last_layer = layer, last_element = element, last_k = 0;
        // The walk starts at the first block for each table row. Blocks have no index, so the
        // sizes of non-members must be added up as well to find the members.
        int block = 1 + 4 * nseg;
        for (int k = 0; k < nseg && block < lmat; ++k) {
            Pipe_segment s{};
            s.layer = layer;
            read_segment(xmat, lmat, k, block, &s);
            if (s.size < 1 || s.size > lmat - block) {
                *ier = -1;
                return;
            }
            if (!is_member(g, s)) {
                block += s.size;
                continue;
            }
            last_layer = s.layer;
            last_element = s.element;
            last_k = k;
            // The first member that yields a curve sets the radius and colour for the whole row; a
            // later one with another radius is reported but does not change it.
            if (curves.empty()) {
                pipe_colour = s.colour;
                if (colour > 0) {
                    print_progress_info("Colour %d %d\n", s.colour, colour);
                    pipe_colour = colour;
                }
                radius = 0.5 * s.diameter;
            } else if (std::fabs(0.5 * s.diameter - radius) > 1e-5) {
                print_progress_warn("Warning radius if different %g %g\n", radius, 0.5 * s.diameter);
            }
            const int n = *num_ents;
            const int r = make_pipe_centre_curve(xmat, lmat, element, k, nseg, s, gco_data, n);
            if (r < 0) {
                *ier = -1;
                return;
            }
            if (r == 0) {
                *num_ents = n + 1;
                char seg_ident[96] = "";
                if (read_ident(s.element, seg_ident) && seg_ident[0]) {
                    print_progress_info("pipe group catia id %d %s has segment %d %s \n", s.group, name, s.element,
                                        seg_ident);
                    add_tag_attribute(gco_data, n, seg_ident);
                }
                // Comes before the linking, so the end points compared later are those of the
                // curve that stays in the slot.
                centre_conic_to_pcurve(gco_data, n);
                curves.push_back(n);
            } else {
                failed = true;
            }
            block += s.size;
            // A row for an ungrouped segment has a single member, so the rest of the array need
            // not be walked.
            if (g.group == 0) break;
        }
        std::vector<std::vector<int>> chains;
        // One curve is a chain as it stands; with none there is no chain and no pipe is made.
        if (curves.size() == 1) {
            chains.push_back(curves);
        } else if (curves.size() > 1) {
            std::vector<Chain_row> rows;
            for (int c : curves) rows.push_back({c, 0, 0});
            if (tracing_chains()) {
                print_screen_message("Unordered curve ids of segments\n");
                for (int c : curves) print_screen_message("%d ", c);
                print_screen_message("\n");
            }
            link_rows(gco_data, rows, tol);
            chains = chain_rows(gco_data, rows, tol);
        }
        std::vector<int> pipes;
        for (size_t c = 0; c < chains.size(); ++c) {
            // A slot whose pipe could not be made is not counted, so the next chain uses it again.
            const int slot = *num_ents;
            if (!make_pipe_primitive(chains[c].data(), static_cast<int>(chains[c].size()), radius, last_layer, element,
                                     gco_data, slot))
                continue;
            *num_ents = slot + 1;
            pipes.push_back(slot);
            add_colour_attribute(gco_data, slot, 100, colour_as_rgb(PIPE_MODEL, pipe_colour));
            if (name[0]) {
                char chain_name[120];
                // The first chain keeps the plain name and later ones get a number: G1, G1_1,
                // G1_2.
                if (c == 0) std::snprintf(chain_name, sizeof chain_name, "%s", name);
                else std::snprintf(chain_name, sizeof chain_name, "%s_%-d", name, static_cast<int>(c));
                add_tag_attribute(gco_data, slot, chain_name);
            }
            char label[40];
            // Label, element and layer come from the last member walked, so the chains of one
            // table row share them.
            std::snprintf(label, sizeof label, "pipe segment %d", last_k + 1);
            print_cat_ent_processed(PIPE_MODEL, last_element, last_layer, label, slot);
        }
        if (cat_debug_level != 0) print_progress_debug("DEBUG: Created pipeline detail %d\n", *num_ents);
        const int detail = *num_ents;
        // Unlike in dr_cat_pipe, the detail does not depend on the pipelines option or on the
        // number of pipes: each table row gets one.
        const int made = make_pipe_detail(pipes, layer, element, name, gco_data, detail);
        if (made > 0) print_progress_info("Add pipegroup detail id %d %s\n", detail, name);
        *num_ents += made;
    }
    if (failed) *ier = -1;
}
