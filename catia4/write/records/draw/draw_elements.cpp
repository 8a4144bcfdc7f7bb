// Draw lines, circles, conics and curves in the current background plane.
// Coordinates are already the plane's own, so the plane's axes are never
// applied; the records of conics and curves come from their encoders.
#include "catia4/write/records/draw/draw_elements.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "catia4/write/catia_writer.h"
#include "catia4/write/records/elements/draw_record_support.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "catia4/write/records/format/record_format.h"
#include "catia4/write/records/model_records.h"
#include "catia4/write/write_options.h"
#include "gco/vector.h"
#include "runtime/utils.h"
#include "platform/math_constants.h"

namespace {

// Turns two-dimensional draw geometry into pairs of DATA and INDEX records. A line is first
// reduced to a normal, a signed distance and two positions along it. The conic and curve writers
// build the DATA record first because the INDEX record needs its size, then append both in that
// order. A curve travels as one block, a 32-byte head followed by segments whose length depends on
// their order. It is filled in native byte order, boxed, and turned to file order last, since the
// walking code reads its lengths natively. The view number, unit factor and MVS switch come from
// the shared catia_writer.
constexpr int DRAW_LINE_TYPE = 81;
constexpr int DRAW_CIRCLE_TYPE = 82;
constexpr int DRAW_ELLIPSE_TYPE = 86;
constexpr int DRAW_PARABOLA_TYPE = 87;
constexpr int DRAW_HYPERBOLA_TYPE = 88;
constexpr int DRAW_CURVE_TYPE = 89;
constexpr int CURVE_HEAD_BYTES = 32;
// The order is the degree plus one, so 2 is a straight segment, whose two end points already give
// its full extent.
constexpr int CURVE_STRAIGHT_ORDER = 2;
// Eleven samples in steps of 0.1 cover the parameter range 0 to 1 with both ends included.
constexpr int CURVE_SAMPLES = 11;
constexpr int CURVE_BOXED = 111;

// A factor of zero or less counts as 1, so the divisions by this value below stay defined.
double unit(void) { return catia_writer.unit_factor > 0 ? catia_writer.unit_factor : 1.0; }

// Appends a built pair and frees both; the result of the whole element.
int append_pair(int status, uint8_t *data, int data_size, uint8_t *index, int index_size, int *result)
{
    // Each step runs only if the ones before it succeeded, while the frees run in either case. The
    // callers start both pointers at null, so a failed builder can also end here.
    if (status == 0) status = write_data_record(data_stream(), data, data_size);
    if (status == 0) status = write_index_record(index_stream(), index, index_size);
    free(data);
    free(index);
    *result = status == 0 ? 0 : DRAW_ELEMENT_FAILED;
    return *result;
}

// The signed position of point p along the line through foot f in
// direction u; an unbounded end lies at the model dimension.
double position_along(const double p[2], const double f[2], const double u[2], int bounded)
{
    const double e[2] = {p[0] - f[0], p[1] - f[1]};
    // An unbounded end gives up its own distance but keeps its side of the foot. With f at (0, 0),
    // u = (1, 0) and p = (-3, 0), a bounded end gives -3 and an unbounded one minus the model
    // size.
    double at = bounded ? std::hypot(e[0], e[1]) : catia_writer.model_size;
    if (at < 1e-8) at = 0.0;
    double d[3] = {e[0], e[1], 0.0};
    vec3_normalise(d);
    return d[0] * u[0] + d[1] * u[1] < 0 ? -at : at;
}

int16_t half_at(const uint8_t *at) { return native_half(at, 0); }

// The limit is the smallest normal single. Anything smaller becomes a plain zero, so no denormal
// reaches a record.
float single_of(double v) { return std::fabs(v) < 1.1754943508222875e-38 ? 0.0f : float(v); }

// The display count and box of one segment of order k at seg.
int box_segment(uint8_t *seg, int k)
{
    const double u = unit();
    const int n = k - 1;
    double xs[CURVE_SAMPLES * 2];
    // A segment is 8 bytes of head, k x coefficients, k y coefficients and four singles for the
    // box. For k = 4, x starts at byte 8, y at 40 and the box at 72, which makes 88 bytes in all.
    const uint8_t *ax = seg + 8, *ay = seg + 8 + 8 * k;
    // Coefficients are copied out bytewise because the block is only a byte pointer, with no
    // promise of alignment for doubles.
    auto coefficient = [](const uint8_t *at, int m) {
        double v;
        memcpy(&v, at + 8 * m, 8);
        return v;
    };
    int count = 0, samples = 0;
    if (k <= CURVE_STRAIGHT_ORDER) {
        // An order of 1 has no linear coefficient. Both ends then coincide and the length is 0.
        const double a1 = n >= 1 ? coefficient(ax, 1) : 0.0, b1 = n >= 1 ? coefficient(ay, 1) : 0.0;
        xs[0] = coefficient(ax, 0);
        xs[1] = coefficient(ay, 0);
        // At parameter 1 the polynomial is the sum of its coefficients, which gives the end point
        // without sampling.
        xs[2] = xs[0] + a1;
        xs[3] = xs[1] + b1;
        samples = 2;
        const double length = std::hypot(a1, b1);
        // One step is allowed for every 15 / u of length. With u = 1 and length 40 the value is 1
        // + 40 / 15 = 3.67 before it becomes an integer. A result of 1 is raised to 2 further
        // down.
        count = length < 1.0 ? 2 : clamped_int(1 + length / (15 / u), 1, INT_MAX);
    } else {
        double t = 0.0;
        for (int i = 0; i < CURVE_SAMPLES; ++i, t += 0.1) {
            double x = 0.0, y = 0.0, power = 1.0;
            // The running power starts at 1 for the constant term and is multiplied by t after
            // each term, so no call to pow is needed.
            for (int m = 0; m <= n; ++m, power *= t) {
                x += coefficient(ax, m) * power;
                y += coefficient(ay, m) * power;
            }
            xs[2 * i] = x;
            xs[2 * i + 1] = y;
        }
        samples = CURVE_SAMPLES;
        double length = 0.0;
        // The count comes from the sampled polyline. The length is received because the call
        // returns it, and is not used afterwards.
        count_draw_display_segments(xs, CURVE_SAMPLES, 0.1 / u, 15 / u, &length, &count);
    }
    // Starting from the first sample rather than from zero keeps the origin out of the box of a
    // segment that lies away from it.
    double lo[2] = {xs[0], xs[1]}, hi[2] = {xs[0], xs[1]};
    for (int i = 1; i < samples; ++i)
        for (int c = 0; c < 2; ++c) {
            lo[c] = std::fmin(lo[c], xs[2 * i + c]);
            hi[c] = std::fmax(hi[c], xs[2 * i + c]);
        }
    const float margin = single_of(0.02 / u);
    uint8_t *box = seg + 8 + 16 * k;
    // The stored order is x low, x high, y low, y high. The margin of 0.02 / u widens each side,
    // so a horizontal or vertical segment still gets a box with some width.
    const float values[4] = {single_of(lo[0]) - margin, single_of(hi[0]) + margin, single_of(lo[1]) - margin,
                             single_of(hi[1]) + margin};
    for (int c = 0; c < 4; ++c) set_native_single(box + 4 * c, values[c]);
    if (count < 2) count = 2;
    set_native_half(seg, 2, count);
    return count;
}

}  // namespace

