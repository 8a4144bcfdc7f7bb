// The annotations of CATIA V4 drawings: the annotation pass that routes
// every selected first-form dimension, draw text, note, draw arrow and
// hatched area to its reader; the emulated interface calls that answer a
// first-form dimension's standard, values, tolerances, datums and graphic
// tables; the readers that turn them into dimension2 and cross-hatch
// entities; the move of an annotation from its view into the drawing; and
// the expansion of draw dittos and draw symbols into their members.
//
// Every dimension, text, arrow, area, ditto and symbol record is untrusted:
// counts, offsets and lengths are checked against the record before use,
// and a damaged one fails with its code, never an overrun.
#pragma once

#include <string>
#include <vector>

#include "gco/gco.h"

// A point or vector in the plane of an annotation.
struct Dim_xy {
    double x, y;
};
inline Dim_xy operator+(Dim_xy a, Dim_xy b) { return {a.x + b.x, a.y + b.y}; }
inline Dim_xy operator-(Dim_xy a, Dim_xy b) { return {a.x - b.x, a.y - b.y}; }
inline Dim_xy operator*(double k, Dim_xy a) { return {k * a.x, k * a.y}; }

// ============================================================================
// Records: the drafting standard, counts and text items of a dimension
// ============================================================================

// The bytes of a record read with bounds: a read outside marks the view bad
// and gives 0.
struct Dim_bytes {
    const unsigned char *p = nullptr;
    long long size = 0;
    mutable bool bad = false;

    int byte(long long offset) const;
    int half(long long offset) const;     // signed, big-endian
    int word(long long offset) const;     // signed 32-bit, big-endian
    double real4(long long offset) const;  // a 4-byte model real
    double real8(long long offset) const;  // an 8-byte model real
};

// Byte 6 of a dimension's sub-record 2 for dual dimensioning: the values
// come in pairs, a value and its dual in the other unit system.
constexpr int DUAL = 201;
// A copy of a dimension's sub-record 2 (also of a preloaded one).
struct Dim_record {
    std::vector<unsigned char> bytes;
    Dim_bytes view;
};
// 0, 1994 (missing or unreadable) or 1998 (memory).
int load_dim_record(int element, Dim_record *record);

// The drafting standard of the model (sub-record 2 of misc1).
struct Dim_standard {
    int terminator;          // byte 15: 2 circle, 3 slash, other arrowhead
    double overshoot;        // witness line beyond the dimension line
    double half_angle;       // arrowhead half-angle, radians
    double arrow_length;     // arrowhead length, also the slash length
    double diameter;         // circle terminator
    double heights[4], widths[4];
    char font[17];           // text font name, ASCII
    int decimal_code;        // byte 42
};
constexpr int DIM_STANDARD_BYTES = 492;
// 0, or -1 when the standard is missing or shorter than bytes.
int read_drafting_standard(int bytes, Dim_standard *standard);

// The subtype of a dimension or text element: the preloaded one when the
// element is preloaded with that type, else from its INDEX record.
int annotation_subtype(int element, int preloaded_type);

struct Dim_counts {
    int n;            // values
    int kind;         // 1 linear, 4 angle, 5 radius/diameter; 2, 3, 7 not processed; 0 unknown
    int secondary;    // angle: the subtype; radius/diameter: subtype - 80
    int nbwit, w, nbldl, nbcdl, nbvdl, nbsmb;
    int symbol_kind;  // 1 arrowhead, 2 slash, 3 circle
    int runs;         // witness runs read (linear)
};
// 0; -2 kind not processed; -3 unknown subtype or standard unreadable.
int dim_record_counts(int element, const Dim_bytes &record, Dim_counts *counts);

struct Dim_text_items {
    std::vector<int> lengths, codes;
    std::vector<float> positions;   // linear kind: per main text
    std::string chars;              // all items, in order
    std::vector<int> entries;       // first slot of each item's tbtxt entry
};
// 0; -1 memory; -2 unknown kind. produce 1 builds every output, anything
// else the lengths only.
int dim_record_texts(int kind, int secondary, int w, int produce, const Dim_bytes &record, Dim_text_items *items);
void reorder_dim_texts(int kind, Dim_text_items *items);

// ============================================================================
// Graphic tables
// ============================================================================

// A graphic table of 8-byte slots: slot 0 holds the entry count and the
// length in slots, each entry starts with its code and its length.
struct Dim_table {
    double *slots = nullptr;
    int length = 0;   // slots allocated
};
void dim_table_ints(const Dim_table &t, int slot, int *a, int *b);
double dim_table_real(const Dim_table &t, int slot);

void cirdgl(const int *model, const int *element, int counts[6], int lengths[6], int *ier);
void cirdgv(const int *model, const int *element, Dim_table *tbwit, Dim_table *tbldl, Dim_table *tbcdl,
            Dim_table *tbvdl, Dim_table *tbsmb, Dim_table *tbtxt, int *ier);

// ============================================================================
// First-form dimension interface calls
// ============================================================================

void cirdis(const int *model, const int *element, int *istand, int *ifram, double preci[2], int *itprec,
            double unit[2], int *ier);
