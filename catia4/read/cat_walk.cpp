// The structure walkers of the emulated CATIA V4 interface: composite-curve
// member counts, pipe segments and their bends, CSG expressions, space and
// draw ditto transforms, boundary lists of volumes, skins and faces, support
// elements, and the sub-records of the model's misc1 element. Each walk
// follows links of the current model's INDEX records and is bounded by the
// model's max index records; a damaged structure is an error of that element.
#include "catia4/read/cat_model.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/masks.h"
#include "runtime/progress.h"

namespace {


// A bend walk that comes back to where it started ends the pipe.
constexpr int PIPE_BEND_LOOP = 1;

// Sub-record type under which read_csg_items looks up the expression.
constexpr int CSG_EXPRESSION = 11;
// Marks an item that is dropped together with the one after it. Read as a signed half it is
// -32761, which is_csg_operator would accept, so it has to be taken out before the operators are
// reduced.
constexpr int CSG_SKIP_ITEM = 0x8007;
// Twelve 8-byte reals counted as 4-byte words, 96 bytes in all.
constexpr int DITTO_TRANSFORM_WORDS = 24;

// A negative i, the result of a broken link, gives -1, so callers can test the count directly and
// their "too few links" branches also catch it.
int link_count_at(int i)
{
    return i < 0 ? -1 : get_index_link_count(4 * i);
}

// Bends and segments share type -24; subtype 4 is the bend, while next_pipe_segment accepts
// subtypes 1 to 3 as segments.
bool is_pipe_bend(int i)
{
    return i >= 0 && get_elem_type(i) == -24 && get_elem_subtype(i) == 4;
}

// A failed visibility query counts as 0, so the pipe walk passes over such an element unless
// noshow_mask is set.
int show_flag_of(int i)
{
    const int model = 1;
    const int element = get_index_elem_number_at(i);
    int show = 0, pick, colour, blank, thickness, line_type, ier = 0;
    cirvis(&model, &element, &show, &pick, &colour, &blank, &thickness, &line_type, &ier);
    return ier == 0 ? show : 0;
}

// The 16-bit items of a CSG expression: a count n then n - 1 items.
bool read_csg_items(int solid, std::vector<int> *items, int *status)
{
    int length = 0;
    unsigned char *data = get_elem_subrecord(get_elem_data_addr(solid), CSG_EXPRESSION, 1, &length, status);
    if (!data) return false;
    const int halves = length / 2;
    // Items are big-endian 16-bit values and the count includes its own half: n = 4 means three
    // items in bytes 2 to 7. A sub-record too short for one half gives 0 and is refused below.
    const int n = halves > 0 ? static_cast<int16_t>(static_cast<uint16_t>((data[0] << 8) | data[1])) : 0;
    // The count may not claim more items than the sub-record holds.
    if (n < 1 || n > halves) {
        std::free(data);
        *status = CAT_IER_BROKEN;
        return false;
    }
    items->clear();
    for (int k = 1; k < n; ++k)
        items->push_back(static_cast<int16_t>(static_cast<uint16_t>((data[2 * k] << 8) | data[2 * k + 1])));
    std::free(data);
    *status = 0;
    return true;
}

// An operator is stored as its code plus 0x8000, so code 1 reads as -32767. The result marks -j
// written by get_csg_operations stay above -32000, because each reduction removes two of at most
// 32766 items, and so they count as operands.
bool is_csg_operator(int item)
{
    return item <= -32000;
}

// The primitive that operand k names: INDEX word 11 + k of the owner.
bool csg_primitive(int owner, int k, int *element)
{
    // Zero and negative operands pass through unchanged; -j stands for the result of triple j and
    // has no INDEX link to resolve.
    if (k < 1) {
        *element = k;
        return true;
    }
    const int target = get_index_ptr(owner, 11 + k);
    if (target < 0) return false;
    *element = get_index_elem_number_at(target);
    return true;
}

}  // namespace

// ---- composite curves --------------------------------------------------------------------

