// Element type codes: the reader never dispatches on the raw type byte of an
// INDEX record, only on the type code made here from the raw type, the
// subtype, the links of some records and the solid-reading switches. Also
// the pipe record check and the curve kind of curve elements, and `cirtps`,
// the interface call that hands type codes to the element decoders.
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_read_state.h"

#include <climits>

#include "platform/platform.h"
#include "runtime/options.h"

int &cat_csg_read_mode = cat_read_state.model.csg_read_mode;
int &cat_skin_read_mode = cat_read_state.model.skin_read_mode;

namespace {

bool polyhedral_entities_allowed()
{
    return cat_read_state.env.allow_pol_ent.set;
}

int elem_type(int i, bool full);

// The type code without following any link: what a nested lookup of the
// type rules may ask, so that records linking to each other can never send
// the type rules round in circles.
int shallow_type(int i)
{
    return elem_type(i, false);
}

bool is_polyhedral_partner(int self, int target, int *subtype)
{
    if (target < 0 || target == self || shallow_type(target) != -2) return false;
    *subtype = get_elem_subtype(target);
    return true;
}

// Raw type 17: the second polyhedral form when link 1 (or, after a -2
// partner of another subtype, link 2) leads to a -2 record of subtype 1.
int polyhedral_type(int i)
{
    int subtype = 0;
    if (!is_polyhedral_partner(i, get_index_ptr(i, 10), &subtype)) return 117;
    if (subtype == 1) return 317;
    if (is_polyhedral_partner(i, get_index_ptr(i, 11), &subtype) && subtype == 1) return 317;
    return 117;
}

int elem_type(int i, bool full)
{
    int word = 0;
    if (i < 0 || i > INT_MAX / 4 - 1 || read_block_word(CAT_BLOCK_INDEX, 4 * (i + 1), &word) != 0) return CAT_TYPE_NONE;
    const int t = static_cast<int>((static_cast<unsigned>(word) >> 24) & 0xFF);
    const int s = static_cast<int>((static_cast<unsigned>(word) >> 16) & 0xFF);
    const int csg_entity = translator_options.csg_entity;
    switch (t) {
    case 12: return 24;
    case 14: return s == 2 ? 15 : 14;
    case 16:
        if (!polyhedral_entities_allowed()) return 16;
        return full ? polyhedral_type(i) : 117;
    case 17: return full ? polyhedral_type(i) : 117;
    case 21:
    case 22:
    case 23:
    case 24:
        if (s == 103) return 164;
        if (s == 101) return 165;
        return -t;
    case 82:
    case 86:
    case 87:
    case 88: return t + 100;
    case 131: return full ? check_pipe_record(i) : 163;
    case 232: {
        const int code = 200 + static_cast<signed char>(s);
        if (cat_csg_read_mode) {
            if (code == 205 || code == 206 || code == 207) return code - 200;
            if (code == 216 && polyhedral_entities_allowed()) return 117;
        }
        return code;
    }
    case 249: return 12;
    case 253: return ((s == 52 && cat_skin_read_mode) || (csg_entity > 0 && s == 0)) ? 13 : -3;
    case 254: return (csg_entity > 0 && s == 0) ? 7 : -2;
    default: return t <= 128 ? t : t - 256;
    }
}

bool is_segment_end(int i, int target)
{
    return target >= 0 && target != i && shallow_type(target) == -21;
}

}  // namespace

int get_elem_type(int i)
{
    return elem_type(i, true);
}

// A pipe record is well formed when links 1-3 name one pipe record (-23)
// whose link-2 ring comes back to it through at least one segment record
// (-24, subtype 0-3) that joins two segment ends (-21).
int check_pipe_record(int i)
{
    const int b = get_index_ptr(i, 10);
    const int c = get_index_ptr(i, 11);
    const int d = get_index_ptr(i, 12);
    if (b != c || c != d) return -1001;
    if (b < 0) return -1011;
    if (b == i) return -1021;
    if (shallow_type(b) != -23) return -1002;

    int segments = 0;
    int current = c;
    // A ring that never comes back to the pipe record is as broken as a
    // ring with a missing link.
    for (int step = 0; step < cat_model_state.max_index_records; ++step) {
        const int next = get_index_ptr(current, 11);
        if (next < 0) return -1012;
        if (next == b) return segments > 0 ? 163 : -1003;
        if (next == i) return -1022;
        current = next;
        const int subtype = get_elem_subtype(current);
        if (shallow_type(current) == -24 && subtype >= 0 && subtype <= 3) {
            const int end1 = get_index_ptr(current, 12);
            const int end2 = get_index_ptr(current, 13);
            if (end1 < 0 || end2 < 0) return -1013;
            if (end1 == i || end2 == i) return -1023;
            if (!is_segment_end(i, end1) || !is_segment_end(i, end2)) return -1005;
            ++segments;
        }
    }
    return -1014;
}

int get_curve_kind(int i)
{
    const int data = get_index_ptr(i, 5);
    if (data < 0) return 0;
    static const int curve_heads[2] = {2, 3};
    Cat_subrecord_head head{};
    const int status =
        walk_subrecord_chain(4 * data, curve_heads, 2, 0, cat_model_state.max_index_records - 1, &head);
    if (status != 0) return 0;
    return head.type == 2 ? 103 : 3;
}

int cat_elem_lookup_type(Cat_elem_lookup *ref)
{
    if (!ref->typed) {
        ref->type = ref->i < 0 ? CAT_TYPE_NONE : get_elem_type(ref->i);
        ref->typed = true;
    }
    return ref->type;
}

void cirtps(const int *model, const int *element, int *type, int *subtype, int *spare, int *ier)
{
    (void)model;
    Cat_elem_lookup ref = cat_elem_lookup(*element);
    cirtps_of(&ref, type, subtype, spare, ier);
}

void cirtps_of(Cat_elem_lookup *ref, int *type, int *subtype, int *spare, int *ier)
{
    *ier = 0;
    *spare = 0;
    *subtype = 1;
    const int i = ref->i;
    const int *element = &ref->element;
    int code = cat_elem_lookup_type(ref);
    if (code == 3 || code == 203) {
        const int kind = get_curve_kind(i);
        if (code == 3)
            code = kind;
        else
            code = kind == 0 ? 0 : (kind == 103 ? 204 : 203);
    }
    if (code == 3 || code == 5) {
        int length = 0, status = 0;
        get_bspline_block_len(element, &length, &status);
        if (status == 0 && length > 0) *subtype = 2;
    }
    if (code == 98 || code == 100 || code == -123 || code == -3)
        *subtype = static_cast<signed char>(get_elem_subtype(i) & 0xFF);
    *type = code;
}
