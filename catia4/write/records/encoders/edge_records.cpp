// The edge element of a face edge: the check of the edge's 3D curve (which
// also sets the display total its segments take), the (u, v) segment
// record of the edge's trimming curve, the record pairs of the element, a
// debug listing of the record, and the lenient word read that the INDEX
// builders use on the streams.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_record_layout.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/records/elements/edge_geometry.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "catia4/write/records/format/record_format.h"
#include "catia4/write/records/model_records.h"
#include "catia4/write/write_options.h"
#include "gco/freeform.h"
#include "gco/gco.h"
#include "geometry/catia_geometry.h"
#include "geometry/convert.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "runtime/progress.h"

using namespace cat_record;

namespace {

// Turns one edge of a face into its DATA and INDEX records and holds two helpers that read such
// data back. The 3D curve is first run through the curve display computation, which only checks it
// and leaves a total behind. The trimming curve is then cut into power segments and laid out as a
// host-order record, which the element writer turns into file order in place and appends once or
// twice depending on the solid mode. The listing expects that file-order form, so it belongs after
// the writer.
constexpr int EDGE_HEAD_WORDS = 4;
constexpr int CONIC_EDGE_DEGREE = 11;

// Prints the reason and hands the code back, so a caller can fail in one return statement. Any
// code other than -1 and -2 is reported as a curve too short.
int edge_curve_failure(int code)
{
    print_progress_error("ERROR calculating edge curve ");
    print_progress_continue(code == -1   ? "- invalid geometric curve type\n"
                            : code == -2 ? "- unable to calculate geom cure srec3\n"
                                         : "- curve too short\n");
    return code;
}

// The empty record of a curve that could not be decomposed: every head
// field 0 and no segment.
double *empty_uv_record(void) { return static_cast<double *>(calloc(EDGE_HEAD_WORDS, sizeof(double))); }

}  // namespace

// Works on a pcurve of its own, converted or copied from the entity, so the reversal never reaches
// the caller's curve. The curve record and display array are built only to see whether they can
// be, and both are freed here.
int compute_edge_curve_display(const Gco_data *curve, int direction)
{
    Gco_pcurve *pcurve = nullptr;
    const int type = curve && curve->entity ? *static_cast<const int *>(curve->entity) : 0;
    if (type == GCO_CONIC) {
        auto *conic = static_cast<Gco_conic *>(curve->entity);
        // With surfopt on, the conic is fitted within the tolerance; otherwise it is converted
        // using the fixed value 11.
        const int status = catia_write_options.surfopt
                               ? conic_to_poly_pcurve_tol(conic, catia_write_options.surfopt_tol, &pcurve)
                               : conic_to_poly_pcurve_order(conic, CONIC_EDGE_DEGREE, &pcurve);
        if (status != 0) pcurve = nullptr;
    } else if (type == GCO_STRING) {
        string_to_pcurve(static_cast<const Gco_string *>(curve->entity), &pcurve);
    } else if (type == GCO_PCURVE) {
        auto *source = static_cast<Gco_pcurve *>(curve->entity);
        pcurve = copy_pcurve(&source);
    } else {
        // A null curve or null entity has type 0 and ends here too, as -1.
        return edge_curve_failure(-1);
    }
    if (!pcurve) return edge_curve_failure(-2);
    if (direction < 0) reverse_pcurve(&pcurve);
    double *record = pcurve ? pcurve_to_catia_curve_data(pcurve) : nullptr;
    free_pcurve(&pcurve);
    if (!record) return edge_curve_failure(-2);
    int status = 0;
    // The first 16-bit field must be positive before the display data is computed; otherwise the
    // curve counts as too short.
    if (native_half(record, 0) > 0) {
        double *display = nullptr;
        int count = 0;
        if (compute_curve_display_data(record, &display, &count) != 0) status = -2;
        free(display);
    } else {
        status = -3;
    }
    free(record);
    return status == 0 ? 0 : edge_curve_failure(status);
}

