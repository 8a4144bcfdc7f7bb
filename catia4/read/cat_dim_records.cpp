// The records of first-form dimensions, texts and notes: the misc element of
// the model (the drafting standard and the colour tables live there), the
// sub-record 2 of dimension and text elements (also of an element preloaded
// in memory), the classification of a dimension with its counts, its text
// items, the printing of a dimension value as its text and the reordering
// of value texts.
//
// Sub-records are read only within their own length; a preloaded element is
// read only within the length it was stored with.
#include "catia4/read/cat_drawings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "catia4/read/cat_model.h"
#include "runtime/options.h"
#include "runtime/progress.h"

int decimal_separator_code = 0;

namespace {

constexpr int MISC_TYPE = -54;
constexpr int DEGREE_SIGN = 239;

// The preloaded element's data when it is of the type asked for.
bool preloaded_of_type(int type, Cat_preloaded_elem *elem)
{
    get_preloaded_elem(elem);
    return elem->type == type && elem->data && elem->length > 0;
}

int subrecord_words(int address, int preloaded_type)
{
    Cat_preloaded_elem elem{};
    if (preloaded_of_type(preloaded_type, &elem)) return elem.length;
    int at = 0, length = 0;
    if (find_elem_subrecord(address, 2, 1, &at, &length) != 0) return -1;
    return length / 8;
}

int read_subrecord(int address, int preloaded_type, int bytes, unsigned char *buffer)
{
    Cat_preloaded_elem elem{};
    if (preloaded_of_type(preloaded_type, &elem)) {
        if (bytes < 0 || bytes > 8LL * elem.length) return -3;
        std::memcpy(buffer, elem.data, static_cast<size_t>(bytes));
        return 0;
    }
    int at = 0, length = 0;
    if (find_elem_subrecord(address, 2, 1, &at, &length) != 0) return -2;
    if (bytes < 0 || bytes > length) return -3;
    return read_data_bytes(at, bytes, buffer) == 0 ? 0 : -3;
}

int decimal_digits(double magnitude)
{
    int digits = 1;
    while (magnitude >= 10.0 && digits < 308) {
        magnitude /= 10.0;
        ++digits;
    }
    return digits;
}

// Rounds to the nearest integer, an exact half going down.
double round_half_down(double x)
{
    const double f = std::floor(x);
    return x - f > 0.5 ? f + 1.0 : f;
}

int field_width(double value)
{
    const int digits = value < 1.0 ? 1 : decimal_digits(value);
    return digits < 2 ? digits + (value >= 1.0 ? 1 : 0) : digits;
}

}  // namespace

// ---- the misc element ---------------------------------------------------------------------

int find_misc_subrecord(int kind, int *data_address)
{
    *data_address = 0;
    const int head = get_model_ira(0);
    if (head < 0) return -2;
    const int start = 8 * head;
    int record = start;
    const int bound = cat_model_state.max_index_records > 0 ? cat_model_state.max_index_records : 1;
    for (int step = 0; step < bound; ++step) {
        if (get_elem_type_at(record) == MISC_TYPE && get_elem_subtype_at(record) == kind) {
            const int data = get_index_data_addr(record);
            if (data < 0) return -2;
            *data_address = data;
            return 0;
        }
        const int next = get_next_index_in_ring(record);
        if (next < 0) return -2;
        if (next == start) return -3;
        record = next;
    }
    return -3;
}

// ---- dimension and text sub-records ------------------------------------------------------------

int dim_subrecord_size(int address)
{
    return subrecord_words(address, 91);
}

int read_dim_subrecord(int address, unsigned char *buffer)
{
    const int words = dim_subrecord_size(address);
    if (words < 0) return -2;
    return read_subrecord(address, 91, 8 * words, buffer);
}

int text_subrecord_size(int address)
{
    return subrecord_words(address, 99);
}

int read_text_subrecord(int address, int bytes, unsigned char *buffer)
{
    return read_subrecord(address, 99, bytes, buffer);
}

// ---- value texts ---------------------------------------------------------------------------------

