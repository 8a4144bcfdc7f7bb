// Draw text elements, their amendment in place in the data stream, and the
// writer's look-ups in the font map. The amendment walks a record it wrote
// itself, but through the stream: every step stays inside the record's own
// length and stops on a sub-record that claims no length.
#include "catia4/write/records/draw/draw_texts.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_drawings.h"
#include "catia4/read/cat_model.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/startpart.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/draw/draw_elements.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "catia4/write/records/model_records.h"
#include "catia4/write/write_options.h"
#include "gco/entities.h"
#include "runtime/utils.h"

namespace {

// Builds a draw text from six blocks, appends its DATA and INDEX records, and later patches single
// words of that text directly in the data stream. Amending needs the data position returned by the
// write, from which the parameter sub-record is found by walking the record. Scale and font
// settings come from catia_writer. The font look-ups are separate: they scan a table that ends at
// font number -1, either for a character code or to list the fonts of one kind.
constexpr int TEXT_PARAMETER_TYPE = 165;
constexpr int TEXT_BLOCKS = 6;
constexpr int EXPORT_FONT = 63;
// A name in the table may fill all 16 bytes without a terminator, so comparisons and copies are
// bounded by this size.
constexpr int FONT_NAME_SIZE = 16;

double unit(void) { return catia_writer.unit_factor > 0 ? catia_writer.unit_factor : 1.0; }

// Stream positions count from 1, and anything lower is refused before the stream is touched.
int read_word(long position, uint8_t word[4])
{
    return position < 1 ? -1 : read_file_word(data_stream(), nullptr, position, word);
}

// The stream word of body word 0 of the text parameter sub-record of the
// draw text at data position d: 0 when the record has none, -1 when the
// walk cannot be completed.
long find_text_parameters(int d)
{
    if (d < 1) return -1;
    // Data positions count 8-byte units and stream positions 4-byte words, both from 1. Data
    // position 5 therefore starts at word 9.
    const long first = 2L * d - 1;
    uint8_t word[4];
    if (read_word(first + 1, word) != 0) return -1;
    // The record's second word is its length in 8-byte units, so end is the first word after it. A
    // record of 20 units starting at word 9 ends before word 49.
    const long end = first + 2 * long(read_be32u(word));
    if (read_word(first + 2, word) != 0) return -1;
    const int count = (word[2] << 8) | word[3];
    long p = first + 4;
    for (int k = 0; k < count; ++k) {
        // Both head words of a sub-record must lie inside the record before either is used.
        if (p + 1 >= end || read_word(p, word) != 0) return -1;
        // The type is in the low half of the first head word. The body begins after the two head
        // words, hence p + 2.
        if (((word[2] << 8) | word[3]) == TEXT_PARAMETER_TYPE) return p + 2;
        if (read_word(p + 1, word) != 0) return -1;
        const long units = long(read_be32u(word));
        // A length of 0 would keep the walk on the same spot, and one beyond the remaining units
        // would leave the record. From p = 13 with end = 49, at most 18 units are accepted.
        if (units < 1 || units > (end - p) / 2) return -1;
        p += 2 * units;
    }
    return 0;
}

int write_single(long position, double value)
{
    uint8_t word[4];
    put_record_single(value, catia_writer.mvs, word);
    return write_file_words(data_stream(), nullptr, position, 1, word);
}

float single_of(double v) { return std::fabs(v) < 1.1754943508222875e-38 ? 0.0f : float(v); }

// Every non-zero status is reported to the caller as the single code DRAW_ELEMENT_FAILED.
int finish(int status, int *result)
{
    *result = status == 0 ? 0 : DRAW_ELEMENT_FAILED;
    return *result;
}

}  // namespace

int write_draw_text_element(double angle, double x, double y, int n, const char *characters, int *data_position,
                            int *result)
{
    *data_position = 0;
    const Catia_writer &w = catia_writer;
    uint8_t *blocks[TEXT_BLOCKS];
    int sizes[TEXT_BLOCKS];
    int status = make_text_blocks(x, y, angle, n, characters, w.text_font_kind, w.text_font_proportion, blocks, sizes);
    if (status != 0) return finish(status, result);
    uint8_t *data = nullptr, *index = nullptr;
    int size = 0;
    status = make_draw_text_data_record(blocks, sizes, &data, &size);
    // The blocks are freed whether or not the record was built from them, before the status is
    // looked at.
    for (uint8_t *b : blocks) free(b);
    if (status == 0) status = make_draw_text_index_record(size, w.current_view_number, &index, data_position);
    if (status == 0) status = write_data_record(data_stream(), data, size);
    // The INDEX record of a text is 48 bytes long, not 40 as for the lines and curves.
    if (status == 0) status = write_index_record(index_stream(), index, 48);
    free(data);
    free(index);
    return finish(status, result);
}

int reset_text_params(int, Draw_text_params *params, int *result)
{
    params->height = params->width = params->slant = params->spacing = 0.0;
    // The name is blank-filled and terminated, so an unset graphism reads as spaces and not as an
    // empty string.
    memset(params->graphism, ' ', sizeof params->graphism - 1);
    params->graphism[sizeof params->graphism - 1] = '\0';
    params->frame = params->score = params->colour = 0;
    params->line_width = 0.0;
    *result = 0;
    return 0;
}

