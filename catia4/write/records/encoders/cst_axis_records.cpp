// The cst and axis-system elements: each one DATA record of an identifier
// and a block of data, and a 40-byte INDEX record with no links.
#include <cstdio>
#include <cstdlib>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_record_layout.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "catia4/write/records/format/record_format.h"

using namespace cat_record;

// Lays out two subrecords, the identifier and then the data, and copies both as they are, so text
// and numbers must already be in the stream's format. The caller owns the record and frees it.
int make_named_data_record(int width, const char *identifier, int words, const void *data, uint8_t **record,
                           int *size)
{
    *record = nullptr;
    *size = 0;
    const int text_words = (width + 7) / 8;
    // The 32 bytes are 16 for the record head and 8 for each of the two subrecord heads. An
    // 8-character identifier with 12 words of data gives 8 + 96 + 32 = 136 bytes, 17 words.
    const int bytes = 8 * text_words + 8 * words + 32;
    uint8_t *r = new_record(bytes);
    if (!r) return ENCODER_NO_DATA_MEMORY;
    put_data_head(r, catia_writer.index_words, bytes / 8, 0, 1, 2, take_sequence_number());
    int at = DA_FIRST_HEAD;
    put_subrecord_head(r, at, 1, 1, text_words + 1);
    if (width > 0) memcpy(r + at + HEAD_SIZE, identifier, size_t(width));
    at += 8 * (text_words + 1);
    put_subrecord_head(r, at, 2, 2, words + 1);
    if (words > 0) memcpy(r + at + HEAD_SIZE, data, size_t(words) * 8);
    *record = r;
    *size = bytes;
    return 0;
}

// The element number handed back is data_words as it stands at this moment, so the INDEX record
// has to be made before its DATA record is appended. On failure the element stays 0 and the record
// null.
int make_plain_index_record(int type, int line_byte, int list, int data_size, uint8_t **record, int *element)
{
    *record = nullptr;
    *element = 0;
    uint8_t *r = new_record(40);
    if (!r) return ENCODER_NO_INDEX_MEMORY;
    int graphic = 0, colour = 0;
    element_graphic_bytes(0, &graphic, &colour);
    put_index_fields(r, 40, type, 1, catia_writer.current_layer, graphic, colour, 2, line_byte, data_size, 0);
    // Entering the record in its list comes last, after the allocation that may fail, so no list
    // entry is made for a record that could not be built.
    const int status = add_record_pointer(list, catia_writer.index_words);
    if (status != 0) {
        free(r);
        return status;
    }
    *element = catia_writer.data_words;
    *record = r;
    return 0;
}

// ---- csts ------------------------------------------------------------------------------------

namespace {

constexpr int CST_CURVE_VALUE_KIND = 5;
constexpr int CST_LOCK_MARK = 0x0300;

// Four words hold the block head and the point, each optional vector adds a head and three
// doubles, and the value adds a head and one double. A point with a first vector and a value takes
// 4 + 4 + 2 = 10 words.
int cst_point_words(const Cst_points *p, int k)
{
    return 4 + (p->has_first[k] ? 4 : 0) + (p->has_second[k] ? 4 : 0) + (p->has_value[k] ? 2 : 0);
}

void put_cst_entry(double *word, int kind, int values)
{
    set_native_half(word, 0, kind);
    set_native_half(word, 1, 0);
    set_native_half(word, 2, values);
    set_native_half(word, 3, 0);
}

// Walks the blocks of cst data: per entry, its head word and the number of
// doubles after it, by the kind that kind_of reads from the head; stops at
// the end of the data whatever the counts say.
template <typename Kind, typename Visit>
void walk_cst_entries(double *data, int words, int blocks, Kind kind_of, Visit visit)
{
    // Word 0 is the head of the whole data with the block count, so the blocks begin at word 1.
    int at = 1;
    for (int b = 0; b < blocks && at + 4 <= words; ++b) {
        // The entry count is a single byte, so it reads the same before and after the byte swap;
        // both conversions can therefore share this walk.
        const int entries = static_cast<const uint8_t *>(static_cast<void *>(data + at))[1];
        visit(data + at, -1, 3);
        at += 4;
        for (int e = 0; e < entries && at < words; ++e) {
            // Read before visit is called, because the visitor may swap the very head the kind
            // comes from.
            const int kind = kind_of(data + at);
            // Kinds 1 to 4 are the vector entries with three doubles; the value entry, kind 5, has
            // one. This must match what prepare_cst_element writes.
            const int values = kind >= 1 && kind <= 4 ? 3 : 1;
            if (at + 1 + values > words) return;
            visit(data + at, kind, values);
            at += 1 + values;
        }
    }
}

// Puts the value together from its bytes, so the result does not depend on the byte order of the
// machine.
int big_endian_half(const void *word, int k)
{
    const auto *b = static_cast<const uint8_t *>(word) + 2 * k;
    return (b[0] << 8) | b[1];
}

}  // namespace