int calc_draw_line_values(const double plane[9], const double a[2], int a_bounded, const double b[2],
                          int b_bounded, double values[5])
{
    // Only the first two plane values are used: they are the reference point from which the
    // distance is measured.
    const double o[2] = {plane[0], plane[1]};
    double d[3] = {b[0] - a[0], b[1] - a[1], 0.0};
    vec3_normalise(d);
    double n[2] = {-d[1], d[0]};
    // The normal is given one fixed sign so that A to B and B to A describe the same line. Its y
    // part is made positive, and a vertical line gets exactly (-1, 0).
    if (std::fabs(n[1]) < 1e-8) {
        n[0] = -1.0;
        n[1] = 0.0;
    } else if (n[1] < 0) {
        n[0] = -n[0];
        n[1] = -n[1];
    }
    double f[2], t = 0.0, dist = 0.0;
    project_point_to_line(a, b, o, 2, f, &t, &dist);
    if (dist < 1e-8) {
        dist = 0.0;
    } else {
        // The distance is positive when the foot lies on the side the normal points to. For the
        // line from (5, 0) to (5, 10) and reference (0, 0), the foot is (5, 0) and the normal (-1,
        // 0), so the distance becomes -5.
        double w[3] = {f[0] - o[0], f[1] - o[1], 0.0};
        vec3_normalise(w);
        if (n[0] * w[0] + n[1] * w[1] < 0) dist = -dist;
    }
    // The direction is derived from the final normal, not from B - A, so the positions agree with
    // the normal that is stored. The vertical line above has u = (0, 1) and positions 0 and 10.
    const double u[2] = {n[1], -n[0]};
    double pa = position_along(a, f, u, a_bounded), pb = position_along(b, f, u, b_bounded);
    // A to B may run against u, and the smaller position must come first. From (10, 2) to (0, 2)
    // with reference (0, 0) the positions are 10 and 0, stored as 0 and 10.
    if (pa > pb) swap_doubles(&pa, &pb);
    values[0] = n[0];
    values[1] = n[1];
    values[2] = dist;
    values[3] = pa;
    values[4] = pb;
    return 0;
}

