// Curve elements: GCO pcurves converted into native power-basis segment
// records (with the trim and the pending view intervals mapped onto the
// segments), and the polynomial and NURBS curve element writers.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "catia4/read/cat_model.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/elements/freeform_writers.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "catia4/write/records/model_records.h"
#include "catia4/write/write_options.h"
#include "gco/freeform.h"
#include "gco/library.h"
#include "geometry/catia_geometry.h"
#include "geometry/curve_query.h"
#include "geometry/work_array.h"
#include "runtime/progress.h"

namespace {

// A view interval whose ends both lie this close to 0 is an empty range
// and stays as it was made.
constexpr double VIEW_INTERVAL_ZERO = 1e-5;
// A trim this far outside the knot range is reported before it is clamped;
// anything closer is rounding.
constexpr double TRIM_SLACK = 5e-7;
// Weights closer than this to the first one make a rational curve a
// polynomial one.
constexpr double WEIGHT_SPREAD = 1e-6;

int segment_words(int order) { return 3 * order + 4; }

// The curves the writers refuse come back as this: four zero words.
double *empty_curve_record(void)
{
    return static_cast<double *>(gco_calloc(CURVE_HEAD_WORDS, sizeof(double)));
}

// The smallest k in first..m with breaks[k] > t, or 0 when there is none.
int segment_after(const double *breaks, int first, int m, double t)
{
    for (int k = first; k <= m; ++k)
        if (breaks[k] > t) return k;
    return 0;
}

double local_parameter(const double *breaks, int k, double t)
{
    return (t - breaks[k - 1]) / (breaks[k] - breaks[k - 1]);
}

// The trim as segment range and local parameters; the whole curve when it
// is not trimmed.
void map_trim(const Gco_pcurve *c, const double *breaks, int m, int *first, int *last, double *start, double *end)
{
    *first = 1;
    *last = m;
    *start = 0.0;
    *end = 1.0;
    if (c->trim <= 0) return;
    if (int k = segment_after(breaks, 1, m, c->extents[0])) {
        *first = k;
        *start = local_parameter(breaks, k, c->extents[0]);
    }
    if (int k = segment_after(breaks, *first, m, c->extents[1])) {
        *last = k;
        *end = local_parameter(breaks, k, c->extents[1]);
    }
}

// The pending view intervals of the curve, from curve parameters to
// segments and local parameters. An interval starting at or after the last
// breakpoint is made the empty range at the end of the last segment.
void map_view_intervals(const double *breaks, int m)
{
    Catia_writer &w = catia_writer;
    if (!w.pending_curve_views) return;
    for (int e = 0; e + CURVE_VIEW_ENTRY <= w.pending_curve_views_length; e += CURVE_VIEW_ENTRY) {
        uint8_t *entry = w.pending_curve_views + e;
        double ends[2];
        memcpy(ends, entry + 16, sizeof ends);
        if (std::fabs(ends[0]) <= VIEW_INTERVAL_ZERO && std::fabs(ends[1]) <= VIEW_INTERVAL_ZERO) continue;
        int first = segment_after(breaks, 1, m, ends[0]), last = m;
        if (first == 0) {
            first = m;
            ends[0] = ends[1] = 1.0;
        } else {
            ends[0] = std::max(0.0, local_parameter(breaks, first, ends[0]));
            last = segment_after(breaks, first, m, ends[1]);
            if (last == 0) last = m;
            ends[1] = local_parameter(breaks, last, ends[1]);
        }
        cat_record::put_be16(entry, 8, first);
        cat_record::put_be16(entry, 10, last);
        memcpy(entry + 16, ends, sizeof ends);
    }
}

// The control points as xyz triples and the weights, for the kernel: on
// the stack for curves of up to 64 points, so that ordinary curves take no
// allocation here. ok is false when a larger curve's arrays could not be had.
struct Packed_points {
    Work_array<3 * 64> xyz;
    Work_array<64> weights;
    bool ok;
    explicit Packed_points(const Gco_pcurve *c)
        : xyz(size_t(c->npoints) * 3), weights(size_t(c->npoints)), ok(xyz.data && weights.data)
    {
        for (int k = 0; ok && k < c->npoints; ++k) {
            memcpy(xyz.data + size_t(k) * 3, c->points + 4 * k, 3 * sizeof(double));
            weights.data[k] = c->points[4 * k + 3];
        }
    }
};

// A pcurve whose arrays agree with its counts: a degree of at least 1, at
// least degree + 1 control points and, when knots are read, the knots.
bool curve_counts_agree(const Gco_pcurve *c, bool knots_read)
{
    return c && c->degree >= 1 && c->npoints >= c->degree + 1 && c->points && (!knots_read || c->knots);
}

double coordinate_resolution(void) { return 1e-7 * catia_writer.model_size; }

// A trim outside the knot range is clamped to it, written back into the
// curve; an inverted trim refuses the curve.
bool clamp_trim(Gco_pcurve *c, const double *breaks, int m)
{
    if (c->extents[0] > c->extents[1]) {
        print_progress_error("Error in curve data\n");
        print_progress_error("   trim curve start parameter > end parameter\n");
        return false;
    }
    if (c->extents[0] < breaks[0]) {
        if (c->extents[0] < breaks[0] - TRIM_SLACK) {
            print_progress_warn("Warning - trim curve start parameter %.18f < curve start %.18f\n", c->extents[0],
                                breaks[0]);
            print_progress_warn("Value reset to %f\n", breaks[0]);
        }
        c->extents[0] = breaks[0];
    }
    if (c->extents[1] > breaks[m]) {
        if (c->extents[1] > breaks[m] + TRIM_SLACK) {
            print_progress_warn("Warning - trim curve end parameter %.18f > curve end %.18f \n", c->extents[1],
                                breaks[m]);
            print_progress_warn("Value reset to %f\n", breaks[m]);
        }
        c->extents[1] = breaks[m];
    }
    return true;
}

// The segment record from the kernel's segments: degenerate ones removed,
// the origin added, the trim and the view intervals mapped. Takes the
// arrays (frees them) unless they are lent by the kernel.
double *segments_to_record(Gco_pcurve *c, double *coefs, double *breaks, int m, int degree, bool clamp, bool lent)
{
    remove_degenerate_segments(coefs, breaks, &m, degree, 3, coordinate_resolution());
    double *record = nullptr;
    if (m >= 1 && m <= RECORD_COUNT_LIMIT && (!clamp || c->trim <= 0 || clamp_trim(c, breaks, m))) {
        const int order = degree + 1;
        for (int s = 0; s < m; ++s)
            for (int a = 0; a < 3; ++a) coefs[size_t(s) * order * 3 + size_t(a)] += c->origin[a];
        int first = 1, last = m;
        double start = 0.0, end = 1.0;
        map_trim(c, breaks, m, &first, &last, &start, &end);
        map_view_intervals(breaks, m);
        record = static_cast<double *>(gco_malloc(sizeof(double) * size_t(CURVE_HEAD_WORDS + m * segment_words(order))));
        if (record) fill_curve_segment_record(first, last, start, end, m, degree, coefs, record);
    } else {
        record = empty_curve_record();
    }
    if (!lent) {
        free(coefs);
        free(breaks);
    }
    return record;
}

}  // namespace

