// The RERERE read leg: read_rerere_gco turns an ICEM Surf database into the
// entities of a GCO block through the database layer. Here are the driver
// and its group walk, the reader run state that every entity reader shares,
// the read statistics, the entity readers, and the named text and material
// attributes the readers attach. The program frame needs only
// read_rerere_gco; pellory's leg shares the entity readers.
//
// The entity reader contract: a reader takes the database entity's handle,
// the block's entity array (or the block, for readers that grow it
// themselves) and the next free gco id by address; it appends its entities
// from *next_id on and leaves *next_id after the last one. 0 when the entity
// was read, non-zero when it was not (a failed reader may leave *next_id
// advanced). Readers given only the array rely on the walk's growth rule
// for free records.
#pragma once

#include <vector>

#include "gco/gco.h"
#include "platform/icem/dbasis.h"
#include "rerere/read/read_options.h"
#include "rerere/writer.h"

// ---- the driver ------------------------------------------------------------------------------
// Result codes of read_rerere_gco; the program frame maps 2 and 3 to its
// exit codes.
enum Rerere_read_result : int {
    RERERE_READ_OK = 0,
    RERERE_READ_NO_MEMORY = -1,   // the entity array could not be allocated
    RERERE_READ_NO_DATABASE = 2,  // the database cannot be accessed or opened
    RERERE_READ_NO_ENTITIES = 3,  // neither a work plane nor a group member
};
// Reads the database at path into the empty block (its read_leg_code goes
// into the header entity, record 0). Members that fail are reported and
// counted and do not change the result.
[[nodiscard]] int read_rerere_gco(const char *path, GCO_block_struct *gco_block);
// The same on a database that is already open (path names it in messages
// and gives the design's name); read_rerere_gco opens the file and calls it.
[[nodiscard]] int read_rerere_database(DbasisDatabase *db, const char *path, GCO_block_struct *gco_block);

// Adds the entity-count estimate of every member of the group (recursively
// for sub-groups) to *count, which the caller sets to 0. 0.
int count_rerere_group_entities(const DbasisGroup &group, int *count);
// Reads the group's members in order through the dispatch table. 0, or -1
// when the block cannot be grown or the group's GCO group cannot be made.
[[nodiscard]] int read_rerere_group(const DbasisGroup &group, GCO_block_struct *gco_block, int *next_id);
// Reads the work planes and working vectors of the database's entity list.
// 0, or -1 when its GCO group cannot be made or the block cannot be grown.
[[nodiscard]] int read_rerere_work_planes(const DbasisGroup &top_group, const IcArray<DbasisRelPtr> &entities,
                                          GCO_block_struct *gco_block, int *next_id);
// The display-list listing (read_variants): INFO lines only, nothing added.
void list_rerere_display_lists(DbasisDatabase *db, GCO_block_struct *gco_block);

// Free records the walk keeps before each member, and the step it grows by.
constexpr int RERERE_READ_HEADROOM = 50;
// Grows the block when fewer than max(RERERE_READ_HEADROOM, needed) records
// are free above next_id. 0, or -1 when it cannot grow.
int ensure_rerere_read_room(GCO_block_struct *gco_block, int next_id, int needed);
// The records a member of the database type will add (a group: its own
// members are checked one by one, so 1).
int estimate_rerere_member(const DbasisEntity &member);

// ---- reader run state ------------------------------------------------------------------------------
// The read options and the run state (rerere/read/read_options.h) are set
// by the option stage before a read and shared by every entity reader.
// The GCO layer of a database layer number taken as a signed 32-bit value:
// the base layer when it lies outside the layer range.
int rerere_read_layer(int database_layer);

