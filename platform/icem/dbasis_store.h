// Inside the ICEM Surf database layer: how one entity is held in memory, the
// checks shared by the creators and the loader, and the undo-logged changes
// that transactions take back. Only the layer's own sources include this.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/icem/dbasis.h"
#include "platform/icem/dbasis_list.h"

// One entity. The meaning of refs, ints and reals depends on the type:
//   1 group, 21 composite, 73 material table, 77 entity set: refs = members
//   10 point: reals = position(3)
//   11 line: reals = start(3), vector(3)
//   12 ellipse: reals = centre(3), major(3), minor(3), ratio, start, end
//   14, 17 spline curve: ints = dimension, degree, poles, rational, bezier;
//          mults_u, knots_u, poles, weights
//   15 polygon: ints = polygon type, points; reals = point records
//   19 spline surface: ints = degree u, degree v, poles u, poles v, rational,
//          bezier; mults_u, mults_v, knots_u, knots_v, poles, weights
//   20 scan: ints = has implementation 1, face type, vertex dimension;
//          reals = vertices; edges; face3s
//   31 shell: refs = faces; reals = tolerance a, tolerance b
//   32 face: refs = surface, loops...
//   34 loop: ints = loop type; refs = directed edges
//   35 directed edge: refs = surface curve, edge (0), 3D curve (0);
//          ints = reversed 2D, sense 3D, reversed alone;
//          reals = range 2D (2), range 3D (2)
//   36 edge: refs = curve (0), start vertex, end vertex, uses...;
//          ints = kind (ynu), sense of each use...; reals = range(2), tolerance
//   37 vertex: refs = point; ints = flag a, flag b; reals = tolerance
//   65 work plane: reals = origin(3), first axis(3), second axis(3), size
//   68 working vector: reals = components(6)
//   72 material: reals = diffuse(4), ambient(4), specular(4), emissive(4),
//          shininess, transparency, bump intensity, bump softness,
//          reflection, refraction; ints = backface, texture mode;
//          texts = five texture names
//   109 export attribute: wtext
//   110 double attribute: ints = type identifier; reals = value
//   120..124 display parameters: ints = material
// The lists that only splines, scans, materials and export attributes use.
struct Dbasis_record_extra {
    std::vector<int> mults_u, mults_v;
    std::vector<double> knots_u, knots_v, poles, weights;
    std::vector<int> edges, face3s;
    std::vector<std::string> texts;
    std::vector<char16_t> wtext;  // zero-terminated when not empty
};

// The reference and integer lists, which points and lines do not have, and
// the rarer lists, kept apart so that the common record stays small.
struct Dbasis_record_more {
    Dbasis_list<int, 2> attribs;
    Dbasis_list<int, 2> refs;
    Dbasis_list<int, 2> ints;
    std::unique_ptr<Dbasis_record_extra> extra;

    Dbasis_record_more() = default;
    Dbasis_record_more(const Dbasis_record_more &o)
        : attribs(o.attribs), refs(o.refs), ints(o.ints),
          extra(o.extra ? new Dbasis_record_extra(*o.extra) : nullptr)
    {
    }
    Dbasis_record_more &operator=(const Dbasis_record_more &) = delete;
};

// The name is an index into the database's name table (dbasis_name_of,
// dbasis_set_name); 0 for an unnamed entity, which most are.
struct Dbasis_record {
    int id = 0;
    int type = 0;
    int layer = 0;
    int parent = 0;  // the group holding it, or the entity it belongs to; 0 none
    int display = 0;

private:
    uint32_t bits_ = 0;   // name index, dormant, final list; here to leave no gap

public:
    Dbasis_list<double, 1> reals;   // a point's or a line's numbers borrow arena room

