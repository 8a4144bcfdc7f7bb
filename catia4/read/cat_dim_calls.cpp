// The interface calls that answer a first-form dimension's standard and
// precision, its dimension line, datums, values and tolerances, and the
// centre and radius data of angle and radius dimensions, computed from the
// dimension's sub-record 2 and its INDEX record as CATIA V4 would answer
// them. Each reads its own copy of the record and reports through its
// return code only.
#include "catia4/read/cat_annotations.h"

#include <initializer_list>

#include "catia4/read/cat_drawings.h"
#include "catia4/read/cat_model.h"
#include "runtime/options.h"

namespace {

constexpr int DATUM_LINK_KIND = 74;
constexpr int CHAIN_LINK_KIND = 122;
constexpr int IER_UNKNOWN_SUBTYPE = 5063;
constexpr int IER_NO_DATUM = 5066;
constexpr int IER_BEYOND_VALUES = 5996;
constexpr int IER_NOT_A_DIMENSION = -11;

// Goes from the element to its data and from there to its INDEX record; -1 means that the element
// has no data address.
int element_index(int element)
{
    const int data = get_elem_data_addr(element);
    return data >= 0 ? get_elem_index_addr(data) : -1;
}

int element_type(int element)
{
    Cat_preloaded_elem elem{};
    get_preloaded_elem(&elem);
    // A preloaded dimension answers before the element tables are looked at, whichever element
    // number was passed. annotation_subtype gives the preloaded element the same precedence.
    if (elem.type == 91 && elem.data) return 91;
    const int index = element_index(element);
    return index >= 0 ? get_elem_type_at(index) : CAT_TYPE_NONE;
}

// Start words of the values and of the tolerances, and the tolerance flag
// byte; false for a subtype that has none.
struct Value_layout {
    // Both starts are counted in 4-byte words from the start of the record, so readers multiply
    // them by 4 to get a byte offset.
    long long v0, t0;
    int tolerance;
};

// A false result has two causes, which callers tell apart by r.bad: set, the record is too short;
// clear, the subtype has no values.
bool value_layout(const Dim_bytes &r, int subtype, Value_layout *l)
{
    const int b1 = r.byte(1), nv = r.byte(5);
    const bool dual = r.byte(6) == DUAL;
    if (subtype >= 16 && subtype <= 18) {
        // The run counts must add up to this number: with four values it is 5, or 3 when they are
        // dual pairs. Subtype 16 expects none, so the loop is skipped.
        const int expected = subtype == 16 ? 0 : dual ? nv / 2 + 1 : nv + 1;
        // word counts halfwords here: 19 is byte 38, and each run takes four halfwords, or 8
        // bytes. It advances only past a run with a positive count.
        int word = 19, sum = 0, read = 0, last = 1;
        while (sum < expected && read < expected && last > 0) {
            last = r.half(2LL * word);
            if (r.bad) return false;
            ++read;
            if (last > 0) {
                sum += last;
                word += 4;
            }
        }
        // Turns the halfword index into a word index: no runs give (19 + 1) / 2 = 10, two runs
        // give (27 + 1) / 2 = 14.
        const long long h = (word + 1) / 2;
        // With h = 14, one extra text and three values, the values start at word 14 + 2 + 6 = 22
        // and the tolerances at 14 + 2 + 12 = 28.
        l->v0 = h + 2 * b1 + 2 * nv;
        l->t0 = h + 2 * b1 + 4 * nv;
        l->tolerance = r.byte(31);
    } else if (subtype >= 64 && subtype <= 66) {
        const int h = subtype == 64 ? 8 : 10;
        l->v0 = h + 2 * (b1 + nv);
        l->t0 = h + 2 * b1 + 4 * nv;
        l->tolerance = r.byte(20);
    } else if (subtype >= 81 && subtype <= 86) {
        const int h = (subtype == 83 || subtype == 86) ? 16 : 14;
        // The interface call's own layout: tolerances two words after the
        // first value whatever the value count. The text decoding of the
        // record places them after all the values; each keeps its own.
        l->v0 = h + 2 * b1 + (dual ? 2 : 0);
        l->t0 = h + 2 + 2 * b1 + (dual ? 2 : 0);
        l->tolerance = r.byte(24);
    } else {
        return false;
    }
    return !r.bad;
}

// The dimension point, the angle in degrees and the 4-byte reals at the
// offsets asked; all zero with 1994 or 1998 when the record cannot be read.
int read_dimension_frame(int element, double point[2], double *angle, std::initializer_list<int> offsets,
                         double *extra)
{
    // Outputs are cleared before the record is loaded, so every failing return leaves zeros rather
    // than the caller's old contents.
    point[0] = point[1] = *angle = 0.0;
    for (size_t k = 0; k < offsets.size(); ++k) extra[k] = 0.0;
    Dim_record record;
    const int ier = load_dim_record(element, &record);
    if (ier != 0) return ier;
    const Dim_bytes &r = record.view;
    // The record keeps the angle in radians; it is reported in degrees.
    const double x = r.real4(8), y = r.real4(12), a = r.real4(16) * 180.0 / SINGLE_PI;
    size_t k = 0;
    for (int offset : offsets) extra[k++] = r.real4(offset);
    // An out-of-range read returns 0 and sets bad, so one test after all the reads covers them
    // together. The point and the angle are stored only once it has passed.
    if (r.bad) {
        for (k = 0; k < offsets.size(); ++k) extra[k] = 0.0;
        return CAT_IER_NO_DATA;
    }
    point[0] = x;
    point[1] = y;
    *angle = a;
    return 0;
}

}  // namespace

