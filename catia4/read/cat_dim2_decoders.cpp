// Small decoders that the second-form annotation readers share: the
// component counts the driver hands to its steps, the layout figures that
// place fields in the variable areas of sub-record 161, the description scan
// of sub-record 166, the values of sub-record 164 and the chain codes of a
// chained annotation.
#include <cstring>

#include "catia4/read/cat_dim2_internal.h"
#include "catia4/read/cat_read_state.h"
#include "catia4/read/cat_dim2_lines.h"
#include "catia4/read/cat_model.h"

// ---- counts -------------------------------------------------------------------------------------------

int util_dim_line_comp_count(int address, int *count)
{
    // The count comes from sub-record 163, and sub-record 160 supplies the kind and sub-kind that
    // decide where in it to look. A return of -2 points at 163 and -4 at 160.
    Dim2_subrecord s163(address, 163);
    if (s163.missing()) return -2;
    Dim2_subrecord s160(address, 160);
    if (s160.missing()) return -4;
    const int kind = s160.high(2), sub_kind = s160.low(2);
    if (s160.overrun) return -4;
    int status = 0, correction = 0;
    if (kind == 1 || kind == 3) {
        int position = 0;
        const int code = util_dim_chain_position(address, &position);
        if (code != 0) {
            // A failed chain lookup does not stop the count. It is kept in status, so the caller
            // gets the uncorrected count together with a negative return.
            status = code - 10;
        } else if (position != 0) {
            int codes[4] = {0, 0, 0, 0};
            // The return value is not needed: the codes are written on success only, so after a
            // failure they are still zero and the correction stays 0.
            util_dim_line_codes(address, codes);
            correction = (codes[0] == 2 || codes[0] == 3) && codes[2] == 1 ? 1 : 0;
        }
    }
    int n = 0;
    // Kind 6 has one component unless the low half of word 34 is 2, and kind 15 keeps 0. For the
    // rest, a 2 in the high half of word 2 replaces the plain count by one plus a second count: 3
    // in the high half of word 21 gives 4.
    if (kind == 6) {
        n = s163.low(34) == 2 ? s163.low(2) : 1;
    } else if (kind != 15) {
        n = s163.low(2);
        if (s163.high(2) == 2) n = 1 + s163.high(kind == 3 || (kind == 2 && sub_kind == 2) ? 29 : 21);
    }
    // Overrun is tested once after the group of reads, before any of them reaches *count.
    if (s163.overrun) return -2;
    if (kind != 15 && status == 0) n -= correction;
    *count = n;
    return status;
}

// Kind, sub-kind and dual flag are fetched first because the description scan sizes its items by
// them. The return tells which step failed: -2 the type, -3 the dual flag, -10 the scan.
int dim2_scan_items(int address, Dim2_scan *scan)
{
    *scan = Dim2_scan{};
    if (util_dim_type(address, &scan->kind, &scan->sub_kind) != 0) return -2;
    if (util_dim_dual_flag(address, &scan->dual) != 0) return -3;
    const int code = util_dim_desc_scan(address, scan->kind, scan->sub_kind, scan->dual, &scan->score,
                                        &scan->position, &scan->frame, &scan->frame_kind);
    // A scan that stopped at an unknown item still tells what it found.
    return code != 0 && code != -4 ? -10 : 0;
}

int util_dim_frame_count(int address, int *count)
{
    *count = 0;
    Dim2_scan scan;
    const int scanned = dim2_scan_items(address, &scan);
    if (scanned != 0) return scanned;
    // Without a frame the count is 0 and the frame attributes are never asked for.
    if (!scan.frame) return 0;
    const int kind = scan.kind;
    int frame_kind = scan.frame_kind;
    int P = 0, Q = 0, C = 0, contour = 0, interior = 0;
    double width = 0;
    const int attrs = util_dim_frame_attrs(address, &frame_kind, &P, &Q, &C, &width, &contour, &interior);
    if (attrs != 0) return attrs;
    int n = Q == 2 ? 2 : 1;
    if (kind == 6) {
        Dim2_subrecord s164(address, 164);
        if (s164.missing()) return -2;
        const int values = s164.word(1);
        if (s164.overrun) return -2;
        // For kind 6 the base count of 1 or 2 is multiplied further. With four values, C 1, P 1
        // and Q 2 it becomes 2 * 3 = 6; with P 3 and Q 1 it stays 1; with C other than 1 it
        // doubles unless P is 3.
        if (values == 4 || (values == 2 && Q == 0)) {
            if (C == 1) n *= P != 3 ? 3 : Q != 1 ? 2 : 1;
            else if (P != 3) n *= 2;
        }
    }
    *count = n;
    return 0;
}

