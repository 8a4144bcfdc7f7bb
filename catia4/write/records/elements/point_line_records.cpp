// The point and line elements: a point is one DATA/INDEX pair, a line an
// identifier pair and a geometry pair, written again without identifier on
// the repeat pass of a solide. The records are lent from the writer's two
// record slots, since points and lines come by the hundred thousand.
#include <cmath>
#include <cstring>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_record_layout.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/elements/element_writers.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "catia4/write/write_options.h"

using namespace cat_record;

namespace {

// A DATA record and its INDEX record use different slots, so both can be held until the pair is
// appended.
constexpr int DATA_SLOT = 0;
constexpr int INDEX_SLOT = 1;
// A view interval whose ends are both this close to 0 is an empty range
// and is left as it was made.
constexpr double INTERVAL_EPSILON = 1e-7;

// One end away from 0 is enough: 0 to 0.5 is in use, 0 to 0 is not.
bool interval_in_use(const double ends[2])
{
    return std::fabs(ends[0]) > INTERVAL_EPSILON || std::fabs(ends[1]) > INTERVAL_EPSILON;
}

// The host-order start and end of each pending curve view entry, rewritten
// by f; entries are 32 bytes, the two doubles in their last 16.
template <typename F> void rewrite_view_intervals(F f)
{
    // The entries are changed in place, so rewrites add up: make_line_values may first turn the
    // intervals round as fractions, and make_line_data_record later scales them to lengths. The
    // reversal is right only before the scaling. Entries go through a local copy because the bytes
    // need not be aligned for doubles.
    Catia_writer &w = catia_writer;
    if (!w.pending_curve_views) return;
    for (int e = 0; e + CURVE_VIEW_ENTRY <= w.pending_curve_views_length; e += CURVE_VIEW_ENTRY) {
        double ends[2];
        memcpy(ends, w.pending_curve_views + e + 16, sizeof ends);
        if (!interval_in_use(ends)) continue;
        f(ends);
        memcpy(w.pending_curve_views + e + 16, ends, sizeof ends);
    }
}

// For values that have already been turned into file order, which is IBM floating point when the
// mvs flag is set and big-endian IEEE otherwise.
double file_double(const void *p) { return catia_writer.mvs ? ibm_to_ieee_double(p) : read_be_double(p); }

}  // namespace

// ---- points -----------------------------------------------------------------------------------

int make_point_values(double x, double y, double z, int *width, char *identifier, int *count, double values[3])
{
    // The width and the name both come from the counter before it advances, so each call uses up
    // one point number.
    int &counter = catia_writer.counters[MODEL_POINTS];
    *width = identifier_width(counter);
    make_element_name("*PT ", counter, identifier, *width);
    ++counter;
    values[0] = x;
    values[1] = y;
    values[2] = z;
    *count = 3;
    return 0;
}

// The values are copied as they stand and must already be in file order. The width has to be a
// multiple of 8, as record and subrecord lengths are given in 8-byte words.
int make_point_data_record(int width, const char *identifier, int count, const double *values, uint8_t **record,
                           int *length)
{
    *record = nullptr;
    *length = 0;
    const Catia_writer &w = catia_writer;
    const bool ids = display_settings[DISPLAY_WIREFRAME].ids_shown != 0;
    const int views = pending_surface_view_bytes();
    // The fixed 56 bytes are the 16-byte record head, the 8-byte head of the identifier and the
    // 32-byte coordinate subrecord. An 8-byte identifier with no extras thus gives 64 bytes, or 8
    // words.
    const int bytes = 56 + width + (ids ? 48 : 0) + (views > 0 ? views + 8 : 0);
    uint8_t *r = lend_record(DATA_SLOT, bytes);
    if (!r) return ENCODER_NO_DATA_MEMORY;
    const int subrecords = 2 + (ids ? 1 : 0) + (views > 0 ? 1 : 0);
    put_data_head(r, w.index_words, bytes / 8, 0, 1, subrecords, take_sequence_number());
    int at = DA_FIRST_HEAD;
    put_subrecord_head(r, at, 1, 1, width / 8 + 1);
    memcpy(r + at + HEAD_SIZE, identifier, size_t(width));
    at += HEAD_SIZE + width;
    put_subrecord_head(r, at, 2, 2, 4);
    const uint8_t *xyz = r + at + HEAD_SIZE;
    memcpy(r + at + HEAD_SIZE, values, size_t(count < 3 ? count : 3) * 8);
    at += 32;
    // Ordinals run without gaps: the view entries get 4 when the id subrecord is present and 3
    // when it is not.
    int ordinal = 3;
    if (ids) {
        put_subrecord_head(r, at, ordinal++, 4, 6);
        put_be16(r, at + 8, 1);
        put_be16(r, at + 10, 5);
        put_be16(r, at + 12, 0x6700);
        put_be16(r, at + 14, 0x0210);
        // Repeats the coordinates from the record itself, so they are in the same byte order as
        // the subrecord above.
        memcpy(r + at + 16, xyz, 24);
        at += 48;
    }
    if (views > 0) append_surface_view_entries(r, at, ordinal);
    *record = r;
    *length = bytes;
    return 0;
}

