// The records of first-form dimensions, texts and notes: the misc element of
// the model (the drafting standard and the colour tables live there), the
// sub-record 2 of dimension and text elements (also of an element preloaded
// in memory), and the printing of a dimension value as its text.
//
// Sub-records are read only within their own length; a preloaded element is
// read only within the length it was stored with.
#include "catia4/read/cat_drawings.h"
#include "catia4/read/cat_read_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_model.h"
#include "gco/library.h"
#include "runtime/options.h"

int &decimal_separator_code = cat_read_state.drawings.decimal_separator_code;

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
    // The head comes from the file: an address it cannot have is a broken list.
    const int start = pointer_address(static_cast<long long>(head) + 1);
    if (start < 0) return -2;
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
        // The decimal point only when decimals show; an angle adds its
        // degree sign after the digits.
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
    *text = static_cast<char *>(gco_malloc(static_cast<size_t>(*length) + 1));
    if (!*text) return -1;
    std::memset(*text, 0, static_cast<size_t>(*length) + 1);
    std::memcpy(*text, buffer, std::min(std::strlen(buffer), static_cast<size_t>(*length)));
    return 0;
}
