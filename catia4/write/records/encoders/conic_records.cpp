// The conic elements (circle, ellipse, parabola, hyperbola): the seven conic
// values with the identifier, the fitting of pending view visibility
// entries to the conic's range, the definition plane and the geometry DATA
// and INDEX records.
#include <cmath>
#include <cstdlib>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_record_layout.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/elements/conic_definition.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "catia4/write/records/format/record_format.h"
#include "catia4/write/records/model_records.h"
#include "runtime/utils.h"
#include "platform/math_constants.h"

using namespace cat_record;

namespace {

// In order: eccentricity, V1 and V2 of the centre, the radius or major half-axis, the turn of the
// axis, and the start and end of the range. The make_*_values methods all fill this layout.
constexpr int CONIC_VALUES = 7;

double to_radians(double degrees) { return degrees * TWO_PI / 360.0; }

// V1 and V2: the centre relative to the frame origin along its two axes.
void centre_in_frame(const double frame[9], const double centre[3], double *v1, double *v2)
{
    // The frame is stored by rows with the origin in its first column and the two axes in the next
    // ones. With origin (10, 0, 0), axes along X and Y and centre (13, 4, 0), V1 is 3 and V2 is 4.
    // An offset square to both axes is lost.
    const double d[3] = {centre[0] - frame[0], centre[1] - frame[3], centre[2] - frame[6]};
    *v1 = d[0] * frame[1] + d[1] * frame[4] + d[2] * frame[7];
    *v2 = d[0] * frame[2] + d[1] * frame[5] + d[2] * frame[8];
}

// How a conic kind fits the pending entries (start s, end t) to its range.
enum Entry_fit { FIT_CIRCLE, FIT_ELLIPSE, FIT_OPEN };

// Adjusts, in place, the start and end of every pending view entry so that they match the range v5
// to v6 just given to the conic. It runs after the values have been handed out successfully, so a
// refused conic leaves the entries alone.
void fit_view_entries(Entry_fit fit, double turns, double v5, double v6)
{
    Catia_writer &w = catia_writer;
    if (!w.pending_curve_views) return;
    // Steps over whole entries only; a shorter remainder at the end of the buffer is not touched.
    for (int e = 0; e + CURVE_VIEW_ENTRY <= w.pending_curve_views_length; e += CURVE_VIEW_ENTRY) {
        uint8_t *p = w.pending_curve_views + e + 16;
        double s, t;
        // The two doubles are copied out and back with memcpy because a position in a byte buffer
        // need not be aligned for a double.
        memcpy(&s, p, 8);
        memcpy(&t, p + 8, 8);
        const double s0 = s, t0 = t;
        // The entry moves by the same whole turns as the circle's own range. For a circle from 370
        // to 400 degrees, turns is 1, and an entry of 370 to 400 degrees becomes 10 to 40. Entries
        // with neither value above zero stay put.
        if (fit == FIT_CIRCLE && (s > 0 || t > 0)) {
            s -= TWO_PI * turns;
            t -= TWO_PI * turns;
        } else if (fit == FIT_ELLIPSE && (s > 0 || t > 0)) {
            // An ellipse entry is cut to the ellipse's range: with a range of 0 to 3.14, an entry
            // from 1 to 4 ends at 3.14.
            if (s < v5) s = v5;
            if (t > v6) t = v6;
        }
        // Judged on the values before the shift or cut: entries whose start is not below their
        // end, or whose two values are both practically zero, are not snapped.
        if (s0 < t0 && !(std::fabs(s0) <= 1e-5 && std::fabs(t0) <= 1e-5)) {
            // Ends within 1e-4 of the range take its exact value, so that rounding leaves no
            // sliver: a start of 0.17450 against v5 = 0.17453 becomes v5.
            if (std::fabs(s - v5) < 1e-4) s = v5;
            if (std::fabs(t - v6) < 1e-4) t = v6;
        }
        memcpy(p, &s, 8);
        memcpy(p + 8, &t, 8);
    }
}

// The identifier and an allocated copy of the seven values; a value that is
// not finite (an ellipse whose minor half-axis exceeds its major one, a
// damaged frame) refuses the conic before anything is made.
int hand_out_values(const char *kind, const double v[CONIC_VALUES], double **values, int *count, int *width,
                    char **identifier)
{
    *values = nullptr;
    *count = 0;
    *identifier = nullptr;
    // This test must precede the identifier, so that a refused conic does not take one.
    if (!all_finite(v, CONIC_VALUES)) return refuse_element(kind, "conic value not finite", 0);
    const int status = make_counted_identifier("*CRV", MODEL_CURVES, width, identifier);
    if (status != 0) return status;
    *values = static_cast<double *>(malloc(sizeof(double) * CONIC_VALUES));
    // Giving the identifier back here leaves the caller nothing to free after a failed allocation.
    // On success both the values and the identifier belong to the caller.
    if (!*values) {
        free(*identifier);
        *identifier = nullptr;
        return ENCODER_NO_MEMORY;
    }
    memcpy(*values, v, sizeof(double) * CONIC_VALUES);
    *count = CONIC_VALUES;
    return 0;
}

}  // namespace

