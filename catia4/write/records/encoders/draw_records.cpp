// The records of drawing elements in a view: draw texts as six fixed blocks
// (standalone, or appended to the dimension record being built), draw
// ellipses, parabolas, hyperbolas and curves, their 40-byte INDEX records,
// and the display count of a draw curve.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_drawings.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_record_layout.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/elements/display_numerics.h"
#include "catia4/write/records/elements/draw_record_support.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "catia4/write/records/format/record_format.h"
#include "catia4/write/write_options.h"
#include "platform/math_constants.h"

using namespace cat_record;

namespace {

constexpr int DRAW_FAILED = -1;
constexpr int DRAW_TEXT_FAILED = 1994;
constexpr int DRAW_TEXT_TYPE = 98;
constexpr int DRAW_TEXT_BLOCKS = 6;
constexpr int DRAW_DISPLAY_CAP = 500;
constexpr int DIMENSION_TEXT_HEAD = 72;

// Text sizes are divided by this; a factor that is zero or negative counts as 1.
double unit(void) { return catia_writer.unit_factor > 0 ? catia_writer.unit_factor : 1.0; }

void put_draw_single(uint8_t *at, double v) { put_record_single(v, catia_writer.mvs, at); }

// Writes each value as two big-endian bytes, one after another. The end of the block is not
// checked, so a list must fit it: 12 values take 24 bytes.
void put_halves(uint8_t *at, std::initializer_list<int> values)
{
    for (int v : values) {
        put_be16(at, 0, v);
        at += 2;
    }
}

// Blanks are written in the host's character set and converted for mvs, as the text itself is.
void put_blanks(uint8_t *at, int n)
{
    memset(at, ' ', size_t(n));
    if (catia_writer.mvs) convert_ebcdic_ascii(reinterpret_cast<char *>(at), n, 1);
}

// The block starts as zeros, so bytes a maker does not set stay zero. On success the caller owns
// it; on failure *block is null and *size 0.
uint8_t *new_block(int size, uint8_t **block, int *out_size)
{
    *block = static_cast<uint8_t *>(calloc(size_t(size), 1));
    *out_size = *block ? size : 0;
    return *block;
}

}  // namespace

// ---- draw text blocks ---------------------------------------------------------------------------

int make_text_position_block(double x, double y, uint8_t **block, int *size)
{
    uint8_t *b = new_block(48, block, size);
    if (!b) return DRAW_FAILED;
    // The twelve halves fill bytes 0 to 23, and the three doubles behind them complete the 48.
    put_halves(b, {1, 268, 2305, 257, 5378, 513, 257, 257, 257, 257, 1, 257});
    put_model_double(0.0, catia_writer.mvs, b + 24);
    put_model_double(x, catia_writer.mvs, b + 32);
    put_model_double(y, catia_writer.mvs, b + 40);
    return 0;
}

int make_text_parameter_block(double angle_degrees, uint8_t **block, int *size)
{
    uint8_t *b = new_block(120, block, size);
    if (!b) return DRAW_FAILED;
    const double u = unit();
    const int mvs = catia_writer.mvs;
    // The parts follow each other without gaps: halves to byte 15, six doubles to 63, the angle to
    // 71, seven singles to 99 and ten halves to 119.
    put_halves(b, {7, 0, 7, 0, 1, 14, 0, 1});
    const double reals[6] = {1, 5 / u, 0, 5 / u, 0, 0};
    for (int k = 0; k < 6; ++k) put_model_double(reals[k], mvs, b + 16 + 8 * k);
    // The stored angle keeps the file's own value of pi.
    put_model_double(angle_degrees * PI_V4 / 180, mvs, b + 64);
    // Sizes are divided by the unit factor, while plain numbers such as the leading 1 of the
    // doubles above are not.
    const double singles[7] = {1 / u, 2 / u, 2 / u, 2 / u, 5 / u, 0, 0.2 / u};
    for (int k = 0; k < 7; ++k) put_draw_single(b + 72 + 4 * k, singles[k]);
    // A direction option outside 1 to 3 falls back to 1. It is stored in the low byte of its half,
    // giving 257 to 259; the justification is added to 512 in the same way.
    const int direction = catia_write_options.draw_wr >= 1 && catia_write_options.draw_wr <= 3
                              ? catia_write_options.draw_wr
                              : 1;
    put_halves(b + 100, {0, 257, 258, 257, 1281, 512 + catia_writer.text_justification, 1026, 256 + direction, 0, 0});
    return 0;
}