// Call it before the DATA record is appended: the position handed back is the current end of the
// DATA stream, where that record will start. The pointer entry likewise takes the current end of
// the INDEX stream.
int make_point_index_record(uint8_t **record, int data_length, int *data_position)
{
    *record = nullptr;
    uint8_t *r = lend_record(INDEX_SLOT, 40);
    if (!r) return ENCODER_NO_INDEX_MEMORY;
    int graphic = 0, colour = 0;
    element_graphic_bytes(0, &graphic, &colour);
    put_index_fields(r, 40, 1, 0, catia_writer.current_layer, graphic, colour, 2,
                     16 * display_settings[DISPLAY_WIREFRAME].boundary_line_type, data_length, 0);
    *data_position = catia_writer.data_words;
    *record = r;
    return add_record_pointer(1, catia_writer.index_words);
}

// ---- lines ------------------------------------------------------------------------------------

int make_line_values(const double start[3], const double end[3], int *width, char *identifier, int *count,
                     double values[8])
{
    // As for points, each call uses up one line number.
    int &counter = catia_writer.counters[MODEL_LINES];
    *width = identifier_width(counter);
    make_element_name("*LN ", counter, identifier, *width);
    ++counter;
    const double ps = start[0] * start[0] + start[1] * start[1] + start[2] * start[2];
    const double pe = end[0] * end[0] + end[1] * end[1] + end[2] * end[2];
    // The line is stored from the end nearer the model origin; squared distances are enough to
    // compare, and a tie keeps the given start. A line from (3,0,0) to (1,0,0) is turned round:
    // origin (1,0,0), direction (1,0,0), length 2.
    const bool reversed = ps > pe;
    const double *origin = reversed ? end : start;
    const double *other = reversed ? start : end;
    double d[3] = {other[0] - origin[0], other[1] - origin[1], other[2] - origin[2]};
    // View intervals are fractions from the given start, so they must turn with the line: 0.2 to
    // 0.5 becomes 0.5 to 0.8, with the lower end still first.
    if (reversed) rewrite_view_intervals([](double ends[2]) {
            const double s = ends[0];
            ends[0] = 1.0 - ends[1];
            ends[1] = 1.0 - s;
        });
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    values[0] = 0.0;
    values[1] = length;
    // A line of zero length gets a zero direction instead of a division by 0. The eight values are
    // the parameter range 0 to length, then direction, then origin.
    for (int i = 0; i < 3; ++i) {
        values[2 + i] = length > 0 ? d[i] / length : 0.0;
        values[5 + i] = origin[i];
    }
    *count = 8;
    return 0;
}

// Pass 0 carries the name; a repeat pass gets only the 16-byte record head, with no subrecord.
int make_line_ident_record(int width, const char *identifier, uint8_t **record, int *length, int pass)
{
    *record = nullptr;
    *length = 0;
    const bool named = pass == 0;
    const int bytes = named ? width + 24 : 16;
    uint8_t *r = lend_record(DATA_SLOT, bytes);
    if (!r) return ENCODER_NO_DATA_MEMORY;
    put_data_head(r, catia_writer.index_words, bytes / 8, 0, 1, named ? 1 : 0, take_sequence_number());
    if (named) {
        put_subrecord_head(r, DA_FIRST_HEAD, 1, 1, width / 8 + 1);
        memcpy(r + DA_FIRST_HEAD + HEAD_SIZE, identifier, size_t(width));
    }
    *record = r;
    *length = bytes;
    return 0;
}