// ---- conic values -----------------------------------------------------------------------------

int make_circle_values(const double frame[9], const double centre[3], double radius, double start_degrees,
                       double end_degrees, double **values, int *count, int *width, char **identifier)
{
    // Eccentricity and axis turn stay 0 for a circle.
    double v[CONIC_VALUES] = {0, 0, 0, radius, 0, 0, 0};
    centre_in_frame(frame, centre, &v[1], &v[2]);
    // A tiny negative start such as -1e-9 degrees counts as 0. Otherwise floor would give -1 and
    // the start would land just below 2 pi, a whole turn away.
    const double g = std::fabs(start_degrees) < 1e-7 ? 0.0 : start_degrees / 360.0;
    const double h = std::floor(g);
    // The start in [0, 2 pi); the end keeps its distance from the start.
    v[5] = TWO_PI * (g - h);
    // An arc from -90 to 90 degrees has g = -0.25 and h = -1, so it starts at 0.75 turns (4.712)
    // and ends at 1.25 turns (7.854). The end may therefore exceed 2 pi.
    v[6] = TWO_PI * (end_degrees / 360.0 - h);
    const int status = hand_out_values("circle", v, values, count, width, identifier);
    if (status == 0) fit_view_entries(FIT_CIRCLE, h, v[5], v[6]);
    return status;
}

int make_ellipse_values(const double frame[9], const double centre[3], double hmajor, double hminor,
                        double theta_degrees, double start_degrees, double end_degrees, double **values, int *count,
                        int *width, char **identifier)
{
    // A minor half-axis of 3 against a major one of 2 gives the root of 1 - 9/4, which is not a
    // number; hand_out_values then refuses the ellipse. Unlike for the circle, the range is not
    // brought into the first turn.
    double v[CONIC_VALUES] = {std::sqrt(1.0 - hminor * hminor / (hmajor * hmajor)), 0, 0, hmajor,
                              to_radians(theta_degrees), to_radians(start_degrees), to_radians(end_degrees)};
    centre_in_frame(frame, centre, &v[1], &v[2]);
    const int status = hand_out_values("ellipse", v, values, count, width, identifier);
    if (status == 0) fit_view_entries(FIT_ELLIPSE, 0, v[5], v[6]);
    return status;
}

int make_parabola_values(const double frame[9], const double centre[3], double hmajor, double theta_degrees,
                         double negated_end, double negated_start, double **values, int *count, int *width,
                         char **identifier)
{
    // The range arrives negated and with its end first. A negated_end of -5 and a negated_start of
    // 2 give a range from -2 to 5. These two are used as they come, without a conversion from
    // degrees.
    double v[CONIC_VALUES] = {1.0, 0, 0, hmajor, to_radians(theta_degrees), -negated_start, -negated_end};
    centre_in_frame(frame, centre, &v[1], &v[2]);
    const int status = hand_out_values("parabola", v, values, count, width, identifier);
    if (status == 0) fit_view_entries(FIT_OPEN, 0, v[5], v[6]);
    return status;
}

