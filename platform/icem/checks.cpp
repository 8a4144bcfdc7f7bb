// Consistency checks of database records. The creators run the data checks
// on every record they make, and the loader runs all of them on every record
// of a file, so that nothing the layer saves is refused when it is loaded
// and nothing damaged gets past the loader to the queries.
#include "platform/icem/dbasis_store.h"

#include <span>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// Degrees above this are not B-splines any CAD system writes; the bound
// keeps knot arithmetic far from overflow.
constexpr int kMaxDegree = 64;

// Stores the reason and returns false, so that a check can end with one return statement; msg is
// left alone when a check passes.
bool fail(std::string &msg, const std::string &why)
{
    msg = why;
    return false;
}

// NaN and both infinities fail; an empty list passes, so a required count has to be tested
// separately.
bool all_finite(std::span<const double> v)
{
    for (double d : v)
        if (!std::isfinite(d)) return false;
    return true;
}

// Tests positions from up to, but not including, to. Positions past the end of v are passed over
// rather than refused, so the callers below test the number of ints first.
bool flags_01(std::span<const int> v, size_t from, size_t to)
{
    for (size_t i = from; i < to && i < v.size(); i++)
        if (v[i] != 0 && v[i] != 1) return false;
    return true;
}

// Knots of one direction of a stored (clamped) spline.
bool check_knots(int degree, int n_poles, const std::vector<int> &mults, const std::vector<double> &knots,
                 std::string &msg)
{
    // The degree is tested first because the pole count and the multiplicities below are judged
    // against degree + 1.
    if (degree < 1 || degree > kMaxDegree) return fail(msg, dbasis_format("invalid spline degree %d", degree));
    if (n_poles < degree + 1) return fail(msg, dbasis_format("%d poles are too few for degree %d", n_poles, degree));
    // Two knots are the least a spline can have, its start and its end; the loop below also reads
    // both lists with one index.
    if (mults.size() != knots.size() || knots.size() < 2)
        return fail(msg, "knot values and multiplicities do not match");
    // Summed in 64 bits so that a long list of multiplicities from a file cannot overflow an int.
    long long sum = 0;
    for (size_t i = 0; i < mults.size(); i++) {
        bool end = (i == 0 || i + 1 == mults.size());
        // A clamped spline has degree + 1 equal knots at each end and between 1 and degree at each
        // inner knot. Degree 3 with multiplicities {4, 1, 4} passes here; {3, 1, 4} is refused at
        // its first entry.
        if (end ? mults[i] != degree + 1 : (mults[i] < 1 || mults[i] > degree))
            return fail(msg, dbasis_format("invalid knot multiplicity %d", mults[i]));
        sum += mults[i];
        // Knot values must rise strictly: a repeated knot is expressed by its multiplicity, not by
        // listing the value twice.
        if (!std::isfinite(knots[i]) || (i > 0 && !(knots[i] > knots[i - 1])))
            return fail(msg, "knot values are not ascending");
    }
    // The full knot vector has poles + degree + 1 entries. Multiplicities {4, 1, 4} add up to 9,
    // which fits degree 3 with 5 poles. The count is widened before the addition so that a pole
    // count near the int limit does not overflow.
    if (sum != static_cast<long long>(n_poles) + degree + 1)
        return fail(msg, "knot multiplicities do not match the pole count");
    return true;
}

// Poles lie flat, dim values each, with the weights in a list of their own: one per pole when
// rational, none otherwise. The callers run check_knots first, which has by then shown that the
// pole count is positive, so the casts to size_t keep its value.
bool check_poles(const Dbasis_record &r, long long n_poles, int dim, bool rational, std::string &msg)
{
    if (r.poles().size() != static_cast<size_t>(n_poles * dim)) return fail(msg, "wrong number of pole values");
    if (r.weights().size() != (rational ? static_cast<size_t>(n_poles) : 0u)) return fail(msg, "wrong number of weights");
    if (!all_finite(r.poles())) return fail(msg, "pole values are not finite");
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // weights.
    for (double w : r.weights())
        if (!(w > 0.0) || !std::isfinite(w)) return fail(msg, "weights must be positive");
    return true;
}

