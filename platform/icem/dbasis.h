// The ICEM Surf database layer: our own stand-in for the ICEM Surf database
// interface libraries, which the RERERE writer and reader reach a database
// through. It offers only what those legs call: an application that opens,
// saves and closes databases, transactions, the creators and mutators of
// DbasisM, DbasisMAttrib and DbasisMDisplay, typed handles with their read
// queries, and the maps between display attributes, materials and records.
//
// A database lives in memory and is stored in a file of our own format in
// one of two forms, ASCII or binary (see dbasis_file.h). Entities are
// numbered from 1 in the order they were made; a handle is the database and
// that number. Handles are plain values: cast() narrows one to a class and
// gives a null handle when the entity is not of that class.
//
// Conventions where the writer and the reader see one value differently:
// - open_database takes the file path from its third argument (the file
//   name) and, when that is null, from its second;
// - an ellipse is created with the parameter range of its parametric form;
//   get_parameter_range of DbasisEllipse answers with the angles measured
//   from the major axis to the start and end points, which is what readers
//   convert back;
// - a directed edge's surface curve runs with its loop unless it was created
//   with reversed_2d; is_reversed_from_loop answers that flag only, never the
//   sense of the 3D edge;
// - splines are stored clamped: a curve or surface given with end
//   multiplicities below degree + 1 is clamped by knot insertion (the shape
//   over its valid range is unchanged), so a reader may take every end
//   breakpoint as degree + 1 fold.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/icem/dbasis_defdata.h"
#include "platform/icem/dbasis_list.h"
#include "platform/icem/icgc.h"

class DbasisDatabase;
struct Dbasis_record;

// ---- entity type numbers -----------------------------------------------------------
constexpr int DBASIS_GROUP = 1;
constexpr int DBASIS_POINT = 10;
constexpr int DBASIS_LINE = 11;
constexpr int DBASIS_ELLIPSE = 12;
constexpr int DBASIS_SPLINE_CURVE = 14;
constexpr int DBASIS_POLYGON = 15;
constexpr int DBASIS_SURFACE_CURVE = 17;
constexpr int DBASIS_SPLINE_SURFACE = 19;
constexpr int DBASIS_SCAN = 20;
constexpr int DBASIS_CURVE_COMPOSITE = 21;
constexpr int DBASIS_SHELL = 31;
constexpr int DBASIS_FACE = 32;
constexpr int DBASIS_LOOP = 34;
constexpr int DBASIS_DIREDGE = 35;
constexpr int DBASIS_EDGE = 36;
constexpr int DBASIS_VERTEX = 37;
constexpr int DBASIS_WORK_PLANE = 65;
constexpr int DBASIS_WORKING_VECTOR = 68;
constexpr int DBASIS_MATERIAL = 72;
constexpr int DBASIS_MATERIAL_TABLE = 73;
constexpr int DBASIS_COLOR = 74;
constexpr int DBASIS_COLOR_TABLE = 75;
constexpr int DBASIS_ENTITY_SET = 77;
constexpr int DBASIS_EXPORT_ATTRIB = 109;
constexpr int DBASIS_DOUBLE_ATTRIB = 110;
constexpr int DBASIS_DISPLAY_GROUP = 120;
constexpr int DBASIS_DISPLAY_SURFACE = 121;
constexpr int DBASIS_DISPLAY_SCAN = 122;
constexpr int DBASIS_DISPLAY_SHELL = 123;
constexpr int DBASIS_DISPLAY_FACE = 124;
// The kind number of geometric objects in DbasisEntity::is_a.
constexpr int DBASIS_KIND_GOBJECT = 2008;

// ---- errors and arguments ------------------------------------------------------------

// What went wrong in a call; cleared by every call that is given it.
class DbasisErrorDescription {
public:
    bool is_error() const { return error_; }
    const char *get_message() const { return message_.c_str(); }
    void clear()
    {
        error_ = false;
        message_.clear();
    }
    void set(const std::string &message)
    {
        error_ = true;
        message_ = message;
    }

private:
    bool error_ = false;
    std::string message_;
};

struct DbasisAllocationScheme {
    int scheme_type = 0;
    DbasisAllocationScheme(int type = 0) : scheme_type(type) {}
};

