// The polynomial curve element: its native segment record, identifier,
// display data (display counts, boxes, lengths and joint angles), the
// conversions into file order and the geometry DATA and INDEX records.
#include <climits>
#include <cmath>
#include <cstdlib>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_record_layout.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/elements/display_numerics.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "catia4/write/records/format/record_format.h"
#include "gco/library.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

using namespace cat_record;

namespace {

// Words of a segment of order m.
int segment_words(int m) { return 3 * m + 4; }

double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The point of a segment's power basis at t (Horner).
void segment_point(const double *x, const double *y, const double *z, int m, double t, double p[3])
{
    double px = 0, py = 0, pz = 0;
    // With x = 1, 2, 3 and t = 2 the running value goes 3, 8, 17. An order of 0 skips the loop and
    // gives the origin.
    for (int k = m - 1; k >= 0; --k) {
        px = px * t + x[k];
        py = py * t + y[k];
        pz = pz * t + z[k];
    }
    p[0] = px;
    p[1] = py;
    p[2] = pz;
}

// Angle between two directions, both normalised when long enough, the
// cosine held to -1 .. 1.
double closure_angle(const double *a, const double *b)
{
    double ua[3] = {a[0], a[1], a[2]}, ub[3] = {b[0], b[1], b[2]};
    const double la = dot3(a, a), lb = dot3(b, b);
    // A direction too short to normalise keeps its own length, so a zero one gives cosine 0 and an
    // angle of pi / 2 instead of a division by zero.
    if (la > 1e-11)
        for (double &v : ua) v /= std::sqrt(la);
    if (lb > 1e-11)
        for (double &v : ub) v /= std::sqrt(lb);
    double c = dot3(ua, ub);
    if (c > 1) c = 1;
    if (c < -1) c = -1;
    return std::acos(c);
}

}  // namespace

// Turns coefficients stored point by point (x, y, z of each power) into one run per axis: with m =
// 4, k = 1 and a = 2 the value at c[5] lands in seg[10]. The caller supplies room for the head and
// N segments of 3m + 4 words. Everything is written in native order, which the checks and the
// display data rely on until curve_records_to_big_endian runs.
void fill_curve_segment_record(int first, int last, double start_fraction, double end_fraction, int N, int n,
                               const double *coefficients, double *record)
{
    const int m = n + 1;
    memset(record, 0, size_t(CURVE_HEAD_WORDS) * 8);
    set_native_half(record, 0, first);
    set_native_half(record, 1, last);
    record[1] = start_fraction;
    record[2] = end_fraction;
    set_native_half(record + 3, 0, N);
    double *seg = record + CURVE_HEAD_WORDS;
    for (int s = 0; s < N; ++s, seg += segment_words(m)) {
        // Clearing the whole head word leaves its last two halves at zero. The third receives the
        // display count later, in fill_curve_display_data.
        memset(seg, 0, 8);
        set_native_half(seg, 0, segment_words(m));
        set_native_half(seg, 1, m);
        const double *c = coefficients + long(s) * m * 3;
        for (int k = 0; k < m; ++k)
            for (int a = 0; a < 3; ++a) seg[1 + a * m + k] = c[3 * k + a];
        // These 24 bytes are the six floats of the segment's box, which fill_curve_display_data
        // stores once it has sampled the curve.
        memset(seg + 1 + 3 * m, 0, 24);
    }
}

// Walks the segments from head to head and accepts the record when every head agrees with its
// length and the walk ends exactly at the given word count. The later functions step through the
// segments without such checks, so this has to come first. On a refusal *record_words is left as
// it was and *identifier is null.
int prepare_curve_element(const double *record, int *record_words, int *width, char **identifier)
{
    *identifier = nullptr;
    const int words = *record_words;
    if (words < CURVE_HEAD_WORDS) return refuse_element("curve", "record shorter than its head", words);
    const int N = native_half(record + 3, 0);
    if (N < 1) return refuse_element("curve", "segment count outside 1 to 32767", N);
    if (!all_finite(record + 1, 2)) return refuse_element("curve", "curve range not finite", 0);
    long D = CURVE_HEAD_WORDS;
    int order = 0;
    for (int s = 0; s < N; ++s) {
        // Tested before the head is read, so that a count N larger than the stored segments does
        // not lead past the end.
        if (D >= words) return refuse_element("curve", "segments run past the record", s + 1);
        const double *seg = record + D;
        const int length = native_half(seg, 0), m = native_half(seg, 1);
        // The smallest order, 1, still takes 7 words, so D advances on each turn. While order is
        // 0, on the first segment, the order comparison is skipped; from then on all segments must
        // share the first one's order.
        if (m < 1 || length != segment_words(m) || (order && m != order) || D + length > words)
            return refuse_element("curve", "segment head does not fit its record", s + 1);
        if (!all_finite(seg + 1, 3L * m)) return refuse_element("curve", "coefficient not finite", s + 1);
        order = m;
        D += length;
    }
    // The loop has already refused a segment running over the end, so what is caught here is words
    // left over behind the last one.
    if (D != words) return refuse_element("curve", "record length does not match its segments", words);
    // The DATA record (D + 2N + 6 words before any view entries) must fit
    // the 24-bit length of its INDEX record.
    if (D + 2L * N + 6 > RECORD_WORDS_LIMIT) return refuse_element("curve", "record too long", D);
    // Made last, so that a refused record does not ask for an identifier.
    const int status = make_counted_identifier("*CRV", MODEL_CURVES, width, identifier);
    if (status == 0) *record_words = int(D);
    return status;
}

