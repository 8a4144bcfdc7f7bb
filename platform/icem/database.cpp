// The in-memory database of the ICEM Surf database layer: entity records,
// handles and their read queries, transactions, the creation context and the
// display-list iteration. Creating entities is in create.cpp; files are in
// file_format.cpp and application.cpp.
#include "platform/icem/dbasis_store.h"
#include "platform/math_constants.h"

#include <span>

#include <cmath>
#include <cstdarg>
#include <cstdio>

// ---- entity classes ----------------------------------------------------------------

bool dbasis_known_type(int type)
{
    // A new type number has to be added here as well: dbasis_is_model_type starts from this list,
    // so get_entities leaves out a type it does not name. Unused numbers between the constants,
    // such as 13 or 16, give false.
    switch (type) {
    case DBASIS_GROUP: case DBASIS_POINT: case DBASIS_LINE: case DBASIS_ELLIPSE: case DBASIS_SPLINE_CURVE:
    case DBASIS_POLYGON: case DBASIS_SURFACE_CURVE: case DBASIS_SPLINE_SURFACE: case DBASIS_SCAN:
    case DBASIS_CURVE_COMPOSITE: case DBASIS_SHELL: case DBASIS_FACE: case DBASIS_LOOP: case DBASIS_DIREDGE:
    case DBASIS_EDGE: case DBASIS_VERTEX: case DBASIS_WORK_PLANE: case DBASIS_WORKING_VECTOR:
    case DBASIS_MATERIAL: case DBASIS_MATERIAL_TABLE: case DBASIS_COLOR: case DBASIS_COLOR_TABLE:
    case DBASIS_ENTITY_SET: case DBASIS_EXPORT_ATTRIB:
    case DBASIS_DOUBLE_ATTRIB: case DBASIS_DISPLAY_GROUP: case DBASIS_DISPLAY_SURFACE: case DBASIS_DISPLAY_SCAN:
    case DBASIS_DISPLAY_SHELL: case DBASIS_DISPLAY_FACE:
        return true;
    default:
        return false;
    }
}

// Surface curves and curve composites give false: the first live in a surface's (u,v) plane, and
// the second are built from curves rather than being one.
bool dbasis_is_curve_type(int type)
{
    return type == DBASIS_LINE || type == DBASIS_ELLIPSE || type == DBASIS_SPLINE_CURVE || type == DBASIS_POLYGON;
}

bool dbasis_is_gobject_type(int type)
{
    // The two ranges rest on the numbering of the constants, 10 to 21 and 31 to 37. A new type
    // numbered inside either range counts as geometric without a change here, and renumbering a
    // constant can silently move it in or out.
    return type == DBASIS_GROUP || (type >= DBASIS_POINT && type <= DBASIS_CURVE_COMPOSITE) ||
           (type >= DBASIS_SHELL && type <= DBASIS_VERTEX) || type == DBASIS_WORK_PLANE ||
           type == DBASIS_WORKING_VECTOR;
}

bool dbasis_is_model_type(int type)
{
    // Takes the known types and removes what belongs to something else: topology below a face,
    // surface curves, attributes and colours. The last test cuts off the display parameters, which
    // are numbered from 120 up, so a new model type needs a lower number.
    return dbasis_known_type(type) && type != DBASIS_LOOP && type != DBASIS_DIREDGE && type != DBASIS_EDGE &&
           type != DBASIS_VERTEX && type != DBASIS_SURFACE_CURVE && type != DBASIS_EXPORT_ATTRIB &&
           type != DBASIS_DOUBLE_ATTRIB && type != DBASIS_COLOR && type != DBASIS_COLOR_TABLE &&
           type < DBASIS_DISPLAY_GROUP;
}

int dbasis_polygon_stride(int polygon_type)
{
    // Doubles per point, indexed by the polygon type. Slot 0 is a filler because types start at 1.
    // A type 4 polygon of 10 points therefore takes 7 * 10 = 70 doubles, and a type outside 1 to 5
    // gives 0, which a caller can test for.
    static const int strides[] = {0, 3, 4, 6, 7, 3};
    return (polygon_type >= 1 && polygon_type <= 5) ? strides[polygon_type] : 0;
}

