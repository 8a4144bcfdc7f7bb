// The drawing side of the CATIA V4 writer: drafts with their views and
// layer filters, the drawing pass that sends a drawing's entities view by
// view to their writers, the 2D elements, dimension arrows and texts,
// symbol figures and symbol elements, and the per-view visibility that a
// standalone model entity carries into the drafts' views.
//
// Not here: the record layouts of the draw elements (the record builders
// of the model-record layer) and the 3D writers.
#pragma once

#include <cstdint>

#include "gco/gco.h"

struct Gco_conic;
struct Gco_string;
struct Gco_pcurve;
struct Gco_dimension2;

// ---- codes ----------------------------------------------------------------------------------

constexpr int DRAFT_BAD_DRAWING = 10001;
constexpr int DRAFT_RECORDS_FAILED = 10002;
constexpr int DRAFT_VIEW_FAILED = 10003;
constexpr int DRAFT_VIEW_NOT_CURRENT = 10004;
constexpr int DRAFT_RESET_FAILED = 10005;
constexpr int DRAFT_VIEW_CREATE_FAILED = 10006;
constexpr int DRAWING_VIEW_DISPLAY_FAILED = 10007;
constexpr int DRAWING_DRAFT_VIEW_FAILED = 10008;
constexpr int DRAWING_FIRST_VIEW_FAILED = 10009;
constexpr int DRAW_RECORD_FAILED = 1994;
constexpr int VIEW_NOT_IN_TABLE = 5014;
constexpr int VIEW_DESCRIPTION_SKIPPED = 5066;
constexpr int DRAW_TOO_SMALL = 100;

// tg_id codes of drawing entities.
constexpr int TGID_NOT_IN_VIEW = -1;
constexpr int TGID_NOT_WRITTEN = -2;
constexpr int TGID_EMPTY_DIMENSION = -3;
constexpr int TGID_TOO_SMALL = -4;
constexpr int TGID_HIDDEN = -5;
constexpr int TGID_SYMBOL_MEMBER = -9999;

// ---- drafts, views and layer filters --------------------------------------------------------

// One row of a draft's table: row 0 (drawing gco id, drawing number, draft
// view number, draft view element), rows 1..n (view gco id, view number,
// background plane element, view element).
struct Draft_row {
    int32_t v[4];
};

// A drawing's draft and its views; rows is malloc'd, row count n + 1.
// status 0, or one of the DRAFT_ codes.
int create_draft(int model, int drawing, GCO_block_struct *block, int num_ents, int unused, int *row_count,
                 Draft_row **rows);
int create_catia_view(int model, GCO_block_struct *block, int view, int *view_element, int drawing,
                      int *plane_element);
int reset_view_parameters(int model, int view_number, GCO_block_struct *block, int drawing);
void make_view_current(int model, int view_element, int *status);
void create_draft_records(int model, int name_length, const char *name, int *view_element, int *draft_element,
                          int *status);
// view_number in/out: 0 numbers the view automatically, a negative number
// takes the first view's.
void create_view_records(int model, const double origin[3], const double u[3], const double v[3], int show,
                         int *view_number, int *view_element, int *plane_element, int *status);
// clip (min x, max x, max y, min y) is the view's box; it is changed in place.
void set_view_description(int model, int view_element, double scale, int unused_a, double angle,
                          const double translation[2], double clip[4], int unused_b, int *status);
// layers: 255 switches, non-zero a visible layer.
void create_layer_filter(int model, int name_length, const char *name, const int *layers, int *element,
                         int *status);
void apply_layer_filter(int model, int filter_element, int skip, int view_element, int *status);
void clear_view_parameters(double *scale, double *angle, double translation[2], double clip[4]);

// The views' placement entry of a view (view number, then origin, first
// and second axis interleaved by coordinate); 0, or -1 without room.
int put_view_placement(int view_number, const double origin[3], const double u[3], const double v[3]);

// The model writer's draft table: one row per drawing written, in block
// order: its number and its draft table (rows and count).
struct Draft_table_entry {
    int number;
    int gco_id;
    int row_count;
    Draft_row *rows;
};
int draft_table_count(void);
const Draft_table_entry *draft_table_entry(int k);

// Frees the draft table, the view table and the current view; once per model.
void reset_drawing_state(void);

// ---- drawing dispatch and drawing entity writers --------------------------------------------

// The view table of the writers: entry 0 the draft view, 1..n the views.
struct Draw_view_entry {
    int gco_id;
    int realm_id;
    int view_element;
};

int write_drawing_entities(int model, int drawing, GCO_block_struct *block, int num_ents, int *written,
                           Draft_row *rows, int row_count);