// Which optional fields a type uses; every other field must be empty.
enum Field { F_REFS = 1, F_INTS = 2, F_REALS = 4, F_SPL_U = 8, F_SPL_V = 16, F_POLES = 32, F_SCAN = 64,
             F_TEXTS = 128, F_WTEXT = 256 };

// Gives the set of lists a type may fill, as a sum of Field bits. Unknown types also end in the
// default case, which is why dbasis_check_record_data refuses them before it asks.
int fields_of(int type)
{
    switch (type) {
    case DBASIS_GROUP: case DBASIS_CURVE_COMPOSITE: case DBASIS_MATERIAL_TABLE: case DBASIS_ENTITY_SET:
    case DBASIS_COLOR_TABLE:
        return F_REFS;
    case DBASIS_COLOR: return F_REALS;
    case DBASIS_POINT: case DBASIS_LINE: case DBASIS_ELLIPSE: case DBASIS_WORK_PLANE: case DBASIS_WORKING_VECTOR:
        return F_REALS;
    case DBASIS_SPLINE_CURVE: case DBASIS_SURFACE_CURVE: return F_INTS | F_SPL_U | F_POLES;
    case DBASIS_SPLINE_SURFACE: return F_INTS | F_SPL_U | F_SPL_V | F_POLES;
    case DBASIS_POLYGON: return F_INTS | F_REALS;
    case DBASIS_SCAN: return F_INTS | F_REALS | F_SCAN;
    case DBASIS_SHELL: return F_REFS | F_REALS;
    case DBASIS_FACE: return F_REFS;
    case DBASIS_LOOP: return F_REFS | F_INTS;
    case DBASIS_DIREDGE: case DBASIS_EDGE: case DBASIS_VERTEX: return F_REFS | F_INTS | F_REALS;
    case DBASIS_MATERIAL: return F_INTS | F_REALS | F_TEXTS;
    case DBASIS_EXPORT_ATTRIB: return F_WTEXT;
    case DBASIS_DOUBLE_ATTRIB: return F_INTS | F_REALS;
    default: return F_INTS;  // display parameters
    }
}

// Compares the three common lists with exact counts. SIZE_MAX leaves a count open, for lists whose
// length depends on other values or may vary freely.
bool check_sizes(const Dbasis_record &r, size_t refs, size_t ints, size_t reals, std::string &msg)
{
    if ((refs != SIZE_MAX && r.refs().size() != refs) || (ints != SIZE_MAX && r.ints().size() != ints) ||
        (reals != SIZE_MAX && r.reals.size() != reals))
        return fail(msg, dbasis_format("wrong field counts for an entity of type %d", r.type));
    return true;
}

}  // namespace

// Entries come in threes. For face type 0 they are vertex numbers from 1 to n_vertices; for type 1
// they are edge numbers from 1 that may carry a minus sign, so with 5 edges -5 passes while 0 and
// 6 do not. For other types only the multiple of three is tested. An empty list passes.
bool dbasis_check_face3s(int face_type, long long n_vertices, long long n_edges, const int *entries, size_t count)
{
    if (count % 3 != 0) return false;
    for (size_t i = 0; i < count; i++) {
        long long e = entries[i];
        if (face_type == 0 && (e < 1 || e > n_vertices)) return false;
        // The absolute value is taken in 64 bits, because the smallest int has no positive
        // counterpart in an int.
        if (face_type == 1 && (e == 0 || std::llabs(e) > n_edges)) return false;
    }
    return true;
}