void cirdis(const int *model, const int *element, int *istand, int *ifram, double preci[2], int *itprec,
            double unit[2], int *ier)
{
    (void)model;
    *istand = *ifram = *itprec = 0;
    preci[0] = preci[1] = 0.0;
    unit[0] = unit[1] = translator_options.pt_assoc == 1 ? 1.0 : 0.0;
    if (element_type(*element) != 91) {
        *ier = IER_NOT_A_DIMENSION;
        return;
    }
    Dim_record record;
    if ((*ier = load_dim_record(*element, &record)) != 0) return;
    const Dim_bytes &r = record.view;
    *istand = r.byte(4) != 0 ? 1 : 0;
    const int subtype = annotation_subtype(*element, 91);
    int decimals = 0;
    // In these subtypes the low four bits of byte 7 are the number of decimals. In 64 to 66 the
    // whole byte is the precision type, and byte 23 gives the decimals only when that type is 1.
    if ((subtype >= 16 && subtype <= 18) || (subtype >= 81 && subtype <= 86)) {
        decimals = r.byte(7) & 15;
    } else if (subtype >= 64 && subtype <= 66) {
        *itprec = r.byte(7);
        decimals = *itprec == 1 ? r.byte(23) : 0;
    }
    // The precision is ten to the minus decimals: 3 gives 0.001 and 0 gives 1. The second
    // precision stays 0.
    double p = 1.0;
    for (int k = 0; k < decimals; ++k) p *= 0.1;
    preci[0] = p;
    if (r.bad) *ier = CAT_IER_NO_DATA;
}

void cirddl(const int *model, const int *element, double point[2], double *angle, double *projection, int *ier)
{
    (void)model;
    // The word at byte 20 is an angle in radians relative to the perpendicular of the dimension
    // line: a line at 30 degrees with offset 0 gives a projection of 120.
    double offset = 0.0;
    *ier = read_dimension_frame(*element, point, angle, {20}, &offset);
    *projection = *ier == 0 ? *angle + 90.0 + offset * 180.0 / SINGLE_PI : 0.0;
}

void cirdie(const int *model, const int *element, const int *n, int *datum, int *ier)
{
    (void)model;
    *ier = 0;
    const int index = element_index(*element);
    // The link search answers -1 when there is no n-th datum and a lower number on failure. A
    // missing INDEX record is given -2 so that it is reported as missing data and not as a missing
    // datum.
    int target = index >= 0 ? find_index_link_of_kind(index, DATUM_LINK_KIND, *n) : -2;
    if (target >= 0) {
        // The datum link may lead to a record that itself has a chain link, which is followed one
        // step only. Without one (-1) the first target stands; a lower result replaces it and is
        // reported below.
        const int chained = find_index_link_of_kind(target, CHAIN_LINK_KIND, 1);
        if (chained >= 0) target = chained;
        else if (chained < -1) target = chained;
    }
    if (target < -1) {
        *ier = CAT_IER_NO_DATA;
        return;
    }
    if (target == -1) {
        *ier = IER_NO_DATUM;
        return;
    }
    // The datum number counts 8-byte units from one, so a data address of 16 gives 3. On any error
    // *datum is left unwritten.
    const int data = get_index_data_addr(target);
    if (data < 0) {
        *ier = CAT_IER_NO_DATA;
        return;
    }
    *datum = data / 8 + 1;
}