int make_text_type162_block(uint8_t **block, int *size)
{
    uint8_t *b = new_block(8, block, size);
    if (!b) return DRAW_FAILED;
    put_halves(b, {512, 0});
    put_blanks(b + 4, 4);
    return 0;
}

int make_text_type164_block(uint8_t **block, int *size)
{
    uint8_t *b = new_block(8, block, size);
    if (!b) return DRAW_FAILED;
    // Three halves and two blanks fill the 8 bytes, where the block of type 162 has two halves and
    // four blanks.
    put_halves(b, {513, 0, 0});
    put_blanks(b + 6, 2);
    return 0;
}

int make_text_string_block(int n, const char *text, int font_kind, double proportion, uint8_t **block, int *size)
{
    *block = nullptr;
    *size = 0;
    // Every caller has a character at least (an empty chunk is one blank);
    // a count past the half-word length fields cannot be stored.
    if (n < 1 || n > RECORD_COUNT_LIMIT) return refuse_element("draw text", "character count", n);
    // The text starts at byte 44 and the size is rounded up to whole words: 10 characters end at
    // byte 54 and give 56. Font kind 2 needs 8 bytes more for the proportion.
    const int bytes = 8 * ((n + 51) / 8) + (font_kind == 2 ? 8 : 0);
    uint8_t *b = new_block(bytes, block, size);
    if (!b) return DRAW_FAILED;
    const double u = unit();
    put_halves(b, {513, 1, 0, 259});
    put_draw_single(b + 8, 3.5 / u);
    put_draw_single(b + 12, 1.4 / u);
    put_draw_single(b + 16, 1.0);
    put_draw_single(b + 20, 1.0);
    put_halves(b + 24, {n, 1, 2311, font_kind == 2 ? 1291 : 1281});
    // The count is stored a second time, directly in front of the characters.
    put_be16(b, 42, n);
    memcpy(b + 44, text, size_t(n));
    // Converts the copy inside the block, so the caller's text is unchanged.
    if (catia_writer.mvs) convert_ebcdic_ascii(reinterpret_cast<char *>(b + 44), n, 1);
    if (font_kind == 2) {
        // Skips one 4-byte word past the end of the text rounded up to 4: with n = 10 the text
        // ends at 54, is rounded to 56, and the proportion goes to byte 60 of the 64.
        const int at = 4 * ((44 + n + 3) / 4 + 1);
        if (at + 4 <= bytes) put_draw_single(b + at, proportion);
    }
    return 0;
}

int make_text_type166_block(uint8_t **block, int *size)
{
    uint8_t *b = new_block(48, block, size);
    if (!b) return DRAW_FAILED;
    put_halves(b, {513, 3, 257, 0, 0, 9984, 6913, 2, 1, 4608, 18177, 3, 0, 0});
    // The fourteen halves end at byte 27, this single takes 28 to 31, and eight more halves
    // complete the 48 bytes.
    put_draw_single(b + 28, -4.9 / unit());
    put_halves(b + 32, {2, 1280, 0x4F00, 1, 0, 0, 0, 0});
    return 0;
}

namespace {

// Listed in the order in which make_text_blocks fills its array, so index k means the same block
// in both. Type 163 is skipped.
constexpr int TEXT_BLOCK_TYPES[DRAW_TEXT_BLOCKS] = {160, 161, 162, 164, 165, 166};

}  // namespace