// What get_db_info finds out about a database file.
struct DbasisFileInfo {
    int ascii = 0;          // 1 for the ASCII form, 0 for the binary form
    int version = 0;        // format version
    long long size = 0;     // bytes
};

// ---- handles -------------------------------------------------------------------------

// A handle to one entity: its database and its number (0 for none).
class DbasisRelPtr {
public:
    DbasisRelPtr() = default;
    DbasisRelPtr(DbasisDatabase *db, int id) : db_(id > 0 ? db : nullptr), id_(db && id > 0 ? id : 0) {}
    bool is_null() const;
    DbasisDatabase *get_db() const { return db_; }
    int get_raw_id() const { return id_; }
    bool operator==(const DbasisRelPtr &o) const { return db_ == o.db_ && id_ == o.id_; }

protected:
    Dbasis_record *record() const;  // null for a null handle

    DbasisDatabase *db_ = nullptr;
    int id_ = 0;
};
using DbasisRelativePtr = DbasisRelPtr;

// Any entity, with the queries every entity answers.
class DbasisEntity : public DbasisRelPtr {
public:
    DbasisEntity() = default;
    static DbasisEntity cast(const DbasisRelPtr &p);
    int get_id() const;
    const char *get_name() const;  // "" when unnamed
    int get_entity_type() const;   // the type numbers above; 0 for a null handle
    int get_version() const;
    int get_layer_number() const;
    bool is_dormant() const;
    bool is_in_final_list() const;
    // 1 when the entity is of the kind: DBASIS_KIND_GOBJECT for geometric
    // objects, otherwise an entity type number.
    bool is_a(int kind) const;
    // The display-parameter entity; null when it has none.
    DbasisRelPtr get_display_parameter(int which = 0) const;
    // Appends the entity's attributes of the attribute type (109 export,
    // 110 double); returns how many.
    int get_attribs(IcArray<DbasisRelPtr> &list, int attrib_type) const;
    // The name; with full, preceded by the names of the groups that hold it
    // below the top-level group, joined by the separator.
    void get_entity_name(IcString &name, bool full, char separator) const;

protected:
    DbasisEntity(const DbasisRelPtr &p) : DbasisRelPtr(p) {}
    static DbasisRelPtr cast_to(const DbasisRelPtr &p, bool ok);
};

// Narrowing classes without members of their own.
class DbasisBasicEntity : public DbasisEntity {
public:
    DbasisBasicEntity() = default;
    static DbasisBasicEntity cast(const DbasisRelPtr &p);
};
class DbasisGObject : public DbasisEntity {
public:
    DbasisGObject() = default;
    static DbasisGObject cast(const DbasisRelPtr &p);
};
class DbasisMObject : public DbasisEntity {
public:
    DbasisMObject() = default;
    static DbasisMObject cast(const DbasisRelPtr &p);
};

class DbasisGroup : public DbasisEntity {
public:
    DbasisGroup() = default;
    static DbasisGroup cast(const DbasisRelPtr &p);
    int get_members(int show, IcArray<DbasisRelPtr> &list, bool recursive) const;
};

class DbasisPoint : public DbasisEntity {
public:
    DbasisPoint() = default;
    static DbasisPoint cast(const DbasisRelPtr &p);
    const double *get_position_ptr() const;
};

class DbasisLine : public DbasisEntity {
public:
    DbasisLine() = default;
    static DbasisLine cast(const DbasisRelPtr &p);
    void get_start_point(double start[3]) const;
    const double *get_vector_ptr() const;
};

class DbasisEllipse : public DbasisEntity {
public:
    DbasisEllipse() = default;
    static DbasisEllipse cast(const DbasisRelPtr &p);
    const double *get_center_ptr() const;
    const double *get_axis_1_ptr() const;  // major axis vector
    const double *get_axis_2_ptr() const;  // minor axis vector
    double get_length_axis_1() const;
    double get_length_axis_2() const;
    bool is_circle() const;
    // Start and end angle, measured from the major axis (see the top).
    void get_parameter_range(double range[2]) const;
};