int format_dim_value(int kind, double value, int decimals, int unit_mode, int produce, int *length, char **text)
{
    if (unit_mode == 2) {
        if (translator_options.units == 25.4) value *= 25.4;
        else if (translator_options.units == 1.0) value /= 25.4;
    }
    double magnitude = std::fabs(value);
    if (!std::isfinite(magnitude)) magnitude = 0.0;
    char format[64];
    char buffer[400];
    if (decimals >= 0) {
        const int d = decimals > 15 ? 15 : decimals;
        const double scaled = round_half_down(magnitude * std::pow(10.0, d));
        int shown = d;
        double digits = scaled;
        while (shown > 0 && std::fmod(digits, 10.0) == 0.0) {
            digits /= 10.0;
            --shown;
        }
        const double rounded = scaled / std::pow(10.0, d);
        const int integer_digits = decimal_digits(rounded);
        const int width = integer_digits + shown + (shown > 0 ? 1 : 0);
        *length = width + (kind == 4 ? 1 : 0);
        if (produce != 1) return 0;
        std::snprintf(format, sizeof format, "%%%d.%df", width, shown);
        std::snprintf(buffer, sizeof buffer, format, rounded);
        if (decimal_separator_code == 2)
            for (char *p = buffer; *p; ++p)
                if (*p == '.') *p = ',';
        if (kind == 4) {
            const size_t n = std::strlen(buffer);
            buffer[n] = static_cast<char>(DEGREE_SIGN);
            buffer[n + 1] = '\0';
        }
    } else {
        double degrees = std::floor(magnitude);
        const double minutes_exact = (magnitude - degrees) * 60.0;
        double minutes = 0.0, seconds = 0.0;
        const bool three = decimals != -2;
        if (!three) {
            minutes = round_half_down(minutes_exact);
        } else {
            minutes = std::floor(minutes_exact);
            seconds = round_half_down((minutes_exact - minutes) * 60.0);
        }
        const int wd = decimal_digits(degrees), wm = field_width(minutes), ws = field_width(seconds);
        *length = wd + wm + 2 + (three ? ws + 1 : 0);
        if (produce != 1) return 0;
        if (!three) {
            std::snprintf(format, sizeof format, "%%0%d.0f%%c%%0%d.0f%%c", wd, wm);
            std::snprintf(buffer, sizeof buffer, format, degrees, DEGREE_SIGN, minutes, '\'');
        } else {
            std::snprintf(format, sizeof format, "%%0%d.0f%%c%%0%d.0f%%c%%0%d.0f%%c", wd, wm, ws);
            std::snprintf(buffer, sizeof buffer, format, degrees, DEGREE_SIGN, minutes, '\'', seconds, '"');
        }
    }
    *text = static_cast<char *>(std::malloc(static_cast<size_t>(*length) + 1));
    if (!*text) return -1;
    std::memset(*text, 0, static_cast<size_t>(*length) + 1);
    std::memcpy(*text, buffer, std::min(std::strlen(buffer), static_cast<size_t>(*length)));
    return 0;
}

// ---- classification and text items ---------------------------------------------------------------

