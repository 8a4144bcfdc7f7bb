// What a first-form dimension's sub-record 2 says beyond its header: the
// drafting standard it is drawn with, its kind and the counts of its graphic
// tables, and the list of its text items (values, marks, tolerances and
// extra texts) with their codes and positions.
//
// The record is read only within its length: the values, the witness runs
// and the extra texts that a count or a length byte would put outside it are
// not read (a value is then missing and the call fails, an extra text is
// cut at the record's end).
#include "catia4/read/cat_annotations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "catia4/read/cat_drawings.h"
#include "catia4/read/cat_model.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

namespace {

// The witness runs of a linear dimension: they start with the item whose
// count lies at byte 38; at most w runs, while their sum is below w and the
// last count was positive.
struct Witness_runs {
    // Equals the size of both vectors, which are filled in step.
    int count = 0;
    std::vector<int> counts;
    std::vector<double> lengths;
};

// Each run takes 8 bytes, with its count in the second halfword and its length in the second word.
// With w = 4 and counts 2 and 2 the reading stops after two runs.
Witness_runs read_witness_runs(const Dim_bytes &r, int first_item, int w)
{
    Witness_runs runs;
    int sum = 0;
    long long item = first_item;
    while (sum < w && runs.count < w) {
        // Tested here rather than left to the bounded reads, so that a run list reaching the
        // record's end stops quietly without setting r.bad.
        if (item + 8 > r.size) break;
        const int c = r.half(item + 2);
        // A count of zero or less ends the list and is not itself a run. The words after the runs
        // are located from runs.count, so this decides where the values are looked for.
        if (c <= 0) break;
        sum += c;
        runs.counts.push_back(c);
        runs.lengths.push_back(r.real4(item + 4));
        ++runs.count;
        item += 8;
    }
    return runs;
}

// The text is copied into a terminated buffer and cut at 63 characters. It is enough that it
// starts with a number: "12 mm" passes, "R12" does not.
bool reads_as_number(const char *text, int length)
{
    char buffer[64];
    const int n = length < 63 ? length : 63;
    std::memcpy(buffer, text, static_cast<size_t>(n));
    buffer[n] = '\0';
    float value = 0;
    return std::sscanf(buffer, "%f", &value) == 1;
}

// Item texts lie end to end in chars and only lengths separates them, so the three members must
// always grow together.
void append_item(Dim_text_items *items, int code, const std::string &text)
{
    items->codes.push_back(code);
    items->lengths.push_back(static_cast<int>(text.size()));
    items->chars += text;
}

// A value as its text; the length only unless produce is 1. A text that
// cannot be allocated throws, as the items' own growth does, so that the
// item list fails as a whole.
std::string value_text(int kind, double value, int decimals, int unit_mode, int produce, int *length)
{
    char *text = nullptr;
    *length = 0;
    if (format_dim_value(kind, value, decimals, unit_mode, produce, length, &text) != 0) throw std::bad_alloc();
    std::string s;
    if (produce == 1 && text) s.assign(text, static_cast<size_t>(*length));
    std::free(text);
    // When only lengths are wanted, blanks stand in for the text, so append_item and led_text
    // still count the right number of characters.
    return produce == 1 ? s : std::string(static_cast<size_t>(*length), ' ');
}

}  // namespace

// ---- bounded record reads ------------------------------------------------------------------------

int Dim_bytes::byte(long long offset) const
{
    // The bounded reads set bad and none of them clears it, so a caller can make many reads and
    // test the flag once. A failed read gives 0, which must not be trusted before that test.
    if (offset < 0 || offset + 1 > size) {
        bad = true;
        return 0;
    }
    return p[offset];
}

int Dim_bytes::half(long long offset) const
{
    if (offset < 0 || offset + 2 > size) {
        bad = true;
        return 0;
    }
    // The cast to 16 bits keeps the sign, so bytes FF FF read as -1, the tag that the text items
    // test for.
    return static_cast<int16_t>(static_cast<uint16_t>((p[offset] << 8) | p[offset + 1]));
}