// Adds up four independent counts. Each query has its own failure code, from -10 to -40, and
// *count stays 0 if one of them fails.
int util_dim_geom_count(int address, int *count)
{
    *count = 0;
    int scores = 0, separator = 0, colour = 0, alignment = 0, arc = 0, bars = 0;
    double thickness = 0;
    if (util_dim_score_count(address, &scores) != 0) return -10;
    if (util_dim_dual_layout(address, &separator, &thickness, &colour, &alignment) != 0) return -20;
    if (util_dim_arc_symbol_flag(address, &arc) != 0) return -30;
    if (util_dim_fraction_bar_count(address, &bars) != 0) return -40;
    *count = scores + separator + arc + bars;
    return 0;
}

int util_dim_note_text_count(int address, int *count)
{
    Dim2_subrecord s(address, 165);
    if (s.missing()) return -2;
    int n = 0;
    const int walked = dim2_walk_text_items(s, [&](const Dim2_text_item &item) {
        if (item.code == 9) ++n;
        return true;
    });
    *count = n;
    // A walk result of 1 becomes -4 and other failures -2; the items counted up to then are stored
    // in *count either way.
    return walked == 0 ? 0 : walked == 1 ? -4 : -2;
}

int util_dim_mask_count(int address, int *count)
{
    int standard = 0;
    // On failure the code is passed on unchanged and *count is not touched.
    const int code = util_dim_standard(address, &standard);
    if (code != 0) return code;
    *count = standard == 2 ? 1 : 0;
    return 0;
}

// ---- layout figures -------------------------------------------------------------------------------------

int util_dim_text_kinds(int address, int flags[DIM2_TEXT_KIND_FLAGS])
{
    // The order matters: util_dim_comp_layout sums the first five flags for the first value and
    // the next five for the dual value, and leaves out the last two. A reordered table would shift
    // the field offsets derived from those sums.
    static const int kinds[DIM2_TEXT_KIND_FLAGS] = {3, 4, 6, 2, 5, 14, 15, 17, 13, 16, 10, 11};
    Dim2_subrecord s(address, 165);
    if (s.missing()) return -2;
    // Flags are 1 for absent and 2 for present, so a code that occurs twice still leaves 2.
    for (int k = 0; k < DIM2_TEXT_KIND_FLAGS; ++k) flags[k] = 1;
    const int walked = dim2_walk_text_items(s, [&](const Dim2_text_item &item) {
        for (int k = 0; k < DIM2_TEXT_KIND_FLAGS; ++k)
            if (kinds[k] == item.code) flags[k] = 2;
        return true;
    });
    // A positive walk result is not a failure here; the flags gathered so far stand.
    return walked < 0 ? walked : 0;
}

int util_dim_comp_layout(int address, int *leader, int *dual, int *score, int *frame, int *added_first,
                         int *added_dual, int *length_arc, int *chain)
{
    *leader = *dual = *score = *frame = *added_first = *added_dual = *length_arc = *chain = 0;
    // The dual flag has to be known before the description scan, which takes it as input. Failures
    // are offset by step: -10 dual flag, -20 text kinds, -30 scan, -40 chain flag.
    const int d = util_dim_dual_flag(address, dual);
    if (d != 0) return d - 10;
    Dim2_subrecord s(address, 163);
    if (s.missing()) return -2;
    int kind = 0, sub_kind = 0;
    if (util_dim_type(address, &kind, &sub_kind) != 0) return -4;
    if ((kind < 0 || kind > 6) && kind != 15) return -5;
    // Kind 6 keeps its leader code in word 35, the other kinds in word 2; a 2 means there is a
    // leader.
    const int code = kind == 6 ? s.high(35) : s.high(2);
    if (s.overrun) return -2;
    *leader = code == 2 ? 1 : 0;
    int position = 0, frame_kind = 0;
    const int scan = util_dim_desc_scan(address, kind, sub_kind, *dual, score, &position, frame, &frame_kind);
    if (scan != 0) return scan - 30;
    int flags[DIM2_TEXT_KIND_FLAGS];
    const int tk = util_dim_text_kinds(address, flags);
    if (tk != 0) return tk - 20;
    // Each group sums five flags of 1 or 2, and taking 5 off leaves the number present: 2 + 2 + 1
    // + 1 + 1 - 5 = 2.
    for (int k = 0; k < 5; ++k) {
        *added_first += flags[k];
        *added_dual += flags[k + 5];
    }
    *added_first -= 5;
    *added_dual -= 5;
    *length_arc = kind == 2 && sub_kind == 2 ? 1 : 0;
    if (kind == 1 || kind == 3) {
        const int c = util_dim_chain_flag(address, chain);
        if (c != 0) return c - 40;
    }
    return 0;
}