// ---- read statistics ------------------------------------------------------------------------------
// Rows by database entity type 0 .. 204 and the columns standalone,
// subordinate, failed, as in the write report (rerere/writer.h). Row 0
// holds the mark in its first column during a read.
extern unsigned (&rerere_read_statistics)[RERERE_STATS_ROWS][3];  // rerere_read_state.statistics
void reset_rerere_read_statistics(void);
// One more in the column of the row; types outside the table count nowhere.
void count_rerere_read(int type, int column);
// The table "List of RERERE entities read" to the screen and the progress file.
void print_rerere_read_statistics(void);

// ---- simple entity readers -------------------------------------------------------------------------
[[nodiscard]] int read_rerere_point(const DbasisPoint &point, Gco_data *gco_data, int *next_id);
[[nodiscard]] int read_rerere_line(const DbasisLine &line, Gco_data *gco_data, int *next_id);
[[nodiscard]] int read_rerere_ellipse(const DbasisEllipse &ellipse, Gco_data *gco_data, int *next_id);
// -1 also for a curve whose counts or breakpoint multiplicities do not make
// a knot vector of its degree and control points.
[[nodiscard]] int read_rerere_3d_spline(const DbasisSplCrv &curve, Gco_data *gco_data, int *next_id);
[[nodiscard]] int read_rerere_spline_surface(const DbasisSplSrf &surface, Gco_data *gco_data, int *next_id);
[[nodiscard]] int read_rerere_work_plane(const DbasisWPlane &plane, Gco_data *gco_data, int *next_id);
[[nodiscard]] int read_rerere_work_vector(const DbasisWVector &vector, Gco_data *gco_data, int *next_id);
// One member curve of a composite curve, counted and reported here.
[[nodiscard]] int read_rerere_comp_curve_member(const DbasisEntity &member, GCO_block_struct *gco_block, int *next_id);

// ---- readers of faces, shells, polygon and composite curves and scans --------------------------------
[[nodiscard]] int read_rerere_face(const DbasisFace &face, GCO_block_struct *gco_block, int *next_id, int standalone,
                                   int *face_id, double tolerance, const char *source_name);
// 0, also when the faces had to be read as separate open solids before
// sewing; -1 on an error or a failed sewing (its faces are then appended as
// separate open solids all the same). *next_id ends at the block's num_ents.
[[nodiscard]] int read_rerere_shell(const DbasisShell &shell, GCO_block_struct *gco_block, int *next_id);
[[nodiscard]] int read_rerere_polygon_curve(const DbasisPolygon &polygon, Gco_data *gco_data, int *next_id);
[[nodiscard]] int read_rerere_composite_curve(const DbasisCurveComposite &composite, GCO_block_struct *gco_block,
                                              int *next_id);
[[nodiscard]] int read_rerere_scan(const DbasisScan &scan, Gco_data *gco_data, int *next_id);
// Faces the free Bezier patches of the block (auto_face). 0, or -1.
int auto_face_bezier_patches(GCO_block_struct *gco_block);

// ---- face reading steps ------------------------------------------------------------------------
// The (u,v) curve of a directed edge as a planar 'n' pcurve (trimmed and
// reversed as the edge uses it). 0; 10 when trimmed to nothing (no curve);
// -1 for a curve that is not a 2D spline or cannot be made.
int read_surface_curve_pcurve(const DbasisDirEdge &diredge, Gco_pcurve **pcurve);
// The 3D curve of the (u,v) curve on the surface record; a curve collapsing
// to a point gives no curve and the start point -0.123456789 thrice. 0, -1.
int make_edge_curve_3d(Gco_data *gco_data, int surface, Gco_pcurve *uv, Gco_pcurve **curve, double start[3],
                       double tolerance);
// Cuts 2D edges whose control polygon turns at a full-multiplicity knot.
// 0 (lists replaced), 10 (a trim failed; lists untouched), -1 (memory).
int split_uv_edges_at_kinks(std::vector<Gco_pcurve *> &edges, std::vector<int> &loop_sizes, int nloops, int *n);
// "PUBLISH" (code 21104, flag 'u') with the text; -2 when one exists.
int add_publish_attribute(Gco_data *gco_data, int id, const char *text);

