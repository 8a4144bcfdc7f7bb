// The plane element: identifier and frame values, the DATA record with its
// optional identifier, identifier-display and view visibility blocks, and
// the INDEX record of a named plane or of an unnamed supporting plane.
#include <cstdlib>

#include "catia4/read/cat_record_layout.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "catia4/write/write_options.h"

using namespace cat_record;

// Stores the frame by axis: values[0..2] hold the x of origin, u and v, the next three their y,
// the last three their z. The doubles are left in machine order, while make_plane_data_record
// copies them unchanged, so they must be put in file order between the two calls.
int prepare_plane_element(int unnamed, const double origin[3], const double u[3], const double v[3], int *width,
                          char **identifier, int *count, double values[9])
{
    *width = 0;
    *identifier = nullptr;
    *count = 0;
    for (int a = 0; a < 3; ++a) {
        values[3 * a] = origin[a];
        values[3 * a + 1] = u[a];
        values[3 * a + 2] = v[a];
    }
    // Checked before the identifier is made, so a refused plane uses up no number. On failure
    // *count stays 0.
    if (!all_finite(values, 9)) return refuse_element("plane", "frame value not finite", 0);
    if (!unnamed) {
        const int status = make_counted_identifier("*PLN", MODEL_PLANES, width, identifier);
        if (status != 0) return status;
    }
    *count = 9;
    return 0;
}

int make_plane_data_record(int a, const char *identifier, int n, const double *values, int unnamed, uint8_t **record,
                           int *size)
{
    *record = nullptr;
    *size = 0;
    Catia_writer &w = catia_writer;
    // A plane lacking a usable width or text is treated as unnamed and gets the geometry block
    // alone, without identifier display or views.
    const bool named = !unnamed && a >= 1 && identifier;
    const bool ids = named && display_settings[DISPLAY_PLANE].ids_shown;
    const int view_bytes = named && w.pending_surface_views ? w.pending_surface_views_length : 0;
    // An identifier of a width that is not a multiple of 8 is zero-padded
    // to whole words, never written past its sub-record.
    const int text_words = named ? (a + 7) / 8 : 0;
    // Record head 16, sub-record head 8 and the values: nine of them give 96 bytes.
    int bytes = 8 * n + 24;
    int subrecords = 1;
    if (named) {
        // Must equal the sum of the blocks written below. With a = 8, n = 9, identifiers shown and
        // no views: 72 + 8 + 32 + 48 = 160 bytes in 3 sub-records.
        bytes = 8 * n + 8 * text_words + 32 + (ids ? 48 : 0) + (view_bytes > 0 ? view_bytes + 8 : 0);
        subrecords = 2 + (ids ? 1 : 0) + (view_bytes > 0 ? 1 : 0);
    }
    uint8_t *r = new_record(bytes);
    if (!r) return ENCODER_NO_DATA_MEMORY;
    put_data_head(r, w.index_words, bytes / 8, 0, 1, subrecords, take_sequence_number());
    int at = DA_FIRST_HEAD, ordinal = 1;
    if (named) {
        put_subrecord_head(r, at, ordinal++, 1, text_words + 1);
        memcpy(r + at + HEAD_SIZE, identifier, size_t(a));
        at += 8 * (text_words + 1);
    }
    put_subrecord_head(r, at, ordinal++, 2, n + 1);
    memcpy(r + at + HEAD_SIZE, values, size_t(n) * 8);
    at += 8 * (n + 1);
    if (ids) {
        put_subrecord_head(r, at, ordinal++, 4, 6);
        uint8_t *b = r + at + HEAD_SIZE;
        // The same leading bytes as put_identifier_display writes. That function would convert the
        // point from machine order, whereas these values are already converted. The last 8 bytes
        // of the block stay zero.
        put_be16(b, 0, 1);
        put_be16(b, 2, 5);
        b[4] = 0x67;
        b[5] = 0x00;
        b[6] = 0x02;
        b[7] = 0x10;
        // The origin again, as the values already stand in file order.
        for (int k = 0; k < 3; ++k) memcpy(b + 8 + 8 * k, values + 3 * k, 8);
        at += 48;
    }
    // Must come last: it neither moves at nor ordinal, and it frees the pending views, which an
    // unnamed plane leaves waiting.
    if (view_bytes > 0) append_surface_view_entries(r, at, ordinal);
    *record = r;
    *size = bytes;
    return 0;
}

int make_plane_index_record(int data_size, int unnamed, uint8_t **record, int *element)
{
    *record = nullptr;
    uint8_t *r = new_record(40);
    if (!r) return ENCODER_NO_INDEX_MEMORY;
    const Display_setting &plane = display_settings[DISPLAY_PLANE];
    int graphic = 0, colour = 0;
    if (unnamed) {
        // An unnamed plane gets 65 when either pick or show is on, and 1 otherwise.
        graphic = catia_writer.pick || catia_writer.show ? 65 : 1;
        put_index_fields(r, 40, 4, 24, catia_writer.current_layer, graphic, 0, 2, 0, data_size, 0);
    } else {
        element_graphic_bytes(0, &graphic, &colour);
        // The line type goes into the upper four bits of its byte: type 2 is stored as 32.
        put_index_fields(r, 40, 4, plane.boundary_visible ? 1 : 0, catia_writer.current_layer, graphic, colour,
                         element_thickness(), 16 * plane.boundary_line_type, data_size, 0);
    }
    // A named plane is entered in pointer list 1, an unnamed one in list 0.
    const int status = add_record_pointer(unnamed ? 0 : 1, catia_writer.index_words);
    if (status != 0) {
        free(r);
        return status;
    }
    *element = catia_writer.data_words;
    *record = r;
    return 0;
}