// Judges one record by itself, without a database, so it can also be run on a record that has no
// id yet, as make_owned does. What the references point at is left to dbasis_check_record_refs,
// which relies on the counts tested here.
bool dbasis_check_record_data(const Dbasis_record &r, std::string &msg)
{
    if (!dbasis_known_type(r.type)) return fail(msg, dbasis_format("unknown entity type %d", r.type));
    int f = fields_of(r.type);
    // The rarer lists are looked at only where a record has them at all.
    const bool rare = r.has_rare_lists();
    // A list that the type does not use must be empty. The cases below can then test just the
    // lists that matter to them.
    if ((!(f & F_REFS) && !r.refs().empty()) || (!(f & F_INTS) && !r.ints().empty()) ||
        (!(f & F_REALS) && !r.reals.empty()) ||
        (rare && ((!(f & F_SPL_U) && (!r.mults_u().empty() || !r.knots_u().empty())) ||
                  (!(f & F_SPL_V) && (!r.mults_v().empty() || !r.knots_v().empty())) ||
                  (!(f & F_POLES) && (!r.poles().empty() || !r.weights().empty())) ||
                  (!(f & F_SCAN) && (!r.edges().empty() || !r.face3s().empty())) ||
                  (!(f & F_TEXTS) && !r.texts().empty()) || (!(f & F_WTEXT) && !r.wtext().empty()))))
        return fail(msg, dbasis_format("unexpected data for an entity of type %d", r.type));
    // Covers reals for all types at once; poles, weights and knots are tested where splines are
    // checked.
    if (!all_finite(r.reals)) return fail(msg, "values are not finite");

    switch (r.type) {
    case DBASIS_POINT: return check_sizes(r, 0, 0, 3, msg);
    case DBASIS_LINE: return check_sizes(r, 0, 0, 6, msg);
    case DBASIS_WORK_PLANE: return check_sizes(r, 0, 0, 10, msg);
    case DBASIS_WORKING_VECTOR: return check_sizes(r, 0, 0, 6, msg);
    case DBASIS_ELLIPSE: {
        // The twelve values are centre (0 to 2), major axis (3 to 5), minor axis (6 to 8), ratio
        // (9) and two angles (10 and 11), in the order in which the creators append them.
        if (!check_sizes(r, 0, 0, 12, msg)) return false;
        const double *p = r.reals.data();
        double a = std::sqrt(p[3] * p[3] + p[4] * p[4] + p[5] * p[5]);
        double b = std::sqrt(p[6] * p[6] + p[7] * p[7] + p[8] * p[8]);
        // The lengths are tested for being finite although their components are: a component of
        // 1e200 overflows when squared. One of 1e-200 squares to zero and so counts as no length.
        if (!(a > 0.0) || !(b > 0.0) || !(p[9] > 0.0) || !std::isfinite(a) || !std::isfinite(b))
            return fail(msg, "ellipse axes must have a length");
        return true;
    }
    case DBASIS_SPLINE_CURVE:
    case DBASIS_SURFACE_CURVE: {
        // The five ints are dimension, degree, pole count, rational flag and Bezier flag, as
        // spline_curve_record stores them.
        if (!check_sizes(r, 0, 5, 0, msg)) return false;
        int dim = r.ints()[0];
        // A curve in space has three coordinates per pole, a curve in the parameter plane of a
        // surface has two.
        if (dim != (r.type == DBASIS_SPLINE_CURVE ? 3 : 2)) return fail(msg, "wrong spline curve dimension");
        if (!flags_01(r.ints(), 3, 5)) return fail(msg, "invalid spline flags");
        return check_knots(r.ints()[1], r.ints()[2], r.mults_u(), r.knots_u(), msg) &&
               check_poles(r, r.ints()[2], dim, r.ints()[3] != 0, msg);
    }
    case DBASIS_SPLINE_SURFACE: {
        // The six ints are the degrees in u and v, the pole counts in u and v, the rational flag
        // and the Bezier flag.
        if (!check_sizes(r, 0, 6, 0, msg)) return false;
        if (!flags_01(r.ints(), 4, 6)) return fail(msg, "invalid spline flags");
        // Each direction must be a valid clamped spline by itself before the poles are counted as
        // the product of both directions. The product is formed in 64 bits, since two int counts
        // can exceed an int.
        return check_knots(r.ints()[0], r.ints()[2], r.mults_u(), r.knots_u(), msg) &&
               check_knots(r.ints()[1], r.ints()[3], r.mults_v(), r.knots_v(), msg) &&
               check_poles(r, static_cast<long long>(r.ints()[2]) * r.ints()[3], 3, r.ints()[4] != 0, msg);
    }
    case DBASIS_POLYGON: {
        // The number of reals is left open here because it depends on the polygon type, whose
        // values per point are looked up next.
        if (!check_sizes(r, 0, 2, SIZE_MAX, msg)) return false;
        int stride = dbasis_polygon_stride(r.ints()[0]);
        if (stride == 0) return fail(msg, dbasis_format("unknown polygon type %d", r.ints()[0]));
        // A negative count is refused before the cast, which would turn it into a huge unsigned
        // number.
        if (r.ints()[1] < 0 || r.reals.size() != static_cast<size_t>(r.ints()[1]) * static_cast<size_t>(stride))
            return fail(msg, "wrong number of polygon values");
        return true;
    }
    case DBASIS_SCAN: {
        // The three ints say whether there is scan data, how its triangles are given, and how many
        // values each vertex has.
        if (!check_sizes(r, 0, 3, SIZE_MAX, msg)) return false;
        int has = r.ints()[0], face_type = r.ints()[1], dim = r.ints()[2];
        // A scan without data is valid only when it is wholly empty; this is the state in which
        // create_scan leaves a new scan.
        if (has == 0) {
            if (face_type != 0 || dim != 0 || !r.reals.empty() || !r.edges().empty() || !r.face3s().empty())
                return fail(msg, "scan data without an implementation");
            return true;
        }
        // The lower bound on the dimension also keeps the remainder and the division below from
        // dividing by zero.
        if (has != 1 || face_type < 0 || face_type > 2 || dim < 3 || dim > 16)
            return fail(msg, "invalid scan implementation");
        if (r.reals.size() % static_cast<size_t>(dim) != 0) return fail(msg, "wrong number of scan vertex values");
        // Twelve values of dimension 3 make 4 vertices, so the edge entries below must lie between
        // 1 and 4.
        long long nv = static_cast<long long>(r.reals.size() / static_cast<size_t>(dim));
        if (r.edges().size() % 2 != 0) return fail(msg, "wrong number of scan edge values");
        for (int e : r.edges())
            if (e < 1 || e > nv) return fail(msg, "scan edge names no vertex");
        // Each edge takes two entries, so the number of edges is half the length of the list.
        if (!dbasis_check_face3s(face_type, nv, static_cast<long long>(r.edges().size() / 2), r.face3s().data(),
                                 r.face3s().size()))
            return fail(msg, "scan triangle names no vertex or edge");
        return true;
    }
    // The number of faces is left open here; the two reals are the shell's tolerances.
    case DBASIS_SHELL: return check_sizes(r, SIZE_MAX, 0, 2, msg);
    case DBASIS_FACE:
        // The surface comes first and at least one loop follows. dbasis_check_record_refs reads
        // the first reference without testing the length again.
        if (r.refs().size() < 2) return fail(msg, "face without surface or loops");
        return true;
    case DBASIS_LOOP:
        if (!check_sizes(r, SIZE_MAX, 1, 0, msg)) return false;
        // Loop type 1 marks an outer loop and 2 an inner one, as build_face numbers them.
        if (r.refs().empty() || (r.ints()[0] != 1 && r.ints()[0] != 2)) return fail(msg, "invalid loop");
        return true;
    case DBASIS_DIREDGE:
        // References are the 2D curve, the edge and the 3D curve; the four reals are the used
        // range on the 2D curve and then the one on the 3D curve.
        if (!check_sizes(r, 3, 3, 4, msg)) return false;
        if (!flags_01(r.ints(), 0, 3)) return fail(msg, "invalid directed edge flags");
        return true;
    case DBASIS_EDGE:
        // References are the curve, two vertices and then one or more directed edges; ints hold
        // one leading value and one flag per directed edge, hence two fewer. An edge with two uses
        // has 5 references and 3 ints. The minimum of four is tested first, so the subtraction
        // cannot wrap.
        if (r.refs().size() < 4 || r.ints().size() != r.refs().size() - 2 || r.reals.size() != 3)
            return fail(msg, "wrong field counts for an edge");
        if ((r.ints()[0] != 1 && r.ints()[0] != 2) || !flags_01(r.ints(), 1, r.ints().size()))
            return fail(msg, "invalid edge flags");
        return true;
    case DBASIS_VERTEX:
        if (!check_sizes(r, 1, 2, 1, msg)) return false;
        if (!flags_01(r.ints(), 0, 2)) return fail(msg, "invalid vertex flags");
        return true;
    case DBASIS_MATERIAL:
        // 22 reals are four colours of four values and six single values.
        if (!check_sizes(r, 0, 2, 22, msg)) return false;
        if (r.texts().size() != 5) return fail(msg, "wrong number of material texts");
        return true;
    case DBASIS_EXPORT_ATTRIB:
        // The zero must stand in the last place and nowhere before it. A list holding just the
        // zero, an empty name, passes.
        for (size_t i = 0; i < r.wtext().size(); i++)
            if ((r.wtext()[i] == 0) != (i + 1 == r.wtext().size())) return fail(msg, "export name is not terminated");
        // The loop above has nothing to look at in an empty list and would let it through.
        if (r.wtext().empty()) return fail(msg, "export name is not terminated");
        return true;
    case DBASIS_DOUBLE_ATTRIB: return check_sizes(r, 0, 1, 1, msg);
    case DBASIS_COLOR: return check_sizes(r, 0, 0, 4, msg);
    // Lists of references may have any length, also none; what they name is tested with the
    // database at hand.
    case DBASIS_GROUP: case DBASIS_CURVE_COMPOSITE: case DBASIS_MATERIAL_TABLE: case DBASIS_ENTITY_SET:
    case DBASIS_COLOR_TABLE:
        return true;
    default:  // display parameters
        return check_sizes(r, 0, 1, 0, msg);
    }
}