void cirddl(const int *model, const int *element, double point[2], double *angle, double *projection, int *ier);
void cirdie(const int *model, const int *element, const int *n, int *datum, int *ier);
void cirdiv(const int *model, const int *element, const int *i, double *value, int *ier);
void cirdit(const int *model, const int *element, const int *i, double *lower, double *upper, int *ier);
void cirdan(const int *model, const int *element, double point[2], double *angle, double *radius, int *ier);
void cirdrd(const int *model, const int *element, int *ityprd, int *icir, double point[2], double *angle,
            double *xlen1, double *xlen2, double *ang2, int *ier);

// ============================================================================
// Graphics, arrows, areas, texts and notes
// ============================================================================

// Appends a line (plot 1) or an arc (plot 2, points[4..5] its centre);
// the new graphic's index, -1 when memory runs out.
int dr_cat_dim_grapics(int kind, double thickness, int colour, int texture, int plot, const double *points,
                       int *count, Gco_dim_graphic ***graphics);
int dr_cat_draw_arrow(int model, int subtype, int plane, double view_scale, double view_angle, const double *data,
                      int length, int colour, void **entity);
int dr_cat_draw_area(int model, int subtype, int plane, double view_scale, double view_angle, const double *data,
                     int length, int colour, void **entity);
// Binds the symbol to graphic index (unbound when the index is negative).
void add_term_symbol(Gco_dimension2 *dimension2, Gco_dim2_symbol *symbol, int graphic);
int dim_texts_from_table(Gco_dimension2 *dimension2, int colour, const Dim_table &tbtxt);

void cinrgc(const int *model, char fonts[16], int *visualisation, double *symbol_angle, double *symbol_length,
            int *ier);
// One sub-text; characters is resized to hold it.
void cirdts(const int *model, const int *element, const int *l, int *line, int *count, std::string *characters,
            double point[2], double *angle, int *charset, double size[2], double *spacing, double *slant, int *ier);
void read_note_geometry(const int *model, const int *element, int *isymb, double left[2], double right[2],
                        int *naleft, int *naright, std::vector<double> *ends, int *ier);
int dr_cat_draw_text(int model, int element, int layer, char usage, double view_angle, double view_scale,
                     int colour, int *num_ents, GCO_block_struct *block, int plane);
int dr_cat_text(int model, int element, int layer, char usage, double view_angle, int plane, int colour, int count,
                Gco_data *gco_data, Gco_dimension2 *dimension2);
int dr_cat_note(int model, int element, int layer, char usage, double view_angle, double view_scale, int plane,
                int colour, int count, Gco_data *gco_data, Gco_dimension2 *dimension2);

// ============================================================================
// First-form dimensions
// ============================================================================

int dr_cat_dimension(int model, int element, int layer, char usage, int plane, int colour, int *num_ents,
                     GCO_block_struct *block);
int dr_cat_dim_distance(int model, int element, int plane, char realm, int colour, int count, Gco_data *gco_data,
                        Gco_dimension2 *dimension2);
int dr_cat_dim_angle(int model, int element, int plane, char realm, int colour, int count, Gco_data *gco_data,
                     Gco_dimension2 *dimension2);
int dr_cat_dim_radius(int model, int element, int plane, char realm, int colour, int count, Gco_data *gco_data,
                      Gco_dimension2 *dimension2);

// ============================================================================
// The draw realm
// ============================================================================

struct Draw_view_transform {
    double scale, angle, tr[2];   // angle in degrees
};
extern Draw_view_transform &draw_view_transform;
int move_dim_to_draw(int model, Gco_data *gco_data, int index, int plane);
void move_point_to_draw(Gco_xy *point);
void move_line_to_draw(Gco_xy *start, Gco_xy *end);
void move_arc_to_draw(Gco_xy *centre, double *start_angle, double *end_angle);
double move_angle_to_draw(double degrees);
double move_text_angle_to_draw(double radians);

// ============================================================================
// The annotation pass
// ============================================================================

// realm_mode: 1 into the draw realm, 0 kept in the view, -1 a member of a
// draw ditto or symbol (data in memory when given).
int read_ann_gco(int model, int element, int type, int subtype, const double *data, int length, int layer,
                 int colour, int plane, GCO_block_struct *block, int *num_ents, int realm_mode, int quiet,
                 int nviews, int *views);
int read_decimal_separator(int model, int *code, int *ier);

// ============================================================================
// Draw dittos and symbols
// ============================================================================

int dr_cat_dditto(int model, int workspace, const double transform[6], int colour, GCO_block_struct *block,
                  int *gco_ids, int plane, int *num_ents, int nviews, int *views);
void get_dsymbol_info(const int *model, const int *instance, int *definition, double transform[6], int *ier);
void get_dsymbol_hidden_list(const int *model, const int *instance, int *count, int **list, int *ier);
int dr_cat_dsymbol(int model, int instance, int definition, int *layer, int show, int colour,
                   const double transform[6], GCO_block_struct *block, int *gco_ids, int plane, int *num_ents,
                   int nviews, int *views);
// The 4 x 3 matrix of an instance transform (a, b, c, d, e, f).
void instance_matrix(const double transform[6], double matrix[4][3]);