int make_draw_line_data_record(const double values[5], uint8_t **record, int *size)
{
    return make_draw_values_record("draw line", values, 5, record, size);
}

int make_draw_circle_data_record(const double centre[2], double radius, double start, double end, uint8_t **record,
                                 int *size)
{
    const double values[5] = {centre[0], centre[1], radius, start, end};
    return make_draw_values_record("draw circle", values, 5, record, size);
}

int make_draw_line_index_record(uint8_t **record, int data_size, int plane, int *data_position)
{
    // A line passes its own thickness and line type options, whereas the other elements here go
    // through make_draw_element_index_record. Multiplying the line type by 16 leaves the low four
    // bits zero.
    return make_draw_index_record(DRAW_LINE_TYPE, 0, plane, 1, catia_write_options.draw_thickness,
                                  16 * catia_write_options.draw_line_type, 40, data_size, 0, 1, record,
                                  data_position);
}

int make_draw_circle_index_record(uint8_t **record, int data_size, int plane, int *data_position)
{
    return make_draw_element_index_record(DRAW_CIRCLE_TYPE, data_size, plane, record, data_position);
}

int write_draw_ellipse_element(const double centre[2], double a, double b, double axis, double start, double end,
                               int *data_position, int *result)
{
    uint8_t *data = nullptr, *index = nullptr;
    int size = 0;
    *data_position = 0;
    // All three angles are converted here, unlike those of make_draw_circle_data_record, which
    // must arrive in radians.
    int status = make_draw_ellipse_data_record(centre, a, b, axis * RADIANS_PER_DEGREE, start * RADIANS_PER_DEGREE,
                                               end * RADIANS_PER_DEGREE, &data, &size);
    if (status == 0)
        status = make_draw_element_index_record(DRAW_ELLIPSE_TYPE, size, catia_writer.current_view_number, &index,
                                                data_position);
    return append_pair(status, data, size, index, 40, result);
}

int write_draw_parabola_element(const double vertex[2], double focal, double axis, double start, double end,
                                int *data_position, int *result)
{
    uint8_t *data = nullptr, *index = nullptr;
    int size = 0;
    *data_position = 0;
    // Only the axis is an angle here. The start and end are passed on unconverted.
    int status = make_draw_parabola_data_record(vertex, focal, axis * RADIANS_PER_DEGREE, start, end, &data, &size);
    if (status == 0)
        status = make_draw_element_index_record(DRAW_PARABOLA_TYPE, size, catia_writer.current_view_number, &index,
                                                data_position);
    return append_pair(status, data, size, index, 40, result);
}

int write_draw_hyperbola_element(const double centre[2], double a, double *asymptote, double axis, double start,
                                 double end, int *data_position, int *result)
{
    // With a = 10 and an asymptote at 45 degrees, b is 10. The caller's variable is overwritten
    // before any record is built, so it holds b even after a failure and must be set again before
    // another call.
    const double b = std::tan(*asymptote * RADIANS_PER_DEGREE) * a;
    *asymptote = b;
    uint8_t *data = nullptr, *index = nullptr;
    int size = 0;
    *data_position = 0;
    int status = make_draw_hyperbola_data_record(centre, a, b, axis * RADIANS_PER_DEGREE, start, end, &data, &size);
    if (status == 0)
        status = make_draw_element_index_record(DRAW_HYPERBOLA_TYPE, size, catia_writer.current_view_number, &index,
                                                data_position);
    return append_pair(status, data, size, index, 40, result);
}

long draw_curve_block_size(int segments, int degree)
{
    // Each segment takes 8 bytes of head, 16 (degree + 1) of coefficients and 16 of box. Two
    // segments of degree 3 need 32 + 2 * 88 = 208 bytes.
    return CURVE_HEAD_BYTES + long(segments) * (16L * degree + 40);
}