namespace {

// The record as the decoders see it: bytes past its end read as 0, so a
// short or damaged record gives small counts, never a read outside it.
struct Dim_record {
    const unsigned char *bytes;
    long long size;
    int byte(long long b) const { return b >= 0 && b < size ? bytes[b] : 0; }
    // The signed 16-bit tag just before the real of the item at word w.
    int tag(long long w) const
    {
        const long long b = 4 * w - 2;
        return b >= 0 && b + 2 <= size ? static_cast<int16_t>((bytes[b] << 8) | bytes[b + 1]) : 0;
    }
    double real(long long w) const { return real_at(4 * w); }
    double real_at(long long b) const
    {
        if (b < 0 || b + 4 > size) return 0.0;
        const double v = cat_mvs_part ? ibm_short_to_ieee_double(bytes + b) : static_cast<double>(read_be_float(bytes + b));
        return std::isfinite(v) ? v : 0.0;
    }
};

constexpr int STANDARD_BYTES = 492;

// Witness runs of a linear dimension from byte 36: while the counts add up
// to fewer than w, at most w runs, a count of 0 or less ends them. The runs
// read; *witnesses the counts of those longer than 0.0001.
int witness_runs(const Dim_record &r, int w, int *witnesses)
{
    int runs = 0, sum = 0;
    *witnesses = 0;
    while (runs < w && sum < w) {
        const long long word = 10 + 2LL * runs;
        const int count = r.tag(word);
        if (count <= 0) break;
        sum += count;
        if (std::fabs(r.real(word)) > 0.0001) *witnesses += count;
        ++runs;
    }
    return runs;
}

// The drafting standard's terminator: symbol kind and the length below
// which a segment gets none. false when the standard cannot be read.
bool standard_terminator(int *symbol, double *threshold)
{
    *threshold = 0.0;
    int misc = 0, at = 0, length = 0;
    unsigned char standard[STANDARD_BYTES];
    if (find_misc_subrecord(1, &misc) != 0 || find_elem_subrecord(misc, 2, 1, &at, &length) != 0 ||
        length < STANDARD_BYTES || read_data_bytes(at, STANDARD_BYTES, standard) != 0)
        return false;
    const Dim_record s{standard, STANDARD_BYTES};
    switch (s.byte(15)) {
    case 2:
        *symbol = 3;
        *threshold = 1.1 * s.real_at(488);
        break;
    case 3:
        *symbol = 2;
        *threshold = 1.1 * s.real_at(76) * std::cos(std::atan(1.0));
        break;
    default: *symbol = 1; break;
    }
    return true;
}

// A growing list of text items: lengths, codes and one character buffer.
struct Text_items {
    bool produce;
    int count = 0;
    int *lengths = nullptr;
    int *codes = nullptr;
    char *chars = nullptr;
    size_t used = 0, room = 0;
    bool failed = false;

    // Appends an item of prefix then text[0 .. n - 1].
    void add(int code, const char *prefix, const char *text, int n)
    {
        const int plen = static_cast<int>(std::strlen(prefix));
        lengths[count] = plen + n;
        if (produce) {
            codes[count] = code;
            const size_t need = used + static_cast<size_t>(plen + n);
            if (need > room) {
                const size_t grown = (need / 256 + 1) * 256;
                char *p = static_cast<char *>(std::realloc(chars, grown));
                if (!p) {
                    failed = true;
                    return;
                }
                chars = p;
                room = grown;
            }
            std::memcpy(chars + used, prefix, static_cast<size_t>(plen));
            if (n > 0) std::memcpy(chars + used + plen, text, static_cast<size_t>(n));
            used = need;
        }
        ++count;
    }
    // A value formatted, with a prefix.
    void add_value(int code, const char *prefix, int kind, double value, int decimals, int mode)
    {
        int length = 0;
        char *text = nullptr;
        if (format_dim_value(kind, value, decimals, mode, produce ? 1 : 0, &length, &text) != 0) {
            failed = true;
            return;
        }
        add(code, prefix, text ? text : "", produce ? length : 0);
        if (!produce) lengths[count - 1] = static_cast<int>(std::strlen(prefix)) + length;
        std::free(text);
    }
};

int placement_code(int byte)
{
    return byte == 1 ? 5 : byte == 2 ? 6 : -9;
}

}  // namespace