// Gives all six blocks or none. On success the caller owns and frees them.
int make_text_blocks(double x, double y, double angle, int n, const char *text, int font_kind, double proportion,
                     uint8_t *blocks[DRAW_TEXT_BLOCKS], int sizes[DRAW_TEXT_BLOCKS])
{
    // Cleared first, so that the cleanup can free every entry even when a maker failed before the
    // later ones were tried.
    for (int k = 0; k < DRAW_TEXT_BLOCKS; ++k) {
        blocks[k] = nullptr;
        sizes[k] = 0;
    }
    int s = make_text_position_block(x, y, &blocks[0], &sizes[0]);
    if (s == 0) s = make_text_parameter_block(angle, &blocks[1], &sizes[1]);
    if (s == 0) s = make_text_type162_block(&blocks[2], &sizes[2]);
    if (s == 0) s = make_text_type164_block(&blocks[3], &sizes[3]);
    if (s == 0) s = make_text_string_block(n, text, font_kind, proportion, &blocks[4], &sizes[4]);
    if (s == 0) s = make_text_type166_block(&blocks[5], &sizes[5]);
    if (s != 0)
        for (int k = 0; k < DRAW_TEXT_BLOCKS; ++k) {
            free(blocks[k]);
            blocks[k] = nullptr;
        }
    return s;
}

// Copies the blocks and leaves them to the caller to free. Their sizes must be multiples of 8,
// since lengths are stored in words. A text of 10 characters has blocks of 48, 120, 8, 8, 56 and
// 48 bytes; with 64 bytes of heads that makes 352, or 44 words.
int make_draw_text_data_record(uint8_t *const blocks[6], const int sizes[6], uint8_t **record, int *size)
{
    *record = nullptr;
    *size = 0;
    int bytes = 16 + 8 * DRAW_TEXT_BLOCKS;
    for (int k = 0; k < DRAW_TEXT_BLOCKS; ++k) bytes += sizes[k];
    uint8_t *r = new_record(bytes);
    if (!r) return DRAW_FAILED;
    put_data_head(r, catia_writer.index_words, bytes / 8, 128, 1, DRAW_TEXT_BLOCKS, take_sequence_number());
    int at = DA_FIRST_HEAD;
    for (int k = 0; k < DRAW_TEXT_BLOCKS; ++k) {
        put_subrecord_head(r, at, k + 1, TEXT_BLOCK_TYPES[k], sizes[k] / 8 + 1);
        memcpy(r + at + HEAD_SIZE, blocks[k], size_t(sizes[k]));
        at += HEAD_SIZE + sizes[k];
    }
    *record = r;
    *size = bytes;
    return 0;
}

int make_draw_text_index_record(int data_size, int view_number, uint8_t **record, int *element)
{
    *record = nullptr;
    *element = 0;
    uint8_t *r = new_record(48);
    if (!r) return DRAW_FAILED;
    int graphic = 0, colour = 0;
    element_graphic_bytes(0, &graphic, &colour);
    put_index_fields(r, 48, DRAW_TEXT_TYPE, 1, catia_writer.current_layer, graphic, colour, 2, 0, data_size, 2);
    put_be16(r, IX_NUMBER, view_number);
    const int own = catia_writer.index_words;
    // Both links point to this record's own position, the INDEX length before it is appended.
    put_be32(r, IX_FIRST_LINK, link_word(LINK_PAIR, uint32_t(own)));
    put_be32(r, IX_FIRST_LINK + 4, link_word(LINK_PAIR, uint32_t(own)));
    const int status = add_record_pointer(1, own);
    if (status != 0) {
        free(r);
        return status;
    }
    *element = catia_writer.data_words;
    *record = r;
    return 0;
}