// ---- angle tolerances of bodies and composite curves ------------------------------------------
// Sets the first value of the entity's ANGLE_TOLERANCE (DORMANT_ANGLE_TOLERANCE),
// adding the attribute when it has none; entities other than solids, open
// solids and composite curves are left alone.
void set_angle_tolerance_attribute(Gco_data *gco_data, int id, double value);
void set_dormant_angle_tolerance_attribute(Gco_data *gco_data, int id, double value);

// ---- one-face open solids ----------------------------------------------------------------------
// An open solid of its own for every face of the block. 0, or -1.
int make_face_open_solids(GCO_block_struct *gco_block);
int auto_face_free_bezier_patches(GCO_block_struct *gco_block);
int auto_face_group_bezier_patches(GCO_block_struct *gco_block, int group);

// ---- face split along surface knot lines ---------------------------------------------------------
// Cuts the face where its psurface's knots in the direction (1 u, 2 v) have
// a multiplicity of at least degree - allowance + 1, recursively; the new
// faces' ids are appended to ids. 0, or -1.
int split_face_at_knot_lines(GCO_block_struct *block, int face, int allowance, int direction, std::vector<int> &ids);
// Across u, then across v. 0 with the faces added (*added malloc'd, the
// caller frees), or -1.
int split_face_surface(GCO_block_struct *block, int face, int allowance, int *nadded, int **added);
// Splits every face of the solid, the new faces joining their shell. 0, -1.
int split_solid_face_surfaces(GCO_block_struct *block, int solid, int allowance);

// ---- named text attributes -------------------------------------------------------------------------
// The attribute code of a name on the read side; *flag becomes ATTR_KNOWN
// where the name is a known one and is left as the caller set it otherwise.
int attribute_code_for_name(const char *name, char *flag);
// Its two halves, for a program whose table differs in a few rows: the
// rows matched by the whole name, then those matched by a part of it (a
// row of skip_code passed over; 0 passes none). 0 when no row matches,
// with *flag untouched.
int exact_attribute_name_code(const char *name, char *flag);
int contained_attribute_name_code(const char *name, char *flag, int skip_code);
// The second half of add_named_text_attribute, for a caller that found the
// code itself: the same results, the name taken as it is.
int add_coded_text_attribute(Gco_data *gco_data, int gco_id, int code, char flag, const char *name, const char *value);
// Adds a text attribute coded by its name. 0 (also when nothing is to be
// done: a null name or value, a negative id); -2 when the entity holds the
// code already and the code is not repeatable; -1 when it cannot be made.
// A name of more than 80 characters is taken by its first 80 (the caller's
// text is left as it is).
int add_named_text_attribute(Gco_data *gco_data, int gco_id, const char *name, const char *value);

// ---- material attributes ---------------------------------------------------------------------------
constexpr int RERERE_MATERIAL_FIRST_VALUE = 100;
// The attributes of the active material table's material of that number
// (name, colours and their coefficients, the scalar properties, COLOUR).
void add_rerere_material_attributes(Gco_data *gco_data, int gco_id, int material);
// One colour attribute (codes 99991001 .. 99991004, 99991010) or one real
// attribute (99991005 .. 99991009, 99991011 .. 99991015). 0, -2 when the
// entity holds the code already, -1 when it cannot be made.
int add_material_int_attribute(Gco_data *gco_data, int gco_id, int first, int value, int code);
int add_material_real_attribute(Gco_data *gco_data, int gco_id, double first, double value, int code);
// R x 65536 + G x 256 + B of the components 0..1.
int pack_rerere_colour(const double rgb[3]);
// The debug dump of every material of the active material table.
void print_rerere_materials(void);
// The shading material number of an entity's display parameters of the
// given kind; -1 when it has none.
int rerere_surface_material(const DbasisEntity &entity);
int rerere_group_material(const DbasisEntity &entity);
int rerere_face_material(const DbasisEntity &entity);
int rerere_shell_material(const DbasisEntity &entity);
