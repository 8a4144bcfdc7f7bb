// The traversal of a CATIA V4 model by the read leg: the model open with its
// title, the model read driver, the walk of the main workspace and of the
// details behind space dittos, the entity counts that size the GCO block, the
// element idents, sets and CATIA attributes, the mask file with its name
// lists, and the sets as entity attributes.
//
// Every walk here is bounded by the model itself (its max index records or
// its DATA end), so a damaged model ends a walk with a message, never a hang.
// The element readers the walk hands elements to are in cat_decode.h; the
// file layer under it in cat_model.h.
#pragma once

#include <cstdio>

#include "gco/gco.h"

// ============================================================================
// Model open, title and end of read
// ============================================================================

// file_kind: "MODEL   "; title in/out (81 bytes). 0, or the code of the
// interface emulation. On success the run's unit factor holds the model's unit.
[[nodiscard]] int open_cat_model(const char *file_kind, char *title, const char *path, int model);
// The path given to the last successful open_cat_model_checked ("" none).
const char *get_current_model_path(void);

// ============================================================================
// Model read driver
// ============================================================================

// The comment page: 80-character lines (a 9-character label, a blank, 70
// characters of text) in one DATA sub-record of the head element of the
// model's first element list.
constexpr int CAT_COMMENT_SUBRECORD = 20;

void dr_cat_filter(int model, int count, int *code);
void get_comment_line_count(int model, int *count, int *code);
// text 71 bytes, label 10 bytes; length 70 when the page has the line, else 0.
void get_comment_line(int model, int line, int *length, char *text, char *label, int *code);

// ============================================================================
// Main workspace traversal
// ============================================================================

// The passes and the walk of the main workspace into the block; count is the
// element count of count_ents_catia. 0, or -1 after a failure that stops it.
[[nodiscard]] int read_cat_gco(int model, int *gco_ids, GCO_block_struct *block, int count);

// ============================================================================
// Entity counting
// ============================================================================

int count_ents_catia(int model, int *highest);
int count_ents_ditto(int model, int *highest, int ditto, int parent, int end_workspace);
int cnt_ents_dditto(int model, int *highest, int ditto, int end_workspace);
int count_ents_csg(int model, int solid, int workspace);
void count_csg_prim_entities(int solid, int model, int primitive, int owner, int *count, int *ier);
int count_isol_prim_bodies(int solid, int model, int primitive);

// ============================================================================
// Entity set, ident and CATIA attributes
// ============================================================================

// set: the set record's number (1 when none); kind in: -1 use the record the
// entity search passed last, else walk the element's ring; out: 1, 2 or 4.
// owner: the element of the owning structural record (-1 none).
void get_ent_set(const int *element, int *set, int *kind, int *owner, int *type_info, int *ier);
// text holds at least 81 bytes; length 0 and "" when there is no ident.
void get_ent_ident(const int *element, int *length, char *text, int *ier);
// Copies the element's CATIA attributes onto the record (option read_attr). 0.
int read_cat_attributes(int model, int element, int type, Gco_data *record);

// ============================================================================
// Space dittos and details
// ============================================================================

// 1 while details may still be read; 1 from the entry into the selected
// component's detail.
extern int &detail_reading;
extern int &component_found;

// The ditto's 12 reals (3x3 scaled matrix by rows, translation).
int RD_ditto_CATIA(int model, int ditto, int parent, int *kept_entmask, GCO_block_struct *block, int *gco_ids,
                   int *num_ents, int nviews, int *views);
int read_detail_gco(int model, int ditto, int parent, int detail, const double transform[12], int *kept_entmask,
                    GCO_block_struct *block, int *gco_ids, int *num_ents, int nviews, int *views);
int read_ditto_entities_gco(int model, int detail, const double transform[12], int *kept_entmask,
                            GCO_block_struct *block, int *gco_ids, int *num_ents, int nviews, int *views);
void get_detail_name(const int *workspace, int *length, char *name, int *ier);

// ============================================================================
// Entity walk, mask test and the general element path
// ============================================================================

// jent in/out (0 starts; -1 at the end). 0 or the walk's code.
int next_entity(int model, int *jent, int *type, int *subtype, int *lmat, int *layer, int *sho, int *colour,
                int *colour_default);
int gcheck_mask_cat(int type, int subtype, int *layer, int sho);

// One traversal level's raw element buffer, grown to an element's size.
struct Cat_xmat {
    double *data;
    int capacity;  // doubles
};
int alloc_cat_xmat(Cat_xmat *xmat);
void free_cat_xmat(Cat_xmat *xmat);

// The label of an element type on the general path; null for other types.
const char *general_element_label(int type, int subtype);

// ============================================================================
// Mask file and entity masks
// ============================================================================

constexpr int LAYER_FILTER_NAME_SIZE = 81;
extern char (&layer_filter_name)[LAYER_FILTER_NAME_SIZE];

struct Name_mask_list {
    int count;
    char **names;      // owned, upper case
    int *values;
    int default_value;
};
extern Name_mask_list &set_mask;
extern Name_mask_list &tag_mask;
extern Name_mask_list &draft_mask;

void add_draft_mask(const char *name, int value);
void set_default_draft_mask(int value);
int check_set_mask(int model, int element);
int check_tag_mask(int model, int element);
int check_draft_mask(const char *name);
void free_set_mask(void);
void free_tag_mask(void);
void free_draft_mask(void);
int print_draft_mask_table(void);

// ============================================================================
// CATIA V4 attribute map
// ============================================================================

void load_attribute_map(void);
void next_cat_attribute(const int *element, const int *kind, const int *previous, int *next, int *end,
                        int *status);
int get_discrete_attr_def(int number, int *comments, char *ident, char *value);
int get_discrete_attr_value(int number, int q, char *text);
int get_numeric_attr_def(int number, char *unit, char *ident, char *comment);
void get_numeric_attr_value(const int *element, const int *number, int *found, double *value, int *status);
int get_text_attr_def(int number, char *ident, char *value);
int get_binary_attr_def(int number, char *ident, char *value);
void get_text_attr_value(const int *element, const int *number, int *found, char *text, int *status);

// ============================================================================
// Sets as entity attributes
// ============================================================================

int read_sets_gco(int model, GCO_block_struct *block, int count);
int read_fea_gco(int model, GCO_block_struct *block, int count);