int curve_record_words(const double *record)
{
    const int n = native_half(record + 3, 0);
    if (curve_record_is_empty(record) || n < 1) return CURVE_HEAD_WORDS;
    return CURVE_HEAD_WORDS + n * native_half(record + CURVE_HEAD_WORDS, 0);
}

bool curve_record_is_empty(const double *record) { return native_half(record, 0) == 0 && native_half(record, 1) == 0; }

// ---- converters -----------------------------------------------------------------------------------

double *bezier_to_catia_curve_data(Gco_pcurve *c)
{
    if (!curve_counts_agree(c, false) || c->npoints != c->degree + 1) return empty_curve_record();
    const int n = c->degree, order = n + 1;
    std::vector<double> work(size_t(order) * 6);
    double *control = work.data(), *coefs = work.data() + size_t(order) * 3;
    for (int k = 0; k < order; ++k) memcpy(control + 3 * k, c->points + 4 * k, 3 * sizeof(double));
    bezier_to_power_basis(control, n, 3, coefs);
    // A curve whose chord and start tangent both vanish draws nothing.
    double chord[3] = {0, 0, 0};
    for (int k = 1; k <= n; ++k)
        for (int a = 0; a < 3; ++a) chord[a] += coefs[3 * k + a];
    const double *tangent = coefs + 3;
    const double r2 = coordinate_resolution() * coordinate_resolution();
    const double c2 = chord[0] * chord[0] + chord[1] * chord[1] + chord[2] * chord[2];
    const double t2 = tangent[0] * tangent[0] + tangent[1] * tangent[1] + tangent[2] * tangent[2];
    if (c2 < r2 && t2 < r2) return empty_curve_record();
    for (int a = 0; a < 3; ++a) coefs[a] += c->origin[a];
    const bool trimmed = c->trim > 0;
    auto *record = static_cast<double *>(gco_malloc(sizeof(double) * size_t(CURVE_HEAD_WORDS + segment_words(order))));
    if (record)
        fill_curve_segment_record(1, 1, trimmed ? c->extents[0] : 0.0, trimmed ? c->extents[1] : 1.0, 1, n, coefs,
                                  record);
    return record;
}

