// Record heads, identifier records, curve header records and the plain
// geometry DATA record that every curve, conic, surface and plane element
// of the CATIA V4 model shares, with the small services the encoders share.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_record_layout.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "catia4/write/records/format/record_format.h"
#include "catia4/write/write_options.h"
#include "runtime/progress.h"

using namespace cat_record;

// ---- shared services ------------------------------------------------------------------------

uint8_t *new_record(long size)
{
    // Sizes below one word return null, which callers report as lack of memory. The zero fill
    // matters: encoders skip padding and unused bytes and rely on them being zero. The caller
    // frees the result.
    if (size < 8) return nullptr;
    return static_cast<uint8_t *>(calloc(size_t(size), 1));
}

// Lends one of the writer's two reusable buffers. The bytes hold until the same slot is lent
// again, which may move or clear them, and the borrower must not free them.
uint8_t *lend_record(int slot, long size)
{
    if (size < 8 || slot < 0 || slot > 1) return nullptr;
    Record_slot &s = catia_writer.record_slots[slot];
    if (s.capacity < size) {
        // Capacity doubles from 256 until it fits: a request for 600 bytes gives 1024.
        long capacity = s.capacity > 0 ? s.capacity : 256;
        while (capacity < size) capacity *= 2;
        // Kept in a separate pointer because a failed realloc leaves the old block valid; the slot
        // then still owns it with its old capacity.
        auto *grown = static_cast<uint8_t *>(realloc(s.bytes, size_t(capacity)));
        if (!grown) return nullptr;
        s.bytes = grown;
        s.capacity = capacity;
    }
    memset(s.bytes, 0, size_t(size));
    return s.bytes;
}

// A pass of 2 or more takes the solid colour without the coloured flag. Otherwise a current colour
// is stored less one, so colour 1 becomes 0 and only the flag tells it from no colour.
void element_graphic_bytes(int pass, int *graphic, int *colour)
{
    const Catia_writer &w = catia_writer;
    *graphic = GRAPHIC_BASE + GRAPHIC_PICK * (w.pick ? 1 : 0) + GRAPHIC_SHOW * (w.show ? 1 : 0);
    if (pass >= 2) {
        *colour = SOLID_PASS_COLOUR;
    } else if (w.current_colour > 0) {
        *graphic += GRAPHIC_COLOURED;
        *colour = w.current_colour - 1;
    } else {
        *colour = 0;
    }
}

// Lengths are passed in bytes and stored in 8-byte words: 40 becomes 5. Both positions are read
// from the writer at this moment, so call it before they advance. links is just the count; the
// caller writes the link words.
void put_index_fields(uint8_t *r, int size, int type, int subtype, int layer, int graphic, int colour, int thickness,
                      int line_byte, int data_size, int links)
{
    put_be16(r, IX_LENGTH, size / 8);
    put_be16(r, IX_KIND, IX_RECORD_KIND);
    r[IX_TYPE] = uint8_t(type);
    r[IX_SUBTYPE] = uint8_t(subtype);
    r[IX_LAYER] = uint8_t(layer);
    r[IX_GRAPHIC] = uint8_t(graphic);
    r[IX_COLOUR] = uint8_t(colour);
    r[IX_THICKNESS] = uint8_t(thickness);
    r[IX_LINE_TYPE] = uint8_t(line_byte);
    // The top byte is 1 and the masked low bits hold the DATA record's length in words.
    put_be32(r, IX_DATA_MARK, (1u << 24) | (uint32_t(data_size / 8) & POINTER_MASK));
    put_be32(r, IX_DATA, uint32_t(catia_writer.data_words));
    put_be16(r, IX_LINK_COUNT, links);
    put_be32(r, IX_OWN_POSITION, uint32_t(catia_writer.index_words));
}

