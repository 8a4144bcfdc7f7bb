// Symbols of a drawing view: the figures of a symbol body and the records
// of the symbol's definition and instance.
#include "catia4/write/records/draw/symbol_records.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_record_layout.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/records/draw/draw_elements.h"
#include "catia4/write/records/elements/draw_point_records.h"
#include "catia4/write/records/elements/draw_record_support.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "catia4/write/records/format/record_format.h"
#include "catia4/write/write_options.h"

using namespace cat_record;

namespace {

constexpr int ARROW_FIGURE = 100;
// An arrow figure is its 8-byte head plus five doubles, 8 + 5 * 8 = 48 bytes, so its head
// announces 6 words.
constexpr int FIGURE_BYTES = 48;
constexpr int SYMBOL_TYPE = 94;
constexpr int INSTANCE_TYPE = 95;
constexpr int SYMBOL_RING = 5;
// Six words of blanks; with the 8-byte head in front they make the 7 words stated for the fourth
// subrecord.
constexpr int BLANK_BLOCK = 48;

}  // namespace

void put_figure_head(uint8_t *at, int units, int code, int subtype, int layer, int colour, int thickness,
                     int line_font)
{
    put_be16(at, 0, units);
    at[2] = uint8_t(code);
    at[3] = uint8_t(subtype);
    at[4] = uint8_t(layer);
    // Colours count from 1: colour 3 gives 0x82, while zero and negative values fall back to 0x80.
    at[5] = uint8_t(colour > 0 ? 0x80 + colour - 1 : 0x80);
    at[6] = uint8_t(thickness);
    // The line font also counts from 1 and fills the upper four bits: font 1 gives 0, font 3 gives
    // 32.
    at[7] = uint8_t(16 * (line_font - 1));
}

// The pointer given back holds only until the next growth, because realloc may move the whole
// body.
uint8_t *grow_symbol_body(int *length, uint8_t **body, int extra)
{
    const int n = *length;
    // The room left is compared as INT_MAX - n, since n + extra could itself overflow before the
    // test.
    if (n < 0 || extra <= 0 || extra > INT_MAX - n) return nullptr;
    // The result goes to a separate pointer first: when realloc fails, *body still owns the old
    // block and the caller can go on using or freeing it.
    auto *grown = static_cast<uint8_t *>(realloc(*body, size_t(n) + size_t(extra)));
    if (!grown) return nullptr;
    memset(grown + n, 0, size_t(extra));
    *body = grown;
    *length = n + extra;
    return grown + n;
}

int append_arrow_figure(const double p[2], const double e[2], double scale, int kind, int thickness, int line_font,
                        int layer, int colour, int *body_length, uint8_t **body, int *result)
{
    // The geometry first: a failed arrow leaves no empty figure behind.
    double axes[9], values[5];
    // The view's axes must be fetched before the geometry that uses them. Values that are not
    // finite count as failed geometry, so they never reach the figure.
    if (get_bpln_matrix_catia(catia_writer.current_view_number, axes) != 0 ||
        make_arrow_geometry(axes, p, e, scale, values) != 0 || !all_finite(values, 5)) {
        *result = DRAW_ELEMENT_FAILED;
        return *result;
    }
    uint8_t *at = grow_symbol_body(body_length, body, FIGURE_BYTES);
    if (!at) {
        *result = -1;
        return *result;
    }
    // The arrow kind is stored 10 higher as the figure's subtype: kind 2 becomes 12.
    put_figure_head(at, FIGURE_BYTES / 8, ARROW_FIGURE, kind + 10, layer, colour, thickness, line_font);
    // The five values fill offsets 8, 16, 24, 32 and 40 and so end exactly at byte 48.
    for (int k = 0; k < 5; ++k) put_model_double(values[k], catia_writer.mvs, at + 8 + 8 * k);
    *result = 0;
    return 0;
}

int make_symbol_data_record(int width, const char *name, int body_length, const uint8_t *body, double x, double y,
                            double size, uint8_t **record, int *record_size)
{
    *record = nullptr;
    *record_size = 0;
    // Subrecord lengths are stated in 8-byte words, so a width of 12 would be cut to one word and
    // misplace all that follows; such sizes are refused before anything is allocated.
    if (width < 0 || width % 8 != 0 || body_length < 0 || body_length % 8 != 0 ||
        body_length > RECORD_WORDS_LIMIT * 8)
        return refuse_element("symbol", "name or body not in whole words", body_length);
    // The fixed 112 bytes are everything but name and body: 24 up to the name, 8 for the body's
    // head, 24 for point and size, 56 for the blanks.
    const int bytes = 112 + width + body_length;
    uint8_t *r = new_record(bytes);
    if (!r) return -1;
    const int mvs = catia_writer.mvs;
    // The head takes the current index position, which make_symbol_index_record reads as well, so
    // index_words must not move between the two calls. A failed allocation returns earlier and
    // uses up no sequence number.
    put_data_head(r, catia_writer.index_words, bytes / 8, 0, 1, 4, take_sequence_number());
    // The word count includes the subrecord's own head: a 16-byte name gives 3.
    put_subrecord_head(r, DA_FIRST_HEAD, 1, 1, width / 8 + 1);
    if (width > 0) memcpy(r + 24, name, size_t(width));
    int at = 24 + width;
    put_subrecord_head(r, at, 2, 49, body_length / 8 + 1);
    if (body_length > 0) memcpy(r + at + HEAD_SIZE, body, size_t(body_length));
    at += HEAD_SIZE + body_length;
    // Three words: the head, x and y as two 4-byte singles sharing one word, and the size as a
    // double.
    put_subrecord_head(r, at, 3, 43, 3);
    put_model_single(float(x), mvs, r + at + 8);
    put_model_single(float(y), mvs, r + at + 12);
    put_model_double(size, mvs, r + at + 16);
    at += 24;
    put_subrecord_head(r, at, 4, 56, 7);
    // Blanks as ASCII on both targets.
    memset(r + at + HEAD_SIZE, 0x20, BLANK_BLOCK);
    *record = r;
    *record_size = bytes;
    return 0;
}

int make_symbol_index_record(uint8_t **record, int data_size, int *index_position, int *data_position)
{
    *index_position = catia_writer.index_words;
    const int status = make_draw_index_record(SYMBOL_TYPE, 0, 1, 0, catia_write_options.draw_thickness,
                                              16 * catia_write_options.draw_line_type, 40, data_size, 0, SYMBOL_RING,
                                              record, data_position);
    // Patched in only on success, because a failed builder may have left no record to write to.
    if (status == 0) put_be16(*record, IX_REFERENCE_COUNT, 1);
    return status;
}

int make_symbol_instance_data_record(uint8_t **record, int *size)
{
    // Every instance gets this same placement, with 1.0 as the fourth of its eight values.
    const double placement[8] = {0, 0, 0, 1.0, 0, 0, 0, 0};
    return make_draw_values_record("symbol", placement, 8, record, size);
}

int make_symbol_instance_index_record(uint8_t **record, int data_size, int plane, int definition,
                                      int *data_position)
{
    const int status = make_draw_index_record(INSTANCE_TYPE, 0, plane, 1, catia_write_options.draw_thickness,
                                              16 * catia_write_options.draw_line_type, 48, data_size, 1, 1, record,
                                              data_position);
    // The link needs the index position that make_symbol_index_record handed out, so the
    // definition has to be built before its instance.
    if (status == 0) put_be32(*record, IX_FIRST_LINK, link_word(0, uint32_t(definition)));
    return status;
}
