// The data sub-records of feature primitives and the interface queries
// that answer from them: the constraint count and offsets of a thickness
// and the offsets of a shell. They only read.
//
// The sub-record is copied whole and every field is read through bounds
// checks against that copy, so a count or position taken from a damaged
// file fails the query instead of reading past it.
#include "catia4/read/cat_features.h"

#include <cstdlib>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_record_layout.h"

namespace {

// Thickness: the constraint count, then one 24-byte group per constraint
// whose first real is its offset.
constexpr int THICKNESS_COUNT_AT = 18;
constexpr int THICKNESS_OFFSETS_AT = 32;
constexpr int THICKNESS_GROUP = 24;
// Shell: both offsets and the further value.
constexpr int SHELL_OFFSET1_AT = 24;
constexpr int SHELL_OFFSET2_AT = 32;
constexpr int SHELL_VALUE_AT = 42;

// The thickness's data sub-record and its constraint count when every
// offset the count promises lies inside the copy.
bool thickness_count(const Feature_subrecord &data, int *count)
{
    int c = 0;
    if (!data.half(THICKNESS_COUNT_AT, &c) || c < 0) return false;
    double last = 0.0;
    if (c > 0 && !data.real(THICKNESS_OFFSETS_AT + static_cast<long long>(THICKNESS_GROUP) * (c - 1), &last))
        return false;
    *count = c;
    return true;
}

}  // namespace

// ---- the sub-record copy ---------------------------------------------------------------------

Feature_subrecord::Feature_subrecord(int index_address, int kind)
{
    int status = 0;
    const int data = index_address > 0 ? get_index_data_addr(index_address) : -1;
    if (data > 0) p = get_elem_subrecord(data, kind, 1, &length, &status);
    if (!p) length = 0;
}

Feature_subrecord::~Feature_subrecord()
{
    std::free(p);
}

bool Feature_subrecord::half(long long at, int *value) const
{
    if (!p || at < 0 || at + 2 > length) return false;
    *value = cat_record::be16_signed(p + at);
    return true;
}

bool Feature_subrecord::word(long long at, int *value) const
{
    if (!p || at < 0 || at + 4 > length) return false;
    const unsigned char *q = p + at;
    *value = static_cast<int>((static_cast<unsigned>(q[0]) << 24) | (static_cast<unsigned>(q[1]) << 16) |
                              (static_cast<unsigned>(q[2]) << 8) | q[3]);
    return true;
}

bool Feature_subrecord::real(long long at, double *value) const
{
    if (!p || at < 0 || at + 8 > length) return false;
    *value = decode_cat_double(p + at);
    return true;
}

// ---- thickness and shell queries -------------------------------------------------------------

void girsec(const int *model, const int *element, int *count, int *ier)
{
    (void)model;
    *ier = 0;
    *count = 0;
    const Feature_subrecord data(relim_index_address(*element), FEATURE_DATA_KIND);
    if (!thickness_count(data, count)) *ier = 1;
}

void girseg(const int *model, const int *element, const int *c, int *propagation, double *offsets, int *stacks,
            int *ier)
{
    (void)model;
    *ier = 0;
    *propagation = 1;
    for (int k = 0; k < *c; ++k) {
        stacks[k] = -1;
        offsets[k] = 0.0;
    }
    const Feature_subrecord data(relim_index_address(*element), FEATURE_DATA_KIND);
    int count = 0;
    if (!thickness_count(data, &count) || count != *c) {
        *ier = 1;
        return;
    }
    for (int k = 0; k < count; ++k)
        data.real(THICKNESS_OFFSETS_AT + static_cast<long long>(THICKNESS_GROUP) * k, &offsets[k]);
}

void read_shell_offsets(const int *model, const int *element, double *offset1, double *offset2, int *value,
                        int *ier)
{
    (void)model;
    *ier = 0;
    *offset1 = 1.0;
    *offset2 = 0.0;
    *value = 0;
    const Feature_subrecord data(relim_index_address(*element), FEATURE_DATA_KIND);
    double first = 0.0, second = 0.0;
    int further = 0;
    if (!data.real(SHELL_OFFSET1_AT, &first) || !data.real(SHELL_OFFSET2_AT, &second) ||
        !data.half(SHELL_VALUE_AT, &further)) {
        *ier = 1;
        return;
    }
    *offset1 = first;
    *offset2 = second;
    *value = further;
}