// Same pick and show bits as element_graphic_bytes, but taken from the display setting instead of
// the writer's current state.
int boundary_graphic(const Display_setting &s)
{
    return GRAPHIC_BASE + GRAPHIC_PICK * (s.boundary_pick ? 1 : 0) + GRAPHIC_SHOW * (s.boundary_visible ? 1 : 0);
}
int edge_graphic(const Display_setting &s)
{
    return GRAPHIC_BASE + GRAPHIC_PICK * (s.edge_pick ? 1 : 0) + GRAPHIC_SHOW * (s.edge_visible ? 1 : 0);
}
int iso_graphic(const Display_setting &s)
{
    return GRAPHIC_BASE + GRAPHIC_PICK * (s.isoparm_pick ? 1 : 0) + GRAPHIC_SHOW * (s.isoparms_visible ? 1 : 0);
}

// Fills 32 bytes and skips body[5], so the body must come in zeroed. The point is given in machine
// order and converted here.
void put_identifier_display(uint8_t *body, int mark, const double point[3])
{
    put_be16(body, 0, 1);
    put_be16(body, 2, 5);
    body[4] = 0x67;
    body[6] = 2;
    body[7] = uint8_t(mark);
    for (int c = 0; c < 3; ++c) put_model_double(point[c], catia_writer.mvs, body + 8 + 8 * c);
}

void put_shading_body(uint8_t *body, const Display_setting &s, double sag, double step, bool edges)
{
    put_be32(body, 0, 1);
    body[4] = uint8_t(iso_graphic(s));
    body[6] = 2;
    body[7] = uint8_t(16 * s.isoparm_line_type);
    put_model_double(sag, catia_writer.mvs, body + 8);
    put_model_double(step, catia_writer.mvs, body + 16);
    // With edges the last group sits 4 bytes further on, and the bytes at 24 to 27 are left as
    // they were. The body therefore needs 32 bytes with edges and 28 without.
    uint8_t *group = body + (edges ? 28 : 24);
    group[0] = uint8_t(edges ? edge_graphic(s) : boundary_graphic(s));
    group[2] = 2;
    group[3] = uint8_t(16 * (edges ? s.edge_line_type : s.boundary_line_type));
}

void put_record_single(double value, int mvs, uint8_t *at)
{
    put_model_single(float(std::fabs(value) < 1.1754943508222875e-38 ? 0.0 : value), mvs, at);
}

// Fills 36 bytes: two integers, two doubles, a word with every bit set, a single and the mark.
void put_display_parameters(uint8_t *body, double first, double second, int mark)
{
    put_be32(body, 0, 1);
    put_be32(body, 4, 1);
    put_model_double(first, catia_writer.mvs, body + 8);
    put_model_double(second, catia_writer.mvs, body + 16);
    put_be32(body, 24, 0xFFFFFFFFu);
    put_model_single(0.7f, catia_writer.mvs, body + 28);
    put_be32(body, 32, uint32_t(mark));
}

int element_thickness(void) { return catia_write_options.thickness; }

// Takes the isoparametric line type of the wireframe setting, moved to the upper four bits of the
// byte.
int curve_line_byte(void) { return 16 * display_settings[DISPLAY_WIREFRAME].isoparm_line_type; }

int make_counted_identifier(const char *prefix, int kind, int *width, char **identifier)
{
    *identifier = nullptr;
    int &counter = catia_writer.counters[kind];
    const int w = identifier_width(counter);
    char *text = static_cast<char *>(malloc(size_t(w) + 1));
    if (!text) return ENCODER_NO_MEMORY;
    // The width was worked out from the same counter value as the name, so the counter must not
    // change between the two calls.
    if (make_element_name(prefix, counter, text, w) != 0) {
        free(text);
        return ENCODER_NAME_FAILED;
    }
    // Advanced only once the name exists, so a failure leaves no gap. The caller now owns the
    // text.
    ++counter;
    *width = w;
    *identifier = text;
    return 0;
}

// Returns the current number and then advances it. Encoders call it after their allocation has
// succeeded, so a failed allocation uses up none.
int take_sequence_number(void) { return catia_writer.sequence_number++; }

// Returns the refusal status, so an encoder can report and leave in one statement.
int refuse_element(const char *kind, const char *why, long value)
{
    print_progress_error("Error: %s element not written - %s (%ld)\n", kind, why, value);
    return ENCODER_REFUSED;
}