int make_hyperbola_values(const double frame[9], const double centre[3], double hmajor, double a_degrees,
                          double theta_degrees, double start, double end, double **values, int *count, int *width,
                          char **identifier)
{
    // The eccentricity follows from the angle as the root of 1 + tan squared: 45 degrees gives tan
    // 1 and eccentricity 1.414. Start and end are again not angles in degrees and pass through
    // unchanged.
    const double ta = std::tan(to_radians(a_degrees));
    double v[CONIC_VALUES] = {std::sqrt(ta * ta + 1.0), 0, 0, hmajor, to_radians(theta_degrees), start, end};
    centre_in_frame(frame, centre, &v[1], &v[2]);
    const int status = hand_out_values("hyperbola", v, values, count, width, identifier);
    if (status == 0) fit_view_entries(FIT_OPEN, 0, v[5], v[6]);
    return status;
}

// ---- definition plane -------------------------------------------------------------------------

int write_conic_definition_block(double frame[9], int *plane_position)
{
    // The caller's frame is converted in place, so the conic values, which need the frame in
    // native doubles, must be computed before this call.
    doubles_to_big_endian(frame, 9);
    if (catia_writer.mvs) doubles_to_ibm(frame, 9);
    uint8_t *data = nullptr, *index = nullptr;
    int data_size = 0, position = 0;
    int status = make_geometry_data_record(9, frame, &data, &data_size);
    // The thousands of the returned status name the step that failed (1 making DATA, 2 making
    // INDEX, 3 writing DATA, 4 writing INDEX); the rest is that step's own status.
    if (status != 0) return 1000 + status;
    status = make_definition_index_record(&index, data_size, &position);
    if (status != 0) {
        free(data);
        return 2000 + status;
    }
    status = write_data_record(data_stream(), data, data_size);
    if (status != 0) {
        status += 3000;
    } else {
        status = write_index_record(index_stream(), index, 40);
        if (status != 0) status += 4000;
    }
    free(data);
    free(index);
    // Set on success alone; after a failure the caller's variable keeps its old value.
    if (status == 0) *plane_position = position;
    return status;
}

// ---- geometry records -------------------------------------------------------------------------