namespace {

// An id without a record gives 0, which the callers treat as no type.
int type_at(const DbasisDatabase &db, int id)
{
    const Dbasis_record *r = db.find(id);
    return r ? r->type : 0;
}

// Id 0 means no reference and passes only where the field is optional. Any other id must name an
// existing record of an accepted type, optional or not.
bool ref_is(const DbasisDatabase &db, int id, bool (*test)(int), bool optional)
{
    if (id == 0) return optional;
    int t = type_at(db, id);
    return t != 0 && test(t);
}

bool is_point(int t) { return t == DBASIS_POINT; }
bool is_surface(int t) { return t == DBASIS_SPLINE_SURFACE; }
bool is_surface_curve(int t) { return t == DBASIS_SURFACE_CURVE; }
bool is_edge_curve(int t) { return t == DBASIS_LINE || t == DBASIS_ELLIPSE || t == DBASIS_SPLINE_CURVE; }
bool is_face(int t) { return t == DBASIS_FACE; }
bool is_loop(int t) { return t == DBASIS_LOOP; }
bool is_diredge(int t) { return t == DBASIS_DIREDGE; }
bool is_edge(int t) { return t == DBASIS_EDGE; }
bool is_vertex(int t) { return t == DBASIS_VERTEX; }
bool is_material(int t) { return t == DBASIS_MATERIAL; }
bool is_color(int t) { return t == DBASIS_COLOR; }
bool is_attrib(int t) { return t == DBASIS_EXPORT_ATTRIB || t == DBASIS_DOUBLE_ATTRIB; }
bool is_any(int t) { return t != 0; }

// Applies one test to a stretch of the list, excluding to. Id 0 is refused here, while an empty
// stretch passes.
bool all_refs(const DbasisDatabase &db, std::span<const int> refs, size_t from, size_t to, bool (*test)(int))
{
    for (size_t i = from; i < to && i < refs.size(); i++)
        if (!ref_is(db, refs[i], test, false)) return false;
    return true;
}

// The display-parameter type an entity type may carry; 0 none.
int display_type_for(int type)
{
    switch (type) {
    case DBASIS_GROUP: return DBASIS_DISPLAY_GROUP;
    case DBASIS_SPLINE_SURFACE: return DBASIS_DISPLAY_SURFACE;
    case DBASIS_SCAN: return DBASIS_DISPLAY_SCAN;
    case DBASIS_SHELL: return DBASIS_DISPLAY_SHELL;
    case DBASIS_FACE: return DBASIS_DISPLAY_FACE;
    default: return 0;
    }
}

}  // namespace