// On success the caller owns *record and frees it; on failure it stays null.
int make_edge_uv_record(Gco_pcurve *uv, int u_patches, int v_patches, int repair, double repair_tolerance,
                        double **record)
{
    *record = nullptr;
    const int n = uv ? uv->npoints : 0, p = uv ? uv->degree : 0;
    if (!uv || p < 1 || n < p + 1 || !uv->points) return refuse_element("edge", "uv curve counts", n);
    if (uv->type == 'n' && !uv->knots) return refuse_element("edge", "uv curve knots", 0);
    // The knot vector leaves out the two outermost knots of the textbook form, which has n + p +
    // 1. A cubic with 4 points has 6 knots here, not 8.
    const int knot_count = n + p - 1;
    // One work array for the points, weights and (generated) knots.
    auto *work = static_cast<double *>(malloc(sizeof(double) * size_t(3 * n + knot_count)));
    if (!work) return ENCODER_NO_DATA_MEMORY;
    // For n = 4 and p = 3 the block holds 18 doubles: points at 0 to 7, weights at 8 to 11, knots
    // at 12 to 17.
    double *points = work, *weights = work + 2 * n, *knots = work + 3 * n;
    for (int k = 0; k < n; ++k) {
        // Stored points are four values wide; u and v are the first two, the weight is the fourth,
        // and the third is skipped.
        points[2 * k] = uv->points[4 * k];
        points[2 * k + 1] = uv->points[4 * k + 1];
        weights[k] = uv->points[4 * k + 3];
    }
    if (uv->type == 'n')
        memcpy(knots, uv->knots, sizeof(double) * size_t(knot_count));
    else
        make_uniform_knots(p, knot_count, knots);
    // One test covers points, weights and knots because they lie back to back in the block.
    if (!all_finite(work, 3L * n + knot_count)) {
        free(work);
        return refuse_element("edge", "uv curve value not finite", 0);
    }
    double *coefficients = nullptr, *breaks = nullptr;
    int S = 0, degree = 0, status;
    const bool rational = uv->rational != 0;
    if (catia_write_options.surfopt && rational) {
        // The user's tolerance can only tighten the fit: 0.001 becomes 1e-6, while 1e-8 is kept.
        const double tol = std::fmin(catia_write_options.surfopt_tol, 1e-6);
        status = bspline_to_power_segments_tol(points, n, p, knots, 1, weights, 2, tol, &coefficients, &breaks, &S,
                                               &degree);
        if (status != 0) {
            free(work);
            print_progress_error("Error in rational edge curve optimisation\n");
            *record = empty_uv_record();
            return *record ? 0 : ENCODER_NO_DATA_MEMORY;
        }
    } else {
        status = uv_bspline_to_power_segments(points, n, p, knots, rational ? 1 : 0, weights, 2, &coefficients,
                                              &breaks, &S, &degree);
    }
    free(work);
    if (status != 0 || S < 1) {
        free(coefficients);
        free(breaks);
        return status != 0 ? ENCODER_NO_DATA_MEMORY : refuse_element("edge", "uv curve without segments", S);
    }
    // A (u, v) segment is short by its end points alone, and is joined
    // towards the neighbour in its own surface patch (the 3D rule would also
    // test its tangent and always join backwards). A curve left without
    // segments is written as one of zero length.
    if (repair) remove_degenerate_uv_segments(coefficients, breaks, &S, degree, repair_tolerance);
    // Each segment takes two head words and degree + 1 coefficients for both u and v. Two cubic
    // segments give 4 + 2 * 10 = 24 words.
    const long words = EDGE_HEAD_WORDS + long(S) * (2 * degree + 4);
    if (S > RECORD_COUNT_LIMIT || words > RECORD_WORDS_LIMIT) {
        free(coefficients);
        free(breaks);
        return refuse_element("edge", "segment count", S);
    }
    // Moving a polynomial changes only its constant term, so the origin is added to the first u, v
    // pair of each segment and the higher powers stay as they are.
    for (int s = 0; s < S; ++s) {
        coefficients[2 * (degree + 1) * s] += uv->origin[0];
        coefficients[2 * (degree + 1) * s + 1] += uv->origin[1];
    }
    int first = 1, last = S;
    double start = 0, end = 1;
    // Trimming becomes a 1-based first and last segment, each with a fraction inside it. With
    // breaks 0, 1, 3 and extents 1.5 to 3, the start is segment 2 at (1.5 - 1) / 2 = 0.25; no
    // break exceeds 3, so the end is segment 2 at 1.
    if (uv->trim >= 1) {
        const double ts = uv->extents[0], te = uv->extents[1];
        first = 0;
        for (int i = 1; i <= S && !first; ++i)
            if (breaks[i] > ts) first = i;
        if (first) {
            // A start before the first break gives a negative fraction, which is raised to 0.
            start = std::fmax(0.0, (ts - breaks[first - 1]) / (breaks[first] - breaks[first - 1]));
        } else {
            first = 1;
            start = 0;
        }
        last = 0;
        // Searching from first keeps last from falling before it. A value exactly on an inner
        // break counts as fraction 0 of the following segment.
        for (int i = first; i <= S && !last; ++i)
            if (breaks[i] > te) last = i;
        if (last) {
            end = (te - breaks[last - 1]) / (breaks[last] - breaks[last - 1]);
        } else {
            last = S;
            end = 1;
        }
    }
    auto *out = static_cast<double *>(calloc(size_t(words), sizeof(double)));
    // The segment record (fill_edge_uv_record) is the edge writer's
    // fill_edge_geometry; this routine is the edge geometry block's maker
    // (make_edge_geometry) for it.
    if (out) fill_edge_geometry(first, last, start, end, S, degree, coefficients, u_patches, v_patches, out);
    free(coefficients);
    free(breaks);
    if (!out) return ENCODER_NO_DATA_MEMORY;
    *record = out;
    return 0;
}