void get_ccv_curve_count(const int *model, const int *element, int *count, int *ier)
{
    (void)model;
    *count = 0;
    Cat_subrecord_head head{};
    *ier = find_chained_subrecord(*element, 2, 1, &head);
    if (*ier != 0) return;
    // The count is the half word just behind the 8-byte sub-record head. A failed read is turned
    // into 0, so it ends as CAT_IER_EMPTY like a stored count of zero or less.
    if (read_block_half(CAT_BLOCK_DATA, head.address + 8, count) != 0) *count = 0;
    if (*count <= 0) *ier = CAT_IER_EMPTY;
}

// ---- pipes ------------------------------------------------------------------------------------

namespace {

// The bend of a pipe segment, through links 5 and 6 of the segment and of
// the records its links lead to. 0 with the bend (or -1 for none), or 1 when
// the links come back to where they started.
int find_pipe_bend(int segment, int *bend)
{
    *bend = -1;
    // One step goes from the segment to its link-6 record, from there over link 5 to a neighbour,
    // and then to the next record to test. The step bound also catches a loop that closes without
    // passing the starting segment, which the comparison with segment alone would miss.
    int current = segment;
    for (int step = 0; step < cat_model_state.max_index_records; ++step) {
        // Links 5 and 6 are words 14 and 15, as link n sits in word 9 + n. A record with fewer
        // than five links, or a broken one with count -1, ends the search without a bend.
        if (link_count_at(current) <= 4) return 0;
        const int link5 = get_index_ptr(current, 14);
        const int link6 = get_index_ptr(current, 15);
        if (is_pipe_bend(link5)) {
            *bend = link5;
            return 0;
        }
        if (is_pipe_bend(link6)) {
            *bend = link6;
            return 0;
        }
        // Both links pointing back at the record itself mean that nothing is joined here, which is
        // a normal end and not a loop.
        if (link5 == current && link6 == current) return 0;
        // A link-6 record that is no segment of five links leads nowhere the
        // walk can follow: it could not move on from here, so no bend.
        if (link6 < 0 || link_count_at(link6) != 5) return 0;
        const int across = get_index_ptr(link6, 14);
        const int links = link_count_at(across);
        // The way on depends on the neighbour's link count: link 4 (word 13) with four or more
        // links, link 2 (word 11) with two or three. With fewer, next stays -1 and the search ends
        // without a bend.
        int next = -1;
        if (links >= 4)
            next = get_index_ptr(across, 13);
        else if (links == 2 || links == 3)
            next = get_index_ptr(across, 11);
        if (next < 0) return 0;
        if (next == segment || next == current) return 1;
        current = next;
    }
    return 1;
}

}  // namespace

// Iterator over the segments of a pipe: pass previous = 0 first, then the segment returned, until
// end or ier is set. Type 163 has a ring that hangs on link 1 and is chained through link 2. Type
// 164 is its own single segment and is returned whatever previous holds, without end being set, so
// a caller must not loop on it.
void next_pipe_segment(const int *model, const int *pipe, const int *previous, int *segment, int *bend,
                       int *subtype, int *end, int *ier)
{
    (void)model;
    *ier = 0;
    *end = 0;
    *segment = 0;
    *bend = 0;
    *subtype = 0;
    const int i = get_elem_index_word(*pipe);
    const int type = i < 0 ? CAT_TYPE_NONE : get_elem_type(i);
    if (type == 164) {
        *segment = *pipe;
        *subtype = 3;
        return;
    }
    if (type != 163) {
        *ier = CAT_IER_NOT_A_PIPE;
        return;
    }
    const int anchor = get_index_ptr(i, 10);
    int current = *previous == 0 ? anchor : get_elem_index_word(*previous);
    if (anchor < 0 || current < 0) {
        *ier = CAT_IER_BROKEN;
        *end = 1;
        return;
    }
    // The segment ring is walked at most once round; a ring that breaks or
    // never returns to its anchor ends the pipe with an error.
    for (int step = 0; step < cat_model_state.max_index_records; ++step) {
        current = get_index_ptr(current, 11);
        if (current < 0) {
            *ier = CAT_IER_BROKEN;
            *end = 1;
            return;
        }
        // The anchor closes the ring and is not itself handed out as a segment.
        if (current == anchor) {
            *end = 1;
            return;
        }
        int show = show_flag_of(current);
        const int s = get_elem_subtype(current);
        if (get_elem_type(current) != -24 || s < 1 || s > 3) continue;
        int found = -1;
        if (find_pipe_bend(current, &found) != 0) {
            *ier = PIPE_BEND_LOOP;
            *end = 1;
            return;
        }
        *bend = 0;
        // Where a bend was found, its show flag replaces the segment's, so the pair is kept or
        // passed over according to the bend.
        if (found >= 0) {
            show = show_flag_of(found);
            *bend = get_index_elem_number_at(found);
        }
        if (show == 1 || noshow_mask != 0) {
            *segment = get_index_elem_number_at(current);
            *subtype = s;
            return;
        }
    }
    *bend = 0;
    *ier = CAT_IER_BOUND;
    *end = 1;
}