// One total length, N segment lengths and N words of paired floats. For N = 3: word 0 is the
// total, 1 to 3 the lengths, 4 and 5 the joint angles, and 6 the closing gap and closing angle.
int curve_display_words(const double *record) { return 2 * native_half(record + 3, 0) + 1; }

// On success the caller owns *display and frees it. On failure *display stays null and *count 0,
// though the record may already hold the boxes and counts of the segments before the one refused.
int compute_curve_display_data(double *record, double **display, int *count)
{
    *display = nullptr;
    *count = 0;
    const int N = native_half(record + 3, 0);
    // The memory must start as zeros: out[0] is summed into, and joint words without a noticeable
    // angle are not written at all.
    auto *out = static_cast<double *>(gco_calloc(size_t(2 * N + 1), 8));
    if (!out) {
        print_progress_error("Error: Failed to malloc memory for curve display data of %d segments\n", N);
        return ENCODER_NO_DATA_MEMORY;
    }
    const int s = fill_curve_display_data(record, out);
    if (s != 0) {
        free(out);
        return s;
    }
    *display = out;
    *count = 2 * N + 1;
    return 0;
}

// Fills both out and the record itself: each segment gets its box and its display count. It needs
// a record in native order that prepare_curve_element has accepted, and 2N + 1 zeroed doubles in
// out.
int fill_curve_display_data(double *record, double *out)
{
    const double u = catia_writer.unit_factor > 0 ? catia_writer.unit_factor : 1.0;
    // The tolerances are divided by the unit factor to suit the model's own units: with a factor
    // of 25.4 the chord tolerance becomes about 0.0039 and the longest step about 0.59.
    const double chord = 0.1 / u, step = 15.0 / u;
    const float margin = float(0.02 / u);
    const int N = native_half(record + 3, 0);
    set_native_half(record + 3, 1, 111);
    int total = 0;
    // The end tangent outlives its turn of the loop: the next segment compares its own start
    // tangent with it for the joint angle.
    double start_point[3] = {}, start_tangent[3] = {}, end_point[3] = {}, end_tangent[3] = {};
    double points[33];
    double *seg = record + CURVE_HEAD_WORDS;
    for (int j = 0; j < N; ++j) {
        const int m = native_half(seg, 1);
        const double *x = seg + 1, *y = x + m, *z = y + m;
        const double a0[3] = {x[0], y[0], z[0]};
        // A segment of order 1 has no linear coefficients. Reading x[1] there would take y's
        // constant instead, so its tangent is set to zero.
        const double a1[3] = {m > 1 ? x[1] : 0.0, m > 1 ? y[1] : 0.0, m > 1 ? z[1] : 0.0};
        if (j == 0)
            for (int a = 0; a < 3; ++a) {
                start_point[a] = a0[a];
                start_tangent[a] = a1[a];
            }
        double length = 0.0, joint = 0.0;
        int pieces = 0, sampled = 2;
        // An order of 1 or 2 is a point or a straight line, so its two ends describe it fully and
        // its length is that of the linear coefficients.
        if (m <= 2) {
            for (int a = 0; a < 3; ++a) {
                points[a] = a0[a];
                points[3 + a] = a0[a] + a1[a];
            }
            // Short lines take two pieces. Otherwise, with a unit factor of 1, a length of 45
            // gives 45 / 15 = 3 and then 4 pieces. A quotient that cannot be converted, or one at
            // INT_MAX where the increment would overflow, becomes -1 and is refused below.
            length = std::sqrt(dot3(a1, a1));
            if (length < 1.0)
                pieces = 2;
            else if (double_to_int(length / step, &pieces) == 0 && pieces < INT_MAX)
                ++pieces;
            else
                pieces = -1;
            for (int a = 0; a < 3; ++a) end_tangent[a] = a1[a];
        } else {
            double t = 0.0;
            // Eleven samples fill the 33 doubles of points. Adding 0.1 repeatedly ends a rounding
            // error away from 1, so the curve's true end is evaluated separately at t = 1 further
            // down.
            for (int k = 0; k < 11; ++k, t += 0.1) segment_point(x, y, z, m, t, points + 3 * k);
            sampled = 11;
            if (j > 0) {
                // Must run before end_tangent is overwritten below, as it still belongs to the
                // previous segment here. A nearly zero tangent has no usable direction, and the
                // joint then stays 0.
                const double le = dot3(end_tangent, end_tangent), la = dot3(a1, a1);
                if (le > 1e-9 && la > 1e-9) {
                    const double c = dot3(end_tangent, a1) / std::sqrt(le * la);
                    // Rounding can take the cosine just past 1 or -1, where
                    // acos gives no number.
                    joint = c > 1.0 ? 0.0 : std::acos(c < -1.0 ? -1.0 : c);
                }
            }
            const double *coef[3] = {x, y, z};
            for (int a = 0; a < 3; ++a) {
                double d = 0.0;
                // The derivative at t = 1 is the sum of k times coefficient k: coefficients 0, 2,
                // 3 give 2 + 6 = 8.
                for (int k = 1; k < m; ++k) d += k * coef[a][k];
                end_tangent[a] = d;
            }
            if (count_display_segments(points, 11, chord, step, &length, &pieces) != 0) pieces = -1;
        }
        // A damaged segment (a coefficient of 1e20, NaN) asks for more pieces
        // than any count holds, or for none.
        if (pieces < 0) return refuse_element("curve", "display count out of range", j + 1);
        segment_point(x, y, z, m, 1.0, end_point);
        float box[6];
        curve_points_float_box(points, sampled, box);
        for (int a = 0; a < 3; ++a) {
            // The box holds a low and a high value for each axis in turn. It is taken from the
            // samples, between which a curve can bulge a little, and is widened by the margin on
            // both sides.
            box[2 * a] -= margin;
            box[2 * a + 1] += margin;
        }
        memcpy(seg + 1 + 3 * m, box, sizeof box);
        // At least two pieces, and a count small for the order is raised to the order: with m = 8,
        // 3 pieces become 8 while 4 stay 4.
        if (pieces < 2)
            pieces = 2;
        else if (pieces < m / 2)
            pieces = m;
        set_native_half(seg, 2, pieces);
        total += pieces;
        out[0] += length;
        out[j + 1] = length;
        // The word at N + j describes the joint between segments j - 1 and j, so the first is N +
        // 1. Angles up to 1e-6 radians count as smooth and leave the word zero.
        if (j > 0 && joint > 1e-6) {
            set_native_single(out + N + j, 0.0);
            set_native_single(reinterpret_cast<uint8_t *>(out + N + j) + 4, joint);
        }
        seg += segment_words(m);
    }
    // How far the curve is from closing: the distance from its last point to its first, then the
    // angle between its end and start tangents. A smoothly closed curve gives about 0 for both.
    double gap[3];
    for (int a = 0; a < 3; ++a) gap[a] = end_point[a] - start_point[a];
    set_native_single(out + 2 * N, std::sqrt(dot3(gap, gap)));
    set_native_single(reinterpret_cast<uint8_t *>(out + 2 * N) + 4, closure_angle(start_tangent, end_tangent));
    // Reached when all segments succeeded; a refusal leaves the previous curve's total in place.
    catia_writer.last_curve_display_total = total;
    return 0;
}

