// 2D elements of a drawing on the current background plane: points, lines,
// circles, ellipses, parabolas, hyperbolas and draw curves, from GCO
// entities already in drawing coordinates, and the conversion of a pcurve
// into the power-basis block of a draw curve.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/drawing_elements.h"
#include "catia4/write/records/model_records.h"
#include "catia4/write/records/draw/draw_elements.h"
#include "catia4/write/records/elements/draw_point_records.h"
#include "geometry/catia_geometry.h"
#include "geometry/convert.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/curves.h"
#include "gco/freeform.h"
#include "gco/vector.h"
#include "catia4/write/write_options.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

namespace {

// Slightly below zero, so a component that rounding has left at, say, -1e-9 does not count as
// pointing the other way.
constexpr double REVERSED = -1e-5;
// Absolute difference from the first weight; a weight must lie further off than this before a
// curve is converted as rational.
constexpr double WEIGHT_SPREAD = 1e-6;

// Scales with the model: a model_size of 10000 gives a limit of 0.001. The conic, line and curve
// checks and the removal of degenerate segments share this one limit.
double minimum_length(void) { return 1e-7 * catia_writer.model_size; }

int current_plane(void) { return catia_writer.current_view_number; }

// Appends a built record pair and frees it; 0 or 1994.
int append_draw_pair(uint8_t *data, int data_size, uint8_t *index, int index_size)
{
    // The index record follows only when the data record went in. Both buffers are freed on either
    // outcome, so a caller must not touch them after this call, even when it fails.
    int s = write_data_record(data_stream(), data, data_size);
    if (s == 0) s = write_index_record(index_stream(), index, index_size);
    free(data);
    free(index);
    return s == 0 ? 0 : DRAW_RECORD_FAILED;
}

// The frame angles of a conic: b and c the angles of its X and Y axes
// against the drawing's x axis.
struct Frame_angles {
    // conic_rotation treats both as unsigned angles: b alone cannot tell 30 degrees from 330, and
    // c settles which it is.
    double b, c;
    bool reversed;
};

Frame_angles frame_angles(const Gco_conic *k)
{
    const double x[3] = {1, 0, 0};
    // The axes are the columns of orient, not its rows. The third column is the conic's normal,
    // and its z component tells whether the conic is seen from behind.
    const double X[3] = {k->orient[0][0], k->orient[1][0], k->orient[2][0]};
    const double Y[3] = {k->orient[0][1], k->orient[1][1], k->orient[2][1]};
    return Frame_angles{vec3_angle(x, X), vec3_angle(x, Y), k->orient[2][2] < REVERSED};
}

// The vertex is given in the conic's own frame, so orient turns it into drawing coordinates and z
// is dropped. With X = (0, 1, 0) and Y = (-1, 0, 0), a vertex of (2, 0, 0) gives the centre (0,
// 2).
void conic_centre(const Gco_conic *k, double centre[2])
{
    const double v[3] = {k->vertex.x, k->vertex.y, k->vertex.z};
    for (int i = 0; i < 2; ++i) centre[i] = k->orient[i][0] * v[0] + k->orient[i][1] * v[1] + k->orient[i][2] * v[2];
}

// The rotation of a conic's major axis on the drawing, in radians.
double conic_rotation(const Gco_conic *k, const Frame_angles &f)
{
    // Seen from behind, Y lies a quarter turn clockwise of X, so the test on c works the other way
    // round from the unreversed case, and theta is subtracted because it turns the opposite way.
    if (f.reversed) return (f.c < TWO_PI / 4 ? f.b : TWO_PI - f.b) - k->theta;
    // X at 30 degrees puts Y at 120, so b = 30 is used as it is. X at 330 also gives b = 30, but Y
    // is then at 60, below a quarter turn, and the result is 330 plus theta. The sum is not
    // brought back into one turn.
    if (f.c < TWO_PI / 4) return TWO_PI - (f.b - k->theta);
    return k->theta + f.b;
}

double asinh_of(double t) { return std::log(t + std::sqrt(t * t + 1.0)); }

// Sets *element only when it returns true; otherwise the caller still has to fill it. The length
// starts at zero, so a conic whose length is never filled in counts as too small.
bool conic_too_small(Gco_conic *conic, const char *kind, int *element)
{
    double length = 0.0;
    get_conic_length(conic, &length);
    if (length >= minimum_length()) return false;
    *element = TGID_TOO_SMALL;
    print_progress_warn("Warning - %s length too small - %f\n", kind, length);
    return true;
}

// ---- draw curves ----------------------------------------------------------------------------

bool fill_block(int first, int last, double start, double end, int segments, int degree, const double *coefs,
                Draw_curve_data *data)
{
    // The block's size depends on the segment count and degree, so both must be final here. On
    // success data owns the block until free_draw_curve_data; on failure data is left as it was.
    const long size = draw_curve_block_size(segments, degree);
    auto *block = static_cast<uint8_t *>(calloc(size_t(size), 1));
    if (!block) return false;
    fill_draw_curve_record(first, last, start, end, segments, degree, coefs, block);
    data->block = block;
    data->size = size;
    return true;
}

// The segment whose breakpoint interval holds t (1-based), 0 for none.
int segment_of(const double *breaks, int m, double t)
{
    // breaks holds m + 1 values. Both ends of an interval count as inside, so a t on a shared
    // breakpoint goes to the earlier segment: with breaks 0, 1, 2, t = 1 gives segment 1.
    for (int k = 0; k < m; ++k)
        if (t >= breaks[k] && t <= breaks[k + 1]) return k + 1;
    return 0;
}

// Maps t to 0..1 within segment k, counted from 1 as segment_of returns it. With breaks 0, 2, 6, t
// = 3 in segment 2 gives (3 - 2) / 4 = 0.25. A segment of no span gives 0 instead of a division by
// zero.
double local_of(const double *breaks, int k, double t)
{
    const double span = breaks[k] - breaks[k - 1];
    return span != 0.0 ? (t - breaks[k - 1]) / span : 0.0;
}

// The block from the kernel's segments (degenerate ones dropped, the origin
// added, the trim mapped); takes the arrays. 0, or 1 when nothing remains.
int segments_to_block(const Gco_pcurve *c, double *coefs, double *breaks, int m, int degree, bool start_in_first,
                      Draw_curve_data *data)
{
    // m can shrink here, even to 0, so the trim must be mapped after this step for its segment
    // numbers to match the arrays that are written.
    remove_degenerate_segments(coefs, breaks, &m, degree, 3, minimum_length());
    int result = 1;
    if (m >= 1) {
        const int order = degree + 1;
        // Only the constant term of each segment takes the origin, since moving a power-basis
        // curve leaves its higher coefficients unchanged. For degree 3 the second segment's
        // constant term starts at index 1 * 4 * 3 = 12.
        for (int s = 0; s < m; ++s)
            for (int a = 0; a < 3; ++a) coefs[size_t(s) * order * 3 + size_t(a)] += c->origin[a];
        int first = 1, last = m;
        double start = 0.0, end = 1.0;
        if (c->trim == 1) {
            // With breaks 0, 1, 3 and extents 0.5 and 2, the block runs from segment 1 at 0.5 to
            // segment 2 at 0.5. A start that no interval holds keeps the local value 0, and
            // start_in_first decides whether one past the last break may select the last segment.
            first = segment_of(breaks, m, c->extents[0]);
            if (first > 0) start = local_of(breaks, first, c->extents[0]);
            else if (start_in_first) first = 1;
            else if (c->extents[0] > breaks[m]) first = m;
            else first = 1;
            // An end that no interval holds falls back to the end of the last segment, with the
            // local value left at 1.
            last = segment_of(breaks, m, c->extents[1]);
            if (last > 0) end = local_of(breaks, last, c->extents[1]);
            else last = m;
        }
        if (fill_block(first, last, start, end, m, degree, coefs, data)) result = 0;
    }
    // Reached on every path, so a caller that has handed over the arrays must not free them again.
    free(coefs);
    free(breaks);
    return result;
}

// Control points are stored four doubles apiece, x, y, z and weight, while the conversions want
// coordinates and weights in separate arrays.
void packed_points(const Gco_pcurve *c, std::vector<double> &xyz, std::vector<double> &w)
{
    xyz.resize(size_t(c->npoints) * 3);
    w.resize(size_t(c->npoints));
    for (int k = 0; k < c->npoints; ++k) {
        memcpy(&xyz[size_t(k) * 3], c->points + 4 * k, 3 * sizeof(double));
        w[size_t(k)] = c->points[4 * k + 3];
    }
}

// Accepts a null curve and answers false. The converters call it before sizing any array, so
// counts below 1 never reach those sizes.
bool counts_agree(const Gco_pcurve *c) { return c && c->degree >= 1 && c->npoints >= 1 && c->points; }

}  // namespace