// Counts by driving next_pipe_segment, so hidden segments are left out unless noshow_mask is set.
// Type 164 is answered first because the iterator would not report an end for it.
void count_pipe_segments(const int *model, const int *pipe, int *count, int *ier)
{
    *ier = 0;
    *count = 0;
    const int i = get_elem_index_word(*pipe);
    if (i >= 0 && get_elem_type(i) == 164) {
        *count = 1;
        return;
    }
    int previous = 0;
    for (;;) {
        int segment = 0, bend = 0, subtype = 0, end = 0, status = 0;
        next_pipe_segment(model, pipe, &previous, &segment, &bend, &subtype, &end, &status);
        // Walk errors are shifted by 1000 to tell them from this function's own code; a bend loop,
        // 1, comes out as 1001.
        if (status != 0) {
            *ier = status + 1000;
            return;
        }
        if (end) return;
        // Each call of next_pipe_segment starts its step bound afresh, so a ring that cycles
        // without meeting the anchor has to be stopped by this total.
        if (++*count >= cat_model_state.max_index_records) {
            *ier = CAT_IER_PIPE_SEGMENT_BOUND;
            return;
        }
        previous = segment;
    }
}

// ---- CSG expressions ----------------------------------------------------------------------------

void count_csg_operations(const int *model, const int *solid, int *count, int *ier)
{
    (void)model;
    *count = 0;
    *ier = 0;
    std::vector<int> items;
    int status = 0;
    if (!read_csg_items(*solid, &items, &status)) {
        // Status -5 is not treated as an error: the count stays 0 and ier stays 0.
        if (status != -5) *ier = CAT_IER_BROKEN;
        return;
    }
    // A lone item is one primitive without an operator, yet it counts as 1 because
    // get_csg_operations writes one triple for it.
    if (items.size() == 1) {
        *count = 1;
        return;
    }
    // Items 1 to n-2: the last item can only be an operand.
    for (size_t k = 0; k + 1 < items.size(); ++k)
        if (items[k] < 0 && (items[k] & 0xFFFF) != CSG_SKIP_ITEM) ++*count;
}

