// The RERERE writer's own routines beneath the write driver: the run-wide
// writer context, the entity report, names and attributes, display
// parameters and layers, the definition data of splines and conics, the
// per-type writers of points, curves, surfaces, planes, axis systems and
// faceted solids, and the materials. The program frame sees only the driver
// entries of rerere/rerere.h; everything here is for the write leg itself.
//
// Every per-type writer takes a copy of the creation context, the gco id,
// the block's entity array and written_id; it returns 0 when it wrote the
// entity (written_id then holds the new entity's identifier) and -1 when it
// failed, having printed its own message, counted the failure and left
// written_id unchanged. The writers run inside the transaction that their
// caller opened for the entity, except the composite-curve writer, which
// manages its own.
#pragma once

#include <vector>

#include "runtime/run_state.h"

#include "gco/gco.h"
#include "platform/icem/dbasis.h"

// ---- writer context ------------------------------------------------------------------------
// One row of statistics per RERERE entity type number 0 .. 204 (the numbers
// are the database layer's DBASIS_ type numbers); columns standalone,
// subordinate and failed. Row 0 is never reported; its first int holds
// RERERE_WRITE_MARK while a write runs.
constexpr int RERERE_STATS_ROWS = 205;
constexpr int RERERE_STANDALONE = 0;
constexpr int RERERE_SUBORDINATE = 1;
constexpr int RERERE_FAILED = 2;
constexpr int RERERE_WRITE_MARK = 240603;

// The marks of the face and shell writers' scratch map: which entries the
// last write set, so that the next one puts back only those.
struct Rerere_face_marks {
    int *map = nullptr;  // the map the marks belong to
    int size = 0;
    std::vector<int> marked;
};

// Every run-wide value of the writer in one record, so that a fresh record
// is a fresh writer.
struct Rerere_state {
    int entity_stats[RERERE_STATS_ROWS][3] = {};
    // One int per gco id, lent to the face, shell and solid writers as their
    // working map; owned by the driver (null outside a write).
    int *id_map = nullptr;
    int error_count = 0;    // failed entities and preparation steps
    int writing_group = 0;  // 1 while the members of a standalone group are written
    // The groups on the way down of the group walks: a group met again on
    // its own path holds itself.
    std::vector<int> flatten_path;
    std::vector<int> write_path;
    Rerere_face_marks face_marks;
    // The environment, read once at the start of the run:
    bool trace_edge_splits = false;     // ICEM_TSURF_INFO set: the edge splitting's trace lines
    bool create_dummy_groups = false;   // KS_RERERE_CREATE_DUMMY_GROUPS set: a group around each standalone entity
};
extern Rerere_state rerere_state;

// The writer context under the names the writers use: members of rerere_state.
extern int (&rerere_entity_stats)[RERERE_STATS_ROWS][3];
extern int *&rerere_id_map;
extern int &rerere_error_count;
// rerere_error_flag and rerere_warning_flag: the run-wide flags of runtime/run_state.h.
extern int &rerere_writing_group;