// A spline curve in space; DbasisSplSCrv is the same in a surface's (u,v)
// plane. Breakpoints are the distinct knots of the full knot vector.
class DbasisSplCrv : public DbasisEntity {
public:
    DbasisSplCrv() = default;
    static DbasisSplCrv cast(const DbasisRelPtr &p);
    int get_dimension() const;
    int get_degree() const;
    int get_n_control_points() const;
    bool is_rational() const;
    bool is_bezier() const;
    const double *get_weights_ptr() const;         // null when not rational
    const double *get_control_points_ptr() const;  // dimension values per point
    int get_n_bp() const;
    const int *get_bp_mult_ptr() const;
    const double *get_bp_val_ptr() const;
    void get_parameter_range(double range[2]) const;

protected:
    DbasisSplCrv(const DbasisRelPtr &p) : DbasisEntity(p) {}
};
class DbasisSplSCrv : public DbasisSplCrv {
public:
    DbasisSplSCrv() = default;
    static DbasisSplSCrv cast(const DbasisRelPtr &p);
};

class DbasisSplSrf : public DbasisEntity {
public:
    DbasisSplSrf() = default;
    static DbasisSplSrf cast(const DbasisRelPtr &p);
    int get_degree_u() const;
    int get_degree_v() const;
    int get_n_control_points_u() const;
    int get_n_control_points_v() const;
    bool is_rational() const;
    bool is_bezier() const;
    const double *get_weights_ptr() const;
    const double *get_control_points_ptr() const;  // 3 values per point, u fastest
    int get_n_bp_u() const;
    int get_n_bp_v() const;
    const int *get_bp_mult_u_ptr() const;
    const int *get_bp_mult_v_ptr() const;
    const double *get_bp_val_u_ptr() const;
    const double *get_bp_val_v_ptr() const;
};

class DbasisPolygon : public DbasisEntity {
public:
    DbasisPolygon() = default;
    static DbasisPolygon cast(const DbasisRelPtr &p);
    int get_type() const;
    int get_n_points() const;
    const double *get_points_ptr() const;  // records of 3, 4, 6, 7 or 3 doubles by type 1..5
};

class DbasisComposite : public DbasisEntity {
public:
    DbasisComposite() = default;
    static DbasisComposite cast(const DbasisRelPtr &p);
    int get_all_entities(IcArray<DbasisRelPtr> &list) const;

protected:
    DbasisComposite(const DbasisRelPtr &p) : DbasisEntity(p) {}
};
class DbasisCurveComposite : public DbasisComposite {
public:
    DbasisCurveComposite() = default;
    static DbasisCurveComposite cast(const DbasisRelPtr &p);
};

class DbasisVertex : public DbasisEntity {
public:
    DbasisVertex() = default;
    static DbasisVertex cast(const DbasisRelPtr &p);
    DbasisRelPtr get_point() const;
};

class DbasisEdge : public DbasisEntity {
public:
    DbasisEdge() = default;
    static DbasisEdge cast(const DbasisRelPtr &p);
    DbasisRelPtr get_curve() const;              // null for an edge without geometry
    DbasisRelPtr get_vertex(bool start) const;   // true the start, false the end vertex
};

class DbasisDirEdge : public DbasisEntity {
public:
    DbasisDirEdge() = default;
    static DbasisDirEdge cast(const DbasisRelPtr &p);
    DbasisRelPtr get_edge() const;         // null outside a shell
    DbasisRelPtr get_geometry_3d() const;  // the 3D curve of a face made on its own
    // The curve in the surface's (u,v) plane; range, when given, receives
    // the part of it that the directed edge uses.
    DbasisRelPtr get_surface_curve(double range[2] = nullptr) const;
    bool is_reversed_from_loop() const;
};

class DbasisLoop : public DbasisEntity {
public:
    DbasisLoop() = default;
    static DbasisLoop cast(const DbasisRelPtr &p);
    int get_diredges(IcArray<DbasisRelPtr> &list) const;
};

class DbasisFace : public DbasisEntity {
public:
    DbasisFace() = default;
    static DbasisFace cast(const DbasisRelPtr &p);
    DbasisRelPtr get_surface() const;
    // Appends the loops of the loop type (1 outer, 2 inner); returns how many.
    int get_loops(int loop_type, IcArray<DbasisRelPtr> &list) const;
};

class DbasisShell : public DbasisEntity {
public:
    DbasisShell() = default;
    static DbasisShell cast(const DbasisRelPtr &p);
    int get_faces(IcArray<DbasisRelPtr> &list) const;
    double get_edge_tolerance() const;
};