// Turns the expression into count triples of operation, first operand and second operand, so
// triples needs room for 3 * count ints. A positive operand is an element number, and -j is the
// result of the j-th triple. The count is expected from count_csg_operations.
void get_csg_operations(const int *model, const int *solid_and_owner, const int *count, int *triples, int *ier)
{
    (void)model;
    *ier = 0;
    const int p = *count;
    std::vector<int> items;
    int status = 0;
    if (p < 1 || !read_csg_items(solid_and_owner[0], &items, &status)) {
        *ier = CAT_IER_BOUND;
        return;
    }
    // Operand numbers are resolved through the links of the second element when one is given,
    // otherwise through those of the solid itself.
    const int owner = get_elem_index_word(solid_and_owner[1] != 0 ? solid_and_owner[1] : solid_and_owner[0]);
    if (owner < 0 || items.empty()) {
        *ier = CAT_IER_BROKEN;
        return;
    }
    if (items.size() == 1) {
        int primitive = 0;
        if (!csg_primitive(owner, items[0], &primitive)) {
            *ier = CAT_IER_BROKEN;
            return;
        }
        triples[0] = 0;
        triples[1] = primitive;
        triples[2] = 0;
        return;
    }
    std::vector<int> list;
    for (size_t k = 0; k < items.size(); ++k) {
        // The extra ++k drops the item that follows the mark as well, so neither can be mistaken
        // for an operator or operand.
        if ((items[k] & 0xFFFF) == CSG_SKIP_ITEM) {
            ++k;
            continue;
        }
        list.push_back(items[k]);
    }
    // Prefix order: each operation is the first operator followed by two
    // operands; it is replaced by -j so that later operations use its result.
    for (int j = 1; j <= p; ++j) {
        // With p binary operators a full expression has 2p + 1 items and each reduction removes
        // two: for p = 2 the limit is 5, then 3. Items behind the limit are ignored.
        const long long limit = 2LL * p + 1 - 2LL * (j - 1);
        const size_t scan = static_cast<size_t>(limit) < list.size() ? static_cast<size_t>(limit) : list.size();
        // Example: -32767, -32766, 1, 2, 3 with p = 2. The first pass stops at k = 1 and writes
        // code 2 on primitives 1 and 2, leaving -32767, -1, 3. The second writes code 1 on -1 and
        // primitive 3.
        size_t k = 0;
        while (k + 2 < scan &&
               !(is_csg_operator(list[k]) && !is_csg_operator(list[k + 1]) && !is_csg_operator(list[k + 2])))
            ++k;
        if (k + 2 >= scan) {
            *ier = CAT_IER_BROKEN;
            return;
        }
        int *triple = triples + 3 * (j - 1);
        triple[0] = list[k] + 0x8000;
        if (!csg_primitive(owner, list[k + 1], &triple[1]) || !csg_primitive(owner, list[k + 2], &triple[2])) {
            *ier = CAT_IER_BROKEN;
            return;
        }
        list[k] = -j;
        list.erase(list.begin() + static_cast<long>(k) + 1, list.begin() + static_cast<long>(k) + 3);
    }
    // Codes are translated after all reductions. The else-if chain matters: a stored 8 becomes 4
    // here and must not then be taken for a stored 4, whose final code comes from its first
    // operand.
    for (int j = 0; j < p; ++j) {
        int *triple = triples + 3 * j;
        if (triple[0] == 4) {
            int kind = 0, flag_status = 0;
            get_elem_flag14_kind(&triple[1], &kind, &flag_status);
            if (flag_status != 0) {
                *ier = flag_status;
                return;
            }
            triple[0] = kind;
        } else if (triple[0] == 8) {
            triple[0] = 4;
        } else if (triple[0] == 9) {
            triple[0] = 5;
        }
    }
}

// ---- dittos -----------------------------------------------------------------------------------------

void get_ditto_info(const int *model, const int *ditto, int *workspace, int *transform, int *ier)
{
    (void)model;
    // The head's length counts 8-byte units including the head itself, so 96 bytes of transform
    // need a length of at least 13. The bytes are copied as stored, undecoded, into 24 ints.
    Cat_subrecord_head head{};
    *ier = find_chained_subrecord(*ditto, 2, -1, &head);
    if (*ier != 0) return;
    // Twelve reals as the model stores them; a shorter sub-record is damaged.
    if (8 * head.length - 8 < 4 * DITTO_TRANSFORM_WORDS ||
        read_data_bytes(head.address + 8, 4 * DITTO_TRANSFORM_WORDS, transform) != 0) {
        *ier = CAT_IER_BROKEN;
        return;
    }
    // Workspaces are numbered from 1 and a link value of 0 is the first, so 0 gives 1 and 2 gives
    // 2.
    const int link = find_index_link_word(get_elem_index_word(*ditto), 0, 1);
    if (link < 0) {
        *ier = CAT_IER_EMPTY;
        return;
    }
    *workspace = link / 2 + 1;
}

