// The drawing side of the CATIA V4 read leg: drafts with their views and
// background planes, the per-view visibility of converted entities with the
// block growth that keeps the view masks in step, the standalone-face pass,
// point and line grids, the run-wide font table, the colour visualisation
// modes, the set rings and the first-form dimension and text records.
//
// The traversal entry points (read_draft_gco, realloc_gco_data, entity_bpln
// ...) are declared in cat_decode.h; this header holds the routines beneath
// them that other readers and the tests use.
//
// Views, plane tables, display sub-records, misc1 tables, grid data, set
// rings and the font file are untrusted: each is read only within its
// length, and a damaged one gives its status code, never an overrun.
#pragma once

#include "gco/gco.h"

// ============================================================================
// Drafts, views and background planes
// ============================================================================

constexpr int DRAFT_MAX_VIEWS = 100;
constexpr int VIEW_RECORD_BYTES = 112;
constexpr int CAT_IER_VIEW_NOT_FOUND = 5061;
// The pi by which the drafting records' radians become degrees: the single
// precision value 3.1415927, which turns a stored float pi/2 into 90 exactly.
constexpr double SINGLE_PI = static_cast<double>(3.1415927f);

// One draft into a drawing and its views at *num_ents on; 0 (also for a
// draft that is not wanted), -1 when a view's data cannot be read (nothing
// of the draft stays).
int RD_draft_CATIA(int model, int draft, Gco_data *gco_data, int *num_ents, int capacity, int *ndrawings,
                   int **drawings);
// -2 at the end of the INDEX data (either half word at address + 8 or + 16 is
// two EBCDIC blanks), else the read result.
int index_block_end(int block, int address);
// The view after previous (0: the first) of the draft in the current workspace.
void cisvi1(const int *model, const int *plane_filter, const int *draft, const int *previous, int *next, int *end,
            int *ier);
// One view's data (the girvie answer); angle in degrees.
void get_cat_view_data(const int *model, const int *view, int *jsht, int *jwsp, int *ityp, int *npl, int *jaxs,
                       double *scale, int *isym, double *angle, double tr[2], double clip[4], int *ishow, int *ier);
// A background plane's origin and axes from the current workspace's plane
// table; a plane outside the table reads the table's start.
void gcrbpl(const int *model, const int *plane, double origin[3], double axis1[3], double axis2[3], int *ier);
int get_draw_equiv_view(Gco_data *gco_data, int drawing, int *view);
int merge_view_draw(Gco_data *gco_data, int drawing, int view, const double tr[2]);

// The drawing and view records of the block, found through an index that
// follows the block as it grows: the first drawing record below count, and
// the first view record below count whose he_id or number is the one asked.
// -1 when there is none.
int find_first_drawing(Gco_data *gco_data, int count);
int find_view_record(Gco_data *gco_data, int count, int element);
int find_view_on_plane(Gco_data *gco_data, int count, int plane);
// Forgets what the index knows (a new block, or a test's own array).
void reset_drawing_index(void);
// The cached plane table and plane lists of the workspaces (end of a model).
void forget_plane_table(void);
void forget_workspace_planes(void);

// ============================================================================
// View visibility
// ============================================================================

// CATIA line type to GCO line font: 1..6 -> 1, 5, 2, 7, 3, 8; any other v -> -v.
int map_catia_line_type(int type);
// Clears entity index's bit in every mask of the view record (growing a mask
// that is too small first).
void clear_view_mask_bit(Gco_data *gco_data, int view_record, int index);
// Drops the display sub-record held for the last curve asked for: element
// numbers of the next model name other elements.
void forget_held_display(void);

// ============================================================================
// Background planes of drafting elements
// ============================================================================

void cirdtg(const int *model, const int *element, int *ityptx, int *iboxed, int *nstext, int *ipar, double position[2],
            double *angle, int *istand, double *xlinsp, int *iustv, int *iusth, int *ier);
void cirdig(const int *model, const int *element, int *ityp, int *nbval, int *nbtxt, int *nbpar, int *nbwit,
            int *iwitns, int itolm[2], int *ier);
void check_draft_elem_plane(const int *model, const int *element, int *ier);

// ============================================================================
// Dimension and text records
// ============================================================================

// decimal mark: 2 a comma, anything else a point; set by the annotation pass.
extern int &decimal_separator_code;
int dim_subrecord_size(int address);
int read_dim_subrecord(int address, unsigned char *buffer);
int text_subrecord_size(int address);
int read_text_subrecord(int address, int bytes, unsigned char *buffer);
// kind 4 (angles) ends with the degree sign 239; decimals below 0 give
// degrees and minutes (-2) or degrees, minutes and seconds.
int format_dim_value(int kind, double value, int decimals, int unit_mode, int produce, int *length, char **text);

// ============================================================================
// Fonts
// ============================================================================

constexpr int BUILTIN_FONT_COUNT = 52;

struct Font_record {
    int number;
    int id;
    int builtin;
    int reported;
    int kind;
    float factor_1, factor_2, factor_3;
    char *name;   // 8 characters + NUL
    char *code;   // 4 characters + NUL
};

void get_graphism_font(int number, int length, char *text, int *kind, float *factor_1, float *factor_2,
                       float *factor_3);
void load_font_table(void);
// The number of the font named name (8 characters, blank padded): the last
// entry of that name, or the first of that name whose id is font_id; 1
// when no entry has the name. The factors are 1.0 unless a font matched;
// kind is set only then.
int get_font_info(const char *name, int font_id, int *kind, double *height_factor, double *width_factor,
                  double *third_factor);
// The number of the last font named name (8 characters, blank padded); 1
// when no entry has the name.
int get_font_number(const char *name);
// Empties the table and clears the reported flags of the built-in fonts.
void reset_font_reports(void);
int set_font_entry(int position, int number, const char *name, const char *code, int kind, float factor_1,
                   float factor_2, float factor_3, int id);

// ============================================================================
// Colour visualisation
// ============================================================================

constexpr int CVM_SET = 1;
constexpr int CVM_LAYER = 2;
constexpr int CVM_ETYPE = 3;
constexpr int CVM_VIEW = 4;

void read_visualisation_colour(int model, int key, int mode, int *colour, int *ier);
void find_backplane_view(int model, int element, int *set, int *view, int *ier);
// The backplane view cache (freed with the other plane caches by
// free_backplane_view_cache).
void free_backplane_views(void);
// The run's mode back to "not known yet" (program start).
void reset_visualisation_mode(void);
// The colour visualisation mode taken so far (0 before the first element without a colour).
int current_visualisation_mode(void);
// The mode a colour lookup uses now: the one taken, or the one the first
// lookup will take (from the options or the model), without taking it.
int walk_visualisation_mode(void);