// Converts in place, so it must run once. N and each order m are read before the words holding
// them are swapped, which is why the head comes after the segments.
void curve_records_to_big_endian(double *record, double *display)
{
    const int N = native_half(record + 3, 0);
    double *seg = record + CURVE_HEAD_WORDS;
    for (int j = 0; j < N; ++j) {
        const int m = native_half(seg, 1);
        swap_halves(seg, 4);
        doubles_to_big_endian(seg + 1, 3 * m);
        swap_singles(seg + 1 + 3 * m, 6);
        seg += segment_words(m);
    }
    swap_halves(record, 4);
    doubles_to_big_endian(record + 1, 2);
    swap_halves(record + 3, 4);
    doubles_to_big_endian(display, N + 1);
    swap_singles(display + N + 1, 2 * N);
}

// Runs after curve_records_to_big_endian, hence the big-endian reads of N and m. Only the reals
// change their format here; the integer halves are the same for both.
int curve_records_to_ibm(double *record, double *display)
{
    const auto *head = reinterpret_cast<const uint8_t *>(record + 3);
    const int N = int(read_be16u(head));
    doubles_to_ibm(record + 1, 2);
    double *seg = record + CURVE_HEAD_WORDS;
    for (int j = 0; j < N; ++j) {
        const int m = int(read_be16u(reinterpret_cast<const uint8_t *>(seg) + 2));
        doubles_to_ibm(seg + 1, 3 * m);
        singles_to_ibm(seg + 1 + 3 * m, 6);
        seg += segment_words(m);
    }
    doubles_to_ibm(display, N + 1);
    singles_to_ibm(display + N + 1, 2 * N);
    return 0;
}