// Builds the six blocks as for a standalone text, adjusts font and size in the string block, then
// enlarges the dimension record and places a 72-byte head and the blocks behind its present
// content. *record may move, so earlier pointers into it must not be used afterwards. *size
// changes on success only.
int append_dimension_text(const double position[2], double angle, int n, const char *text,
                          const double size_factors[2], int colour, const char *font_name, int font_id,
                          uint8_t **record, int *size)
{
    int kind = 1;
    double height_proportion = 1, width_proportion = 1, third = 1;
    // The height and width proportions are the first two the font table
    // gives; the third is not used here.
    const int font = get_font_info(font_name, font_id, &kind, &height_proportion, &width_proportion, &third);
    uint8_t *blocks[DRAW_TEXT_BLOCKS];
    int sizes[DRAW_TEXT_BLOCKS];
    if (make_text_blocks(position[0], position[1], angle, n, text, 1, 0.0, blocks, sizes) != 0)
        return DRAW_TEXT_FAILED;
    const double u = unit();
    uint8_t *string = blocks[4];
    // Byte 27 is the low byte of the half that make_text_string_block set to 1, so the font number
    // replaces that 1.
    string[27] = uint8_t(font);
    // The factors scale against the font's own proportions; a font with a
    // proportion of 0 would divide by it, and its float keeps the standard
    // size.
    if (size_factors[0] * u > 0 && height_proportion != 0)
        put_draw_single(string + 16, size_factors[0] * u / (3.5 * height_proportion));
    // With a unit factor and proportion of 1, a width of 4.75 gives 4.75 / 2.375 = 2. A zero
    // factor leaves the 1.0 the block was made with.
    if (size_factors[1] * u != 0 && width_proportion != 0)
        put_draw_single(string + 20, size_factors[1] * u / (2.375 * width_proportion));
    int blocks_size = 0;
    for (int k : sizes) blocks_size += k;
    const int n0 = *size;
    // The result goes to its own variable: if realloc fails, *record still points to the valid old
    // record, which stays with the caller.
    auto *grown = static_cast<uint8_t *>(realloc(*record, size_t(n0 + DIMENSION_TEXT_HEAD + blocks_size)));
    if (!grown) {
        for (uint8_t *b : blocks) free(b);
        return DRAW_FAILED;
    }
    *record = grown;
    uint8_t *a = grown + n0;
    // realloc leaves the added bytes undefined, so head fields and slots that are not set below
    // have to be cleared.
    memset(a, 0, size_t(DIMENSION_TEXT_HEAD));
    // The length in words covers the head as well, whose 72 bytes are the 9.
    put_be16(a, 0, blocks_size / 8 + 9);
    a[2] = DRAW_TEXT_TYPE;
    a[3] = 1;
    // Colours count from 1: colour 5 is stored as 132, while 1, 0 and negative values all give
    // 128.
    a[5] = uint8_t(128 + (colour > 0 ? colour - 1 : 0));
    a[6] = 2;
    // Block positions count 8-byte words from the dimension record's start.
    int position_words = n0 / 8 + DIMENSION_TEXT_HEAD / 8;
    // The slot is the block's type less 160, so slot 3 stays empty for the absent type 163.
    const int slots[DRAW_TEXT_BLOCKS] = {0, 1, 2, 4, 5, 6};
    for (int k = 0; k < DRAW_TEXT_BLOCKS; ++k) {
        // Each slot holds a position and a length in words. For an old size of 96 bytes the first
        // block is at word 12 + 9 = 21, and as it has 6 words the next is at 27. This relies on
        // the old size being a multiple of 8.
        put_be32(a, 8 + 8 * slots[k], uint32_t(position_words));
        put_be32(a, 12 + 8 * slots[k], uint32_t(sizes[k] / 8));
        memcpy(grown + 8 * position_words, blocks[k], size_t(sizes[k]));
        position_words += sizes[k] / 8;
    }
    for (uint8_t *b : blocks) free(b);
    *size = n0 + DIMENSION_TEXT_HEAD + blocks_size;
    return 0;
}