// ---- values of conics -----------------------------------------------------------------------

void draw_arc_values(const Gco_conic *k, Draw_conic_values *out)
{
    const Frame_angles f = frame_angles(k);
    // An arc is written with no rotation of its own, so the angle of its X axis has to go into the
    // start and end angles instead.
    double d = f.b;
    // (1, 0, 0) x X has the z component X.y.
    if (k->orient[1][0] < REVERSED && k->orient[2][2] > 0) d = -d;
    // An X axis pointing straight down has b = 90 and d = -90 degrees, so an arc from 0 to 90
    // becomes -90 to 0. The values are not brought back into 0..360.
    double s = k->start_angle + d, e = k->end_angle + d;
    // Seen from behind the sweep runs the other way. Mirroring both angles and swapping them keeps
    // start before end: with d = 0, 10 to 50 degrees becomes 310 to 350.
    if (f.reversed) {
        const double t = s;
        s = TWO_PI - e;
        e = TWO_PI - t;
    }
    conic_centre(k, out->centre);
    out->a = k->hmajor;
    out->b = 0.0;
    out->rotation = 0.0;
    out->start = s * DEGREES_PER_RADIAN;
    out->end = e * DEGREES_PER_RADIAN;
}

void draw_ellipse_values(const Gco_conic *k, Draw_conic_values *out)
{
    const Frame_angles f = frame_angles(k);
    double s = k->start_angle, e = k->end_angle;
    // Both values are read from the conic again, not from s and e, so the first assignment cannot
    // spoil the second.
    if (f.reversed) {
        s = TWO_PI - k->end_angle;
        e = TWO_PI - k->start_angle;
    }
    conic_centre(k, out->centre);
    out->rotation = conic_rotation(k, f) * DEGREES_PER_RADIAN;
    out->start = s * DEGREES_PER_RADIAN;
    out->end = e * DEGREES_PER_RADIAN;
    out->a = k->hmajor;
    out->b = k->hminor;
    if (k->hminor > k->hmajor) {
        out->a = k->hminor;
        out->b = k->hmajor;
        out->start += 90.0;
        out->end += 90.0;
    }
    if (catia_write_options.debug_level == 20) {
        print_progress_debug("Ellipse X axis angle %g\n", f.b);
        print_progress_debug("Ellipse Y axis angle %g\n", f.c);
        if (f.reversed) print_progress_debug("Reverse ellipse axis %g %g %g\n", f.b, f.c, k->theta);
    }
}

