// Symbol figures: the sub-records of a symbol element's figure buffer, one
// per point, line, circle, conic or draw curve, in the model file's byte
// order (IBM reals on an MVS target). A line takes its values on the
// current background plane; a draw curve's block is completed by the
// record layer before it is turned into file order.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/drawing_elements.h"
#include "catia4/write/records/draw/draw_elements.h"
#include "catia4/write/records/draw/symbol_records.h"
#include "catia4/write/records/elements/draw_point_records.h"
#include "catia4/write/records/format/record_format.h"
#include "platform/math_constants.h"

namespace {

enum Figure_type { FIG_POINT = 80, FIG_LINE = 81, FIG_CIRCLE = 82, FIG_ELLIPSE = 86, FIG_PARABOLA = 87,
                   FIG_HYPERBOLA = 88, FIG_CURVE = 89 };

// Grows the figure by words 8-byte words and writes their header (style
// in the high half of byte 7); the new sub-record's start, or null (figure
// unchanged) when it cannot grow.
uint8_t *open_subrecord(int words, int type, int layer, int colour, int width, int style, int *length,
                        uint8_t **figure)
{
    uint8_t *r = grow_symbol_body(length, figure, 8 * words);
    if (r) put_figure_head(r, words, type, 0, layer, colour, width, style + 1);
    return r;
}

void put_reals(uint8_t *r, const double *values, int n)
{
    for (int k = 0; k < n; ++k) put_model_double(values[k], catia_writer.mvs, r + 8 + 8 * k);
}

void add_reals(int type, const double *values, int n, int width, int line_type, int layer, int colour, int *length,
               uint8_t **figure, int *error)
{
    uint8_t *r = open_subrecord(1 + n, type, layer, colour, width, line_type - 1, length, figure);
    if (!r) {
        *error = -1;
        return;
    }
    put_reals(r, values, n);
    *error = 0;
}

}  // namespace

void add_nfig_point(const double point[2], int point_type, int layer, int colour, int *length, uint8_t **figure,
                    int *error)
{
    uint8_t *r = open_subrecord(3, FIG_POINT, layer, colour, 2, point_type, length, figure);
    if (!r) {
        *error = -1;
        return;
    }
    put_reals(r, point, 2);
    *error = 0;
}

void add_nfig_arc(const double centre[2], double radius, double start, double end, int width, int line_type,
                  int layer, int colour, int *length, uint8_t **figure, int *error)
{
    const double v[5] = {centre[0], centre[1], radius, start * RADIANS_PER_DEGREE_V4, end * RADIANS_PER_DEGREE_V4};
    add_reals(FIG_CIRCLE, v, 5, width, line_type, layer, colour, length, figure, error);
}

void add_nfig_ellipse(const double centre[2], double major, double minor, double rotation, double start,
                      double end, int width, int line_type, int layer, int colour, int *length, uint8_t **figure,
                      int *error)
{
    // No major half-axis gives the ratio 0, and a minor half-axis above the
    // major one would put a negative under the root (the callers pass the
    // larger first): either way the eccentricity stays a number.
    const double ratio = major != 0.0 ? minor / major : 0.0;
    const double e = std::sqrt(std::fabs(1.0 - ratio * ratio));
    const double v[7] = {e, centre[0], centre[1], major, rotation * RADIANS_PER_DEGREE_V4,
                         start * RADIANS_PER_DEGREE_V4, end * RADIANS_PER_DEGREE_V4};
    add_reals(FIG_ELLIPSE, v, 7, width, line_type, layer, colour, length, figure, error);
}

void add_nfig_parabola(const double centre[2], double focal, double rotation, double start, double end, int width,
                       int line_type, int layer, int colour, int *length, uint8_t **figure, int *error)
{
    const double v[7] = {1.0, centre[0], centre[1], focal, rotation * RADIANS_PER_DEGREE_V4, start, end};
    add_reals(FIG_PARABOLA, v, 7, width, line_type, layer, colour, length, figure, error);
}

void add_nfig_hyperbola(const double centre[2], double semi_axis, double asymptote, double rotation, double start,
                        double end, int width, int line_type, int layer, int colour, int *length,
                        uint8_t **figure, int *error)
{
    const double t = std::tan(asymptote * RADIANS_PER_DEGREE_V4);
    const double v[7] = {std::sqrt(1.0 + t * t), centre[0], centre[1], semi_axis, rotation * RADIANS_PER_DEGREE_V4,
                         start, end};
    add_reals(FIG_HYPERBOLA, v, 7, width, line_type, layer, colour, length, figure, error);
}

void add_nfig_line(const double first[2], int first_kind, const double second[2], int second_kind, int width,
                   int line_type, int layer, int colour, int *length, uint8_t **figure, int *error)
{
    double plane[9], values[5];
    if (get_bpln_matrix_catia(catia_writer.current_view_number, plane) != 0 ||
        calc_draw_line_values(plane, first, first_kind, second, second_kind, values) != 0) {
        *error = DRAW_RECORD_FAILED;
        return;
    }
    uint8_t *r = open_subrecord(6, FIG_LINE, layer, colour, width, line_type - 1, length, figure);
    if (!r) {
        *error = -1;
        return;
    }
    for (int k = 0; k < 5; ++k) put_model_double(values[k], catia_writer.mvs, r + 8 + 8 * k);
    *error = 0;
}

void add_nfig_curve(Draw_curve_data *data, int width, int line_type, int layer, int colour, int *length,
                    uint8_t **figure, int *error)
{
    *error = DRAW_RECORD_FAILED;
    if (!data->block || data->size < 32 || data->size % 8 != 0) return;
    compute_draw_curve_boxes(data->block);
    // Every segment must lie inside the block before any of it is copied.
    const long words = draw_curve_segment_words(data->block, data->size);
    if (32 + 8 * words != data->size) return;
    uint8_t *r = open_subrecord(1 + int(data->size / 8), FIG_CURVE, layer, colour, width, line_type - 1, length,
                                figure);
    if (!r) {
        *error = -1;
        return;
    }
    memcpy(r + 8, data->block, size_t(data->size));
    draw_curve_to_file_order(r + 8, words);
    *error = 0;
}