int Dim_bytes::word(long long offset) const
{
    if (offset < 0 || offset + 4 > size) {
        bad = true;
        return 0;
    }
    // The bytes are widened to unsigned before shifting, since shifting a set top bit into a
    // signed int would not be well defined.
    const uint32_t v = (uint32_t{p[offset]} << 24) | (uint32_t{p[offset + 1]} << 16) |
                       (uint32_t{p[offset + 2]} << 8) | p[offset + 3];
    return static_cast<int32_t>(v);
}

double Dim_bytes::real4(long long offset) const
{
    if (offset < 0 || offset + 4 > size) {
        bad = true;
        return 0.0;
    }
    // Parts from MVS hold reals in IBM hexadecimal format, others in big-endian IEEE. Picking the
    // wrong one gives plausible but false numbers.
    return cat_mvs_part ? ibm_short_to_ieee_double(p + offset) : static_cast<double>(read_be_float(p + offset));
}

double Dim_bytes::real8(long long offset) const
{
    if (offset < 0 || offset + 8 > size) {
        bad = true;
        return 0.0;
    }
    return decode_cat_double(p + offset);
}

// ---- the drafting standard -----------------------------------------------------------------------

int read_drafting_standard(int bytes, Dim_standard *s)
{
    // Cleared first, so a failing return leaves zeros and not a half-filled standard.
    std::memset(s, 0, sizeof *s);
    int misc = 0, address = 0, length = 0;
    if (find_misc_subrecord(1, &misc) != 0) return -1;
    // A sub-record shorter than the bytes asked for is a failure; it is not read in part.
    if (find_elem_subrecord(misc, 2, 1, &address, &length) != 0 || length < bytes) return -1;
    unsigned char buffer[DIM_STANDARD_BYTES];
    const int n = bytes < DIM_STANDARD_BYTES ? bytes : DIM_STANDARD_BYTES;
    if (read_data_bytes(address, n, buffer) != 0) return -1;
    const Dim_bytes r{buffer, n};
    s->terminator = r.byte(15);
    s->decimal_code = r.byte(42);
    s->overshoot = r.real4(64);
    s->half_angle = r.real4(72);
    s->arrow_length = r.real4(76);
    // Fields beyond the bytes asked for stay zero. Each limit is the end of the last field it
    // guards: the font ends at 152 + 16 = 168 and the widths at 316 + 16 = 332.
    if (n >= 168) {
        std::memcpy(s->font, buffer + 152, 16);
        if (cat_mvs_part) convert_ebcdic_ascii(s->font, 16, 0);
    }
    if (n >= 332)
        for (int i = 0; i < 4; ++i) {
            s->heights[i] = r.real4(300 + 4 * i);
            s->widths[i] = r.real4(316 + 4 * i);
        }
    if (n >= DIM_STANDARD_BYTES) s->diameter = r.real4(488);
    return 0;
}

int annotation_subtype(int element, int preloaded_type)
{
    Cat_preloaded_elem elem{};
    get_preloaded_elem(&elem);
    // The preloaded element keeps its subtype in ident, so the tables are not consulted for it.
    if (elem.type == preloaded_type && elem.data) return elem.ident;
    const int data = get_elem_data_addr(element);
    const int index = data >= 0 ? get_elem_index_addr(data) : -1;
    return index >= 0 ? get_elem_subtype_at(index) : -1;
}

// ---- kind and counts -------------------------------------------------------------------------------