// True for n of 0 or less, since nothing is then examined.
bool all_finite(const double *v, long n)
{
    for (long k = 0; k < n; ++k)
        if (!std::isfinite(v[k])) return false;
    return true;
}

// Swaps the two bytes of each half in place: 12 34 becomes 34 12. Calling it twice restores the
// input.
void swap_halves(void *at, int n)
{
    auto *b = static_cast<uint8_t *>(at);
    for (int k = 0; k < 2 * n; k += 2) {
        const uint8_t t = b[k];
        b[k] = b[k + 1];
        b[k + 1] = t;
    }
}

void swap_singles(void *at, int n)
{
    auto *b = static_cast<uint8_t *>(at);
    for (int k = 0; k < n; ++k) bswap32_inplace(b + 4 * k);
}

void singles_to_ibm(void *at, int n)
{
    auto *b = static_cast<uint8_t *>(at);
    for (int k = 0; k < n; ++k) float_to_ibm32(b + 4 * k);
}

// Words the pending views will add, sub-record head included: 64 pending bytes give 9, none give
// 0. The record must be sized with this before append_curve_view_entries writes into it.
int pending_curve_view_words(void)
{
    const Catia_writer &w = catia_writer;
    return w.pending_curve_views && w.pending_curve_views_length > 0 ? 1 + w.pending_curve_views_length / 8 : 0;
}

// Needs pending views and room for them at the given offset. It uses them up, so it can serve one
// record only.
void append_curve_view_entries(uint8_t *record, int at, int ordinal)
{
    Catia_writer &w = catia_writer;
    const int bytes = w.pending_curve_views_length;
    put_subrecord_head(record, at, ordinal, 44, (bytes + 8) / 8);
    uint8_t *entries = record + at + HEAD_SIZE;
    memcpy(entries, w.pending_curve_views, size_t(bytes));
    // The two doubles at offset 16 of an entry are converted in the record's copy. The bound
    // leaves an incomplete entry at the end unconverted.
    for (int e = 0; e + CURVE_VIEW_ENTRY <= bytes; e += CURVE_VIEW_ENTRY) doubles_to_big_endian(entries + e + 16, 2);
    free(w.pending_curve_views);
    // Cleared after the free so that the next curve neither repeats these views nor frees them
    // again.
    w.pending_curve_views = nullptr;
    w.pending_curve_views_length = 0;
}

// Gives bytes without the sub-record head, unlike the curve version, which gives words with it;
// the caller adds 8.
int pending_surface_view_bytes(void)
{
    const Catia_writer &w = catia_writer;
    return w.pending_surface_views && w.pending_surface_views_length > 0 ? w.pending_surface_views_length : 0;
}

// Works like the curve version but copies the entries unchanged, so they must already be in file
// order.
void append_surface_view_entries(uint8_t *record, int at, int ordinal)
{
    Catia_writer &w = catia_writer;
    const int bytes = w.pending_surface_views_length;
    put_subrecord_head(record, at, ordinal, 44, (bytes + 8) / 8);
    memcpy(record + at + HEAD_SIZE, w.pending_surface_views, size_t(bytes));
    free(w.pending_surface_views);
    w.pending_surface_views = nullptr;
    w.pending_surface_views_length = 0;
}

// ---- identifier and header records ------------------------------------------------------------

