// The reader's own versions of the CATIA V4 interface calls that walk a
// model the way an application program does: the entity search `gisetl`
// over the rings of the current workspace, the wanted-type list, the
// workspace and background-plane switches, the draft iterator, and the calls
// that only have to have been made. Every walk is bounded by the model's max
// index records.
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_read_state.h"

#include <cstdint>
#include <cstdlib>

int &cat_single_entity = cat_read_state.model.single_entity;
int &cat_single_link_cursor = cat_read_state.model.single_link_cursor;
Cat_draft_table &cat_draft_table = cat_read_state.model.draft_table;

namespace {


bool wants_refined_curves(int ntypes, const int *types)
{
    for (int k = 0; k < ntypes; ++k) {
        const int t = types[k];
        if (t == 3 || t == 20 || t == 21 || t == 22 || t == 23) return true;
    }
    return false;
}

bool is_wanted(int type, int ntypes, const int *types)
{
    if (type <= 0) return false;
    if (ntypes == 0) return true;
    for (int k = 0; k < ntypes; ++k)
        if (types[k] == type) return true;
    return false;
}

// The element number the search gives for a record of its walk (refine: the
// wanted types call for curve kinds), 0 when it passes the record over.
int element_given(int record, int type, int ntypes, const int *types, bool refine)
{
    if (refine && type == 3) type = get_curve_kind(record);
    if (!is_wanted(type, ntypes, types)) return 0;
    return get_index_elem_number_at(record);
}

// Single-entity mode: the targets of the entity's links from the cursor on.
void next_linked_entity(int *element, int *end, int *ier)
{
    const int i = get_elem_index_word(cat_single_entity);
    const int b = i < 0 ? -1 : 4 * i;
    const int count = b < 0 ? -2 : get_index_link_count(b);
    if (count < 0) {
        *ier = CAT_IER_BROKEN;
        return;
    }
    if (cat_single_link_cursor > count) {
        *element = 0;
        *end = 1;
        return;
    }
    const int target = get_index_link_addr(b, cat_single_link_cursor);
    ++cat_single_link_cursor;
    const int data = target > 0 ? get_index_data_addr(target) : -1;
    if (data <= 0) {
        *ier = CAT_IER_BROKEN;
        return;
    }
    *element = data / 8 + 1;
}

}  // namespace

// ---- the entity search ------------------------------------------------------------------

// A workspace is a chain of rings: each ring starts with a type-0 record,
// word 7 leads round the ring and word 11 of a ring start leads to the next
// ring, the chain closing at the workspace's first record. The search
// resumes after the previous element and crosses ring starts as it meets
// them, so that the end is recognised in the same way for every ring,
// including a workspace whose only ring start links to itself.
namespace {

// Visits the records of the current workspace's rings in walk order from
// current on: visit(record, type code) for every record that is no ring
// start, until it returns true. Returns that record, or -1 at the end of the
// chain (*end 1), on a broken link or at the walk bound (*ier).
template <class Visit>
int walk_workspace_records(int first, int current, int *end, int *ier, Visit visit)
{
    for (int visited = 0; visited < cat_model_state.max_index_records - 1; ++visited) {
        const int type = get_elem_type(current);
        if (type == 0) {
            const int next_ring = get_index_ptr(current, 11);
            if (next_ring < 0) {
                *ier = CAT_IER_BROKEN;
                return -1;
            }
            if (next_ring == first) {
                *end = 1;
                return -1;
            }
            set_workspace_start(&next_ring);
            current = next_ring;
        } else if (!(type == 4 && get_elem_subtype(current) == 24) && visit(current, type)) {
            return current;
        }
        current = get_index_ptr(current, 7);
        if (current < 0) {
            *ier = CAT_IER_BROKEN;
            return -1;
        }
    }
    *ier = CAT_IER_BOUND;
    return -1;
}

// The first record of the current workspace's walk: word 7 of its first
// ring start, or of the previous element's record. -1 with *ier set when
// there is none.
int first_walk_record(const int *model, int previous, int *first, int *ier)
{
    set_current_model(model, nullptr, ier);
    if (*ier != 0) return -1;
    *first = pointer_word_index(cat_model_state.current_workspace);
    if (*first < 0) {
        *ier = CAT_IER_BROKEN;
        return -1;
    }
    int current;
    if (previous == 0) {
        set_workspace_start(first);
        current = get_index_ptr(*first, 7);
    } else {
        const int record = get_elem_index_word(previous);
        current = record < 0 ? -1 : get_index_ptr(record, 7);
    }
    if (current < 0) *ier = CAT_IER_BROKEN;
    return current;
}

}  // namespace