    Dbasis_record() = default;
    Dbasis_record(const Dbasis_record &o) { *this = o; }
    Dbasis_record(Dbasis_record &&) noexcept = default;
    Dbasis_record &operator=(const Dbasis_record &o)
    {
        if (this == &o) return *this;
        id = o.id;
        type = o.type;
        layer = o.layer;
        parent = o.parent;
        display = o.display;
        bits_ = o.bits_;
        reals = o.reals;
        more_.reset(o.more_ ? new Dbasis_record_more(*o.more_) : nullptr);
        return *this;
    }
    Dbasis_record &operator=(Dbasis_record &&) noexcept = default;

    static constexpr uint32_t MAX_NAME_INDEX = (uint32_t{1} << 30) - 1;
    uint32_t name_index() const { return bits_ & MAX_NAME_INDEX; }
    void set_name_index(uint32_t index) { bits_ = (bits_ & ~MAX_NAME_INDEX) | (index & MAX_NAME_INDEX); }
    bool dormant() const { return (bits_ & DORMANT) != 0; }
    void set_dormant(bool on) { bits_ = on ? bits_ | DORMANT : bits_ & ~DORMANT; }
    bool final_list() const { return (bits_ & FINAL_LIST) != 0; }
    void set_final_list(bool on) { bits_ = on ? bits_ | FINAL_LIST : bits_ & ~FINAL_LIST; }

    // The lists kept apart; reading through a const record never allocates.
    Dbasis_list<int, 2> &attribs() { return more().attribs; }
    Dbasis_list<int, 2> &refs() { return more().refs; }
    Dbasis_list<int, 2> &ints() { return more().ints; }
    const Dbasis_list<int, 2> &attribs() const { return less().attribs; }
    const Dbasis_list<int, 2> &refs() const { return less().refs; }
    const Dbasis_list<int, 2> &ints() const { return less().ints; }
    std::vector<int> &mults_u() { return extra().mults_u; }
    std::vector<int> &mults_v() { return extra().mults_v; }
    std::vector<double> &knots_u() { return extra().knots_u; }
    std::vector<double> &knots_v() { return extra().knots_v; }
    std::vector<double> &poles() { return extra().poles; }
    std::vector<double> &weights() { return extra().weights; }
    std::vector<int> &edges() { return extra().edges; }
    std::vector<int> &face3s() { return extra().face3s; }
    std::vector<std::string> &texts() { return extra().texts; }
    std::vector<char16_t> &wtext() { return extra().wtext; }
    const std::vector<int> &mults_u() const { return rare().mults_u; }
    const std::vector<int> &mults_v() const { return rare().mults_v; }
    const std::vector<double> &knots_u() const { return rare().knots_u; }
    const std::vector<double> &knots_v() const { return rare().knots_v; }
    const std::vector<double> &poles() const { return rare().poles; }
    const std::vector<double> &weights() const { return rare().weights; }
    const std::vector<int> &edges() const { return rare().edges; }
    const std::vector<int> &face3s() const { return rare().face3s; }
    const std::vector<std::string> &texts() const { return rare().texts; }
    const std::vector<char16_t> &wtext() const { return rare().wtext; }
    // False when every list of the rarer kinds is empty, as for the points,
    // lines and topology records that make up most databases.
    bool has_rare_lists() const { return more_ && more_->extra; }

private:
    static constexpr uint32_t DORMANT = uint32_t{1} << 30;
    static constexpr uint32_t FINAL_LIST = uint32_t{1} << 31;

    Dbasis_record_more &more()
    {
        if (!more_) more_ = std::make_unique<Dbasis_record_more>();
        return *more_;
    }
    const Dbasis_record_more &less() const
    {
        static const Dbasis_record_more none{};
        return more_ ? *more_ : none;
    }
    Dbasis_record_extra &extra()
    {
        Dbasis_record_more &m = more();
        if (!m.extra) m.extra = std::make_unique<Dbasis_record_extra>();
        return *m.extra;
    }
    const Dbasis_record_extra &rare() const
    {
        static const Dbasis_record_extra none;
        return more_ && more_->extra ? *more_->extra : none;
    }

    std::unique_ptr<Dbasis_record_more> more_;
};

