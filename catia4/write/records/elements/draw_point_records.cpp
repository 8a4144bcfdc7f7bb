// Draw points and arrows in the current background plane, and the reads
// that arrows need. Both reads stay inside what was written: a draw point
// beyond the data stream, or a plane beyond the master workspace's draft
// table, is a failed read, never a read past the end.
#include "catia4/write/records/elements/draw_point_records.h"

#include <cmath>
#include <cstdlib>

#include "catia4/read/cat_record_layout.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/elements/draw_record_support.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "catia4/write/records/format/record_format.h"
#include "catia4/write/write_options.h"
#include "geometry/transform.h"
#include "runtime/utils.h"

using namespace cat_record;

namespace {

constexpr int DRAW_POINT_TYPE = 80;
constexpr int ARROW_TYPE = 100;
// The 24 bytes ahead of the first value, five reals (40), a second sub-record head (8) and three
// more reals (24) add up to 96.
constexpr int ARROW_BYTES = 96;
// Counted in 8-byte units: one unit that the read skips, then nine reals, so 80 bytes per plane.
constexpr int PLANE_ENTRY_UNITS = 10;

}  // namespace

int make_draw_point_data_record(double x, double y, uint8_t **record, int *size)
{
    const double values[2] = {x, y};
    return make_draw_values_record("draw point", values, 2, record, size);
}

int make_draw_point_index_record(uint8_t **record, int data_size, int plane, int *data_position)
{
    return make_draw_index_record(DRAW_POINT_TYPE, 0, plane, 1, 2, 16 * catia_write_options.draw_point_type, 40,
                                  data_size, 0, 1, record, data_position);
}

int read_draw_point_coords(int data_position, double *x, double *y)
{
    if (data_position < 1) return -2;
    uint8_t words[16];
    // Data positions count 8-byte units from 1 and stream words count 4 bytes from 1, so the
    // record at position d starts at word 2d - 1 and its x, 24 bytes in, at word 2d + 5. Position
    // 1 gives words 7 to 10.
    if (read_file_words(data_stream(), nullptr, 2L * data_position + 5, 4, words) != 0) return -2;
    *x = stored_real(words);
    *y = stored_real(words + 8);
    return 0;
}

int get_bpln_matrix_catia(int plane, double values[9])
{
    const Catia_writer &w = catia_writer;
    const long head = 4L * w.master_draft_word;
    if (!w.master_record || w.master_draft_word < 0 || plane < 1 || head + 8 > w.master_size) return 1;
    const long table_units = long(read_be32u(w.master_record + head + 4)) - 1;
    // Plane numbers start at 1: plane 3 lies 160 bytes past the first entry, at head + 168.
    const long entry = head + 8 + 8L * PLANE_ENTRY_UNITS * (plane - 1);
    // The division drops a part entry, so 29 units hold two planes. The second test is still
    // needed because the stored length may claim more than the record holds.
    if (plane > table_units / PLANE_ENTRY_UNITS || entry + 8L * PLANE_ENTRY_UNITS > w.master_size) return 1;
    // Stored by coordinate (x of origin and both axes, then y, then z),
    // given back by vector.
    const uint8_t *reals = w.master_record + entry + 8;
    // For y (c = 1) of the second axis (a = 2), stored real 5 goes to values[7].
    for (int c = 0; c < 3; ++c)
        for (int a = 0; a < 3; ++a) values[3 * a + c] = stored_real(reals + 8 * (3 * c + a));
    return 0;
}

int make_arrow_geometry(const double *, const double b[2], const double a[2], double scale, double values[5])
{
    const double p[3] = {b[0], b[1], 0.0}, q[3] = {a[0], a[1], 0.0};
    double angle = 0.0, opposite = 0.0;
    line_direction_angles(p, q, &angle, &opposite);
    values[0] = a[0];
    values[1] = a[1];
    values[2] = angle;
    values[3] = std::hypot(b[0] - a[0], b[1] - a[1]);
    values[4] = scale;
    return 0;
}

int make_arrow_data_record(const double values[5], uint8_t **record, int *size)
{
    *record = nullptr;
    *size = 0;
    // Checked before the allocation and before a sequence number is taken, so a refused arrow uses
    // up neither.
    if (!all_finite(values, 5)) return refuse_element("arrow", "value not finite", 0);
    uint8_t *r = new_record(ARROW_BYTES);
    if (!r) return -1;
    put_data_head(r, catia_writer.index_words, ARROW_BYTES / 8, 128, 1, 2, take_sequence_number());
    put_subrecord_head(r, DA_FIRST_HEAD, 1, 2, 6);
    for (int k = 0; k < 5; ++k) put_model_double(values[k], catia_writer.mvs, r + 24 + 8 * k);
    // The five reals end at byte 64, where this head goes; its last argument, 4, counts the head
    // itself and the three zero reals after it.
    put_subrecord_head(r, 64, 2, 194, 4);
    for (int k = 0; k < 3; ++k) put_model_double(0.0, catia_writer.mvs, r + 72 + 8 * k);
    *record = r;
    *size = ARROW_BYTES;
    return 0;
}

int make_arrow_index_record(uint8_t **record, int data_size, int arrow_kind, int plane, int *data_position)
{
    return make_draw_index_record(ARROW_TYPE, arrow_kind + 10, plane, 0, 2, 0, 40, data_size, 0, 1, record,
                                  data_position);
}