void draw_parabola_values(const Gco_conic *k, Draw_conic_values *out)
{
    const Frame_angles f = frame_angles(k);
    // The conic's start and end values are divided by this one to give the parabola's parameters.
    // With p = 2, the range 1 to 4 becomes -0.5 to -2, or 2 to 0.5 when reversed.
    const double p = k->hmajor;
    conic_centre(k, out->centre);
    out->a = p;
    out->b = 0.0;
    out->rotation = conic_rotation(k, f) * DEGREES_PER_RADIAN;
    // A parabola of no focal value has no parameters to divide out.
    if (p == 0.0) {
        out->start = out->end = 0.0;
    } else if (f.reversed) {
        out->start = k->end_angle / p;
        out->end = k->start_angle / p;
    } else {
        out->start = -k->start_angle / p;
        out->end = -k->end_angle / p;
    }
    if (catia_write_options.debug_level == 20) {
        print_progress_debug("Parabola X axis angle %g\n", f.b);
        print_progress_debug("%g %g %g\n", k->orient[0][0], k->orient[1][0], k->orient[2][0]);
        print_progress_debug("Parabola Y axis angle %g\n", f.c);
        print_progress_debug("%g %g %g\n", k->orient[0][1], k->orient[1][1], k->orient[2][1]);
        if (f.reversed) print_progress_debug("Reverse parabola axis %g %g %g\n", f.b, f.c, k->theta);
    }
}

