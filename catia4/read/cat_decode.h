// The element readers that the workspace traversal hands CATIA V4 elements
// to: the element information query, the data arrays and the decoders of
// plain geometric and drawing elements with their two progress lines, the
// colour conversion, the readers of composite curves, axis systems, NURBS,
// pipes, str and gpr elements and 3D texts, the whole-workspace passes of
// solids, faces, drafts and annotations, and the drawing services (planes,
// view visibility, block growth, draw dittos and symbols, grids, sets).
//
// Arguments follow the readers' own conventions: the emulated CATIA V4
// interface calls (dr_cat_data, read_cat_ent_data, the set walks) take every
// argument by pointer; the other readers take inputs by value and outputs by
// pointer. Every reader appends at the caller's entity count and advances it;
// the caller has grown the block first.
//
// It does not walk workspaces or apply masks; the traversal does that
// (cat_traverse.h).
#pragma once

#include "gco/gco.h"

// ============================================================================
// Element information, data arrays and entity decoding
// ============================================================================

// Type, subtype, data-array length (0 for the types without one), layer,
// show flag, colour index (the visualisation colour when the element has
// none; colour_default then 1) of an element; the status of the last
// interface call made.
int entity_info(int model, int element, int *ptype, int *stype, int *lmat, int *layer, int *show,
                int *colour, int *colour_default);

// Fills xmat with the element's data array. lmat in: the words xmat holds
// (0 or less: not compared); out: the element's lmat. ier 0, -1 xmat too
// small, 153 no reader for the type, or the sizing and reader codes.
void read_cat_ent_data(const int *model, const int *element, int *lmat, double *xmat, int *ier);
void dr_cat_data(const int *model, const int *element, int *lmat, double *xmat, int *ier);
// As dr_cat_data into *xmat, first growing *xmat (capacity *capacity words)
// to lmat words; the ier.
int util_dr_data(int model, int element, int lmat, double **xmat, int *capacity);

// Decodes the data array into the slot (entity, header, CATIA attributes);
// usage 'n' or 'g'. 0 when an entity was made, -1 otherwise.
int dr_cat_ent(int model, int element, double *xmat, int lmat, int type, int stype, int layer,
               char usage, Gco_data *slot);

// "Error: for catia id ..." naming the element by ident or type.
void report_cat_ent_error(int model, int element, int type);
// The READ line of an element read; gco_id below 0 ends it without an id.
void print_cat_ent_processed(int model, int element, int layer, const char *label, int gco_id);
// The same line for an element whose ident get_ent_ident has given already
// (length characters, none when not positive).
void print_cat_ent_processed_as(int element, const char *ident, int length, int layer, const char *label, int gco_id);

// A CATIA colour index into a packed 0xRRGGBB value, in place.
void cat_colour_to_rgb(int model, int *colour);

// ============================================================================
// Element readers that append their own entities
// ============================================================================

// The 3D texts attached to an element (when the text class is on), each a
// new dimension2 entity; the element type and view list go on to the view
// visibility. 0.
int dr_cat_text3d(int model, int element, int layer, int colour, int *num_ents, Gco_data *gco_data,
                  int type, int nviews, int *views);
// Double-byte Japanese text (IBM host codes) into Shift-JIS, in place; a
// text whose first byte is above 0x80 is left alone.
void convert_kanji_text(char *characters, int n);
// A 3D axis system into the slot: 0 made, 1000 the default axis (nothing
// made), -1 error.
int dr_cat_axis(int model, int element, double *xmat, int lmat, int layer, char usage, Gco_data *slot);
// The member curves of a composite curve into new slots; 0 or -1. The
// caller has room for count_ccv_entities of them.
int dr_cat_ccv(int model, int element, int layer, int colour, char usage, int *num_ents,
               Gco_data *gco_data);
// The member elements of a composite curve (malloc'ed, the caller frees
// them; -1 where a member could not be made; a nested composite curve as its
// own element); ier as get_ccv_curve_count, 1993 for a member chain that
// loops, 1998 when no member could be made.
void get_ccv_curves(int model, int element, int *count, int **members, int *ier);
// The curve entities a composite curve makes, nested ones included.
int count_ccv_entities(int model, int element, int depth);
// A NURBS curve (pcurve) or surface (psurface) in the next slot, with its
// gco_ids entry; 0 made or not selected, -1 failure.
int dr_cat_nurbs_crv(int model, int element, int type, int layer, int colour, int shown, int *gco_ids,
                     int *num_ents, Gco_data *gco_data);
int dr_cat_nurbs_srf(int model, int element, int type, int layer, int colour, int shown, int *gco_ids,
                     int *num_ents, Gco_data *gco_data);
// Pipes, pipe groups, str and gpr elements as primitive solids in new
// slots; ier 0 or -1 (str, gpr: the caller passes 0).
void dr_cat_pipe(double *xmat, int lmat, int element, int layer, int colour, Gco_data *gco_data,
                 int *num_ents, int *ier);
void dr_cat_pipe_group(double *xmat, int lmat, int element, int layer, int colour, Gco_data *gco_data,
                       int *num_ents, int *ier);