int amend_text_font_ratios(int data_position, double height, double width, double, double, int *result)
{
    *result = 0;
    // A width of 0 skips the whole amendment, the height ratio included.
    if (width == 0) return 0;
    const long body = find_text_parameters(data_position);
    if (body < 0) return finish(-1, result);
    // A text without a parameter sub-record is left alone and counts as success. Only a walk that
    // could not be completed is an error.
    if (body == 0) return 0;
    const double u = unit(), fh = catia_writer.text_height_factor, fw = catia_writer.text_width_factor;
    // A font without proportions leaves the ratios as built.
    if (height * u > 0 && fh != 0 && write_single(body + 4, height * u / (3.5 * fh)) != 0)
        return finish(-1, result);
    if (width * u != 0 && fw != 0 && write_single(body + 5, width * u / (2.375 * fw)) != 0)
        return finish(-1, result);
    return 0;
}

int amend_text_height_and_font(int data_position, const char *graphism, double height, int *result)
{
    *result = 0;
    if (height == 0) return 0;
    const long body = find_text_parameters(data_position);
    if (body < 0) return finish(-1, result);
    if (body == 0) return 0;
    uint8_t word[4];
    if (read_word(body + 2, word) != 0) return finish(-1, result);
    // The word is decoded in the same number format that write_single uses for the result.
    const double nominal = catia_writer.mvs ? ibm_short_to_ieee_double(word) : read_be_float(word);
    // A nominal height of 0 (or no number) gives no ratio: the word stays.
    if (nominal != 0 && std::isfinite(nominal) && write_single(body + 4, single_of(height) / nominal) != 0)
        return finish(-1, result);
    if (read_word(body + 6, word) != 0) return finish(-1, result);
    int font = catia_writer.text_font_number;
    // A font number of 0 or more set in the writer takes precedence over the graphism. The name is
    // looked up only when that number is negative.
    if (font < 0) {
        font = get_font_number(graphism);
        if (!stp_is_open() && catia_write_options.file_type == CATIA_FILE_EXPORT && font == 1) font = EXPORT_FONT;
    }
    // Fonts 0 and 1 leave the word as built, after the height has already been amended.
    if (font <= 1) return 0;
    // Only the last byte carries the font. The other three are written back as they were read.
    word[3] = uint8_t(font);
    if (write_file_words(data_stream(), nullptr, body + 6, 1, word) != 0) return finish(-1, result);
    return 0;
}

void get_next_graphism(int, int *index, int *last, int *result)
{
    *index = 0;
    *last = 1;
    *result = 0;
}

void get_graphism_name(int, char *, int *result) { *result = 0; }

int find_font_char_index_in(const Font_entry *table, int kind, int *position, int font_number, const char *name,
                            int code)
{
    *position = 0;
    if (!table) return -1;
    int found = -1;
    for (const Font_entry *e = table; e->font_number != -1; ++e) {
        if (e->system != kind) continue;
        // A font number of 1 or more selects by number and ignores the name. Otherwise the name
        // decides, and a null name matches no entry.
        if (font_number >= 1 ? e->font_number != font_number
                             : !name || strncmp(e->name, name, FONT_NAME_SIZE) != 0)
            continue;
        for (int j = 0; j < 256; ++j) {
            if (e->codes[j] != code) continue;
            found = 0;
            *position = j;
            // A match at position 0 may still give way to a later one.
            if (j > 0) return 0;
        }
    }
    // The position is 0 both for a match at 0 and for no match, so callers must check this result.
    return found;
}

int find_font_char_index(int kind, int *position, int font_number, const char *name, int code)
{
    return find_font_char_index_in(font_map_table(), kind, position, font_number, name, code);
}

int list_fonts_of_kind_in(const Font_entry *table, int kind, int **numbers, char ***names)
{
    *numbers = nullptr;
    *names = nullptr;
    if (!table) return -1;
    int n = 0;
    // A first pass counts the matching fonts so that both arrays can be allocated once at full
    // size.
    for (const Font_entry *e = table; e->font_number != -1; ++e) n += e->system == kind;
    if (n == 0) return 0;
    int *num = static_cast<int *>(calloc(size_t(n), sizeof(int)));
    char **nam = static_cast<char **>(calloc(size_t(n), sizeof(char *)));
    // Running out of memory gives the same answer as having no fonts: 0 with both pointers null.
    if (!num || !nam) {
        free(num);
        free(nam);
        return 0;
    }
    int count = 0;
    for (const Font_entry *e = table; e->font_number != -1; ++e) {
        if (e->system != kind) continue;
        char *copy = static_cast<char *>(malloc(FONT_NAME_SIZE + 1));
        // An entry whose name cannot be copied is left out without a gap, so the returned count
        // may be below n.
        if (!copy) continue;
        memcpy(copy, e->name, FONT_NAME_SIZE);
        copy[FONT_NAME_SIZE] = '\0';
        num[count] = e->font_number;
        nam[count++] = copy;
    }
    *numbers = num;
    *names = nam;
    return count;
}

int list_fonts_of_kind(int kind, int **numbers, char ***names)
{
    return list_fonts_of_kind_in(font_map_table(), kind, numbers, names);
}

void free_font_list(int count, int *numbers, char **names)
{
    // The count must be the one the listing returned. Null arrays are accepted, so an empty or
    // failed listing can be released too.
    for (int k = 0; names && k < count; ++k) free(names[k]);
    free(names);
    free(numbers);
}

void vec3_scale(double v[3], double factor)
{
    for (int k = 0; k < 3; ++k) v[k] *= factor;
}