// Clears every row and marks row 0 as in a write.
void reset_rerere_entity_stats(void);
// The writer's record to a fresh one (the lent id map freed, the
// environment read) and the run's error and warning flags to 0.
void reset_rerere_state(void);
// One more written entity in the row, in the column of rerere_writing_group.
void count_rerere_written(int row);
// Sets rerere_error_flag and counts one failed entity in the row.
void count_rerere_failed(int row);
// A warning of the writer: the line through the warning printer, and
// rerere_warning_flag set, so that the write ends with its warning line.
void print_rerere_warning(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The common end of a creator call. When the call failed (an error in err
// or no entity): "Error: %s\n" with the layer's message, the failure
// counted in row, -1. Otherwise written_id takes the entity's identifier,
// the entity is named after the gco entity, counted in row, handed back in
// handle (when not null), and 0.
int finish_rerere_entity(const DbasisRelPtr &created, const DbasisErrorDescription &err, int row,
                         Gco_data *gco_data, int gco_id, int *written_id, DbasisRelPtr *handle);

// ---- entity report ---------------------------------------------------------------------------
// The row name of a RERERE entity type number; "" for a number without one.
const char *rerere_entity_type_name(int row);
// The table of written entities per type, to the screen and the progress file.
void print_rerere_entity_report(void);
// The column heading of a table of RERERE entities and the ruler under it
// and at its end.
extern const char *const rerere_table_columns;
extern const char *const rerere_table_rule;
// Text straight into the progress file (the XML elements of those tables).
void write_rerere_table_xml(const char *text);
// One row of a table of RERERE entities (written or read): the row's name
// padded to 25 characters, the total and the three counts, to the screen and
// to the progress file (a LIST line, or a ks_ent element in XML mode).
void print_rerere_table_row(int row, long long standalone, long long subordinate, long long failed);

// ---- names and attributes ---------------------------------------------------------------------
constexpr int RERERE_NO_INT_ATTRIBUTE = -99999;
// Renames the database entity after the gco entity's TAG (trailing blanks
// removed) when write_names is on; a refusal is a warning.
void write_rerere_name(const DbasisEntity &entity, Gco_data *gco_data, int gco_id);
// A malloc'ed copy of the first text value of the entity's attribute known
// by the name (or, for a name the writer does not know, named so); null.
char *get_named_text_attribute(Gco_data *gco_data, int gco_id, const char *name);
// Adds (or, for the codes that take a new value, overwrites) the int
// attribute known by the name. 0, or -2 when an attribute of that code was
// already there and is left as it was. A gco id below 0 does nothing.
int add_named_int_attribute(Gco_data *gco_data, int gco_id, const char *name, int value, char flag);
// The tables and rules behind the two routines above, for a program whose
// tables differ in a few rows. The code of a text name (its whole-name
// rows, then the rows matched by a part of it, a row of skip_code passed
// over; 0 passes none) and of an int name (the adders' rows), 0 for a name
// without one.
int named_text_attribute_code(const char *name, int skip_code);
int named_int_attribute_code(const char *name);
// The first text attribute of the code (of the name when code is 0), as a
// new copy; null.
char *get_coded_text_attribute(Gco_data *gco_data, int gco_id, int code, const char *name);
// add_named_int_attribute for a code and flag the caller found.
int add_coded_int_attribute(Gco_data *gco_data, int gco_id, int code, char known_flag, const char *name, int value);
// The value of the last int attribute known by the name; RERERE_NO_INT_ATTRIBUTE.
int get_named_int_attribute(Gco_data *gco_data, int gco_id, const char *name);
// The export attribute from the entity's "ICEM_SRC" or "PUBLISH" text.
// Texts longer than RERERE_EXPORT_TEXT_MAX characters are cut to it with a
// warning.
constexpr int RERERE_EXPORT_TEXT_MAX = 127;
void write_export_attribute(const DbasisEntity &entity, Gco_data *gco_data, int gco_id);
// A double attribute with the type identifier, made dormant when asked.
void write_double_attribute(const DbasisEntity &entity, double value, int identifier, int dormant);

// ---- display parameters and layers ------------------------------------------------------------
// Display parameters whose shading material is the gco entity's
// MATERIAL_GUMID, for a new group, spline surface, scan, shell or face.
void write_rerere_display(DbasisEntry entry, const DbasisEntity &entity, Gco_data *gco_data, int gco_id);
// Layers of everything a written face consists of: the gco face's layer,
// its surface's and edge curves' own layers for the surface and curves.
// 0, or -1 when memory ran out.
int set_rerere_layers(Gco_data *gco_data, int face_id, const DbasisFace &face);

// ---- spline and conic definition data ----------------------------------------------------------
// The ellipse arguments of an arc or ellipse: centre, major and minor axis
// vectors, minor/major ratio and the angle range (end above start). -1 with
// a message for a hyperbola or parabola.
int get_conic_ellipse_data(Gco_data *gco_data, int gco_id, double centre[3], double major[3],
                           double minor[3], double *ratio, double angles[2]);
// The conic's centre (its vertex) in model coordinates, as the database
// holds it.
void get_conic_model_centre(const Gco_conic *conic, double centre[3]);
// Fills the record from the pcurve in dimension 3 or 2 (origin added to the
// poles). Makes the pcurve's trim explicit and, with ensure_bezier on for
// curves, a single-span pcurve a Bezier on 0 .. 1; both changes stay in the
// model, and *pcurve may be a new pointer afterwards. 0 or -1.
int get_pcurve_spline_data(Gco_pcurve **pcurve, int dimension, DbasisDefDataSplCurve *record);
// Fills the record from the psurface (not changed). 0 or -1.
int get_psurface_spline_data(const Gco_psurface *psurface, DbasisDefDataSplSurface *record);
// The parameter range of an edge's 3D curve as its definition data carries
// it: conic angles, (0, 1) for a string, a pcurve's range after its trim and
// Bezier conversion (which this makes in the model). 0, or -1 with a message.
int get_edge_curve_range(Gco_data *gco_data, int curve_id, double range[2]);

// ---- point and curve writers -----------------------------------------------------------------------
[[nodiscard]] int write_rerere_point(DbasisEntry entry, int gco_id, Gco_data *gco_data, int *written_id);
[[nodiscard]] int write_rerere_conic(DbasisEntry entry, int gco_id, Gco_data *gco_data, int *written_id,
                                     DbasisRelPtr *handle);
[[nodiscard]] int write_rerere_string(DbasisEntry entry, int gco_id, Gco_data *gco_data, int *written_id,
                                      DbasisRelPtr *handle);
[[nodiscard]] int write_rerere_pcurve(DbasisEntry entry, int gco_id, Gco_data *gco_data, int *written_id,
                                      DbasisRelPtr *handle);
[[nodiscard]] int write_rerere_cst(DbasisEntry entry, int gco_id, Gco_data *gco_data, int *written_id);
[[nodiscard]] int write_rerere_comp_crv(DbasisEntry entry, int gco_id, Gco_data *gco_data, int *written_id);

// ---- surface, plane, axis and faceted-solid writers -----------------------------------------------------
[[nodiscard]] int write_rerere_psurface(DbasisEntry entry, int gco_id, Gco_data *gco_data, int *written_id);
// Both convert the entity to a psurface for good (type 7) before writing it.
[[nodiscard]] int write_rerere_tcylinder(DbasisEntry entry, int gco_id, Gco_data *gco_data, int *written_id);
[[nodiscard]] int write_rerere_srevolution(DbasisEntry entry, int gco_id, Gco_data *gco_data, int *written_id);
[[nodiscard]] int write_rerere_axis(DbasisEntry entry, int gco_id, Gco_data *gco_data, int *written_id);
[[nodiscard]] int write_rerere_plane(DbasisEntry entry, int gco_id, Gco_data *gco_data, int *written_id);
[[nodiscard]] int write_rerere_fsol(DbasisEntry entry, int gco_id, Gco_data *gco_data, int *written_id);

// ---- materials and colours ---------------------------------------------------------------------
// Mode 1 (write_material) or 2 (write_material_brep): materials from the
// colours of solids, faceted solids and groups (mode 1 also psurfaces and
// faces), a new active material table, and MATERIAL_GUMID on each entity
// that has a material. Runs inside one transaction of the caller. 0.
int write_rerere_materials(int mode, DbasisDatabase *db, GCO_block_struct *block);