int write_edge_element(double *record, const int surface[2], const int curve[2], int slots[2])
{
    Catia_writer &w = catia_writer;
    int units = 0;
    // The length is taken while the record is still in host order; the next calls rewrite it in
    // place, so the same record must not be passed in twice.
    edge_geometry_length(record, &units);
    edge_geometry_to_big_endian(record);
    if (w.mvs) edge_geometry_to_ibm(record);
    const int mode = w.solide;
    int status = 0;
    // Modes 0 and 1 run pass 0 alone, mode 2 runs both passes, and mode 3 starts at pass 1 and
    // runs only that. The pass also picks the entry of surface, curve and slots.
    for (int pass = mode == 3 ? 1 : 0; status == 0 && pass < (mode >= 2 ? 2 : 1); ++pass) {
        uint8_t *data = nullptr, *index = nullptr;
        int size = 0;
        status = make_edge_data_record(units, record, &data, &size);
        // The plain copy of an edge in a solid is shown through the solid.
        const int saved_show = w.show;
        if (pass == 0 && mode > 0) w.show = 0;
        // Built before the DATA record is appended, because record positions come from the word
        // counters at build time.
        if (status == 0)
            status = make_edge_index_record(&index, size, curve[pass], surface[pass], &slots[pass], pass ? mode : 0);
        // Restored before the status is looked at, so a failed record cannot leave the writer's
        // show switch off.
        w.show = saved_show;
        if (status == 0) status = write_data_record(data_stream(), data, size);
        // The first two bytes of the INDEX record are its big-endian length in 8-byte words; bytes
        // 0 and 6 mean 48 bytes.
        if (status == 0) status = write_index_record(index_stream(), index, (index[0] << 8 | index[1]) * 8);
        free(data);
        free(index);
    }
    // Counts the edge once, even when both passes wrote a pair.
    if (status == 0) ++w.counters[MODEL_EDGES];
    return status;
}

void print_edge_uv_record(const double *record)
{
    const auto *b = reinterpret_cast<const uint8_t *>(record);
    print_progress_info("%d %d %d %d\n%f\n%f\n%d %d %d %d\n", be16(b), be16(b + 2), be16(b + 4), be16(b + 6),
                        swap_double_bytes(record[1]), swap_double_bytes(record[2]), be16(b + 24), be16(b + 26),
                        be16(b + 28), be16(b + 30));
    const int S = be16(b + 24);
    long at = EDGE_HEAD_WORDS;
    for (int s = 0; s < S; ++s) {
        const uint8_t *h = b + 8 * at;
        print_progress_info("%d %d %d %d\n", be16(h), be16(h + 2), be16(h + 4), be16(h + 6));
        print_progress_info("%d %d %d %d\n", be16(h + 8), be16(h + 10), be16(h + 12), be16(h + 14));
        const int order = be16(h + 2);
        for (int c = 0; c < 2; ++c) {
            // The record groups coefficients by coordinate: for order 4, u fills words at + 2 to
            // at + 5 and v fills at + 6 to at + 9.
            for (int k = 0; k < order; ++k) print_progress_info("%f   ", swap_double_bytes(record[at + 2 + c * order + k]));
            print_progress_info("\n");
        }
        // Steps by the segment's own length field, or by the computed length when that field is
        // not positive, so the loop always moves forward.
        at += be16(h) > 0 ? be16(h) : 2 + 2 * order;
    }
    print_progress_info("\n");
}

int read_file_word_lenient(FILE *file, const char *, long position, void *word)
{
    const long here = ftell(file);
    if (here < 0) return -2;
    int status = 0;
    // Words are 4 bytes and counted from 1, so position 3 seeks to byte 8.
    if (position < 1 || fseek(file, 4 * (position - 1), SEEK_SET) != 0) {
        status = -3;
    } else {
        const size_t got = fread(word, 1, 4, file);
        // Only an end of file with no byte read gives -1. One to three bytes without a read error
        // give 0 and leave the rest of word as it was.
        if (got < 4) status = feof(file) && got == 0 ? -1 : ferror(file) ? -3 : 0;
    }
    // Clears the end-of-file and error marks once the status is settled, so this probe does not
    // disturb the caller's later use of the stream.
    clearerr(file);
    fseek(file, here, SEEK_SET);
    return status;
}