int view_display(int model, Gco_data *gco_data, const Draw_view_entry *views, int nviews, int num_ents);
int write_draw_2d_entity(int model, Gco_data *gco_data, int num_ents, int gco_id, int nviews,
                         const Draw_view_entry *views);
int write_draw_dimension(int model, Gco_data *gco_data, int gco_id, double scale);
int write_nfig_symbol(int model, int drawing, Gco_data *gco_data, int first, int num_ents, const char *symbol_name,
                      int *written, double scale);
int write_dimension_symbol(int model, Gco_data *gco_data, int gco_id, double scale);
int write_xhatch_symbol(int model, Gco_data *gco_data, int gco_id, double scale);

// The drawing layer: draw_layer when it lies in 0-254, else the header's
// layer, 0 outside 0-255.
int drawing_layer(const Gco_data &record);
// The symbol name of an entity (attribute 11001 of text kind), or null.
const char *entity_symbol_name(Gco_data *gco_data, int gco_id);

// ---- 2D geometry elements -------------------------------------------------------------------

void write_2d_point_element(int model, const double point[2], int *element, int *error);
void write_2d_line_element(int model, const double first[2], int first_kind, const double second[2],
                           int second_kind, int *element, int *error);
// Angles in degrees.
void write_2d_circle_element(int model, const double centre[2], double radius, double start, double end,
                             int *element, int *error);
int write_2d_arc(int model, Gco_conic *conic, int *element);
int write_2d_ellipse(int model, Gco_conic *conic, int *element);
int write_2d_parabola(int model, Gco_conic *conic, int *element);
int write_2d_hyperbola(int model, Gco_conic *conic, int *element);
int write_2d_string(int model, Gco_string *string, double start, double end, int *element);
int write_2d_curve(int model, Gco_pcurve *pcurve, int *element);

// The 2D values of a conic as the draw element records take them: centre,
// and for each kind its numbers (angles in degrees where the element takes
// degrees). Shared by the 2D creators and the symbol figures.
struct Draw_conic_values {
    double centre[2];
    double a, b;          // arc: radius; ellipse: major, minor; parabola: focal value;
                          // hyperbola: semi-axis, asymptote angle (degrees)
    double rotation;      // degrees
    double start, end;    // arc, ellipse: degrees; parabola, hyperbola: parameters
};
void draw_arc_values(const Gco_conic *conic, Draw_conic_values *out);
void draw_ellipse_values(const Gco_conic *conic, Draw_conic_values *out);
void draw_parabola_values(const Gco_conic *conic, Draw_conic_values *out);
void draw_hyperbola_values(const Gco_conic *conic, Draw_conic_values *out);

// The visibility intervals of an entity in a view: flags[0] the count n,
// then n hidden flags; pairs 2n parameters. Both malloc'd and grown here.
struct Vis_intervals {
    int *flags;
    double *pairs;
};
// One ENT_VIS_ATTR record (attribute code 2): view realm id, start segment
// and parameter, end segment and parameter, line font (0 a hidden
// portion), thickness and colour.
struct Vis_record {
    int view, start_segment;
    double start;
    int end_segment;
    double end;
    int font, thickness, colour;
};
// The parameter range of an entity: a conic's angles, a pcurve's trim or
// knot range, 0 to 1 for anything else.
void entity_parameter_range(const Gco_data &r, double *start, double *end);
// false when the record at position has fewer than eight values.
bool read_vis_record(Gco_data *gco_data, int gco_id, int position, Vis_record *out);
void add_vis_interval(int hidden, double start, double end, Vis_intervals *list);
void get_view_vis_intervals(int view_realm, Gco_data *gco_data, int gco_id, Vis_intervals *list);
void free_vis_intervals(Vis_intervals *list);
int apply_ent_vis_style(int model, int element, Gco_data *gco_data, int gco_id);

// ---- dimension arrows and texts -------------------------------------------------------------

void write_arrow_element(int model, int first_point, int second_point, double size, int arrow_type,
                         const int *order, int *element, int *error);
int write_dimension_texts(int model, Gco_data *gco_data, int gco_id, int *marks, double scale);
// One run of a sub-text's characters in one graphism: at most 132 CATIA
// codes, the graphism name and the run's advance along the text direction.
struct Text_run {
    char chars[133];
    int n;
    char graphism[24];
    double advance;
};
// The fonts of the graphism kind in table order.
struct Text_fonts {
    int count;
    int *numbers;
    char **names;
};
struct Gco_dim2_subtext;
// The next run of the sub-text from character *at (advanced past it): the
// first font that holds the run's first character takes the characters it
// holds; the rest goes through DSUS when no font takes it.
void next_text_run(const Text_fonts &fonts, const Gco_dim2_subtext *st, int *at, Text_run &run);
// The score line of a run at (x, y) of advance length in the text
// direction (cos, sin): width w, height h, spacings s and l, line advance d.
void text_score_line(double x, double y, double cs, double sn, double w, double h, double s, double l,
                     double length, double d, int type, double a[2], double e[2]);