// The first implementation of a scan: vertices, edges and triangles.
class DbasisDataScan1 {
public:
    DbasisDataScan1() = default;
    DbasisDataScan1(DbasisDatabase *db, int scan_id) : scan_(db, scan_id) {}
    bool is_null() const { return scan_.is_null(); }
    int get_face_type() const;  // 0 vertex references, 1 edge references, 2 triangle strips
    int get_n_vertices() const;
    int get_n_edges() const;
    int get_n_face3s() const;
    int get_vertex_dimension() const;
    const double *get_vertex_ptr() const;
    const int *get_edge_ptr() const;
    const int *get_face3_ptr() const;
    // Appends n vertices of the vertex dimension; false when refused.
    bool add_vertices(int n, const double *vertices);
    // Appends n triangles of three entries each; false when refused.
    bool add_face3s(const int *entries, int n);

private:
    DbasisRelPtr scan_;
};

class DbasisScan : public DbasisEntity {
public:
    DbasisScan() = default;
    static DbasisScan cast(const DbasisRelPtr &p);
    bool has_scan1_implementation() const;
    bool has_scan2_implementation() const;
    bool setup_scan1_implementation(int face_type, int vertex_dimension, bool replace);
    DbasisDataScan1 get_scan1_implementation() const;
};

class DbasisWPlane : public DbasisEntity {
public:
    DbasisWPlane() = default;
    static DbasisWPlane cast(const DbasisRelPtr &p);
    void get_definition_data(DbasisDefDataWPlane &data) const;
};

class DbasisWVector : public DbasisEntity {
public:
    DbasisWVector() = default;
    static DbasisWVector cast(const DbasisRelPtr &p);
    void get_components(double components[6]) const;  // direction, then position
};

class DbasisMaterial : public DbasisEntity {
public:
    DbasisMaterial() = default;
    static DbasisMaterial cast(const DbasisRelPtr &p);
    void get_material_data(DbasisDefDataMaterial &data, DbasisDefDataMaterialTextures &textures) const;
};

class DbasisMaterialTable : public DbasisEntity {
public:
    DbasisMaterialTable() = default;
    static DbasisMaterialTable cast(const DbasisRelPtr &p);
    DbasisRelPtr get_material(int number) const;  // numbered from 1; null when absent
    int get_n_materials() const;
};

// One named colour of a colour table.
class DbasisColor : public DbasisEntity {
public:
    DbasisColor() = default;
    static DbasisColor cast(const DbasisRelPtr &p);
    IcGcRGBAColor get_rgba() const;
};

class DbasisColorTable : public DbasisEntity {
public:
    DbasisColorTable() = default;
    static DbasisColorTable cast(const DbasisRelPtr &p);
    // The number of slots; a slot may be empty (its colour a null handle).
    int get_size(bool all) const;
    DbasisRelPtr get_color(int number) const;  // numbered from 1
};

class DbasisEntitySet : public DbasisEntity {
public:
    DbasisEntitySet() = default;
    static DbasisEntitySet cast(const DbasisRelPtr &p);
    int get_all_entities(IcArray<DbasisRelPtr> &list) const;
};

class DbasisExportAttrib : public DbasisEntity {
public:
    DbasisExportAttrib() = default;
    static DbasisExportAttrib cast(const DbasisRelPtr &p);
    const char16_t *get_export_wchar_name() const;  // zero-terminated
};

class DbasisDoubleAttrib : public DbasisEntity {
public:
    DbasisDoubleAttrib() = default;
    static DbasisDoubleAttrib cast(const DbasisRelPtr &p);
    int get_type_identifier() const;
    double get_value() const;
};

// The shading material held by a display-parameter entity; -1 for none.
int dbasis_display_material(const DbasisRelPtr &display);