std::string dbasis_format(const char *fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    // vsnprintf cuts the text at 511 characters and still terminates it, so a long message comes
    // back shortened rather than overrunning the buffer.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// ---- records and changes ------------------------------------------------------------

DbasisDatabase::DbasisDatabase() = default;
DbasisDatabase::~DbasisDatabase() = default;

Dbasis_record *DbasisDatabase::find(int id) const
{
    // Entity n sits at index n - 1: with 5 records, 5 gives records[4], while 0 and 6 give null.
    // Handles depend on that null to notice an entity that a rollback has dropped.
    if (id < 1 || id > entity_count()) return nullptr;
    return records[static_cast<size_t>(id - 1)];
}

Dbasis_record *dbasis_new_record(DbasisDatabase &db, int type, int layer)
{
    // Counted before the record is added, so the first one gets 1 and number and position stay in
    // step. Since records are dropped from the end on a rollback, the same numbers are given out
    // again, and a handle kept from before may then name a different entity.
    const int id = db.entity_count() + 1;
    Dbasis_record *r = db.records.emplace_back();
    r->id = id;
    r->type = type;
    r->layer = layer;
    return r;
}

void dbasis_add_to_group(DbasisDatabase &db, Dbasis_record &r, int group)
{
    // A group number of 0 or less means the top-level group.
    Dbasis_record *g = db.find(group > 0 ? group : db.top_group);
    // When the number names no record, or one that is not a group, the new record is left without
    // a parent and no error is raised.
    if (!g || g->type != DBASIS_GROUP) return;
    r.parent = g->id;
    g->refs().push_back(r.id);
    DbasisDatabase *pdb = &db;
    int gid = g->id;
    // The undo removes whatever member is last, which is right because undo steps run newest
    // first: if 7 and then 8 were added, 8 goes before 7. It looks the group up by number instead
    // of keeping a pointer to its record.
    dbasis_log_change(db, gid, [pdb, gid]() { pdb->find(gid)->refs().pop_back(); });
}

std::string_view dbasis_name_of(const DbasisDatabase &db, const Dbasis_record &r)
{
    return db.names.at(r.name_index());
}

void dbasis_set_name(DbasisDatabase &db, Dbasis_record &r, std::string_view name)
{
    // A new entry every time: a record copied for undo may still hold the
    // old index. Renaming is rare, so the old entries cost little.
    r.set_name_index(db.names.add(name.data(), name.size()));
}

void dbasis_reserve_reals(DbasisDatabase &db, Dbasis_record &r, size_t n)
{
    if (n <= r.reals.capacity()) return;
    // Numbers go into the database's shared arena when it has room for n of them; a null from take
    // sends the record to storage of its own. Callers need not know which one they got.
    if (double *room = db.numbers.take(n)) r.reals.adopt(room, n);
    else r.reals.reserve(n);
}

void dbasis_set_reals(DbasisDatabase &db, Dbasis_record &r, std::initializer_list<double> values)
{
    // Reserving first means assign finds its room ready and fills it instead of allocating.
    dbasis_reserve_reals(db, r, values.size());
    r.reals.assign(values.begin(), values.end());
}

// ---- the database's own queries --------------------------------------------------------

DbasisRelPtr DbasisDatabase::get_top_level_group() { return DbasisRelPtr(this, top_group); }
// No separate active group is kept. This is the same group dbasis_add_to_group falls back to, so
// the two must change together.
DbasisRelPtr DbasisDatabase::get_active_group() { return DbasisRelPtr(this, top_group); }
// A table number of 0 becomes a null handle in the DbasisRelPtr constructor, which is how a
// database without a table answers.
DbasisRelPtr DbasisDatabase::get_active_color_table() { return DbasisRelPtr(this, active_color_table); }
DbasisRelPtr DbasisDatabase::get_active_material_table() { return DbasisRelPtr(this, active_material_table); }
DbasisRelPtr DbasisDatabase::get_active_view_layout() { return DbasisRelPtr(); }

int DbasisDatabase::get_entities(int list_mask, IcArray<DbasisRelPtr> &list)
{
    (void)list_mask;
    int n = 0;
    for (const auto &r : records) {
        // A parent of 0 finds no record, so owner is null and the entity counts as standing on its
        // own.
        const Dbasis_record *owner = find(r->parent);
        // Being held by a group does not make an entity a part of something: a line in a group is
        // listed, while a line whose parent is a curve composite is skipped. Groups are model
        // types too, so they are listed beside their members.
        if (!dbasis_is_model_type(r->type) || (owner && owner->type != DBASIS_GROUP)) continue;
        // The list is appended to and not cleared, so n can be smaller than its final size.
        list.append(DbasisRelPtr(this, r->id));
        n++;
    }
    return n;
}

// ---- handles ----------------------------------------------------------------------------

bool DbasisRelPtr::is_null() const { return record() == nullptr; }

// Looked up afresh on each call, with no record pointer kept in the handle. is_null therefore asks
// whether the entity still exists, not just whether the number is set. The database itself must
// outlive its handles.
Dbasis_record *DbasisRelPtr::record() const { return db_ ? db_->find(id_) : nullptr; }

// A failed cast is not an error: it gives a null handle, whose queries then answer with zeros or
// empty values.
DbasisRelPtr DbasisEntity::cast_to(const DbasisRelPtr &p, bool ok) { return ok ? p : DbasisRelPtr(); }

namespace {
int type_of(const DbasisRelPtr &p)
{
    // Goes through the public accessors because record() is protected in DbasisRelPtr. The 0 for a
    // missing record matches no type constant, so the casts below refuse such a handle.
    const Dbasis_record *r = p.get_db() ? p.get_db()->find(p.get_raw_id()) : nullptr;
    return r ? r->type : 0;
}
}  // namespace

// The casts: a handle keeps its entity when the test on the record holds.
#define DBASIS_CAST(Class, test)                                                 \
    Class Class::cast(const DbasisRelPtr &p)                                     \
    {                                                                            \
        Class c;                                                                 \
        int t = type_of(p);                                                      \
        static_cast<DbasisRelPtr &>(c) = cast_to(p, (test));                     \
        return c;                                                                \
    }

// In each test t is the record's type, so t != 0 accepts any live entity. The match is by number,
// not by C++ inheritance: DbasisSplCrv refuses a surface curve although DbasisSplSCrv derives from
// it. The two view classes at the end test for -1, which no type constant has, so their casts give
// null handles.
DBASIS_CAST(DbasisEntity, t != 0)
DBASIS_CAST(DbasisBasicEntity, t != 0)
DBASIS_CAST(DbasisGObject, dbasis_is_gobject_type(t))
DBASIS_CAST(DbasisMObject, dbasis_is_gobject_type(t))
DBASIS_CAST(DbasisGroup, t == DBASIS_GROUP)
DBASIS_CAST(DbasisPoint, t == DBASIS_POINT)
DBASIS_CAST(DbasisLine, t == DBASIS_LINE)
DBASIS_CAST(DbasisEllipse, t == DBASIS_ELLIPSE)
DBASIS_CAST(DbasisSplCrv, t == DBASIS_SPLINE_CURVE)
DBASIS_CAST(DbasisSplSCrv, t == DBASIS_SURFACE_CURVE)
DBASIS_CAST(DbasisSplSrf, t == DBASIS_SPLINE_SURFACE)
DBASIS_CAST(DbasisPolygon, t == DBASIS_POLYGON)
DBASIS_CAST(DbasisComposite, t == DBASIS_CURVE_COMPOSITE)
DBASIS_CAST(DbasisCurveComposite, t == DBASIS_CURVE_COMPOSITE)
DBASIS_CAST(DbasisVertex, t == DBASIS_VERTEX)
DBASIS_CAST(DbasisEdge, t == DBASIS_EDGE)
DBASIS_CAST(DbasisDirEdge, t == DBASIS_DIREDGE)
DBASIS_CAST(DbasisLoop, t == DBASIS_LOOP)
DBASIS_CAST(DbasisFace, t == DBASIS_FACE)
DBASIS_CAST(DbasisShell, t == DBASIS_SHELL)
DBASIS_CAST(DbasisScan, t == DBASIS_SCAN)
DBASIS_CAST(DbasisWPlane, t == DBASIS_WORK_PLANE)
DBASIS_CAST(DbasisWVector, t == DBASIS_WORKING_VECTOR)
DBASIS_CAST(DbasisMaterial, t == DBASIS_MATERIAL)
DBASIS_CAST(DbasisMaterialTable, t == DBASIS_MATERIAL_TABLE)
DBASIS_CAST(DbasisColor, t == DBASIS_COLOR)
DBASIS_CAST(DbasisColorTable, t == DBASIS_COLOR_TABLE)
DBASIS_CAST(DbasisEntitySet, t == DBASIS_ENTITY_SET)
DBASIS_CAST(DbasisExportAttrib, t == DBASIS_EXPORT_ATTRIB)
DBASIS_CAST(DbasisDoubleAttrib, t == DBASIS_DOUBLE_ATTRIB)
DBASIS_CAST(DbasisViewPort, t == -1)
DBASIS_CAST(DbasisViewLayout, t == -1)

namespace {

// Lives as long as the program, so references and pointers that the queries take from it do not
// dangle.
const Dbasis_record kEmpty{};

// The record behind a handle, or an empty record for a null handle, so that
// a query on a null handle answers zeros instead of failing.
const Dbasis_record &rec(const Dbasis_record *r) { return r ? *r : kEmpty; }

// An index past the end reads as 0, so a missing value and a stored 0 look the same to a caller.
// For references that is wanted: 0 turns into a null handle.
int int_at(std::span<const int> v, size_t i) { return i < v.size() ? v[i] : 0; }
int ref_at(const Dbasis_record *r, size_t i) { return r ? int_at(r->refs(), i) : 0; }
const double *reals_from(const Dbasis_record *r, size_t i)
{
    // Twelve zeros cover the longest run read from here for a null handle, the six of
    // get_components. Just the starting index is checked against the record, so a record that
    // reaches i must hold the whole run its caller reads.
    static const double zeros[12] = {0};
    return (r && i < r->reals.size()) ? r->reals.data() + i : zeros;
}

int append_refs(DbasisDatabase *db, std::span<const int> ids, size_t from, IcArray<DbasisRelPtr> &list)
{
    int n = 0;
    // A stored 0 is appended as a null handle and still counted, so the result is the number of
    // slots, not of live entities.
    for (size_t i = from; i < ids.size(); i++, n++) list.append(DbasisRelPtr(db, ids[i]));
    return n;
}

// The angle from the major axis to the point of parameter t, kept on the
// same turn as t (both lie in the same quadrant).
double polar_angle(double t, double a, double b)
{
    double th = std::atan2(b * std::sin(t), a * std::cos(t));
    // atan2 answers within half a turn of zero, so whole turns are added back. With a = 2, b = 1
    // and t = 7.069 (an eighth of a turn past one full turn), th is 0.464, the difference is 1.05
    // turns, which rounds to 1, and the result is 6.747. Being in the same quadrant keeps t and th
    // less than a quarter turn apart, so the rounding cannot pick the wrong turn.
    return th + std::round((t - th) / TWO_PI) * TWO_PI;
}

double length3(const double *v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

// ---- common queries ---------------------------------------------------------------------

int DbasisEntity::get_id() const { return rec(record()).id; }
const char *DbasisEntity::get_name() const
{
    const Dbasis_record *r = record();
    // The view's data is handed out as a C string, so the name table has to keep its entries
    // zero-terminated.
    return r ? dbasis_name_of(*db_, *r).data() : "";
}
int DbasisEntity::get_entity_type() const { return rec(record()).type; }
int DbasisEntity::get_version() const { return record() ? 1 : 0; }
int DbasisEntity::get_layer_number() const { return rec(record()).layer; }
bool DbasisEntity::is_dormant() const { return rec(record()).dormant(); }
bool DbasisEntity::is_in_final_list() const { return rec(record()).final_list(); }

bool DbasisEntity::is_a(int kind) const
{
    int t = get_entity_type();
    // Without this a null handle, whose type is 0, would match a kind of 0.
    if (t == 0) return false;
    // The geometric kind, 2008, lies outside the entity type numbers, so one argument can carry
    // either meaning.
    return kind == DBASIS_KIND_GOBJECT ? dbasis_is_gobject_type(t) : kind == t;
}

DbasisRelPtr DbasisEntity::get_display_parameter(int which) const
{
    (void)which;
    // An entity without display parameters has 0 here, which makes the handle null.
    return DbasisRelPtr(db_, rec(record()).display);
}

int DbasisEntity::get_attribs(IcArray<DbasisRelPtr> &list, int attrib_type) const
{
    const Dbasis_record *r = record();
    if (!r) return 0;
    int n = 0;
    for (int a : r->attribs()) {
        const Dbasis_record *ar = db_->find(a);
        // The null test lets the walk pass over a number that has no record.
        if (ar && ar->type == attrib_type) {
            list.append(DbasisRelPtr(db_, a));
            n++;
        }
    }
    return n;
}

void DbasisEntity::get_entity_name(IcString &name, bool full, char separator) const
{
    const Dbasis_record *r = record();
    if (!r) {
        name = IcString("");
        return;
    }
    std::string text(dbasis_name_of(*db_, *r));
    if (full) {
        // The loader refuses group cycles; the bound guards a database
        // changed since.
        const Dbasis_record *g = db_->find(r->parent);
        // Walks outwards, putting each group's name in front. For C in group B in group A, with
        // '/' as separator, the text goes C, B/C, A/B/C, and the walk stops at the top-level
        // group, whose name is left out. An entity whose parent is not a group gets its bare name.
        for (int steps = 0; g && g->type == DBASIS_GROUP && g->id != db_->top_group && steps < db_->entity_count();
             steps++) {
            text = std::string(dbasis_name_of(*db_, *g)) + separator + text;
            g = db_->find(g->parent);
        }
    }
    name = IcString(text);
}

int dbasis_display_material(const DbasisRelPtr &display)
{
    const Dbasis_record *r = display.get_db() ? display.get_db()->find(display.get_raw_id()) : nullptr;
    // The -1 stands for a handle without a record; a live record answers with its first integer.
    return r ? int_at(r->ints(), 0) : -1;
}

// ---- typed queries ----------------------------------------------------------------------

int DbasisGroup::get_members(int show, IcArray<DbasisRelPtr> &list, bool recursive) const
{
    (void)show;
    (void)recursive;
    // Gives the direct members whatever the flags say. A nested group comes back as one handle,
    // and a caller that wants its contents has to ask it in turn.
    return append_refs(db_, rec(record()).refs(), 0, list);
}

// Points into the record's own numbers, so it holds good just until those change or the record is
// dropped; a caller that goes on to edit should copy first.
const double *DbasisPoint::get_position_ptr() const { return reals_from(record(), 0); }

void DbasisLine::get_start_point(double start[3]) const
{
    const double *p = reals_from(record(), 0);
    for (int i = 0; i < 3; i++) start[i] = p[i];
}
// A line's numbers are its start point at 0 to 2 and its vector at 3 to 5.
const double *DbasisLine::get_vector_ptr() const { return reals_from(record(), 3); }

// The layout of an ellipse's numbers: centre at 0, major axis at 3, minor axis at 6, the value
// is_circle tests at 9, and the parametric start and end at 10 and 11.
const double *DbasisEllipse::get_center_ptr() const { return reals_from(record(), 0); }
const double *DbasisEllipse::get_axis_1_ptr() const { return reals_from(record(), 3); }
const double *DbasisEllipse::get_axis_2_ptr() const { return reals_from(record(), 6); }
double DbasisEllipse::get_length_axis_1() const { return length3(reals_from(record(), 3)); }
double DbasisEllipse::get_length_axis_2() const { return length3(reals_from(record(), 6)); }
// The comparison is exact and does not look at the axis lengths: an ellipse with nearly equal axes
// is a circle only if 1.0 was stored.
bool DbasisEllipse::is_circle() const { return record() && reals_from(record(), 9)[0] == 1.0; }

void DbasisEllipse::get_parameter_range(double range[2]) const
{
    const double *t = reals_from(record(), 10);
    double a = get_length_axis_1(), b = get_length_axis_2();
    // With an axis of no length the angle says nothing about the parameter, so the stored values
    // are passed on. A null handle also ends here and gives 0 to 0.
    if (a <= 0.0 || b <= 0.0) {
        range[0] = t[0];
        range[1] = t[1];
        return;
    }
    // Both ends are converted separately and keep their own turn, so a full ellipse stays 0 to 2
    // pi instead of shrinking to 0 to 0. With axes 2 and 1, a parameter range of 0 to pi/4 becomes
    // 0 to 0.464; on a circle the angles equal the parameters.
    range[0] = polar_angle(t[0], a, b);
    range[1] = polar_angle(t[1], a, b);
}

// The integers of a spline curve are, in order, dimension, degree, number of control points,
// rational flag and Bezier flag. Surface curves answer through these same methods and share the
// layout.
int DbasisSplCrv::get_dimension() const { return int_at(rec(record()).ints(), 0); }
int DbasisSplCrv::get_degree() const { return int_at(rec(record()).ints(), 1); }
int DbasisSplCrv::get_n_control_points() const { return int_at(rec(record()).ints(), 2); }
bool DbasisSplCrv::is_rational() const { return int_at(rec(record()).ints(), 3) != 0; }
bool DbasisSplCrv::is_bezier() const { return int_at(rec(record()).ints(), 4) != 0; }
const double *DbasisSplCrv::get_weights_ptr() const
{
    const Dbasis_record &r = rec(record());
    // Weights are judged by what is stored, not by the rational flag, so a caller should test the
    // pointer before reading.
    return r.weights().empty() ? nullptr : r.weights().data();
}
const double *DbasisSplCrv::get_control_points_ptr() const { return rec(record()).poles().data(); }
// Counts distinct knots; the full knot vector comes from repeating each by its multiplicity. A
// clamped cubic with breakpoints 0, 0.5, 1 and multiplicities 4, 1, 4 has 9 knots, hence 9 - 3 - 1
// = 5 control points, while this returns 3.
int DbasisSplCrv::get_n_bp() const { return static_cast<int>(rec(record()).knots_u().size()); }
const int *DbasisSplCrv::get_bp_mult_ptr() const { return rec(record()).mults_u().data(); }
const double *DbasisSplCrv::get_bp_val_ptr() const { return rec(record()).knots_u().data(); }
void DbasisSplCrv::get_parameter_range(double range[2]) const
{
    const Dbasis_record &r = rec(record());
    // The outer knots are the ends of the valid range because splines are stored clamped. With
    // unclamped ends they would reach beyond it.
    range[0] = r.knots_u().empty() ? 0.0 : r.knots_u().front();
    range[1] = r.knots_u().empty() ? 0.0 : r.knots_u().back();
}

// A surface's integers differ from a curve's: degrees in u and v, then the control point counts in
// u and v, then the rational and Bezier flags. There is no dimension entry.
int DbasisSplSrf::get_degree_u() const { return int_at(rec(record()).ints(), 0); }
int DbasisSplSrf::get_degree_v() const { return int_at(rec(record()).ints(), 1); }
int DbasisSplSrf::get_n_control_points_u() const { return int_at(rec(record()).ints(), 2); }
int DbasisSplSrf::get_n_control_points_v() const { return int_at(rec(record()).ints(), 3); }
bool DbasisSplSrf::is_rational() const { return int_at(rec(record()).ints(), 4) != 0; }
bool DbasisSplSrf::is_bezier() const { return int_at(rec(record()).ints(), 5) != 0; }
const double *DbasisSplSrf::get_weights_ptr() const
{
    const Dbasis_record &r = rec(record());
    return r.weights().empty() ? nullptr : r.weights().data();
}
// Point (i, j), counted from 0, starts at 3 * (j * nu + i), with nu the number of points in u: for
// nu = 4, point (1, 2) starts at 27.
const double *DbasisSplSrf::get_control_points_ptr() const { return rec(record()).poles().data(); }
int DbasisSplSrf::get_n_bp_u() const { return static_cast<int>(rec(record()).knots_u().size()); }
int DbasisSplSrf::get_n_bp_v() const { return static_cast<int>(rec(record()).knots_v().size()); }
const int *DbasisSplSrf::get_bp_mult_u_ptr() const { return rec(record()).mults_u().data(); }
const int *DbasisSplSrf::get_bp_mult_v_ptr() const { return rec(record()).mults_v().data(); }
const double *DbasisSplSrf::get_bp_val_u_ptr() const { return rec(record()).knots_u().data(); }
const double *DbasisSplSrf::get_bp_val_v_ptr() const { return rec(record()).knots_v().data(); }

int DbasisPolygon::get_type() const { return int_at(rec(record()).ints(), 0); }
int DbasisPolygon::get_n_points() const { return int_at(rec(record()).ints(), 1); }
// The length is not given here: it is get_n_points times dbasis_polygon_stride of get_type.
const double *DbasisPolygon::get_points_ptr() const { return rec(record()).reals.data(); }

int DbasisComposite::get_all_entities(IcArray<DbasisRelPtr> &list) const
{
    return append_refs(db_, rec(record()).refs(), 0, list);
}

DbasisRelPtr DbasisVertex::get_point() const { return DbasisRelPtr(db_, ref_at(record(), 0)); }

DbasisRelPtr DbasisEdge::get_curve() const { return DbasisRelPtr(db_, ref_at(record(), 0)); }
// An edge's references are its curve, its start vertex and its end vertex. A 0 in the first place
// is an edge without geometry and comes back as a null handle.
DbasisRelPtr DbasisEdge::get_vertex(bool start) const { return DbasisRelPtr(db_, ref_at(record(), start ? 1 : 2)); }

// A directed edge's references are the surface curve, the edge and the 3D curve, in that order.
// One that does not apply is 0 and reads as a null handle.
DbasisRelPtr DbasisDirEdge::get_edge() const { return DbasisRelPtr(db_, ref_at(record(), 1)); }
DbasisRelPtr DbasisDirEdge::get_geometry_3d() const { return DbasisRelPtr(db_, ref_at(record(), 2)); }
DbasisRelPtr DbasisDirEdge::get_surface_curve(double range[2]) const
{
    if (range) {
        // For a null handle the range is still written, as 0 to 0, so the caller's array does not
        // stay unset.
        const double *t = reals_from(record(), 0);
        range[0] = t[0];
        range[1] = t[1];
    }
    return DbasisRelPtr(db_, ref_at(record(), 0));
}
bool DbasisDirEdge::is_reversed_from_loop() const { return int_at(rec(record()).ints(), 0) != 0; }

int DbasisLoop::get_diredges(IcArray<DbasisRelPtr> &list) const
{
    return append_refs(db_, rec(record()).refs(), 0, list);
}

DbasisRelPtr DbasisFace::get_surface() const { return DbasisRelPtr(db_, ref_at(record(), 0)); }
int DbasisFace::get_loops(int loop_type, IcArray<DbasisRelPtr> &list) const
{
    const Dbasis_record *r = record();
    if (!r) return 0;
    int n = 0;
    // Reference 0 is the surface, so the loops start at 1.
    for (size_t i = 1; i < r->refs().size(); i++) {
        const Dbasis_record *l = db_->find(r->refs()[i]);
        // A loop's first integer is its loop type. Other types are passed over, so a caller
        // wanting the outer and inner loops calls once for each; both calls can append to the same
        // list.
        if (l && int_at(l->ints(), 0) == loop_type) {
            list.append(DbasisRelPtr(db_, l->id));
            n++;
        }
    }
    return n;
}

int DbasisShell::get_faces(IcArray<DbasisRelPtr> &list) const { return append_refs(db_, rec(record()).refs(), 0, list); }
double DbasisShell::get_edge_tolerance() const { return reals_from(record(), 0)[0]; }

void DbasisWPlane::get_definition_data(DbasisDefDataWPlane &data) const
{
    const double *p = reals_from(record(), 0);
    // Ten numbers are needed: origin, two axes and the size. With fewer, or with a null handle,
    // data keeps what the caller put there, so it should be initialised beforehand.
    if (!record() || record()->reals.size() < 10) return;
    for (int i = 0; i < 3; i++) {
        data.origin[i] = p[i];
        data.first_axis[i] = p[3 + i];
        data.second_axis[i] = p[6 + i];
    }
    data.size = p[9];
}

void DbasisWVector::get_components(double components[6]) const
{
    const double *p = reals_from(record(), 0);
    for (int i = 0; i < 6; i++) components[i] = p[i];
}

void DbasisMaterial::get_material_data(DbasisDefDataMaterial &data, DbasisDefDataMaterialTextures &textures) const
{
    const Dbasis_record *r = record();
    // Everything is checked before the first write, so the outputs are filled as a whole or left
    // as they were. The 22 numbers are four colours of four values each plus the six single values
    // at 16 to 21.
    if (!r || r->reals.size() < 22 || r->ints().size() < 2 || r->texts().size() < 5) return;
    const double *p = r->reals.data();
    for (int i = 0; i < 4; i++) {
        data.diffuse[i] = p[i];
        data.ambient[i] = p[4 + i];
        data.specular[i] = p[8 + i];
        data.emissive[i] = p[12 + i];
    }
    data.shininess = p[16];
    data.transparency = p[17];
    data.bump_intensity = p[18];
    data.bump_softness = p[19];
    data.reflection = p[20];
    data.refraction = p[21];
    data.backface = r->ints()[0];
    data.texture_mode = r->ints()[1];
    textures.color_texture_file_name = IcString(r->texts()[0]);
    textures.bumpmap_texture_file_name = IcString(r->texts()[1]);
    textures.reflmap_texture_file_name = IcString(r->texts()[2]);
    textures.material_type_name = IcString(r->texts()[3]);
    textures.material_group_name = IcString(r->texts()[4]);
}

DbasisRelPtr DbasisMaterialTable::get_material(int number) const
{
    const Dbasis_record &r = rec(record());
    // Testing for values below 1 first makes the cast to an unsigned type harmless. Material 1 is
    // reference 0, so the last valid number equals get_n_materials.
    if (number < 1 || static_cast<size_t>(number) > r.refs().size()) return DbasisRelPtr();
    return DbasisRelPtr(db_, r.refs()[static_cast<size_t>(number - 1)]);
}
int DbasisMaterialTable::get_n_materials() const { return static_cast<int>(rec(record()).refs().size()); }

IcGcRGBAColor DbasisColor::get_rgba() const
{
    const Dbasis_record *r = record();
    // A missing or short record gives a default-constructed colour, which the caller cannot tell
    // from a stored colour of the same value.
    if (!r || r->reals.size() < 4) return IcGcRGBAColor();
    return IcGcRGBAColor(r->reals[0], r->reals[1], r->reals[2], r->reals[3]);
}

int DbasisColorTable::get_size(bool) const { return static_cast<int>(rec(record()).refs().size()); }

DbasisRelPtr DbasisColorTable::get_color(int number) const
{
    const Dbasis_record &r = rec(record());
    // A number past the end and an empty slot both give a null handle; compare the number with
    // get_size to tell them apart.
    if (number < 1 || static_cast<size_t>(number) > r.refs().size()) return DbasisRelPtr();
    return DbasisRelPtr(db_, r.refs()[static_cast<size_t>(number - 1)]);
}

int DbasisEntitySet::get_all_entities(IcArray<DbasisRelPtr> &list) const
{
    return append_refs(db_, rec(record()).refs(), 0, list);
}

const char16_t *DbasisExportAttrib::get_export_wchar_name() const
{
    // Static, so the result is a non-null, terminated string even for a null handle or an empty
    // name. A stored name has to include its own terminator, since just the pointer is passed on.
    static const char16_t empty[1] = {0};
    const Dbasis_record &r = rec(record());
    return r.wtext().empty() ? empty : r.wtext().data();
}

int DbasisDoubleAttrib::get_type_identifier() const { return int_at(rec(record()).ints(), 0); }
double DbasisDoubleAttrib::get_value() const { return reals_from(record(), 0)[0]; }

// ---- scans ---------------------------------------------------------------------------------

bool DbasisScan::has_scan1_implementation() const { return int_at(rec(record()).ints(), 0) != 0; }
bool DbasisScan::has_scan2_implementation() const { return false; }

bool DbasisScan::setup_scan1_implementation(int face_type, int vertex_dimension, bool replace)
{
    Dbasis_record *r = record();
    // Checked before anything is touched, so a refusal leaves the scan as it was. The vertex
    // dimension starts at 3 because a position takes three values.
    if (!r || face_type < 0 || face_type > 2 || vertex_dimension < 3 || vertex_dimension > 16) return false;
    // The first integer marks a scan that is already set up; its data are given up only when the
    // caller asks for replacement.
    if (r->ints()[0] && !replace) return false;
    // The whole record is copied, since the reset below wipes the vertices, edges and triangles
    // together. The copy travels in the undo step, so replacing a large scan holds its old data
    // until the transaction ends.
    Dbasis_record old = *r;
    int id = r->id;
    DbasisDatabase *db = db_;
    dbasis_log_change(*db_, id, [db, id, old]() { *db->find(id) = old; });
    // The set-up mark, face type and vertex dimension, read back by index in the queries. The
    // numbers are cleared next because old vertices would be miscounted under a new dimension.
    r->ints() = {1, face_type, vertex_dimension};
    r->reals.clear();
    r->edges().clear();
    r->face3s().clear();
    return true;
}

DbasisDataScan1 DbasisScan::get_scan1_implementation() const
{
    // A null object for a scan that is not set up, so a caller can test is_null before reading.
    return has_scan1_implementation() ? DbasisDataScan1(db_, id_) : DbasisDataScan1();
}

namespace {
const Dbasis_record *scan_record(const DbasisRelPtr &scan)
{
    return scan.get_db() ? scan.get_db()->find(scan.get_raw_id()) : nullptr;
}
}  // namespace

int DbasisDataScan1::get_face_type() const { return int_at(rec(scan_record(scan_)).ints(), 1); }
int DbasisDataScan1::get_vertex_dimension() const { return int_at(rec(scan_record(scan_)).ints(), 2); }
int DbasisDataScan1::get_n_vertices() const
{
    int dim = get_vertex_dimension();
    // The count is derived from the stored numbers: 12 numbers at dimension 4 are 3 vertices. The
    // test on dim avoids a division by zero for a null or unprepared scan.
    return dim > 0 ? static_cast<int>(rec(scan_record(scan_)).reals.size() / static_cast<size_t>(dim)) : 0;
}
int DbasisDataScan1::get_n_edges() const { return static_cast<int>(rec(scan_record(scan_)).edges().size() / 2); }
int DbasisDataScan1::get_n_face3s() const { return static_cast<int>(rec(scan_record(scan_)).face3s().size() / 3); }
const double *DbasisDataScan1::get_vertex_ptr() const { return rec(scan_record(scan_)).reals.data(); }
const int *DbasisDataScan1::get_edge_ptr() const { return rec(scan_record(scan_)).edges().data(); }
const int *DbasisDataScan1::get_face3_ptr() const { return rec(scan_record(scan_)).face3s().data(); }

bool DbasisDataScan1::add_vertices(int n, const double *vertices)
{
    Dbasis_record *r = const_cast<Dbasis_record *>(scan_record(scan_));
    int dim = get_vertex_dimension();
    // A dimension below 3 means the scan has not been set up. Zero vertices with a null pointer is
    // accepted and adds nothing.
    if (!r || dim < 3 || n < 0 || (n > 0 && !vertices)) return false;
    // Both factors are widened before multiplying, so a large count cannot overflow int.
    size_t count = static_cast<size_t>(n) * static_cast<size_t>(dim);
    // The whole batch is checked before the first one is stored: a single NaN or infinity refuses
    // all of it and leaves the scan unchanged.
    for (size_t i = 0; i < count; i++)
        if (!std::isfinite(vertices[i])) return false;
    size_t old = r->reals.size();
    DbasisDatabase *db = scan_.get_db();
    int id = r->id;
    // Appending changes just the length, so the undo cuts back to the old size instead of keeping
    // a copy. This relies on later appends having been undone already.
    dbasis_log_change(*db, id, [db, id, old]() { db->find(id)->reals.resize(old); });
    // The insertion can move the numbers, so a pointer from get_vertex_ptr must be fetched again
    // afterwards.
    r->reals.insert(r->reals.end(), vertices, vertices + count);
    return true;
}

bool DbasisDataScan1::add_face3s(const int *entries, int n)
{
    Dbasis_record *r = const_cast<Dbasis_record *>(scan_record(scan_));
    if (!r || n < 0 || (n > 0 && !entries)) return false;
    size_t count = static_cast<size_t>(n) * 3;
    // The entries are checked against the vertex and edge counts the scan has at this moment, so
    // the vertices have to be added before the triangles that refer to them. A refusal stores none
    // of the batch.
    if (!dbasis_check_face3s(get_face_type(), get_n_vertices(), get_n_edges(), entries, count)) return false;
    size_t old = r->face3s().size();
    DbasisDatabase *db = scan_.get_db();
    int id = r->id;
    dbasis_log_change(*db, id, [db, id, old]() { db->find(id)->face3s().resize(old); });
    r->face3s().insert(r->face3s().end(), entries, entries + count);
    return true;
}

// ---- transactions ------------------------------------------------------------------------

int DbasisMTransaction::begin_transaction(DbasisDatabase *db, bool read_only, int undo_list,
                                          DbasisErrorDescription *err)
{
    (void)read_only;
    (void)undo_list;
    // Cleared first, so a message from an earlier call is not mistaken for a result of this one.
    if (err) err->clear();
    if (!db) {
        if (err) err->set("No database for the transaction");
        return DBASIS_NO_DATABASE;
    }
    if (db->in_transaction) {
        if (err) err->set("A transaction is already open; transactions do not nest");
        return DBASIS_TRANSACTION_NESTED;
    }
    db->in_transaction = true;
    // Marks where the new records begin. Ending without completion cuts the list back to this
    // size, which is why creating a record needs no undo step of its own.
    db->transaction_base = db->records.size();
    db->undo.clear();
    return DBASIS_OK;
}

int DbasisMTransaction::end_transaction(DbasisDatabase *db, int complete, bool redraw, int undo_list,
                                        DbasisErrorDescription *err)
{
    (void)redraw;
    (void)undo_list;
    if (err) err->clear();
    if (!db) {
        if (err) err->set("No database for the transaction");
        return DBASIS_NO_DATABASE;
    }
    if (!db->in_transaction) {
        if (err) err->set("End of a transaction that was not begun");
        return DBASIS_NO_TRANSACTION;
    }
    if (!complete) {
        // Undo steps run newest first because each one expects the state its change left behind.
        // They must also run before the records are cut, since they look entities up by number and
        // use the result without a null test.
        for (auto it = db->undo.rbegin(); it != db->undo.rend(); ++it) (*it)();
        // With a base of 10 and three entities made since, numbers 11 to 13 disappear and their
        // handles become null.
        db->records.resize(db->transaction_base);
        // Has to follow the cut, as it compares with the new count: a material table made inside
        // the transaction is gone, and 0 makes the active table a null handle.
        if (db->active_material_table > db->entity_count()) db->active_material_table = 0;
    }
    // After a completed transaction this drops the undo steps, along with the old records they
    // hold, so finished work cannot be taken back later.
    db->undo.clear();
    db->in_transaction = false;
    return DBASIS_OK;
}

// ---- creation context ------------------------------------------------------------------------

bool DbasisEntry::is_valid() const
{
    // The cast gives a null handle, with no database, for anything that is not a live group, so
    // comparing databases also rejects a missing group or one of another type. An entry whose
    // group was not set is not valid by this test.
    return db_ && DbasisGroup::cast(group_).get_db() == db_ && !DbasisGroup::cast(group_).is_null();
}

// ---- maps ----------------------------------------------------------------------------------

namespace {
template <class Attrib, class Data>
bool map_to_record(const Attrib &attrib, Data &data)
{
    // The material is the one display setting carried across. These two templates serve the pairs
    // of types below, so a setting added here must exist in all of them.
    data.material = attrib.get_shading().get_material();
    return true;
}
template <class Data, class Attrib>
bool map_to_attrib(const Data &data, Attrib &attrib)
{
    attrib.get_shading().set_material(data.material);
    return true;
}
}  // namespace

bool IcDaGaDbasisMap::map_attribute(const IcDaGaSet &a, DbasisDefDataDisplayGroupPar &d)
{
    // A set has its shading inside its surface attribute, which must be present because it is
    // dereferenced directly. The reverse map for groups goes the same way.
    return map_to_record(*a.get_surface_attrib(), d);
}
bool IcDaGaDbasisMap::map_attribute(const IcDaGaSplineSurfaceAttrib &a, DbasisDefDataDisplaySurfacePar &d)
{
    return map_to_record(a, d);
}
bool IcDaGaDbasisMap::map_attribute(const IcDaGaScanAttrib &a, DbasisDefDataDisplayScanPar &d)
{
    return map_to_record(a, d);
}
bool IcDaGaDbasisMap::map_attribute(const IcDaGaShellAttrib &a, DbasisDefDataDisplayShellPar &d)
{
    return map_to_record(a, d);
}
bool IcDaGaDbasisMap::map_attribute(const IcDaGaFaceAttrib &a, DbasisDefDataDisplayFacePar &d)
{
    return map_to_record(a, d);
}
// The version and the extra pointer are accepted and ignored in this direction: a record of any
// version is read alike.
bool IcDaGaDbasisMap::map_attribute(int, const DbasisDefDataDisplayGroupPar &d, IcDaGaSet &a, void *)
{
    return map_to_attrib(d, *a.get_surface_attrib());
}
bool IcDaGaDbasisMap::map_attribute(int, const DbasisDefDataDisplaySurfacePar &d, IcDaGaSplineSurfaceAttrib &a,
                                    void *)
{
    return map_to_attrib(d, a);
}
bool IcDaGaDbasisMap::map_attribute(int, const DbasisDefDataDisplayScanPar &d, IcDaGaScanAttrib &a, void *)
{
    return map_to_attrib(d, a);
}
bool IcDaGaDbasisMap::map_attribute(int, const DbasisDefDataDisplayShellPar &d, IcDaGaShellAttrib &a, void *)
{
    return map_to_attrib(d, a);
}
bool IcDaGaDbasisMap::map_attribute(int, const DbasisDefDataDisplayFacePar &d, IcDaGaFaceAttrib &a, void *)
{
    return map_to_attrib(d, a);
}

bool IcGcDbasisMap::map_material(const IcGcRGBAMaterial &m, const IcString &texture_name, DbasisDefDataMaterial &d,
                                 DbasisDefDataMaterialTextures &t)
{
    // Paired by position with the targets below, so the two lists must keep the same order or
    // colours would land in the wrong fields.
    const IcGcRGBAColor *colours[4] = {&m.get_diffuse_color(), &m.get_ambient_color(), &m.get_specular_color(),
                                       &m.get_emissive_color()};
    double *targets[4] = {d.diffuse, d.ambient, d.specular, d.emissive};
    for (int c = 0; c < 4; c++)
        for (int i = 0; i < 4; i++) targets[c][i] = colours[c]->get_rgba()[i];
    d.shininess = m.get_shininess();
    d.transparency = m.get_transparency();
    d.bump_intensity = m.get_bump_intensity();
    d.bump_softness = m.get_bump_softness();
    d.reflection = m.get_reflection();
    d.refraction = m.get_refraction();
    // Just the colour texture is named. The other texture names, and the backface and texture mode
    // settings in d, stay as the caller left them and must be set beforehand.
    t.color_texture_file_name = texture_name;
    return true;
}

// ---- display-list iteration ----------------------------------------------------------------

bool IcDBasisDbObj::attach_iterator(IcDBasisDbIterator &iterator)
{
    // Attaching wipes an earlier filter, and add_dbasis_filter needs the database set here. The
    // order is therefore attach, add the filter, reset, then loop on done, current_item and next.
    iterator.db = db_;
    iterator.entity_type = -1;
    iterator.position = 0;
    return db_ != nullptr;
}

bool IcDBasisDbIterator::add_dbasis_filter(const IcDBasisFilterByGlobalType *filter)
{
    // A refused filter leaves the iterator as it was, so a caller that ignores the result goes on
    // to visit entities of all types.
    if (!db || !filter || filter->get_global_type() != 8) return false;
    // The position does not move, so reset must follow to bring the iterator to the first entity
    // set.
    entity_type = DBASIS_ENTITY_SET;
    return true;
}

void IcDBasisDbIterator::reset()
{
    // Skips ahead to the first match. For record types 10, 77, 11, 77 with the filter on 77, reset
    // stops at position 1, next goes to 3, and another next reaches 4, where done holds.
    position = 0;
    while (!done() && entity_type >= 0 && db->records[static_cast<size_t>(position)]->type != entity_type) position++;
}

// The count is read anew at each call, so entities created during the walk are visited too.
// Without a database the walk is over at once.
bool IcDBasisDbIterator::done() const { return !db || position >= db->entity_count(); }

IcDBasisDbItemKey IcDBasisDbIterator::current_item() const
{
    // Positions count from 0 and entity numbers from 1, hence the added one.
    return done() ? IcDBasisDbItemKey() : IcDBasisDbItemKey(DbasisRelPtr(db, position + 1));
}

void IcDBasisDbIterator::next()
{
    if (done()) return;
    // Steps off the current entity before looking for a match; otherwise the search would stop on
    // the same one again.
    position++;
    while (!done() && entity_type >= 0 && db->records[static_cast<size_t>(position)]->type != entity_type) position++;
}
