// The four record pairs that open a detail's workspace: the detail
// workspace record, its set, its axis system and the detail descriptor that
// joins the model record's ring. The link words hold fixed distances, so the
// pairs are built and appended in this order with nothing in between.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_record_layout.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/elements/element_writers.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "catia4/write/records/format/record_format.h"
#include "runtime/progress.h"

using namespace cat_record;

namespace {

// Distances from the detail workspace INDEX record (X) to the others.
constexpr int SET_OFFSET = 7;
constexpr int AXIS_OFFSET = 13;
constexpr uint32_t LINK_WORKSPACE_SELF = 0x54;
constexpr int DETAIL_FIRST_SEQUENCE = 5000;
constexpr int VIEW_BLOCK_UNITS = 12;
constexpr int DESCRIPTOR_BYTES = 152;
// The isometric viewing matrix as its stored single bit patterns, which are
// not quite the singles nearest the exact values; the third is the zero word.
constexpr uint32_t ISOMETRIC_ROWS[9] = {0xBF3504FFu, 0x3F3504FFu, 0u,          0xBED105FEu, 0xBED105FEu,
                                        0x3F5105EFu, 0x3F13CD37u, 0x3F13CD37u, 0x3F13CD37u};

void put_single(double value, uint8_t *out)
{
    float f = 0.0f;
    set_native_single(&f, value);
    put_model_single(f, catia_writer.mvs, out);
}

void put_bits_single(uint32_t bits, uint8_t *out)
{
    float f;
    memcpy(&f, &bits, 4);
    put_model_single(f, catia_writer.mvs, out);
}

// The view block as the body of a type-107 sub-record whose head is at
// record byte at.
void put_view_block(uint8_t *r, int at, int ordinal)
{
    const Catia_writer &w = catia_writer;
    put_subrecord_head(r, at, ordinal, 107, VIEW_BLOCK_UNITS);
    // Half-word 5 is 0x0107 in a detail's view block; the model's own view
    // record has 265 there.
    static const int halves[10] = {0x0100, 0, 0, 0, 0x0101, 0x0107, 0x0A01, 0, 0, 0};
    for (int k = 0; k < 10; ++k) put_be16(r, at + 8 + 2 * k, halves[k]);
    put_single(w.view_scale, r + at + 28);
    for (int k = 0; k < 9; ++k)
        if (k != 2) put_bits_single(ISOMETRIC_ROWS[k], r + at + 32 + 4 * k);
    for (int k = 0; k < 3; ++k) put_single(w.view_centre[k], r + at + 68 + 4 * k);
}

// A type-122 sub-record: six zero words, then the real.
void put_scale_subrecord(uint8_t *r, int at, int ordinal, double value)
{
    put_subrecord_head(r, at, ordinal, 122, 5);
    put_model_double(value, catia_writer.mvs, r + at + 32);
}

void put_identifier(uint8_t *r, int at, const char *text, int width)
{
    put_subrecord_head(r, at, 1, 1, width / 8 + 1);
    memcpy(r + at + HEAD_SIZE, text, size_t(width));
    if (catia_writer.mvs) convert_ebcdic_ascii(reinterpret_cast<char *>(r + at + HEAD_SIZE), width, 1);
}

// An INDEX record of the detail pairs: layer 0, shown and pickable, no
// colour, whatever the current settings.
uint8_t *detail_index_record(int bytes, int type, int subtype, int data_length, int links)
{
    uint8_t *r = new_record(bytes);
    if (r)
        put_index_fields(r, bytes, type, subtype, 0, GRAPHIC_BASE + GRAPHIC_PICK + GRAPHIC_SHOW, 0, 2, 0,
                         data_length, links);
    return r;
}

// A counted identifier ("*SET", "*AXS") at its width; the counter and the
// sequence number advance whether or not the record is then built.
int counted_identifier(const char *prefix, int kind, char *text)
{
    int &counter = catia_writer.counters[kind];
    const int width = identifier_width(counter);
    make_element_name(prefix, counter, text, width);
    ++counter;
    return width;
}

}  // namespace

int make_detail_record(char *name, uint8_t **record, int *length, int *offset)
{
    *record = nullptr;
    *length = 0;
    *offset = 0;
    char generated[ELEMENT_IDENT_ROOM];
    const int generated_width = counted_identifier("DET ", MODEL_DETAILS, generated);
    const int sequence = take_sequence_number();
    const size_t n = strnlen(name, 17);
    char text[ELEMENT_IDENT_ROOM];
    int width = generated_width;
    if (n >= 1 && n <= 16) {
        width = n <= 8 ? 8 : 16;
        memset(text, ' ', size_t(width));
        memcpy(text, name, n);
    } else {
        memcpy(text, generated, size_t(width));
        memcpy(name, generated, size_t(width));
        name[width] = '\0';
        print_progress_info("Naming detail %s\n", generated);
    }
    const int bytes = 248 + width;
    uint8_t *r = new_record(bytes);
    if (!r) return -1;
    put_data_head(r, catia_writer.index_words, bytes / 8, 0x80, 1, 6, sequence);
    int at = DA_FIRST_HEAD;
    put_identifier(r, at, text, width);
    at += HEAD_SIZE + width;
    put_subrecord_head(r, at, 2, 108, 2);
    put_be32(r, at + 8, DETAIL_FIRST_SEQUENCE);
    *offset = at + 8;
    at += 16;
    put_subrecord_head(r, at, 3, 56, 7);
    memset(r + at + HEAD_SIZE, catia_writer.mvs ? 0x40 : ' ', 48);
    at += 56;
    put_view_block(r, at, 4);
    at += 96;
    put_scale_subrecord(r, at, 5, catia_writer.view_scale);
    at += 40;
    put_subrecord_head(r, at, 6, 39, 2);
    put_be32(r, at + 8, 3);
    *record = r;
    *length = bytes;
    return 0;
}