// Run this after dbasis_check_record_data has passed: the cases index the references directly and
// trust the counts tested there. It also needs all records that may be referred to in place, so a
// record can refer to one created after it.
bool dbasis_check_record_refs(const DbasisDatabase &db, const Dbasis_record &r, std::string &msg)
{
    const auto &f = r.refs();
    bool ok = true;
    switch (r.type) {
    case DBASIS_GROUP: case DBASIS_ENTITY_SET: ok = all_refs(db, f, 0, f.size(), is_any); break;
    case DBASIS_CURVE_COMPOSITE: ok = all_refs(db, f, 0, f.size(), dbasis_is_curve_type); break;
    case DBASIS_MATERIAL_TABLE: ok = all_refs(db, f, 0, f.size(), is_material); break;
    case DBASIS_COLOR_TABLE:
        // An empty slot (0) stands for a colour the table does not define.
        for (int id : f) ok = ok && ref_is(db, id, is_color, true);
        break;
    case DBASIS_SHELL: ok = all_refs(db, f, 0, f.size(), is_face); break;
    case DBASIS_FACE: ok = ref_is(db, f[0], is_surface, false) && all_refs(db, f, 1, f.size(), is_loop); break;
    case DBASIS_LOOP: ok = all_refs(db, f, 0, f.size(), is_diredge); break;
    case DBASIS_DIREDGE:
        ok = ref_is(db, f[0], is_surface_curve, false) && ref_is(db, f[1], is_edge, true) &&
             ref_is(db, f[2], is_edge_curve, true);
        break;
    case DBASIS_EDGE:
        // The curve may be absent (0), the two vertices may not, and everything from the fourth
        // reference on must be a directed edge.
        ok = ref_is(db, f[0], is_edge_curve, true) && all_refs(db, f, 1, 3, is_vertex) &&
             all_refs(db, f, 3, f.size(), is_diredge);
        break;
    case DBASIS_VERTEX: ok = ref_is(db, f[0], is_point, false); break;
    default: break;
    }
    if (!ok) return fail(msg, dbasis_format("entity #%d refers to a missing or wrong entity", r.id));

    if (r.parent != 0 && !db.find(r.parent)) return fail(msg, dbasis_format("entity #%d has a missing owner", r.id));
    // Ownership of attributes is held on both sides, so the attribute must name this record as its
    // owner. This also refuses an attribute listed by two entities.
    for (int a : r.attribs()) {
        const Dbasis_record *ar = db.find(a);
        if (!ar || !is_attrib(ar->type) || ar->parent != r.id)
            return fail(msg, dbasis_format("entity #%d lists a wrong attribute", r.id));
    }
    // Display parameters must fit the entity's type and name the entity as their owner; for a type
    // that carries none, the expected type is 0.
    if (r.display != 0) {
        const Dbasis_record *d = db.find(r.display);
        if (!d || d->type != display_type_for(r.type) || d->parent != r.id)
            return fail(msg, dbasis_format("entity #%d has wrong display parameters", r.id));
    }
    return true;
}