// Here b is an angle in degrees, not a length: the slope angle of the asymptote, 45 when both
// semi-axes are equal. The start and end are parameters u with sinh u equal to the tangent of the
// conic's angle, and are not converted to degrees.
void draw_hyperbola_values(const Gco_conic *k, Draw_conic_values *out)
{
    const Frame_angles f = frame_angles(k);
    conic_centre(k, out->centre);
    out->a = k->hmajor;
    // A hyperbola of no semi-axis has upright asymptotes; no division by 0.
    out->b = k->hmajor != 0.0 ? std::atan(k->hminor / k->hmajor) * DEGREES_PER_RADIAN : 90.0;
    out->rotation = conic_rotation(k, f) * DEGREES_PER_RADIAN;
    if (f.reversed) {
        // Negating mirrors the range and swapping restores its order: angles 0.1 to 0.5 are taken
        // as -0.5 to -0.1.
        out->start = asinh_of(std::tan(-k->end_angle));
        out->end = asinh_of(std::tan(-k->start_angle));
    } else {
        out->start = asinh_of(std::tan(k->start_angle));
        out->end = asinh_of(std::tan(k->end_angle));
    }
}

// ---- element steps ----------------------------------------------------------------------------

void write_2d_point_element(int model, const double point[2], int *element, int *error)
{
    (void)model;
    uint8_t *data = nullptr, *index = nullptr;
    int size = 0, position = 0;
    *error = DRAW_RECORD_FAILED;
    // *error already holds the failure code, so each early return reports a failure. The data
    // record comes first because the index record needs its size.
    if (make_draw_point_data_record(point[0], point[1], &data, &size) != 0) return;
    if (make_draw_point_index_record(&index, size, current_plane(), &position) != 0) {
        // The data buffer still belongs to this function here; once append_draw_pair is called,
        // both buffers are its to free.
        free(data);
        return;
    }
    *error = append_draw_pair(data, size, index, 40);
    // *element is set only after both records are in, so a failed write leaves the caller's value
    // unchanged.
    if (*error == 0) *element = position;
}

void write_2d_line_element(int model, const double first[2], int first_kind, const double second[2],
                           int second_kind, int *element, int *error)
{
    (void)model;
    *error = DRAW_RECORD_FAILED;
    double plane[9], values[5];
    // The line's values depend on the matrix of the current background plane, so the plane must be
    // found before any record is built.
    if (get_bpln_matrix_catia(current_plane(), plane) != 0) return;
    if (calc_draw_line_values(plane, first, first_kind, second, second_kind, values) != 0) return;
    uint8_t *data = nullptr, *index = nullptr;
    int size = 0, position = 0;
    if (make_draw_line_data_record(values, &data, &size) != 0) return;
    if (make_draw_line_index_record(&index, size, current_plane(), &position) != 0) {
        free(data);
        return;
    }
    *error = append_draw_pair(data, size, index, 40);
    if (*error == 0) *element = position;
}