namespace {

// Passes other than 0, or a missing text, produce a bare 16-byte head with no sub-record. A named
// record with n = 10 takes 2 text words and 24 + 16 = 40 bytes. A lent one uses slot 0, while
// headers use slot 1, so both can be held at once.
int ident_record(bool lent, int n, const char *text, uint8_t **record, int *size, int pass)
{
    *record = nullptr;
    *size = 0;
    const bool named = pass == 0 && n >= 1 && text;
    // Widths are multiples of 8; a text of any other length is zero-padded
    // to whole words rather than cut.
    const int text_words = named ? (n + 7) / 8 : 0;
    const int bytes = named ? 24 + 8 * text_words : 16;
    uint8_t *r = lent ? lend_record(0, bytes) : new_record(bytes);
    if (!r) return ENCODER_NO_DATA_MEMORY;
    put_data_head(r, catia_writer.index_words, bytes / 8, 0, 1, named ? 1 : 0, take_sequence_number());
    if (named) {
        put_subrecord_head(r, DA_FIRST_HEAD, 1, 1, text_words + 1);
        memcpy(r + DA_FIRST_HEAD + HEAD_SIZE, text, size_t(n));
    }
    *record = r;
    *size = bytes;
    return 0;
}

// The 48-byte header of a curve or conic; solid tells whether the pass is
// a solid pass (colour and pointer list). lent: from the writer's INDEX
// slot, never freed here.
int build_header_record(bool lent, uint8_t **record, int ident_size, int *own_position, int *data_position,
                        bool solid)
{
    *record = nullptr;
    uint8_t *r = lent ? lend_record(1, 48) : new_record(48);
    if (!r) return ENCODER_NO_INDEX_MEMORY;
    int graphic = 0, colour = 0;
    element_graphic_bytes(solid ? 2 : 0, &graphic, &colour);
    put_index_fields(r, 48, 3, 0, catia_writer.current_layer, graphic, colour, element_thickness(), curve_line_byte(),
                     ident_size, 2);
    const int own = catia_writer.index_words;
    // Both links lead forward to the geometry INDEX record that follows the
    // 6-word header.
    put_be32(r, IX_FIRST_LINK, link_word(LINK_PAIR, uint32_t(own + 6)));
    put_be32(r, IX_FIRST_LINK + 4, link_word(LINK_PAIR, uint32_t(own + 6)));
    *own_position = own;
    *data_position = catia_writer.data_words;
    *record = r;
    // Solid passes go to pointer list 4, others to list 1. *record is already set at this point,
    // so a failure has to clear it again.
    const int status = add_record_pointer(solid ? 4 : 1, own);
    if (status != 0) {
        if (!lent) free(r);
        *record = nullptr;
    }
    return status;
}

}  // namespace

int make_ident_record(int n, const char *text, uint8_t **record, int *size, int pass)
{
    return ident_record(false, n, text, record, size, pass);
}

int lend_ident_record(int n, const char *text, uint8_t **record, int *size, int pass)
{
    return ident_record(true, n, text, record, size, pass);
}

int make_curve_header_record(uint8_t **record, int ident_size, int *own_position, int *data_position, int pass)
{
    return build_header_record(false, record, ident_size, own_position, data_position, pass >= 2);
}

// Only pass 2 counts as solid here, whereas the curve header takes 2 and above: pass 3 gives a
// plain header here and a solid one there.
int make_hyperbola_header_record(uint8_t **record, int ident_size, int *own_position, int *data_position, int pass)
{
    return build_header_record(false, record, ident_size, own_position, data_position, pass == 2);
}

int lend_curve_header_record(uint8_t **record, int ident_size, int *own_position, int *data_position, int pass)
{
    return build_header_record(true, record, ident_size, own_position, data_position, pass >= 2);
}

int lend_hyperbola_header_record(uint8_t **record, int ident_size, int *own_position, int *data_position, int pass)
{
    return build_header_record(true, record, ident_size, own_position, data_position, pass == 2);
}

// c counts 8-byte values, so nine give 96 bytes with the two heads. The data is copied unchanged
// and must already be in file order; on success the caller owns the record.
int make_geometry_data_record(int c, const void *data, uint8_t **record, int *size)
{
    *record = nullptr;
    *size = 0;
    const int bytes = 8 * c + 24;
    uint8_t *r = new_record(bytes);
    if (!r) return ENCODER_NO_DATA_MEMORY;
    put_data_head(r, catia_writer.index_words, bytes / 8, 0, 1, 1, take_sequence_number());
    put_subrecord_head(r, DA_FIRST_HEAD, 1, 2, c + 1);
    memcpy(r + DA_FIRST_HEAD + HEAD_SIZE, data, size_t(c) * 8);
    *record = r;
    *size = bytes;
    return 0;
}