int dim_record_counts(int element, const Dim_bytes &r, Dim_counts *c)
{
    *c = Dim_counts{};
    c->n = r.byte(5);
    const bool flag = r.byte(4) != 0;
    const bool dual = r.byte(6) == DUAL;
    const int m = r.byte(1);
    // A missing standard does not stop the counting: the counts are still filled, with threshold 0
    // and symbol kind 1, but the call returns -3.
    int result = 0;
    double threshold = 0.0;
    // Kind 1 is the default. The codes cross over: terminator 2 gives kind 3 and terminator 3
    // gives kind 2.
    c->symbol_kind = 1;
    Dim_standard standard{};
    if (read_drafting_standard(DIM_STANDARD_BYTES, &standard) != 0) {
        result = -3;
    } else if (standard.terminator == 2) {
        c->symbol_kind = 3;
        threshold = 1.1 * standard.diameter;
    } else if (standard.terminator == 3) {
        c->symbol_kind = 2;
        // The shortest value that still gets symbols is 1.1 times the arrow's extent at 45
        // degrees: an arrow length of 4 gives about 3.11.
        threshold = 1.1 * standard.arrow_length * std::cos(45.0 * PI / 180.0);
    }
    const int subtype = annotation_subtype(element, 91);
    const int n = c->n;
    if (subtype >= 16 && subtype <= 18) {
        c->kind = 1;
        if (subtype != 16) {
            c->w = dual ? n / 2 + 1 : n + 1;
            const Witness_runs runs = read_witness_runs(r, 36, c->w);
            c->runs = runs.count;
            // Only runs with a real length add witness lines, each as many as its count. Runs of
            // zero length still occupy space and so remain in c->runs.
            for (int k = 0; k < runs.count; ++k)
                if (std::fabs(runs.lengths[k]) > 0.0001) c->nbwit += runs.counts[k];
        }
        c->nbldl = 1;
        // Skips the runs and the position entries, two words each. Two runs, three values and one
        // extra text give word 10 + 4 + 8 = 22, byte 88; collect_dim_texts must reach the same
        // place.
        const long long values = 4LL * (10 + 2 * c->runs + 2 * (n + m));
        int below = 0;
        // In a dual dimension the values alternate, so only every second one is compared with the
        // threshold.
        for (int k = 0; k < n; k += dual ? 2 : 1)
            if (std::fabs(r.real4(values + 8LL * k)) < threshold) ++below;
        // Each measured value that is long enough gets two symbols. Three values with one too
        // short give 2 * (3 - 1) = 4; four dual values, being two pairs with one too short, give 4
        // - 2 = 2.
        c->nbsmb = dual ? n - 2 * below : 2 * (n - below);
    } else if (subtype >= 32 && subtype <= 34) {
        c->kind = 2;
        // These kinds are recognised but not counted: -2 comes with the kind set and the line
        // counts still zero.
        return -2;
    } else if (subtype == 50) {
        c->kind = 3;
        return -2;
    } else if (subtype == 112) {
        c->kind = 7;
        return -2;
    } else if (subtype >= 64 && subtype <= 66) {
        c->kind = 4;
        c->secondary = subtype;
        // The size is tested first so that a shorter record, which simply has no witness lines,
        // does not set r.bad and fail the call.
        if (subtype != 64 && r.size >= 36 && r.byte(31) == n + 1 && r.real4(32) != 0.0) c->w = n + 1;
        c->nbwit = c->w;
        c->nbcdl = 1;
        c->nbsmb = 2 * n;
    } else if (subtype >= 81 && subtype <= 86) {
        c->kind = 5;
        const int s = subtype - 80;
        c->secondary = s;
        c->nbsmb = 1;
        if (s == 3 || s == 6) {
            c->nbldl = 2;
        } else {
            c->nbldl = 1;
            // With s = 1 there are always two symbols, with s = 2 only when byte 4 is set. That
            // flag also doubles the dimension line for 1, 2, 4 and 5.
            if (s == 1 || (flag && s == 2)) c->nbsmb = 2;
            if (flag && (s == 1 || s == 2 || s == 4 || s == 5)) c->nbldl = 2;
        }
    } else {
        c->kind = 0;
        print_progress_error("Error: Dimension has unknown secondary type of %d\n", subtype);
        return -3;
    }
    if (r.bad) return -3;
    return result;
}