void write_2d_circle_element(int model, const double centre[2], double radius, double start, double end,
                             int *element, int *error)
{
    (void)model;
    *error = DRAW_RECORD_FAILED;
    uint8_t *data = nullptr, *index = nullptr;
    int size = 0, position = 0;
    // Takes degrees, as draw_arc_values supplies them, whereas the record builder is given
    // radians.
    const double radians[2] = {start * RADIANS_PER_DEGREE_V4, end * RADIANS_PER_DEGREE_V4};
    if (make_draw_circle_data_record(centre, radius, radians[0], radians[1], &data, &size) != 0)
        return;
    if (make_draw_circle_index_record(&index, size, current_plane(), &position) != 0) {
        free(data);
        return;
    }
    *error = append_draw_pair(data, size, index, 40);
    if (*error == 0) *element = position;
}

// ---- creators ---------------------------------------------------------------------------------

int write_2d_arc(int model, Gco_conic *conic, int *element)
{
    // The length check comes first in each conic creator, so a conic that is too small leaves no
    // record behind and returns DRAW_TOO_SMALL with *element already marked.
    if (conic_too_small(conic, "circle", element)) return DRAW_TOO_SMALL;
    Draw_conic_values v;
    draw_arc_values(conic, &v);
    int error = 0;
    write_2d_circle_element(model, v.centre, v.a, v.start, v.end, element, &error);
    return error;
}

int write_2d_ellipse(int model, Gco_conic *conic, int *element)
{
    (void)model;
    if (conic_too_small(conic, "ellipse", element)) return DRAW_TOO_SMALL;
    Draw_conic_values v;
    draw_ellipse_values(conic, &v);
    int result = 0;
    write_draw_ellipse_element(v.centre, v.a, v.b, v.rotation, v.start, v.end, element, &result);
    return result;
}

int write_2d_parabola(int model, Gco_conic *conic, int *element)
{
    (void)model;
    if (conic_too_small(conic, "parabola", element)) return DRAW_TOO_SMALL;
    Draw_conic_values v;
    draw_parabola_values(conic, &v);
    int result = 0;
    write_draw_parabola_element(v.centre, v.a, v.rotation, v.start, v.end, element, &result);
    return result;
}

int write_2d_hyperbola(int model, Gco_conic *conic, int *element)
{
    (void)model;
    if (conic_too_small(conic, "hyperbola", element)) return DRAW_TOO_SMALL;
    Draw_conic_values v;
    draw_hyperbola_values(conic, &v);
    int result = 0;
    // The asymptote angle is passed by address, unlike the other values, so v must outlive the
    // call.
    write_draw_hyperbola_element(v.centre, v.a, &v.b, v.rotation, v.start, v.end, element, &result);
    return result;
}

int write_2d_string(int model, Gco_string *string, double start, double end, int *element)
{
    *element = TGID_NOT_WRITTEN;
    int error = 0;
    // Stops at the first section that fails; sections already written stay. All sections share
    // *element, so it ends up describing the last one handled, and a string with no usable section
    // returns 0 with TGID_NOT_WRITTEN.
    for (int k = 0; k < string->nsections && error == 0; ++k) {
        const Gco_string_section &s = string->sections[k];
        if (!s.points || s.npoints < 1) continue;
        if (s.npoints == 2) {
            double p[6];
            memcpy(p, s.points, sizeof p);
            // A start below 0 or an end above 1 leaves the section whole, and so does a failed
            // evaluation, because p is overwritten only on success.
            if (start >= 0 && end <= 1) {
                const double params[2] = {start, end};
                double q[6];
                if (eval_string_points(string, 2, params, 1, q) == 0) memcpy(p, q, sizeof p);
            }
            // The length counts z as well, although the line itself is drawn from x and y only.
            const double length = std::sqrt((p[3] - p[0]) * (p[3] - p[0]) + (p[4] - p[1]) * (p[4] - p[1]) +
                                             (p[5] - p[2]) * (p[5] - p[2]));
            if (length < minimum_length()) {
                *element = TGID_TOO_SMALL;
                print_progress_warn("Warning - line length too small - %f\n", length);
                error = DRAW_TOO_SMALL;
            } else {
                write_2d_line_element(model, p, 1, p + 3, 1, element, &error);
                if (error != 0 && catia_write_options.debug_level == 4)
                    print_progress_debug("Error %d creating 2d line\n", error);
            }
        } else {
            // A section of more points is drawn whole: the interval's
            // parameters cut two-point sections only, which is where the
            // string's own parameters say where a piece lies.
            Gco_string one{GCO_STRING, 1, const_cast<Gco_string_section *>(&s)};
            // This string borrows the section from the caller and must not be freed; the curve
            // made from it is owned here and released after the write.
            Gco_pcurve *curve = nullptr;
            string_to_pcurve(&one, &curve);
            if (!curve) return DRAW_RECORD_FAILED;
            error = write_2d_curve(model, curve, element);
            if (error != 0 && catia_write_options.debug_level == 4)
                print_progress_debug("Error %d creating 2d curve\n", error);
            free_pcurve(&curve);
        }
    }
    return error;
}