// Builds a plane transform from stored x, y, angle and scale: the image of the x axis, the image
// of the y axis, then the origin. With angle 0 and scale 2 it is 2, 0, 0, 2, x, y. The ditto must
// lie on the current plane.
void get_dditto_info(const int *model, const int *ditto, int *workspace, double *transform, int *ier)
{
    (void)model;
    *ier = 0;
    const int i = get_elem_index_word(*ditto);
    if (i < 0) {
        *ier = CAT_IER_NO_DATA;
        return;
    }
    if (get_index_owner_num(4 * i) != cat_model_state.current_plane) {
        *ier = CAT_IER_OTHER_PLANE;
        return;
    }
    int length = 0, status = 0;
    unsigned char *data = get_elem_subrecord(get_elem_data_addr(*ditto), 2, 1, &length, &status);
    if (!data) {
        *ier = status == -9999 ? CAT_IER_NO_MEMORY : CAT_IER_NO_DATA;
        return;
    }
    // Four 8-byte reals are decoded below, so anything shorter is refused before it is read.
    if (length < 32) {
        std::free(data);
        *ier = CAT_IER_NO_DATA;
        return;
    }
    const double x = decode_cat_double(data);
    const double y = decode_cat_double(data + 8);
    const double angle = decode_cat_double(data + 16);
    const double scale = decode_cat_double(data + 24);
    std::free(data);
    const double sc = scale * std::cos(angle);
    const double ss = scale * std::sin(angle);
    transform[0] = sc;
    transform[1] = ss;
    // For an angle of 0 this stores 0 and not the negative zero that plain negation would give.
    transform[2] = std::fabs(ss) > 1e-6 ? -ss : ss;
    transform[3] = sc;
    transform[4] = x;
    transform[5] = y;
    const int detail = find_index_link_of_kind(4 * i, 0, 1);
    if (detail < 0) {
        *ier = CAT_IER_NO_DATA;
        return;
    }
    *workspace = detail / 8 + 1;
}

// ---- boundary lists and supports --------------------------------------------------------------------

void next_boundary_entity(const int *model, const int *element, const int *current, int *next, int *end, int *ier)
{
    (void)model;
    *ier = 0;
    *end = 0;
    *next = 0;
    // Iterator over the element's links: current = 0 asks for the first boundary entity, later
    // calls pass the one returned before. Links are numbered from 1 and addresses are in bytes,
    // four times the record index.
    const int i = get_elem_index_word(*element);
    if (i < 0) {
        *ier = CAT_IER_BROKEN;
        return;
    }
    const int b = 4 * i;
    const int n = get_index_link_count(b);
    if (n <= 0) {
        *ier = CAT_IER_EMPTY;
        return;
    }
    if (*current == 0) {
        for (int link = 1; link <= n; ++link) {
            const int target = get_index_link_addr(b, link);
            if (target == -2) {
                *ier = CAT_IER_BROKEN;
                return;
            }
            // An empty link is passed over while looking for the first entity, whereas after a
            // member it ends the list.
            if (target <= 0) continue;
            const int type = get_elem_type_at(target);
            // A type 13 link back to the element itself is not a boundary, hence the comparison
            // with b.
            if (type == 6 || type == 12 || (type == 13 && target != b)) {
                *next = get_index_elem_number_at(target / 4);
                return;
            }
        }
        *end = 1;
        return;
    }
    // The current member is found again by pointer: the low 24 bits of its first data word are
    // matched against those of the links. The top byte is masked off on both sides because it is
    // not part of the comparison.
    int word = 0;
    const int a = get_elem_data_addr(*current);
    if (a < 0 || read_block_word(CAT_BLOCK_DATA, a, &word) != 0) {
        *ier = CAT_IER_NOT_A_MEMBER;
        return;
    }
    const unsigned pointer = static_cast<unsigned>(word) & 0x00FFFFFFu;
    for (int link = 1; link <= n; ++link) {
        int link_word = 0;
        // Link 1 lies 40 bytes into the record, which is word 10 as used by get_index_ptr.
        if (read_block_word(CAT_BLOCK_INDEX, b + 36 + 4 * link, &link_word) != 0) {
            *ier = CAT_IER_BROKEN;
            return;
        }
        if ((static_cast<unsigned>(link_word) & 0x00FFFFFFu) != pointer) continue;
        if (link == n) {
            *end = 1;
            return;
        }
        // The entity after a match is returned without a type check; the type filter applies to
        // the first one alone.
        const int target = get_index_link_addr(b, link + 1);
        if (target == -2) {
            *ier = CAT_IER_BROKEN;
            return;
        }
        if (target <= 0) {
            *end = 1;
            return;
        }
        *next = get_index_elem_number_at(target / 4);
        return;
    }
    *ier = CAT_IER_NOT_A_MEMBER;
}

