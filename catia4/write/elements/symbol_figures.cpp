// Symbol figures: the sub-records of a symbol element's figure buffer, one
// per point, line, circle, conic or draw curve, in the model file's byte
// order (IBM reals on an MVS target). A line takes its values on the
// current background plane; a draw curve's block is completed by the
// record layer before it is turned into file order.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/drawing_elements.h"
#include "catia4/write/records/draw/draw_elements.h"
#include "catia4/write/records/elements/draw_point_records.h"
#include "catia4/write/records/format/record_format.h"

namespace {

constexpr double DEGREE = 3.141592654 / 180.0;

enum Figure_type { FIG_POINT = 80, FIG_LINE = 81, FIG_CIRCLE = 82, FIG_ELLIPSE = 86, FIG_PARABOLA = 87,
                   FIG_HYPERBOLA = 88, FIG_CURVE = 89 };

// Grows the figure by words 8-byte words and writes their header; the new
// sub-record's start, or null (figure unchanged) when it cannot grow.
uint8_t *open_subrecord(int words, int type, int layer, int colour, int width, int style, int *length,
                        uint8_t **figure)
{
    const int size = 8 * words;
    auto *grown = static_cast<uint8_t *>(realloc(*figure, size_t(*length) + size_t(size)));
    if (!grown) return nullptr;
    *figure = grown;
    uint8_t *r = grown + *length;
    *length += size;
    memset(r, 0, size_t(size));
    r[0] = uint8_t(words >> 8);
    r[1] = uint8_t(words);
    r[2] = uint8_t(type);
    r[4] = uint8_t(layer);
    // Colour 0 (none) shows as colour 1.
    r[5] = uint8_t(127 + (colour < 1 ? 1 : colour));
    r[6] = uint8_t(width);
    r[7] = uint8_t(style * 16);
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

uint16_t native16(const uint8_t *p)
{
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}

void file16(uint8_t *p)
{
    const uint16_t v = native16(p);
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

void file_double(uint8_t *p)
{
    double v;
    memcpy(&v, p, 8);
    put_model_double(v, catia_writer.mvs, p);
}

void file_single(uint8_t *p)
{
    float v;
    memcpy(&v, p, 4);
    put_model_single(v, catia_writer.mvs, p);
}

}  // namespace

// A draw-curve block in file order, in place; false when its segment heads
// do not fit its size.
bool draw_curve_block_to_file_order(uint8_t *b, long size)
{
    if (size < 32) return false;
    const int segments = native16(b + 24);
    for (int k = 0; k < 4; ++k) file16(b + 2 * k);
    file_double(b + 8);
    file_double(b + 16);
    for (int k = 0; k < 4; ++k) file16(b + 24 + 2 * k);
    long at = 32;
    for (int s = 0; s < segments; ++s) {
        if (at + 8 > size) return false;
        const int coefficients = native16(b + at + 2);
        const long end = at + 8 + 16L * coefficients + 16;
        if (coefficients < 1 || end > size) return false;
        for (int k = 0; k < 4; ++k) file16(b + at + 2 * k);
        for (int k = 0; k < 2 * coefficients; ++k) file_double(b + at + 8 + 8 * k);
        for (int k = 0; k < 4; ++k) file_single(b + at + 8 + 16 * coefficients + 4 * k);
        at = end;
    }
    return at == size;
}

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
    const double v[5] = {centre[0], centre[1], radius, start * DEGREE, end * DEGREE};
    add_reals(FIG_CIRCLE, v, 5, width, line_type, layer, colour, length, figure, error);
}

void add_nfig_ellipse(const double centre[2], double major, double minor, double rotation, double start,
                      double end, int width, int line_type, int layer, int colour, int *length, uint8_t **figure,
                      int *error)
{
    const double ratio = major != 0.0 ? minor / major : 0.0;
    const double e = std::sqrt(std::fabs(1.0 - ratio * ratio));
    const double v[7] = {e, centre[0], centre[1], major, rotation * DEGREE, start * DEGREE, end * DEGREE};
    add_reals(FIG_ELLIPSE, v, 7, width, line_type, layer, colour, length, figure, error);
}

void add_nfig_parabola(const double centre[2], double focal, double rotation, double start, double end, int width,
                       int line_type, int layer, int colour, int *length, uint8_t **figure, int *error)
{
    const double v[7] = {1.0, centre[0], centre[1], focal, rotation * DEGREE, start, end};
    add_reals(FIG_PARABOLA, v, 7, width, line_type, layer, colour, length, figure, error);
}

void add_nfig_hyperbola(const double centre[2], double semi_axis, double asymptote, double rotation, double start,
                        double end, int width, int line_type, int layer, int colour, int *length,
                        uint8_t **figure, int *error)
{
    const double t = std::tan(asymptote * DEGREE);
    const double v[7] = {std::sqrt(1.0 + t * t), centre[0], centre[1], semi_axis, rotation * DEGREE, start, end};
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
    std::vector<uint8_t> file(data->block, data->block + data->size);
    if (!draw_curve_block_to_file_order(file.data(), data->size)) return;
    const int words = 1 + int(data->size / 8);
    uint8_t *r = open_subrecord(words, FIG_CURVE, layer, colour, width, line_type - 1, length, figure);
    if (!r) {
        *error = -1;
        return;
    }
    memcpy(r + 8, file.data(), file.size());
    *error = 0;
}