int write_2d_curve(int model, Gco_pcurve *pcurve, int *element)
{
    (void)model;
    double length = 0.0;
    get_pcurve_length(pcurve, &length);
    // Measured before converting, so a curve that is too short costs no conversion. An unknown
    // type returns -1 further down and leaves *element untouched.
    if (length < minimum_length()) {
        *element = TGID_TOO_SMALL;
        print_progress_warn("Warning - curve length too small - %f\n", length);
        return DRAW_TOO_SMALL;
    }
    Draw_curve_data data{nullptr, 0};
    int converted = 0;
    switch (pcurve->type) {
    case 'n': converted = nurbs_to_draw_curve(pcurve, &data); break;
    case 's': converted = bspline_to_draw_curve(pcurve, &data); break;
    case 'z': converted = bezier_to_draw_curve(pcurve, &data); break;
    default: return -1;
    }
    // Any nonzero converter result ends here, bad counts and a failed allocation included, not
    // just short segments.
    if (converted != 0) {
        *element = TGID_TOO_SMALL;
        print_progress_error("Error - curve segment length too small\n");
        free_draw_curve_data(&data);
        return DRAW_TOO_SMALL;
    }
    int result = 0;
    write_draw_curve_element(data.block, element, &result);
    free_draw_curve_data(&data);
    return result;
}

// ---- draw-curve conversion ------------------------------------------------------------------

void free_draw_curve_data(Draw_curve_data *data)
{
    // Clearing the pointer makes a second call harmless, and freeing a null block does nothing, so
    // this also suits a conversion that produced no block.
    free(data->block);
    data->block = nullptr;
    data->size = 0;
}

int bezier_to_draw_curve(Gco_pcurve *c, Draw_curve_data *data)
{
    data->block = nullptr;
    data->size = 0;
    // A single Bezier segment needs exactly degree + 1 control points: 4 for a cubic. Any other
    // count is refused before the points are read.
    if (!counts_agree(c) || c->npoints != c->degree + 1) return 1;
    const int n = c->degree, order = n + 1;
    std::vector<double> control(size_t(order) * 3), coefs(size_t(order) * 3);
    for (int k = 0; k < order; ++k) memcpy(&control[size_t(k) * 3], c->points + 4 * k, 3 * sizeof(double));
    bezier_to_power_basis(control.data(), n, 3, coefs.data());
    // Coefficients from k = 1 up carry the curve's shape. When their squared sum is below the
    // squared minimum length, the curve is practically a point and is refused.
    double all = 0.0, linear = 0.0;
    for (int k = 1; k <= n; ++k)
        for (int a = 0; a < 3; ++a) all += coefs[size_t(3 * k + a)] * coefs[size_t(3 * k + a)];
    for (int a = 0; a < 3; ++a) linear += coefs[size_t(3 + a)] * coefs[size_t(3 + a)];
    const double t2 = minimum_length() * minimum_length();
    if (all < t2 && linear < t2) return 1;
    // Added after the size check, and to the constant term only, so the position never affects the
    // test.
    for (int a = 0; a < 3; ++a) coefs[size_t(a)] += c->origin[a];
    const bool trimmed = c->trim == 1;
    // One segment over 0..1 makes the trim extents local values already, so they need none of the
    // mapping that segments_to_block does.
    return fill_block(1, 1, trimmed ? c->extents[0] : 0.0, trimmed ? c->extents[1] : 1.0, 1, n, coefs.data(), data)
               ? 0
               : 1;
}