double *bspline_to_catia_curve_data(Gco_pcurve *c)
{
    if (!curve_counts_agree(c, false)) return empty_curve_record();
    const int p = c->degree, n = c->npoints;
    std::vector<double> knots(size_t(n + p - 1));
    if (make_uniform_knots(p, n + p - 1, knots.data()) != 0) return empty_curve_record();
    const Packed_points packed(c);
    if (!packed.ok) return empty_curve_record();
    double *coefs = nullptr, *breaks = nullptr;
    int m = 0, degree = 0;
    if (bspline_to_power_segments_lent(packed.xyz.data, n, p, knots.data(), c->rational == 1, packed.weights.data,
                                       3, &coefs, &breaks, &m, &degree) != 0)
        return empty_curve_record();
    return segments_to_record(c, coefs, breaks, m, degree, false, true);
}

double *pcurve_to_catia_curve_data(Gco_pcurve *c)
{
    if (!curve_counts_agree(c, true)) return empty_curve_record();
    const int p = c->degree, n = c->npoints;
    const Packed_points packed(c);
    if (!packed.ok) return empty_curve_record();
    const double *weights = packed.weights.data;
    bool rational = false;
    if (c->rational == 1)
        for (int k = 0; k < n; ++k)
            if (std::fabs(weights[k] - weights[0]) > WEIGHT_SPREAD) rational = true;
    double *coefs = nullptr, *breaks = nullptr;
    int m = 0, degree = 0;
    const bool lent = !(catia_write_options.surfopt && rational);
    if (!lent) {
        if (bspline_to_power_segments_tol(packed.xyz.data, n, p, c->knots, 1, weights, 3,
                                          catia_write_options.surfopt_tol, &coefs, &breaks, &m, &degree) != 0) {
            print_progress_error("Error in rational curve optimisation\n");
            return empty_curve_record();
        }
    } else if (bspline_to_power_segments_lent(packed.xyz.data, n, p, c->knots, rational, weights, 3, &coefs, &breaks,
                                              &m, &degree) != 0) {
        return empty_curve_record();
    }
    return segments_to_record(c, coefs, breaks, m, degree, true, lent);
}

// ---- writers --------------------------------------------------------------------------------------