// Display parameters of one kind, holding the entity's shading material.
template <int Type, class Data>
class DbasisDisplayPar : public DbasisEntity {
public:
    DbasisDisplayPar() = default;
    static DbasisDisplayPar cast(const DbasisRelPtr &p)
    {
        DbasisDisplayPar d;
        static_cast<DbasisRelPtr &>(d) = cast_to(p, DbasisEntity::cast(p).get_entity_type() == Type);
        return d;
    }
    void get_parameter_data(Data &data) const { data.material = dbasis_display_material(*this); }
};
using DbasisDisplayGroupPar = DbasisDisplayPar<DBASIS_DISPLAY_GROUP, DbasisDefDataDisplayGroupPar>;
using DbasisDisplaySurfacePar = DbasisDisplayPar<DBASIS_DISPLAY_SURFACE, DbasisDefDataDisplaySurfacePar>;
using DbasisDisplayScanPar = DbasisDisplayPar<DBASIS_DISPLAY_SCAN, DbasisDefDataDisplayScanPar>;
using DbasisDisplayShellPar = DbasisDisplayPar<DBASIS_DISPLAY_SHELL, DbasisDefDataDisplayShellPar>;
using DbasisDisplayFacePar = DbasisDisplayPar<DBASIS_DISPLAY_FACE, DbasisDefDataDisplayFacePar>;

// This layer keeps no view layouts: the queries give null handles.
class DbasisViewPort : public DbasisEntity {
public:
    DbasisViewPort() = default;
    static DbasisViewPort cast(const DbasisRelPtr &p);
    DbasisRelPtr get_material_table() const { return DbasisRelPtr(); }
};
class DbasisViewLayout : public DbasisEntity {
public:
    DbasisViewLayout() = default;
    static DbasisViewLayout cast(const DbasisRelPtr &p);
    DbasisRelPtr get_active_view_port() const { return DbasisRelPtr(); }
};

// ---- the database ----------------------------------------------------------------------

class DbasisDatabase {
public:
    DbasisDatabase();
    ~DbasisDatabase();
    DbasisDatabase(const DbasisDatabase &) = delete;
    DbasisDatabase &operator=(const DbasisDatabase &) = delete;

    DbasisRelPtr get_top_level_group();
    // The group that receives entities made without a group in their context.
    DbasisRelPtr get_active_group();
    DbasisRelPtr get_active_color_table();  // null when the database has none
    DbasisRelPtr get_active_material_table();
    DbasisRelPtr get_active_view_layout();  // null: no view layouts
    // Appends every entity that stands on its own (not part of another
    // entity, not an attribute or display parameter), in number order.
    int get_entities(int list_mask, IcArray<DbasisRelPtr> &list);

    // ---- inside the layer ----
    int entity_count() const { return static_cast<int>(records.size()); }
    Dbasis_record *find(int id) const;
    std::string path;
    // Opened with DBASIS_OPEN_RESERVED: the save writes into the caller's
    // file at path directly.
    bool reserved_file = false;
    std::string application_name, maker_name, version_text;
    int top_group = 0;
    int active_material_table = 0;
    int active_color_table = 0;
    // Room for the numbers of small records, and the names of entities;
    // made before the records, so that they outlive them.
    Dbasis_number_arena numbers;
    Dbasis_name_table names;
    Dbasis_block_store<Dbasis_record> records;
    // Transaction state: entities above base were made inside the open
    // transaction; undo holds what restores the older ones.
    bool in_transaction = false;
    size_t transaction_base = 0;
    std::vector<std::function<void()>> undo;
};

// ---- applications --------------------------------------------------------------------------

constexpr int DBASIS_OPEN_RESERVED = 2;

class DbasisApplication {
public:
    DbasisApplication(const char *first, const DbasisAllocationScheme &scheme, const char *application_name,
                      const char *maker_name, const char *version_text, void *reserved);
    virtual ~DbasisApplication();
    DbasisApplication(const DbasisApplication &) = delete;
    DbasisApplication &operator=(const DbasisApplication &) = delete;

    // 1 when the path names a database file whose header this layer reads.
    static bool get_db_info(DbasisErrorDescription *err, const char *path, DbasisFileInfo &info);
    // Opens the database stored at the path (the file name argument, else
    // the name argument), checking it whole; a path where no file exists
    // gives a new empty database that will be stored there. With mode
    // DBASIS_OPEN_RESERVED the path is an empty file the caller made for the
    // database: it is never read, the database starts empty, and the save
    // writes into that file itself. Null on failure.
    DbasisDatabase *open_database(DbasisErrorDescription *err, const char *name, const char *file_name, int mode,
                                  void *scheme_type);
    // Releases a database this application opened; with save, stores it
    // first (binary form) under its path. False when the database is not this
    // application's or the save failed (it is released all the same).
    bool close_database(DbasisErrorDescription *err, DbasisDatabase *db, bool save);

protected:
    std::string application_name_, maker_name_, version_text_;
    std::vector<std::unique_ptr<DbasisDatabase>> databases_;
};

