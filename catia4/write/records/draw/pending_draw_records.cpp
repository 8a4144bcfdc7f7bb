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