// ---- draw conics and curves -------------------------------------------------------------------------

namespace {

// The 80-byte DATA record of a draw conic's seven values.
int make_draw_conic_record(const double values[7], uint8_t **record, int *size)
{
    return make_draw_values_record("draw conic", values, 7, record, size);
}

}  // namespace

int make_draw_ellipse_data_record(const double centre[2], double a, double b, double axis, double start, double end,
                                  uint8_t **record, int *size)
{
    // The first value is the eccentricity: a = 5 and b = 3 give 0.8. It needs a nonzero a that is
    // at least as large as b, otherwise the root has no real value.
    const double values[7] = {std::sqrt(1 - b * b / (a * a)), centre[0], centre[1], a, axis, start, end};
    return make_draw_conic_record(values, record, size);
}

int make_draw_parabola_data_record(const double vertex[2], double focal, double axis, double start, double end,
                                   uint8_t **record, int *size)
{
    // A parabola's eccentricity is 1. Its two range values are stored with the opposite sign,
    // unlike those of the ellipse and hyperbola.
    const double values[7] = {1, vertex[0], vertex[1], focal, axis, -start, -end};
    return make_draw_conic_record(values, record, size);
}

int make_draw_hyperbola_data_record(const double centre[2], double a, double b, double axis, double start,
                                    double end, uint8_t **record, int *size)
{
    // The eccentricity again, above 1 for a nonzero b: a = 3 and b = 4 give 5 / 3. Here a must not
    // be zero.
    const double values[7] = {std::sqrt((b / a) * (b / a) + 1), centre[0], centre[1], a, axis, start, end};
    return make_draw_conic_record(values, record, size);
}

// Reads n + 4 doubles from curve. The first three go into the second subrecord and the n + 1 from
// curve[3] on into the first, so the order in the record is the reverse of that in memory.
int make_draw_curve_data_record(int n, const double *curve, uint8_t **record, int *size)
{
    *record = nullptr;
    *size = 0;
    if (n < 1 || n > RECORD_WORDS_LIMIT - 8) return refuse_element("draw curve", "record words", n);
    // Two words of record head, two subrecord heads, n + 1 values and 3 values make n + 8 words,
    // which is where the 8 in the limit above comes from.
    const int bytes = 8 * n + 64;
    uint8_t *r = new_record(bytes);
    if (!r) return DRAW_FAILED;
    put_data_head(r, catia_writer.index_words, bytes / 8, 0, 1, 2, take_sequence_number());
    put_subrecord_head(r, DA_FIRST_HEAD, 1, 2, n + 2);
    memcpy(r + 24, curve + 3, size_t(n + 1) * 8);
    const int at = 24 + 8 * (n + 1);
    put_subrecord_head(r, at, 2, 3, 4);
    memcpy(r + at + HEAD_SIZE, curve, 24);
    *record = r;
    *size = bytes;
    return 0;
}

int make_draw_element_index_record(int type, int data_size, int view_number, uint8_t **record, int *element)
{
    return make_draw_index_record(type, 0, view_number, 1, catia_write_options.draw_thickness,
                                  16 * catia_write_options.draw_curve_type, 40, data_size, 0, 1, record, element);
}

void count_draw_display_segments(const double *points, int n, double chord_tolerance, double longest_step,
                                 double *length, int *count)
{
    // Takes points with two coordinates each. A sum of 0.4 gives 2 segments, 7.3 gives 8 and 900
    // is held to 500.
    double sum = 0.0;
    sum_display_spans(points, n, 2, chord_tolerance, longest_step, length, &sum);
    // A sum that is not a number (a damaged curve) takes the cap as well.
    *count = sum < 1.0 ? 2 : !(sum <= DRAW_DISPLAY_CAP) ? DRAW_DISPLAY_CAP : int(sum) + 1;
}