int dim_record_counts(int address, const unsigned char *record, int *n, int *kind, int *secondary, int *nbwit,
                      int *witnesses, int *nbldl, int *nbcdl, int *nbvdl, int *nbsmb, int *symbol)
{
    const int words = dim_subrecord_size(address);
    const Dim_record r{record, words > 0 ? 8LL * words : 0};
    *n = r.byte(5);
    const bool flag = r.byte(4) != 0;
    const bool dual = r.byte(6) == 201;
    int result = 0;
    double threshold = 0.0;
    if (!standard_terminator(symbol, &threshold)) result = -3;
    const int index = get_elem_index_addr(address);
    const int subtype = index >= 0 ? get_elem_subtype_at(index) : -1;
    *secondary = 0;
    *nbvdl = 0;
    *nbcdl = 0;
    if (subtype >= 16 && subtype <= 18) {
        *kind = 1;
        *witnesses = 0;
        *nbwit = 0;
        int runs = 0;
        if (subtype != 16) {
            *witnesses = dual ? *n / 2 + 1 : *n + 1;
            runs = witness_runs(r, *witnesses, nbwit);
        }
        *nbldl = 1;
        const int m = r.byte(1);
        const long long values = 10 + 2LL * runs + 2LL * (*n + m);
        int small = 0;
        for (int k = 0; k < *n; k += dual ? 2 : 1)
            if (std::fabs(r.real(values + 2LL * k)) < threshold) ++small;
        *nbsmb = dual ? *n - 2 * small : 2 * (*n - small);
        return result;
    }
    if ((subtype >= 32 && subtype <= 34) || subtype == 50 || subtype == 112) {
        *kind = subtype == 50 ? 3 : subtype == 112 ? 7 : 2;
        return -2;
    }
    if (subtype >= 64 && subtype <= 66) {
        *kind = 4;
        *secondary = subtype;
        *witnesses = 0;
        if (subtype != 64 && r.byte(31) == *n + 1 && r.real(8) != 0.0) *witnesses = *n + 1;
        *nbwit = *witnesses;
        *nbldl = 0;
        *nbcdl = 1;
        *nbsmb = 2 * *n;
        return result;
    }
    if (subtype >= 81 && subtype <= 86) {
        const int s = subtype - 80;
        *kind = 5;
        *secondary = s;
        *nbwit = 0;
        *witnesses = 0;
        *nbsmb = 1;
        if (s == 3 || s == 6) {
            *nbldl = 2;
        } else {
            *nbldl = 1;
            if (s == 1 || (flag && s == 2)) *nbsmb = 2;
            if (flag && s != 3 && s != 6) *nbldl = 2;
        }
        return result;
    }
    *kind = 0;
    print_progress_error("Error: Dimension has unknown secondary type of %d\n", subtype);
    return -3;
}