class DbasisMApplication : public DbasisApplication {
public:
    DbasisMApplication(const char *first, const DbasisAllocationScheme &scheme, const char *application_name,
                       const char *maker_name, const char *version_text, void *reserved_a, void *reserved_b);
    // Stores the database under its path, in ASCII form when ascii is true,
    // through a temporary file beside the target that is flushed, synced and
    // renamed into place (into the reserved file itself, flushed and synced,
    // for a database opened with DBASIS_OPEN_RESERVED); then closes the
    // database. False on failure (the target is then untouched and no
    // temporary file is left).
    bool save_and_close_database(DbasisErrorDescription *err, DbasisDatabase *db, bool overwrite, bool close,
                                 bool ascii, void *reserved_a, void *reserved_b, bool backup);
};

// ---- transactions ------------------------------------------------------------------------

// Status results of the transaction calls.
constexpr int DBASIS_OK = 0;
constexpr int DBASIS_TRANSACTION_NESTED = 1;
constexpr int DBASIS_NO_TRANSACTION = 2;
constexpr int DBASIS_NO_DATABASE = 3;

class DbasisMTransaction {
public:
    // Opens a transaction. One is open at a time: a second begin is refused
    // with DBASIS_TRANSACTION_NESTED and the open one goes on.
    static int begin_transaction(DbasisDatabase *db, bool read_only, int undo_list,
                                 DbasisErrorDescription *err = nullptr);
    // Ends it: complete 1 keeps its work, 0 takes back everything it did.
    // Without an open transaction: DBASIS_NO_TRANSACTION.
    static int end_transaction(DbasisDatabase *db, int complete, bool redraw, int undo_list,
                               DbasisErrorDescription *err = nullptr);
};

// ---- creation context ------------------------------------------------------------------------

// What every creator takes: the database, the layer, the group that receives
// the new entity (null: the database's active group) and a name.
class DbasisEntry {
public:
    void set_db(DbasisDatabase *db) { db_ = db; }
    DbasisDatabase *get_db() const { return db_; }
    void set_layer_number(int layer) { layer_ = layer; }
    int get_layer_number() const { return layer_; }
    void set_group(const DbasisRelPtr &group) { group_ = group; }
    DbasisRelPtr get_group() const { return group_; }
    void set_name(const char *name) { name_ = name ? name : ""; }
    const char *get_name() const { return name_.c_str(); }
    // True when bound to a database and its group is a group of it.
    bool is_valid() const;

private:
    DbasisDatabase *db_ = nullptr;
    int layer_ = 0;
    DbasisRelPtr group_;
    std::string name_;
};

// The entity an attribute is made on.
class DbasisAttribEntry {
public:
    DbasisAttribEntry() = default;
    explicit DbasisAttribEntry(const DbasisRelPtr &entity) : entity_(entity) {}
    void set_entity(const DbasisRelPtr &entity) { entity_ = entity; }
    DbasisRelPtr get_entity() const { return entity_; }

private:
    DbasisRelPtr entity_;
};

// ---- creators and mutators ---------------------------------------------------------------------
// Every creator returns the new entity, or a null handle after filling the
// error description (when one is given). Composite and curve handles that
// some creators take are accepted and not used.