// ---- description scan -----------------------------------------------------------------------------------

namespace {

// One entry, looked up by address alone. Kind, sub-kind and dual flag are not compared, so they
// must be the annotation's own on every call.
Desc_scan_cache &desc_scan_cache = cat_read_state.dim2.desc_scan_cache;

}  // namespace

void reset_dim_desc_scan(void)
{
    // Without this, an annotation that turns up at the remembered address in a later run would be
    // answered from the old scan.
    desc_scan_cache = Desc_scan_cache{};
}

Dim2_desc_groups dim2_desc_groups(int word3, int dual)
{
    Dim2_desc_groups g{};
    // The low five bits go to L and the next seven to H; the top two bits of H are kept but not
    // counted in cH.
    const int bits = word3 & 0xFFF;
    g.L = bits & 0x1F;
    g.H = (bits >> 5) & 0x7F;
    for (int i = 0; i < 5; ++i) {
        g.cL += (g.L >> i) & 1;
        g.cH += (g.H >> i) & 1;
    }
    // Counts are rounded up to even, and an odd count that includes bit 2 gives two words back.
    // For L = 13 (binary 01101) and no dual value: cL 3, eL 4, mL 2, T 4, so GL is 4 + 4 - 2 = 6.
    g.eL = g.cL + (g.cL & 1);
    g.eH = g.cH + (g.cH & 1);
    g.mL = ((g.L >> 2) & 1) && (g.cL & 1) ? 2 : 0;
    g.mH = ((g.H >> 2) & 1) && (g.cH & 1) ? 2 : 0;
    g.T = 4 * dual + 4;
    g.GL = g.eL + g.T - g.mL;
    g.GH = g.eH + g.T - g.mH;
    return g;
}

namespace {

// Words of one description item; 0 for an item type outside the table.
int desc_item_size(int E, int b, int X, int kind, int sub_kind, int dual, int standard, int nv,
                   const Dim2_desc_groups &g)
{
    const bool note = kind == 9 || kind == 15;
    switch (E) {
    case 1: case 2: case 3: case 4: case 20: case 23:
        return b + 8;
    case 5: case 13: case 14: case 15: case 16: case 17: case 18: case 24:
    case 32: case 33: case 34: case 35: case 36: case 37:
        // Notes add X rounded down to even, so X = 5 gives 8 + 4 = 12 words.
        return 8 + (note ? 2 * (X / 2) : 0);
    case 6:
        if (kind == 4 || kind == 5 || kind == 6) {
            // Two combinations under standard 2 are two words shorter: kind 6 with X = 2 takes b +
            // 8 + 4 - 2 = b + 10.
            const bool shorter = standard == 2 && ((kind == 4 && sub_kind == 3) || (kind == 6 && X == 2));
            return b + 8 + (X != 0 ? 4 : 0) - (shorter ? 2 : 0);
        }
        return b + 12;
    case 7: {
        const bool longer =
            kind == 3 || (kind == 4 && (sub_kind == 1 || sub_kind == 2)) || (kind == 5 && sub_kind == 1);
        return b + 8 + (longer ? 4 : 0);
    }
    case 8:
        return b + 10;
    case 9:
        if (kind == 6) return X == 5 ? b + 12 : X == 1 ? b + 8 : b + 10;
        return b + 8;
    case 10: case 29:
        return b + 10 + (X == 4 ? 2 : 0);
    case 19:
        // The first matching test wins, so the order counts. The X == 1 case is reached only
        // without a dual value, where T is 4.
        if (dual && kind == 2 && sub_kind == 2) return b + 10;
        if ((kind == 4 && X == 3) || (kind == 6 && nv == 2 && !dual)) return b + 6;
        if (kind == 6 && dual) return nv == 2 ? b + 8 : b + 10;
        if (kind == 6 && X == 1) return b + g.T;
        return b + g.GL;
    case 28:
        return X == 5 ? b + 12 : b + 8;
    case 38:
        if (kind == 6) return b + 8 + (X == 2 ? 2 : 0);
        return b + g.GH;
    case 39:
        // The part after b is always even: X = 4 and X = 5 both give 8.
        if (note) return b + X + 3 + (X % 2 == 0 ? 1 : 0);
        return b + 6;
    default:
        // The scan cannot step over an item of unknown size, so a 0 ends it with -4.
        return 0;
    }
}

}  // namespace

