// Stand-ins for the drawing records still to be built; each answers as a
// failure so that no drawing element is taken for written.
#include "catia4/write/records/draw/draw_elements.h"
#include "catia4/write/records/draw/draw_texts.h"
#include "catia4/write/records/draw/symbol_records.h"
#include "catia4/write/records/elements/draw_point_records.h"
#include "catia4/write/records/elements/view_visibility.h"
#include "catia4/write/records/model/layer_filter_records.h"
#include "gco/gco.h"

namespace {

int no_record(uint8_t **record, int *size)
{
    *record = nullptr;
    if (size) *size = 0;
    return -1;
}

int failed(int *result)
{
    *result = DRAW_ELEMENT_FAILED;
    return DRAW_ELEMENT_FAILED;
}

}  // namespace

// PENDING: the draw point records; no record until built.
int make_draw_point_data_record(double, double, uint8_t **record, int *size) { return no_record(record, size); }
// PENDING: the draw point index record; no record until built.
int make_draw_point_index_record(uint8_t **record, int, int, int *data_position)
{
    *data_position = 0;
    return no_record(record, nullptr);
}
// PENDING: the draw point read-back; unreadable until built.
int read_draw_point_coords(int, double *, double *) { return -2; }
// PENDING: the background plane table read; no plane until built.
int get_bpln_matrix_catia(int, double *) { return 1; }
// PENDING: the arrow geometry; a zero arrow until built.
int make_arrow_geometry(const double *, const double *, const double *, double, double *values)
{
    for (int k = 0; k < 5; ++k) values[k] = 0.0;
    return 0;
}
// PENDING: the arrow records; no record until built.
int make_arrow_data_record(const double *, uint8_t **record, int *size) { return no_record(record, size); }
// PENDING: the arrow index record; no record until built.
int make_arrow_index_record(uint8_t **record, int, int, int, int *data_position)
{
    *data_position = 0;
    return no_record(record, nullptr);
}

// PENDING: the view visibility tests; every layer shown, nothing erased.
int is_layer_visible_in_view(const Gco_data *, int, int) { return 1; }
// PENDING: the view erase test; nothing erased until built.
int is_ent_erased_in_view(const Gco_attributes *, int) { return 0; }
// PENDING: the curve box; the empty box until built.
void bbox_of_curve_entity(Gco_data, double box[6])
{
    for (int k = 0; k < 3; ++k) {
        box[k] = 1.0;
        box[k + 3] = -1.0;
    }
}
// PENDING: the view mapping; no view found until built.
int model_point_to_view(const Gco_data *, int, int, double *) { return -1; }

// PENDING: the layer filter records; no record until built.
int build_layer_filter_record(int, const char *, const uint8_t *, uint8_t **record, int *size)
{
    return no_record(record, size);
}
// PENDING: the layer filter index record; no record until built.
int build_layer_filter_index_record(uint8_t **record, int, int *data_position)
{
    *data_position = 0;
    return no_record(record, nullptr);
}

// PENDING: the draw line values; a null line until built.
int calc_draw_line_values(const double *, const double *, int, const double *, int, double *values)
{
    for (int k = 0; k < 5; ++k) values[k] = 0.0;
    return 0;
}
// PENDING: the draw line and circle records; no record until built.
int make_draw_line_data_record(const double *, uint8_t **record, int *size) { return no_record(record, size); }
int make_draw_circle_data_record(const double *, double, double, double, uint8_t **record, int *size)
{
    return no_record(record, size);
}
// PENDING: the draw line and circle index records; no record until built.
int make_draw_line_index_record(uint8_t **record, int, int, int *data_position)
{
    *data_position = 0;
    return no_record(record, nullptr);
}
int make_draw_circle_index_record(uint8_t **record, int, int, int *data_position)
{
    *data_position = 0;
    return no_record(record, nullptr);
}
// PENDING: the draw conic writers; failing until built.
int write_draw_ellipse_element(const double *, double, double, double, double, double, int *data_position,
                               int *result)
{
    *data_position = 0;
    return failed(result);
}
int write_draw_parabola_element(const double *, double, double, double, double, int *data_position, int *result)
{
    *data_position = 0;
    return failed(result);
}
int write_draw_hyperbola_element(const double *, double, double *, double, double, double, int *data_position,
                                 int *result)
{
    *data_position = 0;
    return failed(result);
}
// PENDING: the draw curve block; its size is final, its filling not.
long draw_curve_block_size(int segments, int degree) { return 32L + long(segments) * (16L * degree + 40); }
// PENDING: filling the draw curve block; left as given until built.
void fill_draw_curve_record(int, int, double, double, int, int, const double *, uint8_t *) {}
// PENDING: the draw curve boxes; nothing set until built.
int compute_draw_curve_boxes(uint8_t *) { return 0; }
// PENDING: the draw curve writer; failing until built.
int write_draw_curve_element(uint8_t *, int *data_position, int *result)
{
    *data_position = 0;
    return failed(result);
}

// PENDING: the draw text writer; failing until built.
int write_draw_text_element(double, double, double, int, const char *, int *data_position, int *result)
{
    *data_position = 0;
    return failed(result);
}
// PENDING: the draw text parameter reset; nothing cleared until built.
int reset_text_params(int, Draw_text_params *, int *result)
{
    *result = 0;
    return 0;
}
// PENDING: the draw text amendments; failing until built.
int amend_text_font_ratios(int, double, double, double, double, int *result) { return failed(result); }
int amend_text_height_and_font(int, const char *, double, int *result) { return failed(result); }
// PENDING: the graphism table walk; the last entry at once until built.
void get_next_graphism(int, int *index, int *last, int *result)
{
    *index = 0;
    *last = 1;
    *result = 0;
}
// PENDING: the graphism names; nothing named until built.
void get_graphism_name(int, char *, int *result) { *result = 0; }
// PENDING: the font look-ups; no font until built.
int find_font_char_index(int, int *position, int, const char *, int code)
{
    (void)code;
    *position = 0;
    return -1;
}
int list_fonts_of_kind(int, int **numbers, char ***names)
{
    *numbers = nullptr;
    *names = nullptr;
    return -1;
}
// PENDING: releasing a font list; nothing to release until built.
void free_font_list(int, int *, char **) {}
// PENDING: the vector scaling; unchanged until built.
void vec3_scale(double *, double) {}

// PENDING: the symbol figures and records; failing until built.
void put_figure_head(uint8_t *, int, int, int, int, int, int, int) {}
uint8_t *grow_symbol_body(int *, uint8_t **, int) { return nullptr; }
int append_arrow_figure(const double *, const double *, double, int, int, int, int, int, int *, uint8_t **,
                        int *result)
{
    *result = -1;
    return -1;
}
int make_symbol_data_record(int, const char *, int, const uint8_t *, double, double, double, uint8_t **record,
                            int *record_size)
{
    return no_record(record, record_size);
}
int make_symbol_index_record(uint8_t **record, int, int *index_position, int *data_position)
{
    *index_position = *data_position = 0;
    return no_record(record, nullptr);
}
int make_symbol_instance_data_record(uint8_t **record, int *size) { return no_record(record, size); }
int make_symbol_instance_index_record(uint8_t **record, int, int, int, int *data_position)
{
    *data_position = 0;
    return no_record(record, nullptr);
}
// PENDING: the dimension text layout; no figure until built.
int prepare_dimension2_texts(Gco_data *, int) { return 0; }
int append_dimension_text_figures(Gco_data *, int, int *, double, double *, double *, double *, int *, uint8_t **)
{
    return 0;
}