// Checks and measures all points first, then allocates once and fills. On success the data is in
// native byte order and belongs to the caller, as does the identifier.
int prepare_cst_element(const Cst_points *points, int *width, char **identifier, int *words, double **data)
{
    *width = *words = 0;
    *identifier = nullptr;
    *data = nullptr;
    const int n = points->count;
    if (n < 0 || n > RECORD_COUNT_LIMIT) return refuse_element("cst", "point count beyond its field", n);
    // Starts at 1 for the head word: a single point with just a value makes 1 + 4 + 2 = 7 words.
    long total = 1;
    for (int k = 0; k < n; ++k) {
        if (!all_finite(points->xyz + 3 * k, 3) || (points->has_first[k] && !all_finite(points->first + 3 * k, 3)) ||
            (points->has_second[k] && !all_finite(points->second + 3 * k, 3)) ||
            (points->has_value[k] && !all_finite(points->value + k, 1)))
            return refuse_element("cst", "value not finite at point", k + 1);
        total += cst_point_words(points, k);
    }
    // The extra word is the subrecord head that make_named_data_record puts before the data and
    // counts in its length.
    if (total + 1 > RECORD_WORDS_LIMIT) return refuse_element("cst", "record too long, words", total);
    auto *d = static_cast<double *>(calloc(size_t(total), 8));
    if (!d) return ENCODER_NO_MEMORY;
    set_native_half(d, 0, 1);
    set_native_half(d, 1, n);
    int at = 1;
    for (int k = 0; k < n; ++k) {
        auto *head = reinterpret_cast<uint8_t *>(d + at);
        const int entries = (points->has_first[k] ? 1 : 0) + (points->has_second[k] ? 1 : 0) +
                            (points->has_value[k] ? 1 : 0);
        // A block is at most 4 + 4 + 4 + 2 = 14 words long, so its length fits the byte.
        head[0] = uint8_t(cst_point_words(points, k));
        head[1] = uint8_t(entries);
        set_native_half(head, 2, points->lock[k]);
        set_native_half(head, 3, CST_LOCK_MARK);
        memcpy(d + at + 1, points->xyz + 3 * k, 24);
        at += 4;
        if (points->has_first[k]) {
            // The first vector has kind inv_dir + 1 and the second inv_dir + 3. With inv_dir 0
            // these are 1 and 3, with inv_dir 1 they are 2 and 4, all inside the range the walk
            // takes as three doubles.
            put_cst_entry(d + at, points->inv_dir + 1, 3);
            memcpy(d + at + 1, points->first + 3 * k, 24);
            at += 4;
        }
        if (points->has_second[k]) {
            put_cst_entry(d + at, points->inv_dir + 3, 3);
            memcpy(d + at + 1, points->second + 3 * k, 24);
            at += 4;
        }
        if (points->has_value[k]) {
            put_cst_entry(d + at, CST_CURVE_VALUE_KIND, 1);
            d[at + 1] = points->value[k];
            at += 2;
        }
    }
    // The identifier comes last, so a cst refused for its values or for lack of memory does not
    // take one.
    const int status = make_counted_identifier("*CST", MODEL_CST, width, identifier);
    if (status != 0) {
        free(d);
        return status;
    }
    *words = int(total);
    *data = d;
    return 0;
}