class DbasisM {
public:
    static DbasisRelPtr create_group(const DbasisEntry &entry, DbasisErrorDescription *err, int a, int b, int c);
    static DbasisRelPtr create_point(const DbasisEntry &entry, DbasisErrorDescription *err,
                                     const double position[3], void *composite = nullptr);
    static DbasisRelPtr create_lincrv(const DbasisEntry &entry, DbasisErrorDescription *err, const double start[3],
                                      const double vector[3], void *composite = nullptr, void *curve = nullptr);
    static DbasisRelPtr create_ellcrv(const DbasisEntry &entry, DbasisErrorDescription *err, const double centre[3],
                                      const double major[3], const double minor[3], double ratio,
                                      const double angles[2], void *composite = nullptr, void *curve = nullptr);
    static DbasisRelPtr create_working_vector(const DbasisEntry &entry, DbasisErrorDescription *err,
                                              const double components[6]);
    static DbasisRelPtr create_polygoncrv(const DbasisEntry &entry, DbasisErrorDescription *err, int polygon_type,
                                          int n_points, const double *points, void *composite = nullptr,
                                          void *curve = nullptr);
    static DbasisRelPtr create_splcrv(const DbasisEntry &entry, DbasisErrorDescription *err,
                                      const DbasisDefDataSplCurve &data, void *composite = nullptr,
                                      void *curve = nullptr);
    static DbasisRelPtr create_splsrf(const DbasisEntry &entry, DbasisErrorDescription *err,
                                      const DbasisDefDataSplSurface &data, bool flag = false,
                                      void *composite = nullptr, void *surface = nullptr);
    static DbasisRelPtr create_working_plane(const DbasisEntry &entry, DbasisErrorDescription *err,
                                             const DbasisDefDataWPlane &data);
    static DbasisRelPtr create_scan(const DbasisEntry &entry, DbasisErrorDescription *err, bool flag);
    static DbasisRelPtr create_face(const DbasisEntry &entry, DbasisErrorDescription *err,
                                    const DbasisDefDataFace &data, void *face = nullptr, bool flag = false,
                                    void *composite = nullptr);
    // Does not take over the record.
    static DbasisRelPtr create_shell(const DbasisEntry &entry, DbasisErrorDescription *err,
                                     const DbasisDefDataShell &data, void *composite = nullptr);
    // Members must be curves (lines, ellipses, spline and polygon curves).
    static DbasisRelPtr create_curve_composite(const DbasisEntry &entry, DbasisErrorDescription *err,
                                               const IcArray<DbasisRelPtr> &members);
    static DbasisRelPtr create_material(const DbasisEntry &entry, DbasisErrorDescription *err,
                                        const DbasisRelPtr &material_table, const DbasisDefDataMaterial &data,
                                        const DbasisDefDataMaterialTextures &textures, int flag = 0);
    static DbasisRelPtr create_material_table(const DbasisEntry &entry, DbasisErrorDescription *err, int a,
                                              const IcArray<DbasisRelPtr> &materials, int b, int c);

    static bool set_active_material_table(DbasisErrorDescription *err, DbasisDatabase *db,
                                          const DbasisRelPtr &table);
    // A colour (named by the entry) and a table of colours; a null handle
    // in the list is a slot without a colour.
    static DbasisRelPtr create_color(const DbasisEntry &entry, DbasisErrorDescription *err, const IcGcRGBAColor &color);
    static DbasisRelPtr create_color_table(const DbasisEntry &entry, DbasisErrorDescription *err,
                                           const IcArray<DbasisRelPtr> &colors);
    static bool set_active_color_table(DbasisErrorDescription *err, DbasisDatabase *db, const DbasisRelPtr &table);
    static bool change_name(DbasisErrorDescription *err, const DbasisRelPtr &entity, const char *name,
                            bool replace);
    static bool set_entity_layer_number(DbasisErrorDescription *err, const DbasisRelPtr &entity, int layer,
                                        bool replace = true);
    static bool set_entity_dormant(DbasisErrorDescription *err, const DbasisRelPtr &entity, bool dormant);
    static bool move_to_final_list(DbasisErrorDescription *err, const DbasisRelPtr &entity);
};

class DbasisMAttrib {
public:
    // The name is zero-terminated 16-bit characters.
    static DbasisRelPtr create_export_attrib(const DbasisAttribEntry &entry, DbasisErrorDescription *err,
                                             const char16_t *name);
    static DbasisRelPtr create_double_attrib(const DbasisAttribEntry &entry, DbasisErrorDescription *err,
                                             double value, int type_identifier);
};