static_assert(sizeof(void *) != 8 || sizeof(Dbasis_record) == 48, "a record is six words");

// The entity's name, zero-terminated; "" when unnamed. It keeps its address
// for the life of the database.
std::string_view dbasis_name_of(const DbasisDatabase &db, const Dbasis_record &r);
// Names the entity ("" unnames it). The old name stays in the table, so an
// undo may give the record its old index back.
void dbasis_set_name(DbasisDatabase &db, Dbasis_record &r, std::string_view name);
// Gives the record's numbers room for n of them, from the database's arena
// when they are few, so that a small record costs no allocation of its own.
void dbasis_reserve_reals(DbasisDatabase &db, Dbasis_record &r, size_t n);
// The record's numbers become values, in room made as above.
void dbasis_set_reals(DbasisDatabase &db, Dbasis_record &r, std::initializer_list<double> values);

// ---- entity classes ----------------------------------------------------------------

// 1 for a type this layer stores.
bool dbasis_known_type(int type);
// 1 for curve types a composite or an edge may hold.
bool dbasis_is_curve_type(int type);
// 1 for the geometric object kinds.
bool dbasis_is_gobject_type(int type);
// 1 for entities that stand on their own (members of groups or free).
bool dbasis_is_model_type(int type);
// Doubles per point record of a polygon type 1..5; 0 for another type.
int dbasis_polygon_stride(int polygon_type);

// ---- checks shared by creators and loader ------------------------------------------

// Checks the data of one record of a spline curve, spline surface, polygon or
// scan and the sizes of every type's fields; on failure writes why to msg.
bool dbasis_check_record_data(const Dbasis_record &r, std::string &msg);
// Checks the entries of scan triangles: vertex numbers 1..vertices for face
// type 0, signed edge numbers 1..edges for type 1; strips are not decoded.
bool dbasis_check_face3s(int face_type, long long n_vertices, long long n_edges, const int *entries, size_t count);
// Checks the references of one record against the database.
bool dbasis_check_record_refs(const DbasisDatabase &db, const Dbasis_record &r, std::string &msg);

// ---- changes (inside a transaction they are taken back by complete 0) -------------

Dbasis_record *dbasis_new_record(DbasisDatabase &db, int type, int layer);
// Makes the record a member of the group (0: the database's top-level group).
void dbasis_add_to_group(DbasisDatabase &db, Dbasis_record &r, int group);
// For an entity older than the open transaction, keeps restore to take the
// change back. Outside a transaction, or for newer entities, restore is never
// made into a kept function: most changes need no undo, and there is one per
// entity written.
template <class Restore>
void dbasis_log_change(DbasisDatabase &db, int id, Restore &&restore)
{
    if (db.in_transaction && static_cast<size_t>(id) <= db.transaction_base)
        db.undo.emplace_back(std::forward<Restore>(restore));
}

// ---- splines ----------------------------------------------------------------------

// Clamps a B-spline with control points of dim values each (homogeneous when
// rational) so that both end breakpoints have multiplicity degree + 1; the
// curve over its valid range is unchanged. mults/knots are distinct-knot form.
bool dbasis_clamp_spline(int degree, std::vector<int> &mults, std::vector<double> &knots,
                         std::vector<double> &points, int dim, std::string &msg);

// ---- building entities from definition records --------------------------------------

// Checks a curve record as the creators would take it (splines of the given
// type: 14 in space, 17 in a surface's plane).
bool dbasis_check_curve(const DbasisDefDataCurve &curve, int spline_type, std::string &msg);
// Build a face or shell with all its parts into the database; the id of the
// face or shell, or 0 with msg set and nothing left in the database.
int dbasis_build_face_into(DbasisDatabase &db, const DbasisDefDataFace &face, std::string &msg, int layer = 0);
int dbasis_build_shell_into(DbasisDatabase &db, const DbasisDefDataShell &shell, std::string &msg, int layer = 0);

// ---- text helpers ------------------------------------------------------------------
std::string dbasis_format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