// Walks the items of sub-record 166 one after another. The step to the next item is computed from
// the item's type and the annotation's properties, so one wrong size would misread everything
// behind it.
int util_dim_desc_scan(int address, int kind, int sub_kind, int dual, int *score, int *score_position, int *frame,
                       int *frame_kind)
{
    if (desc_scan_cache.valid && desc_scan_cache.address == address) {
        *score = desc_scan_cache.score;
        *score_position = desc_scan_cache.position;
        *frame = desc_scan_cache.frame;
        *frame_kind = desc_scan_cache.frame_kind;
        return 0;
    }
    Dim2_subrecord s164(address, 164);
    Dim2_subrecord s166(address, 166);
    if (s164.missing() || s166.missing()) return -2;
    int standard = 0;
    if (util_dim_standard(address, &standard) != 0) return -5;
    const int nv = kind == 6 ? s164.word(1) : 0;
    const int n = s166.low(1);
    const Dim2_desc_groups g = dim2_desc_groups(s166.uword(3), dual);
    if (s164.overrun || s166.overrun) return -2;
    int found_score = 0, found_frame = 0, kind_code = 0, score_code = 0, status = 0;
    long long index = 5;
    for (int i = 0; i < n; ++i) {
        if (found_score && found_frame && kind_code != 0) break;
        const int E = s166.high(index), A = s166.low(index), X = s166.low(index + 1);
        if (s166.overrun) return -2;
        // Example: A = 138 splits into B = 8 and C = 10, with b = 2. That marks a frame and,
        // outside the note kinds, a score at position 2.
        const int B = A / 16, C = A % 16, b = B / 4;
        if (B == 8) found_frame = 1;
        const bool note = kind == 9 || kind == 15;
        // Note kinds use score codes 1, 2 and 4, the others the same codes plus 8. While the scan
        // goes on, a later score code replaces an earlier one.
        if (note ? C == 1 || C == 2 || C == 4 : C == 9 || C == 10 || C == 12) {
            found_score = 1;
            score_code = C;
        }
        // Tested again before sizing, so that an item of unknown type cannot fail a scan that
        // already has all it needs.
        if (found_score && found_frame && kind_code != 0) break;
        const int size = desc_item_size(E, b, X, kind, sub_kind, dual, standard, nv, g);
        if (size == 0) {
            status = -4;
            break;
        }
        index += size;
        if (B != 0 && kind_code == 0) {
            // The index already stands on the next item, so this is the third word from the end of
            // the item just passed: an item at 5 with 10 words is read at 12. A zero here lets a
            // later item supply the code.
            kind_code = s166.low(index - 3);
            if (s166.overrun) return -2;
        }
    }
    const int position = score_code == 1 || score_code == 9    ? 3
                         : score_code == 2 || score_code == 10 ? 2
                         : score_code == 4 || score_code == 12 ? 1
                                                               : 0;
    // Scans that ran over the end have returned before this point and are not remembered.
    desc_scan_cache = Desc_scan_cache{true, address, found_score, position, found_frame, kind_code};
    *score = found_score;
    *score_position = position;
    *frame = found_frame;
    *frame_kind = kind_code;
    return status;
}