int make_line_data_record(const double values[8], uint8_t **record, int *length, int pass)
{
    *record = nullptr;
    *length = 0;
    const int view_words = pending_curve_view_words();
    // 16 bytes of record head, 32 for the parameter range and 56 for direction and origin make
    // 104, which is also where the view entries start.
    const int bytes = 104 + 8 * view_words;
    uint8_t *r = lend_record(DATA_SLOT, bytes);
    if (!r) return ENCODER_NO_DATA_MEMORY;
    const bool repeat = pass != 0;
    put_data_head(r, catia_writer.index_words, bytes / 8, repeat ? 0x80 : 0, repeat ? 1 : 2, view_words ? 3 : 2,
                  take_sequence_number());
    put_subrecord_head(r, DA_FIRST_HEAD, 1, 3, 4);
    memcpy(r + DA_FIRST_HEAD + HEAD_SIZE, values, 16);
    put_subrecord_head(r, 48, 2, 2, 7);
    memcpy(r + 56, values + 2, 48);
    if (view_words) {
        // The intervals are fractions of the line; the record holds them as
        // line parameters.
        const double length_value = file_double(values + 1);
        // values is in file order by now while the pending intervals are still in host order, so
        // the length is converted back first. On a line of length 2, 0.5 to 0.8 becomes 1.0 to
        // 1.6. This must come before the entries are appended to the record.
        rewrite_view_intervals([length_value](double ends[2]) {
            ends[0] *= length_value;
            ends[1] *= length_value;
        });
        append_curve_view_entries(r, 104, 3);
    }
    *record = r;
    *length = bytes;
    return 0;
}

int make_line_ident_index_record(uint8_t **record, int data_length, int *own_position, int *data_position, int pass)
{
    *record = nullptr;
    uint8_t *r = lend_record(INDEX_SLOT, 48);
    if (!r) return ENCODER_NO_INDEX_MEMORY;
    int graphic = 0, colour = 0;
    element_graphic_bytes(pass, &graphic, &colour);
    put_index_fields(r, 48, 2, 0, catia_writer.current_layer, graphic, colour, element_thickness(),
                     16 * display_settings[DISPLAY_WIREFRAME].edge_line_type, data_length, 2);
    // Positions count 8-byte units, so this 48-byte record takes 6. The links hold only if the
    // geometry INDEX record is the next one appended; with own at 100 they point to 106.
    const int own = catia_writer.index_words;
    // The geometry INDEX record follows this 6-unit record directly.
    put_be32(r, IX_FIRST_LINK, link_word(LINK_PAIR, uint32_t(own + 6)));
    put_be32(r, IX_FIRST_LINK + 4, link_word(LINK_PAIR, uint32_t(own + 6)));
    *own_position = own;
    *data_position = catia_writer.data_words;
    *record = r;
    // Records of the normal pass go on pointer list 1, those of a repeat pass on list 4.
    return add_record_pointer(pass == 0 ? 1 : 4, own);
}

// ident_position is the own_position handed out by make_line_ident_index_record for the same pass;
// it closes the link between the two records.
int make_line_data_index_record(uint8_t **record, int data_length, int ident_position, int pass)
{
    *record = nullptr;
    uint8_t *r = lend_record(INDEX_SLOT, 56);
    if (!r) return ENCODER_NO_INDEX_MEMORY;
    put_index_fields(r, 56, 246, 0, 0, GRAPHIC_BASE + GRAPHIC_PICK + GRAPHIC_SHOW,
                     pass == 0 ? 0 : GEOMETRY_SOLID_COLOUR, 2, 0, data_length, 4);
    // Taken from the end of the INDEX stream, so the identifier's INDEX record must already be
    // appended; otherwise the self links and the pointer entry would name the wrong position.
    const int own = catia_writer.index_words;
    put_be32(r, IX_FIRST_LINK, link_word(LINK_PAIR, uint32_t(ident_position)));
    put_be32(r, IX_FIRST_LINK + 4, link_word(LINK_PAIR, uint32_t(ident_position)));
    put_be32(r, IX_FIRST_LINK + 8, link_word(LINK_SELF, uint32_t(own)));
    put_be32(r, IX_FIRST_LINK + 12, link_word(LINK_SELF, uint32_t(own)));
    *record = r;
    return add_record_pointer(pass == 0 ? 1 : 4, own);
}