// Display parameters; an entity has at most one.
class DbasisMDisplay {
public:
    static DbasisRelPtr create_group_display_parameter(const DbasisEntry &entry, DbasisErrorDescription *err,
                                                       const DbasisRelPtr &entity,
                                                       const DbasisDefDataDisplayGroupPar &data);
    static DbasisRelPtr create_surface_display_parameter(const DbasisEntry &entry, DbasisErrorDescription *err,
                                                         const DbasisRelPtr &entity,
                                                         const DbasisDefDataDisplaySurfacePar &data);
    static DbasisRelPtr create_scan_display_parameter(const DbasisEntry &entry, DbasisErrorDescription *err,
                                                      const DbasisRelPtr &entity,
                                                      const DbasisDefDataDisplayScanPar &data);
    static DbasisRelPtr create_shell_display_parameter(const DbasisEntry &entry, DbasisErrorDescription *err,
                                                       const DbasisRelPtr &entity,
                                                       const DbasisDefDataDisplayShellPar &data);
    static DbasisRelPtr create_face_display_parameter(const DbasisEntry &entry, DbasisErrorDescription *err,
                                                      const DbasisRelPtr &entity,
                                                      const DbasisDefDataDisplayFacePar &data);
};

// ---- maps between attributes and records ---------------------------------------------------------

class IcDaGaDbasisMap {
public:
    // Writing: the attribute's shading material into the record.
    static bool map_attribute(const IcDaGaSet &attrib, DbasisDefDataDisplayGroupPar &data);
    static bool map_attribute(const IcDaGaSplineSurfaceAttrib &attrib, DbasisDefDataDisplaySurfacePar &data);
    static bool map_attribute(const IcDaGaScanAttrib &attrib, DbasisDefDataDisplayScanPar &data);
    static bool map_attribute(const IcDaGaShellAttrib &attrib, DbasisDefDataDisplayShellPar &data);
    static bool map_attribute(const IcDaGaFaceAttrib &attrib, DbasisDefDataDisplayFacePar &data);
    // Reading: the record (of the given entity version) into the attribute.
    static bool map_attribute(int version, const DbasisDefDataDisplayGroupPar &data, IcDaGaSet &attrib,
                              void *extra = nullptr);
    static bool map_attribute(int version, const DbasisDefDataDisplaySurfacePar &data,
                              IcDaGaSplineSurfaceAttrib &attrib, void *extra = nullptr);
    static bool map_attribute(int version, const DbasisDefDataDisplayScanPar &data, IcDaGaScanAttrib &attrib,
                              void *extra = nullptr);
    static bool map_attribute(int version, const DbasisDefDataDisplayShellPar &data, IcDaGaShellAttrib &attrib,
                              void *extra = nullptr);
    static bool map_attribute(int version, const DbasisDefDataDisplayFacePar &data, IcDaGaFaceAttrib &attrib,
                              void *extra = nullptr);
};

class IcGcDbasisMap {
public:
    static bool map_material(const IcGcRGBAMaterial &material, const IcString &texture_name,
                             DbasisDefDataMaterial &data, DbasisDefDataMaterialTextures &textures);
};

// ---- database object and iteration ---------------------------------------------------------------

class IcDBasisDbDBKey {
public:
    explicit IcDBasisDbDBKey(DbasisDatabase *db) : db_(db) {}
    DbasisDatabase *get_db() const { return db_; }

private:
    DbasisDatabase *db_;
};

// Global type 8: display lists, which this layer keeps as entity sets.
class IcDBasisFilterByGlobalType {
public:
    explicit IcDBasisFilterByGlobalType(int global_type) : global_type_(global_type) {}
    int get_global_type() const { return global_type_; }

private:
    int global_type_;
};

class IcDBasisDbItemKey {
public:
    IcDBasisDbItemKey() = default;
    explicit IcDBasisDbItemKey(const DbasisRelPtr &entity) : entity_(entity) {}
    DbasisRelPtr get_db_entity() const { return entity_; }

private:
    DbasisRelPtr entity_;
};

class IcDBasisDbIterator {
public:
    // False for a global type this layer does not know.
    bool add_dbasis_filter(const IcDBasisFilterByGlobalType *filter);
    void reset();
    bool done() const;
    IcDBasisDbItemKey current_item() const;
    void next();

    // inside the layer
    DbasisDatabase *db = nullptr;
    int entity_type = -1;  // -1 no filter: every entity
    int position = 0;
};

class IcDBasisDbObj {
public:
    IcDBasisDbObj(void *reserved, const IcDBasisDbDBKey &key) : db_(key.get_db()) { (void)reserved; }
    bool attach_iterator(IcDBasisDbIterator &iterator);

private:
    DbasisDatabase *db_;
};
