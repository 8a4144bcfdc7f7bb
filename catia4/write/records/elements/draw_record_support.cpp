// The record shapes that every drawing element shares.
#include "catia4/write/records/elements/draw_record_support.h"

#include <cstdlib>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_record_layout.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "catia4/write/records/format/record_format.h"

using namespace cat_record;

int make_draw_values_record(const char *kind, const double *values, int n, uint8_t **record, int *size)
{
    *record = nullptr;
    *size = 0;
    if (!all_finite(values, n)) return refuse_element(kind, "value not finite", 0);
    // The values start at byte 24, after the record head and one sub-record head; a draw point
    // with n = 2 takes 40 bytes.
    const int bytes = 24 + 8 * n;
    uint8_t *r = new_record(bytes);
    if (!r) return -1;
    put_data_head(r, catia_writer.index_words, bytes / 8, 0, 1, 1, take_sequence_number());
    // The length counts the sub-record head as one unit beside the n reals.
    put_subrecord_head(r, DA_FIRST_HEAD, 1, 2, n + 1);
    for (int k = 0; k < n; ++k) put_model_double(values[k], catia_writer.mvs, r + 24 + 8 * k);
    *record = r;
    *size = bytes;
    return 0;
}

int make_draw_index_record(int type, int subtype, int plane, int coloured, int thickness, int line_byte, int size,
                           int data_size, int links, int list, uint8_t **record, int *data_position)
{
    *record = nullptr;
    *data_position = 0;
    uint8_t *r = new_record(size);
    if (!r) return -1;
    int graphic = 0, colour = 0;
    element_graphic_bytes(0, &graphic, &colour);
    // The flag and the colour value are cleared together, so an uncoloured element carries no
    // trace of the current colour.
    if (!coloured) {
        graphic &= ~GRAPHIC_COLOURED;
        colour = 0;
    }
    put_index_fields(r, size, type, subtype, catia_writer.current_layer, graphic, colour, thickness, line_byte,
                     data_size, links);
    put_be16(r, IX_NUMBER, plane);
    // Registration comes after the allocation, so running out of memory leaves no list entry
    // behind. When the list refuses, the record is freed here and the caller keeps the null record
    // and position 0 set at the top.
    const int status = add_record_pointer(list, catia_writer.index_words);
    if (status != 0) {
        free(r);
        return status;
    }
    *data_position = catia_writer.data_words;
    *record = r;
    return 0;
}

// Follows the same mvs flag that put_model_double is given, so a value reads back correctly only
// while the flag is as it was at writing.
double stored_real(const uint8_t *p) { return catia_writer.mvs ? ibm_to_ieee_double(p) : read_be_double(p); }