int append_element_records(const uint8_t *data, int data_size, const uint8_t *index, int index_size)
{
    int s = write_data_record(data_stream(), data, data_size);
    if (s == 0) s = write_index_record(index_stream(), index, index_size);
    return s;
}

int write_curve_identifier_pair(int width, const char *identifier, int pass, Curve_header_builder header, int *own,
                                int *slot)
{
    // Both records are lent from the writer's slots (the header builder is
    // one of the lend_ builders) and appended at once.
    uint8_t *data = nullptr, *index = nullptr;
    int size = 0;
    int s = lend_ident_record(width, identifier, &data, &size, pass);
    if (s == 0) {
        // Inside a solide the shown copy is the solid's, not the curve's.
        const int saved_show = catia_writer.show;
        if (pass == 0 && catia_writer.solide > 0) catia_writer.show = 0;
        s = header(&index, size, own, slot, pass);
        catia_writer.show = saved_show;
    }
    if (s == 0) s = append_element_records(data, size, index, 48);
    return s;
}

namespace {

// One pass of a polynomial curve: identifier pair, then geometry pair.
int write_curve_pass(int width, const char *identifier, int D, const double *record, int E, const double *display,
                     int pass, int *slot)
{
    int own = 0;
    int s = write_curve_identifier_pair(width, identifier, pass, lend_curve_header_record, &own, slot);
    uint8_t *data = nullptr, *index = nullptr;
    int size = 0;
    // Both records are lent from the writer's slots and appended at once.
    if (s == 0) s = lend_curve_data_record(D, record, E, display, &data, &size, pass);
    if (s == 0) s = lend_curve_geometry_index_record(&index, size, own, pass);
    if (s == 0) s = append_element_records(data, size, index, 56);
    return s;
}

}  // namespace

void write_poly_curve_element(double *record, int slots[2], int *result)
{
    int D = curve_record_words(record), width = 0, E = 0;
    char *identifier = nullptr;
    // The display data on the stack for curves of up to 64 segments.
    const int display_words = curve_display_words(record);
    Work_array<2 * 64 + 1> display_storage(size_t(display_words > 0 ? display_words : 1));
    double *display = display_storage.data;
    int s = prepare_curve_element(record, &D, &width, &identifier);
    if (s == 0 && !display) {
        print_progress_error("Error: Failed to malloc memory for curve display data of %d segments\n",
                             (display_words - 1) / 2);
        s = ENCODER_NO_DATA_MEMORY;
    }
    if (s == 0) {
        memset(display, 0, sizeof(double) * size_t(display_words));
        s = fill_curve_display_data(record, display);
        if (s == 0) E = display_words;
    }
    if (s == 0) {
        curve_records_to_big_endian(record, display);
        if (catia_writer.mvs) {
            curve_records_to_ibm(record, display);
            convert_ebcdic_ascii(identifier, width, 1);
        }
    }
    const int mode = catia_writer.solide;
    if (s == 0 && mode != 3) s = write_curve_pass(width, identifier, D, record, E, display, 0, &slots[0]);
    if (s == 0 && mode > 1) s = write_curve_pass(width, identifier, D, record, E, display, mode, &slots[1]);
    free(identifier);
    *result = s;
}

void write_nurbs_curve_element(int npol, const double *poles, int irat, const double *weights, int ndeg, int nbvns,
                               int, int, const int *mult, const double *vn, double start, double end, int slots[2],
                               int *result)
{
    uint8_t *data = nullptr, *index = nullptr;
    int size = 0, own = 0;
    int s = make_nurbs_curve_data_record(npol, poles, irat, weights, ndeg, nbvns, mult, vn, start, end, &size, &data);
    if (s == 0) s = make_nurbs_curve_index_record(&index, size, &own, &slots[0]);
    if (s == 0) s = append_element_records(data, size, index, 40);
    free(data);
    free(index);
    *result = s;
}