// ---- text items ------------------------------------------------------------------------------------

namespace {

// A tolerance text behind its sign or its blank; built in place because
// GCC 12 reports a false overlap for a literal joined to a temporary string.
std::string led_text(char lead, const std::string &text)
{
    std::string out(1, lead);
    out += text;
    return out;
}

// Works out where each table starts, reads all values and tolerances, then appends the items value
// by value, followed by the extra texts. Returns -2 for a kind without text decoding and -3 when
// the record is too short; the items are meant for use only when it returns 0.
int collect_dim_texts(int kind, int secondary, int w, int produce, const Dim_bytes &r, Dim_text_items *items)
{
    const int m0 = r.byte(1), n = r.byte(5);
    const bool dual = r.byte(6) == DUAL;
    int decimals = 0, tolerance = 0;
    long long p_word = 0, value_word = 0, tol_word = 0;
    int runs = 0;
    switch (kind) {
    case 1: {
        decimals = r.byte(7) & 15;
        tolerance = r.byte(31);
        if (w > 0) runs = read_witness_runs(r, 36, w).count;
        // The position table starts after the runs and has a two-word entry for each value and
        // then for each extra text. The values follow it, and the tolerances follow the values.
        p_word = 10 + 2 * runs;
        value_word = p_word + 2 * (n + m0);
        tol_word = p_word + 2 * m0 + 4 * n;
        break;
    }
    case 4: {
        const int f = r.byte(7);
        // Here a negative number of decimals carries the format type to format_dim_value: byte 7
        // equal to 2 gives -2. Only type 1 has a true count, in byte 23.
        decimals = f == 1 ? r.byte(23) : -f;
        tolerance = r.byte(20);
        const int h = secondary == 64 ? 8 : 10;
        value_word = h + 2 * (m0 + n);
        tol_word = h + 2 * m0 + 4 * n;
        break;
    }
    case 5: {
        decimals = r.byte(7) & 15;
        tolerance = r.byte(24);
        const int h = (secondary == 3 || secondary == 6 ? 16 : 14) + (dual ? 2 : 0);
        // The text decoding's layout: tolerances after all n values. The
        // tolerance interface call places them two words after the first
        // value; each keeps its own.
        value_word = h + 2 * m0;
        tol_word = h + 2 * m0 + 2 * n;
        break;
    }
    default: return -2;
    }
    // Only the low four bits choose the limits form, so a tolerance byte of 2 or 18 both select
    // it.
    const bool limits = tolerance != 0 && (tolerance & 15) == 2;
    // A single extra text is dropped in the limits form. The table offsets above use m0, because
    // the text still takes up its place in the record.
    const int m = limits && m0 == 1 ? 0 : m0;

    std::vector<double> values(static_cast<size_t>(n)), upper(static_cast<size_t>(n)), lower(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        values[k] = r.real4(4 * (value_word + 2LL * k));
        if (kind == 4) values[k] *= 180.0 / SINGLE_PI;
        if (tolerance != 0) {
            upper[k] = r.real4(4 * (tol_word + k));
            lower[k] = r.real4(4 * (tol_word + n + k));
        }
    }
    // Checked before the first item is appended, so no text is formatted from values that were not
    // there.
    if (r.bad) return -3;
    // With a single value the deviations are turned into the limits themselves: 50 with 0.2 and
    // -0.1 becomes 50.2 and 49.9. With several values the stored numbers are printed as they are.
    if (limits && n == 1) {
        upper[0] = values[0] + upper[0];
        lower[0] = values[0] + lower[0];
    }
    const int radius_marks = kind == 5 ? n : 0;
    // One item per value and per extra text, a radius mark for kind 5 and two items per tolerance:
    // two radius values with tolerances and one extra text need 2 + 1 + 2 + 4 = 9.
    const size_t count = static_cast<size_t>(n + m + radius_marks + (tolerance != 0 ? 2 * n : 0));
    items->codes.reserve(count);
    items->lengths.reserve(count);

    for (int k = 0; k < n; ++k) {
        // In a dual dimension the odd entries are the second values of the pairs and are formatted
        // in unit mode 2.
        const int unit_mode = dual && (k % 2) == 1 ? 2 : 1;
        int length = 0;
        std::string text = value_text(kind, values[k], decimals, unit_mode, produce, &length);
        int code = 1;
        // The tag is the halfword just before the position real. A tag of -1 changes the value's
        // code from 1 to 11, and its tolerance codes below also rise by ten.
        if (kind == 1 && r.half(4 * (p_word + 2LL * k) - 2) == -1) code = 11;
        // The blanks go in before append_item takes the size, so the stored length includes them.
        if (kind == 5) text.insert(0, secondary <= 3 ? "  " : " ");
        append_item(items, code, text);
        if (kind == 5) append_item(items, 51, secondary <= 3 ? std::string(1, static_cast<char>(245)) : "R");
        if (tolerance == 0) continue;
        const bool below = code == 11;
        // Deviations of equal size share one mark followed by one number, both with the same code.
        // The limits form is excluded because its two numbers are always printed separately.
        if (std::fabs(std::fabs(upper[k]) - std::fabs(lower[k])) < 0.00001 && !limits) {
            append_item(items, below ? 14 : 4, std::string(1, static_cast<char>(240)));
            append_item(items, below ? 14 : 4, led_text(' ', value_text(kind, lower[k], decimals, unit_mode, produce, &length)));
        } else {
            append_item(items, below ? 12 : 2,
                        led_text(limits ? ' ' : '+', value_text(kind, upper[k], decimals, unit_mode, produce, &length)));
            append_item(items, below ? 13 : 3,
                        led_text(limits ? ' ' : '-', value_text(kind, lower[k], decimals, unit_mode, produce, &length)));
        }
    }

    // Extra texts follow the tolerances; placement codes of texts 0 and 1
    // (angle and radius kinds) sit in the word before the tolerances.
    const auto placement = [](int byte) { return byte == 1 ? 5 : byte == 2 ? 6 : -9; };
    const int p0 = kind != 1 ? placement(r.byte(4 * (tol_word - 1))) : -9;
    const int p1 = kind != 1 ? placement(r.byte(4 * (tol_word - 1) + 1)) : -9;
    // Both tolerance blocks are skipped even when the tolerance byte is 0: tol_word 28 with three
    // values gives word 34, byte 136.
    long long at = 4 * (tol_word + 2LL * n);
    for (int j = 0; j < m; ++j) {
        const int length = at < r.size ? r.byte(at) : 0;
        std::string text;
        for (long long k = 0; k < length && at + 1 + k < r.size; ++k) text += static_cast<char>(r.p[at + 1 + k]);
        if (cat_mvs_part && !text.empty()) convert_ebcdic_ascii(text.data(), static_cast<int>(text.size()), 0);
        // Moves on by the stated length, not the length copied, so after a cut text the next one
        // starts beyond the record and comes out empty.
        at += length + 1;
        int code = -9;
        if (kind == 1) {
            // The entries of the extra texts come after those of the n values in the position
            // table, with the tag again in the halfword before the position.
            const long long own = 4 * (p_word + 2LL * (n + j));
            const int tag = r.half(own - 2);
            const double position = r.real4(own);
            if (tag == -1) {
                code = 71;
            } else if (tag == 1) {
                const double first = n > 0 ? r.real4(4 * p_word) : 0.0;
                const double last = n > 0 ? r.real4(4 * (p_word + 2LL * (n - 1))) : 0.0;
                // The side is found from the positions of the first and last values. If these are
                // 10 and 50, a text at 5 gets code 5, one at 60 gets 6 and one at 30 gets -9.
                code = first > position ? 5 : position > last ? 6 : -9;
            } else if (tag == 3) {
                code = 72;
            }
        } else if (j > 1) {
            code = 5;
        } else if (j == 0 && kind == 5 && p0 == -9 && p1 == 5 && m == 1) {
            // A lone text of a radius dimension whose only placement is in the second byte is
            // taken to follow the value.
            code = 6;
        } else {
            code = j == 0 ? p0 : p1;
        }
        append_item(items, code, text);
    }
    // The extra texts and tags were read after the first check, so the flag has to be tested
    // again.
    if (r.bad) return -3;
    if (kind == 1) {
        // Sized for whichever is larger, the items or the entries read. Positions follow the
        // record's order, values first and then extra texts, and any places left over stay 0.
        items->positions.assign(std::max(items->codes.size(), static_cast<size_t>(n + m)), 0.0f);
        for (int k = 0; k < n + m; ++k) items->positions[k] = static_cast<float>(r.real4(4 * (p_word + 2LL * k)));
        if (r.bad) return -3;
    }
    // Without produce the result serves for sizing: the number of items, the lengths and the
    // positions are kept, while the codes become zero and the characters are dropped.
    if (produce != 1) {
        items->codes.assign(items->codes.size(), 0);
        items->chars.clear();
    }
    return 0;
}

}  // namespace