void cirdiv(const int *model, const int *element, const int *i, double *value, int *ier)
{
    (void)model;
    Dim_record record;
    if ((*ier = load_dim_record(*element, &record)) != 0) return;
    const Dim_bytes &r = record.view;
    const int subtype = annotation_subtype(*element, 91);
    Value_layout l{};
    if (!value_layout(r, subtype, &l)) {
        *ier = r.bad ? CAT_IER_NO_DATA : IER_UNKNOWN_SUBTYPE;
        return;
    }
    // Values are numbered from one, up to the count in byte 5.
    if (*i < 1 || *i > r.byte(5)) {
        *ier = IER_BEYOND_VALUES;
        return;
    }
    // Values lie two words apart: with v0 = 22, value 3 is at word 26, byte 104.
    double v = r.real4(4 * (l.v0 + 2LL * (*i - 1)));
    if (r.bad) {
        *ier = CAT_IER_NO_DATA;
        return;
    }
    // Angle dimensions store their values in radians, and the caller gets degrees.
    if (subtype >= 64 && subtype <= 66) v *= 180.0 / SINGLE_PI;
    *value = v;
}

void cirdit(const int *model, const int *element, const int *i, double *lower, double *upper, int *ier)
{
    (void)model;
    Dim_record record;
    if ((*ier = load_dim_record(*element, &record)) != 0) return;
    const Dim_bytes &r = record.view;
    Value_layout l{};
    if (!value_layout(r, annotation_subtype(*element, 91), &l)) {
        *ier = r.bad ? CAT_IER_NO_DATA : IER_UNKNOWN_SUBTYPE;
        return;
    }
    const int nv = r.byte(5);
    if (*i < 1 || *i > nv) {
        *ier = IER_BEYOND_VALUES;
        return;
    }
    // A dimension without tolerances is no error: *ier stays 0 and *lower and *upper are not
    // written, so the caller must set them beforehand.
    if (l.tolerance == 0) return;
    // All upper tolerances come first, then all lower ones, one word each. With t0 = 28 and three
    // values, those of value 2 are at words 29 and 32.
    const double up = r.real4(4 * (l.t0 + *i - 1));
    const double low = r.real4(4 * (l.t0 + nv + *i - 1));
    if (r.bad) {
        *ier = CAT_IER_NO_DATA;
        return;
    }
    *upper = up;
    *lower = low;
}

void cirdan(const int *model, const int *element, double point[2], double *angle, double *radius, int *ier)
{
    (void)model;
    *ier = read_dimension_frame(*element, point, angle, {24}, radius);
}

void cirdrd(const int *model, const int *element, int *ityprd, int *icir, double point[2], double *angle,
            double *xlen1, double *xlen2, double *ang2, int *ier)
{
    (void)model;
    *ityprd = *icir = 0;
    point[0] = point[1] = *angle = *xlen1 = *xlen2 = *ang2 = 0.0;
    const int s = annotation_subtype(*element, 91);
    // Subtypes 81 to 87 are accepted and become types 1 to 7. The test comes before the record is
    // read, so another subtype fails with all outputs at zero.
    if (s < 81 || s > 87) {
        *ier = IER_BEYOND_VALUES;
        return;
    }
    // The extras arrive in the order of the offset list, not of the record: extra[1] is the length
    // at byte 36 and extra[2] the angle at byte 32.
    double extra[3] = {0, 0, 0};
    *ier = read_dimension_frame(*element, point, angle, {20, 36, 32}, extra);
    if (*ier != 0) return;
    *ityprd = s - 80;
    *icir = 1;
    *xlen1 = extra[0];
    // Only types 3 and 6 have a second line. Its stored angle is relative to the first, so the two
    // are added; for other types both outputs stay 0.
    if (*ityprd == 3 || *ityprd == 6) {
        *xlen2 = extra[1];
        *ang2 = *angle + extra[2] * 180.0 / SINGLE_PI;
    }
}