// Must run before cst_data_to_ibm, which expects big-endian heads, and once only: a second run
// would read swapped counts and kinds.
void cst_data_to_big_endian(double *data, int words)
{
    if (words < 1) return;
    walk_cst_entries(
        data, words, native_half(data, 1), [](const double *w) { return int(native_half(w, 0)); },
        [](double *w, int kind, int values) {
            // A block head begins with two bytes, not a 16-bit value.
            if (kind < 0)
                swap_halves(reinterpret_cast<uint8_t *>(w) + 2, 3);
            else
                swap_halves(w, 4);
            doubles_to_big_endian(w + 1, values);
        });
    // The data head is swapped after the walk; its block count was read while still native.
    swap_halves(data, 4);
}

// Changes the doubles alone and steps from one to the next by the heads, which are already
// big-endian and stay as they are.
void cst_data_to_ibm(double *data, int words)
{
    if (words < 1) return;
    walk_cst_entries(
        data, words, big_endian_half(data, 1), [](const double *w) { return big_endian_half(w, 0); },
        [](double *w, int, int values) { doubles_to_ibm(w + 1, values); });
}

int make_cst_data_record(int width, const char *identifier, int words, const double *data, uint8_t **record,
                         int *size)
{
    return make_named_data_record(width, identifier, words, data, record, size);
}

int make_cst_index_record(int data_size, uint8_t **record, int *element)
{
    return make_plain_index_record(14, 0, 1, data_size, record, element);
}

// ---- axis systems ----------------------------------------------------------------------------

int make_axis_data_record(const double *origin, const double *x_axis, const double *y_axis, const double *z_axis,
                          uint8_t **record, int *size)
{
    *record = nullptr;
    *size = 0;
    // X, Y and Z, then the origin: the order in which the model's reader
    // takes an axis system back.
    double frame[12];
    for (int k = 0; k < 3; ++k) {
        frame[k] = x_axis[k];
        frame[3 + k] = y_axis[k];
        frame[6 + k] = z_axis[k];
        frame[9 + k] = origin[k];
    }
    // Tested before the counter or any text is touched, so a refused axis system does not use up a
    // number.
    if (!all_finite(frame, 12)) return refuse_element("axis system", "frame value not finite", 0);
    int &counter = catia_writer.counters[MODEL_AXES];
    const char *name = catia_writer.axis_name;
    // A given name of 5 characters gets a width of 8, and one of 8 characters gets 16 to keep its
    // blank. A made name fits 8 characters up to *AXI9999; from 10000 on it needs 16.
    const size_t n = name ? strlen(name) : 0;
    // A name always keeps at least one trailing blank.
    const int width = n > 0 ? int(8 * ((n + 8) / 8)) : (counter < 10000 ? 8 : 16);
    // The extra byte is for the terminator; it is not part of width and does not reach the record.
    char *text = static_cast<char *>(malloc(size_t(width) + 1));
    if (!text) return ENCODER_NO_MEMORY;
    memset(text, ' ', size_t(width));
    text[width] = '\0';
    if (n > 0) {
        memcpy(text, name, n);
    } else {
        char made[24];
        const int m = snprintf(made, sizeof made, "*AXI%d", counter);
        if (m < 0 || m > width) {
            free(text);
            return ENCODER_NAME_FAILED;
        }
        memcpy(text, made, size_t(m));
    }
    // Counts every axis system, including those with a name of their own, so the numbers in made
    // names may skip.
    ++counter;
    if (catia_writer.mvs) convert_ebcdic_ascii(text, width, 1);
    doubles_to_big_endian(frame, 12);
    if (catia_writer.mvs) doubles_to_ibm(frame, 12);
    const int status = make_named_data_record(width, text, 12, frame, record, size);
    free(text);
    return status;
}

// The line code goes into the upper four bits of the line byte: code 3 becomes 48.
int make_axis_index_record(int data_size, int line_code, uint8_t **record, int *element)
{
    return make_plain_index_record(8, 16 * line_code, 0, data_size, record, element);
}