namespace {

int build_conic_data_record(int count, const double *values, uint8_t **record, int *size, int flag_a, int flag_b)
{
    *record = nullptr;
    *size = 0;
    Catia_writer &w = catia_writer;
    const int view_words = pending_curve_view_words();
    // Three words of heads join the values: two for the record and one for the subrecord. Seven
    // values without view entries make 10 words, or 80 bytes.
    const int words = count + 3 + view_words;
    uint8_t *r = new_record(long(words) * 8);
    if (!r) return ENCODER_NO_DATA_MEMORY;
    // The sequence number is taken once the allocation has succeeded, so running out of memory
    // does not use one up. The subrecord count is 2 when view entries follow the values.
    put_data_head(r, w.index_words, words, flag_a, flag_b, view_words > 0 ? 2 : 1, take_sequence_number());
    put_subrecord_head(r, DA_FIRST_HEAD, 1, 2, count + 1);
    // Copied byte for byte: the values must already be in the number format of the stream.
    memcpy(r + DA_FIRST_HEAD + HEAD_SIZE, values, size_t(count) * 8);
    if (view_words > 0) append_curve_view_entries(r, DA_FIRST_HEAD + 8 * (count + 1), 2);
    *record = r;
    *size = words * 8;
    return 0;
}

// The 64-byte geometry INDEX record of a conic; it raises the reference
// count of the definition plane's INDEX record in the index stream.
int build_conic_index_record(uint8_t **record, int data_size, int header_position, int plane_data_position,
                             int subtype, int graphic, int colour, bool solid)
{
    *record = nullptr;
    unsigned char word[4];
    // Positions count 8-byte words and read_file_word counts 4-byte ones, hence the doubling. The
    // word read from the plane's DATA head holds the position of its INDEX record, once masked.
    if (read_file_word(data_stream(), nullptr, 2L * plane_data_position - 1, word) != 0) return 962;
    const uint32_t plane_index = read_be32u(word) & POINTER_MASK;
    const long count_word = 2L * plane_index + 7;
    if (plane_index < 1 || read_file_word(index_stream(), nullptr, count_word, word) != 0) return 952;
    const uint32_t raised = read_be32u(word) + 1;
    // Allocated before the count is written back, so a lack of memory leaves the plane's reference
    // count in the stream unchanged.
    uint8_t *r = new_record(64);
    if (!r) return ENCODER_NO_INDEX_MEMORY;
    if (write_file_word(index_stream(), nullptr, count_word, uint32_t(swap_int4(int(raised)))) != 0) {
        free(r);
        return 965;
    }
    // The last argument announces five links, and exactly five link words are filled in below;
    // change the two together.
    put_index_fields(r, 64, 248, subtype, 0, graphic, colour, 2, 0, data_size, 5);
    const int own = catia_writer.index_words;
    put_be32(r, IX_FIRST_LINK, link_word(LINK_PAIR, uint32_t(header_position)));
    put_be32(r, IX_FIRST_LINK + 4, link_word(LINK_PAIR, uint32_t(header_position)));
    put_be32(r, IX_FIRST_LINK + 8, link_word(LINK_SELF, uint32_t(own)));
    put_be32(r, IX_FIRST_LINK + 12, link_word(LINK_SELF, uint32_t(own)));
    put_be32(r, IX_FIRST_LINK + 16, link_word(LINK_PLANE, plane_index));
    // Solid copies are entered in list 4, ordinary conics in list 1.
    const int status = add_record_pointer(solid ? 4 : 1, own);
    if (status != 0) {
        free(r);
        return status;
    }
    *record = r;
    return 0;
}

}  // namespace

int make_circle_data_record(int count, const double *values, uint8_t **record, int *size)
{
    return build_conic_data_record(count, values, record, size, 0, 1);
}

// For the conics other than the circle the two flags depend on the pass: 128 and 1 for the normal
// element, 0 and 2 for the solid copy. A circle uses 0 and 1 in both.
int make_conic_data_record(int count, const double *values, uint8_t **record, int *size, int pass)
{
    return build_conic_data_record(count, values, record, size, pass >= 2 ? 0 : 128, pass >= 2 ? 2 : 1);
}

int make_circle_geometry_index_record(uint8_t **record, int data_size, int header_position, int plane_data_position,
                                      int pass)
{
    const bool solid = pass >= 2;
    return build_conic_index_record(record, data_size, header_position, plane_data_position, 3, 103,
                                    solid ? GEOMETRY_SOLID_COLOUR : 0, solid);
}

int make_ellipse_geometry_index_record(uint8_t **record, int data_size, int header_position,
                                       int plane_data_position, int pass)
{
    int graphic = 0, colour = 0;
    // The ellipse takes its graphic and colour bytes from the pass, where the circle and parabola
    // builders use a fixed graphic byte of 103.
    element_graphic_bytes(pass, &graphic, &colour);
    return build_conic_index_record(record, data_size, header_position, plane_data_position, 0, graphic, colour,
                                    pass >= 2);
}

// Despite its name this builds the 64-byte INDEX record, not a DATA header.
int make_parabola_data_header(uint8_t **record, int data_size, int header_position, int plane_data_position,
                              int pass)
{
    const bool solid = pass >= 2;
    return build_conic_index_record(record, data_size, header_position, plane_data_position, 0, 103,
                                    solid ? GEOMETRY_SOLID_COLOUR : 0, solid);
}