int bspline_to_draw_curve(Gco_pcurve *c, Draw_curve_data *data)
{
    data->block = nullptr;
    data->size = 0;
    if (!counts_agree(c)) return 1;
    const int p = c->degree, n = c->npoints;
    // Holds n + p - 1 knots, one fewer at each end than the common n + p + 1 form: 6 for a cubic
    // with 4 control points.
    std::vector<double> knots(size_t(n + p - 1));
    if (make_uniform_knots(p, n + p - 1, knots.data()) != 0) return 1;
    std::vector<double> xyz, w;
    packed_points(c, xyz, w);
    double *coefs = nullptr, *breaks = nullptr;
    int m = 0, degree = 0;
    if (bspline_to_power_segments(xyz.data(), n, p, knots.data(), c->rational == 1, w.data(), 3, &coefs, &breaks, &m,
                                  &degree) != 0)
        return 1;
    // Passes ownership of both arrays. The false lets a trim start beyond the last break select
    // the last segment.
    return segments_to_block(c, coefs, breaks, m, degree, false, data);
}

int nurbs_to_draw_curve(Gco_pcurve *c, Draw_curve_data *data)
{
    data->block = nullptr;
    data->size = 0;
    if (!counts_agree(c) || !c->knots) return 1;
    const int p = c->degree, n = c->npoints;
    std::vector<double> xyz, w;
    packed_points(c, xyz, w);
    bool rational = false;
    // Equal weights cancel out of a rational curve, so weights of 2, 2, 2 are converted as a plain
    // polynomial curve despite the flag.
    if (c->rational == 1)
        for (double weight : w)
            if (std::fabs(weight - w[0]) > WEIGHT_SPREAD) rational = true;
    double *coefs = nullptr, *breaks = nullptr;
    int m = 0, degree = 0;
    // The tolerance conversion is used for truly rational curves only; with the option off, or
    // with equal weights, the ordinary conversion runs.
    if (catia_write_options.surfopt && rational) {
        if (bspline_to_power_segments_tol(xyz.data(), n, p, c->knots, 1, w.data(), 3, catia_write_options.surfopt_tol,
                                          &coefs, &breaks, &m, &degree) != 0) {
            print_progress_error("Error in rational curve optimisation\n");
            return 1;
        }
    } else if (bspline_to_power_segments(xyz.data(), n, p, c->knots, rational, w.data(), 3, &coefs, &breaks, &m,
                                         &degree) != 0) {
        return 1;
    }
    // Needs at least one segment, because the checks read breaks[0] and breaks[m]. They run before
    // segments_to_block, which would otherwise quietly fall back to a whole segment for extents
    // outside the curve.
    if (c->trim == 1 && m >= 1) {
        if (c->extents[0] > c->extents[1]) {
            print_progress_error("Error in curve data\n");
            print_progress_error("   trim curve start parameter > end parameter\n");
            // The arrays have not been handed to segments_to_block yet, so this return has to free
            // them itself.
            free(coefs);
            free(breaks);
            return 1;
        }
        if (c->extents[0] < breaks[0]) {
            print_progress_warn("Warning - trim draw curve start parameter < curve start\n");
            print_progress_warn("Value reset to %f\n", breaks[0]);
            // Changes the caller's curve, not a copy: with breaks from 0 to 1, extents of -0.1 and
            // 0.5 stay 0 and 0.5 after the call.
            c->extents[0] = breaks[0];
        }
        if (c->extents[1] > breaks[m]) {
            print_progress_warn("Warning - trim draw curve end parameter > curve end\n");
            print_progress_warn("Value reset to %f\n", breaks[m]);
            c->extents[1] = breaks[m];
        }
    }
    return segments_to_block(c, coefs, breaks, m, degree, true, data);
}