// ---- values -------------------------------------------------------------------------------------------------

bool dim2_format_angular(int format)
{
    // Leaves formats 6, 7, 8, 9, 12 and 13.
    return format > 5 && format < 14 && format != 10 && format != 11;
}

int util_dim_values(int address, Dim2_values *v)
{
    Dim2_subrecord s(address, 164);
    if (s.missing()) return -2;
    const int n = s.low(1), m = s.low(2);
    if (s.overrun) return -2;
    v->n = n;
    v->m = m;
    // Checked before the loop because the per-value arrays are filled by index up to n.
    if (n > DIM2_VALUES_MAX) return -4;
    if (m > 4 || (m != 1 && m % 2 != 0)) return -5;
    if (n == 0) return 0;
    v->form = s.word(15);
    // Value entries start at byte 8 and take 32 bytes, or 40 when form is 48.
    const long long size = v->form == 48 ? 40 : 32;
    for (int i = 0; i < n; ++i) {
        const long long at = 8 + i * size;
        v->value[i] = s.real8(at);
        v->precision[i] = s.real8(at + 8);
        v->size_factor[i] = s.real4(at + 16);
        int format = s.word((at + 20) / 2);
        v->precision_type[i] = s.low((at + 24) / 2);
        const int angle = s.high((at + 26) / 2);
        // Formats 6 and 8 are refined by the angle code: codes 1, 2 and 3 become formats 6, 7 and
        // 8, whichever of the two was stored.
        if ((format == 6 || format == 8) && angle >= 1 && angle <= 3) format = angle + 5;
        v->format[i] = format;
    }
    if (s.overrun) return -2;
    int kind = 0, sub_kind = 0;
    if (util_dim_type(address, &kind, &sub_kind) != 0) {
        v->separator_first = v->separator_dual = 1;
        return 0;
    }
    // An undecided separator is no reason to lose the values, so both fall back to 1.
    if (util_dim_unit_kinds(address, kind, &v->separator_first, &v->separator_dual) != 0)
        v->separator_first = v->separator_dual = 1;
    // Tolerance entries of 16 bytes follow the last value. With two 32-byte values they start at
    // byte 72, and the second has its number at 90 and its real at 96.
    const long long base = 8 + n * size;
    for (int k = 0; k < m; ++k) {
        const long long at = base + 16LL * k;
        const int number = s.word((at + 2) / 2);
        const int code = s.high((at + 4) / 2);
        const double tolerance = s.real8(at + 8);
        if (s.overrun) return -2;
        // The number picks the value the tolerance belongs to and has to be checked before it
        // serves as an index. Codes 1 and 7 fill tolerance_1, 2 and 8 fill tolerance_2.
        if (number < 1 || number > m / 2 || !(code == 1 || code == 2 || code == 7 || code == 8)) return -6;
        (code == 1 || code == 7 ? v->tolerance_1 : v->tolerance_2)[number - 1] = tolerance;
    }
    return 0;
}

int util_dim_dual_flag(int address, int *flag)
{
    Dim2_subrecord s(address, 164);
    if (s.missing()) return s.status - 1;
    int kind = 0, sub_kind = 0;
    const int code = util_dim_type(address, &kind, &sub_kind);
    if (code != 0) return code;
    const int values = s.word(1);
    if (s.overrun) return -2;
    if (kind != 6) {
        *flag = values == 2 ? 1 : 0;
        return 0;
    }
    switch (values) {
    case 1: *flag = 0; return 0;
    case 4: *flag = 1; return 0;
    case 2: {
        // Words 14 and 30 are the formats of the first two values in 32-byte entries: (8 + 32 +
        // 20) / 2 = 30. Two values count as dual when neither is angular and the formats differ: 1
        // and 2 do, 1 and 6 do not.
        const int f1 = s.word(14), f2 = s.word(30);
        if (s.overrun) return -2;
        *flag = !dim2_format_angular(f1) && !dim2_format_angular(f2) && f1 != f2 ? 1 : 0;
        return 0;
    }
    default: return -4;
    }
}