int map_line_density(int density, double *width);
// The arrow type and size factor of a terminator symbol; arrow type 0 none.
int terminator_arrow_type(int type, int sub_type, double *size_factor);
// The divisor of arrow and cross sizes: 3, or 3 / unit factor with hesk_options.
double arrow_size_divisor(void);

// ---- symbol figures and symbol elements -----------------------------------------------------

// Figure appenders: each grows the caller's buffer (length in bytes) by
// one sub-record; error 0, -1 when it cannot grow, 1994 for a line whose
// plane or values cannot be had.
void add_nfig_point(const double point[2], int point_type, int layer, int colour, int *length, uint8_t **figure,
                    int *error);
void add_nfig_line(const double first[2], int first_kind, const double second[2], int second_kind, int width,
                   int line_type, int layer, int colour, int *length, uint8_t **figure, int *error);
void add_nfig_arc(const double centre[2], double radius, double start, double end, int width, int line_type,
                  int layer, int colour, int *length, uint8_t **figure, int *error);
void add_nfig_ellipse(const double centre[2], double major, double minor, double rotation, double start,
                      double end, int width, int line_type, int layer, int colour, int *length, uint8_t **figure,
                      int *error);
void add_nfig_parabola(const double centre[2], double focal, double rotation, double start, double end, int width,
                       int line_type, int layer, int colour, int *length, uint8_t **figure, int *error);
void add_nfig_hyperbola(const double centre[2], double semi_axis, double asymptote, double rotation, double start,
                        double end, int width, int line_type, int layer, int colour, int *length,
                        uint8_t **figure, int *error);
// Draw-curve data: the block that the record layer fills (head, then per
// segment its head, power-basis x and y coefficients and extent), in
// native byte order; block null when nothing remains of the curve.
struct Draw_curve_data {
    uint8_t *block;
    long size;
};
int bezier_to_draw_curve(Gco_pcurve *pcurve, Draw_curve_data *data);
int bspline_to_draw_curve(Gco_pcurve *pcurve, Draw_curve_data *data);
int nurbs_to_draw_curve(Gco_pcurve *pcurve, Draw_curve_data *data);
void free_draw_curve_data(Draw_curve_data *data);
void add_nfig_curve(Draw_curve_data *data, int width, int line_type, int layer, int colour, int *length,
                    uint8_t **figure, int *error);
int add_dimension_to_nfig(int model, Gco_data *gco_data, int gco_id, double scale, double *cx, double *cy,
                          double *radius, int *length, uint8_t **figure);
int add_xhatch_to_nfig(int model, Gco_data *gco_data, int gco_id, double scale, double *cx, double *cy,
                       double *radius, int *length, uint8_t **figure);
void write_symbol_element(double cx, double cy, double radius, int length, const uint8_t *figure, int colour,
                          int *element, char **name, int *error);
// The symbol counter: symbol elements asked for so far in the model, from 0
// at model open.
int symbol_counter(void);
void set_symbol_counter(int value);

// ---- view visibility and z-clipped views ----------------------------------------------------

// One view of the lists handed to the builders: the view entity, the view
// number that ENT_VIS_ATTR slot 0 names and the number written into the
// records.
struct View_group_entry {
    int gco_id;
    int attr_view;
    int record_view;
};
struct View_group {
    int count;                       // entries 1..count are used
    const View_group_entry *entries; // count + 1 entries
};

void build_view_erase_list(Gco_data *gco_data, int num_ents, int gco_id, int ngroups, const View_group *groups);
void add_view_erase_record(int type, int view_number, int hidden);
void build_zclip_list(Gco_data *gco_data, int num_ents, int gco_id, int ngroups, const View_group *groups);
void add_zclip_segment(int type, int view_number, int hidden, double start, double end);
void add_zclip_font_change(int view_number, int font, double start, double end);
void add_zclip_hidden_view(int type, int view_number, int hidden);
void adjust_zclip_trims_to_pcurve(Gco_conic *conic, Gco_pcurve *pcurve);
// Both lists emptied (kept allocated for the next entity).
void clear_view_lists(void);
// The view groups of the drafts written in this model (one per draft).
int drawing_view_groups(const View_group **groups);
// The draw projection of a standalone model entity into the drafts' views:
// the z-clip list for conics, strings and pcurves, the erase list otherwise.
void project_entity_into_views(Gco_data *gco_data, int num_ents, int gco_id);