void dr_cat_str(double *xmat, int lmat, int element, int layer, int colour, Gco_data *gco_data,
                int *num_ents, int *ier);
void dr_cat_gpr(double *xmat, int lmat, int element, int layer, int colour, Gco_data *gco_data,
                int *num_ents, int *ier);

// ============================================================================
// Solids: passes over a workspace and the isolated-solid reader
// ============================================================================

// context: the traversal's kept copy of the entity-class mask, handed on to
// the macro reader. 0, or -1 when the workspace walk fails.
int read_csg_gco(int model, int count, int detail, int *context, int *gco_ids, GCO_block_struct *block,
                 int *num_ents);
int read_solide_gco(int model, int *gco_ids, GCO_block_struct *block, int nviews, int *views);
int read_vol_gco(int model, int *gco_ids, GCO_block_struct *block, int nviews, int *views);
int read_skin_gco(int model, int mode, int *gco_ids, GCO_block_struct *block, int nviews, int *views);
// The faces of a detail workspace as one-face bodies; limit bounds the walk.
int read_fac_gco(int model, int limit, int *gco_ids, Gco_data *gco_data, int *num_ents);
// An isolated (facetted) solid, one or several bodies, in new slots.
int RD_isol_CATIA(int model, int element, Gco_data *gco_data, int *gco_ids, int *num_ents);
// Bodies of an isolated solid; ier 0 or a walk code.
int count_isol_bodies(int element, int *ier);
// The solid element an isolate primitive refers to; ier 0 or a walk code.
int get_isol_solid_id(int primitive, int *ier);
// The primitive's kind, colour index and its two placements (12 reals each,
// model form).
void get_primitive_catia(const int *model, const int *solid, const int *primitive, int *type, int *colour,
                         double *trasfc, double *traspa, int *ier);
// The contour of a contour primitive: curve count, frame (9 reals), closure,
// domain count.
void get_contour_data_catia(const int *model, const int *solid, const int *primitive, int *nbct,
                            double *frame, int *iclos, int *nbdom, int *ier);
// The per-layer tables of the face and geometry layer recorder, cleared
// before every model.
void clear_face_geom_lays(void);

// ============================================================================
// Drawings: drafts, planes, views, annotations, draw dittos and symbols, sets
// ============================================================================

// The drafts: drawings and views in new slots, with the view list (ids of
// the drawings, malloc'ed, the caller frees it). 0.
int read_draft_gco(int model, int capacity, int *gco_ids, Gco_data *gco_data, int *num_ents, int *nviews,
                   int **views);
// Grows the block to capacity slots (new slots free) with the views'
// visibility masks; on failure the block stays as it was.
void realloc_gco_data(GCO_block_struct *block, int capacity, int nviews, int *views);
// Records which views show entity index (made from element); 0 or a code.
int set_entity_view_visibility(int model, Gco_data *gco_data, int count, int index, int element,
                               double *xmat, int lmat, int type, int nviews, int *views);
// The faces of the main workspace; 0, -1 out of memory, -2 search failed.
int read_fac_gco_block(int model, int *gco_ids, GCO_block_struct *block, int nviews, int *views);
// The background plane of a drafting element, made current; 0 found.
int entity_bpln(int model, int element, int type, int subtype, int *plane);
int bpln_in_drawing(int plane, Gco_data *gco_data, int count);
int is_draw_bpln(Gco_data *gco_data, int count, int plane);
// The plane's placement as 4 rows of 3 (matrix rows, then translation).
int get_bpln_transform(int model, int plane, double transform[4][3]);
// The annotation pass; 0, or -1 when the element search failed. The block
// grows (with the drawings' view masks) before every append.
int read_all_ann_gco(int model, int capacity, int *gco_ids, GCO_block_struct *block, int *num_ents, int ndrawings,
                     int *drawings);
// Draw ditto and draw symbol (colour packed RGB); negative on failure.
int RD_dditto_CATIA(int model, int element, int parent, int colour, GCO_block_struct *block, int *gco_ids,
                    int plane, int *num_ents, int nviews, int *views);
int RD_dsymbol_CATIA(int model, int element, int *layer, int show, int parent, int colour,
                     GCO_block_struct *block, int *gco_ids, int plane, int *num_ents, int nviews, int *views);
// Draw point and line grids; 0, -1 or the plane status.
int dr_cat_dpg(int model, int element, int lmat, double *xmat, int layer, GCO_block_struct *block, int nviews,
               int *views);
int dr_cat_dlg(int model, int element, int lmat, double *xmat, int layer, GCO_block_struct *block, int nviews,
               int *views);
// The set ring of the current workspace (0 starts it; end 1 back at the
// workspace) and the member ring of one set (0 starts it; end 1 at its end).
void next_workspace_set(const int *model, const int *current, int *next, int *end, int *ier);
void next_set_member(const int *model, const int *set, const int *current, int *next, int *end, int *ier);
// The "SET" attribute (code 11001); -2 when the entity has one already.
int add_set_attribute(Gco_data *gco_data, int id, const char *name);
