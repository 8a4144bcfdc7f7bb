// Draw text elements of a drawing view and their amendment in place, and
// the writer's look-ups in the font-map table (the table the reader maps
// its texts through).
#pragma once

// The values of a draw text run that the drawing writer hands on between
// its steps; reset_text_params clears them.
struct Draw_text_params {
    double height, width, slant, spacing;
    char graphism[16];
    int frame, score, colour;
    double line_width;
};

// A draw text element (type 98) at (x, y), angle in degrees, of n
// characters in the font values of the last font look-up and the writer's
// justification code. 0 or 1994.
int write_draw_text_element(double angle, double x, double y, int n, const char *characters, int *data_position,
                            int *result);
// Clears params (numbers 0, characters blank). 0.
int reset_text_params(int data_position, Draw_text_params *params, int *result);
// Rewrites the height and width ratios of the draw text at data_position
// against the font's proportions. 0 or 1994.
int amend_text_font_ratios(int data_position, double height, double width, double slant, double spacing,
                           int *result);
// Rewrites the height ratio against the nominal height and sets the font
// number of graphism. 0 or 1994.
int amend_text_height_and_font(int data_position, const char *graphism, double height, int *result);
// The model's graphism table as the writer knows it: no named entry.
void get_next_graphism(int position, int *index, int *last, int *result);
void get_graphism_name(int index, char *name, int *result);

struct Font_entry;

// The CATIA code of GCO character code in the font of kind kind numbered
// font_number (below 1: named name). 0 found, -1 not (position 0).
int find_font_char_index(int kind, int *position, int font_number, const char *name, int code);
// The numbers and names of the fonts of kind kind in table order: the
// count (0 with nothing allocated), -1 without a table. The caller frees
// with free_font_list.
int list_fonts_of_kind(int kind, int **numbers, char ***names);
void free_font_list(int count, int *numbers, char **names);
// The same over a table of the font map's form (null or empty: no table).
int find_font_char_index_in(const Font_entry *table, int kind, int *position, int font_number, const char *name,
                            int code);
int list_fonts_of_kind_in(const Font_entry *table, int kind, int **numbers, char ***names);
// v times factor, in place.
void vec3_scale(double v[3], double factor);