int dim_record_texts(int kind, int secondary, int w, int produce, const Dim_bytes &r, Dim_text_items *items)
{
    *items = Dim_text_items{};
    // Item growth and value_text both report lack of memory by throwing. It is turned into -1 with
    // empty items here, so the exception does not reach the caller.
    try {
        return collect_dim_texts(kind, secondary, w, produce, r, items);
    } catch (const std::bad_alloc &) {
        *items = Dim_text_items{};
        return -1;
    }
}

// ---- reordering ----------------------------------------------------------------------------------------

void reorder_dim_texts(int kind, Dim_text_items *items)
{
    const int count = static_cast<int>(items->codes.size());
    // Items collected without produce have zero codes and no characters, so they also leave here,
    // before any text is cut out of chars.
    if (count == 0 || items->codes[0] != 1) return;
    if (!((kind == 1 && count >= 2) || (kind == 5 && count >= 3))) return;
    // Running sums of the lengths give each text's start: lengths 5, 1 and 3 give 0, 5, 6 and 9.
    std::vector<size_t> start(static_cast<size_t>(count) + 1, 0);
    for (int k = 0; k < count; ++k) start[k + 1] = start[k] + static_cast<size_t>(items->lengths[k]);
    const auto text = [&](int k) { return items->chars.substr(start[k], static_cast<size_t>(items->lengths[k])); };
    int g = 0;
    // g is the index of the last item to be reversed, and 0 means the order stays. Two items are
    // swapped when the second reads as a number.
    if (count == 2 && reads_as_number(text(1).c_str(), items->lengths[1])) {
        g = 1;
    } else if (count == 3) {
        const std::string second = text(1);
        // A blank second item is enough by itself. An "R" also needs a third item that has no
        // placement or reads as a number.
        if (second == " " ||
            (second == "R" && (items->codes[2] == -9 || reads_as_number(text(2).c_str(), items->lengths[2]))))
            g = 2;
    }
    if (g == 0) return;
    std::string head;
    // The texts are joined last to first: " 12.5", "R" and "3" become "3R 12.5". The total length
    // is unchanged, so the replacement fits exactly over the old characters.
    for (int k = g; k >= 0; --k) head += text(k);
    items->chars.replace(0, head.size(), head);
    // Lengths, and positions for kind 1, are turned round in the same way; otherwise the texts
    // would be cut at the wrong places.
    std::reverse(items->lengths.begin(), items->lengths.begin() + g + 1);
    if (kind == 1 && items->positions.size() > static_cast<size_t>(g))
        std::reverse(items->positions.begin(), items->positions.begin() + g + 1);
    // Codes are not reversed: the first place keeps code 1, whatever text has moved there, and the
    // reversed items after it get -9.
    for (int k = 1; k <= g; ++k) items->codes[k] = -9;
}