int make_detail_index_record(uint8_t **record, int data_length, int *index_position)
{
    uint8_t *r = detail_index_record(56, 0, 37, data_length, 3);
    *record = r;
    if (!r) return ENCODER_NO_INDEX_MEMORY;
    const int x = catia_writer.index_words;
    put_be32(r, IX_WORD6, uint32_t(x + AXIS_OFFSET));
    put_be32(r, IX_RING, uint32_t(x + AXIS_OFFSET));
    put_be32(r, IX_FIRST_LINK, link_word(LINK_PAIR, uint32_t(x + SET_OFFSET)));
    put_be32(r, IX_FIRST_LINK + 4, link_word(LINK_PAIR, uint32_t(x + SET_OFFSET)));
    put_be32(r, IX_FIRST_LINK + 8, link_word(LINK_WORKSPACE_SELF, uint32_t(x)));
    *index_position = x;
    return 0;
}

int make_set_record(uint8_t **record, int *length)
{
    *record = nullptr;
    *length = 0;
    char text[ELEMENT_IDENT_ROOM];
    const int width = counted_identifier("*SET", MODEL_SETS, text);
    const int sequence = take_sequence_number();
    const int bytes = 24 + width;
    uint8_t *r = new_record(bytes);
    if (!r) return -1;
    put_data_head(r, catia_writer.index_words, bytes / 8, 0, 1, 1, sequence);
    put_identifier(r, DA_FIRST_HEAD, text, width);
    *record = r;
    *length = bytes;
    return 0;
}

int make_set_index_record(uint8_t **record, int data_length, int *index_position)
{
    uint8_t *r = detail_index_record(48, 0, 128, data_length, 2);
    *record = r;
    if (!r) return ENCODER_NO_INDEX_MEMORY;
    const int own = catia_writer.index_words;
    put_be32(r, IX_FIRST_LINK, link_word(LINK_PAIR, uint32_t(own - SET_OFFSET)));
    put_be32(r, IX_FIRST_LINK + 4, link_word(LINK_PAIR, uint32_t(own - SET_OFFSET)));
    *index_position = own;
    return 0;
}

int make_axis_system_record(uint8_t **record, int *length)
{
    *record = nullptr;
    *length = 0;
    char text[ELEMENT_IDENT_ROOM];
    const int width = counted_identifier("*AXS", MODEL_AXES, text);
    const int sequence = take_sequence_number();
    const int bytes = 128 + width;
    uint8_t *r = new_record(bytes);
    if (!r) return -1;
    put_data_head(r, catia_writer.index_words, bytes / 8, 0, 1, 2, sequence);
    put_identifier(r, DA_FIRST_HEAD, text, width);
    const int at = DA_FIRST_HEAD + HEAD_SIZE + width;
    put_subrecord_head(r, at, 2, 2, 13);
    // x, y and z axes, then the origin.
    static const double frame[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (int k = 0; k < 12; ++k) put_model_double(frame[k], catia_writer.mvs, r + at + 8 + 8 * k);
    *record = r;
    *length = bytes;
    return 0;
}

int make_axis_system_index_record(uint8_t **record, int data_length, int *index_position)
{
    uint8_t *r = detail_index_record(40, 8, 131, data_length, 0);
    *record = r;
    if (!r) return ENCODER_NO_INDEX_MEMORY;
    const int own = catia_writer.index_words;
    put_be32(r, IX_WORD6, uint32_t(own - AXIS_OFFSET));
    put_be32(r, IX_RING, uint32_t(own - AXIS_OFFSET));
    *index_position = own;
    return 0;
}

int make_detail_descriptor_record(uint8_t **record, int *length)
{
    *record = nullptr;
    *length = 0;
    uint8_t *r = new_record(DESCRIPTOR_BYTES);
    if (!r) return 1;
    put_data_head(r, catia_writer.index_words, DESCRIPTOR_BYTES / 8, 0x80, 1, 2, take_sequence_number());
    put_view_block(r, DA_FIRST_HEAD, 1);
    put_scale_subrecord(r, DA_FIRST_HEAD + 96, 2, 1.28 * catia_writer.view_scale);
    *record = r;
    *length = DESCRIPTOR_BYTES;
    return 0;
}

int make_detail_descriptor_index_record(uint8_t **record, int data_length)
{
    uint8_t *r = detail_index_record(40, 201, 65, data_length, 0);
    *record = r;
    if (!r) return 1;
    return add_record_pointer(2, catia_writer.index_words);
}