// A search that finds nothing ends with the end flag, with 1991 at the
// walk bound or with 1992 on a broken link; those two codes stand as they
// are and are not folded into 1999 ("no element found"), so that a caller
// can tell a damaged ring and a bound reached from a workspace that simply
// ends. Every way out of the walk is one of the three, so 1999 is never given.
void gisetl(const int *model, const int *ntypes, const int *types, const int *spare, const int *previous,
            int *element, int *end, int *ier)
{
    (void)spare;
    *element = -9999;
    *end = 0;
    *ier = 0;
    if (cat_single_entity > 0) {
        next_linked_entity(element, end, ier);
        return;
    }
    const int q = *ntypes;
    if (q < 0) {
        set_current_model(model, nullptr, ier);
        if (*ier == 0) *ier = CAT_IER_NEGATIVE_TYPE_COUNT;
        return;
    }
    const bool refine = wants_refined_curves(q, types);
    int first = -1;
    const int current = first_walk_record(model, *previous, &first, ier);
    if (current < 0) return;
    walk_workspace_records(first, current, end, ier, [&](int record, int type) {
        const int number = element_given(record, type, q, types, refine);
        if (number == 0) return false;
        *element = number;
        return true;
    });
}

bool cat_type_code_known(int code)
{
    // Structural and continuation records, and the pipe check's answers.
    if (code == 0 || code == -2 || code == -3 || (code <= -8 && code >= -10) || (code <= -21 && code >= -24) ||
        code == -99 || code == -123 || code == -127 || code <= -1001)
        return code != CAT_TYPE_NONE;
    if (code < 0) return false;
    // Kinds some reader or pass takes, and the primitives of raw type 232.
    static const int kinds[] = {1,  2,  3,  4,  5,  6,  7,  8,  12,  13,  14,  15,  16,  17,  18,  20,  21,  22,
                                23, 24, 26, 27, 28, 30, 35, 37, 38,  46,  47,  80,  81,  82,  83,  85,  86,  87,
                                88, 89, 90, 91, 92, 93, 95, 98, 99,  100, 102, 103, 104, 105, 108, 109, 117, 128,
                                163, 164, 165, 182, 186, 187, 188, 317};
    for (int k : kinds)
        if (k == code) return true;
    return code >= 200 && code <= 327;
}

int find_unread_elements(const int *model, const int *ntypes, const int *types,
                         std::vector<Cat_unread_element> *found)
{
    found->clear();
    int first = -1, end = 0, ier = 0;
    const int current = first_walk_record(model, 0, &first, &ier);
    if (current < 0) return ier;
    walk_workspace_records(first, current, &end, &ier, [&](int record, int type) {
        const int number = get_index_elem_number_at(record);
        int reason = 0;
        if (!cat_type_code_known(type)) reason = CAT_UNREAD_UNKNOWN_TYPE;
        else if (type <= -1001) reason = CAT_UNREAD_BROKEN;
        else if (type > 0 && is_wanted(type, *ntypes, types) && number == 0) reason = CAT_UNREAD_NO_DATA;
        else if (type == 3 && is_wanted(type, *ntypes, types) && get_curve_kind(record) == 0)
            reason = CAT_UNREAD_BROKEN;
        if (reason != 0) found->push_back(Cat_unread_element{record, type, number, reason});
        return false;
    });
    return ier;
}

int count_unreached_elements(const int *model, const int *ntypes, const int *types, const std::vector<uint64_t> &reached,
                             int most, int *count, std::vector<int> *ids)
{
    *count = 0;
    ids->clear();
    const bool refine = wants_refined_curves(*ntypes, types);
    int first = -1, end = 0, ier = 0;
    const int current = first_walk_record(model, 0, &first, &ier);
    if (current < 0) return ier;
    walk_workspace_records(first, current, &end, &ier, [&](int record, int type) {
        const int number = element_given(record, type, *ntypes, types, refine);
        if (number == 0) return false;
        const size_t bit = static_cast<size_t>(record) / 2;
        if (bit / 64 < reached.size() && (reached[bit / 64] >> (bit % 64) & 1u)) return false;
        if ((*count)++ < most) ids->push_back(number);
        return false;
    });
    return ier;
}

int build_wanted_types(int drawing, int *types, int *counts)
{
    static const int solid_types[] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 17, 20, 21, 22, 23, 24, 28, 46, 47, 14};
    static const int drawing_types[] = {80, 81, 82, 83,  86,  87,  88,  89,  93,  100, 102,
                                        91, 99, 98, 90, 95, 182, 186, 187, 188, 188};
    static const int closing_types[] = {103, 117, 163, 317, 13, 35, 164, 165, 18};
    int n = 0;
    for (int t : solid_types) types[n++] = t;
    if (drawing > 0)
        for (int t : drawing_types) types[n++] = t;
    for (int t : closing_types) types[n++] = t;
    for (int k = 0; k < CAT_WANTED_TYPES_MAX; ++k) {
        counts[k] = 0;
        if (k >= n) types[k] = 0;
    }
    return n;
}