int util_dim_unit_kinds(int address, int kind, int *separator_first, int *separator_dual)
{
    *separator_first = *separator_dual = 0;
    Dim2_subrecord s(address, 164);
    if (s.missing()) return -2;
    int dual = 0;
    if (util_dim_dual_flag(address, &dual) != 0) return -4;
    // Values begin at byte 8, so a record this short has none, and both separators stay 0.
    if (s.length <= 8) return 0;
    const int first = s.word(14);
    const int second = dual ? s.word(kind == 6 ? 46 : 30) : 0;
    if (s.overrun) return -2;
    return util_dim_unit_class(first, second, separator_first, separator_dual);
}

// Formats 2 and 7 give class 2 and other formats class 1; a dual format of 0 means no dual value
// and gives 0. Formats 7 and 0 thus yield 2 and 0.
int util_dim_unit_class(int format_first, int format_dual, int *separator_first, int *separator_dual)
{
    *separator_first = format_first == 2 || format_first == 7 ? 2 : 1;
    *separator_dual = format_dual == 0 ? 0 : format_dual == 2 || format_dual == 7 ? 2 : 1;
    return 0;
}

// ---- chain codes ------------------------------------------------------------------------------------------

int util_dim_chain_position(int address, int *position)
{
    *position = 0;
    int flag = 0;
    const int code = util_dim_chain_flag(address, &flag);
    if (code != 0) return code - 10;
    // An unchained annotation is no error: it succeeds with position 0.
    if (!flag) return 0;
    const int index = get_elem_index_addr(address);
    if (index < 1) return -2;
    // The type of the element at this address decides: a DIM2_ELEMENT_TYPE element gets the fixed
    // position 4, a chain member is looked up, and any other type is refused.
    const int type = get_elem_type_at(index);
    if (type == DIM2_ELEMENT_TYPE) {
        *position = 4;
        return 0;
    }
    if (type != DIM2_CHAIN_MEMBER_TYPE) return -4;
    return util_dim_chain_member_pos(address, position);
}

int util_dim_line_codes(int address, int codes[4])
{
    Dim2_subrecord s(address, 161);
    if (s.missing()) return -2;
    int Ld = 0, D = 0, S = 0, F = 0, P = 0, Q = 0, K = 0, C = 0;
    const int layout = util_dim_comp_layout(address, &Ld, &D, &S, &F, &P, &Q, &K, &C);
    if (layout != 0) return layout - 10;
    // The codes are read for chained annotations only; others are refused before an offset is
    // computed.
    if (!C) return -3;
    int kind = 0, sub_kind = 0;
    const int kc = util_dim_type(address, &kind, &sub_kind);
    if (kc != 0) return kc - 20;
    if (kind != 1 && kind != 3) return -4;
    int standard = 0;
    const int sc = util_dim_standard(address, &standard);
    if (sc != 0) return sc - 30;
    const long long B = dim2_areas(s).B;
    // Y is the room the optional parts take up ahead of the codes. Frame, score and dual value
    // under standard 2 give 3 + 1 + 6 + 1 - 1 = 10, which puts the first offset at 45; a leader
    // adds 11.
    const int Y = 3 * F + S + 6 * D + (S && D ? 1 : 0) + 2 * P + 2 * Q + 11 * Ld - (standard == 2 && D == 1 ? 1 : 0);
    const int o[4] = {standard == 2 ? Y + 35 : Y + 42, standard == 2 ? Y + 36 : Y + 43,
                      standard == 2 ? Y + 38 : Y + 45, standard == 2 ? Y + 43 : Y + 50};
    auto code_at = [&](int k) {
        const long long at = B + o[k];
        return at % 2 == 0 ? s.sbyte(at) : s.byte(at);
    };
    // The record holds the codes in the order fourth, second, first, third. A leader fixes the
    // first at 3 and a first code of 1 fixes the third at 2, without reading their bytes.
    const int fourth = code_at(0), second = code_at(1);
    const int first = Ld ? 3 : code_at(2);
    const int third = first == 1 ? 2 : code_at(3);
    if (s.overrun) return -2;
    // Stored only after every check has passed; util_dim_line_comp_count relies on its array being
    // untouched after a failure.
    codes[0] = first;
    codes[1] = second;
    codes[2] = third;
    codes[3] = fourth;
    return 0;
}