int dim_record_texts(int kind, int secondary, int witnesses, int produce, int size, const unsigned char *record,
                     int *count, int **lengths, int **codes, float **positions, char **chars)
{
    if (kind != 1 && kind != 4 && kind != 5) return -2;
    const Dim_record r{record, size > 0 ? size : 0};
    int m = r.byte(1);
    const int n = r.byte(5);
    const bool dual = r.byte(6) == 201;
    int decimals = r.byte(7) & 15, tolerance_byte = 0;
    long long values = 0, tolerances = 0, positions_at = 0;
    const int s = secondary;
    if (kind == 1) {
        tolerance_byte = r.byte(31);
        int ignored = 0;
        positions_at = 10 + 2LL * witness_runs(r, witnesses, &ignored);
    } else if (kind == 4) {
        tolerance_byte = r.byte(20);
        const int format = r.byte(7);
        decimals = format == 1 ? r.byte(23) : -format;
    } else {
        tolerance_byte = r.byte(24);
    }
    const bool toleranced = tolerance_byte != 0, limits = toleranced && (tolerance_byte & 15) == 2;
    if (limits && m == 1) m = 0;
    if (kind == 1) {
        values = positions_at + 2LL * (n + m);
        tolerances = positions_at + 2LL * m + 4LL * n;
    } else if (kind == 4) {
        const long long h = s == 64 ? 8 : 10;
        values = h + 2LL * (m + n);
        tolerances = h + 2LL * m + 4LL * n;
    } else {
        const long long h = (s == 3 || s == 6 ? 16 : 14) + (dual ? 2 : 0);
        values = h + 2LL * m;
        tolerances = h + 2LL * m + 2LL * n;
    }
    const int total = n + m + (kind == 5 ? n : 0) + (toleranced ? 2 * n : 0);
    Text_items items{produce == 1};
    items.lengths = static_cast<int *>(std::calloc(static_cast<size_t>(total) + 1, sizeof(int)));
    if (items.produce) items.codes = static_cast<int *>(std::calloc(static_cast<size_t>(total) + 1, sizeof(int)));
    float *places = nullptr;
    if (items.produce && kind == 1) places = static_cast<float *>(std::calloc(static_cast<size_t>(total) + 1, sizeof(float)));
    if (!items.lengths || (items.produce && !items.codes) || (items.produce && kind == 1 && !places)) {
        std::free(items.lengths);
        std::free(items.codes);
        std::free(places);
        return -1;
    }
    for (int k = 0; k < n && !items.failed; ++k) {
        double value = r.real(values + 2LL * k);
        if (kind == 4) value *= 180.0 / static_cast<double>(3.1415927f);
        double upper = r.real(tolerances + k), lower = r.real(tolerances + n + k);
        if (limits && n == 1) {
            upper += value;
            lower += value;
        }
        const int mode = dual && k % 2 == 1 ? 2 : 1;
        const bool below = kind == 1 && r.tag(positions_at + 2LL * k) == -1;
        const char *lead = kind != 5 ? "" : s <= 3 ? "  " : " ";
        items.add_value(below ? 11 : 1, lead, kind, value, decimals, mode);
        if (kind == 5) {
            const char mark[2] = {static_cast<char>(s <= 3 ? 245 : 'R'), 0};
            items.add(51, "", mark, 1);
        }
        if (!toleranced) continue;
        if (std::fabs(std::fabs(upper) - std::fabs(lower)) < 0.00001 && !limits) {
            const char sign[2] = {static_cast<char>(240), 0};
            items.add(below ? 14 : 4, "", sign, 1);
            items.add_value(below ? 14 : 4, " ", kind, lower, decimals, mode);
        } else {
            items.add_value(below ? 12 : 2, limits ? " " : "+", kind, upper, decimals, mode);
            items.add_value(below ? 13 : 3, limits ? " " : "-", kind, lower, decimals, mode);
        }
    }
    long long text_at = 4 * (tolerances + 2LL * n);
    const int p0 = placement_code(r.byte(4 * (tolerances - 1))), p1 = placement_code(r.byte(4 * (tolerances - 1) + 1));
    for (int j = 0; j < m && !items.failed; ++j) {
        const int length = text_at < r.size ? r.byte(text_at) : 0;
        char text[256] = {};
        for (int c = 0; c < length; ++c) text[c] = static_cast<char>(r.byte(text_at + 1 + c));
        if (cat_mvs_part == 1) convert_ebcdic_ascii(text, length, 0);
        text_at += length + 1;
        int code = -9;
        if (kind == 1) {
            const int tag = r.tag(positions_at + 2LL * (n + j));
            const double own = r.real(positions_at + 2LL * (n + j));
            if (tag == -1) code = 71;
            else if (tag == 3) code = 72;
            else if (tag == 1 && n > 0) {
                if (r.real(positions_at) > own) code = 5;
                else if (own > r.real(positions_at + 2LL * (n - 1))) code = 6;
            }
        } else if (j > 1) {
            code = 5;
        } else if (j == 0 && kind == 5 && p0 == -9 && p1 == 5 && m == 1) {
            code = 6;
        } else {
            code = j == 0 ? p0 : p1;
        }
        items.add(code, "", text, length);
    }
    if (items.failed) {
        std::free(items.lengths);
        std::free(items.codes);
        std::free(items.chars);
        std::free(places);
        return -1;
    }
    *count = items.count;
    *lengths = items.lengths;
    if (!items.produce) return 0;
    for (int k = 0; places && k < n + m && k < total; ++k) places[k] = static_cast<float>(r.real(positions_at + 2LL * k));
    *codes = items.codes;
    *positions = places;
    *chars = items.chars;
    return 0;
}

void reorder_dim_texts(int kind, int count, int *codes, float *positions, int *lengths, char *chars)
{
    if (count < 1 || !codes || !lengths || !chars || codes[0] != 1) return;
    if (!((kind == 1 && count >= 2) || (kind == 5 && count >= 3))) return;
    auto item = [&](int k) {
        size_t at = 0;
        for (int j = 0; j < k; ++j) at += static_cast<size_t>(lengths[j]);
        return std::string(chars + at, static_cast<size_t>(lengths[k]));
    };
    auto numeric = [](const std::string &t) {
        float v = 0;
        return std::sscanf(t.c_str(), "%f", &v) == 1;
    };
    int g = 0;
    if (count == 2 && numeric(item(1))) g = 1;
    else if (count == 3 && (item(1) == " " || (item(1) == "R" && (codes[2] == -9 || numeric(item(2)))))) g = 2;
    if (g == 0) return;
    std::string reversed;
    for (int k = g; k >= 0; --k) reversed += item(k);
    std::memcpy(chars, reversed.data(), reversed.size());
    for (int a = 0, b = g; a < b; ++a, --b) {
        std::swap(lengths[a], lengths[b]);
        if (kind == 1 && positions) std::swap(positions[a], positions[b]);
    }
    codes[0] = 1;
    for (int k = 1; k <= g; ++k) codes[k] = -9;
}