// ---- workspaces and planes ------------------------------------------------------------------

void get_workspace_number(const int *workspace, int *number)
{
    *number = 0;
    const int first = pointer_word_index(*workspace);
    if (first < 0 || get_elem_type(first) != 0) return;
    int current = first;
    for (int step = 0; step < cat_model_state.max_index_records; ++step) {
        current = get_index_ptr(current, 7);
        if (current < 0) return;
        const int type = get_elem_type(current);
        if (type == 0) return;
        if (type == 83) {
            const int n = get_index_owner_num(4 * current);
            *number = n > 0 ? n : 0;
            return;
        }
    }
}

void set_current_workspace(const int *model, const int *workspace, int *ier)
{
    (void)model;
    *ier = 0;
    cat_model_state.current_workspace = *workspace;
    int number = 0;
    get_workspace_number(workspace, &number);
    if (number != 0) cat_model_state.current_plane = number;
}

void cisbpl(const int *model, const int *nump, int *numf, int *end, int *ier)
{
    (void)model;
    *ier = 0;
    *end = 0;
    const int first = pointer_address(cat_model_state.current_workspace);
    bool passed = *nump == 0;
    int record = first;
    // A ring that breaks or never comes back ends like the ring's end.
    for (int step = 0; first >= 0 && step < cat_model_state.max_index_records; ++step) {
        record = get_next_index_in_ring(record);
        if (record < 0 || record == first) break;
        const int subtype = get_elem_subtype_at(record);
        if (get_elem_type_at(record) != 83 || (subtype != 128 && subtype != 129)) continue;
        const int number = get_index_owner_num(record);
        if (passed) {
            *numf = number;
            return;
        }
        if (number == *nump) passed = true;
    }
    *end = 1;
}

void cicbpl(const int *model, const int *plane, int *ier)
{
    (void)model;
    cat_model_state.current_plane = *plane;
    *ier = 0;
}

// ---- drafts ------------------------------------------------------------------------------------

void get_next_draft(const int *model, const int *previous, int *draft, int *end, int *ier)
{
    (void)model;
    *ier = 0;
    *end = 0;
    if (!cat_draft_table.built && (build_draft_table() != 0 || !cat_draft_table.built)) {
        *ier = CAT_IER_NO_DATA;
        return;
    }
    const int *entries = cat_draft_table.entries;
    const long long count = entries ? cat_draft_table.count : 0;
    bool after_previous = *previous == 0;
    long long pos = 0;
    while (pos + 3 <= count) {
        const int element = static_cast<int>(entries[pos]);
        const int workspace = entries[pos + 1];
        const long long n = entries[pos + 2];
        if (n < 0) break;
        if (after_previous && workspace == cat_model_state.current_workspace) {
            *draft = element;
            return;
        }
        if (!after_previous && element == *previous) after_previous = true;
        pos += 3 + 2 * n;
    }
    *end = 1;
}

void get_index_elem_number(const int *model, const int *index_ptr, int *element, int *ier)
{
    (void)model;
    *ier = 0;
    const int i = pointer_word_index(*index_ptr);
    if (*index_ptr < 1 || i < 0 || get_index_record_length(i) < 0) {
        *ier = CAT_IER_BAD_INDEX_POINTER;
        return;
    }
    *element = get_index_elem_number_at(i);
}

// ---- calls with nothing to do ------------------------------------------------------------------
// cat_noop stands in for calls the dimension2 readers make; the others stand
// unused (see the header).

void cat_noop(const void *, const void *, const void *, const void *) {}
void cat_noop_ier3(const void *, const void *, int *ier) { *ier = 0; }
void cat_noop_ier4(const void *, const void *, const void *, int *ier) { *ier = 0; }
void cat_noop_ier5(const void *, const void *, const void *, const void *, int *ier) { *ier = 0; }
void cat_noop_ier6(const void *, const void *, const void *, const void *, const void *, int *ier) { *ier = 0; }
void cat_noop_ier7(const void *, const void *, const void *, const void *, const void *, const void *, int *ier)
{
    *ier = 0;
}
void cat_noop_file4(const void *, const void *, const void *, const void *) {}

void get_primitive_ident(const int *model, const int *primitive, const void *spare1, int *length,
                         const void *spare2, int *ier)
{
    (void)model;
    (void)primitive;
    (void)spare1;
    (void)spare2;
    *length = 0;
    *ier = 0;
}

void get_primitive_active(const int *model, const int *primitive, int *inactive, int *ier)
{
    (void)model;
    (void)primitive;
    *inactive = 0;
    *ier = 0;
}