void fill_draw_curve_record(int first, int last, double start, double end, int segments, int degree,
                            const double *coefficients, uint8_t *block)
{
    memset(block, 0, CURVE_HEAD_BYTES);
    set_native_half(block, 0, first);
    set_native_half(block, 1, last);
    memcpy(block + 8, &start, 8);
    memcpy(block + 16, &end, 8);
    set_native_half(block + 24, 0, segments);
    const int k = degree + 1;
    uint8_t *seg = block + CURVE_HEAD_BYTES;
    for (int j = 0; j < segments; ++j) {
        memset(seg, 0, 8);
        // The length is in units of 8 bytes: one for the head, 2 (degree + 1) for the coefficients
        // and two for the box, so 11 for degree 3. The walkers test the same number as 2k + 3.
        set_native_half(seg, 0, 2 * degree + 5);
        set_native_half(seg, 1, k);
        for (int m = 0; m < k; ++m) {
            // The input interleaves x, y and z, while the block keeps all x before all y. For k =
            // 4, j = 1 and m = 2 the point starts at coefficient 18.
            const double *point = coefficients + 3 * (size_t(k) * j + m);
            memcpy(seg + 8 + 8 * m, &point[0], 8);
            memcpy(seg + 8 + 8 * (k + m), &point[1], 8);
        }
        // The box stays zero until compute_draw_curve_boxes fills it.
        memset(seg + 8 + 16 * k, 0, 16);
        seg += 8 * (2 * degree + 5);
    }
}

int compute_draw_curve_boxes(uint8_t *block)
{
    set_native_half(block + 24, 1, CURVE_BOXED);
    const int segments = half_at(block + 24);
    int total = 0;
    uint8_t *seg = block + CURVE_HEAD_BYTES;
    for (int j = 0; j < segments; ++j) {
        const int k = native_half(seg, 1), units = native_half(seg, 0);
        // A segment's length follows from its order; a block that says
        // otherwise is not walked further.
        if (k < 1 || units != 2 * k + 3) break;
        total += box_segment(seg, k);
        seg += 8 * units;
    }
    // The sum of the display counts is left in the shared writer state and replaced by the next
    // curve.
    catia_writer.last_curve_display_total = total;
    return 0;
}

long draw_curve_segment_words(const uint8_t *block, long size)
{
    // A negative size means no byte limit, and the block is then trusted to hold the segments its
    // head claims.
    if (size >= 0 && size < CURVE_HEAD_BYTES) return 0;
    const int segments = half_at(block + 24);
    long words = 0;
    const uint8_t *seg = block + CURVE_HEAD_BYTES;
    for (int j = 0; j < segments; ++j) {
        // The 8-byte head of a segment must lie within size before its order and length can be
        // read.
        if (size >= 0 && CURVE_HEAD_BYTES + 8 * words + 8 > size) break;
        const int k = native_half(seg, 1), units = native_half(seg, 0);
        if (k < 1 || units != 2 * k + 3) break;
        // A segment that is cut off is not counted. With two segments of degree 3 and a size of
        // 170, the second would end at 208, so the result is 11.
        if (size >= 0 && CURVE_HEAD_BYTES + 8 * (words + units) > size) break;
        words += units;
        seg += 8 * units;
    }
    return words;
}

void draw_curve_to_file_order(uint8_t *block, long words)
{
    // Halves, reals and singles big-endian in place, IBM forms on MVS; each
    // segment's order is read before it is turned.
    const int mvs = catia_writer.mvs;
    swap_halves(block, 4);
    swap_halves(block + 24, 4);
    doubles_to_big_endian(block + 8, 2);
    if (mvs) doubles_to_ibm(block + 8, 2);
    uint8_t *seg = block + CURVE_HEAD_BYTES;
    // The words must have been counted by draw_curve_segment_words while the block was still
    // native, because this loop does not check the segment lengths again.
    for (uint8_t *end = seg + 8L * words; seg < end;) {
        const int k = native_half(seg, 1), units = native_half(seg, 0);
        swap_halves(seg, 4);
        doubles_to_big_endian(seg + 8, 2 * k);
        swap_singles(seg + 8 + 16 * k, 4);
        if (mvs) {
            doubles_to_ibm(seg + 8, 2 * k);
            singles_to_ibm(seg + 8 + 16 * k, 4);
        }
        seg += 8 * units;
    }
}

int write_draw_curve_element(uint8_t *block, int *data_position, int *result)
{
    *data_position = 0;
    // Counting and boxing both read native halves, so they must come before the conversion.
    // Afterwards the caller's block is in file form and cannot be passed here again.
    const int words = int(draw_curve_segment_words(block, -1));
    compute_draw_curve_boxes(block);
    draw_curve_to_file_order(block, words);
    uint8_t *data = nullptr, *index = nullptr;
    int size = 0;
    int status = make_draw_curve_data_record(words, reinterpret_cast<const double *>(block), &data, &size);
    if (status == 0)
        status = make_draw_element_index_record(DRAW_CURVE_TYPE, size, catia_writer.current_view_number, &index,
                                                data_position);
    return append_pair(status, data, size, index, 40, result);
}