namespace {

// Storage for a curve's geometry records: fresh (the caller frees it) or
// lent from the writer's DATA or INDEX slot (the caller appends it and
// never frees it).
uint8_t *curve_record_storage(bool lent, int slot, long bytes)
{
    return lent ? lend_record(slot, bytes) : new_record(bytes);
}

int curve_data_record(bool lent, int D, const double *record, int E, const double *display, uint8_t **out,
                      int *size, int pass)
{
    *out = nullptr;
    *size = 0;
    Catia_writer &w = catia_writer;
    const int view_words = pending_curve_view_words();
    // E is 2N + 1, so without view entries this is the D + 2N + 6 that prepare_curve_element
    // checked. The view entries are new here, hence the second limit test. With D = 20 and E = 3
    // the 28 words are 2 of record head and subrecords of 4, 18 and 4.
    const long words = long(D) + E + 5 + view_words;
    if (words > RECORD_WORDS_LIMIT) return refuse_element("curve", "record too long", words);
    uint8_t *r = curve_record_storage(lent, 0, words * 8);
    if (!r) return ENCODER_NO_DATA_MEMORY;
    const bool solid = pass >= 2;
    // The record and display are copied below as bytes, so they must already be in file order. The
    // sequence number is taken after the refusal and the allocation, so neither failure uses one
    // up.
    put_data_head(r, w.index_words, int(words), solid ? 0 : 128, solid ? 2 : 1, view_words > 0 ? 4 : 3,
                  take_sequence_number());
    int at = DA_FIRST_HEAD;
    put_subrecord_head(r, at, 1, 3, 4);
    memcpy(r + at + HEAD_SIZE, record, 24);
    at += 32;
    // The element's words are split over two subrecords, the first three words and then the rest
    // from word 3. Each length counts one word for the subrecord's own head, giving D - 3 + 1.
    put_subrecord_head(r, at, 2, 2, D - 2);
    memcpy(r + at + HEAD_SIZE, record + 3, size_t(D - 3) * 8);
    at += 8 * (D - 2);
    put_subrecord_head(r, at, 3, 45, E + 1);
    memcpy(r + at + HEAD_SIZE, display, size_t(E) * 8);
    at += 8 * (E + 1);
    if (view_words > 0) append_curve_view_entries(r, at, 4);
    *out = r;
    *size = int(words * 8);
    return 0;
}

int curve_geometry_index_record(bool lent, uint8_t **record, int data_size, int header_position, int pass)
{
    *record = nullptr;
    // Forty bytes of fields and four links of 4 bytes.
    uint8_t *r = curve_record_storage(lent, 1, 56);
    if (!r) return ENCODER_NO_INDEX_MEMORY;
    const bool solid = pass >= 2;
    put_index_fields(r, 56, 247, 0, 0, 103, solid ? GEOMETRY_SOLID_COLOUR : 0, 2, 0, data_size, 4);
    const int own = catia_writer.index_words;
    // The first two links lead to the header record, the last two to this record's own position,
    // taken from the writer's current INDEX length.
    put_be32(r, IX_FIRST_LINK, link_word(LINK_PAIR, uint32_t(header_position)));
    put_be32(r, IX_FIRST_LINK + 4, link_word(LINK_PAIR, uint32_t(header_position)));
    put_be32(r, IX_FIRST_LINK + 8, link_word(LINK_SELF, uint32_t(own)));
    put_be32(r, IX_FIRST_LINK + 12, link_word(LINK_SELF, uint32_t(own)));
    // The list matches the pass, as the flags of the DATA record do. If the entry fails, a fresh
    // record is freed here, while a lent one still belongs to the writer's slot.
    const int status = add_record_pointer(solid ? 4 : 1, own);
    if (status != 0) {
        if (!lent) free(r);
        return status;
    }
    *record = r;
    return 0;
}

}  // namespace

int make_curve_data_record(int D, const double *record, int E, const double *display, uint8_t **out, int *size,
                           int pass)
{
    return curve_data_record(false, D, record, E, display, out, size, pass);
}

int make_curve_geometry_index_record(uint8_t **record, int data_size, int header_position, int pass)
{
    return curve_geometry_index_record(false, record, data_size, header_position, pass);
}

int lend_curve_data_record(int D, const double *record, int E, const double *display, uint8_t **out, int *size,
                           int pass)
{
    return curve_data_record(true, D, record, E, display, out, size, pass);
}

int lend_curve_geometry_index_record(uint8_t **record, int data_size, int header_position, int pass)
{
    return curve_geometry_index_record(true, record, data_size, header_position, pass);
}