// Finds the support through link 3. A type 6 element first steps over its link 1 to the record
// that carries that link. Records of negative type are then followed through link 1 until a type
// of zero or more is reached.
void get_support_element(const int *model, const int *element, int *support, int *type, int *ier)
{
    (void)model;
    *ier = 0;
    const int i = get_elem_index_word(*element);
    if (i < 0) {
        *ier = CAT_IER_BROKEN;
        return;
    }
    int record = i;
    if (get_elem_type(i) == 6) {
        record = get_index_ptr(i, 10);
        if (record < 0) {
            *ier = CAT_IER_BROKEN;
            return;
        }
    }
    int target = get_index_ptr(record, 12);
    if (target < 0) {
        *ier = CAT_IER_BROKEN;
        return;
    }
    int code = get_elem_type(target);
    // The bound ends a chain of negative-type records that closes on itself.
    for (int step = 0; code < 0; ++step) {
        if (step >= cat_model_state.max_index_records - 1) {
            *ier = CAT_IER_BOUND;
            return;
        }
        target = get_index_ptr(target, 10);
        if (target < 0) {
            *ier = CAT_IER_BROKEN;
            return;
        }
        code = get_elem_type(target);
    }
    *support = get_index_elem_number_at(target);
    *type = code;
}

// ---- the misc1 element -------------------------------------------------------------------------------

unsigned char *read_misc1_subrecord(int kind, int type, int n, int *status)
{
    // The caller owns the returned buffer and releases it with std::free. It must check status as
    // well as the pointer, since a failed read still returns the buffer.
    int data_address = 0;
    *status = find_misc_subrecord(kind, &data_address);
    if (*status != 0) {
        if (cat_debug_level == 20) print_progress_error("Error: Failed to get misc1 dra\n");
        return nullptr;
    }
    int address = 0, length = 0;
    *status = find_elem_subrecord(data_address, type, n, &address, &length);
    if (*status != 0) {
        if (cat_debug_level == 20) print_progress_warn("Warning: Failed to find mics1 sub record type %d\n", type);
        return nullptr;
    }
    // At least one byte is allocated, so an empty sub-record still gives a buffer and a null
    // pointer keeps meaning failure.
    auto *data = static_cast<unsigned char *>(std::calloc(length > 0 ? static_cast<size_t>(length) : 1, 1));
    if (!data) {
        if (cat_debug_level == 20)
            print_progress_error("Error: Failed to malloc memory for misc1 sub record %d data\n", type);
        *status = -1;
        return nullptr;
    }
    *status = read_data_bytes(address, length, data);
    if (*status != 0 && cat_debug_level == 20)
        print_progress_error("Error: Failed to read misc1 sub record %d data\n", type);
    return data;
}
